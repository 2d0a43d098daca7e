// The Direct Sound Out component: its connectors and engine slot, one stream buffer through
// the engine's DirectSound entry (the routine once per frame with ECX = the frame's index,
// the channel blocks, the 16-bit conversion that clips and silences NaN), silence before the
// first compile and while the engine closes, long callbacks split into blocks, and the real
// stream on a JACK dummy server of the test's own at 44100 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/DirectSoundStream.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "runtime/InstDirectSoundOut.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/engine/DirectSoundTestSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

// Allocations made on the calling thread, counted by this program's operator new, or in the
// sanitizer builds (whose runtimes own operator new) by their allocator's malloc hook, which
// sees every malloc and new.
thread_local long t_allocations = 0;

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
#include <sanitizer/allocator_interface.h>

namespace {
void CountAllocation(const volatile void*, std::size_t) { ++t_allocations; }
const int s_allocationHook = __sanitizer_install_malloc_and_free_hooks(&CountAllocation, nullptr);
}  // namespace
#else
// Not inlined: the compiler must not pair a caller's new with the free inside delete.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#endif

namespace {

// A registered plug-in component that counts the pass's calls.
class CPassCounter : public CInstCustom {
public:
    CPassCounter() : CInstCustom(nullptr, nullptr, nullptr, 0, 0) {}
    void ProcessBlock(int) override { ++blocks; }
    void EditIdle() override { ++idles; }
    int blocks = 0;
    int idles = 0;
};

// Lane 0 of out0 is the frame's ECX, scaled by "scale".
const char* const kFrameIndexCode =
    "int n=0; float scale=1.0; mov eax,ecx; mov n[0],eax; movaps xmm0,n; cvtdq2ps xmm0,xmm0; mulps xmm0,scale;"
    " movaps out0,xmm0;";
// out0 is the variable k, which the tests set in the data block.
const char* const kConstantCode = "float k=0; movaps xmm0,k; movaps out0,xmm0;";

class DirectSoundOutTest : public CodeBuildFixture {
protected:
    ~DirectSoundOutTest() override
    {
        CDXLMain::ReleaseEngine(&engine);
        g_dsEngine = nullptr;
    }

