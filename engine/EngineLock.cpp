#include "engine/EngineLock.h"

#include <cstdio>
#include <cstdlib>

#include "platform/MessageBox.h"
#include "platform/Threads.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZV_SANITIZER_STACKS 1
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_SANITIZER_STACKS 1
#endif
#ifdef ZV_SANITIZER_STACKS
#include <sanitizer/common_interface_defs.h>
#endif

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

bool EngineLockChecked()
{
#ifdef ZV_ENGINE_LOCK_CHECKS
    return true;
#else
    return false;
#endif
}

void EngineLockNotHeld(const char* function, const char* file, int line)
{
    std::fprintf(stderr, "Engine lock: %s was called without it (%s:%d)\n", function, file, line);
#ifdef ZV_SANITIZER_STACKS
    __sanitizer_print_stack_trace();  // the caller that forgot the lock is a frame or two down
#endif
    std::fflush(stderr);
    std::abort();
}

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
