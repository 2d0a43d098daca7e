// Locks, events, time and the post-to-GUI facility.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Types.h"

// A recursive lock waited on without time-out, that knows whether the calling thread holds it.
//
// It inherits priority: while a real-time thread waits for it, the thread that holds it runs
// at the waiter's priority, so an ordinary thread that holds it cannot be kept off the
// processor by other work (priority inversion) while the real-time thread waits. The wait is
// then as long as the holder's work under the lock, never as long as the machine is busy.
class CRecursiveLock {
public:
    CRecursiveLock();
    ~CRecursiveLock();
    CRecursiveLock(const CRecursiveLock&) = delete;
    CRecursiveLock& operator=(const CRecursiveLock&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();
    bool IsHeldByCurrentThread() const;
    // The levels the owner holds: for the owner only (another thread reads a stale count).
    int Depth() const { return m_depth; }

private:
    pthread_mutex_t m_mutex;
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

// Real-time audio threads: the thread on which a real-time driver processes its blocks (JACK's
// process thread, the audio library's callback thread) marks itself at its start. Code that
// runs on such a thread and on others alike (the end of a voice, the advance of the sound
// processes) asks IsRealtimeAudioThread and leaves what may allocate, free, wait or call the
// system to another thread. A thread-local flag: marking and asking cost no system call.
void MarkRealtimeAudioThread();
bool IsRealtimeAudioThread();

// Touches `bytes` of the calling thread's stack below the caller's frame, so that the pages a
// real-time thread's deepest callbacks use are in memory before its first block (a first
// touch later would stop the thread for a page fault). Called once at a thread's start.
void PrefaultStack(size_t bytes);

// Locks the process's memory for a real-time thread, so that no page it touches can be paged
// out, and brings into memory what the process holds, so that no first touch of it stops the
// thread for a page fault, without turning address space kept for later into memory:
//   - every page in memory now stays in memory, and so does every page any thread touches
//     from now on, in any mapping, made before or later (mlockall with MCL_CURRENT, MCL_FUTURE
//     and MCL_ONFAULT); the lock itself brings no page in;
//   - the mappings that hold code and data now are brought in whole: the program's and every
//     loaded library's code and data, the heap, the stacks of the threads there are, JACK's
//     shared memory (readable mappings the kernel reserved swap for);
//   - address space reserved and not yet used stays out, now and later: mappings made with
//     MAP_NORESERVE (the browser engine of an HTML dialog reserves 128 MiB pieces, whether it
//     came before the lock or after), PROT_NONE ranges and guard pages; their pages come in,
//     locked, as they are touched.
// What a real-time thread touches first after the lock is its owner's to bring in: its stack
// (PrefaultStack), arena blocks (made resident when made, or by ArenaMakeResident), plug-ins'
// code (CSharedLibrary brings in a library that runs on the audio thread).
// Done once, and only where the process may lock without a limit (the capability to lock
// memory, or an unlimited RLIMIT_MEMLOCK): under a limited allowance every page touched later
// would have to fit into it and the toolkit's allocations would start to fail. Never in
// sanitizer builds (their shadow mappings are terabytes of address space). Answers whether
// the process's memory is locked now.
bool LockProcessMemory();
// Whether LockProcessMemory has locked the process's memory.
bool ProcessMemoryLocked();
// In a process whose memory is locked, brings the pages of [start, start + bytes) into memory
// and keeps them there (code a real-time thread will run, loaded after the lock); nothing
// otherwise. For readable memory: the kernel refuses a range without access, which would then
// come in whole when it is given access. A range unmapped meanwhile is left as it is.
void BringIntoLockedMemory(const void* start, size_t bytes);

// Floating-point mode of every thread that runs generated code or the signal path:
// SSE flush-to-zero and denormals-are-zero (denormals cost three times the cycles),
// x87 rounding to nearest with 53-bit precision as on the original platform.
void SetAudioThreadFpMode();

// The GUI thread is the thread that called MarkGuiThread (the application's start-up).
void MarkGuiThread();
bool IsGuiThread();

// ----- the component-graph guard -----
//
// One process-wide recursive lock that keeps the component graph (components, connectors,
// links and what components keep) to one thread at a time, where threads other than the GUI
// thread send triggers through it. Its rules, which every caller keeps:
//   - Who holds it: the GUI thread while the window base dispatches window events, window and
//     thread timers and posted work (the window base takes it around each of them;
//     RunPostedWork too), a "Trigger Thread" worker for the whole chain it runs, and a "Note
//     Event" worker while it sends its note-on and again while it sends its note-off. Code that
//     works on the graph outside those (start-up, tests playing the GUI thread) takes it
//     itself. While the GUI thread runs a loop that waits for the user (a popup menu, a
//     message box, a dialog, a chooser) it lets the guard go, unless it holds the engine lock:
//     workers' chains run meanwhile, and what that loop dispatches takes the guard again.
//   - Never on the audio thread: generated code and the audio entries take only the engine
//     lock; MIDI input reaches components on the GUI thread only.
//   - Order: it is taken before the engine lock, never while the calling thread holds the
//     engine lock and not this one (the engine's CWaitRelease lets both go and takes them
//     again in this order).
//   - Waits: a thread that holds it lets it go, every level, around every wait that another
//     holder may have to end: "Sleep" while it sleeps, a "Note Event" worker while its note
//     sounds, a worker waiting for the GUI thread, and every wait for workers (the deletion of
//     a component that runs workers or of a Sleep, the engine's close). After the wait it
//     takes it again; the graph may have changed meanwhile.
//   - A worker never touches windows: what its chain wants of them (redraws, message boxes,
//     editor text) goes through PostToGui, and no worker waits for the GUI thread while it
//     holds the guard.
void GraphLock();
void GraphUnlock();
// Whether the calling thread holds the guard.
bool GraphLockHeld();

class CGraphLockGuard {
public:
    CGraphLockGuard() { GraphLock(); }
    ~CGraphLockGuard() { GraphUnlock(); }
    CGraphLockGuard(const CGraphLockGuard&) = delete;
    CGraphLockGuard& operator=(const CGraphLockGuard&) = delete;
};

// Lets go of every level of the guard the calling thread holds and takes them all again when
// it goes (around a wait).
class CGraphLockRelease {
public:
    CGraphLockRelease()
    {
        while (GraphLockHeld()) {
            GraphUnlock();
            ++m_levels;
        }
    }
    ~CGraphLockRelease()
    {
        for (int i = 0; i < m_levels; ++i)
            GraphLock();
    }
    CGraphLockRelease(const CGraphLockRelease&) = delete;
    CGraphLockRelease& operator=(const CGraphLockRelease&) = delete;

private:
    int m_levels = 0;
};

// Runs work on the GUI thread later, from any thread, without waiting for it.
// The GUI layer installs the dispatcher; without one, work waits in a queue until
// RunPostedWork is called on the thread that drives the program.
void PostToGui(std::function<void()> work);
void SetGuiDispatcher(std::function<void(std::function<void()>)> dispatcher);
// Runs the queued work; answers how many items ran.
int RunPostedWork();
