// The VST 2 plug-in host and the "VST plugin" component, on stub plug-ins of our own
// (VstStubPlugin.cpp): loading and its failures, the open and close sequences, the host
// callback's answers, connectors, the generated code run in the arena block by block, MIDI
// both ways, the record with the plug-in's state, and the record of a plug-in missing here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "components/stream/plugins/InstVstPlugin.h"
#include "components/stream/plugins/VstComponents.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "symbols/ConnType.h"
#include "tests/components/stream/plugins/VstPluginTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace vst2;
using namespace vsttest;

namespace {

// The tests drive CVstPluginHost directly, with no component around it. CNoOwner takes the
// component's place as the host's listener and records the MIDI and display changes handed to it.
// A test sets the stub's control record through CStub, lets the host load the same library, and
// then reads from that record which opcodes arrived and in which order. The record must be set
// before Load, because the stub's answers during loading depend on it. The owner is declared
// before the host in each test, so it outlives the host that points to it.
class CNoOwner : public CVstHostOwner {
public:
    void OnPluginMidi(int command, int channel, int data1, int data2) override
    {
        midi.push_back({command, channel, data1, data2});
    }
    void OnPluginDisplayChanged() override { ++displays; }
    std::vector<std::vector<int>> midi;
    int displays = 0;
};

class VstHostTest : public ::testing::Test {
protected:
    // The initializer of m_folder runs before this body, although it is written below it, so the
    // old folder is already saved when the setting is overwritten.
    VstHostTest() { GetAppSettings().m_pluginsFolder = StubDir().c_str(); }
    ~VstHostTest() override { GetAppSettings().m_pluginsFolder = m_folder; }
    CString m_folder = GetAppSettings().m_pluginsFolder;
};

// Each failure keeps its cause in words for the message of the component that owns the host:
// the loader's own reason for a file it refuses.
TEST_F(VstHostTest, LoadFailuresReportTheirCodeAndCauseAndLeaveNothingLoaded)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr) << dlerror();
    zvtest::TempDir dir;
    const std::string notALibrary = dir.File("empty.so");
    std::ofstream(notALibrary) << "not a library";

    CStub noMain(StubDir() + "/" + kStubNoMainName);
    struct Case {
        const char* what;
        std::string path;
        int magic;
        bool answerNull;
        int expected;
        CVstPluginHost::ELoadFailure failure;
        std::string cause;  // the whole text; for the loader's reason its start
    };
    // Codes are coarser than causes: -1 covers both a missing file and one the loader refuses, and
    // -3 both a wrong magic and a null effect. The ELoadFailure value and the text tell them
    // apart.
    const Case cases[] = {
        {"missing file", dir.File("missing.so"), kEffectMagic, false, -1, CVstPluginHost::kFailNoFile,
         "There is no such file."},
        {"not a library", notALibrary, kEffectMagic, false, -1, CVstPluginHost::kFailNotLoadable,
         "The library could not be loaded: " + notALibrary + ": "},
        {"no main", StubDir() + "/" + kStubNoMainName, kEffectMagic, false, -2, CVstPluginHost::kFailNoEntry,
         "It exports neither \"VSTPluginMain\" nor \"main\", the entries of a VST 2 plug-in."},
        {"wrong magic", StubPath(), 0x12345678, false, -3, CVstPluginHost::kFailWrongMagic,
         "Its entry \"main\" answered an effect whose magic is 0x12345678, not \"VstP\": it is not a VST 2 "
         "plug-in."},
        {"no effect", StubPath(), kEffectMagic, true, -3, CVstPluginHost::kFailNoEffect,
         "Its entry \"main\" answered no plug-in."},
        {"loads", StubPath(), kEffectMagic, false, 0, CVstPluginHost::kFailNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stub->magic = c.magic;
        stub->answerNull = c.answerNull;
        // The stub's record is shared by all the cases, so the log is emptied for each; otherwise
        // the check for no calls could see those of an earlier case.
        stub.ClearCalls();
        CNoOwner owner;
        CVstPluginHost host(&owner);
        EXPECT_EQ(host.Load(c.path.c_str()), c.expected);
        EXPECT_EQ(host.IsLoaded(), c.expected == 0);
        EXPECT_EQ(host.GetEffect() != nullptr, c.expected == 0);
        EXPECT_EQ(host.GetLoadFailure(), c.failure);
        const std::string cause = host.GetLoadError().c_str();
        // The loader's wording differs between systems, so only the start is compared. The length
        // test asks for at least two characters past that start, so a lone full stop with no
        // reason before it would fail.
        if (c.failure == CVstPluginHost::kFailNotLoadable) {
            EXPECT_EQ(cause.substr(0, c.cause.size()), c.cause);
            EXPECT_GT(cause.size(), c.cause.size() + 1);
            EXPECT_EQ(cause.back(), '.');
        } else {
            EXPECT_EQ(cause, c.cause);
        }
        // In the wrong magic and no effect cases the library's entry did run, yet the log must
        // still be empty: the effect is refused before a single opcode is sent to it.
        if (c.expected != 0) {
            // Nothing was opened, and nothing answers.
            EXPECT_TRUE(stub.Calls().empty());
            EXPECT_EQ(host.Dispatch(effGetEffectName, 0, 0, nullptr, 0.0f), 0);
        }
    }
}

