// The player's side of the schematic window's commands, on real windows with editing off: a
// value typed into a Float's box and left with Tab becomes one undoable edit and opens the next
// tab stop's box; left by a click on a Boolean, the edit is applied and the click toggles it;
// the edit reports with equal texts, of the text editors (kEditNotifyEditor) and of other ids;
// the panel value changes; and a component's popup menu that gets its item once and no other
// command.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data/values/DataComponents.h"
#include "components/data/values/InstEditBase.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/popups/LabelEdit.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// Counts the redraws and navigator refreshes the window asks for.
class CCountingSchWnd : public CSchematicWnd {
public:
    void RedrawNow() override
    {
        ++redraws;
        CSchematicWnd::RedrawNow();
    }
    void RefreshNavigator(bool always) override
    {
        ++navigatorRefreshes;
        CSchematicWnd::RefreshNavigator(always);
    }
    int redraws = 0;
    int navigatorRefreshes = 0;
};

class SchWndValueEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("value edit test", CRect(40, 40, 440, 340)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(400, 300);
        frame->ShowWindow(true);
        root = engine.m_pRootModule;
        engine.m_pCurrentModule = root;
        root->SetZoom(8.0f);
        root->SetScrollOrigin(0, 0);
        window.reset(new CCountingSchWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->m_bAllowEdit = false;
        window->UpdateModuleView();
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("value edit test"));
        gui::App::RunUntil([] { return false; }, 100);
    }
    void TearDown() override
    {
        gui::Window::ReleaseCapture();
        gui::App::ProcessPendingEvents();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    template <class T>
    T* Make(int typeId, int x, int y)
    {
        auto* c = static_cast<T*>(root->CreateInst(&engine, root, typeId, x, y));
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    // The window's client point in the middle of the component's edit area.
    CPoint EditPoint(CInstCustom* c) const
    {
        const CSchItemRef item(c);
        const gdip::RectF r = item.GetRect(8.0f);
        for (float y = r.Y + 1; y < r.Y + r.Height; y += 2)
            for (float x = r.X + 1; x < r.X + r.Width; x += 2)
                if (item.HitEditArea(x, y, 8.0f))
                    return CPoint(int(x) + 2, int(y) + 2);
        ADD_FAILURE() << "no edit area";
        return CPoint(0, 0);
    }
    size_t Actions() const { return window->GetHistory().GetAppliedCount(); }
    template <class A>
    A* LastAction() const
    {
        const size_t n = Actions();
        return n ? dynamic_cast<A*>(window->GetHistory().GetApplied(n - 1)) : nullptr;
    }
    // Opens the component's box and waits until it has the focus, the pointer resting over
    // the window so that typed keys reach it.
    CZVEdit* Open(CInstEditBase* e)
    {
        e->OpenEditWindow();
        CZVEdit* box = e->GetEditBox();
        EXPECT_NE(box, nullptr);
        if (!box)
            return nullptr;
        MovePointer(CPoint(300, 250));
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return box->HasFocus(); }));
        gui::App::RunUntil([] { return false; }, 100);
        return box;
    }
    void MovePointer(CPoint client)
    {
        window->ClientToScreen(&client);
        zvtest::Xdo("mousemove " + std::to_string(client.x) + " " + std::to_string(client.y));
    }

    CSynth engine;
    CInstModule* root = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CCountingSchWnd> window;
};

TEST_F(SchWndValueEditTest, TabRecordsTheEditAndOpensTheNextTabStop)
{
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    auto* first = Make<CInstFloat>(TypeId::Float, 2, 2);
    auto* second = Make<CInstFloat>(TypeId::Float, 2, 8);
    ASSERT_NE(Open(first), nullptr);
    zvtest::Xdo("type --delay 40 42.5");
    zvtest::Xdo("key Tab");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return first->GetEditBox() == nullptr; }));
    EXPECT_FLOAT_EQ(first->GetValue(), 42.5f);
    ASSERT_EQ(Actions(), 1u);
    auto* edit = LastAction<CSchSetEditTextAction>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_item.GetItem(), first);
    EXPECT_EQ(edit->m_new, "42.5");
    // The next tab stop edits now, and the first is selected no more.
    EXPECT_NE(second->GetEditBox(), nullptr);
    EXPECT_TRUE(window->GetModifier().IsSelected(CSchItemRef(second)));
    // Undo gives the old value back through the same path.
    edit->Undo();
    EXPECT_EQ(first->GetValueText(), edit->m_old);
    if (CZVEdit* box = second->GetEditBox())
        box->EndEdit(false, false);
}

TEST_F(SchWndValueEditTest, AClosingClickIsReplayedAfterTheEdit)
{
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    auto* value = Make<CInstFloat>(TypeId::Float, 2, 2);
    auto* toggle = Make<CInstBoolean>(TypeId::Boolean, 2, 12);
    const bool before = toggle->GetValue();
    ASSERT_NE(Open(value), nullptr);
    zvtest::Xdo("type --delay 40 7");
    MovePointer(EditPoint(toggle));
    gui::App::RunUntil([] { return false; }, 100);
    zvtest::Xdo("click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return value->GetEditBox() == nullptr; }));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return toggle->GetValue() != before; }));
    EXPECT_FLOAT_EQ(value->GetValue(), 7.0f);
    // The edit first, then the toggle: one edit action, the Boolean toggled exactly once.
    auto* edit = Actions() >= 1 ? dynamic_cast<CSchSetEditTextAction*>(window->GetHistory().GetApplied(0)) : nullptr;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_item.GetItem(), value);
    gui::App::RunUntil([] { return false; }, 200);
    EXPECT_NE(toggle->GetValue(), before);
    EXPECT_FALSE(window->m_bLButtonDown);
}

