// A quit while modal runs are nested on the screen (message boxes, a dialog, the file chooser,
// the colour dialog, a popup menu, and the toolkit's own loops inside them: a question of its
// own in gtk_dialog_run, as the file chooser asks whether to replace a file, and a nested level
// of its main loop), opened on the GUI thread or asked for by workers that wait for them there,
// as the player's quits come: its close request (a signal), polled by a timer that calls
// App::Quit at every tick from then on, while the main loop runs or before it does (the boxes
// of the start-up), or its main window's going. Every run ends with the answer that changes
// nothing, every worker that waited goes on, every box's text is written to the standard
// error (nobody answered it), the loop ends, and the toolkit complains of nothing. A drag of
// text held by the pointer ends so too. A quit that leaves a run going would leave the loop
// waiting for ever: a watchdog ends the program with the case's name after a generous bound
// instead.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/ColourDialog.h"
#include "platform/window/DragDrop.h"
#include "platform/window/FileDialog.h"
#include "platform/window/LoopTimer.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace gui;

namespace {

// ToolkitQuestion: a question box of GTK's own, run by gtk_dialog_run (the file chooser's
// question whether to replace a file is one); ToolkitLoop: a nested level of GTK's main loop
// (gtk_main). Neither is a run of ours: App::ModalRunCount does not count them.
enum class RunKind { Box, Dialog, Chooser, Colour, Menu, ToolkitQuestion, ToolkitLoop };
enum class Asker { Gui, Worker };
enum class QuitBy { CloseRequest, CloseRequestBeforeRun, MainWindowGone };

const struct {
    const char* name;
    QuitBy by;
} kQuits[] = {
    {"close request", QuitBy::CloseRequest},
    {"close request before the main loop runs", QuitBy::CloseRequestBeforeRun},
    {"main window gone", QuitBy::MainWindowGone},
};

// The quit, asked for once what the case opened shows: a close request (code 5) or the main
// window destroyed.
void StartQuit(QuitBy by, Window& frame)
{
    if (by == QuitBy::MainWindowGone)
        frame.DestroyWindow();
    else
        App::Quit(5);
}

// At each tick after the quit: a close request is asked again, as the player's timer asks it.
void QuitAgain(QuitBy by)
{
    if (by == QuitBy::CloseRequest)
        App::Quit(5);
}

// Runs the main loop through the quit, which ends it with the quit's code. A quit before the
// main loop runs ends what was opened in a loop of the start's (until ended() holds); the main
// loop, asked to end before it ran, then ends as soon as it runs.
void RunThroughQuit(QuitBy by, const std::function<bool()>& ended)
{
    if (by == QuitBy::CloseRequestBeforeRun) {
        EXPECT_TRUE(App::RunUntil(ended, 2 * zvtest::kWaitBoundMs));
        EXPECT_EQ(App::Run(), 5);
    } else {
        EXPECT_EQ(App::Run(), by == QuitBy::CloseRequest ? 5 : 0);
    }
}

struct SLevel {
    RunKind kind;
    Asker opener;
};

// GTK's answer of a dialog closed by its close box or Escape (GTK_RESPONSE_DELETE_EVENT).
const int kGtkClosed = -4;

const char* const kBoxText = "Nobody answers this question";

// What a run answers when a quit ends it: a question's No, a dialog's Cancel, a chooser's
// "nothing chosen", a menu's no command (0), GTK's question closed as its close box closes it
// (neither Yes nor No), and the toolkit's loop that ended (0).
int UnansweredResult(RunKind kind)
{
    switch (kind) {
    case RunKind::Box: return IDNO;
    case RunKind::Dialog: return IDCANCEL;
    case RunKind::ToolkitQuestion: return kGtkClosed;
    default: return 0;
    }
}

bool IsOurs(RunKind kind)
{
    return kind != RunKind::ToolkitQuestion && kind != RunKind::ToolkitLoop;
}

// GTK's own calls, looked up in the GTK library the toolkit has loaded (the build has no GTK
// headers).
template <class Fn>
Fn Gtk(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// A question box of GTK's own (modal, Yes and No), run by gtk_dialog_run as GTK runs its
// choosers' questions: answers the response.
int RunToolkitQuestion()
{
    using NewFn = void* (*)(void* parent, int flags, int type, int buttons, const char* format, ...);
    using RunFn = int (*)(void* dialog);
    using DestroyFn = void (*)(void* widget);
    static const auto create = Gtk<NewFn>("gtk_message_dialog_new");
    static const auto run = Gtk<RunFn>("gtk_dialog_run");
    static const auto destroy = Gtk<DestroyFn>("gtk_widget_destroy");
    if (!create || !run || !destroy)
        return -100;
    const int kModal = 1, kQuestion = 2, kYesNo = 4;
    void* dialog = create(nullptr, kModal, kQuestion, kYesNo, "%s", "Nobody answers the toolkit's question");
    const int response = run(dialog);
    destroy(dialog);
    return response;
}

// Opens the run and answers what it answered once it has ended (a chooser: 1 when something
// was chosen). On the GUI thread (parent: the frame), or on a worker through the GUI thread
// (no parent; no menu).
int OpenRun(RunKind kind, Window* parent)
{
    switch (kind) {
    case RunKind::Box: return ShowMessageBox(kBoxText, MB_YESNO | MB_ICONQUESTION);
    case RunKind::Dialog: {
        DialogWindow dialog;
        return dialog.DoModal(parent, "Nobody answers this dialog", CRect(0, 0, 200, 120));
    }
    case RunKind::Chooser: {
        SFileDialogRequest request;
        request.title = "Nobody chooses here";
        CString path;
        return ShowFileDialog(request, &path) ? 1 : 0;
    }
    case RunKind::Colour: {
        DWORD chosen = 0;
        return ChooseColour(parent, 0x336699, &chosen) ? 1 : 0;
    }
    case RunKind::Menu: {
        Menu menu;
        menu.AppendItem(1, "One");
        menu.AppendItem(2, "Two");
        CPoint at(200, 120);
        parent->ClientToScreen(&at);
        return int(parent->TrackPopupMenu(menu, at));
    }
    case RunKind::ToolkitQuestion: return RunToolkitQuestion();
    case RunKind::ToolkitLoop: {
        static const auto run = Gtk<void (*)()>("gtk_main");
        if (!run)
            return -100;
        run();
        return 0;
    }
    }
    return -1;
}

}  // namespace

TEST(ModalQuit, AQuitEndsEveryNestedModalRunWhoeverAskedForIt)
{
    NEED_GUI();
    const RunKind Box = RunKind::Box, Dialog = RunKind::Dialog, Chooser = RunKind::Chooser, Colour = RunKind::Colour;
    const RunKind Question = RunKind::ToolkitQuestion, Loop = RunKind::ToolkitLoop;
    const Asker Gui = Asker::Gui, Worker = Asker::Worker;
    const struct {
        const char* name;
        std::vector<SLevel> levels;  // outermost first
    } cases[] = {
        {"two boxes", {{Box, Gui}, {Box, Gui}}},
        {"three boxes", {{Box, Gui}, {Box, Gui}, {Box, Gui}}},
        {"a box over the file chooser", {{Chooser, Gui}, {Box, Gui}}},
        {"two boxes over the file chooser", {{Chooser, Gui}, {Box, Gui}, {Box, Gui}}},
        {"the file chooser over a box", {{Box, Gui}, {Chooser, Gui}}},
        {"a box over the colour dialog", {{Colour, Gui}, {Box, Gui}}},
        {"a box over a dialog over a box", {{Box, Gui}, {Dialog, Gui}, {Box, Gui}}},
        {"a box over a popup menu", {{RunKind::Menu, Gui}, {Box, Gui}}},
        {"two workers' boxes", {{Box, Worker}, {Box, Worker}}},
        {"a worker's box over a worker's chooser over a box", {{Box, Gui}, {Chooser, Worker}, {Box, Worker}}},
        {"the toolkit's question over the file chooser", {{Chooser, Gui}, {Question, Gui}}},
        {"a box over the toolkit's question over a box", {{Box, Gui}, {Question, Gui}, {Box, Gui}}},
        {"a loop of the toolkit's own over a box", {{Box, Gui}, {Loop, Gui}}},
        {"a box over a loop of the toolkit's own over the file chooser", {{Chooser, Gui}, {Loop, Gui}, {Box, Gui}}},
    };
    for (const auto& quit : kQuits) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.name) + ", " + quit.name;
            SCOPED_TRACE(what);
            zvtest::Watchdog watchdog(what);
            const int assertions = App::AssertionCount();
            FrameWindow frame;
            ASSERT_TRUE(frame.Create("Nested modal runs", CRect(100, 100, 400, 300)));
            App::SetMainWindow(&frame);
            ASSERT_TRUE(zvtest::RunGuiUntil([&] { return frame.IsWindowVisible(); }));

