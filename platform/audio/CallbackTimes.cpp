/*
 * Gathers timing statistics of audio callbacks and turns them into text. Record sorts a callback's
 * duration and its distance from the previous start into bins through BinOf, raises the maxima and
 * publishes the callback count last. Take copies the counters into a plain Snapshot, and
 * FormatCallbackTimes works on that copy alone. The previous start belongs to the recording
 * thread, so RestartGap reaches it through an atomic flag.
 */
#include "platform/audio/CallbackTimes.h"

#include "platform/String.h"

namespace audio {

constexpr int64_t CallbackTimes::kBinEdgesUs[];

int CallbackTimes::BinOf(int64_t ns)
{
    // Dropping the fraction cannot move a value across an edge, since the edges are whole
    // microseconds: 1,333,333 ns becomes 1333 us, is not below 1000 but is below 1500, and so gets
    // bin 12.
    const int64_t us = ns / 1000;
    for (int k = 0; k < kBins - 1; ++k) {
        if (us < kBinEdgesUs[k])
            return k;
    }
    return kBins - 1;
}

void CallbackTimes::Bump(std::atomic<uint64_t>& count)
{
    // Two separate steps: a second concurrent writer would lose counts.
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void CallbackTimes::Raise(std::atomic<int64_t>& value, int64_t candidate)
{
    int64_t current = value.load(std::memory_order_relaxed);
    // A failed exchange reloads current. With 300 stored and a candidate of 500, a reader's
    // restart to 0 in between makes the exchange fail, and the loop then stores 500 over the 0.
    while (candidate > current && !value.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
    }
}

void CallbackTimes::Record(int64_t startNs, int64_t endNs, int frames, double sampleRate)
{
    const int64_t duration = endNs > startNs ? endNs - startNs : 0;
    Bump(m_duration[BinOf(duration)]);
    m_totalNs.store(m_totalNs.load(std::memory_order_relaxed) + duration, std::memory_order_relaxed);
    Raise(m_longestNs, duration);
    Raise(m_recentLongestNs, duration);
    // Must come before the gap is measured, or the time the driver stood still would count as one.
    // Clearing m_hasPrevious here keeps it a plain field of this thread.
    if (m_restartGap.load(std::memory_order_relaxed)) {
        m_restartGap.store(false, std::memory_order_relaxed);
        m_hasPrevious = false;
    }
    if (m_hasPrevious) {
        const int64_t gap = startNs > m_previousStartNs ? startNs - m_previousStartNs : 0;
        Bump(m_gap[BinOf(gap)]);
        Raise(m_longestGapNs, gap);
        Raise(m_recentLongestGapNs, gap);
    }
    m_previousStartNs = startNs;
    m_hasPrevious = true;
    // Without frames or a rate there is no period to compare with. 64 frames at 48000 Hz last
    // about 1333 us, so a callback of 400 us counts as over a tenth and over a quarter, but not
    // over the period.
    if (frames > 0 && sampleRate > 0.0) {
        const double periodNs = double(frames) * 1e9 / sampleRate;
        if (double(duration) > periodNs / 10.0)
            Bump(m_overTenth);
        if (double(duration) > periodNs / 4.0)
            Bump(m_overQuarter);
        if (double(duration) > periodNs)
            Bump(m_overPeriod);
    }
    m_periodFrames.store(frames, std::memory_order_relaxed);
    m_sampleRate.store(sampleRate, std::memory_order_relaxed);
    // Last: a reader that sees this count sees the bins of every callback before it.
    m_callbacks.store(m_callbacks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void CallbackTimes::RestartGap()
{
    m_restartGap.store(true, std::memory_order_relaxed);
}

CallbackTimes::Snapshot CallbackTimes::Take(bool restartRecent)
{
    Snapshot s;
    // Read first, pairing with the release store that ends Record: the bins read below hold at
    // least this many callbacks, perhaps newer ones too.
    s.callbacks = m_callbacks.load(std::memory_order_acquire);
    s.totalNs = m_totalNs.load(std::memory_order_relaxed);
    for (int k = 0; k < kBins; ++k) {
        s.duration[k] = m_duration[k].load(std::memory_order_relaxed);
        s.gap[k] = m_gap[k].load(std::memory_order_relaxed);
    }
    s.longestNs = m_longestNs.load(std::memory_order_relaxed);
    s.longestGapNs = m_longestGapNs.load(std::memory_order_relaxed);
    if (restartRecent) {
        // Reading and clearing in one step keeps a maximum raised in between from being wiped
        // unseen.
        s.recentLongestNs = m_recentLongestNs.exchange(0, std::memory_order_relaxed);
        s.recentLongestGapNs = m_recentLongestGapNs.exchange(0, std::memory_order_relaxed);
    } else {
        s.recentLongestNs = m_recentLongestNs.load(std::memory_order_relaxed);
        s.recentLongestGapNs = m_recentLongestGapNs.load(std::memory_order_relaxed);
    }
    s.overTenth = m_overTenth.load(std::memory_order_relaxed);
    s.overQuarter = m_overQuarter.load(std::memory_order_relaxed);
    s.overPeriod = m_overPeriod.load(std::memory_order_relaxed);
    s.periodFrames = m_periodFrames.load(std::memory_order_relaxed);
    s.sampleRate = m_sampleRate.load(std::memory_order_relaxed);
    return s;
}

CString FormatCallbackTimes(const CallbackTimes::Snapshot& s, const char* prefix)
{
    const double periodUs = s.sampleRate > 0.0 ? double(s.periodFrames) * 1e6 / s.sampleRate : 0.0;
    CString text = FormatString("%s callbacks %llu period_frames %d rate %.0f period_us %.1f total_us %.1f\n", prefix,
                                (unsigned long long)s.callbacks, s.periodFrames, s.sampleRate, periodUs,
                                double(s.totalNs) / 1000.0);
    text += FormatString("%s longest_us %.1f recent_longest_us %.1f longest_gap_us %.1f recent_longest_gap_us %.1f\n",
                         prefix, double(s.longestNs) / 1000.0, double(s.recentLongestNs) / 1000.0,
                         double(s.longestGapNs) / 1000.0, double(s.recentLongestGapNs) / 1000.0);
    text += FormatString("%s over_tenth %llu over_quarter %llu over_period %llu\n", prefix,
                         (unsigned long long)s.overTenth, (unsigned long long)s.overQuarter,
                         (unsigned long long)s.overPeriod);
    for (int which = 0; which < 2; ++which) {
        text += FormatString("%s %s", prefix, which == 0 ? "duration_bins" : "gap_bins");
        for (int k = 0; k < CallbackTimes::kBins; ++k)
            text += FormatString(" %llu", (unsigned long long)(which == 0 ? s.duration[k] : s.gap[k]));
        text += "\n";
    }
    return text;
}

CallbackTimes& ProcessCallbackTimes()
{
    // Built on the first call. JackDriver::Start makes a call before it activates the client,
    // ahead of the process thread's own.
    static CallbackTimes times;
    return times;
}

}  // namespace audio
