// CMainFrame: the player's main window. Its client area is the front panel at zoom 1
// (g_windowWidth x g_windowHeight pixels); its one child is the view. Menu 128: the popups
// "MIDI &In", "MIDI &Out" and "&Audio", which the document fills with its device rows; their
// commands and ticks go to the document.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/window/Window.h"

class CEXEDoc;
class CEXEView;

class CMainFrame : public gui::FrameWindow {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame with its menu and view, client size width x height, for the document.
    bool Create(CEXEDoc* document, int width, int height);
    // The document's title becomes the caption.
    void SetDocument(CEXEDoc* document);
    CEXEView* GetView() const { return m_view.get(); }

    bool OnCommand(UINT id) override;
    void OnUpdateCommandUI(gui::CommandUI& ui) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

    // Calls tick every intervalMs on the GUI thread until it answers false.
    void Poll(UINT intervalMs, std::function<bool()> tick);
    void OnTimer(UINT_PTR id) override;

    // Menu 128 with its three device popups, each holding one placeholder item.
    static gui::Menu* MakeMenu();

private:
    CEXEDoc* m_pDocument = nullptr;
    std::unique_ptr<CEXEView> m_view;
    std::function<bool()> m_tick;
};
