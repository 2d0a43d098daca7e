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

}  // namespace

void EngineLock() { TheLock().Lock(); }
void EngineUnlock() { TheLock().Unlock(); }
bool EngineLockHeld() { return TheLock().IsHeldByCurrentThread(); }
