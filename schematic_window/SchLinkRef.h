// CSchLinkRef: the handle by which the schematic window, its modifier and the edit actions name
// one link; CSchLinkCandidate: a link that could be made (or the two ends of one that exists);
// and the operations on the links of a group of components: the links that join the group,
// the links that cross its edge, and copies of the group with its inner links.
//
// A link's geometry is kept in grid squares (the output connector's grid point, the bend points,
// the input connector's grid point); every operation here takes a zoom (pixels per grid square)
// and answers schematic pixels. The drawn line through bend points is a cardinal spline with the
// tension of the "Link Curvature" setting, flattened to straight segments.
//
// The null handle answers neutral values (0, -1, false, empty lists) and changes nothing.
//
// Threads: GUI thread only. Structural edits (links made, moved, detached) take no lock: the
// edit actions that make them recompile under the engine lock themselves.
#pragma once

#include <vector>

#include "platform/graphics/GdipTypes.h"
#include "schematic_window/SchItemRef.h"

namespace gdip {
class Graphics;
class GraphicsPath;
}  // namespace gdip
class CLink;

// A possible or existing link: the component and connector index (connector index space:
// inputs first) at the output end, the component and input index at the input end.
struct CSchLinkCandidate {
    CSchLinkCandidate() = default;
    CSchLinkCandidate(const CSchItemRef& from, int fromIndex, const CSchItemRef& to, int toIndex)
        : m_from(from), m_to(to), m_fromIndex(fromIndex), m_toIndex(toIndex)
    {
    }

    // The connector centres of the two ends, schematic pixels.
    gdip::PointF GetFromPoint(float zoom) const { return m_from.GetConnectorCentre(m_fromIndex, zoom); }
    gdip::PointF GetToPoint(float zoom) const { return m_to.GetConnectorCentre(m_toIndex, zoom); }

    // Items and indices compared; the highlight bytes are not.
    bool operator==(const CSchLinkCandidate& other) const
    {
        return m_from == other.m_from && m_to == other.m_to && m_fromIndex == other.m_fromIndex &&
               m_toIndex == other.m_toIndex;
    }
    bool operator!=(const CSchLinkCandidate& other) const { return !(*this == other); }

    CSchItemRef m_from;
    CSchItemRef m_to;
    int m_fromIndex = -1;
    int m_toIndex = -1;
};

class CSchLinkRef {
public:
    explicit CSchLinkRef(CLink* link = nullptr) : m_pLink(link) {}

    CLink* GetLink() const { return m_pLink; }
    bool IsNull() const { return m_pLink == nullptr; }
    bool operator==(const CSchLinkRef& other) const { return m_pLink == other.m_pLink; }
    bool operator!=(const CSchLinkRef& other) const { return m_pLink != other.m_pLink; }

    // ----- ends -----

    bool HasBendPoints() const;
    // The output (start) and input (end) connectors' grid points times the zoom.
    gdip::PointF GetStartPoint(float zoom) const;
    gdip::PointF GetEndPoint(float zoom) const;
    // Positions in the start and end connectors' link lists; -1 for the null handle.
    int GetStartPos() const;
    int GetEndPos() const;
    bool IsFeedback() const;
    // Output owner with its connector index (inputs + output index), input owner and index.
    CSchLinkCandidate GetLinkCandidate() const;

    // ----- geometry (schematic pixels at the zoom) -----

    std::vector<gdip::PointF> GetBendPoints(float zoom) const;
    // Start point, bend points, end point.
    std::vector<gdip::PointF> GetPolyline(float zoom) const;
    // The drawn line: the two end points without bend points, else the flattened spline.
    std::vector<gdip::PointF> GetCurvePoints(float zoom) const;
    // The rectangle spanned by the two ends without bend points, else the spline's bounds.
    gdip::RectF GetBounds(float zoom) const;

    // ----- hit tests (schematic pixels) -----

    // The first bend point whose square (px - z, py - z, 2z, 2z), left and top inclusive,
    // holds the point, with that point; -1 when none.
    int HitBendPoint(float x, float y, float zoom, gdip::PointF* point = nullptr) const;
    // The first segment of the drawn line whose perpendicular foot lies on it (0 <= t <= 1)
    // and whose distance is below the tolerance, with the foot point and t; -1 when none.
    int HitSegment(float x, float y, float tolerance, float zoom, gdip::PointF* foot = nullptr,
                   float* t = nullptr) const;
    bool HitTest(float x, float y, float tolerance, float zoom) const;

    // ----- bend-point edits (pixels at the zoom; stored rounded to grid squares) -----

    void SetBendPoint(int index, float x, float y, float zoom) const;
    // A new bend point where the line is hit (tolerance one zoom), in line order: its index,
    // or -1 when the point is not on the line.
    int InsertBendPoint(float x, float y, float zoom) const;
    // The bend-point object goes when its last point does.
    void RemoveBendPoint(int index) const;
    // Whole grid squares, each byte wrapping.
    void OffsetBendPoints(float dx, float dy) const;
    // An empty list deletes the bend-point object; otherwise the points replace the old ones.
    // The list is consumed (emptied).
    void SetBendPoints(std::vector<gdip::PointF>& points, float zoom) const;

    // ----- drawing -----

    // The link drawn as the schematic draws it, with the graphics moved by (-x, -y) meanwhile.
    void DrawAt(gdip::Graphics* graphics, float x, float y, float zoom) const;

private:
    // The link's spline (tension "Link Curvature") through the polyline at the zoom.
    void AddSpline(gdip::GraphicsPath& path, float zoom) const;

    CLink* m_pLink;  // not owned
};

// Relinks a detached link at its stored positions; false for null or a full list.
bool ReattachLink(const CSchLinkRef& link);

// ----- groups of components -----

// Position of the first handle of the group naming the component; -1.
int FindItemIndex(const CInstCustom* component, const std::vector<CSchItemRef>& group);
// Both the output owner and the input owner of the link are in the group; each flag answered.
bool LinkJoinsItems(const CSchLinkRef& link, const std::vector<CSchItemRef>& group, bool* startIn = nullptr,
                    bool* endIn = nullptr);
// The links both of whose ends are in the group, each once: item by item, inputs in order,
// each input's list in order.
std::vector<CSchLinkRef> CollectInternalLinks(const std::vector<CSchItemRef>& group);
// The links with one end in the group: the incoming ones first (item, input and list order),
// then the outgoing ones grouped by receiving component and its input order.
std::vector<CSchLinkRef> CollectCrossingLinks(const std::vector<CSchItemRef>& group);
// Recreates the group's inner links between the copies: copies[i] is the copy of group[i]; a
// null copy (one that could not be made) takes none of its links.
void CloneLinks(const std::vector<CSchItemRef>& group, const std::vector<CSchItemRef>& copies);
// Copies of the group's components in the target module with their inner links, in group
// order; a component that could not be copied is left out (empty for an empty group).
std::vector<CSchItemRef> CloneItems(const std::vector<CSchItemRef>& group, const CSchItemRef& target);
