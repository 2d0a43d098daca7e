#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <glib-object.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/CairoInternal.h"
#include "platform/window/Clipboard.h"
#include "platform/window/MenuInternal.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// The capture: the window that owns it, and the window whose canvas holds the toolkit's
// pointer grab. The grab is held only while a mouse button is down: a capture taken without
// a button (hover tracking, a capture kept across releases) only routes the mouse events of
// our own windows to the owner, for a pointer grab would freeze every other program. Passing the capture between windows leaves the grab where it is (the
// canvas that holds it hands the mouse on), because dropping a grab and taking another
// makes the toolkit report the first one broken later, when it may own the capture again.
Window* g_capture = nullptr;
Window* g_grabHolder = nullptr;
// When the grab was last taken: the toolkit may report a grab broken that our own drop of
// an earlier grab caused, just after a new one was taken. Such a report is answered by
// taking the grab again, not by telling the owner.
std::chrono::steady_clock::time_point g_grabTaken;
const std::chrono::milliseconds kStaleLossWindow(500);

void DropGrab()
{
    Window* holder = g_grabHolder;
    g_grabHolder = nullptr;
    if (holder) {
        wxWindow* c = holder->Impl()->canvas;
        if (c && wxWindow::GetCapture() == c)
            c->ReleaseMouse();
    }
}

void TakeGrab(Window* w)
{
    wxWindow* c = w->Impl()->canvas;
    if (!c)
        return;
    g_grabHolder = w;
    if (wxWindow::GetCapture() != c)
        c->CaptureMouse();
    g_grabTaken = std::chrono::steady_clock::now();
}

bool AnyButtonDown()
{
    return KeyIsDown(VK_LBUTTON) || KeyIsDown(VK_RBUTTON) || KeyIsDown(VK_MBUTTON);
}

// The pop-up that takes the input (a chooser): key messages of every canvas go to it.
Window* g_keyTaker = nullptr;

bool KeepsGrab(Window* w)
{
    return w && w->Impl()->takesInput;
}

// After a mouse message: the grab of a drag ends with its last button; a capture owner that
// takes the input holds the grab throughout (it takes over the grab of the press that
// opened it when that press ends).
void SettleGrab()
{
    if (g_grabHolder && !KeepsGrab(g_grabHolder) && !AnyButtonDown())
        DropGrab();
    if (!g_grabHolder && KeepsGrab(g_capture))
        TakeGrab(g_capture);
}

// The window a key message of the canvas's owner goes to.
Window* KeyTarget(Window* owner)
{
    return g_keyTaker && g_keyTaker != owner && g_keyTaker->Impl()->canvas ? g_keyTaker : owner;
}

// A window timer's tick: OnTimer(id) of its window, if the window still lives, run as the
// window's events are.
std::function<void()> WindowTimerTick(std::shared_ptr<Window*> self, UINT_PTR id)
{
    return [self, id] {
        RunDispatched([&] {
            if (Window* w = *self)
                w->OnTimer(id);
        });
    };
}

long FrameStyle(DWORD style)
{
    long s = 0;
    if ((style & WS_CAPTION) || (style & WS_DLGFRAME))
        s |= wxCAPTION;
    if (style & WS_SYSMENU)
        s |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (style & WS_THICKFRAME)
        s |= wxRESIZE_BORDER;
    if (style & WS_MINIMIZEBOX)
        s |= wxMINIMIZE_BOX;
    if (style & WS_MAXIMIZEBOX)
        s |= wxMAXIMIZE_BOX;
    return s;
}

// Behaviour shared by the two top-level kinds: closing, sizing the client area.
template <class Base>
class TopLevel : public Base {
public:
    WindowImpl* impl;
    explicit TopLevel(WindowImpl* d) : impl(d) {}
    ~TopLevel() override
    {
        if (impl)
            impl->NativeGone();
    }

    void BindCommon()
    {
        this->Bind(wxEVT_CLOSE_WINDOW, &TopLevel::OnCloseEvent, this);
        this->Bind(wxEVT_SIZE, &TopLevel::OnSizeEvent, this);
    }

    void OnCloseEvent(wxCloseEvent& e)
    {
        if (!impl) {
            this->Destroy();
            return;
        }
        Window* w = impl->owner;
        std::shared_ptr<Window*> self = impl->self;
        if (!w->OnClose() && e.CanVeto()) {
            e.Veto();
            return;
        }
        if (!*self)
            return;
        if (impl && impl->isDialog) {
            impl->modalResult = IDCANCEL;
            if (static_cast<wxDialog*>(static_cast<wxWindow*>(this))->IsModal()) {
                static_cast<wxDialog*>(static_cast<wxWindow*>(this))->EndModal(IDCANCEL);
                return;
            }
        }
        w->DestroyWindow();
    }

    void OnSizeEvent(wxSizeEvent& e)
    {
        if (impl && impl->canvas)
            impl->canvas->SetSize(this->GetClientSize());
        e.Skip();
    }
};

class TopFrame : public TopLevel<wxFrame> {
public:
    TopFrame(WindowImpl* d, wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
             long style)
        : TopLevel<wxFrame>(d)
    {
        Create(parent, wxID_ANY, title, pos, size, style);
        BindCommon();
        Bind(wxEVT_MENU, &TopFrame::OnMenu, this);
        Bind(wxEVT_MENU_OPEN, &TopFrame::OnMenuOpen, this);
    }

    void OnMenu(wxCommandEvent& e)
    {
        if (!impl)
            return;
        Menu* menu = static_cast<FrameWindow*>(impl->owner)->GetMenu();
        if (!menu)
            return;
        auto found = menu->GetData()->commandOf.find(e.GetId());
        if (found == menu->GetData()->commandOf.end())
            return;
        UINT id = found->second;
        std::shared_ptr<Window*> self = impl->self;
        if (impl->owner->OnCommand(id) || !*self)
            return;
        // Commands the frame does not take go on to the window with the focus.
        Window* focus = Window::GetFocus();
        if (focus && focus != impl->owner)
            focus->OnCommand(id);
    }

    void OnMenuOpen(wxMenuEvent& e)
    {
        if (!impl)
            return;
        auto* frame = static_cast<FrameWindow*>(impl->owner);
        if (Menu* menu = frame->GetMenu())
            UpdateMenuState(*menu, *impl->owner);
        e.Skip();
    }
};

