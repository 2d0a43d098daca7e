// The stream compile protocol end to end: text components, a value tap and a stream input
// with several links compiled by an output device and run in the arena against a numpy
// float32 reference; value changes without a rebuild; a feedback loop through a one-sample
// delay; stream typing of generic connectors; a relink whose routine does not fit; and the
// state blocks and member calls that generated code reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "components/shared/CodeState.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// A Float output whose value the test sets; a new value is sent at once (SendTrigger writes
// it into the value tap's cells).
class CFloatValue : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float R2L_GetFloat(int, short) override { return m_value; }
    void Set(float value)
    {
        m_value = value;
        GetOutput(0)->SendTrigger(NewCallId());
    }
    float m_value = 0.0f;
};

// A sink of a concrete stream type: told that its input's links changed, it sends the type
// up its input, as the poly and mono sinks of the signal path do.
class CTypedSink : public CInstDynBase2 {
public:
    CTypedSink(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, int type)
        : CInstDynBase2(engine, parent, symbol, 0, 0), m_type(type)
    {
    }
    void L2R_InOutTypeChanged(int, short) override
    {
        const int id = NewCallId();
        for (int k = 0; k < GetInputCount(); ++k)
            GetInput(k)->R2L_SetInOutType(id, m_type);
    }
    int m_type;
};

// Shares a block of state with its code and is called back from it once per frame.
struct SCounterState {
    float gain[4];
    DWORD calls;
};

class CCallingCode : public CInstDynBase2 {
public:
    CCallingCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol)
        : CInstDynBase2(engine, parent, symbol, 0, 0)
    {
        for (int lane = 0; lane < 4; ++lane)
            m_state->gain[lane] = 0.5f * float(lane + 1);
        m_call.Bind<CCallingCode, &CCallingCode::Tick>(this);
        // out0 = the state's four gains; out1 lane 0 = what Tick answers, lane 1 = ECX after
        // the call (the routine's sample counter).
        m_codeText = FormatString("mov eax,%d;movaps xmm0,[eax];movaps out0,xmm0;", int(m_state.Address()));
        m_codeText += m_call.Text();
        m_codeText += "mov out1[0],eax;mov eax,ecx;mov out1[1],eax;";
        CompileCode();
    }
    DWORD Tick()
    {
        m_state->calls += 1;
        return m_state->calls * 10;
    }
    CCodeState<SCounterState> m_state;
    CCodeCall m_call;
};

class StreamCompileTest : public CodeBuildFixture {
protected:
    StreamCompileTest()
        : floatSymbol(modeltest::MakeSymbol(973, {}, {{CT_FLOAT, 4, 1}})),
          mixSymbol(modeltest::MakeSymbol(974, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 4, 1}})),
          genericSymbol(modeltest::MakeSymbol(975, {{CT_STREAM, 0, 1}}, {{CT_STREAM, 4, 1}})),
          polySinkSymbol(modeltest::MakeSymbol(976, {{CT_POLY, 0, 1}}, {})),
          monoSinkSymbol(modeltest::MakeSymbol(977, {{CT_MONO, 0, 1}}, {})),
          twoOutSymbol(modeltest::MakeSymbol(978, {}, {{CT_MONO, 4, 1}, {CT_MONO, 4, 3}}))
    {
    }

    // Floats as their bit patterns, so that a comparison is exact and a NaN shows.
    static DWORD Bits(float f)
    {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    }

    std::unique_ptr<CSymbol> floatSymbol;
    std::unique_ptr<CSymbol> mixSymbol;
    std::unique_ptr<CSymbol> genericSymbol;
    std::unique_ptr<CSymbol> polySinkSymbol;
    std::unique_ptr<CSymbol> monoSinkSymbol;
    std::unique_ptr<CSymbol> twoOutSymbol;
};

// The float32 reference of the chain below, frame by frame, from numpy: one line of bit
// patterns (hex) per frame.
const char* const kChainReference = R"(
import sys
import numpy as np
f = np.float32
acc1, step = f(0.0), f(0.01)
acc2, k = f(0.5), f(0.999)
g = f(-0.25)
frames, change_at = int(sys.argv[1]), int(sys.argv[2])
gains = [f(sys.argv[3]), f(sys.argv[4])]
for n in range(frames):
    acc1 = f(acc1 + step)
    acc2 = f(acc2 * k)
    o3 = f(f(acc1 * acc1) * g)
    s = f(f(acc1 + acc2) + o3)
    out = f(s * gains[0 if n < change_at else 1])
    print('%08x' % np.array([out], dtype=np.float32).view(np.uint32)[0])
)";

}  // namespace

