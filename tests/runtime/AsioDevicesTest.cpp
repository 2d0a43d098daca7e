// The ASIO Out and ASIO In components on the driver host, with the offline WAV-file driver as
// the device: channels that follow the driver (grow, park, come back, stay as "*not
// applicable"), the record, the block entry with its limits, the generated read of the input
// blocks, and a whole input file passed through to an output file that Python checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code/Disassembler.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// The lambda holds its own copy of the config, so the entry stays usable after the caller's config
// is gone, and each opening of the device constructs a new WavFileDriver with the same settings.
audio::DriverEntry WavEntry(const char* name, const audio::WavFileConfig& config)
{
    return audio::DriverEntry{name, [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }};
}

// Sets the channel counts and the block length in frames. The other fields keep the defaults of
// WavFileConfig, so a test that needs files sets the paths on the result.
audio::WavFileConfig Channels(int inputs, int outputs, int bufferSize = 256)
{
    audio::WavFileConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    config.bufferSize = bufferSize;
    return config;
}

class AsioDevicesTest : public CodeBuildFixture {
protected:
    // A derived destructor's body runs before the base class is destroyed, so the host lets go of
    // the test's components while what CodeBuildFixture holds still exists.
    ~AsioDevicesTest() override
    {
        asiotest::LeaveHostEmpty();
    }
    template <class C>
    C* Make(int typeId, int x = 10, int y = 10)
    {
        CInstCustom* component = Root()->CreateInst(&engine, Root(), typeId, x, y);
        if (component)
            Add(component);
        // A null from CreateInst passes through the cast as null, and a component of another class
        // gives null too, so one ASSERT_NE in a test covers both.
        return dynamic_cast<C*>(component);
    }
    CInstASIOSoundOut* MakeOut() { return Make<CInstASIOSoundOut>(TypeId::ASIOSoundOut, 100, 2); }
    CInstASIOSoundIn* MakeIn() { return Make<CInstASIOSoundIn>(TypeId::ASIOSoundIn, 2, 2); }

    // Collects the connector pointers in index order. Comparing two such vectors checks that the
    // very same objects stand at the same places, not just that the counts agree.
    std::vector<CConnIn*> Inputs(CInstCustom* c)
    {
        std::vector<CConnIn*> v;
        for (int k = 0; k < c->GetInputCount(); ++k)
            v.push_back(c->GetInput(k));
        return v;
    }
};

}  // namespace

TEST_F(AsioDevicesTest, OutputChannelsGrowParkAndComeBackAsTheSameConnectors)
{
    // Row 0 is the driver with eight outputs and row 1 the one with two. The row numbers passed to
    // SelectDevice below follow this order.
    AsioInstallDrivers({WavEntry("Eight", Channels(0, 8)), WavEntry("Two", Channels(0, 2))});
    CInstASIOSoundOut* out = MakeOut();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(engine.m_pAsioOut, out);
    EXPECT_EQ(out->GetName(), "ASIO Out");
    ASSERT_EQ(out->GetRowCount(), 2);
    EXPECT_EQ(out->GetRowText(1), "Two");
    EXPECT_EQ(out->GetInputCount(), 0);  // no driver yet

    ASSERT_TRUE(out->SelectDevice(0));
    EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
    EXPECT_EQ(g_asioOut, out);
    ASSERT_EQ(out->GetInputCount(), 8);
    // Kept as the reference for the later comparisons: a channel that was deleted and made anew
    // would show as a different pointer.
    const std::vector<CConnIn*> eight = Inputs(out);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(eight[k]->GetTypeId(), CT_MONO);
        EXPECT_EQ(eight[k]->GetIndex(), k);
        // Channels are two units apart, starting at 3: channel 0 sits at 3 and channel 7 at 17.
        // The height checked below, 2 * 8 + 3 = 19, leaves two units under the last one.
        EXPECT_EQ(eight[k]->GetOffsetY(), 2 * k + 3);
        EXPECT_EQ(eight[k]->GetLabel(), AsioGetOutputName(k));
    }
    EXPECT_EQ(out->GetHeight(), 2 * 8 + 3);

    // Nothing is linked yet, so the channels beyond the driver's two are taken off the component
    // and parked: 8 - 2 = 6 spares. Selecting row 0 again must use up those spares before making
    // new connectors.
    out->SelectDevice(1);
    EXPECT_EQ(out->GetInputCount(), 2);
    EXPECT_EQ(out->GetSpareChannelCount(), 6);
    out->SelectDevice(0);
    EXPECT_EQ(Inputs(out), eight);
    EXPECT_EQ(out->GetSpareChannelCount(), 0);

    // Linked channels the smaller driver lacks stay, as silent "*not applicable" inputs.
    CCodeComponent* source = AddCode("float k=1.0; movaps xmm0,k; movaps out0,xmm0;");
    // Links channels 0 to 3. The two-channel driver covers 0 and 1, so 2 and 3 are the linked
    // channels it lacks.
    for (int k = 0; k < 4; ++k)
        Connect(source, 0, out, k);
    // Four inputs remain, the driver's two and the two kept by their links. The unlinked channels
    // 4 to 7 are parked, which gives four spares.
    out->SelectDevice(1);
    ASSERT_EQ(out->GetInputCount(), 4);
    EXPECT_EQ(out->GetSpareChannelCount(), 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // A kept channel also changes its type from CT_MONO to CT_TEMPLATE, so it no longer counts
        // as a mono input even though its link is still there.
        EXPECT_EQ(out->GetInput(k)->GetTypeId(), k < 2 ? CT_MONO : CT_TEMPLATE);
        EXPECT_EQ(out->GetInput(k)->GetLabel(), k < 2 ? AsioGetOutputName(k) : CString("*not applicable"));
    }
    // Channel 1 has a value to read, while the kept channels have a null pointer in spite of their
    // links. Code that fetches channel values has to test for null.
    EXPECT_NE(out->GetOutValue(1), nullptr);
    EXPECT_EQ(out->GetOutValue(2), nullptr);
    EXPECT_EQ(out->GetOutValue(3), nullptr);
    out->SelectDevice(0);
    EXPECT_EQ(Inputs(out), eight);

    // Deselecting stops the device and clears the row.
    out->DeselectDevice(0);
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);
    EXPECT_EQ(out->GetSelected(), -1);
    EXPECT_EQ(g_asioOut, nullptr);
}

