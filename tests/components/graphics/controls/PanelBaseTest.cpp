// The panel component base and the editor handles: the properties toggle (helper and panel
// made once), the record against a Python struct encoder (a shown byte of 2, a helper's layout,
// a class that makes no helper still reading its layout), the "P" sign by pixel probes; the
// handle's clamped move with fixed and live limits, its closed hit rectangle and its fill.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "components/graphics/controls/GuiShape.h"
#include "components/graphics/controls/InstPanelBase.h"
#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using modeltest::FromHexLines;
using modeltest::Load;
using modeltest::MakeSymbol;
using modeltest::PythonArchive;
using modeltest::Store;

namespace {

// A panel component whose helper and panel are counted; makesHelper false stands for a class
// that makes none.
class CTestPanel : public CInstPanelBase {
public:
    using CInstPanelBase::CInstPanelBase;
    int helpersMade = 0;
    int panelsMade = 0;
    bool makesHelper = true;
    void CreateProperties() override
    {
        if (!makesHelper)
            return;
        ++helpersMade;
        m_pProperties = new CPropertiesHelper(this, nullptr, 0);
    }
    void CreatePropertiesPanel() override
    {
        if (!m_pProperties || m_pProperties->GetPanel())
            return;
        ++panelsMade;
        m_pProperties->AttachPanel(new CInstModule(GetTopLevel(), nullptr, nullptr, 0, 0));
    }
};

DWORD SignPixel(gdip::Bitmap& image, int x, int y)
{
    gdip::Color c;
    image.GetPixel(x, y, &c);
    return c.GetValue();
}

// Channels within tol of each other (anti-aliased edges and blends round differently).
bool NearColour(DWORD got, DWORD want, int tol)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tol)
            return false;
    }
    return true;
}

std::string ArgbHex(DWORD v)
{
    return FormatString("%08X", unsigned(v)).str();
}

class PanelBaseTest : public ::testing::Test {
protected:
    PanelBaseTest() : symbol(MakeSymbol(930, {}, {})) {}
    CTestPanel* Make(BYTE x = 0, BYTE y = 0)
    {
        panels.push_back(std::make_unique<CTestPanel>(&engine, engine.m_pRootModule, symbol.get(), x, y));
        return panels.back().get();
    }
    std::unique_ptr<CSymbol> symbol;
    CSynth engine;
    std::vector<std::unique_ptr<CTestPanel>> panels;
};

}  // namespace

TEST_F(PanelBaseTest, TogglingMakesTheHelperAndPanelOnceAndOffOnlyHidesTheSign)
{
    CTestPanel* p = Make();
    EXPECT_FALSE(p->GetFlag());
    EXPECT_EQ(p->GetProperties(), nullptr);
    p->ToggleFlag();
    EXPECT_TRUE(p->GetFlag());
    ASSERT_NE(p->GetProperties(), nullptr);
    CPropertiesHelper* helper = p->GetProperties();
    CInstModule* panel = helper->GetPanel();
    ASSERT_NE(panel, nullptr);
    p->ToggleFlag();
    EXPECT_FALSE(p->GetFlag());
    EXPECT_EQ(p->GetProperties(), helper);
    EXPECT_EQ(helper->GetPanel(), panel);
    EXPECT_EQ(p->helpersMade, 1);
    EXPECT_EQ(p->panelsMade, 1);
    // On again: the same helper and panel.
    p->ToggleFlag();
    EXPECT_TRUE(p->GetFlag());
    EXPECT_EQ(p->helpersMade, 1);
    EXPECT_EQ(p->panelsMade, 1);

    // The panel goes unless the helper's keep byte holds it; the helper stays.
    helper->SetKeep(1);
    p->DeletePropertiesPanel();
    EXPECT_EQ(helper->GetPanel(), panel);
    helper->SetKeep(0);
    p->DeletePropertiesPanel();
    EXPECT_EQ(helper->GetPanel(), nullptr);
    EXPECT_EQ(p->GetProperties(), helper);
    // A class without a helper toggles the sign alone.
    CTestPanel* bare = Make();
    bare->makesHelper = false;
    bare->ToggleFlag();
    EXPECT_TRUE(bare->GetFlag());
    bare->WriteProperties();
    bare->DeletePropertiesPanel();
    EXPECT_EQ(bare->GetProperties(), nullptr);
}

