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