            const size_t n = c.levels.size();
            // Each level's answer once its call returned (-1 until then).
            std::vector<std::atomic<int>> results(n);
            for (auto& r : results)
                r = -1;
            std::vector<std::atomic<bool>> go(n);
            for (auto& g : go)
                g = false;
            const auto allReturned = [&] {
                for (const auto& r : results) {
                    if (r == -1)
                        return false;
                }
                return true;
            };

            // The driver: each tick opens the next level once the last one shows; once all show,
            // the quit comes (a close request again at every later tick, as the player's timer
            // calls it). Ticks come in every loop, the nested ones' too: the tick after one that
            // opened a loop of the toolkit's own comes in that loop.
            size_t opened = 0;
            int oursOpened = 0;
            bool quitting = false;
            const UINT_PTR driver = SetThreadTimer(20, [&](UINT_PTR) {
                if (quitting) {
                    QuitAgain(quit.by);
                    return;
                }
                if (App::ModalRunCount() < oursOpened)
                    return;
                if (opened < n) {
                    const size_t i = opened++;
                    oursOpened += IsOurs(c.levels[i].kind) ? 1 : 0;
                    if (c.levels[i].opener == Asker::Worker)
                        go[i] = true;
                    else
                        results[i] = OpenRun(c.levels[i].kind, &frame);
                    return;
                }
                quitting = true;
                StartQuit(quit.by, frame);
            });
            ASSERT_NE(driver, 0u);
            // The workers, each waiting for its turn to ask.
            std::vector<std::thread> workers;
            for (size_t i = 0; i < n; ++i) {
                if (c.levels[i].opener == Asker::Worker) {
                    workers.emplace_back([&, i] {
                        while (!go[i])
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        if (c.levels[i].kind == RunKind::Box) {
                            results[i] = OpenRun(RunKind::Box, nullptr);
                        } else {
                            int answer = -1;
                            // The parent is the GUI's to touch: none from here.
                            if (RunModalOnGui([&] { answer = OpenRun(c.levels[i].kind, nullptr); }))
                                results[i] = answer;
                            else
                                results[i] = -2;
                        }
                    });
                }
            }
            testing::internal::CaptureStderr();
            RunThroughQuit(quit.by, allReturned);
            KillThreadTimer(driver);
            EXPECT_TRUE(quitting) << "the loop ended before the quit";
            EXPECT_EQ(App::ModalRunCount(), 0);
            // The workers went on: each has its answer.
            for (size_t i = 0; i < n; ++i)
                go[i] = true;
            EXPECT_TRUE(zvtest::RunGuiUntil(allReturned)) << "a worker still waits for its run";
            for (std::thread& w : workers)
                w.join();
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(results[i], UnansweredResult(c.levels[i].kind)) << "level " << i;
            EXPECT_EQ(App::AssertionCount(), assertions) << "the toolkit complained";
            // Each box's text is on record, once: nobody answered it.
            const std::string said = testing::internal::GetCapturedStderr();
            size_t boxes = 0;
            for (const SLevel& level : c.levels)
                boxes += level.kind == RunKind::Box ? 1 : 0;
            size_t written = 0;
            for (size_t at = said.find(kBoxText); at != std::string::npos; at = said.find(kBoxText, at + 1))
                ++written;
            EXPECT_EQ(written, boxes) << said;
            if (frame.IsWindow())
                frame.DestroyWindow();
            App::SetMainWindow(nullptr);
            App::ProcessPendingEvents();
        }
    }
    // The loop has ended: a box is modal again.
    zvtest::WhenShown([] { return App::IsMessageBoxShown(); }, [] { App::EndMessageBox(IDYES); });
    EXPECT_EQ(ShowMessageBox("Again?", MB_YESNO), IDYES);
}

