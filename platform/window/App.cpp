#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/MessageBoxDialog.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// The program's arguments as the toolkit takes them: text in UTF-8. The toolkit refuses an
// argument that is no UTF-8 (the program's own path in a folder of a Latin-1 name, "caf\xE9")
// with a box at its start, which nobody answers in an unattended run; such a byte reaches it
// as U+FFFD. Kept for the program's life, as the toolkit may keep pointers into them.
char** ToolkitArguments(int* argc, char** argv)
{
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    for (int k = 0; argv && k < *argc && argv[k]; ++k)
        texts.push_back(AnsiToUtf8(PathFromDisk(argv[k])));
    *argc = int(texts.size());
    pointers.clear();
    for (std::string& t : texts)
        pointers.push_back(&t[0]);
    pointers.push_back(nullptr);
    return pointers.data();
}

void NoteLoopActive(wxEventLoopBase* loop);
void NoteLoopEnded(wxEventLoopBase* loop);

// The wx application: no command-line handling of its own, no other start-up work.
class ToolkitApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // A loop became the active one: a new one (a modal run's among them), or an outer one
    // again once the one inside it has ended.
    void OnEventLoopEnter(wxEventLoopBase* loop) override { NoteLoopActive(loop); }
    // A loop ends; it goes right after.
    void OnEventLoopExit(wxEventLoopBase* loop) override { NoteLoopEnded(loop); }
    // Every event passes here first: the key state sees the keys of all our windows.
    int FilterEvent(wxEvent& e) override
    {
        if (RouteKeyToTaker(e))
            return Event_Processed;
        NoteKeyEvent(e);
        return Event_Skip;
    }
    // Every event handler runs here, holding the component-graph guard (platform/Threads.h).
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override
    {
        CGraphLockGuard guard;
        wxApp::CallEventHandler(handler, functor, event);
    }
    // An exception that left an event handler: reported, and the loop goes on (the toolkit's
    // own answer ends the loop and the program with it).
    bool OnExceptionInMainLoop() override
    {
        ReportEscapedException();
        return true;
    }
};

// Posting to the GUI goes through this gate, so that no thread queues work on an
// application that is being taken down.
struct DispatchGate {
    std::mutex mutex;
    bool open = false;
};

std::shared_ptr<DispatchGate> g_gate;
bool g_started = false;
CString g_appName;
std::weak_ptr<Window*> g_mainWindow;
int g_exitCode = 0;
wxGenericMessageDialog* g_messageBox = nullptr;

}  // namespace

// A modal run on the screen: a dialog in the modal loop its ShowModal makes (the toolkit's
// choosers too: the file, folder and colour choosers run in such a loop), a popup menu, which
// the toolkit runs in a loop of its own until the menu hides, or a drag of ours, whose loop
// runs until the drag ends.
struct SModalRun {
    wxDialog* dialog = nullptr;
    wxMenu* menu = nullptr;
    wxDropSource* drag = nullptr;
    // The toolkit's loop that runs the dialog, from its start until it ends (it goes then).
    wxEventLoopBase* loop = nullptr;
    // Ended by a quit.
    bool ended = false;
};

