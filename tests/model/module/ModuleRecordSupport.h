// Stand-ins for the module record, tree and export tests: panel GUIs that register with their
// module as the GUI components do, auto-links with a small record, a component with a
// properties panel, and the Module record written independently in Python.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/factory/TypeIds.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/ModulePanel.h"
#include "model/panels/PropertiesHelper.h"
#include "tests/model/SchematicTestSupport.h"
#include "tests/support/TestSupport.h"

namespace modeltest {

// A panel GUI (made for type 16 or 400): joins its module's GUI list when made, as the GUI
// components register (a Module GUI becomes shown and kept; a Properties GUI becomes shown
// unless something is shown already), and leaves it when destroyed. Own data: s32 body
// width, s32 body height.
class CPanelDouble : public CInstCustom, public CModulePanel {
public:
    CPanelDouble(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstCustom(engine, parent, symbol, x, y)
    {
        if (IsProperties()) {
            m_bodyWidth = 20;
            m_bodyHeight = 8;
        }
        if (CInstModule* module = Module()) {
            module->AppendGui(this);
            if (!(IsProperties() && module->GetShownGui())) {
                module->SetShownGui(this);
                if (!IsProperties())
                    module->SetKeptModuleGui(this);
            }
        }
    }
    ~CPanelDouble() override
    {
        if (CInstModule* module = Module()) {
            module->RemoveGuiEntry(this);
            if (module->GetShownGui() == this)
                module->SetShownGui(nullptr);
            if (module->GetKeptModuleGui() == this)
                module->SetKeptModuleGui(nullptr);
        }
    }

    bool IsProperties() const { return GetTypeId() == TypeId::ModulePropertiesGui; }
    CInstModule* Module() const
    {
        return m_pParent && m_pParent->IsModule() ? static_cast<CInstModule*>(m_pParent) : nullptr;
    }

    void SaveBinData(CArchive& ar) override { ar << m_bodyWidth << m_bodyHeight; }
    void LoadBinData(CArchive& ar, int) override { ar >> m_bodyWidth >> m_bodyHeight; }

    int GetBodyWidth() const override { return m_bodyWidth; }
    int GetBodyHeight() const override { return m_bodyHeight; }
    void SetBodySize(int width, int height) override
    {
        m_bodyWidth = width;
        m_bodyHeight = height;
    }
    void GetViewArea(float& x, float& y, float& w, float& h) const override
    {
        x = m_view[0];
        y = m_view[1];
        w = m_view[2];
        h = m_view[3];
    }
    void SetViewArea(float x, float y, float w, float h, bool recompute) override
    {
        m_view[0] = x;
        m_view[1] = y;
        m_view[2] = w;
        m_view[3] = h;
        ++m_setViews;
        m_lastRecompute = recompute;
    }
    void RecomputeViewArea() override { ++m_recomputes; }
    bool IsPropertiesGui() const override { return IsProperties(); }
    bool HasBorder() override { return true; }
    bool IsPanelEmpty() const override { return false; }
    BYTE GetAutoFlags() const override { return 15; }
    bool IsVisible() const override { return m_visible; }
    void ToggleVisible() override { m_visible = !m_visible; }
    void DrawPanel(float, float, gdip::Graphics*, float, CInstCustom*, gdip::RectF*, bool) override {}
    using CInstCustom::DrawPanel;
    void OnPanelMouse(CMouseMsg*) override {}
    bool HitTestPanel(float, float) override { return false; }
    int GetPanelCursor(float, float) override { return -1; }
    bool HasGuiComponents(CPtrArray&) override { return false; }
    bool CollectPanelReceivers(CPtrArray&, CInstWirelessOut*&) override { return false; }

    int m_bodyWidth = 6;
    int m_bodyHeight = 3;
    float m_view[4] = {1.0f, 1.0f, 2.0f, 1.0f};
    int m_setViews = 0;
    bool m_lastRecompute = false;
    int m_recomputes = 0;
    bool m_visible = true;
};

// An auto-link whose record is an s32 (the hidden GUI's) and, for the GUI kind from version
// 61, the s16 order of its hidden receiver.
class CAutoLinkDouble : public CModuleAutoLink {
public:
    CAutoLinkDouble(bool gui, bool on) : m_gui(gui)
    {
        m_on = on ? 1 : 0;
        ++s_alive;
    }
    ~CAutoLinkDouble() override { --s_alive; }

    void Enable(bool on) override
    {
        m_on = on ? 1 : 0;
        m_suspended = 0;
    }
    void DisableIfOn() override
    {
        if (m_on) {
            m_on = 0;
            m_suspended = 1;
        }
    }
    void LoadBin(CArchive& ar, int version) override
    {
        ar >> m_data;
        if (m_gui && version >= 61)
            ar >> m_order;
        m_loadedVersion = version;
    }
    void SaveBin(CArchive& ar) override
    {
        ar << m_data;
        if (m_gui)
            ar << m_order;
    }
    CInstCustom* GetHiddenGui() const override { return nullptr; }

