// Links: the loop guards, the capture rule, relays, detaching and re-attaching (edits and a
// component's Disconnect/Reconnect), link-change notifications and destruction.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/MessageBox.h"
#include "gui_base/MouseMsg.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Counts matches instead of stopping at the first, so a link wrongly listed twice shows up as 2
// where a plain search would pass. Each comparison adds 0 or 1.
int CountInSchematic(CSchematic& s, CLink* link)
{
    int n = 0;
    for (int k = 0; k < s.GetLinkCount(); ++k)
        n += s.GetLink(k) == link;
    return n;
}

// The same count over one input's list. Tests compare it with the schematic's count, because a
// link can leave a connector and stay listed elsewhere.
int CountIn(CConnIn* in, CLink* link)
{
    int n = 0;
    for (int k = 0; k < in->GetLinkCount(); ++k)
        n += in->GetLink(k) == link;
    return n;
}

// Output overload, kept apart because the two connector types are separate arguments here. A link
// that has left its source gives 0 even while its input still lists it.
int CountIn(CConnOut* out, CLink* link)
{
    int n = 0;
    for (int k = 0; k < out->GetLinkCount(); ++k)
        n += out->GetLink(k) == link;
    return n;
}

}  // namespace

// Pins both limits of the request guard for one id: crossings 1 to 1001 pass unflagged, 1002 to
// 1102 pass with the feedback flag set, and from 1103 on the link answers by itself. The flag is
// therefore a warning that comes a hundred crossings before the cut-off.
TEST_F(ModuleFixture, RequestGuardFlagsFeedbackAndStopsARunawayId)
{
    CRecorder* source = Add();
    CRecorder* sink = Add();
    source->m_floatAnswer = 2.5f;
    CLink* link = Connect(source, 0, sink, 1);
    // The id must stay the same throughout, since a different one restarts the count. The value is
    // checked on each crossing too, so a flagged link is shown to go on delivering 2.5.
    for (int crossing = 1; crossing <= 1102; ++crossing) {
        ASSERT_EQ(link->R2L_GetFloat(77), 2.5f) << crossing;
        ASSERT_EQ(link->IsFeedback(), crossing >= 1002) << crossing;
    }
    EXPECT_EQ(source->m_floatRequests, 1102);
    // The 1103rd answers the neutral value without reaching the source; so do the other two
    // guarded requests, which share the count.
    EXPECT_EQ(link->R2L_GetFloat(77), 0.0f);
    // The source now holds non-neutral answers, so false and an empty string can only come from
    // the link. The sum below stays at 1102 because none of the three refused requests got
    // through.
    source->m_boolAnswer = true;
    source->m_stringAnswer = "x";
    EXPECT_FALSE(link->R2L_GetBoolean(77));
    EXPECT_EQ(link->R2L_GetString(77), "");
    EXPECT_EQ(source->m_floatRequests + source->m_boolRequests + source->m_stringRequests, 1102);
    // A new id clears the flag and passes (the Float output converts: 2.5 is true, "2.5").
    EXPECT_TRUE(link->R2L_GetBoolean(78));
    EXPECT_FALSE(link->IsFeedback());
    EXPECT_EQ(link->R2L_GetString(78), "2.5");
}

// Triggers have the same limits as requests but their own id and count. Interleaving requests
// under id 6 shows this: had they shared the state, the next trigger with id 5 would have started
// again at 1 and not raised the flag.
TEST_F(ModuleFixture, TriggerGuardCountsSeparatelyFromRequests)
{
    CRecorder* source = Add();
    CRecorder* sink = Add();
    CLink* link = Connect(source, 0, sink, 1);
    // Empties the log so that its size later equals the number of triggers delivered by the
    // crossings below.
    sink->m_log.clear();
    for (int crossing = 1; crossing <= 1001; ++crossing)
        link->L2R_TriggerId(5);
    EXPECT_FALSE(link->IsFeedback());
    // Requests with another id in between neither reset nor advance the trigger count.
    link->R2L_GetFloat(6);
    link->R2L_GetFloat(6);
    link->L2R_TriggerId(5);  // the 1002nd crossing
    EXPECT_TRUE(link->IsFeedback());
    for (int crossing = 1003; crossing <= 1110; ++crossing)
        link->L2R_TriggerId(5);
    // 1110 triggers were sent with id 5: 1001, then 1, then 108. Those numbered 1103 to 1110 are
    // dropped, which leaves 1102 entries.
    EXPECT_EQ(int(sink->m_log.size()), 1102);
    EXPECT_EQ(sink->m_log.back(), "trigger 1");
    // A request loop does not flag through the trigger path's count, and the reverse.
    link->L2R_TriggerId(9);
    EXPECT_FALSE(link->IsFeedback());
    // Only the two requests with id 6 asked the source for a float; triggers run the other way and
    // add nothing.
    EXPECT_EQ(source->m_floatRequests, 2);
}

