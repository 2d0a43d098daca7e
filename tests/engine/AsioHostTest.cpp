// The driver host on a scripted driver: the driver list, channel masks, the buffer-size
// rule, the road of a block (direct and through the audio thread), stopping during a block,
// the driver's messages and failures, and the engine's switching on top of the host.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "engine/AsioDriverList.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace asiotest;
using zvtest::WaitFor;

namespace {

// What the engine callback saw.
struct Seen {
    std::mutex mutex;
    std::vector<int> positions;
    std::vector<float> firstInputs;   // inputs[0][0] of each block, when there are inputs
    int inputCount = -1;
    int outputCount = -1;
    int frames = -1;
    std::atomic<int> blocks{0};
    // Gate: while closed, the callback of the first block waits in it.
    std::condition_variable cv;
    bool gateClosed = false;
    bool entered = false;
};
Seen* g_seen = nullptr;

int RecordBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames, int position)
{
    Seen& s = *g_seen;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.positions.push_back(position);
    if (inputCount > 0)
        s.firstInputs.push_back(inputs[0][0]);
    s.inputCount = inputCount;
    s.outputCount = outputCount;
    s.frames = frames;
    for (int j = 0; j < outputCount; ++j)
        for (int f = 0; f < frames; ++f)
            outputs[j][f] = 0.5f;
    s.entered = true;
    s.cv.notify_all();
    s.cv.wait(lock, [&] { return !s.gateClosed; });
    ++s.blocks;
    return 0;
}

class AsioHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &m_seen;
        m_probe = std::make_shared<FakeProbe>();
    }
    void TearDown() override
    {
        AsioInstallDrivers({});
        RunPostedWork();
        g_seen = nullptr;
    }

    // Installs one scripted driver and starts the host on it with the engine's request.
    void Start(const FakeSetup& setup, int inputs = 2, int outputs = 32)
    {
        AsioInstallDrivers({FakeEntry("Fake", setup, m_probe)});
        AsioStartEngine(0, inputs, outputs, nullptr);
        AsioSetProcessCallback(&RecordBlock);
    }
    const audio::HostCallbacks& Callbacks() { return *m_probe->callbacks; }
    BYTE* DriverBuffer(int entry, int half) { return static_cast<BYTE*>(m_probe->infos[size_t(entry)].buffers[half]); }

    Seen m_seen;
    std::shared_ptr<FakeProbe> m_probe;
};

TEST_F(AsioHostTest, DriverListNamesCutsAndRefusals)
{
    const CString longName(CString('x', 200));
    AsioInstallDrivers({FakeEntry("First", {}, m_probe), FakeEntry(longName, {}, m_probe)});
    CStringArray names;
    names.Add("stale");
    AsioListDrivers(names);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], "First");
    // The record keeps 127 characters; a 128-byte buffer then takes them whole.
    EXPECT_EQ(names[1], CString('x', 127));
    EXPECT_EQ(AsioDriverCommand(7, 0, 0), 2);

    char buffer[128];
    EXPECT_EQ(AsioDriverCommand(8, 2, intptr_t(buffer)), -1);
    EXPECT_STREQ(buffer, "Out Of Range");
    EXPECT_EQ(AsioDriverCommand(8, -1, intptr_t(buffer)), -1);

    CAsioDriverList list({FakeEntry("Twelve chars", {}, m_probe)});
    char small[10];
    EXPECT_EQ(list.GetDriverName(0, small, sizeof small), 0);
    EXPECT_STREQ(small, "Twelve...");
    EXPECT_EQ(list.GetDriverName(0, nullptr, 10), kAsioDriverNoPlace);
    EXPECT_EQ(list.GetDriverName(1, small, 10), kAsioDriverNotFound);
    audio::Driver* driver = nullptr;
    EXPECT_EQ(list.OpenDriver(0, nullptr), kAsioDriverNoPlace);
    EXPECT_EQ(list.OpenDriver(3, &driver), kAsioDriverNotFound);
    EXPECT_EQ(list.OpenDriver(0, &driver), 0);
    EXPECT_NE(driver, nullptr);
    EXPECT_EQ(list.OpenDriver(0, &driver), kAsioDriverAlreadyOpen);
    list.ReleaseDriver(0);
    EXPECT_EQ(m_probe->deleted, 1);
    EXPECT_EQ(list.OpenDriver(0, &driver), 0);
}

