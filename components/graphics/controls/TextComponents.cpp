/*
 * Two components hold a text and hand it to others on request: one draws it in a field and opens
 * an editor on a click, the other keeps a multi-line edit box on the schematic. In the first, new
 * texts pass through StoreText, which changes the text under a lock and leaves the editor to the
 * GUI thread; the typed requests (pen, font, area and so on) parse the current text afresh at each
 * call. A change is stored before the output is triggered, because receivers pull the text back
 * during the trigger. The second has no lock and ignores its box's change reports while it loads
 * stored text.
 */
#include "components/graphics/controls/TextComponents.h"

#include <algorithm>
#include <cmath>

#include "components/shared/ParentView.h"
#include "components/shared/TextForms.h"
#include "engine/Synth.h"
#include "gui_base/EditNotify.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"

namespace {

const gdip::ARGB kTextBodyColour = 0xFF006000;
const gdip::ARGB kShadowColour = 0x80808080;
const gdip::ARGB kFieldColour = 0xFFFFFFFF;
const gdip::ARGB kCaptionColour = 0x80FFFFFF;

// The text area's bounds in squares: never below one; never so wide or high that the
// output's one-byte offset would wrap (a damaged record must not scatter the connectors).
const float kMinSize = 1.0f;
// At this width the output offset is 252, which still fits in a byte; from 254 on it would wrap to
// 0.
const float kMaxSize = 250.0f;

float ClampSize(float size)
{
    if (!(size >= kMinSize))  // a NaN from a damaged record too
        return kMinSize;
    return std::min(size, kMaxSize);
}

const UINT kEditMLControlId = 1;

}  // namespace

// ===== "Text" =====

CInstText::CInstText(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_editor(this), m_preview(this)
{
}

CInstText::~CInstText() = default;

// ----- record -----

void CInstText::LoadBinData(CArchive& ar, int)
{
    // All three fields are read before any is taken, so a record that ends early changes nothing.
    float width = 0.0f, height = 0.0f;
    CString text;
    ar >> width >> height >> text;
    StoreText(text, true);
    // The record holds the size of the text area while SetEditWidth takes the outer size, hence
    // the 4 and 2 it subtracts again. Going through it also clamps the size and places the
    // outputs.
    SetEditWidth(width + 4.0f, height + 2.0f);
}

void CInstText::SaveBinData(CArchive& ar)
{
    ar << m_width << m_height << GetText();
}

// ----- link protocol -----

CString CInstText::GetText() const
{
    // The copy is made under the lock and the caller works on it without the lock, so parsing
    // never holds up a thread that stores a text.
    std::lock_guard<std::mutex> hold(m_textLock);
    return m_text;
}

CString CInstText::R2L_GetString(int, short, CInstCustom*)
{
    return GetText();
}

bool CInstText::R2L_GetBoolean(int, short)
{
    CString text = GetText();
    text.MakeUpper();
    // The whole text must match, in any case: "on" is true, while "1", " on" with a space and an
    // empty text are false.
    return text == "TRUE" || text == "YES" || text == "T" || text == "Y" || text == "ON";
}

gdip::RectF* CInstText::R2L_GetArea(int, short)
{
    // The result lives in the component, so the next area request overwrites what an earlier
    // caller still points to.
    m_area = ParseAreaString(GetText());
    return &m_area;
}

DWORD* CInstText::R2L_GetColor(int, short)
{
    m_colour = ParseColourString(GetText());
    return &m_colour;
}

gdip::Pen* CInstText::R2L_GetPen(int, float scale, short)
{
    // The component keeps the pen: the pointer is for immediate use, since the next request
    // replaces it, even one at another scale. Font and format work the same way.
    m_pPen = ParsePenString(GetText(), scale, m_colour);
    return m_pPen.get();
}

gdip::Font* CInstText::R2L_GetFont(int, float scale, short)
{
    m_pFont = ParseFontString(GetText(), scale);
    return m_pFont.get();
}

gdip::StringFormat* CInstText::R2L_GetStringFormat(int, short)
{
    m_pFormat = ParseTextFormatString(GetText());
    return m_pFormat.get();
}

void CInstText::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    CConnIn* in = GetInput(0);
    // The text is pulled under the id of the trigger that came in, and the same id goes on to the
    // output. Without an input the text becomes empty.
    StoreText(in ? in->GetString(callId) : CString(), true);
    SendOut(callId);
    RedrawIfShown();
}

