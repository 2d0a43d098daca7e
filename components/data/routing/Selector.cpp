/*
 * Switches one of several data inputs to a single output, the input being picked by an integer at
 * input 0. Index 0 means input 1, so the code adds one wherever it turns an index into a
 * connector. Requests at the output go to the selected input, while messages from the left go on
 * only from the selected input or, for a second group, from any. In a code build all data chains
 * get cells and initialisation, but only the selected one is compiled and copied into the output's
 * cell, so a later change of selection needs just a relink.
 */
#include "components/data/routing/Selector.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "symbols/ConnType.h"

namespace {

// Grid column of the inputs.
constexpr int kSelectorInputColumn = 0;
// Grid row of the output.
constexpr int kOutputRow = 3;
// Connectors the input list never falls below: the index input and one data input.
constexpr int kMinInputs = 2;


}  // namespace

CInstSelector::CInstSelector(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstRouting(engine, parent, symbol, x, y),
      m_inputList(this, m_inputs, kSelectorInputColumn, kMinInputs),
      m_type(CT_TEMPLATE)
{
    // A symbol of another layout (a damaged catalog) still leaves the connectors every
    // operation here reaches: the index input, one data input and the output.
    if (m_inputs.GetSize() == 0) {
        // The first connector must be the index input, so it is made Int here before the loop
        // below adds data inputs.
        m_inputList.Append(CT_INT);
    }
    while (m_inputs.GetSize() < kMinInputs)
        m_inputList.Append(CT_TEMPLATE);
    if (m_outputs.GetSize() == 0) {
        auto* out = new CConnOut(this, 6, kOutputRow);
        out->SetType(CT_TEMPLATE);
        out->SetIndex(0);
        m_outputs.Add(out);
    }
}

// ----- record -----

void CInstSelector::LoadBinData(CArchive& ar, int)
{
    int count = 0;
    int type = 0;
    ar >> count >> type;
    // Both fields are read before anything is made: a damaged record leaves the component as
    // the symbol made it. Input indices and rows are one byte in link records and grid
    // offsets, and the links of the routed inputs follow in the document.
    if (count < 0 || count > kMaxInputs - kMinInputs)
        throw CArchiveException(CArchiveException::badCount,
                                "Selector record holds " + std::to_string(count) + " inputs");
    // The count leaves out the index input and the first data input, which the constructor
    // guarantees: 5 inputs are saved as 3, and loading appends 3 to the 2 already there.
    ar.CheckCount(count);
    // No type (0) or an id without a connector prototype would leave the connectors untyped
    // and the component unable to adopt a type again: it loads untyped instead.
    if (type == 0 || !GetInput(1)->SetType(type))
        type = CT_TEMPLATE;
    m_type = type;
    for (int k = 0; k < count; ++k)
        m_inputList.Append(CT_TEMPLATE);
    // The inputs were appended as Template, so this call gives them the loaded type; TypeSpare
    // then settles the last one.
    SetConnectorType();
    m_inputList.TypeSpare();
    // No clamped index equals -2, so the first index trigger after loading passes as a change.
    m_selected.store(-2, std::memory_order_relaxed);
}

void CInstSelector::SaveBinData(CArchive& ar)
{
    ar << int(GetInputCount() - kMinInputs) << m_type;
}

// ----- the routed families -----

#define ZV_SELECTOR_DEFINE_ROUTED(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer CInstSelector::Operation Parameters                                              \
    {                                                                                       \
        CConnIn* in = SelectedInput(callId);                                                \
        return in ? in->ConnOperation Arguments : RoutedNeutral<Answer>();                        \
    }
// The output index k plays no part, as there is one output. The call id that reads the index also
// goes on with the request, and a null input gives the neutral answer.
ZV_ROUTED_VALUE_REQUESTS(ZV_SELECTOR_DEFINE_ROUTED)
#undef ZV_SELECTOR_DEFINE_ROUTED

#define ZV_SELECTOR_DEFINE_SELECTED(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer CInstSelector::Operation Parameters                                                \
    {                                                                                         \
        if (i != ReadIndex(callId) + 1)                                                       \
            return RoutedNeutral<Answer>();                                                         \
        return GetOutput(0)->ConnOperation Arguments;                                         \
    }
ZV_SELECTOR_SELECTED_MESSAGES(ZV_SELECTOR_DEFINE_SELECTED)
#undef ZV_SELECTOR_DEFINE_SELECTED

#define ZV_SELECTOR_DEFINE_PASSED(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer CInstSelector::Operation Parameters { return GetOutput(0)->ConnOperation Arguments; }
ZV_SELECTOR_PASSED_MESSAGES(ZV_SELECTOR_DEFINE_PASSED)
#undef ZV_SELECTOR_DEFINE_PASSED

void CInstSelector::R2L_SetCapture(int callId, CLink*, short)
{
    if (CConnIn* in = SelectedInput(callId))
        in->R2L_SetCapture(callId);
}

void CInstSelector::R2L_ReleaseCapture(int callId, short)
{
    if (CConnIn* in = SelectedInput(callId))
        in->R2L_ReleaseCapture(callId);
}

void CInstSelector::R2L_PresetChange(int, CInstCustom* preset, short)
{
    // The message brings no usable call id, so one new id covers both the index read and the
    // forwarding.
    const int callId = NewCallId();
    if (CConnIn* in = SelectedInput(callId))
        in->R2L_PresetChange(callId, preset);
}

int CInstSelector::ReadIndex(int callId)
{
    // Of n inputs, one is the index and one the spare, so the highest index is n - 3. With 5
    // inputs a value of 7 becomes 2, which is input 3. With the minimum of 2 the limit is -1 and
    // the outer max gives 0, which is input 1.
    const int value = GetInput(0)->GetInt(callId);
    const int index = std::max(0, std::min(value, GetInputCount() - 3));
    m_selected.store(index, std::memory_order_relaxed);
    return index;
}

// ----- triggers -----

void CInstSelector::L2R_TriggerId(int callId, short i)
{
    // Must precede ReadIndex, which replaces m_selected with the new index.
    const int old = m_selected.load(std::memory_order_relaxed);
    const int index = ReadIndex(callId);
    if (i == 0 && index == old)
        return;
    // Data triggers from unselected inputs end here. An index trigger never matches, because index
    // + 1 is at least 1; its own trigger goes out at the end, after the relink.
    if (i == index + 1)
        GetOutput(0)->SendTrigger(callId);
    if (i != 0)
        return;
    CSynth* engine = GetTopLevel();
    // The relink gets a call id of its own, so a receiver that drops repeated ids, as L2R_ReLink
    // does here, does not mistake it for part of the trigger.
    if (engine && m_offsetsAllocated && !engine->m_compileSuppressed && IsStreamTypeId(m_type))
        RelinkOutput(NewCallId());
    if (engine && engine->m_pCurrentModule && engine->m_pCurrentModule == GetParent())
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
    // Downstream reads the newly selected value; without an engine nothing is sent.
    if (engine)
        GetOutput(0)->SendTrigger(NewCallId());
}

void CInstSelector::RelinkOutput(int callId)
{
    // Held until the function returns, so the offset change and the relink form one step for the
    // audio thread.
    CEngineLockGuard lock;
    CConnOut* out = GetOutput(0);
    out->L2R_OffsetChange(this);
    out->L2R_ReLink(callId);
}

// ----- code build -----

void CInstSelector::R2L_AllocateOffsets(int passId, int* cursor, short)
{
    if (!IsStreamTypeId(m_type) || passId == m_allocatePass)
        return;
    m_allocatePass = passId;
    // The output's cell comes first: with the cursor at 64 it takes 64, and the chains behind the
    // inputs allocate from 80.
    m_cell = *cursor;
    *cursor += 16;
    // The chains behind every data input get their cells, selected or not: a change of
    // selection relinks without a new layout.
    for (int k = 1; k < GetInputCount(); ++k)
        GetInput(k)->R2L_AllocateOffsets(passId, cursor);
    m_offsetsAllocated = true;
}

int CInstSelector::R2L_GetOffset(short) { return m_cell; }

int CInstSelector::R2L_Compile(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    if (!IsStreamTypeId(m_type) || stage < 0 || stage > 3 || m_compilePass[stage] == passId)
        return 0;
    // Each stage is marked separately, so one pass can ask for stages 0 to 3 in turn, while a
    // second link asking for the same stage adds no code.
    m_compilePass[stage] = passId;
    CConnIn* in = SelectedInput(passId);
    const int answer = CRoutineBuild::CompileInputCode(in, passId, dataBlock, stage, buffer, pos);
    // The copy follows the chain's stage 1 code, so it moves what that code has just left in the
    // input's cell.
    if (stage == 1)
        AppendCellCopy(in->R2L_GetOffset(), m_cell, buffer, pos);
    return answer;
}

void CInstSelector::R2L_InitData(int passId, CCompileInstList* record, short)
{
    if (!IsStreamTypeId(m_type) || passId == m_initPass)
        return;
    m_initPass = passId;
    // Makes the first R2L_InitLane of this pass count as new, whichever lane the previous pass
    // ended on.
    m_initLane = -1;
    const int selected = ReadIndex(passId) + 1;
    // The selected chain registers first, while the flag still has the value the caller set.
    GetInput(selected)->R2L_InitData(passId, record);
    // Without a record there is no flag to clear, and the unselected chains are not visited.
    if (!record)
        return;
    // The chains behind the other inputs register with the flag clear: their stages are not
    // in the routine, so nothing may wait on them at a voice start.
    const BYTE entry = record->m_addBoth;
    record->m_addBoth = 0;
    for (int k = 1; k < GetInputCount(); ++k) {
        if (k != selected)
            GetInput(k)->R2L_InitData(passId, record);
    }
    // The caller goes on using the same record, so its flag must leave here as it came.
    record->m_addBoth = entry;
}

void CInstSelector::R2L_InitLane(int passId, CSoundProcess* process, int lane, short)
{
    if (!IsStreamTypeId(m_type) || (passId == m_initPass && lane == m_initLane))
        return;
    m_initPass = passId;
    m_initLane = lane;
    const int selected = ReadIndex(passId) + 1;
    // With no process there is no built mark to adjust, so all data chains get the plain call.
    if (!process) {
        for (int k = 1; k < GetInputCount(); ++k)
            GetInput(k)->R2L_InitLane(passId, process, lane);
        return;
    }
    // Only the selected chain sees the process as built; the byte is restored afterwards.
    const BYTE entry = process->m_built;
    for (int k = 1; k < GetInputCount(); ++k) {
        // With 5 inputs and input 2 selected, a process marked built shows 0, 1, 0, 0 to inputs 1
        // to 4. One that came in unbuilt shows 0 to all of them.
        process->m_built = (k == selected && entry) ? 1 : 0;
        GetInput(k)->R2L_InitLane(passId, process, lane);
    }
    process->m_built = entry;
}

void CInstSelector::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (!IsStreamTypeId(m_type) || callId == m_compileInstsCallId)
        return;
    // The message may arrive through several data inputs; the first one with this call id is
    // passed on, whatever the selection.
    m_compileInstsCallId = callId;
    GetOutput(0)->L2R_GetCompileInsts(callId, list);
}

