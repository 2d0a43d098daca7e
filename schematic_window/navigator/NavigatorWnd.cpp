/*
 * Keeps the path of nested modules behind the strip, with the index of the current entry and that
 * of the first visible cell, and moves both as modules are entered, left or picked. Changes to the
 * path or the indexes are followed by KeepInside, which holds them in range, and then by a repaint
 * through Refresh unless the caller asked for no animation. Layout has to run before scrolling
 * makes sense, since it sets the cell size and the visible count. The static helpers supply the
 * texts and extents for painting.
 */
#include "schematic_window/navigator/NavigatorWnd.h"

#include <algorithm>
#include <cstdlib>

#include "model/Schematic.h"
#include "model/module/InstModule.h"

CNavigatorWnd::~CNavigatorWnd()
{
    // The modifier holds a pointer to this object, so the link is cut before the object goes away.
    if (m_pModifier)
        m_pModifier->AttachNavigator(nullptr);
}

void CNavigatorWnd::Attach(CSchematicModifier* modifier)
{
    if (modifier == m_pModifier)
        return;
    if (m_pModifier)
        m_pModifier->AttachNavigator(nullptr);
    m_pModifier = modifier;
    if (modifier) {
        modifier->AttachNavigator(this);
    } else {
        m_path.clear();
        SetPath(m_path, m_nCurrent);
    }
    Refresh(false);
}

void CNavigatorWnd::Layout(int clientWidth, int clientHeight)
{
    m_nCellHeight = clientHeight;
    m_nCellWidth = int(1.2 * clientHeight);
    // The extra one counts the cell cut off at the right: a client of 500 by 100 has cells 120
    // wide, 4 whole ones and a part, so 5.
    m_nVisibleCells = m_nCellWidth >= 1 ? clientWidth / m_nCellWidth + 1 : 0;
}

void CNavigatorWnd::KeepInside()
{
    // For an empty path both indexes become 0, so an index of 0 does not prove that an entry
    // exists.
    const int last = std::max(0, int(m_path.size()) - 1);
    m_nCurrent = std::clamp(m_nCurrent, 0, last);
    m_nFirstVisible = std::clamp(m_nFirstVisible, 0, last);
}

void CNavigatorWnd::SetPath(const std::vector<CInstModule*>& path, int current)
{
    if (&path != &m_path)
        m_path = path;
    m_nCurrent = current;
    // Puts the current entry in the last whole cell when it would not fit otherwise: with 5
    // counted cells and current 6, the first visible is 3 and the entry takes the fourth place.
    m_nFirstVisible = current >= m_nVisibleCells - 1 ? current - m_nVisibleCells + 2 : 0;
    KeepInside();
    Refresh(false);
}

void CNavigatorWnd::PushEntry(CInstModule* module, bool animated)
{
    if (m_path.empty()) {
        m_path.push_back(module);
    } else {
        const size_t next = size_t(m_nCurrent) + 1;
        if (next >= m_path.size()) {
            // Entering the module that already follows keeps the rest of the path; another one
            // replaces it. In A, B, C with A current, B leaves the path as it is, while D makes it
            // A, D.
            m_path.push_back(module);
        } else if (m_path[next] != module) {
            m_path.erase(m_path.begin() + long(next), m_path.end());
            m_path.push_back(module);
        }
        ++m_nCurrent;
    }
    KeepInside();
    if (!animated)
        return;
    if (m_nCurrent - m_nFirstVisible + 1 == m_nVisibleCells)
        ScrollOneCell(false);
    KeepInside();
    Refresh(false);
}

bool CNavigatorWnd::SelectIndex(int index, bool animated)
{
    if (m_path.empty() || index < 0 || index >= int(m_path.size()))
        return false;
    const int d = std::abs(m_nCurrent - index);
    m_nCurrent = index;
    if (!animated)
        return d != 0;
    // Just a step to an adjacent entry is animated; a longer jump moves the first visible index
    // directly.
    if (d == 1) {
        while (m_nCurrent - m_nFirstVisible >= m_nVisibleCells - 1)
            ScrollOneCell(false);
        while (m_nCurrent < m_nFirstVisible)
            ScrollOneCell(true);
    } else {
        while (m_nCurrent - m_nFirstVisible >= m_nVisibleCells - 1)
            ++m_nFirstVisible;
        while (m_nCurrent < m_nFirstVisible)
            --m_nFirstVisible;
    }
    KeepInside();
    Refresh(false);
    return d != 0;
}

