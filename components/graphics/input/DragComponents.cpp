/*
 * Turns left-button drags, triggers and text into values that other components read, and lets a
 * trigger hide or show the cursor. Messages and triggers come in through the L2R methods, which
 * store the new state and then announce it with SendFromOutput; receivers then call the R2L
 * getters, so state has to be stored before its output fires. A drag goes through three message
 * kinds in order: a left press takes the capture, captured moves update the values, and the
 * captured release ends it. m_pDragRoot marks a running drag, and moves that arrive without it are
 * ignored.
 */
#include "components/graphics/input/DragComponents.h"

#include <algorithm>
#include <cstdlib>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "platform/Archive.h"
#include "platform/window/PointerKeys.h"
#include "platform/window/Window.h"

namespace {

// A drag may start only while no component owns the mouse.
bool CaptureFree(CSynth* engine)
{
    // Without an engine there is no owner to respect, so null counts as free; callers must still
    // test the engine before they use it.
    return !engine || !engine->m_pMouseCapture;
}

}  // namespace

// ----- Mouse Drag -----

CInstMouseDrag::CInstMouseDrag(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

void CInstMouseDrag::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    CSynth* engine = GetTopLevel();
    CConnIn* in = GetInput(0);
    if (msg->m_kind == kMouseLeftDown && !m_dragging && CaptureFree(engine)) {
        if (engine)
            engine->CaptureMouse();
        m_pDragRoot = msg->m_pRoot;
        if (in)
            in->R2L_SetCapture(NewCallId());
        // The press stores no position: Dragging turns true while X and Y still answer the values
        // of the previous drag, until the first captured move.
        m_dragging = 1;
        SendFromOutput(this, 2, callId);
    } else if (msg->m_kind == kMouseCapturedMove && m_pDragRoot) {
        // Both coordinates are stored before either output fires, so a receiver of X that also
        // reads Y gets the point of the same move.
        m_x = msg->m_x;
        m_y = msg->m_y;
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 1, NewCallId());
    } else if (msg->m_kind == kMouseCaptureReleased) {
        gui::Window::ReleaseCapture();
        m_pDragRoot = nullptr;
        if (in)
            in->R2L_ReleaseCapture(NewCallId());
        m_dragging = 0;
        SendFromOutput(this, 2, callId);
    }
}

float CInstMouseDrag::R2L_GetFloat(int callId, short i)
{
    return i == 0 ? m_x : i == 1 ? m_y : 0.0f;
}

int CInstMouseDrag::R2L_GetInt(int callId, short i)
{
    // The cast truncates toward zero: 2.9 answers 2 and -2.9 answers -2.
    return int(R2L_GetFloat(callId, i));
}

bool CInstMouseDrag::R2L_GetBoolean(int callId, short i)
{
    return i == 2 && m_dragging;
}

// ----- Mouse DragA -----

CInstMouseDragA::CInstMouseDragA(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

void CInstMouseDragA::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    CSynth* engine = GetTopLevel();
    if (msg->m_kind == kMouseLeftDown && CaptureFree(engine)) {
        if (engine)
            engine->CaptureMouse();
        m_pDragRoot = msg->m_pRoot;
    } else if (msg->m_kind == kMouseCapturedMove && m_pDragRoot) {
        m_x = msg->m_panelX;
        m_y = msg->m_panelY;
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 1, NewCallId());
        // The redraw request goes back up through input 0, after both outputs have announced the
        // new position.
        if (CConnIn* in = GetInput(0))
            in->R2L_Invalidate(NewCallId());
    } else if (msg->m_kind == kMouseCaptureReleased) {
        // Clearing the root is what stops later captured moves from changing the position until
        // the next press.
        m_pDragRoot = nullptr;
    }
}

float CInstMouseDragA::R2L_GetFloat(int callId, short i)
{
    return i == 0 ? m_x : i == 1 ? m_y : 0.0f;
}

int CInstMouseDragA::R2L_GetInt(int callId, short i)
{
    return int(R2L_GetFloat(callId, i));
}

