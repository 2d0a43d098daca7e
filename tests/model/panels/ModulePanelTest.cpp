// The module body with the real panel GUIs: the frames the body and the GUI hand each other
// (clip, hit and cursor points), the animated switch through a window stand-in with the
// record and the clone after it, and the lifetimes of GUIs, auto-links and the "To Child
// MGUIs" / "To Parent MGUI" pair taken away in any order (run under AddressSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "components/graphics/drawing/InstToParentMGUI.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/ModuleAutoLink.h"
#include "engine/AppSettings.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "tests/model/SettingsScope.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"

namespace modeltest {
namespace {

// The window: the selection is the module at the zoom; repaints are counted.
class CWindowStandIn : public CSchematicWndFace {
public:
    CWindowStandIn(CInstModule* module, float zoom) : m_module(module), m_zoom(zoom) {}
    void GetSelectionClientRect(CRect& rect, bool withLinks) override
    {
        int x = 0, y = 0, w = 0, h = 0;
        m_module->GetRect(x, y, w, h, m_zoom);
        auto end = [](int from, int size) { return int(std::min<long long>((long long)from + size, INT_MAX - 16)); };
        rect = CRect(x, y, end(x, w), end(y, h));
        if (withLinks)
            rect.InflateRect(2, 2);
    }
    void GetClientRect(CRect& rect) override { rect = m_client; }
    void RedrawRect(const CRect&) override { ++m_repaints; }

    CInstModule* m_module;
    float m_zoom;
    CRect m_client{0, 0, 2000, 2000};
    int m_repaints = 0;
};

// A sub-module of the root (zoom 10) at grid (20, 10) showing a Module GUI with a body of
// 10 by 8 and the view (1, 1) 6 x 6; the probe paints and logs what reaches the chain.
class ModulePanelTest : public ModuleGuiFixture {
protected:
    ModulePanelTest()
    {
        Root()->SetZoom(10.0f);
        sub = AddModule();
        sub->SetPosition(20, 10, 10.0f);
        gui = AddGui(sub);
        gui->SetBodySizeValue(10, 8);
        sub->Relayout();
    }
    ~ModulePanelTest() override { engine.m_pSchematicWnd = nullptr; }

    static std::vector<float> View(CModulePanel* panel)
    {
        std::vector<float> v(4);
        panel->GetViewArea(v[0], v[1], v[2], v[3]);
        return v;
    }
    void Animate(CWindowStandIn& window)
    {
        engine.m_pSchematicWnd = &window;
        GetAppSettings().m_animateModules = true;
        GetAppSettings().m_moduleAnimationSpeed = 1;
    }
    // The module's record read back into a new module of the root.
    CInstModule* ReadBack(CInstModule* m)
    {
        std::vector<BYTE> bytes = Store([&](CArchive& ar) { m->SaveBin(ar); });
        CInstModule* copy = AddModule();
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
                      short type = 0;
                      ar >> type;
                      copy->LoadBin(ar, 80);
                  }),
                  0);
        return copy;
    }

    CSettingsScope settings;
    CInstModule* sub = nullptr;
    CInstModuleGui* gui = nullptr;
};

