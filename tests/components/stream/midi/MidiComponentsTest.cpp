// The MIDI components made by the factory: what each passes, makes or triggers for a message,
// in one table of cases; the note-name parser; the mono note stack; the buffer; and "Note
// Event"'s workers: their order, their end when the component goes or the engine closes
// mid-note, and chords of Note Events into one "Midi Mono" that must leave no note held.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/stream/midi/InstMidiComponents.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "engine/Workers.h"
#include "model/Schematic.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/Threads.h"
#include "symbols/SymbolLibrary.h"
#include "tests/components/stream/midi/MidiTestSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

using namespace miditest;

namespace {

class MidiComponentsTest : public MidiFixture {
protected:
    // Takes the link out of both ends and the schematic, telling the ends, and deletes it.
    static void Unlink(CLink* link)
    {
        ASSERT_NE(link, nullptr);
        link->Detach(true);
        delete link;
    }
};

struct SMsg {
    int status, channel, data1, data2;
};

TEST_F(MidiComponentsTest, EachComponentPassesMakesOrTriggersWhatItsRuleSays)
{
    struct Case {
        const char* name;
        int typeId;
        std::function<void(MidiComponentsTest&, CInstCustom*, modeltest::CValueSource*, CMidiLog*)> run;
        std::vector<std::string> expected;
    };
    // Each case: the component, a MIDI source into its input 0, a log on its output 0 (Midi
    // outputs into the log's Midi input, trigger outputs into its trigger inputs 1 to 5).
    const Case cases[] = {
        {"Filter passes channel 10 only", TypeId::MidiChannelFilter,
         [](MidiComponentsTest& t, CInstCustom* c, modeltest::CValueSource* midi, CMidiLog*) {
             t.Feed(c, 1, kIntPin)->m_int = 10;
             Send(midi, 5, 0x90, 10, 60, 100);
             Send(midi, 6, 0x90, 9, 61, 100);
             Send(midi, 7, 0xB0, 10, 7, 1);
         },
         {"midi 144 10 60 100", "midi 176 10 7 1"}},
        {"Filter unlinked passes nothing", TypeId::MidiChannelFilter,
         [](MidiComponentsTest&, CInstCustom*, modeltest::CValueSource* midi, CMidiLog*) {
             for (int ch = 1; ch <= 16; ++ch)
                 Send(midi, 5, 0x90, ch, 60, 100);
         },
         {}},
        {"Note Equal passes its note, any status", TypeId::NoteEqual,
         [](MidiComponentsTest& t, CInstCustom* c, modeltest::CValueSource* midi, CMidiLog*) {
             t.Feed(c, 1, kIntPin)->m_int = 64;
             Send(midi, 5, 0x90, 1, 64, 100);
             Send(midi, 6, 0x90, 1, 65, 100);
             Send(midi, 7, 0xA0, 3, 64, 20);
             Send(midi, 8, 0x80, 2, 64, 0);
         },
         {"midi 144 1 64 100", "midi 160 3 64 20", "midi 128 2 64 0"}},
        {"Pitch Bend centre, then a repeat", TypeId::MidiPitchBend,
         [](MidiComponentsTest& t, CInstCustom* c, modeltest::CValueSource* midi, CMidiLog* log) {
             Send(midi, 5, 0xE0, 1, 0, 0);  // 0: differs from the linked centre
             Send(midi, 6, 0xE0, 1, 0, 64);
             EXPECT_EQ(c->R2L_GetInt(7, 0), 8192);
             Send(midi, 8, 0xE0, 1, 0, 64);
             Send(midi, 9, 0x90, 1, 0, 0);
         },
         {"trigger 1", "trigger 1"}},
        {"Aftertouch on a change of pressure", TypeId::MidiAftertouch,
         [](MidiComponentsTest&, CInstCustom* c, modeltest::CValueSource* midi, CMidiLog*) {
             Send(midi, 5, 0xD0, 4, 30, 0);
             Send(midi, 6, 0xD0, 5, 30, 0);
             Send(midi, 7, 0xA0, 4, 31, 0);
             EXPECT_EQ(c->R2L_GetInt(8, 0), 30);
             EXPECT_EQ(c->R2L_GetFloat(8, 0), 30.0f);
         },
         {"trigger 1"}},
        {"Midi Chord: 100 notes 10 to 109", TypeId::MidiChord,
         [](MidiComponentsTest&, CInstCustom*, modeltest::CValueSource* midi, CMidiLog* log) {
             Send(midi, 55, 0x90, 3, 60, 99);
             Send(midi, 56, 0xB0, 3, 60, 99);
             const std::vector<std::string> got = log->Log();
             ASSERT_EQ(got.size(), 100u);
             for (int k = 0; k < 100; ++k) {
                 EXPECT_EQ(got[k], "midi 144 3 " + std::to_string(10 + k) + " 99");
                 EXPECT_EQ(log->ids[k], 55);
             }
             log->Clear();
         },
         {}},
        {"MIDI Splitter triggers its outputs in order", TypeId::MidiSplitter,
         [](MidiComponentsTest& t, CInstCustom* c, modeltest::CValueSource* midi, CMidiLog* log) {
             for (int k = 1; k < 5; ++k)
                 t.Watch(c, k, k + 1, log);
             Send(midi, 5, 0xB0, 16, 7, 127);
             const int want[] = {0xB0, 16, 7, 127};
             for (int k = 0; k < 4; ++k)
                 EXPECT_EQ(c->R2L_GetInt(6, short(k)), want[k]);
         },
         {"trigger 1", "trigger 2", "trigger 3", "trigger 4", "trigger 5"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        CInstCustom* c = Make(tc.typeId);
        ASSERT_NE(c, nullptr);
        auto* midi = Feed(c, 0, kMidiPin);
        CMidiLog* log = Watch(c, 0, c->GetOutput(0)->GetTypeId() == CT_MIDI ? 0 : 1);
        tc.run(*this, c, midi, log);
        EXPECT_EQ(log->Log(), tc.expected);
    }
}

TEST_F(MidiComponentsTest, PitchBendFollowsTheLinksOfItsInput)
{
    auto* bend = Make(TypeId::MidiPitchBend);
    EXPECT_EQ(bend->R2L_GetInt(1, 0), 8192);
    auto* midi = Feed(bend, 0, kMidiPin);
    Send(midi, 2, 0xE0, 1, 5, 0);
    EXPECT_EQ(bend->R2L_GetInt(3, 0), 5);
    Feed(bend, 0, kMidiPin);  // a second link: the centre again
    EXPECT_EQ(bend->R2L_GetInt(4, 0), 8192);
    Send(midi, 5, 0xE0, 1, 5, 0);
    // Every link taken away: 0.
    Unlink(bend->GetInput(0)->GetLink(0));
    EXPECT_EQ(bend->R2L_GetInt(6, 0), 8192);
    Unlink(bend->GetInput(0)->GetLink(0));
    EXPECT_EQ(bend->R2L_GetInt(7, 0), 0);
}

TEST_F(MidiComponentsTest, ControlChangeTriggersTheValueOnlyWhenItChanges)
{
    auto* cc = Make(TypeId::MidiControlChange);
    Feed(cc, 1, kIntPin)->m_int = 7;
    auto* midi = Feed(cc, 0, kMidiPin);
    CMidiLog* log = Watch(cc, 0, 1);
    Watch(cc, 1, 2, log);
    Send(midi, 5, 0xB0, 1, 7, 90);
    Send(midi, 6, 0xB0, 2, 7, 90);
    Send(midi, 7, 0xB0, 2, 8, 91);  // another controller
    Send(midi, 8, 0x90, 2, 7, 91);  // not a control change
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 1", "trigger 2", "trigger 2"}));
    EXPECT_EQ(cc->R2L_GetInt(9, 0), 90);
    EXPECT_EQ(cc->R2L_GetFloat(9, 1), 90.0f);
}

TEST_F(MidiComponentsTest, MidiEventSendsItsInputsOnATriggerOfInput4Only)
{
    auto* ev = Make(TypeId::MidiEvent);
    const int values[] = {0x90, 2, 61, 77};
    for (int k = 0; k < 4; ++k)
        Feed(ev, k, kIntPin)->m_int = values[k];
    auto* trigger = Feed(ev, 4, kTriggerPin);
    CMidiLog* log = Watch(ev, 0);
    for (int k = 0; k < 4; ++k)
        ev->L2R_TriggerId(10 + k, short(k));
    Fire(trigger, 42);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"midi 144 2 61 77"}));
    EXPECT_EQ(log->ids, (std::vector<int>{42}));
}

