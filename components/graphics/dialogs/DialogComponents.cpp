/*
 * Runs the windows that panel components open from trigger links, and passes what the user does in
 * them back along the links. Triggers may arrive on another thread, so window work goes through
 * RunOnGuiAndWait and touches dialog state on the GUI thread. A dialog or message box can dispatch
 * something that deletes its own component, so code that waits on one takes a watch on m_life
 * first and tests it before using a member again. The custom dialog has no content of its own:
 * painting, hit tests and mouse messages go to the View chain on output 0, converted with m_scale.
 * The HTML dialog keeps one window, which is hidden and shown again rather than rebuilt.
 */
#include "components/graphics/dialogs/DialogComponents.h"

#include <cstdlib>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/ColourDialog.h"
#include "platform/window/Messages.h"

// ----- Tooltip Help -----

CInstTooltipHelp::CInstTooltipHelp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CString CInstTooltipHelp::GetHelpText()
{
    CConnIn* in = GetInput(0);
    return in ? in->GetString(NewCallId()) : CString();
}

// ----- Colour Dialog -----

CInstColourDialog::Chooser CInstColourDialog::s_chooser;

namespace {

enum { kOpenInput = 0, kAlphaInput = 1, kSetColourInput = 2 };
enum { kChosenOutput = 0, kOkOutput = 1, kCancelOutput = 2 };

// Swaps the red and blue bytes, leaves green where it is and drops alpha: 0xFF102030 becomes
// 0x00302010.
DWORD ArgbToColorRef(DWORD argb)
{
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}

}  // namespace

