// CallbackTimes: how long each audio callback ran and how long after the previous one it
// began, counted by the audio thread without a lock and read by any other thread.
//
// A real-time audio program is judged by its worst callbacks, not its average: one callback
// that runs past the period is a click. The driver times every callback (a monotonic clock at
// entry and exit) and records it here; the reader takes a snapshot whenever it likes (the
// player prints one on SIGUSR1, a benchmark reads it) and compares two snapshots to see one
// stretch of time: every count only grows, so the later snapshot minus the earlier one is the
// histogram of the callbacks between them. The longest callback and the longest gap are kept
// twice: over the whole life, and since the last snapshot that asked to restart them.
//
// Bins are in microseconds, on a 1-2-5 scale with finer steps around the fractions of a short
// period that matter (a tenth and a quarter of 1.33 ms): bin 0 counts values below 1 us, bin
// k values from kBinEdgesUs[k - 1] up to below kBinEdgesUs[k], the last bin everything from
// 100 ms on. Besides, the callbacks that ran longer than a tenth, a quarter and the whole of
// their own period are counted.
//
// Threads: Record on one audio thread at a time (the driver's); Snapshot and Format on any
// thread. Record allocates nothing, locks nothing and makes no system call: relaxed atomic
// loads and stores of the single writer (and compare-and-swap for the longest values), so a snapshot taken during a Record may see a
// callback in one histogram and not yet in the other, never a torn count.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/String.h"

namespace audio {

class CallbackTimes {
public:
    static constexpr int kBins = 20;
    // Upper edges (exclusive) of bins 0 to kBins - 2, in microseconds.
    static constexpr int64_t kBinEdgesUs[kBins - 1] = {1,    2,    5,    10,   20,    50,    100,   150,   200,  300,
                                                      500,  1000, 1500, 2000, 5000, 10000, 20000, 50000, 100000};

    struct Snapshot {
        uint64_t callbacks = 0;        // callbacks recorded
        int64_t totalNs = 0;           // their durations added up
        uint64_t duration[kBins] = {}; // callbacks by how long they ran
        uint64_t gap[kBins] = {};      // callbacks by the time from the previous one's start
        int64_t longestNs = 0;         // longest callback over the whole life
        int64_t longestGapNs = 0;      // longest gap over the whole life
        int64_t recentLongestNs = 0;   // longest callback since the last restart
        int64_t recentLongestGapNs = 0;
        uint64_t overTenth = 0;        // callbacks longer than a tenth of their period
        uint64_t overQuarter = 0;      // ... a quarter of it
        uint64_t overPeriod = 0;       // ... the whole period
        int periodFrames = 0;          // frames of the latest callback, and its rate in Hz
        double sampleRate = 0.0;
    };

    // Audio thread: one callback of `frames` frames at `sampleRate`, which began at startNs
    // and ended at endNs (HighResCounter nanoseconds). The first callback after a Restart of
    // the gap (RestartGap) has no gap.
    void Record(int64_t startNs, int64_t endNs, int frames, double sampleRate);
    // The next callback starts a new gap count (the driver was stopped between them).
    void RestartGap();

    // Any thread: the counts as they are now. With restartRecent the recent longest values
    // start again from 0 as they are read.
    Snapshot Take(bool restartRecent = false);

    // The bin of a value in nanoseconds.
    static int BinOf(int64_t ns);

private:
    // Single writer: a load and a store. Raise may race with a reader's restart, so it
    // compares and exchanges.
    static void Bump(std::atomic<uint64_t>& count);
    static void Raise(std::atomic<int64_t>& value, int64_t candidate);

    std::atomic<uint64_t> m_callbacks{0};
    std::atomic<int64_t> m_totalNs{0};
    std::atomic<uint64_t> m_duration[kBins] = {};
    std::atomic<uint64_t> m_gap[kBins] = {};
    std::atomic<int64_t> m_longestNs{0};
    std::atomic<int64_t> m_longestGapNs{0};
    std::atomic<int64_t> m_recentLongestNs{0};
    std::atomic<int64_t> m_recentLongestGapNs{0};
    std::atomic<uint64_t> m_overTenth{0};
    std::atomic<uint64_t> m_overQuarter{0};
    std::atomic<uint64_t> m_overPeriod{0};
    std::atomic<int> m_periodFrames{0};
    std::atomic<double> m_sampleRate{0.0};
    // Audio thread only: the start of the previous callback, when there is one.
    int64_t m_previousStartNs = 0;
    bool m_hasPrevious = false;
    std::atomic<bool> m_restartGap{false};
};

// One snapshot as text, one "key value..." line each, for people and for scripts:
//   <prefix> callbacks N period_frames F rate R period_us P total_us T
//   <prefix> longest_us L recent_longest_us RL longest_gap_us G recent_longest_gap_us RG
//   <prefix> over_tenth N over_quarter N over_period N
//   <prefix> duration_bins c0 c1 ... (kBins counts)
//   <prefix> gap_bins c0 c1 ...
CString FormatCallbackTimes(const CallbackTimes::Snapshot& s, const char* prefix);

// The callbacks of the real-time driver's process thread (the JACK driver's; the player has
// one driver at a time).
CallbackTimes& ProcessCallbackTimes();

}  // namespace audio
