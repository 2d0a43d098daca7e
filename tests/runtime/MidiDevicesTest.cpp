// The MIDI device layer on the virtual MIDI system: the tables' open, reopen and close rules,
// the input filter, the hand-over to the GUI thread and sending.
#include "tests/runtime/MidiTestSupport.h"

using namespace miditest;

namespace {

// These tests drive the device layer in two ways: directly through the open, send and reopen
// calls, and through MIDI In and MIDI Out components whose rows are toggled. Results are checked
// on both sides, in the global device and receiver tables and in the virtual system's open counts
// and sent messages. An incoming message has to be fed, flushed and then delivered on the test's
// own thread before a recorder linked to the MIDI In shows it.
class MidiDevicesTest : public MidiFixture {
protected:
    // Three devices each way make 0 to 2 the valid indices and 3 the first one outside the system.
    // Tests that need another set of devices replace these lists themselves.
    MidiDevicesTest()
    {
        midi.SetInputs({"Keys A", "Keys B", "Keys C"});
        midi.SetOutputs({"Synth A", "Synth B", "Synth C"});
    }
};

// The packed value holds the status in its low byte, then data1, then data2: 0x90 with channel 0,
// 60 (0x3C) and 100 (0x64) gives 0x643C90. Out-of-range arguments are cut down, not refused: 200
// (0xC8) becomes 0x48, -1 becomes 0x7F and 0x140 becomes 0x40.
TEST(MidiShortMessage, MasksDataAndChannelIntoTheirBytes)
{
    struct Case {
        int command, channel, data1, data2;
        DWORD packed;
    } cases[] = {
        {0x90, 0, 60, 100, 0x643C90},
        {0x90, 15, 60, 100, 0x643C9F},
        {0x80, 16, 60, 0, 0x003C80},      // channel takes its low nibble only
        {0xB0, 3, 200, 255, 0x7F48B3},    // data masked to 7 bits: never a status byte
        {0xE0, 1, -1, 0x140, 0x407FE1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        CMidiShortMessage m(c.command, c.channel, c.data1, c.data2, 0);
        EXPECT_EQ(m.GetBytes(), c.packed);
        EXPECT_EQ(m.GetData1(), BYTE(c.packed >> 8));
        EXPECT_EQ(m.GetData2(), BYTE(c.packed >> 16));
    }
    // The other constructor takes an already packed message and a timestamp, as for input. Status
    // 0x92 splits into command 0x90 and channel 2, counted from 0 here.
    CMidiShortMessage received(0x7F3C92, 1234);
    EXPECT_EQ(received.GetCommand(), 0x90);
    EXPECT_EQ(received.GetChannel(), 2);
    EXPECT_EQ(received.GetData1(), 0x3C);
    EXPECT_EQ(received.GetData2(), 0x7F);
    EXPECT_EQ(received.GetTimestamp(), 1234u);
}

TEST_F(MidiDevicesTest, IndicesOutsideTheTablesOrTheSystemAreRefused)
{
    EXPECT_FALSE(OpenMidiInDevice(engine, 3));  // the system's count
    EXPECT_FALSE(OpenMidiOutDevice(engine, 3));
    EXPECT_FALSE(OpenMidiInDevice(engine, -1));
    // Sending checks its index too: -1 and 100 lie just outside the table on either side and give
    // false.
    EXPECT_FALSE(SendMidiShortMessage(-1, 0x90, 0, 60, 100));
    EXPECT_FALSE(SendMidiShortMessage(100, 0x90, 0, 60, 100));

    // A system with more than 100 devices: index 100 exists but the tables stop at 99.
    std::vector<CString> many(101, CString("Port"));
    midi.SetInputs(many);
    midi.SetOutputs(many);
    EXPECT_FALSE(OpenMidiInDevice(engine, 100));
    EXPECT_FALSE(OpenMidiOutDevice(engine, 100));
    EXPECT_TRUE(OpenMidiInDevice(engine, 99));
    EXPECT_TRUE(OpenMidiOutDevice(engine, 99));
    // Zero opens show that index 100 was turned down before the system was asked, although the
    // system has such a device.
    EXPECT_EQ(midi.InputOpenCount(100), 0);
    EXPECT_EQ(midi.OutputOpenCount(100), 0);
}

TEST_F(MidiDevicesTest, AnOpenInputIsNotOpenedAgainAndKeepsItsEngine)
{
    ASSERT_TRUE(OpenMidiInDevice(engine, 1));
    EXPECT_TRUE(midi.IsInputStarted(1));
    CSynth other;
    // Opening an input that is already open still counts as success, even for a different engine,
    // but the receiver stays bound to the engine that opened it first.
    EXPECT_TRUE(OpenMidiInDevice(&other, 1));
    EXPECT_EQ(midi.InputOpenCount(1), 1);
    EXPECT_EQ(g_midiInReceivers[1]->GetEngine(), engine);
    EXPECT_EQ(g_midiInReceivers[1]->GetDevice(), 1);
}

// A refused input is reported by a false result, while the first open of a refused output throws.
// The receiver and the device live in separate tables, so both slots are checked.
TEST_F(MidiDevicesTest, AnInputTheSystemRefusesLeavesBothSlotsEmpty)
{
    midi.SetInputOpenResult(0, midiport::kMidiErrAllocated);
    EXPECT_FALSE(OpenMidiInDevice(engine, 0));
    EXPECT_EQ(g_midiInReceivers[0], nullptr);
    EXPECT_EQ(g_midiInDevices[0], nullptr);
}

TEST_F(MidiDevicesTest, OutputsOpenOnceAndAListedOneIsClosedAndOpenedAgain)
{
    ASSERT_TRUE(OpenMidiOutDevice(engine, 2));
    EXPECT_EQ(midi.OutputOpenCount(2), 1);
    ASSERT_TRUE(OpenMidiOutDevice(engine, 2));
    EXPECT_EQ(midi.OutputOpenCount(2), 2);
    EXPECT_TRUE(midi.IsOutputOpen(2));

    // A listed device that cannot be opened again leaves the table.
    midi.SetOutputOpenResult(2, midiport::kMidiErrAllocated);
    // This failure takes the reopen path, which gives false. It also empties the slot, so the same
    // call below counts as a first open and throws.
    EXPECT_FALSE(OpenMidiOutDevice(engine, 2));
    EXPECT_EQ(g_midiOutDevices[2], nullptr);
    // The first open of a new device raises the system's failure to the caller.
    try {
        OpenMidiOutDevice(engine, 2);
        FAIL() << "no exception";
    } catch (const midi::CMIDIOutException& e) {
        EXPECT_EQ(e.GetCode(), midiport::kMidiErrAllocated);
        EXPECT_STREQ(e.what(), midiport::ErrorText(midiport::kMidiErrAllocated).c_str());
    }
    EXPECT_EQ(g_midiOutDevices[2], nullptr);
    // Sending on it gives false and sends nothing.
    EXPECT_FALSE(SendMidiShortMessage(2, 0x90, 0, 60, 100));
    EXPECT_TRUE(midi.Sent(2).empty());
}

TEST_F(MidiDevicesTest, SendingReportsFailuresAsFalse)
{
    ASSERT_TRUE(OpenMidiOutDevice(engine, 0));
    EXPECT_TRUE(SendMidiShortMessage(0, 0x90, 9, 60, 100));
    EXPECT_TRUE(SendMidiShortMessage(0, 0xC0, 9, 5, 0));
    midi.SetOutputSendResult(0, midiport::kMidiErrNoMemory);
    EXPECT_FALSE(SendMidiShortMessage(0, 0x80, 9, 60, 0));
    // Only the two accepted messages are recorded, and the refused 0x80 leaves no trace. Channel 9
    // goes straight into the low nibble, giving status bytes 0x99 and 0xC9.
    EXPECT_EQ(midi.Sent(0), (std::vector<DWORD>{0x643C99, 0x0005C9}));
}

TEST_F(MidiDevicesTest, OnlyNotesControllersPressureAndBendReachTheEngine)
{
    CInstMidiIn* in = MakeMidiIn();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, rec);
    // Row 0 of a MIDI In is the PC keyboard, so input device k sits on row k + 1. MIDI Out has no
    // such row, and its rows equal the device indices.
    in->ToggleRow(2);  // input device 1
    ASSERT_TRUE(in->IsSelected(2));

    // Five of these nine messages pass; 0xA0, 0xC0, 0xF8 and 0xFF are dropped. Events carry
    // channels counted from 1, so 0xB1 arrives as channel 2 and 0xEF as channel 16. A 0x90 with
    // velocity 0 stays a 0x90 and is not turned into a note-off.
    FeedAndDeliver(1, {Pack(0x80, 60, 64), Pack(0xA0, 60, 10), Pack(0x90, 61, 0), Pack(0xC0, 7, 0),
                       Pack(0xB1, 7, 100), Pack(0xF8, 0, 0), Pack(0xD2, 50, 0), Pack(0xFF, 0, 0),
                       Pack(0xEF, 0, 64)});
    std::vector<SEvent> expected = {
        {0x80, 1, 60, 64}, {0x90, 1, 61, 0}, {0xB0, 2, 7, 100}, {0xD0, 3, 50, 0}, {0xE0, 16, 0, 64},
    };
    EXPECT_EQ(rec->m_events, expected);
    // Delivered on this (the GUI) thread, each with its own call id.
    for (size_t k = 0; k < rec->m_events.size(); ++k) {
        EXPECT_EQ(rec->m_events[k].thread, std::this_thread::get_id());
        if (k > 0) {
            EXPECT_NE(rec->m_events[k].callId, rec->m_events[k - 1].callId);
        }
    }
}

TEST_F(MidiDevicesTest, MessagesWaitInTheRingUntilTheGuiThreadTakesThem)
{
    CInstMidiIn* in = MakeMidiIn();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, rec);
    in->ToggleRow(1);
    midi.Feed(0, Pack(0x90, 60, 100));
    midi.Flush();
    EXPECT_TRUE(rec->m_events.empty());  // nothing touches the graph on the MIDI thread
    // Running the posted work delivers the message and empties the ring, which is why the direct
    // delivery afterwards finds 0.
    EXPECT_EQ(RunPostedWork(), 1);
    ASSERT_EQ(rec->m_events.size(), 1u);
    EXPECT_EQ(DeliverMidiInput(), 0);
}

