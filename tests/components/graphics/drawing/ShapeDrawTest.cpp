// The shape drawing components made by the factory, drawn off screen and read by pixel
// probes at points worked out by hand (pixel = square × scale − offset), a numpy cardinal
// spline as the oracle of "PALines", and the defaults of the draw form of "Text". Pens are
// 3 pixels wide, so a point on a stroke's centre line is fully covered even when smoothed.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "components/graphics/drawing/ShapeComponents.h"
#include "model/SharedRecords.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Font.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// Answers R2L_GetGraph with its values (null while empty).
class CGraphSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CValueArray m_graph;
    void Set(const std::vector<float>& values)
    {
        m_graph.Alloc(int(values.size()));
        for (size_t k = 0; k < values.size(); ++k)
            m_graph.m_pCells[k] = values[k];
    }
    CValueArray* R2L_GetGraph(int, short) override { return m_graph.m_nCount ? &m_graph : nullptr; }
};

// Answers R2L_GetPointArray with its points in grid squares.
class CPointSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CHeapCellArray m_points;
    void Set(const std::vector<std::pair<float, float>>& points)
    {
        m_points.Alloc(int(points.size()));
        for (size_t k = 0; k < points.size(); ++k) {
            m_points.GetCells()[2 * k] = points[k].first;
            m_points.GetCells()[2 * k + 1] = points[k].second;
        }
    }
    CHeapCellArray* R2L_GetPointArray(int, short) override { return &m_points; }
};

class ShapeDrawTest : public ViewChainFixture {
protected:
    ShapeDrawTest()
        : graphSymbol(MakeSymbol(988, {}, {{CT_GRAPH, 4, 0}})),
          pointSymbol(MakeSymbol(989, {}, {{CT_POINTARRAY, 4, 0}})),
          booleanSymbol(MakeSymbol(990, {}, {{CT_BOOLEAN, 4, 0}})),
          floatArraySymbol(MakeSymbol(991, {}, {{CT_FLOATARRAY, 4, 0}})),
          stringSymbol(MakeSymbol(992, {}, {{CT_STRING, 4, 0}})),
          image(160, 140),
          graphics(&image)
    {
        graphics.SetSmoothingMode(gdip::SmoothingModeHighQuality);
    }
    void Draw(CInstCustom* shape, float scale, float offsetX = 0, float offsetY = 0)
    {
        shape->L2R_Draw(engine.NewCallId(), &graphics, offsetX, offsetY, scale, 0, nullptr, nullptr);
    }
    CGraphSource* GraphInto(CInstCustom* target, int k, const std::vector<float>& values)
    {
        auto* source = Place<CGraphSource>(sub, graphSymbol.get());
        source->Set(values);
        Wire(sub, source, 0, target, k);
        return source;
    }
    void BooleanInto(CInstCustom* target, int k, bool value)
    {
        auto* source = Place<modeltest::CValueSource>(sub, booleanSymbol.get());
        source->m_bool = value;
        Wire(sub, source, 0, target, k);
    }
    void StringInto(CInstCustom* target, int k, const char* text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        source->m_string = text;
        Wire(sub, source, 0, target, k);
    }
    // Whether no pixel of the image was touched.
    bool Untouched()
    {
        for (int y = 0; y < int(image.GetHeight()); ++y)
            for (int x = 0; x < int(image.GetWidth()); ++x) {
                gdip::Color c;
                image.GetPixel(x, y, &c);
                if (c.GetValue() != 0)
                    return false;
            }
        return true;
    }
    // Empty pixels exactly; coloured ones in the colour and at least minAlpha covered (the
    // edges of smoothed strokes and the joins of separately drawn segments blend).
    ::testing::AssertionResult Covered(int x, int y, DWORD argb, int minAlpha = 0x80)
    {
        gdip::Color c;
        image.GetPixel(x, y, &c);
        if (c.GetA() >= minAlpha && (c.GetValue() & 0xFFFFFF) == (argb & 0xFFFFFF))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << FormatString("%08X", c.GetValue()).str();
    }
    void ExpectPixels(const std::vector<std::pair<int, int>>& points, DWORD argb)
    {
        for (auto& p : points) {
            if (argb == kEmpty)
                EXPECT_TRUE(PixelIs(&image, p.first, p.second, kEmpty, 0));
            else
                EXPECT_TRUE(Covered(p.first, p.second, argb));
        }
    }

    std::unique_ptr<CSymbol> graphSymbol, pointSymbol, booleanSymbol, floatArraySymbol, stringSymbol;
    gdip::Bitmap image;
    gdip::Graphics graphics;
};

