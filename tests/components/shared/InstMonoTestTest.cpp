// The named-value code base: stage texts assembled after the inputs' code in their own stages
// (bytes against GNU as), 32-bit offsets past 64 KiB, lane initialisation once per pass and
// the bad output index.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/shared/InstMonoTest.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// Stage 1: out0 = in0 + k; stage 3: acc += k; stage 2 empty.
class CTestMonoTest : public CInstMonoTest {
public:
    CTestMonoTest(CSynth* engine, CInstCustom* parent, const CSymbol* symbol)
        : CInstMonoTest(engine, parent, symbol, 0, 0)
    {
        AddNamedValue("k", 0.5f);
        AddNamedValue("acc", 0.0f);
        m_stage1Text = "movaps xmm0,in0;addps xmm0,k;movaps out0,xmm0;";
        m_stage3Text = "movaps xmm0,acc;addps xmm0,k;movaps acc,xmm0;";
    }
    int StagePass(int stage) const { return m_stagePass[stage]; }
};

// The Intel-syntax lines of the two texts with the component's offsets (every displacement
// 32 bits, as the glue assembler writes them).
std::string Stage1Lines(int in0, int k, int out0)
{
    return FormatString("{disp32} movaps xmm0,[ebp+%d]\n{disp32} addps xmm0,[ebp+%d]\n"
                        "{disp32} movaps [ebp+%d],xmm0\n", in0, k, out0).str();
}
std::string Stage3Lines(int acc, int k)
{
    return Stage1Lines(acc, k, acc);
}

std::vector<BYTE> StageCode(CInstDynBase2* component, int stage)
{
    const CCodeUnit* unit = component->GetCodeUnit();
    return Bytes(unit->GetStageCode(stage), unit->GetStageSize(stage));
}

void Append(std::vector<BYTE>* to, const std::vector<BYTE>& bytes)
{
    to->insert(to->end(), bytes.begin(), bytes.end());
}

class InstMonoTestTest : public CodeBuildFixture {
protected:
    // Every test here asks what the code build asks: under the engine lock, as the build does.
    CEngineLockGuard build;
};

}  // namespace

TEST_F(InstMonoTestTest, StageTextsFollowTheInputsCodeInTheirStagesAndRun)
{
    // Upstream: a counter in stage 1 (acc += 1 to its output), a mark in stages 0 and 3.
    CCodeComponent* counter = AddCode(
        "float acc=0.0; float one=1.0; float m0=0.0; float m3=0.0;"
        "movaps xmm0,acc; addps xmm0,one; movaps acc,xmm0; movaps out0,xmm0;"
        "stage 0; movaps xmm0,one; movaps m0,xmm0;"
        "stage 3; movaps xmm0,m3; addps xmm0,one; movaps m3,xmm0;",
        sourceSymbol.get());
    CTestMonoTest* test = Add(new CTestMonoTest(&engine, Root(), streamSymbol.get()));
    CTestOutput* output = AddOutput(1);
    Connect(counter, 0, test, 0);
    Connect(test, 0, output, 0);
    FullCompile(output);
    ASSERT_GT(output->GetSampleCodeLength(), 0);

    const int out0 = test->R2L_GetOffset(0);
    const int k = test->GetNamedOffset(0);
    const int acc = test->GetNamedOffset(1);
    const int in0 = counter->R2L_GetOffset(0);
    // Outputs first, then upstream, then the named values.
    EXPECT_EQ(out0, 0x1040);
    EXPECT_EQ(in0, 0x1050);
    EXPECT_GT(k, in0);
    EXPECT_EQ(acc, k + 16);

    // Stage 1 of the routine: the counter's code, then the text; stage 3 likewise.
    const int prologue = CRoutineBuild::PrologueBytes();
    std::vector<BYTE> expected;
    Append(&expected, StageCode(counter, stage1));
    const std::vector<BYTE> counter3 = StageCode(counter, stage3);
    if (zvtest::HaveBinutils()) {
        Append(&expected, zvtest::GasAssemble(Stage1Lines(in0, k, out0)));
        Append(&expected, counter3);
        Append(&expected, zvtest::GasAssemble(Stage3Lines(acc, k)));
        ASSERT_EQ(output->GetSampleCodeLength(), prologue + int(expected.size()) + CRoutineBuild::EpilogueBytes());
        EXPECT_EQ(Bytes(output->GetSampleCode() + prologue, int(expected.size())), expected);
        // Stage 0 adds nothing of its own: the init routine is the counter's alone.
        EXPECT_EQ(Bytes(output->GetInitCode() + prologue, counter->GetCodeUnit()->GetStageSize(stageInit)),
                  StageCode(counter, stageInit));
        EXPECT_EQ(output->GetInitCodeLength(), prologue + counter->GetCodeUnit()->GetStageSize(stageInit) +
                                                   CRoutineBuild::EpilogueBytes());
    } else {
        ZV_LEAVE_OUT() << "GNU binutils not installed: the routine's code is not checked against as";
    }

    // Running: out0 = counter + 0.5 in every lane; acc grows by 0.5 in stage 3.
    const float* data = reinterpret_cast<const float*>(output->GetSoundProcess()->GetData());
    EXPECT_EQ(data[k / 4], 0.5f);  // lane 0 initialised
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        output->RunSampleRoutine(n);
        EXPECT_EQ(data[out0 / 4], float(n + 1) + 0.5f);
        EXPECT_EQ(data[acc / 4], 0.5f * float(n + 1));
    }
}

