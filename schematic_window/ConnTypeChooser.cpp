/*
 * Builds a grid of connector type names, marks the one that applies to the connector at hand, and
 * turns pointer and key input into a choice. The constructor fixes the cell positions; sizing, hit
 * testing, hovering and pressing then all work from those stored positions. A press on a cell
 * changes the current name, closes the chooser and passes the matching type id to the schematic
 * window.
 */
#include "schematic_window/ConnTypeChooser.h"

#include <algorithm>

#include "engine/AppSettings.h"
#include "model/InstCustom.h"
#include "platform/window/Messages.h"
#include "schematic_window/SchematicWnd.h"
#include "symbols/ConnType.h"

CConnTypeChooser::CConnTypeChooser(CSchematicWnd* window, const CSchItemRef& item, int connIndex)
    : m_item(item), m_connIndex(connIndex), m_pSchematicWnd(window)
{
    for (const char* name : {"Template", "Float", "Int", "String", "Trigger", "Boolean"})
        Add(name);
    Break();
    for (const char* name : {"Stream", "Poly", "Mono"})
        Add(name);
    Break();
    Add("Midi");
    if (GetAppSettings().m_advancedMode) {
        for (const char* name : {"Bus", "Preset"})
            Add(name);
        Break();
        for (const char* name : {"View", "Area", "Graph", "Mouse", "Colour", "Pen", "Font", "StringFormat", "Bitmap"})
            Add(name);
    }

    // The present type; a template or stream connector shows its kind rather than the type it
    // took from its links.
    CString current = GetConnectorTypeName(ConnTypeIdToIndex(item.GetConnectorType(connIndex)));
    // Connector indexes run through the inputs first: with 3 inputs, index 5 is output 2. Template
    // is tested before stream, so a connector that is both shows as "Template".
    if (CInstCustom* component = item.GetItem()) {
        const int inputs = item.GetInputCount();
        const bool input = connIndex < inputs;
        const short k = short(input ? connIndex : connIndex - inputs);
        if (input ? component->IsInputTemplate(k) : component->IsOutputTemplate(k))
            current = "Template";
        else if (input ? component->IsInputStream(k) : component->IsOutputStream(k))
            current = "Stream";
    }
    MakeCurrent(current);
}

void CConnTypeChooser::Add(const char* name)
{
    Entry entry;
    entry.name = name;
    entry.x = m_x;
    entry.y = m_y;
    m_entries.push_back(entry);
    // Columns start at 0, 21 and 42; after the third the next entry wraps to a new row.
    if (m_x < 42) {
        m_x += 21;
    } else {
        m_x = 0;
        m_y += 20;
    }
}

void CConnTypeChooser::Break()
{
    // A part-filled row is ended as well (20 for the row, 5 for the gap); after a full row Add has
    // already moved down, so just the gap is added.
    if (m_x != 0) {
        m_x = 0;
        m_y += 25;
    } else {
        m_y += 5;
    }
}

gdip::Size CConnTypeChooser::GetSize() const
{
    int x = 0, y = 0;
    for (const Entry& entry : m_entries) {
        x = std::max(x, entry.x);
        y = std::max(y, entry.y);
    }
    // With the advanced cells the last one is at (42, 135), giving 66 x 158.
    return gdip::Size(x + 24, y + 23);
}

gdip::Point CConnTypeChooser::PlaceOnScreen(int x, int y, int screenWidth, int screenHeight) const
{
    const gdip::Size size = GetSize();
    // On a screen 1920 wide, a 66 wide chooser asked for at x = 1900 moves to 1854.
    if (y >= screenHeight - size.Height)
        y = screenHeight - size.Height;
    if (x >= screenWidth - size.Width)
        x = screenWidth - size.Width;
    return gdip::Point(x, y);
}

void CConnTypeChooser::MakeCurrent(const CString& name)
{
    // A name without a cell leaves no entry marked, yet still becomes the current type.
    for (Entry& entry : m_entries)
        entry.current = entry.name == name ? 1 : 0;
    m_currentType = name;
}

gdip::Rect CConnTypeChooser::CellRect(const Entry& entry)
{
    return gdip::Rect(entry.x + 1, entry.y + 1, 21, 20);
}

int CConnTypeChooser::HitEntry(int x, int y) const
{
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const gdip::Rect r = CellRect(m_entries[k]);
        if (x >= r.X && x < r.GetRight() && y >= r.Y && y < r.GetBottom())
            return int(k);
    }
    return -1;
}

bool CConnTypeChooser::Hover(int x, int y)
{
    const gdip::Size size = GetSize();
    if (x < 0 || y < 0 || x >= size.Width || y >= size.Height)
        return false;
    const gdip::Rect old = m_hotRect;
    const int hit = HitEntry(x, y);
    m_hotRect = hit >= 0 ? CellRect(m_entries[size_t(hit)]) : gdip::Rect(0, 0, 0, 0);
    return !m_hotRect.Equals(old);
}

bool CConnTypeChooser::Press(int x, int y)
{
    const gdip::Size size = GetSize();
    if (x < 0 || y < 0 || x >= size.Width || y >= size.Height) {
        m_bClosed = true;
        return true;
    }
    const int hit = HitEntry(x, y);
    if (hit < 0)
        return false;
    MakeCurrent(m_entries[size_t(hit)].name);
    // Closed before the window is told, so the handler already finds the chooser closed.
    m_bClosed = true;
    const int type = ConnTypeIndexToId(FindConnectorTypeName(m_currentType.c_str()));
    if (m_pSchematicWnd)
        m_pSchematicWnd->OnConnTypeChosen(m_item, m_connIndex, type);
    return true;
}

bool CConnTypeChooser::KeyDown(int vk)
{
    if (vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
        m_bClosed = true;
    // Once closed, the answer stays true for other keys too.
    return m_bClosed;
}
