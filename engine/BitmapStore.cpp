#include "engine/BitmapStore.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Archive.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/graphics/Image.h"

CBitmapStore g_bitmapStore;

// --- CZVBitmap -----------------------------------------------------------------------------

CZVBitmap::CZVBitmap(const CString& path) : m_fileName(path)
{
    LoadBitmap();
}

CZVBitmap::CZVBitmap(gdip::Bitmap* bitmap) : m_pBitmap(bitmap)
{
    if (bitmap) {
        m_width = int(bitmap->GetWidth());
        m_height = int(bitmap->GetHeight());
    }
}

CZVBitmap::~CZVBitmap()
{
    delete m_pBitmap;
}

void CZVBitmap::LoadBitmap()
{
    if (!FileExists(m_fileName))
        return;
    delete m_pBitmap;
    m_pBitmap = nullptr;
    gdip::Bitmap decoded(m_fileName.c_str());
    m_width = int(decoded.GetWidth());
    m_height = int(decoded.GetHeight());
    // The whole picture as 32bpp premultiplied ARGB, whatever format the file decoded to; a
    // file that did not decode has size 0 and gives no copy.
    gdip::Bitmap* copy = decoded.Clone(0, 0, m_width, m_height, gdip::PixelFormat32bppPARGB);
    if (!copy || copy->GetLastStatus() != gdip::Ok) {
        delete copy;
        ShowMessageBox("CZVBitmap::LoadBitmap> m_pBitmap=NULL");
        return;
    }
    m_pBitmap = copy;
}

bool CZVBitmap::IsEqual(const CZVBitmap* other) const
{
    return other && m_pBitmap && other->m_pBitmap && BitmapsEqual(m_pBitmap, other->m_pBitmap);
}

// --- Pixel comparison ----------------------------------------------------------------------

namespace {

// The colour of a straight ARGB pixel drawn over opaque white, as 0x00RRGGBB.
DWORD OverWhite(gdip::ARGB argb)
{
    const DWORD a = argb >> 24;
    DWORD out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const DWORD c = (argb >> shift) & 0xFF;
        out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

bool BitmapsEqual(gdip::Bitmap* a, gdip::Bitmap* b)
{
    if (!a || !b)
        return a == b;
    const int w = int(a->GetWidth()), h = int(a->GetHeight());
    if (w != int(b->GetWidth()) || h != int(b->GetHeight()))
        return false;
    gdip::Color ca, cb;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool readA = a->GetPixel(x, y, &ca) == gdip::Ok;
            const bool readB = b->GetPixel(x, y, &cb) == gdip::Ok;
            if (readA != readB)
                return false;
            if (readA && OverWhite(ca.GetValue()) != OverWhite(cb.GetValue()))
                return false;
        }
    return true;
}

// --- CBitmapStore --------------------------------------------------------------------------

CBitmapStore::~CBitmapStore()
{
    FreeAll();
}

CZVBitmap* CBitmapStore::AddShared(CZVBitmap* entry)
{
    if (!entry)
        return nullptr;
    // An entry that is already in the store only gains a use: looking for its equal would
    // find the entry itself (or an earlier twin) and delete an object the store still holds.
    if (m_entries.Find(entry) >= 0) {
        entry->m_useCount++;
        return entry;
    }
    if (CZVBitmap* found = FindEqual(entry)) {
        delete entry;
        found->m_useCount++;
        return found;
    }
    m_entries.Add(entry);
    entry->m_useCount++;
    return entry;
}

CZVBitmap* CBitmapStore::AddFromFile(const CString& path)
{
    if (!FileExists(path))
        return nullptr;
    return AddShared(new CZVBitmap(path));
}

CZVBitmap* CBitmapStore::GetAt(int index)
{
    // A negative position (a damaged record) answers null like one past the end.
    if (index < 0 || index >= m_entries.GetSize())
        return nullptr;
    CZVBitmap* entry = m_entries[index];
    entry->m_useCount++;
    return entry;
}

int CBitmapStore::IndexOf(const CZVBitmap* entry) const
{
    return m_entries.Find(const_cast<CZVBitmap*>(entry));
}

CZVBitmap* CBitmapStore::FindEqual(const CZVBitmap* entry) const
{
    for (CZVBitmap* candidate : m_entries)
        if (candidate->IsEqual(entry))
            return candidate;
    return nullptr;
}

bool CBitmapStore::Release(CZVBitmap* entry)
{
    if (!entry || m_entries.Find(entry) < 0)
        return false;
    // A release without a use must not drive the count below 0: such an entry would be
    // neither purged nor shared again.
    if (entry->m_useCount > 0)
        entry->m_useCount--;
    return entry->m_useCount == 0;
}

void CBitmapStore::PurgeUnused()
{
    std::vector<CZVBitmap*> kept;
    for (CZVBitmap* entry : m_entries) {
        if (entry->m_useCount <= 0)
            delete entry;
        else
            kept.push_back(entry);
    }
    m_entries.Vector() = std::move(kept);
}

void CBitmapStore::FreeAll()
{
    for (CZVBitmap* entry : m_entries)
        delete entry;
    m_entries.RemoveAll();
}

void CBitmapStore::Save(CArchive& ar) const
{
    gdip::CLSID png;
    gdip::FindImageEncoder("image/png", &png);
    ar << int(m_entries.GetSize());
    for (const CZVBitmap* entry : m_entries) {
        std::vector<BYTE> bytes;
        if (entry->m_pBitmap && entry->m_useCount > 0)
            entry->m_pBitmap->Save(&bytes, &png);  // a failed encoding writes what it made
        ar << int(bytes.size());
        if (!bytes.empty())
            ar.Write(bytes.data(), UINT(bytes.size()));
    }
}

namespace {

bool IsPng(const std::vector<BYTE>& bytes)
{
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= sizeof(kSignature) && std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) == 0;
}

}  // namespace

void CBitmapStore::Load(CArchive& ar)
{
    int count = 0;
    ar >> count;
    // Every slot holds at least its 4-byte length: a damaged count must not allocate.
    ar.CheckCount(count, 4);
    // Entries are collected first and appended once the whole record has been read, so a
    // damaged record leaves the store as it was.
    std::vector<std::unique_ptr<CZVBitmap>> loaded;
    loaded.reserve(size_t(count));
    for (int i = 0; i < count; i++) {
        int length = 0;
        ar >> length;
        ar.CheckCount(length);
        gdip::Bitmap* bitmap = nullptr;
        if (length > 0) {
            std::vector<BYTE> bytes(static_cast<size_t>(length));
            ar.Read(bytes.data(), UINT(length));
            // The store holds PNG only: other bytes (a damaged or hostile file) never reach
            // another format's decoder. The slot stays, without bitmap.
            if (IsPng(bytes)) {
                gdip::Bitmap decoded(bytes.data(), bytes.size());
                // Null when the bytes are no image.
                bitmap = decoded.Clone(0, 0, int(decoded.GetWidth()), int(decoded.GetHeight()),
                                       gdip::PixelFormat32bppPARGB);
            }
        }
        loaded.push_back(std::make_unique<CZVBitmap>(bitmap));
    }
    for (auto& entry : loaded)
        m_entries.Add(entry.release());
}
