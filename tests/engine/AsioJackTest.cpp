// The JACK driver under the host, on the server the test script starts with the dummy
// backend (skipped when no server runs): a client opens with named ports, processes a
// quarter of a second's blocks at the server's buffer size and rate, connects only when asked, closes cleanly, and
// is reopened at the new size when the server changes its block size. On a server of the
// test's own that stops while the client plays: said once, the driver given up, and JACK's
// thread never cut off inside the driver's callback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/audio/JackDriver.h"
#include "engine/AsioHost.h"
#include "tests/support/TestSupport.h"

namespace {

struct JackSeen {
    std::mutex mutex;
    int blocks = 0;
    int badFrames = 0;       // blocks whose size was not the host's buffer size
    int badPositions = 0;    // positions that did not advance by one block
    int lastPosition = 0;
    int expectedFrames = 0;
    int inputs = 0;
    int outputs = 0;
} g_jack;

int CountBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames, int position)
{
    std::lock_guard<std::mutex> lock(g_jack.mutex);
    if (frames != g_jack.expectedFrames)
        ++g_jack.badFrames;
    if (g_jack.blocks > 0 && position != g_jack.lastPosition + frames)
        ++g_jack.badPositions;
    g_jack.lastPosition = position;
    g_jack.inputs = inputCount;
    g_jack.outputs = outputCount;
    for (int j = 0; j < outputCount; ++j)
        for (int f = 0; f < frames; ++f)
            outputs[j][f] = 0.1f;
    ++g_jack.blocks;
    return 0;
}

// The server's ports and connections as jack_lsp lists them (empty without the tool).
std::string ListPorts()
{
    int exitCode = 0;
    return zvtest::RunCommand(std::string(zvtest::kBoundedJackTools) + "jack_lsp -c 2>/dev/null", &exitCode);
}

int EnvInt(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

TEST(AsioJackTest, ClientProcessesAtTheServersSizeAndRateClosesCleanlyAndFollowsSizeChanges)
{
    zvtest::JackClientsLock clients;
    if (!audio::JackServerRunning())
        GTEST_SKIP() << "no JACK server runs";
    auto shared = std::make_shared<audio::JackConfig>();
    audio::JackConfig& config = *shared;
    config.clientName = CString("zvtest") + std::to_string(getpid()).c_str();
    config.inputs = 2;
    config.outputs = 3;
    AsioInstallDrivers({audio::DriverEntry{"JACK", [shared] {
                            return std::unique_ptr<audio::Driver>(new audio::JackDriver(*shared));
                        }}});
    AsioStartEngine(0, 2, 32, nullptr);
    auto* driver = dynamic_cast<audio::JackDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->ClientName(), config.clientName);
    {
        std::lock_guard<std::mutex> lock(g_jack.mutex);
        g_jack.expectedFrames = AsioGetBufferSize();
    }
    AsioSetProcessCallback(&CountBlock);

    // The script's server runs at 48000 Hz with 256 frames; another server at its own.
    if (const int rate = EnvInt("ZV_JACK_SAMPLE_RATE")) {
        EXPECT_EQ(AsioGetSampleRate(), double(rate));
    }
    if (const int frames = EnvInt("ZV_JACK_BUFFER_SIZE")) {
        EXPECT_EQ(AsioGetBufferSize(), frames);
    }
    EXPECT_GT(AsioGetSampleRate(), 0.0);
    EXPECT_EQ(AsioGetMinBufferSize(), AsioGetBufferSize());
    EXPECT_EQ(AsioGetInputCount(), 2);
    EXPECT_EQ(AsioGetOutputCount(), 3);
    EXPECT_EQ(AsioGetOutputName(2), "out_3");
    EXPECT_EQ(AsioGetInputName(0), "in_1");

    // A quarter of a second's blocks, however long a loaded machine takes to run them (the
    // dummy backend paces them in real time).
    const int perSecond = int(AsioGetSampleRate()) / AsioGetBufferSize();
    EXPECT_TRUE(zvtest::WaitFor([&] {
        std::lock_guard<std::mutex> lock(g_jack.mutex);
        return g_jack.blocks > perSecond / 4;
    }));
    const std::string ports = ListPorts();
    {
        std::lock_guard<std::mutex> lock(g_jack.mutex);
        EXPECT_GT(g_jack.blocks, perSecond / 4);
        EXPECT_EQ(g_jack.badFrames, 0);
        EXPECT_EQ(g_jack.badPositions, 0);
        EXPECT_EQ(g_jack.inputs, 2);
        EXPECT_EQ(g_jack.outputs, 3);
    }
    if (!ports.empty()) {
        const std::string client = config.clientName.c_str();
        EXPECT_NE(ports.find(client + ":out_3"), std::string::npos) << ports;
        EXPECT_NE(ports.find(client + ":in_2"), std::string::npos) << ports;
        // Not connected unless asked: no port is listed under ours.
        const size_t at = ports.find(client + ":out_1\n");
        ASSERT_NE(at, std::string::npos);
        const size_t next = at + client.size() + 7;
        EXPECT_TRUE(next >= ports.size() || ports[next] != ' ') << ports;
    }

    AsioShutdown();
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
    if (!ports.empty()) {
        EXPECT_EQ(ListPorts().find(config.clientName.c_str()), std::string::npos);
    }

    // Asked to connect, the outputs go to the physical playback ports. The same client name
    // is free again: the first client has closed.
    config.autoConnect = true;
    AsioStartEngine(0, 2, 32, nullptr);
    driver = dynamic_cast<audio::JackDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->ClientName(), config.clientName);
    const std::string connected = ListPorts();
    if (!connected.empty() && connected.find("system:playback_1") != std::string::npos) {
        const std::string client = config.clientName.c_str();
        EXPECT_NE(connected.find(client + ":out_1\n   system:playback_1"), std::string::npos) << connected;
        EXPECT_NE(connected.find(client + ":in_1\n   system:capture_1"), std::string::npos) << connected;
    }

    // The server changes its block size (only the script's own server is changed): the
    // driver asks for a reset, the GUI thread reopens it and blocks come at the new size.
    const int serverFrames = EnvInt("ZV_JACK_BUFFER_SIZE");
    if (serverFrames > 0 && std::system("jack_bufsize 512 >/dev/null 2>&1") == 0) {
        // This test's thread plays the GUI thread, which reopens the driver.
        zvtest::WaitFor([] {
            RunPostedWork();
            return AsioGetBufferSize() == 512;
        });
        EXPECT_EQ(AsioGetBufferSize(), 512);
        {
            std::lock_guard<std::mutex> lock(g_jack.mutex);
            g_jack.expectedFrames = 512;
            g_jack.blocks = g_jack.badFrames = g_jack.badPositions = 0;
        }
        AsioSetProcessCallback(&CountBlock);   // (the reopened host keeps it; set again to be plain)
        EXPECT_TRUE(zvtest::WaitFor([] {
            std::lock_guard<std::mutex> lock(g_jack.mutex);
            return g_jack.blocks >= 10;
        }));
        {
            std::lock_guard<std::mutex> lock(g_jack.mutex);
            EXPECT_GE(g_jack.blocks, 10);
            EXPECT_EQ(g_jack.badFrames, 0);
            EXPECT_EQ(g_jack.badPositions, 0);
        }
        EXPECT_EQ(std::system(("jack_bufsize " + std::to_string(serverFrames) + " >/dev/null 2>&1").c_str()), 0);
        zvtest::WaitFor([&] {
            RunPostedWork();
            return AsioGetBufferSize() == serverFrames;
        });
        EXPECT_EQ(AsioGetBufferSize(), serverFrames);
    }
    AsioInstallDrivers({});
    RunPostedWork();
}