void CNavigatorWnd::StepBack(bool animated)
{
    // The entries after the new current one stay in the path, which lets StepForward return to
    // them.
    m_nCurrent = std::max(0, m_nCurrent - 1);
    if (!animated)
        return;
    if (m_nCurrent < m_nFirstVisible)
        ScrollOneCell(true);
    KeepInside();
    Refresh(false);
}

bool CNavigatorWnd::StepForward()
{
    if (!SelectIndex(m_nCurrent + 1, true))
        return false;
    if (m_pModifier)
        m_pModifier->NavigateToPathIndex(m_nCurrent);
    return true;
}

void CNavigatorWnd::CutPath(int index)
{
    if (index <= 0 || index >= int(m_path.size()))
        return;
    m_path.erase(m_path.begin() + index, m_path.end());
    KeepInside();
    Refresh(false);
}

bool CNavigatorWnd::IsCurrentVisible() const
{
    return m_nCurrent >= m_nFirstVisible && m_nCurrent - m_nFirstVisible <= m_nVisibleCells;
}

void CNavigatorWnd::Refresh(bool onlyCurrent)
{
    if (onlyCurrent && !IsCurrentVisible())
        return;
    Render(onlyCurrent);
}


// ----- entries -----

CString CNavigatorWnd::GetEntryName(CInstModule* entry)
{
    return entry ? CSchItemRef(entry).GetCaption() : CString();
}

bool CNavigatorWnd::IsRootEntry(CInstModule* entry)
{
    return entry && entry->GetTopLevel() && !entry->GetParent();
}

bool CNavigatorWnd::IsEmptyEntry(CInstModule* entry)
{
    return entry && entry->GetSchematic() && entry->GetSchematic()->GetComponentCount() == 0;
}

gdip::RectF CNavigatorWnd::GetEntryExtent(CInstModule* entry)
{
    int right = 0, bottom = 0;
    if (entry && entry->GetSchematic())
        entry->GetSchematic()->GetExtent(right, bottom);
    // A margin of 5 squares and the minimum of 55 by 39 keep small or missing schematics from
    // being enlarged too far.
    return gdip::RectF(0.0f, 0.0f, float(std::max(right + 5, 55)), float(std::max(bottom + 5, 39)));
}

float CNavigatorWnd::GetPreviewScale(CInstModule* entry) const
{
    const gdip::RectF extent = GetEntryExtent(entry);
    const float s = std::min(float(m_nCellWidth) / extent.Width, float(m_nCellHeight) / extent.Height);
    return std::max(s, 0.00001f);
}

CString CNavigatorWnd::GetTabTitle(CInstModule* entry)
{
    return IsRootEntry(entry) ? CString("Top") : GetEntryName(entry);
}

CString CNavigatorWnd::GetShortcutLabel(CInstModule* entry) const
{
    if (!m_pModifier || !entry)
        return CString();
    for (const auto& [key, module] : m_pModifier->GetShortcuts()) {
        if (module.GetItem() != entry)
            continue;
        // Virtual key codes of the function keys start at 112 for F1, so 116 gives F5. Other keys
        // are passed over and the search goes on.
        const int f = key - 111;
        if (f >= 1 && f <= 24)
            return FormatString("F%d", f);
    }
    return CString();
}

CString CNavigatorWnd::GetEmptyNote() const
{
    if (m_path.size() != 1 || !IsEmptyEntry(m_path.front()) || m_nCellHeight <= 11 || m_nCellWidth <= 54)
        return CString();
    return CString(m_nCellWidth > 109 ? "<empty schematic>" : "<empty>");
}
