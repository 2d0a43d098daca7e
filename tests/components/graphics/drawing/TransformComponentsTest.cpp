// "Scale", "Rotate" and "Translate" on a View chain, against numpy: mouse points and hit
// tests reach the components behind by the inverse transform, redraw regions come up by the
// forward one, the drawing behind lands where the mouse is mapped from, and every value the
// caller handed over is as it was after the call.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "components/graphics/drawing/TransformComponents.h"
#include "gui_base/MouseMsg.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// Behind the transform: keeps the points of mouse messages and hit tests and the world
// transform of draws.
class CPointProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<std::pair<float, float>> m_mouse, m_hits;
    std::vector<gdip::Matrix> m_worlds;
    std::vector<gdip::RectF> m_clips;
    void L2R_MouseEvent(int, CMouseMsg* msg, short) override
    {
        // The point is copied during the call, so the record keeps the mapped coordinates even
        // though the caller later finds the original ones in its message.
        m_mouse.push_back({msg->m_x, msg->m_y});
        // Taking every message lets the tests see whether the flag set here shows up in the
        // message the caller holds.
        msg->m_bHandled = 1;
    }
    bool L2R_HitTest(int, int, float x, float y, short) override
    {
        m_hits.push_back({x, y});
        return true;
    }
    void L2R_Draw(int, gdip::Graphics* graphics, float, float, float, short, CInstCustom*, gdip::RectF* clip) override
    {
        gdip::Matrix m;
        graphics->GetTransform(&m);
        m_worlds.push_back(m);
        // A rectangle of -1s stands for "no clip", so a null pointer and a real clip both leave
        // one entry to compare.
        m_clips.push_back(clip ? *clip : gdip::RectF(-1, -1, -1, -1));
    }
};

// Before the transform: keeps the bounds of the regions that come up.
class CRegionRoot : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<gdip::RectF> m_bounds;
    void R2L_InvalidateRegion(int, gdip::Region* region, short) override
    {
        // These values stay only when the region is null, which tells a null request apart from a
        // region with empty bounds.
        gdip::RectF r(-1, -1, -1, -1);
        if (region)
            region->GetBounds(&r);
        m_bounds.push_back(r);
    }
};

struct STransform {
    const char* name;
    int typeId;
    // Values for inputs 1 and up, in input order; "Scale" and "Translate" fill two, and the third
    // is then zero and never linked.
    float v[3];
    const char* numpyForward;  // p (2-vector) -> transformed point, in numpy
};

// The script and the checking loop both walk this table from top to bottom, so numpy's numbers are
// matched to a case by position alone.
const STransform kTransforms[] = {
    {"scale 2, 0.5", TypeId::Scale, {2, 0.5f}, "np.array([2 * p[0], 0.5 * p[1]])"},
    {"scale -1, 3", TypeId::Scale, {-1, 3}, "np.array([-1 * p[0], 3 * p[1]])"},
    {"rotate (3, 4) 30", TypeId::Rotate, {3, 4, 30}, "rot(p, 3, 4, 30)"},
    {"rotate (0, 0) 90", TypeId::Rotate, {0, 0, 90}, "rot(p, 0, 0, 90)"},
    {"rotate (-2, 5) -135", TypeId::Rotate, {-2, 5, -135}, "rot(p, -2, 5, -135)"},
    {"translate 1, 2", TypeId::Translate, {1, 2}, "p + np.array([1, 2])"},
    {"translate -3.5, 0.25", TypeId::Translate, {-3.5f, 0.25f}, "p + np.array([-3.5, 0.25])"},
};
// Each coordinate is exact in binary and short in decimal, so the script receives the very numbers
// the components receive.
const float kPoints[][2] = {{5, 5}, {-2, 7.5f}, {10, -3}, {0.5f, 0.25f}};
// The script spells out the corners of this rectangle, (1, 2) to (5, 5), by hand; change both
// together.
const gdip::RectF kRegion{1, 2, 4, 3};
// A point p is drawn at pixel p * kScale - offset, so (5, 5) lies at (36, 34).
const float kScale = 8, kOffsetX = 4, kOffsetY = 6;

