// Cost of frame computation: 64 voices (MIDI to Poly holding 64 notes in 16 sound processes)
// through "Poly to Frame", "Frames Sine" and "Frame to Poly" into "Poly to Mono", rendered in
// audio blocks by the output device's frame loop. Prints nanoseconds per voice-sample and the
// real-time factor at 48000 Hz.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "components/stream/frames/FrameComponents.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "model/factory/TypeIds.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// Builds the whole voice section in its constructor, because the benchmark creates the rig
// directly and no test runner calls a set-up step. TestBody is empty only to make the fixture
// instantiable.
class CFrameSectionRig : public CodeBuildFixture {
public:
    // Four voices share a sound process, so 64 voices fill 16 processes.
    static const int kVoices = 64;
    // The frame call runs when the sample counter is a multiple of 256, so a block of this length
    // spans one call per process.
    static const int kBlockFrames = 256;
    CFrameSectionRig() : midiSymbol(polytest::MidiToPolySymbol()), sinkSymbol(polytest::PolyToMonoSymbol())
    {
        source = Add(new CInstMidiToPoly(&engine, Root(), midiSymbol.get(), 0, 0));
        CInstCustom* toFrame = Add(Root()->CreateInst(&engine, Root(), TypeId::PolyToFrame, 10, 2));
        CInstCustom* sine = Add(Root()->CreateInst(&engine, Root(), TypeId::FramesSine, 20, 2));
        CInstCustom* toPoly = Add(Root()->CreateInst(&engine, Root(), TypeId::FrameToPoly, 30, 2));
        CInstPolyToMono* sink = Add(new CInstPolyToMono(&engine, Root(), sinkSymbol.get(), 0, 0));
        output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
        Connect(source, 0, toFrame, 0);
        Connect(toFrame, 0, sine, 0);
        Connect(sine, 0, toPoly, 0);
        Connect(toPoly, 0, sink, 0);
        Connect(sink, 0, output, 0);
        Activate(output);
        engine.RebuildCode(false);
        // Distinct notes 36 to 99, with no note-off sent, keep all 64 voices held during the
        // measurement.
        for (int note = 36; note < 36 + kVoices; ++note)
            source->L2R_MidiEvent(engine.NewCallId(), 144, 1, note, 100, 0);
    }
    // The device setting is global and outlives the rig, while the benchmark function may run
    // several times with a new rig each time.
    ~CFrameSectionRig() override { g_audioDevice = AUDIO_NONE; }
    void TestBody() override {}
    void RenderBlock()
    {
        // Renders first, then advances the processes by the same number of frames, so the two stay
        // in step.
        output->RunFrames(kBlockFrames);
        engine.AdvanceSoundProcesses(kBlockFrames);
    }

    std::unique_ptr<CSymbol> midiSymbol, sinkSymbol;
    CInstMidiToPoly* source;
    polytest::CRunningOutput* output;
};

void BM_FramesSine64Voices(benchmark::State& state)
{
    CFrameSectionRig rig;
    // Guards against timing an empty or partly filled section: 64 / 4 = 16 processes must exist.
    if (rig.output->GetSampleCodeLength() <= 0 || rig.source->GetProcessCount() != CFrameSectionRig::kVoices / 4) {
        state.SkipWithError("the section was not built or does not hold 64 voices");
        return;
    }
    // The output runs a block behind: the second block carries the first frames.
    rig.RenderBlock();
    rig.RenderBlock();
    const float* block = rig.output->GetChannelBlock(0);
    // The null test must come first, since none_of reads the block.
    if (!block || std::none_of(block, block + CFrameSectionRig::kBlockFrames, [](float v) { return v != 0.0f; })) {
        state.SkipWithError("the section renders silence");
        return;
    }
    for (auto _ : state)
        rig.RenderBlock();
    const double frames = double(state.iterations()) * CFrameSectionRig::kBlockFrames;
    state.SetItemsProcessed(int64_t(frames) * CFrameSectionRig::kVoices);
    // Rate plus invert gives time divided by the value: 1000 iterations are 16,384,000
    // voice-samples, so 0.1 s yields about 6.1 ns.
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        frames * CFrameSectionRig::kVoices * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of computing: 256,000 frames in 0.1 s give about 53.
    state.counters["realtime_factor_48k"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramesSine64Voices);

}  // namespace

BENCHMARK_MAIN();
