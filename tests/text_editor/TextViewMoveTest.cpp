// The text view's cursor commands over small texts (without a window: a substitute client
// area of ten screen lines), and its mouse selection in a real window driven by synthetic
// mouse messages, with the drag timer's ticks sent by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/App.h"
#include "platform/window/DragDrop.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

// One command and where it leaves the cursor and the (ordered) selection.
struct SMoveStep {
    UINT command;
    CPoint cursor;
    CPoint selStart, selEnd;
};

struct SMoveCase {
    const char* name;
    TextLines lines;
    CPoint anchor, cursor;  // the selection before: anchor to cursor
    std::vector<SMoveStep> steps;
    int topLine = 0;
};

// A step that leaves the selection empty at the cursor.
SMoveStep To(UINT command, CPoint cursor)
{
    return {command, cursor, cursor, cursor};
}

SMoveStep Sel(UINT command, CPoint cursor, CPoint start, CPoint end)
{
    return {command, cursor, start, end};
}

// A view of the lines without a window, ten lines high and 40 columns wide.
struct MoveFixture {
    CCrystalTextBuffer buffer;
    CCrystalTextView view;
    explicit MoveFixture(const TextLines& lines)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        view.AttachToBuffer(&buffer);
        view.SetSubstituteClientRect(CRect(0, 0, CCrystalTextView::kMarginWidth + 40 * view.GetCharWidth(),
                                           10 * view.GetLineHeight()));
    }
};

TextLines Numbered(int count)
{
    TextLines lines;
    for (int l = 0; l < count; ++l)
        lines.push_back("line " + std::to_string(l));
    return lines;
}

}  // namespace

