/*
 * Draws the symbol elements through the GDI+ style drawing layer. Each drawing method first turns
 * the element's grid rectangle into pixels with PlaceForDraw, PlaceScaled or PlaceShadow, then
 * hands the result to a fill or stroke helper that creates its brush, pen or path on the stack.
 * Lines do the same arithmetic on their end points. Shadow methods ask GetShadowColour for the
 * colour first. No state is kept between calls, so the elements stay unchanged by drawing.
 */
#include "symbols/SymbolElement.h"

#include "platform/graphics/Graphics.h"

using gdip::GraphicsPath;
using gdip::Pen;
using gdip::REAL;
using gdip::SolidBrush;

namespace {

// Integer division rounds down: an opaque 255 becomes 127, and an alpha of 1 becomes 0, which
// leaves no visible shadow.
CSymbolColour HalfAlphaGrey(const CSymbolColour& c)
{
    return CSymbolColour(c.a / 2, 128, 128, 128);
}

gdip::Color ColourOf(const CSymbolColour& c)
{
    return gdip::Color(c.ToArgb());
}

gdip::RectF RectOf(const CPixelRect& r)
{
    return gdip::RectF(r.x, r.y, r.width, r.height);
}

// The rounded rectangle: corners are quarter circles of diameter d pixels, added clockwise
// from the top-left; the path joins each arc to the next by the straight edge between them.
void AddRoundRectFigure(GraphicsPath& path, const CPixelRect& r, REAL d)
{
    const REAL left = r.x, top = r.y, right = r.x + r.width, bottom = r.y + r.height;
    // AddArc takes the box of the whole circle, a start angle and a sweep, in degrees clockwise
    // from the positive x axis; 180 is therefore the leftmost point and the arc ends at the top.
    // For the same reason the boxes on the right and at the bottom start d before the edge. The
    // arcs overlap if d exceeds the width or height.
    path.AddArc(left, top, d, d, 180, 90);
    path.AddArc(right - d, top, d, d, 270, 90);
    path.AddArc(right - d, bottom - d, d, d, 0, 90);
    path.AddArc(left, bottom - d, d, d, 90, 90);
    // Adds the last straight edge, up the left side to where the first arc began.
    path.CloseFigure();
}

// The tab behind a text: straight left side, half-circle right end as high as the box.
void AddTabFigure(GraphicsPath& path, const CPixelRect& r)
{
    const REAL left = r.x, top = r.y, w = r.width, h = r.height;
    // For a box 10 by 2 at the origin this runs from x 2 to x 8; the path then connects to the
    // arc's start at x 9 by itself, and CloseFigure supplies the piece from x 0 to x 2.
    path.AddLine(left + h, top, left + w - h, top);
    // Two quarter arcs on the same square make the half circle: from the top to the rightmost
    // point, then down to the bottom.
    path.AddArc(left + w - h, top, h, h, 270, 90);
    path.AddArc(left + w - h, top, h, h, 0, 90);
    // Starts at the middle of the arc's square, where the second quarter ends.
    path.AddLine(left + w - h / 2, top + h, left, top + h);
    path.AddLine(left, top + h, left, top);
    path.CloseFigure();
}

void FillRoundRect(gdip::Graphics* graphics, const CPixelRect& r, REAL d, const CSymbolColour& colour)
{
    GraphicsPath path;
    AddRoundRectFigure(path, r, d);
    SolidBrush brush(ColourOf(colour));
    graphics->FillPath(&brush, &path);
}

void FillTab(gdip::Graphics* graphics, const CPixelRect& r, const CSymbolColour& colour)
{
    GraphicsPath path;
    AddTabFigure(path, r);
    SolidBrush brush(ColourOf(colour));
    graphics->FillPath(&brush, &path);
}

void FillRect(gdip::Graphics* graphics, const CPixelRect& r, const CSymbolColour& colour)
{
    SolidBrush brush(ColourOf(colour));
    graphics->FillRectangle(&brush, RectOf(r));
}

void FillDisc(gdip::Graphics* graphics, const CPixelRect& r, const CSymbolColour& colour)
{
    SolidBrush brush(ColourOf(colour));
    graphics->FillEllipse(&brush, RectOf(r));
}

// Pen width in pixels; dashStyle is one of the drawing layer's named styles.
void OutlineEllipse(gdip::Graphics* graphics, const CPixelRect& r, double width, const CSymbolColour& colour,
                    int dashStyle)
{
    Pen pen(ColourOf(colour), REAL(width));
    // The number is cast unchecked, so it has to be a valid style value; callers pass
    // DashStyleSolid or the result of DashStyleFromName.
    pen.SetDashStyle(gdip::DashStyle(dashStyle));
    graphics->DrawEllipse(&pen, RectOf(r));
}

void StrokeArc(gdip::Graphics* graphics, const CPixelRect& r, double width, const CSymbolColour& colour,
               double startAngle, double sweepAngle)
{
    Pen pen(ColourOf(colour), REAL(width));
    graphics->DrawArc(&pen, RectOf(r), REAL(startAngle), REAL(sweepAngle));
}

// A line with round caps at both ends; all values in pixels.
void StrokeLine(gdip::Graphics* graphics, REAL x1, REAL y1, REAL x2, REAL y2, double width,
                const CSymbolColour& colour)
{
    Pen pen(ColourOf(colour), REAL(width));
    // Round caps reach half a pen width past each end, so strokes that share an end point, such as
    // those of a caret or a step, meet without a notch.
    pen.SetStartCap(gdip::LineCapRound);
    pen.SetEndCap(gdip::LineCapRound);
    graphics->DrawLine(&pen, x1, y1, x2, y2);
}

}  // namespace

