// The GUI components of a module's panel: what passes down their View chain (drawing, mouse,
// hit tests, cursor, collection), the view-area upkeep, their record and their registration
// with the module.
#include <gtest/gtest.h>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "engine/AppSettings.h"
#include "model/factory/TypeIds.h"
#include "tests/model/panels/ModuleGuiTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/support/TestSupport.h"

namespace modeltest {
namespace {

class ModuleGuiTest : public ModuleGuiFixture {
protected:
    ModuleGuiTest() : boolSymbol(MakeSymbol(971, {}, {{CT_BOOLEAN, 4, 0}}))
    {
        const SPanelModule m = AddPanelModule();
        sub = m.sub;
        gui = m.gui;
        probe = m.probe;
    }
    // A Boolean source with the value linked into input k of the GUI.
    CValueSource* BoolInto(CInstCustom* target, int k, bool value)
    {
        auto* source = Place<CValueSource>(sub, boolSymbol.get());
        source->m_bool = value;
        Wire(sub, source, 0, target, k);
        return source;
    }
    std::unique_ptr<CSymbol> boolSymbol;
    CInstModule* sub = nullptr;
    CInstModuleGui* gui = nullptr;
    CViewProbe* probe = nullptr;
};

TEST_F(ModuleGuiTest, AHiddenGuiTakesNothingAndACallIdDrawsOnce)
{
    gdip::Bitmap image(100, 60);
    gdip::Graphics graphics(&image);
    gui->ToggleVisible();
    ASSERT_FALSE(gui->IsVisible());
    gui->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 10, 0, nullptr, nullptr);
    CMouseMsg msg = Mouse(kMouseLeftDown, 3, 2);
    gui->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
    EXPECT_EQ(gui->L2R_GetMouseCursor(engine.NewCallId(), 0, 3, 2), -1);
    EXPECT_FALSE(gui->L2R_HitTest(0, engine.NewCallId(), 3, 2, 0));
    CPtrArray collected;
    gui->L2R_GetGuiInsts(engine.NewCallId(), &collected, 0);
    EXPECT_EQ(collected.GetSize(), 0);
    EXPECT_TRUE(probe->m_drawIds.empty());
    EXPECT_TRUE(probe->m_log.empty());
    EXPECT_EQ(Pixel(image, 25, 15).GetA(), 0);

    gui->ToggleVisible();
    const int id = engine.NewCallId();
    gui->L2R_Draw(id, &graphics, 0, 0, 10, 0, nullptr, nullptr);
    gui->L2R_Draw(id, &graphics, 0, 0, 10, 0, nullptr, nullptr);
    EXPECT_EQ(probe->m_drawIds, std::vector<int>{id});
    gui->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
    EXPECT_EQ(gui->L2R_GetMouseCursor(engine.NewCallId(), 0, 3, 2), 5);
    EXPECT_TRUE(gui->L2R_HitTest(0, engine.NewCallId(), 3, 2, 0));
    gui->L2R_GetGuiInsts(engine.NewCallId(), &collected, 0);
    EXPECT_EQ(collected.GetSize(), 1);
    // Relative to the panel position (2, 1).
    EXPECT_EQ(probe->m_log, (std::vector<std::string>{"mouse 0 1 1", "cursor 1 1", "hit 1 1"}));
}

// At scale 10 the panel (2, 1, 4 x 3) covers pixels 20 to 60 across and 10 to 40 down (the
// clip is one pixel wider and higher); the chain draws in the panel's own frame.
TEST_F(ModuleGuiTest, DrawingIsClippedToThePanel)
{
    gdip::Bitmap image(100, 60);
    gdip::Graphics graphics(&image);
    gui->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 10, 0, nullptr, nullptr);
    EXPECT_EQ(Pixel(image, 25, 15).GetValue(), 0xFFFF0000u);
    EXPECT_EQ(Pixel(image, 59, 39).GetValue(), 0xFFFF0000u);
    for (auto p : {std::pair<int, int>{18, 15}, {63, 15}, {25, 8}, {25, 43}})
        EXPECT_EQ(Pixel(image, p.first, p.second).GetA(), 0) << p.first << "," << p.second;
    ASSERT_EQ(probe->m_clips.size(), 1u);
    EXPECT_TRUE(probe->m_clips[0].Equals(gdip::RectF(0, 0, 40, 30)));

