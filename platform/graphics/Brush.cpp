/*
 * Holds the state of solid, linear-gradient and path-gradient brushes and works out the geometry a
 * renderer needs from them. The gradient brushes share a transform and a wrap mode through
 * TransformableBrush. A linear gradient reduces its constructor's arguments to an axis between two
 * points, and Stops() turns its colour settings into one list of positions and colours along that
 * axis. A path gradient keeps its own path and derives a centre point from it. Constructors cannot
 * return a status, so they leave a failure in m_lastStatus; setters pass theirs through SetStatus,
 * and the const getters just return it.
 */
#include "platform/graphics/Brush.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GeometryInternal.h"

namespace gdip {

Status SolidBrush::GetColor(Color* color) const
{
    if (!color)
        return InvalidParameter;
    *color = m_color;
    return Ok;
}

Status TransformableBrush::SetTransform(const Matrix* matrix)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    m_transform = *matrix;
    return Ok;
}

Status TransformableBrush::GetTransform(Matrix* matrix) const
{
    if (!matrix)
        return InvalidParameter;
    *matrix = m_transform;
    return Ok;
}

// The order decides on which side of the current transform the new matrix is multiplied. The
// result here, as in the three methods below, is the matrix's own status, which does not go
// through SetStatus.
Status TransformableBrush::MultiplyTransform(const Matrix* matrix, MatrixOrder order)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    return m_transform.Multiply(matrix, order);
}

Status TransformableBrush::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    return m_transform.Translate(dx, dy, order);
}

Status TransformableBrush::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    return m_transform.Scale(sx, sy, order);
}

Status TransformableBrush::RotateTransform(REAL angle, MatrixOrder order)
{
    return m_transform.Rotate(angle, order);
}

// The range test relies on WrapModeTile being the lowest and WrapModeClamp the highest value of
// the enumeration. A refused mode leaves the current one in place.
Status TransformableBrush::SetWrapMode(WrapMode mode)
{
    if (mode < WrapModeTile || mode > WrapModeClamp)
        return SetStatus(InvalidParameter);
    // A linear gradient has no clamped form.
    if (m_type == BrushTypeLinearGradient && mode == WrapModeClamp)
        return SetStatus(InvalidParameter);
    m_wrapMode = mode;
    return Ok;
}

// The axis is taken from the points as given, and m_rect is merely their bounding box. A
// horizontal or vertical axis therefore has a rectangle of zero height or width, which is no error
// here, unlike in the rectangle constructors.
LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& color1,
                                         const Color& color2)
    : TransformableBrush(BrushTypeLinearGradient, WrapModeTile),
      m_p1(p1), m_p2(p2), m_colors{color1.GetValue(), color2.GetValue()}
{
    m_rect = RectF(std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::fabs(p2.X - p1.X), std::fabs(p2.Y - p1.Y));
    if (p1.Equals(p2))
        m_lastStatus = OutOfMemory;  // the reference model's answer for a zero-length axis
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         LinearGradientMode mode)
    : TransformableBrush(BrushTypeLinearGradient, WrapModeTile),
      m_rect(rect), m_colors{color1.GetValue(), color2.GetValue()}
{
    double w = rect.Width, h = rect.Height;
    switch (mode) {
    case LinearGradientModeVertical:
        SetAxisFromDirection(0, 1);
        break;
    case LinearGradientModeForwardDiagonal:
        // The direction (h, w) is perpendicular to the diagonal from top right to bottom left, so
        // both of those corners project to w * h and get the middle colour. Colour 1 falls on the
        // top left corner, colour 2 on the bottom right.
        SetAxisFromDirection(h, w);
        break;
    case LinearGradientModeBackwardDiagonal:
        // Mirrored: the top left and bottom right corners both project to the same value, colour 1
        // falls on the top right and colour 2 on the bottom left.
        SetAxisFromDirection(-h, w);
        break;
    default:
        SetAxisFromDirection(1, 0);
        break;
    }
    if (rect.Width == 0 || rect.Height == 0)
        m_lastStatus = OutOfMemory;
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         REAL angle, bool isAngleScalable)
    : TransformableBrush(BrushTypeLinearGradient, WrapModeTile),
      m_rect(rect), m_colors{color1.GetValue(), color2.GetValue()}
{
    double rad = double(angle) * M_PI / 180.0;
    double nx = std::cos(rad), ny = std::sin(rad);
    // Cosine and sine of a multiple of 90 degrees come out as tiny non-zero values instead of 0;
    // rounding makes the axis exactly horizontal or vertical.
    if (std::fmod(double(angle), 90.0) == 0) {
        nx = std::round(nx);
        ny = std::round(ny);
    }
    // For example, 45 degrees in a 200 x 100 rectangle becomes a direction proportional to (1, 2),
    // the same as the forward diagonal mode. The zero test avoids a division by zero; such a
    // rectangle is refused below.
    if (isAngleScalable && rect.Width != 0 && rect.Height != 0) {
        // The angle holds in the rectangle mapped to a unit square: the gradient's
        // gradient vector transforms with the inverse transpose of that scaling.
        nx /= rect.Width;
        ny /= rect.Height;
    }
    SetAxisFromDirection(nx, ny);
    if (rect.Width == 0 || rect.Height == 0)
        m_lastStatus = OutOfMemory;
}

