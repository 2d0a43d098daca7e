// Displays between threads: a "Poly Display" recording a voice whose code runs, and whose
// process ends, on a thread of its own (the audio side), with its graph and trigger arriving
// on the GUI thread; displays fed from a "Trigger Thread" worker while the GUI thread paints
// them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "components/graphics/displays/DisplayComponents.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/AsioHost.h"
#include "engine/SoundProcess.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "platform/audio/WavFileDriver.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/components/stream/wave/WaveMemTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using wavememtest::WaveMemFixture;

// Answers R2L_GetGraph with a fixed graph (never changed while the test runs).
class CFixedGraph : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CValueArray m_graph;
    CValueArray* R2L_GetGraph(int, short) override { return &m_graph; }
};

class DisplayThreadTest : public WaveMemFixture {};

codebuildtest::CTestOutput* g_renderOutput = nullptr;
CSynth* g_renderEngine = nullptr;

// The engine's block entry of the render: the output's frame loop, then the sound processes
// advance (where ended voices go), as the audio device components do.
int RenderBlock(float**, float** outputs, int, int outputCount, int frames, int)
{
    g_renderOutput->RunFrames(frames);
    g_renderEngine->AdvanceSoundProcesses(frames);
    if (outputCount > 0)
        std::memcpy(outputs[0], g_renderOutput->GetChannelBlock(0), sizeof(float) * size_t(frames));
    return 0;
}

// MIDI to Poly -> Poly Display -> Poly to Mono -> a running output, rendered by the offline
// WAV-file driver on a thread of its own. The note's voice plays 600 frames: cells 0 to 512
// hold its pitch, the counter stops at 2048 and the input passes on (the file, read with
// Python's struct). The note ends; the render ends the voice's process: nothing is sent on
// that thread, and the GUI thread gets the graph and the trigger.
TEST_F(DisplayThreadTest, PolyDisplayRecordsAVoiceAndPublishesItOnTheGuiThread)
{
    MarkGuiThread();
    auto midiSymbol = polytest::MidiToPolySymbol();
    auto monoSymbol = polytest::PolyToMonoSymbol();
    auto* source = Add(new CInstMidiToPoly(&engine, Root(), midiSymbol.get(), 0, 0));
    auto* poly = Make<CInstPolyDisplay>(TypeId::PolyDisplay);
    ASSERT_NE(poly, nullptr);
    auto* mono = Add(new CInstPolyToMono(&engine, Root(), monoSymbol.get(), 0, 0));
    auto* output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
    modeltest::CRecorder* sink = Sink(poly, 1);
    Connect(source, 1, poly, 0);  // the pitch: the note number in the voice's lane
    Connect(poly, 0, mono, 0);
    Connect(mono, 0, output, 0);
    Activate(output);
    engine.RebuildCode(false);
    RunPostedWork();
    ASSERT_EQ(poly->R2L_GetGraph(engine.NewCallId(), 1), nullptr);

    source->L2R_MidiEvent(engine.NewCallId(), 144, 1, 60, 100, 0);
    ASSERT_GT(source->GetProcessCount(), 0);
    CSoundProcess* process = source->GetProcess(0);
    const int lane = process->FindLane(60);
    ASSERT_GE(lane, 0);
    EXPECT_GE(process->m_listeners.Find(poly), 0) << "told when the voice's process goes";

    // The offline WAV-file driver renders on a thread of its own, as the audio thread would:
    // six blocks of 100 frames, the voice held.
    zvtest::TempDir dir;
    audio::WavFileConfig config;
    config.outputPath = dir.File("out.wav").c_str();
    config.bufferSize = 100;
    config.inputs = 0;
    config.outputs = 1;
    config.sampleType = audio::kFloat32LSB;
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    g_renderOutput = output;
    g_renderEngine = &engine;
    AsioStartEngine(0, 0, 1, nullptr);
    AsioSetProcessCallback(&RenderBlock);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);
    std::thread audio([&] { driver->Render(6); });
    audio.join();
    const SPolyDisplayState* state = poly->GetState();
    EXPECT_EQ(state->counter, 2048);
    int wrong = 0;
    for (int k = 0; k <= 512; ++k)
        wrong += state->cells[k][0] != (lane == 0 ? 60.0f : 0.0f) || state->cells[k][lane] != 60.0f;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(state->cells[513][lane], 0.0f);

    // The note ends; the next block ends the voice's process on the render thread.
    source->L2R_MidiEvent(engine.NewCallId(), 128, 1, 60, 0, 0);
    std::thread end([&] { driver->Render(1); });
    end.join();
    EXPECT_EQ(source->GetProcessCount(), 0);
    AsioShutdown();
    AsioInstallDrivers({});
    // The input passed on: Poly to Mono's sum of the lanes is the pitch in every frame.
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, struct
data = open(sys.argv[1], 'rb').read()
pos = 12
while data[pos:pos + 4] != b'data':
    pos += 8 + struct.unpack('<I', data[pos + 4:pos + 8])[0]