    static CModuleAutoLink* MakeGui(CInstModule*, bool on) { return new CAutoLinkDouble(true, on); }
    static CModuleAutoLink* MakeProperties(CInstModule*, bool on) { return new CAutoLinkDouble(false, on); }

    static int s_alive;
    bool m_gui;
    int m_data = 0;
    short m_order = -1;
    int m_loadedVersion = -1;
};
inline int CAutoLinkDouble::s_alive = 0;

// The two auto-link makers replaced for the life of the object.
class CAutoLinkMakers {
public:
    CAutoLinkMakers()
        : m_gui(SetGuiAutoLinkMaker(CAutoLinkDouble::MakeGui)),
          m_properties(SetPropertiesAutoLinkMaker(CAutoLinkDouble::MakeProperties))
    {
    }
    ~CAutoLinkMakers()
    {
        SetGuiAutoLinkMaker(m_gui);
        SetPropertiesAutoLinkMaker(m_properties);
    }
    CAutoLinkMakers(const CAutoLinkMakers&) = delete;
    CAutoLinkMakers& operator=(const CAutoLinkMakers&) = delete;

private:
    AutoLinkMaker m_gui;
    AutoLinkMaker m_properties;
};

inline CAutoLinkDouble* AutoLinkOf(CModuleAutoLink* link)
{
    return static_cast<CAutoLinkDouble*>(link);
}

// A component that has a properties panel while m_flag is set, and logs the panel calls.
class CPanelOwner : public CRecorder {
public:
    using CRecorder::CRecorder;
    ~CPanelOwner() override { delete m_helper; }

    bool GetFlag() override { return m_flag; }
    CPropertiesHelper* GetProperties() override { return m_helper; }
    void CreatePropertiesPanel() override { m_log.push_back("create"); }
    void WriteProperties() override { m_log.push_back("write"); }
    void DeletePropertiesPanel() override { m_log.push_back("delete"); }

    bool m_flag = false;
    CPropertiesHelper* m_helper = nullptr;  // owned
};

// The Module record in Python: module(r) answers the bytes of record r (a dict) with the
// gates of r['version']; r['slots'] lists the inside's components as dicts {type, x, y,
// caption, own (bytes)}; the inside has no links.
inline const char* PythonModuleRecord()
{
    return R"(
P = struct.pack
def schematic(v, slots):
    out = P('<B', len(slots))
    for s in slots:
        out += P('<hBB', s['type'], s['x'], s['y']) + cstr(s['caption'].encode('latin-1')) + s.get('own', b'')
    return out + (P('<B', 0) if v < 78 else P('<h', 0))
def module(r, typeid=True):
    v = r['version']
    out = P('<h', 1) if typeid else b''
    if v == 1:
        out += P('<h', r['recver'])
    else:
        out += P('<fff', r['zoom'], r['ox'], r['oy'])
    out += cstr(r['caption'].encode('latin-1')) + P('<BB', r['x'], r['y'])
    out += schematic(v, r.get('slots', []))
    out += P('<ii', r['width'], r['height'])
    if v >= 3:
        lid = r.get('linkid', 0)
        out += P('<B', 1 if lid else 0) + (P('<h', lid) if lid else b'')
    if 12 <= v < 55:
        f = r.get('viewflags', 15)
        out += P('<B', f)
        if (f & 15) != 15:
            out += P('<4f', *r['view'])
    if v >= 54:
        out += P('<B', r.get('mode', 0))
    if v >= 57:
        g = r.get('gui')
        out += P('<B', 1 if g else 0)
        if g:
            out += P('<i', g['data']) + (P('<h', g['order']) if v >= 61 else b'')
    if v >= 67:
        p = r.get('props')
        out += P('<B', 1 if p else 0) + (P('<i', p['data']) if p else b'')
        out += P('<B', r.get('flags', 0))
    if v >= 69 and r.get('panel') is not None:
        out += P('<BB', *r['panel'])
    return out
nan = float('nan')
inf = float('inf')
)";
}

// Runs the Python record encoder on one expression per record (Python source text using
// module(...), schematic(...), P(...)); answers the bytes of each.
inline std::vector<std::vector<BYTE>> EncodeRecords(const std::vector<std::string>& expressions)
{
    std::string script = std::string(PythonArchive()) + PythonModuleRecord();
    for (const std::string& e : expressions)
        script += "print((" + e + ").hex())\n";
    return FromHexLines(zvtest::RunPython(script));
}

// A slot of the inside: a component of the type with no own data, or with the panel
// double's (body width and height).
inline std::string SlotOf(int type, int x, int y, const std::string& caption, const std::string& own = "b''")
{
    return "{'type': " + std::to_string(type) + ", 'x': " + std::to_string(x) + ", 'y': " + std::to_string(y) +
           ", 'caption': '" + caption + "', 'own': " + own + "}";
}

inline std::string PanelSlot(int type, int width, int height)
{
    return SlotOf(type, 0, 0, "", "P('<ii', " + std::to_string(width) + ", " + std::to_string(height) + ")");
}

}  // namespace modeltest
