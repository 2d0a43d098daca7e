// The text view's cursor commands and its selection with the mouse (see CrystalTextView.h).
#include <algorithm>
#include <cctype>

#include "platform/window/DragDrop.h"
#include "text_editor/CrystalTextView.h"
#include "text_editor/TextEditorCommands.h"

namespace {

// Letters, digits and "_" of ASCII (the program's locale is "C"). Bytes from 0x80 on are
// neither word characters nor blanks, so that the word moves and word selections take a letter
// Windows-1252 lacks whole, every byte of its UTF-8 being such a byte, as they take é.
bool IsWordChar(char c)
{
    // The cast is needed because char may be signed: a byte such as 0xE9 would reach isalnum as a
    // negative value, for which its behaviour is undefined.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Strict text order, by line and then by index: (x 9, y 2) comes before (x 0, y 3). Equal
// positions are not before each other, so callers handle them in their "else" branch.
bool Before(CPoint a, CPoint b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// OnTimer scrolls at most 3 lines a tick, so this period caps a drag's scrolling at about 30 lines
// a second.
const UINT kDragTimerPeriodMs = 100;

}  // namespace

// Gives 0 for an index outside the line. As 0 is neither a word character nor a blank, a loop that
// passes over other characters must check its own bounds or it would run on past the end.
char CCrystalTextView::CharAt(int line, int index)
{
    if (index < 0 || index >= GetLineLength(line))
        return 0;
    return GetLineChars(line)[index];
}

// ---- cursor movement -----------------------------------------------------------------------

void CCrystalTextView::FinishMove(bool extend, bool keepColumn)
{
    // Vertical moves pass keepColumn so that the wanted column outlives short lines: from column
    // 20 through a line of 5 columns, the cursor returns to column 20 on the next long line. Other
    // moves take the column afresh.
    if (!keepColumn)
        m_nIdealCharPos = CalculateActualOffset(m_ptCursorPos.y, m_ptCursorPos.x);
    EnsureVisible(m_ptCursorPos);
    UpdateCaret();
    // A plain move brings the anchor to the cursor, which makes the selection empty. An extending
    // move leaves the anchor, so the selection runs from there to the new cursor.
    if (!extend)
        m_ptAnchor = m_ptCursorPos;
    SetSelection(m_ptAnchor, m_ptCursorPos);
}

// A plain move with a selection only goes to the start of the selection, without a further step.
// From x 0 the cursor goes to the end of the line above, and at the start of the text it stays.
void CCrystalTextView::MoveLeft(bool extend)
{
    PrepareSelBounds();
    if (m_ptDrawSelStart != m_ptDrawSelEnd && !extend) {
        m_ptCursorPos = m_ptDrawSelStart;
    } else if (m_ptCursorPos.x == 0) {
        if (m_ptCursorPos.y > 0) {
            m_ptCursorPos.y--;
            m_ptCursorPos.x = GetLineLength(m_ptCursorPos.y);
        }
    } else {
        // x counts bytes, so taking 1 off could leave the cursor between the bytes of a letter
        // held as UTF-8.
        m_ptCursorPos.x = LetterBefore(m_ptCursorPos.y, m_ptCursorPos.x);
    }
    FinishMove(extend);
}

// The mirror of MoveLeft: a selection collapses to its end, and the end of a line leads to x 0 of
// the next. At the end of the last line the cursor stays.
void CCrystalTextView::MoveRight(bool extend)
{
    PrepareSelBounds();
    if (m_ptDrawSelStart != m_ptDrawSelEnd && !extend) {
        m_ptCursorPos = m_ptDrawSelEnd;
    } else if (m_ptCursorPos.x >= GetLineLength(m_ptCursorPos.y)) {
        if (m_ptCursorPos.y < GetLineCount() - 1) {
            m_ptCursorPos.y++;
            m_ptCursorPos.x = 0;
        }
    } else {
        m_ptCursorPos.x = LetterEnd(m_ptCursorPos.y, m_ptCursorPos.x);
    }
    FinishMove(extend);
}

// Passes the blanks before the cursor, then one run of either word characters or other non-blanks.
// In "foo  += bar" it goes from x 8 to 5 and then to 0. From x 0 it goes on from the end of the
// line above, but no further than that one line: if it is blank, the cursor stops at its start.
void CCrystalTextView::MoveWordLeft(bool extend)
{
    PrepareSelBounds();
    if (m_ptDrawSelStart != m_ptDrawSelEnd && !extend) {
        // Without extend, MoveLeft collapses the selection to its start and calls FinishMove
        // itself, so nothing may follow here.
        MoveLeft(extend);
        return;
    }
    // A reference, so the loops below move the cursor itself and FinishMove sees the result.
    CPoint& p = m_ptCursorPos;
    if (p.x == 0) {
        if (p.y == 0) {
            FinishMove(extend);
            return;
        }
        p.y--;
        p.x = GetLineLength(p.y);
    }
    while (p.x > 0 && IsBlank(CharAt(p.y, p.x - 1)))
        p.x--;
    if (p.x > 0 && IsWordChar(CharAt(p.y, p.x - 1))) {
        while (p.x > 0 && IsWordChar(CharAt(p.y, p.x - 1)))
            p.x--;
    } else {
        while (p.x > 0 && !IsWordChar(CharAt(p.y, p.x - 1)) && !IsBlank(CharAt(p.y, p.x - 1)))
            p.x--;
    }
    FinishMove(extend);
}

// Passes the run at the cursor first and the blanks after it, so it stops where the next run
// begins: in "foo  += bar" it goes from x 0 to 5 and then to 8. On a blank only the blanks are
// passed. From the end of a line it also passes the first run of the next: before "foo bar" it
// lands on x 4 of that line.
void CCrystalTextView::MoveWordRight(bool extend)
{
    PrepareSelBounds();
    if (m_ptDrawSelStart != m_ptDrawSelEnd && !extend) {
        MoveRight(extend);
        return;
    }
    CPoint& p = m_ptCursorPos;
    if (p.x >= GetLineLength(p.y)) {
        if (p.y >= GetLineCount() - 1) {
            FinishMove(extend);
            return;
        }
        p.y++;
        p.x = 0;
    }
    // Read only now, since p.y may just have gone to the next line.
    const int length = GetLineLength(p.y);
    if (p.x < length && IsWordChar(CharAt(p.y, p.x))) {
        while (p.x < length && IsWordChar(CharAt(p.y, p.x)))
            p.x++;
    } else {
        while (p.x < length && !IsWordChar(CharAt(p.y, p.x)) && !IsBlank(CharAt(p.y, p.x)))
            p.x++;
    }
    while (p.x < length && IsBlank(CharAt(p.y, p.x)))
        p.x++;
    FinishMove(extend);
}

// With a selection, a plain move goes up from the line where the selection starts. On the first
// line the cursor keeps its x instead of going to the start.
void CCrystalTextView::MoveUp(bool extend)
{
    PrepareSelBounds();
    if (m_ptDrawSelStart != m_ptDrawSelEnd && !extend)
        m_ptCursorPos = m_ptDrawSelStart;
    if (m_ptCursorPos.y > 0) {
        // A negative column means that none is known. It has to be worked out before y changes,
        // while x still belongs to this line.
        if (m_nIdealCharPos < 0)
            m_nIdealCharPos = CalculateActualOffset(m_ptCursorPos.y, m_ptCursorPos.x);
        m_ptCursorPos.y--;
        // On a shorter line the cursor stops at the end, while m_nIdealCharPos keeps the wanted
        // column for the next vertical move.
        m_ptCursorPos.x = std::min(ApproxActualOffset(m_ptCursorPos.y, m_nIdealCharPos),
                                   GetLineLength(m_ptCursorPos.y));
    }
    FinishMove(extend, true);
}

// The mirror of MoveUp, going down from the line where a selection ends. On the last line the
// cursor does not step further.
void CCrystalTextView::MoveDown(bool extend)
{
    PrepareSelBounds();
    if (m_ptDrawSelStart != m_ptDrawSelEnd && !extend)
        m_ptCursorPos = m_ptDrawSelEnd;
    if (m_ptCursorPos.y < GetLineCount() - 1) {
        if (m_nIdealCharPos < 0)
            m_nIdealCharPos = CalculateActualOffset(m_ptCursorPos.y, m_ptCursorPos.x);
        m_ptCursorPos.y++;
        m_ptCursorPos.x = std::min(ApproxActualOffset(m_ptCursorPos.y, m_nIdealCharPos),
                                   GetLineLength(m_ptCursorPos.y));
    }
    FinishMove(extend, true);
}

void CCrystalTextView::MovePageUp(bool extend)
{
    const int step = GetScreenLines() - 1;
    ScrollToLine(std::max(0, m_nTopLine - step));
    m_ptCursorPos.y = std::max(0, m_ptCursorPos.y - step);
    m_ptCursorPos.x = std::min(m_ptCursorPos.x, GetLineLength(m_ptCursorPos.y));
    // x was carried over from another line, so here it may fall inside a letter of several bytes.
    m_ptCursorPos = LetterStart(m_ptCursorPos);
    FinishMove(extend);
}

void CCrystalTextView::MovePageDown(bool extend)
{
    const int step = GetScreenLines() - 1;
    const int last = GetLineCount() - 1;
    // The limit is the last line itself, so paging may ask for that line as the top one.
    ScrollToLine(std::min(m_nTopLine + step, last));
    m_ptCursorPos.y = std::min(last, m_ptCursorPos.y + step);
    m_ptCursorPos.x = std::min(m_ptCursorPos.x, GetLineLength(m_ptCursorPos.y));
    m_ptCursorPos = LetterStart(m_ptCursorPos);
    FinishMove(extend);
}

// Switches between the first non-blank and x 0: in a line indented by 4 the cursor goes from x 9
// to 4, then to 0, then to 4 again. In an empty or wholly blank line "first" equals the length,
// and the cursor goes to 0.
void CCrystalTextView::MoveHome(bool extend)
{
    const int length = GetLineLength(m_ptCursorPos.y);
    int first = 0;
    while (first < length && IsBlank(CharAt(m_ptCursorPos.y, first)))
        first++;
    m_ptCursorPos.x = (first == length || m_ptCursorPos.x == first) ? 0 : first;
    FinishMove(extend);
}

void CCrystalTextView::MoveEnd(bool extend)
{
    m_ptCursorPos.x = GetLineLength(m_ptCursorPos.y);
    FinishMove(extend);
}

void CCrystalTextView::MoveCtrlHome(bool extend)
{
    m_ptCursorPos = CPoint(0, 0);
    FinishMove(extend);
}

void CCrystalTextView::MoveCtrlEnd(bool extend)
{
    const int last = GetLineCount() - 1;
    m_ptCursorPos = CPoint(GetLineLength(last), last);
    FinishMove(extend);
}

// Moves only the view; cursor and selection stay, even if the cursor leaves the window. FinishMove
// would be wrong here, as its EnsureVisible is there to bring the cursor back into view. The caret
// still needs an update, because its line has moved on the screen.
void CCrystalTextView::ScrollUp()
{
    if (m_nTopLine > 0) {
        ScrollToLine(m_nTopLine - 1);
        UpdateCaret();
    }
}

void CCrystalTextView::ScrollDown()
{
    if (m_nTopLine < GetLineCount() - 1) {
        ScrollToLine(m_nTopLine + 1);
        UpdateCaret();
    }
}

// Does not go through FinishMove, which would move the anchor to the cursor or ask for the end of
// the text to be made visible.
void CCrystalTextView::SelectAll()
{
    const int last = GetLineCount() - 1;
    m_ptCursorPos = CPoint(GetLineLength(last), last);
    // The anchor stays at the start, so that an extending move shrinks the selection.
    m_ptAnchor = CPoint(0, 0);
    m_nIdealCharPos = CalculateActualOffset(m_ptCursorPos.y, m_ptCursorPos.x);
    SetSelection(m_ptAnchor, m_ptCursorPos);
    UpdateCaret();
}

bool CCrystalTextView::OnMoveCommand(UINT id)
{
    if (id == ID_EDIT_SELECT_ALL) {
        SelectAll();
        return true;
    }
    // The ids must be consecutive for this test and the next line to hold. The test also keeps the
    // unsigned subtraction below from wrapping round.
    if (id < ID_EDIT_CHAR_LEFT || id > ID_EDIT_EXT_TEXT_END)
        return false;
    // Plain and extending ids take turns, so an extending one lies at an odd distance from
    // ID_EDIT_CHAR_LEFT. The two scroll ids have no extending form and are excepted; an id added
    // inside the range must not upset the pairs after it.
    const bool extend = id != ID_EDIT_SCROLL_UP && id != ID_EDIT_SCROLL_DOWN && (id - ID_EDIT_CHAR_LEFT) % 2 == 1;
    switch (id) {
    case ID_EDIT_CHAR_LEFT:
    case ID_EDIT_EXT_CHAR_LEFT: MoveLeft(extend); break;
    case ID_EDIT_CHAR_RIGHT:
    case ID_EDIT_EXT_CHAR_RIGHT: MoveRight(extend); break;
    case ID_EDIT_WORD_LEFT:
    case ID_EDIT_EXT_WORD_LEFT: MoveWordLeft(extend); break;
    case ID_EDIT_WORD_RIGHT:
    case ID_EDIT_EXT_WORD_RIGHT: MoveWordRight(extend); break;
    case ID_EDIT_LINE_UP:
    case ID_EDIT_EXT_LINE_UP: MoveUp(extend); break;
    case ID_EDIT_LINE_DOWN:
    case ID_EDIT_EXT_LINE_DOWN: MoveDown(extend); break;
    case ID_EDIT_SCROLL_UP: ScrollUp(); break;
    case ID_EDIT_SCROLL_DOWN: ScrollDown(); break;
    case ID_EDIT_PAGE_UP:
    case ID_EDIT_EXT_PAGE_UP: MovePageUp(extend); break;
    case ID_EDIT_PAGE_DOWN:
    case ID_EDIT_EXT_PAGE_DOWN: MovePageDown(extend); break;
    case ID_EDIT_LINE_END:
    case ID_EDIT_EXT_LINE_END: MoveEnd(extend); break;
    case ID_EDIT_HOME:
    case ID_EDIT_EXT_HOME: MoveHome(extend); break;
    case ID_EDIT_TEXT_BEGIN:
    case ID_EDIT_EXT_TEXT_BEGIN: MoveCtrlHome(extend); break;
    case ID_EDIT_TEXT_END:
    case ID_EDIT_EXT_TEXT_END: MoveCtrlEnd(extend); break;
    default: return false;
    }
    return true;
}

// ---- words ---------------------------------------------------------------------------------

CPoint CCrystalTextView::WordToLeft(CPoint position)
{
    // Never leaves the line, and returns the position unchanged if no word character stands just
    // before it. In "foo bar", x 5 gives 4, and WordToRight gives 7.
    while (position.x > 0 && IsWordChar(CharAt(position.y, position.x - 1)))
        position.x--;
    return position;
}

CPoint CCrystalTextView::WordToRight(CPoint position)
{
    const int length = GetLineLength(position.y);
    while (position.x < length && IsWordChar(CharAt(position.y, position.x)))
        position.x++;
    return position;
}

// ---- the mouse -----------------------------------------------------------------------------

void CCrystalTextView::BeginDragSelection(bool wordMode, bool lineMode)
{
    // The capture lets moves and the release arrive from outside the window. The timer covers a
    // pointer that rests out there, when no moves come to drive the scrolling.
    SetCapture();
    m_nDragSelTimer = SetTimer(kDragTimer, kDragTimerPeriodMs);
    m_bDragSelection = true;
    m_bWordSelection = wordMode;
    m_bLineSelection = lineMode;
}

// Builds the selection anew from the anchor and the pointer on each move, release or timer scroll,
// so dragging back shrinks it. The anchor itself is never changed here.
void CCrystalTextView::DragSelectionTo(CPoint point)
{
    const bool onMargin = point.x < kMarginWidth;
    CPoint pos = PointerToText(point);
    const int last = GetLineCount() - 1;
    // The start of the line after a line (the end of the text after the last line).
    auto lineAfter = [&](int line) {
        return line >= last ? CPoint(GetLineLength(last), last) : CPoint(0, line + 1);
    };
    if (m_bLineSelection) {
        if (onMargin) {
            CPoint start, end;
            if (pos.y < m_ptAnchor.y) {
                start = CPoint(0, pos.y);
                end = lineAfter(m_ptAnchor.y);
                m_ptCursorPos = start;
            } else {
                start = CPoint(0, m_ptAnchor.y);
                end = lineAfter(pos.y);
                m_ptCursorPos = end;
            }
            UpdateCaret();
            SetSelection(start, end);
            return;
        }
        // Out of the margin the drag goes on by characters.
        m_bLineSelection = false;
        m_bWordSelection = false;
        gui::SetCursor(IDC_IBEAM);
    }
    CPoint start = m_ptAnchor, end = pos;
    if (m_bWordSelection) {
        // Both ends are widened outwards, so the anchor's word stays selected in either direction.
        // In "one two three" with the anchor at x 5, a pointer at x 1 selects 0 to 7 and one at x
        // 9 selects 4 to 13. The cursor stays at the pointer, not at the word's edge.
        if (Before(pos, m_ptAnchor)) {
            start = WordToLeft(pos);
            end = WordToRight(m_ptAnchor);
        } else {
            start = WordToLeft(m_ptAnchor);
            end = WordToRight(pos);
        }
    }
    m_ptCursorPos = pos;
    UpdateCaret();
    SetSelection(start, end);
}

// A press in the margin selects by lines, or the whole text with Ctrl. A press inside the
// selection decides nothing yet: OnMouseMove turns it into a text drag, or OnLButtonUp into a
// plain click. Elsewhere it starts a selection by characters, or by words with Ctrl. Shift keeps
// the old anchor.
void CCrystalTextView::OnLButtonDown(UINT flags, CPoint point)
{
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool control = (flags & MK_CONTROL) != 0;
    // OnTimer may fire before the first move of the drag and reads the pointer from here.
    m_ptLastPointer = point;
    if (point.x < kMarginWidth) {
        if (control) {
            SelectAll();
            return;
        }
        m_ptCursorPos = PointerToText(point);
        m_ptCursorPos.x = 0;
        if (!shift)
            m_ptAnchor = m_ptCursorPos;
        const int last = GetLineCount() - 1;
        const CPoint start = m_ptAnchor.y >= last ? CPoint(GetLineLength(last), last) : CPoint(0, m_ptAnchor.y + 1);
        m_nIdealCharPos = 0;
        UpdateCaret();
        EnsureVisible(m_ptCursorPos);
        SetSelection(start, m_ptCursorPos);
        BeginDragSelection(false, true);
        return;
    }
    if (IsInsideSelection(ClientToText(point))) {
        m_bPreparingToDrag = true;
        return;
    }
    m_ptCursorPos = PointerToText(point);
    if (!shift)
        m_ptAnchor = m_ptCursorPos;
    CPoint start = m_ptAnchor, end = m_ptCursorPos;
    // The same widening as in DragSelectionTo, so the first move of the drag does not change what
    // the press selected.
    if (control) {
        if (Before(m_ptCursorPos, m_ptAnchor)) {
            start = WordToLeft(m_ptCursorPos);
            end = WordToRight(m_ptAnchor);
        } else {
            start = WordToLeft(m_ptAnchor);
            end = WordToRight(m_ptCursorPos);
        }
    }
    m_nIdealCharPos = CalculateActualOffset(m_ptCursorPos.y, m_ptCursorPos.x);
    UpdateCaret();
    EnsureVisible(m_ptCursorPos);
    SetSelection(start, end);
    BeginDragSelection(control, false);
}

void CCrystalTextView::OnMouseMove(UINT, CPoint point)
{
    if (m_bDragSelection) {
        m_ptLastPointer = point;
        DragSelectionTo(point);
        return;
    }
    if (!m_bPreparingToDrag)
        return;
    // A press inside the selection, then a move: the selected text is dragged out.
    m_bPreparingToDrag = false;
    CString text;
    // The flag is already cleared, so after a failure further moves of this press do not try
    // again.
    if (!CopyTextToGlobal(text))
        return;
    m_bDraggingText = true;
    // Changes to this buffer up to EndUndoGroup, whether from a drop into this view or from
    // OnTextDragged, fall into one undo group.
    if (m_pTextBuffer)
        m_pTextBuffer->BeginUndoGroup();
    const DWORD effect = DoDragDrop(text, DWORD(GetDropEffects()));
    if (effect != gui::DROPEFFECT_NONE)
        OnTextDragged(int(effect));
    m_bDraggingText = false;
    if (m_pTextBuffer)
        m_pTextBuffer->EndUndoGroup(this);
}

DWORD CCrystalTextView::DoDragDrop(const CString& text, DWORD effects)
{
    return gui::DoDragDropText(this, text, effects);
}

void CCrystalTextView::OnLButtonUp(UINT, CPoint point)
{
    if (m_bDragSelection) {
        m_ptLastPointer = point;
        // The release may be at a point no move has reported, so it is applied while the drag is
        // still on.
        DragSelectionTo(point);
        EnsureVisible(m_ptCursorPos);
        EndDragSelection();
    }
    if (m_bPreparingToDrag) {
        // Pressed inside the selection and released without a drag: the cursor goes there.
        m_bPreparingToDrag = false;
        const CPoint pos = PointerToText(point);
        m_ptCursorPos = pos;
        m_ptAnchor = pos;
        m_nIdealCharPos = CalculateActualOffset(pos.y, pos.x);
        SetSelection(pos, pos);
        EnsureVisible(pos);
        UpdateCaret();
    }
}

// The anchor is the point clicked, not the word's start; DragSelectionTo widens from it if the
// drag goes on. Away from a word both ends equal that point and the selection is empty.
void CCrystalTextView::OnLButtonDblClk(UINT, CPoint point)
{
    if (m_bDragSelection)
        return;
    // Left set, this would make OnLButtonUp collapse the word just selected.
    m_bPreparingToDrag = false;
    m_ptLastPointer = point;
    const CPoint pos = PointerToText(point);
    m_ptAnchor = pos;
    const CPoint start = WordToLeft(pos);
    const CPoint end = WordToRight(pos);
    m_ptCursorPos = end;
    m_nIdealCharPos = CalculateActualOffset(end.y, end.x);
    UpdateCaret();
    EnsureVisible(end);
    SetSelection(start, end);
    BeginDragSelection(true, false);
}

// A press inside the selection leaves it as it is; elsewhere the selection is dropped and the
// cursor goes to the pointer.
void CCrystalTextView::OnRButtonDown(UINT, CPoint point)
{
    const CPoint pos = PointerToText(point);
    if (IsInsideSelection(pos))
        return;
    m_ptCursorPos = pos;
    m_ptAnchor = pos;
    m_nIdealCharPos = CalculateActualOffset(pos.y, pos.x);
    SetSelection(pos, pos);
    EnsureVisible(pos);
    UpdateCaret();
}

void CCrystalTextView::OnTimer(UINT_PTR id)
{
    if (id != kDragTimer || !m_bDragSelection)
        return;
    // The pointer where the drag last saw it: the view holds the capture, so it hears every
    // move, inside the window or out.
    const CPoint pt = m_ptLastPointer;
    const CRect client = GetClientRect();
    const int lineHeight = GetLineHeight();
    bool scrolled = false;
    int top = m_nTopLine;
    // One line a tick near the edge, three when further off than a line's height: with lines of 16
    // and the top at 0, y -10 scrolls by 1 and y -20 by 3. The bottom edge itself already counts
    // as outside.
    if (pt.y < client.top)
        top -= pt.y < client.top - lineHeight ? 3 : 1;
    else if (pt.y >= client.bottom)
        top += pt.y >= client.bottom + lineHeight ? 3 : 1;
    top = std::max(0, std::min(top, GetLineCount() - 1));
    if (top != m_nTopLine) {
        ScrollToLine(top);
        scrolled = true;
    }
    int first = m_nOffsetChar;
    if (pt.x < client.left)
        first--;
    else if (pt.x >= client.right)
        first++;
    // The outer max comes last so that a text of no width, where the upper limit is -1, still
    // gives 0.
    first = std::max(0, std::min(first, GetMaxLineWidth() - 1));
    if (first != m_nOffsetChar) {
        ScrollToChar(first);
        scrolled = true;
    }
    if (scrolled) {
        // Whole lines, words or characters, as the drag selects.
        DragSelectionTo(pt);
    }
}

// The capture is also asked for directly, so a notice that comes while this view holds it does not
// end the drag.
void CCrystalTextView::OnCaptureChanged(gui::Window* newOwner)
{
    // Another window took the mouse: the drag cannot go on.
    if (newOwner != this && m_bDragSelection && gui::Window::GetCapture() != this)
        EndDragSelection();
}
