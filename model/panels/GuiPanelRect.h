// CGuiPanelRect: the face of a GUI component that draws into a panel at a place of its own
// (the GUI objects of the View chain and the Module GUI implement it next to their component
// class). A wireless receiver asks it of the GUI components its output reaches, so that the
// schematic window can outline the panel area a receiver carries.
//
// Threads: GUI thread only.
#pragma once

#include "platform/graphics/GdipTypes.h"

class CInstCustom;

class CGuiPanelRect {
public:
    virtual ~CGuiPanelRect() = default;

    // x, y, width and height of the component's panel area in grid squares; zeros when it
    // has none.
    virtual void GetPanelRect(gdip::RectF& rect) = 0;
};

// The panel-rectangle face of a component; null for null and for a component without one.
CGuiPanelRect* GuiPanelRectOf(CInstCustom* component);