class TopDialog : public TopLevel<wxDialog> {
public:
    TopDialog(WindowImpl* d, wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size)
        : TopLevel<wxDialog>(d)
    {
        Create(parent, wxID_ANY, title, pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        BindCommon();
    }
};

}  // namespace

// ---- helpers -------------------------------------------------------------------------

wxString ToWx(const CString& s)
{
    return wxString::FromUTF8(AnsiToUtf8(s));
}

CString FromWx(const wxString& s)
{
    return Utf8ToAnsi(std::string(s.utf8_str()));
}

wxString PathToWx(const CString& path)
{
    return wxString(DiskPath(path).c_str(), *wxConvFileName);
}

CString ChooserAnswer(wxWindow& chooser)
{
    // The toolkit's calls are found in the process (the window library loaded them).
    using FilenameFn = char* (*)(void*);
    static auto filename = reinterpret_cast<FilenameFn>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filename"));
    if (!filename || !chooser.GetHandle())
        return CString();
    char* chosen = filename(chooser.GetHandle());
    const CString path = chosen ? PathFromDisk(chosen) : CString();
    g_free(chosen);
    return path;
}

const wxString& ShownText::Show(const CString& t, const wxString& s)
{
    text = t;
    shown = s;
    return shown;
}

CString ShownText::Read(const wxString& now, CString (*convert)(const wxString&)) const
{
    return now == shown ? text : convert(now);
}

Window* OwnerOf(wxWindow* w)
{
    if (!w)
        return nullptr;
    if (auto* c = dynamic_cast<Canvas*>(w))
        return c->impl ? c->impl->owner : nullptr;
    if (auto* c = dynamic_cast<Canvas*>(w->GetParent())) {
        if (c->impl && c->impl->control == w)
            return c->impl->owner;
    }
    if (auto* f = dynamic_cast<TopFrame*>(w))
        return f->impl ? f->impl->owner : nullptr;
    if (auto* d = dynamic_cast<TopDialog*>(w))
        return d->impl ? d->impl->owner : nullptr;
    return nullptr;
}

// ---- WindowImpl ----------------------------------------------------------------------

wxWindow* WindowImpl::Native() const
{
    return top ? top : static_cast<wxWindow*>(canvas);
}

bool WindowImpl::EnsureBuffer()
{
    if (!canvas)
        return false;
    int w = 0, h = 0;
    canvas->GetClientSize(&w, &h);
    if (w <= 0 || h <= 0) {
        buffer.reset();
        return false;
    }
    if (!buffer || int(buffer->GetWidth()) != w || int(buffer->GetHeight()) != h) {
        buffer.reset(new gdip::Bitmap(w, h, gdip::PixelFormat32bppPARGB));
        gdip::Graphics g(buffer.get());
        g.Clear(gdip::Color(0xFFFFFFFF));
        dirty = CRect(0, 0, w, h);
    }
    return true;
}

void WindowImpl::RenderDirty()
{
    if (!buffer || dirty.IsRectEmpty())
        return;
    CRect area(0, 0, int(buffer->GetWidth()), int(buffer->GetHeight()));
    CRect r;
    if (!r.IntersectRect(dirty, area)) {
        dirty.SetRectEmpty();
        return;
    }
    dirty.SetRectEmpty();
    std::unique_ptr<gdip::Graphics> g = gdip::CreateGraphicsOnSurface(buffer->Pixels()->surface);
    g->SetClip(gdip::Rect(r.left, r.top, r.Width(), r.Height()));
    owner->OnPaint(*g, r);
}

void WindowImpl::Blit(wxDC& dc, const wxRect& rect)
{
    if (!buffer)
        return;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    std::unique_ptr<wxGraphicsContext> own;
    if (!gc) {
        if (auto* wdc = dynamic_cast<wxWindowDC*>(&dc)) {
            own.reset(wxGraphicsContext::Create(*wdc));
            gc = own.get();
        }
    }
    if (!gc)
        return;
    auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
    if (!cr)
        return;
    cairo_surface_flush(buffer->Pixels()->surface);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, buffer->Pixels()->surface, 0, 0);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
    cairo_restore(cr);
    DrawCaret(owner, cr, rect);
}

void WindowImpl::StopTimers()
{
    // A timer may be stopped inside its own tick: the tick in progress runs to its end.
    timers.clear();
}

void WindowImpl::NativeGone()
{
    if (!canvas && !top)
        return;
    if (canvas) {
        canvas->impl = nullptr;
        DropTargetWindowGone(canvas);
        DragSourceWindowGone(canvas);
    }
    if (auto* f = dynamic_cast<TopFrame*>(top))
        f->impl = nullptr;
    if (auto* d = dynamic_cast<TopDialog*>(top))
        d->impl = nullptr;
    canvas = nullptr;
    control = nullptr;
    top = nullptr;
    StopTimers();
    if (g_keyTaker == owner)
        g_keyTaker = nullptr;
    if (g_capture == owner)
        g_capture = nullptr;
    if (g_grabHolder == owner) {
        // Its canvas is going with the grab: the capture's owner takes the grab over.
        g_grabHolder = nullptr;
        if (g_capture)
            TakeGrab(g_capture);
    }
    ForgetWindow(owner);
    CaretWindowGone(owner);
    buffer.reset();
    owner->OnDestroy();
    NoteWindowGone(owner);
}

// ---- Canvas --------------------------------------------------------------------------

