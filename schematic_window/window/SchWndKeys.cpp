// CSchematicWnd: the keys, the wheel and key zoom, panning, the view reset and the keys that
// move between modules or create components. With editing off every key still goes to the
// engine's PC keyboard, and nothing else here happens but the hover refresh of a key release.
// GUI thread only.
#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Image.h"
#include "platform/window/App.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"

namespace {

// The zoom keys (virtual keys of '=' / '+' and '-').
const UINT kKeyZoomIn = 187;
// Both zoom keys move the zoom by 1 per press, whereas the wheel moves along a logarithmic scale.
const UINT kKeyZoomOut = 189;
// The wheel's scale runs from 0 to 200; one notch is 5 on it.
const double kWheelStep = 5.0;
// Position 200 corresponds to zoom 200, which makes this the largest zoom the wheel can reach.
const double kWheelTop = 200.0;

}  // namespace

// Exact inverse of WheelPositionToZoom. The scale is logarithmic, so equal wheel steps feel alike
// at small and large zooms: zoom 0 gives 0, zoom 20 gives 200 * ln(10.9) / ln(100), about 103.7,
// and zoom 200 gives 200.
double CSchematicWnd::ZoomToWheelPosition(double zoom)
{
    return 200.0 * std::log(1.0 + 0.005 * 99.0 * zoom) / std::log(100.0);
}

// Position 0 gives 0, 100 gives (10 - 1) / 99 * 200, about 18.2, and 200 gives 200. Change the
// constants here and in ZoomToWheelPosition together, or the zoom would jump at each notch.
double CSchematicWnd::WheelPositionToZoom(double position)
{
    return (std::pow(100.0, position * 0.005) - 1.0) * (1.0 / 99.0) * 200.0;
}

// Replays a mouse move at the pointer's present place. Needed after a change of zoom or module,
// because the picture moves under a resting pointer and no real move arrives to renew the hover
// state.
void CSchematicWnd::HoverRefresh()
{
    CPoint point;
    if (!gui::GetCursorPos(&point))
        return;
    ScreenToClient(&point);
    OnMouseMove(0, point);
}

// ----- keys -----

void CSchematicWnd::OnKeyDown(UINT vk, UINT repeatCount, UINT flags)
{
    // A visible tip is hidden and the pending events are run before the key is handled, so the
    // key's own work starts with the tip already gone.
    if (m_toolTip.GetControl().IsWindow() && m_toolTip.GetControl().IsWindowVisible()) {
        m_toolTip.ShowTipWindow(false);
        gui::App::ProcessPendingEvents();
    }
    if (m_bAllowEdit)
        HandleEditKey(vk, flags);
    m_modifier.OnKeyDown(int(vk), int(repeatCount), int(flags));
}

void CSchematicWnd::OnKeyUp(UINT vk, UINT repeatCount, UINT flags)
{
    // Ends the state NudgeTracker set. While the flag stands, UpdateToolTip counts the window as
    // busy and shows no item tip.
    m_bTrackerNudge = false;
    CPoint point;
    if (gui::GetCursorPos(&point)) {
        ScreenToClient(&point);
        UpdateCursor(0, point);
        // The cursor over a link depends on Shift and Ctrl, so releasing either one looks the link
        // up again without waiting for a move.
        if (vk == VK_SHIFT || vk == VK_CONTROL)
            UpdateLinkHover(0, point);
    }
    m_modifier.OnKeyUp(int(vk), int(repeatCount), int(flags));
}

