// CSynth: the engine, one per document, and the process-wide audio-device state.
//
// Every component below a top module reaches its engine through CInstCustom::GetTopLevel.
// The engine owns the root module of the design (and through it the whole design), its own
// sound process (the data block of mono code while no output device with a process of its
// own is active), its two routine buffers and the document's bitmap store. It keeps the
// call-id counter of the link protocol, the counters and flags through which components and
// the window coordinate evaluation, compiles and redraws, the registries through which
// components of particular kinds are found, the slots of the single-per-engine device
// components and the list of active sound processes.
//
// Registries hold pointers they do not own: a component adds itself when it is created or
// connected and removes itself when it is disconnected or destroyed. "Unless present" adds
// append only a pointer the registry does not hold yet; removes take every occurrence and
// ignore an absent pointer, unless they say otherwise.
//
// Threads: the GUI thread constructs and destroys the engine and changes the registries
// without the engine lock, except where an operation says it takes it (the lists that the
// audio path or running code reads). The call-id counter and the fan-out depth are taken and
// changed by the GUI thread, the MIDI input callback and worker threads without the lock, so
// both are atomic. The closing flag is written once by the destructor and read by every
// thread that sends triggers. The CPU meter is written by the audio thread and read by the
// window's timer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "code/CpuFeatures.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "engine/BitmapStore.h"
#include "engine/RedrawPost.h"

namespace gdip {
class Region;
}
class CDocument;
class CAsioInFace;
class CAsioOutFace;
class CInstCustom;
class CInstDirectSoundOut;
class CInstMidiIn;
class CInstMidiOut;
class CInstModule;
class CInstWirelessOut;
class COutputDeviceCode;
class CSchematicWndFace;
class CSoundProcess;
class CWorkerGate;
namespace gui {
class Window;
}

// The format version in which every document, module, schematic, component and link record
// is written, and which readers are handed when they read a stream of this program.
short GetFileVersion();

// ----- process-wide audio-device state -----

// Which audio device drives the engines. Changed only by the engine's device switching and
// stop operations (GUI thread); a switch always passes through AUDIO_NONE. Atomic: the audio
// threads read it (GetSampleRate, the entries) without the engine lock.
enum { AUDIO_NONE = 0, AUDIO_DIRECTSOUND = 1, AUDIO_ASIO = 2 };
extern std::atomic<int> g_audioDevice;
// The ASIO Out and ASIO In components that the ASIO entry processes (null when none).
// Changed on the GUI thread under the engine lock; the ASIO entry reads each once per block,
// without the lock.
extern std::atomic<CAsioOutFace*> g_asioOut;
extern std::atomic<CAsioInFace*> g_asioIn;

class CSynth;
// Every engine, in order of construction (GUI thread only).
extern CArrayT<CSynth*> g_engines;

// The sample rate in Hz that components compute with: the ASIO host's rate while
// g_audioDevice is AUDIO_ASIO (44100.0 too while the host has read no rate from a driver:
// components divide by it), else 44100.0. Any thread.
double GetSampleRate();
// The ASIO host's current, minimum and maximum buffer size and granularity in frames while
// g_audioDevice is AUDIO_ASIO, else 0. Any thread.
int GetAsioBufferSize();
int GetAsioMinBufferSize();
int GetAsioMaxBufferSize();
int GetAsioBufferGranularity();

class CSynth : public CObject {
public:
    // Builds the note, sine and cosine tables (once per process), the engine's own sound
    // process, its two routine buffers and the root module; then joins g_engines.
    CSynth();
    // Sets the closing flag first, so that no trigger sent while the design goes down stores
    // new values into cells that running code reads, and closes the worker gate: sleeping
    // workers wake and every worker ends, firing nothing further, before anything goes down.
    // Then frees the poly sources' processes, then
    // under the engine lock the own process, the routine buffers and the whole design.
    ~CSynth() override;
    CSynth(const CSynth&) = delete;
    CSynth& operator=(const CSynth&) = delete;

    // A fresh call id: the counter's value, then the counter advances (one atomic step, so
    // ids taken on different threads never repeat).
    int NewCallId() { return m_callId.fetch_add(1); }

    // ----- registries (GUI thread; "lock" marks those that take the engine lock) -----