TEST_F(MidiDevicesTest, MessagesOfAClosedEngineAreDropped)
{
    // Allocated on the heap so that the engine can be deleted while its message is still waiting.
    // Delivery must then skip the message instead of reaching for the deleted engine.
    CSynth* other = new CSynth;
    ASSERT_TRUE(OpenMidiInDevice(other, 0));
    midi.Feed(0, Pack(0x90, 60, 100));
    midi.Flush();
    delete other;
    EXPECT_EQ(DeliverMidiInput(), 0);
}

TEST_F(MidiDevicesTest, ReopenWithoutAnEngineEmptiesEveryTable)
{
    ASSERT_TRUE(OpenMidiInDevice(engine, 0));
    ASSERT_TRUE(OpenMidiInDevice(engine, 2));
    ASSERT_TRUE(OpenMidiOutDevice(engine, 1));
    // With no engine there are no entries to open again, so the call only closes. Both the tables
    // and the virtual system are checked, since an emptied slot alone would not prove that the
    // device was closed.
    ReopenMidiDevices(nullptr);
    for (int k = 0; k < kMidiDeviceTableSize; ++k) {
        EXPECT_EQ(g_midiInReceivers[k], nullptr);
        EXPECT_EQ(g_midiInDevices[k], nullptr);
        EXPECT_EQ(g_midiOutDevices[k], nullptr);
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(midi.IsInputOpen(k));
        EXPECT_FALSE(midi.IsOutputOpen(k));
    }
}

