/*
 * Shows a text buffer in a window: it places letters in a grid of character cells, paints the
 * lines with their selection, keeps the caret and scroll bars in step, and carries out commands
 * and keys. Two measures run through it, a byte index within a line and a screen column in cells,
 * and StepLetter leads from one to the other. Metrics, fonts and line widths are worked out on
 * first use and cached, so a change of font, size or text only has to clear them. Buffer changes
 * return through UpdateView, which clears widths and moves positions before the scroll bars are
 * recalculated. Without a buffer the view reads as one empty line.
 */
#include "text_editor/CrystalTextView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/window/Clipboard.h"
#include "text_editor/TextEditorCommands.h"
#include "text_editor/TextLetters.h"
#include "text_editor/TextViewKeys.h"

namespace {

// The base font description every view gets at creation.
LOGFONT DefaultFont()
{
    LOGFONT lf;
    std::strcpy(lf.lfFaceName, "Courier New");
    // Positive, so EmPixels takes it as a cell height: ascent and descent together fill 18 pixels.
    lf.lfHeight = 18;
    lf.lfWeight = 400;
    lf.lfItalic = 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

// A surface for measuring text before (or without) a window.
gdip::Graphics& MeasuringGraphics()
{
    // Both objects live from the first call to program exit. The bitmap comes first because the
    // Graphics refers to it, and statics are destroyed in reverse order. One pixel is enough,
    // since GetCharWidth only measures here and draws nothing.
    static gdip::Bitmap bitmap(1, 1);
    static gdip::Graphics g(&bitmap);
    return g;
}

gdip::Color ToColor(COLORREF c)
{
    return gdip::Color(gdip::ColorRefToArgb(c));
}

// The em height in pixels of a description's height: a cell height (ascent and descent)
// when positive, the em itself when negative.
double EmPixels(const LOGFONT& lf, const gdip::FontFamily& family, int style)
{
    if (lf.lfHeight < 0)
        return -double(lf.lfHeight);
    // A height of 0 takes the default height of 18.
    const double cellHeight = lf.lfHeight > 0 ? lf.lfHeight : DefaultFont().lfHeight;
    const double cell = double(family.GetCellAscent(style)) + family.GetCellDescent(style);
    const double em = family.GetEmHeight(style);
    // Family metrics are in design units, so only their ratio counts: with an em of 2048 and
    // ascent plus descent of 2320, a cell of 18 pixels gives 18 * 2048 / 2320, about 15.9. A
    // family that reports zero metrics would divide by zero, so the cell height then stands for
    // the em.
    return cell > 0 && em > 0 ? cellHeight * em / cell : cellHeight;
}

}  // namespace

// ---- CTextDC -----------------------------------------------------------------------------

COLORREF CTextDC::SetBkColor(COLORREF colour)
{
    // The old colour goes back to the caller so that it can be restored, as DrawLinePart does
    // after the selected run.
    COLORREF old = m_bk;
    m_bk = colour;
    return old;
}

COLORREF CTextDC::SetTextColor(COLORREF colour)
{
    COLORREF old = m_text;
    m_text = colour;
    return old;
}

// Keeps the pointer without owning the font. Fonts from GetFont belong to the view's cache, so a
// selected one is good only until SetFont, ResetView or OnDestroy empties that cache.
gdip::Font* CTextDC::SelectFont(gdip::Font* font)
{
    gdip::Font* old = m_font;
    m_font = font;
    return old;
}

void CTextDC::FillSolidRect(const CRect& rect, COLORREF colour)
{
    if (rect.IsRectEmpty())
        return;
    gdip::SolidBrush brush(ToColor(colour));
    g.FillRectangle(&brush, rect.left, rect.top, rect.Width(), rect.Height());
}

// ---- construction --------------------------------------------------------------------------

CCrystalTextView::CCrystalTextView()
{
    ResetView();
}

CCrystalTextView::~CCrystalTextView()
{
    // OnDestroy must run while this class still exists.
    DestroyWindow();
    // OnDestroy has already detached a view that had a window, and then this returns at once. It
    // matters for a view that never had one, whose buffer would otherwise keep a pointer to a
    // destroyed view.
    DetachFromBuffer();
}

// Takes the view back to the start of its text and marks every cached measure as unknown;
// attaching, detaching and UPDATE_RESET all pass through here. The base font description is kept,
// so the next GetFont builds the same fonts again. Scroll bars are left to the callers, which
// recalculate them afterwards.
void CCrystalTextView::ResetView()
{
    EndDragSelection();
    m_nTopLine = 0;
    m_nOffsetChar = 0;
    m_nLineHeight = -1;
    m_nCharWidth = -1;
    m_emFit = 1;
    m_nTabSize = 4;
    m_nMaxLineLength = -1;
    m_nScreenLines = -1;
    m_nScreenChars = -1;
    m_nIdealCharPos = -1;
    m_ptAnchor = CPoint();
    m_ptCursorPos = CPoint();
    m_ptSelStart = m_ptSelEnd = CPoint();
    m_ptDrawSelStart = m_ptDrawSelEnd = CPoint();
    m_lineWidths.clear();
    for (auto& font : m_fonts)
        font.reset();
    m_bPreparingToDrag = false;
    m_bDraggingText = false;
    m_ptDraggedTextBegin = m_ptDraggedTextEnd = CPoint();
    m_bBookmarkExist = false;
    if (IsWindow())
        UpdateCaret();
}

// ---- lines ---------------------------------------------------------------------------------

int CCrystalTextView::GetLineCount()
{
    return m_pTextBuffer ? m_pTextBuffer->GetLineCount() : 1;
}

int CCrystalTextView::GetLineLength(int line)
{
    return m_pTextBuffer ? m_pTextBuffer->GetLineLength(line) : 0;
}

int CCrystalTextView::GetLineWidth(int line)
{
    // The width is in cells and is measured once per line, with -1 standing for not yet measured.
    // A line outside the text has width 0 instead of reaching the buffer, which would throw.
    const int lineCount = GetLineCount();
    if (line < 0 || line >= lineCount)
        return 0;
    // New entries arrive as -1, but entries that remain keep their old widths, so this alone does
    // not follow an edit: UpdateView has to clear the widths from the changed line on.
    if (int(m_lineWidths.size()) != lineCount)
        m_lineWidths.resize(size_t(lineCount), -1);
    int& width = m_lineWidths[size_t(line)];
    if (width < 0) {
        const int length = GetLineLength(line);
        const char* chars = GetLineChars(line);
        // StepLetter moves i past one whole letter and returns the column after it, which is why
        // the loop has no increment. The running column goes in because the width of a tab depends
        // on where it starts.
        int w = 0;
        for (int i = 0; i < length;)
            w = StepLetter(chars, length, i, w, m_nTabSize);
        width = w;
    }
    return width;
}

const char* CCrystalTextView::GetLineChars(int line)
{
    return m_pTextBuffer ? m_pTextBuffer->GetLineChars(line) : nullptr;
}

DWORD CCrystalTextView::GetLineFlags(int line)
{
    return m_pTextBuffer ? m_pTextBuffer->GetLineFlags(line) : 0;
}

void CCrystalTextView::GetText(CPoint start, CPoint end, CString& text)
{
    if (m_pTextBuffer)
        m_pTextBuffer->GetTextRange(start.y, start.x, end.y, end.x, text);
    else
        text.Empty();
}

int CCrystalTextView::GetMaxLineWidth()
{
    // Looks at every line, but a line whose width is still cached costs nothing, so after an edit
    // only the lines UpdateView cleared are measured again.
    if (m_nMaxLineLength < 0) {
        m_nMaxLineLength = 0;
        const int lineCount = GetLineCount();
        for (int l = 0; l < lineCount; ++l)
            m_nMaxLineLength = std::max(m_nMaxLineLength, GetLineWidth(l));
    }
    return m_nMaxLineLength;
}

// ---- the clipboard -------------------------------------------------------------------------

bool CCrystalTextView::CanPaste()
{
    return gui::IsClipboardTextAvailable();
}

bool CCrystalTextView::PutToClipboard(const CString& text)
{
    return gui::SetClipboardText(text);
}

bool CCrystalTextView::GetFromClipboard(CString& text)
{
    return gui::GetClipboardText(&text);
}

bool CCrystalTextView::CopyTextToGlobal(CString& text)
{
    // Besides filling the text, this notes the range it came from. While m_bDraggingText is set,
    // UpdateView moves that range along with each change, so it goes on naming the same text. An
    // empty selection gives false and leaves the noted range alone.
    PrepareSelBounds();
    text.Empty();
    if (m_ptDrawSelStart == m_ptDrawSelEnd)
        return false;
    GetText(m_ptDrawSelStart, m_ptDrawSelEnd, text);
    m_ptDraggedTextBegin = m_ptDrawSelStart;
    m_ptDraggedTextEnd = m_ptDrawSelEnd;
    return true;
}

int CCrystalTextView::GetDropEffects()
{
    return 1;
}

void CCrystalTextView::OnTextDragged(int)
{
}

void CCrystalTextView::Copy()
{
    // With nothing selected the clipboard keeps what it holds.
    if (m_ptSelStart == m_ptSelEnd)
        return;
    PrepareSelBounds();
    CString text;
    GetText(m_ptDrawSelStart, m_ptDrawSelEnd, text);
    PutToClipboard(text);
}

// ---- colours and fonts ---------------------------------------------------------------------

COLORREF CCrystalTextView::GetColor(int index)
{
    switch (index) {
    case COLORINDEX_WHITESPACE:
    case COLORINDEX_BKGND: return gui::GetSysColor(COLOR_WINDOW);
    case COLORINDEX_NORMALTEXT: return gui::GetSysColor(COLOR_WINDOWTEXT);
    case COLORINDEX_SELMARGIN: return gui::GetSysColor(COLOR_BTNFACE);
    // A COLORREF is laid out as 0x00BBGGRR, so this is red 0x32, green 0x69, blue 0xC3. By the
    // same order 0xFF0000 below is pure blue, and the 0x0000FF of the default case is pure red.
    case COLORINDEX_SELBKGND: return 0xC36932;
    case COLORINDEX_SELTEXT: return 0xFFFFFF;
    case 6: return 0xFF0000;
    case 7: return 0x808080;
    case 8: return 0x000080;
    case 9: return 0x000000;
    case 11: return 0xC08000;
    default: return 0x0000FF;
    }
}

void CCrystalTextView::GetLineColors(int line, COLORREF& background, COLORREF& text, bool& drawBlanks)
{
    const DWORD flags = GetLineFlags(line);
    drawBlanks = true;
    text = 0xFFFFFF;
    // When a line carries several colour bits the first test that matches wins: green, then red,
    // then olive.
    if (flags & LF_LINE_GREEN) {
        background = 0x008000;
    } else if (flags & LF_LINE_RED) {
        background = 0x0000FF;
    } else if (flags & LF_LINE_OLIVE) {
        background = 0x008080;
    } else {
        // CLR_NONE in both colours tells DrawSingleLine to use the ordinary window colours.
        background = CLR_NONE;
        text = CLR_NONE;
        drawBlanks = false;
    }
}

bool CCrystalTextView::GetItalic(int)
{
    return false;
}

bool CCrystalTextView::GetBold(int)
{
    return false;
}

// Builds one of the four styles of the base font at emScale times its em. GetCharWidth passes 1 to
// measure the plain font, and GetFont passes m_emFit to get one that fits the cell. Style comes
// from the two arguments alone; the weight and italic fields of m_lfBaseFont are not read. An
// empty face name means Courier New.
std::unique_ptr<gdip::Font> CCrystalTextView::MakeFont(bool italic, bool bold, double emScale) const
{
    const int style = (bold ? gdip::FontStyleBold : 0) | (italic ? gdip::FontStyleItalic : 0);
    std::unique_ptr<gdip::Font> font;
    gdip::FontFamily family(m_lfBaseFont.lfFaceName[0] ? m_lfBaseFont.lfFaceName : "Courier New");
    if (family.IsAvailable())
        font.reset(new gdip::Font(&family, gdip::REAL(EmPixels(m_lfBaseFont, family, style) * emScale), style,
                                  gdip::UnitPixel));
    if (!font || !font->IsAvailable()) {
        // A face that cannot be had: the desktop's fixed-pitch font at the same size.
        const gdip::FontFamily* mono = gdip::FontFamily::GenericMonospace();
        font.reset(new gdip::Font(mono, gdip::REAL(EmPixels(m_lfBaseFont, *mono, style) * emScale), style,
                                  gdip::UnitPixel));
    }
    return font;
}

gdip::Font* CCrystalTextView::GetFont(bool italic, bool bold)
{
    // Italic counts 1 and bold 2, so bold italic is slot 3. Each slot is filled at its first
    // request.
    std::unique_ptr<gdip::Font>& font = m_fonts[(italic ? 1 : 0) | (bold ? 2 : 0)];
    if (!font) {
        // Must come before MakeFont: until the cell has been measured m_emFit is only 1, and a
        // font built with that would drift away from the whole-pixel cells.
        GetCharWidth();  // the pitch the fonts are fitted to
        font = MakeFont(italic, bold, m_emFit);
    }
    return font.get();
}

void CCrystalTextView::SetFont(const LOGFONT& font)
{
    // Everything derived from the font is dropped together, or lines would be placed with the old
    // cell and drawn with the new font. The line widths in m_lineWidths can stay, because they
    // count cells and not pixels.
    m_lfBaseFont = font;
    m_nScreenLines = -1;
    m_nScreenChars = -1;
    m_nCharWidth = -1;
    m_nLineHeight = -1;
    m_emFit = 1;
    for (auto& f : m_fonts)
        f.reset();
    if (IsWindow()) {
        RecalcVertScrollBar();
        RecalcHorzScrollBar();
        UpdateCaret();
        Invalidate();
    }
}

// ---- metrics -------------------------------------------------------------------------------

int CCrystalTextView::GetLineHeight()
{
    // GetCharWidth fills in the height together with the width.
    if (m_nLineHeight < 0)
        GetCharWidth();
    return m_nLineHeight;
}

int CCrystalTextView::GetCharWidth()
{
    if (m_nCharWidth < 0) {
        // The cell of "X" in the regular font of the description. Its advance is seldom a
        // whole number of pixels, so the fonts that draw are made a little larger or smaller
        // (m_emFit) to advance exactly the whole-pixel width that the caret, the selection
        // and the mouse count with: character n of a run then starts at n cells.
        std::unique_ptr<gdip::Font> regular = MakeFont(false, false, 1);
        gdip::RectF box;
        MeasuringGraphics().MeasureString("X", 1, regular.get(), gdip::PointF(0, 0),
                                          gdip::StringFormat::GenericTypographic(), &box);
        // Say "X" advances 9.6 pixels: the cell becomes 10 wide and m_emFit 10 / 9.6, about 1.042,
        // so the drawing fonts are made 4.2 percent larger. The minimum of 1 for width and height
        // matters because the coordinate and page calculations divide by both.
        m_nCharWidth = std::max(1, int(std::lround(box.Width)));
        m_nLineHeight = std::max(1, int(std::lround(box.Height)));
        m_emFit = box.Width > 0 ? m_nCharWidth / double(box.Width) : 1;
    }
    return m_nCharWidth;
}

CRect CCrystalTextView::GetViewRect() const
{
    return IsWindow() ? GetClientRect() : m_rcSubstituteClient;
}

int CCrystalTextView::GetScreenLines()
{
    // Counts whole lines only: a height of 100 with lines of 18 gives 5. The strip left at the
    // bottom is still painted by DrawToDC, but EnsureVisible does not count a line there as
    // visible.
    if (m_nScreenLines < 0)
        m_nScreenLines = std::max(0, GetViewRect().Height() / GetLineHeight());
    return m_nScreenLines;
}

int CCrystalTextView::GetScreenChars()
{
    // A view narrower than the margin has 0 columns, not a negative number.
    if (m_nScreenChars < 0)
        m_nScreenChars = std::max(0, (GetViewRect().Width() - kMarginWidth) / GetCharWidth());
    return m_nScreenChars;
}

void CCrystalTextView::SetSubstituteClientRect(const CRect& rect)
{
    // Only the size decides how many lines and columns fit, so a rectangle that merely moves keeps
    // the cached counts.
    if (rect.Width() != m_rcSubstituteClient.Width() || rect.Height() != m_rcSubstituteClient.Height()) {
        m_nScreenLines = -1;
        m_nScreenChars = -1;
    }
    m_rcSubstituteClient = rect;
}

// ---- coordinates ---------------------------------------------------------------------------

int CCrystalTextView::CalculateActualOffset(int line, int charIndex)
{
    const int length = GetLineLength(line);
    const char* chars = GetLineChars(line);
    // An index beyond either end is brought to that end, while the line itself must exist, since
    // the buffer throws for one outside the text. An index inside a letter of several bytes gives
    // the column after that letter, because the loop steps over whole letters.
    const int end = std::min(std::max(charIndex, 0), length);
    int column = 0;
    for (int i = 0; i < end;)
        column = StepLetter(chars, length, i, column, m_nTabSize);
    return column;
}

int CCrystalTextView::ApproxActualOffset(int line, int column)
{
    if (column == 0)
        return 0;
    const int length = GetLineLength(line);
    const char* chars = GetLineChars(line);
    int sum = 0;
    for (int i = 0; i < length;) {
        const int start = i;
        sum = StepLetter(chars, length, i, sum, m_nTabSize);
        // The letter that reaches the column has been found, and the choice is between its two
        // sides. With a tab size of 4 and a tab filling columns 0 to 4, column 2 gives the tab's
        // start (4 - 2 < 2 fails) and column 3 the index after it. A letter of one cell gives the
        // index after it.
        if (sum >= column)
            return sum - m_nTabSize / 2 < column ? i : start;
    }
    return length;
}

CPoint CCrystalTextView::ClientToText(CPoint point)
{
    const int lineCount = GetLineCount();
    // Points above or below the text go to the nearest line that exists, so a pointer dragged
    // outside still gives a usable position.
    int line = point.y / GetLineHeight() + m_nTopLine;
    line = std::min(std::max(line, 0), lineCount - 1);
    int column = (point.x - kMarginWidth) / GetCharWidth() + m_nOffsetChar;
    column = std::max(column, 0);
    const int length = GetLineLength(line);
    const char* chars = GetLineChars(line);
    int cur = 0;
    for (int i = 0; i < length;) {
        const int start = i;
        cur = StepLetter(chars, length, i, cur, m_nTabSize);
        // The first letter that ends beyond the column is the one under the point, so every cell
        // of a tab or wide letter leads to that letter's start. With cells of 10 pixels and no
        // scrolling, a point 25 pixels right of the margin is in column 2, the third letter when
        // all take one cell.
        if (cur > column)
            return CPoint(start, line);
    }
    return CPoint(length, line);
}

CPoint CCrystalTextView::TextToClient(CPoint position)
{
    // Gives the top left corner of the letter's cell. Positions scrolled out of view are not
    // clamped: they come out above, below or beside the visible text.
    return CPoint((CalculateActualOffset(position.y, position.x) - m_nOffsetChar) * GetCharWidth() + kMarginWidth,
                  (position.y - m_nTopLine) * GetLineHeight());
}

CPoint CCrystalTextView::PointerToText(CPoint point)
{
    const int charWidth = GetCharWidth();
    // ClientToText rounds down to a cell, so half a cell is added to reach the nearer edge. With
    // cells of 10 pixels, a point 4 pixels into a letter gives its start and one 5 pixels in gives
    // the next letter.
    CPoint position = ClientToText(CPoint(point.x + charWidth / 2, point.y));
    // A letter of two cells is nearer its end once the pointer is past its first cell.
    const int length = GetLineLength(position.y);
    const char* chars = GetLineChars(position.y);
    // For a two-cell letter over pixels 0 to 19 in cells of 10, ClientToText still names that
    // letter up to pixel 14 after the half cell is added. This test moves the position past it
    // from pixel 10 on, which is its true middle.
    if (position.x < length && static_cast<unsigned char>(chars[position.x]) >= 0x80 &&
        LetterCells(LineLetterAt(chars, length, position.x)) == 2 &&
        point.x >= TextToClient(position).x + charWidth)
        position.x += LineLetterSize(chars, length, position.x);
    return position;
}

// ---- letters -------------------------------------------------------------------------------

int CCrystalTextView::LetterEnd(int line, int index)
{
    const int length = GetLineLength(line);
    return std::min(index + LineLetterSize(GetLineChars(line), length, index), length);
}

int CCrystalTextView::LetterBefore(int line, int index)
{
    return LineLetterBefore(GetLineChars(line), GetLineLength(line), index);
}

CPoint CCrystalTextView::LetterStart(CPoint position)
{
    // A position outside the text has no line to read, and one at either end of a line is already
    // between letters, so both come back unchanged. UpdateView relies on this when it passes every
    // tracked point through here.
    if (position.y < 0 || position.y >= GetLineCount())
        return position;
    const int length = GetLineLength(position.y);
    if (position.x <= 0 || position.x >= length)
        return position;
    return CPoint(LineLetterStart(GetLineChars(position.y), length, position.x), position.y);
}

// ---- the selection and the cursor ----------------------------------------------------------

void CCrystalTextView::PrepareSelBounds()
{
    // m_ptSelEnd may lie before m_ptSelStart when a selection was made backwards, so the ordered
    // pair is kept separately. It is not updated when the selection changes, which is why each
    // reader of m_ptDrawSelStart and m_ptDrawSelEnd calls this first.
    const bool ordered = m_ptSelStart.y < m_ptSelEnd.y ||
                         (m_ptSelStart.y == m_ptSelEnd.y && m_ptSelStart.x < m_ptSelEnd.x);
    m_ptDrawSelStart = ordered ? m_ptSelStart : m_ptSelEnd;
    m_ptDrawSelEnd = ordered ? m_ptSelEnd : m_ptSelStart;
}

void CCrystalTextView::SetSelection(CPoint start, CPoint end)
{
    if (m_ptSelStart == start) {
        if (m_ptSelEnd != end)
            InvalidateLines(end.y, m_ptSelEnd.y);
    } else {
        InvalidateLines(start.y, end.y);
        InvalidateLines(m_ptSelStart.y, m_ptSelEnd.y);
    }
    m_ptSelStart = start;
    m_ptSelEnd = end;
}

void CCrystalTextView::GetSelection(CPoint& start, CPoint& end)
{
    PrepareSelBounds();
    start = m_ptDrawSelStart;
    end = m_ptDrawSelEnd;
}

bool CCrystalTextView::IsInsideSelection(CPoint position)
{
    PrepareSelBounds();
    const CPoint& s = m_ptDrawSelStart;
    const CPoint& e = m_ptDrawSelEnd;
    if (position.y < s.y || position.y > e.y)
        return false;
    // The end is exclusive, so an empty selection contains no position. On a line above the last
    // selected one the index just past the last character also counts as inside; DrawSingleLine
    // uses that to tell whether the line break is selected.
    if (s.y == e.y)
        return position.x >= s.x && position.x < e.x;
    if (position.y == s.y)
        return position.x >= s.x;
    if (position.y == e.y)
        return position.x < e.x;
    return true;
}

void CCrystalTextView::SetCursorPos(CPoint position)
{
    m_ptCursorPos = position;
    // Placing the cursor here makes its column the new m_nIdealCharPos, whereas UpdateView moves
    // the cursor without changing that value.
    m_nIdealCharPos = CalculateActualOffset(position.y, position.x);
    UpdateCaret();
}

void CCrystalTextView::ShowCursor()
{
    m_bCursorHidden = false;
    UpdateCaret();
}

void CCrystalTextView::HideCursor()
{
    m_bCursorHidden = true;
    UpdateCaret();
}

void CCrystalTextView::UpdateCaret()
{
    if (!IsWindow())
        return;
    // The column is tested because the margin lies left of the text inside the client area: a
    // caret scrolled out on that side would otherwise show in the margin.
    if (m_bFocused && !m_bCursorHidden &&
        CalculateActualOffset(m_ptCursorPos.y, m_ptCursorPos.x) >= m_nOffsetChar) {
        // The caret is created anew each time with the current line height, so it follows a change
        // of font.
        CreateCaret(2, GetLineHeight());
        SetCaretPos(TextToClient(m_ptCursorPos));
        ShowCaret();
    } else {
        HideCaret();
    }
}

void CCrystalTextView::InvalidateLines(int line1, int line2)
{
    if (!IsWindow())
        return;
    CRect rect = GetClientRect();
    const int lineHeight = GetLineHeight();
    if (line2 == -1) {
        rect.top = (line1 - m_nTopLine) * lineHeight;
    } else {
        if (line2 < line1)
            std::swap(line1, line2);
        rect.top = (line1 - m_nTopLine) * lineHeight;
        rect.bottom = (line2 - m_nTopLine + 1) * lineHeight;
    }
    InvalidateRect(&rect);
}

// ---- painting ------------------------------------------------------------------------------

void CCrystalTextView::OnPaint(gdip::Graphics& g, const CRect&)
{
    OnDraw(g);
}

void CCrystalTextView::OnDraw(gdip::Graphics& g)
{
    const CRect rect = GetViewRect();
    DrawToDC(g, rect.left, rect.top, rect.right, rect.bottom);
}

void CCrystalTextView::DrawToDC(gdip::Graphics& g, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    const int lineHeight = GetLineHeight();
    const int lineCount = GetLineCount();
    gdip::RectF visible;
    // Read before the clip is narrowed, since it tells which strips really need painting. Strips
    // outside it are skipped before their text is looked at.
    g.GetClipBounds(&visible);
    const gdip::GraphicsState outer = g.Save();
    g.IntersectClip(gdip::RectF(gdip::REAL(left), gdip::REAL(top), gdip::REAL(right - left),
                                gdip::REAL(bottom - top)));
    CTextDC dc(g);
    for (int line = m_nTopLine, y = top; y < bottom; ++line, y += lineHeight) {
        // Only the strips that meet the part being painted.
        if (y + lineHeight <= visible.Y || y >= visible.Y + visible.Height)
            continue;
        // Strips below the last line get -1 and are filled as empty, so the loop covers the whole
        // height, including a partly visible strip at the bottom.
        const int index = line < lineCount ? line : -1;
        // Each strip is clipped to itself: nothing of a line (a descender, an italic
        // overhang) reaches its neighbours.
        const gdip::GraphicsState strip = g.Save();
        g.IntersectClip(gdip::RectF(gdip::REAL(left), gdip::REAL(y), gdip::REAL(right - left),
                                    gdip::REAL(lineHeight)));
        DrawMargin(dc, CRect(left, y, left + kMarginWidth, y + lineHeight), index);
        DrawSingleLine(dc, CRect(left + kMarginWidth, y, right, y + lineHeight), index);
        g.Restore(strip);
    }
    g.Restore(outer);
}

void CCrystalTextView::DrawMargin(CTextDC& dc, const CRect& rect, int)
{
    dc.FillSolidRect(rect, GetColor(COLORINDEX_BKGND));
}

void CCrystalTextView::DrawSingleLine(CTextDC& dc, const CRect& rect, int line)
{
    if (line == -1) {
        dc.FillSolidRect(rect, GetColor(COLORINDEX_WHITESPACE));
        return;
    }
    COLORREF background, text;
    bool drawBlanks;
    GetLineColors(line, background, text, drawBlanks);
    const bool ownBackground = background != CLR_NONE;
    // The line's own colours stand behind and in its text as they do right of it; DrawLine
    // draws in what is set here.
    dc.SetBkColor(ownBackground ? background : GetColor(COLORINDEX_BKGND));
    dc.SetTextColor(text != CLR_NONE ? text : GetColor(COLORINDEX_NORMALTEXT));
    const int length = GetLineLength(line);
    // With text scrolled by 3 columns and cells of 10 pixels the line starts 30 pixels left of the
    // rectangle. DrawLine moves origin.x to the end of the text, and what remains to its right is
    // filled below.
    CPoint origin(rect.left - m_nOffsetChar * GetCharWidth(), rect.top);
    if (length > 0)
        DrawLine(dc, origin, rect, line);

    CRect rest = rect;
    // A line scrolled out entirely ends left of the rectangle; taking the larger value keeps the
    // fill out of the margin.
    rest.left = std::max(rest.left, origin.x);
    if (rest.right <= rest.left)
        return;
    // The index just past the last character is inside only when the selection continues on a
    // later line. Like the rest of the selection it shows only with the focus.
    if (m_bFocused && IsInsideSelection(CPoint(length, line))) {
        // The selected line break: one character cell.
        dc.FillSolidRect(CRect(rest.left, rest.top, rest.left + GetCharWidth(), rest.bottom),
                         GetColor(COLORINDEX_SELBKGND));
        rest.left += GetCharWidth();
    }
    if (rest.right > rest.left)
        dc.FillSolidRect(rest, ownBackground && drawBlanks ? background : GetColor(COLORINDEX_WHITESPACE));
}

void CCrystalTextView::DrawLine(CTextDC& dc, CPoint& origin, const CRect& clip, int line)
{
    dc.SelectFont(GetFont());
    DrawLinePart(dc, origin, clip, line, 0, GetLineLength(line));
}

// Draws count bytes from offset in up to three runs: before, inside and after the selection. Each
// run moves origin.x past its cells, clipped ones included, so a line drawn in several parts must
// be drawn from left to right without gaps.
void CCrystalTextView::DrawLinePart(CTextDC& dc, CPoint& origin, const CRect& clip, int line, int offset, int count)
{
    const int length = GetLineLength(line);
    offset = std::min(std::max(offset, 0), length);
    count = std::min(std::max(count, 0), length - offset);
    if (count == 0)
        return;
    const char* chars = GetLineChars(line);
    // A part that begins or ends inside a letter (runs coloured for an older text) draws the
    // letters that start in it.
    const int end = LineLetterStart(chars, length, offset + count);
    // The end was worked out first because it depends on the offset as passed in. Both ends move
    // back to the start of the letter they fall in, so neighbouring parts still meet: with a
    // letter in bytes 4 to 6, parts [0, 5) and [5, 9) become [0, 4) and [4, 9).
    offset = LineLetterStart(chars, length, offset);
    count = end - offset;
    if (count <= 0)
        return;
    const int charWidth = GetCharWidth();
    const int lineHeight = GetLineHeight();

    // Draws letters [from, to) with the dc's colours, tabs expanded from their screen
    // column, at most what reaches the clip's right edge.
    auto drawRun = [&](int from, int to) {
        if (to <= from)
            return;
        // Measured from the beginning of the line, not of the run, since a tab inside the run is
        // as wide as its true screen column makes it.
        int column = CalculateActualOffset(line, from);
        // One byte a cell; the cells of a letter Windows-1252 lacks hold blanks, and the letter
        // is drawn over them on its own, so that its glyph (from whichever font has it, as wide
        // as that font makes it) is centred in its cells and the next letter keeps its cell.
        std::string expanded;
        expanded.reserve(size_t(to - from) + 8);
        struct SKept {
            int cell, cells, index, size;
        };
        std::vector<SKept> kept;
        for (int i = from; i < to;) {
            const unsigned char c = static_cast<unsigned char>(chars[i]);
            const int at = i;
            const int next = StepLetter(chars, length, i, column, m_nTabSize);
            if (i - at > 1) {
                // Remembers the first cell within this run, the number of cells, and where the
                // bytes stand in the line. The blanks appended next hold those cells, so the
                // length of expanded stays equal to the number of cells.
                kept.push_back(SKept{int(expanded.size()), next - column, at, i - at});
                expanded.append(size_t(next - column), ' ');
            } else if (c == '\t') {
                expanded.append(size_t(next - column), ' ');
            } else {
                // A control character (a line feed inside a line, for one) takes one cell and
                // shows as a blank; the font has no glyph of that width for it.
                const bool control = c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
                                     c == 0x9D;
                // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned, so these bytes
                // are shown as blanks like the control characters.
                expanded += control ? ' ' : char(c);
            }
            column = next;
        }
        const int total = int(expanded.size());
        int skip = 0;  // whole cells left of the clip
        if (origin.x < clip.left)
            skip = std::min(total, (clip.left - origin.x) / charWidth);
        int shown = total - skip;
        const int room = clip.right - (origin.x + skip * charWidth);
        // The extra cell covers one that is only partly visible: room for 25 pixels with cells of
        // 10 shows 3 cells. A run that begins at or beyond the right edge shows none, though
        // origin.x still moves on below.
        shown = room > 0 ? std::min(shown, room / charWidth + 1) : 0;
        if (shown > 0) {
            const int x = origin.x + skip * charWidth;
            dc.FillSolidRect(CRect(x, origin.y, x + shown * charWidth, origin.y + lineHeight), dc.GetBkColor());
            if (gdip::Font* font = dc.GetFont()) {
                gdip::SolidBrush brush(ToColor(dc.GetTextColor()));
                // One byte stands for one cell here, so passing over skip bytes passes over
                // exactly skip cells.
                dc.g.DrawString(expanded.data() + skip, shown, font,
                                gdip::PointF(gdip::REAL(x), gdip::REAL(origin.y)),
                                gdip::StringFormat::GenericTypographic(), &brush);
                // Built once and shared by all later runs. Without wrapping and clipping by the
                // layout rectangle, a glyph wider than its cells is still drawn whole and on one
                // line.
                static const gdip::StringFormat centred = [] {
                    gdip::StringFormat format(gdip::StringFormat::GenericTypographic());
                    format.SetFormatFlags(format.GetFormatFlags() | gdip::StringFormatFlagsNoWrap |
                                          gdip::StringFormatFlagsNoClip);
                    format.SetAlignment(gdip::StringAlignmentCenter);
                    return format;
                }();
                for (const SKept& k : kept) {
                    if (k.cell + k.cells <= skip || k.cell >= skip + shown)
                        continue;
                    // Counted from origin.x and not from x, because k.cell starts at the beginning
                    // of the run and so includes the skipped cells.
                    const gdip::RectF cells(gdip::REAL(origin.x + k.cell * charWidth), gdip::REAL(origin.y),
                                            gdip::REAL(k.cells * charWidth), 0);
                    dc.g.DrawString(chars + k.index, k.size, font, cells, &centred, &brush);
                }
            }
        }
        origin.x += total * charWidth;
    };

    // Without the focus no selection is shown, and the whole part is one run.
    if (!m_bFocused) {
        drawRun(offset, offset + count);
        return;
    }
    PrepareSelBounds();
    // Take offset 4 and count 6 with bytes 6 to 20 of this line selected: selBegin is 2 and selEnd
    // 6, giving runs [4, 6), [6, 10) and an empty one. A selection that ended on an earlier line
    // leaves both at 0, and one that starts on a later line puts both at count, so the part is
    // drawn plain.
    int selBegin = 0, selEnd = 0;  // within [0, count]
    if (m_ptDrawSelStart.y > line)
        selBegin = count;
    else if (m_ptDrawSelStart.y == line)
        selBegin = std::min(std::max(m_ptDrawSelStart.x - offset, 0), count);
    if (m_ptDrawSelEnd.y > line)
        selEnd = count;
    else if (m_ptDrawSelEnd.y == line)
        selEnd = std::min(std::max(m_ptDrawSelEnd.x - offset, 0), count);
    selEnd = std::max(selEnd, selBegin);
    drawRun(offset, offset + selBegin);
    if (selEnd > selBegin) {
        // The line's own colours are put back after this run, since the text after the selection
        // needs them again.
        const COLORREF oldBk = dc.SetBkColor(GetColor(COLORINDEX_SELBKGND));
        const COLORREF oldText = dc.SetTextColor(GetColor(COLORINDEX_SELTEXT));
        drawRun(offset + selBegin, offset + selEnd);
        dc.SetBkColor(oldBk);
        dc.SetTextColor(oldText);
    }
    drawRun(offset + selEnd, offset + count);
}

// ---- scrolling -----------------------------------------------------------------------------

void CCrystalTextView::RecalcVertScrollBar(bool positionOnly)
{
    if (!IsWindow())
        return;
    SCROLLINFO si;
    if (positionOnly) {
        si.fMask = SIF_POS;
        si.nPos = m_nTopLine;
    } else {
        // Once the whole text fits, nothing may stay scrolled out above, because the bar would no
        // longer offer a way back to it.
        if (GetScreenLines() >= GetLineCount() && m_nTopLine > 0) {
            m_nTopLine = 0;
            Invalidate();
            UpdateCaret();
        }
        // SIF_DISABLENOSCROLL greys a bar that has nothing to scroll instead of removing it, so
        // the client area does not change size as the text grows or shrinks.
        si.fMask = SIF_DISABLENOSCROLL | SIF_PAGE | SIF_POS | SIF_RANGE;
        si.nMin = 0;
        si.nMax = GetLineCount() - 1;
        si.nPage = UINT(GetScreenLines());
        si.nPos = m_nTopLine;
    }
    SetScrollInfo(SB_VERT, si);
}

void CCrystalTextView::RecalcHorzScrollBar(bool positionOnly)
{
    if (!IsWindow())
        return;
    SCROLLINFO si;
    if (positionOnly) {
        si.fMask = SIF_POS;
        si.nPos = m_nOffsetChar;
    } else {
        if (GetScreenChars() >= GetMaxLineWidth() && m_nOffsetChar > 0) {
            m_nOffsetChar = 0;
            Invalidate();
            UpdateCaret();
        }
        si.fMask = SIF_DISABLENOSCROLL | SIF_PAGE | SIF_POS | SIF_RANGE;
        si.nMin = 0;
        si.nMax = GetMaxLineWidth() - 1;
        si.nPage = UINT(GetScreenChars());
        si.nPos = m_nOffsetChar;
    }
    SetScrollInfo(SB_HORZ, si);
}

void CCrystalTextView::ScrollToLine(int line)
{
    if (m_nTopLine == line)
        return;
    const int scrolled = m_nTopLine - line;
    m_nTopLine = line;
    if (!IsWindow())
        return;
    ScrollWindow(0, scrolled * GetLineHeight());
    UpdateWindow();
    RecalcVertScrollBar(true);
}

void CCrystalTextView::ScrollToChar(int column)
{
    if (m_nOffsetChar == column)
        return;
    const int scrolled = m_nOffsetChar - column;
    m_nOffsetChar = column;
    if (!IsWindow())
        return;
    CRect text = GetClientRect();
    // The margin does not scroll sideways, so only the area right of it is moved.
    text.left += kMarginWidth;
    ScrollWindow(scrolled * GetCharWidth(), 0, &text);
    UpdateWindow();
    RecalcHorzScrollBar(true);
}

void CCrystalTextView::OnVScroll(UINT code, int pos)
{
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_VERT, &si);
    const int page = int(si.nPage);
    int top;
    switch (code) {
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = GetLineCount() - GetScreenLines() + 1; break;
    case SB_LINEUP: top = m_nTopLine - 1; break;
    case SB_LINEDOWN: top = m_nTopLine + 1; break;
    case SB_PAGEUP: top = m_nTopLine - page + 1; break;
    case SB_PAGEDOWN: top = m_nTopLine + page - 1; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = pos; break;
    default: return;
    }
    // The limit is the last line, not the last full page, so the text may be scrolled until only
    // that line is left at the top.
    top = std::min(std::max(top, 0), GetLineCount() - 1);
    ScrollToLine(top);
}

