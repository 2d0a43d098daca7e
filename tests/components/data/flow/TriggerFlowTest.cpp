// The trigger-flow components through real links: counting and its bounds, the loop with its
// pass limit and feedback guard, division, edge and transition detection, gating, blocking,
// the sleep, and which of them fire when an input is linked.
#include <gtest/gtest.h>

#include <climits>

#include "components/data/flow/TriggerFlow.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "tests/components/data/FlowTestSupport.h"

using namespace flowtest;

namespace {

using TriggerFlowTest = FlowFixture;

// The ids of the Inc triggers and of the Reset go into one list in sending order, so the
// comparison with the output shows that Reset is passed on too, and that no trigger is lost,
// doubled or given a new id.
TEST_F(TriggerFlowTest, CounterCountsResetsAndPassesEveryTriggerWithItsId)
{
    auto* c = Make<CInstCounter>(TypeId::Counter);
    CRecorder* inc = Feed(c, 0);
    CRecorder* reset = Feed(c, 1);
    CRecorder* out = Watch(c, 0);
    std::vector<int> sent;
    for (int k = 0; k < 3; ++k)
        sent.push_back(Fire(inc));
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 3);
    sent.push_back(Fire(reset));
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 0);
    EXPECT_EQ(out->m_ids, sent);

    // A negative count from a file, and one at the largest int, start again from 0.
    for (int stored : {-5, INT_MAX}) {
        // The record is a single int. Load answers how many bytes were left unread, so 0 means the
        // whole record was taken, and the 4 expected further down means it was not touched.
        SCOPED_TRACE(stored);
        const auto bytes = Store([&](CArchive& ar) { ar << stored; });
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { c->LoadBinData(ar, 75); }), 0);
        // Loading keeps the stored number as it is; the correction comes only with the next Inc.
        // That Inc gives 0 rather than one more than the stored value, so -5 does not become -4
        // and INT_MAX does not overflow.
        EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), stored);
        Fire(inc);
        EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 0);
    }
    // Before version 75 nothing is read.
    const auto bytes = Store([&](CArchive& ar) { ar << 9; });
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { c->LoadBinData(ar, 74); }), 4);
    // The 0 is what the last Inc in the loop above left; a record that had been read would show 9.
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 0);
}

// One row of the direction table. The counts list needs one entry for each step, and the two fire
// totals cover the whole run, not a single step.
struct CounterCase {
    const char* name;
    int type;
    int steps;
    std::vector<int> counts;  // after each step
    int maxFires;
    int minFires;
};

TEST_F(TriggerFlowTest, CounterAdvancedStepsByDirection)
{
    // All rows run in the range 0 to 3. Reached triggers belong to the arrival at a bound, not to
    // staying there: "up" stands at 3 for three steps but fires Max once. "Up and down" turns at 3
    // and again at 0, which gives one trigger for each bound. A type outside the known ones leaves
    // the count alone.
    const CounterCase cases[] = {
        {"up", 0, 5, {1, 2, 3, 3, 3}, 1, 0},
        {"down from max", 1, 4, {2, 1, 0, 0}, 0, 1},
        {"up and down", 2, 8, {1, 2, 3, 2, 1, 0, 1, 2}, 1, 1},
        {"unknown type", 7, 2, {0, 0}, 0, 0},
    };
    for (const CounterCase& t : cases) {
        SCOPED_TRACE(t.name);
        auto* c = Make<CInstCounterAdvanced>(TypeId::CounterAdvanced);
        CRecorder* step = Feed(c, 0);
        // Inputs 2, 3, 4 and 5 are Max, Min, the direction type and the start value. The probes
        // only hold their answers here; nothing is sent until Evaluate asks for them.
        Feed(c, 2)->m_floatAnswer = 3.0f;
        Feed(c, 3)->m_floatAnswer = 0.0f;
        Feed(c, 4)->m_floatAnswer = float(t.type);
        CRecorder* reset = Feed(c, 1);
        Feed(c, 5)->m_floatAnswer = t.type == 1 ? 3.0f : 0.0f;
        // Evaluate has to come before the Reset, because the Reset puts the count at the start
        // value taken from input 5. The "down" row needs that start of 3 for its first step to
        // give 2.
        c->Evaluate();
        Fire(reset);
        // The outputs are watched only after the Reset, so whatever the Reset itself sends is not
        // part of the expected totals.
        CRecorder* out = Watch(c, 0);
        CRecorder* reachedMax = Watch(c, 1);
        CRecorder* reachedMin = Watch(c, 2);
        std::vector<int> counts;
        for (int k = 0; k < t.steps; ++k) {
            const int id = Fire(step);
            // The main output passes each step on with its own id, even when the count is held at
            // a bound or the type is unknown.
            EXPECT_EQ(out->m_ids.back(), id);
            counts.push_back(c->R2L_GetInt(NewRequestId(), 0));
        }
        EXPECT_EQ(counts, t.counts);
        EXPECT_EQ(Fires(reachedMax), t.maxFires);
        EXPECT_EQ(Fires(reachedMin), t.minFires);
        for (int id : reachedMax->m_ids)
            EXPECT_LT(id, 1000000) << "a Reached trigger takes a new id";
    }
}

