// The start-up in process: the appended module and the panel size it gives, the document load
// with its device wiring and menus on the offline WAV-file driver, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/DemoModule.h"
#include "components/data/arrays/Arrays.h"
#include "components/data/arrays/MemoryBuffers.h"
#include "app/EXEApp.h"
#include "app/EXEDoc.h"
#include "app/MainFrame.h"
#include "engine/AsioHost.h"
#include "engine/DirectSoundStream.h"
#include "engine/EngineLock.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/lists/DeviceList.h"
#include "model/links/Link.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/audio/JackDriver.h"
#include "platform/audio/WavFileDriver.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "runtime/MidiDevices.h"
#include "symbols/ConnType.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/DirectSoundTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/GuiWait.h"

using namespace apptest;

namespace {

// The audio devices of these tests are the offline driver alone: the DirectSound stream's
// library must not find a JACK server of the suite (it lists no device then).
struct SNoJackForThisProgram {
    SNoJackForThisProgram() { setenv("JACK_DEFAULT_SERVER", "zv-document-test-no-server", 1); }
} const s_noJack;

// A program file: a small template with the document appended as the module entry.
std::string WriteProgram(zvtest::TempDir& dir, CMemFile& document, bool zip)
{
    const std::string program = dir.File("program");
    const std::string plain = dir.File("template");
    FILE* f = std::fopen(plain.c_str(), "wb");
    std::fputs("a program", f);
    std::fclose(f);
    std::vector<BYTE> bytes(size_t(document.GetLength()));
    document.SeekToBegin();
    document.Read(bytes.data(), UINT(bytes.size()));
    CMemFile module;
    if (zip) {
        CModuleStream stream(&module, false, true);
        stream.GetArchive().Write(bytes.data(), UINT(bytes.size()));
        stream.Close();
    } else {
        module.Write(bytes.data(), UINT(bytes.size()));
    }
    module.SeekToBegin();
    CModuleArchiveWriter writer;
    writer.Reset();
    writer.AddEntry(&module, kModuleEntryName);
    EXPECT_EQ(writer.ExportWithArchive(plain.c_str(), program.c_str()), ARCHIVE_OK);
    return program;
}

// A top module with inputs L and R of type Mono and outputs L and R of type Stream. Pins are
// linked inside, as in any design: an unlinked pin has no type of its own.
void WriteStereoDocument(CMemFile& file)
{
    WriteDocument(file, "", [](CSynth& engine, CInstModule* top) {
        for (int y : {2, 6}) {
            CInstCustom* in = Place(engine, top, TypeId::MonoInPin, 2, y);
            CInstCustom* out = Place(engine, top, TypeId::ModuleOutPin, 30, y);
            out->SetInputType(0, CT_STREAM);
            top->AddLink(in, out, 0, 0);
        }
    });
}

class DocumentTest : public ::testing::Test {
protected:
    DocumentTest() { g_audioDevice = AUDIO_NONE; }
    ~DocumentTest() override
    {
        CloseDocument();
        AsioInstallDrivers({});
        g_audioDevice = AUDIO_NONE;
    }
    // The document goes, and the driver it left open with it.
    void CloseDocument()
    {
        document.reset();
        EngineLock();
        AsioShutdown();
        EngineUnlock();
    }
    void InstallWav(int inputs, int outputs, audio::WavFileConfig config = audio::WavFileConfig())
    {
        config.inputs = inputs;
        config.outputs = outputs;
        AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
        }}});
    }
    void InstallJack(const audio::JackConfig& config)
    {
        AsioInstallDrivers({audio::DriverEntry{"JACK", [config] {
            return std::unique_ptr<audio::Driver>(new audio::JackDriver(config));
        }}});
    }
    // The stereo document loaded on the WAV-file driver with these files and script (empty:
    // none).
    CEXEDoc& LoadStereoOnWav(const std::string& inputPath, const std::string& outputPath,
                             const std::string& noteScript = "")
    {
        audio::WavFileConfig config;
        config.inputPath = inputPath.c_str();
        config.outputPath = outputPath.c_str();
        config.noteScript = noteScript.c_str();
        InstallWav(2, 2, config);
        return LoadStereo();
    }
    // The stereo document loaded on the drivers installed.
    CEXEDoc& LoadStereo()
    {
        CMemFile file;
        WriteStereoDocument(file);
        return Load(file);
    }
    // Whether the Audio menu's tick is on the driver row.
    bool DriverRowChecked(int row)
    {
        gui::CommandUI ui;
        ui.id = CEXEDoc::kAsioCommand + UINT(row);
        document->OnCmdMsg(ui.id, &ui);
        return ui.checked;
    }
    CEXEDoc& Load(CMemFile& file)
    {
        document.reset(new CEXEDoc);
        CArchive ar(&file, CArchive::load);
        document->LoadDocument(ar);
        return *document;
    }
    // The component at the left end of the first link into input i of c.
    static CInstCustom* SourceOf(CInstCustom* c, int i)
    {
        CConnIn* input = c->GetInput(i);
        CLink* link = input ? input->GetLink(0) : nullptr;
        return link && link->GetStart() ? link->GetStart()->GetOwner() : nullptr;
    }
    std::unique_ptr<CEXEDoc> document;
};

}  // namespace

TEST_F(DocumentTest, AProgramWithoutAnArchiveRunsEmpty)
{
    CMessageRecorder messages;
    CEXEApp::LoadAppendedModule(ZV_PLAYER);
    ASSERT_EQ(messages.Count(), 1);
    // The reader's words, and a line on how a program with a module is made.
    const std::string text(messages.Texts()[0]);
    EXPECT_EQ(text.rfind("Invalid signature\nThis program holds no module: ", 0), 0u) << text;
    EXPECT_NE(text.find("./scripts/run-demo"), std::string::npos) << text;
    EXPECT_EQ(g_moduleFile, nullptr);
    // The window's client area shows the splash picture at the default panel size.
    int w = -1, h = -1;
    CEXEApp::GetWindowSize(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);

    CEXEDoc empty;
    EXPECT_TRUE(empty.OnNewDocument(nullptr));
    EXPECT_EQ(empty.GetTopModule(), nullptr);
    EXPECT_TRUE(empty.HasNoPanel());
    EXPECT_EQ(empty.GetTitle(), "Zarvotune Built Application");
    empty.SetZoom(0.5f);
    EXPECT_EQ(empty.GetEngine().m_pRootModule->GetZoom(), 8.0f);
}

