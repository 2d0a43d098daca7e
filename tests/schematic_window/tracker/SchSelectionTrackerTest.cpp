// The panel selection tracker on a real module whose front panel feeds stacked panel objects:
// edge and object hits, snapped and clamped drag offsets, Shift and Alt click selection, the
// position text and caption box, the selection kept across Attach, and the wireless receivers
// the panel feeds: which one a point finds, the hover that selects what it shows and the moves
// its order allows.
#include <gtest/gtest.h>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/wireless/InstWireless.h"
#include "platform/window/Messages.h"
#include "schematic_window/tracker/SchSelectionTracker.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace modeltest;

namespace {

// A panel object at a fixed panel rectangle (grid squares).
class CPanelBox : public CInstGuiObject {
public:
    using CInstGuiObject::CInstGuiObject;
    gdip::RectF m_rect{0.0f, 0.0f, 1.0f, 1.0f};
    void GetPanelRect(gdip::RectF& rect) override { rect = m_rect; }
    void OffsetPanel(float dx, float dy) override
    {
        m_rect.X += dx;
        m_rect.Y += dy;
    }
};

class SchSelectionTrackerTest : public ModuleGuiFixture {
protected:
    SchSelectionTrackerTest()
    {
        sub = AddModule();
        gui = AddGui(sub);
        gui->SetBodySizeValue(30, 20);
        gui->CInstGuiObject::SetViewArea(1, 1, 20, 15, false);
        for (int k = 0; k < 3; ++k) {
            boxes[k] = Place<CPanelBox>(sub, probeSymbol.get());
            boxes[k]->m_rect = gdip::RectF(4.0f, 4.0f, 3.0f, 2.0f);
            Wire(sub, gui, 0, boxes[k], 0);
        }
        saved = GetAppSettings();
    }
    ~SchSelectionTrackerTest() override { GetAppSettings() = saved; }

    // Client pixels of a panel point (pixels at the zoom).
    void Client(int& x, int& y, float zoom) const { tracker.PanelToClient(x, y, zoom); }

