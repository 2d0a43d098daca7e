// The selection overlay over a module that shows its front panel: the panel stays visible
// through the selection fill, the body around it is tinted.
#include <gtest/gtest.h>

#include "gui_base/SchematicWndFace.h"
#include "schematic_window/SchematicModifier.h"
#include "tests/model/ModuleGuiTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace modeltest;
using zvtest::Canvas;

namespace {

class SchModifierPanelTest : public ModuleGuiFixture {
protected:
    SchModifierPanelTest() : modifier(&window)
    {
        const SPanelModule m = AddPanelModule();
        sub = m.sub;
        gui = m.gui;
        probe = m.probe;
        modifier.SetEngine(&engine);
        modifier.SetZoomValue(8.0f);
        modifier.SetScrollOrigin(0, 0);
    }

    CSchematicWndFace window;
    CSchematicModifier modifier;
    CInstModule* sub = nullptr;
    CInstModuleGui* gui = nullptr;
    CViewProbe* probe = nullptr;
};

TEST_F(SchModifierPanelTest, AShownPanelStaysVisibleThroughTheSelectionFill)
{
    ASSERT_TRUE(CSchItemRef(sub).IsModulePanelVisible());
    const gdip::RectF body = CSchItemRef(sub).GetRect(8);
    const int w = int(body.GetRight()) + 40, h = int(body.GetBottom()) + 60;
    Canvas plain(w, h);
    const gdip::RectF all(0, 0, float(w), float(h));
    modifier.DrawBackgroundAndModule(&plain.g, all, false);
    // A pixel in the middle of the panel's red.
    int redX = -1, redY = -1, count = 0;
    long sumX = 0, sumY = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (plain.At(x, y) == 0xFFFF0000u) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    ASSERT_GT(count, 20);
    redX = int(sumX / count);
    redY = int(sumY / count);
    ASSERT_EQ(plain.At(redX, redY), 0xFFFF0000u);

    modifier.SetSelected(CSchItemRef(sub), true);
    Canvas selected(w, h);
    modifier.DrawBackgroundAndModule(&selected.g, all, false);
    modifier.DrawSelectionOverlay(&selected.g, all, true, false, true);
    EXPECT_EQ(selected.At(redX, redY), 0xFFFF0000u);
    // The connector column left of the panel is tinted blue.
    const gdip::ARGB edge = selected.At(int(body.X) + 3, int(body.Y + body.Height / 2));
    EXPECT_GT(edge & 0xFF, (edge >> 16) & 0xFF) << std::hex << edge;
}

}  // namespace
