/*
 * Selects, hit-tests, moves and draws the panel objects of one module in the schematic. Attach
 * gathers the module's objects and wireless receivers, and the other methods work on these lists.
 * Mouse positions come in client pixels and are first turned into panel pixels, which are grid
 * squares times the zoom; HitObject and FindReceiverAt expect them already turned. For a drag,
 * CaptureOrigin records where the selection starts, SnapOffset adjusts an offset against that
 * point and OffsetSelection applies an offset in squares. The lists hold plain pointers that are
 * not owned, so Attach has to run again when the module's objects change.
 */
#include "schematic_window/tracker/SchSelectionTracker.h"

#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "model/panels/InstGuiObject.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "platform/window/Messages.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pen.h"
#include "platform/graphics/Region.h"
#include "platform/window/Window.h"

namespace {

const gdip::RectF kNoRect(0.0f, 0.0f, 0.0f, 0.0f);

// Half away from zero, truncated.
float RoundHalfAway(float v)
{
    return float(int(v < 0.0f ? v - 0.5f : v + 0.5f));
}

bool Contains(const gdip::RectF& r, float x, float y)
{
    // The right and bottom edges are left out, so a point on the border between two touching
    // rectangles belongs to one of them only.
    return x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
}

// Overlap without counting shared edges.
bool Overlaps(const gdip::RectF& a, const gdip::RectF& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

}  // namespace

void CSchSelectionTracker::Reset(const CSchItemRef& module)
{
    m_dragOrigin = gdip::PointF(0.0f, 0.0f);
    // Attach returns at once for a reference that is not a module and changes nothing. Clearing
    // everything first leaves the tracker empty in that case, not on the old module.
    m_module = CSchItemRef();
    m_objects.clear();
    m_panelSelection.clear();
    m_receivers.clear();
    m_hoverPair = ReceiverPair(nullptr, nullptr);
    Attach(module);
}

void CSchSelectionTracker::Attach(const CSchItemRef& module)
{
    if (!module.IsModule())
        return;
    auto* inst = static_cast<CInstModule*>(module.GetItem());
    m_objects.clear();
    m_receivers.clear();
    CPtrArray objects;
    inst->CollectPanelObjects(objects);
    for (int k = 0; k < objects.GetSize(); ++k) {
        if (auto* object = dynamic_cast<CInstGuiObject*>(static_cast<CInstCustom*>(objects[k])))
            m_objects.push_back(object);
    }
    CPtrArray receivers;
    CInstWirelessOut* transmitter = nullptr;
    inst->CollectPanelReceivers(receivers, transmitter);
    // Every receiver is paired with the one transmitter of the call, which stays null unless the
    // call sets it.
    for (int k = 0; k < receivers.GetSize(); ++k)
        m_receivers.emplace_back(static_cast<CInstWirelessIn*>(receivers[k]), transmitter);
    // Attaching the same module again keeps its selection. The old pointers are only compared with
    // the fresh list, not followed, so an object deleted since then simply drops out.
    if (module == m_module) {
        std::vector<CInstGuiObject*> kept;
        for (CInstGuiObject* object : m_panelSelection) {
            if (std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
                kept.push_back(object);
        }
        m_panelSelection.swap(kept);
    } else {
        m_panelSelection.clear();
    }
    m_module = module;
}

// ----- coordinates -----

gdip::PointF CSchSelectionTracker::Inset() const
{
    // In squares, as the callers multiply it by the zoom: at zoom 8 it amounts to 16 pixels.
    return m_module.IsModule() ? gdip::PointF(2.0f, 0.0f) : gdip::PointF(0.0f, 0.0f);
}

gdip::RectF CSchSelectionTracker::GetViewRect(float zoom) const
{
    return m_module.IsModule() ? m_module.GetPanelViewRect(zoom) : kNoRect;
}

void CSchSelectionTracker::ClientToPanel(int& x, int& y, float zoom) const
{
    const gdip::RectF r = m_module.GetRect(zoom);
    const gdip::PointF b = Inset();
    const gdip::RectF v = GetViewRect(zoom);
    // The module's corner is rounded to a whole pixel first. With r.X = 100.4, zoom 8 and v.X =
    // 10, client x 150 becomes 150 - 100 - 16 - 10 = 24.
    x = int(float(x) - float(int(r.X + 0.5f)) - b.X * zoom - v.X);
    y = int(float(y) - float(int(r.Y + 0.5f)) - b.Y * zoom - v.Y);
}

void CSchSelectionTracker::PanelToClient(int& x, int& y, float zoom) const
{
    const gdip::RectF r = m_module.GetRect(zoom);
    const gdip::PointF b = Inset();
    const gdip::RectF v = GetViewRect(zoom);
    // Uses the same rounded corner as ClientToPanel, so 24 leads back to 150 in that method's
    // example. When the inset or view offset has a fraction, truncation can shift the round trip
    // by a pixel.
    x = int(float(int(r.X + 0.5f)) + float(x) + b.X * zoom + v.X);
    y = int(float(int(r.Y + 0.5f)) + float(y) + b.Y * zoom + v.Y);
}

void CSchSelectionTracker::ClientToPanelF(gdip::PointF& point, float zoom) const
{
    const gdip::RectF r = m_module.GetRect(zoom);
    const gdip::PointF b = Inset();
    const gdip::RectF v = GetViewRect(zoom);
    point.X = point.X - r.X - b.X * zoom - v.X;
    point.Y = point.Y - r.Y - b.Y * zoom - v.Y;
}

// ----- selection geometry -----

gdip::RectF CSchSelectionTracker::ObjectRect(CInstGuiObject* object, float zoom) const
{
    gdip::RectF rect;
    object->GetPanelRect(rect);
    return gdip::RectF(rect.X * zoom, rect.Y * zoom, rect.Width * zoom, rect.Height * zoom);
}

gdip::RectF CSchSelectionTracker::GetSelectionBounds(float zoom) const
{
    if (m_panelSelection.empty())
        return kNoRect;
    // The union starts from the first object, because starting from an empty rectangle would
    // stretch the bounds to the panel's origin.
    gdip::RectF bounds = ObjectRect(m_panelSelection.front(), zoom);
    for (size_t k = 1; k < m_panelSelection.size(); ++k)
        gdip::RectF::Union(bounds, bounds, ObjectRect(m_panelSelection[k], zoom));
    return bounds;
}

void CSchSelectionTracker::CaptureOrigin(float zoom)
{
    // The origin is in pixels at this zoom, so SnapOffset needs the same zoom. An empty selection
    // gives (0, 0).
    const gdip::RectF bounds = GetSelectionBounds(zoom);
    m_dragOrigin = gdip::PointF(bounds.X, bounds.Y);
}

// Numbers the sides 0 left, 1 top, 2 right and 3 bottom, as IsViewAuto is asked for them in
// DrawFeedback; -1 means no side is within 3 pixels.
int CSchSelectionTracker::HitEdge(int x, int y, float zoom) const
{
    if (!m_module.IsModule())
        return -1;
    const gdip::RectF v = GetViewRect(zoom);
    ClientToPanel(x, y, zoom);
    // ClientToPanel has taken the view's offset away; it is added back so that the point compares
    // directly with v.
    x = int(float(x) + v.X);
    y = int(float(y) + v.Y);
    const float fx = float(x), fy = float(y);
    if (fx < v.X - 3.0f || fx >= v.X + v.Width + 3.0f || fy < v.Y - 3.0f || fy >= v.Y + v.Height + 3.0f)
        return -1;
    const float dl = std::fabs(fx - v.X), dt = std::fabs(fy - v.Y);
    const float dr = std::fabs(fx - (v.X + v.Width)), db = std::fabs(fy - (v.Y + v.Height));
    const float t = 3.0f;
    if (dl < t) {
        // Near a corner the closer side wins, and a tie goes to the top or bottom: 2 pixels from
        // the left and 1 from the top gives 1, and so does 2 from both.
        if (dl < dt && dl < db)
            return 0;
        return (dt < db && dt < t) ? 1 : 3;
    }
    if (dr < t) {
        if (dr < dt && dr < db)
            return 2;
        return (dt < db && dt < t) ? 1 : 3;
    }
    if (dt < t)
        return 1;
    if (db < t)
        return 3;
    return -1;
}

bool CSchSelectionTracker::HitViewArea(int x, int y, float zoom) const
{
    if (!m_module.IsModule())
        return false;
    const gdip::RectF v = GetViewRect(zoom);
    ClientToPanel(x, y, zoom);
    const float fx = float(x) + v.X, fy = float(y) + v.Y;
    return fx >= v.X - 3.0f && fx < v.X + v.Width + 3.0f && fy >= v.Y - 3.0f && fy < v.Y + v.Height + 3.0f;
}

void CSchSelectionTracker::SnapOffset(float& dx, float& dy, float zoom, bool snap, bool clamp) const
{
    const gdip::PointF o = m_dragOrigin;
    if (snap && zoom > 0.0f) {
        // The offset is rounded to whole squares, then corrected by the distance from the origin
        // to its nearest grid line, so a selection that started off the grid lands on it. At zoom
        // 8 with origin 10, an offset of 13 becomes 16, then 16 - 2 = 14, and the selection ends
        // at 24, three squares.
        dx = zoom * RoundHalfAway(dx / zoom);
        dy = zoom * RoundHalfAway(dy / zoom);
        dx += zoom * RoundHalfAway(o.X / zoom) - o.X;
        dy += zoom * RoundHalfAway(o.Y / zoom) - o.Y;
    }
    // Runs after the snap, so that snapping cannot carry the selection past the panel's left or
    // top side: origin 10 with an offset of -15 gives -10.
    if (clamp) {
        if (o.X + dx < 0.0f)
            dx = -o.X;
        if (o.Y + dy < 0.0f)
            dy = -o.Y;
    }
}

// Tries later objects in the list first. With start, the search begins just before it and then
// wraps round to the end, so repeated calls step through overlapping objects. If objects 0, 1 and
// 2 all lie under the point, start 1 gives 0 and start 0 gives 2. If start is alone there, it is
// returned itself.
CInstGuiObject* CSchSelectionTracker::HitObject(int x, int y, float zoom, CInstGuiObject* start) const
{
    const int count = int(m_objects.size());
    int from = count - 1;
    if (start) {
        auto it = std::find(m_objects.begin(), m_objects.end(), start);
        if (it != m_objects.end())
            from = int(it - m_objects.begin()) - 1;
    }
    for (int k = from; k >= 0; --k) {
        if (Contains(ObjectRect(m_objects[k], zoom), float(x), float(y)))
            return m_objects[k];
    }
    if (start) {
        for (int k = count - 1; k >= 0; --k) {
            if (Contains(ObjectRect(m_objects[k], zoom), float(x), float(y)))
                return m_objects[k];
        }
    }
    return nullptr;
}

bool CSchSelectionTracker::HitAnyObject(int x, int y, float zoom) const
{
    ClientToPanel(x, y, zoom);
    return HitObject(x, y, zoom) != nullptr;
}

void CSchSelectionTracker::OffsetSelection(float dx, float dy, float zoom)
{
    if (zoom <= 0.0f)
        return;
    for (CInstGuiObject* object : m_panelSelection)
        object->OffsetPanel(dx / zoom, dy / zoom);
}

void CSchSelectionTracker::MoveSingleSelected(float x, float y, float zoom)
{
    if (m_panelSelection.size() != 1 || zoom <= 0.0f)
        return;
    // Both values must reach a full square: at zoom 8 the point (20, 9) passes on (2, 1), while
    // (20, 7) does nothing.
    if (x / zoom >= 1.0f && y / zoom >= 1.0f)
        m_panelSelection.front()->MoveBy(int(x / zoom), int(y / zoom), 1.0f);
}

CSchItemRef CSchSelectionTracker::GetSingleSelected() const
{
    if (m_panelSelection.size() != 1)
        return CSchItemRef();
    CInstGuiObject* object = m_panelSelection.front();
    // The object must still hang in the design: its parents reach the engine's top module.
    CInstCustom* top = object->GetParent();
    if (!top)
        return CSchItemRef();
    while (top->GetParent())
        top = top->GetParent();
    CSynth* engine = object->GetTopLevel();
    if (!engine || top != engine->m_pRootModule)
        return CSchItemRef();
    return CSchItemRef(object);
}

gdip::Point CSchSelectionTracker::GetSelectionClientOrigin(float zoom, float dx, float dy) const
{
    const gdip::RectF bounds = GetSelectionBounds(zoom);
    int x = int(bounds.X - dx + 0.5f), y = int(bounds.Y - dy + 0.5f);
    int ox = 0, oy = 0;
    PanelToClient(ox, oy, zoom);
    return gdip::Point(x + ox, y + oy);
}

gdip::RectF CSchSelectionTracker::GetCaptionRect(float zoom) const
{
    if (m_panelSelection.empty())
        return kNoRect;
    const gdip::RectF s = GetSelectionBounds(zoom);
    const float h = 1.4f * zoom;
    // Above the selection when there is room, else below it. At zoom 10 the caption is 14 high: a
    // selection at y 20 puts it at 6, one at y 8 and 30 high puts it at 38.
    const float y = s.Y >= h ? s.Y - h : s.Y + s.Height;
    return gdip::RectF(s.X, y, 20.0f * zoom, h);
}

// Joins the selection, its caption and the areas of receivers that a selected object feeds,
// stretches the result to the view if it lies outside, then converts it to client pixels and adds
// a margin.
gdip::Rect CSchSelectionTracker::GetDirtyRect(float zoom, float dx, float dy) const
{
    if (!m_module.IsModule() || m_panelSelection.empty())
        return gdip::Rect(0, 0, 0, 0);
    const float z = zoom;
    gdip::RectF dirty = GetSelectionBounds(z);
    gdip::RectF::Union(dirty, dirty, GetCaptionRect(z));
    for (const ReceiverPair& pair : m_receivers) {
        std::vector<gdip::RectF> areas;
        pair.first->GetTransmitterAreas(areas);
        if (areas.size() < 2)
            continue;
        const bool fed = std::any_of(m_panelSelection.begin(), m_panelSelection.end(),
                                     [&](CInstGuiObject* object) { return pair.first->HasTransmitter(object); });
        if (!fed)
            continue;
        for (const gdip::RectF& a : areas)
            gdip::RectF::Union(dirty, dirty, gdip::RectF(a.X * z, a.Y * z, a.Width * z, a.Height * z));
    }
    // Off the view's inner part, the overlay draws its off-view sign at the view's border:
    // the rectangle reaches over to it.
    const gdip::RectF view = GetViewRect(z);
    const gdip::RectF inner(z, z, view.Width - 2.0f * z, view.Height - 2.0f * z);
    float left = dirty.X, top = dirty.Y, right = dirty.GetRight(), bottom = dirty.GetBottom();
    if (!Overlaps(dirty, inner)) {
        // With a view 100 wide at zoom 10 the inner part runs from 10 to 90. A selection from 150
        // to 170 gets its left side pulled to 90, so the border at 100 is covered.
        left = std::min(left, inner.GetRight());
        top = std::min(top, inner.GetBottom());
        right = std::max(right, inner.X);
        bottom = std::max(bottom, inner.Y);
    }
    auto round = [](float v) { return int(v + 0.5f); };
    int l = round(left - dx), t = round(top - dy), r = round(right - dx), b = round(bottom - dy);
    int ox = 0, oy = 0;
    PanelToClient(ox, oy, z);
    // A quarter square, as wide as the thickest pens of DrawFeedback: 4 pixels at zoom 16, and 2
    // at any zoom below 12.
    int grow = int(z / 4.0f);
    if (grow < 3)
        grow = 2;
    return gdip::Rect(l + ox - grow, t + oy - grow, r - l + 2 * grow, b - t + 2 * grow);
}

gdip::RectF CSchSelectionTracker::GetGripRect(float zoom) const
{
    if (m_panelSelection.empty())
        return kNoRect;
    const gdip::RectF s = GetSelectionBounds(zoom);
    const float half = zoom / 4.0f;
    // Centred on the bottom-right corner: at zoom 8 the grip is 4 by 4 pixels and reaches 2 pixels
    // outside the selection.
    return gdip::RectF(s.X + s.Width - half, s.Y + s.Height - half, zoom / 2.0f, zoom / 2.0f);
}

bool CSchSelectionTracker::HitGrip(int x, int y, float zoom) const
{
    if (m_panelSelection.empty())
        return false;
    ClientToPanel(x, y, zoom);
    return Contains(GetGripRect(zoom), float(x), float(y));
}

bool CSchSelectionTracker::HitCaption(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    if (m_panelSelection.empty())
        return false;
    gdip::RectF box = GetCaptionRect(zoom);
    // The measured width replaces the fixed 20 squares of GetCaptionRect, so only the text itself
    // reacts.
    box.Width = GdipMeasureText(graphics, GetPositionText(zoom), "Arial", 1.2f * zoom, gdip::FontStyleBold, 1000.0f)
                    .Width;
    ClientToPanel(x, y, zoom);
    return Contains(box, float(x), float(y));
}

CString CSchSelectionTracker::GetPositionText(float zoom) const
{
    CString text;
    const size_t count = m_panelSelection.size();
    for (size_t k = 0; k < count; ++k) {
        CInstModule* module = m_panelSelection[k]->GetModule();
        if (!module || module->GetCaption().IsEmpty())
            continue;
        text += module->GetCaption();
        text += k + 1 < count ? ", " : " ";
    }
    if (count == 0 || zoom <= 0.0f)
        return text;
    const gdip::RectF s = GetSelectionBounds(zoom);
    // Rounds to two decimals: 2.34567 becomes 235, then 2.35. The %.6g format drops trailing
    // zeros.
    auto hundredths = [](float v) { return double(RoundHalfAway(v * 100.0f)) * 0.01; };
    const CAppSettings& settings = GetAppSettings();
    if (settings.m_showMeasurementsInPixels) {
        // Pixels are given at the default zoom, not the current one: 32 pixels at zoom 16 are 2
        // squares, which read as 16 with a default zoom of 8.
        const float d = settings.m_defaultZoom;
        text += FormatString("(%.6g,%.6g) pxl", hundredths(s.X * d / zoom), hundredths(s.Y * d / zoom));
    } else {
        text += FormatString("(%.6g,%.6g) sqr", hundredths(s.X / zoom), hundredths(s.Y / zoom));
    }
    return text;
}

// ----- selection -----

bool CSchSelectionTracker::IsSelected(const CInstGuiObject* object) const
{
    return std::find(m_panelSelection.begin(), m_panelSelection.end(), object) != m_panelSelection.end();
}

void CSchSelectionTracker::ToggleSelected(CInstGuiObject* object)
{
    auto it = std::find(m_panelSelection.begin(), m_panelSelection.end(), object);
    if (it != m_panelSelection.end())
        m_panelSelection.erase(it);
    else
        m_panelSelection.push_back(object);
}

void CSchSelectionTracker::SelectList(const std::vector<CInstGuiObject*>& objects, bool additive)
{
    if (!additive)
        m_panelSelection.clear();
    // Because of the toggling, an additive call takes objects that are already selected out of the
    // selection.
    for (CInstGuiObject* object : objects)
        ToggleSelected(object);
}

std::vector<CInstGuiObject*> CSchSelectionTracker::GetObjectsInRect(const gdip::RectF& rect, float zoom,
                                                                    bool enclose) const
{
    std::vector<CInstGuiObject*> found;
    const float epsilon = 1.1920929e-7f;
    // Written as a negated comparison so that NaN is refused as well. Negative sizes are refused
    // too, so the corners must come in the order left, top, right, bottom.
    if (!(rect.Width > epsilon) || !(rect.Height > epsilon))
        return found;
    for (CInstGuiObject* object : m_objects) {
        const gdip::RectF o = ObjectRect(object, zoom);
        const bool inside = o.X >= rect.X && o.Y >= rect.Y && o.X + o.Width <= rect.X + rect.Width &&
                            o.Y + o.Height <= rect.Y + rect.Height;
        // Enclosing accepts objects whose edges lie on the rectangle's; touching needs a real
        // overlap, so a shared edge is not enough.
        if (enclose ? inside : Overlaps(o, rect))
            found.push_back(object);
    }
    return found;
}

void CSchSelectionTracker::SelectEnclosed(int left, int top, int right, int bottom, float zoom, bool additive)
{
    int x = left, y = top;
    ClientToPanel(x, y, zoom);
    // Only the corner is converted; client and panel pixels have the same size, so width and
    // height carry over.
    SelectList(GetObjectsInRect(gdip::RectF(float(x), float(y), float(right - left), float(bottom - top)), zoom, true),
               additive);
}

void CSchSelectionTracker::SelectTouching(int left, int top, int right, int bottom, float zoom, bool additive)
{
    int x = left, y = top;
    ClientToPanel(x, y, zoom);
    SelectList(GetObjectsInRect(gdip::RectF(float(x), float(y), float(right - left), float(bottom - top)), zoom, false),
               additive);
}

bool CSchSelectionTracker::ClickSelect(UINT flags, int x, int y, float zoom)
{
    return ClickSelect(flags, x, y, zoom, gui::GetKeyState(VK_MENU) < 0);
}

bool CSchSelectionTracker::ClickSelect(UINT flags, int x, int y, float zoom, bool altDown)
{
    ClientToPanel(x, y, zoom);
    CInstGuiObject* hit = HitObject(x, y, zoom);
    // A miss leaves the selection alone, unlike in SelectAt, which clears it.
    if (!hit)
        return false;
    if (flags & MK_SHIFT) {
        ToggleSelected(hit);
    } else if (IsSelected(hit)) {
        // A plain click on a selected object keeps the whole selection, so a group stays together
        // for a drag. With Alt the selection passes to the next object under the point, if there
        // is another.
        if (altDown) {
            CInstGuiObject* next = HitObject(x, y, zoom, hit);
            if (next && next != hit)
                m_panelSelection.assign(1, next);
        }
    } else {
        m_panelSelection.assign(1, hit);
    }
    return true;
}

bool CSchSelectionTracker::SelectAt(int x, int y, float zoom)
{
    ClientToPanel(x, y, zoom);
    CInstGuiObject* hit = HitObject(x, y, zoom);
    if (!hit) {
        m_panelSelection.clear();
        return false;
    }
    if (!IsSelected(hit))
        m_panelSelection.assign(1, hit);
    return true;
}

// ----- wireless receivers -----

const CSchSelectionTracker::ReceiverPair* CSchSelectionTracker::FindReceiverAt(int x, int y, float zoom) const
{
    const ReceiverPair* found = nullptr;
    for (const ReceiverPair& pair : m_receivers) {
        const gdip::RectF a = pair.first->GetTransmitterArea();
        if (a.Width <= 0.0f || a.Height <= 0.0f)
            continue;
        // The search goes on after a hit, so where areas overlap the last receiver in the list
        // wins.
        if (Contains(gdip::RectF(a.X * zoom, a.Y * zoom, a.Width * zoom, a.Height * zoom), float(x), float(y)))
            found = &pair;
    }
    return found;
}

bool CSchSelectionTracker::HoverReceivers(int x, int y, float zoom)
{
    ClientToPanel(x, y, zoom);
    const ReceiverPair* pair = FindReceiverAt(x, y, zoom);
    if (!pair) {
        m_hoverPair = ReceiverPair(nullptr, nullptr);
        return false;
    }
    // Copied, because the pointer leads into m_receivers, which the next Attach clears.
    m_hoverPair = *pair;
    // The selection is replaced by the transmitters of the receiver under the pointer; a miss
    // clears the hover pair but returns before this point and keeps the selection.
    m_panelSelection.clear();
    for (CInstGuiObject* object : m_objects) {
        if (m_hoverPair.first->HasTransmitter(object))
            m_panelSelection.push_back(object);
    }
    return true;
}

bool CSchSelectionTracker::CanMoveReceiverUp() const
{
    return m_hoverPair.first && m_hoverPair.second && !m_hoverPair.second->IsLastReceiver(m_hoverPair.first);
}

bool CSchSelectionTracker::CanMoveReceiverDown() const
{
    return m_hoverPair.first && m_hoverPair.first->GetOrder() != 0;
}

// ----- drawing -----

void CSchSelectionTracker::DrawFeedback(gdip::Graphics* graphics, float zoom, const gdip::PointF& offset) const
{
    if (!graphics || !m_module.IsModule())
        return;
    const float z = zoom;
    // offset is the client point that lies at the graphics' own origin. Expressed in panel pixels
    // and negated, it becomes the translation that lets everything below be drawn in panel
    // coordinates.
    gdip::PointF origin = offset;
    ClientToPanelF(origin, z);
    const gdip::RectF view = GetViewRect(z);
    const gdip::RectF v(0.0f, 0.0f, view.Width, view.Height);
    auto* module = static_cast<CInstModule*>(m_module.GetItem());

    graphics->TranslateTransform(-origin.X, -origin.Y);
    gdip::Region savedClip;
    graphics->GetClip(&savedClip);
    // Object outlines and the caption are cut off at the view. The frame and the off-view signs
    // lie outside it, so the saved clip has to be back before they are drawn.
    graphics->IntersectClip(v);

    {
        gdip::Pen selected(gdip::Color(0xFFFFFFFFu), z / 4.0f);
        gdip::Pen hook(gdip::Color(0x964064FAu), z / 4.0f);
        gdip::Pen plain(gdip::Color(0x64FFFFFFu), 0.1875f * z);
        plain.SetDashStyle(gdip::DashStyleDash);
        for (CInstGuiObject* object : m_objects) {
            CGdipQualityGuard guard(graphics);
            const gdip::RectF o = ObjectRect(object, z);
            if (IsSelected(object)) {
                GdipDrawRoundRectPath(graphics, &selected, o.X, o.Y, o.Width, o.Height, z);
                if (m_panelSelection.size() == 1) {
                    // The hook in the bottom-right z by z square.
                    const float sx = o.X + o.Width - z, sy = o.Y + o.Height - z;
                    graphics->DrawLine(&hook, sx + z, sy + z / 3.0f, sx + z, sy + z / 2.0f);
                    // The arc runs clockwise from the middle of the square's right side to the
                    // middle of its bottom side; the two short lines lengthen its ends along those
                    // sides.
                    graphics->DrawArc(&hook, sx, sy, z, z, 0.0f, 90.0f);
                    graphics->DrawLine(&hook, sx + z / 2.0f, sy + z, sx + z / 3.0f, sy + z);
                }
            } else {
                GdipDrawRoundRectPath(graphics, &plain, o.X, o.Y, o.Width, o.Height, z);
            }
        }
        gdip::Pen areaPen(gdip::Color(0x4BFFFFFFu), 0.1875f * z);
        areaPen.SetDashStyle(gdip::DashStyleDot);
        for (const ReceiverPair& pair : m_receivers) {
            std::vector<gdip::RectF> areas;
            pair.first->GetTransmitterAreas(areas);
            if (areas.size() < 2)
                continue;
            CGdipQualityGuard guard(graphics);
            const gdip::RectF a = pair.first->GetTransmitterArea();
            GdipDrawRoundRectPath(graphics, &areaPen, a.X * z, a.Y * z, a.Width * z, a.Height * z, z);
        }
        if (m_panelSelection.size() > 1) {
            gdip::Pen boundsPen(gdip::Color(0x96FFFFFFu), 0.2f * z);
            boundsPen.SetDashStyle(gdip::DashStyleDash);
            const gdip::RectF s = GetSelectionBounds(z);
            GdipDrawRoundRectPath(graphics, &boundsPen, s.X, s.Y, s.Width, s.Height, z);
        }
        if (!m_panelSelection.empty()) {
            const CString text = GetPositionText(z);
            gdip::RectF box = GetCaptionRect(z);
            gdip::RectF shadow = box;
            shadow.X += 1.0f;
            GdipDrawText(graphics, text, "Arial", 1.2f * z, 0xFF404040u, gdip::StringAlignmentNear,
                         gdip::StringAlignmentCenter, &shadow, gdip::FontStyleBold, true);
            GdipDrawText(graphics, text, "Arial", 1.2f * z, 0xFFFFFFFFu, gdip::StringAlignmentNear,
                         gdip::StringAlignmentCenter, &box, gdip::FontStyleBold, true);
        }
    }
    graphics->SetClip(&savedClip);

    // The view frame, heavier on the sides of fixed size.
    graphics->SetSmoothingMode(gdip::SmoothingModeNone);
    // g is the width of the frame's pen and e half of it. At zoom 16 the frame's centre line runs
    // 4 pixels outside the view, and the lines of the fixed sides, moved in by 2, just reach the
    // view's edge.
    const float g = z / 4.0f, e = z / 8.0f;
    const gdip::RectF f(v.X - g, v.Y - g, v.Width + 2.0f * g, v.Height + 2.0f * g);
    gdip::Pen framePen(gdip::Color(0x5A404040u), g);
    graphics->DrawRectangle(&framePen, f);
    gdip::Pen fixedPen(gdip::Color(0xC8404040u), g);
    if (!module->IsViewAuto(0))
        graphics->DrawLine(&fixedPen, f.X + e, f.Y, f.X + e, f.GetBottom());
    if (!module->IsViewAuto(1))
        graphics->DrawLine(&fixedPen, f.X, f.Y + e, f.GetRight(), f.Y + e);
    if (!module->IsViewAuto(2))
        graphics->DrawLine(&fixedPen, f.GetRight() - e, f.Y, f.GetRight() - e, f.GetBottom());
    if (!module->IsViewAuto(3))
        graphics->DrawLine(&fixedPen, f.X, f.GetBottom() - e, f.GetRight(), f.GetBottom() - e);

    // Signs of the objects that lie outside the view (or only in its border band of width z).
    gdip::Pen signPen(gdip::Color(0xFFFF0000u), g);
    const gdip::RectF inner(v.X + z, v.Y + z, v.Width - 2.0f * z, v.Height - 2.0f * z);
    const float d = e;
    const float vr = v.GetRight(), vb = v.GetBottom();
    for (CInstGuiObject* object : m_objects) {
        const gdip::RectF o = ObjectRect(object, z);
        if (Overlaps(o, inner))
            continue;
        const bool left = o.GetRight() <= v.X, right = o.X >= vr;
        const bool above = o.GetBottom() <= v.Y, below = o.Y >= vb;
        if (left || right) {
            const float sx = left ? v.X - d : vr + d;
            const float cx = left ? v.X : vr;
            const float cz = left ? z : -z;
            // Beyond a corner the sign is two strokes, each one square long, along the two sides
            // that meet there.
            if (above) {
                graphics->DrawLine(&signPen, sx, v.Y, sx, v.Y + z);
                graphics->DrawLine(&signPen, cx, v.Y - d, cx + cz, v.Y - d);
            } else if (below) {
                graphics->DrawLine(&signPen, sx, vb, sx, vb - z);
                graphics->DrawLine(&signPen, cx, vb + d, cx + cz, vb + d);
            } else {
                // The stroke follows the object's extent within the view but is at least one
                // square long: with a view 100 high at zoom 10, an object from 95 to 120 gives a
                // stroke from 90 to 100.
                const float y1 = std::min(std::max(v.Y, o.Y), vb - z);
                const float y2 = std::max(v.Y + z, std::min(o.GetBottom(), vb));
                graphics->DrawLine(&signPen, sx, y1, sx, y2);
            }
        } else if (above || below) {
            const float sy = above ? v.Y - d : vb + d;
            const float x1 = std::min(std::max(v.X, o.X), vr - z);
            const float x2 = std::max(v.X + z, std::min(o.GetRight(), vr));
            graphics->DrawLine(&signPen, x1, sy, x2, sy);
        }
    }

    // Grip ridges in the middle of each side.
    gdip::Region frameClip;
    graphics->GetClip(&frameClip);
    graphics->IntersectClip(f);
    graphics->SetSmoothingMode(gdip::SmoothingModeAntiAlias);
    gdip::Pen ridgePen(gdip::Color(0xE6FFFFFFu), e);
    const float cx = f.X + f.Width / 2.0f, cy = f.Y + f.Height / 2.0f;
    // Four ridges spaced evenly round the middle: at zoom 16 they lie at -6, -2, 2 and 6 pixels,
    // each 2 wide with gaps of 2.
    for (float k : {-3.0f, -1.0f, 1.0f, 3.0f}) {
        const float dy = cy + k * z / 8.0f, dx = cx + k * z / 8.0f;
        graphics->DrawLine(&ridgePen, f.X, dy, f.X + g, dy);
        graphics->DrawLine(&ridgePen, f.GetRight() - g - 1.0f, dy, f.GetRight(), dy);
        graphics->DrawLine(&ridgePen, dx, f.Y, dx, f.Y + g);
        graphics->DrawLine(&ridgePen, dx, f.GetBottom() - g - 1.0f, dx, f.GetBottom());
    }
    // The clip was read under the translation, so it is set back before the translation is undone;
    // the other order would shift it.
    graphics->SetClip(&frameClip);
    graphics->TranslateTransform(origin.X, origin.Y);
}
