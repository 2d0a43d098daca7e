// CSchLinkRef, the item handle's link operations, and the link sets and copies of a group.
#include "schematic_window/SchLinkRef.h"

#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "model/Schematic.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"

namespace {

// Converts schematic pixels to the nearest grid square: 47 pixels at zoom 10 give int(4.7 + 0.5) =
// 5. The result is narrowed to a byte, so 256 squares come out as 0.
BYTE ToGrid(float pixels, float zoom)
{
    return BYTE(int(pixels / zoom + 0.5f));
}

// Null for a null link and for a link without a start connector. FindItemIndex matches null to
// nothing, so such an end counts as lying outside a group.
CInstCustom* StartOwner(const CLink* link)
{
    return link && link->GetStart() ? link->GetStart()->GetOwner() : nullptr;
}

CInstCustom* EndOwner(const CLink* link)
{
    return link && link->GetEnd() ? link->GetEnd()->GetOwner() : nullptr;
}

// The output's index in the owner's connector index space (inputs first).
int StartConnectorIndex(const CLink* link)
{
    CConnOut* out = link ? link->GetStart() : nullptr;
    // With 3 inputs on the owner, its second output (index 1) gets 3 + 1 = 4. -1 stands for a
    // missing link or start and names no connector.
    return out ? out->GetOwner()->GetInputCount() + out->GetIndex() : -1;
}

// Linear search by operator==. The collectors below use it to keep their lists free of duplicates
// while preserving the order of first appearance.
template <class T>
bool Holds(const std::vector<T>& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// ===== CSchLinkRef =====

bool CSchLinkRef::HasBendPoints() const
{
    return m_pLink && m_pLink->GetPoints();
}

// The output's grid position times the zoom, before scrolling. A missing link or connector gives
// (0, 0), which a caller can't tell from a real point at the origin.
gdip::PointF CSchLinkRef::GetStartPoint(float zoom) const
{
    CConnOut* out = m_pLink ? m_pLink->GetStart() : nullptr;
    return out ? gdip::PointF(float(out->GetX()) * zoom, float(out->GetY()) * zoom) : gdip::PointF();
}

gdip::PointF CSchLinkRef::GetEndPoint(float zoom) const
{
    CConnIn* in = m_pLink ? m_pLink->GetEnd() : nullptr;
    return in ? gdip::PointF(float(in->GetX()) * zoom, float(in->GetY()) * zoom) : gdip::PointF();
}

int CSchLinkRef::GetStartPos() const
{
    return m_pLink ? m_pLink->GetStartPos() : -1;
}

// The -1 of a null link is also what CreateLink takes as "append", so the answer can be passed on
// to it unchanged.
int CSchLinkRef::GetEndPos() const
{
    return m_pLink ? m_pLink->GetEndPos() : -1;
}

bool CSchLinkRef::IsFeedback() const
{
    return m_pLink && m_pLink->IsFeedback();
}

// Describes the link by components and connector indices instead of pointers, so that CloneLinks
// can build the same link between other components. Both ends must exist, otherwise the candidate
// is the default one.
CSchLinkCandidate CSchLinkRef::GetLinkCandidate() const
{
    if (!m_pLink || !m_pLink->GetStart() || !m_pLink->GetEnd())
        return CSchLinkCandidate();
    // The start needs shifting into the connector index space. The end doesn't: inputs come first
    // there, so an input's own index is already its connector index.
    return CSchLinkCandidate(CSchItemRef(StartOwner(m_pLink)), StartConnectorIndex(m_pLink),
                             CSchItemRef(EndOwner(m_pLink)), m_pLink->GetEnd()->GetIndex());
}

// Zoom 1 gives the stored grid squares themselves, which is how CloneLinks carries bends from one
// link to another.
std::vector<gdip::PointF> CSchLinkRef::GetBendPoints(float zoom) const
{
    std::vector<gdip::PointF> points;
    if (CLinkPoints* bends = m_pLink ? m_pLink->GetPoints() : nullptr) {
        for (int i = 0; i < bends->GetCount(); ++i)
            points.emplace_back(float(bends->GetX(i)) * zoom, float(bends->GetY(i)) * zoom);
    }
    return points;
}

// Start, bends in list order, end: a link with n bends gives n + 2 points, and a null link gives
// none.
std::vector<gdip::PointF> CSchLinkRef::GetPolyline(float zoom) const
{
    std::vector<gdip::PointF> points;
    if (!m_pLink)
        return points;
    points.push_back(GetStartPoint(zoom));
    for (const gdip::PointF& p : GetBendPoints(zoom))
        points.push_back(p);
    points.push_back(GetEndPoint(zoom));
    return points;
}

// Adds one curve running through every point of the polyline, with the application's curvature
// setting as its tension. Callers rule out the null link first, as its polyline has no points to
// draw a curve through.
void CSchLinkRef::AddSpline(gdip::GraphicsPath& path, float zoom) const
{
    const std::vector<gdip::PointF> line = GetPolyline(zoom);
    path.AddCurve(line.data(), int(line.size()), GetAppSettings().m_linkCurvature);
}

// The line as straight segments, which the hit tests walk. A link without bends is the single
// segment from start to end; one with bends is its spline, flattened.
std::vector<gdip::PointF> CSchLinkRef::GetCurvePoints(float zoom) const
{
    if (!m_pLink)
        return {};
    if (!HasBendPoints())
        return {GetStartPoint(zoom), GetEndPoint(zoom)};
    gdip::GraphicsPath path;
    // The spline is flattened in grid units and scaled afterwards, so the number and order of
    // segments are the same at every zoom. Flattening at the zoom itself would make segment
    // indices depend on it.
    AddSpline(path, 1.0f);
    path.Flatten(nullptr, 1.0f);
    // The count is read after Flatten, since flattening replaces the curve by a different number
    // of points.
    std::vector<gdip::PointF> points(size_t(path.GetPointCount()));
    path.GetPathPoints(points.data(), int(points.size()));
    for (gdip::PointF& p : points) {
        p.X *= zoom;
        p.Y *= zoom;
    }
    return points;
}

gdip::RectF CSchLinkRef::GetBounds(float zoom) const
{
    if (!m_pLink)
        return gdip::RectF();
    if (!HasBendPoints()) {
        const gdip::PointF a = GetStartPoint(zoom), b = GetEndPoint(zoom);
        // Minimum and absolute difference keep the size from going negative when the link runs
        // left or up. A level link gives a box of height 0.
        return gdip::RectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::fabs(b.X - a.X), std::fabs(b.Y - a.Y));
    }
    // A spline can swing out past its bend points, so the box is taken from the curve itself and
    // not from the points.
    gdip::GraphicsPath path;
    AddSpline(path, zoom);
    gdip::RectF bounds;
    path.GetBounds(&bounds);
    return bounds;
}

int CSchLinkRef::HitBendPoint(float x, float y, float zoom, gdip::PointF* point) const
{
    const std::vector<gdip::PointF> bends = GetBendPoints(zoom);
    for (size_t i = 0; i < bends.size(); ++i) {
        // The square reaches one grid square to each side: a bend at grid (5, 4) at zoom 10 is hit
        // from (40, 30) up to, but not including, (60, 50). Where squares overlap, the bend
        // earlier in the list wins.
        const gdip::RectF square(bends[i].X - zoom, bends[i].Y - zoom, 2 * zoom, 2 * zoom);
        if (square.Contains(x, y)) {
            if (point)
                *point = bends[i];
            return int(i);
        }
    }
    return -1;
}

// Finds the first segment, not the nearest, that passes closer to the point than the tolerance in
// pixels. The index counts segments of GetCurvePoints, so on a link with bends it is no bend
// index. foot and t are written only on a hit.
int CSchLinkRef::HitSegment(float x, float y, float tolerance, float zoom, gdip::PointF* foot, float* t) const
{
    const std::vector<gdip::PointF> line = GetCurvePoints(zoom);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const gdip::PointF a = line[i], b = line[i + 1];
        const float ux = b.X - a.X, uy = b.Y - a.Y;
        const float length2 = ux * ux + uy * uy;
        // Coinciding points have no direction, and the division by length2 below would be by zero.
        if (length2 <= 0.0f)
            continue;
        // s is where the point's perpendicular meets the segment: 0 at a, 1 at b. For (0, 0) to
        // (10, 0) and the point (4, 3), s = 40 / 100 = 0.4. Outside 0 to 1 the foot lies off the
        // segment, which then counts as missed.
        const float s = ((x - a.X) * ux + (y - a.Y) * uy) / length2;
        if (s < 0.0f || s > 1.0f)
            continue;
        // The cross product over the length is the perpendicular distance; in the same example |10
        // * (0 - 3)| / 10 = 3. The comparison is strict, so a tolerance of 3 misses and 4 hits
        // with the foot at (4, 0).
        const float distance = std::fabs(ux * (a.Y - y) - uy * (a.X - x)) / std::sqrt(length2);
        if (distance < tolerance) {
            if (foot)
                *foot = gdip::PointF(a.X + s * ux, a.Y + s * uy);
            if (t)
                *t = s;
            return int(i);
        }
    }
    return -1;
}

