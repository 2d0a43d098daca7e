// The program's message box on the screen (ShowMessageBox's presenter, App.cpp): the toolkit's
// generic message dialog, made at least as wide as its caption needs on a window manager's
// title bar, beside the window's icon and buttons there, so that the caption is never cut
// short however short the text is; a long line of text is wrapped (between words, between
// Japanese and Chinese letters, inside a word longer than a line) so that the box stays
// narrower than the screen and shows all of it (the text's own line breaks stay). As the
// desktop's own message boxes do, Ctrl+C (or Ctrl+Insert) copies the caption and the text (as
// given, unwrapped) to the clipboard, for a report or a search.
//
// Only the window layer's sources include this header. GUI thread only.
#pragma once

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include "platform/String.h"

namespace gui {

class MessageBoxDialog : public wxGenericMessageDialog {
public:
    // style: the toolkit's button and icon flags.
    MessageBoxDialog(wxWindow* parent, const CString& text, const CString& caption, long style);

    // What Ctrl+C copies: the caption, an empty line, the text.
    CString CopiedText() const;
    // Pixels the box's client area is at least wide for its caption: the caption in a bold
    // face of the box's font, and the room a title bar gives the window's icon and buttons.
    int CaptionWidth();

protected:
    // Called while the box lays itself out: a row as wide as CaptionWidth.
    void AddMessageDialogDetails(wxSizer* sizer) override;

private:
    void OnCharHook(wxKeyEvent& event);

    CString m_text;
    CString m_caption;
};

}  // namespace gui
