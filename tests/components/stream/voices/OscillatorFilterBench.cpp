// Cost of the voice core: "Sawtooth" into "Low Pass Filter", 64 voices, run in the arena.
// Once as 16 chains of four lanes in one compiled routine, once as a real poly section (MIDI
// to Poly, the oscillator and the filter, Poly to Mono) holding 64 notes in 16 sound
// processes, rendered in audio blocks by the output device's frame loop. Prints nanoseconds
// per voice-sample and the real-time factor at 48000 Hz (the time of one audio sample over
// the time the routine needs for it).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "components/stream/filters/InstBiquadFilters.h"
#include "components/stream/oscillators/InstWaveOscillators.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/Tables.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// Two rigs share one pattern: a constructor builds and compiles the component graph, and a
// benchmark function constructs the rig, checks that it produced code and then times only the
// rendering. CVoiceRig calls its routine once per iteration for a single sample, while
// CPolySectionRig renders a whole block per iteration, so their counters scale the iteration count
// differently. Both need the saw table before construction, and both release the sawtooth's static
// class unit after the timed loop.
class CVoiceRig : public CodeBuildFixture {
public:
    static const int kChains = 16;  // x 4 lanes = 64 voices
    CVoiceRig()
        : oscSymbol(modeltest::MakeSymbol(990, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 4, 1}})),
          filterSymbol(modeltest::MakeSymbol(991, {{CT_MONO, 0, 1}, {CT_MONO, 0, 2}, {CT_MONO, 0, 3}},
                                             {{CT_MONO, 4, 1}}))
    {
        output = AddOutput(2, false, 200000);
        for (int c = 0; c < kChains; ++c) {
            // Each chain gets its own constant frequency, from 0.002 for chain 0 to 0.017 for
            // chain 15.
            CCodeComponent* freq = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                          FormatString("float f=%f;movaps xmm0,f;movaps out0,xmm0;",
                                                                       0.002 + 0.001 * c).c_str()));
            CCodeComponent* control = Add(new CCodeComponent(
                &engine, Root(), sourceSymbol.get(), "float v=0.3;movaps xmm0,v;movaps out0,xmm0;"));
            CInstSawtooth* osc = Add(new CInstSawtooth(&engine, Root(), oscSymbol.get(), 0, 0));
            CInstLowPassFilter* filter = Add(new CInstLowPassFilter(&engine, Root(), filterSymbol.get(), 0, 0));
            Connect(freq, 0, osc, 0);
            Connect(osc, 0, filter, 0);
            Connect(control, 0, filter, 1);
            Connect(control, 0, filter, 2);
            Connect(filter, 0, output, 0);
        }
        // Compiling waits until the loop has linked every chain, because the single routine has to
        // contain all sixteen.
        FullCompile(output);
    }
    // CodeBuildFixture is a googletest fixture, whose TestBody is pure virtual; the empty override
    // lets a benchmark construct the rig directly.
    void TestBody() override {}

    std::unique_ptr<CSymbol> oscSymbol, filterSymbol;
    CTestOutput* output;
};

void BM_SawtoothIntoLowPass64Voices(benchmark::State& state)
{
    // The table is requested and awaited before the rig exists, which keeps that wait out of the
    // measured time.
    CSynth::RequestSawTable();
    WaitForWaveTables();
    CVoiceRig rig;
    // SkipWithError only marks the run as failed, so the return is needed to keep the loop from
    // calling a routine that does not exist.
    if (rig.output->GetSampleCodeLength() <= 0) {
        state.SkipWithError("the routine was not built");
        return;
    }
    int n = 0;
    for (auto _ : state)
        rig.output->RunSampleRoutine(n++);
    state.SetItemsProcessed(state.iterations() * 64);
    // kIsRate divides by the measured seconds and kInvert takes the reciprocal, leaving time per
    // voice-sample. One million iterations in 0.64 s give 0.064 / 0.64 = 0.1, inverted to 10 ns.
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        double(state.iterations()) * 64 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Iterations / 48000 is the seconds of audio produced; per measured second, a value above 1 is
    // faster than real time.
    state.counters["realtime_factor_48k"] =
        benchmark::Counter(double(state.iterations()) / 48000.0, benchmark::Counter::kIsRate);
    CInstDynBase2::FreeClassUnit(&CInstSawtooth::s_classUnit);
}
BENCHMARK(BM_SawtoothIntoLowPass64Voices);

