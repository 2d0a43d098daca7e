// CSchematicWnd: pointer input turned into mouse messages for components, the hold between a
// press in an edit area and the release, the hover feedback (connector rings, operation
// buttons, edit areas, links, caption boxes) and the cursor decision. GUI thread only.
#include <algorithm>

#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "model/Schematic.h"
#include "model/module/InstModule.h"
#include "schematic_window/window/SchematicWnd.h"

namespace {

// The program's cursor ids (resources 104 to 175).
enum : int {
    // UpdateCursor picks one of these ids and CursorShape turns it into a system cursor. 0 is no
    // id and means the plain system cursor.
    kCursorHand = 104,
    kCursorEdgeHorizontal = 142,
    kCursorEdgeVertical = 143,
    kCursorPanGrab = 155,
    kCursorPanReady = 156,
    kCursorDragging = 157,
    kCursorMovable = 158,
    kCursorPanelFrame = 160,
    kCursorLinkTarget = 163,
    kCursorConnector = 164,
    kCursorLinkNoTarget = 165,
    kCursorDropOutside = 167,
    kCursorValueDrag = 169,
    kCursorBending = 171,
    kCursorLink = 172,
    kCursorMeasure = 173,
    kCursorStraighten = 174,
    kCursorProperties = 175,
};

// The tip over a link that the loop guard froze.
const char* const kFrozenLinkTip =
    "Frozen Link\nLinks shown as dotted red lines have been frozen by the software because they form part of an "
    "infinite loop.\nIn most cases you should remove such links from your schematic. If more than one link is "
    "frozen it may be that only the link that feeds back needs to be removed, the others then just need to be "
    "replaced";

}  // namespace

// ----- helpers -----

gdip::PointF CSchematicWnd::ToSchematic(CPoint point) const
{
    // The result is in zoomed pixels from the schematic's corner, not in squares: at zoom 10 the
    // third square starts at 20. Hit tests therefore take the zoom along with the point.
    return m_modifier.ClientToSchematic(point.x, point.y);
}

// Returns a null reference over empty space, so callers must test IsNull before asking the item
// anything.
CSchItemRef CSchematicWnd::ItemAt(CPoint point) const
{
    const gdip::PointF s = ToSchematic(point);
    CSchItemRef item;
    if (!m_modifier.HitTest(int(s.X), int(s.Y), item))
        return CSchItemRef();
    return item;
}

bool CSchematicWnd::InEditArea(const CSchItemRef& item, CPoint point) const
{
    const gdip::PointF s = ToSchematic(point);
    return item.HitEditArea(s.X, s.Y, m_modifier.GetZoom());
}

// Turns a client point into schematic coordinates, cuts them to integers and calls the item's
// method for that kind of message. An unknown kind sends nothing and returns 0.
BYTE CSchematicWnd::Send(const CSchItemRef& item, int kind, CPoint point)
{
    const gdip::PointF s = ToSchematic(point);
    const int x = int(s.X), y = int(s.Y);
    const float zoom = m_modifier.GetZoom();
    switch (kind) {
    case kMouseLeftDown: return item.SendLButtonDown(x, y, zoom, nullptr);
    case kMouseLeftUp: return item.SendLButtonUp(x, y, zoom, nullptr);
    case kMouseCaptureReleased: return item.SendCaptureReleased(x, y, zoom, nullptr);
    case kMouseMove: return item.SendMouseMove(x, y, zoom, nullptr);
    case kMouseCapturedMove: return item.SendCapturedMove(x, y, zoom, nullptr);
    case kMouseRightDown: return item.SendRButtonDown(x, y, zoom, nullptr);
    case kMouseRightUp: return item.SendRButtonUp(x, y, zoom, nullptr);
    case kMouseLeftDoubleClick: return item.SendLButtonDblClk(x, y, zoom, nullptr);
    case kMouseRightDoubleClick: return item.SendRButtonDblClk(x, y, zoom, nullptr);
    default: return 0;
    }
}