bool CSchLinkRef::HitTest(float x, float y, float tolerance, float zoom) const
{
    return HitSegment(x, y, tolerance, zoom) >= 0;
}

void CSchLinkRef::SetBendPoint(int index, float x, float y, float zoom) const
{
    if (CLinkPoints* bends = m_pLink ? m_pLink->GetPoints() : nullptr)
        bends->SetAt(index, ToGrid(x, zoom), ToGrid(y, zoom));
}

// Adds a bend where the pixel point touches the line, within one grid square, and answers its list
// index, or -1 for a miss. The index has to follow the order along the line, or the curve would
// double back on itself.
int CSchLinkRef::InsertBendPoint(float x, float y, float zoom) const
{
    float t = 0;
    const int segment = HitSegment(x, y, zoom, zoom, nullptr, &t);
    if (segment < 0)
        return -1;
    // A null link has no segments and so has already left with -1; m_pLink is valid from here on.
    CLinkPoints* bends = m_pLink->EnsurePoints();
    const int count = bends->GetCount();
    if (count == 0) {
        bends->Append(ToGrid(x, zoom), ToGrid(y, zoom));
        return 0;
    }
    // Each existing bend is located on the same flattened curve, so bends and new point compare by
    // segment, then by t within it. With the hit on segment 5 and bends on segments 2 and 7, the
    // new bend goes in at index 1.
    const std::vector<gdip::PointF> existing = GetBendPoints(zoom);
    for (int i = 0; i < count; ++i) {
        float ti = 0;
        const int si = HitSegment(existing[size_t(i)].X, existing[size_t(i)].Y, 1.0f, zoom, nullptr, &ti);
        if (si > segment || (si == segment && ti > t)) {
            bends->InsertAt(i, ToGrid(x, zoom), ToGrid(y, zoom));
            return i;
        }
    }
    // No bend was found further along the line, so the new one becomes the last, and its index is
    // the old count.
    bends->Append(ToGrid(x, zoom), ToGrid(y, zoom));
    return count;
}

