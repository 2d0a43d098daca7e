// CSchHoverCapture: a hover highlight of the schematic window that holds the mouse capture while
// it shows, so that the window hears the pointer leave the highlighted rectangle (the connector
// rings: the hovered connector and the target connector of a link drag).
//
// Threads: GUI thread only.
#pragma once

#include "platform/Types.h"
#include "platform/graphics/GdipTypes.h"

namespace gui {
class Window;
}

class CSchHoverCapture {
public:
    explicit CSchHoverCapture(gui::Window* window) : m_pWindow(window) {}
    virtual ~CSchHoverCapture() = default;
    CSchHoverCapture(const CSchHoverCapture&) = delete;
    CSchHoverCapture& operator=(const CSchHoverCapture&) = delete;

    // show: holds rect (client pixels), taking the capture when it was not active; a different
    // rectangle first lets the old one go (its area repainted with invalidate), the same one
    // changes nothing. Not show: releases when active.
    void Track(bool show, const gdip::RectF& rect, bool invalidate);
    // Releases the capture, clears the rectangle and, with invalidate, repaints its area.
    void Release(bool invalidate);

    bool IsActive() const { return m_bActive != 0; }
    const gdip::RectF& GetRect() const { return m_rect; }

protected:
    // Marks the rectangle (each side + 0.5, truncated) for the window's next paint.
    virtual void Invalidate(const gdip::RectF& rect);

private:
    gui::Window* m_pWindow;  // not owned
    BYTE m_bActive = 0;
    gdip::RectF m_rect;
};
