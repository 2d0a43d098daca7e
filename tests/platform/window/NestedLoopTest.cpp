// The GUI thread's own loops that wait for a person (a popup menu, a message box, a modal
// dialog, the file chooser) on a real display: while one is open and nobody touches anything,
// the thread timers tick (also the one whose tick opened it), the window timers tick, work
// posted from another thread runs, and a worker that takes the component-graph guard (as a
// "Trigger Thread" chain does) gets it. The loops are opened by a press on a window (xdotool),
// by a thread timer's tick and by posted work. Counts within a generous bound, never how long
// anything took; the loop is closed only after the counting (a menu with Escape, the others by
// a timer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/FileDialog.h"
#include "platform/window/LoopTimer.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace gui;

namespace {

enum class Kind { Menu, MessageBox, Dialog, FileChooser };
enum class Opener { Press, Tick, Posted };

// What a window timer saw: its ticks, and whether each held the graph guard.
class TimerFrame : public FrameWindow {
public:
    std::function<void()> onPress;
    std::atomic<int> ticks{0};
    std::atomic<bool> unguarded{false};
    void OnLButtonDown(UINT, CPoint) override
    {
        if (onPress)
            onPress();
    }
    void OnTimer(UINT_PTR) override
    {
        unguarded = unguarded || !GraphLockHeld();
        ++ticks;
    }
};

struct SDialog : DialogWindow {};

// Waits on the calling (non-GUI) thread until condition holds or the bound passes.
bool WaitOffGui(const std::function<bool()>& condition, int boundMs = zvtest::kWaitBoundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(NestedLoop, TimersPostedWorkAndWorkersGoOnWhileALoopWaitsForAPerson)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    const struct {
        const char* name;
        Kind kind;
        Opener opener;
    } cases[] = {
        {"popup menu opened by a press", Kind::Menu, Opener::Press},
        {"popup menu opened by a timer's tick", Kind::Menu, Opener::Tick},
        {"message box opened by a press", Kind::MessageBox, Opener::Press},
        {"message box opened by a timer's tick", Kind::MessageBox, Opener::Tick},
        {"message box opened by work posted from a worker", Kind::MessageBox, Opener::Posted},
        {"dialog opened by a press", Kind::Dialog, Opener::Press},
        {"dialog opened by a timer's tick", Kind::Dialog, Opener::Tick},
        {"file chooser opened by a press", Kind::FileChooser, Opener::Press},
    };
    int turn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimerFrame frame;
        ASSERT_TRUE(frame.Create("Nested loops", CRect(100, 100, 400, 300)));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return frame.IsWindowVisible(); }));
        App::RunUntil([] { return false; }, 100);

        std::atomic<bool> open{false};
        std::atomic<bool> ended{false};
        std::atomic<bool> end{false};
        SDialog dialog;
        // Opens the loop on the GUI thread and returns when it has ended.
        auto run = [&] {
            open = true;
            switch (c.kind) {
            case Kind::Menu: {
                Menu menu;
                menu.AppendItem(1, "One");
                menu.AppendItem(2, "Two");
                // Away from the pointer: the press's release falls on no item.
                CPoint at(200, 120);
                frame.ClientToScreen(&at);
                frame.TrackPopupMenu(menu, at);
                break;
            }
            case Kind::MessageBox: ShowMessageBox("Waiting for a person", MB_OK); break;
            case Kind::Dialog: dialog.DoModal(&frame, "Waiting", CRect(0, 0, 160, 100)); break;
            case Kind::FileChooser: {
                SFileDialogRequest request;
                request.title = "Waiting";
                CString path;
                ShowFileDialog(request, &path);
                break;
            }
            }
            open = false;
            ended = true;
        };

        // The timers: one that ends the loop once told to (all but the menu, which Escape
        // ends), the window's, and, for the tick opener, the one whose first tick opens it.
        std::atomic<int> closerTicks{0};
        const UINT_PTR closer = SetThreadTimer(50, [&](UINT_PTR) {
            ++closerTicks;
            if (!end || !open)
                return;
            if (c.kind == Kind::MessageBox)
                App::EndMessageBox(IDOK);
            else if (c.kind == Kind::Dialog && dialog.IsWindow())
                dialog.EndDialog(IDCANCEL);
            else if (c.kind == Kind::FileChooser)
                EndFileDialog(nullptr);
        });
        ASSERT_EQ(frame.SetTimer(7, 50), 7u);
        std::atomic<int> openerTicks{0};
        int secondMenus = 0, secondRefused = 0;
        UINT_PTR opener = 0;
        if (c.opener == Opener::Tick) {
            opener = SetThreadTimer(50, [&](UINT_PTR) {
                if (openerTicks++ == 0) {
                    run();
                } else if (c.kind == Kind::Menu && open) {
                    // A second menu while the first runs: refused at once.
                    Menu second;
                    second.AppendItem(3, "Three");
                    ++secondMenus;
                    secondRefused += frame.TrackPopupMenu(second, CPoint(0, 0)) == 0 && open;
                }
            });
        } else if (c.opener == Opener::Posted) {
            std::thread([&] { PostToGui(run); }).join();
        } else {
            frame.onPress = run;
            CPoint p(40 + 10 * turn, 40 + 7 * turn);
            frame.ClientToScreen(&p);
            zvtest::Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
        }
        ++turn;

        // A person's stand-in that gives no input while it counts, then closes the loop.
        bool sawOpen = false, stillOpen = false, counted = false;
        int closerSeen = 0, windowSeen = 0, openerSeen = 0;
        std::atomic<bool> posted{false};
        std::atomic<bool> workerRan{false};
        std::thread worker;
        std::thread hand([&] {
            sawOpen = WaitOffGui([&] { return open.load(); });
            if (!sawOpen)
                return;
            const int closer0 = closerTicks, window0 = frame.ticks, opener0 = openerTicks;
            PostToGui([&] { posted = true; });
            // As a "Trigger Thread" chain starts: it takes the guard for its whole run.
            worker = std::thread([&] {
                CGraphLockGuard graph;
                workerRan = true;
            });
            const int want = 3;
            counted = WaitOffGui([&] {
                return closerTicks - closer0 >= want && frame.ticks - window0 >= want &&
                       (c.opener != Opener::Tick || openerTicks - opener0 >= want) && posted && workerRan;
            });
            closerSeen = closerTicks - closer0;
            windowSeen = frame.ticks - window0;
            openerSeen = openerTicks - opener0;
            stillOpen = open;
            end = true;
            if (c.kind == Kind::Menu) {
                WaitOffGui([&] {
                    int code = -1;
                    zvtest::RunCommand("xdotool key Escape", &code);
                    return WaitOffGui([&] { return ended.load(); }, 500);
                });
            }
        });
        const bool closed = zvtest::RunGuiUntil([&] { return ended.load(); }, 4 * zvtest::kWaitBoundMs);
        hand.join();
        if (worker.joinable())
            worker.join();
        KillThreadTimer(closer);
        if (opener)
            KillThreadTimer(opener);
        frame.KillTimer(7);
        ASSERT_TRUE(closed) << "the loop never ended";
        ASSERT_TRUE(sawOpen);
        EXPECT_TRUE(stillOpen) << "the loop ended before the counting did";
        EXPECT_TRUE(counted);
        EXPECT_GE(closerSeen, 3) << "ticks of a thread timer";
        EXPECT_GE(windowSeen, 3) << "ticks of a window timer";
        if (c.opener == Opener::Tick) {
            EXPECT_GE(openerSeen, 3) << "ticks of the timer whose tick opened the loop";
        }
        if (c.kind == Kind::Menu && c.opener == Opener::Tick) {
            EXPECT_GT(secondMenus, 0) << "no second menu was asked for";
        }
        EXPECT_EQ(secondRefused, secondMenus) << "a second popup menu opened while one ran";
        EXPECT_TRUE(posted) << "work posted from another thread";
        EXPECT_TRUE(workerRan) << "a worker that takes the graph guard";
        EXPECT_FALSE(frame.unguarded) << "a window timer ticked without the graph guard";
        frame.DestroyWindow();
        App::RunUntil([] { return false; }, 50);
    }
}

