// The mouse, cursor and key components on a real display (Xvfb), driven with xdotool as a
// person would: no pointer grab while no button is down, the hidden and pinned cursor of a
// Drag Accumulate, "Show Cursor" with its held point, and "Is Key Pressed" with held keys.
//
// A small panel window stands in for the schematic window: it turns its mouse messages into
// mouse message records for a chain root, holds the mouse from a left press to its release
// (captured kinds 4 and 2 meanwhile) and at that release lets the engine's capture owner go
// through the owner's input 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/graphics/input/DragComponents.h"
#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/window/App.h"
#include "platform/window/PointerKeys.h"
#include "platform/window/Window.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

using gui::App;
using zvtest::RetryUntil;
using zvtest::RunGuiUntil;

const float kZoom = 10.0f;  // pixels per grid square

class CPanelWindow : public gui::Window {
public:
    CSynth* engine = nullptr;
    CInstCustom* root = nullptr;
    bool holding = false;
    int moves = 0;
    std::vector<CPoint> movedTo;  // client points of the moves, in order

    // Whether a move to the client point arrived after the first `since` moves.
    bool MovedToSince(size_t since, CPoint p) const
    {
        for (size_t k = since; k < movedTo.size(); ++k) {
            if (movedTo[k] == p)
                return true;
        }
        return false;
    }

    void Deliver(int kind, CPoint p)
    {
        CMouseMsg msg;
        msg.m_kind = kind;
        msg.m_x = msg.m_panelX = float(p.x) / kZoom;
        msg.m_y = msg.m_panelY = float(p.y) / kZoom;
        msg.m_zoom = kZoom;
        int pixel[2] = {p.x, p.y};
        msg.m_pPixel = pixel;
        msg.m_pRoot = root;
        root->GetOutput(0)->L2R_MouseEvent(engine->NewCallId(), &msg);
    }
    void OnLButtonDown(UINT, CPoint p) override
    {
        holding = true;
        SetCapture();
        Deliver(kMouseLeftDown, p);
    }
    void OnMouseMove(UINT, CPoint p) override
    {
        ++moves;
        movedTo.push_back(p);
        Deliver(holding ? kMouseCapturedMove : kMouseMove, p);
    }
    void OnLButtonUp(UINT, CPoint p) override
    {
        const bool wasHolding = holding;
        holding = false;
        Deliver(wasHolding ? kMouseCaptureReleased : kMouseLeftUp, p);
        CInstCustom* owner = engine->m_pMouseCapture;
        if (wasHolding && owner && owner->GetInput(0)) {
            owner->GetInput(0)->R2L_ReleaseCapture(engine->NewCallId());
            engine->m_pMouseCapture = nullptr;
        }
        ReleaseCapture();
    }
};

// The engine's window: a component's capture request takes the panel's capture.
class CPanelFace : public CSchematicWndFace {
public:
    explicit CPanelFace(gui::Window* window) : m_window(window) {}
    void CaptureMouse() override { m_window->SetCapture(); }

private:
    gui::Window* m_window;
};

std::string Xdotool(const std::string& args)
{
    int code = -1;
    const std::string out = zvtest::RunCommand("xdotool " + args, &code);
    EXPECT_EQ(code, 0) << "xdotool " << args;
    return out;
}

// The pointer position as xdotool reads it from the display server.
CPoint XdotoolPointer()
{
    const std::string out = Xdotool("getmouselocation --shell");
    CPoint p;
    sscanf(out.c_str(), "X=%d\nY=%d", &p.x, &p.y);
    return p;
}

int CursorCount()
{
    const int count = gui::ShowCursor(true) - 1;
    gui::ShowCursor(false);
    return count;
}