TEST(TextViewMove, CommandTable)
{
    const SMoveCase cases[] = {
        {"line home goes to the first non-blank, then to column 0",
         {"    abc"}, {2, 0}, {2, 0},
         {To(ID_EDIT_HOME, {4, 0}), To(ID_EDIT_HOME, {0, 0}), To(ID_EDIT_HOME, {4, 0})}},
        {"line home on a line of blanks goes to column 0", {"   "}, {2, 0}, {2, 0}, {To(ID_EDIT_HOME, {0, 0})}},
        {"line up and down keep the remembered column",
         {"0123456789ab", "abc", "0123456789abcdef", ""}, {10, 0}, {10, 0},
         {To(ID_EDIT_LINE_DOWN, {3, 1}), To(ID_EDIT_LINE_DOWN, {10, 2}), To(ID_EDIT_LINE_DOWN, {0, 3}),
          To(ID_EDIT_LINE_UP, {10, 2}), To(ID_EDIT_LINE_UP, {3, 1}), To(ID_EDIT_LINE_UP, {10, 0}),
          To(ID_EDIT_LINE_UP, {10, 0})}},
        {"a horizontal move sets the remembered column anew",
         {"0123456789", "abc", "0123456789"}, {8, 0}, {8, 0},
         {To(ID_EDIT_LINE_DOWN, {3, 1}), To(ID_EDIT_CHAR_LEFT, {2, 1}), To(ID_EDIT_LINE_DOWN, {2, 2})}},
        {"the remembered column counts screen columns over tabs",
         {"\tabcdef", "ab\tcd"}, {2, 0}, {2, 0}, {To(ID_EDIT_LINE_DOWN, {4, 1})}},
        {"word right and left over blanks", {"foo  bar"}, {0, 0}, {0, 0},
         {To(ID_EDIT_WORD_RIGHT, {5, 0}), To(ID_EDIT_WORD_RIGHT, {8, 0}), To(ID_EDIT_WORD_LEFT, {5, 0}),
          To(ID_EDIT_WORD_LEFT, {0, 0}), To(ID_EDIT_WORD_LEFT, {0, 0})}},
        {"words stop at runs of other characters", {"a+=b_2 (x)"}, {0, 0}, {0, 0},
         {To(ID_EDIT_WORD_RIGHT, {1, 0}), To(ID_EDIT_WORD_RIGHT, {3, 0}), To(ID_EDIT_WORD_RIGHT, {7, 0}),
          To(ID_EDIT_WORD_RIGHT, {8, 0}), To(ID_EDIT_WORD_RIGHT, {9, 0}), To(ID_EDIT_WORD_LEFT, {8, 0}),
          To(ID_EDIT_WORD_LEFT, {7, 0}), To(ID_EDIT_WORD_LEFT, {3, 0})}},
        {"words cross line ends", {"ab cd", "  ef gh"}, {5, 0}, {5, 0},
         {To(ID_EDIT_WORD_RIGHT, {2, 1}), To(ID_EDIT_WORD_LEFT, {0, 1}), To(ID_EDIT_WORD_LEFT, {3, 0})}},
        {"word right at the end of the last line stays", {"ab"}, {2, 0}, {2, 0}, {To(ID_EDIT_WORD_RIGHT, {2, 0})}},
        {"character moves stay at the ends of the text", {"ab", "cd"}, {0, 0}, {0, 0},
         {To(ID_EDIT_CHAR_LEFT, {0, 0}), To(ID_EDIT_TEXT_END, {2, 1}), To(ID_EDIT_CHAR_RIGHT, {2, 1}),
          To(ID_EDIT_CHAR_LEFT, {1, 1}), To(ID_EDIT_CHAR_LEFT, {0, 1}), To(ID_EDIT_CHAR_LEFT, {2, 0}),
          To(ID_EDIT_CHAR_RIGHT, {0, 1}), To(ID_EDIT_TEXT_BEGIN, {0, 0}), To(ID_EDIT_LINE_END, {2, 0})}},
        {"character left and right collapse a selection to its ends", {"abcdef", "ghi"}, {1, 0}, {2, 1},
         {To(ID_EDIT_CHAR_LEFT, {1, 0})}},
        {"character right collapses a selection made backwards to its end", {"abcdef", "ghi"}, {2, 1}, {1, 0},
         {To(ID_EDIT_CHAR_RIGHT, {2, 1})}},
        {"word moves collapse a selection as character moves do", {"abc def"}, {5, 0}, {1, 0},
         {To(ID_EDIT_WORD_RIGHT, {5, 0})}},
        {"line down from a selection starts at its end", {"abcdef", "ghijkl", "mnopqr"}, {1, 0}, {4, 1},
         {To(ID_EDIT_LINE_DOWN, {4, 2})}},
        {"extending moves extend from the anchor", {"abcdef", "ghi"}, {2, 0}, {2, 0},
         {Sel(ID_EDIT_EXT_CHAR_RIGHT, {3, 0}, {2, 0}, {3, 0}), Sel(ID_EDIT_EXT_LINE_DOWN, {3, 1}, {2, 0}, {3, 1}),
          Sel(ID_EDIT_EXT_TEXT_BEGIN, {0, 0}, {0, 0}, {2, 0}), Sel(ID_EDIT_EXT_WORD_RIGHT, {6, 0}, {2, 0}, {6, 0}),
          To(ID_EDIT_CHAR_LEFT, {2, 0})}},
        {"select all", {"ab", "cde"}, {1, 0}, {1, 0},
         {Sel(ID_EDIT_SELECT_ALL, {3, 1}, {0, 0}, {3, 1}), Sel(ID_EDIT_EXT_CHAR_LEFT, {2, 1}, {0, 0}, {2, 1})}},
        {"page down and up move the top line and the cursor by screen lines - 1",
         Numbered(50), {3, 25}, {3, 25},
         {To(ID_EDIT_PAGE_DOWN, {3, 34}), To(ID_EDIT_PAGE_UP, {3, 25}), To(ID_EDIT_PAGE_UP, {3, 16})}, 20},
        {"page up stops at the first line", Numbered(50), {6, 5}, {6, 5}, {To(ID_EDIT_PAGE_UP, {6, 0})}, 3},
        {"page down stops at the last line and holds the index to its length", Numbered(12), {6, 5}, {6, 5},
         {To(ID_EDIT_PAGE_DOWN, {6, 11}), To(ID_EDIT_PAGE_DOWN, {6, 11})}},
        {"scrolling by a line leaves cursor and selection", Numbered(50), {1, 4}, {3, 5},
         {Sel(ID_EDIT_SCROLL_DOWN, {3, 5}, {1, 4}, {3, 5}), Sel(ID_EDIT_SCROLL_UP, {3, 5}, {1, 4}, {3, 5})}, 2},
    };
    for (const SMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        MoveFixture f(c.lines);
        CCrystalTextView& v = f.view;
        v.ScrollToLine(c.topLine);
        v.SetCursorPos(c.cursor);
        v.SetAnchor(c.anchor);
        v.SetSelection(c.anchor, c.cursor);
        int step = 0;
        for (const SMoveStep& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(step++));
            ASSERT_TRUE(v.OnCommand(s.command));
            CPoint start, end;
            v.GetSelection(start, end);
            EXPECT_EQ(v.GetCursorPos(), s.cursor);
            EXPECT_EQ(start, s.selStart);
            EXPECT_EQ(end, s.selEnd);
        }
    }
}