// Runs in three stages: the navigation and editing keys, then the digit and function key ranges,
// then the letters that create components. Each of the first two stages returns once it has taken
// a key, so a key is acted on at most once.
void CSchematicWnd::HandleEditKey(UINT vk, UINT flags)
{
    (void)flags;
    const bool shift = gui::GetKeyState(VK_SHIFT) < 0;
    const bool advanced = GetAppSettings().m_advancedMode != 0;
    const bool pcKeyboard = m_modifier.HasPcKeyboardInput();
    // The last known mouse point stands in when the cursor position can't be read.
    CPoint point = m_currentPoint;
    if (gui::GetCursorPos(&point))
        ScreenToClient(&point);

    auto togglePcKeyboard = [this] {
        m_modifier.TogglePcKeyboard();
        RedrawNow();
        RefreshNavigator(true);
    };
    // Enters the module when it is the only selected item; with no selection, several items or
    // another kind of item it steps the navigator forward instead. The setting read under VK_PRIOR
    // and VK_NEXT decides which of the two keys gets this role.
    auto pageDown = [this] {
        const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
        if (selection.size() == 1 && selection.front().IsModule())
            EnterSelectedModule();
        else
            m_modifier.StepNavigatorForward();
        RedrawNow();
    };

    switch (vk) {
    case VK_TAB:
        if (shift)
            m_modifier.SelectPreviousTabStop(CSchItemRef());
        else
            m_modifier.SelectNextTabStop(CSchItemRef());
        return;
    case VK_RETURN: togglePcKeyboard(); return;
    case VK_SHIFT:
    case VK_CONTROL:
        // While a component holds the mouse, the modifier keys leave the cursor and the hover
        // state alone.
        if (m_holder.IsNull()) {
            const UINT keyFlag = vk == VK_SHIFT ? MK_SHIFT : MK_CONTROL;
            UpdateCursor(keyFlag, point);
            UpdateLinkHover(keyFlag, point);
            if (vk == VK_CONTROL)
                UpdateCaptionHover(point);
        }
        return;
    case VK_ESCAPE:
        if (shift) {
            togglePcKeyboard();
        } else if (m_modifier.HasSelection() && !m_bDragDrop) {
            // A running drag still works on the selection, so Escape leaves it in place until the
            // drag is over.
            m_modifier.ClearSelection(false);
            RedrawNow();
        }
        return;
    case VK_SPACE: UpdateCursor(0, point); return;
    case VK_PRIOR:
        if (GetAppSettings().m_pgupOutOfModule == 0)
            GoToParentModule();
        else
            pageDown();
        return;
    case VK_NEXT:
        if (GetAppSettings().m_pgupOutOfModule == 0)
            pageDown();
        else
            GoToParentModule();
        return;
    case VK_HOME: ResetView(); return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        const int dx = vk == VK_LEFT ? -1 : vk == VK_RIGHT ? 1 : 0;
        const int dy = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : 0;
        // The arrows move the objects chosen inside a module's panel only if that module is itself
        // selected, its panel can be edited and the tracker has something selected. Otherwise they
        // move the selected schematic items.
        const CSchItemRef& panel = m_tracker.GetModule();
        if (!panel.IsNull() && m_modifier.IsSelected(panel) && !panel.IsPanelEditOff() &&
            m_tracker.GetSelectedCount() > 0)
            NudgeTracker(dx, dy);
        else
            NudgeSelection(dx, dy);
        return;
    }
    case VK_DELETE: DeleteSelection(); return;
    case kKeyZoomIn:
    case kKeyZoomOut:
        m_modifier.SetZoom(m_modifier.GetZoom() + (vk == kKeyZoomIn ? 1.0f : -1.0f), true);
        RedrawNow();
        HoverRefresh();
        return;
    default: break;
    }
    // '1' to '9' give path levels 0 to 8. ':' is the character code right after '9' and gives
    // level 9. With the PC keyboard on, these keys change nothing here but are still consumed by
    // this branch.
    if ((vk >= '1' && vk <= '9') || vk == ':') {
        if (!pcKeyboard)
            m_modifier.GoToPathLevel(vk == ':' ? 9 : int(vk - '1'));
        return;
    }
    // Shift stores the shortcut under this key and the plain key jumps to it, so both must pass
    // the same key code.
    if (vk >= VK_F1 && vk <= VK_F24) {
        if (shift)
            m_modifier.SetModuleShortcut(int(vk));
        else
            m_modifier.JumpToModuleShortcut(int(vk));
        return;
    }
    // CreateComponentByKey does the refusing for the PC keyboard and for disallowed types. The
    // second argument puts the new component to the right of a single selected item instead of
    // below it.
    switch (vk) {
    case 'A': CreateComponentByKey(TypeId::Text, false); break;
    case 'B': CreateComponentByKey(TypeId::Boolean, false); break;
    case 'D': CreateComponentByKey(TypeId::Int, false); break;
    case 'F': CreateComponentByKey(TypeId::Float, false); break;
    case 'G': CreateComponentByKey(TypeId::ModuleGui, false); break;
    case 'I': CreateComponentByKey(TypeId::ModuleInPin, false); break;
    case 'M': CreateComponentByKey(TypeId::Module, false); break;
    case 'O': CreateComponentByKey(TypeId::ModuleOutPin, false); break;
    case 'S': CreateComponentByKey(TypeId::String, false); break;
    case 'P':
        if (advanced)
            CreateComponentByKey(TypeId::ModulePropertiesGui, true);
        break;
    case 'R':
        if (advanced)
            CreateComponentByKey(TypeId::WirelessIn, true);
        break;
    case 'T':
        if (advanced)
            CreateComponentByKey(TypeId::WirelessOut, true);
        break;
    default: break;
    }
}

