// CSchematicModifier's renderers: background, world rectangle, grid and border, the current
// module drawn by itself, and over it the selection overlay with its operation buttons and
// connector labels. Every renderer takes a client rectangle, compares it with the world in
// schematic pixels and draws in client pixels. Brushes, pens and paths live for one call.
#include <cstdio>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Pen.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "schematic_window/tracker/SchSelectionTracker.h"

namespace {

// Colours are 0xAARRGGBB. Values with an alpha below FF blend with what is already on the surface,
// so the order of the drawing calls matters and painting such a shape twice gives a stronger tint.
const gdip::ARGB kOutsideColour = 0xFFD8D8D8;
const gdip::ARGB kPlainColour = 0xFFFFFFFF;
const gdip::ARGB kWorldColour = 0xFFC4C4C4;
const gdip::ARGB kGridColour = 0x40FFFFFF;
const gdip::ARGB kBorderColour = 0x32A4A4A4;
// Alpha 0x96 is 150 of 255, so a selected item still shows through its fill; the highlight fill
// below, at 0x46 or 70, covers much less.
const gdip::ARGB kSelectionFill = 0x964078FF;
const gdip::ARGB kHighlightFill = 0x46FFFFFF;
const gdip::ARGB kSelectionOutline = 0xFFFFFFFF;
const gdip::ARGB kHighlightOutline = 0xC84078FF;
const gdip::ARGB kGroupOutline = 0x64FFFFFF;
const gdip::ARGB kGreyedItem = 0x4B808080;
const gdip::ARGB kCountText = 0xC0FFFFFF;
const gdip::ARGB kTabFill = 0xAAFFFFFF;
const gdip::ARGB kIconColour = 0xFF404040;
const gdip::ARGB kIconWindowFill = 0xFFEBEBEB;
const gdip::ARGB kLabelTop = 0xC8D2D2D2;
const gdip::ARGB kLabelBottom = 0xC8E6E6E6;
const gdip::ARGB kLabelOutline = 0xFFC0C0C0;

// The world spans 255 x 255 grid squares.
constexpr float kWorldSquares = 255.0f;
// Rounded selection shapes have corner radius z: their arcs lie in squares of side 2z.
constexpr float kCorner = 2.0f;

// The module's draw calls take plain component pointers. The array keeps the order of the handles
// and owns nothing, so it is good for the one call it is built for.
CArrayT<CInstCustom*> ToArray(const std::vector<CSchItemRef>& items)
{
    CArrayT<CInstCustom*> array;
    for (const CSchItemRef& item : items)
        array.Add(item.GetItem());
    return array;
}

void FillRect(gdip::Graphics* graphics, const gdip::RectF& r, gdip::ARGB colour)
{
    gdip::SolidBrush brush{gdip::Color(colour)};
    graphics->FillRectangle(&brush, r);
}

}  // namespace

// ----- background, grid, border -----

void CSchematicModifier::DrawGrid(gdip::Graphics* graphics, const gdip::RectF& rect, float originX, float originY)
{
    // A zoom of zero would divide by zero below, and the loops would then never advance.
    const float s = GridZoom();
    if (s <= 0.0f)
        return;
    // Two pixels are added on all four sides, so the lines reach past the rectangle. A caller that
    // needs a sharp edge has to set a clip first.
    const float left = rect.X - 2, top = rect.Y - 2;
    const float right = left + rect.Width + 4, bottom = top + rect.Height + 4;
    gdip::Pen pen(gdip::Color(kGridColour), 1.0f);
    // Starts at the first grid line right of left. With s = 10, originX = 25 and left = 0, 25 / 10
    // truncates to 2, the next line is number 3, and 30 - 25 puts it at x = 5, followed by 15, 25
    // and so on. At the world's edge, with originX = 0 and left = -2, the quotient truncates to 0
    // and the first line is at 10, so square 0 gets no line of its own.
    for (float x = s * (float(int((originX + left) / s)) + 1) - originX; x <= right; x += s)
        graphics->DrawLine(&pen, x, top, x, bottom);
    for (float y = s * (float(int((originY + top) / s)) + 1) - originY; y <= bottom; y += s)
        graphics->DrawLine(&pen, left, y, right, y);
}

