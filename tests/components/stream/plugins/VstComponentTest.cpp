// The "VST plugin" component on the stub plug-ins: its connectors, its code compiled into a
// routine and run block by block as the engine runs it, MIDI both ways, the record with the
// plug-in's state and the record of a plug-in missing here, and its three companions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "components/stream/plugins/InstVstPlugin.h"
#include "components/stream/plugins/VstComponents.h"
#include "components/stream/plugins/VstParamInfo.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "gui_base/MouseMsg.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioOut.h"
#include "symbols/ConnType.h"
#include "tests/components/stream/plugins/VstPluginTestSupport.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace vst2;
using namespace vsttest;

namespace {

std::vector<BYTE> StoreBytes(CInstCustom* c)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        c->SaveBinData(ar);
        ar.Close();
    }
    return file.Detach();
}

void LoadBytes(CInstCustom* c, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    c->LoadBinData(ar, 80);
}

class VstComponentTest : public VstPluginFixture {};

TEST_F(VstComponentTest, ConnectorsFollowThePluginsChannelsAndMidi)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    struct Case {
        const char* what;
        int inputs, outputs, flags;
        bool receives, sends;
        std::vector<int> in, out;
        int midiOut;
    };
    const int R = effFlagsCanReplacing;
    const Case cases[] = {
        {"2-in/2-out effect", 2, 2, R, false, false, {CT_MONO, CT_MONO}, {CT_MONO, CT_MONO}, -1},
        {"synth", 0, 2, R | effFlagsIsSynth, false, false, {CT_MIDI}, {CT_MONO, CT_MONO}, -1},
        {"MIDI effect", 1, 1, R, true, true, {CT_MIDI, CT_MONO}, {CT_MIDI, CT_MONO}, 0},
        {"nothing", 0, 0, R, false, false, {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stub->inputs = c.inputs;
        stub->outputs = c.outputs;
        stub->flags = c.flags;
        stub->receivesMidi = c.receives;
        stub->sendsMidi = c.sends;
        CInstVstPlugin* plugin = MakePlugin();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->GetInputCount(), 0) << "its symbol has no pins";
        EXPECT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
        std::vector<int> in, out;
        for (int k = 0; k < plugin->GetInputCount(); ++k)
            in.push_back(plugin->GetInput(k)->GetTypeId());
        for (int k = 0; k < plugin->GetOutputCount(); ++k)
            out.push_back(plugin->GetOutput(k)->GetTypeId());
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(plugin->GetMidiOutIndex(), c.midiOut);
        // A component loads one plug-in in its life.
        EXPECT_EQ(plugin->LoadPlugin(kStubName.c_str()), -1);
        EXPECT_EQ(plugin->GetInputCount(), int(c.in.size()));
        Root()->GetSchematic()->RemoveComponent(plugin);
        delete plugin;
        EXPECT_TRUE(stub->closed);
    }
    // A failing library leaves the component empty.
    CInstVstPlugin* plugin = MakePlugin();
    EXPECT_EQ(plugin->LoadPlugin(kStubNoMainName.c_str()), -2);
    EXPECT_EQ(plugin->GetHost(), nullptr);
    EXPECT_EQ(plugin->GetInputCount() + plugin->GetOutputCount(), 0);
    EXPECT_EQ(plugin->GetLabel(), CString("Load plugin..."));
}

