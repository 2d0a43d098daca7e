// Wireless pairing: the scope of a transmitter in the module tree (depth, the module's own
// receivers, Module Wireless Outputs, shadowing, auto-links and properties panels), the match
// rule, the layer order of View receivers, the engine's lists and relinks, taking components
// out and back, and the lifetimes of paired components (run under AddressSanitizer to show
// that nothing keeps a pointer to a component that has gone).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/model/wireless/WirelessTestSupport.h"
#include "model/factory/TypeIds.h"

using namespace modeltest;

namespace {

using WirelessPairingTest = WirelessFixture;

template <class T>
std::vector<T*> List(std::initializer_list<T*> items)
{
    return std::vector<T*>(items);
}

}  // namespace

TEST_F(WirelessPairingTest, AWirelessOutputReachesEveryDepthBelowItsModuleButNotBesideIt)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "x");
    CInstWirelessIn* beside = AddIn(a, "x");
    CInstModule* b = AddModule(a);
    CInstWirelessIn* rb = AddIn(b, "x");
    CInstModule* d = AddModule(AddModule(b));
    CInstWirelessIn* rd = AddIn(d, "x");
    CInstWirelessIn* outside = AddIn(Root(), "x");

    engine.RelinkWireless();
    EXPECT_EQ(Receivers(t), List({rb, rd}));
    EXPECT_EQ(Transmitters(rd), List({t}));
    EXPECT_TRUE(Transmitters(beside).empty());
    EXPECT_TRUE(Transmitters(outside).empty());
    EXPECT_EQ(engine.m_wirelessOuts.Vector(), List({t}));
}

TEST_F(WirelessPairingTest, LabelsAndConnectorTypesMustBeEqual)
{
    struct Case {
        const char* transmitterLabel;
        int transmitterType;
        const char* receiverLabel;
        int receiverType;
        bool paired;
    };
    const Case cases[] = {
        {"Gain", CT_FLOAT, "Gain", CT_FLOAT, true},
        {"Gain", CT_FLOAT, "gain", CT_FLOAT, false},  // case-sensitive
        {"", CT_FLOAT, "", CT_FLOAT, true},           // two empty labels match
        {"x", CT_FLOAT, "x ", CT_FLOAT, false},
        {"x", CT_FLOAT, "x", CT_TEMPLATE, false},     // a receiver still Template
        {"x", CT_TEMPLATE, "x", CT_TEMPLATE, true},   // both untyped
        {"x", CT_FLOAT, "x", CT_INT, false},
        {"x", CT_VIEW, "x", CT_VIEW, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transmitterLabel) + "/" + c.receiverLabel + " " +
                     std::to_string(c.transmitterType) + "/" + std::to_string(c.receiverType));
        CInstModule* a = AddModule();
        CInstWirelessOut* t = AddOut(a, c.transmitterLabel, c.transmitterType);
        CInstWirelessIn* r = AddIn(AddModule(a), c.receiverLabel, c.receiverType);
        EXPECT_EQ(r->MatchesTransmitter(t), c.paired);
        engine.RelinkWireless();
        EXPECT_EQ(t->GetReceiverCount(), c.paired ? 1 : 0);
        EXPECT_EQ(r->GetTransmitterCount(), c.paired ? 1 : 0);
    }
}

TEST_F(WirelessPairingTest, AModuleWirelessOutputActsAsATransmitterInItsModulesParent)
{
    CInstModule* g = AddModule();
    CInstWirelessIn* inG = AddIn(g, "x");
    CInstModule* p = AddModule(g);
    CInstWirelessOut* t = AddOut(p, "x", CT_FLOAT, TypeId::ModuleWirelessOut);
    CInstWirelessIn* inP = AddIn(p, "x");
    CInstWirelessIn* belowP = AddIn(AddModule(p), "x");
    CInstModule* sibling = AddModule(g);
    CInstWirelessIn* inSibling = AddIn(sibling, "x");
    CInstWirelessIn* belowSibling = AddIn(AddModule(sibling), "x");

    EXPECT_TRUE(t->IsModuleMode());
    EXPECT_EQ(t->GetName(), "Module Wireless Output");
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(t), List({inSibling, belowSibling}));
    for (CInstWirelessIn* r : {inG, inP, belowP})
        EXPECT_EQ(r->GetTransmitterCount(), 0);

    // In the top module, which has no parent, it pairs with nothing.
    CInstWirelessOut* top = AddOut(Root(), "x", CT_FLOAT, TypeId::ModuleWirelessOut);
    engine.RelinkWireless();
    EXPECT_EQ(top->GetReceiverCount(), 0);
}