    // A clip that only touches the panel (zero width) draws nothing; one that overlaps it
    // reaches the chain in the panel's pixels.
    gdip::RectF touching(60, 0, 10, 60);
    gui->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 10, 0, nullptr, &touching);
    EXPECT_EQ(probe->m_clips.size(), 1u);
    gdip::RectF part(30, 0, 100, 20);
    gui->L2R_Draw(engine.NewCallId(), &graphics, 0, 0, 10, 0, nullptr, &part);
    ASSERT_EQ(probe->m_clips.size(), 2u);
    EXPECT_TRUE(probe->m_clips[1].Equals(gdip::RectF(10, 0, 30, 10)));
    // The graphics' clip is given back.
    gdip::RectF bounds;
    graphics.GetClipBounds(&bounds);
    EXPECT_GT(bounds.Width, 1000.0f);
}

TEST(GuiViewArea, ClampAndSetViewArea)
{
    struct Case {
        const char* name;
        bool set;          // SetViewArea (border of a GUI without border switch) or ClampViewArea
        bool border;
        int body[2];
        float in[4];
        float out[4];
    };
    const Case cases[] = {
        {"clamp into the margins", false, true, {6, 3}, {0, 0, 1.5f, 0.5f}, {1, 1, 1, 1}},
        {"too wide moves left past the margin", false, true, {6, 3}, {1, 1, 5, 1}, {-2, 1, 5, 1}},
        {"borderless margins", false, false, {6, 3}, {-3, -2, 2, 1}, {-1, 0, 1, 1}},
        {"halves round away from zero", true, true, {20, 20}, {1.5f, 0.5f, 2.4f, 1.5f}, {2, 1, 2, 2}},
        {"negative halves too", true, true, {20, 20}, {2.5f, 3.5f, -0.5f, 2.5f}, {3, 4, 1, 3}},
        {"then clamped twice", true, true, {6, 3}, {1.5f, 0.5f, 2.4f, 1.5f}, {1, 1, 2, 1}},
    };
    // A GUI Object has no border switch: it always has a border.
    CInstGuiObject gui(nullptr, nullptr, GetSymbol(TypeId::GuiObject), 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui.SetBodySizeValue(c.body[0], c.body[1]);
        if (c.set) {
            gui.SetViewArea(c.in[0], c.in[1], c.in[2], c.in[3], false);
        } else {
            gui.SetView(c.in[0], c.in[1], c.in[2], c.in[3]);
            gui.ClampViewArea(c.border);
        }
        float v[4];
        gui.GetView(v[0], v[1], v[2], v[3]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[k], c.out[k]) << k;
    }
}

// Recomputing the flags: edges at the margins and sides that reach the body's margins are
// automatic again; the borderless bit stays. UpdateAutoViewArea follows the body.
TEST(GuiViewArea, FlagsAndTheAutomaticSides)
{
    CInstGuiObject gui(nullptr, nullptr, GetSymbol(TypeId::GuiObject), 0, 0);
    gui.SetBodySizeValue(10, 6);
    gui.SetAutoFlags(0x10);
    gui.SetViewArea(1, 2, 6, 3, true);  // right edge 7 = 10 - 3, bottom 5 = 6 - 1
    EXPECT_EQ(gui.GetAutoFlagsValue(), 0x10 | 0x01 | 0x04 | 0x08);
    gui.SetAutoFlags(0x0F);
    gui.SetBodySizeValue(12, 9);
    gui.UpdateAutoViewArea();
    float v[4];
    gui.GetView(v[0], v[1], v[2], v[3]);
    EXPECT_EQ(v[2], 8.0f);
    EXPECT_EQ(v[3], 6.0f);
}

