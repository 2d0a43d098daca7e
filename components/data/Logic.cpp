/*
 * Answers Boolean requests by comparing two inputs or combining them logically, reading them anew
 * with the request's id. The value type decides how a comparison reads its inputs, and the
 * relation or operation picks the case to evaluate. The same enum values index the text tables
 * without a range test, so tables and enums must stay in the same order.
 */
#include "components/data/Logic.h"

#include "components/shared/PinAccess.h"

namespace {

struct SRelationRow {
    const char* nameSuffix;  // after the value type's word
    const char* phrase;      // "True when first <type> is <phrase> the second."
};

// In the order of ECompare; Equals has a sentence of its own.
const SRelationRow kRelations[] = {
    {"Greater", "greater than"},
    {"Greater or Equal", "greater than or equal to"},
    {"Less", "less than"},
    {"Less or Equal To", "less than or equal to"},
    {"Equals", nullptr},
};

// Types other than the two listed count as Float, matching the default branch in
// CInstCompare::R2L_GetBoolean, so the name agrees with how the inputs are read.
const char* TypeWord(int valueType)
{
    switch (valueType) {
    case CT_INT: return "Int";
    case CT_STRING: return "String";
    default: return "Float";
    }
}

// Floats are compared exactly, without a tolerance. A NaN on either side makes all five relations
// false, Equals included.
template <class T>
bool Holds(ECompare relation, T a, T b)
{
    switch (relation) {
    case ECompare::Greater: return a > b;
    case ECompare::GreaterOrEqual: return a >= b;
    case ECompare::Less: return a < b;
    case ECompare::LessOrEqual: return a <= b;
    case ECompare::Equals: return a == b;
    }
    return false;
}

struct SBooleanRow {
    const char* name;
    const char* description;
};

// In the order of EBooleanOp.
const SBooleanRow kBooleanOps[] = {
    {"Boolean Or", "Calculates the logical OR of two boolean values"},
    {"Boolean And", "Calculates the logical AND of two boolean values"},
    {"Not", "Boolean Not"},
};

}  // namespace

// ----- comparisons -----

CInstCompare::CInstCompare(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, int valueType,
                           ECompare relation)
    : CInstTriggerPassOn(engine, parent, symbol, x, y), m_valueType(valueType), m_relation(relation)
{
}

bool CInstCompare::R2L_GetBoolean(int callId, short)
{
    // Each input read in a statement of its own: input 0 is asked first.
    switch (m_valueType) {
    // Strings are tested for equality whatever the relation holds.
    case CT_STRING: {
        const CString a = InputText(this, 0, callId);
        const CString b = InputText(this, 1, callId);
        return a == b;
    }
    case CT_INT: {
        const int a = InputInt(this, 0, callId);
        const int b = InputInt(this, 1, callId);
        return Holds(m_relation, a, b);
    }
    default: {
        const float a = InputFloat(this, 0, callId);
        const float b = InputFloat(this, 1, callId);
        return Holds(m_relation, a, b);
    }
    }
}

CString CInstCompare::GetName()
{
    return FormatString("%s %s", TypeWord(m_valueType), kRelations[int(m_relation)].nameSuffix);
}

CString CInstCompare::GetDescription()
{
    CString word = TypeWord(m_valueType);
    word.MakeLower();
    // A null phrase selects the equality sentence below. Otherwise Float with Greater gives "True
    // when first float is greater than the second."
    if (const char* phrase = kRelations[int(m_relation)].phrase)
        return FormatString("True when first %s is %s the second.", word.c_str(), phrase);
    // The s after the placeholder forms the plural, as in "two ints".
    return FormatString("Determines whether two %ss are same", word.c_str());
}

// ----- Boolean logic -----

CInstBooleanLogic::CInstBooleanLogic(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                     EBooleanOp op)
    : CInstTriggerPassOn(engine, parent, symbol, x, y), m_op(op)
{
}

// Input 1 is asked only when input 0 leaves the answer open: Or stops at true, And stops at false,
// and Not does not read it. Components upstream of input 1 therefore get no request in those
// cases.
bool CInstBooleanLogic::R2L_GetBoolean(int callId, short)
{
    const bool a = InputBoolean(this, 0, callId);
    switch (m_op) {
    case EBooleanOp::Or: return a || InputBoolean(this, 1, callId);
    case EBooleanOp::And: return a && InputBoolean(this, 1, callId);
    case EBooleanOp::Not: return !a;
    }
    return false;
}

CString CInstBooleanLogic::GetName()
{
    return kBooleanOps[int(m_op)].name;
}

CString CInstBooleanLogic::GetDescription()
{
    return kBooleanOps[int(m_op)].description;
}