// MIDI to Poly (Frequency) -> Sawtooth -> Low Pass Filter (constant cutoff and resonance)
// -> Poly to Mono -> the active output device, with 64 notes held.
class CPolySectionRig : public CodeBuildFixture {
public:
    static const int kVoices = 64;
    static const int kBlockFrames = 256;
    // The connectors are CT_POLY here, so one oscillator, one filter and one control serve all
    // voices, where CVoiceRig adds a set per chain.
    CPolySectionRig()
        : midiSymbol(polytest::MidiToPolySymbol()),
          sinkSymbol(polytest::PolyToMonoSymbol()),
          oscSymbol(modeltest::MakeSymbol(990, {{CT_POLY, 0, 1}, {CT_POLY, 0, 3}}, {{CT_POLY, 4, 1}})),
          filterSymbol(modeltest::MakeSymbol(991, {{CT_POLY, 0, 1}, {CT_POLY, 0, 2}, {CT_POLY, 0, 3}},
                                             {{CT_POLY, 4, 1}})),
          controlSymbol(modeltest::MakeSymbol(992, {}, {{CT_POLY, 4, 1}}))
    {
        source = Add(new CInstMidiToPoly(&engine, Root(), midiSymbol.get(), 0, 0));
        CInstSawtooth* osc = Add(new CInstSawtooth(&engine, Root(), oscSymbol.get(), 0, 0));
        CInstLowPassFilter* filter = Add(new CInstLowPassFilter(&engine, Root(), filterSymbol.get(), 0, 0));
        CCodeComponent* control = Add(new CCodeComponent(&engine, Root(), controlSymbol.get(),
                                                         "float v=0.3;movaps xmm0,v;movaps out0,xmm0;"));
        CInstPolyToMono* sink = Add(new CInstPolyToMono(&engine, Root(), sinkSymbol.get(), 0, 0));
        output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
        Connect(source, 0, osc, 0);
        Connect(osc, 0, filter, 0);
        Connect(control, 0, filter, 1);
        Connect(control, 0, filter, 2);
        Connect(filter, 0, sink, 0);
        Connect(sink, 0, output, 0);
        Activate(output);
        // The rebuild must precede the notes: a note-on that arrives before the section is
        // compiled is ignored.
        engine.RebuildCode(false);
        // Notes 36 to 99 are all different, since a note already sounding would be ignored. They
        // fill lanes in order, four to a process: note 36 takes lane 0 of the first, note 99 lane
        // 3 of the sixteenth. No note-off follows, so the load stays constant.
        for (int note = 36; note < 36 + kVoices; ++note)
            source->L2R_MidiEvent(engine.NewCallId(), 144, 1, note, 100, 0);
    }
    // g_audioDevice is global and outlives the rig; this body resets it before the members and the
    // base class are destroyed.
    ~CPolySectionRig() override { g_audioDevice = AUDIO_NONE; }
    void TestBody() override {}
    // One audio block as the device's callback renders it.
    void RenderBlock()
    {
        output->RunFrames(kBlockFrames);
        // Advancing follows rendering and takes the same frame count. This step frees released
        // lanes; with every note held it frees none, but its cost belongs to the block.
        engine.AdvanceSoundProcesses(kBlockFrames);
    }

    std::unique_ptr<CSymbol> midiSymbol, sinkSymbol, oscSymbol, filterSymbol, controlSymbol;
    CInstMidiToPoly* source;
    polytest::CRunningOutput* output;
};

void BM_PolySectionSawtoothLowPass64Voices(benchmark::State& state)
{
    CSynth::RequestSawTable();
    WaitForWaveTables();
    CPolySectionRig rig;
    if (rig.output->GetSampleCodeLength() <= 0 || rig.source->GetProcessCount() != CPolySectionRig::kVoices / 4) {
        state.SkipWithError("the section was not built or does not hold 64 voices");
        return;
    }
    // This block is rendered outside the timed loop and not counted; it only supplies samples for
    // the silence check, which a single nonzero value passes.
    rig.RenderBlock();
    const float* block = rig.output->GetChannelBlock(0);
    if (!block || std::none_of(block, block + CPolySectionRig::kBlockFrames, [](float v) { return v != 0.0f; })) {
        state.SkipWithError("the section renders silence");
        return;
    }
    for (auto _ : state)
        rig.RenderBlock();
    // Counters work from frames, not iterations: 1000 iterations are 256000 frames, or 16384000
    // voice-samples.
    const double frames = double(state.iterations()) * CPolySectionRig::kBlockFrames;
    state.SetItemsProcessed(int64_t(frames) * CPolySectionRig::kVoices);
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        frames * CPolySectionRig::kVoices * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor_48k"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
    CInstDynBase2::FreeClassUnit(&CInstSawtooth::s_classUnit);
}
BENCHMARK(BM_PolySectionSawtoothLowPass64Voices);

}  // namespace
