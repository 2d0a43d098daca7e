// Editing gestures of the schematic window on a real window: link drags from outputs, drag and
// drop of the selection with the schematic's 255-square limit and one move action, the rubber
// band, auto link with its rest, blink and creation timers (fired directly), the immediate
// links of a right press, and the player's settings under which no gesture edits the design.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace modeltest;

namespace {

const float kGestureZoom = 8.0f;

class SchWndGesturesTest : public ::testing::Test {
protected:
    SchWndGesturesTest() : symbol(MakeSymbol(971, {{CT_FLOAT, 0, 2}}, {{CT_FLOAT, 4, 2}})) {}
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("schematic gesture test", CRect(0, 0, 480, 320)));
        frame->ShowWindow(true);
        CInstModule* root = engine.m_pRootModule;
        root->SetZoom(kGestureZoom);
        root->SetScrollOrigin(0, 0);
        a = Add(2, 2);
        b = Add(20, 2);
        window.reset(new CSchematicWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 480, 320), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->UpdateModuleView();
        gui::App::RunUntil([] { return false; }, 30);
        // Sized by the toolkit's size event, which a loaded machine delivers late: the gestures'
        // pictures are drawn into the frame buffer that event sizes.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut() && window->GetFrameBuffer().GetWidth() > 0; }));
    }
    void TearDown() override
    {
        gui::Window::ReleaseCapture();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    CRecorder* Add(int x, int y)
    {
        auto* c = new CRecorder(&engine, engine.m_pRootModule, symbol.get(), BYTE(x), BYTE(y));
        engine.m_pRootModule->GetSchematic()->AddComponent(c);
        return c;
    }
    // Client point of a connector's centre (0: the input, 1: the output).
    CPoint Connector(CRecorder* c, int index) const
    {
        const gdip::PointF p = CSchItemRef(c).GetConnectorCentre(index, kGestureZoom);
        return CPoint(int(p.X), int(p.Y));
    }
    // A point on the body, clear of the connectors.
    static CPoint Body(CRecorder* c) { return CPoint(int((c->GetGridX() + 2) * kGestureZoom), int((c->GetGridY() + 0.5f) * kGestureZoom)); }
    int Links() const { return engine.m_pRootModule->GetSchematic()->GetLinkCount(); }
    void Drag(CPoint from, CPoint to, UINT flags = 0)
    {
        window->OnLButtonDown(MK_LBUTTON | flags, from);
        window->OnMouseMove(MK_LBUTTON | flags, to);
        window->OnLButtonUp(flags, to);
    }
    // a's extent in schematic pixels (what must stay within the 255 squares).
    gdip::RectF Bounds() const { return window->GetModifier().GetItemsBounds({CSchItemRef(a)}, false, false); }
    size_t Applied() const { return window->GetHistory().GetAppliedCount(); }

    CSettingsScope settings;
    CSynth engine;
    std::unique_ptr<CSymbol> symbol;
    CRecorder* a = nullptr;
    CRecorder* b = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CSchematicWnd> window;
};

TEST_F(SchWndGesturesTest, ALinkDragFromAnOutputMakesALinkOnlyOnAnInput)
{
    // Released on empty space or on another output: nothing.
    Drag(Connector(a, 1), CPoint(300, 250));
    Drag(Connector(a, 1), Connector(b, 1));
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(Applied(), 0u);
    Drag(Connector(a, 1), Connector(b, 0) + CSize(1, 1));
    ASSERT_EQ(Links(), 1);
    ASSERT_EQ(Applied(), 1u);
    EXPECT_NE(dynamic_cast<CSchAddLinkAction*>(window->GetHistory().GetApplied(0)), nullptr);
    EXPECT_FALSE(window->m_bLinkDrag);
    EXPECT_NE(gui::Window::GetCapture(), window.get());
}