// A box asked for once the program is ending, before its main loop runs (a close asked for while
// the program starts): nobody will answer it, so it is never shown and answers at once with the
// answer that changes nothing, its title and text written to the standard error; a dialog
// counts as cancelled. The main loop, asked to end before it ran, ends at once with the quit's
// code, and a box waits for a person again.
TEST(ModalQuit, ABoxAskedForOnceTheProgramEndsBeforeItsLoopRunsIsWrittenNotShown)
{
    NEED_GUI();
    zvtest::Watchdog watchdog("a box asked for after a quit before the main loop");
    const int assertions = App::AssertionCount();
    const struct {
        UINT type;
        int answer;
    } boxes[] = {{MB_OK, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_YESNOCANCEL | MB_ICONERROR, IDCANCEL}};
    App::Quit(4);
    testing::internal::CaptureStderr();
    for (const auto& b : boxes)
        EXPECT_EQ(ShowMessageBox("Asked for while the program ends", b.type, "Late"), b.answer);
    DialogWindow dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, "Never shown", CRect(0, 0, 200, 120)), IDCANCEL);
    const std::string said = testing::internal::GetCapturedStderr();
    size_t written = 0;
    const std::string line = "Late: Asked for while the program ends\n";
    for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1))
        ++written;
    EXPECT_EQ(written, std::size(boxes)) << said;
    EXPECT_EQ(App::Run(), 4);
    EXPECT_EQ(App::AssertionCount(), assertions) << "the toolkit complained";
    zvtest::WhenShown([] { return App::IsMessageBoxShown(); }, [] { App::EndMessageBox(IDYES); });
    EXPECT_EQ(ShowMessageBox("Again?", MB_YESNO), IDYES);
}

