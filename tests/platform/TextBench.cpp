// The conversions of texts at the desktop's edge over large texts, the search of "String Find",
// and "Find Files" over a large folder.
//
// BM_Utf8ToAnsi, BM_SystemToAnsi: a desktop's or the system's UTF-8 as the program's text;
// BM_AnsiToUtf8: the program's text as UTF-8 for the desktop. Arguments: the input's size in MB
// (1, 10, 100), its lines (lines:0 ASCII, lines:1 Japanese with its punctuation, lines:2 French
// and German; TextLines.h) and its memory (warm:0 every round's result in fresh memory, as a
// program's first large text gets it; warm:1 in memory an earlier round used and freed, as every
// later one gets it, up to 32 MiB: 1 and 10 MB; HeapCount.h). The input is that many MB in the form the
// conversion reads: UTF-8 lines, or the program's text of such lines (French and German as their
// Windows-1252 bytes, Japanese as Utf8ToAnsi makes it, a megabyte at a time, cut at a line's end).
// Figures: the time of one conversion (wall clock), MB of input a second, and the counters
// "peak / input", the most bytes held through operator new at once during the conversion
// (its result included) above what was held before, over the input's size, and
// "output / input", the result's size over the input's.
//
// BM_FindLetters: FindLetters (what "String Find" runs) looking for "é" in a text of the given MB
// that does not hold it as a letter: ASCII lines (text:0), Japanese lines (text:1), whose kanji of
// U+9000..U+9FFF (静, 音, 開, 鳴) hold its byte after their mark, and "音" alone (text:2), its
// byte at every fourth. Figures: MB of text a second, and the counters "byte matches", the
// places where the bytes match inside a letter, each of which the search reads back from and
// goes on past, and "found at" (-1).
//
// BM_FindMatchingFiles: "Find Files" (FindMatchingFiles) in a folder of 100,000 files, one name
// in five each of "take_00000.wav", "Música_00001.txt", "日記_00002.txt", "Straße_00003.WAV"
// and "café_ダウンロード_00004.txt", with the pattern "*.wav" (pattern:0, two names in five, one
// by folding case) or "*é*.TXT" (pattern:1, one in five). The folder is made once a run, in
// /tmp, and removed at the end. Counters: "names found", "peak heap MB".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/Collections.h"
#include "platform/FileSystem.h"
#include "platform/String.h"
#include "tests/support/BenchSizes.h"
#include "tests/support/HeapCount.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextLines.h"

namespace {

using zvtest::LinesOf;

const size_t kMegabyte = size_t(1) << 20;

LinesOf LinesOfArgument(int64_t lines)
{
    return lines == 0 ? LinesOf::Ascii : lines == 1 ? LinesOf::Japanese : LinesOf::European;
}

// The inputs, made once each and kept for the run: the 100 MB ones take a good part of a second
// to make.
const std::string& Utf8Input(LinesOf kind, int megabytes)
{
    static std::map<std::pair<LinesOf, int>, std::string> made;
    auto [at, fresh] = made.try_emplace({kind, megabytes});
    if (fresh)
        at->second = zvtest::LinesUpTo(kind, size_t(megabytes) * kMegabyte);
    return at->second;
}

const CString& ProgramInput(LinesOf kind, int megabytes)
{
    static std::map<std::pair<LinesOf, int>, CString> made;
    auto [at, fresh] = made.try_emplace({kind, megabytes});
    if (!fresh)
        return at->second;
    const size_t size = size_t(megabytes) * kMegabyte;
    std::string& text = at->second.str();
    text.reserve(size);
    zvtest::TextLines lines(kind);
    std::string chunk;
    while (text.size() < size) {
        chunk.clear();
        lines.AppendUpTo(&chunk, kMegabyte);
        const std::string converted = kind == LinesOf::European ? zvtest::Windows1252Of(chunk) : Utf8ToAnsi(chunk).str();
        const size_t room = size - text.size();
        if (converted.size() <= room) {
            text += converted;
            continue;
        }
        // A line break is ASCII, never part of a kept letter: the text is cut between letters.
        const size_t cut = converted.rfind('\n', room - 1);
        if (cut != std::string::npos)
            text.append(converted, 0, cut + 1);
        break;
    }
    return at->second;
}

size_t SizeOf(const CString& s)
{
    return s.str().size();
}

size_t SizeOf(const std::string& s)
{
    return s.size();
}

// Runs convert(input) once a round, timing the conversion alone (its result is freed with the
// clock stopped), and sets the figures. In warm memory (the argument warm:1) a round before the
// first gives its memory to the rounds after it.
template <class Input, class Convert>
void MeasureConversion(benchmark::State& state, const Input& input, Convert convert)
{
    const size_t inputSize = SizeOf(input);
    if (inputSize == 0) {
        state.SkipWithError("no input could be made");
        return;
    }
    std::unique_ptr<zvtest::WarmHeap> warm;
    if (state.range(2) != 0) {
        warm = std::make_unique<zvtest::WarmHeap>();
        convert(input);
    }
    long long peak = 0;
    size_t outputSize = 0;
    for (auto _ : state) {
        const long long start = zvtest::ResetHeapPeak();
        auto output = convert(input);
        peak = std::max(peak, zvtest::HeapPeakAbove(start));
        outputSize = SizeOf(output);
        state.PauseTiming();
        output = decltype(output)();
        state.ResumeTiming();
    }
    if (outputSize == 0)
        state.SkipWithError("the conversion made nothing");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputSize));
    state.counters["peak / input"] = double(peak) / double(inputSize);
    state.counters["output / input"] = double(outputSize) / double(inputSize);
}

