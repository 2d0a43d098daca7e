// The JACK driver when its server stops while it plays, on a dummy server of the test's own.
// A stopping server first tells its clients so on their notification thread, then goes on
// telling them of its own clients leaving; libjack handles each of those under a lock of its
// own and calls close() there. Closing the client cancels that thread wherever it is, and a
// close that cuts it off inside that lock waits for the lock for ever. So the host's reset
// (which closes the client) must be asked for only once that thread has ended.
//
// This program has a close() of its own, which libjack's calls reach: a thread the test marks
// stays in it until released, as a thread preempted there would. The mark is set by the host's
// reset request, on the thread that asks; that thread must never come to close() again.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/JackDriver.h"
#include "tests/support/TestSupport.h"

namespace {

thread_local bool t_holdInClose = false;
std::atomic<bool> g_heldInClose{false};
std::atomic<bool> g_releaseCloses{false};

struct SStopSeen {
    std::atomic<int> blocks{0};
    std::atomic<int> resets{0};
    std::atomic<long> resetThread{0};
} g_seen;

void CountBlock(int, bool)
{
    ++g_seen.blocks;
}

void RateChanged(double) {}

int Message(int selector, int, void*, double*)
{
    if (selector != audio::kResetRequest)
        return 0;
    g_seen.resetThread = syscall(SYS_gettid);
    t_holdInClose = true;
    ++g_seen.resets;
    return 1;
}

const audio::HostCallbacks kHost{&CountBlock, &RateChanged, &Message, nullptr};

}  // namespace

extern "C" int close(int fd)
{
    if (t_holdInClose) {
        g_heldInClose = true;
        while (!g_releaseCloses.load())
            usleep(1000);
    }
    return int(syscall(SYS_close, fd));
}

namespace {

TEST(JackStopTest, TheResetIsAskedForOnlyOnceJacksNotificationThreadHasEnded)
{
    // libjack's close() calls must reach this program's.
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "close"), reinterpret_cast<void*>(&close));
    auto server = std::make_unique<zvtest::JackDummyServer>(48000, 256);
    if (!server->Running())
        GTEST_SKIP() << server->Why();
    const std::string serverName = server->Name();

    audio::JackConfig config;
    config.clientName = CString("zvjackstop") + std::to_string(getpid()).c_str();
    config.serverName = serverName.c_str();
    config.inputs = 0;
    config.outputs = 1;
    auto driver = std::make_unique<audio::JackDriver>(config);
    ASSERT_TRUE(driver->Init(nullptr));
    int minSize = 0, maxSize = 0, size = 0, granularity = 0;
    ASSERT_EQ(driver->GetBufferSize(&minSize, &maxSize, &size, &granularity), audio::kOk);
    audio::BufferInfo output{0, 0, {nullptr, nullptr}};
    ASSERT_EQ(driver->CreateBuffers(&output, 1, size, &kHost), audio::kOk);
    ASSERT_EQ(driver->Start(), audio::kOk);
    ASSERT_TRUE(zvtest::WaitFor([] { return g_seen.blocks.load() > 0; })) << "no block from the server";

    server.reset();  // SIGTERM; returns once jackd has ended
    ASSERT_TRUE(zvtest::WaitFor([] { return g_seen.resets.load() > 0; })) << "no reset request";
    // The thread that asked ends, or goes on into libjack and is held in its close().
    const std::string task = "/proc/self/task/" + std::to_string(g_seen.resetThread.load());
    EXPECT_TRUE(zvtest::WaitFor([&] { return g_heldInClose.load() || access(task.c_str(), F_OK) != 0; }));
    EXPECT_FALSE(g_heldInClose.load()) << "the reset was asked for while JACK's thread had still work in libjack";

    // The host's reset, as the GUI thread does it: the driver stopped, released and deleted.
    std::atomic<bool> closed{false};
    std::thread host([&] {
        driver->Stop();
        driver->DisposeBuffers();
        EXPECT_EQ(driver->GetErrorMessage(), CString(("The JACK server \"" + serverName + "\" stopped.").c_str()));
        driver.reset();
        closed = true;
    });
    if (!zvtest::WaitFor([&] { return closed.load(); })) {
        // The close waits for a lock a cancelled thread held: it never returns.
        std::fprintf(stderr, "Closing the client did not return: JACK's thread was cut off inside libjack.\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    host.join();
    g_releaseCloses = true;
    EXPECT_EQ(g_seen.resets.load(), 1);
}

}  // namespace
