#include "platform/window/MessageBoxDialog.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/sizer.h>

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

void MessageBoxDialog::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'C' || key == WXK_INSERT)) {
        SetClipboardText(CopiedText());
        return;
    }
    event.Skip();
}

}  // namespace gui
