// Mouse routing of the schematic window with editing off, as the player runs it: the hold
// from a press in an edit area to the release (kind 4 meanwhile, kind 2 then kind 1 at the
// end, the engine's capture component let go), a right release that keeps the hold while the
// engine has a capture component, moves from one control straight onto another, a press over
// an operation button, double clicks, a capture taken away mid-drag, the cursor decision and
// the connector-ring highlight that holds the capture; one smoke test clicks with xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/Schematic.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchHoverCapture.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/GuiWait.h"

using namespace modeltest;

namespace {

const float kZoom = 8.0f;

// Every message a control receives, in order, with its name.
using CMouseLog = std::vector<std::pair<std::string, int>>;

// A panel control: its edit area is the left half of its 8 x 4 body; its value drag handle,
// when it has one, covers the whole body.
class CControl : public CRecorder {
public:
    CControl(CSynth* engine, CInstModule* module, const CSymbol* symbol, int x, int y, const char* name,
             CMouseLog* log)
        : CRecorder(engine, module, symbol, BYTE(x), BYTE(y)), m_name(name), m_pLog(log)
    {
    }
    void OnMouse(CMouseMsg* msg) override
    {
        m_pLog->emplace_back(m_name, msg->m_kind);
        msg->m_bHandled = 1;
    }
    bool HitEditArea(float x, float y) override { return x >= 0 && x < 4 && y >= 0 && y < 4; }
    int HitDragHandle(int, int) override { return m_dragHandle; }

    std::string m_name;
    CMouseLog* m_pLog;
    int m_dragHandle = 0;
};

// Counts the repaints it asks for.
class CCountingRing : public CSchHoverCapture {
public:
    using CSchHoverCapture::CSchHoverCapture;
    std::vector<gdip::RectF> invalidated;

protected:
    void Invalidate(const gdip::RectF& rect) override { invalidated.push_back(rect); }
};

class SchWndMouseTest : public ::testing::Test {
protected:
    SchWndMouseTest() : symbol(MakeSymbol(960, {}, {}))
    {
        symbol->SetBounds(0, 0, 8, 4);
        // The engine's capture component answers through input 0 to its source.
        captureSymbol = MakeSymbol(961, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 4, 1}});
    }
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("schematic mouse test", CRect(0, 0, 400, 300)));
        frame->ShowWindow(true);
        CInstModule* root = engine.m_pRootModule;
        root->SetZoom(kZoom);
        root->SetScrollOrigin(0, 0);
        a = Add(2, 2, "a");
        b = Add(12, 2, "b");
        window.reset(new CSchematicWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->m_bAllowEdit = false;
        window->UpdateModuleView();
        gui::App::RunUntil([] { return false; }, 50);
    }
    void TearDown() override
    {
        gui::Window::ReleaseCapture();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    CControl* Add(int x, int y, const char* name)
    {
        auto* c = new CControl(&engine, engine.m_pRootModule, symbol.get(), x, y, name, &log);
        engine.m_pRootModule->GetSchematic()->AddComponent(c);
        return c;
    }
    // A capture component whose input 0 comes from source: what the engine releases.
    CRecorder* TakeEngineCapture(CRecorder*& source)
    {
        CInstModule* root = engine.m_pRootModule;
        source = new CRecorder(&engine, root, captureSymbol.get(), 40, 20);
        auto* capture = new CRecorder(&engine, root, captureSymbol.get(), 50, 20);
        root->GetSchematic()->AddComponent(source);
        root->GetSchematic()->AddComponent(capture);
        root->AddLink(source, capture, 0, 0);
        engine.m_pMouseCapture = capture;
        return capture;
    }
    // The kinds that reached one control, in order; without moves when buttonsOnly.
    std::vector<int> KindsOf(const std::string& name, bool buttonsOnly = false) const
    {
        std::vector<int> kinds;
        for (const auto& e : log) {
            const bool move = e.second == kMouseMove || e.second == kMouseCapturedMove;
            if (e.first == name && !(buttonsOnly && move))
                kinds.push_back(e.second);
        }
        return kinds;
    }
    // Client point in the middle of a control's edit area (grid x + 2, y + 2).
    static CPoint In(const CControl* c) { return CPoint(int((c->GetGridX() + 2) * kZoom), int((c->GetGridY() + 2) * kZoom)); }

    CSynth engine;
    std::unique_ptr<CSymbol> symbol;
    std::unique_ptr<CSymbol> captureSymbol;
    CMouseLog log;
    CControl* a = nullptr;
    CControl* b = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CSchematicWnd> window;
};

