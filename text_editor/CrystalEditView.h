// The text view a user types in: typing (with overwrite mode), Enter with automatic
// indentation, Delete and Backspace, Tab and Untab of line ranges, cut, paste, undo and redo,
// and dropping text dragged from this or another view or program. A letter Windows-1252 lacks
// (a character message above 255, a pasted or dropped text's) goes in as its UTF-8 and is one
// letter for every edit: typing over it, Delete and Backspace remove it whole, and an undo
// gives it back whole.
//
// Every change goes through the buffer's undoable operations with an action code
// (EDIT_ACTION_...), so that the buffer groups them for undo and calls this view's edit hook
// when a group ends. A run of typed characters undoes as one step; a blank starts a new one.
// The automatic indentation after a line break is made by the edit hook and so is an undo
// step of its own: one undo takes the indentation away and leaves the line break.
//
// A buffer that is read-only or absent makes every editing command a no-op.
//
// Drag and drop: text dragged out of this view may be copied or moved (the move removes it
// once the drop is done, inside the one undo group the drag opened); text dropped here is
// inserted at the drop point and selected. While a drag is over the view a grey caret shows
// where the text would go, and the view scrolls when the pointer rests within 5 pixels of an
// edge.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/window/DragDrop.h"
#include "text_editor/CrystalTextView.h"

class CCrystalEditView : public CCrystalTextView {
public:
    CCrystalEditView();
    ~CCrystalEditView() override;

    // Auto-indent on, overwrite mode off, then the text view's reset.
    void ResetView() override;
    // Copy and move.
    int GetDropEffects() override;
    // A move removes the dragged-out text.
    void OnTextDragged(int effect) override;
    // Automatic indentation after a typed line break.
    void OnEditOperation(int action, const CString& text) override;
    // Whether the view has a buffer that is not read-only.
    virtual bool QueryEditable();

    // Removes the selection and puts the cursor at its start; false without a selection.
    bool DeleteCurrentSelection();
    void Paste();
    void Cut();
    // Inserts the dropped text at the client point and selects it; false when there is no
    // text, or the point lies inside the selection this view is dragging out (the cursor goes
    // there and nothing changes).
    bool DropText(const gui::DragData& data, CPoint point);
    void ShowDropIndicator(CPoint point);
    void HideDropIndicator();
    // Within 5 pixels of an edge, scrolls one line or column that way.
    void DoDragScroll(CPoint point);

    bool GetOverwriteMode() const { return m_bOvrMode; }
    void SetOverwriteMode(bool on) { m_bOvrMode = on; }
    bool GetAutoIndent() const { return m_bAutoIndent; }
    void SetAutoIndent(bool on) { m_bAutoIndent = on; }
    // The drop target serving this view's window (null before creation and after a failed
    // registration).
    gui::DropTarget* GetDropTarget() const { return m_pDropTarget.get(); }
    bool IsDropIndicatorShown() const { return m_bDropPosVisible; }
    CPoint GetDropPosition() const { return m_ptDropPos; }

    // ---- editing commands ----
    void OnEditDelete();
    void OnEditDeleteBack();
    void OnEditTab();
    void OnEditUntab();
    void OnEditUndo();
    void OnEditRedo();

    // ---- window messages ----
    int OnCreate() override;
    void OnDestroy() override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;
    bool OnCommand(UINT id) override;
    void OnUpdateCommandUI(gui::CommandUI& ui) override;

protected:
    // The common end of an edit that places the cursor: anchor, empty selection and cursor at
    // position (the start of the letter that holds it), made visible.
    void PlaceCursor(CPoint position);
    // Lines first to last as a range of whole lines, selected: from column 0 of first to
    // column 0 of the line after last (the end of the text after the last line).
    void SelectWholeLines(int first, int last);
    // The horizontal scroll bar recomputed once after many lines changed.
    void UnlockHorzScrollBar();

    bool m_bOvrMode = false;
    bool m_bAutoIndent = true;
    std::unique_ptr<gui::DropTarget> m_pDropTarget;
    bool m_bDropPosVisible = false;
    bool m_bDropCaretShown = false;
    CPoint m_ptSavedCaretPos;
    CPoint m_ptDropPos;
};
