// A schematic window on the real display, as the player shows a module: the engine's top
// module at zoom 8 (or another), editing off, in a frame of its own, laid out before a test
// clicks into it. TWnd is the window class (a CSchematicWnd that records what the test needs).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "platform/window/App.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"
#include "text_editor/CrystalTextView.h"

namespace zvtest {

template <class TWnd>
class SchematicWindowOnScreen : public ::testing::Test {
protected:
    // Opens the frame captioned title at (100, 100) (or where a window manager puts it) with the
    // window filling its width x height client area, the module shown at zoom (pixels per grid
    // square), and waits until it is on the screen; skips without a display or xdotool. Called
    // from the test's SetUp.
    void Open(const char* title, int width, int height, float zoom = 8.0f)
    {
        if (!GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        if (!HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        root = engine.m_pRootModule;
        root->SetZoom(zoom);
        root->SetScrollOrigin(0, 0);
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create(title, CRect(100, 100, 100 + width, 100 + height)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(width, height);
        frame->ShowWindow(true);
        window.reset(new TWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, width, height), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->m_bAllowEdit = false;
        // Laid out, not only shown: a press that comes before the toolkit's layout pass lands
        // on the frame (ThreadSanitizer's slower run, and a loaded machine, showed it).
        ASSERT_TRUE(RunGuiUntil([&] { return window->IsLaidOut(); }));
        ASSERT_TRUE(ActivateWindow(title));
    }
    void TearDown() override
    {
        gui::Window::ReleaseCapture();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    // A left click at the window's client point, with the real pointer.
    void ClickAt(int x, int y)
    {
        CPoint p(x, y);
        window->ClientToScreen(&p);
        Xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
    }

    // The screen point over the left part of the character at a text position of an open
    // editor, half a line down.
    static CPoint ScreenAt(CCrystalTextView& editor, CPoint position)
    {
        CPoint p = editor.TextToClient(position) + CSize(2, editor.GetLineHeight() / 2);
        editor.ClientToScreen(&p);
        return p;
    }
    static std::string XdoPoint(CPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    // The selection of an editor, "(x,y)-(x,y)", for comparisons that print well.
    static std::string SelectionOf(CCrystalTextView& editor)
    {
        CPoint start, end;
        editor.GetSelection(start, end);
        return "(" + std::to_string(start.x) + "," + std::to_string(start.y) + ")-(" + std::to_string(end.x) + "," +
               std::to_string(end.y) + ")";
    }
    // A person double-clicks the character at a text position of an open editor; true once the
    // editor selected the word there (selection) and heard the release. The two clicks must come
    // within the double-click time, which a loaded machine may stretch: then the pair is clicked
    // again, after a pause that keeps it from pairing with the clicks before.
    bool DoubleClickText(CCrystalTextView& editor, CPoint position, const std::string& selection)
    {
        // A press before the toolkit's layout pass would land at the wrong place in it.
        if (!RunGuiUntil([&] { return editor.IsLaidOut(); }))
            return false;
        const CPoint p = ScreenAt(editor, position);
        return RetryUntil(
            [&] {
                gui::App::RunUntil([] { return false; }, 600);
                Xdo("mousemove --sync " + XdoPoint(p) + " click --repeat 2 --delay 60 1");
            },
            [&] { return !editor.IsDragSelecting() && SelectionOf(editor) == selection; }, 1500);
    }

    CSynth engine;
    CInstModule* root = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<TWnd> window;
};

}  // namespace zvtest
