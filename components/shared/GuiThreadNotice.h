// CGuiThreadNotice: how a component learns on the GUI thread of what happened on another
// thread: a recording or a capture that ended on the audio thread, what a plug-in sent from
// its own threads. The other thread marks what waits (in the component's own queues, or with
// the notice's one mark) and wakes the GUI thread; there the component's delivery takes what
// waits and acts on it: redraws, sends triggers and messages, calls the plug-in.
//
// Wake-ups come in batches: one posted wake-up is on its way at a time, and the delivery it
// brings takes everything marked before it runs. A real-time audio thread does not post
// (posting allocates): it only marks, and the poll, a timer of the GUI thread that calls the
// delivery every few milliseconds, collects what it finds.
//
// The posted wake-ups and the poll hold the notice's shared part, never the component, and
// call the delivery only while the notice is live: Stop, which the component's destructor calls
// before it takes anything apart, and the notice's destruction end the deliveries, so that a
// wake-up arriving late finds nothing to call.
//
// Threads: Mark and Wake on any thread, the real-time audio thread included (neither allocates
// nor waits there); the delivery, TakeMark, StartPolling and Stop on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "components/shared/LifeToken.h"
#include "platform/Types.h"

class CGuiThreadNotice {
public:
    // deliver runs on the GUI thread, only while the notice is live.
    explicit CGuiThreadNotice(std::function<void()> deliver);
    ~CGuiThreadNotice();
    CGuiThreadNotice(const CGuiThreadNotice&) = delete;
    CGuiThreadNotice& operator=(const CGuiThreadNotice&) = delete;

    // Any thread: something waits for the delivery. Marks made before TakeMark count once.
    void Mark() { m_shared->marked.store(true, std::memory_order_release); }
    // GUI thread, in the delivery: whether anything was marked since the last call.
    bool TakeMark() { return m_shared->marked.exchange(false, std::memory_order_acq_rel); }

    // Any thread: the GUI thread calls the delivery soon, once for every wake-up asked while
    // none was on its way. On a real-time audio thread it does nothing: the poll collects.
    void Wake();

    // GUI thread: the delivery is called every pollMs milliseconds from now until Stop.
    // Nothing before the application runs (a program that plays the GUI thread calls the
    // delivery itself), and nothing while the poll already runs.
    void StartPolling(UINT pollMs);
    bool IsPolling() const { return m_timer != 0; }

    // GUI thread: no delivery from now on, neither posted nor polled.
    void Stop();

private:
    struct SShared {
        SShared(std::function<void()> d, CLifeToken::CWatch w) : deliver(std::move(d)), live(std::move(w)) {}
        void Deliver() const
        {
            if (live)
                deliver();
        }

        const std::function<void()> deliver;
        const CLifeToken::CWatch live;  // the notice's token: false once it stopped
        std::atomic<bool> marked{false};
        std::atomic<bool> posted{false};  // a wake-up is on its way to the GUI thread
    };

    std::optional<CLifeToken> m_life{std::in_place};  // ended by Stop
    std::shared_ptr<SShared> m_shared;
    uintptr_t m_timer = 0;  // the poll's timer, 0 without one
};
