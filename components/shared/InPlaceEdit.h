// CInPlaceEdit: the one-line edit box that a component opens over its value on the schematic
// or the panel, edits in place and closes again.
//
// A user creates the box as a visible child of the schematic window (its parent) at a pixel
// rectangle, puts the value text into it and gives it the focus. From then on the box holds
// the mouse capture (taken at the focus and again after each button release), so that a press
// anywhere outside it ends the edit; Tab, Enter, Esc and the loss of the focus end it too. Esc
// first puts back the text the box had when it got the focus. The end is reported once to the
// parent as a plain WM_NOTIFY {box, control id, code 1}; then the box destroys its window.
//
// Keys: the box's accelerator table binds Ctrl+X and Shift+Delete to cut, Ctrl+C and
// Ctrl+Insert to copy, Ctrl+V and Shift+Insert to paste; its other entries (Ctrl+N, Ctrl+O,
// Ctrl+S, Ctrl+P, Ctrl+Z, Alt+Backspace, F6, Shift+F6) are taken and do nothing, so Ctrl+Z does
// not undo in the box.
//
// Two subclasses bind the box to a component through a small owner interface, and need
// nothing else of it: CZVGuiEdit is the box of "Edit Control", CZVEdit the value box of the
// editable data components (it reports once and deletes itself). The schematic window's name
// editor derives from CInPlaceEdit too.
//
// Threads: GUI thread only.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/EditControl.h"

class CInPlaceEdit : public gui::EditControl {
public:
    // White background, black text, nothing saved yet.
    CInPlaceEdit();
    ~CInPlaceEdit() override;

    // Ends the edit: nothing when the window does not exist; the first time only, the plain
    // WM_NOTIFY to the parent; then the window goes. tab: ended with Tab; click: ended with a
    // press outside the box.
    virtual void EndEdit(bool tab, bool click);

    // A font of the face as high as the client area: style 1 bold (700), otherwise regular
    // (400); style 2 italic.
    void SetFont(const CString& face, int style);
    // The background colour (COLORREF) and the box's brush of it.
    void SetBkColor(COLORREF colour);

    // Text colour (COLORREF); users may set it directly before the box gets the focus.
    COLORREF m_textColour = 0x000000;

    // ----- window handlers -----
    int OnCreate() override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnKillFocus(gui::Window* newFocus) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    // Taken, never passed on to the parent.
    bool OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint) override { return true; }
    // No action (and no menu).
    void OnRButtonDown(UINT flags, CPoint point) override {}
    bool OnEditKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
    bool OnEditChar(UINT ch, UINT repeatCount, UINT flags) override;
    // The command of an accelerator entry: cut, copy and paste act on the box, the rest
    // do nothing.
    bool OnCommand(UINT id) override;

    const CString& GetSavedText() const { return m_savedText; }

protected:
    // The colours as the box shows them.
    void ApplyColours();

    bool m_ended = false;               // set by the first EndEdit
    COLORREF m_bkColour = 0xFFFFFF;     // background colour (COLORREF)
    CString m_savedText;                // window text when the box got the focus
};

// What "Edit Control" (CInstEditControl) provides to its box.
class CZVGuiEditOwner {
public:
    // Every change of the box's text.
    virtual void OnEditChange() = 0;
    // Once, when the edit ends: the text when the box got the focus, the final text, the
    // end flags.
    virtual void OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click) = 0;

protected:
    ~CZVGuiEditOwner() = default;
};

// The box of "Edit Control": a member of its owner, reused for every edit.
class CZVGuiEdit : public CInPlaceEdit {
public:
    explicit CZVGuiEdit(CZVGuiEditOwner* owner) : m_pOwner(owner) {}

    int OnCreate() override;
    void OnEditChange() override;
    // The owner's OnEditEnd the first time of each edit, then the base's end every time.
    void EndEdit(bool tab, bool click) override;

private:
    CZVGuiEditOwner* m_pOwner;  // not owned
    bool m_guiEnded = false;
};

class CZVEdit;

// What an editable data component (CInstEditBase) provides to its value box.
class CZVEditOwner {
public:
    // Every change of the box's text.
    virtual void OnEditCommit() = 0;
    // Once, when the edit ends; the owner sends CEditNotify with control id 100.
    virtual void NotifyTextChange(const CString& oldText, const CString& newText, bool tab, bool click) = 0;
    // The box goes: the owner forgets its pointer to it.
    virtual void ClearEditBox() = 0;

protected:
    ~CZVEditOwner() = default;
};

// The value box of an editable data component: made with new for one edit; at the end it
// reports once, clears its owner's pointer to it and deletes itself.
class CZVEdit : public CInPlaceEdit {
public:
    explicit CZVEdit(CZVEditOwner* owner) : m_pOwner(owner) {}

    int OnCreate() override;
    void OnEditChange() override;
    // The first time: the owner's NotifyTextChange, the base's end, the owner's pointer
    // cleared, and the box deleted. Later calls (a focus loss that the report itself
    // caused) do nothing.
    void EndEdit(bool tab, bool click) override;

private:
    CZVEditOwner* m_pOwner;  // not owned
    bool m_editEnded = false;
};
