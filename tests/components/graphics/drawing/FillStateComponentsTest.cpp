// "Loop", "Clip", "Smooth" and the gradient fills on View chains: what the chain behind them
// sees and draws, that the drawing state is put back, and gradient colours against a numpy
// model of the fill.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "components/graphics/drawing/FillStateComponents.h"
#include "components/graphics/drawing/TransformComponents.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// A chain member that keeps the drawing state it found (clip probed at a few points, world
// transform, smoothing mode, text hint) and, when linked to a Float on input 1, the value it
// read there with the trigger's call id.
class CStateProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    struct SSeen {
        gdip::SmoothingMode smoothing;
        gdip::TextRenderingHint hint;
        float world[6];
    };
    std::vector<SSeen> m_seen;
    std::vector<float> m_values;
    void L2R_Draw(int, gdip::Graphics* graphics, float, float, float, short, CInstCustom*, gdip::RectF*) override
    {
        SSeen s;
        s.smoothing = graphics->GetSmoothingMode();
        s.hint = graphics->GetTextRenderingHint();
        gdip::Matrix m;
        graphics->GetTransform(&m);
        m.GetElements(s.world);
        m_seen.push_back(s);
    }
    void L2R_TriggerId(int callId, short i) override { m_values.push_back(GetInput(0)->GetFloat(callId)); }
};

// Paints the whole surface in its colour (whatever the clip lets through).
class CPainter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_Draw(int, gdip::Graphics* graphics, float, float, float, short, CInstCustom*, gdip::RectF*) override
    {
        gdip::SolidBrush brush{gdip::Color(kRed)};
        graphics->FillRectangle(&brush, -1000.0f, -1000.0f, 3000.0f, 3000.0f);
    }
};

class FillStateTest : public ViewChainFixture {
protected:
    FillStateTest()
        : stringSymbol(MakeSymbol(986, {}, {{CT_STRING, 4, 0}})),
          booleanSymbol(MakeSymbol(987, {}, {{CT_BOOLEAN, 4, 0}})),
          floatSinkSymbol(MakeSymbol(988, {{CT_FLOAT, 0, 0}}, {{CT_VIEW, 4, 0}}))
    {
    }
    modeltest::CValueSource* TextInto(CInstCustom* target, int k, const char* text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        source->m_string = text;
        Wire(sub, source, 0, target, k);
        return source;
    }
    modeltest::CValueSource* BooleanInto(CInstCustom* target, int k, bool value)
    {
        auto* source = Place<modeltest::CValueSource>(sub, booleanSymbol.get());
        source->m_bool = value;
        Wire(sub, source, 0, target, k);
        return source;
    }
    CStateProbe* StateAfter(CInstCustom* from)
    {
        auto* probe = Place<CStateProbe>(sub, viewSinkSymbol.get());
        Wire(sub, from, 0, probe, 0);
        return probe;
    }
    static DWORD PixelOf(gdip::Bitmap& image, int x, int y)
    {
        gdip::Color c;
        image.GetPixel(x, y, &c);
        return c.GetValue();
    }

    std::unique_ptr<CSymbol> stringSymbol;
    std::unique_ptr<CSymbol> booleanSymbol;
    std::unique_ptr<CSymbol> floatSinkSymbol;
};

// ----- Loop -----