// A device that starts at another rate reaches a loaded plug-in as a host changes rates: off,
// the new rate, on; the time information the plug-in asks for follows. The device's stop
// brings the engine's own rate back the same way; a notice without a change sends nothing.
TEST_F(VstComponentTest, ThePluginFollowsTheEnginesRateWhenADeviceStartsAndStops)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    ASSERT_EQ(GetSampleRate(), 44100.0);

    zvtest::TempDir dir;
    audio::WavFileConfig config;
    config.sampleRate = 48000;
    config.inputs = 0;
    config.outputs = 2;
    config.bufferSize = 256;
    config.outputPath = dir.File("out.wav").c_str();
    AsioInstallDrivers({audio::DriverEntry{
        "WAV File", [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }}});
    auto* asio = MakeTyped<CInstASIOSoundOut>(TypeId::ASIOSoundOut);
    ASSERT_NE(asio, nullptr);

    // The calls of a rate change, with the rate the plug-in was sent.
    auto rateCalls = [&] {
        std::vector<std::vector<long long>> calls;
        for (int k = 0; k < stub->callCount.load(); ++k) {
            const SStubCall& c = stub->calls[k];
            if (c.opcode == effMainsChanged || c.opcode == effSetSampleRate)
                calls.push_back({c.opcode, c.value, (long long)c.opt});
        }
        return calls;
    };
    auto timeRate = [&] {
        auto* time = reinterpret_cast<VstTimeInfo*>(stub->host(stub->effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
        return time ? time->sampleRate : 0.0;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        double rate;
        std::vector<std::vector<long long>> calls;
    };
    const Step steps[] = {
        {"the device starts at 48000 Hz", [&] { ASSERT_TRUE(asio->SelectDevice(0)); }, 48000.0,
         {{effMainsChanged, 0, 0}, {effSetSampleRate, 0, 48000}, {effMainsChanged, 1, 0}}},
        {"a notice at the same rate", [&] { engine.NotifySampleRate(); }, 48000.0, {}},
        {"the device stops", [&] { asio->DeselectDevice(0); }, 44100.0,
         {{effMainsChanged, 0, 0}, {effSetSampleRate, 0, 44100}, {effMainsChanged, 1, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        stub.ClearCalls();
        s.act();
        EXPECT_EQ(GetSampleRate(), s.rate);
        EXPECT_EQ(rateCalls(), s.calls);
        EXPECT_EQ(plugin->GetHost()->GetSampleRate(), s.rate);
        EXPECT_EQ(timeRate(), s.rate);
        EXPECT_EQ(stub->host(stub->effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), VstIntPtr(s.rate));
    }

    asiotest::LeaveHostEmpty();
}

TEST_F(VstComponentTest, TheOutputComesOneBlockLateAndTheFirstBlockIsSilent)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    auto* half = AddConstant(0.5f);
    auto* quarter = AddConstant(-0.25f);
    Connect(half, 0, plugin, 0);
    Connect(quarter, 0, plugin, 1);
    CTestOutput* out = AddOutput();
    Connect(plugin, 0, out, 0);
    Connect(plugin, 1, out, 1);
    Activate(out);
    FullCompile(out);
    ASSERT_NE(plugin->GetCodeUnit(), nullptr) << plugin->GetCodeText().c_str();

    const std::vector<float> first = Block(out, plugin, 0, 256);
    EXPECT_EQ(first, std::vector<float>(256, 0.0f)) << "nothing reached the plug-in before the first block";
    const std::vector<float> second = Block(out, plugin, 0, 256);
    EXPECT_EQ(second, std::vector<float>(256, 0.5f));
    // Drivers of other block sizes: from the second block of a size on, the stub's copy of
    // input c shows on output c.
    long long total = 512;
    for (int frames : {100, 4096, 1, 333}) {
        SCOPED_TRACE(frames);
        Block(out, plugin, 1, frames);
        const std::vector<float> right = Block(out, plugin, 1, frames);
        EXPECT_EQ(right, std::vector<float>(size_t(frames), -0.25f));
        total += 2 * frames;
    }
    // The plug-in processed what each block announced; its time moved on by the same.
    EXPECT_EQ(stub->framesProcessed.load(), total);
    EXPECT_EQ(plugin->GetHost()->GetTimeInfo().samplePos, double(total));
    // At the start of the last block it had seen everything before it.
    EXPECT_EQ(stub->lastSamplePos.load(), total - 333);
}

TEST_F(VstComponentTest, ABlockLongerThanTheBuffersIsCutToThem)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    stub->framesProcessed = 0;
    engine.RunVstPluginPass(5000);
    EXPECT_EQ(stub->framesProcessed.load(), 4096);
    // The time still counts every frame the engine ran.
    EXPECT_EQ(plugin->GetHost()->GetTimeInfo().samplePos, 5000.0);
    // Nothing at all for an empty or negative block.
    engine.RunVstPluginPass(0);
    engine.RunVstPluginPass(-3);
    EXPECT_EQ(stub->framesProcessed.load(), 4096);
}

TEST_F(VstComponentTest, AtMost64EventsReachThePluginInOneBlockAsTheyCame)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->receivesMidi = true;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    ASSERT_EQ(plugin->GetInput(0)->GetTypeId(), CT_MIDI);
    // A note-on on channel 5 goes with its status as it comes (the channel is not passed).
    plugin->L2R_MidiEvent(1, 0x90, 5, 60, 100, 0);
    for (int k = 1; k < 70; ++k)
        plugin->L2R_MidiEvent(1, 0xB0, 1, k, 200, 0);
    engine.RunVstPluginPass(256);
    const std::vector<std::string> events = stub.Events();
    ASSERT_EQ(events.size(), 64u);
    EXPECT_EQ(events[0], "144 60 100");
    EXPECT_EQ(events[1], "176 1 72") << "data masked to 7 bits";
    EXPECT_EQ(events[63], "176 63 72");
    EXPECT_EQ(stub->eventLists.load(), 1);
    // The rest were dropped: the next block hands nothing; a block without events sends no
    // list.
    engine.RunVstPluginPass(256);
    EXPECT_EQ(stub->eventLists.load(), 1);
    plugin->L2R_MidiEvent(1, 0x80, 1, 60, 0, 0);
    engine.RunVstPluginPass(256);
    EXPECT_EQ(stub.Events().back(), "128 60 0");
    EXPECT_EQ(stub->eventLists.load(), 2);
}

TEST_F(VstComponentTest, MidiThePluginSendsLeavesOnTheGuiThreadWithChannelPlusOne)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->sendsMidi = true;
    stub->midiPerProcess = 2;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    ASSERT_EQ(plugin->GetMidiOutIndex(), 0);
    CListener* listener = AddListener();
    Connect(plugin, 0, listener, 0);
    RunPostedWork();
    // The audio thread's block only marks the events.
    std::thread audio([&] { engine.RunVstPluginPass(64); });
    audio.join();
    EXPECT_TRUE(listener->Log().empty());
    EXPECT_GE(RunPostedWork(), 1);
    // Two note-ons on channel 4 counted from 0; the stub's event of another type is skipped.
    EXPECT_EQ(listener->Log(), (std::vector<std::string>{"midi 0: 144 5 60 100", "midi 0: 144 5 61 100"}));
}

