// The mouse message components made by the factory: the hot spot and its closed edges, Mouse
// Over's half-open test and its one trigger per change, the event components' kinds and call
// ids, the move blocker, and Mouse Capture with the capture route and the engine's owner.
#include <gtest/gtest.h>

#include <set>

#include "components/graphics/input/MouseComponents.h"
#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

namespace graphicstest {
namespace {

// Counts the window captures the components ask for.
class CCaptureCounter : public CSchematicWndFace {
public:
    void CaptureMouse() override { ++captures; }
    int captures = 0;
};

class MouseComponentsTest : public ViewChainFixture {
protected:
    MouseComponentsTest() { engine.m_pSchematicWnd = &window; }
    ~MouseComponentsTest() override { engine.m_pSchematicWnd = nullptr; }

    // A message of the kind at the point (the same in the panel's frame).
    static CMouseMsg Message(int kind, float x, float y)
    {
        CMouseMsg msg;
        msg.m_kind = kind;
        msg.m_x = msg.m_panelX = x;
        msg.m_y = msg.m_panelY = y;
        return msg;
    }

    CCaptureCounter window;
};

TEST_F(MouseComponentsTest, MouseAreaIsClosedOnEveryEdgeAndMouseOverIsHalfOpen)
{
    // The Area runs from (1, 2) to (5, 5) in grid squares.
    struct Case {
        const char* name;
        float x, y;
        bool inArea;  // closed test
        bool over;    // half-open test
    };
    const Case cases[] = {
        {"inside", 3, 3, true, true},
        {"top-left corner", 1, 2, true, true},
        {"right edge", 5, 3, true, false},
        {"bottom edge", 3, 5, true, false},
        {"bottom-right corner", 5, 5, true, false},
        {"just inside the right edge", 4.99f, 4.99f, true, true},
        {"left of the Area", 0.99f, 3, false, false},
        {"above the Area", 3, 1.99f, false, false},
        {"right of the Area", 5.01f, 3, false, false},
        {"below the Area", 3, 5.01f, false, false},
    };
    auto* area = MakeId(TypeId::MouseArea);
    ASSERT_EQ(area->GetName(), CString("Mouse Area"));
    AreaInto(area, 1, {1, 2, 4, 3});
    CChainProbe* probe = ProbeAfter(area, "p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int kind : {kMouseLeftDown, kMouseMove, kMouseRightUp}) {
            log.clear();
            CMouseMsg msg = Message(kind, c.x, c.y);
            area->L2R_MouseEvent(5, &msg, 0);
            EXPECT_EQ(!log.empty(), c.inArea) << "kind " << kind;
        }
        log.clear();
        EXPECT_EQ(area->L2R_HitTest(0, 6, c.x, c.y, 0), c.inArea);
        EXPECT_EQ(area->L2R_GetMouseCursor(7, 0, c.x, c.y), c.inArea ? 0 : -1);

        auto* over = MakeId(TypeId::MouseOver);
        AreaInto(over, 1, {1, 2, 4, 3});
        CMouseMsg move = Message(kMouseMove, c.x, c.y);
        over->L2R_MouseEvent(8, &move, 0);
        EXPECT_EQ(over->GetOutput(0)->R2L_GetBoolean(9), c.over);
    }
    // The chain after the hot spot answers first; its answers win.
    probe->m_cursor = 7;
    probe->m_hit = true;
    EXPECT_EQ(area->L2R_GetMouseCursor(10, 0, 50, 50), 7);
    EXPECT_TRUE(area->L2R_HitTest(0, 11, 50, 50, 0));
}

TEST_F(MouseComponentsTest, MouseAreaWithoutAnAreaPassesOnlyTheCapturedKinds)
{
    auto* area = MakeId(TypeId::MouseArea);
    CChainProbe* probe = ProbeAfter(area, "p");
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        // The link to the probe is on the capture route (a press takes it off again).
        area->GetOutput(0)->GetLink(0)->R2L_SetCapture(2);
        log.clear();
        CMouseMsg msg = Message(kind, 1, 1);
        area->L2R_MouseEvent(3, &msg, 0);
        const bool captured = kind == kMouseCaptureReleased || kind == kMouseCapturedMove;
        EXPECT_EQ(log, captured ? Log{"p mouse 3"} : Log{});
    }
    EXPECT_FALSE(area->L2R_HitTest(0, 4, 1, 1, 0));
    EXPECT_EQ(area->L2R_GetMouseCursor(5, 0, 1, 1), -1);
    probe->m_cursor = 1;
    EXPECT_EQ(area->L2R_GetMouseCursor(6, 0, 1, 1), 1);
}

