// CSchematicWnd: the pointer gestures that edit the shown module. A press on an output
// connector (or on an input with links, picking up its newest link) drags a link; a press on
// an item outside its edit area selects it and drags the selection; a press on empty space
// starts a rubber band. Every change is an edit action through ApplyAction. With editing off
// (the player) none of these runs: the press goes to the panel controls only. GUI thread only.
#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "model/Schematic.h"
#include "model/module/InstModule.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/ConnTypeChooser.h"
#include "schematic_window/window/SchematicWnd.h"

namespace {

// The schematic's extent in grid squares.
const float kSchematicSquares = 255.0f;

std::vector<CSchPointF> ToPointList(const std::vector<gdip::PointF>& points)
{
    std::vector<CSchPointF> list;
    for (const gdip::PointF& p : points)
        list.push_back(CSchPointF{p.X, p.Y});
    return list;
}

// The connector (the item's index space) is the pin whose type the chooser sets: an input the
// component reports as a module output, or an output it reports as a module input.
bool IsRetypablePinConnector(const CSchItemRef& item, int connector)
{
    CInstCustom* component = item.GetItem();
    if (!component || connector < 0)
        return false;
    // Connectors are numbered with the inputs first and the outputs after them. With 3 inputs,
    // connector 4 is output 1, which is why the input count is taken off below.
    if (item.IsInputIndex(connector))
        return component->IsModuleOutput(connector);
    if (item.IsOutputIndex(connector))
        return component->IsModuleInput(connector - item.GetInputCount());
    return false;
}

}  // namespace

// ----- points and keys -----

bool CSchematicWnd::ShiftHeld(UINT flags)
{
    // The key state is asked as well because some calls carry no mouse flags, such as the one
    // BeginLinkDrag makes with 0. A negative state means the key is down.
    return (flags & MK_SHIFT) != 0 || gui::GetKeyState(VK_SHIFT) < 0;
}

bool CSchematicWnd::CtrlHeld(UINT flags)
{
    return (flags & MK_CONTROL) != 0 || gui::GetKeyState(VK_CONTROL) < 0;
}

