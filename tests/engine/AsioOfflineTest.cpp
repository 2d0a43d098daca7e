// The offline WAV-file driver under the host: an input file through the engine callback into
// an output file that Python reads back, in every sample format, directly and through the
// host's audio thread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/audio/WavFileDriver.h"
#include "engine/AsioHost.h"
#include "tests/support/TestSupport.h"

namespace {

// The engine of these tests: output 0 is input 0 halved, output 1 is input 1, output 2 is a
// constant 0.25 (loud enough to see, exact in every format).
int HalveFirst(float** inputs, float** outputs, int inputCount, int outputCount, int frames, int)
{
    for (int f = 0; f < frames; ++f) {
        outputs[0][f] = inputCount > 0 ? inputs[0][f] * 0.5f : 0.0f;
        if (outputCount > 1)
            outputs[1][f] = inputCount > 1 ? inputs[1][f] : 0.0f;
        if (outputCount > 2)
            outputs[2][f] = 0.25f;
    }
    return 0;
}

audio::WavFileDriver* StartWav(const audio::WavFileConfig& config)
{
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    AsioStartEngine(0, 2, 32, nullptr);
    AsioSetProcessCallback(&HalveFirst);
    return dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
}

// Writes a 16-bit stereo input of 1000 frames at 44100 Hz: channel 0 a ramp over the whole
// range, channel 1 its negation.
void WriteInput(const std::string& path)
{
    zvtest::RunPython(R"(
import struct, sys, wave
w = wave.open(sys.argv[1], 'wb')
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b''.join(struct.pack('<hh', (i * 131) % 65536 - 32768, -((i * 131) % 65536 - 32768) if (i * 131) % 65536 else 32767) for i in range(1000)))
w.close()
)",
                      {path});
}

// Checks the output file against the input: frame f of the output is frame f of the input
// (silence after the input's 1000 frames), channel 0 halved, channel 2 at 0.25, each turned
// into the file's format with the host's truncation.
const char kCheckOutput[] = R"(
import math, struct, sys, wave
out_path, in_path, bits, is_float, frames = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == '1', int(sys.argv[5])
src = wave.open(in_path)
raw = src.readframes(src.getnframes())
inputs = [struct.unpack('<hh', raw[i:i + 4]) for i in range(0, len(raw), 4)]
scale = {16: 32767.49999, 24: 8388607.0, 32: 2147483647.49999}
def expect(x):
    return x if is_float else int(x * scale[bits])