TEST_F(DocumentTest, PanelSizeComesFromTheStreamWithZeroMeaningTheDefault)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
        bool zip;
    } cases[] = {{0, 0, 200, 100, true}, {0, 300, 200, 300, true}, {640, 480, 640, 480, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        zvtest::TempDir dir;
        CMemFile document;
        {
            CArchive ar(&document, CArchive::store);
            ar << c.width << c.height << 8.0f;
        }
        const std::string program = WriteProgram(dir, document, c.zip);
        CMessageRecorder messages;
        CEXEApp::LoadAppendedModule(program.c_str());
        EXPECT_EQ(messages.Count(), 0);
        ASSERT_NE(g_moduleFile, nullptr);
        int w = 0, h = 0;
        CEXEApp::GetWindowSize(w, h);
        EXPECT_EQ(w, c.expectedWidth);
        EXPECT_EQ(h, c.expectedHeight);
    }
    delete g_moduleFile;
    g_moduleFile = nullptr;
}

TEST_F(DocumentTest, MonoAndStreamPinsAreWiredToTheAsioDevices)
{
    NEED_GUI();
    InstallWav(2, 2);
    CMemFile file;
    WriteStereoDocument(file);
    CEXEDoc& doc = Load(file);
    CInstModule* top = doc.GetTopModule();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetInputCount(), 2);
    ASSERT_EQ(top->GetOutputCount(), 2);
    EXPECT_EQ(top->GetInput(0)->GetTypeId(), CT_MONO);
    EXPECT_EQ(doc.GetTitle(), "Zarvotune Built Application");
    ASSERT_NE(doc.GetAsioIn(), nullptr);
    ASSERT_NE(doc.GetAsioOut(), nullptr);
    EXPECT_EQ(doc.GetAsioIn()->GetGridX(), 2);
    EXPECT_EQ(doc.GetAsioIn()->GetGridY(), 2);
    EXPECT_EQ(doc.GetAsioOut()->GetGridX(), 100);
    EXPECT_EQ(doc.GetMidiIn(), nullptr);
    EXPECT_EQ(doc.GetMidiOut(), nullptr);
    EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
    // Both inputs from the ASIO In's first channel; both outputs retyped and played.
    EXPECT_EQ(SourceOf(top, 0), doc.GetAsioIn());
    EXPECT_EQ(SourceOf(top, 1), doc.GetAsioIn());
    EXPECT_EQ(top->GetInput(1)->GetLink(0)->GetStart()->GetIndex(), 0);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(top->GetOutput(j)->GetTypeId(), CT_MONO);
        EXPECT_EQ(SourceOf(doc.GetAsioOut(), j), top);
    }
    EXPECT_EQ(doc.GetEngine().m_loaded, 1);
    EXPECT_EQ(doc.GetEngine().m_compileSuppressed, 0);
    EXPECT_EQ(doc.GetEngine().m_redrawFreeze, 0);

    std::unique_ptr<gui::Menu> bar(CMainFrame::MakeMenu());
    doc.BuildAudioMenu(bar.get());
    doc.BuildMidiOutMenu(bar.get());
    doc.BuildMidiInMenu(bar.get());
    ASSERT_EQ(bar->GetItemCount(), 3);  // Audio alone of the device popups, Zoom and Help
    EXPECT_EQ(bar->GetItemText(1), "Zoom");
    EXPECT_EQ(bar->GetItemText(2), "&Help");
    gui::Menu* audio = bar->GetSubMenu(0);
    ASSERT_EQ(audio->GetItemCount(), 1);
    EXPECT_EQ(audio->GetItemID(0), 33100u);
    EXPECT_EQ(audio->GetItemText(0), "WAV File");
    gui::CommandUI ui;
    ui.id = 33100;
    EXPECT_TRUE(doc.OnCmdMsg(ui.id, &ui));
    EXPECT_TRUE(ui.checked);
    // The menu toggles the driver row: off stops the device.
    EXPECT_TRUE(doc.OnCmdMsg(33100, nullptr));
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);
    EXPECT_FALSE(doc.OnCmdMsg(57664, nullptr));
}

// A driver that cannot be opened at the start-up is shown once (the ASIO In and the ASIO Out
// beside it do not open it twice), leaves nothing in use and no tick in the Audio menu, and
// choosing it there tries again.
TEST_F(DocumentTest, AWavFileDriverThatCannotOpenIsShownOnceAndTriedAgainFromTheMenu)
{
    NEED_GUI();
    zvtest::TempDir dir;
    struct Case {
        const char* what;
        std::string inputPath, outputPath, noteScript;
        std::string message;  // the text shown
    };
    // (Each with an output file: without one the Audio menu would not try the driver again.)
    const Case cases[] = {
        {"input file missing", dir.File("missing.wav"), dir.File("out.wav"), "",
         "The file \"" + dir.File("missing.wav") + "\" cannot be opened: No such file or directory"},
        {"output file not writable", "", dir.File("no/folder/out.wav"), "",
         "The file \"" + dir.File("no/folder/out.wav") + "\" cannot be written: No such file or directory"},
        {"note script unreadable", "", dir.File("out.wav"), "0.1 on 60 100; 0.2 of 60", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereoOnWav(c.inputPath, c.outputPath, c.noteScript);
        ASSERT_EQ(messages.Count(), 1);
        if (c.message.empty())
            EXPECT_NE(messages.Texts()[0].Find("\"0.2 of 60\""), -1) << messages.Texts()[0].c_str();
        else
            EXPECT_EQ(messages.Texts()[0], CString(c.message.c_str()));
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        EXPECT_EQ(AsioGetOpenDriver(), nullptr);
        ASSERT_NE(doc.GetAsioOut(), nullptr);
        EXPECT_EQ(doc.GetAsioOut()->GetSelected(), -1);
        EXPECT_EQ(doc.GetAsioIn()->GetSelected(), -1);
        EXPECT_FALSE(DriverRowChecked(0));
        // Chosen again in the Audio menu: tried again, and said again.
        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand, nullptr));
        ASSERT_EQ(messages.Count(), 2);
        EXPECT_EQ(messages.Texts()[1], messages.Texts()[0]);
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        EXPECT_FALSE(DriverRowChecked(0));
        document.reset();
    }
}

