// Timer, Slide, Ticker 25 and After Load made by the factory, driven by timer messages handed
// to the one timer procedure directly (no toolkit runs here, so no timer expires by itself):
// starting, stopping and re-arming, the slide's steps, the shared ticker and its master, and
// the After Load registry. The toolkit's real timers: TimersGuiTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "components/data/flow/Timers.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/MessageBox.h"
#include "tests/components/data/FlowTestSupport.h"

using namespace flowtest;

namespace {

// Runs the test's action each time a trigger reaches it.
class CTriggerAction : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int, short) override
    {
        if (action)
            action();
    }
    std::function<void()> action;
};

class TimersTest : public FlowFixture {
protected:
    // A probe answering value, linked into input m of c (linking notifies nothing here).
    CRecorder* FeedWith(CInstCustom* c, int m, float value)
    {
        CRecorder* p = Probe();
        p->m_floatAnswer = value;
        Connect(p, kFloatPin, c, m);
        return p;
    }
    // Fires the probe with a new answer.
    int Send(CRecorder* p, float value)
    {
        p->m_floatAnswer = value;
        return Fire(p);
    }
    CTriggerAction* ActionAt(CInstCustom* from, std::function<void()> action)
    {
        auto* a = new CTriggerAction(&engine, module, anySymbol.get(), 0, 0);
        a->action = std::move(action);
        Schematic().AddComponent(a);
        Connect(from, 0, a, 0);
        return a;
    }
    void Tick()
    {
        ASSERT_NE(CInstTicker::GetMaster(), nullptr);
        CInstTimer::TimerProc(CInstTicker::GetMaster()->GetTimerId());
    }
};

TEST_F(TimersTest, TimerStartsOnStartFollowsDurAndStopsOnStop)
{
    CMessageRecorder messages;
    auto* t = Make<CInstTimer>(TypeId::Timer);
    CRecorder* dur = FeedWith(t, 0, 0.0f);
    CRecorder* start = FeedWith(t, 1, 0.0f);
    CRecorder* stop = FeedWith(t, 2, 0.0f);
    CRecorder* out = Watch(t, 0);
    EXPECT_FALSE(t->TriggerOnLink(0));
    EXPECT_TRUE(t->IsTimer());

    // Start with Dur 0 neither runs nor arms; a later Dur 100 does not start it.
    Fire(start);
    EXPECT_FALSE(t->IsTimerRunning());
    EXPECT_FALSE(t->IsArmed());
    Send(dur, 100.0f);
    EXPECT_FALSE(t->IsTimerRunning());
    EXPECT_EQ(t->GetPeriod(), 100);
    // A second Start does.
    std::vector<int> sent;
    sent.push_back(Fire(start));
    ASSERT_TRUE(t->IsTimerRunning());
    EXPECT_TRUE(t->IsArmed());
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 1);
    const UINT_PTR first = t->GetTimerId();
    CInstTimer::TimerProc(first);
    CInstTimer::TimerProc(first);
    EXPECT_EQ(Fires(out), 2);

    // Dur 250 while running restarts it with the new period, under a new timer id.
    sent.push_back(Send(dur, 250.0f));
    ASSERT_TRUE(t->IsTimerRunning());
    EXPECT_EQ(t->GetPeriod(), 250);
    EXPECT_NE(t->GetTimerId(), first);
    CInstTimer::TimerProc(t->GetTimerId());
    EXPECT_EQ(Fires(out), 3);
    // Every tick took a new id of its own.
    EXPECT_EQ(std::set<int>(out->m_ids.begin(), out->m_ids.end()).size(), 3u);
    for (int id : out->m_ids)
        EXPECT_EQ(std::count(sent.begin(), sent.end(), id), 0);

    // Dur 0 stops it, still armed; Dur 100 restarts it without Start.
    Send(dur, 0.0f);
    EXPECT_FALSE(t->IsTimerRunning());
    EXPECT_TRUE(t->IsArmed());
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 0);
    Send(dur, 100.0f);
    EXPECT_TRUE(t->IsTimerRunning());

    // After Stop a change of Dur starts nothing.
    Fire(stop);
    EXPECT_FALSE(t->IsTimerRunning());
    EXPECT_FALSE(t->IsArmed());
    Send(dur, 300.0f);
    EXPECT_FALSE(t->IsTimerRunning());
    EXPECT_EQ(messages.Count(), 0);

    // A message for a timer id no component holds: one box, and nothing fires.
    const int before = Fires(out);
    CInstTimer::TimerProc(first);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "Error: Timer Not Found");
    // A message to a stopped Timer: its own box, and nothing fires.
    t->OnTimer();
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages.Texts()[1], "Error: Timer trigger when inactive");
    EXPECT_EQ(Fires(out), before);
}

