// "Text Load" and "Text Save" of text files of 10 and 100 MB, through the components as a design
// links them. The files hold lines of one kind (TextLines.h) ending in "\n", which the load turns
// into "\r\n": ASCII (lines:0), French and German as their Windows-1252 bytes, as a Windows
// program writes them (lines:1), and in UTF-8, as Linux editors write them, Japanese (lines:2),
// Azerbaijani (lines:3: letters Windows-1252 has and letters it lacks in nearly every word), and
// Dhivehi and phonetic signs (lines:4: only letters a Windows-1252 text makes by accident, so
// that the file is read as its bytes after a look at every one of them).
//
// BM_TextLoad: the time from the "Load" trigger to the text held, in MB of the file a second. The
// last argument says where the file is read from: 0 the page cache (the file was just read or
// written), 1 the disk (its pages dropped from the cache before each round).
// BM_TextSave: the time from the "Save" trigger to the file written (into the page cache) of the
// text a "Text Load" of such a file holds; each round writes a new file.
// Each round of a kind other than ASCII is followed by the same operation on the ASCII file of
// the same size, timed apart: "ASCII ms" is its time, "/ ASCII" the kind's time over it, taken
// round by round beside each other so that a machine whose speed drifts moves both. "CPU ms",
// "ASCII CPU ms" and "CPU / ASCII" are the same of the time the thread ran (the system's work for
// it included: its reads, its fresh pages), which other programs on a shared machine move less.
// An untimed round of both comes first.
// BM_ReadFileWhole is the file system's own speed on the same file (read() into a new buffer of
// its size), for comparison.
//
// Counters: "peak heap MB", the most bytes held through operator new at once during a load or a
// save, above what was held before it (the text kept by the component included, its unused
// capacity too; a save's copy of the text it reads through its link too); "peak / text", that
// peak over the length of the text loaded or saved; "text MB", that length.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/data/external/Files.h"
#include "components/data/values/InstEditBase.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BenchSizes.h"
#include "tests/support/HeapCount.h"
#include "tests/support/TextLines.h"

namespace {

using namespace modeltest;
using zvtest::LinesOf;

const size_t kMegabyte = size_t(1) << 20;
const int64_t kKinds = 5;

LinesOf KindOf(int64_t kind)
{
    const LinesOf kinds[kKinds] = {LinesOf::Ascii, LinesOf::European, LinesOf::Japanese, LinesOf::Azerbaijani,
                                   LinesOf::Accidental};
    return kinds[kind];
}

// A text file of about megabytes MB of lines of the kind (lines: as above) in a folder of its
// own, removed with the object.
struct TextFile {
    TextFile(int megabytes, int64_t kind)
    {
        // In $TMPDIR where it is set: on a tmpfs, a save's time is the program's and not the
        // disk's.
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-textload-bench-XXXXXX";
        dir = mkdtemp(folder.data());
        path = dir + "/text.txt";
        // Written a megabyte at a time, so that making the file raises no peak of its own.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok = fd >= 0;
        zvtest::TextLines source(KindOf(kind));
        std::string chunk;
        const size_t size = size_t(megabytes) * kMegabyte;
        while (ok && bytes < size) {
            chunk.clear();
            source.AppendUpTo(&chunk, std::min(kMegabyte, size - bytes));
            if (chunk.empty())
                break;
            if (kind == 1)
                chunk = zvtest::Windows1252Of(chunk);
            for (char c : chunk)
                lines += c == '\n';
            ok = write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size());
            bytes += chunk.size();
        }
        // On the disk, so that Evict can drop it from the page cache.
        ok = ok && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
    }
    // Drops the file's pages from the page cache: the next read comes from the disk.
    void Evict() const
    {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
    ~TextFile()
    {
        unlink(path.c_str());
        unlink((dir + "/saved.txt").c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
    std::string path;
    size_t bytes = 0;
    size_t lines = 0;
    bool ok = false;
};

// The files, made at their first use and kept for the run.
const TextFile& FileOf(int megabytes, int64_t kind)
{
    static std::vector<std::unique_ptr<TextFile>> made(2 * kKinds);
    std::unique_ptr<TextFile>& file = made[size_t(kind) * 2 + (megabytes == 10 ? 0 : 1)];
    if (!file)
        file = std::make_unique<TextFile>(megabytes, kind);
    return *file;
}

// A String component that answers the text it was given.
CInstEditBase* MakeText(CSynth* engine, CInstModule* module, const std::string& text)
{
    auto* component = static_cast<CInstEditBase*>(module->CreateInst(engine, module, TypeId::String, 0, 0));
    CStringArray texts;
    texts.Add(text.c_str());
    component->SetTextFromArray(&texts);
    return component;
}

void Link(CInstModule* module, CInstCustom* from, int output, CInstCustom* to, int input)
{
    CLink* link = new CLink(module);
    link->SetStartConnector(from->GetOutput(output));
    link->SetEndConnector(to->GetInput(input));
}

// The time of an operation: on the clock, and of the processor (the thread's own, the system's
// work for it included: its reads, its fresh pages), which other programs on a shared machine move
// less.
struct STimes {
    double seconds = 0;
    double cpu = 0;
    STimes& operator+=(const STimes& o)
    {
        seconds += o.seconds;
        cpu += o.cpu;
        return *this;
    }
};

class CStopwatch {
public:
    CStopwatch() : m_start(std::chrono::steady_clock::now()), m_cpu(ThreadSeconds()) {}
    STimes Times() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(),
                ThreadSeconds() - m_cpu};
    }

private:
    static double ThreadSeconds()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }
    std::chrono::steady_clock::time_point m_start;
    double m_cpu;
};

