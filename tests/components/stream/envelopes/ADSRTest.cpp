// The ADSR envelopes compiled into a routine and run in the arena against a numpy float32
// model of the stage machine (the release step taken with this processor's reciprocal
// estimate, which the model is given), the release written by the sound process and the lane
// freed at the end of the release; and one envelope through a poly section from note-on to
// the deleted process.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "components/stream/envelopes/InstADSR.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/EngineLock.h"
#include "engine/EnvelopeStageRef.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

using polytest::CEnvelopeInputs;

struct SEnvelope {
    bool everyFourth;
    int a, d;
    float s;
    int r;
    bool hold;
};

// The model: argv holds jobs of twelve: everyFourth A D S R hold frames rcp releases. rcp is
// the reciprocal estimate of relSamples as a hex float32 word; releases four frame numbers (-1:
// never) at whose start the lane's stage becomes 4 (when Hold is true). Prints per job, frame
// and lane the output as a hex word and the stage. One run answers every job: numpy takes
// longer to load than a job takes.
const char* kAdsrModel = R"(
import sys
import numpy as np
f = np.float32
def job(argv):
    four = argv[0] == '1'
    A, D = int(argv[1]), int(argv[2])
    S = f(float(argv[3]))
    R = int(argv[4])
    hold = argv[5] == '1'
    frames = int(argv[6])
    rcp = np.array([int(argv[7], 16)], dtype=np.uint32).view(np.float32)[0]
    releases = [int(x) for x in argv[8:12]]
    m = 5 if four else 2
    A, D, R = max(A, m), max(D, m), max(R, m)
    if four:
        attack = f(4) * (f(1) / f(A)); decay = f(4) * (f(-(f(1) - S)) / f(D))
        release0 = f(4) * (f(-max(S, f(0))) / f(R)); relSamples = f(-(R // 4))
    else:
        attack = f(1) / f(A); decay = f(-(f(1) - S)) / f(D)
        release0 = f(-S) / f(R); relSamples = f(-R)
    zero = f(0)
    out = []
    for lane in range(4):
        value, stage, release, bcalc = f(0), f(1), release0, f(0)
        col = []
        for n in range(frames):
            if n == releases[lane] and hold:
                stage = f(4)
            if four and n % 4 != 0:
                col.append((value, stage)); continue
            v, s = value, stage
            inA = 0.5 <= s <= 1.5; inD = 1.5 <= s <= 2.5; inS = 2.5 <= s <= 3.5
            inR = 3.5 <= s <= 4.5
            v = f(v + (attack if inA else zero))
            v = f(v + (decay if inD else zero))
            d = f(v - S)
            v = f(v - (d if (inD and d <= 0) else zero))
            v = f((zero if inS else v) + (S if inS else zero))
            v = f(v + (release if s >= 3.5 else zero))
            s2 = f(stage + (f(1) if (inA and v >= 1) else zero))
            s2 = f(s2 + (f(1) if (inD and v <= S) else zero))
            s2 = f(s2 + (f(1) if (inR and v <= 0) else zero))
            stage = s2
            first = inR and bcalc <= 0.5
            release = f((zero if first else release) + (f(rcp * value) if first else zero))
            bcalc = f((zero if first else bcalc) + (f(1) if first else zero))
            if not (stage <= 4.5):
                v = zero
            if four:
                v = v if v > 0 else zero
                v = v if v < 1 else f(1)
            value = v
            col.append((value, stage))
        out.append(col)
    for n in range(frames):
        print(' '.join('%08x:%d' % (np.array([out[l][n][0]], dtype=np.float32).view(np.uint32)[0], int(out[l][n][1]))
                       for l in range(4)))
for j in range(1, len(sys.argv), 12):
    job(sys.argv[j:j + 12])
)";

struct SModelPoint {
    float value;
    int stage;
};

struct SModelJob {
    SEnvelope e;
    int frames;
    const int* releases;  // four
};

// Frames x 4 points of the model for each job, in one model run.
std::vector<std::vector<SModelPoint>> RunModels(const std::vector<SModelJob>& jobs)
{
    std::vector<std::string> args;
    for (const SModelJob& job : jobs) {
        const SEnvelope& e = job.e;
        const int minimum = e.everyFourth ? 5 : 2;
        const int r = e.r < minimum ? minimum : e.r;
        const float relSamples = e.everyFourth ? float(-(r / 4)) : float(-r);
        // The same instruction the envelope runs: the estimate is this processor's own.
        const float rcp = _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(relSamples)));
        char sustain[32];
        std::snprintf(sustain, sizeof sustain, "%.9g", double(e.s));
        char rcpHex[16];
        std::snprintf(rcpHex, sizeof rcpHex, "%08x", unsigned(Bits(rcp)));
        args.insert(args.end(), {e.everyFourth ? "1" : "0", std::to_string(e.a), std::to_string(e.d), sustain,
                                 std::to_string(e.r), e.hold ? "1" : "0", std::to_string(job.frames), rcpHex});
        for (int lane = 0; lane < 4; ++lane)
            args.push_back(std::to_string(job.releases[lane]));
    }
    std::istringstream model(zvtest::RunPython(kAdsrModel, args));
    std::vector<std::vector<SModelPoint>> results;
    std::string word;
    for (const SModelJob& job : jobs) {
        std::vector<SModelPoint> points;
        while (points.size() < size_t(job.frames) * 4 && model >> word)
            points.push_back({FromBits(DWORD(std::stoul(word.substr(0, 8), nullptr, 16))), std::stoi(word.substr(9))});
        EXPECT_EQ(points.size(), size_t(job.frames) * 4);
        results.push_back(points);
    }
    EXPECT_FALSE(model >> word) << "the model printed more than was asked";
    return results;
}

