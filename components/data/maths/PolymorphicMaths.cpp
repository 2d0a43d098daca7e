#include "components/data/maths/PolymorphicMaths.h"

#include <cstdint>

#include "components/data/maths/IntDivision.h"
#include "components/shared/PinAccess.h"
#include "model/links/Conversions.h"
#include "symbols/ConnType.h"

namespace {

struct STypedOpRow {
    int arrayType;           // the type input 0 must hold for the array path
    bool passesInput1;       // whether a trigger on input 1 is passed on
    bool answersFloatArray;  // whether FloatArray readers get the kept array
};

// In the order of ETypedOp.
const STypedOpRow kTypedOps[] = {
    {CT_GRAPH, true, false},       // "Multiply"
    {CT_FLOATARRAY, false, true},  // "Divide"
    {CT_FLOATARRAY, false, true},  // "Modulus"
};

// What the Int forms answer for a divisor of 0; "Modulus" as a Float answers -1.0 for a whole
// divisor of 0.
constexpr int kNoQuotient = -1;
constexpr int kNoRemainder = -1;

int Whole(float value)
{
    return TruncateToInt(value);
}

float FloatRemainder(float a, float b)
{
    return float(GuardedIntRemainder(Whole(a), Whole(b), kNoRemainder));
}

}  // namespace

// ----- "Add" -----

float CInstAdd::R2L_GetFloat(int callId, short)
{
    return InputFloat(this, 0, callId) + InputFloat(this, 1, callId);
}

bool CInstAdd::IsInputTemplate(short)
{
    return true;
}

void CInstAdd::SetOutputType(short, int) {}

// ----- "Multiply", "Divide", "Modulus": state and construction -----

CInstTypedMaths::CInstTypedMaths(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 ETypedOp op)
    : CInstTriggerPassOn(engine, parent, symbol, x, y), m_op(op)
{
}

// ----- link protocol -----

float CInstTypedMaths::R2L_GetFloat(int callId, short)
{
    const float a = InputFloat(this, 0, callId);
    const float b = InputFloat(this, 1, callId);
    switch (m_op) {
    case ETypedOp::Multiply: return a * b;
    case ETypedOp::Divide: return a / b;  // IEEE single: +-infinity, or NaN for 0 / 0
    case ETypedOp::Modulus: return FloatRemainder(a, b);
    }
    return 0.0f;
}

int CInstTypedMaths::R2L_GetInt(int callId, short)
{
    const int a = InputInt(this, 0, callId);
    const int b = InputInt(this, 1, callId);
    switch (m_op) {
    case ETypedOp::Multiply: return int32_t(uint32_t(a) * uint32_t(b));  // wraps, as "Int Mult"
    case ETypedOp::Divide: return GuardedIntQuotient(a, b, kNoQuotient);
    case ETypedOp::Modulus: return GuardedIntRemainder(a, b, kNoRemainder);
    }
    return 0;
}

CValueArray* CInstTypedMaths::R2L_GetGraph(int, short)
{
    return ArrayInputsTyped() ? m_pKept.get() : nullptr;
}

std::vector<float>* CInstTypedMaths::R2L_GetFloatArray(int, short)
{
    if (!kTypedOps[int(m_op)].answersFloatArray || !m_pKept || !ArrayInputsTyped())
        return nullptr;
    return &m_keptValues;
}

void CInstTypedMaths::L2R_TriggerId(int callId, short i)
{
    if (i == 1 && !kTypedOps[int(m_op)].passesInput1) {
        // Kept, so that the same evaluation reaching input 0 afterwards goes no further.
        m_lastTriggerId = callId;
        return;
    }
    CInstTriggerPassOn::L2R_TriggerId(callId, i);
}

void CInstTypedMaths::OnTrigger(int callId)
{
    if (!ArrayInputsTyped())
        return;
    // The Float first: the array's pointer is used before anything else is asked.
    const float b = InputFloat(this, 1, callId);
    CConnIn* in = GetInput(0);
    switch (m_op) {
    case ETypedOp::Multiply:
        if (const CValueArray* graph = in->R2L_GetGraph(callId))
            Keep(graph->m_pCells, graph->m_nCount, [b](float cell) { return b * cell; });
        break;
    case ETypedOp::Divide:
        if (const std::vector<float>* values = in->R2L_GetFloatArray(callId))
            Keep(values->data(), int(values->size()), [b](float cell) { return cell / b; });
        break;
    case ETypedOp::Modulus:
        if (const std::vector<float>* values = in->R2L_GetFloatArray(callId))
            Keep(values->data(), int(values->size()), [b](float cell) { return FloatRemainder(cell, b); });
        break;
    }
}

// ----- retyping -----

void CInstTypedMaths::Evaluate()
{
    for (int k = 0; k < GetInputCount(); ++k)
        InputLinksChanged(short(k));
    for (int k = 0; k < GetOutputCount(); ++k)
        OutputLinksChanged(short(k));
}

void CInstTypedMaths::InputLinksChanged(short i)
{
    if (CConnIn* in = GetInput(i)) {
        const int type = in->GetSourceType();
        in->SetType(type != CT_NONE ? type : CT_TEMPLATE);
    }
}

void CInstTypedMaths::OutputLinksChanged(short i)
{
    if (CConnOut* out = GetOutput(i)) {
        // Answers only types other than none and Template, else 0.
        const int type = out->L2R_GetInputType(NewCallId());
        out->SetType(type != CT_NONE ? type : CT_TEMPLATE);
    }
}

// ----- the kept array -----

bool CInstTypedMaths::ArrayInputsTyped() const
{
    const CConnIn* in0 = GetInput(0);
    const CConnIn* in1 = GetInput(1);
    return in0 && in1 && in0->GetTypeId() == kTypedOps[int(m_op)].arrayType && in1->GetTypeId() == CT_FLOAT;
}

template <class Fn>
void CInstTypedMaths::Keep(const float* cells, int count, Fn fn)
{
    if (!cells || count < 0)
        count = 0;  // a source's damaged answer counts as empty
    auto kept = std::make_unique<CValueArray>();
    if (!kept->AllocZeroed(count))
        return;  // no memory for it: the kept array stays as it was
    m_keptValues.resize(size_t(count));
    for (int k = 0; k < count; ++k)
        kept->m_pCells[k] = m_keptValues[size_t(k)] = fn(cells[k]);
    m_pKept = std::move(kept);
}