class TransformTest : public ViewChainFixture {
protected:
    // Input 0 carries the View chain, so the values start at input 1. Only "Rotate" has a third
    // one, the angle.
    CInstCustom* Make(const STransform& t)
    {
        CInstCustom* c = MakeId(t.typeId);
        const int inputs = t.typeId == TypeId::Rotate ? 3 : 2;
        for (int k = 0; k < inputs; ++k)
            FloatInto(c, k + 1, t.v[k]);
        return c;
    }
    CPointProbe* PointsAfter(CInstCustom* from)
    {
        auto* probe = Place<CPointProbe>(sub, viewSinkSymbol.get());
        Wire(sub, from, 0, probe, 0);
        return probe;
    }
    CRegionRoot* RegionsBefore(CInstCustom* to)
    {
        auto* root = Place<CRegionRoot>(sub, rootSymbol.get());
        Wire(sub, root, 0, to, 0);
        return root;
    }
};

// The tolerance is relative for expected values above 1 and a flat 1e-4 below, so results near
// zero do not need impossible precision. An expected 40 allows 0.004.
void ExpectNear(float got, double want, const char* what)
{
    EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, std::fabs(want))) << what;
}

// One Python run first computes the expected numbers for all transforms, then the components are
// checked against them in the same order. For each transform the output holds one pair per point,
// then four numbers for the region, and the reads below must keep to that sequence.
TEST_F(TransformTest, MouseHitTestsAndRegionsMapAsNumpyDoesAndComeBackUnchanged)
{
    std::ostringstream script;
    script << "import numpy as np\n"
              "def rot(p, ox, oy, a):\n"
              "    r = np.radians(a); m = np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])\n"
              "    o = np.array([ox, oy]); return o + m @ (p - o)\n"
              "def out(*v): print(*['%.9g' % x for x in v])\n";
    for (const STransform& t : kTransforms) {
        // The matrix A and shift b are recovered from the forward function alone: b is the image
        // of the origin, and the columns of A are the images of the unit vectors less b. Translate
        // 1, 2 gives the identity and (1, 2).
        script << "f = lambda p: " << t.numpyForward << "\n"
               << "A = np.column_stack([f(np.array([1.0, 0.0])) - f(np.zeros(2)), f(np.array([0.0, 1.0])) - "
                  "f(np.zeros(2))]); b = f(np.zeros(2))\n";
        // Solving A q = p - b yields the point behind the transform that lands on p, so the
        // inverse is never written out by hand. For translate 1, 2 the point (5, 5) gives (4, 3).
        for (auto& p : kPoints)
            script << "out(*np.linalg.solve(A, np.array([" << p[0] << ", " << p[1] << "]) - b))\n";
        // The expected region is the box around the four moved corners, as x, y, width and height.
        // Scale -1, 3 takes x to -5..-1 and y to 6..15, which prints -5 6 4 9.
        script << "c = np.array([f(np.array(q)) for q in [(1, 2), (5, 2), (1, 5), (5, 5)]])\n"
                  "out(c[:, 0].min(), c[:, 1].min(), np.ptp(c[:, 0]), np.ptp(c[:, 1]))\n";
    }
    std::istringstream oracle(zvtest::RunPython(script.str()));

    for (const STransform& t : kTransforms) {
        SCOPED_TRACE(t.name);
        CInstCustom* transform = Make(t);
        CRegionRoot* root = RegionsBefore(transform);
        CPointProbe* behind = PointsAfter(transform);
        gdip::Bitmap image(16, 16);
        gdip::Graphics graphics(&image);
        // "Scale" scales about the surface's origin, so its drawing and its mouse agree only
        // where the offsets are 0.
        const float offsetX = t.typeId == TypeId::Scale ? 0 : kOffsetX;
        const float offsetY = t.typeId == TypeId::Scale ? 0 : kOffsetY;
        // This single draw exists to capture the world transform the component sets for what is
        // behind it; the point loop reuses it.
        transform->L2R_Draw(engine.NewCallId(), &graphics, offsetX, offsetY, kScale, 0, nullptr, nullptr);
        ASSERT_EQ(behind->m_worlds.size(), 1u);
        // The reference points into the probe's vector, so no further draw may reach this probe
        // while it is in use.
        const gdip::Matrix& world = behind->m_worlds[0];

        for (auto& p : kPoints) {
            SCOPED_TRACE(testing::Message() << "point " << p[0] << ", " << p[1]);
            double qx = 0, qy = 0;
            // A failed read ends the whole test, because every later number would otherwise be
            // compared with the wrong case.
            ASSERT_TRUE(oracle >> qx >> qy) << "oracle ended early";
            CMouseMsg msg;
            msg.m_kind = kMouseLeftDown;
            msg.m_x = p[0];
            msg.m_y = p[1];
            transform->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
            ASSERT_FALSE(behind->m_mouse.empty());
            ExpectNear(behind->m_mouse.back().first, qx, "mouse x");
            ExpectNear(behind->m_mouse.back().second, qy, "mouse y");
            // The comparison is exact: a coordinate mapped there and back with rounding error
            // would not pass.
            EXPECT_EQ(msg.m_x, p[0]);
            EXPECT_EQ(msg.m_y, p[1]);
            EXPECT_EQ(msg.m_bHandled, 1);
            EXPECT_TRUE(transform->L2R_HitTest(0, engine.NewCallId(), p[0], p[1], 0));
            ExpectNear(behind->m_hits.back().first, qx, "hit x");
            ExpectNear(behind->m_hits.back().second, qy, "hit y");
            // What is drawn behind at the mapped point shows where the mouse was.
            gdip::PointF drawn(float(qx) * kScale - offsetX, float(qy) * kScale - offsetY);
            // For translate 1, 2 and the point (5, 5), q is (4, 3), drawn at (28, 18). The
            // captured transform must move that by (8, 16) pixels to (36, 34), the pixel of the
            // original point.
            world.TransformPoints(&drawn);
            // The tolerance follows the pixel position before the offset is taken off, since the
            // float error grows with that larger number.
            EXPECT_NEAR(drawn.X, p[0] * kScale - offsetX, 1e-3 * std::max(1.0f, std::fabs(p[0] * kScale)));
            EXPECT_NEAR(drawn.Y, p[1] * kScale - offsetY, 1e-3 * std::max(1.0f, std::fabs(p[1] * kScale)));
        }

        double bx, by, bw, bh;
        ASSERT_TRUE(oracle >> bx >> by >> bw >> bh) << "oracle ended early";
        gdip::Region region(kRegion);
        transform->R2L_InvalidateRegion(engine.NewCallId(), &region, 0);
        // The root was made for this transform alone, so its count starts at zero and shows that
        // one request arrives once.
        ASSERT_EQ(root->m_bounds.size(), 1u);
        ExpectNear(root->m_bounds[0].X, bx, "region x");
        ExpectNear(root->m_bounds[0].Y, by, "region y");
        ExpectNear(root->m_bounds[0].Width, bw, "region width");
        ExpectNear(root->m_bounds[0].Height, bh, "region height");
        gdip::RectF after;
        region.GetBounds(&after);
        EXPECT_TRUE(after.Equals(kRegion)) << after.X << " " << after.Y << " " << after.Width << " " << after.Height;

        // A null region goes up as it is.
        transform->R2L_InvalidateRegion(engine.NewCallId(), nullptr, 0);
        ASSERT_EQ(root->m_bounds.size(), 2u);
        EXPECT_TRUE(root->m_bounds[1].Equals(gdip::RectF(-1, -1, -1, -1)));
    }
}

