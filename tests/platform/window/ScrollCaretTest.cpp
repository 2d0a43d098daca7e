// Scroll bars, the scrolling of a window's picture and the caret, on a real X display: what the
// screen shows is read back from the display server.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace gui;

namespace {

// A picture that is a function of the content position, so that any pixel on the screen can
// be checked: the window shows content (x + offX, y + offY) at client (x, y); content rows
// highlightTop to highlightBottom are drawn in a colour of their own.
gdip::ARGB ContentColour(int x, int y)
{
    return 0xFF000000u | gdip::ARGB((y * 7) & 0xFF) << 16 | gdip::ARGB((x * 13) & 0xFF) << 8 |
           gdip::ARGB(((x + y) * 3) & 0xFF);
}

class ContentWindow : public Window {
public:
    void OnPaint(gdip::Graphics& g, const CRect& update) override
    {
        painted.push_back(update);
        for (int y = update.top; y < update.bottom; ++y) {
            for (int x = update.left; x < update.right; ++x) {
                gdip::SolidBrush b{gdip::Color(Expected(x, y))};
                g.FillRectangle(&b, x, y, 1, 1);
            }
        }
    }
    gdip::ARGB Expected(int x, int y) const
    {
        const int cy = y + offY;
        if (cy >= highlightTop && cy < highlightBottom)
            return 0xFFFF00FF;
        return ContentColour(x + offX, cy);
    }
    void OnVScroll(UINT code, int pos) override { requests.push_back({code, pos}); }
    int offX = 0, offY = 0;
    int highlightTop = -1, highlightBottom = -1;
    std::vector<CRect> painted;
    std::vector<std::pair<UINT, int>> requests;
};

// The first pixel where the screen differs from what the window should show, as text; empty
// when every pixel matches.
std::string FirstMismatch(const ContentWindow& w, int marginOffX = 0, int marginWidth = 0)
{
    std::unique_ptr<gdip::Bitmap> shot = w.GrabScreenPixels();
    if (!shot)
        return "no screen picture";
    for (int y = 0; y < int(shot->GetHeight()); ++y) {
        for (int x = 0; x < int(shot->GetWidth()); ++x) {
            gdip::Color c;
            shot->GetPixel(x, y, &c);
            gdip::ARGB want = w.Expected(x, y);
            if (x < marginWidth) {
                ContentWindow old;
                old.offX = marginOffX;
                old.offY = w.offY;
                want = old.Expected(x, y);
            }
            if ((c.GetValue() & 0xFFFFFF) != (want & 0xFFFFFF)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): 0x%06X, expected 0x%06X", x, y,
                              unsigned(c.GetValue() & 0xFFFFFF), unsigned(want & 0xFFFFFF));
                return text;
            }
        }
    }
    return "";
}

gdip::ARGB ScreenPixel(const Window& w, int x, int y)
{
    std::unique_ptr<gdip::Bitmap> shot = w.GrabScreenPixels();
    if (!shot)
        return 0;
    gdip::Color c;
    shot->GetPixel(x, y, &c);
    return c.GetValue() & 0xFFFFFF;
}

}  // namespace

// The record of a bar holds its position within what the range and page allow.
TEST(ScrollBars, RecordHoldsThePositionInItsRange)
{
    NEED_GUI();
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Scroll record", CRect(0, 0, 200, 150)));
    ContentWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(0, 0, 120, 100), WS_CHILD | WS_VISIBLE | WS_VSCROLL));
    struct Case {
        int min, max;
        UINT page;
        int pos;
        int wantPos;
        UINT wantPage;
    };
    const Case cases[] = {
        {0, 99, 10, 5, 5, 10},     // inside
        {0, 99, 10, 95, 90, 10},   // the last page's start is the last position
        {0, 99, 10, -3, 0, 10},
        {0, 99, 0, 99, 99, 0},     // no page: the whole range
        {0, 4, 10, 3, 0, 5},       // a page larger than the range is the range
        {10, 20, 5, 0, 10, 5},
        {0, -1, 3, 2, 0, 1},       // an empty range holds one position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page << " pos " << c.pos);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        si.nPos = c.pos;
        EXPECT_EQ(w.SetScrollInfo(SB_VERT, si), c.wantPos);
        SCROLLINFO got;
        got.fMask = SIF_ALL;
        ASSERT_TRUE(w.GetScrollInfo(SB_VERT, &got));
        EXPECT_EQ(got.nPos, c.wantPos);
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(got.nTrackPos, c.wantPos);
        EXPECT_EQ(w.GetScrollPos(SB_VERT), c.wantPos);
    }
    EXPECT_EQ(w.SetScrollPos(SB_VERT, 7), 0);
    EXPECT_EQ(w.GetScrollPos(SB_VERT), 0);  // the last record's range holds only 0
    SCROLLINFO bad;
    EXPECT_FALSE(w.GetScrollInfo(7, &bad));

    // The bars take their room from the client area; a window without bars keeps it all.
    CRect client = w.GetClientRect();
    EXPECT_EQ(client.Height(), 100);
    EXPECT_LT(client.Width(), 120);
    EXPECT_GT(client.Width(), 90);
    ContentWindow plain;
    ASSERT_TRUE(plain.Create(&frame, CRect(130, 0, 190, 50)));
    EXPECT_EQ(plain.GetClientRect(), CRect(0, 0, 60, 50));
}

