// The component base's drawing and hit testing: the rectangle with both edges hitting, pin
// lookup with its edges excluded, and off-screen renders of Draw, DrawSnapped, DrawConnectors
// and DrawHighlight probed at pixels worked out by hand from the geometry.
//
// The test symbol is a black 4 x 3 square box at the component's origin with outputs at
// (4, 1) and (4, 2) and an input at (0, 2); its connectors are bound to glyphs of our own (a
// one-square box centred on the pin point, red, green and blue), so every pixel is known. The
// canvas is aliased: a fill from a to b covers the pixels a to b - 1. Shadows are grey 128 at
// alpha 127 (half of 255, rounded down) over white: 255 - 127 x 127 / 255 = 192, within 2.
#include <gtest/gtest.h>

#include <memory>

#include "model/InstCustom.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/graphics/Graphics.h"
#include "symbols/Symbol.h"
#include "symbols/SymbolLibrary.h"
#include "tests/platform/graphics/Canvas.h"

using gdip::ARGB;
using zvtest::Canvas;

namespace {

const ARGB kWhite = 0xFFFFFFFF;
const ARGB kBlack = 0xFF000000;
const ARGB kRed = 0xFFFF0000;
const ARGB kGreen = 0xFF00FF00;
const ARGB kBlue = 0xFF0000FF;
const ARGB kShadow = 0xFFC0C0C0;
const float kZoom = 10.0f;

struct Probe {
    int x, y;
    ARGB colour;
    const char* what;
};

void ExpectProbes(const Canvas& canvas, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(zvtest::ColourNear(canvas.At(p.x, p.y), p.colour, 2)) << "at " << p.x << "," << p.y;
    }
}

bool Untouched(const Canvas& canvas)
{
    for (int y = 0; y < int(canvas.bitmap.GetHeight()); ++y) {
        for (int x = 0; x < int(canvas.bitmap.GetWidth()); ++x) {
            if (canvas.At(x, y) != kWhite)
                return false;
        }
    }
    return true;
}

// A glyph: a box one grid square wide centred on the pin point.
std::unique_ptr<CSymbolGlyph> BoxGlyph(const CSymbolColour& colour)
{
    auto glyph = std::make_unique<CSymbolGlyph>(2, colour);
    glyph->AddElement(std::make_unique<CSymbolRect>(CGridRect{-0.5, -0.5, 1, 1}, colour));
    return glyph;
}

class ComponentDrawTest : public ::testing::Test {
protected:
    ComponentDrawTest()
        : symbol(std::make_unique<CSymbol>(&SymbolLibrary())), red(BoxGlyph({255, 255, 0, 0})),
          green(BoxGlyph({255, 0, 255, 0})), blue(BoxGlyph({255, 0, 0, 255})),
          redPin(CT_FLOAT, 4, 1, "", red.get()), greenPin(CT_FLOAT, 4, 2, "", green.get()),
          bluePin(CT_FLOAT, 0, 2, "", blue.get())
    {
        symbol->SetId(950);
        symbol->SetBounds(0, 0, 4, 3);
        symbol->AddRect(0, 0, 4, 3, CSymbolColour(255, 0, 0, 0));
        symbol->AddOutput(CT_FLOAT, 4, 1);
        symbol->AddOutput(CT_FLOAT, 4, 2);
        symbol->AddInput(CT_FLOAT, 0, 2);
        component = std::make_unique<CInstCustom>(nullptr, nullptr, symbol.get(), 5, 6);
        component->GetOutput(0)->SetPin(&redPin);
        component->GetOutput(1)->SetPin(&greenPin);
        component->GetInput(0)->SetPin(&bluePin);
    }

    std::unique_ptr<CSymbol> symbol;
    std::unique_ptr<CSymbolGlyph> red, green, blue;
    CSymbolOutPin redPin, greenPin;
    CSymbolInPin bluePin;
    std::unique_ptr<CInstCustom> component;
};

