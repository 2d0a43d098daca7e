// The dialog components' real windows on a display (Xvfb), worked with xdotool as a person
// would: "Custom Dialog" clicked, repainted, and closed by Enter, Esc and "Hide" while a timer
// and another window go on, and deleted while it runs; the toolkit's colour dialog opened by
// "Colour Dialog" (and by the panel's "Colour" for a component deleted while it runs); and
// "DHtml Dialog" on the toolkit's web view (its pages read back, its picture read with Pillow,
// its OK clicked, and deleted while its page's own script clicks).
//
// A modal dialog holds the GUI thread in its run, so a "person" thread works it meanwhile: it
// runs xdotool and Pillow and reads what the chain saw; what it asks of our windows it posts
// to the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "components/graphics/controls/PanelValueComponents.h"
#include "components/graphics/dialogs/DialogComponents.h"
#include "model/factory/TypeIds.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/HtmlView.h"
#include "platform/window/Window.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/ColourDialogDriver.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// The View chain behind a custom dialog: fills the dialog with its colour, notes each mouse
// record ("kind x y scale") and the dialog's client area at its last paint, and answers hit tests
// as the person sets; pressed where it is hit, it takes the chain's capture, as a mouse
// component does, so that the captured moves and the release come to it. GUI thread, except what the person reads under the lock.
class CDialogPainter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CInstCustomDialog* m_owner = nullptr;  // null once the dialog component has gone
    std::atomic<DWORD> m_colour{0xFFFF0000};
    std::atomic<bool> m_hit{false};

    void L2R_Draw(int callId, gdip::Graphics* graphics, float, float, float, short, CInstCustom*,
                  gdip::RectF*) override
    {
        gdip::SolidBrush brush(gdip::Color(m_colour.load()));
        graphics->FillRectangle(&brush, 0, 0, 4000, 4000);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_draws;
        if (CZVCustomDlg* dialog = m_owner ? m_owner->GetDialog() : nullptr)
            m_client = dialog->GetClientRect();
    }
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%d %g %g %g", msg->m_kind, double(msg->m_x), double(msg->m_y),
                      double(msg->m_zoom));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_mice.push_back(text);
        }
        if (msg->m_kind == kMouseLeftDown && m_hit)
            GetInput(0)->R2L_SetCapture(callId);
    }
    bool L2R_HitTest(int, int, float, float, short) override { return m_hit; }
    // The chain asking for a repaint, as a drawing component whose look changed does.
    void InvalidateUp() { GetInput(0)->R2L_Invalidate(NewCallId()); }

    int Draws()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_draws;
    }
    CRect Client()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_client;
    }
    std::vector<std::string> Mice()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mice;
    }
    void ClearMice()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mice.clear();
    }
    // Whether a record of the kind came at the grid point (x, y) with the scale.
    bool Saw(int kind, float x, float y, float scale)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%d %g %g %g", kind, double(x), double(y), double(scale));
        for (const std::string& m : Mice())
            if (m == text)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    int m_draws = 0;
    CRect m_client;
    std::vector<std::string> m_mice;
};

// Another window that goes on while the dialog runs: its timer ticks and its paints count.
class CCountingWindow : public gui::Window {
public:
    std::atomic<int> ticks{0};
    std::atomic<int> paints{0};
    void OnTimer(UINT_PTR) override { ++ticks; }
    void OnPaint(gdip::Graphics&, const CRect&) override { ++paints; }
};

// GUI thread: the number of the Custom Dialog's modal run now going on.
int g_modalRun = 0;

class CustomDialogGuiTest : public ViewChainFixture {
protected:
    void SetUp() override
    {
        NEED_GUI();
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        if (!zvtest::HavePythonModule("PIL"))
            GTEST_SKIP() << "no Pillow";
        dialog = MakeId<CInstCustomDialog>(TypeId::CustomDialog);
        painter = Place<CDialogPainter>(sub, viewSinkSymbol.get());
        painter->m_owner = dialog;
        Wire(sub, dialog, 0, painter, 0);
    }

