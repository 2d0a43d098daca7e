// Link handles: the drawn line against an independent Bezier evaluation of the cardinal spline,
// bounds, segment and bend-point hits, bend-point edits; the item handle's link operations; the
// link sets of a group and copies of a group with its links.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/AppSettings.h"
#include "tests/schematic_window/ModifierTestSupport.h"

using namespace modtest;

namespace {

// Each test gets a fresh pair of probes, and most of them join the two. The positions are in grid
// units, and pixel values are grid units times the zoom: at zoom 8 the output at (18, 6) is drawn
// at (144, 48). Inputs are numbered before outputs, so with two inputs the first output is
// connector 2.
class SchLinkRefTest : public ModifierFixture {
protected:
    // a at (10, 4): output 0 (connector 2) at grid (18, 6); b at (30, 4): inputs at (30, 5)
    // and (30, 7).
    SchLinkRefTest() : a(Place(10, 4)), b(Place(30, 4)) {}

    CProbe* a;
    CProbe* b;
};

// Distance from p to the cardinal spline through the points (tension t), sampled densely:
// segment i is the Bezier p_i, p_i + (t/3)(p_i+1 - p_i-1), p_i+1 - (t/3)(p_i+2 - p_i), p_i+1,
// with the end points repeated beyond the ends.
float DistanceToSpline(const std::vector<gdip::PointF>& p, float t, const gdip::PointF& q)
{
    const int n = int(p.size());
    // The clamp repeats the end points: at(-1) gives p[0] and at(n) gives p[n - 1], so the first
    // and last segments need no special case.
    auto at = [&](int i) { return p[size_t(std::max(0, std::min(n - 1, i)))]; };
    // With fewer than two points the loop does not run and this huge value is returned, so a
    // distance check against it fails rather than passing on nothing.
    float best = 1e30f;
    for (int i = 0; i + 1 < n; ++i) {
        const gdip::PointF p0 = at(i), p3 = at(i + 1);
        // For the points (18, 6), (24, 20), (30, 5), segment 0 gets p1 = (18 + 2t, 6 + 14t/3) and
        // p2 = (24 - 4t, 20 + t/3).
        const gdip::PointF p1(p0.X + t / 3 * (at(i + 1).X - at(i - 1).X), p0.Y + t / 3 * (at(i + 1).Y - at(i - 1).Y));
        const gdip::PointF p2(p3.X - t / 3 * (at(i + 2).X - at(i).X), p3.Y - t / 3 * (at(i + 2).Y - at(i).Y));
        // The result is the distance to the nearest of 4001 samples per segment, so it can only be
        // slightly too large, by far less than the half unit the caller allows.
        for (int k = 0; k <= 4000; ++k) {
            const double s = k / 4000.0, r = 1 - s;
            const double x = r * r * r * p0.X + 3 * r * r * s * p1.X + 3 * r * s * s * p2.X + s * s * s * p3.X;
            const double y = r * r * r * p0.Y + 3 * r * r * s * p1.Y + 3 * r * s * s * p2.Y + s * s * s * p3.Y;
            best = std::min(best, float(std::hypot(x - q.X, y - q.Y)));
        }
    }
    return best;
}

TEST_F(SchLinkRefTest, AStraightLinkHasTwoPointsAndSpansItsEnds)
{
    const CSchLinkRef link(Join(a, b, 1));
    EXPECT_FALSE(link.HasBendPoints());
    const std::vector<gdip::PointF> line = link.GetCurvePoints(8);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].X, 144.0f);
    EXPECT_EQ(line[0].Y, 48.0f);
    EXPECT_EQ(line[1].X, 240.0f);
    // Input 1 lies at grid (30, 7), so the end is at (240, 56). The bounds below follow from the
    // two ends: 240 - 144 = 96 wide and 56 - 48 = 8 high.
    EXPECT_EQ(line[1].Y, 56.0f);
    const gdip::RectF bounds = link.GetBounds(8);
    EXPECT_EQ(bounds.X, 144.0f);
    EXPECT_EQ(bounds.Y, 48.0f);
    EXPECT_EQ(bounds.Width, 96.0f);
    EXPECT_EQ(bounds.Height, 8.0f);
    const CSchLinkCandidate record = link.GetLinkCandidate();
    EXPECT_EQ(record, CSchLinkCandidate(CSchItemRef(a), 2, CSchItemRef(b), 1));
    EXPECT_EQ(link.GetStartPos(), 0);
    EXPECT_EQ(link.GetEndPos(), 0);
}

