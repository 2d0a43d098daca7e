// Cost of typing into the edit view: 10000 characters (words, blanks and a line break every 60
// characters) typed one by one into the middle of a 2000-line text, each through the view's
// character handler as a key press arrives: the undo record, the merge rule, the views' update,
// the cursor made visible. The view has no window (a substitute client area of 800 x 600), so
// painting is not counted. Each iteration types the whole run into a fresh text.
#include <benchmark/benchmark.h>

#include <string>

#include "text_editor/CrystalEditView.h"

namespace {

const int kEditLines = 2000;
const int kTyped = 10000;

CString Text()
{
    std::string s;
    for (int l = 0; l < kEditLines; ++l) {
        if (l % 4 == 1)
            s += "\t";
        s += "line_" + std::to_string(l) + " = source[" + std::to_string(l % 13) + "] + 1;\r\n";
    }
    return CString(s);
}

void BM_TypeIntoTwoThousandLines(benchmark::State& state)
{
    const CString text = Text();
    const char* const words = "typing into the text view goes on ";
    for (auto _ : state) {
        state.PauseTiming();
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        buffer.LoadFromText(nullptr, text);
        CCrystalEditView view;
        view.AttachToBuffer(&buffer);
        view.SetSubstituteClientRect(CRect(0, 0, 800, 600));
        view.SetCursorPos(CPoint(4, kEditLines / 2));
        state.ResumeTiming();
        for (int i = 0; i < kTyped; ++i) {
            const char c = i % 60 == 59 ? '\r' : words[i % 34];
            view.OnChar(static_cast<unsigned char>(c), 1, 0);
        }
        benchmark::DoNotOptimize(buffer.GetLineCount());
    }
    state.counters["time per character"] =
        benchmark::Counter(kTyped, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypeIntoTwoThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
