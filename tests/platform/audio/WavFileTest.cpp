// WAV files of the offline driver: the reader against files Python's wave module and struct
// write, damaged files refused without reading past their end, and the writer read back by
// Python.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/WavFile.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<BYTE> Le32(uint32_t v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
std::vector<BYTE> Le16(uint16_t v) { return {BYTE(v), BYTE(v >> 8)}; }

void Append(std::vector<BYTE>& to, const std::vector<BYTE>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
void Append(std::vector<BYTE>& to, const char* text) { to.insert(to.end(), text, text + std::strlen(text)); }

std::vector<BYTE> Chunk(const char* id, const std::vector<BYTE>& body, uint32_t claimedSize = 0xFFFFFFFF)
{
    std::vector<BYTE> c;
    Append(c, id);
    Append(c, Le32(claimedSize == 0xFFFFFFFF ? uint32_t(body.size()) : claimedSize));
    Append(c, body);
    if (body.size() & 1)
        c.push_back(0);
    return c;
}

std::vector<BYTE> Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0)
{
    std::vector<BYTE> f;
    Append(f, Le16(tag));
    Append(f, Le16(channels));
    Append(f, Le32(rate));
    const uint16_t align = blockAlign ? blockAlign : uint16_t(channels * bits / 8);
    Append(f, Le32(rate * align));
    Append(f, Le16(align));
    Append(f, Le16(bits));
    return f;
}

std::vector<BYTE> Riff(const std::vector<std::vector<BYTE>>& chunks)
{
    std::vector<BYTE> body;
    Append(body, "WAVE");
    for (const auto& c : chunks)
        Append(body, c);
    std::vector<BYTE> file;
    Append(file, "RIFF");
    Append(file, Le32(uint32_t(body.size())));
    Append(file, body);
    return file;
}

