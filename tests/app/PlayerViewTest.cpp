// The player's view in process, on a real display: its one child is the schematic window (id 1)
// over the whole client area, with editing off, serving as the engine's window and showing the
// top module's front panel pixel for pixel as an off-screen render of the same module; a design
// without a panel leaves it hidden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/EXEDoc.h"
#include "app/EXEView.h"
#include "app/MainFrame.h"
#include "engine/Synth.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "schematic_window/SchematicModifier.h"
#include "schematic_window/SchematicWnd.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/GuiEnvironment.h"

using namespace apptest;

namespace {

const int kModuleGuiId = 16;

// The client area the off-screen render is told about.
class CSizedFace : public CSchematicWndFace {
public:
    explicit CSizedFace(const CRect& rect) : m_rect(rect) {}
    void GetClientRect(CRect& rect) override { rect = m_rect; }

private:
    CRect m_rect;
};

class PlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        setenv("JACK_DEFAULT_SERVER", "zv-player-view-test-no-server", 1);
    }
    void TearDown() override
    {
        if (frame)
            frame->DestroyWindow();
        frame.reset();
        document.reset();
    }
    void Open(bool withPanel)
    {
        CMemFile file;
        WriteDocument(file, "view", [withPanel](CSynth& engine, CInstModule* top) {
            if (withPanel)
                Place(engine, top, kModuleGuiId, 2, 2);
        });
        document.reset(new CEXEDoc);
        {
            CArchive ar(&file, CArchive::load);
            document->LoadDocument(ar);
        }
        frame.reset(new CMainFrame);
        ASSERT_TRUE(frame->Create(document.get(), 240, 160));
        frame->ShowWindow(true);
        gui::App::RunUntil([] { return false; }, 100);
    }

    std::unique_ptr<CEXEDoc> document;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(PlayerViewTest, TheSchematicWindowShowsTheFrontPanelOverTheWholeClientArea)
{
    Open(true);
    ASSERT_NE(document->GetTopModule(), nullptr);
    ASSERT_FALSE(document->HasNoPanel());
    CEXEView* view = frame->GetView();
    ASSERT_NE(view, nullptr);
    CSchematicWnd* window = view->GetPanelWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetDlgCtrlID(), 1u);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_FALSE(window->m_bAllowEdit);
    EXPECT_EQ(document->GetEngine().m_pSchematicWnd, window);
    const CRect client = window->gui::Window::GetClientRect();
    EXPECT_EQ(client, view->GetClientRect());
    ASSERT_GT(client.Width(), 0);
    ASSERT_GT(client.Height(), 0);

    window->RedrawNow();
    std::unique_ptr<gdip::Bitmap> shown = window->GrabScreenPixels();
    ASSERT_NE(shown, nullptr);

    // The same module drawn off screen by a modifier of its own.
    CSizedFace face(client);
    CSchematicModifier modifier(&face);
    modifier.SetEngine(&document->GetEngine());
    gdip::Bitmap expected(client.Width(), client.Height(), gdip::PixelFormat32bppPARGB);
    {
        gdip::Graphics g(&expected);
        modifier.DrawBackgroundAndModule(&g, gdip::RectF(0, 0, float(client.Width()), float(client.Height())),
                                         false);
    }
    int differing = 0;
    int panelPixels = 0;
    gdip::Color background;
    expected.GetPixel(client.Width() - 1, client.Height() - 1, &background);
    for (int y = 0; y < client.Height(); y += 3) {
        for (int x = 0; x < client.Width(); x += 3) {
            gdip::Color a, b;
            shown->GetPixel(x, y, &a);
            expected.GetPixel(x, y, &b);
            if (a.GetValue() != b.GetValue())
                ++differing;
            if (b.GetValue() != background.GetValue())
                ++panelPixels;
        }
    }
    EXPECT_EQ(differing, 0);
    // The render holds more than the background: the panel is there.
    EXPECT_GT(panelPixels, 0);
}

TEST_F(PlayerViewTest, ADesignWithoutAPanelLeavesTheWindowHidden)
{
    Open(false);
    ASSERT_TRUE(document->HasNoPanel());
    CSchematicWnd* window = frame->GetView()->GetPanelWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsWindowVisible());
}

}  // namespace