void CSchematicWnd::ReleaseOwnCapture()
{
    if (gui::Window::GetCapture() != this)
        return;
    // Releasing the capture makes Windows notify this window before the call returns. The flag
    // tells OnCaptureChanged that the loss is the window's own doing, so the hold isn't ended
    // there and the caller can finish it in its own order.
    m_bReleasingCapture = true;
    gui::Window::ReleaseCapture();
    m_bReleasingCapture = false;
}

// Ends a hold when the capture was lost without a button release: the component hears that the
// capture is gone but gets no button-up. The hold is cleared before the message is sent, so a
// nested call finds none to end twice.
void CSchematicWnd::EndHoldAsReleased(CPoint point)
{
    const CSchItemRef holder = m_holder;
    m_holder = CSchItemRef();
    Send(holder, kMouseCaptureReleased, point);
    m_modifier.ReleaseMouseCapture();
}

// The component hold isn't counted here; callers that care about it test m_holder themselves.
bool CSchematicWnd::AnyGesture() const
{
    return m_bDragDrop || m_bResizing || m_bLinkDrag || m_bRubberBand || m_bLinkBend || m_bPanning ||
           m_bTrackerGesture || m_bTrackerRubberBand;
}

// ----- buttons -----

void CSchematicWnd::OnLButtonDown(UINT flags, CPoint point)
{
    m_toolTip.RelayTip(WM_LBUTTONDOWN);
    // Must be read before SetFocus, which would make the answer true.
    if (!HasFocus())
        m_bRepaintAll = true;
    SetFocus();
    m_bLButtonDown = true;
    m_pressPoint = point;
    m_currentPoint = point;
    if (m_bPopupShown) {
        m_bPopupShown = false;
        RedrawNow();
    }
    m_bSwallowDblClk = false;
    m_bPropertiesClick = false;
    // Only remembers that the press fell on an operation button. The button acts in OnLButtonUp,
    // and only if the pointer is over one then, so dragging off it cancels.
    m_bOperationPressed = m_operationButton != -1;
    // Space, or the right button held over empty space, pans.
    if (m_operationButton == -1 && m_bAllowEdit &&
        (gui::GetKeyState(VK_SPACE) < 0 || (IsPanGesture(flags) && ItemAt(point).IsNull()))) {
        // A press is offered in a fixed order: operation button, pan, edit gesture, and last the
        // component under the pointer. The first taker ends the search.
        BeginPan(true);
    } else if (m_operationButton == -1 && !BeginEditGesture(flags, point)) {
        const CSchItemRef item = ItemAt(point);
        if (!item.IsNull() && InEditArea(item, point)) {
            // An existing hold is not replaced, yet the press still goes to the item under the
            // pointer.
            if (m_holder.IsNull())
                m_holder = item;
            Send(item, kMouseLeftDown, point);
        }
    }
    UpdateCursor(flags, point);
}

void CSchematicWnd::OnLButtonUp(UINT flags, CPoint point)
{
    (void)flags;
    // The capture goes before the holder hears the release: a component that takes the
    // capture again on kind 1 keeps it.
    ReleaseOwnCapture();
    m_previousPoint = m_currentPoint;
    m_currentPoint = point;
    // The holder gets the release wherever the pointer is now, so a component dragged out of its
    // area still hears the end. The local copy is needed because m_holder is cleared before the
    // messages go out.
    if (!m_holder.IsNull()) {
        const CSchItemRef holder = m_holder;
        m_holder = CSchItemRef();
        Send(holder, kMouseCaptureReleased, point);
        Send(holder, kMouseLeftUp, point);
        m_modifier.ReleaseMouseCapture();
        // Without a hold the release first goes to the edit gesture. A component gets a bare
        // button-up only if no gesture took it and none is still running.
        RebuildBackBuffer();
    } else if (!EndEditGesture(flags, point) && !AnyGesture()) {
        const CSchItemRef item = ItemAt(point);
        if (!item.IsNull() && InEditArea(item, point))
            Send(item, kMouseLeftUp, point);
    }
    // Comes after the gesture test above: ending the pan earlier would make AnyGesture false and
    // send the button-up to the component under the pointer.
    EndPan();
    m_bLButtonDown = false;
    if (m_operationButton == -1)
        DropAutoLinkState();
    if (m_bOperationPressed && m_operationButton != -1)
        PerformOperationButton();
    m_bOperationPressed = false;
}

