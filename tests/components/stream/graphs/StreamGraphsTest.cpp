// The stream-to-graph components run by an output device: the monitor-listed Mono to Graph
// with its variable ring, the fixed 1024-sample one, and Poly to Graph's capture after a voice
// start with its completion handed to the GUI thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/stream/graphs/StreamGraphs.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/SoundProcess.h"
#include "engine/CompileInstList.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/components/stream/wave/WaveMemTestSupport.h"

using namespace wavememtest;
using codebuildtest::CTestOutput;

namespace {

class StreamGraphsTest : public WaveMemFixture {};

}  // namespace

TEST_F(StreamGraphsTest, MonoToGraphRingFollowsItsLengthAndCopiesInStorageOrder)
{
    auto* graph = Make<CInstMonoToGraph>(TypeId::MonoToGraph);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(std::string(graph->GetName()), "Mono to Graph");
    EXPECT_GE(engine.m_monoToGraphs.Find(graph), 0);
    CMemSource* ns = MemSource(graph, 1, 1);
    CLanes* in = Lanes(graph, 0);
    modeltest::CRecorder* sink = Sink(graph, 0);
    // Nothing pulls the graph: the device plays the source, and the engine's monitor list
    // brings the graph's code into the routine.
    CTestOutput* out = AddOutput(1);
    Connect(in, 0, out, 0);
    FullCompile(out);

    ns->m_int = 100;
    Trigger(graph, 1);
    EXPECT_EQ(graph->R2L_GetGraph(engine.NewCallId(), 0)->m_nCount, 100);
    for (int f = 0; f < 250; ++f) {
        in->Set(float(f), -1, -1, -1);
        out->RunSampleRoutine(f);
    }
    EXPECT_EQ(graph->GetRing()->writePos, 50);
    const int copy = engine.NewCallId();
    graph->L2R_TriggerId(copy, 2);
    EXPECT_EQ(sink->m_ids, std::vector<int>{copy});
    const CValueArray* values = graph->R2L_GetGraph(engine.NewCallId(), 0);
    ASSERT_EQ(values->m_nCount, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(values->m_pCells[i], float(i < 50 ? 200 + i : 100 + i)) << "value " << i;

    const struct {
        int asked, length;
    } lengths[] = {{0, 1}, {-7, 1}, {1, 1}, {20000, 16384}, {16384, 16384}};
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.asked);
        ns->m_int = c.asked;
        Trigger(graph, 1);
        EXPECT_EQ(graph->GetRing()->ringLength, c.length);
        EXPECT_EQ(graph->GetRing()->writePos, 0);
        EXPECT_EQ(graph->R2L_GetGraph(engine.NewCallId(), 0)->m_nCount, c.length);
    }

    // Out of the monitor list while disconnected, back once on Reconnect.
    graph->Disconnect();
    EXPECT_LT(engine.m_monoToGraphs.Find(graph), 0);
    graph->Reconnect();
    graph->Reconnect();
    EXPECT_EQ(engine.m_monoToGraphs.GetSize(), 1);
}

TEST_F(StreamGraphsTest, MonoToGraph2KWrapsAt1024AndShowsItsFirst512)
{
    auto* graph = Make<CInstMonoToGraph2K>(TypeId::MonoToGraph2K);
    ASSERT_NE(graph, nullptr);
    EXPECT_LT(engine.m_monoToGraphs.Find(graph), 0);
    CLanes* in = Lanes(graph, 0);
    CTestOutput* out = Play(graph);
    for (int f = 0; f < 1100; ++f) {
        in->Set(float(f), 1, 2, 3);
        out->RunSampleRoutine(f);
    }
    const SLanes passed = Out(out, graph);
    EXPECT_EQ(std::vector<float>(passed.lane, passed.lane + 4), (std::vector<float>{1099, 1, 2, 3}));
    EXPECT_EQ(graph->GetRing()->writePos, 1100 - 1024);
    const CValueArray* values = graph->R2L_GetGraph(engine.NewCallId(), 1);
    ASSERT_EQ(values->m_nCount, 512);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(values->m_pCells[i], float(i < 76 ? 1024 + i : i)) << "value " << i;
}

