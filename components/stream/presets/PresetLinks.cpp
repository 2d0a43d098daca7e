/*
 * Passes preset messages between modules and writes one program as indented text. Messages going
 * down are handed on through output 0, either of the component itself or of relays its module
 * collects, so no link has to cross the module border. Reports going up look for their relay in
 * the module tree and enter its input 0. A save sets file, depth and program first, then sends
 * itself along the same path as the writer, and every WriteLine works on that shared state.
 */
#include "components/stream/presets/PresetLinks.h"

#include <algorithm>

#include "components/shared/PinAccess.h"
#include "model/module/InstModule.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

// ----- the writer -----

void CPresetWriter::WriteLine(const CString& text)
{
    if (!m_pFile)
        return;
    // A depth below 0 counts as 0, so the repeat count is never negative; depth 2 gives four
    // spaces.
    CString line(' ', 2 * std::max(m_depth, 0));
    line += text;
    m_pFile->Write(line.c_str(), UINT(line.GetLength()));
}

// ----- "To Child Presets" -----

CInstToChildPresets::CInstToChildPresets(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    if (CInstModule* module = ModuleOf(m_pParent))
        module->SetChildPresets(this);
}

CInstToChildPresets::~CInstToChildPresets()
{
    // Disconnect makes the same call, so a relay disconnected before its destruction asks the
    // module to clear it twice.
    if (CInstModule* module = ModuleOf(m_pParent))
        module->ClearChildPresets(this);
}

void CInstToChildPresets::Disconnect()
{
    CInstCustom::Disconnect();
    if (CInstModule* module = ModuleOf(m_pParent))
        module->ClearChildPresets(this);
}

void CInstToChildPresets::Reconnect()
{
    CInstCustom::Reconnect();
    if (CInstModule* module = ModuleOf(m_pParent))
        module->SetChildPresets(this);
}

template <class Send>
void CInstToChildPresets::Relay(Send send)
{
    CInstModule* module = ModuleOf(m_pParent);
    if (!module)
        return;
    // The receivers are gathered in full before the first send, so one message works through a
    // fixed list in a fixed order.
    CArrayT<CInstCustom*> relays;
    module->CollectToParentManagers(relays);
    for (int k = 0; k < relays.GetSize(); ++k) {
        if (CConnOut* out = relays[k]->GetOutput(0))
            send(out);
    }
}

void CInstToChildPresets::L2R_GetPresetInsts(CPtrArray* list, short)
{
    Relay([list](CConnOut* out) { out->L2R_GetPresetInsts(list); });
}

void CInstToChildPresets::L2R_SetNProgs(int count, short)
{
    Relay([count](CConnOut* out) { out->L2R_SetNProgs(count); });
}

void CInstToChildPresets::L2R_SetCurrentProg(int program, short)
{
    Relay([program](CConnOut* out) { out->L2R_SetCurrentProg(program); });
}

void CInstToChildPresets::L2R_SavePresets(CPresetWriter* writer, short)
{
    Relay([writer](CConnOut* out) { out->L2R_SavePresets(writer); });
}

void CInstToChildPresets::L2R_SaveCurrentProg(short)
{
    Relay([](CConnOut* out) { out->L2R_SaveCurrentProg(); });
}

void CInstToChildPresets::L2R_SetLock(int lock, short)
{
    Relay([lock](CConnOut* out) { out->L2R_SetLock(lock); });
}

// ----- "To Parent Manager" -----

bool CInstToParentManager::IsToParentManager()
{
    return true;
}

void CInstToParentManager::R2L_PresetChange(int callId, CInstCustom* preset, short)
{
    // From the module enclosing this one's module upwards: the relay whose Preset Manager
    // feeds it leads back to that manager. Without one the report is dropped.
    CInstModule* own = ModuleOf(m_pParent);
    // The search starts one module higher, so a child relay lying in this component's own module
    // is not considered.
    CInstModule* above = own ? ModuleOf(own->GetParent()) : nullptr;
    CInstCustom* relay = above ? above->FindPresetManager() : nullptr;
    if (!relay)
        return;
    // The member is passed on unchanged, so the receiver learns which preset changed and not which
    // relay carried it.
    if (CConnIn* in = relay->GetInput(0))
        in->R2L_PresetChange(callId, preset);
}

// ----- "Preset Section" -----

void CInstPresetSection::L2R_GetPresetInsts(CPtrArray* list, short)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_GetPresetInsts(list);
}

void CInstPresetSection::L2R_SetNProgs(int count, short)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_SetNProgs(count);
}

void CInstPresetSection::L2R_SetCurrentProg(int program, short)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_SetCurrentProg(program);
}

void CInstPresetSection::L2R_SavePresets(CPresetWriter* writer, short)
{
    if (!writer)
        return;
    writer->WriteLine(InputText(this, 1, NewCallId()) + "\r\n");
    writer->IncreaseDepth();
    if (CConnOut* out = GetOutput(0))
        out->L2R_SavePresets(writer);
    // An exception from a failed write skips this step; the save sets the depth to 0 itself before
    // each run.
    writer->DecreaseDepth();
}

// ----- "Preset Save" -----

void CInstPresetSave::L2R_TriggerId(int callId, short i)
{
    if (i != 4)
        return;
    const CString path = InputText(this, 0, callId);
    m_saveProgram = InputInt(this, 2, callId);
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        ShowMessageBox("CZVDoc::OnSaveDocument> failed to open file");
        return;
    }
    // Points at a local object, so it must not outlive this call; WriteLine takes a null pointer
    // as no save running.
    m_pFile = &file;
    m_depth = 0;
    // The watch is a local taken before anything is dispatched, so it can still be asked once this
    // object is gone.
    const CLifeToken::CWatch alive = m_life.Watch();
    try {
        if (CConnOut* out = GetOutput(0))
            out->L2R_SavePresets(this);
        // What the stream still buffers meets a full disk here, not silently at the close.
        file.Flush();
    } catch (const CFileException&) {
        // The disk took only part of the text: said, not passed over as a saved file.
        ShowMessageBox("CZVDoc::OnSaveDocument> failed to write file");
    }
    if (alive) {
        m_pFile = nullptr;
        m_depth = 0;
    }
    file.Close();
}
