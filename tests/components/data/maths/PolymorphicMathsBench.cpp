// The cost of one pull through a chain of 1000 maths components made by the factory: "Float Add"
// (typed Float pins) against "Add" (Template pins), each pull with a new call id, as a trigger's
// readers pull. A "Float" component holding 1 feeds the chain's first input 0, each component's
// output feeds the next one's input 0, inputs 1 are unlinked; the last output is asked for its
// Float, so every component of the chain computes once per pull.
#include <benchmark/benchmark.h>

#include <vector>

#include "components/data/values/InstEditBase.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

constexpr int kChainLength = 1000;

// The chain lives outside any schematic (one holds at most 255 components); the module is only
// the links' parent. Deleting a component deletes its links.
struct Chain {
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    std::vector<CInstCustom*> components;

    explicit Chain(int typeId)
    {
        auto* source = static_cast<CInstEditBase*>(module.CreateInst(&engine, &module, TypeId::Float, 0, 0));
        CStringArray text;
        text.Add("1");
        source->SetTextFromArray(&text);
        components.push_back(source);
        for (int k = 0; k < kChainLength; ++k) {
            CInstCustom* c = module.CreateInst(&engine, &module, typeId, 0, 0);
            CLink* link = new CLink(&module);
            link->SetStartConnector(components.back()->GetOutput(0));
            link->SetEndConnector(c->GetInput(0));
            components.push_back(c);
        }
    }
    ~Chain()
    {
        for (auto k = components.rbegin(); k != components.rend(); ++k)
            delete *k;
    }
};

void PullThroughChain(benchmark::State& state, int typeId)
{
    Chain chain(typeId);
    CConnOut* last = chain.components.back()->GetOutput(0);
    float value = 0.0f;
    for (auto _ : state) {
        value = last->R2L_GetFloat(chain.module.NewCallId());
        benchmark::DoNotOptimize(value);
    }
    if (value != 1.0f)  // each component adds its unlinked input 1, 0
        state.SkipWithError("the chain does not pass the source's value on");
    state.counters["components"] = kChainLength;
    state.counters["time per component"] =
        benchmark::Counter(double(kChainLength), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_PullFloatAddChain(benchmark::State& state)
{
    PullThroughChain(state, TypeId::FloatAdd);
}
BENCHMARK(BM_PullFloatAddChain);

void BM_PullAddChain(benchmark::State& state)
{
    PullThroughChain(state, TypeId::Add);
}
BENCHMARK(BM_PullAddChain);

}  // namespace
