// The window base of the system on wxWidgets (GTK3, X11): windows at pixel rectangles
// that paint through the drawing model and turn mouse and key input into the system's
// messages; top-level frames with a menu bar; modal dialogs; menus.
//
// Everything here runs on the GUI thread, except where a function says "any thread".
// Painting is double-buffered: each window keeps its picture in an off-screen bitmap;
// OnPaint draws the invalid part into it and the screen is updated from it, so nothing
// flickers and an uncovered window is put back without asking OnPaint again.
//
// A Window object owns its native window: deleting the object destroys it. A native
// window that goes first (its parent was destroyed, the user closed a frame) leaves the
// object behind with IsWindow() false.
#pragma once

#include <functional>
#include <memory>

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/window/Messages.h"

namespace gdip {
class Graphics;
class Bitmap;
}

namespace gui {

class Menu;
struct WindowImpl;

// Asked of a window before a menu shows a command: enable it, put a tick on it; for a
// status indicator also the text it shows.
struct CommandUI {
    UINT id = 0;
    bool enabled = true;
    bool checked = false;
    bool hasText = false;
    CString text;
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int check = 1) { checked = check != 0; }
    void SetText(const CString& t)
    {
        text = t;
        hasText = true;
    }
};

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // A child window at rect (pixels, in the parent's client coordinates). Of the style,
    // WS_VISIBLE shows it, WS_VSCROLL and WS_HSCROLL give it scroll bars (inside rect: the
    // client area is what they leave). False when the parent has no window or OnCreate fails.
    bool Create(Window* parent, const CRect& rect, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = 0);
    void DestroyWindow();
    bool IsWindow() const;
    Window* GetParent() const;
    UINT GetDlgCtrlID() const;

    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    // Whether input reaches the window at every point of its rectangle: shown, laid out by the
    // toolkit at the size it was given, and on the screen. The toolkit places a child in a
    // layout pass of its own, some time after it was shown and sized; until then it keeps the
    // child at one pixel and a click meant for it lands on its parent (on a slow or loaded
    // machine this takes a while). A window manager maps a top-level window in its own time,
    // once it has placed it where it chose, frame and all: until the display server shows it,
    // input passes it by and its place on the screen may yet change.
    bool IsLaidOut() const;
    // A child: rect in the parent's client coordinates. A top-level window: its outer
    // rectangle on the screen.
    void MoveWindow(const CRect& rect, bool repaint = true);
    CRect GetClientRect() const;  // (0, 0, width, height)
    CRect GetWindowRect() const;  // on the screen
    void ClientToScreen(CPoint* p) const;
    void ScreenToClient(CPoint* p) const;
    void ClientToScreen(CRect* r) const;
    void ScreenToClient(CRect* r) const;
    // The caption, or the text of the window's control (an edit box): shown with its own
    // letters, read back as it was set while it is shown unchanged (Controls.h).
    void SetWindowText(const CString& text);
    CString GetWindowText() const;

    // Marks a part (null: all) to be painted by the next paint pass.
    void Invalidate();
    void InvalidateRect(const CRect* rect);
    // Runs the pending paint pass now.
    void UpdateWindow();
    // Paints the part (null: all) now and shows it: the picture reflects the state at
    // the time of the call.
    void RedrawRect(const CRect* rect = nullptr);
    // Any thread: asks the GUI thread to paint the part at once (RedrawRect); nothing
    // happens when the window is gone by then.
    void PostRedraw(const CRect* rect = nullptr);

    void SetFocus();
    bool HasFocus() const;
    static Window* GetFocus();

    // Mouse capture: one owner at a time. Taking it again is a no-op; taking it from
    // another window tells that window OnCaptureChanged. Answers the previous owner.
    // While no mouse button is down the capture grabs nothing: the mouse events of our own
    // windows go to the owner, other programs keep the pointer. From a press until the last
    // button is up the pointer is grabbed for the owner. Hiding the owner (or a window
    // around it) ends the capture. A window with a native control (an edit box) is never
    // given a grab.
    Window* SetCapture();
    static Window* GetCapture();
    // Releases whoever holds the capture (nothing when nobody does); true always.
    static bool ReleaseCapture();

    // Window timers: OnTimer(id) every elapse ms on the GUI thread, holding the graph guard, in
    // whatever loop the thread runs (a menu's, a dialog's, also one that OnTimer itself
    // opened: it may then be entered again); setting an id again restarts it, killing it
    // inside OnTimer is allowed. SetTimer answers the id (0 when the window does not exist).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);

    // Cursor shown over the window when OnSetCursor does not choose one (IDC_ARROW).
    void SetClassCursor(int idc);

    // Scroll bars of a window created with WS_VSCROLL or WS_HSCROLL (bar SB_VERT or SB_HORZ).
    // The bar moves only when these are called: a user's click or drag reaches OnVScroll or
    // OnHScroll, whose handler decides. A bar whose page covers its whole range shows
    // disabled. The bar's record is kept for a window without scroll bars too.
    // SetScrollInfo takes the members fMask names, holds the position within the range and
    // answers it.
    int SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw = true);
    // Fills the members info->fMask names; false for a bar other than SB_HORZ and SB_VERT.
    bool GetScrollInfo(int bar, SCROLLINFO* info) const;
    // Answers the previous position.
    int SetScrollPos(int bar, int pos, bool redraw = true);
    int GetScrollPos(int bar) const;

    // Moves the picture of the part (null: all) of the client area by dx, dy pixels: what
    // moves out of the part is lost, what moves in is painted by the next paint pass (the
    // uncovered strips and the parts already waiting to be painted). The caret moves with
    // it when it lies in the part.
    void ScrollWindow(int dx, int dy, const CRect* part = nullptr);

    // The caret: one for the whole program, a width x height block drawn over the window's
    // picture by inverting it (grey: a half-tone inversion), blinking while shown.
    // CreateCaret makes it this window's, hidden, at (0, 0) (any caret before goes);
    // ShowCaret and HideCaret count: it shows while every HideCaret has been matched by a
    // ShowCaret. They answer false when this window does not own the caret.
    void CreateCaret(int width, int height, bool grey = false);
    bool ShowCaret();
    bool HideCaret();
    // Position in the owner's client pixels; false when no caret exists.
    static bool SetCaretPos(CPoint point);
    static bool GetCaretPos(CPoint* point);
    static void DestroyCaret();
    // The owner of the caret (null: none) and whether it shows now (blinking aside).
    static Window* GetCaretOwner();
    static bool IsCaretShown();

    // Messages between windows: WM_COMMAND goes to OnCommand, WM_TIMER to OnTimer, the
    // rest to OnMessage. SendMessage on the GUI thread calls at once (from another thread
    // it posts and answers 0); PostMessage runs later on the GUI thread (any thread).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // A context menu at a screen point; answers the chosen command id (0: none). The
    // command is not sent. While the menu runs, the graph guard is let go (timers, posted
    // work and "Trigger Thread" chains go on meanwhile); a second menu asked for meanwhile
    // answers 0 at once.
    UINT TrackPopupMenu(Menu& menu, CPoint screenPoint);

    // What the screen shows of the client area (for tests and pictures); null when the
    // window is not on the screen.
    std::unique_ptr<gdip::Bitmap> GrabScreenPixels() const;
    // The X11 window of the client area, made a window of its own on the display, for
    // another toolkit's window to live in (a plug-in's editor); 0 without one.
    unsigned long GetNativeWindowId();

    // ---- handlers (GUI thread) ----
    // After the native window exists; -1 fails the creation.
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    // Draw the update rectangle (client pixels) into g; g is clipped to it and starts
    // with the default state every time.
    virtual void OnPaint(gdip::Graphics& g, const CRect& update) {}
    virtual void OnSize(UINT type, int cx, int cy) {}
    virtual void OnMouseMove(UINT flags, CPoint point) {}
    virtual void OnLButtonDown(UINT flags, CPoint point) {}
    virtual void OnLButtonUp(UINT flags, CPoint point) {}
    // A double click comes as down, up, double click, up: the second of two presses of a
    // button that the same window hears (the capture owner, if any) within the desktop's
    // double-click time and distance, whichever native window they were pressed in.
    virtual void OnLButtonDblClk(UINT flags, CPoint point) {}
    virtual void OnRButtonDown(UINT flags, CPoint point) {}
    virtual void OnRButtonUp(UINT flags, CPoint point) {}
    virtual void OnRButtonDblClk(UINT flags, CPoint point) {}
    virtual void OnMButtonDown(UINT flags, CPoint point) {}
    virtual void OnMButtonUp(UINT flags, CPoint point) {}
    // delta in multiples of WHEEL_DELTA, point on the screen; false passes it to the parent.
    virtual bool OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint) { return false; }
    virtual void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) {}
    virtual void OnKeyUp(UINT vk, UINT repeatCount, UINT flags) {}
    // A typed character: up to 255 a byte of Windows-1252 (control characters as the keyboard
    // makes them); above 255 the Unicode code point of a letter Windows-1252 lacks (日, 🎹),
    // which a text keeps as its UTF-8: LetterText (platform/String.h) makes the text's letter.
    // PreTranslateMessage sees the same number with WM_CHAR.
    virtual void OnChar(UINT ch, UINT repeatCount, UINT flags) {}
    virtual void OnSetFocus(Window* oldFocus) {}
    virtual void OnKillFocus(Window* newFocus) {}
    virtual void OnTimer(UINT_PTR id) {}
    // The capture went to newOwner (null: released or taken away by the system).
    virtual void OnCaptureChanged(Window* newOwner) {}
    // Before each mouse message: true when the handler set the cursor (SetCursor).
    virtual bool OnSetCursor(UINT hitTest, UINT mouseMessage) { return false; }
    // A key message (WM_KEYDOWN, WM_KEYUP, WM_CHAR) before it is dispatched: true takes it
    // (a key-down taken produces no character message either).
    virtual bool PreTranslateMessage(UINT message, UINT key, UINT flags) { return false; }
    // A request of a scroll bar (SB_... code); pos is the thumb's place for SB_THUMBTRACK and
    // SB_THUMBPOSITION. A click in the trough slides the thumb to it as a run of
    // SB_THUMBTRACK; a drag of the thumb ends with SB_THUMBPOSITION; line, page, top and
    // bottom requests and SB_THUMBPOSITION are followed by SB_ENDSCROLL.
    virtual void OnVScroll(UINT code, int pos) {}
    virtual void OnHScroll(UINT code, int pos) {}
    // The desktop's colours changed (GetSysColor answers the new ones).
    virtual void OnSysColorChange() {}
    // Menu commands and WM_COMMAND; true when handled. Unhandled commands of a frame go
    // on to the window with the focus.
    virtual bool OnCommand(UINT id) { return false; }
    virtual void OnUpdateCommandUI(CommandUI& ui) {}
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
    // A top-level window asked to close: false keeps it open.
    virtual bool OnClose() { return true; }

    WindowImpl* Impl() const { return m_impl.get(); }

