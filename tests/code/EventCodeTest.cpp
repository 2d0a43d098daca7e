// The event language: declarations, the interpreter's statements, the sends through the owner's
// output connectors, and event runs across threads and nested on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "platform/Threads.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using namespace modeltest;

// ----- declarations -----

typedef std::vector<std::pair<std::string, int>> Declared;

Declared Inputs(const CCodeUnit& unit)
{
    Declared list;
    for (int i = 0; i < unit.GetInputCount(); ++i)
        list.push_back({unit.GetInputName(i).str(), unit.GetInputType(i)});
    return list;
}

Declared Outputs(const CCodeUnit& unit)
{
    Declared list;
    for (int i = 0; i < unit.GetOutputCount(); ++i)
        list.push_back({unit.GetOutputName(i).str(), unit.GetOutputType(i)});
    return list;
}

TEST(EventGlobal, DeclaredInputsAndOutputs)
{
    struct Case {
        const char* text;
        Declared inputs;
        Declared outputs;
    } cases[] = {
        {"floatin gate; floatout level;", {{"gate", CT_FLOAT}}, {{"level", CT_FLOAT}}},
        {"polyin p; monoin m; polyout q; monoout r;",
         {{"p", CT_POLY}, {"m", CT_MONO}},
         {{"q", CT_POLY}, {"r", CT_MONO}}},
        // A second declaration of a name ends the text, as an input or as an output.
        {"floatin a; floatin a; floatin b;", {{"a", CT_FLOAT}}, {}},
        {"floatin a; floatout a; polyout b;", {{"a", CT_FLOAT}}, {}},
        // A declared name that matches only part of the new one does not stop it.
        {"floatin ab; floatin a; floatin abc;", {{"ab", CT_FLOAT}, {"a", CT_FLOAT}, {"abc", CT_FLOAT}}, {}},
        // Comments are skipped; blanks inside a name stay in it.
        {"floatin /* c */ gate ; // x\nfloatout lev el;", {{"gate", CT_FLOAT}}, {{"lev el", CT_FLOAT}}},
        {"floatin a_1; floatin _b; floatin c;", {{"a_1", CT_FLOAT}}, {}},
        {"floatin 1a;", {}, {}},
        {"floatin gate", {}, {}},
        {"FLOATIN a;", {}, {}},
        {"/* open floatin a;", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCodeUnit unit(nullptr, 0, 0, 0, 0);
        unit.AddInput("old", CT_MONO);
        unit.AddOutput("old", CT_MONO);
        RunEventGlobal(c.text, &unit);
        EXPECT_EQ(Inputs(unit), c.inputs);
        EXPECT_EQ(Outputs(unit), c.outputs);
        // Each run rebuilds its table of names: a second run gives the same.
        RunEventGlobal(c.text, &unit);
        EXPECT_EQ(Inputs(unit), c.inputs);
        EXPECT_EQ(Outputs(unit), c.outputs);
    }
}

TEST(EventGlobal, DeclarationsBeyondTheRecordEndTheText)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "floatin n" + std::to_string(i) + ";";
    text += "floatout o;";
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    RunEventGlobal(text.c_str(), &unit);
    EXPECT_EQ(unit.GetInputCount(), kMaxUnitInputs);
    EXPECT_EQ(unit.GetInputName(kMaxUnitInputs - 1).str(), "n254");
    EXPECT_EQ(unit.GetOutputCount(), 0);
}

// ----- statements without an owner -----

