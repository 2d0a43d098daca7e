// CWorkerGate: the worker threads an engine's components start to run trigger chains ("Trigger
// Thread"), and the waits inside such chains ("Sleep").
//
// A worker enters the gate before its thread starts and leaves it as the last thing it does;
// once the gate is closed no worker enters any more. Closing also wakes every chain that sleeps
// in a "Sleep" of the engine, and then waits until the last worker has left: the engine closes
// its gate before it deletes the first component of its design, so no worker outlives the
// components its chain runs through, and none waits out a sleep while a document closes. A
// worker that wakes or starts once the gate is closed ends without firing anything further.
//
// The gate is shared: a worker keeps it alive until it has left, so the engine may go as soon
// as the count reaches 0. Components without an engine use one process-wide gate that never
// closes.
//
// Threads: any. Waits let the engine lock and the component-graph guard go (CWaitRelease) and
// take them again afterwards.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

class CSynth;

class CWorkerGate {
public:
    // One sleeper's record, kept by the component it sleeps in (guarded by the gate's mutex):
    // how many threads sleep in it, and whether it is being deleted.
    struct SSleepers {
        int sleeping = 0;
        bool deleted = false;
    };

    // A worker is about to start: answers false (and counts nothing) once the gate is closed.
    bool Enter();
    // The worker's last act.
    void Leave();
    // Workers that entered and have not left.
    int Running() const;

    // No worker enters any more; sleepers wake; then waits until every worker has left.
    void CloseAndWait();
    bool IsClosed() const;

    // Sleeps up to ms milliseconds in the component whose record is given; wakes early when
    // the gate closes or the component is being deleted. The engine lock and the graph guard
    // are let go while it sleeps and held again when it answers. Answers whether the caller
    // may go on: false when the gate closed or the component is being deleted, in which case
    // the caller must neither fire nor touch the component again.
    bool Sleep(int ms, SSleepers& record);
    // The component of the record is being deleted: its sleepers wake, and this waits (engine
    // lock and graph guard let go) until every one of them has left the component.
    void WakeAndWaitForSleepers(SSleepers& record);
    // Threads asleep in the component of the record now.
    int SleepingIn(const SSleepers& record) const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    bool m_closed = false;
};

// The gate of the engine, or the process-wide one for a null engine.
std::shared_ptr<CWorkerGate> WorkerGateOf(CSynth* engine);
