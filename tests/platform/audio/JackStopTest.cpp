// The JACK driver's client closing while libjack works on the client's notification thread,
// on a dummy server of the test's own. libjack handles each client that comes to the server or
// leaves it on that thread, under a lock of its own, and calls close() there; a stopping server
// first tells its clients so, then goes on telling them of its own clients leaving. Closing
// the client cancels that thread wherever it is, and a close that cuts it off inside that lock
// waits for the lock for ever. So the host's reset (which closes the client) must be asked for
// only once that thread has ended, and a close while the server runs must first park the
// thread outside libjack.
//
// This program has a close() and a shm_open() of its own, which libjack's calls reach (libjack
// calls them under that lock): a thread the test marks stays in them until released, as a
// thread preempted there would.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <jack/jack.h>

#include "platform/Threads.h"
#include "platform/audio/JackDriver.h"
#include "tests/support/TestSupport.h"

namespace {

// Held in close(): a thread marked by the host's reset request (it must never come to close()
// again). Held in shm_open(): while armed, any thread but the test's own that opens the
// synchronisation object of the client named g_arrivingClient (libjack's, when that client
// comes to the server).
thread_local bool t_holdInClose = false;
thread_local bool t_testThread = false;
std::atomic<bool> g_heldInClose{false};
std::atomic<bool> g_releaseCloses{false};
std::atomic<bool> g_holdArrivals{false};
std::atomic<bool> g_heldInArrival{false};
std::atomic<bool> g_releaseArrivals{false};
std::string g_arrivingClient;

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

extern "C" int shm_open(const char* name, int flags, mode_t mode)
{
    using ShmOpen = int (*)(const char*, int, mode_t);
    static const ShmOpen real = reinterpret_cast<ShmOpen>(dlsym(RTLD_NEXT, "shm_open"));
    if (g_holdArrivals.load() && !t_testThread && std::strstr(name, "jack_sem.") &&
        std::strstr(name, g_arrivingClient.c_str())) {
        g_heldInArrival = true;
        while (!g_releaseArrivals.load())
            usleep(1000);
    }
    return real(name, flags, mode);
}

namespace {

// Run with ZV_JACK_STAYING_CLIENT=server/name, this program is another JACK program: it opens
// that client, which stays until its standard input ends, and does nothing else.
const bool kStayingClient = [] {
    const char* setting = std::getenv("ZV_JACK_STAYING_CLIENT");
    if (!setting)
        return false;
    const std::string text = setting;
    const size_t slash = text.find('/');
    jack_status_t status;
    jack_client_t* client = jack_client_open(text.substr(slash + 1).c_str(),
                                             jack_options_t(JackNoStartServer | JackServerName), &status,
                                             text.substr(0, slash).c_str());
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    if (client)
        jack_client_close(client);
    std::_Exit(client ? 0 : 1);
}();

// A driver playing one output channel on the server, as the player's does; null (the failure
// recorded) when it did not come that far.
std::unique_ptr<audio::JackDriver> PlayOn(const std::string& serverName, const std::string& clientName)
{
    audio::JackConfig config;
    config.clientName = clientName.c_str();
    config.serverName = serverName.c_str();
    config.inputs = 0;
    config.outputs = 1;
    auto driver = std::make_unique<audio::JackDriver>(config);
    int minSize = 0, maxSize = 0, size = 0, granularity = 0;
    audio::BufferInfo output{0, 0, {nullptr, nullptr}};
    const bool playing = driver->Init(nullptr) &&
                         driver->GetBufferSize(&minSize, &maxSize, &size, &granularity) == audio::kOk &&
                         driver->CreateBuffers(&output, 1, size, &kHost) == audio::kOk &&
                         driver->Start() == audio::kOk &&
                         zvtest::WaitFor([] { return g_seen.blocks.load() > 0; });
    EXPECT_TRUE(playing) << "no block from the server: " << driver->GetErrorMessage().c_str();
    return playing ? std::move(driver) : nullptr;
}

// Waits for the host's close; a close that waits for a lock a cancelled thread held never
// returns, and the thread that waits cannot be joined: the program ends, failed.
void EndUnlessClosed(const std::atomic<bool>& closed)
{
    if (zvtest::WaitFor([&] { return closed.load(); }))
        return;
    std::fprintf(stderr, "Closing the client did not return: JACK's thread was cut off inside libjack.\n");
    std::fflush(stderr);
    std::_Exit(1);
}

TEST(JackStopTest, TheResetIsAskedForOnlyOnceJacksNotificationThreadHasEnded)
{
    // libjack's close() calls must reach this program's.
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "close"), reinterpret_cast<void*>(&close));
    auto server = std::make_unique<zvtest::JackDummyServer>(48000, 256);
    if (!server->Running())
        GTEST_SKIP() << server->Why();
    const std::string serverName = server->Name();
    auto driver = PlayOn(serverName, "zvjackstop" + std::to_string(getpid()));
    ASSERT_NE(driver, nullptr);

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
    EndUnlessClosed(closed);
    host.join();
    g_releaseCloses = true;
    EXPECT_EQ(g_seen.resets.load(), 1);
}

