/*
 * Builds outlines as two parallel arrays, points and type bytes, in which a start type opens a
 * figure and a close flag on a point ends it. The adding methods append to both arrays, and
 * m_newFigure, shared between them, decides whether the next shape opens a figure or is joined to
 * the last point by a line. Arcs and splines are turned into cubic Bezier pieces on the way in, so
 * only lines and Beziers are appended. Flattening and hit testing then reduce these to line
 * segments through FlattenPoints. Both arrays must stay the same length.
 */
#include "platform/graphics/GraphicsPath.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GeometryInternal.h"
#include "platform/graphics/Matrix.h"
#include "platform/graphics/Pen.h"

namespace gdip {

namespace {

const double kTwoPi = 2 * M_PI;

// Parametric angle t of the point of the ellipse (a cos t, b sin t) that lies on the ray
// at geometric angle theta (radians), chosen within a quarter turn of theta so that a
// sweep keeps its direction and length in whole turns.
double ParametricAngle(double theta, double a, double b)
{
    // A degenerate ellipse has no usable ratio of axes, so the angle passes through unchanged.
    if (a <= 0 || b <= 0)
        return theta;
    // Scaling by the opposite axes undoes the stretch of the ellipse. With a = 2, b = 1 and theta
    // = 45 degrees, t is atan2(2, 1), about 63.4 degrees, and the point (0.894, 0.894) lies on the
    // 45 degree ray.
    double t = std::atan2(a * std::sin(theta), b * std::cos(theta));
    // atan2 answers within half a turn of zero, so whole turns are added back: on a circle, theta
    // = 270 degrees first gives -90, and one turn makes it 270 again.
    t += kTwoPi * std::round((theta - t) / kTwoPi);
    return t;
}

}  // namespace

GraphicsPath::GraphicsPath(FillMode fillMode) : m_fillMode(fillMode) {}

GraphicsPath::GraphicsPath(const PointF* points, const BYTE* types, int count, FillMode fillMode)
    : m_fillMode(fillMode)
{
    // Both arrays must hold count entries. On bad arguments the path stays empty and only the
    // status tells of it.
    if (!points || !types || count < 0) {
        m_lastStatus = InvalidParameter;
        return;
    }
    m_points.assign(points, points + count);
    m_types.assign(types, types + count);
    // If the last point closes its figure the next shape starts a new one; otherwise it continues
    // the figure passed in.
    m_newFigure = count == 0 || (m_types.back() & PathPointTypeCloseSubpath);
}

Status GraphicsPath::Reset()
{
    m_points.clear();
    m_types.clear();
    // The fill mode goes back to alternate even when the path was constructed with another one.
    m_fillMode = FillModeAlternate;
    m_newFigure = true;
    return Ok;
}

Status GraphicsPath::SetFillMode(FillMode mode)
{
    if (mode != FillModeAlternate && mode != FillModeWinding)
        return SetStatus(InvalidParameter);
    m_fillMode = mode;
    return Ok;
}

Status GraphicsPath::StartFigure()
{
    m_newFigure = true;
    return Ok;
}

Status GraphicsPath::CloseFigure()
{
    if (!m_types.empty())
        m_types.back() |= PathPointTypeCloseSubpath;
    m_newFigure = true;
    return Ok;
}

Status GraphicsPath::CloseAllFigures()
{
    for (size_t i = 0; i < m_types.size(); i++) {
        // A figure ends where the next point is a start or the array ends: for start, line, start,
        // line, the second and fourth points get the flag.
        bool lastOfFigure = i + 1 == m_types.size() ||
                            (m_types[i + 1] & PathPointTypePathTypeMask) == PathPointTypeStart;
        if (lastOfFigure)
            m_types[i] |= PathPointTypeCloseSubpath;
    }
    m_newFigure = true;
    return Ok;
}

// In an open figure the point becomes the end of a connecting line, even when it coincides with
// the last point.
void GraphicsPath::AppendFirst(const PointF& p)
{
    m_points.push_back(p);
    m_types.push_back(BYTE(m_newFigure ? PathPointTypeStart : PathPointTypeLine));
    m_newFigure = false;
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2)
{
    AppendFirst(PointF(x1, y1));
    m_points.push_back(PointF(x2, y2));
    m_types.push_back(PathPointTypeLine);
    return Ok;
}

Status GraphicsPath::AddLines(const PointF* points, int count)
{
    if (!points || count < 1)
        return SetStatus(InvalidParameter);
    AppendFirst(points[0]);
    for (int i = 1; i < count; i++) {
        m_points.push_back(points[i]);
        m_types.push_back(PathPointTypeLine);
    }
    return Ok;
}

// With first false, the caller must already have appended the point at the start angle, because a
// Bezier piece takes its first point from the one before it.
void GraphicsPath::AppendBeziersOfArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep, bool first)
{
    double a = w / 2.0, b = h / 2.0;
    double cx = x + a, cy = y + b;
    double sweepD = std::max(-360.0, std::min(360.0, double(sweep)));
    double th0 = double(start) * M_PI / 180.0;
    double th1 = th0 + sweepD * M_PI / 180.0;
    double t0 = ParametricAngle(th0, a, b);
    double t1 = std::fabs(sweepD) >= 360.0 ? t0 + (sweepD > 0 ? kTwoPi : -kTwoPi) : ParametricAngle(th1, a, b);

    // Pieces of at most a quarter turn keep the cubic within a fraction of a pixel.
    int pieces = std::max(1, int(std::ceil(std::fabs(t1 - t0) / (M_PI / 2) - 1e-9)));
    // Sweeping 100 degrees of a circle gives two pieces of 50. The small 1e-9 subtracted above
    // keeps rounding error from making a fifth piece of a full turn.
    double step = (t1 - t0) / pieces;
    // Handle length as a fraction of the radius, about 0.5523 for a quarter turn. It takes the
    // sign of step, so negative sweeps need no separate case.
    double k = 4.0 / 3.0 * std::tan(step / 4.0);
    auto at = [&](double t) { return PointF(REAL(cx + a * std::cos(t)), REAL(cy + b * std::sin(t))); };
    if (first)
        AppendFirst(at(t0));
    for (int i = 0; i < pieces; i++) {
        // The last piece ends at t1 itself, so that rounding in the steps cannot shift the end of
        // the arc.
        double ta = t0 + step * i, tb = (i + 1 == pieces) ? t1 : ta + step;
        PointF p0 = at(ta), p3 = at(tb);
        // The handles follow the tangent (-a sin t, b cos t). The first quarter of a unit circle
        // gets c1 = (1, 0.5523) and c2 = (0.5523, 1).
        PointF c1(REAL(p0.X - k * a * std::sin(ta)), REAL(p0.Y + k * b * std::cos(ta)));
        PointF c2(REAL(p3.X + k * a * std::sin(tb)), REAL(p3.Y - k * b * std::cos(tb)));
        m_points.push_back(c1);
        m_points.push_back(c2);
        m_points.push_back(p3);
        m_types.insert(m_types.end(), 3, BYTE(PathPointTypeBezier));
    }
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
{
    // A NaN would otherwise reach the conversion to int in the piece count, which is undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
        !std::isfinite(startAngle) || !std::isfinite(sweepAngle))
        return SetStatus(InvalidParameter);
    AppendBeziersOfArc(x, y, width, height, startAngle, sweepAngle, true);
    return Ok;
}

Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4)
{
    AppendFirst(p1);
    m_points.push_back(p2);
    m_points.push_back(p3);
    m_points.push_back(p4);
    m_types.insert(m_types.end(), 3, BYTE(PathPointTypeBezier));
    return Ok;
}

