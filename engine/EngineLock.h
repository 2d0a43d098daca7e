// The engine lock: one process-wide recursive lock, waited on without time-out. It guards
// the compiled code and the component graph: every audio buffer is computed while holding
// it; code rebuilds, sound-process changes, device start and stop and shutdown take it.
#pragma once

void EngineLock();
void EngineUnlock();
// Whether the calling thread holds the engine lock.
bool EngineLockHeld();

class CEngineLockGuard {
public:
    CEngineLockGuard() { EngineLock(); }
    ~CEngineLockGuard() { EngineUnlock(); }
    CEngineLockGuard(const CEngineLockGuard&) = delete;
    CEngineLockGuard& operator=(const CEngineLockGuard&) = delete;
};
