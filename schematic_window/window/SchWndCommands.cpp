// CSchematicWnd: panel value edits and the edit reports of the value editors, the selection
// operations, the context menus with their link and order commands, the caption editor and
// the status texts. GUI thread only.
#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "gui_base/GdipHelpers.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchWndCommands.h"
#include "schematic_window/window/SchematicWnd.h"

// ----- tables -----

namespace {

struct CStringEntry {
    UINT id;
    const char* text;
};

// Hints: the status text before the newline, a short name after it.
const CStringEntry kStrings[] = {
    {32771, "Export the selected module as a standalone application\nCreate Standalone"},
    {32781, "Delete the selected items\nDelete"},
    {32795, "Name the selected item; Tab moves on to the next name\nSet Name"},
    {32797, "Show the inside of the selected module\nMove Into Module"},
    {32799, "Keep the selection in the toolbox\nAdd to Toolbox"},
    {32800, "Link the selected items where the dotted lines show\nLink Selected"},
    {32802, "Put the selected items into a new module\nMake Module"},
    {32829, "Export the selected module as a plug-in\nCreate Plug-in"},
    {32830, "Switch editing of the module's front panel on or off\nToggle Edit Panel"},
    {32831, "Show or hide the module's front panel in its parent\nToggle Show in Parent"},
    {32843, "Delete the link\nDelete Link"},
    {32844, "Remove the bend point under the pointer\nDelete Point"},
    {32845, "Remove every bend point of the link\nStraighten"},
    {32846, "Add a bend point under the pointer\nAdd Point"},
    {32847, "Keep the module in step with its linked copies\nToggle Auto Sync"},
    {32850, "Back to the default zoom and the top-left corner\nReset View"},
    {32851, "Show the module that holds this one\nParent Module"},
    {32873, "Link the module's front panel to its parent automatically\nToggle Front Panel"},
    {32877, "Show or hide the module's front panel\nToggle Minimize"},
    {32880, "Move the receiver to the top of the order\nMove to Top"},
    {32881, "Move the receiver to the bottom of the order\nMove to Bottom"},
    {32882, "Move the receiver one place up\nMove Up"},
    {32883, "Move the receiver one place down\nMove Down"},
    {32888, "Show or hide the module's properties\nProperties"},
    {kIdleTextId, "Ready"},
};

// Hint ids by operation code.
const UINT kOperationHints[15] = {32781, 32795, 32797, 32802, 32800, 32799, 32830, 32831,
                                  32888, 32829, 32829, 32847, 32873, 32877, 32771};

// Takes what follows the newline, so 32781 gives "Delete". A text without a newline comes back
// whole, and an unknown id gives an empty string.
CString ShortName(UINT id)
{
    const CString text = SchCommandString(id);
    const int nl = text.Find('\n');
    return nl < 0 ? text : text.Mid(nl + 1);
}

// An id of 0 stands for a separator, so 0 cannot be used as a command id in these lists. The menu
// is created with new and handed on by the callers straight to AppendPopup.
gui::Menu* SubMenu(std::initializer_list<UINT> ids)
{
    auto* menu = new gui::Menu;
    for (UINT id : ids) {
        if (id == 0)
            menu->AppendSeparator();
        else
            menu->AppendItem(id, ShortName(id));
    }
    return menu;
}

}  // namespace

// An unknown id gives an empty string, not an error; SetStatusText then turns that into the idle
// text.
CString SchCommandString(UINT id)
{
    for (const CStringEntry& e : kStrings) {
        if (e.id == id)
            return CString(e.text);
    }
    return CString();
}

// Answers 0 for a code outside 0 to 14, which callers read as "no hint". The mapping is not one to
// one: codes 9 and 10 share 32829, so a search from id back to code stops at 9.
UINT SchOperationHintId(int code)
{
    return code >= 0 && code < 15 ? kOperationHints[code] : 0;
}