TEST_F(MidiComponentsTest, XMidiOutHandsEveryMessageToTheHost)
{
    std::vector<std::string> host;
    engine.m_hostMidiSink = [&](int status, int channel, int d1, int d2) {
        host.push_back(std::to_string(status) + " " + std::to_string(channel) + " " + std::to_string(d1) + " " +
                       std::to_string(d2));
    };
    auto* out = Make(TypeId::XMidiOut);
    auto* midi = Feed(out, 0, kMidiPin);
    Send(midi, 5, 0x90, 1, 60, 100);
    Send(midi, 6, 0xE0, 16, 0, 64);
    EXPECT_EQ(host, (std::vector<std::string>{"144 1 60 100", "224 16 0 64"}));
    engine.m_hostMidiSink = nullptr;
}

TEST_F(MidiComponentsTest, NoteToIntParsesNoteNames)
{
    const std::pair<const char*, int> names[] = {
        {" c#4 ", 73}, {"C3", 60}, {"A3", 69}, {"G8", 127}, {"H3", 60}, {"C", 0}, {"Bb3", 71},
        {"", 0},       {"a-1", 45}, {"C#34", 61}, {"e9", 4},  {"\tF2\r\n", 53},
    };
    for (const auto& [text, note] : names)
        EXPECT_EQ(CInstNoteToInt::ParseNoteName(text), note) << "'" << text << "'";
}