    // Shows the dialog (its modal run holds this thread) while the person does what act says
    // on another thread; the dialog is closed by "Hide" when act returns with it still open.
    void ShowWhile(const std::function<void()>& act)
    {
        std::atomic<bool> ran{false};
        // The posted "Hide" may run after this fixture is gone (in a later test's loop): it
        // reaches the component only while this run is the one going on.
        const int run = ++g_modalRun;
        CInstCustomDialog* shown = dialog;
        std::thread person([&, run, shown] {
            act();
            ran = true;
            PostToGui([run, shown] {
                if (g_modalRun == run && shown->GetDialog())
                    shown->GetInput(4)->L2R_TriggerId(shown->NewCallId());
            });
        });
        dialog->GetInput(3)->L2R_TriggerId(1);
        ++g_modalRun;  // what the person posts from now on is for a dialog that has gone
        person.join();
        EXPECT_TRUE(ran);
        EXPECT_EQ(dialog->GetDialog(), nullptr);
        EXPECT_EQ(engine.m_pDialogWindow, nullptr);
    }
    // Person side: no dialog window shows on the display any more (the engine's own record of
    // it belongs to the GUI thread, which may be waiting for this thread by then).
    static bool DialogWindowGone() { return !Xdo("search --onlyvisible --name '^Custom Dialog$'"); }
    // Person side: waits until the dialog has painted n times.
    bool WaitDraws(int n) { return zvtest::WaitFor([&] { return painter->Draws() >= n; }); }
    // Person side: xdotool on the display; false when it failed.
    static bool Xdo(const std::string& args)
    {
        int code = -1;
        zvtest::RunCommand("xdotool " + args, &code);
        return code == 0;
    }
    // Person side: where the dialog's client area is on the screen now, asked of the GUI thread.
    CPoint DialogOrigin()
    {
        auto answer = std::make_shared<std::promise<CPoint>>();
        PostToGui([this, answer] {
            CPoint o(0, 0);
            if (CZVCustomDlg* shown = dialog->GetDialog())
                shown->ClientToScreen(&o);
            answer->set_value(o);
        });
        std::future<CPoint> origin = answer->get_future();
        // Not answered when the modal run ended meanwhile and the GUI thread waits for us.
        if (origin.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return CPoint(-1000, -1000);
        return origin.get();
    }
    // Person side: the pointer to the dialog's pixel (x, y).
    bool MoveTo(int x, int y)
    {
        CPoint o = DialogOrigin();
        // No --sync: it waits for a motion, and there is none when the pointer is there already.
        // The display server takes the requests in order, so what follows comes after the move.
        return Xdo("mousemove " + std::to_string(o.x + x) + " " + std::to_string(o.y + y));
    }
    // Person side: moves to the pixel (by one pixel to and fro) until the chain sees a move there:
    // a window just shown may miss the first moves into it.
    bool MoveUntilSeen(int x, int y, int kind, float gx, float gy, float scale)
    {
        for (int k = 0; k < 100; ++k) {
            if (!MoveTo(x + 1, y) || !MoveTo(x, y))
                return false;
            if (zvtest::WaitFor([&] { return painter->Saw(kind, gx, gy, scale); }, 200))
                return true;
        }
        return false;
    }
    // Person side: the colour of the dialog's pixel (x, y) on the screen, as Pillow reads it.
    std::string ScreenAt(int x, int y)
    {
        CPoint o = DialogOrigin();
        return zvtest::RunPython(R"(
import sys
from PIL import ImageGrab
x, y = int(sys.argv[1]), int(sys.argv[2])
print('%02x%02x%02x' % ImageGrab.grab(bbox=(x, y, x + 1, y + 1)).convert('RGB').getpixel((0, 0)))
)",
                                 {std::to_string(o.x + x), std::to_string(o.y + y)});
    }
    bool ScreenBecomes(int x, int y, const std::string& rgb)
    {
        return zvtest::WaitFor([&] { return ScreenAt(x, y) == rgb + "\n"; });
    }
    // Person side: a key typed with the pointer over the dialog (a display without a window
    // manager gives the keyboard to the window under the pointer).
    bool KeyToDialog(const char* key) { return MoveTo(5, 5) && Xdo(std::string("key ") + key); }

    CInstCustomDialog* dialog = nullptr;
    CDialogPainter* painter = nullptr;
};