// The WAV File driver chosen in the Audio menu without an output file would play nothing: it is
// refused as a driver that cannot be opened (one box, captioned with its name, naming the
// setting), and the driver that plays goes on, ticked. With an output file it is chosen.
TEST_F(DocumentTest, TheWavFileDriverWithoutAnOutputFileIsRefusedInTheMenu)
{
    NEED_GUI();
    zvtest::TempDir dir;
    audio::WavFileConfig playing, keepsNothing, writes;
    playing.outputPath = dir.File("playing.wav").c_str();
    writes.outputPath = dir.File("chosen.wav").c_str();
    auto entry = [](const audio::WavFileConfig& config) {
        return audio::DriverEntry{"WAV File", [config] {
            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
        }};
    };
    AsioInstallDrivers({entry(playing), entry(keepsNothing), entry(writes)});
    CMessageRecorder messages;
    CEXEDoc& doc = LoadStereo();
    ASSERT_EQ(messages.Count(), 0);
    ASSERT_EQ(g_audioDevice, AUDIO_ASIO);
    ASSERT_EQ(AsioGetDriverIndex(), 0);
    audio::Driver* before = AsioGetOpenDriver();

    EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 1, nullptr));
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Boxes()[0].title, CString("WAV File"));
    const std::string text = messages.Texts()[0].c_str();
    for (const char* part : {"keeps nothing without an output file", "the device that plays goes on",
                             "\"Output File\" under [HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV "
                             "File]"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text;
    EXPECT_NE(text.find(SettingsUserFile().c_str()), std::string::npos) << text;
    EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
    EXPECT_EQ(AsioGetDriverIndex(), 0);
    EXPECT_EQ(AsioGetOpenDriver(), before);
    EXPECT_TRUE(DriverRowChecked(0));
    EXPECT_FALSE(DriverRowChecked(1));

    EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 2, nullptr));
    EXPECT_EQ(messages.Count(), 1);
    EXPECT_EQ(AsioGetDriverIndex(), 2);
    EXPECT_FALSE(DriverRowChecked(0));
    EXPECT_TRUE(DriverRowChecked(2));
    document.reset();
}

// The demo's design on a driver that could not be opened at the start-up (its pins then had
// no channels to link to) and is chosen again in the Audio menu once it can be: it plays the
// design, a note of the driver's script sounding in the file it renders.
TEST_F(DocumentTest, ADriverThatOpensWhenChosenAgainPlaysTheDesign)
{
    NEED_GUI();
    zvtest::TempDir dir;
    audio::WavFileConfig broken;
    broken.inputPath = dir.File("missing.wav").c_str();
    InstallWav(2, 2, broken);
    CMemFile file;
    {
        CSynth scratch;
        WriteModuleDocument(file, "demo", BuildDemoModule(scratch));
    }
    document.reset(new CEXEDoc);
    RouteNoteScript(&document->GetEngine());
    CMessageRecorder messages;
    {
        CArchive ar(&file, CArchive::load);
        document->LoadDocument(ar);
    }
    EXPECT_EQ(messages.Count(), 1);
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);

    audio::WavFileConfig working;
    working.outputPath = dir.File("out.wav").c_str();
    working.renderFrames = 22050;
    working.noteScript = "0.05 on 69 100; 0.4 off 69";
    InstallWav(2, 2, working);
    EXPECT_TRUE(document->OnCmdMsg(CEXEDoc::kAsioCommand, nullptr));
    EXPECT_EQ(messages.Count(), 1);
    ASSERT_EQ(g_audioDevice, AUDIO_ASIO);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(gui::App::RunUntil([&] { return driver->WaitRendered(0); }, 30000));
    document.reset();
    RouteNoteScript(nullptr);
    // The note sounds: its level while held, well above silence.
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave, struct
w = wave.open(sys.argv[1])
frames = w.readframes(w.getnframes())
samples = struct.unpack('<%dh' % (len(frames) // 2), frames)[0::w.getnchannels()]
held = samples[int(0.1 * 44100):int(0.35 * 44100)]
print(max(abs(s) for s in held) > 0.05 * 32768)
)",
                                {dir.File("out.wav")}),
              "True\n");
}

