#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace audio {

namespace {

const WORD kFormatPcm = 1;
const WORD kFormatFloat = 3;
const WORD kFormatExtensible = 0xFFFE;

DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

void Put32(BYTE* p, DWORD v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

void Put16(BYTE* p, WORD v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// How a message names a file: as the program holds a path the system names (a byte that is
// no UTF-8 shows as U+FFFD, never as another letter).
CString ShownPath(const std::string& path)
{
    return PathFromDisk(path);
}

// Why OpenRegularFile refused the path (its *why and errno): a FIFO, a folder or a device is
// named for what it is; anything else the system refused, with its reason ("cannot" what the
// open was for).
CString OpenFailureText(const std::string& path, const CString& why, int error, const char* cannot)
{
    return error == 0 ? FormatString("The file \"%s\" %s", ShownPath(path).c_str(), why.c_str())
                      : FormatString("The file \"%s\" %s: %s", ShownPath(path).c_str(), cannot,
                                     SystemErrorText(error).c_str());
}

}  // namespace

// ----- reader -----

WavReader::~WavReader()
{
    Close();
}

void WavReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_frames = m_framesLeft = 0;
}

bool WavReader::Open(const std::string& path, CString* error)
{
    Close();
    struct stat st;
    CString why;
    const int fd = OpenRegularFile(path, &st, &why);
    if (fd >= 0)
        m_file = ::fdopen(fd, "rb");
    if (!m_file) {
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        *error = OpenFailureText(path, why, reason, "cannot be opened");
        return false;
    }
    auto fail = [&](const char* why) {
        *error = FormatString("The file \"%s\" %s", ShownPath(path).c_str(), why);
        Close();
        return false;
    };
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return fail("cannot be read");
    const long long fileBytes = std::ftell(m_file);
    std::rewind(m_file);

    BYTE header[12];
    if (std::fread(header, 1, 12, m_file) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return fail("is not a WAV file");

    bool haveFormat = false;
    WORD tag = 0, channels = 0, blockAlign = 0, bits = 0;
    DWORD rate = 0;
    long long position = 12;
    long long dataStart = -1, dataBytes = 0;
    while (position + 8 <= fileBytes) {
        BYTE chunk[8];
        if (std::fseek(m_file, long(position), SEEK_SET) != 0 || std::fread(chunk, 1, 8, m_file) != 8)
            break;
        const long long size = Le32(chunk + 4);
        const long long body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || body + size > fileBytes)
                return fail("has a damaged format chunk");
            BYTE fmt[40] = {};
            const size_t want = size_t(std::min<long long>(size, 40));
            if (std::fread(fmt, 1, want, m_file) != want)
                return fail("has a damaged format chunk");
            tag = Le16(fmt);
            channels = Le16(fmt + 2);
            rate = Le32(fmt + 4);
            blockAlign = Le16(fmt + 12);
            bits = Le16(fmt + 14);
            // The extensible form names the real format in the first two bytes of its GUID.
            if (tag == kFormatExtensible) {
                if (size < 40)
                    return fail("has a damaged format chunk");
                tag = Le16(fmt + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataStart = body;
            // A header written before the data was complete may claim more than is there.
            dataBytes = std::min(size, fileBytes - body);
            break;
        }
        position = body + size + (size & 1);
    }
    if (!haveFormat)
        return fail("has no format chunk before its data");
    if (dataStart < 0)
        return fail("has no data chunk");
    const bool pcm = tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = tag == kFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt)
        return fail("holds a sample format other than PCM or float");
    // Channel and rate bounds keep the driver's scratch room small.
    if (channels < 1 || channels > 64 || rate < 1 || rate > 1000000 || blockAlign != channels * (bits / 8))
        return fail("has a damaged format chunk");

    m_channels = channels;
    m_sampleRate = int(rate);
    m_bits = bits;
    m_float = flt;
    m_blockAlign = blockAlign;
    m_frames = m_framesLeft = dataBytes / blockAlign;
    if (std::fseek(m_file, long(dataStart), SEEK_SET) != 0)
        return fail("cannot be read");
    return true;
}

int WavReader::Read(double* out, int frames)
{
    if (!m_file || frames <= 0)
        return 0;
    const int count = int(std::min<long long>(frames, m_framesLeft));
    m_raw.resize(size_t(count) * size_t(m_blockAlign));
    const size_t got = std::fread(m_raw.data(), 1, m_raw.size(), m_file) / size_t(m_blockAlign);
    m_framesLeft = got < size_t(count) ? 0 : m_framesLeft - count;

    const size_t samples = got * size_t(m_channels);
    const BYTE* p = m_raw.data();
    for (size_t i = 0; i < samples; ++i) {
        double v;
        if (m_float) {
            if (m_bits == 32) {
                float f;
                std::memcpy(&f, p, 4);
                v = f;
            } else {
                std::memcpy(&v, p, 8);
            }
        } else {
            switch (m_bits) {
            case 8: v = (int(p[0]) - 128) / 128.0; break;
            case 16: v = int16_t(Le16(p)) / 32768.0; break;
            case 24: v = int32_t(DWORD(p[0]) << 8 | DWORD(p[1]) << 16 | DWORD(p[2]) << 24) / 2147483648.0; break;
            default: v = int32_t(Le32(p)) / 2147483648.0; break;
            }
        }
        out[i] = v;
        p += m_bits / 8;
    }
    return int(got);
}

// ----- writer -----

namespace {

// Writes all of bytes at offset; answers how many were written (fewer on an error: a full
// disk, a file-size limit), *error then the system's error number.
size_t WriteAllAt(int fd, long long offset, const void* bytes, size_t count, int* error)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, static_cast<const BYTE*>(bytes) + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    return done;
}

bool WriteAt(int fd, long long offset, DWORD value, int* error)
{
    BYTE b[4];
    Put32(b, value);
    return WriteAllAt(fd, offset, b, 4, error) == 4;
}

}  // namespace

