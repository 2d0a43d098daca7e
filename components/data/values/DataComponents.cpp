/*
 * Implements four editable value fields holding a float, an integer, a boolean and a string, each
 * in m_value with m_text as its written form. CInstEditBase drives them through hooks: ReadInput,
 * ReadPanel and ParseText bring a value in, and FormatText renews the text after a load, pull,
 * trigger or drag step. The two number types share CInstDragEdit, where OnMouse starts a drag with
 * BeginDrag and DragStep asks the type for a step, then moves from the value remembered at the
 * start. Values leave through SendValue, which records the call id before the trigger goes out.
 */
#include "components/data/values/DataComponents.h"

#include <algorithm>
#include <cmath>

#include "components/data/values/InstRef.h"
#include "components/data/values/NamedString.h"
#include "components/shared/ParentView.h"
#include "components/shared/TextForms.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/links/ConnIn.h"
#include "model/links/Conversions.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Archive.h"
#include "platform/Numbers.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/Window.h"
#include "symbols/Symbol.h"

namespace {

const float kDefaultEditWidth = 10.0f;
const float kBooleanEditWidth = 6.0f;
const int kPanelResource = 184;
const int kBooleanPanelResource = 187;

const gdip::ARGB kHandleDark = 0xFF808080;
const gdip::ARGB kHandleLight = 0xFFE7E7E7;
const gdip::ARGB kArrowColour = 0xFF404040;
const gdip::ARGB kUpHighlight = 0xFFFFFFFF;
const gdip::ARGB kDownHighlight = 0xFFE1E1E1;

const float kMaxWholeStep = 100000.0f;
const float kMaxStepDivisor = 1000000.0f;

// Dragging with the mouse held: the pointer is the window's until the button goes up.
bool KeyDown(int vk)
{
    return gui::GetKeyState(vk) < 0;
}

CSchematicWndFace* WindowOf(CInstCustom* component)
{
    CSynth* engine = component->GetTopLevel();
    return engine ? engine->m_pSchematicWnd : nullptr;
}

}  // namespace

// ----- the drag handle of "Int" and "Float" -----

CRect CInstDragEdit::HandleRect() const
{
    const CSymbolArea* area = EditArea();
    if (!area)
        return CRect(0, 0, 0, 0);
    float z = 1.0f, ox = 0.0f, oy = 0.0f;
    ParentModuleView(this, z, ox, oy);
    const float fieldTop = z * float(m_y + area->y);
    // With zoom 8, a field starting at square 12 and a width of 10, right is int(96 + 80 - 0.5) =
    // 175 and left is 175 - 8 = 167. OpenEditWindow shortens its box by one square with the same
    // rounding, so box and handle meet without overlapping.
    const int right = int(z * float(m_x + area->x) + z * m_editWidth + 0.5f - 1.0f);
    const int left = right - int(z + 0.5f);
    const int top = int(fieldTop + 1.5f);
    const int bottom = int(fieldTop + z * float(area->height) + 0.5f - 1.0f);
    return CRect(left, top, right, bottom);
}

int CInstDragEdit::HitDragHandle(int px, int py)
{
    return EditArea() && HandleRect().PtInRect(CPoint(px, py)) ? 0 : 1;
}

void CInstDragEdit::OnMouse(CMouseMsg* msg)
{
    if (!msg)
        return;
    switch (msg->m_kind) {
    case kMouseLeftDown: {
        CSynth* engine = GetTopLevel();
        // A press during a drag, or while the engine's capture is held, is dropped entirely:
        // neither a drag nor the edit box starts.
        if (m_dragging || (engine && engine->m_pMouseCapture))
            return;
        float z = 1.0f, ox = 0.0f, oy = 0.0f;
        ParentModuleView(this, z, ox, oy);
        // HitDragHandle answers 0 for a hit, hence the negation; it wants pixels, so the grid
        // position is multiplied by the zoom.
        if (!HitDragHandle(int(msg->m_x * z), int(msg->m_y * z))) {
            if (engine)
                engine->CaptureMouse();
            BeginDrag(msg->m_x, msg->m_y);
        } else {
            CInstEditBase::OnMouse(msg);
        }
        break;
    }
    case kMouseCapturedMove:
        if (m_dragging)
            DragStep(msg->m_x, msg->m_y, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT));
        break;
    case kMouseCaptureReleased:
        if (m_dragging) {
            // Cleared before the last step, so that the redraw it asks for paints the arrow in its
            // idle colour.
            m_dragging = 0;
            gui::Window::ReleaseCapture();
            DragStep(msg->m_x, msg->m_y, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT));
        }
        break;
    default:
        break;
    }
}

