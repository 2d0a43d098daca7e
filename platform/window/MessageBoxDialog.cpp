#include "platform/window/MessageBoxDialog.h"

#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <dlfcn.h>

#include <algorithm>

#include "platform/LineBreaks.h"
#include "platform/window/Clipboard.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// What a window manager's title bar takes beside the caption, in pixels: the window's icon
// and its minimise, maximise and close buttons with their spacing (openbox's and the GNOME
// and KDE themes' buttons are 16 to 24 pixels wide), and the bar's ends.
const int kTitleBarRoom = 120;

// The widest a line of a box's text runs, in pixels (and at most three fifths of the screen).
const int kMaxTextWidth = 560;

// What a box leaves free of the screen's height, in pixels: a window manager's title bar above
// it (openbox's and the GNOME and KDE themes' are 20 to 40 pixels high) and a margin above and
// below, so that the box shows whole with its buttons however long its text is.
const int kBoxScreenRoom = 80;

// The fewest lines a text area that scrolls shows, on however small a screen.
const int kFewestLinesShown = 3;

// Pixels between the lines of a text area that scrolls and its scroll bar: the box's margin.
const int kScrollBarGap = 10;

// The text with its lines broken where they would run past the widest line in the box's font,
// as the desktop's message boxes wrap theirs (the toolkit's does not: a long sentence, a
// Japanese help text without spaces or a long path would make a box wider than the screen and
// lose its end there): between words, between Japanese and Chinese letters, inside a word
// longer than a line (WrappedLines). The text's own line breaks stay.
wxString Wrapped(const CString& text)
{
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int widest = screen > 0 ? std::min(kMaxTextWidth, screen * 3 / 5) : kMaxTextWidth;
    wxString out;
    bool first = true;
    const auto width = [&dc](const CString& part) { return dc.GetTextExtent(ToWx(part)).x; };
    for (const CString& line : WrappedLines(text, widest, width)) {
        if (!first)
            out += "\n";
        out += ToWx(line);
        first = false;
    }
    return out;
}

// The sizer among outer and the sizers inside it that holds inner as an item, with the item's
// index there; null when none does.
wxSizer* HolderOf(wxSizer* outer, const wxSizer* inner, size_t* index)
{
    size_t k = 0;
    for (wxSizerItem* item : outer->GetChildren()) {
        if (item->GetSizer() == inner) {
            *index = k;
            return outer;
        }
        if (item->GetSizer())
            if (wxSizer* holder = HolderOf(item->GetSizer(), inner, index))
                return holder;
        ++k;
    }
    return nullptr;
}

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

// The area that scrolls a tall text's lines. It never takes the focus (nor a click's): the
// buttons keep it, so that Return and Escape answer the box as in any other, and the box's
// keys scroll the text wherever the focus is.
class BoxTextArea : public wxScrolledWindow {
public:
    explicit BoxTextArea(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL)
    {
        DisableFocusFromKeyboard();
        KeepScrollBarShown(*this);
    }
    bool AcceptsFocus() const override { return false; }
};

}  // namespace

MessageBoxDialog::MessageBoxDialog(wxWindow* parent, const CString& text, const CString& caption, long style)
    : wxGenericMessageDialog(parent, Wrapped(text), ToWx(caption), style), m_text(text), m_caption(caption)
{
    Bind(wxEVT_CHAR_HOOK, &MessageBoxDialog::OnCharHook, this);
}

CString MessageBoxDialog::CopiedText() const
{
    return m_caption + "\n\n" + m_text;
}

int MessageBoxDialog::CaptionWidth()
{
    if (m_caption.IsEmpty())
        return 0;
    const wxFont bold = GetFont().Bold();
    int width = 0, height = 0;
    GetTextExtent(ToWx(m_caption), &width, &height, nullptr, nullptr, &bold);
    return width + kTitleBarRoom;
}

void MessageBoxDialog::AddMessageDialogDetails(wxSizer* sizer)
{
    // The box's rows lie between margins of their own: the row of no height spans the client
    // area, which the layout makes no narrower than the widest row.
    sizer->Add(CaptionWidth(), 0);
}