void CCrystalTextView::OnHScroll(UINT code, int pos)
{
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_HORZ, &si);
    const int page = int(si.nPage);
    const int widest = GetMaxLineWidth();
    int column;
    switch (code) {
    case SB_TOP: column = 0; break;
    case SB_BOTTOM: column = widest - GetScreenChars() + 1; break;
    case SB_LINEUP: column = m_nOffsetChar - 1; break;
    case SB_LINEDOWN: column = m_nOffsetChar + 1; break;
    case SB_PAGEUP: column = m_nOffsetChar - page + 1; break;
    case SB_PAGEDOWN: column = m_nOffsetChar + page - 1; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: column = pos; break;
    default: return;
    }
    // The lower limit is applied last, so a text with no width, where widest - 1 is -1, gives
    // column 0.
    column = std::max(std::min(column, widest - 1), 0);
    ScrollToChar(column);
    // Whether the caret shows depends on m_nOffsetChar, so it has to be placed again after a
    // sideways scroll.
    UpdateCaret();
}

void CCrystalTextView::EnsureVisible(CPoint position)
{
    const int lineCount = GetLineCount();
    const int screenLines = GetScreenLines();
    int top = m_nTopLine;
    if (position.y >= top + screenLines)
        top = position.y - screenLines + 1;
    if (position.y < top)
        top = position.y;
    top = std::max(std::min(top, lineCount - 1), 0);
    ScrollToLine(top);

    const int column = CalculateActualOffset(position.y, position.x);
    const int screenChars = GetScreenChars();
    int first = m_nOffsetChar;
    // A column equal to first + screenChars still counts as visible, so a caret may stand at the
    // right edge after the last full cell. With 80 columns from 0, column 80 does not scroll and
    // column 81 moves the first column to 1.
    if (column > first + screenChars)
        first = column - screenChars;
    if (column < first)
        first = column;
    first = std::max(std::min(first, GetMaxLineWidth() - 1), 0);
    ScrollToChar(first);
    UpdateCaret();
}

