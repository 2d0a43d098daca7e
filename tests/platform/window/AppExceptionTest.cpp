// An exception that leaves an event handler of a real window (a click given through the display
// server), a window's timer, a thread timer, a drop target's scroll request (a drag resting
// over it, made with xdotool) or work posted to the GUI thread (also work that a worker waits
// for): the action is abandoned, a box names the exception, and the loop goes on, so that
// nothing of the design is lost with it. Unattended, the box's text goes to the standard error.
// A drag's loop lets the graph guard go while it waits for the user, and the drop target's
// handlers hold it, as event handlers do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/DragDrop.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextDragDriver.h"

using namespace gui;

namespace {

// Throws from its handlers: a press, its timer.
class ThrowingWindow : public Window {
public:
    std::atomic<int> moves{0};
    std::atomic<int> presses{0};
    void OnMouseMove(UINT, CPoint) override { ++moves; }
    void OnLButtonDown(UINT, CPoint) override
    {
        ++presses;
        throw std::bad_alloc();
    }
    void OnTimer(UINT_PTR id) override
    {
        KillTimer(id);
        throw std::runtime_error("the window's timer failed");
    }
};

bool Mentions(const std::vector<CString>& texts, const std::string& part)
{
    for (const CString& text : texts) {
        if (text.str().find(part) != std::string::npos)
            return true;
    }
    return false;
}

TEST(AppExceptions, AnExceptionLeavingAHandlerIsShownInABoxAndTheLoopGoesOn)
{
    NEED_GUI();
    CMessageRecorder boxes;
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Throwing", CRect(100, 100, 400, 300)));
    ThrowingWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(10, 10, 210, 160)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.IsWindowVisible() && w.IsLaidOut(); }));
    CPoint target(30, 40);
    w.ClientToScreen(&target);
    // The first moves into a window just shown may come before the display server mapped it.
    int tries = 0;
    ASSERT_TRUE(zvtest::RetryUntil([&] { simulate::MouseMove(target.x + tries++ % 2, target.y); },
                                   [&] { return w.moves > 0; }));

    // Two clicks: each press throws, each is reported, and the second shows the loop went on.
    // They are made far enough apart not to count as a double click.
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        simulate::MouseMove(target.x + 80 * (k - 1), target.y + 60 * (k - 1));
        simulate::MouseDown(1);
        simulate::MouseUp(1);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return boxes.Count() == k; })) << boxes.Count() << " boxes";
        EXPECT_EQ(w.presses, k);
    }
    const std::vector<CMessageRecorder::SBox> shown = boxes.Boxes();
    EXPECT_EQ(shown[0].text, CString("The action was stopped by an error: std::bad_alloc"));
    EXPECT_EQ(shown[0].type, UINT(MB_OK | MB_ICONERROR));

    // A window's timer, a thread timer and posted work alike.
    boxes.Clear();
    w.SetTimer(1, 10);
    const UINT_PTR timer = SetThreadTimer(10, [](UINT_PTR id) {
        KillThreadTimer(id);
        throw std::logic_error("the thread timer failed");
    });
    PostToGui([] { throw 42; });
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return boxes.Count() >= 3; })) << boxes.Count() << " boxes";
    const std::vector<CString> texts = boxes.Texts();
    EXPECT_TRUE(Mentions(texts, "std::runtime_error: the window's timer failed"));
    EXPECT_TRUE(Mentions(texts, "std::logic_error: the thread timer failed"));
    EXPECT_TRUE(Mentions(texts, "error: int"));
    EXPECT_NE(timer, 0u);

    // The loop still serves the window.
    bool after = false;
    PostToGui([&] { after = true; });
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return after; }));
    frame.DestroyWindow();
}

// Takes any drag; its first scroll request throws, the later ones are counted, and so are the
// handlers that ran without the graph guard.
class ThrowingDropTarget : public DropTarget {
public:
    std::atomic<int> scrolls{0};
    std::atomic<int> unguarded{0};
    DWORD OnDragEnter(Window*, const DragData&, DWORD, CPoint) override { return Guarded(), DROPEFFECT_COPY; }
    DWORD OnDragOver(Window*, const DragData&, DWORD, CPoint) override { return Guarded(), DROPEFFECT_COPY; }
    void OnDragScroll(Window*, DWORD, CPoint) override
    {
        Guarded();
        if (++scrolls == 1)
            throw std::runtime_error("the drag scroll failed");
    }

private:
    void Guarded()
    {
        if (!GraphLockHeld())
            ++unguarded;
    }
};