TEST_F(SchWndMouseTest, AHoldSendsCapturedMovesUntilTheReleaseSendsTwoThenOne)
{
    CRecorder* source = nullptr;
    window->OnLButtonDown(MK_LBUTTON, In(a));
    TakeEngineCapture(source);
    window->CaptureMouse();
    for (CPoint p : {In(a) + CSize(1, 0), CPoint(300, 200), CPoint(-40, -30), CPoint(500, 400)}) {
        SCOPED_TRACE(p.x);
        log.clear();
        window->OnMouseMove(MK_LBUTTON, p);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::make_pair(std::string("a"), int(kMouseCapturedMove)));
        for (const auto& e : log)
            EXPECT_NE(e.second, int(kMouseCaptureReleased));
    }
    log.clear();
    window->OnLButtonUp(0, CPoint(500, 400));
    EXPECT_EQ(KindsOf("a"), (std::vector<int>{kMouseCaptureReleased, kMouseLeftUp}));
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    EXPECT_EQ(source->m_log, std::vector<std::string>{"release 0"});
    EXPECT_NE(gui::Window::GetCapture(), window.get());
    // The hold is over: the next move is an ordinary one.
    log.clear();
    window->OnMouseMove(0, In(a));
    EXPECT_EQ(KindsOf("a").front(), int(kMouseMove));
}

TEST_F(SchWndMouseTest, ARightReleaseKeepsTheHoldWhileTheEngineHasACaptureComponent)
{
    struct Case {
        bool engineCapture;
        int nextMoveKind;
    };
    for (const Case& c : {Case{true, kMouseCapturedMove}, Case{false, kMouseMove}}) {
        SCOPED_TRACE(c.engineCapture);
        log.clear();
        window->OnRButtonDown(MK_RBUTTON, In(a));
        CRecorder* source = nullptr;
        if (c.engineCapture)
            TakeEngineCapture(source);
        window->OnRButtonUp(0, In(a));
        EXPECT_EQ(KindsOf("a"), (std::vector<int>{kMouseRightDown, kMouseRightUp}));
        log.clear();
        window->OnMouseMove(0, In(a));
        EXPECT_EQ(KindsOf("a").back(), c.nextMoveKind);
        engine.m_pMouseCapture = nullptr;
        window->OnLButtonUp(0, In(a));
    }
}

TEST_F(SchWndMouseTest, MovingStraightOntoAnotherControlTellsTheOldOneFirst)
{
    window->OnMouseMove(0, In(a));
    log.clear();
    window->OnMouseMove(0, In(b));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], std::make_pair(std::string("a"), int(kMouseMove)));
    EXPECT_EQ(log[1], std::make_pair(std::string("b"), int(kMouseMove)));
}

TEST_F(SchWndMouseTest, APressOverAnOperationButtonDoesNotReachTheControl)
{
    window->m_operationButton = 0;
    window->OnLButtonDown(MK_LBUTTON, In(a));
    EXPECT_TRUE(KindsOf("a").empty());
    window->m_operationButton = -1;
    window->OnLButtonUp(0, In(a));
}

