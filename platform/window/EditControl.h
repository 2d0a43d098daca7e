// EditControl: the native single-line edit box of the window layer, a child window at a pixel
// rectangle (GtkEntry through wxWidgets) for editing a value in place.
//
// The box is a Window like any other (capture, focus, parent, control id, window text), so the
// capture rule of the window layer holds for it: while it holds the capture, a press on
// another of our windows reaches the box's OnLButtonDown with the point in the box's client
// coordinates (outside its client rectangle). Presses inside the box go to the native control
// after the box's OnLButtonDown has seen them.
//
// Keys typed into the box reach OnEditKeyDown and OnEditChar first: answering true consumes
// the key (the native control never sees it); Tab, Enter and Esc always reach them (the
// toolkit's focus navigation and default buttons do not take them). Every change of the text,
// typed, pasted or set with SetWindowText, is reported once through OnEditChange.
//
// Texts are the program's inside (platform/String.h: Windows-1252 letters as their bytes,
// letters it lacks kept as their UTF-8) and UTF-8 in the toolkit, so a typed 日 or 🎹 reaches
// the text as itself (it is no one byte, so OnEditChar never sees it: the native box takes
// it); the text of a box of several lines has "\r\n" between its lines inside and "\n" in the
// toolkit (SetWindowText and GetWindowText convert it as the clipboard does). GUI thread only.
#pragma once

#include "platform/window/Window.h"

namespace gui {

class EditControl : public Window {
public:
    EditControl();
    ~EditControl() override;

    // The native box at rect (pixels, in the parent's client coordinates), with a white
    // background, black text and the toolkit's default font. Only WS_VISIBLE of the style
    // and ES_MULTILINE matter: a box of several lines takes Enter as a line break and scrolls
    // its text (ES_AUTOHSCROLL: lines are not wrapped but scroll sideways). False when the parent has no
    // window or OnCreate fails.
    bool Create(Window* parent, const CRect& rect, DWORD style, UINT id);

    // A font of the face, height in pixels, weight (400 regular, 700 bold) and slant; the box
    // redraws with it.
    void SetFont(const CString& face, int pixelHeight, int weight, bool italic);
    // What the native control uses now; false without a window.
    bool GetFont(CString* face, int* pixelHeight, int* weight, bool* italic) const;
    // Colours as COLORREF (0x00BBGGRR).
    void SetColours(COLORREF background, COLORREF text);
    bool GetColours(COLORREF* background, COLORREF* text) const;

    // Selection by character positions; (0, -1) selects everything.
    void SetSel(int start, int end);
    void GetSel(int* start, int* end) const;
    void Cut();
    void Copy();
    void Paste();

    // ---- handlers (GUI thread) ----
    // The text changed (once per edit).
    virtual void OnEditChange() {}
    // A key pressed in the box (virtual-key code, flags as OnKeyDown); true consumes it.
    virtual bool OnEditKeyDown(UINT vk, UINT repeatCount, UINT flags) { return false; }
    // A typed character (Windows-1252, control characters as the keyboard makes them) of a
    // key OnEditKeyDown did not consume; true consumes it.
    virtual bool OnEditChar(UINT ch, UINT repeatCount, UINT flags) { return false; }
};

}  // namespace gui