// TrackContextMenu picks a popup by its position, so the order of the AppendPopup calls must agree
// with the kSchMenu constants. A popup added in the middle would shift those after it.
std::unique_ptr<gui::Menu> LoadSchContextMenu(UINT menuId)
{
    if (menuId != kSchContextMenuId)
        return nullptr;
    std::unique_ptr<gui::Menu> menu(new gui::Menu);
    menu->AppendPopup(SubMenu({kCmdResetView, kCmdParentModule}), "Background");
    menu->AppendPopup(SubMenu({kCmdSetName, 0, kCmdDelete}), "Component");
    menu->AppendPopup(SubMenu({kCmdSetName, kCmdMoveIntoModule, kCmdProperties, kCmdToggleEditPanel,
                               kCmdToggleShowInParent, 0, kCmdDelete}),
                      "Module");
    menu->AppendPopup(SubMenu({kCmdMakeModule, kCmdLinkSelected, 0, kCmdDelete}), "Selection");
    menu->AppendPopup(SubMenu({kCmdLinkAddPoint, kCmdLinkDeletePoint, kCmdLinkStraighten, 0, kCmdLinkDelete}),
                      "Link");
    menu->AppendPopup(SubMenu({kCmdOrderTop, kCmdOrderUp, kCmdOrderDown, kCmdOrderBottom}), "Order");
    return menu;
}

namespace {

// The first bend point of the link within zoom / 2 of the schematic point; -1 when none is.
int BendPointNear(const CSchLinkRef& link, const gdip::PointF& point, float zoom)
{
    // The test is made per axis, so the catch area is a square: at zoom 8 a bend at (40, 40) is
    // hit from (36, 36) to (44, 44), edges included. Where squares overlap, the lower index wins.
    const std::vector<gdip::PointF> bends = link.GetBendPoints(zoom);
    for (size_t i = 0; i < bends.size(); ++i) {
        if (std::fabs(bends[i].X - point.X) <= zoom * 0.5f && std::fabs(bends[i].Y - point.Y) <= zoom * 0.5f)
            return int(i);
    }
    return -1;
}

}  // namespace

// ----- panel value edits -----

bool CSchematicWnd::ApplyTextChange(CInstCustom* component, const CString& oldText, const CString& newText)
{
    if (!component)
        return false;
    // The old text travels with the new one, so the action holds both sides of the change. The
    // texts are not compared here: equal ones still make an action.
    ApplyAction(new CSchSetTextAction(&m_modifier, CSchItemRef(component), oldText, newText));
    RedrawNow();
    RefreshNavigator(true);
    return true;
}

// The numeric counterpart of ApplyTextChange, with the same steps in the same order. A null
// component is ignored, and the caller gets no answer about it.
void CSchematicWnd::ApplyValueChange(CInstCustom* component, int oldValue, int newValue)
{
    if (!component)
        return;
    ApplyAction(new CSchSetValueAction(&m_modifier, CSchItemRef(component), oldValue, newValue));
    RedrawNow();
    RefreshNavigator(true);
}

// Takes the report of a closing value editor in two stages: first the changed text becomes an
// action, then the way the editor was left (Tab, a click elsewhere, or neither) decides where the
// input goes next. Ids other than the two editors' and a null report are ignored.
void CSchematicWnd::OnEditNotify(UINT_PTR id, CEditNotify* notify)
{
    if ((id != kEditNotifyDataBox && id != kEditNotifyEditor) || !notify)
        return;
    const CSchItemRef item(notify->pInst);
    // Unchanged text makes no action, so merely opening and closing an editor leaves no step
    // behind. The Tab and click handling below still runs.
    if (!item.IsNull() && notify->oldText != notify->newText) {
        if (id == kEditNotifyDataBox)
            ApplyAction(new CSchSetEditTextAction(&m_modifier, item, notify->oldText, notify->newText));
        else
            ApplyAction(new CSchSetCodeTextAction(&m_modifier, item, notify->oldText, notify->newText));
    }
    // The hold ends, unless a component of the engine holds the mouse.
    auto endHold = [this] {
        CSynth* engine = m_modifier.GetEngine();
        if (!engine || !engine->m_pMouseCapture)
            m_holder = CSchItemRef();
    };
    // Tab moves between stops only for the data box. A report from the other editor with tab set
    // falls through to the click test or the plain redraw.
    if (notify->tab && id == kEditNotifyDataBox) {
        RebuildBackBuffer();
        endHold();
        // GetKeyState returns a short whose top bit is set while the key is down, so a negative
        // value means Shift is held and the walk goes backwards.
        if (gui::GetKeyState(VK_SHIFT) < 0)
            m_modifier.SelectPreviousTabStop(item);
        else
            m_modifier.SelectNextTabStop(item);
    } else if (notify->click) {
        endHold();
        CPoint point;
        // The cursor is read in screen coordinates and must be converted, because OnLButtonDown
        // expects a client point.
        gui::GetCursorPos(&point);
        ScreenToClient(&point);
        RebuildBackBuffer();
        // The click that closed the editor takes effect now.
        OnLButtonDown(0, point);
        // The press was replayed by a direct call, so the flag it may have set is cleared at once;
        // otherwise the window would go on as if the button were held.
        m_bLButtonDown = false;
    } else {
        RedrawNow();
    }
    RefreshNavigator(true);
}

