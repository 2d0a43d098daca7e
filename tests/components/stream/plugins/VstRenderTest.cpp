// "VST plugin" components rendered by the offline WAV-file driver between ASIO In and ASIO
// Out, read back with Python's wave module and numpy: the stub's one-block delay and silent
// first block at the device's rate, Debian's 3BandEQ passing a sine at its level, and Kars
// sounding a note. The real plug-ins' tests skip where dpf-plugins-vst is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"
#include "tests/components/stream/plugins/VstPluginTestSupport.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace vst2;
using namespace vsttest;

namespace {

// These tests run whole designs from file to file: Start installs a WAV-file driver and makes the
// ASIO components, the test loads and connects a plug-in, compiles and renders a number of blocks,
// and a Python script judges the written samples. Start comes before LoadPlugin, because the
// plug-in is told the engine's rate while it loads. Finish comes before the output is read. The
// expected values rest on the plug-in's output appearing one block of 256 frames after its input.
const std::string kSystemVstDir = "/usr/lib/vst";

// The two component pointers stay null until Start has run. A test checks the driver Start returns
// before it goes on, since null means that the output component or its device could not be had.
class VstRenderTest : public VstPluginFixture {
protected:
    VstRenderTest() { engine.m_pCurrentModule = Root(); }
    // Runs before the base fixture and its engine are destroyed, and also when a failed ASSERT
    // left the test before Finish.
    ~VstRenderTest() override
    {
        asiotest::LeaveHostEmpty();
    }

    // ASIO In and Out on a WAV-file driver of 256-frame blocks reading inPath (empty: no
    // input) and writing outPath as 32-bit float.
    audio::WavFileDriver* Start(const std::string& inPath, const std::string& outPath, int rate)
    {
        audio::WavFileConfig config;
        config.inputs = 2;
        config.outputs = 2;
        config.bufferSize = 256;
        config.sampleRate = rate;
        config.sampleType = audio::kFloat32LSB;
        config.inputPath = inPath.c_str();
        config.outputPath = outPath.c_str();
        // The factory holds its own copy of the configuration, because the local one ends with
        // Start.
        AsioInstallDrivers({audio::DriverEntry{
            "WAV File", [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }}});
        // This engine owns the host: its blocks run this engine's plug-in pass.
        AsioSelectEngine(&engine);
        asioIn = MakeTyped<CInstASIOSoundIn>(TypeId::ASIOSoundIn);
        CInstCustom* c = Root()->CreateInst(&engine, Root(), TypeId::ASIOSoundOut, 100, 2);
        asioOut = dynamic_cast<CInstASIOSoundOut*>(c);
        if (!asioOut)
            return nullptr;
        Add(asioOut);
        // Index 0 is the only driver in the list just installed. The driver fetched below is the
        // one this selection opened.
        if (!asioOut->SelectDevice(0))
            return nullptr;
        return dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    }
    // Shuts the host down under the engine lock. The pointer from Start is not used after this
    // call.
    void Finish()
    {
        EngineLock();
        AsioShutdown();
        EngineUnlock();
    }

    CInstASIOSoundIn* asioIn = nullptr;
    CInstASIOSoundOut* asioOut = nullptr;
};

// A 440 Hz sine of amplitude 0.5 on both channels, 16-bit PCM.
const char* const kWriteSine = R"(
import sys, wave
import numpy as np
rate, n = int(sys.argv[2]), int(sys.argv[3])
t = np.arange(n) / rate
x = np.round(16384 * np.sin(2 * np.pi * 440 * t)).astype('<i2')
w = wave.open(sys.argv[1], 'wb')
w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(np.repeat(x, 2).tobytes())
w.close()
)";

// Python's wave module refuses format 3 (float): the samples are read past the header.
const char* const kReadFloat = R"(
import numpy as np
def read(path):
    data = open(path, 'rb').read()
    at = data.index(b'data') + 8
    return np.frombuffer(data[at:], dtype='<f4').reshape(-1, 2)
)";

TEST_F(VstRenderTest, TheFirstBlockIsSilentAndAnInputShowsOneBlockLaterAtTheDevicesRate)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy is missing";
    CStub stub;
    ASSERT_NE(stub.Get(), nullptr);
    zvtest::TempDir dir;
    const std::string inPath = dir.File("in.wav"), outPath = dir.File("out.wav");
    ASSERT_EQ(zvtest::RunPython(R"(
import struct, sys, wave
w = wave.open(sys.argv[1], 'wb')
w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(struct.pack('<hh', 16384, -8192) * 4096)
w.close()
)",
                                {inPath}),
              "");
    // The rate of 48000 differs from the 44100 of the other tests, so a plug-in told a fixed rate
    // would be noticed below.
    audio::WavFileDriver* driver = Start(inPath, outPath, 48000);
    ASSERT_NE(driver, nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin(kStubName.c_str()), 0);
    // Entry 0 of the log is effOpen; the rate is the second call.
    EXPECT_EQ(stub->calls[1].opcode, effSetSampleRate);
    EXPECT_EQ(stub->calls[1].opt, 48000.0f) << "the engine's rate";
    Connect(asioIn, 0, plugin, 0);
    Connect(asioIn, 1, plugin, 1);
    Connect(plugin, 0, asioOut, 0);
    Connect(plugin, 1, asioOut, 1);
    engine.Compile(true);
    EXPECT_EQ(driver->Render(4), 4);
    Finish();
    // The input samples 16384 and -8192 divided by 32768 are 0.5 and -0.25, both exact in float,
    // so equality can be asked for. Four blocks give 1024 frames: 0 to 255 must be silent and 256
    // to 1023 hold the input. The 4096 input frames do not run out.
    EXPECT_EQ(zvtest::RunPython(std::string(kReadFloat) + R"(
import sys
y = read(sys.argv[1])
assert len(y) == 4 * 256, len(y)
assert not y[:256].any(), y[:256][y[:256] != 0][:5]
assert (y[256:, 0] == 0.5).all() and (y[256:, 1] == -0.25).all(), (y[256:260], y[-4:])
)",
                                {outPath}),
              "");
    // The plug-in pass ran once for each rendered block, so the position is 4 * 256 = 1024.
    EXPECT_EQ(plugin->GetHost()->GetTimeInfo().samplePos, 4 * 256.0);
}