// The clip reaches the chain in the panel's pixels (the view's corner at pixel (210, 110));
// hit and cursor points reach it relative to the view's corner, subtracted once.
TEST_F(ModulePanelTest, TheBodyAndThePanelShareOneFrame)
{
    CViewProbe* probe = AddProbe(sub, gui);
    ASSERT_EQ(View(gui), (std::vector<float>{1, 1, 6, 6}));
    gdip::Bitmap image(400, 300);
    gdip::Graphics graphics(&image);
    gdip::RectF clip(220, 100, 100, 100);
    sub->Draw(&graphics, 10, nullptr, &clip);
    ASSERT_EQ(probe->m_clips.size(), 1u);
    EXPECT_TRUE(probe->m_clips[0].Equals(gdip::RectF(10, -10, 100, 100)));
    EXPECT_EQ(Pixel(image, 212, 112).GetValue(), 0xFFFF0000u);  // the cached panel, drawn in the view
    EXPECT_NE(Pixel(image, 208, 112).GetValue(), 0xFFFF0000u);

    EXPECT_TRUE(sub->HitEditArea(3.5f, 2.5f));
    EXPECT_EQ(sub->HitDragHandle(235, 125), 5);
    EXPECT_EQ(probe->m_log, (std::vector<std::string>{"hit 2.5 1.5", "cursor 2.5 1.5"}));
    // Outside the view the chain is not asked; no cursor from the chain is 0.
    EXPECT_FALSE(sub->HitEditArea(0.5f, 2.5f));
    EXPECT_EQ(sub->HitDragHandle(205, 125), 0);
    probe->m_cursor = -1;
    EXPECT_EQ(sub->HitDragHandle(235, 125), 0);
    EXPECT_EQ(probe->m_log.size(), 3u);
    EXPECT_TRUE(sub->PanelContains(probe));
}

// Animated: the opening properties panel pushes the module left out of a narrow window and
// closing gives it back; each GUI keeps its body and view. The record and the clone carry
// the panel mode of the switch.
TEST_F(ModulePanelTest, TheAnimatedSwitchKeepsBothPanelsAndTheRecordFollows)
{
    CInstModulePropertiesGui* properties = AddPropertiesGui(sub);
    properties->CInstGuiObject::SetViewArea(2, 2, 5, 3, true);
    const std::vector<float> front = View(gui), panel = View(properties);
    CWindowStandIn window(sub, 10.0f);
    window.m_client = CRect(0, 0, 300, 2000);
    Animate(window);

    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), properties);
    EXPECT_GT(window.m_repaints, 1);
    EXPECT_EQ(sub->GetPanelGuiWidth(), 20);
    EXPECT_EQ(View(properties), panel);
    EXPECT_EQ(sub->GetGridX(), 10);  // (20 + 20 + 1) x 10 + 2 reached past 300
    EXPECT_EQ(sub->GetPanelState(0), 10);

    CInstModule* copy = ReadBack(sub);
    EXPECT_TRUE(copy->IsPropertiesShown());
    EXPECT_EQ(copy->GetKeptModuleGui(), copy->FindModuleGui());
    EXPECT_EQ(copy->GetPanelState(0), 10);
    auto* clone = static_cast<CInstModule*>(sub->Clone(Root()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetShownGui(), clone->FindPropertiesGui());
    EXPECT_EQ(clone->GetKeptModuleGui(), clone->FindModuleGui());
    EXPECT_EQ(View(PanelOf(clone->GetShownGui())), panel);

    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), gui);
    EXPECT_EQ(sub->GetGridX(), 20);
    EXPECT_EQ(sub->GetPanelState(0), 0);
    EXPECT_EQ(gui->GetBodyWidth(), 10);
    EXPECT_EQ(gui->GetBodyHeight(), 8);
    EXPECT_EQ(View(gui), front);
    EXPECT_EQ(properties->GetBodyWidth(), 20);
    EXPECT_EQ(View(properties), panel);

    sub->ToggleFrontPanel();
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    EXPECT_EQ(sub->GetPanelGuiWidth(), 6);
    copy = ReadBack(sub);
    EXPECT_EQ(copy->GetShownGui(), nullptr);
    EXPECT_EQ(copy->GetKeptModuleGui(), nullptr);
    sub->ToggleFrontPanel();
    EXPECT_EQ(View(gui), front);
    copy = ReadBack(sub);
    EXPECT_EQ(copy->GetShownGui(), copy->FindModuleGui());
}

// A body size from a damaged record (a width near the int range, no height, so the step
// stays one square): the animation takes a bounded number of repaints and still ends at that
// width.
TEST_F(ModulePanelTest, AHugeBodyAnimatesInBoundedSteps)
{
    CInstModulePropertiesGui* properties = AddPropertiesGui(sub);
    properties->SetBodySizeValue(INT_MAX - 8, 0);
    CWindowStandIn window(sub, 10.0f);
    Animate(window);
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetPanelGuiWidth(), INT_MAX - 8);
    EXPECT_EQ(sub->GetPanelGuiHeight(), 2);  // what the connectors need
    EXPECT_LE(window.m_repaints, 2 * 256);
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetPanelGuiWidth(), 10);
    EXPECT_LE(window.m_repaints, 4 * 256);
}

