// The DirectSound device: the texts of the stream interface's errors, the messages of a
// refused start (a row without a device; a server at another rate than the stream's), and
// the engine ownership without and with a selected device.
#include <gtest/gtest.h>

#include "engine/DirectSoundStream.h"
#include "engine/Synth.h"
#include "platform/MessageBox.h"
#include "tests/engine/DirectSoundTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DirectSoundStream, ErrorNumbersHaveTheSystemsTexts)
{
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {
        {0, "success"},
        {-10000, "hError"},
        {-9999, "Invalid Channel Count"},
        {-9998, "Invalid Sample Rate"},
        {-9997, "Invalid Device Id"},
        {-9996, "InvalidFlag"},
        {-9995, "Sample Format Not Supported"},
        {-9994, "Bad IO Device Combination"},
        {-9993, "Insufficient Memory"},
        {-9992, "Buffer TooBig"},
        {-9991, "Buffer Too Small"},
        {-9990, "Null Callback"},
        {-9989, "Bad Stream Pointer"},
        {-9988, "Timed Out"},
        {-9987, "Internal Error"},
        {-9986, "Device Unavailable"},
        {-9985, ""},
        {-10001, ""},
        {-1, ""},
        {1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(CDXLMain::ErrorText(c.number), c.text);
    }
}

TEST(DirectSoundStream, AStartOnARowWithoutADeviceIsReportedAndLeavesNoStream)
{
    CMessageRecorder messages;
    CStringArray names;
    CDXLMain::ListDevices(names);
    CDXLMain::InitDirectSound(names.GetSize() + 3);
    EXPECT_FALSE(CDXLMain::IsRunning());
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_STREQ(messages.Texts()[0], "CDirectSound::Error> CDXLMain::InitDirectSound> Invalid Device Id");
    // Stopping without a stream says nothing.
    CDXLMain::StopDirectSound();
    EXPECT_EQ(messages.Count(), 1);
}

// PortAudio's JACK host opens a stream only at the server's rate: the fixed 44100 Hz stream
// on a 48000 Hz server is refused with the library's sample-rate error, and a line that says
// why with both rates.
TEST(DirectSoundStream, AStreamTheDeviceRefusesReportsTheErrorsText)
{
    zvtest::JackDummyServer server(48000, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    const int row = dstest::JackSystemRow();
    ASSERT_GE(row, 0) << "PortAudio lists no JACK device";
    CMessageRecorder messages;
    CDXLMain::InitDirectSound(row);
    EXPECT_FALSE(CDXLMain::IsRunning());
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_STREQ(messages.Texts()[0], "CDirectSound::Error> CDXLMain::InitDirectSound> Invalid Sample Rate\n"
                                      "The device plays only at 44100 Hz; the JACK server runs at 48000 Hz.");
    EXPECT_EQ(messages.Boxes()[0].title, CString("DirectSound"));
    EXPECT_EQ(messages.Boxes()[0].type & 0xF0, UINT(MB_ICONERROR));
}

// Without a Direct Sound Out nothing starts; ownership passes between engines and ends with
// the owner's release or destruction.
TEST(DirectSoundStream, EnginesTakeAndGiveUpTheStream)
{
    g_audioDevice = AUDIO_NONE;
    {
        CSynth first, second;
        CDXLMain::SetEngine(&first);
        EXPECT_EQ(g_dsEngine.load(), &first);
        EXPECT_FALSE(CDXLMain::IsRunning());
        EXPECT_EQ(g_audioDevice, AUDIO_NONE);
        CDXLMain::SetEngine(&second);
        EXPECT_EQ(g_dsEngine.load(), &second);
        CDXLMain::ReleaseEngine(&first);  // not the owner: nothing
        EXPECT_EQ(g_dsEngine.load(), &second);
        CDXLMain::SetEngine(nullptr);
        EXPECT_EQ(g_dsEngine.load(), nullptr);
        CDXLMain::SetEngine(&first);
    }
    EXPECT_EQ(g_dsEngine.load(), nullptr);  // the owner's destructor released it
}

}  // namespace