// JACK without a server, with a server name that answers nothing and with a client name JACK
// refuses: one message with the reason each, nothing in use; once the server runs, choosing
// JACK in the Audio menu plays (the client's ports are there); when the server stops while it
// plays, one message says so and nothing counts as in use.
TEST_F(DocumentTest, JackFailuresAreShownOnceAndChoosingJackAgainPlays)
{
    // The server goes before the test's clients: the turn lasts the whole test.
    zvtest::JackClientsLock clients;
    NEED_GUI();
    const std::string absent = "zv-document-test-absent-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", absent.c_str(), 1);
    struct Case {
        const char* what;
        CString serverName, clientName;
        std::string message;
    };
    const Case cases[] = {
        {"no server", "", "Zarvotune", "The JACK server \"" + absent + "\" is not running."},
        {"no such server name", "zv-no-such-server", "Zarvotune", "The JACK server \"zv-no-such-server\" is not running."},
        {"client name too long", "", CString(std::string(120, 'Z').c_str()),
         "JACK refused the client name \"ZZZZZZZZZZZZZZZZZZZZZZZZ...\":\nit has 120 characters, JACK takes at most 63."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio::JackConfig config;
        config.serverName = c.serverName;
        config.clientName = c.clientName;
        InstallJack(config);
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereo();
        EXPECT_EQ(messages.Texts(), std::vector<CString>{CString(c.message.c_str())});
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        EXPECT_EQ(doc.GetAsioOut()->GetSelected(), -1);
        EXPECT_FALSE(DriverRowChecked(0));
        document.reset();
    }

    // The server of the first case comes up: the driver chosen again plays.
    audio::JackConfig config;
    config.clientName = "ZvDocumentTest";
    InstallJack(config);
    CMessageRecorder messages;
    CEXEDoc& doc = LoadStereo();
    ASSERT_EQ(messages.Count(), 1);
    auto server = std::make_unique<zvtest::JackDummyServer>(48000, 256);
    if (!server->Running())
        GTEST_SKIP() << "jackd is absent or its dummy server did not start";
    EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand, nullptr));
    EXPECT_EQ(messages.Count(), 1);
    EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
    EXPECT_TRUE(DriverRowChecked(0));
    // The pins the closed driver left unlinked at the start-up are linked now.
    CInstModule* top = doc.GetTopModule();
    EXPECT_EQ(SourceOf(top, 0), doc.GetAsioIn());
    EXPECT_EQ(SourceOf(top, 1), doc.GetAsioIn());
    EXPECT_EQ(SourceOf(doc.GetAsioOut(), 0), top);
    EXPECT_EQ(SourceOf(doc.GetAsioOut(), 1), top);
    int rc = -1;
    const std::string ports = zvtest::RunCommand(std::string(zvtest::kBoundedJackTools) + "jack_lsp 2>/dev/null", &rc);
    EXPECT_NE(ports.find("ZvDocumentTest:out_1"), std::string::npos) << ports;
    EXPECT_NE(ports.find("ZvDocumentTest:in_1"), std::string::npos) << ports;

    // The server goes while the driver plays: said once, the device given up.
    const std::string name = server->Name();
    server.reset();
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return messages.Count() > 1; }));
    gui::App::RunUntil([] { return false; }, 200);
    EXPECT_EQ(messages.Texts(), (std::vector<CString>{CString(("The JACK server \"" + absent + "\" is not running.").c_str()),
                                                      CString(("The JACK server \"" + name + "\" stopped.").c_str())}));
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
    EXPECT_FALSE(DriverRowChecked(0));
}

// A device chosen in the Audio menu that cannot be opened is said once and leaves the device
// that played playing, its row ticked: the DirectSound "system" row on a 48000 Hz server while
// JACK plays (the same JACK client plays on: its connections stay), the WAV-file driver while
// JACK plays (the host holds one driver: JACK is started again), JACK while DirectSound plays.
TEST_F(DocumentTest, ADeviceThatCannotBeOpenedLeavesTheOnePlayingPlaying)
{
    NEED_GUI();
    zvtest::TempDir dir;
    audio::JackConfig jack;
    jack.clientName = "ZvDocumentSwitch";
    audio::WavFileConfig brokenWav;
    brokenWav.inputPath = dir.File("missing.wav").c_str();
    {
        zvtest::JackDummyServer server(48000, 256);
        if (!server.Running())
            GTEST_SKIP() << server.Why();
        const int system = dstest::JackSystemRow();
        ASSERT_GE(system, 0) << "PortAudio lists no JACK device";
        AsioInstallDrivers({audio::DriverEntry{"JACK", [jack] { return std::unique_ptr<audio::Driver>(new audio::JackDriver(jack)); }},
                            audio::DriverEntry{"WAV File", [brokenWav] {
                                return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(brokenWav));
                            }}});
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereo();
        ASSERT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
        ASSERT_EQ(g_audioDevice, AUDIO_ASIO);
        audio::Driver* playing = AsioGetOpenDriver();
        ASSERT_NE(playing, nullptr);

        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kDirectSoundCommand + UINT(system), nullptr));
        EXPECT_EQ(messages.Texts(), std::vector<CString>{CString("CDirectSound::Error> CDXLMain::InitDirectSound> "
                                                                 "Invalid Sample Rate\nThe device plays only at 44100 "
                                                                 "Hz; the JACK server runs at 48000 Hz.")});
        EXPECT_EQ(messages.Boxes()[0].title, CString("DirectSound"));
        EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
        EXPECT_EQ(AsioGetOpenDriver(), playing);
        EXPECT_TRUE(DriverRowChecked(0));
        EXPECT_EQ(doc.GetDirectSoundOut()->GetSelected(), -1);
        EXPECT_FALSE(CDXLMain::IsRunning());

        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 1, nullptr));
        ASSERT_EQ(messages.Count(), 2);
        EXPECT_EQ(messages.Boxes()[1].title, CString("WAV File"));
        EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
        EXPECT_EQ(AsioGetDriverIndex(), 0);
        EXPECT_TRUE(DriverRowChecked(0));
        EXPECT_FALSE(DriverRowChecked(1));
        EXPECT_EQ(doc.GetAsioIn()->GetSelected(), 0);
        int rc = -1;
        const std::string ports =
            zvtest::RunCommand(std::string(zvtest::kBoundedJackTools) + "jack_lsp 2>/dev/null", &rc);
        EXPECT_NE(ports.find("ZvDocumentSwitch:out_1"), std::string::npos) << ports;
        // The design's pins still reach the driver's channels.
        EXPECT_EQ(SourceOf(doc.GetAsioOut(), 0), doc.GetTopModule());
        EXPECT_EQ(SourceOf(doc.GetAsioOut(), 1), doc.GetTopModule());
        CloseDocument();
    }

    // DirectSound plays on a 44100 Hz server; JACK is chosen with a server name that answers
    // nothing.
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    const int system = dstest::JackSystemRow();
    ASSERT_GE(system, 0) << "PortAudio lists no JACK device";
    jack.serverName = "zv-document-switch-no-such-server";
    InstallJack(jack);
    CMessageRecorder messages;
    CEXEDoc& doc = LoadStereo();
    EXPECT_EQ(messages.Count(), 1);  // JACK at the start-up
    EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kDirectSoundCommand + UINT(system), nullptr));
    ASSERT_EQ(g_audioDevice, AUDIO_DIRECTSOUND);
    EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand, nullptr));
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages.Boxes()[1].title, CString("JACK"));
    EXPECT_EQ(g_audioDevice, AUDIO_DIRECTSOUND);
    EXPECT_TRUE(CDXLMain::IsRunning());
    EXPECT_EQ(CDXLMain::GetDevice(), system);
    EXPECT_TRUE(doc.GetDirectSoundOut()->IsSelected(system));
    EXPECT_FALSE(DriverRowChecked(0));
    // The stream stops before its server does.
    document.reset();
    EXPECT_FALSE(CDXLMain::IsRunning());
}