std::vector<SModelPoint> RunModel(const SEnvelope& e, int frames, const int releases[4])
{
    return RunModels({{e, frames, releases}}).front();
}

class ADSRTest : public CodeBuildFixture {
protected:
    ADSRTest()
        : inputsSymbol(polytest::EnvelopeInputsSymbol()), adsrSymbol(polytest::EnvelopeSymbol(988, CT_MONO))
    {
    }
    ~ADSRTest() override { CInstDynBase2::FreeClassUnit(&CInstADSR::s_classUnit); }

    CInstADSRBase* MakeEnvelope(const SEnvelope& e, const CSymbol* symbol)
    {
        inputs = Add(new CEnvelopeInputs(&engine, Root(), inputsSymbol.get(), 0, 0));
        inputs->a = e.a;
        inputs->d = e.d;
        inputs->s = e.s;
        inputs->r = e.r;
        inputs->hold = e.hold;
        CInstADSRBase* env = e.everyFourth
                                 ? static_cast<CInstADSRBase*>(Add(new CInstADSR(&engine, Root(), symbol, 0, 0)))
                                 : Add(new CInstADSRSamplingRate(&engine, Root(), symbol, 0, 0));
        for (int k = 0; k < 5; ++k)
            Connect(inputs, k, env, k);
        return env;
    }

    // Envelope -> output device, compiled (which initialises the four lanes of the output's
    // process) and run for frames samples with counters 0, 1, 2, ...; the lane is released
    // through the process at the start of frame releases[lane]. Answers frames x 4 points.
    std::vector<SModelPoint> Run(const SEnvelope& e, int frames, const int releases[4])
    {
        env = MakeEnvelope(e, adsrSymbol.get());
        CTestOutput* output = AddOutput();
        Connect(env, 0, output, 0);
        FullCompile(output);
        EXPECT_GT(output->GetSampleCodeLength(), 0);
        process = output->GetSoundProcess();
        const float* out = reinterpret_cast<const float*>(process->GetData() + env->R2L_GetOffset(0));
        std::vector<SModelPoint> points;
        for (int n = 0; n < frames; ++n) {
            for (int lane = 0; lane < 4; ++lane) {
                if (releases[lane] == n) {
                    CEngineLockGuard lock;  // a note-off releases its lane under the engine lock
                    process->ReleaseLane(short(lane));
                }
            }
            output->RunSampleRoutine(n);
            for (int lane = 0; lane < 4; ++lane)
                points.push_back({out[lane], int(*env->LaneCell(process, lane, "stage"))});
        }
        return points;
    }

    std::unique_ptr<CSymbol> inputsSymbol;
    std::unique_ptr<CSymbol> adsrSymbol;
    CEnvelopeInputs* inputs = nullptr;
    CInstADSRBase* env = nullptr;
    CSoundProcess* process = nullptr;
};

}  // namespace

