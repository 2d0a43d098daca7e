// The cost of a code build: assembling the texts of a chain of 255 code components (one unit
// each, or one class unit cloned per instance), the full compile of an output fed by the
// chain (layout, both routines, lanes, the init run), the relink compile of the same chain,
// and the engine's whole rebuild around it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

const int kChainLength = 255;  // as many components as one schematic holds

// An engine whose root module holds a chain of code components, each adding a constant to
// what the one before it sends; the last feeds input 0 of an output kept outside the
// schematic (which is full).
struct CChain {
    // shared: the components compile through one class unit.
    explicit CChain(bool shared = false)
        : streamSymbol(modeltest::MakeSymbol(960, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}})),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        CInstModule* root = engine->m_pRootModule;
        CInstCustom* previous = nullptr;
        for (int k = 0; k < kChainLength; ++k) {
            auto* component = new CCodeComponent(engine.get(), root, streamSymbol.get(),
                                                  "float k=0.5; movaps xmm0,in0; addps xmm0,k; movaps out0,xmm0;",
                                                  shared ? &classUnit : nullptr);
            root->GetSchematic()->AddComponent(component);
            if (previous)
                Link(previous, component);
            previous = component;
        }
        output = std::make_unique<CTestOutput>(engine.get(), root, outputSymbol.get());
        Link(previous, output.get());
        engine->m_pDirectSoundOutCode = output.get();
        g_audioDevice = AUDIO_DIRECTSOUND;
    }
    ~CChain()
    {
        g_audioDevice = AUDIO_NONE;
        output.reset();
        engine.reset();
        CInstDynBase2::FreeClassUnit(&classUnit);
    }

    void Link(CInstCustom* from, CInstCustom* to)
    {
        CLink* link = new CLink(engine->m_pRootModule);
        link->SetStartConnector(from->GetOutput(0));
        link->SetEndConnector(to->GetInput(0));
        engine->m_pRootModule->GetSchematic()->AddLink(link);
    }

    std::unique_ptr<CSymbol> streamSymbol;
    std::unique_ptr<CSymbol> outputSymbol;
    std::unique_ptr<CSynth> engine;
    std::unique_ptr<CTestOutput> output;
    CCodeUnit* classUnit = nullptr;
};

void BM_AssembleTheTextsOfAChain(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    for (auto _ : state) {
        CChain chain(shared);
        benchmark::DoNotOptimize(chain.output.get());
    }
    state.SetLabel(shared ? "one class unit, cloned" : "one unit per component");
}
BENCHMARK(BM_AssembleTheTextsOfAChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FullCompileOfAChain(benchmark::State& state)
{
    CChain chain;
    for (auto _ : state) {
        chain.output->Rebuild();
        chain.engine->m_callId.fetch_add(1);
    }
    state.SetLabel(std::to_string(chain.output->GetSampleCodeLength()) + " bytes of sample routine");
}
BENCHMARK(BM_FullCompileOfAChain)->Unit(benchmark::kMillisecond);

void BM_RelinkCompileOfAChain(benchmark::State& state)
{
    CChain chain;
    chain.output->Rebuild();
    for (auto _ : state)
        chain.output->Compile(chain.engine->NewCallId());
}
BENCHMARK(BM_RelinkCompileOfAChain)->Unit(benchmark::kMillisecond);

void BM_EngineCompileOfAChain(benchmark::State& state)
{
    CChain chain;
    for (auto _ : state)
        chain.engine->Compile(true);
}
BENCHMARK(BM_EngineCompileOfAChain)->Unit(benchmark::kMillisecond);

// What the audio thread spends per frame on the compiled chain.
void BM_SampleRoutineOfAChain(benchmark::State& state)
{
    CChain chain;
    chain.output->Rebuild();
    int frame = 0;
    for (auto _ : state) {
        chain.output->RunSampleRoutine(frame);
        frame = (frame + 1) & 255;
    }
}
BENCHMARK(BM_SampleRoutineOfAChain);

}  // namespace