// ----- selection operations -----

void CSchematicWnd::DeleteSelection()
{
    // Without this test an empty selection would still make a delete action.
    if (!m_modifier.HasSelection())
        return;
    ApplyAction(new CSchDeleteItemsAction(&m_modifier));
    // The hovered link may have been attached to a deleted item, so the reference is dropped
    // before the repaint and before any later command can use it.
    m_linkHover = CSchLinkRef();
    RedrawNow();
    RefreshNavigator(true);
}

// The code is an index into kOperationHints, so the cases and that table must stay in step: code 0
// is the delete command 32781. Context menu commands and operation buttons both end up here. Both
// callers repaint afterwards except for code 1, which redraws first and then opens the caption
// editor over the result.
void CSchematicWnd::PerformOperation(int code)
{
    const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
    switch (code) {
    case 0: DeleteSelection(); break;
    case 1:
        RedrawNow();
        if (!selection.empty()) {
            // BeginLabelEdit takes its item from m_captionHover, not from the selection, so the
            // first selected item has to be made the hovered one first.
            m_captionHover = selection.front();
            BeginLabelEdit();
        }
        return;
    case 2: EnterSelectedModule(); break;
    case 3:
        if (!selection.empty()) {
            ApplyAction(new CSchMakeModuleAction(&m_modifier));
            RedrawNow();
        }
        break;
    case 4:
        // The blinking confirmation of the new links runs on timer 2.
        m_nAutoLinkBlink = 2;
        // A running timer is stopped before its id is overwritten. With the count started at 2,
        // the ticks in OnAutoLinkTick bring it to 3, 4 and 5; the third reaches kBlinkTicks and
        // starts the create timer instead of another blink.
        if (m_nAutoLinkTimer)
            KillTimer(m_nAutoLinkTimer);
        m_nAutoLinkTimer = SetTimer(kAutoLinkTimerId, kAutoLinkTimerMs);
        break;
    case 6:
        m_modifier.ToggleEditPanels();
        RedrawSelection();
        break;
    case 7:
        m_modifier.ToggleShowInParent();
        RedrawSelection();
        break;
    case 8:
        // The action is built for a single item, so with none or several selected nothing happens.
        if (selection.size() == 1) {
            ApplyAction(new CSchTogglePropsAutoLinkAction(&m_modifier, selection.front()));
            RedrawNow();
            RefreshNavigator(true);
        }
        break;
    case 9:
    case 10: m_modifier.ExportSelectedModule(); break;
    case 12:
        if (selection.size() == 1) {
            ApplyAction(new CSchToggleGuiAutoLinkAction(&m_modifier, selection.front()));
            RedrawNow();
            RefreshNavigator(true);
        }
        break;
    case 13:
        // The empty test has to come first, because front() on an empty vector is undefined. The
        // toggle is also held back while a single module shows its properties.
        if (!selection.empty() && selection.front().IsModule() && selection.front().HasModuleGuis() &&
            !m_modifier.IsSingleModuleShowingProperties()) {
            RedrawNow();
            selection.front().ToggleFrontPanel();
        }
        break;
    case 14:
        if (selection.size() == 1 && selection.front().IsModule())
            selection.front().ExportExe();
        break;
    default: break;  // 5 and 11 do nothing here
    }
}

