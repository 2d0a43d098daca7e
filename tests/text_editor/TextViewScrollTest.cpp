// The text view in a real window under Xvfb: its scroll bars follow the text and the window's
// size, the scroll requests move the top line, EnsureVisible moves the least, and the buffer's
// changes move the cursor, the selection, the anchor and the top line.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/App.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/text_editor/TextViewTestSupport.h"

using namespace zvtest;

namespace {

TextLines NumberedLines(int count, int longLine = -1)
{
    TextLines lines;
    for (int l = 0; l < count; ++l)
        lines.push_back(l == longLine ? std::string(200, 'w') : "line " + std::to_string(l));
    return lines;
}

// A frame with a view of the lines; the caret is kept hidden, so that the screen shows the
// view's picture alone.
struct ScrollFixture {
    gui::FrameWindow frame;
    CCrystalTextBuffer buffer;
    CCrystalTextView view;
    explicit ScrollFixture(const TextLines& lines, int width = 300, int height = 200)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        EXPECT_TRUE(frame.Create("Text view", CRect(0, 0, width + 40, 800)));
        EXPECT_TRUE(view.Create(&frame, CRect(10, 10, 10 + width, 10 + height),
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL));
        view.AttachToBuffer(&buffer);
        view.HideCursor();
        zvtest::RunGuiUntil([&] { return view.IsWindowVisible(); });
    }
    SCROLLINFO Bar(int bar)
    {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        view.GetScrollInfo(bar, &si);
        return si;
    }
    // The view's picture on the screen equals the view drawn off screen in the same state.
    bool ScreenShowsTheView()
    {
        std::unique_ptr<gdip::Bitmap> shot = view.GrabScreenPixels();
        if (!shot)
            return false;
        const CRect client = view.GetClientRect();
        gdip::Bitmap drawn(client.Width(), client.Height());
        gdip::Graphics g(&drawn);
        view.DrawToDC(g, 0, 0, client.Width(), client.Height());
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                if (PixelRef(*shot, x, y) != PixelRef(drawn, x, y))
                    return false;
        return true;
    }
};

}  // namespace

// The bars' ranges and pages follow the text and the window's size; the top line returns to 0
// when every line fits.
TEST(TextViewScroll, BarsFollowTheTextAndTheWindow)
{
    NEED_GUI();
    ScrollFixture f(NumberedLines(100));
    CCrystalTextView& v = f.view;
    const CRect client = v.GetClientRect();
    const int lh = v.GetLineHeight(), cw = v.GetCharWidth();
    EXPECT_EQ(v.GetScreenLines(), client.Height() / lh);
    EXPECT_EQ(v.GetScreenChars(), (client.Width() - CCrystalTextView::kMarginWidth) / cw);
    SCROLLINFO vert = f.Bar(SB_VERT);
    EXPECT_EQ(vert.nMin, 0);
    EXPECT_EQ(vert.nMax, 99);
    EXPECT_EQ(int(vert.nPage), v.GetScreenLines());
    EXPECT_EQ(vert.nPos, 0);
    SCROLLINFO horz = f.Bar(SB_HORZ);
    EXPECT_EQ(horz.nMax, 6);  // "line 99" is 7 columns
    EXPECT_EQ(int(horz.nPage), 7);  // the screen's columns, held to the range

    // More lines, a longer line, then neither.
    int endLine = 0, endChar = 0;
    f.buffer.InsertText(nullptr, 10, 0, "a\r\nb\r\n", endLine, endChar);
    EXPECT_EQ(f.Bar(SB_VERT).nMax, 101);
    f.buffer.InsertText(nullptr, 50, 0, CString(std::string(80, 'x')), endLine, endChar);
    EXPECT_EQ(f.Bar(SB_HORZ).nMax, 80 + 7 - 1);
    f.buffer.DeleteText(nullptr, 50, 0, 50, 80);
    EXPECT_EQ(f.Bar(SB_HORZ).nMax, 6);
    f.buffer.DeleteText(nullptr, 10, 0, 12, 0);
    EXPECT_EQ(f.Bar(SB_VERT).nMax, 99);

    // A taller window: a longer page.
    v.ScrollToLine(40);
    const int pageBefore = int(f.Bar(SB_VERT).nPage);
    v.MoveWindow(CRect(10, 10, 310, 210 + 3 * lh));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return int(f.Bar(SB_VERT).nPage) == pageBefore + 3; }))
        << f.Bar(SB_VERT).nPage;
    EXPECT_EQ(v.GetScreenLines(), pageBefore + 3);
    EXPECT_EQ(v.GetTopLine(), 40);

    // Every line fits: the top line goes back to 0.
    f.buffer.DeleteText(nullptr, 5, 0, 99, 7);
    EXPECT_EQ(f.buffer.GetLineCount(), 6);
    EXPECT_EQ(v.GetTopLine(), 0);
    EXPECT_EQ(f.Bar(SB_VERT).nMax, 5);
    EXPECT_EQ(f.Bar(SB_VERT).nPos, 0);

    // A window too small for the text, then large enough: back to the top as it grows.
    FillBuffer(f.buffer, NumberedLines(30));
    v.ScrollToLine(12);
    v.MoveWindow(CRect(10, 10, 310, 10 + 40 * lh));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return v.GetTopLine() == 0; }));
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
}

