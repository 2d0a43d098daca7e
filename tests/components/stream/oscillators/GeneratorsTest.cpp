// The simple generators compiled into a routine and run in the arena: "Sine" (both forms)
// and the LFOs against a numpy float32 model reading the engine's own sine table (index
// rounded half to even), "Ramp" and "Ramp LFO" likewise; the Impulse through a poly section
// with its process's life; the Mono Counter and its reset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "code/CpuFeatures.h"
#include "code/WaveTables.h"
#include "components/stream/oscillators/InstGenerators.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/EngineLock.h"
#include "engine/Tables.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/components/stream/oscillators/OscillatorTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

// The model: argv holds jobs of four: kind frames inputs table. inputs holds frames x 4
// (freq, phase) float32 pairs, table the engine's 65536 sine points. Prints per job and frame
// the four outputs as hex float32 words. One run answers every job: numpy takes longer to load
// than a job takes.
const char* kGeneratorModel = R"(
import sys
import numpy as np
f = np.float32
np.seterr(all='ignore')
def job(kind, frames, inputs, table):
    inp = np.fromfile(inputs, dtype=np.float32).reshape(frames, 4, 2)
    sine = np.fromfile(table, dtype=np.float32)
    lfo = kind in ('sinelfo', 'ramplfo')
    v = [f(0)] * 4
    out = [f(0)] * 4
    def wrap(x):
        return f(x - f(1)) if not (x < f(1)) else x
    def index(x):
        if not np.isfinite(x) or abs(float(x)) >= 2.0 ** 31:
            return 0  # the integer indefinite 0x80000000, masked
        return int(np.rint(x)) & 65535
    for n in range(frames):
        for lane in range(4):
            fr, ph = inp[n, lane]
            if lfo and n % 4 != 0:
                continue
            if kind == 'sine':
                x = wrap(f(f(fr * f(0.5)) + v[lane])); v[lane] = x
                out[lane] = sine[index(f(f(x + ph) * f(65536)))]
            elif kind == 'sinelfo':
                x = wrap(f(f(fr * f(4)) + v[lane])); v[lane] = x
                out[lane] = sine[index(f(f(x + ph) * f(65536)))]
            elif kind == 'ramp':
                x = wrap(f(f(fr * f(0.5)) + v[lane])); v[lane] = x
                out[lane] = f(x * f(1))
            else:
                x = wrap(f(fr + v[lane])); v[lane] = x
                out[lane] = x
        print(' '.join('%08x' % np.array([o], dtype=np.float32).view(np.uint32)[0] for o in out))
for j in range(1, len(sys.argv), 4):
    job(sys.argv[j], int(sys.argv[j + 1]), sys.argv[j + 2], sys.argv[j + 3])
)";

// Each kind picks both the component, through Make, and the model's formula, through ModelKind. In
// both switches the default stands for kGenRampLfo, so a kind added here without its own case
// would run and be checked as a Ramp LFO.
enum EGen { kGenSine, kGenRamp, kGenSineLfo, kGenRampLfo };

const char* ModelKind(EGen kind)
{
    switch (kind) {
    case kGenSine: return "sine";
    case kGenRamp: return "ramp";
    case kGenSineLfo: return "sinelfo";
    default: return "ramplfo";
    }
}