CInstColourDialog::CInstColourDialog(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

void CInstColourDialog::L2R_TriggerId(int callId, short i)
{
    if (i == kOpenInput) {
        // The call id that opened the dialog is also the one sent on "OK" or "Cancel", after the
        // user has answered.
        RunOnGuiAndWait([this, callId] { RunDialog(callId); });
        return;
    }
    if (i == kSetColourInput) {
        // A null answer leaves the earlier colour in place.
        if (DWORD* colour = InputColour(this, kSetColourInput, callId))
            m_answered = *colour;
    }
}

void CInstColourDialog::RunDialog(int callId)
{
    DWORD chosen = 0;
    DWORD initial = ArgbToColorRef(m_answered);
    const CLifeToken::CWatch alive = m_life.Watch();
    bool ok = s_chooser ? s_chooser(initial, &chosen) : gui::ChooseColour(nullptr, initial, &chosen);
    // This test must come before the Cancel branch as well, because sending from an output already
    // uses the component.
    if (!alive)
        return;
    if (!ok) {
        SendFromOutput(this, kCancelOutput, callId);
        return;
    }
    // Kept before the overwrite, since the undo record needs both the old and the new colour.
    DWORD previous = m_colorRef;
    m_colorRef = chosen & 0xFFFFFF;
    // m_colorRef is stored before this trigger goes out, so a chain that asks for the colour in
    // response gets the new choice.
    SendFromOutput(this, kOkOutput, callId);
    // Without an engine or a schematic window the choice still stands, but no undo step is
    // recorded.
    CSynth* engine = GetTopLevel();
    if (engine && engine->m_pSchematicWnd)
        engine->m_pSchematicWnd->ApplyValueChange(this, int(previous), int(m_colorRef));
}

// Rebuilds the answer on each request from the chosen colour and the current alpha. With alpha 128
// and m_colorRef 0x302010 the result is 0x80102030. Alpha keeps only its low byte, so 256 counts
// as 0 and -1 as 255. The pointer returned is to a member, so the next request overwrites the
// value behind it.
DWORD* CInstColourDialog::R2L_GetColor(int callId, short i)
{
    DWORD alpha = DWORD(InputInt(this, kAlphaInput, NewCallId())) & 0xFF;
    m_answered = alpha << 24 | (m_colorRef & 0xFF) << 16 | (m_colorRef & 0xFF00) | (m_colorRef >> 16 & 0xFF);
    return &m_answered;
}

// A missing or empty array changes nothing. Text that does not start with a number reads as 0,
// which is black; "3153936" gives 0x302010. No trigger is sent from here.
void CInstColourDialog::SetTextFromArray(const CStringArray* texts)
{
    if (!texts || texts->GetSize() < 1)
        return;
    m_colorRef = DWORD(std::strtol((*texts)[0], nullptr, 10)) & 0xFFFFFF;
}

// The low byte goes first, so 0x302010 is written as 0x10, 0x20, 0x30. LoadBinData must read in
// the same order.
void CInstColourDialog::SaveBinData(CArchive& ar)
{
    ar << BYTE(m_colorRef & 0xFF) << BYTE(m_colorRef >> 8 & 0xFF) << BYTE(m_colorRef >> 16 & 0xFF);
}

void CInstColourDialog::LoadBinData(CArchive& ar, int version)
{
    BYTE red = 0, green = 0, blue = 0;
    ar >> red >> green >> blue;
    m_colorRef = DWORD(red) | DWORD(green) << 8 | DWORD(blue) << 16;
}

// ----- Custom Dialog -----

namespace {

enum { kWidthInput = 0, kHeightInput = 1, kStepInput = 2, kShowInput = 3, kHideInput = 4 };

}  // namespace

bool CZVCustomDlg::OnInitDialog()
{
    SetFocus();
    return true;
}

// The owner is looked up afresh for each paint, because it can be deleted while the window is
// still open. The drawing modes are set before the chain draws on the same graphics object.
void CZVCustomDlg::OnPaint(gdip::Graphics& g, const CRect& update)
{
    CInstCustomDialog* owner = m_owner.Get();
    if (!owner)
        return;
    g.SetSmoothingMode(gdip::SmoothingModeHighQuality);
    g.SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
    CRect client = GetClientRect();
    owner->DrawDialog(&g, client.Width(), client.Height());
}

// Converts pixels to grid squares: at 8 pixels per square, (20, 12) becomes (2.5, 1.5). The
// division needs a scale above 0, which ShowDialog ensures.
bool CZVCustomDlg::InEditArea(CInstCustomDialog* owner, CPoint point)
{
    float r = 1.0f / owner->GetScale();
    return owner->HitEditArea(float(point.x) * r, float(point.y) * r);
}

// The message and its pixel pair live on the stack, so a receiver must not keep them after OnMouse
// returns.
void CZVCustomDlg::Send(CInstCustomDialog* owner, CPoint point, int kind)
{
    int pixel[2] = {point.x, point.y};
    CMouseMsg msg(nullptr, pixel, owner->GetScale(), kind);
    owner->OnMouse(&msg);
}

void CZVCustomDlg::OnLButtonDown(UINT flags, CPoint point)
{
    CInstCustomDialog* owner = m_owner.Get();
    if (!owner)
        return;
    if (InEditArea(owner, point)) {
        // Pressed on an edit area: the dialog holds the mouse until the release, so that the
        // drag goes on (captured moves) wherever the pointer goes.
        m_bPressed = 1;
        SetCapture();
    }
    // A press outside the edit areas is passed on too, only without capture.
    Send(owner, point, kMouseLeftDown);
}

void CZVCustomDlg::OnLButtonUp(UINT flags, CPoint point)
{
    // Copied first, because the chain run by Send may cause a capture change that clears
    // m_bPressed, and the capture must still be given back below.
    const bool pressed = m_bPressed != 0;
    if (CInstCustomDialog* owner = m_owner.Get())
        Send(owner, point, pressed ? kMouseCaptureReleased : kMouseLeftUp);
    m_bPressed = 0;
    // The capture is released only while this window holds it, so one taken by another window in
    // the meantime is left alone.
    if (pressed && GetCapture() == this)
        ReleaseCapture();
}

void CZVCustomDlg::OnCaptureChanged(Window* newOwner)
{
    // The capture taken away (another window took it, the dialog hid): the press is over.
    if (newOwner != this)
        m_bPressed = 0;
}

void CZVCustomDlg::OnMouseMove(UINT flags, CPoint point)
{
    CInstCustomDialog* owner = m_owner.Get();
    if (!owner)
        return;
    if (InEditArea(owner, point))
        gui::SetCursor(IDC_HAND);
    Send(owner, point, m_bPressed ? kMouseCapturedMove : kMouseMove);
}

void CZVCustomDlg::OnKeyDown(UINT vk, UINT repeatCount, UINT flags)
{
    if (vk == VK_RETURN)
        EndDialog(IDOK);
    else if (vk == VK_ESCAPE)
        EndDialog(IDCANCEL);
}

CInstCustomDialog::CInstCustomDialog(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstCustomDialog::~CInstCustomDialog()
{
    // m_pDialog points to a local variable of ShowDialog, so it is set only while that call is
    // still running further up the stack.
    if (!m_pDialog)
        return;
    // Deleted by something its dialog's run dispatched: the run ends, and ShowDialog, which
    // returns into a component that has gone, leaves the engine's record to this.
    if (m_pDialogEngine && m_pDialogEngine->m_pDialogWindow == m_pDialog)
        m_pDialogEngine->m_pDialogWindow = nullptr;
    m_pDialog->EndDialog(IDCANCEL);
}

void CInstCustomDialog::L2R_TriggerId(int callId, short i)
{
    if (i == kShowInput) {
        RunOnGuiAndWait([this] { ShowDialog(); });
    } else if (i == kHideInput) {
        // m_pDialog is tested inside the closure, on the GUI thread where ShowDialog sets and
        // clears it. A "Hide" with no open dialog does nothing.
        RunOnGuiAndWait([this] {
            if (m_pDialog)
                m_pDialog->EndDialog(IDCANCEL);
        });
    }
}

void CInstCustomDialog::ShowDialog()
{
    // One dialog at a time: a "Show" while it is open (from its own chain) is dropped.
    if (m_pDialog)
        return;
    float width = InputFloat(this, kWidthInput, NewCallId());
    float height = InputFloat(this, kHeightInput, NewCallId());
    float step = InputFloat(this, kStepInput, NewCallId());
    // Set before the dialog runs, since painting and mouse conversion read it from the first
    // message on.
    m_scale = step > 0.0f ? step : 8.0f;
    int pixelWidth = kDefaultWidth;
    int pixelHeight = kDefaultHeight;
    // Both sizes must be above 0, otherwise the default size is used for both, while the scale
    // still follows Step. Adding 0.5 rounds to the nearest pixel: 10.2 squares at 8 pixels are
    // 81.6, so 82.
    if (width > 0.0f && height > 0.0f) {
        pixelWidth = int(width * m_scale + 0.5f);
        pixelHeight = int(height * m_scale + 0.5f);
    }
    const CLifeToken::CWatch alive = m_life.Watch();
    // The window object belongs to this call, not to the component, so it outlives a component
    // deleted during the run. It reaches the owner through a life reference for that reason.
    CZVCustomDlg dialog(CLifeRef<CInstCustomDialog>(this, m_life));
    m_pDialog = &dialog;
    m_pDialogEngine = GetTopLevel();
    if (m_pDialogEngine)
        m_pDialogEngine->m_pDialogWindow = &dialog;
    dialog.DoModal(nullptr, "Custom Dialog", CRect(0, 0, pixelWidth, pixelHeight));
    // The destructor has already cleared the engine's record in this case, so nothing is left to
    // undo here.
    if (!alive)
        return;
    if (m_pDialogEngine && m_pDialogEngine->m_pDialogWindow == &dialog)
        m_pDialogEngine->m_pDialogWindow = nullptr;
    m_pDialog = nullptr;
    m_pDialogEngine = nullptr;
}

void CInstCustomDialog::DrawDialog(gdip::Graphics* graphics, int width, int height)
{
    // Without output 0 the chain draws nothing. The origin is the client area's top left corner.
    if (CConnOut* out = GetOutput(0))
        out->L2R_Draw(NewCallId(), graphics, 0.0f, 0.0f, m_scale, nullptr, nullptr);
}

void CInstCustomDialog::OnMouse(CMouseMsg* msg)
{
    msg->m_pRoot = this;
    if (CConnOut* out = GetOutput(0))
        out->L2R_MouseEvent(NewCallId(), msg);
}

bool CInstCustomDialog::HitEditArea(float x, float y)
{
    CConnOut* out = GetOutput(0);
    return out && out->L2R_HitTest(0, NewCallId(), x, y);
}

// Requests that arrive while no dialog is open are dropped; the next "Show" paints from the
// chain's current state.
void CInstCustomDialog::R2L_Invalidate(int callId, short i)
{
    if (m_pDialog && m_pDialog->IsWindow())
        m_pDialog->Invalidate();
}

void CInstCustomDialog::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    // The region is not used: the whole client area is repainted.
    R2L_Invalidate(callId, i);
}

// Converts the caller's rectangle from grid squares to pixels in place, so the four pointers must
// not be null. At scale 8, (2, 1, 10, 5) becomes (16, 8, 80, 40).
bool CInstCustomDialog::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    *x *= m_scale;
    *y *= m_scale;
    *width *= m_scale;
    *height *= m_scale;
    return true;
}

