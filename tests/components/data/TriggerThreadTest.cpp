// "Trigger Thread": every trigger runs the chain behind it on a worker thread of its own with a
// new call id, and the component's destruction waits for workers still in their chain, also
// when it is deleted under the engine lock that such a chain takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "components/data/TriggerFlow.h"
#include "engine/EngineLock.h"
#include "model/TypeIds.h"
#include "platform/Threads.h"
#include "tests/components/data/FlowTestSupport.h"

using namespace flowtest;

namespace {

// Notes the thread and call id of every trigger; optionally lingers in the chain and then takes
// the engine lock.
class CThreadSink : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short) override
    {
        started = true;
        SleepMs(lingerMs);
        if (takeEngineLock) {
            CEngineLockGuard lock;
        }
        std::lock_guard<std::mutex> guard(mutex);
        threads.insert(std::this_thread::get_id());
        ids.push_back(callId);
        done = true;
    }
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int> ids;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    bool takeEngineLock = false;
    unsigned lingerMs = 0;
};

class TriggerThreadTest : public FlowFixture {
protected:
    CThreadSink* Sink(CInstCustom* from)
    {
        auto* s = new CThreadSink(&engine, module, anySymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        Connect(from, 0, s, 0);
        return s;
    }
};

TEST_F(TriggerThreadTest, EachTriggerRunsTheChainOnANewThreadWithANewId)
{
    auto* tt = Make<CInstTriggerThread>(TypeId::TriggerThread);
    CRecorder* in = Feed(tt, 0);
    CThreadSink* sink = Sink(tt);
    std::vector<int> sent;
    // One at a time: workers running together would race on the link they share, whose
    // protection is the business of the chain's components, not of the thread.
    for (int k = 0; k < 3; ++k) {
        sent.push_back(Fire(in));
        tt->WaitForWorkers();
    }
    std::lock_guard<std::mutex> guard(sink->mutex);
    ASSERT_EQ(sink->ids.size(), 3u);
    EXPECT_EQ(sink->threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(std::set<int>(sink->ids.begin(), sink->ids.end()).size(), 3u);
    for (int id : sink->ids)
        EXPECT_EQ(std::count(sent.begin(), sent.end(), id), 0) << "the worker takes a new id";
}

TEST_F(TriggerThreadTest, DestructionWaitsForAWorkerStillInItsChain)
{
    for (bool underEngineLock : {false, true}) {
        SCOPED_TRACE(underEngineLock);
        CInstCustom* tt = module->CreateInst(&engine, module, TypeId::TriggerThread, 2, 3);
        ASSERT_NE(tt, nullptr);
        CThreadSink* sink = Sink(tt);
        sink->lingerMs = 50;
        sink->takeEngineLock = underEngineLock;
        tt->L2R_TriggerId(NewRequestId(), 0);
        while (!sink->started)
            SleepMs(1);
        if (underEngineLock)
            EngineLock();
        delete tt;
        if (underEngineLock)
            EngineUnlock();
        EXPECT_TRUE(sink->done);
    }
}

}  // namespace
