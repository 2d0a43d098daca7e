#include "engine/Synth.h"

#include <algorithm>
#include <cstring>

#include "code/Assembler.h"
#include "model/lists/DeviceList.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "engine/AsioDeviceFace.h"
#include "engine/AsioHost.h"
#include "engine/DirectSoundStream.h"
#include "engine/EngineLock.h"
#include "engine/OutputCompile.h"
#include "engine/SoundProcess.h"
#include "engine/Workers.h"

std::atomic<int> g_audioDevice{AUDIO_NONE};
std::atomic<CAsioOutFace*> g_asioOut{nullptr};
std::atomic<CAsioInFace*> g_asioIn{nullptr};
CArrayT<CSynth*> g_engines;

short GetFileVersion()
{
    return 80;
}

double GetSampleRate()
{
    if (g_audioDevice == AUDIO_ASIO) {
        // A host started without a driver has no rate yet (0.0).
        const double rate = AsioGetSampleRate();
        if (rate > 0.0)
            return rate;
    }
    return 44100.0;
}

int GetAsioBufferSize() { return g_audioDevice == AUDIO_ASIO ? AsioGetBufferSize() : 0; }
int GetAsioMinBufferSize() { return g_audioDevice == AUDIO_ASIO ? AsioGetMinBufferSize() : 0; }
int GetAsioMaxBufferSize() { return g_audioDevice == AUDIO_ASIO ? AsioGetMaxBufferSize() : 0; }
int GetAsioBufferGranularity() { return g_audioDevice == AUDIO_ASIO ? AsioGetBufferGranularity() : 0; }

namespace {

template <class T>
void AddUnlessPresent(std::vector<T>& v, T item)
{
    if (std::find(v.begin(), v.end(), item) == v.end())
        v.push_back(item);
}

template <class T>
void RemoveEvery(std::vector<T>& v, T item)
{
    v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

template <class T>
bool RemoveFirst(std::vector<T>& v, T item)
{
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end())
        return false;
    v.erase(it);
    return true;
}

// The registries whose add appends and whose remove takes every occurrence, both refusing
// a null pointer.
bool AddNonNull(CArrayT<CInstCustom*>& list, CInstCustom* component)
{
    if (!component)
        return false;
    list.Add(component);
    return true;
}

bool RemoveNonNull(CArrayT<CInstCustom*>& list, CInstCustom* component)
{
    if (!component)
        return false;
    RemoveEvery(list.Vector(), component);
    return true;
}

// Engine lock held, ASIO running: the ASIO entry forgets its components, the host shuts
// down (the block in progress finishes first) and no audio device runs.
void StopAsioNoLock()
{
    CHECK_ENGINE_LOCK_HELD();
    g_asioIn = nullptr;
    g_asioOut = nullptr;
    AsioShutdown();
    g_audioDevice = AUDIO_NONE;
}

// The device list of an output device component (the Direct Sound Out's rows); null without
// the component.
CInstDeviceList* DeviceListOf(COutputDeviceCode* output)
{
    return output ? dynamic_cast<CInstDeviceList*>(output->GetComponent()) : nullptr;
}

// Load in percent of a block's duration from two counter readings.
float LoadPercent(long long start, long long end, double blockSeconds)
{
    return float(double(end - start) / double(HighResFrequency()) / blockSeconds * 100.0);
}

}  // namespace

// ----- construction and destruction -----

