// CConnTypeChooser: the chooser of a retypable connector's type. It lays one cell per
// connector type out in groups, three cells a row (21 x 20 pixels each), marks the present
// type as current, follows the pointer with a hover cell and hands a chosen cell's type id to
// the schematic window's OnConnTypeChosen. This is the chooser's model: the pop-up around it
// (painting the cells, the focus and the capture) is left to a host window.
//
// Cells: an entry at (x, y) covers x + 1 to x + 21 horizontally and y + 1 to y + 20
// vertically, right and bottom edges excluded.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/graphics/GdipTypes.h"
#include "schematic_window/SchItemRef.h"

class CSchematicWnd;

class CConnTypeChooser {
public:
    struct Entry {
        CString name;
        BYTE current = 0;
        int x = 0;
        int y = 0;
    };

    // The entries ("Advanced Mode" on: 24 in four groups; off: 10 in three), the present
    // type of the connector made current ("Template" for a template connector, "Stream" for
    // a stream connector).
    CConnTypeChooser(CSchematicWnd* window, const CSchItemRef& item, int connIndex);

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

private:
    void Add(const char* name);
    void Break();

    CSchItemRef m_item;
    int m_connIndex = 0;
    std::vector<Entry> m_entries;
    CSchematicWnd* m_pSchematicWnd = nullptr;
    CString m_currentType;
    gdip::Rect m_hotRect{0, 0, 0, 0};
    int m_x = 0;
    int m_y = 0;
    bool m_bClosed = false;
};
