// The Float maths components made by the factory: results against numpy float32 (bit for bit
// for the arithmetic, NaN for NaN), inputs read as the sum of their links, triggers passed on
// once per call id, and when the kept results of "Float Power", "Log10" and the trigonometric
// family are computed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

#include "components/data/maths/FloatMaths.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// Each plain component with the numpy float32 expression of its result (a, b: the inputs).
struct SPlain {
    int typeId;
    const char* name;
    const char* numpy;
};
const SPlain kPlain[] = {
    {TypeId::FloatAdd, "Float Add", "a + b"},
    {TypeId::FloatSubtract, "Float Subtract", "a - b"},
    {TypeId::FloatMult, "Float Mult", "a * b"},
    {TypeId::FloatDivide, "Float Divide", "np.float32(0) if b == 0 else a / b"},
    {TypeId::FloatMax, "Float Max", "b if a < b else a"},
    {TypeId::FloatMin, "Float Min", "b if b < a else a"},
    {TypeId::FloatInvert, "Float Invert", "np.finfo(np.float32).max if a == 0 else np.float32(1) / a"},
    {TypeId::FloatInverse, "Float Inverse", "-a"},
    {TypeId::FloatAbs, "Float Abs", "np.abs(a)"},
};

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

// Edge values known without an oracle: division by zero, NaN on one side, overflow.
TEST_F(FloatMathsTest, EdgeValues)
{
    struct Case {
        int typeId;
        float a, b;
        float expected;
    };
    const Case cases[] = {
        {TypeId::FloatDivide, 1.0f, 0.0f, 0.0f},
        {TypeId::FloatDivide, 1.0f, -0.0f, 0.0f},
        {TypeId::FloatInvert, 0.0f, 0.0f, 3.4028235e38f},
        {TypeId::FloatInvert, -0.0f, 0.0f, 3.4028235e38f},
        {TypeId::FloatMax, 2.0f, kNaN, 2.0f},
        {TypeId::FloatMin, 2.0f, kNaN, 2.0f},
        {TypeId::FloatMult, 3.0e38f, 10.0f, kInf},
        {TypeId::FloatAdd, 3.0e38f, 3.0e38f, kInf},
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
    auto* add = Make<CInstFloatMaths>(TypeId::FloatAdd);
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
    std::vector<int> typeIds = {TypeId::FloatPower, TypeId::Log10};
    for (const SPlain& op : kPlain)
        typeIds.push_back(op.typeId);
    for (int k = 0; k < 9; ++k)
        typeIds.push_back(TypeId::Sin + k);
    for (int typeId : typeIds) {
        SCOPED_TRACE(typeId);
        sources.clear();
        CInstFloatMaths* c = MakeLinked(typeId);
        ASSERT_NE(c, nullptr);
        const int last = c->GetInputCount() - 1;
        const int first = NewRequestId(), second = NewRequestId();
        sources[last]->GetOutput(0)->SendTrigger(first);
        sources[0]->GetOutput(0)->SendTrigger(first);
        sources[0]->GetOutput(0)->SendTrigger(second);
        sources[last]->GetOutput(0)->SendTrigger(first);
        EXPECT_EQ(sink->m_ids, (std::vector<int>{first, second, first}));
        EXPECT_EQ(c->GetLastTriggerId(), first);
    }
}

// The one-input functions (each a fresh component, so its first request computes) and "Float
// Power" against numpy: float32 of the float64 function of the float32 input, within 4 ulps
// (libm and numpy may round the last bit of a transcendental differently).
TEST_F(FloatMathsTest, FunctionResultsMatchNumpy)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    struct SFunction {
        int typeId;
        const char* name;
        const char* numpy;  // of x (float64 holding the float32 input) and y (input 1)
        std::vector<std::pair<float, float>> inputs;
    };
    const float halfPi = 1.5707964f;
    const float belowHalfPi = std::nextafter(halfPi, 0.0f);
    const float aboveOne = std::nextafter(1.0f, 2.0f);
    const std::vector<std::pair<float, float>> angles = {{0.0f, 0}, {0.5f, 0}, {-1.25f, 0}, {3.0f, 0}, {10.0f, 0}};
    const SFunction functions[] = {
        {TypeId::Sin, "Sin", "np.sin(x)", angles},
        {TypeId::Cos, "Cos", "np.cos(x)", angles},
        {TypeId::Tan, "Tan", "np.tan(x) if abs(x) < np.float32(1.5707964) else 0",
         {{0.5f, 0}, {-1.25f, 0}, {belowHalfPi, 0}, {halfPi, 0}, {-halfPi, 0}, {3.0f, 0}}},
        {TypeId::SinInverse, "Sin Inverse", "np.arcsin(x) if -1 <= x <= 1 else 0",
         {{0.5f, 0}, {-1.0f, 0}, {1.0f, 0}, {aboveOne, 0}, {-2.0f, 0}}},
        {TypeId::CosInverse, "Cos Inverse", "np.arccos(x) if -1 <= x <= 1 else 0",
         {{0.5f, 0}, {-1.0f, 0}, {0.0f, 0}, {aboveOne, 0}, {-2.0f, 0}}},
        {TypeId::TanInverse, "Tan Inverse", "np.arctan(x)", {{0.5f, 0}, {-1.0e6f, 0}, {1.0f, 0}}},
        {TypeId::Sinh, "Sinh", "np.sinh(x)", {{0.5f, 0}, {-3.0f, 0}, {100.0f, 0}}},
        {TypeId::Cosh, "Cosh", "np.cosh(x)", {{0.5f, 0}, {-3.0f, 0}, {0.0f, 0}}},
        {TypeId::Tanh, "Tanh", "np.tanh(x)", {{0.5f, 0}, {-3.0f, 0}, {20.0f, 0}}},
        {TypeId::Log10, "Log10", "np.log10(x) if x > 0 else 0",
         {{1000.0f, 0}, {2.0f, 0}, {1.0e-30f, 0}, {0.0f, 0}, {-5.0f, 0}, {3.0e38f, 0}}},
        {TypeId::DbPitchToFrequency, "Pitch to Frequency", "440 / 44100 * 2 ** ((x - 57) / 12)",
         {{57.0f, 0}, {69.0f, 0}, {0.0f, 0}, {60.5f, 0}, {127.0f, 0}}},
        {TypeId::FloatPower, "Float Power", "y ** x",
         {{2.0f, 3.0f}, {0.5f, 2.0f}, {-1.0f, 4.0f}, {3.0f, -2.0f}, {0.5f, -2.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}}},
    };
    std::ostringstream script;
    script << "import numpy as np, struct, warnings\n"
              "warnings.simplefilter('ignore')\n"
              "def out(r):\n"
              "    print(struct.unpack('<I', np.float32(r).tobytes())[0])\n";
    for (const SFunction& f : functions)
        for (const auto& [x, y] : f.inputs)
            script << "x, y = np.float64(float.fromhex('" << Hex(x) << "')), np.float64(float.fromhex('" << Hex(y)
                   << "'))\nout(" << f.numpy << ")\n";
    std::istringstream oracle(zvtest::RunPython(script.str()));

    for (const SFunction& f : functions) {
        for (const auto& [x, y] : f.inputs) {
            SCOPED_TRACE(testing::Message() << f.name << " (" << Hex(x) << ", " << Hex(y) << ")");
            uint32_t bits = 0;
            ASSERT_TRUE(oracle >> bits) << "oracle ended early";
            float expected;
            std::memcpy(&expected, &bits, sizeof expected);
            sources.clear();
            CInstFloatMaths* c = MakeLinked(f.typeId);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->GetName(), f.name);
            Feed({x, y});
            const float got = c->R2L_GetFloat(NewRequestId(), 0);
            if (std::isnan(expected) || std::isinf(expected) || expected == 0.0f)
                EXPECT_TRUE(SameFloat(got, expected)) << "got " << Hex(got) << ", expected " << Hex(expected);
            else
                EXPECT_FLOAT_EQ(got, expected);
        }
    }
}

