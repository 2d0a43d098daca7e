// CDXLMain: the DirectSound device, the program's 16-bit stereo output at 44100 Hz. A small
// set of process-global operations over the PortAudio output stream (platform/audio/
// PortAudioStream.h) that list the output devices, open and start one stream, pull every
// buffer from the owning engine's DirectSound entry (CSynth::ProcessDirectSound), and stop
// and close the stream again. One engine at a time owns the stream (g_dsEngine).
//
// The engine opens the stream when audio is switched to DirectSound and closes it when audio
// is switched away (CSynth::UseDirectSound, CSynth::StopDirectSoundOutput); the Direct Sound
// Out component lists the devices in its rows: row i is the i-th device with output channels,
// and the stream is opened on the device of that row.
//
// Threads: listing, starting, stopping and the engine ownership on the GUI thread (starting
// and stopping under the engine lock of the engine's device switching, which a stop releases
// while it waits for a buffer in progress: that buffer may wait for the lock). The stream
// callback runs on the library's thread, reads g_dsEngine once per buffer without a lock and
// allocates nothing.
#pragma once

#include <atomic>

#include "platform/Collections.h"
#include "platform/String.h"

namespace audio {
struct PaResult;
}
class CSynth;

// The engine that owns the stream, or null. Written on the GUI thread, read by the callback.
extern std::atomic<CSynth*> g_dsEngine;

class CDXLMain {
public:
    // The stream's fixed format: 2 interleaved 16-bit channels, 44100 Hz, 256 frames a buffer.
    static constexpr int kChannels = 2;
    static constexpr int kFramesPerBuffer = 256;
    static constexpr double kSampleRate = 44100.0;
    // Frames the engine's entry is handed at most at once (the Direct Sound Out's blocks hold
    // 8192 frames); a longer library buffer is passed on in parts.
    static constexpr int kMaxBlockFrames = 8192;

    // Appends to names (without emptying it) the name of every device with at least one
    // output channel, in the library's device order; an unnamed device gives "".
    static void ListDevices(CStringArray& names);
    // Starts the listing on a thread of its own, to be ready when the start-up lists: the
    // listings of the next few seconds take its list (PaStartListingOutputDevices).
    static void StartListingDevices();
    // Opens and starts the stream on the output device of row `device` of ListDevices.
    // Nothing while a stream runs (a device change stops first). A failure is reported as
    // "CDirectSound::Error> CDXLMain::InitDirectSound> " and the error's text, followed on a
    // line of its own by why, when the stream layer can tell ("The device plays only at
    // 44100 Hz; the JACK server runs at 48000 Hz."), and leaves no stream; a later start
    // tries again. True when a stream runs afterwards.
    static bool InitDirectSound(int device);
    // The row of the device the stream plays on; -1 while no stream runs.
    static int GetDevice();
    // Stops and closes the running stream (a buffer in progress finishes first); a failed
    // close shows "CDXLMain::StopDirectSound> error". Nothing when none runs.
    static void StopDirectSound();
    // Makes `engine` the owner: the owner already: nothing; no owner: the engine switches to
    // DirectSound and becomes the owner; a null engine: the stream stops and there is no
    // owner; another engine: the owner stops its DirectSound output, the engine switches to
    // DirectSound when it has a device selected, and becomes the owner.
    static void SetEngine(CSynth* engine);
    // When `engine` is the owner: the stream stops and there is no owner.
    static void ReleaseEngine(CSynth* engine);
    // The application's shutdown, after StopDirectSound: a stream still open is closed, which
    // gives the library back (each open stream holds one initialisation of it).
    static void Terminate();
    static bool IsRunning();
    // GUI thread, called from time to time by the program: when the stream has stopped by
    // itself (its device or JACK server went away), it is given up without closing (see
    // PaOutputStream::Abandon), the owner's DirectSound output stops and gives up its row, so
    // that no device counts as in use and choosing it again tries again, and a message box
    // says so, once. Answers whether it found the stream stopped.
    static bool CheckStream();

    // The text of an error number of the stream interface ("success", "Invalid Sample
    // Rate", ...); empty for a number it has no text for.
    static CString ErrorText(int number);
    // Shows "CDirectSound::Error> " + prefix + the error's text (the library's own text for
    // an error the interface has no number for), and the stream layer's reason below it; the
    // box is captioned "DirectSound", with the error icon.
    static void ReportError(const CString& prefix, const audio::PaResult& result);

    // Library thread: one buffer of `frames` frames at out. With an owning engine its
    // DirectSound entry fills it, in parts of at most kMaxBlockFrames frames; without one
    // the buffer is silent.
    static void StreamCallback(short* out, int frames, void* user);
};
