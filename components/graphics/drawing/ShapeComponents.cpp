/*
 * Draws one figure per component into the surface it is handed, then sends the draw onward along
 * the chain. CInstShape::L2R_Draw uses m_shape as an index into kShapeFigures and calls the free
 * function found there, which asks the component's inputs for what it needs and returns quietly
 * when something required is missing. PixelArea, Outline, Fill, CornerDiameter and DrawPolyline
 * hold the steps that several figures share. Nothing but m_shape outlives a draw, so pens, fonts
 * and formats obtained from inputs are used at once and never freed here.
 */
#include "components/graphics/drawing/ShapeComponents.h"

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

namespace {

// The Area of input k in pixels; false when it does not answer (or there is nothing to draw on).
bool PixelArea(CInstCustom* owner, int k, int callId, gdip::Graphics* graphics, float scale, float offsetX,
               float offsetY, gdip::RectF* pixels)
{
    // The input is asked before graphics is tested, so the request still travels up the link when
    // there is no surface.
    const gdip::RectF* area = InputArea(owner, k, callId);
    if (!area || !graphics)
        return false;
    *pixels = CInstDrawBase::GridToPixels(*area, scale, offsetX, offsetY);
    return true;
}

// Which outline or fill a simple shape draws.
enum class Figure { Rectangle, Ellipse };

// The rectangle is copied into r before the Pen is asked, so no pointer to the Area is held across
// the second request.
void Outline(CInstCustom* owner, Figure figure, int callId, gdip::Graphics* graphics, float ox, float oy,
             float scale)
{
    gdip::RectF r;
    if (!PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r))
        return;
    // The pen belongs to the component that answered and may be replaced at its next answer, so it
    // is used straight away and not deleted.
    const gdip::Pen* pen = InputPen(owner, 2, callId, scale);
    if (!pen)
        return;
    if (figure == Figure::Rectangle)
        graphics->DrawRectangle(pen, r);
    else
        graphics->DrawEllipse(pen, r);
}

void Fill(CInstCustom* owner, Figure figure, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (!PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r))
        return;
    // The colour comes as a pointer so that no answer (null, nothing drawn) differs from a colour
    // whose value is 0.
    const DWORD* colour = InputColour(owner, 2, callId);
    if (!colour)
        return;
    const gdip::SolidBrush brush{gdip::Color(*colour)};
    if (figure == Figure::Rectangle)
        graphics->FillRectangle(&brush, r);
    else
        graphics->FillEllipse(&brush, r);
}

// The corner diameter in pixels: input 3 when linked, else one grid square.
float CornerDiameter(CInstCustom* owner, int callId, float scale)
{
    CConnIn* in = owner->GetInput(3);
    // The link decides, not the value: a linked 0 stays 0, while an unlinked input gives 1. At
    // scale 16 a linked 0.5 gives 8 pixels and no link gives 16.
    const float corner = in && in->GetLinkCount() > 0 ? in->GetFloat(callId) : 1.0f;
    return corner * scale;
}

// Segments from point first to point n − 1 of the graph's polyline, point i at
// (x + w·position(i), base − height(i)).
template <class Place>
void DrawPolyline(gdip::Graphics* graphics, const gdip::Pen* pen, int first, int n, Place place)
{
    // place(first) reads a value of the graph, so it must not be called when that point does not
    // exist.
    if (first >= n)
        return;
    gdip::PointF previous = place(first);
    // Each point is computed once and carried over as the start of the next segment. A single
    // point draws nothing. The segments are separate lines, so the pen's line joins do not come
    // into play between them.
    for (int i = first + 1; i < n; ++i) {
        const gdip::PointF next = place(i);
        graphics->DrawLine(pen, previous, next);
        previous = next;
    }
}

void DrawRectangle(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    Outline(owner, Figure::Rectangle, callId, graphics, ox, oy, scale);
}

void DrawEllipse(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    Outline(owner, Figure::Ellipse, callId, graphics, ox, oy, scale);
}

void DrawFilledRectangle(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    Fill(owner, Figure::Rectangle, callId, graphics, ox, oy, scale);
}

void DrawFilledEllipse(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    Fill(owner, Figure::Ellipse, callId, graphics, ox, oy, scale);
}

