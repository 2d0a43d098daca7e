// The cost of a change of selection: a Multiplexer in a full module of 255 stream components
// (a ramp, the Multiplexer and two chains of code components behind its outputs, feeding the
// two channels of an output kept outside the schematic) relinks its outputs and the output's
// routines are rebuilt; beside it, the output's relink compile alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "components/data/DataMakers.h"
#include "components/data/routing/Multiplexer.h"
#include "model/factory/TypeIds.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

const int kChain = 126;  // per output: ramp + Multiplexer + 2 x 126 + index = 255 components

// Builds the measured schematic in its constructor and takes it down in its destructor, so a
// benchmark only has to create one object. The schematic's components are held by raw pointer; the
// symbols they are built from are members declared before the engine, so they outlive it.
struct CRoutedModule {
    CRoutedModule()
        : streamSymbol(modeltest::MakeSymbol(960, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}})),
          sourceSymbol(modeltest::MakeSymbol(961, {}, {{CT_MONO, 4, 1}})),
          indexSymbol(modeltest::MakeSymbol(965, {}, {{CT_FLOAT, 4, 1}})),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        InstallDataMakers();
        CInstModule* root = engine->m_pRootModule;
        auto* ramp = Add(new CCodeComponent(engine.get(), root, sourceSymbol.get(),
                                            "float acc=0.0; float step=0.125; movaps xmm0,acc; addps xmm0,step;"
                                            "movaps acc,xmm0; movaps out0,xmm0;"));
        // The cast gives null if the factory makes another class. The Multiplexer goes in before
        // anything is linked to it: its input 0 takes the index and its input 1 the ramp.
        mux = dynamic_cast<CInstMultiplexer*>(Add(root->CreateInst(engine.get(), root, TypeId::Multiplexer, 40, 10)));
        index = Add(new modeltest::CRecorder(engine.get(), root, indexSymbol.get(), 0, 0));
        Link(index, 0, mux, 0);
        Link(ramp, 0, mux, 1);
        // Not passed to Add, so the schematic neither counts nor deletes it; the unique_ptr alone
        // owns it.
        output = std::make_unique<CTestOutput>(engine.get(), root, outputSymbol.get());
        for (int k = 0; k < 2; ++k) {
            CInstCustom* previous = mux;
            // Only the first link of a chain leaves the Multiplexer, at output k. After that each
            // code component has a single output, so from drops to 0. Chain 1 finds its output
            // because linking output 0 made a new spare.
            int from = k;
            for (int c = 0; c < kChain; ++c) {
                auto* add = Add(new CCodeComponent(engine.get(), root, streamSymbol.get(),
                                                   "float k=0.5; movaps xmm0,in0; addps xmm0,k; movaps out0,xmm0;"));
                Link(previous, from, add, 0);
                previous = add;
                from = 0;
            }
            Link(previous, 0, output.get(), k);
        }
        engine->m_pDirectSoundOutCode = output.get();
        g_audioDevice = AUDIO_DIRECTSOUND;
        output->Rebuild();
        engine->m_callId.fetch_add(1);
    }
    ~CRoutedModule()
    {
        // The global device choice is put back before the output goes, and the output goes before
        // the engine it was built with.
        g_audioDevice = AUDIO_NONE;
        output.reset();
        engine.reset();
    }

    CInstCustom* Add(CInstCustom* c)
    {
        engine->m_pRootModule->GetSchematic()->AddComponent(c);
        return c;
    }
    template <class T>
    T* Add(T* c)
    {
        engine->m_pRootModule->GetSchematic()->AddComponent(c);
        return c;
    }
    // As the editor links: the output for a new link asked, both ends told.
    void Link(CInstCustom* from, int k, CInstCustom* to, int m)
    {
        // Asking the Multiplexer for its spare output already appends the next spare, so the link
        // must follow at once.
        CConnOut* out = from->GetOutputForNewLink(k);
        CConnIn* in = to->GetInputForNewLink(m);
        CLink* link = new CLink(engine->m_pRootModule);
        link->SetStartConnector(out);
        link->SetEndConnector(in);
        engine->m_pRootModule->GetSchematic()->AddLink(link);
        // The input is told on both sides of the output's notice, so its last notice comes after
        // the output has handled the link.
        in->NotifyLinksChanged();
        out->NotifyLinksChanged();
        in->NotifyLinksChanged();
    }

    std::unique_ptr<CSymbol> streamSymbol;
    std::unique_ptr<CSymbol> sourceSymbol;
    std::unique_ptr<CSymbol> indexSymbol;
    std::unique_ptr<CSymbol> outputSymbol;
    std::unique_ptr<CSynth> engine;
    std::unique_ptr<CTestOutput> output;
    CInstMultiplexer* mux = nullptr;
    modeltest::CRecorder* index = nullptr;
};

void BM_RelinkAfterAChangeOfSelection(benchmark::State& state)
{
    CRoutedModule module;
    int selected = 0;
    for (auto _ : state) {
        // Flips between 0 and 1 so that each trigger is a real change; the same selection twice
        // would relink nothing and time an empty path.
        selected ^= 1;
        module.index->m_floatAnswer = float(selected);
        module.index->GetOutput(0)->SendTrigger(module.engine->NewCallId());
    }
    // Written after the loop, so building the text is not timed.
    state.SetLabel(std::to_string(module.engine->m_pRootModule->GetSchematic()->GetComponentCount()) +
                   " components, " + std::to_string(module.output->GetSampleCodeLength()) +
                   " bytes of sample routine");
}
BENCHMARK(BM_RelinkAfterAChangeOfSelection)->Unit(benchmark::kMicrosecond);

// Leaves the selection alone and compiles the output with a new call id each round. Components
// emit once per pass, so a repeated id would make later rounds skip their work.
void BM_RelinkCompileAlone(benchmark::State& state)
{
    CRoutedModule module;
    for (auto _ : state)
        module.output->Compile(module.engine->NewCallId());
}
BENCHMARK(BM_RelinkCompileAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