Canvas::Canvas(wxWindow* parent, WindowImpl* d, const wxPoint& pos, const wxSize& size, long extraStyle) : impl(d)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Scroll bars always show (disabled while the page covers the range), as the system's
    // windows keep them: a bar that came and went would resize the client area under its
    // owner's hands.
    if (extraStyle & (wxVSCROLL | wxHSCROLL))
        extraStyle |= wxALWAYS_SHOW_SB;
    Create(parent, wxID_ANY, pos, size, wxWANTS_CHARS | wxBORDER_NONE | extraStyle);
    if (extraStyle & (wxVSCROLL | wxHSCROLL)) {
        // The toolkit's bars would otherwise float over the picture and fade away: they
        // stand beside it, as the client area's owner expects.
        auto* scrolled = G_OBJECT(GetHandle());
        if (scrolled && g_object_class_find_property(G_OBJECT_GET_CLASS(scrolled), "overlay-scrolling"))
            g_object_set(scrolled, "overlay-scrolling", FALSE, nullptr);
    }
    Bind(wxEVT_PAINT, &Canvas::OnPaintEvent, this);
    Bind(wxEVT_LEFT_DOWN, &Canvas::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &Canvas::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &Canvas::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &Canvas::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &Canvas::OnMouse, this);
    Bind(wxEVT_RIGHT_DCLICK, &Canvas::OnMouse, this);
    Bind(wxEVT_MIDDLE_DOWN, &Canvas::OnMouse, this);
    Bind(wxEVT_MIDDLE_UP, &Canvas::OnMouse, this);
    Bind(wxEVT_MIDDLE_DCLICK, &Canvas::OnMouse, this);
    Bind(wxEVT_MOTION, &Canvas::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &Canvas::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &Canvas::OnKeyDownEvent, this);
    Bind(wxEVT_KEY_UP, &Canvas::OnKeyUpEvent, this);
    Bind(wxEVT_CHAR, &Canvas::OnCharEvent, this);
    Bind(wxEVT_SET_FOCUS, &Canvas::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &Canvas::OnFocus, this);
    Bind(wxEVT_SIZE, &Canvas::OnSizeEvent, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &Canvas::OnCaptureLost, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &Canvas::OnSysColour, this);
    if (extraStyle & (wxVSCROLL | wxHSCROLL)) {
        Bind(wxEVT_SCROLLWIN_TOP, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_BOTTOM, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_LINEUP, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_LINEDOWN, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_PAGEUP, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_PAGEDOWN, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_THUMBTRACK, &Canvas::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &Canvas::OnScrollWin, this);
    }
}

Canvas::~Canvas()
{
    if (impl)
        impl->NativeGone();
    DropTargetCanvasGone(this);
}

void Canvas::OnPaintEvent(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!impl || !impl->EnsureBuffer())
        return;
    std::shared_ptr<Window*> self = impl->self;
    impl->RenderDirty();
    if (!*self || !impl)
        return;
    impl->Blit(dc, GetUpdateRegion().GetBox());
}

UINT MouseFlags(const wxMouseEvent& e)
{
    UINT f = 0;
    if (e.LeftIsDown())
        f |= MK_LBUTTON;
    if (e.RightIsDown())
        f |= MK_RBUTTON;
    if (e.MiddleIsDown())
        f |= MK_MBUTTON;
    if (e.ShiftDown())
        f |= MK_SHIFT;
    if (e.RawControlDown())
        f |= MK_CONTROL;
    return f;
}

