// Costs of crossing module boundaries, which every value, trigger, MIDI event, draw and mouse
// message between modules pays: a Float read through nested modules (in through each module's
// output pin, out through each input pin) and a trigger sent through them, with and without a
// value cell to refresh at each pin; and arranging the connectors of a module with many pins.
// Also the record and clone of a module holding a tree of sub-modules, which loading a
// document, copying and exporting pay once per module.
#include <benchmark/benchmark.h>

#include "model/factory/TypeIds.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/support/BenchSizes.h"

using namespace modeltest;

namespace {

class CConstant : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float R2L_GetFloat(int, short) override { return 1.5f; }
};

// A source in the top module feeding a chain of depth nested modules: each passes the value
// from its Float In pin straight to its Float Out pin and holds the next module between them.
// A sink outside the outermost module reads and is triggered.
struct Nest {
    CSynth engine;
    CInstModule top{&engine, nullptr, nullptr, 10, 10};
    CInstCustom* source;
    CInstCustom* sink;
    std::vector<CInstAllIn*> inPins;

    static CLink* Wire(CInstModule* m, CInstCustom* a, int k, CInstCustom* b, int n)
    {
        CLink* link = new CLink(m);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(n));
        m->GetSchematic()->AddLink(link);
        return link;
    }

    explicit Nest(int depth)
    {
        const CSymbol* symbol = GetSymbol(TypeId::FloatAdd);  // "Float Add"
        source = new CConstant(&engine, &top, symbol, 0, 0);
        sink = new CInstCustom(&engine, &top, symbol, 30, 0);
        top.GetSchematic()->AddComponent(source);
        top.GetSchematic()->AddComponent(sink);
        CInstModule* outer = &top;
        CInstCustom* from = source;
        std::vector<CInstModule*> chain;
        for (int d = 0; d < depth; ++d) {
            auto* m = static_cast<CInstModule*>(outer->CreateInst(&engine, outer, TypeId::Module, 10, 0));
            outer->GetSchematic()->AddComponent(m);
            auto* in = static_cast<CInstAllIn*>(m->CreateInst(&engine, m, TypeId::FloatInPin, 0, 0));
            auto* out = static_cast<CInstAllOut*>(m->CreateInst(&engine, m, TypeId::FloatOutPin, 20, 0));
            m->GetSchematic()->AddComponent(in);
            m->GetSchematic()->AddComponent(out);
            Wire(outer, from, 0, m, 0);
            inPins.push_back(in);
            chain.push_back(m);
            outer = m;
            from = in;
        }
        // Innermost: the input pin feeds the output pin; then each level's output goes on out.
        Wire(chain.back(), inPins.back(), 0, chain.back()->GetOutputPin(0), 0);
        for (int d = depth - 1; d > 0; --d)
            Wire(chain[size_t(d - 1)], chain[size_t(d)], 0, chain[size_t(d - 1)]->GetOutputPin(0), 0);
        Wire(&top, chain[0], 0, sink, 0);
    }
};

void BM_FloatThroughNestedModules(benchmark::State& state)
{
    Nest nest(int(state.range(0)));
    CConnIn* in = nest.sink->GetInput(0);
    int id = 0;
    float sum = 0;
    for (auto _ : state)
        sum += in->GetFloat(++id + 1000000);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FloatThroughNestedModules)->ArgsProduct({zvtest::BenchSizes({1, 4})});

void BM_TriggerThroughNestedModules(benchmark::State& state)
{
    Nest nest(int(state.range(0)));
    // With a value cell at every input pin, each crossing stores the value read anew.
    CTapProcess process(&nest.engine);
    if (state.range(1)) {
        int cursor = 0x1040;
        for (CInstAllIn* pin : nest.inPins) {
            pin->GetOutput(0)->R2L_AllocateOffsets(1, &cursor);
            pin->GetOutput(0)->R2L_InitLane(1, &process, 0);
        }
    }
    CConnOut* out = nest.source->GetOutput(0);
    int id = 0;
    for (auto _ : state)
        out->SendTrigger(++id + 1000000);
}
BENCHMARK(BM_TriggerThroughNestedModules)->ArgsProduct({zvtest::BenchSizes({1, 4}), {0}})->Args({4, 1});

void BM_ArrangeManyPins(benchmark::State& state)
{
    CSynth engine;
    CInstModule top(&engine, nullptr, nullptr, 10, 10);
    auto* m = static_cast<CInstModule*>(top.CreateInst(&engine, &top, TypeId::Module, 10, 0));
    top.GetSchematic()->AddComponent(m);
    for (int k = 0; k < 100; ++k) {
        // Placed in reverse order, so that the first arrangement reverses them.
        CInstCustom* pin = m->CreateInst(&engine, m, k % 2 ? 138 : 139, 0, BYTE(200 - 2 * k));
        m->GetSchematic()->AddComponent(pin);
    }
    for (auto _ : state)
        m->ArrangeConnectors();
}
BENCHMARK(BM_ArrangeManyPins);

// A module holding count sub-modules, each with a Float In and a Float Out pin linked inside,
// the sub-modules chained outside.
struct Tree {
    CSynth engine;
    CInstModule top{&engine, nullptr, nullptr, 10, 10};
    CInstModule* holder;

    explicit Tree(int count)
    {
        holder = static_cast<CInstModule*>(top.CreateInst(&engine, &top, TypeId::Module, 10, 0));
        top.GetSchematic()->AddComponent(holder);
        CInstModule* previous = nullptr;
        for (int k = 0; k < count; ++k) {
            auto* m = static_cast<CInstModule*>(holder->CreateInst(&engine, holder, TypeId::Module, BYTE(k), 0));
            holder->GetSchematic()->AddComponent(m);
            CInstCustom* in = m->CreateInst(&engine, m, TypeId::FloatInPin, 0, 0);
            CInstCustom* out = m->CreateInst(&engine, m, TypeId::FloatOutPin, 20, 0);
            m->GetSchematic()->AddComponent(in);
            m->GetSchematic()->AddComponent(out);
            Nest::Wire(m, in, 0, out, 0);
            if (previous)
                Nest::Wire(holder, previous, 0, m, 0);
            previous = m;
        }
    }
};

void BM_ModuleRecordRoundTrip(benchmark::State& state)
{
    Tree tree(int(state.range(0)));
    for (auto _ : state) {
        std::vector<BYTE> bytes = Store([&](CArchive& ar) { tree.holder->SaveBin(ar); });
        CInstModule copy(&tree.engine, &tree.top, GetSymbol(TypeId::Module), 0, 0);
        Load(bytes, [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            copy.LoadBin(ar, GetFileVersion());
        });
        benchmark::DoNotOptimize(copy.GetSchematic()->GetComponentCount());
    }
}
BENCHMARK(BM_ModuleRecordRoundTrip)->ArgsProduct({zvtest::BenchSizes({10, 200})});

void BM_CloneModuleTree(benchmark::State& state)
{
    Tree tree(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<CInstCustom> copy(tree.holder->Clone(nullptr));
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_CloneModuleTree)->ArgsProduct({zvtest::BenchSizes({10, 200})});

}  // namespace
