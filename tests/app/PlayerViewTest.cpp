// The player's view in process, on a real display: its one child is the schematic window (id 1)
// over the whole client area, with editing off, serving as the engine's window and showing the
// top module's front panel pixel for pixel as an off-screen render of the same module; a design
// without a panel leaves it hidden; the demo's window shows its panel alone, and a real drag on
// its slider's knob moves the knob and the value the filter reads; the demo's sound follows a
// drag from one end of the slider to the other without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/DemoModule.h"
#include "app/EXEDoc.h"
#include "app/EXEView.h"
#include "app/MainFrame.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/audio/WavFileDriver.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

// The demo's knob colour, as its String component gives it.
bool IsKnobColour(const gdip::Color& c)
{
    return c.GetR() == 235 && c.GetG() == 150 && c.GetB() == 40;
}

// The first and last column of the knob's colour on one row of a screen grab (-1 when none).
std::pair<int, int> KnobColumns(gdip::Bitmap& shown, int width, int row)
{
    std::pair<int, int> columns(-1, -1);
    for (int x = 0; x < width; ++x) {
        gdip::Color c;
        shown.GetPixel(x, row, &c);
        if (!IsKnobColour(c))
            continue;
        if (columns.first < 0)
            columns.first = x;
        columns.second = x;
    }
    return columns;
}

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
        if (installedDrivers) {
            EngineLock();
            AsioShutdown();
            EngineUnlock();
            AsioInstallDrivers({});
            g_audioDevice = AUDIO_NONE;
        }
    }
    // A test's own drivers, given up after it.
    void InstallDrivers(std::vector<audio::DriverEntry> drivers)
    {
        installedDrivers = true;
        AsioInstallDrivers(std::move(drivers));
    }
    void Open(bool withPanel)
    {
        CMemFile file;
        WriteDocument(file, "view", [withPanel](CSynth& engine, CInstModule* top) {
            if (withPanel)
                Place(engine, top, TypeId::ModuleGui, 2, 2);
        });
        OpenDocument(file, 240, 160);
    }
    // The demo's document, its slider at `cutoff`, in a frame of the size its header gives, as
    // the player opens it.
    void OpenDemo(float cutoff = kDemoCutoff)
    {
        CMemFile file;
        {
            CSynth engine;
            CInstModule* top = BuildDemoModule(engine, cutoff);
            ASSERT_NE(top, nullptr);
            WriteModuleDocument(file, "demo", top);
        }
        int width = 0, height = 0;
        {
            CArchive ar(&file, CArchive::load);
            ar >> width >> height;
        }
        file.SeekToBegin();
        OpenDocument(file, width, height);
        panelWidth = width;
        panelHeight = height;
    }
    // Redraws the window and grabs what the screen shows of it, again until `shows` holds for
    // the grab (the display server maps the window and takes its drawing in its own time) or
    // the wait runs out; answers the last grab.
    static std::unique_ptr<gdip::Bitmap> GrabWhen(CSchematicWnd* window,
                                                  const std::function<bool(gdip::Bitmap&)>& shows)
    {
        std::unique_ptr<gdip::Bitmap> shown;
        zvtest::RunGuiUntil([&] {
            window->RedrawNow();
            shown = window->GrabScreenPixels();
            return shown && shows(*shown);
        });
        return shown;
    }
    void OpenDocument(CMemFile& file, int width, int height)
    {
        document.reset(new CEXEDoc);
        {
            CArchive ar(&file, CArchive::load);
            document->LoadDocument(ar);
        }
        frame.reset(new CMainFrame);
        ASSERT_TRUE(frame->Create(document.get(), width, height));
        frame->ShowWindow(true);
        gui::App::RunUntil([] { return false; }, 100);
    }

    std::unique_ptr<CEXEDoc> document;
    std::unique_ptr<CMainFrame> frame;
    int panelWidth = 0;
    int panelHeight = 0;
    bool installedDrivers = false;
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
    std::unique_ptr<gdip::Bitmap> shown = GrabWhen(window, [&](gdip::Bitmap& grab) {
        differing = panelPixels = 0;
        for (int y = 0; y < client.Height(); y += 3) {
            for (int x = 0; x < client.Width(); x += 3) {
                gdip::Color a, b;
                grab.GetPixel(x, y, &a);
                expected.GetPixel(x, y, &b);
                if (a.GetValue() != b.GetValue())
                    ++differing;
                if (b.GetValue() != background.GetValue())
                    ++panelPixels;
            }
        }
        return differing == 0;
    });
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(differing, 0);
    // The render holds more than the background: the panel is there.
    EXPECT_GT(panelPixels, 0);
}

