// What a selection offers and what its operations do: the operation lists, button hits, moves
// in whole squares, resizing, "Link Selected" and neighbour candidates, the tab-stop walk.
#include <gtest/gtest.h>

#include "engine/AppSettings.h"
#include "tests/schematic_window/ModifierTestSupport.h"

using namespace modtest;

namespace {

class SelectionOpsTest : public ModifierFixture {};

// The index in the list is also the index of the button, so the order matters as much as the
// content. Set Name appears only for a single item and Link Selected only for two, while one
// module in a mixed selection is enough for Add To Toolbox.
TEST_F(SelectionOpsTest, OperationListsInTheirRowOrder)
{
    CInstModule* module = SubModule();
    CSchItemRef a(Place(2, 2)), b(Place(20, 2));
    struct Case {
        const char* name;
        std::vector<CSchItemRef> selection;
        std::vector<short> expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"one component", {a}, {kOpDelete, kOpSetName, kOpMakeModule}},
        {"two components", {a, b}, {kOpDelete, kOpMakeModule, kOpLinkSelected}},
        {"one module", {CSchItemRef(module)},
         {kOpDelete, kOpSetName, kOpMoveIntoModule, kOpMakeModule, kOpAddToToolbox, kOpProperties,
          kOpToggleFrontPanel, kOpCreateStandalone}},
        {"a module and a component", {a, CSchItemRef(module)},
         {kOpDelete, kOpMakeModule, kOpLinkSelected, kOpAddToToolbox}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modifier.SelectItems(c.selection, false);
        EXPECT_EQ(modifier.GetOperations(), c.expected);
        EXPECT_EQ(modifier.GetOperationCount(), int(c.expected.size()));
        // The index just past the end gives -1, as does a negative one. For the empty selection
        // this already covers index 0.
        EXPECT_EQ(modifier.GetOperationAt(short(c.expected.size())), -1);
        EXPECT_EQ(modifier.GetOperationAt(-1), -1);
    }
    EXPECT_EQ(SchematicOperationName(kOpCreateVstOrVsti), CString("Create VST/VSTi"));
    EXPECT_EQ(SchematicOperationName(kOpToggleAutoSync), CString("Toggle Auto Sync"));
    // Ids without an operation give an empty name.
    EXPECT_EQ(SchematicOperationName(15), CString());
    EXPECT_EQ(SchematicOperationName(-1), CString());
}

// Buttons are half-open like bodies: the first covers y from 49 to 64 and x from 20 to 35. So y =
// 65 misses, and x = 36 belongs to the second button.
TEST_F(SelectionOpsTest, AButtonHoldsItsTopEdgeButNotItsBottomEdge)
{
    CSchItemRef a(Place(2, 2));  // body (16, 16, 64, 32): buttons from (20, 49), 16 x 16
    modifier.SelectItems({a}, false);
    EXPECT_EQ(modifier.HitOperationButton(20, 49), 0);
    EXPECT_EQ(modifier.HitOperationButton(20, 48), -1);
    EXPECT_EQ(modifier.HitOperationButton(20, 65), -1);
    EXPECT_EQ(modifier.HitOperationButton(36, 64), 1);
    EXPECT_EQ(modifier.HitOperationButton(52, 50), 2);
    EXPECT_EQ(modifier.HitOperationButton(68, 50), -1);  // three buttons only
    // The buttons exist only while something is selected, so the point that hit button 0 above now
    // hits nothing.
    modifier.ClearSelection(true);
    EXPECT_EQ(modifier.HitOperationButton(20, 49), -1);
}

// The pixel distance is divided by the zoom and cut toward zero: 15 / 8 moves one square, and -15
// / 8 moves one square back, not two. Distances under 8 pixels move nothing in either direction.
TEST_F(SelectionOpsTest, MovesGoInWholeSquaresTowardZero)
{
    CProbe* a = Place(10, 4);
    CProbe* b = Place(30, 4);
    CLink* link = Join(a, b);
    link->EnsurePoints()->Append(20, 10);
    const std::vector<CSchItemRef> both = {CSchItemRef(a), CSchItemRef(b)};
    // The cases build on each other and must stay in this order: x goes 10, 11, 10, 10, 10, 12.
    // The bend point moves along, since both ends of its link are in the moved list.
    struct Case {
        float dx;
        int x, bendX;
    } cases[] = {{15, 11, 21}, {-15, 10, 20}, {7, 10, 20}, {-7, 10, 20}, {16, 12, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        modifier.MoveItems(both, c.dx, 0);
        EXPECT_EQ(a->GetGridX(), c.x);
        EXPECT_EQ(link->GetPoints()->GetX(0), c.bendX);
    }
    // A link to an item that does not move keeps its bend points.
    modifier.MoveItems({CSchItemRef(a)}, 8, 8);
    // The bend stays at 22 from the last case, although a itself moves one square in both
    // directions.
    EXPECT_EQ(link->GetPoints()->GetX(0), 22);
    EXPECT_EQ(a->GetGridY(), 5);
}

TEST_F(SelectionOpsTest, ResizingKeepsAtLeastTwoSquares)
{
    auto narrow = MakeSymbol(954, {}, {});
    // The width of 3 squares is small enough for the shrink to run into the minimum.
    narrow->SetBounds(0, 0, 3, 4);
    auto* c = new CProbe(&engine, root, narrow.get(), 2, 2);
    root->GetSchematic()->AddComponent(c);
    modifier.SelectItems({CSchItemRef(c)}, false);
    // At zoom 8 the width would become 3 - 5 = -2 squares and is raised to 2. The height grows by
    // 2.5 squares, independently of the clamped width.
    modifier.ResizeSelectionBy(-40, 20);
    // The probe records the sizes it is given; both dimensions must arrive together in one call.
    ASSERT_EQ(c->m_sizes.size(), 1u);
    EXPECT_EQ(c->m_sizes[0].first, 2.0f);
    EXPECT_EQ(c->m_sizes[0].second, 7.0f);  // trunc(4 + 2.5 + 0.5)
}

TEST_F(SelectionOpsTest, LinkSelectedJoinsTheNearestColumnOnTheRight)
{
    CProbe* left = Place(2, 10);
    CProbe* q1 = Place(20, 2);
    CProbe* q2 = Place(20, 10);
    CProbe* q3 = Place(20, 18);
    // The selection order is deliberately mixed. The result must follow the positions: the
    // leftmost item is the source, and the targets come from top to bottom.
    modifier.SelectItems({CSchItemRef(q2), CSchItemRef(left), CSchItemRef(q3), CSchItemRef(q1)}, false);
    const std::vector<CSchLinkCandidate> found = modifier.GetLinkSelectedCandidates();
    const std::vector<CSchLinkCandidate> expected = {
        {CSchItemRef(left), 2, CSchItemRef(q1), 0},
        {CSchItemRef(left), 2, CSchItemRef(q2), 0},
        {CSchItemRef(left), 2, CSchItemRef(q3), 0},
    };
    EXPECT_EQ(found, expected);

    // A taken input is skipped.
    Join(left, q2, 0);
    // With input 0 of q2 linked, its next input is offered instead. The number of candidates stays
    // at three, because the other targets are unaffected.
    const std::vector<CSchLinkCandidate> again = modifier.GetLinkSelectedCandidates();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1], CSchLinkCandidate(CSchItemRef(left), 2, CSchItemRef(q2), 1));
}

