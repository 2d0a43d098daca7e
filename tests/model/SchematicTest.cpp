// The schematic container: slots on remove and insert, broadcasts, tab order and stepping,
// neighbour searches, extent, the tree walks and counts, what a drawing pass selects, and
// cloning through the factory.
//
// Every probe here has the "Float Add" symbol: bounds (-1, 0, 6, 4), so a probe at grid (gx, gy)
// has the rectangle (gx - 1, gy, 6, 4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/SchematicTestSupport.h"
#include "model/factory/TypeIds.h"

using namespace modeltest;

namespace {

// Copies the pointers in list order, so EXPECT_EQ on two vectors compares both which objects are
// there and their order.
std::vector<CInstCustom*> ToVector(const CArrayT<CInstCustom*>& list)
{
    std::vector<CInstCustom*> v;
    for (int k = 0; k < list.GetSize(); ++k)
        v.push_back(list[k]);
    return v;
}

std::vector<CLink*> ToVector(const CArrayT<CLink*>& list)
{
    std::vector<CLink*> v;
    for (int k = 0; k < list.GetSize(); ++k)
        v.push_back(list[k]);
    return v;
}

// A probe at rectangle x (grid x + 1 is stored) and y.
class SchematicTest : public SchematicFixture {
protected:
    CProbe* At(int rectX, int rectY, const char* caption = "")
    {
        // The symbol's left bound is -1, so the grid position lies one square right of the
        // rectangle. At(10, 0) stores grid x 11 and covers 10..16 by 0..4.
        return AddProbe(TypeId::FloatAdd, rectX + 1, rectY, caption);
    }

    // Starts from an empty list on each call, so a result never holds components from an earlier
    // one. The default asks for all components, tab stops or not.
    std::vector<CInstCustom*> Ordered(bool tabStopsOnly = false)
    {
        CArrayT<CInstCustom*> list;
        Schematic().GetOrderedComponents(list, tabStopsOnly);
        return ToVector(list);
    }
};

}  // namespace

TEST_F(SchematicTest, RemoveAndInsertKeepSlotNumbers)
{
    CProbe* p[4] = {At(0, 0), At(10, 0), At(20, 0), At(30, 0)};
    Schematic().RemoveComponent(p[1]);
    EXPECT_EQ(Schematic().GetComponentCount(), 3);
    // The removed probe still remembers slot 1, while the two behind it each move down by one.
    // InsertComponent below gets no slot number, so this remembered index is what tells it where
    // the probe belongs.
    EXPECT_EQ(p[1]->GetSchematicIndex(), 1);
    EXPECT_EQ(p[2]->GetSchematicIndex(), 1);
    EXPECT_EQ(p[3]->GetSchematicIndex(), 2);
    // A component that is not held is left alone.
    Schematic().RemoveComponent(p[1]);
    // p[1] still carries index 1, which is now the slot of p[2]. A removal that went by the index
    // alone would take out p[2] here.
    EXPECT_EQ(Schematic().GetComponentCount(), 3);
    // Going back into slot 1 pushes p[2] and p[3] up to 2 and 3 again. It also hands the probe
    // back to the schematic, since the fixture's destructor expects no probe to be left alive.
    EXPECT_TRUE(Schematic().InsertComponent(p[1]));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Schematic().GetComponent(k), p[k]);
        EXPECT_EQ(p[k]->GetSchematicIndex(), k);
    }
    EXPECT_FALSE(Schematic().AddComponent(nullptr));
    EXPECT_FALSE(Schematic().InsertComponent(nullptr));
}