// Colour 1 on the line across the direction through the corner that projects least onto
// it, colour 2 through the corner that projects most; the axis runs through the centre.
void LinearGradientBrush::SetAxisFromDirection(double nx, double ny)
{
    double len = std::hypot(nx, ny);
    // A diagonal mode on a rectangle with neither width nor height gives a zero direction; falling
    // back to horizontal keeps the division below from producing NaN points.
    if (len == 0) {
        nx = 1;
        ny = 0;
    } else {
        nx /= len;
        ny /= len;
    }
    const double xs[2] = {m_rect.X, double(m_rect.X) + m_rect.Width};
    const double ys[2] = {m_rect.Y, double(m_rect.Y) + m_rect.Height};
    // All four corners are projected, so the extremes are right for any direction and for negative
    // widths or heights.
    double lo = 1e300, hi = -1e300;
    for (double x : xs) {
        for (double y : ys) {
            double p = x * nx + y * ny;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    }
    double cx = m_rect.X + m_rect.Width / 2.0, cy = m_rect.Y + m_rect.Height / 2.0;
    double cp = cx * nx + cy * ny;
    // Moving from the centre by the difference of projections puts each end on its corner's line.
    // For the rectangle (0, 0, 200, 100) and the forward diagonal, lo is 0, hi about 178.9 and cp
    // about 89.4, which gives (60, -30) and (140, 130): the ends may lie outside the rectangle.
    m_p1 = PointF(REAL(cx + (lo - cp) * nx), REAL(cy + (lo - cp) * ny));
    m_p2 = PointF(REAL(cx + (hi - cp) * nx), REAL(cy + (hi - cp) * ny));
}

// Preset colours stay in force if there are any, and then this pair does not show in Stops().
// Blend factors are applied to the new pair, since Stops() mixes on demand.
Status LinearGradientBrush::SetLinearColors(const Color& color1, const Color& color2)
{
    m_colors[0] = color1.GetValue();
    m_colors[1] = color2.GetValue();
    return Ok;
}

// The caller's array must have room for two colours.
Status LinearGradientBrush::GetLinearColors(Color* colors) const
{
    if (!colors)
        return InvalidParameter;
    colors[0] = Color(m_colors[0]);
    colors[1] = Color(m_colors[1]);
    return Ok;
}

Status LinearGradientBrush::GetRectangle(RectF* rect) const
{
    if (!rect)
        return InvalidParameter;
    *rect = m_rect;
    return Ok;
}

// The positions must start at exactly 0 and end at exactly 1. Arguments are checked before
// anything changes, so a refused call keeps the old blend. Blend factors and preset colours
// exclude each other: setting one clears the other, and the last successful call wins.
Status LinearGradientBrush::SetBlend(const REAL* factors, const REAL* positions, int count)
{
    if (!factors || !positions || count < 2 || positions[0] != 0 || positions[count - 1] != 1)
        return SetStatus(InvalidParameter);
    m_blendFactors.assign(factors, factors + count);
    m_blendPositions.assign(positions, positions + count);
    m_presetColors.clear();
    m_presetPositions.clear();
    return Ok;
}

Status LinearGradientBrush::SetInterpolationColors(const Color* colors, const REAL* positions, int count)
{
    if (!colors || !positions || count < 2 || positions[0] != 0 || positions[count - 1] != 1)
        return SetStatus(InvalidParameter);
    m_presetColors.clear();
    for (int i = 0; i < count; i++)
        m_presetColors.push_back(colors[i].GetValue());
    m_presetPositions.assign(positions, positions + count);
    m_blendFactors.clear();
    m_blendPositions.clear();
    return Ok;
}

// Preset colours come first, then blend factors, then the plain pair at 0 and 1.
std::vector<LinearGradientBrush::Stop> LinearGradientBrush::Stops() const
{
    std::vector<Stop> stops;
    if (!m_presetColors.empty()) {
        for (size_t i = 0; i < m_presetColors.size(); i++)
            stops.push_back({m_presetPositions[i], m_presetColors[i]});
        return stops;
    }
    if (m_blendFactors.empty()) {
        stops.push_back({0, m_colors[0]});
        stops.push_back({1, m_colors[1]});
        return stops;
    }
    for (size_t i = 0; i < m_blendFactors.size(); i++) {
        // Factor 0 gives colour 1 and factor 1 colour 2; clamping keeps each channel within its
        // byte, so none can spill into its neighbour.
        double f = std::max(0.0, std::min(1.0, double(m_blendFactors[i])));
        ARGB c = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            double a = (m_colors[0] >> shift) & 0xFF, b = (m_colors[1] >> shift) & 0xFF;
            // Alpha is mixed like the other channels. A channel going from 0 to 255 at factor 0.25
            // gives 63.75, rounded to 64.
            c |= ARGB(std::lround(a + (b - a) * f)) << shift;
        }
        stops.push_back({m_blendPositions[i], c});
    }
    return stops;
}