// The part of the client rectangle inside the world, filled and gridded.
void CSchematicModifier::FillWorld(gdip::Graphics* graphics, const gdip::RectF& rect, float originX, float originY)
{
    const float z = GridZoom();
    // Client to schematic pixels by adding the origin, cut to the world, then back. With z = 10
    // the world ends at 2550; a rectangle 800 wide at origin 2000 covers 2000 to 2800, is cut to
    // 2000 to 2550 and fills client pixels 0 to 550.
    gdip::RectF part(rect.X + originX, rect.Y + originY, rect.Width, rect.Height);
    if (!part.Intersect(gdip::RectF(0, 0, kWorldSquares * z, kWorldSquares * z)))
        return;
    part.Offset(-originX, -originY);
    FillRect(graphics, part, kWorldColour);
    DrawGrid(graphics, part, originX, originY);
}

// The band lies around the world and overlaps it by half a pixel. With z = 10, p is 19 and side is
// 2587: the band's outer edges are at -18.5 and 2568.5, its inner edges at 0.5 and 2549.5, next to
// the world's own 0 and 2550.
void CSchematicModifier::DrawWorldBorder(gdip::Graphics* graphics, float originX, float originY)
{
    const float z = GridZoom();
    const float p = 1.5f * z + 4;
    gdip::Pen pen(gdip::Color(kBorderColour), p);
    // A band p wide just inside the rectangle (0.5 - p, 0.5 - p, side, side), as an inset pen
    // draws it: the centred pen runs along the rectangle shrunk by p / 2.
    const float side = 2 * p + kWorldSquares * z - 1;
    graphics->DrawRectangle(&pen, 0.5f - p / 2 - originX, 0.5f - p / 2 - originY, side - p, side - p);
}

// The common way into the module's drawing for the renderers that follow the window's scroll
// position. Those that paint the whole view pass an empty `only` list and the selection as
// `except`, which leaves the selected items to DrawSelectionOverlay. Does nothing without a
// current module.
void CSchematicModifier::DrawModule(gdip::Graphics* graphics, const std::vector<CSchItemRef>& only,
                                    const std::vector<CSchItemRef>& except, bool filterLinks, gdip::RectF* clip,
                                    bool panelsAsConnectors, bool componentsFirst, bool noLinks)
{
    CInstModule* module = CurrentModule();
    if (!module)
        return;
    CGdipQualityGuard quality(graphics);
    module->DrawInsideAt(graphics, ToArray(only), ToArray(except), filterLinks, nullptr, clip, panelsAsConnectors,
                         componentsFirst, noLinks);
}

// Paints from back to front: outside colour, world with grid, border, module. The selection
// overlay is not part of it and has to be drawn afterwards. Without an engine the background is
// all that appears.
void CSchematicModifier::DrawBackgroundAndModule(gdip::Graphics* graphics, const gdip::RectF& rect, bool full)
{
    float ox = 0, oy = 0;
    GetScrollOrigin(ox, oy);
    FillRect(graphics, rect, m_plainView ? kPlainColour : kOutsideColour);
    // The plain view keeps its single white ground, so neither the world's fill nor its grid is
    // drawn there.
    if (!m_plainView && m_pWnd)
        FillWorld(graphics, rect, ox, oy);
    DrawWorldBorder(graphics, ox, oy);
    if (!m_pEngine)
        return;
    // Passed on as componentsFirst: for links to end up on top, the components have to be drawn
    // before them. The full drawing below does not use it.
    const bool linksOnTop = GetAppSettings().m_linksOnTop;
    if (full) {
        CGdipQualityGuard quality(graphics);
        CurrentModule()->DrawInsideFull(graphics);
    } else {
        // The selected items are left out because the overlay draws them itself, in two passes
        // with the translucent fill between them.
        DrawModule(graphics, {}, m_selection, true, nullptr, false, linksOnTop, false);
    }
}

// Draws at origin 0, 0 whatever the window's scroll position, so schematic and target pixels are
// the same and the surface must be 255 * z pixels wide and high to take the whole world. No
// overlay is drawn: with withSelection the selected items appear like the others, without it they
// are missing.
void CSchematicModifier::DrawWholeSchematic(gdip::Graphics* graphics, bool withSelection)
{
    CInstModule* module = CurrentModule();
    const float z = GridZoom();
    const gdip::RectF world(0, 0, kWorldSquares * z, kWorldSquares * z);
    FillRect(graphics, world, kWorldColour);
    DrawGrid(graphics, world, 0, 0);
    DrawWorldBorder(graphics, 0, 0);
    if (!module)
        return;
    CGdipQualityGuard quality(graphics);
    // A named empty list, because the conditional expression below needs two operands of one type
    // and cannot take a bare {}.
    const std::vector<CSchItemRef> none;
    module->DrawInside(graphics, z, 0, 0, CArrayT<CInstCustom*>(), ToArray(withSelection ? none : m_selection), false,
                       nullptr, nullptr, false, GetAppSettings().m_linksOnTop, false);
}