TEST_F(SchematicTest, AComponentTakenOutAndPutBackLeavesEveryLinkListAsItWas)
{
    CProbe* a = At(0, 0);
    CProbe* b = At(10, 0);
    CProbe* c = At(20, 0);
    // b's links interleave with the others in a's output list, c's input list and the
    // schematic's list; two of them leave one output for b.
    Connect(a, 0, c, 0);
    Connect(a, 0, b, 0);
    Connect(b, 0, c, 0);
    Connect(a, 0, b, 1);
    Connect(a, 0, c, 0);
    // Strings all the link lists together into one vector: the schematic's 5, then 4 and 1 from
    // the outputs of a and b, then 1, 1 and 3 from the inputs. Comparing pointers shows a changed
    // order in any of them.
    auto snapshot = [&] {
        std::vector<CLink*> lists;
        for (int k = 0; k < Schematic().GetLinkCount(); ++k)
            lists.push_back(Schematic().GetLink(k));
        for (CConnOut* out : {a->GetOutput(0), b->GetOutput(0)})
            for (int k = 0; k < out->GetLinkCount(); ++k)
                lists.push_back(out->GetLink(k));
        for (CConnIn* in : {b->GetInput(0), b->GetInput(1), c->GetInput(0)})
            for (int k = 0; k < in->GetLinkCount(); ++k)
                lists.push_back(in->GetLink(k));
        return lists;
    };
    const std::vector<CLink*> before = snapshot();
    // The positions stored in the links are recorded as well, because the lists could be in the
    // right order while the numbers kept in their links are not.
    std::vector<std::pair<int, int>> positions;
    for (int k = 0; k < Schematic().GetLinkCount(); ++k)
        positions.emplace_back(Schematic().GetLink(k)->GetStartPos(), Schematic().GetLink(k)->GetEndPos());

    Schematic().RemoveComponent(b);
    // Three of the five links touch b and go with it, which leaves the two from a to c. The output
    // of a drops from four links to those same two.
    EXPECT_EQ(Schematic().GetLinkCount(), 2);
    EXPECT_EQ(a->GetOutput(0)->GetLinkCount(), 2);
    EXPECT_TRUE(Schematic().InsertComponent(b));
    EXPECT_EQ(snapshot(), before);
    for (int k = 0; k < Schematic().GetLinkCount(); ++k) {
        EXPECT_EQ(Schematic().GetLink(k)->GetStartPos(), positions[size_t(k)].first) << k;
        EXPECT_EQ(Schematic().GetLink(k)->GetEndPos(), positions[size_t(k)].second) << k;
    }
}

TEST_F(SchematicTest, BroadcastsReachEveryComponentInSlotOrder)
{
    std::vector<std::string> log;
    CProbe* a = At(0, 0, "a");
    CProbe* b = At(10, 0, "b");
    // Both probes write to one log, so the order between components can be checked and not just
    // the order within each.
    a->m_log = &log;
    b->m_log = &log;
    Schematic().CallBeforeLeave();
    Schematic().CallAfterLeave();
    // The probe's CreateControls ignores the view and logs only the zoom cut to an int, so a null
    // view is enough here and 8.0f shows up as "create 8".
    Schematic().AttachToView(nullptr, 8.0f, 1.0f, 2.0f);
    Schematic().CallAfterEnter();
    EXPECT_EQ(log, std::vector<std::string>({"before a", "before b", "destroy a", "destroy b", "create 8 a",
                                             "create 8 b", "after a", "after b"}));
}

TEST_F(SchematicTest, FindComponentByIdTakesTheFirstOwner)
{
    CProbe* a = At(0, 0);
    CProbe* b = At(10, 0);
    CProbe* c = At(20, 0);
    a->m_controlId = 3;
    b->m_controlId = 5;
    c->m_controlId = 5;
    // b and c both answer to id 5, and b wins because it sits in the lower slot.
    EXPECT_EQ(Schematic().FindComponentById(5), b);
    EXPECT_EQ(Schematic().FindComponentById(3), a);
    EXPECT_EQ(Schematic().FindComponentById(7), nullptr);
}

TEST_F(SchematicTest, TabOrderRunsDownEachColumnFromTheLeft)
{
    // A 2 x 2 grid stored in reverse.
    CProbe* bottomRight = At(10, 10);
    CProbe* topRight = At(10, 0);
    CProbe* bottomLeft = At(0, 10);
    CProbe* topLeft = At(0, 0);
    // The rectangles form the columns 0..6 and 10..16. The left column is read from y 0 to y 10
    // before the right one, whatever the slot order.
    EXPECT_EQ(Ordered(), std::vector<CInstCustom*>({topLeft, bottomLeft, topRight, bottomRight}));

    topRight->m_tabStop = false;
    EXPECT_EQ(Ordered(true), std::vector<CInstCustom*>({topLeft, bottomLeft, bottomRight}));
    // Stepping wraps at both ends. The filtered order is topLeft, bottomLeft, bottomRight, so the
    // step after the last gives the first and the step before the first gives the last.
    EXPECT_EQ(Schematic().NextComponent(bottomRight, true), topLeft);
    EXPECT_EQ(Schematic().NextComponent(bottomLeft, true), bottomRight);
    EXPECT_EQ(Schematic().PreviousComponent(topLeft, true), bottomRight);
    EXPECT_EQ(Schematic().PreviousComponent(bottomRight, true), bottomLeft);
    // With no current component both directions start at the first entry. PreviousComponent does
    // not start from the last one.
    EXPECT_EQ(Schematic().NextComponent(nullptr, true), topLeft);
    EXPECT_EQ(Schematic().PreviousComponent(nullptr, true), topLeft);
    // Not in the order.
    EXPECT_EQ(Schematic().NextComponent(topRight, true), nullptr);
    EXPECT_EQ(Schematic().PreviousComponent(topRight, true), nullptr);
    // Without the tab stop filter topRight is part of the order again, so its successor is found.
    EXPECT_EQ(Schematic().NextComponent(topRight, false), bottomRight);
}

