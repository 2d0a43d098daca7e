// CInstLine: the "Line" component (type 62): draws a straight line in a View from the corner
// (x, y) of an Area to its opposite corner (x + width, y + height). A negative width or
// height draws towards the left or upwards.
//
// Connectors: input 0 View, input 1 Area "Area" (grid squares), input 2 Pen "Pen" (asked with
// the draw's scale, so its width is already in pixels); output 0 View. Without an Area, or
// with an Area but no Pen, nothing is drawn and the draw still goes on.
//
// Threads: GUI thread (drawing).
#pragma once

#include "components/graphics/InstDrawBase.h"

class CInstLine : public CInstDrawBase {
public:
    CInstLine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // The line, then the draw passed on. The Pen is asked only once an Area was found.
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};