TEST_F(WirelessPairingTest, AnInnerTransmitterServesTheModulesBelowItsOwn)
{
    // A holds "x"; its sub-module B holds "x" and a receiver; B's sub-module C a receiver.
    CInstModule* a = AddModule();
    CInstWirelessOut* outer = AddOut(a, "x");
    CInstModule* b = AddModule(a);
    CInstWirelessOut* inner = AddOut(b, "x");
    CInstWirelessIn* rb = AddIn(b, "x");
    CInstWirelessIn* rc = AddIn(AddModule(b), "x");
    // A transmitter of another label does not shadow.
    CInstWirelessOut* other = AddOut(a, "y");
    AddOut(b, "z");
    CInstWirelessIn* ry = AddIn(AddModule(b), "y");

    engine.RelinkWireless();
    EXPECT_EQ(Receivers(outer), List({rb}));
    EXPECT_EQ(Receivers(inner), List({rc}));
    EXPECT_EQ(Transmitters(rc), List({inner}));
    EXPECT_EQ(Receivers(other), List({ry}));
}

TEST_F(WirelessPairingTest, ASubModuleHoldingAModuleWirelessOutputServesItsSiblings)
{
    CInstModule* x = AddModule();
    CInstWirelessOut* outer = AddOut(x, "x");
    CInstModule* m = AddModule(x);
    CInstWirelessIn* rm = AddIn(m, "x");
    CInstModule* s1 = AddModule(m);
    CInstWirelessOut* module419 = AddOut(s1, "x", CT_FLOAT, TypeId::ModuleWirelessOut);
    CInstWirelessIn* rs1 = AddIn(s1, "x");
    CInstWirelessIn* belowS1 = AddIn(AddModule(s1), "x");
    CInstModule* s2 = AddModule(m);
    CInstWirelessIn* rs2 = AddIn(s2, "x");

    EXPECT_TRUE(m->SubModuleHasModuleTransmitter(outer));
    EXPECT_TRUE(s1->HasModuleTransmitter());
    EXPECT_FALSE(m->HasModuleTransmitter());
    engine.RelinkWireless();
    // The outer one takes M's own receivers and enters only S1, where it stops at S1's own.
    EXPECT_EQ(Receivers(outer), List({rm, rs1}));
    EXPECT_EQ(Receivers(module419), List({rs2}));
    EXPECT_EQ(belowS1->GetTransmitterCount(), 0);
}

TEST_F(WirelessPairingTest, AReceiverTakesEveryTransmitterThatReachesItInRelinkOrder)
{
    // A Wireless Output in P, and a Module Wireless Output in P's sub-module S, both reach the
    // receiver in S's sibling Q.
    CInstModule* p = AddModule();
    CInstWirelessOut* first = AddOut(p, "x");
    CInstWirelessOut* second = AddOut(AddModule(p), "x", CT_FLOAT, TypeId::ModuleWirelessOut);
    CInstWirelessIn* r = AddIn(AddModule(p), "x");
    engine.RelinkWireless();
    EXPECT_EQ(Transmitters(r), List({first, second}));
    // Relinking again, by the engine or without clearing, leaves one pairing each.
    engine.RelinkWireless();
    first->Relink();
    second->Relink();
    EXPECT_EQ(Transmitters(r), List({first, second}));
    EXPECT_EQ(Receivers(first), List({r}));
}

