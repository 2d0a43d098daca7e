// The text view's columns and coordinates: tabs, client and text positions both ways, the
// status indicators, and a view without a buffer. No window: the view stands on a substitute
// client rectangle, as the edit windows' preview does.
#include <gtest/gtest.h>

#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

// A view over a buffer of lines, 400 x 300 pixels without a window.
struct GeometryFixture {
    CCrystalTextBuffer buffer;
    CCrystalTextView view;
    explicit GeometryFixture(const TextLines& lines)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        view.AttachToBuffer(&buffer);
        view.SetSubstituteClientRect(CRect(0, 0, 400, 300));
    }
};

CString IndicatorText(CCrystalTextView& view, UINT id, bool* enabled = nullptr)
{
    gui::CommandUI ui;
    ui.id = id;
    view.OnUpdateCommandUI(ui);
    if (enabled)
        *enabled = ui.enabled;
    return ui.text;
}

}  // namespace

TEST(TextViewColumns, TabsReachTheNextMultipleOfTheTabSize)
{
    GeometryFixture f({"\tb", "a\tb", "ab\tc", "abc\td", "abcd\te", "\t\tx", "plain"});
    CCrystalTextView& v = f.view;
    EXPECT_EQ(v.GetTabSize(), 4);
    struct Case {
        int line, charIndex, column;
    };
    const Case cases[] = {
        {0, 1, 4}, {1, 1, 1}, {1, 2, 4},  // a tab at column 1 takes 3 columns; b starts at 4
        {2, 3, 4}, {3, 4, 4}, {4, 4, 4}, {4, 5, 8}, {5, 1, 4}, {5, 2, 8}, {5, 3, 9},
        {6, 5, 5}, {6, 99, 5},  // past the end: the line's width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " char " << c.charIndex);
        EXPECT_EQ(v.CalculateActualOffset(c.line, c.charIndex), c.column);
    }
    const int widths[] = {5, 5, 5, 5, 9, 9, 5};
    for (int l = 0; l < 7; ++l)
        EXPECT_EQ(v.GetLineWidth(l), widths[l]) << "line " << l;
    EXPECT_EQ(v.GetMaxLineWidth(), 9);

    // Moves that keep a screen column land after a tab only past its middle.
    struct Approx {
        int line, column, charIndex;
    };
    const Approx approx[] = {
        {1, 0, 0}, {1, 1, 1}, {1, 2, 1}, {1, 3, 2}, {1, 4, 2}, {1, 5, 3}, {1, 40, 3},
        {5, 2, 0}, {5, 3, 1}, {5, 6, 1}, {5, 7, 2}, {6, 3, 3},
    };
    for (const Approx& a : approx) {
        SCOPED_TRACE(testing::Message() << "line " << a.line << " column " << a.column);
        EXPECT_EQ(v.ApproxActualOffset(a.line, a.column), a.charIndex);
    }

    // The position indicator counts characters, not screen columns.
    v.SetCursorPos(CPoint(1, 0));
    EXPECT_EQ(IndicatorText(v, ID_EDIT_INDICATOR_POSITION), "Ln 1, Col 2");
    v.SetCursorPos(CPoint(5, 4));
    EXPECT_EQ(IndicatorText(v, ID_EDIT_INDICATOR_POSITION), "Ln 5, Col 6");
}

