// CMainFrame: the player's main window, a frame of fixed size whose client area is the front
// panel (g_windowWidth x g_windowHeight pixels at zoom 1) times the chosen zoom; its one child
// is the view. It cannot be resized with the mouse nor maximised; it keeps its minimise box only
// while it is at least five minimised-window heights wide. The caption is the program file's
// name (CaptionFromProgramPath).
//
// Menu 128: the popups "MIDI &In", "MIDI &Out" and "&Audio", which the document fills with its
// device rows (their commands and ticks go to the document), "Zoom" with 100%, 75%, 50% and 25%
// (commands 32780 to 32783; the chosen one has the tick) and "&Help" with "&About...".
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/String.h"
#include "platform/window/Window.h"

class CEXEDoc;
class CEXEView;

class CMainFrame : public gui::FrameWindow {
public:
    enum : UINT {
        kZoom100Command = 32780,
        kZoom75Command = 32781,
        kZoom50Command = 32782,
        kZoom25Command = 32783,
        kAboutCommand = 57664,
    };
    // Caption of a program whose path names no file.
    static const char* const kDefaultCaption;

    CMainFrame();
    ~CMainFrame() override;

    // The frame with its menu and view for the document (null: none), its panel width x height
    // pixels at zoom 1, hidden until ActivateFrame.
    bool Create(CEXEDoc* document, int width, int height);
    // The document whose zoom follows the frame's.
    void SetDocument(CEXEDoc* document);
    CEXEView* GetView() const { return m_view.get(); }

    // Sizes the frame for zoom 1 (the zoom choice stays), shows it and gives the panel the focus.
    void ActivateFrame();
    // The client size for a zoom factor: the panel times the factor, truncated to pixels.
    void CalcWindowSize(int& width, int& height, float zoom) const;
    // Resizes the frame for the factor (keeping its top-left corner) and tells the document.
    void ResizeToZoom(float zoom);
    // 1 = 100%, 2 = 75%, 3 = 50%, 4 = 25%.
    short GetZoomChoice() const { return m_nZoomChoice; }
    // The program file's name without its folder, cut before its first "."; kDefaultCaption
    // when the path names no file in a folder.
    static CString CaptionFromProgramPath(const CString& path);
    // The caption from the program path (g_programPath).
    void OnUpdateFrameTitle();

    bool OnCommand(UINT id) override;
    void OnUpdateCommandUI(gui::CommandUI& ui) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

    // Calls tick every intervalMs on the GUI thread until it answers false.
    void Poll(UINT intervalMs, std::function<bool()> tick);
    void OnTimer(UINT_PTR id) override;

    // Menu 128: three device popups each holding one placeholder item, Zoom and Help.
    static gui::Menu* MakeMenu();

private:
    CEXEDoc* m_pDoc = nullptr;
    short m_nZoomChoice = 1;
    int m_panelWidth = 0;   // pixels at zoom 1
    int m_panelHeight = 0;
    std::unique_ptr<CEXEView> m_view;
    std::function<bool()> m_tick;
};