// Start value and pointer stay fixed for the whole drag. Because the step begins at 0, a drag made
// with Shift held from the beginning leaves the value unchanged.
void CInstDragEdit::BeginDrag(float x, float y)
{
    m_dragging = 1;
    m_dragStep = 0.0f;
    RememberStartValue();
    m_startY = y;
    m_startX = x;
}

// The value is rebuilt from the start value each time, so rounding does not add up over many
// moves, and bringing the pointer back to its first height restores the start. Distances are
// measured in screen pixels, so a drag feels the same at any zoom.
void CInstDragEdit::DragStep(float x, float y, bool ctrl, bool shift)
{
    float z = 1.0f, ox = 0.0f, oy = 0.0f;
    ParentModuleView(this, z, ox, oy);
    // Distances in units of 8 pixels.
    const float dx = (x - m_startX) * z * 0.125f;
    const float dy = (y - m_startY) * z * 0.125f;
    const float step = shift ? m_dragStep : StepFor(dx, dy, ctrl);
    m_dragStep = step;
    MoveFromStart(step, dy);
    FormatText();
    RedrawIfShown();
    const int callId = NewCallId();
    // SendValue comes first because it stores the id as the last trigger; if the panel answers
    // with that same id, OnPropertiesChanged drops it as an echo.
    SendValue(callId);
    MirrorToPanel(callId);
    RefreshNavigator();
}

void CInstDragEdit::DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale)
{
    CInstEditBase::DrawSnapped(graphics, px, py, scale);
    if (!EditArea() || scale == 0.0f)
        return;
    // The field's last square, relative to the drawing position (one square above + 1).
    const float left = (float(px) / scale + m_editWidth) * scale;
    // These offsets agree with HandleRect for an edit area at x 1, y 0 and two squares high. The
    // added square undoes the one that Draw takes off m_y.
    const float top = (float(py) / scale + 1.0f) * scale;
    const float width = scale, h = 2.0f * scale;
    const gdip::RectF handle(left, top, width, h);
    gdip::LinearGradientBrush fill(handle, gdip::Color(kHandleDark), gdip::Color(kHandleLight), 270.0f);
    graphics->FillRectangle(&fill, handle);
    gdip::Pen pen(gdip::Color(kHandleDark), 0.125f * scale);
    graphics->DrawRectangle(&pen, handle);

    const gdip::ARGB arrow = m_dragging ? DragColour() : kArrowColour;
    // At 5 pixels per square or less the heads are left out and the shaft runs to where their tips
    // would be: at scale 4 the inset is 0.8, not 1.6.
    const bool heads = scale > 5.0f;
    const float inset = heads ? 0.2f * h : 0.1f * h;
    const float cx = left + 0.5f * width;
    pen.SetColor(gdip::Color(arrow));
    graphics->DrawLine(&pen, cx, top + inset, cx, top + h - inset);
    if (!heads)
        return;
    gdip::Pen head(gdip::Color(kUpHighlight), 0.3f * scale);
    head.SetEndCap(gdip::LineCapArrowAnchor);
    graphics->DrawLine(&head, cx - 1.0f, top + 0.2f * h, cx - 1.0f, top + 0.1f * h);
    head.SetColor(gdip::Color(arrow));
    graphics->DrawLine(&head, cx, top + 0.2f * h, cx, top + 0.1f * h);
    head.SetColor(gdip::Color(kDownHighlight));
    graphics->DrawLine(&head, cx - 1.0f, top + h - 0.2f * h, cx - 1.0f, top + h - 0.1f * h);
    head.SetColor(gdip::Color(arrow));
    graphics->DrawLine(&head, cx, top + h - 0.2f * h, cx, top + h - 0.1f * h);
}

// ----- Float -----

CInstFloat::CInstFloat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDragEdit(engine, parent, symbol, x, y, kDefaultEditWidth, "", kPanelResource)
{
}

// The base part is read first because SaveBinData writes it first. The text is not in the record,
// so it is rebuilt from the value.
void CInstFloat::LoadBinData(CArchive& ar, int version)
{
    CInstEditBase::LoadBinData(ar, version);
    ar >> m_value;
    FormatText();
}