void CInstText::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short)
{
    CString text;
    const bool known = MidiEventText(status, channel, data1, data2, &text);
    // While the editor is open a known event replaces the text, in the editor too, but sends no
    // trigger. With it closed a trigger goes out for an unknown event as well, with the text
    // unchanged. The flag is atomic because events can come from a MIDI thread.
    if (m_editorOpen.load()) {
        if (known)
            StoreText(text, true);
    } else {
        if (known)
            StoreText(text, true);
        SendOut(callId);
    }
    RedrawIfShown();
}

void CInstText::SendOut(int callId)
{
    if (CConnOut* out = GetOutput(0))
        out->SendTrigger(callId);
}

void CInstText::RedrawIfShown()
{
    CSynth* engine = GetTopLevel();
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

// Why the editor load is posted: the text may arrive on a "Trigger Thread" worker or a MIDI
// thread, and the editor is a window of the toolkit, which must be called on the GUI thread
// only. The text itself changes at once, under its lock, so that the worker's own chain and
// later requests read it; the editor reads the latest text when the posted load runs, so the
// last text set wins however the loads interleave.
void CInstText::StoreText(const CString& text, bool loadEditor)
{
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        m_text = text;
    }
    if (!loadEditor)
        return;
    if (IsGuiThread()) {
        LoadEditorNow();
        return;
    }
    // The component may be deleted before the posted call runs, so the watch is captured by value
    // and asked before any member is used.
    PostToGui([this, alive = m_life.Watch()] {
        if (alive)
            LoadEditorNow();
    });
}

void CInstText::LoadEditorNow()
{
    const CString text = GetText();
    // When several loads are queued, the first one to run already shows the latest text and the
    // rest find it equal and do nothing.
    if (m_editor.GetText() != text)
        m_editor.SetText(text);
}

// ----- editing -----

void CInstText::SetText(const CString& text)
{
    // The editor is not loaded from here; it keeps whatever it shows.
    StoreText(text, false);
    if (GetTopLevel())
        SendOut(NewCallId());
}

void CInstText::NotifyEdit(const CString& oldText, const CString& newText, bool tab, bool click)
{
    CSynth* engine = GetTopLevel();
    CEditNotify::Send(engine ? engine->m_pSchematicWnd : nullptr, &m_editor, kEditNotifyEditor, this, oldText,
                      newText, tab, click);
}

void CInstText::OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click)
{
    // Cleared before the notification, so MIDI events that arrive while it is handled trigger the
    // output again.
    m_editorOpen = false;
    NotifyEdit(oldText, newText, tab, click);
}

float CInstText::GetEditorZoom()
{
    float zoom = 1.0f, sx = 0.0f, sy = 0.0f;
    ParentModuleView(this, zoom, sx, sy);
    return zoom;
}


// The white field in window pixels, drawn in by about a pixel on each side. For a component at
// (10, 5) with an 8 by 1 text area, zoom 10 and no scroll, the field covers 110 to 190 by 50 to 60
// and the result is (111, 51, 189, 59).
CRect CInstText::EditorRect(float z, float sx, float sy) const
{
    const float x = float(m_x), y = float(m_y);
    return CRect(int((x + 1.0f) * z - sx + 1.5f), int(y * z - sy + 1.5f), int((x + 1.0f) * z - sx + z * m_width - 0.5f),
                 int(y * z - sy + z * m_height - 0.5f));
}

void CInstText::OpenEditor()
{
    // A second press while the editor is open leaves it and its text alone.
    if (m_editor.IsWindow())
        return;
    CSynth* engine = GetTopLevel();
    CSchematicWndFace* window = engine ? engine->m_pSchematicWnd : nullptr;
    gui::Window* parent = window ? window->GetEditParent() : nullptr;
    if (!parent)
        return;
    float z = 1.0f, sx = 0.0f, sy = 0.0f;
    ParentModuleView(this, z, sx, sy);
    LoadEditorNow();
    if (!m_editor.Create(parent, EditorRect(z, sx, sy), WS_CHILD, kEditorWindowId))
        return;
    // Set only once the window exists: after a failed Create the flag would stay set with no
    // editor to end, and MIDI events would stop triggering the output.
    m_editorOpen = true;
    m_editor.ShowWindow(true);
    m_editor.SetFocus();
}

