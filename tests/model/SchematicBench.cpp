// Costs of the schematic record and the schematic's walks on a full schematic: saving and
// loading 255 components with 500 links, the factory's lookup, and the tab order the window
// builds at every focus step.
#include <benchmark/benchmark.h>

#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

class CProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int m_own = 0;
    void SaveBinData(CArchive& ar) override { ar << m_own; }
    void LoadBinData(CArchive& ar, int) override { ar >> m_own; }
    bool IsTabStop() override { return true; }
};

// A full schematic: 255 probes on a 15 x 17 grid, each feeding the next two.
struct FullSchematic {
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    FactoryMaker previous;

    FullSchematic() : previous(SetFactoryMaker(TypeId::FloatAdd, MakePlain<CProbe>))
    {
        CSchematic& s = *module.GetSchematic();
        for (int k = 0; k < kMaxSchematicComponents; ++k) {
            CInstCustom* c = module.CreateInst(&engine, &module, TypeId::FloatAdd, 1 + (k % 15) * 8, (k / 15) * 6);
            c->SetCaption("probe");
            s.AddComponent(c);
        }
        for (int k = 0; k + 2 < kMaxSchematicComponents; ++k) {
            for (int m = 1; m <= 2; ++m) {
                CLink* link = new CLink(&module);
                link->SetStartConnector(s.GetComponent(k)->GetOutput(0));
                link->SetEndConnector(s.GetComponent(k + m)->GetInput(m - 1));
                s.AddLink(link);
            }
        }
    }
    ~FullSchematic() { SetFactoryMaker(TypeId::FloatAdd, previous); }

    std::vector<BYTE> Save()
    {
        return Store([&](CArchive& ar) { module.GetSchematic()->SaveBin(ar); });
    }
};

void BM_SaveFullSchematic(benchmark::State& state)
{
    FullSchematic f;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = f.Save().size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SaveFullSchematic);

void BM_LoadFullSchematic(benchmark::State& state)
{
    FullSchematic f;
    std::vector<BYTE> bytes = f.Save();
    for (auto _ : state)
        Load(bytes, [&](CArchive& ar) { f.module.GetSchematic()->LoadBin(ar, 80); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadFullSchematic);

void BM_FactoryMakesAndDeletes(benchmark::State& state)
{
    FullSchematic f;
    for (auto _ : state)
        delete f.module.CreateInst(&f.engine, &f.module, TypeId::FloatAdd, 0, 0);
}
BENCHMARK(BM_FactoryMakesAndDeletes);

// Every id from 2 to 448 in turn: while their classes are not built, the table's refusal.
void BM_FactoryOverEveryId(benchmark::State& state)
{
    CSynth engine;
    CInstModule module(&engine, nullptr, nullptr, 10, 10);
    int id = 2;
    for (auto _ : state) {
        delete module.CreateInst(&engine, &module, id, 0, 0);
        id = id == 448 ? 2 : id + 1;
    }
}
BENCHMARK(BM_FactoryOverEveryId);

void BM_NextComponentInAFullSchematic(benchmark::State& state)
{
    FullSchematic f;
    CInstCustom* c = nullptr;
    for (auto _ : state)
        c = f.module.GetSchematic()->NextComponent(c, true);
}
BENCHMARK(BM_NextComponentInAFullSchematic);

}  // namespace
