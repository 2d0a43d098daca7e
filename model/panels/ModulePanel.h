// CModulePanel: what a module asks of the panel GUI its body shows (the Module GUI and the
// Module Properties GUI implement it next to their component class).
//
// While a panel GUI is shown, the body of the module takes the panel's size instead of its
// own: the connectors are placed against it, resizing changes it, and the record and the
// export streams read it. The view rectangle is the part of the body the panel draws into.
// Everything is in grid squares unless said otherwise.
//
// Threads: GUI thread only, like the module's layout.
#pragma once

#include "platform/Collections.h"
#include "platform/Types.h"

namespace gdip {
class Graphics;
struct RectF;
}
class CInstCustom;
class CInstWirelessOut;
class CMouseMsg;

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

    // A properties panel (Module Properties GUI) rather than a front panel.
    virtual bool IsPropertiesGui() const = 0;
    // The body frames the panel (the GUI's border switch).
    virtual bool HasBorder() = 0;
    // The panel's View output exists and nothing is linked to it.
    virtual bool IsPanelEmpty() const = 0;
    // Automatic parts of the view rectangle: bit 0 left edge, 1 top edge, 2 width, 3 height;
    // 0x10 the panel was saved without a border.
    virtual BYTE GetAutoFlags() const = 0;
    // The visibility flag of the GUI; a hidden GUI takes no message that comes along a View
    // chain (drawing, mouse, hit tests, cursor, collection). The module body still shows it.
    virtual bool IsVisible() const = 0;
    virtual void ToggleVisible() = 0;

    // Draws the panel with its view's top left corner at (x, y) grid squares, scale pixels per
    // square; p is handed down the View chain as the draw context, clip is in the graphics'
    // pixels (null: no clip); cached draws through the panel's bitmap cache.
    virtual void DrawPanel(float x, float y, gdip::Graphics* graphics, float scale, CInstCustom* p,
                           gdip::RectF* clip, bool cached) = 0;
    // A mouse message on the module body, its coordinates in grid squares of the view the
    // module is drawn in; the panel makes them relative to the module's grid position and its
    // view's corner (the module passes them unchanged).
    virtual void OnPanelMouse(CMouseMsg* msg) = 0;
    // Hit test and mouse cursor of the panel's chain at (x, y), relative to the view's corner;
    // the cursor is -1 where no component asks for one.
    virtual bool HitTestPanel(float x, float y) = 0;
    virtual int GetPanelCursor(float x, float y) = 0;
    // Collects the GUI components the panel's chain reaches; true when there is one.
    virtual bool HasGuiComponents(CPtrArray& components) = 0;
    // The receivers of the one wireless transmitter fed by the panel's output, and that
    // transmitter; false when there is none.
    virtual bool CollectPanelReceivers(CPtrArray& receivers, CInstWirelessOut*& transmitter) = 0;
};

// The panel face of a GUI component; null for null and for any other component.
CModulePanel* PanelOf(CInstCustom* gui);
