// Starting and stopping the host while drivers switch blocks as fast as they can, with engine
// callbacks that take the engine lock and stops made with and without it held: no stop may
// deadlock, and no block may run once a stop has returned (the buffers are freed then).
// Run under ThreadSanitizer and AddressSanitizer builds too.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Threads.h"
#include "platform/audio/WavFileDriver.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace asiotest;

namespace {

std::atomic<int> g_inBlock{0};
std::atomic<int> g_blocks{0};

// As the output component does: the compiled code runs under the engine lock and writes
// every output buffer.
int LockedBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames, int)
{
    ++g_inBlock;
    {
        CEngineLockGuard lock;
        float sum = 0.0f;
        for (int i = 0; i < inputCount; ++i)
            sum += inputs[i][frames - 1];
        for (int j = 0; j < outputCount; ++j)
            for (int f = 0; f < frames; ++f)
                outputs[j][f] = sum + float(f) * 1e-4f;
    }
    ++g_blocks;
    --g_inBlock;
    return 0;
}

// At least `rounds` starts and stops, and on until a block has run in one of them: on a loaded
// machine the driver's thread may not get to run in the first rounds' short starts.
void StartStopLoop(int rounds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zvtest::kWaitBoundMs);
    for (int i = 0; i < rounds || (g_blocks == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
        const bool holdLock = i % 2 == 1;
        if (holdLock)
            EngineLock();
        AsioStartEngine(0, 2, 32, nullptr);
        AsioSetProcessCallback(&LockedBlock);
        if (holdLock)
            EngineUnlock();
        if (i % 3)
            SleepMs(unsigned(i % 3));
        if (holdLock)
            EngineLock();
        AsioShutdown();
        ASSERT_EQ(g_inBlock.load(), 0) << "a block runs after the stop, round " << i;
        if (holdLock)
            EngineUnlock();
    }
}

TEST(AsioStressTest, StartStopWhileDriversSwitchAsFastAsTheyCan)
{
    struct Variant {
        const char* name;
        bool direct;
        bool stopReturnsEarly;
    };
    const Variant variants[] = {
        {"direct", true, false},
        {"audio thread", false, false},
        {"stop returns early", true, true},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        FakeSetup setup;
        setup.freeRun = true;
        setup.directProcess = v.direct;
        setup.stopReturnsEarly = v.stopReturnsEarly;
        setup.minSize = setup.maxSize = setup.preferredSize = 64;
        AsioInstallDrivers({FakeEntry("Fake", setup, std::make_shared<FakeProbe>())});
        g_blocks = 0;
        StartStopLoop(60);
        EXPECT_GT(g_blocks.load(), 0);
    }

    audio::WavFileConfig config;
    config.bufferSize = 64;
    config.renderFrames = -1;
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    g_blocks = 0;
    StartStopLoop(40);
    EXPECT_GT(g_blocks.load(), 0);
    AsioInstallDrivers({});
}

}  // namespace
