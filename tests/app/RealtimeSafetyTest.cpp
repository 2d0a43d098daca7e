// The demo on the JACK driver, on the server the test script starts: while voices start,
// sound and end again, JACK's process thread allocates and frees nothing (this program counts
// every operator new and delete made on a real-time audio thread) and deletes no sound
// process; the ended processes are deleted on the GUI thread (here the test's thread, which
// also delivers the notes, as the MIDI device layer does), and every voice ends. A redraw
// asked for on a real-time thread allocates nothing either.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "app/DemoModule.h"
#include "app/EXEDoc.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Tables.h"
#include "platform/Threads.h"
#include "platform/audio/CallbackTimes.h"
#include "platform/audio/JackDriver.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

std::atomic<long> g_realtimeNews{0};
std::atomic<long> g_realtimeDeletes{0};

}  // namespace

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
// The sanitizer's allocator serves every allocation of an instrumented build (and its runtime
// defines operator new): its hooks count.
namespace {

void CountNew(const volatile void*, size_t)
{
    if (IsRealtimeAudioThread())
        ++g_realtimeNews;
}

void CountDelete(const volatile void*)
{
    if (IsRealtimeAudioThread())
        ++g_realtimeDeletes;
}

[[maybe_unused]] const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&CountNew, &CountDelete);

}  // namespace
#else
namespace {

void* Allocate(size_t bytes)
{
    if (IsRealtimeAudioThread())
        ++g_realtimeNews;
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

void Release(void* p)
{
    if (p && IsRealtimeAudioThread())
        ++g_realtimeDeletes;
    std::free(p);
}

}  // namespace

// Every allocation of this program passes here.
void* operator new(size_t bytes) { return Allocate(bytes); }
void* operator new[](size_t bytes) { return Allocate(bytes); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
#endif

namespace {

bool JackServerAnswers()
{
    int exitCode = 0;
    zvtest::RunCommand(std::string(zvtest::kBoundedJackTools) + "jack_lsp >/dev/null 2>&1", &exitCode);
    return exitCode == 0;
}

// Blocks the driver has processed so far.
uint64_t Callbacks()
{
    return audio::ProcessCallbackTimes().Take().callbacks;
}

int ListedProcesses(CSynth& engine)
{
    CEngineLockGuard lock;
    return engine.m_soundProcesses.GetSize();
}

TEST(RealtimeSafety, VoicesStartAndEndWithoutTheProcessThreadAllocatingFreeingOrDeleting)
{
    zvtest::JackClientsLock clients;
    if (!JackServerAnswers())
        GTEST_SKIP() << "no JACK server runs";
    MarkGuiThread();
    CSynth::InitTables();
    audio::JackConfig config;
    config.inputs = 0;
    AsioInstallDrivers({audio::DriverEntry{"JACK", [config] {
        return std::unique_ptr<audio::Driver>(new audio::JackDriver(config));
    }}});
    auto document = apptest::LoadDemoDocument();
    ASSERT_NE(dynamic_cast<audio::JackDriver*>(AsioGetOpenDriver()), nullptr);
    CSynth& engine = document->GetEngine();
    // Playing: blocks come.
    const uint64_t started = Callbacks();
    ASSERT_TRUE(zvtest::WaitFor([&] { return Callbacks() >= started + 20; })) << "the JACK driver processes no blocks";

    g_realtimeNews = 0;
    g_realtimeDeletes = 0;
    int deleted = 0;
    const int rounds = 3;
    const int notes = 10;  // three processes of four lanes, the last one half full
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        for (int k = 0; k < notes; ++k)
            engine.DispatchMidiIn(CSynth::kPcKeyboardDevice, 0x90, 0, 48 + 2 * k + round, 100);
        EXPECT_EQ(ListedProcesses(engine), 3);
        const uint64_t sounding = Callbacks();
        ASSERT_TRUE(zvtest::WaitFor([&] { return Callbacks() >= sounding + 20; })) << "the blocks stopped";
        for (int k = 0; k < notes; ++k)
            engine.DispatchMidiIn(CSynth::kPcKeyboardDevice, 0x80, 0, 48 + 2 * k + round, 0);
        // The release is 100 ms: the audio thread finds the lanes free after it and leaves
        // the processes to this thread (as many blocks later as the machine takes).
        EXPECT_TRUE(zvtest::WaitFor([&] {
            SleepMs(5);
            deleted += engine.DeleteEndedProcesses();
            return ListedProcesses(engine) == 0;
        })) << ListedProcesses(engine) << " processes left";
    }
    EXPECT_EQ(deleted, 3 * rounds);
    EXPECT_EQ(g_realtimeNews.load(), 0);
    EXPECT_EQ(g_realtimeDeletes.load(), 0);

    {
        CEngineLockGuard lock;
        AsioShutdown();
    }
    document.reset();
}

TEST(RealtimeSafety, ARedrawAskedOnARealTimeThreadAllocatesNothing)
{
    // Posting to the GUI thread allocates: a real-time thread only marks the window, for the
    // GUI thread's housekeeping to paint.
    MarkGuiThread();
    CSynth engine;
    g_realtimeNews = 0;
    std::thread audio([&] {
        MarkRealtimeAudioThread();
        for (int k = 0; k < 50; ++k)
            engine.RequestRedraw(nullptr, false, 0, 0, 0, 0, k == 7);
    });
    audio.join();
    EXPECT_EQ(g_realtimeNews.load(), 0);
    engine.RunAudioHousekeeping();  // no window: nothing to paint, and nothing left waiting
    EXPECT_EQ(RunPostedWork(), 0);
}

}  // namespace