namespace {

// Drags a text from itself when pressed, as long as the button stays down (the drag's loop runs
// inside the press).
class HeldDragWindow : public Window {
public:
    void OnMouseMove(UINT, CPoint) override { ++moves; }
    void OnLButtonDown(UINT, CPoint) override
    {
        if (started)
            return;
        started = true;
        dragging = true;
        effect = DoDragDropText(this, "Dragged while the program ends", DROPEFFECT_COPY | DROPEFFECT_MOVE);
        dragging = false;
        ended = true;
    }
    int moves = 0;
    bool started = false, dragging = false, ended = false;
    DWORD effect = 0xFFFF;
};

}  // namespace

// A drag of text that the pointer holds (its button down, the drag's own loop waiting for it to
// come up) ends at a quit as Escape ends it, dropped nowhere, and the loop ends with it; the
// pointer is free again (another window of ours hears a click).
TEST(ModalQuit, AQuitEndsADragOfTextThePointerHolds)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    // Where the button comes up once the drag has ended: a window of ours, which hears it.
    FrameWindow release;
    ASSERT_TRUE(release.Create("Release", CRect(500, 100, 700, 250)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return release.IsWindowVisible(); }));
    for (const auto& quit : kQuits) {
        const std::string what = std::string("a drag, ") + quit.name;
        SCOPED_TRACE(what);
        // The button comes up however the case ends: a later test would find it held.
        zvtest::Watchdog watchdog(what, "xdotool mouseup 1");
        const int assertions = App::AssertionCount();
        FrameWindow frame;
        ASSERT_TRUE(frame.Create("A drag nobody ends", CRect(100, 100, 400, 300)));
        App::SetMainWindow(&frame);
        HeldDragWindow source;
        ASSERT_TRUE(source.Create(&frame, CRect(0, 0, 300, 200)));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return source.IsWindowVisible(); }));
        ASSERT_TRUE(zvtest::PointerInto(source, CPoint(150, 100), [&] { return source.moves > 0; }));
        CPoint at(150, 100);
        source.ClientToScreen(&at);
        const std::string x = std::to_string(at.x), y = std::to_string(at.y);
        // Pressed: the drag begins and waits for the button, which stays down.
        zvtest::Xdo("mousemove " + x + " " + y + " mousedown 1");
        bool quitting = false;
        // The press is made again when the toolkit did not hear it within some ticks (now and
        // then a press right after a drag is missed) or refused the drag (it could not take the
        // pointer), a bounded number of times, after which the quit comes all the same.
        const int kMaxPresses = 10, kTicksToHear = 25;
        int presses = 1, unheard = 0;
        const UINT_PTR driver = SetThreadTimer(20, [&](UINT_PTR) {
            if (quitting) {
                QuitAgain(quit.by);
                return;
            }
            const bool missed = !source.started && ++unheard % kTicksToHear == 0;
            const bool refused = source.ended;
            if ((missed || refused) && presses < kMaxPresses) {
                ++presses;
                source.started = source.ended = false;
                zvtest::Xdo("mouseup 1 mousedown 1");
                return;
            }
            if (!source.dragging && presses < kMaxPresses)
                return;
            quitting = true;
            StartQuit(quit.by, frame);
        });
        ASSERT_NE(driver, 0u);
        RunThroughQuit(quit.by, [&] { return quitting && !source.dragging; });
        KillThreadTimer(driver);
        EXPECT_TRUE(quitting) << "the loop ended before the quit";
        EXPECT_LT(presses, kMaxPresses) << "the toolkit never began the drag";
        EXPECT_TRUE(source.ended);
        EXPECT_EQ(source.effect, DROPEFFECT_NONE);
        EXPECT_EQ(App::ModalRunCount(), 0);
        EXPECT_EQ(App::AssertionCount(), assertions) << "the toolkit complained";
        if (frame.IsWindow())
            frame.DestroyWindow();
        App::SetMainWindow(nullptr);
        CPoint away(100, 75);
        release.ClientToScreen(&away);
        zvtest::Xdo("mousemove " + std::to_string(away.x) + " " + std::to_string(away.y) + " mouseup 1 click 1");
        // The drag let the pointer go: another window of ours hears a click.
        EXPECT_TRUE(zvtest::RunGuiUntil([] { return GetKeyState(VK_LBUTTON) >= 0; })) << "the pointer stays held";
        App::ProcessPendingEvents();
    }
}