if is_float:
    data = open(out_path, 'rb').read()
    pos = 12
    while data[pos:pos + 4] != b'data':
        pos += 8 + struct.unpack('<I', data[pos + 4:pos + 8])[0]
    size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
    samples = struct.unpack('<%df' % (size // 4), data[pos + 8:pos + 8 + size])
    channels = 3
else:
    w = wave.open(out_path)
    assert w.getsampwidth() * 8 == bits, w.getsampwidth()
    assert w.getframerate() == 44100
    channels = w.getnchannels()
    width = w.getsampwidth()
    raw = w.readframes(w.getnframes())
    samples = [int.from_bytes(raw[i:i + width], 'little', signed=True) for i in range(0, len(raw), width)]
assert channels == 3, channels
assert len(samples) == frames * 3, (len(samples), frames)
for f in range(frames):
    a, b = inputs[f] if f < len(inputs) else (0, 0)
    want = (expect(a / 32768 * 0.5), expect(b / 32768), expect(0.25))
    got = tuple(samples[f * 3:f * 3 + 3])
    if got != want:
        print('frame', f, 'got', got, 'want', want)
        sys.exit(0)
print('ok')
)";

TEST(AsioOfflineTest, RendersBlocksIntoAWavFileReadBackByPython)
{
    struct Case {
        int sampleType;
        int bits;
        bool direct;
    };
    const Case cases[] = {
        {audio::kInt16LSB, 16, true},
        {audio::kInt24LSB, 24, true},
        {audio::kInt32LSB, 32, false},   // through the host's audio thread
        {audio::kFloat32LSB, 32, true},
    };
    zvtest::TempDir dir;
    WriteInput(dir.File("in.wav"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.sampleType << (c.direct ? " direct" : " audio thread"));
        audio::WavFileConfig config;
        config.inputPath = dir.File("in.wav").c_str();
        config.outputPath = dir.File("out.wav").c_str();
        config.bufferSize = 64;
        config.outputs = 3;
        config.sampleType = c.sampleType;
        config.directProcess = c.direct;
        audio::WavFileDriver* driver = StartWav(config);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(AsioGetBufferSize(), 64);
        EXPECT_EQ(AsioGetSampleRate(), 44100.0);
        EXPECT_EQ(AsioGetOutputName(2), "Out 3");
        // 20 blocks: past the input's 1000 frames, which then reads as silence.
        EXPECT_EQ(driver->Render(12), 12);
        EXPECT_EQ(driver->Render(8), 8);
        EXPECT_EQ(driver->FramesWritten(), 20 * 64);
        AsioShutdown();
        EXPECT_EQ(zvtest::RunPython(kCheckOutput, {dir.File("out.wav"), dir.File("in.wav"), std::to_string(c.bits),
                                                  c.sampleType == audio::kFloat32LSB ? "1" : "0", "1280"}),
                  "ok\n");
    }
    AsioInstallDrivers({});
}

TEST(AsioOfflineTest, BoundedRunKeepsExactlyItsFramesAndStoppedHostsWriteNothing)
{
    zvtest::TempDir dir;
    audio::WavFileConfig config;
    config.outputPath = dir.File("out.wav").c_str();
    config.bufferSize = 64;
    config.renderFrames = 100;
    config.inputs = 0;
    audio::WavFileDriver* driver = StartWav(config);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->WaitRendered(zvtest::kWaitBoundMs));
    EXPECT_EQ(driver->FramesWritten(), 100);
    // Blocks the host does not process (not running) are not kept.
    AsioDriverCommand(4, 0, 0);
    EXPECT_EQ(driver->Render(3), 0);
    AsioDriverCommand(3, 0, 0);
    EXPECT_EQ(driver->Render(1), 1);
    AsioShutdown();
    EXPECT_EQ(zvtest::RunPython(R"(
import struct, sys, wave
w = wave.open(sys.argv[1])
frames = w.readframes(w.getnframes())
print(w.getnchannels(), w.getnframes(), set(struct.unpack('<%dh' % (len(frames) // 2), frames)))
)", {dir.File("out.wav")}),
              "2 164 {0}\n");

    // Without an output file the blocks are rendered and counted all the same.
    config.outputPath = "";
    config.renderFrames = 0;
    driver = StartWav(config);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->Render(5), 5);
    EXPECT_EQ(driver->FramesWritten(), 0);
    AsioInstallDrivers({});
}

TEST(AsioOfflineTest, ExitWithoutShutdownLeavesACompleteFile)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("out.wav");
    // (The child is forked before any audio thread exists.)
    EXPECT_EXIT(
        {
            audio::WavFileConfig config;
            config.outputPath = path.c_str();
            config.bufferSize = 64;
            config.renderFrames = -1;
            audio::WavFileDriver* driver = StartWav(config);
            // Exits with frames in the file, however long a loaded machine takes to render some.
            zvtest::WaitFor([&] { return !driver || driver->FramesWritten() > 0; });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The header counts every frame in the file.
    EXPECT_EQ(zvtest::RunPython(R"(
import os, sys, wave
w = wave.open(sys.argv[1])
print(w.getnframes() > 0 and 44 + w.getnframes() * 4 == os.path.getsize(sys.argv[1]))
)", {path}),
              "True\n");
}

TEST(AsioOfflineTest, UnreadableInputOrOutputIsReported)
{
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("bad.wav"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
    CMessageRecorder messages;
    audio::WavFileConfig config;
    config.inputPath = dir.File("bad.wav").c_str();
    EXPECT_EQ(StartWav(config), nullptr);
    EXPECT_EQ(AsioGetOutputCount(), 0);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], CString("The file \"") + dir.File("bad.wav").c_str() + "\" is not a WAV file");

    // A note script the driver cannot read keeps the driver closed, naming the bad entry.
    messages.Clear();
    config.inputPath = "";
    config.noteScript = "0.1 on 60 100; 0.2 of 60";
    EXPECT_EQ(StartWav(config), nullptr);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_NE(messages.Texts()[0].Find("\"0.2 of 60\""), -1) << messages.Texts()[0].c_str();

    // An output file that cannot be written keeps the driver from starting: it is given up,
    // said once, with the system's reason.
    messages.Clear();
    config.noteScript = "";
    config.outputPath = dir.File("no/folder/out.wav").c_str();
    EXPECT_EQ(StartWav(config), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<CString>{CString("The file \"") + dir.File("no/folder/out.wav").c_str() +
                                                     "\" cannot be written: No such file or directory"});

    // A FIFO, a folder or a device is no file to read or write: refused at once, saying what it
    // is. Each start runs in a child bounded in time: an open that waits for a FIFO's other end
    // fails here instead of hanging.
    const std::string fifo = dir.File("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string input, output;
        std::string said;
    } refused[] = {
        {"a FIFO as the output", "", fifo, "The file \"" + fifo + "\" is a FIFO (a named pipe), not a regular file"},
        {"a FIFO as the input", fifo, "", "The file \"" + fifo + "\" is a FIFO (a named pipe), not a regular file"},
        {"a folder as the output", "", dir.Path(), "The file \"" + dir.Path() + "\" is a folder, not a regular file"},
        {"a device as the output", "", "/dev/full", "The file \"/dev/full\" is a device, not a regular file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        config.inputPath = c.input.c_str();
        config.outputPath = c.output.c_str();
        const int result = zvtest::RunBoundedChild(
            [&] {
                messages.Clear();
                if (StartWav(config))
                    return 1;
                return messages.Texts() == std::vector<CString>{c.said.c_str()} ? 0 : 2;
            },
            size_t(256) << 20);
        EXPECT_EQ(result, 0) << "1: started, 2: other words, 142: waited past the bound";
    }
    AsioInstallDrivers({});
}

// A refused entry is quoted with what is wrong with it: the word, the field it stands in and
// the range that field takes.
TEST(AsioOfflineTest, NoteScriptsParseInTimeOrderOrNameTheirBadEntryAndWhatIsWrong)
{
    struct Case {
        const char* text;
        // Expected messages as frame:status:data1:data2 at 1000 Hz, or the bad entry.
        std::vector<std::vector<long long>> messages;
        const char* badEntry;
        const char* why;   // what the message says is wrong with it
    };
    const Case cases[] = {
        {"", {}, nullptr, nullptr},
        {" ; ;", {}, nullptr, nullptr},
        {"0.1 on 69 100; 1.1 off 69", {{100, 0x90, 69, 100}, {1100, 0x80, 69, 0}}, nullptr, nullptr},
        // Time order; entries of one time keep their order; a channel from 1 to 16.
        {"2 off 60 ch 16;1.0 on 60 1 ch 2; 1 off 61", {{1000, 0x91, 60, 1}, {1000, 0x80, 61, 0}, {2000, 0x8F, 60, 0}},
         nullptr, nullptr},
        // Times round to the nearest frame.
        {"0.0004 on 0 127; 0.0006 on 127 0", {{0, 0x90, 0, 127}, {1, 0x90, 127, 0}}, nullptr, nullptr},
        {"0.1 on 69", {}, "0.1 on 69", "a note on has a velocity (0 to 127) after its note"},
        {"0.1 on 128 1", {}, "0.1 on 128 1", "its note 128 is not from 0 to 127"},
        {"0.1 on 200 100", {}, "0.1 on 200 100", "its note 200 is not from 0 to 127"},
        {"0.1 on C4 100", {}, "0.1 on C4 100", "its note \"C4\" is not a number from 0 to 127"},
        {"0.1 on 60 -5", {}, "0.1 on 60 -5", "its velocity -5 is not from 0 to 127"},
        {"0.1 on 60 1000", {}, "0.1 on 60 1000", "its velocity 1000 is not from 0 to 127"},
        {"0.1 off 60 1", {}, "0.1 off 60 1", "\"1\" after the note is not \"ch CHANNEL\" (a channel from 1 to 16)"},
        {"-1 on 60 1", {}, "-1 on 60 1", "its time \"-1\" is not a number of seconds from 0 to 86400"},
        {"0,5 on 60 1", {}, "0,5 on 60 1", "never a comma"},
        {"1e3 on 60 1", {}, "1e3 on 60 1", "its time \"1e3\" is not a number of seconds"},
        {"99999999 on 60 1", {}, "99999999 on 60 1", "from 0 to 86400"},
        {"0.1 on 60 1 ch 0", {}, "0.1 on 60 1 ch 0", "its channel 0 is not from 1 to 16"},
        {"0.1 on 60 1 ch 17", {}, "0.1 on 60 1 ch 17", "its channel 17 is not from 1 to 16"},
        {"0.1 on 60 1 ch", {}, "0.1 on 60 1 ch", "no channel (1 to 16) after \"ch\""},
        {"0.1 on 60 1 ch 2 loud", {}, "0.1 on 60 1 ch 2 loud", "\"loud\" after the channel is not part of an entry"},
        {"0.1 on 60 1; 0.2 play 60", {}, "0.2 play 60", "\"play\" is not a command: the word after the time is \"on\" or \"off\""},
        {"0.2 of 60", {}, "0.2 of 60", "\"of\" is not a command"},
        {"0.2", {}, "0.2", "no command after its time"},
        {"0.2 off", {}, "0.2 off", "no note (0 to 127) after \"off\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<audio::ScriptMessage> messages{{1, 2, 3, 4}};
        CString error;
        const bool parsed = audio::ParseNoteScript(c.text, 1000, &messages, &error);
        if (c.badEntry) {
            EXPECT_FALSE(parsed);
            EXPECT_TRUE(messages.empty());
            EXPECT_NE(error.Find((CString("The note script entry \"") + c.badEntry + "\" is refused: ").c_str()), -1)
                << error.c_str();
            EXPECT_NE(error.Find(c.why), -1) << error.c_str();
            continue;
        }
        ASSERT_TRUE(parsed) << error.c_str();
        std::vector<std::vector<long long>> got;
        for (const audio::ScriptMessage& m : messages)
            got.push_back({m.frame, m.status, m.data1, m.data2});
        EXPECT_EQ(got, c.messages);
    }
    // A script setting may hold 65536 characters: a long bad word is quoted cut short.
    CString error;
    std::vector<audio::ScriptMessage> messages;
    EXPECT_FALSE(audio::ParseNoteScript(("0.1 on " + std::string(5000, '7') + " 1").c_str(), 1000, &messages, &error));
    EXPECT_LT(error.GetLength(), 400) << error.c_str();
    EXPECT_NE(error.Find("its note 777"), -1) << error.c_str();
}

std::atomic<long long> g_framesProcessed{0};

int CountFrames(float**, float** outputs, int, int outputCount, int frames, int)
{
    for (int c = 0; c < outputCount; ++c)
        for (int f = 0; f < frames; ++f)
            outputs[c][f] = 0.0f;
    g_framesProcessed += frames;
    return 0;
}

TEST(AsioOfflineTest, ScriptMessagesReachTheGuiThreadBeforeTheFirstBlockAtOrAfterTheirTime)
{
    struct Delivery {
        long long processedBefore;  // frames the host had processed when the receiver ran
        bool first;
        std::vector<long long> frames;
    };
    std::vector<Delivery> deliveries;
    audio::SetScriptReceiver([&](const audio::ScriptMessage* messages, int count, bool first) {
        std::vector<long long> frames;
        for (int k = 0; k < count; ++k)
            frames.push_back(messages[k].frame);
        deliveries.push_back({g_framesProcessed.load(), first, frames});
    });
    g_framesProcessed = 0;
    audio::WavFileConfig config;
    config.sampleRate = 32000;
    config.bufferSize = 64;
    config.inputs = 0;
    config.renderFrames = 640;
    // Frames 32 and 48 (before block 1), 320 (block 5's first frame), 640 (past the render).
    config.noteScript = "0.001 on 60 90; 0.0015 off 60 ch 3; 0.01 on 61 1; 0.02 on 62 1";
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    AsioStartEngine(0, 0, 2, nullptr);
    AsioSetProcessCallback(&CountFrames);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    ASSERT_NE(driver, nullptr);
    // This test's thread plays the GUI thread: the blocks wait for it.
    zvtest::WaitFor([&] {
        RunPostedWork();
        return driver->WaitRendered(0);
    });
    ASSERT_TRUE(driver->WaitRendered(0));
    AsioInstallDrivers({});
    audio::SetScriptReceiver(nullptr);
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].processedBefore, 0);
    EXPECT_TRUE(deliveries[0].first);
    EXPECT_TRUE(deliveries[0].frames.empty());
    EXPECT_EQ(deliveries[1].processedBefore, 64);
    EXPECT_FALSE(deliveries[1].first);
    EXPECT_EQ(deliveries[1].frames, (std::vector<long long>{32, 48}));
    EXPECT_EQ(deliveries[2].processedBefore, 320);
    EXPECT_EQ(deliveries[2].frames, std::vector<long long>{320});
}

TEST(AsioOfflineTest, StopEndsAWaitForTheGuiThreadAndLateWorkIsHarmless)
{
    int calls = 0;
    audio::SetScriptReceiver([&](const audio::ScriptMessage*, int, bool) { ++calls; });
    audio::WavFileConfig config;
    config.bufferSize = 64;
    config.inputs = 0;
    config.renderFrames = -1;
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    // Work posted for the GUI thread is held here, so that the test sees when the first block
    // has asked for the hand-off, and runs it when it chooses.
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    SetGuiDispatcher([&](std::function<void()> work) {
        std::lock_guard<std::mutex> lock(postedMutex);
        posted.push_back(std::move(work));
    });
    struct CDispatcherGone {
        ~CDispatcherGone() { SetGuiDispatcher(nullptr); }
    } dispatcherGone;
    auto takePosted = [&] {
        std::lock_guard<std::mutex> lock(postedMutex);
        return std::move(posted);
    };
    g_framesProcessed = 0;
    AsioStartEngine(0, 0, 2, nullptr);
    AsioSetProcessCallback(&CountFrames);
    ASSERT_NE(AsioGetOpenDriver(), nullptr);
    EXPECT_TRUE(zvtest::WaitFor([&] {
        std::lock_guard<std::mutex> lock(postedMutex);
        return !posted.empty();
    }));
    // The first block waits for the GUI thread, which never runs the hand-off here.
    EXPECT_EQ(g_framesProcessed.load(), 0);
    AsioInstallDrivers({});
    // The hand-off posted before the stop runs on a driver that is gone.
    std::vector<std::function<void()>> late = takePosted();
    EXPECT_GE(late.size(), 1u);
    for (auto& work : late)
        work();
    EXPECT_EQ(calls, 1);
    audio::SetScriptReceiver(nullptr);
}

// A render cut off at any moment (here SIGKILL after three seconds of audio, running until
// stopped) leaves a file whose header counts what was written up to the last full second:
// Python reads at least two seconds, every frame as the engine made it.
TEST(AsioOfflineTest, AKilledRenderLeavesAFileThatCountsItsLastSecond)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("out.wav");
    const int rate = 8000;
    // (The child is forked before any audio thread exists.)
    EXPECT_EXIT(
        {
            audio::WavFileConfig config;
            config.outputPath = path.c_str();
            config.sampleRate = rate;
            config.bufferSize = 64;
            config.inputs = 0;
            config.outputs = 3;
            config.renderFrames = -1;
            audio::WavFileDriver* driver = StartWav(config);
            while (driver && driver->FramesWritten() < 3 * rate)
                SleepMs(1);
            raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    // Channels 0 and 1 silent (no inputs), channel 2 at 0.25 (8191 in 16 bits).
    EXPECT_EQ(zvtest::RunPython(R"(
import os, struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
data = struct.unpack('<%dh' % (3 * n), w.readframes(n))
print(n >= 2 * int(sys.argv[2]) - 64, 44 + 6 * n <= os.path.getsize(sys.argv[1]), data == (0, 0, 8191) * n)
)",
                                {path, std::to_string(rate)}),
              "True True True\n");
}

// A render that reaches the file's size limit keeps the frames that fit, stops (its wait ends
// at once), fails with the reason (said once, also when the host is shut down before the GUI
// thread takes its reset request up) and leaves a valid file; a render without an output file
// counts the frames it rendered all the same.
TEST(AsioOfflineTest, TheSizeLimitEndsTheRenderWithAValidFile)
{
    zvtest::TempDir dir;
    audio::WavFileConfig config;
    config.outputPath = dir.File("out.wav").c_str();
    config.bufferSize = 64;
    config.inputs = 0;
    config.outputs = 3;
    config.renderFrames = 1000000;
    // Room for 1000 frames of three 16-bit channels (and the pad byte) after the header.
    config.maxRiffBytes = 36 + 1 + 6000;
    audio::WavFileDriver* driver = StartWav(config);
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(driver->WaitRendered(60000));
    EXPECT_TRUE(driver->Failed());
    EXPECT_EQ(driver->FramesWritten(), 1000);
    EXPECT_NE(driver->ErrorText().Find("size limit of a WAV file (4 GiB) after 1000 frames"), -1)
        << driver->ErrorText().c_str();
    EXPECT_NE(driver->ErrorText().Find(config.outputPath.c_str()), -1);
    const CString limitReached = driver->ErrorText();
    AsioShutdown();
    EXPECT_EQ(zvtest::RunPython(R"(
import os, struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
print(n, os.path.getsize(sys.argv[1]), struct.unpack('<%dh' % (3 * n), w.readframes(n)) == (0, 0, 8191) * n)
)",
                                {dir.File("out.wav")}),
              "1000 6044 True\n");

    config.outputPath = "";
    config.renderFrames = 1000;
    driver = StartWav(config);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->WaitRendered(60000));
    EXPECT_FALSE(driver->Failed());
    EXPECT_EQ(driver->FramesRendered(), 1000);
    EXPECT_EQ(driver->FramesWritten(), 0);
    CMessageRecorder messages;
    AsioInstallDrivers({});
    // The failure's reset request, taken up after its driver was shut down: it is said all the
    // same, once.
    RunPostedWork();
    EXPECT_EQ(messages.Texts(), std::vector<CString>{limitReached});
}

// A bounded render whose file takes every frame and refuses only the pad byte of the header's
// last update (1001 frames of 24-bit mono, a file-size limit one byte short of the whole) fails
// as a render whose file refuses a block does: its wait ends without success, it says why, the
// host hears of it (one box), and the frames it counts once stopped are the header's, every one.
TEST(AsioOfflineTest, AFileThatRefusesTheLastPadByteFailsTheRender)
{
    zvtest::TempDir dir;
    CMessageRecorder messages;
    audio::WavFileConfig config;
    const std::string output = dir.File("out.wav");
    config.outputPath = output;
    config.bufferSize = 64;
    config.inputs = 0;
    config.outputs = 1;
    config.sampleType = audio::kInt24LSB;
    config.renderFrames = 1001;
    int stopped = audio::kOk;
    {
        zvtest::FileSizeLimit limit(44 + 3 * 1001);
        audio::WavFileDriver* driver = StartWav(config);
        ASSERT_NE(driver, nullptr);
        EXPECT_FALSE(driver->WaitRendered(60000));
        EXPECT_TRUE(driver->Failed());
        stopped = driver->Stop();
        EXPECT_EQ(driver->ErrorText(),
                  CString(("The file \"" + output + "\" could not be written completely: File too large").c_str()));
        EXPECT_EQ(driver->FramesWritten(), 1001);
    }
    EXPECT_EQ(stopped, audio::kHardwareMalfunction);
    EXPECT_EQ(RunPostedWork(), 1);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Boxes()[0].title, CString("WAV File"));
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
    AsioInstallDrivers({});
    EXPECT_EQ(zvtest::RunPython("import os, sys, wave\nw = wave.open(sys.argv[1])\n"
                                "print(w.getnframes(), os.path.getsize(sys.argv[1]))\n",
                                {output}),
              "1001 3047\n");
}

