// The module's wireless walks: the scope walk through which a transmitter finds its receivers,
// the tests it makes of the modules it passes, and the relink of a pasted module tree. Every
// walk visits the inside in schematic slot order, depth first, reading the count again at
// each step.
//
// Threads: GUI thread. The engine's relink runs them under the engine lock; the properties
// helper's receiver search (for a transmitter of its own) and the module's drawing
// (FindModuleTransmitter) run them without it. They read the schematic, which changes on this
// thread only.
#include "model/Schematic.h"
#include "model/module/InstModule.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/PropertiesHelper.h"
#include "model/wireless/InstWireless.h"

namespace {

CInstWirelessOut* AsTransmitter(CInstCustom* component)
{
    return component && component->IsWirelessOutput() ? static_cast<CInstWirelessOut*>(component) : nullptr;
}

CInstWirelessIn* AsReceiver(CInstCustom* component)
{
    return component && component->IsWirelessInput() ? static_cast<CInstWirelessIn*>(component) : nullptr;
}

}  // namespace

CInstWirelessIn* CInstModule::GetGuiAutoLinkReceiver() const
{
    return IsGuiAutoLinkOn() ? m_pGuiAutoLink->GetHiddenReceiver() : nullptr;
}

CInstWirelessOut* CInstModule::GetGuiAutoLinkTransmitter() const
{
    return IsGuiAutoLinkOn() ? m_pGuiAutoLink->GetHiddenTransmitter() : nullptr;
}

CInstWirelessOut* CInstModule::GetPropertiesAutoLinkTransmitter() const
{
    return IsPropertiesAutoLinkOn() ? m_pPropertiesAutoLink->GetHiddenTransmitter() : nullptr;
}

void CInstModule::CollectWirelessInputs(CInstWirelessOut* transmitter)
{
    if (!transmitter)
        return;
    CInstCustom* own = transmitter->GetParent();
    bool home = this == own;
    if (transmitter->IsModuleMode()) {
        // The module that holds a Module Wireless Output is never searched by it.
        if (home)
            return;
        home = own && this == own->GetParent();
    }
    bool descend = true;
    if (!home) {
        if (HasMatchingTransmitter(transmitter))
            descend = false;
        if (CInstWirelessIn* hidden = GetGuiAutoLinkReceiver()) {
            if (transmitter->AddReceiver(hidden))
                descend = false;
        }
    }
    const bool keep = descend;
    if (!home && descend && SubModuleHasModuleTransmitter(transmitter))
        descend = false;
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (!c)
            continue;
        if (!home) {
            if (CInstWirelessIn* receiver = AsReceiver(c)) {
                transmitter->AddReceiver(receiver);
                continue;
            }
        }
        if (descend) {
            if (CInstModule* sub = ModuleOf(c))
                sub->CollectWirelessInputs(transmitter);
            else if (CInstModule* panel = GetPropertiesPanel(c))
                panel->CollectWirelessInputs(transmitter);
        } else if (keep) {
            CInstModule* sub = ModuleOf(c);
            if (sub && sub->HasMatchingModuleTransmitter(transmitter))
                sub->CollectWirelessInputs(transmitter);
        }
    }
}

bool CInstModule::HasMatchingTransmitter(CInstWirelessOut* transmitter)
{
    if (!transmitter)
        return false;
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        if (transmitter->MatchesTransmitter(AsTransmitter(m_pSchematic->GetComponent(k))))
            return true;
    }
    return transmitter->MatchesTransmitter(GetGuiAutoLinkTransmitter()) ||
           transmitter->MatchesTransmitter(GetPropertiesAutoLinkTransmitter());
}

bool CInstModule::HasMatchingModuleTransmitter(CInstWirelessOut* transmitter)
{
    if (!transmitter)
        return false;
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstWirelessOut* other = AsTransmitter(m_pSchematic->GetComponent(k));
        if (other && other->IsModuleMode() && transmitter->MatchesTransmitter(other))
            return true;
    }
    return false;
}

bool CInstModule::SubModuleHasModuleTransmitter(CInstWirelessOut* transmitter)
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstModule* sub = ModuleOf(m_pSchematic->GetComponent(k));
        if (sub && sub->HasMatchingModuleTransmitter(transmitter))
            return true;
    }
    return false;
}

CInstWirelessOut* CInstModule::FindModuleTransmitter() const
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstWirelessOut* transmitter = AsTransmitter(m_pSchematic->GetComponent(k));
        if (transmitter && transmitter->IsModuleMode())
            return transmitter;
    }
    return nullptr;
}

void CInstModule::RelinkWireless()
{
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (CInstWirelessOut* transmitter = AsTransmitter(c))
            transmitter->Relink();
        else if (CInstModule* sub = ModuleOf(c))
            sub->RelinkWireless();
    }
    if (CInstWirelessOut* hidden = GetGuiAutoLinkTransmitter())
        hidden->Relink();
    if (CInstWirelessOut* hidden = GetPropertiesAutoLinkTransmitter())
        hidden->Relink();
}
