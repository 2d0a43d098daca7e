// Off-screen renders probed at points worked out by hand from the geometry (not from the
// drawing code), with the tolerance stated per probe.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/platform/graphics/Canvas.h"

using namespace gdip;
using zvtest::Canvas;
using zvtest::ColourNear;

namespace {

const ARGB kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

struct Probe {
    int x, y;
    ARGB colour;
    int tolerance;
};

struct RenderCase {
    const char* name;
    std::function<void(Graphics&)> draw;
    std::vector<Probe> probes;
};

void RunCases(const std::vector<RenderCase>& cases)
{
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(240, 200);
        c.draw(canvas.g);
        EXPECT_EQ(canvas.g.GetLastStatus(), Ok);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(ColourNear(canvas.At(p.x, p.y), p.colour, p.tolerance)) << "at " << p.x << "," << p.y;
    }
}

void DashedLine(Graphics& g, REAL width, DashStyle style)
{
    Pen pen(Color(kBlack), width);
    pen.SetDashStyle(style);
    g.DrawLine(&pen, 2.0f, 10.0f, 100.0f, 10.0f);
}

// The point on the ray at theta degrees of the ellipse centred (cx, cy) with half axes a, b.
Probe OnEllipse(double cx, double cy, double a, double b, double theta, ARGB colour)
{
    double t = theta * M_PI / 180;
    double r = a * b / std::sqrt(std::pow(b * std::cos(t), 2) + std::pow(a * std::sin(t), 2));
    return {int(std::lround(cx + r * std::cos(t))), int(std::lround(cy + r * std::sin(t))), colour, 0};
}

}  // namespace

// Pixel centres lie on whole coordinates: a 10 x 10 rectangle at the origin fills pixels
// 0 to 9, a one-pixel line at y = 5 fills row 5 alone.
TEST(Render, PixelGridAndDashes)
{
    RunCases({
        {"fill rectangle",
         [](Graphics& g) {
             SolidBrush b(Color{kBlack});
             g.FillRectangle(&b, 0, 0, 10, 10);
         },
         {{0, 0, kBlack, 0}, {9, 9, kBlack, 0}, {10, 5, kWhite, 0}, {5, 10, kWhite, 0}}},
        {"one-pixel line",
         [](Graphics& g) {
             Pen p(Color(kBlack), 1);
             g.DrawLine(&p, 0, 5, 20, 5);
         },
         {{3, 5, kBlack, 0}, {3, 4, kWhite, 0}, {3, 6, kWhite, 0}}},
        // Dash {3,1} and dot {1,1} in multiples of the width, from x = 2.
        {"dash width 1", [](Graphics& g) { DashedLine(g, 1, DashStyleDash); },
         {{2, 10, kBlack, 0}, {4, 10, kBlack, 0}, {5, 10, kWhite, 0}, {6, 10, kBlack, 0}, {9, 10, kWhite, 0},
          {4, 9, kWhite, 0}}},
        {"dot width 1", [](Graphics& g) { DashedLine(g, 1, DashStyleDot); },
         {{2, 10, kBlack, 0}, {3, 10, kWhite, 0}, {4, 10, kBlack, 0}, {5, 10, kWhite, 0}}},
        {"dash width 3", [](Graphics& g) { DashedLine(g, 3, DashStyleDash); },
         {{2, 10, kBlack, 0}, {10, 10, kBlack, 0}, {11, 10, kWhite, 0}, {13, 10, kWhite, 0}, {14, 10, kBlack, 0},
          {6, 9, kBlack, 0}, {6, 11, kBlack, 0}, {6, 8, kWhite, 0}, {6, 12, kWhite, 0}}},
        {"dot width 3", [](Graphics& g) { DashedLine(g, 3, DashStyleDot); },
         {{2, 10, kBlack, 0}, {4, 10, kBlack, 0}, {5, 10, kWhite, 0}, {7, 10, kWhite, 0}, {8, 10, kBlack, 0}}},
        {"dash-dot width 1", [](Graphics& g) { DashedLine(g, 1, DashStyleDashDot); },
         {{4, 10, kBlack, 0}, {5, 10, kWhite, 0}, {6, 10, kBlack, 0}, {7, 10, kWhite, 0}, {8, 10, kBlack, 0}}},
        {"custom pattern",
         [](Graphics& g) {
             Pen p(Color(kBlack), 2);
             const REAL pattern[] = {1, 2};  // 2 px on, 4 px off
             p.SetDashPattern(pattern, 2);
             g.DrawLine(&p, 2.0f, 10.0f, 100.0f, 10.0f);
         },
         {{3, 10, kBlack, 0}, {4, 10, kWhite, 0}, {7, 10, kWhite, 0}, {8, 10, kBlack, 0}}},
    });
}