void CInstText::OnMouse(CMouseMsg* msg)
{
    if (msg && msg->m_kind == kMouseLeftDown)
        OpenEditor();
}

CPtrArray* CInstText::GetData()
{
    // The component keeps no pointer to the array, so freeing it falls to the caller. The entry is
    // the address of the text itself, not a copy.
    CPtrArray* data = new CPtrArray;
    data->Add(&m_text);
    return data;
}

void CInstText::SetTextFromArray(const CStringArray* texts)
{
    if (!texts || texts->GetSize() == 0)
        return;
    StoreText((*texts)[0], true);
    SendOut(NewCallId());
}

// ----- geometry -----

void CInstText::SetEditWidth(float width, float height)
{
    // The outer size less its margins: 14 by 3 gives a text area of 10 by 1, with the outputs at x
    // = 12, the right edge of the body.
    m_width = ClampSize(width - 4.0f);
    m_height = ClampSize(height - 2.0f);
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        CConnOut* out = m_outputs[k];
        out->SetOffset(BYTE(int(m_width + 2.0f)), out->GetOffsetY());
    }
}

// One square more than the body on the left and right. Above and below, the square outside the
// text area takes in the body's 0.4 overhang and the shadow, which ends 0.8 below.
void CInstText::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    x = int((float(m_x) - 1.0f) * zoom);
    y = int((float(m_y) - 1.0f) * zoom);
    width = int((m_width + 4.0f) * zoom);
    height = int((m_height + 2.0f) * zoom);
}

bool CInstText::HitEditArea(float x, float y)
{
    // Half-open like the drawn field: the left and top edges belong to it, the right and bottom
    // ones do not.
    return 1.0f <= x && x < m_width + 1.0f && 0.0f <= y && y < m_height;
}

// ----- drawing -----

void CInstText::Draw(gdip::Graphics* graphics, float z, CInstCustom*, gdip::RectF*)
{
    // Passed one square higher than the component's position; DrawSnapped adds that square back.
    DrawSnapped(graphics, int(z * float(m_x)), int(z * (float(m_y) - 1.0f)), z);
    // The preview stands where the editor would open; the window's drawing already carries
    // its scroll origin, so the rectangle is taken without it.
    if (!m_editor.IsWindow()) {
        const CRect r = EditorRect(z, 0.0f, 0.0f);
        m_preview.SetText(GetText());
        m_preview.DrawPreview(*graphics, r.left, r.top, r.right, r.bottom, z);
    }
    const gdip::ARGB colour = kCaptionColour;
    GdipTextLabel(graphics, &colour, m_caption, z * float(m_x), z * (float(m_y) - 1.5f), 1.1f * z,
                  int(z * m_width));
}

void CInstText::DrawSnapped(gdip::Graphics* graphics, int px, int py, float z)
{
    // The pixel position is divided by the zoom below.
    if (z == 0.0f)
        return;
    // Back to squares from the truncated pixels, so that body, connectors and field all shift
    // together with the snapped corner.
    const float gx = float(px) / z;
    const float gy = float(py) / z + 1.0f;
    auto X = [&](float x) { return (gx + x) * z; };
    auto Y = [&](float y) { return (gy + y) * z; };
    const float bodyWidth = m_width + 2.0f, bodyHeight = m_height + 0.8f;

    // Painted from back to front: both kinds of shadow, the body, the connectors, then the field.
    gdip::SolidBrush shadow{gdip::Color(kShadowColour)};
    graphics->FillRectangle(&shadow, X(0.4f), Y(-0.4f + 0.4f), bodyWidth * z, bodyHeight * z);
    CConnIn* in = GetInput(0);
    CConnOut* out = GetOutput(0);
    if (in)
        in->DrawShadow(graphics, z, gx, gy);
    if (out)
        out->DrawShadow(graphics, z, gx, gy);
    gdip::SolidBrush body{gdip::Color(kTextBodyColour)};
    graphics->FillRectangle(&body, X(0.0f), Y(-0.4f), bodyWidth * z, bodyHeight * z);
    if (in)
        in->Draw(graphics, z, gx, gy);
    if (out)
        out->Draw(graphics, z, gx, gy);
    gdip::SolidBrush field{gdip::Color(kFieldColour)};
    graphics->FillRectangle(&field, X(1.0f), Y(0.0f), m_width * z, m_height * z);
}

