/*
 * Filters, tracks and reports the mouse messages that come down a View chain. Mouse Area and Mouse
 * Move Blocker decide whether a message goes on through CInstDrawBase, while Mouse Over and the
 * event components end its path and turn it into output values. Those outputs are pulled:
 * SendFromOutput announces a change and the reader comes back through an R2L_ getter, so members
 * must be stored before sending. Mouse Capture holds the pointer between two triggers and rewrites
 * captured messages into plain ones for the components after it.
 */
#include "components/graphics/MouseComponents.h"

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "platform/window/Window.h"

namespace {

// These two kinds skip Mouse Area's position test, so a drag begun inside the Area keeps its moves
// and its release after the pointer has left it.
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

CString CInstMouseArea::GetName()
{
    return "Mouse Area";
}

CString CInstMouseArea::GetDescription()
{
    return "Passes on the mouse messages that fall inside an area of the view";
}

// All four edges count as inside: with an Area of {1, 1, 2, 2}, x = 3 is still in. Without an Area
// the answer is false, which stops every message that is not of a captured kind.
bool CInstMouseArea::Contains(int callId, float x, float y)
{
    const gdip::RectF* area = InputArea(this, 1, callId);
    return area && x >= area->X && x <= area->X + area->Width && y >= area->Y && y <= area->Y + area->Height;
}

void CInstMouseArea::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // Captured kinds come along the capture route, which already chose this branch.
    if (IsCapturedKind(msg->m_kind) || Contains(callId, msg->m_x, msg->m_y))
        CInstDrawBase::L2R_MouseEvent(callId, msg, i);
}

// The rest of the chain is asked first and a hit there is enough, even outside the Area. The Area
// is evaluated only when nothing further on was hit.
bool CInstMouseArea::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    return CInstDrawBase::L2R_HitTest(flag, callId, x, y, i) || Contains(callId, x, y);
}

int CInstMouseArea::L2R_GetMouseCursor(int callId, short i, float x, float y)
{
    const int further = CInstDrawBase::L2R_GetMouseCursor(callId, i, x, y);
    if (further != -1)
        return further;
    // 0 is a real answer, since -1 alone means that no cursor was chosen; it therefore ends the
    // search over the links of the connector that asked.
    return Contains(callId, x, y) ? 0 : -1;
}

// ----- Mouse Over -----

CInstMouseOver::CInstMouseOver(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

CString CInstMouseOver::GetName()
{
    return "Mouse Over";
}

CString CInstMouseOver::GetDescription()
{
    return "True while the mouse pointer is over an area of the view";
}

// Acts on plain and captured moves and passes nothing on. Because presses and releases are
// ignored, the state can change only with a move.
void CInstMouseOver::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (msg->m_kind != kMouseMove && msg->m_kind != kMouseCapturedMove)
        return;
    // No pointer grab comes of this while no button is down (see the class comment).
    if (CSynth* engine = GetTopLevel())
        engine->CaptureMouse();
    const BYTE before = m_isOver;
    // Without an Area the old state stays and nothing is sent. The right and bottom edges are
    // outside here, unlike in Mouse Area: of two areas meeting at x = 2, only the right one is
    // over at that point.
    if (const gdip::RectF* area = InputArea(this, 1, NewCallId())) {
        const float x = msg->m_x, y = msg->m_y;
        m_isOver = x >= area->X && x < area->X + area->Width && y >= area->Y && y < area->Y + area->Height;
    }
    // Sends on entering and leaving, not on every move. m_isOver is already updated, because the
    // receiver reads it back through R2L_GetBoolean.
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

CString CInstMouseMoveBlocker::GetName()
{
    return "Mouse Move Blocker";
}

CString CInstMouseMoveBlocker::GetDescription()
{
    return "Stops mouse move messages going further down the view";
}

// Only the plain move is held back; captured moves still pass, so a drag running through this
// component goes on working.
void CInstMouseMoveBlocker::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (msg->m_kind != kMouseMove)
        CInstDrawBase::L2R_MouseEvent(callId, msg, i);
}

// ----- Mouse Capture -----