namespace {

// The modal runs on the screen, nested one in another, innermost last.
std::vector<SModalRun*> g_modalRuns;
// The run whose loop is about to start, and the loop that was active when it was asked for:
// the next other loop that becomes active is the run's.
SModalRun* g_startingRun = nullptr;
wxEventLoopBase* g_loopBeforeStart = nullptr;
// Set by Quit, until Run returns (outside Run: until Run is called, or the toolkit stops): the
// program is ending. The modal runs end and no new one opens, so that a close asked for while a
// box is open (a signal, the main window gone) is never held up, and a box nobody will answer
// writes its text to the standard error.
bool g_quitting = false;
// While the program is ending: ends at every tick what the quit could not end at once (a run
// whose loop had not started yet, a loop of the toolkit's own that opened or returned since).
std::unique_ptr<LoopTimer> g_quitWatch;
const unsigned kQuitWatchMs = 20;
// Inside Stop: the work still queued runs, and nobody would answer a modal run.
bool g_stopping = false;
// Inside Run: the application's main loop runs (perhaps under a modal one).
bool g_inRun = false;
std::atomic<int> g_assertions{0};

void Unlist(SModalRun* run)
{
    g_modalRuns.erase(std::find(g_modalRuns.begin(), g_modalRuns.end(), run));
    if (g_startingRun == run)
        g_startingRun = nullptr;
}

// Lists a run among the modal runs on the screen for as long as it lives.
class CListedRun {
public:
    explicit CListedRun(SModalRun* run) : m_run(run) { g_modalRuns.push_back(run); }
    ~CListedRun() { Unlist(m_run); }
    CListedRun(const CListedRun&) = delete;
    CListedRun& operator=(const CListedRun&) = delete;

private:
    SModalRun* m_run;
};

void NoteLoopActive(wxEventLoopBase* loop)
{
    if (g_startingRun && loop && loop != g_loopBeforeStart) {
        g_startingRun->loop = loop;
        g_startingRun = nullptr;
    }
}

void NoteLoopEnded(wxEventLoopBase* loop)
{
    for (SModalRun* run : g_modalRuns) {
        if (run->loop == loop)
            run->loop = nullptr;
    }
}

// Closes a popup menu with nothing chosen, as a click beside it would: its loop ends once the
// menu has hidden, wherever it is nested. The toolkit offers no call that closes an open popup
// menu, so GTK's own is looked up in the GTK library the toolkit has loaded (whose headers the
// build does not include).
void PopDown(wxMenu& menu)
{
    using PopDownFn = void (*)(void*);
    static auto popDown = reinterpret_cast<PopDownFn>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
    if (popDown && menu.m_menu)
        popDown(menu.m_menu);
}

// Ends every modal run on the screen, innermost first, as its close box would (Cancel). A
// toolkit loop told to end through its dialog (EndModal) ends only when it is the active one,
// the innermost: an outer one (a box under a box, the file chooser under a box) is told to end
// itself, and returns as soon as the loops inside it have returned. A dialog whose loop has not
// started yet, and a drag not yet begun, are left to the next call.
//
// The toolkit ends a loop by ending the innermost level of GTK's main loop: a level of GTK's
// own inside one of ours (a loop of its own that it runs with gtk_main) takes that end for
// itself, and our loop runs on once it has returned. A run told to end that is the active one
// again is told again.
void EndModalRuns()
{
    for (auto it = g_modalRuns.rbegin(); it != g_modalRuns.rend(); ++it) {
        SModalRun& run = **it;
        if (run.ended) {
            if (run.loop && wxEventLoopBase::GetActive() == run.loop)
                run.loop->ScheduleExit(wxID_CANCEL);
            continue;
        }
        if (run.drag) {
            if (run.drag->m_dragContext) {
                run.ended = true;
                CancelToolkitDrag(run.drag->m_dragContext);
            }
            continue;
        }
        if (run.menu) {
            run.ended = true;
            PopDown(*run.menu);
            continue;
        }
        if (!run.loop)
            continue;
        run.ended = true;
        // The window the dialog belongs to may go before the dialog's ShowModal has returned
        // (the main window whose going asked for the quit, deleted at the loop's next idle
        // time, which comes in an outer run's loop): the dialog no longer belongs to it, which
        // would delete it with its own children while it is still in use.
        if (wxWindow* parent = run.dialog->GetParent()) {
            parent->RemoveChild(run.dialog);
            run.dialog->SetParent(nullptr);
        }
        // Hides the dialog and answers Cancel.
        if (run.dialog->IsModal())
            run.dialog->EndModal(wxID_CANCEL);
        if (wxEventLoopBase::GetActive() != run.loop)
            run.loop->ScheduleExit(wxID_CANCEL);
    }
}

// The toolkit's loops inside ours end too: its dialogs that wait in loops of their own (the file
// chooser's question whether to replace a file, its error boxes), levels of GTK's main loop
// beyond ours (the main loop's and one for each of our runs' loops).
void EndToolkitLoopsInRuns()
{
    std::vector<const void*> own;
    int levels = g_inRun ? 1 : 0;
    for (SModalRun* run : g_modalRuns) {
        if (run->dialog)
            own.push_back(run->dialog->GetHandle());
        if (run->loop)
            ++levels;
    }
    EndToolkitLoops(own, levels);
}

// What a quit ends, at the quit and at every tick of the quit watch while the program is
// ending. The main loop told to end that is the active one again is told again (see
// EndModalRuns).
void EndEverything()
{
    EndModalRuns();
    EndToolkitLoopsInRuns();
    wxEventLoopBase* main = wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
    if (main && g_inRun && g_quitting && wxEventLoopBase::GetActive() == main)
        main->ScheduleExit(g_exitCode);
}

// The program is no longer ending: the next runs wait for a person again.
void StopQuitting()
{
    g_quitting = false;
    g_quitWatch.reset();
}

// A toolkit assertion must not stop the program with a dialog: it is reported on stderr.
void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    g_assertions++;
    std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
}

