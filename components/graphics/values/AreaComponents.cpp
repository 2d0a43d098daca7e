/*
 * Pulls values from right to left: a request at an output asks the inputs with the same call id
 * and works out the answer, and a computed Area stays in the component, which hands out its
 * address. Triggers run the other way and carry only a call id, so a receiver has to ask back for
 * the value. The two view components start new call ids when the view changes, while the others
 * pass on the one they got.
 */
#include "components/graphics/values/AreaComponents.h"

#include <algorithm>

#include "components/shared/PinAccess.h"
#include "engine/AppSettings.h"
#include "model/links/ConnIn.h"

namespace {

// The trigger goes on from output 0 unless its call id is the last one passed on.
void SendOnOnce(CInstCustom* owner, int& passedCallId, int callId)
{
    // Only the last id is remembered: 5, 5, 6 sends 5 and 6, but 5, 6, 5 sends all three.
    if (callId == passedCallId)
        return;
    // Stored before sending, so that a trigger led back here by a loop of links during the send is
    // dropped instead of recursing.
    passedCallId = callId;
    SendFromOutput(owner, 0, callId);
}

}  // namespace

// ----- Float to Area -----

CInstFloatToArea::CInstFloatToArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_area(0, 0, 0, 0)
{
}

gdip::RectF* CInstFloatToArea::R2L_GetArea(int callId, short i)
{
    m_area.X = InputFloat(this, 0, callId);
    m_area.Y = InputFloat(this, 1, callId);
    m_area.Width = InputFloat(this, 2, callId);
    m_area.Height = InputFloat(this, 3, callId);
    return &m_area;
}

void CInstFloatToArea::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}

// ----- Area To Float -----

CInstAreaToFloat::CInstAreaToFloat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_area(0, 0, 0, 0)
{
}

void CInstAreaToFloat::ReadArea(int callId)
{
    // Without an answer the copy stays as it was, which is all zeros until a first Area has been
    // read.
    if (const gdip::RectF* area = InputArea(this, 0, callId))
        m_area = *area;
}

float CInstAreaToFloat::R2L_GetFloat(int callId, short i)
{
    ReadArea(callId);
    switch (i) {
    case 0: return m_area.X;
    case 1: return m_area.Y;
    case 2: return m_area.Width;
    case 3: return m_area.Height;
    default: return 0.0f;
    }
}

void CInstAreaToFloat::L2R_TriggerId(int callId, short i)
{
    // Read before sending, so the copy is fresh even if no receiver asks back and the source later
    // goes away.
    ReadArea(callId);
    for (int k = 0; k < 4; ++k)
        SendFromOutput(this, k, callId);
}

// ----- Area Union -----

CInstAreaUnion::CInstAreaUnion(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_area(0, 0, 0, 0)
{
}

gdip::RectF* CInstAreaUnion::R2L_GetArea(int callId, short i)
{
    gdip::RectF* a = InputArea(this, 0, callId);
    gdip::RectF* b = InputArea(this, 1, callId);
    // With neither present this answers b, which is then null.
    if (!a || !b)
        return a ? a : b;
    // Works on edges, since widths can't be compared directly: (0, 0, 4, 2) and (3, 1, 5, 5) have
    // right edges 4 and 8, bottom edges 2 and 6, giving (0, 0, 8, 6). An empty Area still counts,
    // so a zero one stretches the union to the origin.
    const float left = std::min(a->X, b->X);
    const float top = std::min(a->Y, b->Y);
    const float right = std::max(a->X + a->Width, b->X + b->Width);
    const float bottom = std::max(a->Y + a->Height, b->Y + b->Height);
    m_area = gdip::RectF(left, top, right - left, bottom - top);
    return &m_area;
}

void CInstAreaUnion::L2R_TriggerId(int callId, short i)
{
    SendOnOnce(this, m_passedCallId, callId);
}

// ----- the pixel-grid converters -----

CInstZoomAreaConverter::CInstZoomAreaConverter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                               BYTE y, bool toPixels)
    : CInstCustom(engine, parent, symbol, x, y), m_area(0, 0, 0, 0), m_toPixels(toPixels)
{
}

gdip::RectF* CInstZoomAreaConverter::R2L_GetArea(int callId, short i)
{
    // Cleared first, so a source that stops answering gives zeros and not the previous result.
    m_area = gdip::RectF(0, 0, 0, 0);
    if (const gdip::RectF* area = InputArea(this, 0, callId)) {
        const float zoom = GetAppSettings().m_defaultZoom;
        // At 8 pixels per square, a width of 2 squares becomes 16 pixels, and 16 pixels times 1/8
        // become 2 squares.
        const float factor = m_toPixels ? zoom : 1.0f / zoom;
        m_area = gdip::RectF(area->X * factor, area->Y * factor, area->Width * factor, area->Height * factor);
    }
    return &m_area;
}

void CInstZoomAreaConverter::L2R_TriggerId(int callId, short i)
{
    SendOnOnce(this, m_passedCallId, callId);
}

CInstZoomFloatConverter::CInstZoomFloatConverter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                                 BYTE y, bool toPixels)
    : CInstCustom(engine, parent, symbol, x, y), m_toPixels(toPixels)
{
}

float CInstZoomFloatConverter::R2L_GetFloat(int callId, short i)
{
    const float value = InputFloat(this, 0, callId);
    const float zoom = GetAppSettings().m_defaultZoom;
    return m_toPixels ? value * zoom : value / zoom;
}

void CInstZoomFloatConverter::L2R_TriggerId(int callId, short i)
{
    SendOnOnce(this, m_passedCallId, callId);
}

// ----- View Size and View Area -----

CInstViewSize::CInstViewSize(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

float CInstViewSize::R2L_GetFloat(int callId, short i)
{
    CConnIn* in = GetInput(0);
    const gdip::RectF* area = in ? in->R2L_GetViewArea(callId) : nullptr;
    if (!area)
        return 0.0f;
    // Any output index other than 0 gets the height.
    return i == 0 ? area->Width : area->Height;
}

void CInstViewSize::L2R_ViewAreaChanged(int callId, short i)
{
    // Two ids, because a receiver that drops repeats, as SendOnOnce does, would ignore the second
    // trigger if both shared one.
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

CInstViewArea::CInstViewArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

gdip::RectF* CInstViewArea::R2L_GetArea(int callId, short i)
{
    CConnIn* in = GetInput(0);
    return in ? in->R2L_GetViewArea(callId) : nullptr;
}

void CInstViewArea::L2R_ViewAreaChanged(int callId, short i)
{
    SendFromOutput(this, 0, NewCallId());
}