void DrawRoundRectangle(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r)) {
        // The corner is an argument of the drawing call, so input 3 is asked only once a pen is
        // there.
        if (const gdip::Pen* pen = InputPen(owner, 2, callId, scale))
            GdipRoundRectOutline(graphics, pen, r.X, r.Y, r.Width, r.Height, CornerDiameter(owner, callId, scale));
    }
}

void DrawFilledRoundRectangle(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r)) {
        if (const DWORD* colour = InputColour(owner, 2, callId)) {
            const gdip::SolidBrush brush{gdip::Color(*colour)};
            GdipRoundRectFill(graphics, &brush, r.X, r.Y, r.Width, r.Height, CornerDiameter(owner, callId, scale));
        }
    }
}

void DrawArc(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r)) {
        // The angles are read before the Pen, so they are asked even when no pen answers. Each of
        // the three requests gets its own new call id instead of the draw's.
        const float start = InputFloat(owner, 3, owner->NewCallId());
        const float sweep = InputFloat(owner, 4, owner->NewCallId());
        if (const gdip::Pen* pen = InputPen(owner, 2, owner->NewCallId(), scale))
            graphics->DrawArc(pen, r, start, sweep);
    }
}

void DrawPALines(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    // The Area serves only as a gate here, so it is not converted to pixels. Unlike in PixelArea,
    // graphics is tested first and a missing surface leaves the Area unasked.
    if (graphics && InputArea(owner, 1, callId)) {
        const gdip::Pen* pen = InputPen(owner, 3, callId, scale);
        CConnIn* pointsIn = owner->GetInput(2);
        const CHeapCellArray* points = pointsIn ? pointsIn->R2L_GetPointArray(callId) : nullptr;
        if (pen && points && points->GetCells() && points->GetCount() > 0) {
            // p becomes (p.x·s − ox, p.y·s − oy); the pen keeps its pixel width.
            gdip::Matrix matrix;
            // Both calls put their step in front of the matrix, so Scale, called last, acts on a
            // point first. With scale 10 and ox 30, x = 5 becomes 50 and then 20; in the other
            // order the offset would be multiplied by the scale as well.
            matrix.Translate(-ox, -oy);
            matrix.Scale(scale, scale);
            gdip::GraphicsPath path(gdip::FillModeAlternate);
            // The cast relies on the cells being pairs of floats laid out like PointF, with
            // GetCount counting pairs. The curve is built in grid squares and the finished path
            // transformed, which leaves the pen out of the scaling.
            path.AddCurve(reinterpret_cast<const gdip::PointF*>(points->GetCells()), points->GetCount());
            path.Transform(&matrix);
            graphics->DrawPath(pen, &path);
        }
    }
}

void DrawGraphLines(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (PixelArea(owner, 2, callId, graphics, scale, ox, oy, &r)) {
        CConnIn* graphIn = owner->GetInput(1);
        const CValueArray* graph = graphIn ? graphIn->R2L_GetGraph(callId) : nullptr;
        const gdip::Pen* pen = InputPen(owner, 3, callId, scale);
        // A line needs two points, so a graph of one value draws nothing.
        if (graph && graph->m_pCells && graph->m_nCount > 1 && pen) {
            const int n = graph->m_nCount;
            const float* g = graph->m_pCells;
            const float centre = r.Y + r.Height / 2;
            // For a 200 by 100 Area at (0, 0) and n = 4 the points lie at x = 0, 50, 100 and 150,
            // and a value of 0.5 lies at y = 50 − 25 = 25. Values beyond ±1 are not limited and
            // run outside the Area.
            DrawPolyline(graphics, pen, 0, n, [&](int k) {
                return gdip::PointF(r.X + r.Width * float(k) / float(n), centre - g[k] * r.Height / 2);
            });
        }
    }
}

