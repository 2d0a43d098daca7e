// The cost of a note through the MIDI components: a source sends note-on and note-off on
// channel 10 into "Filter" (channel 10), whose output feeds "MIDI Splitter" and "Midi Mono";
// each iteration is one note-on and its note-off, the messages passed on without the engine
// lock as MIDI input delivers them. The figure is the time per iteration (two messages).
#include <benchmark/benchmark.h>

#include <memory>

#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"

namespace {

struct MidiChain {
    std::unique_ptr<CSymbol> sourceSymbol{
        modeltest::MakeSymbol(971, {}, {{CT_MIDI, 4, 1}, {CT_INT, 4, 2}})};
    CSynth engine;
    modeltest::CValueSource* source = nullptr;

    MidiChain()
    {
        CInstModule* root = engine.m_pRootModule;
        auto make = [&](int typeId) { return modeltest::MakeInModule(&engine, root, typeId); };
        auto link = [root](CInstCustom* a, int k, CInstCustom* b, int m) { modeltest::LinkInModule(root, a, k, b, m); };
        source = new modeltest::CValueSource(&engine, root, sourceSymbol.get(), 0, 0);
        root->GetSchematic()->AddComponent(source);
        source->m_int = 10;
        CInstCustom* filter = make(TypeId::MidiChannelFilter);
        CInstCustom* splitter = make(TypeId::MidiSplitter);
        CInstCustom* mono = make(TypeId::MidiMono);
        link(source, 0, filter, 0);
        link(source, 1, filter, 1);
        link(filter, 0, splitter, 0);
        link(filter, 0, mono, 0);
    }
};

void BM_NoteThroughFilterSplitterMono(benchmark::State& state)
{
    MidiChain chain;
    CConnOut* out = chain.source->GetOutput(0);
    int note = 0;
    for (auto _ : state) {
        note = (note + 1) & 127;
        out->L2R_MidiEvent(chain.source->NewCallId(), 0x90, 10, note, 100);
        out->L2R_MidiEvent(chain.source->NewCallId(), 0x80, 10, note, 0);
    }
    state.SetLabel("one note-on and its note-off per iteration");
}
BENCHMARK(BM_NoteThroughFilterSplitterMono)->Unit(benchmark::kMicrosecond);

}  // namespace
