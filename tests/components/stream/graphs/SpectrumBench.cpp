// Figures only: a 16384-point magnitude and phase spectrum (what the FFT component computes on
// its worker) and a Mipmap build of 4 waves of 2048 samples (10 levels, stack 2 and the FFT
// bin clearing), both on the calling thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "components/shared/Mem.h"
#include "components/shared/Spectrum.h"
#include "components/stream/wave/MemSplitters.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Times two signal-processing jobs on random but repeatable input, since both generators have
// fixed seeds. The first benchmark calls the spectrum function directly on plain vectors. The
// second needs an engine: a source component answers the inputs of the component under test over
// links, and a trigger starts each timed build. Engine, components and links are set up before the
// timed loop.
void BM_MagnitudeAndPhase16384(benchmark::State& state)
{
    std::mt19937 random(178);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> input(16384), values(16384), phases(16384);
    for (float& v : input)
        v = u(random);
    for (auto _ : state) {
        // The call gets values as a writable buffer, so each pass refills it; otherwise a pass
        // could work on the previous result. This copy of 16384 floats, 64 KiB, is part of the
        // measured time.
        values = input;
        MagnitudeAndPhase(values.data(), phases.data(), 16384);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_MagnitudeAndPhase16384)->Unit(benchmark::kMicrosecond);

class CBenchSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CMem* R2L_GetMem(int, short) override { return m_mem; }
    // Output 1 gives the wave size; the other Int output, 4, gives the stack of 2.
    int R2L_GetInt(int, short i) override { return i == 1 ? 2048 : 2; }
    float R2L_GetFloat(int, short i) override { return i == 5 ? 15000.0f : 1.0f; }  // maxc, mmpo
    bool R2L_GetBoolean(int, short) override { return m_temp; }
    CMem* m_mem = nullptr;
    bool m_temp = false;
};

void BM_MipmapBuild4x2048(benchmark::State& state)
{
    auto symbol = modeltest::MakeSymbol(985, {}, {{CT_MEM, 4, 1}, {CT_INT, 4, 2}, {CT_FLOAT, 4, 3}, {CT_BOOLEAN, 4, 4},
                                                   {CT_INT, 4, 5}, {CT_FLOAT, 4, 6}});
    CSynth engine;
    CInstModule* root = engine.m_pRootModule;
    std::vector<float> buffer(4 * 2048);
    std::mt19937 random(448);
    std::uniform_real_distribution<float> u(-1, 1);
    for (float& v : buffer)
        v = u(random);
    // The length is in bytes: 8192 floats x 4 = 32768.
    CMem mem(buffer.data(), int(buffer.size() * 4));
    auto* source = new CBenchSource(&engine, root, symbol.get(), 0, 0);
    root->GetSchematic()->AddComponent(source);
    source->m_mem = &mem;
    CInstCustom* mip = root->CreateInst(&engine, root, TypeId::MemToMemArray, 0, 0);
    root->GetSchematic()->AddComponent(mip);
    // inputs: 0 Mem, 1 size, 2 maxc, 3 mmpo, 4 stack, 5 temp
    const int pins[6] = {0, 1, 5, 2, 4, 3};
    // The source's outputs are in another order than the inputs: input 2 (maxc) takes output 5,
    // which answers 15000, and input 3 (mmpo) takes output 2, which answers 1.
    for (int k = 0; k < 6; ++k) {
        CLink* link = new CLink(root);
        link->SetStartConnector(source->GetOutput(pins[k]));
        link->SetEndConnector(mip->GetInput(k));
        root->GetSchematic()->AddLink(link);
    }
    source->m_temp = state.range(0) != 0;
    for (auto _ : state) {
        mip->L2R_TriggerId(engine.NewCallId(), 0);
    }
    state.counters["parts"] = double(static_cast<CInstMemToMemArray*>(mip)->GetParts().size());
    mem.ReleaseUsers();
}
BENCHMARK(BM_MipmapBuild4x2048)->Arg(0)->Arg(1)->ArgName("temp")->Unit(benchmark::kMillisecond);

}  // namespace