// The reports as the editors send them, without typing.
TEST_F(SchWndValueEditTest, EditReportsBecomeActionsByTheirId)
{
    auto* value = Make<CInstFloat>(TypeId::Float, 2, 2);
    struct Case {
        UINT id;
        const char* oldText;
        const char* newText;
        size_t actions;
        bool code;
    };
    const Case cases[] = {
        {kEditNotifyDataBox, "1", "1", 0, false},  // nothing changed: no action, still a redraw
        {kEditNotifyDataBox, "1", "2", 1, false},
        {kEditNotifyEditor, "a", "b", 1, true},
        {kEditNotifyEditor, "a", "a", 0, true},
        {77, "a", "b", 0, false},  // not a value editor's id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.newText);
        window->GetHistory().Clear();
        const int redraws = window->redraws, refreshes = window->navigatorRefreshes;
        CEditNotify notify;
        notify.hdr.code = kEditNotifyCode;
        notify.pInst = value;
        notify.oldText = c.oldText;
        notify.newText = c.newText;
        window->OnEditNotify(c.id, &notify);
        EXPECT_EQ(Actions(), c.actions);
        if (c.actions && c.code) {
            EXPECT_NE(LastAction<CSchSetCodeTextAction>(), nullptr);
        } else if (c.actions) {
            EXPECT_NE(LastAction<CSchSetEditTextAction>(), nullptr);
        }
        const bool handled = c.id == kEditNotifyDataBox || c.id == kEditNotifyEditor;
        EXPECT_EQ(window->redraws - redraws, handled ? 1 : 0);
        EXPECT_EQ(window->navigatorRefreshes - refreshes, handled ? 1 : 0);
    }
}

TEST_F(SchWndValueEditTest, PanelValueChangesAreOneActionEach)
{
    auto* value = Make<CInstFloat>(TypeId::Float, 2, 2);
    const int redraws = window->redraws, refreshes = window->navigatorRefreshes;
    window->ApplyValueChange(value, 3, 9);
    ASSERT_EQ(Actions(), 1u);
    auto* set = LastAction<CSchSetValueAction>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_old, 3);
    EXPECT_EQ(set->m_new, 9);
    EXPECT_FLOAT_EQ(value->GetValue(), 9.0f);
    window->ApplyTextChange(value, "9", "2.25");
    ASSERT_EQ(Actions(), 2u);
    EXPECT_NE(LastAction<CSchSetTextAction>(), nullptr);
    EXPECT_FLOAT_EQ(value->GetValue(), 2.25f);
    EXPECT_EQ(window->redraws - redraws, 2);
    EXPECT_EQ(window->navigatorRefreshes - refreshes, 2);
    // A change without a component records nothing.
    window->ApplyValueChange(nullptr, 0, 1);
    window->ApplyTextChange(nullptr, "", "x");
    EXPECT_EQ(Actions(), 2u);
}

// "Set Name" opens the caption editor over the selected item's caption: the typed name is one
// rename; Tab renames and moves on to the next item's caption; Esc renames nothing.
TEST_F(SchWndValueEditTest, SetNameEditsTheCaptionInPlace)
{
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    auto* first = Make<CInstFloat>(TypeId::Float, 2, 2);
    auto* second = Make<CInstFloat>(TypeId::Float, 2, 12);
    window->GetModifier().SetSelected(CSchItemRef(first), true);
    window->PerformOperation(1);
    CLabelEdit& box = window->GetLabelEdit();
    ASSERT_TRUE(box.IsWindow());
    MovePointer(CPoint(300, 250));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return box.HasFocus(); }));
    gui::App::RunUntil([] { return false; }, 100);
    zvtest::Xdo("type --delay 40 gain");
    zvtest::Xdo("key Tab");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return first->GetCaption() == "gain"; }));
    ASSERT_EQ(Actions(), 1u);
    EXPECT_NE(LastAction<CSchRenameAction>(), nullptr);
    // The next caption edits now.
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return box.IsWindow() && box.HasFocus(); }));
    zvtest::Xdo("type --delay 40 level");
    zvtest::Xdo("key Escape");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !box.IsWindow(); }));
    EXPECT_EQ(Actions(), 1u);
    EXPECT_TRUE(second->GetCaption().IsEmpty());
}

std::vector<std::pair<CInstCustom*, int>> g_menuPicks;

void RecordPick(CInstCustom* component, int index)
{
    g_menuPicks.emplace_back(component, index);
}

// A component's menu gets its item once; a later command, and a command below the menu ids
// while the owner is set (a menu closed without a choice), take the window's way.
TEST_F(SchWndValueEditTest, AComponentsPopupMenuGetsItsItemOnce)
{
    auto* value = Make<CInstFloat>(TypeId::Float, 2, 2);
    g_menuPicks.clear();
    window->SetPopupMenuOwner(&RecordPick, value);
    EXPECT_TRUE(window->OnCommand(64003));
    EXPECT_FALSE(window->OnCommand(64003));
    ASSERT_EQ(g_menuPicks.size(), 1u);
    EXPECT_EQ(g_menuPicks[0], std::make_pair(static_cast<CInstCustom*>(value), 3));

    // Dismissed without a choice: a window command does not reach the owner as a negative item.
    window->SetPopupMenuOwner(&RecordPick, value);
    window->OnCommand(kCmdLinkStraighten);
    EXPECT_EQ(g_menuPicks.size(), 1u);
    EXPECT_EQ(window->m_pPopupMenuOwner, value);
    // The next menu's choice still reaches it.
    EXPECT_TRUE(window->OnCommand(64000));
    ASSERT_EQ(g_menuPicks.size(), 2u);
    EXPECT_EQ(g_menuPicks[1].second, 0);
    EXPECT_EQ(window->m_pPopupMenuOwner, nullptr);
}

}  // namespace
