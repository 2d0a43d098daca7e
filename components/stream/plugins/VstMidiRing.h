// CVstMidiRing: a bounded queue of short MIDI messages that any number of threads append to
// and one consumer at a time takes from, without a lock and without allocating: a message
// that finds the ring full is dropped. Each cell carries a sequence number that says whether
// it is free for the producer of a position or filled for the consumer of it.
//
// Threads: Push from any thread; Pop from one thread at a time (the owner keeps its consumer
// under one lock or on one thread).
#pragma once

#include <atomic>

#include "platform/Types.h"

template <unsigned N>
class CVstMidiRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two");

public:
    struct SMessage {
        BYTE status;
        BYTE data1;
        BYTE data2;
        BYTE channel;
    };

    CVstMidiRing()
    {
        for (unsigned k = 0; k < N; ++k)
            m_cells[k].sequence.store(k, std::memory_order_relaxed);
    }
    CVstMidiRing(const CVstMidiRing&) = delete;
    CVstMidiRing& operator=(const CVstMidiRing&) = delete;

    // Appends the message; false (dropped) when N messages are waiting.
    bool Push(const SMessage& message)
    {
        unsigned position = m_head.load(std::memory_order_relaxed);
        for (;;) {
            SCell& cell = m_cells[position & (N - 1)];
            const unsigned sequence = cell.sequence.load(std::memory_order_acquire);
            const int difference = int(sequence - position);
            if (difference == 0) {
                if (m_head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                    break;
            } else if (difference < 0) {
                return false;
            } else {
                position = m_head.load(std::memory_order_relaxed);
            }
        }
        SCell& cell = m_cells[position & (N - 1)];
        cell.message = message;
        cell.sequence.store(position + 1, std::memory_order_release);
        return true;
    }

    // Takes the oldest message; false when none is waiting.
    bool Pop(SMessage* message)
    {
        SCell& cell = m_cells[m_tail & (N - 1)];
        const unsigned sequence = cell.sequence.load(std::memory_order_acquire);
        if (int(sequence - (m_tail + 1)) < 0)
            return false;
        *message = cell.message;
        cell.sequence.store(m_tail + N, std::memory_order_release);
        ++m_tail;
        return true;
    }

private:
    struct SCell {
        std::atomic<unsigned> sequence;
        SMessage message;
    };
    SCell m_cells[N];
    std::atomic<unsigned> m_head{0};
    unsigned m_tail = 0;  // the consumer's
};
