/*
 * Builds borderless pop-ups, each a native window filled by one canvas, and finds the program's
 * window under a screen point. Create ties both to the shared WindowImpl before OnCreate runs;
 * CreateTakingInput then shows, raises and calls TakeInput. The native can outlive its owner, so
 * it tests the shared self pointer before touching impl.
 */
#include "platform/window/PopupWindow.h"

#include <wx/popupwin.h>
#include <wx/utils.h>

#include <algorithm>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// The native pop-up: sizes its client area to itself and tells the owner when it goes.
class NativePopup : public wxPopupWindow {
public:
    NativePopup(WindowImpl* d, wxWindow* parent) : wxPopupWindow(parent, wxBORDER_NONE), impl(d), self(d->self)
    {
        Bind(wxEVT_SIZE, &NativePopup::OnSizeEvent, this);
    }
    ~NativePopup() override
    {
        // The owner may have gone first (its destructor let the native go later).
        if (*self && impl)
            impl->NativeGone();
    }

private:
    void OnSizeEvent(wxSizeEvent& e)
    {
        // The canvas is still null when Create's first SetSize raises this event.
        if (*self && impl && impl->canvas)
            impl->canvas->SetSize(GetClientSize());
        e.Skip();
    }

    WindowImpl* impl;
    std::shared_ptr<Window*> self;
};

}  // namespace

PopupWindow::PopupWindow() = default;

PopupWindow::~PopupWindow()
{
    DestroyWindow();
}

bool PopupWindow::Create(Window* owner, const CRect& screenRect)
{
    if (IsWindow() || !owner || !owner->Impl()->Native())
        return false;
    WindowImpl& d = *m_impl;
    d.parent = owner;
    wxWindow* topLevel = wxGetTopLevelParent(owner->Impl()->Native());
    auto* popup = new NativePopup(&d, topLevel ? topLevel : owner->Impl()->Native());
    // An empty rectangle still gives a 1 by 1 pixel window.
    popup->SetSize(screenRect.left, screenRect.top, std::max(1, screenRect.Width()), std::max(1, screenRect.Height()));
    d.top = popup;
    d.canvas = new Canvas(popup, &d, wxPoint(0, 0), popup->GetClientSize());
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    // OnCreate may have destroyed the window without answering -1.
    return IsWindow();
}

bool PopupWindow::CreateTakingInput(Window* owner, const CRect& screenRect)
{
    if (!Create(owner, screenRect))
        return false;
    std::shared_ptr<Window*> self = m_impl->self;
    ShowWindow(true);
    // Handlers run by showing may delete this object, so self is tested before IsWindow reads
    // m_impl.
    if (!*self || !IsWindow())
        return false;
    m_impl->top->Raise();
    TakeInput(this);
    return IsWindow();
}

Window* WindowFromPoint(CPoint screenPoint)
{
    // Climbs through the parents until a native has an owner.
    for (wxWindow* w = wxFindWindowAtPoint(wxPoint(screenPoint.x, screenPoint.y)); w; w = w->GetParent()) {
        if (Window* owner = OwnerOf(w))
            return owner;
    }
    return nullptr;
}

}  // namespace gui