// The server stops while the client plays. JACK's thread tells the driver, which asks the
// host for a reset: the host posts it to the GUI thread (here the test's), which gives the
// driver up and says why, once. Closing the client cancels JACK's threads wherever they are,
// so the driver closes it only once its callback has left: the dispatcher here stays inside
// that callback for a while, as a thread preempted there while it holds a lock would, and
// must not be cut off. (Whether a wrong close is caught depends on the reset reaching the
// close within the hold; the right one passes however slow the machine is.)
TEST(AsioJackTest, ServerStoppingWhilePlayingIsSaidOnceAndTheClientClosesOnlyAfterItsCallbackLeft)
{
    // The server goes before the test's clients: the turn lasts the whole test.
    zvtest::JackClientsLock clients;
    auto server = std::make_unique<zvtest::JackDummyServer>(48000, 256);
    if (!server->Running())
        GTEST_SKIP() << server->Why();
    const std::string serverName = server->Name();
    audio::JackConfig config;
    config.clientName = CString("zvstop") + std::to_string(getpid()).c_str();
    config.inputs = 0;
    AsioInstallDrivers({audio::DriverEntry{"JACK", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::JackDriver(config));
                        }}});

    const int kHoldMs = 3000;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::atomic<bool> held{false};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> workRan{false};
    SetGuiDispatcher([&](std::function<void()> work) {
        // The first post stays in the caller (JACK's thread) until the work has run or the
        // hold is over; marked before the work can run.
        const bool hold = !held.exchange(true);
        if (hold)
            inCallback = true;
        {
            std::lock_guard<std::mutex> lock(postedMutex);
            posted.push_back(std::move(work));
        }
        if (!hold)
            return;
        zvtest::WaitFor([&] { return workRan.load(); }, kHoldMs);
        inCallback = false;
    });
    struct CDispatcherGone {
        ~CDispatcherGone() { SetGuiDispatcher(nullptr); }
    } dispatcherGone;

    CMessageRecorder messages;
    ASSERT_TRUE(AsioStartEngine(0, 0, 2, nullptr));
    ASSERT_NE(AsioGetOpenDriver(), nullptr);
    {
        std::lock_guard<std::mutex> lock(g_jack.mutex);
        g_jack.expectedFrames = AsioGetBufferSize();
        g_jack.blocks = g_jack.badFrames = g_jack.badPositions = 0;
    }
    AsioSetProcessCallback(&CountBlock);
    EXPECT_TRUE(zvtest::WaitFor([] {
        std::lock_guard<std::mutex> lock(g_jack.mutex);
        return g_jack.blocks > 0;
    }));

    server.reset();   // SIGTERM; returns once jackd has ended
    ASSERT_TRUE(zvtest::WaitFor([&] {
        std::lock_guard<std::mutex> lock(postedMutex);
        return !posted.empty();
    })) << "no reset request after the server stopped";
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postedMutex);
        work.swap(posted);
    }
    for (auto& w : work)
        w();
    workRan = true;
    EXPECT_FALSE(inCallback.load()) << "JACK's thread was cancelled inside the driver's callback";
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
    const std::vector<CMessageRecorder::SBox> boxes = messages.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString(("The JACK server \"" + serverName + "\" stopped.").c_str()));
    EXPECT_EQ(boxes[0].title, "JACK");

    // Nothing further comes: the request was the only one.
    RunPostedWork();
    {
        std::lock_guard<std::mutex> lock(postedMutex);
        for (auto& w : posted)
            w();
    }
    EXPECT_EQ(messages.Count(), 1);
    AsioInstallDrivers({});
}

}  // namespace