TEST_F(SchWndGesturesTest, ALinkPickedUpAtAnInputIsRemovedKeptOrMovedByWhereItIsDropped)
{
    enum Drop { kNothing, kOwnInput, kOtherInput };
    struct Case {
        Drop drop;
        bool linkedAfter, otherLinkedAfter;
    };
    const Case cases[] = {{kNothing, false, false}, {kOwnInput, true, false}, {kOtherInput, false, true}};
    int row = 12;
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.drop));
        CRecorder* source = Add(2, row);
        CRecorder* target = Add(16, row);
        CRecorder* other = Add(30, row);
        row += 8;
        engine.m_pRootModule->AddLink(source, target, 0, 0);
        window->GetHistory().Clear();
        ASSERT_TRUE(CSchItemRef(target).IsInputLinked(0));
        const CPoint drop = k.drop == kNothing ? Body(target) + CSize(0, int(5 * kGestureZoom))
                            : k.drop == kOwnInput ? Connector(target, 0)
                                                  : Connector(other, 0);
        Drag(Connector(target, 0), drop);
        EXPECT_EQ(CSchItemRef(target).IsInputLinked(0), k.linkedAfter);
        EXPECT_EQ(CSchItemRef(other).IsInputLinked(0), k.otherLinkedAfter);
        ASSERT_EQ(Applied(), 1u);
        CUndoableAction* done = window->GetHistory().GetApplied(0);
        if (k.drop == kNothing)
            EXPECT_NE(dynamic_cast<CSchRemoveInputLinkAction*>(done), nullptr);
        else if (k.drop == kOwnInput)
            EXPECT_NE(dynamic_cast<CSchReorderLinkAction*>(done), nullptr);
        else
            EXPECT_NE(dynamic_cast<CSchMoveLinkEndAction*>(done), nullptr);
    }
}

TEST_F(SchWndGesturesTest, ADropIsClampedToTheSchematicAndRecordsOneMove)
{
    struct Case {
        CSize by;         // pointer movement, client pixels
        int x, y;         // grid place of a afterwards (-1: clamped, checked by its rectangle)
        size_t applied;   // actions recorded by the drop
    };
    const Case cases[] = {
        {CSize(0, 0), 2, 2, 0},
        {CSize(3, 2), 2, 2, 0},          // less than a square: nothing moves
        {CSize(80, 40), 12, 7, 1},
        {CSize(-400, -400), -1, -1, 1},  // clamped at the schematic's top-left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by.cx);
        a->SetPosition(2, 2, kGestureZoom);
        window->GetModifier().ClearSelection(false);
        window->GetHistory().Clear();
        const CPoint from = Body(a);
        window->OnLButtonDown(MK_LBUTTON, from);
        ASSERT_TRUE(window->m_bDragDrop);
        // Moves on the way do not pile up: the selection stands at the clamped offset.
        window->OnMouseMove(MK_LBUTTON, from + CSize(30, 30));
        window->OnMouseMove(MK_LBUTTON, from + c.by);
        window->OnLButtonUp(0, from + c.by);
        EXPECT_FALSE(window->m_bDragDrop);
        if (c.x >= 0) {
            EXPECT_EQ(int(a->GetGridX()), c.x);
            EXPECT_EQ(int(a->GetGridY()), c.y);
        } else {
            // Pressed against the edge: inside the schematic, within a square of its edge.
            const gdip::RectF r = Bounds();
            EXPECT_GE(r.X, 0.0f);
            EXPECT_GE(r.Y, 0.0f);
            EXPECT_LE(r.X, kGestureZoom);
            EXPECT_LE(r.Y, kGestureZoom);
        }
        EXPECT_EQ(Applied(), c.applied);
        EXPECT_EQ(int(b->GetGridX()), 20);
    }
    // The far edge: the body's right stays within 255 squares.
    a->SetPosition(240, 2, kGestureZoom);
    window->GetModifier().ClearSelection(false);
    window->GetModifier().SetScrollOrigin(230 * kGestureZoom, 0);
    const CPoint from(int(12 * kGestureZoom), int(2.5f * kGestureZoom));
    window->OnLButtonDown(MK_LBUTTON, from);
    window->OnMouseMove(MK_LBUTTON, from + CSize(300, 0));
    window->OnLButtonUp(0, from + CSize(300, 0));
    const gdip::RectF r = Bounds();
    EXPECT_LE(r.X + r.Width, 255 * kGestureZoom);
    EXPECT_GE(r.X + r.Width, 254 * kGestureZoom);
}

TEST_F(SchWndGesturesTest, ARubberBandSelectsAndShiftAddsToThePreviousSelection)
{
    GetAppSettings().m_dragSelectEnclose = true;
    CSchematicModifier& m = window->GetModifier();
    // Around a only.
    Drag(CPoint(1, 1), CPoint(int(10 * kGestureZoom), int(8 * kGestureZoom)));
    ASSERT_EQ(m.GetSelection().size(), 1u);
    EXPECT_EQ(m.GetSelection()[0], CSchItemRef(a));
    // Shift: b joins.
    Drag(CPoint(int(17 * kGestureZoom), 1), CPoint(int(30 * kGestureZoom), int(8 * kGestureZoom)), MK_SHIFT);
    EXPECT_EQ(m.GetSelection().size(), 2u);
    // A plain press on empty space clears first; a band round nothing leaves nothing.
    Drag(CPoint(300, 200), CPoint(320, 220));
    EXPECT_TRUE(m.GetSelection().empty());
    EXPECT_FALSE(window->m_bRubberBand);
    EXPECT_TRUE(window->m_rubberBand.IsRectEmpty());
    EXPECT_EQ(Applied(), 0u);
}

