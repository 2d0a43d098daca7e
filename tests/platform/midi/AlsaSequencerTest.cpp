// The ALSA sequencer backend against the real sequencer, where the machine has one: our
// client shows in aconnect's list with the port it makes for an opened device, a note that
// aplaymidi sends to that port arrives through the callback, and a note we send to "Midi
// Through" comes back in through it. Skipped on machines without /dev/snd/seq.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/midi/MidiPorts.h"
#include "tests/platform/midi/PortCollector.h"
#include "tests/support/TestSupport.h"

using namespace midiport;
using miditest::Collector;

namespace {

// A command's standard output and error together.
std::string RunCommand(const std::string& command)
{
    int exitCode = 0;
    return zvtest::RunCommand(command + " 2>&1", &exitCode);
}

// The port number aconnect -l lists under client `client` for a port named `name`, or -1.
int FindPort(const std::string& listing, int client, const std::string& name)
{
    std::istringstream lines(listing);
    std::string line;
    bool inClient = false;
    std::string head = "client " + std::to_string(client) + ":";
    while (std::getline(lines, line)) {
        if (line.rfind("client ", 0) == 0) {
            inClient = line.rfind(head, 0) == 0;
            continue;
        }
        if (inClient && line.find("'" + name + "'") != std::string::npos)
            return std::atoi(line.c_str());
    }
    return -1;
}

// A standard MIDI file of one track: note 60 on with velocity 100, off after one beat.
std::vector<BYTE> OneNoteFile()
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
            'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 64, 0x00, 0xFF, 0x2F, 0x00};
}

TEST(AlsaSequencer, OurClientAndPortsAppearAndNotesArrive)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer on this machine";
    SetMidiBackend(nullptr);
    int inputs = CountInputs();
    int client = AlsaClientId();
    ASSERT_GE(client, 0);
    std::string listing = RunCommand("aconnect -l");
    EXPECT_NE(listing.find("client " + std::to_string(client) + ": '" + AlsaClientName() + "'"), std::string::npos)
        << listing;

    // The first input device, preferably "Midi Through" (whose output half loops back).
    int device = -1;
    CString name;
    for (int k = 0; k < inputs; ++k) {
        CString n;
        if (GetInputName(k, &n) == kMidiOk && (device < 0 || n.Find("Midi Through") >= 0)) {
            device = k;
            name = n;
        }
    }
    if (device < 0)
        GTEST_SKIP() << "the sequencer offers no input port to subscribe to";

    Collector collected;
    InPort* in = nullptr;
    ASSERT_EQ(OpenInput(&in, device, &Collector::Callback, &collected), kMidiOk);
    ASSERT_EQ(StartInput(in), kMidiOk);
    listing = RunCommand("aconnect -l");
    int port = FindPort(listing, client, std::string("In: ") + name.c_str());
    ASSERT_GE(port, 0) << listing;

    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("note.mid"), OneNoteFile());
    std::string played =
        RunCommand("aplaymidi -p " + std::to_string(client) + ":" + std::to_string(port) + " " + dir.File("note.mid"));
    EXPECT_TRUE(collected.WaitFor(0x643C90)) << played;
    EXPECT_TRUE(collected.WaitFor(0x403C80)) << played;

    // Out through "Midi Through" and back in.
    if (name.Find("Midi Through") >= 0) {
        int outputs = CountOutputs();
        int target = -1;
        for (int k = 0; k < outputs; ++k) {
            CString n;
            if (GetOutputName(k, &n) == kMidiOk && n == name)
                target = k;
        }
        ASSERT_GE(target, 0);
        OutPort* out = nullptr;
        ASSERT_EQ(OpenOutput(&out, target), kMidiOk);
        EXPECT_EQ(SendShort(out, 0x7F3E91), kMidiOk);
        EXPECT_TRUE(collected.WaitFor(0x7F3E91));
        EXPECT_EQ(CloseOutput(out), kMidiOk);
    }

    EXPECT_EQ(StopInput(in), kMidiOk);
    EXPECT_EQ(CloseInput(in), kMidiOk);
    EXPECT_EQ(FindPort(RunCommand("aconnect -l"), client, std::string("In: ") + name.c_str()), -1);
}

}  // namespace
