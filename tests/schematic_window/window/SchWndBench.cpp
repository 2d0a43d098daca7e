// Cost of the schematic window's full repaint: a 64-component module ("Float Add" components
// with captions, each linked to the next two) at zoom 8 in a 1000 x 850 window, rendered off
// screen (RebuildBackBuffer: both images discarded, one draw pass) and put on a screen-sized
// picture through the cached bitmap. The counter gives the share of one core that repainting
// 60 times a second would take.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/Synth.h"
#include "model/Schematic.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/schematic_window/BenchModule.h"


using schbench::kComponents;

namespace {

const int kWidth = 1000;
const int kHeight = 850;

// The module above in the root of an engine.
struct CPainted {
    CSynth engine;
    std::unique_ptr<CSchematicWnd> window;
    gdip::Bitmap screen{kWidth, kHeight, gdip::PixelFormat32bppPARGB};
    gdip::Graphics onScreen{&screen};

    CPainted()
    {
        schbench::FillBenchModule(engine);
        window.reset(new CSchematicWnd);
        window->GetModifier().SetEngine(&engine);
        window->GetModifier().SetZoomValue(8.0f);
        window->GetModifier().SetScrollOrigin(0, 0);
        window->OnSize(0, kWidth, kHeight);
    }
    ~CPainted() { window.reset(); }
};

// Seconds per pass times 60 passes a second, in percent of one core.
void SetCorePercent(benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (state.iterations() > 0)
        state.counters["core_percent_at_60Hz"] = seconds / double(state.iterations()) * 60.0 * 100.0;
}

// A full repaint: both images rendered anew, then shown.
void BM_WindowFullRepaint(benchmark::State& state)
{
    CPainted p;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        p.window->RebuildBackBuffer();
        benchmark::DoNotOptimize(p.window->GetFrameBuffer().DrawTo(&p.onScreen));
    }
    SetCorePercent(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_WindowFullRepaint)->Unit(benchmark::kMillisecond);

// What an expose costs once the frame exists: the cached picture put on the screen.
void BM_WindowPaintFromFrameBuffer(benchmark::State& state)
{
    CPainted p;
    p.window->RebuildBackBuffer();
    p.window->GetFrameBuffer().DrawTo(&p.onScreen);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.window->GetFrameBuffer().DrawTo(&p.onScreen));
    SetCorePercent(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_WindowPaintFromFrameBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
