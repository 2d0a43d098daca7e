/*
 * Checks the drawing rules of single symbol elements without drawing anything: colours and shadow
 * colours, dash names, and the arithmetic that turns grid squares into pixels. Elements are built
 * as temporaries and asked for a shadow colour, while placement and glyph fitting are free
 * functions fed plain numbers. The tests share only a constant rectangle and a helper that unwraps
 * the shadow colour, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "symbols/SymbolElement.h"
#include "symbols/SymbolLibrary.h"

namespace {

const CGridRect kRect{1, 2, 3, 4};

CSymbolColour ShadowOf(const CSymbolElement& e)
{
    // A function that returns a value cannot use ASSERT_TRUE, so a missing shadow is recorded as a
    // failure and the comparison in the caller still runs.
    CSymbolColour c;
    EXPECT_TRUE(e.GetShadowColour(c));
    return c;
}

}  // namespace

TEST(SymbolElement, ShadowsAreGreyWithHalfTheAlpha)
{
    // Halving drops the fraction: 255 gives 127 and 201 gives 100. Alpha 1 gives 0, yet the
    // element still reports a shadow.
    EXPECT_EQ(ShadowOf(CSymbolRect(kRect, CSymbolColour(255, 10, 20, 30))), CSymbolColour(127, 128, 128, 128));
    EXPECT_EQ(ShadowOf(CSymbolRect(kRect, CSymbolColour(128, 10, 20, 30))), CSymbolColour(64, 128, 128, 128));
    EXPECT_EQ(ShadowOf(CSymbolRoundRect(kRect, CSymbolColour(201, 0, 0, 0))), CSymbolColour(100, 128, 128, 128));
    EXPECT_EQ(ShadowOf(CSymbolDisc(kRect, CSymbolColour(1, 0, 0, 0))), CSymbolColour(0, 128, 128, 128));
    EXPECT_EQ(ShadowOf(CSymbolEllipse(kRect, 0.3, CSymbolColour(128, 0, 0, 0), "dot")),
              CSymbolColour(64, 128, 128, 128));
}

TEST(SymbolElement, TextShadowIsOpaqueEvenOverAnInvisibleTab)
{
    CSymbolText text("x", "Arial", 0.8, kRect, CSymbolColour(0, 0, 0, 0), CSymbolColour(255, 255, 255, 255));
    EXPECT_EQ(ShadowOf(text), CSymbolColour(255, 128, 128, 128));
}

TEST(SymbolElement, LinesAndArcsCastNoShadow)
{
    CSymbolColour c;
    EXPECT_FALSE(CSymbolLine(0, 0, 1, 1, 0.2, CSymbolColour(255, 1, 2, 3)).GetShadowColour(c));
    EXPECT_FALSE(CSymbolArc(0, 90, kRect, 0.2, CSymbolColour(255, 1, 2, 3)).GetShadowColour(c));
}

TEST(SymbolElement, DashStylesByName)
{
    struct Case { const char* name; int style; };
    // Names match exactly, including case and trailing spaces; anything else falls back to 0, the
    // solid style.
    const Case cases[] = {
        {"solid", 0}, {"dash", 1}, {"dot", 2}, {"dashdot", 3}, {"dashdotdot", 4},
        {"dashStyleSolid", 0}, {"Dot", 0}, {"", 0}, {"dot ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DashStyleFromName(c.name), c.style);
    }
}

TEST(SymbolElement, Placements)
{
    // The offset is in squares and is added before scaling: x = (1 + 5) * 10 = 60, y = (2 + 6) *
    // 10 = 80.
    CPixelRect draw = PlaceForDraw(kRect, 10, 5, 6);
    EXPECT_FLOAT_EQ(draw.x, 60);
    EXPECT_FLOAT_EQ(draw.y, 80);
    EXPECT_FLOAT_EQ(draw.width, 30);
    EXPECT_FLOAT_EQ(draw.height, 40);

    // The shadow lies 0.4 squares right of and below the element.
    CPixelRect shadow = PlaceShadow(kRect, 10, 5, 6);
    EXPECT_FLOAT_EQ(shadow.x, 64);
    EXPECT_FLOAT_EQ(shadow.y, 84);
    EXPECT_FLOAT_EQ(shadow.width, 30);
    EXPECT_FLOAT_EQ(shadow.height, 40);

    // Here the origin is already in pixels and is not scaled: x = 100 - 0.9 * 8 = 92.8.
    CPixelRect scaled = PlaceScaled(CGridRect{-0.9, -0.9, 1.8, 1.8}, 8, 100, 50);
    EXPECT_FLOAT_EQ(scaled.x, 92.8f);
    EXPECT_FLOAT_EQ(scaled.y, 42.8f);
    EXPECT_FLOAT_EQ(scaled.width, 14.4f);
    EXPECT_FLOAT_EQ(scaled.height, 14.4f);
}

TEST(SymbolElement, TypeGlyphBoxFit)
{
    double scale, cx, cy;
    // The centre is the box corner plus half its side, 2 + 16 / 2 = 10. A zero or negative side is
    // refused.
    ASSERT_TRUE(FitTypeGlyph(2, 2, 16, 16, scale, cx, cy));
    EXPECT_DOUBLE_EQ(scale, 8);
    EXPECT_DOUBLE_EQ(cx, 10);
    EXPECT_DOUBLE_EQ(cy, 10);
    ASSERT_TRUE(FitTypeGlyph(0, 0, 20, 10, scale, cx, cy));
    EXPECT_DOUBLE_EQ(scale, 5);  // half the smaller side
    EXPECT_FALSE(FitTypeGlyph(0, 0, 0, 10, scale, cx, cy));
    EXPECT_FALSE(FitTypeGlyph(0, 0, 10, -4, scale, cx, cy));
}

TEST(SymbolElement, ColourChannelsCombineIntoArgb)
{
    EXPECT_EQ(CSymbolColour(128, 0, 192, 0).ToArgb(), 0x8000C000u);
    EXPECT_EQ(CSymbolColour(255, 64, 64, 64).ToArgb(), 0xFF404040u);
    EXPECT_EQ(CSymbolColour(0x1FF, 0x100, 0, 0x2AB).ToArgb(), 0xFF0000ABu);  // low bytes only
    // Float channels are truncated, not rounded, so 255.9 becomes 255 and 0.5 becomes 0.
    EXPECT_EQ(CSymbolColour::FromFloats(255.9f, 0.5f, 96.2f, 10), CSymbolColour(255, 0, 96, 10));
}
