// CNavigatorWnd: the module path observer of the schematic modifier. It keeps the path of
// modules from the root down, the current entry and the first entry in sight, lays the strip
// out in preview cells (1.2 times as wide as high) and names each cell: the module's caption
// ("Top" for the root), the function key the modifier stores it under, and the note of an
// empty schematic. It paints the strip into a picture of the client's size (SetClientSize):
// each cell a preview of its module's inside with its tab, the shortcut, a circle round the
// place of the next module and the frames; the current cell shades what the schematic window
// shows; scroll buttons at the ends; and it animates a scroll by one cell frame by frame. The
// window around it (creating it, copying the picture to the screen, mouse handling) is the
// host's: Render, ShowScrollFrame and LayoutStrip are the hooks a host overrides. The player
// attaches none.
//
// Every operation keeps the current and first visible indexes inside the path.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "schematic_window/modifier/SchematicModifier.h"


class CNavigatorWnd : public CSchNavigatorFace {
public:
    ~CNavigatorWnd() override;

    // Nothing when unchanged; the old modifier lets go, the new one (when not null) attaches
    // this navigator and hands over its path; detached, the path is emptied.
    void Attach(CSchematicModifier* modifier);

    // Cells for a client area of the size: height = client height, width = trunc(1.2 * height),
    // visible = client width / cell width + 1 (0 for cells under a pixel wide).
    void Layout(int clientWidth, int clientHeight);
    // Pictures of the client's size (strip and cells), then Layout.
    void SetClientSize(int clientWidth, int clientHeight);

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

    // ----- painting -----

    // The strip picture made anew: the cells (only the current one when asked), the shade of
    // the schematic window's view over the current cell. Nothing without pictures.
    void ComposeStrip(bool onlyCurrent);
    gdip::Bitmap* GetStripImage() const { return m_pStripImage.get(); }
    // Where the next module of the path lies in the preview of entry index (pixels of that
    // cell); empty for the last entry.
    gdip::RectF GetChildRect(int index) const;
    // The schematic window's view in the preview of the entry; empty without a modifier.
    gdip::RectF GetVisibleRegion(CInstModule* entry) const;
    // One cell at cell left x; child: GetChildRect of the entry.
    void DrawCell(gdip::Graphics* graphics, CInstModule* entry, int x, const gdip::RectF& child, bool current) const;
    void DrawEntryPreview(gdip::Graphics* graphics, CInstModule* entry, float x, float y, float w, float h) const;

    int GetCellWidth() const { return m_nCellWidth; }
    int GetCellHeight() const { return m_nCellHeight; }
    int GetVisibleCells() const { return m_nVisibleCells; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    CSchematicModifier* GetModifier() const { return m_pModifier; }

    // Counted by the default hooks.
    int m_repaints = 0;
    int m_scrolls = 0;
    int m_scrollFrames = 0;

protected:
    // The repaint (onlyCurrent: the current cell only): by default the strip picture is
    // composed; a host copies it to its client area.
    virtual void Render(bool onlyCurrent);
    // One animated scroll by a cell (back: towards the root): a picture of one cell more than
    // shown slides by a step that grows with the cell's area, frame by frame
    // (ShowScrollFrame, LayoutStrip after each), then the first visible index moves.
    virtual void ScrollOneCell(bool back);
    // A frame of the scroll animation: the picture at x in the client; by default drawn into
    // the strip picture.
    virtual void ShowScrollFrame(gdip::Bitmap& picture, int x);
    // The host's layout given an x offset during an animation (flag 1 once before it).
    virtual void LayoutStrip(int /*offset*/, int /*flag*/) {}

private:
    void KeepInside();
    void PaintCells(gdip::Graphics* target, bool onlyCurrent);
    void DrawChildIndicator(gdip::Graphics* graphics, const gdip::RectF& child, int cellLeft) const;
    void DrawScrollButton(gdip::Graphics* graphics, bool left) const;
    void DrawSeparator(gdip::Graphics* graphics, int cellLeft) const;

    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_nVisibleCells = 0;
    int m_nCurrent = 0;
    int m_nFirstVisible = 0;
    std::vector<CInstModule*> m_path;
    CSchematicModifier* m_pModifier = nullptr;
    std::unique_ptr<gdip::Bitmap> m_pStripImage;
    std::unique_ptr<gdip::Bitmap> m_pCellsImage;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
};
