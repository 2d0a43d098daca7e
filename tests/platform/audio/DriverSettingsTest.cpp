// The drivers' own settings and the "Output Device" order of the driver list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/audio/AudioDriver.h"
#include "platform/audio/JackDriver.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/support/TestSupport.h"

namespace {

class DriverSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    void Write(const std::string& text)
    {
        const std::string folder = m_dir.Path() + "/zarvotune";
        std::system(("mkdir -p " + folder).c_str());
        std::ofstream(folder + "/settings.reg") << text;
    }
    zvtest::TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(DriverSettingsTest, DefaultsWithoutSettings)
{
    const audio::JackConfig jack = audio::ReadJackSettings();
    EXPECT_EQ(jack.clientName, "Zarvotune");
    EXPECT_EQ(jack.serverName, "");
    EXPECT_EQ(jack.inputs, 2);
    EXPECT_EQ(jack.outputs, 2);
    EXPECT_FALSE(jack.autoConnect);
    const audio::WavFileConfig wav = audio::ReadWavFileSettings();
    EXPECT_EQ(wav.inputPath, "");
    EXPECT_EQ(wav.outputPath, "");
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.bufferSize, 512);
    EXPECT_EQ(wav.sampleType, audio::kInt16LSB);
    EXPECT_TRUE(wav.directProcess);
    EXPECT_EQ(wav.renderFrames, 0);
}

TEST_F(DriverSettingsTest, ValuesInRangeAreTakenOthersKeepTheirDefaults)
{
    Write("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\JACK]\n"
          "\"Client Name\"=\"Synth One\"\n"
          "\"Server Name\"=\"studio\"\n"
          "\"Inputs\"=dword:00000000\n"
          "\"Outputs\"=dword:00000021\n"
          "\"Auto Connect\"=dword:00000001\n"
          "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
          "\"Input File\"=\"/tmp/in.wav\"\n"
          "\"Output File\"=\"/tmp/out.wav\"\n"
          "\"Sample Rate\"=dword:0000bb80\n"
          "\"Buffer Size\"=dword:00010000\n"
          "\"Outputs\"=dword:00000008\n"
          "\"Sample Format\"=\"Float32\"\n"
          "\"Direct Process\"=dword:00000000\n"
          "\"Render Frames\"=dword:ffffffff\n");
    const audio::JackConfig jack = audio::ReadJackSettings();
    EXPECT_EQ(jack.clientName, "Synth One");
    EXPECT_EQ(jack.serverName, "studio");
    EXPECT_EQ(jack.inputs, 0);
    EXPECT_EQ(jack.outputs, 2);   // 33 is out of range
    EXPECT_TRUE(jack.autoConnect);
    const audio::WavFileConfig wav = audio::ReadWavFileSettings();
    EXPECT_EQ(wav.inputPath, "/tmp/in.wav");
    EXPECT_EQ(wav.outputPath, "/tmp/out.wav");
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.bufferSize, 512);   // 65536 is out of range
    EXPECT_EQ(wav.outputs, 8);
    EXPECT_EQ(wav.sampleType, audio::kFloat32LSB);
    EXPECT_FALSE(wav.directProcess);
    EXPECT_EQ(wav.renderFrames, 0);   // an endless run is never a setting
}

TEST_F(DriverSettingsTest, OutputDeviceChoosesTheFirstDriver)
{
    auto names = [](const std::vector<audio::DriverEntry>& list) {
        std::string s;
        for (const audio::DriverEntry& e : list)
            s += std::string(e.name.c_str()) + ";";
        return s;
    };
    EXPECT_EQ(names(audio::ListDrivers(audio::kOutputJack)), "JACK;WAV File;");
    EXPECT_EQ(names(audio::ListDrivers(audio::kOutputWavFile)), "WAV File;JACK;");
    const std::string automatic = audio::JackServerRunning() ? "JACK;WAV File;" : "WAV File;JACK;";
    EXPECT_EQ(names(audio::ListDrivers(audio::kOutputAutomatic)), automatic);
    EXPECT_EQ(names(audio::ListDrivers(7)), automatic);
    // The entries make unopened drivers of their kind.
    for (const audio::DriverEntry& e : audio::ListDrivers(audio::kOutputJack)) {
        std::unique_ptr<audio::Driver> driver = e.create();
        ASSERT_NE(driver, nullptr);
        int inputs = -1, outputs = -1;
        EXPECT_EQ(driver->GetChannels(&inputs, &outputs), audio::kNotPresent);
    }
}

}  // namespace
