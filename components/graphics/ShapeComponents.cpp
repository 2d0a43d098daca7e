/*
 * Paints outlines, fills, curves, graphs and text while the draw message passes through a View
 * chain. Inputs are read during the draw and nothing is kept for the next one; brushes, paths and
 * default fonts are locals. Every L2R_Draw here ends with PassDrawOn outside its conditions, so a
 * missing input costs the component its own figure but not the rest of the chain. Areas become
 * pixel rectangles through PixelArea, except in CInstPALines, which transforms a path instead.
 * Rectangles and ellipses share Outline and Fill, and the two graph components share DrawPolyline
 * with a different placing of the points.
 */
#include "components/graphics/ShapeComponents.h"

#include <cmath>
#include <memory>
#include <vector>

#include "components/shared/PinAccess.h"
#include "gui_base/GdipHelpers.h"
#include "model/SharedRecords.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Matrix.h"

// Gives a class a constructor that merely forwards to CInstDrawBase, plus its two text getters. A
// class that has to initialise something in its constructor cannot use it and must be written out.
#define ZV_SHAPE_NAMES(Class, name, description)                                                      \
    Class::Class(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)           \
        : CInstDrawBase(engine, parent, symbol, x, y)                                                  \
    {                                                                                                  \
    }                                                                                                  \
    CString Class::GetName() { return name; }                                                          \
    CString Class::GetDescription() { return description; }

ZV_SHAPE_NAMES(CInstRectangle, "Rectangle", "Draws a rectangle")
ZV_SHAPE_NAMES(CInstEllipse, "Ellipse", "Draws an ellipse")
ZV_SHAPE_NAMES(CInstFilledRectangle, "Filled Rectangle", "Draws a filled rectangle")
ZV_SHAPE_NAMES(CInstFilledEllipse, "Filled Ellipse", "Draws a filled ellipse")
ZV_SHAPE_NAMES(CInstRoundRectangle, "Round Rectangle", "Draws a rectangle with round edges")
ZV_SHAPE_NAMES(CInstFilledRoundRectangle, "Filled Round Rectangle", "Draws a filled rectangle with round edges")
ZV_SHAPE_NAMES(CInstArc, "Arc", "Draws an arc onto a View")
ZV_SHAPE_NAMES(CInstPALines, "PALines", "Draws a line through an array of points")
ZV_SHAPE_NAMES(CInstGraphLines, "GraphLines", "Draws a graph using straight lines in a View.")
ZV_SHAPE_NAMES(CInstGraphLinesCL, "GraphLinesCL", "Draws a graph using straight lines in a View.")
ZV_SHAPE_NAMES(CInstDrawText, "Text",
               "Draws text on a View. Colour, typeface and other display properties can all be specified")

#undef ZV_SHAPE_NAMES

namespace {

// The Area of input k in pixels; false when it does not answer (or there is nothing to draw on).
bool PixelArea(CInstCustom* owner, int k, int callId, gdip::Graphics* graphics, float scale, float offsetX,
               float offsetY, gdip::RectF* pixels)
{
    // The Area is asked even when there is no surface. On false the caller's rectangle is left as
    // it was, so it must not be used.
    const gdip::RectF* area = InputArea(owner, k, callId);
    if (!area || !graphics)
        return false;
    *pixels = CInstDrawBase::GridToPixels(*area, scale, offsetX, offsetY);
    return true;
}

// Which outline or fill a simple shape draws.
enum class Figure { Rectangle, Ellipse };

// Reads the Area from input 1 and the pen from input 2. The pen is not asked for when the Area is
// missing, and it is requested with the scale because its width must already be in pixels.
void Outline(CInstCustom* owner, Figure figure, int callId, gdip::Graphics* graphics, float ox, float oy,
             float scale)
{
    gdip::RectF r;
    if (!PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r))
        return;
    const gdip::Pen* pen = InputPen(owner, 2, callId, scale);
    if (!pen)
        return;
    if (figure == Figure::Rectangle)
        graphics->DrawRectangle(pen, r);
    else
        graphics->DrawEllipse(pen, r);
}

// Same order as Outline, but input 2 is read as a colour here, so the two helpers are not
// interchangeable for a component.
void Fill(CInstCustom* owner, Figure figure, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (!PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r))
        return;
    const DWORD* colour = InputColour(owner, 2, callId);
    if (!colour)
        return;
    // The DWORD is taken as ARGB with opacity in the top byte: 0x80FF0000 is a half-transparent
    // red.
    const gdip::SolidBrush brush{gdip::Color(*colour)};
    if (figure == Figure::Rectangle)
        graphics->FillRectangle(&brush, r);
    else
        graphics->FillEllipse(&brush, r);
}

// The corner diameter in pixels: input 3 when linked, else one grid square.
float CornerDiameter(CInstCustom* owner, int callId, float scale)
{
    // The link count decides, not the value, so a linked source answering 0 really gives 0. At
    // scale 10 an unlinked input gives 10 pixels and a linked 0.5 gives 5.
    CConnIn* in = owner->GetInput(3);
    const float corner = in && in->GetLinkCount() > 0 ? in->GetFloat(callId) : 1.0f;
    return corner * scale;
}

