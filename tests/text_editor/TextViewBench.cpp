// Cost of painting the text view: one screen of a 10000-line text drawn in full, scrolled page
// by page as Page Down does, through the drawing path the window's paint pass and the preview
// share (DrawToDC over an 800 x 600 client area). Each iteration is one repaint. A text of
// Japanese words among ASCII shows what letters Windows-1252 lacks cost, each drawn on its own.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/graphics/Graphics.h"
#include "text_editor/CrystalTextView.h"

namespace {

const int kViewLines = 10000;

// Lines of code-like text, some indented with tabs, 20 to 90 characters.
CString CodeText()
{
    std::string s;
    for (int l = 0; l < kViewLines; ++l) {
        if (l % 3 == 1)
            s += "\t";
        if (l % 7 == 2)
            s += "\t\t";
        s += "value_" + std::to_string(l) + " = input[" + std::to_string(l % 17) + "] * 0.5 + offset;";
        s.append(size_t(l % 50), l % 2 ? ' ' : '#');
        s += "\r\n";
    }
    return CString(s);
}

// Lines of a comment in Japanese after a statement: 12 ASCII letters and 10 CJK letters (kept as
// their UTF-8, two cells each) and some more ASCII.
CString JapaneseText()
{
    std::string s;
    for (int l = 0; l < kViewLines; ++l)
        s += "v_" + std::to_string(l) + " = 1; // \u97f3\u697d\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002 end\r\n";
    return Utf8ToAnsi(s);
}

void PaintPageByPage(benchmark::State& state, bool focusedSelection, const CString& text = CodeText())
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    buffer.LoadFromText(nullptr, text);
    CCrystalTextView view;
    view.AttachToBuffer(&buffer);
    const int width = 800, height = 600;
    view.SetSubstituteClientRect(CRect(0, 0, width, height));
    if (focusedSelection) {
        view.OnSetFocus(nullptr);
        view.SetSelection(CPoint(5, 3), CPoint(12, kViewLines - 3));
    }
    gdip::Bitmap surface(width, height);
    gdip::Graphics g(&surface);
    const int page = view.GetScreenLines() - 1;
    int top = 0;
    for (auto _ : state) {
        view.DrawToDC(g, 0, 0, width, height);
        top += page;
        if (top >= kViewLines)
            top = 0;
        view.ScrollToLine(top);
    }
    state.counters["lines per screen"] = view.GetScreenLines() + 1;
    state.counters["repaints/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PaintScreenPageByPage(benchmark::State& state)
{
    PaintPageByPage(state, false);
}
BENCHMARK(BM_PaintScreenPageByPage)->Unit(benchmark::kMillisecond);

// The same with the view focused and a selection over the whole text: every line is drawn in
// the selection's colours.
void BM_PaintSelectedScreenPageByPage(benchmark::State& state)
{
    PaintPageByPage(state, true);
}
BENCHMARK(BM_PaintSelectedScreenPageByPage)->Unit(benchmark::kMillisecond);

// A screen of lines with Japanese words.
void BM_PaintJapaneseScreenPageByPage(benchmark::State& state)
{
    PaintPageByPage(state, false, JapaneseText());
}
BENCHMARK(BM_PaintJapaneseScreenPageByPage)->Unit(benchmark::kMillisecond);

}  // namespace
