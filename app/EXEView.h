// CEXEView: the main window's one child, over its whole client area. It hosts the schematic
// window (child id 1) that shows the document's current module, the top module's front panel,
// with editing switched off. That window is the engine's schematic window (its redraw
// requests paint there).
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

    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnDestroy() override;

private:
    std::unique_ptr<CSchematicWnd> m_panel;
};