void CSchLinkRef::RemoveBendPoint(int index) const
{
    CLinkPoints* bends = m_pLink ? m_pLink->GetPoints() : nullptr;
    if (!bends)
        return;
    bends->RemoveAt(index);
    // HasBendPoints asks whether the list exists, not whether it holds anything. Dropping the
    // emptied list makes the link count as straight again.
    if (bends->GetCount() == 0) {
        std::vector<gdip::PointF> none;
        SetBendPoints(none, 1.0f);
    }
}

// The offsets are grid squares, and fractions are cut off towards zero: 1.9 moves by 1, -1.9 by
// -1.
void CSchLinkRef::OffsetBendPoints(float dx, float dy) const
{
    if (CLinkPoints* bends = m_pLink ? m_pLink->GetPoints() : nullptr)
        bends->Offset(int(dx), int(dy));
}

// Replaces the bends with the given pixel points, snapped to the grid; an empty vector removes the
// list. The caller's vector is emptied once its points are taken, so a caller that still needs
// them must keep a copy.
void CSchLinkRef::SetBendPoints(std::vector<gdip::PointF>& points, float zoom) const
{
    if (!m_pLink)
        return;
    if (points.empty()) {
        m_pLink->DeletePoints();
        return;
    }
    CLinkPoints* bends = m_pLink->EnsurePoints();
    bends->Init();
    for (const gdip::PointF& p : points) {
        // Beyond the list's capacity the rest is dropped.
        if (!bends->Append(ToGrid(p.X, zoom), ToGrid(p.Y, zoom)))
            break;
    }
    points.clear();
}

// Shifts the surface so that schematic pixel (x, y) falls on its origin, draws, and shifts back by
// the opposite amount, leaving the caller's transform as it was.
void CSchLinkRef::DrawAt(gdip::Graphics* graphics, float x, float y, float zoom) const
{
    if (!m_pLink || !graphics)
        return;
    graphics->TranslateTransform(-x, -y);
    m_pLink->Draw(graphics, zoom, false, 0, 0);
    graphics->TranslateTransform(x, y);
}

bool ReattachLink(const CSchLinkRef& link)
{
    return !link.IsNull() && link.GetLink()->Reattach();
}

