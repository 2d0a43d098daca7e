// The note, sine and cosine tables and the wave-table sets with their install-folder files,
// against independent references computed by Debian's Python (math, struct, numpy).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "platform/Arena.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "tests/support/TestSupport.h"

namespace {

// The references: one period of sine and cosine from the C library through Python, rounded
// to single floats, and both wave-table sets built harmonic by harmonic in double precision
// with each sum rounded to a single float, then scaled by 1 / (largest value).
const char* kWaveReference = R"PY(
import math, sys
import numpy as np

step = 9.587379924285257e-05
sine = np.array([math.sin(i * step) for i in range(65536)], dtype=np.float32)
cosine = np.array([math.cos(i * step) for i in range(65536)], dtype=np.float32)
j = np.arange(2048, dtype=np.int64)

def compute(source, harmonics):
    t = np.zeros((256, 2048), dtype=np.float32)
    for k, a, first in harmonics:
        row = a * source[(32 * k * j) % 65536].astype(np.float64)
        t[first:] = (t[first:].astype(np.float64) + row).astype(np.float32)
    largest = max(float(np.float32(-1000.0)), float(t.max()))
    return (t.astype(np.float64) * (1.0 / largest)).astype(np.float32)

sets = {
    'saw': compute(sine, [(k, 1.0 / k, k) for k in range(1, 256)]),
    'tri': compute(cosine, [(k, 1.0 / (k * k), (k + 1) // 2) for k in range(1, 511, 2)]),
}
for name, path in zip(sys.argv[1::2], sys.argv[2::2]):
    ours = np.fromfile(path, dtype='<f4')
    ref = sets[name].reshape(-1)
    if ours.size != ref.size:
        print(name, 'size', ours.size)
        continue
    bad = np.nonzero(ours.view(np.uint32) != ref.view(np.uint32))[0]
    print(name, len(bad), int(bad[0]) if len(bad) else -1)
)PY";

// A block of one wave-table set in the arena, freed with the object.
struct SetBlock {
    SetBlock() : floats(static_cast<float*>(ArenaAllocData(kWaveTableSetBytes))) {}
    ~SetBlock() { ArenaFree(floats); }
    void Fill(float value) { std::fill(floats, floats + kWaveTableSetFloats, value); }
    std::vector<BYTE> Bytes() const
    {
        const BYTE* b = reinterpret_cast<const BYTE*>(floats);
        return std::vector<BYTE>(b, b + kWaveTableSetBytes);
    }
    float* floats;
};

// Points the settings store at a fresh folder: no settings file, and the default install
// folder inside it. Restores the environment afterwards.
class InstallFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(v);
            m_saved.push_back({v, old ? old : "", old != nullptr});
        }
        setenv("XDG_CONFIG_HOME", m_dir.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);
    }
    void TearDown() override
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }
    void WriteSettings(const std::string& text)
    {
        MakeFolderPath(m_dir.File("config/zarvotune").c_str());
        std::ofstream(m_dir.File("config/zarvotune/settings.reg")) << text;
    }
    std::string DefaultInstallFolder() const { return m_dir.File("data/zarvotune"); }

    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> m_saved;
    zvtest::TempDir m_dir;
};

}  // namespace

TEST(TablesTest, NoteTableIsTheRepeatedMultiplication)
{
    CSynth::InitTables();
    EXPECT_EQ(g_noteTable[69], 440.0);
    EXPECT_NEAR(g_noteTable[57], 220.0, 1e-12);
    EXPECT_NEAR(g_noteTable[127], 12543.85, 0.01);
    EXPECT_NEAR(g_noteTable[0], 8.1758, 1e-4);
    std::string reference = zvtest::RunPython(R"PY(
import struct, sys
r = pow(2.0, 0.08333333333333333)
t = [0.0] * 128
t[69] = 440.0
for n in range(70, 128): t[n] = t[n - 1] * r
d = 1.0 / r
for n in range(68, -1, -1): t[n] = t[n + 1] * d
sys.stdout.write(struct.pack('<128d', *t).hex())
)PY");
    std::vector<BYTE> ours(reinterpret_cast<const BYTE*>(g_noteTable),
                           reinterpret_cast<const BYTE*>(g_noteTable) + sizeof(g_noteTable));
    std::string hex;
    for (BYTE b : ours) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_EQ(hex, reference);
}

