// The selection overlay over a module that shows its front panel: the panel stays visible
// through the selection fill, the body around it is tinted; with the panel in edit mode the
// panel tracker's outlines lie over it, the window's tracker with its own selection.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui_base/SchematicWndFace.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "schematic_window/tracker/SchSelectionTracker.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace modeltest;
using zvtest::Canvas;

namespace {

// A panel object at a fixed panel rectangle (grid squares) that draws nothing of its own.
class COutlinedBox : public CInstGuiObject {
public:
    using CInstGuiObject::CInstGuiObject;
    gdip::RectF m_rect{2.0f, 2.0f, 6.0f, 5.0f};
    void GetPanelRect(gdip::RectF& rect) override { rect = m_rect; }
};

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

namespace {

TEST_F(SchModifierPanelTest, APanelInEditModeShowsTheTrackerOutlinesInTheOverlay)
{
    const float z = 8.0f;
    gui->SetBodySizeValue(30, 20);
    gui->CInstGuiObject::SetViewArea(1, 1, 20, 15, false);
    auto* box = Place<COutlinedBox>(sub, probeSymbol.get());
    Wire(sub, gui, 0, box, 0);
    const gdip::RectF body = CSchItemRef(sub).GetRect(z);
    const int w = int(body.GetRight()) + 40, h = int(body.GetBottom()) + 60;
    const gdip::RectF all(0, 0, float(w), float(h));
    modifier.SetSelected(CSchItemRef(sub), true);
    CSchSelectionTracker tracker;
    tracker.Reset(CSchItemRef(sub));
    // The box's left edge, halfway down, in client pixels (scroll origin 0).
    int x = int(box->m_rect.X * z), y = int((box->m_rect.Y + box->m_rect.Height / 2) * z);
    tracker.PanelToClient(x, y, z);
    auto render = [&](Canvas& c) {
        modifier.DrawBackgroundAndModule(&c.g, all, false);
        modifier.DrawSelectionOverlay(&c.g, all, true, false, true);
    };

    Canvas off(w, h);
    render(off);
    EXPECT_EQ(off.At(x, y), 0xFFFF0000u);  // the panel's red, no outline

    CSchItemRef(sub).TogglePanelEdit();
    ASSERT_FALSE(CSchItemRef(sub).IsPanelEditOff());
    Canvas passing(w, h);
    render(passing);
    // A passing tracker: the unselected box's faint dashed outline somewhere along its edge.
    int touched = 0;
    for (int k = -8; k <= 8; ++k)
        touched += passing.At(x, y + k) != 0xFFFF0000u ? 1 : 0;
    EXPECT_GT(touched, 0);

    // The window's tracker on this module with the box selected: a solid white outline.
    tracker.SelectList({box}, false);
    modifier.SetPanelTracker(&tracker);
    Canvas selected(w, h);
    render(selected);
    unsigned green = 0;  // the most of the outline's white across the edge
    for (int k = -2; k <= 2; ++k)
        green = std::max(green, unsigned(selected.At(x + k, y) >> 8) & 0xFFu);
    EXPECT_GT(green, 0xF0u);
    unsigned faint = 0;
    for (int k = -2; k <= 2; ++k)
        faint = std::max(faint, unsigned(passing.At(x + k, y) >> 8) & 0xFFu);
    EXPECT_LT(faint, 0xC0u);
    EXPECT_EQ(tracker.GetSelectedCount(), 1);  // kept across the overlay's re-attach
    // Out of edit mode neither draws.
    CSchItemRef(sub).TogglePanelEdit();
    Canvas again(w, h);
    render(again);
    EXPECT_EQ(again.At(x, y), 0xFFFF0000u);
    modifier.SetPanelTracker(nullptr);
}

}  // namespace
