// The list and text controls on a module's front panel as the player shows it: a document built
// from the factory and written by the export's writer, opened in the player's frame on a real
// display, its schematic window with editing off. A person (xdotool) clicks an Edit Control,
// types and leaves with Enter; presses a Popup List Control, moves over an item and releases
// there; clicks a Mouse Area whose "Mouse LDown" trigger opens a Drop List Control's menu and
// picks an item with the keys. The data components linked to their outputs get the values, and
// each control's saved record holds its new value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoModule.h"
#include "app/EXEDoc.h"
#include "app/EXEView.h"
#include "app/MainFrame.h"
#include "components/graphics/controls/InstEditControl.h"
#include "components/graphics/controls/ListControls.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/panels/ModulePanel.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/window/App.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

// The panel, in grid squares: the three controls one above the other.
const char* const kEditArea = "2,2,12,2";
const char* const kPopupArea = "2,6,12,2";
const char* const kMenuArea = "2,10,12,2";

// What a String or Int data component's output answers now.
std::string TextOf(CInstCustom* component)
{
    return std::string(component->R2L_GetString(component->NewCallId(), 0, nullptr).c_str());
}

int IntOf(CInstCustom* component)
{
    return component->R2L_GetInt(component->NewCallId(), 0);
}

std::vector<BYTE> RecordOf(CInstCustom* component)
{
    return modeltest::Store([&](CArchive& ar) { component->SaveBinData(ar); });
}

// The Drop List's menu, tracked for real; the test hears when it opens. While the menus still
// allowed are 0, a menu asked for opens not and answers 0 (-1: no bound).
std::atomic<bool> g_menuOpen{false};
std::atomic<int> g_menuOpens{0};
std::atomic<int> g_menusAllowed{-1};
CInstDropListControl::MenuTracker g_realTracker = nullptr;

UINT TrackAndTell(gui::Window* window, gui::Menu& menu, CPoint screenPoint)
{
    if (g_menusAllowed == 0)
        return 0;
    if (g_menusAllowed > 0)
        --g_menusAllowed;
    g_menuOpen = true;
    ++g_menuOpens;
    const UINT chosen = g_realTracker(window, menu, screenPoint);
    g_menuOpen = false;
    return chosen;
}

class PanelListsPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        setenv("JACK_DEFAULT_SERVER", "zv-panel-lists-test-no-server", 1);
        g_menusAllowed = -1;
        g_realTracker = CInstDropListControl::s_trackMenu;
        CInstDropListControl::s_trackMenu = &TrackAndTell;
    }
    void TearDown() override
    {
        if (g_realTracker)
            CInstDropListControl::s_trackMenu = g_realTracker;
        Close();
    }
    // The frame, then the document it shows.
    void Close()
    {
        gui::Window::ReleaseCapture();
        if (frame)
            frame->DestroyWindow();
        frame.reset();
        document.reset();
    }
    // The design: a Module GUI whose View chain runs Edit Control -> Popup List Control -> Mouse
    // Area, whose presses a "Mouse LDown" turns into the trigger that opens the Drop List
    // Control; every output the test reads ends in a String or Int component. more: what a
    // test adds to it; it gets the Drop List.
    void Open(const std::function<void(CSynth&, CInstModule*, CInstCustom*)>& more = nullptr)
    {
        CMemFile file;
        WriteDocument(file, "lists", [&more](CSynth& engine, CInstModule* top) {
            auto value = [&](int typeId, int x, int y, const char* text) {
                return PlaceValue(engine, top, typeId, x, y, text);
            };
            CInstCustom* gui = Place(engine, top, TypeId::ModuleGui, 2, 2);
            if (auto* panel = dynamic_cast<CModulePanel*>(gui)) {
                panel->SetBodySize(20, 16);
                panel->RecomputeViewArea();
            }
            CInstCustom* edit = Place(engine, top, TypeId::EditControl, 30, 2);
            CInstCustom* popup = Place(engine, top, TypeId::PopupListControl, 40, 2);
            CInstCustom* area = Place(engine, top, TypeId::MouseArea, 50, 2);
            CInstCustom* press = Place(engine, top, TypeId::MouseLDown, 50, 8);
            CInstCustom* drop = Place(engine, top, TypeId::DropListControl, 60, 2);
            top->AddLink(gui, edit, 0, 0);
            top->AddLink(edit, popup, 0, 0);
            top->AddLink(popup, area, 0, 0);
            top->AddLink(popup, drop, 0, 0);  // the panel its menu opens over
            top->AddLink(area, press, 0, 0);
            top->AddLink(value(TypeId::String, 24, 20, kEditArea), edit, 0, 1);
            top->AddLink(value(TypeId::String, 34, 20, kPopupArea), popup, 0, 1);
            top->AddLink(value(TypeId::String, 34, 24, "red,green,blue"), popup, 0, 5);
            top->AddLink(value(TypeId::String, 44, 20, kMenuArea), area, 0, 1);
            top->AddLink(press, drop, 2, 4);
            top->AddLink(value(TypeId::Float, 54, 20, "2"), drop, 0, 1);
            top->AddLink(value(TypeId::Float, 54, 22, "12"), drop, 0, 2);
            top->AddLink(value(TypeId::String, 54, 24, "a, b, c"), drop, 0, 3);
            top->AddLink(edit, value(TypeId::String, 30, 30, ""), 1, 0);
            top->AddLink(popup, value(TypeId::String, 40, 30, ""), 1, 0);
            top->AddLink(popup, value(TypeId::Int, 40, 32, "0"), 2, 0);
            top->AddLink(drop, value(TypeId::String, 60, 30, ""), 0, 0);
            top->AddLink(drop, value(TypeId::Int, 60, 32, "0"), 1, 0);
            if (more)
                more(engine, top, drop);
        });
        document.reset(new CEXEDoc);
        {
            CArchive ar(&file, CArchive::load);
            document->LoadDocument(ar);
        }
        frame.reset(new CMainFrame);
        ASSERT_TRUE(frame->Create(document.get(), 400, 300));
        frame->ShowWindow(true);
        window = frame->GetView()->GetPanelWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsWindowVisible(); }));
        gui::App::RunUntil([] { return false; }, 200);
        zoom = document->GetEngine().m_pRootModule->GetZoom();
        top = document->GetTopModule();
    }
    // The screen point of a panel point in grid squares.
    std::string At(float x, float y)
    {
        CPoint p(int(x * zoom), int(y * zoom));
        window->ClientToScreen(&p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // The data component placed at (x, y) in the top module.
    CInstCustom* ValueAt(int x, int y)
    {
        CSchematic* schematic = top->GetSchematic();
        for (int slot = 0; slot < schematic->GetComponentCount(); ++slot) {
            CInstCustom* c = schematic->GetComponent(slot);
            if (c && c->GetX() == x && c->GetY() == y)
                return c;
        }
        ADD_FAILURE() << "nothing at " << x << ", " << y;
        return nullptr;
    }

    std::unique_ptr<CEXEDoc> document;
    std::unique_ptr<CMainFrame> frame;
    CSchematicWnd* window = nullptr;
    CInstModule* top = nullptr;
    float zoom = 1.0f;
};

TEST_F(PanelListsPlayerTest, ControlsOnTheFrontPanelAnswerAPersonsClicksAndKeys)
{
    Open();
    ASSERT_FALSE(window->m_bAllowEdit) << "the player's view shows the panel with editing off";
    auto* edit = dynamic_cast<CInstEditControl*>(top->FindComponentByType(TypeId::EditControl));
    auto* popup = dynamic_cast<CInstPopupListControl*>(top->FindComponentByType(TypeId::PopupListControl));
    auto* drop = dynamic_cast<CInstDropListControl*>(top->FindComponentByType(TypeId::DropListControl));
    ASSERT_TRUE(edit && popup && drop);
    CInstCustom* editText = ValueAt(30, 30);
    CInstCustom* popupText = ValueAt(40, 30);
    CInstCustom* popupIndex = ValueAt(40, 32);
    CInstCustom* dropText = ValueAt(60, 30);
    CInstCustom* dropIndex = ValueAt(60, 32);
    ASSERT_TRUE(editText && popupText && popupIndex && dropText && dropIndex);

    {
        SCOPED_TRACE("Edit Control: clicked, typed into, left with Enter");
        zvtest::Xdo("mousemove --sync " + At(5, 3) + " click 1");
        CZVGuiEdit& box = edit->GetEditBox();
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return box.IsWindow() && box.HasFocus(); }));
        zvtest::Xdo("type hello");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return edit->GetCurrentText() == CString("hello"); }));
        zvtest::Xdo("key Return");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !edit->GetEditBox().IsWindow(); }));
        EXPECT_EQ(TextOf(editText), "hello");
        EXPECT_EQ(RecordOf(edit), (std::vector<BYTE>{5, 'h', 'e', 'l', 'l', 'o'}));
    }
    {
        SCOPED_TRACE("Popup List Control: pressed, moved over the third item, released there");
        CZVGuiPopupList& list = popup->GetListWindow();
        zvtest::Xdo("mousemove --sync " + At(5, 7) + " mousedown 1");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return list.IsWindow() && list.IsWindowVisible(); }));
        const CRect w = list.GetWindowRect();
        const int y = w.top + 2 * list.m_itemHeight + list.m_itemHeight / 2;
        zvtest::Xdo("mousemove --sync " + std::to_string(w.left + 10) + " " + std::to_string(y));
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return list.m_hotItem == 2; }));
        zvtest::Xdo("mouseup 1");
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !list.IsWindow(); }));
        EXPECT_EQ(popup->GetCurrentText(), CString("blue"));
        EXPECT_EQ(TextOf(popupText), "blue");
        EXPECT_EQ(IntOf(popupIndex), 2);
        EXPECT_EQ(RecordOf(popup), (std::vector<BYTE>{4, 'b', 'l', 'u', 'e'}));
    }
    {
        SCOPED_TRACE("Drop List Control: its menu opened by a trigger, the second item picked");
        zvtest::Xdo("mousemove --sync " + At(5, 11) + " click 1");
        // The menu runs its own loop on this thread: the keys come from another one, once it
        // is open, as a person's hand would.
        std::atomic<bool> sent{false};
        std::thread hand([&] {
            for (int waited = 0; !g_menuOpen && waited < zvtest::kWaitBoundMs; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            int code = -1;
            zvtest::RunCommand("xdotool key Down Down Return", &code);
            sent = true;
        });
        const bool chosen =
            zvtest::RunGuiUntil([&] { return sent && !g_menuOpen && drop->GetSelected() == 1; });
        hand.join();
        ASSERT_TRUE(chosen) << "selected " << drop->GetSelected() << ", menus opened " << g_menuOpens;
        EXPECT_EQ(TextOf(dropText), "b");
        EXPECT_EQ(IntOf(dropIndex), 1);
        EXPECT_EQ(RecordOf(drop), (std::vector<BYTE>{1, 0, 0, 0}));  // the index, 32 bits
    }
    gui::App::RunUntil([] { return false; }, 100);
}