// ----- Drag Accumulate -----

namespace {

// The pins of one axis.
struct SAxisPins {
    bool vertical;  // follows the pointer's y
    int minInput, maxInput, scaleInput, setInput, valueOutput;
};

// What each kind drags, in the order of EDragAxes; the outputs and the hide input follow the
// kind's symbol.
struct SDragLayout {
    int axisCount;
    SAxisPins axes[2];
    int hideInput;
    int changedOutput;
    bool setFiresChanged;
};

// The constructor indexes this table with the enum value, so a new kind needs its row at the same
// place. In the XY row x uses inputs 1 to 4 and output 0, y uses inputs 5 to 8 and output 1, and
// changedOutput 2 puts After Change at 3, After Drag at 4 and Dragging at 5.
const SDragLayout kDragLayouts[] = {
    {1, {{false, 1, 2, 3, 4, 0}}, 5, 1, false},
    {1, {{true, 1, 2, 3, 4, 0}}, 5, 1, false},
    {2, {{false, 1, 2, 3, 4, 0}, {true, 5, 6, 7, 8, 1}}, 9, 2, true},
};

}  // namespace

// Copies the kind's row into the members, so that the other methods need no test of the kind. For
// X and Y the pins of m_axes[1] stay unset, so loops over the axes must stop at m_axisCount.
CInstDragAccumulate::CInstDragAccumulate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                         EDragAxes axes)
    : CInstCustom(engine, parent, symbol, x, y)
{
    const SDragLayout& layout = kDragLayouts[int(axes)];
    m_axisCount = layout.axisCount;
    m_hideInput = layout.hideInput;
    m_changedOutput = layout.changedOutput;
    m_setFiresChanged = layout.setFiresChanged;
    m_sharedSetCallId = layout.axisCount == 1;
    for (int a = 0; a < layout.axisCount; ++a) {
        const SAxisPins& pins = layout.axes[a];
        m_axes[a].vertical = pins.vertical;
        m_axes[a].minInput = pins.minInput;
        m_axes[a].maxInput = pins.maxInput;
        m_axes[a].scaleInput = pins.scaleInput;
        m_axes[a].setInput = pins.setInput;
        m_axes[a].valueOutput = pins.valueOutput;
    }
}

CInstDragAccumulate::~CInstDragAccumulate()
{
    CSynth* engine = GetTopLevel();
    // Another component may own the capture by now, so the owner is cleared just when it is this
    // one.
    if (engine && engine->m_pMouseCapture == this)
        engine->m_pMouseCapture = nullptr;
    // Matches the one hide of StartDrag; EndDrag zeroes the flag after its own show, so the cursor
    // is not shown twice for one hide.
    if (m_cursorHidden)
        gui::ShowCursor(true);
}

void CInstDragAccumulate::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (msg->m_kind == kMouseLeftDown && !m_dragging && CaptureFree(GetTopLevel()))
        StartDrag(msg, callId);
    else if (msg->m_kind == kMouseCapturedMove && m_pDragRoot)
        MoveDrag(msg);
    else if (msg->m_kind == kMouseCaptureReleased && m_pDragRoot)
        EndDrag(msg, callId);
}