void CSchematicWnd::OnRButtonDown(UINT flags, CPoint point)
{
    m_toolTip.RelayTip(WM_RBUTTONDOWN);
    if (EditRightPress(flags, point))
        return;
    // A right press during a drag, a resize, a link drag, a hold or a rubber band is ignored, so
    // it can't take over the hold from the left button.
    if (m_bDragDrop || m_bResizing || m_bLinkDrag || !m_holder.IsNull() || !m_rubberBand.IsRectEmpty())
        return;
    const CSchItemRef item = ItemAt(point);
    if (!item.IsNull())
        m_toolTip.ShowTip(CString(), CRect());
    if (item.IsNull() || !InEditArea(item, point))
        return;
    // The hold makes the moves that follow go to this component and lets OnRButtonUp find it, even
    // if the pointer has left its area.
    m_holder = item;
    Send(item, kMouseRightDown, point);
}

void CSchematicWnd::OnRButtonUp(UINT flags, CPoint point)
{
    (void)flags;
    EndPan();
    if (m_bTrackerGesture || m_holder.IsNull())
        return;
    // Unlike the left button, the hold stays set while the component handles the release, since
    // its answer decides whether the hold goes on.
    const CSchItemRef holder = m_holder;
    Send(holder, kMouseRightUp, point);
    // A component that took the engine's capture on the right button keeps the hold.
    CSynth* engine = m_modifier.GetEngine();
    if (!engine || !engine->m_pMouseCapture)
        m_holder = CSchItemRef();
    RebuildBackBuffer();
}

void CSchematicWnd::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The flag serves for one double click only and is reset by the next press as well.
    if (m_bSwallowDblClk) {
        m_bSwallowDblClk = false;
        return;
    }
    if (m_operationButton != -1 || m_bLinkDrag || !m_linkHover.IsNull())
        return;
    if (EditDoubleClick(false, flags, point))
        return;
    const CSchItemRef item = ItemAt(point);
    if (item.IsNull() || !InEditArea(item, point))
        return;
    if (m_holder.IsNull())
        m_holder = item;
    // Windows sends a double click in place of the second press, so the component is given the
    // press first. The hold set above makes the coming release go back to the same component.
    Send(item, kMouseLeftDown, point);
    Send(item, kMouseLeftDoubleClick, point);
}

void CSchematicWnd::OnRButtonDblClk(UINT flags, CPoint point)
{
    if (!m_linkHover.IsNull())
        return;
    if (EditDoubleClick(true, flags, point))
        return;
    const CSchItemRef item = ItemAt(point);
    if (item.IsNull() || !InEditArea(item, point))
        return;
    // As with the left button, the press that the double click replaced is sent first.
    Send(item, kMouseRightDown, point);
    Send(item, kMouseRightDoubleClick, point);
}

void CSchematicWnd::OnCaptureChanged(gui::Window* newOwner)
{
    // Taking the capture again while owning it is no loss, so nothing ends.
    if (newOwner == this)
        return;
    // The rings held the capture: they show no more.
    m_connectorRing.Release(false);
    m_targetRing.Release(false);
    // Either the window let go by itself and the caller settles the hold, or no component was
    // holding.
    if (m_bReleasingCapture || m_holder.IsNull())
        return;
    // The notice carries no pointer position, so the last one from a mouse message is used.
    EndHoldAsReleased(m_currentPoint);
}

// ----- moves and hover -----