// Edge values known without an oracle: the ends of the domains, the pitch of A and the power's
// input order.
TEST_F(FloatMathsTest, FunctionEdgeValues)
{
    struct Case {
        int typeId;
        float x;
        float expected;
    };
    const Case cases[] = {
        {TypeId::Tan, 1.5707964f, 0.0f},   {TypeId::SinInverse, 1.0000001f, 0.0f}, {TypeId::Log10, 0.0f, 0.0f},
        {TypeId::DbPitchToFrequency, 69.0f, 0.019954649f},  {TypeId::DbPitchToFrequency, 57.0f, 440.0f / 44100.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.typeId << " " << k.x);
        sources.clear();
        CInstFloatMaths* c = MakeLinked(k.typeId);
        ASSERT_NE(c, nullptr);
        Feed({k.x});
        EXPECT_FLOAT_EQ(c->R2L_GetFloat(NewRequestId(), 0), k.expected);
    }
    sources.clear();
    CInstFloatMaths* power = MakeLinked(TypeId::FloatPower);
    Feed({2.0f, 3.0f});  // input 0 is the exponent
    EXPECT_EQ(power->R2L_GetFloat(NewRequestId(), 0), 9.0f);
}

// "Log10": the first request computes; later requests answer the kept result without reading
// the input, during a fan-out too; a trigger computes before it is passed on, its repeat does
// neither.
TEST_F(FloatMathsTest, Log10KeepsItsResultUntilATrigger)
{
    auto* log = dynamic_cast<CInstFloatKept*>(MakeLinked(TypeId::Log10));
    ASSERT_NE(log, nullptr);
    CRecorder* source = sources[0];
    source->m_floatAnswer = 100.0f;
    EXPECT_EQ(log->R2L_GetFloat(NewRequestId(), 0), 2.0f);
    source->m_floatAnswer = 1000.0f;
    const int reads = source->m_floatRequests;
    EXPECT_EQ(log->R2L_GetFloat(NewRequestId(), 0), 2.0f);
    engine.m_fanOutDepth = 1;
    EXPECT_EQ(log->R2L_GetFloat(NewRequestId(), 0), 2.0f);
    engine.m_fanOutDepth = 0;
    EXPECT_EQ(source->m_floatRequests, reads);

    const int trigger = NewRequestId();
    source->GetOutput(0)->SendTrigger(trigger);
    EXPECT_EQ(log->GetKeptResult(), 3.0f);  // before the sink could ask
    EXPECT_EQ(sink->m_ids, std::vector<int>{trigger});
    source->m_floatAnswer = 10.0f;
    source->GetOutput(0)->SendTrigger(trigger);
    EXPECT_EQ(sink->m_ids, std::vector<int>{trigger});
    EXPECT_EQ(log->R2L_GetFloat(trigger, 0), 3.0f);
    EXPECT_EQ(log->R2L_GetFloat(NewRequestId(), 0), 3.0f);
}