void DrawGraphLinesCL(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (PixelArea(owner, 2, callId, graphics, scale, ox, oy, &r)) {
        CConnIn* valuesIn = owner->GetInput(1);
        const float* g = nullptr;
        int n = 0;
        if (valuesIn) {
            const std::vector<float>* array = valuesIn->R2L_GetFloatArray(callId);
            // An empty array counts as no answer, so the Graph is asked then too; an array with
            // values wins and the Graph is not asked.
            if (array && !array->empty()) {
                g = array->data();
                n = int(array->size());
            } else if (const CValueArray* graph = valuesIn->R2L_GetGraph(callId)) {
                g = graph->m_pCells;
                // A graph without cells gets length 0, so its count is never used with a null
                // pointer.
                n = g ? graph->m_nCount : 0;
            }
        }
        const gdip::Pen* pen = InputPen(owner, 3, callId, scale);
        const bool centre = InputBoolean(owner, 4, callId);
        const bool log = InputBoolean(owner, 5, callId);
        if (g && n > 1 && pen) {
            // Centred, height is half the Area and values run from −1 at the bottom to 1 at the
            // top; otherwise the base is the bottom edge and the full height stands for 1.
            const float base = centre ? r.Y + r.Height / 2 : r.Y + r.Height;
            const float height = centre ? r.Height / 2 : r.Height;
            // In log form the line starts at point 1 because log2(0) is minus infinity. Two values
            // then leave a single point, and nothing is drawn.
            DrawPolyline(graphics, pen, log ? 1 : 0, n, [&](int k) {
                const float t = float(k) / float(n);
                // Each octave takes a tenth of the width. With n = 1024, point 512 lies at 0.9 and
                // point 1 at 0; with n = 4096, point 1 lies at −0.2, left of the Area.
                const float position = log ? 1.0f + 0.1f * std::log2(t) : t;
                return gdip::PointF(r.X + r.Width * position, base - g[k] * height);
            });
        }
    }
}

void DrawText(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy, float scale)
{
    gdip::RectF r;
    if (PixelArea(owner, 1, callId, graphics, scale, ox, oy, &r)) {
        if (const DWORD* colour = InputColour(owner, 2, callId)) {
            const CString text = InputText(owner, 3, callId);
            CConnIn* fontIn = owner->GetInput(4);
            const gdip::Font* font = fontIn ? fontIn->R2L_GetFont(owner->NewCallId(), scale) : nullptr;
            CConnIn* formatIn = owner->GetInput(5);
            const gdip::StringFormat* format = formatIn ? formatIn->R2L_GetStringFormat(owner->NewCallId()) : nullptr;
            // The defaults live for this draw only.
            std::unique_ptr<gdip::Font> defaultFont;
            std::unique_ptr<gdip::StringFormat> defaultFormat;
            // font and format never own what they point to: it is either the answering component's
            // object or a default held by the unique_ptr above, which outlives the DrawString call
            // below.
            if (!font) {
                gdip::FontFamily family("Arial Black");
                // The scale is the size of one grid square in pixels, so it serves as the em size
                // only together with UnitPixel.
                defaultFont = std::make_unique<gdip::Font>(&family, scale, gdip::FontStyleRegular, gdip::UnitPixel);
                font = defaultFont.get();
            }
            if (!format) {
                defaultFormat = std::make_unique<gdip::StringFormat>(0, 0);
                defaultFormat->SetAlignment(gdip::StringAlignmentCenter);
                defaultFormat->SetLineAlignment(gdip::StringAlignmentCenter);
                format = defaultFormat.get();
            }
            const gdip::SolidBrush brush{gdip::Color(*colour)};
            // Length −1 makes the call take the text up to its terminating null.
            graphics->DrawString(text, -1, font, r, format, &brush);
        }
    }
}

// The figures are free functions with one signature so that they fit in a table; owner is the
// component whose inputs they ask.
typedef void (*FigureDraw)(CInstCustom* owner, int callId, gdip::Graphics* graphics, float ox, float oy,
                           float scale);

// In the order of EShape.
const FigureDraw kShapeFigures[] = {
    DrawRectangle, DrawEllipse, DrawFilledRectangle, DrawFilledEllipse, DrawRoundRectangle,
    DrawFilledRoundRectangle, DrawArc, DrawPALines, DrawGraphLines, DrawGraphLinesCL, DrawText,
};

}  // namespace

CInstShape::CInstShape(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EShape shape)
    : CInstDrawBase(engine, parent, symbol, x, y), m_shape(shape)
{
}

void CInstShape::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                          CInstCustom* context, gdip::RectF* clip)
{
    // The index is not checked, so the table must keep one entry for each EShape value in the same
    // order; a new figure needs its entry at the matching place.
    kShapeFigures[int(m_shape)](this, callId, graphics, offsetX, offsetY, scale);
    // This runs even when the figure gave up early, since the figure functions return nothing. As
    // the figure is drawn first, whatever the rest of the chain draws lands on top of it.
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}
