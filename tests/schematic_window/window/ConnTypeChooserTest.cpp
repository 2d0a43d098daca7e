// The connector-type chooser's picture (probed off screen) and the chooser as a person meets it
// on a real display: opened as a pop-up that takes the keyboard and the mouse, it follows the
// pointer, a click with xdotool on a cell retypes the connector as an edit action, and a click
// outside or Tab, Enter and Escape close it choosing nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/ConnTypeChooser.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/platform/graphics/Canvas.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;
using zvtest::Canvas;
using zvtest::Xdo;

namespace {

bool Amber(gdip::ARGB c)
{
    return int((c >> 16) & 0xFF) - int(c & 0xFF) > 40;
}

bool Grey(gdip::ARGB c)
{
    const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return std::abs(r - g) <= 3 && std::abs(g - b) <= 3;
}

class ConnTypeChooserTest : public ModulePinFixture {
protected:
    ConnTypeChooserTest() : root(engine.m_pRootModule)
    {
        window.GetModifier().SetEngine(&engine);
        probe = Place<CRecorder>(root, floatSymbol.get());
    }
    ~ConnTypeChooserTest() override
    {
        gui::Window::ReleaseCapture();
        gui::App::ProcessPendingEvents();
        engine.m_pSchematicWnd = nullptr;
        window.DestroyWindow();
        if (frame)
            frame->DestroyWindow();
    }

    // The window on the display, as the program shows it.
    void Show()
    {
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("chooser test", CRect(40, 40, 440, 340)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(400, 300);
        frame->ShowWindow(true);
        ASSERT_TRUE(window.Create(frame.get(), CRect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, 1));
        engine.m_pSchematicWnd = &window;
        window.m_bAllowEdit = false;
        window.UpdateModuleView();
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window.IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("chooser test"));
        gui::App::RunUntil([] { return false; }, 100);
    }

    // Opens a chooser for the probe's input at the window's client point, on the display.
    CConnTypeChooser* Open(CPoint client)
    {
        window.ClientToScreen(&client);
        CConnTypeChooser* chooser =
            CConnTypeChooser::ShowConnTypeChooser(&window, client.x, client.y, CSchItemRef(probe), 0);
        if (chooser)
            zvtest::RunGuiUntil([&] { return chooser->IsWindowVisible(); });
        return chooser;
    }

    // The screen point in the middle of the named type's cell.
    static CPoint CellCentre(CConnTypeChooser* chooser, const char* name)
    {
        for (const CConnTypeChooser::Entry& e : chooser->GetEntries()) {
            if (e.name == CString(name)) {
                const gdip::Rect r = CConnTypeChooser::CellRect(e);
                CPoint p(r.X + r.Width / 2, r.Y + r.Height / 2);
                chooser->ClientToScreen(&p);
                return p;
            }
        }
        ADD_FAILURE() << name << " has no cell";
        return CPoint(0, 0);
    }

    // Moves the pointer onto a cell of the open chooser: answers when the chooser saw it.
    static bool Hover(CConnTypeChooser* chooser, const char* name)
    {
        // A window just shown may miss the first move while the display server maps it: the
        // move is given again, a pixel aside each time so that it is a move.
        const CPoint p = CellCentre(chooser, name);
        int tries = 0;
        return zvtest::RetryUntil(
            [&] { Xdo("mousemove " + std::to_string(p.x + tries++ % 2) + " " + std::to_string(p.y)); },
            [&] { return !chooser->GetHotRect().IsEmptyArea(); });
    }

