// The engine's redraw requests on a real display: a request from a worker thread travels
// through the toolkit's queue and is painted on the GUI thread, and a registered dialog window
// is repainted even while the redraw freeze holds the schematic window back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gui_base/SchematicWndFace.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "platform/Threads.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "engine/Synth.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

namespace {

// A schematic window that counts its whole-window and component paints and where they ran.
class CCountingWindow : public CSchematicWndFace {
public:
    void RedrawNow() override { Note(); }
    void PaintComponent(CInstCustom*) override { Note(); }
    std::atomic<int> paints{0};
    std::atomic<bool> offGuiThread{false};

private:
    void Note()
    {
        offGuiThread = offGuiThread || !IsGuiThread();
        ++paints;
    }
};

// A dialog window that counts its paint passes.
class CDialogDouble : public gui::Window {
public:
    void OnPaint(gdip::Graphics& g, const CRect& update) override
    {
        gdip::SolidBrush brush{gdip::Color(0xFFFFFFFF)};
        g.FillRectangle(&brush, update.left, update.top, update.Width(), update.Height());
        ++paints;
    }
    std::atomic<int> paints{0};
};

TEST(SynthServicesGui, ARedrawFromAWorkerThreadIsPaintedOnTheGuiThread)
{
    NEED_GUI();
    CSynth engine;
    CCountingWindow window;
    engine.m_pSchematicWnd = &window;
    CInstCustom* knob = new CInstCustom(&engine, engine.m_pRootModule, nullptr, 0, 0);
    engine.m_pRootModule->GetSchematic()->AddComponent(knob);

    std::thread worker([&] {
        for (int k = 0; k < 100; ++k) {
            engine.RequestRedraw(knob, false, 0, 0, 0, 0, false);
            engine.RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
        }
    });
    worker.join();
    EXPECT_EQ(window.paints, 0);
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window.paints >= 2; }));
    gui::App::RunUntil([] { return false; }, 50);
    EXPECT_FALSE(window.offGuiThread);
    EXPECT_LE(window.paints, 200);
    engine.m_pSchematicWnd = nullptr;
}

TEST(SynthServicesGui, AFrozenRedrawStillRepaintsTheOpenDialog)
{
    NEED_GUI();
    CSynth engine;
    CCountingWindow window;
    engine.m_pSchematicWnd = &window;
    gui::FrameWindow frame;
    ASSERT_TRUE(frame.Create("Custom Dialog", CRect(40, 40, 240, 200)));
    CDialogDouble dialog;
    ASSERT_TRUE(dialog.Create(&frame, CRect(10, 10, 150, 110)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return dialog.paints > 0; }));
    gui::App::RunUntil([] { return false; }, 100);
    const int before = dialog.paints;

    engine.m_pDialogWindow = &dialog;
    engine.m_redrawFreeze = 1;
    engine.RequestRedraw(nullptr, false, 0, 0, 0, 0, true);
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return dialog.paints > before; }));
    EXPECT_EQ(window.paints, 0);
    engine.m_pDialogWindow = nullptr;
    engine.m_pSchematicWnd = nullptr;
}

}  // namespace
