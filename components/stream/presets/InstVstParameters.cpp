/*
 * Implements two patch components that show their values to the plug-in host as parameters and
 * remember them per program, plus the base they share. Each keeps a working copy beside the stored
 * programs: an edit changes the copy at once but reaches the current program only while the lock
 * is off, selecting a program overwrites the copy, and saving writes it back. An edit by trigger
 * is reported through input 0 to the Preset Manager, which asks for index and value and tells the
 * host. An edit by the host enters through SetParamValue and is not reported back. Both kinds fire
 * one output before the change and the others after it.
 */
#include "components/stream/presets/InstVstParameters.h"

#include <algorithm>

#include "components/shared/ArrayBound.h"
#include "components/shared/PinAccess.h"
#include "components/stream/presets/InstPresetManager.h"
#include "components/stream/presets/PresetWriter.h"
#include "model/SharedRecords.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"

namespace {

// An optional Boolean input: true while it has no link.
bool OptionalFlag(CInstCustom* owner, int k)
{
    CConnIn* in = owner->GetInput(k);
    if (!in || in->GetLinkCount() == 0)
        return true;
    // Asked afresh with a new call id on each query, so a flag changed in the patch counts from
    // the next query on.
    return in->GetBoolean(owner->NewCallId());
}

}  // namespace

// ----- the base: the host parameter interface -----

void CInstVstParamBase::SetParamValue(int, float) {}
float CInstVstParamBase::GetParamValue(int) { return 0.0f; }
CString CInstVstParamBase::GetParamName(int) { return CString(); }
CString CInstVstParamBase::GetParamDisplay(int) { return CString(); }
CString CInstVstParamBase::GetParamLabel(int) { return CString(); }
bool CInstVstParamBase::IsInPresets() { return false; }
bool CInstVstParamBase::IsAutomatable() { return false; }
// With these defaults a member takes no part: BuildParameterTable skips what is not automatable,
// and R2L_PresetChange drops a report whose index is negative.
int CInstVstParamBase::GetParamIndex() { return -1; }

void CInstVstParamBase::L2R_SetLock(int lock, short)
{
    // The lock only keeps edits out of the stored program. L2R_SaveCurrentProg stores regardless
    // of it, which the manager relies on when it saves just before it sends the unlock.
    m_bLocked = lock != 0;
}

bool CInstVstParamBase::IsParameterArray() const
{
    return GetTypeId() == TypeId::VstParameterArray;
}

int CInstVstParamBase::CountHostParameters() const
{
    // The manager reserves this many consecutive host indices for the member. A single parameter
    // followed by an array of 3 gets index 0, the array 1 to 3, and the next member starts at 4.
    if (!IsParameterArray())
        return 1;
    const auto* array = dynamic_cast<const CInstVstParameterArray*>(this);
    return array ? array->GetParameterCount() : 0;
}

void CInstVstParamBase::ReportChange(int callId)
{
    // The busy flag works both ways: an edit that came from the host is not reported back to it,
    // and a SetParamValue that arrives while the report is under way is ignored.
    if (m_bBusy || !IsAutomatable())
        return;
    CConnIn* in = GetInput(0);
    if (!in)
        return;
    m_bBusy = true;
    in->R2L_PresetChange(callId, this);
    m_bBusy = false;
}

// ===== "VST Parameter" =====

// ----- record -----

void CInstVstParameter::LoadBinData(CArchive& ar, int version)
{
    int count = 0;
    ar >> count;
    // Checked before anything is sized: a damaged count must not allocate gigabytes.
    ar.CheckCount(count, 4);
    std::vector<float> values(size_t(count), 0.0f);
    for (float& v : values)
        ar >> v;
    // Replaced only after every value has been read, so an exception during the reads leaves the
    // old programs in place.
    m_programValues = std::move(values);
    m_nPrograms = count;
    m_nAllocated = count;
    if (version >= 23) {
        BYTE locked = 0;
        ar >> locked;
        m_bLocked = locked != 0;
    }
    // Older records carry no working value, so it is taken from the current program; this needs
    // the values and the count set above.
    if (version >= 72)
        ar >> m_value;
    else
        m_value = GetProgramValue(m_curProgram);
}

