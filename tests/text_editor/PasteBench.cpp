// A paste of 10 MB into the edit view: the clipboard's text is 10 MB of UTF-8 lines of French,
// German and Japanese one after another (TextLines.h), each ending in "\n", as another program
// hands it over; the paste is timed also for 10 MB of ASCII lines ("mixed:0"), whose bytes the
// program's text holds one for one whatever its rule for other letters.
//
// BM_ClipboardTextFromDesktop: the crossing alone, that text as the program's text (its
// letters by Utf8ToAnsi, each "\n" as "\r\n").
// BM_PasteTenMegabytes: Paste() of the edit view into an empty text: the crossing as the
// clipboard makes it, then the insert with its undo record, the views' update and the cursor
// placed after the text. The view has no window (a substitute client area of 800 x 600) and its
// clipboard is that text (GetFromClipboard overridden to cross it as GetClipboardText does), so
// no display is needed. A new text and view each round, made and freed with the clock stopped.
//
// Figures: the time (wall clock), MB of the clipboard's UTF-8 a second, and "peak / input",
// the most bytes held through operator new at once during the round, above what was held
// before, over the UTF-8's size (what the round leaves held, the text and its undo, included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/window/Clipboard.h"
#include "tests/support/HeapCount.h"
#include "tests/support/TextLines.h"
#include "text_editor/CrystalEditView.h"

namespace {

const size_t kPasteBytes = size_t(10) << 20;

const std::string& ClipboardUtf8(bool mixed = true)
{
    static const std::string texts[] = {zvtest::LinesUpTo(zvtest::LinesOf::Ascii, kPasteBytes),
                                        zvtest::LinesUpTo(zvtest::LinesOf::Mixed, kPasteBytes)};
    return texts[mixed ? 1 : 0];
}

// An edit view whose clipboard holds the given UTF-8, crossed in as the desktop's clipboard's
// text is.
class CPastingView : public CCrystalEditView {
public:
    explicit CPastingView(const std::string& utf8) : m_utf8(utf8) {}
    bool GetFromClipboard(CString& text) override
    {
        text = gui::ClipboardTextFromDesktop(m_utf8);
        return !text.IsEmpty();
    }

private:
    const std::string& m_utf8;
};

void BM_ClipboardTextFromDesktop(benchmark::State& state)
{
    const std::string& utf8 = ClipboardUtf8();
    long long peak = 0;
    for (auto _ : state) {
        const long long start = zvtest::ResetHeapPeak();
        CString text = gui::ClipboardTextFromDesktop(utf8);
        peak = std::max(peak, zvtest::HeapPeakAbove(start));
        state.PauseTiming();
        text = CString();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
    state.counters["peak / input"] = double(peak) / double(utf8.size());
}
BENCHMARK(BM_ClipboardTextFromDesktop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteTenMegabytes(benchmark::State& state)
{
    const std::string& utf8 = ClipboardUtf8(state.range(0) != 0);
    const int lines = int(std::count(utf8.begin(), utf8.end(), '\n'));
    long long peak = 0;
    bool pasted = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto buffer = std::make_unique<CCrystalTextBuffer>();
        buffer->InitNew();
        auto view = std::make_unique<CPastingView>(utf8);
        view->AttachToBuffer(buffer.get());
        view->SetSubstituteClientRect(CRect(0, 0, 800, 600));
        const long long start = zvtest::ResetHeapPeak();
        state.ResumeTiming();

        view->Paste();

        state.PauseTiming();
        peak = std::max(peak, zvtest::HeapPeakAbove(start));
        // Every line break makes a line; the cursor stands at the start of the last, empty one.
        pasted = pasted && buffer->GetLineCount() == lines + 1 && view->GetCursorPos().y == lines;
        view.reset();
        buffer.reset();
        state.ResumeTiming();
    }
    if (!pasted)
        state.SkipWithError("the text pasted does not have the clipboard's lines");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
    state.counters["peak / input"] = double(peak) / double(utf8.size());
}
BENCHMARK(BM_PasteTenMegabytes)->Arg(1)->Arg(0)->ArgName("mixed")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