// Some tests change two pieces of global state, the g_hasSse2 flag and the class unit that the
// Sines share. The constructor saves the flag and the destructor puts it back and frees the unit,
// so neither leaks into the next test.
class GeneratorsTest : public OscillatorFixture {
protected:
    GeneratorsTest()
        : twoInSymbol(modeltest::MakeSymbol(990, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 4, 1}})),
          polySourceSymbol(modeltest::MakeSymbol(991, {}, {{CT_POLY, 4, 1}})),
          counterSymbol(modeltest::MakeSymbol(992, {{CT_TRIGGER, 0, 1}}, {{CT_POLY, 4, 1}})),
          polyToMonoSymbol(polytest::PolyToMonoSymbol()),
          voiceSymbol(polytest::VoiceSymbol())
    {
        m_savedSse2 = g_hasSse2;
    }
    ~GeneratorsTest() override
    {
        g_hasSse2 = m_savedSse2;
        // Freed after the flag is restored: a unit left from a run with a forced flag would
        // otherwise outlive the test in the form chosen for that flag.
        CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
    }

    // The sine kinds get the symbol with two mono inputs, Freq and phase, and the ramp kinds the
    // fixture's streamSymbol. Run makes the same split when it calls RunOscillator, so the two
    // must be changed together.
    CInstDynBase2* Make(EGen kind)
    {
        switch (kind) {
        case kGenSine: return Add(new CInstSine(&engine, Root(), twoInSymbol.get(), 0, 0));
        case kGenRamp: return Add(new CInstRamp(&engine, Root(), streamSymbol.get(), 0, 0));
        case kGenSineLfo: return Add(new CInstSineLFO(&engine, Root(), twoInSymbol.get(), 0, 0));
        default: return Add(new CInstRampLFO(&engine, Root(), streamSymbol.get(), 0, 0));
        }
    }

    // Sources -> generator -> output, run for frames samples with counters 0, 1, 2, ...;
    // input (frame, lane) gives (freq, phase). Answers frames x 4 outputs.
    std::vector<float> Run(EGen kind, int frames, const Input& input, std::vector<float>* inputs = nullptr)
    {
        // Every call makes a new generator. gen keeps the latest one, whose code text the Sine
        // test reads after the run.
        gen = Make(kind);
        // True for the two kinds that have a phase input. The ramps make no use of the phase half
        // of an input pair, and neither does the model in its ramp branches.
        return RunOscillator(gen, kind == kGenSine || kind == kGenSineLfo, frames, input, inputs);
    }

    std::unique_ptr<CSymbol> twoInSymbol;
    std::unique_ptr<CSymbol> polySourceSymbol;
    std::unique_ptr<CSymbol> counterSymbol;
    std::unique_ptr<CSymbol> polyToMonoSymbol;
    std::unique_ptr<CSymbol> voiceSymbol;
    CInstDynBase2* gen = nullptr;
    BYTE m_savedSse2 = 0;
};

}  // namespace

// Runs every kind with every case first, 4 x 3 = 12 runs, and writes each run's inputs to its own
// file. One Python process then recomputes them all, and its 12 x 203 x 4 = 9744 words are read
// back in the order the runs were made.
TEST_F(GeneratorsTest, PhaseGeneratorsRunLikeTheFloat32Model)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    ASSERT_NE(g_sineTable, nullptr);
    zvtest::TempDir dir;
    // The end pointer is 65536 floats on, so the file holds 262144 bytes. The model looks up the
    // engine's own points, and a difference can then come only from the phase arithmetic or the
    // index, not from another sine.
    zvtest::WriteAll(dir.File("sine"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(g_sineTable),
                                                         reinterpret_cast<const BYTE*>(g_sineTable + 65536)));
    struct Case {
        const char* name;
        Input input;
    };
    const Case cases[] = {
        {"steady", [](int, int lane) {
             // In lane 3 the phase input 1.75 puts the sum past one turn from the first frame, so
             // the table index has to wrap through its low 16 bits.
             const float f[4] = {0.0013f, 0.031f, 0.25f, 0.9f};
             const float p[4] = {0.0f, 0.25f, -0.3f, 1.75f};
             return std::make_pair(f[lane], p[lane]);
         }},
        {"negative, zero, above 1, phase sweeps", [](int n, int lane) {
             // The model takes 1 off at most once a step and never adds it. In the Sine, Freq 2.5
             // adds 1.25 a frame and loses 1, so the phase climbs by 0.25 and goes past 1, while
             // Freq -0.017 sinks steadily below zero.
             const float f[4] = {-0.017f, 0.0f, 1.3f, 2.5f};
             return std::make_pair(f[lane], float(n) * 0.0071f - 0.5f);
         }},
        {"frequency sweeps", [](int n, int lane) {
             // Each lane starts at Freq -0.01 and turns positive at its own time, lane 0 at frame
             // 50 and lane 3 between frames 12 and 13, so the phase turns round within the run.
             return std::make_pair(0.0002f * float(n) * float(lane + 1) - 0.01f, lane * 0.1f);
         }},
    };
    // Not a multiple of four, so the LFO runs stop in the middle of a hold: the last step is at
    // frame 200, and frames 201 and 202 repeat it.
    const int frames = 203;
    // Every generator and case runs first; one model run then answers them all, in order.
    struct Ran {
        std::string label;
        std::vector<float> out;
    };
    std::vector<Ran> runs;
    std::vector<std::string> args;
    for (EGen kind : {kGenSine, kGenRamp, kGenSineLfo, kGenRampLfo}) {
        for (const Case& c : cases) {
            std::vector<float> inputs;
            runs.push_back({std::string(ModelKind(kind)) + " " + c.name, Run(kind, frames, c.input, &inputs)});
            // The size is taken after the push, which gives inputs1 to inputs12. The names must
            // differ because all the files have to be there when the single model run reads them
            // at the end.
            const std::string file = WriteInputs(dir, "inputs" + std::to_string(runs.size()), inputs);
            args.insert(args.end(), {ModelKind(kind), std::to_string(frames), file, dir.File("sine")});
        }
    }
    std::istringstream model(zvtest::RunPython(kGeneratorModel, args));
    for (const Ran& run : runs) {
        SCOPED_TRACE(run.label);
        for (int n = 0; n < frames; ++n) {
            for (int lane = 0; lane < 4; ++lane) {
                std::string word;
                // The words carry no label, only their order ties them to a run. A missing word
                // therefore ends the test here, as nothing after it could be matched.
                ASSERT_TRUE(model >> word);
                const float expected = FromBits(DWORD(std::stoul(word, nullptr, 16)));
                const float got = run.out[size_t(n) * 4 + size_t(lane)];
                // Compared as bits, so 0.0 and -0.0 count as different and a NaN matches only the
                // same NaN. A float comparison would get both the other way round.
                ASSERT_EQ(Bits(got), Bits(expected))
                    << "frame " << n << " lane " << lane << ": " << got << " model " << expected;
            }
        }
    }
    std::string rest;
    EXPECT_FALSE(model >> rest) << "the model printed more than was run";
}

