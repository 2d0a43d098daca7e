#include "platform/MessageBox.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>

#include "platform/Threads.h"

namespace {

std::mutex g_sinkMutex;
MessageSink g_sink;
CMessageRecorder* g_recorder = nullptr;
bool (*g_mustNotBlock)() = nullptr;
std::atomic<bool> g_unattended{false};
// How many waits of the GUI thread for other threads are open (CGuiWaitsForOthers).
std::atomic<int> g_guiWaits{0};

// The box's text on stderr, answered as a user pressing the default button would.
int WriteToStandardError(const CString& text, UINT type, const CString& title)
{
    WriteBoxToStandardError(text, title);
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

// A box a thread other than the GUI thread waits for. Whoever takes it first (the GUI thread
// to show it, or the waiter when the GUI has gone) sets taken; the GUI thread sets done.
struct SWaitedBox {
    std::mutex mutex;
    std::condition_variable cv;
    bool taken = false;
    bool done = false;
    int answer = IDOK;
};

bool SinkInstalled()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    return bool(g_sink);
}

int ShowAndWait(const CString& text, UINT type, const CString& title)
{
    auto box = std::make_shared<SWaitedBox>();
    PostToGui([box, text, title, type] {
        {
            std::lock_guard<std::mutex> lock(box->mutex);
            if (box->taken)
                return;
            box->taken = true;
        }
        MessageSink sink;
        {
            std::lock_guard<std::mutex> lock(g_sinkMutex);
            sink = g_sink;
        }
        const int answer = !sink || g_unattended ? WriteToStandardError(text, type, title) : sink(text, title, type);
        std::lock_guard<std::mutex> lock(box->mutex);
        box->answer = answer;
        box->done = true;
        box->cv.notify_all();
    });
    // The GUI thread dispatches holding the graph guard: a worker that holds it lets it go.
    CGraphLockRelease release;
    std::unique_lock<std::mutex> lock(box->mutex);
    while (!box->done) {
        box->cv.wait_for(lock, std::chrono::milliseconds(50));
        if (!box->done && !box->taken && (!SinkInstalled() || g_guiWaits.load() > 0)) {
            // The GUI stopped before it showed the box, or it waits for this thread: nobody will.
            box->taken = true;
            lock.unlock();
            return WriteToStandardError(text, type, title);
        }
    }
    return box->answer;
}

}  // namespace

void WriteBoxToStandardError(const CString& text, const CString& title)
{
    // One fprintf call: lines from two threads do not mix.
    CString body = title.IsEmpty() ? text : title + ": " + text;
    body.Replace("\r\n", "\n");
    const std::string utf8 = AnsiToUtf8(body);
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
}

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

bool MustNotBlock()
{
    return g_mustNotBlock && g_mustNotBlock();
}

int ShowMessageBox(const CString& text, UINT type, const CString& title)
{
    MessageSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        if (g_recorder) {
            g_recorder->Record(text, title, type);
            return g_recorder->m_answer;
        }
        sink = g_sink;
    }
    if (!sink || g_unattended)
        return WriteToStandardError(text, type, title);
    if (MustNotBlock()) {
        PostToGui([text, title, type] { ShowQueued(text, type, title); });
        return IDOK;
    }
    if (!IsGuiThread())
        return ShowAndWait(text, type, title);
    return sink(text, title, type);
}

namespace {

// Posts work to the GUI thread and waits for its end. The caller gives up, with work not run,
// when the GUI thread has not taken it yet and waits for other threads itself, or (withGui)
// when the GUI stopped.
bool PostToGuiAndWait(const std::function<void()>& work, bool withGui)
{
    if (MustNotBlock())
        return false;
    auto state = std::make_shared<SWaitedBox>();
    PostToGui([state, work] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->taken)
                return;
            state->taken = true;
        }
        // Done also when the work throws (the GUI loop reports what it threw): the caller
        // must not wait for ever.
        struct SDone {
            SWaitedBox& state;
            ~SDone()
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                state.done = true;
                state.cv.notify_all();
            }
        } done{*state};
        work();
    });
    CGraphLockRelease release;
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->done) {
        state->cv.wait_for(lock, std::chrono::milliseconds(50));
        if (!state->done && !state->taken && ((withGui && !SinkInstalled()) || g_guiWaits.load() > 0)) {
            state->taken = true;
            return false;
        }
    }
    return true;
}

}  // namespace

bool RunModalOnGui(const std::function<void()>& work)
{
    if (IsGuiThread() || !SinkInstalled()) {
        work();
        return true;
    }
    return PostToGuiAndWait(work, true);
}

bool RunOnGuiAndWait(const std::function<void()>& work)
{
    if (IsGuiThread()) {
        work();
        return true;
    }
    return PostToGuiAndWait(work, false);
}

CGuiWaitsForOthers::CGuiWaitsForOthers() : m_counted(IsGuiThread())
{
    if (m_counted)
        ++g_guiWaits;
}

CGuiWaitsForOthers::~CGuiWaitsForOthers()
{
    if (m_counted)
        --g_guiWaits;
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
    std::vector<CString> texts;
    for (const SBox& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

std::vector<CMessageRecorder::SBox> CMessageRecorder::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

int CMessageRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_boxes.size());
}

void CMessageRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.clear();
}

void CMessageRecorder::Record(const CString& text, const CString& title, UINT type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back({text, title, type});
}
