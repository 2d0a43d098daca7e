// The code of "Slider" and "ADSR Ctrl": both texts assemble to the bytes GNU as makes of the
// same lines; a code build writes the lane values against a Python oracle of steps() (exact
// decimal powers) and registers the ADSR's stage cells once; the ADSR routine runs in the
// arena over four lanes with parameters of their own and follows a numpy float32 model of its
// stage machine to the freed lanes; behind "Poly to Mono" the voices run with the declared
// values, unregistered, and a drag waits for the next build.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "components/graphics/controls/PanelControls.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/EngineLock.h"
#include "engine/EnvelopeStageRef.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

// The stage machine and steps(): "params A D S R ..." prints per set the steps of A, D and R
// and the five lane words (sustain, attack, decay, release, relSamples) in hex; "run frames
// then per lane A D S R release-frame rcp-hex" prints per frame and lane "value:stage".
// steps(p) = trunc((100000^p - 1) x f32(4.00004) + 1) with the power exact to 60 digits.
const char* kCtrlModel = R"(
import sys
import numpy as np
from decimal import Decimal, getcontext
getcontext().prec = 60
f = np.float32
F4 = Decimal(float(f(4.00004)))
def steps(p):
    return int((Decimal(100000) ** Decimal(float(f(p))) - 1) * F4 + 1)