// Moves the selected items by one square per key press. If the selection sticks out of the window,
// the view first scrolls 1.5 squares towards it, and that scroll happens even when the move itself
// is then blocked at the edge.
void CSchematicWnd::NudgeSelection(int dx, int dy)
{
    if (!m_modifier.HasSelection())
        return;
    const float zoom = m_modifier.GetZoom();
    float stepX = float(dx) * zoom, stepY = float(dy) * zoom;
    // Stays set through the scroll, the action and the repaint, and is cleared on the last line.
    // An early return added in between must clear it too, or component painting would stay
    // suppressed.
    m_bSuppressComponentPaint = true;
    bool changed = false;
    CRect bounds;
    GetSelectionClientRect(bounds, true);
    const CRect client = ClientRect();
    float ox = 0, oy = 0;
    m_modifier.GetScrollOrigin(ox, oy);
    float nx = ox, ny = oy;
    // The left and top sides are tested first, so a selection larger than the window on both sides
    // scrolls back towards the origin. The origin never goes below 0 here.
    if (bounds.left < client.left)
        nx = std::max(0.0f, ox - 1.5f * zoom);
    else if (bounds.right > client.right)
        nx = ox + 1.5f * zoom;
    if (bounds.top < client.top)
        ny = std::max(0.0f, oy - 1.5f * zoom);
    else if (bounds.bottom > client.bottom)
        ny = oy + 1.5f * zoom;
    if (nx != ox || ny != oy) {
        m_modifier.SetScrollOrigin(nx, ny);
        m_pressPoint.x += int(nx - ox);
        m_pressPoint.y += int(ny - oy);
        changed = true;
    }
    // The selection stays inside the schematic's 255 squares.
    const gdip::RectF sel = m_modifier.GetSelectionBounds(false);
    const float limit = 255.0f * zoom;
    // Each axis is blocked on its own. At zoom 10 the limit is 2550: an item at X 2500 with width
    // 50 can't step right, as 2560 is past the limit, but can still step up or down.
    if (sel.X + stepX < 0 || sel.X + sel.Width + stepX > limit)
        stepX = 0;
    if (sel.Y + stepY < 0 || sel.Y + sel.Height + stepY > limit)
        stepY = 0;
    if (stepX != 0 || stepY != 0) {
        ApplyAction(new CSchMoveItemsAction(&m_modifier, stepX, stepY));
        changed = true;
    }
    if (changed) {
        RefreshNavigator(true);
        RedrawNow();
    }
    m_bSuppressComponentPaint = false;
}

// Moves the objects selected inside a module's panel. A plain arrow steps one square, Ctrl a finer
// distance that depends on the zoom, and Ctrl with Shift one pixel.
void CSchematicWnd::NudgeTracker(int dx, int dy)
{
    m_toolTip.ShowTipWindow(false);
    m_bTrackerNudge = true;
    const float zoom = m_modifier.GetZoom();
    const bool ctrl = gui::GetKeyState(VK_CONTROL) < 0;
    const bool shift = gui::GetKeyState(VK_SHIFT) < 0;
    float step = zoom;
    // With Ctrl the step is the zoom divided by the default zoom: at zoom 20 and default 10 it is
    // 2 pixels, the same share of a square at any zoom. Snapping is asked for only without Ctrl,
    // since it would defeat the fine steps.
    if (ctrl)
        step = shift ? 1.0f : zoom / GetAppSettings().m_defaultZoom;
    float mx = float(dx) * step, my = float(dy) * step;
    m_tracker.SnapOffset(mx, my, zoom, !ctrl, true);
    if (mx == 0 && my == 0)
        return;
    const std::vector<CInstGuiObject*> objects = m_tracker.GetSelection();
    // Applied while the nudge flag is set, the action repaints the window.
    ApplyAction(new CSchOffsetGuiObjectsAction(&m_modifier, mx, my, objects));
    RefreshNavigator(true);
}

