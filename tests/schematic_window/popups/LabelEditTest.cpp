// The caption editor on a real X display, typed into with xdotool: each edit hands its text to
// the owner once, with the Tab and click flags of its end; Esc hands back the caption as it
// was; the box serves edit after edit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/popups/LabelEdit.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using gui::App;
using gui::Window;
using zvtest::HaveXdotool;
using zvtest::Xdo;

namespace {

// The schematic window's stand-in: records what each edit delivers.
class CaptionOwner : public Window, public CLabelEditOwner {
public:
    struct Done {
        CString text;
        bool tab, click;
    };
    void OnLabelEditDone(const CString& text, bool tab, bool click) override { done.push_back({text, tab, click}); }
    std::vector<Done> done;
};

class LabelEditTest : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            return;
        ASSERT_TRUE(frame.Create("Caption edit test", CRect(80, 80, 480, 330)));
        // The client area whole, whatever frame a window manager puts around it.
        frame.SetClientSize(400, 250);
        ASSERT_TRUE(owner.Create(&frame, CRect(0, 0, 400, 250), WS_CHILD | WS_VISIBLE, 7));
        ASSERT_TRUE(other.Create(&frame, CRect(300, 200, 340, 240), WS_CHILD | WS_VISIBLE, 9));
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner.IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("Caption edit test"));
        App::RunUntil([] { return false; }, 100);
    }
    void TearDown() override
    {
        Window::ReleaseCapture();
        App::ProcessPendingEvents();
    }

    void Open(const CString& caption)
    {
        ASSERT_TRUE(box.Create(&owner, CRect(20, 20, 220, 44), WS_CHILD | WS_VISIBLE, 5));
        EXPECT_FALSE(box.IsDone());
        box.SetWindowText(caption);
        box.SetFocus();
        box.SetSel(0, -1);
        CPoint rest(200, 150);
        owner.ClientToScreen(&rest);
        Xdo("mousemove " + std::to_string(rest.x) + " " + std::to_string(rest.y));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return box.HasFocus() && Window::GetCapture() == &box; }));
        App::RunUntil([] { return false; }, 100);
    }

    gui::FrameWindow frame;
    CaptionOwner owner;
    Window other;
    CLabelEdit box{&owner};
};

}  // namespace

TEST_F(LabelEditTest, EachEditDeliversItsTextOnce)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        const char* name;
        std::function<void(LabelEditTest&)> end;
        const char* text;
        bool tab;
    };
    const Case cases[] = {
        // Enter ends the edit; the focus then leaves the box: one delivery, not two.
        {"Enter, then the focus goes", [](LabelEditTest& t) {
             Xdo("key Return");
             zvtest::RunGuiUntil([&] { return !t.owner.done.empty(); });
             t.other.SetFocus();
         }, "Mixer", false},
        {"Tab", [](LabelEditTest&) { Xdo("key Tab"); }, "Mixer", true},
        // Esc puts the caption back first: the owner sees no change and renames nothing.
        {"Escape", [](LabelEditTest&) { Xdo("key Escape"); }, "Osc 1", false},
        {"focus lost", [](LabelEditTest& t) { t.other.SetFocus(); }, "Mixer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.done.clear();
        Open("Osc 1");
        Xdo("type --delay 40 Mixer");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return box.GetWindowText() == "Mixer"; }));
        c.end(*this);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !owner.done.empty(); }));
        App::RunUntil([] { return false; }, 150);
        ASSERT_EQ(owner.done.size(), 1u);
        EXPECT_EQ(owner.done[0].text, c.text);
        EXPECT_EQ(owner.done[0].tab, c.tab);
        EXPECT_FALSE(owner.done[0].click);
        EXPECT_TRUE(box.IsDone());
        EXPECT_FALSE(box.IsWindow());
        // A late end of the same edit is ignored.
        box.EndEdit(true, true);
        EXPECT_EQ(owner.done.size(), 1u);
    }
}

// Without a window (no edit open) the box still delivers once per edit and never twice.
TEST(LabelEditPlainTest, EndWithoutAWindowDeliversOnce)
{
    CaptionOwner owner;
    CLabelEdit box(&owner);
    box.EndEdit(true, false);
    box.EndEdit(false, true);
    ASSERT_EQ(owner.done.size(), 1u);
    EXPECT_TRUE(owner.done[0].tab);
    EXPECT_FALSE(owner.done[0].click);
}