// A link with neither end set must answer each relay without following a null connector. The
// neutral value differs by call: zero, false or an empty string for most, but -1 for the mouse
// cursor, where 0 would be a different answer.
TEST_F(ModuleFixture, RelaysWithoutAConnectorGiveNeutralAnswers)
{
    CLink link(module);
    EXPECT_EQ(link.R2L_GetFloat(1), 0.0f);
    EXPECT_FALSE(link.R2L_GetBoolean(1));
    EXPECT_EQ(link.R2L_GetString(1), "");
    EXPECT_EQ(link.R2L_GetType(), 0);
    EXPECT_EQ(link.DumpSourceTaps(), "");
    EXPECT_EQ(link.L2R_GetMouseCursor(1, 0, 0), -1);
    EXPECT_EQ(link.R2L_BusGetInt("bus", 1), 0);
    float x = 1, y = 2, w = 3, h = 4;
    EXPECT_FALSE(link.R2L_GetWndArea(1, &x, &y, &w, &h));
    link.L2R_TriggerId(1);
    // Capture is also recorded on the link itself, so the route flag goes up and down even with no
    // source to pass the call to.
    link.R2L_SetCapture(1);
    EXPECT_TRUE(link.IsCaptureRoute());
    link.R2L_ReleaseCapture(1);
    EXPECT_FALSE(link.IsCaptureRoute());
}

// Both ends use connector 1, so an index that was lost or left at 0 would show in the logs as
// "capture 0" or "trigger 0". Ids 3 and 4 must arrive unchanged, since the relay adds the index
// and does not renumber the call.
TEST_F(ModuleFixture, RelaysAddTheConnectorIndices)
{
    auto symbol = MakeSymbol(911, {{CT_VIEW, 0, 1}, {CT_VIEW, 0, 3}}, {{CT_VIEW, 4, 1}, {CT_VIEW, 4, 3}});
    CRecorder* source = new CRecorder(&engine, module, symbol.get(), 0, 0);
    CRecorder* sink = new CRecorder(&engine, module, symbol.get(), 10, 0);
    Schematic().AddComponent(source);
    Schematic().AddComponent(sink);
    CLink* link = Connect(source, 1, sink, 1);
    source->m_log.clear();
    sink->m_log.clear();
    link->R2L_SetCapture(3);
    link->R2L_ReleaseCapture(4);
    link->L2R_TriggerId(5);
    EXPECT_EQ(source->m_log, std::vector<std::string>({"capture 1", "release 1"}));
    EXPECT_EQ(source->m_ids, std::vector<int>({3, 4}));
    EXPECT_EQ(sink->m_log, std::vector<std::string>({"trigger 1"}));
    EXPECT_EQ(link->R2L_GetType(), CT_VIEW);
}

// Captured moves and capture releases pass only while the link is the capture route; ordinary
// mouse messages pass regardless.
TEST_F(ModuleFixture, CaptureRouteFiltersCapturedMouseMessages)
{
    CRecorder* source = Add();
    CRecorder* sink = Add();
    CLink* link = Connect(source, 0, sink, 0);
    sink->m_log.clear();
    CMouseMsg msg;
    struct Step {
        int kind;
        bool captureFirst;
        bool delivered;
    };
    // The steps share one link, so their order matters. The same captured move is dropped at
    // first, delivered once capture is set, and dropped again after the left-button-down. The
    // right-button-down in between leaves the route open, as the release after it still arrives.
    const Step steps[] = {
        {kMouseCapturedMove, false, false}, {kMouseCaptureReleased, false, false},
        {kMouseMove, false, true},          {kMouseCapturedMove, true, true},
        {kMouseRightDown, false, true},     {kMouseCaptureReleased, false, true},
        {kMouseLeftDown, false, true},      {kMouseCapturedMove, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.kind);
        if (s.captureFirst)
            link->R2L_SetCapture(1);
        // The log is never cleared inside the loop, so each step is judged by how much it grew.
        size_t before = sink->m_log.size();
        msg.m_kind = s.kind;
        link->L2R_MouseEvent(2, &msg);
        EXPECT_EQ(sink->m_log.size() - before, s.delivered ? 1u : 0u);
    }
    EXPECT_FALSE(link->IsCaptureRoute());  // cleared by the left-button-down
}