TEST_F(CustomDialogGuiTest, ClicksReachTheChainInGridSquaresAndItRepaints)
{
    CCountingWindow other;
    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Other panel", CRect(700, 500, 900, 650)));
    ASSERT_TRUE(other.Create(&frame, CRect(0, 0, 200, 150)));
    other.SetTimer(1, 20);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return other.paints > 0; }));

    bool shown = false, moved = false, plain = false, pressed = false, repainted = false, redrawn = false;
    bool runOn = false, escaped = false;
    std::vector<std::string> plainMice, pressedMice;
    CRect client;
    ShowWhile([&] {
        if (!(shown = WaitDraws(1)))
            return;
        client = painter->Client();
        // Outside the edit area: down 0, up 1, moves 3.
        moved = MoveUntilSeen(80, 40, kMouseMove, 10, 5, 8);
        painter->ClearMice();
        plain = Xdo("click 1") && zvtest::WaitFor([&] { return painter->Saw(kMouseLeftUp, 10, 5, 8); });
        plainMice = painter->Mice();
        // Pressed inside it: down 0, moves 4, up 2.
        painter->m_hit = true;
        painter->ClearMice();
        pressed = Xdo("mousedown 1") && zvtest::WaitFor([&] { return painter->Saw(kMouseLeftDown, 10, 5, 8); }) &&
                  MoveTo(96, 48) && zvtest::WaitFor([&] { return painter->Saw(kMouseCapturedMove, 12, 6, 8); }) &&
                  Xdo("mouseup 1") &&
                  zvtest::WaitFor([&] { return painter->Saw(kMouseCaptureReleased, 12, 6, 8); });
        pressedMice = painter->Mice();
        painter->m_hit = false;

        // The chain's invalidate repaints it in its new colour, so does the engine's redraw.
        painter->m_colour = 0xFF0000FF;
        PostToGui([this] { painter->InvalidateUp(); });
        repainted = ScreenBecomes(20, 20, "0000ff");
        painter->m_colour = 0xFF00FF00;
        PostToGui([this] { engine.RequestRedraw(nullptr, false, 0, 0, 0, 0, false); });
        redrawn = ScreenBecomes(20, 20, "00ff00");

        // The other window's timer and paints go on during the modal run.
        const int ticks = other.ticks, paints = other.paints;
        PostToGui([&other] { other.Invalidate(); });
        runOn = zvtest::WaitFor([&] { return other.ticks > ticks + 3 && other.paints > paints; });
        escaped = KeyToDialog("Escape") && zvtest::WaitFor([&] { return DialogWindowGone(); });
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(client.Width(), CInstCustomDialog::kDefaultWidth);
    EXPECT_EQ(client.Height(), CInstCustomDialog::kDefaultHeight);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(plain);
    EXPECT_EQ(plainMice, (std::vector<std::string>{"0 10 5 8", "1 10 5 8"}));
    std::string seen;
    for (const std::string& m : pressedMice)
        seen += m + "; ";
    EXPECT_TRUE(pressed) << seen;
    ASSERT_GE(pressedMice.size(), 3u);
    EXPECT_EQ(pressedMice.front(), "0 10 5 8");
    EXPECT_EQ(pressedMice.back(), "2 12 6 8");
    for (size_t k = 1; k + 1 < pressedMice.size(); ++k)
        EXPECT_EQ(pressedMice[k][0], '4') << pressedMice[k];
    EXPECT_TRUE(repainted);
    EXPECT_TRUE(redrawn);
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(runOn) << other.ticks << " ticks, " << other.paints << " paints";
    other.KillTimer(1);
    frame.DestroyWindow();
}

TEST_F(CustomDialogGuiTest, SizedAndScaledByItsInputsAndClosedByEnterOrHide)
{
    // Enter closes it.
    bool entered = false;
    ShowWhile([&] { entered = WaitDraws(1) && KeyToDialog("Return") &&
                              zvtest::WaitFor([&] { return DialogWindowGone(); }); });
    EXPECT_TRUE(entered);

    FloatInto(dialog, 0, 20.0f);
    FloatInto(dialog, 1, 10.0f);
    FloatInto(dialog, 2, 4.0f);
    bool shown = false, clicked = false, hidden = false;
    CRect client;
    const int draws = painter->Draws();
    ShowWhile([&] {
        if (!(shown = WaitDraws(draws + 1)))
            return;
        client = painter->Client();
        clicked = MoveUntilSeen(40, 20, kMouseMove, 10, 5, 4) && Xdo("click 1") &&
                  zvtest::WaitFor([&] { return painter->Saw(kMouseLeftUp, 10, 5, 4); });
        // "Hide", fired by the chain on the GUI thread, ends the run.
        PostToGui([this] { dialog->GetInput(4)->L2R_TriggerId(dialog->NewCallId()); });
        hidden = zvtest::WaitFor([&] { return DialogWindowGone(); });
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(client, CRect(0, 0, 80, 40));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(hidden);
}

// The component deleted by work posted to the GUI thread while its dialog runs (as closing the
// design would delete it): the run ends, the dialog closes, and neither the run's return nor
// the dialog, painted and given mouse input before it has closed, touches the component
// (AddressSanitizer reports any such touch) or reaches the chain behind it any more.
TEST_F(CustomDialogGuiTest, DeletedDuringItsRunItIsTouchedNoMore)
{
    const int run = ++g_modalRun;
    bool deleted = false;
    int drawsAfter = -1;
    std::vector<std::string> miceAfter;
    std::thread person([&, run] {
        if (!WaitDraws(1) || !MoveUntilSeen(40, 20, kMouseMove, 5, 2.5f, 8)) {
            PostToGui([this, run] {
                if (g_modalRun == run && dialog->GetDialog())
                    dialog->GetInput(4)->L2R_TriggerId(dialog->NewCallId());
            });
            return;
        }
        PostToGui([&, run] {
            CZVCustomDlg* shown = g_modalRun == run ? dialog->GetDialog() : nullptr;
            if (!shown)
                return;
            // Input for the dialog that the display queues while this runs: clicks and a move
            // over it.
            CPoint o(0, 0);
            shown->ClientToScreen(&o);
            Xdo("click 1 mousemove " + std::to_string(o.x + 48) + " " + std::to_string(o.y + 24) + " click 1");
            painter->m_owner = nullptr;
            painter->ClearMice();
            const int draws = painter->Draws();
            sub->GetSchematic()->RemoveComponent(dialog);
            delete dialog;
            dialog = nullptr;
            deleted = true;
            // The run has been asked to end; before it has, the dialog paints and takes the
            // input queued for it.
            shown->RedrawRect();
            gui::App::ProcessPendingEvents();
            drawsAfter = painter->Draws() - draws;
            miceAfter = painter->Mice();
        });
    });
    dialog->GetInput(3)->L2R_TriggerId(1);
    ++g_modalRun;
    person.join();
    ASSERT_TRUE(deleted) << "the dialog did not show, or the pointer did not reach it";
    EXPECT_EQ(drawsAfter, 0);
    EXPECT_EQ(miceAfter, std::vector<std::string>{});
    EXPECT_EQ(engine.m_pDialogWindow, nullptr);
    EXPECT_TRUE(zvtest::WaitFor([] { return DialogWindowGone(); }));
}

class ColourDialogGuiTest : public ViewChainFixture {
protected:
    void SetUp() override
    {
        NEED_GUI();
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        CInstColourDialog::s_chooser = nullptr;  // the real dialog
        CInstColour::s_chooser = nullptr;
        dialog = MakeId<CInstColourDialog>(TypeId::ColourDialog);
        SinkAfter(dialog, 1, "ok");
        SinkAfter(dialog, 2, "cancel");
    }
    // Opens the dialog through the component's trigger while a person, on another thread,
    // waits for it and then does what act says.
    void OpenAndDo(int callId, const std::function<bool(const zvtest::ColourDialogOnScreen&)>& act)
    {
        std::atomic<bool> done{false};
        std::thread person([&] {
            zvtest::ColourDialogOnScreen shown;
            done = zvtest::WaitForColourDialog(&shown) && act(shown);
        });
        dialog->GetInput(0)->L2R_TriggerId(callId);
        person.join();
        EXPECT_TRUE(done) << "the colour dialog did not show, or xdotool failed";
    }

    CInstColourDialog* dialog = nullptr;
};

TEST_F(ColourDialogGuiTest, EscapeCancelsAndATypedColourIsChosen)
{
    ColourInto(dialog, 2, 0xFF123456);
    dialog->GetInput(2)->L2R_TriggerId(1);
    OpenAndDo(10, zvtest::CancelColourDialog);
    EXPECT_EQ(log, Log{"cancel 0 10"});
    EXPECT_EQ(dialog->GetChosenColorRef(), 0u);

    log.clear();
    OpenAndDo(11, [](const zvtest::ColourDialogOnScreen& d) { return zvtest::ChooseInColourDialog(d, 0xC08001); });
    EXPECT_EQ(log, Log{"ok 0 11"});
    EXPECT_EQ(dialog->GetChosenColorRef(), 0x000180C0u);  // bytes red, green, blue
    IntInto(dialog, 1, 255);
    EXPECT_EQ(*dialog->GetOutput(0)->R2L_GetColor(12), 0xFFC08001u);
}

// A colour component deleted by work posted to the GUI thread while its colour dialog runs:
// the colour chosen afterwards goes nowhere, and neither the run's return nor the choice
// touches the component (AddressSanitizer reports any touch).
TEST_F(ColourDialogGuiTest, DeletedDuringTheDialogsRunTheChoiceGoesNowhere)
{
    struct Case {
        const char* name;
        int typeId;
        std::function<void(CInstCustom*)> open;
    };
    const Case cases[] = {
        {"Colour Dialog", TypeId::ColourDialog, [](CInstCustom* c) { c->GetInput(0)->L2R_TriggerId(20); }},
        {"Colour", TypeId::Colour,
         [](CInstCustom* c) {
             int pixel[2] = {20, 24};
             CMouseMsg press(nullptr, pixel, 8.0f, kMouseLeftDown);
             c->OnMouse(&press);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstCustom* component = MakeId<CInstCustom>(c.typeId);
        for (int k = 0; k < component->GetOutputCount(); ++k)
            SinkAfter(component, k, "sent");
        log.clear();
        std::atomic<bool> deleted{false};
        std::atomic<bool> chosen{false};
        std::thread person([&] {
            zvtest::ColourDialogOnScreen shown;
            if (!zvtest::WaitForColourDialog(&shown))
                return;
            PostToGui([&] {
                sub->GetSchematic()->RemoveComponent(component);
                delete component;
                deleted = true;
            });
            chosen = zvtest::WaitFor([&] { return deleted.load(); }) && zvtest::ChooseInColourDialog(shown, 0x204060);
        });
        c.open(component);
        person.join();
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(chosen) << "the colour dialog did not show, or xdotool failed";
        EXPECT_EQ(log, Log{});
    }
}

class DHtmlDialogGuiTest : public ViewChainFixture {
protected:
    void SetUp() override
    {
        NEED_GUI();
        html = MakeId<CInstDHtmlDialog>(TypeId::DHtmlDialog);
        stringSymbol = MakeSymbol(991, {}, {{CT_STRING, 4, 0}});
        text = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        Wire(sub, text, 0, html, 0);
    }
    void Show(const std::string& page, int callId)
    {
        text->m_string = page.c_str();
        html->GetInput(1)->L2R_TriggerId(callId);
    }
    std::string PageText() { return std::string(html->GetDialog()->GetView()->GetPageText()); }

    std::unique_ptr<CSymbol> stringSymbol;
    CInstDHtmlDialog* html = nullptr;
    modeltest::CValueSource* text = nullptr;
};

// A page whose OK element is a green block over the top-left 200 x 100 pixels.
std::string BlockPage(const char* words, const char* colour)
{
    return std::string("<html><body style='margin:0'><div id='ButtonOK' style='position:absolute; left:0; top:0; "
                       "width:200px; height:100px; background:") +
           colour + "'>OK</div><p style='margin-top:120px'>" + words + "</p></body></html>";
}

TEST_F(DHtmlDialogGuiTest, ShowsOnlyTheLastTextAndItsOkElementEndsIt)
{
    Show(BlockPage("first text", "#ff0000"), 1);
    Show(BlockPage("second text", "#00ff00"), 2);
    CZVDHtmlDialog* dialog = html->GetDialog();
    ASSERT_NE(dialog->GetView(), nullptr) << "no web view";
    ASSERT_TRUE(dialog->GetView()->HasDocument());
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return PageText().find("second text") != std::string::npos; }))
        << PageText();
    EXPECT_EQ(PageText().find("first"), std::string::npos) << PageText();
    EXPECT_TRUE(dialog->GetView()->IsVisible());

    // What the screen shows: the green block, no red anywhere in the client area.
    const CRect client = dialog->GetView()->GetClientScreenRect();
    ASSERT_GE(client.Width(), 300);
    if (zvtest::HavePythonModule("PIL")) {
        auto screen = [&] {
            return zvtest::RunPython(R"(
import sys
from PIL import ImageGrab
x0, y0, x1, y1 = (int(v) for v in sys.argv[1:5])
shot = ImageGrab.grab(bbox=(x0, y0, x1, y1)).convert('RGB')
r, g, b = shot.getpixel((100, 50))
red = sum(1 for (r, g, b) in shot.getdata() if r > 200 and g < 60 and b < 60)
print('green' if g > 200 and r < 60 and b < 60 else 'other', red)
)",
                                     {std::to_string(client.left), std::to_string(client.top),
                                      std::to_string(client.right), std::to_string(client.bottom)});
        };
        std::string seen;
        // The web view paints in its own time: the loop runs a while between two looks.
        for (int k = 0; k < 30 && seen != "green 0\n"; ++k) {
            zvtest::RunGuiUntil([] { return false; }, 300);
            seen = screen();
        }
        EXPECT_EQ(seen, "green 0\n");
    } else {
        ZV_LEAVE_OUT() << "Pillow is not installed: the screen is not looked at";
    }

    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    EXPECT_EQ(dialog->GetResult(), 0);
    zvtest::Xdo("mousemove --sync " + std::to_string(client.left + 100) + " " + std::to_string(client.top + 50));
    zvtest::Xdo("click 1");
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return dialog->GetResult() == IDOK; }));
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return !dialog->GetView()->IsVisible(); }));
}

