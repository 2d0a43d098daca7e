// The shared drawing helpers: both rounded-rectangle figures (segments in order, pixels), the
// caption label's box and ink, the display caption, text drawing and measuring, and what each
// leaves of the text rendering hint, with and without the quality guard.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "gui_base/GdipHelpers.h"
#include "tests/platform/graphics/Canvas.h"

namespace {

TEST(GdipHelpers, RoundedRectangleCornersAreQuarterArcsOfHalfTheCornerSize)
{
    zvtest::Canvas canvas(80, 60);
    gdip::ARGB red = 0xFFFF0000;
    // 40 x 20 at (10, 10), corner squares of 10: visible radius 5.
    GdipRoundRectFillColour(&canvas.g, &red, 10, 10, 40, 20, 10);
    struct Probe {
        int x, y;
        bool filled;
    } probes[] = {
        {10, 10, false}, {11, 11, false}, {14, 11, true},  {30, 10, true}, {30, 29, true},
        {49, 29, false}, {45, 28, true},  {10, 20, true},  {51, 20, false}, {30, 31, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(canvas.At(p.x, p.y) == red, p.filled);
    }
}

TEST(GdipHelpers, ANarrowFigureKeepsAllFourEdges)
{
    // Width below twice the corner size: the top edge runs from right to left, and the
    // figure still has its four straight pieces between the arcs.
    gdip::GraphicsPath path;
    GdipAddRoundRectFigure(&path, 0, 0, 10, 40, 8);
    const std::vector<gdip::PointF>& points = path.Points();
    auto has = [&](float x, float y) {
        for (const gdip::PointF& p : points) {
            if (std::fabs(p.X - x) < 1e-4 && std::fabs(p.Y - y) < 1e-4)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(8, 0));   // top line from x + r ...
    EXPECT_TRUE(has(2, 0));   // ... to x + w - r
    EXPECT_TRUE(has(10, 8));  // right line
    EXPECT_TRUE(has(10, 32));
    EXPECT_TRUE(has(0, 32));  // left line
}

// Leftmost column that is not white, or -1.
int LeftEdge(const zvtest::Canvas& canvas)
{
    for (int x = 0; x < int(canvas.bitmap.GetWidth()); ++x) {
        for (int y = 0; y < int(canvas.bitmap.GetHeight()); ++y) {
            if (!zvtest::IsWhite(canvas.At(x, y)))
                return x;
        }
    }
    return -1;
}

TEST(GdipHelpers, ALabelWiderThanItsRoomMovesLeftByHalfTheExcess)
{
    const CString text = "Caption text";
    gdip::ARGB colour = 0x80FFFFFF;
    zvtest::Canvas fits(300, 60);
    gdip::Font font("Arial", 11, gdip::FontStyleRegular, gdip::UnitPixel);
    gdip::RectF box;
    fits.g.MeasureString(text, text.GetLength(), &font, gdip::RectF(0, 0, 400, 100), &box);
    ASSERT_GT(box.Width, 30);

    GdipTextLabel(&fits.g, &colour, text, 100, 20, 11, 1000);
    zvtest::Canvas wider(300, 60);
    GdipTextLabel(&wider.g, &colour, text, 100, 20, 11, int(box.Width) - 20);
    int a = LeftEdge(fits), b = LeftEdge(wider);
    ASSERT_GE(a, 0);
    EXPECT_NEAR(a, 100 + box.X - 0, 1.5);
    EXPECT_NEAR(a - b, 10 + (box.Width - int(box.Width)) / 2, 1.0);
    // The text itself is dark grey.
    int dark = 0;
    for (int x = a; x < a + int(box.Width); ++x) {
        for (int y = 15; y < 40; ++y)
            dark += zvtest::ColourNear(fits.At(x, y), 0xFF404040, 24) ? 1 : 0;
    }
    EXPECT_GT(dark, 5);
}

// The path as its segments in order, read before any flattening: every segment puts its start
// point into the path, then a line its end, a quarter arc its three Bezier points (control,
// control, end). "arc (x0,y0)->(x1,y1)" and "line (x0,y0)->(x1,y1)", rounded to 0.01.
std::vector<std::string> Segments(const gdip::GraphicsPath& path)
{
    const std::vector<gdip::PointF>& p = path.Points();
    const std::vector<BYTE>& t = path.Types();
    auto xy = [](const gdip::PointF& q) {
        char text[48];
        std::snprintf(text, sizeof text, "(%g,%g)", std::round(q.X * 100) / 100 + 0.0, std::round(q.Y * 100) / 100 + 0.0);
        return std::string(text);
    };
    std::vector<std::string> out;
    size_t i = 0;
    while (i + 1 < p.size()) {
        if ((t[i + 1] & gdip::PathPointTypePathTypeMask) == gdip::PathPointTypeBezier && i + 3 < p.size()) {
            out.push_back("arc " + xy(p[i]) + "->" + xy(p[i + 3]));
            i += 4;
        } else {
            out.push_back("line " + xy(p[i]) + "->" + xy(p[i + 1]));
            i += 2;
        }
    }
    if (i != p.size())
        out.push_back("stray point");
    return out;
}

TEST(GdipHelpers, RoundedRectangleFiguresHaveTheirSegmentsInOrder)
{
    struct Case {
        const char* name;
        char figure;  // 'A', 'B' (four round corners) or 'S' (B with a square bottom-left corner)
        float x, y, w, h, r;
        std::vector<std::string> segments;  // worked out by hand from the corner squares
    };
    const Case cases[] = {
        {"A narrower than two corners: the top line runs right to left", 'A', 0, 0, 10, 40, 8,
         {"arc (0,4)->(4,0)", "line (8,0)->(2,0)", "arc (6,0)->(10,4)", "line (10,8)->(10,32)",
          "arc (10,36)->(6,40)", "line (2,40)->(8,40)", "arc (4,40)->(0,36)", "line (0,32)->(0,8)"}},
        {"B with w = 2d: no top or bottom line", 'B', 0, 0, 20, 30, 10,
         {"arc (0,5)->(5,0)", "arc (15,0)->(20,5)", "line (20,10)->(20,20)", "arc (20,25)->(15,30)",
          "arc (5,30)->(0,25)", "line (0,20)->(0,10)"}},
        {"B with h = 2d: no side lines", 'B', 0, 0, 30, 20, 10,
         {"arc (0,5)->(5,0)", "line (10,0)->(20,0)", "arc (25,0)->(30,5)", "arc (30,15)->(25,20)",
          "line (20,20)->(10,20)", "arc (5,20)->(0,15)"}},
        {"B square corner with w = d: no bottom line", 'S', 0, 0, 10, 30, 10,
         {"arc (0,5)->(5,0)", "arc (5,0)->(10,5)", "line (10,10)->(10,20)", "arc (10,25)->(5,30)",
          "line (0,30)->(0,10)"}},
        {"B square corner", 'S', 5, 5, 40, 20, 8,
         {"arc (5,9)->(9,5)", "line (13,5)->(37,5)", "arc (41,5)->(45,9)", "line (45,13)->(45,17)",
          "arc (45,21)->(41,25)", "line (37,25)->(5,25)", "line (5,25)->(5,13)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdip::GraphicsPath path;
        if (c.figure == 'A')
            GdipAddRoundRectFigure(&path, c.x, c.y, c.w, c.h, c.r);
        else
            GdipAddRoundRectPath(&path, c.x, c.y, c.w, c.h, c.r, c.figure == 'S');
        EXPECT_EQ(Segments(path), c.segments);
        ASSERT_FALSE(path.Types().empty());
        EXPECT_TRUE(path.Types().back() & gdip::PathPointTypeCloseSubpath);
    }
}

TEST(GdipHelpers, FigureBFilledAndOutlinedOffScreen)
{
    const gdip::ARGB red = 0xFFFF0000;
    // 40 x 30 at (10, 10), corner squares of 10: round corners have radius 5 about (15, 15),
    // (45, 15), (45, 35) and, unless square, (15, 35).
    zvtest::Canvas square(60, 50);
    gdip::SolidBrush brush{gdip::Color(red)};
    GdipFillRoundRectSquareCorner(&square.g, &brush, 10, 10, 40, 30, 10);
    zvtest::Canvas round(60, 50);
    GdipFillRoundRectPath(&round.g, &brush, 10, 10, 40, 30, 10);
    zvtest::Canvas outline(60, 50);
    gdip::Pen pen(gdip::Color(0xFF000000), 1);
    GdipDrawRoundRectPath(&outline.g, &pen, 10, 10, 40, 30, 10);

    struct Probe {
        int x, y;
        bool square, round, outlined;
    } probes[] = {
        {30, 25, true, true, false},   // middle
        {11, 11, false, false, false}, // outside the top-left arc (5.7 from its centre)
        {49, 39, false, false, false}, // outside the bottom-right arc
        {11, 39, true, false, false},  // the bottom-left corner: square or cut
        {14, 36, true, true, false},   // inside the bottom-left arc
        {30, 10, true, true, true},    // top edge
        {10, 25, true, true, true},    // left edge
        {50, 25, false, false, true},  // right edge
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(square.At(p.x, p.y) == red, p.square);
        EXPECT_EQ(round.At(p.x, p.y) == red, p.round);
        EXPECT_EQ(zvtest::IsDark(outline.At(p.x, p.y)), p.outlined);
    }
    // A null pen draws nothing and does not stop the caller.
    zvtest::Canvas none(60, 50);
    GdipDrawRoundRectSquareCorner(&none.g, nullptr, 10, 10, 40, 30, 10);
    EXPECT_TRUE(zvtest::IsWhite(none.At(30, 10)));
}

// Bounds of the pixels that are not white: left, top, right, bottom (inclusive); -1s for none.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Ink InkOf(const zvtest::Canvas& canvas)
{
    Ink ink;
    for (int y = 0; y < int(canvas.bitmap.GetHeight()); ++y) {
        for (int x = 0; x < int(canvas.bitmap.GetWidth()); ++x) {
            if (zvtest::IsWhite(canvas.At(x, y)))
                continue;
            if (ink.left < 0 || x < ink.left)
                ink.left = x;
            if (ink.top < 0)
                ink.top = y;
            ink.right = std::max(ink.right, x);
            ink.bottom = y;
        }
    }
    return ink;
}

TEST(GdipHelpers, ALabelsBoxIsTheMeasuredTextWithRoomAroundIt)
{
    const CString text = "Cutoff";
    zvtest::Canvas canvas(200, 80);
    const gdip::RectF box = GdipMeasureText(&canvas.g, text, "Arial", 12, gdip::FontStyleRegular, 400);
    ASSERT_GT(box.Height, 5);
    gdip::ARGB colour = 0xFF00FF00;
    GdipTextLabel(&canvas.g, &colour, text, 40, 30, 12, 1000);
    const Ink ink = InkOf(canvas);
    // Box: left x + bx, top y + by - 0.3 bh, width bw + 0.6 bh, height 1.4 bh (pixel
    // coverage of a filled and outlined path: within a pixel and a half).
    EXPECT_NEAR(ink.left, 40 + box.X, 1.5);
    EXPECT_NEAR(ink.right + 1 - ink.left, box.Width + 0.6f * box.Height, 1.5);
    EXPECT_NEAR(ink.top, 30 + box.Y - 0.3f * box.Height, 1.5);
    EXPECT_NEAR(ink.bottom + 1 - ink.top, 1.4f * box.Height, 1.5);

    // The colour argument changes nothing: the same pixels with another one.
    zvtest::Canvas other(200, 80);
    gdip::ARGB blue = 0xFF0000FF;
    GdipTextLabel(&other.g, &blue, text, 40, 30, 12, 1000);
    int differing = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x)
            differing += canvas.At(x, y) != other.At(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

TEST(GdipHelpers, TextIsAlignedInItsLayoutAndMeasuredAsDrawn)
{
    const CString text = "Wide text";
    const gdip::RectF layout(10, 10, 280, 40);
    struct Case {
        const char* name;
        gdip::StringAlignment alignment;
        float expectedCentre;  // of the ink, as a fraction of the layout width
    } cases[] = {
        {"near", gdip::StringAlignmentNear, -1},
        {"centre", gdip::StringAlignmentCenter, 0.5f},
        {"far", gdip::StringAlignmentFar, -1},
    };
    zvtest::Canvas probe(10, 10);
    const gdip::RectF measured = GdipMeasureText(&probe.g, text, "Arial", 16, gdip::FontStyleBold, 1000);
    ASSERT_GT(measured.Width, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::Canvas canvas(300, 60);
        GdipDrawText(&canvas.g, text, "Arial", 16, 0xFF000000, c.alignment, gdip::StringAlignmentCenter, &layout,
                     gdip::FontStyleBold, true);
        const Ink ink = InkOf(canvas);
        ASSERT_GE(ink.left, 0);
        // The ink lies within what GdipMeasureText answers.
        EXPECT_LE(ink.right + 1 - ink.left, measured.Width + 1);
        if (c.alignment == gdip::StringAlignmentNear)
            EXPECT_LT(ink.left, 10 + measured.Width / 4);
        else if (c.alignment == gdip::StringAlignmentFar)
            EXPECT_GT(ink.right, 290 - measured.Width / 4);
        else
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 10 + 280 * c.expectedCentre, 3);
        // Vertically centred in the 40-pixel layout.
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);
    }
    // A family that is not there draws nothing, and measures nothing.
    zvtest::Canvas missing(300, 60);
    GdipDrawText(&missing.g, text, "No Such Family Here", 16, 0xFF000000, gdip::StringAlignmentNear,
                 gdip::StringAlignmentNear, &layout, gdip::FontStyleRegular, false);
    EXPECT_EQ(InkOf(missing).left, -1);
    const gdip::RectF none = GdipMeasureText(&missing.g, text, "No Such Family Here", 16, 0, 1000);
    EXPECT_EQ(none.Width, 0);
    EXPECT_EQ(none.Height, 0);
}

TEST(GdipHelpers, ADisplayCaptionIsAFilledBoxWithBlackText)
{
    struct Case {
        const char* name;
        bool highlighted;
        gdip::ARGB fill;
    } cases[] = {
        {"highlighted", true, 0xFFFF8080},
        {"plain", false, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::Canvas canvas(200, 60, 0xFF0000FF);
        // Box 80 x 20 with its top edge centred on (100, 20): 60 to 140, 20 to 40.
        GdipRoundRectCaption(&canvas.g, "1k", 100, 20, 20, c.highlighted);
        EXPECT_TRUE(zvtest::ColourNear(canvas.At(70, 30), c.fill, 2));   // left of the text
        EXPECT_TRUE(zvtest::ColourNear(canvas.At(100, 15), 0xFF0000FF, 0)); // above the box
        EXPECT_TRUE(zvtest::ColourNear(canvas.At(55, 30), 0xFF0000FF, 0));  // left of the box
        int black = 0;
        for (int x = 85; x < 115; ++x) {
            for (int y = 20; y < 40; ++y)
                black += zvtest::IsDark(canvas.At(x, y)) ? 1 : 0;
        }
        EXPECT_GT(black, 5);
    }
}

TEST(GdipHelpers, WhatTheTextHelpersLeaveOfTheRenderingState)
{
    const gdip::RectF layout(0, 0, 100, 20);
    struct Case {
        const char* name;
        bool guarded;
        bool caption;  // GdipRoundRectCaption, else GdipDrawText with anti-aliasing
        gdip::TextRenderingHint after;
        gdip::SmoothingMode smoothingAfter;
    } cases[] = {
        {"caption", false, true, gdip::TextRenderingHintAntiAlias, gdip::SmoothingModeNone},
        {"text", false, false, gdip::TextRenderingHintSystemDefault, gdip::SmoothingModeNone},
        {"guarded caption", true, true, gdip::TextRenderingHintSingleBitPerPixel, gdip::SmoothingModeNone},
        {"guarded text", true, false, gdip::TextRenderingHintSingleBitPerPixel, gdip::SmoothingModeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::Canvas canvas(100, 20);
        canvas.g.SetTextRenderingHint(gdip::TextRenderingHintSingleBitPerPixel);
        canvas.g.SetSmoothingMode(gdip::SmoothingModeNone);
        {
            std::unique_ptr<CGdipQualityGuard> guard;
            if (c.guarded) {
                guard = std::make_unique<CGdipQualityGuard>(&canvas.g);
                EXPECT_EQ(canvas.g.GetSmoothingMode(), gdip::SmoothingModeHighQuality);
                EXPECT_EQ(canvas.g.GetTextRenderingHint(), gdip::TextRenderingHintAntiAlias);
            }
            if (c.caption)
                GdipRoundRectCaption(&canvas.g, "10", 50, 0, 10, false);
            else
                GdipDrawText(&canvas.g, "10", "Arial", 10, 0xFF000000, gdip::StringAlignmentNear,
                             gdip::StringAlignmentNear, &layout, gdip::FontStyleRegular, true);
        }
        EXPECT_EQ(canvas.g.GetTextRenderingHint(), c.after);
        EXPECT_EQ(canvas.g.GetSmoothingMode(), c.smoothingAfter);
    }
}

}  // namespace
