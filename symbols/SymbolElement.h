// The vector elements that symbol bodies and connector-type glyphs are drawn from.
//
// Each element keeps its geometry in grid squares (doubles; y grows downwards; relative to
// the component origin for symbols, to the pin point for glyphs) and its colours as four
// integers A, R, G, B. Elements are made while the symbol library is built and never change
// afterwards, so any thread may read or draw them without a lock.
//
// Drawing is done by three operations each element class overrides, all on the caller's
// graphics object (never null), creating and freeing its pens, brushes, paths and fonts per
// call; what the drawing layer reports is ignored:
//   Draw(graphics, float zoom, float x, float y)         at a component position
//   DrawScaled(graphics, double scale, double cx, double cy)  fitted around a centre (glyphs)
//   DrawShadow(graphics, float zoom, int x, int y)       grey drop shadow 0.4 squares off
// zoom and scale are pixels per grid square, x and y grid squares, the centre pixels. The
// base versions draw nothing: rounded rectangles and text boxes have no scaled form (glyphs
// are made of the other kinds), and lines and arcs cast no shadow. The placement rules and
// shadow colours they use are the functions below, so that the drawing code only turns
// their results into fills and strokes. Shapes are drawn with the caller's smoothing mode.
#pragma once

#include <memory>

#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace gdip {
class Graphics;
}

// Colour of the symbol library: A, R, G, B, each 0 to 255.
struct CSymbolColour {
    int a = 0;
    int r = 0;
    int g = 0;
    int b = 0;

    CSymbolColour() = default;
    constexpr CSymbolColour(int alpha, int red, int green, int blue)
        : a(alpha), r(red), g(green), b(blue) {}
    // The adders take colour records of four floats; each channel is truncated.
    static CSymbolColour FromFloats(float alpha, float red, float green, float blue)
    {
        return CSymbolColour(int(alpha), int(red), int(green), int(blue));
    }
    // A << 24 | R << 16 | G << 8 | B; only the low byte of each channel is used.
    DWORD ToArgb() const
    {
        return DWORD(a & 0xFF) << 24 | DWORD(r & 0xFF) << 16 | DWORD(g & 0xFF) << 8 | DWORD(b & 0xFF);
    }
    bool operator==(const CSymbolColour& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
    bool operator!=(const CSymbolColour& o) const { return !(*this == o); }
};

// Rectangle in grid squares: top-left corner, width, height.
struct CGridRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Rectangle in pixels, as the drawing calls take it.
struct CPixelRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Placement for Draw: (zoom * ex + zoom * x, zoom * ey + zoom * y, zoom * ew, zoom * eh);
// x, y are the component position in grid squares, zoom is pixels per grid square.
CPixelRect PlaceForDraw(const CGridRect& r, float zoom, float x, float y);
// Placement for DrawScaled: (scale * ex + centreX, scale * ey + centreY, scale * ew, scale * eh).
CPixelRect PlaceScaled(const CGridRect& r, double scale, double centreX, double centreY);
// Placement for DrawShadow: 0.4 grid squares right of and below the element.
CPixelRect PlaceShadow(const CGridRect& r, float zoom, int x, int y);

// Pen dash style chosen by name: "solid" 0, "dash" 1, "dot" 2, "dashdot" 3, "dashdotdot" 4
// (the dash styles of the drawing layer); any other name is solid.
int DashStyleFromName(const CString& name);

enum class ESymbolElementKind {
    RoundRect,
    Rect,
    Disc,
    Line,
    Text,
    Arc,
    Ellipse,
};

class CSymbolElement : public CObject {
public:
    virtual ESymbolElementKind GetKind() const = 0;
    virtual void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const {}
    virtual void DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const {}
    virtual void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const {}
    // The colour of the element's shadow: grey (128, 128, 128) with half the element's alpha
    // (integer division); false when the element casts none (lines and arcs).
    virtual bool GetShadowColour(CSymbolColour& shadow) const = 0;
};

// What the filled shapes share: a rectangle and a fill colour, and a shadow of grey with
// half the fill's alpha.
class CSymbolFilledShape : public CSymbolElement {
public:
    bool GetShadowColour(CSymbolColour& shadow) const override;
    const CGridRect& GetRect() const { return m_rect; }
    const CSymbolColour& GetFill() const { return m_fill; }

protected:
    CSymbolFilledShape(const CGridRect& rect, const CSymbolColour& fill) : m_rect(rect), m_fill(fill) {}