    CInstDirectSoundOut* MakeOutput()
    {
        return Add(static_cast<CInstDirectSoundOut*>(
            Root()->CreateInst(&engine, Root(), TypeId::DirectSoundOut, 100, 12)));
    }
    // The component as the active output with a selected row (the list may have no rows
    // here: the row is set without opening a stream), compiled in full by the engine.
    void MakeActive(CInstDirectSoundOut* output, bool compile = true)
    {
        output->CInstDeviceList::SetSelected(0);
        g_audioDevice = AUDIO_DIRECTSOUND;
        if (compile)
            engine.Compile(true);
    }
    // A Direct Sound Out whose inputs 0 and 1 are fed by code components of the texts given
    // (none for a null text), compiled as the active output unless compile is false.
    struct CWired {
        CInstDirectSoundOut* output;
        CCodeComponent* left;
        CCodeComponent* right;
    };
    CWired Wire(const char* leftText, const char* rightText, bool compile = true)
    {
        CWired wired{MakeOutput(), nullptr, nullptr};
        if (leftText) {
            wired.left = AddCode(leftText);
            Connect(wired.left, 0, wired.output, 0);
        }
        if (rightText) {
            wired.right = AddCode(rightText);
            Connect(wired.right, 0, wired.output, 1);
        }
        MakeActive(wired.output, compile);
        return wired;
    }
    float* Variable(CInstDirectSoundOut* output, CCodeComponent* code, const char* name)
    {
        return reinterpret_cast<float*>(output->GetSoundProcess()->GetData() + code->Offset(name));
    }
    std::vector<short> Block(int frames)
    {
        std::vector<short> samples(size_t(2 * frames), short(0x5A5A));
        engine.ProcessDirectSound(2 * frames, samples.data());
        return samples;
    }
};

TEST_F(DirectSoundOutTest, TheFactoryMakesItWithTwoMonoInputsAndItHoldsTheEngineSlotWhileItLives)
{
    CInstDirectSoundOut* output = MakeOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(output->GetName(), "Direct Sound Out");
    EXPECT_STREQ(output->GetEmptyText(), "<no devices>");
    EXPECT_TRUE(output->IsSingleSelect());
    ASSERT_EQ(output->GetInputCount(), 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(output->GetInput(k)->GetTypeId(), CT_MONO);
        EXPECT_EQ(output->GetInput(k)->GetOffsetX(), 0);
        EXPECT_EQ(output->GetInput(k)->GetOffsetY(), 2 * k + 3);
    }
    ASSERT_GE(output->GetOutputCount(), 1);
    EXPECT_EQ(output->GetOutput(0)->GetOffsetX(), 12);  // the list's right edge
    EXPECT_GE(output->GetHeight(), 7);
    EXPECT_EQ(engine.m_pDirectSoundOut, output);
    EXPECT_EQ(engine.m_pDirectSoundOutCode, output);
    EXPECT_FALSE(output->L2R_AmIRunning(0, 0));
    EXPECT_FALSE(engine.HasDirectSoundDevice());
    EXPECT_EQ(engine.GetDirectSoundDevice(), -1);

    output->CInstDeviceList::SetSelected(0);
    EXPECT_TRUE(output->L2R_AmIRunning(0, 0));
    EXPECT_EQ(engine.GetDirectSoundDevice(), 0);
    // An out-of-range row is refused without touching the device.
    EXPECT_FALSE(output->SelectDevice(output->GetRowCount()));

    Root()->GetSchematic()->RemoveComponent(output);
    delete output;
    EXPECT_EQ(engine.m_pDirectSoundOut, nullptr);
    EXPECT_EQ(engine.m_pDirectSoundOutCode, nullptr);
    EXPECT_EQ(engine.GetDirectSoundDevice(), -1);
}

// A component that counts the engine's sample-rate notices.
class CRateListener : public CInstCustom {
public:
    CRateListener() : CInstCustom(nullptr, nullptr, nullptr, 0, 0) {}
    void SampleRateChanged() override { ++notices; }
    int notices = 0;
};

// Leaving the schematic (kept for undo) gives up the engine's slot, shows the meter as
// stopped and tells the listeners; coming back takes the slot and compiles again.
TEST_F(DirectSoundOutTest, DisconnectLeavesTheSlotAndReconnectTakesItAgain)
{
    const CWired wired = Wire(kConstantCode, nullptr);
    CInstDirectSoundOut* output = wired.output;
    CRateListener listener;
    engine.AddSampleRateListener(&listener);
    engine.UpdateCpuLoad(30.0f, 0.6f);
    ASSERT_EQ(engine.m_cpuLoad, 0.0f);

    output->Disconnect();
    EXPECT_EQ(engine.m_pDirectSoundOut, nullptr);
    EXPECT_EQ(engine.m_pDirectSoundOutCode, nullptr);
    EXPECT_EQ(engine.m_cpuLoad, -1.0f);
    EXPECT_EQ(listener.notices, 1);
    EXPECT_EQ(Block(256), std::vector<short>(512, 0));

    const int built = engine.m_callId;
    // The selected row starts the stream again: whatever PortAudio lists here, its message
    // (if any) is kept out of the way and the stream stopped at the end.
    CMessageRecorder messages;
    output->Reconnect();
    EXPECT_EQ(engine.m_pDirectSoundOut, output);
    EXPECT_EQ(engine.m_pDirectSoundOutCode, output);
    EXPECT_EQ(listener.notices, 2);
    EXPECT_GT(engine.m_callId, built);  // compiled again
    if (!CDXLMain::IsRunning()) {
        // No stream at 44100 Hz here (no device, or a JACK server at another rate): the start
        // is reported once and leaves no device in use, the row given up; nothing plays.
        EXPECT_EQ(messages.Count(), 1);
        EXPECT_EQ(output->GetSelected(), -1);
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        EXPECT_EQ(Block(256), std::vector<short>(512, 0));
        // The slot is the component's: made the active output, it plays.
        MakeActive(output);
    }
    *Variable(output, wired.left, "k") = -0.5f;
    EXPECT_EQ(Block(256)[0], -16383);
    engine.StopDirectSoundOutput(false);
    engine.RemoveSampleRateListener(&listener);
}

TEST_F(DirectSoundOutTest, ABufferOf256FramesRunsTheRoutineWithEcx0To255AndConvertsLeftFirst)
{
    const CWired wired = Wire(kFrameIndexCode, kConstantCode);
    CInstDirectSoundOut* output = wired.output;
    ASSERT_TRUE(output->IsCodeReady());
    *Variable(output, wired.left, "scale") = 1.0f / 256.0f;
    *Variable(output, wired.right, "k") = 0.25f;

    for (int buffer = 0; buffer < 2; ++buffer) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        std::vector<short> samples = Block(256);
        for (int f = 0; f < 256; ++f) {
            ASSERT_EQ(output->GetChannelBlock(0)[f], float(f) / 256.0f) << "ECX of frame " << f;
            ASSERT_EQ(samples[size_t(2 * f)], short(std::trunc(float(f) / 256.0f * 32767.0))) << f;
            ASSERT_EQ(samples[size_t(2 * f + 1)], 8191) << f;
        }
    }
}