void CInstFloat::SaveBinData(CArchive& ar)
{
    CInstEditBase::SaveBinData(ar);
    ar << m_value;
}

// Consecutive requests with one id read the input at most once, so several links asking together
// get the same value.
float CInstFloat::R2L_GetFloat(int callId, short)
{
    PullOnRequest(callId);
    return m_value;
}

void CInstFloat::ReadInput(int callId)
{
    if (CConnIn* in = GetInput(0))
        m_value = in->GetFloat(callId);
}

void CInstFloat::ReadPanel(int callId)
{
    m_value = m_pProperties->GetFloat(callId);
}

void CInstFloat::FormatText()
{
    m_text = FloatToString(m_value);
}

void CInstFloat::ParseText()
{
    m_value = float(Atof(m_text));
}

float CInstFloat::StepFor(float dx, float dy, bool ctrl) const
{
    if (std::fabs(dy) <= 1.0f)
        return 0.0f;
    if (ctrl) {
        // Integer division makes the step grow tenfold every 4 units: dx 9.5 gives 9 / 4 = 2 and a
        // step of 100, while anything below 4 gives 1.
        if (dx > 0.0f)
            return std::min(std::pow(10.0f, float(TruncateToInt(dx) / 4)), kMaxWholeStep);
        if (dx == 0.0f)
            return 1.0f;
        // To the left the same staircase is used as a divisor: dx -9.5 gives 100 and so a step of
        // 0.01. The limit keeps the step from falling below 0.000001.
        return 1.0f / std::min(std::pow(10.0f, float(-(TruncateToInt(dx) / 4))), kMaxStepDivisor);
    }
    // Without Ctrl the step to the right is the distance itself, so dx 2 with dy -3 raises the
    // value by 6. To the left it shrinks smoothly, dx -10 giving 0.1.
    if (dx > 0.0f)
        return dx;
    if (dx == 0.0f)
        return 0.0f;
    return 1.0f / std::pow(10.0f, std::fabs(dx) * 0.1f);
}

void CInstFloat::MoveFromStart(float step, float dy)
{
    m_value = m_startValue - step * float(TruncateToInt(dy));
}

// ----- Int -----

CInstInt::CInstInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDragEdit(engine, parent, symbol, x, y, kDefaultEditWidth, "", kPanelResource)
{
}

void CInstInt::LoadBinData(CArchive& ar, int version)
{
    CInstEditBase::LoadBinData(ar, version);
    ar >> m_value;
    FormatText();
}

void CInstInt::SaveBinData(CArchive& ar)
{
    CInstEditBase::SaveBinData(ar);
    ar << m_value;
}

int CInstInt::R2L_GetInt(int callId, short)
{
    PullOnRequest(callId);
    return m_value;
}

void CInstInt::ReadInput(int callId)
{
    if (CConnIn* in = GetInput(0))
        m_value = in->GetInt(callId);
}

void CInstInt::ReadPanel(int callId)
{
    m_value = m_pProperties->GetInt(callId);
}

void CInstInt::FormatText()
{
    m_text = FormatString("%d", m_value);
}

void CInstInt::ParseText()
{
    m_value = Atoi(m_text);
}

// Whole numbers have no step below 1, so a pointer left of the start gives 1. At dx 9 Ctrl yields
// 100, from the integer quotient 2, while a plain drag yields 10 to the power 2.25, about 178.
float CInstInt::StepFor(float dx, float dy, bool ctrl) const
{
    if (std::fabs(dy) <= 1.0f)
        return 0.0f;
    if (dx <= 0.0f)
        return 1.0f;
    const float step = ctrl ? std::pow(10.0f, float(TruncateToInt(dx) / 4)) : std::pow(10.0f, dx / 4.0f);
    return std::min(step, kMaxWholeStep);
}

void CInstInt::MoveFromStart(float step, float dy)
{
    // The difference is formed in 64 bits, since a start value near either end of the int range
    // could overflow before the limits apply.
    const long long moved = (long long)m_startValue - TruncateToInt(step * float(TruncateToInt(dy)) - 0.5f);
    // Held within the int range: a long drag must not wrap round to the other end.
    m_value = int(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, moved)));
}

// ----- Boolean -----