// Repaints the surroundings of one component: world background, the component, then the overlay.
// The outside colour and the border are not painted again, and in the plain view the ground is
// left as it is.
void CSchematicModifier::PaintComponentArea(gdip::Graphics* graphics, const gdip::RectF& rect,
                                            const CSchItemRef& item)
{
    float ox = 0, oy = 0;
    GetScrollOrigin(ox, oy);
    if (!m_plainView)
        FillWorld(graphics, rect, ox, oy);
    // A selected item is drawn by the overlay below; drawing it here too would paint it twice.
    if (!IsSelected(item)) {
        // A copy, since DrawModule takes the clip through a pointer to a non-const rectangle.
        gdip::RectF clip = rect;
        DrawModule(graphics, {item}, {}, false, &clip, false, GetAppSettings().m_linksOnTop, false);
    }
    DrawSelectionOverlay(graphics, rect, true, false, true);
}

// Repaints background, module and overlay in one call. The rectangle bounds the background fills
// and clips the overlay, but the module is drawn with no clip rectangle, so limiting that step is
// left to the graphics object's own clip.
void CSchematicModifier::RedrawArea(gdip::Graphics* graphics, const gdip::RectF& rect, bool showLabels)
{
    float ox = 0, oy = 0;
    GetScrollOrigin(ox, oy);
    FillRect(graphics, rect, kOutsideColour);
    FillWorld(graphics, rect, ox, oy);
    DrawWorldBorder(graphics, ox, oy);
    DrawModule(graphics, {}, m_selection, false, nullptr, false, GetAppSettings().m_linksOnTop, false);
    DrawSelectionOverlay(graphics, rect, true, false, showLabels);
}

void CSchematicModifier::DrawItemsPreview(gdip::Graphics* graphics, const std::vector<CSchItemRef>& items)
{
    // The renderers above pass an empty `only` list to get the whole module, so an empty preview
    // has to stop here.
    if (items.empty() || !m_pEngine)
        return;
    DrawModule(graphics, items, {}, true, nullptr, false, GetAppSettings().m_linksOnTop, false);
}

// ----- selection overlay -----

bool CSchematicModifier::AnyLinkJoinsSelection() const
{
    // Collects the links anew at each call, which is why the overlay asks once and keeps the
    // answer for all its items.
    return !CollectInternalLinks(m_selection).empty();
}

// The fill of one selected item (r in client pixels), keeping a shown panel visible, and the
// world's background again over a module's panel area.
void CSchematicModifier::DrawItemFill(gdip::Graphics* graphics, const CSchItemRef& item, const gdip::RectF& r,
                                      gdip::ARGB fill, bool squareFoot)
{
    // Works between the overlay's two item passes: the fill tints what the first pass drew, then
    // the background wipes the panel area so that the second pass can draw the panel on clean
    // ground.
    const float z = GetZoom();
    const bool panelShown = item.IsModule() && (item.IsModulePanelVisible() || item.LacksShownPanel());
    // The full-height column between the two connector strips, one square in from either side.
    // With z = 10 and an item from x = 100 to 180, it starts at 111, is 59 wide and ends at 170.
    const gdip::RectF panel(r.X + z + 1, r.Y, r.Width - 2 * z - 1, r.Height);
    // The clip set below must not outlive this fill, or the hole would also be cut out of whatever
    // is drawn next.
    const gdip::GraphicsState state = graphics->Save();
    if (panelShown) {
        gdip::GraphicsPath hole;
        GdipAddRoundRectPath(&hole, panel.X, panel.Y, panel.Width, panel.Height, z, false);
        graphics->SetClip(&hole, gdip::CombineModeExclude);
    }
    gdip::SolidBrush brush{gdip::Color(fill)};
    if (squareFoot)
        GdipFillRoundRectSquareCorner(graphics, &brush, r.X, r.Y, r.Width, r.Height, kCorner * z);
    else
        GdipFillRoundRectPath(graphics, &brush, r.X, r.Y, r.Width, r.Height, kCorner * z);
    graphics->Restore(state);
    if (!item.IsModule())
        return;
    gdip::RectF area = panel;
    if (!panelShown) {
        // The view rectangle is relative to the item, so the item's corner is added, and 2 * z + 1
        // more across. With z = 10, r.X = 100 and view.X = 5 the area starts at 126.
        const gdip::RectF view = item.GetPanelViewRect(z);
        area = gdip::RectF(r.X + view.X + 2 * z + 1, r.Y + view.Y, view.Width - 1, view.Height);
    }
    if (area.IsEmptyArea())
        return;
    // The clip is needed even though FillWorld gets the exact area: DrawGrid runs its lines two
    // pixels past the rectangle, and they would stick out over the fill. It also gives a shown
    // panel its rounded corners.
    const gdip::GraphicsState inner = graphics->Save();
    if (panelShown) {
        gdip::GraphicsPath clip;
        GdipAddRoundRectPath(&clip, panel.X, panel.Y, panel.Width, panel.Height, z, false);
        graphics->SetClip(&clip, gdip::CombineModeIntersect);
    } else {
        graphics->IntersectClip(area);
    }
    float ox = 0, oy = 0;
    GetScrollOrigin(ox, oy);
    FillWorld(graphics, area, ox, oy);
    graphics->Restore(inner);
}

