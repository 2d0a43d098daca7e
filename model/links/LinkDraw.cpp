// CLink::Draw: a link on the schematic, from its output pin to its input pin.
//
// The line runs between the two pin points, cut back near both ends so that the glyphs stay
// readable; an arrow sits just before the input; short dashes next to each end count the
// links that come before this one at that connector (the order in which an input sums or
// joins its links). A link with bend points is a cardinal curve through them with the tension
// of the "Link Curvature" setting. All lengths are multiples of the zoom (pixels per grid
// square); points are in pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "platform/graphics/Graphics.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"

namespace {

// Colour of a link whose output pin has no glyph, and of the order dashes.
const gdip::ARGB kNoGlyphColour = 0x80000000;
// A link being pulled to the mouse.
const gdip::ARGB kDraggingColour = 0x64000000;
// A link that a loop guard flagged as feedback.
const gdip::ARGB kFeedbackColour = 0x60FF4040;
// The alternate colours of white and pale yellow links.
const gdip::ARGB kAlternateWhite = 0x80C0C0C0;
const gdip::ARGB kAlternateYellow = 0x80E6E65A;

// Radii, in grid squares, of the circles around the pin points that the line leaves out.
const float kStartGap = 1.2f;
const float kArrowLength = 0.85f;
const float kEndGap = kStartGap + kArrowLength;
// Distances, in grid squares, from the pin points to the first order dash.
const float kStartDashes = 1.2f;
const float kEndDashes = 2.2f;

gdip::PointF Along(const gdip::PointF& from, float dx, float dy, float distance)
{
    return gdip::PointF(from.X + dx * distance, from.Y + dy * distance);
}

// Unit vector from a towards b; (0, 0) when they coincide.
void Direction(const gdip::PointF& a, const gdip::PointF& b, float& dx, float& dy)
{
    const float x = b.X - a.X, y = b.Y - a.Y;
    const float length = std::sqrt(x * x + y * y);
    dx = length > 0.0f ? x / length : 0.0f;
    dy = length > 0.0f ? y / length : 0.0f;
}

// White links turn light grey and pale yellow ones olive (the alpha is not looked at).
gdip::ARGB AlternateColour(gdip::ARGB colour)
{
    switch (colour & 0x00FFFFFF) {
    case 0x00FFFFFF:
        return kAlternateWhite;
    case 0x00FFFF80:
        return kAlternateYellow;
    default:
        return colour;
    }
}

// Where the segment p + t (q - p), 0 <= t <= 1, lies inside the circle: [t0, t1], or false.
bool InsideCircle(const gdip::PointF& p, const gdip::PointF& q, const gdip::PointF& centre, float radius,
                  float& t0, float& t1)
{
    const float dx = q.X - p.X, dy = q.Y - p.Y, fx = p.X - centre.X, fy = p.Y - centre.Y;
    const float a = dx * dx + dy * dy;
    const float c = fx * fx + fy * fy - radius * radius;
    if (a == 0.0f) {
        t0 = 0.0f;
        t1 = 1.0f;
        return c < 0.0f;
    }
    const float b = 2.0f * (fx * dx + fy * dy);
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant <= 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    t0 = std::max((-b - root) / (2.0f * a), 0.0f);
    t1 = std::min((-b + root) / (2.0f * a), 1.0f);
    return t0 < t1;
}

// A visible piece of the line: its points and how far along the whole line it begins.
struct SStretch {
    std::vector<gdip::PointF> points;
    float start = 0.0f;
};

// The parts of the polyline outside both circles. Drawing these instead of clipping the
// circles out of the graphics' clip gives the same picture (only the stroke's ends are cut
// square instead of round, by less than a pixel) without making the drawing layer build a
// mask of the whole target for every link.
std::vector<SStretch> OutsideCircles(const std::vector<gdip::PointF>& line, const gdip::PointF& c1, float r1,
                                     const gdip::PointF& c2, float r2)
{
    std::vector<SStretch> stretches;
    bool open = false;  // the last stretch runs on to the current segment's start
    float travelled = 0.0f;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const gdip::PointF& p = line[k];
        const gdip::PointF& q = line[k + 1];
        const float length = std::hypot(q.X - p.X, q.Y - p.Y);
        // [0, 1] less the parts inside either circle.
        std::vector<std::pair<float, float>> visible{{0.0f, 1.0f}};
        for (int circle = 0; circle < 2; ++circle) {
            float t0 = 0.0f, t1 = 0.0f;
            if (!InsideCircle(p, q, circle ? c2 : c1, circle ? r2 : r1, t0, t1))
                continue;
            std::vector<std::pair<float, float>> rest;
            for (const auto& v : visible) {
                if (t0 > v.first)
                    rest.emplace_back(v.first, std::min(t0, v.second));
                if (t1 < v.second)
                    rest.emplace_back(std::max(t1, v.first), v.second);
            }
            visible.clear();
            for (const auto& v : rest) {
                if (v.first < v.second)
                    visible.push_back(v);
            }
        }
        for (const auto& v : visible) {
            const gdip::PointF a(p.X + (q.X - p.X) * v.first, p.Y + (q.Y - p.Y) * v.first);
            const gdip::PointF b(p.X + (q.X - p.X) * v.second, p.Y + (q.Y - p.Y) * v.second);
            if (open && v.first == 0.0f) {
                stretches.back().points.push_back(b);
            } else {
                stretches.push_back(SStretch{{a, b}, travelled + length * v.first});
            }
            open = v.second == 1.0f;
        }
        if (visible.empty())
            open = false;
        travelled += length;
    }
    return stretches;
}

