// Inside of the window layer: the wx classes behind Window, and shared helpers.
// Only the window layer's sources include this header.
#pragma once

#include <wx/cursor.h>
#include <wx/event.h>
#include <wx/window.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Threads.h"
#include "platform/graphics/Image.h"
#include "platform/window/LoopTimer.h"
#include "platform/window/Window.h"

class wxDialog;
class wxDropSource;
class wxDropTarget;
class wxMenu;
class wxDC;

namespace gui {

class Canvas;

// A text a control was given to show, and what the control was given for it. Read back while
// the control still shows that, the text is the one set, byte for byte: a kept byte shows as
// U+FFFD, which reads back as that letter, so a name on disk that is no UTF-8 would become
// another name by passing through a box unchanged.
struct ShownText {
    CString text;
    wxString shown;

    // Notes what the control is given for text, and answers it.
    const wxString& Show(const CString& text, const wxString& shown);
    // The text the control holds now: the one set while it shows what it was given, else
    // what convert makes of it.
    CString Read(const wxString& now, CString (*convert)(const wxString&)) const;
};

struct WindowImpl {
    Window* owner = nullptr;
    Window* parent = nullptr;
    wxWindow* top = nullptr;   // the frame or dialog of a top-level window
    Canvas* canvas = nullptr;  // the client area: paint, mouse and keys
    // A native control filling the canvas (an edit box), or null: it takes the focus and
    // holds the window text.
    wxWindow* control = nullptr;
    UINT id = 0;
    std::unique_ptr<gdip::Bitmap> buffer;  // the window's picture
    CRect dirty;                           // part of the picture to paint again
    std::map<UINT_PTR, std::unique_ptr<LoopTimer>> timers;
    int classCursor = 32512;  // IDC_ARROW
    // Points at the owner while it lives: posted work and handlers that may delete
    // their own window check it before touching the window again.
    std::shared_ptr<Window*> self = std::make_shared<Window*>(nullptr);
    bool isDialog = false;
    // A pop-up that takes the input: it holds the pointer grab while it has the capture,
    // button or not, and the program's key messages come to it.
    bool takesInput = false;
    int modalResult = 0;
    // The scroll bars' records (SB_HORZ, SB_VERT), kept as the owner set them; the toolkit's
    // bars show them. trackPos: where the thumb was last moved, by the owner or the user.
    SCROLLINFO scroll[2];
    int trackPos[2] = {0, 0};
    ShownText text;  // the window text, as SetWindowText gave it

    wxWindow* Native() const;
    // Buffer of the canvas's size (a new one is white and wholly dirty); false when the
    // window has no area.
    bool EnsureBuffer();
    // Paints the dirty part into the buffer through OnPaint.
    void RenderDirty();
    // Puts the buffer's rect onto the paint device, with the caret over it.
    void Blit(wxDC& dc, const wxRect& rect);
    // Shows the scroll bar's record on the toolkit's bar.
    void ApplyScrollBar(int bar, bool redraw);
    void StopTimers();
    // The natives are going (wx destroys them): forget them and tell the owner.
    void NativeGone();
};

// The client area of every window: a plain wx window that hands paint, mouse, key,
// focus, size and capture events to the owner's handlers.
class Canvas : public wxWindow {
public:
    // extraStyle: wxVSCROLL and wxHSCROLL for scroll bars.
    Canvas(wxWindow* parent, WindowImpl* impl, const wxPoint& pos, const wxSize& size, long extraStyle = 0);
    ~Canvas() override;
    WindowImpl* impl;  // null once the owner let go

