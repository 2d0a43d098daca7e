// Costs of the model's hot paths: a guarded value request through a link, a trigger through
// a link, building a component from a catalog symbol, linking and unlinking in a full
// schematic, and the link protocol's value paths: a trigger that stores into value-tap cells,
// an input summing several links, and the mix code of a stream input.
#include <benchmark/benchmark.h>

#include "model/factory/TypeIds.h"
#include "platform/Arena.h"
#include "tests/model/ProtocolTestSupport.h"
#include "tests/support/BenchSizes.h"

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
        const CSymbol* symbol = GetSymbol(TypeId::FloatAdd);  // "Float Add"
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
    const CSymbol* symbol = GetSymbol(TypeId::FloatAdd);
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

// A trigger from a Float output read by running code in n lane cells (four per process).
void BM_TriggerIntoValueTapCells(benchmark::State& state)
{
    Pair p;
    std::vector<std::unique_ptr<CTapProcess>> processes;
    CConnOut* out = p.source->GetOutput(0);
    int cursor = 0x1040;
    out->R2L_AllocateOffsets(1, &cursor);
    for (int k = 0; k < state.range(0) / 4; ++k) {
        processes.push_back(std::make_unique<CTapProcess>(&p.engine));
        for (int lane = 0; lane < 4; ++lane)
            out->R2L_InitLane(2 + k, processes.back().get(), lane);
    }
    int id = 1000;
    for (auto _ : state)
        out->SendTrigger(++id);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The processes go before the components (as the engine deletes them first).
    processes.clear();
}
BENCHMARK(BM_TriggerIntoValueTapCells)->ArgsProduct({zvtest::BenchSizes({4, 64})});

// A Float input reading the sum of n links.
void BM_InputSumOfLinks(benchmark::State& state)
{
    Pair p;
    for (int k = 1; k < state.range(0); ++k) {
        CLink* link = new CLink(&p.module);
        link->SetStartConnector(p.source->GetOutput(0));
        link->SetEndConnector(p.sink->GetInput(0));
        p.module.GetSchematic()->AddLink(link);
    }
    CConnIn* in = p.sink->GetInput(0);
    int id = 0;
    float sum = 0;
    for (auto _ : state)
        sum += in->GetFloat(++id);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_InputSumOfLinks)->ArgsProduct({zvtest::BenchSizes({1, 8})});

// A stream source with a fixed cell that emits nothing of its own.
class CQuietStreamSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int R2L_GetOffset(short) override { return 0x2000; }
};

// The stage-1 pass over a Mono input with n stream sources: asking the sources and
// appending the mix code.
void BM_CompileMixCode(benchmark::State& state)
{
    CSynth engine;
    CInstModule module(&engine, nullptr, nullptr, 10, 10);
    auto sourceSymbol = MakeSymbol(960, {}, {{CT_MONO, 4, 0}});
    auto sinkSymbol = MakeSymbol(961, {{CT_MONO, 0, 0}}, {});
    CInstCustom* sink = new CInstCustom(&engine, &module, sinkSymbol.get(), 20, 0);
    module.GetSchematic()->AddComponent(sink);
    for (int k = 0; k < state.range(0); ++k) {
        CInstCustom* s = new CQuietStreamSource(&engine, &module, sourceSymbol.get(), 0, 0);
        module.GetSchematic()->AddComponent(s);
        CLink* link = new CLink(&module);
        link->SetStartConnector(s->GetOutput(0));
        link->SetEndConnector(sink->GetInput(0));
        module.GetSchematic()->AddLink(link);
    }
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    BYTE* buffer = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    int id = 2;
    for (auto _ : state) {
        int pos = 0;
        in->R2L_Compile(++id, nullptr, 1, buffer, &pos);
        benchmark::DoNotOptimize(pos);
    }
    ArenaFree(buffer);
}
BENCHMARK(BM_CompileMixCode)->ArgsProduct({zvtest::BenchSizes({2, 16})});

}  // namespace
