// Storing and loading module streams: the export's and the start-up's cost per document size.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/File.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"
#include "tests/support/BenchSizes.h"

namespace {

// A document-like stream: repeated records with varying numbers, compressible as real ones.
std::vector<BYTE> Document(size_t size)
{
    std::vector<BYTE> out(size);
    // In 64 bytes, 40 are text and 24 come from a multiplicative hash that packs badly. The text
    // index is i % 40, not i % 64, so the phrase starts elsewhere in the next record: at i = 64 it
    // resumes at index 24.
    for (size_t i = 0; i < size; ++i)
        out[i] = BYTE((i % 64) < 40 ? "Knob Osc Filter ASIO Out Mono Poly Int Fl"[i % 40] : (i * 2654435761u) >> 24);
    return out;
}

// Close has to come before Detach, which takes the buffer away from the file the stream writes to.
std::vector<BYTE> Store(const std::vector<BYTE>& document)
{
    CMemFile target;
    CModuleStream stream(&target, false, true);
    stream.GetArchive().Write(document.data(), UINT(document.size()));
    stream.Close();
    return target.Detach();
}

void BM_StoreModuleStream(benchmark::State& state)
{
    // Made outside the loop, so that only storing is timed.
    const std::vector<BYTE> document = Document(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Store(document));
    // Counts document bytes, not stored ones, as the load benchmark does, so the two rates can be
    // compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StoreModuleStream)->ArgsProduct({zvtest::BenchSizes({64 << 10, 4 << 20})});

void BM_LoadModuleStream(benchmark::State& state)
{
    const std::vector<BYTE> stored = Store(Document(size_t(state.range(0))));
    for (auto _ : state) {
        CMemFile source(stored.data(), UINT(stored.size()));
        CModuleStream stream(&source, true, true);
        // The bytes left are those of the unpacked document, so unpacking is part of the timed
        // work without a Read.
        benchmark::DoNotOptimize(stream.GetArchive().BytesLeft());
        stream.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LoadModuleStream)->ArgsProduct({zvtest::BenchSizes({64 << 10, 4 << 20})});

// The start-up's archive read: directory and one module entry from a program file in memory.
void BM_ExtractAppendedModule(benchmark::State& state)
{
    CMemFile module;
    const std::vector<BYTE> stored = Store(Document(size_t(state.range(0))));
    module.Write(stored.data(), UINT(stored.size()));
    module.SeekToBegin();
    CMemFile program;
    const std::vector<BYTE> templ(1 << 20, 0x90);
    program.Write(templ.data(), UINT(templ.size()));
    CModuleArchiveWriter writer;
    // The program is put together once; the loop times reading alone.
    writer.AddEntry(&module, kModuleEntryName);
    writer.WriteArchive(&program);
    for (auto _ : state) {
        // A new reader per round, so nothing kept from the round before shortens the work.
        CEXEArchive reader;
        reader.ExtractAll(&program);
        // The extracted files are the caller's; without the deletes memory would grow with every
        // round.
        for (CMemFile* f : reader.GetModuleFiles())
            delete f;
    }
}
BENCHMARK(BM_ExtractAppendedModule)->Arg(4 << 20);

}  // namespace
