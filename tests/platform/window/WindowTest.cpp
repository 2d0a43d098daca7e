// The window layer on a real X display (Xvfb, started for the test program when there is none).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/PointerKeys.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace gui;

namespace {

// A window that fills itself with one colour and counts its paint passes.
class ColourWindow : public Window {
public:
    explicit ColourWindow(gdip::ARGB colour) : colour(colour) {}
    void OnPaint(gdip::Graphics& g, const CRect& update) override
    {
        gdip::SolidBrush b{gdip::Color(colour.load())};
        g.FillRectangle(&b, update.left, update.top, update.Width(), update.Height());
        paintedColour = colour.load();
        paints++;
    }
    std::atomic<gdip::ARGB> colour;
    std::atomic<gdip::ARGB> paintedColour{0};
    std::atomic<int> paints{0};
};

class ColourFrame : public FrameWindow {
public:
    void OnPaint(gdip::Graphics& g, const CRect& update) override
    {
        g.Clear(gdip::Color(0xFF0000FF));
        paints++;
    }
    bool OnCommand(UINT id) override
    {
        commands.push_back(id);
        return true;
    }
    void OnUpdateCommandUI(CommandUI& ui) override { ui.SetCheck(ui.id == 32781); }
    int paints = 0;
    std::vector<UINT> commands;
};

gdip::ARGB ScreenAt(const Window& w, int x, int y)
{
    std::unique_ptr<gdip::Bitmap> shot = w.GrabScreenPixels();
    if (!shot)
        return 0;
    gdip::Color c;
    shot->GetPixel(x, y, &c);
    return c.GetValue();
}

}  // namespace

TEST(Window, FrameWithMenuAndChildPaints)
{
    NEED_GUI();
    ColourFrame frame;
    auto* menu = new Menu;
    auto* zoom = new Menu;
    zoom->AppendItem(32780, "100%");
    zoom->AppendItem(32781, "75%");
    zoom->AppendSeparator();
    zoom->AppendItem(32782, "50%");
    menu->AppendPopup(zoom, "Zoom");
    auto* help = new Menu;
    help->AppendItem(57664, "&About...");
    menu->AppendPopup(help, "&Help");
    frame.SetMenu(menu);
    ASSERT_TRUE(frame.Create("Frame test", CRect(40, 40, 340, 280), WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
    App::SetMainWindow(&frame);
    ColourWindow child(0xFFFF0000);
    ASSERT_TRUE(child.Create(&frame, CRect(20, 30, 140, 110), WS_CHILD | WS_VISIBLE, 1));
    EXPECT_EQ(child.GetParent(), &frame);
    EXPECT_EQ(child.GetDlgCtrlID(), 1u);
    EXPECT_EQ(child.GetClientRect(), CRect(0, 0, 120, 80));

    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return child.paints > 0 && frame.paints > 0; }));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenAt(child, 60, 40) == 0xFFFF0000; }));
    EXPECT_EQ(ScreenAt(frame, 5, 5), 0xFF0000FFu);
    EXPECT_EQ(ScreenAt(frame, 80, 70), 0xFFFF0000u);  // the child lies over the frame

    CPoint a(0, 0), b(20, 30);
    child.ClientToScreen(&a);
    frame.ClientToScreen(&b);
    EXPECT_EQ(a, b);
    CPoint back = a;
    frame.ScreenToClient(&back);
    EXPECT_EQ(back, CPoint(20, 30));

    // Commands and the menu model.
    frame.SendMessage(WM_COMMAND, 32782);
    ASSERT_EQ(frame.commands.size(), 1u);
    EXPECT_EQ(frame.commands[0], 32782u);
    Menu* bar = frame.GetMenu();
    ASSERT_EQ(bar->GetItemCount(), 2);
    EXPECT_EQ(bar->GetItemID(0), UINT(-1));
    Menu* sub = bar->GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetItemID(2), 0u);
    EXPECT_TRUE(bar->CheckItem(32780, true));
    EXPECT_TRUE(bar->IsChecked(32780));
    EXPECT_TRUE(bar->EnableItem(57664, false));
    EXPECT_FALSE(bar->IsEnabled(57664));
    EXPECT_FALSE(bar->CheckItem(999, true));
    sub->DeleteItem(0);
    sub->InsertItem(0, 32783, "25%");
    frame.DrawMenuBar();
    EXPECT_EQ(sub->GetItemText(0), "25%");

    // Moving and hiding the child.
    child.MoveWindow(CRect(0, 0, 50, 40));
    EXPECT_EQ(child.GetClientRect(), CRect(0, 0, 50, 40));
    child.ShowWindow(false);
    App::ProcessPendingEvents();
    EXPECT_FALSE(child.IsWindowVisible());
    child.DestroyWindow();
    EXPECT_FALSE(child.IsWindow());
    App::ProcessPendingEvents();
    EXPECT_EQ(App::AssertionCount(), 0);
}