// ----- DHtml Dialog -----

const char* const CZVDHtmlDialog::kPage =
    "<html><head><title>DHtml Dialog</title></head>"
    "<body style=\"font-family: sans-serif; margin: 16px\">"
    "<p>This dialog shows the HTML text given to it.</p>"
    "<p><button id=\"ButtonOK\">OK</button> <button id=\"ButtonCancel\">Cancel</button></p>"
    "</body></html>";

CZVDHtmlDialog::~CZVDHtmlDialog() = default;

bool CZVDHtmlDialog::Create()
{
    if (IsWindow())
        return true;
    // The first view opens the web view module, which says in a box when it does not load.
    const CLifeToken::CWatch alive = m_life.Watch();
    std::unique_ptr<gui::HtmlView> view = gui::MakeHtmlView();
    if (!alive)
        return false;
    // The view stays in a local until the life test has passed, because storing it in a deleted
    // dialog would write to freed memory.
    m_view = std::move(view);
    m_noViewSaid = !m_view;
    if (!m_view)
        return false;
    // The view's handlers reach this dialog through its token: nothing the view reports while
    // the dialog goes (its members go after its destructor's body, the token first and the
    // view last) reaches it.
    const CLifeRef<CZVDHtmlDialog> self(this, m_life);
    m_view->onElementClick = [self](const CString& id) {
        CZVDHtmlDialog* dialog = self.Get();
        if (!dialog)
            return;
        if (id == "ButtonOK")
            dialog->OnOK();
        else if (id == "ButtonCancel")
            dialog->OnCancel();
    };
    m_view->onClose = [self] {
        if (CZVDHtmlDialog* dialog = self.Get())
            dialog->OnCancel();
    };
    if (!m_view->Create("DHtml Dialog", CRect(0, 0, kWidth, kHeight), kPage)) {
        // Dropping the view lets the next call try again from the start. m_noViewSaid is false
        // here, so SetText reports this failure itself.
        m_view.reset();
        return false;
    }
    return true;
}

