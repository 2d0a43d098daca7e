#include "components/graphics/InstRedraw.h"

#include "model/ConnIn.h"

namespace {

const short kRedrawNowInput = 1;

}  // namespace

CInstRedraw::CInstRedraw(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

CString CInstRedraw::GetName()
{
    return "Redraw";
}

CString CInstRedraw::GetDescription()
{
    return "Causes a complete redraw of a View";
}

void CInstRedraw::L2R_TriggerId(int callId, short i)
{
    if (i != kRedrawNowInput)
        return;
    if (CConnIn* in = GetInput(0))
        in->R2L_Invalidate(callId);
}
