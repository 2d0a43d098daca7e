// Locks, events, time and the post-to-GUI facility.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Types.h"

// A recursive lock waited on without time-out, that knows whether the calling thread holds it.
class CRecursiveLock {
public:
    void Lock();
    void Unlock();
    bool TryLock();
    bool IsHeldByCurrentThread() const;

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;  // written only by the owner
};

// Auto-reset event: Set leaves at most one pending signal; a successful Wait consumes it.
class CAutoResetEvent {
public:
    void Set();
    void Reset();
    // timeoutMs < 0 waits forever; answers false on time-out.
    bool Wait(int timeoutMs = -1);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

void SleepMs(unsigned ms);

// Monotonic high-resolution counter in ticks of 1/HighResFrequency() seconds.
long long HighResCounter();
long long HighResFrequency();

// Calendar time in UTC, with the field order of the original platform's system time.
struct CUtcTime {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetUtcTime(CUtcTime* t);

// Floating-point mode of every thread that runs generated code or the signal path:
// SSE flush-to-zero and denormals-are-zero (denormals cost three times the cycles),
// x87 rounding to nearest with 53-bit precision as on the original platform.
void SetAudioThreadFpMode();

// The GUI thread is the thread that called MarkGuiThread (the application's start-up).
void MarkGuiThread();
bool IsGuiThread();

// Runs work on the GUI thread later, from any thread, without waiting for it.
// The GUI layer installs the dispatcher; without one, work waits in a queue until
// RunPostedWork is called on the thread that drives the program.
void PostToGui(std::function<void()> work);
void SetGuiDispatcher(std::function<void(std::function<void()>)> dispatcher);
// Runs the queued work; answers how many items ran.
int RunPostedWork();