CInstMouseCapture::CInstMouseCapture(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// The engine keeps a plain pointer to the capturing component, which must not outlive it. The
// comparison leaves the entry alone when another component has taken the capture since.
CInstMouseCapture::~CInstMouseCapture()
{
    CSynth* engine = GetTopLevel();
    if (engine && engine->m_pMouseCapture == this)
        engine->m_pMouseCapture = nullptr;
}

CString CInstMouseCapture::GetName()
{
    return "Mouse Capture";
}

CString CInstMouseCapture::GetDescription()
{
    return "Keeps sending mouse messages to the components after it between Start and Stop";
}

void CInstMouseCapture::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // The kind is changed in the message itself, not in a copy. Mouse LUp compares with
    // kMouseLeftUp alone, so without this step the end of a captured drag would not trigger it.
    // When nothing is held, messages go on with the kind they came with.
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
    // One trigger can arrive by several paths with the same call id; it is handled once. The id is
    // stored before the input index is looked at, so an id used on one input is ignored on the
    // other too.
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    CSynth* engine = GetTopLevel();
    CConnIn* in = GetInput(0);
    // Starting sets the flag first, so a message that arrives during the calls below is already
    // translated. The engine then takes the pointer, and the request through input 0 marks the
    // links that captured messages will follow.
    if (i == 1) {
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
        // Cleared last, so a captured message delivered while the pointer and the route are being
        // released is still translated.
        m_holding = 0;
    }
}

// ----- event components -----

CInstMouseEventBase::CInstMouseEventBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                         int kind, int otherKind, bool triggerOutput)
    : CInstCustom(engine, parent, symbol, x, y), m_kind(kind), m_otherKind(otherKind), m_triggerOutput(triggerOutput)
{
}

void CInstMouseEventBase::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // Components that react to a single kind pass -1 as the other, which relies on no message
    // having that kind.
    if (msg->m_kind != m_kind && msg->m_kind != m_otherKind)
        return;
    // Stored before sending, because readers of outputs 0 and 1 fetch the position through
    // R2L_GetFloat.
    m_x = msg->m_x;
    m_y = msg->m_y;
    // Each output gets an id of its own: readers of X and Y and the trigger's chain are
    // separate evaluations.
    SendFromOutput(this, 0, NewCallId());
    // The trigger goes out after X and Y, so whatever it starts finds both already announced.
    SendFromOutput(this, 1, NewCallId());
    if (m_triggerOutput)
        SendFromOutput(this, 2, NewCallId());
}

float CInstMouseEventBase::R2L_GetFloat(int callId, short i)
{
    return i == 0 ? m_x : i == 1 ? m_y : 0.0f;
}

CInstMouseLDown::CInstMouseLDown(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseLeftDown, -1, true)
{
}

CString CInstMouseLDown::GetName()
{
    return "Mouse LDown";
}

CString CInstMouseLDown::GetDescription()
{
    return "Triggers when the left mouse button is pressed";
}

CInstMouseLUp::CInstMouseLUp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseLeftUp, -1, true)
{
}

CString CInstMouseLUp::GetName()
{
    return "Mouse LUp";
}

CString CInstMouseLUp::GetDescription()
{
    return "Triggers when the left mouse button is released";
}

CInstMouseRDown::CInstMouseRDown(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseRightDown, -1, true)
{
}

CString CInstMouseRDown::GetName()
{
    return "Mouse RDown";
}

CString CInstMouseRDown::GetDescription()
{
    return "Triggers when the right mouse button is pressed";
}

CInstMouseRUp::CInstMouseRUp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseRightUp, -1, true)
{
}

CString CInstMouseRUp::GetName()
{
    return "Mouse RUp";
}

CString CInstMouseRUp::GetDescription()
{
    return "Triggers when the right mouse button is released";
}

CInstMouseLDblClick::CInstMouseLDblClick(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseLeftDoubleClick, -1, true)
{
}

CString CInstMouseLDblClick::GetName()
{
    return "Mouse LDbl-click";
}

CString CInstMouseLDblClick::GetDescription()
{
    return "Triggers when the left mouse button is double-clicked";
}

CInstMouseRDblClick::CInstMouseRDblClick(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseRightDoubleClick, -1, true)
{
}

CString CInstMouseRDblClick::GetName()
{
    return "Mouse RDbl-click";
}

CString CInstMouseRDblClick::GetDescription()
{
    return "Triggers when the right mouse button is double-clicked";
}

// Takes captured moves as well, so the position keeps coming during a drag even without a Mouse
// Capture before it. There is no trigger output; X and Y announce the move themselves.
CInstMouseMove::CInstMouseMove(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMouseEventBase(engine, parent, symbol, x, y, kMouseMove, kMouseCapturedMove, false)
{
}

CString CInstMouseMove::GetName()
{
    return "Mouse Move";
}

CString CInstMouseMove::GetDescription()
{
    return "Sends the mouse position each time the mouse moves";
}

// The conversion cuts towards zero: 2.9 gives 2 and -0.5 gives 0.
int CInstMouseMove::R2L_GetInt(int callId, short i)
{
    return i == 0 || i == 1 ? int(R2L_GetFloat(callId, i)) : 0;
}
