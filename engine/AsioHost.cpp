#include "engine/AsioHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "engine/AsioDriverList.h"
#include "engine/AsioSamples.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"

std::atomic<CSynth*> g_asioEngine{nullptr};

namespace {

const int kMaxChannels = 32;
const int kMaxBuffers = 64;
const int kNameBufferSize = 128;

// The host's process-global state. The GUI thread writes the plain fields while no block can
// run (before the driver starts, after it stopped); the buffer routine reads them. The
// atomics are those that cross threads while blocks run.
struct HostState {
    audio::Driver* driver = nullptr;   // the open driver (its record owns it)
    int driverIndex = -1;

    // Requested channel masks and the channel counts taken from them (then lowered to what
    // the driver has); the driver's counts, clamped to 32.
    DWORD inputMask = 0;
    DWORD outputMask = 0;
    int inputCount = 0;
    int outputCount = 0;
    int driverInputs = 0;
    int driverOutputs = 0;

    // The driver's buffer sizes and the current size, in frames (any thread reads them).
    std::atomic<int> minSize{0};
    std::atomic<int> maxSize{0};
    std::atomic<int> preferredSize{0};
    std::atomic<int> granularity{0};
    std::atomic<int> bufferSize{0};
    // The size the buffers were made with: what every block has.
    int blockFrames = 0;
    std::atomic<double> sampleRate{0.0};

    // Inputs first, then outputs; channelInfos[k] belongs to bufferInfos[k].
    audio::BufferInfo bufferInfos[kMaxBuffers] = {};
    audio::ChannelInfo channelInfos[kMaxBuffers] = {};
    int bufferInfoCount = 0;
    float* inputFloats[kMaxChannels] = {};
    float* outputFloats[kMaxChannels] = {};
    std::vector<float> floatStorage;

    // The record every driver gets, in the order of the published record.
    audio::HostCallbacks callbacks = {&AsioBufferSwitch, &AsioSampleRateChanged, &AsioMessage,
                                      &AsioBufferSwitchTimeInfo};
    bool loaded = false;    // a driver is open and initialised
    bool started = false;   // the engine started the host and has not shut it down
    std::atomic<bool> running{false};        // blocks are processed
    std::atomic<bool> buffersReady{false};   // the driver's buffers and the floats exist

    std::atomic<AsioProcessCallback> processCallback{nullptr};
    void* window = nullptr;
    std::atomic<int> samplePosition{0};
    std::atomic<int> storedHalf{0};

    // The audio thread of the current start and its wake-up event.
    CAutoResetEvent wakeEvent;
    std::thread audioThread;
    std::atomic<bool> exitFlag{false};
    // Buffer routines in progress (driver threads and the audio thread).
    std::atomic<int> activeRoutines{0};
    // Counts the driver openings, so that a reset request reopens only the driver that
    // asked for it.
    std::atomic<int> generation{0};
    // Why the last opening failed, as the driver said it (GUI thread), and whether the user
    // has heard of that failure already (a buffer failure has its own message).
    CString failure;
    bool failureShown = false;

