// The comparison and Boolean logic components: comparisons against Python's float32 and integer
// comparisons (NaN, infinities, signed zeros, the ends of the int range), exact Float and String
// equality, the order inputs are read in, Or and And asking input 1 only when it matters, and
// the output's conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "components/data/maths/Logic.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/ValueOpTestSupport.h"

using namespace datatest;

namespace {

const SPythonCase kFloatCompares[] = {
    {TypeId::FloatGreater, "Float Greater", "a > b"},
    {TypeId::FloatGreaterOrEqual, "Float Greater or Equal", "a >= b"},
    {TypeId::FloatLess, "Float Less", "a < b"},
    {TypeId::FloatLessOrEqual, "Float Less or Equal To", "a <= b"},
    {TypeId::FloatEquals, "Float Equals", "a == b"},
};
const SPythonCase kIntCompares[] = {
    {TypeId::IntGreater, "Int Greater", "a > b"},
    {TypeId::IntGreaterOrEqual, "Int Greater or Equal", "a >= b"},
    {TypeId::IntLess, "Int Less", "a < b"},
    {TypeId::IntLessOrEqual, "Int Less or Equal To", "a <= b"},
    {TypeId::IntEquals, "Int Equals", "a == b"},
};

const float kFloats[] = {0.0f, -0.0f, 0.1f, -1.0f, 1.0f, 3.4028235e38f, kInf, -kInf, std::nanf("")};
const int kInts[] = {0, 1, -1, 16777216, 16777217, INT_MAX, INT_MIN};

}  // namespace

class LogicTest : public ValueOpFixture {};

// Python's float comparisons are IEEE's: every comparison with a NaN is false, -0.0 equals 0.0.
TEST_F(LogicTest, FloatComparisonsMatchPython)
{
    CheckAgainstPython(kFloatCompares, kFloats, "answer = int");
}

// Int sources arrive exactly, 2^24 + 1 included.
TEST_F(LogicTest, IntComparisonsMatchPython)
{
    CheckAgainstPython(kIntCompares, kInts, "answer = int");
}

// Equality is exact, of the single-precision sum of an input's links: in float32 0.1 + 0.2 is
// 0.3 (in double it is not); the next float above is not equal.
TEST_F(LogicTest, FloatEqualsComparesTheSinglePrecisionSum)
{
    auto* equals = Make<CInstCompare>(TypeId::FloatEquals);
    Feed(equals, 0, CT_FLOAT)->m_float = 0.1f;
    Feed(equals, 0, CT_FLOAT)->m_float = 0.2f;
    CValueSource* in1 = Feed(equals, 1, CT_FLOAT);
    in1->m_float = 0.3f;
    EXPECT_TRUE(equals->R2L_GetBoolean(NewRequestId(), 0));
    in1->m_float = std::nextafter(0.3f, 1.0f);
    EXPECT_FALSE(equals->R2L_GetBoolean(NewRequestId(), 0));
}

