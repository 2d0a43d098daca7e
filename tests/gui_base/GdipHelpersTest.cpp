// The shared drawing helpers: the rounded-rectangle figure and the caption label's box.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
