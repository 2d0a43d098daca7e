// CPropertiesHelper: joins an owner component to its properties panel, a small prefab module
// (read from a "MODULE" resource) whose controls edit the owner's value. The owner makes and
// owns its helper (GetProperties answers it, GetFlag says the component has a panel); the
// helper owns the panel module while one is attached.
//
// Attaching a panel replaces the panel's module input and output pins by property pins
// (PropertyPins.h): a control inside that reads a module input pin reads the owner instead
// (its output at the owner output index, or its caption for pin 1), and a trigger that
// reaches a module output pin makes the owner run OnPropertiesChanged, after which the owner
// reads the new value back through GetFloat, GetString, ... (the panel's output 0). The owner
// pushes its own changes into the panel with SendTrigger.
//
// The layout of the panel's GUI components (position, body and view size) and the order of
// its "Properties" receivers outlive the panel: detaching captures them, attaching restores
// them (or captures the fresh panel's defaults when nothing is stored), and the owner's record
// stores them (SaveBin/LoadBin). The GUIs and receivers are reached through the panel layout
// access (CPanelLayoutAccess below), which the GUI and wireless components install; without
// it a panel has nothing to lay out.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CArchive;
class CConnOut;
class CInstCustom;
class CInstModule;
class CInstAllIn;
class CInstAllOut;
class CPropertiesHelper;

// The stored layout of one GUI component of a panel, in grid squares.
struct SPanelGuiLayout {
    float x = 0.0f;         // position of the GUI in its panel
    float y = 0.0f;
    int bodyWidth = 0;      // body size while the panel is shown
    int bodyHeight = 0;
    float viewWidth = 0.0f; // view rectangle size
    float viewHeight = 0.0f;
    // False for entries of records older than version 55, which store no view size: restoring
    // them keeps the GUI's current view size.
    bool hasViewSize = true;
};

// What the helper needs of a panel's GUI components and "Properties" wireless receivers. The
// GUI and wireless components provide it (SetPanelLayoutAccess); the helper never keeps the
// components it is given.
class CPanelLayoutAccess {
public:
    virtual ~CPanelLayoutAccess() = default;
    // The "Properties" receivers of the panel (those directly in it and in its sub-modules),
    // in collection order.
    virtual void FindReceivers(CInstModule* panel, CArrayT<CInstCustom*>& receivers) = 0;
    // The GUI components those receivers feed, collected through View links with the call id.
    virtual void FindGuis(CInstModule* panel, int callId, CArrayT<CInstCustom*>& guis) = 0;
    virtual SPanelGuiLayout GetLayout(CInstCustom* gui) = 0;
    // Writes the position and body size back, sets the view rectangle at the GUI's current
    // corner with the stored size (its automatic parts recomputed), then lays out the GUI's
    // module again.
    virtual void SetLayout(CInstCustom* gui, const SPanelGuiLayout& layout) = 0;
    virtual short GetOrder(CInstCustom* receiver) = 0;
    virtual void SetOrder(CInstCustom* receiver, short order) = 0;
};

// Installs the access (null: none). The GUI thread installs it once at start-up.
void SetPanelLayoutAccess(CPanelLayoutAccess* access);
CPanelLayoutAccess* GetPanelLayoutAccess();

class CPropertiesHelper {
public:
    // owner: the component the panel edits; panel: a panel to attach at once, or null;
    // notifyValue: passed to the owner's OnPropertiesChanged (every owner uses 0).
    CPropertiesHelper(CInstCustom* owner, CInstModule* panel, short notifyValue);
    // Deletes an attached panel.
    ~CPropertiesHelper();
    CPropertiesHelper(const CPropertiesHelper&) = delete;
    CPropertiesHelper& operator=(const CPropertiesHelper&) = delete;

    CInstModule* GetPanel() const { return m_pPanel; }
    CInstCustom* GetOwner() const { return m_pOwner; }
    short GetNotifyValue() const { return m_notifyValue; }
    short GetOwnerOutput() const { return m_ownerOutput; }
    // The use flag: set when the schematic window's item handle reaches an item through the
    // panel (remapping an edit into a linked copy, or finding that an item lies in a panel),
    // so that the panel it relies on is kept; cleared by the constructor.
    BYTE GetKeep() const { return m_keep; }
    void SetKeep(BYTE keep) { m_keep = keep; }

