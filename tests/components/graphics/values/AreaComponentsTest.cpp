// The Area components made by the factory: building, splitting, joining, holding and
// converting Areas, the size and area of a View, and which of them drop a repeated call id.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "components/graphics/values/AreaComponents.h"
#include "engine/AppSettings.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

::testing::AssertionResult AreaIs(const gdip::RectF* area, gdip::RectF expected)
{
    // A missing Area and a wrong one fail with different texts. The null check has to come first,
    // because the comparison and the message below both read through the pointer.
    if (!area)
        return ::testing::AssertionFailure() << "no Area";
    if (!area->Equals(expected))
        return ::testing::AssertionFailure() << "{" << area->X << ", " << area->Y << ", " << area->Width << ", "
                                             << area->Height << "}";
    return ::testing::AssertionSuccess();
}

// Adds nothing to the shared fixture but a suite name. The engine, the parent module sub and the
// log that the sinks write to come from ViewChainFixture.
class AreaComponentsTest : public ViewChainFixture {};

TEST_F(AreaComponentsTest, TheFactoryMakesEachComponentUnderItsName)
{
    // The spelling counts, capitals included: "Area To Float" has a capital T and "Float to Area"
    // does not. The Area and Float versions of each converter share one name, so only the type id
    // tells them apart.
    const std::pair<int, const char*> names[] = {
        {TypeId::FloatToArea, "Float to Area"},     {TypeId::AreaToFloat, "Area To Float"},
        {TypeId::AreaUnion, "Area Union"},          {TypeId::AreaSampleAndHold, "Area Sample and Hold"},
        {TypeId::PixelToGridArea, "Pixel to Grid"}, {TypeId::PixelToGridFloat, "Pixel to Grid"},
        {TypeId::GridToPixelArea, "Grid to Pixel"}, {TypeId::GridToPixelFloat, "Grid to Pixel"},
        {TypeId::ViewSize, "View Size"},            {TypeId::ViewArea, "View Area"},
    };
    for (auto& n : names) {
        SCOPED_TRACE(n.second);
        CInstCustom* c = MakeId(n.first);
        // Stops the test here on a null component, since the next lines call through it.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetName(), CString(n.second));
        EXPECT_FALSE(c->GetDescription().IsEmpty());
    }
}

// Two sources on input 0 add up, 1.5 + 1.0 = 2.5, and become x. Input 2 has no source, so the
// width is 0, and the negative y goes through unchanged.
TEST_F(AreaComponentsTest, FloatToAreaReadsTheSumsOfItsInputs)
{
    auto* c = MakeId(TypeId::FloatToArea);
    FloatInto(c, 0, 1.5f);
    FloatInto(c, 0, 1.0f);
    FloatInto(c, 1, -2);
    FloatInto(c, 3, 4);
    EXPECT_TRUE(AreaIs(c->GetOutput(0)->R2L_GetArea(1), {2.5f, -2, 0, 4}));
}