class MousePointerGuiTest : public ViewChainFixture {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        int code = -1;
        zvtest::RunCommand("xdotool version", &code);
        if (code != 0)
            GTEST_SKIP() << "no xdotool";
        ASSERT_TRUE(frame.Create("Panel", CRect(100, 100, 500, 400)));
        // The client area whole, whatever frame a window manager puts around it.
        frame.SetClientSize(400, 300);
        App::SetMainWindow(&frame);
        ASSERT_TRUE(panel.Create(&frame, CRect(0, 0, 400, 300)));
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(RunGuiUntil([&] { return panel.IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("Panel"));
        face.reset(new CPanelFace(&panel));
        engine.m_pSchematicWnd = face.get();
        area = MakeId(65);
        root = RootBefore(area, "root");
        AreaInto(area, 1, {0, 0, 40, 30});
        panel.engine = &engine;
        panel.root = root;
        ready = true;
        // The first pointer moves into a window just shown may come before the display server
        // has mapped it: moved again (to another point, so that each try is a move) until one
        // arrives.
        int k = 0;
        ASSERT_TRUE(RetryUntil([&] { MoveTo(Screen(5 + k++ % 2, 5)); }, [&] { return panel.moves > 0; }));
    }
    void TearDown() override
    {
        engine.m_pSchematicWnd = nullptr;
        if (!ready)
            return;
        gui::Window::ReleaseCapture();
        Xdotool("mouseup 1");
        App::RunUntil([] { return false; }, 50);
    }
    CPoint Screen(int x, int y)
    {
        CPoint p(x, y);
        panel.ClientToScreen(&p);
        return p;
    }
    void MoveTo(CPoint p) { Xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)); }
    // Moves the pointer to the client point and waits until the panel has seen that move.
    bool MoveAndSee(CPoint client)
    {
        const size_t since = panel.movedTo.size();
        MoveTo(Screen(client.x, client.y));
        return RunGuiUntil([&] { return panel.MovedToSince(since, client); });
    }
    static bool PointerAt(CPoint p)
    {
        CPoint now;
        return gui::GetCursorPos(&now) && now == p;
    }

    bool ready = false;
    gui::FrameWindow frame;
    CPanelWindow panel;
    std::unique_ptr<CPanelFace> face;
    CInstCustom* area = nullptr;
    CChainRoot* root = nullptr;
};