def params(A, D, S, R):
    S = f(S)
    sa, sd, sr = steps(A), steps(D), steps(R)
    return (sa, sd, sr, S, f(4.0 / max(4, sa)), f(-(1.0 - float(S)) / sd * 4.0), f(-(float(S) / sr) * 4.0),
            f(-max(1, sr // 4)))
def hexf(x):
    return '%08x' % np.array([x], dtype=np.float32).view(np.uint32)[0]
if sys.argv[1] == 'params':
    a = [float(x) for x in sys.argv[2:]]
    for k in range(0, len(a), 4):
        p = params(*a[k:k + 4])
        print(p[0], p[1], p[2], ' '.join(hexf(x) for x in p[3:]))
    sys.exit(0)
frames = int(sys.argv[2])
zero, one = f(0), f(1)
cols = []
for lane in range(4):
    A, D, S, R, rel, rcp = sys.argv[3 + 6 * lane: 9 + 6 * lane]
    _, _, _, S, attack, decay, release, _ = params(float(A), float(D), float(S), float(R))
    rel = int(rel)
    rcp = np.array([int(rcp, 16)], dtype=np.uint32).view(np.float32)[0]
    value, stage, bcalc = zero, one, zero
    col = []
    for n in range(frames):
        if n == rel:
            stage = f(4)
        if n % 4 != 0:
            col.append((value, stage)); continue
        v, s = value, stage
        inA = 0.5 <= s <= 1.5; inD = 1.5 <= s <= 2.5; inS = 2.5 <= s <= 3.5; inR = 3.5 <= s <= 4.5
        v = f(v + (attack if inA else zero))
        v = f(v + (decay if inD else zero))
        v = f((zero if inS else v) + (S if inS else zero))
        v = f(v + (release if s >= 3.5 else zero))
        s2 = f(stage + (one if (inA and not (v < one)) else zero))
        s2 = f(s2 + (one if (inD and v <= S) else zero))
        s2 = f(s2 + (one if (inR and v <= zero) else zero))
        stage = s2
        first = inR and bcalc <= 0.5
        release = f((zero if first else release) + (f(rcp * value) if first else zero))
        bcalc = f((zero if first else bcalc) + (one if first else zero))
        if not (stage <= 4.5):
            v = zero
        value = v
        col.append((value, stage))
    cols.append(col)
for n in range(frames):
    print(' '.join('%s:%d' % (hexf(cols[l][n][0]), int(cols[l][n][1])) for l in range(4)))
)";

struct SParams {
    float a, d, s, r;
};

std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

class PanelControlsCodeTest : public CodeBuildFixture {
protected:
    template <class C>
    C* Make(int typeId)
    {
        auto* c = dynamic_cast<C*>(Root()->CreateInst(&engine, Root(), typeId, 2, 2));
        EXPECT_NE(c, nullptr);
        if (c)
            Root()->GetSchematic()->AddComponent(c);
        return c;
    }
    // The component into an output device, compiled (the lanes of the device's process
    // initialised).
    CTestOutput* Build(CInstCustom* c)
    {
        CTestOutput* output = AddOutput();
        Connect(c, 0, output, 0);
        FullCompile(output);
        EXPECT_GT(output->GetSampleCodeLength(), 0);
        return output;
    }
};

// Our assembler's text as GNU as lines: variables and outputs at their data offsets from EBP
// ({disp32}: ours always writes four bytes), the register move in its load form, and the small
// constants of "and" and "cmp" as symbols defined after use, so that as keeps the 32-bit
// immediate forms our assembler writes for EAX.
std::string GasLines(const CInstDynBase2* c)
{
    const CCodeUnit* unit = c->GetCodeUnit();
    std::string out = ".intel_syntax noprefix\n";
    std::string equs;
    std::stringstream text(std::string(c->GetCodeText()));
    std::string statement;
    const std::regex name(R"([A-Za-z_][A-Za-z0-9_]*)");
    while (std::getline(text, statement, ';')) {
        if (statement.rfind("float ", 0) == 0 || statement.empty())
            continue;
        if (statement.rfind("end:", 0) == 0) {
            out += "lend:\n";
            statement = statement.substr(4);
        }
        std::string line;
        bool memory = false;
        const size_t space = statement.find(' ');
        const std::string mnemonic = statement.substr(0, space);
        std::string operands = statement.substr(space + 1);
        std::string rebuilt;
        std::sregex_iterator it(operands.begin(), operands.end(), name), end;
        size_t last = 0;
        for (; it != end; ++it) {
            rebuilt += operands.substr(last, size_t(it->position()) - last);
            const std::string word = it->str();
            last = size_t(it->position() + it->length());
            int offset = -1;
            if (word == "out0")
                offset = const_cast<CInstDynBase2*>(c)->R2L_GetOffset(0);
            else if (CVar* var = unit->FindVar(word.c_str()))
                offset = var->GetDataOffset();
            if (word == "end") {
                rebuilt += "lend";
            } else if (offset >= 0) {
                rebuilt += FormatString("[ebp+%d]", offset).str();
                memory = true;
            } else {
                rebuilt += word;
            }
        }
        rebuilt += operands.substr(last);
        if ((mnemonic == "and" || mnemonic == "cmp") && rebuilt.find("eax,") == 0) {
            const std::string value = rebuilt.substr(4);
            rebuilt = "eax, offset imm" + value;
            equs += ".equ imm" + value + ", " + value + "\n";
        }
        if (mnemonic == "mov")
            line = "{load} ";
        if (memory)
            line = "{disp32} ";
        out += line + mnemonic + " " + rebuilt + "\n";
    }
    return out + equs;
}

}  // namespace

TEST_F(PanelControlsCodeTest, BothTextsAssembleToTheBytesOfGnuAs)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    CEngineLockGuard build;
    for (int typeId : {TypeId::Slider, TypeId::ADSRCtrl}) {
        SCOPED_TRACE(typeId);
        auto* c = Make<CInstHandleEditor>(typeId);
        ASSERT_NE(c, nullptr);
        int cursor = 0x1040;
        c->R2L_AllocateOffsets(engine.NewCallId(), &cursor, 0);
        std::vector<BYTE> buffer(4096);
        int pos = 0;
        c->R2L_Compile(engine.NewCallId(), nullptr, stage1, buffer.data(), &pos, 0);
        buffer.resize(size_t(pos));
        ASSERT_GT(pos, 0);
        const std::string gas = GasLines(c);
        EXPECT_EQ(zvtest::Hex(buffer), zvtest::Hex(zvtest::GasAssemble(gas))) << gas;
    }
}