void CInstDragAccumulate::StartDrag(CMouseMsg* msg, int callId)
{
    CSynth* engine = GetTopLevel();
    if (engine) {
        engine->CaptureMouse();
        engine->m_pMouseCapture = this;
    }
    m_pDragRoot = msg->m_pRoot;
    for (int a = 0; a < m_axisCount; ++a) {
        SAxis& axis = m_axes[a];
        // A move computes startValue + (pointer - startPointer) * scale. With a start value of 10,
        // a scale of 0.5 and the pointer going from 4 to 10, that gives 10 + 6 * 0.5 = 13.
        axis.startValue = axis.current;
        axis.lastPointer = Coordinate(axis, msg);
    }
    for (int a = 0; a < m_axisCount; ++a)
        m_axes[a].scale = InputFloat(this, m_axes[a].scaleInput, NewCallId());
    for (int a = 0; a < m_axisCount; ++a)
        m_axes[a].startPointer = Coordinate(m_axes[a], msg);
    if (CConnIn* in = GetInput(0))
        in->R2L_SetCapture(NewCallId());
    m_dragging = 1;
    SendFromOutput(this, m_changedOutput + 3, callId);
    gui::GetCursorPos(&m_held);
    // The hide input is read here once per drag. MoveDrag and EndDrag look at m_cursorHidden, so a
    // change of the input during the drag takes effect at the next press. The held point is taken
    // before this, while the pointer is still at the press.
    m_cursorHidden = InputBoolean(this, m_hideInput, NewCallId()) ? 1 : 0;
    if (m_cursorHidden)
        gui::ShowCursor(false);
}

// Works in phases over all axes: read the inputs, measure the pointer, fire the trigger before the
// change, compute, pin the pointer, clamp, fire the outputs. The limits are kept in locals, so a
// limit that a receiver of the first trigger changes counts from the next move on.
void CInstDragAccumulate::MoveDrag(CMouseMsg* msg)
{
    float low[2], high[2], delta[2];
    for (int a = 0; a < m_axisCount; ++a) {
        SAxis& axis = m_axes[a];
        low[a] = InputFloat(this, axis.minInput, NewCallId());
        high[a] = InputFloat(this, axis.maxInput, NewCallId());
        const float scale = InputFloat(this, axis.scaleInput, NewCallId());
        // Example with a visible cursor: a drag from value 50 at pointer 10 stands at 70 at
        // pointer 30 with scale 1. If the scale becomes 0.1 and the pointer goes to 40, the value
        // is 70 + 10 * 0.1 = 71; without the new base it would fall to 50 + 30 * 0.1 = 53.
        if (scale != axis.scale) {
            // Go on from where the drag is, at the new rate.
            axis.startPointer = axis.lastPointer;
            axis.startValue = axis.current;
            axis.scale = scale;
        }
    }
    for (int a = 0; a < m_axisCount; ++a) {
        SAxis& axis = m_axes[a];
        axis.lastPointer = Coordinate(axis, msg);
        delta[a] = axis.lastPointer - axis.startPointer;
    }
    // Receivers of this trigger still read the value before the change.
    SendFromOutput(this, m_changedOutput, NewCallId());
    for (int a = 0; a < m_axisCount; ++a)
        m_axes[a].current = delta[a] * m_axes[a].scale + m_axes[a].startValue;
    if (m_cursorHidden) {
        // Pin the pointer on each moved axis (y before x): the next move measures from the
        // start pointer again, so the value keeps accumulating while the pointer stays put.
        for (int a = m_axisCount - 1; a >= 0; --a) {
            SAxis& axis = m_axes[a];
            if (delta[a] == 0.0f)
                continue;
            CPoint now;
            // Read anew for each axis, so that the x step keeps the y that the y step has just put
            // back.
            gui::GetCursorPos(&now);
            // Taken before the clamp below. With a maximum of 100, a start value of 95 and 10
            // more, 105 is kept and 100 is shown; moving back by 3 gives 102, still shown as 100,
            // and a further 5 gives 97.
            axis.startValue = axis.current;
            if (axis.vertical)
                gui::SetCursorPos(now.x, m_held.y);
            else
                gui::SetCursorPos(m_held.x, now.y);
        }
    }
    // The maximum is applied first and the minimum last: with reversed limits, low 10 and high 0,
    // a value of 5 becomes 0 and then 10. All axes are clamped before an output fires, so
    // receivers do not see the unclamped value.
    for (int a = 0; a < m_axisCount; ++a)
        m_axes[a].current = std::max(std::min(m_axes[a].current, high[a]), low[a]);
    for (int a = 0; a < m_axisCount; ++a)
        SendFromOutput(this, m_axes[a].valueOutput, NewCallId());
    SendFromOutput(this, m_changedOutput + 1, NewCallId());
    msg->m_bHandled = 1;
}

