/*
 * Computes single-precision results on demand, pulling the inputs with the call id of the request
 * or trigger at hand. The plain components run Compute for each request. The kept ones run it from
 * OnTrigger before a trigger travels on, or from ComputeFirstRequest when a request comes first,
 * and their R2L_GetFloat decides whether a later id computes again. The trigger and request paths
 * share m_lastTriggerId, so after a first request a trigger with the same id counts as a repeat
 * and is dropped.
 */
#include "components/data/FloatMaths.h"

#include <cfloat>
#include <cmath>

#include "components/shared/PinAccess.h"

// ----- shared -----

float CInstFloatMaths::In(int k, int callId)
{
    return InputFloat(this, k, callId);
}

// ----- computed on every request -----

float CInstFloatAdd::Compute(int callId)
{
    return In(0, callId) + In(1, callId);
}

float CInstFloatSubtract::Compute(int callId)
{
    return In(0, callId) - In(1, callId);
}

float CInstFloatMult::Compute(int callId)
{
    return In(0, callId) * In(1, callId);
}

float CInstFloatDivide::Compute(int callId)
{
    const float numerator = In(0, callId);
    const float denominator = In(1, callId);
    // A NaN denominator is not equal to 0, so it reaches the division and gives NaN.
    return denominator == 0.0f ? 0.0f : numerator / denominator;
}

float CInstFloatMax::Compute(int callId)
{
    const float a = In(0, callId);
    const float b = In(1, callId);
    return a < b ? b : a;
}

float CInstFloatMin::Compute(int callId)
{
    const float a = In(0, callId);
    const float b = In(1, callId);
    return b < a ? b : a;
}

float CInstFloatInvert::Compute(int callId)
{
    const float x = In(0, callId);
    return x == 0.0f ? FLT_MAX : 1.0f / x;
}

float CInstFloatInverse::Compute(int callId)
{
    return -In(0, callId);
}

float CInstFloatAbs::Compute(int callId)
{
    return std::fabs(In(0, callId));
}

// ----- Pitch to Frequency -----

void CInstDbPitchToFrequency::L2R_TriggerId(int callId, short)
{
    SendFromOutput(this, 0, callId);
}

// Pitch 69 gives 2^1 times 0.009977324, about 0.019955, which is 880 Hz at 44100 Hz; pitch 45
// gives half the factor, 220 Hz.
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
    // Stored before Compute reads the inputs: a request with this id coming back through a
    // feedback link then gets the present m_result instead of starting the computation again.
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
    // Recorded even when nothing is computed, so an id once answered with the kept result goes on
    // getting it if IsRunning() turns true later.
    m_lastRequestId = callId;
    if (callId != m_lastTriggerId && IsRunning())
        m_result = Compute(callId);
    return m_result;
}

// Without links both inputs read 0 and the result is 1, as pow(0, 0) is 1. A base of -8 with
// exponent 0.5 gives NaN.
float CInstFloatPower::Compute(int callId)
{
    const float exponent = In(0, callId);
    const float base = In(1, callId);
    return float(std::pow(double(base), double(exponent)));
}

// The last trigger id is left alone, so a component not yet computed still treats the next request
// as its first. With the input at 0, "Cos" keeps 1 and "Log10" keeps 0.
void CInstFloatKeptFunction::InputLinksChanged(short i)
{
    CConnIn* in = GetInput(0);
    if (i == 0 && in && in->GetLinkCount() == 0)
        m_result = Compute(NewCallId());
}

float CInstLog10::R2L_GetFloat(int callId, short)
{
    ComputeFirstRequest(callId);
    return m_result;
}

// For x = 1000, log2 is about 9.966 and the product is 3. The test for x <= 0 keeps out the
// arguments for which log2 gives minus infinity or NaN.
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

// Type ids less this base index both kTrigNames and the switch in CInstTrig::Compute, so rows and
// cases must keep one order.
const int kFirstTrigId = 410;

struct STrigName {
    const char* name;
    const char* description;
};

// By type id from 410.
const STrigName kTrigNames[] = {
    {"Sin", "Sine trigonometric function"},
    {"Cos", "Cosine trigonometric function"},
    {"Tan", "Tangent trigonometric function"},
    {"Sin Inverse", "Inverse sine trigonometric function"},
    {"Cos Inverse", "Inverse cosine trigonometric function"},
    {"Tan Inverse", "Inverse tangent trigonometric function"},
    {"Sinh", "Hyperbolic sine function"},
    {"Cosh", "Hyperbolic cosine function"},
    {"Tanh", "Hyperbolic tangent function"},
};
constexpr int kTrigCount = int(sizeof kTrigNames / sizeof kTrigNames[0]);

// Just below pi/2 as a single float: tan is answered strictly inside (-kHalfPi, kHalfPi).
const float kHalfPi = 1.5707964f;

const STrigName* TrigName(int typeId)
{
    const int k = typeId - kFirstTrigId;
    return k >= 0 && k < kTrigCount ? &kTrigNames[k] : nullptr;
}

}  // namespace

CString CInstTrig::GetName()
{
    const STrigName* n = TrigName(GetTypeId());
    return n ? n->name : "";
}

CString CInstTrig::GetDescription()
{
    const STrigName* n = TrigName(GetTypeId());
    return n ? n->description : "";
}

// The request id is not remembered here, so asking twice with an id other than the last trigger's
// computes twice.
float CInstTrig::R2L_GetFloat(int callId, short)
{
    if (!ComputeFirstRequest(callId) && callId != m_lastTriggerId)
        m_result = Compute(callId);
    return m_result;
}

float CInstTrig::Compute(int callId)
{
    const double x = In(0, callId);
    switch (GetTypeId() - kFirstTrigId) {
    case 0:
        return float(std::sin(x));
    case 1:
        return float(std::cos(x));
    case 2:
        return -kHalfPi < x && x < kHalfPi ? float(std::tan(x)) : 0.0f;
    case 3:
        // A NaN fails both comparisons and so gives 0 as well.
        return -1.0 <= x && x <= 1.0 ? float(std::asin(x)) : 0.0f;
    case 4:
        return -1.0 <= x && x <= 1.0 ? float(std::acos(x)) : 0.0f;
    case 5:
        return float(std::atan(x));
    case 6:
        return float(std::sinh(x));
    case 7:
        return float(std::cosh(x));
    case 8:
        return float(std::tanh(x));
    default:
        return 0.0f;
    }
}