// ===== item-handle link operations =====

CLink* CSchItemRef::CreateLink(int output, const CSchItemRef& target, int input, bool notify, int startPos,
                               int endPos) const
{
    // Everything that can refuse the link is tested before it is allocated, so a null answer
    // leaves both components and the schematic unchanged.
    if (!m_pItem || GetOutputCount() == 0 || !IsOutputIndex(output) || target.IsNull() ||
        !target.IsInputIndex(input))
        return nullptr;
    CInstModule* parent = ModuleOf(m_pItem->GetParent());
    if (!parent)
        return nullptr;
    // GetOutput counts outputs from 0: connector 4 of a component with 3 inputs is output 1.
    const int outIndex = output - GetInputCount();
    CConnOut* out = startPos < 0 ? m_pItem->GetOutput(outIndex) : m_pItem->GetOutputForNewLink(outIndex);
    CConnIn* in = endPos < 0 ? target.GetItem()->GetInput(input) : target.GetItem()->GetInputForNewLink(input);
    if (!out || !in || out->IsFull() || in->IsFull())
        return nullptr;
    CLink* link = new CLink(parent);
    link->SetStartConnector(out);
    link->SetEndConnector(in);
    parent->GetSchematic()->AddLink(link);
    if (startPos >= 0 || endPos >= 0) {
        // A given list position: the link leaves its lists and goes back in at that place.
        link->Detach(false);
        if (startPos >= 0)
            link->SetStartPos(BYTE(startPos));
        if (endPos >= 0)
            link->SetEndPos(BYTE(endPos));
        link->Reattach();
    }
    // Notified only now, when the link stands at its final list positions, because the receivers
    // run at once and may read the lists.
    if (notify) {
        in->NotifyLinksChanged();
        out->NotifyLinksChanged();
        in->NotifyLinksChanged();
    }
    return link;
}

bool CSchItemRef::MoveLastInputLink(int from, const CSchItemRef& target, int to) const
{
    if (!m_pItem || target.IsNull() || (target == *this && from == to))
        return false;
    // GetInputAt answers null for an input that doesn't exist, which ends the move before anything
    // has changed.
    CConnIn* source = m_pItem->GetInputAt(from);
    CConnIn* dest = target.GetItem()->GetInputAt(to);
    if (!source || !dest || source->GetLinkCount() == 0)
        return false;
    CLink* link = source->GetLink(source->GetLinkCount() - 1);
    // The two components may lie in different modules, so the link leaves the schematic of this
    // one before it is re-aimed and joins the target's afterwards.
    if (CInstModule* module = ModuleOf(m_pItem->GetParent()))
        module->GetSchematic()->RemoveLink(link);
    if (!link->SetEndConnector(dest)) {
        // The target's list is full: the link goes back where it was.
        link->SetEndConnector(source);
        if (CInstModule* module = ModuleOf(m_pItem->GetParent()))
            module->GetSchematic()->AddLink(link);
        return false;
    }
    if (CInstModule* module = ModuleOf(target.GetItem()->GetParent()))
        module->GetSchematic()->AddLink(link);
    // Three connectors are affected: the input that lost the link, the one that gained it, and the
    // output whose link now leads elsewhere. A move that was undone notifies none of them.
    source->NotifyLinksChanged();
    dest->NotifyLinksChanged();
    if (link->GetStart())
        link->GetStart()->NotifyLinksChanged();
    return true;
}

bool CSchItemRef::ReorderInputLink(int input, int from, int to) const
{
    // IsInputIndex is false for the null handle, so this test also guards the use of m_pItem. The
    // other input operations rely on it in the same way.
    CConnIn* in = IsInputIndex(input) ? m_pItem->GetInput(input) : nullptr;
    if (!in || !in->MoveLink(from, to))
        return false;
    in->NotifyLinksChanged();
    return true;
}

CLink* CSchItemRef::GetLastInputLink(int input) const
{
    CConnIn* in = IsInputIndex(input) ? m_pItem->GetInput(input) : nullptr;
    return in ? in->GetLink(in->GetLinkCount() - 1) : nullptr;
}

// The link leaves its connectors but still exists, so the caller has to keep the pointer, to
// reattach the link or delete it.
CLink* CSchItemRef::DetachLastInputLink(int input) const
{
    CLink* link = GetLastInputLink(input);
    if (link)
        link->Detach(true);
    return link;
}

