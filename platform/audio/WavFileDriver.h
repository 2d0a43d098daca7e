// The offline WAV-file driver: renders blocks as fast as they are asked for, feeding the
// host's inputs from a WAV file and keeping the host's outputs in another. It is the driver
// of headless runs and of the tests.
//
// A render thread of the driver calls the host's buffer switch, one block after the other,
// without waiting for any clock: Render(n) asks for n blocks and returns when they are done;
// `renderFrames` > 0 renders that many frames by itself after Start, < 0 renders until Stop.
// Before each switch the thread fills the input half from the input file (channel c from the
// file's channel c; silence past the file's channels or its end); after the host has
// processed the half (OutputReady), the output half is appended to the output file, one file
// channel per output channel the host opened, in channel order. A block the host does not
// process (it is not running) is not written; an automatic run counts only the frames kept.
// The output file's header is brought up to date after every second of audio written, after
// every Render, at the end of a bounded run and at Stop: a render cut off at any moment
// leaves a valid WAV file holding at least what was written up to the last full second.
//
// A file that refuses a block (the disk, or the WAV format's 4 GiB limit: the frames that
// still fit are kept) or an update of its header (the pad byte after odd-sized data, a size)
// fails the render: the automatic run ends, Failed() says so and ErrorText() (GetErrorMessage)
// why, with the system's reason ("No space left on device"), and the driver asks the host for a
// reset, as a driver whose device went away does; the file stays valid with what it kept. The
// last update and the close at Stop fail the render the same way (Stop then answers
// kHardwareMalfunction; no reset is asked for, the driver stops anyway).
//
// The paths are the file system's own (UTF-8, every character kept); messages name the files in
// the program's 8-bit text.
//
// The buffers and the output file hold samples of `sampleType`: kInt16LSB, kInt24LSB and
// kInt32LSB give 16-, 24- and 32-bit PCM files, kFloat32LSB a 32-bit float file. One buffer
// size (minimum = maximum = preferred, granularity 0) and any sample rate from 8000 to 384000
// Hz set before Start; the input file is not resampled.
//
// With `directProcess` the host processes each block inside the switch; without it the
// thread waits (up to two seconds) for OutputReady from the host's audio thread.
//
// A note script (`noteScript`, see ParseNoteScript) plays MIDI messages at block boundaries,
// so a render is reproducible: its times count the frames the host has processed. While a
// script receiver is installed (SetScriptReceiver), the render thread hands each block's
// messages to the GUI thread before the block and waits until the receiver has taken them;
// the first block the driver renders after Start is handed over too, even without messages,
// so the receiver can hold the render back until the program is ready to play. A message is
// delivered before the first block that starts at or after its frame (never early, at most
// one block late); one whose block is never rendered is never delivered.
// Without a receiver the script is not played (and no block waits).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/String.h"
#include "platform/Threads.h"
#include "platform/audio/AudioDriver.h"
#include "platform/audio/WavFile.h"

