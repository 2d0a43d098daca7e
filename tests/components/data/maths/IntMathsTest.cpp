// The Int maths components against Python's integers wrapped to 32 bits (division rounded
// toward zero), the Int input reader's sums, and the output's conversions.
#include <gtest/gtest.h>

#include <climits>

#include "components/data/maths/IntMaths.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/ValueOpTestSupport.h"

using namespace datatest;

namespace {

// The results over Python integers a and b, before wrapping to 32 bits.
const SPythonCase kOps[] = {
    {TypeId::IntAdd, "Int Add", "a + b"},
    {TypeId::IntSubtract, "Int Subtract", "a - b"},
    {TypeId::IntMult, "Int Mult", "a * b"},
    {TypeId::IntDivide, "Int Divide", "0 if b == 0 else tdiv(a, b)"},
    {TypeId::IntModulus, "Int Modulus", "0 if b == 0 else a - b * tdiv(a, b)"},
    {TypeId::IntMin, "Int Min", "min(a, b)"},
    {TypeId::IntMax, "Int Max", "max(a, b)"},
    {TypeId::IntInverse, "Int Inverse", "-a"},
    {TypeId::IntAbs, "Int Abs", "abs(a)"},
};

const int kValues[] = {0, 1, -1, 2, -2, 7, -7, 46341, -65536, 16777217, 1000000007, INT_MAX, INT_MIN};

}  // namespace

class IntMathsTest : public ValueOpFixture {};

// Every operation over every pair of values; -2147483648 / -1 wraps to -2147483648 with
// remainder 0 (the pair has no 32-bit quotient; it must not fault).
TEST_F(IntMathsTest, ResultsMatchPythonWrappedTo32Bits)
{
    CheckAgainstPython(kOps, kValues,
                       "def tdiv(a, b):\n"
                       "    q = abs(a) // abs(b)\n"
                       "    return q if (a < 0) == (b < 0) else -q\n"
                       "def answer(x):\n"
                       "    return (x + 2**31) % 2**32 - 2**31\n");
}

// The cases to remember, each through the factory's component.
TEST_F(IntMathsTest, SignedDivisionAndDivisionByZero)
{
    struct Case {
        int typeId;
        int a, b, result;
    };
    const Case cases[] = {
        {TypeId::IntDivide, -7, 2, -3},
        {TypeId::IntModulus, -7, 2, -1},
        {TypeId::IntModulus, 7, -2, 1},
        {TypeId::IntDivide, 7, -2, -3},
        {TypeId::IntDivide, 5, 0, 0},
        {TypeId::IntModulus, 5, 0, 0},
        {TypeId::IntDivide, 0, 0, 0},
        {TypeId::IntInverse, INT_MIN, 0, INT_MIN},
        {TypeId::IntAbs, INT_MIN, 0, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << ": " << c.a << ", " << c.b);
        auto* m = Make<CInstIntMaths>(c.typeId);
        Feed(m, 0, CT_INT)->m_int = c.a;
        if (m->GetInputCount() > 1)
            Feed(m, 1, CT_INT)->m_int = c.b;
        EXPECT_EQ(m->R2L_GetInt(NewRequestId(), 0), c.result);
    }
}

// Inputs are the Int reader's sums: links added, Float sources truncated toward zero (a float
// cannot hold 2^24 + 1, an Int source keeps it), no link reads 0; the request's id goes to
// every source.
TEST_F(IntMathsTest, InputsAreReadThroughTheIntReader)
{
    struct Case {
        const char* what;
        std::vector<float> floats;  // Float links into input 0
        std::vector<int> ints;      // then Int links into input 0
        int result;                 // of "Int Add" with input 1 unlinked
    };
    const Case cases[] = {
        {"no link", {}, {}, 0},
        {"two links", {1.0f, 2.0f}, {}, 3},
        {"float sum truncated", {1.9f, 1.6f}, {}, 3},
        {"toward zero", {-2.5f}, {}, -2},
        {"float 2^24 + 1", {16777217.0f}, {}, 16777216},
        {"int 2^24 + 1", {}, {16777217}, 16777217},
        {"float and int", {0.5f}, {2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* add = Make<CInstIntMaths>(TypeId::IntAdd);
        for (float f : c.floats)
            Feed(add, 0, CT_FLOAT)->m_float = f;
        for (int i : c.ints)
            Feed(add, 0, CT_INT)->m_int = i;
        requestLog.clear();
        EXPECT_EQ(add->R2L_GetInt(NewRequestId(), 0), c.result);
        EXPECT_EQ(requestLog.size(), c.floats.size() + c.ints.size());  // each link asked once
    }
}

// A Float, String or Boolean request reaches the component converted by its output.
TEST_F(IntMathsTest, OtherRequestsAreConvertedByTheOutput)
{
    auto* sub = Make<CInstIntMaths>(TypeId::IntSubtract);
    Feed(sub, 0, CT_INT)->m_int = 2;
    Feed(sub, 1, CT_INT)->m_int = 9;
    CConnOut* out = sub->GetOutput(0);
    EXPECT_EQ(out->R2L_GetFloat(NewRequestId()), -7.0f);
    EXPECT_EQ(std::string(out->R2L_GetString(NewRequestId(), nullptr)), "-7");
    EXPECT_TRUE(out->R2L_GetBoolean(NewRequestId()));
}