// Every extending twin leaves the cursor where its plain twin does, with the selection from
// the anchor to it; the plain one leaves no selection.
TEST(TextViewMove, EveryExtendingTwinExtendsFromTheAnchor)
{
    const TextLines lines = {"alpha beta", "  gamma delta", "epsilon", "zeta eta theta"};
    for (UINT plain = ID_EDIT_CHAR_LEFT; plain < ID_EDIT_EXT_TEXT_END; plain += 2) {
        if (plain == ID_EDIT_SCROLL_UP)
            continue;
        SCOPED_TRACE("command " + std::to_string(plain));
        const CPoint from(4, 1);
        MoveFixture a(lines), b(lines);
        for (CCrystalTextView* v : {&a.view, &b.view}) {
            v->SetCursorPos(from);
            v->SetAnchor(from);
            v->SetSelection(from, from);
        }
        a.view.OnCommand(plain);
        b.view.OnCommand(plain + 1);
        const CPoint moved = a.view.GetCursorPos();
        EXPECT_EQ(b.view.GetCursorPos(), moved);
        EXPECT_FALSE(a.view.IsSelection());
        EXPECT_EQ(b.view.GetAnchor(), from);
        CPoint start, end;
        b.view.GetSelection(start, end);
        const bool backwards = moved.y < from.y || (moved.y == from.y && moved.x < from.x);
        EXPECT_EQ(start, backwards ? moved : from);
        EXPECT_EQ(end, backwards ? from : moved);
        EXPECT_NE(moved, from);
    }
}

// Without a buffer the commands move nothing and do not fail.
TEST(TextViewMove, WithoutABufferNothingMoves)
{
    CCrystalTextView v;
    v.SetSubstituteClientRect(CRect(0, 0, 200, 200));
    for (UINT id = ID_EDIT_CHAR_LEFT; id <= ID_EDIT_EXT_TEXT_END; ++id) {
        EXPECT_TRUE(v.OnCommand(id));
        EXPECT_EQ(v.GetCursorPos(), CPoint(0, 0)) << id;
    }
    EXPECT_TRUE(v.OnCommand(ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(v.IsSelection());
}

// ---- the mouse -----------------------------------------------------------------------------

namespace {

class CMouseView : public CCrystalTextView {
public:
    UINT_PTR DragTimer() const { return m_nDragSelTimer; }
    int drags = 0;  // texts offered to drag and drop
    DWORD DoDragDrop(const CString&, DWORD) override
    {
        drags++;
        return gui::DROPEFFECT_NONE;
    }
};

// A frame with a view of 40 lines in a window ten lines high.
struct MouseFixture {
    gui::FrameWindow frame;
    CCrystalTextBuffer buffer;
    CMouseView view;
    int lh = 0, cw = 0;
    explicit MouseFixture(const TextLines& lines)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        EXPECT_TRUE(frame.Create("Mouse", CRect(0, 0, 500, 400)));
        const int height = 10 * view.GetLineHeight();
        EXPECT_TRUE(view.Create(&frame, CRect(10, 10, 10 + 4 + 30 * view.GetCharWidth(), 10 + height)));
        view.AttachToBuffer(&buffer);
        zvtest::RunGuiUntil([&] { return view.IsWindowVisible(); });
        lh = view.GetLineHeight();
        cw = view.GetCharWidth();
    }
    // A point on the left part of the character at a text position (no scrolling).
    CPoint At(CPoint position) { return view.TextToClient(position) + CSize(1, lh / 2); }
    CPoint Margin(int line) { return CPoint(1, line * lh + lh / 2); }
    void ExpectSelection(CPoint start, CPoint end)
    {
        CPoint s, e;
        view.GetSelection(s, e);
        EXPECT_EQ(s, start);
        EXPECT_EQ(e, end);
    }
    bool Dragging() { return view.IsDragSelecting() && gui::Window::GetCapture() == &view && view.DragTimer() != 0; }
    bool Idle() { return !view.IsDragSelecting() && gui::Window::GetCapture() != &view && view.DragTimer() == 0; }
};

TextLines Words()
{
    TextLines lines = {"alpha beta gamma", "delta epsilon", "zeta"};
    for (int l = 3; l < 40; ++l)
        lines.push_back("row " + std::to_string(l) + " of the text");
    return lines;
}

}  // namespace

// Clicks in the margin select whole lines; with Ctrl the whole text; a drag in the margin
// selects the lines between, in either order.
TEST(TextViewMouse, MarginSelectsWholeLines)
{
    NEED_GUI();
    MouseFixture f(Words());
    CMouseView& v = f.view;
    v.OnLButtonDown(MK_LBUTTON, f.Margin(1));
    EXPECT_TRUE(f.Dragging());
    f.ExpectSelection({0, 1}, {0, 2});
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 1));
    v.OnMouseMove(MK_LBUTTON, f.Margin(4));
    f.ExpectSelection({0, 1}, {0, 5});
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 5));
    v.OnMouseMove(MK_LBUTTON, f.Margin(0));
    f.ExpectSelection({0, 0}, {0, 2});
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 0));
    v.OnLButtonUp(0, f.Margin(0));
    f.ExpectSelection({0, 0}, {0, 2});
    EXPECT_TRUE(f.Idle());

    // Shift extends from the anchor's line; the last line runs to the end of the text.
    v.OnLButtonDown(MK_LBUTTON, f.Margin(2));
    v.OnLButtonUp(0, f.Margin(2));
    v.ScrollToLine(30);
    v.OnLButtonDown(MK_LBUTTON | MK_SHIFT, f.Margin(9));
    v.OnMouseMove(MK_LBUTTON, f.Margin(9));
    const int last = f.buffer.GetLineCount() - 1;
    f.ExpectSelection({0, 2}, {f.buffer.GetLineLength(last), last});
    v.OnLButtonUp(0, f.Margin(9));
    v.ScrollToLine(0);

    // Out of the margin the drag goes on by characters.
    v.OnLButtonDown(MK_LBUTTON, f.Margin(1));
    v.OnMouseMove(MK_LBUTTON, f.At({3, 2}));
    f.ExpectSelection({0, 1}, {3, 2});
    v.OnLButtonUp(0, f.At({3, 2}));

    v.OnLButtonDown(MK_LBUTTON | MK_CONTROL, f.Margin(2));
    f.ExpectSelection({0, 0}, {f.buffer.GetLineLength(last), last});
    EXPECT_TRUE(f.Idle());
}