TEST(WavFileTest, ReaderTakesWhatPythonWrites)
{
    zvtest::TempDir dir;
    zvtest::RunPython(R"(
import struct, sys, wave
for name, width, samples in (('8.wav', 1, b'\x00\x80\xff\xc0'),
                             ('16.wav', 2, struct.pack('<4h', -32768, 0, 32767, 16384)),
                             ('24.wav', 3, b''.join(v.to_bytes(3, 'little', signed=True) for v in (-8388608, 0, 8388607, 4194304))),
                             ('32.wav', 4, struct.pack('<4i', -2**31, 0, 2**31 - 1, 2**30))):
    w = wave.open(sys.argv[1] + '/' + name, 'wb')
    w.setnchannels(2); w.setsampwidth(width); w.setframerate(22050)
    w.writeframes(samples)
    w.close()
)",
                      {dir.Path()});
    struct Case {
        const char* file;
        int bits;
        double expected[4];
    };
    const Case cases[] = {
        {"8.wav", 8, {-1.0, 0.0, 127.0 / 128, 0.5}},
        {"16.wav", 16, {-1.0, 0.0, 32767.0 / 32768, 0.5}},
        {"24.wav", 24, {-1.0, 0.0, 8388607.0 / 8388608, 0.5}},
        {"32.wav", 32, {-1.0, 0.0, 2147483647.0 / 2147483648.0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        audio::WavReader reader;
        CString error;
        ASSERT_TRUE(reader.Open(dir.File(c.file).c_str(), &error)) << error.c_str();
        EXPECT_EQ(reader.Channels(), 2);
        EXPECT_EQ(reader.SampleRate(), 22050);
        EXPECT_EQ(reader.BitsPerSample(), c.bits);
        EXPECT_EQ(reader.Frames(), 2);
        double got[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(reader.Read(got, 4), 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "sample " << i;
        EXPECT_EQ(got[4], 9.0);
        EXPECT_EQ(reader.Read(got, 4), 0);
    }

    // Float files (32 and 64 bits, the second in the extensible form) keep their values.
    std::vector<BYTE> floats(8), doubles(16);
    const float f[2] = {0.25f, -3.5f};
    const double d[2] = {1e-3, -0.75};
    std::memcpy(floats.data(), f, 8);
    std::memcpy(doubles.data(), d, 16);
    std::vector<BYTE> extensible = Format(0xFFFE, 1, 48000, 64);
    Append(extensible, Le16(22));
    Append(extensible, Le16(64));
    Append(extensible, Le32(0));
    Append(extensible, Le16(3));   // the GUID's first bytes: IEEE float
    extensible.resize(40, 0);
    zvtest::WriteAll(dir.File("f32.wav"), Riff({Chunk("fmt ", Format(3, 2, 48000, 32)), Chunk("data", floats)}));
    zvtest::WriteAll(dir.File("f64.wav"), Riff({Chunk("fmt ", extensible), Chunk("data", doubles)}));
    audio::WavReader reader;
    CString error;
    double got[2];
    ASSERT_TRUE(reader.Open(dir.File("f32.wav").c_str(), &error));
    EXPECT_TRUE(reader.IsFloat());
    ASSERT_EQ(reader.Read(got, 1), 1);
    EXPECT_EQ(got[0], 0.25);
    EXPECT_EQ(got[1], -3.5);
    ASSERT_TRUE(reader.Open(dir.File("f64.wav").c_str(), &error)) << error.c_str();
    ASSERT_EQ(reader.Read(got, 2), 2);
    EXPECT_EQ(got[0], 1e-3);
    EXPECT_EQ(got[1], -0.75);
}

TEST(WavFileTest, DamagedFilesAreRefusedOrCut)
{
    const std::vector<BYTE> pcm = Format(1, 1, 8000, 16);
    const std::vector<BYTE> four = {1, 0, 2, 0, 3, 0, 4, 0};
    std::vector<BYTE> notRiff = Riff({Chunk("fmt ", pcm), Chunk("data", four)});
    notRiff[0] = 'X';
    struct Case {
        const char* name;
        std::vector<BYTE> file;
        long long frames;   // -1: refused
    };
    const Case cases[] = {
        {"not RIFF", notRiff, -1},
        {"empty", {}, -1},
        {"short format", Riff({Chunk("fmt ", std::vector<BYTE>(pcm.begin(), pcm.begin() + 14)), Chunk("data", four)}), -1},
        {"format past the end", Riff({Chunk("fmt ", pcm, 4000)}), -1},
        {"ADPCM", Riff({Chunk("fmt ", Format(2, 1, 8000, 4, 1)), Chunk("data", four)}), -1},
        {"no channels", Riff({Chunk("fmt ", Format(1, 0, 8000, 16, 2)), Chunk("data", four)}), -1},
        {"65 channels", Riff({Chunk("fmt ", Format(1, 65, 8000, 16)), Chunk("data", four)}), -1},
        {"rate 0", Riff({Chunk("fmt ", Format(1, 1, 0, 16)), Chunk("data", four)}), -1},
        {"block align", Riff({Chunk("fmt ", Format(1, 1, 8000, 16, 4)), Chunk("data", four)}), -1},
        {"12 bits", Riff({Chunk("fmt ", Format(1, 1, 8000, 12, 2)), Chunk("data", four)}), -1},
        {"data first", Riff({Chunk("data", four), Chunk("fmt ", pcm)}), -1},
        {"no data", Riff({Chunk("fmt ", pcm)}), -1},
        {"data past the end", Riff({Chunk("fmt ", pcm), Chunk("data", four, 0x7FFFFFF0)}), 4},
        {"odd chunk first", Riff({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", pcm), Chunk("data", four)}), 4},
        {"odd data", Riff({Chunk("fmt ", pcm), Chunk("data", {1, 0, 2})}), 1},
    };
    zvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::WriteAll(dir.File("x.wav"), c.file);
        audio::WavReader reader;
        CString error;
        const bool opened = reader.Open(dir.File("x.wav").c_str(), &error);
        EXPECT_EQ(opened, c.frames >= 0) << error.c_str();
        if (!opened) {
            EXPECT_FALSE(error.IsEmpty());
            continue;
        }
        EXPECT_EQ(reader.Frames(), c.frames);
        double got[16];
        EXPECT_EQ(reader.Read(got, 16), int(c.frames));
    }
    audio::WavReader reader;
    CString error;
    EXPECT_FALSE(reader.Open(dir.File("missing.wav").c_str(), &error));
    // A path of a name that is no UTF-8 (Latin-1) is said with U+FFFD for its byte, no letter.
    EXPECT_FALSE(reader.Open(dir.File("caf\xE9/missing.wav"), &error));
    EXPECT_EQ(AnsiToUtf8(error),
              "The file \"" + dir.File("caf\uFFFD/missing.wav") + "\" cannot be opened: No such file or directory");
}

TEST(WavFileTest, WriterFilesReadBackInPython)
{
    zvtest::TempDir dir;
    // 24-bit mono, 3 frames: odd-sized data gets its pad byte; the header is valid after
    // Flush and after more frames and Close.
    audio::WavWriter w24;
    CString error;
    ASSERT_TRUE(w24.Create(dir.File("24.wav").c_str(), 1, 96000, 24, false, &error));
    const BYTE first[6] = {0x01, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
    const BYTE more[3] = {0x10, 0x20, 0x30};
    ASSERT_TRUE(w24.Write(first, 2));
    ASSERT_TRUE(w24.Flush());
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave
w = wave.open(sys.argv[1])
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.readframes(9).hex())
)", {dir.File("24.wav")}),
              "1 3 96000 2 010080ffff7f\n");
    ASSERT_TRUE(w24.Write(more, 1));
    ASSERT_TRUE(w24.Close());
    EXPECT_EQ(zvtest::ReadAll(dir.File("24.wav")).size(), 44u + 9 + 1);

    audio::WavWriter wf;
    ASSERT_TRUE(wf.Create(dir.File("f.wav").c_str(), 2, 44100, 32, true, &error));
    const float samples[4] = {0.5f, -0.25f, 1.5f, -2.0f};
    ASSERT_TRUE(wf.Write(samples, 2));
    ASSERT_TRUE(wf.Close());
    const std::string script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
assert struct.unpack('<I', data[4:8])[0] == len(data) - 8
pos, chunks = 12, {}
while pos + 8 <= len(data):
    cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    chunks[cid] = data[pos + 8:pos + 8 + size]
    pos += 8 + size + (size & 1)
tag, channels, rate, _, align, bits = struct.unpack('<HHIIHH', chunks[b'fmt '][:16])
print(tag, channels, rate, align, bits, struct.unpack('<I', chunks[b'fact'])[0], struct.unpack('<4f', chunks[b'data']))
)";
    EXPECT_EQ(zvtest::RunPython(script, {dir.File("f.wav")}), "3 2 44100 8 32 2 (0.5, -0.25, 1.5, -2.0)\n");

    audio::WavWriter bad;
    EXPECT_FALSE(bad.Create(dir.File("no/such/folder.wav").c_str(), 2, 44100, 16, false, &error));
    EXPECT_FALSE(bad.Create(dir.File("x.wav").c_str(), 2, 44100, 8, false, &error));
    EXPECT_FALSE(bad.Write(samples, 1));
}

// At the size limit the writer takes the frames that still fit (the file then states a RIFF
// size within the limit), refuses a block that does not fit without writing any of it, and
// leaves a file Python reads with exactly the frames taken. Without a limit of its own it
// stops where the format's 32-bit RIFF size does.
TEST(WavFileTest, WriterStopsAtTheSizeLimitWithAValidFile)
{
    struct Case {
        int channels, bits;
        bool isFloat;
        long long limit;     // RIFF bytes
        long long frames;    // frames that fit: (limit - header + 8 - pad byte) / frame bytes
    } cases[] = {
        {2, 16, false, 36 + 1 + 4000, 1000},       // exactly full
        {2, 16, false, 36 + 1 + 4003, 1000},       // three bytes to spare
        {1, 24, false, 36 + 1 + 3 * 777, 777},     // odd data: its pad byte fits
        {3, 32, true, 50 + 1 + 12 * 500 + 11, 500},  // float: the fact chunk too
    };
    zvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.bits << " limit " << c.limit);
        audio::WavWriter w;
        w.SetMaxRiffBytes(c.limit);
        CString error;
        const std::string path = dir.File("limit.wav");
        ASSERT_TRUE(w.Create(path.c_str(), c.channels, 48000, c.bits, c.isFloat, &error));
        EXPECT_EQ(w.FramesLeft(), c.frames);
        const int frameBytes = c.channels * c.bits / 8;
        std::vector<BYTE> block(size_t(frameBytes) * 64);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = BYTE(i * 7 + 3);
        long long written = 0;
        while (w.FramesLeft() >= 64) {
            ASSERT_TRUE(w.Write(block.data(), 64));
            written += 64;
        }
        const int rest = int(w.FramesLeft());
        EXPECT_FALSE(w.Write(block.data(), rest + 1));
        EXPECT_EQ(w.FramesWritten(), written);
        ASSERT_TRUE(w.Write(block.data(), rest));
        EXPECT_EQ(w.FramesLeft(), 0);
        EXPECT_FALSE(w.Write(block.data(), 1));
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(zvtest::RunPython(R"(
import os, struct, sys
data = open(sys.argv[1], 'rb').read()
riff = struct.unpack('<I', data[4:8])[0]
pos = 12
while data[pos:pos + 4] != b'data':
    pos += 8 + struct.unpack('<I', data[pos + 4:pos + 8])[0]
size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
print(riff == len(data) - 8, riff <= int(sys.argv[2]), size // int(sys.argv[3]), size % int(sys.argv[3]))
)",
                                    {path, std::to_string(c.limit), std::to_string(frameBytes)}),
                  "True True " + std::to_string(c.frames) + " 0\n");
    }
    // The format's own limit: the RIFF size is a 32-bit count of the bytes after it.
    audio::WavWriter w;
    CString error;
    ASSERT_TRUE(w.Create(dir.File("big.wav").c_str(), 2, 44100, 16, false, &error));
    EXPECT_EQ(w.FramesLeft(), (0xFFFFFFFFLL - 36 - 1) / 4);
}