TEST_F(MousePointerGuiTest, MouseOverHoldsNoPointerGrabWhileNoButtonIsDown)
{
    CInstCustom* over = MakeId(225);
    Wire(sub, root, 0, over, 0);
    AreaInto(over, 1, {5, 5, 10, 10});
    MoveTo(Screen(100, 100));
    ASSERT_TRUE(RunGuiUntil([&] { return over->GetOutput(0)->R2L_GetBoolean(1); }));
    EXPECT_EQ(gui::Window::GetCapture(), &panel) << "it asked for the mouse";
    EXPECT_TRUE(gui::PointerFreeForOthers()) << "another client can grab the pointer";
    // Moves elsewhere in our window still reach it.
    MoveTo(Screen(300, 250));
    ASSERT_TRUE(RunGuiUntil([&] { return !over->GetOutput(0)->R2L_GetBoolean(1); }));
    EXPECT_TRUE(gui::PointerFreeForOthers());
    // A press grabs the pointer until the release.
    Xdotool("mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return panel.holding; }));
    EXPECT_FALSE(gui::PointerFreeForOthers());
    Xdotool("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return !panel.holding; }));
    // Our ungrab reaches the server when the toolkit next sends its requests.
    EXPECT_TRUE(RunGuiUntil([] { return gui::PointerFreeForOthers(); }));
    // A capture taken again without a button is no grab either.
    panel.SetCapture();
    EXPECT_TRUE(gui::PointerFreeForOthers());
}

// With "Hide Cursor" on, the pointer stays at the press point while the value accumulates
// past the limit; coming back first undoes the excess; at the release the cursor shows
// again at the press point.
TEST_F(MousePointerGuiTest, HiddenCursorDragPinsThePointerAndAccumulatesPastTheLimit)
{
    if (!gui::CanWarpPointer())
        GTEST_SKIP() << "the pointer cannot be moved here";
    CInstCustom* drag = MakeId(110);
    Wire(sub, area, 0, drag, 0);
    FloatInto(drag, 1, 0);
    FloatInto(drag, 2, 5);
    FloatInto(drag, 3, 1);  // one per grid square: 2 per 20-pixel step
    auto* hide = FloatInto(drag, 5, 1);
    hide->m_bool = true;
    const int shownCount = CursorCount();
    const CPoint pressClient(100, 100);
    const CPoint press = Screen(pressClient.x, pressClient.y);
    ASSERT_TRUE(MoveAndSee(pressClient));
    Xdotool("mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return drag->GetOutput(4)->R2L_GetBoolean(1); }));
    EXPECT_EQ(CursorCount(), shownCount - 1) << "hidden at the press";

    struct Step {
        int dx;
        float value;  // on the output, clamped to [0, 5]
    };
    const Step steps[] = {{20, 2}, {20, 4}, {20, 5}, {20, 5}, {-20, 5}, {-20, 4}, {-20, 2}};
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        // Each step waits until its own move has reached the drag (the steps whose value stays
        // at the limit would otherwise pass before it) and the drag has put the pointer back;
        // only then comes the next move, so no two moves merge into one.
        EXPECT_TRUE(MoveAndSee(CPoint(pressClient.x + s.dx, pressClient.y))) << "the move did not arrive";
        const bool settled = RunGuiUntil(
            [&] { return drag->GetOutput(0)->R2L_GetFloat(engine.NewCallId()) == s.value && PointerAt(press); });
        EXPECT_TRUE(settled) << "value " << drag->GetOutput(0)->R2L_GetFloat(engine.NewCallId());
        EXPECT_EQ(XdotoolPointer(), press) << "pinned at the press point";
    }
    Xdotool("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return !drag->GetOutput(4)->R2L_GetBoolean(1); }));
    EXPECT_EQ(CursorCount(), shownCount) << "shown again";
    EXPECT_EQ(XdotoolPointer(), press);
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    EXPECT_EQ(drag->GetOutput(0)->R2L_GetFloat(engine.NewCallId()), 2.0f);
}

TEST_F(MousePointerGuiTest, ShowCursorHidesOnceAndPutsThePointerBack)
{
    if (!gui::CanWarpPointer())
        GTEST_SKIP() << "the pointer cannot be moved here";
    CInstCustom* show = MakeId(329);
    auto* visible = FloatInto(show, 0, 1);
    FloatInto(show, 1, 1);  // hold
    const int shownCount = CursorCount();
    const CPoint held = Screen(50, 60);
    MoveTo(held);
    ASSERT_TRUE(RunGuiUntil([&] { return PointerAt(held); }));
    visible->m_float = 0;
    show->L2R_TriggerId(1, 0);
    show->L2R_TriggerId(2, 0);
    EXPECT_EQ(CursorCount(), shownCount - 1);
    const CPoint elsewhere = Screen(300, 200);
    MoveTo(elsewhere);
    ASSERT_TRUE(RunGuiUntil([&] { return PointerAt(elsewhere); }));
    visible->m_float = 1;
    show->L2R_TriggerId(3, 0);
    EXPECT_EQ(CursorCount(), shownCount);
    ASSERT_TRUE(RunGuiUntil([&] { return PointerAt(held); }));
    EXPECT_EQ(XdotoolPointer(), held);
    show->L2R_TriggerId(4, 0);
    EXPECT_EQ(CursorCount(), shownCount) << "shown already: nothing";
}

TEST_F(MousePointerGuiTest, IsKeyPressedFollowsHeldKeys)
{
    CInstCustom* pressed = MakeId(253);
    static const std::unique_ptr<CSymbol> stringSymbol = MakeSymbol(986, {}, {{CT_STRING, 4, 0}});
    auto* key = Place<modeltest::CValueSource>(sub, stringSymbol.get());
    Wire(sub, key, 0, pressed, 0);
    auto answer = [&](const char* text) {
        key->m_string = text;
        return pressed->GetOutput(0)->R2L_GetBoolean(engine.NewCallId());
    };
    MoveTo(Screen(200, 150));
    Xdotool("click 1");
    ASSERT_TRUE(RunGuiUntil([&] { return panel.HasFocus(); }));

    struct Case {
        const char* xkey;  // held with xdotool keydown
        std::vector<std::pair<const char*, bool>> answers;
    };
    const Case cases[] = {
        {"a", {{"65", true}, {"a", true}, {"A", true}, {"0", false}, {"b", false}}},
        {"Control_L", {{"left ctrl", true}, {"CONTROL", true}, {"shift", false}, {"17", true}}},
        {"Shift_L", {{"Shift", true}, {"16", true}, {"ctrl", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xkey);
        Xdotool(std::string("keydown ") + c.xkey);
        ASSERT_TRUE(RunGuiUntil([&] { return answer(c.answers[0].first); }));
        for (const auto& a : c.answers)
            EXPECT_EQ(answer(a.first), a.second) << a.first;
        Xdotool(std::string("keyup ") + c.xkey);
        ASSERT_TRUE(RunGuiUntil([&] { return !answer(c.answers[0].first); }));
    }
    // "1x" names virtual key 1, the left button.
    EXPECT_FALSE(answer("1x"));
    Xdotool("mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return answer("1x"); }));
    Xdotool("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return !answer("1x"); }));
}

}  // namespace
}  // namespace graphicstest
