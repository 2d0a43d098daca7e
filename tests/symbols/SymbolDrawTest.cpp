// Off-screen renders of symbol elements, pins, glyphs and symbols, probed at pixels worked
// out by hand from the geometry (the placement rules, circle equations and alpha blending),
// not from the drawing code. The canvas is drawn aliased unless a case says otherwise, so
// probes away from an edge are exact; the tolerance is stated per probe (alpha blending
// rounds by up to a step or two).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "symbols/SymbolElement.h"
#include "symbols/SymbolLibrary.h"
#include "tests/platform/graphics/Canvas.h"

using gdip::ARGB;
using zvtest::Canvas;
using zvtest::ColourNear;

namespace {

const ARGB kWhite = 0xFFFFFFFF;
const ARGB kBlack = 0xFF000000;
const ARGB kGreen = 0xFF00FF00;
const ARGB kNone = 0x00000000;  // untouched transparent canvas
const CSymbolColour kInk(255, 0, 0, 0);

// Grey 128 at alpha a over white: 255 - (255 - 128) * a / 255 per channel.
ARGB GreyOverWhite(int alpha)
{
    int v = int(std::lround(255 - 127.0 * alpha / 255));
    return 0xFF000000u | ARGB(v) << 16 | ARGB(v) << 8 | ARGB(v);
}

struct Probe {
    int x, y;
    ARGB colour;
    int tolerance;
};

void ExpectProbes(const Canvas& canvas, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes)
        EXPECT_TRUE(ColourNear(canvas.At(p.x, p.y), p.colour, p.tolerance)) << "at " << p.x << "," << p.y;
}

// True when every pixel still has the background colour.
bool Untouched(const Canvas& canvas, ARGB background = kWhite)
{
    const int width = int(canvas.bitmap.GetWidth()), height = int(canvas.bitmap.GetHeight());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (canvas.At(x, y) != background)
                return false;
        }
    }
    return true;
}

// The pixel nearest the point at `degrees` (clockwise from +x) on the circle.
void OnCircle(double cx, double cy, double r, double degrees, int& x, int& y)
{
    double t = degrees * M_PI / 180;
    x = int(std::lround(cx + r * std::cos(t)));
    y = int(std::lround(cy + r * std::sin(t)));
}

// Share of the 720 points every half degree round the circle that are dark.
double DarkShare(const Canvas& canvas, double cx, double cy, double r)
{
    int dark = 0;
    for (int i = 0; i < 720; ++i) {
        int x, y;
        OnCircle(cx, cy, r, i * 0.5, x, y);
        dark += zvtest::IsDark(canvas.At(x, y)) ? 1 : 0;
    }
    return dark / 720.0;
}

}  // namespace

// A rectangle of alpha a casts a grey shadow of alpha a / 2, 0.4 squares right of and below
// it. Rectangle (1, 1, 2, 2) at zoom 10: shadow at grid (0, 0) covers pixels 14 to 33. On a
// transparent canvas the pixel is the shadow itself; its grey may be off by 2 from 128
// because the canvas stores premultiplied channels (128 * 127 / 255 = 63.75).
TEST(SymbolDraw, ShadowOffsetAndAlpha)
{
    struct Case { int alpha; ARGB shadow; };
    for (const Case& c : {Case{255, 0x7F808080}, Case{128, 0x40808080}}) {
        SCOPED_TRACE(c.alpha);
        Canvas canvas(60, 60, kNone);
        CSymbolRect(CGridRect{1, 1, 2, 2}, CSymbolColour(c.alpha, 0, 0, 0)).DrawShadow(&canvas.g, 10, 0, 0);
        ExpectProbes(canvas, {{14, 14, c.shadow, 2}, {20, 20, c.shadow, 2}, {33, 33, c.shadow, 2},
                              {13, 20, kNone, 0}, {20, 13, kNone, 0}, {34, 20, kNone, 0}, {20, 34, kNone, 0}});
        EXPECT_EQ(canvas.At(20, 20) >> 24, c.shadow >> 24);  // alpha exactly a / 2, rounded down
    }

    // Body and shadow at grid (2, 1): body pixels 30..49 x 20..39, shadow 34..53 x 24..43.
    Canvas canvas(70, 60);
    CSymbolRect rect(CGridRect{1, 1, 2, 2}, kInk);
    rect.DrawShadow(&canvas.g, 10, 2, 1);
    rect.Draw(&canvas.g, 10, 2, 1);
    ExpectProbes(canvas, {{30, 20, kBlack, 0}, {49, 39, kBlack, 0}, {52, 42, GreyOverWhite(127), 2},
                          {53, 43, GreyOverWhite(127), 2}, {51, 22, kWhite, 0}, {32, 42, kWhite, 0},
                          {54, 30, kWhite, 0}, {29, 30, kWhite, 0}});
}