TEST_F(WirelessPairingTest, ViewReceiversTakeTheirLayerOrderFromTheirStoredOrder)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "", CT_VIEW);
    CInstWirelessIn* r1 = AddIn(AddModule(a), "", CT_VIEW);
    CInstWirelessIn* r2 = AddIn(AddModule(a), "", CT_VIEW);
    CInstWirelessIn* fresh = AddIn(AddModule(a), "", CT_VIEW);
    r1->SetOrder(5);
    r2->SetOrder(2);
    engine.RelinkWireless();
    // Ascending by order, a new receiver (-1) first; then numbered 0, 1, 2.
    EXPECT_EQ(Receivers(t), List({fresh, r2, r1}));
    EXPECT_EQ(fresh->GetOrder(), 0);
    EXPECT_EQ(r2->GetOrder(), 1);
    EXPECT_EQ(r1->GetOrder(), 2);
    EXPECT_TRUE(t->IsOrderZero(fresh));
    EXPECT_TRUE(t->IsLastReceiver(r1));
    EXPECT_FALSE(t->IsLastReceiver(r2));
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(t), List({fresh, r2, r1}));

    // Other types keep walk order and leave the orders alone.
    CInstModule* b = AddModule();
    CInstWirelessOut* f = AddOut(b, "f");
    CInstWirelessIn* f1 = AddIn(AddModule(b), "f");
    CInstWirelessIn* f2 = AddIn(AddModule(b), "f");
    f1->SetOrder(9);
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(f), List({f1, f2}));
    EXPECT_EQ(f1->GetOrder(), 9);
    EXPECT_EQ(f2->GetOrder(), -1);
}

TEST_F(WirelessPairingTest, MoveReceiverChangesTheLayerOrderOnlyForAValidNewPlace)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "", CT_VIEW);
    CInstWirelessIn* r0 = AddIn(AddModule(a), "", CT_VIEW);
    CInstWirelessIn* r1 = AddIn(AddModule(a), "", CT_VIEW);
    CInstWirelessIn* r2 = AddIn(AddModule(a), "", CT_VIEW);
    CInstWirelessIn* stranger = AddIn(Root(), "", CT_VIEW);
    engine.RelinkWireless();
    ASSERT_EQ(Receivers(t), List({r0, r1, r2}));

    struct Case {
        CInstWirelessIn* receiver;
        int position;
    };
    const Case noChange[] = {{r1, 1}, {r1, -1}, {r1, 3}, {r1, 7}, {stranger, 0}, {nullptr, 0}};
    for (const Case& c : noChange) {
        SCOPED_TRACE(c.position);
        t->MoveReceiver(c.receiver, c.position);
        EXPECT_EQ(Receivers(t), List({r0, r1, r2}));
        EXPECT_EQ(r0->GetOrder(), 0);
        EXPECT_EQ(r2->GetOrder(), 2);
    }
    EXPECT_EQ(stranger->GetTransmitterCount(), 0);

    t->MoveReceiver(r0, 2);
    EXPECT_EQ(Receivers(t), List({r1, r2, r0}));
    EXPECT_EQ(r0->GetOrder(), 2);
    EXPECT_EQ(r1->GetOrder(), 0);
    EXPECT_TRUE(t->IsLastReceiver(r0));
    // The order survives a relink.
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(t), List({r1, r2, r0}));

    // A single receiver never moves; without receivers the last is the unnumbered one.
    CInstModule* b = AddModule();
    CInstWirelessOut* single = AddOut(b, "s", CT_VIEW);
    CInstWirelessIn* only = AddIn(AddModule(b), "s", CT_VIEW);
    engine.RelinkWireless();
    single->MoveReceiver(only, 0);
    only->SetOrder(4);
    single->MoveReceiver(only, 0);
    EXPECT_EQ(only->GetOrder(), 4);
    CInstWirelessOut* lonely = AddOut(b, "none", CT_VIEW);
    CInstWirelessIn* unnumbered = AddIn(b, "other", CT_VIEW);
    EXPECT_TRUE(lonely->IsLastReceiver(unnumbered));
    unnumbered->SetOrder(0);
    EXPECT_FALSE(lonely->IsLastReceiver(unnumbered));
}