// A click places the cursor and the anchor, Shift extends, Ctrl selects whole words; a double
// click selects the word and drags on by words.
TEST(TextViewMouse, ClicksWordsAndDoubleClicks)
{
    NEED_GUI();
    MouseFixture f(Words());
    CMouseView& v = f.view;
    v.OnLButtonDown(MK_LBUTTON, f.At({7, 0}));
    EXPECT_TRUE(f.Dragging());
    EXPECT_EQ(v.GetCursorPos(), CPoint(7, 0));
    v.OnMouseMove(MK_LBUTTON, f.At({3, 1}));
    f.ExpectSelection({7, 0}, {3, 1});
    v.OnLButtonUp(0, f.At({3, 1}));
    EXPECT_TRUE(f.Idle());
    f.ExpectSelection({7, 0}, {3, 1});

    v.OnLButtonDown(MK_LBUTTON | MK_SHIFT, f.At({2, 0}));
    f.ExpectSelection({2, 0}, {7, 0});
    v.OnLButtonUp(0, f.At({2, 0}));

    // Ctrl: from the start of the word at the earlier end to the end of the one at the later.
    v.OnLButtonDown(MK_LBUTTON | MK_CONTROL, f.At({8, 0}));
    f.ExpectSelection({6, 0}, {10, 0});
    v.OnMouseMove(MK_LBUTTON | MK_CONTROL, f.At({2, 1}));
    f.ExpectSelection({6, 0}, {5, 1});
    v.OnMouseMove(MK_LBUTTON | MK_CONTROL, f.At({1, 0}));
    f.ExpectSelection({0, 0}, {10, 0});
    v.OnLButtonUp(0, f.At({1, 0}));

    // A double click (Windows and the toolkit both send down, up, double click, up).
    v.OnLButtonDown(MK_LBUTTON, f.At({9, 1}));
    v.OnLButtonUp(0, f.At({9, 1}));
    v.OnLButtonDblClk(MK_LBUTTON, f.At({9, 1}));
    f.ExpectSelection({6, 1}, {13, 1});
    EXPECT_EQ(v.GetCursorPos(), CPoint(13, 1));
    EXPECT_TRUE(f.Dragging());
    v.OnMouseMove(MK_LBUTTON, f.At({2, 0}));
    f.ExpectSelection({0, 0}, {13, 1});
    v.OnLButtonUp(0, f.At({2, 0}));
    EXPECT_TRUE(f.Idle());
}

