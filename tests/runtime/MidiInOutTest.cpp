// The MIDI In and MIDI Out components on the virtual MIDI system: their lists, who may take
// which row, the road of a message from an input device through MIDI In and MIDI Out to an
// output device, their records and the PC keyboard.
#include <memory>

#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "tests/runtime/MidiTestSupport.h"

using namespace miditest;

namespace {

// Drives real MIDI In and MIDI Out components through ToggleRow and checks the outcome on three
// sides: the component's own selection, the engine's holder entries, and what the virtual system
// opened or sent. The constructor names the devices before a test creates its components, because
// creating one fills its list. Row 0 of MIDI In is the PC keyboard, so its row 2 is input device
// 1, while MIDI Out rows equal device numbers. Fed input reaches a component only once
// FeedAndDeliver has flushed the virtual system and run the posted work.
class MidiInOutTest : public MidiFixture {
protected:
    MidiInOutTest()
    {
        midi.SetInputs({"Keys A", "Keys B"});
        midi.SetOutputs({"Synth A", "Synth B", "Synth C"});
    }
};

TEST_F(MidiInOutTest, ListsShowTheDevicesAndPcKeyboardFirst)
{
    CInstMidiIn* in = MakeMidiIn();
    CInstMidiOut* out = MakeMidiOut();
    ASSERT_EQ(in->GetRowCount(), 3);
    EXPECT_STREQ(in->GetRowText(0), "PC Keyboard");
    EXPECT_STREQ(in->GetRowText(2), "Keys B");
    ASSERT_EQ(out->GetRowCount(), 3);
    EXPECT_STREQ(out->GetRowText(0), "Synth A");
    EXPECT_STREQ(in->GetName(), "MIDI In");
    EXPECT_STREQ(out->GetName(), "MIDI Out");
    EXPECT_STREQ(in->GetEmptyText(), "<no devices>");
    EXPECT_FALSE(in->IsSingleSelect());
    EXPECT_FALSE(out->IsSingleSelect());

    midi.SetInputs({});
    midi.SetOutputs({});
    // The lists follow a device change through FillItems. MIDI In keeps its keyboard row with no
    // device present, so one row remains; MIDI Out becomes empty yet still has a height.
    in->FillItems();
    out->FillItems();
    EXPECT_EQ(in->GetRowCount(), 1);
    EXPECT_EQ(out->GetRowCount(), 0);
    EXPECT_EQ(out->GetHeight(), 5);
}

TEST_F(MidiInOutTest, ADeviceThatCannotBeDescribedShowsTheSystemTextAndStaysUnavailable)
{
    // The failures must be in place before the components are made, since creation reads the
    // names. Input device 1 appears as row 2.
    midi.SetInputNameResult(1, midiport::kMidiErrNoMemory);
    midi.SetOutputNameResult(0, midiport::kMidiErrBadDevice);
    CInstMidiIn* in = MakeMidiIn();
    CInstMidiOut* out = MakeMidiOut();
    EXPECT_STREQ(in->GetRowText(2), midiport::ErrorText(midiport::kMidiErrNoMemory).c_str());
    EXPECT_TRUE(in->IsRowBlocked(2));
    EXPECT_FALSE(in->IsRowBlocked(1));
    in->ToggleRow(2);
    EXPECT_FALSE(in->IsSelected(2));
    // The blocked row is refused before any attempt to open the device, so the count stays at
    // zero.
    EXPECT_EQ(midi.InputOpenCount(1), 0);
    EXPECT_TRUE(out->IsRowBlocked(0));

    // The flag stays set when the device can be described again.
    midi.SetInputNameResult(1, midiport::kMidiOk);
    in->FillItems();
    EXPECT_STREQ(in->GetRowText(2), "Keys B");
    EXPECT_TRUE(in->IsRowBlocked(2));
}

TEST_F(MidiInOutTest, WithoutAnEngineNothingIsSelected)
{
    CInstMidiIn loose(nullptr, nullptr, GetSymbol(TypeId::MidiIn), 0, 0);
    CInstMidiOut looseOut(nullptr, nullptr, GetSymbol(TypeId::MidiOut), 0, 0);
    // Row 0 needs no device, yet it is refused as well: a selection needs an engine to record the
    // holder in.
    EXPECT_FALSE(loose.SelectDevice(0));
    EXPECT_FALSE(loose.SelectDevice(1));
    EXPECT_FALSE(looseOut.SelectDevice(0));
    loose.ToggleRow(1);
    EXPECT_EQ(loose.HasSelection(), 0);
    EXPECT_FALSE(loose.IsDeviceTaken(0));
    EXPECT_EQ(midi.InputOpenCount(0), 0);
}

TEST_F(MidiInOutTest, ASecondMidiInCannotTakeWhatTheFirstHolds)
{
    CInstMidiIn* first = MakeMidiIn();
    CInstMidiIn* second = MakeMidiIn();
    first->ToggleRow(0);
    first->ToggleRow(1);
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, first);
    EXPECT_EQ(engine->m_pMidiInByDevice[0], first);
    EXPECT_TRUE(engine->HasPcKeyboardInput());

