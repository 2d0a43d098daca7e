// The schematic window's keys, zoom and panning, operation buttons, link commands and status
// texts on a real window: with editing off nothing but the engine's keyboard and the hover
// changes; with editing on, the wheel's scale checked against Python's math, the centring on
// the pointer, panning that leaves a fitting axis alone, components placed by letter, the
// nudges kept inside the schematic, the operations and link commands as actions, and the
// status texts of an attached status bar.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/SchLinkRef.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// The status bar a front end would attach: the last text of each pane.
class CStatusRecorder : public CSchStatusBarFace {
public:
    void SetPaneText(int pane, const CString& text) override
    {
        texts.push_back(text);
        panes.push_back(pane);
    }
    std::vector<CString> texts;
    std::vector<int> panes;
};

// Tells other threads while one of its context menus is open.
class CMenuWatchingWnd : public CSchematicWnd {
public:
    std::atomic<bool> menuOpen{false};
    std::atomic<int> menusOpened{0};

protected:
    UINT TrackMenu(gui::Menu& menu, CPoint screenPoint) override
    {
        menuOpen = true;
        ++menusOpened;
        const UINT chosen = CSchematicWnd::TrackMenu(menu, screenPoint);
        menuOpen = false;
        return chosen;
    }
};

// Runs Python's math on the expression; the numbers it prints, in order.
std::vector<double> PythonMath(const std::string& expression)
{
    const std::string command = "/usr/bin/python3 -c 'import math; print(*(" + expression + "))'";
    std::vector<double> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return values;
    char buffer[4096];
    std::string out;
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    std::istringstream in(out);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

class SchWndKeysTest : public ::testing::Test {
protected:
    SchWndKeysTest() : symbol(MakeSymbol(970, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 8, 2}})) { symbol->SetBounds(0, 0, 8, 4); }
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("schematic keys test", CRect(40, 40, 440, 340)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(400, 300);
        frame->ShowWindow(true);
        root = engine.m_pRootModule;
        engine.m_pCurrentModule = root;
        root->SetZoom(8.0f);
        root->SetScrollOrigin(0, 0);
        window.reset(new CMenuWatchingWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->UpdateModuleView();
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("schematic keys test"));
        gui::App::RunUntil([] { return false; }, 50);
    }
    void TearDown() override
    {
        gui::Window::ReleaseCapture();
        gui::App::ProcessPendingEvents();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    CRecorder* Add(int x, int y)
    {
        auto* c = new CRecorder(&engine, root, symbol.get(), BYTE(x), BYTE(y));
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    void SelectOnly(CInstCustom* c)
    {
        window->GetModifier().ClearSelection(false);
        window->GetModifier().SetSelected(CSchItemRef(c), true);
    }
    CSchematicModifier& Modifier() { return window->GetModifier(); }
    int Count() const { return root->GetSchematic()->GetComponentCount(); }
    CInstCustom* Newest() const { return root->GetSchematic()->GetComponent(Count() - 1); }
    size_t Actions() const { return window->GetHistory().GetAppliedCount(); }
    template <class A>
    A* LastAction() const
    {
        const size_t n = Actions();
        return n ? dynamic_cast<A*>(window->GetHistory().GetApplied(n - 1)) : nullptr;
    }
    void Origin(float& x, float& y) { Modifier().GetScrollOrigin(x, y); }
    bool Wheel(SHORT delta, CPoint client)
    {
        window->ClientToScreen(&client);
        return window->OnMouseWheel(0, delta, client);
    }
    void Key(UINT vk)
    {
        window->OnKeyDown(vk, 1, 0);
        window->OnKeyUp(vk, 1, 0xC000);
    }

    CSynth engine;
    std::unique_ptr<CSymbol> symbol;
    CInstModule* root = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CMenuWatchingWnd> window;
};

TEST_F(SchWndKeysTest, WithEditingOffOnlyTheEngineHearsTheKeys)
{
    window->m_bAllowEdit = false;
    CRecorder* a = Add(10, 10);
    SelectOnly(a);
    Modifier().SetScrollOrigin(16, 24);
    window->m_toolTip.ShowTip("hint", CRect(10, 10, 60, 30));
    window->m_toolTip.ShowTipWindow(true);
    const size_t actions = Actions();
    for (UINT vk : {UINT(VK_LEFT), UINT(VK_DOWN), UINT(VK_DELETE), UINT('F'), UINT('M'), UINT(VK_HOME), UINT(187),
                    UINT(VK_ESCAPE), UINT(VK_NEXT)}) {
        SCOPED_TRACE(vk);
        Key(vk);
        EXPECT_EQ(a->GetGridX(), 10);
        EXPECT_EQ(a->GetGridY(), 10);
        EXPECT_EQ(Count(), 1);
        EXPECT_FLOAT_EQ(Modifier().GetZoom(), 8.0f);
        EXPECT_TRUE(Modifier().IsSelected(CSchItemRef(a)));
    }
    // The key hid the tip.
    EXPECT_FALSE(window->m_toolTip.GetControl().IsWindowVisible());
    // A key's release still runs the cursor decision.
    window->m_nCursorId = -7;
    window->OnKeyUp(VK_SHIFT, 1, 0xC000);
    EXPECT_NE(window->m_nCursorId, -7);
    EXPECT_FALSE(Wheel(120, CPoint(100, 100)));
    EXPECT_FALSE(Wheel(-120, CPoint(100, 100)));
    window->OnMButtonDown(0, CPoint(100, 100));
    float x = 0, y = 0;
    Origin(x, y);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), 8.0f);
    EXPECT_FLOAT_EQ(x, 16.0f);
    EXPECT_FLOAT_EQ(y, 24.0f);
    EXPECT_EQ(Actions(), actions);
    // No operation button is offered over the selection.
    const gdip::RectF button = Modifier().SchematicRectToClient(Modifier().GetSelectionButtonRect(0));
    window->OnMouseMove(0, CPoint(int(button.X + button.Width / 2), int(button.Y + button.Height / 2)));
    EXPECT_EQ(window->m_operationButton, -1);
    window->m_bAllowEdit = true;
    window->OnMouseMove(0, CPoint(int(button.X + 1), int(button.Y + 1)));
    window->OnMouseMove(0, CPoint(int(button.X + button.Width / 2), int(button.Y + button.Height / 2)));
    EXPECT_EQ(window->m_operationButton, 0);
}