// Client points to text positions and back, at several scroll positions; the mouse's half
// character; clamping to the lines and to the line's length.
TEST(TextViewCoordinates, ClientAndTextPositionsRoundTrip)
{
    TextLines lines = {"hello", "\tx\ty", "", "a longer line with words"};
    for (int l = 4; l < 40; ++l)
        lines.push_back("line " + std::to_string(l));
    GeometryFixture f(lines);
    CCrystalTextView& v = f.view;
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight();
    ASSERT_GT(cw, 4);
    ASSERT_GT(lh, 8);
    const int m = CCrystalTextView::kMarginWidth;
    EXPECT_EQ(v.GetScreenLines(), 300 / lh);
    EXPECT_EQ(v.GetScreenChars(), (400 - m) / cw);

    struct Case {
        int top, first;  // scroll position
        CPoint point;
        bool pointer;    // through the mouse handlers' half character
        CPoint expected;
    };
    const Case cases[] = {
        {0, 0, {m + 2 * cw, 0}, false, {2, 0}},
        {0, 0, {m + 3 * cw - 1, lh - 1}, false, {2, 0}},       // anywhere in the cell
        {0, 0, {m + 2 * cw + cw / 2, 3}, true, {3, 0}},       // right half: the boundary after
        {0, 0, {m + 2 * cw + cw / 2 - 1, 3}, true, {2, 0}},   // left half: the boundary before
        {0, 0, {m + 2 * cw, -5}, false, {2, 0}},              // above the window: the top line
        {0, 0, {m, 10000}, false, {0, 39}},                   // below the text: the last line
        {0, 0, {0, lh}, false, {0, 1}},                       // the margin: the first column
        {0, 0, {m + 300, 0}, false, {5, 0}},                  // right of the text: its end
        {0, 0, {m + 2 * cw, 2 * lh}, false, {0, 2}},          // an empty line
        // "\tx\ty": the tab takes columns 0 to 3, x 4, the tab 5 to 7, y 8.
        {0, 0, {m + 2 * cw, lh}, false, {0, 1}},
        {0, 0, {m + 4 * cw, lh}, false, {1, 1}},
        {0, 0, {m + 5 * cw, lh}, false, {2, 1}},
        {0, 0, {m + 7 * cw + cw - 1, lh}, false, {2, 1}},
        {0, 0, {m + 8 * cw, lh}, false, {3, 1}},
        {0, 0, {m + 9 * cw, lh}, false, {4, 1}},
        {0, 0, {m + 3 * cw + cw / 2, lh}, true, {1, 1}},      // past the tab's last column's middle
        // Scrolled.
        {0, 3, {m, 0}, false, {3, 0}},
        {0, 3, {m, lh}, false, {0, 1}},                       // column 3 is still the tab
        {0, 3, {m + cw, lh}, false, {1, 1}},
        {5, 0, {m, 0}, false, {0, 5}},
        {5, 6, {m + cw, 2 * lh}, false, {6, 7}},              // "line 7": column 7 is past its end
        {5, 6, {0, -1}, false, {6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << " first " << c.first << " point (" << c.point.x
                                        << ", " << c.point.y << ")" << (c.pointer ? " pointer" : ""));
        v.ScrollToLine(c.top);
        v.ScrollToChar(c.first);
        const CPoint got = c.pointer ? v.PointerToText(c.point) : v.ClientToText(c.point);
        EXPECT_EQ(got, c.expected) << "got (" << got.x << ", " << got.y << ")";
    }

    // Every position that shows maps to its point and back.
    const CPoint scrolls[] = {{0, 0}, {0, 2}, {3, 0}, {6, 5}};
    for (CPoint s : scrolls) {
        v.ScrollToChar(s.x);
        v.ScrollToLine(s.y);
        for (int line = 0; line < 12; ++line) {
            for (int ch = 0; ch <= v.GetLineLength(line); ++ch) {
                const CPoint pos(ch, line);
                const CPoint p = v.TextToClient(pos);
                EXPECT_EQ(p.x, (v.CalculateActualOffset(line, ch) - s.x) * cw + m);
                EXPECT_EQ(p.y, (line - s.y) * lh);
                if (p.x < m || p.y < 0)
                    continue;  // not on the screen
                EXPECT_EQ(v.ClientToText(p), pos) << "scroll (" << s.x << ", " << s.y << ") position (" << ch
                                                  << ", " << line << ")";
            }
        }
    }
}

// The line-end indicator shows the buffer's mode; without a buffer it is empty and disabled,
// the view shows one empty line and the commands that need lines do nothing.
TEST(TextViewIndicators, LineEndModeAndNoBuffer)
{
    for (int mode : {CRLF_STYLE_DOS, CRLF_STYLE_UNIX, CRLF_STYLE_MAC}) {
        CCrystalTextBuffer buffer;
        buffer.InitNew(mode);
        CCrystalTextView view;
        view.AttachToBuffer(&buffer);
        bool enabled = false;
        EXPECT_EQ(IndicatorText(view, ID_EDIT_INDICATOR_CRLF, &enabled),
                  mode == CRLF_STYLE_DOS ? "DOS" : mode == CRLF_STYLE_UNIX ? "UNIX" : "MAC");
        EXPECT_TRUE(enabled);
    }

    CCrystalTextView lone;
    bool enabled = true;
    gui::CommandUI crlf;
    crlf.id = ID_EDIT_INDICATOR_CRLF;
    lone.OnUpdateCommandUI(crlf);
    EXPECT_TRUE(crlf.hasText);
    EXPECT_EQ(crlf.text, "");
    EXPECT_FALSE(crlf.enabled);
    EXPECT_EQ(IndicatorText(lone, ID_EDIT_INDICATOR_POSITION, &enabled), "Ln 1, Col 1");
    EXPECT_EQ(lone.GetLineCount(), 1);
    EXPECT_EQ(lone.GetLineLength(0), 0);
    EXPECT_EQ(lone.GetLineChars(0), nullptr);
    CString text = "stale";
    lone.GetText(CPoint(0, 0), CPoint(3, 2), text);
    EXPECT_EQ(text, "");
    for (UINT id : {ID_EDIT_TOGGLE_TAG0 + 3, ID_EDIT_GO_TAG0 + 3, ID_EDIT_CLEAR_TAGS, ID_EDIT_TOGGLE_LINE_TAG,
                    ID_EDIT_NEXT_LINE_TAG, ID_EDIT_PREV_LINE_TAG, ID_EDIT_CLEAR_LINE_TAGS, ID_EDIT_COPY}) {
        EXPECT_TRUE(lone.OnCommand(id)) << id;
        EXPECT_EQ(lone.GetCursorPos(), CPoint(0, 0)) << id;
    }
    EXPECT_FALSE(lone.IsLineTagged());
    lone.EnsureVisible(CPoint(0, 0));
    EXPECT_EQ(lone.GetTopLine(), 0);
    EXPECT_EQ(lone.ClientToText(CPoint(300, 300)), CPoint(0, 0));

    // Its picture: one empty line, then nothing, all in the window's colour.
    std::unique_ptr<gdip::Bitmap> picture = PaintPreview(lone, 120, 60);
    EXPECT_EQ(ColoursIn(*picture, CRect(0, 0, 120, 60)), std::set<COLORREF>{gui::GetSysColor(COLOR_WINDOW)});

    // Copy is enabled with a selection only; select all always.
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"abc"});
    CCrystalTextView view;
    view.AttachToBuffer(&buffer);
    gui::CommandUI copy;
    copy.id = ID_EDIT_COPY;
    view.OnUpdateCommandUI(copy);
    EXPECT_FALSE(copy.enabled);
    view.SetSelection(CPoint(2, 0), CPoint(1, 0));
    copy.enabled = false;
    view.OnUpdateCommandUI(copy);
    EXPECT_TRUE(copy.enabled);
    CPoint start, end;
    view.GetSelection(start, end);
    EXPECT_EQ(start, CPoint(1, 0));
    EXPECT_EQ(end, CPoint(2, 0));
    gui::CommandUI all;
    all.id = ID_EDIT_SELECT_ALL;
    all.enabled = false;
    view.OnUpdateCommandUI(all);
    EXPECT_TRUE(all.enabled);
}

