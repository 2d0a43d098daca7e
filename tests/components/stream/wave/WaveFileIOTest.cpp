// The RIFF/WAVE reader on files written by Python's wave module, sox and Python struct: the
// chunk rules, the format records, the data it reads, its results, the resource fallback, and
// the 16-bit conversion against numpy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/stream/wave/WaveFileIO.h"
#include "model/resources/ProgramResources.h"
#include "tests/components/stream/wave/WaveTestSupport.h"

using namespace wavetest;

namespace {

// Reads all the data of an opened reader in one request larger than the data.
std::vector<BYTE> ReadAllData(CWaveFileIO& reader)
{
    std::vector<BYTE> data(reader.GetSize() + 64);
    UINT got = 12345;
    EXPECT_EQ(reader.Read(data.data(), UINT(data.size()), &got), S_OK);
    EXPECT_EQ(got, reader.GetSize()) << "a read larger than the data gives the data";
    data.resize(got);
    BYTE more[4];
    UINT second = 99;
    EXPECT_EQ(reader.Read(more, sizeof more, &second), S_OK);
    EXPECT_EQ(second, 0u) << "a second read gives nothing, and succeeds";
    return data;
}

TEST(WaveFileIO, ChunkRulesFormatsAndData)
{
    WaveFiles& files = WaveFiles::Get();
    struct Case {
        const char* file;
        HRESULT result;
        int tag, channels, rate, bits, formatBytes;
        int dataBytes;  // -1: the data line of the fixture script gives it
    };
    const Case cases[] = {
        {"mono16.wav", S_OK, 1, 1, 22050, 16, 18, -1},
        {"stereo16.wav", S_OK, 1, 2, 48000, 16, 18, -1},
        {"mono8.wav", S_OK, 1, 1, 8000, 8, 18, -1},
        {"mono24.wav", S_OK, 1, 1, 8000, 24, 18, -1},
        {"list_before_data.wav", S_OK, 1, 1, 8000, 16, 18, -1},
        {"fact_between.wav", S_OK, 3, 1, 8000, 32, 18, -1},
        {"data_first.wav", S_OK, 1, 1, 8000, 16, 18, -1},
        {"tag3_short_fmt.wav", S_OK, 3, 1, 8000, 32, 18, -1},  // no extra size in the chunk: 0
        {"extra2.wav", S_OK, 2, 1, 8000, 4, 20, -1},
        {"data_4gib.wav", S_OK, 1, 1, 8000, 16, 18, -1},       // the bytes present, not 4 GiB
        {"truncated.wav", S_OK, 1, 1, 8000, 16, 18, -1},
        {"odd_data.wav", S_OK, 1, 1, 8000, 16, 18, -1},
        {"fmt14.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"extra_past_chunk.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"no_data.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"not_wave.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"rifx.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"empty.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"no such file.wav", E_FAIL, 0, 0, 0, 0, 0, 0},
        {"table.vawt", E_FAIL, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CWaveFileIO reader;
        ASSERT_EQ(reader.Open(files.Path(c.file).c_str(), nullptr, WAVEFILE_READ), c.result);
        if (c.result != S_OK) {
            EXPECT_EQ(reader.GetFormat(), nullptr);
            EXPECT_EQ(reader.GetSize(), 0u);
            UINT got = 7;
            BYTE b[4];
            EXPECT_EQ(reader.Read(b, 4, &got), CO_E_NOTINITIALIZED);
            continue;
        }
        const WAVEFORMATEX* f = reader.GetFormat();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->wFormatTag, c.tag);
        EXPECT_EQ(f->nChannels, c.channels);
        EXPECT_EQ(int(f->nSamplesPerSec), c.rate);
        EXPECT_EQ(f->wBitsPerSample, c.bits);
        EXPECT_EQ(int(sizeof(WAVEFORMATEX)) + f->cbSize, c.formatBytes);
        const std::vector<BYTE> expected = files.Bytes(c.file);
        EXPECT_EQ(reader.GetSize(), expected.size());
        EXPECT_EQ(ReadAllData(reader), expected);
        // Rewind reads the same again, in pieces of 3 bytes.
        ASSERT_EQ(reader.Rewind(), S_OK);
        std::vector<BYTE> pieces;
        BYTE piece[3];
        UINT got = 0;
        do {
            ASSERT_EQ(reader.Read(piece, sizeof piece, &got), S_OK);
            pieces.insert(pieces.end(), piece, piece + got);
        } while (got);
        EXPECT_EQ(pieces, expected);
    }
}

TEST(WaveFileIO, SoxFilesOpenWithTheirFormats)
{
    // sox writes its own header forms (float with "fact", 24-bit as an extended format); 0.01 s
    // at 8000 Hz is 80 frames.
    struct Case {
        const char* file;
        int channels, bits;
    };
    const Case cases[] = {{"soxfloat.wav", 1, 32}, {"sox24.wav", 1, 24}, {"sox16.wav", 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CWaveFileIO reader;
        ASSERT_EQ(reader.Open(WaveFiles::Get().Path(c.file).c_str(), nullptr, WAVEFILE_READ), S_OK);
        EXPECT_EQ(reader.GetFormat()->nChannels, c.channels);
        EXPECT_EQ(reader.GetFormat()->wBitsPerSample, c.bits);
        EXPECT_EQ(reader.GetFormat()->nSamplesPerSec, 8000u);
        EXPECT_EQ(reader.GetSize(), 80u * c.channels * c.bits / 8);
    }
}

TEST(WaveFileIO, ResultsOfMisuse)
{
    CWaveFileIO reader;
    BYTE buffer[8];
    UINT got = 5;
    EXPECT_EQ(reader.Read(buffer, 8, &got), CO_E_NOTINITIALIZED);
    EXPECT_EQ(reader.Rewind(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(reader.Open(nullptr, nullptr, WAVEFILE_READ), E_INVALIDARG);
    const std::string path = WaveFiles::Get().Path("mono16.wav");
    EXPECT_EQ(reader.Open(path.c_str(), nullptr, 2), E_INVALIDARG) << "there is no write mode";
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(reader.Read(nullptr, 8, &got), E_INVALIDARG);
    EXPECT_EQ(reader.Read(buffer, 8, nullptr), E_INVALIDARG);
    // A failed open forgets the file before it.
    EXPECT_EQ(reader.Open(WaveFiles::Get().Path("fmt14.wav").c_str(), nullptr, WAVEFILE_READ), E_FAIL);
    EXPECT_EQ(reader.Read(buffer, 8, &got), CO_E_NOTINITIALIZED);
    EXPECT_EQ(got, 0u);
    reader.Release();
    EXPECT_EQ(reader.GetFormat(), nullptr);
}

TEST(WaveFileIO, ResourceOfTheNameOpensFromItsCopy)
{
    const std::vector<BYTE> file = WaveFiles::Get().Bytes("odd_data.wav", "file");
    const char* name = "zv-test-builtin-wave";
    std::vector<BYTE> resource = file;
    AddNamedProgramResource("WAV", name, resource.data(), UINT(resource.size()));
    CWaveFileIO reader;
    ASSERT_EQ(reader.Open("ZV-TEST-BUILTIN-WAVE", nullptr, WAVEFILE_READ), S_OK) << "resource names ignore case";
    // The reader reads its own copy: the registered bytes may change under it.
    std::fill(resource.begin(), resource.end(), 0);
    EXPECT_EQ(ReadAllData(reader), WaveFiles::Get().Bytes("odd_data.wav"));
    RemoveNamedProgramResource("WAV", name);
    EXPECT_EQ(reader.Open(name, nullptr, WAVEFILE_READ), E_FAIL);

    // "WAVE" is looked for before "WAV".
    const std::vector<BYTE> other = WaveFiles::Get().Bytes("odd_data.wav", "file");
    std::vector<BYTE> damaged(other.begin(), other.begin() + 12);
    AddNamedProgramResource("WAV", name, other.data(), UINT(other.size()));
    AddNamedProgramResource("WAVE", name, damaged.data(), UINT(damaged.size()));
    EXPECT_EQ(reader.Open(name, nullptr, WAVEFILE_READ), E_FAIL);
    RemoveNamedProgramResource("WAVE", name);
    EXPECT_EQ(reader.Open(name, nullptr, WAVEFILE_READ), S_OK);
    RemoveNamedProgramResource("WAV", name);
}

TEST(WaveFileIO, SixteenBitConversion)
{
    // Against numpy's float32 product, bit for bit (the fixture's first samples are 32767,
    // -32768 and 0).
    const std::vector<DWORD> expected = WaveFiles::Get().Words("mono16.wav");
    const std::vector<BYTE> data = WaveFiles::Get().Bytes("mono16.wav");
    ASSERT_EQ(expected.size(), 1000u);
    std::vector<float> out(1000);
    ConvertWave16(data.data(), 1000, out.data());
    EXPECT_EQ(BitsOf(out.data(), 1000), expected);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -32768.0f * Wave16ToFloatFactor());
    EXPECT_LT(out[1], -1.0f);
    EXPECT_EQ(BitsOf(&out[2], 1), std::vector<DWORD>{0u});
    EXPECT_EQ(BitsOf(std::vector<float>{Wave16ToFloatFactor()}.data(), 1), std::vector<DWORD>{0x38000100u});
}

}  // namespace
