/*
 * Shows a column of rows that the mouse switches on and off, and keeps the selection across saving
 * and loading. The selection lives in one of two places, chosen by m_singleSelect: one row number
 * (-1 for none) or one flag per row. A press runs from OnMouse through ToggleRow to SelectDevice
 * or DeselectDevice; loading checks the stored rows itself and goes to SelectDevice directly, so
 * the rows must be filled before LoadBinData runs. Row geometry comes from GetRowRect for hit
 * tests and drawing alike, in grid squares times the zoom passed in.
 */
#include "model/lists/DeviceList.h"

#include <cmath>

#include "model/links/ConnOut.h"
#include "model/links/Conversions.h"
#include "platform/Archive.h"
#include "platform/graphics/Graphics.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "symbols/Symbol.h"

namespace {

// Records before this version carry no list data.
const int kFirstListVersion = 13;
// Width limits in grid squares: the narrowest list, and the whole grid (positions are one
// byte), beyond which a damaged record's width would overflow every pixel computation.
const float kMinWidth = 6.0f;
const float kMaxWidth = 256.0f;

// ARGB with alpha in the top byte: the shadow and the caption are half transparent, the other
// colours opaque.
const gdip::ARGB kShadowColour = 0x80808080;
const gdip::ARGB kBodyColour = 0xFF606060;
const gdip::ARGB kRowColour = 0xFF808080;
const gdip::ARGB kBlockedRowColour = 0xFF737373;
const gdip::ARGB kTextColour = 0xFFFFFFFF;
const gdip::ARGB kBlockedTextColour = 0xFFC0C0C0;
const gdip::ARGB kCaptionColour = 0x80FFFFFF;

// A width of 4 gives 6, 20 stays, 300 gives 256. The first test is negated because a comparison
// with a NaN is false.
float ClampWidth(float width)
{
    if (!(width >= kMinWidth))  // also a NaN
        return kMinWidth;
    return width > kMaxWidth ? kMaxWidth : width;
}

// A row bar: square at one end, rounded with an arc of the row's height at the other (the
// right end for a list at the left).
void AddRowShape(gdip::GraphicsPath& path, const gdip::RectF& r, bool roundRight)
{
    float h = r.Height;
    if (roundRight) {
        // Angles run clockwise from the right, so 270 plus 180 goes from the top over the right
        // side to the bottom. With width 17.5 and height 1.6 the arc's box starts at 15.9 and the
        // straight edge ends at 16.7, the middle of that box.
        path.AddLine(r.X, r.Y, r.X + r.Width - h / 2, r.Y);
        path.AddArc(r.X + r.Width - h, r.Y, h, h, 270, 180);
        path.AddLine(r.X + r.Width - h / 2, r.Y + h, r.X, r.Y + h);
    } else {
        // Mirrored: it starts at the bottom right, and the arc climbs from the bottom (90) over
        // the left side to the top.
        path.AddLine(r.X + r.Width, r.Y + h, r.X + h / 2, r.Y + h);
        path.AddArc(r.X, r.Y, h, h, 90, 180);
        path.AddLine(r.X + h / 2, r.Y, r.X + r.Width, r.Y);
    }
    // Closing the figure draws the square end.
    path.CloseFigure();
}

}  // namespace