void CInstSelector::L2R_ReLink(int callId, short i)
{
    // The id is stored only once the selected input has delivered it, so an earlier arrival at
    // another input does not block the relink.
    if (i != ReadIndex(callId) + 1 || callId == m_relinkCallId)
        return;
    m_relinkCallId = callId;
    RelinkOutput(callId);
}

void CInstSelector::R2L_BusAllocateOffsets(CString name, int passId, int* cursor, short)
{
    // As with plain streams, the layout covers all data inputs, while R2L_BusCompile asks the
    // selected one alone. The type is not checked here.
    for (int k = 1; k < GetInputCount(); ++k)
        GetInput(k)->R2L_BusAllocateOffsets(name, passId, cursor);
}

int CInstSelector::R2L_BusCompile(CString name, int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                                  short)
{
    return SelectedInput(passId)->R2L_BusCompile(name, passId, dataBlock, stage, buffer, pos);
}

int CInstSelector::R2L_BusGetOffset(CString name, short)
{
    // An offset request carries no call id, so the index is read with a new one.
    return SelectedInput(NewCallId())->R2L_BusGetOffset(name);
}

void CInstSelector::R2L_BusInitLane(CString name, int passId, CSoundProcess* process, int lane, short)
{
    for (int k = 1; k < GetInputCount(); ++k)
        GetInput(k)->R2L_BusInitLane(name, passId, process, lane);
}