// Thread timers started from any thread tick on the GUI thread; window timers call
// OnTimer with their id until killed.
TEST(Window, TimersRunOnTheGuiThread)
{
    NEED_GUI();
    std::atomic<int> ticks{0};
    std::atomic<bool> offGui{false};
    std::atomic<UINT_PTR> id{0};
    std::thread starter([&] {
        id = SetThreadTimer(15, [&](UINT_PTR which) {
            offGui = offGui || !IsGuiThread() || which != id;
            if (++ticks == 3)
                KillThreadTimer(which);
        });
    });
    starter.join();
    EXPECT_NE(id.load(), 0u);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ticks >= 3; }));
    App::RunUntil([] { return false; }, 100);
    EXPECT_EQ(ticks.load(), 3);  // killed inside its own tick
    EXPECT_FALSE(offGui);

    struct TimerWindow : FrameWindow {
        std::vector<UINT_PTR> ids;
        void OnTimer(UINT_PTR id) override
        {
            ids.push_back(id);
            if (ids.size() == 2)
                KillTimer(id);
        }
    } frame;
    ASSERT_TRUE(frame.Create("Timers", CRect(0, 0, 100, 80)));
    EXPECT_EQ(frame.SetTimer(5, 10), 5u);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return frame.ids.size() >= 2; }));
    App::RunUntil([] { return false; }, 80);
    EXPECT_EQ(frame.ids, (std::vector<UINT_PTR>{5, 5}));
    EXPECT_FALSE(frame.KillTimer(5));
}

// A redraw asked from a worker thread repaints the window on the GUI thread with the
// state of that moment.
TEST(Window, RedrawPostedFromAnotherThreadRepaints)
{
    NEED_GUI();
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Redraw", CRect(60, 60, 260, 220)));
    ColourWindow view(0xFF000000);
    ASSERT_TRUE(view.Create(&frame, CRect(10, 10, 110, 90)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return ScreenAt(view, 50, 40) == 0xFF000000; }));
    std::thread worker([&] {
        view.colour = 0xFF00FF00;
        view.PostRedraw();
    });
    worker.join();
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return view.paintedColour == 0xFF00FF00; }));
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return ScreenAt(view, 50, 40) == 0xFF00FF00; }));

    // A posted redraw of a window that is gone by then does nothing.
    auto* gone = new ColourWindow(0xFFFFFFFF);
    ASSERT_TRUE(gone->Create(&frame, CRect(0, 0, 10, 10)));
    gone->PostRedraw();
    delete gone;
    App::RunUntil([] { return false; }, 50);
}

// Capture: one owner, taking it again changes nothing, releasing without owning is
// harmless, and a window that goes gives it up; no order asserts in the toolkit.
TEST(Window, CaptureInEveryOrder)
{
    NEED_GUI();
    struct CaptureWindow : Window {
        std::vector<Window*> changes;
        void OnCaptureChanged(Window* to) override { changes.push_back(to); }
    };
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Capture", CRect(0, 0, 200, 150)));
    CaptureWindow a, b;
    ASSERT_TRUE(a.Create(&frame, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(b.Create(&frame, CRect(60, 0, 110, 50)));
    zvtest::RunGuiUntil([&] { return a.IsWindowVisible() && b.IsWindowVisible(); });
    const int assertsBefore = App::AssertionCount();

    EXPECT_TRUE(Window::ReleaseCapture());  // nobody holds it
    EXPECT_EQ(a.SetCapture(), nullptr);
    EXPECT_EQ(a.SetCapture(), &a);  // again: no change, no notice
    EXPECT_TRUE(a.changes.empty());
    EXPECT_EQ(Window::GetCapture(), &a);
    EXPECT_EQ(b.SetCapture(), &a);
    ASSERT_EQ(a.changes.size(), 1u);
    EXPECT_EQ(a.changes[0], &b);
    EXPECT_EQ(Window::GetCapture(), &b);
    Window::ReleaseCapture();
    Window::ReleaseCapture();
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_EQ(b.changes[0], nullptr);
    EXPECT_EQ(Window::GetCapture(), nullptr);

    const char* orders[] = {"aab", "abba", "bab", "aba", "ba"};
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        for (const char* p = order; *p; p++) {
            if (*p == 'a')
                a.SetCapture();
            else
                b.SetCapture();
            App::ProcessPendingEvents();
            EXPECT_EQ(Window::GetCapture(), *p == 'a' ? static_cast<Window*>(&a) : &b);
        }
        Window::ReleaseCapture();
    }
    b.SetCapture();
    b.DestroyWindow();
    EXPECT_EQ(Window::GetCapture(), nullptr);
    Window::ReleaseCapture();
    App::ProcessPendingEvents();

    // The system takes the capture away when its window goes off the screen: the owner
    // hears of it.
    a.changes.clear();
    a.SetCapture();
    a.ShowWindow(false);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !a.changes.empty(); }));
    EXPECT_EQ(a.changes.back(), nullptr);
    EXPECT_EQ(Window::GetCapture(), nullptr);
    EXPECT_EQ(App::AssertionCount(), assertsBefore);
}

