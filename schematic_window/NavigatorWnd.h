// CNavigatorWnd: the module path observer of the schematic modifier. It keeps the path of
// modules from the root down, the current entry and the first entry in sight, lays the strip
// out in preview cells (1.2 times as wide as high) and names each cell: the module's caption
// ("Top" for the root), the function key the modifier stores it under, and the note of an
// empty schematic. The window around it (painting the previews, mouse handling, the scroll
// animation's frames) is the host's: Repaint and Layout are the hooks a host overrides. The
// player attaches none.
//
// Every operation keeps the current and first visible indexes inside the path.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/graphics/GdipTypes.h"
#include "schematic_window/SchematicModifier.h"

class CNavigatorWnd : public CSchNavigatorFace {
public:
    ~CNavigatorWnd() override;

    // Nothing when unchanged; the old modifier lets go, the new one (when not null) attaches
    // this navigator and hands over its path; detached, the path is emptied.
    void Attach(CSchematicModifier* modifier);

    // Cells for a client area of the size: height = client height, width = trunc(1.2 * height),
    // visible = client width / cell width + 1 (0 for cells under a pixel wide).
    void Layout(int clientWidth, int clientHeight);

    // ----- the modifier's face -----

    void SetModifier(CSchematicModifier* modifier) override { m_pModifier = modifier; }
    void SetPath(const std::vector<CInstModule*>& path, int current) override;
    void PushModule(CInstModule* module) override { PushEntry(module, true); }
    const std::vector<CInstModule*>& GetPath() const override { return m_path; }
    int GetCurrentIndex() const override { return m_nCurrent; }
    bool SelectIndex(int index, bool animated) override;
    bool StepForward() override;
    bool IsCurrentVisible() const override;
    void Repaint() override { Refresh(false); }
    void CutPath(int index) override;
    void StepBack(bool animated) override;
    void Refresh(bool onlyCurrent) override;

    void PushEntry(CInstModule* module, bool animated);

    // ----- entries -----

    static CString GetEntryName(CInstModule* entry);
    static bool IsRootEntry(CInstModule* entry);
    static bool IsEmptyEntry(CInstModule* entry);
    // (0, 0, max(right extent + 5, 55), max(bottom extent + 5, 39)) in grid squares.
    static gdip::RectF GetEntryExtent(CInstModule* entry);
    float GetPreviewScale(CInstModule* entry) const;
    // The title on an entry's tab: "Top" for the root, else its name.
    static CString GetTabTitle(CInstModule* entry);
    // "F1" to "F24" when the modifier stores the entry under a function key; else empty.
    CString GetShortcutLabel(CInstModule* entry) const;
    // The note of a one-entry path whose module is empty, for the cell size: "<empty
    // schematic>", "<empty>" or nothing.
    CString GetEmptyNote() const;

    int GetCellWidth() const { return m_nCellWidth; }
    int GetCellHeight() const { return m_nCellHeight; }
    int GetVisibleCells() const { return m_nVisibleCells; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    CSchematicModifier* GetModifier() const { return m_pModifier; }

    // Counted by the default hooks.
    int m_repaints = 0;
    int m_scrolls = 0;

protected:
    // The host's repaint (onlyCurrent: the current cell only).
    virtual void Render(bool /*onlyCurrent*/) { ++m_repaints; }
    // One animated scroll by a cell (back: towards the root); the first visible index moves.
    virtual void ScrollOneCell(bool back);

private:
    void KeepInside();

    BYTE m_bNotDragging = 1;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_nVisibleCells = 0;
    int m_nCurrent = 0;
    int m_nFirstVisible = 0;
    std::vector<CInstModule*> m_path;
    CSchematicModifier* m_pModifier = nullptr;
};