// GUIs, auto-links and the "To Child MGUIs" / "To Parent MGUI" pair go away in different
// orders; what is left keeps working.
TEST_F(ModulePanelTest, PanelPartsGoAwayInAnyOrder)
{
    gdip::Bitmap image(400, 300);
    gdip::Graphics graphics(&image);
    auto remove = [](CInstCustom* c) {
        static_cast<CInstModule*>(c->GetParent())->GetSchematic()->RemoveComponent(c);
        delete c;
    };

    // The shown front panel, then the kept one under a shown properties panel.
    CInstModulePropertiesGui* properties = AddPropertiesGui(sub);
    remove(gui);
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    sub->Draw(&graphics, 10, nullptr, nullptr);
    gui = AddGui(sub);
    sub->ToggleProperties();
    ASSERT_EQ(sub->GetKeptModuleGui(), gui);
    remove(gui);
    EXPECT_EQ(sub->GetShownGui(), properties);
    EXPECT_EQ(sub->GetKeptModuleGui(), nullptr);
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    remove(properties);
    sub->ToggleFrontPanel();
    sub->Draw(&graphics, 10, nullptr, nullptr);

    // Paired auto-links: the inner module goes first, then the outer one.
    CInstModule* p = AddModule();
    CInstModule* s = AddModule(p);
    for (CInstModule* m : {p, s}) {
        m->EnableGuiAutoLink();
        m->EnablePropertiesAutoLink();
    }
    engine.RelinkWireless();
    ASSERT_EQ(Receivers(p->GetGuiAutoLinkTransmitter()).size(), 1u);
    remove(s);
    EXPECT_TRUE(Receivers(p->GetGuiAutoLinkTransmitter()).empty());
    p->Draw(&graphics, 10, nullptr, nullptr);
    s = AddModule(p);
    s->EnableGuiAutoLink();
    engine.RelinkWireless();
    remove(p);

    // The collector and the panels it collected, in both orders.
    for (bool collectorFirst : {true, false}) {
        SCOPED_TRACE(collectorFirst);
        CInstModule* outer = AddModule();
        CInstModuleGui* g = AddGui(outer);
        CInstToChildMguis* toChild = nullptr;
        auto addCollector = [&] {
            toChild = Make<CInstToChildMguis>(outer, TypeId::ToChildMguis);
            Wire(outer, g, 0, toChild, 0);
        };
        if (collectorFirst)
            addCollector();
        CInstModule* inner = AddModule(outer);
        auto* toParent = Make<CInstToParentMGUI>(inner, TypeId::ToParentMGUI);
        CInstModuleGui* innerGui = AddGui(inner);
        Wire(inner, toParent, 0, innerGui, 0);
        CViewProbe* probe = AddProbe(inner, innerGui);
        if (!collectorFirst)
            addCollector();
        g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
        ASSERT_EQ(probe->m_drawIds.size(), 1u);
        EXPECT_EQ(toChild->GetCollectedCount(), 1);
        if (collectorFirst) {
            remove(toChild);
            gdip::Region region(gdip::RectF(0, 0, 1, 1));
            innerGui->R2L_InvalidateRegion(engine.NewCallId(), &region, 0);
            EXPECT_EQ(innerGui->GetInput(0)->R2L_GetViewArea(engine.NewCallId()), nullptr);
        } else {
            remove(toParent);
            EXPECT_EQ(toChild->GetCollectedCount(), 0);
            g->DrawPanel(0, 0, &graphics, 10, nullptr, nullptr, false);
            EXPECT_EQ(probe->m_drawIds.size(), 1u);
        }
        remove(outer);
    }
}

}  // namespace
}  // namespace modeltest