// Places a component beside the single selected item, or at the pointer when none or several are
// selected. The new item then becomes the whole selection, so repeated keys build a chain, each
// one placed by the last.
void CSchematicWnd::CreateComponentByKey(short typeId, bool toRight)
{
    if (!m_modifier.IsComponentTypeAllowed(typeId) || m_modifier.HasPcKeyboardInput())
        return;
    // This also covers 'G', for which HandleEditKey makes no advanced mode check of its own.
    if (!GetAppSettings().m_advancedMode &&
        (typeId == TypeId::ModuleGui || typeId == TypeId::ModulePropertiesGui || typeId == TypeId::WirelessOut ||
         typeId == TypeId::WirelessIn))
        return;
    const float zoom = m_modifier.GetZoom();
    const float limit = 255.0f * zoom;
    const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
    float x = 0, y = 0;
    if (selection.size() == 1) {
        const gdip::RectF r = selection.front().GetRect(zoom);
        if (toRight) {
            x = r.X + r.Width + zoom;
            y = r.Y + zoom;
        } else {
            // The indent is in squares. At zoom 10, below an item at (100, 50) sized 80 x 40, an
            // input pin lands at (100, 100), a text at (110, 100) and a module at (120, 100).
            float indent = 1.0f;
            if (typeId == TypeId::Module)
                indent = 2.0f;
            else if (typeId == TypeId::ModuleInPin || typeId == TypeId::WirelessIn)
                indent = 0.0f;
            x = r.X + indent * zoom;
            y = r.Y + r.Height + zoom;
        }
    } else {
        CPoint point = m_currentPoint;
        if (gui::GetCursorPos(&point))
            ScreenToClient(&point);
        const gdip::PointF s = ToSchematic(point);
        // Keeps the top left corner at least one square inside the far edges. Negative values are
        // raised to 0 in the AddComponentAt call.
        x = std::min(s.X, limit - zoom);
        y = std::min(s.Y, limit - zoom);
    }
    const CSchItemRef item =
        m_modifier.AddComponentAt(m_modifier.GetCurrentModuleRef(), int(std::max(0.0f, x)), int(std::max(0.0f, y)), typeId);
    if (item.IsNull())
        return;
    // A component reaching past the schematic's edge is moved back inside it.
    const gdip::RectF r = item.GetRect(zoom);
    // Zero when the item fits, otherwise the negative distance back. At zoom 10 a right edge at
    // 2580 gives 2550 - 2580 = -30. The size is known only once the item exists, hence the
    // correction after the creation.
    const float backX = std::min(0.0f, limit - (r.X + r.Width));
    const float backY = std::min(0.0f, limit - (r.Y + r.Height));
    if (backX != 0 || backY != 0)
        m_modifier.MoveItems({item}, backX, backY);
    // The item is already in the schematic and in its final place when the action is made.
    ApplyAction(new CSchInsertItemsAction(&m_modifier, 0, 0, {item}));
    m_modifier.ClearSelection(false);
    m_modifier.SetSelected(item, true);
    RedrawNow();
    RefreshNavigator(true);
}

// ----- module navigation and the view -----

void CSchematicWnd::GoToParentModule()
{
    if (!m_modifier.GoToParentModule())
        return;
    RedrawNow();
    HoverRefresh();
}

// Accepts a component proxy as well as a module, while the page key calls it for modules only. The
// window is redrawn only if the item could really be entered.
void CSchematicWnd::EnterSelectedModule()
{
    if (!m_bAllowEdit)
        return;
    const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
    if (selection.size() != 1 || !(selection.front().IsModule() || selection.front().IsComponentProxy()))
        return;
    if (m_modifier.EnterItem(selection.front()))
        RedrawNow();
}

void CSchematicWnd::ResetView()
{
    m_modifier.ResetZoom();
    // The highlighted button's rectangle is in client coordinates of the old view. Forgetting it
    // here lets the hover refresh below find the button afresh.
    m_operationButton = -1;
    m_operationHighlight = gdip::RectF();
    RedrawNow();
    HoverRefresh();
}

void CSchematicWnd::ZoomAboutCentre(float oldZoom, float newZoom)
{
    m_modifier.RecentreZoom(oldZoom, newZoom);
    RedrawNow();
}

// ----- wheel, middle button and panning -----