TEST(JackStopTest, AClientArrivingWhileThePlayerClosesNeverLeavesLibjacksLockHeld)
{
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "shm_open"), reinterpret_cast<void*>(&shm_open));
    t_testThread = true;
    g_seen.blocks = 0;
    g_seen.resets = 0;
    auto server = std::make_unique<zvtest::JackDummyServer>(48000, 256);
    if (!server->Running())
        GTEST_SKIP() << server->Why();
    const std::string serverName = server->Name();
    const std::string pid = std::to_string(getpid());

    // Playing, as the player does before the user changes the device or quits.
    auto driver = PlayOn(serverName, "zvjackclose" + pid);
    ASSERT_NE(driver, nullptr);

    // Another JACK program comes to the server and stays (a process of its own: libjack's lock
    // is one per process); the driver's notification thread handles its arrival under that
    // lock and is held there, opening the newcomer's synchronisation object.
    const std::string staying = "zvstaying" + pid;
    g_arrivingClient = "_" + staying;
    g_holdArrivals = true;
    const std::string command = "ZV_JACK_STAYING_CLIENT=" + serverName + "/" + staying + " exec /proc/" + pid + "/exe";
    FILE* other = popen(command.c_str(), "w");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(zvtest::WaitFor([] { return g_heldInArrival.load(); }))
        << "the driver's notification thread did not handle the other client's arrival";

    // The player closes its device meanwhile (on its GUI thread, played by another thread);
    // the held thread goes on half a second later, as a preempted thread would.
    std::atomic<bool> closed{false};
    std::atomic<long long> closeMs{0};
    std::thread host([&] {
        t_testThread = true;
        const auto start = std::chrono::steady_clock::now();
        driver->Stop();
        driver->DisposeBuffers();
        driver.reset();
        closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        closed = true;
    });
    SleepMs(500);
    g_releaseArrivals = true;
    EndUnlessClosed(closed);
    host.join();
    std::printf("the close took %lld ms, JACK's thread held for the first 500\n", closeMs.load());
    EXPECT_EQ(pclose(other), 0);

    // libjack's lock is free: another client of this process opens, sees none of the closed
    // client's ports left, and closes.
    jack_status_t status;
    jack_client_t* again = jack_client_open(("zvagain" + pid).c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                            &status, serverName.c_str());
    ASSERT_NE(again, nullptr);
    const char** left = jack_get_ports(again, ("^zvjackclose" + pid + ":").c_str(), nullptr, 0);
    EXPECT_EQ(left, nullptr) << left[0];
    jack_free(left);
    jack_client_close(again);
    EXPECT_EQ(g_seen.resets.load(), 0);
}

}  // namespace
