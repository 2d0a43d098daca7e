// The engine's audio entries and CPU meter: the meter's windows and reset, the DirectSound
// entry's silence while the engine closes and without an active output, the ASIO entry's
// early return without an ASIO Out, and the per-block plug-in pass in both entries.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "engine/AsioDeviceFace.h"
#include "engine/AsioHost.h"
#include "engine/Synth.h"
#include "model/InstCustom.h"
#include "platform/Threads.h"

namespace {

// A registered plug-in component that logs the pass's calls.
class CPassLog : public CInstCustom {
public:
    CPassLog(std::vector<std::string>* log, const char* name)
        : CInstCustom(nullptr, nullptr, nullptr, 0, 0), m_log(log), m_name(name)
    {
    }
    void ProcessBlock(int frames) override
    {
        m_log->push_back(m_name + " block " + std::to_string(frames));
        if (onBlock)
            onBlock();
    }
    void EditIdle() override { m_log->push_back(m_name + " idle"); }
    std::function<void()> onBlock;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Fills every sample with a marker, so that a test sees what the entry wrote.
std::vector<short> Marked(int count)
{
    return std::vector<short>(size_t(count), short(0x5A5A));
}

bool AllZero(const std::vector<short>& samples)
{
    for (short s : samples) {
        if (s != 0)
            return false;
    }
    return true;
}

class AudioEntriesTest : public ::testing::Test {
protected:
    AudioEntriesTest() { SetAudioThreadFpMode(); }
    ~AudioEntriesTest() override
    {
        g_asioOut = nullptr;
        g_asioIn = nullptr;
        g_asioEngine = nullptr;
        g_audioDevice = AUDIO_NONE;
    }
    CSynth engine;
};

TEST_F(AudioEntriesTest, TheMeterAveragesAWindowWithItsFirstBlockAsZeroAndPublishesEveryHalfSecond)
{
    const float block = 512.0f / 48000.0f;  // 0.0106667 s
    struct Step {
        float load;
        float seconds;
        int count;        // blocks in the window afterwards
        float average;    // its average afterwards
        float published;  // the published load afterwards
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the first block enters as 0", {{30, block, 1, 0, -1}, {30, block, 2, 15, -1}, {30, block, 3, 20, -1}}},
        {"a reset publishes no audio", {{30, block, 1, 0, -1}, {50, block, 2, 25, -1}, {0, 0, 0, 0, -1}}},
        {"a block of half a second publishes at once", {{40, 0.5f, 0, 0, 0}, {40, 0.25f, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.UpdateCpuLoad(0, 0);
        for (size_t k = 0; k < c.steps.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            const Step& s = c.steps[k];
            engine.UpdateCpuLoad(s.load, s.seconds);
            EXPECT_EQ(engine.m_cpuBlockCount, s.count);
            EXPECT_FLOAT_EQ(engine.m_cpuAverage, s.average);
            EXPECT_FLOAT_EQ(engine.m_cpuLoad, s.published);
        }
    }
}

TEST_F(AudioEntriesTest, FortySevenBlocksOf512FramesAt48kHzPublishAndTheFortyEighthStartsANewWindow)
{
    const float block = 512.0f / 48000.0f;
    engine.UpdateCpuLoad(0, 0);
    for (int k = 1; k <= 46; ++k)
        engine.UpdateCpuLoad(float(k), block);
    EXPECT_EQ(engine.m_cpuLoad, -1.0f);
    EXPECT_EQ(engine.m_cpuBlockCount, 46);
    engine.UpdateCpuLoad(47.0f, block);
    // Loads 1 .. 47 with the first entered as 0: (2 + ... + 47) / 47.
    EXPECT_NEAR(engine.m_cpuLoad, 1127.0f / 47.0f, 1e-3);
    EXPECT_EQ(engine.m_cpuBlockCount, 0);
    EXPECT_EQ(engine.m_cpuAccumulated, 0.0f);
    engine.UpdateCpuLoad(90.0f, block);
    EXPECT_EQ(engine.m_cpuBlockCount, 1);
    EXPECT_EQ(engine.m_cpuAverage, 0.0f);
    EXPECT_NEAR(engine.m_cpuAccumulated, block, 1e-7);
    EXPECT_NEAR(engine.m_cpuLoad, 1127.0f / 47.0f, 1e-3);  // shown until the next window ends
}

TEST_F(AudioEntriesTest, TheDirectSoundEntryIsSilentWithoutAnActiveOutputAndWhileTheEngineCloses)
{
    struct Case {
        const char* name;
        bool closing;
        int device;
        bool metered;
    };
    const Case cases[] = {
        {"no Direct Sound Out", false, AUDIO_DIRECTSOUND, true},
        // A stream opened while a driver still plays (a switch tries the new device first):
        // the meter and the plug-in pass are the playing device's.
        {"another device", false, AUDIO_ASIO, false},
        {"the engine closes", true, AUDIO_DIRECTSOUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.UpdateCpuLoad(0, 0);
        engine.m_closing = c.closing;
        g_audioDevice = c.device;
        std::vector<short> samples = Marked(512);
        engine.ProcessDirectSound(512, samples.data());
        EXPECT_TRUE(AllZero(samples));
        EXPECT_EQ(engine.m_cpuBlockCount, c.metered ? 1 : 0);
        EXPECT_NEAR(engine.m_cpuAccumulated, c.metered ? 256.0 / 44100.0 : 0.0, 1e-7);
    }
    engine.m_closing = false;
}

TEST_F(AudioEntriesTest, TheAsioEntryReturnsAtOnceWithoutAnAsioOut)
{
    g_asioEngine = &engine;
    g_audioDevice = AUDIO_ASIO;
    std::vector<std::string> log;
    CPassLog plugin(&log, "p");
    engine.AddVstPlugin(&plugin);
    std::vector<float> left(64, 0.5f);
    float* outputs[] = {left.data()};
    CSynth::ProcessAsio(nullptr, outputs, 0, 1, 64, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(left[0], 0.5f);  // left as it is
    EXPECT_EQ(engine.m_cpuBlockCount, 0);
    EXPECT_EQ(engine.m_cpuLoad, -1.0f);
    engine.RemoveVstPlugin(&plugin);
}

// Both entries run the pass once per block, before the block's samples, with the block's
// frames; a component that leaves during the pass is not called again, and one removed by
// another is not called at all.
TEST_F(AudioEntriesTest, BothEntriesWalkTheRegisteredPluginsOncePerBlock)
{
    std::vector<std::string> log;
    CPassLog a(&log, "a"), b(&log, "b"), c(&log, "c");
    engine.AddVstPlugin(&a);
    engine.AddVstPlugin(&b);
    engine.AddVstPlugin(&c);

    g_audioDevice = AUDIO_DIRECTSOUND;
    std::vector<short> samples = Marked(512);
    engine.ProcessDirectSound(512, samples.data());
    EXPECT_EQ(log, (std::vector<std::string>{"a block 256", "a idle", "b block 256", "b idle", "c block 256",
                                             "c idle"}));

    // The ASIO entry runs the pass of the host's engine; a stand-in ASIO Out plays silence.
    struct CSilentAsioOut : CAsioOutFace {
        int GetDriverRow() override { return 0; }
        void SetDriver(int) override {}
        void ClearDriverRow() override {}
        void PrepareBlocks(int) override {}
        void ProcessBlock(float**, float** outs, int, int count, int frames, int) override
        {
            for (int ch = 0; ch < count; ++ch)
                std::fill(outs[ch], outs[ch] + frames, 0.0f);
        }
    } silentOut;
    log.clear();
    g_audioDevice = AUDIO_ASIO;
    g_asioEngine = &engine;
    g_asioOut = &silentOut;
    std::vector<float> left(128, 0.5f), right(128, 0.5f);
    float* outputs[] = {left.data(), right.data()};
    EXPECT_EQ(CSynth::ProcessAsio(nullptr, outputs, 0, 2, 128, 0), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a block 128", "a idle", "b block 128", "b idle", "c block 128",
                                             "c idle"}));
    EXPECT_EQ(left[127], 0.0f);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_EQ(engine.m_cpuBlockCount, 2);  // one DirectSound block, one ASIO block

    log.clear();
    a.onBlock = [&] { engine.RemoveVstPlugin(&a); engine.RemoveVstPlugin(&b); };
    CSynth::ProcessAsio(nullptr, outputs, 0, 2, 128, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a block 128", "c block 128", "c idle"}));
    log.clear();
    CSynth::ProcessAsio(nullptr, outputs, 0, 2, 128, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"c block 128", "c idle"}));
    engine.RemoveVstPlugin(&c);
}

}  // namespace