Status GraphicsPath::AddBeziers(const PointF* points, int count)
{
    // One start point plus three for each piece: 4, 7 or 10 points are accepted, 6 are not.
    if (!points || count < 4 || (count - 1) % 3 != 0)
        return SetStatus(InvalidParameter);
    AppendFirst(points[0]);
    for (int i = 1; i < count; i++) {
        m_points.push_back(points[i]);
        m_types.push_back(PathPointTypeBezier);
    }
    return Ok;
}

// Cardinal spline as Bezier pieces: the tangent at P[i] is tension * (P[i+1] - P[i-1]),
// and each control point lies a third of the tangent away from its end point. The open
// curve repeats its end points as their own neighbours.
Status GraphicsPath::AddCurve(const PointF* points, int count, REAL tension)
{
    if (!points || count < 2 || !std::isfinite(tension))
        return SetStatus(InvalidParameter);
    double s = tension / 3.0;
    // Clamping the index supplies the repeated end points. For (0,0), (10,10), (20,0) at tension
    // 0.5, s is 1/6 and the first piece has handles (1.67, 1.67) and (6.67, 10).
    auto p = [&](int i) { return points[std::max(0, std::min(count - 1, i))]; };
    AppendFirst(points[0]);
    for (int i = 0; i + 1 < count; i++) {
        PointF a = p(i), b = p(i + 1);
        PointF c1(REAL(a.X + s * (b.X - p(i - 1).X)), REAL(a.Y + s * (b.Y - p(i - 1).Y)));
        PointF c2(REAL(b.X - s * (p(i + 2).X - a.X)), REAL(b.Y - s * (p(i + 2).Y - a.Y)));
        m_points.push_back(c1);
        m_points.push_back(c2);
        m_points.push_back(b);
        m_types.insert(m_types.end(), 3, BYTE(PathPointTypeBezier));
    }
    return Ok;
}

