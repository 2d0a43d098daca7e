/*
 * Builds a child window that fills the frame, puts a schematic window inside it and ties that
 * window to the document's engine in both directions. One flag, settled during creation, then
 * decides whether the schematic window or a picture is seen, and which of the two windows holds
 * the focus and handles the keys. The engine is attached before the module view is updated, since
 * that update has to find it.
 */
#include "app/EXEView.h"

#include "app/EXEDoc.h"
#include "engine/Synth.h"
#include "model/resources/ProgramResources.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "schematic_window/window/SchematicWnd.h"

CEXEView::CEXEView() = default;

// Defined here because the header only declares CSchematicWnd: unique_ptr needs the complete type
// to delete it.
CEXEView::~CEXEView() = default;

bool CEXEView::Create(gui::Window* frame, CEXEDoc* document)
{
    const CRect client = frame->GetClientRect();
    if (!gui::Window::Create(frame, client, WS_CHILD | WS_VISIBLE))
        return false;
    m_panel.reset(new CSchematicWnd);
    if (!m_panel->Create(this, CRect(0, 0, client.Width(), client.Height()), WS_CHILD | WS_VISIBLE, 1))
        return false;
    // The initial update: the window shows the document's engine, with editing off.
    if (document) {
        CSynth& engine = document->GetEngine();
        m_panel->GetModifier().SetEngine(&engine);
        // A plain pointer back to the window; m_panel keeps the ownership.
        engine.m_pSchematicWnd = m_panel.get();
        m_panel->m_bAllowEdit = false;
    }
    ShowSplashIfNoPanel(document);
    if (document)
        m_panel->UpdateModuleView();
    return true;
}

CSchematicWnd* CEXEView::GetPanelWindow() const
{
    return m_panel.get();
}

void CEXEView::OnSize(UINT, int cx, int cy)
{
    // Both tests are needed: there is no panel object until Create makes one, and after OnDestroy
    // the object remains without its window.
    if (m_panel && m_panel->IsWindow())
        m_panel->MoveWindow(CRect(0, 0, cx, cy));
}

void CEXEView::OnSetFocus(gui::Window*)
{
    // A hidden window takes no keys (the toolkit drops them, with a complaint on the standard
    // error): behind the splash the view keeps the focus and hands the panel window its keys.
    if (!m_bSplash && m_panel && m_panel->IsWindow())
        m_panel->SetFocus();
}

void CEXEView::OnKeyDown(UINT vk, UINT repeatCount, UINT flags)
{
    if (m_bSplash && m_panel && m_panel->IsWindow())
        m_panel->OnKeyDown(vk, repeatCount, flags);
}

void CEXEView::OnKeyUp(UINT vk, UINT repeatCount, UINT flags)
{
    if (m_bSplash && m_panel && m_panel->IsWindow())
        m_panel->OnKeyUp(vk, repeatCount, flags);
}

void CEXEView::OnDestroy()
{
    if (m_panel)
        m_panel->DestroyWindow();
}

void CEXEView::ShowSplashIfNoPanel(CEXEDoc* document)
{
    // A null document counts as one without a panel, and is tested first so that it is never
    // dereferenced.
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
    // The picture is decoded anew at each paint and drawn over the whole client area, whatever
    // part was asked for.
    gdip::Bitmap picture(splash.data, splash.size);
    const CRect client = GetClientRect();
    g.SetSmoothingMode(gdip::SmoothingModeAntiAlias);
    g.SetInterpolationMode(gdip::InterpolationModeHighQualityBicubic);
    g.DrawImage(&picture, gdip::Rect(0, 0, client.Width(), client.Height()));
}
