#include "components/stream/wave/WaveFileComponents.h"

#include <algorithm>
#include <climits>
#include <new>
#include <cstring>
#include <vector>

#include "components/shared/ArrayBound.h"
#include "components/shared/PinAccess.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

namespace {

enum : short {
    kPathIn = 0,
    kLoadIn = 1,
    kCountIn = 2,   // Wave File Array: N
    kIndexIn = 3,   // Wave File Array: Index
    kResizeIn = 4,  // Wave File Array
    kDelIn = 5,     // Wave File Array
};

// Takes a record made here and frees it unless it was handed on (owner protocol on failure:
// nobody has seen it yet, so there are no users to tell).
class CMemGuard {
public:
    explicit CMemGuard(CMem* mem = nullptr) : m_mem(mem) {}
    ~CMemGuard() { ReleaseArenaMem(m_mem); }
    CMemGuard(const CMemGuard&) = delete;
    CMemGuard& operator=(const CMemGuard&) = delete;
    CMem* Get() const { return m_mem; }
    CMem* Take()
    {
        CMem* mem = m_mem;
        m_mem = nullptr;
        return mem;
    }

private:
    CMem* m_mem;
};

// A float count read from a record: checked against the bytes left (4 per float) before
// anything is allocated from it, then read into a new arena buffer; null for 0.
CMem* ReadFloats(CArchive& ar, int count)
{
    ar.CheckCount(count, 4);
    if (count == 0)
        return nullptr;
    if (count > INT_MAX / 4)
        throw CArchiveException(CArchiveException::badCount, "float count too large for one buffer");
    CMemGuard mem(NewArenaMem(count * 4));
    if (!mem.Get())
        throw CMemoryException();
    ar.Read(mem.Get()->m_pData, UINT(count) * 4);
    return mem.Take();
}

void WriteFloats(CArchive& ar, const CMem* mem)
{
    const int count = mem ? mem->FloatCount() : 0;
    ar << count;
    if (count)
        ar.Write(mem->m_pData, UINT(count) * 4);
}

}  // namespace

CMem* ReadWave16(CWaveFileIO& reader)
{
    const DWORD bytes = reader.GetSize();
    const DWORD floats = bytes / 2;
    if (floats > DWORD(INT_MAX / 4))
        return nullptr;
    CMemGuard mem(NewArenaMem(int(floats) * 4));
    if (!mem.Get() || reader.Rewind() != S_OK)
        return nullptr;
    std::vector<BYTE> raw(bytes);
    UINT got = 0;
    if (bytes && reader.Read(raw.data(), bytes, &got) != S_OK)
        return nullptr;
    // Only what was read is converted; the rest of the buffer stays zero.
    ConvertWave16(raw.data(), int(got / 2), mem.Get()->m_pData);
    return mem.Take();
}

CMem* ReadWavetableFile(const char* path, int* waveSize, int* waveCount, bool* isWavetable)
{
    *isWavetable = false;
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead | CFile::typeBinary))
        return nullptr;
    try {
        CArchive ar(&file, CArchive::load);
        char tag[4];
        ar.Read(tag, sizeof tag);
        if (std::memcmp(tag, "vawt", 4) != 0)
            return nullptr;
        *isWavetable = true;
        int size = 0;
        short count = 0;
        WORD ignored = 0;
        ar >> size >> count >> ignored;
        // The product is checked against the file: a negative, overflowing or oversized header
        // loads nothing rather than allocating from it.
        if (size < 0 || count < 0)
            return nullptr;
        const long long total = (long long)size * count;
        if (total > INT_MAX / 4 || total * 4 > ar.BytesLeft())
            return nullptr;
        CMemGuard mem(NewArenaMem(int(total) * 4));
        if (!mem.Get())
            return nullptr;
        if (total)
            ar.Read(mem.Get()->m_pData, UINT(total) * 4);
        *waveSize = size;
        *waveCount = count;
        return mem.Take();
    } catch (const CException&) {
        return nullptr;
    }
}

// ----- Wave File -----

CInstWaveFile::~CInstWaveFile()
{
    if (m_pReader)
        m_pReader->Release();
    ReleaseArenaMem(m_pMem);
}