    // The second component's toggles fail without disturbing the first one's entries. Row 2 still
    // works because holding is decided per row, not per component.
    second->ToggleRow(0);
    second->ToggleRow(1);
    EXPECT_EQ(second->HasSelection(), 0);
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, first);
    EXPECT_EQ(engine->m_pMidiInByDevice[0], first);
    second->ToggleRow(2);
    EXPECT_TRUE(second->IsSelected(2));

    // Giving a row up frees it for the other.
    first->ToggleRow(0);
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, nullptr);
    second->ToggleRow(0);
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, second);

    // An XMIDI In holds the PC keyboard too.
    second->ToggleRow(0);
    CMidiRecorder* xmidi = MakeRecorder();
    engine->m_pXMidiIn = xmidi;
    // Both MIDI Ins have released row 0 by now, so this toggle is an attempt to select, and only
    // the XMIDI In entry can refuse it.
    first->ToggleRow(0);
    EXPECT_FALSE(first->IsSelected(0));
    engine->m_pXMidiIn = nullptr;
}

TEST_F(MidiInOutTest, ADeviceChannelZeroLeavesMidiInAsOneAndMidiOutSendsItOnZero)
{
    CInstMidiIn* in = MakeMidiIn();
    CInstMidiOut* out = MakeMidiOut();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, out);
    Connect(in, rec);
    // Row 1 is device 0 for MIDI In but device 1 for MIDI Out, which is why the test feeds input 0
    // and reads output 1.
    in->ToggleRow(1);
    out->ToggleRow(1);
    // The low four bits of the status are the channel counted from 0. 0x8F arrives in the graph as
    // command 0x80 on channel 16, and MIDI Out subtracts one again to send 0x8F.
    FeedAndDeliver(0, {Pack(0x90, 60, 100), Pack(0x8F, 60, 0)});
    EXPECT_EQ(rec->m_events, (std::vector<SEvent>{{0x90, 1, 60, 100}, {0x80, 16, 60, 0}}));
    EXPECT_EQ(midi.Sent(1), (std::vector<DWORD>{Pack(0x90, 60, 100), Pack(0x8F, 60, 0)}));
}

TEST_F(MidiInOutTest, MidiOutSendsToEverySelectedRowLowestFirst)
{
    CInstMidiOut* out = MakeMidiOut();
    out->L2R_MidiEvent(1, 0x90, 1, 60, 100, 0);
    EXPECT_TRUE(midi.SentLog().empty());  // nothing selected: dropped

    // Row 2 is selected before row 0, but the log below has device 0 first: the sending order
    // follows the rows, not the clicks.
    out->ToggleRow(2);
    out->ToggleRow(0);
    // Channel 3 becomes 2 on the wire, so 0xB0 goes out as 0xB2.
    out->L2R_MidiEvent(2, 0xB0, 3, 7, 90, 0);
    // This call adds nothing to the log, which holds just the two controller messages.
    out->L2R_MidiAllNotesOff(3, 0);
    typedef std::vector<std::pair<int, DWORD>> Log;
    EXPECT_EQ(midi.SentLog(), (Log{{0, Pack(0xB2, 7, 90)}, {2, Pack(0xB2, 7, 90)}}));
}