TEST_F(SchWndMouseTest, ADoubleClickSendsDownThenDoubleClickAndTheReleaseTwoThenOne)
{
    window->OnLButtonDown(MK_LBUTTON, In(a));
    window->OnLButtonUp(0, In(a));
    log.clear();
    window->OnLButtonDblClk(MK_LBUTTON, In(a));
    EXPECT_EQ(KindsOf("a"), (std::vector<int>{kMouseLeftDown, kMouseLeftDoubleClick}));
    log.clear();
    window->OnLButtonUp(0, In(a));
    EXPECT_EQ(KindsOf("a"), (std::vector<int>{kMouseCaptureReleased, kMouseLeftUp}));
}

TEST_F(SchWndMouseTest, ALostCaptureEndsTheHoldAsACapturedRelease)
{
    CRecorder* source = nullptr;
    window->OnLButtonDown(MK_LBUTTON, In(a));
    TakeEngineCapture(source);
    window->CaptureMouse();
    log.clear();
    gui::Window other;
    ASSERT_TRUE(other.Create(frame.get(), CRect(0, 0, 10, 10)));
    other.SetCapture();
    EXPECT_EQ(KindsOf("a"), std::vector<int>{kMouseCaptureReleased});
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    EXPECT_EQ(source->m_log, std::vector<std::string>{"release 0"});
    log.clear();
    window->OnMouseMove(0, In(a));
    EXPECT_EQ(KindsOf("a").back(), int(kMouseMove));
    gui::Window::ReleaseCapture();
}

TEST_F(SchWndMouseTest, TheCursorWithEditingOff)
{
    struct Case {
        const char* name;
        CPoint point;
        int dragHandle;
        int cursor;
    };
    const Case cases[] = {
        {"empty space", CPoint(300, 250), 0, 0},
        {"outside the edit area", In(a) + CSize(4 * int(kZoom), 0), 0, 0},
        {"edit area", In(a), 0, 104},
        {"value drag handle", In(a), 1, 169},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->m_dragHandle = c.dragHandle;
        EXPECT_EQ(window->UpdateCursor(0, c.point), c.cursor);
        EXPECT_EQ(window->m_nCursorId, c.cursor);
    }
}

TEST_F(SchWndMouseTest, TheRingHighlightCapturesOnceAndRepaintsOldAndNew)
{
    CCountingRing ring(window.get());
    const gdip::RectF first(10, 10, 16, 16), second(40, 10, 16, 16);
    ring.Track(false, gdip::RectF(), true);
    EXPECT_TRUE(ring.invalidated.empty());
    EXPECT_NE(gui::Window::GetCapture(), window.get());

    ring.Track(true, first, true);
    ring.Track(true, first, true);
    EXPECT_EQ(ring.invalidated.size(), 1u);
    EXPECT_EQ(gui::Window::GetCapture(), window.get());

    ring.Track(true, second, true);
    ASSERT_EQ(ring.invalidated.size(), 3u);
    EXPECT_TRUE(ring.invalidated[1].Equals(first));
    EXPECT_TRUE(ring.invalidated[2].Equals(second));
    EXPECT_EQ(gui::Window::GetCapture(), window.get());

    ring.Track(false, gdip::RectF(), true);
    EXPECT_FALSE(ring.IsActive());
    EXPECT_EQ(ring.invalidated.size(), 4u);
    EXPECT_NE(gui::Window::GetCapture(), window.get());
}