TEST(TablesTest, SineAndCosineTablesEqualTheCLibraryRoundedToFloat)
{
    CSynth::InitTables();
    ASSERT_NE(g_sineTable, nullptr);
    ASSERT_NE(g_cosineTable, nullptr);
    EXPECT_TRUE(ArenaContains(g_sineTable) && ArenaContains(g_sineTable + 65535));
    EXPECT_TRUE(ArenaContains(g_cosineTable) && ArenaContains(g_cosineTable + 65535));
    EXPECT_EQ(g_sineTable[16384], 1.0f);
    EXPECT_EQ(g_sineTable[0], 0.0f);
    EXPECT_EQ(g_cosineTable[0], 1.0f);
    EXPECT_EQ(CCodeUnit::WaveTableAddress(kWaveTableSine), Addr32(g_sineTable));

    zvtest::TempDir dir;
    auto bytes = [](const float* t) {
        const BYTE* b = reinterpret_cast<const BYTE*>(t);
        return std::vector<BYTE>(b, b + 65536 * sizeof(float));
    };
    zvtest::WriteAll(dir.File("sine"), bytes(g_sineTable));
    zvtest::WriteAll(dir.File("cosine"), bytes(g_cosineTable));
    std::string result = zvtest::RunPython(R"PY(
import math, struct, sys
step = 9.587379924285257e-05
for name, fn, path in (('sine', math.sin, sys.argv[1]), ('cosine', math.cos, sys.argv[2])):
    ref = struct.pack('<65536f', *[fn(i * step) for i in range(65536)])
    ours = open(path, 'rb').read()
    bad = [i for i in range(65536) if ours[4 * i:4 * i + 4] != ref[4 * i:4 * i + 4]]
    print(name, len(ours), len(bad))
)PY",
                                           {dir.File("sine"), dir.File("cosine")});
    EXPECT_EQ(result, "sine 262144 0\ncosine 262144 0\n");
}

// A missing file is computed and written; both files are the whole set, byte for byte the
// reference's.
TEST_F(InstallFolderTest, MissingFilesAreComputedAndWrittenEqualToTheReference)
{
    CSynth::InitTables();
    SetBlock saw, tri;
    saw.Fill(7.0f);
    tri.Fill(7.0f);
    CString sawPath = m_dir.File("saw2KtableZV.dat").c_str();
    CString triPath = m_dir.File("tri2KtableZV.dat").c_str();
    LoadWaveTableSet(kSawTableSet, sawPath, saw.floats);
    LoadWaveTableSet(kTriTableSet, triPath, tri.floats);

    EXPECT_EQ(zvtest::ReadAll(sawPath.c_str()), saw.Bytes());
    EXPECT_EQ(zvtest::ReadAll(triPath.c_str()), tri.Bytes());
    EXPECT_EQ(zvtest::ReadAll(sawPath.c_str()).size(), 2097152u);
    std::string result =
        zvtest::RunPython(kWaveReference, {"saw", sawPath.c_str(), "tri", triPath.c_str()});
    EXPECT_EQ(result, "saw 0 -1\ntri 0 -1\n");

    // Table 0 is silence; one factor per set makes the largest value exactly 1.0.
    for (const SetBlock* b : {&saw, &tri}) {
        EXPECT_EQ(*std::max_element(b->floats, b->floats + kWaveTableSetFloats), 1.0f);
        EXPECT_TRUE(std::all_of(b->floats, b->floats + kWaveTablePoints, [](float v) { return v == 0.0f; }));
    }
    // Saw table 1 is a pure sine, the triangle's table 1 a pure cosine, both scaled.
    float sawScale = saw.floats[kWaveTablePoints + 512];
    float triScale = tri.floats[kWaveTablePoints];
    for (int j = 0; j < kWaveTablePoints; j += 97) {
        EXPECT_NEAR(saw.floats[kWaveTablePoints + j], sawScale * g_sineTable[32 * j], 1e-6);
        EXPECT_NEAR(tri.floats[kWaveTablePoints + j], triScale * g_cosineTable[32 * j], 1e-6);
    }
    // No temporary file is left beside them.
    CStringArray names;
    ListFolder(m_dir.Path().c_str(), "*", &names);
    EXPECT_EQ(names.GetSize(), 2);
}

