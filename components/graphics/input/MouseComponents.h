// The mouse message components: how a front panel picks up the mouse messages that run down
// its View chains (CMouseMsg, gui_base/MouseMsg.h).
//
//   "Mouse Area" (65)          View, Area           -> Mouse: the messages inside the Area
//   "Mouse Over" (225)         View, Area           -> Boolean: the pointer is over the Area
//   "Mouse Move Blocker" (442) View                 -> View: everything but plain moves
//   "Mouse Capture" (426)      Mouse, Start, Stop   -> Mouse: captured kinds as plain ones
//   "Mouse LDown" (89), "Mouse LUp" (213), "Mouse RDown" (209), "Mouse RUp" (333),
//   "Mouse LDbl-click" (334), "Mouse RDbl-click" (335)
//                              Mouse                -> Float X, Float Y, Trigger
//   "Mouse Move" (222)         Mouse                -> Float X, Float Y
//
// Positions are grid squares of the View the message travels in. A message is passed on
// through output 0 from the last link to the first until a receiver sets its handled byte
// (the output connector's mouse sender).
//
// The captured kinds (2: left up, 4: move, while the window holds the mouse) do not follow
// the pointer but the capture route: a link carries them only while it is flagged, which
// R2L_SetCapture does on the way back up and R2L_ReleaseCapture undoes. A component that
// wants captured messages after the left button's release also becomes the engine's capture
// owner (CSynth::m_pMouseCapture): the window then keeps routing the mouse to it, and at a
// left button up while it holds the mouse releases the owner through its input 0.
//
// Threads: GUI thread only, as the window dispatches mouse messages; no locks.
#pragma once

#include "components/graphics/InstDrawBase.h"
#include "components/shared/InstOfKind.h"

// "Mouse Area": a hot spot. Messages whose point lies in the Area of input 1 (closed on all
// four sides) go on through output 0; captured kinds pass whatever the point. It answers hit
// tests and the cursor request (id 0) for points in its Area, after asking what follows it.
class CInstMouseArea : public CInstDrawBase {
public:
    CInstMouseArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;

private:
    // The point lies in input 1's Area (closed test); false without an Area.
    bool Contains(int callId, float x, float y);
};

// "Mouse Over": whether the pointer is over the Area of input 1 (half-open: the right and
// bottom edges are outside), from the moves that reach it. One trigger per change.
//
// At each move it asks for the window's mouse (CSynth::CaptureMouse), so that moves keep
// arriving after the pointer leaves its panel, and never gives it back itself. The window
// layer turns that into a pointer grab only while a button is held: without one, only the
// mouse events of our own windows go to the capture owner, and the rest of the desktop
// works as usual.
class CInstMouseOver : public CInstDrawBase {
public:
    CInstMouseOver(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // The is-over state for any output.
    bool R2L_GetBoolean(int callId, short i) override;

private:
    BYTE m_isOver = 0;
};

// "Mouse Move Blocker": drops plain moves (kind 3); every other message goes on.
class CInstMouseMoveBlocker : public CInstDrawBase {
public:
    CInstMouseMoveBlocker(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
};

// "Mouse Capture": between a Start and a Stop trigger it holds the mouse for its branch:
// it is the engine's capture owner and the capture route runs through its input 0. While it
// holds, captured moves and the captured left up are rewritten in the record to plain ones
// (4 -> 3, 2 -> 1) before they go on, so the event components after it fire for them
// wherever the pointer is. Start and Stop may come unbalanced: each acts on its own.
class CInstMouseCapture : public CInstCustom {
public:
    CInstMouseCapture(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Lets the engine's capture owner go when it is this component.
    ~CInstMouseCapture() override;

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // Input 1 Start, input 2 Stop; a call id equal to the last one (any input) is dropped.
    void L2R_TriggerId(int callId, short i) override;

private:
    int m_lastCallId = -1;
    BYTE m_holding = 0;
};

// The event components: each turns the messages of its kinds into a position (outputs 0 and
// 1, grid squares) and a trigger (output 2), each output fired with a new call id of its own.
// The message itself goes on untouched (its handled byte is left alone). The stored position
// is 0, 0 until the first message of their kinds. One class, the kinds reacted to chosen by
// the event:
//
//   LDown      left press (kind 0)
//   LUp        plain left release (kind 1) only; a release while the window holds the mouse
//              (kind 2) reaches it as kind 1 only through a holding "Mouse Capture"
//   RDown      right press (kind 5)
//   RUp        right release (kind 6)
//   LDblClick  left double-click (kind 7)
//   RDblClick  right double-click (kind 8)
//   Move       moves, plain and captured (kinds 3 and 4); position outputs only, and its Int
//              answers are the position truncated toward zero
enum class EMouseEvent : BYTE { LDown, LUp, RDown, RUp, LDblClick, RDblClick, Move };

class CInstMouseEvent : public CInstCustom {
public:
    CInstMouseEvent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EMouseEvent event);

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // Output 0 x, 1 y; any other 0.
    float R2L_GetFloat(int callId, short i) override;
    // Move: output 0 x, 1 y truncated toward zero, any other 0; the other events answer 0.
    int R2L_GetInt(int callId, short i) override;

private:
    EMouseEvent m_event;
    float m_x = 0.0f;
    float m_y = 0.0f;
};

// The factory's classes.
using CInstMouseLDown = CInstOfKind<CInstMouseEvent, EMouseEvent::LDown>;
using CInstMouseLUp = CInstOfKind<CInstMouseEvent, EMouseEvent::LUp>;
using CInstMouseRDown = CInstOfKind<CInstMouseEvent, EMouseEvent::RDown>;
using CInstMouseRUp = CInstOfKind<CInstMouseEvent, EMouseEvent::RUp>;
using CInstMouseLDblClick = CInstOfKind<CInstMouseEvent, EMouseEvent::LDblClick>;
using CInstMouseRDblClick = CInstOfKind<CInstMouseEvent, EMouseEvent::RDblClick>;
using CInstMouseMove = CInstOfKind<CInstMouseEvent, EMouseEvent::Move>;
