// CEXEView: the main window's one child, over its whole client area. It hosts the window that
// shows the top module's front panel: the root module's inside drawn at its zoom and scroll
// origin (which the document put on the panel), through the module's own drawing. That
// window is the engine's schematic window (its redraw requests paint there).
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/window/Window.h"

class CEXEDoc;
class CPanelWindow;

class CEXEView : public gui::Window {
public:
    CEXEView();
    ~CEXEView() override;

    bool Create(gui::Window* frame, CEXEDoc* document);
    gui::Window* GetPanelWindow() const;

    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnDestroy() override;

private:
    std::unique_ptr<CPanelWindow> m_panel;
};
