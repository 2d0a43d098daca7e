// MIDI input arriving on the MIDI thread while the GUI thread edits the selection, reopens
// the devices and adds and deletes MIDI components: every message enters the component graph
// on the GUI thread, and nothing the two threads share is touched without order. Run this test
// under ThreadSanitizer (a build with -fsanitize=thread) to check the second half.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/runtime/MidiTestSupport.h"

using namespace miditest;

namespace {

class MidiThreadTest : public MidiFixture {};

TEST_F(MidiThreadTest, InputFromTheMidiThreadReachesComponentsOnlyOnTheGuiThread)
{
    midi.SetInputs({"Keys A", "Keys B"});
    midi.SetOutputs({"Synth A", "Synth B"});
    // What output 1 sends comes back on input 1: MIDI Out is written from the GUI thread
    // while the MIDI thread delivers that echo.
    midi.SetLoopback(true);

    CInstMidiIn* in = MakeMidiIn();
    CInstMidiOut* out = MakeMidiOut();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, out);
    Connect(in, rec);
    in->ToggleRow(1);
    out->ToggleRow(1);
    CInstMidiIn* echo = MakeMidiIn();
    CMidiRecorder* echoRec = MakeRecorder();
    Connect(echo, echoRec);
    echo->ToggleRow(2);

    // About the densest stream a MIDI cable carries, for a fraction of a second.
    const int kNotes = 1000;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int k = 0; k < kNotes; ++k) {
            midi.Feed(0, Pack(0x90, k & 0x7F, 100));
            midi.Feed(0, Pack(0xA0, k & 0x7F, 10));  // dropped by the receiver
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        fed = true;
    });

    const std::thread::id gui = std::this_thread::get_id();
    for (int round = 0; !fed || round < 60; ++round) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        RunPostedWork();
        switch (round % 6) {
        case 0:
            in->ToggleRow(1);  // off: the device stays open, its messages find no component
            break;
        case 1:
            in->ToggleRow(1);  // on again
            break;
        case 2:
            ReopenMidiDevices(engine);  // every device closed and opened again
            break;
        case 3: {
            CInstMidiIn* extra = MakeMidiIn();  // cannot take device 0 while `in` holds it
            extra->ToggleRow(1);
            Root()->GetSchematic()->RemoveComponent(extra);
            delete extra;
            break;
        }
        case 4:
            out->ToggleRow(1);
            break;
        default:
            out->ToggleRow(1);
            break;
        }
    }
    feeder.join();
    midi.Flush();
    RunPostedWork();

    EXPECT_FALSE(rec->m_events.empty());
    EXPECT_LE(rec->m_events.size(), size_t(kNotes));
    EXPECT_FALSE(echoRec->m_events.empty());
    for (const SEvent& e : rec->m_events) {
        EXPECT_EQ(e.thread, gui);
        EXPECT_EQ(e.status, 0x90);
    }
    for (const SEvent& e : echoRec->m_events)
        EXPECT_EQ(e.thread, gui);
}

}  // namespace
