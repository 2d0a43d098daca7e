/*
 * Builds and runs the hidden parts that join a module's panel to its surroundings: a GUI, its
 * wireless components and the links between them. Callers come in through the two Create functions
 * at the end, which use a replacement maker if one is set and the built-in class otherwise. Create
 * always builds the full set of parts and, for an auto-link made off, then takes them out of use.
 * Enable moves the same parts in and out of use without rebuilding them, and the destructor frees
 * them.
 */
#include "model/module/ModuleAutoLink.h"

#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "model/panels/InstGuiObject.h"
#include "model/wireless/InstWireless.h"
#include "platform/Archive.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"

namespace {

// Replacements of the built-in makers; GUI thread only.
AutoLinkMaker g_guiMaker = nullptr;
AutoLinkMaker g_propertiesMaker = nullptr;

// From this version the GUI auto-link record holds the order of its hidden receiver.
const int kReceiverOrderVersion = 61;

// A hidden link of the module from output 0 of one component to input 0 of another; never in
// the schematic's link list.
CLink* MakeHiddenLink(CInstModule* module, CInstCustom* from, CInstCustom* to)
{
    CLink* link = new CLink(module);
    link->SetStartConnector(from->GetOutput(0));
    link->SetEndConnector(to->GetInput(0));
    return link;
}

// Puts a hidden link back at both ends (telling them) and takes it out of the schematic's
// link list again, where Reattach has put it.
void ReattachHidden(CInstModule* module, CLink* link)
{
    // A null link or a failed Reattach leaves the schematic's list untouched.
    if (link && link->Reattach())
        module->GetSchematic()->RemoveLink(link);
}

}  // namespace

void CModuleAutoLink::DisableIfOn()
{
    // Already off: the suspended byte keeps its value, so a second call does not lose the mark set
    // by the first.
    if (!IsOn())
        return;
    Enable(false);
    // Must follow Enable(false), which clears this byte. From on = 1, suspended = 0 the pair goes
    // to 0, 0 inside Enable and ends as 0, 1.
    m_suspended = 1;
}

// ===== GUI auto-link =====

CModuleGuiAutoLink* CModuleGuiAutoLink::Create(CInstModule* module, bool on)
{
    if (!module)
        return nullptr;
    CSynth* engine = module->GetTopLevel();
    auto* autoLink = new CModuleGuiAutoLink;
    // Registered at once only when on: an auto-link made off must leave the module's panel
    // as it is.
    autoLink->m_pGui = new CInstModuleGui(engine, module, GetSymbol(TypeId::ModuleGui), 0, 0, on);
    autoLink->m_pGui->SetMouseMovesDefault(1);
    autoLink->m_pReceiver = new CInstWirelessIn(engine, module, GetSymbol(TypeId::WirelessIn), 0, 0);
    autoLink->m_pTransmitter = new CInstWirelessOut(engine, module, GetSymbol(TypeId::WirelessOut), 0, 0);
    autoLink->m_pReceiverLink = MakeHiddenLink(module, autoLink->m_pReceiver, autoLink->m_pGui);
    autoLink->m_pTransmitterLink = MakeHiddenLink(module, autoLink->m_pGui, autoLink->m_pTransmitter);
    autoLink->m_pTransmitter->SetInputType(0, CT_VIEW);
    autoLink->m_pReceiver->SetOutputType(0, CT_VIEW);
    autoLink->m_on = on ? 1 : 0;
    autoLink->m_suspended = 0;
    // The GUI was told its state through the constructor; the transmitter and the links have no
    // such argument, so their set-up is undone here. The links are detached without notification,
    // unlike in Enable.
    if (!on) {
        autoLink->m_pTransmitter->Unregister();
        autoLink->m_pReceiverLink->Detach(false);
        autoLink->m_pTransmitterLink->Detach(false);
    }
    return autoLink;
}

CModuleGuiAutoLink::~CModuleGuiAutoLink()
{
    // The links go first, while the connectors at both their ends still exist.
    m_pReceiverLink->Detach(false);
    m_pTransmitterLink->Detach(false);
    delete m_pGui;
    delete m_pReceiver;
    delete m_pTransmitter;
    delete m_pReceiverLink;
    delete m_pTransmitterLink;
}

void CModuleGuiAutoLink::Enable(bool on)
{
    if (on != IsOn()) {
        // The auto-link keeps no module pointer of its own; the hidden GUI's parent supplies it.
        CInstModule* module = ModuleOf(m_pGui->GetParent());
        if (on) {
            // Components come back before the links, so that both ends are in use again when
            // Reattach tells them.
            m_pGui->Reconnect();
            m_pReceiver->Reconnect();
            m_pTransmitter->Reconnect();
            if (module) {
                ReattachHidden(module, m_pReceiverLink);
                ReattachHidden(module, m_pTransmitterLink);
            }
        } else {
            m_pGui->Disconnect();
            m_pReceiver->Disconnect();
            m_pTransmitter->Disconnect();
            m_pReceiverLink->Detach(true);
            m_pTransmitterLink->Detach(true);
        }
        m_on = on ? 1 : 0;
    }
    // Outside the state test on purpose: Enable(false) on a suspended auto-link changes no part
    // but still drops the suspension.
    m_suspended = 0;
}