TEST_F(StreamCompileTest, AChainWithAValueTapAndThreeLinksRunsLikeTheFloat32Reference)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    CCodeComponent* ramp = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                  "float acc=0.0; float step=0.01; movaps xmm0,acc;"
                                                  "addps xmm0,step; movaps acc,xmm0; movaps out0,xmm0;"));
    CCodeComponent* decay = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                   "float acc=0.5; float k=0.999; movaps xmm0,acc;"
                                                   "mulps xmm0,k; movaps acc,xmm0; movaps out0,xmm0;"));
    CCodeComponent* square = AddCode("float g=-0.25; movaps xmm0,in0; mulps xmm0,in0; mulps xmm0,g; movaps out0,xmm0;");
    CCodeComponent* mixer = Add(new CCodeComponent(&engine, Root(), mixSymbol.get(),
                                                   "movaps xmm0,in0; mulps xmm0,in1; movaps out0,xmm0;"));
    CFloatValue* gain = Add(new CFloatValue(&engine, Root(), floatSymbol.get(), 0, 0));
    gain->m_value = 0.75f;
    CTestOutput* output = AddOutput();
    Connect(ramp, 0, square, 0);
    Connect(ramp, 0, mixer, 0);
    Connect(decay, 0, mixer, 0);
    Connect(square, 0, mixer, 0);
    Connect(gain, 0, mixer, 1);
    Connect(mixer, 0, output, 0);
    FullCompile(output);
    ASSERT_GT(output->GetSampleCodeLength(), 0);

    const int frames = 256;
    const int changeAt = 128;
    std::istringstream reference(zvtest::RunPython(
        kChainReference, {std::to_string(frames), std::to_string(changeAt), "0.75", "2.0"}));
    const BYTE* data = output->GetSoundProcess()->GetData();
    const int tap = mixer->GetInput(1)->R2L_GetOffset();
    const std::vector<BYTE> before = Bytes(output->GetSampleCode(), output->GetSampleCodeLength());
    for (int n = 0; n < frames; ++n) {
        if (n == changeAt) {
            // A new value reaches every lane of the tap at once, without a rebuild.
            gain->Set(2.0f);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ(reinterpret_cast<const float*>(data + tap)[lane], 2.0f) << "lane " << lane;
        }
        output->RunSampleRoutine(n);
        std::string line;
        ASSERT_TRUE(std::getline(reference, line));
        const DWORD expected = DWORD(std::stoul(line, nullptr, 16));
        const float* lanes = output->GetOutValue(0);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(Bits(lanes[lane]), expected) << "frame " << n << " lane " << lane;
    }
    EXPECT_EQ(Bytes(output->GetSampleCode(), output->GetSampleCodeLength()), before);

    // The summing code of the three links: movaps, addps, addps, movaps at [ebp+disp32].
    const int mix = mixer->GetInput(0)->R2L_GetOffset();
    const int sources[3] = {ramp->R2L_GetOffset(0), decay->R2L_GetOffset(0), square->R2L_GetOffset(0)};
    std::vector<BYTE> sum;
    auto put = [&sum](BYTE op, int offset) {
        sum.insert(sum.end(), {0x0F, op, 0x85});
        for (int b = 0; b < 4; ++b)
            sum.push_back(BYTE(offset >> (8 * b)));
    };
    put(0x28, sources[0]);
    put(0x58, sources[1]);
    put(0x58, sources[2]);
    put(0x29, mix);
    const BYTE* code = output->GetSampleCode();
    const BYTE* found = std::search(code, code + output->GetSampleCodeLength(), sum.begin(), sum.end());
    ASSERT_NE(found, code + output->GetSampleCodeLength()) << "summing code not in the routine";
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    const std::vector<std::string> lines = zvtest::ObjdumpIntel(sum);
    const std::vector<std::string> expected = {
        FormatString("0: movaps xmm0,XMMWORD PTR [ebp+0x%x]", sources[0]).str(),
        FormatString("7: addps xmm0,XMMWORD PTR [ebp+0x%x]", sources[1]).str(),
        FormatString("e: addps xmm0,XMMWORD PTR [ebp+0x%x]", sources[2]).str(),
        FormatString("15: movaps XMMWORD PTR [ebp+0x%x],xmm0", mix).str(),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(StreamCompileTest, AFeedbackLoopThroughAOneSampleDelayReadsThePreviousSample)
{
    CCodeComponent* adder = AddCode("float one=1.0; movaps xmm0,in0; addps xmm0,one; movaps out0,xmm0;");
    CCodeComponent* delay = AddCode("float mem=0.0; stage 2; movaps xmm0,in0; movaps mem,xmm0;"
                                    "stage 3; movaps xmm0,mem; movaps out0,xmm0;");
    CTestOutput* output = AddOutput();
    Connect(delay, 0, adder, 0);
    Connect(adder, 0, delay, 0);
    Connect(adder, 0, output, 0);
    FullCompile(output);
    // Each component once, whichever way round the loop the requests came.
    EXPECT_EQ(adder->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(delay->R2L_GetOffset(0), 0x1050);
    EXPECT_EQ(output->GetSampleCodeLength(), 3 + 3 * 7 + 4 * 7 + 2);
    for (int n = 0; n < 16; ++n) {
        output->RunSampleRoutine(n);
        ASSERT_EQ(*output->GetOutValue(0), float(n + 1)) << "frame " << n;
    }
}

TEST_F(StreamCompileTest, SinksRetypeAChainOfGenericStreamConnectorsAndUnlinkingUndoesIt)
{
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"poly", CT_POLY}, {"mono", CT_MONO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCodeComponent* first = Add(new CCodeComponent(&engine, Root(), genericSymbol.get(), ""));
        CCodeComponent* second = Add(new CCodeComponent(&engine, Root(), genericSymbol.get(), ""));
        CTypedSink* sink = Add(new CTypedSink(&engine, Root(), c.type == CT_POLY ? polySinkSymbol.get()
                                                                                 : monoSinkSymbol.get(), c.type));
        // Both ends told, as the editor's link action tells them.
        auto link = [this](CInstCustom* from, CInstCustom* to) {
            CLink* made = Connect(from, 0, to, 0);
            from->GetOutput(0)->NotifyLinksChanged();
            to->GetInput(0)->NotifyLinksChanged();
            return made;
        };
        link(first, second);
        EXPECT_EQ(second->GetInput(0)->GetTypeId(), CT_STREAM);
        CLink* last = link(second, sink);
        EXPECT_EQ(second->GetOutput(0)->GetTypeId(), c.type);
        EXPECT_EQ(second->GetInput(0)->GetTypeId(), c.type);
        EXPECT_EQ(first->GetOutput(0)->GetTypeId(), c.type);
        EXPECT_EQ(first->GetInput(0)->GetTypeId(), c.type);

        last->Detach(true);
        EXPECT_EQ(second->GetOutput(0)->GetTypeId(), CT_STREAM);
        EXPECT_EQ(second->GetInput(0)->GetTypeId(), CT_STREAM);
        EXPECT_EQ(first->GetOutput(0)->GetTypeId(), CT_STREAM);
        EXPECT_EQ(first->GetInput(0)->GetTypeId(), CT_STREAM);
        delete last;
    }
}

TEST_F(StreamCompileTest, ARelinkWhoseRoutineDoesNotFitLeavesThePreviousRoutineRunning)
{
    CCodeComponent* constant = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                      "float c=0.5; movaps xmm0,c; movaps out0,xmm0;"));
    CTestOutput* output = AddOutput(2, false, 4096);
    Connect(constant, 0, output, 0);
    FullCompile(output);
    const std::vector<BYTE> before = Bytes(output->GetSampleCode(), 4096);
    const int length = output->GetSampleCodeLength();

    // A component too long for the buffer, linked after the layout (so laid out by the next
    // full compile only): its relink would pass the capacity.
    std::string longText;
    for (int k = 0; k < 2100; ++k)
        longText += "fld1;";
    CCodeComponent* big = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), longText + "fld1;"));
    {
        CEngineLockGuard lock;  // as the code build holds it
        int cursor = 0x1040;
        big->R2L_AllocateOffsets(engine.NewCallId(), &cursor, 0);
    }
    Connect(big, 0, output, 1);
    CMessageRecorder messages;
    output->Compile(engine.NewCallId());
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "CTestOutput::Compile> error: code>4096");
    EXPECT_EQ(Bytes(output->GetSampleCode(), 4096), before);
    EXPECT_EQ(output->GetSampleCodeLength(), length);
    output->RunSampleRoutine(0);
    EXPECT_EQ(*output->GetOutValue(0), 0.5f);

    // A relink that fits replaces it.
    Root()->GetSchematic()->RemoveComponent(big);
    delete big;
    messages.Clear();
    output->Compile(engine.NewCallId());
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(output->GetSampleCodeLength(), length);
}