// Segments from point first to point n − 1 of the graph's polyline, point i at
// (x + w·position(i), base − height(i)).
template <class Place>
void DrawPolyline(gdip::Graphics* graphics, const gdip::Pen* pen, int first, int n, Place place)
{
    // Keeps place from being called with an index past the data. A single point (first = n − 1)
    // passes this test but draws nothing, since the loop has no second point.
    if (first >= n)
        return;
    gdip::PointF previous = place(first);
    for (int i = first + 1; i < n; ++i) {
        const gdip::PointF next = place(i);
        graphics->DrawLine(pen, previous, next);
        // Each point is computed once and reused as the next start, so neighbouring segments meet
        // exactly. With first = 1 and n = 4 the lines are 1–2 and 2–3.
        previous = next;
    }
}

}  // namespace

void CInstRectangle::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                              short i, CInstCustom* context, gdip::RectF* clip)
{
    // The early returns inside Outline leave only the helper, so the pass below runs whether or
    // not a rectangle was drawn.
    Outline(this, Figure::Rectangle, callId, graphics, offsetX, offsetY, scale);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstEllipse::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                            CInstCustom* context, gdip::RectF* clip)
{
    Outline(this, Figure::Ellipse, callId, graphics, offsetX, offsetY, scale);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstFilledRectangle::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                    short i, CInstCustom* context, gdip::RectF* clip)
{
    Fill(this, Figure::Rectangle, callId, graphics, offsetX, offsetY, scale);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstFilledEllipse::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                  short i, CInstCustom* context, gdip::RectF* clip)
{
    Fill(this, Figure::Ellipse, callId, graphics, offsetX, offsetY, scale);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstRoundRectangle::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                   short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, 1, callId, graphics, scale, offsetX, offsetY, &r)) {
        // The corner input is read only once a pen has answered, and r is valid only inside this
        // block.
        if (const gdip::Pen* pen = InputPen(this, 2, callId, scale))
            GdipRoundRectOutline(graphics, pen, r.X, r.Y, r.Width, r.Height, CornerDiameter(this, callId, scale));
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstFilledRoundRectangle::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY,
                                         float scale, short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, 1, callId, graphics, scale, offsetX, offsetY, &r)) {
        if (const DWORD* colour = InputColour(this, 2, callId)) {
            // The brush must live until the fill call returns, hence a local in the same block
            // rather than a temporary from a helper.
            const gdip::SolidBrush brush{gdip::Color(*colour)};
            GdipRoundRectFill(graphics, &brush, r.X, r.Y, r.Width, r.Height, CornerDiameter(this, callId, scale));
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstArc::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                        CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, 1, callId, graphics, scale, offsetX, offsetY, &r)) {
        // Start, sweep and pen are each asked under a new id, as evaluations separate from the
        // draw's own. Both angles are in degrees, clockwise from the positive x axis: start 0 and
        // sweep 90 run from the middle of the right edge to the middle of the bottom edge.
        const float start = InputFloat(this, 3, NewCallId());
        const float sweep = InputFloat(this, 4, NewCallId());
        if (const gdip::Pen* pen = InputPen(this, 2, NewCallId(), scale))
            graphics->DrawArc(pen, r, start, sweep);
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstPALines::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                            CInstCustom* context, gdip::RectF* clip)
{
    // The Area only has to answer; its values neither place nor clip the curve, whose points are
    // positions in the View themselves.
    if (graphics && InputArea(this, 1, callId)) {
        const gdip::Pen* pen = InputPen(this, 3, callId, scale);
        CConnIn* pointsIn = GetInput(2);
        const CHeapCellArray* points = pointsIn ? pointsIn->R2L_GetPointArray(callId) : nullptr;
        if (pen && points && points->GetCells() && points->GetCount() > 0) {
            // p becomes (p.x·s − ox, p.y·s − oy); the pen keeps its pixel width.
            gdip::Matrix matrix;
            // Matrix calls prepend by default, so the scale added second is applied to the points
            // first. With scale 10, offset 5 and x = 2 the result is 15; in the swapped order the
            // offset would be scaled too, giving -30.
            matrix.Translate(-offsetX, -offsetY);
            matrix.Scale(scale, scale);
            gdip::GraphicsPath path(gdip::FillModeAlternate);
            // The cells are read in place as pairs of floats, so their layout must match PointF
            // and the count is in points, not floats. AddCurve lays a smooth spline through the
            // points, so the line bends between them.
            path.AddCurve(reinterpret_cast<const gdip::PointF*>(points->GetCells()), points->GetCount());
            path.Transform(&matrix);
            graphics->DrawPath(pen, &path);
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstGraphLines::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                               short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, 2, callId, graphics, scale, offsetX, offsetY, &r)) {
        CConnIn* graphIn = GetInput(1);
        const CValueArray* graph = graphIn ? graphIn->R2L_GetGraph(callId) : nullptr;
        const gdip::Pen* pen = InputPen(this, 3, callId, scale);
        // At least two values are needed for one segment.
        if (graph && graph->m_pCells && graph->m_nCount > 1 && pen) {
            const int n = graph->m_nCount;
            const float* g = graph->m_pCells;
            // Value 0 lies on the centre line, 1 on the top edge and -1 on the bottom edge. With
            // r.Y = 10 and a height of 40 the centre is 30, and 0.5 lands at 20. Larger values are
            // not clamped and leave the Area.
            const float centre = r.Y + r.Height / 2;
            DrawPolyline(graphics, pen, 0, n, [&](int k) {
                // Dividing by n, not n − 1, puts four points at 0, 25, 50 and 75 in a width of
                // 100; the last stands one step before the right edge.
                return gdip::PointF(r.X + r.Width * float(k) / float(n), centre - g[k] * r.Height / 2);
            });
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstGraphLinesCL::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                 short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, 2, callId, graphics, scale, offsetX, offsetY, &r)) {
        CConnIn* valuesIn = GetInput(1);
        const float* g = nullptr;
        int n = 0;
        if (valuesIn) {
            // A float array that has values wins; the graph is asked for only when the array is
            // missing or empty.
            const std::vector<float>* array = valuesIn->R2L_GetFloatArray(callId);
            if (array && !array->empty()) {
                g = array->data();
                n = int(array->size());
            } else if (const CValueArray* graph = valuesIn->R2L_GetGraph(callId)) {
                g = graph->m_pCells;
                // A graph without cells leaves n at 0, whatever count it reports.
                n = g ? graph->m_nCount : 0;
            }
        }
        const gdip::Pen* pen = InputPen(this, 3, callId, scale);
        const bool centre = InputBoolean(this, 4, callId);
        const bool log = InputBoolean(this, 5, callId);
        if (g && n > 1 && pen) {
            // With the centre option, values from -1 to 1 fill the Area; otherwise 0 to 1 do,
            // measured from the bottom. For r.Y = 0 and a height of 40, value 0.5 lands at 10 when
            // centred and at 20 when not.
            const float base = centre ? r.Y + r.Height / 2 : r.Y + r.Height;
            const float height = centre ? r.Height / 2 : r.Height;
            // The logarithmic axis starts at point 1, because log2(0) is minus infinity and would
            // give no usable position.
            DrawPolyline(graphics, pen, log ? 1 : 0, n, [&](int k) {
                const float t = float(k) / float(n);
                // Each halving of t moves the point a tenth of the width to the left. With n =
                // 1024, point 512 sits at 0.9 and point 1 at 1 − 0.1 · 10 = 0, the left edge.
                const float position = log ? 1.0f + 0.1f * std::log2(t) : t;
                return gdip::PointF(r.X + r.Width * position, base - g[k] * height);
            });
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstDrawText::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                             short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, 1, callId, graphics, scale, offsetX, offsetY, &r)) {
        // Without a colour nothing is drawn, and text, font and format are not asked for.
        if (const DWORD* colour = InputColour(this, 2, callId)) {
            const CString text = InputText(this, 3, callId);
            CConnIn* fontIn = GetInput(4);
            // Font and format are requested under new ids of their own, while the text shares the
            // draw's id.
            const gdip::Font* font = fontIn ? fontIn->R2L_GetFont(NewCallId(), scale) : nullptr;
            CConnIn* formatIn = GetInput(5);
            const gdip::StringFormat* format = formatIn ? formatIn->R2L_GetStringFormat(NewCallId()) : nullptr;
            // The defaults live for this draw only.
            std::unique_ptr<gdip::Font> defaultFont;
            // Declared outside the two ifs, since font and format point into these objects until
            // DrawString has returned.
            std::unique_ptr<gdip::StringFormat> defaultFormat;
            if (!font) {
                gdip::FontFamily family("Arial Black");
                // The size is the scale in pixels, so the default text is one grid square high and
                // grows with the zoom.
                defaultFont = std::make_unique<gdip::Font>(&family, scale, gdip::FontStyleRegular, gdip::UnitPixel);
                font = defaultFont.get();
            }
            if (!format) {
                defaultFormat = std::make_unique<gdip::StringFormat>(0, 0);
                // Centres the default text across and down the Area. A linked format replaces this
                // one entirely, alignment included.
                defaultFormat->SetAlignment(gdip::StringAlignmentCenter);
                defaultFormat->SetLineAlignment(gdip::StringAlignmentCenter);
                format = defaultFormat.get();
            }
            const gdip::SolidBrush brush{gdip::Color(*colour)};
            // A length of -1 makes DrawString read up to the terminating null. r is the layout
            // rectangle, within which the format aligns the text.
            graphics->DrawString(text, -1, font, r, format, &brush);
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

// Derives from CInstCustom directly, so the View pass-on of CInstDrawBase does not apply to it.
CInstGuiTest::CInstGuiTest(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CString CInstGuiTest::GetName()
{
    return "GUI Test";
}
