// "Pitch to Freq" compiled into a routine and run in the arena against a numpy float32 model
// of its series; the update every fourth sample; the class-wide scale and its listeners.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/stream/maths/InstPitchToFreq.h"
#include "engine/AsioHost.h"
#include "platform/Threads.h"
#include "platform/audio/JackDriver.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

// argv: pitches (comma-separated float32 values), scale s. Prints the output per pitch as a
// hex float32 word: the series in float32, coefficients read from their ten-decimal texts.
const char* kSeriesModel = R"(
import sys, math
import numpy as np
f32 = np.float32
pitches = [f32(float(p)) for p in sys.argv[1].split(',')]
s = f32(float(sys.argv[2]))
over12 = f32(float('%.10f' % float(f32(1.0 / 12.0))))
ln2 = f32(float('%.10f' % (math.log(2.0) * math.log2(2.0))))
coef = [f32(0.5)] + [f32(float('%.10f' % float(f32(1.0 / math.factorial(k))))) for k in range(3, 13)]
for p in pitches:
    x = f32(f32(f32(p + f32(-57.0)) * over12) * ln2)
    power = x
    y = f32(x + f32(1.0))
    for c in coef:
        power = f32(power * x)
        y = f32(y + f32(power * c))
    out = f32(f32(y * s) * f32(0.5))
    print('%08x' % np.array([out], dtype=np.float32).view(np.uint32)[0])
)";

class PitchToFreqTest : public CodeBuildFixture {
protected:
    PitchToFreqTest() : pitchSymbol(modeltest::MakeSymbol(981, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}})) {}
    ~PitchToFreqTest() override
    {
        // Frees the class unit and its scale block; the next test's first instance makes both.
        if (probe)
            probe->FreeSharedData();
    }

    // pitch source -> Pitch to Freq -> output, compiled; the pitch cell and the output cell.
    void Build()
    {
        source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), ""));
        probe = Add(new CInstPitchToFreq(&engine, Root(), pitchSymbol.get(), 0, 0));
        CTestOutput* out = AddOutput();
        Connect(source, 0, probe, 0);
        Connect(probe, 0, out, 0);
        FullCompile(out);
        output = out;
        BYTE* data = out->GetSoundProcess()->GetData();
        pitchCell = reinterpret_cast<float*>(data + source->R2L_GetOffset(0));
        outCell = reinterpret_cast<const float*>(data + probe->R2L_GetOffset(0));
    }
    // The output for four pitches, one per lane, at counter 0.
    void Run(const float pitch[4], int frame = 0)
    {
        std::memcpy(pitchCell, pitch, 16);
        output->RunSampleRoutine(frame);
    }

    std::unique_ptr<CSymbol> pitchSymbol;
    CCodeComponent* source = nullptr;
    CInstPitchToFreq* probe = nullptr;
    CTestOutput* output = nullptr;
    float* pitchCell = nullptr;
    const float* outCell = nullptr;
};

}  // namespace

TEST_F(PitchToFreqTest, TheSeriesRunsLikeTheFloat32ModelAndHitsTheReferencePitches)
{
    Build();
    ASSERT_GT(output->GetSampleCodeLength(), 0);
    const float s = probe->GetScale();
    EXPECT_EQ(s, float(440.0 / 22050.0));  // the 44100 Hz of an engine without ASIO

    std::vector<float> pitches;
    for (int p = 0; p <= 127; ++p)
        pitches.push_back(float(p));
    for (float p : {-12.0f, 0.37f, 56.999f, 60.5f, 69.01f, 131.25f})
        pitches.push_back(p);
    while (pitches.size() % 4)
        pitches.push_back(57.0f);
    std::vector<float> got;
    for (size_t k = 0; k < pitches.size(); k += 4) {
        Run(&pitches[k]);
        got.insert(got.end(), outCell, outCell + 4);
    }

    if (zvtest::HavePythonModule("numpy")) {
        std::string list;
        for (float p : pitches)
            list += (list.empty() ? "" : ",") + FormatString("%.9g", double(p)).str();
        std::istringstream model(zvtest::RunPython(kSeriesModel, {list, FormatString("%.9g", double(s)).str()}));
        for (size_t k = 0; k < pitches.size(); ++k) {
            std::string word;
            ASSERT_TRUE(model >> word);
            EXPECT_EQ(Bits(got[k]), DWORD(std::stoul(word, nullptr, 16))) << "pitch " << pitches[k];
        }
    } else {
        ZV_LEAVE_OUT() << "numpy not installed: the series is not compared with the float32 model";
    }

    // Pitch 57 is exactly 440 / fs; 69 twice that; the series' known departures at the ends.
    EXPECT_EQ(got[57], float(440.0 / 44100.0));
    EXPECT_NEAR(got[69] / got[57], 2.0, 2.0 * 1e-6);
    struct Deviation {
        int pitch;
        double low, high;  // relative departure from 440 x 2^((p - 69) / 12) / fs
    };
    for (const Deviation& d : {Deviation{0, 0.018, 0.020}, Deviation{12, 0.0003, 0.0005},
                               Deviation{127, -0.0004, -0.0002}, Deviation{33, -1e-6, 1e-6},
                               Deviation{93, -1e-6, 1e-6}}) {
        SCOPED_TRACE(d.pitch);
        const double exact = 440.0 * std::pow(2.0, (d.pitch - 69) / 12.0) / 44100.0 * 2.0;
        const double relative = got[d.pitch] / exact - 1.0;
        EXPECT_GE(relative, d.low);
        EXPECT_LE(relative, d.high);
    }
}