// At (5, 6), zoom 10: the rectangle is (50, 60, 40, 30), right edge 90 and bottom 90 included.
TEST_F(ComponentDrawTest, HitTestIncludesBothEdges)
{
    int x = 0, y = 0, w = 0, h = 0;
    component->GetRect(x, y, w, h, kZoom);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    struct Case { int px, py; bool hit; };
    for (const Case& c : {Case{50, 60, true}, Case{90, 90, true}, Case{90, 60, true}, Case{49, 60, false},
                          Case{91, 90, false}, Case{70, 91, false}, Case{70, 59, false}}) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        EXPECT_EQ(component->HitTest(c.px, c.py, kZoom), c.hit);
    }
}

// Fractional bounds and zoom: every value is truncated toward zero on its own. Bounds
// (-1.5, 0.5, 6.3, 2.9) at (10, 5), zoom 7: x = trunc(70 - 10.5) = 59, y = trunc(35 + 3.5) =
// 38, w = trunc(44.1) = 44, h = trunc(20.3) = 20.
TEST_F(ComponentDrawTest, GetRectTruncatesEachValue)
{
    CSymbol odd(&SymbolLibrary());
    odd.SetBounds(-1.5f, 0.5f, 6.3f, 2.9f);
    CInstCustom c(nullptr, nullptr, &odd, 10, 5);
    int x = 0, y = 0, w = 0, h = 0;
    c.GetRect(x, y, w, h, 7.0f);
    EXPECT_EQ(x, 59);
    EXPECT_EQ(y, 38);
    EXPECT_EQ(w, 44);
    EXPECT_EQ(h, 20);
}