// A Linux VST 2 library is entered through "VSTPluginMain", which many export alone; older
// ones export only "main". The host takes the first, else the second; a library with neither
// is refused before anything of it runs.
TEST_F(VstHostTest, EntersThroughVSTPluginMainElseMain)
{
    const struct {
        const char* what;
        std::string name;
        int expected;
        const char* entry;  // the entry called; null: none
    } cases[] = {
        {"main only", kStubName, 0, "main"},
        {"VSTPluginMain only", kStubVstMainName, 0, "VSTPluginMain"},
        {"both", kStubBothName, 0, "VSTPluginMain"},
        {"neither", kStubNoMainName, -2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = StubDir() + "/" + c.name;
        // Each variant is a library with a control record of its own, so the stub is opened from
        // the path of the case and not from the default one.
        CStub stub(path);
        ASSERT_NE(stub.Get(), nullptr) << dlerror();
        {
            // The host ends with this block, so that closing can be checked afterwards, while the
            // stub keeps the library and its record in memory.
            CNoOwner owner;
            CVstPluginHost host(&owner);
            EXPECT_EQ(host.Load(path.c_str()), c.expected);
            EXPECT_EQ(host.IsLoaded(), c.expected == 0);
            // EXPECT_STREQ takes two null pointers as equal, so the "neither" row passes only if
            // no entry was called.
            EXPECT_STREQ(stub->entryCalled, c.entry);
            EXPECT_EQ(stub.CountOf(effOpen), c.expected == 0 ? 1 : 0);
        }
        EXPECT_EQ(stub->closed, c.expected == 0);
    }
}

TEST_F(VstHostTest, OpensWithTheEngineRateAndTheLargestBlockThenClosesBeforeFreeing)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->effectName = "Stubby";
    stub->flags = effFlagsCanReplacing | effFlagsIsSynth;
    stub->inputs = 0;
    {
        CNoOwner owner;
        CVstPluginHost host(&owner);
        ASSERT_EQ(host.Load((StubPath()).c_str()), 0);
        // Each row is opcode, index and value. The sample rate travels in the float argument,
        // which Calls() leaves out; its row therefore ends in 0 and the rate is read from
        // calls[1].opt below. The block size is sent twice, 11025 and then 4096, with the mains
        // switched on after each.
        const std::vector<std::vector<long long>> open = {
            {effOpen, 0, 0},         {effSetSampleRate, 0, 0}, {effSetBlockSize, 0, 11025},
            {effMainsChanged, 0, 1}, {effSetBlockSize, 0, 4096}, {effMainsChanged, 0, 1},
            {effGetEffectName, 0, 0},
        };
        EXPECT_EQ(stub.Calls(), open);
        EXPECT_EQ(stub->calls[1].opt, float(GetSampleRate()));
        EXPECT_EQ(host.GetTimeInfo().sampleRate, GetSampleRate());
        EXPECT_EQ(host.GetName(), CString("Stubby"));
        EXPECT_TRUE(host.IsSynth());
        EXPECT_EQ(host.GetInputCount(), 0);
        EXPECT_EQ(host.GetOutputCount(), 2);
        // The effect knows its host from now on.
        EXPECT_EQ(stub->effect->user, &host);
        // Emptied here so that the log holds only what the host's destructor sends.
        stub.ClearCalls();
    }
    const std::vector<std::vector<long long>> close = {{effMainsChanged, 0, 0}, {effClose, 0, 0}};
    // The order matters: the effect is switched off before it is closed.
    EXPECT_EQ(stub.Calls(), close);
    EXPECT_TRUE(stub->closed);
    // The effect can still be read after the host has gone because the stub holds its own handle
    // on the library.
    EXPECT_EQ(stub->effect->user, nullptr);
}