TEST_F(VstComponentTest, DisplayChangesAreCountedAndFireOutputZero)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    CListener* listener = AddListener();
    Connect(plugin, 0, listener, 1);
    RunPostedWork();
    // On the GUI thread at once.
    MarkGuiThread();
    EXPECT_EQ(stub->host(stub->effect, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(plugin->GetDisplayChanges(), 1);
    EXPECT_EQ(plugin->R2L_GetInt(1, 0), 1);
    EXPECT_EQ(listener->Log(), (std::vector<std::string>{"trigger 1"}));
    // From another thread: when the GUI thread gets to it.
    std::thread other([&] { stub->host(stub->effect, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f); });
    other.join();
    EXPECT_EQ(plugin->GetDisplayChanges(), 1);
    RunPostedWork();
    EXPECT_EQ(plugin->GetDisplayChanges(), 2);
    EXPECT_EQ(listener->Log().size(), 2u);
}

TEST_F(VstComponentTest, EditIdleIsSentByTheGuiThread)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    RunPostedWork();
    stub.ClearCalls();
    std::thread audio([&] {
        for (int k = 0; k < 3; ++k)
            engine.RunVstPluginPass(32);
    });
    audio.join();
    EXPECT_EQ(stub.CountOf(effEditIdle), 0);
    RunPostedWork();
    EXPECT_EQ(stub.CountOf(effEditIdle), 1) << "one idle call per batch of blocks";
}