TEST_F(ADSRTest, BothEnvelopesRunLikeTheFloat32ModelOfTheStageMachine)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    struct Case {
        const char* name;
        SEnvelope e;
        int frames;
        int releases[4];
    };
    const Case cases[] = {
        {"sr: release in attack, decay, sustain, never", {false, 40, 30, 0.6f, 50, true}, 260, {20, 55, 120, -1}},
        {"sr: A 100 overshoots 1", {false, 100, 7, 0.25f, 9, true}, 160, {130, 101, 3, -1}},
        {"sr: times below the minimum", {false, 0, 1, 0.5f, 1, true}, 20, {6, 1, 0, -1}},
        {"sr: sustain below 0 releases upwards first", {false, 8, 8, -0.5f, 16, true}, 80, {40, 4, 12, -1}},
        {"sr: sustain above 1", {false, 8, 8, 1.5f, 16, true}, 80, {40, 4, 12, -1}},
        {"adsr: release in attack, decay, sustain, never", {true, 40, 30, 0.6f, 50, true}, 260, {20, 55, 120, -1}},
        {"adsr: S 1, R 10", {true, 20, 20, 1.0f, 10, true}, 80, {40, 41, 43, -1}},
        {"adsr: times below the minimum", {true, 4, 0, 0.3f, 3, true}, 48, {13, 17, 25, -1}},
        {"adsr: sustain below 0", {true, 8, 8, -0.5f, 16, true}, 80, {40, 4, 12, -1}},
        {"adsr: hold false never releases", {true, 8, 8, 0.5f, 16, false}, 64, {20, 24, 0, -1}},
        {"sr: hold false never releases", {false, 8, 8, 0.5f, 16, false}, 64, {20, 24, 0, -1}},
    };
    std::vector<SModelJob> jobs;
    for (const Case& c : cases)
        jobs.push_back({c.e, c.frames, c.releases});
    const std::vector<std::vector<SModelPoint>> models = RunModels(jobs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<SModelPoint> got = Run(c.e, c.frames, c.releases);
        const std::vector<SModelPoint>& model = models[i];
        ASSERT_EQ(got.size(), model.size());
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(Bits(got[k].value), Bits(model[k].value))
                << "frame " << k / 4 << " lane " << k % 4 << ": " << got[k].value << " model " << model[k].value;
            ASSERT_EQ(got[k].stage, model[k].stage) << "frame " << k / 4 << " lane " << k % 4;
        }
        // A released lane with Hold ends free with its stage at 5 and output 0; without Hold
        // nothing holds or ends the lane.
        for (int lane = 0; lane < 4; ++lane) {
            const SModelPoint& last = got[size_t(c.frames - 1) * 4 + size_t(lane)];
            if (c.releases[lane] >= 0 && c.e.hold) {
                EXPECT_EQ(last.stage, 5) << "lane " << lane;
                EXPECT_EQ(last.value, 0.0f) << "lane " << lane;
            } else {
                EXPECT_EQ(last.stage, 3) << "lane " << lane;
            }
            EXPECT_EQ(process->GetLaneItemCount(lane), c.e.hold ? 1 : 0) << "lane " << lane;
        }
    }
}

TEST_F(ADSRTest, TheAttackReachesOneOnTheSampleItsStepsSayAndTimesHaveAMinimum)
{
    const int never[4] = {-1, -1, -1, -1};
    // A = 128: 1/128 per sample sums exactly; the 128th sample is 1.0 and already in decay.
    std::vector<SModelPoint> got = Run({false, 128, 1000, 0.5f, 1000, true}, 130, never);
    EXPECT_EQ(got[126 * 4].value, 127.0f / 128.0f);
    EXPECT_EQ(got[126 * 4].stage, 1);
    EXPECT_EQ(got[127 * 4].value, 1.0f);
    EXPECT_EQ(got[127 * 4].stage, 2);

    // A = 100: the 32-bit sum of 0.01 steps first reaches 1 at the 101st sample.
    got = Run({false, 100, 1000, 0.5f, 1000, true}, 102, never);
    EXPECT_LT(got[99 * 4].value, 1.0f);
    EXPECT_EQ(got[99 * 4].stage, 1);
    EXPECT_GE(got[100 * 4].value, 1.0f);
    EXPECT_NEAR(got[100 * 4].value, 1.01f, 1e-4);
    EXPECT_EQ(got[100 * 4].stage, 2);

    // The first update of the attack shows the step: 1/2 for 0 and 1 (per sample), 4/5 for
    // 0 to 4 (every fourth sample, where the value holds between updates).
    struct Case {
        bool everyFourth;
        int a;
        float first;
    };
    for (const Case& c : {Case{false, 0, 0.5f}, Case{false, 1, 0.5f}, Case{false, 2, 0.5f}, Case{false, 3, 1.0f / 3},
                          Case{true, 0, 0.8f}, Case{true, 4, 0.8f}, Case{true, 5, 0.8f}, Case{true, 8, 0.5f}}) {
        SCOPED_TRACE((c.everyFourth ? "ADSR A=" : "ADSR (sampling rate) A=") + std::to_string(c.a));
        got = Run({c.everyFourth, c.a, 100, 0.5f, 100, true}, 4, never);
        EXPECT_FLOAT_EQ(got[0].value, c.first);
        if (c.everyFourth) {
            EXPECT_EQ(got[3 * 4].value, got[0].value);
        }
    }
}