// Files named with letters outside ASCII (a folder and files with é, € and a CJK letter, as
// the settings give them: UTF-8) are the files on disk: the input read from its name, the output
// written to its own, as Python names them; a missing one is said by its name, with the reason.
TEST(AsioOfflineTest, PathsWithLettersOutsideAsciiAreTheFilesOnDisk)
{
    zvtest::TempDir dir;
    const std::string folder = dir.File("entr\xC3\xA9" "e-\xE2\x82\xAC-\xE9\x9F\xB3");
    const std::string input = folder + "/in-\xC3\xA9-\xE2\x82\xAC-\xE9\x9F\xB3.wav";
    const std::string output = folder + "/t\xC3\xA9st-\xE2\x82\xAC-\xE9\x9F\xB3.wav";
    int rc = -1;
    zvtest::RunCommand("mkdir " + zvtest::ShellQuote(folder), &rc);
    ASSERT_EQ(rc, 0);
    WriteInput(input);
    audio::WavFileConfig config;
    config.inputPath = input.c_str();
    config.outputPath = output.c_str();
    config.bufferSize = 64;
    config.outputs = 3;
    audio::WavFileDriver* driver = StartWav(config);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->Render(19), 19);
    EXPECT_EQ(std::string(driver->OutputPath().c_str()), output);
    AsioShutdown();
    // Python's own names of the folder's files, and the output holds the input's frames.
    EXPECT_EQ(zvtest::RunPython("import os, sys\nprint(sorted(os.listdir(sys.argv[1].encode())) == "
                                "sorted([sys.argv[2].encode(), sys.argv[3].encode()]))\n",
                                {folder, "in-\xC3\xA9-\xE2\x82\xAC-\xE9\x9F\xB3.wav",
                                 "t\xC3\xA9st-\xE2\x82\xAC-\xE9\x9F\xB3.wav"}),
              "True\n");
    EXPECT_EQ(zvtest::RunPython(kCheckOutput, {output, input, "16", "0", "1216"}), "ok\n");

    CMessageRecorder messages;
    const std::string absent = folder + "/absent-\xE9\x9F\xB3.wav";
    config.inputPath = absent.c_str();
    EXPECT_EQ(StartWav(config), nullptr);
    ASSERT_EQ(messages.Count(), 1);
    // (The box names it in the program's 8-bit text: the CJK letter as "?".)
    EXPECT_EQ(messages.Texts()[0], CString("The file \"") + Utf8ToAnsi(absent) +
                                       "\" cannot be opened: No such file or directory");
    AsioInstallDrivers({});
}