TEST_F(StreamGraphsTest, PolyToGraphCapturesAfterAVoiceStartAndTriggersOnTheGuiThread)
{
    auto* graph = Make<CInstPolyToGraph>(TypeId::PolyToGraph);
    ASSERT_NE(graph, nullptr);
    CLanes* in = Lanes(graph, 0);
    modeltest::CRecorder* sink = Sink(graph, 1);
    CTestOutput* out = Play(graph);

    // It asks to be told of voice starts.
    CCompileInstList record;
    {
        CEngineLockGuard lock;
        graph->R2L_InitData(engine.NewCallId(), &record, 0);
    }
    EXPECT_GE(record.m_laneStart.Find(graph), 0);

    RunPostedWork();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sink->m_ids.clear();
        graph->OnLaneStart(engine.NewCallId(), out->GetSoundProcess(), 2);
        EXPECT_EQ(graph->GetLastLane(), 2);
        EXPECT_EQ(graph->GetCapture()->record[5][0], 0.0f);
        for (int f = 0; f < 2047; ++f) {
            in->Set(float(f + 1000 * round), 1, 2, float(f));
            out->RunSampleRoutine(f);
        }
        // The routine only marked the capture done: nothing was sent on its thread.
        EXPECT_TRUE(sink->m_ids.empty());
        EXPECT_EQ(RunPostedWork(), 1);
        EXPECT_EQ(sink->m_ids.size(), 1u);
        for (int f = 0; f < 10; ++f) {
            in->Set(float(-f - 1), 0, 0, 0);
            out->RunSampleRoutine(f);
        }
        RunPostedWork();
        EXPECT_EQ(sink->m_ids.size(), 1u) << "one trigger per capture";
        const CValueArray* values = graph->R2L_GetGraph(engine.NewCallId(), 1);
        ASSERT_EQ(values->m_nCount, 2048);
        int wrong = 0;
        for (int i = 0; i < 2047; ++i)
            wrong += values->m_pCells[i] != float(i + 1000 * round);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(values->m_pCells[2047], -10.0f);  // the newest sample
        EXPECT_EQ(graph->GetCapture()->record[100][3], 100.0f);
    }

    // A completion still on its way when the component goes is dropped.
    auto* gone = new CInstPolyToGraph(&engine, Root(), graph->GetTypeSymbol(), 0, 0);
    gone->CaptureComplete();
    gone->CaptureComplete();  // one wake-up at a time
    delete gone;
    EXPECT_EQ(RunPostedWork(), 1);
}

TEST_F(StreamGraphsTest, PolyToGraphInAPolySectionRestartsAtEveryNoteAndTriggersOnce)
{
    // MIDI to Poly -> Poly to Graph -> Poly to Mono -> a running output; the notes start
    // voices, whose start reaches the graph through the section's voice-init record.
    auto midiSymbol = polytest::MidiToPolySymbol();
    auto monoSymbol = polytest::PolyToMonoSymbol();
    auto* source = Add(new CInstMidiToPoly(&engine, Root(), midiSymbol.get(), 0, 0));
    auto* graph = Make<CInstPolyToGraph>(TypeId::PolyToGraph);
    ASSERT_NE(graph, nullptr);
    auto* mono = Add(new CInstPolyToMono(&engine, Root(), monoSymbol.get(), 0, 0));
    auto* output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
    modeltest::CRecorder* sink = Sink(graph, 1);
    Connect(source, 1, graph, 0);  // the pitch: the note number in the voice's lane
    Connect(graph, 0, mono, 0);
    Connect(mono, 0, output, 0);
    Activate(output);
    engine.RebuildCode(false);
    RunPostedWork();

    const int notes[] = {60, 67};
    for (int note : notes) {
        SCOPED_TRACE(note);
        sink->m_ids.clear();
        source->L2R_MidiEvent(engine.NewCallId(), 144, 1, note, 100, 0);
        ASSERT_GT(source->GetProcessCount(), 0);
        for (int f = 0; f < 2047; ++f) {
            output->RunSampleRoutine(f);
            engine.AdvanceSoundProcesses(1);
        }
        EXPECT_TRUE(sink->m_ids.empty());
        RunPostedWork();
        EXPECT_EQ(sink->m_ids.size(), 1u);
        const int lane = source->GetProcess(0)->FindLane(short(note));
        ASSERT_GE(lane, 0);
        EXPECT_EQ(graph->GetCapture()->record[0][lane], float(note));
        EXPECT_EQ(graph->GetCapture()->record[2046][lane], float(note));
    }
}
