// The modifier's renderers drawn off screen and read back by pixel probes at points computed by
// hand: the grid of a repaint, the area outside the world, the plain view, the selection fill
// and the operation tab.
#include <gtest/gtest.h>

#include "model/module/InstModule.h"
#include "model/resources/ProgramResources.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/platform/graphics/Canvas.h"
#include "tests/schematic_window/ModifierTestSupport.h"

using namespace modtest;
using zvtest::Canvas;
using zvtest::ColourNear;

namespace {

// 0x40FFFFFF over a colour.
gdip::ARGB GridOver(gdip::ARGB under)
{
    auto mix = [](int c) { return (c * 191 + 255 * 64 + 127) / 255; };
    const int r = int((under >> 16) & 0xFF), g = int((under >> 8) & 0xFF), b = int(under & 0xFF);
    return 0xFF000000 | gdip::ARGB(mix(r) << 16) | gdip::ARGB(mix(g) << 8) | gdip::ARGB(mix(b));
}

class SchModifierDrawTest : public ModifierFixture {};

TEST_F(SchModifierDrawTest, ARepaintGridsTheWidenedRectangle)
{
    Canvas canvas(64, 64, 0xFF000000);
    modifier.DrawBackgroundAndModule(&canvas.g, gdip::RectF(10, 10, 20, 20), false);
    // Inside the rectangle: world colour, lines at 16 and 24.
    const gdip::ARGB world = 0xFFC4C4C4, line = GridOver(world);
    struct Probe {
        int x, y;
        gdip::ARGB expected;
    } probes[] = {
        {16, 20, line}, {24, 20, line}, {20, 16, line}, {20, 24, line}, {17, 20, world}, {23, 13, world},
        // The line on the widened far edge (x = 32) and the widened start (8: no line there).
        {32, 20, GridOver(0xFF000000)}, {20, 32, GridOver(0xFF000000)}, {33, 20, 0xFF000000},
        {8, 20, 0xFF000000}, {40, 40, 0xFF000000},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_TRUE(ColourNear(canvas.At(p.x, p.y), p.expected, 2));
    }
}

TEST_F(SchModifierDrawTest, OutsideTheWorldOnlyTheBackgroundAndTheBorderShow)
{
    Canvas canvas(64, 64, 0xFF000000);
    modifier.SetScrollOrigin(3000, 3000);
    modifier.DrawBackgroundAndModule(&canvas.g, gdip::RectF(0, 0, 64, 64), false);
    for (int x : {0, 20, 63})
        for (int y : {0, 31, 63})
            EXPECT_EQ(canvas.At(x, y), 0xFFD8D8D8u) << x << ", " << y;

    // The world's right edge (2040) at client x 10: world left of it, the border right of it.
    Canvas edge(64, 64, 0xFF000000);
    modifier.SetScrollOrigin(2030, 0);
    modifier.DrawBackgroundAndModule(&edge.g, gdip::RectF(0, 0, 64, 64), false);
    EXPECT_TRUE(ColourNear(edge.At(5, 5), 0xFFC4C4C4, 2));
    const gdip::ARGB border = edge.At(15, 5);
    EXPECT_NE(border, 0xFFD8D8D8u);
    EXPECT_LT((border >> 16) & 0xFF, 0xD8u);
    EXPECT_EQ(edge.At(40, 5), 0xFFD8D8D8u);
}

TEST_F(SchModifierDrawTest, ThePlainViewIsWhiteWithoutAGrid)
{
    Canvas canvas(64, 64, 0xFF000000);
    modifier.m_plainView = 1;
    modifier.DrawBackgroundAndModule(&canvas.g, gdip::RectF(10, 10, 40, 40), false);
    for (int x : {16, 17, 24, 40})
        EXPECT_EQ(canvas.At(x, 20), 0xFFFFFFFFu) << x;
}

TEST_F(SchModifierDrawTest, TheSelectionFillCoversAPlainComponentAndTheHighlightLightensIt)
{
    // Body (16, 16, 64, 32); a probe draws nothing of its own in its body's middle.
    CProbe* probe = Place(2, 2);
    modifier.SetSelected(CSchItemRef(probe), true);
    Canvas canvas(160, 120);
    const gdip::RectF all(0, 0, 160, 120);
    modifier.DrawBackgroundAndModule(&canvas.g, all, false);
    modifier.DrawSelectionOverlay(&canvas.g, all, true, false, true);
    const gdip::ARGB filled = canvas.At(48, 40);
    EXPECT_GT(filled & 0xFF, (filled >> 16) & 0xFF) << std::hex << filled;  // blue over grey

    modifier.GetSelection()[0].m_bHighlight = 1;
    Canvas lit(160, 120);
    modifier.DrawBackgroundAndModule(&lit.g, all, false);
    modifier.DrawSelectionOverlay(&lit.g, all, true, false, true);
    const gdip::ARGB light = lit.At(48, 40);
    EXPECT_GT((light >> 16) & 0xFF, 0xC4u) << std::hex << light;  // white over grey

    // The operation tab under the body: the Delete cross sits in button 0's middle.
    const gdip::RectF button = modifier.GetSelectionButtonRect(0);
    EXPECT_EQ(button.X, 20.0f);
    EXPECT_EQ(button.Y, 49.0f);
    const gdip::ARGB cross = canvas.At(int(button.X + button.Width / 2), int(button.Y + button.Height / 2));
    EXPECT_LT((cross >> 16) & 0xFF, 0x90u) << std::hex << cross;
    const gdip::ARGB tab = canvas.At(int(button.X + 2), int(button.Y + button.Height - 3));
    EXPECT_GT((tab >> 16) & 0xFF, 0xD0u) << std::hex << tab;  // the light tab
}

TEST_F(SchModifierDrawTest, NothingIsOverlaidWhenTheOutlineMissesTheRectangle)
{
    CProbe* probe = Place(2, 2);
    modifier.SetSelected(CSchItemRef(probe), true);
    Canvas canvas(40, 40, 0xFF000000);
    modifier.DrawSelectionOverlay(&canvas.g, gdip::RectF(300, 300, 40, 40), true, false, true);
    EXPECT_EQ(canvas.At(20, 20), 0xFF000000u);
}

// The program's border texture is an 8 x 8 image of amber and charcoal stripes; a module left
// out of exports shows it round its body (2 to 6 pixels left of the body at zoom 16).
TEST_F(SchModifierDrawTest, AModuleLeftOutOfExportsShowsTheBorderTexture)
{
    const SProgramResource resource = FindProgramResource("BITMAP", 132);
    ASSERT_NE(resource.data, nullptr);
    gdip::Bitmap texture(resource.data, resource.size);
    ASSERT_EQ(texture.GetLastStatus(), gdip::Ok);
    EXPECT_EQ(texture.GetWidth(), 8u);
    gdip::Color c;
    texture.GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFFE8A317u);
    texture.GetPixel(4, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFF2B2B2B);

