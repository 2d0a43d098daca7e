#include "engine/EngineLock.h"

#include "platform/MessageBox.h"
#include "platform/Threads.h"

namespace {

CRecursiveLock& TheLock()
{
    // Built on first use and never destroyed: static destructors may still take it.
    static CRecursiveLock* lock = [] {
        SetMustNotBlockCheck(&EngineLockHeld);  // a message box must not wait while it is held
        return new CRecursiveLock;
    }();
    return *lock;
}

// When the calling thread (not a real-time one) took the lock's outermost level.
thread_local long long t_heldSince = 0;

}  // namespace

void EngineLock()
{
    CRecursiveLock& lock = TheLock();
    if (IsRealtimeAudioThread()) {
        if (lock.TryLock())
            return;
        const long long asked = HighResCounter();
        lock.Lock();
        // Recorded under the lock: one writer at a time.
        EngineLockWaits().Record(asked, HighResCounter(), 0, 0.0);
        return;
    }
    lock.Lock();
    if (lock.Depth() == 1)
        t_heldSince = HighResCounter();
}

void EngineUnlock()
{
    CRecursiveLock& lock = TheLock();
    if (!IsRealtimeAudioThread() && lock.Depth() == 1)
        EngineLockHolds().Record(t_heldSince, HighResCounter(), 0, 0.0);
    lock.Unlock();
}

bool EngineLockHeld() { return TheLock().IsHeldByCurrentThread(); }

audio::CallbackTimes& EngineLockWaits()
{
    static audio::CallbackTimes waits;
    return waits;
}

audio::CallbackTimes& EngineLockHolds()
{
    static audio::CallbackTimes holds;
    return holds;
}
