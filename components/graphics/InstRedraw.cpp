/*
 * Turns a trigger on input 1 into a redraw request sent up the View chain through input 0;
 * triggers on other inputs are ignored.
 */
#include "components/graphics/InstRedraw.h"

#include "model/ConnIn.h"

namespace {

const short kRedrawNowInput = 1;

}  // namespace

CInstRedraw::CInstRedraw(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstRedraw::L2R_TriggerId(int callId, short i)
{
    if (i != kRedrawNowInput)
        return;
    if (CConnIn* in = GetInput(0))
        in->R2L_Invalidate(callId);
}