TEST_F(TimersTest, TimerGoesOffTheListWhenDeletedOrItsModuleIsTakenOut)
{
    auto* sub = Make<CInstModule>(TypeId::Module, 30, 30);
    CSchematic* inside = sub->GetSchematic();
    auto* t = dynamic_cast<CInstTimer*>(sub->CreateInst(&engine, sub, TypeId::Timer, 2, 3));
    ASSERT_NE(t, nullptr);
    inside->AddComponent(t);
    auto* ticker = dynamic_cast<CInstTicker*>(sub->CreateInst(&engine, sub, TypeId::Ticker, 2, 9));
    ASSERT_NE(ticker, nullptr);
    inside->AddComponent(ticker);
    EXPECT_EQ(CInstTicker::RegisteredCount(), 1);
    t->StartTimer(20);
    ASSERT_TRUE(t->IsTimerRunning());
    // The master's timer and the Timer's.
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 2);

    // Taken out: the timer stops, the ticker unregisters (and the master goes with it).
    sub->Disconnect();
    EXPECT_FALSE(t->IsTimerRunning());
    EXPECT_EQ(CInstTicker::RegisteredCount(), 0);
    EXPECT_EQ(CInstTicker::GetMaster(), nullptr);
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 0);
    // Put back: the ticker registers again, the timer waits for its next Start.
    sub->Reconnect();
    EXPECT_EQ(CInstTicker::RegisteredCount(), 1);
    EXPECT_NE(CInstTicker::GetMaster(), nullptr);
    EXPECT_FALSE(t->IsTimerRunning());

    // A deleted running timer leaves the list; its id then finds nothing.
    t->StartTimer(20);
    const UINT_PTR id = t->GetTimerId();
    inside->RemoveComponent(t);
    delete t;
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 1);
    CMessageRecorder messages;
    CInstTimer::TimerProc(id);
    EXPECT_EQ(messages.Texts(), std::vector<CString>{"Error: Timer Not Found"});
}

