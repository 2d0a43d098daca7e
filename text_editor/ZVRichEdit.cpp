#include "text_editor/ZVRichEdit.h"

#include <algorithm>

#include "code/FormatSpan.h"
#include "code/LanguageRunner.h"
#include "text_editor/EditWnd.h"
#include "text_editor/TextEditorCommands.h"

namespace {

const int kWheelLines = 3;

// The host window the editor lives in, when it is one.
CEditWnd* HostOf(const gui::Window* editor)
{
    return dynamic_cast<CEditWnd*>(editor->GetParent());
}

bool IsReportedCommand(UINT id)
{
    return id == ID_EDIT_CUT || id == ID_EDIT_COPY || id == ID_EDIT_PASTE || id == ID_EDIT_UNDO ||
           id == ID_EDIT_REDO;
}

}  // namespace

// ----- colouring -----

std::vector<CColourSpanList> ComputeLineSpans(const CString& source, int sourceMode)
{
    std::vector<CColourSpanList> lines;
    CString text = source;
    text.MakeLower();
    CPtrArray spans;
    switch (sourceMode) {
    case 0: {
        int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
        CStringArray names;
        CWordArray offsets;
        RunAssCodeSize(text, &sizeInit, &size1, &size2, &size3, &names, &offsets);
        RunAsmFormats(text, &spans, &names, &offsets);
        break;
    }
    case 2:
        RunEasyFormats(text, &spans);
        break;
    case 3:
        RunEventFormats(text, &spans);
        break;
    default:
        break;
    }
    if (spans.GetSize() == 0)
        return lines;

    // Every character starts black; the records paint in list order, each through its end.
    const int length = text.GetLength();
    std::vector<COLORREF> colours(size_t(length), 0);
    for (void* p : spans) {
        const CFormatSpan* span = static_cast<const CFormatSpan*>(p);
        const int first = std::max(span->GetStart(), 0);
        const int last = std::min(span->GetEnd(), length - 1);
        for (int i = first; i <= last; ++i)
            colours[size_t(i)] = span->GetColour();
    }
    DeleteFormatSpans(&spans);
    // A letter Windows-1252 lacks (several bytes, none of which a grammar takes for a name,
    // keyword or operator) is one letter in the colour of its first byte, so that no run ends
    // inside it.
    for (int i = 0; i < length;) {
        const int size = LetterSizeAt(source, i);
        for (int k = 1; k < size; ++k)
            colours[size_t(i + k)] = colours[size_t(i)];
        i += size;
    }

    int start = 0;
    while (start < length) {
        int end = text.Find('\r', start);
        if (end < 0)
            end = length;
        CColourSpanList runs;
        for (int i = start; i < end; ++i) {
            const COLORREF c = colours[size_t(i)];
            if (!runs.empty() && runs.back().colour == c && runs.back().last == i - start - 1)
                runs.back().last = i - start;
            else
                runs.push_back(SColourSpan{i - start, i - start, c});
        }
        lines.push_back(std::move(runs));
        if (end >= length)
            break;
        start = end + 1;
        if (start < length && text[start] == '\n')
            ++start;
    }
    return lines;
}

// ----- CZVTextEditor -----

CZVTextEditor::CZVTextEditor(CZVEditorOwner* owner) : m_pOwner(owner)
{
    m_buffer.InitNew(0);
}

CZVTextEditor::~CZVTextEditor()
{
    if (GetBuffer())
        DetachFromBuffer();
    if (IsWindow())
        DestroyWindow();
}

void CZVTextEditor::UpdateOwner()
{
    if (m_pOwner)
        m_pOwner->OnEditorUpdate(GetText());
}

void CZVTextEditor::OnEditOperation(int action, const CString& text)
{
    CCrystalEditView::OnEditOperation(action, text);
    UpdateOwner();
}

bool CZVTextEditor::OnCommand(UINT id)
{
    const bool handled = CCrystalEditView::OnCommand(id);
    if (IsReportedCommand(id))
        UpdateOwner();
    return handled;
}

bool CZVTextEditor::OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint)
{
    int line = GetTopLine() + (delta > 0 ? -kWheelLines : kWheelLines);
    line = std::max(0, std::min(line, GetLineCount() - 1));
    ScrollToLine(line);
    return CCrystalEditView::OnMouseWheel(flags, delta, screenPoint);
}

void CZVTextEditor::OnKillFocus(gui::Window* newFocus)
{
    CCrystalEditView::OnKillFocus(newFocus);
    // A press the host hears through the capture gives the host the focus on its way back
    // here: that is no end of the edit.
    CEditWnd* host = HostOf(this);
    if (host && newFocus != host)
        host->EndEdit(false, false);
}

void CZVTextEditor::OnLButtonUp(UINT flags, CPoint point)
{
    CCrystalEditView::OnLButtonUp(flags, point);
    if (CEditWnd* host = HostOf(this))
        host->RetakeCapture();
}

void CZVTextEditor::OnCaptureChanged(gui::Window* newOwner)
{
    CCrystalEditView::OnCaptureChanged(newOwner);
    // A selection drag that let the capture go gives it back to the host, so that a press
    // outside still ends the edit.
    if (!newOwner)
        if (CEditWnd* host = HostOf(this))
            host->RetakeCapture();
}

bool CZVTextEditor::PreTranslateMessage(UINT message, UINT key, UINT flags)
{
    // Tab and Esc belong to the host: it ends the edit as for its own keys.
    if (message == WM_KEYDOWN && (key == VK_TAB || key == VK_ESCAPE)) {
        if (CEditWnd* host = HostOf(this)) {
            host->OnKeyDown(key, 1, flags);
            return true;
        }
    }
    return CCrystalEditView::PreTranslateMessage(message, key, flags);
}

void CZVTextEditor::OnChar(UINT ch, UINT repeatCount, UINT flags)
{
    if (ch == '\t' || ch == 0x1B)
        return;
    CCrystalEditView::OnChar(ch, repeatCount, flags);
}

// ----- CZVRichEdit -----

void CZVRichEdit::UpdateColouring()
{
    m_lineSpans = ComputeLineSpans(GetText(), m_pOwner ? m_pOwner->GetSourceMode() : 1);
}

void CZVRichEdit::DrawLine(CTextDC& dc, CPoint& origin, const CRect& clip, int line)
{
    if (line < 0 || line >= int(m_lineSpans.size())) {
        CCrystalEditView::DrawLine(dc, origin, clip, line);
        return;
    }
    dc.SelectFont(GetFont());
    for (const SColourSpan& span : m_lineSpans[size_t(line)]) {
        dc.SetTextColor(span.colour);
        DrawLinePart(dc, origin, clip, line, span.first, span.last - span.first + 1);
    }
}
