#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

#include "platform/Threads.h"

namespace {

std::mutex g_sinkMutex;
MessageSink g_sink;
CMessageRecorder* g_recorder = nullptr;
bool (*g_mustNotBlock)() = nullptr;
std::atomic<bool> g_unattended{false};

// The text as one block on stderr, "title: text" (the text alone without a title), with the
// box's line breaks as the terminal's. One fprintf call: lines from two threads do not mix.
int WriteToStandardError(const CString& text, UINT type, const CString& title)
{
    CString body = title.IsEmpty() ? text : title + ": " + text;
    body.Replace("\r\n", "\n");
    const std::string utf8 = AnsiToUtf8(body);
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
    return (type & 0x0F) == MB_YESNO || (type & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
}

// A box queued for the GUI thread, shown with the sink there is when its turn comes: none once
// the toolkit stops (its queue is emptied then, and nobody would answer a box: the text goes
// to stderr).
void ShowQueued(const CString& text, UINT type, const CString& title)
{
    MessageSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (!sink || g_unattended)
        WriteToStandardError(text, type, title);
    else
        sink(text, title, type);
}

}  // namespace

void SetUnattended(bool unattended)
{
    g_unattended = unattended;
}

bool IsUnattended()
{
    return g_unattended.load();
}

void SetMessageSink(MessageSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void SetMustNotBlockCheck(bool (*check)())
{
    g_mustNotBlock = check;
}

int ShowMessageBox(const CString& text, UINT type, const CString& title)
{
    MessageSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        if (g_recorder) {
            g_recorder->Record(text);
            return g_recorder->m_answer;
        }
        sink = g_sink;
    }
    if (!sink || g_unattended)
        return WriteToStandardError(text, type, title);
    if (!IsGuiThread() || (g_mustNotBlock && g_mustNotBlock())) {
        PostToGui([text, title, type] { ShowQueued(text, type, title); });
        return IDOK;
    }
    return sink(text, title, type);
}

CMessageRecorder::CMessageRecorder()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    m_previous = g_recorder;
    g_recorder = this;
}

CMessageRecorder::~CMessageRecorder()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_recorder = m_previous;
}

std::vector<CString> CMessageRecorder::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

int CMessageRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_texts.size());
}

void CMessageRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
}

void CMessageRecorder::Record(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text);
}
