#include "app/MainFrame.h"

#include "app/EXEApp.h"
#include "app/EXEDoc.h"
#include "app/EXEView.h"

const char* const CMainFrame::kDefaultCaption = "Zarvotune Application";

namespace {

const UINT_PTR kPollTimer = 7;

struct SZoomCommand {
    UINT id;
    float factor;
};
const SZoomCommand kZoomCommands[] = {
    {CMainFrame::kZoom100Command, 1.0f},
    {CMainFrame::kZoom75Command, 0.75f},
    {CMainFrame::kZoom50Command, 0.5f},
    {CMainFrame::kZoom25Command, 0.25f},
};

// The zoom choice of a command (1 to 4), 0 for other commands.
short ZoomChoice(UINT id)
{
    return id >= CMainFrame::kZoom100Command && id <= CMainFrame::kZoom25Command
               ? short(id - CMainFrame::kZoom100Command + 1)
               : short(0);
}

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

gui::Menu* CMainFrame::MakeMenu()
{
    struct SPopup {
        const char* title;
        UINT placeholder;
    } const popups[] = {{"MIDI &In", 32777}, {"MIDI &Out", 32779}, {"&Audio", 32778}};
    gui::Menu* bar = new gui::Menu;
    for (const SPopup& p : popups) {
        gui::Menu* popup = new gui::Menu;
        popup->AppendItem(p.placeholder, "Dummy");
        bar->AppendPopup(popup, p.title);
    }
    gui::Menu* zoom = new gui::Menu;
    const char* const zoomTexts[] = {"100%", "75%", "50%", "25%"};
    for (int k = 0; k < 4; ++k)
        zoom->AppendCheckItem(kZoomCommands[k].id, zoomTexts[k]);
    bar->AppendPopup(zoom, "Zoom");
    gui::Menu* help = new gui::Menu;
    help->AppendItem(kAboutCommand, "&About...");
    bar->AppendPopup(help, "&Help");
    return bar;
}

bool CMainFrame::Create(CEXEDoc* document, int width, int height)
{
    m_panelWidth = width;
    m_panelHeight = height;
    // A caption with the system menu on a frame that cannot be resized nor maximised; the
    // minimise box comes with the first resize when the frame is wide enough.
    int w = 0, h = 0;
    CalcWindowSize(w, h, 1.0f);
    if (!gui::FrameWindow::Create(CaptionFromProgramPath(g_programPath), CRect(0, 0, w, h),
                                  WS_CAPTION | WS_SYSMENU))
        return false;
    SetMenu(MakeMenu());
    SetClientSize(w, h);
    m_view.reset(new CEXEView);
    if (!m_view->Create(this, document))
        return false;
    if (document) {
        // Right to left, so each popup's position stays valid while the ones after it go.
        document->BuildAudioMenu(GetMenu());
        document->BuildMidiOutMenu(GetMenu());
        document->BuildMidiInMenu(GetMenu());
        DrawMenuBar();
    }
    SetDocument(document);
    OnUpdateFrameTitle();
    return true;
}

void CMainFrame::SetDocument(CEXEDoc* document)
{
    m_pDoc = document;
}

void CMainFrame::ActivateFrame()
{
    // Shown first: the toolkit knows the menu bar's real height only once the frame is up.
    ShowWindow(true);
    ResizeToZoom(1.0f);
    if (m_view && m_view->IsWindow())
        m_view->SetFocus();
}

void CMainFrame::CalcWindowSize(int& width, int& height, float zoom) const
{
    // The borders and the menu bar are the window manager's and the toolkit's: the client
    // size alone is set, and the frame grows around it.
    width = int(float(m_panelWidth) * zoom);
    height = int(float(m_panelHeight) * zoom);
}

void CMainFrame::ResizeToZoom(float zoom)
{
    int w = 0, h = 0;
    CalcWindowSize(w, h, zoom);
    if (m_pDoc)
        m_pDoc->SetZoom(zoom);
    // The minimise box needs room beside the caption's other buttons: the frame's outer width
    // against five minimised-window heights.
    const int outerWidth =
        w + 4 * gui::GetSystemMetrics(SM_CXBORDER) + 2 * gui::GetSystemMetrics(SM_CXDLGFRAME);
    if (outerWidth < 5 * gui::GetSystemMetrics(SM_CYMINIMIZED))
        ModifyStyle(WS_MINIMIZEBOX, 0);
    else
        ModifyStyle(0, WS_MINIMIZEBOX);
    SetClientSize(w, h);
    Invalidate();
}

CString CMainFrame::CaptionFromProgramPath(const CString& path)
{
    const int slash = path.ReverseFind('/');
    if (path.IsEmpty() || slash < 0)
        return kDefaultCaption;
    CString name = path.Mid(slash + 1);
    const int dot = name.Find('.');
    return dot >= 0 ? name.Left(dot) : name;
}

void CMainFrame::OnUpdateFrameTitle()
{
    SetWindowText(CaptionFromProgramPath(g_programPath));
}

bool CMainFrame::OnCommand(UINT id)
{
    if (const short choice = ZoomChoice(id)) {
        ResizeToZoom(kZoomCommands[choice - 1].factor);
        m_nZoomChoice = choice;
        return true;
    }
    if (id == kAboutCommand) {
        CEXEApp::OnAppAbout(this);
        return true;
    }
    return m_pDoc && m_pDoc->OnCmdMsg(id, nullptr);
}

void CMainFrame::OnUpdateCommandUI(gui::CommandUI& ui)
{
    if (const short choice = ZoomChoice(ui.id)) {
        ui.Enable(true);
        ui.SetCheck(choice == m_nZoomChoice);
        return;
    }
    if (m_pDoc)
        m_pDoc->OnCmdMsg(ui.id, &ui);
}

void CMainFrame::OnSize(UINT, int cx, int cy)
{
    if (m_view && m_view->IsWindow())
        m_view->MoveWindow(CRect(0, 0, cx, cy));
}

void CMainFrame::OnDestroy()
{
    // The view and its panel window go before the document and its engine.
    if (m_view)
        m_view->DestroyWindow();
}

void CMainFrame::Poll(UINT intervalMs, std::function<bool()> tick)
{
    m_tick = std::move(tick);
    SetTimer(kPollTimer, intervalMs);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id != kPollTimer || !m_tick)
        return;
    if (!m_tick()) {
        KillTimer(kPollTimer);
        m_tick = nullptr;
    }
}
