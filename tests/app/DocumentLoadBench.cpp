// The document load of a 255-component module up to a running engine (the tables exist
// already): stream read, components and links, device wiring on the offline driver, the
// evaluation and the compile.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/EXEDoc.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/app/AppTestSupport.h"

using namespace apptest;

namespace {

void BM_LoadDocument255(benchmark::State& state)
{
    setenv("JACK_DEFAULT_SERVER", "zv-bench-no-server", 1);
    CSynth::InitTables();
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [] {
        return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(audio::WavFileConfig{}));
    }}});
    CMemFile file;
    WriteDocument(file, "Bench", [](CSynth& engine, CInstModule* top) {
        // 127 Mono inputs each passed to a Mono output, and a Module GUI: 255 components.
        for (int k = 0; k < 127; ++k)
            top->AddLink(Place(engine, top, TypeId::MonoInPin, 2, 2 * (k % 120)),
                         Place(engine, top, TypeId::MonoOutPin, 30 + k / 120, 2 * (k % 120)), 0, 0);
        Place(engine, top, TypeId::ModuleGui, 60, 10);
    });
    for (auto _ : state) {
        file.SeekToBegin();
        CEXEDoc document;
        CArchive ar(&file, CArchive::load);
        document.LoadDocument(ar);
        benchmark::DoNotOptimize(document.GetTopModule());
        state.PauseTiming();
        EngineLock();
        AsioShutdown();
        EngineUnlock();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadDocument255)->Unit(benchmark::kMillisecond);

}  // namespace
