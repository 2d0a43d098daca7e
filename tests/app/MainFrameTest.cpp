// The main window on a real display: its client area follows the zoom commands with the tick
// on the chosen one, its minimise box goes when it is narrow, its caption is the program's
// name, and a module without a front panel shows the splash picture.
#include <gtest/gtest.h>

#include <memory>

#include "app/EXEApp.h"
#include "app/EXEDoc.h"
#include "app/EXEView.h"
#include "app/MainFrame.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace apptest;

namespace {

// Waits until the frame's client area is width x height (the toolkit resizes asynchronously).
bool WaitForClientSize(gui::Window& frame, int width, int height)
{
    return zvtest::RunGuiUntil([&] {
        const CRect r = frame.GetClientRect();
        return r.Width() == width && r.Height() == height;
    });
}

class MainFrameTest : public ::testing::Test {
protected:
    ~MainFrameTest() override
    {
        if (frame && frame->IsWindow())
            frame->DestroyWindow();
        frame.reset();
        document.reset();
        EngineLock();
        AsioShutdown();
        EngineUnlock();
        g_programPath = "";
    }
    // A document whose top module holds one Mono input and no front panel; no audio device.
    void LoadPanelless()
    {
        AsioInstallDrivers({});
        CMemFile file;
        WriteDocument(file, "", [](CSynth& engine, CInstModule* top) {
            top->AddLink(Place(engine, top, TypeId::MonoInPin, 2, 2), Place(engine, top, TypeId::MonoOutPin, 30, 2), 0,
                         0);
        });
        document.reset(new CEXEDoc);
        CArchive ar(&file, CArchive::load);
        document->LoadDocument(ar);
    }
    void Open(int width, int height)
    {
        frame.reset(new CMainFrame);
        ASSERT_TRUE(frame->Create(document.get(), width, height));
        frame->ActivateFrame();
        ASSERT_TRUE(WaitForClientSize(*frame, width, height))
            << frame->GetClientRect().Width() << " x " << frame->GetClientRect().Height();
        gui::App::RunUntil([] { return false; }, 100);
    }
    std::unique_ptr<CEXEDoc> document;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(MainFrameTest, ZoomCommandsSizeTheClientAreaAndMoveTheTick)
{
    NEED_GUI();
    LoadPanelless();
    Open(400, 300);
    // The minimise box needs five minimised-window heights of outer width.
    const int minimiseWidth = 5 * gui::GetSystemMetrics(SM_CYMINIMIZED);
    const int borders = 4 * gui::GetSystemMetrics(SM_CXBORDER) + 2 * gui::GetSystemMetrics(SM_CXDLGFRAME);
    struct Case {
        UINT command;
        int width, height;
        short choice;
    } const cases[] = {
        {32783, 100, 75, 4}, {32782, 200, 150, 3}, {32781, 300, 225, 2}, {32780, 400, 300, 1}, {32783, 100, 75, 4},
    };
    EXPECT_EQ(frame->GetZoomChoice(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        frame->SendMessage(WM_COMMAND, c.command);
        EXPECT_TRUE(WaitForClientSize(*frame, c.width, c.height))
            << frame->GetClientRect().Width() << " x " << frame->GetClientRect().Height();
        // The view and the window it hosts cover the client area.
        EXPECT_EQ(frame->GetView()->GetClientRect().Width(), c.width);
        EXPECT_EQ(frame->GetView()->GetPanelWindow()->gui::Window::GetClientRect().Height(), c.height);
        EXPECT_EQ(frame->GetZoomChoice(), c.choice);
        for (UINT id = 32780; id <= 32783; ++id) {
            gui::CommandUI ui;
            ui.id = id;
            frame->OnUpdateCommandUI(ui);
            EXPECT_TRUE(ui.enabled);
            EXPECT_EQ(ui.checked, id == c.command) << id;
        }
        EXPECT_EQ((frame->GetStyle() & WS_MINIMIZEBOX) != 0, c.width + borders >= minimiseWidth);
        if (c.width == 100) {
            EXPECT_LT(c.width + borders, minimiseWidth);
        }
        // Never resizable nor maximisable.
        EXPECT_EQ(frame->GetStyle() & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    }
}

TEST_F(MainFrameTest, TheDocumentsZoomFollowsTheFrame)
{
    NEED_GUI();
    LoadPanelless();
    ASSERT_NE(document->GetTopModule(), nullptr);
    Open(400, 300);
    const float exported = document->GetExportZoom();
    CInstModule* root = document->GetEngine().m_pRootModule;
    EXPECT_FLOAT_EQ(root->GetZoom(), exported);
    frame->SendMessage(WM_COMMAND, CMainFrame::kZoom50Command);
    EXPECT_FLOAT_EQ(root->GetZoom(), exported * 0.5f);
    EXPECT_TRUE(WaitForClientSize(*frame, 200, 150));
}

TEST_F(MainFrameTest, TheCaptionIsTheProgramsName)
{
    struct Case {
        const char* path;
        const char* caption;
    } const cases[] = {
        {"/opt/synths/Organ", "Organ"},
        {"/opt/synths/Organ.exe", "Organ"},
        {"/home/me/a.b", "a"},
        {"/home/me.d/a.b.c", "a"},
        {"/home/me.d/Organ", "Organ"},
        {"", "Zarvotune Application"},
        {"Organ", "Zarvotune Application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CMainFrame::CaptionFromProgramPath(c.path), c.caption);
    }
    NEED_GUI();
    g_programPath = "/opt/synths/Grand.Piano";
    Open(200, 100);
    EXPECT_EQ(frame->GetWindowText(), "Grand");
}

TEST_F(MainFrameTest, AModuleWithoutAPanelShowsTheSplash)
{
    NEED_GUI();
    LoadPanelless();
    ASSERT_TRUE(document->HasNoPanel());
    // Twice the picture's own size: it is stretched over the whole client area.
    Open(400, 200);
    CEXEView* view = frame->GetView();
    EXPECT_TRUE(view->ShowsSplash());
    EXPECT_FALSE(view->GetPanelWindow()->IsWindowVisible());
    // The picture: a dark blue ground, one amber sine period per 100 of its 200 pixels, its
    // crest at (25, 20) and trough at (75, 80) of the picture's 200 x 100.
    struct Probe {
        int x, y;
        bool amber;
    } const probes[] = {
        {6, 6, false}, {394, 194, false}, {50, 40, true}, {150, 160, true}, {250, 40, true},
        {50, 160, false}, {150, 40, false}, {100, 100, true},
    };
    auto amber = [](const gdip::Color& c) { return c.GetR() > 200 && c.GetG() > 130 && c.GetB() < 90; };
    auto ground = [](const gdip::Color& c) { return c.GetR() < 60 && c.GetB() > c.GetR() + 30; };
    // The screen shows the picture once the display server has mapped the window and taken
    // its drawing: grabbed again until every probe holds or the wait runs out.
    std::unique_ptr<gdip::Bitmap> shot;
    zvtest::RunGuiUntil([&] {
        view->RedrawRect();
        shot = view->GrabScreenPixels();
        if (!shot || shot->GetWidth() != 400u)
            return false;
        for (const Probe& p : probes) {
            gdip::Color c;
            if (shot->GetPixel(p.x, p.y, &c) != gdip::Ok || (p.amber ? !amber(c) : !ground(c)))
                return false;
        }
        return true;
    });
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), 400u);
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        gdip::Color c;
        ASSERT_EQ(shot->GetPixel(p.x, p.y, &c), gdip::Ok);
        if (p.amber) {
            EXPECT_GT(c.GetR(), 200);
            EXPECT_GT(c.GetG(), 130);
            EXPECT_LT(c.GetB(), 90);
        } else {
            EXPECT_LT(c.GetR(), 60);
            EXPECT_GT(c.GetB(), c.GetR() + 30);
        }
    }
}

TEST_F(MainFrameTest, APanelHidesTheSplashAndTakesTheFocus)
{
    NEED_GUI();
    // No module at all has no panel either: the client area is 0 by 0 then, at every zoom.
    Open(300, 200);
    EXPECT_TRUE(frame->GetView()->ShowsSplash());
    frame->DestroyWindow();

    AsioInstallDrivers({});
    CMemFile file;
    WriteDocument(file, "", [](CSynth& engine, CInstModule* top) { Place(engine, top, TypeId::ModuleGui, 2, 2); });
    document.reset(new CEXEDoc);
    {
        CArchive ar(&file, CArchive::load);
        document->LoadDocument(ar);
    }
    ASSERT_FALSE(document->HasNoPanel());
    Open(300, 200);
    EXPECT_FALSE(frame->GetView()->ShowsSplash());
    EXPECT_TRUE(frame->GetView()->GetPanelWindow()->IsWindowVisible());
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return frame->GetView()->GetPanelWindow()->HasFocus(); }));
}

TEST_F(MainFrameTest, HelpAboutShowsTheAboutBoxUntilOk)
{
    NEED_GUI();
    g_programPath = "/opt/synths/Organ";
    LoadPanelless();
    Open(300, 200);
    // While the box runs modally, a timer finds it on the screen and ends it as OK does.
    CString caption;
    bool found = false;
    int ticks = 0;
    const int tickMs = 100;
    const int lastTick = zvtest::kWaitBoundMs / tickMs;
    gui::SetThreadTimer(tickMs, [&](UINT_PTR id) {
        CAboutDlg* about = CAboutDlg::GetShown();
        if (about && about->IsWindowVisible()) {
            found = true;
            caption = about->GetWindowText();
            about->OnOK();
        }
        if (!found && ++ticks > lastTick && about)
            about->OnOK();  // never shown: ended so the test goes on, and fails below
        if (found || ticks > lastTick)
            gui::KillThreadTimer(id);
    });
    frame->SendMessage(WM_COMMAND, CMainFrame::kAboutCommand);
    EXPECT_TRUE(found);
    EXPECT_EQ(caption, "About Organ");
}