// Each wheel message is one step of 5 on the 0 to 200 scale, whatever its delta, and the point
// under the pointer comes to the centre of the 400 x 300 client area, the origin never
// negative. Python's math gives the expected zoom and origin.
TEST_F(SchWndKeysTest, TheWheelStepsOnItsScaleAboutThePointer)
{
    struct Case {
        float zoom;
        SHORT delta;
        float ox, oy;
        int qx, qy;
    };
    const Case cases[] = {
        {8, 120, 40, 24, 100, 80},  {8, -120, 40, 24, 100, 80}, {8, 1, 0, 0, 390, 290},
        {8, 32000, 0, 0, 390, 290}, {8, 0, 0, 0, 390, 290},     {8, -1, 0, 0, 10, 10},
        {1, -120, 0, 0, 10, 10},    {30, 120, 300, 500, 200, 150}, {150, -5, 1000, 900, 0, 0},
    };
    std::string expression;
    for (const Case& c : cases) {
        char part[400];
        // p = 200 log100(1 + 0.495 z), one step of 5, back through the inverse; the origin as
        // (o + q) * new / old - c, at least 0.
        std::snprintf(part, sizeof part,
                      "(lambda z, d, ox, oy, qx, qy: (lambda n: (n, max(0.0, (ox + qx) * n / z - 200), "
                      "max(0.0, (oy + qy) * n / z - 150)))((100 ** ((200 * math.log(1 + 0.495 * z, 100) + "
                      "(5 if d > 0 else -5)) * 0.005) - 1) / 99 * 200))(%g, %d, %g, %g, %d, %d),",
                      double(c.zoom), int(c.delta), double(c.ox), double(c.oy), c.qx, c.qy);
        expression += part;
    }
    const std::vector<double> expected = PythonMath("v for t in (" + expression + ") for v in t");
    ASSERT_EQ(expected.size(), 3 * (sizeof cases / sizeof cases[0])) << "python3 did not answer";
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        Modifier().SetZoomValue(c.zoom);
        Modifier().SetScrollOrigin(c.ox, c.oy);
        ASSERT_TRUE(Wheel(c.delta, CPoint(c.qx, c.qy)));
        const double zoom = std::max(1.0, expected[3 * i]);
        EXPECT_NEAR(Modifier().GetZoom(), zoom, 1e-4 * zoom);
        float x = 0, y = 0;
        Origin(x, y);
        // The module keeps at least zoom 1: the origin follows the zoom it took.
        if (expected[3 * i] >= 1.0) {
            EXPECT_NEAR(x, expected[3 * i + 1], 1e-3 * (1 + expected[3 * i + 1]));
            EXPECT_NEAR(y, expected[3 * i + 2], 1e-3 * (1 + expected[3 * i + 2]));
        }
        EXPECT_GE(x, 0.0f);
        EXPECT_GE(y, 0.0f);
    }
    // The top of the scale holds: the wheel never takes the zoom past 200.
    Modifier().SetZoomValue(199.0f);
    ASSERT_TRUE(Wheel(120, CPoint(10, 10)));
    EXPECT_NEAR(Modifier().GetZoom(), 200.0f, 1e-3f);
    ASSERT_TRUE(Wheel(120, CPoint(10, 10)));
    EXPECT_NEAR(Modifier().GetZoom(), 200.0f, 1e-3f);
    // A gesture in progress keeps the zoom.
    window->m_bRubberBand = true;
    Modifier().SetZoomValue(8.0f);
    EXPECT_TRUE(Wheel(120, CPoint(10, 10)));
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), 8.0f);
    window->m_bRubberBand = false;

    // A real wheel notch over the window, as a person turns it.
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed: no real wheel notch was turned";
    Modifier().SetZoomValue(8.0f);
    Modifier().SetScrollOrigin(0, 0);
    CPoint at(100, 80);
    window->ClientToScreen(&at);
    zvtest::Xdo("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
    gui::App::RunUntil([] { return false; }, 100);
    zvtest::Xdo("click 4");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return Modifier().GetZoom() != 8.0f; }));
    const double up = CSchematicWnd::WheelPositionToZoom(CSchematicWnd::ZoomToWheelPosition(8.0) + 5.0);
    EXPECT_NEAR(Modifier().GetZoom(), up, 1e-4);
}