TEST_F(StreamCompileTest, CodeLaidOutPastTheDataBlockIsRefusedAndThePreviousRoutineStays)
{
    CCodeComponent* constant = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                      "float c=0.5; movaps xmm0,c; movaps out0,xmm0;"));
    CTestOutput* output = AddOutput();
    Connect(constant, 0, output, 0);
    FullCompile(output);
    const int blockBytes = output->GetSoundProcess()->GetDataSize();
    const std::vector<BYTE> sample = Bytes(output->GetSampleCode(), 4096);
    const std::vector<BYTE> init = Bytes(output->GetInitCode(), 4096);

    // Laid out by an earlier, larger layout, then linked in: a relink over the current block
    // would write its cells past the block's end.
    CCodeComponent* stale = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                   "float v=1.0; stage 0; movaps xmm0,v; movaps out0,xmm0;"));
    stale->SetCaption("stale");
    {
        CEngineLockGuard lock;  // as the code build holds it
        int cursor = 0x8000;
        stale->R2L_AllocateOffsets(engine.NewCallId(), &cursor, 0);
    }
    Connect(stale, 0, output, 1);
    CMessageRecorder messages;
    output->Compile(engine.NewCallId());
    ASSERT_EQ(messages.Count(), 1);  // once for both routines
    EXPECT_EQ(messages.Texts()[0],
              FormatString("CInstDynBase2::R2L_Compile> error: data size %d>%d\r\ncaption=stale", 0x8020, blockBytes));
    EXPECT_EQ(Bytes(output->GetSampleCode(), 4096), sample);
    EXPECT_EQ(Bytes(output->GetInitCode(), 4096), init);

    // A full compile lays it out inside the new block.
    messages.Clear();
    FullCompile(output);
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_LE(stale->Offset("v") + 16, output->GetSoundProcess()->GetDataSize());
    output->RunSampleRoutine(0);
    EXPECT_EQ(*output->GetOutValue(1), 1.0f);
}

