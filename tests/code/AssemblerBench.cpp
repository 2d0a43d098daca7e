// Cost of assembling component code: a text of 2000 statements in the mix the DSP code
// language produces (SSE on variables, x87 lanes, integer loops with labels and jumps).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "code/Assembler.h"
#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "platform/String.h"

namespace {

const int kStatements = 2000;

CString BenchText()
{
    static const char* const kStatementForms[] = {
        "movaps xmm0,in%d;", "mulps xmm0,gain%d;", "addps xmm0,xmm1;", "movaps out%d,xmm0;",
        "fld phase%d[0];",   "fsin;",              "fstp temp%d[1];",  "cmpps xmm2,xmm3,1;",
        "andps xmm2,mask%d;", "maxps xmm4,lim%d;",
    };
    std::string text = "float temp=0.0; float mask[4]=1.0; polyin in0; monoout out0;\r\n";
    // The four declarations above count as statements, so the count starts at 4. The first form
    // written is then number 4, the fld that opens the x87 group of fld, fsin and fstp.
    int written = 4;
    int label = 0;
    while (written < kStatements) {
        // A counted loop of ten statements around every forty.
        if (written % 40 == 0 && written + 10 <= kStatements) {
            // The ten counts the label and the nine instructions. The form index stays at 0 across
            // the loop (40 becomes 50), so a loop falls between rounds of ten and never splits the
            // fld, fsin, fstp group.
            text += FormatString("push eax;\r\nmov eax,3;\r\nloop%d:\r\n", label).str();
            text += "movaps xmm1,acc;\r\naddps xmm1,one;\r\nmovaps acc,xmm1;\r\n";
            text += FormatString("add eax,-1;\r\ncmp eax,0;\r\njnz loop%d;\r\npop eax;\r\n", label).str();
            // Each loop needs a label name of its own, since jnz finds its target by name.
            ++label;
            written += 10;
            continue;
        }
        // At 56, for example, form 6 with suffix 8 gives "fstp temp8[1];". Forms without %d leave
        // the argument unused.
        text += FormatString(kStatementForms[written % 10], written % 16).str() + "\r\n";
        ++written;
    }
    return CString(text);
}

void BM_SizePass2000(benchmark::State& state)
{
    CString text = BenchText();
    for (auto _ : state) {
        // Fresh outputs for each iteration, so that no names or offsets carry over.
        int sizes[4] = {0, 0, 0, 0};
        CStringArray names;
        CWordArray offsets;
        RunAssCodeSize(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], &names, &offsets);
        benchmark::DoNotOptimize(sizes[1]);
    }
    // 2000 / 100 = 20 hundreds per iteration. The inverted rate is the time for one hundred: 10 ms
    // per iteration reads as 0.5 ms.
    state.counters["us_per_100_statements"] =
        benchmark::Counter(double(kStatements) / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_SizePass2000)->Unit(benchmark::kMillisecond);

// Both passes and the unit, as a code component compiles.
void BM_AssembleUnit2000(benchmark::State& state)
{
    CString text = BenchText();
    for (auto _ : state) {
        // The unit also dies inside the loop, so freeing it is part of the measured time.
        std::unique_ptr<CCodeUnit> unit = AssembleUnit(text, nullptr, 20);
        benchmark::DoNotOptimize(unit->GetStageSize(stage1));
    }
    state.counters["us_per_100_statements"] =
        benchmark::Counter(double(kStatements) / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_AssembleUnit2000)->Unit(benchmark::kMillisecond);

}  // namespace
