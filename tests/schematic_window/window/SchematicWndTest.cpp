// The schematic window on a real display (Xvfb): its off-screen images across resizes, the
// focus that binds the devices once per new source and moves the CPU-meter timer, the paint
// paths that must draw nothing (an empty client, no frame buffer yet, a drag mode, a held
// mouse), the pan cache's grey surroundings, the component strips, and redraw requests from
// other threads painted on the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/module/InstModule.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace modeltest;

namespace {

// A schematic window that counts its device bindings, the areas it paints on its own and
// where its paints ran.
class CProbeWindow : public CSchematicWnd {
public:
    int bindings = 0;
    std::vector<CRect> areas;
    std::atomic<int> paints{0};
    std::atomic<bool> offGuiThread{false};

    void RedrawNow() override
    {
        Note();
        CSchematicWnd::RedrawNow();
    }
    void PaintComponent(CInstCustom* component) override
    {
        Note();
        CSchematicWnd::PaintComponent(component);
    }

protected:
    void BindDevices() override { ++bindings; }
    void PaintArea(const CRect& area,
                   const std::function<void(gdip::Graphics*, const gdip::RectF&)>& render) override
    {
        areas.push_back(area);
        CSchematicWnd::PaintArea(area, render);
    }

private:
    void Note()
    {
        offGuiThread = offGuiThread || !IsGuiThread();
        ++paints;
    }
};

// A component that paints its 8 x 4 square body in one colour, which the test changes as a
// value drawn on a panel changes.
class CSwatch : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    gdip::ARGB m_colour = 0xFF2040C0;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*) override
    {
        gdip::SolidBrush fill{gdip::Color(m_colour)};
        graphics->FillRectangle(&fill, float(GetX()) * zoom, float(GetY()) * zoom, 8.0f * zoom, 4.0f * zoom);
    }
};

class SchematicWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("schematic window test", CRect(0, 0, 400, 300)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(400, 300);
        engine.m_pRootModule->SetZoom(8.0f);
    }
    void TearDown() override
    {
        engine.m_pSchematicWnd = nullptr;
        if (frame)
            frame->DestroyWindow();
    }

    // A window over the frame's client area showing the engine's root module.
    std::unique_ptr<CProbeWindow> Open(const CRect& rect = CRect(0, 0, 400, 300))
    {
        auto window = std::make_unique<CProbeWindow>();
        EXPECT_TRUE(window->Create(frame.get(), rect, WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->UpdateModuleView();
        // On the screen where the display server (and a window manager) put it: its pixels are
        // read there.
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut(); }));
        gui::App::RunUntil([] { return false; }, 30);
        return window;
    }
    static gdip::ARGB ScreenPixel(gui::Window& window, int x, int y)
    {
        std::unique_ptr<gdip::Bitmap> shot = window.GrabScreenPixels();
        gdip::Color colour;
        if (!shot || shot->GetPixel(x, y, &colour) != gdip::Ok)
            return 0;
        return colour.GetValue();
    }

    CSynth engine;
    std::unique_ptr<gui::FrameWindow> frame;
};

TEST_F(SchematicWndTest, AResizeToTheSameSizeKeepsBothImagesAndAnotherSizeDropsThem)
{
    auto window = Open();
    window->OnSize(0, 400, 300);
    window->RebuildBackBuffer();
    window->GetBackgroundBuffer().EnsureCreated();
    ASSERT_NE(window->GetFrameBuffer().GetBitmap(), nullptr);
    ASSERT_NE(window->GetBackgroundBuffer().GetBitmap(), nullptr);
    window->OnSize(0, 400, 300);
    EXPECT_NE(window->GetFrameBuffer().GetBitmap(), nullptr);
    EXPECT_NE(window->GetBackgroundBuffer().GetBitmap(), nullptr);
    window->OnSize(0, 401, 300);
    EXPECT_EQ(window->GetFrameBuffer().GetBitmap(), nullptr);
    EXPECT_EQ(window->GetBackgroundBuffer().GetBitmap(), nullptr);
}