// "Float Power": the first request computes; a later request computes again only during a
// fan-out, for an id that is neither the one it answered last nor the last trigger's.
TEST_F(FloatMathsTest, PowerRecomputesOnlyDuringAFanOut)
{
    auto* power = dynamic_cast<CInstFloatKept*>(MakeLinked(TypeId::FloatPower));
    ASSERT_NE(power, nullptr);
    Feed({2.0f, 3.0f});
    EXPECT_EQ(power->R2L_GetFloat(NewRequestId(), 0), 9.0f);
    Feed({2.0f, 4.0f});
    EXPECT_EQ(power->R2L_GetFloat(NewRequestId(), 0), 9.0f);  // no fan-out: kept

    engine.m_fanOutDepth = 1;
    const int id = NewRequestId();
    EXPECT_EQ(power->R2L_GetFloat(id, 0), 16.0f);
    Feed({2.0f, 5.0f});
    EXPECT_EQ(power->R2L_GetFloat(id, 0), 16.0f);  // the id answered last
    EXPECT_EQ(power->R2L_GetFloat(NewRequestId(), 0), 25.0f);
    engine.m_fanOutDepth = 0;

    const int trigger = NewRequestId();
    Feed({2.0f, 6.0f});
    sources[1]->GetOutput(0)->SendTrigger(trigger);
    EXPECT_EQ(sink->m_ids, std::vector<int>{trigger});
    EXPECT_EQ(power->GetKeptResult(), 36.0f);
    Feed({2.0f, 7.0f});
    engine.m_fanOutDepth = 1;
    EXPECT_EQ(power->R2L_GetFloat(trigger, 0), 36.0f);  // the last trigger's id
    engine.m_fanOutDepth = 0;
}