void CInstVstParameter::SaveBinData(CArchive& ar)
{
    // Values kept above the announced count are not written: with 10 stored values and a count of
    // 4, the record holds 4. A negative count writes none.
    const int count = std::max(0, std::min(m_nPrograms, int(m_programValues.size())));
    ar << count;
    for (int p = 0; p < count; ++p)
        ar << m_programValues[size_t(p)];
    ar << BYTE(m_bLocked ? 1 : 0);
    ar << m_value;
}

// ----- link protocol -----

float CInstVstParameter::R2L_GetFloat(int, short)
{
    return m_curProgram >= 0 && m_curProgram < m_nPrograms ? m_value : 0.0f;
}

void CInstVstParameter::L2R_TriggerId(int callId, short i)
{
    // The outputs below fire with the same call id, so a trigger that loops back to input 1, or
    // arrives by a second route, ends here.
    if (i != 1 || callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    if (m_curProgram < 0 || m_curProgram >= m_nPrograms)
        return;
    // Output 1 fires while the old value still stands, and before the input is read; outputs 0 and
    // 2 follow once the new value can be read.
    SendFromOutput(this, 1, callId);
    m_value = InputFloat(this, 1, callId);
    if (!m_bLocked)
        StoreCurrent();
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 2, callId);
    ReportChange(callId);
}

void CInstVstParameter::StoreCurrent()
{
    // Both bounds are needed: after the count drops, the array is longer than m_nPrograms, and the
    // values of dropped programs must stay untouched.
    if (m_curProgram >= 0 && m_curProgram < m_nPrograms && m_curProgram < int(m_programValues.size()))
        m_programValues[size_t(m_curProgram)] = m_value;
}

float CInstVstParameter::GetProgramValue(int p) const
{
    return p >= 0 && p < m_nPrograms && p < int(m_programValues.size()) ? m_programValues[size_t(p)] : 0.0f;
}

// ----- host parameter interface -----

void CInstVstParameter::SetParamValue(int, float value)
{
    if (m_bBusy)
        return;
    m_bBusy = true;
    const int callId = NewCallId();
    // Marks the id as handled, so that the outputs fired below cannot bring the same call back
    // through input 1 and overwrite the host's value.
    m_lastCallId = callId;
    SendFromOutput(this, 1, callId);
    m_value = value;
    if (!m_bLocked)
        StoreCurrent();
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 2, callId);
    m_bBusy = false;
}

float CInstVstParameter::GetParamValue(int)
{
    return m_value;
}

CString CInstVstParameter::GetParamName(int)
{
    return InputText(this, 2, NewCallId());
}

CString CInstVstParameter::GetParamDisplay(int)
{
    return InputText(this, 3, NewCallId());
}

CString CInstVstParameter::GetParamLabel(int)
{
    return InputText(this, 4, NewCallId());
}

bool CInstVstParameter::IsAutomatable()
{
    return OptionalFlag(this, 5);
}

bool CInstVstParameter::IsInPresets()
{
    return OptionalFlag(this, 6);
}

int CInstVstParameter::GetParamIndex()
{
    return m_firstParamIndex;
}

// ----- preset messages -----

void CInstVstParameter::L2R_GetPresetInsts(CPtrArray* list, short)
{
    // The list holds untyped pointers that CollectMembers casts back to CInstCustom*, so exactly
    // that type has to go in. Duplicates are removed there, not here.
    if (list)
        list->Add(static_cast<CInstCustom*>(this));
}

void CInstVstParameter::L2R_SetNProgs(int count, short)
{
    if (!IsInPresets())
        return;
    // The programs above the largest count announced keep their values for a later regrow.
    if (count > m_nAllocated && count <= CInstPresetManager::kMaxPrograms) {
        const float def = InputFloat(this, 7, NewCallId());
        m_programValues.resize(size_t(count), def);
        m_nAllocated = count;
    }
    // Going from 4 programs to 10 adds six defaults; back to 4 keeps all ten values, and a later 8
    // finds the old ones again. A count above the maximum adds nothing and is cut to what is
    // allocated.
    m_nPrograms = std::min(count, m_nAllocated);
}