TEST_F(AreaComponentsTest, AreaToFloatSplitsAndKeepsItsLastCopyWhenTheSourceGoes)
{
    auto* c = MakeId(TypeId::AreaToFloat);
    CAreaSource* source = AreaInto(c, 0, {1, 2, 3, 4});
    const float expected[] = {1, 2, 3, 4};
    // Each output is asked under a new call id, and output k gives the k-th of x, y, width and
    // height.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(c->GetOutput(k)->R2L_GetFloat(engine.NewCallId()), expected[k]) << k;
    // Another output index of the component itself answers 0.
    EXPECT_EQ(c->R2L_GetFloat(engine.NewCallId(), 4), 0.0f);

    // The source answers nothing for a while, then goes altogether.
    source->m_area = {9, 9, 9, 9};
    // The source now holds 9s but answers no Area. Output 3 must still give 4, the height read
    // earlier, which shows that neither a null answer nor the source's new values replace the
    // copy.
    source->m_none = true;
    EXPECT_EQ(c->GetOutput(3)->R2L_GetFloat(engine.NewCallId()), 4.0f);
    // Taken out of the schematic first, then deleted by the test. With the source gone, the values
    // asked for below can come only from the component's own copy, and the link count shows that
    // the input no longer refers to it.
    sub->GetSchematic()->RemoveComponent(source);
    delete source;
    EXPECT_EQ(c->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(c->GetOutput(3)->R2L_GetFloat(engine.NewCallId()), 4.0f);
    EXPECT_EQ(c->GetOutput(0)->R2L_GetFloat(engine.NewCallId()), 1.0f);
}

TEST_F(AreaComponentsTest, AreaToFloatReadsOnATriggerAndSendsFromEveryOutputInOrder)
{
    auto* c = MakeId(TypeId::AreaToFloat);
    AreaInto(c, 0, {5, 6, 7, 8});
    for (int k = 0; k < 4; ++k)
        SinkAfter(c, k, ("out" + std::to_string(k)).c_str());
    // The same call id twice gives two full rounds of four entries, so repeats are not dropped
    // here. Within a round the outputs fire from 0 to 3. The last number of a log entry is the
    // call id, which is passed on unchanged.
    c->L2R_TriggerId(40, 0);
    c->L2R_TriggerId(40, 0);
    EXPECT_EQ(log, (Log{"out0 0 40", "out1 0 40", "out2 0 40", "out3 0 40", "out0 0 40", "out1 0 40", "out2 0 40",
                        "out3 0 40"}));
}

TEST_F(AreaComponentsTest, AreaUnion)
{
    auto* both = MakeId(TypeId::AreaUnion);
    AreaInto(both, 0, {0, 0, 2, 2});
    AreaInto(both, 1, {3, 1, 1, 4});
    // The smallest rectangle around both, gap included: the right edge is max(0+2, 3+1) = 4 and
    // the bottom edge is max(0+2, 1+4) = 5.
    EXPECT_TRUE(AreaIs(both->GetOutput(0)->R2L_GetArea(1), {0, 0, 4, 5}));

    // With one source linked (or answering) its own object comes back.
    auto* second = MakeId(TypeId::AreaUnion);
    CAreaSource* onlyB = AreaInto(second, 1, {3, 1, 1, 4});
    // Compares addresses, not values: with one Area to go on, the component hands back the
    // source's object without copying it.
    EXPECT_EQ(second->GetOutput(0)->R2L_GetArea(2), &onlyB->m_area);
    auto* first = MakeId(TypeId::AreaUnion);
    CAreaSource* onlyA = AreaInto(first, 0, {7, 7, 1, 1});
    // Linked but answering null, this source counts the same as an unlinked input, so the first
    // source's object comes back. With neither input linked the answer is null, not an empty Area.
    CAreaSource* silent = AreaInto(first, 1, {0, 0, 1, 1});
    silent->m_none = true;
    EXPECT_EQ(first->GetOutput(0)->R2L_GetArea(3), &onlyA->m_area);
    EXPECT_EQ(MakeId(TypeId::AreaUnion)->GetOutput(0)->R2L_GetArea(4), nullptr);
}

TEST_F(AreaComponentsTest, SampleAndHoldTakesItsAreaOnlyOnATriggerAtInputOne)
{
    auto* c = MakeId(TypeId::AreaSampleAndHold);
    CAreaSource* source = AreaInto(c, 0, {1, 2, 3, 4});
    SinkAfter(c, 0, "out");
    // Before the first trigger the held Area is all zeros, not null, even though a source with
    // another Area is already linked.
    EXPECT_TRUE(AreaIs(c->GetOutput(0)->R2L_GetArea(1), {0, 0, 0, 0}));

    c->L2R_TriggerId(50, 1);
    EXPECT_TRUE(AreaIs(c->GetOutput(0)->R2L_GetArea(2), {1, 2, 3, 4}));
    EXPECT_EQ(log, Log{"out 0 50"});

    // A change at input 0 alone changes nothing and sends nothing; asking never reads input 0.
    source->m_area = {5, 6, 7, 8};
    c->L2R_TriggerId(51, 0);
    // Counted after the trigger at input 0, so the comparison below covers just the request at the
    // output: it must be answered from the held Area without a call to the source.
    const int requests = source->m_requests;
    EXPECT_TRUE(AreaIs(c->GetOutput(0)->R2L_GetArea(3), {1, 2, 3, 4}));
    EXPECT_EQ(source->m_requests, requests);
    EXPECT_EQ(log, Log{"out 0 50"});

    // A trigger while the source answers nothing keeps the held Area, and still goes on.
    source->m_none = true;
    c->L2R_TriggerId(52, 1);
    EXPECT_TRUE(AreaIs(c->GetOutput(0)->R2L_GetArea(4), {1, 2, 3, 4}));
    EXPECT_EQ(log, (Log{"out 0 50", "out 0 52"}));
}

TEST_F(AreaComponentsTest, PixelGridConvertersUseTheDefaultZoomNotTheWindows)
{
    modeltest::CSettingsScope settings;
    GetAppSettings().m_defaultZoom = 8.0f;
    // A decoy: if the converters used this zoom, 8 pixels would become 0.4 squares instead of the
    // 1 expected below.
    sub->SetZoom(20.0f);

    auto* toGrid = MakeId(TypeId::PixelToGridArea);
    // With nothing linked the converters answer an Area of zeros, where Area Union answers null.
    EXPECT_TRUE(AreaIs(toGrid->GetOutput(0)->R2L_GetArea(1), {0, 0, 0, 0}));
    AreaInto(toGrid, 0, {8, 16, 24, -32});
    // Position and size are all divided by the zoom of 8, so -32 becomes -4: a negative height is
    // converted like any other value.
    EXPECT_TRUE(AreaIs(toGrid->GetOutput(0)->R2L_GetArea(2), {1, 2, 3, -4}));

    auto* toPixels = MakeId(TypeId::GridToPixelArea);
    EXPECT_TRUE(AreaIs(toPixels->GetOutput(0)->R2L_GetArea(3), {0, 0, 0, 0}));
    AreaInto(toPixels, 0, {1, 2, 3, -4.5f});
    EXPECT_TRUE(AreaIs(toPixels->GetOutput(0)->R2L_GetArea(4), {8, 16, 24, -36}));

    auto* floatToPixels = MakeId(TypeId::GridToPixelFloat);
    FloatInto(floatToPixels, 0, 2.5f);
    // 2.5 squares times 8 is 20 pixels, and the converter below takes 20 back to 2.5. The window's
    // zoom of 20 would have given 50 here.
    EXPECT_EQ(floatToPixels->GetOutput(0)->R2L_GetFloat(5), 20.0f);
    auto* floatToGrid = MakeId(TypeId::PixelToGridFloat);
    FloatInto(floatToGrid, 0, 20.0f);
    EXPECT_EQ(floatToGrid->GetOutput(0)->R2L_GetFloat(6), 2.5f);
}

// "Default Zoom" of 4 read from a settings file; a zoom of 0 would make infinities, and the
// settings hold it at the default 8, which the converters use.
TEST_F(AreaComponentsTest, PixelGridConvertersFollowTheSettingsFile)
{
    modeltest::CSettingsFileScope settings;
    auto writeZoom = [&](const char* hex) { settings.Read(std::string("\"Default Zoom\"=hex:") + hex + "\n"); };
    // Both converters are made before any settings are read and are used again after each read.
    // They must therefore look the zoom up when asked, not keep the one they were made with.
    auto* floatToPixels = MakeId(TypeId::GridToPixelFloat);
    FloatInto(floatToPixels, 0, 2.5f);
    auto* toGrid = MakeId(TypeId::PixelToGridArea);
    AreaInto(toGrid, 0, {8, 16, 24, 32});

    writeZoom("00,00,00,00,00,00,10,40");  // 4.0
    EXPECT_EQ(GetAppSettings().m_defaultZoom, 4.0f);
    EXPECT_EQ(floatToPixels->GetOutput(0)->R2L_GetFloat(1), 10.0f);
    EXPECT_TRUE(AreaIs(toGrid->GetOutput(0)->R2L_GetArea(2), {2, 4, 6, 8}));

    writeZoom("00,00,00,00,00,00,00,00");  // 0.0
    // The rejected 0 puts the zoom back to 8 rather than leaving the 4 read before, so 2.5 squares
    // give 20 pixels again and not 10.
    EXPECT_EQ(GetAppSettings().m_defaultZoom, 8.0f);
    EXPECT_EQ(floatToPixels->GetOutput(0)->R2L_GetFloat(3), 20.0f);
    EXPECT_TRUE(AreaIs(toGrid->GetOutput(0)->R2L_GetArea(4), {1, 2, 3, 4}));
}

// Which components pass a repeated call id on: each gets the same id twice, then a new one.
TEST_F(AreaComponentsTest, RepeatedCallIds)
{
    struct Case {
        int typeId;
        int input;
        int passes;  // of the three triggers
    };
    // A count of 2 means the second 70 was dropped, 3 that it went through. Area Sample and Hold
    // is triggered at input 1, because a trigger at its input 0 sends nothing.
    const Case cases[] = {
        {TypeId::AreaUnion, 0, 2},        {TypeId::PixelToGridArea, 0, 2}, {TypeId::PixelToGridFloat, 0, 2},
        {TypeId::GridToPixelArea, 0, 2},  {TypeId::GridToPixelFloat, 0, 2}, {TypeId::FloatToArea, 2, 3},
        {TypeId::AreaSampleAndHold, 1, 3}, {TypeId::AreaToFloat, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        // The log is shared by all the cases, so it is emptied before each count.
        log.clear();
        CInstCustom* component = MakeId(c.typeId);
        // Only output 0 is watched, so Area To Float counts 3 here although each trigger fires all
        // four of its outputs.
        SinkAfter(component, 0, "out");
        for (int id : {70, 70, 71})
            component->GetInput(c.input)->L2R_TriggerId(id);
        EXPECT_EQ(int(log.size()), c.passes);
    }
}

TEST_F(AreaComponentsTest, ViewSizeAndViewAreaAskTheChainsRoot)
{
    auto* size = MakeId(TypeId::ViewSize);
    auto* area = MakeId(TypeId::ViewArea);
    // With no view linked, both sizes are 0 and View Area answers null.
    EXPECT_EQ(size->GetOutput(0)->R2L_GetFloat(1), 0.0f);
    EXPECT_EQ(size->GetOutput(1)->R2L_GetFloat(2), 0.0f);
    EXPECT_EQ(area->GetOutput(0)->R2L_GetArea(3), nullptr);

    CInstModuleGui* gui = Gui(20, 12);
    Wire(sub, gui, 0, size, 0);
    Wire(sub, gui, 0, area, 0);
    EXPECT_EQ(size->GetOutput(0)->R2L_GetFloat(4), 20.0f);
    EXPECT_EQ(size->GetOutput(1)->R2L_GetFloat(5), 12.0f);
    const gdip::RectF* view = area->GetOutput(0)->R2L_GetArea(6);
    // The same object that the module's own view output answers, passed through and not copied.
    EXPECT_EQ(view, gui->GetOutput(0)->R2L_GetViewArea(7));
    EXPECT_TRUE(AreaIs(view, {0, 0, 20, 12}));
}

// A view change: View Size triggers output 0 and then output 1, each with a new call id of
// its own; View Area triggers its output once.
TEST_F(AreaComponentsTest, AViewChangeSendsTriggersWithNewCallIds)
{
    auto* size = MakeId(TypeId::ViewSize);
    auto* area = MakeId(TypeId::ViewArea);
    SinkAfter(size, 0, "width");
    SinkAfter(size, 1, "height");
    SinkAfter(area, 0, "area");
    // Takes an id from the engine's counter, so the next ones are known. View Size uses before + 1
    // and before + 2, then View Area before + 3, which makes the order of the two calls below part
    // of the expected log. The incoming id itself is not passed on.
    const int before = engine.NewCallId();
    size->GetInput(0)->L2R_ViewAreaChanged(before);
    area->GetInput(0)->L2R_ViewAreaChanged(before);
    // Must hold before the entries are read by index.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "width 0 " + std::to_string(before + 1));
    EXPECT_EQ(log[1], "height 0 " + std::to_string(before + 2));
    EXPECT_EQ(log[2], "area 0 " + std::to_string(before + 3));
}

}  // namespace
}  // namespace graphicstest