CInstBoolean::CInstBoolean(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstEditBase(engine, parent, symbol, x, y, kBooleanEditWidth, "False", kBooleanPanelResource)
{
}

void CInstBoolean::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown)
        return;
    const CString oldText = m_text;
    m_value = m_value ? 0 : 1;
    FormatText();
    const int callId = NewCallId();
    SendValue(callId);
    MirrorToPanel(callId);
    if (CSchematicWndFace* window = WindowOf(this)) {
        // While m_suppress is set, OnValueEdited parses but sends nothing, so a text set on this
        // component during the notification does not send the value a second time.
        m_suppress = 1;
        CEditNotify::Send(window, window->GetEditParent(), kEditNotifyDataBox, this, oldText, m_text, false, false);
        m_suppress = 0;
    }
    RedrawIfShown();
}

void CInstBoolean::LoadBinData(CArchive& ar, int version)
{
    CInstEditBase::LoadBinData(ar, version);
    BYTE value = 0;
    ar >> value;
    m_value = value ? 1 : 0;
    FormatText();
}

void CInstBoolean::SaveBinData(CArchive& ar)
{
    CInstEditBase::SaveBinData(ar);
    ar << m_value;
}

bool CInstBoolean::R2L_GetBoolean(int callId, short)
{
    PullOnRequest(callId);
    return m_value != 0;
}

void CInstBoolean::ReadInput(int callId)
{
    if (CConnIn* in = GetInput(0))
        m_value = in->GetBoolean(callId) ? 1 : 0;
}

void CInstBoolean::ReadPanel(int callId)
{
    m_value = m_pProperties->GetBoolean(callId) ? 1 : 0;
}

void CInstBoolean::FormatText()
{
    m_text = m_value ? "True" : "False";
}

void CInstBoolean::ParseText()
{
    m_value = m_text == "True" ? 1 : 0;
}

// ----- String -----

CInstString::CInstString(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstEditBase(engine, parent, symbol, x, y, kDefaultEditWidth, "", kPanelResource)
{
}

void CInstString::LoadBinData(CArchive& ar, int version)
{
    CInstEditBase::LoadBinData(ar, version);
    ar >> m_value;
    FormatText();
}

void CInstString::SaveBinData(CArchive& ar)
{
    CInstEditBase::SaveBinData(ar);
    ar << m_value;
}

CString CInstString::R2L_GetString(int callId, short, CInstCustom* context)
{
    // A Ref is answered before any pull, so the input and the request id stay untouched. A null
    // context fails the cast and falls through to the component's own value.
    if (CInstRef* ref = dynamic_cast<CInstRef*>(context)) {
        CNamedString* item = ref->GetItem(ref->m_baseIndex + m_listIndex);
        return item ? item->GetName() : CString("null");
    }
    PullOnRequest(callId);
    return m_value;
}

gdip::RectF* CInstString::R2L_GetArea(int callId, short i)
{
    m_area = ParseAreaString(R2L_GetString(callId, i, nullptr));
    return &m_area;
}

DWORD* CInstString::R2L_GetColor(int callId, short i)
{
    m_colour = ParseColourString(R2L_GetString(callId, i, nullptr));
    return &m_colour;
}

gdip::Pen* CInstString::R2L_GetPen(int callId, float scale, short i)
{
    // The pen is given m_colour, which is opaque black until R2L_GetColor first replaces it. The
    // assignment destroys the pen handed out before, so callers must not keep that pointer.
    m_pPen = ParsePenString(R2L_GetString(callId, i, nullptr), scale, m_colour);
    return m_pPen.get();
}

gdip::Font* CInstString::R2L_GetFont(int callId, float scale, short i)
{
    m_pFont = ParseFontString(R2L_GetString(callId, i, nullptr), scale);
    return m_pFont.get();
}

gdip::StringFormat* CInstString::R2L_GetStringFormat(int callId, short i)
{
    m_pFormat = ParseTextFormatString(R2L_GetString(callId, i, nullptr));
    return m_pFormat.get();
}

void CInstString::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short)
{
    CString text;
    // Value and text are set together, which keeps them equal without FormatText. A message that
    // has no text form leaves both alone, and the old value is sent.
    if (MidiEventText(status, channel, data1, data2, &text)) {
        m_value = text;
        m_text = text;
    }
    // The message's id becomes the last trigger's, so that a request with it answers the new
    // text instead of pulling input 0 (whose String links know nothing of the message).
    SendValue(callId);
    RedrawIfShown();
}

void CInstString::ReadInput(int callId)
{
    if (CConnIn* in = GetInput(0))
        m_value = in->GetString(callId);
}

void CInstString::ReadPanel(int callId)
{
    m_value = m_pProperties->GetString(callId);
}