TEST_F(PlayerViewTest, TheDemoWindowShowsItsPanelAloneFromTheTopLeftCorner)
{
    OpenDemo();
    ASSERT_FALSE(document->HasNoPanel());
    CSchematicWnd* window = frame->GetView()->GetPanelWindow();
    ASSERT_NE(window, nullptr);
    // The window is the panel's view: nothing of the module's body or pins right of it.
    const CRect client = window->gui::Window::GetClientRect();
    EXPECT_EQ(client.Width(), panelWidth);
    EXPECT_EQ(client.Height(), panelHeight);
    const float zoom = document->GetEngine().m_pRootModule->GetZoom();
    // Grabbed once the knob shows: the panel is on the screen then.
    std::unique_ptr<gdip::Bitmap> shown = GrabWhen(
        window, [&](gdip::Bitmap& grab) { return KnobColumns(grab, client.Width(), int(2.75f * zoom)).first >= 0; });
    ASSERT_NE(shown, nullptr);

    // The panel's top left two squares hold no control: the window shows the world behind the
    // panel there, as an empty engine at the same zoom and origin draws it, and no caption,
    // device or pin drawn over the panel.
    float ox = 0, oy = 0;
    document->GetEngine().m_pRootModule->GetScrollOrigin(ox, oy);
    CSynth empty;
    empty.m_pRootModule->SetStoredZoom(zoom);
    empty.m_pRootModule->SetScrollOrigin(ox, oy);
    CSizedFace face(client);
    CSchematicModifier modifier(&face);
    modifier.SetEngine(&empty);
    gdip::Bitmap world(client.Width(), client.Height(), gdip::PixelFormat32bppPARGB);
    {
        gdip::Graphics g(&world);
        modifier.DrawBackgroundAndModule(&g, gdip::RectF(0, 0, float(client.Width()), float(client.Height())),
                                         false);
    }
    const int corner = int(2 * zoom);
    ASSERT_LE(corner, client.Width());
    ASSERT_LE(corner, client.Height());
    int differing = 0;
    for (int y = 0; y < corner; ++y) {
        for (int x = 0; x < corner; ++x) {
            gdip::Color a, b;
            shown->GetPixel(x, y, &a);
            world.GetPixel(x, y, &b);
            if (a.GetValue() != b.GetValue())
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);

    // The whole track shows, ending two squares left of the view's right edge (its colour as
    // the demo's String component gives it).
    const int row = int(3.5f * zoom);
    int trackRight = -1;
    for (int x = 0; x < client.Width(); ++x) {
        gdip::Color a;
        shown->GetPixel(x, row, &a);
        if (a.GetR() == 70 && a.GetG() == 70 && a.GetB() == 90)
            trackRight = x;
    }
    EXPECT_NEAR(trackRight, client.Width() - int(2 * zoom) - 1, 1);
}

// Nothing here asks the window for a redraw: what the screen shows is what the panel's own
// repaints (its Redraw component) and the window's paints put there, as a user sees it.
TEST_F(PlayerViewTest, ARealDragOnTheDemoKnobMovesItOnTheScreenAndRaisesTheFilterCutoff)
{
    int rc = 0;
    zvtest::RunCommand("command -v xdotool", &rc);
    if (rc != 0)
        GTEST_SKIP() << "xdotool is not installed";
    OpenDemo();
    CSchematicWnd* window = frame->GetView()->GetPanelWindow();
    ASSERT_NE(window, nullptr);
    CInstCustom* slider = document->GetTopModule()->FindComponentByType(TypeId::XDragAccumulate);
    ASSERT_NE(slider, nullptr);
    // Output 0 is the slider's value: the Float the filter's Cutoff input reads.
    const float before = slider->R2L_GetFloat(slider->NewCallId(), 0);
    EXPECT_FLOAT_EQ(before, kDemoCutoff);

    const float zoom = document->GetEngine().m_pRootModule->GetZoom();
    const int width = window->gui::Window::GetClientRect().Width();
    // The knob stands half a square above the track: this row shows the knob alone.
    const int knobRow = int(2.75f * zoom);
    const int trackRow = int(3.5f * zoom);
    // The knob's columns once the screen shows the knob where `at` wants it.
    auto knobWhen = [&](const std::function<bool(std::pair<int, int>)>& at) {
        std::unique_ptr<gdip::Bitmap> shown =
            GrabWhen(window, [&](gdip::Bitmap& grab) { return at(KnobColumns(grab, width, knobRow)); });
        return shown ? KnobColumns(*shown, width, knobRow) : std::make_pair(-1, -1);
    };
    const std::pair<int, int> start = knobWhen([](std::pair<int, int> knob) { return knob.first >= 0; });
    ASSERT_GE(start.first, 0) << "no knob on row " << knobRow;

    // Press on the knob over the track (the Mouse Area covers the track), move right in steps
    // of 4 pixels by 8 squares, and then to the window's edge: beyond the knob's travel, so the
    // value ends at its maximum and the knob at the track's right end. Each step's picture
    // shows the knob under the pointer.
    CPoint p((start.first + start.second) / 2, trackRow);
    window->ClientToScreen(&p);
    auto value = [&] { return slider->R2L_GetFloat(slider->NewCallId(), 0); };
    // The whole range spans the knob's travel of 23 squares: the value a drag to x gives.
    auto valueAt = [&](int x) {
        return std::min(kDemoCutoffMax, before + (x - p.x) / zoom * (kDemoCutoffMax - kDemoCutoffMin) / 23.0f);
    };
    // Each move waits until the drag has followed it, as a hand waits for the knob: the next
    // move then never comes before the program has read this one.
    auto moveTo = [&](int x) {
        zvtest::Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(p.y));
        return zvtest::RunGuiUntil([&] { return std::fabs(value() - valueAt(x)) <= 1e-4f; });
    };
    zvtest::Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    zvtest::RunCommand("xdotool mousedown 1", &rc);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return slider->GetOutput(4)->R2L_GetBoolean(slider->NewCallId()); }))
        << "the press did not start the drag";
    const int firstMove = int(8 * zoom);
    for (int dx = 4; dx <= firstMove; dx += 4) {
        EXPECT_TRUE(moveTo(p.x + dx)) << "move by " << dx << ": value " << value();
        const std::pair<int, int> shown =
            knobWhen([&](std::pair<int, int> knob) { return std::abs(knob.first - start.first - dx) <= 1; });
        EXPECT_NEAR(shown.first - start.first, dx, 1) << "the knob on the screen after a move by " << dx;
    }
    // The knob stays under the pointer.
    EXPECT_NEAR(value(), before + firstMove / zoom * (kDemoCutoffMax - kDemoCutoffMin) / 23.0f, 1e-4f);

    // On to the window's right edge, past the knob's end of travel; the pointer stays in the
    // window (the virtual display has no window manager: its keyboard focus follows the
    // pointer, and a panel that loses the focus ends the drag).
    CPoint edge(width - 3, trackRow);
    window->ClientToScreen(&edge);
    const int steps = 4;
    for (int k = 1; k <= steps; ++k) {
        const int x = p.x + firstMove + (edge.x - p.x - firstMove) * k / steps;
        EXPECT_TRUE(moveTo(x)) << "step " << k << ": value " << value();
    }
    zvtest::RunCommand("xdotool mouseup 1", &rc);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !slider->GetOutput(4)->R2L_GetBoolean(slider->NewCallId()); }));
    EXPECT_FLOAT_EQ(value(), kDemoCutoffMax);
    // The track ends two squares left of the view's right edge.
    const int endRight = int(width - 2 * zoom - 1);
    auto atEnd = [&](std::pair<int, int> c) { return std::abs(c.second - endRight) <= 1; };
    EXPECT_NEAR(knobWhen(atEnd).second, endRight, 1.5f);

    // Hidden and shown again (what minimising and restoring do to the window), and given the
    // 100% zoom it already has: the knob is where the drag left it.
    frame->ShowWindow(false);
    gui::App::RunUntil([] { return false; }, 200);
    frame->ShowWindow(true);
    EXPECT_NEAR(knobWhen(atEnd).second, endRight, 1.5f) << "after hiding and showing the window";
    frame->OnCommand(CMainFrame::kZoom100Command);
    EXPECT_NEAR(knobWhen(atEnd).second, endRight, 1.5f) << "after the 100% zoom command";
}

