// Kept apart: Xlib's macros (Status, Bool...) clash with the drawing model's names. The
// declaration is in PointerKeys.h.
#include <X11/Xlib.h>

namespace gui {

bool PointerFreeForOthers()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    return status == GrabSuccess;
}

}  // namespace gui