// ----- caption editor -----

void CSchematicWnd::BeginLabelEdit()
{
    // Only one caption box can be open: a second call while it exists changes nothing, so the
    // running edit keeps its item and text.
    if (m_labelEdit.IsWindow() || m_captionHover.IsNull())
        return;
    const float zoom = m_modifier.GetZoom();
    gdip::RectF box = m_modifier.SchematicRectToClient(m_captionHover.GetCaptionBox(this, zoom));
    // The caption's text sits below the box's top by a part of its line height.
    gdip::Bitmap surface(1, 1);
    // Measuring text needs a graphics object but no real surface, so a bitmap of one pixel is
    // enough.
    gdip::Graphics measure(&surface);
    const float lineHeight =
        GdipMeasureText(&measure, "Dummy", "Arial", 1.1f * zoom, gdip::FontStyleRegular, 1000).Height;
    const float drop = lineHeight * 3.0f / 14.0f;
    // Moving the top down and shortening the box by the same amount leaves the bottom edge where
    // it was: a line height of 14 gives a drop of 3.
    box.Y += drop;
    box.Height -= drop;
    RedrawCaptionBox();
    CRect rect = RoundRect(box);
    // The offsets follow the zoom with truncation. At zoom 8 the box moves 2 pixels right, its top
    // rises by 2 and its bottom drops by 1; at zoom 2 the bottom drops by 4, which gives small
    // captions more room.
    rect.OffsetRect(1 + int(zoom / 8.0f), 0);
    rect.top -= int(zoom / 3.0f);
    rect.bottom += std::max(int(8.0f / zoom), 1) - int(zoom / 9.0f);
    // At very small zooms the box could shrink to almost nothing, so it is kept at least 8 pixels
    // high.
    if (rect.Height() < 8)
        rect.bottom = rect.top + 8;
    if (!m_labelEdit.Create(this, rect, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2))
        return;
    // The edited item is kept apart from m_captionHover, which may change while the box is open;
    // OnLabelEditDone renames this one. It is set only once the box exists.
    m_labelEditItem = m_captionHover;
    m_labelEdit.SetWindowText(m_captionHover.GetLabelText());
    m_labelEdit.SetFocus();
    // Start 0 with end -1 selects the whole text, so typing replaces the old name.
    m_labelEdit.SetSel(0, -1);
}

// Ends a caption edit in one of three ways: Tab opens the neighbour's caption, a click is replayed
// on the window, anything else just redraws. The rename comes first in all three, so the redraws
// show the new name.
void CSchematicWnd::OnLabelEditDone(const CString& text, bool tab, bool click)
{
    const CSchItemRef item = m_labelEditItem;
    // Cleared before the action runs, so a second report arriving meanwhile finds a null item and
    // renames nothing.
    m_labelEditItem = CSchItemRef();
    if (!item.IsNull() && text != item.GetLabelText())
        ApplyAction(new CSchRenameAction(&m_modifier, item, text));
    if (tab && !item.IsNull()) {
        m_holder = CSchItemRef();
        // If there is no neighbour and the reference comes back null, BeginLabelEdit returns
        // without opening a box.
        m_captionHover = gui::GetKeyState(VK_SHIFT) < 0 ? m_modifier.PreviousComponent(item)
                                                        : m_modifier.NextComponent(item);
        RedrawNow();
        // The box's window has gone already: the next caption's edit opens in it.
        BeginLabelEdit();
        return;
    }
    m_captionHover = CSchItemRef();
    if (click) {
        m_holder = CSchItemRef();
        RedrawNow();
        CPoint point;
        gui::GetCursorPos(&point);
        ScreenToClient(&point);
        // The move is replayed before the press, so that the hover state belongs to the present
        // pointer position when the press is handled.
        OnMouseMove(0, point);
        OnLButtonDown(0, point);
        m_bLButtonDown = false;
    } else {
        RedrawNow();
    }
    // Gives the keyboard back to the window. The Tab branch returns earlier, since there the focus
    // belongs in the newly opened box.
    SetFocus();
}

