/*
 * Pulls one or two Ints with the request's id, input 0 first, and hands them to Apply, which
 * depends on nothing but its arguments. Overflow is kept out of signed arithmetic by Wrap and the
 * guarded division helpers.
 */
#include "components/data/maths/IntMaths.h"

#include <climits>
#include <cstdint>

#include "components/data/maths/IntDivision.h"
#include "components/shared/PinAccess.h"

namespace {

// In the order of EIntOp: whether the operation reads input 0 only.
const bool kIntOpUnary[] = {false, false, false, false, false, false, false, true, true};

// Wrapping arithmetic: done on unsigned 32-bit values, where overflow is defined.
int Wrap(uint32_t value)
{
    // 2147483647 + 1 arrives as 2147483648 and comes back as -2147483648.
    return int32_t(value);
}

int Apply(EIntOp op, int a, int b)
{
    switch (op) {
    case EIntOp::Add: return Wrap(uint32_t(a) + uint32_t(b));
    case EIntOp::Subtract: return Wrap(uint32_t(a) - uint32_t(b));
    // The low 32 bits of a product are the same for signed and unsigned operands: -2 x 3 still
    // gives -6, and 65536 x 65536 gives 0.
    case EIntOp::Mult: return Wrap(uint32_t(a) * uint32_t(b));
    case EIntOp::Divide: return GuardedIntQuotient(a, b, 0);
    case EIntOp::Modulus: return GuardedIntRemainder(a, b, 0);
    case EIntOp::Min: return b < a ? b : a;
    case EIntOp::Max: return a < b ? b : a;
    case EIntOp::Inverse: return Wrap(0u - uint32_t(a));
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
    const int b = kIntOpUnary[int(m_op)] ? 0 : InputInt(this, 1, callId);
    return Apply(m_op, a, b);
}
