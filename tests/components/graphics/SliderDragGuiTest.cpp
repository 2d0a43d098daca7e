// A "Slider" dragged by its handle on a real display (Xvfb) with xdotool, as a person would:
// the value follows the pointer over the editor, stops at 0 and 1 beyond its ends, the mouse
// is let go at the release, and the screen (read with Pillow) shows the line at the new
// position and none at the old one.
//
// A window stands in for the schematic window: it hands a press over a component's edit area
// to the component (kind 0) and holds the mouse until the release, sending captured moves
// (kind 4), then the capture release (2) and the left up (1); every message carries the
// pixel point at the module's zoom, and the window repaints the component after each.
#include <gtest/gtest.h>

#include <string>

#include "components/graphics/PanelControls.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/InstModule.h"
#include "model/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace {

using gui::App;
using zvtest::RetryUntil;
using zvtest::RunGuiUntil;

const float kSliderZoom = 10.0f;

class CSchematicStandIn : public gui::Window {
public:
    CInstHandleEditor* item = nullptr;
    bool holding = false;
    int moves = 0;

    void Send(int kind, CPoint p)
    {
        int pixel[2] = {p.x, p.y};
        CMouseMsg msg(nullptr, pixel, kSliderZoom, kind);
        item->OnMouse(&msg);
        Invalidate();
    }
    bool InEditArea(CPoint p) const
    {
        return item->HitEditArea((float(p.x) - float(item->GetGridX()) * kSliderZoom) / kSliderZoom,
                                 (float(p.y) - float(item->GetGridY()) * kSliderZoom) / kSliderZoom);
    }
    void OnLButtonDown(UINT, CPoint p) override
    {
        if (!item || !InEditArea(p))
            return;
        holding = true;
        Send(kMouseLeftDown, p);
    }
    void OnMouseMove(UINT, CPoint p) override
    {
        ++moves;
        if (item && holding)
            Send(kMouseCapturedMove, p);
    }
    void OnLButtonUp(UINT, CPoint p) override
    {
        if (!item || !holding)
            return;
        holding = false;
        ReleaseCapture();
        Send(kMouseCaptureReleased, p);
        Send(kMouseLeftUp, p);
    }
    void OnPaint(gdip::Graphics& g, const CRect&) override
    {
        g.Clear(gdip::Color(0xFFFFFFFF));
        if (item)
            item->Draw(&g, kSliderZoom, nullptr, nullptr);
    }
};

// The engine's window: the component's capture request takes the stand-in's capture.
class CStandInFace : public CSchematicWndFace {
public:
    explicit CStandInFace(gui::Window* window) : m_window(window) {}
    void CaptureMouse() override { m_window->SetCapture(); }

private:
    gui::Window* m_window;
};

void Xdotool(const std::string& args)
{
    int code = -1;
    zvtest::RunCommand("xdotool " + args, &code);
    EXPECT_EQ(code, 0) << "xdotool " << args;
}

class SliderDragGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        engine.m_pRootModule->SetZoom(kSliderZoom);
        slider = dynamic_cast<CInstSlider*>(
            engine.m_pRootModule->CreateInst(&engine, engine.m_pRootModule, TypeId::Slider, 2, 2));
        ASSERT_NE(slider, nullptr);
        engine.m_pRootModule->GetSchematic()->AddComponent(slider);
        ASSERT_TRUE(frame.Create("Slider", CRect(100, 100, 500, 300)));
        App::SetMainWindow(&frame);
        ASSERT_TRUE(window.Create(&frame, CRect(0, 0, 400, 200)));
        ASSERT_TRUE(RunGuiUntil([&] { return window.IsWindowVisible(); }));
        window.item = slider;
        face.reset(new CStandInFace(&window));
        engine.m_pSchematicWnd = face.get();
        ready = true;
        int k = 0;
        ASSERT_TRUE(RetryUntil([&] { MoveTo(5 + k++ % 2, 5); }, [&] { return window.moves > 0; }));
    }
    void TearDown() override
    {
        engine.m_pSchematicWnd = nullptr;
        if (!ready)
            return;
        window.item = nullptr;
        gui::Window::ReleaseCapture();
        Xdotool("mouseup 1");
        App::RunUntil([] { return false; }, 50);
    }
    void MoveTo(int x, int y)
    {
        CPoint p(x, y);
        window.ClientToScreen(&p);
        Xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    }

    bool ready = false;
    CSynth engine;
    CInstSlider* slider = nullptr;
    gui::FrameWindow frame;
    CSchematicStandIn window;
    std::unique_ptr<CStandInFace> face;
};

}  // namespace

// The editor at client pixels x 30 to 210, y 30 to 50 (zoom 10, the Slider at (2, 2)); its
// handle at the value 0.5 centred on x 120.
TEST_F(SliderDragGuiTest, DraggingTheHandleMovesTheValueAndItsLine)
{
    MoveTo(120, 40);
    ASSERT_TRUE(RunGuiUntil([&] { return window.InEditArea(CPoint(120, 40)); }));
    Xdotool("mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return engine.m_pMouseCapture == slider; }));
    EXPECT_EQ(gui::Window::GetCapture(), &window);
    MoveTo(390, 45);  // past the right end
    EXPECT_TRUE(RunGuiUntil([&] { return slider->GetValue() == 1.0f; })) << slider->GetValue();
    MoveTo(3, 35);  // past the left end
    EXPECT_TRUE(RunGuiUntil([&] { return slider->GetValue() == 0.0f; })) << slider->GetValue();
    MoveTo(75, 120);  // (7.5 - 3) / 18 = 0.25, whatever the height
    EXPECT_TRUE(RunGuiUntil([&] { return slider->GetValue() == 0.25f; })) << slider->GetValue();
    Xdotool("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return engine.m_pMouseCapture == nullptr; }));
    EXPECT_EQ(slider->GetDraggedHandle(), nullptr);
    EXPECT_EQ(slider->GetValue(), 0.25f);

    // What the screen shows: the line at x 75, black at the old position.
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "python3-pil is not installed";
    window.Invalidate();
    App::RunUntil([] { return false; }, 200);
    CPoint origin(0, 0);
    window.ClientToScreen(&origin);
    const std::string seen = zvtest::RunPython(R"(
import sys
from PIL import ImageGrab
x0, y0 = int(sys.argv[1]), int(sys.argv[2])
shot = ImageGrab.grab(bbox=(x0, y0, x0 + 400, y0 + 200)).convert('RGB')
for x, y in ((75, 34), (75, 45), (120, 34), (120, 45), (5, 5)):
    r, g, b = shot.getpixel((x, y))
    print('line' if r > 190 and g > 190 and b < 120 else 'black' if r + g + b < 30 else
          'white' if min(r, g, b) > 240 else 'other')
)",
                                               {std::to_string(origin.x), std::to_string(origin.y)});
    EXPECT_EQ(seen, "line\nline\nblack\nblack\nwhite\n");
}