// ---- the buffer ----------------------------------------------------------------------------

CCrystalTextBuffer* CCrystalTextView::GetTextBuffer()
{
    // AttachToBuffer asks here when it is given no buffer. Null leaves the view without one.
    return nullptr;
}

void CCrystalTextView::AttachToBuffer(CCrystalTextBuffer* buffer)
{
    if (m_pTextBuffer)
        m_pTextBuffer->RemoveView(this);
    m_pTextBuffer = buffer ? buffer : GetTextBuffer();
    if (m_pTextBuffer)
        m_pTextBuffer->AddView(this);
    // Comes after the buffer is exchanged, since placing the caret reads a line, and before the
    // tag search, since it clears m_bBookmarkExist.
    ResetView();
    // A buffer that arrives with tagged lines lets the view go to them at once.
    m_bBookmarkExist = m_pTextBuffer && m_pTextBuffer->FindLineWithFlag(LF_TAG) >= 0;
    if (IsWindow()) {
        RecalcVertScrollBar();
        RecalcHorzScrollBar();
        Invalidate();
    }
}

void CCrystalTextView::DetachFromBuffer()
{
    if (!m_pTextBuffer)
        return;
    m_pTextBuffer->RemoveView(this);
    // Cleared before ResetView, so that the caret and scroll bars are worked out for the single
    // empty line of a view without a buffer.
    m_pTextBuffer = nullptr;
    ResetView();
    if (IsWindow()) {
        RecalcVertScrollBar();
        RecalcHorzScrollBar();
        Invalidate();
    }
}

