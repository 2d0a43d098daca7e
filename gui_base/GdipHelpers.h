// Shared drawing helpers: rounded boxes and the caption label of components in the schematic.
//
// Each takes the Graphics to draw on and plain float pixels in its world space, builds and
// deletes its own paths, brushes, pens and fonts, and leaves the transform, clip and rendering
// state of the Graphics as they were. A failing drawing call does not stop a helper: the
// Graphics keeps the status, the rest still runs, nothing is reported.
//
// Rounded rectangles ("figure A"): the four corners are quarter arcs in squares of side r (so
// the visible radius is r / 2) and all four straight edges are added whatever their length,
// also when w or h is smaller than 2r.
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

// The caption label of a component: the text in "Arial" regular of fontSize pixels, dark grey,
// centred in a light rounded box whose left edge is at x (moved left by half of the amount by
// which the text is wider than maxWidth pixels) and whose top is a little above y. It always
// draws, also for an empty text; the colour argument does not change what is drawn.
void GdipTextLabel(gdip::Graphics* graphics, const gdip::ARGB* colour, const CString& text, float x, float y,
                   float fontSize, int maxWidth);