TEST_F(PanelControlsCodeTest, ACodeBuildWritesTheLaneValuesAndRegistersTheStageOnce)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    const SParams sets[] = {{0.0f, 0.0f, 0.0f, 0.0f},     {1.0f, 1.0f, 1.0f, 1.0f},  {0.5f, 0.25f, 0.6f, 0.02f},
                            {0.04f, 0.7f, 0.3f, 0.049f}, {0.1f, 0.9f, 1.0f, 0.2f}, {0.05f, 0.3f, 0.45f, 0.06f}};
    std::vector<std::string> args = {"params"};
    for (const SParams& p : sets) {
        for (float v : {p.a, p.d, p.s, p.r})
            args.push_back(Num(v));
    }
    std::istringstream oracle(zvtest::RunPython(kCtrlModel, args));
    auto* adsr = Make<CInstADSRCtrl>(TypeId::ADSRCtrl);
    ASSERT_NE(adsr, nullptr);
    CTestOutput* output = Build(adsr);
    const char* names[] = {"sustain", "attack", "decay", "release", "relSamples"};
    for (const SParams& p : sets) {
        SCOPED_TRACE(testing::Message() << "A " << p.a << " D " << p.d << " S " << p.s << " R " << p.r);
        long long steps[3];
        std::string words[5];
        ASSERT_TRUE(oracle >> steps[0] >> steps[1] >> steps[2] >> words[0] >> words[1] >> words[2] >> words[3] >>
                    words[4]);
        EXPECT_EQ(CInstADSRCtrl::Steps(p.a), steps[0]);
        EXPECT_EQ(CInstADSRCtrl::Steps(p.d), steps[1]);
        EXPECT_EQ(CInstADSRCtrl::Steps(p.r), steps[2]);
        adsr->SetParameters(p.a, p.d, p.s, p.r);
        FullCompile(output);  // a build writes what the component holds now
        CSoundProcess* process = output->GetSoundProcess();  // a build may make a new one
        ASSERT_NE(process, nullptr);
        {
            // A lane initialised again (the next build over the same process) adds no item.
            CEngineLockGuard lock;
            adsr->OnLaneInit(engine.NewCallId(), process, 2, 0);
        }
        for (int lane = 0; lane < 4; ++lane) {
            for (int k = 0; k < 5; ++k) {
                const float* cell = adsr->LaneCell(process, lane, names[k]);
                ASSERT_NE(cell, nullptr) << names[k];
                EXPECT_EQ(FormatString("%08x", unsigned(Bits(*cell))).str(), words[k]) << names[k] << " lane " << lane;
            }
            EXPECT_LE(*adsr->LaneCell(process, lane, "relSamples"), -1.0f);
            EXPECT_LE(*adsr->LaneCell(process, lane, "attack"), 1.0f);
            // Registered once however often the lane was initialised.
            ASSERT_EQ(process->GetLaneItemCount(lane), 1);
            EXPECT_EQ(process->m_laneItems[lane][0]->m_pStage, adsr->LaneCell(process, lane, "stage"));
        }
    }
    // The two ends of steps(): A = 0 attacks in one update, A = 1 over 400,001 samples.
    EXPECT_EQ(CInstADSRCtrl::Steps(0.0f), 1);
    EXPECT_EQ(CInstADSRCtrl::Steps(1.0f), 400001);
    EXPECT_EQ(CInstADSRCtrl::LaneValues(0.0f, 0.5f, 0.5f, 0.5f).attack, 1.0f);
    EXPECT_EQ(CInstADSRCtrl::LaneValues(1.0f, 0.5f, 0.5f, 0.5f).attack, float(4.0L / 400001.0L));
    EXPECT_EQ(CInstADSRCtrl::LaneValues(0.5f, 0.5f, 0.5f, 0.0f).relSamples, -1.0f);
}