void CSchematicWnd::OnMouseMove(UINT flags, CPoint point)
{
    m_toolTip.RelayTip(WM_MOUSEMOVE);
    m_previousPoint = m_currentPoint;
    m_currentPoint = point;
    // The component hovered so far gets the move first, even if the pointer has just left it,
    // which lets it drop its highlight. A newly entered component then gets its own move below.
    if (!m_hovered.IsNull())
        Send(m_hovered, kMouseMove, point);
    if (!m_bDragDrop) {
        const CSchItemRef item = ItemAt(point);
        if (item.IsNull()) {
            m_hovered = CSchItemRef();
        } else if (item != m_hovered) {
            Send(item, kMouseMove, point);
            m_hovered = item;
        }
    } else {
        // During a drag and drop no component counts as hovered, so the first move afterwards
        // enters one anew.
        m_hovered = CSchItemRef();
    }
    // A hold comes before everything else: no pan, gesture or hover update runs until it ends.
    if (!m_holder.IsNull()) {
        m_toolTip.ShowTipWindow(false);
        Send(m_holder, kMouseCapturedMove, point);
        return;
    }
    if (m_bPanning && m_bLButtonDown) {
        PanTo(point);
        return;
    }
    if (ContinueEditGesture(flags, point))
        return;
    if (AnyGesture()) {
        UpdateToolTip(point);
        return;
    }
    // The order matters. The operation button is settled first and the connector ring second,
    // because the link, edit area and caption updates give way to both and read their new state.
    UpdateOperationHover(point);
    UpdateConnectorRing(point);
    UpdateEditAreaHover(flags, point);
    UpdateLinkHover(flags, point);
    UpdateCaptionHover(point);
    // With nothing hovered, held or ringed there is no reason to keep the mouse, and other windows
    // must get their messages again.
    if (m_hovered.IsNull() && m_holder.IsNull() && !m_connectorRing.IsActive())
        ReleaseOwnCapture();
    UpdateToolTip(point);
}

void CSchematicWnd::UpdateToolTip(CPoint point)
{
    // Over an operation button the tip is left as it is, neither shown nor hidden here.
    if (m_operationButton != -1)
        return;
    const bool busy = m_bDragDrop || m_bResizing || m_bLinkDrag || m_bRubberBand || m_bLinkBend ||
                      m_bTrackerGesture || m_bTrackerNudge || m_bTrackerRubberBand;
    // A tip appears only over an item's body: a hovered link, an edit area and a running gesture
    // or nudge all lead to the hiding at the end.
    if (m_linkHover.IsNull() && !busy) {
        const CSchItemRef item = ItemAt(point);
        if (!item.IsNull() && !InEditArea(item, point)) {
            const float zoom = m_modifier.GetZoom();
            const gdip::PointF s = ToSchematic(point);
            if (item.HasPropertiesGui() && item.HitPropertiesButton(s.X, s.Y, zoom)) {
                // The button: 2 x 2 squares, 3 squares left of the right edge, 2 above the bottom.
                const gdip::RectF body = item.GetRect(zoom);
                // With zoom 10, an item at X 100 with width 200 has its button from 270 to 290.
                // The rectangle only places the tip; the hit itself is decided by
                // HitPropertiesButton.
                const gdip::RectF button(body.X + body.Width - 3 * zoom, body.Y + body.Height - 2 * zoom, 2 * zoom,
                                         2 * zoom);
                m_toolTip.ShowTip(item.IsPropertiesShown() ? "Hide Module Properties" : "Show Module Properties",
                                  RoundRect(m_modifier.SchematicRectToClient(button)));
            } else {
                m_toolTip.ShowTip(item.GetHintText(), RoundRect(m_modifier.SchematicRectToClient(item.GetRect(zoom))));
            }
            m_bToolTipShown = true;
            return;
        }
    }
    m_bToolTipShown = false;
    m_toolTip.ShowTipWindow(false);
}

void CSchematicWnd::UpdateOperationHover(CPoint point)
{
    int index = -1;
    // The operation buttons are editing tools: with editing off none is offered.
    if (m_bAllowEdit && m_modifier.HasSelection()) {
        const gdip::PointF s = ToSchematic(point);
        index = m_modifier.HitOperationButton(int(s.X), int(s.Y));
    }
    // Most moves stay on the same button or on none, so the repaint is left out.
    if (index == m_operationButton)
        return;
    const gdip::RectF old = m_operationHighlight;
    m_operationButton = index;
    m_operationHighlight =
        index >= 0 ? m_modifier.SchematicRectToClient(m_modifier.GetSelectionButtonRect(index)) : gdip::RectF();
    gdip::RectF area;
    // The union covers the button left and the button entered, so one repaint removes the old
    // highlight and draws the new one. It is empty when neither has a rectangle.
    gdip::RectF::Union(area, old, m_operationHighlight);
    if (area.IsEmptyArea())
        return;
    // Only the button changes: the components under it need no paint of their own.
    m_bSuppressComponentPaint = true;
    RedrawRect(RoundRect(area));
    m_bSuppressComponentPaint = false;
}