void CCrystalTextView::UpdateView(CTextBufferView*, CUpdateContext* context, DWORD flags, int line)
{
    // No old position means anything in replaced content, so everything starts afresh and the
    // context and other flags are not looked at.
    if (flags & UPDATE_RESET) {
        ResetView();
        RecalcVertScrollBar();
        RecalcHorzScrollBar();
        if (IsWindow())
            Invalidate();
        return;
    }
    const int lineCount = GetLineCount();
    if (flags & UPDATE_SINGLELINE) {
        if (line >= 0 && line < int(m_lineWidths.size()))
            m_lineWidths[size_t(line)] = -1;
    } else {
        // A line of -1 stands for the whole text. Widths from the first changed line on are
        // dropped because lines may have moved to other indexes; those before it remain valid.
        if (line < 0)
            line = 0;
        m_lineWidths.resize(size_t(lineCount), -1);
        for (size_t l = size_t(line); l < m_lineWidths.size(); ++l)
            m_lineWidths[l] = -1;
    }
    InvalidateLines(line, -1);

    if (context) {
        // Each point moves with the text, and stays between letters where a change joined the
        // bytes on either side into one letter (a lone "\xC3" before a "\xA9" reads as "é").
        for (CPoint* point : {&m_ptCursorPos, &m_ptSelStart, &m_ptSelEnd, &m_ptAnchor}) {
            context->AdjustPoint(*point);
            *point = LetterStart(*point);
        }
        if (m_bDraggingText) {
            context->AdjustPoint(m_ptDraggedTextBegin);
            context->AdjustPoint(m_ptDraggedTextEnd);
        }
        CPoint top(0, m_nTopLine);
        context->AdjustPoint(top);
        m_nTopLine = top.y;
        UpdateCaret();
    }
    if (flags & UPDATE_VERTRANGE)
        RecalcVertScrollBar();
    // While m_bHorzScrollBarLocked is set, the longest width found earlier stays in use even
    // though lines have changed.
    if ((flags & UPDATE_HORZRANGE) && !m_bHorzScrollBarLocked) {
        m_nMaxLineLength = -1;
        RecalcHorzScrollBar();
    }
}