TEST_F(MidiComponentsTest, NoteToIntParsesOnANewCallIdAndOnceOnTheFirstRead)
{
    // Outside any module: a link sends it no trigger, so the first read is the first parse.
    auto* n2i = new CInstNoteToInt(nullptr, nullptr, GetSymbol(TypeId::NoteToInt), 2, 3);
    Schematic().AddComponent(n2i);
    auto* name = Feed(n2i, 0, kStringPin);
    CMidiLog* log = Watch(n2i, 0, 1);
    name->m_string = "A3";
    EXPECT_EQ(n2i->R2L_GetInt(1, 0), 69);
    name->m_string = "C3";
    EXPECT_EQ(n2i->R2L_GetInt(2, 0), 69);  // later reads do not parse
    n2i->L2R_TriggerId(50, 0);
    EXPECT_EQ(n2i->R2L_GetInt(3, 0), 60);
    name->m_string = "G8";
    n2i->L2R_TriggerId(50, 0);  // the same call id: no parse, no trigger
    EXPECT_EQ(n2i->R2L_GetInt(4, 0), 60);
    n2i->L2R_TriggerId(51, 0);
    EXPECT_EQ(n2i->R2L_GetInt(5, 0), 127);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 1", "trigger 1"}));
    EXPECT_EQ(log->ids, (std::vector<int>{50, 51}));
}

TEST_F(MidiComponentsTest, NoteToIntInTheEngineParsesWhenLinkedAndForgetsWhenUnlinked)
{
    auto* n2i = Make(TypeId::NoteToInt);
    auto* name = new modeltest::CValueSource(&engine, module, sourceSymbol.get(), 0, 0);
    Schematic().AddComponent(name);
    name->m_string = "E4";
    Connect(name, kStringPin, n2i, 0);  // the link's trigger parses
    EXPECT_EQ(n2i->R2L_GetInt(1, 0), 76);
    Unlink(n2i->GetInput(0)->GetLink(0));
    EXPECT_EQ(n2i->R2L_GetInt(2, 0), 0);
}

