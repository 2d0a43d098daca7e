// CSchematicWnd: the pointer gestures on the front panel of a selected module whose panel is
// edited in place. An edge of the panel's view area is dragged to resize the view; the only
// selected panel object, or all selected ones, are dragged (on the grid unless Ctrl is held);
// a press on the panel's empty part starts the tracker's own rubber band; the position caption
// switches its unit. While a gesture runs the change is shown live; the release puts the
// design back as it was and applies the change as one edit action, so that the history holds
// it and undo takes it back. With editing off none of this runs: the panel's controls get the
// mouse. GUI thread only.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/AppSettings.h"
#include "model/panels/InstGuiObject.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"

bool CSchematicWnd::IsPanelShownForEdit(const CSchItemRef& item) const
{
    return item.IsModule() && item.IsModulePanelVisible() && !item.IsPanelEditOff() && m_modifier.IsSelected(item);
}

void CSchematicWnd::FollowTrackerModule(const CSchItemRef& item)
{
    if (m_tracker.GetModule() == item)
        m_tracker.Attach(item);
    else
        m_tracker.Reset(item);
}

void CSchematicWnd::SelectInTrackerBand(UINT flags, CPoint point)
{
    const float zoom = m_modifier.GetZoom();
    const CRect band = SpannedRect(m_trackerPress, TrackerPoint(point));
    m_tracker.SelectList(m_trackerSnapshot, false);
    if (GetAppSettings().m_dragSelectEnclose)
        m_tracker.SelectEnclosed(band.left, band.top, band.right, band.bottom, zoom, ShiftHeld(flags));
    else
        m_tracker.SelectTouching(band.left, band.top, band.right, band.bottom, zoom, ShiftHeld(flags));
}

CPoint CSchematicWnd::TrackerPoint(CPoint point) const
{
    const gdip::PointF s = ToSchematic(point);
    return CPoint(int(s.X), int(s.Y));
}

CRect CSchematicWnd::TrackerDirtyRect() const
{
    const gdip::Rect r = m_tracker.GetDirtyRect(m_modifier.GetZoom(), 0.0f, 0.0f);
    if (r.Width <= 0 || r.Height <= 0)
        return CRect();
    return RoundRect(m_modifier.SchematicRectToClient(
        gdip::RectF(float(r.X), float(r.Y), float(r.Width), float(r.Height))));
}

// ----- press -----

bool CSchematicWnd::BeginTrackerGesture(UINT flags, CPoint point, const CSchItemRef& item)
{
    if (!m_bAllowEdit || !IsPanelShownForEdit(item))
        return false;
    FollowTrackerModule(item);
    const float zoom = m_modifier.GetZoom();
    if (zoom <= 0.0f)
        return false;
    const CPoint t = TrackerPoint(point);
    // The caption may stand above the view. It is measured on a scratch picture when the
    // window has no frame yet.
    std::unique_ptr<gdip::Bitmap> scratch;
    std::unique_ptr<gdip::Graphics> scratchGraphics;
    gdip::Graphics* graphics = m_frameBuffer.GetGraphics();
    if (!graphics) {
        scratch.reset(new gdip::Bitmap(1, 1, gdip::PixelFormat32bppPARGB));
        scratchGraphics.reset(new gdip::Graphics(scratch.get()));
        graphics = scratchGraphics.get();
    }
    const bool onCaption = m_tracker.HitCaption(t.x, t.y, zoom, graphics);
    if (!onCaption && !m_tracker.HitViewArea(t.x, t.y, zoom))
        return false;

    m_toolTip.ShowTipWindow(false);
    const int edge = m_tracker.HitEdge(t.x, t.y, zoom);
    if (edge >= 0 && !onCaption) {
        SetCapture();
        m_bTrackerGesture = true;
        m_nTrackerEdge = edge;
        m_trackerEdgeStart = item.GetPanelViewRect(zoom);
        m_trackerPress = t;
        return true;
    }
    if (onCaption) {
        // The position caption switches between squares and pixels; only this session's
        // settings change.
        CAppSettings& settings = GetAppSettings();
        settings.m_showMeasurementsInPixels = !settings.m_showMeasurementsInPixels;
        RedrawSelection();
        return true;
    }

    const CRect before = TrackerDirtyRect();
    const bool hit = m_tracker.ClickSelect(flags, t.x, t.y, zoom);
    if (hit) {
        int px = t.x, py = t.y;
        m_tracker.ClientToPanel(px, py, zoom);
        CInstGuiObject* object = m_tracker.HitObject(px, py, zoom);
        const std::vector<CInstGuiObject*>& selection = m_tracker.GetSelection();
        const bool selected = std::find(selection.begin(), selection.end(), object) != selection.end();
        CRect area;
        area.UnionRect(before, TrackerDirtyRect());
        RedrawRect(area);
        // Shift may have taken the object out of the selection: nothing to drag then. (Alt
        // may have picked one below it, which is then the one dragged.)
        if (selection.empty() || (ShiftHeld(flags) && !selected))
            return true;
        SetCapture();
        m_bTrackerGesture = true;
        m_pTrackerMoveObject = selection.size() == 1 ? selection.front() : nullptr;
        m_bTrackerObjectsMoved = m_pTrackerMoveObject == nullptr;
        m_trackerPress = t;
        m_trackerOffset = gdip::PointF(0.0f, 0.0f);
        m_tracker.CaptureOrigin(zoom);
        return true;
    }

    // The panel's empty part: the tracker's rubber band.
    if (!ShiftHeld(flags))
        m_tracker.SelectList({}, false);
    SetCapture();
    m_bTrackerGesture = true;
    m_bTrackerRubberBand = true;
    m_trackerSnapshot = m_tracker.GetSelection();
    m_trackerPress = t;
    m_rubberBand.SetRectEmpty();
    RedrawNow();
    return true;
}