namespace {

// The press the window layer delivered last, for its own double-click rule (PressFor).
struct SLastPress {
    std::weak_ptr<Window*> target;  // the window that heard it (the capture owner, if any)
    UINT down = 0;                  // its WM_xBUTTONDOWN
    uint32_t time = 0;              // when it was made, in the display server's ms
    wxPoint screen;
    bool second = true;  // it ended a double click (or there was none): the next press starts anew
};
SLastPress g_lastPress;

constexpr UINT kDoubleClickOffset = WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;

bool IsPress(UINT msg)
{
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
}

bool IsDoubleClick(UINT msg)
{
    return msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

// What a press (the toolkit's press or double click) is to the window that hears it: a
// double click when the same window heard the previous press of the same button within the
// double-click time and distance, and that press did not end a double click; else a press;
// 0 for the toolkit's double click of a press already delivered.
// The toolkit pairs presses per native window, while the capture hands its owner the presses
// of whichever native window the display server gave them to: a host that lends the capture
// to its child for a drag hears the first press of a double click from the child's window and
// the second from its own, which the toolkit reported as two single presses.
UINT PressFor(UINT msg, const std::shared_ptr<Window*>& target, const wxMouseEvent& e, const wxPoint& screen)
{
    const UINT down = IsDoubleClick(msg) ? msg - kDoubleClickOffset : msg;
    // Events made inside the program carry no time: the clock stands in for the server's.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint32_t time = e.GetTimestamp() ? uint32_t(e.GetTimestamp())
                                           : uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    const bool sameWindow = target && g_lastPress.target.lock() == target && g_lastPress.down == down;
    if (IsDoubleClick(msg) && sameWindow && g_lastPress.time == time)
        return 0;
    static const uint32_t maxMs = [] {
        const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
        return uint32_t(ms > 0 ? ms : 500);
    }();
    // Within the rectangle of the double-click metrics centred on the first press.
    const int dx = std::max(1, GetSystemMetrics(SM_CXDOUBLECLK) / 2);
    const int dy = std::max(1, GetSystemMetrics(SM_CYDOUBLECLK) / 2);
    const bool second = !g_lastPress.second && sameWindow && time - g_lastPress.time <= maxMs &&
                        std::abs(screen.x - g_lastPress.screen.x) <= dx && std::abs(screen.y - g_lastPress.screen.y) <= dy;
    g_lastPress = SLastPress{target, down, time, screen, second};
    return second ? down + kDoubleClickOffset : down;
}

UINT MouseMessage(wxEventType t)
{
    if (t == wxEVT_LEFT_DOWN) return WM_LBUTTONDOWN;
    if (t == wxEVT_LEFT_UP) return WM_LBUTTONUP;
    if (t == wxEVT_LEFT_DCLICK) return WM_LBUTTONDBLCLK;
    if (t == wxEVT_RIGHT_DOWN) return WM_RBUTTONDOWN;
    if (t == wxEVT_RIGHT_UP) return WM_RBUTTONUP;
    if (t == wxEVT_RIGHT_DCLICK) return WM_RBUTTONDBLCLK;
    if (t == wxEVT_MIDDLE_DOWN) return WM_MBUTTONDOWN;
    if (t == wxEVT_MIDDLE_UP) return WM_MBUTTONUP;
    if (t == wxEVT_MIDDLE_DCLICK) return WM_MBUTTONDBLCLK;
    if (t == wxEVT_MOUSEWHEEL) return WM_MOUSEWHEEL;
    return WM_MOUSEMOVE;
}

}  // namespace

UINT KeyFlags(const wxKeyEvent& e, bool wasDown, bool up)
{
    UINT f = (e.GetRawKeyFlags() & 0xFF);
    if (wasDown)
        f |= KF_REPEAT;
    if (e.AltDown())
        f |= KF_ALTDOWN;
    if (up)
        f |= KF_UP;
    return f;
}

void Canvas::OnMouse(wxMouseEvent& e)
{
    if (!impl)
        return;
    Window* w = impl->owner;
    UINT msg = MouseMessage(e.GetEventType());
    CPoint pt(e.GetX(), e.GetY());
    if (msg == WM_MOUSEMOVE) {
        // A move is reported where the pointer is now, read from the display server, not where
        // the motion event says: after a warp (a drag with a hidden cursor pins the pointer
        // so) the server reports the warp's motion, and a move the user makes before the
        // program has read that report comes with no motion event of its own. Taken from the
        // event, the stale point would stand as the pointer's place until the next move.
        const wxPoint now = ScreenToClient(wxGetMousePosition());
        pt = CPoint(now.x, now.y);
    }
    // While another window owns the capture, the mouse is its own (in its coordinates).
    if (g_capture && g_capture != w && g_capture->Impl()->canvas && msg != WM_MOUSEWHEEL) {
        wxPoint screen = ClientToScreen(wxPoint(pt.x, pt.y));
        wxPoint there = g_capture->Impl()->canvas->ScreenToClient(screen);
        w = g_capture;
        pt = CPoint(there.x, there.y);
    }
    Canvas* canvas = w->Impl()->canvas;
    std::shared_ptr<Window*> self = w->Impl()->self;
    if (IsPress(msg) || IsDoubleClick(msg)) {
        msg = PressFor(msg, self, e, ClientToScreen(e.GetPosition()));
        if (!msg)
            return;
    }
    NoteButtons(e.LeftIsDown(), e.MiddleIsDown(), e.RightIsDown());
    NoteModifiers(e.ShiftDown(), e.RawControlDown(), e.AltDown());
    NoteMouseWindow(w);
    const UINT flags = MouseFlags(e);
    // A press while a window holds the capture: the pointer is grabbed until the last button
    // goes up, so the drag goes on outside our windows.
    if (g_capture && !g_grabHolder && !g_capture->Impl()->control && AnyButtonDown())
        TakeGrab(g_capture);
    struct GrabEnd {
        ~GrabEnd() { SettleGrab(); }
    } grabEnd;

    if (msg == WM_MOUSEWHEEL) {
        int delta = e.GetWheelDelta() ? e.GetWheelRotation() * WHEEL_DELTA / e.GetWheelDelta() : 0;
        if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
            return;
        CPoint screen = pt;
        w->ClientToScreen(&screen);
        for (Window* target = w; target && *self; target = target->GetParent()) {
            if (target->OnMouseWheel(flags, SHORT(delta), screen))
                break;
        }
        return;
    }
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        // A window with a native control keeps the focus in it.
        wxWindow* focus = w->Impl()->control ? w->Impl()->control : static_cast<wxWindow*>(canvas);
        if (!focus->HasFocus())
            focus->SetFocus();
        if (!*self)
            return;
    }
    if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        if (!w->OnSetCursor(HTCLIENT, msg) && *self)
            ApplyCursor(w, w->Impl()->classCursor);
        if (!*self)
            return;
    }
    switch (msg) {
    case WM_MOUSEMOVE: w->OnMouseMove(flags, pt); break;
    case WM_LBUTTONDOWN: w->OnLButtonDown(flags, pt); break;
    case WM_LBUTTONUP: w->OnLButtonUp(flags, pt); break;
    case WM_LBUTTONDBLCLK: w->OnLButtonDblClk(flags, pt); break;
    case WM_RBUTTONDOWN: w->OnRButtonDown(flags, pt); break;
    case WM_RBUTTONUP: w->OnRButtonUp(flags, pt); break;
    case WM_RBUTTONDBLCLK: w->OnRButtonDblClk(flags, pt); break;
    case WM_MBUTTONDOWN: w->OnMButtonDown(flags, pt); break;
    case WM_MBUTTONUP: w->OnMButtonUp(flags, pt); break;
    default: break;
    }
}

void Canvas::OnKeyDownEvent(wxKeyEvent& e)
{
    e.Skip();  // so that the character message follows
    if (!impl)
        return;
    int vk = VirtualKeyOf(e);
    NoteModifiers(e.ShiftDown(), e.RawControlDown(), e.AltDown());
    if (vk == 0)
        return;
    bool wasDown = KeyIsDown(vk);
    NoteKey(vk, true);
    const UINT flags = KeyFlags(e, wasDown, false);
    Window* target = KeyTarget(impl->owner);
    std::shared_ptr<Window*> self = target->Impl()->self;
    if (target->PreTranslateMessage(WM_KEYDOWN, UINT(vk), flags)) {
        e.Skip(false);  // taken: no character message follows
        return;
    }
    const bool taken = target != impl->owner;
    if (*self)
        target->OnKeyDown(UINT(vk), 1, flags);
    if (taken && !*self)
        e.Skip(false);  // the pop-up that took the key went with it: no character follows
}

void Canvas::OnKeyUpEvent(wxKeyEvent& e)
{
    e.Skip();
    if (!impl)
        return;
    int vk = VirtualKeyOf(e);
    if (vk == 0)
        return;
    NoteKey(vk, false);
    NoteModifiers(e.ShiftDown() && vk != VK_SHIFT, e.RawControlDown() && vk != VK_CONTROL,
                  e.AltDown() && vk != VK_MENU);
    const UINT flags = KeyFlags(e, true, true);
    Window* target = KeyTarget(impl->owner);
    std::shared_ptr<Window*> self = target->Impl()->self;
    if (!target->PreTranslateMessage(WM_KEYUP, UINT(vk), flags) && *self)
        target->OnKeyUp(UINT(vk), 1, flags);
}

void Canvas::OnCharEvent(wxKeyEvent& e)
{
    if (!impl)
        return;
    wxChar uc = e.GetUnicodeKey();
    UINT ch;
    if (uc != WXK_NONE) {
        // A letter Windows-1252 has is its byte; one it lacks (kept as a sequence of several
        // bytes) is its code point, always above 255 but for the C1 control characters, which
        // are typed as nothing. Edit boxes (EditControl) take every letter natively.
        const CString ansi = FromWx(wxString(uc));
        if (ansi.GetLength() == 1)
            ch = BYTE(ansi[0]);
        else if (uc > 0xFF)
            ch = UINT(uc);
        else
            return;
    } else {
        int code = e.GetKeyCode();
        if (code <= 0 || code > 0x1F)
            return;
        ch = UINT(code);
    }
    const UINT flags = KeyFlags(e, false, false);
    Window* target = KeyTarget(impl->owner);
    std::shared_ptr<Window*> self = target->Impl()->self;
    if (!target->PreTranslateMessage(WM_CHAR, ch, flags) && *self)
        target->OnChar(ch, 1, flags);
}

