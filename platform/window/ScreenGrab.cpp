// What the display server itself says, asked on a connection of its own. Kept apart: Xlib's
// macros (Status, Bool...) clash with the drawing model's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace gui {

namespace {

uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    unsigned long max = mask >> shift;
    return uint32_t(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool GrabScreenArea(int x, int y, int w, int h, std::vector<uint32_t>* argb)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image) {
        argb->resize(size_t(w) * size_t(h));
        for (int row = 0; row < h; row++) {
            for (int col = 0; col < w; col++) {
                unsigned long p = XGetPixel(image, col, row);
                (*argb)[size_t(row) * w + col] = 0xFF000000u | Channel(p, image->red_mask) << 16 |
                                                 Channel(p, image->green_mask) << 8 | Channel(p, image->blue_mask);
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

bool IsViewableOnDisplay(unsigned long window)
{
    // The window is one of ours, which exists while the GUI thread asks: no error to trap.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return viewable;
}

}  // namespace gui