void CInstVstParameter::L2R_SetCurrentProg(int program, short)
{
    if (!IsInPresets() || program < 0 || program >= m_nPrograms)
        return;
    // The stored value replaces the working one even under the lock, so a locked edit that was not
    // saved is lost here.
    m_curProgram = program;
    m_value = GetProgramValue(program);
    SendFromOutput(this, 0, NewCallId());
}

void CInstVstParameter::L2R_SaveCurrentProg(short)
{
    if (IsInPresets())
        StoreCurrent();
}

void CInstVstParameter::L2R_SavePresets(CPresetWriter* writer, short)
{
    if (!writer)
        return;
    // A program this member does not have gets no line (its value would be read past the
    // stored ones).
    const int program = writer->GetSaveProgram();
    // The stored value is written, not the working one, so an unsaved edit made under the lock
    // does not appear. A stored 0.5 named "Gain" with label "dB" gives "Gain=0.500000 dB".
    if (program < 0 || program >= m_nPrograms || program >= int(m_programValues.size()))
        return;
    const CString name = InputText(this, 2, NewCallId());
    const CString label = InputText(this, 4, NewCallId());
    writer->IncreaseDepth();
    writer->WriteLine(name + "=" + FormatString("%f", double(m_programValues[size_t(program)])) + " " + label + "\r\n");
    writer->DecreaseDepth();
}

// ===== "VST Parameter Array" =====

CInstVstParameterArray::CInstVstParameterArray(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                               BYTE y)
    : CInstVstParamBase(engine, parent, symbol, x, y)
{
}

CInstVstParameterArray::~CInstVstParameterArray() = default;

int CInstVstParameterArray::GetParameterCount() const
{
    // The first row speaks for all: Resize changes every row together, and L2R_SetNProgs creates
    // new rows at this length.
    return m_programs.empty() ? 0 : int(m_programs.front().size());
}

// ----- record -----

void CInstVstParameterArray::LoadBinData(CArchive& ar, int version)
{
    int programs = 0, count = 0;
    ar >> programs >> count;
    // A negative parameter count means none.
    count = std::max(count, 0);
    ar.CheckCount(programs, 0);
    // Checked against the bytes left before anything is sized (a damaged file must not
    // allocate gigabytes): the values of every program, at least one row of them (the array
    // always keeps one program), and the current values. Rows of no values take no bytes, so
    // their number is held to what a Preset Manager can announce.
    const long long rows = std::max(programs, 1);
    // The product is formed in 64 bits. For 3 programs of 4 parameters at version 72 it asks for 3
    // * 4 + 4 = 16 values of 4 bytes.
    ar.CheckCount(rows * count + (version >= 72 ? count : 0), 4);
    if (count == 0 && programs > CInstPresetManager::kMaxPrograms)
        throw CArchiveException(CArchiveException::badCount,
                                "program count " + std::to_string(programs) + " of an empty parameter array");

    const float def = InputFloat(this, 9, NewCallId());
    // Rows are only added. Those beyond the stored count stay and are resized with the rest, so
    // that all rows keep one length.
    if (int(m_programs.size()) < programs)
        m_programs.resize(size_t(programs));
    for (std::vector<float>& row : m_programs)
        row.resize(size_t(count), def);
    for (int p = 0; p < programs; ++p) {
        for (float& v : m_programs[size_t(p)])
            ar >> v;
    }
    BYTE locked = 0;
    ar >> locked;
    m_bLocked = locked != 0;
    // Besides giving older records their working values, this copy sets the length that the loop
    // below reads.
    m_values = m_programs.front();
    if (version >= 72) {
        for (float& v : m_values)
            ar >> v;
    }
    ClampIndex(m_curIndex);
    RebuildGraph();
}

void CInstVstParameterArray::SaveBinData(CArchive& ar)
{
    const int count = GetParameterCount();
    ar << int(m_programs.size()) << count;
    // Every row is written, including programs above a count that was lowered since. Missing
    // elements go out as 0, because the reader expects exactly programs times count values.
    for (const std::vector<float>& row : m_programs) {
        for (int k = 0; k < count; ++k)
            ar << (k < int(row.size()) ? row[size_t(k)] : 0.0f);
    }
    ar << BYTE(m_bLocked ? 1 : 0);
    for (int k = 0; k < count; ++k)
        ar << (k < int(m_values.size()) ? m_values[size_t(k)] : 0.0f);
}