// The stream's road through the engine, with a plug-in registered and sound processes
// listed, allocates nothing once running.
TEST_F(DirectSoundOutTest, ABufferThroughTheEngineAllocatesNothing)
{
    Wire(kFrameIndexCode, kConstantCode);
    CPassCounter plugin;
    engine.AddVstPlugin(&plugin);
    g_dsEngine = &engine;
    std::vector<short> samples(2 * 300);
    CDXLMain::StreamCallback(samples.data(), 300, nullptr);
    t_allocations = 0;
    for (int k = 0; k < 10; ++k)
        CDXLMain::StreamCallback(samples.data(), 300, nullptr);
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(plugin.blocks, 11);
    EXPECT_EQ(plugin.idles, 11);
    engine.RemoveVstPlugin(&plugin);
}

TEST_F(DirectSoundOutTest, SamplesAreScaledBy32767TruncatedAndClippedAndNanIsSilent)
{
    const CWired wired = Wire(kConstantCode, kConstantCode);
    CInstDirectSoundOut* output = wired.output;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float left, right;
        short leftSample, rightSample;
    };
    const Case cases[] = {
        {-1.0f, 0.25f, -32767, 8191},  {1.0f, 0.0f, 32767, 0},        {1.5f, -1.5f, 32767, -32768},
        {nan, -nan, 0, 0},             {inf, -inf, 32767, -32768},    {0.5f, -0.25f, 16383, -8191},
        {1.0001f, -1.0001f, 32767, -32768}, {1e-3f, -1e-3f, 32, -32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.right));
        *Variable(output, wired.left, "k") = c.left;
        *Variable(output, wired.right, "k") = c.right;
        std::vector<short> samples = Block(256);
        EXPECT_EQ(samples[0], c.leftSample);
        EXPECT_EQ(samples[1], c.rightSample);
        EXPECT_EQ(samples[510], c.leftSample);
        EXPECT_EQ(samples[511], c.rightSample);
    }
}

TEST_F(DirectSoundOutTest, BuffersAreSilentBeforeTheFirstCompileAndWhileTheEngineClosesOrIsSilenced)
{
    const CWired wired = Wire(kConstantCode, nullptr, false);
    CInstDirectSoundOut* output = wired.output;
    ASSERT_FALSE(output->IsCodeReady());
    std::vector<short> samples = Block(256);
    EXPECT_EQ(samples, std::vector<short>(512, 0));

    engine.Compile(true);
    ASSERT_TRUE(output->IsCodeReady());
    *Variable(output, wired.left, "k") = 0.5f;
    EXPECT_EQ(Block(256)[0], 16383);
    engine.m_closing = true;
    samples = Block(256);
    engine.m_closing = false;
    EXPECT_EQ(samples, std::vector<short>(512, 0));
    // Silenced (a Preset Manager changing the program): zeros until the silence is lowered.
    engine.RaiseSilence();
    samples = Block(256);
    engine.LowerSilence();
    EXPECT_EQ(samples, std::vector<short>(512, 0));
    EXPECT_EQ(Block(256)[0], 16383);
}

TEST_F(DirectSoundOutTest, WithoutAnEngineTheBlocksAreZeroed)
{
    CInstDirectSoundOut output(nullptr, nullptr, nullptr, 100, 12);
    EXPECT_EQ(output.GetInputCount(), 2);
    EXPECT_EQ(output.m_pSampleCode, nullptr);
    {
        CEngineLockGuard lock;  // as the stream's callback holds it
        output.RunCode(300);
    }
    for (int f = 0; f < 300; ++f)
        ASSERT_EQ(output.GetChannelBlock(1)[f], 0.0f);
    std::vector<short> samples(512, 7);
    output.ProcessBlock(512, samples.data());
    EXPECT_EQ(samples, std::vector<short>(512, 0));
}