    CInstModule* module = SubModule(10, 4);  // body from x = 144, y = 64
    modifier.SetZoomValue(16);
    auto count = [&](bool excluded) {
        module->SetModuleFlags(excluded ? CInstModule::kFlagExcludeFromExport : 0);
        Canvas canvas(320, 160);
        modifier.DrawBackgroundAndModule(&canvas.g, gdip::RectF(0, 0, 320, 160), false);
        int amber = 0, coal = 0;
        for (int y = 70; y < 100; ++y) {
            for (int x = 139; x <= 141; ++x) {
                const gdip::ARGB p = canvas.At(x, y);
                amber += ColourNear(p, 0xFFE8A317, 24) ? 1 : 0;
                coal += ColourNear(p, 0xFF2B2B2B, 24) ? 1 : 0;
            }
        }
        return std::make_pair(amber, coal);
    };
    const auto plain = count(false);
    EXPECT_EQ(plain.first, 0);
    EXPECT_EQ(plain.second, 0);
    const auto marked = count(true);
    EXPECT_GT(marked.first, 5);
    EXPECT_GT(marked.second, 5);
}

// Two selected items: the dashed group outline runs round their bounds; the labels of one
// selected item fill their boxes with the light gradient.
TEST_F(SchModifierDrawTest, GroupOutlineAndConnectorLabels)
{
    CProbe* a = Place(2, 2);   // body (16, 16, 64, 32)
    CProbe* b = Place(2, 10);  // body (16, 80, 64, 32)
    modifier.SelectItems({CSchItemRef(a), CSchItemRef(b)}, false);
    const gdip::RectF all(0, 0, 200, 160);
    Canvas canvas(200, 160);
    modifier.DrawBackgroundAndModule(&canvas.g, all, false);
    modifier.DrawSelectionOverlay(&canvas.g, all, true, false, true);
    // The left edge of the group bounds (x = 16) between the two bodies: some dashes lighter
    // than the world and its grid.
    int light = 0;
    for (int y = 52; y < 76; ++y)
        light += ((canvas.At(16, y) >> 16) & 0xFF) > 0xD6 ? 1 : 0;
    EXPECT_GT(light, 3);

    auto labelled = MakeSymbol(955, {{CT_FLOAT, 0, 1, "in"}}, {{CT_FLOAT, 8, 2, "output"}});
    labelled->SetBounds(0, 0, 8, 4);
    auto* c = new CProbe(&engine, root, labelled.get(), 6, 6);
    root->GetSchematic()->AddComponent(c);
    modifier.SelectItems({CSchItemRef(c)}, false);
    const gdip::RectF box = modifier.GetConnectorLabelBox(CSchItemRef(c), 1);
    const int x = int(box.X + 3), y = int(box.Y + box.Height / 2);
    Canvas without(200, 160), with(200, 160);
    modifier.DrawBackgroundAndModule(&without.g, all, false);
    modifier.DrawSelectionOverlay(&without.g, all, true, false, false);
    modifier.DrawBackgroundAndModule(&with.g, all, false);
    modifier.DrawSelectionOverlay(&with.g, all, true, false, true);
    EXPECT_TRUE(ColourNear(without.At(x, y), 0xFFC4C4C4, 2));
    const gdip::ARGB label = with.At(x, y);
    EXPECT_GT((label >> 16) & 0xFF, 0xCCu) << std::hex << label;
    EXPECT_LT((label >> 16) & 0xFF, 0xF0u) << std::hex << label;
    modifier.ClearSelection(true);
    root->GetSchematic()->RemoveComponent(c);
    delete c;
}

}  // namespace
