/*
 * Turns curved paths into straight lines and tests points against the result. FlattenPoints hands
 * each Bezier piece to a recursive halving and rebuilds the type list beside the points;
 * PointInFlatPath expects such a curve-free list, since it joins neighbouring points by straight
 * edges.
 */
#include "platform/graphics/GeometryInternal.h"

#include <cmath>

namespace gdip {

namespace {

void FlattenBezier(PointF p0, PointF p1, PointF p2, PointF p3, double flatness, int depth,
                   std::vector<PointF>* out)
{
    // Distance of the control points from the chord decides whether the piece is flat.
    double dx = p3.X - p0.X, dy = p3.Y - p0.Y;
    double len = std::sqrt(dx * dx + dy * dy);
    double d1, d2;
    // The ends coincide, so there is no chord to measure from and len cannot be a divisor;
    // distance from p0 still gets a loop split.
    if (len < 1e-9) {
        d1 = std::hypot(p1.X - p0.X, p1.Y - p0.Y);
        d2 = std::hypot(p2.X - p0.X, p2.Y - p0.Y);
    } else {
        d1 = std::fabs((p1.X - p0.X) * dy - (p1.Y - p0.Y) * dx) / len;
        d2 = std::fabs((p2.X - p0.X) * dy - (p2.Y - p0.Y) * dx) / len;
    }
    // The depth limit caps one curve at 2^16 lines. Only the end point is added, as the caller
    // already has the start.
    if (depth >= 16 || (d1 <= flatness && d2 <= flatness)) {
        out->push_back(p3);
        return;
    }
    auto mid = [](PointF a, PointF b) { return PointF((a.X + b.X) / 2, (a.Y + b.Y) / 2); };
    PointF a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    PointF ab = mid(a, b), bc = mid(b, c);
    PointF m = mid(ab, bc);
    FlattenBezier(p0, a, ab, m, flatness, depth + 1, out);
    FlattenBezier(m, bc, c, p3, flatness, depth + 1, out);
}

}  // namespace

void FlattenPoints(const std::vector<PointF>& points, const std::vector<BYTE>& types, REAL flatness,
                   std::vector<PointF>* outPoints, std::vector<BYTE>* outTypes)
{
    outPoints->clear();
    outTypes->clear();
    const size_t n = points.size();
    for (size_t i = 0; i < n; i++) {
        BYTE kind = types[i] & PathPointTypePathTypeMask;
        BYTE flags = types[i] & ~PathPointTypePathTypeMask;
        // A curve takes its start from the previous point and needs three more; an incomplete one
        // is kept as line points.
        if (kind == PathPointTypeBezier && i + 2 < n && i > 0) {
            std::vector<PointF> piece;
            FlattenBezier(points[i - 1], points[i], points[i + 1], points[i + 2], flatness, 0, &piece);
            BYTE lastFlags = types[i + 2] & ~PathPointTypePathTypeMask;
            for (size_t k = 0; k < piece.size(); k++) {
                outPoints->push_back(piece[k]);
                // Only the last line takes the flags of the curve's end point, so a close mark
                // stays at the end of the figure.
                outTypes->push_back(BYTE(PathPointTypeLine | (k + 1 == piece.size() ? lastFlags : 0)));
            }
            i += 2;
        } else {
            outPoints->push_back(points[i]);
            outTypes->push_back(BYTE((kind == PathPointTypeStart ? PathPointTypeStart : PathPointTypeLine) | flags));
        }
    }
}

bool PointInFlatPath(const std::vector<PointF>& points, const std::vector<BYTE>& types, FillMode mode,
                     double x, double y)
{
    int winding = 0, crossings = 0;
    size_t n = points.size();
    size_t start = 0;
    while (start < n) {
        size_t end = start + 1;
        while (end < n && (types[end] & PathPointTypePathTypeMask) != PathPointTypeStart)
            end++;
        for (size_t i = start; i < end; i++) {
            const PointF& a = points[i];
            const PointF& b = points[i + 1 < end ? i + 1 : start];
            // Counting one end of an edge but not the other makes a ray through a vertex count
            // once, and drops horizontal edges, which would divide by zero below.
            bool upward = a.Y <= y && b.Y > y;
            bool downward = b.Y <= y && a.Y > y;
            if (!upward && !downward)
                continue;
            double t = (y - a.Y) / (b.Y - a.Y);
            double xc = a.X + t * (b.X - a.X);
            if (xc > x) {
                crossings++;
                winding += upward ? 1 : -1;
            }
        }
        start = end;
    }
    // Inside two nested squares drawn the same way, winding is 2 (inside) but crossings is 2, even
    // (outside).
    return mode == FillModeWinding ? winding != 0 : (crossings & 1) != 0;
}

}  // namespace gdip