TEST_F(MouseComponentsTest, OnePressReachesTwoOverlappingAreasLastLinkFirst)
{
    CChainRoot* root = Place<CChainRoot>(sub, rootSymbol.get());
    root->m_log = &log;
    auto* first = MakeId(TypeId::MouseArea);
    auto* second = MakeId(TypeId::MouseArea);
    Wire(sub, root, 0, first, 0);
    Wire(sub, root, 0, second, 0);
    AreaInto(first, 1, {0, 0, 10, 10});
    AreaInto(second, 1, {5, 5, 10, 10});
    auto* downA = MakeId(TypeId::MouseLDown);
    auto* downB = MakeId(TypeId::MouseLDown);
    Wire(sub, first, 0, downA, 0);
    Wire(sub, second, 0, downB, 0);
    SinkAfter(downA, 2, "first");
    SinkAfter(downB, 2, "second");
    CMouseMsg msg = Message(kMouseLeftDown, 7, 7);
    root->GetOutput(0)->L2R_MouseEvent(20, &msg);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 9), "second 0 ");
    EXPECT_EQ(log[1].substr(0, 8), "first 0 ");
    EXPECT_EQ(msg.m_bHandled, 0);
}

TEST_F(MouseComponentsTest, EachEventComponentFiresOnlyForItsKindsWithANewIdPerOutput)
{
    struct Case {
        int typeId;
        const char* name;
        std::set<int> kinds;
        int outputs;
    };
    const Case cases[] = {
        {TypeId::MouseLDown, "Mouse LDown", {0}, 3},
        {TypeId::MouseLUp, "Mouse LUp", {1}, 3},
        {TypeId::MouseRDown, "Mouse RDown", {5}, 3},
        {TypeId::MouseRUp, "Mouse RUp", {6}, 3},
        {TypeId::MouseLDblClick, "Mouse LDbl-click", {7}, 3},
        {TypeId::MouseRDblClick, "Mouse RDbl-click", {8}, 3},
        {TypeId::MouseMove, "Mouse Move", {3, 4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* component = MakeId(c.typeId);
        ASSERT_EQ(component->GetName(), CString(c.name));
        EXPECT_EQ(component->GetOutput(0)->R2L_GetFloat(1), 0.0f);
        for (int k = 0; k < c.outputs; ++k)
            SinkAfter(component, k, ("out" + std::to_string(k)).c_str());
        for (int kind = 0; kind <= 8; ++kind) {
            SCOPED_TRACE(kind);
            log.clear();
            CMouseMsg msg = Message(kind, 2.5f + kind, -1.75f);
            component->L2R_MouseEvent(40, &msg, 0);
            EXPECT_EQ(msg.m_bHandled, 0);
            if (!c.kinds.count(kind)) {
                EXPECT_TRUE(log.empty());
                continue;
            }
            ASSERT_EQ(int(log.size()), c.outputs);
            std::set<std::string> ids;
            for (int k = 0; k < c.outputs; ++k) {
                EXPECT_EQ(log[k].substr(0, 7), "out" + std::to_string(k) + " 0 ");
                const std::string id = log[k].substr(7);
                EXPECT_NE(id, "40");
                ids.insert(id);
            }
            EXPECT_EQ(int(ids.size()), c.outputs) << "the ids are distinct";
            EXPECT_EQ(component->GetOutput(0)->R2L_GetFloat(41), 2.5f + kind);
            EXPECT_EQ(component->GetOutput(1)->R2L_GetFloat(41), -1.75f);
        }
    }
    // Mouse Move's Ints are truncated toward zero.
    auto* move = MakeId(TypeId::MouseMove);
    CMouseMsg msg = Message(kMouseMove, 2.9f, -1.9f);
    move->L2R_MouseEvent(1, &msg, 0);
    EXPECT_EQ(move->GetOutput(0)->R2L_GetInt(2), 2);
    EXPECT_EQ(move->GetOutput(1)->R2L_GetInt(2), -1);
}

TEST_F(MouseComponentsTest, MouseOverSendsOneTriggerPerChangeAndAsksForTheMouse)
{
    auto* over = MakeId(TypeId::MouseOver);
    ASSERT_EQ(over->GetName(), CString("Mouse Over"));
    AreaInto(over, 1, {0, 0, 10, 10});
    SinkAfter(over, 0, "over");
    struct Step {
        int kind;
        float x;
        bool over;
        int triggers;  // in the log so far
    };
    const Step steps[] = {
        {kMouseMove, 20, false, 0},  {kMouseMove, 5, true, 1},          {kMouseCapturedMove, 6, true, 1},
        {kMouseMove, 7, true, 1},    {kMouseLeftDown, 50, true, 1},     {kMouseMove, 10, false, 2},
        {kMouseMove, 30, false, 2},  {kMouseCapturedMove, 0, true, 3},
    };
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(step++);
        CMouseMsg msg = Message(s.kind, s.x, 5);
        over->L2R_MouseEvent(1, &msg, 0);
        EXPECT_EQ(over->GetOutput(0)->R2L_GetBoolean(2), s.over);
        EXPECT_EQ(int(log.size()), s.triggers);
    }
    // Only moves ask for the mouse (7 of the steps).
    EXPECT_EQ(window.captures, 7);
}

TEST_F(MouseComponentsTest, MoveBlockerDropsOnlyPlainMoves)
{
    auto* blocker = MakeId(TypeId::MouseMoveBlocker);
    ASSERT_EQ(blocker->GetName(), CString("Mouse Move Blocker"));
    ProbeAfter(blocker, "p");
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        blocker->GetOutput(0)->GetLink(0)->R2L_SetCapture(8);
        log.clear();
        CMouseMsg msg = Message(kind, 1, 1);
        blocker->L2R_MouseEvent(9, &msg, 0);
        EXPECT_EQ(log.size(), kind == kMouseMove ? 0u : 1u);
    }
}