TEST_F(MidiComponentsTest, MidiMonoKeepsTheLastHeldNote)
{
    auto* mono = Make<CInstMidiMono>(TypeId::MidiMono);
    auto* midi = Feed(mono, 0, kMidiPin);
    CMidiLog* log = Watch(mono, 0, 1);
    Watch(mono, 1, 2, log);
    Watch(mono, 2, 3, log);
    struct Step {
        SMsg msg;
        int note, held;
        bool fires;
    };
    const Step steps[] = {
        {{0x90, 1, 60, 100}, 60, 1, true},  {{0x90, 1, 64, 100}, 64, 2, true},
        {{0x90, 2, 67, 100}, 67, 3, true},  {{0x90, 1, 67, 90}, 67, 3, false},  // already held
        {{0x80, 1, 67, 0}, 64, 2, true},    {{0x90, 1, 60, 0}, 64, 1, true},    // velocity 0 releases
        {{0x80, 1, 50, 0}, 64, 1, false},   {{0xB0, 1, 64, 0}, 64, 1, false},
        {{0x80, 1, 64, 0}, 64, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.msg.data1);
        log->Clear();
        Send(midi, NewRequestId(), s.msg.status, s.msg.channel, s.msg.data1, s.msg.data2);
        EXPECT_EQ(mono->R2L_GetInt(1, 0), s.note);
        EXPECT_EQ(mono->R2L_GetInt(1, 1), s.held);
        EXPECT_EQ(mono->R2L_GetFloat(1, 1), float(s.held));
        const std::vector<std::string> all{"trigger 1", "trigger 2", "trigger 3"};
        EXPECT_EQ(log->Log(), s.fires ? all : std::vector<std::string>());
    }
    // The frequency: the note table over half the sample rate (the engine's, 44100 here).
    EXPECT_FLOAT_EQ(mono->R2L_GetFloat(1, 2), float(440.0 * std::pow(2.0, (64 - 69) / 12.0) / 22050.0));
    EXPECT_FLOAT_EQ(mono->R2L_GetFloat(1, 2), float(g_noteTable[64] / (GetSampleRate() / 2.0)));
    EXPECT_FALSE(mono->TriggerOnLink(0));
}

TEST_F(MidiComponentsTest, MidiBufferFlushesInOrderThenSaysDone)
{
    auto* buffer = Make<CInstMidiBuffer>(TypeId::MidiBuffer);
    auto* midi = Feed(buffer, 0, kMidiPin);
    CMidiLog* log = Watch(buffer, 0);
    Watch(buffer, 1, 1, log);
    Send(midi, 5, 0x90, 1, 60, 100);
    Send(midi, 6, 0x90, 2, 64, 90);
    Send(midi, 7, 0x80, 1, 60, 0);
    EXPECT_TRUE(log->Log().empty());
    buffer->L2R_TriggerId(20, 1);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"midi 144 1 60 100", "midi 144 2 64 90", "midi 128 1 60 0",
                                                    "trigger 1"}));
    log->Clear();
    buffer->L2R_TriggerId(21, 1);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 1"}));
    log->Clear();
    Send(midi, 8, 0x90, 1, 61, 100);
    buffer->L2R_TriggerId(22, 2);  // Clear: silent
    EXPECT_TRUE(log->Log().empty());
    EXPECT_EQ(buffer->GetHeldCount(), 0);
    buffer->L2R_TriggerId(23, 1);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 1"}));
}

TEST_F(MidiComponentsTest, NoteEventSendsOnThenOffFromItsOwnThread)
{
    auto* ev = Make<CInstNoteEvent>(TypeId::NoteEvent);
    const int values[] = {3, 62, 88, 5};
    for (int k = 0; k < 4; ++k)
        Feed(ev, k, kIntPin)->m_int = values[k];
    ev->Evaluate();
    CMidiLog* log = Watch(ev, 0);
    ev->L2R_TriggerId(NewRequestId(), 4);
    ev->WaitForWorkers();
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"midi 144 3 62 88", "midi 128 3 62 0"}));
    ASSERT_EQ(log->ids.size(), 2u);
    EXPECT_NE(log->ids[0], log->ids[1]);
}