// The scroll requests, as the bars send them: each moves the top line by its rule, held within
// the lines; the bar shows the position; the screen shows the lines.
TEST(TextViewScroll, RequestsMoveTheTopLine)
{
    NEED_GUI();
    ScrollFixture f(NumberedLines(100, 7));
    CCrystalTextView& v = f.view;
    const int screen = v.GetScreenLines();
    ASSERT_GT(screen, 3);
    struct Case {
        int from;
        UINT code;
        int pos;
        int to;
    };
    const Case cases[] = {
        {50, SB_LINEUP, 0, 49},
        {50, SB_LINEDOWN, 0, 51},
        {50, SB_PAGEUP, 0, 50 - screen + 1},
        {50, SB_PAGEDOWN, 0, 50 + screen - 1},
        {50, SB_TOP, 0, 0},
        {50, SB_BOTTOM, 0, 100 - screen + 1},
        {50, SB_THUMBTRACK, 30, 30},
        {50, SB_THUMBPOSITION, 77, 77},
        {50, SB_ENDSCROLL, 0, 50},
        {0, SB_LINEUP, 0, 0},
        {1, SB_PAGEUP, 0, 0},
        {98, SB_PAGEDOWN, 0, 99},
        {99, SB_LINEDOWN, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " code " << c.code);
        v.ScrollToLine(c.from);
        v.OnVScroll(c.code, c.pos);
        EXPECT_EQ(v.GetTopLine(), c.to);
        EXPECT_EQ(v.GetScrollPos(SB_VERT), std::min(c.to, 100 - screen));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
    }

    // Columns: line 7 is 200 wide.
    const int chars = v.GetScreenChars();
    v.OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(v.GetFirstColumn(), 1);
    v.OnHScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(v.GetFirstColumn(), chars);
    v.OnHScroll(SB_BOTTOM, 0);
    EXPECT_EQ(v.GetFirstColumn(), 200 - chars + 1);
    v.OnHScroll(SB_THUMBTRACK, 500);
    EXPECT_EQ(v.GetFirstColumn(), 199);
    v.OnHScroll(SB_TOP, 0);
    EXPECT_EQ(v.GetFirstColumn(), 0);
    v.OnHScroll(SB_LINEUP, 0);
    EXPECT_EQ(v.GetFirstColumn(), 0);
    v.ScrollToLine(0);
    v.OnHScroll(SB_THUMBTRACK, 13);
    EXPECT_EQ(v.GetScrollPos(SB_HORZ), 13);
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
}

// A person drags the vertical bar's thumb down: the text follows the thumb, and where it is
// let go the bar stays with the top line and the screen shows the lines from there.
TEST(TextViewScroll, DraggingTheThumbScrollsTheText)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ScrollFixture f(NumberedLines(40));
    CCrystalTextView& v = f.view;
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
    const CRect client = v.GetClientRect();
    const CRect outer = v.GetWindowRect();
    const int barX = outer.left + client.Width() + (outer.Width() - client.Width()) / 2;
    auto at = [&](int y) { return std::to_string(barX) + " " + std::to_string(outer.top + y); };

    // The thumb stands at the top of the bar; it is taken there and moved down in steps.
    Xdo("mousemove " + at(8) + " mousedown 1");
    gui::App::RunUntil([] { return false; }, 100);
    int seenWhileMoving = 0;
    for (int y = 30; y <= 90; y += 30) {
        Xdo("mousemove " + at(y));
        zvtest::RunGuiUntil([&] { return v.GetTopLine() > seenWhileMoving; });
        seenWhileMoving = v.GetTopLine();
    }
    EXPECT_GT(seenWhileMoving, 0) << "the text did not follow the thumb";
    Xdo("mouseup 1");
    gui::App::RunUntil([] { return false; }, 200);
    const int top = v.GetTopLine();
    EXPECT_GT(top, 0);
    EXPECT_LE(top, 40 - v.GetScreenLines());
    EXPECT_EQ(v.GetScrollPos(SB_VERT), top);
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
}