TEST_F(SchWndKeysTest, PanningLeavesAFittingAxisAlone)
{
    // At zoom 1.5 the schematic is 382 pixels: it fits the 400 pixel width, not the 300 height.
    Modifier().SetZoomValue(1.5f);
    Modifier().SetScrollOrigin(0, 10);
    window->m_bLButtonDown = true;
    window->m_pressPoint = CPoint(100, 100);
    window->BeginPan(false);
    EXPECT_TRUE(window->m_bPanning);
    EXPECT_TRUE(window->IsPanCacheActive());
    window->PanTo(CPoint(60, 79));
    float x = 0, y = 0;
    Origin(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 31.0f);
    // Back beyond the top-left corner: the origin stays at 0.
    window->PanTo(CPoint(160, 200));
    Origin(x, y);
    EXPECT_FLOAT_EQ(y, 0.0f);
    window->EndPan();
    EXPECT_FALSE(window->m_bPanning);
    EXPECT_FALSE(window->IsPanCacheActive());
    window->m_bLButtonDown = false;

    // With editing off nothing pans.
    window->m_bAllowEdit = false;
    window->BeginPan(false);
    EXPECT_FALSE(window->m_bPanning);
    EXPECT_FALSE(window->IsPanGesture(MK_RBUTTON));
    window->m_bAllowEdit = true;
    EXPECT_TRUE(window->IsPanGesture(MK_RBUTTON));
}