WavWriter::~WavWriter()
{
    Close();
}

bool WavWriter::Create(const std::string& path, int channels, int sampleRate, int bitsPerSample, bool isFloat,
                       CString* error)
{
    Close();
    m_failed = false;
    m_error = 0;
    m_frames = 0;
    m_headerFrames = 0;
    m_dataSizeInFile = 0;
    if (channels < 1 || channels > 64 || sampleRate < 1 ||
        (isFloat ? bitsPerSample != 32 : (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32))) {
        *error = "Unsupported WAV format";
        return false;
    }
    struct stat st;
    CString why;
    m_file = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, &st, &why);
    if (m_file < 0) {
        *error = OpenFailureText(path, why, errno, "cannot be written");
        return false;
    }
    m_float = isFloat;
    m_blockAlign = channels * bitsPerSample / 8;

    // Float files carry the extension size and a fact chunk, as the format asks of them.
    BYTE h[58] = {};
    size_t n = 0;
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, isFloat ? 18 : 16);
    Put16(h + 20, isFloat ? kFormatFloat : kFormatPcm);
    Put16(h + 22, WORD(channels));
    Put32(h + 24, DWORD(sampleRate));
    Put32(h + 28, DWORD(sampleRate) * DWORD(m_blockAlign));
    Put16(h + 32, WORD(m_blockAlign));
    Put16(h + 34, WORD(bitsPerSample));
    n = 36;
    if (isFloat) {
        Put16(h + 36, 0);
        std::memcpy(h + 38, "fact", 4);
        Put32(h + 42, 4);
        m_factOffset = 46;
        n = 50;
    }
    std::memcpy(h + n, "data", 4);
    m_dataSizeOffset = long(n + 4);
    n += 8;
    m_dataStart = long(n);
    if (WriteAllAt(m_file, 0, h, n, &m_error) != n || !Flush()) {
        *error = FormatString("The file \"%s\" cannot be written: %s", ShownPath(path).c_str(),
                              FailureReason().c_str());
        close(m_file);
        m_file = -1;
        return false;
    }
    return true;
}

CString WavWriter::FailureReason() const
{
    return m_error ? SystemErrorText(m_error) : CString();
}

void WavWriter::SetMaxRiffBytes(long long bytes)
{
    m_maxRiffBytes = std::clamp<long long>(bytes, 0, kMaxWavRiffBytes);
}

long long WavWriter::FramesLeft() const
{
    if (m_file < 0)
        return 0;
    // Room for the data and its pad byte after the header, within the RIFF size.
    const long long room = m_maxRiffBytes - (m_dataStart - 8) - m_frames * m_blockAlign - 1;
    return room > 0 ? room / m_blockAlign : 0;
}

bool WavWriter::Write(const void* interleaved, int frames)
{
    if (m_file < 0 || frames < 0 || frames > FramesLeft())
        return false;
    const size_t bytes = size_t(frames) * size_t(m_blockAlign);
    int error = 0;
    const size_t written = WriteAllAt(m_file, m_dataStart + m_frames * m_blockAlign, interleaved, bytes, &error);
    // The whole frames that reached the file count: the header never claims more than is there.
    m_frames += (long long)(written / size_t(m_blockAlign));
    if (written != bytes) {
        Failed(error);
        return false;
    }
    return true;
}

bool WavWriter::Flush()
{
    if (m_file < 0)
        return false;
    const long long dataBytes = m_frames * m_blockAlign;
    // The pad byte after odd-sized data. A file that refuses it (a file-size limit one byte
    // short of it) still gets the sizes: they then count every frame it holds, within a RIFF
    // size of the bytes that are there, and the failure is counted all the same.
    int padError = 0;
    bool padded = true;
    if (dataBytes & 1) {
        const BYTE zero = 0;
        padded = WriteAllAt(m_file, m_dataStart + dataBytes, &zero, 1, &padError) == 1;
    }
    const long long pad = padded ? dataBytes & 1 : 0;
    // The data is in the file before the sizes that count it, and the RIFF size grows before
    // the data chunk's: a file cut off between the two writes claims the frames of the update
    // before, within a RIFF chunk that holds them.
    int error = 0;
    bool ok = WriteAt(m_file, 4, DWORD(m_dataStart - 8 + dataBytes + pad), &error);
    if (ok) {
        // A size cut off part-way leaves a word of new and old bytes: what a reader finds is
        // what is there, and so is the count of frames it declares.
        BYTE word[4], inFile[4];
        Put32(word, DWORD(dataBytes));
        Put32(inFile, m_dataSizeInFile);
        const size_t written = WriteAllAt(m_file, m_dataSizeOffset, word, 4, &error);
        std::memcpy(inFile, word, written);
        m_dataSizeInFile = Le32(inFile);
        m_headerFrames = std::min<long long>(m_dataSizeInFile / DWORD(m_blockAlign), m_frames);
        ok = written == 4;
    }
    if (m_float)
        ok = ok && WriteAt(m_file, m_factOffset, DWORD(std::min<long long>(m_frames, UINT_MAX)), &error);
    if (!padded)
        Failed(padError);
    if (!ok)
        Failed(error);
    return padded && ok;
}

bool WavWriter::Close()
{
    if (m_file < 0)
        return !m_failed;
    Flush();
    if (close(m_file) != 0)
        Failed(errno);
    m_file = -1;
    return !m_failed;
}

void WavWriter::Failed(int error)
{
    if (!m_failed)
        m_error = error;
    m_failed = true;
}

}  // namespace audio
