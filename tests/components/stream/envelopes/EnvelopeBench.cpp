// The cost per voice-sample of "Sine" into "ADSR" in a poly section of 64 voices (16 sound
// processes): MIDI to Poly frequency -> Sine x ADSR -> Poly to Mono -> an output device, run
// block by block as the audio thread runs it, with the envelopes in sustain and, in the
// second figure, in their release.
#include <benchmark/benchmark.h>

#include <memory>

#include "code/CpuFeatures.h"
#include "components/stream/envelopes/InstADSR.h"
#include "components/stream/oscillators/InstGenerators.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/SoundProcess.h"
#include "tests/components/stream/PolySectionTestSupport.h"

using namespace codebuildtest;
using polytest::CRunningOutput;

namespace {

// With four lanes to a sound process, 64 voices fill exactly 16 processes. The notes start at 30,
// so the highest is 93, inside MIDI's limit of 127.
const int kVoices = 64;
const int kBlockFrames = 256;

struct CSineAdsrSection {
    CSineAdsrSection()
        : midiSymbol(polytest::MidiToPolySymbol()),
          sinkSymbol(polytest::PolyToMonoSymbol()),
          sineSymbol(modeltest::MakeSymbol(990, {{CT_POLY, 0, 1}, {CT_POLY, 0, 3}}, {{CT_POLY, 4, 1}})),
          mulSymbol(modeltest::MakeSymbol(991, {{CT_POLY, 0, 1}, {CT_POLY, 0, 3}}, {{CT_POLY, 4, 1}})),
          inputsSymbol(polytest::EnvelopeInputsSymbol()),
          adsrSymbol(polytest::EnvelopeSymbol(992, CT_POLY)),
          outputSymbol(modeltest::MakeSymbol(962, {{CT_MONO, 0, 3}, {CT_MONO, 0, 5}}, {{CT_STRING, 8, 1, "Code"}})),
          engine(std::make_unique<CSynth>())
    {
        SetAudioThreadFpMode();
        source = Add(new CInstMidiToPoly(engine.get(), Root(), midiSymbol.get(), 0, 0));
        auto* sine = Add(new CInstSine(engine.get(), Root(), sineSymbol.get(), 0, 0));
        auto* inputs = Add(new polytest::CEnvelopeInputs(engine.get(), Root(), inputsSymbol.get(), 0, 0));
        inputs->a = 441;
        inputs->d = 4410;
        inputs->s = 0.5f;
        // The release is counted in samples like the other times, and one update every fourth
        // sample gives 20000000 / 4 updates.
        inputs->r = 20000000;  // 5 million updates: the release outlasts the benchmark's blocks
        auto* adsr = Add(new CInstADSR(engine.get(), Root(), adsrSymbol.get(), 0, 0));
        // One packed multiply scales the sine of four voices by their four envelope values.
        auto* mul = Add(new CCodeComponent(engine.get(), Root(), mulSymbol.get(),
                                           "movaps xmm0,in0;mulps xmm0,in1;movaps out0,xmm0;"));
        sink = Add(new CInstPolyToMono(engine.get(), Root(), sinkSymbol.get(), 0, 0));
        output = Add(new CRunningOutput(engine.get(), Root(), outputSymbol.get()));
        Link(source, 0, sine, 0);
        // Pins are paired by index, so the outputs of the inputs component must stay in the order
        // of the envelope's inputs.
        for (int k = 0; k < 5; ++k)
            Link(inputs, k, adsr, k);
        Link(sine, 0, mul, 0);
        Link(adsr, 0, mul, 1);
        Link(mul, 0, sink, 0);
        Link(sink, 0, output, 0);
        // The graph is linked and its output registered before the code is built, and the notes
        // are sent only afterwards.
        engine->m_pDirectSoundOutCode = output;
        g_audioDevice = AUDIO_DIRECTSOUND;
        engine->RebuildCode(false);
        // Status 144 is a note-on. Every note number is different, so no key is struck twice.
        for (int note = 30; note < 30 + kVoices; ++note)
            source->L2R_MidiEvent(engine->NewCallId(), 144, 1, note, 100, 0);
    }
    ~CSineAdsrSection()
    {
        g_audioDevice = AUDIO_NONE;
        // The class units are static and outlive an engine, so they are freed separately, after
        // the engine that uses them. The next section, perhaps run with another g_hasSse2, then
        // does not inherit them.
        engine.reset();
        CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
        CInstDynBase2::FreeClassUnit(&CInstADSR::s_classUnit);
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
    // Both calls take the same frame count, so the processes advance by exactly what was rendered.
    void Block()
    {
        output->RunFrames(kBlockFrames);
        engine->AdvanceSoundProcesses(kBlockFrames);
    }

    // Components are given raw pointers to these symbols, so the symbols must outlive the engine.
    // The destructor resets the engine before any member is destroyed.
    std::unique_ptr<CSymbol> midiSymbol;
    std::unique_ptr<CSymbol> sinkSymbol;
    std::unique_ptr<CSymbol> sineSymbol;
    std::unique_ptr<CSymbol> mulSymbol;
    std::unique_ptr<CSymbol> inputsSymbol;
    std::unique_ptr<CSymbol> adsrSymbol;
    std::unique_ptr<CSymbol> outputSymbol;
    std::unique_ptr<CSynth> engine;
    CInstMidiToPoly* source = nullptr;
    CInstPolyToMono* sink = nullptr;
    CRunningOutput* output = nullptr;
};

void Run(benchmark::State& state, bool release, bool sse2)
{
    const BYTE savedSse2 = g_hasSse2;
    // Set before the section exists, because its constructor builds the code. The inner scope
    // destroys the section before the saved value returns.
    g_hasSse2 = sse2 ? 1 : 0;
    {
        CSineAdsrSection section;
        // Expects 64 / 4 = 16 processes. Otherwise the timed loop is not entered, as its figure
        // would not be for 64 voices.
        if (section.source->GetProcessCount() != kVoices / CSoundProcess::kLaneCount) {
            state.SkipWithError("the voices did not start");
        } else {
            // Past the attack and the decay: (441 + 4410) / 256 blocks, updated every fourth sample.
            for (int k = 0; k < 24; ++k)
                section.Block();
            if (release) {
                // Status 128 is a note-off for the same 64 notes. It is sent after the warm-up and
                // outside the timed loop, so the release starts from the sustain level.
                for (int note = 30; note < 30 + kVoices; ++note)
                    section.source->L2R_MidiEvent(section.engine->NewCallId(), 128, 1, note, 0, 0);
            }
            for (auto _ : state)
                section.Block();
            // A voice that ended early would make the blocks cheaper while the divisor still
            // counted 64 voices.
            if (section.source->GetProcessCount() != kVoices / CSoundProcess::kLaneCount)
                state.SkipWithError("voices ended while measured");
            // Printed as a time: the cost of one voice for one sample.
            state.counters["per_voice_sample"] = benchmark::Counter(
                double(kVoices) * kBlockFrames,
                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
            // One iteration is 64 x 256 = 16384 voice-samples. The counter above is inverted, so a
            // block of 100 microseconds would show as about 6.1 ns per voice-sample.
            state.SetItemsProcessed(state.iterations() * kVoices * kBlockFrames);
        }
    }
    g_hasSse2 = savedSse2;
}

void BM_SineIntoADSR64VoicesSustain(benchmark::State& state) { Run(state, false, true); }
// The 4000 blocks registered below make 1024000 samples, about a twentieth of the 20000000-sample
// release.
void BM_SineIntoADSR64VoicesRelease(benchmark::State& state) { Run(state, true, true); }
void BM_SineX87IntoADSR64VoicesSustain(benchmark::State& state) { Run(state, false, false); }
BENCHMARK(BM_SineIntoADSR64VoicesSustain)->Unit(benchmark::kMicrosecond);
// A fixed count of blocks, far fewer than the release lasts.
BENCHMARK(BM_SineIntoADSR64VoicesRelease)->Unit(benchmark::kMicrosecond)->Iterations(4000);
BENCHMARK(BM_SineX87IntoADSR64VoicesSustain)->Unit(benchmark::kMicrosecond);

}  // namespace