void CCrystalTextView::OnEditOperation(int, const CString&)
{
}

// ---- line tags -----------------------------------------------------------------------------

void CCrystalTextView::GoToLine(int line)
{
    // The tag searches return -1 when no line has the tag, and the cursor, selection and scroll
    // position then stay as they are.
    if (line < 0)
        return;
    const CPoint pt(0, line);
    SetCursorPos(pt);
    SetSelection(pt, pt);
    SetAnchor(pt);
    EnsureVisible(pt);
}

void CCrystalTextView::ToggleNumberedTag(int n)
{
    if (!m_pTextBuffer)
        return;
    const DWORD flag = LF_NUMBERED_TAG(n);
    const bool has = (GetLineFlags(m_ptCursorPos.y) & flag) != 0;
    // The default last argument moves the tag: setting number 3 here takes it from the line that
    // had it, so this command keeps each number on one line.
    m_pTextBuffer->SetLineFlag(m_ptCursorPos.y, flag, !has);
}

void CCrystalTextView::GoToNumberedTag(int n)
{
    if (m_pTextBuffer)
        GoToLine(m_pTextBuffer->GetLineWithFlag(LF_NUMBERED_TAG(n)));
}

void CCrystalTextView::ClearNumberedTags()
{
    if (!m_pTextBuffer)
        return;
    // Line -1 stands for whichever line has the tag, and a number that is not in use changes
    // nothing.
    for (int n = 0; n < kNumberedTagCount; ++n)
        m_pTextBuffer->SetLineFlag(-1, LF_NUMBERED_TAG(n), false);
}