// While the Drop List's menu is open and nobody touches anything, the rest of the design goes
// on: Ticker 25 and a Timer tick, a "Trigger Thread" chain (started by the Timer) runs, and
// work posted from another thread runs. The menu is opened by a click, and by a tick of Ticker
// 25 (the ticker's shared timer must then tick again while its own tick waits for the menu).
// Counts within a generous bound, never how long anything took; the menu is closed with Escape
// after the counting.
TEST_F(PanelListsPlayerTest, TheDesignGoesOnWhileTheDropListsMenuIsOpen)
{
    for (const bool byTick : {false, true}) {
        SCOPED_TRACE(byTick ? "the menu opened by a tick of Ticker 25" : "the menu opened by a click");
        // The tick that opens the menu comes once the panel is on the screen.
        g_menusAllowed = byTick ? 0 : -1;
        Open([byTick](CSynth& engine, CInstModule* top, CInstCustom* drop) {
            CInstCustom* ticker = Place(engine, top, TypeId::Ticker, 70, 2);
            CInstCustom* afterLoad = Place(engine, top, TypeId::AfterLoad, 74, 2);
            CInstCustom* timer = Place(engine, top, TypeId::Timer, 78, 2);
            CInstCustom* thread = Place(engine, top, TypeId::TriggerThread, 82, 2);
            top->AddLink(ticker, Place(engine, top, TypeId::Counter, 70, 40), 0, 0);
            top->AddLink(PlaceValue(engine, top, TypeId::Int, 74, 8, "100"), timer, 0, 0);
            top->AddLink(afterLoad, timer, 0, 1);
            top->AddLink(timer, Place(engine, top, TypeId::Counter, 78, 40), 0, 0);
            top->AddLink(timer, thread, 0, 0);
            top->AddLink(thread, Place(engine, top, TypeId::Counter, 82, 40), 0, 0);
            if (byTick)
                top->AddLink(ticker, drop, 0, 4);
        });
        CInstCustom* tickerCount = ValueAt(70, 40);
        CInstCustom* timerCount = ValueAt(78, 40);
        CInstCustom* threadCount = ValueAt(82, 40);
        ASSERT_TRUE(tickerCount && timerCount && threadCount);

        // The counts, read on the GUI thread holding the graph guard (a timer of the test's).
        std::atomic<int> ticker{0}, timer{0}, thread{0};
        const UINT_PTR reader = gui::SetThreadTimer(50, [&](UINT_PTR) {
            ticker = IntOf(tickerCount);
            timer = IntOf(timerCount);
            thread = IntOf(threadCount);
        });
        const int opensBefore = g_menuOpens;
        if (byTick)
            g_menusAllowed = 1;
        else
            zvtest::Xdo("mousemove " + At(7, 11) + " click 1");

        // A person's stand-in: no input while it counts, then Escape.
        std::atomic<bool> handDone{false};
        std::atomic<bool> posted{false};
        bool sawOpen = false, counted = false, stillOpen = false;
        int tickerSeen = 0, timerSeen = 0, threadSeen = 0;
        std::thread hand([&] {
            const auto waitFor = [](const std::function<bool()>& condition, int boundMs) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
                while (!condition() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return condition();
            };
            sawOpen = waitFor([&] { return g_menuOpen.load(); }, zvtest::kWaitBoundMs);
            if (sawOpen) {
                // The reader's next tick, so that the counts are of the menu's time.
                const int readerTicker = ticker;
                waitFor([&] { return ticker != readerTicker; }, 2000);
                const int ticker0 = ticker, timer0 = timer, thread0 = thread;
                PostToGui([&] { posted = true; });
                counted = waitFor(
                    [&] { return ticker - ticker0 >= 3 && timer - timer0 >= 3 && thread - thread0 >= 3 && posted; },
                    zvtest::kWaitBoundMs);
                tickerSeen = ticker - ticker0;
                timerSeen = timer - timer0;
                threadSeen = thread - thread0;
                stillOpen = g_menuOpen;
                waitFor([] {
                    int code = -1;
                    zvtest::RunCommand("xdotool key Escape", &code);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    return !g_menuOpen;
                }, zvtest::kWaitBoundMs);
            }
            handDone = true;
        });
        const bool ended = zvtest::RunGuiUntil([&] { return handDone && !g_menuOpen; }, 4 * zvtest::kWaitBoundMs);
        hand.join();
        gui::KillThreadTimer(reader);
        ASSERT_TRUE(ended) << "the menu never closed";
        ASSERT_TRUE(sawOpen) << "menus opened: " << g_menuOpens - opensBefore;
        EXPECT_TRUE(stillOpen) << "the menu closed before the counting ended";
        EXPECT_TRUE(counted);
        EXPECT_GE(tickerSeen, 3) << "Ticker 25's triggers";
        EXPECT_GE(timerSeen, 3) << "the Timer's triggers";
        EXPECT_GE(threadSeen, 3) << "the Trigger Thread's chains";
        EXPECT_TRUE(posted) << "work posted from another thread";
        g_menusAllowed = 0;
        Close();
    }
}

}  // namespace