// A driver's name is cut between letters, in the record and in a short buffer: a kept letter
// (four bytes for 日) is never cut in part.
TEST_F(AsioHostTest, DriverNamesAreCutBetweenLetters)
{
    std::string day;
    for (int k = 0; k < 50; ++k)
        day += Utf8ToAnsi("\u65e5").str();
    CAsioDriverList list({FakeEntry(CString(day), {}, m_probe), FakeEntry(Utf8ToAnsi("ab\u65e5\u672c"), {}, m_probe)});
    char buffer[128];
    ASSERT_EQ(list.GetDriverName(0, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), day.substr(0, 31 * 4)) << "31 letters of 4 bytes fit in 127";
    const struct {
        int size;
        const char* shown;
    } cases[] = {{10, "ab\u65e5..."}, {9, "ab..."}, {7, "ab..."}, {6, "ab..."}, {5, "a..."}, {11, "ab\u65e5\u672c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(list.GetDriverName(1, buffer, c.size), 0);
        EXPECT_EQ(AnsiToUtf8(buffer), c.shown);
    }
}

TEST_F(AsioHostTest, OutputDeviceSettingOrdersOurDrivers)
{
    zvtest::TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(ReadOutputDeviceSetting(), audio::kOutputAutomatic);
    std::system(("mkdir -p " + dir.Path() + "/zarvotune").c_str());
    std::ofstream(dir.Path() + "/zarvotune/settings.reg")
        << "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n\"Output Device\"=dword:00000002\n";
    EXPECT_EQ(ReadOutputDeviceSetting(), audio::kOutputWavFile);
    CAsioDriverList list;
    char name[128];
    ASSERT_EQ(list.Count(), 2);
    list.GetDriverName(0, name, sizeof name);
    EXPECT_STREQ(name, "WAV File");
    list.GetDriverName(1, name, sizeof name);
    EXPECT_STREQ(name, "JACK");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(AsioHostTest, ChannelRequestsOpenAtMost31OfEachDirection)
{
    struct Case {
        int driverInputs, driverOutputs, askInputs, askOutputs;
        int openInputs, openOutputs;
    };
    const Case cases[] = {
        {2, 32, 2, 32, 2, 31},   // bit 31 of the output mask is never used
        {1, 8, 2, 32, 1, 8},     // more asked than the driver has
        {32, 40, 32, 31, 31, 31},
        {0, 2, 2, 32, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driverInputs << " in, " << c.driverOutputs << " out");
        FakeSetup setup;
        setup.inputs = c.driverInputs;
        setup.outputs = c.driverOutputs;
        Start(setup, c.askInputs, c.askOutputs);
        // The driver's counts are clamped to 32; the host opens what the masks allow.
        EXPECT_EQ(AsioGetInputCount(), std::min(c.driverInputs, 32));
        EXPECT_EQ(AsioGetOutputCount(), std::min(c.driverOutputs, 32));
        int in = 0, out = 0;
        for (const audio::BufferInfo& info : m_probe->infos)
            (info.isInput ? in : out)++;
        EXPECT_EQ(in, c.openInputs);
        EXPECT_EQ(out, c.openOutputs);
        Callbacks().bufferSwitch(0, true);
        EXPECT_EQ(m_seen.inputCount, c.openInputs);
        EXPECT_EQ(m_seen.outputCount, c.openOutputs);
        AsioShutdown();
    }
    EXPECT_EQ(IntPower(2, 31), int(0x80000000u));
    EXPECT_EQ(IntPower(2, 32), 0);
    EXPECT_EQ(IntPower(3, 4), 81);
    EXPECT_EQ(IntPower(2, -1), 0);
    EXPECT_EQ(IntPower(1, -5), 1);
    EXPECT_EQ(IntPower(7, 0), 1);
}

TEST_F(AsioHostTest, BufferSizeRuleKeepsAPreviousSizeTheDriverAllows)
{
    struct Case {
        int previous, minSize, maxSize, preferred, granularity, expected;
    };
    const Case cases[] = {
        {384, 64, 2048, 512, 64, 384},    // 64 + 5 * 64: stays
        {400, 64, 2048, 512, 64, 512},    // not on the grid
        {4096, 64, 2048, 512, 64, 512},   // above the maximum
        {32, 64, 2048, 512, 64, 512},     // below the minimum
        {256, 64, 2048, 512, -1, 512},    // powers of two: always preferred
        {256, 256, 256, 256, 0, 256},
        {128, 512, 512, 512, 64, 512},    // minimum = maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "previous " << c.previous << ", granularity " << c.granularity);
        FakeSetup setup;
        setup.minSize = c.minSize;
        setup.maxSize = c.maxSize;
        setup.preferredSize = c.preferred;
        setup.granularity = c.granularity;
        AsioInstallDrivers({FakeEntry("Fake", setup, m_probe)});
        AsioDriverCommand(9, c.previous, 0);
        AsioStartEngine(0, 2, 2, nullptr);
        EXPECT_EQ(AsioGetBufferSize(), c.expected);
        EXPECT_EQ(m_probe->bufferSize, c.expected);
        EXPECT_EQ(AsioGetMinBufferSize(), c.minSize);
        EXPECT_EQ(AsioGetMaxBufferSize(), c.maxSize);
        EXPECT_EQ(AsioGetBufferGranularity(), c.granularity);
        EXPECT_EQ(AsioDriverCommand(9, 0, 3), c.granularity);
        AsioShutdown();
    }
}

TEST_F(AsioHostTest, DirectBlocksCarryPositionsFromMinusTheBufferSize)
{
    FakeSetup setup;
    setup.inputType = audio::kInt16LSB;
    setup.outputType = audio::kInt16LSB;
    Start(setup);
    // Input channel 0, half 1: 16384 (0.5).
    reinterpret_cast<int16_t*>(DriverBuffer(0, 1))[0] = 16384;
    for (int half : {0, 1, 0})
        Callbacks().bufferSwitch(half, true);
    EXPECT_EQ(m_seen.positions, (std::vector<int>{-256, 0, 256}));
    EXPECT_EQ(m_seen.firstInputs, (std::vector<float>{0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(m_seen.frames, 256);
    EXPECT_EQ(m_probe->outputReady, 3);
    // Output channel 0 (entry 2) of half 1: the engine's 0.5 as 16-bit samples.
    EXPECT_EQ(reinterpret_cast<int16_t*>(DriverBuffer(2, 1))[255], 16383);

    // The time-info switch does the same and answers no time info; a bad half is ignored.
    audio::TimeInfo info{};
    EXPECT_EQ(Callbacks().bufferSwitchTimeInfo(&info, 1, true), nullptr);
    Callbacks().bufferSwitch(2, true);
    EXPECT_EQ(m_seen.blocks, 4);

    // Not running (command 4): the switch does nothing; command 3 restarts the positions.
    AsioDriverCommand(4, 0, 0);
    Callbacks().bufferSwitch(0, true);
    EXPECT_EQ(m_seen.blocks, 4);
    AsioDriverCommand(3, 0, 0);
    Callbacks().bufferSwitch(0, true);
    EXPECT_EQ(m_seen.positions.back(), -256);
}

TEST_F(AsioHostTest, TwoSwitchesBeforeTheAudioThreadWakesGiveOneBlock)
{
    Start(FakeSetup{});
    float* in0 = reinterpret_cast<float*>(DriverBuffer(0, 0));
    float* in1 = reinterpret_cast<float*>(DriverBuffer(0, 1));
    in0[0] = 0.75f;
    in1[0] = 0.25f;

    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        m_seen.gateClosed = true;
    }
    Callbacks().bufferSwitch(0, false);
    {
        // The audio thread is inside the first block: two more switches arrive meanwhile.
        std::unique_lock<std::mutex> lock(m_seen.mutex);
        ASSERT_TRUE(m_seen.cv.wait_for(lock, std::chrono::milliseconds(zvtest::kWaitBoundMs),
                                       [&] { return m_seen.entered; }));
    }
    Callbacks().bufferSwitch(0, false);
    Callbacks().bufferSwitch(1, false);
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        m_seen.gateClosed = false;
    }
    m_seen.cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return m_seen.blocks == 2; }));
    SleepMs(50);   // a third block would have come by now

    std::lock_guard<std::mutex> lock(m_seen.mutex);
    EXPECT_EQ(m_seen.blocks, 2);
    EXPECT_EQ(m_seen.firstInputs, (std::vector<float>{0.75f, 0.25f}));   // the later half
    EXPECT_EQ(m_seen.positions, (std::vector<int>{-256, 0}));
    EXPECT_EQ(m_probe->outputReady, 2);
}