namespace audio {

// One message of a note script: a short MIDI message at a frame of the render.
struct ScriptMessage {
    long long frame;   // frames from the first processed frame
    BYTE status;       // command | channel (0 to 15)
    BYTE data1;
    BYTE data2;
};

// A note script: entries separated by ';', each "SECONDS on NOTE VELOCITY" or "SECONDS off
// NOTE" with an optional "ch CHANNEL" (1 to 16, default 1) at the end; seconds are a decimal
// number from 0 (the "C" locale's point), notes and velocities 0 to 127, blanks free. The
// messages come out in time order (entries of the same time in script order), each time
// rounded to the nearest frame at sampleRate Hz. Answers false with *error set (naming the
// first bad entry) when the text is not a script; an empty text is an empty script.
bool ParseNoteScript(const CString& text, int sampleRate, std::vector<ScriptMessage>* messages, CString* error);

// GUI thread: the script messages of one block (count may be 0; first: the first block
// after Start). Called by work the render thread posts to the GUI thread; the block renders
// once it returns.
using ScriptReceiver = std::function<void(const ScriptMessage* messages, int count, bool first)>;
// GUI thread: installs the receiver of every WAV-file driver's script (empty: none).
void SetScriptReceiver(ScriptReceiver receiver);

struct WavFileConfig {
    // The files as the system names them (UTF-8, DiskPath of the settings' text read whole).
    std::string inputPath;        // empty: the inputs are silent
    std::string outputPath;       // empty: rendered blocks are not kept
    int sampleRate = 44100;       // Hz
    int bufferSize = 512;         // frames per block, 16 to 32768
    int inputs = 2;               // channels offered, 0 to 32
    int outputs = 2;              // 1 to 32
    int sampleType = kInt16LSB;   // kInt16LSB, kInt24LSB, kInt32LSB or kFloat32LSB
    bool directProcess = true;
    long long renderFrames = 0;   // 0: only on request; > 0: that many after Start; < 0: until Stop
    // Whether its owner asks for blocks (Render) when renderFrames is 0. A driver made from the
    // settings is asked by nobody: with an output file and no frames to render it would only
    // empty the file, so it refuses to open (Init) and says why (WhyItPlaysNothing).
    bool rendersOnRequest = true;
    CString noteScript;           // see ParseNoteScript; empty: none
    // The RIFF size the output file may reach: the WAV format's own limit (4 GiB), which the
    // settings do not change; tests lower it to reach it quickly.
    long long maxRiffBytes = kMaxWavRiffBytes;
};

// The WAV-file driver's settings from the settings store (HKEY_CURRENT_USER
// "Software\Pelliqor\Zarvotune\Drivers\WAV File": "Input File", "Output File", "Sample Rate",
// "Buffer Size", "Inputs", "Outputs", "Sample Format" ("int16", "int24", "int32" or
// "float32"), "Direct Process", "Render Frames" (0 or more) and "Note Script"), each missing
// value at its default, and each one out of range or of another type at its default with a
// word in the settings box (see DriverSettings.h); the paths whole (ReadDriverPath), and
// rendersOnRequest false.
WavFileConfig ReadWavFileSettings();

class WavFileDriver : public Driver {
public:
    explicit WavFileDriver(const WavFileConfig& config);
    ~WavFileDriver() override;

    bool Init(void* window) override;
    int Start() override;
    int Stop() override;
    int GetChannels(int* inputs, int* outputs) override;
    int GetBufferSize(int* minSize, int* maxSize, int* preferredSize, int* granularity) override;
    int GetSampleRate(double* sampleRate) override;
    int SetSampleRate(double sampleRate) override;
    int GetChannelInfo(ChannelInfo* info) override;
    int CreateBuffers(BufferInfo* infos, int count, int bufferSize, const HostCallbacks* callbacks) override;
    int DisposeBuffers() override;
    int ControlPanel() override;
    int OutputReady() override;
    // On a desktop: without an output file it keeps nothing; with one and renderFrames 0 (of a
    // driver nothing asks for blocks) it renders nothing. Each names the setting to set.
    PlaysNothing WhyItPlaysNothing() const override;

