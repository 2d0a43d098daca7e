// "Clock Cycles": its readings as objdump reads them, the bracket round exactly the upstream
// code emitted through it, the size request that counts the readings, and the ring of the
// last 40 differences behind "N cycles".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "components/stream/analysis/ClockCycles.h"
#include "engine/EngineLock.h"
#include "platform/Arena.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

class ClockCyclesTest : public CodeBuildFixture {
protected:
    ClockCyclesTest()
        : clockSymbol(modeltest::MakeSymbol(284, {{CT_POLY, 0, 1}, {CT_TRIGGER, 0, 3, "Update"}},
                                            {{CT_POLY, 4, 1}, {CT_INT, 4, 2, "N cycles"}, {CT_TRIGGER, 4, 3, "Done"}})),
          listenerSymbol(modeltest::MakeSymbol(998, {{CT_INT, 0, 1}, {CT_TRIGGER, 0, 2}}, {}))
    {
    }
    std::vector<BYTE> Stamp(DWORD address)
    {
        std::vector<BYTE> bytes(CInstClockCycles::kStampBytes);
        CInstClockCycles::WriteStamp(bytes.data(), address);
        return bytes;
    }
    std::unique_ptr<CSymbol> clockSymbol;
    std::unique_ptr<CSymbol> listenerSymbol;
};

}  // namespace

TEST_F(ClockCyclesTest, AReadingIsTheSixInstructionsObjdumpReads)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    const std::vector<std::string> expected = {
        "0: push ebx", "1: rdtsc", "3: mov ebx,0x12345678", "8: mov DWORD PTR [ebx],eax",
        "a: mov DWORD PTR [ebx+0x4],edx", "d: pop ebx"};
    EXPECT_EQ(zvtest::ObjdumpIntel(Stamp(0x12345678)), expected);
}

TEST_F(ClockCyclesTest, TheBracketHoldsTheUpstreamCodeAndTheRingAveragesTheLast40)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float a=1.0; movaps xmm0,a; addps xmm0,a; movaps out0,xmm0;"));
    auto* clock = Add(new CInstClockCycles(&engine, Root(), clockSymbol.get(), 0, 0));
    auto* listener = Add(new modeltest::CRecorder(&engine, Root(), listenerSymbol.get(), 0, 0));
    CTestOutput* output = AddOutput(1);
    Connect(source, 0, clock, 0);
    Connect(clock, 0, output, 0);
    Connect(clock, 2, listener, 1);
    EXPECT_EQ(clock->GetOutput(1)->R2L_GetInt(engine.NewCallId()), 0);  // before any update

    // The size request counts both readings with the upstream code.
    {
        CEngineLockGuard lock;  // as the code build holds it
        int cursor = 0x1040;
        clock->R2L_AllocateOffsets(engine.NewCallId(), &cursor, 0);
        EXPECT_EQ(clock->R2L_GetOffset(0), source->R2L_GetOffset(0));
        EXPECT_EQ(clock->R2L_GetCodeSize(engine.NewCallId(), stage1, 0),
                  2 * CInstClockCycles::kStampBytes + source->GetCodeUnit()->GetStageSize(stage1));
    }

    FullCompile(output);
    const BYTE* code = output->GetSampleCode();
    const int length = output->GetSampleCodeLength();
    std::vector<BYTE> bracket = Stamp(clock->StartAddress());
    const std::vector<BYTE> upstream = Bytes(source->GetCodeUnit()->GetStageCode(stage1),
                                             source->GetCodeUnit()->GetStageSize(stage1));
    bracket.insert(bracket.end(), upstream.begin(), upstream.end());
    const std::vector<BYTE> end = Stamp(clock->EndAddress());
    bracket.insert(bracket.end(), end.begin(), end.end());
    EXPECT_NE(std::search(code, code + length, bracket.begin(), bracket.end()), code + length)
        << "the readings do not bracket the source's code";

    // An update before any run stores 0.
    clock->L2R_TriggerId(engine.NewCallId(), 1);
    EXPECT_EQ(clock->GetRing()[0], 0);
    EXPECT_EQ(listener->m_ids.size(), 1u);  // "Done"
    // Runs and updates: every difference positive; the ring keeps the last 40.
    for (int n = 0; n < 41; ++n) {
        output->RunSampleRoutine(n);
        clock->L2R_TriggerId(engine.NewCallId(), 1);
    }
    long long sum = 0;
    for (int k = 0; k < CInstClockCycles::kRingSize; ++k) {
        EXPECT_GT(clock->GetRing()[k], 0) << k;
        sum += clock->GetRing()[k];
    }
    EXPECT_EQ(clock->GetOutput(1)->R2L_GetInt(engine.NewCallId()), int(sum / 40));
    // A trigger on the stream input is no update.
    const int before = clock->GetRing()[2];
    output->RunSampleRoutine(50);
    clock->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(clock->GetRing()[2], before);
    EXPECT_EQ(listener->m_ids.size(), 42u);
}