// "x<n> " for a module with linked copies, "(<components>/<links>)" with the statistics.
void CSchematicModifier::DrawItemText(gdip::Graphics* graphics, const CSchItemRef& item, const gdip::RectF& r)
{
    // With three uses of the link id and a module of 12 components and 15 links the text is "x3
    // (12/15)". Without copies, and with statistics off or an empty module, there is no text and
    // nothing is drawn.
    const float z = GetZoom();
    const int copies = item.CountLinkIdUses();
    CString text;
    // Large enough for either part: two 32-bit numbers take at most 11 characters each, plus the
    // three signs.
    char buffer[64];
    if (copies > 1) {
        std::snprintf(buffer, sizeof buffer, "x%d ", copies);
        text += buffer;
    }
    if (GetAppSettings().m_showModuleStatistics && item.IsModule()) {
        int items = 0, links = 0;
        item.CountContents(items, links);
        if (items > 0) {
            std::snprintf(buffer, sizeof buffer, "(%d/%d)", items, links);
            text += buffer;
        }
    }
    if (text.IsEmpty())
        return;
    // The indent in squares. The width shrinks by the same amount, so the layout keeps the item's
    // right edge; the text sits at its bottom left.
    const float f = copies > 1 ? 3.0f : 1.25f;
    const gdip::RectF layout(r.X + f * z, r.Y, r.Width - f * z, r.Height);
    GdipDrawText(graphics, text, "Arial", z, kCountText, gdip::StringAlignmentNear, gdip::StringAlignmentFar, &layout,
                 gdip::FontStyleRegular, true);
}

