// The drag and drop layer's own rules: what a drag refuses before it starts, and a drop target
// that outlives its window or moves to another one. Dragging itself runs with the pointer in the
// edit view's tests (tests/text_editor/EditViewWindowTest.cpp).
#include <gtest/gtest.h>

#include "platform/window/App.h"
#include "platform/window/DragDrop.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"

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
