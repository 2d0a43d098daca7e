// The Colour components made by the factory: building a colour from four ints, splitting
// one, and the switch that holds the colour of the input that changed last, with its record
// checked against an independent encoder.
#include <gtest/gtest.h>

#include "components/graphics/values/ColourComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

class ColourComponentsTest : public ViewChainFixture {};

TEST_F(ColourComponentsTest, IntToColourKeepsTheLowEightBitsOfEachInput)
{
    struct Case {
        const char* name;
        bool linked;
        int argb[4];
        DWORD colour;
    };
    const Case cases[] = {
        {"opaque red", true, {255, 255, 0, 0}, 0xFFFF0000},
        {"red 256 wraps to 0", true, {255, 256, 0, 0}, 0xFF000000},
        {"blue -1 wraps to 255", true, {255, 0, 0, -1}, 0xFF0000FF},
        {"each byte in its place", true, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"nothing linked", false, {0, 0, 0, 0}, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstCustom* component = MakeId(TypeId::IntToColour);
        ASSERT_EQ(component->GetName(), CString("Int to Colour"));
        if (c.linked) {
            for (int k = 0; k < 4; ++k)
                IntInto(component, k, c.argb[k]);
        }
        const DWORD* colour = component->GetOutput(0)->R2L_GetColor(1);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(*colour, c.colour);
    }
}

TEST_F(ColourComponentsTest, ColourToIntSplitsAlphaRedGreenBlue)
{
    CInstCustom* component = MakeId(TypeId::ColourToInt);
    ASSERT_EQ(component->GetName(), CString("Colour To Int"));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(component->GetOutput(k)->R2L_GetInt(1), 0) << "unlinked " << k;
    CColourSource* source = ColourInto(component, 0, 0x80FF4020);
    const int expected[] = {128, 255, 64, 32};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(component->GetOutput(k)->R2L_GetInt(2), expected[k]) << k;
    // As Floats through the outputs' conversion, too.
    EXPECT_EQ(component->GetOutput(2)->R2L_GetFloat(3), 64.0f);
    source->m_none = true;
    EXPECT_EQ(component->GetOutput(1)->R2L_GetInt(4), 0);
}

// Colour To Int and Int to Colour pass every trigger on, repeats included; Colour To Int from
// each output in order.
TEST_F(ColourComponentsTest, TheConvertersPassEveryTriggerOn)
{
    CInstCustom* split = MakeId(TypeId::ColourToInt);
    for (int k = 0; k < 4; ++k)
        SinkAfter(split, k, ("c" + std::to_string(k)).c_str());
    split->GetInput(0)->L2R_TriggerId(80);
    split->GetInput(0)->L2R_TriggerId(80);
    EXPECT_EQ(log, (Log{"c0 0 80", "c1 0 80", "c2 0 80", "c3 0 80", "c0 0 80", "c1 0 80", "c2 0 80", "c3 0 80"}));

    log.clear();
    CInstCustom* join = MakeId(TypeId::IntToColour);
    SinkAfter(join, 0, "j");
    join->GetInput(1)->L2R_TriggerId(81);
    join->GetInput(3)->L2R_TriggerId(81);
    join->GetInput(3)->L2R_TriggerId(81);
    EXPECT_EQ(log, (Log{"j 0 81", "j 0 81", "j 0 81"}));
}

class ColourSwitchTest : public ColourComponentsTest {
protected:
    ColourSwitchTest()
    {
        sw = MakeId<CInstColourSwitch>(TypeId::ColourSwitch);
        in0 = ColourInto(sw, 0, 0xFF102030);
        in1 = ColourInto(sw, 1, 0xFF405060);
        SinkAfter(sw, 0, "out");
    }
    DWORD Answer() { return *sw->GetOutput(0)->R2L_GetColor(engine.NewCallId()); }
    CInstColourSwitch* sw = nullptr;
    CColourSource* in0 = nullptr;
    CColourSource* in1 = nullptr;
};

TEST_F(ColourSwitchTest, AnswersTheColourOfTheInputThatChangedLast)
{
    EXPECT_EQ(sw->GetName(), CString("Colour Switch"));
    // Before any trigger the selected input (0) is read once.
    EXPECT_EQ(Answer(), 0xFF102030u);
    in1->m_colour = 0xFF405061;
    sw->GetInput(1)->L2R_TriggerId(90);
    EXPECT_EQ(Answer(), 0xFF405061u);
    // The held colour is answered without asking again until input 0 changes.
    in1->m_colour = 0xFF405062;
    EXPECT_EQ(Answer(), 0xFF405061u);
    sw->GetInput(0)->L2R_TriggerId(91);
    EXPECT_EQ(Answer(), 0xFF102030u);
    EXPECT_EQ(log, (Log{"out 0 90", "out 0 91"}));
}

TEST_F(ColourSwitchTest, DropsARepeatedCallIdOnlyFromTheSameInput)
{
    sw->GetInput(1)->L2R_TriggerId(95);
    sw->GetInput(1)->L2R_TriggerId(95);
    EXPECT_EQ(log, Log{"out 0 95"});
    sw->GetInput(0)->L2R_TriggerId(95);
    EXPECT_EQ(log, (Log{"out 0 95", "out 0 95"}));
    EXPECT_EQ(sw->GetSelectedInput(), 0);
    EXPECT_EQ(Answer(), 0xFF102030u);
}

// The record after the common one is one byte, the selected input; loading it and evaluating
// holds that input's colour.
TEST_F(ColourSwitchTest, TheSavedSelectionComesBackAfterLoading)
{
    const char* encoder = R"(
selected = int(sys.argv[1])
print((struct.pack('<hBB', 404, 0, 0) + cstr(b'sw') + struct.pack('<B', selected)).hex())
)";
    sw->SetCaption("sw");
    sw->GetInput(1)->L2R_TriggerId(100);
    const std::vector<BYTE> written = modeltest::Store([&](CArchive& ar) { sw->SaveBin(ar); });
    const std::vector<BYTE> expected =
        modeltest::FromHex(zvtest::RunPython(std::string(modeltest::PythonArchive()) + encoder, {"1"}));
    EXPECT_EQ(zvtest::Hex(written), zvtest::Hex(expected));

    struct Case {
        const char* name;
        const char* stored;
        BYTE selected;
        DWORD colour;
    };
    const Case cases[] = {
        {"input 1", "1", 1, 0xFF405060},
        {"input 0", "0", 0, 0xFF102030},
        {"a damaged byte reads input 0", "7", 0, 0xFF102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes =
            modeltest::FromHex(zvtest::RunPython(std::string(modeltest::PythonArchive()) + encoder, {c.stored}));
        auto* back = MakeId<CInstColourSwitch>(TypeId::ColourSwitch);
        CColourSource* first = ColourInto(back, 0, 0xFF102030);
        CColourSource* second = ColourInto(back, 1, 0xFF405060);
        const long long left = modeltest::Load(bytes, [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            back->LoadBin(ar, 80);
        });
        EXPECT_EQ(left, 0);
        EXPECT_EQ(back->GetSelectedInput(), c.selected);
        back->Evaluate();
        // Sources that stop answering leave the colour Evaluate took.
        first->m_none = second->m_none = true;
        EXPECT_EQ(*back->GetOutput(0)->R2L_GetColor(engine.NewCallId()), c.colour);
    }
}

}  // namespace
}  // namespace graphicstest
