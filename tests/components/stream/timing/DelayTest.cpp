// "Delay" compiled into a routine and run in the arena: the delay for a table of lengths
// (clamped to 1..131071), the clearing on a new length, and one advance per routine run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/stream/timing/InstDelay.h"
#include "model/links/ConnOut.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// An Int output whose value the test sets; a new value is sent as a trigger at once.
class CIntValue : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int R2L_GetInt(int, short) override { return m_value; }
    void Set(int value)
    {
        m_value = value;
        GetOutput(0)->SendTrigger(NewCallId());
    }
    int m_value = 0;
};

class DelayTest : public CodeBuildFixture {
protected:
    DelayTest()
        : delaySymbol(modeltest::MakeSymbol(985, {{CT_MONO, 0, 1}, {CT_INT, 0, 3}}, {{CT_MONO, 4, 1}})),
          intSymbol(modeltest::MakeSymbol(986, {}, {{CT_INT, 4, 1}}))
    {
        source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), ""));
        length = Add(new CIntValue(&engine, Root(), intSymbol.get(), 0, 0));
        delay = Add(new CInstDelay(&engine, Root(), delaySymbol.get(), 0, 0));
        output = AddOutput();
        Connect(source, 0, delay, 0);
        Connect(length, 0, delay, 1);
        Connect(delay, 0, output, 0);
        FullCompile(output);
        BYTE* data = output->GetSoundProcess()->GetData();
        in = reinterpret_cast<float*>(data + source->R2L_GetOffset(0));
        out = reinterpret_cast<const float*>(data + delay->R2L_GetOffset(0));
    }
    // Runs frame n with input value x; answers lane 0 of the output.
    float Step(int n, float x)
    {
        in[0] = x;
        output->RunSampleRoutine(n);
        return out[0];
    }

    std::unique_ptr<CSymbol> delaySymbol, intSymbol;
    CCodeComponent* source;
    CIntValue* length;
    CInstDelay* delay;
    CTestOutput* output;
    float* in;
    const float* out;
};

}  // namespace

TEST_F(DelayTest, TheOutputIsTheInputOfNsSamplesEarlier)
{
    ASSERT_GT(output->GetSampleCodeLength(), 0);
    EXPECT_EQ(delay->GetState()->length, 40000u);
    struct Case {
        int ns;
        int delay;
    };
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{2, 2}, Case{37, 37}, Case{200000, 131071}}) {
        SCOPED_TRACE(c.ns);
        length->Set(c.ns);
        ASSERT_EQ(delay->GetState()->length, DWORD(c.delay));
        const int frames = c.delay + 300;
        int first = -1;
        for (int n = 0; n < frames; ++n) {
            const float got = Step(n, float(n + 1));
            if (got != 0.0f && first < 0)
                first = n;
            if (n >= c.delay)
                ASSERT_EQ(got, float(n - c.delay + 1)) << "frame " << n;
            else
                ASSERT_EQ(got, 0.0f) << "frame " << n;  // the ring was cleared
        }
        EXPECT_EQ(first, c.delay);
    }
}

TEST_F(DelayTest, EveryRunAdvancesThePositionOnceAndANewLengthRestartsIt)
{
    length->Set(10);
    for (int n = 0; n < 25; ++n) {
        ASSERT_EQ(delay->GetState()->position, DWORD(n % 10));
        Step(n, 1.0f);
    }
    length->Set(10);  // the same length again still clears and restarts
    EXPECT_EQ(delay->GetState()->position, 0u);
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(Step(n, 0.0f), 0.0f);
    // Lanes 1-3 of the output are never written.
    EXPECT_EQ(out[1], 0.0f);
}