// The corner circles of a rounded rectangle are one grid square (zoom pixels) across
// whatever the rectangle's size: at zoom 10 the top-left corner circle is centred 5 pixels
// in from both edges, radius 5.
TEST(SymbolDraw, RoundedRectangleCornersAreOneSquare)
{
    struct Case { double w, h; };
    for (const Case& c : {Case{6, 4}, Case{16, 12}}) {
        SCOPED_TRACE(c.w);
        Canvas canvas(200, 160);
        CSymbolRoundRect shape(CGridRect{1, 1, c.w, c.h}, kInk);
        shape.Draw(&canvas.g, 10, 0, 0);
        const int right = int(10 + 10 * c.w), bottom = int(10 + 10 * c.h);  // exclusive
        ExpectProbes(canvas, {
            {11, 11, kWhite, 0}, {12, 12, kBlack, 0},                            // top-left: 5.7 and 4.2 from (15, 15)
            {right - 1, bottom - 1, kWhite, 0}, {right - 3, bottom - 3, kBlack, 0},
            {right - 1, 11, kWhite, 0}, {11, bottom - 1, kWhite, 0},
            {(10 + right) / 2, 10, kBlack, 0}, {(10 + right) / 2, 9, kWhite, 0},  // straight top edge
            {10, (10 + bottom) / 2, kBlack, 0}, {9, (10 + bottom) / 2, kWhite, 0},
        });
    }
    // The shadow has the same corners, 4 pixels lower right, half the alpha.
    Canvas canvas(100, 80);
    CSymbolRoundRect(CGridRect{1, 1, 6, 4}, kInk).DrawShadow(&canvas.g, 10, 0, 0);
    ExpectProbes(canvas, {{15, 15, kWhite, 0}, {16, 16, GreyOverWhite(127), 2}, {40, 14, GreyOverWhite(127), 2},
                          {40, 13, kWhite, 0}, {73, 53, kWhite, 0}, {71, 51, GreyOverWhite(127), 2}});
}

// Disc (1, 1, 4, 4) at zoom 10: circle centred (30, 30), radius 20; its shadow centred (34, 34).
TEST(SymbolDraw, DiscAndItsShadow)
{
    Canvas canvas(80, 80);
    CSymbolDisc disc(CGridRect{1, 1, 4, 4}, kInk);
    disc.DrawShadow(&canvas.g, 10, 0, 0);
    disc.Draw(&canvas.g, 10, 0, 0);
    ExpectProbes(canvas, {{30, 30, kBlack, 0}, {43, 43, kBlack, 0}, {15, 45, kWhite, 0},
                          {47, 47, GreyOverWhite(127), 2}, {49, 49, kWhite, 0}, {12, 12, kWhite, 0}});

    // Scaled: the same rectangle at scale 10 about (100, 0) puts the circle at (130, 30).
    Canvas scaled(160, 60);
    disc.DrawScaled(&scaled.g, 10, 100, 0);
    ExpectProbes(scaled, {{130, 30, kBlack, 0}, {30, 30, kWhite, 0}, {145, 45, kWhite, 0}});
}