// ----- context menus and their commands -----

void CSchematicWnd::EnableContextMenuItems(gui::Menu& popup, int subMenu)
{
    // Only the link and order menus depend on the state under the pointer; other popups keep their
    // items as built. For a link, adding and deleting a point exclude each other: on a bend point
    // only deletion is offered, elsewhere only addition.
    const float zoom = m_modifier.GetZoom();
    if (subMenu == kSchMenuLink) {
        const gdip::PointF s = ToSchematic(m_currentPoint);
        const bool onPoint = BendPointNear(m_linkHover, s, zoom) >= 0;
        popup.EnableItem(kCmdLinkAddPoint, !onPoint);
        popup.EnableItem(kCmdLinkDeletePoint, onPoint);
        popup.EnableItem(kCmdLinkStraighten, m_linkHover.HasBendPoints());
    } else if (subMenu == kSchMenuReceiverOrder) {
        const bool up = m_tracker.CanMoveReceiverUp();
        const bool down = m_tracker.CanMoveReceiverDown();
        popup.EnableItem(kCmdOrderTop, up);
        popup.EnableItem(kCmdOrderUp, up);
        popup.EnableItem(kCmdOrderBottom, down);
        popup.EnableItem(kCmdOrderDown, down);
    }
}

// Returns the chosen id, or 0 when the menu does not exist or nothing was picked. The choice
// arrives as TrackMenu's result, so it is passed to OnCommand by hand. The local unique_ptr keeps
// the whole menu alive while its popup is in use.
UINT CSchematicWnd::TrackContextMenu(UINT menuId, int subMenu, CPoint point)
{
    std::unique_ptr<gui::Menu> menu = LoadSchContextMenu(menuId);
    gui::Menu* popup = menu ? menu->GetSubMenu(subMenu) : nullptr;
    if (!popup)
        return 0;
    EnableContextMenuItems(*popup, subMenu);
    m_bPopupShown = true;
    CPoint screen = point;
    ClientToScreen(&screen);
    const UINT id = TrackMenu(*popup, screen);
    if (id)
        OnCommand(id);
    return id;
}

namespace {

std::vector<CSchPointF> ToPoints(const std::vector<gdip::PointF>& points)
{
    std::vector<CSchPointF> out;
    out.reserve(points.size());
    for (const gdip::PointF& p : points)
        out.push_back({p.X, p.Y});
    return out;
}

}  // namespace