TEST_F(WirelessPairingTest, GuiAutoLinksPairEachModuleWithTheNearestEnclosingPanel)
{
    CWirelessAutoLinkMaker maker;
    Root()->EnableGuiAutoLink();
    CInstModule* p = AddModule();
    p->EnableGuiAutoLink();
    CInstModule* s = AddModule(p);
    s->EnableGuiAutoLink();
    CInstWirelessIn* user = AddIn(p, "", CT_VIEW);  // a user's receiver in P
    ASSERT_NE(s->GetGuiAutoLinkReceiver(), nullptr);

    engine.RelinkWireless();
    CInstWirelessOut* rootOut = Root()->GetGuiAutoLinkTransmitter();
    CInstWirelessOut* pOut = p->GetGuiAutoLinkTransmitter();
    // P, whose receiver the root's panel took, is not entered by it: its own panel serves S.
    EXPECT_EQ(Receivers(rootOut), List({p->GetGuiAutoLinkReceiver(), user}));
    EXPECT_EQ(Transmitters(s->GetGuiAutoLinkReceiver()), List({pOut}));
    EXPECT_TRUE(Root()->HasMatchingTransmitter(pOut));

    // A paste relinks the pasted tree only, without clearing first.
    engine.UnlinkWireless();
    p->RelinkWireless();
    EXPECT_EQ(Transmitters(s->GetGuiAutoLinkReceiver()), List({pOut}));
    EXPECT_EQ(p->GetGuiAutoLinkReceiver()->GetTransmitterCount(), 0);

    // With P's auto-link off, the root's panel goes down to S.
    p->GetGuiAutoLink()->Enable(false);
    EXPECT_EQ(p->GetGuiAutoLinkTransmitter(), nullptr);
    EXPECT_EQ(p->GetGuiAutoLinkReceiver(), nullptr);
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(rootOut), List({s->GetGuiAutoLinkReceiver(), user}));
}

TEST_F(WirelessPairingTest, TheWalkEntersPropertiesPanels)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "x");
    CInstModule* b = AddModule(a);
    auto* owner = Place<CPanelComponent>(b, floatSourceSymbol.get());
    CInstModule* panel = new CInstModule(&engine, nullptr, GetSymbol(TypeId::Module), 0, 0);
    owner->m_helper = new CPropertiesHelper(owner, panel, 0);
    auto* inPanel = static_cast<CInstWirelessIn*>(panel->CreateInst(&engine, panel, TypeId::WirelessIn, 0, 0));
    inPanel->SetCaption("x");
    inPanel->SetOutputType(0, CT_FLOAT);
    panel->GetSchematic()->AddComponent(inPanel);
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(t), List({inPanel}));
}

TEST_F(WirelessPairingTest, TransmittersKeepTheEngineListsOnceAndLeaveThemWhenTakenOut)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "x");
    CInstWirelessIn* r = AddIn(AddModule(a), "x");
    EXPECT_EQ(engine.m_trackedComponents.Find(t), 0);
    t->Register();
    t->Register();
    EXPECT_EQ(engine.m_wirelessOuts.GetSize(), 1);
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 1);

    engine.RelinkWireless();
    ASSERT_EQ(r->GetTransmitterCount(), 1);
    a->GetSchematic()->RemoveComponent(t);  // Disconnect: leaves both lists, unpairs
    EXPECT_EQ(engine.m_wirelessOuts.GetSize(), 0);
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 0);
    EXPECT_EQ(r->GetTransmitterCount(), 0);
    a->GetSchematic()->InsertComponent(t);  // Reconnect: back in, paired at the next relink
    EXPECT_EQ(engine.m_wirelessOuts.Vector(), List({t}));
    engine.Recompile(false, true, false);
    EXPECT_EQ(Receivers(t), List({r}));

    // A module taken out takes its transmitters out of the lists and puts them back.
    Root()->GetSchematic()->RemoveComponent(a);
    EXPECT_EQ(engine.m_wirelessOuts.GetSize(), 0);
    EXPECT_EQ(r->GetTransmitterCount(), 0);
    Root()->GetSchematic()->InsertComponent(a);
    EXPECT_EQ(engine.m_wirelessOuts.Vector(), List({t}));
}

