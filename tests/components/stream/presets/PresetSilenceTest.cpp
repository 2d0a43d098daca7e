// While the Preset Manager handles a trigger the engine plays silence: a block rendered by the
// offline WAV-file driver from inside the handling (a member reacting to the program change)
// is all zeros in the output file, which Python reads back; the blocks before and after carry
// the input passed through.
#include <gtest/gtest.h>

#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "platform/audio/WavFileDriver.h"
#include "runtime/InstAsioIn.h"
#include "runtime/InstAsioOut.h"
#include "tests/components/stream/presets/PresetTestSupport.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace presettest;

namespace {

// A member that renders one block of the driver whenever a program is selected.
class CRenderOnProgram : public CPresetLog {
public:
    using CPresetLog::CPresetLog;
    audio::WavFileDriver* driver = nullptr;
    int rendered = 0;
    void L2R_SetCurrentProg(int, short) override
    {
        if (driver)
            rendered += driver->Render(1);
    }
};

class PresetSilenceTest : public PresetFixture {
protected:
    ~PresetSilenceTest() override
    {
        asiotest::LeaveHostEmpty();
    }
};

}  // namespace

TEST_F(PresetSilenceTest, ABlockRenderedWhileATriggerIsHandledIsSilent)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy is missing";
    zvtest::TempDir dir;
    const std::string inPath = dir.File("in.wav"), outPath = dir.File("out.wav");
    ASSERT_EQ(zvtest::RunPython(R"(
import struct, sys, wave
w = wave.open(sys.argv[1], 'wb')
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b''.join(struct.pack('<hh', 8000 + i % 7000, -8000 - i % 5000) for i in range(2000)))
w.close()
)",
                                {inPath}),
              "");
    audio::WavFileConfig config;
    config.inputs = 2;
    config.outputs = 2;
    config.bufferSize = 256;
    config.inputPath = inPath.c_str();
    config.outputPath = outPath.c_str();
    AsioInstallDrivers({audio::DriverEntry{
        "WAV File", [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }}});
    auto* in = Make<CInstASIOSoundIn>(TypeId::ASIOSoundIn);
    auto* out = Make<CInstASIOSoundOut>(TypeId::ASIOSoundOut, nullptr, 100, 2);
    ASSERT_TRUE(out->SelectDevice(0));
    Connect(in, 0, out, 0);
    Connect(in, 1, out, 1);
    engine.Compile(true);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);

    CInstPresetManager* manager = Manager();
    CRecorder* count = Feed(manager, 0);
    CRecorder* program = Feed(manager, 1);
    Send(count, 4);
    auto* member = AddOwn<CRenderOnProgram>(presetInSymbol.get());
    Wire(manager, 0, member, 0);
    member->driver = driver;

    EXPECT_EQ(driver->Render(2), 2);  // blocks 0 and 1
    Send(program, 3);                 // block 2, inside the handling
    EXPECT_EQ(member->rendered, 1);
    EXPECT_FALSE(engine.IsSilenced());
    EXPECT_EQ(driver->Render(2), 2);  // blocks 3 and 4
    EngineLock();
    AsioShutdown();
    EngineUnlock();

    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave
import numpy as np
def read(path):
    w = wave.open(path)
    assert w.getnchannels() == 2 and w.getsampwidth() == 2
    return np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2).astype(np.int64)
src, dst = read(sys.argv[1]), read(sys.argv[2])
assert len(dst) == 5 * 256, len(dst)
# The host's conversions: int16 / 32768 as float32 in, x * 32767.49999 truncated out.
expect = np.trunc((src.astype(np.float32) * np.float32(1.0 / 32768.0)).astype(np.float64) * 32767.49999)
for block in (0, 1, 3, 4):
    part = slice(block * 256, block * 256 + 256)
    assert (dst[part] == expect[part]).all(), block
assert not dst[512:768].any(), dst[512:768][dst[512:768] != 0][:5]
)",
                                {inPath, outPath}),
              "");
}