TEST_F(VstComponentTest, TheRecordCarriesThePluginsStateAroundAndAMissingPluginKeepsIt)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->sendsMidi = true;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    const char state[] = "state of the plug-in";
    std::memcpy(stub->chunk, state, sizeof state);
    stub->chunkSize = int(sizeof state);
    const std::vector<BYTE> bytes = StoreBytes(plugin);
    // int32 size, the bytes, the file name, the connector counts (Midi included).
    std::vector<BYTE> expected = {BYTE(sizeof state), 0, 0, 0};
    expected.insert(expected.end(), state, state + sizeof state);
    expected.push_back(BYTE(kStubName.size()));
    expected.insert(expected.end(), kStubName.begin(), kStubName.end());
    expected.push_back(2);
    expected.push_back(3);
    EXPECT_EQ(bytes, expected);

    // Another component reads it: the plug-in gets its state with effSetChunk.
    stub->chunkSize = 0;
    std::memset(stub->chunk, 0, sizeof stub->chunk);
    CInstVstPlugin* copy = MakePlugin();
    LoadBytes(copy, bytes);
    ASSERT_NE(copy->GetHost(), nullptr);
    EXPECT_EQ(stub->chunkSize, int(sizeof state));
    EXPECT_STREQ(reinterpret_cast<const char*>(stub->chunk), state);
    EXPECT_EQ(copy->GetInputCount(), 2);
    EXPECT_EQ(copy->GetOutputCount(), 3);

    // The same record naming a library that is not here.
    std::vector<BYTE> missing = {4, 0, 0, 0, 'a', 'b', 'c', 'd', 9};
    const std::string name = "Gone.so";
    missing[8] = BYTE(name.size());
    missing.insert(missing.end(), name.begin(), name.end());
    missing.push_back(3);
    missing.push_back(1);
    CInstVstPlugin* lost = MakePlugin();
    LoadBytes(lost, missing);
    EXPECT_EQ(lost->GetHost(), nullptr);
    EXPECT_TRUE(lost->LoadFailed());
    EXPECT_EQ(lost->GetLabel(), CString("Gone.so"));
    ASSERT_EQ(lost->GetInputCount(), 3);
    ASSERT_EQ(lost->GetOutputCount(), 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(lost->GetInput(k)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(lost->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    // Saved again, it writes what it read: the state is not lost with the library.
    EXPECT_EQ(StoreBytes(lost), missing);

    // A click says what is missing and where.
    CMessageRecorder boxes;
    int pixel[2] = {100, 100};
    CMouseMsg click(nullptr, pixel, 8.0f, kMouseLeftDown);
    lost->OnMouse(&click);
    ASSERT_EQ(boxes.Count(), 1);
    const std::string text = boxes.Texts()[0].c_str();
    EXPECT_EQ(text, "Failed to load the VST plugin:\n " + StubDir() +
                        "/Gone.so\n\nThere is no such file. VST plugins are looked for in the \"Plugins Folder\" of "
                        "the settings, " +
                        StubDir() + ".\n\nCopy Gone.so to the VST folder and restart ZV.");
    // Other mouse kinds do nothing.
    CMouseMsg move(nullptr, pixel, 8.0f, kMouseMove);
    lost->OnMouse(&move);
    EXPECT_EQ(boxes.Count(), 1);
}

// A record naming a library loads it whichever entry it exports; one that exports neither is
// a plug-in that failed to load, and a click says so (and asks for no copy of a file that is
// there).
TEST_F(VstComponentTest, ARecordLoadsAPluginThroughEitherEntry)
{
    for (const std::string& name : {kStubName, kStubVstMainName, kStubBothName, kStubNoMainName}) {
        SCOPED_TRACE(name);
        CStub stub(StubDir() + "/" + name);
        ASSERT_NE(stub.Get(), nullptr);
        std::vector<BYTE> record = {0, 0, 0, 0, BYTE(name.size())};
        record.insert(record.end(), name.begin(), name.end());
        record.push_back(2);
        record.push_back(2);
        CInstVstPlugin* plugin = MakePlugin();
        LoadBytes(plugin, record);

        CMessageRecorder boxes;
        int pixel[2] = {100, 100};
        CMouseMsg click(nullptr, pixel, 8.0f, kMouseLeftDown);
        if (name != kStubNoMainName) {
            ASSERT_NE(plugin->GetHost(), nullptr);
            EXPECT_FALSE(plugin->LoadFailed());
            EXPECT_EQ(plugin->GetInputCount(), 2);
            EXPECT_EQ(plugin->GetOutputCount(), 2);
            EXPECT_EQ(plugin->GetInput(0)->GetTypeId(), CT_MONO);
            continue;
        }
        EXPECT_EQ(plugin->GetHost(), nullptr);
        EXPECT_TRUE(plugin->LoadFailed());
        plugin->OnMouse(&click);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(std::string(boxes.Texts()[0].c_str()),
                  "Failed to load the VST plugin:\n " + StubDir() + "/" + name +
                      "\n\nIt exports neither \"VSTPluginMain\" nor \"main\", the entries of a VST 2 plug-in.");
    }
}

// A "Plugins Folder" named with letters outside ASCII (in the settings' 8 bits, or kept in the
// system's UTF-8 where Windows-1252 lacks them) is the folder on disk its plug-ins load from.
TEST_F(VstComponentTest, APluginsFolderNamedWithLettersOutsideAsciiLoadsItsPlugins)
{
    zvtest::TempDir dir;
    for (const auto& c : zvtest::kNamesOutsideAscii) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.File(c.disk);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        zvtest::WriteAll(folder + "/" + kStubName, zvtest::ReadAll(StubPath()));
        CStub stub(folder + "/" + kStubName);  // the copy's own record
        ASSERT_NE(stub.Get(), nullptr);
        GetAppSettings().m_pluginsFolder = (dir.Path() + "/" + c.program).c_str();
        std::vector<BYTE> record = {0, 0, 0, 0, BYTE(kStubName.size())};
        record.insert(record.end(), kStubName.begin(), kStubName.end());
        record.push_back(2);
        record.push_back(2);
        CInstVstPlugin* plugin = MakePlugin();
        LoadBytes(plugin, record);
        ASSERT_NE(plugin->GetHost(), nullptr);
        EXPECT_FALSE(plugin->LoadFailed());
        EXPECT_STREQ(stub->entryCalled, "main") << "the copy in the folder was loaded";
    }
}

// A record whose plug-in cannot be loaded keeps its connectors, and a click on it names the
// plug-in, where it was looked for and why: the environment's text with the cause added, the copy
// asked for only where no file is there to be loaded.
TEST_F(VstComponentTest, ARecordWhosePluginCannotLoadSaysWhichWhereAndWhy)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    zvtest::TempDir dir;
    const std::string folder = dir.Path();
    std::ofstream(dir.File("Broken.so")) << "not a library";
    const std::string stubs = StubDir();
    struct Case {
        const char* what;
        std::string folder;  // the "Plugins Folder"
        std::string name;    // the file name in the record
        int magic;
        bool answerNull;
        std::string why;  // the text after the path's line; for the loader's reason its start
    };
    const Case cases[] = {
        {"missing", folder, "Gone.so", kEffectMagic, false,
         "There is no such file. VST plugins are looked for in the \"Plugins Folder\" of the settings, " + folder +
             ".\n\nCopy Gone.so to the VST folder and restart ZV."},
        {"missing at a path of its own", folder, folder + "/elsewhere/Gone.so", kEffectMagic, false,
         "There is no such file."},
        {"not a library", folder, "Broken.so", kEffectMagic, false,
         "The library could not be loaded: " + folder + "/Broken.so: "},
        {"neither entry", stubs, kStubNoMainName, kEffectMagic, false,
         "It exports neither \"VSTPluginMain\" nor \"main\", the entries of a VST 2 plug-in."},
        {"no effect", stubs, kStubName, kEffectMagic, true, "Its entry \"main\" answered no plug-in."},
        {"wrong magic", stubs, kStubName, 0x50747356, false,
         "Its entry \"main\" answered an effect whose magic is 0x50747356, not \"VstP\": it is not a VST 2 "
         "plug-in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetAppSettings().m_pluginsFolder = c.folder.c_str();
        stub->magic = c.magic;
        stub->answerNull = c.answerNull;
        std::vector<BYTE> record = {0, 0, 0, 0, BYTE(c.name.size())};
        record.insert(record.end(), c.name.begin(), c.name.end());
        record.push_back(1);
        record.push_back(2);
        CMessageRecorder boxes;
        CInstVstPlugin* plugin = MakePlugin();
        LoadBytes(plugin, record);
        EXPECT_EQ(plugin->GetHost(), nullptr);
        EXPECT_TRUE(plugin->LoadFailed());
        EXPECT_EQ(plugin->GetInputCount(), 1);
        EXPECT_EQ(plugin->GetOutputCount(), 2);
        // Read without a load of a design around it, the record says nothing yet.
        EXPECT_EQ(boxes.Count(), 0);

        int pixel[2] = {100, 100};
        CMouseMsg click(nullptr, pixel, 8.0f, kMouseLeftDown);
        plugin->OnMouse(&click);
        ASSERT_EQ(boxes.Count(), 1);
        const std::string path = c.name[0] == '/' ? c.name : c.folder + "/" + c.name;
        const std::string head = "Failed to load the VST plugin:\n " + path + "\n\n";
        const std::string text = boxes.Texts()[0].c_str();
        if (std::string(c.what) == "not a library") {
            // The loader's own words follow, and nothing asks for a copy.
            EXPECT_EQ(text.substr(0, head.size() + c.why.size()), head + c.why);
            EXPECT_GT(text.size(), head.size() + c.why.size() + 1);
            EXPECT_EQ(text.find("Copy"), std::string::npos);
        } else {
            EXPECT_EQ(text, head + c.why);
        }
    }
}

// A component saved before any plug-in was chosen for it comes back empty, as it was: nothing
// failed, and a click offers the plug-ins again.
TEST_F(VstComponentTest, ARecordWithoutAFileNameComesBackEmptyAndSaysNothing)
{
    CMessageRecorder boxes;
    CInstVstPlugin* empty = MakePlugin();
    const std::vector<BYTE> saved = StoreBytes(empty);
    EXPECT_EQ(saved, std::vector<BYTE>({0, 0, 0, 0, 0, 0, 0}));
    CInstVstPlugin* plugin = MakePlugin();
    LoadBytes(plugin, saved);
    EXPECT_EQ(plugin->GetHost(), nullptr);
    EXPECT_FALSE(plugin->LoadFailed());
    EXPECT_EQ(plugin->GetLabel(), CString("Load plugin..."));
    EXPECT_EQ(plugin->GetInputCount(), 0);
    EXPECT_EQ(plugin->GetOutputCount(), 0);
    int pixel[2] = {100, 100};
    CMouseMsg click(nullptr, pixel, 8.0f, kMouseLeftDown);
    plugin->OnMouse(&click);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(StoreBytes(plugin), saved);
}

TEST_F(VstComponentTest, AChunkSizeBeyondTheRecordIsRefused)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    const std::vector<BYTE> damaged = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    EXPECT_THROW(LoadBytes(plugin, damaged), CArchiveException);
    EXPECT_EQ(plugin->GetHost(), nullptr);
    EXPECT_EQ(stub.Calls().size(), 0u);
}