TEST_F(SchematicWndTest, FocusFromTheSameWindowBindsTheDevicesOnceAndTheTimerFollowsTheFocus)
{
    auto first = Open(CRect(0, 0, 200, 300));
    auto second = Open(CRect(200, 0, 400, 300));
    gui::Window other;
    ASSERT_TRUE(other.Create(frame.get(), CRect(0, 0, 10, 10)));

    first->OnSetFocus(&other);
    first->OnSetFocus(&other);
    EXPECT_EQ(first->bindings, 1);
    EXPECT_EQ(g_activeSchematicWnd, first.get());
    EXPECT_EQ(first->GetCpuTimer(), CSchematicWnd::kCpuTimerId);

    second->OnSetFocus(first.get());
    EXPECT_EQ(second->bindings, 1);
    EXPECT_EQ(g_activeSchematicWnd, second.get());
    EXPECT_EQ(first->GetCpuTimer(), 0u);
    EXPECT_EQ(second->GetCpuTimer(), CSchematicWnd::kCpuTimerId);

    // The active window goes: nobody is active until the next focus, which starts its own
    // timer.
    engine.m_pSchematicWnd = nullptr;
    second.reset();
    EXPECT_EQ(g_activeSchematicWnd, nullptr);
    first->OnSetFocus(&other);
    EXPECT_EQ(g_activeSchematicWnd, first.get());
    EXPECT_EQ(first->GetCpuTimer(), CSchematicWnd::kCpuTimerId);
    first.reset();
}

TEST_F(SchematicWndTest, PaintPathsThatMustDrawNothing)
{
    auto window = Open();

    // An empty client area: no images are made.
    window->OnSize(0, 0, 300);
    window->RebuildBackBuffer();
    EXPECT_EQ(window->GetFrameBuffer().GetBitmap(), nullptr);
    window->RedrawNow();
    EXPECT_EQ(window->GetFrameBuffer().GetBitmap(), nullptr);

    // No graphics on the frame buffer yet: RedrawRect paints nothing.
    window->OnSize(0, 400, 300);
    window->RedrawRect(CRect(0, 0, 50, 50));
    EXPECT_EQ(window->GetFrameBuffer().GetBitmap(), nullptr);

    // A held mouse: the paint pass leaves the frame buffer alone.
    CInstCustom* knob = new CInstCustom(&engine, engine.m_pRootModule, nullptr, 2, 2);
    engine.m_pRootModule->GetSchematic()->AddComponent(knob);
    window->m_holder = CSchItemRef(knob);
    window->gui::Window::RedrawRect(nullptr);
    EXPECT_EQ(window->GetFrameBuffer().GetBitmap(), nullptr);
    window->m_holder = CSchItemRef();

    // A drag mode drops component paints.
    window->m_bRubberBand = true;
    window->PaintComponent(knob);
    window->PaintComponentRect(knob, 0, 0, 100, 100);
    EXPECT_TRUE(window->areas.empty());
    window->m_bRubberBand = false;
    window->PaintComponent(knob);
    EXPECT_EQ(window->areas.size(), 1u);
}

TEST_F(SchematicWndTest, ThePanCacheIsShownAloneWithGreySurroundings)
{
    auto window = Open();
    window->OnSize(0, 400, 300);
    // Scrolled past the bottom-right corner of the 257-square picture at zoom 1.
    engine.m_pRootModule->SetZoom(1.0f);
    window->BeginPanCache();
    ASSERT_TRUE(window->IsPanCacheActive());
    engine.m_pRootModule->SetScrollOrigin(200.0f, 100.0f);
    // The screen shows the frame once the display server has mapped the window and taken its
    // drawing: drawn and looked at again until it does or the wait runs out.
    zvtest::RunGuiUntil([&] {
        window->RedrawNow();
        return ScreenPixel(*window, 390, 290) == 0xFFD8D8D8u && ScreenPixel(*window, 5, 5) != 0xFFD8D8D8u;
    });
    EXPECT_EQ(ScreenPixel(*window, 390, 290), 0xFFD8D8D8u);
    EXPECT_NE(ScreenPixel(*window, 5, 5), 0xFFD8D8D8u);
    window->EndPanCache();
    EXPECT_FALSE(window->IsPanCacheActive());
}