// ----- moves -----

bool CSchematicWnd::ContinueTrackerGesture(UINT flags, CPoint point)
{
    if (!m_bTrackerGesture && !m_bTrackerRubberBand)
        return false;
    const float zoom = m_modifier.GetZoom();
    const CSchItemRef module = m_tracker.GetModule();
    if (zoom <= 0.0f || module.IsNull())
        return true;

    if (m_nTrackerEdge >= 0) {
        // The edge follows the grid-snapped pointer, in the panel's own pixels.
        // Worked in floats and put on whole squares: the panel's grid is the schematic's.
        gdip::PointF p = ToSchematic(SnapToGrid(point));
        m_tracker.ClientToPanelF(p, zoom);
        const gdip::RectF v = m_tracker.GetViewRect(zoom);
        const float x = std::round((p.X + v.X) / zoom) * zoom, y = std::round((p.Y + v.Y) / zoom) * zoom;
        const gdip::RectF& s = m_trackerEdgeStart;
        float left = s.X, top = s.Y, right = s.X + s.Width, bottom = s.Y + s.Height;
        // The view keeps at least one square on each axis.
        switch (m_nTrackerEdge) {
        case 0: left = std::min(x, right - zoom); break;
        case 1: top = std::min(y, bottom - zoom); break;
        case 2: right = std::max(x, left + zoom); break;
        default: bottom = std::max(y, top + zoom); break;
        }
        const gdip::RectF was = module.GetPanelViewRect(zoom);
        if (std::fabs(was.X - left) < 0.5f && std::fabs(was.Y - top) < 0.5f &&
            std::fabs(was.Width - (right - left)) < 0.5f && std::fabs(was.Height - (bottom - top)) < 0.5f)
            return true;
        const CRect before = ItemClientRect(module, true);
        module.SetPanelViewRect(left, top, right - left, bottom - top, zoom);
        CRect area;
        area.UnionRect(before, ItemClientRect(module, true));
        RedrawRect(area);
        return true;
    }

    if (m_bTrackerRubberBand) {
        const CRect oldBand = m_rubberBand;
        const CRect before = TrackerDirtyRect();
        m_rubberBand = SpannedRect(m_pressPoint, point);
        SelectInTrackerBand(flags, point);
        CRect grownOld = oldBand, grownNew = m_rubberBand, area;
        grownOld.InflateRect(2, 2);
        grownNew.InflateRect(2, 2);
        area.UnionRect(grownOld, grownNew);
        area.UnionRect(area, before);
        area.UnionRect(area, TrackerDirtyRect());
        RedrawRect(area);
        return true;
    }

    if (m_pTrackerMoveObject || m_bTrackerObjectsMoved) {
        const CPoint t = TrackerPoint(point);
        float dx = float(t.x - m_trackerPress.x), dy = float(t.y - m_trackerPress.y);
        m_tracker.SnapOffset(dx, dy, zoom, !CtrlHeld(flags), true);
        if (dx == m_trackerOffset.X && dy == m_trackerOffset.Y)
            return true;
        const CRect before = TrackerDirtyRect();
        m_tracker.OffsetSelection(dx - m_trackerOffset.X, dy - m_trackerOffset.Y, zoom);
        m_trackerOffset = gdip::PointF(dx, dy);
        CRect area;
        area.UnionRect(before, TrackerDirtyRect());
        RedrawRect(area);
        return true;
    }
    return true;
}