TEST_F(PlayerViewTest, ADesignWithoutAPanelLeavesTheWindowHidden)
{
    Open(false);
    ASSERT_TRUE(document->HasNoPanel());
    CSchematicWnd* window = frame->GetView()->GetPanelWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsWindowVisible());
}

// A note held on the offline driver while real drags take the demo's slider from its minimum to
// its maximum and back, each in one move between two blocks: the whole range at once, faster
// than any hand. At the minimum cutoff the filter's states hold the note scaled up; the sound
// must follow the slider without letting them out as a click: within 0.1 s after each move it
// peaks no higher than twice the held note's steady peak before or after the move.
TEST_F(PlayerViewTest, TheDemoFollowsAWholeRangeDragOfItsSliderWithoutAClick)
{
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    zvtest::TempDir dir;
    audio::WavFileConfig config;
    config.inputs = 0;
    config.outputs = 2;
    // 32-bit samples: a click far above the note is measured as it is, up to full scale.
    config.sampleType = audio::kInt32LSB;
    config.outputPath = dir.File("drags.wav");
    InstallDrivers({audio::DriverEntry{"WAV File", [config] {
        return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
    }}});
    OpenDemo(kDemoCutoffMin);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr) << "the demo did not open the offline driver";
    CSchematicWnd* window = frame->GetView()->GetPanelWindow();
    ASSERT_NE(window, nullptr);
    CInstCustom* slider = document->GetTopModule()->FindComponentByType(TypeId::XDragAccumulate);
    ASSERT_NE(slider, nullptr);
    auto value = [&] { return slider->R2L_GetFloat(slider->NewCallId(), 0); };
    auto dragging = [&] { return slider->GetOutput(4)->R2L_GetBoolean(slider->NewCallId()); };
    const float zoom = document->GetEngine().m_pRootModule->GetZoom();
    const int width = window->gui::Window::GetClientRect().Width();
    const int trackRow = int(3.5f * zoom);
    // The panel is on the screen once its knob shows.
    const int knobRow = int(2.75f * zoom);
    ASSERT_NE(GrabWhen(window, [&](gdip::Bitmap& grab) { return KnobColumns(grab, width, knobRow).first >= 0; }),
              nullptr);

    // A press on the knob at one end of the track (window x in pixels), one move to the other
    // edge of the window (past the knob's end of travel; the pointer stays in the window, whose
    // focus follows it), a release; answers whether the slider ended at `to`.
    auto drag = [&](int pressX, int toX, float to) {
        CPoint pressAt(pressX, trackRow), moveTo(toX, trackRow);
        window->ClientToScreen(&pressAt);
        window->ClientToScreen(&moveTo);
        zvtest::Xdo("mousemove --sync " + std::to_string(pressAt.x) + " " + std::to_string(pressAt.y));
        zvtest::Xdo("mousedown 1");
        if (!zvtest::RunGuiUntil(dragging))
            return false;
        zvtest::Xdo("mousemove --sync " + std::to_string(moveTo.x) + " " + std::to_string(moveTo.y));
        const bool moved = zvtest::RunGuiUntil([&] { return value() == to; });
        zvtest::Xdo("mouseup 1");
        return zvtest::RunGuiUntil([&] { return !dragging(); }) && moved;
    };
    // Blocks of 512 frames: 35 are 0.41 s at 44100 Hz, past the envelope's decay.
    const int held = 35;
    document->GetEngine().DispatchMidiIn(CSynth::kPcKeyboardDevice, 0x90, 0, 69, 100);
    ASSERT_EQ(driver->Render(held), held);
    const long long up = driver->FramesRendered();
    ASSERT_TRUE(drag(int(2.5f * zoom), width - 3, kDemoCutoffMax)) << "value " << value();
    ASSERT_EQ(driver->Render(held), held);
    const long long down = driver->FramesRendered();
    ASSERT_TRUE(drag(int(25.5f * zoom), 3, kDemoCutoffMin)) << "value " << value();
    ASSERT_EQ(driver->Render(held), held);
    const long long end = driver->FramesRendered();
    document->GetEngine().DispatchMidiIn(CSynth::kPcKeyboardDevice, 0x80, 0, 69, 0);
    ASSERT_EQ(driver->Render(10), 10);
    EngineLock();
    AsioShutdown();
    EngineUnlock();

    // Per move: its name, the steady peak in the 0.1 s before it and before the next, and the
    // peak within 0.1 s after it.
    const std::string figures = zvtest::RunPython(R"(
import sys, wave
import numpy as np
with wave.open(sys.argv[1]) as w:
    x = np.frombuffer(w.readframes(w.getnframes()), '<i4').reshape(-1, w.getnchannels())[:, 0] / 2.0 ** 31
    span = w.getframerate() // 10
up, down, end = (int(a) for a in sys.argv[2:5])
for name, at, then in (('up', up, down), ('down', down, end)):
    peak = lambda a, b: float(np.max(np.abs(x[a:b])))
    print(name, peak(at - span, at), peak(then - span, then), peak(at, at + span))
)",
                                                    {config.outputPath, std::to_string(up), std::to_string(down),
                                                     std::to_string(end)});
    std::istringstream lines(figures);
    int moves = 0;
    std::string name;
    double before = 0, after = 0, moved = 0;
    while (lines >> name >> before >> after >> moved) {
        SCOPED_TRACE(name);
        ++moves;
        EXPECT_GT(std::min(before, after), 0.01) << "the note is not held";
        EXPECT_LE(moved, 2 * std::max(before, after))
            << "steady peaks " << before << " before and " << after << " after the move";
    }
    EXPECT_EQ(moves, 2) << figures;
}

}  // namespace