TEST_F(TriggerFlowTest, CounterAdvancedUnlinkedMaxAndInvertedBounds)
{
    auto* c = Make<CInstCounterAdvanced>(TypeId::CounterAdvanced);
    // Evaluated with Max unlinked (a new or reloaded counter), the maximum is the largest count
    // but one, as after a link change: the counter counts.
    c->Evaluate();
    EXPECT_EQ(c->GetMaximum(), CInstCounterAdvanced::kUnlinkedMax);
    CRecorder* stepper = Feed(c, 0);
    std::vector<int> counts;
    for (int k = 0; k < 3; ++k) {
        Fire(stepper);
        counts.push_back(c->R2L_GetInt(NewRequestId(), 0));
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    // This takes the link-change route with Max still unlinked. It must end at the same maximum as
    // Evaluate did, or the counter would behave differently after a reload.
    c->GetInput(2)->NotifyLinksChanged();
    EXPECT_EQ(c->GetMaximum(), CInstCounterAdvanced::kUnlinkedMax);
    Fire(Feed(c, 1));  // Reset to the start value 0

    // Min 5 above Max 2: a Step leaves the count at Min; a change of Max clamps to Max.
    CRecorder* max = Feed(c, 2);
    // With the bounds crossed, the order of clamping decides the result. The count is 0 when Max 2
    // and Min 5 arrive, and it ends at 2, so Max has the last word when a bound changes. The Step
    // that follows gives 5, so there Min has it, and firing Max again brings the count back to 2.
    max->m_floatAnswer = 2.0f;
    CRecorder* min = Feed(c, 3);
    min->m_floatAnswer = 5.0f;
    Fire(max);
    Fire(min);
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 2);
    Fire(Feed(c, 0));
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 5);
    Fire(max);
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 2);
}

TEST_F(TriggerFlowTest, CounterAdvancedResetAndRecord)
{
    // The range is 1 to 4 with type 2, up and down, so both the count and the direction can be
    // followed through Reset and the record.
    auto* c = Make<CInstCounterAdvanced>(TypeId::CounterAdvanced);
    Feed(c, 2)->m_floatAnswer = 4.0f;
    Feed(c, 3)->m_floatAnswer = 1.0f;
    Feed(c, 4)->m_floatAnswer = 2.0f;
    c->Evaluate();
    CRecorder* step = Feed(c, 0);
    CRecorder* reset = Feed(c, 1);
    CRecorder* reachedMin = Watch(c, 2);
    for (int k = 0; k < 4; ++k)
        Fire(step);  // 1, 2, 3, 4: at Max, now going down
    // The direction turns on reaching Max, not on the following step, so it is already down while
    // the count still stands at 4.
    EXPECT_FALSE(c->IsGoingUp());
    // Start 0 was clamped to Min 1: Reset returns there, fires Min and goes up again.
    Fire(reset);
    EXPECT_EQ(c->R2L_GetInt(NewRequestId(), 0), 1);
    EXPECT_EQ(Fires(reachedMin), 1);
    EXPECT_TRUE(c->IsGoingUp());
    // Unchanged by a second Reset: no Reached trigger.
    Fire(reset);
    EXPECT_EQ(Fires(reachedMin), 1);

    Fire(step);
    Fire(step);
    Fire(step);  // 4, going down
    const auto bytes = Store([&](CArchive& ar) { c->SaveBinData(ar); });
    // Four bytes of count, lowest byte first, then one byte for the direction, where 0 is down.
    // Without that last byte a reloaded counter could not tell which way it was going.
    EXPECT_EQ(bytes, (std::vector<BYTE>{4, 0, 0, 0, 0}));
    auto* d = Make<CInstCounterAdvanced>(TypeId::CounterAdvanced);
    // The second counter has no links, so the count and direction checked below can come only from
    // the record.
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { d->LoadBinData(ar, 3); }), 0);
    EXPECT_EQ(d->R2L_GetInt(NewRequestId(), 0), 4);
    EXPECT_FALSE(d->IsGoingUp());
}

