/*
 * Keeps a preset manager's two registrations in step with its life: the manager pointer of its
 * module and the engine's list. Construction and Reconnect enter both, Disconnect and destruction
 * leave both. The virtual operations at the end give neutral answers until a derived class
 * overrides them.
 */
#include "model/faces/PresetManagerBase.h"

#include "model/module/InstModule.h"
#include "engine/Synth.h"

CPresetManagerBase::CPresetManagerBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    if (CInstModule* module = ParentModule())
        module->SetPresetManager(this);
    if (CSynth* synth = GetTopLevel())
        synth->AddPresetManager(this);
}

CPresetManagerBase::~CPresetManagerBase()
{
    // The preset-list build stores a sub-module's manager in an enclosing module too: every
    // module above that names this one forgets it, so none is left pointing at a dead one.
    for (CInstCustom* p = m_pParent; p; p = p->GetParent()) {
        CInstModule* module = ModuleOf(p);
        if (module && module->GetOwnPresetManager() == this)
            module->SetPresetManager(nullptr);
    }
    if (CSynth* synth = GetTopLevel())
        synth->RemovePresetManager(this);
}

CInstModule* CPresetManagerBase::ParentModule() const
{
    return ModuleOf(m_pParent);
}

void CPresetManagerBase::Disconnect()
{
    CInstCustom::Disconnect();
    CInstModule* module = ParentModule();
    // Another manager may have taken the module's slot since, so it is cleared only on a match.
    // This runs after the base call and needs m_pParent still set then.
    if (module && module->GetOwnPresetManager() == this)
        module->SetPresetManager(nullptr);
    if (CSynth* synth = GetTopLevel())
        synth->RemovePresetManager(this);
}

void CPresetManagerBase::Reconnect()
{
    CInstCustom::Reconnect();
    // Takes the slot without a check, displacing a manager that registered while this one was out.
    if (CInstModule* module = ParentModule())
        module->SetPresetManager(this);
    if (CSynth* synth = GetTopLevel())
        synth->AddPresetManager(this);
}

int CPresetManagerBase::CountParameters()
{
    return 0;
}

CPresetManagerBase* CPresetManagerBase::GetLinkedManager()
{
    return nullptr;
}

void CPresetManagerBase::BuildParameterTable() {}
