/*
 * Shows a text in the Area and lets a left press change it in an edit box laid over the Area.
 * m_currentText is the single copy that drawing, output 1 and the record use; the box writes it
 * back through OnEditChange, and OnEditEnd closes the session. m_editEnded gates those reports: it
 * is cleared just before the box is created and set at the end, so later reports are ignored.
 * m_suppressSending holds output 1 back while the box is filled and, when input 6 reads true at
 * opening, until the end.
 */
#include "components/graphics/controls/InstEditControl.h"

#include <cmath>

#include "components/graphics/controls/ListControls.h"
#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/Archive.h"
#include "platform/window/Window.h"

namespace {

constexpr UINT kEditBoxId = 4;

// Swaps red and blue and drops alpha, as Windows colour references want: 0xFF112233 becomes
// 0x00332211.
COLORREF ColourRef(DWORD argb)
{
    return COLORREF((argb >> 16) & 0xFF) | COLORREF(argb & 0xFF00) | COLORREF(argb & 0xFF) << 16;
}

}  // namespace

CInstEditControl::CInstEditControl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

CInstEditControl::~CInstEditControl()
{
    // The box reports to us while it goes: make it go silently first.
    m_editEnded = true;
    m_edit.DestroyWindow();
}

void CInstEditControl::L2R_TriggerId(int callId, short i)
{
    // A second trigger with the same call id is dropped. A new one replaces the text without
    // firing output 1 and without touching an open box.
    if (i != 5 || callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    m_currentText = InputText(this, 5, callId);
}

CString CInstEditControl::R2L_GetString(int callId, short i, CInstCustom* context)
{
    return i == 1 ? m_currentText : CString();
}

bool CInstEditControl::R2L_GetBoolean(int callId, short i)
{
    // OnEditEnd sets m_editEnded before it fires output 2, so this reads false there even if the
    // window still exists.
    return i == 2 && m_edit.IsWindow() && !m_editEnded;
}

void CInstEditControl::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                short i, CInstCustom* context, gdip::RectF* clip)
{
    // Without an Area nothing of our own is drawn, but what follows on the chain still is.
    DrawControlText(this, callId, graphics, offsetX, offsetY, scale, m_currentText);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstEditControl::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    CSynth* engine = GetTopLevel();
    if (msg->m_kind == kMouseLeftDown && engine && !engine->m_pMouseCapture &&
        InsideControlArea(this, msg->m_x, msg->m_y)) {
        msg->m_bHandled = 1;
        OpenEdit();
        if (CConnIn* view = GetInput(0))
            view->R2L_SetCapture(NewCallId());
        return;
    }
    CInstDrawBase::L2R_MouseEvent(callId, msg, i);
}

bool CInstEditControl::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    return CInstDrawBase::L2R_HitTest(flag, callId, x, y, i) || InsideControlArea(this, x, y);
}

int CInstEditControl::L2R_GetMouseCursor(int callId, short i, float x, float y)
{
    const int further = CInstDrawBase::L2R_GetMouseCursor(callId, i, x, y);
    if (further != -1)
        return further;
    return InsideControlArea(this, x, y) ? 1 : -1;
}

void CInstEditControl::CopyValueFrom(CInstCustom* other)
{
    auto* o = dynamic_cast<CInstEditControl*>(other);
    if (!o)
        return;
    m_currentText = o->m_currentText;
    SendText();
}

void CInstEditControl::LoadBinData(CArchive& ar, int version)
{
    ar >> m_currentText;
}

void CInstEditControl::SaveBinData(CArchive& ar)
{
    ar << m_currentText;
}

void CInstEditControl::SendText()
{
    if (!m_suppressSending)
        SendFromOutput(this, 1, NewCallId());
}

void CInstEditControl::OpenEdit()
{
    CSynth* engine = GetTopLevel();
    const gdip::RectF* area = InputArea(this, 1, NewCallId());
    if (!engine || !area || m_edit.IsWindow())
        return;
    // R2L_GetWndArea converts these in place to window coordinates, so it gets copies and the
    // rectangle of the Area input stays as it is.
    float x = area->X, y = area->Y, w = area->Width, h = area->Height;
    CConnIn* view = GetInput(0);
    if (!view || !view->R2L_GetWndArea(NewCallId(), &x, &y, &w, &h))
        return;
    // Keeps the box inside the Area's outline: x = 10 and w = 100 give left 11 and right 109, y =
    // 20 and h = 16 give top 21 and bottom 35.
    const CRect rect(int(std::trunc(x + 1.5f)), int(std::trunc(y + 1.5f)), int(std::trunc(x + w - 0.5f)),
                     int(std::trunc(y + h - 0.5f)));
    gui::Window* parent = engine->m_pDialogWindow;
    if (!parent && engine->m_pSchematicWnd)
        parent = engine->m_pSchematicWnd->GetEditParent();
    if (!parent)
        return;
    m_editEnded = false;
    if (!m_edit.Create(parent, rect, WS_CHILD | WS_VISIBLE, kEditBoxId)) {
        m_editEnded = true;
        return;
    }
    CString face;
    int style = 0;
    ControlFontFace(this, &face, &style);
    m_edit.SetFont(face, style);
    const DWORD* text = InputColour(this, 3, NewCallId());
    const DWORD* back = InputColour(this, 4, NewCallId());
    m_edit.m_textColour = text ? ColourRef(*text) : 0x000000;
    m_edit.SetBkColor(back ? ColourRef(*back) : 0xFFFFFF);

    // If filling the box reports a change, OnEditChange must not send a text that is already
    // current.
    m_suppressSending = 1;
    m_edit.SetWindowText(m_currentText);
    m_edit.SetFocus();
    m_edit.SetSel(0, -1);
    // Both flags take input 6 as it reads now: true keeps output 1 silent until OnEditEnd, false
    // releases it from here on.
    m_sendOnlyOnFinish = m_suppressSending = InputBoolean(this, 6, NewCallId()) ? 1 : 0;
    SendFromOutput(this, 2, NewCallId());
}

void CInstEditControl::OnEditChange()
{
    if (m_editEnded)
        return;
    m_currentText = m_edit.GetWindowText();
    SendText();
    CSynth* engine = GetTopLevel();
    if (engine && !engine->m_pDialogWindow && engine->m_pSchematicWnd)
        engine->m_pSchematicWnd->RefreshNavigator(true);
}

void CInstEditControl::OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click)
{
    if (m_editEnded)
        return;
    // Set before anything fires, so a further report caused by the sends below is ignored. newText
    // is not read: m_currentText already holds what the last OnEditChange took.
    m_editEnded = true;
    if (m_sendOnlyOnFinish) {
        m_suppressSending = 0;
        SendText();
    }
    SendFromOutput(this, 2, NewCallId());
    if (CSynth* engine = GetTopLevel())
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, true);
}