TEST_F(ADSRTest, AReleaseFromSustainTakesTheWrittenStepThenTheLevelOverRelSamples)
{
    // S = 1, R = 10: relSamples -2; the release steps by -0.4, then about -0.5 twice, and the
    // third update ends it.
    const int releases[4] = {40, -1, -1, -1};
    const std::vector<SModelPoint> got = Run({true, 8, 8, 1.0f, 10, true}, 56, releases);
    EXPECT_EQ(got[36 * 4].value, 1.0f);
    EXPECT_EQ(got[36 * 4].stage, 3);
    // The step is 1.0 r(-2), r within 1.5 x 2^-12 of -0.5 relative on every processor; 0.6 plus
    // a step near -0.5 is exact in float, so the level after it is 0.6f - 0.5 within half that.
    const double tolerance = 1.5 / 4096.0;
    EXPECT_FLOAT_EQ(got[40 * 4].value, 0.6f);
    EXPECT_EQ(got[40 * 4].stage, 4);
    EXPECT_NEAR(got[44 * 4].value, 0.6f - 0.5f, 0.5 * tolerance);
    EXPECT_EQ(got[44 * 4].stage, 4);
    EXPECT_EQ(got[48 * 4].value, 0.0f);
    EXPECT_EQ(got[48 * 4].stage, 5);
    // The step now in the lane is the level at the note-off over relSamples.
    EXPECT_NEAR(*env->LaneCell(process, 0, "release"), -0.5f, 0.5 * tolerance);

    // The process frees the lane at its first advance after the end, and deletes the item.
    EXPECT_EQ(process->GetLaneItemCount(0), 1);
    process->AdvanceLanes(1);
    EXPECT_TRUE(process->m_laneFree[0]);
    EXPECT_EQ(process->GetLaneItemCount(0), 0);
}

TEST_F(ADSRTest, ALaneIsRegisteredOnceHowOftenItIsInitialised)
{
    CEngineLockGuard lock;  // lanes are set up under the engine lock
    CInstADSRBase* adsr = MakeEnvelope({true, 8, 8, 0.5f, 16, true}, adsrSymbol.get());
    CTestOutput* output = AddOutput();
    Connect(adsr, 0, output, 0);
    FullCompile(output);
    FullCompile(output);
    CSoundProcess* p = output->GetSoundProcess();
    adsr->RegisterStage(engine.NewCallId(), p, 2);
    for (int lane = 0; lane < 4; ++lane) {
        ASSERT_EQ(p->GetLaneItemCount(lane), 1) << "lane " << lane;
        EXPECT_EQ(p->m_laneItems[lane][0]->m_pStage, adsr->LaneCell(p, lane, "stage"));
    }
    // Hold read false at a voice start registers nothing more; the parameters still change.
    inputs->hold = false;
    inputs->s = 0.25f;
    adsr->OnLaneStart(engine.NewCallId(), p, 1);
    adsr->RegisterStage(engine.NewCallId(), p, 1);
    EXPECT_EQ(*adsr->LaneCell(p, 1, "sustain"), 0.25f);
    EXPECT_EQ(*adsr->LaneCell(p, 0, "sustain"), 0.5f);
    EXPECT_EQ(p->GetLaneItemCount(1), 1);
}

// ----- through a poly section -----

namespace {

class ADSRPolyTest : public ADSRTest {
protected:
    ADSRPolyTest()
        : midiToPolySymbol(polytest::MidiToPolySymbol()),
          polyToMonoSymbol(polytest::PolyToMonoSymbol()),
          voiceSymbol(polytest::VoiceSymbol()),
          mulSymbol(modeltest::MakeSymbol(989, {{CT_POLY, 0, 1}, {CT_POLY, 0, 3}}, {{CT_POLY, 4, 1}})),
          polyAdsrSymbol(polytest::EnvelopeSymbol(990, CT_POLY))
    {
    }