// The output of a lists l0, l1, l3 and input 0 of c lists l0, l1, l2, so l1 sits in the middle at
// both ends. Detaching it closes the gap, moving l3 and l2 from 2 to 1; re-attaching must put it
// back at 1 and push them to 2 again.
TEST_F(ModuleFixture, DetachAndReattachRestorePositionsAndSchematicMembership)
{
    CRecorder* a = Add();
    CRecorder* b = Add();
    CRecorder* c = Add();
    CLink* l0 = Connect(a, 0, c, 0);
    CLink* l1 = Connect(a, 0, c, 0);
    CLink* l2 = Connect(b, 0, c, 0);
    CLink* l3 = Connect(a, 0, b, 1);
    // Sets both extra flags beforehand, so that the later check for zero flags proves they are
    // cleared along with the two detach bits.
    l1->SetFeedback(true);
    l1->R2L_SetCapture(1);

    l1->Detach(false);
    // The mask limits this check to the detach bits; 3 means that both are set.
    EXPECT_EQ(l1->GetFlags() & (CLink::kDetachedInput | CLink::kDetachedOutput), 3);
    EXPECT_EQ(CountIn(a->GetOutput(0), l1), 0);
    EXPECT_EQ(CountIn(c->GetInput(0), l1), 0);
    EXPECT_EQ(CountInSchematic(Schematic(), l1), 0);
    EXPECT_EQ(l3->GetStartPos(), 1);
    EXPECT_EQ(l2->GetEndPos(), 1);

    EXPECT_TRUE(l1->Reattach());
    EXPECT_EQ(l1->GetFlags(), 0);  // feedback and capture flags cleared too
    EXPECT_EQ(a->GetOutput(0)->GetLink(1), l1);
    EXPECT_EQ(c->GetInput(0)->GetLink(1), l1);
    EXPECT_EQ(l0->GetStartPos(), 0);
    EXPECT_EQ(l3->GetStartPos(), 2);
    EXPECT_EQ(l2->GetEndPos(), 2);
    EXPECT_EQ(CountInSchematic(Schematic(), l1), 1);
    EXPECT_EQ(Schematic().GetLinkCount(), 4);
}

// The argument of Detach decides whether the ends are told: false leaves both logs empty, true
// reports the change. Reattach takes no such argument and notifies.
TEST_F(ModuleFixture, DetachNotifiesStartThenEnd)
{
    CRecorder* a = Add();
    CRecorder* b = Add();
    CLink* link = Connect(a, 0, b, 1);
    a->m_log.clear();
    b->m_log.clear();
    link->Detach(false);
    EXPECT_TRUE(a->m_log.empty());
    EXPECT_TRUE(b->m_log.empty());
    link->Reattach();
    EXPECT_EQ(a->m_log, std::vector<std::string>({"outputs 0"}));
    // The input: trigger (a link remains), links changed, then the two waves, three new ids.
    EXPECT_EQ(b->m_log, std::vector<std::string>({"trigger 1", "inputs 1", "typechanged 1", "relink 1"}));
    // Only the differences are checked, as the first id may be any number. If it is 10, the two
    // compared with it must be 11 and 12, so a wave cannot be mistaken for a repeat of an earlier
    // one.
    EXPECT_EQ(b->m_ids[2], b->m_ids[0] + 1);
    EXPECT_EQ(b->m_ids[3], b->m_ids[0] + 2);
    b->m_log.clear();
    link->Detach(true);  // no link remains: no trigger
    EXPECT_EQ(b->m_log, std::vector<std::string>({"inputs 1", "typechanged 1", "relink 1"}));
    // With this switched off, a remaining link no longer causes a trigger, while the other three
    // notifications still come in the same order.
    b->m_triggerOnLink = false;
    b->m_log.clear();
    link->Reattach();
    EXPECT_EQ(b->m_log, std::vector<std::string>({"inputs 1", "typechanged 1", "relink 1"}));
}