void Canvas::OnFocus(wxFocusEvent& e)
{
    e.Skip();
    if (!impl)
        return;
    Window* other = OwnerOf(e.GetWindow());
    if (e.GetEventType() == wxEVT_SET_FOCUS)
        impl->owner->OnSetFocus(other);
    else
        impl->owner->OnKillFocus(other);
}

void Canvas::OnSizeEvent(wxSizeEvent& e)
{
    if (!impl)
        return;
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    if (impl->control)
        impl->control->SetSize(0, 0, w, h);
    impl->owner->OnSize(SIZE_RESTORED, w, h);
    Refresh(false);
}

void Canvas::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The toolkit has already dropped the grab.
    if (!impl || g_grabHolder != impl->owner)
        return;
    g_grabHolder = nullptr;
    if (g_capture && std::chrono::steady_clock::now() - g_grabTaken < kStaleLossWindow && IsShownOnScreen() &&
        wxTheApp) {
        // The toolkit is still unwinding this grab: it is taken again right after.
        std::weak_ptr<Window*> owner = g_capture->Impl()->self;
        wxTheApp->CallAfter([owner] {
            auto held = owner.lock();
            if (held && *held && g_capture == *held && !g_grabHolder)
                TakeGrab(*held);
        });
        return;
    }
    if (Window* owner = g_capture) {
        g_capture = nullptr;
        owner->OnCaptureChanged(nullptr);
    }
}

// ---- Window --------------------------------------------------------------------------

Window::Window() : m_impl(new WindowImpl)
{
    m_impl->owner = this;
    *m_impl->self = this;
}

Window::~Window()
{
    *m_impl->self = nullptr;
    DestroyWindow();
}

bool Window::Create(Window* parent, const CRect& rect, DWORD style, UINT id)
{
    return CreateChild(parent, rect, style, id, nullptr);
}

bool Window::CreateChild(Window* parent, const CRect& rect, DWORD style, UINT id,
                         const std::function<void(WindowImpl&)>& makeControl)
{
    if (IsWindow() || !parent || !parent->m_impl->canvas)
        return false;
    WindowImpl& d = *m_impl;
    d.parent = parent;
    d.id = id;
    const long bars = ((style & WS_VSCROLL) ? wxVSCROLL : 0) | ((style & WS_HSCROLL) ? wxHSCROLL : 0);
    d.canvas = new Canvas(parent->m_impl->canvas, &d, wxPoint(rect.left, rect.top),
                          wxSize(std::max(0, rect.Width()), std::max(0, rect.Height())), bars);
    if (makeControl)
        makeControl(d);
    if (!(style & WS_VISIBLE))
        d.canvas->Hide();
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    return IsWindow();
}

void Window::DestroyWindow()
{
    WindowImpl& d = *m_impl;
    wxWindow* native = d.Native();
    if (!native)
        return;
    if (g_capture == this)
        ReleaseCapture();
    if (g_grabHolder == this) {
        DropGrab();
        if (g_capture)
            TakeGrab(g_capture);
    }
    d.NativeGone();
    // The native may be inside one of its own event handlers: it goes at the next turn
    // of the loop (frames and dialogs always do; a pop-up is no frame, it is hidden and
    // goes with the children).
    if (native->IsTopLevel() && dynamic_cast<wxTopLevelWindow*>(native)) {
        native->Destroy();
    } else if (wxTheApp) {
        native->Hide();
        wxTheApp->ScheduleForDestruction(native);
    } else {
        delete native;
    }
}

bool Window::IsWindow() const
{
    return m_impl->canvas != nullptr;
}

Window* Window::GetParent() const
{
    return m_impl->parent;
}

UINT Window::GetDlgCtrlID() const
{
    return m_impl->id;
}

void Window::ShowWindow(bool show)
{
    wxWindow* n = m_impl->Native();
    if (!n)
        return;
    n->Show(show);
    // A capture owner that goes off the screen loses the capture, grab or not.
    wxWindow* held = g_capture ? g_capture->Impl()->canvas : nullptr;
    for (wxWindow* up = held; !show && up; up = up->GetParent()) {
        if (up == n) {
            if (g_grabHolder == g_capture)
                DropGrab();
            Window* owner = g_capture;
            g_capture = nullptr;
            owner->OnCaptureChanged(nullptr);
            break;
        }
    }
}

bool Window::IsWindowVisible() const
{
    wxWindow* n = m_impl->Native();
    return n && n->IsShownOnScreen();
}

bool Window::IsLaidOut() const
{
    wxWindow* n = m_impl->Native();
    if (!n || !n->IsShownOnScreen() || !n->GetHandle())
        return false;
    // The toolkit's calls are found in the process (the window library loaded them).
    struct SAllocation {
        int x, y, width, height;
    };
    using AllocationFn = void (*)(void*, SAllocation*);
    using MappedFn = int (*)(void*);
    static auto allocation = reinterpret_cast<AllocationFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
    static auto mapped = reinterpret_cast<MappedFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    if (!allocation || !mapped)
        return true;
    void* widget = n->GetHandle();
    if (!mapped(widget))
        return false;
    // A top-level window's size counts the frame a window manager puts around it, which the
    // toolkit's allocation leaves out; the toolkit lays out children only.
    if (!n->IsTopLevel()) {
        SAllocation a{};
        allocation(widget, &a);
        const wxSize size = n->GetSize();
        if (a.width != size.x || a.height != size.y)
            return false;
    }
    // The toolkit counts its top-level window mapped once it has asked for it; a window manager
    // maps it in its own time, once it has placed and framed it, and until then no input
    // reaches it and its place on the screen is not yet its own. The display server says.
    using WidgetWindowFn = void* (*)(void*);
    using XidFn = unsigned long (*)(void*);
    static auto widgetWindow = reinterpret_cast<WidgetWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static auto xid = reinterpret_cast<XidFn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    wxWindow* top = wxGetTopLevelParent(n);
    void* topWindow = top && top->GetHandle() && widgetWindow ? widgetWindow(top->GetHandle()) : nullptr;
    return !topWindow || !xid || IsViewableOnDisplay(xid(topWindow));
}

