// The Int maths components: one Int on output 0, computed from Int inputs 0 and 1 on every
// request; nothing is kept, and triggers are passed on as CInstTriggerPassOn says.
//
//   "Int Add"        292  in0 + in1
//   "Int Subtract"   291  in0 - in1
//   "Int Mult"       289  in0 x in1
//   "Int Divide"     290  in0 / in1 rounded toward zero; 0 when in1 is 0
//   "Int Modulus"    301  the remainder of that division (the sign of in0); 0 when in1 is 0
//   "Int Min"        300  in1 when in1 < in0, else in0
//   "Int Max"        299  in1 when in0 < in1, else in0
//   "Int Inverse"    303  -in0 (input 0 only)
//   "Int Abs"        302  -in0 when in0 < 0, else in0 (input 0 only)
//
// Inputs are read with the request's call id through the Int input reader (the sum of the
// links truncated toward zero, 0 without links). Results are 32-bit and wrap modulo 2^32, so
// the negation and absolute value of -2147483648 are -2147483648; -2147483648 / -1, which has
// no 32-bit quotient, answers -2147483648 with remainder 0 instead of the processor's division
// fault. Requests of other types are converted by the output connector.
//
// Threads: as CInstTriggerPassOn; requests run on the asking thread without a lock.
#pragma once

#include "components/data/InstTriggerPassOn.h"
#include "components/shared/InstOfKind.h"

enum class EIntOp : BYTE { Add, Subtract, Mult, Divide, Modulus, Min, Max, Inverse, Abs };

class CInstIntMaths : public CInstTriggerPassOn {
public:
    CInstIntMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EIntOp op);

    int R2L_GetInt(int callId, short i) override;

private:
    EIntOp m_op;
};

// The factory's classes.
using CInstIntAdd = CInstOfKind<CInstIntMaths, EIntOp::Add>;
using CInstIntSubtract = CInstOfKind<CInstIntMaths, EIntOp::Subtract>;
using CInstIntMult = CInstOfKind<CInstIntMaths, EIntOp::Mult>;
using CInstIntDivide = CInstOfKind<CInstIntMaths, EIntOp::Divide>;
using CInstIntModulus = CInstOfKind<CInstIntMaths, EIntOp::Modulus>;
using CInstIntMin = CInstOfKind<CInstIntMaths, EIntOp::Min>;
using CInstIntMax = CInstOfKind<CInstIntMaths, EIntOp::Max>;
using CInstIntInverse = CInstOfKind<CInstIntMaths, EIntOp::Inverse>;
using CInstIntAbs = CInstOfKind<CInstIntMaths, EIntOp::Abs>;
