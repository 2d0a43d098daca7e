// The port layer's shared rules and the virtual MIDI system the other MIDI tests stand on:
// delivery on its own thread only while started, nothing after close, the output log and
// the loop from output i to input i.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/VirtualMidi.h"
#include "tests/platform/midi/PortCollector.h"

using namespace midiport;
using miditest::Collector;

namespace {

// Lengths include the status byte, so 0xC3 with its single data byte gives 2. Zero marks what
// cannot start a short message: data bytes below 0x80, and 0xF0 and 0xF7, which frame system
// exclusive data of no fixed length.
TEST(MidiPorts, ShortMessageLengths)
{
    struct Case {
        int status;
        int length;
    } cases[] = {{0x00, 0}, {0x7F, 0}, {0x80, 3}, {0x9F, 3}, {0xA5, 3}, {0xB0, 3}, {0xC3, 2}, {0xD0, 2},
                 {0xEF, 3}, {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF7, 0}, {0xF8, 1},
                 {0xFE, 1}, {0xFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(ShortMessageLength(BYTE(c.status)), c.length);
    }
    EXPECT_TRUE(ErrorText(kMidiOk).IsEmpty());
    EXPECT_FALSE(ErrorText(kMidiErrBadDevice).IsEmpty());
    EXPECT_FALSE(ErrorText(-2).IsEmpty());  // a system error number
}

class VirtualMidiTest : public ::testing::Test {
protected:
    VirtualMidiTest()
    {
        midi.SetInputs({"In A", "In B"});
        midi.SetOutputs({"Out A", "Out B"});
        SetMidiBackend(&midi);
    }
    // Runs before the members are destroyed, so the port layer lets go of `midi` while it still
    // exists.
    ~VirtualMidiTest() override { SetMidiBackend(nullptr); }
    VirtualMidi midi;
    Collector collected;
};

TEST_F(VirtualMidiTest, InputArrivesOnTheMidiThreadOnlyWhileStarted)
{
    EXPECT_EQ(CountInputs(), 2);
    CString name;
    EXPECT_EQ(GetInputName(1, &name), kMidiOk);
    EXPECT_STREQ(name, "In B");
    EXPECT_EQ(GetInputName(2, &name), kMidiErrBadDevice);

    InPort* port = nullptr;
    ASSERT_EQ(OpenInput(&port, 1, &Collector::Callback, &collected), kMidiOk);
    InPort* again = nullptr;
    // One device takes one open port at a time; the refusal must leave the first port usable, as
    // the steps below rely on it.
    EXPECT_EQ(OpenInput(&again, 1, &Collector::Callback, &collected), kMidiErrAllocated);
    midi.Feed(1, 0x403C90);  // not started yet: dropped
    // Without this flush the message could still be queued when the port starts, and the test
    // would no longer show that it was dropped.
    midi.Flush();
    ASSERT_EQ(StartInput(port), kMidiOk);
    midi.Feed(1, 0x403C91);
    midi.Feed(0, 0x403C92);  // another device: nobody listens
    midi.Flush();
    ASSERT_EQ(StopInput(port), kMidiOk);
    midi.Feed(1, 0x403C93);
    // Flushed before the close, so that a message wrongly delivered after the stop would show up
    // in the collector.
    midi.Flush();
    ASSERT_EQ(CloseInput(port), kMidiOk);
    EXPECT_EQ(CloseInput(port), kMidiErrInvalidHandle);

    EXPECT_EQ(collected.messages, std::vector<DWORD>{0x403C91});
    ASSERT_EQ(collected.threads.size(), 1u);
    EXPECT_EQ(collected.threads[0], midi.MidiThreadId());
    EXPECT_NE(collected.threads[0], std::this_thread::get_id());
    // Still 1 after the close, so this counts successful opens, not ports open now; the refused
    // second open added nothing.
    EXPECT_EQ(midi.InputOpenCount(1), 1);
}

TEST_F(VirtualMidiTest, OutputsLogWhatTheySendAndLoopBackToTheirInput)
{
    OutPort* out = nullptr;
    ASSERT_EQ(OpenOutput(&out, 1), kMidiOk);
    // Packed with the status in the low byte: 0x90, note 0x3C (60), velocity 0x64 (100). Loopback
    // is still off, so this reaches the log but not the collector.
    EXPECT_EQ(SendShort(out, 0x643C90), kMidiOk);
    EXPECT_EQ(SendShort(out, 0x3C), kMidiErrBadMessage);  // a data byte where the status goes

    InPort* in = nullptr;
    ASSERT_EQ(OpenInput(&in, 1, &Collector::Callback, &collected), kMidiOk);
    ASSERT_EQ(StartInput(in), kMidiOk);
    midi.SetLoopback(true);
    EXPECT_EQ(SendShort(out, 0x003C80), kMidiOk);
    midi.Flush();
    EXPECT_EQ(collected.messages, std::vector<DWORD>{0x003C80});
    // The log keeps sending order with or without loopback, and the refused 0x3C left no entry.
    EXPECT_EQ(midi.Sent(1), (std::vector<DWORD>{0x643C90, 0x003C80}));
    EXPECT_TRUE(midi.Sent(0).empty());

    midi.SetOutputSendResult(1, kMidiErrNoMemory);
    EXPECT_EQ(SendShort(out, 0x643C90), kMidiErrNoMemory);
    EXPECT_EQ(CloseOutput(out), kMidiOk);
    // The forced result is still set, yet the closed handle is what gets reported.
    EXPECT_EQ(SendShort(out, 0x643C90), kMidiErrInvalidHandle);
    EXPECT_EQ(CloseInput(in), kMidiOk);
}

}  // namespace
