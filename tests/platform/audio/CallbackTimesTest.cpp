// The audio callbacks' time record: values land in the bin whose edges hold them, gaps are
// counted between starts and not across a restart, the shares of the period are counted
// against each callback's own period, the recent longest values start again when asked, and
// a reader that takes snapshots while the audio thread records sees counts that only grow and
// add up at the end (run under ThreadSanitizer too: the record takes no lock).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/audio/CallbackTimes.h"

using audio::CallbackTimes;

namespace {

const int64_t kUs = 1000;

TEST(CallbackTimes, AValueLandsInTheBinWhoseEdgesHoldIt)
{
    struct Case {
        int64_t ns;
        int bin;
    };
    // Bin k holds [edge k-1, edge k) microseconds; the last bin 100 ms and more.
    const Case cases[] = {
        {0, 0},          {999, 0},          {1 * kUs, 1},       {2 * kUs - 1, 1},  {2 * kUs, 2},
        {99 * kUs, 6},   {100 * kUs, 7},    {133 * kUs, 7},     {149999, 7},       {150 * kUs, 8},
        {333 * kUs, 10}, {1333 * kUs, 12},  {99999 * kUs, 18},  {100000 * kUs, 19}, {int64_t(1) << 40, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        EXPECT_EQ(CallbackTimes::BinOf(c.ns), c.bin);
    }
    // The table is what the bins say: strictly rising edges.
    for (int k = 1; k < CallbackTimes::kBins - 1; ++k)
        EXPECT_LT(CallbackTimes::kBinEdgesUs[k - 1], CallbackTimes::kBinEdgesUs[k]);
}

TEST(CallbackTimes, CountsDurationsGapsAndSharesOfTheOwnPeriod)
{
    CallbackTimes times;
    // 64 frames at 48000 Hz: a period of 1333.3 us, a tenth 133.3, a quarter 333.3.
    const int64_t start = 5000000;
    times.Record(start, start + 20 * kUs, 64, 48000.0);                   // no gap yet
    times.Record(start + 1333 * kUs, start + 1333 * kUs + 140 * kUs, 64, 48000.0);  // > tenth
    times.Record(start + 2667 * kUs, start + 2667 * kUs + 400 * kUs, 64, 48000.0);  // > quarter
    // 256 frames: the same 400 us is less than a tenth of its 5333 us period.
    times.Record(start + 9000 * kUs, start + 9400 * kUs, 256, 48000.0);
    const CallbackTimes::Snapshot s = times.Take();
    EXPECT_EQ(s.callbacks, 4u);
    EXPECT_EQ(s.duration[CallbackTimes::BinOf(20 * kUs)], 1u);
    EXPECT_EQ(s.duration[CallbackTimes::BinOf(140 * kUs)], 1u);
    EXPECT_EQ(s.duration[CallbackTimes::BinOf(400 * kUs)], 2u);
    EXPECT_EQ(s.overTenth, 2u);
    EXPECT_EQ(s.overQuarter, 1u);
    EXPECT_EQ(s.overPeriod, 0u);
    // Three gaps, between starts: 1333, 1334 and 6333 us.
    uint64_t gaps = 0;
    for (uint64_t g : s.gap)
        gaps += g;
    EXPECT_EQ(gaps, 3u);
    EXPECT_EQ(s.gap[CallbackTimes::BinOf(1333 * kUs)], 2u);
    EXPECT_EQ(s.longestNs, 400 * kUs);
    EXPECT_EQ(s.longestGapNs, 6333 * kUs);
    EXPECT_EQ(s.totalNs, (20 + 140 + 400 + 400) * kUs);
    EXPECT_EQ(s.periodFrames, 256);
    EXPECT_EQ(s.sampleRate, 48000.0);
}

TEST(CallbackTimes, ARestartedGapIsNotCountedAndRecentLongestStartsAgain)
{
    CallbackTimes times;
    times.Record(0, 900 * kUs, 64, 48000.0);
    times.Record(1000 * kUs, 1010 * kUs, 64, 48000.0);
    // The driver stopped and started again a second later: no gap of a second.
    times.RestartGap();
    times.Record(2000000 * kUs, 2000000 * kUs + 10 * kUs, 64, 48000.0);
    CallbackTimes::Snapshot s = times.Take(true);
    EXPECT_EQ(s.longestGapNs, 1000 * kUs);
    EXPECT_EQ(s.recentLongestNs, 900 * kUs);
    // After the restart the recent values cover what came since; the life values stay.
    times.Record(2000000 * kUs + 1333 * kUs, 2000000 * kUs + 1333 * kUs + 50 * kUs, 64, 48000.0);
    s = times.Take(false);
    EXPECT_EQ(s.recentLongestNs, 50 * kUs);
    EXPECT_EQ(s.recentLongestGapNs, 1333 * kUs);
    EXPECT_EQ(s.longestNs, 900 * kUs);
    EXPECT_EQ(s.longestGapNs, 1333 * kUs);  // never the two seconds across the restart
}

TEST(CallbackTimes, SnapshotsTakenWhileTheAudioThreadRecordsOnlyGrowAndAddUp)
{
    CallbackTimes times;
    const int callbacks = 200000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 0; k < callbacks; ++k) {
            const int64_t start = int64_t(k) * 1333 * kUs;
            times.Record(start, start + (k % 500) * kUs, 64, 48000.0);
        }
        done = true;
    });
    CallbackTimes::Snapshot previous;
    int faults = 0;
    while (!done) {
        const CallbackTimes::Snapshot s = times.Take(true);
        if (s.callbacks < previous.callbacks || s.longestNs < previous.longestNs)
            ++faults;
        for (int k = 0; k < CallbackTimes::kBins; ++k) {
            if (s.duration[k] < previous.duration[k] || s.gap[k] < previous.gap[k])
                ++faults;
        }
        previous = s;
    }
    audio.join();
    EXPECT_EQ(faults, 0);
    const CallbackTimes::Snapshot s = times.Take();
    uint64_t durations = 0, gaps = 0;
    for (int k = 0; k < CallbackTimes::kBins; ++k) {
        durations += s.duration[k];
        gaps += s.gap[k];
    }
    EXPECT_EQ(s.callbacks, uint64_t(callbacks));
    EXPECT_EQ(durations, uint64_t(callbacks));
    EXPECT_EQ(gaps, uint64_t(callbacks - 1));
    EXPECT_EQ(s.longestNs, 499 * kUs);
}

TEST(CallbackTimes, TheTextNamesEveryFigureOnePrefixedLineEach)
{
    CallbackTimes times;
    times.Record(0, 150 * kUs, 64, 48000.0);
    times.Record(1333 * kUs, 1333 * kUs + 2 * kUs, 64, 48000.0);
    const CString text = audio::FormatCallbackTimes(times.Take(), "audio-times");
    EXPECT_STREQ(text.c_str(),
                 "audio-times callbacks 2 period_frames 64 rate 48000 period_us 1333.3 total_us 152.0\n"
                 "audio-times longest_us 150.0 recent_longest_us 150.0 longest_gap_us 1333.0 "
                 "recent_longest_gap_us 1333.0\n"
                 "audio-times over_tenth 1 over_quarter 0 over_period 0\n"
                 "audio-times duration_bins 0 0 1 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n"
                 "audio-times gap_bins 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0\n");
}

}  // namespace
