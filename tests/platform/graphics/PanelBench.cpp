// Repaint of a front panel of 64 components off screen, anti-aliased, as the panel
// window draws it: each component a gradient-filled rounded box with an outline, a
// caption measured and drawn in "Arial", a knob with its pointer and a value arc.
// 60 Hz leaves 16.7 ms per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/graphics/Graphics.h"

using namespace gdip;

namespace {

// The diameter of each corner circle is d, so the radius is d / 2. With d = 8 the first arc ends
// at x + 4 and the line starts at x + 8; the path joins the two along the same edge.
void RoundRect(GraphicsPath& p, REAL x, REAL y, REAL w, REAL h, REAL d)
{
    p.AddArc(x, y, d, d, 180, 90);
    p.AddLine(x + d, y, x + w - d, y);
    p.AddArc(x + w - d, y, d, d, 270, 90);
    p.AddLine(x + w, y + d, x + w, y + h - d);
    p.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    p.AddLine(x + w - d, y + h, x + d, y + h);
    p.AddArc(x, y + h - d, d, d, 90, 90);
    p.AddLine(x, y + h - d, x, y + d);
    p.CloseFigure();
}

void DrawComponent(Graphics& g, int index, REAL x, REAL y)
{
    const REAL w = 90, h = 60;
    GraphicsPath box;
    RoundRect(box, x, y, w, h, 8);
    LinearGradientBrush fill(RectF(x, y, w, h), Color(0xFFD2D2D2), Color(0xFFF0F0F0), 270.0f);
    g.FillPath(&fill, &box);
    Pen outline(Color(0xFF808080), 1);
    g.DrawPath(&outline, &box);

    char caption[32];
    std::snprintf(caption, sizeof caption, "Control %d", index);
    Font font("Arial", 11, FontStyleRegular, UnitPixel);
    RectF measured;
    g.MeasureString(caption, -1, &font, RectF(0, 0, 400, 100), nullptr, &measured);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    SolidBrush text(Color(0xFF404040));
    g.DrawString(caption, -1, &font, RectF(x, y + h - 18, w, 16), &centred, &text);

    SolidBrush knob(Color(0xFF303848));
    g.FillEllipse(&knob, x + 30, y + 8, 30.0f, 30.0f);
    Pen pointer(Color(0xFFFFFFFF), 2);
    pointer.SetLineCap(LineCapRound, LineCapRound, DashCapFlat);
    // Gives -225 to 44 degrees, clockwise as y grows downwards. Index 10 gives 100 - 225 = -125,
    // the same direction as 235, where its value arc (135 + 100) ends.
    const double angle = (index * 37 % 270 - 225) * M_PI / 180;
    g.DrawLine(&pointer, x + 45, y + 23, REAL(x + 45 + 12 * std::cos(angle)), REAL(y + 23 + 12 * std::sin(angle)));
    Pen arc(Color(0xFF40A0FF), 3);
    // Shares the knob's centre (x + 45, y + 23), with radius 19 against the knob's 15; index 0 has
    // a sweep of 0.
    g.DrawArc(&arc, x + 26, y + 4, 38, 38, 135, REAL(index * 37 % 270));
}

void BM_PanelRepaint64(benchmark::State& state)
{
    // Made once, outside the timed loop, so a frame's time leaves out allocating the pixels.
    Bitmap panel(800, 600, PixelFormat32bppPARGB);
    for (auto _ : state) {
        Graphics g(&panel);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        g.Clear(Color(0xFF606870));
        // Eight by eight cells: the last box starts at (698, 523) and ends at (788, 583), inside
        // the 800 x 600 bitmap.
        for (int i = 0; i < 64; i++)
            DrawComponent(g, i, REAL(5 + (i % 8) * 99), REAL(5 + (i / 8) * 74));
        // Within the iteration, so drawing still pending counts towards this frame.
        g.Flush();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanelRepaint64)->Unit(benchmark::kMillisecond);

}  // namespace