    CInstModule* sub = nullptr;
    CInstModuleGui* gui = nullptr;
    CPanelBox* boxes[3] = {};
    CSchSelectionTracker tracker;
    CAppSettings saved;
};

TEST_F(SchSelectionTrackerTest, AttachGathersThePanelObjectsInOrder)
{
    tracker.Reset(CSchItemRef(sub));
    ASSERT_EQ(tracker.GetObjects().size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(tracker.GetObjects()[k], boxes[k]);
    // A handle that is no module changes nothing.
    tracker.Attach(CSchItemRef(gui));
    EXPECT_EQ(tracker.GetModule(), CSchItemRef(sub));
}

TEST_F(SchSelectionTrackerTest, EdgeHits)
{
    tracker.Reset(CSchItemRef(sub));
    const float z = 10.0f;
    // The view's corner in client pixels; it is 200 by 150 pixels.
    int left = 0, top = 0;
    tracker.PanelToClient(left, top, z);
    const gdip::RectF r = CSchItemRef(sub).GetRect(z);
    EXPECT_EQ(left, int(r.X + 0.5f) + 20 + 10);
    EXPECT_EQ(top, int(r.Y + 0.5f) + 10);
    const int midY = top + 75, midX = left + 100;
    struct Case {
        int x, y, edge;
    } cases[] = {
        {left - 2, midY, 0}, {left - 3, midY, -1}, {left + 1, top + 2, 0}, {left + 2, top + 1, 1},
        {left + 200 + 2, midY, 2}, {midX, top + 150 + 2, 3}, {midX, top - 2, 1}, {midX, midY, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.HitEdge(c.x, c.y, z), c.edge) << c.x << "," << c.y;
    EXPECT_TRUE(tracker.HitViewArea(left - 3, midY, z));
    EXPECT_FALSE(tracker.HitViewArea(left - 4, midY, z));
    CSchSelectionTracker empty;
    EXPECT_EQ(empty.HitEdge(left, midY, z), -1);
}

TEST_F(SchSelectionTrackerTest, SnapAndClampOffsets)
{
    tracker.SetDragOrigin(23.0f, 47.0f);
    struct Case {
        float dx, dy;
        bool snap, clamp;
        float wx, wy;
    } cases[] = {
        {14.0f, -6.0f, true, false, 7.0f, -7.0f},
        {-30.0f, 0.0f, false, true, -23.0f, 0.0f},
        {-14.0f, 6.0f, true, false, -13.0f, 13.0f},
        {5.0f, -60.0f, false, true, 5.0f, -47.0f},
        {4.0f, 4.0f, false, false, 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        float dx = c.dx, dy = c.dy;
        tracker.SnapOffset(dx, dy, 10.0f, c.snap, c.clamp);
        EXPECT_FLOAT_EQ(dx, c.wx) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(dy, c.wy) << c.dx << "," << c.dy;
    }
}

TEST_F(SchSelectionTrackerTest, ShiftAndAltClicksOnStackedObjects)
{
    const float z = 10.0f;
    tracker.Reset(CSchItemRef(sub));
    int x = 50, y = 50;  // inside all three
    Client(x, y, z);
    EXPECT_TRUE(tracker.ClickSelect(0, x, y, z, false));
    ASSERT_EQ(tracker.GetSelection(), std::vector<CInstGuiObject*>{boxes[2]});
    EXPECT_TRUE(tracker.ClickSelect(0, x, y, z, true));
    EXPECT_EQ(tracker.GetSelection(), std::vector<CInstGuiObject*>{boxes[1]});
    EXPECT_TRUE(tracker.ClickSelect(0, x, y, z, true));
    EXPECT_EQ(tracker.GetSelection(), std::vector<CInstGuiObject*>{boxes[2]});
    // A plain click on the selected one keeps it; Shift toggles.
    EXPECT_TRUE(tracker.ClickSelect(0, x, y, z, false));
    EXPECT_EQ(tracker.GetSelectedCount(), 1);
    EXPECT_TRUE(tracker.ClickSelect(MK_SHIFT, x, y, z, false));
    EXPECT_EQ(tracker.GetSelectedCount(), 0);
    // Nothing under the point: false, selection unchanged.
    tracker.ToggleSelected(boxes[0]);
    int fx = 150, fy = 120;
    Client(fx, fy, z);
    EXPECT_FALSE(tracker.ClickSelect(0, fx, fy, z, false));
    EXPECT_EQ(tracker.GetSelectedCount(), 1);
    EXPECT_FALSE(tracker.SelectAt(fx, fy, z));
    EXPECT_EQ(tracker.GetSelectedCount(), 0);
}

TEST_F(SchSelectionTrackerTest, PositionTextAndCaptionBox)
{
    const float z = 8.0f;
    sub->SetCaption("F3");
    GetAppSettings().m_defaultZoom = 8.0f;
    boxes[2]->m_rect = gdip::RectF(2.5f, 4.5f, 2.0f, 2.0f);
    tracker.Reset(CSchItemRef(sub));
    EXPECT_EQ(tracker.GetPositionText(z), CString(""));
    tracker.ToggleSelected(boxes[2]);
    GetAppSettings().m_showMeasurementsInPixels = false;
    EXPECT_EQ(tracker.GetPositionText(z), CString("F3 (2.5,4.5) sqr"));
    GetAppSettings().m_showMeasurementsInPixels = true;
    EXPECT_EQ(tracker.GetPositionText(z), CString("F3 (20,36) pxl"));
    // Room above: the caption sits over the selection; near the panel top it goes below.
    gdip::RectF box = tracker.GetCaptionRect(z);
    EXPECT_FLOAT_EQ(box.Y, 36.0f - 1.4f * z);
    boxes[2]->m_rect.Y = 1.0f;
    box = tracker.GetCaptionRect(z);
    EXPECT_FLOAT_EQ(box.Y, 8.0f + 16.0f);
    EXPECT_FLOAT_EQ(box.Width, 20.0f * z);
}

TEST_F(SchSelectionTrackerTest, TheSameModuleKeepsItsSelectionAcrossAttach)
{
    tracker.Reset(CSchItemRef(sub));
    tracker.SelectList({boxes[1], boxes[0]}, false);
    tracker.Attach(CSchItemRef(sub));
    EXPECT_EQ(tracker.GetSelection(), (std::vector<CInstGuiObject*>{boxes[1], boxes[0]}));
    CInstModule* other = AddModule();
    AddGui(other);
    tracker.Attach(CSchItemRef(other));
    EXPECT_EQ(tracker.GetSelectedCount(), 0);
}

TEST_F(SchSelectionTrackerTest, RectangleSelectionAndOffsets)
{
    const float z = 10.0f;
    boxes[0]->m_rect = gdip::RectF(1.0f, 1.0f, 2.0f, 2.0f);
    boxes[1]->m_rect = gdip::RectF(5.0f, 1.0f, 2.0f, 2.0f);
    boxes[2]->m_rect = gdip::RectF(2.0f, 6.0f, 2.0f, 2.0f);
    tracker.Reset(CSchItemRef(sub));
    int l = 5, t = 5;
    Client(l, t, z);
    tracker.SelectEnclosed(l, t, l + 70, t + 30, z, false);
    EXPECT_EQ(tracker.GetSelection(), (std::vector<CInstGuiObject*>{boxes[0], boxes[1]}));
    tracker.SelectTouching(l, t, l + 20, t + 60, z, false);
    EXPECT_EQ(tracker.GetSelection(), (std::vector<CInstGuiObject*>{boxes[0], boxes[2]}));
    EXPECT_TRUE(tracker.GetObjectsInRect(gdip::RectF(0, 0, 100, 0), z, false).empty());
    EXPECT_TRUE(tracker.GetSingleSelected().IsNull());  // two selected
    tracker.SelectList({boxes[0]}, false);
    EXPECT_EQ(tracker.GetSingleSelected(), CSchItemRef(boxes[0]));
    tracker.SelectList({boxes[0], boxes[2]}, false);
    tracker.OffsetSelection(10.0f, -5.0f, z);
    EXPECT_FLOAT_EQ(boxes[0]->m_rect.X, 2.0f);
    EXPECT_FLOAT_EQ(boxes[2]->m_rect.Y, 5.5f);
    const gdip::RectF grip = tracker.GetGripRect(z);
    const gdip::RectF s = tracker.GetSelectionBounds(z);
    EXPECT_FLOAT_EQ(grip.X + grip.Width / 2, s.GetRight());
    EXPECT_FLOAT_EQ(grip.Y + grip.Height / 2, s.GetBottom());
}

TEST_F(SchSelectionTrackerTest, OffViewSigns)
{
    const float z = 10.0f;
    // Client pixels of the view's corner; it is 200 by 150.
    tracker.Reset(CSchItemRef(sub));
    int cx = 0, cy = 0;
    tracker.PanelToClient(cx, cy, z);
    auto redPixels = [&](const gdip::RectF& rect, int& inCorner) {
        for (CPanelBox* box : boxes)
            box->m_rect = rect;
        tracker.Reset(CSchItemRef(sub));
        zvtest::Canvas canvas(cx + 240, cy + 190);
        tracker.DrawFeedback(&canvas.g, z, gdip::PointF(0.0f, 0.0f));
        int count = 0;
        inCorner = 0;
        for (int y = 0; y < cy + 190; ++y) {
            for (int x = 0; x < cx + 240; ++x) {
                if (canvas.At(x, y) == 0xFFFF0000u) {
                    ++count;
                    if (x >= cx - 4 && x <= cx + 11 && y >= cy - 4 && y <= cy + 11)
                        ++inCorner;
                }
            }
        }
        return count;
    };
    int corner = 0;
    // Wholly left of and above the view (panel squares): only the corner sign.
    const int signs = redPixels(gdip::RectF(-4.0f, -4.0f, 2.0f, 2.0f), corner);
    EXPECT_GT(signs, 10);
    EXPECT_EQ(corner, signs);
    // Within z of the border but overlapping the view: none.
    EXPECT_EQ(redPixels(gdip::RectF(0.2f, 0.2f, 0.6f, 0.6f), corner), 0);
    // Well inside: none.
    EXPECT_EQ(redPixels(gdip::RectF(5.0f, 5.0f, 2.0f, 2.0f), corner), 0);
    // Wholly below: a line under the view, outside the corner.
    EXPECT_GT(redPixels(gdip::RectF(5.0f, 30.0f, 2.0f, 2.0f), corner), 10);
    EXPECT_EQ(corner, 0);
}

}  // namespace

TEST_F(SchSelectionTrackerTest, DirtyRectOfADragCoversBoundsCaptionAndTheWayToTheView)
{
    const float z = 10.0f;
    tracker.Reset(CSchItemRef(sub));
    CSchSelectionTracker empty;
    EXPECT_TRUE(empty.GetDirtyRect(z, 0.0f, 0.0f).IsEmptyArea());
    EXPECT_TRUE(tracker.GetDirtyRect(z, 0.0f, 0.0f).IsEmptyArea());  // nothing selected
    int ox = 0, oy = 0;
    Client(ox, oy, z);
    tracker.SelectList({boxes[2]}, false);
    struct Case {
        gdip::RectF box;  // grid squares
        float dx, dy;
        gdip::Rect want;  // relative to the panel origin's client point
    } cases[] = {
        // Bounds (40, 40, 30, 20), caption above it (40, 26, 200, 14); margin 2.
        {gdip::RectF(4.0f, 4.0f, 3.0f, 2.0f), 0.0f, 0.0f, gdip::Rect(38, 24, 204, 38)},
        // Wholly above and left of the view: caption below, the rectangle reaches to the inner
        // view's corner (10, 10); moved back by (5, -3), each side + 0.5 truncated.
        {gdip::RectF(-5.0f, -5.0f, 1.0f, 1.0f), 5.0f, -3.0f, gdip::Rect(-56, -48, 203, 63)},
    };
    for (const Case& c : cases) {
        boxes[2]->m_rect = c.box;
        const gdip::Rect r = tracker.GetDirtyRect(z, c.dx, c.dy);
        EXPECT_EQ(r.X - ox, c.want.X) << c.box.X;
        EXPECT_EQ(r.Y - oy, c.want.Y) << c.box.X;
        EXPECT_EQ(r.Width, c.want.Width) << c.box.X;
        EXPECT_EQ(r.Height, c.want.Height) << c.box.X;
    }
    // At zoom 16 the margin is z / 4 = 4: bounds (64, 64, 48, 32), caption (64, 41.6, 320, 22.4).
    boxes[2]->m_rect = gdip::RectF(4.0f, 4.0f, 3.0f, 2.0f);
    ox = oy = 0;
    Client(ox, oy, 16.0f);
    const gdip::Rect r = tracker.GetDirtyRect(16.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.X - ox, 64 - 4);
    EXPECT_EQ(r.Y - oy, 42 - 4);
    EXPECT_EQ(r.GetRight() - ox, 384 + 4);
    EXPECT_EQ(r.GetBottom() - oy, 96 + 4);
}

// The panel feeds a View Wireless Output; three sub-modules show a box each through a View
// Wireless Input, the first two boxes overlapping.
TEST_F(SchSelectionTrackerTest, ReceiversAreFoundHoveredAndOfferTheMovesTheirOrderAllows)
{
    CInstWirelessIn* receivers[3] = {};
    CPanelBox* shown[3] = {};
    CInstWirelessOut* transmitter = AddPanelReceivers(sub, gui, 3, receivers, shown);
    const gdip::RectF areas[3] = {{2.0f, 9.0f, 6.0f, 3.0f}, {6.0f, 9.0f, 6.0f, 3.0f}, {14.0f, 9.0f, 3.0f, 3.0f}};
    for (int k = 0; k < 3; ++k)
        shown[k]->m_rect = areas[k];
    ASSERT_EQ(transmitter->GetReceiverCount(), 3);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(receivers[k]->GetOrder(), k);
    tracker.Reset(CSchItemRef(sub));
    ASSERT_EQ(tracker.GetReceivers().size(), 3u);
    EXPECT_EQ(tracker.GetObjects().size(), 6u) << "the panel's boxes and those the receivers show";

    const float z = 10.0f;
    struct Case {
        const char* where;
        float x, y;     // panel squares
        int receiver;   // found, -1 none
        bool up, down;  // moves offered while hovered
    };
    const Case cases[] = {
        {"first alone", 3.0f, 10.0f, 0, true, false},
        {"where the first two overlap: the later", 7.0f, 10.0f, 1, true, true},
        {"second alone", 11.0f, 11.5f, 1, true, true},
        {"third", 15.0f, 10.0f, 2, false, true},
        {"a panel box no receiver shows", 5.0f, 5.0f, -1, false, false},
        {"nothing", 19.0f, 2.0f, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int px = int(c.x * z), py = int(c.y * z);
        const CSchSelectionTracker::ReceiverPair* found = tracker.FindReceiverAt(px, py, z);
        EXPECT_EQ(found ? found->first : nullptr, c.receiver < 0 ? nullptr : receivers[c.receiver]);
        if (found) {
            EXPECT_EQ(found->second, transmitter);
        }
        tracker.SelectList({boxes[0]}, false);
        int cx = px, cy = py;
        Client(cx, cy, z);
        EXPECT_EQ(tracker.HoverReceivers(cx, cy, z), c.receiver >= 0);
        EXPECT_EQ(tracker.GetHoverPair().first, c.receiver < 0 ? nullptr : receivers[c.receiver]);
        if (c.receiver >= 0)
            EXPECT_EQ(tracker.GetSelection(), (std::vector<CInstGuiObject*>{shown[c.receiver]}));
        else
            EXPECT_EQ(tracker.GetSelection(), (std::vector<CInstGuiObject*>{boxes[0]}));
        EXPECT_EQ(tracker.CanMoveReceiverUp(), c.up);
        EXPECT_EQ(tracker.CanMoveReceiverDown(), c.down);
    }
}