TEST_F(SchematicTest, AColumnNeedsOverlapAboveThreeQuartersOfTheMeanWidth)
{
    // Widths 8 and 8: the overlap must exceed 6 grid squares.
    CSymbol wide(&SymbolLibrary());
    wide.SetId(TypeId::FloatAdd);
    wide.SetBounds(0, 0, 8, 4);
    struct Case {
        int upperX;
        bool sameColumn;
    };
    // The overlap is 8 less the distance between the left edges. Shifts of 1 and -1 leave 7 and a
    // shift of 0 leaves 8, all above 6, so the upper probe comes first. A shift of 2 leaves
    // exactly 6, which is not enough: the columns are then separate and the lower probe leads
    // because it is further left.
    for (Case c : {Case{1, true}, Case{2, false}, Case{0, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.upperX);
        CProbe* lower = new CProbe(&engine, module, &wide, 1, 10);
        // The base of 1 keeps the grid x from going below zero in the BYTE when the shift is -1.
        CProbe* upper = new CProbe(&engine, module, &wide, BYTE(1 + c.upperX), 0);
        Schematic().AddComponent(lower);
        Schematic().AddComponent(upper);
        std::vector<CInstCustom*> expected = c.sameColumn ? std::vector<CInstCustom*>({upper, lower})
                                                          : std::vector<CInstCustom*>({lower, upper});
        EXPECT_EQ(Ordered(), expected);
        // Leftover probes would turn up in the order of the next case. RemoveComponent does not
        // delete what it takes out, so the test has to.
        Schematic().RemoveComponent(lower);
        Schematic().RemoveComponent(upper);
        delete lower;
        delete upper;
    }
}

TEST_F(SchematicTest, SteppingAnEmptyOrderGivesNothing)
{
    EXPECT_EQ(Schematic().NextComponent(nullptr, false), nullptr);
    EXPECT_EQ(Schematic().PreviousComponent(nullptr, false), nullptr);
    CProbe* only = At(0, 0);
    only->m_tabStop = false;
    // The schematic holds a component, but the filter leaves the order empty, which gives the same
    // answer as an empty schematic.
    EXPECT_EQ(Schematic().NextComponent(nullptr, true), nullptr);
    // In an order of one, wrapping leads back to the same component in both directions.
    EXPECT_EQ(Schematic().NextComponent(only, false), only);
    EXPECT_EQ(Schematic().PreviousComponent(only, false), only);
}

TEST_F(SchematicTest, NeighboursRightNearestColumnFirstThenTop)
{
    CProbe* r = At(0, 0);             // rectangle 0..6 x 0..4
    CProbe* touching = At(6, 4);      // touches the right edge and, at its top, the bottom edge
    CProbe* above = At(6, 0);         // same column, higher
    CProbe* farther = At(8, 2);       // gap 2
    CProbe* below = At(6, 5);         // under the rows of r
    CProbe* left = At(0, 0);          // not to the right
    (void)below;
    (void)left;
    CArrayT<CInstCustom*> list;
    // The gap must be smaller than the given distance, so a distance of 0 finds nothing, not even
    // the probes that touch r with a gap of 0.
    EXPECT_FALSE(Schematic().FindNeighboursRight(r, list, 0));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(Schematic().FindNeighboursRight(r, list, 1));
    // touching has the lower slot but above has the smaller y, so the position decides and not the
    // slot. below is left out because its top at 5 is past the bottom edge of r at 4.
    EXPECT_EQ(ToVector(list), std::vector<CInstCustom*>({above, touching}));
    list.RemoveAll();
    EXPECT_TRUE(Schematic().FindNeighboursRight(r, list, 3));
    EXPECT_EQ(ToVector(list), std::vector<CInstCustom*>({above, touching, farther}));
    // A null component adds nothing and answers false even with a filled list.
    EXPECT_FALSE(Schematic().FindNeighboursRight(nullptr, list, 3));
    // The earlier entries stay, so a caller has to go by the return value and not by whether the
    // list is empty.
    EXPECT_EQ(list.GetSize(), 3);
}

TEST_F(SchematicTest, NeighboursLeftNearestColumnFirstThenTop)
{
    CProbe* r = At(20, 10);           // rectangle 20..26 x 10..14
    CProbe* touching = At(14, 12);    // right edge at 20
    CProbe* top = At(14, 6);          // same column, its bottom edge touches r's top
    CProbe* farther = At(10, 10);     // gap 4
    CProbe* higher = At(14, 5);       // bottom edge 9, above r's rows
    (void)higher;
    CArrayT<CInstCustom*> list;
    list.Add(farther);  // the caller's list may already hold components
    EXPECT_TRUE(Schematic().FindNeighboursLeft(r, list, 1));
    // farther has a gap of 4 and is out of reach at distance 1, so it is here only because the
    // caller put it in. The nearer finds come before it.
    EXPECT_EQ(ToVector(list), std::vector<CInstCustom*>({top, touching, farther}));
    list.RemoveAll();
    EXPECT_TRUE(Schematic().FindNeighboursLeft(r, list, 5));
    EXPECT_EQ(ToVector(list), std::vector<CInstCustom*>({top, touching, farther}));
    list.RemoveAll();
    EXPECT_FALSE(Schematic().FindNeighboursLeft(r, list, 0));
}

TEST_F(SchematicTest, ExtentIsTheLargestRightAndBottomEdge)
{
    // Starting from -1 shows that an empty schematic writes zeros and does not leave the arguments
    // untouched.
    int right = -1, bottom = -1;
    Schematic().GetExtent(right, bottom);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(bottom, 0);
    At(3, 20);
    At(30, 1);
    Schematic().GetExtent(right, bottom);
    // The two edges come from different probes: 30 + 6 gives the right one and 20 + 4 the bottom
    // one.
    EXPECT_EQ(right, 36);
    EXPECT_EQ(bottom, 24);
}

TEST_F(SchematicTest, TreeWalksAndCounts)
{
    // top: p1, sub1 [p2, sub2 (keeps a Preset Manager) [p3], link], p4, link
    CProbe* p1 = At(0, 0);
    CInstModule* sub1 = new CInstModule(&engine, module, GetSymbol(TypeId::Module), 10, 0);
    Schematic().AddComponent(sub1);
    CProbe* p4 = At(20, 0);
    // The parent passed to the probe and the schematic it is added to must belong to the same
    // module. The position is of no interest to these walks, so every probe sits at 0, 0.
    auto addInside = [&](CInstModule* m) {
        CProbe* p = new CProbe(&engine, m, GetSymbol(TypeId::FloatAdd), 0, 0);
        m->GetSchematic()->AddComponent(p);
        return p;
    };
    CProbe* p2 = addInside(sub1);
    CInstModule* sub2 = new CInstModule(&engine, sub1, GetSymbol(TypeId::Module), 10, 0);
    sub1->GetSchematic()->AddComponent(sub2);
    CProbe* p3 = addInside(sub2);
    CProbe* p5 = addInside(sub1);
    // p5 is left out and keeps the default of false, so it must not appear in either collected
    // list.
    for (CProbe* p : {p1, p2, p3, p4})
        p->m_toParentManager = true;
    // There is no real preset manager behind this pointer. It serves only as a non-null address to
    // compare, must not be used as an object, and is taken out of sub2 again below.
    auto* manager = reinterpret_cast<CPresetManagerBase*>(p3);
    sub2->SetPresetManager(manager);
    Connect(p1, 0, p4, 0);
    CLink* inner = new CLink(sub1);
    inner->SetStartConnector(p2->GetOutput(0));
    inner->SetEndConnector(p5->GetInput(1));
    sub1->GetSchematic()->AddLink(inner);

    CArrayT<CInstCustom*> managers;
    Schematic().CollectToParentManagers(managers);
    // p2 comes between p1 and p4 because the walk enters sub1 at its slot. p3 is missing because
    // sub2 has a manager of its own and the walk does not collect beneath it.
    EXPECT_EQ(ToVector(managers), std::vector<CInstCustom*>({p1, p2, p4}));
    EXPECT_EQ(Schematic().FindFirstPresetManager(), manager);
    sub2->SetPresetManager(nullptr);
    EXPECT_EQ(Schematic().FindFirstPresetManager(), nullptr);
    managers.RemoveAll();
    Schematic().CollectToParentManagers(managers);
    EXPECT_EQ(ToVector(managers), std::vector<CInstCustom*>({p1, p2, p3, p4}));

    int components = -1, links = -1;
    Schematic().CountStatistics(components, links);
    // Modules count as components too: p1, sub1 and p4 on top, p2, sub2 and p5 in sub1, and p3 in
    // sub2. The links are one on top and one in sub1.
    EXPECT_EQ(components, 7);
    EXPECT_EQ(links, 2);
}

TEST_F(SchematicTest, DrawingSelectsComponentsAndLinks)
{
    CProbe* a = At(0, 0);
    CProbe* b = At(10, 0);
    CProbe* c = At(20, 0);
    CLink* ab = Connect(a, 0, b, 0);
    CLink* bc = Connect(b, 0, c, 0);
    CArrayT<CInstCustom*> none, onlyC, exceptA;
    onlyC.Add(c);
    exceptA.Add(a);
    struct Case {
        const char* name;
        // These are references, so the lists must outlive the cases.
        const CArrayT<CInstCustom*>& only;
        const CArrayT<CInstCustom*>& except;
        bool filter;
        bool noLinks;
        std::vector<CInstCustom*> components;
        std::vector<CLink*> links;
    };
    // An empty "only" list means no restriction. With the filter on, "only" keeps a link if one
    // end is listed, so bc stays although b is not drawn. "except" drops a link if one end is
    // listed, so ab goes although b is drawn. Without the filter the links are not narrowed at
    // all.
    const Case cases[] = {
        {"all", none, none, true, false, {a, b, c}, {ab, bc}},
        {"only, filtered", onlyC, none, true, false, {c}, {bc}},
        {"only, unfiltered", onlyC, none, false, false, {c}, {ab, bc}},
        {"except, filtered", none, exceptA, true, false, {b, c}, {bc}},
        {"except, no links", none, exceptA, false, true, {b, c}, {}},
        {"only wins", onlyC, exceptA, true, false, {c}, {bc}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CArrayT<CInstCustom*> components;
        CArrayT<CLink*> links;
        components.Add(a);  // emptied first
        Schematic().SelectDrawItems(k.only, k.except, k.filter, k.noLinks, components, links);
        EXPECT_EQ(ToVector(components), k.components);
        EXPECT_EQ(ToVector(links), k.links);
    }
}

TEST_F(SchematicTest, CloneKeepsTypePositionCaptionAndOwnDataWithoutLinks)
{
    CProbe* source = AddProbe(TypeId::FloatSubtract, 12, 34, "source", 4711);
    CProbe* other = At(0, 0);
    // One link leaves source and one enters it, so a clone that copied links would show it on
    // either side.
    Connect(source, 0, other, 0);
    Connect(other, 0, source, 1);

    auto* copy = dynamic_cast<CProbe*>(source->Clone(module));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), TypeId::FloatSubtract);
    EXPECT_EQ(copy->GetGridX(), 12);
    EXPECT_EQ(copy->GetGridY(), 34);
    EXPECT_EQ(copy->GetCaption(), "source");
    EXPECT_EQ(copy->m_own, 4711);
    // Clone itself appends the copy behind source and other, so the caller must not add it again.
    EXPECT_EQ(copy->GetSchematicIndex(), 2);
    EXPECT_EQ(Schematic().GetComponent(2), copy);
    for (int k = 0; k < copy->GetInputCount(); ++k)
        EXPECT_EQ(copy->GetInput(k)->GetLinkCount(), 0);
    EXPECT_EQ(copy->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(Schematic().GetLinkCount(), 2);

    // Into another module: its engine and parent; and into none.
    CInstModule* target = new CInstModule(&engine, module, GetSymbol(TypeId::Module), 50, 50);
    Schematic().AddComponent(target);
    CInstCustom* moved = source->Clone(target);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetParent(), target);
    EXPECT_EQ(target->GetSchematic()->GetComponent(0), moved);
    // Counted after both successful clones, so a probe made and then left behind by the refused
    // one would show as a difference.
    const int alive = CProbe::s_alive;
    EXPECT_EQ(source->Clone(nullptr), nullptr);
    EXPECT_EQ(CProbe::s_alive, alive);
}