// ----- link protocol -----

void CInstVstParameterArray::Evaluate()
{
    if (!GetTopLevel())
        return;
    const int callId = NewCallId();
    m_lastCallId = callId;
    // Only the index is taken from the inputs here; the parameter count changes through a trigger
    // on input 1.
    ClampIndex(InputInt(this, 2, callId));
    RebuildGraph();
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

float CInstVstParameterArray::R2L_GetFloat(int, short i)
{
    if (i != 1 || m_curIndex < 0 || m_curIndex >= int(m_values.size()))
        return 0.0f;
    return m_values[size_t(m_curIndex)];
}

int CInstVstParameterArray::R2L_GetInt(int, short i)
{
    return i == 2 ? m_curIndex : 0;
}

CValueArray* CInstVstParameterArray::R2L_GetGraph(int, short i)
{
    // The array keeps ownership. RebuildGraph drops this object, so the asker must not hold the
    // pointer across a change.
    return i == 0 ? m_pGraph.get() : nullptr;
}

void CInstVstParameterArray::L2R_TriggerId(int callId, short i)
{
    if (callId == m_lastCallId)
        return;
    // The id is taken before the input is looked at, so of several triggers with one call id only
    // the first is handled, whichever input it reaches.
    m_lastCallId = callId;
    switch (i) {
    case 1: {
        // A negative count is none.
        const int count = std::max(InputInt(this, 1, callId), 0);
        // Tested before output 3 fires, so a refused count changes nothing and announces nothing.
        if (!ProgramsMayHold(int(m_programs.size()), count))
            break;
        SendFromOutput(this, 3, callId);
        Resize(count);
        RebuildGraph();
        SendFromOutput(this, 0, callId);
        SendFromOutput(this, 1, callId);
        SendFromOutput(this, 4, callId);
        break;
    }
    case 2:
        ClampIndex(InputInt(this, 2, callId));
        SendFromOutput(this, 2, callId);
        break;
    case 3: {
        const bool inProgram = m_curProgram >= 0 && m_curProgram < int(m_programs.size());
        if (!inProgram || GetParameterCount() < 1 || m_curIndex < 0 || m_curIndex >= GetParameterCount())
            break;
        SendFromOutput(this, 3, callId);
        const float value = InputFloat(this, 3, callId);
        m_values[size_t(m_curIndex)] = value;
        // Under the lock the value is heard and reported, but the stored row keeps its old one
        // until a save.
        if (!m_bLocked)
            m_programs[size_t(m_curProgram)][size_t(m_curIndex)] = value;
        RebuildGraph();
        SendFromOutput(this, 0, callId);
        SendFromOutput(this, 1, callId);
        SendFromOutput(this, 4, callId);
        ReportChange(callId);
        break;
    }
    default:
        break;
    }
}

bool CInstVstParameterArray::ProgramsMayHold(int programs, int count) const
{
    // Compares totals over all programs: growing 4 programs of 100 parameters to 128 programs asks
    // to go from 400 held values to 12800.
    const long long held = static_cast<long long>(m_programs.size()) * GetParameterCount();
    return ArrayMayGrowToCount(static_cast<long long>(programs) * count, size_t(held));
}

void CInstVstParameterArray::Resize(int count)
{
    const float def = InputFloat(this, 9, NewCallId());
    // Unlike programs, parameters cut off are gone: from 8 to 4 and back to 8, the last four
    // return with the default.
    for (std::vector<float>& row : m_programs)
        row.resize(size_t(count), def);
    m_values.resize(size_t(count), def);
    // A shrink must not leave the index past the values (a Value trigger would write there).
    ClampIndex(m_curIndex);
}

void CInstVstParameterArray::ClampIndex(int index)
{
    const int count = GetParameterCount();
    // With 5 parameters, index 9 becomes 4 and -3 becomes 0. Without parameters it is -1, which
    // the readers of m_curIndex treat as no element.
    m_curIndex = count > 0 ? std::max(0, std::min(index, count - 1)) : -1;
}

void CInstVstParameterArray::RebuildGraph()
{
    // Dropped first, so that no values or a failed allocation leave a null graph instead of an
    // outdated one. Call this after each change of m_values and before output 0 fires.
    m_pGraph.reset();
    const int count = int(m_values.size());
    if (count < 1)
        return;
    auto graph = std::make_unique<CValueArray>();
    if (!graph->Alloc(count))
        return;
    std::copy(m_values.begin(), m_values.end(), graph->m_pCells);
    m_pGraph = std::move(graph);
}

// ----- host parameter interface -----

void CInstVstParameterArray::SetParamValue(int index, float value)
{
    const int element = ElementOf(index);
    // The Preset Manager's table holds only valid indices; anything else is ignored.
    if (m_bBusy || element < 0 || element >= int(m_values.size()))
        return;
    m_bBusy = true;
    const int callId = NewCallId();
    m_lastCallId = callId;
    SendFromOutput(this, 3, callId);
    m_values[size_t(element)] = value;
    // The working value is set even when the current program has no row; only the stored copy
    // depends on it.
    if (!m_bLocked && m_curProgram >= 0 && m_curProgram < int(m_programs.size()) &&
        element < int(m_programs[size_t(m_curProgram)].size()))
        m_programs[size_t(m_curProgram)][size_t(element)] = value;
    RebuildGraph();
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
    SendFromOutput(this, 4, callId);
    m_bBusy = false;
}

float CInstVstParameterArray::GetParamValue(int index)
{
    const int element = ElementOf(index);
    return element >= 0 && element < int(m_values.size()) ? m_values[size_t(element)] : 0.0f;
}

CString CInstVstParameterArray::TextAt(int index, int input)
{
    const int saved = m_curIndex;
    // The patch builds the text from the index at output 2, so the index is moved to the asked
    // element, output 2 fires to let the patch follow, and the text is read before the index is
    // put back.
    m_curIndex = ElementOf(index);
    SendFromOutput(this, 2, NewCallId());
    const CString text = InputText(this, input, NewCallId());
    m_curIndex = saved;
    return text;
}

CString CInstVstParameterArray::GetParamName(int index)
{
    return TextAt(index, 4);
}

CString CInstVstParameterArray::GetParamDisplay(int index)
{
    return TextAt(index, 5);
}

CString CInstVstParameterArray::GetParamLabel(int index)
{
    return TextAt(index, 6);
}

bool CInstVstParameterArray::IsAutomatable()
{
    return OptionalFlag(this, 7);
}

bool CInstVstParameterArray::IsInPresets()
{
    return OptionalFlag(this, 8);
}

int CInstVstParameterArray::GetParamIndex()
{
    // Unnumbered (or without parameters) the array reports under no host index: the sum with
    // the first index -1 would name another member's parameter.
    if (m_firstParamIndex < 0 || m_curIndex < 0)
        return -1;
    // With first index 5 and current element 2 this is 7, the index under which the manager then
    // asks for the value.
    return m_firstParamIndex + m_curIndex;
}

// ----- preset messages -----

void CInstVstParameterArray::L2R_GetPresetInsts(CPtrArray* list, short)
{
    if (list)
        list->Add(static_cast<CInstCustom*>(this));
}

void CInstVstParameterArray::L2R_SetNProgs(int count, short)
{
    // A lower count is ignored: there is no separate program count, so the extra rows stay and can
    // still be selected.
    if (!IsInPresets() || count <= int(m_programs.size()) || count > CInstPresetManager::kMaxPrograms ||
        !ProgramsMayHold(count, GetParameterCount()))
        return;
    const float def = InputFloat(this, 9, NewCallId());
    m_programs.resize(size_t(count), std::vector<float>(size_t(GetParameterCount()), def));
}

void CInstVstParameterArray::L2R_SetCurrentProg(int program, short)
{
    if (!IsInPresets() || program < 0 || program >= int(m_programs.size()))
        return;
    m_curProgram = program;
    // A copy, so that edits under the lock leave the row alone until L2R_SaveCurrentProg copies
    // the values back.
    m_values = m_programs[size_t(program)];
    RebuildGraph();
    const int callId = NewCallId();
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

void CInstVstParameterArray::L2R_SaveCurrentProg(short)
{
    if (m_curProgram >= 0 && m_curProgram < int(m_programs.size()))
        m_programs[size_t(m_curProgram)] = m_values;
}