void CInstWaveFile::LoadBinData(CArchive& ar, int)
{
    int samplesPerSec = 0, channels = 0, count = 0;
    ar >> samplesPerSec >> channels >> count;
    CMem* mem = ReadFloats(ar, count);
    Install(mem, samplesPerSec, channels, false, 0);
}

void CInstWaveFile::SaveBinData(CArchive& ar)
{
    ar << m_nSamplesPerSec << m_nChannels;
    WriteFloats(ar, m_pMem);
}

CMem* CInstWaveFile::R2L_GetMem(int, short i)
{
    return i == 0 ? m_pMem : nullptr;
}

int CInstWaveFile::R2L_GetInt(int, short i)
{
    switch (i) {
    case 1:
        return m_nSamplesPerSec;
    case 2:
        return m_nChannels;
    case 3:
        // Frames per channel; a file declaring no channels has none.
        return m_nChannels > 0 ? m_nFloatCount / m_nChannels : 0;
    default:
        return 0;
    }
}

void CInstWaveFile::L2R_TriggerId(int callId, short i)
{
    if (i == kLoadIn)
        Load(callId);
}

void CInstWaveFile::Load(int callId)
{
    if (m_pReader)
        m_pReader->Release();
    m_pReader = std::make_unique<CWaveFileIO>();
    const CString path = InputText(this, kPathIn, NewCallId());
    if (m_pReader->Open(path, nullptr, WAVEFILE_READ) != S_OK)
        return;
    m_path = path;
    const WAVEFORMATEX* format = m_pReader->GetFormat();
    CMem* mem = format->wBitsPerSample == 16 ? ReadWave16(*m_pReader) : nullptr;
    const DWORD dataSize = m_pReader->GetSize();
    // The reader stays with its format until the next load; its file (or its copy of a
    // resource) is let go once the samples are in memory.
    m_pReader->Close();
    if (!mem)
        return;  // not 16-bit, the arena cannot hold it, or the file no longer reads: keep what we had
    m_nDataSize = int(std::min<DWORD>(dataSize, DWORD(INT_MAX)));
    Install(mem, int(format->nSamplesPerSec), format->nChannels, true, callId);
}

void CInstWaveFile::Install(CMem* mem, int samplesPerSec, int channels, bool announce, int callId)
{
    CMem* old = m_pMem;
    m_pMem = mem;
    m_nSamplesPerSec = samplesPerSec;
    m_nChannels = channels;
    m_nFloatCount = mem ? mem->FloatCount() : 0;
    if (mem) {
        if (CConnOut* out = GetOutput(0))
            out->SetType(MemLayoutType(channels));
    }
    if (announce) {
        for (short k = 0; k < 4; k++)
            SendFromOutput(this, k, callId);
    }
    ReleaseArenaMem(old);
}

// ----- Wave File Array -----

CInstWaveFileArray::~CInstWaveFileArray()
{
    ReleaseAll(m_slots);
}

void CInstWaveFileArray::ReleaseAll(CMemArray& slots)
{
    for (CMem*& slot : slots)
        ReleaseArenaMem(slot);
    slots.clear();
}

void CInstWaveFileArray::LoadBinData(CArchive& ar, int)
{
    int count = 0;
    ar >> count;
    ar.CheckCount(count, 4);  // every slot stores at least its float count
    // Built aside and installed whole: a damaged slot leaves the component as it was.
    CMemArray read;
    try {
        read.reserve(size_t(count));
        for (int k = 0; k < count; k++) {
            int floats = 0;
            ar >> floats;
            read.push_back(ReadFloats(ar, floats));
        }
    } catch (...) {
        ReleaseAll(read);
        throw;
    }
    m_slots.swap(read);
    ReleaseAll(read);
}

void CInstWaveFileArray::SaveBinData(CArchive& ar)
{
    ar << int(m_slots.size());
    for (const CMem* slot : m_slots)
        WriteFloats(ar, slot);
}

CMemArray* CInstWaveFileArray::R2L_GetMemArray(int, short i)
{
    return i == 0 ? &m_slots : nullptr;
}

CString CInstWaveFileArray::R2L_GetString(int, short i, CInstCustom*)
{
    return i == 0 ? MemArrayText(&m_slots) : CString();
}

void CInstWaveFileArray::Evaluate()
{
    SendFromOutput(this, 0, NewCallId());
}