CSynth::CSynth() : m_workerGate(std::make_shared<CWorkerGate>())
{
    g_hasSse2 = ProcessorHasSse2() ? 1 : 0;
    InitTables();
    // A table word in assembler text asks the engine for its table when it is met.
    SetAsmTableRequest(&CSynth::RequestTable);
    m_pOwnSoundProcess = new CSoundProcess(this);
    // Arena code buffers are read/write/execute and hold the return instruction until the
    // first build writes them.
    m_pSampleRoutine = static_cast<BYTE*>(ArenaAllocCode(size_t(m_routineBufferSize)));
    m_pInitRoutine = static_cast<BYTE*>(ArenaAllocCode(size_t(m_routineBufferSize)));
    if (!m_pSampleRoutine || !m_pInitRoutine)
        ShowMessageBox("CSynth::CSynth> routine buffer==NULL");
    CreateRootModule();
    g_engines.Add(this);
    m_cpuLoad = -1.0f;
    if (gui::App::IsStarted()) {
        m_housekeepingTarget = std::make_shared<std::atomic<CSynth*>>(this);
        std::shared_ptr<std::atomic<CSynth*>> target = m_housekeepingTarget;
        m_housekeepingTimer = gui::SetThreadTimer(kHousekeepingMs, [target](UINT_PTR) {
            if (CSynth* engine = target->load())
                engine->RunAudioHousekeeping();
        });
    }
}

void CSynth::CreateRootModule()
{
    m_pRootModule = new CInstModule(this, nullptr, nullptr, 10, 10);
    m_pCurrentModule = m_pRootModule;
    Compile(true);  // nothing while no output device is active
}

CSynth::~CSynth()
{
    if (m_housekeepingTarget) {
        m_housekeepingTarget->store(nullptr);
        gui::KillThreadTimer(m_housekeepingTimer);
    }
    // No worker may run a chain through the design while it goes down: they end first, and
    // those asleep wake rather than have the close wait out their time.
    m_closing = true;
    m_workerGate->CloseAndWait();
    // The pairings go first, before anything goes down.
    UnlinkWireless();
    ResetPolySources();
    {
        // Processes still listed would keep a pointer to this engine after it is gone: they
        // go now, while their listeners still exist. Each is taken out of the list first, so
        // the loop ends whatever its Delete does.
        CEngineLockGuard lock;
        while (!m_soundProcesses.IsEmpty()) {
            CSoundProcess* process = m_soundProcesses[0];
            RemoveSoundProcess(process);
            process->Delete(nullptr);
        }
    }

    RemoveEvery(g_engines.Vector(), this);
    if (g_engines.IsEmpty() && m_pRootModule)
        m_pRootModule->FreeSharedData();  // the last engine frees the code classes share

    EngineLock();
    // The ASIO host and the DirectSound stream stop when this engine owns them.
    AsioReleaseEngine(this);
    CDXLMain::ReleaseEngine(this);
    if (m_pOwnSoundProcess) {
        m_pOwnSoundProcess->Delete(nullptr);
        m_pOwnSoundProcess = nullptr;
    }
    ArenaFree(m_pSampleRoutine);
    ArenaFree(m_pInitRoutine);
    m_pSampleRoutine = nullptr;
    m_pInitRoutine = nullptr;
    delete m_pRootModule;
    m_pRootModule = nullptr;
    m_pCurrentModule = nullptr;
    m_pModuleUnderMouse = nullptr;
    // Transmitters outside the design (a panel module its caller still holds) are still
    // listed: they must not reach back into this engine when they go.
    for (CInstWirelessOut* transmitter : m_wirelessOuts.Vector())
        transmitter->ForgetEngine();
    m_wirelessOuts.RemoveAll();
    EngineUnlock();
}

// ----- registries -----

void CSynth::AddPolySource(CInstCustom* component) { AddUnlessPresent(m_polySources.Vector(), component); }
void CSynth::RemovePolySource(CInstCustom* component) { RemoveEvery(m_polySources.Vector(), component); }
void CSynth::RemovePolySink(CInstCustom* component) { RemoveEvery(m_polySinks.Vector(), component); }

void CSynth::AddKeyDownComponent(CInstCustom* component) { AddUnlessPresent(m_keyDownComponents.Vector(), component); }
void CSynth::RemoveKeyDownComponent(CInstCustom* component) { RemoveEvery(m_keyDownComponents.Vector(), component); }
void CSynth::AddKeyUpComponent(CInstCustom* component) { AddUnlessPresent(m_keyUpComponents.Vector(), component); }
void CSynth::RemoveKeyUpComponent(CInstCustom* component) { RemoveEvery(m_keyUpComponents.Vector(), component); }