TEST_F(VstRenderTest, ThreeBandEqAtItsDefaultsPassesASineAtItsLevelOneBlockLate)
{
    if (access((kSystemVstDir + "/3BandEQ-vst.so").c_str(), R_OK) != 0)
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy is missing";
    GetAppSettings().m_pluginsFolder = kSystemVstDir.c_str();
    zvtest::TempDir dir;
    const std::string inPath = dir.File("in.wav"), outPath = dir.File("out.wav");
    // One second of input, 44100 frames, is more than the 100 * 256 = 25600 frames rendered, so
    // the sine lasts to the end.
    ASSERT_EQ(zvtest::RunPython(kWriteSine, {inPath, "44100", "44100"}), "");
    audio::WavFileDriver* driver = Start(inPath, outPath, 44100);
    ASSERT_NE(driver, nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin("3BandEQ-vst.so"), 0);
    // Both counts are checked first because the connections below use inputs and outputs 0 and 1.
    ASSERT_EQ(plugin->GetInputCount(), 2);
    ASSERT_EQ(plugin->GetOutputCount(), 2);
    Connect(asioIn, 0, plugin, 0);
    Connect(asioIn, 1, plugin, 1);
    Connect(plugin, 0, asioOut, 0);
    Connect(plugin, 1, asioOut, 1);
    engine.Compile(true);
    EXPECT_EQ(driver->Render(100), 100);
    Finish();
    // Output frames 4096 to 25599 are set against input frames 3840 to 25343, 21504 of each. The
    // limit of 0.5 dB is a level difference of about 6 percent. A 440 Hz sine repeats every 100.2
    // frames, so the lags 200 to 319 contain just one correlation peak near 256; a range reaching
    // 156 or 356 would bring in its neighbours.
    EXPECT_EQ(zvtest::RunPython(std::string(kReadFloat) + R"(
import sys, wave
w = wave.open(sys.argv[1])
x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2) / 32768.0
y = read(sys.argv[2])
n = len(y)
# Skip the filters' settling; compare the output with the input one block (256 frames) earlier.
part = slice(4096, n)
late = x[:n - 256][4096 - 256:]
rms = lambda v: np.sqrt(np.mean(v.astype(np.float64) ** 2))
for c in (0, 1):
    db = 20 * np.log10(rms(y[part, c]) / rms(late[:, c]))
    assert abs(db) < 0.5, (c, db)
    lags = [np.dot(y[part, c], x[4096 - d:n - d, c]) for d in range(200, 320)]
    assert 200 + int(np.argmax(lags)) == 256, 200 + int(np.argmax(lags))
)",
                                {inPath, outPath}),
              "");
}

TEST_F(VstRenderTest, KarsSoundsANote)
{
    if (access((kSystemVstDir + "/Kars-vst.so").c_str(), R_OK) != 0)
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy is missing";
    GetAppSettings().m_pluginsFolder = kSystemVstDir.c_str();
    zvtest::TempDir dir;
    const std::string outPath = dir.File("out.wav");
    audio::WavFileDriver* driver = Start("", outPath, 44100);
    ASSERT_NE(driver, nullptr);
    CInstVstPlugin* plugin = MakePlugin();
    ASSERT_EQ(plugin->LoadPlugin("Kars-vst.so"), 0);
    ASSERT_GE(plugin->GetInputCount(), 1);
    // The note is sent to input 0 below, so that input has to be the MIDI one.
    ASSERT_EQ(plugin->GetInput(0)->GetTypeId(), CT_MIDI);
    // The component may have outputs of its own ahead of the plug-in's audio outputs. With 3 in
    // all and 2 from the host, the first audio output would be 3 - 2 = 1.
    const int first = plugin->GetOutputCount() - plugin->GetHost()->GetOutputCount();
    ASSERT_GE(plugin->GetHost()->GetOutputCount(), 1);
    Connect(plugin, first, asioOut, 0);
    engine.Compile(true);
    EXPECT_EQ(driver->Render(4), 4);
    // Sent between two Render calls, so the note belongs to the fifth block, after four blocks
    // without one.
    plugin->L2R_MidiEvent(plugin->NewCallId(), 0x90, 1, 60, 110, 0);
    EXPECT_EQ(driver->Render(40), 40);
    Finish();
    // The first 1024 frames must be exactly silent. The level is measured from frame 1280, leaving
    // out the fifth block, because the note sounds one block late. Only channel 0 is read, the
    // only one connected.
    EXPECT_EQ(zvtest::RunPython(std::string(kReadFloat) + R"(
import sys
y = read(sys.argv[1])
assert not y[:4 * 256].any(), 'silent before the note'
level = np.sqrt(np.mean(y[5 * 256:, 0].astype(np.float64) ** 2))
assert level > 0.01, level
)",
                                {outPath}),
              "");
}

}  // namespace
