// "Timing Info" (the sample rate and tempo it answers and when it fires) and "Sample Position"
// (its code, compiled into a routine and run in the arena, reads the main sound process's
// position cell minus the latched start, and follows the main process when the device
// changes); both leave the engine's lists when they go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/stream/timing/InstHostTiming.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "model/factory/TypeIds.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioOut.h"
#include "symbols/SymbolLibrary.h"
#include "tests/components/stream/midi/MidiTestSupport.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace miditest;

namespace {

class TimingInfoTest : public MidiFixture {};

TEST_F(TimingInfoTest, AnswersRateAndTempoAndFiresOnlyForChanges)
{
    {
        // With no engine to ask, the component answers its defaults of 44100 and 120, and 0 for an
        // output index it does not have.
        CInstTimingInfo lone(nullptr, nullptr, GetSymbol(TypeId::TimingInfo), 0, 0);
        EXPECT_EQ(lone.R2L_GetFloat(1, 0), 44100.0f);
        EXPECT_EQ(lone.R2L_GetFloat(1, 1), 120.0f);
        EXPECT_EQ(lone.R2L_GetFloat(1, 2), 0.0f);
    }
    auto* timing = Make<CInstTimingInfo>(TypeId::TimingInfo);
    EXPECT_EQ(timing->R2L_GetFloat(1, 0), float(GetSampleRate()));
    auto* bpm = Feed(timing, 0, kFloatPin);
    CMidiLog* log = Watch(timing, 0, 1);
    // Both outputs write to the same log, output 0 as "trigger 1" and output 1 as "trigger 2", so
    // the order in which they fire can be checked too.
    Watch(timing, 1, 2, log);
    bpm->m_float = 140.0f;
    // The trigger makes the component take the 140 from its input, which the next line reads back
    // at output 1.
    timing->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(timing->R2L_GetFloat(2, 1), 140.0f);
    EXPECT_TRUE(log->Log().empty()) << "a BPM trigger fires nothing";

    struct Step {
        float rate, tempo;
        std::vector<std::string> fired;
        float rateAfter, tempoAfter;
    };
    // The steps build on each other, since each starts from the values the one before left. A -1
    // leaves that value as it is: the third step changes the rate to 48000 and keeps the tempo of
    // 150. A value equal to the present one fires nothing, and when both change the rate fires
    // first.
    const Step steps[] = {
        {-1.0f, 150.0f, {"trigger 2"}, 44100.0f, 150.0f},
        {44100.0f, 150.0f, {}, 44100.0f, 150.0f},
        {48000.0f, -1.0f, {"trigger 1"}, 48000.0f, 150.0f},
        {96000.0f, 90.0f, {"trigger 1", "trigger 2"}, 96000.0f, 90.0f},
        {-1.0f, -1.0f, {}, 96000.0f, 90.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tempo);
        log->Clear();
        timing->SetTimingValues(s.rate, s.tempo);
        EXPECT_EQ(log->Log(), s.fired);
        EXPECT_EQ(timing->R2L_GetFloat(3, 0), s.rateAfter);
        EXPECT_EQ(timing->R2L_GetFloat(3, 1), s.tempoAfter);
    }
    // A sample-rate change told by the engine fires output 0 and leaves the tempo.
    log->Clear();
    // The steps left the rate at 96000. The notice makes the component take the engine's rate
    // again, so the answer goes back to GetSampleRate().
    engine.NotifySampleRate();
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 1"}));
    EXPECT_EQ(timing->R2L_GetFloat(4, 0), float(GetSampleRate()));
    EXPECT_EQ(timing->R2L_GetFloat(4, 1), 90.0f);
}

TEST_F(TimingInfoTest, LeavesTheListenerListWhenDisconnectedOrDestroyed)
{
    auto* timing = Make<CInstTimingInfo>(TypeId::TimingInfo);
    EXPECT_EQ(engine.m_sampleRateListeners.Find(timing) >= 0, true);
    timing->Disconnect();
    EXPECT_LT(engine.m_sampleRateListeners.Find(timing), 0);
    timing->Reconnect();
    EXPECT_GE(engine.m_sampleRateListeners.Find(timing), 0);
    // Taken out of the schematic before the delete, so that the schematic does not keep a pointer
    // to a deleted component.
    Schematic().RemoveComponent(timing);
    delete timing;
    EXPECT_LT(engine.m_sampleRateListeners.Find(timing), 0);
    engine.NotifySampleRate();  // reaches no destroyed listener (AddressSanitizer)
}

class SamplePositionTest : public CodeBuildFixture {
protected:
    // The position cell lies at a fixed offset in the data of every sound process, so comparing
    // addresses tells which process a component reads.
    static const float* CellOf(CSoundProcess* process)
    {
        return reinterpret_cast<const float*>(process->GetData() + CSoundProcess::kSamplePositionOffset);
    }
};

TEST_F(SamplePositionTest, WithoutAnEngineItHasNoCode)
{
    CInstSamplePosition lone(nullptr, nullptr, GetSymbol(TypeId::SamplePosition), 0, 0);
    EXPECT_EQ(lone.GetCodeUnit(), nullptr);
    EXPECT_TRUE(lone.GetCodeText().IsEmpty());
    // Without an engine the cell is the shared zero cell and not a null pointer, and a trigger has
    // no counter to latch, so the start stays 0.
    EXPECT_EQ(lone.GetPositionCell(), CInstSamplePosition::ZeroCell());
    lone.L2R_TriggerId(1, 0);
    EXPECT_EQ(lone.GetStart(), 0.0f);
}

TEST_F(SamplePositionTest, OutputsTheMainProcessCellMinusTheStartAndFollowsTheDevice)
{
    auto* sp = dynamic_cast<CInstSamplePosition*>(Root()->CreateInst(&engine, Root(), TypeId::SamplePosition, 0, 0));
    ASSERT_NE(sp, nullptr);
    Add(sp);
    ASSERT_NE(sp->GetCodeUnit(), nullptr);
    // The engine has a main process before any output is active, and the new component points at
    // its cell at once.
    EXPECT_EQ(sp->GetPositionCell(), CellOf(engine.GetMainSoundProcess()));

    CTestOutput* out = AddOutput();
    Connect(sp, 0, out, 0);
    Activate(out);
    // The compile makes the output's process the main one, so the cell address taken above is out
    // of date and the component has to move to the new one.
    FullCompile(out);
    // The build followed the new main process: the output's.
    ASSERT_EQ(engine.GetMainSoundProcess(), out->GetSoundProcess());
    EXPECT_EQ(sp->GetPositionCell(), CellOf(out->GetSoundProcess()));

    // A host would write the cell and advance the counter; the player leaves both at 0.
    EXPECT_EQ(engine.m_sampleCounter.load(), 0);
    engine.m_sampleCounter = 1000;
    // The trigger latches the engine's counter as the start. It has to come after the counter is
    // set, or the start would be 0.
    sp->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(sp->GetStart(), 1000.0f);
    BYTE* data = out->GetSoundProcess()->GetData();
    const float position = 1234.5f;
    // Only one float is written to the cell, yet all four lanes must give 1234.5 - 1000 = 234.5,
    // so the code spreads the value over the lanes. Both numbers are exact in a float, which
    // allows an exact comparison.
    std::memcpy(data + CSoundProcess::kSamplePositionOffset, &position, 4);
    out->RunSampleRoutine(0);
    const auto* cell = reinterpret_cast<const float*>(data + sp->R2L_GetOffset(0));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(cell[lane], 234.5f) << lane;

    // The device stops: its components tell the listeners, and the cell is the engine's own.
    engine.m_pDirectSoundOutCode = nullptr;
    g_audioDevice = AUDIO_NONE;
    // Clearing the output and the device alone tells the component nothing. The sample-rate notice
    // is what makes it look up the main process again.
    engine.NotifySampleRate();
    EXPECT_NE(engine.GetMainSoundProcess(), out->GetSoundProcess());
    EXPECT_EQ(sp->GetPositionCell(), CellOf(engine.GetMainSoundProcess()));
    engine.m_sampleCounter = 0;
}

TEST_F(SamplePositionTest, LeavesTheEngineListsWhenDisconnectedOrDestroyed)
{
    // The component is held in two engine lists, one of sample positions and one of sample-rate
    // listeners, and it has to leave both before its memory goes.
    auto* sp = dynamic_cast<CInstSamplePosition*>(Root()->CreateInst(&engine, Root(), TypeId::SamplePosition, 0, 0));
    ASSERT_NE(sp, nullptr);
    Add(sp);
    EXPECT_GE(engine.m_samplePositions.Find(sp), 0);
    sp->Disconnect();
    EXPECT_LT(engine.m_samplePositions.Find(sp), 0);
    // While disconnected it reads the zero cell, so it holds no address inside a process that may
    // go away in the meantime.
    EXPECT_EQ(sp->GetPositionCell(), CInstSamplePosition::ZeroCell());
    sp->Reconnect();
    EXPECT_GE(engine.m_samplePositions.Find(sp), 0);
    // Reconnecting looks up the main process afresh and does not bring back an address kept from
    // before.
    EXPECT_EQ(sp->GetPositionCell(), CellOf(engine.GetMainSoundProcess()));
    Root()->GetSchematic()->RemoveComponent(sp);
    delete sp;
    EXPECT_LT(engine.m_samplePositions.Find(sp), 0);
    EXPECT_LT(engine.m_sampleRateListeners.Find(sp), 0);
    engine.NotifySampleRate();
}

TEST_F(SamplePositionTest, FollowsTheAsioOutStartedAndThenStopped)
{
    zvtest::TempDir dir;
    const std::string outPath = dir.File("out.wav");
    audio::WavFileConfig config;
    config.inputs = 0;
    config.outputs = 2;
    config.bufferSize = 256;
    config.outputPath = outPath.c_str();
    AsioInstallDrivers({audio::DriverEntry{
        "WAV File", [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }}});
    auto* sp = dynamic_cast<CInstSamplePosition*>(Root()->CreateInst(&engine, Root(), TypeId::SamplePosition, 0, 0));
    ASSERT_NE(sp, nullptr);
    Add(sp);
    // Kept to show that stopping the device brings back this same process and not a new one.
    CSoundProcess* own = engine.GetMainSoundProcess();
    auto* asio = dynamic_cast<CInstASIOSoundOut*>(Root()->CreateInst(&engine, Root(), TypeId::ASIOSoundOut, 100, 2));
    ASSERT_NE(asio, nullptr);
    Add(asio);
    // Selecting the device starts it, and the main process changes with no compile asked for by
    // the test. The component must already follow when the call returns.
    ASSERT_TRUE(asio->SelectDevice(0));
    CSoundProcess* started = engine.GetMainSoundProcess();
    ASSERT_NE(started, nullptr);
    EXPECT_NE(started, own);
    EXPECT_EQ(sp->GetPositionCell(), CellOf(started));
    // After this the cell must no longer be that of the started process; the component is back on
    // the engine's own.
    asio->DeselectDevice(0);
    EXPECT_EQ(sp->GetPositionCell(), CellOf(engine.GetMainSoundProcess()));
    EXPECT_EQ(engine.GetMainSoundProcess(), own);
    // The installed driver list belongs to the host and not to this fixture, so it is emptied here
    // for the tests that follow.
    asiotest::LeaveHostEmpty();
}

}  // namespace