    // Poly sources (MIDI to Poly, Voices to Poly, Impulse): unless present / every occurrence.
    void AddPolySource(CInstCustom* component);
    void RemovePolySource(CInstCustom* component);
    // Poly sinks (Poly to Mono) append themselves to m_polySinks; every occurrence.
    void RemovePolySink(CInstCustom* component);
    // Key Down and Key Up components: unless present / every occurrence.
    void AddKeyDownComponent(CInstCustom* component);
    void RemoveKeyDownComponent(CInstCustom* component);
    void AddKeyUpComponent(CInstCustom* component);
    void RemoveKeyUpComponent(CInstCustom* component);
    // Stream monitors compiled into the output routines: unless present / every occurrence.
    void AddMonoToFloat(CInstCustom* component);
    void RemoveMonoToFloat(CInstCustom* component);
    void AddMonoToGraph(CInstCustom* component);
    void RemoveMonoToGraph(CInstCustom* component);
    // Debug components: unless present, then the debug-present byte is 1 / every occurrence,
    // then the byte is 0 once the array is empty.
    void AddDebugComponent(CInstCustom* component);
    void RemoveDebugComponent(CInstCustom* component);
    // Active sound processes (lock): append without a presence test / every occurrence.
    void AddSoundProcess(CSoundProcess* process);
    void RemoveSoundProcess(CSoundProcess* process);
    // Poly Display components (lock): every occurrence.
    void RemovePolyDisplay(CInstCustom* component);
    // VST plug-in components (lock): append / every occurrence.
    void AddVstPlugin(CInstCustom* component);
    void RemoveVstPlugin(CInstCustom* component);
    // VST input and Mono Out components: append / (lock) the first occurrence, answering
    // whether one was removed.
    void AddVstInput(CInstCustom* component);
    bool RemoveVstInput(CInstCustom* component);
    void AddMonoOut(CInstCustom* component);
    bool RemoveMonoOut(CInstCustom* component);
    // Tracked components (those a Module must tell to unregister when it is taken out of its
    // schematic), Sample Position components, sample-rate listeners and Preset Managers:
    // append / every occurrence; both answer false and do nothing for a null pointer.
    bool AddTrackedComponent(CInstCustom* component);
    bool RemoveTrackedComponent(CInstCustom* component);
    bool AddSamplePosition(CInstCustom* component);
    bool RemoveSamplePosition(CInstCustom* component);
    bool AddSampleRateListener(CInstCustom* component);
    bool RemoveSampleRateListener(CInstCustom* component);
    bool AddPresetManager(CInstCustom* component);
    bool RemovePresetManager(CInstCustom* component);

    // ----- sound processes -----

    // The process whose data block holds the mono code: the active output device
    // component's process while one is active, else the engine's own.
    CSoundProcess* GetMainSoundProcess();
    // Audio thread, after each block has run (engine lock taken here): advances every listed
    // process once, in list order, then deletes those whose four lanes are all free. The
    // walk runs over a copy without duplicates, so a process listed several times is
    // advanced once and deleted once, and a deletion never makes the walk skip a process.
    // Allocates nothing: the copy's room is reserved when processes are listed.
    //
    // On a real-time audio thread (IsRealtimeAudioThread) the deletions are left to the GUI
    // thread: deleting a process frees its data block, its lane items and its value-tap cells,
    // tells its listeners and takes the value taps' lock, none of which a real-time thread
    // may do. The ended processes stay listed, silent (every lane is inactive), and say so
    // with a flag; DeleteEndedProcesses, on the GUI thread's housekeeping timer, deletes them.
    // A note that comes first may start one of their free lanes again instead.
    void AdvanceSoundProcesses(int frames);
    // GUI thread (any thread but a real-time audio thread): deletes the listed processes whose
    // four lanes are all free, once a real-time block has found such a process. Cheap when
    // there is none (one atomic exchange). Answers how many it deleted.
    int DeleteEndedProcesses();
    // GUI thread, on the housekeeping timer the engine keeps while the toolkit runs: what a
    // real-time audio thread left to it (DeleteEndedProcesses, and the redraw it marked).
    void RunAudioHousekeeping();
    // How often the GUI thread does it, in milliseconds: an ended voice costs its code until
    // then.
    static constexpr UINT kHousekeepingMs = 25;
    // Every poly source frees the sound processes it made (FreeProcesses), in registry order.
    void ResetPolySources();

    // ----- code build -----
    //
    // GUI thread, or the thread that delivers a relink; every build takes the engine lock.
    // Every build uses the call-id counter's current value as its pass id, so that each
    // component answers each compile request once, and advances the counter by one when it
    // ends. The active output device component (ASIO Out while g_audioDevice is AUDIO_ASIO,
    // Direct Sound Out while it is AUDIO_DIRECTSOUND, each only with a device row selected)
    // builds the routines the audio path runs; without one there is no code.