// A library buffer longer than the channel blocks reaches the component in parts of at most
// 8192 frames, each starting at ECX = 0.
TEST_F(DirectSoundOutTest, ALongStreamCallbackIsSplitIntoBlocksOfAtMost8192Frames)
{
    const CWired wired = Wire(kFrameIndexCode, nullptr);
    *Variable(wired.output, wired.left, "scale") = 1.0f / 16384.0f;
    g_dsEngine = &engine;
    const int frames = 10000;
    std::vector<short> samples(size_t(2 * frames), short(0x5A5A));
    CDXLMain::StreamCallback(samples.data(), frames, nullptr);
    auto expected = [](int index) { return short(std::trunc(float(index) / 16384.0f * 32767.0)); };
    EXPECT_EQ(samples[2 * 8191], expected(8191));
    EXPECT_EQ(samples[2 * 8192], 0);  // the second part starts again at 0
    EXPECT_EQ(samples[2 * 9999], expected(9999 - 8192));
    EXPECT_EQ(samples[2 * 9999 + 1], 0);  // the unlinked right input

    // Without an owning engine the stream plays silence.
    g_dsEngine = nullptr;
    CDXLMain::StreamCallback(samples.data(), 256, nullptr);
    EXPECT_EQ(std::vector<short>(samples.begin(), samples.begin() + 512), std::vector<short>(512, 0));
}

// The real stream: PortAudio on a JACK dummy server of the test's own at the stream's rate.
// Selecting the row starts the stream and compiles; the library calls back and the routine
// counts the frames; deselecting stops the stream and the meter.
TEST_F(DirectSoundOutTest, ARealStreamRunsForASecondAndStopsWhenTheRowIsDeselected)
{
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    const int row = dstest::JackSystemRow();
    ASSERT_GE(row, 0) << "PortAudio lists no JACK device";

    CInstDirectSoundOut* output = MakeOutput();
    ASSERT_GT(output->GetRowCount(), row);
    CCodeComponent* counter =
        AddCode("float one=1; float count=0; movaps xmm0,count; addps xmm0,one; movaps count,xmm0; movaps out0,xmm0;");
    Connect(counter, 0, output, 0);
    CDXLMain::SetEngine(&engine);
    // A stream a failed expectation leaves running stops before its server does.
    struct CStopFirst {
        CSynth* engine;
        ~CStopFirst() { CDXLMain::ReleaseEngine(engine); }
    } stopFirst{&engine};
    EXPECT_EQ(g_dsEngine.load(), &engine);
    EXPECT_FALSE(CDXLMain::IsRunning());  // no row selected yet

    CMessageRecorder messages;
    output->ToggleRow(row);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
    EXPECT_TRUE(output->IsSelected(row));
    EXPECT_TRUE(CDXLMain::IsRunning());
    EXPECT_EQ(g_audioDevice, AUDIO_DIRECTSOUND);
    ASSERT_TRUE(output->IsCodeReady());
    // A second start keeps the running stream.
    CDXLMain::InitDirectSound(row);
    EXPECT_TRUE(CDXLMain::IsRunning());

    // A quarter of a second's frames and the meter's first window, however long a loaded
    // machine takes to play them.
    EXPECT_TRUE(zvtest::WaitFor(
        [&] { return *Variable(output, counter, "count") > 0.25f * 44100.0f && engine.m_cpuLoad.load() >= 0.0f; }));
    const float frames = *Variable(output, counter, "count");
    EXPECT_GT(frames, 0.25f * 44100.0f);
    EXPECT_GE(engine.m_cpuLoad.load(), 0.0f);  // a window of half a second was published

    output->ToggleRow(row);
    EXPECT_FALSE(CDXLMain::IsRunning());
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);
    EXPECT_EQ(engine.m_cpuLoad.load(), -1.0f);
    const float stopped = *Variable(output, counter, "count");
    SleepMs(50);
    EXPECT_EQ(*Variable(output, counter, "count"), stopped);
    CDXLMain::ReleaseEngine(&engine);
    EXPECT_EQ(g_dsEngine.load(), nullptr);
}

}  // namespace