// A Note Event deleted while its notes sound ends them at once: its destructor wakes the
// workers, each sends its note-off through the output, and the deletion waits for them; also
// when it is deleted as an edit deletes, holding the graph guard and the engine lock that the
// workers take to send.
TEST_F(MidiComponentsTest, NoteEventDeletedMidNoteSendsItsNoteOffsAtOnce)
{
    struct Case {
        const char* name;
        bool guard, engineLock;
    } cases[] = {{"no lock", false, false}, {"engine lock", false, true}, {"guard and engine lock", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ev = Make<CInstNoteEvent>(TypeId::NoteEvent);
        Feed(ev, 3, kIntPin)->m_int = 60000;  // a minute: only the deletion ends it
        Feed(ev, 1, kIntPin)->m_int = 70;
        Feed(ev, 2, kIntPin)->m_int = 90;
        ev->Evaluate();
        CMidiLog* log = Watch(ev, 0);
        ev->L2R_TriggerId(NewRequestId(), 4);
        ev->L2R_TriggerId(NewRequestId(), 4);  // two overlapping notes
        while (log->Log().size() < 2)
            SleepMs(1);
        {
            std::unique_ptr<CGraphLockGuard> guard(c.guard ? new CGraphLockGuard : nullptr);
            std::unique_ptr<CEngineLockGuard> lock(c.engineLock ? new CEngineLockGuard : nullptr);
            Schematic().RemoveComponent(ev);
            delete ev;  // wakes both workers and waits for their note-offs
        }
        const std::vector<std::string> onsThenOffs{"midi 144 0 70 90", "midi 144 0 70 90", "midi 128 0 70 0",
                                                   "midi 128 0 70 0"};
        EXPECT_EQ(log->Log(), onsThenOffs);
    }
}

// Workers that get the graph guard only once their Note Event is being deleted send nothing: the
// note-ons they had not sent would never end. This thread holds the guard from the triggers to
// the deletion, as an edit that triggers and then deletes would.
TEST_F(MidiComponentsTest, NoteEventDeletedBeforeItsWorkersSentSendsNothing)
{
    auto* ev = Make<CInstNoteEvent>(TypeId::NoteEvent);
    Feed(ev, 1, kIntPin)->m_int = 70;
    Feed(ev, 2, kIntPin)->m_int = 90;
    ev->Evaluate();
    CMidiLog* log = Watch(ev, 0);
    {
        CGraphLockGuard guard;
        ev->L2R_TriggerId(NewRequestId(), 4);
        ev->L2R_TriggerId(NewRequestId(), 4);
        Schematic().RemoveComponent(ev);
        delete ev;  // lets the guard go while it waits for both workers
    }
    EXPECT_EQ(log->Log(), std::vector<std::string>());
}

// Counts the note-ons and note-offs reaching it into counters that outlive it.
class CNoteCounter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int, int status, int, int, int, short) override { ++(status == 0x90 ? *ons : *offs); }
    std::atomic<int>* ons = nullptr;
    std::atomic<int>* offs = nullptr;
};

