// The module body on its parent's schematic: geometry and hit tests, the body and its
// decorations in off-screen renders probed at pixels worked out from the geometry, the panel
// forwards, and the switch between panels, animated steps recorded through a window stand-in.
//
// The sub-module sits at grid (10, 5) in a top module whose inside zoom is 8 (the parent zoom
// of the pixel forms). The canvas is aliased: a fill from a to b covers pixels a to b - 1.
// The body fill is grey 128 at alpha 128 over white: 255 - 128 x 127 / 255, about 0xBF.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "model/wireless/InstWireless.h"
#include "model/module/ModuleAutoLink.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "engine/AppSettings.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "tests/model/SettingsScope.h"
#include "tests/model/module/ModuleRecordSupport.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using gdip::ARGB;
using zvtest::Canvas;

namespace modeltest {
namespace {

const ARGB kWhite = 0xFFFFFFFF;
const ARGB kBodyOverWhite = 0xFFBFBFBF;

// A panel GUI whose answers the test sets and which records what the module asks of it.
// DrawPanel fills the view rectangle it is given in the panel colour.
class CDrawPanel : public CPanelDouble {
public:
    using CPanelDouble::CPanelDouble;

    struct DrawCall {
        float x, y, scale;
        CInstCustom* p;
        bool hasClip;
        gdip::RectF clip;
        bool cached;
    };

    bool HasBorder() override { return m_border; }
    bool IsPanelEmpty() const override { return m_empty; }
    BYTE GetAutoFlags() const override { return m_autoFlags; }
    void DrawPanel(float x, float y, gdip::Graphics* graphics, float scale, CInstCustom* p, gdip::RectF* clip,
                   bool cached) override
    {
        m_draws.push_back({x, y, scale, p, clip != nullptr, clip ? *clip : gdip::RectF(), cached});
        gdip::SolidBrush brush{gdip::Color(m_colour)};
        graphics->FillRectangle(&brush, x * scale, y * scale, m_view[2] * scale, m_view[3] * scale);
    }
    void OnPanelMouse(CMouseMsg* msg) override
    {
        CSynth* engine = Module() ? Module()->GetTopLevel() : nullptr;
        m_mouse.push_back({msg->m_kind, engine ? engine->m_pModuleUnderMouse : nullptr});
    }
    bool HitTestPanel(float x, float y) override
    {
        m_asked.push_back({x, y});
        return true;
    }
    int GetPanelCursor(float x, float y) override
    {
        m_asked.push_back({x, y});
        return m_cursor;
    }
    bool HasGuiComponents(CPtrArray& components) override
    {
        for (CInstCustom* c : m_guiComponents)
            components.Add(c);
        return !m_guiComponents.empty();
    }
    bool HitTestView(float x, float y) override
    {
        m_asked.push_back({x, y});
        return true;
    }

    bool m_border = true;
    bool m_empty = false;
    BYTE m_autoFlags = 15;
    int m_cursor = -1;
    ARGB m_colour = 0xFF0000FF;
    std::vector<DrawCall> m_draws;
    std::vector<std::pair<int, CInstModule*>> m_mouse;  // kind, module under the mouse meanwhile
    std::vector<std::pair<float, float>> m_asked;
    std::vector<CInstCustom*> m_guiComponents;
};

// The window: the selection is the module (its rectangle at the parent zoom, links adding 2
// pixels each way); each repaint records the module's place, body size and state bytes.
class CWindowDouble : public CSchematicWndFace {
public:
    struct Step {
        int gx, gy, width, height, left, up;
        CRect dirty;
    };

    CWindowDouble(CInstModule* module, float zoom) : m_module(module), m_zoom(zoom) {}

    void GetSelectionClientRect(CRect& rect, bool withLinks) override
    {
        int x = 0, y = 0, w = 0, h = 0;
        m_module->GetRect(x, y, w, h, m_zoom);
        rect = CRect(x, y, x + w, y + h);
        if (withLinks)
            rect.InflateRect(2, 2);
    }
    void GetClientRect(CRect& rect) override { rect = m_client; }
    void RedrawRect(const CRect& rect) override
    {
        m_steps.push_back({m_module->GetGridX(), m_module->GetGridY(), m_module->GetPanelGuiWidth(),
                           m_module->GetPanelGuiHeight(), m_module->GetPanelState(0), m_module->GetPanelState(1),
                           rect});
    }