// Outlines and fills of the Area {2, 3, 10, 6} at scale 8 with offsets (8, 16): the pixel
// rectangle (8, 8)-(88, 56).
TEST_F(ShapeDrawTest, RectanglesAndEllipsesOutlineOrFillTheArea)
{
    struct Case {
        const char* name;
        int id;
        std::vector<std::pair<int, int>> red, empty;
    };
    const Case cases[] = {
        {"Rectangle", TypeId::Rectangle, {{8, 8}, {48, 8}, {87, 30}, {48, 55}, {8, 30}}, {{48, 32}, {30, 20}}},
        // Centre (48, 32), radii 40 and 24.
        {"Ellipse", TypeId::Ellipse, {{8, 32}, {48, 8}, {87, 32}, {48, 55}}, {{48, 32}, {10, 10}, {86, 54}}},
        {"Filled Rectangle", TypeId::FilledRectangle, {{9, 9}, {48, 32}, {86, 54}}, {{7, 32}, {48, 57}, {89, 32}}},
        {"Filled Ellipse", TypeId::FilledEllipse, {{48, 32}, {12, 32}, {48, 11}}, {{10, 10}, {86, 54}, {9, 52}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graphics.Clear(gdip::Color(kEmpty));
        auto* shape = MakeId(c.id);
        AreaInto(shape, 1, {2, 3, 10, 6});
        if (c.id == TypeId::FilledRectangle || c.id == TypeId::FilledEllipse)
            ColourInto(shape, 2, kRed);
        else
            PenInto(shape, 2, kRed);
        ProbeAfter(shape, c.name);
        log.clear();
        Draw(shape, 8, 8, 16);
        ExpectPixels(c.red, kRed);
        ExpectPixels(c.empty, kEmpty);
        EXPECT_EQ(log.size(), 1u);
    }
}

// A missing value skips the figure, never the draw going on.
TEST_F(ShapeDrawTest, MissingValuesDrawNothingAndPassTheDrawOn)
{
    struct Case {
        const char* name;
        int id;
        bool area, second;
    };
    const Case cases[] = {
        {"Filled Ellipse without Colour", TypeId::FilledEllipse, true, false},
        {"Rectangle without Area", TypeId::Rectangle, false, true},
        {"Round Rectangle without Pen", TypeId::RoundRectangle, true, false},
        {"Text without Colour", TypeId::DrawText, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto* shape = MakeId(c.id);
        if (c.area)
            AreaInto(shape, 1, {0, 0, 10, 10});
        if (c.second && c.id == TypeId::Rectangle)
            PenInto(shape, 2, kRed);
        if (c.id == TypeId::DrawText)
            StringInto(shape, 3, "Hello");
        ProbeAfter(shape, "next");
        Draw(shape, 8);
        EXPECT_TRUE(Untouched());
        EXPECT_EQ(log, Log{"next draw " + std::to_string(engine.NewCallId() - 1) + " 0 0 8"});
    }
}

// Area {1, 1, 5, 3} at scale 20: (20, 20)-(120, 80). Corner unlinked: diameter one square
// (20 pixels), the top-left arc centred on (30, 30) with radius 10; Corner 0: sharp.
TEST_F(ShapeDrawTest, RoundRectanglesTakeTheirCornerFromTheLinkOrOneSquare)
{
    struct Case {
        const char* name;
        int id;
        bool linkCorner;
        float corner;
        std::vector<std::pair<int, int>> red, empty;
    };
    const Case cases[] = {
        {"outline, corner unlinked",
         TypeId::RoundRectangle,
         false,
         0,
         {{22, 22}, {70, 20}, {20, 50}, {117, 77}},
         {{20, 20}, {20, 22}, {22, 20}, {119, 79}, {70, 50}}},
        {"outline, corner 0",
         TypeId::RoundRectangle,
         true,
         0,
         {{20, 22}, {22, 20}, {119, 22}, {20, 77}, {70, 20}},
         {{70, 50}}},
        {"outline, corner 2", TypeId::RoundRectangle, true, 2, {{25, 25}, {70, 20}}, {{22, 22}, {20, 22}}},
        {"filled, corner unlinked",
         TypeId::FilledRoundRectangle,
         false,
         0,
         {{30, 30}, {70, 50}, {21, 50}},
         {{20, 20}, {21, 21}, {119, 79}}},
        {"filled, corner 0",
         TypeId::FilledRoundRectangle,
         true,
         0,
         {{20, 21}, {21, 20}, {119, 79}, {70, 50}},
         {{19, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graphics.Clear(gdip::Color(kEmpty));
        auto* shape = MakeId(c.id);
        AreaInto(shape, 1, {1, 1, 5, 3});
        if (c.id == TypeId::FilledRoundRectangle)
            ColourInto(shape, 2, kRed);
        else
            PenInto(shape, 2, kRed);
        if (c.linkCorner)
            FloatInto(shape, 3, c.corner);
        Draw(shape, 20);
        ExpectPixels(c.red, kRed);
        ExpectPixels(c.empty, kEmpty);
    }
}

// A circle in (20, 20, 100, 100): centre (70, 70), radius 50; the points at 45° steps lie
// 35.36 pixels from the centre on both axes. Angles run clockwise on screen (y down).
TEST_F(ShapeDrawTest, ArcSweepsClockwiseForPositiveAngles)
{
    struct Case {
        float start, sweep;
        bool at45, at135, at225, at315;
    };
    const Case cases[] = {
        {0, 360, true, true, true, true},
        {0, 90, true, false, false, false},
        {0, -90, false, false, false, true},
        {180, -90, false, true, false, false},
        {90, 180, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatString("start %g sweep %g", double(c.start), double(c.sweep)).str());
        graphics.Clear(gdip::Color(kEmpty));
        auto* arc = MakeId(TypeId::Arc);
        AreaInto(arc, 1, {2, 2, 10, 10});
        PenInto(arc, 2, kRed);
        FloatInto(arc, 3, c.start);
        FloatInto(arc, 4, c.sweep);
        Draw(arc, 10);
        const int lo = 70 - 36, hi = 70 + 35;
        ExpectPixels({{hi, hi}}, c.at45 ? kRed : kEmpty);
        ExpectPixels({{lo, hi}}, c.at135 ? kRed : kEmpty);
        ExpectPixels({{lo, lo}}, c.at225 ? kRed : kEmpty);
        ExpectPixels({{hi, lo}}, c.at315 ? kRed : kEmpty);
    }
}

TEST_F(ShapeDrawTest, GraphLinesStepsAcrossTheAreaFromItsCentreLine)
{
    // {0, 1} in the Area {10, 10, 8, 20} at scale 1: one segment from (10, 20) to (14, 10).
    auto* graph = MakeId(TypeId::GraphLines);
    GraphInto(graph, 1, {0, 1});
    AreaInto(graph, 2, {10, 10, 8, 20});
    PenInto(graph, 3, kRed);
    Draw(graph, 1);
    ExpectPixels({{12, 15}, {11, 17}, {13, 12}}, kRed);
    ExpectPixels({{16, 10}, {17, 20}, {10, 25}}, kEmpty);

    // One value draws nothing.
    graphics.Clear(gdip::Color(kEmpty));
    auto* single = MakeId(TypeId::GraphLines);
    GraphInto(single, 1, {0.5f});
    AreaInto(single, 2, {10, 10, 8, 20});
    PenInto(single, 3, kRed);
    Draw(single, 1);
    EXPECT_TRUE(Untouched());

    // {1, -1, 0.5, 0} in (10, 10, 80, 40): points (10, 10), (30, 50), (50, 20), (70, 30).
    graphics.Clear(gdip::Color(kEmpty));
    auto* four = MakeId(TypeId::GraphLines);
    GraphInto(four, 1, {1, -1, 0.5f, 0});
    AreaInto(four, 2, {1, 1, 8, 4});
    PenInto(four, 3, kRed);
    Draw(four, 10);
    ExpectPixels({{20, 30}, {40, 35}, {60, 25}, {11, 12}}, kRed);
    ExpectPixels({{80, 30}, {85, 30}}, kEmpty);
}

// The Area (10, 10, 80, 40) at scale 10; four values, points at x = 10, 30, 50, 70.
TEST_F(ShapeDrawTest, GraphLinesCLMapsFromTheBottomOrTheCentreAndOnALogScale)
{
    struct Case {
        const char* name;
        bool centre, log, floatArray;
        std::vector<float> values;
        std::vector<std::pair<int, int>> red, empty;
    };
    const Case cases[] = {
        {"0 on the bottom edge", false, false, false, {0, 0, 0, 0}, {{20, 49}, {60, 49}}, {{40, 30}, {80, 49}}},
        {"1 on the top edge", false, false, false, {1, 1, 1, 1}, {{20, 10}, {60, 10}}, {{40, 30}}},
        {"centred", true, false, false, {0, 0, 0, 0}, {{20, 30}, {60, 30}}, {{40, 49}}},
        // Log: point i at 1 + 0.1·log2(i/4) of the width: 74, 82, 86.68; 0.5 is y = 30.
        // Point 0 has no place and no segment reaches it.
        {"log, from a FloatArray", false, true, true, {0.5f, 0.5f, 0.5f, 0.5f}, {{78, 30}, {85, 30}},
         {{40, 30}, {70, 30}, {20, 30}}},
        {"values from a FloatArray", false, false, true, {0, 1, 1, 1}, {{50, 10}, {20, 30}}, {{20, 49}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graphics.Clear(gdip::Color(kEmpty));
        auto* graph = MakeId(TypeId::GraphLinesCL);
        std::vector<float> array = c.values;
        if (c.floatArray) {
            auto* source = Place<modeltest::CValueSource>(sub, floatArraySymbol.get());
            source->m_pFloatArray = &array;
            Wire(sub, source, 0, graph, 1);
        } else {
            GraphInto(graph, 1, c.values);
        }
        AreaInto(graph, 2, {1, 1, 8, 4});
        PenInto(graph, 3, kRed);
        if (c.centre)
            BooleanInto(graph, 4, true);
        if (c.log)
            BooleanInto(graph, 5, true);
        Draw(graph, 10);
        ExpectPixels(c.red, kRed);
        ExpectPixels(c.empty, kEmpty);
    }
}

// A cardinal spline of tension 0.5 as cubic Bézier segments (tangent at p[i] is
// 0.5·(p[i+1] − p[i−1]), end points repeated), sampled by numpy in pixels.
std::vector<std::pair<double, double>> SplineSamples(const std::vector<std::pair<float, float>>& points, double scale,
                                                     double ox, double oy)
{
    const char* script = R"(
import sys, numpy as np
v = [float(a) for a in sys.argv[1:]]
s, ox, oy = v[0], v[1], v[2]
p = np.array(v[3:]).reshape(-1, 2) * s - np.array([ox, oy])
n = len(p)
out = []
for i in range(n - 1):
    prev, nxt = p[max(i - 1, 0)], p[min(i + 2, n - 1)]
    c1 = p[i] + 0.5 * (p[i + 1] - prev) / 3
    c2 = p[i + 1] - 0.5 * (nxt - p[i]) / 3
    for t in np.linspace(0, 1, 60):
        b = (1 - t) ** 3 * p[i] + 3 * (1 - t) ** 2 * t * c1 + 3 * (1 - t) * t ** 2 * c2 + t ** 3 * p[i + 1]
        out.append(b)
for b in out:
    print(b[0], b[1])
)";
    std::vector<std::string> args = {std::to_string(scale), std::to_string(ox), std::to_string(oy)};
    for (auto& p : points) {
        args.push_back(std::to_string(p.first));
        args.push_back(std::to_string(p.second));
    }
    std::istringstream in(zvtest::RunPython(script, args));
    std::vector<std::pair<double, double>> samples;
    double x, y;
    while (in >> x >> y)
        samples.emplace_back(x, y);
    return samples;
}

TEST_F(ShapeDrawTest, PALinesFollowsACardinalSplineAndNeedsAnArea)
{
    const std::vector<std::pair<float, float>> points = {{2, 2}, {5, 12}, {9, 4}, {14, 13}, {17, 7}};
    auto* curve = MakeId(TypeId::PALines);
    auto* source = Place<CPointSource>(sub, pointSymbol.get());
    source->Set(points);
    Wire(sub, source, 0, curve, 2);
    PenInto(curve, 3, kRed);
    ProbeAfter(curve, "next");

    // Without an Area: nothing, and the draw goes on.
    Draw(curve, 8, 4, 6);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(log.size(), 1u);

    AreaInto(curve, 1, {100, 100, 0, 0});
    Draw(curve, 8, 4, 6);
    const auto samples = SplineSamples(points, 8, 4, 6);
    ASSERT_EQ(samples.size(), 240u);
    // Every sample lies on the stroke, and every covered pixel lies within the pen's half
    // width and a pixel of the samples.
    for (auto& s : samples)
        EXPECT_TRUE(Covered(int(std::floor(s.first)), int(std::floor(s.second)), kRed, 0x60))
            << s.first << " " << s.second;
    int covered = 0;
    for (int y = 0; y < int(image.GetHeight()); ++y)
        for (int x = 0; x < int(image.GetWidth()); ++x) {
            gdip::Color c;
            image.GetPixel(x, y, &c);
            if (c.GetA() < 128)
                continue;
            ++covered;
            double best = 1e9;
            for (auto& s : samples)
                best = std::min(best, std::hypot(s.first - (x + 0.5), s.second - (y + 0.5)));
            EXPECT_LE(best, 1.5 + 1.0) << x << " " << y;
        }
    EXPECT_GT(covered, 200);
}

// Without Font and StringFormat the text is centred in "Arial Black" one square high: the
// same pixels as the text drawn with those made by hand, and not those of plain "Arial".
TEST_F(ShapeDrawTest, TextDefaultsToCentredArialBlackOneSquareHigh)
{
    auto* text = MakeId(TypeId::DrawText);
    AreaInto(text, 1, {1, 1, 14, 10});
    ColourInto(text, 2, kBlue);
    StringInto(text, 3, "Te");
    StringInto(text, 3, "xt");
    Draw(text, 10);

    auto render = [](const char* face) {
        auto bitmap = std::make_unique<gdip::Bitmap>(160, 140);
        gdip::Graphics g(bitmap.get());
        g.SetSmoothingMode(gdip::SmoothingModeHighQuality);
        gdip::Font font(face, 10, gdip::FontStyleRegular, gdip::UnitPixel);
        gdip::StringFormat format(0, 0);
        format.SetAlignment(gdip::StringAlignmentCenter);
        format.SetLineAlignment(gdip::StringAlignmentCenter);
        gdip::SolidBrush brush{gdip::Color(kBlue)};
        g.DrawString("Text", -1, &font, gdip::RectF(10, 10, 140, 100), &format, &brush);
        return bitmap;
    };
    auto same = [&](gdip::Bitmap* other) {
        int differing = 0, inked = 0;
        int left = 1000, right = -1;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 160; ++x) {
                gdip::Color a, b;
                image.GetPixel(x, y, &a);
                other->GetPixel(x, y, &b);
                differing += a.GetValue() != b.GetValue();
                if (a.GetA() > 128) {
                    ++inked;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // Centred: the ink's middle within a pixel or two of the Area's (x = 80).
        EXPECT_NEAR((left + right + 1) / 2.0, 80.0, 2.0);
        EXPECT_GT(inked, 30);
        return differing;
    };
    EXPECT_EQ(same(render("Arial Black").get()), 0);
    EXPECT_GT(same(render("Arial").get()), 20);
}

// "GUI Test" passes nothing on and answers nothing.
TEST_F(ShapeDrawTest, GuiTestIsInert)
{
    auto* inert = MakeId(TypeId::GuiTest);
    ProbeAfter(inert, "next");
    Draw(inert, 8);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(inert->GetName(), CString("GUI Test"));
    EXPECT_EQ(inert->R2L_GetFloat(engine.NewCallId(), 1), 0.0f);
}

// Corner 0 makes zero-size arcs: the round rectangles are then the rectangles of the same Area,
// pixel for pixel, outlined and filled. Smoothed, a corner on pixel centres (the drawing
// model's convention) covers a quarter of its corner pixel in both.
TEST_F(ShapeDrawTest, SharpRoundRectanglesDrawAsTheRectangles)
{
    struct Case {
        const char* name;
        int roundId, plainId;
    } const cases[] = {
        {"outline", TypeId::RoundRectangle, TypeId::Rectangle},
        {"filled", TypeId::FilledRoundRectangle, TypeId::FilledRectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gdip::ARGB> pictures[2];
        for (int round : {0, 1}) {
            graphics.Clear(gdip::Color(kEmpty));
            auto* shape = MakeId(round ? c.roundId : c.plainId);
            AreaInto(shape, 1, {1, 1, 5, 3});
            if (c.roundId == TypeId::FilledRoundRectangle)
                ColourInto(shape, 2, kRed);
            else
                PenInto(shape, 2, kRed);
            if (round)
                FloatInto(shape, 3, 0);
            Draw(shape, 20);
            for (int y = 0; y < int(image.GetHeight()); ++y) {
                for (int x = 0; x < int(image.GetWidth()); ++x) {
                    gdip::Color colour;
                    image.GetPixel(x, y, &colour);
                    pictures[round].push_back(colour.GetValue());
                }
            }
        }
        int differ = 0;
        for (size_t k = 0; k < pictures[0].size(); ++k)
            differ += pictures[0][k] != pictures[1][k];
        EXPECT_EQ(differ, 0);
        // The top-left corner pixel of the Area's (20, 20): whole under the pen, a quarter of
        // it filled.
        gdip::Color corner;
        image.GetPixel(20, 20, &corner);
        EXPECT_EQ(corner.GetA(), c.roundId == TypeId::FilledRoundRectangle ? 0x40 : 0xFF);
    }
}

}  // namespace
}  // namespace graphicstest
