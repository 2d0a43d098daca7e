// Pop-up windows of the window layer: borderless windows that float above the program's
// other windows and never take the focus (tooltips), and the program's window under a screen
// point.
//
// Threads: GUI thread only.
#pragma once

#include "platform/Geometry.h"
#include "platform/window/Window.h"

namespace gui {

class PopupWindow : public Window {
public:
    PopupWindow();
    ~PopupWindow() override;

    // A hidden pop-up at rect (screen pixels) belonging to owner, whose top-level window it
    // floats above. Show it with ShowWindow; MoveWindow takes screen rectangles. False when
    // the owner has no window.
    bool Create(Window* owner, const CRect& screenRect);

    // A pop-up that takes the input (a chooser): shown at once above every window, it takes
    // the keyboard focus (the key messages typed in any of the program's windows reach its
    // key handlers; GetFocus answers it) and the mouse capture with a pointer grab held for as
    // long as it keeps the capture, button or not, so that every press, over a window of any
    // program or over none, reaches its mouse handlers in its client coordinates. Losing the
    // capture (hidden, another program's grab) tells it OnCaptureChanged; destroying it gives
    // both back. False when the owner has no window.
    bool CreateTakingInput(Window* owner, const CRect& screenRect);
};

// The program's window whose client area holds the screen point (the innermost one), or
// null when the point is over no window of the program.
Window* WindowFromPoint(CPoint screenPoint);

}  // namespace gui