// Clicks pass inside the view, both edges included; moves follow the mouse-moves input or,
// unlinked, the GUI's default; captured kinds go only along the capture link.
TEST_F(ModuleGuiTest, MouseFollowsTheViewTheCaptureAndTheMovesInput)
{
    auto send = [&](int kind, float x, float y) {
        CMouseMsg msg = Mouse(kind, x, y);
        probe->m_take = false;
        gui->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
        EXPECT_EQ(msg.m_x, x);  // given back
        const bool reached = !probe->m_log.empty();
        probe->m_log.clear();
        return reached;
    };
    // Panel at (2, 1), view 4 x 3: the right edge is x = 6.
    EXPECT_TRUE(send(kMouseLeftDown, 6.0f, 2.0f));
    EXPECT_FALSE(send(kMouseLeftDown, 6.01f, 2.0f));
    EXPECT_TRUE(send(kMouseRightDown, 2.0f, 4.0f));
    EXPECT_FALSE(send(kMouseRightDown, 1.99f, 4.0f));
    // Moves: the Module GUI's default passes none; the hidden auto-link GUIs' default passes
    // them, outside the view too.
    EXPECT_FALSE(send(kMouseMove, 3.0f, 2.0f));
    gui->SetMouseMovesDefault(1);
    EXPECT_TRUE(send(kMouseMove, 30.0f, 20.0f));
    // A linked input decides whatever the default.
    CValueSource* moves = BoolInto(gui, 4, false);
    EXPECT_FALSE(send(kMouseMove, 3.0f, 2.0f));
    moves->m_bool = true;
    gui->SetMouseMovesDefault(0);
    EXPECT_TRUE(send(kMouseMove, 3.0f, 2.0f));

    // Captured kinds: nowhere without a capture, then only along the capture link.
    EXPECT_FALSE(send(kMouseCapturedMove, 3.0f, 2.0f));
    EXPECT_FALSE(send(kMouseCaptureReleased, 3.0f, 2.0f));
    CViewProbe* other = AddProbe(sub, gui);
    CLink* captured = gui->GetOutput(0)->GetLink(0);  // the link to the first probe
    captured->R2L_SetCapture(engine.NewCallId());
    EXPECT_EQ(gui->GetCaptureLink(), captured);
    EXPECT_TRUE(send(kMouseCapturedMove, 30.0f, 20.0f));
    EXPECT_TRUE(other->m_log.empty());
    // A capture link deleted meanwhile is not followed.
    sub->GetSchematic()->RemoveLink(captured);
    captured->SetStartConnector(nullptr);
    captured->SetEndConnector(nullptr);
    delete captured;
    EXPECT_FALSE(send(kMouseCapturedMove, 3.0f, 2.0f));
    EXPECT_EQ(gui->GetCaptureLink(), nullptr);
}