// connector is counted in the source's connector index space: the first output of a component with
// 2 inputs is 2. Parallel links between the same two connectors all match, and the first in the
// list is answered.
int CSchItemRef::FindInputLinkFrom(int input, const CSchItemRef& source, int connector) const
{
    CConnIn* in = IsInputIndex(input) ? m_pItem->GetInput(input) : nullptr;
    if (!in || source.IsNull())
        return -1;
    for (int k = 0; k < in->GetLinkCount(); ++k) {
        CLink* link = in->GetLink(k);
        if (StartOwner(link) == source.GetItem() && StartConnectorIndex(link) == connector)
            return k;
    }
    return -1;
}

CLink* CSchItemRef::GetInputLinkFrom(int input, const CSchItemRef& source, int connector) const
{
    const int k = FindInputLinkFrom(input, source, connector);
    // A position of 0 or more proves that the item and the input exist, so neither is tested
    // again.
    return k < 0 ? nullptr : m_pItem->GetInput(input)->GetLink(k);
}

CLink* CSchItemRef::DetachInputLinkFrom(int input, const CSchItemRef& source, int connector) const
{
    CLink* link = GetInputLinkFrom(input, source, connector);
    if (link)
        link->Detach(true);
    return link;
}

void CSchItemRef::RemoveFromModule() const
{
    CInstModule* module = m_pItem ? ModuleOf(m_pItem->GetParent()) : nullptr;
    if (!module)
        return;
    // The component has to be gone before the module arranges its connectors and takes its new
    // size, as both are meant to reflect what remains.
    module->GetSchematic()->RemoveComponent(m_pItem);
    module->ArrangeConnectors();
    // The body is two grid squares wider than the panel, matching the 2 zoom by which
    // GetPanelOffset sets the panel in from the left edge.
    module->SetEditWidth(float(module->GetPanelGuiWidth() + 2), float(module->GetPanelGuiHeight()));
}

// The module is found through the item's own parent, so an item that was taken out must still know
// it; without a parent module nothing happens.
void CSchItemRef::ReinsertIntoModule() const
{
    CInstModule* module = m_pItem ? ModuleOf(m_pItem->GetParent()) : nullptr;
    if (!module)
        return;
    module->GetSchematic()->InsertComponent(m_pItem);
    module->ArrangeConnectors();
}

// Handles don't own their component, so this one and its copies keep the old pointer and must not
// be used afterwards. Deleting through the null handle does nothing.
void CSchItemRef::Delete() const
{
    delete m_pItem;
}

CSchItemRef CSchItemRef::CloneInto(const CSchItemRef& module) const
{
    CInstModule* target = ModuleOf(module.GetItem());
    if (!m_pItem || !target)
        return CSchItemRef();
    return CSchItemRef(m_pItem->Clone(target));
}

CSchItemRef CSchItemRef::CloneIntoParent() const
{
    return m_pItem ? CloneInto(CSchItemRef(m_pItem->GetParent())) : CSchItemRef();
}

// The answer is a snapshot, so callers may detach or delete links while going through it. With
// both flags set, a link from a component to itself appears twice, once from each end.
std::vector<CLink*> CSchItemRef::CollectLinks(bool inputs, bool outputs) const
{
    std::vector<CLink*> links;
    if (!m_pItem)
        return links;
    if (inputs) {
        for (int i = 0; i < m_pItem->GetInputCount(); ++i) {
            CConnIn* in = m_pItem->GetInput(i);
            for (int k = 0; in && k < in->GetLinkCount(); ++k)
                links.push_back(in->GetLink(k));
        }
    }
    if (outputs) {
        for (int i = 0; i < m_pItem->GetOutputCount(); ++i) {
            CConnOut* out = m_pItem->GetOutput(i);
            for (int k = 0; out && k < out->GetLinkCount(); ++k)
                links.push_back(out->GetLink(k));
        }
    }
    return links;
}

// ===== groups =====

int FindItemIndex(const CInstCustom* component, const std::vector<CSchItemRef>& group)
{
    for (size_t i = 0; i < group.size(); ++i) {
        // A null component matches nothing, not even a null handle in the group; otherwise a link
        // with a missing end would seem to join it.
        if (component && group[i].GetItem() == component)
            return int(i);
    }
    return -1;
}

bool LinkJoinsItems(const CSchLinkRef& link, const std::vector<CSchItemRef>& group, bool* startIn, bool* endIn)
{
    const bool s = FindItemIndex(StartOwner(link.GetLink()), group) >= 0;
    const bool e = FindItemIndex(EndOwner(link.GetLink()), group) >= 0;
    if (startIn)
        *startIn = s;
    if (endIn)
        *endIn = e;
    return s && e;
}

