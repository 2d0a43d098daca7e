/*
 * Failure texts from anywhere on a thread reach the outermost report through a thread-local
 * pointer, so the code that adds them needs no reference to it. The first report constructed
 * claims the pointer and its destructor releases it; Say must come before that.
 */
#include "components/stream/plugins/VstLoadReport.h"

#include <algorithm>

#include "platform/MessageBox.h"

namespace {

// The outermost report open on this thread.
thread_local CVstLoadReport* t_report = nullptr;

}  // namespace

const char* const CVstLoadReport::kTitle = "VST plugin";

CVstLoadReport::CVstLoadReport()
{
    if (!t_report)
        t_report = this;
}

CVstLoadReport::~CVstLoadReport()
{
    if (t_report == this)
        t_report = nullptr;
}

bool CVstLoadReport::Add(const CString& text)
{
    if (!t_report)
        return false;
    // An empty text counts as handled but is not stored.
    if (text.IsEmpty())
        return true;
    std::vector<CString>& texts = t_report->m_texts;
    if (std::find(texts.begin(), texts.end(), text) == texts.end())
        texts.push_back(text);
    return true;
}

CString CVstLoadReport::Text() const
{
    CString text;
    // With 8 texts, 6 are shown and the last line counts 2 more.
    const int shown = std::min(int(m_texts.size()), kMaxShown);
    for (int k = 0; k < shown; ++k)
        text += (k > 0 ? CString("\n\n") : CString()) + m_texts[size_t(k)];
    const int more = int(m_texts.size()) - shown;
    if (more > 0)
        text += FormatString("\n\n%d more VST plugin%s of the design could not be loaded either.", more,
                             more == 1 ? "" : "s");
    return text;
}

void CVstLoadReport::Say()
{
    if (t_report != this || m_texts.empty())
        return;
    const CString text = Text();
    // Emptied before the modal box runs its loop, so a Say reached from there finds nothing to
    // repeat.
    m_texts.clear();
    ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION, kTitle);
}
