// The area of a message box that shows a text of more lines than the screen holds (a log, a
// loaded file, a list of refused settings), with a scroll bar. It lays the text out once (where
// each of its lines starts, WrapText) and draws only the lines in sight, so that a box of a
// megabyte of text shows as soon as one of a page and holds little more than its text. It
// scrolls by whole lines (its scroll unit is a line); the box's keys and the wheel move it.
// It never takes the focus (nor a click's): the box's buttons keep it, so that Return and
// Escape answer the box as in any other.
//
// Only the window layer's sources (and its tests) include this header. GUI thread only.
#pragma once

#include <wx/scrolwin.h>

#include <vector>

#include "platform/LineBreaks.h"
#include "platform/String.h"

namespace gui {

class BoxTextArea : public wxScrolledWindow {
public:
    // The text's lines (WrapText of text), lineHeight pixels apart (no less than the tallest
    // of them takes) and drawn in the area's font and foreground colour (set them as a label's).
    BoxTextArea(wxWindow* parent, const CString& text, std::vector<STextLine> lines, int lineHeight);

    int LineCount() const { return int(m_lines.size()); }
    int LineHeight() const { return m_lineHeight; }
    // Line k as it shows.
    wxString LineText(int k) const;
    // The first line in sight (at the area's top), and how many lines show whole below it.
    int FirstLineInSight() const { return GetViewStart().y; }
    int WholeLinesInSight() const { return GetClientSize().y / m_lineHeight; }
    // Scrolls so that line k is the first in sight, or as near as the text's end allows.
    void ScrollToLine(int k);
    // The pixels the widest line takes.
    int WidestLine() const { return m_widest; }

    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);

    CString m_text;
    std::vector<STextLine> m_lines;
    int m_lineHeight;
    int m_widest = 0;
};

}  // namespace gui
