// The output compile: an output device component's full and relink compiles, its routines
// (bytes, our disassembler and GNU objdump, run natively in the arena against a float32
// reference), its data block and value pointers, its dump, the bounds on its routine
// buffers, and the shared routine builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/Disassembler.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

const std::vector<BYTE> kEmptyRoutine = {0x55, 0x8B, 0xEF, 0x5D, 0xC3};

// A text of exactly bytes bytes of stage-1 code (at least 5), never run.
std::string CodeOfBytes(int bytes)
{
    std::string text;
    if (bytes % 2) {
        text += "mov eax,5;";  // B8 id: 5 bytes
        bytes -= 5;
    }
    for (; bytes > 0; bytes -= 2)
        text += "fld1;";
    return text;
}

// Counts the triggers that reach its String input.
class CTriggerCounter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<int> m_ids;
    void L2R_TriggerId(int callId, short) override { m_ids.push_back(callId); }
};

class OutputCompileTest : public CodeBuildFixture {};

}  // namespace

TEST_F(OutputCompileTest, AnOutputWithoutLinksGetsTheFrameAloneAndItsReservedCells)
{
    CTestOutput* output = AddOutput();
    ASSERT_NE(output->m_pSampleCode, nullptr);
    EXPECT_FALSE(output->IsCodeReady());
    CSoundProcess* before = output->GetSoundProcess();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetDataSize(), int(CSoundProcess::kDefaultDataSize));

    const int counter = engine.m_callId;
    {
        CEngineLockGuard lock;  // as the engine's rebuild holds it
        output->Rebuild();
    }
    EXPECT_EQ(engine.m_callId, counter);  // the engine's rebuild advances it, not the output
    EXPECT_TRUE(output->IsCodeReady());
    EXPECT_EQ(Bytes(output->GetSampleCode(), 5), kEmptyRoutine);
    EXPECT_EQ(Bytes(output->GetInitCode(), 5), kEmptyRoutine);
    for (const BYTE* code : {output->GetSampleCode(), output->GetInitCode()}) {
        for (int k = 5; k < output->m_nCodeBufferSize; ++k)
            ASSERT_EQ(code[k], 0xC3) << k;
    }
    EXPECT_EQ(output->GetSampleCodeLength(), 5);
    EXPECT_EQ(output->m_nDataSize, 0x1040);

    CSoundProcess* process = output->GetSoundProcess();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->GetDataSize(), 0x1040);
    const BYTE* data = process->GetData();
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(data + 0x1030), 0xFFFFFFFFu);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(data + 0x1034), 0u);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(data + 0x1010), 0u);
    // Unlinked inputs read the zero cell.
    EXPECT_EQ(output->GetOutValue(0), reinterpret_cast<const float*>(data));
    EXPECT_EQ(output->GetOutValue(1), reinterpret_cast<const float*>(data));
    EXPECT_EQ(output->GetOutValue(2), nullptr);
    // The routines run: the data block is left as it was.
    output->RunSampleRoutine(0);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(data + 0x1030), 0xFFFFFFFFu);
}

TEST_F(OutputCompileTest, FullCompileLaysOutFromTheFirstCellAndRunsTheInitRoutineOnceWithFrameZero)
{
    // Stage 0 keeps the frame index it was entered with and counts its runs; stage 1 keeps
    // the frame index of the sample routine.
    CCodeComponent* probe = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
        "int frame=-1; mov eax,ecx; mov frame[0],eax;"
        "int seen=-5; int runs=0;"
        "stage 0; mov eax,ecx; mov seen[0],eax; mov eax,runs[0]; add eax,1; mov runs[0],eax;"));
    CTestOutput* output = AddOutput();
    Connect(probe, 0, output, 0);
    FullCompile(output);

    EXPECT_EQ(output->m_pOutValue.size(), 2u);
    EXPECT_EQ(probe->R2L_GetOffset(0), 0x1040);  // the first cell of the layout
    EXPECT_EQ(probe->Offset("frame"), 0x1050);
    EXPECT_EQ(probe->Offset("seen"), 0x1060);
    EXPECT_EQ(probe->Offset("runs"), 0x1070);
    EXPECT_EQ(output->m_nDataSize, 0x1080);
    const BYTE* data = output->GetSoundProcess()->GetData();
    const int32_t* frame = reinterpret_cast<const int32_t*>(data + 0x1050);
    const int32_t* seen = reinterpret_cast<const int32_t*>(data + 0x1060);
    const int32_t* runs = reinterpret_cast<const int32_t*>(data + 0x1070);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(frame[0], -1);  // the init routine has no stage-1 code
    // Lanes 1 to 3 hold the initial values the lanes were given.
    EXPECT_EQ(seen[1], -5);
    EXPECT_EQ(runs[3], 0);
    EXPECT_EQ(output->GetOutValue(0), reinterpret_cast<const float*>(data + 0x1040));
    for (int f : {0, 1, 255, 0}) {
        output->RunSampleRoutine(f);
        EXPECT_EQ(frame[0], f);
    }
    EXPECT_EQ(runs[0], 1);
}