TEST(Render, CapsArcsAndSplines)
{
    // Arc of the ellipse in (20, 20, 160, 80): centre (100, 60), half axes 80 and 40.
    auto arc = [](Graphics& g) {
        Pen p(Color(kBlack), 3);
        g.DrawArc(&p, 20.0f, 20.0f, 160.0f, 80.0f, 30.0f, 120.0f);
    };
    // The parametric point at 30 degrees (100 + 80 cos 30, 60 + 40 sin 30) lies at a
    // geometric angle of 16 degrees, outside the arc.
    std::vector<Probe> arcProbes = {OnEllipse(100, 60, 80, 40, 90, kBlack), OnEllipse(100, 60, 80, 40, 45, kBlack),
                                    OnEllipse(100, 60, 80, 40, 35, kBlack), OnEllipse(100, 60, 80, 40, 145, kBlack),
                                    OnEllipse(100, 60, 80, 40, 20, kWhite), OnEllipse(100, 60, 80, 40, 160, kWhite),
                                    OnEllipse(100, 60, 80, 40, 270, kWhite), {169, 80, kWhite, 0}};

    // Spline through (20,150) (80,100) (140,180) (200,120), tension 0.5: the middle piece
    // has control points (100, 105) and (120, 176.67); at t = 1/4 it passes (95, 114.1),
    // six pixels above the straight chord.
    auto spline = [](Graphics& g) {
        Pen p(Color(kBlack), 3);
        const PointF pts[] = {{20, 150}, {80, 100}, {140, 180}, {200, 120}};
        g.DrawCurve(&p, pts, 4, 0.5f);
    };

    RunCases({
        // Arrow anchor: apex on the end point (60, 30), base 2 widths back, sides at 30
        // degrees; 5 px back from the apex it is 2 * 5 * tan 30 = 5.8 px wide, wider than
        // the 3 px line.
        {"arrow cap",
         [](Graphics& g) {
             Pen p(Color(kBlack), 3);
             p.SetEndCap(LineCapArrowAnchor);
             g.DrawLine(&p, 10.0f, 30.0f, 60.0f, 30.0f);
         },
         {{58, 30, kBlack, 0}, {55, 32, kBlack, 0}, {55, 28, kBlack, 0}, {30, 32, kWhite, 0}, {55, 34, kWhite, 0},
          {62, 30, kWhite, 0}, {9, 30, kWhite, 0}, {11, 30, kBlack, 0}}},
        {"round caps",
         [](Graphics& g) {
             Pen p(Color(kBlack), 10);
             p.SetLineCap(LineCapRound, LineCapRound, DashCapFlat);
             g.DrawLine(&p, 20.0f, 30.0f, 60.0f, 30.0f);
         },
         {{16, 30, kBlack, 0}, {64, 30, kBlack, 0}, {16, 26, kWhite, 0}, {64, 34, kWhite, 0}}},
        {"arc from 30 sweeping 120 on a 2:1 ellipse", arc, arcProbes},
        {"cardinal spline", spline,
         {{95, 114, kBlack, 0}, {95, 120, kWhite, 0}, {80, 100, kBlack, 0}, {140, 180, kBlack, 0},
          {20, 150, kBlack, 0}}},
    });
}