void CSchematicWnd::UpdateConnectorRing(CPoint point)
{
    if (m_operationButton != -1)
        return;
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    const CSchItemRef item = ItemAt(point);
    int connector = -1;
    // The resize grip wins where it overlaps a connector. An unlinked input gets no ring, since
    // only an output or a linked input offers something to drag; this is the same test as for the
    // connector cursor in UpdateCursor.
    if (!item.IsNull() && !item.HitResizeGrip(s.X, s.Y, zoom)) {
        connector = item.HitConnector(int(s.X), int(s.Y), zoom);
        if (connector >= 0 && !item.IsOutputIndex(connector) && !item.IsInputLinked(connector))
            connector = -1;
    }
    const bool wasActive = m_connectorRing.IsActive();
    const gdip::RectF old = m_connectorRing.GetRect();
    if (connector >= 0) {
        gdip::RectF ring = m_modifier.SchematicRectToClient(item.GetConnectorBox(connector, zoom));
        // The ring reaches one square beyond the connector box on each side.
        ring.Inflate(zoom, zoom);
        m_connectorRing.Track(true, ring, false);
    } else {
        m_connectorRing.Track(false, gdip::RectF(), false);
    }
    // Repaints only on a real change: the old place if a ring was there, the new place if one is
    // there now. Moving straight from one connector to another does both.
    if (wasActive != m_connectorRing.IsActive() || !old.Equals(m_connectorRing.GetRect())) {
        if (wasActive)
            RedrawRect(RoundRect(old));
        if (m_connectorRing.IsActive())
            RedrawRect(RoundRect(m_connectorRing.GetRect()));
    }
    if (connector >= 0)
        UpdateCursor(0, point);
}

void CSchematicWnd::UpdateEditAreaHover(UINT flags, CPoint point)
{
    if (m_operationButton != -1 || m_connectorRing.IsActive())
        return;
    UpdateCursor(flags, point);
    const CSchItemRef item = ItemAt(point);
    if (!item.IsNull() && InEditArea(item, point))
        Send(item, kMouseMove, point);
}

// Finds the link under the pointer and repaints the one left and the one entered. Also called on
// Shift and Ctrl, whose state changes the cursor over a link.
void CSchematicWnd::UpdateLinkHover(UINT flags, CPoint point)
{
    if (m_operationButton != -1 || m_connectorRing.IsActive())
        return;
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    const CSchItemRef item = ItemAt(point);
    // Over a selected item or a resize grip the search is skipped and the hovered link stays what
    // it was.
    if (!item.IsNull() && (m_modifier.IsSelected(item) || item.HitResizeGrip(s.X, s.Y, zoom)))
        return;
    CSchLinkRef found;
    CInstModule* module = static_cast<CInstModule*>(m_modifier.GetCurrentModuleRef().GetItem());
    CSchematic* schematic = module ? module->GetSchematic() : nullptr;
    if (schematic) {
        // The reach grows slowly with the zoom: 4 pixels plus an eighth of a square, so 6 at zoom
        // 16. The fixed part keeps thin links easy to hit at small zooms.
        const float tolerance = zoom / 8.0f + 4.0f;
        // Runs from the last link to the first and stops at the first hit, so where links cross
        // the one later in the list wins.
        for (int k = schematic->GetLinkCount() - 1; k >= 0 && found.IsNull(); --k) {
            const CSchLinkRef link(schematic->GetLink(k));
            if (link.HitTest(s.X, s.Y, tolerance, zoom))
                found = link;
        }
    }
    if (!found.IsNull() && found.IsFeedback()) {
        const CRect square(point.x - 3, point.y - 3, point.x + 3, point.y + 3);
        m_toolTip.ShowTip(kFrozenLinkTip, square);
    }
    if (found.IsNull() && !m_linkHover.IsNull())
        m_toolTip.ShowTipWindow(false);
    if (found != m_linkHover) {
        // The old link is copied first, and the member changed before either repaint, so both are
        // drawn in their new state.
        const CSchLinkRef old = m_linkHover;
        m_linkHover = found;
        if (!old.IsNull())
            RedrawLinkArea(old);
        if (!found.IsNull())
            RedrawLinkArea(found);
    }
    // Over empty space without a link the cursor isn't set here; UpdateEditAreaHover has already
    // done so during a mouse move.
    if (!found.IsNull() || !item.IsNull())
        UpdateCursor(flags, point);
}

