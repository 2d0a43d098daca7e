// Links on the schematic and the schematic's painting pass, rendered off screen and probed at
// pixels worked out by hand.
//
// The fixture's link runs from output 0 of A at grid (2, 1) (pin point (6, 3)) to input 0 of
// B at grid (20, 2) (pin point (20, 3)): at zoom 10 from S = (60, 30) to E = (200, 30). The
// line is 3 pixels wide (rows 29..31); it leaves out 12 pixels round S and 20.5 round E; the
// arrow runs from x = 179.6 to its apex at 188.1 (u = 8.5 pixels), its head 10 pixels long and
// 5.77 pixels to each side at its base; order dashes are 5 pixels wide (rows 28..32). A colour
// of alpha 128 over white gives each channel c x 128 / 255 + 255 x 127 / 255; tolerance 2.
#include <gtest/gtest.h>

#include <cmath>

#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "gui_base/SchematicWndFace.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace modeltest;
using gdip::ARGB;
using zvtest::Canvas;

namespace {

const float kZoom = 10.0f;
const ARGB kWhite = 0xFFFFFFFF;

// ARGB colour over white, per channel rounded.
ARGB OverWhite(ARGB colour)
{
    const double a = double(colour >> 24) / 255.0;
    ARGB out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c = double((colour >> shift) & 0xFF);
        out |= ARGB(std::lround(c * a + 255.0 * (1.0 - a))) << shift;
    }
    return out;
}

const ARGB kFloatLink = OverWhite(0x8000C000);   // the Float glyph's link colour
const ARGB kNoGlyph = OverWhite(0x80000000);
const ARGB kFeedback = OverWhite(0x60FF4040);
const ARGB kDragging = OverWhite(0x64000000);

bool Near(ARGB got, ARGB want) { return zvtest::ColourNear(got, want, 2); }

class LinkDrawTest : public ModuleFixture {
protected:
    LinkDrawTest()
    {
        a = Add("A");
        a->SetPosition(2, 1, 1.0f);
        b = Add("B");
        b->SetPosition(20, 2, 1.0f);
    }

    // Pixels along row y from x0 to x1 that are near the colour, and that are white.
    void CountRow(const Canvas& canvas, int y, int x0, int x1, ARGB colour, int& matching, int& white)
    {
        matching = white = 0;
        for (int x = x0; x <= x1; ++x) {
            matching += Near(canvas.At(x, y), colour) ? 1 : 0;
            white += canvas.At(x, y) == kWhite ? 1 : 0;
        }
    }

    CRecorder* a = nullptr;
    CRecorder* b = nullptr;
};