// A person's click in the trough and drag of the thumb reach the owner as requests; the bar's
// record moves only when the owner moves it.
TEST(ScrollBars, ClicksAndDragsBecomeRequests)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Scroll requests", CRect(0, 0, 260, 260)));
    ContentWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(10, 10, 160, 210), WS_CHILD | WS_VISIBLE | WS_VSCROLL));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 99;
    si.nPage = 10;
    w.SetScrollInfo(SB_VERT, si);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !w.painted.empty() && w.IsWindowVisible(); }));
    const CRect client = w.GetClientRect();
    CRect outer = w.GetWindowRect();
    const int barX = outer.left + client.Width() + (outer.Width() - client.Width()) / 2;

    // The lower part of the trough: the thumb slides there.
    zvtest::Xdo("mousemove " + std::to_string(barX) + " " + std::to_string(outer.top + 150) + " click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !w.requests.empty(); }));
    // The desktop's setting decides: the thumb slides to the click, or the bar pages down.
    const auto first = w.requests.front();
    if (first.first == SB_THUMBTRACK) {
        EXPECT_GT(first.second, 0);
        EXPECT_LE(first.second, 90);
    } else {
        EXPECT_EQ(first.first, SB_PAGEDOWN);
    }
    EXPECT_EQ(w.GetScrollPos(SB_VERT), 0);
    App::RunUntil([] { return false; }, 300);  // the slide ends

    // Dragging the thumb, which the owner moves back to the top, from the top down.
    w.SetScrollPos(SB_VERT, 0);
    App::ProcessPendingEvents();
    w.requests.clear();
    zvtest::Xdo("mousemove " + std::to_string(barX) + " " + std::to_string(outer.top + 8) + " mousedown 1");
    App::RunUntil([] { return false; }, 100);
    zvtest::Xdo("mousemove " + std::to_string(barX) + " " + std::to_string(outer.top + 60));
    App::RunUntil([] { return false; }, 100);
    zvtest::Xdo("mousemove " + std::to_string(barX) + " " + std::to_string(outer.top + 100) + " mouseup 1");
    ASSERT_TRUE(zvtest::RunGuiUntil(
        [&] { return !w.requests.empty() && w.requests.back().first == UINT(SB_ENDSCROLL); }));
    ASSERT_GE(w.requests.size(), 3u);
    const auto& last = w.requests[w.requests.size() - 2];
    EXPECT_EQ(last.first, SB_THUMBPOSITION);
    EXPECT_GT(last.second, 0);
    SCROLLINFO track;
    track.fMask = SIF_TRACKPOS | SIF_POS;
    w.GetScrollInfo(SB_VERT, &track);
    EXPECT_EQ(track.nTrackPos, last.second);
    EXPECT_EQ(track.nPos, 0);
}

// ScrollWindow moves the picture, paints only what it uncovers, keeps what waited to be painted
// waiting where it moved to, and leaves the outside of the part alone.
TEST(ScrollWindow, MovesThePictureAndPaintsWhatItUncovers)
{
    NEED_GUI();
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Scroll window", CRect(0, 0, 300, 240)));
    ContentWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(20, 20, 220, 170)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.IsWindowVisible() && FirstMismatch(w).empty(); }))
        << FirstMismatch(w);

    struct Step {
        int dx, dy;
        bool withPart;  // the part right of a 4-pixel margin
        bool highlight;  // content rows waiting to be painted when the scroll comes
    };
    const Step steps[] = {
        {0, -17, false, false}, {0, 23, false, false}, {0, -40, false, true},
        {-5, 0, true, false},   {9, 0, true, false},   {0, -200, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "scroll " << s.dx << ", " << s.dy);
        const int oldOffX = w.offX;
        w.painted.clear();
        if (s.highlight) {
            // Content rows 60..70 change and are marked for painting, then the scroll comes
            // before any paint: they must be painted where they moved to.
            w.highlightTop = 60 + w.offY;
            w.highlightBottom = 70 + w.offY;
            CRect rows(0, 60, 200, 70);
            w.InvalidateRect(&rows);
        }
        w.offX -= s.dx;
        w.offY -= s.dy;
        CRect part(4, 0, 200, 150);
        w.ScrollWindow(s.dx, s.dy, s.withPart ? &part : nullptr);
        ASSERT_TRUE(zvtest::RunGuiUntil(
            [&] { return FirstMismatch(w, oldOffX, s.withPart ? 4 : 0).empty(); }))
            << FirstMismatch(w, oldOffX, s.withPart ? 4 : 0);
        int paintedArea = 0;
        for (const CRect& r : w.painted)
            paintedArea += r.Width() * r.Height();
        const int uncovered = s.dy != 0 ? std::min(std::abs(s.dy), 150) * 200 : std::abs(s.dx) * 150;
        if (!s.highlight) {
            EXPECT_LE(paintedArea, uncovered);
        }
        // The whole picture again for the next step (the margin kept its old content).
        w.highlightTop = w.highlightBottom = -1;
        w.painted.clear();
        w.Invalidate();
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !w.painted.empty() && FirstMismatch(w).empty(); }));
    }
}