    CInstModule* m_module;
    float m_zoom;
    CRect m_client{0, 0, 2000, 2000};
    std::vector<Step> m_steps;
};

class ModuleDrawTest : public ModulePinFixture {
protected:
    ModuleDrawTest()
    {
        top->SetZoom(8.0f);
        sub->SetPosition(10, 5, 8.0f);
    }
    ~ModuleDrawTest() override { engine.m_pSchematicWnd = nullptr; }

    CDrawPanel* Gui(int typeId, int width, int height)
    {
        CDrawPanel* panel = Place<CDrawPanel>(sub, GetSymbol(typeId));
        panel->SetBodySize(width, height);
        sub->Relayout();
        return panel;
    }
    CWindowDouble* Window()
    {
        window.reset(new CWindowDouble(sub, 8.0f));
        engine.m_pSchematicWnd = window.get();
        return window.get();
    }
    static void Animate(int speed)
    {
        GetAppSettings().m_animateModules = true;
        GetAppSettings().m_moduleAnimationSpeed = speed;
    }

    CSettingsScope settings;
    std::unique_ptr<CWindowDouble> window;
};

// ----- geometry -----

TEST_F(ModuleDrawTest, RectAndHitTestOfASixByThreeBody)
{
    int x = 0, y = 0, w = 0, h = 0;
    sub->GetRect(x, y, w, h, 8.0f);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 24);
    struct Case { int px, py; bool hit; };
    for (const Case& c : {Case{64, 40, true}, Case{128, 64, true}, Case{63, 40, false}, Case{80, 65, false},
                          Case{129, 50, false}, Case{80, 39, false}}) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        EXPECT_EQ(sub->HitTest(c.px, c.py, 8.0f), c.hit);
    }
    // A zoom that is no positive number hits nothing and draws nothing.
    Canvas canvas(40, 40);
    for (float zoom : {0.0f, -8.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(zoom);
        EXPECT_FALSE(sub->HitTest(0, 0, zoom));
        sub->Draw(&canvas.g, zoom, nullptr, nullptr);
    }
    EXPECT_EQ(canvas.At(20, 20), kWhite);
}

TEST_F(ModuleDrawTest, AShownPanelGivesTheBodyItsSize)
{
    Gui(TypeId::ModuleGui, 20, 10);
    int x = 0, y = 0, w = 0, h = 0;
    sub->GetRect(x, y, w, h, 8.0f);
    EXPECT_EQ(w, 176);  // (20 + 2) x 8
    EXPECT_EQ(h, 80);
    EXPECT_TRUE(sub->HitTest(80 + 160, 40 + 80, 8.0f));
    EXPECT_FALSE(sub->HitTest(80 + 161, 40, 8.0f));
    EXPECT_EQ(sub->GetPanelGuiWidth(), 20);
    EXPECT_EQ(sub->GetPanelGuiHeight(), 10);

    // The highlight outlines that body placed at grid (3, 2), zoom 2: (4, 4, 40, 20).
    Canvas canvas(60, 40);
    sub->DrawHighlight(&canvas.g, 2.0f, 3, 2);
    EXPECT_EQ(canvas.At(4, 10), 0xFF00FF00u);
    EXPECT_EQ(canvas.At(44, 10), 0xFF00FF00u);
    EXPECT_EQ(canvas.At(20, 14), kWhite);
    EXPECT_EQ(canvas.At(48, 10), kWhite);
}

// ----- drawing -----

// Zoom 10: the body covers pixels 90..149 x 50..79; a bordered front panel with view
// (1, 1, 4, 1) keeps pixels 110..149 x 60..69 clear of the frame and draws itself there.
TEST_F(ModuleDrawTest, BodyFramesABorderedPanelAndDrawsItAtItsView)
{
    CDrawPanel* panel = Gui(TypeId::ModuleGui, 6, 3);
    panel->SetViewArea(1.0f, 1.0f, 4.0f, 1.0f, false);
    panel->m_colour = 0x00000000;  // the panel paints nothing: the cut-out stays white
    Canvas canvas(200, 120);
    gdip::RectF clip(100.0f, 40.0f, 50.0f, 30.0f);
    sub->Draw(&canvas.g, 10.0f, nullptr, &clip);
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(100, 72), kBodyOverWhite, 2));
    EXPECT_EQ(canvas.At(120, 65), kWhite);
    ASSERT_EQ(panel->m_draws.size(), 1u);
    const CDrawPanel::DrawCall& call = panel->m_draws[0];
    EXPECT_FLOAT_EQ(call.x, 11.0f);
    EXPECT_FLOAT_EQ(call.y, 6.0f);
    EXPECT_FLOAT_EQ(call.scale, 10.0f);
    EXPECT_EQ(call.p, nullptr);
    EXPECT_TRUE(call.cached);
    ASSERT_TRUE(call.hasClip);  // in the panel's own pixels
    EXPECT_FLOAT_EQ(call.clip.X, -10.0f);
    EXPECT_FLOAT_EQ(call.clip.Y, -20.0f);
    EXPECT_FLOAT_EQ(call.clip.Width, 50.0f);

    // Drawn at another component's place: no body, the panel at that place, always cached;
    // a preview draws the panel uncached and nothing after it.
    CRecorder source(&engine, nullptr, floatSymbol.get(), 3, 4);
    Canvas other(200, 120);
    sub->Draw(&other.g, 10.0f, &source, nullptr);
    EXPECT_EQ(other.At(100, 72), kWhite);
    ASSERT_EQ(panel->m_draws.size(), 2u);
    EXPECT_FLOAT_EQ(panel->m_draws[1].x, 4.0f);
    EXPECT_FLOAT_EQ(panel->m_draws[1].y, 5.0f);
    EXPECT_EQ(panel->m_draws[1].p, &source);
    EXPECT_TRUE(panel->m_draws[1].cached);
    engine.m_previewDrawing = 1;
    sub->Draw(&other.g, 10.0f, nullptr, nullptr);
    engine.m_previewDrawing = 0;
    EXPECT_FALSE(panel->m_draws[2].cached);
}