void CCrystalTextView::ToggleLineTag()
{
    if (!m_pTextBuffer)
        return;
    const bool has = (GetLineFlags(m_ptCursorPos.y) & LF_TAG) != 0;
    // The last argument is false because many lines may carry the plain tag at once. Clearing one
    // may have removed the last of them, so the search below decides m_bBookmarkExist.
    m_pTextBuffer->SetLineFlag(m_ptCursorPos.y, LF_TAG, !has, false);
    m_bBookmarkExist = m_pTextBuffer->FindLineWithFlag(LF_TAG) >= 0;
}

void CCrystalTextView::GoToLineTag(bool next)
{
    if (!m_pTextBuffer)
        return;
    GoToLine(next ? m_pTextBuffer->GetNextTaggedLine(m_ptCursorPos.y)
                  : m_pTextBuffer->GetPrevTaggedLine(m_ptCursorPos.y));
}

void CCrystalTextView::ClearLineTags()
{
    if (!m_pTextBuffer)
        return;
    // Each pass clears the flag on the line just found, so the next search from the start finds
    // another line or ends the loop with -1.
    for (int line = m_pTextBuffer->FindLineWithFlag(LF_TAG); line >= 0;
         line = m_pTextBuffer->FindLineWithFlag(LF_TAG))
        m_pTextBuffer->SetLineFlag(line, LF_TAG, false, false);
    m_bBookmarkExist = false;
}

