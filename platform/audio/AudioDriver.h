// The audio driver interface: what the program's driver host (engine/AsioHost.h) asks of one
// audio driver, with the records, sample-type codes, result codes and message selectors of the
// published block-switching driver interface that the host was written against.
//
// A driver offers a fixed set of input and output channels at one sample rate. The host picks
// the channels it wants, and the driver makes two buffers (halves) per channel of the agreed
// size. While started, the driver calls the host's buffer switch once per block with the half
// the host must now read inputs from and write outputs to; the other half belongs to the
// driver. A call with the direct-process flag set asks the host to process the half before it
// returns; without it the host may process later and says so through OutputReady.
//
// Threads: every operation is called on one controlling thread (the GUI thread), never from a
// callback. The callbacks run on a thread of the driver's choosing. Stop returns only after
// every callback in progress has returned, and no callback follows it until the next Start:
// the host frees the buffers right after Stop.
//
// The drivers are ours: JACK (platform/audio/JackDriver.h) and the offline WAV-file driver
// (platform/audio/WavFileDriver.h). This folder is the only code that includes JACK headers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/String.h"

namespace audio {

// Result codes of the operations: kOk, or a negative error.
enum : int {
    kOk = 0,
    kNotPresent = -1000,         // hardware or server not there
    kHardwareMalfunction = -999,
    kInvalidParameter = -998,
    kInvalidMode = -997,         // not possible in the current state
    kNotAdvancing = -996,        // the sample position does not move
    kNoClock = -995,             // sample rate not available
    kNoMemory = -994,
};

// Sample formats of a channel's buffers (codes of the published interface). The host converts
// kInt16LSB, kInt24LSB, kInt32LSB and kFloat32LSB; the others exist only as codes.
enum SampleType : int {
    kInt16MSB = 0,
    kInt24MSB = 1,
    kInt32MSB = 2,
    kFloat32MSB = 3,
    kFloat64MSB = 4,
    kInt32MSB16 = 8,
    kInt32MSB18 = 9,
    kInt32MSB20 = 10,
    kInt32MSB24 = 11,
    kInt16LSB = 16,   // 16-bit signed, little-endian
    kInt24LSB = 17,   // 24-bit signed in 3 bytes, little-endian
    kInt32LSB = 18,   // 32-bit signed, little-endian
    kFloat32LSB = 19, // IEEE single, little-endian
    kFloat64LSB = 20,
    kInt32LSB16 = 24,
    kInt32LSB18 = 25,
    kInt32LSB20 = 26,
    kInt32LSB24 = 27,
};

// Bytes per sample of the four types the host converts; 0 for any other.
int SampleTypeBytes(int type);

// One buffer pair asked for by the host (isInput, channel) and filled in by CreateBuffers.
struct BufferInfo {
    int isInput;
    int channel;
    void* buffers[2];  // half 0 and half 1, each (buffer size) samples of the channel's type
};

// What GetChannelInfo tells about one channel; the host fills channel and isInput.
struct ChannelInfo {
    int channel;
    int isInput;
    int isActive;
    int channelGroup;
    int type;        // SampleType
    char name[32];   // NUL-terminated
};

// Position of a block, handed to the host's time-info buffer switch.
struct TimeInfo {
    double samplePosition;  // frames since the driver started
    double systemTimeNs;    // monotonic time of the block's start, nanoseconds
    double sampleRate;      // Hz
};

// Selectors of the host's message callback.
enum : int {
    kSelectorSupported = 1,   // value: a selector; answer 1 when the host handles it
    kEngineVersion = 2,
    kResetRequest = 3,        // the driver needs to be stopped, disposed and opened again
    kBufferSizeChange = 4,    // value: the new size; answer 1 when the host adapts
    kResyncRequest = 5,
    kLatenciesChanged = 6,
    kSupportsTimeInfo = 7,    // answer 1: the driver may call bufferSwitchTimeInfo
    kSupportsTimeCode = 8,
};

// The host's callbacks, in the order of the published record. The driver keeps the pointer
// it was given in CreateBuffers until DisposeBuffers.
struct HostCallbacks {
    void (*bufferSwitch)(int halfIndex, bool directProcess);
    void (*sampleRateDidChange)(double sampleRate);
    int (*message)(int selector, int value, void* message, double* opt);
    TimeInfo* (*bufferSwitchTimeInfo)(TimeInfo* info, int halfIndex, bool directProcess);
};

// Why a driver would play nothing a user at the screen hears or keeps, and what would make it
// play (Driver::WhyItPlaysNothing); empty when it plays.
struct PlaysNothing {
    CString why;      // a sentence that names the driver ("The WAV File driver keeps nothing ...")
    CString remedy;   // the setting to set and where ("Set "Output File" under [...] in FILE ...")
    bool IsEmpty() const { return why.IsEmpty(); }
};

// One open driver. Deleting it releases it (closes the device or server connection); the host
// deletes only a stopped driver whose buffers are disposed.
class Driver {
public:
    virtual ~Driver() = default;

