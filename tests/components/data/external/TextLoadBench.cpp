// "Text Load" and "Text Save" of text files of 10 and 100 MB, through the components as a design
// links them. The files hold lines of one kind (TextLines.h) ending in "\n", which the load turns
// into "\r\n": ASCII (lines:0), French and German as their Windows-1252 bytes, as a Windows
// program writes them (lines:1), Japanese in UTF-8, as Linux editors write it (lines:2).
//
// BM_TextLoad: the time from the "Load" trigger to the text held, in MB of the file a second. The
// last argument says where the file is read from: 0 the page cache (the file was just read or
// written), 1 the disk (its pages dropped from the cache before each round).
// BM_TextSave: the time from the "Save" trigger to the file written (into the page cache) of the
// text a "Text Load" of such a file holds; each round writes a new file.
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
#include <unistd.h>

#include <algorithm>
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
#include "tests/support/HeapCount.h"
#include "tests/support/TextLines.h"

namespace {

using namespace modeltest;
using zvtest::LinesOf;

const size_t kMegabyte = size_t(1) << 20;

// A text file of about megabytes MB of lines of the kind (lines: 0 ASCII, 1 French and German in
// Windows-1252, 2 Japanese in UTF-8) in a folder of its own, removed with the object.
struct TextFile {
    TextFile(int megabytes, int64_t kind)
    {
        char folder[] = "/tmp/zv-textload-bench-XXXXXX";
        dir = mkdtemp(folder);
        path = dir + "/text.txt";
        // Written a megabyte at a time, so that making the file raises no peak of its own.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok = fd >= 0;
        zvtest::TextLines source(kind == 0 ? LinesOf::Ascii : kind == 1 ? LinesOf::European : LinesOf::Japanese);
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
    static std::vector<std::unique_ptr<TextFile>> made(6);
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

void SetFigures(benchmark::State& state, const TextFile& file, long long peak, size_t textBytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
    state.counters["peak heap MB"] = double(peak) / double(kMegabyte);
    state.counters["peak / text"] = textBytes ? double(peak) / double(textBytes) : 0.0;
    state.counters["text MB"] = double(textBytes) / double(kMegabyte);
}

void BM_TextLoad(benchmark::State& state)
{
    const TextFile& file = FileOf(int(state.range(0)), state.range(1));
    const bool cold = state.range(2) != 0;
    if (!file.ok) {
        state.SkipWithError("the text file could not be written");
        return;
    }
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    CInstEditBase* pathText = MakeText(&engine, &module, file.path);

    // Every "\n" becomes "\r\n"; Japanese letters take a byte more each where the program keeps
    // them in a form of its own.
    const size_t least = file.bytes + file.lines;
    size_t textBytes = 0;
    long long peak = 0;
    for (auto _ : state) {
        // A new component each round: the text of the last round is not held during the load.
        state.PauseTiming();
        if (cold)
            file.Evict();
        CInstCustom* load = module.CreateInst(&engine, &module, TypeId::TextLoad, 0, 0);
        Link(&module, pathText, 0, load, 0);
        const long long before = zvtest::ResetHeapPeak();
        state.ResumeTiming();

        load->L2R_TriggerId(module.NewCallId(), 1);

        state.PauseTiming();
        peak = std::max(peak, zvtest::HeapPeakAbove(before));
        textBytes = size_t(load->R2L_GetString(0, 0, nullptr).GetLength());
        delete load;  // and the link with its input
        state.ResumeTiming();
    }
    if (textBytes < least)
        state.SkipWithError("the text loaded is shorter than the file and its line ends");
    SetFigures(state, file, peak, textBytes);
    delete pathText;
}
BENCHMARK(BM_TextLoad)
    ->ArgsProduct({{10, 100}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"MB", "lines", "disk"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TextSave(benchmark::State& state)
{
    const TextFile& file = FileOf(int(state.range(0)), state.range(1));
    if (!file.ok) {
        state.SkipWithError("the text file could not be written");
        return;
    }
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    // "Text Load" of the file -> "Text Save"'s text; a String's path -> its path.
    const std::string saved = file.dir + "/saved.txt";
    CInstCustom* load = module.CreateInst(&engine, &module, TypeId::TextLoad, 0, 0);
    CInstEditBase* loadPath = MakeText(&engine, &module, file.path);
    CInstEditBase* savePath = MakeText(&engine, &module, saved);
    CInstCustom* save = module.CreateInst(&engine, &module, TypeId::TextSave, 0, 0);
    Link(&module, loadPath, 0, load, 0);
    Link(&module, load, 0, save, 0);
    Link(&module, savePath, 0, save, 1);
    load->L2R_TriggerId(module.NewCallId(), 1);
    const size_t textBytes = size_t(load->R2L_GetString(0, 0, nullptr).GetLength());

    long long peak = 0;
    bool written = true;
    for (auto _ : state) {
        state.PauseTiming();
        unlink(saved.c_str());
        const long long before = zvtest::ResetHeapPeak();
        state.ResumeTiming();

        save->L2R_TriggerId(module.NewCallId(), 2);

        state.PauseTiming();
        peak = std::max(peak, zvtest::HeapPeakAbove(before));
        struct stat st;
        written = written && stat(saved.c_str(), &st) == 0 && size_t(st.st_size) >= file.bytes;
        state.ResumeTiming();
    }
    if (textBytes < file.bytes + file.lines || !written)
        state.SkipWithError("the text was not loaded, or not saved whole");
    SetFigures(state, file, peak, textBytes);
    delete save;
    delete load;
    delete loadPath;
    delete savePath;
}
BENCHMARK(BM_TextSave)
    ->ArgsProduct({{10, 100}, {0, 1, 2}})
    ->ArgNames({"MB", "lines"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->ArgNames({"MB", "disk"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
