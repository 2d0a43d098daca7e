// CModulePanel: what a module asks of the panel GUI its body shows (the Module GUI and the
// Module Properties GUI implement it next to their component class).
//
// While a panel GUI is shown, the body of the module takes the panel's size instead of its
// own: the connectors are placed against it, resizing changes it, and the record and the
// export streams read it. The view rectangle is the part of the body the panel draws into.
// Everything is in grid squares.
//
// Threads: GUI thread only, like the module's layout.
#pragma once

class CInstCustom;

class CModulePanel {
public:
    virtual ~CModulePanel() = default;

    // Size of the module body while this panel is shown.
    virtual int GetBodyWidth() const = 0;
    virtual int GetBodyHeight() const = 0;
    virtual void SetBodySize(int width, int height) = 0;
    // The view rectangle inside the body.
    virtual void GetViewArea(float& x, float& y, float& width, float& height) const = 0;
    // Sets the view rectangle; with recompute its automatic parts (edges at the margin, sides
    // that follow the body) are worked out again from the body size.
    virtual void SetViewArea(float x, float y, float width, float height, bool recompute) = 0;
    // Works out the automatic parts of the view rectangle from the body size.
    virtual void RecomputeViewArea() = 0;
};

// The panel face of a GUI component; null for null and for any other component.
CModulePanel* PanelOf(CInstCustom* gui);