TEST_F(WirelessPairingTest, AReceiverTakenOutAndPutBackKeepsItsLayer)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "", CT_VIEW);
    CInstModule* b = AddModule(a);
    CInstWirelessIn* r0 = AddIn(b, "", CT_VIEW);
    CInstWirelessIn* r1 = AddIn(AddModule(a), "", CT_VIEW);
    CInstWirelessIn* r2 = AddIn(AddModule(a), "", CT_VIEW);
    engine.RelinkWireless();
    ASSERT_EQ(r0->GetOrder(), 0);

    b->GetSchematic()->RemoveComponent(r0);  // keeps its data
    EXPECT_EQ(Transmitters(r0), List({t}));
    b->GetSchematic()->InsertComponent(r0);
    EXPECT_EQ(Receivers(t), List({r0, r1, r2}));

    // Removed while a relink runs: unpaired, and paired again by the next relink.
    b->GetSchematic()->RemoveComponent(r0);
    engine.RelinkWireless();
    EXPECT_EQ(Receivers(t), List({r1, r2}));
    EXPECT_EQ(r1->GetOrder(), 0);
    b->GetSchematic()->InsertComponent(r0);
    EXPECT_EQ(r0->GetTransmitterCount(), 0);
    engine.RelinkWireless();
    // Its old order 0 ties with r1's new one: equal orders keep walk order.
    EXPECT_EQ(Receivers(t), List({r0, r1, r2}));
}

TEST_F(WirelessPairingTest, OneTransmitterLeavingKeepsTheOthersPairing)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t1 = FloatTransmitter(a, "x", 1.5f);
    CInstWirelessOut* t2 = FloatTransmitter(a, "x", 2.0f);
    CInstWirelessIn* r = AddIn(AddModule(a), "x");
    engine.RelinkWireless();
    ASSERT_FLOAT_EQ(r->R2L_GetFloat(engine.NewCallId(), 0), 3.5f);

    t1->ClearReceivers();
    EXPECT_EQ(Transmitters(r), List({t2}));
    EXPECT_EQ(Receivers(t2), List({r}));
    EXPECT_FLOAT_EQ(r->R2L_GetFloat(engine.NewCallId(), 0), 2.0f);
    engine.UnlinkWireless();
    EXPECT_EQ(r->GetTransmitterCount(), 0);
    EXPECT_EQ(t2->GetReceiverCount(), 0);
}