// Checks single table entries first, in each form, and then runs one long sweep through both forms
// and compares them bit for bit.
TEST_F(GeneratorsTest, SineReadsTheTableAtThePhaseAndItsTwoFormsAgree)
{
    ASSERT_NE(g_sineTable, nullptr);
    // Freq 0: the phase alone picks the entry; -0.25 wraps through the low 16 bits to 49152.
    struct Case {
        float phase;
        int entry;
    };
    for (bool sse2 : {true, false}) {
        g_hasSse2 = sse2 ? 1 : 0;
        // Must follow the change of the flag and come before Run, so that the next Sine gets a
        // class unit made for this form and not the one left by the previous pass.
        CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
        // The phase times 65536 is rounded to an integer, and its low 16 bits are the entry. 3 +
        // 1/65536 gives 196609, which is 3 x 65536 + 1, so entry 1. The last two cases are ties
        // and go to the even neighbour: 0.5 to 0 and 1.5 to 2.
        for (const Case& c : {Case{0.25f, 16384}, Case{-0.25f, 49152}, Case{0.5f, 32768}, Case{3.0f + 1.0f / 65536, 1},
                              Case{0.5f / 65536, 0}, Case{1.5f / 65536, 2}}) {
            SCOPED_TRACE(std::string(sse2 ? "sse2 " : "x87 ") + "phase " + std::to_string(c.phase));
            // With Freq 0 the phase never moves, so all 16 values, four frames of four lanes, must
            // be the same entry.
            const std::vector<float> out = Run(kGenSine, 4, [&c](int, int) { return std::make_pair(0.0f, c.phase); });
            for (float v : out)
                ASSERT_EQ(Bits(v), Bits(g_sineTable[c.entry]));
        }
    }
    // The checks above compare only with the table itself. These two pin its content, the peak at
    // a quarter turn and the trough at three quarters.
    EXPECT_EQ(g_sineTable[16384], 1.0f);
    EXPECT_EQ(g_sineTable[49152], -1.0f);

    // Over 500 frames Freq goes from about -0.13 up to 1.29 in lane 3, and the phase input from
    // -2.4 to about 6.2, so both forms meet negative sums and sums several turns long.
    Input sweep = [](int n, int lane) {
        return std::make_pair(0.00071f * float(n + 1) * float(lane + 1) - 0.13f, 0.0173f * float(n) - 2.4f);
    };
    g_hasSse2 = 1;
    CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
    const std::vector<float> sse = Run(kGenSine, 500, sweep);
    // The unit was freed just before the run, so a non-null pointer shows that the run built a new
    // one.
    EXPECT_NE(CInstSine::s_classUnit, nullptr);
    // cvtps2dq is the SSE2 instruction that turns four floats into integers at once. Finding it
    // here, and not after the second run, proves that two different forms were compared and not
    // one form with itself.
    EXPECT_NE(std::string(gen->GetCodeText().c_str()).find("cvtps2dq"), std::string::npos);
    g_hasSse2 = 0;
    CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
    const std::vector<float> x87 = Run(kGenSine, 500, sweep);
    EXPECT_EQ(std::string(gen->GetCodeText().c_str()).find("cvtps2dq"), std::string::npos);
    for (size_t k = 0; k < sse.size(); ++k)
        ASSERT_EQ(Bits(sse[k]), Bits(x87[k])) << "sample " << k / 4 << " lane " << k % 4;
}