// A press inside the selection drags nothing until the pointer moves: a release places the
// cursor, a move offers the text to drag and drop. The right button moves the cursor only from
// outside the selection.
TEST(TextViewMouse, PressInsideTheSelection)
{
    NEED_GUI();
    MouseFixture f(Words());
    CMouseView& v = f.view;
    v.SetSelection({6, 0}, {13, 1});
    v.OnLButtonDown(MK_LBUTTON, f.At({3, 1}));
    EXPECT_TRUE(f.Idle());
    f.ExpectSelection({6, 0}, {13, 1});
    v.OnLButtonUp(0, f.At({3, 1}));
    f.ExpectSelection({3, 1}, {3, 1});
    EXPECT_EQ(v.GetCursorPos(), CPoint(3, 1));
    EXPECT_EQ(v.drags, 0);

    v.SetSelection({6, 0}, {13, 1});
    v.OnLButtonDown(MK_LBUTTON, f.At({8, 0}));
    v.OnMouseMove(MK_LBUTTON, f.At({9, 0}));
    EXPECT_EQ(v.drags, 1);
    v.OnMouseMove(MK_LBUTTON, f.At({10, 0}));
    EXPECT_EQ(v.drags, 1);
    f.ExpectSelection({6, 0}, {13, 1});

    v.OnRButtonDown(MK_RBUTTON, f.At({1, 1}));
    f.ExpectSelection({6, 0}, {13, 1});
    v.OnRButtonDown(MK_RBUTTON, f.At({2, 2}));
    f.ExpectSelection({2, 2}, {2, 2});
    EXPECT_EQ(v.GetCursorPos(), CPoint(2, 2));
}

// Each tick of timer 1001 scrolls while the dragged pointer is past an edge: 3 lines when it
// is more than a line height past the top or bottom, else 1; a column past the left or right;
// the selection follows the pointer.
TEST(TextViewMouse, DragPastTheEdgesScrollsOnTheTimer)
{
    NEED_GUI();
    TextLines lines = Words();
    lines[5] = std::string(80, 'w');
    MouseFixture f(lines);
    CMouseView& v = f.view;
    const CRect client = v.GetClientRect();
    v.OnLButtonDown(MK_LBUTTON, f.At({2, 0}));
    ASSERT_TRUE(f.Dragging());
    const int x = client.Width() / 2;
    struct Tick {
        CPoint pointer;
        int topLine;
        int firstColumn;
    };
    const Tick ticks[] = {
        {{x, client.bottom + f.lh + 2}, 3, 0}, {{x, client.bottom + f.lh + 2}, 6, 0},
        {{x, client.bottom + 2}, 7, 0},         {{x, client.bottom - 2}, 7, 0},
        {{x, client.top - 2}, 6, 0},            {{x, client.top - f.lh - 2}, 3, 0},
        {{x, client.top - f.lh - 2}, 0, 0},     {{x, client.top - f.lh - 2}, 0, 0},
        {{client.right + 3, f.lh * 5}, 0, 1},   {{client.right + 3, f.lh * 5}, 0, 2},
        {{client.left - 3, f.lh * 5}, 0, 1},
    };
    int i = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(i++));
        v.OnMouseMove(MK_LBUTTON, t.pointer);
        v.SendMessage(WM_TIMER, CCrystalTextView::kDragTimer);
        EXPECT_EQ(v.GetTopLine(), t.topLine);
        EXPECT_EQ(v.GetFirstColumn(), t.firstColumn);
        const CPoint expected = v.PointerToText(t.pointer);
        EXPECT_EQ(v.GetCursorPos(), expected);
        f.ExpectSelection({2, 0}, expected);
    }
    v.OnLButtonUp(0, CPoint(x, f.lh));
    EXPECT_TRUE(f.Idle());
    const int top = v.GetTopLine();
    v.SendMessage(WM_TIMER, CCrystalTextView::kDragTimer);
    EXPECT_EQ(v.GetTopLine(), top);
}

// Losing the focus during a drag ends it: the capture goes and the timer stops. So does
// another window taking the capture.
TEST(TextViewMouse, LosingTheFocusEndsTheDrag)
{
    NEED_GUI();
    MouseFixture f(Words());
    CMouseView& v = f.view;
    gui::Window other;
    ASSERT_TRUE(other.Create(&f.frame, CRect(400, 10, 480, 90)));
    v.OnSetFocus(nullptr);
    v.OnLButtonDown(MK_LBUTTON, f.At({2, 0}));
    ASSERT_TRUE(f.Dragging());
    v.OnKillFocus(&other);
    EXPECT_TRUE(f.Idle());
    f.ExpectSelection({2, 0}, {2, 0});

    v.OnLButtonDown(MK_LBUTTON, f.At({2, 0}));
    v.OnMouseMove(MK_LBUTTON, f.At({4, 1}));
    ASSERT_TRUE(f.Dragging());
    other.SetCapture();
    EXPECT_TRUE(f.Idle());
    f.ExpectSelection({2, 0}, {4, 1});
    gui::Window::ReleaseCapture();
}
