// Cost of a radial gradient filling 400 by 400 pixels: a Module GUI feeding one "Radial
// Gradient" whose Area is 50 by 50 squares at scale 8, rendered off screen into the 800 by 600
// pixel panel (smoothing HighQuality, as the Module GUI renders), as an ellipse and as a
// rectangle, with and without a focus. The panel's own cost (clearing, the chain) shows in
// the run with no colours, which fills nothing. A 60 Hz frame leaves 16.7 ms.
#include <benchmark/benchmark.h>

#include "model/factory/TypeIds.h"
#include "model/panels/InstGuiObject.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

using namespace graphicstest;

namespace {

struct GradientPanel : BenchPanel {
    std::unique_ptr<CSymbol> areaSymbol = MakeSymbol(980, {}, {{CT_AREA, 4, 0}});
    std::unique_ptr<CSymbol> colourSymbol = MakeSymbol(982, {}, {{CT_COLOUR, 4, 0}});
    std::unique_ptr<CSymbol> stringSymbol = MakeSymbol(986, {}, {{CT_STRING, 4, 0}});
    std::unique_ptr<CSymbol> floatSymbol = MakeSymbol(960, {}, {{CT_FLOAT, 4, 0}});

    GradientPanel(bool rectangle, bool focus, bool colours)
    {
        CInstCustom* gradient = Add(module->CreateInst(&engine, module, TypeId::RadialGradient, 0, 0));
        Wire(gui, 0, gradient, 0);
        auto* area = static_cast<CAreaSource*>(Add(new CAreaSource(&engine, module, areaSymbol.get(), 0, 0)));
        area->m_area = gdip::RectF(10, 10, 50, 50);
        Wire(area, 0, gradient, 1);
        auto* shape = static_cast<modeltest::CValueSource*>(
            Add(new modeltest::CValueSource(&engine, module, stringSymbol.get(), 0, 0)));
        shape->m_string = rectangle ? "rect" : "ellipse";
        Wire(shape, 0, gradient, 2);
        if (colours) {
            for (int k = 0; k < 2; ++k) {
                auto* colour =
                    static_cast<CColourSource*>(Add(new CColourSource(&engine, module, colourSymbol.get(), 0, 0)));
                colour->m_colour = k == 0 ? 0xFFFFC020 : 0xFF2040E0;
                Wire(colour, 0, gradient, 3 + k);
            }
        }
        if (focus) {
            for (int k = 0; k < 2; ++k) {
                auto* f = static_cast<modeltest::CValueSource*>(
                    Add(new modeltest::CValueSource(&engine, module, floatSymbol.get(), 0, 0)));
                f->m_float = 0.4f;
                Wire(f, 0, gradient, 7 + k);
            }
        }
    }
};

void Render(benchmark::State& state, GradientPanel& panel)
{
    for (auto _ : state) {
        panel.gui->RenderPanelBitmap(8.0f, nullptr, nullptr);
        benchmark::DoNotOptimize(panel.gui->GetPanelBitmap());
    }
}

void BM_RadialGradient400x400(benchmark::State& state)
{
    GradientPanel panel(state.range(0) != 0, state.range(1) != 0, true);
    Render(state, panel);
}
BENCHMARK(BM_RadialGradient400x400)
    ->ArgNames({"rect", "focus"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PanelWithoutGradientColours(benchmark::State& state)
{
    GradientPanel panel(false, false, false);
    Render(state, panel);
}
BENCHMARK(BM_PanelWithoutGradientColours)->Unit(benchmark::kMillisecond);

}  // namespace
