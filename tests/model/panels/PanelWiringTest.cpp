// Front-panel wiring between modules: the GUI and properties auto-links (hidden GUI, hidden
// wireless pair, suspension by a user's GUI, record) and the "To Child MGUIs" / "To Parent
// MGUI" pair.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/graphics/drawing/InstToParentMGUI.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "model/panels/PropertiesHelper.h"
#include "model/factory/TypeIds.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/Threads.h"
#include "platform/Archive.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace modeltest {
namespace {

class PanelWiringTest : public ModuleGuiFixture {
protected:
    bool Registered(CInstWirelessOut* t)
    {
        return engine.m_wirelessOuts.Find(t) >= 0;
    }
    // A probe fed by the GUI's View output, with its colour and cursor.
    CViewProbe* ProbeOf(CInstCustom* gui, gdip::ARGB colour, int cursor)
    {
        auto* module = static_cast<CInstModule*>(gui->GetParent());
        CViewProbe* p = AddProbe(module, gui);
        p->m_colour = gdip::Color(colour);
        p->m_cursor = cursor;
        return p;
    }
};

TEST_F(PanelWiringTest, AUserGuiSuspendsTheAutoLinkAndItsRemovalResumesIt)
{
    CInstModule* m = AddModule();
    m->EnableGuiAutoLink();
    ASSERT_TRUE(m->IsGuiAutoLinkOn());
    CModuleAutoLink* autoLink = m->GetGuiAutoLink();
    CInstCustom* hidden = autoLink->GetHiddenGui();
    EXPECT_EQ(m->GetShownGui(), hidden);
    EXPECT_EQ(m->GetKeptModuleGui(), hidden);
    EXPECT_EQ(m->GetSchematic()->GetLinkCount(), 0);  // the hidden links stay out of it
    EXPECT_EQ(m->GetSchematic()->GetComponentCount(), 0);
    EXPECT_TRUE(Registered(autoLink->GetHiddenTransmitter()));
    EXPECT_EQ(ModuleGuiOf(hidden)->GetMouseMovesDefault(), 1);
    EXPECT_EQ(hidden->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(hidden->GetOutput(0)->GetLinkCount(), 1);

    CInstModuleGui* user = AddGui(m);
    EXPECT_FALSE(autoLink->IsOn());
    EXPECT_TRUE(autoLink->IsSuspended());
    EXPECT_FALSE(Registered(autoLink->GetHiddenTransmitter()));
    EXPECT_EQ(hidden->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(m->GetShownGui(), user);
    EXPECT_EQ(m->GetGuiCount(), 1);

    m->GetSchematic()->RemoveComponent(user);
    delete user;
    EXPECT_TRUE(autoLink->IsOn());
    EXPECT_FALSE(autoLink->IsSuspended());
    EXPECT_TRUE(Registered(autoLink->GetHiddenTransmitter()));
    EXPECT_EQ(m->GetShownGui(), hidden);
    EXPECT_EQ(hidden->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(m->GetSchematic()->GetLinkCount(), 0);

    // Switching it on again while on only clears the suspended byte; off, then on by hand.
    autoLink->Enable(true);
    EXPECT_TRUE(autoLink->IsOn());
    autoLink->Enable(false);
    EXPECT_FALSE(autoLink->IsSuspended());
    EXPECT_EQ(m->GetShownGui(), nullptr);
    m->EnableGuiAutoLink();
    EXPECT_EQ(m->GetShownGui(), hidden);

    // The properties auto-link and a user's properties GUI do the same.
    m->EnablePropertiesAutoLink();
    CModuleAutoLink* properties = m->GetPropertiesAutoLink();
    ASSERT_TRUE(properties && properties->IsOn());
    EXPECT_EQ(properties->GetHiddenTransmitter()->GetCaption(), CString("Properties"));
    EXPECT_EQ(m->GetShownGui(), hidden);  // a properties GUI does not displace the front panel
    CInstModulePropertiesGui* userProperties = AddPropertiesGui(m);
    EXPECT_TRUE(properties->IsSuspended());
    EXPECT_TRUE(autoLink->IsOn());
    userProperties->Disconnect();
    EXPECT_TRUE(properties->IsOn());
    m->GetSchematic()->RemoveComponent(userProperties);
    delete userProperties;
}

// With two user GUIs the auto-link stays suspended until the last of them has gone.
TEST_F(PanelWiringTest, TheAutoLinkResumesOnlyWhenNoUserGuiIsLeft)
{
    CInstModule* m = AddModule();
    m->EnableGuiAutoLink();
    CModuleAutoLink* autoLink = m->GetGuiAutoLink();
    CInstModuleGui* a = AddGui(m);
    CInstModuleGui* b = AddGui(m);
    b->Disconnect();
    EXPECT_FALSE(autoLink->IsOn());
    EXPECT_TRUE(autoLink->IsSuspended());
    EXPECT_EQ(m->CountModuleGuis(), 1);
    EXPECT_EQ(m->FindModuleGui(), a);
    a->Disconnect();
    EXPECT_TRUE(autoLink->IsOn());
    EXPECT_EQ(m->GetShownGui(), autoLink->GetHiddenGui());

    // The properties auto-link likewise.
    m->EnablePropertiesAutoLink();
    CModuleAutoLink* properties = m->GetPropertiesAutoLink();
    CInstModulePropertiesGui* p1 = AddPropertiesGui(m);
    CInstModulePropertiesGui* p2 = AddPropertiesGui(m);
    p1->Disconnect();
    EXPECT_FALSE(properties->IsOn());
    p2->Disconnect();
    EXPECT_TRUE(properties->IsOn());
    for (CInstCustom* c : std::initializer_list<CInstCustom*>{a, b, p1, p2}) {
        m->GetSchematic()->RemoveComponent(c);
        delete c;
    }
    EXPECT_TRUE(autoLink->IsOn());
    EXPECT_TRUE(properties->IsOn());
}

// Made switched off (a record read into a module with its own GUI), the auto-link leaves
// the module's panel alone.
TEST_F(PanelWiringTest, AnAutoLinkMadeOffLeavesThePanelAlone)
{
    CInstModule* m = AddModule();
    CInstModuleGui* user = AddGui(m);
    std::unique_ptr<CModuleAutoLink> autoLink(CreateGuiAutoLink(m, false));
    ASSERT_TRUE(autoLink);
    EXPECT_FALSE(autoLink->IsOn());
    EXPECT_EQ(m->GetShownGui(), user);
    EXPECT_EQ(m->GetGuiCount(), 1);
    EXPECT_FALSE(Registered(autoLink->GetHiddenTransmitter()));
    autoLink.reset();
    EXPECT_EQ(m->GetShownGui(), user);
}

// The GUI auto-link record: the hidden GUI's record and the s16 order (read from version 61).
TEST_F(PanelWiringTest, TheAutoLinkRecord)
{
    CInstModule* m = AddModule();
    m->EnableGuiAutoLink();
    CModuleAutoLink* autoLink = m->GetGuiAutoLink();
    autoLink->GetHiddenReceiver()->SetOrder(3);
    ModuleGuiOf(autoLink->GetHiddenGui())->SetPanelPosition(2.5f, 4.0f);
    const std::vector<BYTE> expected = FromHex(zvtest::RunPython(
        "import struct\nprint((struct.pack('<ffiiBB', 2.5, 4.0, 6, 3, 15, 1) + struct.pack('<h', 3)).hex())"));
    EXPECT_EQ(Store([&](CArchive& ar) { autoLink->SaveBin(ar); }), expected);

    CInstModule* other = AddModule();
    other->EnableGuiAutoLink();
    CModuleAutoLink* read = other->GetGuiAutoLink();
    EXPECT_EQ(Load(expected, [&](CArchive& ar) { read->LoadBin(ar, 60); }), 2);
    EXPECT_EQ(read->GetHiddenReceiver()->GetOrder(), -1);
    EXPECT_EQ(Load(expected, [&](CArchive& ar) { read->LoadBin(ar, 61); }), 0);
    EXPECT_EQ(read->GetHiddenReceiver()->GetOrder(), 3);
    EXPECT_EQ(ModuleGuiOf(read->GetHiddenGui())->GetPanelX(), 2.5f);

    // In the Module record: byte 1 and the record while on; a suspended one writes 0 only,
    // and the whole module reads back with its auto-link on.
    std::vector<BYTE> on = Store([&](CArchive& ar) { m->SaveBin(ar); });
    CInstModule* copy = AddModule();
    EXPECT_EQ(Load(on, [&](CArchive& ar) {
                  short type = 0;
                  ar >> type;
                  copy->LoadBin(ar, 80);
              }),
              0);
    ASSERT_TRUE(copy->IsGuiAutoLinkOn());
    EXPECT_EQ(copy->GetGuiAutoLink()->GetHiddenReceiver()->GetOrder(), 3);
    EXPECT_EQ(copy->GetShownGui(), copy->GetGuiAutoLinkGui());
    AddGui(m);
    std::vector<BYTE> off = Store([&](CArchive& ar) { m->SaveBin(ar); });
    EXPECT_LT(off.size(), on.size() + 40);  // the user's GUI record is in; the auto-link's is not
    CInstModule* copy2 = AddModule();
    Load(off, [&](CArchive& ar) {
        short type = 0;
        ar >> type;
        copy2->LoadBin(ar, 80);
    });
    EXPECT_FALSE(copy2->IsGuiAutoLinkOn());
    EXPECT_EQ(copy2->GetGuiAutoLink(), nullptr);
}

// A and P and P's sub-module S all have their GUI auto-link on: S's hidden receiver takes P's
// hidden transmitter (not A's), P's takes A's.
TEST_F(PanelWiringTest, AutoLinksPairWithTheNearestEnclosingPanel)
{
    CInstModule* a = AddModule();
    CInstModule* p = AddModule(a);
    CInstModule* s = AddModule(p);
    for (CInstModule* m : {a, p, s})
        m->EnableGuiAutoLink();
    engine.RelinkWireless();
    EXPECT_EQ(Transmitters(s->GetGuiAutoLinkReceiver()),
              std::vector<CInstWirelessOut*>{p->GetGuiAutoLinkTransmitter()});
    EXPECT_EQ(Transmitters(p->GetGuiAutoLinkReceiver()),
              std::vector<CInstWirelessOut*>{a->GetGuiAutoLinkTransmitter()});
    EXPECT_TRUE(Transmitters(a->GetGuiAutoLinkReceiver()).empty());
}

// Sibling panels: the receiver with the higher order draws last and gets the mouse and the
// cursor query first.
TEST_F(PanelWiringTest, SiblingOrderSetsDrawOrderAndMousePriority)
{
    CInstModule* p = AddModule();
    CInstModule* s1 = AddModule(p);
    CInstModule* s2 = AddModule(p);
    for (CInstModule* m : {p, s1, s2})
        m->EnableGuiAutoLink();
    s1->GetGuiAutoLinkReceiver()->SetOrder(1);
    s2->GetGuiAutoLinkReceiver()->SetOrder(0);
    engine.RelinkWireless();
    ASSERT_EQ(Receivers(p->GetGuiAutoLinkTransmitter()),
              (std::vector<CInstWirelessIn*>{s2->GetGuiAutoLinkReceiver(), s1->GetGuiAutoLinkReceiver()}));
    CViewProbe* top = ProbeOf(s1->GetGuiAutoLinkGui(), 0xFF00FF00, 11);
    CViewProbe* below = ProbeOf(s2->GetGuiAutoLinkGui(), 0xFF0000FF, 22);

    auto* panel = ModuleGuiOf(p->GetGuiAutoLinkGui());
    gdip::Bitmap image(60, 40);
    gdip::Graphics graphics(&image);
    panel->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(below->m_drawIds.size(), 1u);
    EXPECT_EQ(top->m_drawIds.size(), 1u);
    EXPECT_EQ(Pixel(image, 5, 5).GetValue(), 0xFF00FF00u);

    CMouseMsg msg = Mouse(kMouseLeftDown, 0.5f, 0.5f);
    panel->GetOutput(0)->L2R_MouseEvent(engine.NewCallId(), &msg);
    EXPECT_EQ(top->m_log.size(), 1u);
    EXPECT_TRUE(below->m_log.empty());
    EXPECT_EQ(panel->GetPanelCursor(0.5f, 0.5f), 11);
}

// "To Child MGUIs" reaches only the sub-modules whose Module GUI a "To Parent MGUI" feeds;
// hit tests stop at the first true answer, the mouse goes last to first; a "To Parent MGUI"
// that goes away is forgotten.
TEST_F(PanelWiringTest, ToChildMguisReachesThePanelsFedByToParentMgui)
{
    CInstModule* p = AddModule();
    CInstModuleGui* g = AddGui(p);
    auto* toChild = Make<CInstToChildMguis>(p, TypeId::ToChildMguis);
    Wire(p, g, 0, toChild, 0);
    EXPECT_EQ(p->GetToChildMguis(), toChild);
    EXPECT_EQ(g->FindToChildMguis(), toChild);

    std::vector<CInstModule*> subs;
    std::vector<CViewProbe*> probes;
    for (int k = 0; k < 3; ++k) {
        CInstModule* s = AddModule(p);
        CInstModuleGui* sg = AddGui(s);
        if (k != 1) {
            auto* toParent = Make<CInstToParentMGUI>(s, TypeId::ToParentMGUI);
            Wire(s, toParent, 0, sg, 0);
            EXPECT_EQ(sg->GetToParentMgui(), toParent);
        }
        subs.push_back(s);
        probes.push_back(ProbeOf(sg, 0xFF00FF00 + k, k));
    }
    gdip::Bitmap image(60, 40);
    gdip::Graphics graphics(&image);
    g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(probes[0]->m_drawIds.size(), 1u);
    EXPECT_TRUE(probes[1]->m_drawIds.empty());
    EXPECT_EQ(probes[2]->m_drawIds.size(), 1u);
    EXPECT_EQ(toChild->GetCollectedCount(), 2);

    EXPECT_TRUE(g->HitTestPanel(0.5f, 0.5f));
    EXPECT_EQ(probes[0]->m_log.size(), 1u);
    EXPECT_TRUE(probes[2]->m_log.empty());
    probes[0]->m_log.clear();
    CMouseMsg msg = Mouse(kMouseLeftDown, 0.5f, 0.5f);
    g->GetOutput(0)->L2R_MouseEvent(engine.NewCallId(), &msg);
    EXPECT_EQ(probes[2]->m_log.size(), 1u);
    EXPECT_TRUE(probes[0]->m_log.empty());

    // Requests go back up through the serving "To Child MGUIs" to the enclosing GUI.
    auto* subGui = ModuleGuiOf(subs[0]->FindModuleGui());
    gdip::RectF* area = subGui->GetInput(0)->R2L_GetViewArea(engine.NewCallId());
    float v[4];
    g->GetViewArea(v[0], v[1], v[2], v[3]);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->Equals(gdip::RectF(0, 0, v[2], v[3])));

    // The third sub-module goes: the collection is emptied and gathered again without it.
    p->GetSchematic()->RemoveComponent(subs[2]);
    delete subs[2];
    EXPECT_EQ(toChild->GetCollectedCount(), 0);
    g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(toChild->GetCollectedCount(), 1);
    EXPECT_EQ(probes[0]->m_drawIds.size(), 2u);
    // A compile empties it too.
    p->AfterCompile();
    EXPECT_EQ(toChild->GetCollectedCount(), 0);
    toChild->Disconnect();
    EXPECT_EQ(p->GetToChildMguis(), nullptr);
    toChild->Reconnect();
    EXPECT_EQ(p->GetToChildMguis(), toChild);
}

// Nested panels: S's Module GUI is fed by a "To Parent MGUI" and feeds S's own "To Child
// MGUIs". Requests from S's panel go up to P's panel, not round S's own collector.
TEST_F(PanelWiringTest, ToParentMguiRequestsGoToTheCollectorAboveItsModule)
{
    CInstModule* p = AddModule();
    CInstModuleGui* g = AddGui(p);
    g->SetBodySizeValue(30, 20);
    p->Relayout();
    auto* toChild = Make<CInstToChildMguis>(p, TypeId::ToChildMguis);
    Wire(p, g, 0, toChild, 0);
    CInstModule* s = AddModule(p);
    CInstModuleGui* sg = AddGui(s);
    auto* toParent = Make<CInstToParentMGUI>(s, TypeId::ToParentMGUI);
    Wire(s, toParent, 0, sg, 0);
    auto* sToChild = Make<CInstToChildMguis>(s, TypeId::ToChildMguis);
    Wire(s, sg, 0, sToChild, 0);
    ASSERT_EQ(sg->FindToChildMguis(), sToChild);

    gdip::RectF* area = sg->GetInput(0)->R2L_GetViewArea(engine.NewCallId());
    float v[4];
    g->GetViewArea(v[0], v[1], v[2], v[3]);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->Equals(gdip::RectF(0, 0, v[2], v[3])));
    // A redraw request ends (it used to come round to S's panel without end).
    gdip::Region region(gdip::RectF(0, 0, 1, 1));
    sg->R2L_InvalidateRegion(engine.NewCallId(), &region, 0);
    // S's own collector still serves S's sub-modules.
    CInstModule* inner = AddModule(s);
    auto* innerToParent = Make<CInstToParentMGUI>(inner, TypeId::ToParentMGUI);
    Wire(inner, innerToParent, 0, AddGui(inner), 0);
    EXPECT_EQ(inner->FindGuiSource(), sToChild);
    EXPECT_EQ(s->FindGuiSource(true), toChild);
}

// A schematic window that writes down which components it is asked to paint.
class CPanelPaintLog : public CSchematicWndFace {
public:
    std::vector<CInstCustom*> painted;
    void PaintComponentRect(CInstCustom* c, int, int, int, int) override { painted.push_back(c); }
    void PaintComponent(CInstCustom* c) override { painted.push_back(c); }
};

// P (in the top module) shows a Module GUI feeding its "To Child MGUIs"; S inside P hangs its
// panel below it through a "To Parent MGUI". A "Redraw" on S's panel has the window repaint
// P, whose panel holds S's; a capture taken on S's panel reaches P's GUI and is released
// again; the "To Parent MGUI" taken out by an edit and put back is collected and drawn again.
TEST_F(PanelWiringTest, ASubPanelBelowToParentMguiRepaintsCapturesAndComesBackAfterAnEdit)
{
    MarkGuiThread();
    CPanelPaintLog window;
    engine.m_pSchematicWnd = &window;
    engine.m_pCurrentModule = engine.m_pRootModule;
    CInstModule* p = AddModule();
    CInstModuleGui* g = AddGui(p);
    g->SetBodySizeValue(30, 20);
    p->Relayout();
    auto* toChild = Make<CInstToChildMguis>(p, TypeId::ToChildMguis);
    Wire(p, g, 0, toChild, 0);
    CInstModule* s = AddModule(p);
    CInstModuleGui* sg = AddGui(s);
    auto* toParent = Make<CInstToParentMGUI>(s, TypeId::ToParentMGUI);
    Wire(s, toParent, 0, sg, 0);
    CViewProbe* probe = ProbeOf(sg, 0xFF00FF00, 1);
    CInstCustom* redraw = Make<CInstCustom>(s, TypeId::Redraw);
    Wire(s, sg, 0, redraw, 0);

    redraw->L2R_TriggerId(engine.NewCallId(), 1);
    EXPECT_EQ(window.painted, std::vector<CInstCustom*>({p}));

    ASSERT_EQ(g->GetCaptureLink(), nullptr);
    probe->GetInput(0)->R2L_SetCapture(engine.NewCallId());
    EXPECT_NE(g->GetCaptureLink(), nullptr);
    probe->GetInput(0)->R2L_ReleaseCapture(engine.NewCallId());
    EXPECT_EQ(g->GetCaptureLink(), nullptr);

    gdip::Bitmap image(60, 40);
    gdip::Graphics graphics(&image);
    g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(probe->m_drawIds.size(), 1u);
    EXPECT_EQ(toChild->GetCollectedCount(), 1);

    s->GetSchematic()->RemoveComponent(toParent);
    EXPECT_EQ(toChild->GetCollectedCount(), 0);
    g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(probe->m_drawIds.size(), 1u) << "not drawn while the To Parent MGUI is out";
    window.painted.clear();
    redraw->L2R_TriggerId(engine.NewCallId(), 1);
    EXPECT_TRUE(window.painted.empty());

    ASSERT_TRUE(s->GetSchematic()->InsertComponent(toParent));
    g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(toChild->GetCollectedCount(), 1);
    EXPECT_EQ(probe->m_drawIds.size(), 2u);
    redraw->L2R_TriggerId(engine.NewCallId(), 1);
    EXPECT_EQ(window.painted, std::vector<CInstCustom*>({p}));
    engine.m_pSchematicWnd = nullptr;
    engine.m_pCurrentModule = nullptr;
}

// The layout access the properties helper uses: the panel's "Properties" receivers, the GUIs
// they feed, and each GUI's layout read and written back.
TEST_F(PanelWiringTest, ThePanelLayoutAccessFindsTheReceiversAndTheirGuis)
{
    CInstModule panel(&engine, nullptr, GetSymbol(TypeId::Module), 0, 0);
    CInstWirelessIn* receiver = AddIn(&panel, "Properties", CT_VIEW);
    CInstWirelessIn* other = AddIn(&panel, "Other", CT_VIEW);
    CInstModuleGui* gui = AddGui(&panel);
    Wire(&panel, receiver, 0, gui, 0);
    Wire(&panel, other, 0, AddGui(&panel), 0);
    CPanelLayoutAccess* access = GetGuiPanelLayoutAccess();
    CArrayT<CInstCustom*> receivers, guis;
    access->FindReceivers(&panel, receivers);
    access->FindGuis(&panel, engine.NewCallId(), guis);
    ASSERT_EQ(receivers.GetSize(), 1);
    EXPECT_EQ(receivers[0], receiver);
    ASSERT_EQ(guis.GetSize(), 1);
    EXPECT_EQ(guis[0], gui);
    EXPECT_EQ(receiver->GetTransmitterCount(), 0);  // the temporary transmitter is gone

    SPanelGuiLayout layout;
    layout.x = 3;
    layout.y = 4;
    layout.bodyWidth = 12;
    layout.bodyHeight = 9;
    layout.viewWidth = 5;
    layout.viewHeight = 2;
    access->SetLayout(gui, layout);
    const SPanelGuiLayout back = access->GetLayout(gui);
    EXPECT_EQ(back.x, 3.0f);
    EXPECT_EQ(back.bodyWidth, 12);
    EXPECT_EQ(back.viewWidth, 5.0f);
    EXPECT_EQ(back.viewHeight, 2.0f);
    access->SetOrder(receiver, 7);
    EXPECT_EQ(access->GetOrder(receiver), 7);
}

}  // namespace
}  // namespace modeltest
