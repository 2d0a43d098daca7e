// A scripted driver for the host's tests and a recorder of the engine callback.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioDriver.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"

namespace asiotest {

// The host belongs to the process: a test that started a driver leaves it shut down, with no
// device components and no drivers, for the next.
inline void LeaveHostEmpty()
{
    // The shutdown comes first, under the engine lock, so the component pointers and the driver
    // list are cleared only after the host has been told to stop.
    EngineLock();
    AsioShutdown();
    EngineUnlock();
    g_asioIn = nullptr;
    g_asioOut = nullptr;
    AsioInstallDrivers({});
}

// What a FakeDriver offers and how it fails.
struct FakeSetup {
    int inputs = 2;
    int outputs = 2;
    // With these defaults 256 frames is the only size offered.
    int minSize = 256, maxSize = 256, preferredSize = 256, granularity = 0;
    double sampleRate = 48000.0;
    int inputType = audio::kFloat32LSB;
    int outputType = audio::kFloat32LSB;
    bool initOk = true;
    // The getters fill in their values even when the result set here is an error, so a test can
    // check that the host goes by the result.
    int channelsResult = audio::kOk;
    int bufferSizeResult = audio::kOk;
    int createResult = audio::kOk;
    // While started, a thread of the driver switches halves as fast as it can.
    bool freeRun = false;
    bool directProcess = true;
    // A driver whose Stop returns at once, its thread still switching (ended on deletion).
    bool stopReturnsEarly = false;
};

// What the drivers made from one entry did; outlives them.
struct FakeProbe {
    // Atomic because the tests may read them while other threads call the driver. The counts add
    // up over all drivers made from the entry.
    std::atomic<int> made{0}, inits{0}, deleted{0}, creates{0}, starts{0}, stops{0}, disposes{0};
    std::atomic<int> outputReady{0};
    std::atomic<int> setRateCalls{0};
    // CreateBuffers holds this while it writes the three fields below.
    std::mutex mutex;
    std::vector<audio::BufferInfo> infos;   // as the host asked in the last CreateBuffers
    int bufferSize = 0;
    const audio::HostCallbacks* callbacks = nullptr;
};

// The state of the driver is whether m_storage is empty: CreateBuffers fills it, Start refuses
// without it and DisposeBuffers empties it. What happened goes into the shared probe, which a test
// can still read after the host has deleted the driver.
class FakeDriver : public audio::Driver {
public:
    FakeDriver(const FakeSetup& setup, std::shared_ptr<FakeProbe> probe) : m_setup(setup), m_probe(std::move(probe))
    {
        ++m_probe->made;
    }
    ~FakeDriver() override
    {
        // Has to come before the members go: the thread uses them, and destroying a std::thread
        // that is still joinable terminates the process. With stopReturnsEarly this is where the
        // thread ends.
        EndThread();
        ++m_probe->deleted;
    }

