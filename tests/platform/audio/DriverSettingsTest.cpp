// The drivers' own settings and the "Output Device" order of the driver list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/MessageBox.h"
#include "platform/audio/AudioDriver.h"
#include "platform/audio/JackDriver.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks what the JACK and WAV-file settings readers return for a given settings file, and in
// which order the driver list comes. The fixture points XDG_CONFIG_HOME at a temporary folder
// before each test and puts the old state back afterwards, so the settings of the user who runs
// the tests stay out of it. Tests write registry-style text below that folder, then call the
// readers or make a driver from a list entry, and compare the result and, where refusals matter,
// the recorded message boxes. A write must come before the reading that is to see it.
class DriverSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer from getenv may no longer hold the old text once setenv has run, so the
        // value is copied into m_old first. A null pointer means the variable was unset, which
        // m_hadOld keeps apart from set but empty.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // Setting an empty string would not bring back an unset variable, hence the two branches.
        // This runs before m_dir is destroyed, so the variable stops naming the folder while the
        // object still exists.
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Replaces the whole file, so settings of an earlier call do not linger. mkdir -p accepts a
    // folder that is already there, which lets a test write several times. The stream is a
    // temporary: it is flushed and closed at the end of its statement, so a reader called next
    // finds the full text.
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

// No Write here, so both readers work without a settings file. The tests below expect these same
// values wherever a setting is refused; a changed default has to be changed there too.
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
    // Both drivers' keys stand in one file and share value names, so each reader must keep to its
    // own key: "Outputs" is 0x21 = 33 for JACK, but 8 for the WAV file. Numbers are hexadecimal:
    // 0xbb80 is 48000. Zero is a valid count of inputs, and "Float32" is taken despite its capital
    // letter.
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