TEST_F(SchematicWndTest, AWideComponentRedrawExtendsTheStripsTo25Squares)
{
    auto window = Open();
    window->OnSize(0, 400, 300);
    window->RebuildBackBuffer();
    // A body 8 x 4 squares at (30, 10).
    std::unique_ptr<CSymbol> symbol = MakeSymbol(900, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 8, 1}});
    symbol->SetBounds(0, 0, 8, 4);
    CInstCustom* knob = new CInstCustom(&engine, engine.m_pRootModule, symbol.get(), 30, 10);
    engine.m_pRootModule->GetSchematic()->AddComponent(knob);
    struct Case {
        bool wide;
        int inputWidth;
    };
    for (const Case& c : {Case{false, 20}, Case{true, 200}}) {
        SCOPED_TRACE(c.wide);
        window->areas.clear();
        window->RedrawComponent(CSchItemRef(knob), c.wide);
        ASSERT_EQ(window->areas.size(), 2u);
        // 2.5 squares at zoom 8, or 25 squares ending where the narrow strip ends.
        EXPECT_EQ(window->areas[0].Width(), c.inputWidth);
        EXPECT_EQ(window->areas[0].right, 30 * 8 - 2 + 20);
        // The output strip ends at 25 squares or at the client's right edge (400).
        if (c.wide) {
            EXPECT_EQ(window->areas[1].right, 400);
        }
    }
    engine.m_pRootModule->GetSchematic()->RemoveComponent(knob);
    delete knob;
}

// A component that repaints itself after its value changed (as a knob dragged on a panel
// does) leaves nothing of its old picture in the window's images: a later partial redraw (a
// hover highlight nearby) and a repaint of the window by the window layer (an uncovered
// window) show the new picture, not the one from before the change.
TEST_F(SchematicWndTest, AComponentsOwnRepaintLeavesNoOldPictureForLaterPaints)
{
    auto window = Open();
    window->OnSize(0, 400, 300);
    std::unique_ptr<CSymbol> symbol = MakeSymbol(901, {}, {});
    symbol->SetBounds(0, 0, 8, 4);
    auto* swatch = new CSwatch(&engine, engine.m_pRootModule, symbol.get(), 10, 10);
    engine.m_pRootModule->GetSchematic()->AddComponent(swatch);
    window->RedrawNow();
    // The middle of the body, at zoom 8.
    const int x = 14 * 8, y = 12 * 8;
    ASSERT_EQ(ScreenPixel(*window, x, y), 0xFF2040C0u);

    swatch->m_colour = 0xFFE08020;
    window->PaintComponent(swatch);
    EXPECT_EQ(ScreenPixel(*window, x, y), 0xFFE08020u);
    window->RedrawRect(CRect(x - 20, y - 20, x + 20, y + 20));
    EXPECT_EQ(ScreenPixel(*window, x, y), 0xFFE08020u);
    window->gui::Window::RedrawRect(nullptr);
    EXPECT_EQ(ScreenPixel(*window, x, y), 0xFFE08020u);

    engine.m_pRootModule->GetSchematic()->RemoveComponent(swatch);
    delete swatch;
}

TEST_F(SchematicWndTest, RedrawsRequestedFromOtherThreadsArePaintedOnTheGuiThread)
{
    auto window = Open();
    window->OnSize(0, 400, 300);
    CInstCustom* knob = new CInstCustom(&engine, engine.m_pRootModule, nullptr, 2, 2);
    engine.m_pRootModule->GetSchematic()->AddComponent(knob);
    window->paints = 0;
    // As the MIDI thread and the audio thread would ask.
    std::thread midi([&] {
        for (int k = 0; k < 50; ++k)
            engine.RequestRedraw(knob, false, 0, 0, 0, 0, false);
    });
    std::thread audio([&] {
        for (int k = 0; k < 50; ++k)
            engine.RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
    });
    midi.join();
    audio.join();
    EXPECT_EQ(window->paints, 0);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->paints >= 2; }));
    gui::App::RunUntil([] { return false; }, 50);
    EXPECT_FALSE(window->offGuiThread);
}

TEST_F(SchematicWndTest, RedrawsAskedOnARealTimeAudioThreadArePaintedOnceByTheGuiThreadsHousekeeping)
{
    // A real-time thread posts nothing: it marks the window, and the engine's housekeeping
    // tick on the GUI thread paints it whole, once for many requests.
    auto window = Open();
    window->OnSize(0, 400, 300);
    window->paints = 0;
    std::thread audio([&] {
        MarkRealtimeAudioThread();
        for (int k = 0; k < 50; ++k)
            engine.RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
    });
    audio.join();
    EXPECT_EQ(window->paints, 0);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->paints >= 1; }));
    gui::App::RunUntil([] { return false; }, 4 * int(CSynth::kHousekeepingMs));
    // One paint, or two when a tick came while the requests were being made.
    EXPECT_LE(window->paints, 2);
    EXPECT_FALSE(window->offGuiThread);
}

}  // namespace
