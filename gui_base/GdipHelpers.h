// Shared drawing helpers: rounded boxes, the caption labels of components and displays, text
// drawing and measuring, and the scope guard of the drawing quality.
//
// Each takes the Graphics to draw on and plain float pixels in its world space, builds and
// deletes its own paths, brushes, pens and fonts, and leaves the transform and clip of the
// Graphics as they were (GdipRoundRectCaption and GdipDrawText change the text rendering hint,
// as said there). A failing drawing call does not stop a helper: the Graphics (or the path)
// keeps the status, the rest still runs, nothing is reported. Every path is made with the
// alternate fill mode.
//
// Two families of rounded rectangles, kept apart because their outlines differ:
// - figure A (GdipAddRoundRectFigure and the three GdipRoundRect... functions): the four
//   corners are quarter arcs in squares of side r (so the visible radius is r / 2) and all four
//   straight edges are added whatever their length, also when w or h is smaller than 2r (the
//   top edge then runs from right to left);
// - figure B (GdipAddRoundRectPath and the four functions built on it): corners are quarter
//   arcs in squares of side d; a straight edge that would have no length (w = 2d, h = 2d) is
//   left out, and the bottom-left corner can be square.
//
// Threads: GUI thread; no state.
#pragma once

#include "platform/String.h"
#include "platform/graphics/GdipTypes.h"

namespace gdip {
class Brush;
class Graphics;
class GraphicsPath;
class Pen;
}  // namespace gdip

// Appends figure A to the path and closes it.
void GdipAddRoundRectFigure(gdip::GraphicsPath* path, float x, float y, float w, float h, float r);
// Figure A drawn with the pen (a null pen draws nothing), filled with the brush, or filled
// with a solid brush of the ARGB colour.
void GdipRoundRectOutline(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w, float h, float r);
void GdipRoundRectFill(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w, float h, float r);
void GdipRoundRectFillColour(gdip::Graphics* graphics, const gdip::ARGB* colour, float x, float y, float w, float h,
                             float r);

// Figure B appended to the path and closed; squareCorner: the bottom-left corner is square.
void GdipAddRoundRectPath(gdip::GraphicsPath* path, float x, float y, float w, float h, float d, bool squareCorner);
// Figure B outlined with the pen (null draws nothing) or filled with the brush, with four round
// corners or with the bottom-left one square.
void GdipDrawRoundRectPath(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w, float h,
                           float d);
void GdipDrawRoundRectSquareCorner(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w,
                                   float h, float d);
void GdipFillRoundRectPath(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w, float h,
                           float d);
void GdipFillRoundRectSquareCorner(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w,
                                   float h, float d);

// The caption label of a component: the text in "Arial" regular of fontSize pixels, dark grey,
// centred in a light rounded box whose left edge is at x (moved left by half of the amount by
// which the text is wider than maxWidth pixels) and whose top is a little above y. It always
// draws, also for an empty text; the colour argument does not change what is drawn.
void GdipTextLabel(gdip::Graphics* graphics, const gdip::ARGB* colour, const CString& text, float x, float y,
                   float fontSize, int maxWidth);

// The caption of a display's axis or grid: a box 4 x size wide and size high whose top edge is
// centred on (centreX, topY), filled as figure A with r = size / 2 (0xFFFF8080 when
// highlighted, else white), with the text in black "Arial" of size pixels centred in it (in a
// layout twice the box's width when not highlighted, so that a long text is not cut). Leaves
// the text rendering hint at anti-alias.
void GdipRoundRectCaption(gdip::Graphics* graphics, const CString& text, float centreX, float topY, float size,
                          bool highlighted);

// The text in the layout rectangle, in the family (missing family: nothing drawn) of size
// pixels and style (FontStyle bits), aligned by the two alignments, in the ARGB colour. With
// antiAlias the text rendering hint is anti-alias while drawing and system default afterwards
// (what was set before is not restored: a CGdipQualityGuard around the call does that).
void GdipDrawText(gdip::Graphics* graphics, const CString& text, const char* family, float size, gdip::ARGB colour,
                  gdip::StringAlignment alignment, gdip::StringAlignment lineAlignment,
                  const gdip::RectF* layout, int style, bool antiAlias);
// The box the text takes in that font in a layout (0, 0, layoutWidth, 100) without a format
// (wrapped at layoutWidth); an empty box when measuring fails.
gdip::RectF GdipMeasureText(gdip::Graphics* graphics, const CString& text, const char* family, float size,
                            int style, float layoutWidth);

// High-quality drawing for the lifetime of the guard: smoothing mode high quality and text
// rendering hint anti-alias; the destructor puts back the smoothing mode, then the hint, as
// they were at construction. Lives on the stack of a drawing routine.
class CGdipQualityGuard {
public:
    explicit CGdipQualityGuard(gdip::Graphics* graphics);
    ~CGdipQualityGuard();
    CGdipQualityGuard(const CGdipQualityGuard&) = delete;
    CGdipQualityGuard& operator=(const CGdipQualityGuard&) = delete;

private:
    gdip::Graphics* m_pGraphics;  // not owned
    gdip::SmoothingMode m_smoothing;
    gdip::TextRenderingHint m_textHint;
};