    // With a panel: it becomes the helper's (the helper owns it from now on), its pins are
    // replaced by property pins, then a stored layout is restored or, with none stored, the
    // panel's own is captured. With null while a panel is attached: the layout is captured and
    // the panel forgotten; the caller deletes it. Null without a panel does nothing.
    void AttachPanel(CInstModule* panel);

    // ----- the panel's answer, for the owner (panel output 0, with the call id) -----

    float GetFloat(int callId);
    int GetInt(int callId);
    bool GetBoolean(int callId);
    DWORD* GetColor(int callId);
    CString GetString(int callId);
    // A trigger into the panel's input (the property input pin of that index); nothing
    // without a panel.
    void SendTrigger(int callId, short input);

    // ----- the owner's answer, for the property pins -----

    // The owner's output at the owner output index, converted (CConnOut); 0, 0, false, null
    // when the owner has no such output. index (the asking pin's) is not used.
    float GetOwnerFloat(int callId, short index);
    int GetOwnerInt(int callId, short index);
    bool GetOwnerBoolean(int callId, short index);
    DWORD* GetOwnerColor(int callId, short index);
    // index 0: the owner's output at the owner output index as text ("" without it); any
    // other index: the owner's own R2L_GetString for output index.
    CString GetOwnerString(int callId, short index);
    CString GetOwnerLabel() const;
    CString GetEmptyString() const { return CString(); }
    // The owner's OnPropertiesChanged with the call id and the notify value.
    void OwnerChanged(int callId);

    // ----- layout -----

    int GetEntryCount() const { return int(m_layout.size()); }
    int GetOrderCount() const { return int(m_orders.size()); }
    const std::vector<SPanelGuiLayout>& GetLayout() const { return m_layout; }
    const std::vector<short>& GetOrders() const { return m_orders; }
    // Replaces the stored layout with the attached panel's (nothing stored without a panel or
    // without the layout access).
    void CaptureLayout();
    // Writes the stored layout back into the first min(stored, found) GUIs and receivers of
    // the attached panel, in collection order.
    void RestoreLayout();

    // ----- record, inside the owner's record -----

    // int32 entry count, per entry float x, float y, int32 body width, int32 body height, float
    // view width, float view height; int32 order count, per order an int16. The layout of an
    // attached panel is captured first.
    void SaveBin(CArchive& ar);
    // Reads the layout of the format version (nothing below 54; below 61 the counts are
    // implied: 1 for a "Trigger Button" owner, 2 otherwise; four values per entry below 55; no
    // orders below 58), then restores it into an attached panel. Counts that the bytes left
    // cannot hold raise CArchiveException(badCount); the stored layout is then empty.
    void LoadBin(CArchive& ar, int version);

private:
    // The panel's module input and output pins become property pins, each in its place.
    void ReplacePanelPins();
    void MakePropertyIn(int slot, CInstAllIn* old);
    void MakePropertyOut(int slot, CInstAllOut* old);
    void FindPanelGuis(CArrayT<CInstCustom*>& guis);
    void FindPanelReceivers(CArrayT<CInstCustom*>& receivers);
    // The owner's output at the owner output index; null without one.
    CConnOut* OwnerOutput() const;

    CInstModule* m_pPanel = nullptr;  // owned; null while no panel is attached
    CInstCustom* m_pOwner;            // not owned
    short m_notifyValue;
    short m_ownerOutput = 0;
    std::vector<SPanelGuiLayout> m_layout;
    std::vector<short> m_orders;
    BYTE m_keep = 0;
};

// The properties panel module of a component: the panel of its helper when the component
// says it has one (GetFlag) and a panel is attached; null otherwise and for null.
CInstModule* GetPropertiesPanel(CInstCustom* component);
// The other way: the component whose properties panel the module is, reached through the
// helper of the panel's first input pin (a property pin); null for null and for a module that
// is no attached properties panel.
CInstCustom* GetPropertiesPanelOwner(CInstModule* panel);