// Mouse and keys from the display server arrive as the system's messages with its flags
// and points; the key state follows them.
TEST(Window, MouseAndKeysBecomeMessages)
{
    NEED_GUI();
    struct InputWindow : Window {
        std::vector<UINT> messages;
        CPoint down;
        UINT downFlags = 0;
        std::vector<UINT> keys, chars;
        bool shiftHeld = false;
        void OnMouseMove(UINT, CPoint) override { messages.push_back(WM_MOUSEMOVE); }
        void OnLButtonDown(UINT flags, CPoint p) override
        {
            messages.push_back(WM_LBUTTONDOWN);
            down = p;
            downFlags = flags;
        }
        void OnLButtonUp(UINT, CPoint) override { messages.push_back(WM_LBUTTONUP); }
        void OnKeyDown(UINT vk, UINT, UINT) override
        {
            keys.push_back(vk);
            if (vk == 'A')
                shiftHeld = GetKeyState(VK_SHIFT) < 0;
        }
        void OnChar(UINT ch, UINT, UINT) override { chars.push_back(ch); }
    };
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Input", CRect(100, 100, 400, 300)));
    InputWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(10, 10, 210, 160)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.IsWindowVisible(); }));
    ASSERT_TRUE(zvtest::PointerInto(w, CPoint(30, 40), [&] { return !w.messages.empty(); }));
    // Where the window is now that a move reached it; the pointer goes back onto the target.
    CPoint target(30, 40);
    w.ClientToScreen(&target);
    ASSERT_TRUE(simulate::MouseMove(target.x, target.y));
    simulate::MouseDown(1);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.down != CPoint(); }));
    EXPECT_EQ(w.down, CPoint(30, 40));
    EXPECT_TRUE(w.downFlags & MK_LBUTTON);
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    simulate::MouseUp(1);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.messages.back() == WM_LBUTTONUP; }));
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    CPoint pos;
    ASSERT_TRUE(GetCursorPos(&pos));
    EXPECT_EQ(pos, target);

    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.HasFocus(); }));
    simulate::KeyDown(VK_SHIFT);
    simulate::KeyDown('A');
    simulate::KeyUp('A');
    simulate::KeyUp(VK_SHIFT);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !w.chars.empty() && GetKeyState(VK_SHIFT) >= 0; }));
    EXPECT_EQ(w.keys, (std::vector<UINT>{VK_SHIFT, 'A'}));
    EXPECT_TRUE(w.shiftHeld);
    EXPECT_EQ(w.chars, (std::vector<UINT>{'A'}));
}

// A letter typed on the keyboard is one character message: a letter Windows-1252 has as its
// byte, one it lacks as its code point (keys of a keyboard that has them, pressed by xdotool);
// PreTranslateMessage sees each first.
TEST(Window, TypedLettersBecomeCharacterMessages)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    struct TypingWindow : Window {
        std::vector<UINT> chars, seen;
        int ups = 0;
        void OnKeyUp(UINT, UINT, UINT) override { ups++; }
        void OnChar(UINT ch, UINT, UINT) override { chars.push_back(ch); }
        bool PreTranslateMessage(UINT message, UINT key, UINT) override
        {
            if (message == WM_CHAR)
                seen.push_back(key);
            return false;
        }
    };
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Letters", CRect(100, 100, 400, 300)));
    TypingWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(10, 10, 210, 160)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.IsWindowVisible(); }));
    w.SetFocus();
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return w.HasFocus(); }));
    // The display gives a window just shown the keys a moment after the toolkit's focus: Shift
    // is pressed until the window hears it.
    ASSERT_TRUE(zvtest::RetryUntil([] { zvtest::Xdo("key shift"); }, [&] { return w.ups > 0; }));
    const char* const typed = "\u00e9\u20ac\u65e5\U0001F3B9a";
    zvtest::LetterKeys keys(typed);
    ASSERT_TRUE(keys.Ready());
    keys.Type(typed);
    // The last letter is on the keyboard: once it has come, so has every letter before it.
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return !w.chars.empty() && w.chars.back() == 'a'; }));
    const std::vector<UINT> expected = {0xE9, 0x80, 0x65E5, 0x1F3B9, 'a'};
    EXPECT_EQ(w.chars, expected);
    EXPECT_EQ(w.seen, expected);
}

