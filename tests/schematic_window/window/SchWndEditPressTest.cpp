// The right press's editing meanings and the left press's caption and module-properties
// buttons, on a real window: which menu, chooser, selection or module a right press gives; the
// caption editor from a press on a caption; the properties button with and without Ctrl and
// the double click that pins what a click opened; with editing off none of it happens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchWndCommands.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/model/module/ModuleRecordSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace modeltest;

namespace {

// Calls a schematic window's mouse handlers with computed client points and checks what the
// presses leave behind: recorded menu names and chooser requests, selection, current module,
// button flags and edit history. The fixture shows a frame with a child window over an engine
// whose root holds three recorders, and waits for the layout before a test body runs. A window
// subclass overrides the two calls that would open a pop-up, so the handlers run through and
// return at once. The tables of cases share one window, and a row may build on the state the row
// before left.
const float kPressZoom = 8.0f;

// Names the context sub-menu by its commands and answers no command: nothing blocks.
class CPressWatchingWnd : public CSchematicWnd {
public:
    std::vector<std::string> menus;
    std::vector<std::pair<CSchItemRef, int>> choosers;

protected:
    // Recognises a menu by the command of its first entry, so reordering a menu's entries changes
    // the name recorded here. The component and module menus both begin with kCmdSetName and are
    // told apart by length: up to 3 entries counts as "component", 4 or more as "module". An
    // unrecognised first command is recorded as "?", which matches no expected name and so fails
    // the row.
    UINT TrackMenu(gui::Menu& menu, CPoint) override
    {
        const UINT first = menu.GetItemCount() > 0 ? menu.GetItemID(0) : 0;
        std::string name = "?";
        if (first == kCmdResetView)
            name = "background";
        else if (first == kCmdSetName)
            name = menu.GetItemCount() <= 3 ? "component" : "module";
        else if (first == kCmdMakeModule)
            name = "selection";
        else if (first == kCmdLinkAddPoint)
            name = "link";
        else if (first == kCmdOrderTop)
            name = "order";
        menus.push_back(name);
        // 0 stands for a menu dismissed without a choice, so the press has no command to carry out
        // afterwards.
        return 0;
    }
    // Notes the item and connector and reports success without creating the pop-up, which would
    // take the mouse capture and the keyboard from the window under test.
    bool OpenConnTypeChooser(const CSchItemRef& item, int connector, CPoint) override
    {
        choosers.push_back({item, connector});
        return true;
    }
};

// A module pin's stand-in: its only output is the pin whose type may be chosen.
class CRetypable : public CRecorder {
public:
    using CRecorder::CRecorder;
    // The shared symbol has one input and one output, and connectors are numbered with inputs
    // first: output 0 is therefore connector 1, the index the chooser is expected to receive.
    bool IsModuleInput(int output) override { return output == 0; }
};

// Holds the engine, the placed components and the watching window. Tests read positions through
// the helpers below instead of hard-coding them, so they depend on the view having zoom kPressZoom
// and scroll origin (0, 0).
class SchWndEditPressTest : public ::testing::Test {
protected:
    SchWndEditPressTest()
        : symbol(MakeSymbol(972, {{CT_FLOAT, 0, 2}}, {{CT_FLOAT, 4, 2}})),
          propertiesSymbol(MakeSymbol(TypeId::ModulePropertiesGui, {}, {}))
    {
    }
    void SetUp() override
    {
        // A skip here ends SetUp early, yet GoogleTest still runs TearDown, which is why that one
        // tests window and frame for null.
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        GetAppSettings().m_animateModules = false;
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("schematic press test", CRect(0, 0, 480, 320)));
        frame->ShowWindow(true);
        root = engine.m_pRootModule;
        // Zoom and origin are put on the module before UpdateModuleView brings it into the window.
        // With the origin at (0, 0), grid position times 8 is directly a client pixel.
        root->SetZoom(kPressZoom);
        root->SetScrollOrigin(0, 0);
        // a and b stand on the same row, so a link from a's output to b's input runs level and its
        // middle is easy to hit.
        a = Add<CRecorder>(2, 2);
        b = Add<CRecorder>(20, 2);
        pin = Add<CRetypable>(2, 14);
        window.reset(new CPressWatchingWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 480, 320), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->UpdateModuleView();
        // The condition is never true, so this runs the event loop for the whole 30 ms; the wait
        // that follows is the one that proves the window has its size and a frame buffer.
        gui::App::RunUntil([] { return false; }, 30);
        // Sized by the toolkit's size event, which a loaded machine delivers late.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut() && window->GetFrameBuffer().GetWidth() > 0; }));
    }
    void TearDown() override
    {
        // Undone from the inside out: the capture and a caption editor a failed test may have left
        // open go first, then the engine's pointer to the window is cleared before the window is
        // deleted, and the frame that contained it goes last.
        gui::Window::ReleaseCapture();
        if (window && window->GetLabelEdit().IsWindow())
            window->GetLabelEdit().DestroyWindow();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    template <class T>
    T* Add(int x, int y)
    {
        // Grid positions are stored as bytes, so x and y must lie in 0 to 255; 300 would wrap to
        // 44.
        auto* c = new T(&engine, root, symbol.get(), BYTE(x), BYTE(y));
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    // A module with a properties panel, its front panel shown.
    CInstModule* AddPropertiesModule(int x, int y)
    {
        auto* module = new CInstModule(&engine, root, nullptr, BYTE(x), BYTE(y));
        root->GetSchematic()->AddComponent(module);
        // The panel goes into the module's own schematic, not the root's, and its symbol carries
        // the ModulePropertiesGui type id with no connectors.
        auto* properties = new CPanelDouble(&engine, module, propertiesSymbol.get(), 0, 0);
        module->GetSchematic()->AddComponent(properties);
        module->SetShownGui(nullptr);
        module->Relayout();
        return module;
    }
    // The client point of a connector, inputs counted before outputs: for the shared symbol 0 is
    // the input and 1 the output.
    CPoint Connector(CInstCustom* c, int index) const
    {
        const gdip::PointF p = CSchItemRef(c).GetConnectorCentre(index, kPressZoom);
        return CPoint(int(p.X), int(p.Y));
    }
    static CPoint Body(CInstCustom* c)
    {
        // Two squares in and half a square down from the item's corner. For a at (2, 2) that is
        // ((2 + 2) * 8, (2 + 0.5) * 8) = (32, 20).
        return CPoint(int((c->GetGridX() + 2) * kPressZoom), int((c->GetGridY() + 0.5f) * kPressZoom));
    }
    // The middle of a module's properties button: 2 x 2 squares, 3 squares left of the body's
    // right edge and 2 above its bottom.
    static CPoint PropertiesButton(CInstModule* module)
    {
        const gdip::RectF body = CSchItemRef(module).GetRect(kPressZoom);
        // The centre is one square in from the button's left and top: 3 - 1 = 2 squares from the
        // right edge and 2 - 1 = 1 from the bottom, hence 16 and 8 pixels at this zoom.
        return CPoint(int(body.X + body.Width - 2 * kPressZoom), int(body.Y + body.Height - kPressZoom));
    }
    const std::vector<CSchItemRef>& Selection() { return window->GetModifier().GetSelection(); }
    CInstCustom* Current() { return window->GetModifier().GetCurrentModuleRef().GetItem(); }

    CSettingsScope settings;
    CSynth engine;
    std::unique_ptr<CSymbol> symbol;
    std::unique_ptr<CSymbol> propertiesSymbol;
    CInstModule* root = nullptr;
    CRecorder* a = nullptr;
    CRecorder* b = nullptr;
    CRetypable* pin = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CPressWatchingWnd> window;
};

// Each row hovers, presses and releases at one point, then compares the recorded menu, chooser
// request and selection size. Whatever the row, the view must end in the root and the history stay
// empty, since opening a menu or changing the selection is no edit.
TEST_F(SchWndEditPressTest, ARightPressOpensTheMenuChooserOrParentForWhatLiesUnderIt)
{
    // At (40, 20) the module begins at pixel (320, 160), to the right of the empty point's x of
    // 300, so that point stays free of items in the root.
    CInstModule* inner = new CInstModule(&engine, root, nullptr, 40, 20);
    root->GetSchematic()->AddComponent(inner);
    engine.m_pRootModule->AddLink(a, b, 0, 0);
    const CPoint linkMiddle((Connector(a, 1).x + Connector(b, 0).x) / 2, Connector(a, 1).y);
    const CPoint empty(300, 250);
    struct Case {
        const char* name;
        CPoint point;
        UINT flags;
        bool outOfModule;    // "Right-click Out of Module"
        bool entered;        // the press is made inside the inner module
        std::string menu;    // "" none
        int chooser;         // connector handed to the chooser, -1 none
        size_t selected;     // selection afterwards
    };
    // Order matters for the selection counts: the first row selects a alone, Shift on b makes two
    // and gives the "selection" menu, and Shift on b again leaves one and gives "component". The
    // out-of-module setting affects presses on nothing only; the link row shows that a link still
    // gets its menu.
    const Case cases[] = {
        {"item", Body(a), 0, false, false, "component", -1, 1},
        {"shift adds", Body(b), MK_SHIFT, false, false, "selection", -1, 2},
        {"shift takes away", Body(b), MK_SHIFT, false, false, "component", -1, 1},
        {"retypable pin", Connector(pin, 1), 0, false, false, "", 1, 1},
        {"other connector of it", Connector(pin, 0), 0, false, false, "component", -1, 1},
        {"hovered link", linkMiddle, 0, false, false, "link", -1, 1},
        {"link with out-of-module", linkMiddle, 0, true, false, "link", -1, 1},
        {"nothing", empty, 0, false, false, "background", -1, 1},
        // The press on nothing goes back to the root, where the module left is selected.
        {"nothing, out of module", empty, 0, true, true, "", -1, 1},
        {"nothing, out of module at the top", empty, 0, true, false, "", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetAppSettings().m_rightClickOutOfModule = c.outOfModule;
        if (c.entered) {
            window->GetModifier().EnterItem(CSchItemRef(inner));
            ASSERT_EQ(Current(), inner);
        }
        window->menus.clear();
        window->choosers.clear();
        // The move comes first so that the window knows what lies under the pointer, as the link
        // rows need.
        window->OnMouseMove(0, c.point);
        // The press carries MK_RBUTTON and the release does not, since a mouse message's flags
        // give the buttons down after the event.
        window->OnRButtonDown(MK_RBUTTON | c.flags, c.point);
        window->OnRButtonUp(c.flags, c.point);
        // back() alone would hide an extra menu opened earlier in the same press, so the count is
        // checked as well.
        EXPECT_EQ(window->menus.empty() ? std::string() : window->menus.back(), c.menu);
        EXPECT_LE(window->menus.size(), 1u);
        if (c.chooser < 0) {
            EXPECT_TRUE(window->choosers.empty());
        } else {
            ASSERT_EQ(window->choosers.size(), 1u);
            EXPECT_EQ(window->choosers[0].first, CSchItemRef(pin));
            EXPECT_EQ(window->choosers[0].second, c.chooser);
        }
        EXPECT_EQ(Selection().size(), c.selected);
        EXPECT_EQ(Current(), root);
        EXPECT_EQ(window->GetHistory().GetAppliedCount(), 0u);
    }
}

// The left press on empty space starts a rubber band; the right press must end that and start
// panning while the capture stays with the window. Panning is over once both buttons are up, the
// right one released first here.
TEST_F(SchWndEditPressTest, ARightPressWhileTheLeftButtonIsDownPansInsteadOfTheRubberBand)
{
    const CPoint empty(300, 250);
    window->OnLButtonDown(MK_LBUTTON, empty);
    ASSERT_TRUE(window->m_bRubberBand);
    window->OnRButtonDown(MK_LBUTTON | MK_RBUTTON, empty);
    EXPECT_TRUE(window->m_bPanning);
    EXPECT_FALSE(window->m_bRubberBand);
    EXPECT_TRUE(window->menus.empty());
    EXPECT_EQ(gui::Window::GetCapture(), window.get());
    window->OnRButtonUp(MK_LBUTTON, empty);
    window->OnLButtonUp(0, empty);
    EXPECT_FALSE(window->m_bPanning);
}

// Covers the same targets that give a menu, a chooser or a step to the parent when editing is on,
// so a handler that missed the m_bAllowEdit check would show up here.
TEST_F(SchWndEditPressTest, WithEditingOffARightPressOpensNothingAndChangesNothing)
{
    window->m_bAllowEdit = false;
    GetAppSettings().m_rightClickOutOfModule = true;
    CInstModule* inner = new CInstModule(&engine, root, nullptr, 40, 20);
    root->GetSchematic()->AddComponent(inner);
    window->GetModifier().EnterItem(CSchItemRef(inner));
    ASSERT_EQ(Current(), inner);
    window->OnRButtonDown(MK_RBUTTON, CPoint(300, 250));
    EXPECT_EQ(Current(), inner);
    window->GetModifier().GoToParentModule();
    ASSERT_EQ(Current(), root);
    // Going back to the parent leaves the module just left selected. Clearing that makes the final
    // check for an empty selection speak of the presses alone.
    window->GetModifier().ClearSelection(false);
    // With the setting on, a press on nothing opens no menu even when editing is allowed, so it
    // must be off for the background point to prove anything.
    GetAppSettings().m_rightClickOutOfModule = false;
    for (const CPoint p : {Body(a), Connector(pin, 1), CPoint(300, 250)}) {
        window->OnMouseMove(0, p);
        window->OnRButtonDown(MK_RBUTTON, p);
        window->OnRButtonUp(0, p);
    }
    window->OnLButtonDown(MK_LBUTTON, CPoint(300, 250));
    window->OnRButtonDown(MK_LBUTTON | MK_RBUTTON, CPoint(300, 250));
    EXPECT_FALSE(window->m_bPanning);
    window->OnLButtonUp(0, CPoint(300, 250));
    EXPECT_TRUE(window->menus.empty());
    EXPECT_TRUE(window->choosers.empty());
    EXPECT_TRUE(Selection().empty());
    EXPECT_FALSE(window->m_bPopupShown);
}

// The caption box is asked for even where the caption is empty, to press where a name would be.
// m_bDragDrop staying false shows that neither press was taken as the start of dragging the item.
TEST_F(SchWndEditPressTest, APressOnACaptionOpensItsEditorOnlyWhenItHasAName)
{
    b->SetCaption("Osc");
    window->UpdateModuleView();
    const gdip::RectF named = CSchItemRef(b).GetCaptionBox(window.get(), kPressZoom);
    const CPoint onName(int(named.X + named.Width / 2), int(named.Y + named.Height / 2));
    // An empty caption is no target: the press is one on empty space.
    const gdip::RectF unnamed = CSchItemRef(a).GetCaptionBox(window.get(), kPressZoom);
    const CPoint onNothing(int(unnamed.X + unnamed.Width / 2), int(unnamed.Y + unnamed.Height / 2));
    window->OnLButtonDown(MK_LBUTTON, onNothing);
    window->OnLButtonUp(0, onNothing);
    EXPECT_FALSE(window->GetLabelEdit().IsWindow());
    EXPECT_FALSE(window->m_bDragDrop);

    window->OnLButtonDown(MK_LBUTTON, onName);
    ASSERT_TRUE(window->GetLabelEdit().IsWindow());
    EXPECT_FALSE(window->m_bDragDrop);
    EXPECT_EQ(window->GetLabelEdit().GetWindowText(), CString("Osc"));
    window->OnLButtonUp(0, onName);
    // Closed by hand so that the last check, with editing off, does not find this editor still
    // open.
    window->GetLabelEdit().DestroyWindow();

    // Editing off: no editor.
    window->m_bAllowEdit = false;
    window->OnLButtonDown(MK_LBUTTON, onName);
    window->OnLButtonUp(0, onName);
    EXPECT_FALSE(window->GetLabelEdit().IsWindow());
}

// Follows one module through the button's states, shown, pinned and m_bPropertiesClick. The flag
// is set only by a click that opened the panel, and it is what lets a following double click pin
// instead of entering the module.
TEST_F(SchWndEditPressTest, ThePropertiesButtonTogglesPinsWithCtrlAndADoubleClickPinsWhatAClickOpened)
{
    CInstModule* module = AddPropertiesModule(10, 20);
    ASSERT_TRUE(module->HasPropertiesGui());
    ASSERT_FALSE(module->IsPropertiesShown());
    const CSchItemRef item(module);
    auto press = [&](UINT flags) {
        // Worked out anew for every press, because the button hangs from the body's bottom right
        // corner and would move if showing the panel resized the body.
        const CPoint p = PropertiesButton(module);
        window->OnLButtonDown(MK_LBUTTON | flags, p);
        window->OnLButtonUp(flags, p);
    };
    struct Case {
        const char* name;
        UINT flags;
        bool shownAfter, pinnedAfter, clickFlag;
    };
    // Each row starts from where the one before left the module.
    const Case cases[] = {
        {"opens", 0, true, false, true},
        {"closes", 0, false, false, false},
        {"ctrl opens pinned", MK_CONTROL, true, true, true},
        {"ctrl unpins", MK_CONTROL, true, false, false},
        {"ctrl pins", MK_CONTROL, true, true, false},
        {"closes pinned", 0, false, false, false},
    };
    // Ctrl on a closed panel opens and pins it at once; on an open one it only switches the pin. A
    // plain click on a pinned panel closes it and drops the pin too, so the last row leaves the
    // module as it began.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.flags);
        EXPECT_EQ(item.IsPropertiesShown(), c.shownAfter);
        EXPECT_EQ(item.IsKeepPropertiesOpen(), c.pinnedAfter);
        EXPECT_EQ(window->m_bPropertiesClick, c.clickFlag);
        EXPECT_FALSE(window->m_bDragDrop);
        EXPECT_EQ(Selection().size(), 1u);
    }
    // A double click after a click that opened them pins them and enters nothing.
    press(0);
    ASSERT_TRUE(item.IsPropertiesShown());
    ASSERT_FALSE(item.IsKeepPropertiesOpen());
    window->OnLButtonDblClk(MK_LBUTTON, PropertiesButton(module));
    EXPECT_TRUE(item.IsKeepPropertiesOpen());
    EXPECT_TRUE(item.IsPropertiesShown());
    EXPECT_EQ(Current(), root);
    EXPECT_FALSE(window->m_bPropertiesClick);
    // A click elsewhere in between: the double click no longer pins.
    press(MK_CONTROL);
    // The Ctrl press only unpinned the open panel. The next two plain presses close it and open it
    // again, which sets the click flag that the press on empty space must then clear.
    ASSERT_FALSE(item.IsKeepPropertiesOpen());
    press(0);
    press(0);
    ASSERT_TRUE(item.IsPropertiesShown());
    window->OnLButtonDown(MK_LBUTTON, CPoint(300, 300));
    window->OnLButtonUp(0, CPoint(300, 300));
    EXPECT_FALSE(window->m_bPropertiesClick);

    // Editing off: the button does nothing.
    window->m_bAllowEdit = false;
    const bool shown = item.IsPropertiesShown();
    press(0);
    press(MK_CONTROL);
    EXPECT_EQ(item.IsPropertiesShown(), shown);
    EXPECT_FALSE(window->m_bPropertiesClick);
    // Read after all the presses above, so it also shows that opening, closing and pinning with
    // editing on were not recorded as edit actions.
    EXPECT_EQ(window->GetHistory().GetAppliedCount(), 0u);
}

}  // namespace