void CSynth::AddMonoToFloat(CInstCustom* component) { AddUnlessPresent(m_monoToFloats.Vector(), component); }
void CSynth::RemoveMonoToFloat(CInstCustom* component) { RemoveEvery(m_monoToFloats.Vector(), component); }
void CSynth::AddMonoToGraph(CInstCustom* component) { AddUnlessPresent(m_monoToGraphs.Vector(), component); }
void CSynth::RemoveMonoToGraph(CInstCustom* component) { RemoveEvery(m_monoToGraphs.Vector(), component); }

void CSynth::AddDebugComponent(CInstCustom* component)
{
    AddUnlessPresent(m_debugComponents.Vector(), component);
    m_debugPresent = 1;
}

void CSynth::RemoveDebugComponent(CInstCustom* component)
{
    RemoveEvery(m_debugComponents.Vector(), component);
    if (m_debugComponents.IsEmpty())
        m_debugPresent = 0;
}

void CSynth::AddSoundProcess(CSoundProcess* process)
{
    CEngineLockGuard lock;
    m_soundProcesses.Add(process);
    // The audio thread's walk copies the list into this room; it grows here, never there.
    m_advanceWalk.reserve(m_soundProcesses.Vector().capacity());
}

void CSynth::RemoveSoundProcess(CSoundProcess* process)
{
    CEngineLockGuard lock;
    RemoveEvery(m_soundProcesses.Vector(), process);
}

void CSynth::RemovePolyDisplay(CInstCustom* component)
{
    CEngineLockGuard lock;
    RemoveEvery(m_polyDisplays.Vector(), component);
}

void CSynth::AddVstPlugin(CInstCustom* component)
{
    CEngineLockGuard lock;
    m_vstPlugins.Add(component);
    // The audio thread's pass copies the list into this room; it grows here, never there.
    m_vstWalk.reserve(m_vstPlugins.Vector().capacity());
}

void CSynth::RemoveVstPlugin(CInstCustom* component)
{
    CEngineLockGuard lock;
    RemoveEvery(m_vstPlugins.Vector(), component);
}

void CSynth::AddVstInput(CInstCustom* component) { m_vstInputs.push_back(component); }

bool CSynth::RemoveVstInput(CInstCustom* component)
{
    CEngineLockGuard lock;
    return RemoveFirst(m_vstInputs, component);
}

void CSynth::AddMonoOut(CInstCustom* component) { m_monoOuts.push_back(component); }

bool CSynth::RemoveMonoOut(CInstCustom* component)
{
    CEngineLockGuard lock;
    return RemoveFirst(m_monoOuts, component);
}

bool CSynth::AddTrackedComponent(CInstCustom* component) { return AddNonNull(m_trackedComponents, component); }
bool CSynth::RemoveTrackedComponent(CInstCustom* component) { return RemoveNonNull(m_trackedComponents, component); }
bool CSynth::AddSamplePosition(CInstCustom* component) { return AddNonNull(m_samplePositions, component); }
bool CSynth::RemoveSamplePosition(CInstCustom* component) { return RemoveNonNull(m_samplePositions, component); }
bool CSynth::AddSampleRateListener(CInstCustom* component) { return AddNonNull(m_sampleRateListeners, component); }
bool CSynth::RemoveSampleRateListener(CInstCustom* component) { return RemoveNonNull(m_sampleRateListeners, component); }
bool CSynth::AddPresetManager(CInstCustom* component) { return AddNonNull(m_presetManagers, component); }
bool CSynth::RemovePresetManager(CInstCustom* component) { return RemoveNonNull(m_presetManagers, component); }

// ----- sound processes -----

CSoundProcess* CSynth::GetMainSoundProcess()
{
    // The active output device component's process comes first (ASIO Out while AUDIO_ASIO,
    // Direct Sound Out while AUDIO_DIRECTSOUND, each only with a selected row); otherwise the
    // engine's own process carries the mono code.
    if (COutputDeviceCode* output = GetActiveOutput()) {
        if (output->GetSoundProcess())
            return output->GetSoundProcess();
    }
    return m_pOwnSoundProcess;
}

