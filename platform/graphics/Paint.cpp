// Paths and brushes as cairo paths and sources.
#include <algorithm>
#include <cmath>

#include "platform/graphics/CairoInternal.h"
#include "platform/graphics/GeometryInternal.h"

namespace gdip {

namespace {

void SetRgba(cairo_pattern_t* p, double offset, ARGB c)
{
    const CairoRgba k = ToCairoRgba(c);
    cairo_pattern_add_color_stop_rgba(p, offset, k.r, k.g, k.b, k.a);
}

void SetCorner(cairo_pattern_t* p, unsigned corner, ARGB c)
{
    const CairoRgba k = ToCairoRgba(c);
    cairo_mesh_pattern_set_corner_color_rgba(p, corner, k.r, k.g, k.b, k.a);
}

cairo_extend_t ExtendOf(WrapMode mode)
{
    switch (mode) {
    case WrapModeTile:
        return CAIRO_EXTEND_REPEAT;
    case WrapModeClamp:
        return CAIRO_EXTEND_NONE;
    default:
        return CAIRO_EXTEND_REFLECT;
    }
}

// The pattern matrix maps user space to pattern space: the inverse of the brush's
// transform (brush space to world). False when the transform cannot be inverted.
bool SetPatternMatrix(cairo_pattern_t* p, const Matrix& brushTransform, double shift)
{
    Matrix inv = brushTransform;
    if (inv.Invert() != Ok)
        return false;
    const double* e = inv.Elements();
    cairo_matrix_t m;
    cairo_matrix_init(&m, e[0], e[1], e[2], e[3], e[4] + shift, e[5] + shift);
    cairo_pattern_set_matrix(p, &m);
    return true;
}

// The path gradient as a mesh of Gouraud patches: from the centre to every edge of the
// flattened boundary (colours linear along each ray), or, with focus scales, a solid
// centre-coloured focus shape and quadrilaterals from its edges to the boundary's.
cairo_pattern_t* PathGradientPattern(const PathGradientBrush& brush)
{
    const GraphicsPath& path = brush.Path();
    std::vector<PointF> pts;
    std::vector<BYTE> types;
    FlattenPoints(path.Points(), path.Types(), FlatnessDefault, &pts, &types);
    bool hasCurves = false;
    for (BYTE t : path.Types())
        hasCurves |= (t & PathPointTypePathTypeMask) == PathPointTypeBezier;
    const std::vector<ARGB>& surround = brush.SurroundArgb();
    const ARGB centre = brush.CenterArgb();
    const PointF c = brush.Center();
    const double fx = brush.FocusX(), fy = brush.FocusY();
    const bool focus = fx != 0 || fy != 0;

    cairo_pattern_t* p = cairo_pattern_create_mesh();
    size_t start = 0;
    while (start < pts.size()) {
        size_t end = start + 1;
        while (end < pts.size() && (types[end] & PathPointTypePathTypeMask) != PathPointTypeStart)
            end++;
        const size_t n = end - start;
        for (size_t k = 0; n >= 2 && k < n; k++) {
            size_t ia = start + k, ib = start + (k + 1) % n;
            const PointF a = pts[ia], b = pts[ib];
            if (a.Equals(b))
                continue;
            auto colourAt = [&](size_t i) {
                if (hasCurves || surround.size() < 2)
                    return surround.empty() ? ARGB(Color::White) : surround[0];
                return surround[std::min(i, surround.size() - 1)];
            };
            const ARGB ca = colourAt(ia), cb = colourAt(ib);
            if (!focus) {
                cairo_mesh_pattern_begin_patch(p);
                cairo_mesh_pattern_move_to(p, c.X, c.Y);
                cairo_mesh_pattern_line_to(p, a.X, a.Y);
                cairo_mesh_pattern_line_to(p, b.X, b.Y);
                SetCorner(p, 0, centre);
                SetCorner(p, 1, ca);
                SetCorner(p, 2, cb);
                SetCorner(p, 3, centre);
                cairo_mesh_pattern_end_patch(p);
                continue;
            }
            const double fax = c.X + fx * (a.X - c.X), fay = c.Y + fy * (a.Y - c.Y);
            const double fbx = c.X + fx * (b.X - c.X), fby = c.Y + fy * (b.Y - c.Y);
            cairo_mesh_pattern_begin_patch(p);
            cairo_mesh_pattern_move_to(p, c.X, c.Y);
            cairo_mesh_pattern_line_to(p, fax, fay);
            cairo_mesh_pattern_line_to(p, fbx, fby);
            for (unsigned corner = 0; corner < 4; corner++)
                SetCorner(p, corner, centre);
            cairo_mesh_pattern_end_patch(p);
            cairo_mesh_pattern_begin_patch(p);
            cairo_mesh_pattern_move_to(p, fax, fay);
            cairo_mesh_pattern_line_to(p, a.X, a.Y);
            cairo_mesh_pattern_line_to(p, b.X, b.Y);
            cairo_mesh_pattern_line_to(p, fbx, fby);
            SetCorner(p, 0, centre);
            SetCorner(p, 1, ca);
            SetCorner(p, 2, cb);
            SetCorner(p, 3, centre);
            cairo_mesh_pattern_end_patch(p);
        }
        start = end;
    }
    return p;
}

// The path gradient of a path that is one ellipse, in one surround colour, with equal focus
// scales and the centre inside, as a radial gradient, which cairo fills far faster than the
// mesh: with the ellipse mapped to the unit circle, the gradient from a circle of radius 0 at
// the centre to the unit circle gives every point the fraction of its ray from the centre to
// the boundary, the same colour the mesh gives along that ray. *ellipse receives the mapping
// from brush space to the unit circle. Null when the brush is not such a one.
cairo_pattern_t* EllipseGradientPattern(const PathGradientBrush& brush, cairo_matrix_t* ellipse)
{
    const GraphicsPath& path = brush.Path();
    if (brush.SurroundArgb().size() > 1 || brush.FocusX() != brush.FocusY())
        return nullptr;
    const double focus = brush.FocusX();
    if (!(focus >= 0 && focus < 1))
        return nullptr;
    RectF bounds;
    if (path.GetBounds(&bounds) != Ok || !(bounds.Width > 0) || !(bounds.Height > 0))
        return nullptr;
    GraphicsPath model(path.GetFillMode());
    model.AddEllipse(bounds);
    model.CloseAllFigures();
    GraphicsPath closed(path);
    closed.CloseAllFigures();
    const std::vector<PointF>& a = closed.Points();
    const std::vector<PointF>& b = model.Points();
    if (a.size() != b.size() || closed.Types() != model.Types())
        return nullptr;
    const double tolerance = 1e-4 * std::max(bounds.Width, bounds.Height);
    for (size_t k = 0; k < a.size(); k++) {
        if (std::fabs(a[k].X - b[k].X) > tolerance || std::fabs(a[k].Y - b[k].Y) > tolerance)
            return nullptr;
    }
    const double rx = bounds.Width / 2.0, ry = bounds.Height / 2.0;
    const double ex = bounds.X + rx, ey = bounds.Y + ry;
    const PointF c = brush.Center();
    const double cu = (c.X - ex) / rx, cv = (c.Y - ey) / ry;
    if (!(cu * cu + cv * cv < 1))
        return nullptr;
    const ARGB centre = brush.CenterArgb();
    const ARGB surround = brush.SurroundArgb().empty() ? ARGB(Color::White) : brush.SurroundArgb()[0];
    cairo_pattern_t* p = cairo_pattern_create_radial(cu, cv, 0, 0, 0, 1);
    SetRgba(p, 0, centre);
    if (focus > 0)
        SetRgba(p, focus, centre);
    SetRgba(p, 1, surround);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    cairo_matrix_init(ellipse, 1 / rx, 0, 0, 1 / ry, -ex / rx, -ey / ry);
    return p;
}

}  // namespace

void AppendPath(cairo_t* cr, const GraphicsPath& path)
{
    const std::vector<PointF>& pts = path.Points();
    const std::vector<BYTE>& types = path.Types();
    const size_t n = pts.size();
    bool open = false;
    for (size_t i = 0; i < n; i++) {
        BYTE kind = types[i] & PathPointTypePathTypeMask;
        if (kind == PathPointTypeStart || !open) {
            cairo_move_to(cr, pts[i].X, pts[i].Y);
            open = true;
        } else if (kind == PathPointTypeBezier && i + 2 < n) {
            cairo_curve_to(cr, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
            i += 2;
        } else {
            cairo_line_to(cr, pts[i].X, pts[i].Y);
        }
        if (types[i] & PathPointTypeCloseSubpath) {
            cairo_close_path(cr);
            open = false;
        }
    }
}

cairo_pattern_t* CreateBrushPattern(const Brush* brush, bool halfPixel)
{
    if (!brush)
        return nullptr;
    switch (brush->GetType()) {
    case BrushTypeSolidColor: {
        const CairoRgba k = ToCairoRgba(static_cast<const SolidBrush*>(brush)->Argb());
        return cairo_pattern_create_rgba(k.r, k.g, k.b, k.a);
    }
    case BrushTypeLinearGradient: {
        const auto* b = static_cast<const LinearGradientBrush*>(brush);
        PointF p1 = b->AxisStart(), p2 = b->AxisEnd();
        if (p1.Equals(p2))
            return nullptr;
        cairo_pattern_t* p = cairo_pattern_create_linear(p1.X, p1.Y, p2.X, p2.Y);
        for (const LinearGradientBrush::Stop& s : b->Stops())
            SetRgba(p, std::max(0.0f, std::min(1.0f, s.position)), s.color);
        cairo_pattern_set_extend(p, ExtendOf(b->GetWrapMode()));
        if (!SetPatternMatrix(p, b->Transform(), 0)) {
            cairo_pattern_destroy(p);
            return nullptr;
        }
        return p;
    }
    case BrushTypePathGradient: {
        const auto* b = static_cast<const PathGradientBrush*>(brush);
        if (b->GetPointCount() < 2)
            return nullptr;
        cairo_matrix_t ellipse;
        cairo_pattern_t* p = EllipseGradientPattern(*b, &ellipse);
        const bool radial = p != nullptr;
        if (!radial)
            p = PathGradientPattern(*b);
        if (!SetPatternMatrix(p, b->Transform(), 0)) {
            cairo_pattern_destroy(p);
            return nullptr;
        }
        if (radial) {
            // User space to brush space, then the ellipse to the unit circle.
            cairo_matrix_t toBrush, both;
            cairo_pattern_get_matrix(p, &toBrush);
            cairo_matrix_multiply(&both, &toBrush, &ellipse);
            cairo_pattern_set_matrix(p, &both);
        }
        return p;
    }
    case BrushTypeTextureFill: {
        const auto* b = static_cast<const TextureBrush*>(brush);
        if (!b->Pixels())
            return nullptr;
        cairo_pattern_t* p = cairo_pattern_create_for_surface(b->Pixels()->surface);
        cairo_pattern_set_extend(p, ExtendOf(b->GetWrapMode()));
        const double* e = b->Transform().Elements();
        const bool pixelAligned = e[0] == 1 && e[1] == 0 && e[2] == 0 && e[3] == 1 &&
                                  e[4] == std::floor(e[4]) && e[5] == std::floor(e[5]);
        cairo_pattern_set_filter(p, pixelAligned ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        if (!SetPatternMatrix(p, b->Transform(), halfPixel ? 0.5 : 0)) {
            cairo_pattern_destroy(p);
            return nullptr;
        }
        return p;
    }
    default:
        return nullptr;
    }
}

}  // namespace gdip