// One caret for the program: made hidden, shown and hidden by counts, drawn inverted over its
// owner's picture where it is set, moved by a scroll, gone with its window.
TEST(Caret, ShowsInvertedWhereItIsSet)
{
    NEED_GUI();
    struct White : Window {
        void OnPaint(gdip::Graphics& g, const CRect&) override { g.Clear(gdip::Color(0xFFFFFFFF)); }
    };
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Caret", CRect(0, 0, 200, 160)));
    White a, b;
    ASSERT_TRUE(a.Create(&frame, CRect(0, 0, 100, 100)));
    ASSERT_TRUE(b.Create(&frame, CRect(110, 0, 190, 100)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return a.IsWindowVisible() && ScreenPixel(a, 50, 50) == 0xFFFFFF; }));
    SetCaretBlinkTime(0);  // steady, so that the screen can be read at any moment

    a.CreateCaret(2, 18);
    EXPECT_EQ(Window::GetCaretOwner(), &a);
    EXPECT_FALSE(Window::IsCaretShown());
    ASSERT_TRUE(Window::SetCaretPos(CPoint(20, 10)));
    EXPECT_FALSE(b.ShowCaret());  // not b's
    EXPECT_TRUE(a.ShowCaret());
    EXPECT_TRUE(Window::IsCaretShown());
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenPixel(a, 20, 10) == 0x000000; }));
    EXPECT_EQ(ScreenPixel(a, 21, 27), 0x000000u);
    EXPECT_EQ(ScreenPixel(a, 22, 10), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(a, 20, 28), 0xFFFFFFu);

    // Hidden twice, shown once: still hidden; shown again: back.
    EXPECT_TRUE(a.HideCaret());
    EXPECT_TRUE(a.HideCaret());
    EXPECT_TRUE(a.ShowCaret());
    EXPECT_FALSE(Window::IsCaretShown());
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenPixel(a, 20, 10) == 0xFFFFFF; }));
    EXPECT_TRUE(a.ShowCaret());
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenPixel(a, 20, 10) == 0x000000; }));

    // Moved: the old place shows the picture again.
    Window::SetCaretPos(CPoint(60, 40));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenPixel(a, 60, 40) == 0x000000; }));
    EXPECT_EQ(ScreenPixel(a, 20, 10), 0xFFFFFFu);
    // A scroll of the picture takes the caret along.
    a.ScrollWindow(0, 5);
    CPoint at;
    ASSERT_TRUE(Window::GetCaretPos(&at));
    EXPECT_EQ(at, CPoint(60, 45));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenPixel(a, 60, 62) == 0x000000; }));

    // The grey caret is a half-tone inversion; a new caret replaces the old one.
    b.CreateCaret(3, 10, true);
    EXPECT_EQ(Window::GetCaretOwner(), &b);
    EXPECT_FALSE(a.ShowCaret());
    Window::SetCaretPos(CPoint(5, 5));
    b.ShowCaret();
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenPixel(a, 60, 45) == 0xFFFFFF; }));
    ASSERT_TRUE(zvtest::RunGuiUntil(
        [&] {
            gdip::ARGB grey = ScreenPixel(b, 6, 6);
            return (grey & 0xFF) >= 0x7E && (grey & 0xFF) <= 0x81 && grey == (grey & 0xFF) * 0x010101u;
        }))
        << std::hex << ScreenPixel(b, 6, 6);

    b.DestroyWindow();
    EXPECT_EQ(Window::GetCaretOwner(), nullptr);
    EXPECT_FALSE(Window::SetCaretPos(CPoint(1, 1)));
    SetCaretBlinkTime(530);
}
