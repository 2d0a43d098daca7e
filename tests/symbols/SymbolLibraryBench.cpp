#include <benchmark/benchmark.h>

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
