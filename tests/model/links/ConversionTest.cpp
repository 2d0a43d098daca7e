// Output conversions: how an output answers Float, Int, Boolean and String requests of
// another value type than its own, and the helpers behind them.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "code/CodeUnit.h"
#include "model/links/Conversions.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace modeltest;

namespace {

// One component with an output of every type the conversions tell apart.
class ConversionTest : public ModuleFixture {
protected:
    // The symbol's eight outputs all differ in type, so Out can pick one by type alone. The
    // fixture owns the symbol and lends the component a raw pointer; the component goes to the
    // schematic and is not deleted here.
    ConversionTest()
        : symbol(MakeSymbol(920, {},
                            {{CT_STRING, 4, 0}, {CT_FLOAT, 4, 1}, {CT_INT, 4, 2}, {CT_TRIGGER, 4, 3},
                             {CT_BOOLEAN, 4, 4}, {CT_FLOATARRAY, 4, 5}, {CT_CODE, 4, 6}, {CT_COLOUR, 4, 7}}))
    {
        source = new CValueSource(&engine, module, symbol.get(), 0, 0);
        Schematic().AddComponent(source);
    }

    // Scans the outputs in order and returns the first match, or null when no output has the type.
    // The tests use the result unchecked, so a type asked for here must be in the constructor's
    // list.
    CConnOut* Out(int type)
    {
        for (int k = 0; k < source->GetOutputCount(); ++k) {
            if (source->GetOutput(k)->GetTypeId() == type)
                return source->GetOutput(k);
        }
        return nullptr;
    }

    std::unique_ptr<CSymbol> symbol;
    CValueSource* source;
};

// C's "%g" in the "C" locale with the exponent widened to three digits, as the run time
// this system keeps prints it.
std::string ReferenceG(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    std::string s(text);
    size_t e = s.find('e');
    // Counts from the 'e' to the end: in "2.5e+07" it sits at index 3 of 7 characters, so 4 remain
    // and a "0" goes in at index 5, giving "2.5e+007". An exponent that already has three digits
    // leaves 5 and stays as it is.
    if (e != std::string::npos && s.size() - e == 4)  // "e+dd": widen to "e+0dd"
        s.insert(e + 2, "0");
    return s;
}

}  // namespace

TEST_F(ConversionTest, StringOutputs)
{
    struct Case {
        const char* text;
        float asFloat;
        int asInt;
        bool asBool;
    };
    // Float takes the longest leading number, exponent included, while Int stops at the first
    // character that is no digit, so "1e3" gives 1000 and 1. Boolean ignores case but wants the
    // whole text to be a true word: "on " with its trailing blank is false, and so is "1".
    const Case cases[] = {
        {"yes", 0.0f, 0, true},  {"YES", 0.0f, 0, true},   {"TrUe", 0.0f, 0, true},
        {"t", 0.0f, 0, true},    {"y", 0.0f, 0, true},     {"On", 0.0f, 0, true},
        {"on ", 0.0f, 0, false}, {"1", 1.0f, 1, false},    {"yes!", 0.0f, 0, false},
        {"1e3", 1000.0f, 1, false}, {" 2.5xyz", 2.5f, 2, false}, {"-7.9", -7.9f, -7, false},
        {"", 0.0f, 0, false},
    };
    CConnOut* out = Out(CT_STRING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        source->m_string = c.text;
        // The request id stays 1 through the whole table, so an answer kept from an earlier row
        // under that id would fail the next one.
        EXPECT_EQ(out->R2L_GetFloat(1), c.asFloat);
        EXPECT_EQ(out->R2L_GetInt(1), c.asInt);
        EXPECT_EQ(out->R2L_GetBoolean(1), c.asBool);
        EXPECT_EQ(out->R2L_GetString(1, nullptr), c.text);
    }
}

TEST_F(ConversionTest, FloatOutputs)
{
    const float nan = std::nanf("");
    struct Case {
        float value;
        int asInt;
        bool asBool;
    };
    // Int truncates, but first lets a value just short of a whole number count as that number:
    // 2.999995 gives 3, 2.99999 gives 2, and 0.5 still gives 0. Negative values mirror this,
    // values out of range saturate, and NaN gives 0. Boolean is true for anything unequal to zero,
    // which includes NaN but not -0.0.
    const Case cases[] = {
        {2.999995f, 3, true},  {2.99999f, 2, true},    {2.999999f, 3, true},   {0.5f, 0, true},
        {-0.5f, 0, true},      {-2.999995f, -3, true}, {0.0f, 0, false},       {-0.0f, 0, false},
        {1e10f, INT_MAX, true}, {-1e10f, INT_MIN, true}, {nan, 0, true},
    };
    CConnOut* out = Out(CT_FLOAT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        source->m_float = c.value;
        EXPECT_EQ(out->R2L_GetInt(1), c.asInt);
        EXPECT_EQ(out->R2L_GetBoolean(1), c.asBool);
    }
    // "%g" of the value widened to double, as C prints it in the "C" locale (exponents with
    // the run time's three digits).
    const float texts[] = {2.999999f, 2.5f, -0.5f, 0.1f, 1.0f / 3.0f, 123456.0f, 1234567.0f, 2.5e7f, 1e-5f, 0.0f};
    for (float v : texts) {
        SCOPED_TRACE(v);
        source->m_float = v;
        EXPECT_EQ(out->R2L_GetString(1, nullptr).str(), ReferenceG(double(v)));
    }
    source->m_float = 2.999999f;
    // Written out as literals, these two expectations do not depend on ReferenceG. Six significant
    // digits round 2.999999 up to "3".
    EXPECT_EQ(out->R2L_GetString(1, nullptr), "3");
    source->m_float = 2.5e7f;
    EXPECT_EQ(out->R2L_GetString(1, nullptr), "2.5e+007");
    EXPECT_EQ(out->R2L_GetFloat(1), 2.5e7f);
}