TEST_F(OutputCompileTest, RelinkKeepsTheDataBlockAndAFullCompileRenewsIt)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float acc=0.0; float step=1.0; movaps xmm0,acc;"
                                                    "addps xmm0,step; movaps acc,xmm0; movaps out0,xmm0;"));
    CTestOutput* output = AddOutput();
    Connect(source, 0, output, 0);
    CTriggerCounter* display = Add(new CTriggerCounter(&engine, Root(), recorderSymbol.get(), 120, 0));
    Connect(output, 0, display, 0);

    const int pass = engine.m_callId;
    FullCompile(output);
    ASSERT_EQ(display->m_ids.size(), 1u);
    EXPECT_EQ(display->m_ids[0], pass);
    for (int f = 0; f < 10; ++f)
        output->RunSampleRoutine(f);
    CSoundProcess* process = output->GetSoundProcess();
    EXPECT_FLOAT_EQ(*output->GetOutValue(0), 10.0f);

    const int relinkId = engine.NewCallId();
    output->L2R_ReLink(relinkId, 0);
    output->L2R_ReLink(relinkId, 0);  // the same id compiles once
    EXPECT_EQ(display->m_ids.size(), 2u);
    EXPECT_EQ(output->m_nRelinkId, relinkId);
    EXPECT_EQ(output->GetSoundProcess(), process);
    EXPECT_EQ(source->StagePass(stage1), relinkId);
    output->RunSampleRoutine(0);
    EXPECT_FLOAT_EQ(*output->GetOutValue(0), 11.0f);  // the accumulator kept its value

    // Without a selected row a relink does nothing.
    output->m_selected = false;
    output->L2R_ReLink(engine.NewCallId(), 0);
    EXPECT_EQ(output->m_nRelinkId, relinkId);
    EXPECT_EQ(display->m_ids.size(), 2u);
    output->m_selected = true;

    FullCompile(output);  // a new layout, a new process, the lanes initialised again
    EXPECT_EQ(output->m_nRelinkId, relinkId);
    EXPECT_EQ(display->m_ids.size(), 3u);
    EXPECT_FLOAT_EQ(*output->GetOutValue(0), 0.0f);
    output->RunSampleRoutine(0);
    EXPECT_FLOAT_EQ(*output->GetOutValue(0), 1.0f);
}

