// The Float maths components made by the factory: results against numpy float32 (bit for bit,
// NaN for NaN), inputs read as the sum of their links, and triggers passed on once per call id.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

#include "components/data/FloatMaths.h"
#include "model/ConnOut.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

enum : int {
    kMultId = 56,
    kMinId = 57,
    kMaxId = 58,
    kAddId = 59,
    kSubtractId = 63,
    kDivideId = 66,
    kAbsId = 304,
    kInverseId = 305,
    kInvertId = 306,
};

// Each plain component with the numpy float32 expression of its result (a, b: the inputs).
struct SPlain {
    int typeId;
    const char* name;
    const char* numpy;
};
const SPlain kPlain[] = {
    {kAddId, "Float Add", "a + b"},
    {kSubtractId, "Float Subtract", "a - b"},
    {kMultId, "Float Mult", "a * b"},
    {kDivideId, "Float Divide", "np.float32(0) if b == 0 else a / b"},
    {kMaxId, "Float Max", "b if a < b else a"},
    {kMinId, "Float Min", "b if b < a else a"},
    {kInvertId, "Float Invert", "np.finfo(np.float32).max if a == 0 else np.float32(1) / a"},
    {kInverseId, "Float Inverse", "-a"},
    {kAbsId, "Float Abs", "np.abs(a)"},
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Input pairs covering signs, zeros of both signs, ties, NaN on either side, infinities,
// overflow and rounding.
const float kPairs[][2] = {
    {1.5f, 2.25f},    {-3.0f, 0.5f},      {0.1f, 0.2f},     {7.0f, 7.0f},     {1.0f, 0.0f},
    {1.0f, -0.0f},    {0.0f, 0.0f},       {-0.0f, 5.0f},    {kNaN, 1.0f},     {1.0f, kNaN},
    {kInf, 2.0f},     {-kInf, kInf},      {3.0e38f, 3.0e38f}, {1.0e-38f, 1.0e-3f}, {-2.5f, -2.5e-7f},
    {16777216.0f, 1.0f}, {1.0f / 3.0f, 3.0f},
};

std::string Hex(float v)
{
    std::ostringstream s;
    s << std::hexfloat << double(v);
    return s.str();
}

uint32_t Bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

bool SameFloat(float got, float expected)
{
    return (std::isnan(got) && std::isnan(expected)) || Bits(got) == Bits(expected);
}

}  // namespace

class FloatMathsTest : public DataFixture {
protected:
    // A component of the type id with one source on each of its inputs and a sink on output 0.
    CInstFloatMaths* MakeLinked(int typeId)
    {
        auto* c = Make<CInstFloatMaths>(typeId);
        if (!c)
            return nullptr;
        for (int k = 0; k < c->GetInputCount(); ++k) {
            CRecorder* s = Probe();
            Connect(s, 0, c, k);
            sources.push_back(s);
        }
        sink = Sink(c);
        return c;
    }

    // The inputs' sources answer the values, in input order.
    void Feed(std::initializer_list<float> values)
    {
        size_t k = 0;
        for (float v : values)
            if (k < sources.size())
                sources[k++]->m_floatAnswer = v;
    }

    std::vector<CRecorder*> sources;
    CRecorder* sink = nullptr;
};

