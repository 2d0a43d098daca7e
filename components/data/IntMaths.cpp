/*
 * Answers integer requests by reading one or two inputs and applying the operation chosen at
 * construction, afresh for each request. The operation selects the case in Apply and also indexes
 * kIntOps, which supplies the texts and tells whether input 1 is read.
 */
#include "components/data/IntMaths.h"

#include <climits>
#include <cstdint>

#include "components/data/IntDivision.h"
#include "components/shared/PinAccess.h"

namespace {

// Rows are found by casting the operation to int, without a range test, so a new operation needs
// its row at the matching position as well as a case in Apply.
struct SIntOpRow {
    const char* name;
    const char* description;
    bool unary;  // reads input 0 only
};

// In the order of EIntOp.
const SIntOpRow kIntOps[] = {
    {"Int Add", "Adds two integers together", false},
    {"Int Subtract", "Subtracts one integer from another", false},
    {"Int Mult", "Multiplies one integer by another", false},
    {"Int Divide", "Divides one integer by another", false},
    {"Int Modulus", "Calculates the remainder of one integer divided by another", false},
    {"Int Min", "Calculates the smallest of two ints", false},
    {"Int Max", "Calculates the largest of two ints", false},
    {"Int Inverse", "Calculates the inverse sign of an int", true},
    {"Int Abs", "Calculates the absolute value", true},
};

// Wrapping arithmetic: done on unsigned 32-bit values, where overflow is defined.
int Wrap(uint32_t value)
{
    // The bits are kept: 4294967295 becomes -1 and 2147483648 becomes INT_MIN.
    return int32_t(value);
}

int Apply(EIntOp op, int a, int b)
{
    switch (op) {
    // 2147483647 + 1 gives -2147483648.
    case EIntOp::Add: return Wrap(uint32_t(a) + uint32_t(b));
    case EIntOp::Subtract: return Wrap(uint32_t(a) - uint32_t(b));
    case EIntOp::Mult: return Wrap(uint32_t(a) * uint32_t(b));
    case EIntOp::Divide: return GuardedIntQuotient(a, b, 0);
    case EIntOp::Modulus: return GuardedIntRemainder(a, b, 0);
    case EIntOp::Min: return b < a ? b : a;
    case EIntOp::Max: return a < b ? b : a;
    case EIntOp::Inverse: return Wrap(0u - uint32_t(a));
    // INT_MIN has no positive counterpart in 32 bits and comes back unchanged, here and from
    // Inverse.
    case EIntOp::Abs: return a < 0 ? Wrap(0u - uint32_t(a)) : a;
    }
    return 0;
}

}  // namespace

CInstIntMaths::CInstIntMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EIntOp op)
    : CInstTriggerPassOn(engine, parent, symbol, x, y), m_op(op)
{
}

int CInstIntMaths::R2L_GetInt(int callId, short)
{
    const int a = InputInt(this, 0, callId);
    // The unary operations leave input 1 unasked, so nothing upstream of it runs; Apply ignores
    // the 0.
    const int b = kIntOps[int(m_op)].unary ? 0 : InputInt(this, 1, callId);
    return Apply(m_op, a, b);
}

CString CInstIntMaths::GetName()
{
    return kIntOps[int(m_op)].name;
}

CString CInstIntMaths::GetDescription()
{
    return kIntOps[int(m_op)].description;
}
