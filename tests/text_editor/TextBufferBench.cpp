// Costs of the text buffer on a large text: loading 1 MB of 20000 lines; one edit on every
// line, each its own undo group (from the 1025th on, each record evicts the oldest group);
// the same edits as one group; undoing every group the limit kept; giving the text out again.
#include <benchmark/benchmark.h>

#include <string>

#include "text_editor/CrystalTextBuffer.h"

namespace {

const int kBufferLines = 20000;

// 20000 lines of 50 characters and a line end: 1 040 000 bytes.
const CString& BigText()
{
    static const CString text = [] {
        std::string s;
        s.reserve(size_t(kBufferLines) * 52);
        for (int l = 0; l < kBufferLines; ++l) {
            std::string line = "line " + std::to_string(l) + " ";
            line.resize(50, char('a' + l % 26));
            s += line;
            s += "\r\n";
        }
        return CString(s);
    }();
    return text;
}

void EditEveryLine(CCrystalTextBuffer& buffer)
{
    for (int l = 0; l < buffer.GetLineCount(); ++l) {
        int endLine = 0, endChar = 0;
        buffer.InsertText(nullptr, l, 0, "\t", endLine, endChar, EDIT_ACTION_TYPING);
    }
}

void BM_LoadText(benchmark::State& state)
{
    CCrystalTextBuffer buffer;
    for (auto _ : state)
        buffer.LoadFromText(nullptr, BigText());
    state.SetBytesProcessed(int64_t(state.iterations()) * BigText().GetLength());
    state.counters["lines"] = buffer.GetLineCount();
}
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

void BM_EditEveryLine(benchmark::State& state)
{
    CCrystalTextBuffer buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer.LoadFromText(nullptr, BigText());
        state.ResumeTiming();
        EditEveryLine(buffer);
    }
    state.counters["records kept"] = buffer.GetUndoRecordCount();
    state.counters["edits/s"] = benchmark::Counter(double(kBufferLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EditEveryLine)->Unit(benchmark::kMillisecond);

// Tab over every line: one group of 20000 records, which removes itself each time it reaches
// the limit; undo then reverts the part the limit kept.
void BM_IndentEveryLineInOneGroup(benchmark::State& state)
{
    CCrystalTextBuffer buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer.LoadFromText(nullptr, BigText());
        state.ResumeTiming();
        buffer.BeginUndoGroup();
        EditEveryLine(buffer);
        buffer.EndUndoGroup(nullptr);
    }
    state.counters["records kept"] = buffer.GetUndoRecordCount();
}
BENCHMARK(BM_IndentEveryLineInOneGroup)->Unit(benchmark::kMillisecond);

void BM_UndoAll(benchmark::State& state)
{
    CCrystalTextBuffer buffer;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buffer.LoadFromText(nullptr, BigText());
        EditEveryLine(buffer);
        state.ResumeTiming();
        CPoint cursor;
        steps = 0;
        while (buffer.Undo(cursor))
            ++steps;
    }
    state.counters["undo steps"] = steps;
}
BENCHMARK(BM_UndoAll)->Unit(benchmark::kMillisecond);

void BM_GetText(benchmark::State& state)
{
    CCrystalTextBuffer buffer;
    buffer.LoadFromText(nullptr, BigText());
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.GetText().GetLength());
    state.SetBytesProcessed(int64_t(state.iterations()) * BigText().GetLength());
}
BENCHMARK(BM_GetText)->Unit(benchmark::kMillisecond);

}  // namespace
