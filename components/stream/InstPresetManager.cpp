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
    CInstModule* module = ParentModule();
    if (module && module->GetOwnPresetManager() == this)
        module->SetPresetManager(nullptr);
    if (CSynth* synth = GetTopLevel())
        synth->RemovePresetManager(this);
}

CInstModule* CInstPresetManager::ParentModule() const
{
    return m_pParent && m_pParent->IsModule() ? static_cast<CInstModule*>(m_pParent) : nullptr;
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