std::vector<CSchLinkRef> CollectInternalLinks(const std::vector<CSchItemRef>& group)
{
    std::vector<CSchLinkRef> links;
    for (const CSchItemRef& item : group) {
        // Looking at inputs is enough, because an internal link ends at an input of some group
        // member. The Holds test matters when the group lists a component twice.
        for (CLink* link : item.CollectLinks(true, false)) {
            const CSchLinkRef ref(link);
            if (!Holds(links, ref) && LinkJoinsItems(ref, group))
                links.push_back(ref);
        }
    }
    return links;
}

// Links with exactly one end in the group: first those coming in, by group and input order, then
// those going out, by receiver. An outgoing link without a receiving component is left out.
std::vector<CSchLinkRef> CollectCrossingLinks(const std::vector<CSchItemRef>& group)
{
    std::vector<CSchLinkRef> result, outgoing;
    for (const CSchItemRef& item : group) {
        for (CLink* link : item.CollectLinks(true, false)) {
            const CSchLinkRef ref(link);
            if (!Holds(result, ref) && !LinkJoinsItems(ref, group))
                result.push_back(ref);
        }
        for (CLink* link : item.CollectLinks(false, true)) {
            const CSchLinkRef ref(link);
            if (!Holds(result, ref) && !Holds(outgoing, ref) && !LinkJoinsItems(ref, group))
                outgoing.push_back(ref);
        }
    }
    // Outgoing links by receiving component (first appearance), its inputs and list order.
    std::vector<CInstCustom*> receivers;
    for (const CSchLinkRef& ref : outgoing) {
        CInstCustom* receiver = EndOwner(ref.GetLink());
        if (receiver && !Holds(receivers, receiver))
            receivers.push_back(receiver);
    }
    for (CInstCustom* receiver : receivers) {
        // Walking the receiver's inputs puts its links in list order, whatever order the senders
        // gave. If output 0 feeds input 1 and output 1 feeds input 0, the second link comes first.
        for (CLink* link : CSchItemRef(receiver).CollectLinks(true, false)) {
            const CSchLinkRef ref(link);
            if (Holds(outgoing, ref) && !Holds(result, ref))
                result.push_back(ref);
        }
    }
    return result;
}

// Repeats the links inside the group between the copies. copies must run parallel to group, since
// a component's index in one picks its copy in the other.
void CloneLinks(const std::vector<CSchItemRef>& group, const std::vector<CSchItemRef>& copies)
{
    for (const CSchLinkRef& link : CollectInternalLinks(group)) {
        const CSchLinkCandidate record = link.GetLinkCandidate();
        const int k = FindItemIndex(record.m_from.GetItem(), group);
        const int m = FindItemIndex(record.m_to.GetItem(), group);
        // A copy that could not be made (null) takes none of its links.
        if (k < 0 || m < 0 || size_t(k) >= copies.size() || size_t(m) >= copies.size() ||
            copies[size_t(k)].IsNull() || copies[size_t(m)].IsNull())
            continue;
        // Passing both list positions keeps the order of links at each connector, which appending
        // would not guarantee.
        CLink* made = copies[size_t(k)].CreateLink(record.m_fromIndex, copies[size_t(m)], record.m_toIndex, true,
                                                   link.GetStartPos(), link.GetEndPos());
        if (!made)
            continue;
        // At zoom 1 the bends survive the trip through floats exactly: 7 becomes 7.0 and int(7.5)
        // = 7 again.
        std::vector<gdip::PointF> bends = link.GetBendPoints(1.0f);
        CSchLinkRef(made).SetBendPoints(bends, 1.0f);
    }
}

// Components are all copied before any link, as a link needs both of its ends. The answer can be
// shorter than the group, so its indices need not match the group's.
std::vector<CSchItemRef> CloneItems(const std::vector<CSchItemRef>& group, const CSchItemRef& target)
{
    // Copies stay aligned with the group, a null for each failed copy, so that CloneLinks
    // pairs the right components; the nulls are left out of the answer.
    std::vector<CSchItemRef> aligned;
    aligned.reserve(group.size());
    for (const CSchItemRef& item : group)
        aligned.push_back(item.CloneInto(target));
    CloneLinks(group, aligned);
    std::vector<CSchItemRef> copies;
    for (const CSchItemRef& copy : aligned) {
        if (!copy.IsNull())
            copies.push_back(copy);
    }
    return copies;
}
