// The engine's start-up costs and its per-block work: building a wave-table set (what the
// worker does on the first run), reading it back from its file (every later run), how long
// a request keeps the caller, constructing an engine, and advancing the sound processes
// after an audio block.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/Arena.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "tests/support/BenchSizes.h"
#include "tests/support/TestSupport.h"

namespace {

struct Block {
    Block() : floats(static_cast<float*>(ArenaAllocData(kWaveTableSetBytes))) {}
    ~Block() { ArenaFree(floats); }
    float* floats;
};

void BM_ComputeWaveTableSet(benchmark::State& state)
{
    CSynth::InitTables();
    Block block;
    const EWaveTableSet set = state.range(0) == 0 ? kSawTableSet : kTriTableSet;
    for (auto _ : state) {
        ComputeWaveTableSet(set, block.floats);
        benchmark::ClobberMemory();
    }
    state.SetLabel(set == kSawTableSet ? "sawtooth" : "triangle");
}
BENCHMARK(BM_ComputeWaveTableSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first run: compute the set and write its file.
void BM_LoadWaveTableSetMissingFile(benchmark::State& state)
{
    CSynth::InitTables();
    zvtest::TempDir dir;
    const CString path = dir.File("saw2KtableZV.dat").c_str();
    Block block;
    for (auto _ : state) {
        DeleteFileAt(path);
        LoadWaveTableSet(kSawTableSet, path, block.floats);
    }
}
BENCHMARK(BM_LoadWaveTableSetMissingFile)->Unit(benchmark::kMillisecond);

// Every later run: read the 2,097,152 bytes back.
void BM_LoadWaveTableSetFromFile(benchmark::State& state)
{
    CSynth::InitTables();
    zvtest::TempDir dir;
    const CString path = dir.File("saw2KtableZV.dat").c_str();
    Block block;
    LoadWaveTableSet(kSawTableSet, path, block.floats);
    for (auto _ : state) {
        LoadWaveTableSet(kSawTableSet, path, block.floats);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWaveTableSetBytes));
}
BENCHMARK(BM_LoadWaveTableSetFromFile)->Unit(benchmark::kMillisecond);

// What a request costs its caller (the oscillator's constructor at document load), and how
// long until both workers are done. Once per process, so one iteration, with no files in a
// fresh install folder: the workers compute and write both sets.
void BM_RequestBothSetsFirstRun(benchmark::State& state)
{
    zvtest::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    CSynth::InitTables();
    for (auto _ : state) {
        long long start = HighResCounter();
        CSynth::RequestSawTable();
        CSynth::RequestTriTable();
        long long returned = HighResCounter();
        WaitForWaveTables();
        long long done = HighResCounter();
        state.counters["request_us"] = double(returned - start) * 1e6 / double(HighResFrequency());
        state.counters["workers_ms"] = double(done - start) * 1e3 / double(HighResFrequency());
    }
}
BENCHMARK(BM_RequestBothSetsFirstRun)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConstructEngine(benchmark::State& state)
{
    CSynth::InitTables();
    for (auto _ : state) {
        CSynth engine;
        benchmark::DoNotOptimize(engine.m_pRootModule);
    }
}
BENCHMARK(BM_ConstructEngine)->Unit(benchmark::kMicrosecond);

// The audio thread's walk after each block with n held voices (n / 4 processes, one item
// per lane).
void BM_AdvanceSoundProcesses(benchmark::State& state)
{
    CSynth engine;
    std::vector<CSoundProcess*> processes;
    for (int v = 0; v < state.range(0); v += 4) {
        auto* p = new CSoundProcess(&engine, 0x2000);
        for (short lane = 0; lane < 4; ++lane) {
            p->StartLane(lane);
            p->AddLaneItem(reinterpret_cast<float*>(p->GetData() + 0x1040 + 4 * lane), lane);
        }
        processes.push_back(p);
    }
    for (auto _ : state)
        engine.AdvanceSoundProcesses(256);
    for (CSoundProcess* p : processes)
        p->Delete(nullptr);
}
BENCHMARK(BM_AdvanceSoundProcesses)->ArgsProduct({zvtest::BenchSizes({16, 128})});

}  // namespace