// The record in Python: flags and view floats by version, the borderless bit from the border
// switch; the Module GUI reads nothing below version 10.
TEST_F(ModuleGuiTest, GuiRecords)
{
    const std::string script = std::string(PythonArchive()) + R"(
P = struct.pack
print(P('<ffii', 2.5, 3.0, 12, 9).hex())
print(P('<ffiiB', 2.5, 3.0, 12, 9, 15).hex())
print(P('<ffiiB', 2.5, 3.0, 12, 9, 0x1F).hex())
print(P('<ffiiBffffB', 2.5, 3.0, 12, 9, 0x05, 1.0, 2.0, 5.0, 4.0, 0).hex())
print(P('<ff', 7.0, 8.0).hex())
print(P('<ffiiB', 2.5, 3.0, -2**31, 2**31 - 1, 15).hex())
)";
    const std::vector<std::vector<BYTE>> records = FromHexLines(zvtest::RunPython(script));
    ASSERT_EQ(records.size(), 6u);
    auto view = [](CInstGuiObject& g) {
        std::vector<float> v(4);
        g.GetView(v[0], v[1], v[2], v[3]);
        return v;
    };
    {
        SCOPED_TRACE("version 54: no flags");
        CInstModuleGui g(nullptr, nullptr, GetSymbol(TypeId::ModuleGui), 0, 0, false);
        EXPECT_EQ(Load(records[0], [&](CArchive& ar) { g.LoadBinData(ar, 54); }), 0);
        EXPECT_EQ(g.GetPanelX(), 2.5f);
        EXPECT_EQ(g.GetBodyWidth(), 12);
        EXPECT_EQ(view(g), (std::vector<float>{1, 1, 2, 1}));
    }
    {
        SCOPED_TRACE("version 55, flags 15: width - 4, height - 2");
        CInstModuleGui g(nullptr, nullptr, GetSymbol(TypeId::ModuleGui), 0, 0, false);
        EXPECT_EQ(Load(records[1], [&](CArchive& ar) { g.LoadBinData(ar, 55); }), 0);
        EXPECT_EQ(view(g), (std::vector<float>{1, 1, 8, 7}));
    }
    {
        SCOPED_TRACE("version 55, flags 0x1F: the borderless form");
        CInstModuleGui g(nullptr, nullptr, GetSymbol(TypeId::ModuleGui), 0, 0, false);
        EXPECT_EQ(Load(records[2], [&](CArchive& ar) { g.LoadBinData(ar, 55); }), 0);
        EXPECT_EQ(view(g), (std::vector<float>{-1, 0, 10, 9}));
        // The properties GUI always has its border: the bit is dropped.
        CInstModulePropertiesGui p(nullptr, nullptr, GetSymbol(TypeId::ModulePropertiesGui), 0, 0, false);
        EXPECT_EQ(Load(records[2], [&](CArchive& ar) { p.LoadBinData(ar, 55); }), 0);
        EXPECT_EQ(view(p), (std::vector<float>{1, 1, 8, 7}));
        EXPECT_EQ(p.GetAutoFlags(), 15);
    }
    {
        SCOPED_TRACE("version 56: view floats and the visible byte; written back the same");
        CInstModuleGui g(nullptr, nullptr, GetSymbol(TypeId::ModuleGui), 0, 0, false);
        EXPECT_EQ(Load(records[3], [&](CArchive& ar) { g.LoadBinData(ar, 56); }), 0);
        EXPECT_EQ(view(g), (std::vector<float>{1, 2, 5, 4}));
        EXPECT_FALSE(g.IsVisible());
        EXPECT_EQ(Store([&](CArchive& ar) { g.SaveBinData(ar); }), records[3]);
    }
    {
        SCOPED_TRACE("below version 10 the Module GUI reads nothing, the GUI Object reads");
        CInstModuleGui g(nullptr, nullptr, GetSymbol(TypeId::ModuleGui), 0, 0, false);
        EXPECT_EQ(Load(records[4], [&](CArchive& ar) { g.LoadBinData(ar, 9); }), 8);
        CInstGuiObject o(nullptr, nullptr, GetSymbol(TypeId::GuiObject), 0, 0);
        EXPECT_EQ(Load(records[4], [&](CArchive& ar) { o.LoadBinData(ar, 9); }), 0);
        EXPECT_EQ(o.GetPanelY(), 8.0f);
    }
    {
        // A damaged size at the ends of the int range is held to the largest body a module may
        // have, so that the connectors placed right of it take no overflowing sum (the UBSan
        // run watches).
        SCOPED_TRACE("a body size at the ends of the int range");
        CInstModuleGui g(nullptr, nullptr, GetSymbol(TypeId::ModuleGui), 0, 0, false);
        EXPECT_EQ(Load(records[5], [&](CArchive& ar) { g.LoadBinData(ar, 55); }), 0);
        EXPECT_EQ(g.GetBodyWidth(), 0);
        EXPECT_EQ(g.GetBodyHeight(), CInstModule::kMaxStoredBodySize);
    }
}

