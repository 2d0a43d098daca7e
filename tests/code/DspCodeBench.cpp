// Cost of compiling DSP code: a program of 200 statement lines in the mix a Code component
// holds (arithmetic, comparisons, functions, arrays, hop and loop blocks), compiled to assembler
// text, and compiled and assembled into a unit as the Code component does it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "code/Assembler.h"
#include "code/CodeUnit.h"
#include "code/DspCode.h"
#include "platform/String.h"
#include "tests/code/AssemblerTestSupport.h"
#include "tests/code/DspTestSupport.h"

namespace {

const int kLines = 200;

void SetPerLine(benchmark::State& state)
{
    state.counters["us_per_line"] = benchmark::Counter(
        double(kLines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CompileDsp200Lines(benchmark::State& state)
{
    zvdsptest::CSse2Flag sse2(1);
    CString source = zvdsptest::MixedProgram(kLines).c_str();
    SDspCompileInfo info;
    CompileCodeToAssembler(source, &info);
    if (!info.readWhole)
        state.SkipWithError("the program was not read whole");
    for (auto _ : state) {
        CString text = CompileCodeToAssembler(source);
        benchmark::DoNotOptimize(text.GetLength());
    }
    SetPerLine(state);
}
BENCHMARK(BM_CompileDsp200Lines)->Unit(benchmark::kMicrosecond);

// The DSP compile and both assembler passes into a unit.
void BM_CompileAndAssembleDsp200Lines(benchmark::State& state)
{
    zvdsptest::CSse2Flag sse2(1);
    zvasmtest::EnsureTables();
    CString source = zvdsptest::MixedProgram(kLines).c_str();
    for (auto _ : state) {
        std::unique_ptr<CCodeUnit> unit = AssembleUnit(CompileCodeToAssembler(source), nullptr, 20);
        benchmark::DoNotOptimize(unit->GetStageSize(stage1));
    }
    SetPerLine(state);
}
BENCHMARK(BM_CompileAndAssembleDsp200Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