Status GraphicsPath::AddClosedCurve(const PointF* points, int count, REAL tension)
{
    if (!points || count < 2 || !std::isfinite(tension))
        return SetStatus(InvalidParameter);
    double s = tension / 3.0;
    // The remainder of a negative number is negative in C++, hence the second step: with three
    // points, index -1 becomes 2.
    auto p = [&](int i) { return points[((i % count) + count) % count]; };
    m_newFigure = true;
    AppendFirst(points[0]);
    // One piece more than the open curve: the last runs from the final point back to points[0].
    for (int i = 0; i < count; i++) {
        PointF a = p(i), b = p(i + 1);
        PointF c1(REAL(a.X + s * (b.X - p(i - 1).X)), REAL(a.Y + s * (b.Y - p(i - 1).Y)));
        PointF c2(REAL(b.X - s * (p(i + 2).X - a.X)), REAL(b.Y - s * (p(i + 2).Y - a.Y)));
        m_points.push_back(c1);
        m_points.push_back(c2);
        m_points.push_back(b);
        m_types.insert(m_types.end(), 3, BYTE(PathPointTypeBezier));
    }
    return CloseFigure();
}

Status GraphicsPath::AddRectangle(const RectF& r)
{
    // Four points suffice, as the fourth edge comes from the close flag.
    m_newFigure = true;
    AppendFirst(PointF(r.X, r.Y));
    m_points.push_back(PointF(r.X + r.Width, r.Y));
    m_points.push_back(PointF(r.X + r.Width, r.Y + r.Height));
    m_points.push_back(PointF(r.X, r.Y + r.Height));
    m_types.insert(m_types.end(), 3, BYTE(PathPointTypeLine));
    return CloseFigure();
}

Status GraphicsPath::AddRectangles(const RectF* rects, int count)
{
    if (!rects || count < 0)
        return SetStatus(InvalidParameter);
    for (int i = 0; i < count; i++)
        AddRectangle(rects[i]);
    return Ok;
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height)
{
    m_newFigure = true;
    AppendBeziersOfArc(x, y, width, height, 0, 360, true);
    return CloseFigure();
}