bool CSchematicWnd::OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint)
{
    (void)flags;
    CPoint q = screenPoint;
    ScreenToClient(&q);
    const CRect client = ClientRect();
    // False leaves the message unhandled. During a gesture the wheel is instead taken and ignored,
    // because the gesture's points belong to the present zoom.
    if (!client.PtInRect(q) || !m_bAllowEdit)
        return false;
    if (m_bDragDrop || m_bResizing || m_bLinkDrag || m_bRubberBand || m_bPanning || m_bLinkBend)
        return true;
    const float oldZoom = m_modifier.GetZoom();
    // The position is computed from the current zoom each time, so zooms set by keys or a reset
    // need no extra state. One notch up from zoom 20 goes from about 103.7 to 108.7, which is zoom
    // 22.7.
    double position = ZoomToWheelPosition(oldZoom);
    position += delta > 0 ? kWheelStep : -kWheelStep;
    // Past the top of the scale the drawing's pixel coordinates would leave the integer range.
    position = std::min(position, kWheelTop);
    // The lower end is held by the zoom, not by the position: however far the wheel turns down,
    // the zoom stays at 1 or more.
    const float newZoom = std::max(1.0f, float(WheelPositionToZoom(position)));
    float ox = 0, oy = 0;
    m_modifier.GetScrollOrigin(ox, oy);
    const float cx = float(client.left + client.right) * 0.5f, cy = float(client.top + client.bottom) * 0.5f;
    const float scale = newZoom / oldZoom;
    // The origin is chosen so that the point under the pointer comes to the window's centre. With
    // origin 100, pointer at 300, scale 1.5 and centre 400 it is 400 * 1.5 - 400 = 200. Near the
    // left or top edge the clamp to 0 wins.
    const float nx = std::max(0.0f, (ox + float(q.x)) * scale - cx);
    const float ny = std::max(0.0f, (oy + float(q.y)) * scale - cy);
    m_modifier.ZoomAt(nx, ny, newZoom);
    m_connectorRing.Release(true);
    m_targetRing.Release(true);
    OnMouseMove(0, q);
    RedrawNow();
    return true;
}

void CSchematicWnd::OnMButtonDown(UINT flags, CPoint point)
{
    (void)flags;
    (void)point;
    if (m_bAllowEdit)
        ResetView();
}

// Space is read from the keyboard state, the right button from the message's flags, so the caller
// must pass the flags of the message in hand.
bool CSchematicWnd::IsPanGesture(UINT flags) const
{
    return m_bAllowEdit && ((flags & MK_RBUTTON) || gui::GetKeyState(VK_SPACE) < 0);
}

void CSchematicWnd::BeginPan(bool capture)
{
    if (!m_bAllowEdit)
        return;
    if (capture)
        SetCapture();
    m_bPanning = true;
    // The cached picture is used only up to zoom 20, and one that is already active is kept.
    if (!m_bPanCacheActive && m_modifier.GetZoom() <= 20.0f)
        BeginPanCache();
}

// Called on every release of the left or right button, so it must do nothing when no pan is
// running.
void CSchematicWnd::EndPan()
{
    // The cached picture goes at every pan's end, whatever the zoom is now.
    if (m_bPanCacheActive || m_pPanCache) {
        EndPanCache();
        m_pPanCache.reset();
    }
    if (!m_bPanning)
        return;
    m_bPanning = false;
    float ox = 0, oy = 0;
    m_modifier.GetScrollOrigin(ox, oy);
    // Panning may leave a fractional origin; it is rounded to whole pixels, so 12.6 becomes 13.
    m_modifier.SetScrollOrigin(float(int(ox + 0.5f)), float(int(oy + 0.5f)));
    RedrawNow();
}

void CSchematicWnd::PanTo(CPoint point)
{
    if (!m_bPanning)
        return;
    if (m_rubberBand.IsRectEmpty()) {
        SetCapture();
        m_bRubberBand = false;
        UpdateCursor(MK_LBUTTON, point);
    }
    const float zoom = m_modifier.GetZoom();
    const CRect client = ClientRect();
    // The view moves against the pointer: a press at 300 dragged to 280 scrolls by +20. The press
    // point then follows the pointer, so each move scrolls only by the distance since the last
    // one.
    float dx = float(m_pressPoint.x - point.x), dy = float(m_pressPoint.y - point.y);
    // An axis on which the whole schematic fits does not scroll.
    if (float(client.Width()) > 255.0f * zoom)
        dx = 0;
    if (float(client.Height()) > 255.0f * zoom)
        dy = 0;
    m_modifier.ScrollBy(dx, dy);
    m_pressPoint = point;
    m_connectorRing.Release(true);
    m_targetRing.Release(true);
    RedrawNow();
    RefreshNavigator(true);
}
