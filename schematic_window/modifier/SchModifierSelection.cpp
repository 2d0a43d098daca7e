// CSchematicModifier: hit testing, the selection and its bounds, connector label boxes, and the
// operations a selection offers with their buttons. All points and rectangles are schematic
// pixels (the window adds the scroll origin first).
#include <algorithm>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "model/Schematic.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/window/Window.h"
#include "schematic_window/modifier/SchematicModifier.h"

namespace {

// A rectangle thinner than this counts as empty.
constexpr float kEpsilon = 1.1920929e-7f;

// The left and top edges belong to the rectangle, the right and bottom ones do not. A point on the
// edge shared by two neighbouring operation buttons therefore hits just one: with X 10 and Width
// 20, x hits from 10 up to but not including 30.
bool InsideHalfOpen(const gdip::RectF& r, float x, float y)
{
    return x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
}

// Both sides must exceed kEpsilon. Callers use this to drop the (0, 0, 0, 0) rectangle that the
// bounds methods return when they had nothing to join.
bool HasArea(const gdip::RectF& r)
{
    return r.Width > kEpsilon && r.Height > kEpsilon;
}

// Union that treats an empty (0, 0, 0, 0) start as nothing yet.
void Extend(gdip::RectF& total, bool& any, const gdip::RectF& r)
{
    // The first rectangle replaces the total instead of joining it, otherwise the zero start would
    // pull every union to the origin. A caller whose total already holds a real rectangle must
    // pass any as true, as GetSelectionOutline does.
    if (!any) {
        total = r;
        any = true;
        return;
    }
    const float left = std::min(total.X, r.X), top = std::min(total.Y, r.Y);
    const float right = std::max(total.GetRight(), r.GetRight()), bottom = std::max(total.GetBottom(), r.GetBottom());
    total = gdip::RectF(left, top, right - left, bottom - top);
}

bool Contains(const std::vector<CSchLinkRef>& links, CLink* link)
{
    return std::find(links.begin(), links.end(), CSchLinkRef(link)) != links.end();
}

// The position in this table is the operation code, so entries must stay in the order of the kOp
// constants, and a new name needs the code that equals its index.
const char* const kOperationNames[] = {
    "Delete",         "Set Name",          "Move Into Module",   "Make Module",
    "Link Selected",  "Add to Toolbox",    "Toggle Edit Panel",  "Toggle Show in Parent",
    "Properties",     "Create VST",        "Create VST/VSTi",    "Toggle Auto Sync",
    "Toggle Front Panel", "Toggle Minimize", "Create Standalone",
};

}  // namespace

CString SchematicOperationName(int code)
{
    // The limit comes from the table itself, so it follows when names are added. A code outside
    // it, such as the -1 from GetOperationAt, gives an empty string.
    if (code < 0 || code >= int(sizeof(kOperationNames) / sizeof(kOperationNames[0])))
        return CString();
    return CString(kOperationNames[code]);
}

// ----- point hit test -----

bool CSchematicModifier::HitTest(int x, int y, CSchItemRef& item) const
{
    CInstModule* module = CurrentModule();
    if (!module)
        return false;
    const float zoom = GetZoom();
    // GetKeyState returns a negative value while the key is down.
    const bool ctrl = gui::GetKeyState(VK_CONTROL) < 0;
    const float px = float(x), py = float(y);
    // The body is tried first, then the caption box. An item with an empty caption can be hit by
    // its caption box only while Ctrl is held.
    auto hits = [&](const CSchItemRef& candidate) {
        if (InsideHalfOpen(candidate.GetRect(zoom), px, py))
            return true;
        return (ctrl || !candidate.GetCaption().IsEmpty()) && candidate.HitCaption(m_pWnd, px, py, zoom);
    };
    // Selected items are tried before the rest, the latest selected first, so where items overlap
    // a click stays with the selection even if another component comes later in the schematic.
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
        if (hits(*it)) {
            item = *it;
            return true;
        }
    }
    CSchematic* schematic = module->GetSchematic();
    // Walking from the last component down lets the later one win an overlap. When nothing is hit,
    // item keeps the value the caller gave it.
    for (int k = schematic->GetComponentCount() - 1; k >= 0; --k) {
        CSchItemRef candidate(schematic->GetComponent(k));
        if (!candidate.IsNull() && hits(candidate)) {
            item = candidate;
            return true;
        }
    }
    return false;
}