TEST(Render, Gradients)
{
    RunCases({
        // Angle 0 over (0, 0, 100, 50): colour 1 at x = 0, colour 2 at x = 100.
        {"linear, angle 0",
         [](Graphics& g) {
             LinearGradientBrush b(RectF(0, 0, 100, 50), Color(0xFFFF0000), Color(0xFF0000FF), 0.0f);
             g.FillRectangle(&b, 0, 0, 100, 50);
         },
         {{0, 25, 0xFFFF0000, 3}, {50, 25, 0xFF800080, 3}, {99, 25, 0xFF0000FF, 6}}},
        // Angle 90 over a 50-high rectangle tiles downwards: y = 75 is half way again.
        {"linear, angle 90, tiled",
         [](Graphics& g) {
             LinearGradientBrush b(RectF(0, 0, 100, 50), Color(0xFF000000), Color(0xFFFFFFFF), 90.0f);
             g.FillRectangle(&b, 0, 0, 100, 100);
         },
         {{10, 0, 0xFF000000, 3}, {10, 25, 0xFF808080, 3}, {10, 75, 0xFF808080, 3}, {10, 55, 0xFF1A1A1A, 3}}},
        // Angle 270 runs upwards: colour 1 along the bottom edge, colour 2 along the top.
        {"linear, angle 270",
         [](Graphics& g) {
             LinearGradientBrush b(RectF(0, 0, 100, 50), Color(0xFF000000), Color(0xFFFFFFFF), 270.0f);
             g.FillRectangle(&b, 0, 0, 100, 50);
         },
         {{10, 1, 0xFFFAFAFA, 3}, {10, 49, 0xFF050505, 3}}},
        // Angle 45 over (0, 0, 100, 50): the value is the projection on (1, 1) between the
        // top-left and bottom-right corners, (x + y) / 150.
        {"linear, angle 45",
         [](Graphics& g) {
             LinearGradientBrush b(RectF(0, 0, 100, 50), Color(0xFF000000), Color(0xFFFFFFFF), 45.0f);
             g.FillRectangle(&b, 0, 0, 100, 50);
         },
         {{60, 15, 0xFF808080, 3}, {15, 15, 0xFF333333, 3}, {90, 45, 0xFFE6E6E6, 3}}},
        // Centre white, boundary black, along every ray linearly; nothing outside.
        {"path gradient",
         [](Graphics& g) {
             g.Clear(Color(0xFFFF0000));
             GraphicsPath path;
             path.AddEllipse(0, 0, 100, 100);
             PathGradientBrush b(&path);
             b.SetCenterColor(Color{kWhite});
             Color black(kBlack);
             int n = 1;
             b.SetSurroundColors(&black, &n);
             g.FillEllipse(&b, 0, 0, 100, 100);
         },
         {{50, 50, kWhite, 3}, {75, 50, 0xFF808080, 4}, {50, 90, 0xFF333333, 4}, {2, 2, 0xFFFF0000, 0}}},
        // Focus scales 0.5: the centre colour out to half the radius, then the blend.
        {"path gradient with focus and centre point",
         [](Graphics& g) {
             GraphicsPath path;
             path.AddEllipse(0, 0, 100, 100);
             PathGradientBrush b(&path);
             b.SetCenterColor(Color{kWhite});
             Color black(kBlack);
             int n = 1;
             b.SetSurroundColors(&black, &n);
             b.SetFocusScales(0.5f, 0.5f);
             g.FillEllipse(&b, 0, 0, 100, 100);
             GraphicsPath square;
             square.AddRectangle(RectF(120, 0, 100, 100));
             PathGradientBrush s(&square);
             s.SetCenterColor(Color{kBlack});
             Color white(kWhite);
             s.SetSurroundColors(&white, &n);
             s.SetCenterPoint(PointF(145, 50));
             g.FillRectangle(&s, 120, 0, 100, 100);
         },
         {{50, 50, kWhite, 2}, {70, 50, kWhite, 3}, {87, 50, 0xFF858585, 6}, {145, 50, kBlack, 6},
          {182, 50, 0xFF808080, 4}}},
    });
}

