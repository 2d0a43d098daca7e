// The comparison and Boolean logic components: comparisons against Python's float32 and integer
// comparisons (NaN, infinities, signed zeros, the ends of the int range), exact Float and String
// equality, the order inputs are read in, Or and And asking input 1 only when it matters, and
// the output's conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <type_traits>

#include "components/data/Logic.h"
#include "tests/components/data/ValueOpTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

struct SCompare {
    int typeId;
    const char* name;
    const char* python;  // the relation as Python writes it
};

const SCompare kFloatCompares[] = {
    {316, "Float Greater", ">"}, {317, "Float Greater or Equal", ">="}, {208, "Float Less", "<"},
    {315, "Float Less or Equal To", "<="}, {313, "Float Equals", "=="},
};
const SCompare kIntCompares[] = {
    {311, "Int Greater", ">"}, {312, "Int Greater or Equal", ">="}, {309, "Int Less", "<"},
    {310, "Int Less or Equal To", "<="}, {95, "Int Equals", "=="},
};

const float kInf = std::numeric_limits<float>::infinity();
const float kFloats[] = {0.0f, -0.0f, 0.1f, -1.0f, 1.0f, 3.4028235e38f, kInf, -kInf, std::nanf("")};
const int kInts[] = {0, 1, -1, 16777216, 16777217, INT_MAX, INT_MIN};

}  // namespace

class LogicTest : public ValueOpFixture {
protected:
    // Each comparison over every ordered pair of values, against Python's answers (1 or 0, one
    // line per comparison, pairs in the same order). set puts a value on a source.
    template <class T, size_t N, size_t M, class Set>
    void CheckAgainstPython(const SCompare (&compares)[N], const T (&values)[M], int type, Set set)
    {
        std::ostringstream script;
        script << "values = [";
        for (T v : values) {
            if constexpr (std::is_same_v<T, float>)
                script << "float.fromhex('" << std::hexfloat << double(v) << "'),";
            else
                script << v << ",";
        }
        script << "]\nfor a in values:\n    for b in values:\n";
        for (const SCompare& c : compares)
            script << "        print(int(a " << c.python << " b))\n";
        std::istringstream expected(zvtest::RunPython(script.str()));

        std::vector<CInstCompare*> components;
        std::vector<CValueSource*> in0, in1;
        for (const SCompare& c : compares) {
            auto* component = Make<CInstCompare>(c.typeId);
            ASSERT_NE(component, nullptr);
            EXPECT_EQ(std::string(component->GetName()), c.name);
            components.push_back(component);
            in0.push_back(Feed(component, 0, type));
            in1.push_back(Feed(component, 1, type));
        }
        for (T a : values) {
            for (T b : values) {
                for (size_t k = 0; k < N; ++k) {
                    SCOPED_TRACE(testing::Message() << compares[k].name << " a=" << a << " b=" << b);
                    set(in0[k], a);
                    set(in1[k], b);
                    int want = -1;
                    ASSERT_TRUE(expected >> want);
                    EXPECT_EQ(components[k]->R2L_GetBoolean(NewRequestId(), 0), want == 1);
                }
            }
        }
    }
};

// Python's float comparisons are IEEE's: every comparison with a NaN is false, -0.0 equals 0.0.
TEST_F(LogicTest, FloatComparisonsMatchPython)
{
    CheckAgainstPython(kFloatCompares, kFloats, CT_FLOAT, [](CValueSource* s, float v) { s->m_float = v; });
}

// Int sources arrive exactly, 2^24 + 1 included.
TEST_F(LogicTest, IntComparisonsMatchPython)
{
    CheckAgainstPython(kIntCompares, kInts, CT_INT, [](CValueSource* s, int v) { s->m_int = v; });
}

// Equality is exact, of the single-precision sum of an input's links: in float32 0.1 + 0.2 is
// 0.3 (in double it is not); the next float above is not equal.
TEST_F(LogicTest, FloatEqualsComparesTheSinglePrecisionSum)
{
    auto* equals = Make<CInstCompare>(313);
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
        auto* equals = Make<CInstCompare>(314);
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
    for (int typeId : {208, 95, 314}) {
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
        {440, "Boolean Or", false, false, false, true},  {440, "Boolean Or", false, true, true, true},
        {440, "Boolean Or", true, false, true, false},   {440, "Boolean Or", true, true, true, false},
        {439, "Boolean And", false, false, false, false}, {439, "Boolean And", false, true, false, false},
        {439, "Boolean And", true, false, false, true},  {439, "Boolean And", true, true, true, true},
        {256, "Not", false, false, true, false},         {256, "Not", true, false, false, false},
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
    EXPECT_TRUE(Make<CInstBooleanLogic>(256)->R2L_GetBoolean(NewRequestId(), 0));
    EXPECT_FALSE(Make<CInstBooleanLogic>(440)->R2L_GetBoolean(NewRequestId(), 0));
}

// Float, Int and String requests reach the component converted by its output.
TEST_F(LogicTest, OtherRequestsAreConvertedByTheOutput)
{
    auto* greater = Make<CInstCompare>(311);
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
