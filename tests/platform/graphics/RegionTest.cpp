/*
 * Checks region set operations, transforms and bounds by probing single points with IsVisible and
 * reading GetBounds, without drawing anything. Each test builds its own regions, and the
 * operations change the region they are called on, so later checks in a test depend on the earlier
 * calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Matrix.h"
#include "platform/graphics/Region.h"

using namespace gdip;

// A = (0, 0, 10, 10), B = (5, 5, 10, 10); probes in A only, both, B only, neither.
TEST(Region, CombineModes)
{
    const PointF probes[4] = {{2, 2}, {7, 7}, {12, 12}, {20, 20}};
    struct Case {
        CombineMode mode;
        bool inside[4];
    } cases[] = {
        {CombineModeReplace, {false, true, true, false}},
        {CombineModeIntersect, {false, true, false, false}},
        {CombineModeUnion, {true, true, true, false}},
        {CombineModeXor, {true, false, true, false}},
        {CombineModeExclude, {true, false, false, false}},
        {CombineModeComplement, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // Built afresh per case because Combine leaves its result in a. The order of operands
        // matters: Exclude keeps a minus b, Complement b minus a.
        Region a(RectF(0, 0, 10, 10));
        Region b(RectF(5, 5, 10, 10));
        ASSERT_EQ(a.Combine(&b, c.mode), Ok);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(a.IsVisible(probes[i]), c.inside[i]) << "probe " << i;
    }
}

// A rotated rectangle stays a rotated rectangle: a point inside its bounds but outside
// the turned shape is not in it, and the bounds are those of the turned corners.
TEST(Region, RotationMakesItNonRectangular)
{
    Region r(RectF(0, 0, 100, 20));
    Matrix m;
    m.Rotate(30);
    ASSERT_EQ(r.Transform(&m), Ok);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    EXPECT_TRUE(r.IsVisible(REAL(50 * c - 10 * s), REAL(50 * s + 10 * c)));
    // Turned back by 30 degrees, (80, 10) becomes about (74.3, -31.3), above the original
    // rectangle, though it lies within the bounds.
    EXPECT_FALSE(r.IsVisible(80, 10));
    RectF b;
    r.GetBounds(&b);
    // Left comes from corner (0, 20), right from (100, 0), bottom from (100, 20): about -10, 86.6
    // and 67.3.
    EXPECT_NEAR(b.X, -20 * s, 1e-3);
    EXPECT_NEAR(b.Y, 0, 1e-3);
    EXPECT_NEAR(b.GetRight(), 100 * c, 1e-3);
    EXPECT_NEAR(b.GetBottom(), 100 * s + 20 * c, 1e-3);

    r.Translate(10, 5);
    EXPECT_TRUE(r.IsVisible(REAL(50 * c - 10 * s + 10), REAL(50 * s + 10 * c + 5)));
}

TEST(Region, BoundsOfCombinationsInfiniteAndEmpty)
{
    Region r(RectF(0, 0, 100, 100));
    // The cut overshoots top and bottom, so exactly the left 50 x 100 remains.
    r.Exclude(RectF(50, -10, 100, 200));
    RectF b;
    r.GetBounds(&b);
    EXPECT_EQ(b.X, 0);
    EXPECT_EQ(b.Y, 0);
    EXPECT_EQ(b.Width, 50);
    EXPECT_EQ(b.Height, 100);

    Region inf;
    EXPECT_TRUE(inf.IsInfinite());
    inf.GetBounds(&b);
    EXPECT_EQ(b.X, -4194304.0f);
    EXPECT_EQ(b.Width, 8388608.0f);

    Region gone(RectF(0, 0, 10, 10));
    gone.Intersect(RectF(20, 20, 5, 5));
    EXPECT_TRUE(gone.IsEmpty());
    // b still holds the infinite bounds, so the call must overwrite them.
    gone.GetBounds(&b);
    EXPECT_EQ(b.Width, 0);

    Region ellipse([] {
        // Static, so the returned pointer outlives the lambda.
        static GraphicsPath p;
        p.AddEllipse(0, 0, 40, 20);
        return &p;
    }());
    EXPECT_TRUE(ellipse.IsVisible(20, 10));
    // (19/20)² + (9/10)² is about 1.71, beyond the ellipse's 1.
    EXPECT_FALSE(ellipse.IsVisible(1, 1));
    EXPECT_FALSE(ellipse.IsEmpty());
}
