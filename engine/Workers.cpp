#include "engine/Workers.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/InstCustom.h"

// ----- the gate -----

bool CWorkerGate::Enter(SComponentRecord& record)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed || record.deleted)
        return false;
    ++m_running;
    ++record.workers;
    return true;
}

void CWorkerGate::Leave(SComponentRecord& record)
{
    // Told under the mutex: a deletion that waits for this worker frees the record (and its
    // condition variable) only once it has the mutex back, after this has returned.
    std::lock_guard<std::mutex> guard(m_mutex);
    --record.workers;
    --m_running;
    record.countedOut.notify_all();
    if (m_running == 0)
        m_allLeft.notify_all();
}

int CWorkerGate::Running() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running;
}

bool CWorkerGate::IsOpenFor(const SComponentRecord& record) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_closed && !record.deleted;
}

void CWorkerGate::WaitLettingGo(std::condition_variable& cv, const std::function<bool()>& done)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (done())
            return;
    }
    // The awaited threads may be waiting for the guard or the engine lock the caller holds.
    // The gate's mutex is never held while they are taken again.
    CWaitRelease release;
    std::unique_lock<std::mutex> guard(m_mutex);
    cv.wait(guard, done);
}

void CWorkerGate::WakeSleepersNoLock(const SComponentRecord* record)
{
    for (SSleeper* s = m_sleepers; s; s = s->next)
        if (!record || s->record == record)
            s->wake.notify_one();
}

void CWorkerGate::CloseAndWait()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed = true;
        WakeSleepersNoLock(nullptr);
    }
    WaitLettingGo(m_allLeft, [this] { return m_running == 0; });
}

bool CWorkerGate::Sleep(int ms, SComponentRecord& record)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_closed || record.deleted)
            return false;
        ++record.sleeping;
        ++m_sleeping;
    }
    {
        CWaitRelease release;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
        std::unique_lock<std::mutex> guard(m_mutex);
        // Listed and unlisted under the mutex, as the deletion and the close walk the list.
        SSleeper sleeper(record);
        sleeper.next = m_sleepers;
        if (m_sleepers)
            m_sleepers->prev = &sleeper;
        m_sleepers = &sleeper;
        while (!m_closed && !record.deleted) {
            if (sleeper.wake.wait_until(guard, until) == std::cv_status::timeout)
                break;
            if (!m_closed && !record.deleted && std::chrono::steady_clock::now() < until)
                ++m_earlyWakeUps;
        }
        (sleeper.prev ? sleeper.prev->next : m_sleepers) = sleeper.next;
        if (sleeper.next)
            sleeper.next->prev = sleeper.prev;
    }
    // Counted out only now that the guard is held again: a deletion waiting for this sleeper
    // cannot take the guard back, and so cannot free the component, before this thread has
    // unwound through its connectors and let the guard go.
    std::lock_guard<std::mutex> guard(m_mutex);
    --record.sleeping;
    --m_sleeping;
    const bool goOn = !m_closed && !record.deleted;
    record.countedOut.notify_all();
    return goOn;
}

void CWorkerGate::WakeAndWait(SComponentRecord& record)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        record.deleted = true;
        WakeSleepersNoLock(&record);
    }
    WaitLettingGo(record.countedOut, [&] { return record.sleeping == 0 && record.workers == 0; });
}

void CWorkerGate::WaitForWorkers(SComponentRecord& record)
{
    WaitLettingGo(record.countedOut, [&] { return record.workers == 0; });
}

int CWorkerGate::SleepingIn(const SComponentRecord& record) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return record.sleeping;
}

int CWorkerGate::Sleeping() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_sleeping;
}

int CWorkerGate::EarlyWakeUps() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_earlyWakeUps;
}

std::shared_ptr<CWorkerGate> WorkerGateOf(CSynth* engine)
{
    if (engine)
        return engine->m_workerGate;
    static const std::shared_ptr<CWorkerGate> processGate = std::make_shared<CWorkerGate>();
    return processGate;
}

// ----- one component's workers -----

std::shared_ptr<CWorkerGate> CComponentWorkers::Gate() const
{
    return WorkerGateOf(m_owner->GetTopLevel());
}

void CComponentWorkers::Start(std::function<void()> body)
{
    std::shared_ptr<CWorkerGate> gate = Gate();
    if (!gate->Enter(m_record))
        return;
    CWorkerGate::SComponentRecord* record = &m_record;
    try {
        std::thread([gate, record, body = std::move(body)]() mutable {
            {
                CGraphLockGuard graph;
                if (gate->IsOpenFor(*record))
                    body();
                body = nullptr;  // what it holds goes while the component surely exists
            }
            // From here on the component may be gone: only the gate is touched.
            gate->Leave(*record);
        }).detach();
    } catch (const std::system_error&) {
        gate->Leave(m_record);  // the system refused the thread: this trigger is lost
    } catch (...) {
        gate->Leave(m_record);
        throw;
    }
}

bool CComponentWorkers::Wait(int ms)
{
    if (ms <= 0)
        return Gate()->IsOpenFor(m_record);
    return Gate()->Sleep(ms, m_record);
}

void CComponentWorkers::WakeAndWaitForWorkers()
{
    Gate()->WakeAndWait(m_record);
}

void CComponentWorkers::WaitForWorkers()
{
    Gate()->WaitForWorkers(m_record);
}