// EnsureVisible scrolls just enough, vertically and horizontally.
TEST(TextViewScroll, EnsureVisibleMovesTheLeast)
{
    NEED_GUI();
    ScrollFixture f(NumberedLines(100, 60));
    CCrystalTextView& v = f.view;
    const int screen = v.GetScreenLines(), chars = v.GetScreenChars();
    struct Case {
        CPoint position;
        int top, first;
    };
    const Case cases[] = {
        {{0, 3}, 0, 0},
        {{0, screen}, 1, 0},            // one line below the screen: one line down
        {{0, screen + 10}, 11, 0},
        {{0, 5}, 5, 0},                 // above: it becomes the top line
        {{0, 7}, 5, 0},                 // on the screen: nothing moves
        {{chars, 60}, 60 - screen + 1, 0},  // at the right edge: still shown
        {{chars + 3, 60}, 60 - screen + 1, 3},
        {{10, 60}, 60 - screen + 1, 3},
        {{1, 60}, 60 - screen + 1, 1},
        {{2, 99}, 99 - screen + 1, 1},
        {{0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.position.x << ", " << c.position.y << ")");
        v.EnsureVisible(c.position);
        EXPECT_EQ(v.GetTopLine(), c.top);
        EXPECT_EQ(v.GetFirstColumn(), c.first);
    }
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
}

// The buffer's changes move the cursor, the selection, the anchor and the top line as they move
// the text; a reset returns the view to its start.
TEST(TextViewScroll, ChangesMoveThePositionsTheViewKeeps)
{
    NEED_GUI();
    ScrollFixture f(NumberedLines(60));
    CCrystalTextView& v = f.view;
    auto place = [&] {
        v.ScrollToLine(20);
        v.SetCursorPos(CPoint(3, 30));
        v.SetAnchor(CPoint(1, 28));
        v.SetSelection(CPoint(1, 28), CPoint(3, 30));
    };
    auto expect = [&](CPoint cursor, CPoint anchor, int top) {
        EXPECT_EQ(v.GetCursorPos(), cursor);
        EXPECT_EQ(v.GetAnchor(), anchor);
        CPoint start, end;
        v.GetSelection(start, end);
        EXPECT_EQ(start, anchor);
        EXPECT_EQ(end, cursor);
        EXPECT_EQ(v.GetTopLine(), top);
    };
    int endLine = 0, endChar = 0;
    {
        SCOPED_TRACE("two lines inserted above the top line");
        place();
        f.buffer.InsertText(nullptr, 2, 0, "new\r\nnew\r\n", endLine, endChar);
        expect(CPoint(3, 32), CPoint(1, 30), 22);
    }
    {
        SCOPED_TRACE("characters inserted before the cursor on its line");
        place();
        f.buffer.InsertText(nullptr, 30, 0, "ab", endLine, endChar);
        expect(CPoint(5, 30), CPoint(1, 28), 20);
    }
    {
        SCOPED_TRACE("lines deleted across the top line");
        place();
        f.buffer.DeleteText(nullptr, 10, 2, 25, 0);
        expect(CPoint(3, 15), CPoint(1, 13), 10);
    }
    {
        SCOPED_TRACE("the cursor's text deleted");
        place();
        f.buffer.DeleteText(nullptr, 29, 1, 31, 0);
        expect(CPoint(1, 29), CPoint(1, 28), 20);
    }
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));

    // A reset (a new text): everything back to the start, the bars too.
    place();
    f.buffer.InitNew();
    expect(CPoint(0, 0), CPoint(0, 0), 0);
    EXPECT_EQ(f.Bar(SB_VERT).nMax, 0);
    EXPECT_EQ(f.Bar(SB_HORZ).nPos, 0);
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return f.ScreenShowsTheView(); }));
}