// With neither a JACK server nor a sound card the automatic choice plays through the WAV-file
// driver, which on a desktop renders nothing: the start-up has a text for the user then (what
// is missing and how to get a device), unless the driver keeps what it renders in a file or
// the user has already been told why a device failed.
TEST_F(DocumentTest, AStartWithNothingToHearHasATextThatSaysHowToGetADevice)
{
    NEED_GUI();
    zvtest::TempDir dir;
    struct Case {
        const char* what;
        std::string inputPath, outputPath;
        bool told;
    };
    const Case cases[] = {
        {"no output file", "", "", true},
        {"an output file", "", dir.File("out.wav"), false},
        {"a driver that failed (said already)", dir.File("missing.wav"), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereoOnWav(c.inputPath, c.outputPath);
        const CString text = doc.NoAudioDeviceText();
        if (c.told) {
            EXPECT_EQ(messages.Count(), 0);
            for (const char* part : {"No audio device could be opened", "no JACK server is running",
                                     "no sound card was found", "keeps nothing without an output file",
                                     "start a JACK server", "choose JACK in the Audio menu"})
                EXPECT_NE(text.Find(part), -1) << part << " not in: " << text.c_str();
        } else {
            EXPECT_TRUE(text.IsEmpty()) << text.c_str();
        }
        document.reset();
    }
    // A module without audio outputs needs no device.
    InstallWav(2, 2);
    CMemFile file;
    WriteDocument(file, "", [](CSynth&, CInstModule*) {});
    EXPECT_TRUE(Load(file).NoAudioDeviceText().IsEmpty());
}

TEST_F(DocumentTest, WithDirectSoundAloneTheOutputsGoToTheDirectSoundOut)
{
    NEED_GUI();
    // A JACK server of the test's own at the stream's rate: PortAudio lists it as a device,
    // and no ASIO driver is installed.
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    CStringArray devices;
    CDXLMain::ListDevices(devices);
    ASSERT_GE(zvtest::FindRow(devices, "system"), 0) << "PortAudio lists no JACK device";
    AsioInstallDrivers({});
    CMemFile file;
    WriteStereoDocument(file);
    CEXEDoc& doc = Load(file);
    CInstModule* top = doc.GetTopModule();
    ASSERT_NE(top, nullptr);
    CInstDeviceList* ds = doc.GetDirectSoundOut();
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->GetGridX(), 100);
    EXPECT_EQ(ds->GetGridY(), 12);
    EXPECT_EQ(doc.GetAsioIn(), nullptr);
    EXPECT_EQ(doc.GetAsioOut(), nullptr);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(top->GetOutput(j)->GetTypeId(), CT_MONO);
        EXPECT_EQ(SourceOf(ds, j), top);
        EXPECT_EQ(ds->GetInput(j)->GetLink(0)->GetStart()->GetIndex(), j);
        EXPECT_EQ(top->GetInput(j)->GetLinkCount(), 0);
    }
    EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 2);
    EXPECT_TRUE(ds->IsSelected(0));
    EXPECT_EQ(g_audioDevice, AUDIO_DIRECTSOUND);

    std::unique_ptr<gui::Menu> bar(CMainFrame::MakeMenu());
    doc.BuildAudioMenu(bar.get());
    doc.BuildMidiOutMenu(bar.get());
    doc.BuildMidiInMenu(bar.get());
    ASSERT_EQ(bar->GetItemCount(), 3);  // Audio alone of the device popups
    gui::Menu* audio = bar->GetSubMenu(0);
    ASSERT_EQ(audio->GetItemCount(), devices.GetSize());
    for (int i = 0; i < audio->GetItemCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(audio->GetItemID(i), 33000u + UINT(i));
        EXPECT_EQ(audio->GetItemText(i), devices[i]);
    }
    // The stream stops before its server does.
    document.reset();
    EXPECT_FALSE(CDXLMain::IsRunning());
}

// With a sound card and the WAV-file driver listed first (no JACK driver answers), the sound
// card plays a desktop run (the driver, which would play nothing, is not opened); a run that
// renders by itself ("Render Frames" above 0, unattended) plays through the WAV-file driver
// instead, whose render would otherwise never start, and leaves the DirectSound Out unselected.
// The driver is the program's own, reading the settings.
TEST_F(DocumentTest, ARunThatRendersPlaysThroughTheWavFileDriverListedFirst)
{
    NEED_GUI();
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << "jackd is absent or its dummy server did not start";
    CStringArray devices;
    CDXLMain::ListDevices(devices);
    ASSERT_GE(zvtest::FindRow(devices, "system"), 0) << "PortAudio lists no JACK device";
    const char* const previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    struct Case {
        int renderFrames;
        int playing;
        bool directSoundSelected;
    } cases[] = {{0, AUDIO_DIRECTSOUND, true}, {44100, AUDIO_ASIO, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderFrames);
        zvtest::TempDir settings;
        int made = 0;
        zvtest::RunCommand("mkdir -p " + zvtest::ShellQuote(settings.File("zarvotune")), &made);
        FILE* f = std::fopen(settings.File("zarvotune/settings.reg").c_str(), "w");
        std::fprintf(f, "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
                        "\"Render Frames\"=dword:%08x\n", unsigned(c.renderFrames));
        std::fclose(f);
        setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
        AsioInstallDrivers({audio::DriverEntry{"WAV File", [] {
            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(audio::ReadWavFileSettings()));
        }}});
        // As the start-up decides it.
        SetUnattended(c.renderFrames > 0);
        CMemFile file;
        WriteStereoDocument(file);
        CEXEDoc& doc = Load(file);
        ASSERT_NE(doc.GetDirectSoundOut(), nullptr);
        ASSERT_NE(doc.GetAsioOut(), nullptr);
        EXPECT_EQ(g_audioDevice, c.playing);
        EXPECT_EQ(doc.GetDirectSoundOut()->IsSelected(0), c.directSoundSelected);
        CloseDocument();
        SetUnattended(false);
    }
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// A driver entry of the WAV-file driver with this configuration.
audio::DriverEntry WavEntry(const audio::WavFileConfig& config)
{
    return audio::DriverEntry{"WAV File", [config] {
        return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
    }};
}