TEST_F(GeneratorsTest, RampStepsAndLfosHoldBetweenEveryFourthSample)
{
    // Freq 0.5 adds 0.25 a frame, and the step is taken before the value is given, so frame 0
    // already shows 0.25. At frame 3 the sum reaches exactly 1 and wraps to 0, so the ramp never
    // gives 1.
    std::vector<float> out = Run(kGenRamp, 6, [](int, int) { return std::make_pair(0.5f, 0.0f); });
    const float ramp[6] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(out[size_t(n) * 4], ramp[n]) << "frame " << n;

    for (EGen kind : {kGenSineLfo, kGenRampLfo}) {
        SCOPED_TRACE(ModelKind(kind));
        // The phase input moves on every frame, although the LFOs should step only on every
        // fourth. A Sine LFO that read it in between would change its output and fail the hold
        // check.
        out = Run(kind, 40, [](int n, int lane) { return std::make_pair(0.01f * float(lane + 1), 0.001f * float(n)); });
        for (int n = 1; n < 40; ++n) {
            for (int lane = 0; lane < 4; ++lane) {
                const float now = out[size_t(n) * 4 + size_t(lane)];
                const float before = out[size_t(n - 1) * 4 + size_t(lane)];
                if (n % 4 == 0)
                    EXPECT_NE(now, before) << "frame " << n << " lane " << lane;
                else
                    EXPECT_EQ(Bits(now), Bits(before)) << "frame " << n << " lane " << lane;
            }
        }
    }
}

// Runs 12 frames, initialises lane 2 alone and runs 12 more with the same inputs. Lane 2 must
// repeat its first run bit for bit, while lane 1 must differ from its own at every frame.
TEST_F(GeneratorsTest, ALanesPhaseStartsAtZeroWhenTheLaneIsInitialised)
{
    for (EGen kind : {kGenSine, kGenRamp, kGenSineLfo, kGenRampLfo}) {
        SCOPED_TRACE(ModelKind(kind));
        const Input input = [](int, int lane) { return std::make_pair(0.02f * float(lane + 1), 0.0f); };
        const std::vector<float> first = Run(kind, 12, input);
        // Lane 2 initialised again: it starts over, the others go on.
        {
            CEngineLockGuard lock;  // lanes are set up under the engine lock
            // The call is made on the output's input and has to travel back along the link to
            // reach the generator's lane.
            output->GetInput(0)->R2L_InitLane(engine.NewCallId(), output->GetSoundProcess(), 2);
        }
        const std::vector<float> again = Continue(0, 12, input);
        for (int n = 0; n < 12; ++n) {
            EXPECT_EQ(Bits(again[size_t(n) * 4 + 2]), Bits(first[size_t(n) * 4 + 2])) << "frame " << n;
            // Lane 1 goes on from where it stopped. In the Ramp, Freq 0.04 adds 0.02 a frame and
            // ends the first run at 0.24, so the second begins with 0.26 where the first had 0.02.
            EXPECT_NE(again[size_t(n) * 4 + 1], first[size_t(n) * 4 + 1]) << "frame " << n;
        }
    }
}

TEST_F(GeneratorsTest, MonoCounterAdvancesOncePerRunAndResetsOnInputZero)
{
    auto* counter = Add(new CInstMonoCounter(&engine, Root(), counterSymbol.get(), 0, 0));
    output = AddOutput();
    Connect(counter, 0, output, 0);
    FullCompile(output);
    // Works out the address afresh on each call, from the process's current data and the counter's
    // offset, so it can be called again after a compile.
    auto cell = [&] {
        return reinterpret_cast<const float*>(output->GetSoundProcess()->GetData() + counter->R2L_GetOffset(0));
    };
    const float* out = cell();
    for (int n = 0; n < 5; ++n) {
        output->RunSampleRoutine(n);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(out[lane], float(n)) << "run " << n << " lane " << lane;
    }
    // A compile initialises the lanes but not the count. The process's data may move with it.
    FullCompile(output);
    out = cell();
    // The 0 passed here is the sample counter, not the count. Five runs gave 0 to 4, so the next
    // value is 5 whatever the sample counter says.
    output->RunSampleRoutine(0);
    EXPECT_EQ(out[0], 5.0f);
    // A trigger on input 1 leaves the count alone: the next run gives 6.
    counter->L2R_TriggerId(engine.NewCallId(), 1);
    output->RunSampleRoutine(1);
    EXPECT_EQ(out[0], 6.0f);
    counter->L2R_TriggerId(engine.NewCallId(), 0);
    // The reset takes effect in the trigger call itself, before any run. The run after it gives 0
    // and the one after that 1, as the count is given first and advanced afterwards.
    EXPECT_EQ(counter->GetCount()[3], 0.0f);
    output->RunSampleRoutine(2);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(out[lane], 0.0f);
    output->RunSampleRoutine(3);
    EXPECT_EQ(out[0], 1.0f);
}