// The trigonometric family: the first request computes; a later request with another id than
// the last trigger's computes again and keeps it, without taking that id as its trigger id.
TEST_F(FloatMathsTest, TrigRecomputesForIdsOtherThanTheTriggers)
{
    auto* sine = dynamic_cast<CInstFloatKept*>(MakeLinked(TypeId::Sin));
    ASSERT_NE(sine, nullptr);
    Feed({0.5f});
    const int first = NewRequestId();
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(first, 0), std::sin(0.5f));
    EXPECT_EQ(sine->GetLastTriggerId(), first);

    const int trigger = NewRequestId();
    Feed({1.0f});
    sources[0]->GetOutput(0)->SendTrigger(trigger);
    EXPECT_EQ(sink->m_ids, std::vector<int>{trigger});
    EXPECT_FLOAT_EQ(sine->GetKeptResult(), std::sin(1.0f));
    Feed({2.0f});
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(trigger, 0), std::sin(1.0f));  // kept for the trigger's id
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(NewRequestId(), 0), std::sin(2.0f));
    EXPECT_EQ(sine->GetLastTriggerId(), trigger);
    Feed({3.0f});
    EXPECT_FLOAT_EQ(sine->R2L_GetFloat(trigger, 0), std::sin(2.0f));  // the newer kept result
}

// "Log10" and the trigonometric family compute again from an input that reads 0 when it loses
// its last link, and send nothing.
TEST_F(FloatMathsTest, LosingTheLastLinkRecomputesFromZero)
{
    struct Case {
        int typeId;
        float unlinked;
    };
    const Case cases[] = {
        {TypeId::Log10, 0.0f},   {TypeId::Sin, 0.0f},           {TypeId::Cos, 1.0f}, {TypeId::Tan, 0.0f},
        {TypeId::SinInverse, 0.0f}, {TypeId::CosInverse, 1.5707964f}, {TypeId::TanInverse, 0.0f}, {TypeId::Sinh, 0.0f},
        {TypeId::Cosh, 1.0f}, {TypeId::Tanh, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typeId);
        sources.clear();
        auto* c = dynamic_cast<CInstFloatKept*>(MakeLinked(k.typeId));
        ASSERT_NE(c, nullptr);
        Feed({0.25f});
        c->L2R_TriggerId(NewRequestId(), 0);
        ASSERT_NE(c->GetKeptResult(), k.unlinked);
        const std::vector<std::string> before = sink->m_log;

        CLink* link = c->GetInput(0)->GetLink(0);
        link->Detach(true);
        delete link;
        EXPECT_FLOAT_EQ(c->GetKeptResult(), k.unlinked);
        EXPECT_EQ(std::count(sink->m_log.begin(), sink->m_log.end(), "trigger 0"),
                  std::count(before.begin(), before.end(), "trigger 0"));
    }
}

// "Pitch to Frequency" passes every trigger at once, a repeated id too.
TEST_F(FloatMathsTest, PitchToFrequencyPassesRepeatedTriggers)
{
    CInstFloatMaths* pitch = MakeLinked(TypeId::DbPitchToFrequency);
    ASSERT_NE(pitch, nullptr);
    const int id = NewRequestId();
    sources[0]->GetOutput(0)->SendTrigger(id);
    sources[0]->GetOutput(0)->SendTrigger(id);
    EXPECT_EQ(sink->m_ids, (std::vector<int>{id, id}));
}
