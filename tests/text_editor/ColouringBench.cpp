// Cost of colouring a code editor's text: UpdateColouring over an assembler text of 2000 lines
// (the size pass for the labels, the grammar's records, the per-line runs), without a window.
#include <benchmark/benchmark.h>

#include <string>

#include "text_editor/EditWnd.h"

namespace {

struct CAsmOwner : CEditWndOwner {
    void OnEditorUpdate(const CString&) override {}
    int GetSourceMode() override { return 0; }
    void OnEditEnd(const CString&, const CString&, bool, bool) override {}
    float GetEditorZoom() override { return 8.0f; }
};

std::string AsmText(int lines)
{
    std::string text = "streamin a;\r\nstreamout b;\r\nfloat g = 0.5;\r\n";
    for (int i = 3; i < lines; ++i) {
        switch (i % 4) {
        case 0: text += "label" + std::to_string(i) + ":\r\n"; break;
        case 1: text += "movaps xmm0,a;  // load\r\n"; break;
        case 2: text += "mulps xmm0,g;\r\n"; break;
        default: text += "movaps b,xmm0; jmp label" + std::to_string(i - 3) + ";\r\n"; break;
        }
    }
    return text;
}

void BM_UpdateColouring2000Lines(benchmark::State& state)
{
    CAsmOwner owner;
    CCodeEditWnd host(&owner);
    host.SetText(AsmText(2000).c_str());
    for (auto _ : state) {
        host.UpdateColouring();
        benchmark::DoNotOptimize(host.Editor().GetLineSpans().data());
    }
    state.counters["lines"] = double(host.Editor().GetLineSpans().size());
}
BENCHMARK(BM_UpdateColouring2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