TEST_F(SchWndGesturesTest, AutoLinkBlinksFiveTimesThenLinksAndTheDropRecordsTheMoveFirst)
{
    GetAppSettings().m_enableAutoLink = true;
    GetAppSettings().m_autoComplete = true;
    // a is dragged to stand left of b with its output opposite b's input.
    const CPoint from = Body(a);
    const CSize by(int(8 * kGestureZoom), 0);
    window->OnLButtonDown(MK_LBUTTON, from);
    window->OnMouseMove(MK_LBUTTON, from + by);
    ASSERT_EQ(window->GetAutoLinkCandidates().size(), 1u);
    EXPECT_EQ(window->m_nAutoLinkTimer, CSchematicWnd::kRestTimerId);
    // A move in between restarts the wait.
    window->OnTimer(CSchematicWnd::kRestTimerId);
    window->OnTimer(CSchematicWnd::kAutoLinkTimerId);
    EXPECT_EQ(window->m_nAutoLinkBlink, 1);
    window->OnMouseMove(MK_LBUTTON, from + by + CSize(int(kGestureZoom), 0));
    EXPECT_EQ(window->m_nAutoLinkBlink, 0);
    EXPECT_EQ(window->m_nAutoLinkTimer, CSchematicWnd::kRestTimerId);
    window->OnTimer(CSchematicWnd::kRestTimerId);
    for (int tick = 1; tick <= 5; ++tick) {
        EXPECT_EQ(window->m_nAutoLinkTimer, CSchematicWnd::kAutoLinkTimerId);
        window->OnTimer(CSchematicWnd::kAutoLinkTimerId);
        EXPECT_EQ(window->m_nAutoLinkBlink, tick);
    }
    EXPECT_EQ(window->m_nAutoLinkTimer, CSchematicWnd::kCreateTimerId);
    EXPECT_EQ(Links(), 0);
    window->OnTimer(CSchematicWnd::kCreateTimerId);
    // Made at once, recorded only at the drop.
    EXPECT_EQ(Links(), 1);
    EXPECT_EQ(Applied(), 0u);
    window->OnLButtonUp(0, from + by + CSize(int(kGestureZoom), 0));
    EXPECT_EQ(Links(), 1);
    ASSERT_EQ(Applied(), 2u);
    EXPECT_NE(dynamic_cast<CSchMoveItemsAction*>(window->GetHistory().GetApplied(0)), nullptr);
    EXPECT_NE(dynamic_cast<CSchAddLinkAction*>(window->GetHistory().GetApplied(1)), nullptr);
    EXPECT_EQ(window->m_nAutoLinkTimer, 0u);
}

TEST_F(SchWndGesturesTest, WithoutAutoCompleteOnlyARightPressMakesTheCandidates)
{
    GetAppSettings().m_enableAutoLink = true;
    GetAppSettings().m_autoComplete = false;
    const CPoint from = Body(a);
    const CPoint to = from + CSize(int(9 * kGestureZoom), 0);
    window->OnLButtonDown(MK_LBUTTON, from);
    window->OnMouseMove(MK_LBUTTON, to);
    ASSERT_EQ(window->GetAutoLinkCandidates().size(), 1u);
    EXPECT_EQ(window->m_nAutoLinkTimer, 0u);
    EXPECT_EQ(Links(), 0);
    window->OnRButtonDown(MK_LBUTTON | MK_RBUTTON, to);
    EXPECT_EQ(Links(), 1);
    window->OnLButtonUp(0, to);
    ASSERT_EQ(Applied(), 2u);
    EXPECT_NE(dynamic_cast<CSchAddLinkAction*>(window->GetHistory().GetApplied(1)), nullptr);
}

TEST_F(SchWndGesturesTest, WithEditingOffNoGestureChangesTheDesign)
{
    window->m_bAllowEdit = false;
    Drag(Connector(a, 1), Connector(b, 0));
    Drag(Body(a), Body(a) + CSize(80, 40));
    Drag(CPoint(1, 1), CPoint(460, 300));
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(int(a->GetGridX()), 2);
    EXPECT_TRUE(window->GetModifier().GetSelection().empty());
    EXPECT_EQ(Applied(), 0u);
    EXPECT_FALSE(window->m_bDragDrop || window->m_bLinkDrag || window->m_bRubberBand);
}