TEST_F(PitchToFreqTest, TheOutputChangesOnlyAtCountersDivisibleByFour)
{
    Build();
    float last = 0.0f;
    for (int n = 0; n < 24; ++n) {
        const float pitch[4] = {float(40 + n), float(40 + n), float(40 + n), float(40 + n)};
        Run(pitch, n);
        if (n % 4 == 0) {
            EXPECT_NE(outCell[0], last) << "counter " << n;
            last = outCell[0];
        } else {
            EXPECT_EQ(outCell[0], last) << "counter " << n;
        }
    }
}

TEST_F(PitchToFreqTest, TheScaleFollowsTheEngineAndOutlivesEveryInstance)
{
    Build();
    float* block = CInstPitchToFreq::GetScaleBlock();
    ASSERT_NE(block, nullptr);
    // A rate notice rewrites every lane of the class-wide block.
    for (int lane = 0; lane < 4; ++lane)
        block[lane] = 1.0f;
    engine.NotifySampleRate();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(block[lane], float(440.0 / 22050.0));

    // A second instance runs the same unit; deleting the first leaves the block and the
    // engine's listeners without it, and the second still converts.
    CInstPitchToFreq* second = Add(new CInstPitchToFreq(&engine, Root(), pitchSymbol.get(), 0, 0));
    CInstPitchToFreq* first = probe;
    Root()->GetSchematic()->RemoveComponent(first);
    first->Disconnect();
    delete first;
    probe = second;
    for (int k = 0; k < engine.m_sampleRateListeners.GetSize(); ++k)
        EXPECT_NE(engine.m_sampleRateListeners[k], static_cast<CInstCustom*>(first));
    EXPECT_EQ(CInstPitchToFreq::GetScaleBlock(), block);
    engine.NotifySampleRate();
    EXPECT_EQ(block[0], float(440.0 / 22050.0));

    // Without an engine the scale is 440 / 22050 and nothing is compiled.
    CInstPitchToFreq loose(nullptr, nullptr, pitchSymbol.get(), 0, 0);
    EXPECT_EQ(loose.GetScale(), float(440.0 / 22050.0));
    EXPECT_EQ(loose.GetCodeUnit(), nullptr);
}

TEST_F(PitchToFreqTest, ARateChangeOfTheAudioDeviceRescalesTheRunningCode)
{
    // The real host on a JACK server of the test's own at 48000 Hz.
    zvtest::JackDummyServer server(48000, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    Build();
    const float pitches[4] = {57.0f, 69.0f, 45.0f, 57.0f};
    Run(pitches);
    EXPECT_EQ(Bits(outCell[0]), Bits(float(440.0 / 44100.0)));

    auto config = std::make_shared<audio::JackConfig>();
    config->clientName = FormatString("zvpitch%d", int(getpid()));
    AsioInstallDrivers({audio::DriverEntry{
        "JACK", [config] { return std::unique_ptr<audio::Driver>(new audio::JackDriver(*config)); }}});
    AsioStartEngine(0, 0, 2, nullptr);
    g_audioDevice = AUDIO_ASIO;
    EXPECT_EQ(GetSampleRate(), 48000.0);
    // The device component tells the engine's listeners on the GUI thread.
    RunPostedWork();
    engine.NotifySampleRate();
    Run(pitches, 4);
    struct Case {
        int lane;
        double hz;
    } cases[] = {{0, 440.0}, {1, 880.0}, {2, 220.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane);
        EXPECT_NEAR(double(outCell[c.lane]), c.hz / 48000.0, 1e-6 * c.hz / 48000.0);
    }
    EXPECT_EQ(Bits(outCell[0]), Bits(float(440.0 / 48000.0)));  // exactly, as float32

    g_audioDevice = AUDIO_NONE;
    AsioInstallDrivers({});
    RunPostedWork();
    engine.NotifySampleRate();
    Run(pitches, 8);
    EXPECT_EQ(Bits(outCell[0]), Bits(float(440.0 / 44100.0)));
}