TEST_F(MidiDevicesTest, ReopenOpensExactlyTheEnginesEntries)
{
    CInstMidiIn* in = MakeMidiIn();
    CInstMidiOut* out = MakeMidiOut();
    in->ToggleRow(1);   // input 0
    in->ToggleRow(3);   // input 2
    out->ToggleRow(1);  // output 1
    // Input 1 is open but no component holds it any more (its row was deselected).
    in->ToggleRow(2);
    // The second toggle deselects the row but does not close the device; the reopen does that.
    in->ToggleRow(2);
    ASSERT_FALSE(in->IsSelected(2));

    ReopenMidiDevices(engine);
    EXPECT_TRUE(midi.IsInputStarted(0));
    EXPECT_FALSE(midi.IsInputOpen(1));
    EXPECT_TRUE(midi.IsInputStarted(2));
    EXPECT_FALSE(midi.IsOutputOpen(0));
    EXPECT_TRUE(midi.IsOutputOpen(1));
    EXPECT_FALSE(midi.IsOutputOpen(2));
    // One open comes from the row toggle and one from the reopen, so devices still in use are
    // closed and opened afresh, not kept.
    EXPECT_EQ(midi.InputOpenCount(0), 2);
    EXPECT_EQ(midi.InputOpenCount(2), 2);
    EXPECT_EQ(midi.OutputOpenCount(1), 2);
}

TEST_F(MidiDevicesTest, ReopenDeselectsAnOutputThatNoLongerOpens)
{
    CInstMidiOut* out = MakeMidiOut();
    out->ToggleRow(0);
    out->ToggleRow(2);
    midi.SetOutputOpenResult(2, midiport::kMidiErrAllocated);
    // The refusal of output 2 does not escape as an exception. The component loses that row and
    // the engine its entry, while output 0 carries on.
    ReopenMidiDevices(engine);
    EXPECT_TRUE(out->IsSelected(0));
    EXPECT_FALSE(out->IsSelected(2));
    EXPECT_EQ(engine->m_pMidiOutByDevice[2], nullptr);
    EXPECT_EQ(engine->m_pMidiOutByDevice[0], out);

    // An input that no longer opens keeps its entry and row but delivers nothing.
    CInstMidiIn* in = MakeMidiIn();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, rec);
    in->ToggleRow(1);
    // The input opened normally when its row was toggled; only the reopen meets the refusal.
    midi.SetInputOpenResult(0, midiport::kMidiErrAllocated);
    ReopenMidiDevices(engine);
    EXPECT_EQ(engine->m_pMidiInByDevice[0], in);
    EXPECT_FALSE(midi.IsInputOpen(0));
    FeedAndDeliver(0, {Pack(0x90, 60, 100)});
    EXPECT_TRUE(rec->m_events.empty());
}

}  // namespace
