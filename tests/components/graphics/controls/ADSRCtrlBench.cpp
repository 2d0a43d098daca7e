// The cost of the "ADSR Ctrl" routine for 64 voices (16 sound processes), printed per frame
// (all 64 voices) and per voice-sample:
//   - the routine alone: its assembled code run in the arena on 16 data blocks, one call per
//     block and frame, beside the "Slider"'s two-move routine run the same way (the cost of
//     the calls themselves);
//   - in a poly section: MIDI to Poly frequency x the envelope -> Poly to Mono -> an output
//     device, run block by block as the audio thread runs it (the voices run the values the
//     text declares: no lane-initialisation pass reaches them there).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "components/graphics/controls/PanelControls.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/SoundProcess.h"
#include "model/factory/TypeIds.h"
#include "tests/code/AssemblerTestSupport.h"
#include "tests/components/stream/PolySectionTestSupport.h"

using namespace codebuildtest;
using polytest::CRunningOutput;

namespace {

const int kVoices = 64;
const int kBlockFrames = 256;

struct CEnvelopeSection {
    CEnvelopeSection()
        : midiSymbol(polytest::MidiToPolySymbol()),
          sinkSymbol(polytest::PolyToMonoSymbol()),
          mulSymbol(modeltest::MakeSymbol(991, {{CT_POLY, 0, 1}, {CT_POLY, 0, 3}}, {{CT_POLY, 4, 1}})),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        source = Add(new CInstMidiToPoly(engine.get(), Root(), midiSymbol.get(), 0, 0));
        CInstCustom* shape = Root()->CreateInst(engine.get(), Root(), TypeId::ADSRCtrl, 0, 0);
        Root()->GetSchematic()->AddComponent(shape);
        auto* mul = Add(new CCodeComponent(engine.get(), Root(), mulSymbol.get(),
                                           "movaps xmm0,in0;mulps xmm0,in1;movaps out0,xmm0;"));
        sink = Add(new CInstPolyToMono(engine.get(), Root(), sinkSymbol.get(), 0, 0));
        output = Add(new CRunningOutput(engine.get(), Root(), outputSymbol.get()));
        Link(source, 0, mul, 0);
        if (shape)
            Link(shape, 0, mul, 1);
        Link(mul, 0, sink, 0);
        Link(sink, 0, output, 0);
        engine->m_pDirectSoundOutCode = output;
        g_audioDevice = AUDIO_DIRECTSOUND;
        engine->RebuildCode(false);
        for (int note = 30; note < 30 + kVoices; ++note)
            source->L2R_MidiEvent(engine->NewCallId(), 144, 1, note, 100, 0);
    }
    ~CEnvelopeSection()
    {
        g_audioDevice = AUDIO_NONE;
        engine.reset();
    }
    CInstModule* Root() { return engine->m_pRootModule; }
    template <class C>
    C* Add(C* component)
    {
        Root()->GetSchematic()->AddComponent(component);
        return component;
    }
    void Link(CInstCustom* from, int k, CInstCustom* to, int m)
    {
        CLink* link = new CLink(Root());
        link->SetStartConnector(from->GetOutput(k));
        link->SetEndConnector(to->GetInput(m));
        Root()->GetSchematic()->AddLink(link);
    }
    void Block()
    {
        output->RunFrames(kBlockFrames);
        engine->AdvanceSoundProcesses(kBlockFrames);
    }

    std::unique_ptr<CSymbol> midiSymbol;
    std::unique_ptr<CSymbol> sinkSymbol;
    std::unique_ptr<CSymbol> mulSymbol;
    std::unique_ptr<CSymbol> outputSymbol;
    std::unique_ptr<CSynth> engine;
    CInstMidiToPoly* source = nullptr;
    CInstPolyToMono* sink = nullptr;
    CRunningOutput* output = nullptr;
};

void PerFrame(benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter(
        double(kBlockFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_voice_sample"] = benchmark::Counter(
        double(kVoices) * kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ADSRCtrlSection64Voices(benchmark::State& state)
{
    CEnvelopeSection section;
    if (section.source->GetProcessCount() != kVoices / CSoundProcess::kLaneCount) {
        state.SkipWithError("the voices did not start");
        return;
    }
    for (auto _ : state)
        section.Block();
    if (section.source->GetProcessCount() != kVoices / CSoundProcess::kLaneCount)
        state.SkipWithError("voices ended while measured");
    PerFrame(state);
}

// The component's own text, its output cell declared as a variable of the arena routine.
void RunRoutines(benchmark::State& state, int typeId)
{
    CSynth engine;
    CInstCustom* c = engine.m_pRootModule->CreateInst(&engine, engine.m_pRootModule, typeId, 0, 0);
    auto* code = dynamic_cast<CInstDynBase2*>(c);
    if (!code) {
        state.SkipWithError("no component");
        delete c;
        return;
    }
    const std::string text = "float out0=0.0;" + std::string(code->GetCodeText());
    delete c;
    std::vector<std::unique_ptr<zvasmtest::CArenaRoutine>> processes;
    for (int k = 0; k < kVoices / CSoundProcess::kLaneCount; ++k)
        processes.push_back(std::make_unique<zvasmtest::CArenaRoutine>(text));
    DWORD frame = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBlockFrames; ++n, ++frame) {
            for (auto& p : processes)
                p->Run(frame);
        }
    }
    benchmark::DoNotOptimize(processes[0]->Floats("out0")[0]);
    PerFrame(state);
}

void BM_ADSRCtrlRoutine16Processes(benchmark::State& state) { RunRoutines(state, TypeId::ADSRCtrl); }
void BM_SliderRoutine16Processes(benchmark::State& state) { RunRoutines(state, TypeId::Slider); }
BENCHMARK(BM_ADSRCtrlRoutine16Processes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SliderRoutine16Processes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ADSRCtrlSection64Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