TEST_F(PanelBaseTest, RecordsLoadAsTheEncoderWroteThemAndSaveBack)
{
    if (!zvtest::HavePythonModule("struct"))
        GTEST_SKIP() << "no Python";
    // (shown, has, entries, orders) then a trailing marker byte that must stay unread.
    const char* encoder = R"(
def rec(shown, has, entries, orders):
    out = struct.pack('<BB', shown, has)
    if has:
        out += struct.pack('<i', len(entries))
        for e in entries:
            out += struct.pack('<ffiiff', *e)
        out += struct.pack('<i', len(orders))
        for o in orders:
            out += struct.pack('<h', o)
    return out
E = [(1.5, 2.0, 10, 8, 4.0, 3.0), (0.0, -1.0, 3, 2, 1.0, 1.0)]
for r in [rec(2, 0, [], []), rec(1, 1, E, [2, 1]), rec(0, 1, [], []), rec(0, 0, [], []), rec(255, 1, E[:1], [7])]:
    print((r + b'\xAA').hex())
)";
    const auto records = FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + encoder), true);
    struct Case {
        bool shown;
        bool helper;
        int entries;
        int orders;
        bool savesBack;  // a shown byte of 0 or 1 saves back byte for byte
    };
    const Case cases[] = {{true, false, 0, 0, false}, {true, true, 2, 2, true}, {false, true, 0, 0, true},
                          {false, false, 0, 0, true}, {true, true, 1, 1, false}};
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        CTestPanel* p = Make();
        EXPECT_EQ(Load(records[k], [&](CArchive& ar) { p->LoadBinData(ar, 80); }), 1);
        EXPECT_EQ(p->GetFlag(), c.shown);
        ASSERT_EQ(p->GetProperties() != nullptr, c.helper);
        if (c.helper) {
            EXPECT_EQ(p->GetProperties()->GetEntryCount(), c.entries);
            EXPECT_EQ(p->GetProperties()->GetOrderCount(), c.orders);
            EXPECT_EQ(p->GetProperties()->GetPanel(), nullptr);  // loading makes no panel
        }
        std::vector<BYTE> saved = Store([&](CArchive& ar) { p->SaveBinData(ar); });
        std::vector<BYTE> want(records[k].begin(), records[k].end() - 1);
        if (!c.savesBack)
            want[0] = 1;  // any non-zero shown byte is saved as 1
        EXPECT_EQ(zvtest::Hex(saved), zvtest::Hex(want));
        // A class that makes no helper reads the layout all the same and stays in step.
        CTestPanel* bare = Make();
        bare->makesHelper = false;
        EXPECT_EQ(Load(records[k], [&](CArchive& ar) { bare->LoadBinData(ar, 80); }), 1);
        EXPECT_EQ(bare->GetProperties(), nullptr);
        EXPECT_EQ(bare->GetFlag(), c.shown);
    }
    // Loaded again (an undo replays a record): the same helper takes the new layout.
    CTestPanel* again = Make();
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(Load(records[1], [&](CArchive& ar) { again->LoadBinData(ar, 80); }), 1);
    EXPECT_EQ(again->helpersMade, 1);
    EXPECT_EQ(again->GetProperties()->GetEntryCount(), 2);
}

