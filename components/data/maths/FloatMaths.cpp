/*
 * Answers Float requests by pulling the inputs with the request's id and running the class's
 * Compute. The plain classes run it on each request; the kept classes store its value in m_result
 * and share ComputeFirstRequest, which tells from m_lastTriggerId whether anything was computed
 * yet. Power, logarithm and trigonometric classes differ in when a later request refreshes
 * m_result.
 */
#include "components/data/maths/FloatMaths.h"

#include <cfloat>
#include <cmath>

#include "components/shared/PinAccess.h"

// ----- shared -----

float CInstFloatMaths::In(int k, int callId)
{
    return InputFloat(this, k, callId);
}

// ----- computed on every request -----

namespace {

// In the order of EFloatOp: whether the operation reads input 0 only.
const bool kFloatOpUnary[] = {false, false, false, false, false, false, true, true, true};

}  // namespace

CInstFloatOp::CInstFloatOp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EFloatOp op)
    : CInstFloatPlain(engine, parent, symbol, x, y), m_op(op)
{
}

float CInstFloatOp::Compute(int callId)
{
    const float a = In(0, callId);
    // The table is indexed by the enum's value, so both must change together. A unary operation
    // sends input 1 no request.
    const float b = kFloatOpUnary[int(m_op)] ? 0.0f : In(1, callId);
    switch (m_op) {
    case EFloatOp::Add: return a + b;
    case EFloatOp::Subtract: return a - b;
    case EFloatOp::Mult: return a * b;
    case EFloatOp::Divide: return b == 0.0f ? 0.0f : a / b;
    // The operand order decides the NaN cases: in0 = 3 with in1 = NaN gives 3, the reverse gives
    // NaN.
    case EFloatOp::Max: return a < b ? b : a;
    case EFloatOp::Min: return b < a ? b : a;
    case EFloatOp::Invert: return a == 0.0f ? FLT_MAX : 1.0f / a;
    case EFloatOp::Inverse: return -a;
    case EFloatOp::Abs: return std::fabs(a);
    }
    return 0.0f;
}

// ----- Pitch to Frequency -----

void CInstDbPitchToFrequency::L2R_TriggerId(int callId, short)
{
    SendFromOutput(this, 0, callId);
}

// Pitch 69 gives 2^((69 - 57) / 12) = 2, and 2 x 440/44100 is about 0.01995, the fraction for 880
// Hz.
float CInstDbPitchToFrequency::Compute(int callId)
{
    // 1/12 and 440/44100 as single floats.
    return std::exp2((In(0, callId) - 57.0f) * 0.083333336f) * 0.009977324f;
}

// ----- kept results -----

CInstFloatKept::CInstFloatKept(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstFloatMaths(engine, parent, symbol, x, y, kNeverComputed)
{
}

bool CInstFloatKept::ComputeFirstRequest(int callId)
{
    if (m_lastTriggerId != kNeverComputed)
        return false;
    // Stored before Compute pulls the inputs, so a request with the same id that loops back here
    // meanwhile gets the kept value instead of recursing.
    m_lastTriggerId = callId;
    m_result = Compute(callId);
    return true;
}

float CInstFloatPower::R2L_GetFloat(int callId, short)
{
    if (ComputeFirstRequest(callId)) {
        m_lastRequestId = callId;
        return m_result;
    }
    if (callId == m_lastRequestId)
        return m_result;
    // Recorded even when the kept value is answered. With last trigger 7, a first request 8 during
    // a fan-out computes, and its immediate repeats do not.
    m_lastRequestId = callId;
    if (callId != m_lastTriggerId && IsRunning())
        m_result = Compute(callId);
    return m_result;
}

float CInstFloatPower::Compute(int callId)
{
    const float exponent = In(0, callId);
    const float base = In(1, callId);
    return float(std::pow(double(base), double(exponent)));
}

void CInstFloatKeptFunction::InputLinksChanged(short i)
{
    CConnIn* in = GetInput(0);
    // Log10 depends on this: its later requests do not read the input, so the old result would
    // stay. At x = 0 Cos keeps 1.
    if (i == 0 && in && in->GetLinkCount() == 0)
        m_result = Compute(NewCallId());
}

float CInstLog10::R2L_GetFloat(int callId, short)
{
    ComputeFirstRequest(callId);
    return m_result;
}

float CInstLog10::Compute(int callId)
{
    const float x = In(0, callId);
    if (x <= 0.0f)
        return 0.0f;
    // log2 x times log10 2, in extended precision.
    return float(std::log2(static_cast<long double>(x)) * 0.301029995663981195213738894724493027L);
}

// ----- trigonometric and hyperbolic functions -----

namespace {

// pi/2 as a single float (just above it): tan is answered strictly inside (-kHalfPi, kHalfPi).
const float kHalfPi = 1.5707964f;

}  // namespace

CInstTrig::CInstTrig(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, ETrigFn fn)
    : CInstFloatKeptFunction(engine, parent, symbol, x, y), m_fn(fn)
{
}

float CInstTrig::R2L_GetFloat(int callId, short)
{
    // Unlike in Float Power, the request's id is not recorded: with last trigger 7, two requests
    // with 8 compute twice.
    if (!ComputeFirstRequest(callId) && callId != m_lastTriggerId)
        m_result = Compute(callId);
    return m_result;
}

float CInstTrig::Compute(int callId)
{
    const double x = In(0, callId);
    switch (m_fn) {
    case ETrigFn::Sin: return float(std::sin(x));
    case ETrigFn::Cos: return float(std::cos(x));
    // A NaN fails both comparisons and so gives 0, here and in the two range checks below.
    case ETrigFn::Tan: return -kHalfPi < x && x < kHalfPi ? float(std::tan(x)) : 0.0f;
    case ETrigFn::SinInverse: return -1.0 <= x && x <= 1.0 ? float(std::asin(x)) : 0.0f;
    case ETrigFn::CosInverse: return -1.0 <= x && x <= 1.0 ? float(std::acos(x)) : 0.0f;
    case ETrigFn::TanInverse: return float(std::atan(x));
    case ETrigFn::Sinh: return float(std::sinh(x));
    case ETrigFn::Cosh: return float(std::cosh(x));
    case ETrigFn::Tanh: return float(std::tanh(x));
    }
    return 0.0f;
}
