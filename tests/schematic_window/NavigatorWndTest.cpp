// The module path observer attached to a real modifier: cell layout, entry titles and
// shortcut labels, the empty-schematic note, and the path operations keeping their indexes
// inside the path.
#include <gtest/gtest.h>

#include "schematic_window/NavigatorWnd.h"
#include "tests/schematic_window/ModifierTestSupport.h"

using namespace modtest;

namespace {

class NavigatorWndTest : public ModifierFixture {
protected:
    void ExpectInside() const
    {
        const int size = int(navigator.GetPath().size());
        EXPECT_GE(navigator.GetCurrentIndex(), 0);
        EXPECT_GE(navigator.GetFirstVisible(), 0);
        if (size > 0) {
            EXPECT_LT(navigator.GetCurrentIndex(), size);
            EXPECT_LT(navigator.GetFirstVisible(), size);
        }
    }
    CNavigatorWnd navigator;
};

TEST_F(NavigatorWndTest, LayoutOfTheCells)
{
    struct Case {
        int w, h, cellW, visible;
    } cases[] = {{300, 60, 72, 5}, {72, 60, 72, 2}, {300, 0, 0, 0}, {10, 1, 1, 11}};
    for (const Case& c : cases) {
        navigator.Layout(c.w, c.h);
        EXPECT_EQ(navigator.GetCellWidth(), c.cellW) << c.w << "x" << c.h;
        EXPECT_EQ(navigator.GetCellHeight(), c.h);
        EXPECT_EQ(navigator.GetVisibleCells(), c.visible) << c.w << "x" << c.h;
    }
}

TEST_F(NavigatorWndTest, EntryTitlesShortcutsAndTheEmptyNote)
{
    CInstModule* sub = SubModule();
    sub->SetCaption("Filter");
    root->SetCaption("Whatever");
    navigator.Attach(&modifier);
    EXPECT_EQ(modifier.GetNavigator(), &navigator);
    EXPECT_EQ(CNavigatorWnd::GetTabTitle(root), CString("Top"));
    EXPECT_EQ(CNavigatorWnd::GetTabTitle(sub), CString("Filter"));
    modifier.EnterModule(CSchItemRef(sub));
    modifier.SetModuleShortcut(114);  // F3
    EXPECT_EQ(navigator.GetShortcutLabel(sub), CString("F3"));
    EXPECT_EQ(navigator.GetShortcutLabel(root), CString(""));
    modifier.SetModuleShortcut(114);
    modifier.SetModuleShortcut(65);  // not a function key
    EXPECT_EQ(navigator.GetShortcutLabel(sub), CString(""));

    // One empty module as the whole path.
    navigator.SetPath({sub}, 0);
    struct Case {
        int cellHeight;
        const char* note;
    } cases[] = {{100, "<empty schematic>"}, {84, "<empty>"}, {42, ""}};  // cells 120, 100, 50 wide
    for (const Case& c : cases) {
        navigator.Layout(300, c.cellHeight);
        EXPECT_EQ(navigator.GetEmptyNote(), CString(c.note)) << c.cellHeight;
    }
    Place(1, 1, sub);
    navigator.Layout(300, 100);
    EXPECT_EQ(navigator.GetEmptyNote(), CString(""));
    navigator.SetPath({root, sub}, 1);
    EXPECT_EQ(navigator.GetEmptyNote(), CString(""));
}

TEST_F(NavigatorWndTest, PathOperationsKeepTheIndexesInsideThePath)
{
    CInstModule* a = SubModule(10, 4);
    CInstModule* b = SubModule(20, 4);
    CInstModule* c = SubModule(30, 4);
    navigator.Layout(150, 60);  // 72 wide: 3 visible
    navigator.SetPath({root, a, b, c}, 3);
    EXPECT_EQ(navigator.GetFirstVisible(), 2);
    ExpectInside();

    // Without animation: whether the index changed; the first visible index stays.
    EXPECT_TRUE(navigator.SelectIndex(1, false));
    EXPECT_FALSE(navigator.SelectIndex(1, false));
    EXPECT_FALSE(navigator.SelectIndex(4, false));
    EXPECT_FALSE(navigator.SelectIndex(-1, false));
    EXPECT_EQ(navigator.GetFirstVisible(), 2);
    EXPECT_EQ(navigator.GetCurrentIndex(), 1);
    // Animated, the current entry is brought into sight.
    EXPECT_TRUE(navigator.SelectIndex(0, true));
    EXPECT_EQ(navigator.GetFirstVisible(), 0);
    EXPECT_TRUE(navigator.SelectIndex(3, true));
    ExpectInside();
    EXPECT_TRUE(navigator.IsCurrentVisible());

    // Cutting from a module that left the design.
    navigator.CutPath(0);
    navigator.CutPath(4);
    EXPECT_EQ(navigator.GetPath().size(), 4u);
    navigator.CutPath(2);
    EXPECT_EQ(navigator.GetPath(), (std::vector<CInstModule*>{root, a}));
    EXPECT_EQ(navigator.GetCurrentIndex(), 1);
    ExpectInside();

    // A push below the current entry replaces the tail; the same module keeps it.
    navigator.SelectIndex(0, false);
    navigator.PushEntry(a, true);
    EXPECT_EQ(navigator.GetPath(), (std::vector<CInstModule*>{root, a}));
    navigator.SelectIndex(0, false);
    navigator.PushEntry(c, true);
    EXPECT_EQ(navigator.GetPath(), (std::vector<CInstModule*>{root, c}));
    EXPECT_EQ(navigator.GetCurrentIndex(), 1);
    navigator.PushEntry(b, false);
    EXPECT_EQ(navigator.GetPath(), (std::vector<CInstModule*>{root, c, b}));
    ExpectInside();

    for (int k = 0; k < 5; ++k) {
        navigator.StepBack(true);
        ExpectInside();
    }
    EXPECT_EQ(navigator.GetCurrentIndex(), 0);
    EXPECT_EQ(navigator.GetFirstVisible(), 0);
}

TEST_F(NavigatorWndTest, TheModifierBehavesTheSameWithoutObservers)
{
    CInstModule* sub = SubModule();
    // Neither observer: navigation works and nothing is reached.
    EXPECT_EQ(modifier.GetNavigator(), nullptr);
    EXPECT_EQ(modifier.GetZoomControl(), nullptr);
    modifier.EnterModule(CSchItemRef(sub));
    EXPECT_EQ(engine.m_pCurrentModule, sub);
    EXPECT_TRUE(modifier.GoToParentModule());
    EXPECT_EQ(engine.m_pCurrentModule, root);
    EXPECT_FALSE(modifier.StepNavigatorForward());
    modifier.RefreshNavigator(false);
    modifier.SetZoom(12.0f, true);
    EXPECT_EQ(modifier.GetZoom(), 12.0f);
    // Attached and detached again: the navigator keeps an empty path.
    navigator.Attach(&modifier);
    navigator.Attach(nullptr);
    EXPECT_EQ(modifier.GetNavigator(), nullptr);
    EXPECT_TRUE(navigator.GetPath().empty());
}

}  // namespace
