// Cost of the schematic window's paint of a whole module: a 64-component module (catalog
// "Float Add" components with captions, each linked to the next two) drawn by the modifier at
// zoom 8 with background, grid and border, then the selection overlay of four selected
// components with their operation buttons and labels; and the overlay alone.
#include <benchmark/benchmark.h>

#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"
#include "model/Schematic.h"
#include "platform/graphics/Graphics.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "tests/schematic_window/BenchModule.h"


using schbench::kComponents;

namespace {


struct Painted {
    CSynth engine;
    CSchematicWndFace window;
    CSchematicModifier modifier{&window};
    gdip::Bitmap bitmap{1000, 850};
    gdip::Graphics graphics{&bitmap};
    gdip::RectF all{0, 0, 1000, 850};

    Painted()
    {
        schbench::FillBenchModule(engine);
        CSchematic& s = *engine.m_pRootModule->GetSchematic();
        modifier.SetEngine(&engine);
        modifier.SetZoomValue(8.0f);
        modifier.SetScrollOrigin(0, 0);
        for (int k : {9, 10, 17, 18})
            modifier.SetSelected(CSchItemRef(s.GetComponent(k)), true);
    }
};

void BM_PaintModuleWithSelection(benchmark::State& state)
{
    Painted p;
    for (auto _ : state) {
        p.modifier.DrawBackgroundAndModule(&p.graphics, p.all, false);
        p.modifier.DrawSelectionOverlay(&p.graphics, p.all, true, false, true);
    }
}
BENCHMARK(BM_PaintModuleWithSelection)->Unit(benchmark::kMillisecond);

void BM_SelectionOverlay(benchmark::State& state)
{
    Painted p;
    for (auto _ : state)
        p.modifier.DrawSelectionOverlay(&p.graphics, p.all, true, false, true);
}
BENCHMARK(BM_SelectionOverlay)->Unit(benchmark::kMillisecond);

}  // namespace