// ---- commands ------------------------------------------------------------------------------

bool CCrystalTextView::OnCommand(UINT id)
{
    if (OnMoveCommand(id))
        return true;
    // The commands for the ten tags have consecutive ids, so the distance from the first id is the
    // tag number, 0 to 9.
    if (id >= ID_EDIT_TOGGLE_TAG0 && id < ID_EDIT_TOGGLE_TAG0 + kNumberedTagCount) {
        ToggleNumberedTag(int(id - ID_EDIT_TOGGLE_TAG0));
        return true;
    }
    if (id >= ID_EDIT_GO_TAG0 && id < ID_EDIT_GO_TAG0 + kNumberedTagCount) {
        GoToNumberedTag(int(id - ID_EDIT_GO_TAG0));
        return true;
    }
    switch (id) {
    case ID_EDIT_CLEAR_TAGS: ClearNumberedTags(); return true;
    case ID_EDIT_TOGGLE_LINE_TAG: ToggleLineTag(); return true;
    case ID_EDIT_NEXT_LINE_TAG: GoToLineTag(true); return true;
    case ID_EDIT_PREV_LINE_TAG: GoToLineTag(false); return true;
    case ID_EDIT_CLEAR_LINE_TAGS: ClearLineTags(); return true;
    case ID_EDIT_COPY: Copy(); return true;
    default: return false;
    }
}

