/*
 * Carries an edit box from window creation to the report of its end. Tab, Enter, Esc, outside
 * presses and focus loss lead to the virtual EndEdit, so a subclass reports to its owner before
 * the base notifies the parent and destroys the window. OnSetFocus stores the text that both
 * subclasses hand over as the old text. Each class keeps its own ended flag, cleared by its
 * OnCreate and set by its first EndEdit.
 */
#include "components/shared/InPlaceEdit.h"

#include "platform/window/Messages.h"

namespace {

// Command ids of the accelerator entries.
enum : UINT {
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileSave = 57603,
    kCmdFilePrint = 57607,
    kCmdEditCopy = 57634,
    kCmdEditCut = 57635,
    kCmdEditPaste = 57637,
    kCmdEditUndo = 57643,
    kCmdNextPane = 57680,
    kCmdPrevPane = 57681,
};

enum : BYTE { kShift = 1, kControl = 2, kAlt = 4 };

// The box's accelerator table: a key with exactly these modifiers gives the command.
struct SAccelerator {
    int vk;
    BYTE modifiers;
    UINT command;
};

// VK_F1 + 5 is 0x70 + 5 = 0x75, the F6 key; modifiers 0 means that Shift, Ctrl and Alt are all up.
const SAccelerator kAccelerators[] = {
    {'N', kControl, kCmdFileNew},
    {'O', kControl, kCmdFileOpen},
    {'S', kControl, kCmdFileSave},
    {'P', kControl, kCmdFilePrint},
    {'Z', kControl, kCmdEditUndo},
    {VK_BACK, kAlt, kCmdEditUndo},
    {'X', kControl, kCmdEditCut},
    {VK_DELETE, kShift, kCmdEditCut},
    {'C', kControl, kCmdEditCopy},
    {VK_INSERT, kControl, kCmdEditCopy},
    {'V', kControl, kCmdEditPaste},
    {VK_INSERT, kShift, kCmdEditPaste},
    {VK_F1 + 5, 0, kCmdNextPane},
    {VK_F1 + 5, kShift, kCmdPrevPane},
};

// A negative key state means the key is down. Ctrl and Shift together give 2 | 1 = 3, which no
// table entry has, so Ctrl+Shift+C does not run the copy command.
BYTE HeldModifiers()
{
    BYTE m = 0;
    if (gui::GetKeyState(VK_SHIFT) < 0)
        m |= kShift;
    if (gui::GetKeyState(VK_CONTROL) < 0)
        m |= kControl;
    if (gui::GetKeyState(VK_MENU) < 0)
        m |= kAlt;
    return m;
}

}  // namespace

// ----- CInPlaceEdit -----

CInPlaceEdit::CInPlaceEdit() = default;

CInPlaceEdit::~CInPlaceEdit() = default;

int CInPlaceEdit::OnCreate()
{
    // A box object can get a new window after an earlier edit; without this reset that edit would
    // end with no WM_NOTIFY.
    m_ended = false;
    EditControl::SetFont("Arial", GetClientRect().Height(), 400, false);
    ApplyColours();
    return 0;
}

void CInPlaceEdit::SetFont(const CString& face, int style)
{
    EditControl::SetFont(face, GetClientRect().Height(), style == 1 ? 700 : 400, style == 2);
}

void CInPlaceEdit::SetBkColor(COLORREF colour)
{
    m_bkColour = colour;
    ApplyColours();
}

void CInPlaceEdit::ApplyColours()
{
    SetColours(m_bkColour, m_textColour);
}

void CInPlaceEdit::EndEdit(bool tab, bool click)
{
    if (!IsWindow())
        return;
    if (!m_ended) {
        // Set before the report, because the parent's handler may move the focus and so re-enter
        // EndEdit; the nested call then sends no second WM_NOTIFY.
        m_ended = true;
        if (gui::Window* parent = GetParent()) {
            NMHDR header;
            header.hwndFrom = this;
            header.idFrom = GetDlgCtrlID();
            header.code = 1;
            parent->SendMessage(WM_NOTIFY, header.idFrom, LPARAM(&header));
        }
    }
    DestroyWindow();
}