TEST(EventCode, NamedValues)
{
    struct Case {
        const char* text;
        std::map<std::string, float> values;
    } cases[] = {
        {"level = 0.25;", {{"level", 0.25f}}},
        {"a = 1 + 2;", {}},
        {"= 3;", {{"", 3.0f}}},
        {"x = 1; y = 2 z = 3;", {{"x", 1.0f}}},
        {"x = -1.5e1; y = +2.; z = 3E-1;", {{"x", -15.0f}, {"y", 2.0f}, {"z", 0.3f}}},
        {"le vel = 1; a/*c*/b = 2;", {{"le vel", 1.0f}, {"a/*c*/b", 2.0f}}},
        {"x = 1; // c\n y = 2; /* d */ z = 3; // end", {{"x", 1.0f}, {"y", 2.0f}, {"z", 3.0f}}},
        {"x = 1; /* open y = 2;", {{"x", 1.0f}}},
        {"x = 1; x = 2; X = 3;", {{"x", 2.0f}, {"X", 3.0f}}},
        // Accepted expression statements; a name in an expression is no statement.
        {"e_1 = (1 + 2) * 3 / -4 - 5; v = 1; w = y + 1; u = 2;", {{"v", 1.0f}}},
        {"sleep = 4;", {{"sleep", 4.0f}}},
        {"out.trigger(); out.midievent(noteon); v = 1;", {{"v", 1.0f}}},
        {"out.midievent(noteup); v = 1;", {}},
        {"x = 1.5 ;", {{"x", 1.5f}}},
        // Names take "_" as declared names do.
        {"my_level = 0.5; _x = 1; out_1.trigger(); y = 2;", {{"my_level", 0.5f}, {"_x", 1.0f}, {"y", 2.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCodeUnit unit(nullptr, 0, 0, 0, 0);
        RunEventCode(c.text, &unit);
        EXPECT_EQ(unit.GetNamedValueCount(), int(c.values.size()));
        for (const auto& value : c.values)
            EXPECT_FLOAT_EQ(unit.GetNamedValue(value.first.c_str()), value.second) << value.first;
    }
}

// ----- through the component model -----

// An event-mode component of the tests: the sections of its unit run for the triggers and MIDI
// messages that reach its inputs, named by the input's label; its float outputs report the
// named values of their labels.
class CEventComponent : public CInstCustom {
public:
    CEventComponent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol)
        : CInstCustom(engine, parent, symbol, 0, 0), m_unit(this, 0, 0, 0, 0)
    {
    }
    void SetText(const char* text)
    {
        m_unit.SetSourceText(text);
        RunCodeSplitter(&m_unit);
        RunEventGlobal(m_unit.GetCommonText(), &m_unit);
    }
    void L2R_TriggerId(int, short i) override { m_unit.RunTrigger(GetInput(i)->GetLabel()); }
    void L2R_MidiEvent(int, int status, int channel, int data1, int data2, short i) override
    {
        m_unit.RunMidiEvent(GetInput(i)->GetLabel(), status, channel, data1, data2);
    }
    float R2L_GetFloat(int, short k) override { return m_unit.GetNamedValue(GetOutput(k)->GetLabel()); }

    CCodeUnit m_unit;
};

// Records what reaches its inputs; a hook lets a test act when a trigger arrives. Deliveries
// that overlap in time are counted.
class CProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    struct Event {
        std::string kind;
        int callId;
        int status, channel, data1, data2;
        bool operator==(const Event& o) const
        {
            return kind == o.kind && status == o.status && channel == o.channel && data1 == o.data1 &&
                   data2 == o.data2;
        }
    };

    void L2R_TriggerId(int id, short) override
    {
        Record({"trigger", id, 0, 0, 0, 0});
        if (onTrigger)
            onTrigger();
    }
    void L2R_MidiEvent(int id, int status, int channel, int data1, int data2, short) override
    {
        Record({"midi", id, status, channel, data1, data2});
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    std::function<void()> onTrigger;
    std::atomic<int> overlaps{0};

private:
    void Record(const Event& event)
    {
        if (++m_inside > 1)
            ++overlaps;
        // Stays a while, so that a delivery from another thread would meet this one.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        --m_inside;
    }

    std::mutex m_mutex;
    std::vector<Event> m_events;
    std::atomic<int> m_inside{0};
};

const CProbe::Event Midi(int status) { return {"midi", 0, status, 1, 64, 100}; }
const CProbe::Event Trigger() { return {"trigger", 0, 0, 0, 0, 0}; }

// An event component with inputs gate (Trigger) and pitch (Midi), outputs out (Trigger), out
// (Midi), other (Trigger) and level (Float); a probe on each of the first three outputs.
class EventFixture : public ModuleFixture {
protected:
    EventFixture()
        : eventSymbol(MakeSymbol(901, {{CT_TRIGGER, 0, 1, "gate"}, {CT_MIDI, 0, 2, "pitch"}},
                                 {{CT_TRIGGER, 4, 1, "out"}, {CT_MIDI, 4, 2, "out"}, {CT_TRIGGER, 4, 3, "other"},
                                  {CT_FLOAT, 4, 4, "level"}})),
          probeSymbol(MakeSymbol(902, {{CT_TRIGGER, 0, 1, "in"}, {CT_MIDI, 0, 2, "midi"}}, {}))
    {
        event = new CEventComponent(&engine, module, eventSymbol.get());
        Schematic().AddComponent(event);
        for (int k = 0; k < 3; ++k) {
            probes[k] = new CProbe(&engine, module, probeSymbol.get(), 0, 0);
            Schematic().AddComponent(probes[k]);
            Connect(event, k, probes[k], k == 1 ? 1 : 0);
        }
    }

    std::unique_ptr<CSymbol> eventSymbol, probeSymbol;
    CEventComponent* event;
    CProbe* probes[3];
};

TEST_F(EventFixture, TriggersFanOutPerLabelEachWithANewCallId)
{
    event->SetText("floatin gate; gate.trigger() { out.trigger(); level = 0.25; }");
    // A trigger that arrives at the input labelled gate runs its section.
    CRecorder* source = Add();
    Connect(source, 0, event, 0);
    source->GetOutput(0)->SendTrigger(source->NewCallId());

    std::vector<CProbe::Event> first = probes[0]->Events(), second = probes[1]->Events();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0], Trigger());
    EXPECT_EQ(second[0], Trigger());
    // Index order, each a fresh id.
    EXPECT_LT(first[0].callId, second[0].callId);
    EXPECT_TRUE(probes[2]->Events().empty());
    EXPECT_FLOAT_EQ(event->m_unit.GetNamedValue("level"), 0.25f);
    EXPECT_FLOAT_EQ(event->GetOutput(3)->R2L_GetFloat(engine.NewCallId()), 0.25f);

    // A name no output has sends nothing.
    event->SetText("gate.trigger() { nowhere.trigger(); Out.trigger(); other.trigger(); }");
    event->m_unit.RunTrigger("gate");
    EXPECT_EQ(probes[0]->Events().size(), 1u);
    EXPECT_EQ(probes[2]->Events().size(), 1u);
}