// Layers the selection in a fixed order: items with their links, fills, the items again without
// links, then outlines, texts, buttons and panel feedback. The second item pass has to follow the
// fills, because DrawItemFill paints the world's background over panel areas and would hide a
// panel drawn before it.
void CSchematicModifier::DrawSelectionOverlay(gdip::Graphics* graphics, const gdip::RectF& rect, bool withLinks,
                                              bool modulesOnly, bool showLabels)
{
    if (m_selection.empty() || !m_pEngine)
        return;
    // The outline decides whether the repainted rectangle touches the overlay at all; the bounds
    // below place the dashed frame and the buttons.
    const gdip::RectF outline = SchematicRectToClient(GetSelectionOutline(true));
    if (!RectsOverlap(outline, rect))
        return;
    const float z = GetZoom();
    const gdip::RectF bounds = SchematicRectToClient(GetSelectionBounds(true));
    const bool joined = AnyLinkJoinsSelection();
    gdip::RectF clip = rect;

    // A single item can show the highlight colours and the resize grip. modulesOnly has no effect
    // in this branch.
    if (m_selection.size() == 1) {
        const CSchItemRef& item = m_selection[0];
        const gdip::RectF r = SchematicRectToClient(item.GetRect(z));
        const bool highlight = item.m_bHighlight != 0;
        DrawModule(graphics, m_selection, {}, true, &clip, true, false, false);
        // While m_bClearing is set, just the two item passes run, so the items appear without
        // fill, outline, text or buttons, as they look when not selected.
        if (!m_bClearing)
            DrawItemFill(graphics, item, r, highlight ? kHighlightFill : kSelectionFill, withLinks && !joined);
        DrawModule(graphics, m_selection, {}, true, &clip, false, false, true);
        if (!m_bClearing) {
            DrawItemText(graphics, item, r);
            gdip::Pen pen(gdip::Color(highlight ? kHighlightOutline : kSelectionOutline), z / 4);
            if (withLinks)
                GdipDrawRoundRectSquareCorner(graphics, &pen, r.X, r.Y, r.Width, r.Height, kCorner * z);
            else
                GdipDrawRoundRectPath(graphics, &pen, r.X, r.Y, r.Width, r.Height, kCorner * z);
            if (item.IsResizable() && withLinks) {
                // The grip: two short lines and a quarter arc in the corner square.
                const float g = z / 3;
                // The corner square of side 2 * z, inset by g. With z = 12, g is 4: for an item
                // ending at (100, 100) the square runs from 80 to 96 both ways, the lines stop at
                // 92 and the arc of radius 4 joins them.
                const gdip::RectF square(r.GetRight() - 2 * z + g, r.GetBottom() - 2 * z + g, 2 * z - 2 * g,
                                         2 * z - 2 * g);
                graphics->DrawLine(&pen, square.GetRight(), square.Y, square.GetRight(), square.GetBottom() - g);
                graphics->DrawLine(&pen, square.X, square.GetBottom(), square.GetRight() - g, square.GetBottom());
                graphics->DrawArc(&pen, square.GetRight() - 2 * g, square.GetBottom() - 2 * g, 2 * g, 2 * g, 0, 90);
            }
            DrawPanelEditFeedback(graphics, item);
        }
    } else {
        DrawModule(graphics, m_selection, {}, true, &clip, true, false, false);
        if (!m_bClearing) {
            // All fills come before the second item pass and all outlines after it, so where
            // selected items overlap, no fill covers a neighbour's final drawing.
            for (const CSchItemRef& item : m_selection) {
                if (!modulesOnly || item.IsModule())
                    DrawItemFill(graphics, item, SchematicRectToClient(item.GetRect(z)), kSelectionFill,
                                 withLinks && !joined);
            }
        }
        DrawModule(graphics, m_selection, {}, true, &clip, false, false, true);
        if (!m_bClearing) {
            gdip::Pen pen(gdip::Color(kSelectionOutline), z / 4);
            for (const CSchItemRef& item : m_selection) {
                if (modulesOnly && !item.IsModule())
                    continue;
                const gdip::RectF r = SchematicRectToClient(item.GetRect(z));
                GdipDrawRoundRectPath(graphics, &pen, r.X, r.Y, r.Width, r.Height, kCorner * z);
                DrawItemText(graphics, item, r);
                DrawPanelEditFeedback(graphics, item);
            }
        }
        // Drawn last, over the finished items, so that components which are not modules look
        // greyed while the modules keep their fill and outline.
        if (modulesOnly && withLinks) {
            gdip::SolidBrush grey{gdip::Color(kGreyedItem)};
            for (const CSchItemRef& item : m_selection) {
                if (item.IsModule())
                    continue;
                const gdip::RectF r = SchematicRectToClient(item.GetRect(z));
                GdipFillRoundRectPath(graphics, &grey, r.X, r.Y, r.Width, r.Height, kCorner * z);
            }
        }
    }
    if (m_bClearing)
        return;
    if (withLinks) {
        // A single item gets the dashed frame when a link joins the selection; several items get
        // it in any case.
        if (m_selection.size() > 1 || joined) {
            gdip::Pen dashed(gdip::Color(kGroupOutline), z / 4);
            dashed.SetDashStyle(gdip::DashStyleDash);
            GdipDrawRoundRectSquareCorner(graphics, &dashed, bounds.X, bounds.Y, bounds.Width, bounds.Height,
                                          kCorner * z);
        }
        if (showLabels && m_selection.size() == 1)
            DrawConnectorLabels(graphics);
        DrawOperationButtons(graphics, bounds);
    }
    // Comes last so that the panel objects' outlines lie over the buttons and labels, and does not
    // depend on withLinks.
    DrawWindowTrackerFeedback(graphics);
}

