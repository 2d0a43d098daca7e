// Int division without the processor's division fault, for every component of this family that
// divides integers ("Int Divide", "Int Modulus", and the Int forms of "Divide" and "Modulus").
// idiv traps on two kinds of operands: a divisor of 0, and -2147483648 / -1, whose quotient has
// no 32-bit form. Neither reaches the instruction here: -2147483648 / -1 answers -2147483648
// (the quotient wrapped to 32 bits) with remainder 0, and a divisor of 0 answers what the
// caller names (0 for the Int maths, -1 for the polymorphic maths).
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>

// a / b rounded toward zero; byZero when b is 0.
inline int GuardedIntQuotient(int a, int b, int byZero)
{
    if (b == 0)
        return byZero;
    if (b == -1)
        return int32_t(0u - uint32_t(a));  // -a, wrapping: unsigned arithmetic is defined there
    return a / b;
}

// The remainder of that division, with the sign of a; byZero when b is 0.
inline int GuardedIntRemainder(int a, int b, int byZero)
{
    if (b == 0)
        return byZero;
    if (b == -1)
        return 0;
    return a % b;
}