TEST_F(VstHostTest, AnUnnamedPluginTakesItsFileNameUpToTheFirstDot)
{
    zvtest::TempDir dir;
    const std::string copy = dir.File("Echo.beta.so");
    {
        // The inner block closes both streams, so the copy is completely written before it is
        // opened as a library.
        std::ifstream in(StubPath(), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    // The copy is a separate library to the loader, with its own record, so the stub must be
    // opened from the copy's path.
    CStub stub(copy);
    ASSERT_NE(stub.Get(), nullptr);
    CNoOwner owner;
    CVstPluginHost host(&owner);
    ASSERT_EQ(host.Load(copy.c_str()), 0);
    // The name stops at the first dot, not the last: "Echo.beta.so" gives "Echo" and not
    // "Echo.beta".
    EXPECT_EQ(host.GetName(), CString("Echo"));
}

TEST_F(VstHostTest, TheCallbackAnswersWithoutBlockingAndFindsItsHostThroughTheEffect)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CNoOwner owner;
    CVstPluginHost host(&owner);
    ASSERT_EQ(host.Load((StubPath()).c_str()), 0);
    HostCallback cb = stub->host;
    AEffect* effect = stub->effect;
    ASSERT_NE(cb, nullptr);
    CMessageRecorder boxes;
    struct Answer {
        int opcode;
        VstIntPtr expected;
    };
    // Asked in this order on one host. The requests for idle time and for a display update also
    // leave a trace, checked after the loop. Opcode 99 stands for one the host does not know,
    // which is answered with 0.
    const Answer answers[] = {
        {audioMasterAutomate, 0},
        {audioMasterVersion, 7},
        {audioMasterCurrentId, 1634690680},
        {audioMasterIdle, 0},
        {audioMasterPinConnected, 0},
        {audioMasterWantMidi, 0},
        {audioMasterTempoAt, 960000},
        {audioMasterGetParameterQuantization, 1001},
        {audioMasterNeedIdle, 1},
        {audioMasterGetSampleRate, VstIntPtr(GetSampleRate())},
        {audioMasterGetBlockSize, 4096},
        {audioMasterWillReplaceOrAccumulate, 0},
        {audioMasterGetVendorVersion, 90},
        {audioMasterVendorSpecific, 0},
        {audioMasterGetLanguage, 1},
        {audioMasterUpdateDisplay, 1},
        {99, 0},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.opcode);
        EXPECT_EQ(cb(effect, a.opcode, 0, 0, nullptr, 0.0f), a.expected);
    }
    EXPECT_EQ(boxes.Count(), 0) << "no box on whatever thread the plug-in calls";
    EXPECT_TRUE(host.NeedsIdle());
    EXPECT_EQ(owner.displays, 1);

    for (int opcode : {audioMasterGetVendorString, audioMasterGetProductString}) {
        char text[64];
        // The buffer is filled with 'x' so that the comparison holds only if the callback writes
        // the terminating null itself. The text comes back through the pointer while the return
        // value stays 0.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(cb(effect, opcode, 0, 0, text, 0.0f), 0);
        EXPECT_STREQ(text, "Zarvotune");
    }
    struct CanDo {
        const char* text;
        VstIntPtr expected;
    };
    // "sendVstEventsX" is longer than a known text and "sendVstMidi" shorter than one, so a match
    // on a prefix in either direction would fail here. The answer for no is -1, not 0.
    const CanDo canDos[] = {{"sendVstEvents", 1},       {"sendVstMidiEvent", 1}, {"receiveVstMidiEvent", -1},
                            {"sendVstEventsX", -1},     {"sendVstMidi", -1},     {"", -1}};
    for (const CanDo& c : canDos) {
        SCOPED_TRACE(c.text);
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(cb(effect, audioMasterCanDo, 0, 0, text, 0.0f), c.expected);
    }
    // The time information: the host's, tempo 120 while TempoAt answers 960000.
    auto* time = reinterpret_cast<VstTimeInfo*>(cb(effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    // The callback hands out the address of the host's own structure, not a copy, so the pointer
    // shows the later advances without being asked for again.
    ASSERT_EQ(time, &host.GetTimeInfo());
    EXPECT_EQ(time->tempo, 120.0);
    EXPECT_EQ(time->timeSigNumerator, 4);
    EXPECT_EQ(time->timeSigDenominator, 4);
    // The position grows by the frames of each block, whatever its size: 256 + 100 + 4096 + 1 =
    // 4453.
    for (int frames : {256, 100, 4096, 1})
        host.AdvancePosition(frames);
    EXPECT_EQ(time->samplePos, 256.0 + 100 + 4096 + 1);

    // Without a host (a call from inside "main", an effect record not ours): no time, no
    // display, MIDI dropped.
    AEffect stranger = {};
    // The stranger is zeroed, so its user field, through which the callback finds the host, is
    // null.
    EXPECT_EQ(cb(&stranger, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(cb(nullptr, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(owner.displays, 1);

    // MIDI events: type 1 only, split into command and channel, data masked.
    VstMidiEvent notes[2] = {};
    // Status 0x93 splits into command 0x90 and channel 3, counted from 0. Data byte 0xC5 loses its
    // top bit and becomes 0x45, while 0x7F passes unchanged.
    notes[0].type = kVstMidiType;
    notes[0].midiData[0] = char(0x93);
    notes[0].midiData[1] = char(0xC5);  // 0x45 masked
    notes[0].midiData[2] = char(0x7F);
    // This event has a valid-looking status but another type, so it must be skipped by its type
    // alone.
    notes[1].type = 6;
    notes[1].midiData[0] = char(0x80);
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[2];
    } list{2, 0, {reinterpret_cast<VstEvent*>(&notes[0]), reinterpret_cast<VstEvent*>(&notes[1])}};
    // The answer is 1 although one of the two events was dropped; only the first reaches the
    // owner.
    EXPECT_EQ(cb(effect, audioMasterProcessEvents, 0, 0, &list, 0.0f), 1);
    EXPECT_EQ(owner.midi, (std::vector<std::vector<int>>{{0x90, 3, 0x45, 0x7F}}));
}

}  // namespace