// A disk that fills up during a render ends it: the driver says which file and the system's
// reason, and asks the host for a reset, which hears why on the GUI thread, shows it in one box
// captioned with the driver's name and lets the driver go. The frames the driver counts once
// stopped are those the file's header declares (Python's wave module reads them).
TEST(AsioOfflineTest, AFullDiskEndsTheRenderWithTheReasonAndTheFramesTheFileDeclares)
{
    zvtest::SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    CMessageRecorder messages;
    audio::WavFileConfig config;
    const std::string output = disk.File("out.wav");
    config.outputPath = output.c_str();
    config.bufferSize = 500;   // blocks that end part-way into the disk's last page
    config.inputs = 0;
    config.outputs = 3;
    config.renderFrames = -1;
    audio::WavFileDriver* driver = StartWav(config);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(zvtest::WaitFor([&] { return driver->Failed(); }));
    const CString why = driver->GetErrorMessage();
    EXPECT_EQ(why,
              CString(("The file \"" + output + "\" could not be written completely: No space left on device").c_str()));
    driver->Stop();
    const long long frames = driver->FramesWritten();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(zvtest::RunPython(R"(
import sys, wave
w = wave.open(sys.argv[1])
print(w.getnframes(), w.getnchannels(), len(w.readframes(w.getnframes())) == 6 * w.getnframes())
)",
                                {output}),
              std::to_string(frames) + " 3 True\n");
    EXPECT_EQ(messages.Count(), 0);
    // The host's reset, as the GUI thread runs it.
    EXPECT_EQ(RunPostedWork(), 1);
    EXPECT_EQ(messages.Texts(), std::vector<CString>{why});
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Boxes()[0].title, CString("WAV File"));
    EXPECT_EQ(AsioGetOpenDriver(), nullptr);
    AsioInstallDrivers({});
}