// Each record is put together by hand from the base class's part and a channel count, so that
// counts a component could not hold itself, such as -3 or 1000, can be loaded as well.
TEST_F(AsioDevicesTest, StoredChannelCountRestoresChannelsWithoutADriver)
{
    // A count in range is kept, a negative one becomes 0, and one that is too large is cut to 32,
    // for inputs and outputs alike.
    struct Case {
        int typeId, stored, expected;
    } cases[] = {{TypeId::ASIOSoundOut, 4, 4},
                 {TypeId::ASIOSoundIn, 4, 4},
                 {TypeId::ASIOSoundOut, -3, 0},
                 {TypeId::ASIOSoundOut, 1000, 32},
                 {TypeId::ASIOSoundIn, 1000, 32}};
    AsioInstallDrivers({});  // no driver can be opened
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " " << c.stored);
        CInstDeviceList* original = Make<CInstDeviceList>(c.typeId);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(original->GetRowCount(), 0);
        EXPECT_EQ(original->GetEmptyText(), "<no devices>");
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            // The qualified call bypasses the virtual override and writes the base class's part
            // alone. The count appended next then takes the place of the one the component would
            // have written.
            original->CInstDeviceList::SaveBinData(ar);
            ar << c.stored;
        }
        file.SeekToBegin();
        CInstDeviceList* loaded = Make<CInstDeviceList>(c.typeId);
        {
            // The archive that wrote the record has gone out of scope before the file was rewound,
            // so its data is in the file by the time this one reads it.
            CArchive ar(&file, CArchive::load);
            loaded->LoadBinData(ar, 80);
        }
        // The channels of an ASIO Out are its inputs and those of an ASIO In are its outputs, so
        // the checks below pick the side by type.
        const bool isOut = c.typeId == TypeId::ASIOSoundOut;
        ASSERT_EQ(isOut ? loaded->GetInputCount() : loaded->GetOutputCount(), c.expected);
        // With a count of 0 there is no last connector, and the index would be -1.
        if (c.expected > 0) {
            EXPECT_EQ(isOut ? loaded->GetInput(c.expected - 1)->GetTypeId()
                            : loaded->GetOutput(c.expected - 1)->GetTypeId(),
                      CT_MONO);
        }
        // Four channels give 2 * 4 + 3 = 11 and 32 give 67. With none the formula would give 3, so
        // the minimum of 7 applies.
        EXPECT_EQ(loaded->GetHeight(), std::max(2 * c.expected + 3, 7));
        // Saved again, the record ends with the count it holds now.
        CMemFile again;
        {
            CArchive ar(&again, CArchive::store);
            loaded->SaveBinData(ar);
        }
        again.SeekToBegin();
        CArchive back(&again, CArchive::load);
        // The fields must be read in the order they were saved: two floats, the row, then the
        // count. The count starts at -1, which matches none of the expected values, so a read that
        // leaves it alone fails the check.
        float width = 0, height = 0;
        int row = 0, count = -1;
        back >> width >> height >> row >> count;
        EXPECT_EQ(count, c.expected);
    }
}