    // The opening whose driver asked for a reset last (its thread writes it), and the last one
    // whose request the GUI thread took up; -1 for none.
    std::atomic<int> resetAsked{-1};
    int resetTaken = -1;
    // A driver that asked for a reset and was closed before the GUI thread took the request up
    // (the user chose another device meanwhile): its failure, said when the request is taken
    // up. GUI thread.
    struct UnsaidFailure {
        int generation;
        CString caption;   // the driver's name
        CString reason;
    };
    std::vector<UnsaidFailure> unsaid;
};

HostState g;
CAsioDriverList* g_driverList = nullptr;

CAsioDriverList& DriverList()
{
    if (!g_driverList)
        g_driverList = new CAsioDriverList();
    return *g_driverList;
}

int CountChannels(DWORD mask)
{
    int n = 0;
    for (int i = 0; i < 31; ++i)
        if (mask & (1u << i))
            ++n;
    return n;
}

// 2^n - 1 computed as the host always has: IntPower wraps, so 32 gives all 32 bits and 31
// bits 0 to 30; the double result is truncated to its low 32 bits.
DWORD MaskForCount(int n)
{
    const double value = double(IntPower(2, n)) - 1.0;
    return DWORD(uint64_t(int64_t(value)));
}

void RecountChannels()
{
    g.inputCount = CountChannels(g.inputMask);
    g.outputCount = CountChannels(g.outputMask);
}

void ChooseBufferSize()
{
    const int current = g.bufferSize;
    const int minSize = g.minSize, maxSize = g.maxSize, granularity = g.granularity;
    if (granularity > 0 && minSize < maxSize && current > 0 && current >= minSize && current <= maxSize &&
        (current - minSize) % granularity == 0)
        return;
    g.bufferSize = g.preferredSize.load();
}

void StartSamplePosition()
{
    const int frames = g.buffersReady ? g.blockFrames : g.bufferSize.load();
    g.samplePosition = -frames;
}

// ----- the buffer routine -----

// Driver thread or audio thread: one block for half `half`. Allocates nothing; the engine
// callback takes the engine lock around the compiled code, the conversions run without it.
void AsioProcessBuffer(int half)
{
    // Stop clears the running flag and then waits for this count to reach 0: a routine
    // either is counted before the flag is cleared or sees it clear.
    g.activeRoutines.fetch_add(1);
    if (!g.running.load() || !g.buffersReady.load() || (half != 0 && half != 1)) {
        g.activeRoutines.fetch_sub(1);
        return;
    }
    const int frames = g.blockFrames;
    const int inputs = g.inputCount;
    const int outputs = g.outputCount;
    for (int i = 0; i < inputs; ++i)
        AsioInputToFloat(g.inputFloats[i], g.bufferInfos[i].buffers[half], g.channelInfos[i].type, frames);
    // What the engine does not write is silence, never the previous block again.
    for (int j = 0; j < outputs; ++j)
        std::memset(g.outputFloats[j], 0, sizeof(float) * size_t(frames));

    const int position = g.samplePosition.load();
    if (AsioProcessCallback callback = g.processCallback.load())
        callback(g.inputFloats, g.outputFloats, inputs, outputs, frames, position);

    for (int j = 0; j < outputs; ++j) {
        const int k = inputs + j;
        AsioFloatToOutput(g.outputFloats[j], g.bufferInfos[k].buffers[half], g.channelInfos[k].type, frames);
    }
    g.driver->OutputReady();
    g.samplePosition = int(uint32_t(position) + uint32_t(frames));
    g.activeRoutines.fetch_sub(1);
}

// The host's audio thread: one per start, ended by the stop.
void AsioThreadProc()
{
    SetAudioThreadFpMode();
    for (;;) {
        g.wakeEvent.Wait();
        if (g.exitFlag.load())
            break;
        AsioProcessBuffer(g.storedHalf.load());
    }
}

void EndAudioThread()
{
    if (!g.audioThread.joinable())
        return;
    g.exitFlag = true;
    g.wakeEvent.Set();
    g.audioThread.join();
}

// ----- opening, buffers, stopping -----

void FreeFloats()
{
    g.floatStorage = std::vector<float>();
    std::memset(g.inputFloats, 0, sizeof g.inputFloats);
    std::memset(g.outputFloats, 0, sizeof g.outputFloats);
}

int AsioCreateBuffers()
{
    g.bufferInfoCount = 0;
    int inputEntries = 0, outputEntries = 0;
    for (int i = 0; i < g.driverInputs && i < 31; ++i)
        if (g.inputMask & (1u << i)) {
            g.bufferInfos[g.bufferInfoCount++] = audio::BufferInfo{1, i, {nullptr, nullptr}};
            ++inputEntries;
        }
    for (int i = 0; i < g.driverOutputs && i < 31; ++i)
        if (g.outputMask & (1u << i)) {
            g.bufferInfos[g.bufferInfoCount++] = audio::BufferInfo{0, i, {nullptr, nullptr}};
            ++outputEntries;
        }
    if (g.inputCount > g.driverInputs)
        g.inputCount = g.driverInputs;
    if (g.outputCount > g.driverOutputs)
        g.outputCount = g.driverOutputs;
    if (inputEntries != g.inputCount || outputEntries != g.outputCount)
        return -1;
    // Nothing to make, or no size known (the driver's sizes could not be read).
    const int frames = g.bufferSize;
    if (g.bufferInfoCount == 0 || frames <= 0)
        return -1;

    int result = g.driver->CreateBuffers(g.bufferInfos, g.bufferInfoCount, frames, &g.callbacks);
    if (result != audio::kOk)
        return result;
    for (int k = 0; k < g.bufferInfoCount; ++k)
        g.channelInfos[k] = audio::ChannelInfo{};
    for (int k = 0; k < g.bufferInfoCount; ++k) {
        g.channelInfos[k].channel = g.bufferInfos[k].channel;
        g.channelInfos[k].isInput = g.bufferInfos[k].isInput;
        result = g.driver->GetChannelInfo(&g.channelInfos[k]);
        if (result != audio::kOk) {
            // The channels the driver did not describe are neither read nor written.
            for (int rest = k; rest < g.bufferInfoCount; ++rest)
                g.channelInfos[rest].type = -1;
            break;
        }
    }
    // The floats exist for every channel, also after a channel-info error; cleared, so that
    // a block nobody writes is silence.
    g.floatStorage.assign(size_t(g.inputCount + g.outputCount) * size_t(frames), 0.0f);
    for (int i = 0; i < g.inputCount; ++i)
        g.inputFloats[i] = g.floatStorage.data() + size_t(i) * size_t(frames);
    for (int j = 0; j < g.outputCount; ++j)
        g.outputFloats[j] = g.floatStorage.data() + size_t(g.inputCount + j) * size_t(frames);
    g.blockFrames = frames;
    g.buffersReady = true;
    return result;
}

void AsioDisposeBuffers()
{
    g.buffersReady = false;
    if (g.driver)
        g.driver->DisposeBuffers();
    FreeFloats();
    g.blockFrames = 0;
    g.bufferInfoCount = 0;
    DriverList().ReleaseDriver(g.driverIndex);
    g.driver = nullptr;
    g.driverIndex = -1;
    g.loaded = false;
}

// The caption of driver index's boxes: its name, or "Audio" for none.
CString DriverCaption(int index)
{
    char name[kNameBufferSize] = {};
    if (DriverList().GetDriverName(index, name, kNameBufferSize) == kAsioDriverNotFound)
        std::strcpy(name, "Audio");
    return CString(name);
}

// GUI thread, as the open driver is closed (its threads have ended): a reset request it made
// that the GUI thread has not taken up yet will find another driver open, or none; why the
// driver failed is kept for it to say then. A request without a reason (reopen me: a new block
// size) needs nothing once the driver is closed.
void KeepUnsaidFailure()
{
    const int generation = g.generation.load();
    if (g.resetAsked.load() != generation || g.resetTaken == generation)
        return;
    g.resetTaken = generation;
    const CString reason = g.driver->GetErrorMessage();
    if (!reason.IsEmpty())
        g.unsaid.push_back(HostState::UnsaidFailure{generation, DriverCaption(g.driverIndex), reason});
}

// Stops the driver and frees it with the buffers. The routine in progress finishes first:
// the engine lock is released meanwhile, because that routine may wait for it.
void AsioStop()
{
    if (!g.loaded)
        return;
    g.running = false;
    {
        CEngineLockRelease release;
        g.driver->Stop();
        EndAudioThread();
        while (g.activeRoutines.load() != 0)
            SleepMs(1);
    }
    KeepUnsaidFailure();
    AsioDisposeBuffers();
}

int AsioInit(int index)
{
    g.loaded = false;
    g.driverIndex = index;
    audio::Driver* driver = nullptr;
    if (DriverList().OpenDriver(index, &driver) != 0)
        return -1;
    if (!driver->Init(g.window)) {
        g.failure = driver->GetErrorMessage();
        DriverList().ReleaseDriver(index);
        g.driver = nullptr;
        return -1;
    }
    g.driver = driver;
    g.loaded = true;

    int inputs = 0, outputs = 0;
    if (driver->GetChannels(&inputs, &outputs) != audio::kOk) {
        // The previous driver's counts would ask this one for channels it may not have.
        g.driverInputs = g.driverOutputs = 0;
        ShowMessageBox("getChannels failed", MB_OK | MB_ICONERROR, "Error");
    } else {
        g.driverInputs = inputs < 0 ? 0 : inputs > kMaxChannels ? kMaxChannels : inputs;
        g.driverOutputs = outputs < 0 ? 0 : outputs > kMaxChannels ? kMaxChannels : outputs;
        int minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
        if (driver->GetBufferSize(&minSize, &maxSize, &preferred, &granularity) != audio::kOk) {
            ShowMessageBox("getBufferSize failed", MB_OK | MB_ICONERROR, "Error");
        } else {
            g.minSize = minSize;
            g.maxSize = maxSize;
            g.preferredSize = preferred;
            g.granularity = granularity;
            ChooseBufferSize();
            double rate = 0.0;
            if (driver->GetSampleRate(&rate) == audio::kOk)
                g.sampleRate = rate;
        }
    }
    if (AsioCreateBuffers() != 0) {
        ShowMessageBox("", MB_OK | MB_ICONERROR, "Failed to create buffers");
        // A driver that cannot start without buffers has been reported already.
        g.failureShown = true;
    }
    return 0;
}

// Command 1: opens the driver, makes the audio thread, starts the driver. Answers kOk, or the
// failure (-1: the driver could not be opened), whose reason is kept in g.failure.
int AsioOpenAndStart(int index)
{
    // One driver at a time: a driver still open is stopped and released first.
    AsioStop();
    ++g.generation;
    g.failure = CString();
    g.failureShown = false;
    if (AsioInit(index) != 0)
        return -1;
    if (g.buffersReady)
        CSynth::PrepareAsioBlocks(g.blockFrames);
    EndAudioThread();
    g.exitFlag = false;
    g.wakeEvent.Reset();
    g.audioThread = std::thread(&AsioThreadProc);
    const int result = g.driver->Start();
    if (result != audio::kOk)
        g.failure = g.driver->GetErrorMessage();
    return result;
}

// Tells the user why driver `index` could not be opened, started or kept: the driver's own
// words, else a sentence naming it; the box's caption is the driver's name. Once per failure:
// nothing when that failure has been reported already.
void ReportDriverFailure(int index, const CString& reason, bool shown)
{
    if (shown)
        return;
    const CString name = DriverCaption(index);
    const CString text =
        reason.IsEmpty() ? FormatString("The audio driver \"%s\" could not be opened.", name.c_str()) : reason;
    ShowMessageBox(text, MB_OK | MB_ICONERROR, name);
}

// GUI thread: the reset request of opening `generation`, whose driver was closed before the
// request was taken up. Its failure is said (once, captioned with that driver's name) and
// nothing else is done: what plays now is what the user chose since.
void SayUnsaidFailure(int generation)
{
    const auto it = std::find_if(g.unsaid.begin(), g.unsaid.end(),
                                 [generation](const HostState::UnsaidFailure& f) { return f.generation == generation; });
    if (it == g.unsaid.end())
        return;
    const HostState::UnsaidFailure failure = *it;
    g.unsaid.erase(it);
    // An unattended run's own watch has said why its driver stopped.
    if (!IsUnattended())
        ShowMessageBox(failure.reason, MB_OK | MB_ICONERROR, failure.caption);
}

// GUI thread, posted by a reset request: the same driver is stopped, released, opened and
// started again, keeping the channel masks and the engine callback. A driver that stopped for
// good (its device has gone, its file refused the render: it says why) is not opened again,
// and neither is one that fails to reopen: the owner's audio stops and gives up its driver
// rows, so that nothing counts as open and choosing the driver again tries again; the device
// that played before the driver was chosen plays again (ticked), and the user hears why, once.
// An unattended run's own watch reads why the driver stopped and ends the run: the driver is
// left as it is for it. A request whose driver was closed before it is taken up (another
// device chosen meanwhile) changes nothing; only its failure is said.
void AsioResetDriver(int generation)
{
    // (The host opens and closes drivers on the GUI thread alone: this thread reads its state
    // without the lock.)
    if (!g.started || !g.loaded || generation != g.generation.load()) {
        SayUnsaidFailure(generation);
        return;
    }
    CString reason;
    bool shown = false;
    int index = -1;
    {
        CEngineLockGuard lock;
        // Taken up: the close below keeps nothing of it to say again.
        g.resetTaken = generation;
        const bool wasRunning = g.running;
        index = g.driverIndex;
        reason = g.driver->GetErrorMessage();
        if (!reason.IsEmpty() && IsUnattended())
            return;
        if (reason.IsEmpty()) {
            if (AsioOpenAndStart(index) == audio::kOk) {
                StartSamplePosition();
                g.running = wasRunning;
                return;
            }
            reason = g.failure;
            shown = g.failureShown;
        }
        if (CSynth* owner = g_asioEngine.load())
            owner->StopAsioOutput(true);
        AsioShutdown();
    }
    // What played before plays while the box is open (a second failure there has its own box).
    if (CSynth* owner = g_asioEngine.load())
        owner->PlayDeviceBefore();
    ReportDriverFailure(index, reason, shown);
}

void CopyChannelName(bool isInput, int channel, char* buffer)
{
    if (!g.driver)
        return;
    audio::ChannelInfo info{};
    info.channel = channel;
    info.isInput = isInput ? 1 : 0;
    if (g.driver->GetChannelInfo(&info) != audio::kOk)
        return;
    info.name[sizeof info.name - 1] = 0;
    std::memcpy(buffer, info.name, sizeof info.name);
}

CString ChannelName(bool isInput, int channel)
{
    char name[32] = {};
    CopyChannelName(isInput, channel, name);
    return CString(name);
}

}  // namespace