// True means the id was dealt with, even if there was nothing to do, such as a link command with
// no hovered link. False is left for unknown ids and for item commands while editing is off.
bool CSchematicWnd::OnWindowCommand(UINT id)
{
    const float zoom = m_modifier.GetZoom();
    const gdip::PointF s = ToSchematic(m_currentPoint);
    // After a link edit: both pictures go and the window is painted anew at once.
    auto repaintAfterLinkEdit = [this] {
        m_frameBuffer.Discard();
        m_backgroundBuffer.Discard();
        RedrawNow();
        RefreshNavigator(true);
    };
    switch (id) {
    case kCmdLinkDelete: {
        const CSchLinkRef link = m_linkHover;
        if (link.IsNull())
            return true;
        // The ends are read before the hover reference is cleared. The action names the link by
        // its two items and connector indices, not by a pointer to the link.
        const CSchLinkCandidate ends = link.GetLinkCandidate();
        m_linkHover = CSchLinkRef();
        ApplyAction(new CSchDeleteLinkAction(&m_modifier, ends.m_from, ends.m_to, ends.m_fromIndex, ends.m_toIndex));
        m_modifier.RedrawViewsExcept(this);
        repaintAfterLinkEdit();
        return true;
    }
    case kCmdLinkDeletePoint: {
        if (m_linkHover.IsNull())
            return true;
        const int index = BendPointNear(m_linkHover, s, zoom);
        if (index < 0)
            return true;
        const std::vector<CSchPointF> old = ToPoints(m_linkHover.GetBendPoints(zoom));
        std::vector<CSchPointF> now = old;
        // The index came from the same link at the same zoom, and nothing changed in between, so
        // it is valid in this copy.
        now.erase(now.begin() + index);
        ApplyAction(new CSchSetLinkPointsAction(&m_modifier, m_linkHover.GetLink(), old, now));
        repaintAfterLinkEdit();
        return true;
    }
    case kCmdLinkAddPoint: {
        if (m_linkHover.IsNull())
            return true;
        const std::vector<gdip::PointF> before = m_linkHover.GetBendPoints(zoom);
        // Snaps the point to whole multiples of the zoom: at zoom 8, x 43 becomes 40 and x 45
        // becomes 48.
        const float x = std::round(s.X / zoom) * zoom, y = std::round(s.Y / zoom) * zoom;
        // The link finds the place of the new point; the action then makes the change.
        if (m_linkHover.InsertBendPoint(x, y, zoom) < 0)
            return true;
        const std::vector<CSchPointF> now = ToPoints(m_linkHover.GetBendPoints(zoom));
        std::vector<gdip::PointF> restore = before;
        // InsertBendPoint has already altered the link, so the earlier points are put back. The
        // action then starts from the state it records as old, and the change is made once, by the
        // action.
        m_linkHover.SetBendPoints(restore, zoom);
        ApplyAction(new CSchSetLinkPointsAction(&m_modifier, m_linkHover.GetLink(), ToPoints(before), now));
        repaintAfterLinkEdit();
        return true;
    }
    case kCmdLinkStraighten:
        if (!m_linkHover.IsNull() && m_linkHover.HasBendPoints()) {
            ApplyAction(new CSchSetLinkPointsAction(&m_modifier, m_linkHover.GetLink(),
                                                    ToPoints(m_linkHover.GetBendPoints(zoom)), {}));
            repaintAfterLinkEdit();
        }
        return true;
    case kCmdOrderTop:
    case kCmdOrderBottom:
    case kCmdOrderUp:
    case kCmdOrderDown: {
        const CSchSelectionTracker::ReceiverPair pair = m_tracker.GetHoverPair();
        // Both halves are needed: the first holds the present order, the second counts the
        // receivers.
        if (!pair.first || !pair.second)
            return true;
        const short current = pair.first->GetOrder();
        short order = current;
        // Higher numbers lie nearer the top: with four receivers Top gives 3, Bottom gives 0 and
        // Up takes 1 to 2. The max calls keep the result from going below 0.
        if (id == kCmdOrderTop)
            order = short(std::max(0, pair.second->GetReceiverCount() - 1));
        else if (id == kCmdOrderBottom)
            order = 0;
        else if (id == kCmdOrderUp)
            order = short(current + 1);
        else
            order = short(std::max(0, current - 1));
        ApplyAction(new CSchSetReceiverOrderAction(&m_modifier, order, pair.first, pair.second));
        RedrawNow();
        RefreshNavigator(true);
        return true;
    }
    case kCmdResetView: ResetView(); return true;
    case kCmdParentModule: GoToParentModule(); return true;
    default: break;
    }
    // The item commands are the operation buttons' operations.
    for (int code = 0; code < 15; ++code) {
        // Runs the hint table backwards, from command id to operation code: 32802 gives code 3.
        // Codes 9, 10 and 14 are left out, so their ids end in the false below.
        if (SchOperationHintId(code) == id && code != 9 && code != 10 && code != 14) {
            if (!m_bAllowEdit)
                return false;
            PerformOperation(code);
            if (code != 1) {
                RedrawNow();
                RefreshNavigator(true);
            }
            return true;
        }
    }
    return false;
}

// ----- status texts -----

void CSchematicWnd::SetStatusText(const CString& text)
{
    if (!m_pStatusBar)
        return;
    // An empty text never reaches the pane as such: it is replaced by "Ready".
    m_pStatusBar->SetPaneText(0, text.IsEmpty() ? SchCommandString(kIdleTextId) : text);
}