TEST_F(InstallFolderTest, ExistingFilesAreReadWhateverTheirLength)
{
    CSynth::InitTables();
    const std::string path = m_dir.File("set.dat");
    struct Case {
        const char* name;
        size_t length;
    } cases[] = {{"short", 8192 + 3}, {"exact", kWaveTableSetBytes}, {"long", kWaveTableSetBytes + 5000}, {"empty", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> file(c.length);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = BYTE(i * 7 + 1);
        zvtest::WriteAll(path, file);
        SetBlock block;
        block.Fill(-2.0f);
        std::vector<BYTE> expected = block.Bytes();
        std::copy(file.begin(), file.begin() + std::min(file.size(), expected.size()), expected.begin());
        LoadWaveTableSet(kSawTableSet, path.c_str(), block.floats);
        EXPECT_EQ(block.Bytes(), expected);
        EXPECT_EQ(zvtest::ReadAll(path), file);  // never rewritten
    }
}

TEST_F(InstallFolderTest, UnreadableOrUnwritablePlacesAreSilent)
{
    CSynth::InitTables();
    CMessageRecorder messages;
    // A path that exists but opens as no file: the block stays as it was.
    MakeFolderPath(m_dir.File("folder.dat").c_str());
    SetBlock block;
    block.Fill(3.0f);
    std::vector<BYTE> before = block.Bytes();
    LoadWaveTableSet(kTriTableSet, m_dir.File("folder.dat").c_str(), block.floats);
    EXPECT_EQ(block.Bytes(), before);

    // A file that cannot be created: the computed set stays in memory.
    SetBlock computed;
    LoadWaveTableSet(kTriTableSet, m_dir.File("no/such/folder/tri.dat").c_str(), computed.floats);
    SetBlock reference;
    ComputeWaveTableSet(kTriTableSet, reference.floats);
    EXPECT_EQ(computed.Bytes(), reference.Bytes());
    EXPECT_FALSE(FileExists(m_dir.File("no").c_str()));
    EXPECT_EQ(messages.Count(), 0);
}

// An install folder named with letters outside ASCII (8 bits in the program, or the system's
// UTF-8 kept where Windows-1252 lacks them) holds the tables: they are written into the folder
// of that name on disk, and read from there again.
TEST_F(InstallFolderTest, AnInstallFolderNamedWithLettersOutsideAsciiHoldsTheTables)
{
    CSynth::InitTables();
    for (const auto& c : zvtest::kNamesOutsideAscii) {
        SCOPED_TRACE(c.what);
        const CString folder = CString(m_dir.Path().c_str()) + "/" + c.program;
        EXPECT_FALSE(MakeFolderPath(folder));
        SetBlock computed;
        LoadWaveTableSet(kSawTableSet, folder + "\\saw2KtableZV.dat", computed.floats);
        const std::string disk = m_dir.File(c.disk) + "/saw2KtableZV.dat";
        EXPECT_EQ(zvtest::ReadAll(disk), computed.Bytes());
        // Read again from there: bytes changed on disk come back.
        std::vector<BYTE> marked = computed.Bytes();
        marked[0] = 0x5A;
        zvtest::WriteAll(disk, marked);
        SetBlock read;
        LoadWaveTableSet(kSawTableSet, folder + "\\saw2KtableZV.dat", read.floats);
        EXPECT_EQ(read.Bytes(), marked);
    }
}

TEST_F(InstallFolderTest, InstallFolderComesFromTheSettingsStore)
{
    EXPECT_EQ(GetInstallFolder(), DefaultInstallFolder());
    EXPECT_EQ(WaveTableFilePath(kSawTableSet), DefaultInstallFolder() + "\\saw2KtableZV.dat");
    EXPECT_EQ(WaveTableFilePath(kTriTableSet), DefaultInstallFolder() + "\\tri2KtableZV.dat");

    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Pelliqor\\zarvotune_0_9_5]\n";
    struct Case {
        std::string value;
        std::string folder;
    } cases[] = {
        {"\"Install Folder\"=\"/opt/zv\"", "/opt/zv"},
        {"\"Install Folder\"=\"\"", ""},
        {"\"Install Folder\"=\"" + std::string(254, 'a') + "\"", std::string(254, 'a')},
        {"\"Install Folder\"=\"" + std::string(300, 'a') + "\"", ""},  // longer than the buffer
        {"\"Install Folder\"=dword:00000001", ""},                     // not a string
    };
    CMessageRecorder messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        WriteSettings(key + c.value + "\n");
        EXPECT_EQ(ReadInstallFolder(), c.folder);
        EXPECT_EQ(GetInstallFolder(), c.folder);
    }
    EXPECT_EQ(messages.Count(), 0);
}