TEST_F(SchLinkRefTest, ABentLinkIsTheFlattenedCardinalSpline)
{
    const CSchLinkRef link(Join(a, b));
    // Bend points are stored in grid units, so the control polygon is (18, 6), (24, 20), (30, 5).
    link.GetLink()->EnsurePoints()->Append(24, 20);
    // The tension is read from the settings the link itself is drawn with, so the check does not
    // depend on a particular curvature.
    const float tension = GetAppSettings().m_linkCurvature;
    const std::vector<gdip::PointF> polyline = link.GetPolyline(1);
    ASSERT_EQ(polyline.size(), 3u);
    const std::vector<gdip::PointF> line = link.GetCurvePoints(1);
    // Returning just the three polygon points would fail here; the curve has to be flattened into
    // more pieces.
    ASSERT_GT(line.size(), 4u);
    EXPECT_NEAR(line.front().X, 18, 1e-4);
    EXPECT_NEAR(line.back().X, 30, 1e-4);
    // Measuring from each drawn point to the spline leaves the number and spacing of the drawn
    // points free.
    for (const gdip::PointF& p : line)
        EXPECT_LT(DistanceToSpline(polyline, tension, p), 0.5f) << p.X << ", " << p.Y;
    // At zoom 8 the same points scaled.
    const std::vector<gdip::PointF> zoomed = link.GetCurvePoints(8);
    // Equal counts mean the flattening does not depend on the zoom, which is what lets the points
    // be compared pair by pair.
    ASSERT_EQ(zoomed.size(), line.size());
    for (size_t i = 0; i < line.size(); ++i)
        EXPECT_FLOAT_EQ(zoomed[i].X, line[i].X * 8);
    // The bounds hold every drawn point.
    const gdip::RectF bounds = link.GetBounds(8);
    for (const gdip::PointF& p : zoomed) {
        EXPECT_GE(p.X, bounds.X - 1e-3);
        EXPECT_LE(p.Y, bounds.GetBottom() + 1e-3);
    }
    // A cardinal spline passes through its control points, so the bend at grid y 20 forces the
    // bottom to at least 160 pixels. The small slack covers float rounding.
    EXPECT_GE(bounds.GetBottom(), 20 * 8 - 1e-3);
}

TEST_F(SchLinkRefTest, SegmentAndBendPointHits)
{
    const CSchLinkRef link(Join(a, b));  // (144, 48) to (240, 40)
    gdip::PointF foot;
    float t = -1;
    // The foot is the projection onto the line: t = (48 * 96 + 1 * 8) / (96 * 96 + 8 * 8) = 0.497,
    // giving about (191.8, 44.0). The distance is just under 3, inside the tolerance of 4; at y 50
    // it is nearly 6 and misses.
    EXPECT_EQ(link.HitSegment(192, 47, 4, 8, &foot, &t), 0);
    EXPECT_NEAR(foot.X, 191.8, 0.1);
    EXPECT_NEAR(foot.Y, 44.0, 0.1);
    EXPECT_NEAR(t, 0.5, 0.01);
    EXPECT_EQ(link.HitSegment(192, 50, 4, 8), -1);
    EXPECT_EQ(link.HitSegment(100, 48, 4, 8), -1);  // before the start
    EXPECT_TRUE(link.HitTest(192, 45, 2, 8));

    link.GetLink()->EnsurePoints()->Append(20, 20);
    gdip::PointF at;
    EXPECT_EQ(link.HitBendPoint(152, 152, 8, &at), 0);  // top-left corner of (152, 152, 16, 16)
    // The reported position is the centre of the bend point, not the place that was hit. The next
    // check shows that the right edge, 152 + 16 = 168, no longer belongs to the square.
    EXPECT_EQ(at.X, 160.0f);
    EXPECT_EQ(link.HitBendPoint(168, 160, 8), -1);
}

