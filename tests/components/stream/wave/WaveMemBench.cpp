// The cost per frame of the wave memory components in a compiled routine: a chain of 64
// "Wave Read"s, each indexed by the sample the one before it read from a 65536-float buffer
// (so the reads hop across the buffer), and one "Wave File" player, each compiled by an output
// device and run in the arena. Figures only: the time per frame divided by the chain's length
// is the cost of one reader.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "components/shared/Mem.h"
#include "components/stream/wave/WaveMemComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

struct Rig {
    std::unique_ptr<CSymbol> memSymbol{modeltest::MakeSymbol(981, {}, {{CT_MEM, 4, 1}})};
    std::unique_ptr<CSymbol> sourceSymbol{modeltest::MakeSymbol(961, {}, {{CT_POLY, 4, 1}})};
    std::unique_ptr<CSymbol> outputSymbol{
        modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})};
    CSynth engine;
    CTestOutput* output = nullptr;
    CMem* buffer = nullptr;

    class CSource : public CInstCustom {
    public:
        using CInstCustom::CInstCustom;
        CMem* R2L_GetMem(int, short) override { return m_mem; }
        CMem* m_mem = nullptr;
    };

    Rig() { SetAudioThreadFpMode(); }
    ~Rig() { ReleaseArenaMem(buffer); }

    CInstModule* Root() { return engine.m_pRootModule; }
    CInstCustom* Add(CInstCustom* c)
    {
        Root()->GetSchematic()->AddComponent(c);
        return c;
    }
    void Link(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* made = new CLink(Root());
        made->SetStartConnector(a->GetOutput(k));
        made->SetEndConnector(b->GetInput(m));
        Root()->GetSchematic()->AddLink(made);
    }
    void Compile(CInstCustom* last)
    {
        output = static_cast<CTestOutput*>(Add(new CTestOutput(&engine, Root(), outputSymbol.get(), 1)));
        Link(last, 0, output, 0);
        CEngineLockGuard lock;
        output->Rebuild();
        engine.m_callId.fetch_add(1);
    }
};

void BM_ChainOf64WaveReadsPerFrame(benchmark::State& state)
{
    Rig rig;
    rig.buffer = NewArenaMem(65536 * 4);
    std::mt19937 random(68);
    for (int i = 0; i < 65536; ++i)
        rig.buffer->m_pData[i] = float(random() % 65536);
    auto* source = static_cast<Rig::CSource*>(rig.Add(new Rig::CSource(&rig.engine, rig.Root(), rig.memSymbol.get(), 0, 0)));
    source->m_mem = rig.buffer;
    CInstCustom* first = rig.Add(new CCodeComponent(&rig.engine, rig.Root(), rig.sourceSymbol.get(),
                                                    "float c=1,7,300,40000; movaps xmm0,c; movaps out0,xmm0;"));
    CInstCustom* previous = first;
    for (int k = 0; k < 64; ++k) {
        CInstCustom* reader = rig.Root()->CreateInst(&rig.engine, rig.Root(), TypeId::WaveRead, 0, 0);
        rig.Add(reader);
        rig.Link(source, 0, reader, 0);
        rig.Link(previous, 0, reader, 1);
        reader->L2R_TriggerId(rig.engine.NewCallId(), 0);
        previous = reader;
    }
    rig.Compile(previous);
    int frame = 0;
    for (auto _ : state)
        rig.output->RunSampleRoutine(frame++);
    state.counters["readers"] = 64;
    state.counters["code_bytes"] = rig.output->GetSampleCodeLength();
}
BENCHMARK(BM_ChainOf64WaveReadsPerFrame);

void BM_WaveFilePlayerPerFrame(benchmark::State& state)
{
    Rig rig;
    CInstCustom* player = rig.Root()->CreateInst(&rig.engine, rig.Root(), TypeId::WaveFilePlayer, 0, 0);
    rig.Add(player);
    rig.Compile(player);
    int frame = 0;
    for (auto _ : state)
        rig.output->RunSampleRoutine(frame++);
    state.counters["code_bytes"] = rig.output->GetSampleCodeLength();
}
BENCHMARK(BM_WaveFilePlayerPerFrame);

// The routine of the output device alone, to subtract.
void BM_EmptyRoutinePerFrame(benchmark::State& state)
{
    Rig rig;
    CInstCustom* source = rig.Add(new CCodeComponent(&rig.engine, rig.Root(), rig.sourceSymbol.get(), "movaps out0,xmm0;"));
    rig.Compile(source);
    int frame = 0;
    for (auto _ : state)
        rig.output->RunSampleRoutine(frame++);
}
BENCHMARK(BM_EmptyRoutinePerFrame);

}  // namespace