// Mouse Capture behind a hot spot: Start makes it the owner and flags the route up to the
// root, so the captured release reaches it and comes out as a plain one for Mouse LUp.
TEST_F(MouseComponentsTest, CaptureRewritesTheCapturedKindsWhileHolding)
{
    auto* area = MakeId(TypeId::MouseArea);
    CChainRoot* root = RootBefore(area, "root");
    AreaInto(area, 1, {0, 0, 10, 10});
    auto* capture = MakeId(TypeId::MouseCapture);
    ASSERT_EQ(capture->GetName(), CString("Mouse Capture"));
    Wire(sub, area, 0, capture, 0);
    auto* up = MakeId(TypeId::MouseLUp);
    Wire(sub, capture, 0, up, 0);
    SinkAfter(up, 2, "up");
    auto* move = MakeId(TypeId::MouseMove);
    Wire(sub, capture, 0, move, 0);
    SinkAfter(move, 0, "move");

    // Not holding: the captured release does not even cross into the capture's branch.
    CMouseMsg release = Message(kMouseCaptureReleased, 50, 50);
    root->GetOutput(0)->L2R_MouseEvent(1, &release);
    EXPECT_TRUE(log.empty());

    capture->GetInput(1)->L2R_TriggerId(100);
    EXPECT_EQ(log, Log{"root capture"});
    EXPECT_EQ(engine.m_pMouseCapture, capture);
    EXPECT_EQ(window.captures, 1);
    capture->GetInput(1)->L2R_TriggerId(100);  // the same id again: nothing
    EXPECT_EQ(log, Log{"root capture"});
    EXPECT_EQ(window.captures, 1);

    struct Case {
        int kind;
        const char* fired;  // prefix of the one log line, or "" for none
        int kindAfter;
    };
    const Case cases[] = {
        {kMouseCaptureReleased, "up 0 ", kMouseLeftUp},
        {kMouseCapturedMove, "move 0 ", kMouseMove},
        {kMouseLeftUp, "up 0 ", kMouseLeftUp},
        {kMouseMove, "move 0 ", kMouseMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        log.clear();
        // Far outside the hot spot: the captured kinds follow the route; the plain ones
        // are inside.
        const bool captured = c.kind == kMouseCaptureReleased || c.kind == kMouseCapturedMove;
        CMouseMsg msg = Message(c.kind, captured ? 50 : 5, 5);
        root->GetOutput(0)->L2R_MouseEvent(2, &msg);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].substr(0, std::string(c.fired).size()), c.fired);
        EXPECT_EQ(msg.m_kind, c.kindAfter);
    }

    log.clear();
    capture->GetInput(2)->L2R_TriggerId(101);
    EXPECT_EQ(log, Log{"root release"});
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    log.clear();
    CMouseMsg after = Message(kMouseCaptureReleased, 50, 50);
    root->GetOutput(0)->L2R_MouseEvent(3, &after);
    EXPECT_TRUE(log.empty());
}

TEST_F(MouseComponentsTest, UnbalancedStartAndStopEachActOnTheirOwn)
{
    auto* capture = MakeId(TypeId::MouseCapture);
    RootBefore(capture, "root");
    struct Step {
        int input;
        int callId;
        const char* logged;  // "" for nothing
        bool owner;
    };
    const Step steps[] = {
        {2, 10, "root release", false},  // Stop without Start still releases
        {2, 11, "root release", false},  {1, 12, "root capture", true}, {1, 13, "root capture", true},
        {1, 13, "", true},               {2, 13, "", true},              // a repeated id on any input
        {2, 14, "root release", false},  {0, 15, "", false},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        log.clear();
        capture->L2R_TriggerId(s.callId, short(s.input));
        EXPECT_EQ(log, *s.logged ? Log{s.logged} : Log{});
        EXPECT_EQ(engine.m_pMouseCapture == capture, s.owner);
    }
}

}  // namespace
}  // namespace graphicstest