// ----- panel editing -----

void CSchematicModifier::DrawPanelEditFeedback(gdip::Graphics* graphics, const CSchItemRef& item)
{
    // A module whose panel is in edit mode shows its panel objects' outlines; the window's
    // tracker draws its own module's (with its selection) after the overlay.
    if (!item.IsModule() || item.IsPanelEditOff())
        return;
    if (m_pPanelTracker && m_pPanelTracker->GetModule() == item)
        return;
    // A tracker made for this one drawing, so the window's own tracker keeps its module and
    // selection.
    CSchSelectionTracker tracker;
    tracker.Reset(item);
    float x = 0, y = 0;
    GetScrollOrigin(x, y);
    tracker.DrawFeedback(graphics, GetZoom(), gdip::PointF(x, y));
}

// Counterpart of DrawPanelEditFeedback, which passes over the tracker's module: between them a
// selected module's panel outlines are drawn once. If the tracker's module is not selected, or its
// panel is not in edit mode, nothing is drawn.
void CSchematicModifier::DrawWindowTrackerFeedback(gdip::Graphics* graphics)
{
    if (!m_pPanelTracker)
        return;
    const CSchItemRef module = m_pPanelTracker->GetModule();
    if (!module.IsModule() || module.IsPanelEditOff() || !IsSelected(module))
        return;
    m_pPanelTracker->Attach(module);
    float x = 0, y = 0;
    GetScrollOrigin(x, y);
    m_pPanelTracker->DrawFeedback(graphics, GetZoom(), gdip::PointF(x, y));
}

// ----- operation buttons -----

void CSchematicModifier::DrawOperationButtons(gdip::Graphics* graphics, const gdip::RectF& bounds)
{
    // Builds a tab hanging from the bottom left of the selection and puts one icon on it for each
    // operation, in the order GetOperations returns them.
    const std::vector<short> ops = GetOperations();
    if (ops.empty())
        return;
    const float z = GetZoom();
    // Two squares for each button and one and a half to spare. With z = 10 and three operations
    // the tab is 75 wide and 22 high.
    const float w = z * (2 * float(ops.size()) + 1.5f);
    const float h = 2 * (z + 1);
    const float left = bounds.X, top = bounds.GetBottom(), bottom = top + h;
    gdip::GraphicsPath tab;
    tab.AddLine(left, top, left + w, top);
    // Where the selection is at least as wide as the tab, the tab's right side curves in below it.
    // With left = 0, top = 100, w = 75 and h = 22 the arc runs from (75, 100) to (53, 122).
    if (w <= bounds.Width) {
        // A quarter circle of radius h from the selection's bottom edge down to the tab's bottom.
        tab.AddArc(left + w - 2 * h, top - h, 2 * h, 2 * h, 0, 90);
    } else {
        // A wider tab sticks out past the selection, so its free upper right corner is rounded
        // too. The path joins each arc to the point before it with a straight line, which supplies
        // the right and bottom sides; CloseFigure adds the left one.
        tab.AddArc(left + w - 2 * z, top, 2 * z, 2 * z, 270, 90);
        tab.AddArc(left + w - 2 * z, bottom - 2 * z, 2 * z, 2 * z, 0, 90);
    }
    tab.AddArc(left, bottom - 2 * z, 2 * z, 2 * z, 90, 90);
    tab.CloseFigure();
    CGdipQualityGuard quality(graphics);
    gdip::SolidBrush fill{gdip::Color(kTabFill)};
    graphics->FillPath(&fill, &tab);
    // The first selected item decides the tab's outline colour, for a group as well.
    const bool highlight = !m_selection.empty() && m_selection[0].m_bHighlight;
    gdip::Pen outline(gdip::Color(highlight ? kHighlightOutline : kSelectionOutline), z / 4);
    graphics->DrawPath(&outline, &tab);
    gdip::Pen iconPen(gdip::Color(kIconColour), 0.2f * z);
    for (size_t i = 0; i < ops.size(); ++i)
        DrawOperationIcon(graphics, ops[i], GetOperationButtonRect(bounds, int(i)), &iconPen);
}