    bool Init(void*) override
    {
        ++m_probe->inits;
        return m_setup.initOk;
    }
    int Start() override
    {
        ++m_probe->starts;
        if (m_storage.empty())
            return audio::kInvalidMode;
        if (m_setup.freeRun) {
            // EndThread leaves the flag set, so without this reset a restarted thread would leave
            // its loop at once.
            m_quit = false;
            m_thread = std::thread([this] { FreeRun(); });
        }
        return audio::kOk;
    }
    int Stop() override
    {
        ++m_probe->stops;
        // The join waits for a bufferSwitch in progress, so no switch follows the return. A
        // callback that waits for a lock held by the caller of Stop would block both.
        if (!m_setup.stopReturnsEarly)
            EndThread();
        return audio::kOk;
    }
    int GetChannels(int* inputs, int* outputs) override
    {
        *inputs = m_setup.inputs;
        *outputs = m_setup.outputs;
        return m_setup.channelsResult;
    }
    int GetBufferSize(int* minSize, int* maxSize, int* preferredSize, int* granularity) override
    {
        *minSize = m_setup.minSize;
        *maxSize = m_setup.maxSize;
        *preferredSize = m_setup.preferredSize;
        *granularity = m_setup.granularity;
        return m_setup.bufferSizeResult;
    }
    int GetSampleRate(double* rate) override
    {
        *rate = m_setup.sampleRate;
        return audio::kOk;
    }
    int SetSampleRate(double rate) override
    {
        ++m_probe->setRateCalls;
        // Changes this driver's own copy of the setup; the next driver made from the entry starts
        // with the original rate again.
        m_setup.sampleRate = rate;
        return audio::kOk;
    }
    int GetChannelInfo(audio::ChannelInfo* info) override
    {
        // Channels are numbered from 0 separately for inputs and outputs, while the names count
        // from 1: input 0 is "Fake In 1".
        const int count = info->isInput ? m_setup.inputs : m_setup.outputs;
        if (info->channel < 0 || info->channel >= count)
            return audio::kInvalidParameter;
        info->type = info->isInput ? m_setup.inputType : m_setup.outputType;
        std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "Fake In" : "Fake Out",
                      info->channel + 1);
        return audio::kOk;
    }
    int CreateBuffers(audio::BufferInfo* infos, int count, int bufferSize,
                      const audio::HostCallbacks* callbacks) override
    {
        ++m_probe->creates;
        // Fails before touching the storage, the infos or the probe's record.
        if (m_setup.createResult != audio::kOk)
            return m_setup.createResult;
        // 8 bytes a sample fits every type.
        m_storage.assign(size_t(count) * 2 * size_t(bufferSize) * 8, 0);
        for (int i = 0; i < count; ++i) {
            // Each channel has its two halves side by side. With 256 frames a half takes 2048
            // bytes, so channel 1 starts at byte 4096 and its second half at 6144.
            BYTE* base = m_storage.data() + size_t(i) * 2 * size_t(bufferSize) * 8;
            infos[i].buffers[0] = base;
            infos[i].buffers[1] = base + size_t(bufferSize) * 8;
        }
        std::lock_guard<std::mutex> lock(m_probe->mutex);
        m_probe->infos.assign(infos, infos + count);
        m_probe->bufferSize = bufferSize;
        m_probe->callbacks = callbacks;
        return audio::kOk;
    }
    int DisposeBuffers() override
    {
        ++m_probe->disposes;
        // Ends the validity of the buffer pointers handed out, including those copied into the
        // probe.
        m_storage.clear();
        return audio::kOk;
    }
    int ControlPanel() override { return audio::kOk; }
    int OutputReady() override
    {
        ++m_probe->outputReady;
        return audio::kOk;
    }

    // Changes the reported rate without counting in setRateCalls or calling the host back.
    void SetSampleRateForTest(double rate) { m_setup.sampleRate = rate; }

private:
    void FreeRun()
    {
        int half = 0;
        while (!m_quit.load()) {
            m_probe->callbacks->bufferSwitch(half, m_setup.directProcess);
            half ^= 1;
            if (!m_setup.directProcess)
                std::this_thread::yield();
        }
    }
    // Can be called repeatedly, as Stop and then the destructor do, since only a joinable thread
    // is joined. It must not run on the driver's own thread, which cannot join itself.
    void EndThread()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    FakeSetup m_setup;
    std::shared_ptr<FakeProbe> m_probe;
    std::vector<BYTE> m_storage;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
};

inline audio::DriverEntry FakeEntry(const char* name, const FakeSetup& setup, std::shared_ptr<FakeProbe> probe)
{
    // The lambda owns copies of the setup and of the shared pointer, so the entry can outlive the
    // caller's variables, and each call makes a new driver reporting to the same probe.
    return audio::DriverEntry{name, [setup, probe] { return std::unique_ptr<audio::Driver>(new FakeDriver(setup, probe)); }};
}

}  // namespace asiotest
