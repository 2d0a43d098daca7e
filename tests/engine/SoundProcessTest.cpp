// Sound processes: lanes, envelope items, the data block's reserved cells, deletion and
// reset, and the engine's walk over its active processes after each audio block.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <limits>
#include <thread>
#include <vector>

#include "model/links/ConnOut.h"
#include "model/InstCustom.h"
#include "platform/Arena.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"

namespace {

// A component that records the processes it is told about and may act on being told.
class CListener : public CInstCustom {
public:
    CListener() : CInstCustom(nullptr, nullptr, nullptr, 0, 0) {}
    void OnProcessRemoved(CSoundProcess* process) override
    {
        removed.push_back(process);
        if (onRemoved)
            onRemoved(process);
    }
    std::vector<CSoundProcess*> removed;
    std::function<void(CSoundProcess*)> onRemoved;
};

int Word(const CSoundProcess* p, int offset, int lane)
{
    int value;
    std::memcpy(&value, p->GetData() + offset + 4 * lane, 4);
    return value;
}

// The lane's word of an envelope stage variable at the given cell.
float* Stage(CSoundProcess* p, int offset, int lane)
{
    return reinterpret_cast<float*>(p->GetData() + offset + 4 * lane);
}

int Listed(const CSynth& engine, const CSoundProcess* p)
{
    int n = 0;
    for (CSoundProcess* q : engine.m_soundProcesses)
        n += q == p;
    return n;
}

class SoundProcessTest : public ::testing::Test {
protected:
    CSynth engine;
    // The tests start, release and advance lanes as the poly components and the audio thread
    // do it: under the engine lock.
    CEngineLockGuard lanes;
};

}  // namespace

TEST_F(SoundProcessTest, ConstructionGivesIdleLanesAndAZeroedAlignedArenaBlock)
{
    struct Case {
        int asked;
        int size;
    } cases[] = {{-1, 120000}, {0x2000, 0x2000}, {16, CSoundProcess::kFirstDataOffset}, {-5, 0x1040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        std::unique_ptr<CSoundProcess> p(c.asked == -1 ? new CSoundProcess(&engine)
                                                       : new CSoundProcess(&engine, c.asked));
        EXPECT_EQ(p->GetDataSize(), c.size);
        ASSERT_NE(p->GetData(), nullptr);
        EXPECT_TRUE(ArenaContains(p->GetData()));
        EXPECT_TRUE(ArenaContains(p->GetData() + p->GetDataSize() - 1));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->GetData()) % 16, 0u);
        std::vector<BYTE> zero(size_t(p->GetDataSize()), 0);
        EXPECT_EQ(std::memcmp(p->GetData(), zero.data(), zero.size()), 0);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(p->m_laneNotes[lane], 1);
            EXPECT_EQ(p->m_laneVelocities[lane], 100);
            EXPECT_EQ(p->m_laneHeld[lane], 0);
            EXPECT_EQ(p->m_laneFree[lane], 1);
        }
        EXPECT_EQ(Listed(engine, p.get()), 0);
    }
}

TEST_F(SoundProcessTest, LaneLifeThroughStartReleaseAndAdvance)
{
    auto* p = new CSoundProcess(&engine, 0x2000);
    CListener listener;
    p->AddListener(&listener);
    const int stageCell = 0x1040;

    p->m_laneNotes[0] = 60;
    p->StartLane(0);
    p->AddLaneItem(Stage(p, stageCell, 0), 0);
    EXPECT_EQ(p->m_laneHeld[0], 1);
    EXPECT_EQ(p->m_laneFree[0], 0);
    EXPECT_EQ(Word(p, CSoundProcess::kGateMaskOffset, 0), -1);
    EXPECT_EQ(Word(p, CSoundProcess::kActiveMaskOffset, 0), -1);
    EXPECT_EQ(Word(p, CSoundProcess::kActiveMaskOffset, 1), 0);
    EXPECT_EQ(Listed(engine, p), 1);
    EXPECT_EQ(p->FindLane(60), 0);
    EXPECT_EQ(p->FindLane(1), 1);  // idle lanes hold note 1
    EXPECT_EQ(p->FirstFreeLane(), 1);

    // A held lane is never freed, even when its envelope has ended.
    *Stage(p, stageCell, 0) = 9.0f;
    engine.AdvanceSoundProcesses(64);
    EXPECT_EQ(p->m_laneFree[0], 0);
    EXPECT_EQ(p->m_laneFrames[0], 64u);

    p->ReleaseLane(0);
    EXPECT_EQ(*Stage(p, stageCell, 0), 4.0f);  // release starts at 4.0, not at the end
    EXPECT_EQ(Word(p, CSoundProcess::kGateMaskOffset, 0), 0);
    EXPECT_EQ(Word(p, CSoundProcess::kActiveMaskOffset, 0), -1);
    EXPECT_EQ(p->m_laneNotes[0], 1);
    EXPECT_EQ(p->m_laneHeld[0], 0);
    EXPECT_EQ(p->m_laneFree[0], 0);
    EXPECT_EQ(p->FindLane(60), -1);

    // Releasing until the envelope code moves the stage to 4.5.
    engine.AdvanceSoundProcesses(64);
    EXPECT_EQ(p->m_laneFree[0], 0);
    EXPECT_EQ(p->GetLaneItemCount(0), 1);
    EXPECT_TRUE(listener.removed.empty());

    // Ended: the lane is free, and with all four lanes free the process goes.
    *Stage(p, stageCell, 0) = 4.5f;
    engine.AdvanceSoundProcesses(64);
    ASSERT_EQ(listener.removed.size(), 1u);
    EXPECT_EQ(listener.removed[0], p);
    EXPECT_TRUE(engine.m_soundProcesses.IsEmpty());
}