// A tick that runs a loop of its own at every tick (as one that opens a box each time) is
// entered again inside it, but nests no deeper than the bound; other timers go on ticking
// meanwhile, and so does it once its ticks return.
TEST(NestedLoop, TicksThatOpenLoopsNestNoDeeperThanTheBound)
{
    NEED_GUI();
    int depth = 0, deepest = 0, ticks = 0;
    bool unwind = false;
    const UINT_PTR runaway = SetThreadTimer(2, [&](UINT_PTR) {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (!unwind)
            App::RunUntil([&] { return unwind; }, zvtest::kWaitBoundMs);
        --depth;
    });
    // Another timer watches: once the bound is reached, ten of its ticks without a tick of the
    // runaway one, then the runaway's loops end.
    int ticksAtBound = -1, watchedAtBound = 0, ticksAfterWatch = -1;
    const UINT_PTR watcher = SetThreadTimer(20, [&](UINT_PTR) {
        if (unwind || deepest < LoopTimer::kMaxNestedTicks)
            return;
        if (ticksAtBound < 0)
            ticksAtBound = ticks;
        if (++watchedAtBound == 10) {
            ticksAfterWatch = ticks;
            unwind = true;
        }
    });
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return unwind && depth == 0; }));
    const int ticksUnwound = ticks;
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return ticks >= ticksUnwound + 3; })) << "ticks after the loops ended";
    KillThreadTimer(runaway);
    KillThreadTimer(watcher);
    EXPECT_EQ(deepest, LoopTimer::kMaxNestedTicks);
    EXPECT_EQ(ticksAfterWatch, ticksAtBound) << "a tick came while the bound was reached";
    App::RunUntil([] { return false; }, 20);
}