// ----- driver list -----

void AsioListDrivers(CStringArray& names)
{
    names.RemoveAll();
    const int count = AsioDriverCommand(7, 0, 0);
    for (int i = 0; i < count; ++i) {
        char name[kNameBufferSize];
        AsioDriverCommand(8, i, intptr_t(name));
        names.Add(name);
    }
}

void AsioInstallDrivers(std::vector<audio::DriverEntry> drivers)
{
    AsioShutdown();
    AsioStop();
    delete g_driverList;
    g_driverList = new CAsioDriverList(std::move(drivers));
}

std::unique_ptr<audio::Driver> AsioMakeDriver(int index)
{
    return DriverList().MakeDriver(index);
}

// ----- engine start and stop -----

bool AsioStartEngine(int driverIndex, int inputCount, int outputCount, void* window)
{
    if (g.started)
        return true;
    AsioDriverCommand(15, intptr_t(MaskForCount(inputCount)), intptr_t(MaskForCount(outputCount)));
    if (AsioDriverCommand(1, driverIndex, 0) != audio::kOk) {
        // Not opened, or opened and not started: the driver is given up and the host stays
        // without one, so that the next start tries again. Counting it as started would
        // leave the user with a player that looks as if it plays and is silent.
        AsioStop();
        EndAudioThread();
        ReportDriverFailure(driverIndex, g.failure, g.failureShown);
        return false;
    }
    AsioDriverCommand(0, intptr_t(&CSynth::ProcessAsio), intptr_t(window));
    AsioDriverCommand(3, 0, 0);
    g.started = true;
    return true;
}