TEST_F(OutputCompileTest, AChainOfTwoComponentsRunsFrameByFrameAndDisassembles)
{
    CCodeComponent* ramp = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                  "float acc=0.0; float step=0.1; movaps xmm0,acc;"
                                                  "addps xmm0,step; movaps acc,xmm0; movaps out0,xmm0;"));
    CCodeComponent* offset = AddCode("float k=0.25; movaps xmm0,in0; addps xmm0,k; movaps out0,xmm0;");
    CTestOutput* output = AddOutput();
    Connect(ramp, 0, offset, 0);
    Connect(offset, 0, output, 0);
    FullCompile(output);

    // Outputs first, then the sources, then each component's own variables.
    EXPECT_EQ(offset->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(ramp->R2L_GetOffset(0), 0x1050);
    EXPECT_EQ(ramp->Offset("acc"), 0x1060);
    EXPECT_EQ(ramp->Offset("step"), 0x1070);
    EXPECT_EQ(offset->Offset("k"), 0x1080);
    EXPECT_EQ(offset->Offset("in0"), 0x1050);
    EXPECT_EQ(output->m_nDataSize, 0x1090);

    const BYTE* data = output->GetSoundProcess()->GetData();
    const float step = *reinterpret_cast<const float*>(data + 0x1070);
    const float k = *reinterpret_cast<const float*>(data + 0x1080);
    EXPECT_FLOAT_EQ(step, 0.1f);
    EXPECT_FLOAT_EQ(k, 0.25f);
    float acc = 0.0f;
    for (int f = 0; f < 256; ++f) {
        output->RunSampleRoutine(f);
        acc = acc + step;
        const float expected = acc + k;
        ASSERT_EQ(*output->GetOutValue(0), expected) << "frame " << f;
        const float* lanes = output->GetOutValue(0);
        ASSERT_EQ(lanes[3], expected) << "lane 3, frame " << f;
    }
    EXPECT_EQ(*output->GetOutValue(1), 0.0f);

    const int length = output->GetSampleCodeLength();
    ASSERT_EQ(length, 3 + 4 * 7 + 3 * 7 + 2);
    const std::string listing = DisassembleListing(output->GetSampleCode(), length).str();
    EXPECT_EQ(listing,
              "push ebp;\r\nmov ebp,edi;\r\n"
              "movaps xmm0,dword ptr[ebp+4192]\r\n"
              "addps xmm0,dword ptr [ebp+4208]\r\n"
              "movaps dword ptr[ebp+4192],xmm0\r\n"
              "movaps dword ptr[ebp+4176],xmm0\r\n"
              "movaps xmm0,dword ptr[ebp+4176]\r\n"
              "addps xmm0,dword ptr [ebp+4224]\r\n"
              "movaps dword ptr[ebp+4160],xmm0\r\n"
              "pop ebp\r\nret;\r\n");
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    const std::vector<std::string> lines = zvtest::ObjdumpIntel(Bytes(output->GetSampleCode(), length));
    const std::vector<std::string> expected = {
        "0: push ebp",
        "1: mov ebp,edi",
        "3: movaps xmm0,XMMWORD PTR [ebp+0x1060]",
        "a: addps xmm0,XMMWORD PTR [ebp+0x1070]",
        "11: movaps XMMWORD PTR [ebp+0x1060],xmm0",
        "18: movaps XMMWORD PTR [ebp+0x1050],xmm0",
        "1f: movaps xmm0,XMMWORD PTR [ebp+0x1050]",
        "26: addps xmm0,XMMWORD PTR [ebp+0x1080]",
        "2d: movaps XMMWORD PTR [ebp+0x1040],xmm0",
        "34: pop ebp",
        "35: ret",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(OutputCompileTest, AComponentReachedByTwoPathsIsEmittedOncePerRoutine)
{
    // source -> left -> input 0 and source -> right -> input 1, and source -> input 1 too.
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "fld1; fstp st(0); stage 0; fld1; fstp st(0);"));
    CCodeComponent* left = AddCode("movaps xmm0,in0; movaps out0,xmm0;");
    CCodeComponent* right = AddCode("movaps xmm1,in0; movaps out0,xmm1;");
    CTestOutput* output = AddOutput();
    Connect(source, 0, left, 0);
    Connect(source, 0, right, 0);
    Connect(left, 0, output, 0);
    Connect(right, 0, output, 1);
    Connect(source, 0, output, 1);
    FullCompile(output);
    // Once each, plus the mix of input 1's two links; the init routine has the source's once.
    EXPECT_EQ(output->GetSampleCodeLength(), 3 + 4 + 14 + 14 + 3 * 7 + 2);
    EXPECT_EQ(output->GetInitCodeLength(), 3 + 4 + 2);
    // Input 1 reads its mix cell, laid out before its sources.
    EXPECT_EQ(left->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(source->R2L_GetOffset(0), 0x1050);
    EXPECT_EQ(output->GetInput(1)->R2L_GetOffset(), 0x1060);
    EXPECT_EQ(right->R2L_GetOffset(0), 0x1070);
}

TEST_F(OutputCompileTest, TheDumpListsDataSizeOffsetsAndBothRoutines)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float c=1.0; movaps xmm0,c; movaps out0,xmm0;"));
    CTestOutput* output = AddOutput();
    Connect(source, 0, output, 1);
    FullCompile(output);

    std::string init = "push ebp;\r\nmov ebp,edi;\r\npop ebp\r\nret;\r\n";
    std::string sample = "push ebp;\r\nmov ebp,edi;\r\nmovaps xmm0,dword ptr[ebp+4176]\r\n"
                         "movaps dword ptr[ebp+4160],xmm0\r\npop ebp\r\nret;\r\n";
    // Listings run to kDisassemblyListingLines lines; the buffers hold returns after the code.
    for (int line = 4; line < kDisassemblyListingLines; ++line)
        init += "ret;\r\n";
    for (int line = 6; line < kDisassemblyListingLines; ++line)
        sample += "ret;\r\n";
    const std::string expected = "Data Size=4192\r\nin0=0\r\nin1=4160\r\n\r\n"
                                 "***** Init ***** \r\n" + init + "***** Sample Rate ***** \r\n" + sample;
    EXPECT_EQ(output->DumpCode().str(), expected);
    // The "Code" output answers string requests with the dump.
    EXPECT_EQ(output->GetOutput(0)->R2L_GetString(engine.NewCallId(), nullptr).str(), expected);
}