void CSynth::AdvanceSoundProcesses(int frames)
{
    CEngineLockGuard lock;
    std::vector<CSoundProcess*>& walk = m_advanceWalk;
    walk.clear();
    for (CSoundProcess* process : m_soundProcesses) {
        if (std::find(walk.begin(), walk.end(), process) == walk.end())
            walk.push_back(process);
    }
    // Lanes first, for every process; the ones whose four lanes are free stay in the walk.
    size_t ended = 0;
    for (size_t k = 0; k < walk.size(); ++k) {
        if (walk[k]->AdvanceLanes(frames))
            walk[ended++] = walk[k];
    }
    walk.resize(ended);
    if (IsRealtimeAudioThread()) {
        // The GUI thread deletes them (DeleteEndedProcesses).
        if (!walk.empty())
            m_processesEnded.store(true, std::memory_order_release);
        walk.clear();
        return;
    }
    // Then the deletions. A listener told about one may delete, reset or restart another
    // that ended in this block: only a process still listed (so still alive) whose lanes are
    // still all free is deleted. Indexed, because a listener that starts a lane elsewhere
    // may grow this vector's room.
    for (size_t k = 0; k < walk.size(); ++k) {
        CSoundProcess* process = walk[k];
        if (m_soundProcesses.Find(process) >= 0 && process->AllLanesFree())
            process->Delete(nullptr);
    }
    walk.clear();
}

int CSynth::DeleteEndedProcesses()
{
    if (!m_processesEnded.exchange(false, std::memory_order_acquire))
        return 0;
    CEngineLockGuard lock;
    // As AdvanceSoundProcesses deletes: only a process still listed whose lanes are still all
    // free (a note may have started one again meanwhile, or a listener told about one may
    // delete or restart another).
    std::vector<CSoundProcess*> listed = m_soundProcesses.Vector();
    int deleted = 0;
    for (CSoundProcess* process : listed) {
        if (m_soundProcesses.Find(process) >= 0 && process->AllLanesFree()) {
            process->Delete(nullptr);
            ++deleted;
        }
    }
    return deleted;
}

void CSynth::RunAudioHousekeeping()
{
    DeleteEndedProcesses();
    if (m_audioRedraw.exchange(false))
        RequestRedraw(nullptr, false, 0, 0, 0, 0, m_audioRedrawNavigator.exchange(false));
}

void CSynth::ResetPolySources()
{
    // A source that frees its processes may take itself or others out of the registry.
    std::vector<CInstCustom*> sources = m_polySources.Vector();
    for (CInstCustom* source : sources) {
        if (m_polySources.Find(source) >= 0)
            source->FreeProcesses();
    }
}

// ----- the ASIO audio device -----

int CSynth::AsioComponentRow(bool input)
{
    CAsioDeviceFace* component = input ? static_cast<CAsioDeviceFace*>(m_pAsioIn) : m_pAsioOut;
    return component ? component->GetDriverRow() : -1;
}

bool CSynth::HasAsioComponent()
{
    return AsioComponentRow(false) >= 0 || AsioComponentRow(true) >= 0;
}

bool CSynth::PlaysAsio() const
{
    return g_audioDevice == AUDIO_ASIO && AsioGetOpenDriver() &&
           ((m_pAsioOut && g_asioOut.load() == m_pAsioOut) || (m_pAsioIn && g_asioIn.load() == m_pAsioIn));
}

int CSynth::GetAsioDriver()
{
    const int row = AsioComponentRow(false);
    return row >= 0 ? row : AsioComponentRow(true);
}

