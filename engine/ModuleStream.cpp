#include "engine/ModuleStream.h"

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Zip.h"

namespace {

// The stream key. Each byte rotates one byte of the container by its low three bits (as the
// processor's byte rotate counts), which gives the counts 6, 7, 1 and 4, used cyclically.
const BYTE kStreamKey[4] = {0x16, 0x37, 0x39, 0x44};

// The name of the one entry of a module stream's zip archive.
const char* const kEntryName = "schematic.pqm";

BYTE RotateLeft(BYTE b, unsigned count)
{
    count &= 7;
    return count ? BYTE((b << count) | (b >> (8 - count))) : b;
}

BYTE RotateRight(BYTE b, unsigned count)
{
    count &= 7;
    return count ? BYTE((b >> count) | (b << (8 - count))) : b;
}

// Whether the first two bytes of a stored stream start a zip archive ("PK"), unscrambling
// them first when the stream is scrambled.
bool StartsZipArchive(BYTE first, BYTE second, bool scrambled)
{
    if (scrambled) {
        first = RotateRight(first, kStreamKey[0]);
        second = RotateRight(second, kStreamKey[1]);
    }
    return first == 'P' && second == 'K';
}

}  // namespace

void CModuleStream::Scramble(BYTE* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = RotateLeft(data[i], kStreamKey[i % 4]);
}

void CModuleStream::Unscramble(BYTE* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = RotateRight(data[i], kStreamKey[i % 4]);
}

CModuleStream::CModuleStream(CFile* file, bool bLoading, bool bScrambled)
    : m_bLoading(bLoading),
      m_bScrambled(bScrambled),
      m_pFile(file),
      m_archive(&m_memFile, bLoading ? CArchive::load : CArchive::store),
      m_bClosed(false)
{
    if (m_bLoading && m_pFile) {
        Unpack();
        m_memFile.SeekToBegin();
    }
}

bool CModuleStream::IsZip(CFile* file, bool bScrambled)
{
    if (!file)
        return false;
    BYTE head[2];
    UINT n;
    try {
        file->SeekToBegin();
        n = file->Read(head, 2);
        file->SeekToBegin();
    } catch (const CFileException&) {
        return false;
    }
    return n == 2 && StartsZipArchive(head[0], head[1], bScrambled);
}

void CModuleStream::Unpack()
{
    // The source's own length bounds the buffer: a stored module is read whole.
    const long long length = m_pFile->GetLength();
    if (length <= 0 || length > INT_MAX)
        return;
    std::vector<BYTE> bytes(size_t(length), 0);
    bytes.resize(m_pFile->Read(bytes.data(), UINT(length)));

    if (bytes.size() < 2 || !StartsZipArchive(bytes[0], bytes[1], m_bScrambled)) {
        // A stream stored plain (too small to zip, or written without compression).
        m_memFile.Write(bytes.data(), UINT(bytes.size()));
        return;
    }
    if (m_bScrambled)
        Unscramble(bytes.data(), bytes.size());
    // A damaged zip archive leaves the document stream empty (or cut after its last good
    // chunk); the document load then refuses it.
    UnzipFirstEntry(bytes.data(), bytes.size(), &m_memFile);
}

void CModuleStream::Pack()
{
    const BYTE* plain = m_memFile.Data();
    const size_t size = m_memFile.Size();
    if (size > size_t(INT_MAX))
        throw CFileException(EFBIG, m_pFile->GetFilePath().str(), "module stream too large");
    // The zip archive gets room for exactly the plain stream: a stream that zipping would
    // not shrink is stored plain, and the reader tells the two apart by "PK".
    std::vector<BYTE> zipped;
    const bool isZipped = ZipOneEntry(kEntryName, plain, size, size, &zipped);
    if (isZipped && m_bScrambled)
        Scramble(zipped.data(), zipped.size());
    const BYTE* out = isZipped ? zipped.data() : plain;
    const UINT outSize = UINT(isZipped ? zipped.size() : size);
    m_pFile->SeekToBegin();
    m_pFile->Write(out, outSize);
    m_pFile->SetLength(outSize);
}

void CModuleStream::Close()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    m_archive.Close();
    if (!m_bLoading && m_pFile)
        Pack();
    m_memFile.Close();
}
