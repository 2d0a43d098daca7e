// "MidiToVoices" (the voice limit, the held notes, the triggers and the dump) and "Voices to
// Poly" (no voice without a running section, the frequency written into the lane, free lanes
// shared, the sections compiled by its build), alone and one after the other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "components/stream/voices/InstPolyToMono.h"
#include "components/stream/voices/InstVoiceEvents.h"
#include "engine/Synth.h"
#include "model/SharedRecords.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

// Logs the voice events (note, velocity) and the triggers reaching its Voices input.
class CVoiceLog : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_VoiceOn(int, CVoiceEvent* voice, short) override
    {
        auto* event = dynamic_cast<CControllerValue*>(voice);
        ASSERT_NE(event, nullptr);
        m_log.push_back("voice " + std::to_string(event->m_note));
        m_velocities.push_back(event->m_velocity);
    }
    void L2R_TriggerId(int, short) override { m_log.push_back("trigger"); }
    std::vector<std::string> m_log;
    std::vector<float> m_velocities;
};

class VoiceEventsTest : public CodeBuildFixture {
protected:
    VoiceEventsTest()
        : midiToVoicesSymbol(modeltest::MakeSymbol(993, {{CT_MIDI, 0, 1}, {CT_INT, 0, 3}}, {{CT_VOICES, 4, 1}})),
          voicesToPolySymbol(modeltest::MakeSymbol(994, {{CT_VOICES, 0, 1}}, {{CT_POLY, 4, 1}})),
          intSymbol(modeltest::MakeSymbol(995, {}, {{CT_INT, 4, 1}})),
          logSymbol(modeltest::MakeSymbol(996, {{CT_VOICES, 0, 1}}, {})),
          polyToMonoSymbol(polytest::PolyToMonoSymbol()),
          voiceSymbol(polytest::VoiceSymbol())
    {
    }

    CInstMidiToVoices* AddMidiToVoices(int limit)
    {
        auto* nv = Add(new modeltest::CValueSource(&engine, Root(), intSymbol.get(), 0, 0));
        nv->m_int = limit;
        auto* m2v = Add(new CInstMidiToVoices(&engine, Root(), midiToVoicesSymbol.get(), 0, 0));
        Connect(nv, 0, m2v, 1);
        return m2v;
    }
    // Voices to Poly -> a pass-through voice -> Poly to Mono -> the output device (running
    // unless told otherwise), compiled by the engine's rebuild when build is set.
    void BuildSection(bool running = true, bool build = true)
    {
        v2p = Add(new CInstVoicesToPoly(&engine, Root(), voicesToPolySymbol.get(), 0, 0));
        auto* voice = Add(new CCodeComponent(&engine, Root(), voiceSymbol.get(), "movaps xmm0,in0;movaps out0,xmm0;"));
        sink = Add(new CInstPolyToMono(&engine, Root(), polyToMonoSymbol.get(), 0, 0));
        output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
        output->m_selected = running;
        Connect(v2p, 0, voice, 0);
        Connect(voice, 0, sink, 0);
        Connect(sink, 0, output, 0);
        Activate(output);
        if (build)
            engine.RebuildCode(false);
    }
    void Voice(int note, int velocity = 100)
    {
        CControllerValue event(note, velocity);
        v2p->L2R_VoiceOn(engine.NewCallId(), &event, 0);
    }
    float Frequency(int process, int lane) const
    {
        return reinterpret_cast<const float*>(v2p->GetProcess(process)->GetData() + v2p->R2L_GetOffset(0))[lane];
    }

    std::unique_ptr<CSymbol> midiToVoicesSymbol;
    std::unique_ptr<CSymbol> voicesToPolySymbol;
    std::unique_ptr<CSymbol> intSymbol;
    std::unique_ptr<CSymbol> logSymbol;
    std::unique_ptr<CSymbol> polyToMonoSymbol;
    std::unique_ptr<CSymbol> voiceSymbol;
    CInstVoicesToPoly* v2p = nullptr;
    CInstPolyToMono* sink = nullptr;
    polytest::CRunningOutput* output = nullptr;
};

}  // namespace