// Every plain component against numpy float32 over the table of input pairs; unary ones read
// only input 0. An input is a sum of links starting from 0, so -0 arrives as +0.
TEST_F(FloatMathsTest, PlainResultsMatchNumpy)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    std::ostringstream script;
    script << "import numpy as np, struct, warnings\n"
              "warnings.simplefilter('ignore')\n"
              "pairs = [";
    for (const auto& p : kPairs)
        script << "(float.fromhex('" << Hex(p[0]) << "'), float.fromhex('" << Hex(p[1]) << "')),";
    script << "]\nops = [";
    for (const SPlain& op : kPlain)
        script << "lambda a, b: " << op.numpy << ",";
    script << "]\n"
              "for op in ops:\n"
              "    for x, y in pairs:\n"
              "        a = np.float32(0) + np.float32(x)\n"
              "        b = np.float32(0) + np.float32(y)\n"
              "        r = np.float32(op(a, b))\n"
              "        print(struct.unpack('<I', r.tobytes())[0])\n";
    std::istringstream oracle(zvtest::RunPython(script.str()));

    for (const SPlain& op : kPlain) {
        sources.clear();
        CInstFloatMaths* c = MakeLinked(op.typeId);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetName(), op.name);
        for (const auto& p : kPairs) {
            uint32_t bits = 0;
            ASSERT_TRUE(oracle >> bits) << "oracle ended early";
            float expected;
            std::memcpy(&expected, &bits, sizeof expected);
            SCOPED_TRACE(testing::Message() << op.name << " (" << Hex(p[0]) << ", " << Hex(p[1]) << ")");
            Feed({p[0], p[1]});
            const float got = c->R2L_GetFloat(NewRequestId(), 0);
            EXPECT_TRUE(SameFloat(got, expected)) << "got " << Hex(got) << ", expected " << Hex(expected);
        }
    }
}

// The Part's own edge values, without an oracle.
TEST_F(FloatMathsTest, EdgeValues)
{
    struct Case {
        int typeId;
        float a, b;
        float expected;
    };
    const Case cases[] = {
        {kDivideId, 1.0f, 0.0f, 0.0f},    {kDivideId, 1.0f, -0.0f, 0.0f},   {kInvertId, 0.0f, 0.0f, 3.4028235e38f},
        {kInvertId, -0.0f, 0.0f, 3.4028235e38f}, {kMaxId, 2.0f, kNaN, 2.0f}, {kMinId, 2.0f, kNaN, 2.0f},
        {kMultId, 3.0e38f, 10.0f, kInf},  {kAddId, 3.0e38f, 3.0e38f, kInf},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.typeId << " (" << k.a << ", " << k.b << ")");
        sources.clear();
        CInstFloatMaths* c = MakeLinked(k.typeId);
        ASSERT_NE(c, nullptr);
        Feed({k.a, k.b});
        const float got = c->R2L_GetFloat(NewRequestId(), 0);
        EXPECT_TRUE(SameFloat(got, k.expected)) << "got " << Hex(got);
    }
}

// An input reads the sum of its links, 0 without any; each request reads again.
TEST_F(FloatMathsTest, InputsAreSumsOfLinksReadPerRequest)
{
    auto* add = Make<CInstFloatMaths>(kAddId);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->R2L_GetFloat(NewRequestId(), 0), 0.0f);
    CRecorder* a = Probe();
    CRecorder* b = Probe();
    Connect(a, 0, add, 0);
    Connect(b, 0, add, 0);
    a->m_floatAnswer = 1.5f;
    b->m_floatAnswer = 2.25f;
    EXPECT_EQ(add->R2L_GetFloat(NewRequestId(), 0), 3.75f);
    a->m_floatAnswer = 10.0f;
    const int id = NewRequestId();
    EXPECT_EQ(add->R2L_GetFloat(id, 0), 12.25f);
    a->m_floatAnswer = 20.0f;
    EXPECT_EQ(add->R2L_GetFloat(id, 0), 22.25f);  // nothing kept, even for the same id
}

// A trigger on any input leaves output 0 with the caller's id; a repeat of the id just passed
// is dropped, a later different id passes, and an older one passes again.
TEST_F(FloatMathsTest, TriggerPassedOncePerId)
{
    for (const SPlain& op : kPlain) {
        SCOPED_TRACE(op.name);
        sources.clear();
        CInstFloatMaths* c = MakeLinked(op.typeId);
        ASSERT_NE(c, nullptr);
        const int last = c->GetInputCount() - 1;
        sources[last]->GetOutput(0)->SendTrigger(501);
        sources[0]->GetOutput(0)->SendTrigger(501);
        sources[0]->GetOutput(0)->SendTrigger(502);
        sources[last]->GetOutput(0)->SendTrigger(501);
        EXPECT_EQ(sink->m_ids, (std::vector<int>{501, 502, 501}));
        EXPECT_EQ(c->GetLastTriggerId(), 501);
    }
}