TEST_F(TransformTest, TranslateMovesTheMouseTheClipAndTheWindowArea)
{
    auto* translate = MakeId(TypeId::Translate);
    FloatInto(translate, 1, 1);
    FloatInto(translate, 2, 2);
    CChainRoot* root = RootBefore(translate, "root");
    CPointProbe* behind = PointsAfter(translate);

    CMouseMsg msg;
    msg.m_x = 5;
    msg.m_y = 5;
    translate->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
    ASSERT_EQ(behind->m_mouse.size(), 1u);
    // The mouse goes backwards through the shift: 5 - 1 and 5 - 2. Small whole numbers are exact
    // in float, so equality is fair here.
    EXPECT_EQ(behind->m_mouse[0], std::make_pair(4.0f, 3.0f));

    // The clip goes on moved back by (1, 2) squares at scale 8; without one, none.
    gdip::Bitmap image(16, 16);
    gdip::Graphics graphics(&image);
    gdip::RectF clip(20, 30, 40, 50);
    translate->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 8, 0, nullptr, &clip);
    translate->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 8, 0, nullptr, nullptr);
    ASSERT_EQ(behind->m_clips.size(), 2u);
    // The shift is in squares and the clip in pixels, hence 20 - 1 * 8 and 30 - 2 * 8; the size
    // does not change.
    EXPECT_TRUE(behind->m_clips[0].Equals(gdip::RectF(12, 14, 40, 50)));
    EXPECT_TRUE(behind->m_clips[1].Equals(gdip::RectF(-1, -1, -1, -1)));
    EXPECT_TRUE(clip.Equals(gdip::RectF(20, 30, 40, 50)));

    // The window area is asked with the point moved forward; the answer comes back only when
    // it is true.
    float x = 3, y = 4, w = 5, h = 6;
    // With no answer from the root, x, y, w and h must hold the caller's values again, although
    // the root was asked with (3 + 1, 4 + 2).
    root->m_answer = false;
    EXPECT_FALSE(translate->R2L_GetWndArea(engine.NewCallId(), &x, &y, &w, &h, 0));
    EXPECT_EQ(log.back(), "root wndarea 4 6 5 6");
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({3, 4, 5, 6}));
    root->m_answer = true;
    root->m_answerArea[0] = 100;
    root->m_answerArea[1] = 200;
    root->m_answerArea[2] = 40;
    root->m_answerArea[3] = 48;
    EXPECT_TRUE(translate->R2L_GetWndArea(engine.NewCallId(), &x, &y, &w, &h, 0));
    EXPECT_EQ(log.back(), "root wndarea 4 6 5 6");
    // The root's answer is handed back as it stands, without taking the shift off again.
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({100, 200, 40, 48}));
}