void CSchematicWnd::RedrawLinkArea(const CSchLinkRef& link)
{
    const float zoom = m_modifier.GetZoom();
    gdip::RectF area = link.GetBounds(zoom);
    // The extra square on each side takes in what is drawn beyond the link's own bounds.
    area.Inflate(zoom, zoom);
    RedrawRect(RoundRect(m_modifier.SchematicRectToClient(area)));
}

void CSchematicWnd::UpdateCaptionHover(CPoint point)
{
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    const CSchItemRef item = ItemAt(point);
    CSchItemRef hover;
    // An item without a caption reacts only while Ctrl is down, which is why HandleEditKey calls
    // this on the Ctrl key.
    if (!item.IsNull() && m_operationButton == -1 && !m_connectorRing.IsActive() &&
        (!item.GetCaption().IsEmpty() || gui::GetKeyState(VK_CONTROL) < 0)) {
        const gdip::RectF box = item.GetCaptionBox(this, zoom);
        if (box.Contains(s.X, s.Y))
            hover = item;
    }
    if (hover == m_captionHover)
        return;
    if (!m_captionHover.IsNull()) {
        const CSchItemRef old = m_captionHover;
        // Cleared before the old box is repainted, so that paint no longer sees it as hovered.
        m_captionHover = CSchItemRef();
        gdip::RectF box = m_modifier.SchematicRectToClient(old.GetCaptionBox(this, zoom));
        box.Inflate(zoom, zoom);
        RedrawRect(RoundRect(box));
    }
    m_captionHover = hover;
    RedrawCaptionBox();
}

// ----- cursor -----

bool CSchematicWnd::OnSetCursor(UINT, UINT)
{
    CPoint point;
    // False leaves the cursor to the default handling.
    if (!gui::GetCursorPos(&point))
        return false;
    ScreenToClient(&point);
    UpdateCursor(0, point);
    UpdateStatusText();
    return true;
}

// Chooses the cursor by priority: a running drag, link drag or pan decides first, then the item
// under the pointer, then a hovered link. It keeps the id in m_nCursorId and returns it. It reads
// the keys and the button flag itself, so callers may pass 0 as flags.
int CSchematicWnd::UpdateCursor(UINT flags, CPoint point)
{
    (void)flags;
    const bool leftDown = m_bLButtonDown;
    const bool shift = gui::GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = gui::GetKeyState(VK_CONTROL) < 0;
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(point);
    // The five cases of a hovered link.
    auto linkCursor = [&]() -> int {
        // Shift counts only if the link has bend points to straighten. Ctrl comes next and gives
        // the arrow, even over a bend point.
        if (shift && m_linkHover.HasBendPoints())
            return kCursorStraighten;
        if (ctrl)
            return 0;
        if (m_bLinkBend)
            return kCursorBending;
        if (m_linkHover.HitBendPoint(s.X, s.Y, zoom) >= 0)
            return kCursorPanelFrame;
        return kCursorLink;
    };

    int id = 0;
    int system = IDC_ARROW;
    const CRect client = ClientRect();
    if (m_bDragDrop) {
        if (!client.PtInRect(point))
            id = kCursorDropOutside;
        else
            id = leftDown ? kCursorDragging : 0;
    } else if (m_bLinkDrag) {
        id = m_targetRing.IsActive() ? kCursorConnector : kCursorLinkNoTarget;
    } else if (m_bPanning) {
        id = leftDown ? kCursorPanGrab : (gui::GetKeyState(VK_SPACE) < 0 ? kCursorPanReady : 0);
    } else {
        const CSchItemRef item = ItemAt(point);
        if (!item.IsNull()) {
            // The tests run from the most specific part of an item to its body: grip, properties
            // button, edit area, view area, caption, connector, hovered link, body. Changing the
            // order would hide the smaller parts behind the larger ones.
            const int connector = item.HitConnector(int(s.X), int(s.Y), zoom);
            if (item.HitResizeGrip(s.X, s.Y, zoom)) {
                system = IDC_SIZENWSE;
            } else if (item.HitPropertiesButton(s.X, s.Y, zoom)) {
                id = kCursorProperties;
            } else if (InEditArea(item, point)) {
                id = item.GetDragHandleCursor(int(s.X), int(s.Y)) == CSchItemRef::kCursorDragHandle ? kCursorValueDrag
                                                                                                  : kCursorHand;
            } else if (item.HitViewArea(s.X, s.Y, zoom)) {
                id = 0;
            } else if (!m_captionHover.IsNull() && (!m_captionHover.GetCaption().IsEmpty() || ctrl) &&
                       item.GetCaptionBox(this, zoom).Contains(s.X, s.Y)) {
                id = kCursorValueDrag;
            } else if (m_bAllowEdit && connector >= 0 &&
                       (item.IsOutputIndex(connector) || item.IsInputLinked(connector))) {
                id = kCursorConnector;
            } else if (m_bAllowEdit && !m_linkHover.IsNull()) {
                id = linkCursor();
            } else if (m_bAllowEdit) {
                id = leftDown ? kCursorDragging : kCursorMovable;
            }
        } else if (!m_linkHover.IsNull()) {
            id = linkCursor();
        }
    }
    m_nCursorId = id;
    // With id 0 the system cursor set above is used, which is the arrow unless the pointer is on a
    // resize grip.
    gui::SetCursor(id ? CursorShape(id) : system);
    return id;
}