protected:
    // Create with a native control made inside the new client area before OnCreate runs.
    bool CreateChild(Window* parent, const CRect& rect, DWORD style, UINT id,
                     const std::function<void(WindowImpl&)>& makeControl);

    std::unique_ptr<WindowImpl> m_impl;
};

// A top-level window with a caption and an optional menu bar; its client area is a
// window like any other (children go into it).
class FrameWindow : public Window {
public:
    FrameWindow();
    ~FrameWindow() override;
    // rect: the outer rectangle on the screen. Style: WS_CAPTION, WS_SYSMENU,
    // WS_THICKFRAME (resizable), WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_VISIBLE.
    bool Create(const CString& title, const CRect& rect, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                Window* parent = nullptr);
    // Takes the menu; the frame deletes it.
    void SetMenu(Menu* menu);
    Menu* GetMenu() const;
    // Shows the menu's items again after items were added, removed or renamed.
    void DrawMenuBar();
    void SetClientSize(int cx, int cy);
    void ModifyStyle(DWORD remove, DWORD add);
    DWORD GetStyle() const;

private:
    std::unique_ptr<Menu> m_menu;
};

// A modal top-level window. DoModal returns the code given to EndDialog (IDCANCEL when
// the user closes it).
class DialogWindow : public Window {
public:
    int DoModal(Window* parent, const CString& title, const CRect& rect);
    // A modeless dialog with a client area of rect's size, hidden until ShowWindow (at
    // rect's position, or centred on the screen for a rect at (0, 0)); its close box calls
    // OnClose, which may hide it instead. False when it exists already, or when OnCreate or
    // OnInitDialog refuses.
    bool CreateModeless(Window* parent, const CString& title, const CRect& rect);
    // Gives the client area that size (the frame follows) and centres the dialog on the
    // screen.
    void SetClientSizeCentred(int width, int height);
    void EndDialog(int result);
    // Runs when the dialog exists, before it shows: create children here.
    virtual bool OnInitDialog() { return true; }
};