CInstDeviceList::CInstDeviceList(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstDeviceList::~CInstDeviceList() = default;

// ----- selection -----

bool CInstDeviceList::IsSelected(int row) const
{
    if (m_singleSelect)
        return row == m_selected;
    // The flag array may be shorter than the list, since it grows only when a row is selected; a
    // row past its end counts as unselected.
    return row >= 0 && row < m_selectedFlags.GetSize() && m_selectedFlags[row] == 1;
}

// With several rows selected this is the lowest one: flags 0, 1, 1 give 1.
int CInstDeviceList::GetSelected() const
{
    if (m_singleSelect)
        return m_selected;
    for (int row = 0; row < m_selectedFlags.GetSize(); ++row) {
        if (m_selectedFlags[row] == 1)
            return row;
    }
    return -1;
}

// Answers a count, not just yes or no: SaveBinData writes it in front of the row numbers, so it
// must count exactly the flags that are saved there.
int CInstDeviceList::HasSelection() const
{
    if (m_singleSelect)
        return m_selected != -1 ? 1 : 0;
    int count = 0;
    for (int row = 0; row < m_selectedFlags.GetSize(); ++row) {
        if (m_selectedFlags[row] == 1)
            ++count;
    }
    return count;
}

// In single mode the row is stored unchecked, and -1 is a valid argument that clears the
// selection. In flag mode the row is added to those already selected.
void CInstDeviceList::SetSelected(int row)
{
    if (m_singleSelect) {
        m_selected = row;
        return;
    }
    // The flags grow only over rows the list holds: a row number from a file or a menu
    // must not make the array grow without bound.
    if (row < 0 || row >= GetRowCount())
        return;
    if (row >= m_selectedFlags.GetSize())
        m_selectedFlags.SetSize(row + 1);
    m_selectedFlags[row] = 1;
}

void CInstDeviceList::FillItems() {}

// Marks the row without asking IsRowBlocked; ToggleRow and LoadBinData ask before they call.
bool CInstDeviceList::SelectDevice(int row)
{
    SetSelected(row);
    return true;
}

// Single mode ignores the row number and drops whatever is selected.
void CInstDeviceList::DeselectDevice(int row)
{
    if (m_singleSelect) {
        m_selected = -1;
        return;
    }
    if (row >= 0 && row < m_selectedFlags.GetSize())
        m_selectedFlags[row] = 0;
}

bool CInstDeviceList::IsRowBlocked(int) { return false; }

CString CInstDeviceList::GetEmptyText() { return "<no options>"; }

// In grid squares: two per row and three for the title and margins, so 4 rows give 11. The minimum
// of 5 is the height of a one-row list, which leaves an empty list room for its text.
int CInstDeviceList::GetHeight()
{
    int height = GetRowCount() * 2 + 3;
    return height < 5 ? 5 : height;
}

// The block applies to selecting only; a selected row that has become blocked can still be
// switched off.
void CInstDeviceList::ToggleRow(int row)
{
    if (IsSelected(row))
        DeselectDevice(row);
    else if (!IsRowBlocked(row))
        SelectDevice(row);
}

// Sends the current selection through SelectDevice again. A row that is blocked by now ends up
// unselected.
void CInstDeviceList::ReselectRows()
{
    if (m_singleSelect) {
        int row = m_selected;
        if (row == -1)
            return;
        // The mark has to go first: ToggleRow would otherwise find the row selected and deselect
        // it. The flag loop below does the same.
        m_selected = -1;
        ToggleRow(row);
        return;
    }
    for (int row = 0; row < m_selectedFlags.GetSize(); ++row) {
        if (m_selectedFlags[row] == 1) {
            m_selectedFlags[row] = 0;
            ToggleRow(row);
        }
    }
}

CString CInstDeviceList::GetRowText(int row) const
{
    if (row < 0 || row >= GetRowCount())
        return CString();
    return m_items[row];
}

// ----- geometry -----

gdip::RectF CInstDeviceList::GetRowRect(int row, float x, float y, float zoom) const
{
    // Rows are 2 squares apart and 1.6 high, so 0.4 stays free between them: row 2 spans y + 6.2
    // to y + 7.8. Two squares stay free on the side away from the alignment and half a square on
    // the other: at width 20 a left list's rows span x + 0.5 to x + 18, a right list's x + 2 to x
    // + 19.5.
    return gdip::RectF(zoom * (x + (m_alignLeft ? 0.5f : 2.0f)), zoom * (y + 2.0f * float(row) + 2.2f),
                       zoom * (m_width - 2.5f), zoom * 1.6f);
}

// The rectangle in pixels, one grid square wider than the list on either side: m_x 10, width 20
// and zoom 8 give x 72 and width 176.
void CInstDeviceList::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    // Saturating: the zoom comes from a module or the settings, and a width from a record.
    const double z = zoom;
    x = TruncateToInt((double(m_x) - 1.0) * z);
    y = TruncateToInt(double(m_y) * z);
    width = TruncateToInt(z * (double(m_width) + 2.0));
    height = TruncateToInt(z * double(GetHeight()));
}

