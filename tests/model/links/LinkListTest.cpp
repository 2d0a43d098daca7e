// Link lists of connectors (positions, add, sort, remove, insert, move, capacity) and the
// bend-point list.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

class LinkListTest : public ModuleFixture {
protected:
    // n sources linked into input 0 of one sink, in that order.
    std::vector<CLink*> FanIn(int n)
    {
        sink = Add("sink");
        std::vector<CLink*> links;
        for (int k = 0; k < n; ++k)
            links.push_back(Connect(Add(), 0, sink, 0));
        return links;
    }

    std::vector<CLink*> InputOrder() const
    {
        std::vector<CLink*> order;
        CConnIn* in = sink->GetInput(0);
        for (int k = 0; k < in->GetLinkCount(); ++k) {
            order.push_back(in->GetLink(k));
            EXPECT_EQ(in->GetLink(k)->GetEndPos(), k) << "positions are renumbered to indices";
        }
        return order;
    }

    CRecorder* sink = nullptr;
};

}  // namespace

TEST_F(LinkListTest, AttachingNumbersPositionsAtBothEnds)
{
    CRecorder* source = Add();
    CRecorder* a = Add();
    CRecorder* b = Add();
    CLink* first = Connect(source, 0, a, 0);
    CLink* second = Connect(source, 0, b, 1);
    CLink* third = Connect(source, 0, a, 0);
    EXPECT_EQ(first->GetStartPos(), 0);
    EXPECT_EQ(second->GetStartPos(), 1);
    EXPECT_EQ(third->GetStartPos(), 2);
    EXPECT_EQ(first->GetEndPos(), 0);
    EXPECT_EQ(second->GetEndPos(), 0);
    EXPECT_EQ(third->GetEndPos(), 1);
    EXPECT_EQ(a->GetInput(0)->GetSourceType(), CT_FLOAT);
    EXPECT_EQ(a->GetInput(1)->GetSourceType(), 0);

    // Moving the start elsewhere leaves the old list renumbered.
    CRecorder* other = Add();
    EXPECT_TRUE(second->SetStartConnector(other->GetOutput(0)));
    EXPECT_EQ(source->GetOutput(0)->GetLinkCount(), 2);
    EXPECT_EQ(third->GetStartPos(), 1);
    EXPECT_EQ(second->GetStartPos(), 0);
    EXPECT_EQ(second->GetStart(), other->GetOutput(0));
}

TEST_F(LinkListTest, RemoveAndInsertRestorePositions)
{
    std::vector<CLink*> l = FanIn(4);
    CConnIn* in = sink->GetInput(0);
    in->RemoveLink(l[1]);
    EXPECT_EQ(InputOrder(), (std::vector<CLink*>{l[0], l[2], l[3]}));
    EXPECT_EQ(l[1]->GetEndPos(), 1);  // the removed link keeps its stored position
    EXPECT_TRUE(in->InsertLink(l[1]));
    EXPECT_EQ(InputOrder(), l);

    // Stored at 0: goes first; stored past the end: appended.
    in->RemoveLink(l[3]);
    l[3]->SetEndPos(0);
    in->InsertLink(l[3]);
    EXPECT_EQ(InputOrder(), (std::vector<CLink*>{l[3], l[0], l[1], l[2]}));
    in->RemoveLink(l[0]);
    l[0]->SetEndPos(200);
    in->InsertLink(l[0]);
    EXPECT_EQ(InputOrder(), (std::vector<CLink*>{l[3], l[1], l[2], l[0]}));

    // A link already listed is moved to its stored position, never listed twice.
    l[2]->SetEndPos(0);
    in->InsertLink(l[2]);
    EXPECT_EQ(InputOrder(), (std::vector<CLink*>{l[2], l[3], l[1], l[0]}));
}

TEST_F(LinkListTest, AddLinkRenumbersSortsOrPlacesOnlyTheNewLink)
{
    std::vector<CLink*> l = FanIn(3);
    CConnIn* in = sink->GetInput(0);
    for (CLink* link : l)
        in->RemoveLink(link);
    // As the record reader joins links with stored positions: sorted by position.
    l[0]->SetEndPos(2);
    l[1]->SetEndPos(0);
    l[2]->SetEndPos(1);
    for (CLink* link : l)
        in->AddLink(link, false, true);
    ASSERT_EQ(in->GetLinkCount(), 3);
    EXPECT_EQ(in->GetLink(0), l[1]);
    EXPECT_EQ(in->GetLink(1), l[2]);
    EXPECT_EQ(in->GetLink(2), l[0]);

    // Two links: the first goes behind the second when the second's position is smaller.
    for (CLink* link : l)
        in->RemoveLink(link);
    l[0]->SetEndPos(5);
    l[1]->SetEndPos(4);
    in->AddLink(l[0], false, false);  // neither flag: only the new link is numbered
    EXPECT_EQ(l[0]->GetEndPos(), 0);
    l[0]->SetEndPos(5);
    in->AddLink(l[1], false, true);
    EXPECT_EQ(in->GetLink(0), l[1]);
    EXPECT_EQ(in->GetLink(1), l[0]);
    EXPECT_EQ(l[1]->GetEndPos(), 4);  // sorting does not renumber
    in->AddLink(l[2], true, false);
    EXPECT_EQ(InputOrder(), (std::vector<CLink*>{l[1], l[0], l[2]}));
}

