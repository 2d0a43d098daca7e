/*
 * Walks the chunks of RIFF/WAVE input and serves its sample bytes through bounded reads. Open
 * takes a disk file or, failing that, a private copy of a program resource behind the same file
 * interface, then runs ReadHeader and Rewind. ReadHeader must come first because it sets
 * m_riffEnd, the bound within which FindChunk searches. Rewind records where the samples start and
 * how many are present, and Read works out its position from those numbers. Seeks and reads go
 * through two helpers that turn file exceptions into false.
 */
#include "components/stream/wave/WaveFileIO.h"

#include <algorithm>
#include <cstring>

#include "model/resources/ProgramResources.h"
#include "platform/Exceptions.h"

namespace {

const long long kChunkHeaderBytes = 8;
const DWORD kPcmFormatBytes = 16;

DWORD LittleWord32(const BYTE* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Exactly count bytes from the file, or false.
bool ReadExactly(CFile& file, void* buffer, UINT count)
{
    try {
        return file.Read(buffer, count) == count;
    } catch (const CException&) {
        return false;
    }
}

bool SeekTo(CFile& file, long long position)
{
    try {
        return file.Seek(position, CFile::begin) == position;
    } catch (const CException&) {
        return false;
    }
}

}  // namespace

float Wave16ToFloatFactor()
{
    // The exponent field 112 gives 2^-15 and the mantissa adds 256/2^23 of that, so k is 2^-15 x
    // (1 + 2^-15). Copying the bits gives the same factor regardless of how a decimal constant
    // would be rounded.
    const DWORD bits = 0x38000100u;
    float k;
    std::memcpy(&k, &bits, sizeof k);
    return k;
}

void ConvertWave16(const BYTE* bytes, int count, float* out)
{
    const float k = Wave16ToFloatFactor();
    for (int i = 0; i < count; i++) {
        // The cast to short restores the sign: bytes 0x00 0x80 form 0x8000, which becomes -32768.
        const short s = short(WORD(bytes[2 * i] | bytes[2 * i + 1] << 8));
        out[i] = float(s) * k;
    }
}

HRESULT CWaveFileIO::Open(const char* name, const WAVEFORMATEX*, DWORD mode)
{
    if (!name || mode != WAVEFILE_READ)
        return E_INVALIDARG;
    // From here on a failed open also loses the previous file and format; the argument check above
    // leaves them alone.
    Release();

    auto disk = std::make_unique<CFile>();
    if (disk->Open(name, CFile::modeRead | CFile::typeBinary)) {
        m_file = std::move(disk);
    } else {
        SProgramResource resource = FindNamedProgramResource("WAVE", name);
        if (!resource.data)
            resource = FindNamedProgramResource("WAV", name);
        if (!resource.data || resource.size == 0)
            return E_FAIL;
        m_resourceCopy.assign(resource.data, resource.data + resource.size);
        m_file = std::make_unique<CMemFile>(m_resourceCopy.data(), UINT(m_resourceCopy.size()));
    }

    HRESULT result = ReadHeader();
    if (result == S_OK)
        result = Rewind();
    if (result != S_OK)
        Release();
    return result;
}

HRESULT CWaveFileIO::ReadHeader()
{
    BYTE riff[12];
    if (!SeekTo(*m_file, 0) || !ReadExactly(*m_file, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return E_FAIL;
    // The RIFF size does not count its own 8 header bytes: a declared 36 ends at offset 44, or at
    // 40 if the file stops there.
    m_riffEnd = std::min(kChunkHeaderBytes + (long long)LittleWord32(riff + 4), m_file->GetLength());

    DWORD fmtSize = 0;
    if (!FindChunk("fmt ", &fmtSize) || fmtSize < kPcmFormatBytes)
        return E_FAIL;
    WAVEFORMATEX head{};
    if (!ReadExactly(*m_file, &head, kPcmFormatBytes))
        return E_FAIL;
    head.cbSize = 0;
    if (head.wFormatTag != WAVE_FORMAT_PCM && fmtSize >= sizeof(WAVEFORMATEX)) {
        if (!ReadExactly(*m_file, &head.cbSize, sizeof head.cbSize))
            return E_FAIL;
        // The extra bytes must lie inside the chunk: bytes past it belong to the next chunk.
        if (head.cbSize > fmtSize - sizeof(WAVEFORMATEX))
            return E_FAIL;
    }
    std::vector<BYTE> format(sizeof(WAVEFORMATEX) + head.cbSize);
    std::memcpy(format.data(), &head, sizeof head);
    if (head.cbSize && !ReadExactly(*m_file, format.data() + sizeof head, head.cbSize))
        return E_FAIL;
    // Swapped in only once every part was read, so a damaged header never shows through GetFormat.
    m_format.swap(format);
    return S_OK;
}

bool CWaveFileIO::FindChunk(const char id[4], DWORD* size)
{
    long long at = 12;  // after "RIFF", its size and "WAVE"
    while (at + kChunkHeaderBytes <= m_riffEnd) {
        BYTE header[kChunkHeaderBytes];
        if (!SeekTo(*m_file, at) || !ReadExactly(*m_file, header, sizeof header))
            return false;
        const DWORD declared = LittleWord32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *size = declared;
            return true;
        }
        // A chunk at 12 declaring 5 bytes is followed by one at 12 + 8 + 5 + 1 = 26. The 64-bit
        // sum keeps a declared size near 4 GiB from wrapping back into the file.
        at += kChunkHeaderBytes + (long long)declared + (declared & 1);
    }
    return false;
}

HRESULT CWaveFileIO::Rewind()
{
    if (!m_file)
        return CO_E_NOTINITIALIZED;
    DWORD declared = 0;
    if (!FindChunk("data", &declared))
        return E_FAIL;
    // Relies on FindChunk leaving the file at the chunk's first data byte.
    m_dataStart = m_file->GetPosition();
    // The bytes present, not the size declared: a cut-off file or a forged size must not make
    // a caller allocate or convert bytes the file does not hold.
    const long long present = std::max(0LL, m_file->GetLength() - m_dataStart);
    m_dataSize = DWORD(std::min((long long)declared, present));
    m_dataLeft = m_dataSize;
    return S_OK;
}

HRESULT CWaveFileIO::Read(BYTE* buffer, UINT count, UINT* got)
{
    if (got)
        *got = 0;
    if (!m_file)
        return CO_E_NOTINITIALIZED;
    if (!buffer || !got)
        return E_INVALIDARG;
    const UINT m = std::min(count, UINT(m_dataLeft));
    if (m == 0)
        return S_OK;
    if (!SeekTo(*m_file, m_dataStart + (m_dataSize - m_dataLeft)) || !ReadExactly(*m_file, buffer, m))
        return E_FAIL;
    // Counted down only after a full read, so a failed one can be repeated from the same position.
    m_dataLeft -= m;
    *got = m;
    return S_OK;
}

void CWaveFileIO::Close()
{
    if (m_file)
        m_file->Close();
    // The memory file reads from m_resourceCopy, so it must go before the copy is freed.
    m_file.reset();
    m_resourceCopy.clear();
    m_resourceCopy.shrink_to_fit();
    m_dataStart = 0;
    m_dataSize = 0;
    m_dataLeft = 0;
    m_riffEnd = 0;
}

void CWaveFileIO::Release()
{
    Close();
    // Ends the life of pointers obtained from GetFormat. Close alone keeps them valid, which
    // CInstWaveFile::Load needs when it uses the format after closing.
    m_format.clear();
}
