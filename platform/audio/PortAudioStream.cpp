#include "platform/audio/PortAudioStream.h"

#include <portaudio.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/AlsaQuiet.h"
#include "platform/Threads.h"
#include "platform/audio/JackDriver.h"

namespace audio {

namespace {

// The library's error codes in the older numbering the program's messages use.
PaResult Result(PaError error)
{
    PaResult result;
    if (error == paNoError)
        return result;
    result.text = Pa_GetErrorText(error);
    switch (error) {
    case paUnanticipatedHostError: result.number = kPaHostError; break;
    case paInvalidChannelCount: result.number = kPaInvalidChannelCount; break;
    case paInvalidSampleRate: result.number = kPaInvalidSampleRate; break;
    case paInvalidDevice: result.number = kPaInvalidDeviceId; break;
    case paInvalidFlag: result.number = -9996; break;
    case paSampleFormatNotSupported: result.number = -9995; break;
    case paBadIODeviceCombination: result.number = -9994; break;
    case paInsufficientMemory: result.number = -9993; break;
    case paBufferTooBig: result.number = -9992; break;
    case paBufferTooSmall: result.number = -9991; break;
    case paNullCallback: result.number = -9990; break;
    case paBadStreamPtr: result.number = -9989; break;
    case paTimedOut: result.number = -9988; break;
    case paInternalError: result.number = -9987; break;
    case paDeviceUnavailable: result.number = kPaDeviceUnavailable; break;
    default: result.number = kPaOtherError; break;
    }
    return result;
}

// The library's index of the device of `row` among those with output channels; -1 when
// there is no such row. Library initialised.
int OutputDeviceIndex(int row)
{
    if (row < 0)
        return -1;
    const int count = Pa_GetDeviceCount();
    for (int index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info && info->maxOutputChannels > 0 && row-- == 0)
            return index;
    }
    return -1;
}

// Initialises the library. Its ALSA host probes every card the configuration names and its
// JACK host the server, and their libraries print each one missing; what counts is the device
// list that results.
PaError Initialize()
{
    CAlsaQuiet quiet;
    QuietJack();
    return Pa_Initialize();
}

// Why a device refused the stream's rate, for the user: PortAudio's JACK host opens streams
// only at the server's rate, which is then the device's default rate. Library initialised.
CString RateRefusal(int index, double sampleRate)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    if (host && host->type == paJACK && info->defaultSampleRate > 0.0)
        return FormatString("The device plays only at %g Hz; the JACK server runs at %g Hz.", sampleRate,
                            info->defaultSampleRate);
    return FormatString("The device plays only at %g Hz, which \"%s\" does not take.", sampleRate,
                        info && info->name ? SystemToAnsi(info->name).c_str() : "");
}

// The listing itself: initialises the library, appends the names, terminates it.
void ListNow(CStringArray& names)
{
    if (Initialize() != paNoError)
        return;
    const int count = Pa_GetDeviceCount();
    for (int index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info && info->maxOutputChannels > 0)
            names.Add(info->name ? SystemToAnsi(info->name) : CString());
    }
    Pa_Terminate();
}

// The early listing: its thread, and its list with the time it was taken. The library is not
// thread-safe: every other use of it waits for the thread first (Join, GUI thread).
struct EarlyListing {
    std::mutex mutex;  // guards the thread's start and its joining
    std::thread thread;
    CStringArray names;  // written by the thread, read after it has been joined
    std::chrono::steady_clock::time_point taken;

    void Join()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (thread.joinable())
            thread.join();
    }
    // The end of the program does not leave the thread inside the library.
    ~EarlyListing() { Join(); }
};

EarlyListing g_earlyListing;

int StreamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user)
{
    // The library's thread is not ours: its floating-point mode is set, and it is marked as a
    // real-time audio thread, on every buffer.
    SetAudioThreadFpMode();
    MarkRealtimeAudioThread();
    static_cast<PaOutputStream*>(user)->Fill(static_cast<short*>(output), int(frames));
    return paContinue;
}

}  // namespace

void PaListOutputDevices(CStringArray& names)
{
    EarlyListing& early = g_earlyListing;
    early.Join();
    if (early.taken != std::chrono::steady_clock::time_point() &&
        std::chrono::steady_clock::now() - early.taken < std::chrono::milliseconds(kEarlyListingFreshMs)) {
        for (int k = 0; k < early.names.GetSize(); ++k)
            names.Add(early.names[k]);
        return;
    }
    ListNow(names);
}

void PaStartListingOutputDevices()
{
    EarlyListing& early = g_earlyListing;
    std::lock_guard<std::mutex> lock(early.mutex);
    if (early.thread.joinable())
        return;
    early.thread = std::thread([] {
        EarlyListing& early = g_earlyListing;
        CStringArray names;
        ListNow(names);
        early.names.RemoveAll();
        for (int k = 0; k < names.GetSize(); ++k)
            early.names.Add(names[k]);
        early.taken = std::chrono::steady_clock::now();
    });
}

PaOutputStream::~PaOutputStream()
{
    Close();
}

PaResult PaOutputStream::Open(int outputRow, double sampleRate, int channels, int framesPerBuffer,
                              FillCallback fill, void* user)
{
    if (m_stream)
        return PaResult();
    g_earlyListing.Join();
    PaError error = Initialize();
    if (error != paNoError) {
        // A failed initialisation leaves nothing to terminate.
        return Result(error);
    }
    const int index = OutputDeviceIndex(outputRow);
    if (index < 0) {
        Pa_Terminate();
        return Result(paInvalidDevice);
    }
    PaStreamParameters output{};
    output.device = index;
    output.channelCount = channels;
    output.sampleFormat = paInt16;
    output.suggestedLatency = Pa_GetDeviceInfo(index)->defaultLowOutputLatency;
    output.hostApiSpecificStreamInfo = nullptr;
    m_fill = fill;
    m_user = user;
    PaStream* stream = nullptr;
    error = Pa_OpenStream(&stream, nullptr, &output, sampleRate, (unsigned long)framesPerBuffer, paClipOff,
                          &StreamCallback, this);
    if (error == paNoError) {
        error = Pa_StartStream(stream);
        if (error != paNoError)
            Pa_CloseStream(stream);
    }
    if (error != paNoError) {
        PaResult result = Result(error);
        if (error == paInvalidSampleRate)
            result.why = RateRefusal(index, sampleRate);
        Pa_Terminate();
        return result;
    }
    m_stream = stream;
    m_deviceIndex = index;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    m_deviceName = info && info->name ? SystemToAnsi(info->name) : CString();
    return PaResult();
}

bool PaOutputStream::IsActive() const
{
    return m_stream && Pa_IsStreamActive(static_cast<PaStream*>(m_stream)) == 1;
}

void PaOutputStream::Abandon()
{
    m_stream = nullptr;
    m_deviceIndex = -1;
    m_deviceName = CString();
}

PaResult PaOutputStream::Close()
{
    if (!m_stream)
        return PaResult();
    const PaError error = Pa_CloseStream(static_cast<PaStream*>(m_stream));
    m_stream = nullptr;
    m_deviceIndex = -1;
    m_deviceName = CString();
    Pa_Terminate();
    return Result(error);
}

}  // namespace audio