TEST_F(AsioHostTest, StopWithTheEngineLockWaitsForTheBlockThenFrees)
{
    Start(FakeSetup{});
    // The block's engine callback takes the engine lock, as the output component does.
    static std::atomic<bool> entered, finished;
    static std::atomic<int> disposesSeen;
    static FakeProbe* probe;
    entered = finished = false;
    disposesSeen = -1;
    probe = m_probe.get();
    AsioSetProcessCallback([](float**, float** outputs, int, int outputCount, int frames, int) {
        entered = true;
        CEngineLockGuard lock;
        SleepMs(20);
        for (int j = 0; j < outputCount; ++j)
            std::memset(outputs[j], 0, sizeof(float) * size_t(frames));
        disposesSeen = probe->disposes.load();
        finished = true;
        return 0;
    });

    EngineLock();
    std::thread driverThread([&] { Callbacks().bufferSwitch(0, true); });
    ASSERT_TRUE(WaitFor([] { return entered.load(); }));
    AsioShutdown();   // as the engine's device switching does, with the lock held
    EXPECT_TRUE(EngineLockHeld());
    EngineUnlock();
    driverThread.join();

    EXPECT_TRUE(finished);
    EXPECT_EQ(disposesSeen, 0);   // the buffers were still there while the block ran
    EXPECT_EQ(m_probe->disposes, 1);
    EXPECT_EQ(m_probe->deleted, 1);
    EXPECT_EQ(AsioGetOutputCount(), 0);
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
}

