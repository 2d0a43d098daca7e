#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Threads.h"
#include "engine/EngineLock.h"
#include "tests/support/Sanitizers.h"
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

// The priority the kernel schedules thread tid at now (field 18 of its stat line): 20 for an
// ordinary thread, -1 - p for one running at real-time priority p (also when lent).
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
    // holder, and with it the real-time thread, off the processor.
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
    EXPECT_EQ(before, 20);
    EXPECT_EQ(lent, -11);
    EXPECT_EQ(waiterState, 2);
}

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
const bool kSanitized = true;   // the sanitizers' shadow memory is never locked
#else
const bool kSanitized = false;
#endif

// Locked kilobytes of this process (VmLck in /proc/self/status).
static long LockedKilobytes()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmLck:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Whether the mapping holding address is locked (its "lo" flag in /proc/self/smaps): the
// process's locked total also moves with what the allocator maps and trims meanwhile.
static bool MappingIsLocked(const void* address)
{
    std::ifstream in("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find('-') < 17) {
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" lo ") != std::string::npos;
    }
    return false;
}

TEST(ThreadsDeathTest, ProcessMemoryIsLockedOnlyWhereItMayBeLockedWithoutLimit)
{
    // In a child process (the lock would stay with this one): memory locked, and a block the
    // process maps afterwards locked with it, exactly when the process may lock without a
    // limit; nothing tried under a limited allowance, whose later mappings would then fail.
    // A system that refuses the lock although the process may ask for it (too little memory,
    // a sandbox without locking) is the system's answer, not ours: the call then reports
    // false, which the child checks by asking the system itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    std::ifstream status("/proc/self/status");
    unsigned long long effective = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0)
            effective = std::stoull(line.substr(7), nullptr, 16);
    }
    const bool mayLock = limit.rlim_cur == RLIM_INFINITY || (effective & (1ULL << 14)) != 0;
    enum { kLocked = 0, kNotLocked = 1, kNotTried = 2, kWronglyRefused = 3, kSystemRefused = 4, kNoCount = 5 };
    int code = -1;
    EXPECT_EXIT(
        {
            const long before = LockedKilobytes();
            const bool locked = LockProcessMemory();
            const long after = LockedKilobytes();
            if (before < 0)
                std::_Exit(kNoCount);
            if (!locked) {
                if (before != after)
                    std::_Exit(kNotLocked);
                if (!mayLock || kSanitized)
                    std::_Exit(kNotTried);
                std::_Exit(mlockall(MCL_CURRENT | MCL_FUTURE) == 0 ? kWronglyRefused : kSystemRefused);
            }
            // 8 MiB mapped after the call: locked at once with the rest under MCL_FUTURE.
            void* later = mmap(nullptr, 8 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (later == MAP_FAILED)
                std::_Exit(errno == ENOMEM || errno == EAGAIN ? kSystemRefused : kNotLocked);
            std::_Exit(after > 0 && MappingIsLocked(later) ? kLocked : kNotLocked);
        },
        [&](int exitStatus) {
            code = WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
            return true;
        },
        "");
    if (code == kNoCount)
        GTEST_SKIP() << "this system does not count locked memory";
    if (code == kSystemRefused)
        GTEST_SKIP() << "this system refuses to lock the memory of a process that may lock it";
    EXPECT_EQ(code, mayLock && !kSanitized ? kLocked : kNotTried);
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
