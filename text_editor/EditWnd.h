// The windows that carry a component's editor over the schematic or panel while its text is
// edited: CMultiLineEditWnd holds the "Text" component's CZVMLRichEdit, CCodeEditWnd the Code
// component's CZVRichEdit. While no window is open the same editor paints the text into the
// component's body (DrawPreview), coloured for code, without selection or caret.
//
// The component creates the host as a child of the schematic window over its text area and
// gives it the focus. The host then remembers the text as the old text, takes the mouse
// capture and passes the focus to its editor, which fills the whole client area in "Courier
// New" as high as twice the zoom at which the owner's parent module shows its contents.
//
// The edit ends, reported once to the owner with (old text, new text, tab, click), on
//   - Tab (tab 1) or Esc (tab 0): typed in the editor or received by the host;
//   - the focus leaving host and editor (a move between the two does not count);
//   - a press outside the host (click 1): the capture brings it here.
// Then the host destroys its window; the object stays for the next edit. Esc keeps the edited
// text: the owner has had every change already, the old text lets it record one change.
//
// Mouse: the host holds the capture, so presses, releases and moves over the editor come to
// it and are handed on to the editor. A press the editor answers with a selection drag takes
// the capture for the drag; when the drag lets it go, the editor gives it back to the host.
//
// Threads: GUI thread only.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/Window.h"
#include "text_editor/ZVRichEdit.h"

namespace gdip {
class Graphics;
}

// What the component that owns a host window provides besides the editor's updates.
class CEditWndOwner : public CZVEditorOwner {
public:
    // Once, when the edit ends.
    virtual void OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click) = 0;
    // The zoom at which the owner's parent module shows its contents (pixels per grid square).
    virtual float GetEditorZoom() = 0;

protected:
    ~CEditWndOwner() = default;
};

class CEditWnd : public gui::Window {
public:
    static constexpr UINT kEditorId = 3;

    ~CEditWnd() override;

    // Ends the edit: nothing when the window does not exist; the first time only, the owner
    // hears it; then the window goes.
    virtual void EndEdit(bool tab, bool click);
    // Loads the text into the editor's buffer (no undo record).
    virtual void SetText(const CString& text);
    CString GetText() const { return m_pEditor->GetText(); }
    // Paints the text into g over the rectangle (pixels) with the font of zoom; nothing while
    // the window exists.
    void DrawPreview(gdip::Graphics& g, int left, int top, int right, int bottom, float zoom);

    CZVTextEditor& GetEditor() { return *m_pEditor; }
    bool HasEnded() const { return m_ended; }
    const CString& GetOldText() const { return m_oldText; }
    // The editor's font height at a zoom: twice the zoom, rounded.
    static int FontHeight(float zoom);
    // Takes the capture back after the editor held it for a selection drag, unless the edit
    // has ended.
    void RetakeCapture();

    // ----- window handlers -----
    int OnCreate() override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnKillFocus(gui::Window* newFocus) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    // Handed to the editor and never passed on to the parent.
    bool OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint) override;
    void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;

protected:
    CEditWnd(CEditWndOwner* owner, CZVTextEditor* editor);
    // The base font description at a zoom.
    static LOGFONT EditorFont(float zoom);

    CEditWndOwner* m_pOwner;   // not owned
    CZVTextEditor* m_pEditor;  // a member of the derived class
    CString m_oldText;
    bool m_colouring = false;
    bool m_ended = false;
    bool m_focused = false;  // the window had the focus since its creation
};

// The host of the "Text" panel component's editor.
class CMultiLineEditWnd : public CEditWnd {
public:
    explicit CMultiLineEditWnd(CEditWndOwner* owner);
    ~CMultiLineEditWnd() override;
    CZVMLRichEdit& Editor() { return m_editor; }

private:
    CZVMLRichEdit m_editor;
};

// The host of the Code component's editor: its text is coloured.
class CCodeEditWnd : public CEditWnd {
public:
    explicit CCodeEditWnd(CEditWndOwner* owner);
    ~CCodeEditWnd() override;
    // Loads the text, then colours it.
    void SetText(const CString& text) override;
    void UpdateColouring();
    CZVRichEdit& Editor() { return m_editor; }

private:
    CZVRichEdit m_editor;
};