TEST_F(FillStateTest, LoopDrawsTheChainOncePerValueWithoutTheDrawContext)
{
    struct Case {
        const char* name;
        float start, step, end;
        size_t passes;
        std::vector<float> values;  // the first ones read behind it
    };
    const Case cases[] = {
        {"0 to 3 by 1", 0, 1, 3, 3, {0, 1, 2}},
        {"0.5 to 2 by 0.5", 0.5f, 0.5f, 2, 3, {0.5f, 1, 1.5f}},
        {"step 0", 0, 0, 3, CInstLoop::kMaxPasses, {0, 0, 0}},
        {"negative step", 1, -1, 3, CInstLoop::kMaxPasses, {1, 0, -1}},
        {"1000 steps", 0, 1, 1000, 1000, {0, 1, 2}},
        {"Start = End", 5, 1, 5, 0, {}},
        {"Start > End", 6, 1, 5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto* loop = MakeId<CInstLoop>(TypeId::Loop);
        FloatInto(loop, 1, c.start);
        FloatInto(loop, 2, c.step);
        FloatInto(loop, 3, c.end);
        CChainProbe* behind = ProbeAfter(loop, "p");
        // Reads the current value on output 1 with each trigger's call id.
        auto* reader = Place<CStateProbe>(sub, floatSinkSymbol.get());
        Wire(sub, loop, 1, reader, 0);

        gdip::Bitmap image(8, 8);
        gdip::Graphics graphics(&image);
        gdip::RectF clip(0, 0, 8, 8);
        loop->L2R_Draw(4242, &graphics, 1, 2, 8, 0, loop, &clip);

        ASSERT_EQ(log.size(), c.passes);
        for (const std::string& entry : log)
            EXPECT_EQ(entry, "p draw 4242 1 2 8 clip");  // the draw's own id and no context
        ASSERT_EQ(reader->m_values.size(), c.passes);
        for (size_t k = 0; k < c.values.size(); ++k)
            EXPECT_EQ(reader->m_values[k], c.values[k]) << "pass " << k;
        (void)behind;
    }
}

// ----- Clip -----

// The surface's clip is the left half B = x < 20 of a 40 x 40 image; the Area A is
// {10, 10, 20, 20} at scale 1. A painter behind the Clip fills everything it is let.
TEST_F(FillStateTest, ClipCombinesTheAreaByTheModeAndPutsTheClipBack)
{
    struct Case {
        int mode;
        const char* combine;
        bool inBoth, inAOnly, inBOnly, inNeither;
    };
    const Case cases[] = {
        {-1, "intersect", true, false, false, false}, {0, "intersect", true, false, false, false},
        {1, "union", true, true, true, false},        {2, "complement", false, true, false, false},
        {3, "exclude", false, false, true, false},    {4, "xor", false, true, true, false},
        {7, "xor", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " (" << c.combine << ")");
        auto* clip = MakeId<CInstClip>(TypeId::Clip);
        AreaInto(clip, 1, {10, 10, 20, 20});
        IntInto(clip, 2, c.mode);
        auto* painter = Place<CPainter>(sub, viewSinkSymbol.get());
        Wire(sub, clip, 0, painter, 0);

        gdip::Bitmap image(40, 40);
        gdip::Graphics graphics(&image);
        graphics.SetClip(gdip::RectF(0, 0, 20, 40));
        clip->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 1, 0, nullptr, nullptr);

        auto painted = [&](int x, int y) { return PixelOf(image, x, y) == kRed; };
        EXPECT_EQ(painted(15, 15), c.inBoth);
        EXPECT_EQ(painted(25, 15), c.inAOnly);
        EXPECT_EQ(painted(5, 35), c.inBOnly);
        EXPECT_EQ(painted(35, 35), c.inNeither);
        // The clip after the chain returns is B again.
        for (auto p : {std::pair<float, float>{15, 15}, {25, 15}, {5, 35}, {35, 35}, {19.5f, 5}, {20.5f, 5}})
            EXPECT_EQ(graphics.IsVisible(p.first, p.second), p.first < 20) << p.first << ", " << p.second;
    }
}

TEST_F(FillStateTest, ClipWithoutAnAreaDrawsEverythingBehindUnclipped)
{
    auto* clip = MakeId<CInstClip>(TypeId::Clip);
    IntInto(clip, 2, 0);
    auto* painter = Place<CPainter>(sub, viewSinkSymbol.get());
    Wire(sub, clip, 0, painter, 0);
    gdip::Bitmap image(40, 40);
    gdip::Graphics graphics(&image);
    clip->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(PixelOf(image, 0, 0), kRed);
    EXPECT_EQ(PixelOf(image, 39, 39), kRed);
}

// ----- the drawing state put back -----