// The width passed in includes the two extra squares that GetRect adds, so 22 sets a list width of
// 20. The height is ignored, as it follows from the rows. The outputs are moved along with the new
// width.
void CInstDeviceList::SetEditWidth(float width, float)
{
    m_width = ClampWidth(width - 2.0f);
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        m_outputs[k]->SetOffset(BYTE(int(m_width)), m_outputs[k]->GetOffsetY());
        m_outputs[k]->SetIndex(BYTE(k));
    }
}

// Takes grid coordinates relative to the list's own corner. The area runs from the top of the
// first row to the bottom of the last, gaps included; a press in a gap is sorted out by OnMouse,
// which tests row by row.
bool CInstDeviceList::HitEditArea(float x, float y)
{
    if (GetRowCount() == 0)
        return false;
    gdip::RectF first = GetRowRect(0, 0, 0, 1.0f);
    gdip::RectF last = GetRowRect(GetRowCount() - 1, 0, 0, 1.0f);
    return first.X <= x && x < first.X + first.Width && first.Y <= y && y < last.Y + last.Height;
}

void CInstDeviceList::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown)
        return;
    bool toggled = false;
    for (int row = 0; row < GetRowCount(); ++row) {
        // Here the list's position is added, so the message is compared in grid coordinates of the
        // surrounding module, at zoom 1.
        gdip::RectF r = GetRowRect(row, float(m_x), float(m_y), 1.0f);
        if (r.X <= msg->m_x && msg->m_x < r.X + r.Width && r.Y <= msg->m_y && msg->m_y < r.Y + r.Height) {
            ToggleRow(row);
            toggled = true;
        }
    }
    CSynth* engine = GetTopLevel();
    if (toggled && engine)
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
}

// Resets the state directly, without a DeselectDevice call per row. Dropping the whole flag array
// is enough, since IsSelected reads missing flags as unselected.
void CInstDeviceList::ClearDeviceSelection()
{
    if (!HasSelection())
        return;
    if (m_singleSelect)
        SetSelected(-1);
    else
        m_selectedFlags.RemoveAll();
    if (CSynth* engine = GetTopLevel())
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

void CInstDeviceList::Redraw()
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    // The zoom of the parent module's view; new modules open at the default zoom.
    const float zoom = GetAppSettings().m_defaultZoom;
    int x = 0, y = 0, w = 0, h = 0;
    GetRect(x, y, w, h, zoom);
    int height = GetHeight();
    // GetRect's extra square is taken off again, and the two free squares beside the rows are left
    // out: at width 20 a left list redraws m_x to m_x + 18, a right list m_x + 2 to m_x + 20.
    int left, right;
    if (m_alignLeft) {
        left = int(float(x) + zoom);
        right = int(float(x + w) - 3.0f * zoom);
    } else {
        left = int(float(x) + 3.0f * zoom);
        right = int(float(x + w) - zoom);
    }
    // One square less than the height still covers the last row: 4 rows end at 9.8 and the bottom
    // lies at 10.
    int bottom = int(float(height - 1) * zoom + float(y));
    engine->RequestRedraw(this, true, left, y, right, bottom, false);
}

// ----- the record -----

void CInstDeviceList::SaveBinData(CArchive& ar)
{
    // LoadBinData reads the fields in this same order, so the two must change together. Flags 0,
    // 1, 1 are written as the count 2, then 1 and 2.
    ar << m_width << m_height;
    if (m_singleSelect) {
        ar << m_selected;
        return;
    }
    ar << HasSelection();
    for (int row = 0; row < m_selectedFlags.GetSize(); ++row) {
        if (m_selectedFlags[row] == 1)
            ar << row;
    }
}