TEST_F(AsioDevicesTest, ProcessBlockIsSilentUntilCompiledAndClampsItsLimits)
{
    AsioInstallDrivers({WavEntry("Two", Channels(0, 2))});
    CInstASIOSoundOut* out = MakeOut();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->SelectDevice(0));
    CCodeComponent* source = AddCode("float k=1.0; movaps xmm0,k; movaps out0,xmm0;");
    Connect(source, 0, out, 0);

    // More channels and frames than the blocks hold: the rest is silence, nothing overruns.
    const int frames = CInstASIOSoundOut::kMaxFrames + 100;
    const int channels = CInstASIOSoundOut::kMaxChannels + 2;
    // The fill of 7.0 is neither silence nor the source's 1.0, so a sample that ProcessBlock
    // leaves untouched shows up in the checks.
    std::vector<std::vector<float>> buffers(size_t(channels), std::vector<float>(size_t(frames), 7.0f));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());

    out->ProcessBlock(nullptr, pointers.data(), 0, channels, frames, 0);  // never compiled
    // Looking at the last frame of each channel shows that the silence reaches past both limits,
    // to the full size the caller passed.
    for (int c = 0; c < channels; ++c)
        EXPECT_EQ(buffers[size_t(c)][size_t(frames - 1)], 0.0f) << c;
    EXPECT_EQ(buffers[0][0], 0.0f);

    engine.Compile(true);
    ASSERT_TRUE(out->IsCodeReady());
    // The buffers are silent from the call before, so the 1.0 found now must come from the
    // compiled routine.
    out->ProcessBlock(nullptr, pointers.data(), 0, channels, frames, 0);
    EXPECT_EQ(buffers[0][0], 1.0f);
    // The limit is exact: frame kMaxFrames - 1 still carries the signal and frame kMaxFrames is
    // the first silent one.
    EXPECT_EQ(buffers[0][size_t(CInstASIOSoundOut::kMaxFrames - 1)], 1.0f);
    EXPECT_EQ(buffers[0][size_t(CInstASIOSoundOut::kMaxFrames)], 0.0f);
    EXPECT_EQ(buffers[1][0], 0.0f);  // unlinked: the zero cell
    EXPECT_EQ(buffers[size_t(channels - 1)][0], 0.0f);

    // Channel 0 holds 1.0 from the last call, so finding 0.0 shows that a closing engine has
    // silence written into the buffers, even with its code ready, and does not just return.
    engine.m_closing = true;
    out->ProcessBlock(nullptr, pointers.data(), 0, 2, 16, 0);
    EXPECT_EQ(buffers[0][0], 0.0f);
    engine.m_closing = false;
}

TEST_F(AsioDevicesTest, InputCodeAssemblesAndItsReadIndexWrapsAtTheBlockLength)
{
    AsioInstallDrivers({WavEntry("Two", Channels(2, 2))});
    CInstASIOSoundIn* in = MakeIn();
    CInstASIOSoundOut* out = MakeOut();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // Before any driver: code for two channels, no outputs.
    ASSERT_NE(in->GetCodeUnit(), nullptr);
    EXPECT_EQ(in->GetOutputCount(), 0);
    // The unit has code in stage 1 and none in stage 0, even while the component has no outputs.
    EXPECT_GT(in->GetCodeUnit()->GetStageSize(1), 0);
    EXPECT_EQ(in->GetCodeUnit()->GetStageSize(0), 0);

    // The device is selected on the ASIO Out, yet the same driver also serves the ASIO In, which
    // becomes g_asioIn and gets its outputs without a selection of its own.
    ASSERT_TRUE(out->SelectDevice(0));
    EXPECT_EQ(g_asioIn, in);
    ASSERT_EQ(in->GetOutputCount(), 2);
    EXPECT_EQ(in->GetOutput(1)->GetLabel(), AsioGetInputName(1));
    Connect(in, 0, out, 0);
    Connect(in, 1, out, 1);
    engine.Compile(true);
    ASSERT_TRUE(out->IsCodeReady());

    // The block length grows and shrinks again without a new compile. A wrap stuck at 256 would
    // read sample 0 at frame 256 of the longer block, and one stuck at 512 would leave the index
    // at 256 after the last block.
    for (int frames : {256, 512, 256}) {
        SCOPED_TRACE(frames);
        const size_t n = size_t(frames);
        std::vector<float> a(n), b(n), l(n), r(n);
        for (int f = 0; f < frames; ++f) {
            // Dividing by a power of two keeps these values exact in a float, so the outputs can
            // be compared for equality. The differing signs and slopes would reveal swapped
            // channels.
            a[size_t(f)] = float(f) / 1024.0f;
            b[size_t(f)] = -float(f) / 2048.0f;
        }
        float* ins[] = {a.data(), b.data()};
        float* outs[] = {l.data(), r.data()};
        // CopyInputs has to run first: the routine that ProcessBlock runs reads the ASIO In's own
        // blocks, not the driver's pointers.
        in->CopyInputs(ins, outs, 2, 2, frames, 0);
        EXPECT_EQ(in->GetBlockFrames(), frames);
        out->ProcessBlock(ins, outs, 2, 2, frames, 0);
        EXPECT_EQ(l, a);
        EXPECT_EQ(r, b);
        // After the last frame the index is back at 0, so the next block starts at its first
        // sample whatever its length.
        EXPECT_EQ(in->GetReadIndex(), 0);
    }
}

