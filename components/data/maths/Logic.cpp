/*
 * Answers Boolean requests by pulling the inputs afresh with the request's id. A comparison first
 * picks the reader by value type, then applies its relation to the two values; the logic
 * operations read input 0 and ask input 1 only if the answer still depends on it.
 */
#include "components/data/maths/Logic.h"

#include "components/shared/PinAccess.h"

namespace {

template <class T>
bool Holds(ECompare relation, T a, T b)
{
    // Each relation is written out because negating its opposite would differ for a NaN: a >= b is
    // false there, but !(a < b) is true.
    switch (relation) {
    case ECompare::Greater: return a > b;
    case ECompare::GreaterOrEqual: return a >= b;
    case ECompare::Less: return a < b;
    case ECompare::LessOrEqual: return a <= b;
    case ECompare::Equals: return a == b;
    }
    return false;
}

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
    case CT_STRING: {
        const CString a = InputText(this, 0, callId);
        const CString b = InputText(this, 1, callId);
        // m_relation is not consulted for texts.
        return a == b;
    }
    // Truncation comes before the comparison: sums of 2.3 and 2.9 are equal as Int but not as
    // Float.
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

// ----- Boolean logic -----

CInstBooleanLogic::CInstBooleanLogic(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                     EBooleanOp op)
    : CInstTriggerPassOn(engine, parent, symbol, x, y), m_op(op)
{
}

bool CInstBooleanLogic::R2L_GetBoolean(int callId, short)
{
    const bool a = InputBoolean(this, 0, callId);
    switch (m_op) {
    // Reading input 1 into a local beside a would send it a request even when input 0 settles the
    // answer.
    case EBooleanOp::Or: return a || InputBoolean(this, 1, callId);
    case EBooleanOp::And: return a && InputBoolean(this, 1, callId);
    case EBooleanOp::Not: return !a;
    }
    return false;
}