// The status bar of a front end that has one: pane texts by pane.
class CPaneRecorder : public CSchStatusBarFace {
public:
    void SetPaneText(int pane, const CString& text) override { panes[pane].push_back(std::string(text.c_str())); }
    std::map<int, std::vector<std::string>> panes;
};

TEST_F(SchWndGesturesTest, TheCpuMeterWritesPaneThreeOnlyWhenAStatusBarIsAttached)
{
    // Without a status bar the timer runs on and writes nowhere.
    engine.m_cpuLoad = 12.0f;
    window->OnTimer(CSchematicWnd::kCpuTimerId);
    EXPECT_EQ(window->GetCpuTimer(), CSchematicWnd::kCpuTimerId);
    CPaneRecorder bar;
    window->AttachStatusBar(&bar);
    const std::pair<float, const char*> cases[] = {
        {12.34f, "CPU = 12.3%"}, {0.0f, "CPU = 0.0%"}, {250.0f, "CPU = 100.0%"}, {-1.0f, ""}};
    for (const auto& c : cases) {
        engine.m_cpuLoad = c.first;
        window->OnTimer(CSchematicWnd::kCpuTimerId);
        ASSERT_FALSE(bar.panes[3].empty());
        EXPECT_EQ(bar.panes[3].back(), c.second);
    }
    EXPECT_EQ(bar.panes.size(), 1u);
    window->AttachStatusBar(nullptr);
}

TEST_F(SchWndGesturesTest, TheCandidateLineIsDashedOnEvenBlinksAndSolidOnOddOnes)
{
    GetAppSettings().m_enableAutoLink = true;
    GetAppSettings().m_autoComplete = true;
    const CPoint from = Body(a);
    const CPoint to = from + CSize(int(9 * kGestureZoom), 0);
    window->OnLButtonDown(MK_LBUTTON, from);
    window->OnMouseMove(MK_LBUTTON, to);
    ASSERT_EQ(window->GetAutoLinkCandidates().size(), 1u);
    const CSchLinkCandidate c = window->GetAutoLinkCandidates()[0];
    const gdip::PointF p = c.GetFromPoint(kGestureZoom), q = c.GetToPoint(kGestureZoom);
    ASSERT_GT(q.X - p.X, 8.0f);
    // The pixels along the line between the connectors that differ from the picture without
    // the line (a frame rendered with the candidates taken away).
    auto darkened = [&]() {
        window->RedrawNow();
        gdip::Bitmap* frameWith = window->GetFrameBuffer().GetBitmap();
        std::vector<gdip::ARGB> with;
        const int y = int(std::lround(p.Y));
        for (int x = int(p.X) + 2; x < int(q.X) - 2; ++x) {
            gdip::Color colour;
            frameWith->GetPixel(x, y, &colour);
            with.push_back(colour.GetValue());
        }
        std::vector<CSchLinkCandidate> saved = window->m_autoLinkCandidates;
        window->m_autoLinkCandidates.clear();
        window->RedrawNow();
        gdip::Bitmap* frameWithout = window->GetFrameBuffer().GetBitmap();
        int changed = 0;
        for (size_t k = 0; k < with.size(); ++k) {
            gdip::Color colour;
            frameWithout->GetPixel(int(p.X) + 2 + int(k), y, &colour);
            changed += colour.GetValue() != with[k];
        }
        window->m_autoLinkCandidates = saved;
        return std::make_pair(changed, int(with.size()));
    };
    window->OnTimer(CSchematicWnd::kRestTimerId);
    const auto even = darkened();
    window->OnTimer(CSchematicWnd::kAutoLinkTimerId);
    ASSERT_EQ(window->m_nAutoLinkBlink, 1);
    const auto odd = darkened();
    // Solid: every pixel of the line changed; dashed: some but not all.
    EXPECT_EQ(odd.first, odd.second);
    EXPECT_GT(even.first, 0);
    EXPECT_LT(even.first, even.second);
    window->OnLButtonUp(0, to);
}