TEST_F(SoundProcessTest, EndedMeansNotBelowFourAndAHalf)
{
    struct Case {
        float stage;
        bool ends;
    } cases[] = {{4.0f, false},
                 {4.4999995f, false},
                 {-1.0f, false},
                 {4.5f, true},
                 {100.0f, true},
                 {std::numeric_limits<float>::infinity(), true},
                 {std::numeric_limits<float>::quiet_NaN(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        CSoundProcess p(nullptr, 0x2000);
        p.StartLane(2);
        p.AddLaneItem(Stage(&p, 0x1040, 2), 2);
        p.AddLaneItem(Stage(&p, 0x1050, 2), 2);
        p.ReleaseLane(2);
        *Stage(&p, 0x1040, 2) = 4.5f;  // one item ended; the lane waits for the other
        *Stage(&p, 0x1050, 2) = c.stage;
        EXPECT_EQ(p.AdvanceLanes(32), c.ends);  // the other lanes are idle
        EXPECT_EQ(p.m_laneFree[2], c.ends ? 1 : 0);
        EXPECT_EQ(Word(&p, CSoundProcess::kActiveMaskOffset, 2), c.ends ? 0 : -1);
        EXPECT_EQ(p.GetLaneItemCount(2), c.ends ? 0 : 2);
    }
}

TEST_F(SoundProcessTest, ReleasedLaneWithoutItemsIsFreeAtTheNextAdvance)
{
    CSoundProcess p(nullptr, 0x2000);
    p.StartLane(1);
    p.StartLane(3);
    p.ReleaseLane(1);
    EXPECT_FALSE(p.AdvanceLanes(16));
    EXPECT_EQ(p.m_laneFree[1], 1);
    EXPECT_EQ(p.m_laneFree[3], 0);
    EXPECT_EQ(p.FirstFreeLane(), 0);
    // A lane started again while releasing simply becomes held and keeps its items.
    p.StartLane(3);
    p.AddLaneItem(Stage(&p, 0x1040, 3), 3);
    p.ReleaseLane(3);
    p.StartLane(3);
    EXPECT_EQ(p.m_laneHeld[3], 1);
    EXPECT_EQ(p.GetLaneItemCount(3), 1);
    p.ReleaseAllLanes();
    *Stage(&p, 0x1040, 3) = 5.0f;
    EXPECT_TRUE(p.AdvanceLanes(16));
}

TEST_F(SoundProcessTest, BadLanesAndNullStagesAreRefused)
{
    CSoundProcess p(&engine, 0x2000);
    for (short lane : {short(-1), short(4), short(1000)}) {
        SCOPED_TRACE(lane);
        p.StartLane(lane);
        p.ReleaseLane(lane);
        p.AddLaneItem(Stage(&p, 0x1040, 0), lane);
    }
    p.AddLaneItem(nullptr, 0);
    EXPECT_EQ(p.GetLaneItemCount(0), 0);
    EXPECT_EQ(Word(&p, CSoundProcess::kGateMaskOffset, 0), 0);
    EXPECT_EQ(Listed(engine, &p), 0);
}

TEST_F(SoundProcessTest, StartingLanesListsTheProcessOnce)
{
    CSoundProcess p(&engine);
    for (int round = 0; round < 3; ++round) {
        for (short lane = 0; lane < 4; ++lane)
            p.StartLane(lane);
        p.ReleaseAllLanes();
        p.AdvanceLanes(8);
    }
    EXPECT_EQ(Listed(engine, &p), 1);
    // The engine itself appends without a presence test; one removal removes every entry.
    engine.AddSoundProcess(&p);
    EXPECT_EQ(Listed(engine, &p), 2);
    engine.RemoveSoundProcess(&p);
    EXPECT_EQ(Listed(engine, &p), 0);
}

TEST_F(SoundProcessTest, DeleteTellsEveryListenerButTheOneExcepted)
{
    CListener a, b;
    auto* p = new CSoundProcess(&engine);
    p->AddListener(&a);
    p->AddListener(&b);
    p->AddListener(&a);  // listed once
    EXPECT_EQ(p->m_listeners.GetSize(), 2);
    CConnOut out(&a, 0, 0);
    p->AddOutput(&out);
    p->AddOutput(&out);
    EXPECT_EQ(p->m_outputs.GetSize(), 1);
    p->StartLane(0);
    p->AddLaneItem(Stage(p, 0x1040, 0), 0);
    // A listener that deletes the process again while it is told is ignored.
    a.onRemoved = [](CSoundProcess* q) { q->Delete(nullptr); };
    p->Delete(&b);
    EXPECT_EQ(a.removed.size(), 1u);
    EXPECT_TRUE(b.removed.empty());
    EXPECT_TRUE(engine.m_soundProcesses.IsEmpty());
}

TEST_F(SoundProcessTest, ResetLeavesTheListButKeepsTheLanes)
{
    CListener a;
    CSoundProcess p(&engine);
    p.AddListener(&a);
    p.m_laneNotes[2] = 64;
    p.StartLane(2);
    p.AddLaneItem(Stage(&p, 0x1040, 2), 2);
    p.Reset(nullptr);
    EXPECT_EQ(a.removed.size(), 1u);
    EXPECT_EQ(Listed(engine, &p), 0);
    EXPECT_TRUE(p.m_listeners.IsEmpty());
    EXPECT_EQ(p.GetLaneItemCount(2), 0);
    EXPECT_EQ(p.m_laneHeld[2], 1);
    EXPECT_EQ(p.m_laneNotes[2], 64);
    EXPECT_EQ(Word(&p, CSoundProcess::kGateMaskOffset, 2), -1);
    EXPECT_EQ(Word(&p, CSoundProcess::kActiveMaskOffset, 2), -1);
}

TEST_F(SoundProcessTest, ADestroyedProcessNeverStaysListed)
{
    auto* p = new CSoundProcess(&engine);
    p->StartLane(0);
    engine.AddSoundProcess(p);
    delete p;
    EXPECT_TRUE(engine.m_soundProcesses.IsEmpty());
    engine.AdvanceSoundProcesses(128);
}

// The walk after a block: processes listed several times, one deleting another while it is
// told, and a process that ends in the same block. Every process is advanced exactly once.
TEST_F(SoundProcessTest, AdvanceWalksEachListedProcessOnceAndDeletesAfterTheWalk)
{
    auto make = [&](bool ends) {
        auto* p = new CSoundProcess(&engine, 0x2000);
        p->StartLane(0);
        p->AddLaneItem(Stage(p, 0x1040, 0), 0);
        p->ReleaseLane(0);
        *Stage(p, 0x1040, 0) = ends ? 4.5f : 4.0f;
        return p;
    };
    CSoundProcess* a = make(true);   // ends; listed three times
    CSoundProcess* b = make(false);  // keeps releasing
    CSoundProcess* c = make(true);   // ends; deleted by a's listener before its own turn
    CSoundProcess* d = make(false);
    engine.m_soundProcesses.RemoveAll();
    for (CSoundProcess* p : {a, b, a, c, a, d, b})
        engine.AddSoundProcess(p);

    CListener onA, onC;
    a->AddListener(&onA);
    c->AddListener(&onC);
    onA.onRemoved = [&](CSoundProcess*) { c->Delete(nullptr); };

    engine.AdvanceSoundProcesses(100);
    EXPECT_EQ(onA.removed.size(), 1u);
    EXPECT_EQ(onC.removed.size(), 1u);
    EXPECT_EQ(b->m_laneFrames[0], 100u);
    EXPECT_EQ(d->m_laneFrames[0], 100u);
    ASSERT_EQ(engine.m_soundProcesses.GetSize(), 3);
    EXPECT_EQ(Listed(engine, b), 2);
    EXPECT_EQ(Listed(engine, d), 1);

    engine.AdvanceSoundProcesses(100);
    EXPECT_EQ(b->m_laneFrames[0], 200u);
    *Stage(b, 0x1040, 0) = 4.5f;
    *Stage(d, 0x1040, 0) = 4.5f;
    engine.AdvanceSoundProcesses(100);
    EXPECT_TRUE(engine.m_soundProcesses.IsEmpty());
}

// The MIDI thread starts and releases voices under the engine lock while the audio thread
// advances after every block: the list is never walked while it changes.
TEST_F(SoundProcessTest, VoicesStartWhileTheAudioThreadAdvances)
{
    CEngineLockRelease release;  // the audio thread takes the lock between the voices
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done)
            engine.AdvanceSoundProcesses(64);
    });
    for (int note = 0; note < 2000; ++note) {
        CEngineLockGuard lock;
        auto* p = new CSoundProcess(&engine, 0x1100);
        p->StartLane(short(note % 4));
        p->AddLaneItem(Stage(p, 0x1040, note % 4), note % 4);
        p->ReleaseLane(short(note % 4));
        *Stage(p, 0x1040, note % 4) = 4.5f;
    }
    done = true;
    audio.join();
    engine.AdvanceSoundProcesses(64);
    EXPECT_TRUE(engine.m_soundProcesses.IsEmpty());
}
