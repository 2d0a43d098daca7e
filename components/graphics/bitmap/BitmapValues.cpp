/*
 * Holds bitmaps for other components to ask for: one kind refers to an entry of the document's
 * bitmap store, others own their bitmaps outright, and one only measures what its input answers. A
 * trigger pulls the inputs it needs, replaces the held value and then fires outputs; listeners
 * come back through the R2L methods, so the new value must be in place before the first
 * SendFromOutput. The store entry is shared and given back through its store, whereas owned
 * bitmaps are deleted here and therefore go in as copies or fresh decodes.
 */
#include "components/graphics/bitmap/BitmapValues.h"

#include <memory>

#include "components/graphics/bitmap/BitmapForms.h"
#include "components/shared/ArrayBound.h"
#include "components/shared/PinAccess.h"
#include "engine/BitmapStore.h"
#include "engine/Synth.h"
#include "platform/Archive.h"
#include "platform/FileSystem.h"
#include "platform/graphics/Graphics.h"

// ----- Bitmap -----

CInstBitmap::CInstBitmap(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmap::~CInstBitmap()
{
    // Gives back one use, that of the entry held last. It goes through the remembered store, which
    // must therefore outlive this component.
    if (m_entry && m_store)
        m_store->Release(m_entry);
}

CBitmapStore& CInstBitmap::Store()
{
    return BitmapStoreOf(GetTopLevel());
}

void CInstBitmap::Hold(CZVBitmap* entry)
{
    // The entry held before keeps its use: the store keeps it, and its place for the next save.
    m_entry = entry;
    m_store = entry ? &Store() : nullptr;
}

void CInstBitmap::L2R_TriggerId(int callId, short i)
{
    if (i != 1)
        return;
    const CString path = InputText(this, 0, NewCallId());
    // The result is held even when it is null, so a failed load drops the previous entry from this
    // component before the early return.
    Hold(Store().AddFromFile(path));
    if (!m_entry)
        return;
    for (int k = 0; k < 3; ++k)
        SendFromOutput(this, k, NewCallId());
}

gdip::Bitmap* CInstBitmap::R2L_GetBitmap(int callId, short i)
{
    return m_entry ? m_entry->m_pBitmap : nullptr;
}

int CInstBitmap::R2L_GetInt(int callId, short i)
{
    if (!m_entry)
        return 0;
    // The size comes from the fields stored in the entry, not from its bitmap.
    if (i == 1)
        return m_entry->m_width;
    if (i == 2)
        return m_entry->m_height;
    return 0;
}

void CInstBitmap::SaveBinData(CArchive& ar)
{
    CSynth* top = GetTopLevel();
    if (top && top->m_storeBitmaps) {
        ar << BYTE(1);
        // Just a position is written, so the picture itself is not in this record. Loading finds
        // the right entry only if the store has been filled in the same order before this record
        // is read.
        ar << (m_entry ? Store().IndexOf(m_entry) : -1);
        return;
    }
    ar << BYTE(0);
    std::vector<BYTE> png;
    if (m_entry)
        EncodeBitmap(m_entry->m_pBitmap, "png", &png);
    WriteImageBytes(ar, png);
}

void CInstBitmap::LoadBinData(CArchive& ar, int version)
{
    BYTE flag = 0;
    // Records before version 79 have no flag byte. Reading one there would eat the first byte of
    // the PNG byte count; flag stays 0 and leads to the embedded image.
    if (version >= 79)
        ar >> flag;
    if (flag == 1) {
        int index = -1;
        ar >> index;
        Hold(index >= 0 ? Store().GetAt(index) : nullptr);
        return;
    }
    const std::vector<BYTE> png = ReadImageBytes(ar);
    // An empty image is what SaveBinData writes when no entry is held, so it loads back as no
    // entry.
    if (png.empty()) {
        Hold(nullptr);
        return;
    }
    std::unique_ptr<gdip::Bitmap> decoded(gdip::Bitmap::FromBytes(png.data(), png.size()));
    // Holds what AddShared returns rather than the object passed in. The decoded bitmap is copied
    // to 32bpp premultiplied first, whatever format the PNG gave.
    Hold(Store().AddShared(new CZVBitmap(CopyBitmap(decoded.get(), gdip::PixelFormat32bppPARGB))));
}

// ----- the two Bitmap Arrays -----

CInstBitmapArrayBase::CInstBitmapArrayBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                           BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmapArrayBase::~CInstBitmapArrayBase()
{
    Clear();
}

void CInstBitmapArrayBase::Clear()
{
    for (gdip::Bitmap* bitmap : m_bitmaps)
        delete bitmap;
    m_bitmaps.clear();
}

bool CInstBitmapArrayBase::Takes(int index) const
{
    return ArrayMayGrowToIndex(index, m_bitmaps.size());
}

// Takes ownership of the bitmap on both paths, so the caller must not use or delete it afterwards.
// It must not already sit in the array, because the old entry is deleted before the new one is
// stored.
bool CInstBitmapArrayBase::Put(int index, gdip::Bitmap* bitmap)
{
    if (!Takes(index)) {
        delete bitmap;
        return false;
    }
    // With 2 entries and index 4 the array grows to 5: entries 2 and 3 become null and slot 4
    // takes the bitmap. A smaller index leaves the size alone.
    if (m_bitmaps.size() < size_t(index) + 1)
        m_bitmaps.resize(size_t(index) + 1, nullptr);
    delete m_bitmaps[size_t(index)];
    m_bitmaps[size_t(index)] = bitmap;
    return true;
}

void CInstBitmapArrayBase::SaveBinData(CArchive& ar)
{
    ar << int(m_bitmaps.size());
    for (gdip::Bitmap* bitmap : m_bitmaps) {
        if (!bitmap) {
            ar << BYTE(0);
            continue;
        }
        // The encoder is asked again for every non-null entry, during the save.
        const CString encoder = InputText(this, kEncInput, NewCallId());
        if (IsNoEncoder(encoder)) {
            ar << BYTE(0);
            continue;
        }
        std::vector<BYTE> bytes;
        EncodeBitmap(bitmap, encoder, &bytes);
        ar << BYTE(1);
        WriteImageBytes(ar, bytes);
    }
}

void CInstBitmapArrayBase::LoadBinData(CArchive& ar, int version)
{
    int count = 0;
    ar >> count;
    // Each entry holds at least its flag byte.
    ar.CheckCount(count, 1);
    std::vector<gdip::Bitmap*> loaded;
    try {
        for (int k = 0; k < count; ++k) {
            BYTE flag = 0;
            ar >> flag;
            // Skipped entries leave no slot behind: a saved A, null, B has count 3 and flags 1, 0,
            // 1, and loads as A, B, with B moved from index 2 to 1.
            if (flag == 0)
                continue;
            const std::vector<BYTE> bytes = ReadImageBytes(ar);
            if (bytes.empty())
                continue;
            loaded.push_back(gdip::Bitmap::FromBytes(bytes.data(), bytes.size()));
        }
    } catch (...) {
        for (gdip::Bitmap* bitmap : loaded)
            delete bitmap;
        throw;
    }
    // The old array is dropped only once the whole record has been read, so a load that throws
    // leaves it as it was.
    Clear();
    m_bitmaps = std::move(loaded);
}

void CInstBitmapArray::L2R_TriggerId(int callId, short i)
{
    if (i == kClearInput) {
        Clear();
        return;
    }
    if (i != 2)
        return;
    const CString path = InputText(this, 0, NewCallId());
    const int index = InputInt(this, 1, NewCallId());
    // Tested before the file is touched, so a refused index costs no decoding.
    if (!Takes(index))
        return;
    if (FileExists(path)) {
        // Through a PNG encoding in memory, so that the file is not kept open.
        std::unique_ptr<gdip::Bitmap> opened(gdip::Bitmap::FromFile(path));
        EncodeBitmap(opened.get(), "png", &m_scratch);
        Put(index, gdip::Bitmap::FromBytes(m_scratch.data(), m_scratch.size()));
    }
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

void CInstBitmapCollection::L2R_TriggerId(int callId, short i)
{
    if (i == kClearInput) {
        Clear();
        return;
    }
    if (i != 2)
        return;
    const int index = InputInt(this, 1, NewCallId());
    if (!Takes(index))
        return;
    gdip::Bitmap* source = InputBitmap(this, 0, NewCallId());
    // The array deletes its entries, so it has to store a copy and not the pointer the input
    // answered.
    Put(index, CopyBitmap(source, gdip::PixelFormat32bppPARGB));
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

// ----- Bitmap Get At -----

CInstBitmapGetAt::CInstBitmapGetAt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmapGetAt::~CInstBitmapGetAt()
{
    delete m_bitmap;
}

bool CInstBitmapGetAt::Extract(int arrayCallId, int indexCallId)
{
    std::vector<gdip::Bitmap*>* bitmaps = InputBitmapArray(this, 0, arrayCallId);
    const int index = InputInt(this, 1, indexCallId);
    // Every failing case returns before the delete below, so the previous copy stays available.
    if (!bitmaps || index < 0 || size_t(index) >= bitmaps->size() || !(*bitmaps)[size_t(index)])
        return false;
    delete m_bitmap;
    m_bitmap = CopyBitmapAsIs((*bitmaps)[size_t(index)]);
    return true;
}

void CInstBitmapGetAt::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    if (!Extract(NewCallId(), NewCallId()))
        return;
    // Both outputs pass on the incoming call id, so listeners see one call; Evaluate has no
    // incoming id and makes a new one per output.
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

void CInstBitmapGetAt::Evaluate()
{
    if (!Extract(NewCallId(), NewCallId()))
        return;
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

int CInstBitmapGetAt::R2L_GetInt(int callId, short i)
{
    if (i == 1)
        return BitmapWidth(m_bitmap);
    if (i == 2)
        return BitmapHeight(m_bitmap);
    return 0;
}

// ----- Bitmap Create -----

CInstBitmapCreate::CInstBitmapCreate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmapCreate::~CInstBitmapCreate()
{
    delete m_bitmap;
}

void CInstBitmapCreate::L2R_TriggerId(int callId, short i)
{
    if (i != 3)
        return;
    // The inputs are read before the old bitmap is deleted, so a request reaching this component
    // meanwhile still gets a valid one.
    const int width = InputInt(this, 0, NewCallId());
    const int height = InputInt(this, 1, NewCallId());
    const float step = InputFloat(this, 2, NewCallId());
    delete m_bitmap;
    m_bitmap = new gdip::Bitmap(width, height, gdip::PixelFormat32bppARGB);
    gdip::Graphics graphics(m_bitmap);
    graphics.SetSmoothingMode(gdip::SmoothingModeHighQuality);
    graphics.SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
    // Painting comes before outputs 0 and 2 fire, so a listener that pulls the bitmap gets the
    // painted picture. With no output 1 the bitmap stays blank.
    if (CConnOut* view = GetOutput(1))
        view->L2R_Draw(NewCallId(), &graphics, 0.0f, 0.0f, step, nullptr, nullptr);
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 2, NewCallId());
}

// ----- Bitmap Size -----

CInstBitmapSize::CInstBitmapSize(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

void CInstBitmapSize::L2R_TriggerId(int callId, short i)
{
    // Nothing is cached here: the trigger is passed on, and the size is worked out when a listener
    // asks.
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

int CInstBitmapSize::R2L_GetInt(int callId, short i)
{
    if (i != 0 && i != 1)
        return 0;
    if (gdip::Bitmap* bitmap = InputBitmap(this, 0, NewCallId()))
        return i == 0 ? BitmapWidth(bitmap) : BitmapHeight(bitmap);
    // Reached when the input answers no bitmap, as with a component that overrides only
    // R2L_GetZVBitmap.
    if (CZVBitmap* entry = InputZVBitmap(this, 0, NewCallId()))
        return i == 0 ? entry->m_width : entry->m_height;
    return 0;
}
