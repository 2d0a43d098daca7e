// The wave-table oscillators compiled into a routine and run in the arena against a numpy
// model built from the engine's own tables: table choice (either neighbour where the
// reciprocal estimate may decide), phase accumulation with one wrap, the round-half-even
// index and the interpolation in float32; both forms of "Sawtooth".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "code/CpuFeatures.h"
#include "components/stream/oscillators/InstWaveOscillators.h"
#include "engine/Tables.h"
#include "platform/FileSystem.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/components/stream/oscillators/OscillatorTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

// The model: argv holds jobs of four: kind frames inputs table. inputs holds frames x 4
// (freq, phase) float32 pairs; table the 256 x 2048 float32 set. Prints per job, frame and
// lane two candidates (the tables a smaller and a larger reciprocal estimate pick) as hex
// float32 words, one line per frame. One run answers every job: numpy takes longer to load
// than a job takes.
const char* kOscModel = R"(
import sys
import numpy as np
f32 = np.float32
np.seterr(all='ignore')
def job(kind, frames, inputs, table):
    inp = np.fromfile(inputs, dtype=np.float32).reshape(frames, 4, 2)
    tab = np.fromfile(table, dtype=np.float32).reshape(256, 2048)
    step_half = kind in ('saw', 'db', 'hb')
    double_f = kind in ('hb', 'ni', 'tri')
    v = np.zeros(4, dtype=np.float32)
    def table_index(f, scale):
        ff = f32(f * f32(2.0)) if double_f else f
        r = 1.0 / np.float64(ff) if ff != 0 else np.inf
        r *= scale
        if kind == 'db':
            r *= 2.0
        t = f32(f32(min(r, 255.0)) + f32(-0.5))
        return int(np.rint(t)) % 256
    for n in range(frames):
        line = []
        for lane in range(4):
            f, p = inp[n, lane]
            s = f32(f * f32(0.5)) if step_half else f
            x = f32(v[lane] + s)
            if not (x < f32(1.0)):
                x = f32(x - f32(1.0))
            v[lane] = x
            pos = f32(f32(x + p) * f32(2048.0))
            i = int(np.rint(pos))
            outs = []
            for scale in (1 - 1.5 * 2.0 ** -12, 1 + 1.5 * 2.0 ** -12):
                t = tab[table_index(f, scale)]
                if kind == 'ni':
                    o = t[i % 2048]
                else:
                    L = np.float64(t[i % 2048]); U = np.float64(t[(i + 1) % 2048])
                    rest = np.float64(f32(np.float64(i) - np.float64(pos)))
                    o = f32(L + rest * (L - U))
                outs.append('%08x' % np.array([o], dtype=np.float32).view(np.uint32)[0])
            line.append(','.join(outs))
        print(' '.join(line))
for j in range(1, len(sys.argv), 4):
    job(sys.argv[j], int(sys.argv[j + 1]), sys.argv[j + 2], sys.argv[j + 3])
)";

class WaveOscillatorTest : public OscillatorFixture {
protected:
    WaveOscillatorTest()
        : oscSymbol(modeltest::MakeSymbol(980, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 4, 1}}))
    {
        m_savedSse2 = g_hasSse2;
    }
    ~WaveOscillatorTest() override
    {
        g_hasSse2 = m_savedSse2;
        FreeClassUnits();
    }
    static void FreeClassUnits()
    {
        CInstDynBase2::FreeClassUnit(&CInstSawtooth::s_classUnit);
        CInstDynBase2::FreeClassUnit(&CInstSawtoothHB::s_classUnit);
        CInstDynBase2::FreeClassUnit(&CInstTriangle::s_classUnit);
    }

    CInstDynBase2* Make(EWaveOscKind kind)
    {
        switch (kind) {
        case kOscSaw: return Add(new CInstSawtooth(&engine, Root(), oscSymbol.get(), 0, 0));
        case kOscSawDB: return Add(new CInstSawtoothDB(&engine, Root(), oscSymbol.get(), 0, 0));
        case kOscSawHB: return Add(new CInstSawtoothHB(&engine, Root(), oscSymbol.get(), 0, 0));
        case kOscSawNI: return Add(new CInstSawtoothNI(&engine, Root(), oscSymbol.get(), 0, 0));
        default: return Add(new CInstTriangle(&engine, Root(), oscSymbol.get(), 0, 0));
        }
    }

    // Freq and phase sources -> oscillator -> output, run for frames samples; input (frame,
    // lane) gives the (freq, phase) pair. Answers frames x 4 outputs.
    std::vector<float> Run(EWaveOscKind kind, int frames, const Input& input, std::vector<float>* inputs = nullptr)
    {
        return RunOscillator(Make(kind), true, frames, input, inputs);
    }

    std::unique_ptr<CSymbol> oscSymbol;
    BYTE m_savedSse2 = 0;
};