// Texts compare character for character, after the links of each input are joined.
TEST_F(LogicTest, StringEqualsComparesJoinedTexts)
{
    struct Case {
        std::vector<const char*> in0, in1;  // texts of the links, in link order
        bool equal;
    };
    const Case cases[] = {
        {{}, {}, true},           {{"True"}, {"TRUE"}, false}, {{"ab", "c"}, {"abc"}, true},
        {{"abc"}, {"abc "}, false}, {{""}, {}, true},            {{"b", "a"}, {"ab"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in0.size() << " / " << c.in1.size() << " links");
        auto* equals = Make<CInstCompare>(TypeId::StringEquals);
        EXPECT_EQ(std::string(equals->GetName()), "String Equals");
        for (const char* t : c.in0)
            Feed(equals, 0, CT_STRING)->m_text = t;
        for (const char* t : c.in1)
            Feed(equals, 1, CT_STRING)->m_text = t;
        EXPECT_EQ(equals->R2L_GetBoolean(NewRequestId(), 0), c.equal);
    }
}

// Comparisons ask input 0, then input 1, once each per request.
TEST_F(LogicTest, ComparisonsReadInputZeroFirst)
{
    for (int typeId : {TypeId::FloatLess, TypeId::IntEquals, TypeId::StringEquals}) {
        SCOPED_TRACE(typeId);
        auto* compare = Make<CInstCompare>(typeId);
        const int type = compare->GetInput(0)->GetTypeId();
        Feed(compare, 1, type, "in1");
        Feed(compare, 0, type, "in0");
        requestLog.clear();
        compare->R2L_GetBoolean(NewRequestId(), 0);
        EXPECT_EQ(requestLog, (std::vector<std::string>{"in0", "in1"}));
    }
}

// Truth tables; Or asks input 1 only when input 0 is false, And only when it is true.
TEST_F(LogicTest, BooleanLogicAsksInputOneOnlyWhenItMatters)
{
    struct Case {
        int typeId;
        const char* name;
        bool in0, in1, result, asksIn1;
    };
    const Case cases[] = {
        {TypeId::BooleanOr, "Boolean Or", false, false, false, true},
        {TypeId::BooleanOr, "Boolean Or", false, true, true, true},
        {TypeId::BooleanOr, "Boolean Or", true, false, true, false},
        {TypeId::BooleanOr, "Boolean Or", true, true, true, false},
        {TypeId::BooleanAnd, "Boolean And", false, false, false, false},
        {TypeId::BooleanAnd, "Boolean And", false, true, false, false},
        {TypeId::BooleanAnd, "Boolean And", true, false, false, true},
        {TypeId::BooleanAnd, "Boolean And", true, true, true, true},
        {TypeId::BooleanNot, "Not", false, false, true, false},
        {TypeId::BooleanNot, "Not", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.in0 << " " << c.in1);
        auto* logic = Make<CInstBooleanLogic>(c.typeId);
        EXPECT_EQ(std::string(logic->GetName()), c.name);
        Feed(logic, 0, CT_BOOLEAN)->m_bool = c.in0;
        CValueSource* in1 = logic->GetInputCount() > 1 ? Feed(logic, 1, CT_BOOLEAN) : nullptr;
        if (in1)
            in1->m_bool = c.in1;
        EXPECT_EQ(logic->R2L_GetBoolean(NewRequestId(), 0), c.result);
        EXPECT_EQ(in1 && in1->m_requests > 0, c.asksIn1);
    }
}

// Unlinked inputs: Boolean reads false, so "Not" answers true and "Boolean Or" false.
TEST_F(LogicTest, UnlinkedBooleanInputsReadFalse)
{
    EXPECT_TRUE(Make<CInstBooleanLogic>(TypeId::BooleanNot)->R2L_GetBoolean(NewRequestId(), 0));
    EXPECT_FALSE(Make<CInstBooleanLogic>(TypeId::BooleanOr)->R2L_GetBoolean(NewRequestId(), 0));
}

// Float, Int and String requests reach the component converted by its output.
TEST_F(LogicTest, OtherRequestsAreConvertedByTheOutput)
{
    auto* greater = Make<CInstCompare>(TypeId::IntGreater);
    CValueSource* in0 = Feed(greater, 0, CT_INT);
    Feed(greater, 1, CT_INT)->m_int = 4;
    CConnOut* out = greater->GetOutput(0);
    for (int value : {5, 4}) {
        SCOPED_TRACE(value);
        in0->m_int = value;
        const bool holds = value > 4;
        EXPECT_EQ(out->R2L_GetFloat(NewRequestId()), holds ? 1.0f : 0.0f);
        EXPECT_EQ(out->R2L_GetInt(NewRequestId()), holds ? 1 : 0);
        EXPECT_EQ(std::string(out->R2L_GetString(NewRequestId(), nullptr)), holds ? "True" : "False");
    }
}