TEST_F(SchWndKeysTest, ResetAndKeyZoom)
{
    Modifier().SetZoomValue(13.0f);
    Modifier().SetScrollOrigin(50, 70);
    Key(VK_HOME);
    float x = 1, y = 1;
    Origin(x, y);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), GetAppSettings().m_defaultZoom);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    Key(187);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), GetAppSettings().m_defaultZoom + 1);
    Modifier().SetZoomValue(1.5f);
    Key(189);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), 1.0f);
    Modifier().SetZoomValue(4.0f);
    Modifier().SetScrollOrigin(50, 70);
    window->OnMButtonDown(0, CPoint(5, 5));
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), GetAppSettings().m_defaultZoom);

    // A key zoom with a selection centres it in the 400 x 300 client area.
    CRecorder* a = Add(100, 100);
    SelectOnly(a);
    Modifier().SetZoomValue(8.0f);
    Key(187);
    ASSERT_FLOAT_EQ(Modifier().GetZoom(), 9.0f);
    const gdip::RectF bounds = Modifier().GetSelectionBounds(true);
    Origin(x, y);
    EXPECT_NEAR(x, bounds.X + bounds.Width / 2 - 200, 1e-3);
    EXPECT_NEAR(y, bounds.Y + bounds.Height / 2 - 150, 1e-3);
    // Near the corner the origin stays at 0; an axis that fits starts at 0.
    CRecorder* corner = Add(1, 1);
    SelectOnly(corner);
    Key(187);
    Origin(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    Modifier().SetZoomValue(GetAppSettings().m_defaultZoom);
    SelectOnly(Add(150, 150));
    Modifier().SetZoom(1.5f, true);
    Origin(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);  // 383 pixels fit the width
    EXPECT_GT(y, 50.0f);
}

// With one item selected a letter places its component one square below, indented by one square
// (a Module by two); P, R and T go right of it, and only in Advanced
// Mode. Each is one insert action and becomes the selection.
TEST_F(SchWndKeysTest, LettersPlaceComponentsBelowTheSelection)
{
    CSettingsScope settings;
    GetAppSettings().m_advancedMode = true;
    CRecorder* a = Add(10, 10);
    struct Case {
        UINT key;
        int typeId;
        int x, y;
    };
    const Case cases[] = {
        {'F', TypeId::Float, 11, 15},  {'B', TypeId::Boolean, 11, 15}, {'M', TypeId::Module, 12, 15},
        {'S', TypeId::String, 11, 15}, {'T', TypeId::WirelessOut, 19, 11},
        // Inside a module: a Module Input is not indented; the properties panel goes right.
        {'I', 138, 10, 15},            {'P', TypeId::ModulePropertiesGui, 19, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.key == 'I') {
            auto* sub = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 100, 100));
            root->GetSchematic()->AddComponent(sub);
            Modifier().EnterModule(CSchItemRef(sub));
            ASSERT_EQ(Modifier().GetCurrentModuleRef().GetItem(), sub);
            a = new CRecorder(&engine, sub, symbol.get(), 10, 10);
            sub->GetSchematic()->AddComponent(a);
        }
        CSchematic* schematic = static_cast<CInstModule*>(Modifier().GetCurrentModuleRef().GetItem())->GetSchematic();
        SelectOnly(a);
        const int before = schematic->GetComponentCount();
        Key(c.key);
        ASSERT_EQ(schematic->GetComponentCount(), before + 1);
        CInstCustom* made = schematic->GetComponent(before);
        EXPECT_EQ(made->GetTypeId(), c.typeId);
        EXPECT_EQ(made->GetGridX(), c.x);
        EXPECT_EQ(made->GetGridY(), c.y);
        EXPECT_NE(LastAction<CSchInsertItemsAction>(), nullptr);
        ASSERT_EQ(Modifier().GetSelection().size(), 1u);
        EXPECT_EQ(Modifier().GetSelection()[0].GetItem(), made);
    }
    // A fresh module, where Advanced Mode would admit them all.
    auto* other = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 150, 100));
    root->GetSchematic()->AddComponent(other);
    Modifier().EnterModule(CSchItemRef(other));
    a = new CRecorder(&engine, other, symbol.get(), 10, 10);
    other->GetSchematic()->AddComponent(a);
    GetAppSettings().m_advancedMode = false;
    for (UINT key : {UINT('P'), UINT('R'), UINT('T'), UINT('G')}) {
        SCOPED_TRACE(key);
        SelectOnly(a);
        CSchematic* schematic = static_cast<CInstModule*>(Modifier().GetCurrentModuleRef().GetItem())->GetSchematic();
        const int before = schematic->GetComponentCount();
        Key(key);
        EXPECT_EQ(schematic->GetComponentCount(), before);
    }
}