// "Hide border (opt)" of the Module GUI hides the border and marks the record borderless;
// the properties GUI's input 3 is its mouse-moves input and does neither.
TEST_F(ModuleGuiTest, OnlyTheModuleGuiHasABorderSwitch)
{
    EXPECT_TRUE(gui->HasBorder());
    BoolInto(gui, 3, true);
    EXPECT_FALSE(gui->HasBorder());
    gui->SetAutoFlags(0x0F);
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { gui->SaveBinData(ar); });
    EXPECT_EQ(bytes[16], 0x1F);

    CInstModulePropertiesGui* properties = AddPropertiesGui(sub);
    CValueSource* moves = BoolInto(properties, 3, true);
    EXPECT_TRUE(properties->HasBorder());
    bytes = Store([&](CArchive& ar) { properties->SaveBinData(ar); });
    EXPECT_EQ(bytes[16], 0x0F);
    // Its input 3 lets moves pass.
    CViewProbe* p = AddProbe(sub, properties);
    CMouseMsg msg = Mouse(kMouseMove, 50, 50);
    properties->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
    EXPECT_EQ(p->m_log.size(), 1u);
    moves->m_bool = false;
    properties->L2R_MouseEvent(engine.NewCallId(), &msg, 0);
    EXPECT_EQ(p->m_log.size(), 1u);
}

// The module's panel state follows registration: a Module GUI is shown and kept, a
// properties GUI does not displace what is shown; removing the shown GUI shows the kept one.
TEST_F(ModuleGuiTest, RegistrationChoosesTheShownPanel)
{
    CInstModule* m = AddModule();
    EXPECT_EQ(m->GetShownGui(), nullptr);
    CInstModulePropertiesGui* properties = AddPropertiesGui(m);
    EXPECT_EQ(m->GetShownGui(), properties);
    EXPECT_EQ(m->GetKeptModuleGui(), nullptr);
    CInstModuleGui* front = AddGui(m);
    EXPECT_EQ(m->GetShownGui(), front);
    EXPECT_EQ(m->GetKeptModuleGui(), front);
    EXPECT_EQ(m->GetGuiCount(), 2);
    // Taken out and put back: listed once.
    front->Disconnect();
    EXPECT_EQ(m->GetShownGui(), nullptr);
    EXPECT_EQ(m->GetKeptModuleGui(), nullptr);
    front->Reconnect();
    front->Reconnect();
    EXPECT_EQ(m->GetGuiCount(), 2);

    // Properties over the kept front panel; the properties GUI goes: the front panel is shown.
    m->SetShownGui(properties);
    m->GetSchematic()->RemoveComponent(properties);
    delete properties;
    EXPECT_EQ(m->GetShownGui(), front);
    // Removing a GUI that is not shown leaves the shown panel alone.
    CInstModulePropertiesGui* again = AddPropertiesGui(m);
    m->SetShownGui(again);
    CInstModuleGui* second = AddGui(m);
    m->SetShownGui(again);
    m->SetKeptModuleGui(front);
    second->Disconnect();
    EXPECT_EQ(m->GetShownGui(), again);
    // Removing the kept Module GUI while the properties panel is shown keeps it shown.
    front->Disconnect();
    EXPECT_EQ(m->GetShownGui(), again);
    EXPECT_EQ(m->GetKeptModuleGui(), nullptr);
    // The module's view is the shown panel's.
    float v[4];
    again->GetViewArea(v[0], v[1], v[2], v[3]);
    EXPECT_EQ(m->GetViewWidth(), v[2]);
    EXPECT_EQ(m->GetViewHeight(), v[3]);
}