// Borderless: the panel fills the body, nothing grey around it. Empty and borderless: a
// dashed outline shows where the body is.
TEST_F(ModuleDrawTest, BorderlessPanelsAreNotFramedAndEmptyOnesAreOutlined)
{
    CDrawPanel* panel = Gui(TypeId::ModuleGui, 6, 3);
    panel->m_border = false;
    panel->m_colour = 0x00000000;
    EXPECT_FALSE(sub->IsPanelVisible());
    Canvas canvas(200, 120);
    sub->Draw(&canvas.g, 10.0f, nullptr, nullptr);
    EXPECT_EQ(canvas.At(95, 75), kWhite);
    EXPECT_EQ(canvas.At(120, 51), kWhite);

    panel->m_empty = true;
    Canvas empty(200, 120);
    sub->Draw(&empty.g, 10.0f, nullptr, nullptr);
    int marked = 0;
    for (int x = 95; x < 145; ++x)
        marked += empty.At(x, 50) != kWhite ? 1 : 0;
    EXPECT_GT(marked, 20);  // the dashes along the top edge
    EXPECT_LT(marked, 50);  // with gaps
    EXPECT_EQ(empty.At(120, 65), kWhite);
}

// Three generic inputs at zoom 16 (body 144..239 x 80..207, label boxes 155.2 wide 68.8 at
// y = 80 + 16 (2i + 1.2), height 25.6): "<0>" without caption shows no box, "<0>" with a
// caption shows the caption, an empty label and caption show nothing.
TEST_F(ModuleDrawTest, InputLabelsSkipEmptyTextAndTheNoLabelMark)
{
    CInstAllIn* pins[3] = {AddIn(TypeId::ModuleInPin, 0, 0), AddIn(TypeId::ModuleInPin, 0, 2),
                           AddIn(TypeId::ModuleInPin, 0, 4)};
    pins[0]->SetLabel("<0>");
    pins[1]->SetLabel("<0>");
    pins[1]->SetCaption("Gain");
    sub->ArrangeConnectors();
    ASSERT_EQ(sub->GetInputCount(), 3);
    Canvas canvas(300, 240);
    sub->Draw(&canvas.g, 16.0f, nullptr, nullptr);
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(210, 100), kBodyOverWhite, 2)) << "row 0: no box";
    EXPECT_EQ(canvas.At(210, 132), kWhite) << "row 1: the caption's box";
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(210, 164), kBodyOverWhite, 2)) << "row 2: no box";
    int ink = 0;
    for (int x = 158; x < 220; ++x)
        ink += zvtest::IsDark(canvas.At(x, 144)) ? 1 : 0;
    EXPECT_GT(ink, 0) << "the caption's text";
}