// An update of the header that the file refuses part-way, at each of its steps: the pad byte
// after odd-sized data, the RIFF size, the data chunk's size (all of it, or its upper half: a
// write cut off part-way), by Flush or by Close. The update fails with the system's reason, and
// FramesInHeader is what a reader of the file finds (Python's wave module), every frame it
// holds when only the pad byte is refused. A file-size limit refuses each write at or past it
// (a size rewritten in place too): 20000 frames of 24-bit mono are in the header, then 30001
// (90003 bytes, odd), and the limit falls at the step that is to fail.
TEST(WavFileTest, AHeaderUpdateTheFileRefusesSaysWhatTheHeaderHolds)
{
    struct Case {
        const char* what;
        long long limit;          // bytes the file may reach
        bool close;               // the update of Close, else of Flush
        long long headerFrames;   // frames the header declares after it
        long long riffBeyond;     // the RIFF size less the bytes after it
    } cases[] = {
        {"the pad byte", 44 + 90003, false, 30001, 0},
        {"the pad byte, at the close", 44 + 90003, true, 30001, 0},
        // 90003 is 0x00015F93 and 60000 0x0000EA60: the low half new, the high half old.
        {"the data chunk's size, its upper half", 42, false, 0x5F93 / 3, 0},
        {"the data chunk's size", 40, false, 20000, 0},
        {"the data chunk's size, at the close", 40, true, 20000, 0},
        {"the RIFF size", 4, false, 20000, 60000 - 90003},
    };
    zvtest::TempDir dir;
    std::vector<BYTE> frames(3 * 30001);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = BYTE(i * 7 + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("update.wav");
        audio::WavWriter w;
        CString error;
        ASSERT_TRUE(w.Create(path, 1, 48000, 24, false, &error)) << error.c_str();
        ASSERT_TRUE(w.Write(frames.data(), 20000));
        ASSERT_TRUE(w.Flush());
        ASSERT_TRUE(w.Write(frames.data() + 3 * 20000, 10001));
        bool updated;
        {
            zvtest::FileSizeLimit limit(c.limit);
            updated = c.close ? w.Close() : w.Flush();
        }
        EXPECT_FALSE(updated);
        EXPECT_EQ(w.FailureReason(), CString("File too large"));
        EXPECT_EQ(w.IsOpen(), !c.close);
        EXPECT_EQ(w.FramesInHeader(), c.headerFrames);
        EXPECT_EQ(zvtest::RunPython(R"(
import os, struct, sys, wave
data = open(sys.argv[1], 'rb').read()
w = wave.open(sys.argv[1])
n = w.getnframes()
pattern = bytes((i * 7 + 3) % 256 for i in range(3 * n))
print(n, w.readframes(n) == pattern, struct.unpack('<I', data[4:8])[0] - (len(data) - 8))
)",
                                    {path}),
                  std::to_string(c.headerFrames) + " True " + std::to_string(c.riffBeyond) + "\n");
    }
}

}  // namespace