// The sign at scale 20 drawn at (0, 0) on white: the tab R = (44, 75, 56, 50), its shadow 8
// pixels down and right, the band across its second quarter, and a P whose stem runs at x 69.2
// from y 102.5 to 117.5 and whose bowl reaches x 77.6 at y 106.25.
TEST_F(PanelBaseTest, ThePropertiesSignMatchesPixelProbes)
{
    const DWORD white = 0xFFFFFFFF, tab = 0xFF606060, letter = 0xFFE6E6E6, shadow = 0xFFBFBFBF;
    struct Probe {
        int x, y;
        DWORD colour;
        const char* what;
    };
    const Probe probes[] = {
        {10, 10, white, "outside"},
        {55, 100, tab, "tab, left of the letter"},
        {45, 89, tab, "band corner outside the ellipse"},
        {45, 110, white, "below the band, outside the ellipse"},
        {72, 130, shadow, "shadow below the tab"},
        {105, 110, shadow, "shadow right of the tab"},
        {69, 110, letter, "stem"},
        {69, 116, letter, "stem foot"},
        {73, 102, letter, "top bar"},
        {77, 106, letter, "bowl"},
        {76, 115, tab, "no leg: a P, not an R"},
        {90, 95, tab, "tab, right of the letter"},
    };
    gdip::Bitmap image(140, 150);
    {
        gdip::Graphics g(&image);
        g.Clear(gdip::Color(white));
        g.SetSmoothingMode(gdip::SmoothingModeHighQuality);
        CInstPanelBase::DrawPropertiesSign(&g, 0.0f, 0.0f, 20.0f);
    }
    for (const Probe& p : probes) {
        const DWORD got = SignPixel(image, p.x, p.y);
        EXPECT_TRUE(NearColour(got, p.colour, 3)) << p.what << " at " << p.x << "," << p.y << ": " << ArgbHex(got);
    }

    // Drawn with the component only while shown, at its grid position (2, 1): the stem foot at
    // (40 + 69, 20 + 116), below the symbol's body.
    CTestPanel* panel = Make(2, 1);
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        if (shown)
            panel->ToggleFlag();
        gdip::Bitmap view(260, 200);
        gdip::Graphics g(&view);
        g.Clear(gdip::Color(white));
        panel->Draw(&g, 20.0f, nullptr, nullptr);
        EXPECT_TRUE(NearColour(SignPixel(view, 40 + 69, 20 + 116), shown ? letter : white, 3));
        EXPECT_TRUE(NearColour(SignPixel(view, 40 + 55, 20 + 100), shown ? tab : white, 3));
        // Snapped at pixel (100, 60): the sign follows the point.
        gdip::Bitmap moved(260, 260);
        gdip::Graphics m(&moved);
        m.Clear(gdip::Color(white));
        panel->DrawSnapped(&m, 100, 60, 20.0f);
        EXPECT_TRUE(NearColour(SignPixel(moved, 100 + 69, 60 + 116), shown ? letter : white, 3));
    }
}

// ----- handles -----

// A handle of width 2 squares (relative width off) and full height (relative height on) in an
// editor of 10 by 4, bound in x only.
TEST(GuiShape, AMoveIsClampedToTheLimitsAndALiveMinimumPushesThem)
{
    float bound = 0.5f;
    CGuiShape shape(3, 0.9f, 0.5f, 2.0f, 1.0f, &bound, nullptr);
    shape.m_bRelativeWidth = 0;
    EXPECT_EQ(shape.m_x, 0.5f);  // a bound coordinate starts at its value
    EXPECT_EQ(shape.m_y, 0.5f);
    EXPECT_EQ(shape.m_colour, 0x80FFFFFFu);
    shape.SetRangeX(0.0f, 0.25f);
    struct Step {
        float live;  // the live minimum (NAN: none)
        float px;    // squares from the editor's left
        float x;
    };
    float live = 0.0f;
    const Step steps[] = {
        {NAN, 1.0f, 0.1f},   {NAN, 9.0f, 0.25f}, {NAN, -3.0f, 0.0f},  {NAN, 2.5f, 0.25f},
        {0.1f, 0.0f, 0.1f},  {0.1f, 9.0f, 0.35f}, {0.3f, 0.0f, 0.3f}, {0.3f, 9.0f, 0.55f},
        {0.3f, 4.0f, 0.4f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "live " << s.live << " px " << s.px);
        if (!std::isnan(s.live)) {
            live = s.live;
            if (!shape.m_pLiveMinX)
                shape.SetLiveMinX(&live, 0.25f);
        }
        shape.MoveTo(s.px, 3.0f, 10.0f, 4.0f);
        EXPECT_FLOAT_EQ(bound, s.x);
        EXPECT_FLOAT_EQ(shape.m_x, s.x);
        EXPECT_EQ(shape.m_y, 0.5f);  // no bound y: y stays
    }
    // Bound in y too, limited to 0.2 .. 0.7.
    float by = 0.5f;
    CGuiShape both(2, 0.0f, 0.0f, 1.0f, 1.0f, &bound, &by);
    both.SetRangeY(0.2f, 0.5f);
    both.MoveTo(5.0f, 0.0f, 10.0f, 4.0f);
    EXPECT_FLOAT_EQ(by, 0.2f);
    both.MoveTo(5.0f, 10.0f, 10.0f, 4.0f);
    EXPECT_FLOAT_EQ(by, 0.7f);
    both.MoveTo(5.0f, 2.0f, 10.0f, 4.0f);
    EXPECT_FLOAT_EQ(by, 0.5f);
}