// Under AddressSanitizer these fail at the first use of a component that has gone.
TEST_F(WirelessPairingTest, DestroyingEitherSideLeavesNoPointerToIt)
{
    CInstModule* a = AddModule();
    CInstModule* b = AddModule(a);
    // Two transmitters outside any schematic, destroyed directly.
    auto* t1 = new CInstWirelessOut(&engine, a, GetSymbol(TypeId::WirelessOut), 0, 0);
    auto* t2 = new CInstWirelessOut(&engine, a, GetSymbol(TypeId::WirelessOut), 0, 0);
    auto* r = new CInstWirelessIn(&engine, b, GetSymbol(TypeId::WirelessIn), 0, 0);
    ASSERT_TRUE(t1->AddReceiver(r));
    ASSERT_TRUE(t2->AddReceiver(r));
    ASSERT_EQ(Transmitters(r), List({t1, t2}));

    delete t1;
    EXPECT_EQ(Transmitters(r), List({t2}));
    EXPECT_EQ(engine.m_wirelessOuts.Vector(), List({t2}));
    t2->L2R_TriggerId(engine.NewCallId(), 0);
    r->R2L_GetFloat(engine.NewCallId(), 0);
    delete r;
    EXPECT_EQ(t2->GetReceiverCount(), 0);
    t2->L2R_TriggerId(engine.NewCallId(), 0);
    engine.RelinkWireless();
    delete t2;
    EXPECT_EQ(engine.m_wirelessOuts.GetSize(), 0);
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 0);

    // The receiver first: both transmitters lose it.
    t1 = new CInstWirelessOut(&engine, a, GetSymbol(TypeId::WirelessOut), 0, 0);
    t2 = new CInstWirelessOut(&engine, a, GetSymbol(TypeId::WirelessOut), 0, 0);
    r = new CInstWirelessIn(&engine, b, GetSymbol(TypeId::WirelessIn), 0, 0);
    r->AddTransmitter(t1);
    r->AddTransmitter(t2);
    EXPECT_EQ(Receivers(t1), List({r}));
    delete r;
    EXPECT_EQ(t1->GetReceiverCount(), 0);
    EXPECT_EQ(t2->GetReceiverCount(), 0);
    engine.RelinkWireless();
    delete t1;
    delete t2;
}

// Triggers and reads cross the pairings on another thread (as MIDI input sends them) while
// the GUI thread relinks: under AddressSanitizer a list moved under a reader shows.
TEST_F(WirelessPairingTest, MessagesCrossPairingsWhileTheGuiThreadRelinks)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t1 = FloatTransmitter(a, "x", 1.5f);
    FloatTransmitter(a, "x", 2.0f);
    std::vector<CInstWirelessIn*> receivers;
    for (int k = 0; k < 8; ++k) {
        CInstModule* holder = AddModule(a);
        receivers.push_back(AddIn(holder, "x"));
        Wire(holder, receivers.back(), 0, Place<CInstCustom>(holder, valueSinkSymbol.get()), 0);
    }
    engine.RelinkWireless();

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    float unexpected = 0.0f;
    std::thread worker([&] {
        while (!stop) {
            t1->L2R_TriggerId(engine.NewCallId(), 0);
            const float v = receivers[3]->R2L_GetFloat(engine.NewCallId(), 0);
            if (v != 0.0f && v != 1.5f && v != 2.0f && v != 3.5f)
                unexpected = v;
            ++rounds;
        }
    });
    for (int k = 0; k < 200000 && (k < 2000 || rounds < 2000); ++k)
        engine.RelinkWireless();
    stop = true;
    worker.join();
    EXPECT_EQ(unexpected, 0.0f);
    EXPECT_GE(rounds, 2000);
    EXPECT_FLOAT_EQ(receivers[3]->R2L_GetFloat(engine.NewCallId(), 0), 3.5f);
}

TEST(WirelessEngineTest, AnEngineGoesDownWithItsPairingsAndATransmitterOutsideItsDesign)
{
    CInstWirelessOut* stray = nullptr;
    {
        CSynth engine;
        CInstModule* root = engine.m_pRootModule;
        CInstModule* a = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 0, 0));
        root->GetSchematic()->AddComponent(a);
        for (int k = 0; k < 3; ++k) {
            a->GetSchematic()->AddComponent(a->CreateInst(&engine, a, TypeId::WirelessOut, 0, 0));
            CInstModule* sub = static_cast<CInstModule*>(a->CreateInst(&engine, a, TypeId::Module, 0, 0));
            a->GetSchematic()->AddComponent(sub);
            sub->GetSchematic()->AddComponent(sub->CreateInst(&engine, sub, TypeId::WirelessIn, 0, 0));
        }
        // Made with the engine but held outside the design, beyond the engine's life.
        stray = new CInstWirelessOut(&engine, nullptr, GetSymbol(TypeId::WirelessOut), 0, 0);
        engine.RelinkWireless();
        EXPECT_EQ(engine.m_wirelessOuts.GetSize(), 4);
    }
    delete stray;
}