TEST_F(AsioHostTest, MessagesAndSampleRateNotices)
{
    Start(FakeSetup{});
    const audio::HostCallbacks& cb = Callbacks();
    const int supported[] = {2, 3, 5, 6, 7};
    for (int selector = 0; selector <= 9; ++selector) {
        SCOPED_TRACE(selector);
        const bool yes = std::find(std::begin(supported), std::end(supported), selector) != std::end(supported);
        EXPECT_EQ(cb.message(audio::kSelectorSupported, selector, nullptr, nullptr), yes ? 1 : 0);
    }
    EXPECT_EQ(cb.message(audio::kEngineVersion, 0, nullptr, nullptr), 2);
    EXPECT_EQ(cb.message(audio::kBufferSizeChange, 512, nullptr, nullptr), 0);
    EXPECT_EQ(cb.message(audio::kResyncRequest, 0, nullptr, nullptr), 1);
    EXPECT_EQ(cb.message(audio::kLatenciesChanged, 0, nullptr, nullptr), 1);
    EXPECT_EQ(cb.message(audio::kSupportsTimeInfo, 0, nullptr, nullptr), 1);
    EXPECT_EQ(cb.message(audio::kSupportsTimeCode, 0, nullptr, nullptr), 0);
    EXPECT_EQ(cb.message(99, 0, nullptr, nullptr), 0);

    // A reported rate shows the engine's notice, on the GUI thread's turn; the stored rate
    // changes only when read.
    CMessageRecorder messages;
    auto* driver = static_cast<FakeDriver*>(AsioGetOpenDriver());
    driver->SetSampleRateForTest(96000.0);
    cb.sampleRateDidChange(96000.0);
    EXPECT_EQ(messages.Count(), 0);
    RunPostedWork();
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "CSynth::AllSampleRateChanged> sampleRate=96000.000000");
    EXPECT_EQ(AsioGetSampleRate(), 48000.0);
    AsioControlPanel();
    EXPECT_EQ(AsioGetSampleRate(), 96000.0);
    float rate = 0;
    AsioDriverCommand(10, 0, intptr_t(&rate));
    EXPECT_EQ(rate, 96000.0f);
    AsioDriverCommand(10, 44100, 0);
    EXPECT_EQ(m_probe->setRateCalls, 1);
    EXPECT_EQ(AsioGetSampleRate(), 44100.0);

    // Channel names come from the driver; none without a driver.
    EXPECT_EQ(AsioGetOutputName(1), "Fake Out 2");
    EXPECT_EQ(AsioGetInputName(0), "Fake In 1");
    EXPECT_EQ(AsioGetOutputName(5), "");
    char name[32] = "unchanged";
    AsioDriverCommand(14, 7, intptr_t(name));
    EXPECT_STREQ(name, "unchanged");
    int inputs = -1, outputs = -1;
    EXPECT_EQ(AsioDriverCommand(13, intptr_t(&inputs), intptr_t(&outputs)), 0);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(AsioDriverCommand(11, 0, 0), 0);
    EXPECT_EQ(AsioDriverCommand(17, 0, 0), 0);

    AsioShutdown();
    EXPECT_EQ(AsioGetInputName(0), "");
    EXPECT_EQ(AsioDriverCommand(13, intptr_t(&inputs), intptr_t(&outputs)), -1);
    EXPECT_EQ(inputs, 0);
    messages.Clear();
    AsioControlPanel();
    EXPECT_EQ(messages.Texts(), std::vector<CString>{"No driver open"});
    // The stored size and rate keep the last driver's values.
    EXPECT_EQ(AsioGetBufferSize(), 256);
    EXPECT_EQ(AsioGetSampleRate(), 44100.0);
}

