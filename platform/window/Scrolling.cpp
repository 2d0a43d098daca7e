// Scroll bars of a window and the scrolling of its picture.
//
// The owner's record of each bar is the truth: the toolkit's bar shows it, and a user's click
// or drag only asks the owner (OnVScroll, OnHScroll), whose handler moves the bar or not. After
// each request the toolkit's bar is put back to the record, except while the thumb moves under
// the pointer or slides to a click in the trough: those come as SB_THUMBTRACK with the thumb's
// place, and the toolkit ends only a drag of the thumb with SB_THUMBPOSITION.
#include <wx/window.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics/CairoInternal.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

bool ValidBar(int bar)
{
    return bar == SB_HORZ || bar == SB_VERT;
}

// The position held within what the range and page allow.
int ClampPos(const SCROLLINFO& s, int pos)
{
    const int last = std::max(s.nMin, s.nMax - std::max(int(s.nPage) - 1, 0));
    return std::min(std::max(pos, s.nMin), last);
}

}  // namespace

void WindowImpl::ApplyScrollBar(int bar, bool redraw)
{
    const int orient = bar == SB_VERT ? wxVERTICAL : wxHORIZONTAL;
    if (!canvas || !canvas->HasFlag(bar == SB_VERT ? wxVSCROLL : wxHSCROLL))
        return;
    const SCROLLINFO& s = scroll[bar];
    const int range = std::max(0, s.nMax - s.nMin + 1);
    canvas->SetScrollbar(orient, s.nPos - s.nMin, int(s.nPage), range, redraw);
}

int Window::SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw)
{
    if (!ValidBar(bar))
        return 0;
    SCROLLINFO& s = m_impl->scroll[bar];
    if (info.fMask & SIF_RANGE) {
        s.nMin = info.nMin;
        s.nMax = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE)
        s.nPage = info.nPage;
    s.nPage = UINT(std::min<long long>(s.nPage, (long long)s.nMax - s.nMin + 1));
    if (info.fMask & SIF_POS)
        s.nPos = info.nPos;
    s.nPos = ClampPos(s, s.nPos);
    if (info.fMask & SIF_POS)
        m_impl->trackPos[bar] = s.nPos;
    m_impl->ApplyScrollBar(bar, redraw);
    return s.nPos;
}

bool Window::GetScrollInfo(int bar, SCROLLINFO* info) const
{
    if (!ValidBar(bar) || !info)
        return false;
    const SCROLLINFO& s = m_impl->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = s.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = m_impl->trackPos[bar];
    return true;
}

int Window::SetScrollPos(int bar, int pos, bool redraw)
{
    if (!ValidBar(bar))
        return 0;
    const int old = m_impl->scroll[bar].nPos;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(bar, info, redraw);
    return old;
}

int Window::GetScrollPos(int bar) const
{
    return ValidBar(bar) ? m_impl->scroll[bar].nPos : 0;
}

void Canvas::OnScrollWin(wxScrollWinEvent& e)
{
    if (!impl)
        return;
    const int bar = e.GetOrientation() == wxVERTICAL ? SB_VERT : SB_HORZ;
    const wxEventType t = e.GetEventType();
    UINT code = SB_ENDSCROLL;
    if (t == wxEVT_SCROLLWIN_TOP) code = SB_TOP;
    else if (t == wxEVT_SCROLLWIN_BOTTOM) code = SB_BOTTOM;
    else if (t == wxEVT_SCROLLWIN_LINEUP) code = SB_LINEUP;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN) code = SB_LINEDOWN;
    else if (t == wxEVT_SCROLLWIN_PAGEUP) code = SB_PAGEUP;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN) code = SB_PAGEDOWN;
    else if (t == wxEVT_SCROLLWIN_THUMBTRACK) code = SB_THUMBTRACK;
    else if (t == wxEVT_SCROLLWIN_THUMBRELEASE) code = SB_THUMBPOSITION;
    else return;
    Window* w = impl->owner;
    std::shared_ptr<Window*> self = impl->self;
    auto send = [&](UINT c, int pos) {
        if (bar == SB_VERT)
            w->OnVScroll(c, pos);
        else
            w->OnHScroll(c, pos);
    };
    int pos = 0;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        pos = ClampPos(impl->scroll[bar], e.GetPosition() + impl->scroll[bar].nMin);
        impl->trackPos[bar] = pos;
    }
    send(code, pos);
    if (code == SB_THUMBTRACK || !*self || !impl)
        return;
    send(SB_ENDSCROLL, 0);
    if (*self && impl)
        impl->ApplyScrollBar(bar, true);
}

void Canvas::OnSysColour(wxSysColourChangedEvent& e)
{
    e.Skip();
    if (impl)
        impl->owner->OnSysColorChange();
}

void Window::ScrollWindow(int dx, int dy, const CRect* part)
{
    WindowImpl& d = *m_impl;
    if (!d.canvas || (dx == 0 && dy == 0))
        return;
    const CRect all = GetClientRect();
    CRect r;
    if (!r.IntersectRect(part ? *part : all, all))
        return;
    CaretScrolled(this, dx, dy, r);
    const bool current = d.buffer && int(d.buffer->GetWidth()) == all.Width() &&
                         int(d.buffer->GetHeight()) == all.Height();
    if (!current || std::abs(dx) >= r.Width() || std::abs(dy) >= r.Height()) {
        InvalidateRect(&r);
        return;
    }
    // The picture moves inside r: rows in the order that reads each source row before it is
    // overwritten, each row's run with memmove (source and destination may overlap).
    gdip::ImagePixels& px = *d.buffer->Pixels();
    cairo_surface_flush(px.surface);
    const int x0 = r.left + std::max(dx, 0), x1 = r.right + std::min(dx, 0);
    const int y0 = r.top + std::max(dy, 0), y1 = r.bottom + std::min(dy, 0);
    const size_t run = size_t(x1 - x0) * sizeof(uint32_t);
    if (dy > 0) {
        for (int y = y1 - 1; y >= y0; --y)
            std::memmove(px.Row(y) + x0, px.Row(y - dy) + (x0 - dx), run);
    } else {
        for (int y = y0; y < y1; ++y)
            std::memmove(px.Row(y) + x0, px.Row(y - dy) + (x0 - dx), run);
    }
    cairo_surface_mark_dirty(px.surface);

    // What waited to be painted moved with the picture and still waits there.
    CRect waiting;
    if (waiting.IntersectRect(d.dirty, r)) {
        waiting.OffsetRect(dx, dy);
        CRect moved;
        if (moved.IntersectRect(waiting, r))
            d.dirty.UnionRect(d.dirty, moved);
    }
    // The strips the move uncovered.
    if (dy > 0) {
        CRect strip(r.left, r.top, r.right, r.top + dy);
        d.dirty.UnionRect(d.dirty, strip);
    } else if (dy < 0) {
        CRect strip(r.left, r.bottom + dy, r.right, r.bottom);
        d.dirty.UnionRect(d.dirty, strip);
    }
    if (dx > 0) {
        CRect strip(r.left, r.top, r.left + dx, r.bottom);
        d.dirty.UnionRect(d.dirty, strip);
    } else if (dx < 0) {
        CRect strip(r.right + dx, r.top, r.right, r.bottom);
        d.dirty.UnionRect(d.dirty, strip);
    }
    d.canvas->RefreshRect(wxRect(r.left, r.top, r.Width(), r.Height()), false);
}

}  // namespace gui