// count dashes across the line from point p in direction (dx, dy), the first starting gap
// squares out.
void DrawOrderDashes(gdip::Graphics* graphics, const gdip::Pen& pen, const gdip::PointF& p, float dx, float dy,
                     int count, float gap, float zoom)
{
    const float step = 0.1f * zoom + zoom / 3.0f;
    for (int k = 0; k < count; ++k) {
        const float start = gap * zoom + 1.0f + float(k) * step;
        const float end = gap * zoom + zoom / 3.0f + float(k) * step;
        graphics->DrawLine(&pen, Along(p, dx, dy, start), Along(p, dx, dy, end));
    }
}

}  // namespace

void CLink::Draw(gdip::Graphics* graphics, float zoom, bool dragging, int endX, int endY)
{
    // A zoom that is not positive puts every point at the origin (and bend points nowhere).
    if (!graphics || !m_pStart || !m_pEnd || !(zoom > 0.0f))
        return;
    const gdip::PointF start(float(m_pStart->GetGridX()) * zoom, float(m_pStart->GetGridY()) * zoom);
    gdip::PointF end(float(m_pEnd->GetGridX()) * zoom, float(m_pEnd->GetGridY()) * zoom);
    if (dragging && endX > 0 && endY > 0)
        end = gdip::PointF(float(endX), float(endY));
    if (end.X == start.X && end.Y == start.Y)
        return;

    gdip::ARGB colour = kNoGlyphColour;
    int a = 0, r = 0, g = 0, b = 0;
    if (m_pStart->GetPinGlyph(a, r, g, b))
        colour = gdip::ARGB(a & 0xFF) << 24 | gdip::ARGB(r & 0xFF) << 16 | gdip::ARGB(g & 0xFF) << 8 | gdip::ARGB(b & 0xFF);

    // The line in pixels: straight, or the curve through the bend points flattened finely. The
    // points next to the ends give the directions in which the line leaves the output
    // (towards leaving) and arrives at the input (from arriving); they are taken from the
    // curve flattened in grid squares.
    const float tension = GetAppSettings().m_linkCurvature;
    std::vector<gdip::PointF> line{start, end};
    gdip::PointF leaving = end;
    gdip::PointF arriving = start;
    if (m_pPoints) {
        std::vector<gdip::PointF> grid;
        grid.reserve(size_t(m_pPoints->GetCount()) + 2);
        grid.emplace_back(start.X / zoom, start.Y / zoom);
        for (int k = 0; k < m_pPoints->GetCount(); ++k)
            grid.emplace_back(float(m_pPoints->GetX(k)), float(m_pPoints->GetY(k)));
        grid.emplace_back(end.X / zoom, end.Y / zoom);
        gdip::GraphicsPath path;
        path.AddCurve(grid.data(), int(grid.size()), tension);
        path.Flatten(nullptr, 1.0f);
        const std::vector<gdip::PointF>& flat = path.Points();
        if (flat.size() > 1) {
            leaving = gdip::PointF(flat[1].X * zoom, flat[1].Y * zoom);
            arriving = gdip::PointF(flat[flat.size() - 2].X * zoom, flat[flat.size() - 2].Y * zoom);
        }
        std::vector<gdip::PointF> curve;
        curve.reserve(grid.size());
        curve.push_back(start);
        for (int k = 0; k < m_pPoints->GetCount(); ++k)
            curve.emplace_back(float(m_pPoints->GetX(k)) * zoom, float(m_pPoints->GetY(k)) * zoom);
        curve.push_back(end);
        gdip::GraphicsPath pixels;
        pixels.AddCurve(curve.data(), int(curve.size()), tension);
        pixels.Flatten();
        if (pixels.GetPointCount() > 1)
            line = pixels.Points();
    }

    // u: the arrow's length along the last stretch of the line.
    float ux = 0.0f, uy = 0.0f;
    Direction(arriving, end, ux, uy);
    ux *= kArrowLength * zoom;
    uy *= kArrowLength * zoom;

    CSynth* engine = m_pParentInstCustom ? m_pParentInstCustom->GetTopLevel() : nullptr;
    if (engine && engine->m_pSchematicWnd && engine->m_pSchematicWnd->m_alternateColours)
        colour = AlternateColour(colour);

    gdip::Pen pen(gdip::Color(colour), 0.3f * zoom);
    if (dragging) {
        pen.SetColor(gdip::Color(kDraggingColour));
        pen.SetWidth(0.25f * zoom);
        pen.SetDashStyle(gdip::DashStyleDash);
    } else if (m_flags & kFeedback) {
        colour = kFeedbackColour;
        pen.SetColor(gdip::Color(colour));
        pen.SetDashStyle(gdip::DashStyleDash);
    }

    // The line leaves out a circle round each pin point. A dashed line keeps the phase it
    // would have had from the start point on.
    const float lineWidth = pen.GetWidth();
    for (const SStretch& s : OutsideCircles(line, start, kStartGap * zoom, end, kEndGap * zoom)) {
        if (lineWidth > 0.0f)
            pen.SetDashOffset(s.start / lineWidth);
        graphics->DrawLines(&pen, s.points.data(), int(s.points.size()));
    }

    gdip::Pen arrow(gdip::Color(dragging ? kDraggingColour : colour), 0.5f * zoom);
    arrow.SetEndCap(gdip::LineCapArrowAnchor);
    graphics->DrawLine(&arrow, gdip::PointF(end.X - 2.4f * ux, end.Y - 2.4f * uy),
                       gdip::PointF(end.X - 1.4f * ux, end.Y - 1.4f * uy));

    gdip::Pen dashes(gdip::Color(kNoGlyphColour), 0.5f * zoom);
    float dx = 0.0f, dy = 0.0f;
    Direction(start, leaving, dx, dy);
    DrawOrderDashes(graphics, dashes, start, dx, dy, m_startPos, kStartDashes, zoom);
    Direction(end, arriving, dx, dy);
    DrawOrderDashes(graphics, dashes, end, dx, dy, m_endPos, kEndDashes, zoom);
}