TEST_F(TimersTest, SlideTakesTheFirstTargetAtOnceThenStepsTowardsEachTarget)
{
    CMessageRecorder messages;
    auto* s = Make<CInstSlide>(TypeId::Slide);
    CRecorder* out = Watch(s, 0);
    CRecorder* rate = FeedWith(s, 1, 10.0f);
    CRecorder* step = FeedWith(s, 2, -2.0f);
    CRecorder* set = FeedWith(s, 3, 0.0f);
    CRecorder* target = FeedWith(s, 0, 0.0f);
    Fire(rate);
    Fire(step);
    EXPECT_FALSE(s->IsTimerRunning());

    // The first target is on the output at once, passed on with the caller's id.
    const int firstId = Send(target, 5.0f);
    EXPECT_FLOAT_EQ(s->R2L_GetFloat(NewRequestId(), 0), 5.0f);
    EXPECT_EQ(out->m_ids, std::vector<int>{firstId});
    EXPECT_FALSE(s->IsTimerRunning());

    // Step -2 moves by 2 towards either side; the last step lands on the target and stops.
    struct Leg {
        float target;
        std::vector<float> values;
    } legs[] = {{10.0f, {7.0f, 9.0f, 10.0f}}, {4.5f, {8.0f, 6.0f, 4.5f}}};
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.target);
        const int sentId = Send(target, leg.target);
        ASSERT_TRUE(s->IsTimerRunning());
        EXPECT_EQ(s->GetPeriod(), 10);
        const size_t firedBefore = out->m_ids.size();
        std::vector<float> values;
        while (s->IsTimerRunning() && values.size() < 10) {
            CInstTimer::TimerProc(s->GetTimerId());
            values.push_back(s->GetValue());
        }
        EXPECT_EQ(values, leg.values);
        ASSERT_EQ(out->m_ids.size(), firedBefore + leg.values.size()) << "one trigger per step";
        std::set<int> ids(out->m_ids.begin() + long(firedBefore), out->m_ids.end());
        EXPECT_EQ(ids.size(), leg.values.size());
        EXPECT_EQ(ids.count(sentId), 0u) << "each step takes a new id";
        EXPECT_EQ(CInstTimer::RunningTimerCount(), 0);
    }

    // "Set" moves the output without firing or starting anything.
    const size_t fired = out->m_ids.size();
    Send(set, 1.0f);
    EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
    EXPECT_EQ(out->m_ids.size(), fired);
    EXPECT_FALSE(s->IsTimerRunning());
    // Step 0 does not move: nothing starts.
    Send(step, 0.0f);
    EXPECT_FALSE(s->IsTimerRunning());
    EXPECT_EQ(messages.Count(), 0);
    // A message to an idle Slide: the box, no step.
    s->OnTimer();
    EXPECT_EQ(messages.Texts(), std::vector<CString>{"Error: Timer trigger when inactive"});
    EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
}

TEST_F(TimersTest, SlideStopsWhereItIsWhenTargetRateOrStepLosesItsLink)
{
    for (int lost : {0, 1, 2}) {
        SCOPED_TRACE(lost);
        auto* s = Make<CInstSlide>(TypeId::Slide);
        CRecorder* target = FeedWith(s, 0, 0.0f);
        FeedWith(s, 1, 10.0f);
        FeedWith(s, 2, 1.0f);
        s->Evaluate();  // target and output 0, rate 10, step 1
        Send(target, 5.0f);
        ASSERT_TRUE(s->IsTimerRunning());
        CInstTimer::TimerProc(s->GetTimerId());
        EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
        CLink* link = s->GetInput(lost)->GetLink(0);
        link->Detach(true);
        delete link;
        EXPECT_FALSE(s->IsTimerRunning());
        EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
    }
}

TEST_F(TimersTest, TickersShareOneMasterAndFireInRegistrationOrder)
{
    auto* a = Make<CInstTicker>(TypeId::Ticker);
    CInstTicker* master = CInstTicker::GetMaster();
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->IsTimerRunning());
    EXPECT_EQ(master->GetPeriod(), 40);
    auto* b = Make<CInstTicker>(TypeId::Ticker);
    EXPECT_EQ(CInstTicker::GetMaster(), master);
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 1) << "one timer for all tickers";
    std::vector<char> order;
    ActionAt(b, [&] { order.push_back('b'); });
    ActionAt(a, [&] { order.push_back('a'); });
    Tick();
    Tick();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'a', 'b'}));

    // While the engine loads a document its tickers skip their ticks.
    engine.m_loaded = 0;
    Tick();
    engine.m_loaded = 1;
    EXPECT_EQ(order.size(), 4u);

    // Deleting both deletes the master; a new ticker makes a new one.
    for (CInstTicker* t : {a, b}) {
        Schematic().RemoveComponent(t);
        delete t;
    }
    EXPECT_EQ(CInstTicker::GetMaster(), nullptr);
    EXPECT_EQ(CInstTimer::RunningTimerCount(), 0);
    Make<CInstTicker>(TypeId::Ticker);
    EXPECT_NE(CInstTicker::GetMaster(), nullptr);
    EXPECT_EQ(CInstTicker::RegisteredCount(), 1);
}