// An engine that closes while a Note Event's notes sound ends them at once, before the first
// component goes, so each note-off still reaches what the output links to (here a component
// that goes before the Note Event); the close does not wait out the notes.
TEST_F(MidiComponentsTest, ClosingAnEngineEndsTheNotesSoundingAtOnce)
{
    auto own = std::make_unique<CSynth>();
    CInstModule* root = own->m_pRootModule;
    auto link = [&](CInstCustom* a, int k, CInstCustom* b, int m) {
        CLink* l = new CLink(root);
        l->SetStartConnector(a->GetOutput(k));
        l->SetEndConnector(b->GetInput(m));
        root->GetSchematic()->AddLink(l);
    };
    // The counter lies first in the schematic, so it goes first when the design goes down.
    std::atomic<int> ons{0}, offs{0};
    auto* counter = new CNoteCounter(own.get(), root, logSymbol.get(), 0, 0);
    counter->ons = &ons;
    counter->offs = &offs;
    root->GetSchematic()->AddComponent(counter);
    auto* ev = dynamic_cast<CInstNoteEvent*>(root->CreateInst(own.get(), root, TypeId::NoteEvent, 2, 3));
    ASSERT_NE(ev, nullptr);
    root->GetSchematic()->AddComponent(ev);
    for (int input : {1, 3}) {
        auto* value = new modeltest::CValueSource(own.get(), root, sourceSymbol.get(), 0, 0);
        value->m_int = input == 1 ? 64 : 600000;  // note 64 for ten minutes
        root->GetSchematic()->AddComponent(value);
        link(value, kIntPin, ev, input);
    }
    ev->Evaluate();
    link(ev, 0, counter, 0);
    for (int k = 0; k < 3; ++k)
        ev->L2R_TriggerId(own->NewCallId(), 4);
    ASSERT_TRUE(zvtest::WaitFor([&] { return ons == 3; })) << "note-ons sent: " << ons.load();
    const long long start = HighResCounter();
    {
        CGraphLockGuard guard;  // closed from an event, as the window closes a document
        own.reset();
    }
    const double seconds = double(HighResCounter() - start) / double(HighResFrequency());
    EXPECT_EQ(offs, 3);
    // The failure this guards against is waiting out the notes: half of them is far more than
    // any machine takes to wake a thread.
    EXPECT_LT(seconds, 300.0);
}

// A note asleep is woken by nothing but its own end: not by the notes of other Note Events
// that end meanwhile, nor by another Note Event deleted while its notes sound. Waking every
// note asleep at every note's end costs each of them a thread switch, the more the more notes
// sound at once. The gate counts the waits that returned before their time unasked.
TEST_F(MidiComponentsTest, ANoteAsleepIsWokenByNothingButItsOwnEnd)
{
    const std::shared_ptr<CWorkerGate> gate = WorkerGateOf(&engine);
    auto noteEvent = [&](int note, int duration) {
        auto* ev = Make<CInstNoteEvent>(TypeId::NoteEvent);
        Feed(ev, 1, kIntPin)->m_int = note;
        Feed(ev, 2, kIntPin)->m_int = 100;
        Feed(ev, 3, kIntPin)->m_int = duration;
        ev->Evaluate();
        return ev;
    };
    auto* held = noteEvent(70, 600000);  // ten minutes: only its deletion ends it
    CMidiLog* heldLog = Watch(held, 0);
    held->L2R_TriggerId(NewRequestId(), 4);
    ASSERT_TRUE(zvtest::WaitFor([&] { return gate->Sleeping() == 1; }));

    // Eight Note Events of 1 ms notes, each into a Midi Mono of its own, fired together again
    // and again: their notes sleep and end beside one another and beside the held note.
    std::vector<CInstNoteEvent*> events;
    for (int k = 0; k < 8; ++k) {
        events.push_back(noteEvent(40 + k, 1));
        Connect(events.back(), 0, Make<CInstMidiMono>(TypeId::MidiMono), 0);
    }
    for (int round = 0; round < 25; ++round) {
        {
            CGraphLockGuard guard;
            for (CInstNoteEvent* ev : events)
                ev->L2R_TriggerId(NewRequestId(), 4);
        }
        for (CInstNoteEvent* ev : events)
            ev->WaitForWorkers();
    }
    // Another Note Event deleted while two notes of its own sleep, as an edit deletes.
    auto* gone = noteEvent(50, 600000);
    gone->L2R_TriggerId(NewRequestId(), 4);
    gone->L2R_TriggerId(NewRequestId(), 4);
    ASSERT_TRUE(zvtest::WaitFor([&] { return gate->Sleeping() == 3; }));
    {
        CGraphLockGuard guard;
        CEngineLockGuard lock;
        Schematic().RemoveComponent(gone);
        delete gone;
    }
    EXPECT_EQ(gate->EarlyWakeUps(), 0) << "waits that returned before their time unasked";
    EXPECT_EQ(gate->Sleeping(), 1);
    EXPECT_EQ(heldLog->Log(), std::vector<std::string>{"midi 144 0 70 100"}) << "the held note sounds on";

    Schematic().RemoveComponent(held);
    delete held;  // ends its note at once
    EXPECT_EQ(heldLog->Log(), (std::vector<std::string>{"midi 144 0 70 100", "midi 128 0 70 0"}));
    EXPECT_EQ(gate->EarlyWakeUps(), 0);
}

