// "Down-sample": its loop as objdump reads it (with the two-byte dec), the upstream section
// run twice per sample in stage 1 and once in stages 2 and 3, and the zero cell copied when
// unlinked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "components/stream/timing/DownSample.h"
#include "engine/EngineLock.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

class DownSampleTest : public CodeBuildFixture {
protected:
    // The construct in the routine: from the first push through the output store.
    std::vector<BYTE> Construct(CTestOutput* output, int body)
    {
        const BYTE* code = output->GetSampleCode();
        const int length = output->GetSampleCodeLength();
        const BYTE head[] = {0x50, 0xB8, 0x02, 0x00, 0x00, 0x00, 0x50};
        const BYTE* found = std::search(code, code + length, head, head + sizeof head);
        const int total = CInstDownSample::kHeadBytes + body + CInstDownSample::kTailBytes;
        if (found + total > code + length)
            return {};
        return Bytes(found, total);
    }
};

}  // namespace

TEST_F(DownSampleTest, UnlinkedItLoopsAnEmptyBodyTwiceAndCopiesTheZeroCell)
{
    CInstDownSample* down = Add(new CInstDownSample(&engine, Root(), streamSymbol.get(), 0, 0));
    CTestOutput* output = AddOutput(1);
    Connect(down, 0, output, 0);
    FullCompile(output);
    const std::vector<BYTE> bytes = Construct(output, 0);
    ASSERT_EQ(bytes.size(), 36u);
    output->RunSampleRoutine(0);
    EXPECT_EQ(output->GetOutValue(0)[0], 0.0f);
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    const int out = down->R2L_GetOffset(0);
    const std::vector<std::string> expected = {
        "0: push eax",
        "1: mov eax,0x2",
        "6: push eax",
        "7: pop eax",
        "8: dec eax",
        "a: cmp eax,0x0",
        "f: jne 0x6",
        "15: pop eax",
        "16: movaps xmm0,XMMWORD PTR [ebp+0x0]",
        FormatString("1d: movaps XMMWORD PTR [ebp+0x%x],xmm0", out).str(),
    };
    EXPECT_EQ(zvtest::ObjdumpIntel(bytes), expected);
}

TEST_F(DownSampleTest, TheSectionAdvancesTwicePerSampleInStageOneAndOnceOtherwise)
{
    // acc += 0.1 in stage 1; n2 and n3 count the runs of stages 2 and 3.
    CCodeComponent* ramp = Add(new CCodeComponent(
        &engine, Root(), sourceSymbol.get(),
        "float acc=0.0; float step=0.1; float one=1.0; float n2=0.0; float n3=0.0;"
        "movaps xmm0,acc; addps xmm0,step; movaps acc,xmm0; movaps out0,xmm0;"
        "stage 2; movaps xmm0,n2; addps xmm0,one; movaps n2,xmm0;"
        "stage 3; movaps xmm0,n3; addps xmm0,one; movaps n3,xmm0;"));
    CInstDownSample* down = Add(new CInstDownSample(&engine, Root(), streamSymbol.get(), 0, 0));
    CTestOutput* output = AddOutput(1);
    Connect(ramp, 0, down, 0);
    Connect(down, 0, output, 0);
    FullCompile(output);
    const int body = ramp->GetCodeUnit()->GetStageSize(stage1);
    const std::vector<BYTE> bytes = Construct(output, body);
    ASSERT_EQ(int(bytes.size()), 36 + body);
    int displacement;
    std::memcpy(&displacement, bytes.data() + 7 + body + 10, 4);
    EXPECT_EQ(displacement, -15 - body);

    const BYTE* data = output->GetSoundProcess()->GetData();
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        output->RunSampleRoutine(n);
        EXPECT_NEAR(output->GetOutValue(0)[0], 0.2f * float(n + 1), 1e-5f);
        EXPECT_EQ(reinterpret_cast<const float*>(data + ramp->Offset("n2"))[0], float(n + 1));
        EXPECT_EQ(reinterpret_cast<const float*>(data + ramp->Offset("n3"))[0], float(n + 1));
    }

    // The size request counts the loop's own bytes with the upstream code.
    CEngineLockGuard lock;  // as the code build holds it
    int cursor = 0x1040;
    down->R2L_AllocateOffsets(engine.NewCallId(), &cursor, 0);
    EXPECT_EQ(down->R2L_GetCodeSize(engine.NewCallId(), stage1, 0), 36 + body);
}
