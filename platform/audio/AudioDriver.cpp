/*
 * Checks a host's buffer request, hands each block over to the host and builds the ordered driver
 * list. The answer of HostTakesTimeInfo is meant to be kept and passed to SwitchToHalf as
 * useTimeInfo, which then calls bufferSwitchTimeInfo without testing it for null. The functions
 * here keep no state between calls.
 */
#include "platform/audio/AudioDriver.h"

#include "platform/Threads.h"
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

bool ValidBufferRequest(const BufferInfo* infos, int count, int inputs, int outputs)
{
    for (int i = 0; i < count; ++i) {
        const int limit = infos[i].isInput ? inputs : outputs;
        if (infos[i].channel < 0 || infos[i].channel >= limit)
            return false;
        // Compares with earlier entries only, so each pair is met once: input 0 with output 0
        // passes, input 0 listed twice fails at i = 1.
        for (int k = 0; k < i; ++k)
            if (infos[k].isInput == infos[i].isInput && infos[k].channel == infos[i].channel)
                return false;
    }
    return true;
}

bool HostTakesTimeInfo(const HostCallbacks& callbacks)
{
    // The null tests come first because message is called in the same expression.
    return callbacks.message && callbacks.bufferSwitchTimeInfo &&
           callbacks.message(kSupportsTimeInfo, 0, nullptr, nullptr) == 1;
}

void SwitchToHalf(const HostCallbacks& callbacks, bool useTimeInfo, TimeInfo* timeInfo, double samplePosition,
                  double sampleRate, int half, bool directProcess)
{
    // On this path timeInfo is never touched.
    if (!useTimeInfo) {
        callbacks.bufferSwitch(half, directProcess);
        return;
    }
    timeInfo->samplePosition = samplePosition;
    // Converts ticks to nanoseconds in double, so the product cannot overflow an integer: at
    // 10,000,000 ticks per second each tick counts 100.
    timeInfo->systemTimeNs = double(HighResCounter()) * (1e9 / double(HighResFrequency()));
    timeInfo->sampleRate = sampleRate;
    callbacks.bufferSwitchTimeInfo(timeInfo, half, directProcess);
}

std::vector<DriverEntry> ListDrivers(int outputDevice)
{
    // Each driver reads its settings when it is made, so that a settings file changed (or
    // made) while the player runs counts at the next open.
    DriverEntry jackEntry{"JACK", [] { return std::unique_ptr<Driver>(new JackDriver(ReadJackSettings())); }};
    DriverEntry wavEntry{"WAV File", [] { return std::unique_ptr<Driver>(new WavFileDriver(ReadWavFileSettings())); }};

    // Only the automatic case looks for a server; the choice sets the order, and both drivers are
    // listed either way.
    bool jackFirst;
    if (outputDevice == kOutputJack)
        jackFirst = true;
    else if (outputDevice == kOutputWavFile)
        jackFirst = false;
    else
        jackFirst = JackServerRunning(ReadJackSettings().serverName);
    if (jackFirst)
        return {jackEntry, wavEntry};
    return {wavEntry, jackEntry};
}

}  // namespace audio