TEST_F(EventFixture, NotesAreSentOnlyWhileTheEventIsANoteOn)
{
    event->SetText("floatin gate; pitch.midievent(status,channel,data1,data2) { out.midievent(noteoff); }\n"
                   "gate.trigger() { out.midievent(noteon); }");
    // A fresh unit has handled no message: nothing.
    event->m_unit.RunTrigger("gate");
    EXPECT_TRUE(probes[1]->Events().empty());

    event->m_unit.RunMidiEvent("pitch", 0x90, 5, 60, 127);
    // On every output labelled out; channel 1, not the incoming 5; data 64 and 100.
    EXPECT_EQ(probes[0]->Events(), std::vector<CProbe::Event>({Midi(0x80)}));
    EXPECT_EQ(probes[1]->Events(), std::vector<CProbe::Event>({Midi(0x80)}));
    EXPECT_EQ(event->m_unit.GetMidiChannel(), 5);

    // A trigger section sends while the last message handled was a note-on.
    event->m_unit.RunTrigger("gate");
    EXPECT_EQ(probes[1]->Events(), std::vector<CProbe::Event>({Midi(0x80), Midi(0x90)}));

    // A control change: neither section sends.
    event->m_unit.RunMidiEvent("pitch", 0xB0, 1, 7, 100);
    event->m_unit.RunTrigger("gate");
    EXPECT_EQ(probes[1]->Events().size(), 2u);
    EXPECT_EQ(event->m_unit.GetMidiStatus(), 0xB0);
}