TEST_F(TimersTest, ATicksChainMayUnregisterOrDeleteTickersTheLastOneIncluded)
{
    // a's chain takes a out (unregistered, not freed) and deletes b, the last one: b is not
    // fired, and the master goes once the tick has ended.
    auto* a = Make<CInstTicker>(TypeId::Ticker);
    auto* b = Make<CInstTicker>(TypeId::Ticker);
    int bFired = 0;
    ActionAt(b, [&] { ++bFired; });
    ActionAt(a, [&] {
        Schematic().RemoveComponent(a);
        Schematic().RemoveComponent(b);
        delete b;
        // A ticker made in the chain is fired from the next tick on.
        EXPECT_EQ(CInstTicker::RegisteredCount(), 0);
    });
    Tick();
    EXPECT_EQ(bFired, 0);
    EXPECT_EQ(CInstTicker::GetMaster(), nullptr);
    delete a;

    // A chain that deletes the last ticker and makes a new one keeps the master.
    auto* c = Make<CInstTicker>(TypeId::Ticker);
    auto* d = Make<CInstTicker>(TypeId::Ticker);
    CInstTicker* made = nullptr;
    int madeFired = 0;
    ActionAt(c, [&] {
        Schematic().RemoveComponent(d);
        delete d;
        Schematic().RemoveComponent(c);
        made = Make<CInstTicker>(TypeId::Ticker);
    });
    Tick();
    ASSERT_NE(made, nullptr);
    ActionAt(made, [&] { ++madeFired; });
    CInstTicker* master = CInstTicker::GetMaster();
    ASSERT_NE(master, nullptr);
    Tick();
    EXPECT_EQ(madeFired, 1);
    delete c;
}

TEST_F(TimersTest, AfterLoadFiresOnceInCreationOrderUnlessTakenOutOrWithoutEngine)
{
    std::vector<char> order;
    auto* first = Make<CInstCustom>(TypeId::AfterLoad);
    auto* second = Make<CInstCustom>(TypeId::AfterLoad);
    ActionAt(second, [&] { order.push_back('2'); });
    ActionAt(first, [&] { order.push_back('1'); });
    EXPECT_FALSE(first->TriggerOnLink(0));

    // One inside a module that was taken out does not fire; put back, it does.
    auto* sub = Make<CInstModule>(TypeId::Module, 30, 30);
    CInstCustom* inside = sub->CreateInst(&engine, sub, TypeId::AfterLoad, 2, 3);
    sub->GetSchematic()->AddComponent(inside);
    auto* action = new CTriggerAction(&engine, sub, anySymbol.get(), 0, 0);
    action->action = [&] { order.push_back('i'); };
    sub->GetSchematic()->AddComponent(action);
    CLink* link = new CLink(sub);
    link->SetStartConnector(inside->GetOutput(0));
    link->SetEndConnector(action->GetInput(0));
    sub->GetSchematic()->AddLink(link);
    sub->Disconnect();
    engine.FireAfterLoad();
    EXPECT_EQ(order, (std::vector<char>{'1', '2'}));
    sub->Reconnect();
    order.clear();
    engine.FireAfterLoad();
    EXPECT_EQ(order, (std::vector<char>{'1', '2', 'i'}));

    // Without an engine: in no list.
    const size_t listed = engine.m_afterLoadComponents.Vector().size();
    const size_t tracked = engine.m_trackedComponents.Vector().size();
    {
        CInstAfterLoad loose(nullptr, nullptr, anySymbol.get(), 0, 0);
        EXPECT_EQ(engine.m_afterLoadComponents.Vector().size(), listed);
    }
    // A deleted one leaves both lists.
    Schematic().RemoveComponent(first);
    delete first;
    EXPECT_EQ(engine.m_afterLoadComponents.Vector().size(), listed - 1);
    EXPECT_EQ(engine.m_trackedComponents.Vector().size(), tracked - 1);
}

}  // namespace