TEST_F(OutputCompileTest, TemplateChannelsGetNoValuePointerWhereTheDeviceSaysSo)
{
    CTestOutput* asio = AddOutput(32, true);
    CTestOutput* plain = AddOutput(2, false);
    for (CTestOutput* output : {asio, plain})
        ASSERT_TRUE(output->GetInput(1)->SetType(CT_TEMPLATE));
    FullCompile(asio);
    FullCompile(plain);
    EXPECT_NE(asio->GetOutValue(0), nullptr);
    EXPECT_EQ(asio->GetOutValue(1), nullptr);
    EXPECT_EQ(asio->GetOutValue(2), nullptr);  // no connector: nothing to read
    EXPECT_NE(plain->GetOutValue(1), nullptr);
}

TEST_F(OutputCompileTest, RoutinesAboveTheWarningLengthAreReportedAndUsed)
{
    struct Case {
        int codeBytes;
        bool reported;
    } cases[] = {{40000 - 5, false}, {40001 - 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeBytes);
        CCodeComponent* big = AddCode(CodeOfBytes(c.codeBytes));
        CTestOutput* output = AddOutput();
        Connect(big, 0, output, 0);
        CMessageRecorder messages;
        FullCompile(output);
        EXPECT_EQ(output->GetSampleCodeLength(), c.codeBytes + 5);
        EXPECT_EQ(Bytes(output->GetSampleCode(), 3), (std::vector<BYTE>{0x55, 0x8B, 0xEF}));
        if (c.reported) {
            ASSERT_EQ(messages.Count(), 1);
            EXPECT_EQ(messages.Texts()[0], "CTestOutput::Compile> error: code>40000");
        } else {
            EXPECT_EQ(messages.Count(), 0);
        }
    }
}

TEST_F(OutputCompileTest, CodeThatWouldOverflowTheBufferStopsTheBuildAndLeavesNoRoutine)
{
    // Two components of 30000 bytes each: the second does not fit a 50000-byte buffer. The
    // buffer sits inside a larger block whose tail must stay untouched.
    CCodeComponent* first = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), CodeOfBytes(30000)));
    CCodeComponent* second = AddCode(CodeOfBytes(30000));
    CCodeComponent* after = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                   "stage 0; float c=1.0; movaps xmm0,c; movaps out0,xmm0;"));
    CTestOutput* output = AddOutput();
    Connect(first, 0, second, 0);
    Connect(second, 0, output, 0);
    Connect(after, 0, output, 1);
    CMessageRecorder messages;
    FullCompile(output);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "CTestOutput::Compile> error: code>50000");
    EXPECT_EQ(output->GetSampleCodeLength(), -1);
    for (int k = 0; k < output->m_nCodeBufferSize; ++k)
        ASSERT_EQ(output->GetSampleCode()[k], 0xC3) << k;
    // The init routine is whole and ran; the sample routine returns at once.
    EXPECT_GT(output->GetInitCodeLength(), 5);
    EXPECT_TRUE(output->IsCodeReady());
    output->RunSampleRoutine(0);
    EXPECT_FLOAT_EQ(*output->GetOutValue(1), 1.0f);
    // Once the code fits again the routine is built as usual.
    Root()->GetSchematic()->RemoveComponent(first);
    delete first;
    messages.Clear();
    FullCompile(output);
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(output->GetSampleCodeLength(), 30000 + 5);
}

