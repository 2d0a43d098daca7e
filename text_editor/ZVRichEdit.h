// The editors bound to a component: CZVMLRichEdit edits the text of the "Text" panel component,
// CZVRichEdit the source of the Code component and colours it by the code languages' grammars.
//
// Each owns its text buffer and hands the whole text to its owner after every change (typing,
// a drop, and the cut, copy, paste, undo and redo commands: copy reports too). The wheel moves
// the text by 3 lines whatever the distance; losing the focus ends the edit through the host
// window (CEditWnd, EditWnd.h) the editor lives in. Tab and Esc key-downs typed in the editor
// go to that host, which ends the edit as for its own keys; the editor never inserts them.
//
// Colouring (CZVRichEdit::UpdateColouring): the owner's source mode picks the grammar (0 the
// component assembler, with the labels its size pass finds; 2 the DSP code; 3 the event code;
// any other none). The grammar's records (code/FormatSpan.h) are painted in list order over the
// lower-cased whole text, each from its start through its end inclusive, later over earlier;
// a character no record covers is black; a letter Windows-1252 lacks (several bytes) takes the
// colour of its first byte whole. Per line the equal colours become runs. A text ending
// with a line break gets no run list for its last, empty line; a line without a list is drawn
// plainly. Runs are computed only by UpdateColouring: between an edit and the next one a line
// is drawn with the runs of the old text.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "text_editor/CrystalEditView.h"

// What a component that owns an editor provides to it.
class CZVEditorOwner {
public:
    // After every change of the editor's text and after each of the five edit commands.
    virtual void OnEditorUpdate(const CString& text) = 0;
    // The grammar a code editor colours with (0 assembler, 2 DSP code, 3 event code, others
    // none); the "Text" component has none.
    virtual int GetSourceMode() { return 1; }

protected:
    ~CZVEditorOwner() = default;
};

// One run of a coloured line: characters first to last (inclusive, indices within the line)
// in colour (COLORREF).
struct SColourSpan {
    int first = 0;
    int last = 0;
    COLORREF colour = 0;
    bool operator==(const SColourSpan& o) const { return first == o.first && last == o.last && colour == o.colour; }
};
typedef std::vector<SColourSpan> CColourSpanList;

// The per-line runs of a text (lines joined by "\r\n") coloured by source mode; empty when the
// grammar makes no record.
std::vector<CColourSpanList> ComputeLineSpans(const CString& text, int sourceMode);

// What both editors share: the buffer, the owner, the updates, the wheel, the focus and the
// keys that belong to the host.
class CZVTextEditor : public CCrystalEditView {
public:
    explicit CZVTextEditor(CZVEditorOwner* owner);
    ~CZVTextEditor() override;

    CCrystalTextBuffer* GetTextBuffer() override { return &m_buffer; }
    CCrystalTextBuffer& Buffer() { return m_buffer; }
    using CCrystalTextView::GetText;
    // The whole text, lines joined by "\r\n".
    CString GetText() const { return m_buffer.GetText(); }
    CZVEditorOwner* GetOwner() const { return m_pOwner; }

    void OnEditOperation(int action, const CString& text) override;
    bool OnCommand(UINT id) override;
    bool OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint) override;
    void OnKillFocus(gui::Window* newFocus) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(gui::Window* newOwner) override;
    bool PreTranslateMessage(UINT message, UINT key, UINT flags) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;

protected:
    // The owner hears the whole text.
    void UpdateOwner();

    CZVEditorOwner* m_pOwner;  // not owned
    CCrystalTextBuffer m_buffer;
};

// The editor of the "Text" panel component: plain lines.
class CZVMLRichEdit : public CZVTextEditor {
public:
    explicit CZVMLRichEdit(CZVEditorOwner* owner) : CZVTextEditor(owner) {}
};

// The editor of the Code component: lines coloured by the owner's source mode.
class CZVRichEdit : public CZVTextEditor {
public:
    explicit CZVRichEdit(CZVEditorOwner* owner) : CZVTextEditor(owner) {}

    void UpdateColouring();
    const std::vector<CColourSpanList>& GetLineSpans() const { return m_lineSpans; }
    void DrawLine(CTextDC& dc, CPoint& origin, const CRect& clip, int line) override;

private:
    std::vector<CColourSpanList> m_lineSpans;
};
