#include "schematic_window/popups/LabelEdit.h"

int CLabelEdit::OnCreate()
{
    if (CInPlaceEdit::OnCreate() == -1)
        return -1;
    m_bDone = 0;
    return 0;
}

void CLabelEdit::EndEdit(bool tab, bool click)
{
    const CString text = GetWindowText();
    if (m_bDone)
        return;
    m_bDone = 1;
    // The base destroys the window; the text was read before. The owner may open the next
    // edit from its handler, so it hears last.
    CLabelEditOwner* owner = m_pOwner;
    CInPlaceEdit::EndEdit(tab, click);
    if (owner)
        owner->OnLabelEditDone(text, tab, click);
}