// A WAV File driver chosen in the Audio menu whose disk fills up while it renders is said
// once, in a box captioned with its name that names the file and the system's reason; its row
// is no longer ticked, and the device that played before it was chosen plays again, ticked:
// another driver (started again, and it renders), or the DirectSound device (its stream
// opened again on that device).
TEST_F(DocumentTest, ADriverThatFailsWhileItPlaysIsSaidOnceAndTheDeviceBeforePlaysAgain)
{
    NEED_GUI();
    zvtest::SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string output = disk.File("out.wav");
    audio::WavFileConfig full;
    full.outputPath = output.c_str();
    full.renderFrames = -1;
    const std::vector<CString> said{
        CString(("The file \"" + output + "\" could not be written completely: No space left on device").c_str())};
    {
        SCOPED_TRACE("another driver played before");
        zvtest::TempDir dir;
        audio::WavFileConfig first;
        first.outputPath = dir.File("first.wav").c_str();
        AsioInstallDrivers({WavEntry(first), WavEntry(full)});
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereo();
        ASSERT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
        ASSERT_EQ(AsioGetDriverIndex(), 0);
        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 1, nullptr));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return messages.Count() > 0; }));
        // (A second box of the failure would come now.)
        gui::App::RunUntil([] { return false; }, 200);
        EXPECT_EQ(messages.Texts(), said);
        EXPECT_EQ(messages.Boxes()[0].title, CString("WAV File"));
        EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
        EXPECT_EQ(AsioGetDriverIndex(), 0);
        EXPECT_TRUE(DriverRowChecked(0));
        EXPECT_FALSE(DriverRowChecked(1));
        auto* playing = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(playing->Render(2), 2);
        CloseDocument();
    }
    {
        SCOPED_TRACE("the DirectSound device played before");
        zvtest::JackDummyServer server(44100, 256);
        if (!server.Running())
            GTEST_SKIP() << server.Why();
        ASSERT_GE(dstest::JackSystemRow(), 0) << "PortAudio lists no JACK device";
        // The first driver keeps nothing (no output file): listed first, it plays only where no
        // sound card does.
        AsioInstallDrivers({WavEntry(audio::WavFileConfig()), WavEntry(full)});
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereo();
        ASSERT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
        ASSERT_EQ(g_audioDevice, AUDIO_DIRECTSOUND);
        const int device = CDXLMain::GetDevice();
        ASSERT_GE(device, 0);
        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 1, nullptr));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return messages.Count() > 0; }));
        gui::App::RunUntil([] { return false; }, 200);
        EXPECT_EQ(messages.Texts(), said);
        EXPECT_EQ(g_audioDevice, AUDIO_DIRECTSOUND);
        EXPECT_TRUE(CDXLMain::IsRunning());
        EXPECT_EQ(CDXLMain::GetDevice(), device);
        EXPECT_TRUE(doc.GetDirectSoundOut()->IsSelected(device));
        EXPECT_EQ(AsioGetOpenDriver(), nullptr);
        EXPECT_FALSE(DriverRowChecked(1));
        // The stream stops before its server does.
        document.reset();
        EXPECT_FALSE(CDXLMain::IsRunning());
    }
}

// The WAV File driver of the settings with an output file and no "Render Frames" would render
// nothing on a desktop and leave its file empty: at the start-up it does not open, in a box
// captioned with its name that says so and names the setting and the settings file; chosen in
// the Audio menu it is refused the same way while the driver that plays goes on. Either way the
// file stays as it was. With "Render Frames" set it is chosen, and renders that many frames.
TEST_F(DocumentTest, TheWavFileDriverWithAnOutputFileAndNoRenderFramesSaysWhichSettingToSet)
{
    NEED_GUI();
    zvtest::TempDir dir, settings;
    const char* const previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
    int made = 0;
    zvtest::RunCommand("mkdir -p " + zvtest::ShellQuote(settings.File("zarvotune")), &made);
    const std::string output = dir.File("kept.wav");
    const std::vector<BYTE> kept{'k', 'e', 'p', 't'};
    zvtest::WriteAll(output, kept);
    auto writeSettings = [&](const std::string& more) {
        FILE* f = std::fopen(settings.File("zarvotune/settings.reg").c_str(), "w");
        std::fprintf(f, "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
                        "\"Output File\"=\"%s\"\n%s", output.c_str(), more.c_str());
        std::fclose(f);
    };
    writeSettings("");
    const audio::DriverEntry ofTheSettings{"WAV File", [] {
        return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(audio::ReadWavFileSettings()));
    }};
    auto expectSaid = [&](const CString& text, const std::vector<const char*>& more) {
        const std::string said = text.c_str();
        std::vector<std::string> parts{"renders nothing while its \"Render Frames\" is 0",
                                       "\"" + output + "\" empty",
                                       "\"Render Frames\" under [HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\"
                                       "Drivers\\WAV File] in " +
                                           std::string(SettingsUserFile().c_str()),
                                       // The setting counts at the next start too, which then
                                       // renders and ends without a window: the remedy says so.
                                       "while it is set, a player that starts renders that many frames by "
                                       "itself and ends"};
        parts.insert(parts.end(), more.begin(), more.end());
        for (const std::string& part : parts)
            EXPECT_NE(said.find(part), std::string::npos) << part << " not in: " << said;
    };
    {
        SCOPED_TRACE("at the start-up");
        AsioInstallDrivers({ofTheSettings});
        CMessageRecorder messages;
        LoadStereo();
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Boxes()[0].title, CString("WAV File"));
        expectSaid(messages.Texts()[0], {"it was not opened, and the file is as it was"});
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        EXPECT_FALSE(DriverRowChecked(0));
        EXPECT_EQ(zvtest::ReadAll(output), kept);
        CloseDocument();
    }
    {
        SCOPED_TRACE("chosen in the Audio menu");
        AsioInstallDrivers({WavEntry(audio::WavFileConfig()), ofTheSettings});
        CMessageRecorder messages;
        CEXEDoc& doc = LoadStereo();
        ASSERT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
        audio::Driver* playing = AsioGetOpenDriver();
        ASSERT_NE(playing, nullptr);
        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 1, nullptr));
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Boxes()[0].title, CString("WAV File"));
        expectSaid(messages.Texts()[0], {"the device that plays goes on"});
        EXPECT_EQ(AsioGetOpenDriver(), playing);
        EXPECT_TRUE(DriverRowChecked(0));
        EXPECT_FALSE(DriverRowChecked(1));
        EXPECT_EQ(zvtest::ReadAll(output), kept);

        writeSettings("\"Render Frames\"=dword:00000064\n");
        EXPECT_TRUE(doc.OnCmdMsg(CEXEDoc::kAsioCommand + 1, nullptr));
        EXPECT_EQ(messages.Count(), 1);
        EXPECT_TRUE(DriverRowChecked(1));
        auto* chosen = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(chosen->WaitRendered(zvtest::kWaitBoundMs));
        EXPECT_EQ(chosen->FramesWritten(), 100);
        CloseDocument();
    }
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST_F(DocumentTest, ADesignWithItsOwnMidiInIsNotWired)
{
    NEED_GUI();
    InstallWav(2, 2);
    CMemFile file;
    WriteDocument(file, "Organ", [](CSynth& engine, CInstModule* top) {
        Place(engine, top, TypeId::MidiIn, 2, 2);
        top->AddLink(Place(engine, top, TypeId::MonoInPin, 2, 10), Place(engine, top, TypeId::MonoOutPin, 30, 10), 0,
                     0);
    });
    CEXEDoc& doc = Load(file);
    EXPECT_EQ(doc.GetTitle(), "Organ");
    ASSERT_NE(doc.GetMidiIn(), nullptr);
    EXPECT_EQ(doc.GetAsioOut(), nullptr);
    EXPECT_EQ(doc.GetAsioIn(), nullptr);
    EXPECT_EQ(doc.GetMidiOut(), nullptr);
    EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 1);
    std::unique_ptr<gui::Menu> bar(CMainFrame::MakeMenu());
    doc.BuildAudioMenu(bar.get());
    doc.BuildMidiOutMenu(bar.get());
    doc.BuildMidiInMenu(bar.get());
    ASSERT_EQ(bar->GetItemCount(), 3);  // MIDI In alone of the device popups
    EXPECT_EQ(bar->GetSubMenu(0)->GetItemText(0), "PC Keyboard");
    EXPECT_EQ(bar->GetSubMenu(0)->GetItemID(0), 33200u);
}

