// "Trigger Thread": every trigger runs the chain behind it on a worker thread of its own with a
// new call id, and the component's destruction waits for workers still in their chain, also
// when it is deleted under the engine lock that such a chain takes. Chains hold the graph guard
// while the test thread, playing the GUI thread, reads and edits the same components under it;
// a redraw asked for by a chain is painted on the GUI thread; closing an engine or deleting a
// "Sleep" wakes the chains asleep there, which end without firing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "components/data/flow/TriggerFlow.h"
#include "components/data/maths/FloatMaths.h"
#include "engine/EngineLock.h"
#include "engine/Workers.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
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

// Asks its engine for a redraw of itself at every trigger.
class CRedrawAsker : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int, short) override { GetTopLevel()->RequestRedraw(this, false, 0, 0, 0, 0, false); }
};

// The window as the engine sees it: notes on which thread each paint happens.
class CPaintProbe : public CWindowProbe {
public:
    void PaintComponent(CInstCustom*) override { Note(); }
    void PaintComponentRect(CInstCustom*, int, int, int, int) override { Note(); }
    void RedrawNow() override { Note(); }
    void Note()
    {
        std::lock_guard<std::mutex> guard(mutex);
        threads.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

TEST_F(TriggerThreadTest, ChainsAndTheGuiThreadTakeTurnsOnTheGraph)
{
    // Trigger Thread -> Sleep (1 ms) -> Float -> Float Add -> sink, triggered again and again
    // while this thread, holding the graph guard as the window base does, edits the Float,
    // changes the sleep time and reads the sum. ThreadSanitizer watches every shared access.
    auto* tt = Make<CInstTriggerThread>(TypeId::TriggerThread);
    CRecorder* in = Feed(tt, 0);
    auto* sleep = Make<CInstSleep>(TypeId::Sleep);
    CRecorder* time = Feed(sleep, 1);
    time->m_floatAnswer = 1.0f;
    auto* value = Make<CInstEditBase>(TypeId::Float);
    auto* add = Make<CInstCustom>(TypeId::FloatAdd);
    CRecorder* addend = Feed(add, 1);
    addend->m_floatAnswer = 0.5f;
    Connect(tt, 0, sleep, 0);
    Connect(sleep, 0, value, 0);
    Connect(value, 0, add, 0);
    CRecorder* sink = Watch(add, 0);
    // The chains' own arrivals (the edits send through the Float too).
    CThreadSink* chains = Sink(sleep);

    const int kTriggers = 40;
    float lastSum = 0.0f;
    for (int k = 0; k < kTriggers; ++k) {
        CGraphLockGuard guard;
        Fire(in);
        Type(value, k % 2 ? "2.5" : "1.5");
        time->m_floatAnswer = float(k % 3);
        lastSum = add->R2L_GetFloat(NewRequestId(), 0);
    }
    tt->WaitForWorkers();
    CGraphLockGuard guard;
    EXPECT_EQ(chains->ids.size(), size_t(kTriggers));
    EXPECT_EQ(chains->threads.count(std::this_thread::get_id()), 0u);
    EXPECT_GE(Fires(sink), kTriggers);
    EXPECT_TRUE(std::isfinite(lastSum));
    EXPECT_EQ(WorkerGateOf(&engine)->Running(), 0);
}

TEST_F(TriggerThreadTest, ARedrawAskedForByAChainIsPaintedOnTheGuiThreadOnly)
{
    MarkGuiThread();
    CPaintProbe window;
    engine.m_pSchematicWnd = &window;
    auto* tt = Make<CInstTriggerThread>(TypeId::TriggerThread);
    CRecorder* in = Feed(tt, 0);
    auto* asker = new CRedrawAsker(&engine, module, anySymbol.get(), 0, 0);
    Schematic().AddComponent(asker);
    Connect(tt, 0, asker, 0);
    for (int k = 0; k < 3; ++k) {
        Fire(in);
        tt->WaitForWorkers();
    }
    {
        std::lock_guard<std::mutex> guard(window.mutex);
        EXPECT_TRUE(window.threads.empty()) << "no worker paints";
    }
    RunPostedWork();
    engine.m_pSchematicWnd = nullptr;
    std::lock_guard<std::mutex> guard(window.mutex);
    ASSERT_FALSE(window.threads.empty());
    for (std::thread::id id : window.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

// An engine of its own holding [Sleep, Trigger Thread, sink]: the Sleep lies before the
// Trigger Thread in the schematic, so it is deleted first when the design goes down.
struct SSleepyDesign {
    std::unique_ptr<CSynth> engine = std::make_unique<CSynth>();
    CInstSleep* sleep = nullptr;
    CInstTriggerThread* tt = nullptr;
    CThreadSink* sink = nullptr;
    CRecorder* time = nullptr;

    SSleepyDesign(const CSymbol* anySymbol, int sleepMs, unsigned lingerMs)
    {
        CInstModule* root = engine->m_pRootModule;
        sleep = dynamic_cast<CInstSleep*>(Place(root, TypeId::Sleep));
        tt = dynamic_cast<CInstTriggerThread*>(Place(root, TypeId::TriggerThread));
        sink = new CThreadSink(engine.get(), root, anySymbol, 0, 0);
        sink->lingerMs = lingerMs;
        root->GetSchematic()->AddComponent(sink);
        time = new CRecorder(engine.get(), root, anySymbol, 0, 0);
        time->m_floatAnswer = float(sleepMs);
        root->GetSchematic()->AddComponent(time);
        Link(tt, 0, sleep, 0);
        Link(time, 0, sleep, 1);
        Link(sleep, 0, sink, 0);
    }
    CInstCustom* Place(CInstModule* root, int typeId)
    {
        CInstCustom* c = root->CreateInst(engine.get(), root, typeId, 2, 3);
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    void Link(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(engine->m_pRootModule);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        engine->m_pRootModule->GetSchematic()->AddLink(link);
    }
    // Triggers the Trigger Thread n times; with asleep, waits until every worker sleeps.
    void Start(int n, bool asleep)
    {
        for (int k = 0; k < n; ++k)
            tt->L2R_TriggerId(engine->NewCallId(), 0);
        while (asleep && sleep->GetSleepingCount() < n)
            SleepMs(1);
    }
};

// A sleep no test waits out: a close or deletion that does not wake it fails by the time bound
// (or CTest's timeout), never by a guess of the machine's speed.
const int kLongSleepMs = 600000;

TEST_F(TriggerThreadTest, ClosingAnEngineWakesSleepingWorkersAndWaitsForRunningOnes)
{
    struct Case {
        const char* name;
        bool asleep;
        bool holdingGuard;
    } cases[] = {{"asleep", true, false}, {"asleep, closed from an event", true, true}, {"running", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asleep: ten minutes, woken by the close. Running: each chain lingers 20 ms in the sink.
        SSleepyDesign design(anySymbol.get(), c.asleep ? kLongSleepMs : 0, c.asleep ? 0 : 20);
        CThreadSink* sink = design.sink;
        design.Start(3, c.asleep);
        const long long start = HighResCounter();
        {
            std::unique_ptr<CGraphLockGuard> guard(c.holdingGuard ? new CGraphLockGuard : nullptr);
            design.engine.reset();
        }
        const double seconds = double(HighResCounter() - start) / double(HighResFrequency());
        // The failure this guards against is waiting out the sleep: half of it is far more
        // than any machine takes to wake a thread.
        if (c.asleep) {
            EXPECT_LT(seconds, kLongSleepMs / 2000.0);
        }
        // The sink is freed now: a chain firing into it afterwards would be a use after free.
        (void)sink;
        EXPECT_EQ(WorkerGateOf(nullptr)->Running(), 0);
    }
}

TEST_F(TriggerThreadTest, ASleepDeletedWhileAChainSleepsInItWakesItAndWaitsForIt)
{
    SSleepyDesign design(anySymbol.get(), kLongSleepMs, 0);
    design.Start(2, true);
    CSchematic* schematic = design.engine->m_pRootModule->GetSchematic();
    const long long start = HighResCounter();
    {
        CGraphLockGuard guard;
        CEngineLockGuard lock;  // edits delete under the engine lock
        schematic->RemoveComponent(design.sleep);
        delete design.sleep;
    }
    const double seconds = double(HighResCounter() - start) / double(HighResFrequency());
    EXPECT_LT(seconds, kLongSleepMs / 2000.0);
    design.tt->WaitForWorkers();
    EXPECT_FALSE(design.sink->started) << "a woken chain fires nothing";
    EXPECT_EQ(design.engine->m_workerGate->Running(), 0);
}

}  // namespace