TEST_F(TriggerFlowTest, IntLoopRunsItsPassesThenFinishes)
{
    // N of 0 or less makes no pass, but Finished still fires. N 5000 is cut off at 1002 passes.
    // Starting at INT_MAX - 1, only INT_MAX - 1 and INT_MAX can be given, so the loop ends after 2
    // passes instead of overflowing.
    struct Case {
        int n, first;
        int passes;
    } cases[] = {{3, 5, 3}, {0, 5, 0}, {-2, 5, 0}, {5000, -10, 1002}, {10, INT_MAX - 1, 2}};
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "N " << t.n << " First " << t.first);
        auto* loop = Make<CInstIntLoop>(TypeId::IntLoop);
        Feed(loop, 0)->m_floatAnswer = float(t.n);
        // A Float cannot hold INT_MAX - 1 exactly: feed First through an Int source.
        auto* first = Make(TypeId::Int);
        Type(first, std::to_string(t.first).c_str());
        Connect(first, 0, loop, 1);
        CRecorder* start = Feed(loop, 2);
        // One reader sits on output 0 and one on output 1. Equal lists mean that both triggers of
        // a pass see the same value.
        CIntReader* atValue = ReadAt(loop, 0, loop);
        CIntReader* atStep = ReadAt(loop, 1, loop);
        CRecorder* finished = Watch(loop, 2);
        const int id = Fire(start);
        // An assertion that ends the test here, because the loop below indexes the list up to the
        // expected number of passes.
        ASSERT_EQ(int(atStep->values.size()), t.passes);
        EXPECT_EQ(atValue->values, atStep->values);
        for (int k = 0; k < t.passes; ++k)
            EXPECT_EQ(atStep->values[k], t.first + k);
        ASSERT_EQ(Fires(finished), 1);
        EXPECT_NE(finished->m_ids[0], id);
        if (t.passes > 0) {
            EXPECT_NE(atValue->ids[0], atStep->ids[0]) << "each trigger takes its own new id";
        }
        // The busy state must be cleared after every run, including those without a single pass.
        EXPECT_FALSE(loop->IsBusy());
    }
}

TEST_F(TriggerFlowTest, IntLoopIgnoresItsOwnStepFedBackAndFlagsThatLink)
{
    auto* loop = Make<CInstIntLoop>(TypeId::IntLoop);
    Feed(loop, 0)->m_floatAnswer = 3.0f;
    CRecorder* start = Feed(loop, 2);
    // Step is wired back into Start, so each pass triggers Start again while the loop is still
    // running. The values 0, 1, 2 and the single Finished show that these triggers neither restart
    // nor nest the loop.
    CLink* back = Connect(loop, 1, loop, 2);
    CIntReader* atStep = ReadAt(loop, 1, loop);
    CRecorder* finished = Watch(loop, 2);
    Fire(start);
    EXPECT_EQ(atStep->values, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Fires(finished), 1);
    EXPECT_TRUE(back->IsFeedback());
    // Both links end at the same Start input, but only the one that brought the loop's own trigger
    // back is marked.
    EXPECT_FALSE(start->GetOutput(0)->GetLink(0)->IsFeedback());
}

TEST_F(TriggerFlowTest, TriggerDivPassesEveryNthAndRestartsOnANewDivisor)
{
    // Divisors below 1 act like 1: with 0 and -4 every trigger passes.
    struct Case {
        int divisor;
        int triggers;
        std::vector<int> passed;  // 1-based trigger numbers
    } cases[] = {{3, 9, {3, 6, 9}}, {1, 3, {1, 2, 3}}, {0, 2, {1, 2}}, {-4, 2, {1, 2}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.divisor);
        auto* div = Make<CInstTriggerDiv>(TypeId::TriggerDiv);
        CRecorder* divisor = Feed(div, 1);
        divisor->m_floatAnswer = float(t.divisor);
        // The divisor is fetched here, before the first trigger, since its probe is never fired in
        // this loop.
        div->Evaluate();
        CRecorder* in = Feed(div, 0);
        CRecorder* out = Watch(div, 0);
        std::vector<int> ids;
        for (int k = 0; k < t.triggers; ++k)
            ids.push_back(Fire(in));
        std::vector<int> expected;
        for (int n : t.passed)
            expected.push_back(ids[n - 1]);
        EXPECT_EQ(out->m_ids, expected);
    }
    // Two triggers in, then a new divisor: the count starts again.
    auto* div = Make<CInstTriggerDiv>(TypeId::TriggerDiv);
    CRecorder* divisor = Feed(div, 1);
    divisor->m_floatAnswer = 3.0f;
    Fire(divisor);
    CRecorder* in = Feed(div, 0);
    CRecorder* out = Watch(div, 0);
    Fire(in);
    Fire(in);
    // The probe still answers 3, so the arrival of a divisor trigger restarts the count even when
    // the number is the same. Without the restart the very next trigger would be the third and
    // would pass; instead three more are needed.
    Fire(divisor);
    Fire(in);
    Fire(in);
    EXPECT_EQ(Fires(out), 0);
    Fire(in);
    EXPECT_EQ(Fires(out), 1);
}