TEST_F(InstMonoTestTest, StageRequestsOutsideTheStagesAndBadOutputIndicesAreReported)
{
    CTestMonoTest* test = Add(new CTestMonoTest(&engine, Root(), streamSymbol.get()));
    int cursor = 0x1040;
    test->R2L_AllocateOffsets(7, &cursor, 0);
    BYTE buffer[256];
    std::memset(buffer, 0xCC, sizeof buffer);
    CMessageRecorder messages;
    struct Case {
        int stage;
        int bytes;          // written
        const char* message;
    } cases[] = {
        {stageInit, 0, nullptr},
        {stage2, 0, nullptr},
        {stage1, 21, nullptr},
        {4, 0, "CInstMonoTest::R2L_Compile> stage error"},
        {-1, 0, "CInstMonoTest::R2L_Compile> stage error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        messages.Clear();
        int pos = 0;
        test->R2L_Compile(8, nullptr, c.stage, buffer, &pos, 0);
        EXPECT_EQ(pos, c.bytes);
        ASSERT_EQ(messages.Count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(std::string(messages.Texts()[0]), c.message);
        }
    }
    // A repeated pass and stage emits nothing.
    int pos = 0;
    test->R2L_Compile(8, nullptr, stage1, buffer, &pos, 0);
    EXPECT_EQ(pos, 0);

    for (short bad : {short(1), short(-1)}) {
        SCOPED_TRACE(bad);
        messages.Clear();
        EXPECT_EQ(test->R2L_GetOffset(bad), 0);
        EXPECT_EQ(messages.Count(), 1);
    }
}

TEST_F(InstMonoTestTest, OffsetsPast64KiBAreAssembledWhole)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    CTestMonoTest* test = Add(new CTestMonoTest(&engine, Root(), streamSymbol.get()));
    int cursor = 0x2FFF0;  // the output just below 192 KiB, the named values past it
    test->R2L_AllocateOffsets(3, &cursor, 0);
    EXPECT_EQ(test->R2L_GetOffset(0), 0x2FFF0);
    EXPECT_EQ(test->GetNamedOffset(0), 0x30000);
    EXPECT_EQ(cursor, 0x30020);
    std::vector<BYTE> buffer(64);
    int pos = 0;
    test->R2L_Compile(4, nullptr, stage1, buffer.data(), &pos, 0);
    test->R2L_Compile(4, nullptr, stage3, buffer.data(), &pos, 0);
    buffer.resize(size_t(pos));
    const std::vector<BYTE> expected =
        zvtest::GasAssemble(Stage1Lines(0, 0x30000, 0x2FFF0) + Stage3Lines(0x30010, 0x30000));
    EXPECT_EQ(buffer, expected);
}

TEST_F(InstMonoTestTest, ALaneRequestInitialisesOnlyTheFirstLaneOfItsPass)
{
    CTestMonoTest* test = Add(new CTestMonoTest(&engine, Root(), streamSymbol.get()));
    int cursor = 0x1040;
    test->R2L_AllocateOffsets(3, &cursor, 0);
    CSoundProcess process(nullptr, 0x2000);
    float* data = reinterpret_cast<float*>(process.GetData());
    const float stale = 9.0f;
    for (int k = 0x1040 / 4; k < cursor / 4; ++k)
        data[k] = stale;
    for (int lane = 0; lane < 4; ++lane)
        test->R2L_InitLane(4, &process, lane, 0);
    const int cells[] = {test->R2L_GetOffset(0), test->GetNamedOffset(0), test->GetNamedOffset(1)};
    const float first[] = {0.0f, 0.5f, 0.0f};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(data[cells[c] / 4], first[c]);
        for (int lane = 1; lane < 4; ++lane)
            EXPECT_EQ(data[cells[c] / 4 + lane], stale) << lane;
    }
    // A new pass writes its lane.
    test->R2L_InitLane(5, &process, 2, 0);
    EXPECT_EQ(data[cells[1] / 4 + 2], 0.5f);
}