void AsioShutdown()
{
    if (!g.started)
        return;
    g.running = false;
    AsioStop();
    g.started = false;
}

void AsioSelectEngine(CSynth* engine)
{
    if (engine == g_asioEngine)
        return;
    if (!g_asioEngine) {
        // Selecting a row of its ASIO component has started the driver already, as a load's
        // device wiring does: starting it again would close it and open it anew (a JACK
        // client's whole start).
        if (!engine->PlaysAsio())
            engine->UseAsio(true);
        g_asioEngine = engine;
    } else if (!engine) {
        AsioShutdown();
        g_asioEngine = nullptr;
    } else {
        g_asioEngine.load()->StopAsioOutput(false);
        if (engine->HasAsioComponent())
            engine->UseAsio(true);
        g_asioEngine = engine;
    }
}

void AsioReleaseEngine(CSynth* engine)
{
    if (!engine || engine != g_asioEngine)
        return;
    AsioShutdown();
    g_asioEngine = nullptr;
}

void AsioSetProcessCallback(AsioProcessCallback callback)
{
    g.processCallback = callback;
}

// ----- the open driver -----

int AsioGetInputCount()
{
    return g.driver ? g.driverInputs : 0;
}

int AsioGetOutputCount()
{
    return g.driver ? g.driverOutputs : 0;
}

