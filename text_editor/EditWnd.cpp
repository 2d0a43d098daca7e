/*
 * Hosts a text editor in a window for the length of one edit and reports the outcome to an owner.
 * The host holds the mouse capture and passes mouse input on to the editor, lending it the capture
 * during a selection drag. A press outside the host, Tab, Escape or the loss of focus to another
 * window leads to EndEdit, which reports the old and new text once and destroys the window. While
 * no window is open, the same editor can draw a preview.
 */
#include "text_editor/EditWnd.h"

#include <cmath>
#include <cstring>

#include "platform/graphics/Graphics.h"

// ----- CEditWnd -----

CEditWnd::CEditWnd(CEditWndOwner* owner, CZVTextEditor* editor) : m_pOwner(owner), m_pEditor(editor) {}

CEditWnd::~CEditWnd()
{
    // The end of an edit is reported only by EndEdit: a host deleted while open says nothing.
    m_ended = true;
}

// Rounds to the nearest whole number, halves away from zero: a zoom of 1.25 gives 2.5 and so 3.
int CEditWnd::FontHeight(float zoom)
{
    return int(std::lround(double(zoom) * 2.0));
}

LOGFONT CEditWnd::EditorFont(float zoom)
{
    LOGFONT font;
    std::strcpy(font.lfFaceName, "Courier New");
    font.lfWeight = 400;
    font.lfHeight = FontHeight(zoom);
    return font;
}

int CEditWnd::OnCreate()
{
    // The flags of an earlier edit are cleared, so that a host opened again takes a new old text
    // and reports its own end.
    m_ended = false;
    m_focused = false;
    const CRect client = GetClientRect();
    if (!m_pEditor->Create(this, client, WS_CHILD, kEditorId))
        return -1;
    m_pEditor->SetFont(EditorFont(m_pOwner ? m_pOwner->GetEditorZoom() : 1.0f));
    m_pEditor->ShowWindow(true);
    return 0;
}

void CEditWnd::SetText(const CString& text)
{
    m_pEditor->Buffer().LoadFromText(m_pEditor, text);
}

void CEditWnd::EndEdit(bool tab, bool click)
{
    if (!IsWindow())
        return;
    // Read first, while the window still exists.
    const CString text = GetText();
    if (!m_ended) {
        // Set before the calls below, as any of them may lead to a loss of focus and so back into
        // EndEdit; the inner call then reports nothing.
        m_ended = true;
        if (gui::Window::GetCapture() == this)
            ReleaseCapture();
        if (m_pOwner)
            m_pOwner->OnEditEnd(m_oldText, text, tab, click);
    }
    // Asked again, because the owner or an inner EndEdit may have destroyed the window already.
    if (IsWindow())
        DestroyWindow();
}

void CEditWnd::RetakeCapture()
{
    if (IsWindow() && !m_ended && gui::Window::GetCapture() != this)
        SetCapture();
}

void CEditWnd::DrawPreview(gdip::Graphics& g, int left, int top, int right, int bottom, float zoom)
{
    // An open edit is using the editor's font and buffer, which the steps below would change.
    if (IsWindow())
        return;
    m_pEditor->SetFont(EditorFont(zoom));
    m_pEditor->AttachToBuffer(&m_pEditor->Buffer());
    // Without a window the editor has no client area, so it is lent one of the preview's size:
    // left 10 and right 110 give a width of 100. The empty rectangle afterwards takes it back.
    m_pEditor->SetSubstituteClientRect(CRect(0, 0, right - left, bottom - top));
    m_pEditor->DrawToDC(g, left, top, right, bottom);
    m_pEditor->SetSubstituteClientRect(CRect());
    m_pEditor->DetachFromBuffer();
}

// ----- focus and keys -----

void CEditWnd::OnSetFocus(gui::Window*)
{
    // The old text is the one of the first focus: the window layer focuses the host again
    // for each press it hears through the capture.
    if (!m_focused) {
        m_focused = true;
        m_oldText = GetText();
    }
    SetCapture();
    m_pEditor->SetFocus();
}

void CEditWnd::OnKillFocus(gui::Window* newFocus)
{
    // OnSetFocus hands the focus to the editor itself, which must not end the edit.
    if (newFocus == m_pEditor)
        return;
    EndEdit(false, false);
}

void CEditWnd::OnKeyDown(UINT vk, UINT, UINT)
{
    if (vk == VK_TAB)
        EndEdit(true, false);
    else if (vk == VK_ESCAPE)
        EndEdit(false, false);
}

void CEditWnd::OnChar(UINT ch, UINT, UINT)
{
    if (ch == '\t' || ch == 0x1B)
        ReleaseCapture();
}

// ----- mouse (through the capture) -----

void CEditWnd::OnLButtonDown(UINT flags, CPoint point)
{
    if (!GetClientRect().PtInRect(point)) {
        EndEdit(false, true);
        return;
    }
    if (m_ended)
        return;
    m_pEditor->OnLButtonDown(flags, point);
    // A press that began a selection drag leaves the capture with the editor until it ends.
    if (IsWindow() && !m_pEditor->IsDragSelecting())
        RetakeCapture();
}

void CEditWnd::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_ended)
        return;
    m_pEditor->OnLButtonUp(flags, point);
    RetakeCapture();
}

void CEditWnd::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (m_ended)
        return;
    if (GetClientRect().PtInRect(point))
        m_pEditor->OnLButtonDblClk(flags, point);
    if (IsWindow() && !m_pEditor->IsDragSelecting())
        RetakeCapture();
}

void CEditWnd::OnMouseMove(UINT flags, CPoint point)
{
    if (m_ended)
        return;
    m_pEditor->OnMouseMove(flags, point);
    // During a selection drag the editor holds the capture; taking it back would end the drag
    // through its OnCaptureChanged.
    if (IsWindow() && !m_pEditor->IsDragSelecting())
        RetakeCapture();
}

bool CEditWnd::OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint)
{
    if (!m_ended && m_pEditor->IsWindow())
        m_pEditor->OnMouseWheel(flags, delta, screenPoint);
    return true;
}

// ----- the two hosts -----

CMultiLineEditWnd::CMultiLineEditWnd(CEditWndOwner* owner) : CEditWnd(owner, &m_editor), m_editor(owner) {}

CMultiLineEditWnd::~CMultiLineEditWnd()
{
    // The window must go here, since m_editor is destroyed before the base destructor runs. The
    // flag comes first, so that a loss of focus on the way reports nothing.
    m_ended = true;
    if (IsWindow())
        DestroyWindow();
}

// The base receives the address of m_editor before that member is constructed, so its constructor
// may only store it.
CCodeEditWnd::CCodeEditWnd(CEditWndOwner* owner) : CEditWnd(owner, &m_editor), m_editor(owner)
{
    m_colouring = true;
}

CCodeEditWnd::~CCodeEditWnd()
{
    m_ended = true;
    if (IsWindow())
        DestroyWindow();
}

void CCodeEditWnd::SetText(const CString& text)
{
    // The text is loaded first, so that the colouring is updated for the new text.
    CEditWnd::SetText(text);
    UpdateColouring();
}

void CCodeEditWnd::UpdateColouring()
{
    if (m_colouring)
        m_editor.UpdateColouring();
}
