// The drag, cursor and key components of a front panel.
//
//   "Mouse Drag" (55)           Mouse -> Float X, Float Y, Boolean Dragging
//   "Mouse DragA" (102)         Mouse -> Float X, Float Y (absolute: panel, not Module GUI)
//   "X Drag Accumulate" (110)   Mouse, min, max, scale, set, Hide Cursor
//                               -> Float value, Trigger before change, After Change,
//                                  After Drag, Boolean Dragging
//   "Y Drag Accumulate" (108)   the same along y
//   "XY Drag Accumulate" (111)  Mouse, minX, maxX, scaleX, setX, minY, maxY, scaleY, setY,
//                               Hide Cursor -> Float X, Float Y, Value Changed,
//                               After Change, After Drag, Boolean Dragging
//   "Show Cursor" (329)         Boolean Show, Boolean Hold
//   "Is Key Pressed" (253)      String key -> Boolean
//
// A drag runs from a left press (kind 0) to the left release while the window holds the
// mouse (kind 2); the moves between are the captured moves (kind 4), which reach the
// component along the capture route that its R2L_SetCapture set (see MouseComponents.h). A
// drag starts only while the engine has no capture owner (CSynth::m_pMouseCapture).
//
// Positions are grid squares; "Change Per Pixel" is value per grid square of pointer travel
// (the name is the symbol's). Screen points (the held cursor point) are screen pixels.
//
// Threads: GUI thread only; no locks. The cursor calls go straight to the window layer.
#pragma once

#include "components/shared/InstOfKind.h"
#include "gui_base/MouseMsg.h"
#include "model/InstCustom.h"
#include "platform/Geometry.h"

// "Mouse Drag": the pointer position (message x, y) while the left button is held after a
// press that reached it. It sets the capture route and takes the window's capture at the
// press; the stored position is 0, 0 until the first captured move.
class CInstMouseDrag : public CInstCustom {
public:
    CInstMouseDrag(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // Output 0 x, 1 y; any other 0.
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    // Output 2: dragging.
    bool R2L_GetBoolean(int callId, short i) override;

private:
    BYTE m_dragging = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    CInstCustom* m_pDragRoot = nullptr;  // compared for "a drag runs", never followed
};

// "Mouse DragA": the absolute pointer position (before any Module GUI offset) during a drag.
// It sets no capture route of its own: captured moves reach it only along a route another
// component set. Each move also asks for a redraw of the panel.
class CInstMouseDragA : public CInstCustom {
public:
    CInstMouseDragA(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
    CInstCustom* m_pDragRoot = nullptr;
};

// The three Drag Accumulate components: pointer travel times "Change Per Pixel", added to the
// value the drag started from, clamped to [min, max] (min wins when the limits are reversed).
// The limits, the scale and the hide flag are read again at each move; a new scale re-bases
// the drag where it is, so the value never jumps.
//
// With "Hide Cursor" on, the cursor is hidden at the press and put back to the press point
// on the dragged axis after every move, so a drag never runs out of screen; the value then
// accumulates unclamped behind the output, and coming back first undoes what went past a
// limit. At the release the cursor shows again at the press point.
//
// The component is the engine's capture owner for the whole drag. The current value(s) are
// saved with the component; "set" inputs (a repeated call id is dropped) put a value in at
// any time, clamped, without touching a running drag's start.
//
// One class, the axes chosen by the kind: X (the pointer's x), Y (its y) or XY (both, each
// with its own pins, a Value Changed output and one last call id per set input).
enum class EDragAxes : BYTE { X, Y, XY };

class CInstDragAccumulate : public CInstCustom {
public:
    CInstDragAccumulate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EDragAxes axes);
    // Deleted during a drag (an edit, closing the document): the engine's capture owner is
    // let go and a hidden cursor shown again, so nothing points at the component afterwards.
    ~CInstDragAccumulate() override;

    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    void L2R_TriggerId(int callId, short i) override;
    // The current value of each axis on its output, truncated for Int; else 0.
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    // The Dragging output: whether a drag runs.
    bool R2L_GetBoolean(int callId, short i) override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // The held cursor point of a running hidden drag, screen pixels.
    CPoint GetHeldPoint() const { return m_held; }
    // The component's EndDrag (the window letting go of a capture) keeps its name beside the
    // mouse's end of a drag below.
    using CInstCustom::EndDrag;

private:
    // One dragged axis: which coordinate of the pointer it follows, its pins and its state.
    struct SAxis {
        bool vertical;
        int minInput, maxInput, scaleInput, setInput, valueOutput;
        float startValue = 0.0f;
        float current = 0.0f;
        float startPointer = 0.0f;
        float scale = 0.0f;  // in force
        float lastPointer = 0.0f;
        int lastSetCallId = -1;
    };

    // callId: the message's, carried by the Dragging trigger.
    void StartDrag(CMouseMsg* msg, int callId);
    void MoveDrag(CMouseMsg* msg);
    void EndDrag(CMouseMsg* msg, int callId);
    // "set": the limits and the value read with new call ids, the value clamped becomes the
    // current one; the value output (XY: then Value Changed) fires with the caller's id.
    void SetFromInput(SAxis& axis, int callId);
    static float Coordinate(const SAxis& axis, const CMouseMsg* msg) { return axis.vertical ? msg->m_y : msg->m_x; }

    SAxis m_axes[2];
    int m_axisCount;
    int m_hideInput;
    int m_changedOutput;  // then After Change, After Drag, Dragging
    bool m_setFiresChanged;
    // X and Y share one last call id for all inputs; XY keeps one per set input.
    bool m_sharedSetCallId;

    CPoint m_held;
    CInstCustom* m_pDragRoot = nullptr;
    BYTE m_dragging = 0;
    BYTE m_cursorHidden = 0;
};

// The factory's classes.
using CInstXDragAccumulate = CInstOfKind<CInstDragAccumulate, EDragAxes::X>;
using CInstYDragAccumulate = CInstOfKind<CInstDragAccumulate, EDragAxes::Y>;
using CInstXYDragAccumulate = CInstOfKind<CInstDragAccumulate, EDragAxes::XY>;

// "Show Cursor": hides and shows the pointer as input 0 (the OR of its links) says, on each
// trigger. Whether the cursor is hidden is one flag for the whole process, shared by every
// "Show Cursor" (each one made sets it back to shown), so two of them never count the
// display counter twice. With Hold on at hiding, showing puts the pointer back where it was
// hidden. Unlinking input 0 while hidden shows the cursor again.
class CInstShowCursor : public CInstCustom {
public:
    CInstShowCursor(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
    void InputLinksChanged(short i) override;

    // The process-wide flag: the cursor is shown.
    static bool CursorShown();

private:
    CPoint m_held;
    BYTE m_holdActive = 0;
};

// "Is Key Pressed": whether a key is down now, as the window layer tracks it. The text of
// input 0 names the key: a leading decimal number is a virtual-key code; otherwise a text
// containing CTRL, CONTROL, SHIFT or ALT (any case) names that key; otherwise its first
// character names the key that types it with Shift held (letters; a digit answers false).
// A trigger on the input only announces a change downstream (caller's call id).
class CInstIsKeyPressed : public CInstCustom {
public:
    CInstIsKeyPressed(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
    bool R2L_GetBoolean(int callId, short i) override;

    // The virtual-key code that the text names; 0 or less for none.
    static int KeyCodeOf(const CString& text);
};
