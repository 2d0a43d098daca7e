// CModuleAutoLink: the face of a module's two auto-links as the module sees it.
//
// A module without a Module GUI of its own can be given a hidden one joined to the panel of
// the enclosing module (the GUI auto-link), and likewise a hidden properties panel (the
// properties auto-link). The module owns each auto-link object once it has been made,
// switches it on and off, deletes it in its destructor and stores it in its record: a byte
// "on" and, when on, the auto-link's own record, whose length only the auto-link knows.
//
// The auto-link objects are made through CreateGuiAutoLink / CreatePropertiesAutoLink, which
// build the concrete classes below (each owns its hidden GUI, hidden wireless components and
// the links between them).
//
// The GUI auto-link (CModuleGuiAutoLink): a hidden Wireless Input (View, empty label) feeds a
// hidden Module GUI (link A), whose View output feeds a hidden Wireless Output (View, empty
// label; link B). The receiver pairs with the panel transmitter of the nearest enclosing
// module (the wireless rules), so the module's panel is drawn inside the enclosing panel and
// takes its mouse; the transmitter carries the module's panel on down to its sub-modules. The
// receiver's order among the enclosing transmitter's receivers is the layer order of sibling
// panels (drawn in ascending order, mouse and cursor queries reach the last drawn first).
//
// The properties auto-link (CModulePropertiesAutoLink): a hidden Module Properties GUI feeds a
// hidden Wireless Output (View, label "Properties").
//
// The hidden components have the module as parent but stand in no schematic, and their links
// are kept out of the schematic's link list (never drawn, saved as links or edited). While an
// auto-link is off its hidden components are disconnected (the GUI is out of the module's GUI
// list, the transmitter out of the engine's wireless list) and its links detached.
//
// Threads: GUI thread only.
#pragma once

#include "platform/Types.h"

class CArchive;
class CInstCustom;
class CInstModule;
class CInstWirelessIn;
class CInstWirelessOut;

class CModuleAutoLink {
public:
    // The destructor is the auto-link's Destroy: the hidden links are detached without
    // notification and the hidden components and links deleted.
    virtual ~CModuleAutoLink() = default;

    bool IsOn() const { return m_on != 0; }
    // Was on when a user's GUI of the same kind switched it off.
    bool IsSuspended() const { return m_suspended != 0; }

    // on equal to the current state: only the suspended byte is cleared. Otherwise the
    // hidden components are reconnected (or disconnected) and the state taken.
    virtual void Enable(bool on) = 0;
    // When on: switches off and becomes suspended.
    virtual void DisableIfOn();
    // The auto-link's own record in a Module record of the given format version.
    virtual void LoadBin(CArchive& ar, int version) = 0;
    virtual void SaveBin(CArchive& ar) = 0;
    // The hidden Module GUI (or Module Properties GUI).
    virtual CInstCustom* GetHiddenGui() const = 0;
    // The hidden wireless components the wireless walks pair (model/wireless/ModuleWireless.cpp):
    // the GUI auto-link's receiver, which takes the enclosing panel's View, and each auto-link's
    // transmitter, which passes its panel down to the sub-modules. Null for a part the auto-link
    // does not have (the properties auto-link has no receiver).
    virtual CInstWirelessIn* GetHiddenReceiver() const { return nullptr; }
    virtual CInstWirelessOut* GetHiddenTransmitter() const { return nullptr; }

protected:
    BYTE m_on = 0;
    BYTE m_suspended = 0;
};

class CInstModuleGui;
class CLink;

class CModuleGuiAutoLink : public CModuleAutoLink {
public:
    // Builds the hidden parts with the module's engine and the module as parent at (0, 0). On:
    // the hidden GUI registers with the module at once (it becomes the module's shown front
    // panel) and the transmitter joins the engine's wireless list. Off: everything is built
    // disconnected, so the module's GUI list and panel stay as they are.
    static CModuleGuiAutoLink* Create(CInstModule* module, bool on);
    // Detaches the links without notification, then deletes the GUI, the receiver, the
    // transmitter and the links.
    ~CModuleGuiAutoLink() override;

    void Enable(bool on) override;
    // The hidden GUI's record, then (from version 61) the s16 order of the hidden receiver.
    void LoadBin(CArchive& ar, int version) override;
    void SaveBin(CArchive& ar) override;
    CInstCustom* GetHiddenGui() const override;
    CInstWirelessIn* GetHiddenReceiver() const override { return m_pReceiver; }
    CInstWirelessOut* GetHiddenTransmitter() const override { return m_pTransmitter; }

private:
    CModuleGuiAutoLink() = default;

    CInstModuleGui* m_pGui = nullptr;          // owned
    CInstWirelessIn* m_pReceiver = nullptr;    // owned
    CInstWirelessOut* m_pTransmitter = nullptr; // owned
    CLink* m_pReceiverLink = nullptr;          // owned; receiver output 0 -> GUI input 0
    CLink* m_pTransmitterLink = nullptr;       // owned; GUI output 0 -> transmitter input 0
};

class CModulePropertiesAutoLink : public CModuleAutoLink {
public:
    // As for the GUI auto-link, with a hidden Module Properties GUI and a hidden transmitter
    // labelled "Properties".
    static CModulePropertiesAutoLink* Create(CInstModule* module, bool on);
    ~CModulePropertiesAutoLink() override;

    void Enable(bool on) override;
    // The hidden properties GUI's record.
    void LoadBin(CArchive& ar, int version) override;
    void SaveBin(CArchive& ar) override;
    CInstCustom* GetHiddenGui() const override;
    CInstWirelessOut* GetHiddenTransmitter() const override { return m_pTransmitter; }

private:
    CModulePropertiesAutoLink() = default;

    CInstModuleGui* m_pGui = nullptr;           // owned
    CInstWirelessOut* m_pTransmitter = nullptr; // owned
    CLink* m_pLink = nullptr;                   // owned; GUI output 0 -> transmitter input 0
};

// Makes an auto-link object for the module, switched on or not; null when none can be made.
typedef CModuleAutoLink* (*AutoLinkMaker)(CInstModule* module, bool on);

CModuleAutoLink* CreateGuiAutoLink(CInstModule* module, bool on);
CModuleAutoLink* CreatePropertiesAutoLink(CInstModule* module, bool on);

// Replace the makers behind the two operations (tests plug stand-ins in here); null
// restores the built-in one. Each answers the replacement that was in force.
AutoLinkMaker SetGuiAutoLinkMaker(AutoLinkMaker maker);
AutoLinkMaker SetPropertiesAutoLinkMaker(AutoLinkMaker maker);
