#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Matrix.h"

using namespace gdip;

namespace {

// The point of the ellipse (centre cx, cy, half axes a, b) on the ray at theta degrees
// clockwise from +x: the geometric angle, worked out from the ellipse equation.
PointF OnRay(double cx, double cy, double a, double b, double theta)
{
    double t = theta * M_PI / 180;
    double r = a * b / std::sqrt(std::pow(b * std::cos(t), 2) + std::pow(a * std::sin(t), 2));
    return PointF(REAL(cx + r * std::cos(t)), REAL(cy + r * std::sin(t)));
}

std::vector<PointF> Flattened(const GraphicsPath& path, REAL flatness = 0.05f)
{
    GraphicsPath copy(path.Points().data(), path.Types().data(), path.GetPointCount());
    copy.Flatten(nullptr, flatness);
    return copy.Points();
}

}  // namespace

// Arc angles are geometric: on a 2:1 ellipse the arc from 30 degrees sweeping 120 starts
// and ends where the rays at 30 and 150 degrees meet the ellipse, and every point of it
// lies on the ellipse.
TEST(GraphicsPath, ArcAnglesAreGeometric)
{
    struct Case {
        REAL start, sweep, endAngle;
    } cases[] = {{30, 120, 150}, {30, -120, -90}, {-45, 90, 45}, {200, 100, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " sweep " << c.sweep);
        GraphicsPath path;
        ASSERT_EQ(path.AddArc(0, 0, 200, 100, c.start, c.sweep), Ok);
        const std::vector<PointF>& pts = path.Points();
        PointF first = OnRay(100, 50, 100, 50, c.start), last = OnRay(100, 50, 100, 50, c.endAngle);
        EXPECT_NEAR(pts.front().X, first.X, 1e-3);
        EXPECT_NEAR(pts.front().Y, first.Y, 1e-3);
        EXPECT_NEAR(pts.back().X, last.X, 1e-3);
        EXPECT_NEAR(pts.back().Y, last.Y, 1e-3);
        EXPECT_EQ(path.Types().front(), PathPointTypeStart);
        for (const PointF& p : Flattened(path)) {
            double e = std::pow((p.X - 100) / 100.0, 2) + std::pow((p.Y - 50) / 50.0, 2);
            EXPECT_NEAR(e, 1.0, 0.005) << p.X << "," << p.Y;
        }
    }
    // The 30/120 arc runs through the bottom of the ellipse, not the top.
    GraphicsPath path;
    path.AddArc(0, 0, 200, 100, 30, 120);
    double maxY = 0;
    for (const PointF& p : Flattened(path))
        maxY = std::max(maxY, double(p.Y));
    EXPECT_NEAR(maxY, 100, 0.05);
}

// A cardinal spline is a chain of Bezier pieces through the points, with control points
// a third of the tangent tension * (next - previous) away; the end points are their own
// outer neighbours.
TEST(GraphicsPath, CardinalSplineControlPoints)
{
    const PointF pts[] = {{0, 0}, {10, 10}, {20, 0}};
    struct Case {
        REAL tension;
        PointF c1, c2, c3, c4;
    } cases[] = {
        {0.5f, {10.0f / 6, 10.0f / 6}, {10 - 20.0f / 6, 10}, {10 + 20.0f / 6, 10}, {20 - 10.0f / 6, 10.0f / 6}},
        {0.0f, {0, 0}, {10, 10}, {10, 10}, {20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tension " << c.tension);
        GraphicsPath path;
        ASSERT_EQ(path.AddCurve(pts, 3, c.tension), Ok);
        ASSERT_EQ(path.GetPointCount(), 7);
        const std::vector<PointF>& p = path.Points();
        const PointF expected[7] = {pts[0], c.c1, c.c2, pts[1], c.c3, c.c4, pts[2]};
        for (int i = 0; i < 7; i++) {
            EXPECT_NEAR(p[size_t(i)].X, expected[i].X, 1e-4) << "point " << i;
            EXPECT_NEAR(p[size_t(i)].Y, expected[i].Y, 1e-4) << "point " << i;
        }
        EXPECT_EQ(path.Types()[0], PathPointTypeStart);
        for (int i = 1; i < 7; i++)
            EXPECT_EQ(path.Types()[size_t(i)], PathPointTypeBezier);
    }
    GraphicsPath tooFew;
    EXPECT_EQ(tooFew.AddCurve(pts, 1), InvalidParameter);
}

// Segments in an open figure join; shapes make closed figures of their own.
TEST(GraphicsPath, FiguresJoinAndClose)
{
    GraphicsPath path;
    path.AddLine(0, 0, 10, 0);
    path.AddArc(10, 0, 10, 10, 270, 90);  // starts at (15, 0): joined by a line
    path.CloseFigure();
    path.AddRectangle(RectF(30, 30, 5, 5));
    path.AddLine(50, 50, 60, 60);
    const std::vector<BYTE>& t = path.Types();
    EXPECT_EQ(t[0], PathPointTypeStart);
    EXPECT_EQ(t[1], PathPointTypeLine);
    EXPECT_EQ(t[2], PathPointTypeLine);  // the arc's first point
    EXPECT_EQ(t[3] & PathPointTypePathTypeMask, PathPointTypeBezier);
    EXPECT_TRUE(t[5] & PathPointTypeCloseSubpath);
    EXPECT_EQ(t[6], PathPointTypeStart);
    EXPECT_EQ(t[9], PathPointTypeLine | PathPointTypeCloseSubpath);
    EXPECT_EQ(t[10], PathPointTypeStart);  // a rectangle leaves no open figure behind

    RectF b;
    path.GetBounds(&b);
    EXPECT_FLOAT_EQ(b.X, 0);
    EXPECT_FLOAT_EQ(b.GetRight(), 60);
    EXPECT_FLOAT_EQ(b.GetBottom(), 60);
}

// Flattening keeps figure starts and close marks and stays within the flatness.
TEST(GraphicsPath, FlattenStaysOnTheCurve)
{
    GraphicsPath path;
    path.AddEllipse(0, 0, 100, 60);
    Matrix m;
    m.Translate(5, 7);
    ASSERT_EQ(path.Flatten(&m, 0.25f), Ok);
    const std::vector<PointF>& pts = path.Points();
    ASSERT_GT(pts.size(), 8u);
    EXPECT_EQ(path.Types().front(), PathPointTypeStart);
    EXPECT_TRUE(path.Types().back() & PathPointTypeCloseSubpath);
    for (size_t i = 1; i < pts.size(); i++) {
        EXPECT_EQ(path.Types()[i] & PathPointTypePathTypeMask, PathPointTypeLine);
        // Midpoint of each chord within the flatness of the ellipse.
        double mx = (pts[i - 1].X + pts[i].X) / 2 - 55, my = (pts[i - 1].Y + pts[i].Y) / 2 - 37;
        double r = std::sqrt(mx * mx / 2500 + my * my / 900);
        EXPECT_GT(r, 1 - 0.25 / 30);
        EXPECT_LE(r, 1.0001);
    }
}

TEST(GraphicsPath, FillModesDecideInside)
{
    // Two nested rectangles drawn the same way round.
    GraphicsPath path;
    path.AddRectangle(RectF(0, 0, 100, 100));
    path.AddRectangle(RectF(25, 25, 50, 50));
    EXPECT_TRUE(path.IsVisible(10, 10));
    EXPECT_FALSE(path.IsVisible(50, 50));  // alternate: the inner one is a hole
    path.SetFillMode(FillModeWinding);
    EXPECT_TRUE(path.IsVisible(50, 50));
    EXPECT_FALSE(path.IsVisible(150, 50));
}