// Several ids share one shape, so the shape doesn't tell which case was chosen; the id does. An id
// not listed gives the arrow.
int CSchematicWnd::CursorShape(int id)
{
    switch (id) {
    case kCursorHand:
    case kCursorProperties:
        return IDC_HAND;
    case kCursorEdgeHorizontal:
        return IDC_SIZEWE;
    case kCursorEdgeVertical:
    case kCursorValueDrag:
        return IDC_SIZENS;
    case kCursorPanGrab:
    case kCursorPanReady:
    case kCursorDragging:
    case kCursorMovable:
    case kCursorBending:
        return IDC_SIZEALL;
    case kCursorPanelFrame:
    case kCursorConnector:
    case kCursorLinkTarget:
    case kCursorLink:
    case kCursorStraighten:
        return IDC_CROSS;
    case kCursorLinkNoTarget:
    case kCursorDropOutside:
        return IDC_NO;
    case kCursorMeasure:
        return IDC_IBEAM;
    default:
        return IDC_ARROW;
    }
}

// ----- popup menus of components -----

void CSchematicWnd::SetPopupMenuOwner(PopupMenuCallback callback, CInstCustom* component)
{
    m_popupMenuCallback = callback;
    m_pPopupMenuOwner = component;
    // An open menu takes the button release away from this window, so the press and the hold are
    // dropped here and the component gets no release message. The hold is cleared before the
    // capture is released.
    m_bLButtonDown = false;
    m_holder = CSchItemRef();
    ReleaseOwnCapture();
}

bool CSchematicWnd::OnCommand(UINT id)
{
    // Only a component menu's ids go to its owner; every other command takes the window's way
    // and leaves the owner set until the next popup replaces it.
    if (!m_popupMenuCallback || !m_pPopupMenuOwner || id < kComponentMenuFirstId)
        return OnWindowCommand(id);
    // Both are copied and cleared before the call, so a callback that opens another menu can
    // register a new owner without it being wiped afterwards. Each registration thus serves one
    // command.
    const PopupMenuCallback callback = m_popupMenuCallback;
    CInstCustom* owner = m_pPopupMenuOwner;
    m_popupMenuCallback = nullptr;
    m_pPopupMenuOwner = nullptr;
    // The component gets a number counted from 0: the command id kComponentMenuFirstId + 2 arrives
    // as 2.
    callback(owner, int(id - kComponentMenuFirstId));
    return true;
}