TEST(Window, CursorCounterAndPosition)
{
    NEED_GUI();
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ShowCursor(true), 1);
    EXPECT_EQ(ShowCursor(false), 0);

    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Cursor", CRect(50, 50, 250, 200)));
    App::SetMainWindow(&frame);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return frame.IsWindowVisible(); }));
    ASSERT_TRUE(SetCursorPos(120, 110));
    CPoint p;
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return GetCursorPos(&p) && p == CPoint(120, 110); }));
    EXPECT_EQ(SetCursor(IDC_HAND), IDC_ARROW);
    EXPECT_EQ(SetCursor(IDC_ARROW), IDC_HAND);
}

// A move made right after the program has warped the pointer, before the program has read the
// warp's own motion, is reported where the pointer went: the display server sends the warp's
// motion and nothing for that move. (A drag with a hidden cursor warps the pointer back after
// every move, and the user's next move may follow at once.) Each round warps, makes sure the
// warp is done, and moves the pointer from another client (xdotool, as the user's device
// would), all without reading an event in between.
TEST(Window, AMoveRightAfterAWarpIsReportedWhereThePointerWent)
{
    NEED_GUI();
    if (!CanWarpPointer())
        GTEST_SKIP() << "the pointer cannot be moved here";
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    struct MoveWindow : Window {
        std::vector<CPoint> moves;
        void OnMouseMove(UINT, CPoint p) override { moves.push_back(p); }
    };
    struct Release {
        ~Release()
        {
            simulate::MouseUp(1);
            Window::ReleaseCapture();
        }
    };
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Warp", CRect(100, 100, 400, 300)));
    App::SetMainWindow(&frame);
    MoveWindow w;
    ASSERT_TRUE(w.Create(&frame, CRect(0, 0, 300, 200)));
    auto screen = [&](int x, int y) {
        CPoint p(x, y);
        w.ClientToScreen(&p);
        return p;
    };
    ASSERT_TRUE(zvtest::PointerInto(w, CPoint(10, 10), [&] { return !w.moves.empty(); }));
    const CPoint pinned = screen(100, 100);
    simulate::MouseMove(pinned.x, pinned.y);
    // Held, as in a drag: the window holds the pointer.
    simulate::MouseDown(1);
    const Release release;
    ASSERT_TRUE(zvtest::RunGuiUntil([] { return GetKeyState(VK_LBUTTON) < 0; }));
    w.SetCapture();
    for (int dx : {20, -20, 20, 35, -5}) {
        SCOPED_TRACE(dx);
        w.moves.clear();
        ASSERT_TRUE(SetCursorPos(pinned.x, pinned.y));
        CPoint now;
        ASSERT_TRUE(GetCursorPos(&now));  // a round trip: the warp is done
        ASSERT_EQ(now, pinned);
        zvtest::Xdo("mousemove " + std::to_string(pinned.x + dx) + " " + std::to_string(pinned.y));
        const CPoint went(100 + dx, 100);
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !w.moves.empty() && w.moves.back() == went; }))
            << "last move reported at " << (w.moves.empty() ? CPoint(-1, -1) : w.moves.back()).x;
    }
}