TEST(GuiShape, TheHitRectangleIsClosedAndFollowsTheBoundValue)
{
    float bound = 0.5f;
    CGuiShape shape(1, 0.0f, 0.5f, 2.0f, 1.0f, &bound, nullptr);
    shape.m_bRelativeWidth = 0;
    // Centre (5, 2) in an editor of 10 by 4: x 4 to 6, y 0 to 4.
    struct Point {
        float x, y;
        bool hit;
    };
    const Point points[] = {{4.0f, 0.0f, true},   {6.0f, 4.0f, true},   {5.0f, 2.0f, true},  {3.999f, 2.0f, false},
                            {6.001f, 2.0f, false}, {5.0f, -0.001f, false}, {5.0f, 4.001f, false}};
    for (const Point& p : points)
        EXPECT_EQ(shape.HitTest(p.x, p.y, 10.0f, 4.0f), p.hit) << p.x << "," << p.y;
    // Relative width: 0.2 of the editor, 2 squares again in 10, 4 squares in 20.
    shape.m_w = 0.2f;
    shape.m_bRelativeWidth = 1;
    EXPECT_TRUE(shape.HitTest(12.0f, 1.0f, 20.0f, 4.0f));
    EXPECT_FALSE(shape.HitTest(12.01f, 1.0f, 20.0f, 4.0f));
    // The value moved by its owner moves the handle.
    bound = 0.9f;
    EXPECT_TRUE(shape.HitTest(18.0f, 1.0f, 20.0f, 4.0f));
    EXPECT_FALSE(shape.HitTest(10.0f, 1.0f, 20.0f, 4.0f));
}

TEST(GuiShape, DrawFillsTheRoundedRectangleAtTheBoundPosition)
{
    float bound = 0.25f;
    CGuiShape shape(1, 0.0f, 0.5f, 2.0f, 1.0f, &bound, nullptr);
    shape.m_bRelativeWidth = 0;
    shape.SetColour(0xFFFF0000);
    // Editor 10 by 4 at scale 10: the handle spans x 15 to 35, y 0 to 40, corners of 10.
    gdip::Bitmap image(100, 40);
    gdip::Graphics g(&image);
    g.Clear(gdip::Color(0xFF000000));
    shape.Draw(&g, 10.0f, 10.0f, 4.0f);
    EXPECT_EQ(SignPixel(image, 25, 20), 0xFFFF0000u);
    EXPECT_EQ(SignPixel(image, 16, 20), 0xFFFF0000u);
    EXPECT_EQ(SignPixel(image, 13, 20), 0xFF000000u);
    EXPECT_EQ(SignPixel(image, 37, 20), 0xFF000000u);
    EXPECT_EQ(SignPixel(image, 15, 0), 0xFF000000u);  // a rounded corner
    EXPECT_EQ(SignPixel(image, 60, 20), 0xFF000000u);
}
