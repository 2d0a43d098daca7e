// The cost of the maths components in a routine: a chain of 200 of them (add, multiply,
// subtract and max in turn, each fed by the one before and a constant) compiled by an output
// device and run in the arena, per frame; and the compile of that chain.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "components/stream/maths/StreamMaths.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// Builds one long dependent chain of maths components and times either running its routine or
// compiling it again. The Chain constructor does the whole setup and a first compile, so both
// benchmarks start from a ready routine. Because each component needs the result of the one
// before, the per-frame figure is for 200 operations in sequence.
const int kChainLength = 200;

// The symbols are declared before the engine and so destroyed after it; the components were given
// raw pointers to them.
struct Chain {
    std::unique_ptr<CSymbol> opSymbol{modeltest::MakeSymbol(298, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 4, 1}})};
    std::unique_ptr<CSymbol> sourceSymbol{modeltest::MakeSymbol(961, {}, {{CT_MONO, 4, 1}})};
    std::unique_ptr<CSymbol> outputSymbol{
        modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})};
    CSynth engine;
    CTestOutput* output = nullptr;

    Chain()
    {
        // The benchmark's own thread runs the routine, so it needs the audio threads'
        // floating-point mode.
        SetAudioThreadFpMode();
        CInstModule* root = engine.m_pRootModule;
        auto add = [root](CInstCustom* c) {
            root->GetSchematic()->AddComponent(c);
            return c;
        };
        auto link = [root](CInstCustom* a, CInstCustom* b, int input) {
            CLink* made = new CLink(root);
            made->SetStartConnector(a->GetOutput(0));
            made->SetEndConnector(b->GetInput(input));
            root->GetSchematic()->AddLink(made);
        };
        CInstCustom* constant = add(new CCodeComponent(&engine, root, sourceSymbol.get(),
                                                       "float c=0.999; movaps xmm0,c; movaps out0,xmm0;"));
        CInstCustom* previous = constant;
        // The signal returns to its start every four steps: 0.999 + 0.999 = 1.998, x 0.999 =
        // 1.996002, - 0.999 = 0.997002, and the max with 0.999 gives 0.999 again. It therefore
        // neither grows nor fades over the chain.
        for (int k = 0; k < kChainLength; ++k) {
            CInstCustom* op = nullptr;
            switch (k % 4) {
            case 0: op = new CInstStreamAdd(&engine, root, opSymbol.get(), 0, 0); break;
            case 1: op = new CInstStreamMultiply(&engine, root, opSymbol.get(), 0, 0); break;
            case 2: op = new CInstStreamSubtract(&engine, root, opSymbol.get(), 0, 0); break;
            default: op = new CInstStreamMax(&engine, root, opSymbol.get(), 0, 0); break;
            }
            add(op);
            link(previous, op, 0);
            link(constant, op, 1);
            previous = op;
        }
        output = static_cast<CTestOutput*>(add(new CTestOutput(&engine, root, outputSymbol.get(), 1)));
        link(previous, output, 0);
        Compile();
    }
    void Compile()
    {
        // The call id moves on after the rebuild, so the next rebuild does not find the same one.
        output->Rebuild();
        engine.m_callId.fetch_add(1);
    }
};

void BM_ChainOf200MathsComponentsPerFrame(benchmark::State& state)
{
    Chain chain;
    int frame = 0;
    for (auto _ : state)
        chain.output->RunSampleRoutine(frame++);
    state.counters["code_bytes"] = chain.output->GetSampleCodeLength();
}
BENCHMARK(BM_ChainOf200MathsComponentsPerFrame);

void BM_CompileChainOf200MathsComponents(benchmark::State& state)
{
    Chain chain;
    // The chain is unchanged between passes, so this is the cost of a recompile alone.
    for (auto _ : state)
        chain.Compile();
}
BENCHMARK(BM_CompileChainOf200MathsComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
