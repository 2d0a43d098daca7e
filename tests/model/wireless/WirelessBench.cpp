// Costs of wireless links: a value read through a receiver with two transmitters, a trigger
// fanned out over a transmitter's receivers, and relinking a whole design.
#include <benchmark/benchmark.h>

#include "model/factory/TypeIds.h"
#include "model/wireless/InstWireless.h"
#include "tests/model/ProtocolTestSupport.h"
#include "tests/support/BenchSizes.h"

using namespace modeltest;

namespace {

class CConstant : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float R2L_GetFloat(int, short) override { return 1.5f; }
};

// The root holds `modules` modules in a chain, each holding a Float transmitter "x" fed by a
// constant, and `receivers` receivers "x" in a sub-module of its own: each transmitter serves
// the receivers of the module below it (the next transmitter shadows the rest).
struct Design {
    std::unique_ptr<CSymbol> floatSource = MakeSymbol(960, {}, {{CT_FLOAT, 4, 0}});
    std::unique_ptr<CSymbol> floatSink = MakeSymbol(961, {{CT_FLOAT, 0, 0}}, {});
    CSynth engine;
    std::vector<CInstWirelessOut*> transmitters;
    std::vector<CInstWirelessIn*> receivers;

    Design(int modules, int receiversEach, int transmittersEach = 1)
    {
        CInstModule* parent = engine.m_pRootModule;
        for (int m = 0; m < modules; ++m) {
            CInstModule* module = Add<CInstModule>(parent, 1);
            for (int k = 0; k < transmittersEach; ++k) {
                auto* t = Add<CInstWirelessOut>(module, TypeId::WirelessOut);
                t->SetCaption("x");
                t->SetInputType(0, CT_FLOAT);
                auto* source = new CConstant(&engine, module, floatSource.get(), 0, 0);
                module->GetSchematic()->AddComponent(source);
                Wire(module, source, t);
                transmitters.push_back(t);
            }
            CInstModule* holder = Add<CInstModule>(module, 1);
            for (int k = 0; k < receiversEach; ++k) {
                auto* r = Add<CInstWirelessIn>(holder, TypeId::WirelessIn);
                r->SetCaption("x");
                r->SetOutputType(0, CT_FLOAT);
                auto* sink = new CInstCustom(&engine, holder, floatSink.get(), 0, 0);
                holder->GetSchematic()->AddComponent(sink);
                Wire(holder, r, sink);
                receivers.push_back(r);
            }
            parent = module;
        }
        engine.RelinkWireless();
    }

    template <class C>
    C* Add(CInstModule* module, int typeId)
    {
        auto* c = static_cast<C*>(module->CreateInst(&engine, module, typeId, 0, 0));
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    static void Wire(CInstModule* module, CInstCustom* a, CInstCustom* b)
    {
        CLink* link = new CLink(module);
        link->SetStartConnector(a->GetOutput(0));
        link->SetEndConnector(b->GetInput(0));
        module->GetSchematic()->AddLink(link);
    }
};

void BM_FloatThroughTwoTransmitters(benchmark::State& state)
{
    Design d(1, 1, 2);
    CInstWirelessIn* r = d.receivers[0];
    float sum = 0;
    for (auto _ : state)
        sum += r->R2L_GetFloat(d.engine.NewCallId(), 0);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FloatThroughTwoTransmitters);

void BM_TriggerOverReceivers(benchmark::State& state)
{
    Design d(1, int(state.range(0)));
    CInstWirelessOut* t = d.transmitters[0];
    for (auto _ : state)
        t->L2R_TriggerId(d.engine.NewCallId(), 0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriggerOverReceivers)->ArgsProduct({zvtest::BenchSizes({1, 16, 256})});

void BM_RelinkWireless(benchmark::State& state)
{
    Design d(int(state.range(0)), 8);
    for (auto _ : state)
        d.engine.RelinkWireless();
    state.SetItemsProcessed(state.iterations() * int64_t(d.receivers.size()));
}
BENCHMARK(BM_RelinkWireless)->ArgsProduct({zvtest::BenchSizes({8, 64})});

}  // namespace
