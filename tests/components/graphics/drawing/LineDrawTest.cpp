// "Line" on a View chain, rendered off screen by a Module GUI and read by pixel probes: the
// order in which a chain draws, lines skipped for a missing value, the direction of negative
// sizes, the grid-to-pixel conversion, and an Area held by its source across many draws.
//
// Expected points are worked out by hand from pixel = square × scale − offset; lines are 3
// pixels wide, so a point on a line's centre is fully covered even when smoothed.
#include <gtest/gtest.h>

#include "components/graphics/values/AreaComponents.h"
#include "components/graphics/drawing/InstLine.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

namespace graphicstest {
namespace {

class LineDrawTest : public ViewChainFixture {
protected:
    // A line from the Area in the colour, linked from the View output of from.
    CInstLine* LineAfter(CInstCustom* from, gdip::RectF area, DWORD colour)
    {
        auto* line = MakeId<CInstLine>(TypeId::Line);
        Wire(sub, from, 0, line, 0);
        AreaInto(line, 1, area);
        PenInto(line, 2, colour);
        return line;
    }
    // The panel rendered at scale 8 (the view is 20 by 12 squares: 161 by 97 pixels).
    gdip::Bitmap* Render(CInstModuleGui* gui)
    {
        gui->RenderPanelBitmap(8.0f, nullptr, nullptr);
        return gui->GetPanelBitmap();
    }
};

// Module GUI -> horizontal red line -> vertical blue line: the later one paints over the
// earlier one where they cross; the last line has no View link and still draws.
TEST_F(LineDrawTest, AChainDrawsInLinkOrder)
{
    CInstModuleGui* gui = Gui(20, 12);
    CInstLine* red = LineAfter(gui, {1, 5, 10, 0}, kRed);
    LineAfter(red, {5, 1, 0, 10}, kBlue);
    gdip::Bitmap* image = Render(gui);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(PixelIs(image, 20, 40, kRed));
    EXPECT_TRUE(PixelIs(image, 80, 40, kRed));
    EXPECT_TRUE(PixelIs(image, 40, 20, kBlue));
    EXPECT_TRUE(PixelIs(image, 40, 80, kBlue));
    EXPECT_TRUE(PixelIs(image, 40, 40, kBlue));
    EXPECT_TRUE(PixelIs(image, 120, 40, kEmpty, 0));
}

// One View output feeding two lines: the first link draws first, whatever the order in which
// the components were made. The branching component is a Line without an Area (and the
// one before it a Line with an Area but no Pen): they draw nothing and pass the draw on.
TEST_F(LineDrawTest, TwoLinksDrawTheFirstLinkFirstAndMissingValuesSkipOnlyTheFigure)
{
    struct Case {
        const char* name;
        bool redFirst;
        DWORD crossing;
    };
    for (const Case& c : {Case{"red linked first", true, kBlue}, Case{"blue linked first", false, kRed}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        CInstModuleGui* gui = Gui(20, 12);
        auto* noPen = MakeId<CInstLine>(TypeId::Line);
        Wire(sub, gui, 0, noPen, 0);
        AreaInto(noPen, 1, {0, 0, 20, 12});
        auto* noArea = MakeId<CInstLine>(TypeId::Line);
        Wire(sub, noPen, 0, noArea, 0);
        CPenSource* unusedPen = PenInto(noArea, 2, kRed);
        auto* red = MakeId<CInstLine>(TypeId::Line);
        AreaInto(red, 1, {1, 5, 10, 0});
        PenInto(red, 2, kRed);
        auto* blue = MakeId<CInstLine>(TypeId::Line);
        AreaInto(blue, 1, {5, 1, 0, 10});
        PenInto(blue, 2, kBlue);
        Wire(sub, noArea, 0, c.redFirst ? red : blue, 0);
        Wire(sub, noArea, 0, c.redFirst ? blue : red, 0);

        gdip::Bitmap* image = Render(gui);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(PixelIs(image, 40, 40, c.crossing));
        EXPECT_TRUE(PixelIs(image, 20, 40, kRed));
        EXPECT_TRUE(PixelIs(image, 40, 20, kBlue));
        // The diagonal of the pen-less line is not drawn; the pen-less Area line never asks.
        EXPECT_TRUE(PixelIs(image, 120, 72, kEmpty, 0));
        EXPECT_TRUE(unusedPen->m_scales.empty());
    }
}

// Negative sizes draw left or upwards: {1, 7, 10, -5} at scale 8 runs from (8, 56) to
// (88, 16), towards the upper right.
TEST_F(LineDrawTest, ANegativeHeightDrawsUpwards)
{
    CInstModuleGui* gui = Gui(20, 12);
    LineAfter(gui, {1, 7, 10, -5}, kRed);
    gdip::Bitmap* image = Render(gui);
    ASSERT_NE(image, nullptr);
    const int onLine[][2] = {{18, 51}, {28, 46}, {48, 36}, {68, 26}, {78, 21}};
    for (auto& p : onLine)
        EXPECT_TRUE(PixelIs(image, p[0], p[1], kRed));
    for (auto& p : {std::pair<int, int>{48, 76}, {48, 56}, {28, 66}})
        EXPECT_TRUE(PixelIs(image, p.first, p.second, kEmpty, 0));
}

// With scale 8 and offsets (16, 24) the Area {3, 4, 2, 1} is the pixel rectangle
// {8, 8, 16, 8}: the line runs from (8, 8) to (24, 16). The pen is asked with the scale.
TEST_F(LineDrawTest, GridSquaresBecomePixelsByScaleAndOffset)
{
    auto* line = MakeId<CInstLine>(TypeId::Line);
    AreaInto(line, 1, {3, 4, 2, 1});
    CPenSource* pen = PenInto(line, 2, kRed);
    gdip::Bitmap image(60, 60);
    gdip::Graphics graphics(&image);
    line->L2R_Draw(engine.NewCallId(), &graphics, 16, 24, 8, 0, nullptr, nullptr);
    EXPECT_TRUE(PixelIs(&image, 16, 12, kRed));
    EXPECT_TRUE(PixelIs(&image, 12, 10, kRed));
    EXPECT_TRUE(PixelIs(&image, 20, 14, kRed));
    // Where it would lie without the offsets (24, 32)-(40, 40), or unscaled: nothing.
    EXPECT_TRUE(PixelIs(&image, 32, 36, kEmpty, 0));
    EXPECT_TRUE(PixelIs(&image, 4, 5, kEmpty, 0));
    EXPECT_EQ(pen->m_scales, std::vector<float>{8.0f});

    const gdip::RectF pixels = CInstDrawBase::GridToPixels({3, 4, 2, 1}, 8, 16, 24);
    EXPECT_TRUE(pixels.Equals(gdip::RectF(8, 8, 16, 8)));
}

// An Area held between passes stays as it is, however often a chain draws from it at a scale
// other than 1.
TEST_F(LineDrawTest, AHeldAreaSurvivesAHundredDraws)
{
    CInstModuleGui* gui = Gui(20, 12);
    auto* line = MakeId<CInstLine>(TypeId::Line);
    Wire(sub, gui, 0, line, 0);
    PenInto(line, 2, kRed);
    auto* hold = MakeId<CInstAreaSampleAndHold>(129);
    Wire(sub, hold, 0, line, 1);
    AreaInto(hold, 0, {1, 2, 3, 4});
    hold->L2R_TriggerId(engine.NewCallId(), 1);

    gdip::Bitmap* image = nullptr;
    for (int k = 0; k < 100; ++k)
        image = Render(gui);
    const gdip::RectF* held = hold->R2L_GetArea(engine.NewCallId(), 0);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->Equals(gdip::RectF(1, 2, 3, 4)));
    // The hundredth pass still draws from (8, 16) to (32, 48).
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(PixelIs(image, 20, 32, kRed));
}

}  // namespace
}  // namespace graphicstest