TEST_F(DocumentTest, MidiPinsShareOneMidiInAndOneMidiOut)
{
    NEED_GUI();
    AsioInstallDrivers({});
    CMemFile file;
    WriteDocument(file, "", [](CSynth& engine, CInstModule* top) {
        for (int y : {2, 6})
            top->AddLink(Place(engine, top, TypeId::MidiInPin, 2, y), Place(engine, top, TypeId::MidiOutPin, 30, y), 0,
                         0);
        top->AddLink(Place(engine, top, TypeId::MonoInPin, 2, 10), Place(engine, top, TypeId::MonoOutPin, 30, 10), 0,
                     0);
    });
    CEXEDoc& doc = Load(file);
    CInstModule* top = doc.GetTopModule();
    ASSERT_NE(doc.GetMidiIn(), nullptr);
    ASSERT_NE(doc.GetMidiOut(), nullptr);
    EXPECT_EQ(doc.GetMidiIn()->GetGridY(), 12);
    EXPECT_EQ(doc.GetMidiOut()->GetGridX(), 100);
    EXPECT_EQ(doc.GetMidiOut()->GetGridY(), 22);
    EXPECT_EQ(SourceOf(top, 0), doc.GetMidiIn());
    EXPECT_EQ(SourceOf(top, 1), doc.GetMidiIn());
    ASSERT_EQ(doc.GetMidiOut()->GetInput(0)->GetLinkCount(), 2);
    // No audio device: the Mono output stays unlinked and no audio component is made.
    EXPECT_EQ(doc.GetAsioOut(), nullptr);
    EXPECT_EQ(top->GetOutput(2)->GetLinkCount(), 0);
    // The PC keyboard row is selected on the MIDI In.
    EXPECT_TRUE(doc.GetMidiIn()->IsSelected(0));
}

TEST_F(DocumentTest, DamagedStreamsLeaveAnEmptyDocumentAndAMessage)
{
    CMemFile whole;
    WriteDocument(whole, "Organ", [](CSynth& engine, CInstModule* top) {
        for (int k = 0; k < 20; ++k)
            Place(engine, top, TypeId::MonoOutPin, 30, BYTE(2 + 2 * k));
    });
    std::vector<BYTE> bytes(size_t(whole.GetLength()));
    whole.Read(bytes.data(), UINT(bytes.size()));
    for (size_t cut : {size_t(0), size_t(6), size_t(30), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        CMemFile part;
        part.Write(bytes.data(), UINT(cut));
        part.SeekToBegin();
        CMessageRecorder messages;
        CEXEDoc& doc = Load(part);
        EXPECT_GE(messages.Count(), 1);
        EXPECT_EQ(doc.GetTopModule(), nullptr);
        EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 0);
        EXPECT_EQ(doc.GetEngine().m_loaded, 1);
        EXPECT_EQ(doc.GetEngine().m_compileSuppressed, 0);
        EXPECT_EQ(doc.GetEngine().m_redrawFreeze, 0);
    }
}