const char* ModelKind(EWaveOscKind kind)
{
    switch (kind) {
    case kOscSaw: return "saw";
    case kOscSawDB: return "db";
    case kOscSawHB: return "hb";
    case kOscSawNI: return "ni";
    default: return "tri";
    }
}

}  // namespace

TEST_F(WaveOscillatorTest, EveryOscillatorRunsLikeTheFloat32ModelOfTheEngineTables)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    CSynth::RequestSawTable();
    CSynth::RequestTriTable();
    WaitForWaveTables();
    ASSERT_NE(g_sawTable, nullptr);
    ASSERT_NE(g_triTable, nullptr);
    zvtest::TempDir dir;

    // Per lane: frequencies low and high, zero, negative (n = -100 reads table 156 for
    // "Sawtooth"), above the silent limits; phase inputs constant, +-1 and sweeping.
    struct Case {
        const char* name;
        std::function<std::pair<float, float>(int, int)> input;
    };
    const Case cases[] = {
        {"low and middle", [](int n, int lane) {
             const float f[4] = {0.001f, 0.0123f, 0.071f, 0.33f};
             return std::make_pair(f[lane], lane == 1 ? 0.25f : 0.0f);
         }},
        {"zero, negative, silent", [](int n, int lane) {
             const float f[4] = {0.0f, -1.0f / 99.5f, -0.037f, 2.5f};
             return std::make_pair(f[lane], lane == 0 ? float(n) / 300.0f : 0.1f);
         }},
        {"sweeps", [](int n, int lane) {
             return std::make_pair(0.0005f + 0.0031f * float(n) * float(lane + 1),
                                   lane == 2 ? -1.0f : (lane == 3 ? 1.0f : -0.3f));
         }},
    };
    const EWaveOscKind kinds[] = {kOscSaw, kOscSawDB, kOscSawHB, kOscSawNI, kOscTriangle};
    const int frames = 300;
    for (const char* name : {"saw", "tri"}) {
        const BYTE* table = reinterpret_cast<const BYTE*>(name[0] == 't' ? g_triTable : g_sawTable);
        zvtest::WriteAll(dir.File(name), std::vector<BYTE>(table, table + kWaveTableSetBytes));
    }
    // Every oscillator and case runs first; one model run then answers them all, in order.
    struct Ran {
        std::string label;
        std::vector<float> out;
    };
    std::vector<Ran> runs;
    std::vector<std::string> args;
    for (bool sse2 : {true, false}) {
        g_hasSse2 = sse2 ? 1 : 0;
        FreeClassUnits();
        for (EWaveOscKind kind : kinds) {
            if (!sse2 && kind != kOscSaw)
                continue;
            for (const Case& c : cases) {
                std::vector<float> inputs;
                runs.push_back({std::string(ModelKind(kind)) + (sse2 ? " sse2 " : " x87 ") + c.name,
                                Run(kind, frames, c.input, &inputs)});
                const std::string file = WriteInputs(dir, "inputs" + std::to_string(runs.size()), inputs);
                args.insert(args.end(), {ModelKind(kind), std::to_string(frames), file,
                                         dir.File(kind == kOscTriangle ? "tri" : "saw")});
            }
        }
    }
    std::istringstream model(zvtest::RunPython(kOscModel, args));
    for (const Ran& run : runs) {
        SCOPED_TRACE(run.label);
        for (int n = 0; n < frames; ++n) {
            for (int lane = 0; lane < 4; ++lane) {
                std::string pair;
                ASSERT_TRUE(model >> pair);
                const float a = FromBits(DWORD(std::stoul(pair.substr(0, 8), nullptr, 16)));
                const float b = FromBits(DWORD(std::stoul(pair.substr(9, 8), nullptr, 16)));
                const float got = run.out[n * 4 + lane];
                ASSERT_TRUE(UlpDistance(got, a) <= 1 || UlpDistance(got, b) <= 1)
                    << "frame " << n << " lane " << lane << ": " << got << " model " << a << " / " << b;
            }
        }
    }
    std::string rest;
    EXPECT_FALSE(model >> rest) << "the model printed more than was run";
}

