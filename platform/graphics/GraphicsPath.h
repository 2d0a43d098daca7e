// A path of figures made of lines and cubic Bezier pieces, as points with types
// (PathPointType). Within an open figure every added segment is joined to the previous
// one by a straight line; rectangles, ellipses, polygons and closed curves make closed
// figures of their own. Arcs take their angles geometrically: the point at angle a lies
// on the ray from the centre at a degrees clockwise from +x, also on ellipses.
#pragma once

#include <vector>

#include "platform/graphics/GdipTypes.h"

namespace gdip {

class Graphics;
class Matrix;
class Pen;

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
    // Points with their types (as GetPathPoints and GetPathTypes answer them).
    GraphicsPath(const PointF* points, const BYTE* types, int count, FillMode fillMode = FillModeAlternate);

    GraphicsPath* Clone() const { return new GraphicsPath(*this); }

    Status Reset();
    FillMode GetFillMode() const { return m_fillMode; }
    Status SetFillMode(FillMode mode);

    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();

    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
    Status AddLines(const PointF* points, int count);
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle)
    {
        return AddArc(rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle);
    }
    Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
    // 3n + 1 points.
    Status AddBeziers(const PointF* points, int count);
    // Cardinal spline through the points; tension 0 gives straight lines, 0.5 is the default.
    Status AddCurve(const PointF* points, int count, REAL tension = 0.5f);
    Status AddClosedCurve(const PointF* points, int count, REAL tension = 0.5f);
    Status AddRectangle(const RectF& rect);
    Status AddRectangles(const RectF* rects, int count);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
    Status AddEllipse(const RectF& rect) { return AddEllipse(rect.X, rect.Y, rect.Width, rect.Height); }
    Status AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status AddPie(const RectF& rect, REAL startAngle, REAL sweepAngle)
    {
        return AddPie(rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle);
    }
    Status AddPolygon(const PointF* points, int count);
    // connect: the first figure of the added path continues the current open figure.
    Status AddPath(const GraphicsPath* path, bool connect);

    Status Transform(const Matrix* matrix);
    // Replaces every curve by lines no further than flatness from it (after the matrix).
    Status Flatten(const Matrix* matrix = nullptr, REAL flatness = FlatnessDefault);

    int GetPointCount() const { return int(m_points.size()); }
    Status GetPathPoints(PointF* points, int count) const;
    Status GetPathTypes(BYTE* types, int count) const;
    Status GetLastPoint(PointF* point) const;
    const std::vector<PointF>& Points() const { return m_points; }
    const std::vector<BYTE>& Types() const { return m_types; }

    // Bounds of the points (control points included, as the reference model does);
    // with a pen, widened by half its width.
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    // Inside the filled path, by its fill mode.
    bool IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
    bool IsVisible(const PointF& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }

    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

private:
    Status SetStatus(Status s) { if (s != Ok) m_lastStatus = s; return s; }
    // Appends a figure piece: the first point starts a figure or joins the open one.
    void AppendFirst(const PointF& p);
    void AppendBeziersOfArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep, bool first);

    std::vector<PointF> m_points;
    std::vector<BYTE> m_types;
    FillMode m_fillMode;
    bool m_newFigure = true;
    Status m_lastStatus = Ok;
};

}  // namespace gdip
