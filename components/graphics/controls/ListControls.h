// The front-panel controls that pick a string from a comma list:
//
//   "Drop List Control" (237)   View, x, y, list, open, check -> Selected String, Selected Index,
//                               Number of Options: a popup menu of the items at a panel point
//   "Popup List Control" (194)  View, Area, Font, Text, Back, List, Rows, Set -> View, Selected
//                               String, Selected Index: its current item drawn in its Area, and a
//                               list window (CZVGuiPopupList) opened over it by a press
//
// Items: the list text cut by SplitCommaList (",\r\n" and "\r\n" count as ",", pieces trimmed).
// Inside an Area means the closed test, the Area read with a new call id (no Area: outside).
// DrawControlText and InsideControlArea are shared with "Edit Control", which draws its text
// the same way.
//
// Threads: GUI thread only.
#pragma once

#include "components/graphics/InstDrawBase.h"
#include "components/shared/LifeToken.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/graphics/Font.h"
#include "platform/window/PopupWindow.h"

#include <memory>

namespace gui {
class Menu;
}

// The text of a control in its Area (input 1, asked with the draw's call id): font from input
// 2 (family and style only; "Arial" regular without one), colour from input 3 (opaque black
// without one), em size h - s/2 pixels, near aligned and vertically centred in (x, y + s/8,
// w, h - s/8). False without an Area (nothing drawn).
bool DrawControlText(CInstCustom* owner, int callId, gdip::Graphics* graphics, float offsetX, float offsetY,
                     float scale, const CString& text);
// The point lies in input 1's Area (closed test), asked with a new call id.
bool InsideControlArea(CInstCustom* owner, float x, float y);
// The face and style (bold 1, italic 2) of input 2's font; "Arial" and 0 without one.
void ControlFontFace(CInstCustom* owner, CString* face, int* style);

class CInstDropListControl : public CInstCustom {
public:
    CInstDropListControl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    int R2L_GetInt(int callId, short i) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // Opens the menu (the "open" trigger). A component deleted during the menu's run (by
    // something the run dispatched) takes no choice.
    void OpenMenu();
    // The window's report of the chosen item (command id - 64000): a valid index becomes the
    // selection, outputs 0 and 1 fire, the window paints at once.
    void OnMenuSelect(int index);

    // Tracks the menu at a screen point over the window and answers the chosen command id
    // (0: dismissed). The tests replace it to choose without a person.
    using MenuTracker = UINT (*)(gui::Window* window, gui::Menu& menu, CPoint screenPoint);
    static MenuTracker s_trackMenu;

    int GetSelected() const { return m_selected; }
    const CStringArray& GetItems() const { return m_items; }

private:
    // Reads the list and sets the selection again from "check" (0 when unlinked or not a
    // valid index); no trigger.
    void Parse();

    int m_selected = 0;
    CStringArray m_items;
    CLifeToken m_life;  // asked after the menu's run
};

class CInstPopupListControl;

// The list window of a Popup List Control: a top-most borderless pop-up over the control,
// holding the mouse while open. It paints its visible rows, highlights the item under the
// pointer, scrolls by a timer while the pointer is above or below it with the button held,
// and closes at the button's release, reporting the item under the pointer when the pointer
// was over it.
class CZVGuiPopupList : public gui::PopupWindow {
public:
    static constexpr UINT_PTR kScrollTimer = 1;
    static constexpr UINT kScrollMs = 100;

    explicit CZVGuiPopupList(CInstPopupListControl* owner) : m_pOwner(owner) {}
    ~CZVGuiPopupList() override;

    // Hot item := the first item equal to the text, with the first visible row set so that
    // it lies in the middle of the rows; no such item: no hot item, nothing else changes.
    void SelectItem(const CString& text);
    // Opens over parent's client rectangle (pixels): a font of the rectangle's height, rows
    // measured, the window placed so that the hot item lies over the rectangle, the mouse
    // taken, shown. Nothing when the window exists or the parent has none.
    void Open(gui::Window* parent, const CRect& rect, const CString& face, int style);
    // The placement of Open without a window: the window rectangle on the screen for the
    // control's screen rectangle (sets the visible rows and the first visible row).
    CRect Place(const CRect& screenRect);
    // The hot item's text; empty without one.
    CString GetHotText() const;

    // The pointer moved (screen point) / the button was released / a timer tick.
    void PointerMovedTo(CPoint screen);
    void ButtonReleased();

    // ----- window handlers -----
    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    // The mouse taken away while open (another window took it): the list closes and reports
    // nothing, rather than stay open without the mouse.
    void OnCaptureChanged(gui::Window* newOwner) override;

    // ----- state, public for the owner and the tests -----
    CStringArray m_items;
    int m_itemHeight = 0;
    int m_rowsSetting = 8;
    int m_visibleRows = 8;
    int m_firstVisible = 0;
    int m_hotItem = -1;
    int m_scrollStep = 0;
    BYTE m_pointerInside = 1;
    COLORREF m_backColour = 0xFFFFFF;
    COLORREF m_highlightColour = 0xC36932;
    COLORREF m_textColour = 0x000000;
    COLORREF m_highlightTextColour = 0xFFFFFF;
    // Where the window stands on the screen while open (its outer rectangle), as Place set it.
    CRect m_windowRect;

private:
    void Repaint();
    // Releases the mouse, stops the timer, drops the font and destroys the window.
    void Close();
    CInstPopupListControl* m_pOwner;
    bool m_closing = false;
    std::unique_ptr<gdip::Font> m_font;
    int m_width = 0;
};

class CInstPopupListControl : public CInstDrawBase {
public:
    CInstPopupListControl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void CopyValueFrom(CInstCustom* other) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // Opens the list window over the control (a press on its Area).
    void OpenList();
    // The list window's report: the hot item's text becomes the current text, outputs 1 and 2
    // fire, the navigator and the panel are redrawn.
    void OnSelect();

    const CString& GetCurrentText() const { return m_currentText; }
    CZVGuiPopupList& GetListWindow() { return m_list; }

private:
    CZVGuiPopupList m_list{this};
    CString m_currentText;
    CStringArray m_items;
};