// Menus: items with command ids and texts ("&" marks the mnemonic), separators and
// popups. Enabling and ticks show at once; structural changes show after DrawMenuBar.
class Menu {
public:
    Menu();
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    void AppendItem(UINT id, const CString& text);
    // An item with a place for a tick, which its command's update sets or clears (the
    // toolkit shows a tick only on items made for one).
    void AppendCheckItem(UINT id, const CString& text);
    void AppendSeparator();
    // Takes the popup.
    void AppendPopup(Menu* popup, const CString& text);
    bool InsertItem(int position, UINT id, const CString& text);
    // Removes (and deletes a popup at) the position.
    bool DeleteItem(int position);
    int GetItemCount() const;
    // The command id at a position; 0 for a separator, UINT(-1) for a popup.
    UINT GetItemID(int position) const;
    CString GetItemText(int position) const;
    Menu* GetSubMenu(int position) const;
    // By command id, anywhere in the menu and its popups.
    bool CheckItem(UINT id, bool checked);
    bool EnableItem(UINT id, bool enabled);
    bool IsChecked(UINT id) const;
    bool IsEnabled(UINT id) const;
    bool SetItemText(UINT id, const CString& text);

    struct Item;
    struct Data;
    Data* GetData() const { return m_data.get(); }

private:
    std::unique_ptr<Data> m_data;
};

// ---- process-wide input state (GUI thread unless said) ----

// Key state of a virtual-key code as tracked from the key and mouse messages: bit 15 set
// (a negative value) while it is down, bit 0 toggled at each press. Any thread.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// The display counter of the pointer: shown while it is >= 0. Answers the new count.
int ShowCursor(bool show);
// Sets the cursor shape (IDC_...) of the window under the pointer, or of the capture
// window; answers the previous shape.
int SetCursor(int idc);
// Pointer position in screen pixels.
bool GetCursorPos(CPoint* point);
bool SetCursorPos(int x, int y);

int GetSystemMetrics(int index);
// A desktop colour (COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_3DDKSHADOW) as a COLORREF;
// before the application has started: white, black, light grey and dark grey.
COLORREF GetSysColor(int index);

// Half the caret's blink period in ms; 0 keeps a shown caret steady. The default is 530.
void SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime();

// Thread timers without a window: proc(id) on the GUI thread every elapse ms until killed,
// holding the graph guard, in whatever loop the thread runs (as window timers do). Any thread;
// the id is valid at once.
UINT_PTR SetThreadTimer(UINT elapseMs, std::function<void(UINT_PTR)> proc);
bool KillThreadTimer(UINT_PTR id);

}  // namespace gui