// The release point is not used: the value stays that of the last move, and a click without a move
// still fires the whole series of outputs. The root is cleared first, so a captured move that
// comes in while the outputs fire is ignored, while m_dragging still blocks a new drag and answers
// true to receivers of After Drag.
void CInstDragAccumulate::EndDrag(CMouseMsg* msg, int callId)
{
    m_pDragRoot = nullptr;
    if (CSynth* engine = GetTopLevel())
        engine->m_pMouseCapture = nullptr;
    gui::Window::ReleaseCapture();
    if (CConnIn* in = GetInput(0))
        in->R2L_ReleaseCapture(NewCallId());
    SendFromOutput(this, m_changedOutput, NewCallId());
    for (int a = 0; a < m_axisCount; ++a)
        SendFromOutput(this, m_axes[a].valueOutput, NewCallId());
    SendFromOutput(this, m_changedOutput + 1, NewCallId());
    SendFromOutput(this, m_changedOutput + 2, NewCallId());
    msg->m_bHandled = 1;
    m_dragging = 0;
    SendFromOutput(this, m_changedOutput + 3, callId);
    if (m_cursorHidden) {
        gui::ShowCursor(true);
        // Both coordinates go back to the press point, since a drag along one axis pins just that
        // axis and the pointer may have drifted along the other.
        gui::SetCursorPos(m_held.x, m_held.y);
        m_cursorHidden = 0;
    }
}

// Changes current but not startValue. During a drag the next move computes from startValue again,
// so a value set meanwhile lasts until then, unless that move also finds a new scale and takes
// current as its base.
void CInstDragAccumulate::SetFromInput(SAxis& axis, int callId)
{
    const float low = InputFloat(this, axis.minInput, NewCallId());
    const float high = InputFloat(this, axis.maxInput, NewCallId());
    const float value = InputFloat(this, axis.setInput, NewCallId());
    axis.current = std::max(std::min(value, high), low);
    SendFromOutput(this, axis.valueOutput, callId);
    if (m_setFiresChanged)
        SendFromOutput(this, m_changedOutput, callId);
}

void CInstDragAccumulate::L2R_TriggerId(int callId, short i)
{
    // With a shared id, a trigger on any input uses it up: after id 7 on the min input, a set with
    // id 7 is dropped. With one id per axis, set X and set Y can both act on id 7.
    if (m_sharedSetCallId) {
        SAxis& axis = m_axes[0];
        if (callId == axis.lastSetCallId)
            return;
        // Noted before SetFromInput fires its outputs with this same id, so a chain that leads
        // back to this component ends here instead of recursing.
        axis.lastSetCallId = callId;
        if (i == axis.setInput)
            SetFromInput(axis, callId);
        return;
    }
    for (int a = 0; a < m_axisCount; ++a) {
        SAxis& axis = m_axes[a];
        if (i != axis.setInput || callId == axis.lastSetCallId)
            continue;
        axis.lastSetCallId = callId;
        SetFromInput(axis, callId);
    }
}

float CInstDragAccumulate::R2L_GetFloat(int callId, short i)
{
    for (int a = 0; a < m_axisCount; ++a) {
        if (i == m_axes[a].valueOutput)
            return m_axes[a].current;
    }
    return 0.0f;
}

int CInstDragAccumulate::R2L_GetInt(int callId, short i)
{
    return int(R2L_GetFloat(callId, i));
}

bool CInstDragAccumulate::R2L_GetBoolean(int callId, short i)
{
    return i == m_changedOutput + 3 && m_dragging;
}

// Must read the same floats in the same order as SaveBinData writes them: one for X or Y, and x
// then y for XY. The value is taken as stored; the limits apply at the next move or set.
void CInstDragAccumulate::LoadBinData(CArchive& ar, int version)
{
    for (int a = 0; a < m_axisCount; ++a)
        ar >> m_axes[a].current;
}