CRect CSchematicWnd::SpannedRect(CPoint a, CPoint b)
{
    // A drag may run up or to the left, so the corners are sorted: (50, 10) and (20, 40) give left
    // 20, top 10, right 50, bottom 40.
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

CPoint CSchematicWnd::ClampDragPoint(CPoint point) const
{
    const float zoom = m_modifier.GetZoom();
    // Only the width and height of these bounds are used. Before m_draggedItems is filled, the
    // selection stands in for it.
    const gdip::RectF bounds = m_modifier.GetItemsBounds(m_draggedItems.empty() ? m_modifier.GetSelection()
                                                                                 : m_draggedItems,
                                                         false, false);
    // The top-left the selection would take at this point, in schematic pixels. The bounds
    // are where the selection stands now; the hot spot was taken from where it stood at the
    // press, so the placement is measured from the press.
    gdip::PointF tl = ToSchematic(CPoint(point.x - m_dragHotSpot.x, point.y - m_dragHotSpot.y));
    // At zoom 10 the limit is 2550, so a selection 100 wide can have its left edge at 2450 at
    // most. The lower bound is applied last: a selection larger than the schematic ends up at 0,
    // not at a negative place.
    const float limit = kSchematicSquares * zoom;
    tl.X = std::max(0.0f, std::min(tl.X, limit - bounds.Width));
    tl.Y = std::max(0.0f, std::min(tl.Y, limit - bounds.Height));
    const gdip::PointF c = m_modifier.SchematicToClientF(tl.X, tl.Y);
    // The hot spot is added back, so the result is a pointer position that can be compared with
    // m_pressPoint and m_lastDragPoint, not the corner of the selection.
    return CPoint(int(std::lround(c.X)) + m_dragHotSpot.x, int(std::lround(c.Y)) + m_dragHotSpot.y);
}

CPoint CSchematicWnd::SnapToGrid(CPoint point) const
{
    const float zoom = m_modifier.GetZoom();
    // The zoom is the divisor below.
    if (zoom <= 0.0f)
        return point;
    const gdip::PointF s = ToSchematic(point);
    // Rounds to the nearest grid line: at zoom 20, 47 gives 2.35 and so 40, while 51 gives 2.55
    // and so 60.
    const gdip::PointF c = m_modifier.SchematicToClientF(std::round(s.X / zoom) * zoom, std::round(s.Y / zoom) * zoom);
    const gdip::PointF far = m_modifier.SchematicToClientF(kSchematicSquares * zoom, kSchematicSquares * zoom);
    const CRect client = ClientRect();
    const int maxX = std::min(client.Width(), int(std::lround(far.X)));
    const int maxY = std::min(client.Height(), int(std::lround(far.Y)));
    // The limit is the nearer of the client edge and the schematic's far edge, and never below 0.
    // A point held at the client edge may therefore lie off the grid.
    return CPoint(std::max(0, std::min(int(std::lround(c.X)), maxX)), std::max(0, std::min(int(std::lround(c.Y)), maxY)));
}

// ----- press -----

bool CSchematicWnd::BeginEditGesture(UINT flags, CPoint point)
{
    // Every gesture here changes the design or its selection.
    if (!m_bAllowEdit)
        return false;
    const bool shift = ShiftHeld(flags);
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    const CSchItemRef item = ItemAt(point);
    if (!item.IsNull()) {
        // The resize grip wins over the connectors: where they overlap, the press must start a
        // resize and not a link.
        if (!item.HitResizeGrip(s.X, s.Y, zoom)) {
            const int connector = item.HitConnector(int(s.X), int(s.Y), zoom);
            if (connector >= 0 && item.IsOutputIndex(connector)) {
                const gdip::PointF c = m_modifier.SchematicToClientF(item.GetConnectorCentre(connector, zoom).X,
                                                                     item.GetConnectorCentre(connector, zoom).Y);
                // The line starts at the connector's centre and not at the pressed pixel, so that
                // the hit test at release finds this connector again.
                BeginLinkDrag(CPoint(int(std::lround(c.X)), int(std::lround(c.Y))), point);
                return true;
            }
            if (connector >= 0 && item.IsInputIndex(connector) && item.IsInputLinked(connector)) {
                // The input's newest link is picked up: the drag runs from its output end and
                // keeps the input to complete against.
                const CSchLinkRef newest(item.GetLastInputLink(connector));
                if (!newest.IsNull()) {
                    const gdip::PointF from = newest.GetStartPoint(zoom);
                    const gdip::PointF c = m_modifier.SchematicToClientF(from.X, from.Y);
                    // Set before BeginLinkDrag, because that call runs the first move at once and
                    // the move already compares its target with the picked input.
                    m_pickedItem = item;
                    m_pickedInput = connector;
                    BeginLinkDrag(CPoint(int(std::lround(c.X)), int(std::lround(c.Y))), point);
                    return true;
                }
            }
        }
        // A press on the frame of a panel edited in place belongs to the panel's tracker.
        if (BeginTrackerGesture(flags, point, item))
            return true;
        // A link lying over an unselected item takes the press. Once the item is selected it wins,
        // so it can be dragged from under its links.
        if (!item.HitResizeGrip(s.X, s.Y, zoom) && !m_modifier.IsSelected(item) && PressOnLink(flags, point))
            return true;
        // Resizing needs the item to be the whole selection, since the move and release steps work
        // on the single selected item.
        if (item.HitResizeGrip(s.X, s.Y, zoom) && m_modifier.GetSelection().size() == 1 &&
            m_modifier.IsSelected(item) && !InEditArea(item, point)) {
            RedrawNow();
            RebuildBackBuffer();
            SetCapture();
            m_bResizing = true;
            // The rectangle at the press is the "before" state of the resize action built at
            // release. The last point starts snapped, because the moves compare snapped points.
            m_resizeStart = item.GetRect(zoom);
            m_lastResizePoint = SnapToGrid(point);
            return true;
        }
        // False leaves the press unconsumed, and the selection has not been changed yet.
        if (InEditArea(item, point))
            return false;
        if (item.GetCaptionBox(this, zoom).Contains(s.X, s.Y)) {
            // A caption opens its editor; an empty one only with Ctrl (it is then a name to give).
            const bool ctrl = CtrlHeld(flags);
            if (item.GetCaption().IsEmpty() && !ctrl)
                return false;
            m_captionHover = item;
            BeginLabelEdit();
            return true;
        }
        // An item that is already selected and pressed without Shift changes nothing here, so a
        // selection of several items survives the press and can be dragged as a whole.
        if (shift) {
            m_modifier.ToggleSelected(item);
            RedrawNow();
        } else if (!m_modifier.IsSelected(item)) {
            m_modifier.ClearSelection(true);
            m_modifier.SetSelected(item, true);
            RedrawNow();
        }
        // Tested after the selection step because the toggle works on the selection, which has to
        // contain this item first.
        if (item.HitPropertiesButton(s.X, s.Y, zoom)) {
            PressOnPropertiesButton(flags, item);
            return true;
        }
        // Shift may just have taken the item out of the selection; the press is then used up, but
        // there is nothing to drag.
        if (!m_modifier.IsSelected(item))
            return true;
        // Must be filled before BeginDragDrop, which measures the hot spot from the bounds of
        // these items. Auto link is looked for only when a single item is dragged.
        m_draggedItems = m_modifier.GetSelection();
        if (m_draggedItems.size() == 1)
            UpdateAutoLink();
        BeginDragDrop(point);
        return true;
    }
    if (PressOnLink(flags, point))
        return true;
    // With Shift the selection stays and goes into the rubber band's snapshot, so the band starts
    // from it.
    if (!shift && m_modifier.HasSelection()) {
        m_modifier.ClearSelection(true);
        RedrawNow();
    }
    BeginRubberBand();
    return true;
}

void CSchematicWnd::PressOnPropertiesButton(UINT flags, const CSchItemRef& item)
{
    RebuildBackBuffer();
    const bool ctrl = CtrlHeld(flags);
    if (ctrl) {
        // Shown: the pin flips; not shown: they open pinned, and a double click keeps them so.
        if (item.IsPropertiesShown()) {
            m_modifier.SetKeepPropertiesOpen(!item.IsKeepPropertiesOpen());
        } else {
            m_modifier.ToggleSelectedProperties();
            m_modifier.SetKeepPropertiesOpen(true);
            // Arms EditDoubleClick: the second click of a double click then pins the properties
            // open instead of acting on the item. Without Ctrl it is armed only if the toggle has
            // opened them.
            m_bPropertiesClick = true;
        }
    } else {
        m_modifier.ToggleSelectedProperties();
        m_bPropertiesClick = item.IsPropertiesShown();
    }
    RedrawNow();
    m_modifier.RefreshNavigator(true);
}

bool CSchematicWnd::PressOnLink(UINT flags, CPoint point)
{
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    // The cast relies on the current module reference holding a module or nothing. With no module
    // or no schematic the press is reported as not on a link.
    CInstModule* module = static_cast<CInstModule*>(m_modifier.GetCurrentModuleRef().GetItem());
    CSchematic* schematic = module ? module->GetSchematic() : nullptr;
    if (!schematic)
        return false;
    CSchLinkRef found;
    // The reach grows with the zoom but keeps a base of 4 pixels: 6 at zoom 16, 8 at zoom 32.
    const float tolerance = zoom / 8.0f + 4.0f;
    // Runs from the highest index down and stops at the first hit, so among overlapping links the
    // one later in the list is taken.
    for (int k = schematic->GetLinkCount() - 1; k >= 0 && found.IsNull(); --k) {
        const CSchLinkRef link(schematic->GetLink(k));
        if (link.HitTest(s.X, s.Y, tolerance, zoom))
            found = link;
    }
    if (found.IsNull())
        return false;
    const bool ctrl = CtrlHeld(flags);
    const bool shift = ShiftHeld(flags);
    if (ctrl) {
        // The ends are copied out first, and the hover reference is dropped before the action, so
        // that it doesn't outlive the link being deleted.
        const CSchLinkCandidate ends = found.GetLinkCandidate();
        m_linkHover = CSchLinkRef();
        ApplyAction(new CSchDeleteLinkAction(&m_modifier, ends.m_from, ends.m_to, ends.m_fromIndex, ends.m_toIndex));
        m_modifier.RedrawViewsExcept(this);
        RedrawNow();
        m_modifier.RefreshNavigator(true);
        return true;
    }
    if (shift) {
        // The empty list is the state after the action: the link loses its bends. A link without
        // bends records nothing, but the press is still used up.
        if (found.HasBendPoints())
            ApplyAction(new CSchSetLinkPointsAction(&m_modifier, found.GetLink(), ToPointList(found.GetBendPoints(zoom)),
                                                    {}));
        RedrawNow();
        return true;
    }
    // A bend: the point near the press moves, or a new one is put on the grid there.
    SetCapture();
    m_modifier.ClearSelection(true);
    RedrawNow();
    m_bLinkBend = true;
    m_bentLink = found;
    // Taken before InsertBendPoint can change the link, as this list is the "before" state of the
    // action that EndEditGesture records.
    m_bendBefore = ToPointList(found.GetBendPoints(zoom));
    m_bendIndex = -1;
    const std::vector<gdip::PointF> points = found.GetBendPoints(zoom);
    for (size_t k = 0; k < points.size() && m_bendIndex < 0; ++k) {
        // A bend is caught within half a square on each axis, so within 10 pixels at zoom 20; the
        // first one that fits is moved.
        if (std::fabs(points[k].X - s.X) <= zoom / 2.0f && std::fabs(points[k].Y - s.Y) <= zoom / 2.0f)
            m_bendIndex = int(k);
    }
    // No bend was near, so one is inserted at the closest grid crossing, and its index becomes the
    // one the moves drag.
    if (m_bendIndex < 0)
        m_bendIndex = found.InsertBendPoint(std::round(s.X / zoom) * zoom, std::round(s.Y / zoom) * zoom, zoom);
    return true;
}

void CSchematicWnd::BeginRubberBand()
{
    SetCapture();
    m_bRubberBand = true;
    // Each move starts again from this snapshot. The empty rectangle also tells EditRightPress
    // that the band has not been drawn yet, so a right press can still turn it into a pan.
    m_selectionSnapshot = m_modifier.GetSelection();
    m_holder = CSchItemRef();
    m_rubberBand.SetRectEmpty();
}

void CSchematicWnd::SelectInRubberBand(UINT flags, CPoint point)
{
    m_rubberBand = SpannedRect(m_pressPoint, point);
    const gdip::PointF a = ToSchematic(m_rubberBand.TopLeft());
    const gdip::PointF b = ToSchematic(m_rubberBand.BottomRight());
    const CRect band(int(std::lround(a.X)), int(std::lround(a.Y)), int(std::lround(b.X)), int(std::lround(b.Y)));
    // Writes through the returned reference. Going back to the snapshot on every move lets items
    // that the shrinking band has left drop out again.
    m_modifier.GetSelection() = m_selectionSnapshot;
    if (GetAppSettings().m_dragSelectEnclose)
        m_modifier.SelectInRectEnclosed(band, ShiftHeld(flags));
    else
        m_modifier.SelectInRectTouched(band, ShiftHeld(flags));
}

void CSchematicWnd::BeginDragDrop(CPoint point)
{
    SetCapture();
    RebuildBackBuffer();
    m_bDragDrop = true;
    // Cleared for the length of the drag; EndEditGesture sets it again before it refreshes the
    // navigator.
    m_modifier.ClearNavigatorFlag();
    const CPoint hot = m_bSnapToGrid ? SnapToGrid(point) : point;
    const gdip::RectF bounds = m_modifier.GetItemsBounds(m_draggedItems, false, false);
    const gdip::PointF tl = m_modifier.SchematicToClientF(bounds.X, bounds.Y);
    // The distance from the selection's top-left corner to the pointer: with the pointer at 130
    // and the corner at 100 it is 30. ClampDragPoint takes it off and adds it back.
    m_dragHotSpot = CPoint(hot.x - int(std::lround(tl.X)), hot.y - int(std::lround(tl.Y)));
    // Relies on the caller having stored m_pressPoint. Starting there makes the first step back in
    // ContinueEditGesture a move by zero.
    m_lastDragPoint = m_pressPoint;
    UpdateCursor(0, point);
}

void CSchematicWnd::BeginLinkDrag(CPoint start, CPoint point)
{
    m_toolTip.ShowTipWindow(false);
    m_bLinkDrag = true;
    SetCapture();
    m_linkStart = start;
    m_pressPoint = start;
    m_currentPoint = point;
    RebuildBackBuffer();
    // Runs one move at once, so that the target check and the ring are right even if the button is
    // released without moving. It needs m_bLinkDrag and the points set above.
    ContinueEditGesture(0, point);
}

// ----- moves -----

bool CSchematicWnd::ContinueEditGesture(UINT flags, CPoint point)
{
    // The tracker gets the move first; after that the flags decide, and the first gesture found
    // running handles the move.
    if (ContinueTrackerGesture(flags, point))
        return true;
    const float zoom = m_modifier.GetZoom();
    if (m_bDragDrop) {
        UpdateCursor(flags, point);
        if (GetAppSettings().m_enableAutoLink)
            SetStatusText("Auto link by holding connectors opposite each other. Right-click to create the link "
                          "immediately");
        const CPoint clamped = ClampDragPoint(point);
        if (clamped == m_lastDragPoint)
            return true;
        // The old area has to be read before the items move, so that the union below also wipes
        // their former place.
        CRect old;
        GetSelectionClientRect(old, true);
        // The selection goes back to the press and then out to the new place, so the offset is
        // always measured from the press. With press 100, last 130 and now 145 it moves by -30 and
        // then by 45.
        m_modifier.MoveSelectionBy(float(m_pressPoint.x - m_lastDragPoint.x), float(m_pressPoint.y - m_lastDragPoint.y),
                                   false);
        m_modifier.MoveSelectionBy(float(clamped.x - m_pressPoint.x), float(clamped.y - m_pressPoint.y), false);
        m_lastDragPoint = clamped;
        // The old candidate lines go before the selection is drawn at its new place.
        RedrawAutoLinkLines();
        m_autoLinkCandidates.clear();
        if (m_draggedItems.size() == 1)
            UpdateAutoLink();
        CRect now;
        GetSelectionClientRect(now, true);
        CRect area;
        area.UnionRect(old, now);
        RedrawRect(area);
        // The second call draws the lines of the new candidates, after the selection has been
        // redrawn.
        RedrawAutoLinkLines();
        return true;
    }
    if (m_bResizing) {
        const CPoint snapped = SnapToGrid(point);
        const CPoint last = m_lastResizePoint;
        if (snapped == last || m_modifier.GetSelection().size() != 1)
            return true;
        const CSchItemRef item = m_modifier.GetSelection().front();
        CRect old;
        GetSelectionClientRect(old, true);
        // Brought to client coordinates, because it is compared with the pointer to see whether
        // the pointer is still inside the item.
        const gdip::RectF rect = m_modifier.SchematicRectToClient(item.GetRect(zoom));
        float dx = float(snapped.x - last.x), dy = float(snapped.y - last.y);
        // Moving outwards while still inside the item leaves that axis alone.
        if (dx > 0 && point.x < rect.X + rect.Width)
            dx = 0;
        if (dy > 0 && point.y < rect.Y + rect.Height)
            dy = 0;
        // Each axis advances its last point only when it is used. A movement ignored above
        // therefore stays in the difference and is counted once the pointer has left the item.
        if (dx != 0)
            m_lastResizePoint.x = snapped.x;
        if (dy != 0)
            m_lastResizePoint.y = snapped.y;
        if (dx == 0 && dy == 0)
            return true;
        m_modifier.ResizeSelectionBy(dx, dy);
        CRect now, area;
        GetSelectionClientRect(now, true);
        area.UnionRect(old, now);
        RedrawRect(area);
        return true;
    }
    if (m_bLinkBend) {
        if (m_bentLink.IsNull() || m_bendIndex < 0)
            return true;
        // The bounds are taken before and after the bend moves, since it can shrink the link as
        // well as stretch it. One square is added around the union.
        gdip::RectF old = m_bentLink.GetBounds(zoom);
        const gdip::PointF s = ToSchematic(point);
        m_bentLink.SetBendPoint(m_bendIndex, s.X, s.Y, zoom);
        gdip::RectF now = m_bentLink.GetBounds(zoom);
        gdip::RectF area;
        gdip::RectF::Union(area, old, now);
        area.Inflate(zoom, zoom);
        RedrawRect(RoundRect(m_modifier.SchematicRectToClient(area)));
        return true;
    }
    if (m_bRubberBand) {
        CRect oldSel;
        GetSelectionClientRect(oldSel, true);
        // SelectInRubberBand overwrites both the band and the selection, so the old values are
        // saved first. Both bands are grown by 2 pixels so that the outline on their edge is
        // repainted too.
        const CRect oldBand = m_rubberBand;
        SelectInRubberBand(flags, point);
        CRect newSel;
        GetSelectionClientRect(newSel, true);
        CRect area, bands, grownOld = oldBand, grownNew = m_rubberBand;
        grownOld.InflateRect(2, 2);
        grownNew.InflateRect(2, 2);
        bands.UnionRect(grownOld, grownNew);
        area.UnionRect(oldSel, newSel);
        area.UnionRect(area, bands);
        RedrawRect(area);
        return true;
    }
    if (m_bLinkDrag) {
        // Empty space counts as a valid target, because a picked-up link dropped on nothing must
        // reach CompleteLink to be removed.
        m_bLinkTargetValid = true;
        const gdip::PointF s = ToSchematic(point);
        const CSchItemRef item = ItemAt(point);
        const int connector = item.IsNull() ? -1 : item.HitConnector(int(s.X), int(s.Y), zoom);
        gdip::RectF ring;
        if (connector >= 0 && item.IsInputIndex(connector)) {
            // A picked-up link may go back onto its own input (it then becomes the last).
            const bool ownInput = item == m_pickedItem && connector == m_pickedInput;
            if (ownInput || m_modifier.CanCompleteLink(ToSchematic(m_linkStart), s)) {
                const gdip::PointF c = item.GetConnectorCentre(connector, zoom);
                const gdip::PointF cc = m_modifier.SchematicToClientF(c.X, c.Y);
                // The line's end jumps to the connector's centre. This point becomes
                // m_currentPoint, where CompleteLink looks for the target at release.
                point = CPoint(int(std::lround(cc.X)), int(std::lround(cc.Y)));
                ring = m_modifier.SchematicRectToClient(item.GetConnectorBox(connector, zoom));
                ring.Inflate(zoom, zoom);
            } else {
                m_bLinkTargetValid = false;
            }
        } else if (connector >= 0) {
            // An output, or another connector that is not an input, can't end a link; the release
            // then makes no change.
            m_bLinkTargetValid = false;
        }
        // Computed before m_currentPoint is replaced, so that the line's former course is
        // repainted.
        const CRect oldLine = SpannedRect(m_linkStart, m_currentPoint);
        m_currentPoint = point;
        const gdip::RectF oldRing = m_targetRing.GetRect();
        const bool ringOn = !ring.IsEmptyArea() && m_bLinkTargetValid;
        // Without a valid input under the pointer the ring is switched off. The old ring's
        // rectangle was read beforehand, as its place must be repainted either way.
        m_targetRing.Track(ringOn, ringOn ? ring : gdip::RectF(), false);
        if (!oldRing.IsEmptyArea())
            RedrawRect(RoundRect(oldRing));
        if (ringOn)
            RedrawRect(RoundRect(ring));
        UpdateCursor(flags, point);
        const int grow = int(zoom) + 2;
        CRect area;
        area.UnionRect(oldLine, SpannedRect(m_linkStart, point));
        area.InflateRect(grow, grow);
        RedrawRect(area);
        return true;
    }
    return false;
}

// ----- release -----

bool CSchematicWnd::EndEditGesture(UINT flags, CPoint point)
{
    if (EndTrackerGesture(flags, point))
        return true;
    if (m_bDragDrop) {
        const CPoint clamped = ClampDragPoint(point);
        const float dx = float(clamped.x - m_pressPoint.x), dy = float(clamped.y - m_pressPoint.y);
        // Puts the items back where they stood at the press, because the action below carries the
        // whole distance. With press 100, last 130 and release 145 they go back by 30 and the
        // action moves them by 45.
        m_modifier.MoveSelectionBy(float(m_pressPoint.x - m_lastDragPoint.x), float(m_pressPoint.y - m_lastDragPoint.y),
                                   false);
        const float zoom = m_modifier.GetZoom();
        // A move of less than a square changes nothing and records nothing.
        if (zoom > 0.0f && (int(dx / zoom) != 0 || int(dy / zoom) != 0))
            ApplyAction(new CSchMoveItemsAction(&m_modifier, dx, dy));
        // The links made during the drag join the history after the move: taken back in reverse
        // and applied again in the order they were made.
        for (auto it = m_pendingAutoLinks.rbegin(); it != m_pendingAutoLinks.rend(); ++it)
            UndoAction(it->get());
        // Ownership passes to ApplyAction and leaves null pointers in the list, so it is cleared
        // right after.
        for (std::unique_ptr<CSchEditAction>& action : m_pendingAutoLinks)
            ApplyAction(action.release());
        m_pendingAutoLinks.clear();
        m_draggedItems.clear();
        m_bDragDrop = false;
        m_modifier.SetNavigatorFlag();
        RedrawNow();
        m_modifier.RefreshNavigator(true);
        return true;
    }
    if (m_bRubberBand) {
        // Selects once more with the release point, which may differ from the last move; only then
        // are the snapshot and the band dropped.
        SelectInRubberBand(flags, point);
        m_selectionSnapshot.clear();
        m_rubberBand.SetRectEmpty();
        m_bRubberBand = false;
        RedrawNow();
        return true;
    }
    if (m_bResizing) {
        m_bResizing = false;
        const float zoom = m_modifier.GetZoom();
        if (m_modifier.GetSelection().size() == 1 && zoom > 0.0f) {
            const gdip::RectF now = m_modifier.GetSelection().front().GetRect(zoom);
            const gdip::RectF& was = m_resizeStart;
            // The action takes whole grid squares: at zoom 20 a width of 79.6 pixels gives 3.98
            // and so 4.
            auto sq = [zoom](float v) { return int(std::lround(v / zoom)); };
            if (!now.Equals(was))
                ApplyAction(new CSchResizeAction(&m_modifier, sq(was.X), sq(was.Y), sq(was.Width), sq(was.Height),
                                                 sq(now.X), sq(now.Y), sq(now.Width), sq(now.Height)));
        }
        // The name "was" above refers to this member, so it may be reset only after the action has
        // been built.
        m_resizeStart = gdip::RectF();
        m_modifier.RefreshNavigator(true);
        RedrawNow();
        return true;
    }
    if (m_bLinkBend) {
        m_bLinkBend = false;
        // The link is kept in a local and the members are reset before the action runs, so no bend
        // gesture is active during the edit.
        const CSchLinkRef link = m_bentLink;
        m_bentLink = CSchLinkRef();
        m_bendIndex = -1;
        if (!link.IsNull()) {
            const float zoom = m_modifier.GetZoom();
            // Recorded without checking for a move, since the press alone may already have
            // inserted a bend.
            ApplyAction(new CSchSetLinkPointsAction(&m_modifier, link.GetLink(), m_bendBefore,
                                                    ToPointList(link.GetBendPoints(zoom))));
        }
        m_bendBefore.clear();
        RedrawNow();
        return true;
    }
    if (m_bLinkDrag) {
        m_bLinkDrag = false;
        if (m_bLinkTargetValid) {
            const gdip::PointF a = ToSchematic(m_linkStart);
            const gdip::PointF b = ToSchematic(m_currentPoint);
            // Rounded because CompleteLink casts to int, which cuts off: 99.7 would become 99
            // instead of 100 and could miss the connector.
            CompleteLink(gdip::PointF(std::round(a.X), std::round(a.Y)), gdip::PointF(std::round(b.X), std::round(b.Y)));
        }
        m_targetRing.Track(false, gdip::RectF(), false);
        m_connectorRing.Track(false, gdip::RectF(), false);
        RedrawNow();
        return true;
    }
    return false;
}

void CSchematicWnd::CompleteLink(const gdip::PointF& start, const gdip::PointF& end)
{
    const float zoom = m_modifier.GetZoom();
    CSchItemRef from, to;
    int fromConnector = -1, toConnector = -1;
    // A connector stays -1 when no item or no connector lies at the point, and the choices below
    // depend on that.
    if (m_modifier.HitTest(int(start.X), int(start.Y), from))
        fromConnector = from.HitConnector(int(start.X), int(start.Y), zoom);
    if (m_modifier.HitTest(int(end.X), int(end.Y), to))
        toConnector = to.HitConnector(int(end.X), int(end.Y), zoom);
    const CSchItemRef picked = m_pickedItem;
    const int pickedInput = m_pickedInput;
    m_pickedItem = CSchItemRef();
    m_pickedInput = -1;
    // A picked-up link released on an output matches none of the three cases and stays as it was.
    // The -1 given to the reorder action stands for the last place.
    if (!picked.IsNull() && pickedInput >= 0) {
        // A link picked up at an input: dropped on nothing it goes, back on its own input it
        // becomes that input's last, on another input its end moves there.
        if (toConnector < 0)
            ApplyAction(new CSchRemoveInputLinkAction(&m_modifier, picked, pickedInput));
        else if (to == picked && toConnector == pickedInput)
            ApplyAction(new CSchReorderLinkAction(&m_modifier, picked, pickedInput,
                                                  picked.FindInputLinkFrom(pickedInput, from, fromConnector), -1));
        else if (to.IsInputIndex(toConnector))
            ApplyAction(new CSchMoveLinkEndAction(&m_modifier, picked, to, pickedInput, toConnector));
        return;
    }
    // A new link is made only from an output to an input; other pairs leave the design unchanged.
    if (fromConnector < 0 || !from.IsOutputIndex(fromConnector) || toConnector < 0 || !to.IsInputIndex(toConnector))
        return;
    ApplyAction(new CSchAddLinkAction(&m_modifier, from, to, fromConnector, toConnector, false));
}

// ----- double clicks -----

bool CSchematicWnd::EditDoubleClick(bool right, UINT flags, CPoint point)
{
    if (!m_bAllowEdit || m_bLinkDrag || !m_linkHover.IsNull())
        return false;
    // Handled before the item lookup, so the double click on the button doesn't also enter the
    // module.
    if (!right && m_bPropertiesClick) {
        // The second click of a double click on a properties button: the properties stay open.
        m_bPropertiesClick = false;
        m_modifier.SetKeepPropertiesOpen(true);
        RedrawNow();
        return true;
    }
    const CSchItemRef item = ItemAt(point);
    if (right) {
        if (!item.IsNull())
            return false;
        // Alt has no bit in the mouse flags, so it is read from the keyboard. All three keys
        // together also flip the plain view, after the step to the parent.
        const bool all = (flags & MK_SHIFT) != 0 && (flags & MK_CONTROL) != 0 && gui::GetKeyState(VK_MENU) < 0;
        GoToParentModule();
        if (all) {
            m_modifier.m_plainView = m_modifier.m_plainView ? 0 : 1;
            RedrawNow();
        }
        return true;
    }
    if (item.IsNull()) {
        // A double click on empty space leads one module up; false means there was no parent to go
        // to.
        if (!m_modifier.GoToParentModule())
            return false;
        RedrawNow();
        HoverRefresh();
        return true;
    }
    if (TrackerDoubleClick(flags, point, item))
        return true;
    // Only a selected module or component proxy can be entered, and only from outside its edit
    // area.
    if (InEditArea(item, point) || !m_modifier.IsSelected(item) || !(item.IsModule() || item.IsComponentProxy()))
        return false;
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    const int connector = item.HitConnector(int(s.X), int(s.Y), zoom);
    // A press on a linked input picks up its link, so a double click there must not enter the
    // module.
    if (connector >= 0 && item.IsInputIndex(connector) && item.IsInputLinked(connector))
        return false;
    if ((flags & MK_CONTROL) != 0) {
        m_modifier.ToggleSelectedProperties();
        RedrawNow();
        return true;
    }
    // The double click is used up even if the item can't be entered; only the redraw depends on
    // it.
    if (m_modifier.EnterItem(item))
        RedrawNow();
    return true;
}

// ----- right press -----

bool CSchematicWnd::OpenConnTypeChooser(const CSchItemRef& item, int connector, CPoint screenPoint)
{
    return CConnTypeChooser::ShowConnTypeChooser(this, screenPoint.x, screenPoint.y, item, connector) != nullptr;
}

bool CSchematicWnd::EditRightPress(UINT flags, CPoint point)
{
    if (!m_bAllowEdit)
        return false;
    if (m_bDragDrop) {
        // The shown candidates are made at once.
        AcceptAllCandidates();
        CreateAcceptedLinks();
        return true;
    }
    // The left button is down but the band has no size yet: the right press turns the gesture into
    // a pan that starts at this point.
    if (m_bLButtonDown && m_rubberBand.IsRectEmpty() && m_holder.IsNull()) {
        UpdateCursor(flags, point);
        m_bRubberBand = false;
        m_pressPoint = point;
        BeginPan(true);
        return true;
    }
    // While another gesture runs, or something is held, the right press is not taken here.
    if (AnyGesture() || !m_holder.IsNull())
        return false;
    m_currentPoint = point;
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    const CSchItemRef item = ItemAt(point);
    if (!item.IsNull()) {
        const int connector = item.HitConnector(int(s.X), int(s.Y), zoom);
        if (connector >= 0 && item.HasSingleRetypablePin() && IsRetypablePinConnector(item, connector)) {
            m_nCursorId = 0;
            gui::SetCursor(IDC_ARROW);
            m_connectorRing.Release(true);
            CPoint screen = point;
            // The chooser is placed in screen coordinates; the copy is converted so that the
            // client point stays as it was.
            ClientToScreen(&screen);
            OpenConnTypeChooser(item, connector, screen);
            return true;
        }
        // A press on a control belongs to the control; one on the caption opens no menu.
        if (InEditArea(item, point) || item.GetCaptionBox(this, zoom).Contains(s.X, s.Y))
            return false;
        // A wireless receiver of the panel the tracker edits offers its order.
        if (m_tracker.GetModule() == item && m_tracker.HoverReceivers(point.x, point.y, zoom)) {
            RedrawSelection();
            TrackContextMenu(kSchContextMenuId, kSchMenuReceiverOrder, point);
            return true;
        }
        const bool shift = ShiftHeld(flags);
        // The same selection rule as for a left press: an item that is already selected keeps the
        // whole selection, so the menu opens over all of it.
        if (shift) {
            m_modifier.ToggleSelected(item);
            RedrawNow();
        } else if (!m_modifier.IsSelected(item)) {
            m_modifier.ClearSelection(true);
            m_modifier.SetSelected(item, true);
            RedrawNow();
        }
        OpenContextMenu(flags, point);
        return true;
    }
    // Reached only when no item is under the pointer, so an item wins over a hovered link.
    if (!m_linkHover.IsNull()) {
        TrackContextMenu(kSchContextMenuId, kSchMenuLink, point);
        return true;
    }
    // The setting decides what a right press on empty space does: step to the parent module, or
    // open the context menu below.
    if (GetAppSettings().m_rightClickOutOfModule) {
        GoToParentModule();
        return true;
    }
    OpenContextMenu(flags, point);
    return true;
}
