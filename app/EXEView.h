// CEXEView: the main window's one child, over its whole client area. It hosts the schematic
// window (child id 1) that shows the document's current module, the top module's front panel,
// with editing switched off. That window is the engine's schematic window (its redraw
// requests paint there), and it takes the focus the view is given. It covers the view, which
// then paints nothing of its own (no background is erased under it). A module without a front
// panel (or no module) hides it: the view shows the splash picture (bitmap 130) stretched over
// its client area instead, keeps the focus and hands the keys to the hidden window, which
// plays them on the engine's PC keyboard as it does under a panel.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/window/Window.h"

class CEXEDoc;
class CSchematicWnd;

class CEXEView : public gui::Window {
public:
    CEXEView();
    ~CEXEView() override;

    bool Create(gui::Window* frame, CEXEDoc* document);
    CSchematicWnd* GetPanelWindow() const;
    bool ShowsSplash() const { return m_bSplash; }

    void OnPaint(gdip::Graphics& g, const CRect& update) override;

    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeatCount, UINT flags) override;
    void OnDestroy() override;

private:
    // Hides the panel window and shows the splash when the document has no panel (null: no
    // document).
    void ShowSplashIfNoPanel(CEXEDoc* document);

    std::unique_ptr<CSchematicWnd> m_panel;
    bool m_bSplash = false;
};