TEST_F(AsioHostTest, ResetRequestReopensTheDriverOnTheGuiThread)
{
    Start(FakeSetup{});
    EXPECT_EQ(Callbacks().message(audio::kResetRequest, 0, nullptr, nullptr), 1);
    EXPECT_EQ(m_probe->made, 1);
    EXPECT_EQ(RunPostedWork(), 1);
    EXPECT_EQ(m_probe->made, 2);
    EXPECT_EQ(m_probe->deleted, 1);
    EXPECT_EQ(m_probe->starts, 2);
    // The reopened driver runs with the same channels, from the start position again.
    m_seen.positions.clear();
    Callbacks().bufferSwitch(0, true);
    EXPECT_EQ(m_seen.positions, std::vector<int>{-256});
    EXPECT_EQ(m_seen.outputCount, 2);

    // A request of a driver that has been shut down meanwhile does nothing.
    Callbacks().message(audio::kResetRequest, 0, nullptr, nullptr);
    AsioShutdown();
    RunPostedWork();
    EXPECT_EQ(m_probe->made, 2);
}

TEST_F(AsioHostTest, DriverFailuresAreReportedAndTheHostGoesOn)
{
    {
        SCOPED_TRACE("init fails");
        FakeSetup setup;
        setup.initOk = false;
        CMessageRecorder messages;
        AsioInstallDrivers({FakeEntry("Fake", setup, m_probe)});
        // Not started: no counts, no blocks, the driver object is gone, and the user hears
        // which driver could not be opened, once.
        EXPECT_FALSE(AsioStartEngine(0, 2, 32, nullptr));
        EXPECT_EQ(AsioGetOutputCount(), 0);
        EXPECT_EQ(AsioGetOpenDriver(), nullptr);
        EXPECT_EQ(m_probe->deleted, 1);
        EXPECT_EQ(m_probe->starts, 0);
        EXPECT_EQ(messages.Texts(), std::vector<CString>{"The audio driver \"Fake\" could not be opened."});
        // The host counts as not started: the next start tries again.
        EXPECT_FALSE(AsioStartEngine(0, 2, 32, nullptr));
        EXPECT_EQ(m_probe->made, 2);
        EXPECT_EQ(messages.Count(), 2);
        AsioShutdown();
    }
    // A driver whose channels are unknown gets no buffers; one whose sizes are unknown gets
    // buffers of the size the host holds (set to 256 here).
    struct Case {
        const char* name;
        int channelsResult, bufferSizeResult, createResult;
        std::vector<CString> messages;
        int blocks;
    };
    const Case cases[] = {
        {"getChannels", audio::kHardwareMalfunction, audio::kOk, audio::kOk, {"getChannels failed", ""}, 0},
        {"getBufferSize", audio::kOk, audio::kHardwareMalfunction, audio::kOk, {"getBufferSize failed"}, 1},
        {"createBuffers", audio::kOk, audio::kOk, audio::kNoMemory, {""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_probe = std::make_shared<FakeProbe>();
        FakeSetup setup;
        setup.channelsResult = c.channelsResult;
        setup.bufferSizeResult = c.bufferSizeResult;
        setup.createResult = c.createResult;
        CMessageRecorder messages;
        AsioDriverCommand(9, 256, 0);
        m_seen.blocks = 0;
        Start(setup);
        // Said once: a driver that cannot start without buffers has been reported by the
        // buffer message already.
        EXPECT_EQ(messages.Texts(), c.messages);
        // The driver is started all the same; one that does not start (no buffers) is given
        // up, and the host counts as not started.
        EXPECT_EQ(m_probe->starts, 1);
        EXPECT_EQ(AsioGetOpenDriver() != nullptr, c.blocks > 0);
        if (m_probe->callbacks)
            m_probe->callbacks->bufferSwitch(0, true);
        EXPECT_EQ(m_seen.blocks, c.blocks);
        AsioShutdown();
        EXPECT_EQ(m_probe->deleted, 1);
    }
}

TEST_F(AsioHostTest, EngineSwitchingAndOwnership)
{
    AsioInstallDrivers({FakeEntry("Fake", FakeSetup{}, m_probe)});
    {
        CSynth engine;
        EXPECT_EQ(GetSampleRate(), 44100.0);
        engine.StartAsioDriver(0);
        EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
        EXPECT_EQ(GetSampleRate(), 48000.0);
        EXPECT_EQ(GetAsioBufferSize(), 256);
        // The engine's entry returns at once without an ASIO Out component; the host's
        // outputs stay silent.
        Callbacks().bufferSwitch(0, true);
        EXPECT_EQ(m_probe->outputReady, 1);
        EXPECT_EQ(reinterpret_cast<float*>(DriverBuffer(2, 0))[0], 0.0f);

        engine.StopAsioOutput(false);
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        EXPECT_EQ(GetSampleRate(), 44100.0);
        EXPECT_EQ(GetAsioBufferSize(), 0);
        EXPECT_EQ(m_probe->deleted, 1);

        // An engine without ASIO components becomes the owner without starting anything.
        AsioSelectEngine(&engine);
        EXPECT_EQ(g_asioEngine.load(), &engine);
        EXPECT_EQ(m_probe->made, 1);
        engine.StartAsioDriver(0);
        EXPECT_EQ(m_probe->made, 2);
        // The owner's destruction shuts the host down and gives up the ownership.
    }
    EXPECT_EQ(g_asioEngine.load(), nullptr);
    EXPECT_EQ(m_probe->deleted, 2);
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
    g_audioDevice = AUDIO_NONE;

    // A rate of 0 (a driver that has none) never reaches the components: they divide by it.
    FakeSetup noRate;
    noRate.sampleRate = 0.0;
    AsioInstallDrivers({FakeEntry("Fake", noRate, m_probe)});
    CSynth engine;
    engine.StartAsioDriver(0);
    EXPECT_EQ(AsioGetSampleRate(), 0.0);
    EXPECT_EQ(GetSampleRate(), 44100.0);
    engine.StopAsioOutput(false);
}

}  // namespace