PathGradientBrush::PathGradientBrush(const GraphicsPath* path)
    : TransformableBrush(BrushTypePathGradient, WrapModeClamp)
{
    if (!path || path->GetPointCount() < 2) {
        m_lastStatus = path ? OutOfMemory : InvalidParameter;
        return;
    }
    m_path.AddPath(path, false);
    m_path.SetFillMode(path->GetFillMode());
    Init();
}

PathGradientBrush::PathGradientBrush(const PointF* points, int count, WrapMode wrapMode)
    : TransformableBrush(BrushTypePathGradient, wrapMode)
{
    if (!points || count < 2) {
        m_lastStatus = points ? OutOfMemory : InvalidParameter;
        return;
    }
    m_path.AddPolygon(points, count);
    Init();
}

// Both constructors call this once m_path is filled; it sets a single white surround colour and
// the default centre, which SetCenterPoint can replace.
void PathGradientBrush::Init()
{
    m_surround.assign(1, Color::White);
    std::vector<PointF> pts;
    std::vector<BYTE> types;
    // Curves are flattened to line segments first, because the sums below work on polygon edges.
    FlattenPoints(m_path.Points(), m_path.Types(), FlatnessDefault, &pts, &types);
    // Area centroid over all figures; the mean of the points when there is no area.
    double area = 0, cx = 0, cy = 0;
    size_t start = 0;
    while (start < pts.size()) {
        size_t end = start + 1;
        while (end < pts.size() && (types[end] & PathPointTypePathTypeMask) != PathPointTypeStart)
            end++;
        for (size_t i = start; i < end; i++) {
            const PointF& a = pts[i];
            // The last point of a figure joins its first, so open figures count as closed.
            const PointF& b = pts[i + 1 < end ? i + 1 : start];
            double cross = double(a.X) * b.Y - double(b.X) * a.Y;
            area += cross;
            cx += (a.X + b.X) * cross;
            cy += (a.Y + b.Y) * cross;
        }
        start = end;
    }
    if (std::fabs(area) > 1e-9) {
        // The summed cross products are twice the signed area, hence 3 rather than the usual 6. A
        // square from 0 to 10 sums to 200 and cx to 3000, giving 3000 / 600 = 5. The winding
        // direction cancels out in the division.
        m_center = PointF(REAL(cx / (3 * area)), REAL(cy / (3 * area)));
    } else {
        double sx = 0, sy = 0;
        for (const PointF& p : pts) {
            sx += p.X;
            sy += p.Y;
        }
        m_center = PointF(REAL(sx / pts.size()), REAL(sy / pts.size()));
    }
}

Status PathGradientBrush::GetCenterColor(Color* color) const
{
    if (!color)
        return InvalidParameter;
    *color = Color(m_centerColor);
    return Ok;
}

// The limit is the number of points in the path as stored, not as flattened.
Status PathGradientBrush::SetSurroundColors(const Color* colors, int* count)
{
    if (!colors || !count || *count < 1 || *count > m_path.GetPointCount())
        return SetStatus(InvalidParameter);
    m_surround.clear();
    for (int i = 0; i < *count; i++)
        m_surround.push_back(colors[i].GetValue());
    return Ok;
}

// On entry count is the room in the array, on success the number of colours written; when the room
// is too small, nothing is written.
Status PathGradientBrush::GetSurroundColors(Color* colors, int* count) const
{
    if (!colors || !count || *count < int(m_surround.size()))
        return InvalidParameter;
    for (size_t i = 0; i < m_surround.size(); i++)
        colors[i] = Color(m_surround[i]);
    *count = int(m_surround.size());
    return Ok;
}

Status PathGradientBrush::SetCenterPoint(const PointF& point)
{
    m_center = point;
    return Ok;
}

Status PathGradientBrush::GetCenterPoint(PointF* point) const
{
    if (!point)
        return InvalidParameter;
    *point = m_center;
    return Ok;
}

Status PathGradientBrush::SetFocusScales(REAL xScale, REAL yScale)
{
    m_focusX = xScale;
    m_focusY = yScale;
    return Ok;
}

Status PathGradientBrush::GetFocusScales(REAL* xScale, REAL* yScale) const
{
    if (!xScale || !yScale)
        return InvalidParameter;
    *xScale = m_focusX;
    *yScale = m_focusY;
    return Ok;
}

// The bounds are those of the path itself; the brush's transform is not applied.
Status PathGradientBrush::GetRectangle(RectF* rect) const
{
    return m_path.GetBounds(rect);
}

}  // namespace gdip
