// The panel controls on a real display (Xvfb): the Edit Control's box typed into with
// xdotool, the Popup List's window opened by a press, moved over and released on an item, and
// the Drop List's menu command routed back through the window to the component (and dropped
// for a component deleted while its menu ran).
//
// A small panel window stands in for the schematic window: it turns its mouse messages into
// mouse message records for a chain root and hands menu commands from 64000 on to the
// popup-menu owner, as the schematic window does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "components/graphics/controls/InstEditControl.h"
#include "components/graphics/controls/ListControls.h"
#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/PointerKeys.h"
#include "platform/window/Window.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

using gui::App;
using zvtest::RunGuiUntil;
using zvtest::Xdo;

const float kZoom = 10.0f;  // pixels per grid square

class CPanelFace;

class CListPanel : public gui::Window {
public:
    CSynth* engine = nullptr;
    CInstCustom* root = nullptr;
    CPanelFace* face = nullptr;

    void Deliver(int kind, CPoint p)
    {
        CMouseMsg msg;
        msg.m_kind = kind;
        msg.m_x = msg.m_panelX = float(p.x) / kZoom;
        msg.m_y = msg.m_panelY = float(p.y) / kZoom;
        msg.m_zoom = kZoom;
        int pixel[2] = {p.x, p.y};
        msg.m_pPixel = pixel;
        msg.m_pRoot = root;
        root->GetOutput(0)->L2R_MouseEvent(engine->NewCallId(), &msg);
    }
    int presses = 0;
    void OnLButtonDown(UINT, CPoint p) override
    {
        ++presses;
        // As the schematic window does: the press holds the mouse until the release.
        SetCapture();
        Deliver(kMouseLeftDown, p);
    }
    void OnLButtonUp(UINT, CPoint) override
    {
        if (GetCapture() == this)
            ReleaseCapture();
    }
    bool OnCommand(UINT id) override;
};

class CPanelFace : public CSchematicWndFace {
public:
    explicit CPanelFace(gui::Window* window) : m_window(window) {}
    gui::Window* GetEditParent() override { return m_window; }
    void SetPopupMenuOwner(PopupMenuCallback callback, CInstCustom* component) override
    {
        m_callback = callback;
        m_owner = component;
    }
    void DrawPendingNow() override { ++m_drawsNow; }

    PopupMenuCallback m_callback = nullptr;
    CInstCustom* m_owner = nullptr;
    int m_drawsNow = 0;

private:
    gui::Window* m_window;
};

bool CListPanel::OnCommand(UINT id)
{
    if (!face || !face->m_callback || id < 64000)
        return false;
    auto callback = face->m_callback;
    face->m_callback = nullptr;
    callback(face->m_owner, int(id) - 64000);
    return true;
}