// "Text Load" of a file, a new component each round: the text of the last round is not held
// during the load.
class CLoads {
public:
    CLoads(const TextFile& file, bool cold) : m_file(file), m_cold(cold)
    {
        m_path = MakeText(&m_engine, &m_module, file.path);
    }
    ~CLoads() { delete m_path; }
    // One load: its times; the peak of the heap above what was held before and the text's length.
    STimes Once(long long* peak, size_t* textBytes)
    {
        if (m_cold)
            m_file.Evict();
        CInstCustom* load = m_module.CreateInst(&m_engine, &m_module, TypeId::TextLoad, 0, 0);
        Link(&m_module, m_path, 0, load, 0);
        const long long before = zvtest::ResetHeapPeak();
        const CStopwatch watch;
        load->L2R_TriggerId(m_module.NewCallId(), 1);
        const STimes times = watch.Times();
        *peak = std::max(*peak, zvtest::HeapPeakAbove(before));
        // The text's length from the first round (a copy of the text, which takes a while).
        if (*textBytes == 0)
            *textBytes = size_t(load->R2L_GetString(0, 0, nullptr).GetLength());
        delete load;  // and the link with its input
        return times;
    }

private:
    const TextFile& m_file;
    const bool m_cold;
    CSynth m_engine;
    CInstModule m_module{&m_engine, nullptr, nullptr, 10, 10};
    CInstEditBase* m_path = nullptr;
};

// "Text Save" of the text a "Text Load" of a file holds, into a new file each round.
class CSaves {
public:
    explicit CSaves(const TextFile& file) : m_file(file), m_saved(file.dir + "/saved.txt")
    {
        // "Text Load" of the file -> "Text Save"'s text; a String's path -> its path.
        m_load = m_module.CreateInst(&m_engine, &m_module, TypeId::TextLoad, 0, 0);
        m_loadPath = MakeText(&m_engine, &m_module, file.path);
        m_savePath = MakeText(&m_engine, &m_module, m_saved);
        m_save = m_module.CreateInst(&m_engine, &m_module, TypeId::TextSave, 0, 0);
        Link(&m_module, m_loadPath, 0, m_load, 0);
        Link(&m_module, m_load, 0, m_save, 0);
        Link(&m_module, m_savePath, 0, m_save, 1);
        m_load->L2R_TriggerId(m_module.NewCallId(), 1);
        textBytes = size_t(m_load->R2L_GetString(0, 0, nullptr).GetLength());
    }
    ~CSaves()
    {
        delete m_save;
        delete m_load;
        delete m_loadPath;
        delete m_savePath;
    }
    // One save: its times; the peak of the heap above what was held before, and whether the
    // file was written whole.
    STimes Once(long long* peak, bool* written)
    {
        unlink(m_saved.c_str());
        const long long before = zvtest::ResetHeapPeak();
        const CStopwatch watch;
        m_save->L2R_TriggerId(m_module.NewCallId(), 2);
        const STimes times = watch.Times();
        *peak = std::max(*peak, zvtest::HeapPeakAbove(before));
        struct stat st;
        *written = *written && stat(m_saved.c_str(), &st) == 0 && size_t(st.st_size) >= m_file.bytes;
        return times;
    }
    size_t textBytes = 0;

private:
    const TextFile& m_file;
    const std::string m_saved;
    CSynth m_engine;
    CInstModule m_module{&m_engine, nullptr, nullptr, 10, 10};
    CInstCustom* m_load = nullptr;
    CInstEditBase* m_loadPath = nullptr;
    CInstEditBase* m_savePath = nullptr;
    CInstCustom* m_save = nullptr;
};