// The radio symbol at zoom 16: body rectangle (128, 80, 128, 48), so the icon's box starts at
// (208, 96) and its dot is centred on (219.2, 112): grey without receivers, green with one.
TEST_F(ModuleDrawTest, WirelessIconLightsWithAReceiver)
{
    CInstCustom* transmitter = sub->CreateInst(&engine, sub, TypeId::ModuleWirelessOut, 0, 0);
    sub->GetSchematic()->AddComponent(transmitter);
    CInstModule* other = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 40, 4));
    top->GetSchematic()->AddComponent(other);

    Canvas unpaired(300, 200);
    sub->Draw(&unpaired.g, 16.0f, nullptr, nullptr);
    EXPECT_TRUE(zvtest::ColourNear(unpaired.At(219, 112), 0xFFD2D2D2, 2));

    CInstCustom* receiver = other->CreateInst(&engine, other, TypeId::WirelessIn, 0, 0);
    other->GetSchematic()->AddComponent(receiver);
    engine.RelinkWireless();
    ASSERT_EQ(static_cast<CInstWirelessOut*>(transmitter)->GetReceiverCount(), 1);
    Canvas paired(300, 200);
    sub->Draw(&paired.g, 16.0f, nullptr, nullptr);
    EXPECT_TRUE(zvtest::ColourNear(paired.At(219, 112), 0xFF96FF96, 2));

    // With a properties GUI the icon moves to the top (the properties button takes the
    // bottom right corner); while the properties panel is shown there is no icon.
    Gui(TypeId::ModulePropertiesGui, 6, 3);
    sub->SetShownGui(nullptr);
    sub->Relayout();
    Canvas raised(300, 200);
    sub->Draw(&raised.g, 16.0f, nullptr, nullptr);
    EXPECT_TRUE(zvtest::ColourNear(raised.At(219, 96), 0xFF96FF96, 2));
    EXPECT_FALSE(zvtest::ColourNear(raised.At(219, 112), 0xFF96FF96, 2));
    sub->ToggleProperties();
    ASSERT_TRUE(sub->IsPropertiesShown());
    Canvas shown(300, 200);
    sub->Draw(&shown.g, 16.0f, nullptr, nullptr);
    EXPECT_FALSE(zvtest::ColourNear(shown.At(219, 96), 0xFF96FF96, 2));
}

// The properties button at zoom 16: a disc of 22.4 pixels at (256 - 43.2, 128 - 27.2),
// centred on (224, 112); (217, 112) lies in it, left of the open glyph. The export border
// runs 2 to 6 pixels left of the body's left edge (144).
TEST_F(ModuleDrawTest, PropertiesButtonAndExportBorder)
{
    Canvas plain(300, 200);
    sub->Draw(&plain.g, 16.0f, nullptr, nullptr);
    EXPECT_TRUE(zvtest::ColourNear(plain.At(217, 112), kBodyOverWhite, 2));
    EXPECT_EQ(plain.At(142, 104), kWhite);

    Gui(TypeId::ModulePropertiesGui, 6, 3);
    sub->SetShownGui(nullptr);
    sub->Relayout();
    sub->SetModuleFlags(CInstModule::kFlagExcludeFromExport);
    Canvas marked(300, 200);
    sub->Draw(&marked.g, 16.0f, nullptr, nullptr);
    EXPECT_TRUE(zvtest::ColourNear(marked.At(217, 112), 0xFF878787, 2)) << "the button";
    EXPECT_NE(marked.At(142, 104), kWhite) << "the export border left of the body";
}