// A value a driver does not take gives its default, and is named in the settings box with its
// key, its file, what the driver takes and the default it uses; the bounds themselves are taken
// without a word. Read again unchanged, the file says nothing more.
TEST_F(DriverSettingsTest, ValuesADriverDoesNotTakeAreNamedWithTheDefaultUsed)
{
    const std::string wavKey = "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]";
    const std::string jackKey = "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\JACK]";
    const std::string file = m_dir.Path() + "/zarvotune/settings.reg";
    // One setting line per case. Despite its name, defaultKept tests whichever value the reader
    // must return: the default for a refused line, the written value for an accepted one. The
    // sample rates sit on and just beside the bounds: 0x1f3f = 7999 and 0x5dc01 = 384001 are
    // refused, 0x1f40 = 8000 is taken.
    struct Case {
        const char* driver;   // "WAV File" or "JACK"
        std::string line;
        std::function<bool(const audio::WavFileConfig&, const audio::JackConfig&)> defaultKept;
        std::string said;     // after `The setting "NAME" under [KEY] in FILE`; empty: no message
    } cases[] = {
        {"WAV File", "\"Sample Rate\"=dword:00000000", [](auto& w, auto&) { return w.sampleRate == 44100; },
         " is 0, but the WAV File driver takes 8000 to 384000 Hz, so it uses 44100, its default."},
        {"WAV File", "\"Sample Rate\"=dword:00001f3f", [](auto& w, auto&) { return w.sampleRate == 44100; },
         " is 7999, but"},
        {"WAV File", "\"Sample Rate\"=dword:0005dc01", [](auto& w, auto&) { return w.sampleRate == 44100; },
         " is 384001, but"},
        {"WAV File", "\"Sample Rate\"=dword:00001f40", [](auto& w, auto&) { return w.sampleRate == 8000; }, ""},
        {"WAV File", "\"Sample Rate\"=\"48000\"", [](auto& w, auto&) { return w.sampleRate == 44100; },
         " is a text, but the WAV File driver reads a DWORD (dword:) there, so it uses 44100, its default."},
        {"WAV File", "\"Buffer Size\"=dword:7fffffff", [](auto& w, auto&) { return w.bufferSize == 512; },
         " is 2147483647, but the WAV File driver takes blocks of 16 to 32768 frames, so it uses 512, its default."},
        {"WAV File", "\"Buffer Size\"=dword:00000000", [](auto& w, auto&) { return w.bufferSize == 512; }, " is 0, "},
        {"WAV File", "\"Buffer Size\"=dword:00008000", [](auto& w, auto&) { return w.bufferSize == 32768; }, ""},
        {"WAV File", "\"Outputs\"=dword:00000021", [](auto& w, auto&) { return w.outputs == 2; },
         " is 33, but the WAV File driver takes 1 to 32 outputs, so it uses 2, its default."},
        {"WAV File", "\"Outputs\"=dword:00000000", [](auto& w, auto&) { return w.outputs == 2; }, " is 0, but"},
        {"WAV File", "\"Inputs\"=dword:ffffffff", [](auto& w, auto&) { return w.inputs == 2; },
         " is -1, but the WAV File driver takes 0 to 32 inputs"},
        {"WAV File", "\"Sample Format\"=\"bogus\"", [](auto& w, auto&) { return w.sampleType == audio::kInt16LSB; },
         " is \"bogus\", but the WAV File driver takes \"int16\", \"int24\", \"int32\" or \"float32\", so it uses "
         "\"int16\", its default."},
        {"WAV File", "\"Sample Format\"=\"INT24\"", [](auto& w, auto&) { return w.sampleType == audio::kInt24LSB; },
         ""},
        {"WAV File", "\"Sample Format\"=dword:00000018",
         [](auto& w, auto&) { return w.sampleType == audio::kInt16LSB; }, " is a DWORD, but"},
        {"WAV File", "\"Render Frames\"=dword:ffffffff", [](auto& w, auto&) { return w.renderFrames == 0; },
         " is -1, but the WAV File driver takes 0 (none) or more frames, so it uses 0, its default."},
        {"WAV File", "\"Output File\"=dword:00000001", [](auto& w, auto&) { return w.outputPath.empty(); },
         " is a DWORD, but the WAV File driver reads a text (\"...\") there, so it uses \"\", its default."},
        {"JACK", "\"Outputs\"=dword:00000021", [](auto&, auto& j) { return j.outputs == 2; },
         " is 33, but the JACK driver takes 1 to 32 outputs, so it uses 2, its default."},
        {"JACK", "\"Inputs\"=dword:00000021", [](auto&, auto& j) { return j.inputs == 2; }, " is 33, but"},
        {"JACK", "\"Inputs\"=dword:00000000", [](auto&, auto& j) { return j.inputs == 0; }, ""},
        {"JACK", "\"Client Name\"=\"\"", [](auto&, auto& j) { return j.clientName == "Zarvotune"; },
         " is empty, but the JACK driver takes a name of one character or more, so it uses \"Zarvotune\", its "
         "default."},
        {"JACK", "\"Auto Connect\"=\"yes\"", [](auto&, auto& j) { return !j.autoConnect; }, " is a text, but"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The file holds this one setting only, and both readers run on it. The driver it does not
        // concern must therefore stay silent, or the count of one message below would not hold.
        Write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\" +
              std::string(c.driver) + "]\n" + c.line + "\n");
        // A new recorder for each case, so its count covers this case's readings alone.
        CMessageRecorder messages;
        // Three readings of the unchanged file must give the same value each time, yet one message
        // in total.
        for (int k = 0; k < 3; ++k) {
            const audio::WavFileConfig wav = audio::ReadWavFileSettings();
            const audio::JackConfig jack = audio::ReadJackSettings();
            EXPECT_TRUE(c.defaultKept(wav, jack));
        }
        if (c.said.empty()) {
            // The streamed text is evaluated only when the check fails, so Texts()[0] is not
            // touched when there is no message.
            EXPECT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
            continue;
        }
        // An assertion that ends the test, since the lines below index the first message.
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Boxes()[0].title, CString("Settings"));
        // The name keeps its quotes, as the message shows them: everything before the equals sign.
        const std::string name = c.line.substr(0, c.line.find('='));
        const std::string place = "The setting " + name + " under " + (c.driver[0] == 'J' ? jackKey : wavKey) +
                                  " in " + file;
        const std::string text = messages.Texts()[0].c_str();
        // Position 0 means the message starts with the expected text. More may follow, which is
        // why a case can give just a beginning such as " is 33, but".
        EXPECT_EQ(text.find(place + c.said), 0u) << "want: " << place + c.said << "\ngot:  " << text;
    }
}