bool CSchematicModifier::CanCompleteLink(const gdip::PointF& start, const gdip::PointF& end) const
{
    const float zoom = GetZoom();
    CSchItemRef from, to;
    // Each end is resolved in two steps, first the item under the point, then the connector on
    // that item. A negative index means that no connector was hit, and the link is refused.
    const int e = HitTest(int(start.X), int(start.Y), from) ? from.HitConnector(int(start.X), int(start.Y), zoom) : -1;
    if (e < 0)
        return false;
    const int f = HitTest(int(end.X), int(end.Y), to) ? to.HitConnector(int(end.X), int(end.Y), zoom) : -1;
    if (f < 0)
        return false;
    // An input that already has a link from the same connector of the same item does not get a
    // second one.
    if (to.IsInputIndex(f) && to.FindInputLinkFrom(f, from, e) >= 0)
        return false;
    return true;
}

// ----- rubber band and selection -----

std::vector<CSchItemRef> CSchematicModifier::ItemsInRect(const gdip::RectF& rect, bool enclose) const
{
    std::vector<CSchItemRef> items;
    CInstModule* module = CurrentModule();
    if (!module)
        return items;
    const float zoom = GetZoom();
    CSchematic* schematic = module->GetSchematic();
    // Items are gathered in schematic order, which becomes their order in the selection when
    // SelectItems adds them.
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        CSchItemRef item(schematic->GetComponent(k));
        if (item.IsNull())
            continue;
        const gdip::RectF body = item.GetRect(zoom);
        // Enclosing allows shared edges, touching does not: with a band from 0 to 100, a body that
        // ends at 100 is enclosed, while a body that starts at 100 is not touched.
        const bool take = enclose ? body.X >= rect.X && body.Y >= rect.Y && body.GetRight() <= rect.GetRight() &&
                                        body.GetBottom() <= rect.GetBottom()
                                  : RectsOverlap(rect, body);
        if (take)
            items.push_back(item);
    }
    return items;
}

void CSchematicModifier::SelectInRectEnclosed(const CRect& rect, bool toggle)
{
    SelectItems(ItemsInRect(RectToRectF(rect), true), toggle);
}

void CSchematicModifier::SelectInRectTouched(const CRect& rect, bool toggle)
{
    SelectItems(ItemsInRect(RectToRectF(rect), false), toggle);
}

void CSchematicModifier::SelectItems(const std::vector<CSchItemRef>& items, bool toggle)
{
    // After the clear, each toggle below is a plain add. Without it, items that were already
    // selected drop out and the others join. An item listed twice would cancel itself, so the list
    // must hold no duplicates.
    if (!toggle)
        ClearSelection(true);
    for (const CSchItemRef& item : items)
        ToggleSelected(item);
}

bool CSchematicModifier::SelectAt(int x, int y, bool toggle)
{
    CSchItemRef item;
    // A miss leaves the selection as it is, even when toggle is false; clearing it on an empty
    // spot is up to the caller.
    if (!HitTest(x, y, item))
        return false;
    if (toggle) {
        ToggleSelected(item);
    } else {
        ClearSelection(true);
        m_selection.push_back(item);
    }
    return true;
}

void CSchematicModifier::SetSelected(const CSchItemRef& item, bool selected)
{
    // Searching first keeps each item in m_selection at most once and makes a repeated call
    // harmless. New items go to the end, which is the order that HitTest and m_selection[0] depend
    // on.
    auto at = std::find(m_selection.begin(), m_selection.end(), item);
    if (selected && at == m_selection.end())
        m_selection.push_back(item);
    else if (!selected && at != m_selection.end())
        m_selection.erase(at);
}

void CSchematicModifier::ToggleSelected(const CSchItemRef& item)
{
    SetSelected(item, !IsSelected(item));
}

void CSchematicModifier::ClearSelection(bool closeProperties)
{
    // The flag is up only while the properties are being closed, when m_selection still holds its
    // items. The loop walks m_selection directly, so nothing reached from ToggleProperties may add
    // or remove entries.
    m_bClearing = 1;
    if (closeProperties && GetAppSettings().m_autoCloseProperties) {
        for (const CSchItemRef& item : m_selection) {
            // ToggleProperties flips the state, so the test for shown properties is needed:
            // without it, hidden ones would open.
            if (item.IsModule() && item.IsPropertiesShown() && !item.IsKeepPropertiesOpen())
                item.ToggleProperties();
        }
    }
    m_bClearing = 0;
    m_selection.clear();
}

