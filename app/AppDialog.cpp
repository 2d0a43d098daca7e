#include "app/AppDialog.h"

#include "platform/graphics/Graphics.h"
#include "platform/window/App.h"

using namespace dialog_layout;

namespace {

// The toolkit's usual dialog face behind the controls.
const gdip::ARGB kDialogFace = 0xFFF0F0F0;

}  // namespace

void CAppDialog::OnPaint(gdip::Graphics& g, const CRect&)
{
    g.Clear(gdip::Color(kDialogFace));
}

bool CAppDialog::OnClose()
{
    // The close box cancels through the same handler as the Cancel button, which ends the
    // run itself.
    OnCancel();
    return false;
}

int CAppDialog::RunModal(const CString& title, int width, int height)
{
    if (!gui::App::IsStarted())
        return IDCANCEL;
    const int result = gui::DialogWindow::DoModal(m_pParent, title, CRect(0, 0, width, height));
    return result == IDOK ? IDOK : IDCANCEL;
}

void CAppDialog::AddLabel(const CString& text, const CRect& rect)
{
    // Labels sit a little lower than the controls of their row, level with their text.
    m_labels.push_back(std::make_unique<gui::StaticText>());
    m_labels.back()->Create(this, text, CRect(rect.left, rect.top + 7, rect.right, rect.bottom));
}

void CAppDialog::CreateOkCancel(int top, int width)
{
    const int cancelLeft = width - kMargin - kButtonWidth;
    const int okLeft = cancelLeft - 8 - kButtonWidth;
    m_ok.Create(this, "OK", CRect(okLeft, top, okLeft + kButtonWidth, top + kRowHeight), IDOK, true);
    m_cancel.Create(this, "Cancel", CRect(cancelLeft, top, cancelLeft + kButtonWidth, top + kRowHeight), IDCANCEL);
    m_ok.SetOnClicked([this] { OnOK(); });
    m_cancel.SetOnClicked([this] { OnCancel(); });
}
