// CWorkerGate: the worker threads an engine's components start ("Trigger Thread" chains, "Note
// Event" notes), and the waits inside them ("Sleep", a note's length).
//
// A worker enters the gate before its thread starts and leaves it as the last thing it does;
// once the gate is closed no worker enters any more. Closing also wakes every thread that waits
// in a component of the engine, and then waits until the last worker has left: the engine
// closes its gate before it deletes the first component of its design, so no worker outlives
// the components it sends through, and none waits out a sleep or a note while a document
// closes. A worker that wakes or starts once the gate is closed starts nothing further.
//
// The gate is shared: a worker keeps it alive until it has left, so the engine may go as soon
// as the count reaches 0. Components without an engine use one process-wide gate that never
// closes.
//
// CComponentWorkers: the workers of one component, below; the rules they keep are written there
// once, for every component that runs workers.
//
// Threads: any. Waits let the engine lock and the component-graph guard go (CWaitRelease) and
// take them again afterwards; the gate's mutex is never held while either is taken. Each wait
// has its own wake-up, so that nothing wakes a thread but what it waits for: a sleep its own
// condition variable, told by its component's deletion and by the close; a wait for a
// component's workers the record's, told as they count themselves out; the close the gate's,
// told by the last worker to leave. With many notes sounding, a note that ends wakes none of
// the others.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CInstCustom;
class CSynth;

class CWorkerGate {
public:
    // A component's record at the gate, kept by the component (guarded by the gate's mutex):
    // the threads waiting in it, its workers that have entered and not left, and whether it is
    // being deleted. A thread touches it only under the gate's mutex, and the component's
    // deletion waits under that mutex until no thread is counted in it, so the record may go
    // with the component.
    struct SComponentRecord {
        int sleeping = 0;
        int workers = 0;
        bool deleted = false;
        // Told (under the gate's mutex) when a sleeper or a worker counts itself out: the
        // component's deletion and WaitForWorkers wait on it, the sleepers never do.
        std::condition_variable countedOut;
    };

    // A worker of the component is about to start: answers false (and counts nothing) once the
    // gate is closed or the component is being deleted.
    bool Enter(SComponentRecord& record);
    // The worker's last act: the component may be gone as soon as it returns.
    void Leave(SComponentRecord& record);
    // Workers that entered and have not left.
    int Running() const;
    // Whether a worker of the component may begin its work: the gate is open and the component
    // is not being deleted.
    bool IsOpenFor(const SComponentRecord& record) const;

    // No worker enters any more; sleepers wake; then waits until every worker has left.
    void CloseAndWait();

    // Sleeps up to ms milliseconds in the component whose record is given; wakes early when
    // the gate closes or the component is being deleted, and for nothing else: no other
    // thread's sleep or end wakes it. The engine lock and the graph guard are let go while it
    // sleeps and held again when it answers. Answers whether the caller may go on: false when
    // the gate closed or the component is being deleted.
    bool Sleep(int ms, SComponentRecord& record);
    // The component of the record is being deleted: no worker enters for it any more, the
    // threads asleep in it wake, and this waits (engine lock and graph guard let go) until
    // every one of them has left it and every worker of it has ended.
    void WakeAndWait(SComponentRecord& record);
    // Waits (engine lock and graph guard let go) until no worker of the component runs; wakes
    // nobody.
    void WaitForWorkers(SComponentRecord& record);
    // Threads asleep in the component of the record now; in any component of the gate now.
    int SleepingIn(const SComponentRecord& record) const;
    int Sleeping() const;
    // For the tests: how often a sleep's wait returned before its time although neither the
    // gate closed nor its component was being deleted (a wake-up meant for another thread).
    int EarlyWakeUps() const;

private:
    // One thread asleep, on its own stack, listed at the gate while it sleeps: a component's
    // deletion wakes the sleepers listed for its record, the close wakes all, and nothing else
    // tells a sleeper's condition variable.
    struct SSleeper {
        explicit SSleeper(const SComponentRecord& r) : record(&r) {}
        std::condition_variable wake;
        const SComponentRecord* record;
        SSleeper* prev = nullptr;
        SSleeper* next = nullptr;
    };
    // Wakes the sleepers listed for the record, or every sleeper for a null record. Called
    // with the gate's mutex held.
    void WakeSleepersNoLock(const SComponentRecord* record);
    // Waits on cv until done holds, engine lock and graph guard let go.
    void WaitLettingGo(std::condition_variable& cv, const std::function<bool()>& done);

    mutable std::mutex m_mutex;
    std::condition_variable m_allLeft;  // told when the last worker leaves; CloseAndWait waits
    SSleeper* m_sleepers = nullptr;     // the list of threads asleep now, newest first
    int m_running = 0;
    int m_sleeping = 0;
    int m_earlyWakeUps = 0;
    bool m_closed = false;
};

// The gate of the engine, or the process-wide one for a null engine.
std::shared_ptr<CWorkerGate> WorkerGateOf(CSynth* engine);

// The worker threads of one component, a thread per trigger ("Trigger Thread", "Note Event"),
// kept as a member of the component. Every such worker keeps these rules:
//   - Start counts it at the engine's gate before its thread starts: a closing engine, or a
//     component being deleted, starts none; a thread the system refuses loses that one trigger.
//   - Its body runs holding the component-graph guard (platform/Threads.h), so that the body,
//     the GUI thread and other workers never work on the graph at once. A worker that gets the
//     guard only once the engine closes or the component is being deleted runs nothing.
//   - Wait, inside a body, lets the guard and the engine lock go for its time, and ends early
//     when the component is being deleted or the engine closes. The component still exists
//     then (its deletion waits for its workers), so the body may finish what it began, a note
//     its note-off, but should begin nothing new.
//   - The component's destructor calls WakeAndWaitForWorkers first: the workers' Waits end
//     (a chain asleep in another component, a "Sleep" further on, sleeps on: that component's
//     own deletion or the engine's close wakes it), and it waits for every worker to end with
//     the guard and the engine lock let go, since the workers take them. The component's
//     connectors, which the bodies send through, exist until then.
// A worker counts itself out as its last act, under the gate's mutex; the gate, which the
// worker keeps alive, outlives the component.
class CComponentWorkers {
public:
    explicit CComponentWorkers(CInstCustom* owner) : m_owner(owner) {}
    CComponentWorkers(const CComponentWorkers&) = delete;
    CComponentWorkers& operator=(const CComponentWorkers&) = delete;

    // Starts one worker that runs body (see the rules) and returns at once. Any thread.
    void Start(std::function<void()> body);
    // Inside a body only: waits up to ms milliseconds (not at all for 0 or less). Answers false
    // when the component is being deleted or the engine closes.
    bool Wait(int ms);
    // The owner's destructor, first (see the rules).
    void WakeAndWaitForWorkers();
    // Blocks until no worker of the component runs, waking none. Any thread but a worker's own;
    // the guard and the engine lock are let go while waiting.
    void WaitForWorkers();

private:
    std::shared_ptr<CWorkerGate> Gate() const;

    CInstCustom* m_owner;
    CWorkerGate::SComponentRecord m_record;  // guarded by the gate's mutex
};