void CModuleGuiAutoLink::LoadBin(CArchive& ar, int version)
{
    m_pGui->LoadBinData(ar, version);
    // The order must be read exactly when the record has it, or everything after it in the archive
    // is misread. A version 60 record ends with the GUI's data and the receiver keeps the order it
    // has.
    if (version >= kReceiverOrderVersion) {
        short order = 0;
        ar >> order;
        m_pReceiver->SetOrder(order);
    }
}

void CModuleGuiAutoLink::SaveBin(CArchive& ar)
{
    m_pGui->SaveBinData(ar);
    // Written without a version test, so the record has the layout LoadBin expects from version 61
    // on.
    ar << m_pReceiver->GetOrder();
}

CInstCustom* CModuleGuiAutoLink::GetHiddenGui() const
{
    return m_pGui;
}

// ===== properties auto-link =====

CModulePropertiesAutoLink* CModulePropertiesAutoLink::Create(CInstModule* module, bool on)
{
    if (!module)
        return nullptr;
    CSynth* engine = module->GetTopLevel();
    auto* autoLink = new CModulePropertiesAutoLink;
    autoLink->m_pGui =
        new CInstModulePropertiesGui(engine, module, GetSymbol(TypeId::ModulePropertiesGui), 0, 0, on);
    autoLink->m_pGui->SetMouseMovesDefault(1);
    autoLink->m_pTransmitter = new CInstWirelessOut(engine, module, GetSymbol(TypeId::WirelessOut), 0, 0);
    autoLink->m_pLink = MakeHiddenLink(module, autoLink->m_pGui, autoLink->m_pTransmitter);
    autoLink->m_pTransmitter->SetInputType(0, CT_VIEW);
    // The GUI auto-link's transmitter is given no caption; this one is told apart by its label.
    autoLink->m_pTransmitter->SetCaption("Properties");
    autoLink->m_on = on ? 1 : 0;
    autoLink->m_suspended = 0;
    if (!on) {
        autoLink->m_pTransmitter->Unregister();
        autoLink->m_pLink->Detach(false);
    }
    return autoLink;
}

CModulePropertiesAutoLink::~CModulePropertiesAutoLink()
{
    m_pLink->Detach(false);
    delete m_pGui;
    delete m_pTransmitter;
    delete m_pLink;
}

void CModulePropertiesAutoLink::Enable(bool on)
{
    if (on != IsOn()) {
        CInstModule* module = ModuleOf(m_pGui->GetParent());
        if (on) {
            m_pGui->Reconnect();
            m_pTransmitter->Reconnect();
            if (module)
                ReattachHidden(module, m_pLink);
        } else {
            m_pGui->Disconnect();
            m_pTransmitter->Disconnect();
            m_pLink->Detach(true);
        }
        m_on = on ? 1 : 0;
    }
    m_suspended = 0;
}

void CModulePropertiesAutoLink::LoadBin(CArchive& ar, int version)
{
    // Nothing follows the GUI's record here, so the version only matters to the GUI itself.
    m_pGui->LoadBinData(ar, version);
}

void CModulePropertiesAutoLink::SaveBin(CArchive& ar)
{
    m_pGui->SaveBinData(ar);
}

CInstCustom* CModulePropertiesAutoLink::GetHiddenGui() const
{
    return m_pGui;
}

// ===== makers =====

CModuleAutoLink* CreateGuiAutoLink(CInstModule* module, bool on)
{
    // The maker is looked up on each call, so a replacement affects only auto-links made after it
    // was set. The result can be null, as the built-in maker gives for a null module.
    return g_guiMaker ? g_guiMaker(module, on) : CModuleGuiAutoLink::Create(module, on);
}

CModuleAutoLink* CreatePropertiesAutoLink(CInstModule* module, bool on)
{
    return g_propertiesMaker ? g_propertiesMaker(module, on) : CModulePropertiesAutoLink::Create(module, on);
}

AutoLinkMaker SetGuiAutoLinkMaker(AutoLinkMaker maker)
{
    // Passing the returned value back in restores the earlier state, including null for the
    // built-in maker.
    AutoLinkMaker previous = g_guiMaker;
    g_guiMaker = maker;
    return previous;
}

AutoLinkMaker SetPropertiesAutoLinkMaker(AutoLinkMaker maker)
{
    AutoLinkMaker previous = g_propertiesMaker;
    g_propertiesMaker = maker;
    return previous;
}