// The modal box of the message sink: answered on the GUI thread; from a worker the text
// is queued and shown by the GUI later.
TEST(Window, MessageBoxesAreModalOnTheGuiThread)
{
    NEED_GUI();
    bool seen = false;
    PostToGui([&] {
        zvtest::RunGuiUntil([] { return App::IsMessageBoxShown(); });
        seen = App::IsMessageBoxShown();
        App::EndMessageBox(IDNO);
    });
    EXPECT_EQ(ShowMessageBox("Save the changes?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(App::IsMessageBoxShown());

    // A worker's box waits for the GUI thread to show it. While the GUI thread itself waits
    // for that worker, the box is not waited for: it counts as OK, its text goes to the
    // standard error, and it does not show afterwards.
    std::thread worker([] { EXPECT_EQ(ShowMessageBox("CSynth::Test> from a worker"), IDOK); });
    {
        CGuiWaitsForOthers waiting;
        worker.join();
    }
    App::RunUntil([] { return App::IsMessageBoxShown(); }, 200);
    EXPECT_FALSE(App::IsMessageBoxShown());
}

// Quit asked for while a modal box or dialog runs inside the message loop (as a close
// request from a signal comes): the box and the dialog end at once with the answer that
// changes nothing, no new one opens until the loop has ended, and Run returns the code.
// Afterwards boxes are modal again.
TEST(Window, QuitFromInsideModalRunsEndsThemAndTheLoop)
{
    NEED_GUI();
    struct Case {
        const char* name;
        UINT type;  // a box of this type, or a dialog when 0xFFFF
        int answer;
    };
    const Case cases[] = {
        {"notice", MB_OK, IDOK},
        {"question", MB_YESNO | MB_ICONQUESTION, IDNO},
        {"choice", MB_YESNOCANCEL, IDCANCEL},
        {"dialog", 0xFFFF, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answer = -1;
        int afterwards = -1;
        bool modalSeen = false;
        bool dialogShown = false;
        DialogWindow* current = nullptr;
        struct Dialog : DialogWindow {
            bool* shown = nullptr;
            bool OnInitDialog() override
            {
                *shown = true;
                return true;
            }
        };
        UINT_PTR open = SetThreadTimer(10, [&](UINT_PTR id) {
            KillThreadTimer(id);
            if (c.type == 0xFFFF) {
                Dialog dialog;
                dialog.shown = &dialogShown;
                current = &dialog;
                answer = dialog.DoModal(nullptr, "Dialog", CRect(0, 0, 160, 100));
                dialogShown = false;
                Dialog later;
                later.shown = &dialogShown;
                current = &later;
                afterwards = later.DoModal(nullptr, "Later", CRect(0, 0, 160, 100));
                current = nullptr;
                EXPECT_FALSE(dialogShown) << "a dialog opened while the loop ended";
            } else {
                answer = ShowMessageBox("A question nobody answers", c.type);
                afterwards = ShowMessageBox("Another", c.type);
            }
        });
        ASSERT_NE(open, 0u);
        // The quit comes from the loop of the box (or dialog) once it is on the screen.
        UINT_PTR quit = SetThreadTimer(20, [&](UINT_PTR id) {
            if (c.type == 0xFFFF ? !dialogShown : !App::IsMessageBoxShown())
                return;
            modalSeen = true;
            KillThreadTimer(id);
            App::Quit(9);
        });
        ASSERT_NE(quit, 0u);
        // A loop that the quit did not end is ended here, after five seconds, with other
        // answers and code, so that the test fails instead of waiting for ever.
        UINT_PTR rescue = SetThreadTimer(5000, [&](UINT_PTR) {
            if (current)
                current->EndDialog(IDOK);
            App::EndMessageBox(IDYES);
            App::Quit(-5);
        });
        EXPECT_EQ(App::Run(), 9);
        KillThreadTimer(rescue);
        EXPECT_TRUE(modalSeen);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(afterwards, c.answer);
        EXPECT_FALSE(App::IsMessageBoxShown());
    }
    // The loop has ended: a box is modal again.
    PostToGui([] {
        zvtest::RunGuiUntil([] { return App::IsMessageBoxShown(); });
        App::EndMessageBox(IDYES);
    });
    EXPECT_EQ(ShowMessageBox("Again?", MB_YESNO), IDYES);
}

TEST(Window, ModalDialogAndTheMessageLoop)
{
    NEED_GUI();
    struct Dialog : DialogWindow {
        bool initialised = false;
        int paints = 0;
        bool OnInitDialog() override
        {
            initialised = true;
            SetTimer(1, 20);
            return true;
        }
        void OnTimer(UINT_PTR) override
        {
            if (paints > 0)
                EndDialog(IDOK);
        }
        void OnPaint(gdip::Graphics& g, const CRect&) override
        {
            g.Clear(gdip::Color(0xFF808080));
            paints++;
        }
    } dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, "Dialog", CRect(0, 0, 160, 100)), IDOK);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_GT(dialog.paints, 0);
    EXPECT_FALSE(dialog.IsWindow());

    // Run ends with Quit, here from a thread timer.
    UINT_PTR t = SetThreadTimer(10, [](UINT_PTR id) {
        KillThreadTimer(id);
        App::Quit(7);
    });
    EXPECT_NE(t, 0u);
    EXPECT_EQ(App::Run(), 7);
}
