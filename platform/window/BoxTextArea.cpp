#include "platform/window/BoxTextArea.h"

#include <wx/dcclient.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// Keeps the area's scroll bar on show: the toolkit's own (GTK's overlay bars) shows only while
// the pointer moves over the area, and a reader would take the last line in sight for the
// text's end. The toolkit's calls are found in the process (the window library loaded them).
void KeepScrollBarShown(wxWindow& area)
{
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using OverlayFn = void (*)(void*, int);
    static auto scrolledType = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
    static auto isA = reinterpret_cast<IsAFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static auto overlay = reinterpret_cast<OverlayFn>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    void* widget = area.GetHandle();
    if (scrolledType && isA && overlay && widget && isA(widget, scrolledType()))
        overlay(widget, 0);
}

}  // namespace

BoxTextArea::BoxTextArea(wxWindow* parent, const CString& text, std::vector<STextLine> lines, int lineHeight)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL),
      m_text(text),
      m_lines(std::move(lines)),
      m_lineHeight(std::max(1, lineHeight))
{
    DisableFocusFromKeyboard();
    KeepScrollBarShown(*this);
    for (const STextLine& line : m_lines)
        m_widest = std::max(m_widest, line.width);
    // The toolkit's sizes are ints: a text of more lines than they span (some 126 million of
    // 17 pixels, far more than a box is given) shows as many as they do.
    if (m_lines.size() > size_t(INT_MAX / m_lineHeight))
        m_lines.resize(size_t(INT_MAX / m_lineHeight));
    SetScrollRate(0, m_lineHeight);
    SetVirtualSize(m_widest, LineCount() * m_lineHeight);
    Bind(wxEVT_PAINT, &BoxTextArea::OnPaint, this);
}

wxString BoxTextArea::LineText(int k) const
{
    const STextLine& line = m_lines[size_t(k)];
    return ToWx(m_text.Mid(line.start, line.length));
}

void BoxTextArea::ScrollToLine(int k)
{
    const int last = std::max(0, LineCount() - WholeLinesInSight());
    Scroll(-1, std::clamp(k, 0, last));
}

// Draws the lines the update touches, each at its place below the first line in sight: in the
// client area's own pixels (never at the text's whole height, which for a long text runs past
// what the drawing model's coordinates hold).
void BoxTextArea::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_lines.empty())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxRect update = GetUpdateRegion().GetBox();
    const int top = FirstLineInSight();
    const int first = top + std::max(0, update.GetTop()) / m_lineHeight;
    const int last = std::min(LineCount() - 1, top + std::max(0, update.GetBottom()) / m_lineHeight);
    for (int k = first; k <= last; ++k)
        dc.DrawText(LineText(k), 0, (k - top) * m_lineHeight);
}

}  // namespace gui