TEST(AppExceptions, AnExceptionLeavingADropTargetsScrollRequestIsShownAndTheDragGoesOn)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    CMessageRecorder boxes;
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Drag over", CRect(100, 100, 500, 300)));
    zvtest::DragSourceWindow source;
    ASSERT_TRUE(source.Create(&frame, CRect(10, 10, 150, 150)));
    Window over;
    ASSERT_TRUE(over.Create(&frame, CRect(200, 10, 340, 150)));
    ThrowingDropTarget target;
    ASSERT_TRUE(target.Register(&over));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return source.IsWindowVisible() && over.IsWindowVisible(); }));
    ASSERT_TRUE(zvtest::PointerInto(source, CPoint(40, 40)));
    CPoint from(40, 40);
    source.ClientToScreen(&from);
    CPoint to(70, 70);
    over.ClientToScreen(&to);
    // A worker (a "Trigger Thread" chain) takes the graph guard while the drag's loop waits for
    // the user, not only once the drag has ended.
    std::atomic<bool> workerRanDuringTheDrag{false};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!source.dragging && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CGraphLockGuard graph;
        workerRanDuringTheDrag = !source.dragged;
    });
    // Past the toolkit's drag threshold and into the target, where the pointer rests until a
    // few scroll requests came after the one that threw (a second at most, about ten).
    const CPoint beside(from.x + 6, from.y), farther(from.x + 30, from.y), near(to.x - 20, to.y);
    EXPECT_TRUE(zvtest::DragAlong(source, {{from, 0.4},
                                           {beside, 0.4, [beside] { return zvtest::PointerAt(beside); }},
                                           {farther, 0.4, [farther] { return zvtest::PointerAt(farther); }},
                                           {near, 0.4, [near] { return zvtest::PointerAt(near); }},
                                           {to, 1.0, [&] { return target.scrolls >= 4; }}}));
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return source.dragged.load(); }));
    stop = true;
    worker.join();
    EXPECT_TRUE(workerRanDuringTheDrag);
    EXPECT_TRUE(Mentions(boxes.Texts(), "std::runtime_error: the drag scroll failed")) << boxes.Count() << " boxes";
    // The requests went on after the one that threw, each holding the guard.
    EXPECT_GT(target.scrolls, 1);
    EXPECT_EQ(target.unguarded, 0);
    frame.DestroyWindow();
}

// Work a worker thread waits for on the GUI thread throws: the worker goes on all the same.
TEST(AppExceptions, AWorkerWaitingForWorkThatThrowsGoesOn)
{
    NEED_GUI();
    CMessageRecorder boxes;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        RunOnGuiAndWait([] { throw std::runtime_error("the GUI work failed"); });
        returned = true;
    });
    const bool wentOn = zvtest::RunGuiUntil([&] { return returned.load(); });
    if (wentOn)
        worker.join();
    else
        worker.detach();  // it waits for ever: the failure says so
    ASSERT_TRUE(wentOn);
    EXPECT_TRUE(Mentions(boxes.Texts(), "std::runtime_error: the GUI work failed"));
}

TEST(AppExceptions, UnattendedTheTextGoesToTheStandardError)
{
    NEED_GUI();
    SetUnattended(true);
    testing::internal::CaptureStderr();
    bool after = false;
    PostToGui([] { throw std::bad_alloc(); });
    PostToGui([&] { after = true; });
    const bool ran = zvtest::RunGuiUntil([&] { return after; });
    const std::string err = testing::internal::GetCapturedStderr();
    SetUnattended(false);
    EXPECT_TRUE(ran);
    EXPECT_NE(err.find("The action was stopped by an error: std::bad_alloc\n"), std::string::npos) << err;
}

}  // namespace