// The impulse is wired straight to the output and gets no trigger: the lanes set up by the compile
// are enough to give a single 1 in all four lanes.
TEST_F(GeneratorsTest, AnImpulseGivesOneThenZeroOnAFreshLane)
{
    auto* impulse = Add(new CInstImpulse(&engine, Root(), polySourceSymbol.get(), 0, 0));
    output = AddOutput();
    Connect(impulse, 0, output, 0);
    FullCompile(output);
    const float* out = reinterpret_cast<const float*>(output->GetSoundProcess()->GetData() + impulse->R2L_GetOffset(0));
    const float expected[3] = {1.0f, 0.0f, 0.0f};
    for (int n = 0; n < 3; ++n) {
        output->RunSampleRoutine(n);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(out[lane], expected[n]) << "frame " << n << " lane " << lane;
    }
}

// Follows a voice from trigger to end: the impulse starts a process that also counts at the sink,
// a block of three samples is run, and advancing the engine by that block removes the process from
// both.
TEST_F(GeneratorsTest, ATriggerStartsOneImpulseVoiceThatEndsAfterTheNextBlock)
{
    auto* impulse = Add(new CInstImpulse(&engine, Root(), polySourceSymbol.get(), 0, 0));
    // This voice copies its input to its output unchanged, so the values read at the end are the
    // impulse's own.
    auto* voice = Add(new CCodeComponent(&engine, Root(), voiceSymbol.get(), "movaps xmm0,in0;movaps out0,xmm0;"));
    auto* sink = Add(new CInstPolyToMono(&engine, Root(), polyToMonoSymbol.get(), 0, 0));
    auto* running = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
    Connect(impulse, 0, voice, 0);
    Connect(voice, 0, sink, 0);
    Connect(sink, 0, running, 0);
    Activate(running);
    impulse->L2R_TriggerId(engine.NewCallId(), 0);  // before any compile: no section, silence
    EXPECT_EQ(sink->GetProcessCount(), 0);
    // Advances until the impulse holds no process from the early trigger, so that the counts in
    // the rounds below start from zero.
    while (impulse->GetProcessCount() > 0)
        engine.AdvanceSoundProcesses(1);
    engine.RebuildCode(false);
    ASSERT_EQ(impulse->GetSectionCount(), 1);

    // The second round shows that the impulse can be fired again once its voice has ended, and
    // that the new voice starts with a fresh 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("impulse " + std::to_string(round + 1));
        impulse->L2R_TriggerId(engine.NewCallId(), 0);
        ASSERT_EQ(impulse->GetProcessCount(), 1);
        EXPECT_TRUE(impulse->IsBusy());
        CSoundProcess* process = impulse->GetProcess(0);
        EXPECT_EQ(sink->GetProcessCount(), 1);
        impulse->L2R_TriggerId(engine.NewCallId(), 0);  // still sounding: nothing
        EXPECT_EQ(impulse->GetProcessCount(), 1);
        // The same pointer as before the second trigger: the sounding voice was kept, not ended
        // and replaced by another, which the count alone would not show.
        EXPECT_EQ(impulse->GetProcess(0), process);

        // The whole block runs before the engine advances the processes.
        std::vector<float> mono;
        for (int n = 0; n < 3; ++n) {
            running->RunSampleRoutine(n);
            mono.push_back(running->GetOutValue(0)[0]);
        }
        EXPECT_EQ(mono, (std::vector<float>{1.0f, 0.0f, 0.0f}));
        // Advances by the three samples just run. The voice still counts until this call, and only
        // then do the impulse and the sink let it go.
        engine.AdvanceSoundProcesses(3);
        EXPECT_EQ(impulse->GetProcessCount(), 0);
        EXPECT_FALSE(impulse->IsBusy());
        EXPECT_EQ(sink->GetProcessCount(), 0);
    }
}
