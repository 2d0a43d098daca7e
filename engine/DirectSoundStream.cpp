#include "engine/DirectSoundStream.h"

#include <algorithm>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "platform/MessageBox.h"
#include "platform/audio/PortAudioStream.h"

std::atomic<CSynth*> g_dsEngine{nullptr};

namespace {

// The one stream of the process; open while the DirectSound device runs.
audio::PaOutputStream& Stream()
{
    static audio::PaOutputStream stream;
    return stream;
}

// The row of the device the stream plays on, while it is open; -1 otherwise.
int g_dsDevice = -1;

// The caption of the stream's message boxes.
const char* const kCaption = "DirectSound";

// The texts of the interface's error numbers, from -10000 upwards.
const char* const kErrorTexts[] = {
    "hError",
    "Invalid Channel Count",
    "Invalid Sample Rate",
    "Invalid Device Id",
    "InvalidFlag",
    "Sample Format Not Supported",
    "Bad IO Device Combination",
    "Insufficient Memory",
    "Buffer TooBig",
    "Buffer Too Small",
    "Null Callback",
    "Bad Stream Pointer",
    "Timed Out",
    "Internal Error",
    "Device Unavailable",
};

}  // namespace

void CDXLMain::ListDevices(CStringArray& names)
{
    audio::PaListOutputDevices(names);
}

void CDXLMain::StartListingDevices()
{
    audio::PaStartListingOutputDevices();
}

bool CDXLMain::IsRunning()
{
    return Stream().IsOpen();
}

bool CDXLMain::InitDirectSound(int device)
{
    if (Stream().IsOpen())
        return true;
    const audio::PaResult result =
        Stream().Open(device, kSampleRate, kChannels, kFramesPerBuffer, &CDXLMain::StreamCallback, nullptr);
    if (!result.Ok()) {
        ReportError("CDXLMain::InitDirectSound> ", result);
        return false;
    }
    g_dsDevice = device;
    return true;
}

int CDXLMain::GetDevice()
{
    return Stream().IsOpen() ? g_dsDevice : -1;
}

void CDXLMain::StopDirectSound()
{
    if (!Stream().IsOpen())
        return;
    audio::PaResult result;
    {
        // A buffer in progress may wait for the engine lock the caller holds.
        CEngineLockRelease release;
        result = Stream().Close();
    }
    if (!result.Ok())
        ShowMessageBox("CDXLMain::StopDirectSound> error", MB_OK | MB_ICONERROR, kCaption);
}

bool CDXLMain::CheckStream()
{
    if (!Stream().IsOpen() || Stream().IsActive())
        return false;
    const CString device = Stream().DeviceName();
    Stream().Abandon();
    if (CSynth* owner = g_dsEngine.load())
        owner->StopDirectSoundOutput(true);
    ShowMessageBox(FormatString("The audio device \"%s\" stopped.", device.c_str()), MB_OK | MB_ICONERROR, kCaption);
    return true;
}

void CDXLMain::SetEngine(CSynth* engine)
{
    CSynth* owner = g_dsEngine.load();
    if (engine == owner)
        return;
    if (!owner) {
        engine->UseDirectSound();
    } else if (!engine) {
        StopDirectSound();
    } else {
        owner->StopDirectSoundOutput(false);
        if (engine->HasDirectSoundDevice())
            engine->UseDirectSound();
    }
    g_dsEngine = engine;
}

void CDXLMain::ReleaseEngine(CSynth* engine)
{
    if (!engine || engine != g_dsEngine.load())
        return;
    StopDirectSound();
    g_dsEngine = nullptr;
}

void CDXLMain::Terminate()
{
    StopDirectSound();
}

CString CDXLMain::ErrorText(int number)
{
    if (number == 0)
        return "success";
    const int k = number + 10000;
    if (k >= 0 && k < int(sizeof kErrorTexts / sizeof kErrorTexts[0]))
        return kErrorTexts[k];
    return CString();
}

void CDXLMain::ReportError(const CString& prefix, const audio::PaResult& result)
{
    CString text = ErrorText(result.number);
    if (text.IsEmpty())
        text = result.text;
    text = FormatString("CDirectSound::Error> %s", (prefix + text).c_str());
    // The interface's error names no cause a user can act on: the stream layer's sentence
    // does, on a line of its own.
    if (!result.why.IsEmpty())
        text += "\n" + result.why;
    ShowMessageBox(text, MB_OK | MB_ICONERROR, kCaption);
}

void CDXLMain::StreamCallback(short* out, int frames, void*)
{
    CSynth* engine = g_dsEngine.load();
    if (!engine) {
        std::fill(out, out + frames * kChannels, short(0));
        return;
    }
    for (int done = 0; done < frames;) {
        const int part = std::min(kMaxBlockFrames, frames - done);
        engine->ProcessDirectSound(part * kChannels, out + done * kChannels);
        done += part;
    }
}
