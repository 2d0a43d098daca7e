// The in-place edit boxes on a real X display, typed into and clicked with xdotool as a
// person would: changes reach the owner, Tab, Enter, Esc, a click outside and the loss of the
// focus end the edit with their flags; the value box reports once and deletes itself; the
// edit record reaches the schematic window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/shared/InPlaceEdit.h"
#include "gui_base/EditNotify.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/GuiWait.h"

using gui::App;
using gui::Window;
using zvtest::HaveXdotool;
using zvtest::Xdo;

namespace {

// The schematic window's stand-in: the parent of the boxes; keeps the plain notifications
// it receives.
class ParentWindow : public Window {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
            notifications.push_back({h->hwndFrom, h->idFrom, h->code, wParam});
        }
        return 0;
    }
    struct Notification {
        Window* from;
        UINT_PTR id;
        UINT code;
        WPARAM wParam;
    };
    std::vector<Notification> notifications;
};

// The owner of an "Edit Control" box: keeps the box's text at every change and the end.
class GuiEditOwner : public CZVGuiEditOwner {
public:
    GuiEditOwner() : box(this) {}
    void OnEditChange() override { changes.push_back(box.GetWindowText()); }
    void OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click) override
    {
        ends.push_back({oldText, newText, tab, click});
    }
    struct End {
        CString oldText, newText;
        bool tab, click;
    };
    CZVGuiEdit box;
    std::vector<CString> changes;
    std::vector<End> ends;
};

class InPlaceEditTest : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            return;
        ASSERT_TRUE(frame.Create("Edit box test", CRect(80, 80, 480, 330)));
        // The client area whole, whatever frame a window manager puts around it.
        frame.SetClientSize(400, 250);
        ASSERT_TRUE(parent.Create(&frame, CRect(0, 0, 400, 250), WS_CHILD | WS_VISIBLE, 7));
        ASSERT_TRUE(other.Create(&frame, CRect(300, 200, 340, 240), WS_CHILD | WS_VISIBLE, 9));
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return parent.IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("Edit box test"));
        App::RunUntil([] { return false; }, 100);
    }

    void TearDown() override
    {
        Window::ReleaseCapture();
        App::ProcessPendingEvents();
    }

    // Opens the box as its users do: a visible child at the rectangle, the value text in it,
    // the focus, everything selected; the pointer rests over the frame so that typed keys
    // reach it.
    void Open(CInPlaceEdit& box, const CString& text, UINT id = 4)
    {
        ASSERT_TRUE(box.Create(&parent, kBoxRect, WS_CHILD | WS_VISIBLE, id));
        box.SetWindowText(text);
        box.SetFocus();
        box.SetSel(0, -1);
        CPoint rest(200, 150);
        parent.ClientToScreen(&rest);
        Xdo("mousemove " + std::to_string(rest.x) + " " + std::to_string(rest.y));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return box.HasFocus() && Window::GetCapture() == &box; }));
        App::RunUntil([] { return false; }, 100);
    }

    // Screen point of a client point of the parent.
    std::string ScreenOf(CPoint p)
    {
        parent.ClientToScreen(&p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }

    const CRect kBoxRect = CRect(20, 20, 220, 44);
    gui::FrameWindow frame;
    ParentWindow parent;
    Window other;
};

}  // namespace

// Every way of ending an edit: the flags it reports, the text it keeps, and one plain
// notification to the parent with the box's control id and code 1.
TEST_F(InPlaceEditTest, EachEndReportsItsFlagsOnce)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        const char* name;
        std::function<void(InPlaceEditTest&, GuiEditOwner&)> end;
        bool tab, click;
        const char* finalText;
    };
    const Case cases[] = {
        {"Esc", [](InPlaceEditTest&, GuiEditOwner&) { Xdo("key Escape"); }, false, false, "abc"},
        {"Enter", [](InPlaceEditTest&, GuiEditOwner&) { Xdo("key Return"); }, false, false, "xyz"},
        {"Tab", [](InPlaceEditTest&, GuiEditOwner&) { Xdo("key Tab"); }, true, false, "xyz"},
        {"click outside",
         [](InPlaceEditTest& t, GuiEditOwner&) { Xdo("mousemove " + t.ScreenOf(CPoint(100, 180)) + " click 1"); },
         false, true, "xyz"},
        {"focus lost", [](InPlaceEditTest& t, GuiEditOwner&) { t.other.SetFocus(); }, false, false, "xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiEditOwner owner;
        parent.notifications.clear();
        Open(owner.box, "abc");
        owner.changes.clear();

        Xdo("type --delay 40 xyz");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner.box.GetWindowText() == "xyz"; }));
        // One report per change: typing over the selection, then each further key.
        EXPECT_EQ(owner.changes, (std::vector<CString>{"x", "xy", "xyz"}));
        EXPECT_EQ(owner.box.GetSavedText(), "abc");

        c.end(*this, owner);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !owner.ends.empty(); }));
        App::RunUntil([] { return false; }, 100);
        ASSERT_EQ(owner.ends.size(), 1u);
        EXPECT_EQ(owner.ends[0].oldText, "abc");
        EXPECT_EQ(owner.ends[0].newText, c.finalText);
        EXPECT_EQ(owner.ends[0].tab, c.tab);
        EXPECT_EQ(owner.ends[0].click, c.click);
        EXPECT_FALSE(owner.box.IsWindow());
        EXPECT_NE(Window::GetCapture(), &owner.box);
        ASSERT_EQ(parent.notifications.size(), 1u);
        EXPECT_EQ(parent.notifications[0].from, &owner.box);
        EXPECT_EQ(parent.notifications[0].id, 4u);
        EXPECT_EQ(parent.notifications[0].wParam, 4u);
        EXPECT_EQ(parent.notifications[0].code, 1u);
        // Esc's restored text is a change like any other.
        if (std::string(c.name) == "Esc") {
            EXPECT_EQ(owner.changes.back(), "abc");
        }

        // Ending again after the window went reports nothing.
        owner.box.EndEdit(true, true);
        EXPECT_EQ(owner.ends.size(), 1u);
        EXPECT_EQ(parent.notifications.size(), 1u);
    }
}