TEST_F(ConversionTest, IntBooleanAndTriggerOutputs)
{
    CConnOut* i = Out(CT_INT);
    // This is 2^24 + 1, the first positive integer a float cannot hold; it rounds to 16777216,
    // while the Int and String answers keep the last digit.
    source->m_int = 16777217;
    EXPECT_EQ(i->R2L_GetInt(1), 16777217);
    EXPECT_EQ(i->R2L_GetFloat(1), 16777216.0f);  // as float
    EXPECT_TRUE(i->R2L_GetBoolean(1));
    EXPECT_EQ(i->R2L_GetString(1, nullptr), "16777217");
    source->m_int = 0;
    EXPECT_FALSE(i->R2L_GetBoolean(1));
    source->m_int = -42;
    EXPECT_EQ(i->R2L_GetString(1, nullptr), "-42");

    CConnOut* b = Out(CT_BOOLEAN);
    for (bool v : {true, false}) {
        source->m_bool = v;
        EXPECT_EQ(b->R2L_GetFloat(1), v ? 1.0f : 0.0f);
        EXPECT_EQ(b->R2L_GetInt(1), v ? 1 : 0);
        EXPECT_EQ(b->R2L_GetBoolean(1), v);
        EXPECT_EQ(b->R2L_GetString(1, nullptr), v ? "True" : "False");
    }

    // A Trigger output answers neutral values without asking its owner.
    CConnOut* t = Out(CT_TRIGGER);
    // The owner holds non-neutral values and its counter starts at zero, so a request passed on to
    // it would show in the answer or in the count.
    source->m_float = 5.0f;
    source->m_int = 5;
    source->m_bool = true;
    source->m_string = "x";
    source->m_requests = 0;
    EXPECT_EQ(t->R2L_GetFloat(1), 0.0f);
    EXPECT_EQ(t->R2L_GetInt(1), 0);
    EXPECT_FALSE(t->R2L_GetBoolean(1));
    EXPECT_EQ(t->R2L_GetString(1, nullptr), "");
    EXPECT_EQ(source->m_requests, 0);
}

TEST_F(ConversionTest, ArrayCodeAndOtherTypesToString)
{
    CConnOut* arrayOut = Out(CT_FLOATARRAY);
    EXPECT_EQ(arrayOut->R2L_GetString(1, nullptr), "");  // null array
    std::vector<float> values = {1.0f, 2.5f};
    source->m_pFloatArray = &values;
    // Six decimals per element, and a line end after each one, the last included.
    EXPECT_EQ(arrayOut->R2L_GetString(1, nullptr), "1.000000\r\n2.500000\r\n");
    // The source still points at the same vector, now empty. The text is built from its present
    // contents, and an empty array reads like a null one.
    values.clear();
    EXPECT_EQ(arrayOut->R2L_GetString(1, nullptr), "");

    CConnOut* code = Out(CT_CODE);
    EXPECT_EQ(code->R2L_GetString(1, nullptr), "");
    CCodeUnit unit(nullptr, 0, 64, 0, 0);
    // The input gives the unit something to dump; without the check below for non-empty text, two
    // empty strings would satisfy the comparison.
    unit.AddInput("in", CT_MONO);
    source->m_pCode = &unit;
    EXPECT_EQ(code->R2L_GetString(1, nullptr), unit.Dump());
    EXPECT_NE(unit.Dump(), "");

    // Other types pass the request to the owner, the context only to the owner's own text.
    CConnOut* colour = Out(CT_COLOUR);
    source->m_string = "text";
    source->m_float = 1.25f;
    source->m_int = 9;
    EXPECT_EQ(colour->R2L_GetString(1, source), "text");
    EXPECT_EQ(source->m_lastContext, source);
    EXPECT_EQ(colour->R2L_GetFloat(1), 1.25f);
    EXPECT_EQ(colour->R2L_GetInt(1), 9);
    // Read for its effect on the owner: converting the text to a number asks for it with a null
    // context, which replaces the one left by the colour request above.
    Out(CT_STRING)->R2L_GetFloat(1);
    EXPECT_EQ(source->m_lastContext, nullptr);
}

TEST(ConversionHelpers, TruncationIsDefinedEverywhere)
{
    struct Case {
        double value;
        int expected;
    };
    // Casting a double outside the int range, or a NaN, is undefined in C++, so the helper has to
    // settle these cases itself. The values sit close to both limits: 2147483646.9 still truncates
    // normally, and 2147483648.0 is one past INT_MAX.
    const Case cases[] = {
        {2.9, 2}, {-2.9, -2}, {2147483646.9, 2147483646}, {2147483648.0, INT_MAX}, {-2147483648.0, INT_MIN},
        {-2147483649.0, INT_MIN}, {1e300, INT_MAX}, {-HUGE_VAL, INT_MIN}, {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt(c.value), c.expected);
    }
}

TEST(ConversionHelpers, ConnectorWithoutOwnerAnswersNeutrally)
{
    // With no owner to ask, the output has to answer from its own defaults, even though its type
    // is one that would normally be requested from the owner.
    CConnOut out(nullptr, 0, 0);
    out.SetType(CT_FLOAT);
    EXPECT_EQ(out.R2L_GetFloat(1), 0.0f);
    EXPECT_EQ(out.R2L_GetInt(1), 0);
    EXPECT_FALSE(out.R2L_GetBoolean(1));
    EXPECT_EQ(out.R2L_GetString(1, nullptr), "");
    EXPECT_EQ(out.R2L_GetOffset(), 0);
    EXPECT_EQ(out.DumpValueTaps(), "");
}