    // Controlling thread, while started: renders `blocks` blocks and waits for them. Never on
    // the GUI thread while a script receiver is installed (the blocks wait for that thread). Answers
    // how many the host processed and the output file (if any) took; 0 when not started.
    int Render(int blocks);
    // Waits until every block asked for (Render, renderFrames > 0) is done; false after
    // timeoutMs (< 0: no limit), when not started or when the render failed.
    bool WaitRendered(int timeoutMs = -1);
    // Whether Start succeeded and Stop has not been called since (the controlling thread).
    bool IsStarted() const { return m_started; }
    // The file the rendered blocks go to; empty when they are not kept.
    const std::string& OutputPath() const { return m_config.outputPath; }
    // Whether the output file refused a block or an update of its header since Start, the last
    // one at Stop included (see above); any thread.
    bool Failed() const { return m_failed.load(); }
    // Whether a Start made the output file (the controlling thread): false while no Start got
    // that far, and then a file of that name is as it was.
    bool MadeOutputFile() const { return m_madeOutputFile; }
    // Frames kept in the output file so far; once stopped, the frames its header declares (what
    // a reader of the file finds, also after a write that failed part-way).
    long long FramesWritten() const { return m_framesWritten.load(); }
    // Frames the host processed since Start that the render kept or would have kept without
    // an output file (a bounded run's last block counts its frames within the bound).
    long long FramesRendered() const { return m_framesRendered.load(); }
    // Why the last Init, Start or file write failed; empty when none did.
    CString ErrorText() const;
    CString GetErrorMessage() const override { return ErrorText(); }

private:
    struct Channel {
        bool isInput;
        int channel;
        BYTE* halves[2];
    };
    struct Handoff;

    // Render thread: hands the script messages of the next block to the GUI thread when a
    // receiver is installed, and waits until they are taken. False when the driver stops
    // meanwhile: the block is then not rendered.
    bool HandOffScript();
    void RenderThread();
    // Render thread: one block; answers whether the host processed it and the file kept it.
    bool RenderBlock(int framesToKeep);
    // Render thread: keeps a processed block's output half in the file; false (and the
    // render failed) when the file refuses all or part of it.
    bool WriteBlock(int half, int framesToKeep);
    // Render thread: the file refused a block or an update of its header: the automatic run
    // ends, and the host is asked for a reset (it reads why).
    void Fail(const CString& text);
    // Its first half, with m_mutex held: the failure is recorded and the askers woken.
    void FailNoLock(const CString& text);
    // Its second half, without m_mutex: the host's reset request.
    void AskForReset();
    // That the output file could not be written completely, with the system's reason.
    CString NotWrittenText() const;
    // Whether nothing asks for blocks: "Render Frames" is 0 and the owner renders no blocks.
    bool RendersNothing() const { return m_config.renderFrames == 0 && !m_config.rendersOnRequest; }
    void FillInputs(int half);
    void SetError(const CString& text);

    WavFileConfig m_config;
    int m_sampleBytes = 2;
    bool m_initialised = false;
    WavReader m_reader;
    WavWriter m_writer;

    std::vector<Channel> m_channels;
    std::vector<BYTE> m_storage;
    std::vector<double> m_inputScratch;   // one block of the input file, interleaved
    std::vector<BYTE> m_outputScratch;    // one block for the output file, interleaved
    int m_outputChannels = 0;
    const HostCallbacks* m_callbacks = nullptr;
    bool m_useTimeInfo = false;
    int m_bufferSize = 0;

    // The parsed script (Start), the next message to deliver, the frames processed so far and
    // whether the first block was handed over: render thread state while started.
    std::vector<ScriptMessage> m_script;
    size_t m_nextMessage = 0;
    long long m_framesProcessed = 0;
    bool m_firstHandedOff = false;

    // Render thread state.
    int m_half = 0;
    long long m_framesSinceFlush = 0;   // written since the header was last brought up to date
    double m_samplePosition = 0.0;
    TimeInfo m_timeInfo{};

    std::thread m_thread;
    bool m_started = false;
    // Guarded by m_mutex: requests, the stop flag and the error text.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // the render thread waits for work
    std::condition_variable m_done;   // Render and WaitRendered wait for it
    bool m_stop = false;
    int m_blocksAsked = 0;
    int m_blocksKept = 0;
    long long m_autoFramesLeft = 0;
    CString m_error;
    std::shared_ptr<Handoff> m_handoff;   // the hand-off the render thread waits for, or null

    std::atomic<bool> m_outputReady{false};
    CAutoResetEvent m_outputReadyEvent;
    std::atomic<long long> m_framesWritten{0};
    bool m_madeOutputFile = false;
    std::atomic<long long> m_framesRendered{0};
    std::atomic<bool> m_failed{false};
};

}  // namespace audio