// Inside the selection: between its ends, the start included, the end not, in either order.
TEST(TextViewSelection, InsideTheSelection)
{
    GeometryFixture f({"0123456789", "0123456789", "0123456789", "0123456789"});
    CCrystalTextView& v = f.view;
    struct Case {
        CPoint start, end, position;
        bool inside;
    };
    const Case cases[] = {
        {{2, 1}, {5, 1}, {2, 1}, true},  {{2, 1}, {5, 1}, {4, 1}, true},  {{2, 1}, {5, 1}, {5, 1}, false},
        {{2, 1}, {5, 1}, {1, 1}, false}, {{5, 1}, {2, 1}, {2, 1}, true},  {{2, 1}, {5, 3}, {9, 1}, true},
        {{2, 1}, {5, 3}, {0, 2}, true},  {{2, 1}, {5, 3}, {4, 3}, true},  {{2, 1}, {5, 3}, {5, 3}, false},
        {{2, 1}, {5, 3}, {1, 1}, false}, {{5, 3}, {2, 1}, {10, 1}, true}, {{2, 1}, {5, 3}, {0, 0}, false},
        {{3, 2}, {3, 2}, {3, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.start.x << "," << c.start.y << ")-(" << c.end.x << ","
                                        << c.end.y << ") at (" << c.position.x << "," << c.position.y << ")");
        v.SetSelection(c.start, c.end);
        EXPECT_EQ(v.IsInsideSelection(c.position), c.inside);
    }
}