CString AsioGetInputName(int channel)
{
    return ChannelName(true, channel);
}

CString AsioGetOutputName(int channel)
{
    return ChannelName(false, channel);
}

void AsioControlPanel()
{
    if (!g.driver) {
        ShowMessageBox("No driver open", MB_OK, "ASIO Panel");
        return;
    }
    g.driver->ControlPanel();
    double rate = 0.0;
    if (g.driver->GetSampleRate(&rate) == audio::kOk)
        g.sampleRate = rate;
}

double AsioGetSampleRate() { return g.sampleRate.load(); }
int AsioGetBufferSize() { return g.bufferSize.load(); }
int AsioGetBlockFrames() { return g.buffersReady ? g.blockFrames : 0; }
int AsioGetMinBufferSize() { return g.minSize.load(); }
int AsioGetMaxBufferSize() { return g.maxSize.load(); }
int AsioGetBufferGranularity() { return g.granularity.load(); }

audio::Driver* AsioGetOpenDriver()
{
    return g.driver;
}

int AsioGetDriverIndex()
{
    return g.started && g.loaded ? g.driverIndex : -1;
}

int IntPower(int base, int exponent)
{
    if (exponent < 0) {
        const int power = IntPower(base, -exponent);
        return power == 0 ? 0 : 1 / power;   // (a power that wrapped to 0 gives 0, not a fault)
    }
    uint32_t result = 1, factor = uint32_t(base);
    for (unsigned e = unsigned(exponent); e; e >>= 1) {
        if (e & 1)
            result *= factor;
        factor *= factor;
    }
    return int(result);
}