void CSchematicWnd::ShowCommandHint(UINT id)
{
    CString text = SchCommandString(id);
    const int nl = text.Find('\n');
    // Keeps only the part before the newline, the counterpart of ShortName.
    if (!text.IsEmpty() && nl >= 0)
        text = text.Left(nl);
    SetStatusText(text);
}

void CSchematicWnd::UpdateStatusText()
{
    if (!m_pStatusBar)
        return;
    // A hovered operation button takes precedence over everything else. If its code has no hint,
    // the text falls back to the selection and hover texts below.
    if (m_operationButton != -1) {
        const gdip::PointF s = ToSchematic(m_currentPoint);
        (void)s;
        const int code = m_modifier.GetOperationAt(short(m_operationButton));
        if (const UINT hint = SchOperationHintId(code)) {
            ShowCommandHint(hint);
            return;
        }
    }
    // Later assignments replace earlier ones: a hovered link beats a hovered caption, and either
    // beats the selection text. With none of them the text stays empty.
    CString text;
    const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
    const float zoom = m_modifier.GetZoom();
    if (selection.size() == 1) {
        const CSchItemRef& item = selection.front();
        if (item.IsModule() && item.HasPanelGui() && item.IsModulePanelVisible()) {
            const gdip::RectF panel = item.GetPanelViewRect(zoom);
            text.Format("1 Module Selected, front panel: %d x %d pixels", int(std::lround(panel.Width)),
                        int(std::lround(panel.Height)));
        } else if (item.IsModule()) {
            text = "1 Module Selected";
        } else {
            text = "1 Component Selected";
        }
    } else if (selection.size() > 1) {
        text.Format("%d Components Selected", int(selection.size()));
    }
    if (!m_linkHover.IsNull())
        text = "Click and drag to bend the link; CTRL + click to delete; SHIFT + click to straighten";
    else if (!m_captionHover.IsNull())
        text = "Click to set or change the name for the component. You can then tab between name fields";
    SetStatusText(text);
}

// ----- operation buttons and context menus -----

void CSchematicWnd::PerformOperationButton()
{
    m_bSwallowDblClk = true;
    const int code = m_modifier.GetOperationAt(short(m_operationButton));
    if (code < 0)
        return;
    // Codes 6, 7 and 11 keep the button and its highlight. For the others both are cleared before
    // the operation runs, because deleting items or entering a module can leave no such button
    // behind.
    if (code != 6 && code != 7 && code != 11) {
        m_operationButton = -1;
        m_operationHighlight = gdip::RectF();
    }
    if (code == 4) {
        // The links the button offers, made at once, one undo step each.
        const std::vector<CSchLinkCandidate> candidates = m_modifier.GetLinkSelectedCandidates();
        // The list was copied before the first link is made, so adding links cannot disturb the
        // loop. The last argument stays false for each link, whereas CreateAcceptedLinks passes
        // true from its second link on.
        for (const CSchLinkCandidate& c : candidates)
            ApplyAction(new CSchAddLinkAction(&m_modifier, c.m_from, c.m_to, c.m_fromIndex, c.m_toIndex, false));
    }
    PerformOperation(code);
    if (code != 1) {
        RedrawNow();
        RefreshNavigator(true);
    }
}

bool CSchematicWnd::OpenContextMenu(UINT flags, CPoint point)
{
    (void)flags;
    // Stored before the menu opens, because EnableContextMenuItems and OnWindowCommand work out
    // the schematic point from it.
    m_currentPoint = point;
    // On an item: by what is selected (the right press selected it); on nothing: the
    // background's.
    int sub = kSchMenuBackground;
    if (!ItemAt(point).IsNull()) {
        const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
        // The menu for several items is the default; exactly one selected item narrows it to the
        // module or component menu.
        sub = kSchMenuSelection;
        if (selection.size() == 1)
            sub = selection.front().IsModule() ? kSchMenuModule : kSchMenuComponent;
    }
    TrackContextMenu(kSchContextMenuId, sub, point);
    return true;
}
