/*
 * Lets the user edit the text that the base view shows: typing, deleting, indenting, clipboard,
 * undo and dragging. Commands come in through OnCommand, characters through OnChar and drags
 * through the drop target. An edit takes its range from the cursor or the selection, changes the
 * buffer under an action code and places the cursor. Steps made of several edits sit between
 * BeginUndoGroup and EndUndoGroup, which must stay paired. The action codes also steer behaviour:
 * OnChar reads the last record's code to decide whether typing joins it, and OnEditOperation
 * indents only after a typed line break.
 */
#include "text_editor/CrystalEditView.h"

#include <algorithm>
#include <cctype>

#include "text_editor/TextEditorCommands.h"
#include "text_editor/TextLetters.h"

namespace {

// Pixels from an edge within which a drag over the view scrolls it.
const int kDragScrollBorder = 5;

bool IsBlankChar(char c)
{
    // The cast matters: isspace takes values of unsigned char or EOF, and a letter above 127 may
    // be negative as a plain char.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The drop target of an edit view: hands the drag to the view.
class CEditDropTarget : public gui::DropTarget {
public:
    explicit CEditDropTarget(CCrystalEditView* view) : m_view(view) {}

    DWORD OnDragEnter(gui::Window*, const gui::DragData& data, DWORD keyState, CPoint point) override
    {
        if (!data.HasText()) {
            m_view->HideDropIndicator();
            return gui::DROPEFFECT_NONE;
        }
        m_view->ShowDropIndicator(point);
        // Ctrl turns the drag into a copy, without it the text moves. OnDragOver asks again, so
        // pressing or releasing Ctrl during the drag changes the effect.
        return (keyState & MK_CONTROL) ? gui::DROPEFFECT_COPY : gui::DROPEFFECT_MOVE;
    }
    DWORD OnDragOver(gui::Window*, const gui::DragData& data, DWORD keyState, CPoint point) override
    {
        if (!m_view->QueryEditable() || !data.HasText()) {
            m_view->HideDropIndicator();
            return gui::DROPEFFECT_NONE;
        }
        m_view->ShowDropIndicator(point);
        return (keyState & MK_CONTROL) ? gui::DROPEFFECT_COPY : gui::DROPEFFECT_MOVE;
    }
    void OnDragLeave(gui::Window*) override { m_view->HideDropIndicator(); }
    bool OnDrop(gui::Window*, const gui::DragData& data, DWORD, CPoint point) override
    {
        // Hidden before the drop, because hiding puts the cursor back where it was before the
        // drag. Done after DropText, it would undo the cursor position DropText sets at the end of
        // the new text.
        m_view->HideDropIndicator();
        if (!m_view->QueryEditable() || !data.HasText())
            return false;
        return m_view->DropText(data, point);
    }
    void OnDragScroll(gui::Window*, DWORD, CPoint point) override { m_view->DoDragScroll(point); }

private:
    // Not owned. The view holds this target in m_pDropTarget and releases it in OnDestroy.
    CCrystalEditView* m_view;
};

}  // namespace

CCrystalEditView::CCrystalEditView()
{
    ResetView();
}

CCrystalEditView::~CCrystalEditView()
{
    // OnDestroy must run while this class still exists.
    DestroyWindow();
}

// Auto-indentation starts on and overwrite mode off; the constructor relies on this for the first
// values of both.
void CCrystalEditView::ResetView()
{
    m_bAutoIndent = true;
    m_bOvrMode = false;
    CCrystalTextView::ResetView();
}

// Also false without a buffer, so methods that have passed this test use m_pTextBuffer without
// checking it again.
bool CCrystalEditView::QueryEditable()
{
    return m_pTextBuffer && !m_pTextBuffer->IsReadOnly();
}

// Text dragged out may be copied or moved; for a move OnTextDragged deletes the original.
int CCrystalEditView::GetDropEffects()
{
    return int(gui::DROPEFFECT_COPY | gui::DROPEFFECT_MOVE);
}

// Collapses the selection onto the position and scrolls it into view. The position is first taken
// back to the start of its letter, since one letter may occupy several chars and the cursor must
// not stand inside it. Callers that still need the old selection must read it before this call.
void CCrystalEditView::PlaceCursor(CPoint position)
{
    position = LetterStart(position);
    m_ptAnchor = position;
    SetSelection(position, position);
    SetCursorPos(position);
    EnsureVisible(position);
}

// ---- typing --------------------------------------------------------------------------------

void CCrystalEditView::OnChar(UINT ch, UINT, UINT)
{
    // A drag (of a selection or of the text) is not typed into.
    if (gui::GetKeyState(VK_LBUTTON) < 0 || gui::GetKeyState(VK_RBUTTON) < 0)
        return;
    if (ch == '\r') {
        // In overwrite mode Enter only goes to the start of the next line. On the last line there
        // is none, so a line break is inserted as in insert mode.
        if (m_bOvrMode && m_ptCursorPos.y < GetLineCount() - 1) {
            PlaceCursor(CPoint(0, m_ptCursorPos.y + 1));
            return;
        }
        if (!m_pTextBuffer)
            return;
        // One group, so that the replaced selection and the line break undo together.
        m_pTextBuffer->BeginUndoGroup();
        if (QueryEditable()) {
            DeleteCurrentSelection();
            const CPoint pos = m_ptCursorPos;
            int endLine = 0, endChar = 0;
            if (m_pTextBuffer->InsertText(this, pos.y, pos.x, "\r\n", endLine, endChar, EDIT_ACTION_TYPING))
                PlaceCursor(CPoint(endChar, endLine));
        }
        m_pTextBuffer->EndUndoGroup(this);
        return;
    }
    // Control characters are not text: Backspace (8), Tab (9) and Esc (27) end here, and deleting
    // and tabbing come as commands instead.
    if (ch < 32 || !QueryEditable())
        return;
    // Above 255 a letter Windows-1252 lacks, which the text keeps in its kept form.
    const CString typed = ch > 255 ? LetterText(char32_t(ch)) : CString(char(ch));
    // For a letter above 255, "?" means that it has no form in the text, so nothing is typed. A
    // real question mark is 63 and does not come this way.
    if (ch > 255 && typed == "?")
        return;

    // A blank starts a new undo step; any other character joins the step before it when that
    // one ends in typed text, so that a run of typed characters undoes as one step (and never
    // takes a cut, a paste or an automatic indentation along with it).
    bool merge = false;
    if (ch != ' ' && m_pTextBuffer->GetUndoPosition() > 0) {
        // The undo position counts the records that can be undone, so the newest of them is one
        // below it.
        const CCrystalTextBuffer::SUndoRecord& last = m_pTextBuffer->GetUndoRecord(m_pTextBuffer->GetUndoPosition() - 1);
        merge = last.m_nAction == EDIT_ACTION_TYPING && (last.m_dwFlags & CCrystalTextBuffer::UNDO_INSERT);
    }
    m_pTextBuffer->BeginUndoGroup(merge);
    CPoint selStart, selEnd;
    GetSelection(selStart, selEnd);
    CPoint pos;
    if (selStart != selEnd) {
        // Taken before the deletion, which collapses the selection to this same point.
        pos = selStart;
        DeleteCurrentSelection();
    } else {
        pos = m_ptCursorPos;
        // Overwriting removes the whole letter under the cursor, however many chars it has. At the
        // line end there is nothing to replace, so the line grows and its break stays.
        if (m_bOvrMode && pos.x < GetLineLength(pos.y))
            m_pTextBuffer->DeleteText(this, pos.y, pos.x, pos.y, LetterEnd(pos.y, pos.x), EDIT_ACTION_TYPING);
    }
    int endLine = 0, endChar = 0;
    if (m_pTextBuffer->InsertText(this, pos.y, pos.x, typed,
                                  endLine, endChar, EDIT_ACTION_TYPING))
        PlaceCursor(CPoint(endChar, endLine));
    m_pTextBuffer->EndUndoGroup(this);
}

// Does not ask whether the text may be edited: callers must have checked QueryEditable. Returns
// false when there was nothing to delete.
bool CCrystalEditView::DeleteCurrentSelection()
{
    if (!IsSelection() || !m_pTextBuffer)
        return false;
    CPoint start, end;
    GetSelection(start, end);
    // The cursor goes to the start first, so that it does not stand in text that is about to
    // vanish. The bounds were copied above because this call empties the selection.
    PlaceCursor(start);
    m_pTextBuffer->DeleteText(this, start.y, start.x, end.y, end.x, EDIT_ACTION_DELSEL);
    return true;
}

// ---- Delete and Backspace ------------------------------------------------------------------

void CCrystalEditView::OnEditDelete()
{
    if (!QueryEditable())
        return;
    CPoint start, end;
    GetSelection(start, end);
    if (start == end) {
        // The letter under the cursor, or at the line end the line break.
        start = end = m_ptCursorPos;
        if (end.x >= GetLineLength(end.y)) {
            // At the very end of the text there is nothing after the cursor to delete.
            if (end.y >= GetLineCount() - 1)
                return;
            // The range from the line end to column 0 of the next line is the line break itself,
            // so deleting it joins the two lines.
            end = CPoint(0, end.y + 1);
        } else {
            end.x = LetterEnd(end.y, end.x);
        }
    }
    PlaceCursor(start);
    m_pTextBuffer->DeleteText(this, start.y, start.x, end.y, end.x, EDIT_ACTION_DELETE);
}

void CCrystalEditView::OnEditDeleteBack()
{
    // With a selection Backspace and Delete do the same, and the undo record carries the Delete
    // action.
    if (IsSelection()) {
        OnEditDelete();
        return;
    }
    if (!QueryEditable())
        return;
    const CPoint end = m_ptCursorPos;
    CPoint start = end;
    if (start.x > 0) {
        start.x = LetterBefore(start.y, start.x);
    } else if (start.y > 0) {
        // At column 0 the range covers the break after the line above, which joins the two lines.
        start.y--;
        start.x = GetLineLength(start.y);
    }
    PlaceCursor(start);
    // At the start of the text both ends are still equal and nothing is deleted.
    if (start != end)
        m_pTextBuffer->DeleteText(this, start.y, start.x, end.y, end.x, EDIT_ACTION_BACKSPACE);
}

// ---- Tab and Untab -------------------------------------------------------------------------

void CCrystalEditView::SelectWholeLines(int first, int last)
{
    const int lastLine = GetLineCount() - 1;
    const CPoint start(0, first);
    // The end is column 0 of the line after the last one, so that the last line's break is
    // selected too. The text's last line has no line after it, so there the selection stops at the
    // line's end.
    const CPoint end = last >= lastLine ? CPoint(GetLineLength(lastLine), lastLine) : CPoint(0, last + 1);
    m_ptAnchor = start;
    SetSelection(start, end);
    SetCursorPos(end);
    EnsureVisible(end);
}

// Ends the lock that the line loops of OnEditTab and OnEditUntab set. The loop has changed line
// lengths, so the stored longest length is discarded before the scroll bar is worked out once for
// all lines.
void CCrystalEditView::UnlockHorzScrollBar()
{
    m_bHorzScrollBarLocked = false;
    m_nMaxLineLength = -1;
    RecalcHorzScrollBar();
}

void CCrystalEditView::OnEditTab()
{
    if (!QueryEditable())
        return;
    CPoint selStart, selEnd;
    GetSelection(selStart, selEnd);
    // A selection over several lines is indented line by line; one within a single line is
    // replaced by a tab further down.
    if (selStart.y < selEnd.y) {
        m_pTextBuffer->BeginUndoGroup();
        // A selection that ends at column 0 does not take that line in.
        const int first = selStart.y;
        const int last = selEnd.x == 0 ? selEnd.y - 1 : selEnd.y;
        SelectWholeLines(first, last);
        m_bHorzScrollBarLocked = true;
        for (int line = first; line <= last; ++line) {
            int endLine = 0, endChar = 0;
            m_pTextBuffer->InsertText(this, line, 0, "\t", endLine, endChar, EDIT_ACTION_INDENT);
        }
        UnlockHorzScrollBar();
        m_pTextBuffer->EndUndoGroup(this);
        return;
    }
    const int length = GetLineLength(m_ptCursorPos.y);
    if (m_bOvrMode && m_ptCursorPos.x < length) {
        // Overwrite mode moves to the next tab stop (over a tab at most) and types nothing.
        const char* chars = GetLineChars(m_ptCursorPos.y);
        int x = m_ptCursorPos.x;
        const int column = CalculateActualOffset(m_ptCursorPos.y, x);
        // The next stop strictly after the column. With a tab size of 4, column 5 gives 5 + 4 - 1
        // = 8, and column 8, already a stop, gives 12.
        const int stop = column + m_nTabSize - column % m_nTabSize;
        for (int at = column; at < stop && x < length;) {
            const bool tab = chars[x] == '\t';
            // Moves x past one letter and returns the screen column after it; x counts chars and
            // differs from the column once a tab has been passed.
            at = StepLetter(chars, length, x, at, m_nTabSize);
            if (tab)
                break;
        }
        PlaceCursor(CPoint(x, m_ptCursorPos.y));
        return;
    }
    m_pTextBuffer->BeginUndoGroup();
    DeleteCurrentSelection();
    const CPoint pos = m_ptCursorPos;
    int endLine = 0, endChar = 0;
    if (m_pTextBuffer->InsertText(this, pos.y, pos.x, "\t", endLine, endChar, EDIT_ACTION_TYPING))
        PlaceCursor(CPoint(endChar, endLine));
    m_pTextBuffer->EndUndoGroup(this);
}

void CCrystalEditView::OnEditUntab()
{
    if (!QueryEditable())
        return;
    CPoint selStart, selEnd;
    GetSelection(selStart, selEnd);
    if (selStart.y < selEnd.y) {
        m_pTextBuffer->BeginUndoGroup();
        const int first = selStart.y;
        const int last = selEnd.x == 0 ? selEnd.y - 1 : selEnd.y;
        SelectWholeLines(first, last);
        m_bHorzScrollBarLocked = true;
        for (int line = first; line <= last; ++line) {
            const int length = GetLineLength(line);
            int n = 0;
            // Removes one level: up to a tab size of spaces, or fewer spaces and the tab that
            // follows them. With a tab size of 4, six spaces lose four, two spaces and a tab lose
            // all three chars, and four spaces before a tab leave the tab.
            while (n < length && n < m_nTabSize && CharAt(line, n) == ' ')
                n++;
            if (n < m_nTabSize && n < length && CharAt(line, n) == '\t')
                n++;
            if (n > 0)
                m_pTextBuffer->DeleteText(this, line, 0, line, n, EDIT_ACTION_INDENT);
        }
        UnlockHorzScrollBar();
        m_pTextBuffer->EndUndoGroup(this);
        return;
    }
    if (m_ptCursorPos.x == 0)
        return;
    // Back to the previous tab stop; nothing is deleted.
    const int line = m_ptCursorPos.y;
    const int column = CalculateActualOffset(line, m_ptCursorPos.x);
    // Rounds down to a stop. With a tab size of 4, column 6 goes to 4; column 8 is a stop already,
    // so the next test takes it back to 4.
    int target = column / m_nTabSize * m_nTabSize;
    if (target == column)
        target -= m_nTabSize;
    target = std::max(target, 0);
    const int length = GetLineLength(line);
    const char* chars = GetLineChars(line);
    int x = 0, at = 0;
    // Walks from the line start to turn the target column back into a char index, since tabs make
    // the two differ.
    while (x < length && at < target)
        at = StepLetter(chars, length, x, at, m_nTabSize);
    PlaceCursor(CPoint(x, line));
}

// ---- clipboard, undo and redo --------------------------------------------------------------

void CCrystalEditView::Paste()
{
    if (!QueryEditable())
        return;
    // The deleted selection and the pasted text undo as one step.
    m_pTextBuffer->BeginUndoGroup();
    DeleteCurrentSelection();
    CString text;
    if (GetFromClipboard(text)) {
        const CPoint pos = m_ptCursorPos;
        int endLine = 0, endChar = 0;
        if (m_pTextBuffer->InsertText(this, pos.y, pos.x, text, endLine, endChar,
                                      EDIT_ACTION_PASTE))
            PlaceCursor(CPoint(endChar, endLine));
    }
    m_pTextBuffer->EndUndoGroup(this);
}

void CCrystalEditView::Cut()
{
    if (!QueryEditable() || !IsSelection())
        return;
    CPoint start, end;
    GetSelection(start, end);
    CString text;
    GetText(start, end, text);
    // A clipboard that refuses the text keeps it in the view: cutting must not lose it.
    if (!PutToClipboard(text))
        return;
    PlaceCursor(start);
    m_pTextBuffer->DeleteText(this, start.y, start.x, end.y, end.x, EDIT_ACTION_CUT);
}

void CCrystalEditView::OnEditUndo()
{
    if (!m_pTextBuffer || !m_pTextBuffer->CanUndo())
        return;
    CPoint pos;
    // The buffer reports where the change took place; the cursor goes there only when the undo
    // succeeded.
    if (m_pTextBuffer->Undo(pos))
        PlaceCursor(pos);
}

void CCrystalEditView::OnEditRedo()
{
    if (!m_pTextBuffer || !m_pTextBuffer->CanRedo())
        return;
    CPoint pos;
    if (m_pTextBuffer->Redo(pos))
        PlaceCursor(pos);
}

// ---- the edit hook -------------------------------------------------------------------------

void CCrystalEditView::OnEditOperation(int action, const CString& text)
{
    // Only a line break typed in insert mode is indented. A pasted one has another action code,
    // and the indentation below uses its own code, so it does not set off another.
    if (!m_bAutoIndent || m_bOvrMode || action != EDIT_ACTION_TYPING || text != "\r\n" || !m_pTextBuffer)
        return;
    // The cursor must already stand on the new line, as OnChar leaves it: the indentation is
    // copied from the line above it.
    const CPoint pos = m_ptCursorPos;
    if (pos.y < 1)
        return;
    const int above = pos.y - 1;
    const int length = GetLineLength(above);
    int n = 0;
    while (n < length && IsBlankChar(CharAt(above, n)))
        n++;
    if (n == 0)
        return;
    int endLine = 0, endChar = 0;
    // Copies the leading blanks as they are, tabs included: above a line of two spaces, a tab and
    // a word, n is 3 and those three chars are inserted.
    if (m_pTextBuffer->InsertText(nullptr, pos.y, pos.x, CString(GetLineChars(above), n), endLine, endChar,
                                  EDIT_ACTION_AUTOINDENT))
        PlaceCursor(CPoint(endChar, endLine));
}

// ---- dragging text out and dropping it in --------------------------------------------------

void CCrystalEditView::OnTextDragged(int effect)
{
    // After a copy the dragged text stays; only a move deletes it.
    if (!(DWORD(effect) & gui::DROPEFFECT_MOVE) || !QueryEditable())
        return;
    const CPoint begin = m_ptDraggedTextBegin, end = m_ptDraggedTextEnd;
    m_pTextBuffer->DeleteText(this, begin.y, begin.x, end.y, end.x, EDIT_ACTION_DRAGDROP);
}

bool CCrystalEditView::DropText(const gui::DragData& data, CPoint point)
{
    CString text;
    if (!m_pTextBuffer || !data.GetText(&text))
        return false;
    const CPoint pos = ClientToText(point);
    // Text dropped onto itself is left as it is: only the cursor moves, and false says that
    // nothing was inserted.
    if (m_bDraggingText && IsInsideSelection(pos)) {
        PlaceCursor(pos);
        return false;
    }
    int endLine = 0, endChar = 0;
    if (!m_pTextBuffer->InsertText(this, pos.y, pos.x, text, endLine, endChar,
                                   EDIT_ACTION_DRAGDROP))
        return false;
    const CPoint end(endChar, endLine);
    // The dropped text stays selected, with the cursor at its end.
    m_ptAnchor = pos;
    SetSelection(pos, end);
    SetCursorPos(end);
    EnsureVisible(end);
    return true;
}

void CCrystalEditView::ShowDropIndicator(CPoint point)
{
    // Only the first call of a drag saves the cursor. Later calls just move the indicator, so the
    // saved position remains the one from before the drag.
    if (!m_bDropPosVisible) {
        HideCursor();
        m_ptSavedCaretPos = GetCursorPos();
        m_bDropPosVisible = true;
        m_bDropCaretShown = false;
        if (IsWindow())
            CreateCaret(2, GetLineHeight(), true);
    }
    m_ptDropPos = ClientToText(point);
    if (!IsWindow())
        return;
    // Shown and hidden by count in the window layer: each is asked only when it changes.
    if (CalculateActualOffset(m_ptDropPos.y, m_ptDropPos.x) >= m_nOffsetChar) {
        // Placed before it is shown, so that it does not appear at its former position.
        SetCaretPos(TextToClient(m_ptDropPos));
        if (!m_bDropCaretShown && ShowCaret())
            m_bDropCaretShown = true;
    } else if (m_bDropCaretShown) {
        // The drop position is scrolled off to the left: with the view starting at column 8, a
        // drop at column 3 has no place on the screen.
        HideCaret();
        m_bDropCaretShown = false;
    }
}

void CCrystalEditView::HideDropIndicator()
{
    // Several drag handlers may call this in turn; after the first call there is no saved position
    // left to restore.
    if (!m_bDropPosVisible)
        return;
    m_bDropPosVisible = false;
    m_bDropCaretShown = false;
    SetCursorPos(m_ptSavedCaretPos);
    ShowCursor();
}

// Scrolls by one line or column per call while the pointer is near an edge. The top and bottom are
// tested first, so in a corner the view scrolls vertically.
void CCrystalEditView::DoDragScroll(CPoint point)
{
    CRect client = GetViewRect();
    // The left band is measured from where the text begins, so it takes in the whole margin and
    // the first few pixels of text.
    client.left += kMarginWidth;
    // With the top at 0 and the border of 5, pointer rows 0 to 4 scroll up; with the bottom at
    // 240, rows from 235 on scroll down.
    if (point.y < client.top + kDragScrollBorder) {
        if (m_nTopLine > 0)
            ScrollToLine(m_nTopLine - 1);
    } else if (point.y >= client.bottom - kDragScrollBorder) {
        if (m_nTopLine < GetLineCount() - 1)
            ScrollToLine(m_nTopLine + 1);
    } else if (point.x < client.left + kDragScrollBorder) {
        if (m_nOffsetChar > 0)
            ScrollToChar(m_nOffsetChar - 1);
    } else if (point.x >= client.right - kDragScrollBorder) {
        if (m_nOffsetChar < GetMaxLineWidth() - 1)
            ScrollToChar(m_nOffsetChar + 1);
    } else {
        return;
    }
    if (IsWindow())
        UpdateWindow();
    // Other text now lies under a pointer that may not have moved, so the drop position is worked
    // out again.
    if (m_bDropPosVisible)
        ShowDropIndicator(point);
}

// ---- commands and window messages ----------------------------------------------------------

bool CCrystalEditView::OnCommand(UINT id)
{
    switch (id) {
    case ID_EDIT_DELETE: OnEditDelete(); return true;
    case ID_EDIT_DELETE_BACK: OnEditDeleteBack(); return true;
    case ID_EDIT_TAB: OnEditTab(); return true;
    case ID_EDIT_UNTAB: OnEditUntab(); return true;
    case ID_EDIT_SWITCH_OVRMODE: m_bOvrMode = !m_bOvrMode; return true;
    case ID_EDIT_CUT: Cut(); return true;
    case ID_EDIT_PASTE: Paste(); return true;
    case ID_EDIT_REPLACE: return true;
    case ID_EDIT_UNDO: OnEditUndo(); return true;
    case ID_EDIT_REDO: OnEditRedo(); return true;
    default: return CCrystalTextView::OnCommand(id);
    }
}

void CCrystalEditView::OnUpdateCommandUI(gui::CommandUI& ui)
{
    switch (ui.id) {
    case ID_EDIT_CUT: ui.Enable(IsSelection()); break;
    case ID_EDIT_PASTE: ui.Enable(CanPaste()); break;
    case ID_EDIT_UNDO: ui.Enable(m_pTextBuffer && m_pTextBuffer->CanUndo()); break;
    case ID_EDIT_REDO: ui.Enable(m_pTextBuffer && m_pTextBuffer->CanRedo()); break;
    case ID_EDIT_SWITCH_OVRMODE: ui.SetCheck(m_bOvrMode); break;
    case ID_INDICATOR_OVR:
        ui.SetText("OVR");
        ui.Enable(m_bOvrMode);
        break;
    case ID_EDIT_INDICATOR_COL: ui.Enable(false); break;
    case ID_EDIT_INDICATOR_READ: ui.Enable(m_pTextBuffer && m_pTextBuffer->IsReadOnly()); break;
    default: CCrystalTextView::OnUpdateCommandUI(ui); break;
    }
}

int CCrystalEditView::OnCreate()
{
    if (CCrystalTextView::OnCreate() < 0)
        return -1;
    m_pDropTarget.reset(new CEditDropTarget(this));
    // A window that cannot be registered as a drop target still opens, just without dropping. The
    // empty pointer tells OnDestroy that there is nothing to revoke.
    if (!m_pDropTarget->Register(this))
        m_pDropTarget.reset();
    // The view's own buffer when it has one (the component editors'); else the one it was
    // given before its window was made stays.
    AttachToBuffer(GetTextBuffer() ? nullptr : m_pTextBuffer);
    return 0;
}

void CCrystalEditView::OnDestroy()
{
    // The target calls into this view, so it is withdrawn before the base class takes the window's
    // state down.
    if (m_pDropTarget) {
        m_pDropTarget->Revoke();
        m_pDropTarget.reset();
    }
    CCrystalTextView::OnDestroy();
}