// Chords of three Note Events; the other cases play a quarter as many. A chord costs a few
// thread starts and wake-ups (a quarter to half a millisecond on a virtual machine), an
// instrumented one ten times as much: there a data race shows in the first chords anyway.
#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
const int kChords = 1000;
#else
const int kChords = 20000;
#endif

// N Note Events (duration 0, notes 40, 41, ...) fired together by one trigger, every one linked
// into one Midi Mono: a chord whose workers send their note-ons and note-offs into the same note
// stack at once. After every worker of a chord has ended no note may be held, or a monophonic
// voice behind the Midi Mono drones. With the keyboard, this thread plays the GUI thread meanwhile,
// sending a note of its own into the Midi Mono under the graph guard as the PC keyboard's notes
// arrive. Chords are counted, not stopped at: a lost note shows in a few chords of thousands.
TEST_F(MidiComponentsTest, ChordsOfNoteEventsIntoOneMidiMonoLeaveNoNoteHeld)
{
    struct Case {
        int events;
        bool keyboard;
        int chords;
    } cases[] = {{3, false, kChords}, {4, false, kChords / 4}, {3, true, kChords / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.events) + (c.keyboard ? " events, keyboard" : " events"));
        auto* mono = Make<CInstMidiMono>(TypeId::MidiMono);
        CMidiLog* changes = Watch(mono, 1, 1);  // one trigger of "N" per change of the stack
        modeltest::CValueSource* keyboard = Feed(mono, 0, kMidiPin);
        modeltest::CValueSource* trigger = nullptr;
        std::vector<CInstNoteEvent*> events;
        for (int k = 0; k < c.events; ++k) {
            auto* ev = Make<CInstNoteEvent>(TypeId::NoteEvent);
            Feed(ev, 0, kIntPin)->m_int = 1;
            Feed(ev, 1, kIntPin)->m_int = 40 + k;
            Feed(ev, 2, kIntPin)->m_int = 100;
            Feed(ev, 3, kIntPin)->m_int = 0;
            ev->Evaluate();
            if (!trigger)
                trigger = Feed(ev, 4, kTriggerPin);
            else
                Connect(trigger, kTriggerPin, ev, 4);
            ev->WaitForWorkers();  // the note the new link fired went nowhere
            Connect(ev, 0, mono, 0);
            events.push_back(ev);
        }
        const size_t changesPerChord = size_t(2 * c.events + (c.keyboard ? 2 : 0));
        int held = 0;
        int lost = 0;
        for (int chord = 0; chord < c.chords; ++chord) {
            {
                CGraphLockGuard guard;
                Fire(trigger, NewRequestId());
            }
            if (c.keyboard) {
                CGraphLockGuard guard;
                Send(keyboard, NewRequestId(), 0x90, 1, 60, 100);
                Send(keyboard, NewRequestId(), 0x80, 1, 60, 0);
            }
            for (CInstNoteEvent* ev : events)
                ev->WaitForWorkers();
            CGraphLockGuard guard;
            if (mono->GetHeldCount() != 0) {
                ++held;
                for (int k = 0; k < c.events; ++k)  // the next chord starts from silence
                    Send(keyboard, NewRequestId(), 0x80, 1, 40 + k, 0);
            }
            if (changes->Log().size() != changesPerChord)
                ++lost;
            changes->Clear();
        }
        EXPECT_EQ(held, 0) << "chords of " << c.chords << " that left a note held";
        EXPECT_EQ(lost, 0) << "chords of " << c.chords << " whose notes did not each change the stack";
    }
}

}  // namespace