// Line (1, 1) by (4, 0), pen 0.4, at zoom 10 and grid (2, 3): (30, 40) to (70, 40), 4 pixels
// wide with round caps reaching 2 pixels past each end. Lines and arcs cast no shadow.
TEST(SymbolDraw, LinesHaveRoundCapsAndNoShadow)
{
    Canvas canvas(100, 60);
    CSymbolLine line(1, 1, 4, 0, 0.4, kInk);
    line.Draw(&canvas.g, 10, 2, 3);
    ExpectProbes(canvas, {{50, 40, kBlack, 0}, {50, 39, kBlack, 0}, {50, 41, kBlack, 0}, {50, 43, kWhite, 0},
                          {50, 37, kWhite, 0}, {29, 40, kBlack, 0}, {71, 40, kBlack, 0}, {27, 40, kWhite, 0},
                          {73, 40, kWhite, 0}});

    // The end point is zoom * x + zoom * (dx + ex): a vertical line (1, 1) by (0, 3).
    Canvas vertical(40, 60);
    CSymbolLine(1, 1, 0, 3, 0.4, kInk).Draw(&vertical.g, 10, 0, 0);
    ExpectProbes(vertical, {{10, 25, kBlack, 0}, {10, 41, kBlack, 0}, {10, 44, kWhite, 0}, {10, 6, kWhite, 0}});

    // Scaled about (20, 10) at scale 5: (25, 15) to (25, 30), 2 pixels wide.
    Canvas scaled(40, 40);
    CSymbolLine(1, 1, 0, 3, 0.4, kInk).DrawScaled(&scaled.g, 5, 20, 10);
    ExpectProbes(scaled, {{25, 22, kBlack, 0}, {25, 12, kWhite, 0}, {25, 33, kWhite, 0}, {22, 22, kWhite, 0}});

    Canvas shadows(100, 60);
    line.DrawShadow(&shadows.g, 10, 2, 3);
    CSymbolArc(0, 360, CGridRect{1, 1, 3, 3}, 0.3, kInk).DrawShadow(&shadows.g, 10, 0, 0);
    EXPECT_TRUE(Untouched(shadows));
}

// Arc of the circle in (1, 1, 8, 8) at zoom 20 (centre (100, 100), radius 80, pen 6) from 0
// degrees sweeping 90 clockwise: the lower right quarter only.
TEST(SymbolDraw, ArcCoversItsSweep)
{
    Canvas canvas(200, 200);
    CSymbolArc(0, 90, CGridRect{1, 1, 8, 8}, 0.3, kInk).Draw(&canvas.g, 20, 0, 0);
    std::vector<Probe> probes;
    for (double degrees : {5.0, 45.0, 85.0}) {
        int x, y;
        OnCircle(100, 100, 80, degrees, x, y);
        probes.push_back({x, y, kBlack, 0});
    }
    for (double degrees : {-45.0, 135.0, 225.0, 100.0}) {
        int x, y;
        OnCircle(100, 100, 80, degrees, x, y);
        probes.push_back({x, y, kWhite, 0});
    }
    ExpectProbes(canvas, probes);
}