TEST_F(PanelControlsCodeTest, TheSliderValueReachesTheLanesAtTheNextBuildOnly)
{
    auto* slider = Make<CInstSlider>(TypeId::Slider);
    ASSERT_NE(slider, nullptr);
    CTestOutput* output = Build(slider);
    CSoundProcess* process = output->GetSoundProcess();
    auto outputCells = [&] {
        process = output->GetSoundProcess();  // a build may make a new process
        return reinterpret_cast<const float*>(process->GetData() + slider->R2L_GetOffset(0));
    };
    const float* out = outputCells();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(*slider->LaneCell(process, lane, "value"), 0.5f);
    output->RunSampleRoutine(0);
    EXPECT_EQ(out[3], 0.5f);
    // A drag changes the component, not the running code, until the next build.
    slider->SetValue(0.8f);
    output->RunSampleRoutine(1);
    EXPECT_EQ(out[0], 0.5f);
    FullCompile(output);
    out = outputCells();
    output->RunSampleRoutine(2);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(out[lane], 0.8f);
}

// Four lanes: A = 0 with a small R released in sustain; attack of 9 samples released during
// it with S = 0 and D = 0; an attack of exactly 4 samples with S = 1; R = 0 released in sustain.
TEST_F(PanelControlsCodeTest, TheADSRRoutineFollowsTheFloat32ModelToTheFreedLanes)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    const SParams lanes[4] = {{0.0f, 0.3f, 0.6f, 0.02f}, {0.1f, 0.0f, 0.0f, 0.1f}, {0.05f, 0.1f, 1.0f, 0.15f},
                              {0.2f, 0.2f, 0.5f, 0.0f}};
    const int releases[4] = {150, 6, 60, 120};
    const int frames = 200;
    auto* adsr = Make<CInstADSRCtrl>(TypeId::ADSRCtrl);
    ASSERT_NE(adsr, nullptr);
    CTestOutput* output = Build(adsr);
    CSoundProcess* process = output->GetSoundProcess();
    std::vector<std::string> args = {"run", std::to_string(frames)};
    {
        CEngineLockGuard lock;  // lanes are set up under the engine lock, as a build does
        for (int lane = 0; lane < 4; ++lane) {
            const SParams& p = lanes[lane];
            adsr->SetParameters(p.a, p.d, p.s, p.r);
            adsr->OnLaneInit(engine.NewCallId(), process, lane, 0);
            // The release step's reciprocal estimate is this processor's own.
            const float rcp = _mm_cvtss_f32(_mm_rcp_ps(_mm_set1_ps(*adsr->LaneCell(process, lane, "relSamples"))));
            for (float v : {p.a, p.d, p.s, p.r})
                args.push_back(Num(v));
            args.push_back(std::to_string(releases[lane]));
            args.push_back(FormatString("%08x", unsigned(Bits(rcp))).str());
            EXPECT_EQ(process->GetLaneItemCount(lane), 1);
        }
    }
    std::istringstream model(zvtest::RunPython(kCtrlModel, args));
    const float* out = reinterpret_cast<const float*>(process->GetData() + adsr->R2L_GetOffset(0));
    for (int n = 0; n < frames; ++n) {
        for (int lane = 0; lane < 4; ++lane) {
            if (releases[lane] == n) {
                CEngineLockGuard lock;  // a note-off releases its lane under the engine lock
                process->ReleaseLane(short(lane));
            }
        }
        output->RunSampleRoutine(n);
        for (int lane = 0; lane < 4; ++lane) {
            std::string word;
            ASSERT_TRUE(model >> word);
            const float want = FromBits(DWORD(std::stoul(word.substr(0, 8), nullptr, 16)));
            const int stage = std::stoi(word.substr(9));
            ASSERT_EQ(Bits(out[lane]), Bits(want))
                << "frame " << n << " lane " << lane << ": " << out[lane] << " model " << want;
            ASSERT_EQ(int(*adsr->LaneCell(process, lane, "stage")), stage) << "frame " << n << " lane " << lane;
            // Finite and never below 0; the last attack update may pass 1 by less than its step.
            ASSERT_TRUE(out[lane] >= 0.0f && out[lane] < 2.0f) << "frame " << n << " lane " << lane;
        }
    }
    // Every lane was released and has ended: stage 5, output 0, freed at the next advance.
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(int(*adsr->LaneCell(process, lane, "stage")), 5) << lane;
        EXPECT_EQ(out[lane], 0.0f) << lane;
    }
    process->AdvanceLanes(1);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_TRUE(process->m_laneFree[lane]) << lane;
}