TEST_F(SchWndGesturesTest, APressOnALinkDeletesWithCtrlStraightensWithShiftAndOtherwiseBends)
{
    CLink* link = engine.m_pRootModule->AddLink(a, b, 0, 0);
    const CPoint mid((Connector(a, 1).x + Connector(b, 0).x) / 2, Connector(a, 1).y);
    // A bend: the new point follows the pointer and is stored by one action with the old points.
    Drag(mid, mid + CSize(0, int(4 * kGestureZoom)));
    ASSERT_EQ(Applied(), 1u);
    EXPECT_NE(dynamic_cast<CSchSetLinkPointsAction*>(window->GetHistory().GetApplied(0)), nullptr);
    EXPECT_TRUE(CSchLinkRef(link).HasBendPoints());
    EXPECT_TRUE(window->GetModifier().GetSelection().empty());
    EXPECT_FALSE(window->m_bLinkBend);
    // Shift straightens (pressed on the bent line's point).
    const std::vector<gdip::PointF> bends = CSchLinkRef(link).GetBendPoints(kGestureZoom);
    ASSERT_EQ(bends.size(), 1u);
    const CPoint bend(int(bends[0].X), int(bends[0].Y));
    Drag(bend, bend, MK_SHIFT);
    EXPECT_FALSE(CSchLinkRef(link).HasBendPoints());
    EXPECT_EQ(Applied(), 2u);
    // Ctrl deletes, selecting nothing.
    window->GetModifier().SetSelected(CSchItemRef(b), true);
    Drag(mid, mid, MK_CONTROL);
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(Applied(), 3u);
    EXPECT_EQ(window->GetModifier().GetSelection().size(), 1u);
    EXPECT_FALSE(window->m_bRubberBand);
}

// A component whose body the grip resizes (grid squares).
class CSizable : public CRecorder {
public:
    using CRecorder::CRecorder;
    bool IsResizable() override { return true; }
    void SetEditWidth(float width, float height) override { w = int(width), h = int(height); }
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override
    {
        x = int(GetGridX() * zoom), y = int(GetGridY() * zoom), width = int(w * zoom), height = int(h * zoom);
    }
    int w = 6, h = 4;
};

TEST_F(SchWndGesturesTest, AGripDragResizesAndRecordsTheOldAndNewRectangles)
{
    auto* sizable = new CSizable(&engine, engine.m_pRootModule, symbol.get(), 30, 10);
    engine.m_pRootModule->GetSchematic()->AddComponent(sizable);
    window->GetModifier().SetSelected(CSchItemRef(sizable), true);
    // The grip: one square in from the bottom-right corner (36, 14).
    const CPoint grip(int(35.5f * kGestureZoom), int(13.5f * kGestureZoom));
    window->OnLButtonDown(MK_LBUTTON, grip);
    ASSERT_TRUE(window->m_bResizing);
    window->OnMouseMove(MK_LBUTTON, grip + CSize(int(3 * kGestureZoom), int(2 * kGestureZoom)));
    window->OnLButtonUp(0, grip + CSize(int(3 * kGestureZoom), int(2 * kGestureZoom)));
    EXPECT_FALSE(window->m_bResizing);
    EXPECT_EQ(sizable->w, 9);
    EXPECT_EQ(sizable->h, 6);
    ASSERT_EQ(Applied(), 1u);
    auto* resize = dynamic_cast<CSchResizeAction*>(window->GetHistory().GetApplied(0));
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(std::vector<int>(resize->m_old, resize->m_old + 4), (std::vector<int>{30, 10, 6, 4}));
    EXPECT_EQ(std::vector<int>(resize->m_new, resize->m_new + 4), (std::vector<int>{30, 10, 9, 6}));
}

TEST_F(SchWndGesturesTest, ADoubleClickEntersASelectedModuleAndOneOnNothingGoesBack)
{
    CInstModule* root = engine.m_pRootModule;
    auto* inner = new CInstModule(&engine, root, nullptr, 30, 10);
    root->GetSchematic()->AddComponent(inner);
    const gdip::RectF body = CSchItemRef(inner).GetRect(kGestureZoom);
    const CPoint on(int(body.X + body.Width / 2), int(body.Y + 2));
    // Not selected: nothing.
    window->OnLButtonDblClk(0, on);
    EXPECT_EQ(window->GetModifier().GetCurrentModuleRef().GetItem(), root);
    window->GetModifier().SetSelected(CSchItemRef(inner), true);
    window->OnLButtonDblClk(0, on);
    ASSERT_EQ(window->GetModifier().GetCurrentModuleRef().GetItem(), inner);
    window->OnLButtonDblClk(0, CPoint(470, 310));
    EXPECT_EQ(window->GetModifier().GetCurrentModuleRef().GetItem(), root);
    // With editing off neither happens.
    window->m_bAllowEdit = false;
    window->GetModifier().SetSelected(CSchItemRef(inner), true);
    window->OnLButtonDblClk(0, on);
    EXPECT_EQ(window->GetModifier().GetCurrentModuleRef().GetItem(), root);
}

}  // namespace