// Links appended with sorting (as the record reader joins them) stand as a stable sort of the
// whole list by position would put them: equal positions in the order they came, a list
// that was out of order before sorted whole.
TEST_F(LinkListTest, SortedAppendsOrderTheListAsAStableSortWould)
{
    struct Case {
        const char* name;
        std::vector<int> positions;  // of the links in the order they are appended
        int unsortedFirst;           // how many are appended first without sorting
    };
    const Case cases[] = {
        {"shuffled", {2, 0, 1}, 0},
        {"equal positions", {3, 3, 1, 3, 0, 1, 1}, 0},
        {"in order", {0, 1, 2, 3, 4}, 0},
        {"reversed", {6, 5, 4, 3, 2, 1, 0}, 0},
        {"out of order before", {4, 1, 3, 2, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CLink*> l = FanIn(int(c.positions.size()));
        CConnIn* in = sink->GetInput(0);
        for (CLink* link : l)
            in->RemoveLink(link);
        for (size_t k = 0; k < l.size(); ++k) {
            l[k]->SetEndPos(BYTE(c.positions[k]));
            in->AddLink(l[k], false, int(k) >= c.unsortedFirst);
            l[k]->SetEndPos(BYTE(c.positions[k]));  // an append without sorting numbers the link
        }
        std::vector<CLink*> expected = l;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const CLink* a, const CLink* b) { return a->GetEndPos() < b->GetEndPos(); });
        std::vector<CLink*> got;
        for (int k = 0; k < in->GetLinkCount(); ++k)
            got.push_back(in->GetLink(k));
        EXPECT_EQ(got, expected);
    }
}

TEST_F(LinkListTest, MoveLinkCases)
{
    struct Case {
        int from, to;
        bool answer;
        std::vector<int> order;  // indices into the original links
    };
    const Case cases[] = {
        {-1, 0, true, {2, 0, 1}}, {0, -1, true, {1, 2, 0}}, {2, 2, true, {0, 1, 2}},
        {0, 2, true, {1, 2, 0}},  {0, 3, true, {1, 2, 0}},  {2, 0, true, {2, 0, 1}},
        {1, 0, true, {1, 0, 2}},  {3, 0, false, {0, 1, 2}}, {-2, 0, false, {0, 1, 2}},
        {0, -2, false, {0, 1, 2}}, {0, 4, false, {0, 1, 2}},
    };
    for (const Case& e : cases) {
        SCOPED_TRACE(testing::Message() << "MoveLink(" << e.from << ", " << e.to << ")");
        std::vector<CLink*> l = FanIn(3);
        EXPECT_EQ(sink->GetInput(0)->MoveLink(e.from, e.to), e.answer);
        std::vector<CLink*> expected;
        for (int k : e.order)
            expected.push_back(l[size_t(k)]);
        EXPECT_EQ(InputOrder(), expected);
    }
    CRecorder* lonely = Add();
    EXPECT_FALSE(lonely->GetInput(0)->MoveLink(-1, 0));
}

TEST_F(LinkListTest, AConnectorRefusesMoreLinksThanItsPositionByteCanNumber)
{
    CRecorder* source = Add();
    CRecorder* target = Add();
    for (int k = 0; k < kMaxConnectorLinks; ++k)
        ASSERT_NE(Connect(source, 0, target, 0)->GetEnd(), nullptr);
    EXPECT_TRUE(target->GetInput(0)->IsFull());
    EXPECT_EQ(target->GetInput(0)->GetLink(255)->GetEndPos(), 255);

    CLink* extra = new CLink(module);
    EXPECT_FALSE(extra->SetStartConnector(source->GetOutput(0)));  // output full as well
    EXPECT_EQ(extra->GetStart(), nullptr);
    EXPECT_TRUE(extra->SetStartConnector(Add()->GetOutput(0)));
    EXPECT_FALSE(extra->SetEndConnector(target->GetInput(0)));
    EXPECT_EQ(extra->GetEnd(), nullptr);
    EXPECT_EQ(target->GetInput(0)->GetLinkCount(), kMaxConnectorLinks);
    extra->SetStartConnector(nullptr);
    delete extra;
}

TEST(LinkPointsTest, EditingOperations)
{
    CLinkPoints p;
    EXPECT_FALSE(p.InsertAt(0, 1, 1));  // no point 0 yet
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_TRUE(p.Append(10, 20));
    EXPECT_TRUE(p.Append(30, 40));
    EXPECT_TRUE(p.InsertAt(1, 50, 60));
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetX(1), 50);
    EXPECT_EQ(p.GetY(2), 40);
    EXPECT_EQ(p.GetX(3), 0);
    EXPECT_EQ(p.GetY(-1), 0);
    p.SetAt(0, 250, 5);
    p.SetAt(7, 1, 1);  // ignored
    p.Offset(10, -10);
    EXPECT_EQ(p.GetX(0), 4);
    EXPECT_EQ(p.GetY(0), 251);
    EXPECT_EQ(p.GetX(2), 40);
    p.RemoveAt(1);
    p.RemoveAt(5);  // ignored
    ASSERT_EQ(p.GetCount(), 2);
    EXPECT_EQ(p.GetX(1), 40);
    p.RemoveAll();
    EXPECT_EQ(p.GetCount(), 0);
}

TEST(LinkPointsTest, TheCountByteLimitsTheList)
{
    CLinkPoints p;
    for (int k = 0; k < kMaxLinkPoints; ++k)
        ASSERT_TRUE(p.Append(BYTE(k), BYTE(k)));
    EXPECT_FALSE(p.Append(1, 1));
    EXPECT_FALSE(p.InsertAt(0, 1, 1));
    EXPECT_EQ(p.GetCount(), kMaxLinkPoints);
}