    // MIDI to Poly frequency -> a text phase oscillator x the envelope -> Poly to Mono ->
    // the running output device, compiled by the engine's rebuild.
    void Build(const SEnvelope& e)
    {
        source = Add(new CInstMidiToPoly(&engine, Root(), midiToPolySymbol.get(), 0, 0));
        osc = Add(new CCodeComponent(&engine, Root(), voiceSymbol.get(),
                                     "float p=0.0;movaps xmm0,p;addps xmm0,in0;movaps p,xmm0;movaps out0,xmm0;"));
        mul = Add(new CCodeComponent(&engine, Root(), mulSymbol.get(), "movaps xmm0,in0;mulps xmm0,in1;movaps out0,xmm0;"));
        env = MakeEnvelope(e, polyAdsrSymbol.get());
        sink = Add(new CInstPolyToMono(&engine, Root(), polyToMonoSymbol.get(), 0, 0));
        output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
        Connect(source, 0, osc, 0);
        Connect(osc, 0, mul, 0);
        Connect(env, 0, mul, 1);
        Connect(mul, 0, sink, 0);
        Connect(sink, 0, output, 0);
        Activate(output);
        engine.RebuildCode(false);
    }
    void Midi(int status, int data1, int data2) { source->L2R_MidiEvent(engine.NewCallId(), status, 1, data1, data2, 0); }

    // Note 69 rendered through the section and released at the start of frame noteOff: the
    // envelope follows the model, and the process is deleted at the first advance after the
    // frame on which the stage reached 5.
    void Play(const SEnvelope& e, int noteOff)
    {
        Build(e);
        Midi(144, 69, 100);
        ASSERT_EQ(source->GetProcessCount(), 1);
        CSoundProcess* voices = source->GetProcess(0);
        ASSERT_EQ(voices->FindLane(69), 0);
        ASSERT_EQ(voices->GetLaneItemCount(0), 1);
        const float* envCell = reinterpret_cast<const float*>(voices->GetData() + env->R2L_GetOffset(0));
        std::vector<float> got;
        int frame = 0;
        bool deleted = false;
        for (; frame < 400 && !deleted; ++frame) {
            if (frame == noteOff)
                Midi(128, 69, 0);
            output->RunSampleRoutine(frame);
            got.push_back(envCell[0]);
            engine.AdvanceSoundProcesses(1);
            deleted = source->GetProcessCount() == 0;
        }
        ASSERT_TRUE(deleted) << "the process outlived the release";
        EXPECT_EQ(sink->GetProcessCount(), 0);
        const int releases[4] = {noteOff, -1, -1, -1};
        const std::vector<SModelPoint> model = RunModel(e, frame, releases);
        ASSERT_EQ(model.size(), got.size() * 4);
        for (size_t n = 0; n < got.size(); ++n)
            ASSERT_EQ(Bits(got[n]), Bits(model[n * 4].value))
                << "frame " << n << ": " << got[n] << " model " << model[n * 4].value;
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(model[(got.size() - 1) * 4].stage, 5);
        EXPECT_EQ(model[(got.size() - 2) * 4].stage, 4);
    }

    std::unique_ptr<CSymbol> midiToPolySymbol;
    std::unique_ptr<CSymbol> polyToMonoSymbol;
    std::unique_ptr<CSymbol> voiceSymbol;
    std::unique_ptr<CSymbol> mulSymbol;
    std::unique_ptr<CSymbol> polyAdsrSymbol;
    CInstMidiToPoly* source = nullptr;
    CCodeComponent* osc = nullptr;
    CCodeComponent* mul = nullptr;
    CInstPolyToMono* sink = nullptr;
    polytest::CRunningOutput* output = nullptr;
};

}  // namespace

// A note rendered through the section and released at frame noteOff follows the model, and
// the process is deleted at the first advance after the envelope's end.

TEST_F(ADSRPolyTest, ADSRReleasedInSustain)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    Play({true, 12, 20, 0.7f, 40, true}, 60);
}

TEST_F(ADSRPolyTest, ADSRReleasedInTheAttackFallsFromTheLevelReached)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    Play({true, 40, 20, 0.7f, 30, true}, 17);
}

TEST_F(ADSRPolyTest, ADSRSamplingRateReleasedInTheDecay)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    Play({false, 10, 30, 0.4f, 25, true}, 22);
}

TEST_F(ADSRPolyTest, WithoutHoldTheLaneIsFreedAtTheFirstBlockAfterTheNoteOff)
{
    Build({true, 12, 20, 0.7f, 40, false});
    Midi(144, 69, 100);
    ASSERT_EQ(source->GetProcessCount(), 1);
    EXPECT_EQ(source->GetProcess(0)->GetLaneItemCount(0), 0);
    for (int frame = 0; frame < 8; ++frame) {
        output->RunSampleRoutine(frame);
        engine.AdvanceSoundProcesses(1);
    }
    ASSERT_EQ(source->GetProcessCount(), 1);
    Midi(128, 69, 0);
    output->RunSampleRoutine(8);
    engine.AdvanceSoundProcesses(1);
    EXPECT_EQ(source->GetProcessCount(), 0);
}