// The debug line of a module entered through a Ref, then the inside moved by the scroll
// origin: an inner module at (5, 5), zoom 10, body 40..99 x 50..79, origin (20, 10).
TEST_F(ModuleDrawTest, InsideIsDrawnAtTheScrollOriginBelowTheDebugLine)
{
    auto* inner = static_cast<CInstModule*>(sub->CreateInst(&engine, sub, TypeId::Module, 5, 5));
    sub->GetSchematic()->AddComponent(inner);
    sub->SetZoom(10.0f);
    sub->SetScrollOrigin(20.0f, 10.0f);
    Canvas canvas(320, 120);
    sub->DrawInsideFull(&canvas.g);
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(30, 55), kBodyOverWhite, 2));
    EXPECT_EQ(canvas.At(90, 75), kWhite);
    for (int x = 0; x < 300; ++x)
        ASSERT_FALSE(canvas.At(x, 10) == 0xFF0000FF) << "no debug line";

    CRecorder ref(&engine, nullptr, floatSymbol.get(), 0, 0);
    engine.m_pEnteredRef = &ref;
    engine.m_pCurrentModule = sub;
    Canvas debug(320, 120);
    sub->DrawInsideFull(&debug.g);
    engine.m_pEnteredRef = nullptr;
    engine.m_pCurrentModule = nullptr;
    int blue = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 300; ++x)
            blue += (debug.At(x, y) & 0xFFFF00) == 0 && (debug.At(x, y) & 0xFF) > 128 ? 1 : 0;
    }
    EXPECT_GT(blue, 20);
}

// ----- panel forwards -----

TEST_F(ModuleDrawTest, ForwardsGiveNeutralAnswersWithoutAShownPanel)
{
    CMouseMsg msg;
    sub->OnMouse(&msg);
    EXPECT_FALSE(sub->HitTestView(1.0f, 1.0f));
    EXPECT_FALSE(sub->PanelContains(sub));
    EXPECT_FALSE(sub->HitEditArea(1.0f, 1.0f));
    EXPECT_EQ(sub->HitDragHandle(100, 50), 0);
    EXPECT_FALSE(sub->IsViewAuto(0));
    EXPECT_TRUE(sub->IsPanelVisible());
    CPtrArray receivers;
    CInstWirelessOut* transmitter = reinterpret_cast<CInstWirelessOut*>(1);
    EXPECT_FALSE(sub->CollectPanelReceivers(receivers, transmitter));
    EXPECT_EQ(transmitter, nullptr);
    EXPECT_FALSE(sub->IsModuleGuiVisible());
    EXPECT_EQ(sub->GetPanelGuiWidth(), 6);
    EXPECT_EQ(sub->GetPanelGuiHeight(), 3);
}

TEST_F(ModuleDrawTest, MouseAndHitsReachTheShownPanelRelativeToItsView)
{
    CDrawPanel* panel = Gui(TypeId::ModuleGui, 8, 6);
    panel->SetViewArea(1.0f, 2.0f, 4.0f, 2.0f, false);

    for (int kind : {kMouseLeftDown, kMouseMove, kMouseRightDown, kMouseLeftDoubleClick, kMouseRightDoubleClick,
                     kMouseLeftUp}) {
        CMouseMsg msg;
        msg.m_kind = kind;
        sub->OnMouse(&msg);
        EXPECT_EQ(engine.m_pModuleUnderMouse, nullptr);
    }
    ASSERT_EQ(panel->m_mouse.size(), 6u);
    const CInstModule* expected[] = {sub, nullptr, sub, sub, sub, nullptr};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(panel->m_mouse[k].second, expected[k]) << "message " << k;

    EXPECT_FALSE(sub->HitEditArea(0.5f, 3.0f));
    EXPECT_TRUE(panel->m_asked.empty());
    EXPECT_TRUE(sub->HitEditArea(5.0f, 4.0f));  // the corner, edges included
    ASSERT_EQ(panel->m_asked.size(), 1u);
    EXPECT_FLOAT_EQ(panel->m_asked[0].first, 4.0f);
    EXPECT_FLOAT_EQ(panel->m_asked[0].second, 2.0f);

    // Pixels of the parent's view (zoom 8): (10 + 3) x 8 = 104, (5 + 3) x 8 = 64 is (3, 3).
    EXPECT_EQ(sub->HitDragHandle(104, 64), 0);  // the panel asks for no cursor
    EXPECT_FLOAT_EQ(panel->m_asked[1].first, 2.0f);
    EXPECT_FLOAT_EQ(panel->m_asked[1].second, 1.0f);
    panel->m_cursor = 5;
    EXPECT_EQ(sub->HitDragHandle(104, 64), 5);
    EXPECT_EQ(sub->HitDragHandle(80, 64), 0);  // (0, 3): outside the view
    EXPECT_EQ(panel->m_asked.size(), 3u);

    EXPECT_TRUE(sub->HitTestView(2.0f, 3.0f));
    panel->m_autoFlags = 0x05;
    EXPECT_TRUE(sub->IsViewAuto(0));
    EXPECT_FALSE(sub->IsViewAuto(1));
    EXPECT_TRUE(sub->IsViewAuto(2));
    EXPECT_FALSE(sub->IsViewAuto(4));
    EXPECT_FALSE(sub->IsViewAuto(-1));

    CRecorder item(&engine, nullptr, floatSymbol.get(), 0, 0);
    EXPECT_FALSE(sub->PanelContains(&item));
    panel->m_guiComponents = {sub, &item};
    EXPECT_TRUE(sub->PanelContains(&item));

    const int before = panel->m_setViews;
    sub->SetViewArea(2.0f, 1.0f, 3.0f, 2.0f);
    EXPECT_EQ(panel->m_setViews, before + 1);
    EXPECT_TRUE(panel->m_lastRecompute);

    EXPECT_TRUE(sub->IsModuleGuiVisible());
    sub->ToggleModuleGuiVisible();
    EXPECT_FALSE(sub->IsModuleGuiVisible());
}