int AsioDriverCommand(int command, intptr_t a, intptr_t b)
{
    switch (command) {
    case 0:
        g.processCallback = reinterpret_cast<AsioProcessCallback>(a);
        g.window = reinterpret_cast<void*>(b);
        return 0;
    case 1:
        return AsioOpenAndStart(int(a));
    case 2:
        if (g.loaded) {
            g.running = false;
            AsioStop();
        }
        return 0;
    case 3:
        StartSamplePosition();
        g.running = true;
        return 0;
    case 4:
        g.running = false;
        return 0;
    case 5:
        AsioStop();
        g.started = false;
        EndAudioThread();
        delete g_driverList;
        g_driverList = nullptr;
        return 0;
    case 6:
        AsioControlPanel();
        return 0;
    case 7:
        return DriverList().Count();
    case 8: {
        char* buffer = reinterpret_cast<char*>(b);
        if (DriverList().GetDriverName(int(a), buffer, kNameBufferSize) == kAsioDriverNotFound) {
            std::strcpy(buffer, "Out Of Range");
            return -1;
        }
        return 0;
    }
    case 9:
        if (a != 0) {
            g.bufferSize = int(a);
            return 0;
        }
        switch (b) {
        case 0: return g.bufferSize;
        case 1: return g.minSize;
        case 2: return g.maxSize;
        case 3: return g.granularity;
        default: return 0;
        }
    case 10:
        if (a != 0) {
            g.sampleRate = double(a);
            if (g.driver) {
                g.driver->SetSampleRate(double(a));
                double rate = 0.0;
                if (g.driver->GetSampleRate(&rate) == audio::kOk)
                    g.sampleRate = rate;
            }
        } else {
            *reinterpret_cast<float*>(b) = float(g.sampleRate.load());
        }
        return 0;
    case 13: {
        int* inputs = reinterpret_cast<int*>(a);
        int* outputs = reinterpret_cast<int*>(b);
        if (!g.driver) {
            *inputs = *outputs = 0;
            return -1;
        }
        *inputs = g.driverInputs;
        *outputs = g.driverOutputs;
        return 0;
    }
    case 14:
        CopyChannelName(false, int(a), reinterpret_cast<char*>(b));
        return 0;
    case 15:
        g.inputMask = DWORD(a);
        g.outputMask = DWORD(b);
        RecountChannels();
        return 0;
    case 16:
        CopyChannelName(true, int(a), reinterpret_cast<char*>(b));
        return 0;
    default:
        return 0;
    }
}

