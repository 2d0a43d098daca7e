// CModuleAutoLink: the face of a module's two auto-links as the module sees it.
//
// A module without a Module GUI of its own can be given a hidden one joined to the panel of
// the enclosing module (the GUI auto-link), and likewise a hidden properties panel (the
// properties auto-link). The module owns each auto-link object once it has been made,
// switches it on and off, deletes it in its destructor and stores it in its record: a byte
// "on" and, when on, the auto-link's own record, whose length only the auto-link knows.
//
// The auto-link objects are made through CreateGuiAutoLink / CreatePropertiesAutoLink, which
// build the concrete class (it owns the hidden GUI, the hidden wireless components and the
// links between them). Until that class exists they make nothing, and a module asked to read
// an auto-link record refuses the stream, which cannot be read in step without it.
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
    virtual void DisableIfOn() = 0;
    // The auto-link's own record in a Module record of the given format version.
    virtual void LoadBin(CArchive& ar, int version) = 0;
    virtual void SaveBin(CArchive& ar) = 0;
    // The hidden Module GUI (or Module Properties GUI).
    virtual CInstCustom* GetHiddenGui() const = 0;
    // The hidden wireless components the wireless walks pair (ModuleWireless.cpp): the GUI
    // auto-link's receiver, which takes the enclosing panel's View, and each auto-link's
    // transmitter, which passes its panel down to the sub-modules. Null for a part the
    // auto-link does not have (the properties auto-link has no receiver).
    virtual CInstWirelessIn* GetHiddenReceiver() const { return nullptr; }
    virtual CInstWirelessOut* GetHiddenTransmitter() const { return nullptr; }

protected:
    BYTE m_on = 0;
    BYTE m_suspended = 0;
};

// Makes an auto-link object for the module, switched on or not; null when none can be made.
typedef CModuleAutoLink* (*AutoLinkMaker)(CInstModule* module, bool on);

CModuleAutoLink* CreateGuiAutoLink(CInstModule* module, bool on);
CModuleAutoLink* CreatePropertiesAutoLink(CInstModule* module, bool on);

// Replace the makers behind the two operations (tests plug stand-ins in here); null
// restores the built-in one. Each answers the replacement that was in force.
AutoLinkMaker SetGuiAutoLinkMaker(AutoLinkMaker maker);
AutoLinkMaker SetPropertiesAutoLinkMaker(AutoLinkMaker maker);