TEST_F(VstComponentTest, LinksOfAMissingPluginSurviveTheSchematicRecord)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    // Only components the factory makes: one plug-in feeding another, and a companion.
    CInstVstPlugin* first = MakePlugin(10, 10);
    CInstVstPlugin* second = MakePlugin(40, 10);
    ASSERT_EQ(first->LoadPlugin(kStubName.c_str()), 0);
    ASSERT_EQ(second->LoadPlugin(kStubName.c_str()), 0);
    auto* param = MakeTyped<CInstVstParameterInfo>(TypeId::VstParameterInfo);
    Connect(first, 0, second, 1);
    Connect(second, 1, param, 0);
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { Root()->GetSchematic()->SaveBin(ar); });

    // On a machine whose folder lacks the library.
    zvtest::TempDir empty;
    GetAppSettings().m_pluginsFolder = empty.Path().c_str();
    modeltest::Load(bytes, [&](CArchive& ar) { Root()->GetSchematic()->LoadBin(ar, 80); });
    CInstVstPlugin* lost = nullptr;
    for (int k = 0; k < Root()->GetSchematic()->GetComponentCount(); ++k) {
        auto* p = dynamic_cast<CInstVstPlugin*>(Root()->GetSchematic()->GetComponent(k));
        if (p && p->GetGridX() == 40)
            lost = p;
    }
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(lost->LoadFailed());
    ASSERT_EQ(lost->GetInputCount(), 2);
    ASSERT_EQ(lost->GetOutputCount(), 2);
    EXPECT_EQ(Root()->GetSchematic()->GetLinkCount(), 2);
    EXPECT_EQ(lost->GetInput(1)->GetLinkCount(), 1);
    EXPECT_EQ(lost->GetOutput(1)->GetLinkCount(), 1);
}