wxEventLoopBase* ActiveLoop(std::unique_ptr<wxGUIEventLoop>& own, std::unique_ptr<wxEventLoopActivator>& activator)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        own.reset(new wxGUIEventLoop);
        activator.reset(new wxEventLoopActivator(own.get()));
        loop = own.get();
    }
    return loop;
}

wxWindow* BoxParent()
{
    if (auto main = g_mainWindow.lock()) {
        if (*main && (*main)->Impl()->Native())
            return (*main)->Impl()->Native();
    }
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// A type's name as the source writes it.
std::string Demangled(const char* name)
{
    int status = -1;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : name;
    std::free(readable);
    return text;
}

// The exception being handled: its type, and its text when that says more.
CString DescribeCurrentException()
{
    std::string type;
    std::string what;
    try {
        throw;
    } catch (const std::exception& e) {
        type = Demangled(typeid(e).name());
        what = e.what();
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        type = t ? Demangled(t->name()) : std::string("an unknown exception");
    }
    return CString(what.empty() || what == type ? type : type + ": " + what);
}

// Boxes of escaped exceptions on the screen: while one is, a further one (a handler that
// throws at every paint the box causes) goes to the standard error only.
int g_exceptionBoxes = 0;

}  // namespace

void ReportEscapedException()
{
    const CString text = "The action was stopped by an error: " + DescribeCurrentException();
    if (g_exceptionBoxes > 0) {
        const std::string utf8 = AnsiToUtf8(text);
        std::fprintf(stderr, "%s\n", utf8.c_str());
        std::fflush(stderr);
        return;
    }
    struct SShown {
        SShown() { ++g_exceptionBoxes; }
        ~SShown() { --g_exceptionBoxes; }
    } shown;
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

void NoteWindowGone(Window* w)
{
    if (auto main = g_mainWindow.lock()) {
        if (*main == w) {
            g_mainWindow.reset();
            // Outside Run no loop of the program's is there to end: the runs on the screen
            // end, and the program goes on (a test that closes its frame shows boxes again).
            if (g_inRun)
                App::Quit(0);
            else
                EndEverything();
        }
    }
}

namespace {

// What a box that nobody answers gives its caller: OK for a notice, otherwise the choice
// that changes nothing (Cancel, or No where there is no Cancel).
int UnansweredBox(UINT type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

// A box that nobody read and answered, as the program ends: its text stays on record on the
// standard error, and its caller gets the answer that changes nothing.
int UnreadBox(const CString& text, const CString& title, UINT type)
{
    WriteBoxToStandardError(text, title);
    return UnansweredBox(type);
}

}  // namespace

ModalRunRelease::ModalRunRelease()
{
    if (!MustNotBlock())
        m_release.emplace();
}

int RunModalDialog(wxDialog* dialog, bool* endedByQuit)
{
    if (ModalRunsRefused()) {
        if (endedByQuit)
            *endedByQuit = true;
        return wxID_CANCEL;
    }
    SModalRun run;
    run.dialog = dialog;
    int result;
    {
        CListedRun listed(&run);
        g_startingRun = &run;
        g_loopBeforeStart = wxEventLoopBase::GetActive();
        ModalRunRelease release;
        result = dialog->ShowModal();
    }
    if (endedByQuit)
        *endedByQuit = run.ended;
    return run.ended ? wxID_CANCEL : result;
}

ModalMenuRun::ModalMenuRun(wxMenu& menu) : m_run(new SModalRun)
{
    m_run->menu = &menu;
    g_modalRuns.push_back(m_run.get());
}

ModalMenuRun::~ModalMenuRun()
{
    Unlist(m_run.get());
}

ModalDragRun::ModalDragRun(wxDropSource& drag) : m_run(new SModalRun)
{
    // The toolkit sets the context once the drag has begun; until then a quit has nothing to
    // cancel.
    drag.m_dragContext = nullptr;
    m_run->drag = &drag;
    g_modalRuns.push_back(m_run.get());
}

ModalDragRun::~ModalDragRun()
{
    Unlist(m_run.get());
}

void ModalDragRun::EndWithoutSource()
{
    wxDropSource& drag = *m_run->drag;
    // Cancelled once: a drag a quit cancelled is no longer the toolkit's.
    if (!m_run->ended && drag.m_dragContext) {
        m_run->ended = true;
        CancelToolkitDrag(drag.m_dragContext);
    }
    // The toolkit ends its loop when the source's widget hears of the drag's end, which that
    // widget, going with its handlers, never hears: it would wait for ever.
    drag.m_waiting = false;
}

bool ModalRunsRefused()
{
    return g_quitting || g_stopping;
}

int PresentMessageBox(const CString& text, const CString& title, UINT type)
{
    if (!wxTheApp)
        return IDOK;
    // Nobody is there to answer while the program ends: the text stays on record.
    if (g_quitting)
        return UnreadBox(text, title, type);
    long style = 0;
    switch (type & 0x0F) {
    case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style = wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style = wxYES_NO; break;
    default: style = wxOK; break;
    }
    switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONEXCLAMATION: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: break;
    }
    MessageBoxDialog box(BoxParent(), text, title.IsEmpty() && !(type & MB_KEEPTITLE) ? g_appName : title, style);
    wxGenericMessageDialog* outer = g_messageBox;
    g_messageBox = &box;
    bool endedByQuit = false;
    int answer = RunModalDialog(&box, &endedByQuit);
    g_messageBox = outer;
    // Ended by the program's quit: it was on the screen, but may have gone before anybody read
    // it, and nobody answered it.
    if (endedByQuit)
        return UnreadBox(text, title, type);
    // Answered while the program quits, or a Cancel the box does not offer: the answer that
    // changes nothing.
    if (g_quitting || (answer == wxID_CANCEL && !(style & wxCANCEL)))
        return UnansweredBox(type);
    switch (answer) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

bool App::Start(int argc, char** argv, const CString& appName)
{
    if (g_started)
        return true;
    static char program[] = "zvplayer";
    static char* defaultArgv[] = {program, nullptr};
    if (argc <= 0 || !argv) {
        argc = 1;
        argv = defaultArgv;
    }
    argv = ToolkitArguments(&argc, argv);
    wxSetAssertHandler(ReportAssertion);
    wxApp::SetInstance(new ToolkitApp);
    if (!wxEntryStart(argc, argv))
        return false;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    // The toolkit's debug messages are for its own developers, and Debian builds it with them
    // on: closing a frame printed "window ... lost focus even though it didn't have it" on
    // standard error, since GTK sends the focused canvas a focus-in for each way its frame
    // gains the focus (from the pointer, from the keyboard) and as many focus-outs when it
    // closes, where the toolkit keeps one focus slot and takes the second focus-out for a
    // fault. Errors and warnings still show; WXTRACE (a toolkit trace asked for) keeps all.
    if (!wxGetEnv("WXTRACE", nullptr))
        wxLog::SetLogLevel(wxLOG_Info);
    g_appName = appName;
    wxTheApp->SetAppName(ToWx(appName));
    wxTheApp->SetAppDisplayName(ToWx(appName));
    // Keys held when the program loses the keyboard would stay down for ever.
    wxTheApp->Bind(wxEVT_ACTIVATE_APP, [](wxActivateEvent& e) {
        if (!e.GetActive())
            ClearKeyState();
        e.Skip();
    });
    MarkGuiThread();
    // The toolkit sets the user's locale on start-up; numbers stay in "C".
    PinCLocale();

    g_gate = std::make_shared<DispatchGate>();
    g_gate->open = true;
    std::shared_ptr<DispatchGate> gate = g_gate;
    SetGuiDispatcher([gate](std::function<void()> work) {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->open && wxTheApp)
            wxTheApp->CallAfter([w = std::move(work)] { RunDispatched(w); });
    });
    SetMessageSink(PresentMessageBox);
    g_exitCode = 0;
    StopQuitting();
    g_started = true;
    return true;
}

void App::Stop()
{
    if (!g_started)
        return;
    SetMessageSink(nullptr);
    StopQuitting();
    g_stopping = true;
    ProcessPendingEvents();
    {
        std::lock_guard<std::mutex> lock(g_gate->mutex);
        g_gate->open = false;
    }
    SetGuiDispatcher(nullptr);
    Window::DestroyCaret();
    StopThreadTimers();
    g_mainWindow.reset();
    wxTheApp->OnExit();
    wxEntryCleanup();
    g_stopping = false;
    g_started = false;
}

bool App::IsStarted()
{
    return g_started;
}

CString App::GetAppName()
{
    return g_appName;
}

int App::Run()
{
    if (!g_started)
        return -1;
    // Asked to end before it ran (a close asked for while the program started).
    if (g_quitting) {
        StopQuitting();
        return g_exitCode;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    g_inRun = true;
    wxTheApp->OnRun();
    g_inRun = false;
    StopQuitting();
    return g_exitCode;
}

void App::Quit(int exitCode)
{
    g_exitCode = exitCode;
    if (!wxTheApp)
        return;
    g_quitting = true;
    if (!g_quitWatch) {
        g_quitWatch.reset(new LoopTimer([] { EndEverything(); }));
        g_quitWatch->Start(kQuitWatchMs);
    }
    // The open modal runs end as their close boxes end them; their loops run inside the main
    // loop, which can end only once they have returned.
    EndEverything();
    // The main loop, not the innermost: asking the application to end its main loop does
    // nothing while a modal loop is the active one.
    wxEventLoopBase* main = wxTheApp->GetMainLoop();
    if (main && g_inRun)
        main->ScheduleExit(exitCode);
}

bool App::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (!g_started)
        return done();
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activator;
    wxEventLoopBase* loop = ActiveLoop(own, activator);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        loop->DispatchTimeout(10);
        loop->ProcessIdle();
    }
}

