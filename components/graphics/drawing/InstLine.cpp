/*
 * Draws one line across an Area converted to pixels, using a pen fetched from an input, and then
 * passes the draw call down the chain whether or not a line was drawn.
 */
#include "components/graphics/drawing/InstLine.h"

#include "components/shared/PinAccess.h"
#include "platform/graphics/Graphics.h"

CInstLine::CInstLine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstLine::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                         CInstCustom* context, gdip::RectF* clip)
{
    const gdip::RectF* area = InputArea(this, 1, callId);
    if (area && graphics) {
        // A copy: the Area belongs to its source, which may hold it across passes.
        const gdip::RectF line = GridToPixels(*area, scale, offsetX, offsetY);
        CConnIn* penIn = GetInput(2);
        // The pen is null both when the input is missing and when its source gives none; either
        // case skips only the line.
        if (const gdip::Pen* pen = penIn ? penIn->R2L_GetPen(callId, scale) : nullptr)
            graphics->DrawLine(pen, line.X, line.Y, line.X + line.Width, line.Y + line.Height);
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}