TEST_F(OutputCompileTest, MixCodeKeepsItsRoomSoNoByteIsWrittenPastTheBuffer)
{
    // Two sources summed in one input; the buffer is too small for the mix code after them.
    const int capacity = 4096;
    const int fill = capacity - CRoutineBuild::EpilogueBytes() - CRoutineBuild::UnclaimedMixBytes() - 3 - 2 * 7;
    CCodeComponent* a = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "float c=1.0; movaps xmm0,c; movaps out0,xmm0;"));
    CCodeComponent* b = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "float c=2.0; movaps xmm0,c; movaps out0,xmm0;"));
    CCodeComponent* pad = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), CodeOfBytes(fill)));
    CTestOutput* output = AddOutput(2, false, capacity);
    Connect(pad, 0, output, 0);
    Connect(a, 0, output, 1);
    Connect(b, 0, output, 1);

    CMessageRecorder messages;
    FullCompile(output);
    // The pad and both sources would fit exactly, the three mix instructions (21 bytes) after
    // them would not: the build stops before the sources write.
    EXPECT_EQ(output->GetSampleCodeLength(), -1);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], FormatString("CTestOutput::Compile> error: code>%d", capacity));

    // With room for the mix code the same design compiles and sums.
    Root()->GetSchematic()->RemoveComponent(pad);
    delete pad;
    messages.Clear();
    FullCompile(output);
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(output->GetSampleCodeLength(), 3 + 2 * 14 + 21 + 2);
    output->RunSampleRoutine(0);
    EXPECT_FLOAT_EQ(*output->GetOutValue(1), 3.0f);
}

TEST_F(OutputCompileTest, TheSharedBuilderMakesBothRoutinesFromItsConnectors)
{
    CEngineLockGuard build;  // the test builds as the code build does: under its lock
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float c=0.5; movaps xmm0,c; movaps out0,xmm0;"));
    CTestOutput* holder = AddOutput();
    Connect(source, 0, holder, 0);
    CArrayT<CConnIn*> inputs;
    inputs.Add(holder->GetInput(0));
    inputs.Add(holder->GetInput(1));

    const int pass = engine.NewCallId();
    int cursor = 0x1040;
    inputs[0]->R2L_AllocateOffsets(pass, &cursor);
    CSoundProcess process(&engine, cursor);
    BYTE* mainCode = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    BYTE* initCode = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    CComp::CompileAll(pass, inputs, initCode, mainCode, &process, int(kRoutineBufferBytes));
    EXPECT_EQ(Bytes(initCode, 5), kEmptyRoutine);
    EXPECT_EQ(Bytes(mainCode, 3 + 14 + 2),
              (std::vector<BYTE>{0x55, 0x8B, 0xEF, 0x0F, 0x28, 0x85, 0x50, 0x10, 0, 0, 0x0F, 0x29, 0x85, 0x40, 0x10,
                                 0, 0, 0x5D, 0xC3}));
    for (int lane = 0; lane < 4; ++lane)
        inputs[0]->R2L_InitLane(pass, &process, lane);
    CallRoutine(initCode, process.GetData(), 0);
    CallRoutine(mainCode, process.GetData(), 0);
    EXPECT_FLOAT_EQ(*reinterpret_cast<float*>(process.GetData() + 0x1040), 0.5f);

    // A buffer too small for the code: the message of the main routine, and no routine.
    CMessageRecorder messages;
    const int pass2 = engine.NewCallId();
    cursor = 0x1040;
    inputs[0]->R2L_AllocateOffsets(pass2, &cursor);
    const int tiny = CRoutineBuild::PrologueBytes() + CRoutineBuild::EpilogueBytes() + CRoutineBuild::UnclaimedMixBytes() + 10;
    CComp::CompileAll(pass2, inputs, initCode, mainCode, &process, tiny);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], FormatString("CComp::CompileAll> error: codeInit>%d", tiny));
    EXPECT_EQ(mainCode[0], 0xC3);
    EXPECT_EQ(Bytes(initCode, 5), kEmptyRoutine);
    ArenaFree(mainCode);
    ArenaFree(initCode);
}
