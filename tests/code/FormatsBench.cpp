// Cost of colouring code as the editors do it on every change (assembler text of 2000
// statements with its label names, DSP code of 500 statements), and of one event-code run.
#include <benchmark/benchmark.h>

#include <string>

#include "code/CodeUnit.h"
#include "code/FormatSpan.h"
#include "code/LanguageRunner.h"
#include "platform/String.h"

namespace {

// Builds 40 blocks of 50 statements, each opened by a label and closed by a jump back to it: loop0
// stands before statement 0 and its jnz follows statement 49.
CString AssemblerText()
{
    static const char* const kForms[] = {
        "movaps xmm0,in%d;", "mulps xmm0,gain%d;", "addps xmm0,xmm1;", "movaps out%d,xmm0;", "fld phase%d[0];",
        "fsin;",             "fstp temp%d[1];",    "cmpps xmm2,xmm3,1;", "andps xmm2,mask%d;", "mov eax,%d;",
    };
    std::string text = "float temp[4]=0.5; polyin in0; monoout out0;\r\n";
    for (int i = 0; i < 2000; ++i) {
        if (i % 50 == 0)
            text += FormatString("loop%d:\r\n", i / 50).str();
        text += FormatString(kForms[i % 10], i % 16).str() + "\r\n";
        if (i % 50 == 49)
            text += FormatString("jnz loop%d; // back\r\n", i / 50).str();
    }
    return CString(text);
}

CString DspText()
{
    std::string text = "streamin in; streamout out; float a = 0.5, b[8], c;\r\nstage(2) {\r\n";
    // The index wraps at 8 to stay inside b[8]: statement 9 reads b[1] and carries the comment "//
    // 9".
    for (int i = 0; i < 500; ++i)
        text += FormatString("  c = (in * a + b[%d]) <= max(c, -1.5) / sin1(in); // %d\r\n", i % 8, i).str();
    text += "  out = c;\r\n}\r\n";
    return CString(text);
}

void BM_ColourAssembler2000(benchmark::State& state)
{
    CString text = AssemblerText();
    int sizes[4] = {0, 0, 0, 0};
    CStringArray names;
    CWordArray offsets;
    // Collecting the label names happens once, outside the timed loop, so only the colouring that
    // looks them up is measured.
    RunAssCodeSize(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], &names, &offsets);
    // Each pass fills a fresh list and frees its records, so the list never grows across
    // iterations and the time includes releasing the spans.
    for (auto _ : state) {
        CPtrArray spans;
        RunAsmFormats(text, &spans, &names, nullptr);
        benchmark::DoNotOptimize(spans.GetSize());
        DeleteFormatSpans(&spans);
    }
}
BENCHMARK(BM_ColourAssembler2000)->Unit(benchmark::kMillisecond);

void BM_ColourDsp500(benchmark::State& state)
{
    CString text = DspText();
    for (auto _ : state) {
        // As in the assembler benchmark, creating and deleting the records is part of the measured
        // cost.
        CPtrArray spans;
        RunEasyFormats(text, &spans);
        benchmark::DoNotOptimize(spans.GetSize());
        DeleteFormatSpans(&spans);
    }
}
BENCHMARK(BM_ColourDsp500)->Unit(benchmark::kMillisecond);

// One trigger that runs a section of ten statements (no owner: nothing is sent).
void BM_EventRun(benchmark::State& state)
{
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    // The ten statements mix plain number assignments, which store a named value, with an
    // expression, a trigger and a note send.
    unit.SetSourceText("floatin gate; floatout level;\r\ngate.trigger() {\r\n"
                       "  level = 0.5; a = 1; b = 2; c = 3; x = (1 + 2) * 3;\r\n"
                       "  out.trigger(); out.midievent(noteon); d = 4; e = 5; f = 6;\r\n}\r\n");
    // Splitting the source must precede RunTrigger, which runs the section found for "gate"; done
    // once here, it stays out of the timing.
    RunCodeSplitter(&unit);
    for (auto _ : state)
        unit.RunTrigger("gate");
    // Reading a value the section stored keeps the result of the runs in use.
    benchmark::DoNotOptimize(unit.GetNamedValue("level"));
}
BENCHMARK(BM_EventRun)->Unit(benchmark::kMicrosecond);

}  // namespace
