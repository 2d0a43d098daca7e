// The host's per-block work: the sample conversions of one 512-frame channel in each
// direction and format, and a whole block through the host (2 inputs, 31 outputs, 16-bit
// samples, an engine callback that does nothing), as a driver's direct switch runs it.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/AudioDriver.h"
#include "engine/AsioHost.h"
#include "engine/AsioSamples.h"
#include "tests/engine/AsioTestSupport.h"

namespace {

const int kFrames = 512;
const int kTypes[] = {audio::kInt16LSB, audio::kInt24LSB, audio::kInt32LSB, audio::kFloat32LSB};

void BM_FloatToOutput(benchmark::State& state)
{
    const int type = kTypes[state.range(0)];
    std::vector<float> in(kFrames);
    for (int i = 0; i < kFrames; ++i)
        in[size_t(i)] = float(i % 200 - 100) / 90.0f;   // some beyond full scale
    std::vector<BYTE> out(kFrames * 4);
    for (auto _ : state) {
        AsioFloatToOutput(in.data(), out.data(), type, kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FloatToOutput)->DenseRange(0, 3)->ArgName("int16_int24_int32_float");

void BM_InputToFloat(benchmark::State& state)
{
    const int type = kTypes[state.range(0)];
    std::vector<BYTE> in(kFrames * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = BYTE(i * 37);
    std::vector<float> out(kFrames);
    for (auto _ : state) {
        AsioInputToFloat(out.data(), in.data(), type, kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_InputToFloat)->DenseRange(0, 3)->ArgName("int16_int24_int32_float");

int Nothing(float**, float**, int, int, int, int) { return 0; }

void BM_HostBlock(benchmark::State& state)
{
    asiotest::FakeSetup setup;
    setup.outputs = 32;
    setup.minSize = setup.maxSize = setup.preferredSize = kFrames;
    setup.inputType = setup.outputType = audio::kInt16LSB;
    auto probe = std::make_shared<asiotest::FakeProbe>();
    AsioInstallDrivers({asiotest::FakeEntry("Fake", setup, probe)});
    AsioStartEngine(0, 2, 32, nullptr);
    AsioSetProcessCallback(&Nothing);
    int half = 0;
    for (auto _ : state) {
        probe->callbacks->bufferSwitch(half, true);
        half ^= 1;
    }
    AsioInstallDrivers({});
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_HostBlock);

}  // namespace