// The cached panel: a bitmap of the view's pixels plus one, rendered with a fresh call id
// every time (also without an engine), released after the draw under "Memory over speed"
// unless the window shows the module's parent.
TEST_F(ModuleGuiTest, TheCachedPanelDrawsEveryTime)
{
    CInstModule loose(nullptr, nullptr, GetSymbol(TypeId::Module), 0, 0);
    auto* g = new CInstModuleGui(nullptr, &loose, GetSymbol(TypeId::ModuleGui), 0, 0, true);
    loose.GetSchematic()->AddComponent(g);
    auto* p = new CViewProbe(nullptr, &loose, probeSymbol.get(), 0, 0);
    loose.GetSchematic()->AddComponent(p);
    Wire(&loose, g, 0, p, 0);
    EXPECT_EQ(loose.GetShownGui(), g);
    float v[4];
    g->GetViewArea(v[0], v[1], v[2], v[3]);
    for (int pass = 0; pass < 2; ++pass) {
        gdip::Bitmap image(100, 60);
        gdip::Graphics graphics(&image);
        g->DrawPanel(1, 1, &graphics, 10, nullptr, nullptr, true);
        ASSERT_NE(g->GetPanelBitmap(), nullptr);
        EXPECT_EQ(g->GetPanelBitmap()->GetWidth(), UINT(10 * v[2]) + 1);
        EXPECT_EQ(g->GetPanelBitmap()->GetHeight(), UINT(10 * v[3]) + 1);
        EXPECT_EQ(Pixel(image, 15, 15).GetValue(), 0xFFFF0000u) << pass;
        EXPECT_EQ(Pixel(image, 5, 5).GetA(), 0);
    }
    ASSERT_EQ(p->m_drawIds.size(), 2u);
    EXPECT_NE(p->m_drawIds[0], p->m_drawIds[1]);

    CAppSettings& settings = GetAppSettings();
    const bool memory = settings.m_memoryOverSpeed;
    settings.m_memoryOverSpeed = true;
    gdip::Bitmap image(100, 60);
    gdip::Graphics graphics(&image);
    g->DrawPanel(1, 1, &graphics, 10, nullptr, nullptr, true);
    EXPECT_EQ(g->GetPanelBitmap(), nullptr);
    EXPECT_EQ(Pixel(image, 15, 15).GetValue(), 0xFFFF0000u);
    settings.m_memoryOverSpeed = memory;

    // Not cached: straight into the graphics, clipped to the view.
    gdip::Bitmap direct(100, 60);
    gdip::Graphics directGraphics(&direct);
    g->DrawPanel(1, 1, &directGraphics, 10, nullptr, nullptr, false);
    EXPECT_EQ(Pixel(direct, 15, 15).GetValue(), 0xFFFF0000u);
    EXPECT_EQ(Pixel(direct, 10 + int(10 * v[2]) + 2, 15).GetA(), 0);
}

// The module body with the real panel GUIs: the front panel shows in the body's view, the
// properties panel takes its place and gives it back, and a click on the body reaches the
// chain relative to the view.
TEST_F(ModuleGuiTest, TheModuleBodyShowsAndSwitchesTheRealPanels)
{
    CSettingsScope settings;
    GetAppSettings().m_animateModules = false;
    sub->SetPosition(20, 10, 1.0f);  // grid (20, 10)
    ASSERT_EQ(sub->GetShownGui(), gui);
    gdip::Bitmap image(300, 200);
    gdip::Graphics graphics(&image);
    sub->Draw(&graphics, 10, nullptr, nullptr);
    // The view (1, 1, 4 x 3) lies at pixels 210..250 across and 110..140 down.
    EXPECT_EQ(Pixel(image, 230, 125).GetR(), 255);
    EXPECT_EQ(Pixel(image, 230, 125).GetG(), 0);
    const gdip::Color frame = Pixel(image, 195, 125);  // body, outside the view: grey
    EXPECT_GT(frame.GetA(), 0);
    EXPECT_EQ(frame.GetR(), frame.GetG());

    CMouseMsg click = Mouse(kMouseLeftDown, 23.5f, 12.5f);
    sub->OnMouse(&click);
    ASSERT_FALSE(probe->m_log.empty());
    EXPECT_EQ(probe->m_log.back(), "mouse 0 2.5 1.5");
    EXPECT_EQ(engine.m_pModuleUnderMouse, nullptr);

    CInstModulePropertiesGui* properties = AddPropertiesGui(sub);
    EXPECT_EQ(sub->GetShownGui(), gui);
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), properties);
    EXPECT_EQ(sub->GetKeptModuleGui(), gui);
    EXPECT_EQ(sub->GetPanelGuiWidth(), 20);
    EXPECT_EQ(sub->GetPanelGuiHeight(), 8);
    EXPECT_TRUE(sub->IsPropertiesShown());
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), gui);
    EXPECT_EQ(sub->GetPanelGuiWidth(), 10);
    sub->ToggleFrontPanel();
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    EXPECT_EQ(sub->GetKeptModuleGui(), nullptr);
}

}  // namespace
}  // namespace modeltest