TEST_F(EventFixture, ANestedRunLeavesTheOuterRunsEventAlone)
{
    event->SetText("pitch.midievent(status,channel,data1,data2) { other.trigger(); out.midievent(noteon); }");
    // The trigger on other makes the same unit handle a control change before the outer run
    // reaches its note statement.
    probes[2]->onTrigger = [this] { event->m_unit.RunMidiEvent("gate", 0xB0, 1, 2, 3); };
    event->m_unit.RunMidiEvent("pitch", 0x90, 1, 60, 100);
    EXPECT_EQ(probes[1]->Events(), std::vector<CProbe::Event>({Midi(0x90)}));
    EXPECT_EQ(event->m_unit.GetMidiStatus(), 0xB0);
}

TEST_F(EventFixture, ALoopOfLinksThroughEventCodeEnds)
{
    // out is linked back to gate: every run fires the next one, each with a new call id that the
    // link's loop guard lets pass.
    Connect(event, 0, event, 0);
    event->SetText("gate.trigger() { out.trigger(); }");
    event->m_unit.RunTrigger("gate");
    EXPECT_EQ(int(probes[0]->Events().size()), CCodeUnit::kMaxEventRunDepth);

    // Runs that follow are admitted again.
    event->SetText("gate.trigger() { n = 1; }");
    event->m_unit.RunTrigger("gate");
    EXPECT_FLOAT_EQ(event->m_unit.GetNamedValue("n"), 1.0f);
}

TEST_F(EventFixture, RunsFromTwoThreadsAreSerialised)
{
    event->SetText("pitch.midievent(status,channel,data1,data2) { other.trigger(); out.midievent(noteon); n = 1; }");
    const int kRuns = 300;
    auto play = [this](int status) {
        for (int i = 0; i < kRuns; ++i)
            event->m_unit.RunMidiEvent("pitch", status, 1, 60, 100);
    };
    std::thread notes(play, 0x90);
    std::thread controls(play, 0xB0);
    notes.join();
    controls.join();
    // Every note-on run saw its own status: no other thread's message came between the store
    // and the note statement.
    EXPECT_EQ(int(probes[1]->Events().size()), kRuns);
    // The triggers of both threads' runs reached the probe one at a time.
    EXPECT_EQ(int(probes[2]->Events().size()), 2 * kRuns);
    EXPECT_EQ(probes[2]->overlaps.load(), 0);
    EXPECT_FLOAT_EQ(event->m_unit.GetNamedValue("n"), 1.0f);
}

TEST_F(EventFixture, SleepBlocksTheCallersThreadAndHoldsOffOtherRuns)
{
    event->SetText("gate.trigger() { started = 1; sleep (); done = 1; }\n"
                   "pitch.midievent(status,channel,data1,data2) { seen = 1; }");
    std::atomic<long long> sleptMs{0};
    std::thread sleeper([&] {
        auto begin = std::chrono::steady_clock::now();
        event->m_unit.RunTrigger("gate");
        sleptMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                      .count();
    });
    while (event->m_unit.GetNamedValue("started") != 1.0f)
        SleepMs(1);
    // This run waits until the sleeping one has ended.
    event->m_unit.RunMidiEvent("pitch", 0x90, 1, 2, 3);
    EXPECT_FLOAT_EQ(event->m_unit.GetNamedValue("done"), 1.0f);
    EXPECT_FLOAT_EQ(event->m_unit.GetNamedValue("seen"), 1.0f);
    sleeper.join();
    EXPECT_GE(sleptMs.load(), 1000);
}

}  // namespace