void CSchematicModifier::DrawOperationIcon(gdip::Graphics* graphics, int code, const gdip::RectF& button,
                                           const gdip::Pen* pen)
{
    // Icons fill the middle half of the button. A button 20 wide at x = 100 gives q = 5, r from
    // 105 to 115 and cx = 110, and the shapes below are sized in fractions of q, so they scale
    // with the zoom.
    const float q = button.Width / 4;
    const gdip::RectF r(button.X + q, button.Y + q, button.Width - 2 * q, button.Height - 2 * q);
    const float cx = r.X + r.Width / 2, cy = r.Y + r.Height / 2;
    const float z = GetZoom();
    // Letters are centred in the whole button, not in r, because they may need more than its
    // middle half.
    auto letters = [&](const char* text) {
        GdipDrawText(graphics, text, "Arial", 1.1f * z * 0.6f, kIconColour, gdip::StringAlignmentCenter,
                     gdip::StringAlignmentCenter, &button, gdip::FontStyleRegular, true);
    };
    switch (code) {
    case kOpDelete:
        graphics->DrawLine(pen, r.X, r.Y, r.GetRight(), r.GetBottom());
        graphics->DrawLine(pen, r.GetRight(), r.Y, r.X, r.GetBottom());
        break;
    case kOpSetName:
        graphics->DrawLine(pen, cx, r.Y, cx, r.GetBottom());
        graphics->DrawLine(pen, cx - q / 2, r.Y, cx + q / 2, r.Y);
        graphics->DrawLine(pen, cx - q / 2, r.GetBottom(), cx + q / 2, r.GetBottom());
        break;
    case kOpMoveIntoModule: {
        graphics->DrawRectangle(pen, cx, cy, r.GetRight() - cx, r.GetBottom() - cy);
        gdip::GraphicsPath arrow;
        arrow.AddLine(r.X, r.Y, cx + q / 2, cy + q / 2);
        graphics->DrawPath(pen, &arrow);
        graphics->DrawLine(pen, cx + q / 2, cy + q / 2, cx + q / 2, cy - q / 4);
        graphics->DrawLine(pen, cx + q / 2, cy + q / 2, cx - q / 4, cy + q / 2);
        break;
    }
    case kOpMakeModule:
        GdipDrawRoundRectPath(graphics, pen, r.X, r.Y, r.Width, r.Height, q / 2);
        break;
    case kOpLinkSelected:
        graphics->DrawEllipse(pen, r.X, r.Y, q / 1.5f, q / 1.5f);
        graphics->DrawEllipse(pen, r.GetRight() - q / 1.5f, r.GetBottom() - q / 1.5f, q / 1.5f, q / 1.5f);
        graphics->DrawLine(pen, r.X + q / 1.5f, r.Y + q / 1.5f, r.GetRight() - q / 1.5f, r.GetBottom() - q / 1.5f);
        break;
    case kOpAddToToolbox:
        graphics->DrawLine(pen, cx, r.Y, cx, r.GetBottom());
        graphics->DrawLine(pen, r.X, cy, r.GetRight(), cy);
        break;
    case kOpToggleEditPanel:
        graphics->DrawRectangle(pen, r);
        // Angles run clockwise from the right, so 135 with a sweep of 270 goes over the top and
        // leaves a quarter open at the bottom, like a knob's scale.
        graphics->DrawArc(pen, cx - q / 2, cy - q / 2, q, q, 135, 270);
        graphics->DrawArc(pen, cx - q / 4, cy - q / 4, q / 2, q / 2, 200, 60);
        break;
    case kOpToggleShowInParent:
        graphics->DrawEllipse(pen, r.X, r.Y, r.Width, r.Height / 2);
        graphics->DrawEllipse(pen, r.X, cy, r.Width, r.Height / 2);
        graphics->DrawLine(pen, cx, r.Y, cx, r.GetBottom());
        break;
    case kOpProperties:
    case kOpToggleFrontPanel: {
        // An eighth of the button, so the light plate reaches past the outline at a quarter: 102.5
        // to 117.5 behind 105 to 115 for the button above.
        const float inset = button.Width * 0.125f;
        gdip::SolidBrush light{gdip::Color(kIconWindowFill)};
        GdipFillRoundRectPath(graphics, &light, button.X + inset, button.Y + inset, button.Width - 2 * inset,
                              button.Height - 2 * inset, q / 2);
        GdipDrawRoundRectPath(graphics, pen, r.X, r.Y, r.Width, r.Height, q / 2);
        gdip::GraphicsPath dial;
        // The half circle ends at its right; the path then joins that point to the centre, from
        // where the needle goes up and to the right.
        dial.AddArc(cx - q / 2, cy - q / 2, q, q, 180, 180);
        dial.AddLine(cx, cy, cx + q / 3, cy - q / 3);
        graphics->DrawPath(pen, &dial);
        break;
    }
    case kOpCreateVst:
        letters("VS");
        break;
    case kOpCreateVstOrVsti:
        letters("VST");
        break;
    case kOpToggleAutoSync:
        // Two arcs of 140 degrees, from 200 to 340 and from 20 to 160, leave gaps of 40 degrees at
        // the right and left, where the arrow strokes go.
        graphics->DrawArc(pen, r, 200, 140);
        graphics->DrawArc(pen, r, 20, 140);
        graphics->DrawLine(pen, r.GetRight(), cy, r.GetRight() - q / 3, cy - q / 3);
        graphics->DrawLine(pen, r.X, cy, r.X + q / 3, cy + q / 3);
        break;
    case kOpToggleMinimize: {
        gdip::SolidBrush light{gdip::Color(kIconWindowFill)};
        graphics->FillRectangle(&light, r);
        graphics->DrawRectangle(pen, r);
        graphics->DrawLine(pen, r.X, r.Y + q / 2, r.GetRight(), r.Y + q / 2);
        gdip::SolidBrush dark{gdip::Color(kIconColour)};
        const gdip::PointF triangle[3] = {{cx - q / 2, cy}, {cx + q / 2, cy}, {cx, cy + q / 2}};
        graphics->FillPolygon(&dark, triangle, 3);
        break;
    }
    case kOpCreateStandalone:
        letters("EXE");
        break;
    // An unknown code draws no icon, but its place on the tab stays, since the width counts all
    // operations.
    default:
        break;
    }
}