TEST_F(ModuleDrawTest, TooltipTurnsBackslashNIntoALineBreak)
{
    EXPECT_EQ(sub->GetTooltipText(), "");
    CRecorder* help = Place<CRecorder>(sub, GetSymbol(TypeId::TooltipHelp));
    CRecorder* text = Place<CRecorder>(sub, stringSymbol.get());
    text->m_stringAnswer = "Cutoff\\nin Hz \\\\n";
    Wire(sub, text, 0, help, 0);
    EXPECT_EQ(sub->GetTooltipText(), "Cutoff\nin Hz \\\n");
}

// ----- the panel switch -----

TEST_F(ModuleDrawTest, WithoutAnimationThePropertiesPanelSwitchesAtOnce)
{
    GetAppSettings().m_animateModules = false;
    CWindowDouble* wnd = Window();
    CDrawPanel* front = Gui(TypeId::ModuleGui, 20, 10);
    CDrawPanel* properties = Gui(TypeId::ModulePropertiesGui, 30, 12);
    CPanelOwner* owner = Place<CPanelOwner>(sub, floatSymbol.get());
    owner->m_flag = true;
    sub->SetModuleFlags(CInstModule::kFlagPanelPinned);
    ASSERT_EQ(sub->GetShownGui(), front);

    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), properties);
    EXPECT_EQ(sub->GetKeptModuleGui(), front);
    EXPECT_EQ(sub->GetModuleFlags(), 0);
    EXPECT_EQ(sub->GetGridX(), 10);
    EXPECT_EQ(sub->GetPanelGuiWidth(), 30);
    EXPECT_TRUE(wnd->m_steps.empty());
    EXPECT_EQ(owner->m_log, (std::vector<std::string>{"create", "write"}));

    sub->ToggleProperties();
    EXPECT_EQ(sub->GetShownGui(), front);
    EXPECT_EQ(owner->m_log, (std::vector<std::string>{"create", "write", "delete"}));
    EXPECT_EQ(sub->GetPanelGuiWidth(), 20);
}