TEST_F(SchLinkRefTest, InsertedBendPointsFollowTheLine)
{
    const CSchLinkRef link(Join(a, b));
    // No bend points: the new one is the first.
    EXPECT_EQ(link.InsertBendPoint(192, 44, 8), 0);
    EXPECT_EQ(link.InsertBendPoint(192, 200, 8), -1);  // off the line
    std::vector<gdip::PointF> points = {{160, 120}, {224, 120}};
    // The new list replaces the bend inserted above and the caller's vector comes back empty. In
    // grid units the bends are now (20, 15) and (28, 15).
    link.SetBendPoints(points, 8);
    EXPECT_TRUE(points.empty());
    const std::vector<gdip::PointF> line = link.GetCurvePoints(8);
    const gdip::PointF first((line[0].X + line[1].X) / 2, (line[0].Y + line[1].Y) / 2);
    // A point on the first drawn piece lies before every bend, so the new one takes index 0 and
    // the others move up.
    EXPECT_EQ(link.InsertBendPoint(first.X, first.Y, 8), 0);
    const size_t n = line.size();
    const gdip::PointF last((line[n - 2].X + line[n - 1].X) / 2, (line[n - 2].Y + line[n - 1].Y) / 2);
    // There are three bends now, so a point on the last span gets index 3. That span's shape
    // depends only on the two old bends and the link's end, so a position measured before the
    // first insertion still lies on the line.
    EXPECT_EQ(link.InsertBendPoint(last.X, last.Y, 8), 3);
    const std::vector<gdip::PointF> bends = link.GetBendPoints(1);
    ASSERT_EQ(bends.size(), 4u);
    EXPECT_EQ(bends[1].X, 20.0f);
    EXPECT_EQ(bends[2].X, 28.0f);

    // 163 / 8 = 20.375 becomes 20, and 124 / 8 = 15.5 becomes 16.
    link.SetBendPoint(1, 163, 124, 8);  // rounded to (20, 16)
    EXPECT_EQ(link.GetBendPoints(1)[1].Y, 16.0f);
    link.OffsetBendPoints(-21, 1);  // x wraps as a byte
    // 20 - 21 = -1, stored in a byte, reads back as 255.
    EXPECT_EQ(link.GetBendPoints(1)[1].X, 255.0f);
    std::vector<gdip::PointF> none;
    link.SetBendPoints(none, 8);
    EXPECT_FALSE(link.HasBendPoints());
    // Without bends the link has no point list at all, rather than an empty one; removing the last
    // bend below ends in the same state.
    EXPECT_EQ(link.GetLink()->GetPoints(), nullptr);
    link.GetLink()->EnsurePoints()->Append(1, 1);
    link.RemoveBendPoint(0);
    EXPECT_EQ(link.GetLink()->GetPoints(), nullptr);
}