void App::ProcessPendingEvents()
{
    if (!g_started)
        return;
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activator;
    wxEventLoopBase* loop = ActiveLoop(own, activator);
    for (int i = 0; i < 1000 && loop->Pending(); i++)
        loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    loop->ProcessIdle();
}

void App::SetMainWindow(Window* window)
{
    g_mainWindow = window ? std::weak_ptr<Window*>(window->Impl()->self) : std::weak_ptr<Window*>();
    if (window && window->Impl()->Native() && wxTheApp)
        wxTheApp->SetTopWindow(window->Impl()->Native());
}

Window* App::GetMainWindow()
{
    auto main = g_mainWindow.lock();
    return main ? *main : nullptr;
}

bool App::EndMessageBox(int answer)
{
    if (!g_messageBox)
        return false;
    int code = answer == IDYES ? wxID_YES : answer == IDNO ? wxID_NO : answer == IDCANCEL ? wxID_CANCEL : wxID_OK;
    g_messageBox->EndModal(code);
    return true;
}

bool App::IsMessageBoxShown()
{
    return g_messageBox != nullptr;
}

int App::ModalRunCount()
{
    return int(g_modalRuns.size());
}

int App::AssertionCount()
{
    return g_assertions.load();
}

namespace simulate {

bool MouseMove(int x, int y)
{
    wxUIActionSimulator sim;
    return sim.MouseMove(x, y);
}

bool MouseDown(int button)
{
    wxUIActionSimulator sim;
    return sim.MouseDown(button);
}

bool MouseUp(int button)
{
    wxUIActionSimulator sim;
    return sim.MouseUp(button);
}

bool KeyDown(int vk)
{
    int key = WxKeyOf(vk);
    wxUIActionSimulator sim;
    return key != 0 && sim.KeyDown(key);
}

bool KeyUp(int vk)
{
    int key = WxKeyOf(vk);
    wxUIActionSimulator sim;
    return key != 0 && sim.KeyUp(key);
}

}  // namespace simulate

}  // namespace gui
