// The cost of a poly section: the compile of a section of 50 code components (both routines
// and the voice-init record) and the note-on that starts a voice in it (lane set-up and the
// init routine, no compile).
#include <benchmark/benchmark.h>

#include <memory>

#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/SoundProcess.h"
#include "tests/components/stream/PolySectionTestSupport.h"

using namespace codebuildtest;
using polytest::CRunningOutput;

namespace {

const int kSectionLength = 50;

// MIDI to Poly -> 50 code components in a chain -> Poly to Mono -> an output device.
struct CSection {
    CSection()
        : midiSymbol(polytest::MidiToPolySymbol()),
          sinkSymbol(polytest::PolyToMonoSymbol()),
          voiceSymbol(polytest::VoiceSymbol()),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        CInstModule* root = engine->m_pRootModule;
        source = new CInstMidiToPoly(engine.get(), root, midiSymbol.get(), 0, 0);
        root->GetSchematic()->AddComponent(source);
        CInstCustom* previous = source;
        for (int k = 0; k < kSectionLength; ++k) {
            auto* component = new CCodeComponent(engine.get(), root, voiceSymbol.get(),
                                                  "float acc=0.0; movaps xmm0,acc; addps xmm0,in0; movaps acc,xmm0;"
                                                  "movaps out0,xmm0;");
            root->GetSchematic()->AddComponent(component);
            Link(previous, component);
            previous = component;
        }
        sink = new CInstPolyToMono(engine.get(), root, sinkSymbol.get(), 0, 0);
        root->GetSchematic()->AddComponent(sink);
        Link(previous, sink);
        output = new CRunningOutput(engine.get(), root, outputSymbol.get());
        root->GetSchematic()->AddComponent(output);
        Link(sink, output);
        engine->m_pDirectSoundOutCode = output;
        g_audioDevice = AUDIO_DIRECTSOUND;
        engine->RebuildCode(false);
    }
    ~CSection()
    {
        g_audioDevice = AUDIO_NONE;
        engine.reset();
    }
    void Link(CInstCustom* from, CInstCustom* to)
    {
        CLink* link = new CLink(engine->m_pRootModule);
        link->SetStartConnector(from->GetOutput(0));
        link->SetEndConnector(to->GetInput(0));
        engine->m_pRootModule->GetSchematic()->AddLink(link);
    }

    std::unique_ptr<CSymbol> midiSymbol;
    std::unique_ptr<CSymbol> sinkSymbol;
    std::unique_ptr<CSymbol> voiceSymbol;
    std::unique_ptr<CSymbol> outputSymbol;
    std::unique_ptr<CSynth> engine;
    CInstMidiToPoly* source = nullptr;
    CInstPolyToMono* sink = nullptr;
    CRunningOutput* output = nullptr;
};

void BM_CompileSectionOf50(benchmark::State& state)
{
    CSection section;
    for (auto _ : state)
        section.sink->vCompile(section.engine->NewCallId(), section.output->GetSoundProcess()->GetData());
}
BENCHMARK(BM_CompileSectionOf50)->Unit(benchmark::kMillisecond);

// Four notes: the first makes the process (init routine on the whole block), the others take
// its free lanes (init routine on a copy, one lane taken back); then released and freed.
void BM_NoteOnStartsAVoice(benchmark::State& state)
{
    CSection section;
    for (auto _ : state) {
        for (int note = 60; note < 64; ++note)
            section.source->L2R_MidiEvent(section.engine->NewCallId(), 144, 1, note, 100, 0);
        state.PauseTiming();
        for (int note = 60; note < 64; ++note)
            section.source->L2R_MidiEvent(section.engine->NewCallId(), 128, 1, note, 0, 0);
        section.engine->AdvanceSoundProcesses(1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_NoteOnStartsAVoice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