// ----- behind "Poly to Mono" -----

namespace {

class PanelControlsPolyTest : public PanelControlsCodeTest {
protected:
    PanelControlsPolyTest()
        : midiToPolySymbol(polytest::MidiToPolySymbol()),
          polyToMonoSymbol(polytest::PolyToMonoSymbol()),
          mulSymbol(modeltest::MakeSymbol(989, {{CT_POLY, 0, 1}, {CT_POLY, 0, 3}}, {{CT_POLY, 4, 1}}))
    {
    }
    // MIDI to Poly frequency x the control -> Poly to Mono -> the running output device.
    void BuildSection(CInstCustom* control)
    {
        source = Add(new CInstMidiToPoly(&engine, Root(), midiToPolySymbol.get(), 0, 0));
        auto* mul = Add(new CCodeComponent(&engine, Root(), mulSymbol.get(),
                                           "movaps xmm0,in0;mulps xmm0,in1;movaps out0,xmm0;"));
        sink = Add(new CInstPolyToMono(&engine, Root(), polyToMonoSymbol.get(), 0, 0));
        output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
        Connect(source, 0, mul, 0);
        Connect(control, 0, mul, 1);
        Connect(mul, 0, sink, 0);
        Connect(sink, 0, output, 0);
        Activate(output);
        engine.RebuildCode(false);
    }
    void Midi(int status, int note) { source->L2R_MidiEvent(engine.NewCallId(), status, 1, note, 100, 0); }

    std::unique_ptr<CSymbol> midiToPolySymbol;
    std::unique_ptr<CSymbol> polyToMonoSymbol;
    std::unique_ptr<CSymbol> mulSymbol;
    CInstMidiToPoly* source = nullptr;
    CInstPolyToMono* sink = nullptr;
    polytest::CRunningOutput* output = nullptr;
};

}  // namespace

// No lane-initialisation pass arrives behind "Poly to Mono": a voice runs the declared values
// (attack 0.0005 per update, whatever A the component holds), its stage is not registered,
// and a note-off frees it at the next block without a release.
TEST_F(PanelControlsPolyTest, BehindPolyToMonoVoicesRunTheDeclaredValuesUnregistered)
{
    auto* adsr = Make<CInstADSRCtrl>(TypeId::ADSRCtrl);
    ASSERT_NE(adsr, nullptr);
    adsr->SetParameters(0.0f, 0.5f, 0.5f, 0.5f);  // would attack to 1 in one update
    BuildSection(adsr);
    Midi(144, 69);
    ASSERT_EQ(source->GetProcessCount(), 1);
    CSoundProcess* voices = source->GetProcess(0);
    EXPECT_EQ(voices->GetLaneItemCount(0), 0);
    const float* env = reinterpret_cast<const float*>(voices->GetData() + adsr->R2L_GetOffset(0));
    output->RunSampleRoutine(0);
    EXPECT_EQ(env[0], 0.0005f);
    EXPECT_EQ(*adsr->LaneCell(voices, 0, "attack"), 0.0005f);
    EXPECT_EQ(*adsr->LaneCell(voices, 0, "relSamples"), -500.0f);
    engine.AdvanceSoundProcesses(1);
    Midi(128, 69);
    output->RunSampleRoutine(1);
    engine.AdvanceSoundProcesses(1);
    EXPECT_EQ(source->GetProcessCount(), 0);
}

TEST_F(PanelControlsPolyTest, BehindPolyToMonoTheSliderGivesItsDeclaredValue)
{
    auto* slider = Make<CInstSlider>(TypeId::Slider);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(0.25f);
    BuildSection(slider);
    Midi(144, 69);
    ASSERT_EQ(source->GetProcessCount(), 1);
    CSoundProcess* voices = source->GetProcess(0);
    output->RunSampleRoutine(0);
    const float* value = reinterpret_cast<const float*>(voices->GetData() + slider->R2L_GetOffset(0));
    EXPECT_EQ(value[0], 1.0f);
}