// Speed 2, front panel 20 x 10, properties panel 30 x 12: step max(trunc(360 x 0.0025), 1) x 2
// = 2; the width goes 22 ... 30 at height 10, then the height 12. Each repaint covers the
// selection before and after the step, links included, grown by trunc(8 x 0.5) = 4.
TEST_F(ModuleDrawTest, AnimatedOpeningStepsWidthThenHeight)
{
    Animate(2);
    CWindowDouble* wnd = Window();
    CDrawPanel* front = Gui(TypeId::ModuleGui, 20, 10);
    CDrawPanel* properties = Gui(TypeId::ModulePropertiesGui, 30, 12);
    properties->SetViewArea(1.0f, 1.0f, 26.0f, 9.0f, false);
    const int recomputes = properties->m_recomputes;

    sub->ToggleProperties();
    std::vector<std::pair<int, int>> sizes;
    for (const CWindowDouble::Step& s : wnd->m_steps)
        sizes.emplace_back(s.width, s.height);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{22, 10}, {24, 10}, {26, 10}, {28, 10}, {30, 10}, {30, 12}}));
    ASSERT_FALSE(wnd->m_steps.empty());
    // Before: (64, 40) to (64 + 176, 40 + 80); after the first step 16 pixels wider.
    const CRect& first = wnd->m_steps[0].dirty;
    EXPECT_EQ(first.left, 64 - 2 - 4);
    EXPECT_EQ(first.top, 40 - 2 - 4);
    EXPECT_EQ(first.right, 64 + 192 + 2 + 4);
    EXPECT_EQ(first.bottom, 40 + 80 + 2 + 4);
    for (const CWindowDouble::Step& s : wnd->m_steps) {
        EXPECT_EQ(s.gx, 10);
        EXPECT_EQ(s.left, 0);
    }
    EXPECT_EQ(sub->GetShownGui(), properties);
    EXPECT_EQ(properties->m_bodyWidth, 30);
    EXPECT_EQ(properties->m_bodyHeight, 12);
    EXPECT_FLOAT_EQ(properties->m_view[2], 26.0f);  // the saved view, set again each step
    EXPECT_FALSE(properties->m_lastRecompute);
    EXPECT_GT(properties->m_recomputes, recomputes);
    EXPECT_EQ(front->m_bodyWidth, 20);
}

// At parent zoom 8 with the client's right edge at 239, the first width step (22 wide at
// x 10: right edge 256) is 17 pixels past: trunc(17 / 8 + 1.0) = 3 squares left. The later
// steps push on until the module stands at 0, where it stops (the grid byte would wrap).
// Closing gives back at most one step (2) per width step until the state byte is 0.
TEST_F(ModuleDrawTest, AnimatedOpeningPushesTheModuleInAndClosingGivesItBack)
{
    Animate(2);
    CWindowDouble* wnd = Window();
    wnd->m_client = CRect(0, 0, 239, 500);
    Gui(TypeId::ModuleGui, 20, 10);
    Gui(TypeId::ModulePropertiesGui, 30, 12);

    sub->ToggleProperties();
    std::vector<std::pair<int, int>> moves;
    for (const CWindowDouble::Step& s : wnd->m_steps)
        moves.emplace_back(s.gx, s.left);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{7, 3}, {5, 5}, {3, 7}, {1, 9}, {0, 10}, {0, 10}}));
    EXPECT_EQ(sub->GetPanelState(1), 0);

    wnd->m_steps.clear();
    sub->ToggleProperties();
    moves.clear();
    for (const CWindowDouble::Step& s : wnd->m_steps)
        moves.emplace_back(s.gx, s.left);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{2, 8}, {4, 6}, {6, 4}, {8, 2}, {10, 0}, {10, 0}}));
    EXPECT_EQ(sub->GetGridX(), 10);
}

// The bottom edge pushes the module up the same way, into the second state byte.
TEST_F(ModuleDrawTest, AnimatedOpeningPushesUpPastTheBottom)
{
    Animate(10);
    CWindowDouble* wnd = Window();
    wnd->m_client = CRect(0, 0, 2000, 150);
    Gui(TypeId::ModuleGui, 20, 10);
    Gui(TypeId::ModulePropertiesGui, 20, 12);
    sub->ToggleProperties();
    // One height step of 10 x 1: bottom (5 + 12) x 8 = 136 fits; nothing moves.
    ASSERT_EQ(wnd->m_steps.size(), 1u);
    EXPECT_EQ(sub->GetPanelState(1), 0);
    sub->ToggleProperties();

    wnd->m_client = CRect(0, 0, 2000, 120);  // 16 past: trunc(16 / 8 + 1) = 3 up
    wnd->m_steps.clear();
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetGridY(), 2);
    EXPECT_EQ(sub->GetPanelState(1), 3);
    sub->ToggleProperties();
    EXPECT_EQ(sub->GetGridY(), 5);
    EXPECT_EQ(sub->GetPanelState(1), 0);
}