// A zero factor collapses the drawing: nothing behind it can be reached by the mouse or a hit
// test, and a region coming up is collapsed on its way but handed back whole.
TEST_F(TransformTest, AZeroScaleStopsMouseAndHitTestsAndKeepsTheRegion)
{
    // An unlinked factor counts as 0. Each pass links only one of the two inputs, so each axis is
    // collapsed once while the other is scaled by 2.
    for (bool sxLinked : {false, true}) {
        SCOPED_TRACE(sxLinked ? "sy 0" : "sx unlinked");
        auto* scale = MakeId(TypeId::Scale);
        if (sxLinked)
            FloatInto(scale, 1, 2);
        else
            FloatInto(scale, 2, 2);
        CRegionRoot* root = RegionsBefore(scale);
        CPointProbe* behind = PointsAfter(scale);

        CMouseMsg msg;
        msg.m_x = 5;
        msg.m_y = 6;
        scale->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
        EXPECT_TRUE(behind->m_mouse.empty());
        // The message stays unhandled and unmoved, so whoever sent it can still offer it
        // elsewhere.
        EXPECT_EQ(msg.m_bHandled, 0);
        EXPECT_EQ(msg.m_x, 5);
        EXPECT_EQ(msg.m_y, 6);
        EXPECT_FALSE(scale->L2R_HitTest(0, engine.NewCallId(), 5, 6, 0));
        EXPECT_TRUE(behind->m_hits.empty());

        gdip::Region region(kRegion);
        scale->R2L_InvalidateRegion(engine.NewCallId(), &region, 0);
        ASSERT_EQ(root->m_bounds.size(), 1u);
        // Only the axis with the zero factor loses its extent: the height when sx is linked, the
        // width otherwise.
        EXPECT_EQ(sxLinked ? root->m_bounds[0].Height : root->m_bounds[0].Width, 0);
        gdip::RectF after;
        region.GetBounds(&after);
        EXPECT_TRUE(after.Equals(kRegion));
        // Undoing the scaling by dividing by the zero factor would leave infinities or NaN here;
        // the caller's region must not depend on such an inverse.
        for (float v : {after.X, after.Y, after.Width, after.Height})
            EXPECT_TRUE(std::isfinite(v));
    }
}

// The pivot of "Rotate" maps to itself.
TEST_F(TransformTest, RotateHandsOnAPointAtItsOriginUnchanged)
{
    auto* rotate = MakeId(TypeId::Rotate);
    FloatInto(rotate, 1, 3);
    FloatInto(rotate, 2, 4);
    // The angle does not matter: the distance from the pivot is (0, 0), which any rotation keeps
    // at zero, so the results can be compared exactly.
    FloatInto(rotate, 3, 77);
    CPointProbe* behind = PointsAfter(rotate);
    CMouseMsg msg;
    msg.m_x = 3;
    msg.m_y = 4;
    rotate->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
    EXPECT_TRUE(rotate->L2R_HitTest(0, engine.NewCallId(), 3, 4, 0));
    ASSERT_EQ(behind->m_mouse.size(), 1u);
    EXPECT_EQ(behind->m_mouse[0], std::make_pair(3.0f, 4.0f));
    EXPECT_EQ(behind->m_hits[0], std::make_pair(3.0f, 4.0f));
}

}  // namespace
}  // namespace graphicstest