TEST_F(SchWndKeysTest, ALetterAtThePointerStaysInsideTheSchematic)
{
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    // Scrolled to the far corner, the pointer lies past the schematic's 255 squares.
    Modifier().SetScrollOrigin(255 * 8 - 100, 255 * 8 - 100);
    CPoint at(300, 250);
    window->ClientToScreen(&at);
    zvtest::Xdo("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] {
        CPoint p;
        return gui::GetCursorPos(&p) && p == at;
    }));
    Key('F');
    ASSERT_EQ(Count(), 1);
    CInstCustom* made = Newest();
    int x, y, w, h;
    CSchItemRef(made).GetGridRect(x, y, w, h);
    EXPECT_LE(x + w, 255);
    EXPECT_LE(y + h, 255);
    EXPECT_GT(x, 200);
}

TEST_F(SchWndKeysTest, TheNudgeKeepsTheSelectionInsideTheSchematic)
{
    struct Case {
        int x, y;
        UINT key;
        int toX, toY;
    };
    const Case cases[] = {
        {0, 5, VK_LEFT, 0, 5},    {0, 5, VK_RIGHT, 1, 5},     {5, 0, VK_UP, 5, 0},
        {5, 2, VK_DOWN, 5, 3},    {247, 5, VK_RIGHT, 247, 5}, {5, 251, VK_DOWN, 5, 251},
        {246, 5, VK_RIGHT, 247, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.x);
        CRecorder* item = Add(c.x, c.y);
        SelectOnly(item);
        const size_t before = Actions();
        Key(c.key);
        EXPECT_EQ(item->GetGridX(), c.toX);
        EXPECT_EQ(item->GetGridY(), c.toY);
        const bool moved = c.toX != c.x || c.toY != c.y;
        EXPECT_EQ(Actions(), before + (moved ? 1 : 0));
        if (moved) {
            EXPECT_NE(LastAction<CSchMoveItemsAction>(), nullptr);
        }
        float ox = 0, oy = 0;
        Origin(ox, oy);
        EXPECT_GE(ox, 0.0f);
        EXPECT_GE(oy, 0.0f);
    }
}

