// Cost of drawing a front panel through a long View chain: a Module GUI feeding 200 "Line"
// components one after another, each with an Area and a 2-pixel pen, rendered off screen at
// scale 8 into an 800 by 600 pixel panel (smoothing HighQuality, as the Module GUI renders).
// Long lines span most of the panel (up to 90 by 70 squares); short ones are 4 by 2 squares,
// the size of a panel's usual rules and ticks. A 60 Hz frame leaves 16.7 ms.
#include <benchmark/benchmark.h>

#include "components/graphics/drawing/InstLine.h"
#include "model/factory/TypeIds.h"
#include "model/panels/InstGuiObject.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

using namespace graphicstest;

namespace {

const int kLines = 200;
const int kAreaSources = 20;

struct LineChain : BenchPanel {
    std::unique_ptr<CSymbol> areaSymbol = MakeSymbol(980, {}, {{CT_AREA, 4, 0}});
    std::unique_ptr<CSymbol> penSymbol = MakeSymbol(981, {}, {{CT_PEN, 4, 0}});

    explicit LineChain(bool shortLines)
    {
        auto* pen = static_cast<CPenSource*>(Add(new CPenSource(&engine, module, penSymbol.get(), 0, 0)));
        pen->m_pen.SetWidth(2.0f);
        CAreaSource* areas[kAreaSources];
        for (int k = 0; k < kAreaSources; ++k) {
            areas[k] = static_cast<CAreaSource*>(Add(new CAreaSource(&engine, module, areaSymbol.get(), 0, 0)));
            areas[k]->m_area = shortLines ? gdip::RectF(float(k * 5), float(k * 3), 4, 2)
                                          : gdip::RectF(float(k * 5), 1, 90.0f - float(k * 4), 70.0f - float(k));
        }
        CInstCustom* previous = gui;
        for (int k = 0; k < kLines; ++k) {
            CInstCustom* line = Add(module->CreateInst(&engine, module, TypeId::Line, 0, 0));
            Wire(previous, 0, line, 0);
            Wire(areas[k % kAreaSources], 0, line, 1);
            Wire(pen, 0, line, 2);
            previous = line;
        }
    }
};

void BM_RenderChainOf200Lines(benchmark::State& state)
{
    LineChain chain(state.range(0) != 0);
    for (auto _ : state) {
        chain.gui->RenderPanelBitmap(8.0f, nullptr, nullptr);
        benchmark::DoNotOptimize(chain.gui->GetPanelBitmap());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RenderChainOf200Lines)->ArgName("short")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The chain's own cost: the same draw with every Line's Area missing, so nothing is painted
// and only the messages travel.
void BM_PassAlongChainOf200LinesWithoutAreas(benchmark::State& state)
{
    LineChain chain(false);
    for (int k = 0; k < chain.module->GetSchematic()->GetComponentCount(); ++k) {
        if (auto* source = dynamic_cast<CAreaSource*>(chain.module->GetSchematic()->GetComponent(k)))
            source->m_none = true;
    }
    for (auto _ : state) {
        chain.gui->RenderPanelBitmap(8.0f, nullptr, nullptr);
        benchmark::DoNotOptimize(chain.gui->GetPanelBitmap());
    }
}
BENCHMARK(BM_PassAlongChainOf200LinesWithoutAreas)->Unit(benchmark::kMillisecond);

}  // namespace