// The header's zoom (a float after the window's width and height) places the panel: a damaged
// one must place it where the view, which takes the zoom held to what a window shows, draws it.
TEST_F(DocumentTest, AnyStoredHeaderZoomPlacesThePanelWithinReach)
{
    CMemFile whole;
    WriteDocument(whole, "Zoomed", [](CSynth& engine, CInstModule* top) {
        Place(engine, top, TypeId::MonoOutPin, 30, 2);
    });
    std::vector<BYTE> bytes(size_t(whole.GetLength()));
    whole.Read(bytes.data(), UINT(bytes.size()));
    const float zooms[] = {16.0f, 0.0f, std::nanf(""), 1e-30f, 1e6f, 1e30f, -5.0f};
    for (float zoom : zooms) {
        SCOPED_TRACE(zoom);
        std::vector<BYTE> patched = bytes;
        std::memcpy(&patched[8], &zoom, sizeof zoom);
        CMemFile part;
        part.Write(patched.data(), UINT(patched.size()));
        part.SeekToBegin();
        CEXEDoc& doc = Load(part);
        ASSERT_NE(doc.GetTopModule(), nullptr);
        CInstModule* root = doc.GetEngine().m_pRootModule;
        const float viewZoom = root->GetZoom();
        EXPECT_TRUE(std::isfinite(viewZoom));
        EXPECT_LE(viewZoom, CInstModule::kMaxZoom);
        float x = 0.0f, y = 0.0f;
        root->GetScrollOrigin(x, y);
        CInstModule* top = doc.GetTopModule();
        // The origin is the top module's place at the zoom the view draws with.
        EXPECT_FLOAT_EQ(x, (top->GetViewLeft() + float(top->GetGridX())) * viewZoom);
        EXPECT_FLOAT_EQ(y, (top->GetViewTop() + float(top->GetGridY())) * viewZoom);
        doc.SetZoom(0.5f);
        root->GetScrollOrigin(x, y);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        EXPECT_FLOAT_EQ(x, (top->GetViewLeft() + float(top->GetGridX())) * root->GetZoom());
    }
}

TEST_F(DocumentTest, AfterLoadComponentsFireOnceEachAfterTheLoadInCreationOrder)
{
    NEED_GUI();
    InstallWav(2, 2);
    // First and second each step a counter of their own; both reach a third, first on "Inc"
    // and second on "Reset": 0 there means first fired before second.
    CMemFile file;
    WriteDocument(file, "Loaded", [](CSynth& engine, CInstModule* top) {
        CInstCustom* first = Place(engine, top, TypeId::AfterLoad, 2, 2);
        CInstCustom* second = Place(engine, top, TypeId::AfterLoad, 2, 10);
        CInstCustom* firstCount = Place(engine, top, TypeId::Counter, 20, 2);
        CInstCustom* secondCount = Place(engine, top, TypeId::Counter, 20, 10);
        CInstCustom* both = Place(engine, top, TypeId::Counter, 20, 20);
        top->AddLink(first, firstCount, 0, 0);
        top->AddLink(second, secondCount, 0, 0);
        top->AddLink(first, both, 0, 0);
        top->AddLink(second, both, 0, 1);
    });
    CEXEDoc& doc = Load(file);
    CSchematic* schematic = doc.GetTopModule()->GetSchematic();
    ASSERT_EQ(schematic->GetComponentCount(), 5);
    auto count = [&](int slot) { return schematic->GetComponent(slot)->R2L_GetInt(doc.GetEngine().NewCallId(), 0); };
    EXPECT_EQ(count(2), 1);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(count(4), 0);
}

// The arrays and the buffer that components keep in the document come back with it; a damaged
// element count refuses the document as any damaged record does, without allocating from it.
TEST_F(DocumentTest, ArraysAndBuffersKeptInTheDocumentLoadBackAndDamagedCountsRefuseIt)
{
    auto fill = [](CInstCustom* c, const std::function<void(CArchive&)>& write) {
        CMemFile record;
        {
            CArchive ar(&record, CArchive::store);
            write(ar);
        }
        record.SeekToBegin();
        CArchive ar(&record, CArchive::load);
        c->LoadBinData(ar, GetFileVersion());
    };
    CMemFile whole;
    WriteDocument(whole, "Arrays", [&](CSynth& engine, CInstModule* top) {
        fill(Place(engine, top, TypeId::FloatArray, 2, 2), [](CArchive& ar) { ar << 2u << 0.5f << -2.0f; });
        fill(Place(engine, top, TypeId::StringArray, 2, 10),
             [](CArchive& ar) { ar << 3u << CString("first") << CString("") << CString(std::string(300, 'x')); });
        fill(Place(engine, top, TypeId::MemCreate, 2, 20), [](CArchive& ar) {
            ar << 4;
            const BYTE bytes[] = {1, 2, 3, 4};
            ar.Write(bytes, 4);
        });
        Place(engine, top, TypeId::MemCreate, 2, 30);
    });
    std::vector<BYTE> bytes(size_t(whole.GetLength()));
    whole.Read(bytes.data(), UINT(bytes.size()));

    {
        whole.SeekToBegin();
        CEXEDoc& doc = Load(whole);
        ASSERT_NE(doc.GetTopModule(), nullptr);
        CSchematic* schematic = doc.GetTopModule()->GetSchematic();
        ASSERT_EQ(schematic->GetComponentCount(), 4);
        auto* floats = dynamic_cast<CInstFloatArray*>(schematic->GetComponent(0));
        auto* strings = dynamic_cast<CInstStringArray*>(schematic->GetComponent(1));
        auto* buffer = dynamic_cast<CInstMemCreate*>(schematic->GetComponent(2));
        auto* empty = dynamic_cast<CInstMemCreate*>(schematic->GetComponent(3));
        ASSERT_TRUE(floats && strings && buffer && empty);
        EXPECT_EQ(floats->GetArray(), std::vector<float>({0.5f, -2.0f}));
        ASSERT_EQ(strings->GetArray().size(), 3u);
        EXPECT_EQ(strings->GetArray()[2], CString(std::string(300, 'x')));
        CMem* mem = buffer->R2L_GetMem(doc.GetEngine().NewCallId(), 0);
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(mem->m_pData), reinterpret_cast<BYTE*>(mem->m_pData) + 4),
                  std::vector<BYTE>({1, 2, 3, 4}));
        EXPECT_EQ(empty->R2L_GetMem(doc.GetEngine().NewCallId(), 0), nullptr);
    }

    // The Float Array's count raised far beyond the bytes left.
    const BYTE floatRecord[] = {2, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0xC0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(floatRecord), std::end(floatRecord));
    ASSERT_NE(at, bytes.end());
    at[3] = 0x40;
    CMemFile damaged;
    damaged.Write(bytes.data(), UINT(bytes.size()));
    damaged.SeekToBegin();
    CMessageRecorder messages;
    CEXEDoc& doc = Load(damaged);
    EXPECT_EQ(messages.Count(), 1);
    EXPECT_EQ(doc.GetTopModule(), nullptr);
    EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 0);
}