void Window::MoveWindow(const CRect& rect, bool repaint)
{
    wxWindow* n = m_impl->Native();
    if (!n)
        return;
    n->SetSize(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    if (repaint)
        Invalidate();
}

CRect Window::GetClientRect() const
{
    if (!m_impl->canvas)
        return CRect();
    int w = 0, h = 0;
    m_impl->canvas->GetClientSize(&w, &h);
    return CRect(0, 0, w, h);
}

CRect Window::GetWindowRect() const
{
    wxWindow* n = m_impl->Native();
    if (!n)
        return CRect();
    wxRect r = n->GetScreenRect();
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

void Window::ClientToScreen(CPoint* p) const
{
    if (!m_impl->canvas || !p)
        return;
    wxPoint s = m_impl->canvas->ClientToScreen(wxPoint(p->x, p->y));
    *p = CPoint(s.x, s.y);
}

void Window::ScreenToClient(CPoint* p) const
{
    if (!m_impl->canvas || !p)
        return;
    wxPoint c = m_impl->canvas->ScreenToClient(wxPoint(p->x, p->y));
    *p = CPoint(c.x, c.y);
}

void Window::ClientToScreen(CRect* r) const
{
    if (!r)
        return;
    CPoint a = r->TopLeft(), b = r->BottomRight();
    ClientToScreen(&a);
    ClientToScreen(&b);
    *r = CRect(a.x, a.y, b.x, b.y);
}

void Window::ScreenToClient(CRect* r) const
{
    if (!r)
        return;
    CPoint a = r->TopLeft(), b = r->BottomRight();
    ScreenToClient(&a);
    ScreenToClient(&b);
    *r = CRect(a.x, a.y, b.x, b.y);
}

namespace {

// A box of several lines keeps the desktop's "\n" between its lines, while the program's texts
// break lines only at "\r\n": its text crosses as clipboard text does, both ways.
bool HoldsLines(wxWindow* control)
{
    auto* box = dynamic_cast<wxTextCtrl*>(control);
    return box && box->IsMultiLine();
}

// A text of several lines, as a box of several lines holds it.
CString FromLines(const wxString& s)
{
    return ClipboardTextFromDesktop(std::string(s.utf8_str()));
}

}  // namespace

void Window::SetWindowText(const CString& text)
{
    // Noted first: the box reports the change while it takes the text.
    if (auto* entry = dynamic_cast<wxTextEntry*>(m_impl->control)) {
        if (HoldsLines(m_impl->control))
            entry->SetValue(
                m_impl->text.Show(ClipboardLineBreaks(text), wxString::FromUTF8(ClipboardTextToDesktop(text))));
        else
            entry->SetValue(m_impl->text.Show(text, ToWx(text)));
    } else if (wxWindow* n = m_impl->Native()) {
        n->SetLabel(m_impl->text.Show(text, ToWx(text)));
    }
}

CString Window::GetWindowText() const
{
    if (auto* entry = dynamic_cast<wxTextEntry*>(m_impl->control))
        return m_impl->text.Read(entry->GetValue(), HoldsLines(m_impl->control) ? &FromLines : &FromWx);
    wxWindow* n = m_impl->Native();
    return n ? m_impl->text.Read(n->GetLabel(), &FromWx) : CString();
}

void Window::Invalidate()
{
    InvalidateRect(nullptr);
}

void Window::InvalidateRect(const CRect* rect)
{
    WindowImpl& d = *m_impl;
    if (!d.canvas)
        return;
    CRect all = GetClientRect();
    CRect r;
    if (!rect)
        r = all;
    else if (!r.IntersectRect(*rect, all))
        return;
    d.dirty.UnionRect(d.dirty, r);
    d.canvas->RefreshRect(wxRect(r.left, r.top, r.Width(), r.Height()), false);
}

void Window::UpdateWindow()
{
    if (m_impl->canvas)
        m_impl->canvas->Update();
}

void Window::RedrawRect(const CRect* rect)
{
    WindowImpl& d = *m_impl;
    if (!d.canvas)
        return;
    InvalidateRect(rect);
    if (!d.EnsureBuffer())
        return;
    d.RenderDirty();
    if (d.canvas)
        d.canvas->Update();
}

void Window::PostRedraw(const CRect* rect)
{
    std::shared_ptr<Window*> self = m_impl->self;
    const bool all = rect == nullptr;
    const CRect r = rect ? *rect : CRect();
    PostToGui([self, all, r] {
        if (Window* w = *self)
            w->RedrawRect(all ? nullptr : &r);
    });
}

void Window::SetFocus()
{
    if (m_impl->control)
        m_impl->control->SetFocus();
    else if (m_impl->canvas)
        m_impl->canvas->SetFocus();
}

bool Window::HasFocus() const
{
    if (g_keyTaker)
        return g_keyTaker == this;
    if (m_impl->control)
        return m_impl->control->HasFocus();
    return m_impl->canvas && m_impl->canvas->HasFocus();
}

Window* Window::GetFocus()
{
    if (g_keyTaker)
        return g_keyTaker;
    return OwnerOf(wxWindow::FindFocus());
}

Window* Window::SetCapture()
{
    Window* previous = g_capture;
    if (previous == this || !m_impl->canvas)
        return previous;
    g_capture = this;
    // A pointer grab while no button is down would freeze every other program: without a
    // button the capture only routes our own windows' mouse messages to its owner.
    // A window with a native control (an edit box) takes no grab at all: the control gets
    // its presses from the toolkit, and the toolkit keeps the pointer for it while a button
    // is down.
    if (!g_grabHolder && !m_impl->control && (AnyButtonDown() || m_impl->takesInput))
        TakeGrab(this);
    if (previous)
        previous->OnCaptureChanged(this);
    return previous;
}

bool RouteKeyToTaker(wxEvent& e)
{
    const wxEventType type = e.GetEventType();
    if (!g_keyTaker || (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP && type != wxEVT_CHAR))
        return false;
    Canvas* canvas = g_keyTaker->Impl()->canvas;
    if (!canvas || dynamic_cast<Canvas*>(e.GetEventObject()) || !dynamic_cast<wxWindow*>(e.GetEventObject()))
        return false;
    wxKeyEvent copy(static_cast<wxKeyEvent&>(e));
    copy.SetEventObject(canvas);
    copy.SetId(canvas->GetId());
    canvas->GetEventHandler()->ProcessEvent(copy);
    return true;
}

void TakeInput(Window* w)
{
    WindowImpl& d = *w->Impl();
    if (!d.canvas)
        return;
    d.takesInput = true;
    // The keys typed in any of our windows come to it (the native focus stays where it was,
    // so that the window it came from has it again when the pop-up goes); its own client
    // area is the pop-up's native focus, for keys the display server sends to the window
    // under the pointer (without a window manager).
    g_keyTaker = w;
    d.canvas->SetFocus();
    w->SetCapture();
}

Window* Window::GetCapture()
{
    return g_capture;
}

bool Window::ReleaseCapture()
{
    Window* owner = g_capture;
    if (!owner)
        return true;
    g_capture = nullptr;
    DropGrab();
    owner->OnCaptureChanged(nullptr);
    return true;
}

UINT_PTR Window::SetTimer(UINT_PTR id, UINT elapseMs)
{
    WindowImpl& d = *m_impl;
    if (!d.canvas)
        return 0;
    std::unique_ptr<LoopTimer>& t = d.timers[id];
    if (!t)
        t.reset(new LoopTimer(WindowTimerTick(d.self, id)));
    t->Start(std::max<UINT>(1, elapseMs));
    return id;
}

bool Window::KillTimer(UINT_PTR id)
{
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end())
        return false;
    // Also inside its own tick: the tick in progress runs to its end.
    m_impl->timers.erase(it);
    return true;
}

void Window::SetClassCursor(int idc)
{
    m_impl->classCursor = idc;
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsGuiThread()) {
        PostMessage(message, wParam, lParam);
        return 0;
    }
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        OnTimer(UINT_PTR(wParam));
        return 0;
    case WM_PAINT:
        UpdateWindow();
        return 0;
    case WM_CLOSE:
        if (m_impl->top)
            m_impl->top->Close();
        return 0;
    default:
        return OnMessage(message, wParam, lParam);
    }
}