// ----- release -----

bool CSchematicWnd::EndTrackerGesture(UINT flags, CPoint point)
{
    if (!m_bTrackerGesture && !m_bTrackerRubberBand)
        return false;
    const float zoom = m_modifier.GetZoom();
    const CSchItemRef module = m_tracker.GetModule();
    ReleaseOwnCapture();
    if (zoom > 0.0f && !module.IsNull()) {
        if (m_nTrackerEdge >= 0) {
            // The view is put back and resized once more through the action.
            const gdip::RectF now = module.GetPanelViewRect(zoom);
            const gdip::RectF& was = m_trackerEdgeStart;
            module.SetPanelViewRect(was.X, was.Y, was.Width, was.Height, zoom);
            if (!now.Equals(was)) {
                const float oldRect[4] = {was.X, was.Y, was.Width, was.Height};
                const float newRect[4] = {now.X, now.Y, now.Width, now.Height};
                ApplyAction(new CSchSetViewAreaAction(&m_modifier, module, oldRect, newRect));
            }
        } else if (m_bTrackerRubberBand) {
            SelectInTrackerBand(flags, point);
        } else if (m_pTrackerMoveObject || m_bTrackerObjectsMoved) {
            const float dx = m_trackerOffset.X, dy = m_trackerOffset.Y;
            m_tracker.OffsetSelection(-dx, -dy, zoom);
            if (dx != 0.0f || dy != 0.0f) {
                CInstGuiObject* object = m_pTrackerMoveObject;
                gdip::RectF at;
                if (object)
                    object->GetPanelRect(at);
                const float x = at.X + dx / zoom, y = at.Y + dy / zoom;
                // The move action places an object only from the first square on; nearer
                // the panel's edge the same movement goes as an offset.
                if (object && x >= 1.0f && y >= 1.0f)
                    ApplyAction(new CSchMoveGuiObjectAction(&m_modifier, x, y, object));
                else
                    ApplyAction(new CSchOffsetGuiObjectsAction(&m_modifier, dx, dy, m_tracker.GetSelection()));
                m_modifier.RefreshNavigator(true);
            }
        }
    }
    m_bTrackerGesture = false;
    m_bTrackerRubberBand = false;
    m_bTrackerObjectsMoved = false;
    m_nTrackerEdge = -1;
    m_trackerEdgeStart = gdip::RectF();
    m_pTrackerMoveObject = nullptr;
    m_trackerOffset = gdip::PointF(0.0f, 0.0f);
    m_trackerSnapshot.clear();
    m_rubberBand.SetRectEmpty();
    RedrawNow();
    return true;
}

// ----- double click -----

bool CSchematicWnd::TrackerDoubleClick(UINT flags, CPoint point, const CSchItemRef& item)
{
    if (!m_bAllowEdit || (flags & MK_CONTROL) != 0 || !IsPanelShownForEdit(item))
        return false;
    const float zoom = m_modifier.GetZoom();
    if (zoom <= 0.0f)
        return false;
    FollowTrackerModule(item);
    const CPoint t = TrackerPoint(point);
    if (!m_tracker.HitViewArea(t.x, t.y, zoom))
        return false;
    int px = t.x, py = t.y;
    m_tracker.ClientToPanel(px, py, zoom);
    CInstGuiObject* object = m_tracker.HitObject(px, py, zoom);
    if (!object)
        return false;
    // The modules between the panel's module and the object, outermost last.
    std::vector<CInstCustom*> path;
    CInstCustom* parent = object->GetParent();
    while (parent && parent != item.GetItem()) {
        path.push_back(parent);
        parent = parent->GetParent();
    }
    if (!parent || !m_modifier.EnterItem(item))
        return false;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (!m_modifier.EnterItem(CSchItemRef(*it)))
            break;
    }
    m_modifier.ClearSelection(false);
    if (object->GetParent() == m_modifier.GetCurrentModuleRef().GetItem())
        m_modifier.SetSelected(CSchItemRef(object), true);
    RedrawNow();
    HoverRefresh();
    return true;
}
