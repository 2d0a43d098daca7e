// The shape drawing components: each draws one figure into a View chain and then passes the
// draw on through output 0 with the arguments it received (see InstDrawBase.h). None keeps a
// value between draws or reacts to triggers.
//
//   "Rectangle" (219), "Ellipse" (221)             Area, Pen       outline of the Area
//   "Filled Rectangle" (218), "Filled Ellipse" (220) Area, Colour  filled Area
//   "Round Rectangle" (98)                          Area, Pen, Float "Corner"
//   "Filled Round Rectangle" (53)                   Area, Colour, Float "Corner"
//   "Arc" (109)                                     Area, Pen, Float "StartA", Float "SweepA"
//   "PALines" (241)                                 Area, PointArray, Pen
//   "GraphLines" (163)                              Graph, Area, Pen
//   "GraphLinesCL" (230)                            Graph/FloatArray, Area, Pen, Boolean
//                                                   "Center", Boolean "Log"
//   "Text" (96, draw form)                          Area, Colour, String, Font, StringFormat
//   "GUI Test" (70)                                 no behaviour
//
// Areas are in grid squares and become pixels by the draw's scale and offsets; Pens (and
// Fonts) are asked with the draw's scale, so they arrive in pixels. The Area is asked first;
// a figure whose Area, Pen or Colour does not answer is skipped and the draw still goes on.
// Filled figures make a solid brush for the one fill. Drawing failures stay in the Graphics'
// last status.
//
// Threads: GUI thread (drawing).
#pragma once

#include "components/graphics/InstDrawBase.h"
#include "components/shared/InstOfKind.h"

enum class EShape : BYTE {
    Rectangle,
    Ellipse,
    FilledRectangle,
    FilledEllipse,
    RoundRectangle,
    FilledRoundRectangle,
    Arc,
    PALines,
    GraphLines,
    GraphLinesCL,
    Text,
};

// One class, the figure chosen by the kind: L2R_Draw draws it, then passes the draw on.
class CInstShape : public CInstDrawBase {
public:
    CInstShape(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EShape shape);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;

private:
    EShape m_shape;
};

// The factory's classes.
//
// Outline of the Area with the Pen.
using CInstRectangle = CInstOfKind<CInstShape, EShape::Rectangle>;
using CInstEllipse = CInstOfKind<CInstShape, EShape::Ellipse>;
// The Area filled with the Colour.
using CInstFilledRectangle = CInstOfKind<CInstShape, EShape::FilledRectangle>;
using CInstFilledEllipse = CInstOfKind<CInstShape, EShape::FilledEllipse>;
// Rounded corners whose diameter is "Corner" grid squares when a link is on it (0 gives sharp
// corners), one grid square without a link. The Corner is asked only after the Pen or Colour.
using CInstRoundRectangle = CInstOfKind<CInstShape, EShape::RoundRectangle>;
using CInstFilledRoundRectangle = CInstOfKind<CInstShape, EShape::FilledRoundRectangle>;
// The arc of the ellipse bounded by the Area from "StartA" degrees sweeping "SweepA" degrees,
// clockwise from the positive x axis (a negative sweep runs anticlockwise; 360 or more is the
// whole ellipse). Angles and Pen are read with new call ids.
using CInstArc = CInstOfKind<CInstShape, EShape::Arc>;
// A cardinal spline (tension 0.5) through the points (grid squares), drawn only when the
// Area also answers (its values are not used). The pen width is not scaled by the mapping.
using CInstPALines = CInstOfKind<CInstShape, EShape::PALines>;
// n > 1 values g[i] as a polyline: point i at (x + w·i/n, y + h/2 − g[i]·h/2), so +1 and −1
// reach the top and bottom edges and the last point lies one step short of the right edge.
using CInstGraphLines = CInstOfKind<CInstShape, EShape::GraphLines>;
// As GraphLines, from a FloatArray (when it holds a value) or else a Graph. Without "Center"
// 0 is the bottom edge and 1 the top; with "Log" point i lies at 1 + 0.1·log2(i/n) of the
// width (the last ten octaves across the Area, earlier points left of it, not clipped) and
// the polyline starts at point 1, since point 0 has no finite place.
using CInstGraphLinesCL = CInstOfKind<CInstShape, EShape::GraphLinesCL>;
// The text of all links of input 3 in the Area with a solid brush of the Colour. Without a
// Font: "Arial Black" regular one grid square high; without a StringFormat: centred both
// ways. The defaults are made for the draw and deleted after it; Font and StringFormat are
// asked with new call ids.
using CInstDrawText = CInstOfKind<CInstShape, EShape::Text>;

// "GUI Test": a name and nothing else, the base component as it is. It passes nothing on (a
// draw reaching it goes no further), its View output answers nothing and its Float output 0.
using CInstGuiTest = CInstCustom;