TEST_F(VstComponentTest, ParameterCanDoAndChangeCompanions)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->receivesMidi = true;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    std::unique_ptr<CSymbol> sourceSymbol = modeltest::MakeSymbol(998, {}, {{CT_INT, 4, 1}, {CT_STRING, 4, 3}});
    auto* source = Add(new modeltest::CValueSource(&engine, Root(), sourceSymbol.get(), 0, 0));

    // "VST Parameter": name, display and label of the index, "Out of range" past the count.
    auto* param = MakeTyped<CInstVstParameterInfo>(TypeId::VstParameterInfo);
    ASSERT_NE(param, nullptr);
    Connect(plugin, 1, param, 0);
    Connect(source, 0, param, 1);
    CListener* listener = AddListener();
    for (int k = 0; k < 4; ++k)
        Connect(param, k, listener, 1);
    struct Case {
        int index;
        float value;
        const char* name;
        const char* display;
        const char* label;
    };
    const Case cases[] = {
        {1, 0.5f, "Param1", "0.50", "dB"},
        {2, 0.9f, "Param2", "0.90", "dB"},
        {3, 0.0f, "Out of range", "Out of range", "Out of range"},
        {-1, 0.0f, "Out of range", "Out of range", "Out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        listener->Clear();
        source->m_int = c.index;
        param->L2R_TriggerId(plugin->NewCallId(), 1);
        EXPECT_EQ(param->R2L_GetFloat(1, 0), c.value);
        EXPECT_EQ(param->R2L_GetString(1, 1, nullptr), CString(c.name));
        EXPECT_EQ(param->R2L_GetString(1, 2, nullptr), CString(c.display));
        EXPECT_EQ(param->R2L_GetString(1, 3, nullptr), CString(c.label));
        EXPECT_EQ(listener->Log().size(), 4u);
    }
    // A parameter change for its index updates the value and fires output 0 only.
    source->m_int = 1;
    listener->Clear();
    param->L2R_SetVstParameter(7, 2, 0.3f, 0);
    EXPECT_TRUE(listener->Log().empty());
    param->L2R_SetVstParameter(7, 1, 0.3f, 0);
    EXPECT_EQ(param->R2L_GetFloat(1, 0), 0.3f);
    EXPECT_EQ(listener->Log().size(), 1u);

    // "VST CanDo": Evaluate always fires; a trigger only when the answer changed.
    auto* canDo = MakeTyped<CInstVstCanDo>(TypeId::VstCanDo);
    ASSERT_NE(canDo, nullptr);
    Connect(plugin, 0, canDo, 0);
    Connect(source, 1, canDo, 1);
    CListener* answers = AddListener();
    Connect(canDo, 1, answers, 1);
    source->m_string = "receiveVstMidiEvent";
    canDo->Evaluate();
    EXPECT_TRUE(canDo->R2L_GetBoolean(1, 1));
    EXPECT_EQ(answers->Log().size(), 1u);
    canDo->L2R_TriggerId(9, 1);
    EXPECT_EQ(answers->Log().size(), 1u) << "same answer";
    source->m_string = "sendVstMidiEvent";
    canDo->L2R_TriggerId(10, 1);
    EXPECT_FALSE(canDo->R2L_GetBoolean(1, 1));
    EXPECT_EQ(answers->Log().size(), 2u);
    canDo->L2R_TriggerId(11, 0);
    EXPECT_EQ(answers->Log().size(), 2u);

    // "VST Parameter Change": fires on a new index only.
    auto* change = MakeTyped<CInstVstParameterChange>(TypeId::VstParameterChange);
    ASSERT_NE(change, nullptr);
    CListener* changes = AddListener();
    Connect(change, 0, changes, 1);
    for (int index : {0, 0, 4, 4, 0})
        change->L2R_SetVstParameter(3, index, 1.0f, 0);
    EXPECT_EQ(changes->Log().size(), 3u);
    EXPECT_EQ(change->R2L_GetInt(1, 0), 0);

    // Without a plug-in there is nothing to ask.
    CInstVstPlugin* empty = MakePlugin();
    EXPECT_EQ(empty->R2L_GetParamInfo(1, 0, 0), nullptr);
    EXPECT_FALSE(empty->R2L_GetVstCanDo(1, "sendVstMidiEvent", 0));
}