// Output 0's point is grid (9, 7), output 1's (9, 8), the input's (5, 8): at zoom 10 a pin is
// found strictly inside 10 pixels of its point each way; where two boxes overlap the earlier
// output wins.
TEST_F(ComponentDrawTest, PinLookupExcludesTheEdgesAndTheEarlierPinWins)
{
    CConnOut* out0 = component->GetOutput(0);
    CConnOut* out1 = component->GetOutput(1);
    struct Case { int px, py; CConnOut* found; };
    for (const Case& c : {Case{90, 70, out0}, Case{81, 61, out0}, Case{99, 79, out0}, Case{80, 70, nullptr},
                          Case{100, 70, nullptr}, Case{90, 60, nullptr}, Case{90, 75, out0}, Case{90, 85, out1},
                          Case{90, 90, nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        EXPECT_EQ(component->FindOutputAt(c.px, c.py, kZoom), c.found);
    }
    EXPECT_EQ(component->FindInputAt(50, 80, kZoom), component->GetInput(0));
    EXPECT_EQ(component->FindInputAt(41, 71, kZoom), component->GetInput(0));
    EXPECT_EQ(component->FindInputAt(40, 80, kZoom), nullptr);
    EXPECT_EQ(component->FindInputAt(90, 70, kZoom), nullptr);  // outputs are not inputs
}

TEST_F(ComponentDrawTest, WithoutSymbolNothingIsDrawnOrHit)
{
    CInstCustom bare(nullptr, nullptr, nullptr, 5, 6);
    int x = 7, y = 7, w = 7, h = 7;
    bare.GetRect(x, y, w, h, kZoom);
    EXPECT_EQ(x + y + w + h, 28);  // the caller's values stand
    EXPECT_FALSE(bare.HitTest(0, 0, kZoom));
    Canvas canvas(120, 120);
    bare.Draw(&canvas.g, kZoom, nullptr, nullptr);
    bare.DrawSnapped(&canvas.g, 30, 30, kZoom);
    bare.DrawHighlight(&canvas.g, kZoom, 5, 6);
    EXPECT_TRUE(Untouched(canvas));
}

// The body covers pixels 50..89 x 60..89 and its shadow 54..93 x 64..93. The glyph boxes:
// output 0 at 85..94 x 65..74, output 1 at 85..94 x 75..84, the input at 45..54 x 75..84,
// each with its shadow 4 pixels further right and down.
TEST_F(ComponentDrawTest, DrawPaintsShadowsBodyPinsInOrder)
{
    Canvas canvas(140, 120);
    component->Draw(&canvas.g, kZoom, nullptr, nullptr);
    ExpectProbes(canvas, {{70, 75, kBlack, "body"},
                          {92, 68, kRed, "output 0 over the body's shadow"},
                          {87, 70, kRed, "output 0 over the body"},
                          {92, 80, kGreen, "output 1"},
                          {47, 80, kBlue, "input 0, left of the body"},
                          {52, 80, kBlue, "input 0 over the body"},
                          {70, 92, kShadow, "body shadow"},
                          {97, 72, kShadow, "output 0's shadow"},
                          {97, 86, kShadow, "output 1's shadow"},
                          {120, 75, kWhite, "outside"},
                          {70, 96, kWhite, "below the shadows"}});
}

// Drawn at pixel (123, 47): the symbol snaps to grid (12, 4), pixels 120..159 x 40..69; the
// pins follow (12.3, 4.7) exactly: output 0 at 158..167 x 52..61, the input at 118..127 x
// 62..71 (snapped they would start at 155 and 115); the shadows stay at the stored (5, 6).
TEST_F(ComponentDrawTest, DrawSnappedKeepsTheShadowAndSnapsOnlyTheBody)
{
    Canvas canvas(200, 120);
    component->DrawSnapped(&canvas.g, 123, 47, kZoom);
    ExpectProbes(canvas, {{140, 60, kBlack, "snapped body"},
                          {119, 60, kWhite, "left of the snapped body"},
                          {157, 57, kBlack, "body where a snapped pin would be"},
                          {166, 57, kRed, "output 0 at the exact position"},
                          {127, 71, kBlue, "input at the exact position"},
                          {70, 80, kShadow, "body shadow at the stored position"},
                          {97, 72, kShadow, "output 0's shadow at the stored position"},
                          {70, 75, kShadow, "no body at the stored position"}});
}

TEST_F(ComponentDrawTest, ZoomZeroDrawsNothing)
{
    Canvas canvas(200, 120);
    component->DrawSnapped(&canvas.g, 123, 47, 0.0f);
    EXPECT_TRUE(Untouched(canvas));
}

TEST_F(ComponentDrawTest, DrawConnectorsDrawsOnlyThePins)
{
    Canvas canvas(140, 120);
    component->DrawConnectors(&canvas.g, kZoom);
    ExpectProbes(canvas, {{87, 70, kRed, "output 0"},
                          {87, 80, kGreen, "output 1"},
                          {52, 80, kBlue, "input 0"},
                          {70, 75, kWhite, "no body"},
                          {97, 72, kWhite, "no shadow"},
                          {70, 52, kWhite, "no caption"}});
}

// The caption label sits 1.5 squares above the component, left edge at its x: pixels above
// y = 60 near x = 50..90 change, and nothing far above it.
TEST_F(ComponentDrawTest, TheCaptionLabelSitsAboveTheComponent)
{
    component->SetCaption("Gain");
    Canvas canvas(140, 120);
    component->Draw(&canvas.g, kZoom, nullptr, nullptr);
    int changed = 0;
    for (int y = 40; y < 58; ++y) {
        for (int x = 40; x < 100; ++x)
            changed += canvas.At(x, y) != kWhite ? 1 : 0;
    }
    EXPECT_GT(changed, 50);
    for (int x = 0; x < 140; x += 3)
        EXPECT_EQ(canvas.At(x, 20), kWhite);
}

// The selection frame: a 3-pixel green outline of the bounds at the given grid position,
// here (5, 6): the rectangle 50, 60 to 90, 90.
TEST_F(ComponentDrawTest, DrawHighlightOutlinesTheBoundsInGreen)
{
    Canvas canvas(140, 120);
    component->DrawHighlight(&canvas.g, kZoom, 5, 6);
    ExpectProbes(canvas, {{50, 75, kGreen, "left edge"},
                          {70, 60, kGreen, "top edge"},
                          {90, 75, kGreen, "right edge"},
                          {70, 90, kGreen, "bottom edge"},
                          {70, 75, kWhite, "inside"},
                          {46, 75, kWhite, "outside"}});
}

}  // namespace
