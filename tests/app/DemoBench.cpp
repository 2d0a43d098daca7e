// The demo synthesizer with 64 held notes, rendered by the offline driver as fast as it goes:
// the real-time factor is seconds of audio per second of rendering (above 1: faster than real
// time). The document is the demo as zv-make-demo exports it, loaded by the player's document
// with its device wiring; the notes arrive through the PC-keyboard MIDI input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/DemoModule.h"
#include "app/EXEDoc.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Tables.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/app/AppTestSupport.h"

using namespace apptest;

namespace {

const int kHeldNotes = 64;
const int kBlocksPerRun = 64;  // of 512 frames: 0.74 s of audio at 44100 Hz

void BM_DemoWith64HeldNotes(benchmark::State& state)
{
    setenv("JACK_DEFAULT_SERVER", "zv-bench-no-server", 1);
    CSynth::InitTables();
    audio::WavFileConfig config;
    config.inputs = 0;
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
        return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
    }}});
    std::unique_ptr<CEXEDoc> loaded = LoadDemoDocument();
    CEXEDoc& document = *loaded;
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    if (!driver || !document.GetTopModule()) {
        state.SkipWithError("the demo did not start on the offline driver");
        return;
    }
    for (int k = 0; k < kHeldNotes; ++k)
        document.GetEngine().DispatchMidiIn(CSynth::kPcKeyboardDevice, 0x90, 0, 30 + k, 100);

    double audioSeconds = 0.0, wallSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int blocks = driver->Render(kBlocksPerRun);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        audioSeconds += double(blocks) * config.bufferSize / config.sampleRate;
    }
    state.counters["realtime_factor"] = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
    // 64 voices take 16 processes of four lanes each: the notes are really held.
    EngineLock();
    state.counters["sound_processes"] = double(document.GetEngine().m_soundProcesses.GetSize());
    EngineUnlock();
    EngineLock();
    AsioShutdown();
    EngineUnlock();
}
BENCHMARK(BM_DemoWith64HeldNotes)->Unit(benchmark::kMillisecond);

}  // namespace