// The position shifts only the corner, never the size. At zoom 10, an element at x 1.5 in a
// component at x 4 starts at 15 + 40 = 55 pixels.
CPixelRect PlaceForDraw(const CGridRect& r, float zoom, float x, float y)
{
    return CPixelRect{float(zoom * r.x + zoom * x), float(zoom * r.y + zoom * y),
                      float(zoom * r.width), float(zoom * r.height)};
}

// The centre is already in pixels and so is not multiplied by the scale: x -0.5 at scale 8 around
// centre 20 gives 16.
CPixelRect PlaceScaled(const CGridRect& r, double scale, double centreX, double centreY)
{
    return CPixelRect{float(scale * r.x + centreX), float(scale * r.y + centreY),
                      float(scale * r.width), float(scale * r.height)};
}

// The offset is added before scaling, so the shadow keeps its distance in grid squares: at zoom
// 10, an element at x 1 in a component at x 4 is drawn at 50 and its shadow at 54. The component
// position is whole squares here, unlike in PlaceForDraw.
CPixelRect PlaceShadow(const CGridRect& r, float zoom, int x, int y)
{
    return CPixelRect{float(zoom * (r.x + 0.4) + double(zoom) * x),
                      float(zoom * (r.y + 0.4) + double(zoom) * y),
                      float(zoom * r.width), float(zoom * r.height)};
}

int DashStyleFromName(const CString& name)
{
    // The position in this list is the returned style number, so the order must match the drawing
    // layer's enumeration, and the loop's limit of 5 must match the number of names.
    static const char* const kNames[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
    for (int i = 0; i < 5; ++i) {
        if (name == kNames[i])
            return i;
    }
    return 0;
}

bool CSymbolFilledShape::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = HalfAlphaGrey(m_fill);
    return true;
}

bool CSymbolText::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = CSymbolColour(255, 128, 128, 128);
    return true;
}

bool CSymbolEllipse::GetShadowColour(CSymbolColour& shadow) const
{
    shadow = HalfAlphaGrey(m_colour);
    return true;
}

// ---- Drawing ----

void CSymbolRoundRect::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    // The second zoom is the corner diameter: one grid square is zoom pixels, so the corners grow
    // with the rest of the shape. At zoom 10 they have a radius of 5 pixels.
    FillRoundRect(graphics, PlaceForDraw(m_rect, zoom, x, y), zoom, m_fill);
}

void CSymbolRoundRect::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    CSymbolColour shadow;
    // The result can be ignored, because the filled shapes' version always returns true and sets
    // the colour.
    GetShadowColour(shadow);
    FillRoundRect(graphics, PlaceShadow(m_rect, zoom, x, y), zoom, shadow);
}

void CSymbolRect::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    FillRect(graphics, PlaceForDraw(m_rect, zoom, x, y), m_fill);
}

void CSymbolRect::DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const
{
    FillRect(graphics, PlaceScaled(m_rect, scale, centreX, centreY), m_fill);
}