    CGridRect m_rect;
    CSymbolColour m_fill;
};

// Filled rectangle with corners of quarter circles one grid square across.
class CSymbolRoundRect : public CSymbolFilledShape {
public:
    CSymbolRoundRect(const CGridRect& rect, const CSymbolColour& fill) : CSymbolFilledShape(rect, fill) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::RoundRect; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const override;
};

class CSymbolRect : public CSymbolFilledShape {
public:
    CSymbolRect(const CGridRect& rect, const CSymbolColour& fill) : CSymbolFilledShape(rect, fill) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::Rect; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const override;
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const override;
};

// Filled ellipse inscribed in the rectangle (a circle for symbols).
class CSymbolDisc : public CSymbolFilledShape {
public:
    CSymbolDisc(const CGridRect& rect, const CSymbolColour& fill) : CSymbolFilledShape(rect, fill) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::Disc; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const override;
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const override;
};

// Line from (x, y) to (x + dx, y + dy) with round caps; pen width in grid squares.
class CSymbolLine : public CSymbolElement {
public:
    CSymbolLine(double x, double y, double dx, double dy, double penWidth, const CSymbolColour& colour)
        : m_x(x), m_y(y), m_dx(dx), m_dy(dy), m_penWidth(penWidth), m_colour(colour) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::Line; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const override;
    bool GetShadowColour(CSymbolColour&) const override { return false; }
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetDx() const { return m_dx; }
    double GetDy() const { return m_dy; }
    double GetPenWidth() const { return m_penWidth; }
    const CSymbolColour& GetColour() const { return m_colour; }

private:
    double m_x, m_y, m_dx, m_dy;
    double m_penWidth;
    CSymbolColour m_colour;
};

// Text centred in its rectangle over a tab-shaped background (straight left side, half-circle
// right end as high as the box); a background alpha of 0 shows the text alone. The font size
// is in grid squares (drawn as zoom * size points); the text sits 0.06 squares low.
class CSymbolText : public CSymbolElement {
public:
    CSymbolText(const CString& text, const CString& fontName, double fontSize, const CGridRect& rect,
                const CSymbolColour& background, const CSymbolColour& textColour)
        : m_text(text), m_fontName(fontName), m_fontSize(fontSize), m_rect(rect),
          m_background(background), m_textColour(textColour) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::Text; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const override;
    // The shadow of a text tab is opaque grey whatever the background's alpha.
    bool GetShadowColour(CSymbolColour& shadow) const override;
    const CString& GetText() const { return m_text; }
    const CString& GetFontName() const { return m_fontName; }
    double GetFontSize() const { return m_fontSize; }
    const CGridRect& GetRect() const { return m_rect; }
    const CSymbolColour& GetBackground() const { return m_background; }
    const CSymbolColour& GetTextColour() const { return m_textColour; }

private:
    CString m_text;
    CString m_fontName;
    double m_fontSize;
    CGridRect m_rect;
    CSymbolColour m_background;
    CSymbolColour m_textColour;
};

// Arc of the ellipse in the rectangle; angles in degrees, clockwise from the positive x axis.
class CSymbolArc : public CSymbolElement {
public:
    CSymbolArc(double startAngle, double sweepAngle, const CGridRect& rect, double penWidth,
               const CSymbolColour& colour)
        : m_startAngle(startAngle), m_sweepAngle(sweepAngle), m_rect(rect), m_penWidth(penWidth),
          m_colour(colour) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::Arc; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const override;
    bool GetShadowColour(CSymbolColour&) const override { return false; }
    double GetStartAngle() const { return m_startAngle; }
    double GetSweepAngle() const { return m_sweepAngle; }
    const CGridRect& GetRect() const { return m_rect; }
    double GetPenWidth() const { return m_penWidth; }
    const CSymbolColour& GetColour() const { return m_colour; }

private:
    double m_startAngle;
    double m_sweepAngle;
    CGridRect m_rect;
    double m_penWidth;
    CSymbolColour m_colour;
};

// Ellipse outline; the pen's dash style is chosen by name (DashStyleFromName) in Draw and is
// always solid in DrawScaled and in the shadow.
class CSymbolEllipse : public CSymbolElement {
public:
    CSymbolEllipse(const CGridRect& rect, double penWidth, const CSymbolColour& colour,
                   const CString& dashStyle)
        : m_rect(rect), m_penWidth(penWidth), m_colour(colour), m_dashStyle(dashStyle) {}
    ESymbolElementKind GetKind() const override { return ESymbolElementKind::Ellipse; }
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const override;
    void DrawScaled(gdip::Graphics* graphics, double scale, double centreX, double centreY) const override;
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const override;
    bool GetShadowColour(CSymbolColour& shadow) const override;
    const CGridRect& GetRect() const { return m_rect; }
    double GetPenWidth() const { return m_penWidth; }
    const CSymbolColour& GetColour() const { return m_colour; }
    const CString& GetDashStyle() const { return m_dashStyle; }

private:
    CGridRect m_rect;
    double m_penWidth;
    CSymbolColour m_colour;
    CString m_dashStyle;
};

// Owned list of elements, drawn in order (later ones on top).
typedef std::unique_ptr<CSymbolElement> CSymbolElementPtr;
