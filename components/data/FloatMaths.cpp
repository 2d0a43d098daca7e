#include "components/data/FloatMaths.h"

#include <cfloat>
#include <cmath>

#include "model/ConnIn.h"
#include "model/ConnOut.h"

// ----- shared -----

CInstFloatMaths::CInstFloatMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 int lastTriggerId)
    : CInstCustom(engine, parent, symbol, x, y), m_lastTriggerId(lastTriggerId)
{
}

void CInstFloatMaths::L2R_TriggerId(int callId, short)
{
    if (callId == m_lastTriggerId)
        return;
    m_lastTriggerId = callId;
    OnTrigger(callId);
    if (CConnOut* out = GetOutput(0))
        out->SendTrigger(callId);
}

float CInstFloatMaths::In(int k, int callId)
{
    CConnIn* in = GetInput(k);
    return in ? in->GetFloat(callId) : 0.0f;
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
