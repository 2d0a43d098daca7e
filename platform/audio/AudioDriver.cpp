#include "platform/audio/AudioDriver.h"

#include "platform/audio/JackDriver.h"
#include "platform/audio/WavFileDriver.h"

namespace audio {

int SampleTypeBytes(int type)
{
    switch (type) {
    case kInt16LSB: return 2;
    case kInt24LSB: return 3;
    case kInt32LSB:
    case kFloat32LSB: return 4;
    default: return 0;
    }
}

std::vector<DriverEntry> ListDrivers(int outputDevice)
{
    const JackConfig jack = ReadJackSettings();
    const WavFileConfig wav = ReadWavFileSettings();
    DriverEntry jackEntry{"JACK", [jack] { return std::unique_ptr<Driver>(new JackDriver(jack)); }};
    DriverEntry wavEntry{"WAV File", [wav] { return std::unique_ptr<Driver>(new WavFileDriver(wav)); }};

    bool jackFirst;
    if (outputDevice == kOutputJack)
        jackFirst = true;
    else if (outputDevice == kOutputWavFile)
        jackFirst = false;
    else
        jackFirst = JackServerRunning(jack.serverName);
    if (jackFirst)
        return {jackEntry, wavEntry};
    return {wavEntry, jackEntry};
}

}  // namespace audio