void CInstSelector::R2L_InitSound(CString name, int passId, CCompileInstList* record, short)
{
    for (int k = 1; k < GetInputCount(); ++k)
        GetInput(k)->R2L_InitSound(name, passId, record);
}

// ----- links and types -----

void CInstSelector::SetConnectorType()
{
    // Starts at 1 so that the index input keeps its own type.
    for (int k = 1; k < GetInputCount(); ++k)
        GetInput(k)->SetType(m_type);
    GetOutput(0)->SetType(m_type);
}

void CInstSelector::ForgetTypeWhenBare()
{
    // Two inputs are the index and one data input, the smallest list Trim can leave. A link at the
    // index input does not keep the type alive.
    if (GetInputCount() == kMinInputs && GetInput(1)->GetLinkCount() == 0 && GetOutput(0)->GetLinkCount() == 0) {
        m_type = CT_TEMPLATE;
        SetConnectorType();
    }
}

void CInstSelector::InputLinksChanged(short i)
{
    if (i == 0 && GetInput(0)->GetLinkCount() == 0)
        m_selected.store(-2, std::memory_order_relaxed);
    // The input whose links changed gives the type, the index input included.
    const CConnIn* changed = GetInput(i);
    // A missing connector counts as type 0, which adopts nothing.
    const int type = changed ? changed->GetSourceType() : 0;
    if (m_type == CT_TEMPLATE && type != CT_TEMPLATE && type != 0)
        m_type = type;
    SetConnectorType();
    // Grow comes after the adoption because it takes m_type, and ForgetTypeWhenBare after Trim
    // because it tests for the smallest list. TypeSpare runs last, as SetConnectorType has typed
    // the spare too.
    m_inputList.Grow(m_type);
    m_inputList.Trim();
    ForgetTypeWhenBare();
    m_inputList.TypeSpare();
}