// ===== "Multi-line Edit" =====

CWndEditML::~CWndEditML()
{
    // Destroyed here, while the object is still a CWndEditML; in a base destructor its overrides
    // would no longer be reached.
    DestroyWindow();
}

void CWndEditML::OnEditChange()
{
    if (m_pOwner)
        m_pOwner->OnTextChanged(GetWindowText());
}

CInstEditML::CInstEditML(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstEditML::~CInstEditML()
{
    // The box points back to this component, so it goes first, while the members its reports use
    // still exist.
    m_pWnd.reset();
}

void CInstEditML::LoadBinData(CArchive& ar, int)
{
    ar >> m_text;
}

void CInstEditML::SaveBinData(CArchive& ar)
{
    ar << m_text;
}

void CInstEditML::CreateControls(CSchematicWndFace* window, float zoom, float scrollX, float scrollY)
{
    gui::Window* parent = window ? window->GetEditParent() : nullptr;
    if (!parent)
        return;
    if (!m_pWnd)
        m_pWnd.reset(new CWndEditML(this));
    // A repeated call keeps an existing window where it is and only shows it and reloads its text.
    // After a failed Create the object stays, and the next call tries again.
    if (!m_pWnd->IsWindow()) {
        const int left = int((float(m_x) + 2.0f) * zoom - scrollX);
        const int top = int((float(m_y) + 2.0f) * zoom - scrollY);
        const CRect rect(left, top, left + int(32.0f * zoom), top + int(38.0f * zoom));
        if (!m_pWnd->Create(parent, rect, kStyle, kEditMLControlId))
            return;
    }
    m_pWnd->ShowWindow(true);
    // The box shows the stored text: no change to send.
    m_loading = true;
    m_pWnd->SetWindowText(m_text);
    m_loading = false;
}

void CInstEditML::SetPosition(int x, int y, float zoom)
{
    // The base goes first: the rectangle below is computed from the position it sets.
    CInstCustom::SetPosition(x, y, zoom);
    if (m_pWnd && m_pWnd->IsWindow()) {
        const int left = int((float(m_x) + 2.0f) * zoom);
        const int top = int((float(m_y) + 2.0f) * zoom);
        m_pWnd->MoveWindow(CRect(left, top, left + int(32.0f * zoom), top + int(28.0f * zoom)));
    }
}

void CInstEditML::OffsetPosition(int dx, int dy, float zoom)
{
    CInstCustom::OffsetPosition(dx, dy, zoom);
    if (m_pWnd && m_pWnd->IsWindow()) {
        // The window's rectangle is in screen coordinates, but a child window is moved in its
        // parent's client coordinates, hence the conversion before the shift.
        CRect rect = m_pWnd->GetWindowRect();
        if (gui::Window* parent = m_pWnd->GetParent())
            parent->ScreenToClient(&rect);
        rect.OffsetRect(int(float(dx) * zoom), int(float(dy) * zoom));
        m_pWnd->MoveWindow(rect);
    }
}

void CInstEditML::DestroyControls()
{
    // Nothing needs saving from the box: OnTextChanged has stored each edit as it was made.
    m_pWnd.reset();
}

void CInstEditML::L2R_TriggerId(int, short i)
{
    if (i != 0)
        return;
    // The incoming id is not used; the text is pulled under a new one. Without an input the old
    // text stays.
    const int callId = NewCallId();
    if (CConnIn* in = GetInput(0))
        m_text = in->GetString(callId);
    if (m_pWnd && m_pWnd->IsWindow())
        m_pWnd->SetWindowText(m_text);
}

CString CInstEditML::R2L_GetString(int, short, CInstCustom*)
{
    return m_text;
}

void CInstEditML::OnTextChanged(const CString& text)
{
    // Showing the stored text changes nothing: it stays as stored (even with the bare "\n"
    // line ends of an older design, which the box shows as lines and reads back as "\r\n").
    if (m_loading)
        return;
    // Stored before the trigger, so a receiver that asks for the string at once gets the new text.
    m_text = text;
    if (CConnOut* out = GetOutput(0))
        out->SendTrigger(NewCallId());
}
