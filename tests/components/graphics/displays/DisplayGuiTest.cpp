// A "Wave Display" in the schematic window on a real display (Xvfb): fed a graph, it asks
// for its repaint, and the screen (read with Pillow) shows its black box and the curve a
// quarter of the plot height above the middle line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "components/graphics/displays/DisplayComponents.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace {

using gui::App;
using zvtest::RunGuiUntil;

const float kZoom = 8.0f;

class CGuiGraph : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CValueArray m_graph;
    float m_max = 2.0f;
    CValueArray* R2L_GetGraph(int, short) override { return &m_graph; }
    float R2L_GetFloat(int, short) override { return m_max; }
};

TEST(DisplayGuiTest, AWaveDisplayShowsItsCurveOnScreen)
{
    if (!zvtest::GuiStarted())
        GTEST_SKIP() << "no display for the window layer";
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "no Pillow";
    auto symbol = modeltest::MakeSymbol(985, {}, {{CT_GRAPH, 4, 1}, {CT_FLOAT, 4, 2}});
    CSynth engine;
    CInstModule* root = engine.m_pRootModule;
    root->SetZoom(kZoom);
    root->SetScrollOrigin(0, 0);
    auto* wave = dynamic_cast<CInstWaveDisplay*>(root->CreateInst(&engine, root, TypeId::WaveDisplay, 1, 1));
    ASSERT_NE(wave, nullptr);
    root->GetSchematic()->AddComponent(wave);
    auto* source = new CGuiGraph(&engine, root, symbol.get(), 60, 60);  // off screen
    root->GetSchematic()->AddComponent(source);
    source->m_graph.Alloc(64);
    for (int k = 0; k < 64; ++k)
        source->m_graph.m_pCells[k] = 1.0f;
    for (int k = 0; k < 2; ++k) {
        CLink* link = new CLink(root);
        link->SetStartConnector(source->GetOutput(k));
        link->SetEndConnector(wave->GetInput(k));
        root->GetSchematic()->AddLink(link);
    }

    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Wave Display", CRect(100, 100, 500, 300)));
    frame.SetClientSize(400, 200);
    frame.ShowWindow(true);
    CSchematicWnd window;
    ASSERT_TRUE(window.Create(&frame, CRect(0, 0, 400, 200), WS_CHILD | WS_VISIBLE, 1));
    window.GetModifier().SetEngine(&engine);
    engine.m_pSchematicWnd = &window;
    window.m_bAllowEdit = false;  // as the player runs it
    window.UpdateModuleView();
    // On the screen where the display server (and a window manager) put it, not only shown.
    ASSERT_TRUE(RunGuiUntil([&] { return window.IsLaidOut(); }));
    wave->L2R_TriggerId(engine.NewCallId(), 0);

    // Box at pixel (8, 8): plot area x 48 to 296, y 16 to 160, middle line at y 88; the
    // values 1 over "Max" 2 sit at 88 - 36 = 52.
    CPoint origin(0, 0);
    window.ClientToScreen(&origin);
    const std::string script = R"(
import sys
from PIL import ImageGrab
x0, y0 = int(sys.argv[1]), int(sys.argv[2])
shot = ImageGrab.grab(bbox=(x0, y0, x0 + 400, y0 + 200)).convert('RGB')
r, g, b = shot.getpixel((32, 120))
box = r + g + b < 30
lean = [shot.getpixel((150, y))[2] - shot.getpixel((150, y))[0] for y in range(16, 161)]
print('box' if box else 'nobox', 16 + max(range(len(lean)), key=lambda k: lean[k]) if max(lean) > 40 else -1)
)";
    std::string seen;
    for (int k = 0; k < 20 && seen != "box 52\n"; ++k) {
        App::RunUntil([] { return false; }, 100);
        seen = zvtest::RunPython(script, {std::to_string(origin.x), std::to_string(origin.y)});
    }
    std::istringstream in(seen);
    std::string box;
    int row = -1;
    in >> box >> row;
    EXPECT_EQ(box, "box");
    EXPECT_NEAR(row, 52, 1) << seen;
    engine.m_pSchematicWnd = nullptr;
}

}  // namespace