// The clip is combined in device pixels under the world transform: here a 30 degree turn
// about the origin followed by a shift of (100, 20). A world point (x, y) lands on the
// device at (x cos 30 - y sin 30 + 100, x sin 30 + y cos 30 + 20).
TEST(Render, ClipExcludeAndXorUnderRotation)
{
    auto device = [](double x, double y, ARGB colour) {
        const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        return Probe{int(std::lround(x * c - y * s + 100)), int(std::lround(x * s + y * c + 20)), colour, 0};
    };
    auto turn = [](Graphics& g) {
        g.RotateTransform(30);
        g.TranslateTransform(100, 20, MatrixOrderAppend);
    };
    RunCases({
        {"exclude",
         [&](Graphics& g) {
             turn(g);
             g.SetClip(RectF(0, 0, 100, 40));
             g.SetClip(RectF(20, 10, 30, 20), CombineModeExclude);
             SolidBrush b(Color{kBlack});
             g.FillRectangle(&b, -50, -50, 300, 300);
         },
         {device(10, 20, kBlack), device(35, 20, kWhite), device(80, 20, kBlack), device(-5, 20, kWhite),
          device(50, 45, kWhite), device(95, 35, kBlack)}},
        {"xor",
         [&](Graphics& g) {
             turn(g);
             g.SetClip(RectF(0, 0, 100, 40));
             g.SetClip(RectF(60, 20, 60, 40), CombineModeXor);
             SolidBrush b(Color{kBlack});
             g.FillRectangle(&b, -50, -50, 300, 300);
         },
         {device(30, 10, kBlack), device(80, 30, kWhite), device(110, 50, kBlack), device(50, 55, kWhite),
          device(80, 10, kBlack)}},
    });

    // The clip reads back in world coordinates.
    Canvas canvas(240, 200);
    turn(canvas.g);
    canvas.g.SetClip(RectF(0, 0, 100, 40));
    Region clip;
    ASSERT_EQ(canvas.g.GetClip(&clip), Ok);
    EXPECT_TRUE(clip.IsVisible(50, 20));
    EXPECT_FALSE(clip.IsVisible(50, 45));
    RectF bounds;
    canvas.g.GetClipBounds(&bounds);
    EXPECT_NEAR(bounds.X, 0, 0.01);
    EXPECT_NEAR(bounds.Width, 100, 0.01);
    canvas.g.ResetClip();
    canvas.g.GetClip(&clip);
    EXPECT_TRUE(clip.IsInfinite());
}

// Red, green, blue and white pixels through the luminance matrix 0.3 R + 0.59 G + 0.11 B,
// each source pixel drawn 10 x 10.
TEST(Render, ImageThroughGreyscaleColourMatrix)
{
    Bitmap src(2, 2);
    src.SetPixel(0, 0, Color(0xFFFF0000));
    src.SetPixel(1, 0, Color(0xFF00FF00));
    src.SetPixel(0, 1, Color(0xFF0000FF));
    src.SetPixel(1, 1, Color(kWhite));
    ColorMatrix m = {};
    for (int col = 0; col < 3; col++) {
        m.m[0][col] = 0.3f;
        m.m[1][col] = 0.59f;
        m.m[2][col] = 0.11f;
    }
    m.m[3][3] = 1;
    m.m[4][4] = 1;
    ImageAttributes attributes;
    ASSERT_EQ(attributes.SetColorMatrix(&m), Ok);
    Canvas canvas(60, 60);
    canvas.g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(canvas.g.DrawImage(&src, RectF(10, 10, 20, 20), 0, 0, 2, 2, UnitPixel, &attributes), Ok);
    EXPECT_TRUE(ColourNear(canvas.At(15, 15), 0xFF4D4D4D, 1));  // 0.3 * 255 = 76.5
    EXPECT_TRUE(ColourNear(canvas.At(25, 15), 0xFF969696, 1));  // 150.45
    EXPECT_TRUE(ColourNear(canvas.At(15, 25), 0xFF1C1C1C, 1));  // 28.05
    EXPECT_TRUE(ColourNear(canvas.At(25, 25), kWhite, 1));
    EXPECT_TRUE(ColourNear(canvas.At(35, 25), kWhite, 0));

    // Alpha scaled by the (3, 3) element: half opacity over white.
    ColorMatrix half = {};
    for (int i = 0; i < 5; i++)
        half.m[i][i] = 1;
    half.m[3][3] = 0.5f;
    attributes.SetColorMatrix(&half);
    canvas.g.DrawImage(&src, RectF(40, 40, 2, 2), 0, 0, 2, 2, UnitPixel, &attributes);
    EXPECT_TRUE(ColourNear(canvas.At(40, 40), 0xFFFF8080, 2));
}

