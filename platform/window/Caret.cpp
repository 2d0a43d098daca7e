// The caret: one block for the whole program, owned by one window, drawn over that window's
// picture as the picture goes onto the screen (never into it), so moving, hiding and blinking
// only put the picture back where the block was.
#include <wx/timer.h>

#include <cairo.h>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

class BlinkTimer;

struct CaretState {
    Window* owner = nullptr;  // null: no caret
    CRect rect;               // client pixels of the owner
    bool grey = false;
    int hideCount = 1;        // shows at 0
    bool phaseOn = true;      // the blink's visible half
    BlinkTimer* blink = nullptr;
};

CaretState g_caret;
UINT g_blinkMs = 530;

// Puts the owner's picture back where the caret is (with the caret, when it shows).
void RefreshCaret()
{
    if (!g_caret.owner || g_caret.rect.IsRectEmpty())
        return;
    if (Canvas* c = g_caret.owner->Impl()->canvas)
        c->RefreshRect(wxRect(g_caret.rect.left, g_caret.rect.top, g_caret.rect.Width(), g_caret.rect.Height()),
                       false);
}

class BlinkTimer : public wxTimer {
public:
    void Notify() override
    {
        g_caret.phaseOn = !g_caret.phaseOn;
        RefreshCaret();
    }
};

// A caret that was moved or shown is seen at once: the blink starts again in its visible half.
void RestartBlink()
{
    g_caret.phaseOn = true;
    const bool blinking = g_caret.owner && g_caret.hideCount == 0 && g_blinkMs > 0;
    if (blinking) {
        if (!g_caret.blink)
            g_caret.blink = new BlinkTimer;
        g_caret.blink->Start(int(g_blinkMs), wxTIMER_CONTINUOUS);
    } else if (g_caret.blink) {
        g_caret.blink->Stop();
    }
}

}  // namespace

void Window::CreateCaret(int width, int height, bool grey)
{
    if (!m_impl->canvas)
        return;
    DestroyCaret();
    g_caret.owner = this;
    g_caret.rect = CRect(0, 0, std::max(0, width), std::max(0, height));
    g_caret.grey = grey;
    g_caret.hideCount = 1;
    RestartBlink();
}

bool Window::ShowCaret()
{
    if (g_caret.owner != this)
        return false;
    if (g_caret.hideCount > 0 && --g_caret.hideCount == 0) {
        RestartBlink();
        RefreshCaret();
    }
    return true;
}

bool Window::HideCaret()
{
    if (g_caret.owner != this)
        return false;
    if (g_caret.hideCount++ == 0) {
        RestartBlink();
        RefreshCaret();
    }
    return true;
}

bool Window::SetCaretPos(CPoint point)
{
    if (!g_caret.owner)
        return false;
    if (g_caret.rect.TopLeft() == point)
        return true;
    RefreshCaret();
    g_caret.rect = CRect(point, g_caret.rect.Size());
    RestartBlink();
    RefreshCaret();
    return true;
}

bool Window::GetCaretPos(CPoint* point)
{
    if (!g_caret.owner || !point)
        return false;
    *point = g_caret.rect.TopLeft();
    return true;
}

void Window::DestroyCaret()
{
    if (!g_caret.owner)
        return;
    RefreshCaret();
    g_caret.owner = nullptr;
    g_caret.hideCount = 1;
    if (g_caret.blink) {
        // Never called from the blink timer's own Notify, so the timer may go at once.
        g_caret.blink->Stop();
        delete g_caret.blink;
        g_caret.blink = nullptr;
    }
}

Window* Window::GetCaretOwner()
{
    return g_caret.owner;
}

bool Window::IsCaretShown()
{
    return g_caret.owner && g_caret.hideCount == 0;
}

void SetCaretBlinkTime(UINT ms)
{
    g_blinkMs = ms;
    RestartBlink();
    RefreshCaret();
}

UINT GetCaretBlinkTime()
{
    return g_blinkMs;
}

void DrawCaret(Window* w, void* cairoContext, const wxRect& area)
{
    if (g_caret.owner != w || g_caret.hideCount != 0 || !g_caret.phaseOn)
        return;
    CRect r;
    if (!r.IntersectRect(g_caret.rect, CRect(area.x, area.y, area.x + area.width, area.y + area.height)))
        return;
    auto* cr = static_cast<cairo_t*>(cairoContext);
    cairo_save(cr);
    // An inversion of what lies below, as the system's caret does: |below - white| inverts,
    // |below - mid-grey| is the grey caret's half-tone inversion.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    const double level = g_caret.grey ? 0.5 : 1.0;
    cairo_set_source_rgb(cr, level, level, level);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void CaretWindowGone(Window* w)
{
    if (g_caret.owner == w)
        Window::DestroyCaret();
}

void CaretScrolled(Window* w, int dx, int dy, const CRect& part)
{
    if (g_caret.owner != w || !part.PtInRect(g_caret.rect.TopLeft()))
        return;
    CPoint moved = g_caret.rect.TopLeft();
    moved.Offset(dx, dy);
    Window::SetCaretPos(moved);
}

}  // namespace gui