void CSynth::UseAsio(bool fromInput)
{
    if (!m_pAsioIn && !m_pAsioOut)
        return;
    CEngineLockGuard lock;
    const bool input = fromInput && m_pAsioIn;
    const int row = AsioComponentRow(input);
    if (row < 0) {
        // Nothing chosen: nothing plays.
        StopDirectSoundOutput(true);
        StopAsioOutput(false);
        return;
    }
    // What plays keeps playing until the driver chosen has started: one that cannot be opened
    // (the host says why) leaves the device that played playing, its row selected. The host
    // holds one driver at a time, so a driver that played is stopped for the one chosen and
    // started again when that one fails; a DirectSound stream plays on beside the start.
    const int previous = AsioGetDriverIndex();
    const int streamBefore = g_audioDevice == AUDIO_DIRECTSOUND ? CDXLMain::GetDevice() : -1;
    int started = StartAsioDriver(row) ? row : -1;
    if (started < 0 && previous >= 0 && previous != row && StartAsioDriver(previous))
        started = previous;
    if (started < 0)
        return;
    if (started == row && previous != row) {
        // Another device played until now: it plays again should this driver stop for good.
        m_asioDriverBefore = previous;
        m_directSoundBefore = previous < 0 ? streamBefore : -1;
    }
    if (started != row) {
        // The driver that played again: both components take it back, with its channels.
        if (m_pAsioOut)
            m_pAsioOut->SetDriver(started);
        if (m_pAsioIn)
            m_pAsioIn->SetDriver(started);
    } else if (fromInput) {
        // The other component takes the same driver and its channels.
        if (m_pAsioOut)
            m_pAsioOut->SetDriver(row);
    } else if (m_pAsioIn) {
        m_pAsioIn->SetDriver(row);
    }
}

void CSynth::PlayDeviceBefore()
{
    const int driver = m_asioDriverBefore;
    const int stream = m_directSoundBefore;
    m_asioDriverBefore = m_directSoundBefore = -1;
    // Chosen as the Audio menu chooses a row: the component starts the device, takes its
    // channels and compiles.
    CInstDeviceList* list = nullptr;
    int row = -1;
    if (driver >= 0) {
        // (Not a driver that would play nothing, such as the WAV File driver without an output
        // file: nothing is ticked rather than a device that plays nothing.)
        const std::unique_ptr<audio::Driver> made = AsioMakeDriver(driver);
        if (made && !made->WhyItPlaysNothing().IsEmpty())
            return;
        list = m_pAsioIn ? dynamic_cast<CInstDeviceList*>(m_pAsioIn) : DeviceListOf(m_pAsioOutCode);
        row = driver;
    } else if (stream >= 0) {
        list = m_pDirectSoundOut ? DeviceListOf(m_pDirectSoundOutCode) : nullptr;
        row = stream;
    }
    if (list && row < list->GetRowCount() && !list->IsSelected(row))
        list->ToggleRow(row);
}

bool CSynth::StartAsioDriver(int driverIndex)
{
    if (driverIndex < 0)
        return false;
    CEngineLockGuard lock;
    if (g_audioDevice == AUDIO_ASIO)
        StopAsioNoLock();
    g_asioIn = m_pAsioIn;
    g_asioOut = m_pAsioOut;
    if (!AsioStartEngine(driverIndex, 2, 32, nullptr)) {
        // Not opened (the host has said why): the ASIO components give up their rows, so that
        // no driver shows as in use and choosing one again tries again.
        g_asioIn = nullptr;
        g_asioOut = nullptr;
        if (m_pAsioIn)
            m_pAsioIn->ClearDriverRow();
        if (m_pAsioOut)
            m_pAsioOut->ClearDriverRow();
        return false;
    }
    // A DirectSound stream that played until now goes (its buffers are silent from here on),
    // and its device is no longer in use.
    const bool streamPlayed = g_audioDevice == AUDIO_DIRECTSOUND;
    g_audioDevice = AUDIO_ASIO;
    if (streamPlayed) {
        CDXLMain::StopDirectSound();
        if (CInstDeviceList* list = DeviceListOf(m_pDirectSoundOutCode))
            list->ClearDeviceSelection();
    }
    return true;
}

