// WAV files for the offline driver: a reader of PCM (8, 16, 24, 32 bits) and IEEE float
// (32, 64 bits) files, plain or WAVE_FORMAT_EXTENSIBLE, and a writer of 16-, 24- and 32-bit
// PCM and 32-bit float files.
//
// The reader streams: it keeps the file open and reads blocks of frames. Every chunk size is
// checked against the bytes the file holds, so a damaged or truncated file gives an error or
// fewer frames, never a read past the end or a huge allocation. A data chunk that claims
// more than the file holds (a file still being written) ends at the end of the file.
//
// The writer keeps the header's sizes up to date on Flush and Close: the file is a valid WAV
// file after either, and a file cut off later (the program killed) is a valid WAV file
// holding the frames of the last Flush. A file that refuses the pad byte after odd-sized data
// still gets its sizes (then a RIFF size of the bytes it holds); the update fails all the same.
// Every write goes to the system at once (no buffer in the process), so what a call wrote
// survives the process. It refuses blocks that would grow the file past the format's 4 GiB
// (FramesLeft says how many more fit).
//
// Paths are the file system's own (UTF-8, DiskPath); a message names the file in the program's
// 8-bit text and gives the system's reason ("The file "/x/out.wav" cannot be written: No such
// file or directory"). Only a regular file is read or written over (OpenRegularFile), never
// waited on: anything else at the path is refused at once, saying what it is ("The file
// "/x/out.wav" is a FIFO (a named pipe), not a regular file").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

namespace audio {

// The largest RIFF size a WAV file can state (its sizes are 32-bit): the file is 8 bytes more.
constexpr long long kMaxWavRiffBytes = 0xFFFFFFFFLL;

class WavReader {
public:
    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // False with a reason in *error when the file cannot be read as a WAV file.
    bool Open(const std::string& path, CString* error);
    void Close();

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_sampleRate; }
    int BitsPerSample() const { return m_bits; }
    bool IsFloat() const { return m_float; }
    long long Frames() const { return m_frames; }

    // Reads up to `frames` frames as interleaved values in [-1, 1): an integer sample is
    // value / 2^(bits - 1) (8-bit samples are unsigned around 128), a float sample as stored.
    // Answers the number of frames read; 0 at the end of the data.
    int Read(double* interleaved, int frames);

private:
    FILE* m_file = nullptr;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bits = 0;
    bool m_float = false;
    int m_blockAlign = 0;
    long long m_frames = 0;
    long long m_framesLeft = 0;
    std::vector<BYTE> m_raw;
};

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) the file and writes a header for `channels` channels of
    // bitsPerSample-bit PCM (16, 24, 32) or, with isFloat, 32-bit float samples.
    bool Create(const std::string& path, int channels, int sampleRate, int bitsPerSample, bool isFloat,
                CString* error);
    // Appends frames given as interleaved samples in the file's format (little-endian).
    // False when they do not all fit (FramesLeft: nothing is written then) or the disk
    // refuses them (the whole frames that reached the file count).
    bool Write(const void* interleaved, int frames);
    // How many more frames fit below the size limit (with the data's pad byte); 0 when closed.
    long long FramesLeft() const;
    // The RIFF size the file may reach, at most (and by default) kMaxWavRiffBytes; set before
    // Create. A smaller limit lets a test reach it without writing gigabytes.
    void SetMaxRiffBytes(long long bytes);
    // Brings the header's sizes up to date (and the pad byte after odd-sized data). False when
    // any of them did not reach the file (FailureReason says why; FramesInHeader what it holds).
    bool Flush();
    // Flush, then close. Answers whether every write and the header update succeeded.
    bool Close();

    bool IsOpen() const { return m_file >= 0; }
    // Frames that reached the file (whole frames; kept after Close).
    long long FramesWritten() const { return m_frames; }
    // Frames the header's data size says the file holds, as the last update that reached the
    // file wrote it (kept after Close): what a reader of the file finds.
    long long FramesInHeader() const { return m_headerFrames; }
    // The system's reason why a write or an update failed first ("No space left on device"),
    // empty while none did.
    CString FailureReason() const;

private:
    // Counts a failure: the first one's error number is the reason.
    void Failed(int error);

    int m_file = -1;   // the file descriptor: each write reaches the system at once
    int m_blockAlign = 0;
    bool m_float = false;
    long m_dataSizeOffset = 0;   // where the data chunk's size is stored
    long m_factOffset = 0;       // where the fact chunk's frame count is stored (float files)
    long m_dataStart = 0;
    long long m_frames = 0;
    long long m_headerFrames = 0;
    DWORD m_dataSizeInFile = 0;   // the data chunk's size as the file holds it, byte for byte
    long long m_maxRiffBytes = kMaxWavRiffBytes;
    bool m_failed = false;
    int m_error = 0;   // errno of the first failure
};

}  // namespace audio
