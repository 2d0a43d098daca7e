// The PortAudio output stream under the DirectSound device (engine/DirectSoundStream.h): the
// library's output devices and one 16-bit interleaved output stream with a fill callback.
// The only code that includes portaudio.h.
//
// The stream opens output only: the device has no input worth reading, and an input would
// keep the stream from opening on machines without a capture device. Devices are named by
// their row among the devices with output channels (the rows the program lists), which this
// layer maps to the library's device index.
//
// The library is initialised for each listing and for the life of each open stream, and
// terminated again afterwards (the library counts its initialisations). Its initialisation
// probes every host it has (ALSA's cards, OSS's device files, a JACK server: a tenth of a
// second and more with a JACK server), so a program may list the devices early, on a thread
// of its own, while it does other work (PaStartListingOutputDevices): the listings that follow
// within kEarlyListingFreshMs take that list instead of starting the library again.
//
// Threads: listing, opening and closing on the GUI thread (each waits for an early listing
// still in progress); the early listing on its own thread; the fill callback on the
// library's own audio thread, in the floating-point mode of the audio threads.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"

namespace audio {

// Error numbers of the stream interface the program was written against (the library's
// older numbering), which the program's messages name: 0 success, then from -10000 host
// error, invalid channel count, invalid sample rate, invalid device id, invalid flag,
// sample format not supported, bad input/output device combination, insufficient memory,
// buffer too big, buffer too small, null callback, bad stream pointer, timed out, internal
// error, to -9986 device unavailable. Errors that numbering lacks are kPaOtherError.
enum {
    kPaNoError = 0,
    kPaHostError = -10000,
    kPaInvalidChannelCount = -9999,
    kPaInvalidSampleRate = -9998,
    kPaInvalidDeviceId = -9997,
    kPaDeviceUnavailable = -9986,
    kPaOtherError = -1,
};

struct PaResult {
    int number = kPaNoError;  // in the numbering above
    CString text;             // the library's own text of the error; empty on success
    // Why, in a sentence a user can act on, where this layer can tell more than the error's
    // name: a rate the device does not take ("The device plays only at 44100 Hz; the JACK
    // server runs at 48000 Hz."). Often empty.
    CString why;
    bool Ok() const { return number == kPaNoError; }
};

// Appends the name of every device with at least one output channel, in the library's
// device order (a device without a name gives an empty string). Nothing when the library
// cannot be initialised. The list of an early listing taken less than kEarlyListingFreshMs
// ago serves instead.
void PaListOutputDevices(CStringArray& names);

// Starts listing the output devices on a thread of its own (nothing when one runs): a player
// lists them while it loads its module, and starts this before it opens its display. The
// program's end waits for it. GUI thread.
void PaStartListingOutputDevices();
// How long an early listing's list answers the listings after it, in milliseconds: a loaded
// machine may take a few seconds from the program's start to its load.
const int kEarlyListingFreshMs = 10000;

class PaOutputStream {
public:
    // Library thread: fill frames x channels interleaved 16-bit samples at out.
    typedef void (*FillCallback)(short* out, int frames, void* user);

    PaOutputStream() = default;
    // Closes a stream still open.
    ~PaOutputStream();
    PaOutputStream(const PaOutputStream&) = delete;
    PaOutputStream& operator=(const PaOutputStream&) = delete;

    // Initialises the library, opens an output-only stream of `channels` 16-bit channels
    // (clipping off, the device's low latency) on the device of row `outputRow` at
    // sampleRate Hz with framesPerBuffer frames per callback, and starts it. The first
    // failure closes what was opened, terminates the library and is answered; a row that
    // names no output device is kPaInvalidDeviceId. Nothing (and success) when open.
    PaResult Open(int outputRow, double sampleRate, int channels, int framesPerBuffer, FillCallback fill,
                  void* user);
    // Closes the stream (stopping it; a callback in progress finishes first) and terminates
    // the library. The stream is gone whatever the answer. Nothing when not open.
    PaResult Close();

    bool IsOpen() const { return m_stream != nullptr; }
    // Open and still running: false once the stream has stopped by itself (its device or its
    // JACK server went away).
    bool IsActive() const;
    // Forgets a stream that stopped by itself, without closing it or terminating the library:
    // PortAudio's JACK host waits for ever in the close of a stream whose server has gone.
    // The stream and one initialisation of the library are left behind.
    void Abandon();
    // The name of the device open now; empty when closed.
    const CString& DeviceName() const { return m_deviceName; }
    // The library's index of the device open now; -1 when closed.
    int DeviceIndex() const { return m_deviceIndex; }

    // Library thread: the fill callback for one buffer.
    void Fill(short* out, int frames) { m_fill(out, frames, m_user); }

private:
    void* m_stream = nullptr;
    FillCallback m_fill = nullptr;
    void* m_user = nullptr;
    int m_deviceIndex = -1;
    CString m_deviceName;
};

}  // namespace audio