void CSynth::StopAsioOutput(bool deselect)
{
    if (g_audioDevice != AUDIO_ASIO)
        return;
    CEngineLockGuard lock;
    StopAsioNoLock();
    if (!deselect)
        return;
    if (m_pAsioIn)
        m_pAsioIn->ClearDriverRow();
    if (m_pAsioOut)
        m_pAsioOut->ClearDriverRow();
}

int CSynth::ProcessAsio(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                        int samplePosition)
{
    // Each read once: the GUI thread may clear them (under the engine lock) while the block
    // runs, and the block must work with one pair throughout.
    CAsioOutFace* asioOut = g_asioOut.load(std::memory_order_acquire);
    CAsioInFace* asioIn = g_asioIn.load(std::memory_order_acquire);
    if (!asioOut)
        return 0;
    // Only the device that plays computes: a driver started while a DirectSound stream still
    // plays (a switch in the Audio menu tries the new device first) is silent, and runs
    // neither the plug-in pass nor the meter, which are the playing device's.
    if (g_audioDevice != AUDIO_ASIO) {
        for (int c = 0; c < outputCount; ++c)
            std::fill(outputs[c], outputs[c] + frames, 0.0f);
        return 0;
    }
    // The engine of the ASIO Out is the host's owner.
    CSynth* engine = g_asioEngine.load(std::memory_order_acquire);
    const double blockSeconds = double(frames) / GetSampleRate();
    const long long start = HighResCounter();
    if (engine)
        engine->RunVstPluginPass(frames);
    if (asioIn)
        asioIn->CopyInputs(inputs, outputs, inputCount, outputCount, frames, samplePosition);
    asioOut->ProcessBlock(inputs, outputs, inputCount, outputCount, frames, samplePosition);
    const long long end = HighResCounter();
    if (engine)
        engine->UpdateCpuLoad(LoadPercent(start, end, blockSeconds), float(blockSeconds));
    return 0;
}

void CSynth::PrepareAsioBlocks(int frames)
{
    if (CAsioInFace* asioIn = g_asioIn.load())
        asioIn->PrepareBlocks(frames);
    if (CAsioOutFace* asioOut = g_asioOut.load())
        asioOut->PrepareBlocks(frames);
}

// ----- the DirectSound device -----

bool CSynth::HasDirectSoundDevice()
{
    return GetDirectSoundDevice() >= 0;
}

int CSynth::GetDirectSoundDevice()
{
    CInstDeviceList* list = m_pDirectSoundOut ? DeviceListOf(m_pDirectSoundOutCode) : nullptr;
    return list ? list->GetSelected() : -1;
}

void CSynth::UseDirectSound()
{
    const int row = GetDirectSoundDevice();
    if (row < 0)
        return;
    CEngineLockGuard lock;
    CInstDeviceList* list = DeviceListOf(m_pDirectSoundOutCode);
    if (g_audioDevice == AUDIO_DIRECTSOUND) {
        // One stream at a time: the device that plays stops for the one chosen, and plays
        // again when that one cannot be opened (which has been reported).
        const int previous = CDXLMain::GetDevice();
        CDXLMain::StopDirectSound();
        g_audioDevice = AUDIO_NONE;
        if (CDXLMain::InitDirectSound(row)) {
            g_audioDevice = AUDIO_DIRECTSOUND;
        } else if (previous >= 0 && previous != row && CDXLMain::InitDirectSound(previous)) {
            g_audioDevice = AUDIO_DIRECTSOUND;
            if (list) {
                list->SetSelected(previous);
                list->Redraw();
            }
        } else if (list) {
            list->ClearDeviceSelection();
        }
        return;
    }
    // An ASIO driver or nothing plays: the stream opens beside it, its buffers silent until
    // the switch, so that a device that cannot be opened (reported) leaves the driver playing
    // and its row selected. The Direct Sound Out gives up its row then, so that choosing the
    // device again tries again.
    CDXLMain::StopDirectSound();
    if (!CDXLMain::InitDirectSound(row)) {
        if (list)
            list->ClearDeviceSelection();
        return;
    }
    StopAsioOutput(true);
    g_audioDevice = AUDIO_DIRECTSOUND;
}

