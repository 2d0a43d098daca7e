#include "platform/Threads.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <xmmintrin.h>
#include <pmmintrin.h>

void CRecursiveLock::Lock()
{
    m_mutex.lock();
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CRecursiveLock::TryLock()
{
    if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void CRecursiveLock::Unlock()
{
    if (--m_depth == 0)
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

bool CRecursiveLock::IsHeldByCurrentThread() const
{
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void CAutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_one();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CAutoResetEvent::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_signalled; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
        return false;
    }
    m_signalled = false;
    return true;
}

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long long HighResCounter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long long HighResFrequency()
{
    return 1000000000LL;
}

void GetUtcTime(CUtcTime* t)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    struct tm parts;
    gmtime_r(&seconds, &parts);
    t->wYear = WORD(parts.tm_year + 1900);
    t->wMonth = WORD(parts.tm_mon + 1);
    t->wDayOfWeek = WORD(parts.tm_wday);
    t->wDay = WORD(parts.tm_mday);
    t->wHour = WORD(parts.tm_hour);
    t->wMinute = WORD(parts.tm_min);
    t->wSecond = WORD(parts.tm_sec);
    t->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}

void SetAudioThreadFpMode()
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    unsigned short cw = 0x027F;  // all exceptions masked, 53-bit precision, round to nearest
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

namespace {

std::atomic<std::thread::id> g_guiThread{};
std::mutex g_postMutex;
std::deque<std::function<void()>> g_posted;
std::function<void(std::function<void()>)> g_dispatcher;

}  // namespace

void MarkGuiThread()
{
    g_guiThread.store(std::this_thread::get_id());
}

bool IsGuiThread()
{
    return g_guiThread.load() == std::this_thread::get_id();
}

void PostToGui(std::function<void()> work)
{
    std::function<void(std::function<void()>)> dispatcher;
    {
        std::lock_guard<std::mutex> lock(g_postMutex);
        if (!g_dispatcher) {
            g_posted.push_back(std::move(work));
            return;
        }
        dispatcher = g_dispatcher;
    }
    dispatcher(std::move(work));
}

void SetGuiDispatcher(std::function<void(std::function<void()>)> dispatcher)
{
    std::deque<std::function<void()>> pending;
    {
        std::lock_guard<std::mutex> lock(g_postMutex);
        g_dispatcher = std::move(dispatcher);
        if (g_dispatcher)
            pending.swap(g_posted);
    }
    for (auto& work : pending)
        PostToGui(std::move(work));
}

int RunPostedWork()
{
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(g_postMutex);
        work.swap(g_posted);
    }
    for (auto& w : work)
        w();
    return int(work.size());
}