void CInstSelector::OutputLinksChanged(short)
{
    const int type = GetOutput(0)->L2R_GetInputType(NewCallId());
    if (m_type == CT_TEMPLATE && type != CT_TEMPLATE && type != 0) {
        m_type = type;
        SetConnectorType();
    }
    // Links at the output do not alter the inputs in use, so the list is neither grown nor trimmed
    // here.
    ForgetTypeWhenBare();
    m_inputList.TypeSpare();
}

void CInstSelector::R2L_SetInOutType(int callId, int type, short)
{
    if (callId == m_lastCallId)
        return;
    // Stored before the type travels on to the inputs, so a call that comes back through the links
    // ends at the check above.
    m_lastCallId = callId;
    for (int k = 1; k + 1 < GetInputCount(); ++k) {
        GetInput(k)->SetType(type);
        GetInput(k)->R2L_SetInOutType(callId, type);
    }
    GetOutput(0)->SetType(type);
    m_type = type;
}

CConnIn* CInstSelector::GetInputForNewLink(int k)
{
    // With 3 inputs and k = 4 three are appended, so input 4 lies before the spare at 5. For k = 0
    // nothing is added, and a refused Append ends the loop.
    while (k >= GetInputCount() - 1 && m_inputList.Append(m_type))
        ;
    return GetInput(k);
}

// ----- schematic -----

gdip::ARGB CInstSelector::GetRouteColour() const
{
    gdip::ARGB colour = kPlainRouteColour;
    if (GlyphColour(GetOutput(0), colour))
        return colour;
    // The index input is left out, as its glyph says nothing about the routed data.
    for (int k = 1; k < GetInputCount(); ++k) {
        if (GlyphColour(GetInput(k), colour))
            return colour;
    }
    return kPlainRouteColour;
}

void CInstSelector::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    DrawBody(graphics, float(px), float(py), zoom, GetInputCount());
    int index = GetSelectedIndex();
    if (index == -2)
        index = ReadIndex(NewCallId());
    // The route starts at input index + 1, passing over the index input, and ends at the fixed
    // output row. It is drawn after the body and before the connectors, which therefore lie on
    // top.
    DrawRoute(graphics, float(px), float(py), zoom, CGrowingConnectors<CConnIn>::RowOf(index + 1), kOutputRow,
              GetRouteColour());
    DrawFront(graphics, px, py, zoom);
}