TEST_F(SchWndMouseTest, ARealClickAndDoubleClickReachTheControl)
{
    int rc = 0;
    zvtest::RunCommand("command -v xdotool", &rc);
    if (rc != 0)
        GTEST_SKIP() << "xdotool is not installed";
    CPoint p = In(a);
    window->ClientToScreen(&p);
    // The first moves into a window just shown may come before the display server has mapped
    // it: moved again, by a pixel to and fro, until the control hears one; then onto the point.
    int tries = 0;
    ASSERT_TRUE(zvtest::RetryUntil(
        [&] {
            zvtest::Xdo("mousemove --sync " + std::to_string(p.x + tries++ % 2) + " " + std::to_string(p.y));
        },
        [&] { return !KindsOf("a").empty(); }));
    zvtest::Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    // The clicks are over once their last release has arrived.
    auto releases = [&] {
        const std::vector<int> kinds = KindsOf("a", true);
        return std::count(kinds.begin(), kinds.end(), int(kMouseLeftUp));
    };
    log.clear();
    zvtest::RunCommand("xdotool click 1", &rc);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return releases() >= 1; }));
    gui::App::RunUntil([] { return false; }, 100);
    EXPECT_EQ(KindsOf("a", true), (std::vector<int>{kMouseLeftDown, kMouseCaptureReleased, kMouseLeftUp}));

    // Two clicks 80 ms apart make a double click when xdotool gets to send the second within
    // the double-click time; a loaded machine may hold it back longer, and then the clicks
    // are given again (each pair past the double-click time after the one before, so that
    // it pairs only with itself). What the last pair made is what is checked.
    const std::vector<int> doubleClick = {kMouseLeftDown,        kMouseCaptureReleased, kMouseLeftUp, kMouseLeftDown,
                                          kMouseLeftDoubleClick, kMouseCaptureReleased, kMouseLeftUp};
    for (int attempt = 0; attempt < 5 && (attempt == 0 || KindsOf("a", true) != doubleClick); ++attempt) {
        gui::App::RunUntil([] { return false; }, 800);
        log.clear();
        zvtest::RunCommand("xdotool click --repeat 2 --delay 80 1", &rc);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return releases() >= 2; }));
        gui::App::RunUntil([] { return false; }, 200);
    }
    EXPECT_EQ(KindsOf("a", true), doubleClick);
}

}  // namespace

namespace {

TEST_F(SchWndMouseTest, TheTipNamesTheComponentOutsideItsEditArea)
{
    struct Case {
        const char* name;
        CSize offset;  // from the middle of the edit area
        bool tip;
    };
    const Case cases[] = {
        {"outside the edit area", CSize(4 * int(kZoom), 0), true},
        {"in the edit area", CSize(0, 0), false},
        {"empty space", CSize(200, 150), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->OnMouseMove(0, In(b) + c.offset);
        EXPECT_EQ(window->m_bToolTipShown, c.tip);
        if (c.tip) {
            EXPECT_EQ(window->m_toolTip.GetText(), CSchItemRef(b).GetHintText());
            EXPECT_TRUE(window->m_toolTip.GetControl().m_bEnabled);
        }
    }
}

}  // namespace

namespace {
std::vector<std::pair<CInstCustom*, int>> g_menuChoices;
}  // namespace

// A component's popup menu: the press it came from ends, the mouse is let go, and the next
// menu command from 64000 on reaches the component's routine once; others do not.
TEST_F(SchWndMouseTest, APopupMenuCommandGoesOnceToItsOwner)
{
    g_menuChoices.clear();
    window->OnLButtonDown(MK_LBUTTON, In(a));
    window->CaptureMouse();
    window->SetPopupMenuOwner([](CInstCustom* c, int index) { g_menuChoices.push_back({c, index}); }, b);
    EXPECT_NE(gui::Window::GetCapture(), window.get());
    log.clear();
    window->OnLButtonUp(0, In(a));
    EXPECT_EQ(KindsOf("a", true), (std::vector<int>{kMouseLeftUp})) << "the hold ended with the menu";
    EXPECT_FALSE(window->OnCommand(100));
    window->SendMessage(WM_COMMAND, 64002);
    window->SendMessage(WM_COMMAND, 64003);
    ASSERT_EQ(g_menuChoices.size(), 1u);
    EXPECT_EQ(g_menuChoices[0].first, b);
    EXPECT_EQ(g_menuChoices[0].second, 2);
}
