// The engine lock: one process-wide recursive lock, waited on without time-out. It guards
// the compiled code and the component graph: every audio buffer is computed while holding
// it; code rebuilds, sound-process changes, device start and stop and shutdown take it.
#pragma once

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/audio/CallbackTimes.h"

void EngineLock();
void EngineUnlock();
// Whether the calling thread holds the engine lock: one relaxed atomic load and a compare,
// no lock taken, no system call; cheap enough for the audio thread.
bool EngineLockHeld();

// The first statement of a function that must be called with the engine lock held (its
// comment says so). Where the checks are built in (ZV_ENGINE_LOCK_CHECKS: the sanitizer
// builds), a call on a thread that does not hold the lock stops the program with the
// function's name and the stack, so the test that made the call fails there; elsewhere it is
// nothing at all. It asks about the calling thread only: the lock held by another thread
// does not count.
#ifdef ZV_ENGINE_LOCK_CHECKS
#define CHECK_ENGINE_LOCK_HELD() \
    (EngineLockHeld() ? (void)0 : EngineLockNotHeld(__PRETTY_FUNCTION__, __FILE__, __LINE__))
#else
#define CHECK_ENGINE_LOCK_HELD() ((void)0)
#endif
// Whether CHECK_ENGINE_LOCK_HELD checks in this build.
bool EngineLockChecked();
// Reports the function that was called without the lock, with the stack, and aborts.
[[noreturn]] void EngineLockNotHeld(const char* function, const char* file, int line);

// What the lock costs the audio thread, and why: every time a real-time audio thread
// (IsRealtimeAudioThread) found the lock taken, how long it waited for it; and every time
// another thread (the GUI thread above all) held it, from its outermost EngineLock to its
// outermost EngineUnlock, how long. Both are recorded under the lock, so one thread writes
// at a time; the durations are the records' histograms (their gaps are the times between
// waits, or between holds). The player prints them with the callback times (SIGUSR1).
audio::CallbackTimes& EngineLockWaits();
audio::CallbackTimes& EngineLockHolds();

class CEngineLockGuard {
public:
    CEngineLockGuard() { EngineLock(); }
    ~CEngineLockGuard() { EngineUnlock(); }
    CEngineLockGuard(const CEngineLockGuard&) = delete;
    CEngineLockGuard& operator=(const CEngineLockGuard&) = delete;
};

// Releases every level of the engine lock that the calling thread holds and takes them all
// again when it goes. A device stop waits for blocks that may themselves wait for the engine
// lock (the audio hosts' stops, under the lock of the engine's device switching).
class CEngineLockRelease {
public:
    CEngineLockRelease()
    {
        while (EngineLockHeld()) {
            EngineUnlock();
            ++m_levels;
        }
    }
    ~CEngineLockRelease()
    {
        for (int i = 0; i < m_levels; ++i)
            EngineLock();
    }
    CEngineLockRelease(const CEngineLockRelease&) = delete;
    CEngineLockRelease& operator=(const CEngineLockRelease&) = delete;

private:
    int m_levels = 0;
};

// Lets go of the engine lock and then of the component-graph guard (every level of both that
// the calling thread holds) around a wait, and takes them again in their order, the guard
// first, when it goes (platform/Threads.h). On the GUI thread, a message box the awaited
// threads ask for meanwhile is not waited for (platform/MessageBox.h).
class CWaitRelease {
private:
    CEngineLockRelease m_engine;  // declared first: let go first, taken again last
    CGraphLockRelease m_graph;
    CGuiWaitsForOthers m_boxes;
};