void CInstDeviceList::LoadBinData(CArchive& ar, int version)
{
    // Nothing is read from such a record; width and selection stay as they were.
    if (version < kFirstListVersion)
        return;
    float width = 0, height = 0;
    ar >> width >> height;
    m_width = width;
    m_height = height;
    // The rows are the list's as filled by the subclass; a stored row it does not hold (the
    // devices changed, or the record is damaged) is skipped, so the selection never names a
    // row that is not there.
    if (m_singleSelect) {
        int row = -1;
        ar >> row;
        if (row >= 0 && row < GetRowCount() && !IsRowBlocked(row))
            SelectDevice(row);
    } else {
        int count = 0;
        ar >> count;
        ar.CheckCount(count, 4);
        for (int k = 0; k < count; ++k) {
            int row = -1;
            ar >> row;
            // The IsSelected test keeps a row number that occurs twice from reaching SelectDevice
            // twice.
            if (row >= 0 && row < GetRowCount() && !IsSelected(row) && !IsRowBlocked(row))
                SelectDevice(row);
        }
    }
    // Clamps the width just read and places the outputs by it. The 2 added cancels the 2 that
    // SetEditWidth takes off: 20 stays 20, while 300 becomes 256.
    SetEditWidth(m_width + 2.0f, m_height);
}

// ----- drawing -----

CString CInstDeviceList::ShortenToFit(const CString& text, float available,
                                      const std::function<float(const CString&)>& measure)
{
    if (available > measure(text))
        return text;
    // Prefixes count whole letters: a kept sequence is never cut (LeftLetters).
    const int letters = LetterCount(text);
    // A single letter that does not fit is replaced by the dots alone.
    if (letters <= 1)
        return text.IsEmpty() ? text : CString("...");
    int last = 1;  // letters of the last candidate measured
    // Tries longer and longer prefixes until one is too wide, then steps back one. With letters
    // and dots 1 wide each, 8 letters in 6.5: three letters and the dots take 6 and fit, four take
    // 7, so last is 4 and three letters are kept.
    for (int k = 1; k <= letters - 1; ++k) {
        last = k;
        if (!(available > measure(LeftLetters(text, k) + "...")))
            break;
    }
    return LeftLetters(text, last - 1) + "...";
}

void CInstDeviceList::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    if (!graphics || !(zoom > 0))
        return;
    // The corner is cut to a whole pixel: position 7 at zoom 1.5 is 10.5 and becomes 10. The
    // caption below keeps the exact position.
    DrawSnapped(graphics, int(float(m_x) * zoom), int(float(m_y) * zoom), zoom);
    gdip::ARGB colour = kCaptionColour;
    GdipTextLabel(graphics, &colour, m_caption, float(m_x) * zoom, (float(m_y) - 1.5f) * zoom, 1.1f * zoom,
                  int(zoom * m_width));
}

void CInstDeviceList::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    if (!graphics || !(zoom > 0))
        return;
    float x = float(px), y = float(py);
    float w = m_width * zoom;
    float h = float(GetHeight()) * zoom;
    gdip::SolidBrush shadow{gdip::Color(kShadowColour)};
    GdipRoundRectFill(graphics, &shadow, x + 0.4f * zoom, y + 0.4f * zoom, w, h, zoom);
    gdip::SolidBrush body{gdip::Color(kBodyColour)};
    GdipRoundRectFill(graphics, &body, x, y, w, h, zoom);

    // Back to grid units, because GetRowRect multiplies by the zoom again. Using m_x and m_y here
    // would shift the rows against the snapped body by a fraction of a pixel.
    float gx = x / zoom, gy = y / zoom;
    if (GetRowCount() == 0) {
        DrawEmptyText(graphics, gx, gy, zoom);
    } else {
        for (int row = 0; row < GetRowCount(); ++row)
            DrawRow(graphics, row, gx, gy, zoom);
    }

    DrawConnectors(graphics, zoom);

    // The title bar is 1.5 squares high and the first row starts at 2.2, so it covers no row.
    gdip::SolidBrush title{gdip::Color(0xFFFFFFFF)};
    GdipRoundRectFill(graphics, &title, x, y, w, 1.5f * zoom, zoom);
    if (m_pSymbol) {
        gdip::Font font("Arial", 1.1f * zoom, gdip::FontStyleRegular, gdip::UnitPixel);
        gdip::StringFormat format;
        format.SetAlignment(gdip::StringAlignmentCenter);
        format.SetLineAlignment(gdip::StringAlignmentCenter);
        gdip::SolidBrush ink{gdip::Color(0xFF000000)};
        const CString& name = m_pSymbol->GetName();
        graphics->DrawString(name, name.GetLength(), &font, gdip::RectF(x, y + 0.125f * zoom, w, 1.5f * zoom),
                             &format, &ink);
    }
}