// The component deleted, as the design's close deletes it, while its page's own script clicks
// the OK element every 5 ms: the clicks on their way are delivered by the pass over the pending
// events that follows (the player's last, at its exit) and reach neither the deleted dialog nor
// its view (AddressSanitizer reports any touch; the plain build crashed in the dialog's End).
TEST_F(DHtmlDialogGuiTest, DeletedWhileItsPageClicksTheClicksReachNothing)
{
    Show("<button id='ButtonOK'>OK</button><script>setInterval(function () {"
         " document.getElementById('ButtonOK').click(); }, 5);</script>",
         1);
    CZVDHtmlDialog* dialog = html->GetDialog();
    ASSERT_NE(dialog->GetView(), nullptr) << "no web view";
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return dialog->GetResult() == IDOK; }));
    // The page clicks on while the loop stands.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sub->GetSchematic()->RemoveComponent(html);
    delete html;
    html = nullptr;
    gui::App::ProcessPendingEvents();
    // The dialog's window goes at the loop's next turns.
    zvtest::RunGuiUntil([] { return false; }, 500);
}

// Its first view shows a box (as a web view module that does not load does) while work posted
// to the GUI thread deletes the component: the box's return touches nothing of the component
// or its dialog (AddressSanitizer reports any touch) and shows nothing more.
TEST_F(DHtmlDialogGuiTest, DeletedWhileItsViewsBoxRunsItIsTouchedNoMore)
{
    gui::SetHtmlViewMaker([]() -> std::unique_ptr<gui::HtmlView> {
        ShowMessageBox("no web view here", MB_OK | MB_ICONERROR);
        return nullptr;
    });
    CInstDHtmlDialog* component = html;
    int boxes = 0;
    bool deleted = false;
    zvtest::WhenShown(gui::App::IsMessageBoxShown, [&] {
        sub->GetSchematic()->RemoveComponent(component);
        delete component;
        html = nullptr;
        deleted = true;
        gui::App::EndMessageBox(IDOK);
    });
    // A later box would be ended and counted here.
    const UINT_PTR watch = gui::SetThreadTimer(20, [&](UINT_PTR) {
        if (deleted && gui::App::IsMessageBoxShown()) {
            ++boxes;
            gui::App::EndMessageBox(IDOK);
        }
    });
    text->m_string = "<p>gone</p>";
    component->L2R_TriggerId(engine.NewCallId(), 1);
    gui::KillThreadTimer(watch);
    gui::SetHtmlViewMaker(nullptr);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(boxes, 0);
}

}  // namespace
}  // namespace graphicstest
