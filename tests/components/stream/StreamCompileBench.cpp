// The cost of the code-generating base: assembling the texts of a chain of 255 components
// (one unit each, or one class unit cloned per instance), and laying out and compiling the
// chain into an output's routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// Times building a fresh engine with a chain of components, each linked to the one before, and in
// the second benchmark also compiling that chain into an output's routines. CChain does the set-up
// in its constructor, so assembling the texts falls inside the timed loop, and so does tearing
// everything down at the end of each iteration. Rebuild needs the output linked to the last
// component first, because the chain is reached through that link.
const int kChainLength = 255;  // as many components as one schematic holds
const char* const kText = "float k=0.5; float g=0.25; movaps xmm0,in0; addps xmm0,k; mulps xmm0,g;"
                          "maxps xmm0,in0; movaps out0,xmm0; stage 0; movaps xmm1,k; movaps out0,xmm1;";

struct CChain {
    explicit CChain(bool shared)
        : symbol(modeltest::MakeSymbol(960, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}})),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        CInstModule* root = engine->m_pRootModule;
        CInstCustom* previous = nullptr;
        for (int k = 0; k < kChainLength; ++k) {
            // With sharing, the first component finds classUnit null and fills it from kText; the
            // other 254 copy it. Without sharing, each one assembles the text itself.
            auto* component = new CCodeComponent(engine.get(), root, symbol.get(), kText, shared ? &classUnit : nullptr);
            root->GetSchematic()->AddComponent(component);
            if (previous)
                Link(previous, 0, component);
            previous = component;
        }
        last = previous;
    }
    // The output was built on the engine and its root module, so it goes before them. The symbols
    // are plain members and outlive the components made from them.
    ~CChain()
    {
        g_audioDevice = AUDIO_NONE;
        output.reset();
        engine.reset();
        delete classUnit;
    }
    // The index names the input of the receiving component; the sending side is fixed to output 0.
    void Link(CInstCustom* from, int input, CInstCustom* to)
    {
        CLink* link = new CLink(engine->m_pRootModule);
        link->SetStartConnector(from->GetOutput(0));
        link->SetEndConnector(to->GetInput(input));
        engine->m_pRootModule->GetSchematic()->AddLink(link);
    }

    std::unique_ptr<CSymbol> symbol;
    std::unique_ptr<CSymbol> outputSymbol;
    std::unique_ptr<CSynth> engine;
    std::unique_ptr<CTestOutput> output;
    CCodeUnit* classUnit = nullptr;
    CInstCustom* last = nullptr;
};

void BM_AssembleTheTextsOfAChain(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    for (auto _ : state) {
        CChain chain(shared);
        benchmark::DoNotOptimize(chain.last);
    }
    state.SetLabel(shared ? "one class unit, cloned" : "one unit per component");
}
BENCHMARK(BM_AssembleTheTextsOfAChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AssembleAndCompileAChain(benchmark::State& state)
{
    for (auto _ : state) {
        CChain chain(false);
        chain.output = std::make_unique<CTestOutput>(chain.engine.get(), chain.engine->m_pRootModule,
                                                     chain.outputSymbol.get());
        chain.Link(chain.last, 0, chain.output.get());
        chain.output->Rebuild();
        benchmark::DoNotOptimize(chain.output->GetSampleCodeLength());
    }
}
BENCHMARK(BM_AssembleAndCompileAChain)->Unit(benchmark::kMillisecond);

}  // namespace
