#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Arena.h"
#include "platform/Threads.h"
#include "engine/EngineLock.h"
#include "tests/platform/MemoryLockTestSupport.h"
#include "tests/support/TestSupport.h"

TEST(Threads, AutoResetEventKeepsOnePendingSignal)
{
    CAutoResetEvent e;
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set();  // two signals before a wait count once
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(10));
    std::thread t([&e] {
        SleepMs(20);
        e.Set();
    });
    EXPECT_TRUE(e.Wait(zvtest::kWaitBoundMs));
    t.join();
}

TEST(Threads, RecursiveLockKnowsItsOwner)
{
    CRecursiveLock lock;
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    bool otherGot = true;
    std::thread t([&] {
        otherGot = lock.TryLock();
        if (otherGot)
            lock.Unlock();
    });
    t.join();
    EXPECT_FALSE(otherGot);
    lock.Unlock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    lock.Unlock();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

// The priority the kernel schedules thread tid at now (field 18 of its stat line): 20 plus its
// nice value for an ordinary thread, -1 - p for one running at real-time priority p (also when
// lent).
static int SchedulingPriority(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string word;
    for (int field = 3; field <= 18 && fields >> word; ++field) {
    }
    return std::atoi(word.c_str());
}

TEST(Threads, ARealTimeThreadWaitingForTheRecursiveLockLendsItsPriorityToTheHolder)
{
    // An ordinary thread holds the lock; a real-time thread (SCHED_FIFO 10) comes to wait for
    // it. While it waits, the holder runs at priority 10 too, so other work cannot keep the
    // holder, and with it the real-time thread, off the processor. Before, the holder runs at the
    // process's own priority (a run under nice: 20 plus its nice value).
    const int own = SchedulingPriority(pid_t(syscall(SYS_gettid)));
    CRecursiveLock lock;
    std::atomic<pid_t> holderTid{0};
    std::atomic<int> waiterState{0};  // 1 waiting, 2 got the lock, -1 no real-time priority
    CAutoResetEvent release;
    std::thread holder([&] {
        lock.Lock();
        holderTid = pid_t(syscall(SYS_gettid));
        release.Wait(2 * zvtest::kWaitBoundMs);
        lock.Unlock();
    });
    while (holderTid == 0)
        SleepMs(1);
    const int before = SchedulingPriority(holderTid);
    std::thread waiter([&] {
        sched_param param{};
        param.sched_priority = 10;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
            waiterState = -1;
            return;
        }
        waiterState = 1;
        lock.Lock();
        waiterState = 2;
        lock.Unlock();
    });
    while (waiterState == 0)
        SleepMs(1);
    int lent = before;
    zvtest::WaitFor([&] {
        if (waiterState != 1)
            return true;
        lent = SchedulingPriority(holderTid);
        return lent != before;
    });
    release.Set();
    holder.join();
    waiter.join();
    if (waiterState == -1)
        GTEST_SKIP() << "this process may not run a thread at real-time priority";
    EXPECT_EQ(before, own);
    // Lent, never taken: a process already at a higher real-time priority keeps its own.
    EXPECT_EQ(lent, std::min(own, -11));
    EXPECT_EQ(waiterState, 2);
}