void CZVDHtmlDialog::ShowWindow()
{
    if (!IsWindow())
        return;
    m_result = 0;
    m_view->Show(true);
}

void CZVDHtmlDialog::SetText(const CString& text)
{
    if (!m_view || !m_view->HasDocument()) {
        if (!m_noViewSaid)
            ShowMessageBox("CZVDHtmlDialog::SetText> pDoc==NULL");
        return;
    }
    m_view->WritePage(text);
    m_view->Invalidate();
}

void CZVDHtmlDialog::Minimize()
{
    if (IsWindow())
        m_view->Minimize();
}

void CZVDHtmlDialog::OnOK()
{
    End(IDOK);
}

void CZVDHtmlDialog::OnCancel()
{
    End(IDCANCEL);
}

// The window is hidden, not destroyed, so the next Create finds it and returns at once.
void CZVDHtmlDialog::End(int result)
{
    m_result = result;
    if (IsWindow())
        m_view->Show(false);
}

namespace {

enum { kHtmlTextInput = 0, kHtmlShowInput = 1 };

}  // namespace

CInstDHtmlDialog::CInstDHtmlDialog(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_pDialog(new CZVDHtmlDialog)
{
}

CInstDHtmlDialog::~CInstDHtmlDialog()
{
    if (!m_pDialog || !m_pDialog->IsWindow())
        return;
    // Its window is the GUI thread's: minimized and deleted there.
    CZVDHtmlDialog* dialog = m_pDialog.release();
    auto close = [dialog] {
        dialog->Minimize();
        delete dialog;
    };
    if (IsGuiThread())
        close();
    else
        PostToGui(close);
}

void CInstDHtmlDialog::L2R_TriggerId(int callId, short i)
{
    if (i != kHtmlShowInput)
        return;
    CString text = InputText(this, kHtmlTextInput, NewCallId());
    // The text is read on the delivering thread and captured by reference, which holds only
    // because this call waits until Show has returned.
    RunOnGuiAndWait([this, &text] { Show(text); });
}

void CInstDHtmlDialog::Show(const CString& text)
{
    if (!m_pDialog)
        m_pDialog.reset(new CZVDHtmlDialog);
    const CLifeToken::CWatch alive = m_life.Watch();
    const bool created = m_pDialog->Create();
    if (!alive)
        return;
    if (created)
        m_pDialog->ShowWindow();
    // Called even when Create failed, because SetText is what tells the user that there is no
    // document.
    m_pDialog->SetText(text);
}