// ----- connector labels -----

void CSchematicModifier::DrawConnectorLabels(gdip::Graphics* graphics)
{
    if (m_selection.size() != 1)
        return;
    const CSchItemRef& item = m_selection[0];
    const float z = GetZoom();
    CGdipQualityGuard quality(graphics);
    gdip::Pen pen(gdip::Color(kLabelOutline), 0.1f * z);
    // Runs through the inputs and then the outputs in one numbering; a connector with an empty
    // label is left out.
    for (int k = 0; k < item.GetConnectorCount(); ++k) {
        const CString text = item.GetConnectorLabel(k);
        if (text.IsEmpty())
            continue;
        const gdip::RectF box = SchematicRectToClient(GetConnectorLabelBox(item, k));
        const float radius = box.Height / 2;
        const bool input = item.IsInputIndex(k);
        // The rounded end away from the connector, the straight end open where it meets it.
        gdip::GraphicsPath outline;
        if (input) {
            outline.AddLine(box.GetRight(), box.Y, box.X + radius, box.Y);
            // The sweep is negative to go from the top round the left side to the bottom. For a
            // box at (50, 20), 40 wide and 10 high, the arc leads from (55, 20) through (50, 25)
            // to (55, 30), where the next line starts. The output case mirrors this with a
            // positive sweep.
            outline.AddArc(box.X, box.Y, 2 * radius, box.Height, 270, -180);
            outline.AddLine(box.X + radius, box.GetBottom(), box.GetRight(), box.GetBottom());
        } else {
            outline.AddLine(box.X, box.Y, box.GetRight() - radius, box.Y);
            outline.AddArc(box.GetRight() - 2 * radius, box.Y, 2 * radius, box.Height, 270, 180);
            outline.AddLine(box.GetRight() - radius, box.GetBottom(), box.X, box.GetBottom());
        }
        // At 270 degrees the gradient runs upwards, so the first colour lies at the bottom edge
        // and the second at the top.
        gdip::LinearGradientBrush gradient(box, gdip::Color(kLabelTop), gdip::Color(kLabelBottom), 270.0f);
        // Filling closes the open figure by itself, while DrawPath leaves the straight end without
        // a line.
        graphics->FillPath(&gradient, &outline);
        graphics->DrawPath(&pen, &outline);
        const gdip::RectF layout(box.X, box.Y + z / 7, box.Width, box.Height);
        GdipDrawText(graphics, text, "Arial", 1.1f * z, kIconColour, gdip::StringAlignmentCenter,
                     gdip::StringAlignmentCenter, &layout, gdip::FontStyleRegular, true);
    }
}