// ----- the driver's callbacks -----

void AsioBufferSwitch(int halfIndex, bool directProcess)
{
    if (directProcess) {
        AsioProcessBuffer(halfIndex);
        return;
    }
    // One pending signal at most: a second switch before the thread wakes replaces the half.
    g.storedHalf = halfIndex;
    g.wakeEvent.Set();
}

audio::TimeInfo* AsioBufferSwitchTimeInfo(audio::TimeInfo*, int halfIndex, bool directProcess)
{
    AsioBufferSwitch(halfIndex, directProcess);
    return nullptr;
}

void AsioSampleRateChanged(double sampleRate)
{
    CSynth::AllSampleRateChanged(sampleRate);
}

int AsioMessage(int selector, int value, void*, double*)
{
    switch (selector) {
    case audio::kSelectorSupported:
        return value == audio::kEngineVersion || value == audio::kResetRequest || value == audio::kResyncRequest ||
                       value == audio::kLatenciesChanged || value == audio::kSupportsTimeInfo
                   ? 1
                   : 0;
    case audio::kEngineVersion:
        return 2;
    case audio::kResetRequest: {
        // The driver cannot go on as it is (its server changed the block size or went away):
        // the GUI thread reopens it, which fails cleanly when the device is gone.
        const int generation = g.generation.load();
        g.resetAsked = generation;
        PostToGui([generation] { AsioResetDriver(generation); });
        return 1;
    }
    case audio::kResyncRequest:
    case audio::kLatenciesChanged:
    case audio::kSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}

namespace {

// At exit a driver still running is stopped and released as by a shutdown, so that a JACK
// client leaves its server cleanly and an output file gets its final header; the audio thread
// ends before the state it uses goes (this object goes before the state).
struct ExitTeardown {
    ~ExitTeardown()
    {
        g.running = false;
        AsioStop();
        EndAudioThread();
    }
} g_exitTeardown;

}  // namespace