void CCrystalTextView::OnUpdateCommandUI(gui::CommandUI& ui)
{
    switch (ui.id) {
    case ID_EDIT_COPY: ui.Enable(m_ptSelStart != m_ptSelEnd); break;
    case ID_EDIT_SELECT_ALL: ui.Enable(true); break;
    case ID_EDIT_NEXT_LINE_TAG:
    case ID_EDIT_PREV_LINE_TAG:
    case ID_EDIT_CLEAR_LINE_TAGS: ui.Enable(m_bBookmarkExist); break;
    case ID_EDIT_INDICATOR_CRLF: {
        static const char* const kModes[] = {"DOS", "UNIX", "MAC"};
        // Without a buffer the mode is -1, which fails the range test and leaves the indicator
        // blank and disabled. The order of kModes has to match the values of CRLF_STYLE_DOS, UNIX
        // and MAC, as the mode is used as its index.
        const int mode = m_pTextBuffer ? m_pTextBuffer->GetLineEndMode() : -1;
        if (mode >= CRLF_STYLE_DOS && mode <= CRLF_STYLE_MAC) {
            ui.SetText(kModes[mode]);
            ui.Enable(true);
        } else {
            ui.SetText("");
            ui.Enable(false);
        }
        break;
    }
    case ID_EDIT_INDICATOR_POSITION: {
        // The column counts letters, each kept sequence as one.
        const CString left(GetLineChars(m_ptCursorPos.y), m_ptCursorPos.x);
        ui.SetText(FormatString("Ln %d, Col %d", m_ptCursorPos.y + 1, LetterCount(left) + 1));
        ui.Enable(true);
        break;
    }
    default: break;
    }
}

bool CCrystalTextView::PreTranslateMessage(UINT message, UINT key, UINT flags)
{
    if (message != WM_KEYDOWN || !m_bKeyBindings)
        return false;
    BYTE modifiers = 0;
    // GetKeyState returns a negative value while the key is down. Alt is taken from the message's
    // own flags instead.
    if (gui::GetKeyState(VK_CONTROL) < 0)
        modifiers |= KEY_CONTROL;
    if (gui::GetKeyState(VK_SHIFT) < 0)
        modifiers |= KEY_SHIFT;
    if (flags & KF_ALTDOWN)
        modifiers |= KEY_ALT;
    const UINT command = FindTextViewCommand(key, modifiers);
    // A key without a command is left to ordinary processing, which is how typed characters get
    // through.
    if (command == 0)
        return false;
    // Keys take the same WM_COMMAND route as other commands. The key counts as used even if the
    // command then does nothing.
    SendMessage(WM_COMMAND, command);
    return true;
}

// ---- window messages -----------------------------------------------------------------------

int CCrystalTextView::OnCreate()
{
    SetFont(DefaultFont());
    m_bKeyBindings = true;
    // The system follows a window's creation with its first size: the scroll bars take the
    // text at once.
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
    return 0;
}

void CCrystalTextView::OnDestroy()
{
    // Ended while the window still exists, because the drag may hold the mouse capture and a timer
    // of this window.
    EndDragSelection();
    DetachFromBuffer();
    m_bKeyBindings = false;
    // Detaching frees the fonts only when a buffer was attached; this covers a view that had none.
    for (auto& font : m_fonts)
        font.reset();
}

void CCrystalTextView::OnSize(UINT, int, int)
{
    // Both counts depend on the client size and must be cleared before the scroll bars read them
    // as their page sizes.
    m_nScreenLines = -1;
    m_nScreenChars = -1;
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
}

bool CCrystalTextView::OnSetCursor(UINT hitTest, UINT)
{
    // False leaves the pointer over borders and scroll bars to the default handling.
    if (hitTest != HTCLIENT)
        return false;
    CPoint point;
    gui::GetCursorPos(&point);
    ScreenToClient(&point);
    if (point.x < kMarginWidth)
        gui::SetCursor(IDC_ARROW);
    else if (IsInsideSelection(ClientToText(point)))
        gui::SetCursor(IDC_ARROW);
    else
        gui::SetCursor(IDC_IBEAM);
    return true;
}

void CCrystalTextView::OnSetFocus(gui::Window*)
{
    m_bFocused = true;
    // The selection is painted only with the focus, so its lines must be redrawn when the focus
    // comes, and again when it goes.
    if (m_ptSelStart != m_ptSelEnd)
        InvalidateLines(m_ptSelStart.y, m_ptSelEnd.y);
    UpdateCaret();
}

void CCrystalTextView::OnKillFocus(gui::Window*)
{
    m_bFocused = false;
    UpdateCaret();
    if (m_ptSelStart != m_ptSelEnd)
        InvalidateLines(m_ptSelStart.y, m_ptSelEnd.y);
    EndDragSelection();
}

void CCrystalTextView::OnSysColorChange()
{
    Invalidate();
}

void CCrystalTextView::EndDragSelection()
{
    if (!m_bDragSelection)
        return;
    // Cleared before the capture is released, so that a call coming back here during
    // ReleaseCapture returns at once.
    m_bDragSelection = false;
    m_bWordSelection = false;
    m_bLineSelection = false;
    // Only this view's own capture is released; another window may have taken it in the meantime.
    if (gui::Window::GetCapture() == this)
        gui::Window::ReleaseCapture();
    if (m_nDragSelTimer) {
        KillTimer(m_nDragSelTimer);
        m_nDragSelTimer = 0;
    }
}