TEST_F(LinkDrawTest, StraightLineArrowAndGaps)
{
    CLink* link = Connect(a, 0, b, 0);
    Canvas canvas(240, 80);
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    struct Case { int x, y; ARGB colour; const char* what; };
    for (const Case& c : {Case{130, 30, kFloatLink, "line"}, Case{130, 29, kFloatLink, "line, upper row"},
                          Case{130, 32, kWhite, "above the line"}, Case{65, 30, kWhite, "gap round S"},
                          Case{71, 30, kWhite, "gap round S, inside 12 pixels"},
                          Case{74, 30, kFloatLink, "line from 12 pixels out"},
                          Case{178, 30, kFloatLink, "line just before the gap round E"},
                          Case{180, 34, kFloatLink, "arrow head, below the shaft"},
                          Case{180, 26, kFloatLink, "arrow head, above the shaft"},
                          Case{186, 34, kWhite, "beside the narrowing head"},
                          Case{192, 30, kWhite, "past the apex"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Near(canvas.At(c.x, c.y), c.colour)) << "at " << c.x << "," << c.y;
    }
}

TEST_F(LinkDrawTest, IdenticalEndsAndMissingConnectorsDrawNothing)
{
    // B's input 0 moved onto A's output point (6, 3).
    b->SetPosition(6, 2, 1.0f);
    CLink* link = Connect(a, 0, b, 0);
    Canvas canvas(240, 80);
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    CLink loose(module);
    loose.Draw(&canvas.g, kZoom, false, 0, 0);
    // A drag ending at the start point draws nothing either.
    b->SetPosition(20, 2, 1.0f);
    link->Draw(&canvas.g, kZoom, true, 60, 30);
    for (int y = 0; y < 80; y += 2) {
        for (int x = 0; x < 240; x += 2)
            ASSERT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
    }
}

TEST_F(LinkDrawTest, AGlyphlessOutputDrawsHalfBlack)
{
    CLink* link = Connect(a, 0, b, 0);
    CSymbolOutPin bare(CT_FLOAT, 4, 2, "", nullptr);
    a->GetOutput(0)->SetPin(&bare);
    Canvas canvas(240, 80);
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    EXPECT_TRUE(Near(canvas.At(130, 30), kNoGlyph));
    EXPECT_TRUE(Near(canvas.At(180, 34), kNoGlyph));
}

// Feedback: the line is dashed (3 widths on, 1 off) in 0x60FF4040 and so is the arrow.
TEST_F(LinkDrawTest, FeedbackIsDashedRed)
{
    CLink* link = Connect(a, 0, b, 0);
    link->SetFeedback(true);
    Canvas canvas(240, 80);
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    int red = 0, white = 0;
    CountRow(canvas, 30, 75, 175, kFeedback, red, white);
    EXPECT_GT(red, 50);
    EXPECT_GT(white, 15);
    EXPECT_EQ(red + white, 101);
    EXPECT_TRUE(Near(canvas.At(180, 34), kFeedback));
}

// A link pulled to the mouse ends at the given pixel, dashed in 0x64000000, 2.5 pixels wide.
TEST_F(LinkDrawTest, DraggingEndsAtTheMouse)
{
    CLink* link = Connect(a, 0, b, 0);
    Canvas canvas(240, 80);
    link->Draw(&canvas.g, kZoom, true, 160, 30);
    int grey = 0, white = 0;
    CountRow(canvas, 30, 75, 135, kDragging, grey, white);
    EXPECT_GT(grey, 30);
    EXPECT_GT(white, 5);
    // The gap round the mouse is 20.5 pixels: nothing between 140 and 160 but the arrow.
    EXPECT_EQ(canvas.At(150, 34), kWhite);
    EXPECT_TRUE(Near(canvas.At(140, 34), kDragging));  // arrow head at 139.6..148.1
    EXPECT_EQ(canvas.At(190, 30), kWhite);             // not to the input
}

// The A to B link is the third at A's output (position 2) and the second at B's input
// (position 1). Dashes along row 32 (inside the 5-pixel dash, outside the 3-pixel line):
// step 1 + 10 / 3 = 4.33; near S from 73 to 75.3 and 77.3 to 79.7 (a third would start at
// 81.7); near E from 177 back to 174.7 (a second would start at 172.7).
TEST_F(LinkDrawTest, OrderDashesCountTheLinksBefore)
{
    CRecorder* x1 = Add("X1");
    CRecorder* x2 = Add("X2");
    CRecorder* y1 = Add("Y1");
    x1->SetPosition(2, 20, 1.0f);
    x2->SetPosition(12, 20, 1.0f);
    y1->SetPosition(12, 14, 1.0f);
    Connect(a, 0, x1, 0);
    Connect(a, 0, x2, 0);
    Connect(y1, 0, b, 0);
    CLink* link = Connect(a, 0, b, 0);
    ASSERT_EQ(link->GetStartPos(), 2);
    ASSERT_EQ(link->GetEndPos(), 1);
    Canvas canvas(240, 80);
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    struct Case { int x; bool dash; };
    for (const Case& c : {Case{74, true}, Case{76, false}, Case{78, true}, Case{82, false}, Case{83, false},
                          Case{175, true}, Case{176, true}, Case{171, false}}) {
        SCOPED_TRACE(c.x);
        EXPECT_TRUE(Near(canvas.At(c.x, 32), c.dash ? kNoGlyph : kWhite)) << std::hex << canvas.At(c.x, 32);
    }

}

// A bend point at grid (13, 10): the cardinal curve passes through pixel (130, 100), where it
// runs level; the straight line is not drawn.
TEST_F(LinkDrawTest, BendPointsMakeACurveThroughThem)
{
    CLink* link = Connect(a, 0, b, 0);
    link->EnsurePoints()->Append(13, 10);
    Canvas canvas(240, 140);
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    EXPECT_TRUE(Near(canvas.At(130, 100), kFloatLink));
    EXPECT_EQ(canvas.At(130, 104), kWhite);
    EXPECT_EQ(canvas.At(130, 30), kWhite);
}

// White (Poly) and pale yellow (View) links take their alternate colours while the window's
// flag is on.
TEST_F(LinkDrawTest, AlternateColoursFollowTheWindowFlag)
{
    auto poly = MakeSymbol(951, {{CT_POLY, 0, 1}, {CT_VIEW, 0, 3}}, {{CT_POLY, 4, 2}, {CT_VIEW, 4, 3}});
    CRecorder* source = new CRecorder(&engine, module, poly.get(), 2, 1);
    CRecorder* sink = new CRecorder(&engine, module, poly.get(), 20, 2);
    Schematic().AddComponent(source);
    Schematic().AddComponent(sink);
    CLink* white = Connect(source, 0, sink, 0);  // (60, 30) to (200, 30)
    CLink* yellow = Connect(source, 1, sink, 1); // (60, 40) to (200, 50)
    CSchematicWndFace window;
    struct Case { bool on; ARGB white, yellow; };
    for (const Case& c : {Case{false, kWhite, OverWhite(0x80FFFF80)},
                          Case{true, OverWhite(0x80C0C0C0), OverWhite(0x80E6E65A)}}) {
        SCOPED_TRACE(c.on);
        window.m_alternateColours = c.on ? 1 : 0;
        engine.m_pSchematicWnd = &window;
        Canvas canvas(240, 80);
        white->Draw(&canvas.g, kZoom, false, 0, 0);
        yellow->Draw(&canvas.g, kZoom, false, 0, 0);
        EXPECT_TRUE(Near(canvas.At(130, 30), c.white));
        EXPECT_TRUE(Near(canvas.At(130, 45), c.yellow));
    }
    engine.m_pSchematicWnd = nullptr;
}

// The line's clip is taken back: a fill afterwards reaches the pin points again.
TEST_F(LinkDrawTest, TheClipIsRestored)
{
    CLink* link = Connect(a, 0, b, 0);
    Canvas canvas(240, 80);
    canvas.g.SetClip(gdip::RectF(10, 10, 220, 60));
    link->Draw(&canvas.g, kZoom, false, 0, 0);
    gdip::SolidBrush red(gdip::Color(0xFFFF0000));
    canvas.g.FillRectangle(&red, 0.0f, 0.0f, 240.0f, 80.0f);
    EXPECT_EQ(canvas.At(60, 30), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(200, 30), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(5, 5), kWhite);
}

// ----- the schematic's painting pass -----

// A black box component C (pixels 120..159 x 20..49) in the link's way, at grid (12, 2).
class SchematicDrawTest : public LinkDrawTest {
protected:
    SchematicDrawTest() : boxSymbol(MakeSymbol(952, {}, {}))
    {
        boxSymbol->SetBounds(0, 0, 4, 3);
        boxSymbol->AddRect(0, 0, 4, 3, CSymbolColour(255, 0, 0, 0));
        box = new CRecorder(&engine, module, boxSymbol.get(), 12, 2);
        Schematic().AddComponent(box);
        link = Connect(a, 0, b, 0);
    }
    ARGB PaintAt(bool componentsFirst, int x, int y, bool noLinks = false)
    {
        Canvas canvas(240, 80);
        Schematic().Draw(&canvas.g, kZoom, {}, {}, false, nullptr, nullptr, false, componentsFirst, noLinks);
        return canvas.At(x, y);
    }

    std::unique_ptr<CSymbol> boxSymbol;
    CRecorder* box = nullptr;
    CLink* link = nullptr;
};

TEST_F(SchematicDrawTest, ComponentsFirstPutsTheLinksOnTop)
{
    const ARGB overBlack = 0xFF006000;  // 0x8000C000 over black
    EXPECT_TRUE(Near(PaintAt(true, 130, 30), overBlack));
    EXPECT_EQ(PaintAt(false, 130, 30), 0xFF000000u);
    EXPECT_TRUE(Near(PaintAt(false, 100, 30), kFloatLink));
    EXPECT_EQ(PaintAt(true, 100, 30, true), kWhite);  // no links
}

TEST_F(SchematicDrawTest, OnlyTheListedComponentsAndTheirLinks)
{
    CArrayT<CInstCustom*> only;
    only.Add(box);
    Canvas canvas(240, 80);
    Schematic().Draw(&canvas.g, kZoom, only, {}, true, nullptr, nullptr, false, false, false);
    EXPECT_EQ(canvas.At(130, 40), 0xFF000000u);
    EXPECT_EQ(canvas.At(100, 30), kWhite);  // the link touches neither listed end

    CArrayT<CInstCustom*> except;
    except.Add(box);
    Canvas rest(240, 80);
    Schematic().Draw(&rest.g, kZoom, {}, except, true, nullptr, nullptr, false, false, false);
    EXPECT_EQ(rest.At(130, 40), kWhite);
    EXPECT_TRUE(Near(rest.At(130, 30), kFloatLink));
}

// With panels as connectors a sub-module draws only its connectors; otherwise its body.
TEST_F(SchematicDrawTest, PanelsAsConnectorsDrawsSubModulesAsTheirPins)
{
    auto* sub = static_cast<CInstModule*>(module->CreateInst(&engine, module, TypeId::Module, 4, 5));
    ASSERT_NE(sub, nullptr);
    Schematic().AddComponent(sub);
    CArrayT<CInstCustom*> only;
    only.Add(sub);
    auto changed = [&](bool panelsAsConnectors) {
        Canvas canvas(240, 120);
        Schematic().Draw(&canvas.g, kZoom, only, {}, false, nullptr, nullptr, panelsAsConnectors, false, true);
        int n = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 240; ++x)
                n += canvas.At(x, y) != kWhite ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(changed(false), 0);  // the module's symbol and caption label
    EXPECT_EQ(changed(true), 0);   // no pins to draw
}

}  // namespace
