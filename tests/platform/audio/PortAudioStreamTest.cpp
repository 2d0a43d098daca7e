// The PortAudio output stream on a JACK dummy server of the test's own (PortAudio lists no
// device on a machine without a sound card; its JACK host lists the server's "system"
// device): rows name devices with outputs, an output-only 16-bit stream calls back in the
// audio threads' floating-point mode, closing returns, refusals come back in the program's
// error numbering with the library's text, and an early listing serves the listings after it.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>

#include "platform/Threads.h"
#include "platform/audio/PortAudioStream.h"
#include "tests/support/TestSupport.h"

namespace {

struct Seen {
    std::atomic<int> buffers{0};
    std::atomic<int> frames{0};
    std::atomic<int> withoutFtz{0};
};

void Fill(short* out, int frames, void* user)
{
    Seen* seen = static_cast<Seen*>(user);
    if ((_mm_getcsr() & 0x8040) != 0x8040)  // flush-to-zero and denormals-are-zero
        ++seen->withoutFtz;
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = short(i);
    seen->frames += frames;
    ++seen->buffers;
}

int SystemRow()
{
    CStringArray names;
    names.Add("kept");  // the listing appends
    audio::PaListOutputDevices(names);
    EXPECT_STREQ(names[0], "kept");
    const int row = zvtest::FindRow(names, "system");
    return row < 0 ? -1 : row - 1;
}

TEST(PortAudioStream, AnOutputStreamOnTheDeviceOfARowCallsBackUntilClosed)
{
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    const int row = SystemRow();
    ASSERT_GE(row, 0) << "PortAudio lists no JACK device";

    Seen seen;
    audio::PaOutputStream stream;
    audio::PaResult result = stream.Open(row, 44100.0, 2, 256, &Fill, &seen);
    ASSERT_TRUE(result.Ok()) << result.number << " " << result.text.c_str();
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_GE(stream.DeviceIndex(), row);
    // Open again while open: nothing changes.
    EXPECT_TRUE(stream.Open(row + 1, 48000.0, 2, 256, &Fill, &seen).Ok());
    // A quarter of a second's buffers, however long a loaded machine takes to play them.
    EXPECT_TRUE(zvtest::WaitFor([&] { return seen.buffers > 20 && seen.frames > 0.25 * 44100; }));
    EXPECT_TRUE(stream.Close().Ok());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.DeviceIndex(), -1);
    const int buffers = seen.buffers;
    EXPECT_GT(buffers, 20);
    EXPECT_GT(seen.frames.load(), 0.25 * 44100);
    EXPECT_EQ(seen.withoutFtz.load(), 0);
    SleepMs(50);
    EXPECT_EQ(seen.buffers.load(), buffers);  // nothing after the close
    EXPECT_TRUE(stream.Close().Ok());          // closing twice is nothing

    // Rows that name no output device, and a rate the server does not run at.
    struct Case {
        const char* name;
        int row;
        double rate;
        int number;
    };
    const Case cases[] = {
        {"negative row", -1, 44100.0, audio::kPaInvalidDeviceId},
        {"row past the devices", 1000, 44100.0, audio::kPaInvalidDeviceId},
        {"rate of another server", row, 48000.0, audio::kPaInvalidSampleRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result = stream.Open(c.row, c.rate, 2, 256, &Fill, &seen);
        EXPECT_EQ(result.number, c.number) << result.text.c_str();
        EXPECT_FALSE(result.text.IsEmpty());
        EXPECT_FALSE(stream.IsOpen());
    }
    // A failed open leaves the library usable: the next one works.
    EXPECT_TRUE(stream.Open(row, 44100.0, 2, 256, &Fill, &seen).Ok());
    EXPECT_TRUE(stream.Close().Ok());
}

// A player lists the devices on a thread of its own while it opens its display: the listings
// of its load take that list, and a stream opened meanwhile waits for the listing (the
// library is not thread-safe; ThreadSanitizer runs this program).
TEST(PortAudioStream, AnEarlyListingServesTheListingsThatFollowAndAnOpenWaitsForIt)
{
    zvtest::JackDummyServer server(44100, 256);
    if (!server.Running())
        GTEST_SKIP() << server.Why();
    CStringArray direct;
    audio::PaListOutputDevices(direct);
    const int row = zvtest::FindRow(direct, "system");
    ASSERT_GE(row, 0) << "PortAudio lists no JACK device";

    audio::PaStartListingOutputDevices();
    audio::PaStartListingOutputDevices();  // one runs: nothing more
    Seen seen;
    audio::PaOutputStream stream;
    const audio::PaResult result = stream.Open(row, 44100.0, 2, 256, &Fill, &seen);
    ASSERT_TRUE(result.Ok()) << result.number << " " << result.text.c_str();
    EXPECT_TRUE(stream.Close().Ok());
    for (int listing = 0; listing < 2; ++listing) {
        SCOPED_TRACE(listing);
        CStringArray names;
        names.Add("kept");  // the listing appends
        audio::PaListOutputDevices(names);
        ASSERT_EQ(names.GetSize(), direct.GetSize() + 1);
        EXPECT_STREQ(names[0], "kept");
        for (int k = 0; k < direct.GetSize(); ++k)
            EXPECT_STREQ(names[k + 1], direct[k]) << k;
    }
}

}  // namespace