TEST_F(VoiceEventsTest, MidiToVoicesSendsAtMostNVVoiceEventsInItsLife)
{
    CInstMidiToVoices* m2v = AddMidiToVoices(2);
    auto* log = Add(new CVoiceLog(&engine, Root(), logSymbol.get(), 0, 0));
    Connect(m2v, 0, log, 0);
    struct Step {
        int status, note, velocity;
        std::vector<std::string> log;  // what reaches the receiver
        int notes;                     // held-note records afterwards
    };
    const Step steps[] = {
        {0x90, 60, 127, {"voice 60", "trigger"}, 1},
        {0x93, 60, 64, {"voice 60", "trigger"}, 2},  // any channel; the same note twice
        {0x90, 64, 90, {"trigger"}, 3},              // the limit is reached
        {0x80, 60, 0, {"trigger"}, 1},               // every record of the note goes
        {0x8F, 64, 0, {"trigger"}, 0},
        {0x90, 65, 0, {"trigger"}, 1},               // velocity 0 is a note-on here
        {0x80, 70, 0, {"trigger"}, 1},               // a note not held
        {0xB0, 64, 127, {}, 1},                      // other messages: nothing
        {0xE0, 0, 64, {}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("status " + std::to_string(s.status) + " note " + std::to_string(s.note));
        log->m_log.clear();
        m2v->L2R_MidiEvent(engine.NewCallId(), s.status, 1, s.note, s.velocity, 0);
        EXPECT_EQ(log->m_log, s.log);
        EXPECT_EQ(m2v->GetNoteCount(), s.notes);
    }
    EXPECT_EQ(m2v->GetVoiceCount(), 2);
    ASSERT_EQ(log->m_velocities.size(), 2u);
    EXPECT_FLOAT_EQ(log->m_velocities[0], 1.0f);
    EXPECT_FLOAT_EQ(log->m_velocities[1], 64.0f / 127.0f);

    m2v->L2R_MidiEvent(engine.NewCallId(), 0x90, 1, 67, 100, 0);
    EXPECT_EQ(m2v->R2L_GetString(engine.NewCallId(), 0, nullptr),
              CString("***** Voices *****\r\n60\r\n60\r\n***** Notes *****\r\n65\r\n67\r\n"));

    // Without a limit linked no voice is ever sent.
    auto* unlimited = Add(new CInstMidiToVoices(&engine, Root(), midiToVoicesSymbol.get(), 0, 0));
    unlimited->L2R_MidiEvent(engine.NewCallId(), 0x90, 1, 60, 100, 0);
    EXPECT_EQ(unlimited->GetVoiceCount(), 0);
    EXPECT_EQ(unlimited->R2L_GetString(0, 0, nullptr), CString("***** Voices *****\r\n***** Notes *****\r\n60\r\n"));
}

TEST_F(VoiceEventsTest, VoicesToPolyIgnoresEventsWithoutARunningSection)
{
    struct Case {
        const char* name;
        bool running;
        bool build;
    };
    for (const Case& c : {Case{"before any build", true, false}, Case{"section not running", false, true}}) {
        SCOPED_TRACE(c.name);
        BuildSection(c.running, c.build);
        Voice(60);
        Voice(61);
        EXPECT_EQ(v2p->GetProcessCount(), 0);
        EXPECT_EQ(sink->GetProcessCount(), 0);
    }
    // Events of another kind are ignored even with a running section.
    BuildSection();
    CVoiceEvent other;
    v2p->L2R_VoiceOn(engine.NewCallId(), &other, 0);
    EXPECT_EQ(v2p->GetProcessCount(), 0);
}

TEST_F(VoiceEventsTest, VoicesShareTheFreeLanesAndSoundWithTheirFrequency)
{
    BuildSection();
    EXPECT_EQ(v2p->GetSectionCount(), 1);
    Voice(69, 127);
    ASSERT_EQ(v2p->GetProcessCount(), 1);
    EXPECT_EQ(GetSampleRate(), 44100.0);
    EXPECT_EQ(Bits(Frequency(0, 0)), Bits(float(440.0 / 22050.0)));
    EXPECT_EQ(v2p->GetProcess(0)->m_laneNotes[0], 69);
    EXPECT_EQ(v2p->GetProcess(0)->m_laneVelocities[0], 127);
    Voice(57, 64);
    Voice(81);
    Voice(69);  // a voice event is a voice, even of a sounding note
    EXPECT_EQ(v2p->GetProcessCount(), 1);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FALSE(v2p->GetProcess(0)->m_laneFree[lane]) << "lane " << lane;
    EXPECT_EQ(v2p->GetProcess(0)->m_laneVelocities[1], 64);
    EXPECT_FLOAT_EQ(Frequency(0, 1), float(220.0 / 22050.0));
    EXPECT_FLOAT_EQ(Frequency(0, 2), float(880.0 / 22050.0));
    Voice(60);
    ASSERT_EQ(v2p->GetProcessCount(), 2);
    EXPECT_EQ(v2p->GetProcess(1)->m_laneNotes[0], 60);
    EXPECT_EQ(sink->GetProcessCount(), 2);

    // The rebuild compiled the section: the mono output sums the lanes' frequencies.
    output->RunSampleRoutine(0);
    const float sum = Frequency(0, 0) + Frequency(0, 1) + Frequency(0, 2) + Frequency(0, 3) + Frequency(1, 0);
    EXPECT_NEAR(output->GetOutValue(0)[0], sum, 1e-6);

    // All notes off releases every lane; nothing else ends a voice.
    v2p->L2R_MidiAllNotesOff(engine.NewCallId(), 0);
    engine.AdvanceSoundProcesses(1);
    EXPECT_EQ(v2p->GetProcessCount(), 0);
}

TEST_F(VoiceEventsTest, MidiNotesBecomeVoicesThroughBothComponents)
{
    BuildSection();
    CInstMidiToVoices* m2v = AddMidiToVoices(3);
    Connect(m2v, 0, v2p, 0);
    for (int note : {60, 62, 64, 65, 67})
        m2v->L2R_MidiEvent(engine.NewCallId(), 0x90, 1, note, 100, 0);
    ASSERT_EQ(v2p->GetProcessCount(), 1);
    const CSoundProcess* process = v2p->GetProcess(0);
    EXPECT_EQ((std::vector<int>{process->m_laneNotes[0], process->m_laneNotes[1], process->m_laneNotes[2]}),
              (std::vector<int>{60, 62, 64}));
    EXPECT_TRUE(process->m_laneFree[3]);
    EXPECT_EQ(process->m_laneVelocities[0], 100);
}