Status GraphicsPath::AddPie(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
{
    m_newFigure = true;
    AppendFirst(PointF(x + width / 2, y + height / 2));
    // The centre has already opened the figure, so the arc's first point becomes a line from it,
    // and closing draws the other radius.
    AppendBeziersOfArc(x, y, width, height, startAngle, sweepAngle, true);
    return CloseFigure();
}

Status GraphicsPath::AddPolygon(const PointF* points, int count)
{
    if (!points || count < 2)
        return SetStatus(InvalidParameter);
    m_newFigure = true;
    AddLines(points, count);
    return CloseFigure();
}

Status GraphicsPath::AddPath(const GraphicsPath* path, bool connect)
{
    if (!path)
        return SetStatus(InvalidParameter);
    // Returning here keeps m_types[first] and the back of the array valid below, and leaves the
    // current figure as it was.
    if (path->m_points.empty())
        return Ok;
    size_t first = m_points.size();
    bool join = connect && !m_newFigure;
    m_points.insert(m_points.end(), path->m_points.begin(), path->m_points.end());
    m_types.insert(m_types.end(), path->m_types.begin(), path->m_types.end());
    // Only the type bits change from start to line; flags such as the close flag survive.
    if (join)
        m_types[first] = BYTE((m_types[first] & ~PathPointTypePathTypeMask) | PathPointTypeLine);
    m_newFigure = (m_types.back() & PathPointTypeCloseSubpath) != 0;
    return Ok;
}

Status GraphicsPath::Transform(const Matrix* matrix)
{
    if (!matrix)
        return Ok;
    matrix->TransformPoints(m_points.data(), int(m_points.size()));
    return Ok;
}

Status GraphicsPath::Flatten(const Matrix* matrix, REAL flatness)
{
    // Written as a negation so that NaN gets the default too, along with zero and negative values.
    if (!(flatness > 0))
        flatness = FlatnessDefault;
    // Transforming first makes the flatness apply to the final coordinates, so a magnified curve
    // gets its segments at its magnified size.
    Transform(matrix);
    std::vector<PointF> points;
    std::vector<BYTE> types;
    FlattenPoints(m_points, m_types, flatness, &points, &types);
    m_points.swap(points);
    m_types.swap(types);
    return Ok;
}

Status GraphicsPath::GetPathPoints(PointF* points, int count) const
{
    if (!points || count < int(m_points.size()))
        return InsufficientBuffer;
    std::copy(m_points.begin(), m_points.end(), points);
    return Ok;
}

Status GraphicsPath::GetPathTypes(BYTE* types, int count) const
{
    if (!types || count < int(m_types.size()))
        return InsufficientBuffer;
    std::copy(m_types.begin(), m_types.end(), types);
    return Ok;
}

Status GraphicsPath::GetLastPoint(PointF* point) const
{
    if (!point)
        return InvalidParameter;
    if (m_points.empty())
        return GenericError;
    *point = m_points.back();
    return Ok;
}

Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const
{
    if (!bounds)
        return InvalidParameter;
    if (m_points.empty()) {
        *bounds = RectF();
        return Ok;
    }
    // The box covers control points as well, so it can exceed the curve: (0,0), (0,10), (10,10),
    // (10,0) gives height 10 though the curve reaches only 7.5.
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (const PointF& p : m_points) {
        double x = p.X, y = p.Y;
        if (matrix)
            matrix->Transform(x, y);
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
    }
    // The pen is added after the matrix, so its width counts in transformed units; width 4 grows
    // each side by 2.
    if (pen) {
        double half = pen->GetWidth() / 2.0;
        l -= half;
        t -= half;
        r += half;
        b += half;
    }
    *bounds = RectF(REAL(l), REAL(t), REAL(r - l), REAL(b - t));
    return Ok;
}

bool GraphicsPath::IsVisible(REAL x, REAL y, const Graphics* g) const
{
    // Flattening goes into local copies, so the path keeps its curves.
    std::vector<PointF> points;
    std::vector<BYTE> types;
    FlattenPoints(m_points, m_types, FlatnessDefault, &points, &types);
    return PointInFlatPath(points, types, m_fillMode, x, y);
}

}  // namespace gdip