void CInstWaveFileArray::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case kLoadIn:
        Load(callId);
        break;
    case kResizeIn:
        Resize(callId);
        break;
    case kDelIn:
        Delete(callId);
        break;
    default:
        break;
    }
}

void CInstWaveFileArray::Load(int callId)
{
    CWaveFileIO reader;
    if (reader.Open(InputText(this, kPathIn, callId), nullptr, WAVEFILE_READ) != S_OK)
        return;
    const int index = InputInt(this, kIndexIn, callId);
    if (index < 0 || index >= int(m_slots.size()) || reader.GetFormat()->wBitsPerSample != 16)
        return;
    CMem* mem = ReadWave16(reader);
    if (!mem)
        return;
    CMem* old = m_slots[size_t(index)];
    m_slots[size_t(index)] = mem;
    SendFromOutput(this, 0, callId);
    ReleaseArenaMem(old);
}

void CInstWaveFileArray::Resize(int callId)
{
    const int count = std::max(InputInt(this, kCountIn, callId), 0);  // below 0: no slots
    if (!ArrayMayGrowToCount(count, m_slots.size()))
        return;
    const size_t n = size_t(count);
    if (n == m_slots.size())
        return;
    if (n > m_slots.size()) {
        // A size the memory cannot give leaves the slots as they are.
        try {
            m_slots.resize(n, nullptr);
        } catch (const std::bad_alloc&) {
            return;
        }
        SendFromOutput(this, 0, NewCallId());
        return;
    }
    CMemArray removed(m_slots.begin() + long(n), m_slots.end());
    m_slots.resize(n);
    SendFromOutput(this, 0, NewCallId());
    ReleaseAll(removed);
}

void CInstWaveFileArray::Delete(int callId)
{
    const int index = InputInt(this, kIndexIn, callId);
    if (index < 0 || index >= int(m_slots.size()))
        return;
    CMem* old = m_slots[size_t(index)];
    m_slots[size_t(index)] = nullptr;
    SendFromOutput(this, 0, NewCallId());
    ReleaseArenaMem(old);
}

// ----- Wavetable File -----

CInstWavetableFile::~CInstWavetableFile()
{
    ReleaseArenaMem(m_pMem);
}

void CInstWavetableFile::LoadBinData(CArchive& ar, int)
{
    int waveSize = 0, count = 0;
    ar >> waveSize >> count;
    CMem* mem = ReadFloats(ar, count);
    m_nWaveSize = waveSize;
    m_nWaveCount = waveSize > 0 ? count / waveSize : 0;
    Install(mem, false, 0);
}

void CInstWavetableFile::SaveBinData(CArchive& ar)
{
    ar << m_nWaveSize;
    WriteFloats(ar, m_pMem);
}

CMem* CInstWavetableFile::R2L_GetMem(int, short i)
{
    return i == 0 ? m_pMem : nullptr;
}

int CInstWavetableFile::R2L_GetInt(int, short i)
{
    switch (i) {
    case 1:
        return m_nWaveSize;
    case 2:
        return m_nWaveCount;
    default:
        return 0;
    }
}

void CInstWavetableFile::L2R_TriggerId(int callId, short i)
{
    if (i == kLoadIn)
        Load(callId);
}

void CInstWavetableFile::Load(int callId)
{
    const CString path = InputText(this, kPathIn, NewCallId());
    int waveSize = 0, waveCount = 0;
    bool isWavetable = false;
    CMem* mem = ReadWavetableFile(path, &waveSize, &waveCount, &isWavetable);
    if (isWavetable)
        m_path = path;
    if (!mem)
        return;
    m_nWaveSize = waveSize;
    m_nWaveCount = waveCount;
    Install(mem, true, callId);
}

void CInstWavetableFile::Install(CMem* mem, bool announce, int callId)
{
    CMem* old = m_pMem;
    m_pMem = mem;
    m_nTotal = mem ? mem->FloatCount() : 0;
    if (mem) {
        if (CConnOut* out = GetOutput(0))
            out->SetType(CT_MEMMONO);
    }
    if (announce) {
        for (short k = 0; k < 3; k++)
            SendFromOutput(this, k, callId);
    }
    ReleaseArenaMem(old);
}
