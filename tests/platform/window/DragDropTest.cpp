// The drag and drop layer's own rules: what a drag refuses before it starts, a drop target
// that outlives its window or moves to another one, and one that is revoked, deleted or loses
// its window inside its own handlers while a drag made with the pointer runs over it. Dragging
// text between views runs in the edit view's tests (tests/text_editor/EditViewWindowTest.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/window/App.h"
#include "platform/window/DragDrop.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TextDragDriver.h"

using namespace gui;

// Without a window, a text, an allowed effect or a held button no drag starts: the answer is
// at once "no effect".
TEST(DragDrop, RefusedDragsAnswerNoEffect)
{
    NEED_GUI();
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Drag", CRect(0, 0, 200, 120)));
    Window w;
    ASSERT_TRUE(w.Create(&frame, CRect(0, 0, 100, 100)));
    EXPECT_EQ(DoDragDropText(nullptr, "text", DROPEFFECT_COPY), DROPEFFECT_NONE);
    EXPECT_EQ(DoDragDropText(&w, "", DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_NONE);
    EXPECT_EQ(DoDragDropText(&w, "text", DROPEFFECT_NONE), DROPEFFECT_NONE);
    // The button state is what the windows last heard (an earlier test may have left it down).
    if (GetKeyState(VK_LBUTTON) >= 0) {
        EXPECT_EQ(DoDragDropText(&w, "text", DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_NONE);
    }
}

// A target serves one window: registering again moves it; a window that goes revokes it, and
// the target can still be revoked and deleted afterwards.
TEST(DragDrop, TargetFollowsItsWindow)
{
    NEED_GUI();
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Drop", CRect(0, 0, 300, 120)));
    Window a, b, never;
    ASSERT_TRUE(a.Create(&frame, CRect(0, 0, 100, 100)));
    ASSERT_TRUE(b.Create(&frame, CRect(110, 0, 210, 100)));
    DropTarget target;
    EXPECT_FALSE(target.Register(&never));
    EXPECT_EQ(target.GetWindow(), nullptr);
    EXPECT_TRUE(target.Register(&a));
    EXPECT_EQ(target.GetWindow(), &a);
    EXPECT_TRUE(target.Register(&b));
    EXPECT_EQ(target.GetWindow(), &b);
    b.DestroyWindow();
    App::ProcessPendingEvents();
    EXPECT_EQ(target.GetWindow(), nullptr);
    target.Revoke();

    // A target deleted before its window leaves the window without one.
    {
        DropTarget second;
        EXPECT_TRUE(second.Register(&a));
    }
    DropTarget third;
    EXPECT_TRUE(third.Register(&a));
    a.DestroyWindow();
    App::ProcessPendingEvents();
    EXPECT_EQ(third.GetWindow(), nullptr);
}

namespace {

enum class Handler { Enter, Over, Scroll, Leave, Drop };
enum class Act { Revoke, DeleteTarget, DestroyWindow };

// What the target heard, kept outside it: a case may delete it.
struct Heard {
    bool acted = false;
    int after = 0;  // handler calls after the act
    // Before the act: the calls of each handler, and the point of the last move.
    int calls[5] = {};
    CPoint last{-1, -1};
};

// Takes any drag as a copy; at the first call of one handler it acts on itself there.
class ActingTarget : public DropTarget {
public:
    ActingTarget(Handler when, Act act, Window& window, Heard& heard)
        : m_when(when), m_act(act), m_window(window), m_heard(heard)
    {
    }
    DWORD OnDragEnter(Window*, const DragData&, DWORD, CPoint point) override
    {
        return Called(Handler::Enter, point), DROPEFFECT_COPY;
    }
    DWORD OnDragOver(Window*, const DragData&, DWORD, CPoint point) override
    {
        return Called(Handler::Over, point), DROPEFFECT_COPY;
    }
    void OnDragScroll(Window*, DWORD, CPoint) override { Called(Handler::Scroll); }
    void OnDragLeave(Window*) override { Called(Handler::Leave); }
    bool OnDrop(Window*, const DragData&, DWORD, CPoint) override { return Called(Handler::Drop), true; }

private:
    void Called(Handler handler, CPoint point = CPoint(-1, -1))
    {
        if (m_heard.acted) {
            ++m_heard.after;
            return;
        }
        ++m_heard.calls[int(handler)];
        if (point.x >= 0)
            m_heard.last = point;
        if (handler != m_when)
            return;
        m_heard.acted = true;
        switch (m_act) {
        case Act::Revoke:
            Revoke();
            break;
        case Act::DeleteTarget:
            delete this;
            break;
        case Act::DestroyWindow:
            // The natives go at the loop's next turn: a box shown here runs it, as this does.
            m_window.DestroyWindow();
            App::ProcessPendingEvents();
            break;
        }
    }

    Handler m_when;
    Act m_act;
    Window& m_window;
    Heard& m_heard;
};

}  // namespace

// A target that acts on itself inside one of its handlers while a drag made with the pointer
// runs over it (enters, moves, rests for scroll requests, leaves over the source, comes back and
// drops): revoked, deleted, or its window destroyed (and its natives gone, as a box's loop would
// make them go). The toolkit's target lives until the toolkit's call has returned (a sanitizer
// build sees any read or write of it after), the target hears nothing more, the drag ends and
// the drop is taken only where the drop's own handler answered it.
TEST(DragDrop, ATargetRevokedDeletedOrLosingItsWindowInItsOwnHandlerHearsNothingMore)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    const struct {
        const char* name;
        Handler when;
    } handlers[] = {
        {"enter", Handler::Enter}, {"over", Handler::Over}, {"scroll", Handler::Scroll},
        {"leave", Handler::Leave}, {"drop", Handler::Drop},
    };
    const struct {
        const char* name;
        Act act;
    } acts[] = {
        {"revoked", Act::Revoke},
        {"deleted", Act::DeleteTarget},
        {"its window destroyed", Act::DestroyWindow},
    };
    for (const auto& h : handlers) {
        for (const auto& a : acts) {
            SCOPED_TRACE(std::string(a.name) + " in " + h.name);
            FrameWindow frame;
            ASSERT_TRUE(frame.Create("Drop", CRect(100, 100, 500, 300)));
            zvtest::DragSourceWindow source;
            ASSERT_TRUE(source.Create(&frame, CRect(10, 10, 150, 150)));
            Window over;
            ASSERT_TRUE(over.Create(&frame, CRect(200, 10, 340, 150)));
            Heard heard;
            auto* target = new ActingTarget(h.when, a.act, over, heard);
            ASSERT_TRUE(target->Register(&over));
            ASSERT_TRUE(zvtest::RunGuiUntil([&] { return source.IsWindowVisible() && over.IsWindowVisible(); }));
            ASSERT_TRUE(zvtest::PointerInto(source, CPoint(40, 40)));
            CPoint from(40, 40), to(70, 70);
            source.ClientToScreen(&from);
            over.ClientToScreen(&to);
            // Past the toolkit's drag threshold, into the target, a rest over it (about five
            // scroll requests), back over the source and again over the target to drop there.
            // Each step comes once the target heard the one before; once it acted, it hears
            // nothing more, and each step rests its whole time, for a call that should not come.
            const auto movedTo = [&](CPoint onScreen) {
                return [&heard, &over, onScreen] {
                    CPoint client = onScreen;
                    over.ScreenToClient(&client);
                    return !heard.acted && heard.last == client;
                };
            };
            const auto calls = [&](Handler handler, int n) {
                return [&heard, handler, n] { return !heard.acted && heard.calls[int(handler)] >= n; };
            };
            const CPoint beside(from.x + 6, from.y), farther(from.x + 30, from.y);
            EXPECT_TRUE(zvtest::DragAlong(
                source, {{from, 0.3},
                         {beside, 0.3, [beside] { return zvtest::PointerAt(beside); }},
                         {farther, 0.3, [farther] { return zvtest::PointerAt(farther); }},
                         {CPoint(to.x - 20, to.y), 0.3, movedTo(CPoint(to.x - 20, to.y))},
                         {to, 0.6, calls(Handler::Scroll, 5)},
                         {from, 0.3, calls(Handler::Leave, 1)},
                         {to, 0.3, calls(Handler::Enter, 2)},
                         {CPoint(to.x + 5, to.y), 0.3, movedTo(CPoint(to.x + 5, to.y))}}));
            App::ProcessPendingEvents();
            EXPECT_TRUE(heard.acted);
            EXPECT_EQ(heard.after, 0);
            EXPECT_EQ(source.effect, h.when == Handler::Drop ? DROPEFFECT_COPY : DROPEFFECT_NONE);
            if (a.act != Act::DeleteTarget || !heard.acted) {
                EXPECT_EQ(target->GetWindow(), nullptr);
                delete target;
            }
            frame.DestroyWindow();
            App::ProcessPendingEvents();
        }
    }
}

namespace {

// Takes any drag as a copy, and notes what it heard.
class NotingTarget : public DropTarget {
public:
    int motions = 0, leaves = 0, drops = 0;
    CPoint last;
    DWORD OnDragEnter(Window*, const DragData&, DWORD, CPoint point) override { return Moved(point); }
    DWORD OnDragOver(Window*, const DragData&, DWORD, CPoint point) override { return Moved(point); }
    void OnDragLeave(Window*) override { ++leaves; }
    bool OnDrop(Window*, const DragData&, DWORD, CPoint) override { return ++drops, true; }

private:
    DWORD Moved(CPoint point)
    {
        ++motions;
        last = point;
        return DROPEFFECT_COPY;
    }
};

// Notes the presses it hears.
class ClickedWindow : public Window {
public:
    int presses = 0;
    void OnLButtonDown(UINT, CPoint) override { ++presses; }
};

}  // namespace

// A drag whose source window goes while the pointer holds the drag (a design closing a panel by
// a timer), over another window that takes drops, over the source itself (a target too) or
// outside all windows: the source window alone goes, or the frame it is in. The drag ends at
// once as cancelled, nothing is dropped anywhere, the pointer is free again, and the program
// goes on and ends at a quit, asked for as the window goes or once the drag has returned. The
// toolkit's drag loop waits for word of the drag's end, which goes to the source's widget: one
// that went never hears it, and the drag and the program would wait for ever (the watchdog ends
// the program then).
TEST(DragDrop, ADragWhoseSourceWindowGoesEndsCancelledAndTheProgramGoesOn)
{
    NEED_GUI();
    NEED_XDOTOOL();
    enum class Hold { OverAnother, OverItself, Outside };
    enum class Goes { Source, Frame };
    enum class Quit { WithTheGoing, AfterTheDrag };
    const struct {
        const char* name;
        Hold hold;
        Goes goes;
        Quit quit;
    } cases[] = {
        {"over another window, the source goes, a quit after the drag", Hold::OverAnother, Goes::Source,
         Quit::AfterTheDrag},
        {"over another window, its frame goes, a quit with it", Hold::OverAnother, Goes::Frame, Quit::WithTheGoing},
        {"over itself, the source goes, a quit with it", Hold::OverItself, Goes::Source, Quit::WithTheGoing},
        {"over itself, its frame goes, a quit after the drag", Hold::OverItself, Goes::Frame, Quit::AfterTheDrag},
        {"outside all windows, the source goes, a quit after the drag", Hold::Outside, Goes::Source,
         Quit::AfterTheDrag},
        {"outside all windows, its frame goes, a quit with it", Hold::Outside, Goes::Frame, Quit::WithTheGoing},
    };
    // Another window of the program, in a frame of its own, which stays.
    FrameWindow elsewhere;
    ASSERT_TRUE(elsewhere.Create("Elsewhere", CRect(560, 100, 760, 300)));
    ClickedWindow other;
    ASSERT_TRUE(other.Create(&elsewhere, CRect(10, 10, 170, 150)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::Watchdog watchdog(std::string("a drag whose source goes, ") + c.name, "xdotool mouseup 1");
        const int assertions = App::AssertionCount();
        FrameWindow frame;
        ASSERT_TRUE(frame.Create("Drag source", CRect(100, 100, 400, 300)));
        zvtest::DragSourceWindow source;
        ASSERT_TRUE(source.Create(&frame, CRect(10, 10, 250, 150)));
        NotingTarget onSource, onOther;
        ASSERT_TRUE(onSource.Register(&source));
        ASSERT_TRUE(onOther.Register(&other));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return source.IsWindowVisible() && other.IsWindowVisible(); }));
        ASSERT_TRUE(zvtest::PointerInto(source, CPoint(40, 40)));
        CPoint from(40, 40);
        source.ClientToScreen(&from);
        // Where the pointer holds the drag, and when the drag is known to be held there.
        CPoint hold, holdInTarget(60, 60);
        NotingTarget* holder = nullptr;
        switch (c.hold) {
        case Hold::OverAnother:
            hold = holdInTarget;
            other.ClientToScreen(&hold);
            holder = &onOther;
            break;
        case Hold::OverItself:
            hold = holdInTarget = CPoint(200, 100);
            source.ClientToScreen(&hold);
            holder = &onSource;
            break;
        case Hold::Outside: {
            // A corner of the screen clear of both frames (wherever a window manager put them).
            CRect a = frame.GetWindowRect(), b = elsewhere.GetWindowRect();
            a.InflateRect(40, 40);
            b.InflateRect(40, 40);
            const int w = GetSystemMetrics(SM_CXSCREEN) - 10, h = GetSystemMetrics(SM_CYSCREEN) - 10;
            for (const CPoint corner : {CPoint(w, h), CPoint(10, h), CPoint(w, 10), CPoint(10, 10)}) {
                if (!a.PtInRect(corner) && !b.PtInRect(corner)) {
                    hold = corner;
                    break;
                }
            }
            break;
        }
        }
        const auto held = [&] {
            CPoint at;
            if (holder)
                return holder->last == holdInTarget;
            return onSource.leaves > 0 && GetCursorPos(&at) && at == hold;
        };
        bool gone = false;
        const UINT_PTR driver = SetThreadTimer(20, [&](UINT_PTR) {
            if (gone || !source.dragging || !held())
                return;
            gone = true;
            if (c.goes == Goes::Source)
                source.DestroyWindow();
            else
                frame.DestroyWindow();
            if (c.quit == Quit::WithTheGoing)
                App::Quit(7);
        });
        ASSERT_NE(driver, 0u);
        // Past the toolkit's drag threshold, out of the source and to the place it is held at,
        // where it rests far longer than the case takes. Each step over the source comes once
        // its target heard the one before (so that it heard the drag enter, and hears it leave);
        // the rest ends with the drag, and a missed press holds nothing there.
        const auto overSource = [&](CPoint onScreen) {
            return [&onSource, &source, onScreen] {
                CPoint client = onScreen;
                source.ScreenToClient(&client);
                return onSource.last == client;
            };
        };
        const CPoint beside(from.x + 6, from.y), farther(from.x + 30, from.y), near(hold.x - 20, hold.y);
        EXPECT_TRUE(zvtest::DragAlong(source, {{from, 0.3},
                                               {beside, 0.3, overSource(beside)},
                                               {farther, 0.3, overSource(farther)},
                                               {near, 0.3, [near] { return zvtest::PointerAt(near); }},
                                               {hold, 20, [&] { return !source.dragging; }}}));
        KillThreadTimer(driver);
        EXPECT_TRUE(gone) << "the drag was never held where it should be";
        EXPECT_EQ(source.effect, DROPEFFECT_NONE);
        EXPECT_EQ(onSource.drops + onOther.drops, 0);
        EXPECT_EQ(App::ModalRunCount(), 0);
        // The program goes on: it ends at the quit asked for as the window went, or at one asked
        // for now.
        if (c.quit == Quit::AfterTheDrag)
            PostToGui([] { App::Quit(7); });
        EXPECT_EQ(App::Run(), 7);
        EXPECT_EQ(App::AssertionCount(), assertions) << "the toolkit complained";
        // The pointer is free: another window hears a click.
        const int presses = other.presses;
        EXPECT_TRUE(zvtest::RetryUntil(
            [&] {
                CPoint at(60, 60);
                other.ClientToScreen(&at);
                zvtest::Xdo("mouseup 1 mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
            },
            [&] { return other.presses > presses; }))
            << "the pointer stays held";
        if (frame.IsWindow())
            frame.DestroyWindow();
        App::ProcessPendingEvents();
    }
}