TEST_F(VstComponentTest, ProcessInstsSkipTheMidiInputAndListTheComponentOncePerPass)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->receivesMidi = true;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    auto* a = AddConstant(0.5f);
    Connect(a, 0, plugin, 1);
    CPtrArray list;
    plugin->R2L_GetProcessInsts(500, &list, 0);
    plugin->R2L_GetProcessInsts(500, &list, 1);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0], plugin);
}

TEST_F(VstComponentTest, MidiFromSeveralThreadsMeetsTheAudioThreadWithoutARace)
{
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    stub->receivesMidi = true;
    stub->sendsMidi = true;
    stub->midiPerProcess = 1;
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    CListener* listener = AddListener();
    Connect(plugin, 0, listener, 0);
    RunPostedWork();

    // The audio thread runs blocks for as long as the senders append, and a few more after
    // them, so whatever the machine's speed the blocks meet the senders and the last events
    // are delivered.
    constexpr int kPerSender = 2000;
    constexpr int kBlocksAfter = 4;
    std::atomic<bool> sending{true};
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (sending) {
            engine.RunVstPluginPass(64);
            ++blocks;
        }
        for (int k = 0; k < kBlocksAfter; ++k) {
            engine.RunVstPluginPass(64);
            ++blocks;
        }
        done = true;
    });
    // A worker and this thread (the GUI thread) append, each with its own note number.
    std::thread worker([&] {
        for (int k = 0; k < kPerSender; ++k)
            plugin->L2R_MidiEvent(1, 0x90, 1, 10, k % 128, 0);
    });
    for (int k = 0; k < kPerSender; ++k) {
        plugin->L2R_MidiEvent(1, 0x80, 1, 20, k % 128, 0);
        if (k % 64 == 0)
            RunPostedWork();
    }
    worker.join();
    sending = false;
    while (!done) {
        RunPostedWork();
        std::this_thread::yield();
    }
    audio.join();
    RunPostedWork();

    // Every event that arrived is one that was sent, whole.
    const std::vector<std::string> events = stub.Events();
    EXPECT_GT(events.size(), 0u);
    EXPECT_LE(events.size(), size_t(blocks) * 64);
    for (const std::string& e : events) {
        int status = 0, data1 = 0, data2 = 0;
        ASSERT_EQ(std::sscanf(e.c_str(), "%d %d %d", &status, &data1, &data2), 3) << e;
        EXPECT_TRUE((status == 0x90 && data1 == 10) || (status == 0x80 && data1 == 20)) << e;
    }
    // The plug-in's own notes left through the Midi output on this thread, in order.
    const std::vector<std::string> sent = listener->Log();
    EXPECT_GT(sent.size(), 0u);
    EXPECT_LE(sent.size(), size_t(blocks));
    for (const std::string& m : sent)
        EXPECT_EQ(m, "midi 0: 144 5 60 100");
}

}  // namespace
