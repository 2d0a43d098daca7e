// How soon a message box of a long text shows: the time from ShowMessageBox's call (the program's
// own box, as a design's Message Box and the player's own messages show theirs) to the box on
// the screen, which is then closed by the program. The application runs on the display the
// environment names, or on a virtual one of its own (Xvfb, as the window tests).
//
// BM_LongMessageBox arguments: the text (text:0 one word of ASCII letters and digits without a
// space, as a long path or a dump of hex; text:1 English lines of two to six phrases, as a log
// or a loaded file; text:2 Japanese with its punctuation and no line break; text:3 text:1's lines
// ended by "\r\n", as "Text Load" ends a file's lines) and its size in KB
// of UTF-8 (100, 1024). Figures: the time until the box shows (manual time, the wall clock), and
// the counters "heap peak / text", the most bytes held at once through operator new from the
// call to the box's close above what was held before, over the text's size, and "RSS MB", what
// the process took of the system's memory while the box showed, above what it held before.
#include <benchmark/benchmark.h>

#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "platform/window/MessageBoxDialog.h"
#include "tests/support/BenchSizes.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/HeapCount.h"
#include "tests/support/TextLines.h"

namespace {

const wxString kCaption = "Long text";

// The text of the arguments, UTF-8, made once each.
const std::string& Text(int64_t kind, int64_t kilobytes)
{
    static std::map<std::pair<int64_t, int64_t>, std::string> texts;
    std::string& text = texts[{kind, kilobytes}];
    const size_t size = size_t(kilobytes) * 1024;
    if (!text.empty())
        return text;
    if (kind == 0) {
        const std::string letters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        while (text.size() < size)
            text += letters[text.size() % letters.size()];
    } else if (kind == 1) {
        text = zvtest::LinesUpTo(zvtest::LinesOf::Ascii, size);
    } else if (kind == 3) {
        for (char c : zvtest::LinesUpTo(zvtest::LinesOf::Ascii, size))
            text += c == '\n' ? "\r\n" : std::string(1, c);
    } else {
        for (char c : zvtest::LinesUpTo(zvtest::LinesOf::Japanese, size))
            if (c != '\n')
                text += c;
    }
    return text;
}

// The process's resident memory in bytes (VmRSS).
long long ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

gui::MessageBoxDialog* ShownBox()
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<gui::MessageBoxDialog*>(window);
        if (box && box->GetTitle() == kCaption && box->IsShownOnScreen())
            return box;
    }
    return nullptr;
}

void BM_LongMessageBox(benchmark::State& state)
{
    if (!zvtest::StartGui()) {
        state.SkipWithError("no display");
        return;
    }
    const std::string& utf8 = Text(state.range(0), state.range(1));
    const CString text = Utf8ToAnsi(utf8);
    double peak = 0, resident = 0;
    for (auto _ : state) {
        const long long heapBefore = zvtest::ResetHeapPeak();
        const long long residentBefore = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        double seconds = -1;
        long long residentShown = 0;
        // Once the box is on the screen, and the toolkit has drawn it (a paint comes before the
        // program's own posted work).
        zvtest::WhenShown([] { return ShownBox() != nullptr; }, [&] {
            ShownBox()->Update();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            residentShown = ResidentBytes();
            gui::App::EndMessageBox(IDOK);
        });
        ShowMessageBox(text, MB_OK, CString(kCaption.utf8_string()));
        if (seconds < 0) {
            state.SkipWithError("the box did not show");
            return;
        }
        state.SetIterationTime(seconds);
        peak = double(zvtest::HeapPeakAbove(heapBefore)) / double(utf8.size());
        resident = double(residentShown - residentBefore) / double(1 << 20);
    }
    state.counters["heap peak / text"] = peak;
    state.counters["RSS MB"] = resident;
}

BENCHMARK(BM_LongMessageBox)
    ->ArgNames({"text", "KB"})
    ->ArgsProduct({{0, 1, 2, 3}, zvtest::BenchSizes({100, 1024})})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The display, and the virtual one started for it, end with the program.
struct SStopGui {
    ~SStopGui() { zvtest::StopGui(); }
} g_stopGui;

}  // namespace
