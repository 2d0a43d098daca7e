/*
 * Turns triggers into repaint requests that travel up the View chain through input 0, either for
 * the whole view or for one Area. Triggers arriving on other inputs are ignored.
 */
#include "components/graphics/drawing/InstRedraw.h"

#include "components/shared/PinAccess.h"
#include "model/links/ConnIn.h"
#include "platform/graphics/Region.h"

namespace {

const short kRedrawNowInput = 1;
const short kAreaInput = 1;
const short kRedrawAreaNowInput = 2;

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

// ----- Redraw Area -----

CInstRedrawArea::CInstRedrawArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

// Defaulted here, where Region.h is included, since unique_ptr needs the complete type to delete
// the region.
CInstRedrawArea::~CInstRedrawArea() = default;

void CInstRedrawArea::L2R_TriggerId(int callId, short i)
{
    if (i != kRedrawAreaNowInput)
        return;
    const gdip::RectF* area = InputArea(this, kAreaInput, callId);
    if (!area)
        return;
    // The member owns the region, so the raw pointer sent below outlives the call, until the next
    // request with an Area replaces it.
    m_region = std::make_unique<gdip::Region>(*area);
    if (CConnIn* in = GetInput(0))
        in->R2L_InvalidateRegion(callId, m_region.get());
}
