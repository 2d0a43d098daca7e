// The notifications of the link protocol: how an output passes each of them to its links,
// the fan-out depth of a trigger, and the type wave that retypes generic stream pins.
#include <gtest/gtest.h>

#include "gui_base/MouseMsg.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace modeltest;

namespace {

// Logs what reaches its inputs and answers the notifications that expect an answer.
class CListener : public CRecorder {
public:
    using CRecorder::CRecorder;

    bool m_handleMouse = false;
    bool m_hit = false;
    int m_inputType = 0;
    bool m_running = false;
    CParserRule* m_rule = nullptr;
    int m_depthSeen = -1;                    // the engine's fan-out depth during the trigger
    std::function<void()> m_onTrigger;       // run inside the delivery of a trigger

    void L2R_TriggerId(int id, short i) override
    {
        CRecorder::L2R_TriggerId(id, i);
        CSynth* engine = GetTopLevel();
        m_depthSeen = engine ? engine->m_fanOutDepth.load() : -1;
        if (m_onTrigger)
            m_onTrigger();
    }
    void L2R_MouseEvent(int id, CMouseMsg* msg, short i) override
    {
        CRecorder::L2R_MouseEvent(id, msg, i);
        if (m_handleMouse)
            msg->m_bHandled = 1;
    }
    bool L2R_HitTest(int, int, float, float, short) override { ++m_asked; return m_hit; }
    int L2R_GetInputType(int, short) override { ++m_asked; return m_inputType; }
    bool L2R_AmIRunning(int, short) override { ++m_asked; return m_running; }
    CParserRule* L2R_GetRule(int, short) override { ++m_asked; return m_rule; }
    void L2R_MidiEvent(int id, int status, int channel, int d1, int d2, short i) override
    {
        m_midi.push_back({id, status, channel, d1, d2, i});
    }

    int m_asked = 0;
    std::vector<std::vector<int>> m_midi;
};

class ProtocolTest : public ModuleFixture {
protected:
    // A source whose Float output 0 is linked to input 1 of n listeners, in order.
    void Fan(int n)
    {
        source = Add("source");
        for (int k = 0; k < n; ++k) {
            CListener* l = new CListener(&engine, module, floatSymbol.get(), 10, BYTE(5 * k));
            Schematic().AddComponent(l);
            Connect(source, 0, l, 1);
            l->m_log.clear();
            l->m_ids.clear();
            listeners.push_back(l);
        }
    }

    CRecorder* source = nullptr;
    std::vector<CListener*> listeners;
};

}  // namespace

TEST_F(ProtocolTest, MouseMessagesGoLastToFirstAndStopOnceHandled)
{
    Fan(3);
    CMouseMsg msg;
    msg.m_kind = kMouseMove;
    source->GetOutput(0)->L2R_MouseEvent(4, &msg);
    for (CListener* l : listeners)
        EXPECT_EQ(l->m_log, std::vector<std::string>({"mouse 1"}));

    // The order: the last link first; the middle one takes it, the first never sees it.
    for (CListener* l : listeners)
        l->m_log.clear();
    listeners[1]->m_handleMouse = true;
    CMouseMsg handled;
    handled.m_kind = kMouseMove;
    source->GetOutput(0)->L2R_MouseEvent(5, &handled);
    EXPECT_EQ(listeners[2]->m_log.size(), 1u);
    EXPECT_EQ(listeners[1]->m_log.size(), 1u);
    EXPECT_TRUE(listeners[0]->m_log.empty());
    EXPECT_EQ(handled.m_bHandled, 1);
    // An already handled message goes nowhere.
    source->GetOutput(0)->L2R_MouseEvent(6, &handled);
    EXPECT_EQ(listeners[2]->m_log.size(), 1u);
}

TEST_F(ProtocolTest, FanOutDepthIsRaisedOnlyForSeveralLinksAndAlwaysBalanced)
{
    Fan(1);
    source->GetOutput(0)->SendTrigger(10);
    EXPECT_EQ(listeners[0]->m_depthSeen, 0);
    EXPECT_EQ(listeners[0]->m_log, std::vector<std::string>({"trigger 1"}));

    listeners.clear();
    Fan(3);
    source->GetOutput(0)->SendTrigger(11);
    for (CListener* l : listeners) {
        EXPECT_EQ(l->m_depthSeen, 1);
        EXPECT_EQ(l->m_ids, std::vector<int>({11}));
    }
    EXPECT_EQ(engine.m_fanOutDepth, 0);

    // A receiver that removes the other links during the delivery: the depth raised by the
    // trigger still comes down.
    listeners[0]->m_onTrigger = [&] {
        CConnOut* out = source->GetOutput(0);
        while (out->GetLinkCount() > 1) {
            CLink* link = out->GetLink(1);
            link->Detach(false);
            delete link;
        }
    };
    source->GetOutput(0)->SendTrigger(12);
    EXPECT_EQ(engine.m_fanOutDepth, 0);
    EXPECT_EQ(listeners[1]->m_ids.size(), 1u);  // removed before its turn

    // A single-link trigger that gains a link during its delivery, inside an outer fan-out:
    // it lowers nothing it did not raise, so the outer fan-out stays counted.
    CRecorder* inner = Add("inner");
    CListener* a = new CListener(&engine, module, floatSymbol.get(), 30, 0);
    CListener* b = new CListener(&engine, module, floatSymbol.get(), 30, 5);
    Schematic().AddComponent(a);
    Schematic().AddComponent(b);
    Connect(inner, 0, a, 0);
    a->m_onTrigger = [&] { Connect(inner, 0, b, 0); };
    engine.m_fanOutDepth = 1;  // an outer trigger is fanning out
    inner->GetOutput(0)->SendTrigger(13);
    EXPECT_EQ(engine.m_fanOutDepth, 1);
    engine.m_fanOutDepth = 0;
}

