#include "app/EXEApp.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppDialog.h"
#include "app/ComponentMakers.h"
#include "app/EXEDoc.h"
#include "app/DlgVstSelect.h"
#include "app/ExportDialogs.h"
#include "app/MainFrame.h"
#include "engine/AppSettings.h"
#include "engine/AsioHost.h"
#include "engine/BitmapStore.h"
#include "engine/DirectSoundStream.h"
#include "engine/EngineLock.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"
#include "engine/Synth.h"
#include "model/panels/InstGuiObject.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/Signals.h"
#include "platform/Threads.h"
#include "platform/audio/CallbackTimes.h"
#include "platform/audio/JackDriver.h"
#include "platform/audio/WavFileDriver.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "runtime/MidiDevices.h"

CString g_programPath;
CMemFile* g_moduleFile = nullptr;
int g_windowWidth = 0;
int g_windowHeight = 0;

namespace {

const int kDefaultWidth = 200;
const int kDefaultHeight = 100;

// A close asked for by SIGTERM, SIGINT or SIGHUP (platform/Signals.h): the program closes its
// main window as a user would, so the devices stop in order. Looked at on the GUI thread this
// often.
const UINT kCloseCheckMs = 100;

// The times SIGUSR1 asks for (platform/Signals.h), printed by the GUI thread on standard output:
// the audio driver's callback times (how long each process callback ran and the gaps between
// them, audio/CallbackTimes.h), then how long the audio thread waited for the engine lock and
// how long other threads held it (engine/EngineLock.h): a long callback is often a wait for a
// holder. The recent longest values restart. A benchmark or a person watching a live run asks
// for them without disturbing the audio thread.
void PrintCallbackTimes()
{
    CString text = audio::FormatCallbackTimes(audio::ProcessCallbackTimes().Take(true), "audio-times");
    text += audio::FormatCallbackTimes(EngineLockWaits().Take(true), "audio-lock-waits");
    text += audio::FormatCallbackTimes(EngineLockHolds().Take(true), "engine-lock-holds");
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// A close asked for (SIGTERM, SIGINT, SIGHUP) ends the program's loops and every box and dialog on the
// screen, and from then on no box waits for anyone: its text goes to the standard error. An
// unattended render shows no boxes and ends through its own watch (WatchRun), which says how
// far it got.
void QuitIfCloseRequested()
{
    if (CloseRequested() && !IsUnattended())
        gui::App::Quit(0);
}

// The engine's sound processes: the main one (the output device's) and every voice's still
// listed as active, each counted once.
int CountSoundProcesses(CSynth& engine)
{
    CEngineLockGuard lock;
    std::vector<CSoundProcess*> processes = engine.m_soundProcesses.Vector();
    processes.push_back(engine.GetMainSoundProcess());
    processes.erase(std::remove(processes.begin(), processes.end(), nullptr), processes.end());
    std::sort(processes.begin(), processes.end());
    return int(std::unique(processes.begin(), processes.end()) - processes.begin());
}

// Reads the two int32 panel sizes the document stream begins with.
void ReadWindowSize(CArchive& ar)
{
    ar >> g_windowWidth >> g_windowHeight;
}

}  // namespace

CEXEApp::CEXEApp() = default;

CEXEApp::~CEXEApp() = default;

void CEXEApp::LoadAppendedModule()
{
    // The path names the program (the caption); the file is read through the system's own link
    // to it, which reaches it where its path could not (a folder named with a "\").
    LoadAppendedModule(GetProgramPath(), OwnProgramFile());
}

void CEXEApp::LoadAppendedModule(const CString& programPath, const CString& file)
{
    g_programPath = programPath;
    delete g_moduleFile;
    g_moduleFile = nullptr;
    g_windowWidth = g_windowHeight = 0;
    CEXEArchive reader;
    std::vector<CMemFile*> modules = reader.Open(file.IsEmpty() ? programPath : file);
    if (modules.empty()) {
        // No module: the window shows the splash picture at the size a module without a
        // stored size gets (a window of no client area would show nothing but its menu bar).
        g_windowWidth = kDefaultWidth;
        g_windowHeight = kDefaultHeight;
        return;
    }
    g_moduleFile = modules.front();
    for (size_t k = 1; k < modules.size(); ++k)
        delete modules[k];
    g_moduleFile->SeekToBegin();
    try {
        if (CModuleStream::IsZip(g_moduleFile, true)) {
            CModuleStream stream(g_moduleFile, true, true);
            ReadWindowSize(stream.GetArchive());
            stream.Close();
        } else {
            CArchive ar(g_moduleFile, CArchive::load);
            ReadWindowSize(ar);
        }
    } catch (const CException&) {
        // A stream too short for the sizes: the document load reports it.
        g_windowWidth = g_windowHeight = 0;
    }
    // Sizes from a damaged stream stay within what a window can be.
    if (g_windowWidth <= 0 || g_windowWidth > 16384)
        g_windowWidth = kDefaultWidth;
    if (g_windowHeight <= 0 || g_windowHeight > 16384)
        g_windowHeight = kDefaultHeight;
}

void CEXEApp::GetWindowSize(int& width, int& height)
{
    width = g_windowWidth;
    height = g_windowHeight;
}

CAboutDlg* CAboutDlg::s_pShown = nullptr;

namespace {

const char* const kAboutText = "A module of the Zarvotune modular environment, played stand-alone";

// Room a label gets beyond its text's measured width, for the toolkit's own spacing.
const int kLabelSlack = 8;

}  // namespace

void CAboutDlg::Layout(int& width, int& height)
{
    using namespace dialog_layout;
    const CSize name = gui::StaticText::TextExtent(NameLine());
    const CSize about = gui::StaticText::TextExtent(kAboutText);
    // Each line on one row of its own, the widest deciding the width: nothing wraps or is cut.
    m_lineHeight = std::max({name.cy, about.cy, kRowHeight - 7});
    m_textWidth = std::max(name.cx, about.cx) + kLabelSlack;
    width = std::max(kMinWidth, m_textWidth + 2 * kMargin);
    height = kMargin + 2 * m_lineHeight + kMargin + kRowHeight + kMargin;
}

CString CAboutDlg::NameLine()
{
    return CMainFrame::CaptionFromProgramPath(g_programPath) + " Version 1.0";
}

int CAboutDlg::DoModal()
{
    Layout(m_width, m_height);
    s_pShown = this;
    const int result = RunModal("About " + CMainFrame::CaptionFromProgramPath(g_programPath), m_width, m_height);
    s_pShown = nullptr;
    return result;
}

bool CAboutDlg::OnInitDialog()
{
    using namespace dialog_layout;
    // AddLabel puts the text 7 pixels below the row's top.
    const int right = kMargin + m_textWidth;
    AddLabel(NameLine(), CRect(kMargin, kMargin - 7, right, kMargin + m_lineHeight));
    AddLabel(kAboutText, CRect(kMargin, kMargin + m_lineHeight - 7, right, kMargin + 2 * m_lineHeight));
    const int top = m_height - kMargin - kRowHeight;
    const int left = m_width - kMargin - kButtonWidth;
    m_ok.Create(this, "OK", CRect(left, top, left + kButtonWidth, top + kRowHeight), IDOK, true);
    m_ok.SetOnClicked([this] { OnOK(); });
    return true;
}

void CEXEApp::OnAppAbout(gui::Window* parent)
{
    CAboutDlg about(parent);
    about.DoModal();
}

bool CEXEApp::InitInstance(int argc, char** argv)
{
    // From the start: a close asked for while the module loads and the devices start (which
    // can take a while) is carried out as soon as the main window runs.
    InstallRequestSignals();
    // A run that renders by itself has nobody at the screen: from here on no box waits. The
    // settings read to know it may refuse some (a value or a file too long): what they say is
    // held until it is known whether anybody watches, and on a desktop until the toolkit runs
    // and the settings record is read too, so that every refusal of the start shows in one box.
    HoldRefusedSettings();
    m_renderConfig = audio::ReadWavFileSettings();
    // Read here only for what it refuses, which joins the start-up's: the driver list reads it
    // again when it is made, after the release.
    audio::ReadJackSettings();
    SetUnattended(m_renderConfig.renderFrames > 0);
    if (IsUnattended())
        ReleaseRefusedSettings();
    // The appended module is read before any window exists. An unattended run reads it first,
    // so that a program without one ends at once, display or not (its messages go to the
    // standard error).
    if (IsUnattended()) {
        LoadAppendedModule();
        if (!g_moduleFile) {
            EndRender("the program holds no module to render");
            return false;
        }
    }
    if (!gui::App::Start(argc, argv)) {
        ReleaseRefusedSettings();
        std::fprintf(stderr, "The player needs a display (set DISPLAY, or run it under Xvfb).\n");
        return false;
    }
    // The audio devices are listed while the module loads: the load lists them. Not sooner: the
    // toolkit's start writes the environment (the file-name encoding it sets, the start-up id
    // it takes away), and the listing's libraries read it (ALSA's and JACK's settings), so no
    // other thread may run while it starts. A second thread reading it while a variable is
    // added reads the array that setenv has just freed.
    CDXLMain::StartListingDevices();
    WatchCloseRequests();
    // A close asked for before the toolkit ran: the start's boxes (a plug-in that cannot load,
    // a driver that does not open) never show, their texts go to the standard error.
    QuitIfCloseRequested();
    GetAppSettings();
    ReleaseRefusedSettings();
    // Otherwise the toolkit runs already, so the reader's messages ("Invalid signature",
    // "Nothing to do") are boxes the user sees.
    if (!IsUnattended())
        LoadAppendedModule();
    InstallComponentMakers();
    // The load and the first showing work on the component graph outside any dispatched
    // event: they hold its guard themselves (platform/Threads.h), since an After Load chain
    // may already start workers.
    CGraphLockGuard graph;
    // A module's export asks for the exported file's properties in the program's dialogs.
    InstallExportDialogs();
    // Plug-in components without a library ask for one in the program's chooser.
    InstallPluginSelectDialog();
    // Properties panels lay themselves out through the GUI components.
    SetPanelLayoutAccess(GetGuiPanelLayoutAccess());

    m_document.reset(new CEXEDoc);
    // Before the load starts the devices: the offline driver's first block then waits until
    // the load is done and the wave tables are filled.
    RouteNoteScript(&m_document->GetEngine());
    m_document->OnNewDocument(g_moduleFile);
    if (IsUnattended() && !m_document->GetTopModule()) {
        EndRender("the module could not be loaded");
        return false;
    }

    m_frame.reset(new CMainFrame);
    if (!m_frame->Create(m_document.get(), g_windowWidth, g_windowHeight))
        return false;
    gui::App::SetMainWindow(m_frame.get());
    m_frame->ActivateFrame();
    m_frame->UpdateWindow();
    // A desktop start that found nothing to play through says so once, and how to get a
    // device; an unattended render plays through the WAV-file driver by design.
    if (!IsUnattended()) {
        const CString silent = m_document->NoAudioDeviceText();
        if (!silent.IsEmpty())
            ShowMessageBox(silent, MB_OK | MB_ICONEXCLAMATION, "Audio");
    }
    WatchRun();
    return true;
}

void CEXEApp::WatchCloseRequests()
{
    // A process-wide timer, not the main window's: it ticks in every loop, a modal box's
    // included, from the start-up (the device start may show boxes before the main window
    // exists) until the toolkit stops; a close asked for while a box is open ends the box and
    // then the program. It never stops on its own, so every later request is seen too.
    gui::SetThreadTimer(kCloseCheckMs, [](UINT_PTR) { QuitIfCloseRequested(); });
    // A DirectSound stream whose device went away stops by itself, without a word from the
    // library: it is looked at by a timer of its own, whose tick shows the box that says so
    // (the ticks that come while the box is open find the stream closed and say nothing).
    gui::SetThreadTimer(kCloseCheckMs, [](UINT_PTR) {
        if (!CloseRequested())
            CDXLMain::CheckStream();
    });
}

void CEXEApp::WatchRun()
{
    // Polled on the GUI thread: the render runs on the driver's thread. The driver is looked
    // up at every tick (the Audio menu may switch devices).
    m_frame->Poll(kCloseCheckMs, [this]() {
        if (CloseRequested()) {
            gui::App::Quit(IsUnattended() ? EndRender("the player was asked to close before the end") : 0);
            return false;
        }
        if (TakeTimesRequest())
            PrintCallbackTimes();
        if (!IsUnattended())
            return true;
        const CString problem = RenderProblem();
        if (!problem.IsEmpty()) {
            gui::App::Quit(EndRender(problem));
            return false;
        }
        auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
        if (!driver->WaitRendered(0))
            return true;
        gui::App::Quit(EndRender(CString()));
        return false;
    });
}

CString CEXEApp::RenderProblem()
{
    CEXEDoc* doc = m_document.get();
    if (!doc->GetAsioOut() && !doc->GetDirectSoundOut())
        return "the module has no audio output to render";
    // The device wiring opens the first driver of the list.
    CStringArray names;
    AsioListDrivers(names);
    if (names.GetSize() == 0 || names[0] != "WAV File")
        return FormatString("the audio device is %s, not the WAV File driver (\"Output Device\" 2 chooses it)",
                            names.GetSize() > 0 ? names[0].c_str() : "none");
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    if (!driver)
        return "the WAV File driver did not open";
    if (g_audioDevice != AUDIO_ASIO)
        return "the WAV File driver is not the audio device that plays";
    if (!driver->IsStarted()) {
        const CString why = driver->ErrorText();
        return why.IsEmpty() ? CString("the WAV File driver did not start") : why;
    }
    if (driver->Failed())
        return driver->ErrorText();
    return CString();
}

int CEXEApp::EndRender(const CString& failure)
{
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    // The file the driver writes (it read its settings when it opened), else the settings':
    // as the file system names it, said as it is (the standard streams take UTF-8).
    const std::string path = driver ? driver->OutputPath() : m_renderConfig.outputPath;
    // Frames in the file, or rendered and let go when there is none. The render stops first
    // (the file closed, its header final), so the line counts what the file's header declares;
    // the host lets the stopped driver go at the shutdown.
    long long frames = 0;
    CString why = failure;
    if (driver && driver->IsStarted()) {
        driver->Stop();
        frames = path.empty() ? driver->FramesRendered() : driver->FramesWritten();
        // The file's last update and its close come with the stop: a file that refuses them
        // fails the render as one that refuses a block does.
        if (why.IsEmpty() && driver->Failed())
            why = driver->ErrorText();
    }
    const std::string where = path.empty() ? std::string("nowhere (no output file is set)") : path;
    if (!why.IsEmpty()) {
        const std::string text = AnsiToUtf8(why);
        // A render that failed before the driver made its file names no count "to" a file that
        // was never written (and may not exist).
        if (!path.empty() && !(driver && driver->MadeOutputFile()))
            std::fprintf(stderr, "Render failed: %s. No file was written (the output file is %s)\n", text.c_str(),
                         path.c_str());
        else
            std::fprintf(stderr, "Render failed: %s. Rendered %lld frames to %s\n", text.c_str(), frames,
                         where.c_str());
        std::fflush(stderr);
        return 1;
    }
    std::printf("Rendered %lld frames to %s\n", frames, where.c_str());
    std::printf("Sound processes at the end: %d\n", CountSoundProcesses(m_document->GetEngine()));
    std::fflush(stdout);
    return 0;
}

int CEXEApp::Run()
{
    // A close asked for while the program started ends it before the loop runs.
    if (CloseRequested())
        return IsUnattended() ? EndRender("the player was asked to close before the end") : 0;
    return gui::App::Run();
}

int CEXEApp::ExitInstance(int exitCode)
{
    RouteNoteScript(nullptr);
    {
        // The engine's close lets the guard go while it waits for its workers.
        CGraphLockGuard graph;
        if (m_frame && m_frame->IsWindow())
            m_frame->DestroyWindow();
        m_frame.reset();
        m_document.reset();
    }

    g_bitmapStore.FreeAll();
    EngineLock();
    CSynth::FreeTables();
    CDXLMain::StopDirectSound();
    CDXLMain::Terminate();
    AsioShutdown();
    ReopenMidiDevices(nullptr);
    EngineUnlock();
    delete g_moduleFile;
    g_moduleFile = nullptr;
    gui::App::Stop();
    return exitCode;
}
