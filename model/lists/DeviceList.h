// CInstDeviceList: the base of components that show a list of rows in the schematic and let
// the user pick rows with the mouse (the MIDI and audio device components, the Index
// Selector and the Settings component).
//
// The base keeps the row texts and the selection (one row in single-select mode, any set of
// rows in multi-select mode), lays the rows out under a title bar and draws them, toggles a
// row on a left click and stores its width and selection in its own data. Subclasses fill
// the rows (FillItems) and say what selecting and deselecting a row does (opening and giving
// up a device), which rows may not be taken (IsRowBlocked) and what an empty list shows. The
// application's device menus read the row texts and toggle rows through ToggleRow.
//
// Geometry is in grid squares relative to the component's position unless a function says
// pixels; zoom is pixels per grid square. The list is m_width squares wide and GetHeight()
// squares high; row i lies 2i + 2.2 squares below the top, 1.6 squares high.
//
// Threads: GUI thread only (filling, selection, drawing, records).
#pragma once

#include <functional>

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/String.h"

namespace gdip {
class Font;
class StringFormat;
}  // namespace gdip

class CInstDeviceList : public CInstCustom {
public:
    // No rows, single-select mode with no selection, 12 x 8 squares, rows at the left with a
    // selection line, the red accent and selection colours.
    CInstDeviceList(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstDeviceList() override;

    // ----- operations of the component base -----

    // DrawSnapped at (m_x, m_y) x zoom, then the caption label above the list.
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    // Shadow and body, the rows (or the empty text), the pins, the title bar with the
    // symbol's name; (px, py) is the component's position in pixels. Nothing at zoom 0.
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;
    // Pixels: one square left of the position, (m_width + 2) x GetHeight() squares.
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    // A left-button press toggles every row under the point (grid squares).
    void OnMouse(CMouseMsg* msg) override;
    // On one of the rows (x, y relative to the position); false without rows.
    bool HitEditArea(float x, float y) override;
    // From version 13: float width, float height, then the selection (single: int32 row;
    // multi: int32 count and that many int32 rows, ascending). Stored rows are selected with
    // SelectDevice unless blocked; rows the list does not hold are skipped.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    // Width w - 2 (at least 6); the outputs move to the new right edge. h is not used.
    void SetEditWidth(float width, float height) override;
    bool IsResizable() override { return true; }

    // ----- the list's own operations, in table order -----

    // Selects the row without side effects (a multi-select row outside the list is refused:
    // the flags never grow beyond the rows).
    virtual void SetSelected(int row);
    // Replaces the row texts (devices, options); the base has none to give.
    virtual void FillItems();
    // Selects the row; device subclasses open the device first and answer false when it
    // cannot be had (the row then stays unselected).
    virtual bool SelectDevice(int row);
    // Deselects the row (single-select: whatever the row); device subclasses also give up the
    // device's engine entry.
    virtual void DeselectDevice(int row);
    // Rows that may not be selected (a device held elsewhere or not available).
    virtual bool IsRowBlocked(int row);
    // Drawn when the list has no rows: "<no options>".
    virtual CString GetEmptyText();
    // Rows x 2 + 3 squares, at least 5.
    virtual int GetHeight();

    // ----- non-virtual -----

    bool IsSelected(int row) const;
    // Single-select: the selected row; multi-select: the first selected row; -1 for none.
    int GetSelected() const;
    // Single-select: 1 when a row is selected, else 0; multi-select: the number of rows.
    int HasSelection() const;
    // Deselects a selected row (DeselectDevice), else selects it (SelectDevice) unless it is
    // blocked. The device menus call it too.
    void ToggleRow(int row);
    // Pixels at zoom, for the component placed at (x, y) grid squares.
    gdip::RectF GetRowRect(int row, float x, float y, float zoom) const;
    // Empty outside the rows.
    CString GetRowText(int row) const;
    int GetRowCount() const { return m_items.GetSize(); }
    bool IsSingleSelect() const { return m_singleSelect != 0; }
    // Asks the engine to repaint the rows' area (after a subclass changed the selection).
    void Redraw();
    // Gives up the selection without a device side effect and, in an engine, has the
    // component's whole area repainted: the engine's device switching on the audio device
    // components, whose device it stops itself.
    void ClearDeviceSelection();

    // The row-text shortening rule: text when it fits in available pixels (fitting means
    // available larger than the measured width), else the longest "prefix..." that fits,
    // found by trying k = 1, 2, ... letters (LetterCount) while the previous one fitted (one
    // letter less when every prefix up to the length - 1 fits), or "..." alone.
    static CString ShortenToFit(const CString& text, float available,
                                const std::function<float(const CString&)>& measure);

protected:
    // Takes every selected row again (a device component's Reconnect): its selection is
    // cleared and the row toggled, so it is selected through SelectDevice unless blocked.
    void ReselectRows();

    // Row i's text and selection flag arrays may differ in length: rows without a flag are
    // not selected.
    float m_width = 12.0f;           // grid squares
    float m_height = 8.0f;           // stored and handed to SetEditWidth; not used otherwise
    CStringArray m_items;
    CByteArray m_selectedFlags;      // multi-select: 1 = selected
    int m_selected = -1;             // single-select: the row, -1 for none
    BYTE m_alignLeft = 1;            // rows near the left edge, text left-aligned
    BYTE m_singleSelect = 1;
    BYTE m_linkSelected = 1;         // single-select: line from the selected row to the edge
    DWORD m_accentColour = 0xFFFF8080;    // ARGB: outline of selected rows, the line
    DWORD m_selectedColour = 0xFF600000;  // ARGB: fill of a selected row
    float m_indent = 0.0f;           // extra text indent, grid squares

private:
    void DrawRow(gdip::Graphics* graphics, int row, float gx, float gy, float zoom);
    void DrawEmptyText(gdip::Graphics* graphics, float gx, float gy, float zoom);
    // The text in the box, shortened to fit, moved down by 0.1 square.
    void DrawRowText(gdip::Graphics* graphics, const CString& text, gdip::RectF box, const gdip::Font& font,
                     const gdip::StringFormat& format, DWORD colour, float zoom);
};