// A press inside the box is the box's own (the caret moves); the capture stays with it.
TEST_F(InPlaceEditTest, PressInsideKeepsEditing)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    GuiEditOwner owner;
    Open(owner.box, "abc");
    Xdo("mousemove " + ScreenOf(CPoint(kBoxRect.left + 150, kBoxRect.top + 10)) + " click 1");
    int start = -1, end = -1;
    auto caretAfterText = [&] {
        owner.box.GetSel(&start, &end);
        return start == 3 && end == 3 && Window::GetCapture() == &owner.box;
    };
    zvtest::RunGuiUntil(caretAfterText);
    EXPECT_EQ(start, 3);  // the caret after the text, nothing selected
    EXPECT_EQ(end, 3);
    EXPECT_TRUE(owner.ends.empty());
    EXPECT_TRUE(owner.box.IsWindow());
    EXPECT_EQ(Window::GetCapture(), &owner.box);  // taken again at the release
    Xdo("type --delay 40 d");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner.box.GetWindowText() == "abcd"; }));
    Xdo("key Return");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !owner.ends.empty(); }));
    EXPECT_EQ(owner.ends[0].newText, "abcd");
}

// The accelerator keys: cut, copy and paste in their two forms each; Ctrl+Z and the other
// entries do nothing.
TEST_F(InPlaceEditTest, AcceleratorKeys)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    GuiEditOwner owner;
    Open(owner.box, "hello");
    auto text = [&] { return owner.box.GetWindowText(); };
    auto waitFor = [&](const char* expected) { return zvtest::RunGuiUntil([&] { return text() == expected; }); };

    Xdo("key ctrl+c End ctrl+v");
    EXPECT_TRUE(waitFor("hellohello"));
    Xdo("key shift+Insert");
    EXPECT_TRUE(waitFor("hellohellohello"));
    // Home last: once the caret is at the start, every key before it has been handled.
    Xdo("key ctrl+z ctrl+s ctrl+n F6 shift+F6 alt+BackSpace Home");
    EXPECT_TRUE(zvtest::RunGuiUntil([&] {
        int start = -1, end = -1;
        owner.box.GetSel(&start, &end);
        return start == 0 && end == 0;
    }));
    EXPECT_EQ(text(), "hellohellohello");
    EXPECT_TRUE(owner.ends.empty());

    owner.box.SetWindowText("one");
    owner.box.SetSel(0, -1);
    Xdo("key ctrl+x");
    EXPECT_TRUE(waitFor(""));
    Xdo("key ctrl+v shift+Insert");
    EXPECT_TRUE(waitFor("oneone"));
    owner.box.SetSel(0, 3);
    Xdo("key ctrl+Insert End shift+Insert");
    EXPECT_TRUE(waitFor("oneoneone"));
    owner.box.SetSel(0, 3);
    Xdo("key shift+Delete");
    EXPECT_TRUE(waitFor("oneone"));
    EXPECT_TRUE(owner.ends.empty());
    Xdo("key Escape");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !owner.ends.empty(); }));
    EXPECT_EQ(owner.ends[0].newText, "hello");
}

// The value box: a Tab whose report moves the focus elsewhere (as the schematic window does
// when it opens the next field) reports once; then the owner's pointer is cleared and the box
// is gone.
TEST_F(InPlaceEditTest, ValueBoxReportsOnceAndDeletesItself)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    struct Owner : CZVEditOwner {
        CZVEdit* box = nullptr;
        Window* next = nullptr;
        int commits = 0;
        int cleared = 0;
        std::vector<std::string> reports;
        void OnEditCommit() override { ++commits; }
        void NotifyTextChange(const CString& oldText, const CString& newText, bool tab, bool click) override
        {
            reports.push_back(std::string(oldText) + ">" + std::string(newText) + (tab ? " tab" : "") +
                              (click ? " click" : ""));
            next->SetFocus();
            App::RunUntil([] { return false; }, 100);
        }
        void ClearEditBox() override
        {
            ++cleared;
            box = nullptr;
        }
    } owner;
    owner.next = &other;
    owner.box = new CZVEdit(&owner);
    Open(*owner.box, "12");
    owner.commits = 0;
    Xdo("type --delay 40 7");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner.commits == 1; }));
    Xdo("key Tab");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return owner.cleared == 1; }));
    App::RunUntil([] { return false; }, 200);
    EXPECT_EQ(owner.reports, (std::vector<std::string>{"12>7 tab"}));
    EXPECT_EQ(owner.box, nullptr);
    EXPECT_EQ(owner.cleared, 1);
    EXPECT_EQ(parent.notifications.size(), 1u);
}

