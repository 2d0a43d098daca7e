#include <gtest/gtest.h>

#include <thread>

#include "platform/Threads.h"
#include "engine/EngineLock.h"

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
    EXPECT_TRUE(e.Wait(5000));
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
