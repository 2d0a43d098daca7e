/*
 * Keeps a preset manager registered with its parent module and the top-level synth for as long as
 * it is part of the design. The constructor and Reconnect register it, Disconnect and the
 * destructor withdraw it. It offers no parameters of its own: the count is 0, there is no linked
 * manager and the table build does nothing.
 */
#include "components/stream/InstPresetManager.h"

#include "model/InstModule.h"
#include "runtime/Synth.h"

CInstPresetManager::CInstPresetManager(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    if (CInstModule* module = ParentModule())
        module->SetPresetManager(this);
    if (CSynth* synth = GetTopLevel())
        synth->AddPresetManager(this);
}

CInstPresetManager::~CInstPresetManager()
{
    // The preset-list build stores a sub-module's manager in an enclosing module too: every
    // module above that names this one forgets it, so none is left pointing at a dead one.
    for (CInstCustom* p = m_pParent; p; p = p->GetParent()) {
        CInstModule* module = ModuleOf(p);
        // The module may name another manager by now, and that one has to stay.
        if (module && module->GetOwnPresetManager() == this)
            module->SetPresetManager(nullptr);
    }
    if (CSynth* synth = GetTopLevel())
        synth->RemovePresetManager(this);
}

CInstModule* CInstPresetManager::ParentModule() const
{
    return ModuleOf(m_pParent);
}

void CInstPresetManager::Disconnect()
{
    CInstCustom::Disconnect();
    CInstModule* module = ParentModule();
    if (module && module->GetOwnPresetManager() == this)
        module->SetPresetManager(nullptr);
    if (CSynth* synth = GetTopLevel())
        synth->RemovePresetManager(this);
}

void CInstPresetManager::Reconnect()
{
    CInstCustom::Reconnect();
    // Unlike the withdrawal, this does not look at which manager the module names, so a
    // reconnected one takes the place over.
    if (CInstModule* module = ParentModule())
        module->SetPresetManager(this);
    if (CSynth* synth = GetTopLevel())
        synth->AddPresetManager(this);
}

int CInstPresetManager::CountParameters()
{
    return 0;
}

CInstPresetManager* CInstPresetManager::GetLinkedManager()
{
    return nullptr;
}

void CInstPresetManager::BuildParameterTable() {}
