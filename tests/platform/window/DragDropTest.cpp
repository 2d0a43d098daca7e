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
};

// Takes any drag as a copy; at the first call of one handler it acts on itself there.
class ActingTarget : public DropTarget {
public:
    ActingTarget(Handler when, Act act, Window& window, Heard& heard)
        : m_when(when), m_act(act), m_window(window), m_heard(heard)
    {
    }
    DWORD OnDragEnter(Window*, const DragData&, DWORD, CPoint) override
    {
        return Called(Handler::Enter), DROPEFFECT_COPY;
    }
    DWORD OnDragOver(Window*, const DragData&, DWORD, CPoint) override
    {
        return Called(Handler::Over), DROPEFFECT_COPY;
    }
    void OnDragScroll(Window*, DWORD, CPoint) override { Called(Handler::Scroll); }
    void OnDragLeave(Window*) override { Called(Handler::Leave); }
    bool OnDrop(Window*, const DragData&, DWORD, CPoint) override { return Called(Handler::Drop), true; }

private:
    void Called(Handler handler)
    {
        if (m_heard.acted) {
            ++m_heard.after;
            return;
        }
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
            EXPECT_TRUE(zvtest::DragAlong(source, {{from, 0.3},
                                                   {CPoint(from.x + 6, from.y), 0.3},
                                                   {CPoint(from.x + 30, from.y), 0.3},
                                                   {CPoint(to.x - 20, to.y), 0.3},
                                                   {to, 0.6},
                                                   {from, 0.3},
                                                   {to, 0.3},
                                                   {CPoint(to.x + 5, to.y), 0.3}}));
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
