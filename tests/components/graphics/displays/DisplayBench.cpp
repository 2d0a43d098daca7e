// Figures only: an "FFT Display" and an "FFT Display (logged)" fed a graph of 4096 values per
// trigger (the copy, the 4096-point spectrum, the decibels and the new points), and one paint
// of the 2048-point plain display at 4 pixels a square, all on the calling thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "components/graphics/displays/DisplayComponents.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/model/ModelTestSupport.h"

namespace {

class CBenchGraph : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CValueArray m_graph;
    CValueArray* R2L_GetGraph(int, short) override { return &m_graph; }
};

struct SDesign {
    explicit SDesign(int typeId) : symbol(modeltest::MakeSymbol(985, {}, {{CT_GRAPH, 4, 1}}))
    {
        MarkGuiThread();  // the redraw each trigger asks for is the GUI thread's (no window here)
        CInstModule* root = engine.m_pRootModule;
        source = new CBenchGraph(&engine, root, symbol.get(), 0, 0);
        root->GetSchematic()->AddComponent(source);
        source->m_graph.Alloc(4096);
        std::mt19937 random(87);
        std::uniform_real_distribution<float> u(-1, 1);
        for (int k = 0; k < 4096; ++k)
            source->m_graph.m_pCells[k] = u(random);
        display = static_cast<CInstFFTDisplay*>(root->CreateInst(&engine, root, typeId, 0, 0));
        root->GetSchematic()->AddComponent(display);
        CLink* link = new CLink(root);
        link->SetStartConnector(source->GetOutput(0));
        link->SetEndConnector(display->GetInput(0));
        root->GetSchematic()->AddLink(link);
    }
    std::unique_ptr<CSymbol> symbol;
    CSynth engine;
    CBenchGraph* source = nullptr;
    CInstFFTDisplay* display = nullptr;
};

void Trigger(benchmark::State& state, int typeId)
{
    SDesign d(typeId);
    for (auto _ : state)
        d.display->L2R_TriggerId(d.engine.NewCallId(), 0);
    state.SetItemsProcessed(state.iterations());
}

void BM_FFTDisplayTrigger4096(benchmark::State& state) { Trigger(state, TypeId::FFTDisplay); }
void BM_FFTDisplayLoggedTrigger4096(benchmark::State& state) { Trigger(state, TypeId::FFTDisplayLogged); }
BENCHMARK(BM_FFTDisplayTrigger4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTDisplayLoggedTrigger4096)->Unit(benchmark::kMicrosecond);

void BM_FFTDisplayPaint2048(benchmark::State& state)
{
    SDesign d(TypeId::FFTDisplay);
    d.display->L2R_TriggerId(d.engine.NewCallId(), 0);
    gdip::Bitmap image(180, 90);
    gdip::Graphics g(&image);
    for (auto _ : state)
        d.display->Draw(&g, 4.0f, nullptr, nullptr);
}
BENCHMARK(BM_FFTDisplayPaint2048)->Unit(benchmark::kMicrosecond);

}  // namespace