void CSymbolRect::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    CSymbolColour shadow;
    GetShadowColour(shadow);
    FillRect(graphics, PlaceShadow(m_rect, zoom, x, y), shadow);
}

void CSymbolDisc::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    FillDisc(graphics, PlaceForDraw(m_rect, zoom, x, y), m_fill);
}

void CSymbolDisc::DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const
{
    FillDisc(graphics, PlaceScaled(m_rect, scale, centreX, centreY), m_fill);
}

void CSymbolDisc::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    CSymbolColour shadow;
    GetShadowColour(shadow);
    FillDisc(graphics, PlaceShadow(m_rect, zoom, x, y), shadow);
}

void CSymbolLine::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    // The element stores an extent, not an end point, so dx and dy are added to the start before
    // scaling. A line at (1.6, 2.4) with extent (0.4, -0.8) runs at zoom 10 from (16, 24) to (20,
    // 16), plus the component's position.
    StrokeLine(graphics, REAL(zoom * m_x + zoom * x), REAL(zoom * m_y + zoom * y),
               REAL(zoom * x + zoom * (m_dx + m_x)), REAL(zoom * y + zoom * (m_dy + m_y)), zoom * m_penWidth,
               m_colour);
}

void CSymbolLine::DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const
{
    // The pen width is scaled as well, so a glyph keeps its proportions at any size.
    StrokeLine(graphics, REAL(scale * m_x + centreX), REAL(scale * m_y + centreY),
               REAL(scale * (m_x + m_dx) + centreX), REAL(scale * (m_y + m_dy) + centreY), scale * m_penWidth,
               m_colour);
}

void CSymbolText::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    gdip::StringFormat format;
    // SetAlignment centres across the box and SetLineAlignment centres from top to bottom.
    format.SetAlignment(gdip::StringAlignmentCenter);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    // The size is in points, so 0.8 at zoom 10 is an 8 point font, and its height in pixels also
    // depends on the resolution of the graphics object.
    gdip::Font font(m_fontName, REAL(zoom * m_fontSize), gdip::FontStyleRegular, gdip::UnitPoint);

    const CPixelRect box = PlaceForDraw(m_rect, zoom, x, y);
    // The tab has to be filled before the string is drawn, or it would cover the text.
    FillTab(graphics, box, m_background);
    // The text sits 0.06 squares lower than its box.
    gdip::RectF layout(box.x, REAL(box.y + 0.06 * zoom), box.width, box.height);
    SolidBrush ink(ColourOf(m_textColour));
    graphics->DrawString(m_text, m_text.GetLength(), &font, layout, &format, &ink);
}

void CSymbolText::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    CSymbolColour shadow;
    GetShadowColour(shadow);
    // Only the tab casts a shadow; the letters are not drawn again.
    FillTab(graphics, PlaceShadow(m_rect, zoom, x, y), shadow);
}

void CSymbolArc::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    // Zoom applies to the rectangle and the pen, while the angles are passed on unchanged.
    StrokeArc(graphics, PlaceForDraw(m_rect, zoom, x, y), zoom * m_penWidth, m_colour, m_startAngle, m_sweepAngle);
}

void CSymbolArc::DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const
{
    StrokeArc(graphics, PlaceScaled(m_rect, scale, centreX, centreY), scale * m_penWidth, m_colour, m_startAngle,
              m_sweepAngle);
}

void CSymbolEllipse::Draw(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    // The name is looked up on each draw; an unknown one gives a solid outline.
    OutlineEllipse(graphics, PlaceForDraw(m_rect, zoom, x, y), zoom * m_penWidth, m_colour,
                   DashStyleFromName(m_dashStyle));
}

void CSymbolEllipse::DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const
{
    OutlineEllipse(graphics, PlaceScaled(m_rect, scale, centreX, centreY), scale * m_penWidth, m_colour,
                   gdip::DashStyleSolid);
}

void CSymbolEllipse::DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const
{
    CSymbolColour shadow;
    GetShadowColour(shadow);
    // The shadow is an outline of the same pen width, not a filled ellipse, so the inside stays
    // open.
    OutlineEllipse(graphics, PlaceShadow(m_rect, zoom, x, y), zoom * m_penWidth, shadow, gdip::DashStyleSolid);
}