    CInstModule* root;
    CRecorder* probe = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    CSchematicWnd window;
};

TEST_F(ConnTypeChooserTest, ThePictureShowsTheCurrentTypeInColourAndFramesTheHotCell)
{
    CConnTypeChooser chooser(&window, CSchItemRef(probe), 0);
    ASSERT_EQ(chooser.GetCurrentType(), CString("Float"));
    const gdip::Size size = chooser.GetSize();
    Canvas canvas(size.Width, size.Height);
    chooser.Paint(canvas.g);
    EXPECT_EQ(canvas.At(0, 50), 0xFF575757u);
    EXPECT_EQ(canvas.At(size.Width - 1, 50), 0xFF575757u);
    // Cells 0 ("Template", left 1) and 1 ("Float", left 22), both 21 x 20 from top 1: the
    // background's corners, outside the glyph's square (2, 2, 16, 16).
    for (const CPoint corner : {CPoint(1, 1), CPoint(19, 1), CPoint(1, 18), CPoint(19, 18)}) {
        EXPECT_TRUE(Grey(canvas.At(1 + corner.x, 1 + corner.y))) << std::hex << canvas.At(1 + corner.x, 1 + corner.y);
        EXPECT_TRUE(Amber(canvas.At(22 + corner.x, 1 + corner.y))) << std::hex << canvas.At(22 + corner.x, 1 + corner.y);
    }
    // The glyphs: the current one in colour, the others grey.
    int colouredInFloat = 0, colouredInTemplate = 0;
    for (int y = 3; y < 19; ++y) {
        for (int x = 3; x < 19; ++x) {
            colouredInTemplate += Grey(canvas.At(1 + x, 1 + y)) ? 0 : 1;
            colouredInFloat += Grey(canvas.At(22 + x, 1 + y)) ? 0 : 1;
        }
    }
    EXPECT_EQ(colouredInTemplate, 0);
    EXPECT_GT(colouredInFloat, 0);

    // The hovered cell is framed.
    ASSERT_TRUE(chooser.Hover(5, 5));
    Canvas hot(size.Width, size.Height);
    chooser.Paint(hot.g);
    EXPECT_EQ(hot.At(1, 10), 0xFF5087E1u);
    EXPECT_NE(canvas.At(1, 10), 0xFF5087E1u);
}

TEST_F(ConnTypeChooserTest, AClickOnACellRetypesTheConnector)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Show();
    CConnTypeChooser* chooser = Open(CPoint(60, 40));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(gui::Window::GetCapture(), chooser);
    EXPECT_EQ(gui::Window::GetFocus(), chooser);
    EXPECT_EQ(chooser->GetWindowRect().Width(), chooser->GetSize().Width);
    EXPECT_EQ(chooser->GetWindowRect().Height(), chooser->GetSize().Height);

    // What the screen shows (read by Pillow): the frame, the present type's cell in colour and
    // the first cell grey.
    if (zvtest::HavePythonModule("PIL")) {
        CPoint origin(0, 0);
        chooser->ClientToScreen(&origin);
        auto screen = [&] {
            return zvtest::RunPython(R"(
import sys
from PIL import ImageGrab
x0, y0 = int(sys.argv[1]), int(sys.argv[2])
shot = ImageGrab.grab(bbox=(x0, y0, x0 + 66, y0 + 158)).convert('RGB')
def kind(x, y):
    r, g, b = shot.getpixel((x, y))
    if (r, g, b) == (0x57, 0x57, 0x57):
        return 'frame'
    if r - b > 40:
        return 'amber'
    return 'grey' if abs(r - g) <= 3 and abs(g - b) <= 3 else 'other'
for x, y in ((0, 50), (65, 50), (23, 19), (2, 19)):
    print(kind(x, y))
)",
                                     {std::to_string(origin.x), std::to_string(origin.y)});
        };
        const std::string expected = "frame\nframe\namber\ngrey\n";
        std::string seen;
        for (int k = 0; k < 20 && seen != expected; ++k) {
            gui::App::RunUntil([] { return false; }, 100);
            seen = screen();
        }
        EXPECT_EQ(seen, expected);
    } else {
        ZV_LEAVE_OUT() << "Pillow is not installed: the screen is not looked at";
    }

    ASSERT_TRUE(Hover(chooser, "Mono"));
    Xdo("click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window.GetHistory().GetAppliedCount() == 1; }));
    EXPECT_EQ(CSchItemRef(probe).GetConnectorType(0), CT_MONO);
    // Closed: the capture and the keyboard are given back.
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);
    EXPECT_NE(gui::Window::GetFocus(), static_cast<gui::Window*>(chooser));
}