    // Builds when an output device component is active and compiling is not suppressed.
    void Compile(bool resetSources);
    // The build (only through Compile): resets the main sound process, with resetSources has
    // the poly sources free their processes, lays out the poly sections, has the active
    // output compile its routines and the poly sources compile their voice code.
    void RebuildCode(bool resetSources);
    // Layout of the poly sections (inside RebuildCode, engine lock held): every poly sink lays
    // out its section from one shared cursor, starting at the first data offset; answers the
    // cursor after the last, the data size a process running every section needs.
    int AllocateSections(int passId);
    // Deletes (with their listeners told) the listed sound processes whose data block is
    // smaller than dataSize: section code laid out for a larger block must not run on them.
    // Takes the engine lock (the rebuild holds it already).
    void FreeSoundProcessesSmallerThan(int dataSize);
    // After edits: nothing while recompiling is suppressed; otherwise under the engine lock a
    // compile (with compile, while an audio device runs) and, with reevaluate, AfterCompile
    // of every non-module component of the current module and Evaluate of every Preset
    // Manager inside one raised redraw freeze. relinkWireless asks for the wireless links
    // to be relinked first.
    void Recompile(bool compile, bool relinkWireless, bool reevaluate);
    // The engine's own routines (buffers m_pSampleRoutine and m_pInitRoutine) from input 0 of
    // every Mono Out and the stream monitors, once per pass id; the player never runs them.
    void BuildMainCode(int passId);
    // The stream monitors (Mono to Float, Mono to Graph) take part in the output compile:
    // each walks its registry in order and sends the request with output index 0.
    void AllocateMonoToFloat(int passId, int* cursor);
    void InitLaneMonoToFloat(int passId, CSoundProcess* process, int lane);
    void CompileMonoToFloat(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    void AllocateMonoToGraph(int passId, int* cursor);
    void InitLaneMonoToGraph(int passId, CSoundProcess* process, int lane);
    void CompileMonoToGraph(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    // Every After Load component, in registry order, fires its output 0 with a new call id.
    // Called once by the document load after its final build.
    void FireAfterLoad();
    // The output device component that is active now (see above), or null.
    COutputDeviceCode* GetActiveOutput();
    // The ASIO Out and Direct Sound Out components keep the engine's slot for them and the
    // registration of their compile side together through these (null clears both).
    // Both take the engine lock, and clear g_asioOut (g_asioIn) when it held the component
    // that leaves the slot.
    void SetAsioOut(CAsioOutFace* component, COutputDeviceCode* code);
    void SetAsioIn(CAsioInFace* component);
    void SetDirectSoundOut(CInstDirectSoundOut* component, COutputDeviceCode* code);

    // ----- the ASIO audio device (GUI thread) -----

    // Switches the audio to the ASIO host for this engine's ASIO components: the driver of
    // the ASIO In's selected row (fromInput, when there is an ASIO In) or else of the ASIO
    // Out's row is started, and both components take it. What played keeps playing when it
    // cannot be started: a DirectSound stream plays on beside the start, and an ASIO driver
    // that played (the host holds one at a time) is started again, its rows selected again.
    // Nothing without an ASIO component; a component without a selected row stops the audio.
    void UseAsio(bool fromInput);
    // The engine's part of a switch to ASIO once the driver row is known (also the entry of
    // headless runs): under the engine lock, a running ASIO host is shut down, g_asioIn and
    // g_asioOut become this engine's components and the host starts driver `driverIndex`
    // with 2 inputs and 32 outputs. Started, it is the audio device (AUDIO_ASIO), and a
    // DirectSound stream that played stops, its row given up; not started (the host said
    // why), the ASIO components give up their rows and a stream that played plays on. False
    // for a negative index or a driver that did not start.
    bool StartAsioDriver(int driverIndex);
    // When ASIO runs: under the engine lock g_asioIn and g_asioOut are cleared, the host is
    // shut down (the block in progress finishes first), AUDIO_NONE. With deselect the ASIO
    // components also give up their selected rows.
    void StopAsioOutput(bool deselect);
    // The ASIO driver that played has stopped for good (its device went away or failed, said
    // by the host): the ASIO components have given up their rows, and the device that played
    // before that driver was chosen is chosen again as the Audio menu chooses it, so that it
    // plays and is ticked (an ASIO driver started anew, a DirectSound device's stream opened
    // again). Nothing when none played before it, or when it was a driver that would play
    // nothing now (it says why: audio::Driver::WhyItPlaysNothing).
    void PlayDeviceBefore();
    // Whether the ASIO Out or the ASIO In component has a selected row.
    bool HasAsioComponent();
    // Whether the ASIO host plays this engine's ASIO components (g_audioDevice is AUDIO_ASIO,
    // the host has its driver open, and g_asioOut or g_asioIn is one of them).
    bool PlaysAsio() const;
    // The ASIO Out's selected row, else the ASIO In's, else -1.
    int GetAsioDriver();
    // The ASIO host's engine callback (driver thread or the host's audio thread): reads
    // g_asioOut and g_asioIn once; without an ASIO Out returns at once (no timing, no meter).
    // Otherwise runs the plug-in pass of the host's engine, hands the block to the ASIO In
    // and ASIO Out components and feeds that engine's CPU meter.
    static int ProcessAsio(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                           int samplePosition);
    // The ASIO host made its driver's buffers for blocks of `frames` frames and has not
    // started it (GUI thread): g_asioIn and g_asioOut prepare their blocks for them.
    static void PrepareAsioBlocks(int frames);
    // The driver reports a new sample rate (driver thread; engine/SynthServices.cpp): posted
    // to the GUI thread, which tells every engine's sample-rate listeners (NotifySampleRate)
    // and then shows "CSynth::AllSampleRateChanged> sampleRate=%f". The driver's thread never
    // waits for the box.
    static void AllSampleRateChanged(double sampleRate);

    // ----- the DirectSound device, the audio entries, the CPU meter and the plug-in pass -----
    //
    // The device switching runs on the GUI thread; the entries and the plug-in pass on the
    // audio threads (the ASIO host's, the DirectSound stream's), where they allocate nothing
    // and take no lock but the engine lock; the meter is written there and by the GUI
    // thread's (0, 0) notices, without a lock, and read by the window's timer.

    // Switches the audio to DirectSound on the Direct Sound Out's selected row, under the
    // engine lock: the stream opens on that device and g_audioDevice becomes
    // AUDIO_DIRECTSOUND. While an ASIO driver plays, the stream is opened beside it first, and
    // the driver stops (its components deselected) only once the stream runs; a stream that
    // played is stopped for the new one and opened again on its device when the new one
    // cannot be opened. A device that cannot be opened (reported) leaves what played playing
    // and gives up the Direct Sound Out's row. Nothing without the component or a selected
    // row.
    void UseDirectSound();
    // While DirectSound runs: under the engine lock the stream stops and AUDIO_NONE; with
    // deselect the Direct Sound Out gives up its selected row.
    void StopDirectSoundOutput(bool deselect);
    // Whether the Direct Sound Out component exists and has a selected row, and that row
    // (-1 without component or selection).
    bool HasDirectSoundDevice();
    int GetDirectSoundDevice();
    // The DirectSound stream's entry (its callback thread): sampleCount interleaved 16-bit
    // samples (frames x 2, at most 2 x 8192) for the Direct Sound Out component, timed for the
    // CPU meter; silence while the engine closes or is silenced (no meter update) and without
    // an active Direct Sound Out with its routine buffers. The Direct Sound Out's slot is read and its
    // block run under the engine lock, which its destructor takes to leave the slot.
    void ProcessDirectSound(int sampleCount, short* samples);
    // The CPU meter: load in percent of a block of blockSeconds of audio. Averages the loads
    // of a window (its first block entering as 0) and publishes the average in m_cpuLoad
    // once the window holds 0.5 s of audio; (0, 0) resets it and publishes -1.0 (no audio).
    void UpdateCpuLoad(float load, float blockSeconds);
    // Audio thread, before a block's samples are computed: ProcessBlock (frames) and then
    // EditIdle on every registered VST plug-in component, in registry order. The walk runs
    // under the engine lock over a copy (whose room AddVstPlugin reserves), so no component
    // is removed and destroyed while it is called, and one that registers or leaves during
    // the walk does not upset it; a component that left is not called.
    void RunVstPluginPass(int frames);
    // Room for RunVstPluginPass' copy of m_vstPlugins (engine lock).
    std::vector<CInstCustom*> m_vstWalk;

    // ----- tables (process-wide; GUI thread and the wave-table workers) -----

    // The note, sine and cosine tables, built once per process; every later call returns at
    // once. Callers on other threads wait until the first build has finished.
    static void InitTables();
    // Starts filling the sawtooth or triangle wave-table set on a worker thread, once per
    // process; the call returns at once. Until the worker is done the set reads as silence.
    static void RequestSawTable();
    static void RequestTriTable();
    // The table request of the code languages: kind is kWaveTableSine, kWaveTableSaw or
    // kWaveTableTri (code/CodeUnit.h); other kinds are ignored.
    static void RequestTable(int kind);
    // At exit, under the engine lock: waits for the wave-table workers, then frees the sine,
    // cosine, sawtooth and triangle blocks and clears their pointers.
    static void FreeTables();

    // ----- top-level services: redraw requests, MIDI input and the PC keyboard -----

    // A component asks for its area (withRect false) or a rectangle of the window (pixels) to
    // be painted now; without a component the rectangle, or the whole window. A registered
    // dialog window is invalidated first; nothing is painted without a schematic window or
    // while the redraw freeze is raised. With navigator, the window's navigator refreshes
    // unless the "Navigator Updates" setting is 2 or more. Painted at once on the GUI thread;
    // a request from any other thread (component worker threads, driver callbacks) is posted
    // to the GUI thread and painted there (CRedrawPost), or dropped while the engine closes.
    // A real-time audio thread posts nothing (posting allocates and wakes the GUI thread
    // through the system): it only marks the window for a whole redraw, one atomic store,
    // which the GUI thread's housekeeping tick carries out.
    void RequestRedraw(CInstCustom* component, bool withRect, int left, int top, int right, int bottom,
                       bool navigator);
    // A component's region (grid squares relative to the component; the Module GUI hands the
    // part of a sub-module's body to repaint) painted at once: the region's bounds times the
    // zoom of the component's parent module, less that module's scroll origin, widened by 2
    // pixels, through RequestRedraw with the navigator. Nothing without a schematic window or
    // a region. GUI thread.
    void RedrawComponent(CInstCustom* component, gdip::Region* region);
    // (The next four are defined with the MIDI devices and components, runtime/SynthMidi.cpp:
    // the engine holds the MIDI In components only as pointers.)
    //
    // One message of input device `device` (channel 0 to 15): the MIDI In component holding
    // the device gets it with the channel 1 to 16; nothing when none holds it. The device
    // kPcKeyboardDevice is the PC keyboard: the MIDI In holding "PC Keyboard" gets the
    // message as it is (the offline driver's note script arrives this way). GUI thread (the
    // device layer hands the messages over from the MIDI thread).
    static constexpr short kPcKeyboardDevice = -1;
    void DispatchMidiIn(short device, int status, int channel, int data1, int data2);
    // Key messages of the schematic window (virtual-key code and the message's two further
    // values: repeat count and flags). Every Key Down (Key Up) component of the list hears
    // every key first, repeats included. Then the 25 keys of two piano rows play notes 48 to
    // 72 on the "PC Kekbd MIDI Channel": a key's first key-down sends a note on with velocity
    // 127 to the XMIDI In (with a new call id), then to the MIDI In holding "PC Keyboard";
    // its key-up the note off; repeats send nothing. A key-up always clears the key's state,
    // receiver or not. GUI thread.
    void OnKeyDown(int key, int a, int b);
    void OnKeyUp(int key, int a, int b);
    // The window's PC-keyboard command: toggles "PC Keyboard" of the MIDI In holding it, or
    // gives it to the first MIDI In of the design that does not have it selected.
    void TogglePcKeyboard();
    bool HasPcKeyboardInput() const { return m_pPcKeyboardMidiIn != nullptr; }

    // ----- wireless links (GUI thread) -----

    // Rebuilds every wireless pairing under the engine lock: every transmitter of the wireless
    // list forgets its receivers, then every transmitter relinks, both in list order. Called
    // after the document is loaded, by Recompile with relink, and when a module switches
    // between its panel and its properties.
    void RelinkWireless();
    // Every transmitter of the wireless list forgets its receivers, without the lock (the
    // module's panel switch, before it deletes the properties panels).
    void UnlinkWireless();

    // ----- top-level services: the window, modules, notices (engine/SynthServices.cpp) -----
    //
    // GUI thread; none takes the engine lock.

    // The window redraws one component with mode (nothing without a component), then, with
    // navigator, refreshes its navigator as RequestRedraw does. Nothing without a window; not
    // held back by the redraw freeze.
    void RefreshComponent(CInstCustom* component, int mode, bool navigator);
    // Gives the window the mouse capture; nothing without a window. Records no component.
    void CaptureMouse();
    // Every component of the current module gets the window, its zoom (pixels per grid
    // square) and scroll origin (pixels): CSchematic::AttachToView. Called whenever the
    // window's view changes.
    void ForwardToCurrentModule(CSchematicWndFace* window, float zoom, int scrollX, int scrollY);
    // The window shows another module: the current one arranges its connectors and its
    // components hear that the window leaves; the Ref base index follows (down one level it
    // grows by the module's list base, up one level it loses the left module's; the root
    // forgets the entered-through Ref, -1; the module holding that Ref sets it to 0); then
    // the module becomes current, its components get the view and hear that the window
    // entered. Nothing for a null module.
    void EnterModule(CInstModule* module, CSchematicWndFace* window, float zoom, int scrollX, int scrollY);
    // The window shows the module a "Ref" component refers to (the module its input 0
    // carries): the Ref is remembered as the entered-through Ref with base index 0. Nothing
    // when the Ref refers to no module.
    void EnterModuleOf(CInstCustom* ref, CSchematicWndFace* window, float zoom, int scrollX, int scrollY);
    // A link id for a new module: 1, 2, ... 32767, -32768, ... -2 in turn; once those have
    // run out, the first id (1 upwards, then the negative ones) that no module of the root
    // module's tree uses, or 0 (no id) when every one is taken.
    short NewModuleId();
    // Passes an edit's modified flag to the attached document (m_pModifiedDocument), if any.
    void NotifyModified(bool modified);
    // Every sample-rate listener, in list order, recomputes what depends on the rate
    // (CInstCustom::SampleRateChanged). The audio device components call it when they start,
    // stop, connect or disconnect.
    void NotifySampleRate();
    // Plug-in host notices of the Preset Manager: the player has no host, so each goes to
    // m_hostPresetSink when one is set (the player sets none; a test may), else nowhere. The
    // kinds are the host callback's: 0 the programs changed (index and value 0), 2 a host
    // parameter changed.
    void HostNotifyPresets()
    {
        if (m_hostPresetSink)
            m_hostPresetSink(0, 0, 0.0f);
    }
    void HostParameterChanged(int index, float value)
    {
        if (m_hostPresetSink)
            m_hostPresetSink(2, index, value);
    }
    std::function<void(int kind, int index, float value)> m_hostPresetSink;
    // A MIDI message for the plug-in host (status, channel 1 to 16, data bytes): handed to
    // m_hostMidiSink when one is set (the player sets none; a test may), else dropped.
    void HostSendMidi(int command, int channel, int data1, int data2)
    {
        if (m_hostMidiSink)
            m_hostMidiSink(command, channel, data1, data2);
    }
    std::function<void(int command, int channel, int data1, int data2)> m_hostMidiSink;
    // The host's sample counter, which "Sample Position" latches as its start. Only a plug-in
    // host advances it; the player never does, so it stays 0.
    std::atomic<int> m_sampleCounter{0};

    // Redraw requests made off the GUI thread, waiting for it (see RequestRedraw).
    CRedrawPost m_redrawPost{this};

    // ----- fields, in the order of the engine record -----

    // Preset Managers (re-evaluated after recompiles).
    CArrayT<CInstCustom*> m_presetManagers;
    // Pass id of the last build of the engine's own routines; -1 before the first.
    int m_lastMainCodePass = -1;
    // Wireless transmitters in the order they registered (they add and remove themselves,
    // each listed once), and the tracked components. Not owned.
    CArrayT<CInstWirelessOut*> m_wirelessOuts;
    CArrayT<CInstCustom*> m_trackedComponents;
    // The modal dialog of a "Custom Dialog" component while it is open; every redraw request
    // invalidates it.
    gui::Window* m_pDialogWindow = nullptr;
    // Closing: set by the destructor; the audio entries then produce silence and output
    // connectors store nothing into value cells.
    std::atomic<bool> m_closing{false};
    // Silence: raised by a Preset Manager while it handles a trigger or selects a program,
    // lowered when it is done (RaiseSilence, LowerSilence). A count, since a selection runs
    // inside the handling of a trigger and must not end the outer silence. While it is above
    // 0 the audio entries output zeros and output connectors store nothing into value cells,
    // as while closing: the members change their values one by one, and a block must not play
    // half of the old program and half of the new one. Written under the engine lock by the
    // GUI thread, read by the audio threads (under the lock) and by any thread that sends a
    // trigger.
    std::atomic<int> m_silence{0};
    void RaiseSilence();
    void LowerSilence();
    // Whether the audio entries play silence and triggers write no value cells now.
    bool IsSilenced() const { return m_closing.load() || m_silence.load() > 0; }
    // The worker threads of this engine's components and the sleeps in their chains
    // (engine/Workers.h); closed by the destructor.
    std::shared_ptr<CWorkerGate> m_workerGate;
    // Debug components and whether any is registered (the player consults neither).
    CArrayT<CInstCustom*> m_debugComponents;
    BYTE m_debugPresent = 0;
    // After Load components: they add themselves unless present and remove themselves.
    CArrayT<CInstCustom*> m_afterLoadComponents;
    // Mono to Float and Mono to Graph components, compiled into the output routines.
    CArrayT<CInstCustom*> m_monoToFloats;
    CArrayT<CInstCustom*> m_monoToGraphs;
    // Loaded: cleared while a document is read and wired, set again once the top module has
    // been evaluated; GUI components and tickers skip their automatic work while it is clear.
    BYTE m_loaded = 1;
    CArrayT<CInstCustom*> m_keyUpComponents;
    CArrayT<CInstCustom*> m_keyDownComponents;
    // The document's device components; each sets and clears its own slot.
    CAsioInFace* m_pAsioIn = nullptr;
    CAsioOutFace* m_pAsioOut = nullptr;
    CInstDirectSoundOut* m_pDirectSoundOut = nullptr;
    // What played before the ASIO driver that plays now was chosen (UseAsio): an ASIO driver
    // row, or a DirectSound device row; -1 each when nothing did (PlayDeviceBefore).
    int m_asioDriverBefore = -1;
    int m_directSoundBefore = -1;
    // The MIDI In component that opened input device i, the MIDI Out component that uses
    // output device i.
    static constexpr int kMidiDeviceSlots = 100;
    CInstMidiIn* m_pMidiInByDevice[kMidiDeviceSlots] = {};
    CInstMidiOut* m_pMidiOutByDevice[kMidiDeviceSlots] = {};
    // Poly Display components; nothing adds to it in the player.
    CArrayT<CInstCustom*> m_polyDisplays;
    // VST plug-in components, walked by the per-block plug-in pass.
    CArrayT<CInstCustom*> m_vstPlugins;
    CArrayT<CInstCustom*> m_polySources;
    CArrayT<CInstCustom*> m_polySinks;
    CArrayT<CInstCustom*> m_samplePositions;
    CArrayT<CInstCustom*> m_sampleRateListeners;
    // Owned; never started, never listed.
    CSoundProcess* m_pOwnSoundProcess = nullptr;
    // One byte per virtual-key code: 1 from the key's first key-down message until its key-up.
    BYTE m_pcKeyState[256] = {};
    // Active sound processes (engine lock); a process may stand in it more than once.
    CArrayT<CSoundProcess*> m_soundProcesses;
    // Data size the poly sections took in the last rebuild (the shared cursor after the last
    // section); 0 before any rebuild.
    int m_sectionDataSize = 0;
    // Call-id counter: 0 at start; taken by CInstCustom::NewCallId and by the engine's own
    // triggers and code builds (which use the current value as the pass id).
    std::atomic<int> m_callId{0};
    std::vector<CInstCustom*> m_vstInputs;
    std::vector<CInstCustom*> m_monoOuts;

    // Single-per-engine components: null until the constructor of that component fills its
    // slot. The PC-keyboard MIDI In is the MIDI In component whose "PC Keyboard" row is on.
    CInstCustom* m_pXMidiIn = nullptr;
    CInstMidiIn* m_pPcKeyboardMidiIn = nullptr;
    CInstCustom* m_pXLeftOut = nullptr;
    CInstCustom* m_pXRightOut = nullptr;

    // The compile side of the ASIO Out and Direct Sound Out components, set and cleared
    // with m_pAsioOut and m_pDirectSoundOut (SetAsioOut, SetDirectSoundOut).
    COutputDeviceCode* m_pAsioOutCode = nullptr;
    COutputDeviceCode* m_pDirectSoundOutCode = nullptr;

    // The engine's own sample routine (stages 1 to 3) and init routine (stage 0): arena
    // code buffers of m_routineBufferSize bytes, read/write/execute, owned.
    BYTE* m_pSampleRoutine = nullptr;
    BYTE* m_pInitRoutine = nullptr;
    int m_routineBufferSize = 50000;

    // The design's root module (owned; root of link-id searches), the module the window
    // shows and the module that last handled a mouse-down or double-click message.
    CInstModule* m_pRootModule = nullptr;
    CInstModule* m_pCurrentModule = nullptr;
    CInstModule* m_pModuleUnderMouse = nullptr;
    // The Ref component through which the current module was entered, and its base index.
    CInstCustom* m_pEnteredRef = nullptr;
    int m_refBaseIndex = -1;
    // The schematic window; null when there is none.
    CSchematicWndFace* m_pSchematicWnd = nullptr;
    // The component that holds the mouse during a drag.
    CInstCustom* m_pMouseCapture = nullptr;
    // When set, edits' modified flag is passed to this document; the player never sets it.
    CDocument* m_pModifiedDocument = nullptr;
    // While set, compiles (resp. recompiles) do nothing: document load, preset changes.
    BYTE m_compileSuppressed = 0;
    BYTE m_recompileSuppressed = 0;
    // Redraw freeze: while above 0 redraw requests are dropped; raised around batch
    // evaluations (CInstCustom::Reevaluate, module cloning, document load, program changes).
    int m_redrawFreeze = 0;
    // Counts of the compiles that m_compileSuppressed let through (atomic: a relink may
    // compile off the GUI thread) and of the redraw requests of the GUI thread that the
    // redraw freeze let through (with or without a window), so that what a batch of changes
    // costs can be read off the engine.
    std::atomic<int> m_compileCount{0};
    int m_redrawCount = 0;
    // Export state: the module last written by the plug-in export (cleared by that module's
    // destructor) and its name.
    CInstModule* m_pLastExportedModule = nullptr;
    CString m_lastExportName;
    // Fan-out depth: raised by an output connector while it delivers one trigger to more than
    // one link, lowered afterwards; CInstCustom::IsRunning is true while it is above 0.
    std::atomic<int> m_fanOutDepth{0};

    // CPU meter: running average of the load percentages of the current window, seconds of
    // audio in it, blocks in it, and the published load (-1.0: no audio is running).
    // Written by the audio thread, read by the window's timer.
    std::atomic<float> m_cpuAverage{0.0f};
    std::atomic<float> m_cpuAccumulated{0.0f};
    std::atomic<int> m_cpuBlockCount{0};
    std::atomic<float> m_cpuLoad{-1.0f};

    // The document's shared bitmaps. The root module is deleted in the destructor's body, so
    // the store outlives every bitmap component that releases its entries.
    CBitmapStore m_bitmapStore;
    // 1: bitmap components keep their pictures in the store (set when the engine is built).
    BYTE m_storeBitmaps = 1;

    // 1 while a module writes itself into an export stream.
    BYTE m_exporting = 0;
    // Module ids: the next id to hand out (1, 2, ... 32767, -32768, ... -2) and whether the
    // 16-bit space has run out.
    short m_nextModuleId = 1;
    BYTE m_moduleIdWrapped = 0;

    // While set a module draws only its panel.
    BYTE m_previewDrawing = 0;
    // While set cached panel bitmaps are neither re-rendered nor released.
    BYTE m_panelHold = 0;

private:
    // Makes the root module (no parent, no symbol, at 10, 10) and makes it current.
    void CreateRootModule();
    // The selected driver row of the ASIO In (input) or ASIO Out component; -1 without the
    // component or a selection.
    int AsioComponentRow(bool input);

    // Entering modules (engine/SynthServices.cpp): the current module arranges its
    // connectors and its components hear that the window leaves; a module becomes current,
    // gets the view and its components hear that the window entered.
    void LeaveCurrentModule();
    void ShowModule(CInstModule* module, CSchematicWndFace* window, float zoom, int scrollX, int scrollY);

    // Room for AdvanceSoundProcesses' copy of the active list; its capacity follows the
    // list's, so the audio thread never allocates (engine lock).
    std::vector<CSoundProcess*> m_advanceWalk;
    // Set by a real-time block that left ended processes listed; taken by
    // DeleteEndedProcesses.
    std::atomic<bool> m_processesEnded{false};
    // A redraw of the whole window asked for on a real-time audio thread (with the navigator,
    // when any request wanted it); taken by RunAudioHousekeeping.
    std::atomic<bool> m_audioRedraw{false};
    std::atomic<bool> m_audioRedrawNavigator{false};
    // The GUI thread's housekeeping timer (DeleteEndedProcesses), when the toolkit runs: its
    // tick reaches the engine through this cell, which the destructor empties first.
    std::shared_ptr<std::atomic<CSynth*>> m_housekeepingTarget;
    uintptr_t m_housekeepingTimer = 0;  // the toolkit's timer id (UINT_PTR)
};

// The store of a component's engine, or the process-wide store without one.
inline CBitmapStore& BitmapStoreOf(CSynth* engine)
{
    return engine ? engine->m_bitmapStore : g_bitmapStore;
}
