// The program's message box on the screen (ShowMessageBox's presenter, App.cpp): the toolkit's
// generic message dialog, made at least as wide as its caption needs on a window manager's
// title bar, beside the window's icon and buttons there, so that the caption is never cut
// short however short the text is, and otherwise as wide as its lines and buttons need (the
// toolkit's own layout would widen a box of many lines to 1.5 times its height, past the
// screen's edge for a tall one); a long line of text is wrapped (between words, between
// Japanese and Chinese letters, inside a word longer than a line) so that the box stays
// narrower than the screen and shows all of it (the text's own line ends stay: "\r\n", "\n",
// a lone "\r", U+2028 and U+2029 each end one line, as WrapText has it). A text of
// more lines than the screen holds (a long help text, a list of refused settings, a log) is
// shown in an area that scrolls (BoxTextArea), its lines as far apart as the tallest needs
// (a Thai or Japanese line under Latin ones), as tall as fits with the buttons below it, so
// that the whole box stays on the screen: the wheel over it and the keys Up, Down, Page Up,
// Page Down, Home and End (with or without Ctrl) scroll it, while the buttons keep the focus,
// Return and Escape. Such a text is laid out once and only its lines in sight are drawn, so
// that a box of a megabyte shows about as soon as one of a line. As the
// desktop's own message boxes do, Ctrl+C (or Ctrl+Insert) copies the caption and the text (as
// given, unwrapped, with its own line ends) to the clipboard, for a report or a search.
//
// Only the window layer's sources include this header. GUI thread only.
#pragma once

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include <vector>

#include "platform/LineBreaks.h"
#include "platform/String.h"

namespace gui {

class BoxTextArea;

class MessageBoxDialog : public wxGenericMessageDialog {
public:
    // style: the toolkit's button and icon flags.
    MessageBoxDialog(wxWindow* parent, const CString& text, const CString& caption, long style);

    // What Ctrl+C copies: the caption, an empty line, the text.
    CString CopiedText() const;
    // Pixels the box's client area is at least wide for its caption: the caption in a bold
    // face of the box's font, and the room a title bar gives the window's icon and buttons.
    int CaptionWidth();
    // The area that scrolls the text's lines, once the box is shown with more of them than fit
    // on the screen; null otherwise.
    BoxTextArea* TextArea() const { return m_textArea; }

    // Showing the box (as ShowModal does, once the toolkit has laid it out) first fits its
    // size to its contents and to the screen.
    bool Show(bool show = true) override;

protected:
    // Called while the box lays itself out: a row as wide as CaptionWidth.
    void AddMessageDialogDetails(wxSizer* sizer) override;

private:
    void WrapTheText();
    void FitToContents();
    bool ScrollText(int key);
    void OnCharHook(wxKeyEvent& event);

    CString m_text;
    CString m_caption;
    // The text's lines until the box is fitted (then the text area's, if it has one).
    std::vector<STextLine> m_lines;
    // Whether the text alone has more lines than the screen holds: the box then shows them in
    // a text area, never as labels.
    bool m_tall = false;
    // Pixels the tallest of the text's lines may take, as its wrap measured them.
    int m_tallestLine = 0;
    bool m_fitted = false;
    BoxTextArea* m_textArea = nullptr;
};

}  // namespace gui
