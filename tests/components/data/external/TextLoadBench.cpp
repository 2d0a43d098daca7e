// "Text Load" of text files of 10 and 100 MB (lines of 20 to 80 characters ending in "\n", which
// the load turns into "\r\n"): the time from its "Load" trigger to its text held, in MB of the
// file a second, and the heap it takes on the way. BM_ReadFileWhole is the file system's own
// speed on the same file (read() into a new buffer of its size), for comparison. The second argument says
// where the file is read from: 0 the page cache (the file was just read or written), 1 the
// disk (its pages dropped from the cache before each round).
//
// Counters: "peak heap MB", the most bytes held through operator new at once during a load,
// above what was held before it (the text kept by the component included, its unused capacity
// too); "peak / text", that peak over the length of the text loaded.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

using namespace modeltest;

// A text file of about megabytes MB in a folder of its own, removed with the object.
struct TextFile {
    explicit TextFile(int megabytes)
    {
        char folder[] = "/tmp/zv-textload-bench-XXXXXX";
        dir = mkdtemp(folder);
        path = dir + "/text.txt";
        // Written a megabyte at a time, so that making the file raises no peak of its own.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok = fd >= 0;
        std::string chunk;
        unsigned seed = 12345;
        const size_t size = size_t(megabytes) << 20;
        while (ok && bytes < size) {
            chunk.clear();
            while (chunk.size() < (size_t(1) << 20)) {
                seed = seed * 1103515245u + 12345u;
                chunk.append(20 + (seed >> 16) % 61, char('a' + (seed >> 8) % 26));
                chunk += '\n';
                ++lines;
            }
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
        rmdir(dir.c_str());
    }
    std::string dir;
    std::string path;
    size_t bytes = 0;
    size_t lines = 0;
    bool ok = false;
};

const TextFile& FileOf(int megabytes)
{
    static TextFile ten(10);
    static TextFile hundred(100);
    return megabytes == 10 ? ten : hundred;
}

void BM_TextLoad(benchmark::State& state)
{
    const TextFile& file = FileOf(int(state.range(0)));
    const bool cold = state.range(1) != 0;
    if (!file.ok) {
        state.SkipWithError("the text file could not be written");
        return;
    }
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    auto* pathText = static_cast<CInstEditBase*>(module.CreateInst(&engine, &module, TypeId::String, 0, 0));
    CStringArray texts;
    texts.Add(file.path.c_str());
    pathText->SetTextFromArray(&texts);

    const size_t expected = file.bytes + file.lines;  // every "\n" becomes "\r\n"
    long long peak = 0;
    bool loaded = true;
    for (auto _ : state) {
        // A new component each round: the text of the last round is not held during the load.
        state.PauseTiming();
        if (cold)
            file.Evict();
        CInstCustom* load = module.CreateInst(&engine, &module, TypeId::TextLoad, 0, 0);
        CLink* link = new CLink(&module);
        link->SetStartConnector(pathText->GetOutput(0));
        link->SetEndConnector(load->GetInput(0));
        const long long before = zvtest::ResetHeapPeak();
        state.ResumeTiming();

        load->L2R_TriggerId(module.NewCallId(), 1);

        state.PauseTiming();
        peak = std::max(peak, zvtest::HeapPeakAbove(before));
        loaded = loaded && size_t(load->R2L_GetString(0, 0, nullptr).GetLength()) == expected;
        delete load;  // and the link with its input
        state.ResumeTiming();
    }
    if (!loaded)
        state.SkipWithError("the text loaded is not as long as expected");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
    state.counters["peak heap MB"] = double(peak) / double(1 << 20);
    state.counters["peak / text"] = double(peak) / double(expected);
    delete pathText;
}
BENCHMARK(BM_TextLoad)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFileWhole(benchmark::State& state)
{
    const TextFile& file = FileOf(int(state.range(0)));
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
BENCHMARK(BM_ReadFileWhole)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