    // Opens the device. `window` is the host's window handle (may be null); our drivers do not
    // use it. False when the device cannot be opened: the driver is then only deleted.
    virtual bool Init(void* window) = 0;
    // Starts calling the buffer switch; kInvalidMode without buffers.
    virtual int Start() = 0;
    // Stops the callbacks: returns after the callback in progress, if any, has returned.
    virtual int Stop() = 0;
    virtual int GetChannels(int* inputs, int* outputs) = 0;
    // Buffer sizes in frames. granularity > 0: sizes min + k * granularity up to max;
    // -1: powers of two; 0: only the preferred size.
    virtual int GetBufferSize(int* minSize, int* maxSize, int* preferredSize, int* granularity) = 0;
    virtual int GetSampleRate(double* sampleRate) = 0;
    virtual int SetSampleRate(double sampleRate) = 0;
    // Fills the record for info->channel and info->isInput.
    virtual int GetChannelInfo(ChannelInfo* info) = 0;
    // Makes both halves of every listed channel (count entries), bufferSize frames each.
    virtual int CreateBuffers(BufferInfo* infos, int count, int bufferSize, const HostCallbacks* callbacks) = 0;
    virtual int DisposeBuffers() = 0;
    // Our drivers have no settings window: answers kOk and shows nothing.
    virtual int ControlPanel() = 0;
    // The host has finished the half of the latest switch (any thread).
    virtual int OutputReady() = 0;
    // Why the device failed, in words for the user that name it and give the reason ("The JACK
    // server "default" is not running", "The file "/x/out.wav" could not be written completely:
    // No space left on device"): after a failed Init or Start, and once the device has gone or
    // failed while it ran (the driver then asks the host for a reset, which must not reopen
    // it). Empty while nothing failed. The host shows it; drivers show no message boxes of their
    // own.
    virtual CString GetErrorMessage() const { return CString(); }
    // Asked of a driver as made, before Init (it opens and touches nothing), and of the open
    // driver: why it would play nothing a user at the screen hears or keeps, and the setting to
    // set; empty when it plays. A driver that says why is not chosen in the Audio menu (the
    // device that plays goes on), nor played at the start-up where a sound card can.
    virtual PlaysNothing WhyItPlaysNothing() const { return PlaysNothing(); }
};

// One kind of driver the program can open: its name in the driver list and how to make an
// unopened driver object.
struct DriverEntry {
    CString name;
    std::function<std::unique_ptr<Driver>()> create;
};

// ----- shared by our drivers -----

// Whether a CreateBuffers request is well formed: every entry names one of the `inputs` input
// or `outputs` output channels, and no channel is named twice.
bool ValidBufferRequest(const BufferInfo* infos, int count, int inputs, int outputs);
// Whether the host takes bufferSwitchTimeInfo: it has the callback and answers
// kSupportsTimeInfo with 1. Asked once, when the buffers are made.
bool HostTakesTimeInfo(const HostCallbacks& callbacks);
// Driver's block thread: hands `half` to the host. With useTimeInfo through
// bufferSwitchTimeInfo with *timeInfo set to samplePosition, the monotonic time now and
// sampleRate; else through bufferSwitch. Allocates nothing, locks nothing.
void SwitchToHalf(const HostCallbacks& callbacks, bool useTimeInfo, TimeInfo* timeInfo, double samplePosition,
                  double sampleRate, int half, bool directProcess);

// Which of our drivers the driver list shows first: the "Output Device" setting.
enum OutputDevice : int {
    kOutputAutomatic = 0,  // JACK when a JACK server answers, else the WAV-file driver
    kOutputJack = 1,
    kOutputWavFile = 2,
};

// Our drivers in list order for an "Output Device" value (an unknown value counts as
// automatic), each made with the driver settings the settings store holds when it is made
// (the file read again when it has changed).
std::vector<DriverEntry> ListDrivers(int outputDevice);

}  // namespace audio