// A speed of 0 or below counts as 1: the switch ends (10 width steps of 1, then 2 height).
TEST_F(ModuleDrawTest, AnimationSpeedBelowOneStillEnds)
{
    for (int speed : {0, -3}) {
        SCOPED_TRACE(speed);
        Animate(speed);
        CWindowDouble* wnd = Window();
        CInstModule* m = sub;
        Gui(TypeId::ModuleGui, 20, 10);
        Gui(TypeId::ModulePropertiesGui, 30, 12);
        m->ToggleProperties();
        EXPECT_EQ(wnd->m_steps.size(), 12u);
        EXPECT_EQ(m->GetPanelGuiWidth(), 30);
        // A fresh module for the next speed.
        engine.m_pSchematicWnd = nullptr;
        sub = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 10, 5));
        top->GetSchematic()->AddComponent(sub);
    }
}

TEST_F(ModuleDrawTest, FrontPanelToggleShowsHidesAndLeavesNothingKept)
{
    GetAppSettings().m_animateModules = false;
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    sub->ToggleFrontPanel();  // no Module GUI: nothing to show
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    EXPECT_EQ(sub->GetKeptModuleGui(), nullptr);

    CDrawPanel* front = Gui(TypeId::ModuleGui, 20, 10);
    CDrawPanel* properties = Gui(TypeId::ModulePropertiesGui, 30, 12);
    sub->ToggleFrontPanel();
    EXPECT_EQ(sub->GetShownGui(), nullptr);
    EXPECT_EQ(sub->GetKeptModuleGui(), nullptr);
    EXPECT_EQ(sub->GetPanelGuiWidth(), 6);

    sub->ToggleFrontPanel();
    EXPECT_EQ(sub->GetShownGui(), front);
    EXPECT_EQ(sub->GetKeptModuleGui(), front);

    // From the properties panel: its panels are deleted and the front panel comes back.
    CPanelOwner* owner = Place<CPanelOwner>(sub, floatSymbol.get());
    owner->m_flag = true;
    sub->ToggleProperties();
    ASSERT_EQ(sub->GetShownGui(), properties);
    sub->ToggleFrontPanel();
    EXPECT_EQ(sub->GetShownGui(), front);
    EXPECT_EQ(sub->GetKeptModuleGui(), front);
    EXPECT_EQ(owner->m_log, (std::vector<std::string>{"create", "write", "delete"}));

    // Animated, the front panel shrinks to the plain box without moving the module.
    Animate(100);
    CWindowDouble* wnd = Window();
    wnd->m_client = CRect(0, 0, 10, 10);
    sub->ToggleFrontPanel();
    ASSERT_EQ(wnd->m_steps.size(), 2u);
    EXPECT_EQ(wnd->m_steps[1].width, 6);
    EXPECT_EQ(wnd->m_steps[1].height, 3);
    EXPECT_EQ(wnd->m_steps[1].gx, 10);
    EXPECT_EQ(sub->GetShownGui(), nullptr);
}

TEST_F(ModuleDrawTest, AutoLinkTogglesAndWhenTheyAreOffered)
{
    CAutoLinkMakers makers;
    EXPECT_TRUE(sub->NeedsGuiAutoLink());
    EXPECT_FALSE(sub->IsGuiAutoLinkOn());
    sub->ToggleGuiAutoLink();
    EXPECT_TRUE(sub->IsGuiAutoLinkOn());
    EXPECT_TRUE(sub->NeedsGuiAutoLink());
    sub->ToggleGuiAutoLink();
    EXPECT_FALSE(sub->IsGuiAutoLinkOn());

    sub->TogglePropertiesAutoLink();
    EXPECT_TRUE(sub->IsPropertiesAutoLinkOn());
    sub->TogglePropertiesAutoLink();
    EXPECT_FALSE(sub->IsPropertiesAutoLinkOn());

    // Outside "Advanced Mode" a component outside the category withholds the offer.
    GetAppSettings().m_advancedMode = false;
    static const std::unique_ptr<CSymbol> low = MakeSymbol(953, {}, {}, {"low"});  // outlives the design
    Place<CRecorder>(sub, low.get());
    EXPECT_FALSE(sub->NeedsGuiAutoLink());
    EXPECT_FALSE(sub->NeedsPropertiesAutoLink());
    GetAppSettings().m_advancedMode = true;
    EXPECT_TRUE(sub->NeedsPropertiesAutoLink());

    // A Module GUI of its own: the GUI auto-link is offered only while it is on.
    Gui(TypeId::ModuleGui, 6, 3);
    EXPECT_FALSE(sub->NeedsGuiAutoLink());
}

}  // namespace
}  // namespace modeltest