bool CSchematicModifier::IsSelected(const CSchItemRef& item) const
{
    return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

bool CSchematicModifier::AnySelectedIsModule() const
{
    return std::any_of(m_selection.begin(), m_selection.end(), [](const CSchItemRef& i) { return i.IsModule(); });
}

bool CSchematicModifier::AllSelectedAreModules() const
{
    // An empty selection also answers true here, whereas AnySelectedIsModule answers false for it.
    return std::all_of(m_selection.begin(), m_selection.end(), [](const CSchItemRef& i) { return i.IsModule(); });
}

void CSchematicModifier::GetSelectedItems(CArrayT<CInstCustom*>& items) const
{
    for (const CSchItemRef& item : m_selection)
        items.Add(item.GetItem());
}

// ----- bounds -----

gdip::RectF CSchematicModifier::GetItemsBounds(const std::vector<CSchItemRef>& items, bool withLinks,
                                               bool withCaptions) const
{
    // With no items the result stays (0, 0, 0, 0), which callers can detect with HasArea.
    gdip::RectF total;
    bool any = false;
    const float zoom = GetZoom();
    for (const CSchItemRef& item : items) {
        Extend(total, any, item.GetRect(zoom));
        if (withCaptions && !item.GetCaption().IsEmpty())
            Extend(total, any, item.GetCaptionBox(m_pWnd, zoom));
    }
    if (withLinks) {
        // Links between the given items can run outside the item bodies, so their bounds have to
        // be joined separately.
        for (const CSchLinkRef& link : CollectInternalLinks(items))
            Extend(total, any, link.GetBounds(zoom));
    }
    return total;
}

gdip::RectF CSchematicModifier::GetSelectionBounds(bool withLinks) const
{
    // Captions are left out. The operation buttons are placed from this rectangle, so adding
    // captions here would move them.
    return GetItemsBounds(m_selection, withLinks, false);
}

gdip::RectF CSchematicModifier::GetSelectionOutline(bool withLinks) const
{
    if (m_selection.empty())
        return gdip::RectF();
    const float z = GetZoom();
    gdip::RectF a = GetItemsBounds(m_selection, true, true);
    const gdip::RectF b = GetItemsBounds(m_selection, true, false);
    bool any = true;
    const float n = float(GetOperationCount());
    // This makes room for the button row. At zoom 8 with 3 operations it is 68 wide and 19 high,
    // while the buttons end 52 pixels from the left and 17 below the bounds they hang from.
    Extend(a, any, gdip::RectF(b.X, a.GetBottom(), z * (2 * n + 2.5f), 2 * (z + 1) + 1));
    if (withLinks) {
        for (const CSchLinkRef& link : GetLinksOfItems(m_selection))
            Extend(a, any, link.GetBounds(z));
    }
    // Connector labels count only when a single item is selected.
    if (m_selection.size() == 1) {
        const gdip::RectF inputs = GetInputLabelsBounds(m_selection[0]);
        if (HasArea(inputs))
            Extend(a, any, inputs);
        const gdip::RectF outputs = GetOutputLabelsBounds(m_selection[0]);
        if (HasArea(outputs))
            Extend(a, any, outputs);
    }
    // The margin is uneven because width and height grow by more than the origin moves. At zoom 8
    // it is 2 pixels on the left and top, 6 on the right and 4 at the bottom.
    return gdip::RectF(a.X - z / 4, a.Y - z / 4, a.Width + z, a.Height + 0.75f * z);
}

gdip::RectF CSchematicModifier::GetConnectorLabelBox(const CSchItemRef& item, int index) const
{
    const float z = GetZoom();
    // Measuring text needs a Graphics object, and the one-pixel bitmap exists only to supply it;
    // nothing is drawn.
    gdip::Bitmap surface(1, 1);
    gdip::Graphics graphics(&surface);
    const gdip::RectF text =
        GdipMeasureText(&graphics, item.GetConnectorLabel(index), "Arial", 1.2f * z, gdip::FontStyleRegular, 1000);
    const gdip::PointF c = item.GetConnectorCentre(index, z);
    // The two terms add up to one zoom, so the box starts 8 pixels above the connector centre at
    // zoom 8.
    const float y = c.Y - (1.5f * z) / 2 - z / 4;
    const float height = text.Height + z / 2;
    // Input labels lie to the left of the connector. The right edge works out as c.X - 1.14 * z,
    // the mirror image of the left edge used for outputs below.
    if (item.IsInputIndex(index))
        return gdip::RectF(c.X - z - text.Width - z, y, text.Width + 0.86f * z, height);
    return gdip::RectF(c.X + 1.14f * z, y, text.Width + z, height);
}

gdip::RectF CSchematicModifier::GetInputLabelsBounds(const CSchItemRef& item) const
{
    gdip::RectF total;
    bool any = false;
    for (int k = 0; k < item.GetInputCount(); ++k)
        Extend(total, any, GetConnectorLabelBox(item, k));
    return total;
}

gdip::RectF CSchematicModifier::GetOutputLabelsBounds(const CSchItemRef& item) const
{
    gdip::RectF total;
    bool any = false;
    // Connector indices run through the inputs first, so the outputs start at GetInputCount().
    for (int k = item.GetInputCount(); k < item.GetConnectorCount(); ++k)
        Extend(total, any, GetConnectorLabelBox(item, k));
    return total;
}

// ----- operations offered -----

std::vector<short> CSchematicModifier::GetOperations() const
{
    std::vector<short> ops;
    if (m_selection.empty())
        return ops;
    const size_t n = m_selection.size();
    const CSchItemRef& first = m_selection[0];
    // The one selected item as a real module (a component proxy does not count).
    const bool oneModule = n == 1 && first.IsModule() && !first.IsComponentProxy();
    CInstModule* module = oneModule ? ModuleOf(first.GetItem()) : nullptr;
    // agree implies oneModule. The tests below check it before they use module, which is null in
    // the other cases.
    const bool agree = oneModule && first.AllComponentsAgree();
    auto anyModule = [&](auto test) {
        return std::any_of(m_selection.begin(), m_selection.end(),
                           [&](const CSchItemRef& i) { return i.IsModule() && test(i); });
    };

    // The order of these pushes is the order of the buttons, and GetOperationAt and
    // HitOperationButton share its indices. Moving a line moves a button.
    ops.push_back(kOpDelete);
    if (n == 1)
        ops.push_back(kOpSetName);
    if (agree)
        ops.push_back(kOpMoveIntoModule);
    ops.push_back(kOpMakeModule);
    if (n >= 2)
        ops.push_back(kOpLinkSelected);
    if (AnySelectedIsModule())
        ops.push_back(kOpAddToToolbox);
    if (agree && module->NeedsPropertiesAutoLink())
        ops.push_back(kOpProperties);
    if (agree && module->NeedsGuiAutoLink())
        ops.push_back(kOpToggleFrontPanel);
    if (n == 1 && anyModule([](const CSchItemRef& i) { return i.HasModuleGuis(); }))
        ops.push_back(kOpToggleMinimize);
    if (anyModule([](const CSchItemRef& i) { return i.HasModuleGuis(); }))
        ops.push_back(kOpToggleShowInParent);
    if (anyModule([](const CSchItemRef& i) { return i.HasPanelGui(); }))
        ops.push_back(kOpToggleEditPanel);
    if (oneModule && first.AreAllPinsMidiOrMono())
        ops.push_back(kOpCreateVstOrVsti);
    if (n == 1 && first.IsModule())
        ops.push_back(kOpCreateStandalone);
    return ops;
}

int CSchematicModifier::GetOperationCount() const
{
    return int(GetOperations().size());
}

short CSchematicModifier::GetOperationAt(short index) const
{
    // The list is built anew from the current selection, so an index is valid only as long as the
    // selection and its items have not changed since it was obtained.
    const std::vector<short> ops = GetOperations();
    return index < 0 || index >= short(ops.size()) ? short(-1) : ops[size_t(index)];
}

gdip::RectF CSchematicModifier::GetOperationButtonRect(const gdip::RectF& bounds, int index) const
{
    const float z = GetZoom();
    // Buttons are squares of two zooms in a row just below the bounds. At zoom 8, with bounds at X
    // 100, Y 50 and height 40, button 2 starts at X 136, Y 91 and is 16 wide.
    return gdip::RectF(bounds.X + z / 2 + float(index) * 2 * z, bounds.Y + bounds.Height + 1, 2 * z, 2 * z);
}

gdip::RectF CSchematicModifier::GetSelectionButtonRect(int index) const
{
    return GetOperationButtonRect(GetSelectionBounds(true), index);
}

int CSchematicModifier::HitOperationButton(int x, int y) const
{
    // These are the same bounds that GetSelectionButtonRect uses, so the hit areas match its
    // rectangles. The result is a button index, which GetOperationAt turns into an operation code.
    const gdip::RectF bounds = GetSelectionBounds(true);
    if (!HasArea(bounds))
        return -1;
    const int count = GetOperationCount();
    for (int i = 0; i < count; ++i) {
        if (InsideHalfOpen(GetOperationButtonRect(bounds, i), float(x), float(y)))
            return i;
    }
    return -1;
}

// ----- links of items -----

std::vector<CSchLinkRef> CSchematicModifier::GetLinksOfItems(const std::vector<CSchItemRef>& items) const
{
    std::vector<CSchLinkRef> links;
    for (const CSchItemRef& item : items) {
        for (CLink* link : item.CollectLinks(true, true)) {
            // A link between two of the items is collected from both ends, and this check keeps it
            // in the list once.
            if (!Contains(links, link))
                links.emplace_back(link);
        }
    }
    return links;
}

std::vector<CInstCustom*> CSchematicModifier::GetAllComponents() const
{
    std::vector<CInstCustom*> all;
    if (CInstModule* module = CurrentModule()) {
        CSchematic* schematic = module->GetSchematic();
        for (int k = 0; k < schematic->GetComponentCount(); ++k) {
            // Empty slots in the schematic are skipped, so callers get no null pointers.
            if (CInstCustom* c = schematic->GetComponent(k))
                all.push_back(c);
        }
    }
    return all;
}