TEST_F(TriggerFlowTest, BoolEdgeTriggersFireOnTheirEdgeWithTheIncomingId)
{
    // The previous value starts as false, so the leading false is no edge. The rises are at
    // indices 1 and 4 and the only fall at 3; the repeated true at 2 fires neither type.
    const bool inputs[] = {false, true, true, false, true};
    struct Case {
        int typeId;
        std::vector<int> fires;  // indices into inputs
    } cases[] = {{TypeId::BoolToTrueTrigger, {1, 4}}, {TypeId::BoolToFalseTrigger, {3}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typeId);
        CInstCustom* edge = Make<CInstCustom>(t.typeId);
        CRecorder* in = Feed(edge, 0, kBoolPin);
        CRecorder* out = Watch(edge, 0);
        std::vector<int> ids;
        for (bool value : inputs) {
            in->m_boolAnswer = value;
            ids.push_back(Fire(in, kBoolPin));
        }
        std::vector<int> expected;
        for (int k : t.fires)
            expected.push_back(ids[k]);
        EXPECT_EQ(out->m_ids, expected);

        // The previous value is the record, from version 40 on.
        const auto bytes = Store([&](CArchive& ar) { edge->SaveBinData(ar); });
        // The last input was true, so the record is the single byte 1 for both types.
        EXPECT_EQ(bytes, std::vector<BYTE>{1});
        CInstCustom* loaded = Make<CInstCustom>(t.typeId);
        // Version 39 leaves the byte unread, version 40 takes it. The false sent afterwards is a
        // falling edge only if true was really loaded; a new component would see false after false
        // and stay quiet.
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { loaded->LoadBinData(ar, 39); }), 1);
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { loaded->LoadBinData(ar, 40); }), 0);
        CRecorder* loadedIn = Feed(loaded, 0, kBoolPin);
        CRecorder* loadedOut = Watch(loaded, 0);
        loadedIn->m_boolAnswer = false;
        Fire(loadedIn, kBoolPin);
        EXPECT_EQ(Fires(loadedOut), t.typeId == TypeId::BoolToFalseTrigger ? 1 : 0) << "loaded previous value true";
    }
}