// Clip -> Smooth on -> Scale -> Rotate -> Translate -> (first link) Smooth off -> probe 1,
// (second link) probe 2: the inner Smooth affects only probe 1, and everything the surface
// had before reads back equal once the chain returns.
TEST_F(FillStateTest, TheDrawingStateReadsBackEqualAfterTheChain)
{
    auto* clip = MakeId<CInstClip>(TypeId::Clip);
    AreaInto(clip, 1, {2, 2, 10, 10});
    IntInto(clip, 2, 1);
    auto* smooth = MakeId<CInstSmooth>(TypeId::Smooth);
    Wire(sub, clip, 0, smooth, 0);
    BooleanInto(smooth, 1, true);
    auto* scale = MakeId<CInstScale>(TypeId::Scale);
    Wire(sub, smooth, 0, scale, 0);
    FloatInto(scale, 1, 2);
    FloatInto(scale, 2, 0.5f);
    auto* rotate = MakeId<CInstRotate>(TypeId::Rotate);
    Wire(sub, scale, 0, rotate, 0);
    FloatInto(rotate, 1, 3);
    FloatInto(rotate, 2, 4);
    FloatInto(rotate, 3, 30);
    auto* translate = MakeId<CInstTranslate>(TypeId::Translate);
    Wire(sub, rotate, 0, translate, 0);
    FloatInto(translate, 1, 1);
    FloatInto(translate, 2, -2);
    auto* off = MakeId<CInstSmooth>(TypeId::Smooth);
    Wire(sub, translate, 0, off, 0);
    CStateProbe* inner = StateAfter(off);
    CStateProbe* outer = StateAfter(translate);

    gdip::Bitmap image(64, 64);
    gdip::Graphics graphics(&image);
    graphics.SetSmoothingMode(gdip::SmoothingModeHighQuality);
    graphics.SetTextRenderingHint(gdip::TextRenderingHintClearTypeGridFit);
    const gdip::Matrix before(1.5f, 0.25f, -0.5f, 1.0f, 7, 9);
    graphics.SetTransform(&before);
    graphics.SetClip(gdip::RectF(0, 0, 10, 10));
    std::vector<bool> visibleBefore;
    for (int y = -4; y < 40; y += 3)
        for (int x = -4; x < 40; x += 3)
            visibleBefore.push_back(graphics.IsVisible(float(x), float(y)));

    clip->L2R_Draw(engine.NewCallId(), &graphics, 1, 1, 4, 0, nullptr, nullptr);

    ASSERT_EQ(inner->m_seen.size(), 1u);
    ASSERT_EQ(outer->m_seen.size(), 1u);
    EXPECT_EQ(inner->m_seen[0].smoothing, gdip::SmoothingModeNone);
    EXPECT_EQ(inner->m_seen[0].hint, gdip::TextRenderingHintSystemDefault);
    EXPECT_EQ(outer->m_seen[0].smoothing, gdip::SmoothingModeAntiAlias);
    EXPECT_EQ(outer->m_seen[0].hint, gdip::TextRenderingHintAntiAlias);
    EXPECT_NE(std::vector<float>(outer->m_seen[0].world, outer->m_seen[0].world + 6),
              std::vector<float>({1.5f, 0.25f, -0.5f, 1.0f, 7, 9}));

    EXPECT_EQ(graphics.GetSmoothingMode(), gdip::SmoothingModeHighQuality);
    EXPECT_EQ(graphics.GetTextRenderingHint(), gdip::TextRenderingHintClearTypeGridFit);
    gdip::Matrix after;
    graphics.GetTransform(&after);
    EXPECT_TRUE(after.Equals(&before));
    std::vector<bool> visibleAfter;
    for (int y = -4; y < 40; y += 3)
        for (int x = -4; x < 40; x += 3)
            visibleAfter.push_back(graphics.IsVisible(float(x), float(y)));
    EXPECT_EQ(visibleAfter, visibleBefore);
}

// ----- gradients -----

// Which figure a shape text gives: a corner pixel of the Area is filled only by a rectangle;
// the middle is filled by both.
TEST_F(FillStateTest, TheShapeTextChoosesRectangleOrEllipse)
{
    struct Case {
        int typeId;
        const char* text;
        bool rectangle;
    };
    const Case cases[] = {
        {TypeId::RadialGradient, "RECTANGLE", true}, {TypeId::RadialGradient, "", false},
        {TypeId::RadialGradient, "ellipse", false},  {TypeId::LinearGradient, "Ellipse", false},
        {TypeId::LinearGradient, "rect", true},      {TypeId::LinearGradient, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " \"" << c.text << "\"");
        CInstCustom* gradient = MakeId(c.typeId);
        AreaInto(gradient, 1, {2, 2, 10, 8});
        TextInto(gradient, 2, c.text);
        ColourInto(gradient, 3, kRed);
        ColourInto(gradient, 4, kBlue);
        CChainProbe* behind = ProbeAfter(gradient, "p");
        gdip::Bitmap image(120, 100);
        gdip::Graphics graphics(&image);
        log.clear();
        gradient->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 8, 0, nullptr, nullptr);
        EXPECT_EQ(PixelOf(image, 17, 17) != kEmpty, c.rectangle);   // corner of {16, 16, 80, 64}
        EXPECT_NE(PixelOf(image, 56, 48), kEmpty);                   // middle
        EXPECT_EQ(PixelOf(image, 100, 48), kEmpty);                  // outside
        EXPECT_EQ(log.size(), 1u);
        (void)behind;
    }
}