// The channel blocks hold the largest block a driver may have (4 MiB each way), and only what
// the running driver's blocks reach is brought into memory, before the first block: when the
// driver starts, when a component joins a running driver, and when another driver with larger
// blocks takes over. The audio thread never takes a page fault on them.
TEST_F(AsioDevicesTest, TheFramesADriverReachesAreInMemoryBeforeItsFirstBlock)
{
    AsioInstallDrivers({WavEntry("Small", Channels(2, 2, 256)), WavEntry("Large", Channels(2, 2, 4096))});
    CInstASIOSoundOut* out = MakeOut();
    ASSERT_NE(out, nullptr);
    const size_t kBlockBytes = sizeof(float) * size_t(CInstASIOSoundOut::kMaxFrames);
    // Every channel's first `frames` floats in memory, and nothing of its last 4096 frames.
    auto expectPrepared = [&](const char* what, int channels, const std::function<const float*(int)>& block,
                              int frames) {
        // The assertion inside this loop returns from the lambda only. A null block ends this
        // check, and the test goes on with the next one.
        for (int c = 0; c < channels; ++c) {
            SCOPED_TRACE(testing::Message() << what << " channel " << c << ", " << frames << " frames");
            ASSERT_NE(block(c), nullptr);
            size_t pages = 0;
            // The call returns how many pages of the range are in memory and stores the range's
            // total in pages. Equal numbers mean that the audio thread finds the whole range
            // present.
            const size_t in = zvtest::PagesInMemory(block(c), sizeof(float) * size_t(frames), &pages);
            EXPECT_EQ(in, pages);
            // The tail is the last 4096 * 4 = 16384 bytes of the channel's block. It must stay out
            // of memory, which shows that only the driver's reach was prepared and not the whole
            // block.
            const size_t tail = kBlockBytes - 4096 * sizeof(float);
            EXPECT_EQ(zvtest::PagesInMemory(reinterpret_cast<const BYTE*>(block(c)) + tail, kBlockBytes - tail), 0u);
        }
    };
    auto outBlock = [&](int c) -> const float* { return out->GetChannelBlock(c); };
    // Measures the blocks of all channels as one run that starts at channel 0. None of it is in
    // memory before a driver has started.
    EXPECT_EQ(zvtest::PagesInMemory(outBlock(0), kBlockBytes * CInstASIOSoundOut::kMaxChannels), 0u);

    ASSERT_TRUE(out->SelectDevice(0));
    ASSERT_EQ(AsioGetBlockFrames(), 256);
    // The driver has two outputs, but the blocks of all kMaxChannels channels are prepared.
    expectPrepared("out", CInstASIOSoundOut::kMaxChannels, outBlock, 256);

    // The driver is already running here, so creating the component must both register it as
    // g_asioIn and prepare its blocks.
    CInstASIOSoundIn* in = MakeIn();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(g_asioIn, in);
    auto inBlock = [&](int c) { return in->GetInputBlock(c); };
    expectPrepared("in", CInstASIOSoundIn::kMaxChannels, inBlock, 256);

    // Only the ASIO Out is told to change the device, yet the blocks of the ASIO In must be
    // extended to 4096 frames as well.
    ASSERT_TRUE(out->SelectDevice(1));
    ASSERT_EQ(AsioGetBlockFrames(), 4096);
    ASSERT_EQ(g_asioIn, in);
    expectPrepared("out", CInstASIOSoundOut::kMaxChannels, outBlock, 4096);
    expectPrepared("in", CInstASIOSoundIn::kMaxChannels, inBlock, 4096);
}

