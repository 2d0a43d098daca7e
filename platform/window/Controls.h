// The toolkit's own controls inside a window's client area (usually a dialog's): static
// texts, push buttons, radio buttons, one-line edit boxes, progress bars and list boxes,
// and the system's folder chooser.
//
// A control sits at a pixel rectangle in its parent's client coordinates and carries the
// id its dialog knows it by (IDOK and IDCANCEL are the buttons the toolkit's dialogs treat
// as OK and Cancel: Enter and Escape click them). Events reach the dialog through the
// handlers set on the control (clicked, selection changed, focus lost); a handler set to
// an object that has gone is never called, because the control forgets it when it goes.
//
// In a dialog, Tab moves the focus from control to control in the order they were made;
// the dialog's client area itself then takes no keyboard focus.
//
// A Control object owns its native control: deleting the object removes it. A native that
// goes first (its dialog closed) leaves the object behind with IsWindow() false.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace gui {

class Window;
struct ControlImpl;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    bool IsWindow() const;
    UINT GetDlgCtrlID() const;
    Window* GetParent() const;
    void DestroyWindow();

    void ShowWindow(bool show);
    // Shown, and its parent too (not whether it is on the screen yet).
    bool IsWindowVisible() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    // The label of a button or static text, the text of an edit box. Setting an edit
    // box's text sends no event. A text shows with its own letters (kept letters too, a kept
    // byte as U+FFFD) and reads back as it was set while the control shows it unchanged;
    // what the user typed reads as the text rule keeps it (platform/String.h).
    void SetWindowText(const CString& text);
    CString GetWindowText() const;
    void SetFocus();
    bool HasFocus() const;
    // Outer rectangle on the screen (for tests that click as a user does).
    CRect GetWindowRect() const;

    ControlImpl* Impl() const { return m_impl.get(); }

protected:
    Control();
    // Records the native made by a subclass; false when there is none.
    bool Attach(Window* parent, UINT id);

    std::unique_ptr<ControlImpl> m_impl;
};

// The control of parent with the id, or null.
Control* FindControl(const Window* parent, UINT id);

class StaticText : public Control {
public:
    bool Create(Window* parent, const CString& text, const CRect& rect, UINT id = 0xFFFF);
    // Pixels a static text needs to show text without wrapping, in the toolkit's label font:
    // the widest line and the height of all lines ("\n" separates them). A label narrower
    // than that wraps or cuts its text. Needs a display (0 by 0 without one).
    static CSize TextExtent(const CString& text);
};

class Button : public Control {
public:
    // isDefault: Enter anywhere in the dialog clicks it.
    bool Create(Window* parent, const CString& text, const CRect& rect, UINT id, bool isDefault = false);
    void SetOnClicked(std::function<void()> handler);
    // Clicks it through the toolkit, as a user's click does: the handler runs.
    void Click();
};

class RadioButton : public Control {
public:
    // firstOfGroup starts a new group; the buttons that follow belong to it.
    bool Create(Window* parent, const CString& text, const CRect& rect, UINT id, bool firstOfGroup);
    void SetCheck(bool checked);
    bool GetCheck() const;
};

class EditBox : public Control {
public:
    bool Create(Window* parent, const CRect& rect, UINT id);
    // At most count letters can be typed; a longer text set keeps its first count, whole
    // (LeftLetters; 0: no limit).
    void SetLimitText(int count);
    // Runs when the box loses the keyboard focus (after the toolkit has moved it).
    void SetOnKillFocus(std::function<void()> handler);
};

class ProgressBar : public Control {
public:
    bool Create(Window* parent, const CRect& rect, UINT id);
    void SetRange(int low, int high);
    void SetPos(int pos);
    int GetPos() const;
};

// A list of texts with at most one selected.
class ListBox : public Control {
public:
    bool Create(Window* parent, const CRect& rect, UINT id);
    // Appends; answers the index (-1 when the box does not exist).
    int AddString(const CString& text);
    void ResetContent();
    int GetCount() const;
    // Index of the selected item, -1 for none.
    int GetCurSel() const;
    // Selects without an event (-1 clears the selection).
    void SetCurSel(int index);
    // The row's text as AddString gave it.
    CString GetText(int index) const;
    // Runs when the user changes the selection.
    void SetOnSelChange(std::function<void()> handler);
    // Runs when the user double-clicks an item (after the selection change it makes).
    void SetOnDoubleClick(std::function<void()> handler);
};

// The system's modal folder chooser with the title, owned by owner and starting in *path
// when that folder exists. True and *path set when the user chose a folder; false when the
// user cancelled (*path unchanged).
bool BrowseForFolder(Window* owner, const CString& title, CString* path);

// For automation and tests: ends the folder chooser on show, as though the user had chosen
// *chosen (null: cancelled). False when none is shown.
bool EndFolderBrowser(const CString* chosen);
bool IsFolderBrowserShown();

}  // namespace gui
