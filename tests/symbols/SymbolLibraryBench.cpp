#include <benchmark/benchmark.h>

#include "platform/graphics/Graphics.h"
#include "symbols/SymbolLibrary.h"

// The whole build the program runs during static initialisation: glyphs, prototypes and the
// 425 catalog symbols, and their deletion.
static void BM_BuildSymbolLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        CSymbolLibrary library;
        benchmark::DoNotOptimize(library.GetSymbol(448));
    }
}
BENCHMARK(BM_BuildSymbolLibrary)->Unit(benchmark::kMillisecond);

static void BM_GetSymbol(benchmark::State& state)
{
    const CSymbolLibrary& library = SymbolLibrary();
    int id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.GetSymbol(id));
        id = id == 448 ? 1 : id + 1;
    }
}
BENCHMARK(BM_GetSymbol);

// One schematic repaint's worth of symbol drawing: every catalog symbol's shadow, body and
// pins at zoom 10, anti-aliased as the schematic window draws, into an off-screen bitmap.
static void BM_DrawCatalogSymbols(benchmark::State& state)
{
    gdip::Bitmap bitmap(400, 400);
    gdip::Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(gdip::SmoothingModeAntiAlias);
    for (auto _ : state) {
        for (int id = 1; id < kBuiltSymbolCount; ++id) {
            const CSymbol* symbol = GetSymbol(id);
            if (!symbol)
                continue;
            symbol->DrawShadow(&graphics, 10, 2, 2);
            symbol->Draw(&graphics, 10, 2, 2);
            for (int i = 0; i < symbol->GetInputCount(); ++i) {
                const CSymbolInPin* pin = symbol->GetInput(i);
                pin->Draw(&graphics, 10, float(2 + pin->GetX()), float(2 + pin->GetY()));
            }
            for (int i = 0; i < symbol->GetOutputCount(); ++i) {
                const CSymbolOutPin* pin = symbol->GetOutput(i);
                pin->Draw(&graphics, 10, float(2 + pin->GetX()), float(2 + pin->GetY()));
            }
        }
        graphics.Flush();
    }
}
BENCHMARK(BM_DrawCatalogSymbols)->Unit(benchmark::kMillisecond);

// The connector-type chooser: all 44 glyphs into 16-pixel boxes.
static void BM_DrawTypeGlyphs(benchmark::State& state)
{
    gdip::Bitmap bitmap(21, 20);
    gdip::Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(gdip::SmoothingModeAntiAlias);
    for (auto _ : state) {
        for (int key = 1; key < kConnTypeNameCount; ++key)
            DrawTypeGlyph(&graphics, key, 2, 2, 16, 16);
        graphics.Flush();
    }
}
BENCHMARK(BM_DrawTypeGlyphs)->Unit(benchmark::kMicrosecond);