// A load wires the ASIO Out, whose selected row starts the driver, and then makes its engine
// the host's owner: the driver plays on, it is not closed and opened anew (for JACK a whole
// client's start).
TEST_F(AsioDevicesTest, AnEngineWhoseComponentsPlayBecomesTheOwnerWithoutAnotherStart)
{
    // Counts the drivers made. The shared pointer lets copies of the entry count in one place, and
    // keeps the counter alive for an entry that outlasts the test's body.
    auto made = std::make_shared<int>(0);
    AsioInstallDrivers({audio::DriverEntry{"Counted", [made] {
        ++*made;
        return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(Channels(2, 2)));
    }}});
    CInstASIOSoundOut* out = MakeOut();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->SelectDevice(0));
    EXPECT_EQ(*made, 1);
    // The driver plays although no engine owns the host yet, which is the state a load is in
    // before it selects its engine.
    ASSERT_EQ(g_asioEngine.load(), nullptr);
    AsioSelectEngine(&engine);
    EXPECT_EQ(g_asioEngine.load(), &engine);
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
    EXPECT_EQ(g_asioOut, out);
    EXPECT_EQ(out->GetSelected(), 0);
    ASSERT_NE(AsioGetOpenDriver(), nullptr);

    // An engine that becomes the owner while its components do not play is switched to their
    // driver.
    engine.StopAsioOutput(false);
    AsioSelectEngine(nullptr);
    EXPECT_EQ(g_audioDevice, AUDIO_NONE);
    // The row stays selected although the device has stopped. That selection is what tells the
    // host which driver to start when the engine becomes the owner again, and the count then rises
    // to 2.
    EXPECT_EQ(out->GetSelected(), 0);
    AsioSelectEngine(&engine);
    EXPECT_EQ(*made, 2);
    EXPECT_EQ(g_audioDevice, AUDIO_ASIO);
    EXPECT_EQ(g_asioOut, out);
}

TEST_F(AsioDevicesTest, InputFilePassesThroughToTheOutputFile)
{
    zvtest::TempDir dir;
    const std::string inPath = dir.File("in.wav"), outPath = dir.File("out.wav");
    // Writes 3000 stereo frames of 16-bit samples. Frame 0 holds -32768 on the left and 32767 on
    // the right, so both ends of the range go through the conversions, and the different steps
    // tell the channels apart.
    ASSERT_EQ(zvtest::RunPython(R"(
import struct, sys, wave
w = wave.open(sys.argv[1], 'wb')
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b''.join(struct.pack('<hh', (i * 523) % 65536 - 32768, 32767 - (i * 97) % 65536) for i in range(3000)))
w.close()
)",
                                {inPath}),
              "");
    audio::WavFileConfig config = Channels(2, 2, 256);
    config.inputPath = inPath.c_str();
    config.outputPath = outPath.c_str();
    AsioInstallDrivers({WavEntry("WAV File", config)});
    CInstASIOSoundIn* in = MakeIn();
    CInstASIOSoundOut* out = MakeOut();
    ASSERT_TRUE(out->SelectDevice(0));
    Connect(in, 0, out, 0);
    Connect(in, 1, out, 1);
    engine.Compile(true);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);
    // Twelve blocks of 256 frames run 72 frames past the 3000 of the input file. The script below
    // expects those 72 to be silent.
    EXPECT_EQ(driver->Render(12), 12);  // 3072 frames
    // The driver is shut down, with the engine lock held, before the script opens the output file.
    // The driver pointer is not used after this.
    EngineLock();
    AsioShutdown();
    EngineUnlock();
    // The copy is not bit for bit, so the script repeats the conversions: 16384 becomes 0.5, then
    // 16383.749995, and is cut to 16383, while -32768 comes out as -32767. Any other difference in
    // the first 3000 frames fails.
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave
import numpy as np
def read(path):
    w = wave.open(path)
    assert w.getnchannels() == 2 and w.getsampwidth() == 2
    return np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)
src, dst = read(sys.argv[1]), read(sys.argv[2])
assert len(dst) == 3072, len(dst)
# The host's conversions: int16 / 32768 as float32 in, x * 32767.49999 truncated out.
expect = np.trunc((src.astype(np.float32) * np.float32(1.0 / 32768.0)).astype(np.float64) * 32767.49999).astype(np.int64)
got = dst[:3000].astype(np.int64)
bad = np.nonzero(got != expect)
assert bad[0].size == 0, (bad[0][:5], got[bad][:5], expect[bad][:5])
assert not dst[3000:].any()
)",
                                {inPath, outPath}),
              "");
}