bool Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Window*> self = m_impl->self;
    PostToGui([self, message, wParam, lParam] {
        if (Window* w = *self)
            w->SendMessage(message, wParam, lParam);
    });
    return true;
}

UINT Window::TrackPopupMenu(Menu& menu, CPoint screenPoint)
{
    // One popup menu at a time: a second one asked for while the first runs (by a timer's
    // tick in the first one's loop) is refused, as the original platform refuses it.
    static bool s_tracking = false;
    if (!m_impl->canvas || s_tracking || ModalRunsRefused())
        return 0;
    UpdateMenuState(menu, *this);
    std::map<int, UINT> commandOf;
    std::unique_ptr<wxMenu> native(BuildNativeMenu(menu, false, &commandOf));
    wxPoint at = m_impl->canvas->ScreenToClient(wxPoint(screenPoint.x, screenPoint.y));
    int id = 0;
    {
        struct STracking {
            STracking() { s_tracking = true; }
            ~STracking() { s_tracking = false; }
        } tracking;
        ModalRunRelease release;
        ModalMenuRun run(*native);
        id = m_impl->canvas->GetPopupMenuSelectionFromUser(*native, at);
    }
    auto found = commandOf.find(id);
    return found == commandOf.end() ? 0 : found->second;
}

std::unique_ptr<gdip::Bitmap> Window::GrabScreenPixels() const
{
    Canvas* c = m_impl->canvas;
    if (!c || !c->IsShownOnScreen())
        return nullptr;
    int w = 0, h = 0;
    c->GetClientSize(&w, &h);
    if (w <= 0 || h <= 0)
        return nullptr;
    wxPoint origin = c->ClientToScreen(wxPoint(0, 0));
    std::vector<uint32_t> argb;
    if (!GrabScreenArea(origin.x, origin.y, w, h, &argb))
        return nullptr;
    std::unique_ptr<gdip::Bitmap> out(new gdip::Bitmap(w, h));
    gdip::ImagePixels& dst = *out->Pixels();
    for (int y = 0; y < h; y++)
        std::copy(argb.begin() + long(y) * w, argb.begin() + long(y + 1) * w, dst.Row(y));
    cairo_surface_mark_dirty(dst.surface);
    return out;
}

unsigned long Window::GetNativeWindowId()
{
    Canvas* c = m_impl->canvas;
    if (!c)
        return 0;
    // The toolkit's calls are found in the process (the window library loaded them): no
    // headers of theirs are needed for three functions.
    using WidgetWindowFn = void* (*)(void*);
    using EnsureNativeFn = int (*)(void*);
    using XidFn = unsigned long (*)(void*);
    using RealizeFn = void (*)(void*);
    static auto realize = reinterpret_cast<RealizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
    static auto widgetWindow = reinterpret_cast<WidgetWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static auto ensureNative = reinterpret_cast<EnsureNativeFn>(dlsym(RTLD_DEFAULT, "gdk_window_ensure_native"));
    static auto xid = reinterpret_cast<XidFn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    if (!widgetWindow || !ensureNative || !xid || !realize)
        return 0;
    // The window the canvas draws into, made on the display now if the window was never shown.
    void* gdkWindow = c->GTKGetDrawingWindow();
    if (!gdkWindow) {
        realize(c->GetHandle());
        gdkWindow = c->GTKGetDrawingWindow();
    }
    if (!gdkWindow)
        gdkWindow = widgetWindow(c->GetHandle());
    if (!gdkWindow || !ensureNative(gdkWindow))
        return 0;
    // The server knows the window before another connection (the plug-in's) names it.
    using DisplayFn = void* (*)();
    using SyncFn = void (*)(void*);
    static auto defaultDisplay = reinterpret_cast<DisplayFn>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static auto sync = reinterpret_cast<SyncFn>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
    if (defaultDisplay && sync) {
        if (void* display = defaultDisplay())
            sync(display);
    }
    return xid(gdkWindow);
}

// ---- FrameWindow ---------------------------------------------------------------------

FrameWindow::FrameWindow() = default;

