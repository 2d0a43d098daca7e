// The prefab properties panels on a real display (Xvfb): a module shows its properties panel
// in the schematic window, the owners' panels in it; xdotool presses their controls as a
// person would, and the screen (read with Pillow) shows them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "components/data/values/DataComponents.h"
#include "components/data/values/ListSelectors.h"
#include "components/graphics/dialogs/DialogComponents.h"
#include "components/graphics/controls/PanelValueComponents.h"
#include "engine/Synth.h"
#include "model/panels/InstGuiObject.h"
#include "model/module/InstModule.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/PropertiesHelper.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace {

using gui::App;
using zvtest::RunGuiUntil;

// Client pixels of the window whose colour is within 40 of (r, g, b) on each channel: their
// count and centre, as "count x y".
const char kFindColour[] = R"(
import sys
from PIL import ImageGrab
x0, y0, w, h, r, g, b = (int(v) for v in sys.argv[1:8])
shot = ImageGrab.grab(bbox=(x0, y0, x0 + w, y0 + h)).convert('RGB')
xs, ys = [], []
for y in range(h):
    for x in range(w):
        p = shot.getpixel((x, y))
        if abs(p[0] - r) < 40 and abs(p[1] - g) < 40 and abs(p[2] - b) < 40:
            xs.append(x); ys.append(y)
if xs:
    print(len(xs), sum(xs) // len(xs), sum(ys) // len(ys))
else:
    print(0, -1, -1)
)";

class PrefabPanelsGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        if (!zvtest::HavePythonModule("PIL"))
            GTEST_SKIP() << "no Pillow";
        SetPanelLayoutAccess(GetGuiPanelLayoutAccess());
        root = engine.m_pRootModule;
        root->SetZoom(10.0f);
        root->SetScrollOrigin(0, 0);
        module = dynamic_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 4, 4));
        ASSERT_NE(module, nullptr);
        root->GetSchematic()->AddComponent(module);
    }
    void TearDown() override
    {
        if (ready)
            zvtest::Xdo("mouseup 1");
        gui::Window::ReleaseCapture();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
        SetPanelLayoutAccess(nullptr);
    }

    template <class C>
    C* Inside(int typeId)
    {
        CInstCustom* c = module->CreateInst(&engine, module, typeId, 2, 2);
        EXPECT_NE(c, nullptr);
        module->GetSchematic()->AddComponent(c);
        return dynamic_cast<C*>(c);
    }

    // The module shows its properties panel, which holds the owners' panels, in a window.
    void Show()
    {
        auto* gui = Inside<CInstGuiObject>(TypeId::ModulePropertiesGui);
        ASSERT_NE(gui, nullptr);
        // Its View goes out on a "Properties" transmitter, which the owners' panels receive.
        CInstCustom* transmitter = Inside<CInstCustom>(TypeId::WirelessOut);
        ASSERT_NE(transmitter, nullptr);
        transmitter->SetCaption("Properties");
        transmitter->SetInputType(0, CT_VIEW);
        module->AddLink(gui, transmitter, 0, 0);
        gui->SetBodySizeValue(20, 10);
        gui->UpdateAutoViewArea();
        // A module's first properties GUI becomes its shown panel as it registers.
        if (module->GetShownGui() != gui)
            module->ToggleProperties();
        ASSERT_EQ(module->GetShownGui(), gui);
        engine.RelinkWireless();
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("Prefab panels", CRect(100, 100, 500, 300)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(400, 200);
        frame->ShowWindow(true);
        window.reset(new CSchematicWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 400, 200), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->m_bAllowEdit = false;  // as the player runs it
        window->UpdateModuleView();
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(RunGuiUntil([&] { return window->IsLaidOut(); }));
        ready = true;
    }

    // Where the colour shows in the window: count and centre in client pixels, once painted.
    struct Found {
        int count = 0;
        int x = -1;
        int y = -1;
    };
    Found FindColour(int r, int g, int b, int atLeast)
    {
        Found f;
        for (int k = 0; k < 20; ++k) {
            App::RunUntil([] { return false; }, 100);
            CPoint origin(0, 0);
            window->ClientToScreen(&origin);
            std::istringstream out(zvtest::RunPython(
                kFindColour, {std::to_string(origin.x), std::to_string(origin.y), "400", "200", std::to_string(r),
                              std::to_string(g), std::to_string(b)}));
            out >> f.count >> f.x >> f.y;
            if (f.count >= atLeast)
                break;
        }
        return f;
    }
    void Click(int x, int y)
    {
        CPoint p(x, y);
        window->ClientToScreen(&p);
        // Without --sync: a pointer already there would keep it waiting for a move.
        zvtest::Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
        App::RunUntil([] { return false; }, 100);
        zvtest::Xdo("click 1");
    }

    bool ready = false;
    CSynth engine;
    CInstModule* root = nullptr;
    CInstModule* module = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CSchematicWnd> window;
};

}  // namespace

// The PushButton's red button (200, 40, 40) shows; a click on it triggers the Trigger Button.
TEST_F(PrefabPanelsGuiTest, PushButtonPanelIsShownAndAClickTriggers)
{
    auto* button = Inside<CInstTriggerButton>(TypeId::TriggerButton);
    ASSERT_NE(button, nullptr);
    const auto sinkSymbol = modeltest::MakeSymbol(957, {{CT_TRIGGER, 0, 1}}, {});
    auto* sink = new modeltest::CRecorder(&engine, module, sinkSymbol.get(), 20, 2);
    module->GetSchematic()->AddComponent(sink);
    module->AddLink(button, sink, 0, 0);
    button->ToggleFlag();
    Show();
    const Found red = FindColour(200, 40, 40, 100);
    ASSERT_GE(red.count, 100) << "the button is drawn, 4 by 2 squares at zoom 10";
    sink->m_log.clear();
    Click(red.x, red.y);
    EXPECT_TRUE(RunGuiUntil([&] { return sink->m_log.size() == 1; })) << sink->m_log.size();
}