// A missing Area or colour skips the fill and never the pass.
TEST_F(FillStateTest, AGradientWithoutAValueDrawsNothingAndPassesTheDrawOn)
{
    for (int typeId : {TypeId::RadialGradient, TypeId::LinearGradient}) {
        for (int missing = 1; missing <= 4; ++missing) {
            if (missing == 2)
                continue;
            SCOPED_TRACE(testing::Message() << typeId << " without input " << missing);
            CInstCustom* gradient = MakeId(typeId);
            if (missing != 1)
                AreaInto(gradient, 1, {0, 0, 10, 10});
            if (missing != 3)
                ColourInto(gradient, 3, kRed);
            if (missing != 4)
                ColourInto(gradient, 4, kBlue);
            ProbeAfter(gradient, "p");
            gdip::Bitmap image(40, 40);
            gdip::Graphics graphics(&image);
            log.clear();
            gradient->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 4, 0, nullptr, nullptr);
            EXPECT_EQ(PixelOf(image, 20, 20), kEmpty);
            EXPECT_EQ(log.size(), 1u);
        }
    }
}

// Radial gradients probed against a numpy model: along the ray from the centre point c
// through a pixel p to the boundary b of the grown ellipse or rectangle (the Area one pixel
// larger on every side), t = |p − c| / |b − c|; the colour is the centre colour for t <= f (the focus
// scale) and blends linearly to the boundary colour at t = 1. Pixel centres lie on whole
// coordinates. Tolerance: the boundary is drawn as a polygon within a quarter pixel of the
// ellipse (t off by < 0.25 / 60 for radii of 60 and more) and blending is rounded to whole
// levels, so 4 levels per channel.
TEST_F(FillStateTest, RadialGradientColoursMatchTheModel)
{
    struct Case {
        const char* name;
        bool centreLinked;
        float cenX, cenY, focus;
        bool rectangle;
    };
    const Case cases[] = {
        {"brush centre", false, 0, 0, 0, false},
        {"moved centre", true, 26, 20, 0, false},
        {"focus 0.4", false, 0, 0, 0.4f, false},
        {"moved centre and focus 0.3", true, 22, 24, 0.3f, false},
        {"rectangle", false, 0, 0, 0, true},
        {"rectangle, moved centre and focus 0.3", true, 26, 20, 0.3f, true},
    };
    const gdip::RectF area{5, 5, 40, 32};  // scale 4, offsets (10, 6): pixels {10, 14, 160, 128}
    const float scale = 4, ox = 10, oy = 6;
    const DWORD centreColour = 0xFFFFC020, boundaryColour = 0xFF2040E0;
    // The probes: the centre, a point in the focus, and points along rays out to near the
    // boundary (pixel coordinates).
    const int probes[][2] = {{90, 78}, {80, 70}, {100, 90}, {30, 78}, {90, 26}, {145, 120}, {160, 78}, {60, 40}};

    std::ostringstream script;
    script << "import numpy as np\n"
              "ex, ey, a, b = 90.0, 78.0, 81.0, 65.0\n"
              "cc = np.array([0xFF, 0xC0, 0x20], float); bc = np.array([0x20, 0x40, 0xE0], float)\n"
              "def colour(cx, cy, f, px, py, rect):\n"
              "    d = np.array([px - cx, py - cy]); q = np.array([cx - ex, cy - ey])\n"
              "    if not d.any(): return cc\n"
              "    if rect:\n"
              "        # the nearest side the ray meets\n"
              "        tx = d[0] / (ex + a - cx) if d[0] > 0 else -d[0] / (cx - ex + a)\n"
              "        ty = d[1] / (ey + b - cy) if d[1] > 0 else -d[1] / (cy - ey + b)\n"
              "        u = np.clip((max(tx, ty) - f) / (1 - f), 0, 1)\n"
              "        return cc + (bc - cc) * u\n"
              "    # |q + s d| on the ellipse: quadratic in s\n"
              "    A = (d[0] / a) ** 2 + (d[1] / b) ** 2\n"
              "    B = 2 * (q[0] * d[0] / a ** 2 + q[1] * d[1] / b ** 2)\n"
              "    C = (q[0] / a) ** 2 + (q[1] / b) ** 2 - 1\n"
              "    s = (-B + np.sqrt(B * B - 4 * A * C)) / (2 * A)\n"
              "    t = 1 / s\n"
              "    u = np.clip((t - f) / (1 - f), 0, 1)\n"
              "    return cc + (bc - cc) * u\n";
    for (const Case& c : cases) {
        const float cx = c.centreLinked ? c.cenX * scale - ox : 90.0f;
        const float cy = c.centreLinked ? c.cenY * scale - oy : 78.0f;
        for (auto& p : probes)
            script << "print(*[int(round(v)) for v in colour(" << cx << ", " << cy << ", " << c.focus << ", " << p[0]
                   << ", " << p[1] << ", " << (c.rectangle ? "True" : "False") << ")])\n";
    }
    std::istringstream oracle(zvtest::RunPython(script.str()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* gradient = MakeId(TypeId::RadialGradient);
        AreaInto(gradient, 1, area);
        TextInto(gradient, 2, c.rectangle ? "rect" : "");
        ColourInto(gradient, 3, centreColour);
        ColourInto(gradient, 4, boundaryColour);
        if (c.centreLinked) {
            FloatInto(gradient, 5, c.cenX);
            FloatInto(gradient, 6, c.cenY);
        }
        FloatInto(gradient, 7, c.focus);
        FloatInto(gradient, 8, c.focus);
        gdip::Bitmap image(200, 160);
        gdip::Graphics graphics(&image);
        gradient->L2R_Draw(engine.NewCallId(), &graphics, ox, oy, scale, 0, nullptr, nullptr);
        for (auto& p : probes) {
            int r = 0, g = 0, b = 0;
            ASSERT_TRUE(oracle >> r >> g >> b) << "oracle ended early";
            EXPECT_TRUE(PixelIs(&image, p[0], p[1], 0xFF000000u | DWORD(r) << 16 | DWORD(g) << 8 | DWORD(b), 4))
                << "at " << p[0] << ", " << p[1];
        }
    }
}

// "cen x" alone linked moves the centre to (cen x, 0) in squares, cen y reading 0: the centre
// colour leaves the middle of the Area for the point (20, 0) on its top edge.
TEST_F(FillStateTest, TheRadialCentreMovesOnlyWhenACentreInputIsLinked)
{
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "cen x linked" : "no centre link");
        auto* gradient = MakeId(TypeId::RadialGradient);
        AreaInto(gradient, 1, {0, 0, 20, 20});
        TextInto(gradient, 2, "rect");
        ColourInto(gradient, 3, kRed);
        ColourInto(gradient, 4, kBlue);
        if (linked)
            FloatInto(gradient, 5, 5);
        gdip::Bitmap image(84, 84);
        gdip::Graphics graphics(&image);
        gradient->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 4, 0, nullptr, nullptr);
        // The centre (40, 40) unmoved; with cen x 5 and an unlinked cen y, (20, 0).
        EXPECT_EQ(bool(PixelIs(&image, 40, 40, kRed, 8)), !linked);
        EXPECT_EQ(bool(PixelIs(&image, 20, 0, kRed, 16)), linked);
    }
}