TEST_F(SchWndKeysTest, OperationsAndLinkCommands)
{
    CRecorder* a = Add(2, 2);
    CRecorder* b = Add(20, 12);
    CRecorder* c = Add(40, 2);
    // 5 and 11 do nothing.
    SelectOnly(a);
    for (int code : {5, 11}) {
        window->PerformOperation(code);
        EXPECT_EQ(Actions(), 0u);
        EXPECT_EQ(Count(), 3);
    }
    // Link Selected restarts the blinking on timer 2.
    window->PerformOperation(4);
    EXPECT_EQ(window->m_nAutoLinkBlink, 2);
    EXPECT_NE(window->m_nAutoLinkTimer, 0u);
    // Delete: one action, the item gone.
    SelectOnly(c);
    window->PerformOperation(0);
    EXPECT_EQ(Count(), 2);
    EXPECT_NE(LastAction<CSchDeleteItemsAction>(), nullptr);
    // Make Module: the selection goes into a new module.
    window->GetModifier().ClearSelection(false);
    window->GetModifier().SetSelected(CSchItemRef(a), true);
    window->GetModifier().SetSelected(CSchItemRef(b), true);
    window->PerformOperation(3);
    EXPECT_NE(LastAction<CSchMakeModuleAction>(), nullptr);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(Newest()->IsModule());

    // The link commands on a link with one bend point.
    CRecorder* d = Add(2, 40);
    CRecorder* e = Add(30, 60);
    CLink* link = root->AddLink(d, e, 0, 0);
    ASSERT_NE(link, nullptr);
    const CSchLinkRef ref(link);
    std::vector<gdip::PointF> bends{gdip::PointF(20 * 8, 42 * 8)};
    ref.SetBendPoints(bends, 8.0f);
    ASSERT_TRUE(ref.HasBendPoints());
    window->m_linkHover = ref;
    // The link menu offers what the point under the pointer allows.
    std::unique_ptr<gui::Menu> menu = LoadSchContextMenu(kSchContextMenuId);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 6);
    gui::Menu* linkMenu = menu->GetSubMenu(kSchMenuLink);
    struct MenuCase {
        CPoint at;
        bool add, remove;
    };
    for (const MenuCase& m : {MenuCase{CPoint(20 * 8 + 3, 42 * 8 - 4), false, true}, MenuCase{CPoint(20 * 8 + 5, 42 * 8), true, false},
                              MenuCase{CPoint(5 * 8, 41 * 8), true, false}}) {
        window->m_currentPoint = m.at;
        window->EnableContextMenuItems(*linkMenu, kSchMenuLink);
        EXPECT_EQ(linkMenu->IsEnabled(kCmdLinkAddPoint), m.add);
        EXPECT_EQ(linkMenu->IsEnabled(kCmdLinkDeletePoint), m.remove);
        EXPECT_TRUE(linkMenu->IsEnabled(kCmdLinkStraighten));
    }
    // Over the bend point: it goes.
    window->m_currentPoint = CPoint(20 * 8, 42 * 8);
    EXPECT_TRUE(window->OnCommand(kCmdLinkDeletePoint));
    EXPECT_FALSE(ref.HasBendPoints());
    EXPECT_NE(LastAction<CSchSetLinkPointsAction>(), nullptr);
    // Undo puts it back; straighten removes it again.
    window->GetHistory().GetApplied(Actions() - 1)->Undo();
    ASSERT_TRUE(ref.HasBendPoints());
    const size_t before = Actions();
    EXPECT_TRUE(window->OnCommand(kCmdLinkStraighten));
    EXPECT_FALSE(ref.HasBendPoints());
    EXPECT_EQ(Actions(), before + 1);
    window->EnableContextMenuItems(*linkMenu, kSchMenuLink);
    EXPECT_FALSE(linkMenu->IsEnabled(kCmdLinkStraighten));
    // A point added on the line, snapped to the grid.
    const std::vector<gdip::PointF> line = ref.GetPolyline(8.0f);
    ASSERT_GE(line.size(), 2u);
    const gdip::PointF mid((line.front().X + line.back().X) / 2, (line.front().Y + line.back().Y) / 2);
    window->m_currentPoint = CPoint(int(mid.X), int(mid.Y));
    EXPECT_TRUE(window->OnCommand(kCmdLinkAddPoint));
    const std::vector<gdip::PointF> added = ref.GetBendPoints(8.0f);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_FLOAT_EQ(std::fmod(added[0].X, 8.0f), 0.0f);
    EXPECT_FLOAT_EQ(std::fmod(added[0].Y, 8.0f), 0.0f);
    // Delete: the link goes as an action.
    const int links = root->GetSchematic()->GetLinkCount();
    EXPECT_TRUE(window->OnCommand(kCmdLinkDelete));
    EXPECT_EQ(root->GetSchematic()->GetLinkCount(), links - 1);
    EXPECT_NE(LastAction<CSchDeleteLinkAction>(), nullptr);
    EXPECT_TRUE(window->m_linkHover.IsNull());
}

