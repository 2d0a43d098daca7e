#include "app/EXEView.h"

#include "app/EXEDoc.h"
#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"
#include "model/InstModule.h"
#include "model/ProgramResources.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"

// The window that shows the front panel (child id 1): paints the root module's inside, and is
// the engine's schematic window while it exists.
class CPanelWindow : public gui::Window, public CSchematicWndFace {
public:
    explicit CPanelWindow(CEXEDoc* document) : m_pDocument(document) {}

    void GetClientRect(CRect& rect) override { rect = gui::Window::GetClientRect(); }
    void RedrawRect(const CRect& rect) override
    {
        if (IsWindow())
            gui::Window::RedrawRect(&rect);
    }

    int OnCreate() override
    {
        if (m_pDocument)
            m_pDocument->GetEngine().m_pSchematicWnd = this;
        return 0;
    }
    void OnDestroy() override
    {
        if (m_pDocument && m_pDocument->GetEngine().m_pSchematicWnd == this)
            m_pDocument->GetEngine().m_pSchematicWnd = nullptr;
    }
    void OnPaint(gdip::Graphics& g, const CRect&) override
    {
        g.Clear(gdip::Color(0xFFFFFFFF));
        CInstModule* root = m_pDocument ? m_pDocument->GetEngine().m_pRootModule : nullptr;
        if (root && m_pDocument->GetTopModule())
            root->DrawInsideFull(&g);
    }

private:
    CEXEDoc* m_pDocument;
};

CEXEView::CEXEView() = default;

CEXEView::~CEXEView() = default;

bool CEXEView::Create(gui::Window* frame, CEXEDoc* document)
{
    const CRect client = frame->GetClientRect();
    if (!gui::Window::Create(frame, client, WS_CHILD | WS_VISIBLE))
        return false;
    m_panel.reset(new CPanelWindow(document));
    return m_panel->Create(this, CRect(0, 0, client.Width(), client.Height()), WS_CHILD | WS_VISIBLE, 1);
}

gui::Window* CEXEView::GetPanelWindow() const
{
    return m_panel.get();
}

void CEXEView::OnSize(UINT, int cx, int cy)
{
    if (m_panel && m_panel->IsWindow())
        m_panel->MoveWindow(CRect(0, 0, cx, cy));
}

void CEXEView::OnSetFocus(gui::Window*)
{
    if (m_panel && m_panel->IsWindow())
        m_panel->SetFocus();
}

void CEXEView::OnDestroy()
{
    if (m_panel)
        m_panel->DestroyWindow();
}

void CEXEView::ShowSplashIfNoPanel(CEXEDoc* document)
{
    m_bSplash = !document || document->HasNoPanel();
    if (gui::Window* panel = GetPanelWindow())
        panel->ShowWindow(!m_bSplash);
    Invalidate();
}

void CEXEView::OnPaint(gdip::Graphics& g, const CRect&)
{
    if (!m_bSplash)
        return;
    const SProgramResource splash = FindProgramResource("BITMAP", kSplashBitmapId);
    if (!splash.data)
        return;
    gdip::Bitmap picture(splash.data, splash.size);
    const CRect client = GetClientRect();
    g.SetSmoothingMode(gdip::SmoothingModeAntiAlias);
    g.SetInterpolationMode(gdip::InterpolationModeHighQualityBicubic);
    g.DrawImage(&picture, gdip::Rect(0, 0, client.Width(), client.Height()));
}
