// The hover tooltip on a real display, its timers fired by the test: a pointer that keeps
// moving never gets a tip, a rest shows it 8 pixels right of and 24 below the rest point
// (pulled in at the screen's right edge), three tips in a row switch to the quick delay and
// the reset timer ends that, a press hides the tip, and the text's lines (bold first line).
// The schematic window shows a component's hint through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/popups/ZVToolTipCtrl.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

namespace {

// The pointer, the window under it and the screen width as the test sets them.
class CTestTip : public CZVToolTipCtrl {
public:
    CPoint pointer{100, 100};
    int screenWidth = 1000;

protected:
    bool ReadCursorPos(CPoint* point) override
    {
        *point = pointer;
        return true;
    }
    bool IsOwnerAt(CPoint) override { return true; }
    int ScreenWidth() override { return screenWidth; }
};

class ZVToolTipCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("tooltip test", CRect(0, 0, 300, 200)));
        frame->ShowWindow(true);
        owner.reset(new gui::Window);
        ASSERT_TRUE(owner->Create(frame.get(), CRect(0, 0, 300, 200)));
        ASSERT_TRUE(tip.Create(owner.get()));
        tip.m_text = "Gain";
        tip.SplitLines();
        tip.m_bEnabled = 1;
        // The whole owner is the tool; the pointer starts inside it.
        tip.m_toolRect = CRect(0, 0, 300, 200);
        tip.pointer = Screen(CPoint(50, 50));
    }
    void TearDown() override
    {
        tip.DestroyWindow();
        owner.reset();
        if (frame)
            frame->DestroyWindow();
    }
    CPoint Screen(CPoint client) const
    {
        owner->ClientToScreen(&client);
        return client;
    }
    // A rest in the tool (anywhere on the screen) and the show timer's expiry.
    void ShowOnce()
    {
        tip.m_toolRect = CRect(-5000, -5000, 5000, 5000);
        tip.RelayEvent(WM_MOUSEMOVE);
        ASSERT_EQ(tip.m_nTimer, CZVToolTipCtrl::kShowTimer);
        tip.OnTimer(CZVToolTipCtrl::kShowTimer);
        ASSERT_TRUE(tip.IsWindowVisible());
    }

    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<gui::Window> owner;
    CTestTip tip;
};

TEST_F(ZVToolTipCtrlTest, APointerThatKeepsMovingNeverGetsATip)
{
    // The full delay far away: a machine that stalls between the moves and the look cannot
    // run it out, and only a tip a move showed by itself would show.
    tip.m_nInitialDelay = 60000;
    for (int x = 10; x < 200; x += 10) {
        tip.pointer = Screen(CPoint(x, 50));
        tip.RelayEvent(WM_MOUSEMOVE);
        EXPECT_EQ(tip.m_nTimer, CZVToolTipCtrl::kShowTimer);
    }
    gui::App::RunUntil([] { return false; }, 50);
    EXPECT_FALSE(tip.IsWindowVisible());
    // Outside the tool nothing waits.
    tip.KillTimer(CZVToolTipCtrl::kShowTimer);
    tip.m_nTimer = 0;
    tip.pointer = Screen(CPoint(-20, 50));
    tip.RelayEvent(WM_MOUSEMOVE);
    EXPECT_EQ(tip.m_nTimer, 0u);
}

TEST_F(ZVToolTipCtrlTest, ATipSitsBelowTheRestPointAndIsPulledInAtTheRightEdge)
{
    struct Case {
        int pointerX;
        bool pulledIn;
    };
    for (const Case& c : {Case{200, false}, Case{995, true}}) {
        SCOPED_TRACE(c.pointerX);
        tip.pointer = CPoint(c.pointerX, 300);
        ShowOnce();
        const CRect r = tip.GetWindowRect();
        const CRect size = tip.CalcSize();
        EXPECT_EQ(r.top, 324);
        EXPECT_EQ(r.left, c.pulledIn ? 1000 - size.Width() : c.pointerX + 8);
        EXPECT_EQ(r.Width(), size.Width());
        EXPECT_EQ(tip.m_nTimer, CZVToolTipCtrl::kVisibleTimer);
        tip.OnTimer(CZVToolTipCtrl::kVisibleTimer);
        EXPECT_FALSE(tip.IsWindowVisible());
        // Shown and gone: it stays away until the owner names a tool again.
        EXPECT_TRUE(tip.m_toolRect.IsRectEmpty());
    }
}

TEST_F(ZVToolTipCtrlTest, ThreeTipsInARowSwitchToTheQuickDelayUntilTheResetTimer)
{
    // The full delay (and with it the reset timer) far away from the start: a machine that
    // stalls cannot let the reset timer end the quick mode before the quick delay shows the
    // tip; the tips here are shown by firing the show timer.
    tip.m_nInitialDelay = 60000;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tip.m_bQuick, 0);
        ShowOnce();
        tip.OnTimer(CZVToolTipCtrl::kVisibleTimer);
    }
    EXPECT_EQ(tip.m_bQuick, 1);
    EXPECT_EQ(tip.m_nResetTimer, CZVToolTipCtrl::kResetTimer);
    // The full delay is far away: only the quick one can show the tip now.
    tip.m_toolRect = CRect(-5000, -5000, 5000, 5000);
    tip.RelayEvent(WM_MOUSEMOVE);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return tip.IsWindowVisible(); }));
    // Shown in quick mode: the reset timer stopped.
    EXPECT_EQ(tip.m_nResetTimer, 0u);
    tip.OnTimer(CZVToolTipCtrl::kVisibleTimer);
    tip.OnTimer(CZVToolTipCtrl::kResetTimer);
    EXPECT_EQ(tip.m_bQuick, 0);
    EXPECT_EQ(tip.m_nShowCount, 0);
}

TEST_F(ZVToolTipCtrlTest, AnyButtonPressHidesTheTip)
{
    for (UINT message : {UINT(WM_LBUTTONDOWN), UINT(WM_RBUTTONDOWN), UINT(WM_MBUTTONDOWN)}) {
        SCOPED_TRACE(message);
        ShowOnce();
        tip.RelayEvent(message);
        EXPECT_FALSE(tip.IsWindowVisible());
        EXPECT_EQ(tip.m_nTimer, 0u);
    }
    // A move away from the rest point hides a shown tip too.
    ShowOnce();
    tip.pointer = tip.pointer + CSize(1, 0);
    tip.m_toolRect.SetRectEmpty();
    tip.RelayEvent(WM_MOUSEMOVE);
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(ZVToolTipCtrlTest, TheTextsLines)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Gain\nIn decibels", {"Gain", "In decibels"}},
        {"Gain\n", {"Gain"}},
        {"\nGain", {"", "Gain"}},
        {"a\r\nb", {"a\r", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tip.m_text = c.text;
        tip.SplitLines();
        std::vector<std::string> lines;
        for (const CString& line : tip.m_lines)
            lines.push_back(line.str());
        EXPECT_EQ(lines, c.lines);
    }
    // The first of several lines is bold: wider than the same text alone.
    tip.m_text = "Wide Words Here";
    tip.SplitLines();
    const int alone = tip.CalcSize().Width();
    tip.m_text = "Wide Words Here\nx";
    tip.SplitLines();
    EXPECT_GT(tip.CalcSize().Width(), alone);
    EXPECT_GT(tip.CalcSize().Height(), 0);
}

}  // namespace