// The CheckBox's box shows a black tick while the Boolean is true; a click on the box turns the
// Boolean and the tick over.
TEST_F(PrefabPanelsGuiTest, CheckBoxPanelIsShownAndAClickToggles)
{
    auto* flag = Inside<CInstBoolean>(TypeId::Boolean);
    ASSERT_NE(flag, nullptr);
    CStringArray texts;
    texts.Add("True");
    flag->SetTextFromArray(&texts);
    flag->ToggleFlag();
    Show();
    // The tick, 1 square at zoom 10, in the box (the white of the box is not told from the
    // grid's lines: the tick places the press).
    const Found tick = FindColour(0, 0, 0, 80);
    ASSERT_GE(tick.count, 80);
    Click(tick.x, tick.y);
    EXPECT_TRUE(RunGuiUntil([&] { return !flag->GetValue(); }));
    // The tick goes with the value; a second press brings both back.
    EXPECT_LT(FindColour(0, 0, 0, 0).count, 10);
    App::RunUntil([] { return false; }, 700);  // not a double click
    Click(tick.x, tick.y);
    EXPECT_TRUE(RunGuiUntil([&] { return flag->GetValue(); }));
    EXPECT_GE(FindColour(0, 0, 0, 80).count, 80);
}

// The ColourControl's swatch shows the owner's colour (opaque black at first); a click opens
// the colour dialog (a double answers red) and the swatch turns red.
TEST_F(PrefabPanelsGuiTest, ColourControlPanelShowsAndPicksTheColour)
{
    auto* colour = Inside<CInstColour>(TypeId::Colour);
    ASSERT_NE(colour, nullptr);
    int opened = 0;
    CInstColourDialog::s_chooser = [&](DWORD, DWORD* chosen) {
        ++opened;
        *chosen = 0x000000FF;  // red, as a colour reference
        return true;
    };
    colour->ToggleFlag();
    Show();
    const Found swatch = FindColour(0, 0, 0, 300);
    ASSERT_GE(swatch.count, 300) << "5 by 2 squares at zoom 10, rounded";
    Click(swatch.x, swatch.y);
    EXPECT_TRUE(RunGuiUntil([&] { return colour->GetColour() == 0xFFFF0000u; })) << std::hex << colour->GetColour();
    EXPECT_EQ(opened, 1);
    EXPECT_GE(FindColour(255, 0, 0, 300).count, 300);
    CInstColourDialog::s_chooser = nullptr;
}

// The EditControl shows the String's text; a click opens the edit box, what is typed reaches
// the String.
TEST_F(PrefabPanelsGuiTest, EditControlPanelTakesTypedText)
{
    auto* text = Inside<CInstString>(TypeId::String);
    ASSERT_NE(text, nullptr);
    CStringArray texts;
    texts.Add("MMMMMMMM");
    text->SetTextFromArray(&texts);
    text->ToggleFlag();
    Show();
    const Found shown = FindColour(0, 0, 0, 20);
    ASSERT_GE(shown.count, 20) << "the text is drawn";
    Click(shown.x, shown.y);
    App::RunUntil([] { return false; }, 300);
    zvtest::Xdo("key --clearmodifiers ctrl+a");
    zvtest::Xdo("type --delay 20 xyz");
    zvtest::Xdo("key Return");
    EXPECT_TRUE(RunGuiUntil([&] { return std::string(text->GetValue()) == "xyz"; }))
        << std::string(text->GetValue());
}

// The Drop List shows the Index Selector's option; a press opens the list over it, and the
// button let go one row lower picks the next option.
TEST_F(PrefabPanelsGuiTest, DropListPanelPicksAnOption)
{
    auto* selector = Inside<CInstIndexSelector>(TypeId::IndexSelector);
    ASSERT_NE(selector, nullptr);
    const auto stringSymbol = modeltest::MakeSymbol(958, {}, {{CT_STRING, 4, 1}});
    auto* list = new modeltest::CRecorder(&engine, module, stringSymbol.get(), 20, 8);
    module->GetSchematic()->AddComponent(list);
    list->m_stringAnswer = "WWWWW, MMMMM, HHHHH";
    module->AddLink(list, selector, 0, 0);
    selector->Evaluate();
    selector->ToggleFlag();
    Show();
    const Found shown = FindColour(0, 0, 0, 20);
    ASSERT_GE(shown.count, 20) << "the option is drawn";
    CPoint p(shown.x, shown.y);
    window->ClientToScreen(&p);
    zvtest::Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    App::RunUntil([] { return false; }, 50);
    zvtest::Xdo("mousedown 1");
    App::RunUntil([] { return false; }, 300);
    // One row lower: the rows are as high as the control (1.5 squares, 15 pixels).
    zvtest::Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y + 16));
    App::RunUntil([] { return false; }, 300);
    zvtest::Xdo("mouseup 1");
    EXPECT_TRUE(RunGuiUntil([&] { return selector->GetSelected() == 1; })) << selector->GetSelected();
}