void SetFigures(benchmark::State& state, const TextFile& file, long long peak, size_t textBytes, const STimes& times,
                const STimes& ascii)
{
    const double rounds = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
    state.counters["peak heap MB"] = double(peak) / double(kMegabyte);
    state.counters["peak / text"] = textBytes ? double(peak) / double(textBytes) : 0.0;
    state.counters["text MB"] = double(textBytes) / double(kMegabyte);
    state.counters["CPU ms"] = 1000 * times.cpu / rounds;
    if (ascii.seconds > 0) {
        state.counters["ASCII ms"] = 1000 * ascii.seconds / rounds;
        state.counters["/ ASCII"] = times.seconds / ascii.seconds;
        state.counters["ASCII CPU ms"] = 1000 * ascii.cpu / rounds;
        state.counters["CPU / ASCII"] = times.cpu / ascii.cpu;
    }
}

void BM_TextLoad(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    const int64_t kind = state.range(1);
    const bool cold = state.range(2) != 0;
    const TextFile& file = FileOf(megabytes, kind);
    const TextFile& ascii = FileOf(megabytes, 0);
    if (!file.ok || !ascii.ok) {
        state.SkipWithError("the text file could not be written");
        return;
    }
    CLoads loads(file, cold);
    CLoads asciiLoads(ascii, cold);
    // Every "\n" becomes "\r\n"; letters Windows-1252 lacks take a byte more each where the
    // program keeps them in a form of its own.
    const size_t least = file.bytes + file.lines;
    size_t textBytes = 0, asciiBytes = 0;
    long long peak = 0, asciiPeak = 0;
    STimes times, asciiTimes;
    // A round first, untimed: a process's first text of many megabytes may wait while the system
    // gathers the huge pages it asks for, longer than the load itself takes. The kind's last, so
    // that its first timed round finds the memory a text of its size left.
    asciiLoads.Once(&asciiPeak, &asciiBytes);
    loads.Once(&asciiPeak, &asciiBytes);
    asciiPeak = 0;
    for (auto _ : state) {
        const STimes once = loads.Once(&peak, &textBytes);
        state.SetIterationTime(once.seconds);
        times += once;
        if (kind != 0)
            asciiTimes += asciiLoads.Once(&asciiPeak, &asciiBytes);
    }
    if (textBytes < least)
        state.SkipWithError("the text loaded is shorter than the file and its line ends");
    SetFigures(state, file, peak, textBytes, times, asciiTimes);
}
BENCHMARK(BM_TextLoad)
    ->ArgsProduct({zvtest::BenchSizes({10, 100}), {0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"MB", "lines", "disk"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_TextSave(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    const int64_t kind = state.range(1);
    const TextFile& file = FileOf(megabytes, kind);
    const TextFile& ascii = FileOf(megabytes, 0);
    if (!file.ok || !ascii.ok) {
        state.SkipWithError("the text file could not be written");
        return;
    }
    CSaves saves(file);
    std::unique_ptr<CSaves> asciiSaves(kind != 0 ? new CSaves(ascii) : nullptr);
    long long peak = 0, asciiPeak = 0;
    bool written = true, asciiWritten = true;
    STimes times, asciiTimes;
    // A round first, untimed, as for the loads.
    if (asciiSaves)
        asciiSaves->Once(&asciiPeak, &asciiWritten);
    saves.Once(&asciiPeak, &asciiWritten);
    asciiPeak = 0;
    for (auto _ : state) {
        const STimes once = saves.Once(&peak, &written);
        state.SetIterationTime(once.seconds);
        times += once;
        if (asciiSaves)
            asciiTimes += asciiSaves->Once(&asciiPeak, &asciiWritten);
    }
    if (saves.textBytes < file.bytes + file.lines || !written)
        state.SkipWithError("the text was not loaded, or not saved whole");
    SetFigures(state, file, peak, saves.textBytes, times, asciiTimes);
}
BENCHMARK(BM_TextSave)
    ->ArgsProduct({zvtest::BenchSizes({10, 100}), {0, 1, 2, 3, 4}})
    ->ArgNames({"MB", "lines"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_ReadFileWhole(benchmark::State& state)
{
    const TextFile& file = FileOf(int(state.range(0)), 0);
    const bool cold = state.range(1) != 0;
    if (!file.ok) {
        state.SkipWithError("the text file could not be written");
        return;
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            file.Evict();
            state.ResumeTiming();
        }
        // New memory each round, as a load has: its pages are the system's to find and clear.
        std::unique_ptr<char[]> buffer(new char[file.bytes]);
        const int fd = open(file.path.c_str(), O_RDONLY);
        size_t got = 0;
        while (got < file.bytes) {
            const ssize_t n = read(fd, buffer.get() + got, file.bytes - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}
BENCHMARK(BM_ReadFileWhole)
    ->ArgsProduct({zvtest::BenchSizes({10, 100}), {0, 1}})
    ->ArgNames({"MB", "disk"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
