#include "platform/window/MessageBoxDialog.h"

#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>

#include "platform/LineBreaks.h"
#include "platform/window/BoxTextArea.h"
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

// The pixels a box's text may take on the screen of the window (the primary one without a
// window): the box fits its text and its buttons within the screen's height less kBoxScreenRoom.
int TallestText(const wxWindow* window)
{
    return (window ? wxDisplay(window) : wxDisplay()).GetClientArea().height - kBoxScreenRoom;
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

}  // namespace

MessageBoxDialog::MessageBoxDialog(wxWindow* parent, const CString& text, const CString& caption, long style)
    : wxGenericMessageDialog(parent, wxString(), ToWx(caption), style), m_text(text), m_caption(caption)
{
    Bind(wxEVT_CHAR_HOOK, &MessageBoxDialog::OnCharHook, this);
    WrapTheText();
}

// Breaks the text's lines where they would run past the widest line in the box's font, as the
// desktop's message boxes wrap theirs (the toolkit's does not: a long sentence, a Japanese help
// text without spaces or a long path would make a box wider than the screen and lose its end
// there): between words, between Japanese and Chinese letters, inside a word longer than a line
// (WrapText). The text's own line ends stay, whichever they are ("\r\n" as a loaded file's, a
// lone "\r", U+2028), and no line holds one: the text engine would draw it as a break inside
// the line's label or slot. A text the screen may hold is then the box's message, a label a
// line as the toolkit makes them, each line measured as it shows; a taller one (its lines taken
// at the sum of their letters' widths and kerning, each measured once: a measure of a whole
// line costs about a microsecond a letter) goes to a text area when the box is fitted, and the
// toolkit lays the box out around a label of its first line alone: a label a line cost the
// toolkit time that grew with the square of the lines.
// Each measure gives the part's height above and below its baseline too: a line stands its
// letters of every font on one baseline, so no line is taller than the most any part reaches
// above it and the most any reaches below, and every letter of the text is in a part measured
// (each line whole in a Measured wrap, each piece in a LetterSum one). Japanese, Thai or
// Devanagari lines take their fonts' greater heights, whatever the first line holds.
void MessageBoxDialog::WrapTheText()
{
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int widest = screen > 0 ? std::min(kMaxTextWidth, screen * 3 / 5) : kMaxTextWidth;
    int above = 0, below = 0;
    const auto width = [&dc, &above, &below](const CString& part) {
        wxCoord w = 0, h = 0, descent = 0;
        dc.GetTextExtent(ToWx(part), &w, &h, &descent);
        above = std::max(above, h - descent);
        below = std::max(below, descent);
        return w;
    };
    m_lines = WrapText(m_text, widest, width, ELineWidth::LetterSum);
    m_tall = double(m_lines.size()) * dc.GetCharHeight() > TallestText(GetParent());
    wxString message;
    if (m_tall) {
        // An empty line would be no label.
        message = m_lines[0].length > 0 ? ToWx(m_text.Mid(m_lines[0].start, m_lines[0].length)) : wxString(" ");
    } else {
        m_lines = WrapText(m_text, widest, width, ELineWidth::Measured);
        for (size_t k = 0; k < m_lines.size(); ++k) {
            if (k > 0)
                message += "\n";
            message += ToWx(m_text.Mid(m_lines[k].start, m_lines[k].length));
        }
    }
    m_tallestLine = above + below;
    SetMessage(message);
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
// the text goes into an area that scrolls where its lines would not fit, the box takes the
// size its contents need and is centred again as the toolkit centred it.
void MessageBoxDialog::FitToContents()
{
    wxSizer* top = GetSizer();
    if (!top)
        return;
    // The text's lines are labels of the box's own, one a line, together in a sizer (an empty
    // line is a spacer there), or a tall text's first line alone; a text the screen holds that
    // has no letters at all makes none.
    wxStaticText* firstLine = nullptr;
    for (wxWindow* child : GetChildren())
        if ((firstLine = dynamic_cast<wxStaticText*>(child)))
            break;
    wxSizer* labels = firstLine ? firstLine->GetContainingSizer() : nullptr;
    if (labels) {
        // An area's lines are as far apart as its tallest needs (and no nearer than the labels').
        const int lineHeight = std::max({1, firstLine->GetBestSize().y, m_tallestLine});
        const wxSize labelsSize = labels->GetMinSize();
        const int linesHeight = int(std::min<double>(double(m_lines.size()) * lineHeight, INT_MAX / 2));
        // The pixels of the box's height left for its text beside the rest of the box (icon,
        // margins, buttons), as labels at their own heights or as an area of whole lines at
        // its pitch. The area, which takes the labels' place where they do not fit, gets this
        // room, never what the labels would have left of it: its pitch is a taller script's
        // where one line of Thai or Japanese stands among Latin ones.
        const int room = TallestText(this) - (top->GetMinSize().y - labelsSize.y);
        size_t index = 0;
        wxSizer* holder = labelsSize.y > room || m_tall ? HolderOf(top, labels, &index) : nullptr;
        if (holder) {
            const wxSizerItem* place = holder->GetItem(index);
            const int proportion = place->GetProportion(), flag = place->GetFlag(), border = place->GetBorder();
            // Whole lines: the last one in sight is not cut through.
            const int shown = std::min(linesHeight, std::max(kFewestLinesShown, room / lineHeight) * lineHeight);
            const wxFont font = firstLine->GetFont();
            const wxColour colour = firstLine->GetForegroundColour();
            labels->Clear(true);
            holder->Remove(int(index));
            m_textArea = new BoxTextArea(this, m_text, std::move(m_lines), lineHeight);
            m_textArea->SetFont(font);
            m_textArea->SetForegroundColour(colour);
            const int widest = std::max(labelsSize.x, m_textArea->WidestLine());
            const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_textArea);
            m_textArea->SetMinSize(wxSize(widest + kScrollBarGap + scrollBar, shown));
            holder->Insert(index, m_textArea, proportion, flag, border);
        }
    }
    m_lines = std::vector<STextLine>();
    top->SetSizeHints(this);
    Centre(wxBOTH | wxCENTER_FRAME);
}

// Scrolls the text area as the key does, in lines: Up and Down by one, Page Up and Page Down by
// the lines shown less one (the line read last stays in sight), Home and End to either end.
// False for any other key.
bool MessageBoxDialog::ScrollText(int key)
{
    const int shown = m_textArea->WholeLinesInSight();
    const int at = m_textArea->FirstLineInSight();
    int to = at;
    switch (key) {
    case WXK_UP: case WXK_NUMPAD_UP: to = at - 1; break;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: to = at + 1; break;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: to = at - std::max(1, shown - 1); break;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: to = at + std::max(1, shown - 1); break;
    case WXK_HOME: case WXK_NUMPAD_HOME: to = 0; break;
    case WXK_END: case WXK_NUMPAD_END: to = m_textArea->LineCount(); break;
    default: return false;
    }
    m_textArea->ScrollToLine(to);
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
