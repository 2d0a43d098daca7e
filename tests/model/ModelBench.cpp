// Costs of the model's hot structural paths: a guarded value request through a link, a
// trigger through a link, building a component from a catalog symbol, and linking and
// unlinking in a full schematic.
#include <benchmark/benchmark.h>

#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

class CConstant : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float R2L_GetFloat(int, short) override { return 1.5f; }
};

struct Pair {
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    CInstCustom* source;
    CInstCustom* sink;
    CLink* link;
    Pair()
    {
        const CSymbol* symbol = GetSymbol(59);  // "Float Add"
        source = new CConstant(&engine, &module, symbol, 0, 0);
        sink = new CInstCustom(&engine, &module, symbol, 10, 0);
        module.GetSchematic()->AddComponent(source);
        module.GetSchematic()->AddComponent(sink);
        link = new CLink(&module);
        link->SetStartConnector(source->GetOutput(0));
        link->SetEndConnector(sink->GetInput(0));
        module.GetSchematic()->AddLink(link);
    }
};

void BM_RequestThroughLink(benchmark::State& state)
{
    Pair p;
    int id = 0;
    float sum = 0;
    for (auto _ : state)
        sum += p.link->R2L_GetFloat(++id);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RequestThroughLink);

void BM_TriggerThroughLink(benchmark::State& state)
{
    Pair p;
    int id = 0;
    for (auto _ : state)
        p.link->L2R_TriggerId(++id);
}
BENCHMARK(BM_TriggerThroughLink);

void BM_ConstructComponent(benchmark::State& state)
{
    const CSymbol* symbol = GetSymbol(59);
    for (auto _ : state) {
        CInstCustom c(nullptr, nullptr, symbol, 0, 0);
        benchmark::DoNotOptimize(c.GetInputCount());
    }
}
BENCHMARK(BM_ConstructComponent);

// Detach and re-attach one link of an input with 255 other links (the largest lists).
void BM_DetachReattachInFullLists(benchmark::State& state)
{
    Pair p;
    for (int k = 0; k < 255; ++k) {
        CLink* link = new CLink(&p.module);
        link->SetStartConnector(p.source->GetOutput(0));
        link->SetEndConnector(p.sink->GetInput(0));
        p.module.GetSchematic()->AddLink(link);
    }
    for (auto _ : state) {
        p.link->Detach(false);
        p.link->Reattach();
    }
}
BENCHMARK(BM_DetachReattachInFullLists);

}  // namespace