TEST_F(MidiInOutTest, MidiOutClampsTheChannelAndMasksTheData)
{
    CInstMidiOut* out = MakeMidiOut();
    out->ToggleRow(0);
    // The channel is limited to 1 to 16 before one is subtracted: -5 becomes 1 and gives 0x90, 17
    // becomes 16 and gives 0x9F. Data is masked, not limited: 200 & 0x7F is 0x48 and 128 & 0x7F is
    // 0.
    struct Case {
        int status, channel, data1, data2;
        DWORD sent;
    } cases[] = {
        {0x90, 0, 60, 100, Pack(0x90, 60, 100)},   // channel 0 would give status 0xFF (System Reset)
        {0x90, -5, 60, 100, Pack(0x90, 60, 100)},
        {0x90, 16, 60, 100, Pack(0x9F, 60, 100)},
        {0x90, 17, 60, 100, Pack(0x9F, 60, 100)},
        {0x80, 2, 200, 128, Pack(0x81, 0x48, 0)},  // data bytes keep 7 bits
        {0xE0, 1, 0, 64, Pack(0xE0, 0, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        midi.ClearSent();
        out->L2R_MidiEvent(1, c.status, c.channel, c.data1, c.data2, 0);
        EXPECT_EQ(midi.Sent(0), std::vector<DWORD>{c.sent});
    }
    // A command that is no status byte cannot be sent.
    midi.ClearSent();
    // 0x10 lacks the top bit that marks a MIDI status byte, so the event is dropped even though
    // row 0 is selected.
    out->L2R_MidiEvent(1, 0x10, 1, 60, 100, 0);
    EXPECT_TRUE(midi.Sent(0).empty());
}

TEST_F(MidiInOutTest, ARowHeldByAnotherMidiOutIsBlocked)
{
    CInstMidiOut* first = MakeMidiOut();
    CInstMidiOut* second = MakeMidiOut();
    first->ToggleRow(1);
    EXPECT_TRUE(second->IsRowBlocked(1));
    second->ToggleRow(1);
    EXPECT_FALSE(second->IsSelected(1));
    EXPECT_EQ(engine->m_pMidiOutByDevice[1], first);
    // A device that does not open leaves the row unselected.
    midi.SetOutputOpenResult(2, midiport::kMidiErrAllocated);
    // SelectDevice is called directly because it reports the failure. The engine entry must stay
    // null too, or the row would count as held by a component that cannot use it.
    EXPECT_FALSE(second->SelectDevice(2));
    EXPECT_FALSE(second->IsSelected(2));
    EXPECT_EQ(engine->m_pMidiOutByDevice[2], nullptr);
}

TEST_F(MidiInOutTest, DeselectingAndReselectingAnInputKeepsTheDeviceOpen)
{
    CInstMidiIn* in = MakeMidiIn();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, rec);
    in->ToggleRow(2);
    // The second toggle clears the engine's entry but leaves the device open, so the message fed
    // next arrives and finds no receiver.
    in->ToggleRow(2);
    EXPECT_EQ(engine->m_pMidiInByDevice[1], nullptr);
    FeedAndDeliver(1, {Pack(0x90, 60, 100)});
    EXPECT_TRUE(rec->m_events.empty());  // no component holds the device

    in->ToggleRow(2);
    // A count of one after two selections shows that reselecting reuses the open device. The
    // earlier note 60 is lost, not kept for later delivery.
    EXPECT_EQ(midi.InputOpenCount(1), 1);
    FeedAndDeliver(1, {Pack(0x90, 61, 100)});
    EXPECT_EQ(rec->m_events, (std::vector<SEvent>{{0x90, 1, 61, 100}}));
}

TEST_F(MidiInOutTest, DisconnectGivesTheEntriesUpAndReconnectTakesThemBack)
{
    CInstMidiIn* in = MakeMidiIn();
    CInstMidiOut* out = MakeMidiOut();
    in->ToggleRow(0);
    in->ToggleRow(2);
    out->ToggleRow(1);
    // RemoveComponent takes the components out without deleting them, so the test can insert the
    // same objects again and must delete them itself at the end.
    Root()->GetSchematic()->RemoveComponent(in);
    Root()->GetSchematic()->RemoveComponent(out);
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, nullptr);
    EXPECT_EQ(engine->m_pMidiInByDevice[1], nullptr);
    EXPECT_EQ(engine->m_pMidiOutByDevice[1], nullptr);
    EXPECT_TRUE(in->IsSelected(2));  // the rows stay selected for the undo

    // Meanwhile another component takes the output device.
    CInstMidiOut* other = MakeMidiOut();
    other->ToggleRow(1);

    ASSERT_TRUE(Root()->GetSchematic()->InsertComponent(in));
    // Insertion claims the engine entry of each selected row again. A row that someone else took
    // meanwhile is deselected instead.
    ASSERT_TRUE(Root()->GetSchematic()->InsertComponent(out));
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, in);
    EXPECT_EQ(engine->m_pMidiInByDevice[1], in);
    EXPECT_TRUE(in->IsSelected(0));
    EXPECT_TRUE(in->IsSelected(2));
    EXPECT_FALSE(out->IsSelected(1));  // held by the other now
    EXPECT_EQ(engine->m_pMidiOutByDevice[1], other);

    // Deleting a component clears only what it holds.
    Root()->GetSchematic()->RemoveComponent(out);
    delete out;
    EXPECT_EQ(engine->m_pMidiOutByDevice[1], other);
    Root()->GetSchematic()->RemoveComponent(in);
    delete in;
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, nullptr);
}

