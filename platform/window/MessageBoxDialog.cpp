#include "platform/window/MessageBoxDialog.h"

#include <wx/sizer.h>

#include "platform/window/Clipboard.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// What a window manager's title bar takes beside the caption, in pixels: the window's icon
// and its minimise, maximise and close buttons with their spacing (openbox's and the GNOME
// and KDE themes' buttons are 16 to 24 pixels wide), and the bar's ends.
const int kTitleBarRoom = 120;

}  // namespace

MessageBoxDialog::MessageBoxDialog(wxWindow* parent, const CString& text, const CString& caption, long style)
    : wxGenericMessageDialog(parent, ToWx(text), ToWx(caption), style), m_text(text), m_caption(caption)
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
