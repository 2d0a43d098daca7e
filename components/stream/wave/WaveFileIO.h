// CWaveFileIO: the reader of RIFF/WAVE files that every wave component loads through, and the
// conversion of 16-bit samples to floats that they all apply.
//
// A file is read as a RIFF chunk "RIFF", size, "WAVE" at the start of the file; inside it a
// "fmt " chunk of at least 16 bytes and a "data" chunk, each found by name, so other chunks
// ("LIST", "fact", ...) may stand before or between them. Chunks are word-aligned: an odd-sized
// chunk is followed by a pad byte. For format tag 1 (PCM) the format record is the 16 bytes of
// the chunk with an extra size of 0; for any other tag a 16-bit extra size follows (0 when the
// chunk ends after 16 bytes) and that many further bytes are kept in the record.
//
// A name that is no readable file is looked for among the program's resources named so, of type
// "WAVE" and then "WAV" (model/resources/ProgramResources.h); such a resource is read from a copy
// the reader owns.
//
// Every failure is a result code, never a message: E_INVALIDARG (a null name, buffer or count),
// E_FAIL (no such file or resource, not RIFF/WAVE, a "fmt " shorter than 16 bytes or damaged,
// no "data" chunk, a read the file no longer gives), CO_E_NOTINITIALIZED (a read before a
// successful open).
//
// Unlike the multimedia file functions, the data size is the bytes the file holds: a "data"
// chunk declaring more than the file has left (a cut-off file, or 4 GiB in a small file) gives
// the bytes present, so a caller never allocates or converts from a number the file does not
// back. The write mode of the reader is not built: no component writes wave files through it.
//
// Threads: GUI thread (the components' loads); a reader is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/File.h"
#include "platform/Types.h"

typedef int32_t HRESULT;
const HRESULT S_OK = 0;
const HRESULT E_FAIL = HRESULT(0x80004005u);
const HRESULT E_INVALIDARG = HRESULT(0x80070057u);
const HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);

const WORD WAVE_FORMAT_PCM = 1;
const DWORD WAVEFILE_READ = 1;  // the only mode Open accepts

#pragma pack(push, 1)
// The format record as the platform lays it out: 18 bytes, then cbSize extra bytes.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the format record is 18 bytes before its extra bytes");

// k: the single-precision float nearest to 1/32767 (bit pattern 0x38000100). A 16-bit sample s
// becomes s x k, so 32767 gives 1.0 and -32768 a little less than -1.0.
float Wave16ToFloatFactor();
// Converts count little-endian 16-bit samples at bytes to floats, in order (channels stay
// interleaved as the file has them).
void ConvertWave16(const BYTE* bytes, int count, float* out);

class CWaveFileIO {
public:
    CWaveFileIO() = default;
    ~CWaveFileIO() { Release(); }
    CWaveFileIO(const CWaveFileIO&) = delete;
    CWaveFileIO& operator=(const CWaveFileIO&) = delete;

    // Opens the named file (or the program's resource of that name) for reading and leaves the
    // reader at the first byte of the data. format is for writing and ignored; mode must be
    // WAVEFILE_READ (anything else: E_INVALIDARG). A previous file is closed first.
    HRESULT Open(const char* name, const WAVEFORMATEX* format, DWORD mode);
    // Bytes of sample data (those the file holds).
    DWORD GetSize() const { return m_dataSize; }
    // Back to the first byte of the data. CO_E_NOTINITIALIZED without an open file.
    HRESULT Rewind();
    // Copies up to count bytes of sample data into buffer and sets *got to the bytes copied (0
    // at the end of the data, with S_OK). *got is 0 on any failure.
    HRESULT Read(BYTE* buffer, UINT count, UINT* got);
    // Closes the file and frees the resource copy; the format record stays.
    void Close();
    // Close, then forgets the format record.
    void Release();

    // The format of the opened file (read by the components: channels, rate, bits); null until
    // a header was read.
    const WAVEFORMATEX* GetFormat() const
    {
        return m_format.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    }

private:
    // Finds the chunk of that id inside the RIFF chunk, from its first chunk; on success the file
    // stands at the chunk's first data byte and *size is its declared size.
    bool FindChunk(const char id[4], DWORD* size);
    HRESULT ReadHeader();

    std::vector<BYTE> m_format;          // WAVEFORMATEX and its extra bytes; empty before a header
    std::unique_ptr<CFile> m_file;       // a disk file or a memory file over m_resourceCopy
    long long m_dataStart = 0;           // file offset of the first sample byte
    DWORD m_dataSize = 0;                // sample bytes present
    DWORD m_dataLeft = 0;                // sample bytes not yet read
    long long m_riffEnd = 0;             // file offset just past the RIFF chunk (bounded by the file)
    std::vector<BYTE> m_resourceCopy;    // the copy of a wave resource opened from memory
};