void CSynth::StopDirectSoundOutput(bool deselect)
{
    if (g_audioDevice != AUDIO_DIRECTSOUND)
        return;
    CEngineLockGuard lock;
    CDXLMain::StopDirectSound();
    g_audioDevice = AUDIO_NONE;
    if (deselect) {
        if (CInstDeviceList* list = DeviceListOf(m_pDirectSoundOutCode))
            list->ClearDeviceSelection();
    }
}

// ----- the audio entries, the CPU meter and the plug-in pass -----

void CSynth::RaiseSilence()
{
    CEngineLockGuard lock;
    m_silence.fetch_add(1);
}

void CSynth::LowerSilence()
{
    CEngineLockGuard lock;
    // Never below 0: an unmatched lowering must not hold back the next raise.
    int now = m_silence.load();
    while (now > 0 && !m_silence.compare_exchange_weak(now, now - 1)) {
    }
}

void CSynth::ProcessDirectSound(int sampleCount, short* samples)
{
    if (sampleCount <= 0)
        return;
    // Only the device that plays computes: a stream opened while an ASIO driver still plays
    // (a switch in the Audio menu tries the new device first) is silent, and runs neither the
    // plug-in pass nor the meter, which are the playing device's.
    if (IsSilenced() || g_audioDevice != AUDIO_DIRECTSOUND) {
        std::fill(samples, samples + sampleCount, short(0));
        return;
    }
    const int frames = sampleCount / 2;
    const double blockSeconds = double(frames) / GetSampleRate();
    const long long start = HighResCounter();
    RunVstPluginPass(frames);
    {
        // The slot is read under the lock its component clears it with when it goes, so the
        // component cannot be destroyed while the buffer runs into it.
        CEngineLockGuard lock;
        COutputDeviceCode* output = m_pDirectSoundOutCode;
        // (Read again under the lock: a switch away may have come meanwhile.)
        if (output && g_audioDevice == AUDIO_DIRECTSOUND && m_pSampleRoutine && m_pInitRoutine)
            output->ProcessDirectSoundBlock(sampleCount, samples);
        else
            std::fill(samples, samples + sampleCount, short(0));
    }
    const long long end = HighResCounter();
    UpdateCpuLoad(LoadPercent(start, end, blockSeconds), float(blockSeconds));
}

void CSynth::UpdateCpuLoad(float load, float blockSeconds)
{
    if (load == 0.0f && blockSeconds == 0.0f) {
        m_cpuLoad = -1.0f;
        m_cpuAverage = 0.0f;
        m_cpuAccumulated = 0.0f;
        m_cpuBlockCount = 0;
        return;
    }
    int count = m_cpuBlockCount;
    // The first block of a window enters as 0.
    float average = count == 0 ? 0.0f : (float(count) * m_cpuAverage + load) / float(count + 1);
    float accumulated = m_cpuAccumulated + blockSeconds;
    ++count;
    if (accumulated >= 0.5f) {
        m_cpuLoad = average;
        average = 0.0f;
        accumulated = 0.0f;
        count = 0;
    }
    m_cpuAverage = average;
    m_cpuAccumulated = accumulated;
    m_cpuBlockCount = count;
}

void CSynth::RunVstPluginPass(int frames)
{
    CEngineLockGuard lock;
    if (m_vstPlugins.IsEmpty())
        return;
    // Within the room AddVstPlugin reserved. Indexed: a component that registers during the
    // walk may move the copy's room.
    m_vstWalk.assign(m_vstPlugins.Vector().begin(), m_vstPlugins.Vector().end());
    for (size_t k = 0; k < m_vstWalk.size(); ++k) {
        CInstCustom* component = m_vstWalk[k];
        if (m_vstPlugins.Find(component) >= 0)
            component->ProcessBlock(frames);
        if (m_vstPlugins.Find(component) >= 0)
            component->EditIdle();
    }
    m_vstWalk.clear();
}
