// "Mono Test": its named cells laid out and initialised, no code of its own, and zero in
// every lane of its output.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "components/stream/oscillators/InstMonoTestOsc.h"
#include "engine/RoutineBuild.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

class InstMonoTestTest : public CodeBuildFixture {};

}  // namespace

TEST_F(InstMonoTestTest, MonoTestLaysOutItsNamedCellsAndOutputsZeroInEveryLane)
{
    std::unique_ptr<CSymbol> symbol = modeltest::MakeSymbol(12, {}, {{CT_MONO, 4, 1}});
    CInstMonoTestOsc* test = Add(new CInstMonoTestOsc(&engine, Root(), symbol.get(), 0, 0));
    EXPECT_EQ(std::string(test->GetName()), "Mono Test");
    EXPECT_EQ(test->R2L_GetOffset(0), 0);  // the zero cell before a layout
    CTestOutput* output = AddOutput(1);
    Connect(test, 0, output, 0);
    FullCompile(output);
    const int out = test->R2L_GetOffset(0);
    EXPECT_GT(out, 0);
    // No code of its own: the routine is the frame alone.
    EXPECT_EQ(output->GetSampleCodeLength(), CRoutineBuild::PrologueBytes() + CRoutineBuild::EpilogueBytes());
    const BYTE* data = output->GetSoundProcess()->GetData();
    const float initial[3] = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(test->GetNamedValueCount(), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(test->GetNamedOffset(k), out + 16 * (k + 1));
        EXPECT_EQ(reinterpret_cast<const float*>(data + test->GetNamedOffset(k))[0], initial[k]);
    }
    for (int n = 0; n < 4; ++n) {
        output->RunSampleRoutine(n);
        const DWORD zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(data + out, zero, 16), 0);  // +0.0 in every lane
    }
}
