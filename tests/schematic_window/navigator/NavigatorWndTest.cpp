// The module path observer attached to a real modifier: cell layout, entry titles and
// shortcut labels, the empty-schematic note, and the path operations keeping their indexes
// inside the path.
#include <gtest/gtest.h>

#include "schematic_window/navigator/NavigatorWnd.h"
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

namespace {

// Pixels of the strip picture, straight ARGB.
gdip::ARGB StripAt(const CNavigatorWnd& navigator, int x, int y)
{
    gdip::Color c;
    navigator.GetStripImage()->GetPixel(x, y, &c);
    return c.GetValue();
}

TEST_F(NavigatorWndTest, TheStripPaintsCellsScrollButtonsAndAnimatesAScroll)
{
    CInstModule* subs[5];
    for (int k = 0; k < 5; ++k)
        subs[k] = SubModule(10 * (k + 1), 4);
    navigator.SetClientSize(300, 60);  // cells 72 x 60, 5 visible
    navigator.SetPath({root, subs[0], subs[1], subs[2], subs[3], subs[4]}, 1);
    ASSERT_NE(navigator.GetStripImage(), nullptr);
    EXPECT_EQ(navigator.GetFirstVisible(), 0);
    // Cell frames on the cell edges; the current cell (index 1) lighter than the others.
    EXPECT_EQ(StripAt(navigator, 72 * 2, 30), 0xFFA4A4A4u);
    EXPECT_EQ(StripAt(navigator, 72 + 66, 30), 0xFFE6E6E6u);
    EXPECT_EQ(StripAt(navigator, 72 * 2 + 66, 30), 0xFFD3D3D3u);
    // Root's cell: a child circle round the next module, with an arrow to the cell's right edge.
    const gdip::RectF child = navigator.GetChildRect(0);
    EXPECT_GT(child.Width, 0.0f);
    EXPECT_TRUE(navigator.GetChildRect(5).IsEmptyArea());
    // More entries than cells: the right scroll button, its arrow keyed out of magenta.
    bool magenta = false, arrow = false;
    for (int y = 41; y < 60; ++y) {
        for (int x = 280; x < 300; ++x) {
            const gdip::ARGB c = StripAt(navigator, x, y);
            magenta |= c == 0xFFFF00FFu;
            arrow |= c == 0xFF404040u;
        }
    }
    EXPECT_FALSE(magenta);
    EXPECT_TRUE(arrow);
    // No left button while the first entry is in sight: the first cell's frame.
    EXPECT_EQ(StripAt(navigator, 0, 50), 0xFFA4A4A4u);

    // Stepping onto the last visible entry scrolls by one cell: one frame per step of
    // cell area / 6000 (here 1) pixels.
    navigator.m_scrollFrames = 0;
    EXPECT_TRUE(navigator.SelectIndex(2, true));
    EXPECT_TRUE(navigator.SelectIndex(3, true));
    EXPECT_EQ(navigator.m_scrolls, 0);
    EXPECT_TRUE(navigator.SelectIndex(4, true));
    EXPECT_EQ(navigator.GetFirstVisible(), 1);
    EXPECT_EQ(navigator.m_scrolls, 1);
    EXPECT_EQ(navigator.m_scrollFrames, 72);
    // Now a left button too.
    EXPECT_EQ(StripAt(navigator, 0, 50), 0xFFE6E6E6u);
    bool leftArrow = false;
    for (int y = 41; y < 60; ++y)
        for (int x = 0; x < 17; ++x)
            leftArrow |= StripAt(navigator, x, y) == 0xFF404040u;
    EXPECT_TRUE(leftArrow);

    // A larger cell takes bigger steps: 240 x 200 / 6000 = 8 pixels, 30 frames.
    navigator.SetClientSize(600, 200);
    navigator.SetPath({root, subs[0], subs[1], subs[2]}, 0);
    navigator.m_scrollFrames = 0;
    navigator.SelectIndex(1, true);
    navigator.SelectIndex(2, true);
    EXPECT_EQ(navigator.m_scrollFrames, 30);
}

TEST_F(NavigatorWndTest, TheEmptyNoteIsDrawnInTheCell)
{
    CInstModule* sub = SubModule();
    struct Case {
        int height;  // cell width = 1.2 x height
        bool text;
    } cases[] = {{100, true}, {84, true}, {42, false}};
    for (const Case& c : cases) {
        navigator.SetClientSize(300, c.height);
        navigator.SetPath({sub}, 0);
        const int w = navigator.GetCellWidth();
        // The note is grey text in the middle of the cell; without it the middle is the
        // cell's plain colour (the preview of an empty module draws nothing there).
        int dark = 0;
        for (int y = c.height / 2 - 5; y <= c.height / 2 + 5; ++y)
            for (int x = 3; x < w - 3; ++x)
                dark += StripAt(navigator, x, y) != 0xFFE6E6E6u ? 1 : 0;
        EXPECT_EQ(dark > 0, c.text) << c.height;
    }
}

}  // namespace