// Components and module are built with a null engine. Detaching and re-attaching must still work,
// with the input side staying silent.
TEST(LinkNotifyTest, WithoutEngineInputsAreNotNotified)
{
    // Declared before the module because locals are destroyed in reverse order: the components
    // hold a raw pointer to this symbol and go with the module.
    auto symbol = MakeSymbol(912, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 4, 1}});
    CInstModule module(nullptr, nullptr, nullptr, 0, 0);
    CRecorder* a = new CRecorder(nullptr, &module, symbol.get(), 0, 0);
    CRecorder* b = new CRecorder(nullptr, &module, symbol.get(), 9, 0);
    module.GetSchematic()->AddComponent(a);
    module.GetSchematic()->AddComponent(b);
    CLink* link = new CLink(&module);
    link->SetStartConnector(a->GetOutput(0));
    link->SetEndConnector(b->GetInput(0));
    module.GetSchematic()->AddLink(link);
    link->Detach(true);
    link->Reattach();
    EXPECT_TRUE(b->m_log.empty());
    // The output side is told even without an engine. The log of a was not cleared after
    // connecting, so two entries is the total for the whole test.
    EXPECT_EQ(a->m_log, std::vector<std::string>({"outputs 0", "outputs 0"}));
}

// Removing a component takes its links out of the far ends and the schematic but leaves them in
// its own connectors, which is what lets InsertComponent restore them.
TEST_F(ModuleFixture, DisconnectKeepsLinksAtTheComponentOnly)
{
    CRecorder* left = Add("left");
    CRecorder* middle = Add("middle");
    CRecorder* right = Add("right");
    CLink* before = Connect(left, 0, right, 0);   // unrelated, ahead in every list
    CLink* in = Connect(left, 0, middle, 1);
    CLink* out = Connect(middle, 0, right, 0);
    // Stands behind "in" at the output of left and behind "out" at the input of right. Its
    // position drops from 2 to 1 on removal and returns to 2 only if the links re-enter at their
    // old places.
    CLink* after = Connect(left, 0, right, 0);

    Schematic().RemoveComponent(middle);
    // The kept index is where InsertComponent puts the component back. Meanwhile right has moved
    // up into slot 1, so both report the same index until then.
    EXPECT_EQ(middle->GetSchematicIndex(), 1);  // keeps its old slot
    EXPECT_EQ(right->GetSchematicIndex(), 1);
    EXPECT_EQ(CountIn(left->GetOutput(0), in), 0);
    EXPECT_EQ(CountIn(middle->GetInput(1), in), 1);
    EXPECT_EQ(CountIn(right->GetInput(0), out), 0);
    EXPECT_EQ(CountIn(middle->GetOutput(0), out), 1);
    // The flag names the end the link has left: "in" is gone from its source's output but still
    // listed at the input of middle. For "out" it is the reverse.
    EXPECT_EQ(in->GetFlags(), CLink::kDetachedOutput);
    EXPECT_EQ(out->GetFlags(), CLink::kDetachedInput);
    EXPECT_EQ(Schematic().GetLinkCount(), 2);
    EXPECT_EQ(after->GetStartPos(), 1);

    Schematic().InsertComponent(middle);
    EXPECT_EQ(middle->GetSchematicIndex(), 1);
    EXPECT_EQ(right->GetSchematicIndex(), 2);
    EXPECT_EQ(left->GetOutput(0)->GetLink(1), in);
    EXPECT_EQ(right->GetInput(0)->GetLink(1), out);
    EXPECT_EQ(before->GetEndPos(), 0);
    EXPECT_EQ(after->GetEndPos(), 2);
    EXPECT_EQ(in->GetFlags(), 0);
    EXPECT_EQ(out->GetFlags(), 0);
    EXPECT_EQ(CountInSchematic(Schematic(), in), 1);
    EXPECT_EQ(CountInSchematic(Schematic(), out), 1);
    EXPECT_EQ(Schematic().GetLinkCount(), 4);
}

// A self-link is listed at both an output and an input of the same component, so reconnecting one
// connector after another can meet it twice. It must still enter the schematic and each list once,
// and ahead of the other link as before.
TEST_F(ModuleFixture, ASelfLinkReentersOnce)
{
    CRecorder* c = Add();
    CLink* self = Connect(c, 0, c, 0);
    CLink* other = Connect(Add(), 0, c, 0);
    c->Disconnect();
    EXPECT_EQ(CountInSchematic(Schematic(), self), 0);
    EXPECT_EQ(CountInSchematic(Schematic(), other), 0);
    c->Reconnect();
    EXPECT_EQ(CountInSchematic(Schematic(), self), 1);
    EXPECT_EQ(CountIn(c->GetOutput(0), self), 1);
    EXPECT_EQ(CountIn(c->GetInput(0), self), 1);
    EXPECT_EQ(c->GetInput(0)->GetLink(0), self);
    EXPECT_EQ(c->GetInput(0)->GetLink(1), other);
    EXPECT_EQ(Schematic().GetLinkCount(), 2);
}

