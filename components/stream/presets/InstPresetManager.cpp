#include "components/stream/presets/InstPresetManager.h"

#include <algorithm>

#include "components/shared/PinAccess.h"
#include "components/stream/presets/InstVstParameters.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"

namespace {

// The engine silenced while a trigger is handled (nothing without an engine); lowered
// however the handling ends.
class CSilenced {
public:
    explicit CSilenced(CSynth* engine) : m_engine(engine)
    {
        if (m_engine)
            m_engine->RaiseSilence();
    }
    ~CSilenced()
    {
        if (m_engine)
            m_engine->LowerSilence();
    }
    CSilenced(const CSilenced&) = delete;
    CSilenced& operator=(const CSilenced&) = delete;

private:
    CSynth* m_engine;
};

bool IsLinked(CInstCustom* owner, int k)
{
    CConnIn* in = owner->GetInput(k);
    return in && in->GetLinkCount() > 0;
}

}  // namespace

CInstPresetManager::CInstPresetManager(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CPresetManagerBase(engine, parent, symbol, x, y)
{
    m_programNames.Add("Program 1");
}

CInstPresetManager::~CInstPresetManager() = default;

// ----- record -----

void CInstPresetManager::LoadBinData(CArchive& ar, int version)
{
    int count = 0;
    ar >> count;
    // Every name takes at least its length byte: a damaged count is refused before the
    // names are read.
    ar.CheckCount(count, 1);
    CStringArray names;
    for (int k = 0; k < count; ++k) {
        CString name;
        ar >> name;
        names.Add(name);
    }
    m_programNames = names;
    if (version >= 24) {
        BYTE locked = 0;
        ar >> locked;
        m_bLocked = locked != 0;
    }
    if (version >= 64)
        ar >> m_nPrograms;
}

void CInstPresetManager::SaveBinData(CArchive& ar)
{
    // A count stored from the input may be 0 or less: no names then (a negative name count
    // would make the record unreadable).
    const int count = std::max(0, std::min(m_programNames.GetSize(), m_nPrograms));
    ar << count;
    for (int k = 0; k < count; ++k)
        ar << m_programNames[k];
    ar << BYTE(m_bLocked ? 1 : 0);
    ar << m_nPrograms;
}

// ----- link protocol -----

void CInstPresetManager::Evaluate()
{
    if (!GetTopLevel())
        return;
    const int callId = NewCallId();
    if (m_nPrograms == 1)
        m_nPrograms = std::max(1, InputInt(this, 0, callId));
    if (m_nPrograms < 1 || m_nPrograms > kMaxPrograms)
        return;
    CConnOut* preset = GetOutput(0);
    if (preset)
        preset->L2R_SetNProgs(m_nPrograms);
    m_curProgram = InputInt(this, 1, callId);
    if (preset && m_curProgram >= 0 && m_curProgram < m_nPrograms)
        preset->L2R_SetCurrentProg(m_curProgram);
}

void CInstPresetManager::OutputLinksChanged(short i)
{
    CPresetManagerBase::OutputLinksChanged(i);
    CConnOut* preset = GetOutput(0);
    if (i != 0 || !preset || preset->GetLinkCount() < 1)
        return;
    // A newly linked member learns the count and the lock at once; a count that is never
    // announced (outside 1 .. kMaxPrograms) is not announced here either.
    if (m_nPrograms >= 1 && m_nPrograms <= kMaxPrograms)
        preset->L2R_SetNProgs(m_nPrograms);
    preset->L2R_SetLock(m_bLocked ? 1 : 0);
}

int CInstPresetManager::R2L_GetInt(int, short i)
{
    return i == 0 || i == 1 ? m_curProgram : 0;
}

CString CInstPresetManager::R2L_GetString(int, short i, CInstCustom*)
{
    switch (i) {
    case 0:
        if (m_nPrograms <= 0)
            return "PRESET no programs";
        return FormatString("PRESET prog=%d/%d total=%d", m_curProgram, m_nPrograms - 1, m_nPrograms);
    case 2:
        if (m_curProgram >= 0 && m_curProgram < m_programNames.GetSize())
            return m_programNames[m_curProgram];
        return CString();
    case 3: {
        // A count stored from the input but never announced may be huge: the list stops at
        // the most programs there can be.
        const int count = std::min(m_nPrograms, kMaxPrograms);
        CString list;
        for (int p = 0; p < count; ++p) {
            if (p > 0)
                list += "\r\n";
            const bool named = p < m_programNames.GetSize() && !m_programNames[p].IsEmpty();
            list += named ? m_programNames[p] : FormatString("Program %d", p + 1);
        }
        return list;
    }
    default:
        return CString();
    }
}

void CInstPresetManager::R2L_PresetChange(int, CInstCustom* preset, short)
{
    auto* member = dynamic_cast<CInstVstParamBase*>(preset);
    CSynth* engine = GetTopLevel();
    if (!member || !engine)
        return;
    const int index = member->GetParamIndex();
    const float value = member->GetParamValue(index);
    if (index >= 0)
        engine->HostParameterChanged(index, value);
}

void CInstPresetManager::L2R_TriggerId(int callId, short i)
{
    CSilenced silenced(GetTopLevel());
    const bool lock = InputBoolean(this, 3, callId);
    CConnOut* preset = GetOutput(0);
    switch (i) {
    case 0: {
        if (!IsLinked(this, 0))
            break;
        const int old = m_nPrograms;
        m_nPrograms = InputInt(this, 0, callId);
        const int count = m_nPrograms;
        if (count <= 0 || count > kMaxPrograms || count == old)
            break;
        // The names never shrink: those of dropped programs come back with a later increase.
        if (count > m_programNames.GetSize())
            m_programNames.SetSize(count);
        for (int p = 0; p < count; ++p) {
            if (m_programNames[p].IsEmpty())
                m_programNames[p] = FormatString("Program %d", p + 1);
        }
        const int clamped = std::max(0, std::min(m_curProgram, count - 1));
        const bool moved = clamped != m_curProgram;
        m_curProgram = clamped;
        if (preset)
            preset->L2R_SetNProgs(count);
        if (moved)
            SelectProgram(m_curProgram);
        SendFromOutput(this, 1, NewCallId());
        SendFromOutput(this, 2, NewCallId());
        SendFromOutput(this, 3, NewCallId());
        break;
    }
    case 1:
        if (IsLinked(this, 1))
            SelectProgram(InputInt(this, 1, callId));
        break;
    case 2:
        if (lock || !IsLinked(this, 2) || m_curProgram == -1)
            break;
        if (StoreCurrentName(LeftLetters(InputText(this, 2, callId), kNameInputChars)))
            SendNameOutputs();
        break;
    case 3:
        if (m_bLocked && !lock) {
            // Unlocking keeps what was played while locked: the values first, then the name.
            if (preset)
                preset->L2R_SaveCurrentProg();
            if (IsLinked(this, 2)) {
                StoreCurrentName(InputText(this, 2, callId));
                SendNameOutputs();
            }
        }
        if (preset)
            preset->L2R_SetLock(lock ? 1 : 0);
        m_bLocked = lock;
        break;
    case 4:
        if (preset)
            preset->L2R_SaveCurrentProg();
        if (IsLinked(this, 2)) {
            StoreCurrentName(InputText(this, 2, callId));
            SendNameOutputs();
        }
        break;
    default:
        break;
    }
}

bool CInstPresetManager::StoreCurrentName(const CString& name)
{
    // The current program comes unchecked from input 1: a negative or huge one must not
    // index or grow the array.
    if (m_curProgram < 0 || m_curProgram >= kMaxPrograms)
        return false;
    const bool changed = m_curProgram < m_programNames.GetSize() && m_programNames[m_curProgram] != name;
    m_programNames.SetAtGrow(m_curProgram, name);
    return changed;
}

void CInstPresetManager::SendNameOutputs()
{
    SendFromOutput(this, 2, NewCallId());
    SendFromOutput(this, 3, NewCallId());
}

void CInstPresetManager::SelectProgram(int program)
{
    CSynth* engine = GetTopLevel();
    // Held back while the members react; the flags are put back as they were, so a change
    // made while a document load holds compiles back does not release them early.
    BYTE compileSuppressed = 0, recompileSuppressed = 0;
    if (engine) {
        CEngineLockGuard lock;
        compileSuppressed = engine->m_compileSuppressed;
        recompileSuppressed = engine->m_recompileSuppressed;
        ++engine->m_redrawFreeze;
        engine->m_compileSuppressed = 1;
        engine->m_recompileSuppressed = 1;
        engine->RaiseSilence();
    }
    m_curProgram = program;
    if (CConnOut* preset = GetOutput(0))
        preset->L2R_SetCurrentProg(program);
    SendFromOutput(this, 1, NewCallId());
    SendFromOutput(this, 2, NewCallId());
    if (!engine)
        return;
    {
        CEngineLockGuard lock;
        engine->m_compileSuppressed = compileSuppressed;
        engine->m_recompileSuppressed = recompileSuppressed;
        --engine->m_redrawFreeze;
        engine->LowerSilence();
    }
    engine->Compile(false);
    engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
    engine->HostNotifyPresets();
}

// ----- host parameters -----

std::vector<CInstVstParamBase*> CInstPresetManager::CollectMembers()
{
    std::vector<CInstVstParamBase*> members;
    CConnOut* preset = GetOutput(0);
    if (!preset)
        return members;
    CPtrArray list;
    preset->L2R_GetPresetInsts(&list);
    for (int k = 0; k < list.GetSize(); ++k) {
        auto* member = dynamic_cast<CInstVstParamBase*>(static_cast<CInstCustom*>(list[k]));
        // A member reached along two routes is numbered once: a second entry would give the
        // host two indices of which only the later one reports.
        if (member && std::find(members.begin(), members.end(), member) == members.end())
            members.push_back(member);
    }
    return members;
}

void CInstPresetManager::BuildParameterTable()
{
    m_paramTable.clear();
    int next = 0;
    for (CInstVstParamBase* member : CollectMembers()) {
        if (!member->IsAutomatable())
            continue;
        member->SetFirstParamIndex(next);
        const int count = member->CountHostParameters();
        m_paramTable.insert(m_paramTable.end(), size_t(std::max(count, 0)), member);
        next += std::max(count, 0);
    }
}

int CInstPresetManager::CountParameters()
{
    int count = 0;
    for (CInstVstParamBase* member : CollectMembers()) {
        if (member->IsAutomatable())
            count += std::max(member->CountHostParameters(), 0);
    }
    return count;
}

CPresetManagerBase* CInstPresetManager::GetLinkedManager()
{
    CInstModule* module = ModuleOf(m_pParent);
    CPresetManagerBase* manager = module ? module->GetOwnPresetManager() : nullptr;
    if (!manager || manager == this || !IsReachedFromOutput0(manager, this))
        return nullptr;
    return manager;
}
