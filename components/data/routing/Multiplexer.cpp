/*
 * Switches one data input to one of several outputs by forwarding link requests and messages,
 * without holding a value itself. Requests arriving at an output reach the data input only if
 * ReadIndex, run with the request's call id, picks that output; messages from the left go on from
 * the selected output. In a code build each output owns a cell, which must be allocated before
 * compiling or relinking, and remembered pass and call ids keep a component reached over several
 * links from doing the same work twice. Link changes adopt or drop the common type and resize the
 * output list.
 */
#include "components/data/routing/RoutedRequests.h"
#include "components/data/routing/Multiplexer.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "symbols/ConnType.h"

namespace {

// Grid column of the outputs.
constexpr int kOutputColumn = 6;
// Grid rows of the data input and of output 0.
constexpr int kDataRow = 5;


}  // namespace

CInstMultiplexer::CInstMultiplexer(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstRouting(engine, parent, symbol, x, y), m_outputList(this, m_outputs, kOutputColumn, 1), m_type(CT_TEMPLATE)
{
    // A symbol of another layout (a damaged catalog) still leaves the connectors every
    // operation here reaches: the index and data inputs and one output.
    while (m_inputs.GetSize() < 2) {
        // The row comes from the size before the Add: 3 + 0 = 3 for the index input, 3 + 2 = 5 for
        // the data input, which is where DrawSnapped starts the route.
        auto* in = new CConnIn(this, 0, short(3 + 2 * m_inputs.GetSize()));
        in->SetType(m_inputs.GetSize() == 0 ? CT_INT : CT_TEMPLATE);
        in->SetIndex(BYTE(m_inputs.GetSize()));
        m_inputs.Add(in);
    }
    if (m_outputs.GetSize() == 0)
        m_outputList.Append(CT_TEMPLATE);
}

// ----- record -----

void CInstMultiplexer::LoadBinData(CArchive& ar, int)
{
    int count = 0;
    int type = 0;
    ar >> count >> type;
    // Both fields are read before anything is made: a damaged record leaves the component as
    // the symbol made it. Output indices and rows are one byte in link records and grid
    // offsets, and the links of the routed outputs follow in the document.
    if (count < 0 || count > kMaxOutputs - 1)
        throw CArchiveException(CArchiveException::badCount,
                                "Multiplexer record holds " + std::to_string(count) + " outputs");
    ar.CheckCount(count);
    // No type (0) or an id without a connector prototype would leave the connectors untyped
    // and the component unable to adopt a type again: it loads untyped instead.
    if (type == 0 || !Data()->SetType(type))
        type = CT_TEMPLATE;
    m_type = type;
    // The appended outputs add to the one the symbol made: a record of 3 ends with 4 outputs, the
    // last being the spare.
    for (int k = 0; k < count; ++k)
        m_outputList.Append(type);
    SetConnectorType();
    m_outputList.TypeSpare();
    // A clamped index is never -2, so the next draw reads the input again and the next index
    // trigger counts as a change.
    m_selected.store(-2, std::memory_order_relaxed);
}

void CInstMultiplexer::SaveBinData(CArchive& ar)
{
    ar << int(GetOutputCount() - 1) << m_type;
}

// ----- the routed families -----

#define ZV_MUX_DEFINE_ROUTED(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer CInstMultiplexer::Operation Parameters                                      \
    {                                                                                  \
        return Selected(callId, k) ? Data()->ConnOperation Arguments : RoutedNeutral<Answer>(); \
    }
// The index is read before the comparison, so a request that gets the neutral answer has refreshed
// m_selected too.
ZV_MUX_ROUTED_REQUESTS(ZV_MUX_DEFINE_ROUTED)
#undef ZV_MUX_DEFINE_ROUTED

#define ZV_MUX_DEFINE_PASSED(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer CInstMultiplexer::Operation Parameters { return Data()->ConnOperation Arguments; }
ZV_MUX_PASSED_REQUESTS(ZV_MUX_DEFINE_PASSED)
#undef ZV_MUX_DEFINE_PASSED

#define ZV_MUX_DEFINE_SELECTED(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer CInstMultiplexer::Operation Parameters                                        \
    {                                                                                    \
        CConnOut* out = SelectedOutput(callId);                                          \
        return out ? out->ConnOperation Arguments : RoutedNeutral<Answer>();                   \
    }
ZV_MUX_SELECTED_MESSAGES(ZV_MUX_DEFINE_SELECTED)
#undef ZV_MUX_DEFINE_SELECTED

void CInstMultiplexer::R2L_PresetChange(int, CInstCustom* preset, short k)
{
    const int callId = NewCallId();
    if (Selected(callId, k))
        Data()->R2L_PresetChange(callId, preset);
}

int CInstMultiplexer::ReadIndex(int callId)
{
    // With 4 outputs the highest index is 4 - 2 = 2, so 9 becomes 2 and -5 becomes 0. With the
    // spare alone the min gives -1 or less, which the outer max lifts to 0.
    const int value = m_inputs[0]->GetInt(callId);
    const int index = std::max(0, std::min(value, GetOutputCount() - 2));
    m_selected.store(index, std::memory_order_relaxed);
    return index;
}

// ----- triggers -----

void CInstMultiplexer::L2R_TriggerId(int callId, short i)
{
    // Taken before ReadIndex, which overwrites m_selected; afterwards the two could not differ.
    const int old = m_selected.load(std::memory_order_relaxed);
    const int index = ReadIndex(callId);
    if (i == 0 && index == old)
        return;
    if (CConnOut* out = GetOutput(index))
        out->SendTrigger(callId);
    if (i != 0)
        return;
    CSynth* engine = GetTopLevel();
    // Without allocated cells there is no stream code to repoint, so a change of selection then
    // only triggers and redraws.
    if (engine && m_offsetsAllocated && !engine->m_compileSuppressed && IsStreamType(m_type))
        RelinkOutputs(callId);
    if (engine && engine->m_pCurrentModule && engine->m_pCurrentModule == GetParent())
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

void CInstMultiplexer::RelinkOutputs(int callId)
{
    // The lock is taken anew for each output, so the audio thread waits for one pair of calls at a
    // time and not for the whole list.
    for (int j = 0; j < GetOutputCount(); ++j) {
        CEngineLockGuard lock;
        CConnOut* out = GetOutput(j);
        out->L2R_OffsetChange(this);
        out->L2R_ReLink(callId);
    }
}

// ----- code build -----

bool CInstMultiplexer::IsStreamType(int type)
{
    return IsStreamTypeId(type);
}

void CInstMultiplexer::R2L_AllocateOffsets(int passId, int* cursor, short)
{
    if (!IsStreamType(m_type) || passId == m_allocatePass)
        return;
    m_allocatePass = passId;
    // With the cursor at 64 and 3 outputs the cells are 64, 80 and 96, and the chain behind the
    // data input allocates from 112. The list is rebuilt because the number of outputs may have
    // changed since the last pass.
    m_cells.clear();
    for (int k = 0; k < GetOutputCount(); ++k) {
        m_cells.push_back(*cursor);
        *cursor += 16;
    }
    Data()->R2L_AllocateOffsets(passId, cursor);
    m_offsetsAllocated = true;
}

int CInstMultiplexer::R2L_GetOffset(short k)
{
    return k >= 0 && size_t(k) < m_cells.size() ? m_cells[size_t(k)] : 0;
}

int CInstMultiplexer::R2L_Compile(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short k)
{
    // The selection is tested before the stage is marked, so a request at an unselected output
    // leaves the stage open for the selected one.
    if (!IsStreamType(m_type) || stage < 0 || stage > 3 || !Selected(passId, k) || m_compilePass[stage] == passId)
        return 0;
    m_compilePass[stage] = passId;
    const int answer = CRoutineBuild::CompileInputCode(Data(), passId, dataBlock, stage, buffer, pos);
    // Appended behind the input's own stage 1 code, so that code has run by the time its cell is
    // copied.
    if (stage == 1)
        AppendCellCopy(Data()->R2L_GetOffset(), R2L_GetOffset(k), buffer, pos);
    return answer;
}

void CInstMultiplexer::R2L_InitData(int passId, CCompileInstList* record, short k)
{
    if (!IsStreamType(m_type) || !Selected(passId, k) || passId == m_initPass)
        return;
    m_initPass = passId;
    // m_initPass already holds the new pass here; without this reset, a lane equal to the last one
    // of the earlier pass would look served and R2L_InitLane would skip it.
    m_initLane = -1;
    Data()->R2L_InitData(passId, record);
}

void CInstMultiplexer::R2L_InitLane(int passId, CSoundProcess* process, int lane, short k)
{
    if (!IsStreamType(m_type) || !Selected(passId, k) || (passId == m_initPass && lane == m_initLane))
        return;
    m_initPass = passId;
    m_initLane = lane;
    Data()->R2L_InitLane(passId, process, lane);
}

void CInstMultiplexer::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (!IsStreamType(m_type) || callId == m_compileInstsCallId)
        return;
    m_compileInstsCallId = callId;
    for (int j = 0; j < GetOutputCount(); ++j)
        GetOutput(j)->L2R_GetCompileInsts(callId, list);
}

void CInstMultiplexer::L2R_ReLink(int callId, short)
{
    // The id is kept before relaying, so a relink that returns through the links or arrives at
    // both inputs is not repeated.
    if (callId == m_relinkCallId)
        return;
    m_relinkCallId = callId;
    RelinkOutputs(callId);
}

// ----- links and types -----

void CInstMultiplexer::SetConnectorType()
{
    for (int k = 0; k < GetOutputCount(); ++k)
        GetOutput(k)->SetType(m_type);
    Data()->SetType(m_type);
}

void CInstMultiplexer::ForgetTypeWhenBare()
{
    if (GetOutputCount() == 1 && Data()->GetLinkCount() == 0 && GetOutput(0)->GetLinkCount() == 0) {
        m_type = CT_TEMPLATE;
        SetConnectorType();
    }
}

void CInstMultiplexer::InputLinksChanged(short i)
{
    const int type = Data()->GetSourceType();
    if (i == 0 && m_inputs[0]->GetLinkCount() == 0)
        m_selected.store(-2, std::memory_order_relaxed);
    if (m_type == CT_TEMPLATE && type != CT_TEMPLATE && type != 0) {
        m_type = type;
        SetConnectorType();
    }
    // The order matters: Grow needs the type adopted above, ForgetTypeWhenBare acts only once
    // trimming has left one output, and TypeSpare comes last because SetConnectorType types the
    // spare as well.
    AddOutputs();
    TrimOutputs();
    ForgetTypeWhenBare();
    m_outputList.TypeSpare();
}

void CInstMultiplexer::OutputLinksChanged(short i)
{
    const int type = i >= 0 && i < GetOutputCount() ? GetOutput(i)->L2R_GetInputType(NewCallId()) : CT_TEMPLATE;
    if (m_type == CT_TEMPLATE && type != CT_TEMPLATE && type != 0)
        m_type = type;
    // Runs even when the type was already known, since the output just linked may have been the
    // untyped spare.
    SetConnectorType();
    AddOutputs();
    TrimOutputs();
    ForgetTypeWhenBare();
    m_outputList.TypeSpare();
}

void CInstMultiplexer::R2L_SetInOutType(int callId, int type, short)
{
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    // The bound k + 1 leaves out the last output, so the spare keeps its own type.
    for (int k = 0; k + 1 < GetOutputCount(); ++k)
        GetOutput(k)->SetType(type);
    Data()->SetType(type);
    Data()->R2L_SetInOutType(callId, type);
    m_type = type;
}

CConnOut* CInstMultiplexer::GetOutputForNewLink(int k)
{
    // Grows until k lies before the spare: with 3 outputs and k = 4 it appends three, giving 6
    // with the spare at 5. A refused Append ends the loop.
    while (k >= GetOutputCount() - 1 && m_outputList.Append(m_type))
        ;
    return GetOutput(k);
}

// ----- schematic -----

gdip::ARGB CInstMultiplexer::GetRouteColour() const
{
    gdip::ARGB colour = kPlainRouteColour;
    if (GlyphColour(Data(), colour))
        return colour;
    for (int k = 0; k < GetOutputCount(); ++k) {
        if (GlyphColour(GetOutput(k), colour))
            return colour;
    }
    return kPlainRouteColour;
}

void CInstMultiplexer::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    DrawBody(graphics, float(px), float(py), zoom, GetOutputCount());
    int index = GetSelectedIndex();
    // Reading here also stores the index, so later draws reuse it until it is reset to -2.
    if (index == -2)
        index = ReadIndex(NewCallId());
    DrawRoute(graphics, float(px), float(py), zoom, kDataRow, CGrowingConnectors<CConnOut>::RowOf(index),
              GetRouteColour());
    DrawFront(graphics, px, py, zoom);
}