TEST_F(SchWndKeysTest, StatusTextsGoToAnAttachedBar)
{
    CRecorder* a = Add(2, 2);
    CRecorder* b = Add(20, 2);
    // None without a bar.
    SelectOnly(a);
    window->UpdateStatusText();
    CStatusRecorder bar;
    window->AttachStatusBar(&bar);
    struct Step {
        std::vector<CInstCustom*> selected;
        const char* text;
    };
    auto* module = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 60, 60));
    root->GetSchematic()->AddComponent(module);
    const Step steps[] = {
        {{}, "Ready"},
        {{a}, "1 Component Selected"},
        {{a, b}, "2 Components Selected"},
        {{module}, "1 Module Selected"},  // it has no front panel
        {{a, b, module}, "3 Components Selected"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        Modifier().ClearSelection(false);
        for (CInstCustom* c : s.selected)
            Modifier().SetSelected(CSchItemRef(c), true);
        window->UpdateStatusText();
        ASSERT_FALSE(bar.texts.empty());
        EXPECT_EQ(bar.texts.back(), s.text);
        EXPECT_EQ(bar.panes.back(), 0);
    }
    // A hovered operation button: its hint up to the first newline.
    SelectOnly(a);
    const gdip::RectF button = Modifier().SchematicRectToClient(Modifier().GetSelectionButtonRect(0));
    window->OnMouseMove(0, CPoint(int(button.X + button.Width / 2), int(button.Y + button.Height / 2)));
    ASSERT_NE(window->m_operationButton, -1);
    window->UpdateStatusText();
    const CString hint = SchCommandString(SchOperationHintId(Modifier().GetOperationAt(short(window->m_operationButton))));
    EXPECT_EQ(bar.texts.back(), hint.Left(hint.Find('\n')));
    EXPECT_EQ(bar.texts.back().Find('\n'), -1);
    window->m_operationButton = -1;
    // A hovered link.
    CLink* link = root->AddLink(a, b, 0, 0);
    window->m_linkHover = CSchLinkRef(link);
    window->UpdateStatusText();
    EXPECT_EQ(bar.texts.back(), "Click and drag to bend the link; CTRL + click to delete; SHIFT + click to straighten");
    window->m_linkHover = CSchLinkRef();
    window->AttachStatusBar(nullptr);
}

// A right click on empty space opens the background menu, whose first item resets the view;
// the next left press clears the menu's mark. With editing off no menu opens.
TEST_F(SchWndKeysTest, TheContextMenuOfEmptySpace)
{
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Modifier().SetZoomValue(12.0f);
    Modifier().SetScrollOrigin(30, 40);
    CPoint at(300, 250);
    window->ClientToScreen(&at);
    const std::string where = std::to_string(at.x) + " " + std::to_string(at.y);
    // The click and the keys come from another thread, as a person's hand would: the menu runs
    // its own loop on this one. A window just shown can miss a click while the display server
    // is still mapping it, and a menu just asked for misses keys until it holds the keyboard:
    // the hand clicks again while no menu opens, and presses the keys again while it stays open.
    std::atomic<bool> done{false};
    std::thread hand([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zvtest::kWaitBoundMs);
        const auto waitFor = [&](const std::function<bool()>& holds, int ms) {
            for (int waited = 0; !holds() && waited < ms && std::chrono::steady_clock::now() < deadline; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        int code = -1;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            const int opened = window->menusOpened;
            zvtest::Xdo("mousemove --sync " + where + " click 3");
            waitFor([&] { return window->menusOpened != opened; }, 2000);
            if (window->menusOpened == opened)
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            while (window->menuOpen && std::chrono::steady_clock::now() < deadline) {
                zvtest::RunCommand("xdotool key Down Return", &code);
                waitFor([&] { return !window->menuOpen; }, 1000);
            }
            waitFor([&] { return bool(done); }, 2000);
        }
    });
    const bool reset = zvtest::RunGuiUntil([&] {
        done = !window->menuOpen && Modifier().GetZoom() == GetAppSettings().m_defaultZoom;
        return bool(done);
    });
    done = true;
    hand.join();
    ASSERT_TRUE(reset) << "menus opened " << window->menusOpened;
    float x = 1, y = 1;
    Origin(x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_TRUE(window->m_bPopupShown);
    window->OnLButtonDown(0, CPoint(300, 250));
    window->OnLButtonUp(0, CPoint(300, 250));
    EXPECT_FALSE(window->m_bPopupShown);

    window->m_bAllowEdit = false;
    const int opened = window->menusOpened;
    window->OnRButtonDown(MK_RBUTTON, CPoint(300, 250));
    window->OnRButtonUp(0, CPoint(300, 250));
    EXPECT_EQ(window->menusOpened, opened);
}

}  // namespace