TEST(Render, ColourKeyMakesARangeTransparent)
{
    // Magenta keyed out, a colour one step off it kept; the key is tested before the matrix.
    Bitmap src(4, 1);
    src.SetPixel(0, 0, Color(0xFFFF00FF));
    src.SetPixel(1, 0, Color(0xFFFF01FF));
    src.SetPixel(2, 0, Color(0xFF204060));
    src.SetPixel(3, 0, Color(0x80FF00FF));  // translucent magenta: keyed too (alpha not compared)
    Canvas canvas(20, 10);
    ImageAttributes keyed;
    ASSERT_EQ(keyed.SetColorKey(Color(0xFFFF00FF), Color(0xFFFF00FF)), Ok);
    ASSERT_EQ(canvas.g.DrawImage(&src, RectF(2, 2, 4, 1), 0, 0, 4, 1, UnitPixel, &keyed), Ok);
    EXPECT_EQ(canvas.At(2, 2), kWhite);
    EXPECT_EQ(canvas.At(3, 2), 0xFFFF01FFu);
    EXPECT_EQ(canvas.At(4, 2), 0xFF204060u);
    EXPECT_EQ(canvas.At(5, 2), kWhite);

    // A range: every channel inside it. Dark reds go, the dark green stays.
    Bitmap range(3, 1);
    range.SetPixel(0, 0, Color(0xFF200000));
    range.SetPixel(1, 0, Color(0xFF401010));
    range.SetPixel(2, 0, Color(0xFF004000));
    ImageAttributes reds;
    reds.SetColorKey(Color(0xFF100000), Color(0xFF501010));
    ColorMatrix invert = {};
    for (int i = 0; i < 3; i++) {
        invert.m[i][i] = -1;
        invert.m[4][i] = 1;
    }
    invert.m[3][3] = 1;
    invert.m[4][4] = 1;
    reds.SetColorMatrix(&invert);
    canvas.g.DrawImage(&range, RectF(2, 5, 3, 1), 0, 0, 3, 1, UnitPixel, &reds);
    EXPECT_EQ(canvas.At(2, 5), kWhite);
    EXPECT_EQ(canvas.At(3, 5), kWhite);
    EXPECT_EQ(canvas.At(4, 5), 0xFFFFBFFFu);  // kept, then inverted
    // Cleared, the key no longer applies; a texture brush honours it too.
    reds.ClearColorKey();
    reds.ClearColorMatrix();
    canvas.g.DrawImage(&range, RectF(2, 7, 3, 1), 0, 0, 3, 1, UnitPixel, &reds);
    EXPECT_EQ(canvas.At(2, 7), 0xFF200000u);
    TextureBrush brush(&src, RectF(0, 0, 1, 1), &keyed);
    canvas.g.FillRectangle(&brush, 10, 2, 4, 4);
    EXPECT_EQ(canvas.At(11, 3), kWhite);
}