class ListControlsGuiTest : public ViewChainFixture {
protected:
    ListControlsGuiTest() : stringSymbol(MakeSymbol(986, {}, {{CT_STRING, 4, 0}})) {}

    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        ASSERT_TRUE(frame.Create("Panel", CRect(100, 100, 500, 400)));
        // The client area whole, whatever frame a window manager puts around it.
        frame.SetClientSize(400, 300);
        App::SetMainWindow(&frame);
        ASSERT_TRUE(panel.Create(&frame, CRect(0, 0, 400, 300)));
        ASSERT_TRUE(other.Create(&frame, CRect(300, 250, 400, 300)));
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(RunGuiUntil([&] { return panel.IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("Panel"));
        App::RunUntil([] { return false; }, 100);
        face.reset(new CPanelFace(&panel));
        engine.m_pSchematicWnd = face.get();
        panel.engine = &engine;
        panel.face = face.get();
        ready = true;
    }
    void TearDown() override
    {
        engine.m_pSchematicWnd = nullptr;
        engine.m_pDialogWindow = nullptr;
        if (!ready)
            return;
        gui::Window::ReleaseCapture();
        Xdo("mouseup 1");
        App::RunUntil([] { return false; }, 50);
    }
    modeltest::CValueSource* TextInto(CInstCustom* target, int k, const char* text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        source->m_string = text;
        Wire(sub, source, 0, target, k);
        return source;
    }
    // A chain root whose window area is the Area times the zoom.
    CChainRoot* Root(CInstCustom* control, gdip::RectF area)
    {
        CChainRoot* root = RootBefore(control, "root");
        root->m_answer = true;
        root->m_answerArea[0] = area.X * kZoom;
        root->m_answerArea[1] = area.Y * kZoom;
        root->m_answerArea[2] = area.Width * kZoom;
        root->m_answerArea[3] = area.Height * kZoom;
        AreaInto(control, 1, area);
        panel.root = root;
        return root;
    }
    CPoint Screen(int x, int y)
    {
        CPoint p(x, y);
        panel.ClientToScreen(&p);
        return p;
    }
    std::string ScreenOf(CPoint p)
    {
        panel.ClientToScreen(&p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    int Count(const std::string& prefix)
    {
        int n = 0;
        for (const std::string& line : log)
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    std::unique_ptr<CSymbol> stringSymbol;
    bool ready = false;
    gui::FrameWindow frame;
    CListPanel panel;
    gui::Window other;
    std::unique_ptr<CPanelFace> face;
};

// Each mode in a panel of its own: "Trig" off sends at every change, on only when the edit ends.
class EditControlModeTest : public ListControlsGuiTest, public testing::WithParamInterface<bool> {};

TEST_P(EditControlModeTest, SendsOnChangeOrOnFinish)
{
    const bool onFinish = GetParam();
    SCOPED_TRACE(onFinish ? "Trig on" : "Trig off");
    log.clear();
    auto* edit = MakeId<CInstEditControl>(TypeId::EditControl);
    Root(edit, {2, 2, 20, 3});
    TextInto(edit, 5, "old");
    edit->L2R_TriggerId(engine.NewCallId(), 5);
    auto* trig = IntInto(edit, 6, onFinish ? 1 : 0);
    (void)trig;
    SinkAfter(edit, 1, "text");
    SinkAfter(edit, 2, "editing");

    Xdo("mousemove " + ScreenOf(CPoint(50, 30)) + " click 1");
    ASSERT_TRUE(RunGuiUntil([&] { return edit->GetEditBox().HasFocus(); }));
    EXPECT_EQ(Count("editing"), 1);
    EXPECT_EQ(Count("text"), 0) << "not for the text filled in at opening";
    EXPECT_TRUE(edit->GetOutput(2)->R2L_GetBoolean(1));
    EXPECT_EQ(Count("root capture"), 1);
    // The box: over the Area, "Arial", black on white.
    CZVGuiEdit& box = edit->GetEditBox();
    EXPECT_EQ(box.GetParent(), &panel);
    CRect r = box.GetWindowRect();
    panel.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(21, 21, 219, 49));
    CString fontFace;
    int height = 0, weight = 0;
    bool italic = true;
    ASSERT_TRUE(box.GetFont(&fontFace, &height, &weight, &italic));
    EXPECT_EQ(fontFace, CString("Arial"));
    EXPECT_EQ(weight, 400);
    COLORREF back = 0, text = 1;
    ASSERT_TRUE(box.GetColours(&back, &text));
    EXPECT_EQ(back, COLORREF(0xFFFFFF));
    EXPECT_EQ(text, COLORREF(0x000000));
    // A second press while open opens nothing.
    panel.Deliver(kMouseLeftDown, CPoint(50, 30));
    EXPECT_EQ(Count("editing"), 1);

    Xdo("type xy");
    ASSERT_TRUE(RunGuiUntil([&] { return edit->GetCurrentText() == CString("xy"); }));
    EXPECT_EQ(Count("text"), onFinish ? 0 : 2);
    Xdo("key Return");
    ASSERT_TRUE(RunGuiUntil([&] { return Count("editing") == 2; }));
    EXPECT_FALSE(edit->GetOutput(2)->R2L_GetBoolean(1));
    EXPECT_EQ(Count("text"), onFinish ? 1 : 2);
    EXPECT_EQ(edit->GetOutput(1)->R2L_GetString(1, nullptr), CString("xy"));
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { edit->SaveBinData(ar); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{2, 'x', 'y'}));
    App::RunUntil([] { return false; }, 50);
}

INSTANTIATE_TEST_SUITE_P(TrigOffAndOn, EditControlModeTest, testing::Bool());

// Two boxes in one panel: the second is clicked after the first one's edit ended with Enter.
TEST_F(ListControlsGuiTest, ASecondEditControlOpensAfterTheFirstEndedWithEnter)
{
    auto* first = MakeId<CInstEditControl>(TypeId::EditControl);
    auto* second = MakeId<CInstEditControl>(TypeId::EditControl);
    CChainRoot* root = RootBefore(first, "root");
    root->m_answer = true;
    root->m_answerArea[0] = 0;
    root->m_answerArea[1] = 0;
    root->m_answerArea[2] = 400;
    root->m_answerArea[3] = 300;
    Wire(sub, first, 0, second, 0);
    AreaInto(first, 1, {2, 2, 10, 3});
    AreaInto(second, 1, {2, 10, 10, 3});
    panel.root = root;
    TextInto(first, 5, "one");
    TextInto(second, 5, "two");

    Xdo("mousemove " + ScreenOf(CPoint(50, 30)) + " click 1");
    ASSERT_TRUE(RunGuiUntil([&] { return first->GetEditBox().HasFocus(); }));
    Xdo("type a");
    Xdo("key Return");
    ASSERT_TRUE(RunGuiUntil([&] { return !first->GetEditBox().IsWindow(); }));
    App::RunUntil([] { return false; }, 100);
    const int presses = panel.presses;
    Xdo("mousemove " + ScreenOf(CPoint(50, 110)) + " click 1");
    CZVGuiEdit& box = second->GetEditBox();
    EXPECT_TRUE(RunGuiUntil([&] { return box.IsWindow() && box.HasFocus(); }))
        << "presses seen by the panel: " << panel.presses - presses << ", capture "
        << (gui::Window::GetCapture() == &panel ? "panel" : gui::Window::GetCapture() ? "other" : "none");
    Xdo("key Return");
    App::RunUntil([] { return false; }, 50);
}

TEST_F(ListControlsGuiTest, EditControlOpensInTheDialogWindow)
{
    auto* edit = MakeId<CInstEditControl>(TypeId::EditControl);
    Root(edit, {0, 0, 8, 3});
    engine.m_pDialogWindow = &other;
    edit->OpenEdit();
    ASSERT_TRUE(edit->GetEditBox().IsWindow());
    EXPECT_EQ(edit->GetEditBox().GetParent(), &other);
    edit->GetEditBox().EndEdit(false, false);
    EXPECT_FALSE(edit->GetEditBox().IsWindow());
}

TEST_F(ListControlsGuiTest, PopupListOpensOverTheControlAndReportsTheReleasedItem)
{
    auto* popup = MakeId<CInstPopupListControl>(TypeId::PopupListControl);
    Root(popup, {5, 5, 10, 2.5f});
    TextInto(popup, 5, "red,green,blue,cyan");
    popup->Evaluate();
    SinkAfter(popup, 1, "string");
    SinkAfter(popup, 2, "index");
    CZVGuiPopupList& list = popup->GetListWindow();

    Xdo("mousemove " + ScreenOf(CPoint(60, 60)) + " mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return list.IsWindow() && list.IsWindowVisible(); }));
    EXPECT_EQ(gui::Window::GetCapture(), &list);
    // The current item (the first) lies over the control: rect (50, 51) to (151, 74).
    CPoint origin(50, 51);
    panel.ClientToScreen(&origin);
    const CRect w = list.GetWindowRect();
    EXPECT_EQ(w.left, origin.x);
    EXPECT_EQ(w.top, origin.y);
    EXPECT_EQ(list.m_visibleRows, 4);
    EXPECT_GT(list.m_itemHeight, 15);
    EXPECT_EQ(w.Height(), 4 * list.m_itemHeight + 2);
    // A second press while open opens nothing new.
    panel.Deliver(kMouseLeftDown, CPoint(60, 60));
    EXPECT_EQ(gui::Window::GetCapture(), &list);

    // Over the third row, then released there.
    const int y = w.top + 2 * list.m_itemHeight + list.m_itemHeight / 2;
    Xdo("mousemove " + std::to_string(w.left + 10) + " " + std::to_string(y));
    ASSERT_TRUE(RunGuiUntil([&] { return list.m_hotItem == 2; }));
    // What a person sees: the hot row in the highlight colour.
    if (auto shot = list.GrabScreenPixels()) {
        EXPECT_TRUE(PixelIs(shot.get(), w.Width() - 3, 2 * list.m_itemHeight + 2, 0xFF3269C3, 8));
    }
    Xdo("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return !list.IsWindow(); }));
    EXPECT_EQ(popup->GetCurrentText(), CString("blue"));
    EXPECT_EQ(Count("string"), 1);
    EXPECT_EQ(Count("index"), 1);
    EXPECT_EQ(popup->GetOutput(2)->R2L_GetInt(1), 2);
    App::RunUntil([] { return false; }, 100);
    EXPECT_TRUE(gui::PointerFreeForOthers()) << "no pointer grab is left behind";

    // Opened again and released outside: nothing, the text stays.
    const int pressesBefore = panel.presses;
    Xdo("mousemove " + ScreenOf(CPoint(70, 62)) + " mousedown 1");
    ASSERT_TRUE(RunGuiUntil([&] { return list.IsWindow() && list.IsWindowVisible(); }))
        << "presses " << panel.presses - pressesBefore;
    Xdo("mousemove " + ScreenOf(CPoint(350, 280)));
    ASSERT_TRUE(RunGuiUntil([&] { return list.m_pointerInside == 0; }));
    Xdo("mouseup 1");
    ASSERT_TRUE(RunGuiUntil([&] { return !list.IsWindow(); }));
    EXPECT_EQ(popup->GetCurrentText(), CString("blue"));
    EXPECT_EQ(Count("string"), 1);
}

TEST_F(ListControlsGuiTest, DropListMenuCommandReachesTheComponent)
{
    static std::vector<std::string> items;
    static std::vector<bool> checks;
    items.clear();
    checks.clear();
    auto* keep = CInstDropListControl::s_trackMenu;
    CInstDropListControl::s_trackMenu = [](gui::Window*, gui::Menu& menu, CPoint) -> UINT {
        for (int k = 0; k < menu.GetItemCount(); ++k) {
            items.push_back(menu.GetItemText(k).str());
            checks.push_back(menu.IsChecked(menu.GetItemID(k)));
        }
        return 64000 + 1;
    };
    auto* drop = MakeId<CInstDropListControl>(TypeId::DropListControl);
    CChainRoot* root = RootBefore(drop, "root");
    root->m_answer = true;
    TextInto(drop, 3, "a, b\r\nc");
    IntInto(drop, 5, 2);
    SinkAfter(drop, 0, "string");
    SinkAfter(drop, 1, "index");
    drop->L2R_TriggerId(engine.NewCallId(), 4);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(checks, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(drop->GetSelected(), 1);
    ASSERT_EQ(Count("string"), 1);
    ASSERT_EQ(Count("index"), 1);
    EXPECT_EQ(face->m_drawsNow, 1);

    // Dismissed: nothing is sent.
    CInstDropListControl::s_trackMenu = [](gui::Window*, gui::Menu&, CPoint) -> UINT { return 0; };
    drop->L2R_TriggerId(engine.NewCallId(), 4);
    EXPECT_EQ(Count("string"), 1);
    // A View that reaches no shown panel: no menu.
    root->m_answer = false;
    CInstDropListControl::s_trackMenu = [](gui::Window*, gui::Menu&, CPoint) -> UINT {
        ADD_FAILURE() << "menu opened";
        return 0;
    };
    drop->L2R_TriggerId(engine.NewCallId(), 4);
    CInstDropListControl::s_trackMenu = keep;
}

// Opened by a "Trigger Thread" chain (a worker holding the graph guard): the menu is shown by the
// GUI thread while the chain waits, and the choice reaches the component.
TEST_F(ListControlsGuiTest, DropListOpenedFromAWorkerShowsItsMenuOnTheGuiThread)
{
    static std::atomic<int> s_menus{0};
    static std::atomic<int> s_menusElsewhere{0};
    s_menus = 0;
    s_menusElsewhere = 0;
    auto* keep = CInstDropListControl::s_trackMenu;
    CInstDropListControl::s_trackMenu = [](gui::Window*, gui::Menu&, CPoint) -> UINT {
        ++s_menus;
        if (!IsGuiThread())
            ++s_menusElsewhere;
        return 64000 + 2;
    };
    auto* drop = MakeId<CInstDropListControl>(TypeId::DropListControl);
    CChainRoot* root = RootBefore(drop, "root");
    root->m_answer = true;
    TextInto(drop, 3, "a, b, c");
    SinkAfter(drop, 0, "string");
    std::atomic<bool> done{false};
    std::thread chain([&] {
        CGraphLockGuard graph;
        drop->L2R_TriggerId(engine.NewCallId(), 4);
        done = true;
    });
    const bool ended = RunGuiUntil([&] { return done.load(); });
    chain.join();
    CInstDropListControl::s_trackMenu = keep;
    ASSERT_TRUE(ended);
    EXPECT_EQ(s_menus, 1);
    EXPECT_EQ(s_menusElsewhere, 0) << "the menu was run on the worker";
    EXPECT_EQ(drop->GetSelected(), 2);
    EXPECT_EQ(Count("string"), 1);
}

// The Drop List deleted by work posted to the GUI thread while its menu runs (the run stands in
// a loop of the toolkit that the menu's choice ends): the choice goes nowhere, and nothing of
// the component is touched after the run (AddressSanitizer reports any touch).
TEST_F(ListControlsGuiTest, DropListDeletedWhileItsMenuRunsTakesNoChoice)
{
    static CInstDropListControl* s_drop = nullptr;
    static CInstModule* s_module = nullptr;
    static bool s_deleted = false;
    s_deleted = false;
    s_module = sub;
    auto* keep = CInstDropListControl::s_trackMenu;
    CInstDropListControl::s_trackMenu = [](gui::Window*, gui::Menu&, CPoint) -> UINT {
        PostToGui([] {
            s_module->GetSchematic()->RemoveComponent(s_drop);
            delete s_drop;
            s_deleted = true;
        });
        RunGuiUntil([] { return s_deleted; });
        return 64000 + 1;
    };
    s_drop = MakeId<CInstDropListControl>(TypeId::DropListControl);
    CChainRoot* root = RootBefore(s_drop, "root");
    root->m_answer = true;
    TextInto(s_drop, 3, "a, b\r\nc");
    SinkAfter(s_drop, 0, "string");
    SinkAfter(s_drop, 1, "index");
    s_drop->L2R_TriggerId(engine.NewCallId(), 4);
    CInstDropListControl::s_trackMenu = keep;
    EXPECT_TRUE(s_deleted);
    EXPECT_EQ(Count("string"), 0);
    EXPECT_EQ(Count("index"), 0);
    EXPECT_EQ(face->m_drawsNow, 0);
}

}  // namespace
}  // namespace graphicstest
