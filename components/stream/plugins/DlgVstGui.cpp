/*
 * Ties a plug-in's editor to the life of a window: OnInitDialog opens it, OnDestroy closes it, and
 * m_bEditorOpen pairs the two calls. Showing and hiding leave the editor open. CaptureEditor runs
 * pending events, so a caller must expect the dialog to be gone when it returns false.
 */
#include "components/stream/plugins/DlgVstGui.h"

#include <algorithm>

#include "components/stream/plugins/VstPluginHost.h"
#include "platform/window/App.h"

using namespace vst2;

namespace {

// The window's size before it knows the editor's.
constexpr int kFirstWidth = 320;
constexpr int kFirstHeight = 200;

}  // namespace

CDlgVstGui::CDlgVstGui(CVstPluginHost* host) : m_pHost(host) {}

CDlgVstGui::~CDlgVstGui()
{
    // The window goes here because the base destructor could no longer reach this class's
    // OnDestroy, and effEditClose would not be sent.
    if (IsWindow())
        DestroyWindow();
}

bool CDlgVstGui::Create()
{
    const CString title = m_pHost ? m_pHost->GetName() : CString("VST");
    return CreateModeless(nullptr, title, CRect(0, 0, kFirstWidth, kFirstHeight));
}

bool CDlgVstGui::OnInitDialog()
{
    AEffect* effect = m_pHost ? m_pHost->GetEffect() : nullptr;
    if (!effect || !(effect->flags & effFlagsHasEditor))
        return true;
    const unsigned long window = GetNativeWindowId();
    if (!window)
        return true;
    m_bEditorOpen = true;
    m_pHost->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f);
    m_pHost->Dispatch(effEditTop, 0, 0, nullptr, 0.0f);
    ERect* rect = nullptr;
    m_pHost->Dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    // The rectangle belongs to the plug-in, which may leave the pointer null; both sizes then stay
    // 0 and FitToEditor keeps the first size.
    if (rect) {
        m_width = std::max(0, rect->right - rect->left);
        m_height = std::max(0, rect->bottom - rect->top);
    }
    FitToEditor();
    return true;
}

void CDlgVstGui::FitToEditor()
{
    if (m_width <= 0 || m_height <= 0)
        return;
    const CRect client = GetClientRect();
    if (client.Width() != m_width || client.Height() != m_height)
        SetClientSizeCentred(m_width, m_height);
}

bool CDlgVstGui::OnClose()
{
    // The editor lives as long as the component: the close box only hides it.
    ShowWindow(false);
    return false;
}

void CDlgVstGui::OnDestroy()
{
    if (m_bEditorOpen && m_pHost)
        m_pHost->Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    m_bEditorOpen = false;
}

void CDlgVstGui::Show()
{
    if (!IsWindow())
        return;
    ShowWindow(true);
    FitToEditor();
}

void CDlgVstGui::Hide()
{
    if (IsWindow())
        ShowWindow(false);
}

bool CDlgVstGui::CaptureEditor()
{
    if (!IsWindow())
        return true;
    // The watch is taken before events run, since afterwards m_life itself may be gone.
    const CLifeToken::CWatch alive = m_life.Watch();
    gui::App::ProcessPendingEvents();
    if (!alive)
        return false;
    if (m_pHost && m_bEditorOpen)
        m_pHost->Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    gui::App::ProcessPendingEvents();
    if (!alive)
        return false;
    // A grab that yields nothing leaves the earlier picture in place.
    std::unique_ptr<gdip::Bitmap> picture = GrabScreenPixels();
    if (picture)
        m_picture = std::move(picture);
    return true;
}

void CDlgVstGui::RedrawNow()
{
    if (!IsWindow())
        return;
    Invalidate();
    UpdateWindow();
}