// Ellipse (1, 1, 8, 8) at zoom 20: circle centred (100, 100), radius 80, pen 0.3 = 6 pixels.
// A dotted pen is on 6 and off 6 pixels, so about half the circle is dark; a dash {3, 1}
// about three quarters; a name that is none of the five styles draws solid.
TEST(SymbolDraw, EllipseDashStyleByName)
{
    struct Case { const char* name; double low, high; };
    const Case cases[] = {
        {"dot", 0.4, 0.6}, {"dash", 0.65, 0.85}, {"solid", 1.0, 1.0}, {"dashStyleSolid", 1.0, 1.0},
        {"Dot", 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(200, 200);
        CSymbolEllipse ellipse(CGridRect{1, 1, 8, 8}, 0.3, kInk, c.name);
        ellipse.Draw(&canvas.g, 20, 0, 0);
        double share = DarkShare(canvas, 100, 100, 80);
        EXPECT_GE(share, c.low);
        EXPECT_LE(share, c.high);
        // Nothing off the ring.
        ExpectProbes(canvas, {{100, 100, kWhite, 0}, {100, 10, kWhite, 0}, {100, 15, kWhite, 0}});
    }

    // The figure starts at 0 degrees: the first dot covers the first 6 pixels of arc (0 to
    // 4.3 degrees), the first gap the next 6 (4.3 to 8.6 degrees).
    Canvas dotted(200, 200);
    CSymbolEllipse(CGridRect{1, 1, 8, 8}, 0.3, kInk, "dot").Draw(&dotted.g, 20, 0, 0);
    int x, y;
    OnCircle(100, 100, 80, 2.0, x, y);
    EXPECT_TRUE(zvtest::IsDark(dotted.At(x, y)));
    OnCircle(100, 100, 80, 6.5, x, y);
    EXPECT_TRUE(zvtest::IsWhite(dotted.At(x, y)));

    // Scaled it is always solid: scale 20 about the origin gives the same circle.
    Canvas scaled(200, 200);
    CSymbolEllipse(CGridRect{1, 1, 8, 8}, 0.3, kInk, "dot").DrawScaled(&scaled.g, 20, 0, 0);
    EXPECT_EQ(DarkShare(scaled, 100, 100, 80), 1.0);
}

// The shadow of a dotted ring is a solid ring of half the alpha, centred 8 pixels lower
// right: probed on its lower part (60 to 120 degrees).
TEST(SymbolDraw, EllipseShadowIsSolidGrey)
{
    Canvas canvas(200, 200);
    CSymbolEllipse(CGridRect{1, 1, 8, 8}, 0.3, kInk, "dot").DrawShadow(&canvas.g, 20, 0, 0);
    std::vector<Probe> probes;
    for (double degrees = 60; degrees <= 120; degrees += 2) {
        int x, y;
        OnCircle(108, 108, 80, degrees, x, y);
        probes.push_back({x, y, GreyOverWhite(127), 2});
    }
    probes.push_back({108, 108, kWhite, 0});
    ExpectProbes(canvas, probes);
}

// Text box (1, 1, 10, 2) at zoom 10: pixels (10, 10, 100, 20); the tab has a straight left
// side and a half-circle right end centred (100, 20), radius 10.
TEST(SymbolDraw, TextOverItsTab)
{
    const CGridRect box{1, 1, 10, 2};
    // A visible tab.
    {
        Canvas canvas(140, 50);
        CSymbolText text("Hi", "Arial", 0.8, box, CSymbolColour(255, 200, 0, 0), kInk);
        text.Draw(&canvas.g, 10, 0, 0);
        const ARGB red = 0xFFC80000;
        ExpectProbes(canvas, {{10, 10, red, 0}, {10, 29, red, 0}, {9, 20, kWhite, 0}, {30, 9, kWhite, 0},
                              {30, 30, kWhite, 0}, {108, 20, red, 0}, {108, 12, kWhite, 0}, {108, 28, kWhite, 0},
                              {111, 20, kWhite, 0}});
    }

    // An invisible tab shows only the text (grey levels, no red): centred in the box (x 60,
    // y 20 + 0.6), in font points: 0.8 * zoom = 8 points = 10.7 pixels, so the capitals
    // (about 0.7 em) stand about 7.5 pixels high; drawn as pixels they would be 5.6.
    Canvas canvas(140, 50);
    CSymbolText text("HH", "Arial", 0.8, box, CSymbolColour(0, 200, 0, 0), kInk);
    text.Draw(&canvas.g, 10, 0, 0);
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1, count = 0;
    double sumX = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 140; ++x) {
            ARGB c = canvas.At(x, y);
            if (zvtest::IsWhite(c))
                continue;
            EXPECT_TRUE(zvtest::IsDark(c) || (c & 0xFF) == ((c >> 16) & 0xFF)) << "not ink: " << x << "," << y;
            if (!zvtest::IsDark(c))
                continue;
            ++count;
            sumX += x;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    ASSERT_GT(count, 10);
    EXPECT_NEAR(sumX / count, 60, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 20.6, 3);
    EXPECT_NEAR(maxY - minY + 1, 7.5, 1.2);
    EXPECT_GE(minX, 10);
    EXPECT_LT(maxX, 110);

    // Its shadow is an opaque grey tab at (14, 14, 100, 20), right end centred (104, 24).
    Canvas shadow(140, 50);
    text.DrawShadow(&shadow.g, 10, 0, 0);
    const ARGB grey = 0xFF808080;
    ExpectProbes(shadow, {{14, 14, grey, 0}, {60, 25, grey, 0}, {60, 33, grey, 0}, {112, 24, grey, 0},
                          {13, 20, kWhite, 0}, {60, 34, kWhite, 0}, {112, 16, kWhite, 0}, {115, 24, kWhite, 0}});
}

// The glyph of Template (key 21): disc (-0.9, -0.9, 1.8, 1.8) in 0xFF404040 and a ring on
// it, pen 0.3, in black at alpha 128. Through an input pin at grid (5, 5), zoom 20: centre
// (100, 100), disc radius 18, ring from radius 15 to 21.
TEST(SymbolDraw, PinDrawsItsGlyphAndShadow)
{
    const CSymbolInPin* pin = SymbolLibrary().GetInputPrototype(CT_TEMPLATE);
    ASSERT_NE(pin, nullptr);
    const ARGB ringOverWhite = 0xFF7F7F7F;  // 255 * (1 - 128/255)
    const ARGB ringOverDisc = 0xFF202020;   // 64 * (1 - 128/255)
    Canvas canvas(200, 200);
    pin->Draw(&canvas.g, 20, 5, 5);
    ExpectProbes(canvas, {{100, 100, 0xFF404040, 0}, {110, 100, 0xFF404040, 0}, {100, 84, ringOverDisc, 2},
                          {120, 100, ringOverWhite, 2}, {100, 80, ringOverWhite, 2}, {125, 100, kWhite, 0},
                          {100, 75, kWhite, 0}});

    // Shadow at (5, 5): the disc's at alpha 127 and the ring's at 64, centred (108, 108).
    Canvas shadow(200, 200);
    pin->DrawShadow(&shadow.g, 20, 5, 5);
    ExpectProbes(shadow, {{108, 108, GreyOverWhite(127), 2}, {100, 100, GreyOverWhite(127), 2},
                          {128, 108, GreyOverWhite(64), 2}, {133, 108, kWhite, 0}});

    // A pin without glyph draws nothing.
    Canvas empty(40, 40);
    CSymbolInPin bare(CT_FLOAT, 0, 0, "x", nullptr);
    bare.Draw(&empty.g, 20, 1, 1);
    bare.DrawShadow(&empty.g, 20, 1, 1);
    EXPECT_TRUE(Untouched(empty));
}

// DrawTypeGlyph fits the glyph into the box: box (10, 20, 100, 60) gives scale 30 about
// (60, 50); the Template disc has radius 27, its ring runs from 22.5 to 31.5.
TEST(SymbolDraw, TypeGlyphFitsTheBox)
{
    Canvas canvas(140, 100);
    DrawTypeGlyph(&canvas.g, 21, 10, 20, 100, 60);
    ExpectProbes(canvas, {{60, 50, 0xFF404040, 0}, {75, 50, 0xFF404040, 0}, {89, 50, 0xFF7F7F7F, 2},
                          {60, 25, 0xFF202020, 2}, {95, 50, kWhite, 0}, {60, 17, kWhite, 0}});

    // Mem (36): block (-0.9, -0.5, 1.8, 1) in black with grey border lines, pen 0.3; in the
    // box (0, 0, 100, 100) at scale 50: block (5, 25, 90, 50), top border from y 17.5 to 32.5.
    Canvas mem(100, 100);
    DrawTypeGlyph(&mem.g, 36, 0, 0, 100, 100);
    ExpectProbes(mem, {{50, 50, kBlack, 0}, {50, 20, 0xFF808080, 0}, {50, 30, 0xFF808080, 0},
                       {50, 15, kWhite, 0}, {50, 85, kWhite, 0}});

    // The two Poly glyphs draw the same picture.
    Canvas in(60, 60), out(60, 60);
    DrawTypeGlyph(&in.g, 5, 0, 0, 60, 60);
    DrawTypeGlyph(&out.g, 6, 0, 0, 60, 60);
    EXPECT_FALSE(Untouched(in));
    bool same = true;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            same = same && in.At(x, y) == out.At(x, y);
    EXPECT_TRUE(same);

    // Keys without a glyph and boxes without area draw nothing.
    struct Case { int key; float w, h; };
    for (const Case& c : {Case{0, 40, 40}, Case{45, 40, 40}, Case{-1, 40, 40}, Case{21, 0, 40}, Case{21, 40, -4}}) {
        SCOPED_TRACE(c.key);
        Canvas blank(50, 50);
        DrawTypeGlyph(&blank.g, c.key, 5, 5, c.w, c.h);
        EXPECT_TRUE(Untouched(blank));
    }
}

// A symbol draws its elements in list order at its grid position; pins are not drawn.
TEST(SymbolDraw, SymbolDrawsElementsInOrder)
{
    CSymbol symbol(&SymbolLibrary());
    symbol.AddRect(0, 0, 4, 2, CSymbolColour(255, 255, 0, 0));
    symbol.AddRect(1, 0, 2, 2, CSymbolColour(255, 0, 0, 255));
    symbol.AddInput(CT_FLOAT, 0, 1);
    symbol.AddOutput(CT_FLOAT, 4, 1);

    // At grid (1, 1), zoom 10: red 10..49 x 10..29, blue 20..39 on top.
    Canvas canvas(80, 60);
    symbol.Draw(&canvas.g, 10, 1, 1, "caption", 1.5f);
    ExpectProbes(canvas, {{15, 15, 0xFFFF0000, 0}, {25, 15, 0xFF0000FF, 0}, {45, 15, 0xFFFF0000, 0},
                          {10, 20, 0xFFFF0000, 0}, {9, 20, kWhite, 0}, {50, 20, kWhite, 0}});

    // Shadows: each at alpha 127 and 4 pixels lower right; where both lie, twice.
    Canvas shadow(80, 60);
    symbol.DrawShadow(&shadow.g, 10, 1, 1);
    const double clear = 1 - 127.0 / 255;  // what one shadow lets through
    const ARGB twice = ARGB(std::lround(128 + 127 * clear * clear)) * 0x010101u | 0xFF000000u;
    ExpectProbes(shadow, {{50, 32, GreyOverWhite(127), 2}, {30, 32, twice, 2}, {13, 20, kWhite, 0}});

    // Pins alone draw nothing.
    CSymbol pinsOnly(&SymbolLibrary());
    pinsOnly.AddInput(CT_FLOAT, 0, 1);
    Canvas empty(40, 40);
    pinsOnly.Draw(&empty.g, 10, 1, 1);
    pinsOnly.DrawShadow(&empty.g, 10, 1, 1);
    EXPECT_TRUE(Untouched(empty));
}

// The selection frame: a 3-pixel pure green line through the truncated corners, aliased
// whatever the caller's smoothing mode, which it leaves as it was.
TEST(SymbolDraw, BoundsFrame)
{
    CSymbol symbol(&SymbolLibrary());
    symbol.SetBounds(-1, 0, 6, 2);
    // Grid (3, 2), zoom 10: left 20, top 20, right 80, bottom 40.
    Canvas canvas(100, 60);
    canvas.g.SetSmoothingMode(gdip::SmoothingModeAntiAlias);
    symbol.DrawBoundsGdi(&canvas.g, 10, 3, 2);
    EXPECT_EQ(canvas.g.GetSmoothingMode(), gdip::SmoothingModeAntiAlias);
    ExpectProbes(canvas, {{50, 19, kGreen, 0}, {50, 20, kGreen, 0}, {50, 21, kGreen, 0}, {50, 18, kWhite, 0},
                          {50, 22, kWhite, 0}, {50, 39, kGreen, 0}, {50, 41, kGreen, 0}, {50, 42, kWhite, 0},
                          {19, 30, kGreen, 0}, {21, 30, kGreen, 0}, {22, 30, kWhite, 0}, {18, 30, kWhite, 0},
                          {79, 30, kGreen, 0}, {81, 30, kGreen, 0}, {82, 30, kWhite, 0}, {50, 30, kWhite, 0},
                          {20, 20, kGreen, 0}, {21, 21, kGreen, 0}, {18, 18, kWhite, 0}});

    // Fractions truncate: bounds (0.5, 0.3, 3, 2.3) at grid (1, 1), zoom 7: left trunc(10.5)
    // = 10, top trunc(9.1) = 9, right trunc(31.5) = 31, bottom trunc(25.2) = 25.
    symbol.SetBounds(0.5f, 0.3f, 3, 2.3f);
    Canvas fractions(50, 40);
    symbol.DrawBoundsGdi(&fractions.g, 7, 1, 1);
    ExpectProbes(fractions, {{20, 8, kGreen, 0}, {20, 10, kGreen, 0}, {20, 7, kWhite, 0}, {20, 11, kWhite, 0},
                             {9, 17, kGreen, 0}, {11, 17, kGreen, 0}, {8, 17, kWhite, 0}, {12, 17, kWhite, 0},
                             {30, 17, kGreen, 0}, {32, 17, kGreen, 0}, {33, 17, kWhite, 0},
                             {20, 24, kGreen, 0}, {20, 26, kGreen, 0}, {20, 27, kWhite, 0}});
}

// Every catalog symbol, its shadow, its pins and frame, and every type glyph draw without a
// failure reported by the drawing layer (fonts found, no invalid geometry).
TEST(SymbolDraw, WholeCatalogDraws)
{
    Canvas canvas(400, 400);
    for (int id = 0; id < kBuiltSymbolCount; ++id) {
        const CSymbol* symbol = GetSymbol(id);
        if (!symbol)
            continue;
        SCOPED_TRACE(id);
        symbol->DrawShadow(&canvas.g, 8, 2, 2);
        symbol->Draw(&canvas.g, 8, 2, 2);
        for (int i = 0; i < symbol->GetInputCount(); ++i) {
            const CSymbolInPin* pin = symbol->GetInput(i);
            pin->DrawShadow(&canvas.g, 8, pin->GetOffsetX(2), pin->GetOffsetY(2));
            pin->Draw(&canvas.g, 8, float(2 + pin->GetX()), float(2 + pin->GetY()));
        }
        for (int i = 0; i < symbol->GetOutputCount(); ++i) {
            const CSymbolOutPin* pin = symbol->GetOutput(i);
            pin->DrawShadow(&canvas.g, 8, pin->GetOffsetX(2), pin->GetOffsetY(2));
            pin->Draw(&canvas.g, 8, float(2 + pin->GetX()), float(2 + pin->GetY()));
        }
        symbol->DrawBoundsGdi(&canvas.g, 8, 2, 2);
        EXPECT_EQ(canvas.g.GetLastStatus(), gdip::Ok);
    }
    for (int key = 1; key < kConnTypeNameCount; ++key) {
        SCOPED_TRACE(key);
        DrawTypeGlyph(&canvas.g, key, 2, 2, 16, 16);
        EXPECT_EQ(canvas.g.GetLastStatus(), gdip::Ok);
    }
}