void BM_Utf8ToAnsi(benchmark::State& state)
{
    const std::string& input = Utf8Input(LinesOfArgument(state.range(1)), int(state.range(0)));
    MeasureConversion(state, input, [](const std::string& s) { return Utf8ToAnsi(s); });
}

void BM_SystemToAnsi(benchmark::State& state)
{
    const std::string& input = Utf8Input(LinesOfArgument(state.range(1)), int(state.range(0)));
    MeasureConversion(state, input, [](const std::string& s) { return SystemToAnsi(s); });
}

void BM_AnsiToUtf8(benchmark::State& state)
{
    const CString& input = ProgramInput(LinesOfArgument(state.range(1)), int(state.range(0)));
    MeasureConversion(state, input, [](const CString& s) { return AnsiToUtf8(s); });
}

void ConversionArguments(benchmark::internal::Benchmark* b)
{
    // Warm memory up to 10 MB: glibc maps a block of more than 32 MiB fresh each time.
    b->ArgsProduct({zvtest::BenchSizes({1, 10, 100}), {0, 1, 2}, {0}})->ArgsProduct({zvtest::BenchSizes({1, 10}), {0, 1, 2}, {1}});
    b->ArgNames({"MB", "lines", "warm"});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Utf8ToAnsi)->Apply(ConversionArguments);
BENCHMARK(BM_SystemToAnsi)->Apply(ConversionArguments);
BENCHMARK(BM_AnsiToUtf8)->Apply(ConversionArguments);

// The texts of BM_FindLetters: the program's text of lines, or "音" over and over.
const CString& SearchInput(int64_t text, int megabytes)
{
    if (text < 2)
        return ProgramInput(LinesOfArgument(text), megabytes);
    static std::map<int, CString> made;
    auto [at, fresh] = made.try_emplace(megabytes);
    if (fresh) {
        const CString letter = Utf8ToAnsi("\u97f3");
        std::string& s = at->second.str();
        s.reserve(size_t(megabytes) * kMegabyte);
        while (s.size() + 4 <= size_t(megabytes) * kMegabyte)
            s += letter.str();
    }
    return at->second;
}

void BM_FindLetters(benchmark::State& state)
{
    const CString& text = SearchInput(state.range(1), int(state.range(0)));
    const CString looked("\xE9");
    int at = 0;
    for (auto _ : state) {
        at = FindLetters(text, looked);
        benchmark::DoNotOptimize(at);
    }
    long long matches = 0;
    for (size_t k = text.str().find(looked.str()); k != std::string::npos; k = text.str().find(looked.str(), k + 1))
        ++matches;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.GetLength()));
    state.counters["byte matches"] = double(matches);
    state.counters["found at"] = at;
}

void SearchArguments(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({zvtest::BenchSizes({10, 100}), {0, 1, 2}})->ArgNames({"MB", "text"});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FindLetters)->Apply(SearchArguments);

const int kFolderNames = 100000;

// The folder of names for "Find Files", made at the first use and removed at the end of the run.
// Each file is made empty by an open and a close: 100,000 of them take a second or two.
class NameFolder {
public:
    NameFolder()
    {
        // The names as the disk spells them, in UTF-8.
        const char* const forms[] = {
            "take_%05d.wav", "Música_%05d.txt", "日記_%05d.txt", "Straße_%05d.WAV", "café_ダウンロード_%05d.txt",
        };
        char name[96];
        for (int i = 0; i < kFolderNames; ++i) {
            std::snprintf(name, sizeof name, forms[i % 5], i);
            const int fd = open(m_dir.File(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            close(fd);
        }
        m_ok = true;
    }
    bool Ok() const { return m_ok; }
    // A pattern of "Find Files" in this folder, the wildcard as the program holds it.
    CString Pattern(const char* wildcard) const { return CString(m_dir.Path().c_str()) + "/" + wildcard; }

private:
    zvtest::TempDir m_dir;
    bool m_ok = false;
};

void BM_FindMatchingFiles(benchmark::State& state)
{
    static const NameFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("the folder of names could not be made in /tmp");
        return;
    }
    // "*é*.TXT", é as its Windows-1252 byte.
    const CString pattern = folder.Pattern(state.range(0) == 0 ? "*.wav" : "*\xE9*.TXT");
    long long peak = 0;
    int count = 0;
    bool found = true;
    for (auto _ : state) {
        // A new list each round, as a search makes: its growth is part of the search.
        auto names = std::make_unique<CStringArray>();
        const long long start = zvtest::ResetHeapPeak();
        found = FindMatchingFiles(pattern, names.get()) && found;
        peak = std::max(peak, zvtest::HeapPeakAbove(start));
        count = names->GetSize();
        state.PauseTiming();
        names.reset();
        state.ResumeTiming();
    }
    if (!found)
        state.SkipWithError("the folder could not be read");
    state.counters["names found"] = count;
    state.counters["peak heap MB"] = double(peak) / double(kMegabyte);
}
BENCHMARK(BM_FindMatchingFiles)->Arg(0)->Arg(1)->ArgName("pattern")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