TEST_F(SchLinkRefTest, ItemLinkOperations)
{
    const CSchItemRef from(a), to(b);
    EXPECT_EQ(from.CreateLink(0, to, 0, true), nullptr);  // 0 is an input
    EXPECT_EQ(from.CreateLink(2, to, 2, true), nullptr);  // b has two inputs
    CLink* first = from.CreateLink(2, to, 0, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(root->GetSchematic()->GetLinkCount(), 1);
    EXPECT_FALSE(b->m_log.empty());  // told
    CLink* second = from.CreateLink(2, to, 0, false, 0, 0);  // at the front of both lists
    ASSERT_NE(second, nullptr);
    // Position 0 puts the new link before the first one on both connectors, which makes the first
    // the last link of input 0.
    EXPECT_EQ(b->GetInput(0)->GetLink(0), second);
    EXPECT_EQ(a->GetOutput(0)->GetLink(0), second);
    EXPECT_EQ(to.FindInputLinkFrom(0, from, 2), 0);
    EXPECT_EQ(to.FindInputLinkFrom(1, from, 2), -1);
    EXPECT_EQ(to.GetLastInputLink(0), first);

    // Moving a link to the input it is already on is refused.
    EXPECT_FALSE(to.MoveLastInputLink(0, to, 0));
    EXPECT_TRUE(to.MoveLastInputLink(0, to, 1));
    // The move keeps the same link object, so the schematic still counts two links.
    EXPECT_EQ(b->GetInput(1)->GetLink(0), first);
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(root->GetSchematic()->GetLinkCount(), 2);

    CLink* detached = to.DetachLastInputLink(1);
    EXPECT_EQ(detached, first);
    EXPECT_EQ(b->GetInput(1)->GetLinkCount(), 0);
    // A detached link still knows its ends, so the handle alone is enough to put it back.
    EXPECT_TRUE(ReattachLink(CSchLinkRef(detached)));
    EXPECT_EQ(b->GetInput(1)->GetLinkCount(), 1);
    EXPECT_FALSE(ReattachLink(CSchLinkRef()));
    EXPECT_EQ(to.DetachLastInputLink(5), nullptr);
}

TEST_F(SchLinkRefTest, InternalAndCrossingLinksOfAGroup)
{
    CProbe* x = Place(2, 20);
    CProbe* y = Place(50, 20);
    CLink* in = Join(x, a, 0);
    CLink* joining = Join(a, b, 0);
    CLink* aOut = Join(a, y, 1);  // found first, but y's input 1
    CLink* bOut = Join(b, y, 0);
    const std::vector<CSchItemRef> group = {CSchItemRef(a), CSchItemRef(b)};
    const std::vector<CSchLinkRef> internal = CollectInternalLinks(group);
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0].GetLink(), joining);
    const std::vector<CSchLinkRef> crossing = CollectCrossingLinks(group);
    ASSERT_EQ(crossing.size(), 3u);
    // The incoming link comes first. The outgoing ones follow by the input they reach on y, so
    // bOut at input 0 precedes aOut at input 1.
    EXPECT_EQ(crossing[0].GetLink(), in);
    EXPECT_EQ(crossing[1].GetLink(), bOut);
    EXPECT_EQ(crossing[2].GetLink(), aOut);
    bool s = false, e = false;
    // The link starts at x outside the group and ends at a inside it. One end in the group is not
    // enough for a true result, but the two flags still tell which end it is.
    EXPECT_FALSE(LinkJoinsItems(CSchLinkRef(in), group, &s, &e));
    EXPECT_FALSE(s);
    EXPECT_TRUE(e);
    EXPECT_EQ(FindItemIndex(b, group), 1);
    EXPECT_EQ(FindItemIndex(x, group), -1);
}

TEST_F(SchLinkRefTest, CopiesOfAGroupKeepTheirLinks)
{
    CInstModule* target = SubModule();
    CLink* joining = Join(a, b, 1);
    joining->EnsurePoints()->Append(22, 9);
    joining->EnsurePoints()->Append(26, 11);
    const std::vector<CSchItemRef> copies = CloneItems({CSchItemRef(a), CSchItemRef(b)}, CSchItemRef(target));
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(target->GetSchematic()->GetLinkCount(), 1);
    CLink* copy = target->GetSchematic()->GetLink(0);
    // The copied link keeps its connector numbers, with the copies in place of the originals.
    EXPECT_EQ(CSchLinkRef(copy).GetLinkCandidate(), CSchLinkCandidate(copies[0], 2, copies[1], 1));
    EXPECT_EQ(copy->GetStartPos(), joining->GetStartPos());
    EXPECT_EQ(copy->GetEndPos(), joining->GetEndPos());
    const std::vector<gdip::PointF> bends = CSchLinkRef(copy).GetBendPoints(1);
    ASSERT_EQ(bends.size(), 2u);
    EXPECT_EQ(bends[0].X, 22.0f);
    EXPECT_EQ(bends[1].Y, 11.0f);
    EXPECT_TRUE(CloneItems({}, CSchItemRef(target)).empty());
}

// A component that cannot be copied is left out; the others keep their links and nothing
// is linked to a copy that was not made.
TEST_F(SchLinkRefTest, AFailedCopyLeavesTheOthersCorrectlyLinked)
{
    CInstModule* target = SubModule();
    CProbe* stubborn = Place(20, 20);
    stubborn->m_failClone = true;
    Join(a, b, 0);
    Join(stubborn, b, 1);
    const std::vector<CSchItemRef> copies =
        CloneItems({CSchItemRef(a), CSchItemRef(stubborn), CSchItemRef(b)}, CSchItemRef(target));
    // The result has no gap for the failed copy: b was third in the group but its copy is
    // copies[1]. The links must therefore be matched by component, not by position in the group.
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(target->GetSchematic()->GetLinkCount(), 1);
    EXPECT_EQ(CSchLinkRef(target->GetSchematic()->GetLink(0)).GetLinkCandidate(),
              CSchLinkCandidate(copies[0], 2, copies[1], 0));
}

}  // namespace
