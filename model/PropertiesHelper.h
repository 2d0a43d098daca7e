// CPropertiesHelper: joins an owner component to its properties panel, a small prefab module
// (read from a "MODULE" resource) whose controls edit the owner's value. The owner makes and
// owns its helper (GetProperties answers it, GetFlag says the component has a panel); the
// helper owns the panel module while one is attached.
//
// What is here is what the module tree walks need: the panel and its owner. The panel's
// property pins, the layout kept while no panel is attached and the helper's record come with
// the owners of a properties panel.
//
// Threads: GUI thread only.
#pragma once

class CInstCustom;
class CInstModule;

class CPropertiesHelper {
public:
    // owner: the component the panel edits; panel: an attached panel or null; notifyValue:
    // passed to the owner's OnPropertiesChanged (every owner uses 0).
    CPropertiesHelper(CInstCustom* owner, CInstModule* panel, short notifyValue);
    // Deletes an attached panel.
    ~CPropertiesHelper();
    CPropertiesHelper(const CPropertiesHelper&) = delete;
    CPropertiesHelper& operator=(const CPropertiesHelper&) = delete;

    CInstModule* GetPanel() const { return m_pPanel; }
    CInstCustom* GetOwner() const { return m_pOwner; }
    short GetNotifyValue() const { return m_notifyValue; }

private:
    CInstModule* m_pPanel;   // owned; null while no panel is attached
    CInstCustom* m_pOwner;   // not owned
    short m_notifyValue;
};

// The properties panel module of a component: the panel of its helper when the component
// says it has one (GetFlag) and a panel is attached; null otherwise and for null.
CInstModule* GetPropertiesPanel(CInstCustom* component);