TEST_F(ProtocolTest, AnsweringNotificationsStopByTheirRules)
{
    Fan(3);
    CConnOut* out = source->GetOutput(0);
    auto asked = [&] {
        std::vector<int> v;
        for (CListener* l : listeners) {
            v.push_back(l->m_asked);
            l->m_asked = 0;
        }
        return v;
    };

    EXPECT_FALSE(out->L2R_HitTest(0, 1, 0, 0));
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 1}));
    listeners[1]->m_hit = true;
    EXPECT_TRUE(out->L2R_HitTest(0, 2, 0, 0));
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 0}));

    // The inputs are Float: each answers its own type without asking its owner.
    EXPECT_EQ(out->L2R_GetInputType(3), CT_FLOAT);
    EXPECT_EQ(asked(), (std::vector<int>{0, 0, 0}));

    listeners[2]->m_running = true;
    EXPECT_TRUE(out->L2R_AmIRunning(4));
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 1}));  // every link asked

    listeners[0]->m_rule = reinterpret_cast<CParserRule*>(0x40);
    listeners[1]->m_rule = reinterpret_cast<CParserRule*>(0x80);
    EXPECT_EQ(out->L2R_GetRule(5), listeners[0]->m_rule);
    EXPECT_EQ(asked(), (std::vector<int>{1, 0, 0}));

    out->L2R_MidiEvent(6, 0x90, 3, 60, 100);
    for (CListener* l : listeners)
        EXPECT_EQ(l->m_midi, (std::vector<std::vector<int>>{{6, 0x90, 3, 60, 100, 1}}));

    CConnOut loose(nullptr, 0, 0);
    EXPECT_EQ(loose.L2R_GetRule(1), nullptr);
    EXPECT_EQ(loose.L2R_GetInputType(1), 0);
    EXPECT_FALSE(loose.L2R_AmIRunning(1));
}

TEST_F(ProtocolTest, InputTypeSkipsUntypedAndTemplateInputs)
{
    auto symbol = MakeSymbol(930, {{CT_FLOAT, 0, 0}, {CT_TEMPLATE, 0, 1}, {CT_FLOAT, 0, 2}}, {{CT_INT, 4, 0}});
    CListener* untyped = new CListener(&engine, module, symbol.get(), 10, 0);
    CListener* generic = new CListener(&engine, module, symbol.get(), 10, 5);
    CListener* typed = new CListener(&engine, module, symbol.get(), 10, 10);
    CRecorder* from = new CRecorder(&engine, module, symbol.get(), 0, 0);
    for (CInstCustom* c : {(CInstCustom*)untyped, (CInstCustom*)generic, (CInstCustom*)typed, (CInstCustom*)from})
        Schematic().AddComponent(c);
    untyped->GetInput(0)->SetType(CT_NONE);
    Connect(from, 0, untyped, 0);
    Connect(from, 0, generic, 1);
    untyped->m_inputType = 0;
    generic->m_inputType = CT_TEMPLATE;
    EXPECT_EQ(from->GetOutput(0)->L2R_GetInputType(1), 0);
    Connect(from, 0, typed, 2);
    EXPECT_EQ(from->GetOutput(0)->L2R_GetInputType(2), CT_FLOAT);
    untyped->m_inputType = CT_MONO;  // the owner of an untyped input answers for it
    EXPECT_EQ(from->GetOutput(0)->L2R_GetInputType(3), CT_MONO);
}

namespace {

// A sink of a mono signal path: answers a change of its links by asking everything upstream
// of its inputs to be Mono, with a call id of its own.
class CMonoSink : public CRecorder {
public:
    using CRecorder::CRecorder;
    void L2R_InOutTypeChanged(int id, short i) override
    {
        CRecorder::L2R_InOutTypeChanged(id, i);
        for (int k = 0; k < GetInputCount(); ++k)
            GetInput(k)->R2L_SetInOutType(NewCallId(), CT_MONO);
    }
};

}  // namespace

TEST_F(ProtocolTest, AMonoSinkRetypesAChainOfGenericStreamPinsAndTheyFallBack)
{
    auto generic = MakeSymbol(931, {{CT_STREAM, 0, 0}, {CT_FLOAT, 0, 2}}, {{CT_STREAM, 4, 0}});
    auto sinkSymbol = MakeSymbol(932, {{CT_MONO, 0, 0}}, {});
    std::vector<CRecorder*> chain;
    for (int k = 0; k < 3; ++k) {
        chain.push_back(new CRecorder(&engine, module, generic.get(), BYTE(10 * k), 0));
        Schematic().AddComponent(chain.back());
    }
    CMonoSink* sink = new CMonoSink(&engine, module, sinkSymbol.get(), 40, 0);
    Schematic().AddComponent(sink);
    Connect(chain[0], 0, chain[1], 0);
    Connect(chain[1], 0, chain[2], 0);
    auto pinTypes = [&](int expected) {
        for (CRecorder* c : chain) {
            EXPECT_EQ(c->GetInput(0)->GetTypeId(), expected);
            EXPECT_EQ(c->GetOutput(0)->GetTypeId(), expected);
            EXPECT_EQ(c->GetInput(1)->GetTypeId(), CT_FLOAT);
        }
    };
    pinTypes(CT_STREAM);

    // The editor links the sink and announces the change at both ends.
    CLink* toSink = Connect(chain[2], 0, sink, 0);
    toSink->GetStart()->NotifyLinksChanged();
    toSink->GetEnd()->NotifyLinksChanged();
    pinTypes(CT_MONO);

    toSink->Detach(true);
    pinTypes(CT_STREAM);
    delete toSink;
}