TEST_F(ConnTypeChooserTest, AClickOutsideOrTabEnterEscapeCloseItChoosingNothing)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Show();
    CPoint outside(300, 250);
    window.ClientToScreen(&outside);
    struct Case {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"Escape", [] { Xdo("key Escape"); }},
        {"Tab", [] { Xdo("key Tab"); }},
        {"Enter", [] { Xdo("key Return"); }},
        {"click outside",
         [&] { Xdo("mousemove " + std::to_string(outside.x) + " " + std::to_string(outside.y) + " click 1"); }},
        // Over no window of the program: the chooser's pointer grab brings the press to it.
        {"click on the desktop", [] { Xdo("mousemove 900 700 click 1"); }},
        // Typed while the pointer rests over the window: the key still reaches the chooser.
        {"Escape over the window",
         [&] { Xdo("mousemove " + std::to_string(outside.x) + " " + std::to_string(outside.y) + " key Escape"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConnTypeChooser* chooser = Open(CPoint(60, 40));
        ASSERT_NE(chooser, nullptr);
        // The pointer rests over it (over a cell: only the hover changes).
        ASSERT_TRUE(Hover(chooser, "Int"));
        c.close();
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return gui::Window::GetCapture() == nullptr; }));
        gui::App::RunUntil([] { return false; }, 100);
        EXPECT_EQ(window.GetHistory().GetAppliedCount(), 0u);
        EXPECT_EQ(CSchItemRef(probe).GetConnectorType(0), CT_FLOAT);
    }
    // Opened near the screen's bottom-right corner it ends at the edges.
    const int sw = gui::GetSystemMetrics(SM_CXSCREEN), sh = gui::GetSystemMetrics(SM_CYSCREEN);
    CConnTypeChooser* corner = CConnTypeChooser::ShowConnTypeChooser(&window, sw - 5, sh - 5, CSchItemRef(probe), 0);
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return corner->IsWindowVisible(); }));
    EXPECT_EQ(corner->GetWindowRect().right, sw);
    EXPECT_EQ(corner->GetWindowRect().bottom, sh);
    Xdo("key Escape");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return gui::Window::GetCapture() == nullptr; }));
}

// The window that opened the chooser goes while it is open, its frame staying (the pop-up
// belongs to the frame and stays open): a click on a cell then closes it and retypes nothing,
// and nothing reaches the window that has gone (AddressSanitizer watches).
TEST_F(ConnTypeChooserTest, AClickAfterTheOpeningWindowWentClosesItRetypingNothing)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Show();
    auto* opener = new CSchematicWnd;
    opener->GetModifier().SetEngine(&engine);
    ASSERT_TRUE(opener->Create(frame.get(), CRect(0, 0, 400, 300), WS_CHILD | WS_VISIBLE, 2));
    opener->m_bAllowEdit = false;
    opener->UpdateModuleView();
    CPoint at(60, 40);
    opener->ClientToScreen(&at);
    CConnTypeChooser* chooser = CConnTypeChooser::ShowConnTypeChooser(opener, at.x, at.y, CSchItemRef(probe), 0);
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return chooser->IsWindowVisible(); }));
    ASSERT_TRUE(Hover(chooser, "Mono"));

    opener->DestroyWindow();
    delete opener;
    gui::App::RunUntil([] { return false; }, 100);
    ASSERT_EQ(gui::Window::GetCapture(), chooser) << "still open";
    Xdo("click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return gui::Window::GetCapture() == nullptr; }));
    gui::App::RunUntil([] { return false; }, 100);
    EXPECT_EQ(CSchItemRef(probe).GetConnectorType(0), CT_FLOAT);
    EXPECT_EQ(window.GetHistory().GetAppliedCount(), 0u);
}

}  // namespace
