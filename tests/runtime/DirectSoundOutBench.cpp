// What the audio thread spends on a Direct Sound Out buffer: the engine's DirectSound entry
// for 512 frames through a one-component routine (frame loop, copies, conversion to 16-bit
// samples and the CPU meter included) as a percentage of the buffer's 11.6 ms, and the cost
// of entering the sample routine per frame: the per-frame C++ call with the copies between
// calls, against the frame loop in arena code. The loop figures are time-stamp-counter
// cycles per frame, measured around the whole block (the routine's own work included in
// both); under callgrind (--toggle-collect on the two loops) they count instructions.
#include <benchmark/benchmark.h>

#include <x86intrin.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "runtime/InstDirectSoundOut.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

const int kFrames = 512;

// An engine with a Direct Sound Out fed on both channels by one code component, compiled as
// the active output.
struct CRig {
    CRig()
        : streamSymbol(modeltest::MakeSymbol(960, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        CInstModule* root = engine->m_pRootModule;
        output = static_cast<CInstDirectSoundOut*>(
            root->CreateInst(engine.get(), root, TypeId::DirectSoundOut, 100, 12));
        root->GetSchematic()->AddComponent(output);
        auto* code = new CCodeComponent(engine.get(), root, streamSymbol.get(),
                                        "float k=0.001; float p=0; movaps xmm0,p; addps xmm0,k; movaps p,xmm0;"
                                        " movaps out0,xmm0;");
        root->GetSchematic()->AddComponent(code);
        for (int channel = 0; channel < 2; ++channel) {
            CLink* link = new CLink(root);
            link->SetStartConnector(code->GetOutput(0));
            link->SetEndConnector(output->GetInput(channel));
            root->GetSchematic()->AddLink(link);
        }
        output->CInstDeviceList::SetSelected(0);
        g_audioDevice = AUDIO_DIRECTSOUND;
        engine->Compile(true);
    }
    ~CRig()
    {
        g_audioDevice = AUDIO_NONE;
        engine.reset();
    }

    std::unique_ptr<CSymbol> streamSymbol;
    std::unique_ptr<CSynth> engine;
    CInstDirectSoundOut* output = nullptr;
};

void BM_DirectSoundEntryPerBuffer(benchmark::State& state)
{
    CRig rig;
    std::vector<short> samples(2 * kFrames);
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.engine->ProcessDirectSound(2 * kFrames, samples.data());
        spent += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(samples.data());
    }
    // Wall time per buffer over the buffer's duration, in percent.
    const double bufferSeconds = double(kFrames) / 44100.0;
    state.counters["percent_of_buffer"] =
        std::chrono::duration<double>(spent).count() / double(state.iterations()) / bufferSeconds * 100.0;
}
BENCHMARK(BM_DirectSoundEntryPerBuffer);

// The frame loop as it was: one C++ call per frame, then the copy of each channel.
__attribute__((noinline)) void PerFrameCalls(CInstDirectSoundOut* output, float* left, float* right)
{
    CEngineLockGuard lock;
    const float* l = output->GetOutValue(0);
    const float* r = output->GetOutValue(1);
    for (int f = 0; f < kFrames; ++f) {
        output->RunSampleRoutine(f);
        if (l)
            left[f] = *l;
        if (r)
            right[f] = *r;
    }
}

void BM_FrameLoopCxxCallPerFrame(benchmark::State& state)
{
    CRig rig;
    std::vector<float> left(kFrames), right(kFrames);
    unsigned long long cycles = 0;
    for (auto _ : state) {
        const unsigned long long start = __rdtsc();
        PerFrameCalls(rig.output, left.data(), right.data());
        cycles += __rdtsc() - start;
    }
    state.counters["tsc_cycles_per_frame"] = double(cycles) / double(state.iterations()) / kFrames;
}
BENCHMARK(BM_FrameLoopCxxCallPerFrame);

__attribute__((noinline)) void ArenaFrameLoop(CInstDirectSoundOut* output)
{
    output->RunCode(kFrames);
}

void BM_FrameLoopInArenaCode(benchmark::State& state)
{
    CRig rig;
    unsigned long long cycles = 0;
    for (auto _ : state) {
        const unsigned long long start = __rdtsc();
        ArenaFrameLoop(rig.output);
        cycles += __rdtsc() - start;
    }
    state.counters["tsc_cycles_per_frame"] = double(cycles) / double(state.iterations()) / kFrames;
}
BENCHMARK(BM_FrameLoopInArenaCode);

}  // namespace
