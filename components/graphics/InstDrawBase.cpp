/*
 * Relays View messages between input 0 and output 0, so that a component without overrides is
 * transparent to the chain. Requests (R2L_) go to input 0 and messages (L2R_) to output 0; where a
 * connector is absent, void calls do nothing and the others answer false, null or -1. The one
 * piece of state is the capture link, written by the two capture requests and read through
 * GetCaptureLink.
 */
#include "components/graphics/InstDrawBase.h"

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"

CInstDrawBase::CInstDrawBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// ----- requests coming back up the chain -----

void CInstDrawBase::R2L_SetCapture(int callId, CLink* link, short i)
{
    // Recorded before the request goes on, so GetCaptureLink already answers while it travels up.
    // A second capture replaces the first.
    m_pCaptureLink = link;
    if (CConnIn* in = GetInput(0))
        in->R2L_SetCapture(callId);
}

void CInstDrawBase::R2L_ReleaseCapture(int callId, short i)
{
    // The request carries no link, so the record is dropped whichever branch asked.
    m_pCaptureLink = nullptr;
    if (CConnIn* in = GetInput(0))
        in->R2L_ReleaseCapture(callId);
}

void CInstDrawBase::R2L_Invalidate(int callId, short i)
{
    if (CConnIn* in = GetInput(0))
        in->R2L_Invalidate(callId);
}

void CInstDrawBase::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    if (CConnIn* in = GetInput(0))
        in->R2L_InvalidateRegion(callId, region);
}

bool CInstDrawBase::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    CConnIn* in = GetInput(0);
    return in && in->R2L_GetWndArea(callId, x, y, width, height);
}

gdip::RectF* CInstDrawBase::R2L_GetViewArea(int callId, short i)
{
    CConnIn* in = GetInput(0);
    return in ? in->R2L_GetViewArea(callId) : nullptr;
}

// ----- messages going down the chain -----

void CInstDrawBase::L2R_GetGuiInsts(int callId, CPtrArray* list, short i)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_GetGuiInsts(callId, list);
}

void CInstDrawBase::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_MouseEvent(callId, msg);
}

void CInstDrawBase::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                             short i, CInstCustom* context, gdip::RectF* clip)
{
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

bool CInstDrawBase::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    CConnOut* out = GetOutput(0);
    return out && out->L2R_HitTest(flag, callId, x, y);
}

void CInstDrawBase::L2R_GetWirelessOuts(int callId, CPtrArray* list, short i)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_GetWirelessOuts(callId, list);
}

// The index stands before the position here, unlike in L2R_HitTest; numeric conversions would let
// swapped arguments compile.
int CInstDrawBase::L2R_GetMouseCursor(int callId, short i, float x, float y)
{
    CConnOut* out = GetOutput(0);
    return out ? out->L2R_GetMouseCursor(callId, x, y) : -1;
}

void CInstDrawBase::L2R_ViewAreaChanged(int callId, short i)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_ViewAreaChanged(callId);
}

// ----- for subclasses -----

CLink* CInstDrawBase::GetCaptureLink() const
{
    CConnOut* out = GetOutput(0);
    if (!m_pCaptureLink || !out)
        return nullptr;
    // A stale pointer matches none of the present links and ends in the null below without being
    // dereferenced.
    for (int k = 0; k < out->GetLinkCount(); ++k) {
        if (out->GetLink(k) == m_pCaptureLink)
            return m_pCaptureLink;
    }
    return nullptr;
}

// Offsets are subtracted after scaling and leave the size alone: {2, 3, 4, 1} at scale 10 with
// offsets (5, 0) gives {15, 30, 40, 10}.
gdip::RectF CInstDrawBase::GridToPixels(const gdip::RectF& area, float scale, float offsetX, float offsetY)
{
    return gdip::RectF(area.X * scale - offsetX, area.Y * scale - offsetY, area.Width * scale, area.Height * scale);
}

void CInstDrawBase::PassDrawOn(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                               CInstCustom* context, gdip::RectF* clip)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
}
