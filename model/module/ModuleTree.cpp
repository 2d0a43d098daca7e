// The module as a node of the design tree: evaluation, taking it out of its schematic and
// putting it back, cloning, and the walks over the inside (properties panels, timers, Preset
// Managers, link ids, child panels). Every walk visits the inside in schematic slot order and
// goes depth first; the count is read again at each step, so a component that changes the
// schematic while it is visited cannot make a walk read past the end.
//
// Threads: GUI thread only.
#include <memory>
#include <unordered_set>
#include <vector>

#include "model/faces/PresetManagerBase.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/module/ModulePins.h"
#include "model/panels/PropertiesHelper.h"
#include "model/RedrawFreeze.h"
#include "model/Schematic.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "engine/Synth.h"

namespace {

// The module's "To Child MGUIs" when its Module GUI reaches it; null otherwise.
CInstCustom* ServingToChildMguis(CInstModule* module)
{
    CInstCustom* toChild = module->GetToChildMguis();
    CInstCustom* gui = module->FindModuleGui();
    return toChild && gui && IsReachedFromOutput0(gui, toChild) ? toChild : nullptr;
}

int CountModulesWithLinkId(short linkId, CInstModule* root, const CInstModule* skip)
{
    if (!root || root == skip)
        return 0;
    int count = root->GetLinkId() == linkId ? 1 : 0;
    CSchematic* schematic = root->GetSchematic();
    for (int k = 0; k < schematic->GetComponentCount(); ++k)
        count += CountModulesWithLinkId(linkId, ModuleOf(schematic->GetComponent(k)), skip);
    return count;
}

// Steps of FindGuiSource: more than any design nests (a damaged chain must end).
const int kMaxGuiSourceSteps = 4 * kMaxSchematicDepth;

}  // namespace

// ----- links between panels -----

// The first component that starts a link into the GUI's input 0 and is a "To Parent MGUI".
CInstCustom* FindFeedingToParentMgui(CInstCustom* gui)
{
    CConnIn* in = gui ? gui->GetInput(0) : nullptr;
    if (!in)
        return nullptr;
    for (int k = 0; k < in->GetLinkCount(); ++k) {
        CConnOut* start = in->GetLink(k)->GetStart();
        CInstCustom* source = start ? start->GetOwner() : nullptr;
        if (source && source->IsToParentMgui())
            return source;
    }
    return nullptr;
}

// Whether target is reached from the component by following the links of output 0 downstream
// (and from each component reached, its output 0 again). Each component is visited once, so
// a chain that loops back ends.
bool IsReachedFromOutput0(CInstCustom* from, const CInstCustom* target)
{
    if (!from || !target)
        return false;
    std::vector<CInstCustom*> pending{from};
    std::unordered_set<CInstCustom*> seen{from};
    while (!pending.empty()) {
        CInstCustom* c = pending.back();
        pending.pop_back();
        CConnOut* out = c->GetOutput(0);
        if (!out)
            continue;
        for (int k = 0; k < out->GetLinkCount(); ++k) {
            CConnIn* end = out->GetLink(k)->GetEnd();
            CInstCustom* next = end ? end->GetOwner() : nullptr;
            if (!next)
                continue;
            if (next == target)
                return true;
            if (seen.insert(next).second)
                pending.push_back(next);
        }
    }
    return false;
}

// ----- evaluation -----

void CInstModule::SendStreamPinWaves()
{
    for (int i = 0; i < m_inPins.GetSize(); ++i) {
        CInstAllIn* pin = m_inPins[i];
        if (pin && pin->IsStreamPin())
            L2R_InOutTypeChanged(NewCallId(), short(i));
    }
}

void CInstModule::Evaluate()
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        if (CInstCustom* c = m_pSchematic->GetComponent(k))
            c->Evaluate();
    }
    if (GetTopLevel())
        SendStreamPinWaves();
    if (IsPropertiesShown())
        WritePropertiesPanels();
}

void CInstModule::Reevaluate()
{
    CRedrawFreeze freeze(GetTopLevel());
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        if (CInstCustom* c = m_pSchematic->GetComponent(k))
            c->Reevaluate();
    }
    SendStreamPinWaves();
}

void CInstModule::AfterCompile()
{
    if (m_pToChildMguis)
        m_pToChildMguis->AfterCompile();
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        if (CInstModule* sub = ModuleOf(m_pSchematic->GetComponent(k)))
            sub->AfterCompile();
    }
}

void CInstModule::FreeSharedData()
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        if (CInstCustom* c = m_pSchematic->GetComponent(k))
            c->FreeSharedData();
    }
}

// ----- out of the schematic and back -----

void CInstModule::Disconnect()
{
    CArrayT<CInstCustom*> timers;
    CollectTimers(timers);
    for (int k = 0; k < timers.GetSize(); ++k)
        timers[k]->Disconnect();
    if (CSynth* engine = GetTopLevel()) {
        // Unregistering takes a component off the list walked: the walk runs over a copy.
        const std::vector<CInstCustom*> tracked = engine->m_trackedComponents.Vector();
        for (CInstCustom* c : tracked) {
            if (c && c->IsInside(this)) {
                m_detached.Add(c);
                c->Unregister();
            }
        }
    }
    CInstCustom::Disconnect();
}

void CInstModule::Reconnect()
{
    CInstCustom::Reconnect();
    CArrayT<CInstCustom*> timers;
    CollectTimers(timers);
    for (int k = 0; k < timers.GetSize(); ++k)
        timers[k]->Reconnect();
    if (GetTopLevel()) {
        for (int k = 0; k < m_detached.GetSize(); ++k)
            m_detached[k]->Register();
        m_detached.RemoveAll();
    }
}

// ----- cloning -----