// Linear gradient at angle 0: colour 1 at the grown rectangle's left edge (x − 1) to colour 2
// at its right edge (x + w + 1), constant down each column.
TEST_F(FillStateTest, LinearGradientRunsAlongTheAngle)
{
    struct Case {
        float angle;
        int from[2], to[2];  // pixels of nearly colour 1 and nearly colour 2
    };
    const Case cases[] = {{0, {11, 40}, {107, 40}}, {90, {60, 11}, {60, 67}}, {180, {107, 40}, {11, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        auto* gradient = MakeId(TypeId::LinearGradient);
        AreaInto(gradient, 1, {10, 10, 98, 58});
        ColourInto(gradient, 3, kRed);
        ColourInto(gradient, 4, kBlue);
        FloatInto(gradient, 5, c.angle);
        gdip::Bitmap image(120, 80);
        gdip::Graphics graphics(&image);
        gradient->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 1, 0, nullptr, nullptr);
        EXPECT_TRUE(PixelIs(&image, c.from[0], c.from[1], kRed, 12));
        EXPECT_TRUE(PixelIs(&image, c.to[0], c.to[1], kBlue, 12));
        // Half way: an even mix.
        EXPECT_TRUE(PixelIs(&image, 59, 39, 0xFF800080u, 12));
    }
}

}  // namespace
}  // namespace graphicstest
