// A "Slider" dragged by its handle in the schematic window on a real display (Xvfb) with
// xdotool, as a person would: the value follows the pointer over the editor, stops at 0 and 1
// beyond its ends, the mouse is let go at the release, and the screen (read with Pillow)
// shows the line at the new position and none at the old one.
#include <gtest/gtest.h>

#include <string>

#include "components/graphics/controls/PanelControls.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/SchematicWindowOnScreen.h"
#include "tests/support/TestSupport.h"

namespace {

using gui::App;
using zvtest::RunGuiUntil;

const float kSliderZoom = 10.0f;

class SliderDragGuiTest : public zvtest::SchematicWindowOnScreen<CSchematicWnd> {
protected:
    void SetUp() override
    {
        // Laid out before anything is created on it: a press that came before the toolkit's
        // layout pass, as one did on a loaded machine, landed on the frame, and the slider
        // never took the capture.
        Open("Slider", 400, 200, kSliderZoom);
        if (IsSkipped() || HasFatalFailure())
            return;
        slider = dynamic_cast<CInstSlider*>(root->CreateInst(&engine, root, TypeId::Slider, 2, 2));
        ASSERT_NE(slider, nullptr);
        root->GetSchematic()->AddComponent(slider);
        window->UpdateModuleView();
        ready = true;
        MoveTo(50, 120);
    }
    void TearDown() override
    {
        if (ready)
            zvtest::Xdo("mouseup 1");
        SchematicWindowOnScreen::TearDown();
    }
    void MoveTo(int x, int y)
    {
        CPoint p(x, y);
        window->ClientToScreen(&p);
        zvtest::Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    }

    bool ready = false;
    CInstSlider* slider = nullptr;
};

}  // namespace

// The editor at client pixels x 30 to 210, y 30 to 50 (zoom 10, the Slider at (2, 2)); its
// handle at the value 0.5 centred on x 120.
TEST_F(SliderDragGuiTest, DraggingTheHandleMovesTheValueAndItsLine)
{
    MoveTo(120, 40);
    App::RunUntil([] { return false; }, 50);
    zvtest::Xdo("mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return engine.m_pMouseCapture == slider; }));
    EXPECT_EQ(gui::Window::GetCapture(), window.get());
    MoveTo(390, 45);  // past the right end
    EXPECT_TRUE(RunGuiUntil([&] { return slider->GetValue() == 1.0f; })) << slider->GetValue();
    MoveTo(3, 35);  // past the left end
    EXPECT_TRUE(RunGuiUntil([&] { return slider->GetValue() == 0.0f; })) << slider->GetValue();
    MoveTo(75, 120);  // (7.5 - 3) / 18 = 0.25, whatever the height
    EXPECT_TRUE(RunGuiUntil([&] { return slider->GetValue() == 0.25f; })) << slider->GetValue();

    // What the screen shows while the button is still down, repainted on the component's own
    // request: the line at x 75, black at the old position and on the body round the editor.
    if (zvtest::HavePythonModule("PIL")) {
        CPoint origin(0, 0);
        window->ClientToScreen(&origin);
        auto screen = [&] {
            return zvtest::RunPython(R"(
import sys
from PIL import ImageGrab
x0, y0 = int(sys.argv[1]), int(sys.argv[2])
shot = ImageGrab.grab(bbox=(x0, y0, x0 + 400, y0 + 200)).convert('RGB')
for x, y in ((75, 34), (75, 45), (120, 34), (120, 45), (24, 24)):
    r, g, b = shot.getpixel((x, y))
    print('line' if r > 190 and g > 190 and b < 120 else 'black' if r + g + b < 30 else 'other')
)",
                                     {std::to_string(origin.x), std::to_string(origin.y)});
        };
        const std::string expected = "line\nline\nblack\nblack\nblack\n";
        std::string seen;
        for (int k = 0; k < 20 && seen != expected; ++k) {
            App::RunUntil([] { return false; }, 100);
            seen = screen();
        }
        EXPECT_EQ(seen, expected);
    } else {
        ZV_LEAVE_OUT() << "Pillow is not installed: the screen is not looked at";
    }
    zvtest::Xdo("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return engine.m_pMouseCapture == nullptr; }));
    EXPECT_EQ(slider->GetDraggedHandle(), nullptr);
    EXPECT_EQ(slider->GetValue(), 0.25f);
}
