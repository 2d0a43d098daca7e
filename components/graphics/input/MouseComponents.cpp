/*
 * Filters, rewrites and reads mouse messages on their way from a component's input to its outputs.
 * The filtering components pass a message on by calling the base class and hold it back by not
 * calling it. The event components store the point of a matching message and fire their outputs,
 * after which receivers fetch the values through the R2L getters. The capture component links the
 * two sides: between its triggers it owns the engine's capture and turns captured messages into
 * plain ones, which the event components behind it can match.
 */
#include "components/graphics/input/MouseComponents.h"

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "platform/window/Window.h"

namespace {

bool IsCapturedKind(int kind)
{
    return kind == kMouseCaptureReleased || kind == kMouseCapturedMove;
}

}  // namespace

// ----- Mouse Area -----

CInstMouseArea::CInstMouseArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

bool CInstMouseArea::Contains(int callId, float x, float y)
{
    const gdip::RectF* area = InputArea(this, 1, callId);
    // Both edges count as inside: with X 2 and Width 3, a point at x 5 is still in the area. Mouse
    // Over tests with a strict less-than and puts the same point outside.
    return area && x >= area->X && x <= area->X + area->Width && y >= area->Y && y <= area->Y + area->Height;
}

void CInstMouseArea::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // Captured kinds come along the capture route, which already chose this branch.
    if (IsCapturedKind(msg->m_kind) || Contains(callId, msg->m_x, msg->m_y))
        CInstDrawBase::L2R_MouseEvent(callId, msg, i);
}

bool CInstMouseArea::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    // What follows is asked first, and this component's own area is evaluated just when nothing
    // there claims the point.
    return CInstDrawBase::L2R_HitTest(flag, callId, x, y, i) || Contains(callId, x, y);
}

int CInstMouseArea::L2R_GetMouseCursor(int callId, short i, float x, float y)
{
    const int further = CInstDrawBase::L2R_GetMouseCursor(callId, i, x, y);
    // -1 stands for no answer, so any other cursor from further down the chain wins over this
    // area's own.
    if (further != -1)
        return further;
    return Contains(callId, x, y) ? 0 : -1;
}

// ----- Mouse Over -----

CInstMouseOver::CInstMouseOver(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstMouseOver::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (msg->m_kind != kMouseMove && msg->m_kind != kMouseCapturedMove)
        return;
    // No pointer grab comes of this while no button is down (see the class comment).
    if (CSynth* engine = GetTopLevel())
        engine->CaptureMouse();
    // The old state is kept for comparison. When there is no area, m_isOver stays as it was and
    // nothing fires; with an area from x 2 to 5, a move from 4 to 6 turns it from 1 to 0 and fires
    // once.
    const BYTE before = m_isOver;
    if (const gdip::RectF* area = InputArea(this, 1, NewCallId())) {
        const float x = msg->m_x, y = msg->m_y;
        m_isOver = x >= area->X && x < area->X + area->Width && y >= area->Y && y < area->Y + area->Height;
    }
    if (m_isOver != before)
        SendFromOutput(this, 0, NewCallId());
}

bool CInstMouseOver::R2L_GetBoolean(int callId, short i)
{
    return m_isOver != 0;
}

// ----- Mouse Move Blocker -----

CInstMouseMoveBlocker::CInstMouseMoveBlocker(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                             BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstMouseMoveBlocker::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // Captured moves are a different kind and still pass, so a drag behind this component keeps
    // working.
    if (msg->m_kind != kMouseMove)
        CInstDrawBase::L2R_MouseEvent(callId, msg, i);
}

// ----- Mouse Capture -----

CInstMouseCapture::CInstMouseCapture(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstMouseCapture::~CInstMouseCapture()
{
    CSynth* engine = GetTopLevel();
    // Another component may have taken the capture since the Start, and its claim must stay.
    if (engine && engine->m_pMouseCapture == this)
        engine->m_pMouseCapture = nullptr;
}

void CInstMouseCapture::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // The kind is changed in the caller's own record, not in a copy, so whoever handles the same
    // message afterwards sees the plain kind too. When not holding, captured kinds go on
    // unchanged.
    if (m_holding) {
        if (msg->m_kind == kMouseCapturedMove)
            msg->m_kind = kMouseMove;
        else if (msg->m_kind == kMouseCaptureReleased)
            msg->m_kind = kMouseLeftUp;
    }
    if (CConnOut* out = GetOutput(0))
        out->L2R_MouseEvent(callId, msg);
}

void CInstMouseCapture::L2R_TriggerId(int callId, short i)
{
    // One id covers both inputs: if a single call reaches Start and Stop, the first to arrive acts
    // and the other is dropped.
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    CSynth* engine = GetTopLevel();
    CConnIn* in = GetInput(0);
    if (i == 1) {
        // Set before the capture is requested, so a captured message that follows is already
        // rewritten.
        m_holding = 1;
        if (engine) {
            engine->CaptureMouse();
            engine->m_pMouseCapture = this;
        }
        if (in)
            in->R2L_SetCapture(NewCallId());
    } else if (i == 2) {
        gui::Window::ReleaseCapture();
        if (engine)
            engine->m_pMouseCapture = nullptr;
        if (in)
            in->R2L_ReleaseCapture(NewCallId());
        // Dropped last, so a captured message that arrives while the route is being undone is
        // still turned into a plain one.
        m_holding = 0;
    }
}

// ----- event components -----

namespace {

struct SMouseEventRow {
    int kind;            // the message kinds reacted to
    // The kinds are not negative, so -1 matches no message and the row reacts to its first kind
    // alone.
    int otherKind;       // a second kind, or -1
    bool triggerOutput;  // output 2 is a trigger fired after the position
    bool intPosition;    // Int requests answer the position truncated toward zero
};

// In the order of EMouseEvent.
const SMouseEventRow kMouseEvents[] = {
    {kMouseLeftDown, -1, true, false},
    {kMouseLeftUp, -1, true, false},
    {kMouseRightDown, -1, true, false},
    {kMouseRightUp, -1, true, false},
    {kMouseLeftDoubleClick, -1, true, false},
    {kMouseRightDoubleClick, -1, true, false},
    {kMouseMove, kMouseCapturedMove, false, true},
};

}  // namespace

CInstMouseEvent::CInstMouseEvent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 EMouseEvent event)
    : CInstCustom(engine, parent, symbol, x, y), m_event(event)
{
}

void CInstMouseEvent::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    const SMouseEventRow& row = kMouseEvents[int(m_event)];
    if (msg->m_kind != row.kind && msg->m_kind != row.otherKind)
        return;
    // Both coordinates are in place before the first output fires, and the trigger comes last, so
    // a chain it starts can read X and Y of this very message.
    m_x = msg->m_x;
    m_y = msg->m_y;
    // Each output gets an id of its own: readers of X and Y and the trigger's chain are
    // separate evaluations.
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
    if (row.triggerOutput)
        SendFromOutput(this, 2, NewCallId());
}

float CInstMouseEvent::R2L_GetFloat(int callId, short i)
{
    return i == 0 ? m_x : i == 1 ? m_y : 0.0f;
}

int CInstMouseEvent::R2L_GetInt(int callId, short i)
{
    // A Move at x 3.7 answers 3 here, while a left press at the same point answers 0 and gives its
    // position through R2L_GetFloat.
    return kMouseEvents[int(m_event)].intPosition && (i == 0 || i == 1) ? int(R2L_GetFloat(callId, i)) : 0;
}