TEST_F(MidiInOutTest, TheStoredSelectionOpensTheStoredDevicesOnLoad)
{
    CInstMidiIn* in = MakeMidiIn();
    in->ToggleRow(0);
    in->ToggleRow(2);
    CMemFile file;
    {
        // The inner block destroys the archive before Detach takes the bytes out of the file.
        CArchive ar(&file, CArchive::store);
        in->SaveBin(ar);
    }
    std::vector<BYTE> bytes = file.Detach();
    Root()->GetSchematic()->RemoveComponent(in);
    delete in;
    // With the first component gone and the devices closed, a started input 1 further down can
    // only be the work of LoadBin.
    ReopenMidiDevices(nullptr);

    CInstMidiIn* loaded = new CInstMidiIn(engine, Root(), GetSymbol(TypeId::MidiIn), 0, 0);
    Root()->GetSchematic()->AddComponent(loaded);
    CMemFile source(bytes.data() + 2, UINT(bytes.size() - 2));  // past the type id
    CArchive ar(&source, CArchive::load);
    loaded->LoadBin(ar, GetFileVersion());
    // Nothing left over means LoadBin reads exactly as much as SaveBin wrote after the type id.
    EXPECT_EQ(ar.BytesLeft(), 0);
    EXPECT_TRUE(loaded->IsSelected(0));
    EXPECT_TRUE(loaded->IsSelected(2));
    // HasSelection returns the number of selected rows, not just a yes or no.
    EXPECT_EQ(loaded->HasSelection(), 2);
    EXPECT_TRUE(midi.IsInputStarted(1));
    EXPECT_EQ(engine->m_pMidiInByDevice[1], loaded);
}

TEST_F(MidiInOutTest, PcKeyboardNotesReachTheHolderOfRowZero)
{
    CInstMidiIn* in = MakeMidiIn();
    CMidiRecorder* rec = MakeRecorder();
    Connect(in, rec);
    EXPECT_FALSE(engine->HasPcKeyboardInput());
    engine->TogglePcKeyboard();  // takes the first MIDI In whose row 0 is off
    ASSERT_EQ(engine->m_pPcKeyboardMidiIn, in);

    engine->OnKeyDown('Z', 1, 0);
    // 0x4000 is the Windows flag for a key that was already down, which is how auto-repeat is told
    // from a new press.
    engine->OnKeyDown('Z', 1, 0x4000);  // repeat: no second note
    engine->OnKeyDown('I', 1, 0);
    engine->OnKeyDown('P', 1, 0);  // not a note key
    engine->OnKeyUp('Z', 1, 0);
    engine->OnKeyUp('P', 1, 0);
    // After its release Z sounds again. It is left down here for the release without a receiver
    // below.
    engine->OnKeyDown('Z', 1, 0);
    EXPECT_EQ(rec->m_events, (std::vector<SEvent>{
                                 {0x90, 1, 48, 127}, {0x90, 1, 72, 127}, {0x80, 1, 48, 127}, {0x90, 1, 48, 127}}));

    // A key released without any receiver is still released.
    engine->TogglePcKeyboard();
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, nullptr);
    engine->OnKeyUp('Z', 1, 0);
    EXPECT_EQ(engine->m_pcKeyState[int('Z')], 0);
}

// Uses no fixture, since the table lookups need neither an engine nor a MIDI backend.
TEST(MidiInOutFactory, TheFactoryMakesBothComponents)
{
    const SFactoryRow* in = GetFactoryRow(TypeId::MidiIn);
    const SFactoryRow* out = GetFactoryRow(TypeId::MidiOut);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(GetFactoryMaker(TypeId::MidiIn), nullptr);
    EXPECT_NE(GetFactoryMaker(TypeId::MidiOut), nullptr);
}

}  // namespace