// The one test that makes the process-wide requests: each set is loaded once per process,
// on a worker thread, into the engine's table.
TEST_F(InstallFolderTest, RequestsFillTheTablesOnWorkersOncePerProcess)
{
    CSynth::RequestTable(kWaveTableSaw);
    CSynth::RequestTriTable();
    ASSERT_NE(g_sawTable, nullptr);
    ASSERT_NE(g_triTable, nullptr);
    EXPECT_TRUE(ArenaContains(g_sawTable) && ArenaContains(g_sawTable + kWaveTableSetFloats - 1));
    EXPECT_EQ(CCodeUnit::WaveTableAddress(kWaveTableSaw), Addr32(g_sawTable));
    EXPECT_EQ(CCodeUnit::WaveTableAddress(kWaveTableTri), Addr32(g_triTable));
    WaitForWaveTables();

    SetBlock saw, tri;
    ComputeWaveTableSet(kSawTableSet, saw.floats);
    ComputeWaveTableSet(kTriTableSet, tri.floats);
    EXPECT_EQ(std::memcmp(g_sawTable, saw.floats, kWaveTableSetBytes), 0);
    EXPECT_EQ(std::memcmp(g_triTable, tri.floats, kWaveTableSetBytes), 0);
    const std::string sawFile = DefaultInstallFolder() + "/saw2KtableZV.dat";
    EXPECT_EQ(zvtest::ReadAll(sawFile), saw.Bytes());
    EXPECT_EQ(zvtest::ReadAll(DefaultInstallFolder() + "/tri2KtableZV.dat"), tri.Bytes());

    // A second request does nothing, also after the worker has ended.
    DeleteFileAt(sawFile.c_str());
    float* table = g_sawTable;
    CSynth::RequestSawTable();
    WaitForWaveTables();
    EXPECT_FALSE(FileExists(sawFile.c_str()));
    EXPECT_EQ(g_sawTable, table);
}

// Run in a child process: the tables are process-wide and freed for good.
int FreeTablesWhileAWorkerRuns()
{
    zvtest::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    CSynth::InitTables();
    CSynth::RequestSawTable();
    CSynth::FreeTables();  // while the worker computes or writes
    bool cleared = !g_sineTable && !g_cosineTable && !g_sawTable && !g_triTable;
    return cleared && CCodeUnit::WaveTableAddress(kWaveTableSaw) == 0 ? 0 : 1;
}

TEST(TablesDeathTest, FreeTablesWaitsForTheWorkersAndClearsThePointers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FreeTablesWhileAWorkerRuns()), ::testing::ExitedWithCode(0), "");
}