// ----- keys -----

bool CInPlaceEdit::OnEditKeyDown(UINT vk, UINT repeatCount, UINT flags)
{
    const BYTE modifiers = HeldModifiers();
    // A match counts as handled even when OnCommand returns false, as for Ctrl+Z. The switch below
    // ignores modifiers, so Shift+Tab ends the edit just as Tab does.
    for (const SAccelerator& a : kAccelerators) {
        if (a.vk == int(vk) && a.modifiers == modifiers) {
            OnCommand(a.command);
            return true;
        }
    }
    switch (vk) {
    case VK_TAB:
        EndEdit(true, false);
        return true;
    case VK_RETURN:
        EndEdit(false, false);
        return true;
    case VK_ESCAPE:
        // Must come before EndEdit, where the subclasses read the window text: after Esc their
        // owner is given the restored text as the new one.
        SetWindowText(m_savedText);
        EndEdit(false, false);
        return true;
    default:
        return false;
    }
}

bool CInPlaceEdit::OnEditChar(UINT ch, UINT repeatCount, UINT flags)
{
    if (ch == '\t' || ch == '\r' || ch == 0x1B) {
        ReleaseCapture();
        return true;
    }
    return false;
}

bool CInPlaceEdit::OnCommand(UINT id)
{
    switch (id) {
    case kCmdEditCut:
        Cut();
        return true;
    case kCmdEditCopy:
        Copy();
        return true;
    case kCmdEditPaste:
        Paste();
        return true;
    default:
        return false;
    }
}

// ----- focus and mouse -----

void CInPlaceEdit::OnSetFocus(gui::Window* oldFocus)
{
    m_savedText = GetWindowText();
    // The text colour may have been set directly since the box was made.
    ApplyColours();
    SetCapture();
}

void CInPlaceEdit::OnKillFocus(gui::Window* newFocus)
{
    EndEdit(false, false);
}

void CInPlaceEdit::OnLButtonDown(UINT flags, CPoint point)
{
    // A press inside goes on to the native box; one outside reaches here through the capture.
    if (!GetClientRect().PtInRect(point))
        EndEdit(false, true);
}

void CInPlaceEdit::OnLButtonUp(UINT flags, CPoint point)
{
    // The edit may have ended between the press and the release, and then there is no window to
    // hold the capture.
    if (IsWindow())
        SetCapture();
}

// ----- CZVGuiEdit -----

int CZVGuiEdit::OnCreate()
{
    const int result = CInPlaceEdit::OnCreate();
    m_guiEnded = false;
    return result;
}

void CZVGuiEdit::OnEditChange()
{
    if (m_pOwner)
        m_pOwner->OnEditChange();
}

void CZVGuiEdit::EndEdit(bool tab, bool click)
{
    // Read first, because the base's end destroys the window that holds the text.
    const CString text = GetWindowText();
    if (!m_guiEnded) {
        m_guiEnded = true;
        if (m_pOwner)
            m_pOwner->OnEditEnd(m_savedText, text, tab, click);
    }
    CInPlaceEdit::EndEdit(tab, click);
}

// ----- CZVEdit -----

int CZVEdit::OnCreate()
{
    const int result = CInPlaceEdit::OnCreate();
    m_editEnded = false;
    return result;
}

void CZVEdit::OnEditChange()
{
    if (m_pOwner)
        m_pOwner->OnEditCommit();
}

void CZVEdit::EndEdit(bool tab, bool click)
{
    const CString text = GetWindowText();
    if (m_editEnded)
        return;
    // Set before the owner is told, so that a focus loss during the report or the window's
    // destruction returns early and cannot reach the delete a second time.
    m_editEnded = true;
    if (m_pOwner)
        m_pOwner->NotifyTextChange(m_savedText, text, tab, click);
    CInPlaceEdit::EndEdit(tab, click);
    // The owner drops its pointer while the object still exists. After the delete no member may be
    // touched, so a caller must return without using the box again.
    if (m_pOwner)
        m_pOwner->ClearEditBox();
    delete this;
}
