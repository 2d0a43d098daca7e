// Costs of painting a schematic: a full one (255 catalog "Float Add" components with their
// symbols, glyphs and captions, 506 links) at the default zoom of 8, the same with a bend
// point in every link, and single components and links, on an off-screen canvas as large as
// the window's paint buffer of a big schematic.
#include <benchmark/benchmark.h>

#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

const float kZoom = 8.0f;

struct DrawnSchematic {
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    gdip::Bitmap bitmap{1000, 850};
    gdip::Graphics graphics{&bitmap};
    CArrayT<CInstCustom*> none;

    explicit DrawnSchematic(bool bends)
    {
        CSchematic& s = *module.GetSchematic();
        for (int k = 0; k < kMaxSchematicComponents; ++k) {
            CInstCustom* c = new CInstCustom(&engine, &module, GetSymbol(TypeId::FloatAdd), BYTE(1 + (k % 15) * 8),
                                             BYTE(2 + (k / 15) * 6));
            c->SetCaption("add");
            s.AddComponent(c);
        }
        for (int k = 0; k + 2 < kMaxSchematicComponents; ++k) {
            for (int m = 1; m <= 2; ++m) {
                CLink* link = new CLink(&module);
                link->SetStartConnector(s.GetComponent(k)->GetOutput(0));
                link->SetEndConnector(s.GetComponent(k + m)->GetInput(m - 1));
                if (bends)
                    link->EnsurePoints()->Append(BYTE(s.GetComponent(k)->GetGridX() + 6),
                                                 BYTE(s.GetComponent(k)->GetGridY() + 4));
                s.AddLink(link);
            }
        }
    }
    void Paint()
    {
        graphics.Clear(gdip::Color(0xFFC4C4C4));
        module.GetSchematic()->Draw(&graphics, kZoom, none, none, false, nullptr, nullptr, false, false, false);
    }
};

void BM_PaintFullSchematic(benchmark::State& state)
{
    DrawnSchematic d(state.range(0) != 0);
    for (auto _ : state)
        d.Paint();
    state.SetItemsProcessed(int64_t(state.iterations()) * (kMaxSchematicComponents + 506));
}
BENCHMARK(BM_PaintFullSchematic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawOneComponent(benchmark::State& state)
{
    DrawnSchematic d(false);
    CInstCustom* c = d.module.GetSchematic()->GetComponent(16);
    for (auto _ : state)
        c->Draw(&d.graphics, kZoom, nullptr, nullptr);
}
BENCHMARK(BM_DrawOneComponent);

void BM_DrawOneLink(benchmark::State& state)
{
    DrawnSchematic d(state.range(0) != 0);
    CLink* link = d.module.GetSchematic()->GetLink(40);
    for (auto _ : state)
        link->Draw(&d.graphics, kZoom, false, 0, 0);
}
BENCHMARK(BM_DrawOneLink)->Arg(0)->Arg(1);

}  // namespace