    // Takes the drop target out without deleting it (DragDrop.cpp owns its targets, which must
    // outlive the toolkit's calls of them); unhook: also its hold on the widget, which a canvas
    // going keeps, since its widget goes with it.
    wxDropTarget* TakeDropTarget(bool unhook);

private:
    void OnPaintEvent(wxPaintEvent& e);
    void OnMouse(wxMouseEvent& e);
    void OnKeyDownEvent(wxKeyEvent& e);
    void OnKeyUpEvent(wxKeyEvent& e);
    void OnCharEvent(wxKeyEvent& e);
    void OnFocus(wxFocusEvent& e);
    void OnSizeEvent(wxSizeEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent& e);
    void OnScrollWin(wxScrollWinEvent& e);
    void OnSysColour(wxSysColourChangedEvent& e);
};

// Our window of a native one (a canvas, its control or a top-level window), or null.
Window* OwnerOf(wxWindow* w);
// The system's flags of a mouse message (MK_...) and of a key message (KF_...).
UINT MouseFlags(const wxMouseEvent& e);
UINT KeyFlags(const wxKeyEvent& e, bool wasDown, bool up);

// A text across the desktop's edge: shown with its own letters (AnsiToUtf8), and taken as the
// text rule keeps letters (Utf8ToAnsi).
wxString ToWx(const CString& s);
CString FromWx(const wxString& s);
// A path the toolkit hands to the system as a file name (a chooser's start): its bytes are
// DiskPath's, through the toolkit's own conversion of file names, which gives back a byte that
// is no UTF-8 (a kept byte) as it was, so that the name reaches that very folder. A path shown
// as text (a label, a box) goes through ToWx instead.
wxString PathToWx(const CString& path);
// What a chooser (the toolkit's file or folder dialog) answered after its OK, as the system
// names it (PathFromDisk), read from GTK's own chooser: the toolkit's answer takes the name as
// UTF-8 and gives nothing for a name that is no UTF-8. Empty when it names no path on disk.
CString ChooserAnswer(wxWindow& chooser);

// Input state (Input.cpp).
int VirtualKeyOf(const wxKeyEvent& e);
int WxKeyOf(int vk);
void NoteKey(int vk, bool down);
void NoteModifiers(bool shift, bool control, bool alt);
void NoteButtons(bool left, bool middle, bool right);
bool KeyIsDown(int vk);
void ClearKeyState();
// The application's filter of every event: keys pressed in windows other than our canvases
// (edit boxes, dialogs' controls) count for the key state too (PointerKeys.cpp).
void NoteKeyEvent(wxEvent& e);
wxCursor CursorFor(int idc);
// The window under the pointer (last to receive a mouse message) and the cursor
// chosen there.
void NoteMouseWindow(Window* w);
void ApplyCursor(Window* w, int idc);
// A pop-up that takes the input (PopupWindow::CreateTakingInput): it gets the capture and
// the pointer grab at once, and the keys typed in any of our canvases.
void TakeInput(Window* w);
// While a pop-up takes the input: a key event of one of our windows that is not a canvas (a
// frame, an edit box) goes to the pop-up's canvas instead; true when it was taken so.
// (Canvases hand their keys on themselves.)
bool RouteKeyToTaker(wxEvent& e);
// Forgets a window that goes: capture, mouse window, focus.
void ForgetWindow(Window* w);

// The caret (Caret.cpp): drawn over the part of the window's picture being put on the
// screen (cairo context of the paint device, area in client pixels); forgotten with its
// window; moved by a scroll of the window's picture.
void DrawCaret(Window* w, void* cairoContext, const wxRect& area);
void CaretWindowGone(Window* w);
void CaretScrolled(Window* w, int dx, int dy, const CRect& part);

// The drop target (DragDrop.cpp) of a window whose natives go: its owner hears that the window
// went; the canvas itself going leaves the toolkit's target to the drag-and-drop layer.
void DropTargetWindowGone(Canvas* canvas);
void DropTargetCanvasGone(Canvas* canvas);
// The window of the canvas a drag of ours runs from goes (DragDrop.cpp): the drag ends, cancelled.
void DragSourceWindowGone(Canvas* canvas);

// Opaque pixels (0xFFRRGGBB) of a screen area, read from the display server itself on a
// connection of its own: what the screen shows, whoever drew it (ScreenGrab.cpp).
bool GrabScreenArea(int x, int y, int w, int h, std::vector<uint32_t>* argb);
// Whether the display server shows the X window (it and every window it is in are mapped), asked
// on a connection of its own (ScreenGrab.cpp).
bool IsViewableOnDisplay(unsigned long window);

// Application (App.cpp): the modal message box; a window that went (the main window
// ends the loop); the thread timers at shutdown (Input.cpp).
int PresentMessageBox(const CString& text, const CString& title, UINT type);
// Shows the dialog (a box, a dialog, one of the toolkit's choosers: file, folder, colour)
// modally, the graph guard let go meanwhile (ModalRunRelease), and answers its ShowModal code.
// Every modal run of the window layer goes through here: App::Quit ends it while it runs,
// however deep it is nested (and the toolkit's own dialogs over it), and it answers
// wxID_CANCEL then; while the program quits or the toolkit stops (ModalRunsRefused) it answers
// wxID_CANCEL at once and shows nothing. Either way *endedByQuit (when given) is set, and
// cleared otherwise.
int RunModalDialog(wxDialog* dialog, bool* endedByQuit = nullptr);
// Held by the GUI thread for as long as it runs a loop of its own that waits for the user (a
// popup menu, a message box, a dialog, a chooser): the component-graph guard is let
// go, every level, so that "Trigger Thread" chains run meanwhile rather than after the loop,
// and taken again when the holder goes. What the loop dispatches (events, timers, posted work)
// takes the guard itself, as in the main loop. The graph may have changed when the loop ends,
// as it may through the loop's own dispatching: the code after it checks what it touches
// (the life token). While the engine lock is held the guard is kept, since it is never taken
// under that lock (platform/Threads.h).
class ModalRunRelease {
public:
    ModalRunRelease();
    ModalRunRelease(const ModalRunRelease&) = delete;
    ModalRunRelease& operator=(const ModalRunRelease&) = delete;

private:
    std::optional<CGraphLockRelease> m_release;
};
// Held by the GUI thread while a popup menu waits for a person (Window::TrackPopupMenu): a
// modal run too, which App::Quit ends (the menu closes with nothing chosen).
struct SModalRun;
class ModalMenuRun {
public:
    explicit ModalMenuRun(wxMenu& menu);
    ~ModalMenuRun();
    ModalMenuRun(const ModalMenuRun&) = delete;
    ModalMenuRun& operator=(const ModalMenuRun&) = delete;

private:
    std::unique_ptr<SModalRun> m_run;
};
// Held by the GUI thread while a drag of ours runs the toolkit's drag loop (DoDragDropText): a
// modal run too, which App::Quit ends as Escape does (dropped nowhere).
class ModalDragRun {
public:
    explicit ModalDragRun(wxDropSource& drag);
    ~ModalDragRun();
    // Its source's window goes: the drag is cancelled, and its loop ends without waiting for
    // the toolkit's word of the drag's end, which goes to the source's widget.
    void EndWithoutSource();
    ModalDragRun(const ModalDragRun&) = delete;
    ModalDragRun& operator=(const ModalDragRun&) = delete;

private:
    std::unique_ptr<SModalRun> m_run;
};
// After App::Quit (until Run returns; outside Run, until Run is called) and while App::Stop
// runs: no modal run opens (a dialog counts as cancelled at once, a drag does not start).
bool ModalRunsRefused();
// The toolkit's own loops (ToolkitLoops.cpp), which run inside ours and which no run of ours
// records. Closes each of GTK's dialogs on the screen that waits for an answer in a loop of its
// own (gtk_dialog_run: the file chooser's question whether to replace a file, its error boxes)
// as its close box would, except ownDialogs (the native windows of our runs' dialogs, which
// end through their own runs), and ends the innermost level of GTK's main loop when more run
// than ownLevels (the levels our loops account for).
void EndToolkitLoops(const std::vector<const void*>& ownDialogs, int ownLevels);
// Cancels the toolkit's drag of that drag context (a GdkDragContext) as Escape does: the drag's
// loop ends with nothing dropped.
void CancelToolkitDrag(void* dragContext);
void NoteWindowGone(Window* w);
void StopThreadTimers();
// Called inside a catch block for what an event handler, posted work or a timer let escape:
// the action it was doing is abandoned, a box names the exception (on the standard error when
// unattended), and the program goes on, so that nothing of the design is lost with it.
void ReportEscapedException();

// Runs what the window layer dispatches outside the toolkit's guard of event handlers (posted
// work, thread and window timers' ticks, the drop target's handlers) as an event handler runs:
// holding the component-graph guard, with what escapes it reported (an exception unwinding
// through the toolkit's C callbacks would leave its loop half done). Answers work's answer,
// or `failed` when it threw.
template <class Work, class Answer>
Answer RunDispatched(Work&& work, Answer failed)
{
    CGraphLockGuard guard;
    try {
        return work();
    } catch (...) {
        ReportEscapedException();
        return failed;
    }
}
// The same for work that answers nothing.
template <class Work>
void RunDispatched(Work&& work)
{
    RunDispatched(
        [&work] {
            work();
            return true;
        },
        false);
}

}  // namespace gui