TEST_F(TriggerFlowTest, IntTransitionFiresOnlyOnTheStepFromFromToTo)
{
    auto* t = Make<CInstIntTransition>(TypeId::IntTransition);
    CRecorder* value = Feed(t, 0);
    // From is 1 and To is 2. These two probes are never fired, so the component has to ask for
    // their values itself.
    Feed(t, 1)->m_floatAnswer = 1.0f;
    Feed(t, 2)->m_floatAnswer = 2.0f;
    CRecorder* out = Watch(t, 0);
    const struct {
        float value;
        bool fires;
    } steps[] = {{0, false}, {2, false}, {1, false}, {2, true}, {2, false}, {1, false}, {2, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        const int before = Fires(out);
        value->m_floatAnswer = s.value;
        const int id = Fire(value);
        EXPECT_EQ(Fires(out) - before, s.fires ? 1 : 0);
        if (s.fires) {
            EXPECT_EQ(out->m_ids.back(), id);
        }
    }
    // Evaluate takes the previous value from the input.
    value->m_floatAnswer = 1.0f;
    // The last value seen was 2, so without Evaluate the next 2 would be no transition. Evaluate
    // takes the 1 as the previous value without a trigger, and the 2 then fires.
    t->Evaluate();
    value->m_floatAnswer = 2.0f;
    const int before = Fires(out);
    Fire(value);
    EXPECT_EQ(Fires(out), before + 1);
}

TEST_F(TriggerFlowTest, BSwitchTrigGatesByItsBooleanAndDropsARepeatedId)
{
    auto* gate = Make<CInstBSwitchTrig>(TypeId::BSwitchTrig);
    CRecorder* in = Feed(gate, 0);
    CRecorder* open = Feed(gate, 1, kBoolPin);
    CRecorder* out = Watch(gate, 0);
    Fire(in);
    EXPECT_EQ(Fires(out), 0);
    // The new answer is set without firing it, so the gate must read its Boolean input when a
    // trigger comes in.
    open->m_boolAnswer = true;
    const int id = Fire(in);
    EXPECT_EQ(out->m_ids, std::vector<int>{id});
    // Sent straight through the output so that the id can be repeated; the gate is open, so only
    // the repeated id can hold this trigger back.
    in->GetOutput(0)->SendTrigger(id);
    EXPECT_EQ(Fires(out), 1) << "a second trigger with the same id is dropped";
    Fire(open, kBoolPin);
    EXPECT_EQ(Fires(out), 1) << "the Boolean input alone fires nothing";
}

TEST_F(TriggerFlowTest, FloatToTriggerPassesAndTriggerBlockerStops)
{
    auto* toTrigger = Make<CInstCustom>(TypeId::FloatToTrigger);
    CRecorder* source = Feed(toTrigger, 0);
    CRecorder* out = Watch(toTrigger, 0);
    const int id = Fire(source);
    EXPECT_EQ(out->m_ids, std::vector<int>{id});

    auto* blocker = Make<CInstTriggerBlocker>(TypeId::TriggerBlocker);
    CRecorder* value = Feed(blocker, 0);
    CRecorder* display = Watch(blocker, 0);
    value->m_floatAnswer = 2.5f;
    Fire(value);
    EXPECT_EQ(Fires(display), 0);
    // Only the trigger is blocked: a component behind the blocker can still pull the value through
    // it.
    EXPECT_EQ(display->GetInput(0)->GetFloat(NewRequestId()), 2.5f) << "the value is there on request";

    auto* sync = Make<CInstCustom>(TypeId::Sync);
    EXPECT_EQ(sync->GetInputCount(), 1);
    EXPECT_EQ(sync->GetOutputCount(), 0);
    // There is no output to watch, so the trigger only has to come back from the call.
    Fire(Feed(sync, 0, kStringPin), kStringPin);
}

TEST_F(TriggerFlowTest, SleepWaitsItsTimeThenPassesTheIncomingId)
{
    auto* sleep = Make<CInstSleep>(TypeId::Sleep);
    CRecorder* in = Feed(sleep, 0);
    CRecorder* time = Feed(sleep, 1);
    CRecorder* out = Watch(sleep, 0);
    // A negative time must pass the trigger on as well. Only a lower time bound is checked, and
    // only for the positive time, because a busy machine may take longer than asked.
    for (float ms : {40.0f, -1.0f}) {
        SCOPED_TRACE(ms);
        time->m_floatAnswer = ms;
        const long long t0 = HighResCounter();
        // The sleep happens inside this call, on the calling thread, so the time around it
        // includes the wait and the output can be checked straight after.
        const int id = Fire(in);
        const double elapsedMs = double(HighResCounter() - t0) * 1000.0 / double(HighResFrequency());
        EXPECT_EQ(out->m_ids.back(), id);
        if (ms > 0) {
            EXPECT_GE(elapsedMs, ms);
        }
    }
    Fire(time);
    EXPECT_EQ(Fires(out), 2) << "the time input alone fires nothing";
}

TEST_F(TriggerFlowTest, OnlyCountersThreadsAndGatesStayQuietWhenLinked)
{
    // The types with false would otherwise take the making of a link for a real trigger: a counter
    // would count it, for example. The table states the answer for input 0 only.
    const struct {
        int typeId;
        bool triggersOnLink;
    } cases[] = {
        {TypeId::TriggerThread, false},
        {TypeId::Sleep, false},
        {TypeId::BSwitchTrig, false},
        {TypeId::Counter, false},
        {TypeId::CounterAdvanced, false},
        {TypeId::TriggerDiv, false},
        {TypeId::IntLoop, true},
        {TypeId::BoolToTrueTrigger, true},
        {TypeId::BoolToFalseTrigger, true},
        {TypeId::FloatToTrigger, true},
        {TypeId::IntTransition, true},
        {TypeId::TriggerBlocker, true},
        {TypeId::Sync, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.typeId);
        CInstCustom* c = Make<CInstCustom>(t.typeId);
        EXPECT_EQ(c->TriggerOnLink(0), t.triggersOnLink);
    }
}

}  // namespace