void CInstDeviceList::DrawRow(gdip::Graphics* graphics, int row, float gx, float gy, float zoom)
{
    gdip::RectF r = GetRowRect(row, gx, gy, zoom);
    bool selected = IsSelected(row);
    bool blocked = IsRowBlocked(row);

    // A line joins the selected row to the list's right edge at the height of the first row's
    // middle. Row middles lie at 2 x row + 3, so for row 3 it runs from 9 to 3. It is drawn before
    // the bar, which then covers its first quarter square.
    if (selected && m_singleSelect && m_linkSelected) {
        gdip::Pen line(gdip::Color(m_accentColour), 0.4f * zoom);
        graphics->DrawLine(&line, int(r.X + r.Width - 0.25f * zoom), int(zoom * (gy + 2.0f * float(m_selected) + 3.0f)),
                           int(zoom * (gx + m_width)), int(zoom * (gy + 3.0f)));
    }

    // Selected wins over blocked, for the fill as for the text colour below.
    gdip::ARGB fill = selected ? m_selectedColour : (blocked ? kBlockedRowColour : kRowColour);
    gdip::GraphicsPath shape(gdip::FillModeAlternate);
    AddRowShape(shape, r, m_alignLeft != 0);
    gdip::SolidBrush brush{gdip::Color(fill)};
    graphics->FillPath(&brush, &shape);

    gdip::Font font("Arial", 1.1f * zoom, selected ? gdip::FontStyleBold : gdip::FontStyleRegular, gdip::UnitPixel);
    gdip::StringFormat format;
    format.SetAlignment(m_alignLeft ? gdip::StringAlignmentNear : gdip::StringAlignmentFar);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    // The text is inset on the side it is aligned to: a left list moves the box and narrows it, a
    // right list only narrows it.
    float c = (selected ? 0.5f : 0.25f) * zoom + m_indent * zoom;
    gdip::RectF box(r.X + (m_alignLeft ? c : 0.0f), r.Y, r.Width - c, r.Height);
    DrawRowText(graphics, GetRowText(row), box, font, format,
                (blocked && !selected) ? kBlockedTextColour : kTextColour, zoom);

    // Drawn last, so that the outline lies over the fill and the text.
    if (selected) {
        gdip::Pen outline(gdip::Color(m_accentColour), 0.25f * zoom);
        graphics->DrawPath(&outline, &shape);
    }
}

void CInstDeviceList::DrawEmptyText(gdip::Graphics* graphics, float gx, float gy, float zoom)
{
    // The place of row 0 serves even though there is no such row; it ends at 3.8, inside the
    // minimum height of 5.
    gdip::RectF r = GetRowRect(0, gx, gy, zoom);
    gdip::RectF box(r.X, r.Y, r.Width - m_indent * zoom, r.Height);
    if (m_alignLeft)
        box.X += (m_indent + 1.0f) * zoom;
    gdip::Font font("Arial", 1.1f * zoom, gdip::FontStyleRegular, gdip::UnitPixel);
    gdip::StringFormat format;
    format.SetAlignment(m_alignLeft ? gdip::StringAlignmentNear : gdip::StringAlignmentFar);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    DrawRowText(graphics, GetEmptyText(), box, font, format, kTextColour, zoom);
}

void CInstDeviceList::DrawRowText(gdip::Graphics* graphics, const CString& text, gdip::RectF box,
                                  const gdip::Font& font, const gdip::StringFormat& format, DWORD colour, float zoom)
{
    // Measures with the font and format used for drawing below; with others the shortened text
    // could miss the box.
    auto measure = [&](const CString& s) {
        gdip::RectF bounds;
        graphics->MeasureString(s, s.GetLength(), &font, gdip::PointF(0, 0), &format, &bounds);
        return bounds.Width;
    };
    CString shown = ShortenToFit(text, box.Width - 0.25f * zoom, measure);
    box.Y += 0.1f * zoom;
    gdip::SolidBrush ink{gdip::Color(colour)};
    graphics->DrawString(shown, shown.GetLength(), &font, box, &format, &ink);
}