TEST_F(StreamCompileTest, GeneratedCodeReadsItsStateBlockAndCallsBackIntoTheComponent)
{
    CCallingCode* calling = Add(new CCallingCode(&engine, Root(), twoOutSymbol.get()));
    ASSERT_TRUE(calling->m_call.IsBound());
    ASSERT_NE(calling->m_state.Get(), nullptr);
    EXPECT_TRUE(ArenaContains(calling->m_state.Get()));
    EXPECT_LT(calling->m_state.Address(), 0x80000000u);
    CTestOutput* output = AddOutput();
    Connect(calling, 0, output, 0);
    Connect(calling, 1, output, 1);
    FullCompile(output);
    ASSERT_GT(output->GetSampleCodeLength(), 5);
    for (int n = 0; n < 8; ++n) {
        output->RunSampleRoutine(n);
        const float* gains = output->GetOutValue(0);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(gains[lane], 0.5f * float(lane + 1));
        DWORD words[2];
        std::memcpy(words, output->GetOutValue(1), sizeof words);
        ASSERT_EQ(words[0], DWORD(n + 1) * 10) << "frame " << n;
        ASSERT_EQ(words[1], DWORD(n)) << "ECX kept across the call, frame " << n;
    }
    EXPECT_EQ(calling->m_state->calls, 8u);
    // A change made by the object is read by the next frame.
    calling->m_state->gain[2] = -4.0f;
    output->RunSampleRoutine(8);
    EXPECT_EQ(output->GetOutValue(0)[2], -4.0f);

    // An unbound call has no text, so no code calls through nothing.
    CCodeCall unbound;
    EXPECT_TRUE(unbound.Text().IsEmpty());
}
