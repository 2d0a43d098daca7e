// The tracker's gestures on the front panel of a selected module edited in place, driven through
// a real window's mouse handlers: edge drags that resize the panel's view on the grid, the move
// of the only selected panel object (on the grid, or free with Ctrl), the offset of several
// selected objects, the tracker's rubber band with and without Shift, the caption's unit
// toggle, the order menu of the wireless receivers the panel feeds, and editing switched off,
// under which none of it changes the design.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "model/panels/InstGuiObject.h"
#include "model/wireless/InstWireless.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchWndCommands.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/SettingsScope.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace modeltest;

namespace {

const float kTrackerZoom = 8.0f;

// A panel object whose panel area is its panel position and a fixed size (grid squares).
class CTrackerTestBox : public CInstGuiObject {
public:
    using CInstGuiObject::CInstGuiObject;
    float m_width = 3.0f, m_height = 2.0f;
    void GetPanelRect(gdip::RectF& rect) override { rect = gdip::RectF(GetPanelX(), GetPanelY(), m_width, m_height); }
    void OffsetPanel(float dx, float dy) override { SetPanelPosition(GetPanelX() + dx, GetPanelY() + dy); }
};

// Answers the receivers' order menu with the command a test chose and notes which of its four
// commands were enabled (top, up, bottom, down); any other menu is answered with none.
class COrderMenuWnd : public CSchematicWnd {
public:
    UINT answer = 0;
    int orderMenus = 0;
    std::vector<bool> enabled;

protected:
    UINT TrackMenu(gui::Menu& menu, CPoint) override
    {
        if (menu.GetItemCount() == 0 || menu.GetItemID(0) != kCmdOrderTop)
            return 0;
        ++orderMenus;
        enabled = {menu.IsEnabled(kCmdOrderTop), menu.IsEnabled(kCmdOrderUp), menu.IsEnabled(kCmdOrderBottom),
                   menu.IsEnabled(kCmdOrderDown)};
        return answer;
    }
};

class SchWndTrackerGesturesTest : public ModuleGuiFixture {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        GetAppSettings().m_dragSelectEnclose = true;
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("tracker gesture test", CRect(0, 0, 480, 400)));
        frame->ShowWindow(true);
        Root()->SetZoom(kTrackerZoom);
        Root()->SetScrollOrigin(0, 0);
        sub = AddModule();
        gui = AddGui(sub);
        gui->SetBodySizeValue(30, 20);
        gui->CInstGuiObject::SetViewArea(1, 1, 20, 15, false);
        const float at[3][2] = {{4, 4}, {10, 4}, {4, 10}};
        for (int k = 0; k < 3; ++k) {
            boxes[k] = Place<CTrackerTestBox>(sub, probeSymbol.get());
            boxes[k]->SetPanelPosition(at[k][0], at[k][1]);
            Wire(sub, gui, 0, boxes[k], 0);
        }
        module = CSchItemRef(sub);
        module.TogglePanelEdit();
        window.reset(new COrderMenuWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 480, 400), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->UpdateModuleView();
        window->GetModifier().SetSelected(module, true);
        gui::App::RunUntil([] { return false; }, 30);
        // Sized by the toolkit's size event, which a loaded machine delivers late.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut() && window->GetFrameBuffer().GetWidth() > 0; }));
        ASSERT_TRUE(window->IsPanelShownForEdit(module));
        window->m_tracker.Reset(module);
        ASSERT_EQ(window->m_tracker.GetObjects().size(), 3u);
    }
    void TearDown() override
    {
        gui::Window::ReleaseCapture();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    // The client point of a panel point given in pixels from the view's top-left: the module's
    // body, the panel's inset of two squares, the view's corner (the scroll origin is 0).
    CPoint Panel(int x, int y) const
    {
        const gdip::RectF r = module.GetRect(kTrackerZoom);
        return CPoint(int(r.X + 2 * kTrackerZoom + sub->GetViewLeft() * kTrackerZoom) + x,
                      int(r.Y + sub->GetViewTop() * kTrackerZoom) + y);
    }
    CPoint Centre(int k) const
    {
        return Panel(int((boxes[k]->GetPanelX() + 1.5f) * kTrackerZoom), int((boxes[k]->GetPanelY() + 1.0f) * kTrackerZoom));
    }
    void Drag(CPoint from, CPoint to, UINT flags = 0)
    {
        window->OnLButtonDown(MK_LBUTTON | flags, from);
        window->OnMouseMove(MK_LBUTTON | flags, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        window->OnMouseMove(MK_LBUTTON | flags, to);
        window->OnLButtonUp(flags, to);
    }
    // The view (grid squares).
    gdip::RectF View() const
    {
        return gdip::RectF(sub->GetViewLeft(), sub->GetViewTop(), sub->GetViewWidth(), sub->GetViewHeight());
    }
    size_t Applied() const { return window->GetHistory().GetAppliedCount(); }
    template <class A>
    A* Last() const
    {
        return Applied() ? dynamic_cast<A*>(window->GetHistory().GetApplied(Applied() - 1)) : nullptr;
    }
    bool AnyTrackerFlag() const
    {
        return window->m_bTrackerGesture || window->m_bTrackerRubberBand || window->m_nTrackerEdge >= 0 ||
               window->m_pTrackerMoveObject != nullptr || window->m_bTrackerObjectsMoved;
    }
    std::vector<CInstGuiObject*> Boxes(std::initializer_list<int> ks) const
    {
        std::vector<CInstGuiObject*> list;
        for (int k : ks)
            list.push_back(boxes[k]);
        return list;
    }

    CSettingsScope settings;
    CInstModule* sub = nullptr;
    CInstModuleGui* gui = nullptr;
    CTrackerTestBox* boxes[3] = {};
    CSchItemRef module;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<COrderMenuWnd> window;
};

TEST_F(SchWndTrackerGesturesTest, AnEdgeDragResizesTheViewOnThatEdgeOnTheGrid)
{
    // The view is 20 by 15 squares at (1, 1); the pointer goes by whole squares plus a few
    // pixels, which the grid takes off.
    const int z = int(kTrackerZoom), w = 20 * z, h = 15 * z;
    struct Case {
        const char* name;
        CPoint press;  // panel pixels from the view's corner
        CSize move;    // pixels
        gdip::RectF view;
    } cases[] = {
        {"left inwards", {0, h / 2}, {2 * z + 3, 1}, {3, 1, 18, 15}},
        {"top inwards", {w / 2, 0}, {-2, 3 * z - 2}, {1, 4, 20, 12}},
        {"right inwards", {w, h / 2}, {-4 * z + 2, 0}, {1, 1, 16, 15}},
        {"right outwards", {w, h / 2}, {2 * z + 3, 0}, {1, 1, 22, 15}},
        {"bottom inwards", {w / 2, h}, {0, -2 * z - 3}, {1, 1, 20, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui->CInstGuiObject::SetViewArea(1, 1, 20, 15, false);
        window->m_tracker.Reset(module);
        const size_t before = Applied();
        const CPoint from = Panel(c.press.x, c.press.y);
        Drag(from, from + c.move);
        const gdip::RectF v = View();
        EXPECT_EQ(v.X, c.view.X);
        EXPECT_EQ(v.Y, c.view.Y);
        EXPECT_EQ(v.Width, c.view.Width);
        EXPECT_EQ(v.Height, c.view.Height);
        ASSERT_EQ(Applied(), before + 1);
        auto* action = Last<CSchSetViewAreaAction>();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->m_old[0], 1 * kTrackerZoom);
        EXPECT_EQ(action->m_old[2], 20 * kTrackerZoom);
        EXPECT_EQ(action->m_new[0], c.view.X * kTrackerZoom);
        EXPECT_EQ(action->m_new[1], c.view.Y * kTrackerZoom);
        EXPECT_EQ(action->m_new[2], c.view.Width * kTrackerZoom);
        EXPECT_EQ(action->m_new[3], c.view.Height * kTrackerZoom);
        EXPECT_FALSE(AnyTrackerFlag());
        // Undo puts the view back.
        action->Undo();
        EXPECT_EQ(View().Width, 20.0f);
        EXPECT_EQ(View().X, 1.0f);
    }
}

TEST_F(SchWndTrackerGesturesTest, ObjectDragsMoveOneObjectOrOffsetTheSelectionOnTheGridUnlessCtrl)
{
    const int z = int(kTrackerZoom);
    struct Case {
        const char* name;
        std::vector<int> selected;  // before the press on box 0
        UINT flags;
        CSize move;  // pixels
        std::vector<int> moved;  // none: no action
        float dx, dy;  // squares every moved box moves by
    } cases[] = {
        {"one object on the grid", {}, 0, {2 * z + 3, z + 3}, {0}, 2, 1},
        {"one object with Ctrl", {}, MK_CONTROL, {2 * z + 3, z + 3}, {0}, 2.375f, 1.375f},
        {"several on the grid", {0, 1}, 0, {-z - 2, 3 * z + 1}, {0, 1}, -1, 3},
        {"several with Ctrl", {0, 2}, MK_CONTROL, {-z - 2, 3 * z + 1}, {0, 2}, -1.25f, 3.125f},
        {"Shift adds the pressed one", {1}, MK_SHIFT, {z, z}, {1, 0}, 1, 1},
        {"Shift takes the pressed one out", {0, 1}, MK_SHIFT, {z, z}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float at[3][2] = {{4, 4}, {10, 4}, {4, 10}};
        for (int k = 0; k < 3; ++k)
            boxes[k]->SetPanelPosition(at[k][0], at[k][1]);
        window->m_tracker.Reset(module);
        std::vector<CInstGuiObject*> chosen;
        for (int k : c.selected)
            chosen.push_back(boxes[k]);
        window->m_tracker.SelectList(chosen, false);
        const size_t before = Applied();
        Drag(Centre(0), Centre(0) + c.move, c.flags);
        EXPECT_FALSE(AnyTrackerFlag());
        for (int k = 0; k < 3; ++k) {
            const bool m = std::find(c.moved.begin(), c.moved.end(), k) != c.moved.end();
            EXPECT_FLOAT_EQ(boxes[k]->GetPanelX(), at[k][0] + (m ? c.dx : 0.0f)) << k;
            EXPECT_FLOAT_EQ(boxes[k]->GetPanelY(), at[k][1] + (m ? c.dy : 0.0f)) << k;
        }
        if (c.moved.empty()) {
            EXPECT_EQ(Applied(), before);
            continue;
        }
        ASSERT_EQ(Applied(), before + 1);
        if (c.moved.size() == 1) {
            auto* action = Last<CSchMoveGuiObjectAction>();
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->m_pObject, boxes[0]);
            EXPECT_FLOAT_EQ(action->m_newX, at[0][0] + c.dx);
            EXPECT_FLOAT_EQ(action->m_newY, at[0][1] + c.dy);
            EXPECT_FLOAT_EQ(action->m_oldX, at[0][0]);
        } else {
            auto* action = Last<CSchOffsetGuiObjectsAction>();
            ASSERT_NE(action, nullptr);
            EXPECT_FLOAT_EQ(action->m_dx, c.dx * kTrackerZoom);
            EXPECT_FLOAT_EQ(action->m_dy, c.dy * kTrackerZoom);
            EXPECT_EQ(action->m_objects, window->m_tracker.GetSelection());
            EXPECT_EQ(action->m_objects.size(), c.moved.size());
        }
        // Undo takes the move back.
        window->GetHistory().GetApplied(Applied() - 1)->Undo();
        EXPECT_FLOAT_EQ(boxes[0]->GetPanelX(), at[0][0]);
        EXPECT_FLOAT_EQ(boxes[0]->GetPanelY(), at[0][1]);
    }
}

TEST_F(SchWndTrackerGesturesTest, AMoveTowardsThePanelsFirstSquareStillLandsThroughAnAction)
{
    // The move action places objects from the first square on; a drag nearer the panel's
    // corner is recorded as an offset of that object instead of being lost.
    const int z = int(kTrackerZoom);
    Drag(Centre(0), Centre(0) + CSize(-4 * z, -4 * z));
    EXPECT_FLOAT_EQ(boxes[0]->GetPanelX(), 0.0f);
    EXPECT_FLOAT_EQ(boxes[0]->GetPanelY(), 0.0f);
    auto* action = Last<CSchOffsetGuiObjectsAction>();
    ASSERT_NE(action, nullptr);
    EXPECT_FLOAT_EQ(action->m_dx, -4 * kTrackerZoom);
    ASSERT_EQ(action->m_objects.size(), 1u);
    EXPECT_EQ(action->m_objects[0], boxes[0]);
}

TEST_F(SchWndTrackerGesturesTest, TheTrackerRubberBandSelectsEnclosedOrTouchingObjectsAndShiftExtends)
{
    // The band runs over squares (2, 2) to (12, 8) of the panel: box 0 (4, 4, 3, 2) lies inside,
    // box 1 (10, 4, 3, 2) across its right edge, box 2 (4, 10) below it.
    const int z = int(kTrackerZoom);
    struct Case {
        const char* name;
        bool enclose;
        UINT flags;
        std::vector<int> before, after;
    } cases[] = {
        {"enclosed", true, 0, {2}, {0}},
        {"touching", false, 0, {2}, {0, 1}},
        {"enclosed with Shift adds", true, MK_SHIFT, {2}, {2, 0}},
        {"Shift takes a selected one out", true, MK_SHIFT, {0, 2}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetAppSettings().m_dragSelectEnclose = c.enclose;
        window->m_tracker.Reset(module);
        std::vector<CInstGuiObject*> chosen;
        for (int k : c.before)
            chosen.push_back(boxes[k]);
        window->m_tracker.SelectList(chosen, false);
        const size_t before = Applied();
        window->OnLButtonDown(MK_LBUTTON | c.flags, Panel(2 * z, 2 * z));
        window->OnMouseMove(MK_LBUTTON | c.flags, Panel(12 * z, 8 * z));
        EXPECT_TRUE(window->m_bTrackerRubberBand);
        EXPECT_FALSE(window->m_rubberBand.IsRectEmpty());
        window->OnLButtonUp(c.flags, Panel(12 * z, 8 * z));
        std::vector<CInstGuiObject*> expected;
        for (int k : c.after)
            expected.push_back(boxes[k]);
        EXPECT_EQ(window->m_tracker.GetSelection(), expected);
        EXPECT_EQ(Applied(), before);
        EXPECT_FALSE(AnyTrackerFlag());
        EXPECT_TRUE(window->m_rubberBand.IsRectEmpty());
        // The design's own selection stays on the module.
        EXPECT_EQ(window->GetModifier().GetSelection(), std::vector<CSchItemRef>{module});
    }
}

TEST_F(SchWndTrackerGesturesTest, WhileADragRunsTheWindowShowsTheOutlinesWhereTheObjectsAreNow)
{
    // A selected object's outline is opaque white, an unselected one's a faint dashed line: the
    // pixel in the middle of an object's top edge tells which the window shows there.
    const int z = int(kTrackerZoom);
    auto topEdge = [&](float x, float y) {
        const CPoint p = Panel(int((x + 1.5f) * z), int(y * z));
        gdip::Color colour;
        window->GetFrameBuffer().GetBitmap()->GetPixel(p.x, p.y, &colour);
        return colour.GetValue();
    };
    const gdip::ARGB white = 0xFFFFFFFFu;
    window->RedrawNow();
    ASSERT_NE(window->GetFrameBuffer().GetBitmap(), nullptr);
    EXPECT_NE(topEdge(4, 4), white);
    // The band over box 0 selects it while the button is still down.
    window->OnLButtonDown(MK_LBUTTON, Panel(2 * z, 2 * z));
    window->OnMouseMove(MK_LBUTTON, Panel(9 * z, 8 * z));
    EXPECT_EQ(topEdge(4, 4), white);
    EXPECT_NE(topEdge(10, 4), white);
    window->OnLButtonUp(0, Panel(9 * z, 8 * z));
    // Dragged three squares down, the outline leaves its old place and stands at the new one
    // before the release; only the tracker's rectangle was redrawn.
    window->OnLButtonDown(MK_LBUTTON, Centre(0));
    window->OnMouseMove(MK_LBUTTON, Centre(0) + CSize(0, 3 * z));
    EXPECT_NE(topEdge(4, 4), white);
    EXPECT_EQ(topEdge(4, 7), white);
    window->OnLButtonUp(0, Centre(0) + CSize(0, 3 * z));
    EXPECT_EQ(topEdge(4, 7), white);
    EXPECT_FLOAT_EQ(boxes[0]->GetPanelY(), 7.0f);
}

TEST_F(SchWndTrackerGesturesTest, APressOnThePositionCaptionTogglesTheMeasurementUnit)
{
    window->m_tracker.SelectList(Boxes({0}), false);
    const gdip::RectF caption = window->m_tracker.GetCaptionRect(kTrackerZoom);
    const CPoint on = Panel(int(caption.X + 3), int(caption.Y + caption.Height / 2));
    const bool was = GetAppSettings().m_showMeasurementsInPixels;
    for (int k = 1; k <= 2; ++k) {
        window->OnLButtonDown(MK_LBUTTON, on);
        window->OnLButtonUp(0, on);
        EXPECT_EQ(GetAppSettings().m_showMeasurementsInPixels, k % 2 ? !was : was);
    }
    EXPECT_EQ(Applied(), 0u);
    EXPECT_EQ(window->m_tracker.GetSelection(), Boxes({0}));
}

TEST_F(SchWndTrackerGesturesTest, ADoubleClickOnAPanelObjectGoesToItInItsModule)
{
    const int z = int(kTrackerZoom);
    struct Case {
        const char* name;
        bool onObject;
        bool allowEdit;
        CInstModule* shownAfter;
        std::vector<CSchItemRef> selectedAfter;
    } cases[] = {
        {"on an object", true, true, sub, {CSchItemRef(boxes[1])}},
        {"on the empty panel the module is entered", false, true, sub, {}},
        {"editing off", true, false, Root(), {module}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->m_bAllowEdit = c.allowEdit;
        const CPoint at = c.onObject ? Centre(1) : Panel(15 * z, 12 * z);
        window->OnLButtonDown(MK_LBUTTON, at);
        window->OnLButtonUp(0, at);
        window->OnLButtonDblClk(MK_LBUTTON, at);
        window->OnLButtonUp(0, at);
        EXPECT_EQ(window->GetModifier().GetCurrentModuleRef(), CSchItemRef(c.shownAfter));
        EXPECT_EQ(window->GetModifier().GetSelection(), c.selectedAfter);
        EXPECT_EQ(Applied(), 0u);
        // Back to the top with the panel's module selected.
        if (window->GetModifier().GetCurrentModuleRef() != CSchItemRef(Root()))
            window->GetModifier().GoToParentModule();
        window->GetModifier().ClearSelection(false);
        window->GetModifier().SetSelected(module, true);
        ASSERT_EQ(window->GetModifier().GetCurrentModuleRef(), CSchItemRef(Root()));
    }
}

TEST_F(SchWndTrackerGesturesTest, WithEditingOffNoTrackerGestureChangesTheDesign)
{
    window->m_bAllowEdit = false;
    const int z = int(kTrackerZoom);
    window->m_tracker.SelectList(Boxes({0, 1}), false);
    // An edge drag, an object drag, a band.
    Drag(Panel(20 * z, 7 * z), Panel(22 * z, 7 * z));
    Drag(Centre(0), Centre(0) + CSize(2 * z, 2 * z));
    Drag(Panel(2 * z, 2 * z), Panel(12 * z, 8 * z));
    EXPECT_EQ(View().Width, 20.0f);
    EXPECT_FLOAT_EQ(boxes[0]->GetPanelX(), 4.0f);
    EXPECT_FLOAT_EQ(boxes[1]->GetPanelY(), 4.0f);
    EXPECT_EQ(Applied(), 0u);
    EXPECT_EQ(window->m_tracker.GetSelection(), Boxes({0, 1}));
    EXPECT_FALSE(AnyTrackerFlag());
}

// The panel feeds a View Wireless Output; three sub-modules show a box each through a View
// Wireless Input. A right press on a receiver's box opens the order menu with the moves its
// place allows; each order command gives the order asked for in one action, which undoes it.
TEST_F(SchWndTrackerGesturesTest, ARightPressOnAReceiverOffersItsOrderAndEachCommandIsOneUndoableStep)
{
    CInstWirelessIn* receivers[3] = {};
    CTrackerTestBox* shown[3] = {};
    CInstWirelessOut* transmitter = AddPanelReceivers(sub, gui, 3, receivers, shown);
    for (int k = 0; k < 3; ++k)
        shown[k]->SetPanelPosition(14.0f, 2.0f + 4.0f * float(k));
    window->m_tracker.Reset(module);
    ASSERT_EQ(window->m_tracker.GetReceivers().size(), 3u);
    // The transmitter's receivers as indexes into receivers[], in its order.
    auto order = [&] {
        std::vector<int> ks;
        for (CInstWirelessIn* r : transmitter->GetReceivers())
            ks.push_back(int(std::find(std::begin(receivers), std::end(receivers), r) - std::begin(receivers)));
        return ks;
    };
    ASSERT_EQ(order(), (std::vector<int>{0, 1, 2}));

    struct Case {
        const char* name;
        int pressed;
        UINT command;
        std::vector<bool> enabled;  // top, up, bottom, down
        std::vector<int> after;
    };
    const Case cases[] = {
        {"the first to the top", 0, kCmdOrderTop, {true, true, false, false}, {1, 2, 0}},
        {"the last to the bottom", 2, kCmdOrderBottom, {false, false, true, true}, {2, 0, 1}},
        {"the middle one up", 1, kCmdOrderUp, {true, true, true, true}, {0, 2, 1}},
        {"the middle one down", 1, kCmdOrderDown, {true, true, true, true}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->answer = c.command;
        const int menus = window->orderMenus;
        const size_t before = Applied();
        CTrackerTestBox* box = shown[c.pressed];
        const CPoint at =
            Panel(int((box->GetPanelX() + 1.5f) * kTrackerZoom), int((box->GetPanelY() + 1.0f) * kTrackerZoom));
        window->OnMouseMove(0, at);
        window->OnRButtonDown(MK_RBUTTON, at);
        window->OnRButtonUp(0, at);
        ASSERT_EQ(window->orderMenus, menus + 1);
        EXPECT_EQ(window->enabled, c.enabled);
        EXPECT_EQ(order(), c.after);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(receivers[c.after[size_t(k)]]->GetOrder(), k);
        ASSERT_EQ(Applied(), before + 1);
        auto* action = Last<CSchSetReceiverOrderAction>();
        ASSERT_NE(action, nullptr);
        action->Undo();
        EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
    }
}

}  // namespace