FrameWindow::~FrameWindow()
{
    DestroyWindow();
}

bool FrameWindow::Create(const CString& title, const CRect& rect, DWORD style, Window* parent)
{
    if (IsWindow())
        return false;
    WindowImpl& d = *m_impl;
    d.parent = parent;
    wxWindow* parentNative = parent ? parent->Impl()->Native() : nullptr;
    auto* frame = new TopFrame(&d, parentNative, ToWx(title), wxPoint(rect.left, rect.top),
                               wxSize(std::max(1, rect.Width()), std::max(1, rect.Height())), FrameStyle(style));
    d.top = frame;
    d.canvas = new Canvas(frame, &d, wxPoint(0, 0), frame->GetClientSize());
    if (m_menu) {
        m_menu->GetData()->frame = this;
        frame->SetMenuBar(BuildNativeMenuBar(*m_menu));
        d.canvas->SetSize(frame->GetClientSize());
    }
    if (style & WS_VISIBLE)
        frame->Show();
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    return IsWindow();
}

void FrameWindow::SetMenu(Menu* menu)
{
    m_menu.reset(menu);
    DrawMenuBar();
}

Menu* FrameWindow::GetMenu() const
{
    return m_menu.get();
}

void FrameWindow::DrawMenuBar()
{
    auto* frame = dynamic_cast<wxFrame*>(m_impl->top);
    if (m_menu)
        m_menu->GetData()->frame = this;
    if (!frame)
        return;
    frame->SetMenuBar(m_menu ? BuildNativeMenuBar(*m_menu) : nullptr);
    if (m_impl->canvas)
        m_impl->canvas->SetSize(frame->GetClientSize());
}

void FrameWindow::SetClientSize(int cx, int cy)
{
    if (m_impl->top)
        m_impl->top->SetClientSize(cx, cy);
}

void FrameWindow::ModifyStyle(DWORD remove, DWORD add)
{
    if (!m_impl->top)
        return;
    long s = m_impl->top->GetWindowStyleFlag();
    s &= ~FrameStyle(remove);
    s |= FrameStyle(add);
    m_impl->top->SetWindowStyleFlag(s);
}

DWORD FrameWindow::GetStyle() const
{
    if (!m_impl->top)
        return 0;
    long s = m_impl->top->GetWindowStyleFlag();
    DWORD style = m_impl->top->IsShown() ? DWORD(WS_VISIBLE) : 0;
    if (s & wxCAPTION)
        style |= WS_CAPTION;
    if (s & wxSYSTEM_MENU)
        style |= WS_SYSMENU;
    if (s & wxRESIZE_BORDER)
        style |= WS_THICKFRAME;
    if (s & wxMINIMIZE_BOX)
        style |= WS_MINIMIZEBOX;
    if (s & wxMAXIMIZE_BOX)
        style |= WS_MAXIMIZEBOX;
    return style;
}

// ---- DialogWindow --------------------------------------------------------------------

int DialogWindow::DoModal(Window* parent, const CString& title, const CRect& rect)
{
    if (IsWindow())
        return -1;
    if (ModalRunsRefused())
        return IDCANCEL;
    WindowImpl& d = *m_impl;
    d.parent = parent;
    d.isDialog = true;
    d.modalResult = IDCANCEL;
    wxWindow* parentNative = parent ? parent->Impl()->Native() : nullptr;
    wxPoint pos = rect.left == 0 && rect.top == 0 ? wxDefaultPosition : wxPoint(rect.left, rect.top);
    auto* dialog = new TopDialog(&d, parentNative, ToWx(title), pos, wxDefaultSize);
    dialog->SetClientSize(std::max(1, rect.Width()), std::max(1, rect.Height()));
    if (pos == wxDefaultPosition)
        dialog->CentreOnParent();
    d.top = dialog;
    d.canvas = new Canvas(dialog, &d, wxPoint(0, 0), dialog->GetClientSize());
    std::shared_ptr<Window*> self = d.self;
    if (OnCreate() == -1 || !*self || !OnInitDialog()) {
        if (*self)
            DestroyWindow();
        return -1;
    }
    if (!*self || !IsWindow())
        return -1;
    bool endedByQuit = false;
    int result = RunModalDialog(dialog, &endedByQuit);
    // Ended by the program's quit: cancelled, as its close box would have.
    if (endedByQuit)
        result = IDCANCEL;
    if (*self)
        DestroyWindow();
    return result;
}

bool DialogWindow::CreateModeless(Window* parent, const CString& title, const CRect& rect)
{
    if (IsWindow())
        return false;
    WindowImpl& d = *m_impl;
    d.parent = parent;
    d.isDialog = true;
    d.modalResult = IDCANCEL;
    wxWindow* parentNative = parent ? parent->Impl()->Native() : nullptr;
    wxPoint pos = rect.left == 0 && rect.top == 0 ? wxDefaultPosition : wxPoint(rect.left, rect.top);
    auto* dialog = new TopDialog(&d, parentNative, ToWx(title), pos, wxDefaultSize);
    dialog->SetClientSize(std::max(1, rect.Width()), std::max(1, rect.Height()));
    if (pos == wxDefaultPosition)
        dialog->CentreOnScreen();
    d.top = dialog;
    d.canvas = new Canvas(dialog, &d, wxPoint(0, 0), dialog->GetClientSize());
    std::shared_ptr<Window*> self = d.self;
    if (OnCreate() == -1 || !*self || !OnInitDialog()) {
        if (*self)
            DestroyWindow();
        return false;
    }
    return *self && IsWindow();
}

void DialogWindow::SetClientSizeCentred(int width, int height)
{
    WindowImpl& d = *m_impl;
    if (!d.top || !d.canvas)
        return;
    // The canvas first: the frame never shrinks below what its child asks for.
    d.canvas->SetSize(std::max(1, width), std::max(1, height));
    d.top->SetClientSize(std::max(1, width), std::max(1, height));
    if (auto* dialog = dynamic_cast<wxDialog*>(d.top))
        dialog->CentreOnScreen();
}

void DialogWindow::EndDialog(int result)
{
    m_impl->modalResult = result;
    if (auto* dialog = dynamic_cast<wxDialog*>(m_impl->top)) {
        if (dialog->IsModal())
            dialog->EndModal(result);
    }
}

}  // namespace gui