CInstCustom* CInstModule::Clone(CInstModule* target)
{
    CSynth* engine = target ? target->GetTopLevel() : nullptr;
    CSchematic* schematic = target ? target->GetSchematic() : nullptr;
    if (target && (!schematic || schematic->IsFull()))
        return nullptr;
    CRedrawFreeze freeze(engine);

    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        SaveBin(out);
        out.Close();
    }
    file.SeekToBegin();

    std::unique_ptr<CInstModule> copy(target ? new CInstModule(engine, target, m_pSymbol, m_x, m_y)
                                             : new CInstModule(nullptr, nullptr, nullptr, 0, 0));
    if (target)
        copy->SetSchematicIndex(short(schematic->GetComponentCount()));
    {
        CArchive in(&file, CArchive::load);
        short typeId = 0;
        in >> typeId;
        copy->LoadBin(in, GetFileVersion());
    }
    copy->m_caption = m_caption;
    // Listed only once it has read its whole record: a record that did not read back leaves
    // nothing half-made in the target.
    if (target && !schematic->AddComponent(copy.get()))
        return nullptr;
    CInstModule* result = copy.release();
    result->Evaluate();

    if (m_pKeptModuleGui)
        result->m_pKeptModuleGui = result->FindModuleGui();
    if (!m_pShownGui)
        result->m_pShownGui = nullptr;
    else if (IsPropertiesShown())
        result->m_pShownGui = result->FindPropertiesGui();
    else
        result->m_pShownGui = result->FindModuleGui();
    return result;
}

// ----- walks -----

void CInstModule::CreatePropertiesPanels()
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (!c)
            continue;
        if (c->GetFlag())
            c->CreatePropertiesPanel();
        else if (CInstModule* sub = ModuleOf(c))
            sub->CreatePropertiesPanels();
    }
}

void CInstModule::WritePropertiesPanels()
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (!c)
            continue;
        if (c->GetFlag())
            c->WriteProperties();
        else if (CInstModule* sub = ModuleOf(c))
            sub->WritePropertiesPanels();
    }
}

void CInstModule::DeletePropertiesPanels()
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (!c)
            continue;
        if (c->GetFlag())
            c->DeletePropertiesPanel();
        else if (CInstModule* sub = ModuleOf(c))
            sub->DeletePropertiesPanels();
    }
}

bool CInstModule::CollectTimers(CArrayT<CInstCustom*>& timers)
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (!c)
            continue;
        if (c->IsTimer())
            timers.Add(c);
        if (CInstModule* sub = ModuleOf(c))
            sub->CollectTimers(timers);
    }
    return timers.GetSize() > 0;
}

void CInstModule::CollectToParentManagers(CArrayT<CInstCustom*>& list)
{
    m_pSchematic->CollectToParentManagers(list);
}

CPresetManagerBase* CInstModule::GetPresetManager() const
{
    return m_pPresetManager ? m_pPresetManager : m_pSchematic->FindFirstPresetManager();
}

void CInstModule::BuildPresetList()
{
    if (!m_pPresetManager)
        m_pPresetManager = GetPresetManager();
    if (m_pPresetManager)
        m_pPresetManager->BuildParameterTable();
}

CInstCustom* CInstModule::FindPresetManager()
{
    for (CInstModule* module = this; module; module = ModuleOf(module->GetParent())) {
        CInstCustom* toChild = module->m_pToChildPresets;
        if (toChild && IsReachedFromOutput0(module->m_pPresetManager, toChild))
            return toChild;
    }
    return nullptr;
}

bool FindModuleWithLinkId(short linkId, CInstModule* root, const CInstModule* skip)
{
    if (linkId < 1 || !root || root == skip)
        return false;
    if (root->GetLinkId() == linkId)
        return true;
    CSchematic* schematic = root->GetSchematic();
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        if (FindModuleWithLinkId(linkId, ModuleOf(schematic->GetComponent(k)), skip))
            return true;
    }
    return false;
}

bool CInstModule::IsLinkIdShared()
{
    CSynth* engine = GetTopLevel();
    return engine && m_linkId >= 1 && FindModuleWithLinkId(m_linkId, engine->m_pRootModule, this);
}

int CInstModule::CountLinkIdUses()
{
    if (m_linkId < 1)
        return 0;
    CSynth* engine = GetTopLevel();
    return 1 + (engine ? CountModulesWithLinkId(m_linkId, engine->m_pRootModule, this) : 0);
}

void CInstModule::CollectToParentMguis(CArrayT<CInstCustom*>& list)
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        CInstModule* module = ModuleOf(c);
        if (!module)
            module = GetPropertiesPanel(c);
        if (!module)
            continue;
        if (CInstCustom* toParent = FindFeedingToParentMgui(module->FindModuleGui()))
            list.Add(toParent);
        // A module whose own "To Child MGUIs" serves its panel passes the chain on itself.
        if (!ServingToChildMguis(module))
            module->CollectToParentMguis(list);
    }
}

CInstCustom* CInstModule::FindGuiSource(bool aboveThis)
{
    CSynth* engine = GetTopLevel();
    CInstModule* module = this;
    for (int step = 0; module && step < kMaxGuiSourceSteps; ++step) {
        CInstCustom* toChild = step == 0 && aboveThis ? nullptr : ServingToChildMguis(module);
        if (toChild)
            return toChild;
        if (CInstCustom* parent = module->GetParent()) {
            module = ModuleOf(parent);
            continue;
        }
        if (engine && module == engine->m_pRootModule)
            return nullptr;
        // A properties panel module: on at the module of the component that owns the panel.
        CInstCustom* owner = GetPropertiesPanelOwner(module);
        module = owner ? ModuleOf(owner->GetParent()) : nullptr;
    }
    return nullptr;
}