bool MessageBoxDialog::Show(bool show)
{
    if (show && !m_fitted) {
        m_fitted = true;
        FitToContents();
    }
    return wxGenericMessageDialog::Show(show);
}

// Runs once the toolkit has laid the box out (in ShowModal, before the box shows), which made
// the box at least 1.5 times as wide as it is tall and no taller than the screen: a box of
// many short lines came much wider than its lines, and one of more lines than the screen holds
// wider than the screen, with its last lines and its buttons below the screen's edge. Here
// the text's lines move into an area that scrolls where they would not fit, the box takes the
// size its contents need and is centred again as the toolkit centred it.
void MessageBoxDialog::FitToContents()
{
    wxSizer* top = GetSizer();
    if (!top)
        return;
    // The text's lines are labels of the box's own, one a line, together in a sizer (an empty
    // line is a spacer there); a text of no letters at all has nothing to scroll.
    wxStaticText* firstLine = nullptr;
    for (wxWindow* child : GetChildren())
        if ((firstLine = dynamic_cast<wxStaticText*>(child)))
            break;
    const int tallest = wxDisplay(this).GetClientArea().height - kBoxScreenRoom;
    const int over = top->GetMinSize().y - tallest;
    wxSizer* lines = firstLine ? firstLine->GetContainingSizer() : nullptr;
    size_t index = 0;
    wxSizer* holder = lines && over > 0 ? HolderOf(top, lines, &index) : nullptr;
    if (holder) {
        const wxSizerItem* place = holder->GetItem(index);
        const int proportion = place->GetProportion(), flag = place->GetFlag(), border = place->GetBorder();
        const wxSize whole = lines->GetMinSize();
        m_lineHeight = std::max(1, firstLine->GetBestSize().y);
        // Whole lines (of the text's first line's height): the last one in sight is not cut
        // through.
        const int shown = std::min(whole.y, std::max(kFewestLinesShown, (whole.y - over) / m_lineHeight) * m_lineHeight);
        holder->Detach(index);
        m_textArea = new BoxTextArea(this);
        for (wxSizerItem* line : lines->GetChildren())
            if (line->GetWindow())
                line->GetWindow()->Reparent(m_textArea);
        m_textArea->SetSizer(lines);
        m_textArea->SetScrollRate(0, m_lineHeight);
        const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_textArea);
        m_textArea->SetMinSize(wxSize(whole.x + kScrollBarGap + scrollBar, shown));
        m_textArea->FitInside();
        holder->Insert(index, m_textArea, proportion, flag, border);
    }
    top->SetSizeHints(this);
    Centre(wxBOTH | wxCENTER_FRAME);
}

// Scrolls the text area as the key does, in lines: Up and Down by one, Page Up and Page Down by
// the lines shown less one (the line read last stays in sight), Home and End to either end.
// False for any other key.
bool MessageBoxDialog::ScrollText(int key)
{
    const int shown = m_textArea->GetClientSize().y / m_lineHeight;
    const int last = std::max(0, (m_textArea->GetVirtualSize().y + m_lineHeight - 1) / m_lineHeight - shown);
    const int at = m_textArea->GetViewStart().y;
    int to = at;
    switch (key) {
    case WXK_UP: case WXK_NUMPAD_UP: to = at - 1; break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: to = at + 1; break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: to = at - std::max(1, shown - 1); break;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: to = at + std::max(1, shown - 1); break;
    case WXK_HOME: case WXK_NUMPAD_HOME: to = 0; break;
    case WXK_END: case WXK_NUMPAD_END: to = last; break;
    default: return false;
    }
    m_textArea->Scroll(-1, std::clamp(to, 0, last));
    return true;
}

void MessageBoxDialog::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    if (modifiers == wxMOD_CONTROL && (key == 'C' || key == WXK_INSERT)) {
        SetClipboardText(CopiedText());
        return;
    }
    if (m_textArea && (modifiers == wxMOD_NONE || modifiers == wxMOD_CONTROL) && ScrollText(key))
        return;
    event.Skip();
}

}  // namespace gui