TEST(Render, TexturePenAndBrush)
{
    Bitmap tile(2, 1);
    tile.SetPixel(0, 0, Color(0xFFFF0000));
    tile.SetPixel(1, 0, Color(0xFF0000FF));
    TextureBrush texture(&tile);
    Canvas canvas(40, 40);
    Pen pen(&texture, 4);
    ASSERT_EQ(canvas.g.DrawLine(&pen, 0.0f, 10.0f, 40.0f, 10.0f), Ok);
    EXPECT_EQ(canvas.At(4, 10), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(5, 10), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(6, 9), 0xFFFF0000u);
    canvas.g.FillRectangle(&texture, 0, 20, 10, 10);
    EXPECT_EQ(canvas.At(2, 25), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(3, 25), 0xFF0000FFu);
    Color c;
    EXPECT_EQ(pen.GetColor(&c), WrongState);
}

// Smoothing, hint, transform and clip come back as they were set and through Save and
// Restore; failures are kept as the last status and never thrown.
TEST(Render, StateRoundTripsAndStatus)
{
    Canvas canvas(20, 20);
    Graphics& g = canvas.g;
    const SmoothingMode modes[] = {SmoothingModeNone, SmoothingModeAntiAlias, SmoothingModeHighQuality};
    for (SmoothingMode m : modes) {
        g.SetSmoothingMode(m);
        EXPECT_EQ(g.GetSmoothingMode(), m);
    }
    g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintAntiAliasGridFit);

    GraphicsState saved = g.Save();
    g.SetSmoothingMode(SmoothingModeNone);
    g.TranslateTransform(5, 5);
    g.SetClip(RectF(0, 0, 3, 3));
    ASSERT_EQ(g.Restore(saved), Ok);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeHighQuality);
    Matrix m;
    g.GetTransform(&m);
    EXPECT_TRUE(m.IsIdentity());
    Region clip;
    g.GetClip(&clip);
    EXPECT_TRUE(clip.IsInfinite());

    EXPECT_EQ(g.DrawLine(nullptr, 0, 0, 5, 5), InvalidParameter);
    EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(g.GetLastStatus(), Ok);

    // A transform that collapses the drawing draws nothing and breaks nothing.
    g.ScaleTransform(0, 1);
    SolidBrush b(Color{kBlack});
    EXPECT_EQ(g.FillRectangle(&b, 0, 0, 10, 10), Ok);
    EXPECT_EQ(canvas.At(2, 2), kWhite);
    g.ResetTransform();
    const PointF bad[] = {{0, 0}, {NAN, 3}};
    Pen pen(Color{kBlack});
    EXPECT_EQ(g.DrawLines(&pen, bad, 2), InvalidParameter);
    EXPECT_EQ(g.FillRectangle(&b, 0, 0, 10, 10), Ok);
    EXPECT_EQ(canvas.At(2, 2), kBlack);

    // A graphics on an image without pixels fails every call.
    Bitmap none(0, 10);
    Graphics dead(&none);
    EXPECT_EQ(dead.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(dead.FillRectangle(&b, 0, 0, 1, 1), InvalidParameter);
}

// ARGB (alpha on top) and the platform's colour references 0x00BBGGRR.
TEST(Render, ColourConversions)
{
    Color c(0x80FF4020);
    EXPECT_EQ(c.GetA(), 0x80);
    EXPECT_EQ(c.GetR(), 0xFF);
    EXPECT_EQ(c.GetG(), 0x40);
    EXPECT_EQ(c.GetB(), 0x20);
    EXPECT_EQ(c.ToCOLORREF(), 0x002040FFu);
    EXPECT_EQ(ArgbToColorRef(0xFF123456), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(ColorRefToArgb(RGB(1, 2, 3)), 0xFF010203u);
    EXPECT_EQ(ColorRefToArgb(0x00FF0000, 0x40), 0x400000FFu);
    Color from;
    from.SetFromCOLORREF(0x00C08040);
    EXPECT_EQ(from.GetValue(), 0xFF4080C0u);
    EXPECT_EQ(GetRValue(0x00C08040), 0x40);
    EXPECT_EQ(GetBValue(0x00C08040), 0xC0);
}
