// CConnTypeChooser: the chooser of a retypable connector's type. It lays one cell per
// connector type out in groups, three cells a row (21 x 20 pixels each), marks the present
// type as current, follows the pointer with a hover cell and hands a chosen cell's type id to
// the schematic window's OnConnTypeChosen. ShowConnTypeChooser opens it as a top-most pop-up
// that takes the keyboard and the mouse: a click on a cell chooses, a click anywhere else
// (outside it, over any window) or Tab, Enter or Escape closes it choosing nothing. An open
// chooser owns itself: it deletes itself when it closes. It belongs to the window's frame and
// may outlive the window that opened it: a choice made after that window went goes nowhere.
//
// Cells: an entry at (x, y) covers x + 1 to x + 21 horizontally and y + 1 to y + 20
// vertically, right and bottom edges excluded.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "components/shared/LifeToken.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/window/PopupWindow.h"
#include "schematic_window/SchItemRef.h"

class CSchematicWnd;

class CConnTypeChooser : public gui::PopupWindow {
public:
    struct Entry {
        CString name;
        BYTE current = 0;
        int x = 0;
        int y = 0;
    };

    // The entries ("Advanced Mode" on: 21 in four groups; off: 10 in three), the present
    // type of the connector made current ("Template" for a template connector, "Stream" for
    // a stream connector). The window (not null) gets the choice.
    CConnTypeChooser(CSchematicWnd* window, const CSchItemRef& item, int connIndex);
    ~CConnTypeChooser() override;

    // Opens a chooser for the item's connector at the screen point (pulled in at the screen's
    // right and bottom edges), owned by the window, with the keyboard and the mouse; null when
    // the pop-up cannot be made (nothing is shown then). The chooser deletes itself when it
    // closes: the caller keeps no pointer to it.
    static CConnTypeChooser* ShowConnTypeChooser(CSchematicWnd* window, int screenX, int screenY,
                                                 const CSchItemRef& item, int connIndex);

    // The picture: the client colour, the cells in entry order (the current one drawn again
    // after its right-hand neighbour, so that it lies above it; the others grey on a white
    // disc with a faint coloured copy over them), the frame and the hot cell's frame.
    void Paint(gdip::Graphics& graphics);

    // The window size: the largest cell x + 24 by the largest cell y + 23.
    gdip::Size GetSize() const;
    // The top-left corner for a chooser opened at the screen point, pulled in so that it ends
    // at the screen's right or bottom edge when it would pass it.
    gdip::Point PlaceOnScreen(int x, int y, int screenWidth, int screenHeight) const;

    void MakeCurrent(const CString& name);
    const CString& GetCurrentType() const { return m_currentType; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The cell of an entry, as (left, top, right, bottom) with right and bottom excluded.
    static gdip::Rect CellRect(const Entry& entry);
    // Index of the first entry whose cell holds the client point; -1 for none.
    int HitEntry(int x, int y) const;
    const gdip::Rect& GetHotRect() const { return m_hotRect; }

    // A pointer move inside the client area: the hovered cell changes; answers whether the
    // chooser must be redrawn (the hot cell changed). Points outside change nothing.
    bool Hover(int x, int y);
    // A press: outside the client area it closes the chooser choosing nothing (answers true:
    // closed); on a cell the type becomes current, is handed to the window and the chooser
    // closes; elsewhere inside it stays open (false).
    bool Press(int x, int y);
    // Tab, Enter and Escape close it choosing nothing (answers whether it closed).
    bool KeyDown(int vk);

    bool IsClosed() const { return m_bClosed; }

protected:
    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
    void OnCaptureChanged(gui::Window* newOwner) override;
    void OnDestroy() override;

private:
    void Add(const char* name);
    void Break();
    void DrawCell(gdip::Graphics& graphics, const Entry& entry);
    // An open chooser that closed: its window goes and the object with it.
    void CloseOpen();
    // The current type's id to the window's OnConnTypeChosen.
    void HandChoice();

    CSchItemRef m_item;
    int m_connIndex = 0;
    std::vector<Entry> m_entries;
    CLifeRef<CSchematicWnd> m_owner;  // the window that opened it
    CString m_currentType;
    gdip::Rect m_hotRect{0, 0, 0, 0};
    std::unique_ptr<gdip::Bitmap> m_pCellImage;
    std::unique_ptr<gdip::Bitmap> m_pCurrentCellImage;
    int m_x = 0;
    int m_y = 0;
    bool m_bClosed = false;
    bool m_bOpen = false;      // shown by ShowConnTypeChooser: owns itself
    bool m_bDeleting = false;  // its own delete is under way
    CLifeToken m_life;         // asked after the choice was handed to the window
};