size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
samples = struct.unpack('<%df' % (size // 4), data[pos + 8:pos + 8 + size])
print(len(samples), sum(1 for v in samples[:600] if v == 60.0))
)",
                                {dir.File("out.wav")}),
              "700 600\n");
    EXPECT_TRUE(sink->m_ids.empty()) << "nothing is sent on the audio side";
    EXPECT_GE(RunPostedWork(), 1);
    ASSERT_EQ(sink->m_ids.size(), 1u);
    const CValueArray* graph = poly->R2L_GetGraph(engine.NewCallId(), 1);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->m_nCount, 2048);
    wrong = 0;
    for (int k = 0; k < 2048; ++k)
        wrong += graph->m_pCells[k] != (k <= 512 && lane == 0 ? 60.0f : 0.0f);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(state->counter, 0);
}

// Displays fed from "Trigger Thread" workers while the GUI thread paints them: no crash, and
// (under ThreadSanitizer) no race between the new points and the painter.
TEST_F(DisplayThreadTest, DisplaysFedFromAWorkerWhilePainted)
{
    auto graphSymbol = modeltest::MakeSymbol(985, {}, {{CT_GRAPH, 4, 0}});
    auto* graph = Add(new CFixedGraph(&engine, Root(), graphSymbol.get(), 0, 0));
    graph->m_graph.Alloc(4096);
    for (int k = 0; k < 4096; ++k)
        graph->m_graph.m_pCells[k] = float(std::sin(k * 0.05));
    CInstCustom* displays[] = {Make<CInstCustom>(TypeId::WaveDisplay), Make<CInstCustom>(TypeId::FFTDisplay),
                               Make<CInstCustom>(TypeId::FFTDisplayLogged), Make<CInstCustom>(TypeId::Envelope)};
    CInstCustom* thread = Make<CInstCustom>(TypeId::TriggerThread);
    ASSERT_NE(thread, nullptr);
    for (CInstCustom* d : displays) {
        ASSERT_NE(d, nullptr);
        Connect(graph, 0, d, 0);
        Connect(thread, 0, d, 0);
    }
    gdip::Bitmap image(400, 260);
    gdip::Graphics g(&image);
    for (int round = 0; round < 40; ++round) {
        thread->L2R_TriggerId(engine.NewCallId(), 0);
        for (CInstCustom* d : displays)
            d->Draw(&g, 4.0f, nullptr, nullptr);
        RunPostedWork();
    }
    // The last workers finish before the design goes (the component waits for them).
    zvtest::WaitFor([&] {
        RunPostedWork();
        return static_cast<CInstDisplayBase*>(displays[0])->GetPoints().size() == 4096;
    });
    EXPECT_EQ(static_cast<CInstDisplayBase*>(displays[0])->GetPoints().size(), 4096u);
    EXPECT_EQ(static_cast<CInstDisplayBase*>(displays[1])->GetPoints().size(), 2048u);
    EXPECT_EQ(static_cast<CInstEnvelope*>(displays[3])->GetCount(), 4096);
}

}  // namespace
