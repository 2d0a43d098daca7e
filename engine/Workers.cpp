#include "engine/Workers.h"

#include <chrono>

#include "engine/EngineLock.h"
#include "engine/Synth.h"

bool CWorkerGate::Enter()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed)
        return false;
    ++m_running;
    return true;
}

void CWorkerGate::Leave()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    --m_running;
    m_changed.notify_all();
}

int CWorkerGate::Running() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running;
}

bool CWorkerGate::IsClosed() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_closed;
}

void CWorkerGate::CloseAndWait()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed = true;
        m_changed.notify_all();
        if (m_running == 0)
            return;
    }
    // A worker may be waiting for the guard or the engine lock the caller holds.
    CWaitRelease release;
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_running == 0; });
}

bool CWorkerGate::Sleep(int ms, SSleepers& record)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_closed || record.deleted)
            return false;
        ++record.sleeping;
    }
    {
        CWaitRelease release;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait_until(guard, until, [&] { return m_closed || record.deleted; });
    }
    // Counted out only now that the guard is held again: a deletion waiting for this sleeper
    // cannot take the guard back, and so cannot free the component, before this chain has
    // unwound through its connectors and ended.
    std::lock_guard<std::mutex> guard(m_mutex);
    --record.sleeping;
    const bool goOn = !m_closed && !record.deleted;
    m_changed.notify_all();
    return goOn;
}

void CWorkerGate::WakeAndWaitForSleepers(SSleepers& record)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        record.deleted = true;
        m_changed.notify_all();
        if (record.sleeping == 0)
            return;
    }
    CWaitRelease release;
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [&] { return record.sleeping == 0; });
}

int CWorkerGate::SleepingIn(const SSleepers& record) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return record.sleeping;
}

std::shared_ptr<CWorkerGate> WorkerGateOf(CSynth* engine)
{
    if (engine)
        return engine->m_workerGate;
    static const std::shared_ptr<CWorkerGate> processGate = std::make_shared<CWorkerGate>();
    return processGate;
}
