// Costs of the code unit's GUI-thread operations on a unit of the largest routine size.
#include <benchmark/benchmark.h>

#include <memory>

#include "code/CodeUnit.h"
#include "platform/File.h"

namespace {

const int kStageBytes = 40000;
const int kVars = 500;

std::unique_ptr<CCodeUnit> BigUnit()
{
    // The four numbers are the stage capacities from stage 0 up, so only stage 1 has room for
    // code.
    auto unit = std::make_unique<CCodeUnit>(nullptr, 0, kStageBytes, 0, 0);
    for (int i = 0; i < kStageBytes; ++i)
        unit->GetStageCode(stage1)[i] = BYTE(i);
    unit->SetStageSize(stage1, kStageBytes);
    for (int v = 0; v < kVars; ++v) {
        CVar* var = unit->AddVar(std::make_unique<CVarFloat>(FormatString("v%d", v), 0.5f));
        // Ten references per variable, 7 bytes apart: v=1, r=2 gives 84. The last of the 5000 is
        // at 34993, so the modulo only matters if the counts grow; it then keeps a four-byte word
        // inside the stage.
        for (int r = 0; r < 10; ++r)
            var->AddReference((v * 10 + r) * 7 % (kStageBytes - 4), 0, stage1);
    }
    return unit;
}

void BM_PatchEveryVar(benchmark::State& state)
{
    std::unique_ptr<CCodeUnit> unit = BigUnit();
    for (auto _ : state) {
        // Patching goes by name, so the lookup among 500 variables is part of the measured time.
        for (int v = 0; v < kVars; ++v)
            unit->PatchVar(unit->GetVar(v)->GetName(), 0x1040 + 16 * v);
    }
}
BENCHMARK(BM_PatchEveryVar);

void BM_SaveAndLoad(benchmark::State& state)
{
    std::unique_ptr<CCodeUnit> unit = BigUnit();
    for (auto _ : state) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            unit->Save(ar);
        }
        std::vector<BYTE> bytes = file.Detach();
        CMemFile in(bytes.data(), UINT(bytes.size()));
        CArchive ar(&in, CArchive::load);
        // Starts with no capacity, so the time includes Load making room for each stage.
        CCodeUnit loaded(nullptr, 0, 0, 0, 0);
        loaded.Load(ar, 80);
        benchmark::DoNotOptimize(loaded.GetVarCount());
    }
}
BENCHMARK(BM_SaveAndLoad);

void BM_Dump(benchmark::State& state)
{
    std::unique_ptr<CCodeUnit> unit = BigUnit();
    for (auto _ : state)
        benchmark::DoNotOptimize(unit->Dump().GetLength());
}
BENCHMARK(BM_Dump);

void BM_Clone(benchmark::State& state)
{
    std::unique_ptr<CCodeUnit> unit = BigUnit();
    for (auto _ : state) {
        // The caller owns the clone; freeing it is timed too.
        std::unique_ptr<CCodeUnit> copy(unit->Clone(nullptr));
        benchmark::DoNotOptimize(copy->GetVarCount());
    }
}
BENCHMARK(BM_Clone);

}  // namespace