TEST_F(SelectionOpsTest, NeighboursNeedOneRowAndTheProximity)
{
    // P's output at grid row 12; Q's input 0 at row qy + 1.
    CProbe* p = Place(2, 10);
    // Its input 0 is on row 11 + 1 = 12, the same row as the output of p.
    CProbe* sameRow = Place(12, 11);     // 2 squares right of P's right edge (10)
    CProbe* otherRow = Place(12, 30);
    // The gap of 2 squares has to be within the configured proximity; stopping here separates an
    // unsuitable setting from an error in the search.
    ASSERT_LT(2, GetAppSettings().m_autoLinkProximity);
    std::vector<CSchLinkCandidate> right = modifier.FindLinkCandidatesToRight(CSchItemRef(p));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0], CSchLinkCandidate(CSchItemRef(p), 2, CSchItemRef(sameRow), 0));
    // Searching from the other side gives the same candidate with the output still first, so the
    // two results can be compared directly.
    const std::vector<CSchLinkCandidate> left = modifier.FindLinkCandidatesFromLeft(CSchItemRef(sameRow));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], right[0]);
    EXPECT_TRUE(modifier.FindLinkCandidatesToRight(CSchItemRef(otherRow)).empty());

    // Too far away: nothing.
    sameRow->SetPosition(40, 11, 8);
    // The gap is now 40 - 10 = 30 squares, while the rows still match, so only the distance rules
    // the neighbour out.
    EXPECT_TRUE(modifier.FindLinkCandidatesToRight(CSchItemRef(p)).empty());
    // Already linked from that output: nothing.
    sameRow->SetPosition(12, 11, 8);
    Join(p, sameRow, 0);
    // The neighbour is back at its first position, so only the existing link can explain the empty
    // result. Its free second input is not offered in place of the first.
    EXPECT_TRUE(modifier.FindLinkCandidatesToRight(CSchItemRef(p)).empty());
    EXPECT_EQ(modifier.FindLinkCandidates({CSchItemRef(p)}).size(), 0u);
}

TEST_F(SelectionOpsTest, TheOnlyTabStopClosesOnNextAndReopensOnPrevious)
{
    CProbe* stop = Place(2, 2);
    Place(20, 2);
    stop->m_tabStop = true;
    const CSchItemRef item(stop);
    // A null item starts the walk from the beginning. The stop is selected and its editor opened,
    // which the probe counts in m_edits.
    modifier.SelectNextTabStop(CSchItemRef());
    EXPECT_EQ(stop->m_edits, 1);
    ASSERT_EQ(modifier.GetSelection().size(), 1u);
    EXPECT_EQ(modifier.GetSelection()[0], item);
    // There is no other stop to go to and the walk does not wrap round to the same one, so the
    // edit count stays 1. Going back opens it again and raises the count to 2.
    modifier.SelectNextTabStop(item);
    EXPECT_EQ(stop->m_edits, 1);
    modifier.SelectPreviousTabStop(item);
    EXPECT_EQ(stop->m_edits, 2);
}

TEST_F(SelectionOpsTest, DuplicatesReplaceTheSelectionAndMove)
{
    CProbe* a = Place(2, 2);
    modifier.SelectItems({CSchItemRef(a)}, false);
    // The offsets are pixels: at zoom 8 they are 2 squares right and 1 down, taking the copy from
    // (2, 2) to (4, 3).
    modifier.DuplicateSelection(16, 8);
    ASSERT_EQ(modifier.GetSelection().size(), 1u);
    CInstCustom* copy = modifier.GetSelection()[0].GetItem();
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->GetGridX(), 4);
    EXPECT_EQ(copy->GetGridY(), 3);
    // The original stays in the schematic next to its copy; only the selection passes to the copy.
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 2);
}

}  // namespace
