#include "app/MainFrame.h"

#include "app/EXEDoc.h"
#include "app/EXEView.h"

namespace {

const UINT_PTR kPollTimer = 7;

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
    return bar;
}

bool CMainFrame::Create(CEXEDoc* document, int width, int height)
{
    m_pDocument = document;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (!gui::FrameWindow::Create(document ? document->GetTitle() : CString(CEXEDoc::kDefaultTitle),
                                  CRect(0, 0, width, height), style))
        return false;
    SetMenu(MakeMenu());
    SetClientSize(width, height);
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
    return true;
}

void CMainFrame::SetDocument(CEXEDoc* document)
{
    m_pDocument = document;
    if (document)
        SetWindowText(document->GetTitle());
}

bool CMainFrame::OnCommand(UINT id)
{
    return m_pDocument && m_pDocument->OnCmdMsg(id, nullptr);
}

void CMainFrame::OnUpdateCommandUI(gui::CommandUI& ui)
{
    if (m_pDocument)
        m_pDocument->OnCmdMsg(ui.id, &ui);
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