// Font and colours: the box's font is as high as its client area; style 1 bold, style 2
// italic; the colours set before the focus are the ones shown.
TEST_F(InPlaceEditTest, FontStylesAndColours)
{
    NEED_GUI();
    CInPlaceEdit box;
    ASSERT_TRUE(box.Create(&parent, kBoxRect, WS_CHILD | WS_VISIBLE, 4));
    CString face;
    int height = 0, weight = 0;
    bool italic = true;
    ASSERT_TRUE(box.GetFont(&face, &height, &weight, &italic));
    EXPECT_EQ(face, "Arial");
    EXPECT_NEAR(height, kBoxRect.Height(), 1);  // the toolkit rounds through points
    EXPECT_EQ(weight, 400);
    EXPECT_FALSE(italic);
    struct Style {
        int style;
        int weight;
        bool italic;
    };
    const Style styles[] = {{0, 400, false}, {1, 700, false}, {2, 400, true}, {3, 400, false}};
    for (const Style& s : styles) {
        SCOPED_TRACE(s.style);
        box.SetFont("Liberation Serif", s.style);
        ASSERT_TRUE(box.GetFont(&face, &height, &weight, &italic));
        EXPECT_EQ(face, "Liberation Serif");
        EXPECT_NEAR(height, kBoxRect.Height(), 1);
        EXPECT_EQ(weight, s.weight);
        EXPECT_EQ(italic, s.italic);
    }

    COLORREF bk = 0, fg = 1;
    ASSERT_TRUE(box.GetColours(&bk, &fg));
    EXPECT_EQ(bk, 0xFFFFFFu);
    EXPECT_EQ(fg, 0x000000u);
    box.SetBkColor(0x00336699);
    box.m_textColour = 0x00112233;
    box.SetFocus();
    // At the focus the box shows its colours and takes the capture.
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return Window::GetCapture() == &box; }));
    ASSERT_TRUE(box.GetColours(&bk, &fg));
    EXPECT_EQ(bk, 0x00336699u);
    EXPECT_EQ(fg, 0x00112233u);
    box.EndEdit(false, false);
}

// Texts cross the toolkit as Windows-1252.
TEST_F(InPlaceEditTest, TextsAreWindows1252)
{
    NEED_GUI();
    CInPlaceEdit box;
    ASSERT_TRUE(box.Create(&parent, kBoxRect, WS_CHILD | WS_VISIBLE, 4));
    const CString text = "caf\xE9 \x80 5\xB0";
    box.SetWindowText(text);
    EXPECT_EQ(box.GetWindowText(), text);
}

// The edit record goes synchronously to the schematic window with both texts and flags;
// without a window nothing is sent.
TEST(EditNotify, ReachesTheSchematicWindow)
{
    struct Face : CSchematicWndFace {
        struct Seen {
            UINT_PTR id;
            NMHDR hdr;
            CInstCustom* inst;
            std::string oldText, newText;
            int tab, click;
        };
        std::vector<Seen> seen;
        void OnEditNotify(UINT_PTR id, CEditNotify* n) override
        {
            seen.push_back({id, n->hdr, n->pInst, std::string(n->oldText), std::string(n->newText), n->tab, n->click});
        }
    } face;
    Window sender;
    auto* component = reinterpret_cast<CInstCustom*>(&face);  // only passed along
    struct Case {
        UINT id;
        bool tab, click;
    };
    const Case cases[] = {{kEditNotifyDataBox, true, false}, {kEditNotifyEditor, false, true}, {100, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        face.seen.clear();
        EXPECT_TRUE(CEditNotify::Send(&face, &sender, c.id, component, "old", "new", c.tab, c.click));
        ASSERT_EQ(face.seen.size(), 1u);
        const auto& s = face.seen[0];
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.hdr.idFrom, c.id);
        EXPECT_EQ(s.hdr.code, 1u);
        EXPECT_EQ(s.hdr.hwndFrom, &sender);
        EXPECT_EQ(s.inst, component);
        EXPECT_EQ(s.oldText, "old");
        EXPECT_EQ(s.newText, "new");
        EXPECT_EQ(s.tab, c.tab ? 1 : 0);
        EXPECT_EQ(s.click, c.click ? 1 : 0);
    }
    EXPECT_FALSE(CEditNotify::Send(nullptr, &sender, kEditNotifyDataBox, component, "a", "b", false, false));
}