TEST(ThreadsDeathTest, ProcessMemoryIsLockedOnlyWhereItMayBeLockedWithoutLimitAndNoReservationComesIn)
{
    // Memory locked exactly when the process may lock without a limit; nothing tried under a
    // limited allowance, whose later mappings would then fail. Locked, the process holds in
    // memory what it held and what it touches, never address space kept for later: a
    // reservation (MAP_NORESERVE, as the browser engine makes them 128 MiB at a time) stays
    // out whether made before the lock or after, up to the pages touched.
    const size_t kPage = 4096;
    const size_t kReservedBefore = size_t(256) << 20, kHeldBefore = size_t(4) << 20;
    const size_t kReservedAfter = size_t(1) << 30, kOrdinaryAfter = size_t(8) << 20;
    const int mapping = MAP_PRIVATE | MAP_ANONYMOUS;
    char* reservedBefore = nullptr;
    char* heldBefore = nullptr;
    const int code = locktest::LockInAChild(
        [&] {
            reservedBefore = static_cast<char*>(
                mmap(nullptr, kReservedBefore, PROT_READ | PROT_WRITE, mapping | MAP_NORESERVE, -1, 0));
            heldBefore = static_cast<char*>(mmap(nullptr, kHeldBefore, PROT_READ | PROT_WRITE, mapping, -1, 0));
            if (reservedBefore == MAP_FAILED || heldBefore == MAP_FAILED)
                std::_Exit(locktest::kSystemRefused);
            reservedBefore[0] = 1;
            ArenaFree(ArenaAllocData(64));  // the arena's range (PROT_NONE) reserved before the lock
        },
        [&] {
            char* reservedAfter = static_cast<char*>(
                mmap(nullptr, kReservedAfter, PROT_READ | PROT_WRITE, mapping | MAP_NORESERVE, -1, 0));
            char* ordinaryAfter =
                static_cast<char*>(mmap(nullptr, kOrdinaryAfter, PROT_READ | PROT_WRITE, mapping, -1, 0));
            void* sparse = ArenaAllocSparseData(size_t(1) << 20);
            void* data = ArenaAllocData(16 * kPage);
            if (reservedAfter == MAP_FAILED || ordinaryAfter == MAP_FAILED || !sparse || !data)
                std::_Exit(errno == ENOMEM || errno == EAGAIN ? locktest::kSystemRefused : locktest::kNotLocked);
            reservedAfter[0] = reservedAfter[kReservedAfter / 2] = 1;
            ordinaryAfter[0] = ordinaryAfter[kPage] = ordinaryAfter[kOrdinaryAfter - 1] = 1;
            // Each mapping: how much of it is in memory (kB; -1 for all of it), all locked.
            // (Locked counts a page shared with another process in part: this program's code
            // is shared with the parent's, so there the flag tells.)
            struct Case {
                const char* what;
                const void* at;
                long residentKb;
            } const cases[] = {
                {"a reservation made before the lock, one page touched before", reservedBefore, 4},
                {"an ordinary mapping made before the lock, untouched", heldBefore, -1},
                {"this program's code", reinterpret_cast<const void*>(&locktest::Mappings), -1},
                {"a reservation of 1 GiB made after the lock, two pages touched", reservedAfter, 8},
                {"an ordinary mapping made after the lock, three pages touched", ordinaryAfter, 12},
            };
            for (const Case& c : cases) {
                const locktest::SMapping m = locktest::MappingOf(c.at);
                const long resident = c.residentKb < 0 ? m.sizeKb : c.residentKb;
                const bool locked = m.Flag("lo") && (!m.path.empty() || m.lockedKb == m.rssKb);
                locktest::Check(m.sizeKb > 0 && m.rssKb == resident && locked,
                                std::string(c.what) + ": " + std::to_string(m.rssKb) + " kB of " +
                                    std::to_string(m.sizeKb) + " in memory (expected " + std::to_string(resident) +
                                    "), " + std::to_string(m.lockedKb) + " kB locked, flags" + m.flags);
            }
            // The arena's blocks: a data block in memory when made, a sparse block not, though
            // both were cut from the arena's reserved range only after the lock.
            const size_t sparsePages = zvtest::PagesInMemory(sparse, size_t(1) << 20);
            const size_t dataPages = zvtest::PagesInMemory(data, 16 * kPage);
            locktest::Check(sparsePages == 0,
                            "an arena block made sparse after the lock: " + std::to_string(sparsePages) + " pages in memory");
            locktest::Check(dataPages == 16 && locktest::MappingOf(data).Flag("lo"),
                            "an arena data block made after the lock: " + std::to_string(dataPages) +
                                " of 16 pages in memory, locked " + locktest::MappingOf(data).flags);
        });
    if (code == locktest::kNoCount)
        GTEST_SKIP() << "this system does not count locked memory";
    if (code == locktest::kSystemRefused)
        GTEST_SKIP() << "this system refuses to lock the memory of a process that may lock it";
    EXPECT_EQ(code, locktest::MayLockWithoutLimit() && !locktest::kSanitized ? locktest::kLocked
                                                                              : locktest::kNotTried);
}

TEST(Threads, EngineLockIsRecursive)
{
    EXPECT_FALSE(EngineLockHeld());
    {
        CEngineLockGuard outer;
        CEngineLockGuard inner;
        EXPECT_TRUE(EngineLockHeld());
    }
    EXPECT_FALSE(EngineLockHeld());
}

// The state letter of thread tid (R running, S sleeping, ...).
static char ThreadState(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST(Threads, TheEngineLockCountsARealTimeThreadsWaitsAndTheOtherThreadsOutermostHolds)
{
    EngineLockWaits().Take(true);
    EngineLockHolds().Take(true);
    const audio::CallbackTimes::Snapshot waits0 = EngineLockWaits().Take();
    const audio::CallbackTimes::Snapshot holds0 = EngineLockHolds().Take();
    // One hold of at least 20 ms, taken twice over (one outermost hold); a real-time thread
    // that finds the lock free waits for nothing.
    std::thread free([] {
        MarkRealtimeAudioThread();
        CEngineLockGuard lock;
    });
    free.join();
    {
        CEngineLockGuard outer;
        CEngineLockGuard inner;
        SleepMs(20);
    }
    // A real-time thread that comes while this thread holds the lock: one wait, as long as
    // the rest of the hold.
    std::atomic<pid_t> waiterTid{0};
    std::thread waiter;
    {
        CEngineLockGuard lock;
        waiter = std::thread([&] {
            MarkRealtimeAudioThread();
            waiterTid = pid_t(syscall(SYS_gettid));
            CEngineLockGuard waited;
        });
        while (waiterTid == 0)
            SleepMs(1);
        // Asleep in the lock (it announced itself just before taking it).
        EXPECT_TRUE(zvtest::WaitFor([&] { return ThreadState(waiterTid) == 'S'; }));
        SleepMs(10);
    }
    waiter.join();
    const audio::CallbackTimes::Snapshot waits = EngineLockWaits().Take();
    const audio::CallbackTimes::Snapshot holds = EngineLockHolds().Take();
    EXPECT_EQ(waits.callbacks - waits0.callbacks, 1u);
    EXPECT_GE(waits.recentLongestNs, 10 * 1000000LL);
    EXPECT_EQ(holds.callbacks - holds0.callbacks, 2u);
    EXPECT_GE(holds.recentLongestNs, 20 * 1000000LL);
}

TEST(Threads, ClockAndCalendar)
{
    long long a = HighResCounter();
    SleepMs(5);
    long long b = HighResCounter();
    EXPECT_GE(double(b - a) / double(HighResFrequency()), 0.004);
    CUtcTime t;
    GetUtcTime(&t);
    EXPECT_GE(t.wYear, 2024);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);
    EXPECT_LE(t.wDay, 31);
}

TEST(Threads, AudioFpModeFlushesDenormals)
{
    std::thread t([] {
        SetAudioThreadFpMode();
        volatile float tiny = 1e-38f;
        volatile float half = 0.01f;
        float r = tiny * half;  // a denormal result flushes to zero
        EXPECT_EQ(r, 0.0f);
    });
    t.join();
}
