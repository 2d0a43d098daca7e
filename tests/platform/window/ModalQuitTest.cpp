// A quit while modal runs are nested on the screen (message boxes, a dialog, the file chooser,
// the colour dialog, a popup menu), opened on the GUI thread or asked for by workers that wait
// for them there, as the player's quits come: its close request (a signal), polled by a timer
// that calls App::Quit at every tick from then on, while the main loop runs or before it does
// (the boxes of the start-up), or its main window's going. Every run ends with the answer that
// changes nothing, every worker that waited goes on, the loop ends, and the toolkit complains
// of nothing. A quit that leaves a run going would leave the loop waiting for ever: a watchdog
// ends the program with the case's name after a generous bound instead.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/ColourDialog.h"
#include "platform/window/FileDialog.h"
#include "platform/window/LoopTimer.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace gui;

namespace {

enum class RunKind { Box, Dialog, Chooser, Colour, Menu };
enum class Asker { Gui, Worker };
enum class QuitBy { CloseRequest, CloseRequestBeforeRun, MainWindowGone };

struct SLevel {
    RunKind kind;
    Asker opener;
};

// What a run answers when a quit ends it: a question's No, a dialog's Cancel, a chooser's
// "nothing chosen" and a menu's no command (0).
int UnansweredResult(RunKind kind)
{
    switch (kind) {
    case RunKind::Box: return IDNO;
    case RunKind::Dialog: return IDCANCEL;
    default: return 0;
    }
}

// Opens the run and answers what it answered once it has ended (a chooser: 1 when something
// was chosen). On the GUI thread (parent: the frame), or on a worker through the GUI thread
// (no parent; no menu).
int OpenRun(RunKind kind, Window* parent)
{
    switch (kind) {
    case RunKind::Box: return ShowMessageBox("Nobody answers this question", MB_YESNO | MB_ICONQUESTION);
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
    }
    return -1;
}

// Ends the program when the case has not finished within the bound: the runs a quit did not
// end would keep Run waiting for ever.
class Watchdog {
public:
    explicit Watchdog(std::string what) : m_what(std::move(what)), m_thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(2 * zvtest::kWaitBoundMs), [this] { return m_done; })) {
            std::fprintf(stderr, "%s: the quit left a modal run going\n", m_what.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace

TEST(ModalQuit, AQuitEndsEveryNestedModalRunWhoeverAskedForIt)
{
    NEED_GUI();
    const RunKind Box = RunKind::Box, Dialog = RunKind::Dialog, Chooser = RunKind::Chooser, Colour = RunKind::Colour;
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
    };
    const struct {
        const char* name;
        QuitBy by;
    } quits[] = {
        {"close request", QuitBy::CloseRequest},
        {"close request before the main loop runs", QuitBy::CloseRequestBeforeRun},
        {"main window gone", QuitBy::MainWindowGone},
    };
    for (const auto& quit : quits) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.name) + ", " + quit.name;
            SCOPED_TRACE(what);
            Watchdog watchdog(what);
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
            // calls it). Ticks come in every loop, the nested ones' too.
            size_t opened = 0;
            bool quitting = false;
            const UINT_PTR driver = SetThreadTimer(20, [&](UINT_PTR) {
                if (quitting) {
                    if (quit.by == QuitBy::CloseRequest)
                        App::Quit(5);
                    return;
                }
                if (App::ModalRunCount() < int(opened))
                    return;
                if (opened < n) {
                    const size_t i = opened++;
                    if (c.levels[i].opener == Asker::Worker)
                        go[i] = true;
                    else
                        results[i] = OpenRun(c.levels[i].kind, &frame);
                    return;
                }
                quitting = true;
                if (quit.by == QuitBy::MainWindowGone)
                    frame.DestroyWindow();
                else
                    App::Quit(5);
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
            if (quit.by == QuitBy::CloseRequestBeforeRun) {
                // The quit ends the runs, not the loop, which ends here once every run has
                // returned.
                EXPECT_TRUE(App::RunUntil(allReturned, 2 * zvtest::kWaitBoundMs));
            } else {
                EXPECT_EQ(App::Run(), quit.by == QuitBy::CloseRequest ? 5 : 0);
            }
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