void CInstDragAccumulate::SaveBinData(CArchive& ar)
{
    for (int a = 0; a < m_axisCount; ++a)
        ar << m_axes[a].current;
}

// ----- Show Cursor -----

namespace {

// One flag for the process: several "Show Cursor" components must not count the display
// counter twice.
BYTE g_cursorShown = 1;

}  // namespace

CInstShowCursor::CInstShowCursor(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    g_cursorShown = 1;
}

bool CInstShowCursor::CursorShown()
{
    return g_cursorShown != 0;
}

void CInstShowCursor::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    CConnIn* in = GetInput(0);
    const bool show = InputBoolean(this, 0, NewCallId());
    // An unlinked input brings a hidden cursor back whatever the input's value is, and leaves the
    // pointer where it is even if a point was held.
    if ((!in || in->GetLinkCount() == 0) && !g_cursorShown) {
        gui::ShowCursor(true);
        g_cursorShown = 1;
        return;
    }
    if (show) {
        // Leaving early when the flag already agrees keeps one show for one hide, however often
        // the trigger repeats.
        if (g_cursorShown)
            return;
        // The pointer is moved while still hidden, so it reappears at the held point instead of
        // visibly jumping there.
        if (m_holdActive)
            gui::SetCursorPos(m_held.x, m_held.y);
        gui::ShowCursor(true);
        g_cursorShown = 1;
        m_holdActive = 0;
    } else {
        if (!g_cursorShown)
            return;
        // Hold is read at the moment of hiding; changing it while the cursor is hidden does not
        // alter what the next show does.
        m_holdActive = InputBoolean(this, 1, NewCallId()) ? 1 : 0;
        if (m_holdActive)
            gui::GetCursorPos(&m_held);
        gui::ShowCursor(false);
        g_cursorShown = 0;
    }
}

void CInstShowCursor::InputLinksChanged(short i)
{
    // Linking triggers the input already; losing the last link must show the cursor too.
    CConnIn* in = GetInput(i);
    if (i == 0 && in && in->GetLinkCount() == 0)
        L2R_TriggerId(NewCallId(), 0);
}

// ----- Is Key Pressed -----

CInstIsKeyPressed::CInstIsKeyPressed(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// Key presses themselves fire nothing here: a receiver learns the state of the key when it asks
// R2L_GetBoolean.
void CInstIsKeyPressed::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}

// The tests run from the most to the least specific. "65" is taken as code 65, the A key, while
// "0" counts as no number and goes on to the character test.
int CInstIsKeyPressed::KeyCodeOf(const CString& text)
{
    const int number = atoi(text.c_str());
    if (number != 0)
        return number;
    if (text.IsEmpty())
        return 0;
    // Upper case serves the names and the character alike: "a" becomes A, for which VkKeyScan
    // typically gives 321, the Shift bit 256 plus key code 65, and taking off 256 leaves 65.
    CString upper = text;
    upper.MakeUpper();
    static const struct {
        const char* name;
        int vk;
    } kNamed[] = {{"CTRL", VK_CONTROL}, {"CONTROL", VK_CONTROL}, {"SHIFT", VK_SHIFT}, {"ALT", VK_MENU}};
    // The name may stand anywhere in the text and the table's order decides between several:
    // "ctrl+alt" answers VK_CONTROL.
    for (const auto& named : kNamed) {
        if (upper.Find(named.name) >= 0)
            return named.vk;
    }
    // The key that types the character with Shift held: an upper-case letter answers its
    // key; a character typed without Shift (a digit) or with no key answers 0 or less.
    return int(gui::VkKeyScan(upper[0])) - 256;
}

bool CInstIsKeyPressed::R2L_GetBoolean(int callId, short i)
{
    CConnIn* in = GetInput(0);
    const int vk = KeyCodeOf(in ? in->GetString(callId) : CString());
    // Codes of 0 or less mean no key and must not reach GetKeyState. Its high bit says that the
    // key is down; the low bit is the toggle state and is masked out.
    return vk > 0 && (gui::GetKeyState(vk) & 0x8000) != 0;
}