// Three of the four links touch b, one of them at both ends. Deleting b while they are attached
// must remove them from the lists of a and c and from the schematic, and delete the self-link only
// once.
TEST_F(ModuleFixture, DeletingAComponentTakesItsLinksOutEverywhere)
{
    CRecorder* a = Add();
    CRecorder* b = Add();
    CRecorder* c = Add();
    Connect(a, 0, b, 0);
    CLink* keep = Connect(a, 0, c, 0);
    Connect(b, 0, c, 0);
    Connect(b, 0, b, 1);  // self-link
    Schematic().RemoveComponent(b);
    EXPECT_EQ(Schematic().GetLinkCount(), 1);
    b->Reconnect();  // as an undo would, without the schematic slot
    EXPECT_EQ(Schematic().GetLinkCount(), 4);
    delete b;  // its connectors delete their links, leaving the others' lists
    EXPECT_EQ(Schematic().GetLinkCount(), 1);
    EXPECT_EQ(Schematic().GetLink(0), keep);
    EXPECT_EQ(a->GetOutput(0)->GetLinkCount(), 1);
    EXPECT_EQ(c->GetInput(0)->GetLinkCount(), 1);
    // This link was at position 1 behind the one from a to b, so 0 shows that the list was
    // renumbered when b went.
    EXPECT_EQ(keep->GetStartPos(), 0);
    EXPECT_EQ(keep->GetEndPos(), 0);
}

// Here b is deleted while still disconnected, so its links are no longer in the lists of a, c or
// the schematic. Deleting them must not disturb what those lists now hold.
TEST_F(ModuleFixture, ADisconnectedComponentDeletedLaterLeavesTheOthersAlone)
{
    CRecorder* a = Add();
    CRecorder* b = Add();
    CRecorder* c = Add();
    Connect(a, 0, b, 0);
    Connect(b, 0, c, 1);
    CLink* keep = Connect(a, 0, c, 0);
    Schematic().RemoveComponent(b);
    // The undo history drops b: its links are only listed at b, and are deleted with it.
    delete b;
    EXPECT_EQ(Schematic().GetLinkCount(), 1);
    EXPECT_EQ(a->GetOutput(0)->GetLink(0), keep);
    EXPECT_EQ(c->GetInput(1)->GetLinkCount(), 0);
}

// A link without a parent module can still be built, attached and deleted, with one message at
// construction and one at removal. The inner block ends the components' lives before the messages
// are checked.
TEST(LinkLifecycleTest, AParentlessLinkIsReported)
{
    CMessageRecorder messages;
    auto symbol = MakeSymbol(913, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 4, 1}});
    {
        CRecorder a(nullptr, nullptr, symbol.get(), 0, 0);
        CRecorder b(nullptr, nullptr, symbol.get(), 0, 0);
        CLink* link = new CLink(nullptr);
        link->SetStartConnector(a.GetOutput(0));
        link->SetEndConnector(b.GetInput(0));
        // b goes first (declared later): its input deletes the link, which reports the parent.
    }
    // Exactly two: by the time a is destroyed the link has already left its output, so it is
    // neither deleted nor reported again.
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages.Texts()[0], "CLink::CLink>pParentInstCustom==NULL");
    EXPECT_EQ(messages.Texts()[1], "CLink::RemoveEverywhere>m_pParentInstCustom==NULL");
}

// Has no expectations; it passes if teardown ends without a crash. The two components link to each
// other, so each of those links is reachable from both components and from the schematic, yet may
// be deleted only once.
TEST_F(ModuleFixture, DeletingTheModuleDeletesEverythingInside)
{
    CRecorder* a = Add();
    CRecorder* b = Add();
    Connect(a, 0, b, 0);
    Connect(b, 0, a, 1);
    CLink* loose = new CLink(module);  // attached to nothing, listed in the schematic
    Schematic().AddLink(loose);
    CLink* detached = Connect(a, 0, b, 1);
    // Takes the link out of both connectors and the schematic, so deleting the module can no
    // longer reach it and it has to be deleted here.
    detached->Detach(false);
    delete detached;  // a detached link belongs to whoever detached it
    delete module;
    // Leaves the fixture with a null pointer instead of one to a deleted module.
    module = nullptr;
}
