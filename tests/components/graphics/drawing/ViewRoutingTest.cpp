// What a drawing component passes along its View chain, with "Line" (no Area, so it draws
// nothing) between chain roots before it and probes after it: the order of visits, where a
// message stops, what the answers are, and the capture route.
#include <gtest/gtest.h>

#include "components/graphics/drawing/InstLine.h"
#include "components/graphics/drawing/InstRedraw.h"
#include "gui_base/MouseMsg.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "platform/graphics/Image.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

namespace graphicstest {
namespace {

class ViewRoutingTest : public ViewChainFixture {
protected:
    ViewRoutingTest()
    {
        line = MakeId<CInstLine>(TypeId::Line);
        rootA = RootBefore(line, "A");
        rootB = RootBefore(line, "B");
        p1 = ProbeAfter(line, "p1");
        p2 = ProbeAfter(line, "p2");
        p3 = ProbeAfter(line, "p3");
    }
    CInstLine* line = nullptr;
    CChainRoot* rootA = nullptr;
    CChainRoot* rootB = nullptr;
    CChainProbe* p1 = nullptr;
    CChainProbe* p2 = nullptr;
    CChainProbe* p3 = nullptr;
};

TEST_F(ViewRoutingTest, MouseMessagesVisitTheLinksLastToFirstUntilOneTakesThem)
{
    struct Case {
        const char* name;
        bool take[3];
        Log visits;
    };
    const Case cases[] = {
        {"nobody takes it", {false, false, false}, {"p3 mouse 7", "p2 mouse 7", "p1 mouse 7"}},
        {"the middle link takes it", {false, true, false}, {"p3 mouse 7", "p2 mouse 7"}},
        {"the last link takes it", {true, false, true}, {"p3 mouse 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        p1->m_take = c.take[0];
        p2->m_take = c.take[1];
        p3->m_take = c.take[2];
        CMouseMsg msg;
        msg.m_kind = kMouseMove;
        line->L2R_MouseEvent(7, &msg, 0);
        EXPECT_EQ(log, c.visits);
    }
}

// The flag and the point travel unchanged; links are asked in order until one answers.
TEST_F(ViewRoutingTest, HitTestsAndCursorsAnswerTheFirstLinkThatAnswers)
{
    struct Case {
        const char* name;
        bool hit[3];
        int cursor[3];
        bool hitAnswer;
        int cursorAnswer;
        size_t visits;  // links asked by each request
    };
    const Case cases[] = {
        {"none answers", {false, false, false}, {-1, -1, -1}, false, -1, 3},
        {"the second answers", {false, true, true}, {-1, 4, 9}, true, 4, 2},
        {"the first answers", {true, false, false}, {0, -1, -1}, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChainProbe* probes[3] = {p1, p2, p3};
        for (int k = 0; k < 3; ++k) {
            probes[k]->m_hit = c.hit[k];
            probes[k]->m_cursor = c.cursor[k];
        }
        log.clear();
        EXPECT_EQ(line->L2R_HitTest(1, 5, 2.5f, -3, 0), c.hitAnswer);
        ASSERT_EQ(log.size(), c.visits);
        for (size_t k = 0; k < c.visits; ++k)
            EXPECT_EQ(log[k], "p" + std::to_string(k + 1) + " hit 1 2.5 -3");
        log.clear();
        EXPECT_EQ(line->L2R_GetMouseCursor(6, 0, 1.5f, 2), c.cursorAnswer);
        ASSERT_EQ(log.size(), c.visits);
        EXPECT_EQ(log[0], "p1 cursor 1.5 2");
    }
}

TEST_F(ViewRoutingTest, WithoutLinksNothingAnswers)
{
    auto* alone = MakeId<CInstLine>(TypeId::Line);
    CMouseMsg msg;
    alone->L2R_MouseEvent(1, &msg, 0);
    EXPECT_FALSE(alone->L2R_HitTest(0, 1, 0, 0, 0));
    EXPECT_EQ(alone->L2R_GetMouseCursor(1, 0, 0, 0), -1);
    EXPECT_EQ(alone->R2L_GetViewArea(1, 0), nullptr);
    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_FALSE(alone->R2L_GetWndArea(1, &x, &y, &w, &h, 0));
    EXPECT_EQ(msg.m_bHandled, 0);
}

// Each link of input 0 is tried with the values as they arrived; when none answers they are
// put back. The roots scribble over values they do not answer.
TEST_F(ViewRoutingTest, WindowAreaRetriesEachLinkWithTheValuesAsTheyArrived)
{
    struct Case {
        const char* name;
        bool answerA, answerB;
        bool answer;
        float out[4];
        Log visits;
    };
    const Case cases[] = {
        {"the second answers", false, true, true, {50, 60, 70, 80}, {"A wndarea 1 2 3 4", "B wndarea 1 2 3 4"}},
        {"the first answers", true, true, true, {10, 20, 30, 40}, {"A wndarea 1 2 3 4"}},
        {"none answers", false, false, false, {1, 2, 3, 4}, {"A wndarea 1 2 3 4", "B wndarea 1 2 3 4"}},
    };
    rootA->m_answerArea[0] = 10, rootA->m_answerArea[1] = 20, rootA->m_answerArea[2] = 30, rootA->m_answerArea[3] = 40;
    rootB->m_answerArea[0] = 50, rootB->m_answerArea[1] = 60, rootB->m_answerArea[2] = 70, rootB->m_answerArea[3] = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        rootA->m_answer = c.answerA;
        rootB->m_answer = c.answerB;
        float v[4] = {1, 2, 3, 4};
        EXPECT_EQ(line->R2L_GetWndArea(3, &v[0], &v[1], &v[2], &v[3], 0), c.answer);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[k], c.out[k]) << k;
        EXPECT_EQ(log, c.visits);
    }
}

// A capture from further on flags every link of input 0 as the route and reaches each root;
// the release clears the route. The component remembers the link the capture came through.
TEST_F(ViewRoutingTest, CaptureRequestsFlagTheRouteUpToTheRoots)
{
    CLink* fromLine = p2->GetInput(0)->GetLink(0);
    CLink* intoA = line->GetInput(0)->GetLink(0);
    CLink* intoB = line->GetInput(0)->GetLink(1);
    p2->GetInput(0)->R2L_SetCapture(11);
    EXPECT_TRUE(fromLine->IsCaptureRoute());
    EXPECT_TRUE(intoA->IsCaptureRoute());
    EXPECT_TRUE(intoB->IsCaptureRoute());
    EXPECT_FALSE(p1->GetInput(0)->GetLink(0)->IsCaptureRoute());
    EXPECT_EQ(line->GetCaptureLink(), fromLine);
    EXPECT_EQ(log, (Log{"A capture", "B capture"}));

    // Captured moves now reach only the probe on the route.
    log.clear();
    CMouseMsg moved;
    moved.m_kind = kMouseCapturedMove;
    line->L2R_MouseEvent(12, &moved, 0);
    EXPECT_EQ(log, Log{"p2 mouse 12"});

    log.clear();
    p2->GetInput(0)->R2L_ReleaseCapture(13);
    EXPECT_FALSE(fromLine->IsCaptureRoute());
    EXPECT_FALSE(intoA->IsCaptureRoute());
    EXPECT_FALSE(intoB->IsCaptureRoute());
    EXPECT_EQ(line->GetCaptureLink(), nullptr);
    EXPECT_EQ(log, (Log{"A release", "B release"}));
}

TEST_F(ViewRoutingTest, RedrawRequestsReachEveryRootAndTheViewAreaComesFromTheFirst)
{
    line->R2L_Invalidate(21, 0);
    gdip::Region region;
    line->R2L_InvalidateRegion(22, &region, 0);
    EXPECT_EQ(log, (Log{"A invalidate 21", "B invalidate 21", "A region given", "B region given"}));
    EXPECT_EQ(line->R2L_GetViewArea(23, 0), &rootA->m_viewArea);
}

// "Redraw": a trigger at "Redraw Now" sends one whole-view request, with the trigger's call id,
// up every link of its View input; a trigger arriving at the View input itself asks nothing;
// the chain passes through it (the probe after it still gets the draw).
TEST_F(ViewRoutingTest, RedrawSendsOneRequestPerLinkWhenItsTriggerFires)
{
    auto* redraw = MakeId<CInstRedraw>(TypeId::Redraw);
    ASSERT_NE(redraw, nullptr);
    EXPECT_EQ(redraw->GetName(), "Redraw");
    RootBefore(redraw, "C");
    RootBefore(redraw, "D");
    ProbeAfter(redraw, "q");
    log.clear();
    redraw->L2R_TriggerId(41, 0);
    EXPECT_TRUE(log.empty());
    redraw->L2R_TriggerId(42, 1);
    EXPECT_EQ(log, (Log{"C invalidate 42", "D invalidate 42"}));
    log.clear();
    gdip::Bitmap canvas(4, 4);
    gdip::Graphics g(&canvas);
    redraw->L2R_Draw(43, &g, 0, 0, 8, 0, nullptr, nullptr);
    EXPECT_EQ(log, (Log{"q draw 43 0 0 8"}));
}

// Draws, collections and view changes reach every link in link order with their arguments
// unchanged.
TEST_F(ViewRoutingTest, DrawsAndCollectionsReachEveryLinkUnchanged)
{
    gdip::Bitmap image(10, 10);
    gdip::Graphics graphics(&image);
    gdip::RectF clip(0, 0, 5, 5);
    line->L2R_Draw(31, &graphics, 1.5f, -2, 8, 0, rootA, &clip);
    EXPECT_EQ(log, (Log{"p1 draw 31 1.5 -2 8 context clip", "p2 draw 31 1.5 -2 8 context clip",
                        "p3 draw 31 1.5 -2 8 context clip"}));
    log.clear();
    CPtrArray guis;
    line->L2R_GetGuiInsts(32, &guis, 0);
    EXPECT_EQ(guis.GetSize(), 3);
    CPtrArray outs;
    line->L2R_GetWirelessOuts(33, &outs, 0);
    line->L2R_ViewAreaChanged(34, 0);
    EXPECT_EQ(log, (Log{"p1 guis", "p2 guis", "p3 guis", "p1 wireless", "p2 wireless", "p3 wireless",
                        "p1 viewchanged 34", "p2 viewchanged 34", "p3 viewchanged 34"}));
}

}  // namespace
}  // namespace graphicstest