TEST_F(WaveOscillatorTest, EdgeCasesOfTheTableChoiceAndThePhaseInput)
{
    CSynth::RequestSawTable();
    CSynth::RequestTriTable();
    WaitForWaveTables();
    const float* saw = g_sawTable;

    // Frequency 0 reads table 254 at the phase input: point 512 exactly for phase 0.25.
    std::vector<float> out = Run(kOscSaw, 3, [](int, int) { return std::make_pair(0.0f, 0.25f); });
    for (float v : out)
        EXPECT_EQ(v, saw[254 * 2048 + 512]);

    // Phase inputs 1.0 and -1.0 read as 0.0 (a step of 2^-7 keeps v + 1 exact).
    out = Run(kOscSaw, 50, [](int, int lane) {
        const float p[4] = {0.0f, 1.0f, -1.0f, 0.0f};
        return std::make_pair(0.015625f, p[lane]);
    });
    for (int n = 0; n < 50; ++n)
        for (int lane = 1; lane < 3; ++lane)
            ASSERT_EQ(Bits(out[n * 4 + lane]), Bits(out[n * 4])) << "frame " << n << " lane " << lane;

    // Above about f = 1 (Sawtooth), 2 (DB) and 0.5 (HB, NI, Triangle) table 0 is read: silence.
    struct Silent {
        EWaveOscKind kind;
        float f;
    };
    for (const Silent& s : {Silent{kOscSaw, 1.05f}, Silent{kOscSawDB, 2.1f}, Silent{kOscSawHB, 0.53f},
                            Silent{kOscSawNI, 0.53f}, Silent{kOscTriangle, 0.53f}}) {
        SCOPED_TRACE(ModelKind(s.kind));
        out = Run(s.kind, 20, [&s](int, int lane) { return std::make_pair(s.f, 0.1f * lane); });
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
        // Just below the limit the table is not silent.
        out = Run(s.kind, 20, [&s](int, int lane) { return std::make_pair(s.f * 0.8f, 0.1f + 0.1f * lane); });
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f);
    }
}

TEST_F(WaveOscillatorTest, TheSse2AndX87FormsOfSawtoothAgreeBitForBit)
{
    CSynth::RequestSawTable();
    WaitForWaveTables();
    auto input = [](int n, int lane) {
        return std::make_pair(0.0007f * float(n + 1) * float(lane + 1) - 0.05f, 0.013f * float(n) - 0.4f);
    };
    g_hasSse2 = 1;
    FreeClassUnits();
    const std::vector<float> sse = Run(kOscSaw, 400, input);
    g_hasSse2 = 0;
    FreeClassUnits();
    const std::vector<float> x87 = Run(kOscSaw, 400, input);
    ASSERT_EQ(sse.size(), x87.size());
    for (size_t k = 0; k < sse.size(); ++k)
        ASSERT_EQ(Bits(sse[k]), Bits(x87[k])) << "sample " << k / 4 << " lane " << k % 4;
}

namespace {

// Run in a child process, whose wave-table sets are not requested yet: with empty table files
// in the install folder the workers leave the sets as they were allocated, so every
// oscillator runs on its sets in the state before a worker fills them. Exit code 0 when
// every output sample of every oscillator is +0.0 (silence, never noise or NaN).
int RunOscillatorsOnUnfilledTables(const std::function<std::vector<float>(EWaveOscKind)>& run)
{
    zvtest::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    const std::string folder = dir.File("data/zarvotune");
    MakeFolderPath(folder.c_str());
    if (g_sawTable || g_triTable)
        return 2;
    for (const char* name : {"/saw2KtableZV.dat", "/tri2KtableZV.dat"}) {
        if (!std::ofstream(folder + name).good())
            return 4;
    }
    for (EWaveOscKind kind : {kOscSaw, kOscSawDB, kOscSawHB, kOscSawNI, kOscTriangle}) {
        for (float v : run(kind)) {
            if (Bits(v) != 0)
                return 1;
        }
    }
    WaitForWaveTables();
    return g_sawTable && g_triTable && g_sawTable[1000] == 0.0f ? 0 : 3;
}

}  // namespace

TEST_F(WaveOscillatorTest, AnOscillatorBeforeItsTablesAreFilledIsSilent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this](EWaveOscKind kind) {
        return Run(kind, 64, [](int n, int lane) { return std::make_pair(0.003f + 0.001f * lane, 0.05f * (n % 7)); });
    };
    EXPECT_EXIT(std::exit(RunOscillatorsOnUnfilledTables(run)), ::testing::ExitedWithCode(0), "");
}