// A driver's failure whose reset request the GUI thread takes up only after the user chose
// another device (a JACK server that stops just before the user picks another device; here a
// WAV file that reaches its size limit while it plays) is still said, once, in a box captioned
// with the failed driver's name, and the choice stands: the other driver plays on, or, where
// the choice was a device outside the host (a DirectSound device, or the ticked driver chosen
// again to deselect it), none of the host's is opened.
TEST(AsioOfflineTest, AFailureTakenUpAfterAnotherDeviceWasChosenIsSaidOnceAndTheChoiceStands)
{
    zvtest::TempDir dir;
    audio::WavFileConfig failing;
    failing.outputPath = dir.File("failing.wav");
    failing.bufferSize = 64;
    failing.inputs = 0;
    failing.outputs = 1;
    failing.renderFrames = -1;
    failing.maxRiffBytes = 36 + 1 + 2 * 1000;   // 1000 frames of 16-bit mono
    audio::WavFileConfig next = failing;
    next.outputPath = dir.File("next.wav");
    next.renderFrames = 0;
    next.maxRiffBytes = audio::kMaxWavRiffBytes;
    auto entry = [](const char* name, const audio::WavFileConfig& config) {
        return audio::DriverEntry{name, [config] { return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config)); }};
    };
    const CString said(("The file \"" + failing.outputPath +
                        "\" reached the size limit of a WAV file (4 GiB) after 1000 frames").c_str());
    for (const bool another : {true, false}) {
        SCOPED_TRACE(another ? "another driver chosen" : "a device outside the host chosen");
        CMessageRecorder messages;
        AsioInstallDrivers({entry("Failing", failing), entry("Next", next)});
        ASSERT_TRUE(AsioStartEngine(0, 2, 32, nullptr));
        AsioSetProcessCallback(&HalveFirst);
        auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(zvtest::WaitFor([&] { return driver->Failed(); }));
        // The choice, as the Audio menu makes it: the driver that plays stops (its render thread
        // ends, the reset request it made is posted by then), then the chosen one starts.
        AsioShutdown();
        if (another) {
            ASSERT_TRUE(AsioStartEngine(1, 2, 32, nullptr));
        }
        EXPECT_EQ(messages.Count(), 0);
        RunPostedWork();
        EXPECT_EQ(messages.Texts(), std::vector<CString>{said});
        if (messages.Count() > 0) {
            EXPECT_EQ(messages.Boxes()[0].title, CString("Failing"));
        }
        if (another) {
            EXPECT_EQ(AsioGetDriverIndex(), 1);
            auto* playing = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
            ASSERT_NE(playing, nullptr);
            EXPECT_EQ(playing->Render(2), 2);
        } else {
            EXPECT_EQ(AsioGetOpenDriver(), nullptr);
        }
        // Once: a later close of the host says nothing more.
        AsioShutdown();
        RunPostedWork();
        EXPECT_EQ(messages.Count(), 1);
        AsioInstallDrivers({});
    }
}

}  // namespace
