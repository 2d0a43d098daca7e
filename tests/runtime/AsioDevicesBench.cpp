// An ASIO In -> ASIO Out pass-through of 8 channels on the offline WAV-file driver (no files):
// the real-time factor of whole blocks through the host, and the cost of the ASIO Out's block
// (the compiled code per frame and the channel copies) as a percentage of the block's length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/Threads.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"

namespace {

const int kChannels = 8;
const int kFrames = 512;
const double kRate = 44100.0;

// An engine whose root module holds ASIO In -> ASIO Out with 8 linked channels, running the
// offline driver.
struct PassThrough {
    PassThrough()
    {
        audio::WavFileConfig config;
        config.inputs = kChannels;
        config.outputs = kChannels;
        config.bufferSize = kFrames;
        AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
        }}});
        CInstModule* root = engine.m_pRootModule;
        in = static_cast<CInstASIOSoundIn*>(root->CreateInst(&engine, root, TypeId::ASIOSoundIn, 2, 2));
        root->GetSchematic()->AddComponent(in);
        out = static_cast<CInstASIOSoundOut*>(root->CreateInst(&engine, root, TypeId::ASIOSoundOut, 100, 2));
        root->GetSchematic()->AddComponent(out);
        out->SelectDevice(0);
        // The host opens 2 inputs; the offline driver offers 8, so the ASIO In has 8 outputs.
        for (int k = 0; k < kChannels && k < in->GetOutputCount() && k < out->GetInputCount(); ++k) {
            CLink* link = new CLink(root);
            link->SetStartConnector(in->GetOutput(k));
            link->SetEndConnector(out->GetInput(k));
            root->GetSchematic()->AddLink(link);
        }
        engine.Compile(true);
    }
    ~PassThrough()
    {
        EngineLock();
        AsioShutdown();
        EngineUnlock();
        AsioInstallDrivers({});
    }
    CSynth engine;
    CInstASIOSoundIn* in = nullptr;
    CInstASIOSoundOut* out = nullptr;
};

void BM_PassThroughRealTimeFactor(benchmark::State& state)
{
    SetAudioThreadFpMode();
    PassThrough p;
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    if (!driver) {
        state.SkipWithError("the offline driver did not open");
        return;
    }
    long long blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        blocks += driver->Render(16);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["realtime_factor"] = double(blocks) * kFrames / kRate / seconds;
    state.counters["channels"] = p.out->GetInputCount();
}
BENCHMARK(BM_PassThroughRealTimeFactor)->Unit(benchmark::kMillisecond);

void BM_AsioOutBlock(benchmark::State& state)
{
    SetAudioThreadFpMode();
    PassThrough p;
    std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(kFrames, 0.25f));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    long long blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        p.in->CopyInputs(pointers.data(), pointers.data(), kChannels, kChannels, kFrames, 0);
        p.out->ProcessBlock(pointers.data(), pointers.data(), kChannels, kChannels, kFrames, 0);
        ++blocks;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["percent_of_block"] = seconds / double(blocks) / (kFrames / kRate) * 100.0;
}
BENCHMARK(BM_AsioOutBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