// What one reading of a driver's settings refuses comes in one box: the lines of the file that
// are no settings with the values the driver does not take.
TEST_F(DriverSettingsTest, OneReadingOfADriversSettingsSaysWhatItRefusesInOneBox)
{
    // Three refusals of two sorts: "zz" is no hexadecimal number, so that line cannot be parsed,
    // while 0 and 33 parse but are out of range.
    Write("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
          "\"Sample Rate\"=dword:00000000\n"
          "\"Direct Process\"=dword:zz\n"
          "\"Outputs\"=dword:00000021\n");
    CMessageRecorder messages;
    const audio::WavFileConfig wav = audio::ReadWavFileSettings();
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.outputs, 2);
    ASSERT_EQ(messages.Count(), 1);
    const std::string text = messages.Texts()[0].c_str();
    // Only the presence of each part is checked, so the order and wording inside the box may
    // change.
    for (const char* part : {"\"Direct Process\"=dword:zz", "\"Sample Rate\"", "\"Outputs\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text;
}

// A driver of the list reads its settings when it is made, not when the list was: a file
// changed, or made, after the list counts at the next open.
TEST_F(DriverSettingsTest, EachDriverReadsTheSettingsAsTheyAreWhenItIsMade)
{
    // The list is made once, before any file exists, and all drivers below come from this same
    // list.
    const std::vector<audio::DriverEntry> list = audio::ListDrivers(audio::kOutputWavFile);
    ASSERT_EQ(list[0].name, "WAV File");
    // Makes a new driver on each call. The cast to a reference throws if the entry makes another
    // kind of driver, and the path is copied out before the driver is destroyed.
    auto outputPath = [&] {
        std::unique_ptr<audio::Driver> driver = list[0].create();
        return std::string(dynamic_cast<audio::WavFileDriver&>(*driver).OutputPath().c_str());
    };
    EXPECT_EQ(outputPath(), "");
    // The second path shows that the first one was not kept from the earlier reading.
    for (const char* path : {"/tmp/first.wav", "/tmp/second.wav"}) {
        Write(std::string("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
                          "\"Output File\"=\"") + path + "\"\n");
        EXPECT_EQ(outputPath(), path);
    }
}

// The WAV-file driver's files are read whole, as the file system names them: letters outside
// ASCII (é, € and a CJK letter, which Windows-1252 lacks) kept in UTF-8, a byte that is no UTF-8
// (a Latin-1 name, as the system gave it) kept as that byte, "\" separators turned into "/" as
// every file name of the program is. Other texts are the program's 8-bit ones.
TEST_F(DriverSettingsTest, FileNamesAreReadWholeAsTheFileSystemNamesThem)
{
    // The literal is split before "e-" because a hex escape swallows every hex digit after it, and
    // "e" is one. The four backslashes before "renders" are two in the file, which stand for one
    // escaped backslash and end up as a single "/".
    Write("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
          "\"Input File\"=\"/home/jos\xC3\xA9/entr\xC3\xA9" "e-\xE2\x82\xAC-\xE9\x9F\xB3.wav\"\n"
          "\"Output File\"=\"\\\\renders\\\\t\xC3\xA9st-\xE2\x82\xAC-\xE9\x9F\xB3.wav\"\n"
          "\"Note Script\"=\"0.1 on 60 100; 0.2 off 60 \xE2\x82\xAC\"\n");
    const audio::WavFileConfig wav = audio::ReadWavFileSettings();
    EXPECT_EQ(std::string(wav.inputPath.c_str()), "/home/jos\xC3\xA9/entr\xC3\xA9" "e-\xE2\x82\xAC-\xE9\x9F\xB3.wav");
    EXPECT_EQ(std::string(wav.outputPath.c_str()), "/renders/t\xC3\xA9st-\xE2\x82\xAC-\xE9\x9F\xB3.wav");
    // The euro sign, three bytes in the file, becomes the single byte 0x80 of Windows-1252 here,
    // while the paths above keep their UTF-8 bytes.
    EXPECT_EQ(std::string(wav.noteScript.c_str()), "0.1 on 60 100; 0.2 off 60 \x80");
    // E9 before "/" or "s" is not valid UTF-8, but C3 A9 in the same name is. Both must come back
    // byte for byte, so one odd byte must not cause the rest to be converted.
    Write("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune\\Drivers\\WAV File]\n"
          "\"Output File\"=\"/home/caf\xE9/t\xE9st-\xC3\xA9.wav\"\n");
    EXPECT_EQ(audio::ReadWavFileSettings().outputPath, "/home/caf\xE9/t\xE9st-\xC3\xA9.wav");
}

TEST_F(DriverSettingsTest, OutputDeviceChoosesTheFirstDriver)
{
    // Joins the names into one string, so a single comparison checks order, number and spelling.
    auto names = [](const std::vector<audio::DriverEntry>& list) {
        std::string s;
        for (const audio::DriverEntry& e : list)
            s += std::string(e.name.c_str()) + ";";
        return s;
    };
    EXPECT_EQ(names(audio::ListDrivers(audio::kOutputJack)), "JACK;WAV File;");
    EXPECT_EQ(names(audio::ListDrivers(audio::kOutputWavFile)), "WAV File;JACK;");
    // The automatic order depends on the machine: JACK comes first only where its server runs, so
    // the expectation asks the same question. The value 7 must give that order too.
    const std::string automatic = audio::JackServerRunning() ? "JACK;WAV File;" : "WAV File;JACK;";
    EXPECT_EQ(names(audio::ListDrivers(audio::kOutputAutomatic)), automatic);
    EXPECT_EQ(names(audio::ListDrivers(7)), automatic);
    // The entries make unopened drivers of their kind.
    for (const audio::DriverEntry& e : audio::ListDrivers(audio::kOutputJack)) {
        std::unique_ptr<audio::Driver> driver = e.create();
        ASSERT_NE(driver, nullptr);
        int inputs = -1, outputs = -1;
        // GetChannels answers kNotPresent here, which is how the test sees that making a driver
        // does not open it.
        EXPECT_EQ(driver->GetChannels(&inputs, &outputs), audio::kNotPresent);
    }
}

}  // namespace
