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

// One draw form per class; every one overrides only its names and L2R_Draw.
#define ZV_SHAPE_COMPONENT(Class)                                                                             \
    class Class : public CInstDrawBase {                                                                     \
    public:                                                                                                  \
        Class(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);                   \
        CString GetName() override;                                                                          \
        CString GetDescription() override;                                                                   \
        void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i, \
                      CInstCustom* context, gdip::RectF* clip) override;                                     \
    }

// Outline of the Area with the Pen.
ZV_SHAPE_COMPONENT(CInstRectangle);
ZV_SHAPE_COMPONENT(CInstEllipse);
// The Area filled with the Colour.
ZV_SHAPE_COMPONENT(CInstFilledRectangle);
ZV_SHAPE_COMPONENT(CInstFilledEllipse);
// Rounded corners whose diameter is "Corner" grid squares when a link is on it (0 gives sharp
// corners), one grid square without a link. The Corner is asked only after the Pen or Colour.
ZV_SHAPE_COMPONENT(CInstRoundRectangle);
ZV_SHAPE_COMPONENT(CInstFilledRoundRectangle);
// The arc of the ellipse bounded by the Area from "StartA" degrees sweeping "SweepA" degrees,
// clockwise from the positive x axis (a negative sweep runs anticlockwise; 360 or more is the
// whole ellipse). Angles and Pen are read with new call ids.
ZV_SHAPE_COMPONENT(CInstArc);
// A cardinal spline (tension 0.5) through the points (grid squares), drawn only when the
// Area also answers (its values are not used). The pen width is not scaled by the mapping.
ZV_SHAPE_COMPONENT(CInstPALines);
// n > 1 values g[i] as a polyline: point i at (x + w·i/n, y + h/2 − g[i]·h/2), so +1 and −1
// reach the top and bottom edges and the last point lies one step short of the right edge.
ZV_SHAPE_COMPONENT(CInstGraphLines);
// As GraphLines, from a FloatArray (when it holds a value) or else a Graph. Without "Center"
// 0 is the bottom edge and 1 the top; with "Log" point i lies at 1 + 0.1·log2(i/n) of the
// width (the last ten octaves across the Area, earlier points left of it, not clipped) and
// the polyline starts at point 1, since point 0 has no finite place.
ZV_SHAPE_COMPONENT(CInstGraphLinesCL);
// The text of all links of input 3 in the Area with a solid brush of the Colour. Without a
// Font: "Arial Black" regular one grid square high; without a StringFormat: centred both
// ways. The defaults are made for the draw and deleted after it; Font and StringFormat are
// asked with new call ids.
ZV_SHAPE_COMPONENT(CInstDrawText);

#undef ZV_SHAPE_COMPONENT

// "GUI Test": only a name. It passes nothing on (a draw reaching it goes no further), its
// View output answers nothing and its Float output 0.
class CInstGuiTest : public CInstCustom {
public:
    CInstGuiTest(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    CString GetName() override;
};
