// CVstPluginHost: one loaded VST 2 plug-in (VstRecords.h) and the host side of its interface.
//
// Load opens the library, takes its entry ("VSTPluginMain", else "main"), checks the effect it
// answers and opens it with fixed settings: effOpen; effSetSampleRate with the engine's rate;
// effSetBlockSize 11025; effMainsChanged 1; effSetBlockSize 4096 (the most frames a block ever
// hands it); effMainsChanged 1. The destructor switches the effect off (effMainsChanged 0),
// closes it (effClose) and frees the library. A host is loaded at most once.
//
// The host callback (AudioMaster) finds its host through the effect's user pointer, which
// Load sets right after the entry answers: calls made from inside the entry find no host. It
// answers the plug-in's questions itself and tells the owner about MIDI the plug-in sends and
// about changes of the plug-in's display. It shows nothing and waits for nothing, so it may
// be entered on any thread, the audio thread included.
//
// The time information answered to audioMasterGetTime is the host's: its sample position is
// the sum of the frames the owner processed (AdvancePosition), its rate the engine's, which
// follows the engine when the owner passes a new rate on (ChangeSampleRateNoLock).
//
// Threads: Load, the destructor, ChangeSampleRateNoLock and the editor, chunk and parameter calls
// run on the GUI thread; the owner's block processing runs Dispatch (effProcessEvents) and the
// process entry on the audio thread. The host takes no lock: the owner publishes a loaded
// host, and takes it away, under the engine lock, and holds that lock around a rate change.
#pragma once

#include <atomic>
#include <memory>

#include "components/stream/plugins/VstRecords.h"
#include "platform/SharedLibrary.h"
#include "platform/String.h"

// What the host tells the component that owns it. Both may be called on any thread.
class CVstHostOwner {
public:
    virtual ~CVstHostOwner() = default;
    // A MIDI event the plug-in sends: command (status & 0xF0), channel 0 to 15, data bytes
    // 0 to 127.
    virtual void OnPluginMidi(int command, int channel, int data1, int data2) = 0;
    // The plug-in's display changed (audioMasterUpdateDisplay).
    virtual void OnPluginDisplayChanged() = 0;
};

class CVstPluginHost {
public:
    // Load's results.
    enum { kLoaded = 0, kNoLibrary = -1, kNoEntry = -2, kNoEffect = -3 };
    // The buffer length the owner's blocks never exceed, announced to the effect.
    static constexpr int kMaxBlockFrames = 4096;
    // The block size announced first, before the effect is switched on.
    static constexpr int kFirstBlockSize = 11025;

    explicit CVstPluginHost(CVstHostOwner* owner);
    ~CVstPluginHost();
    CVstPluginHost(const CVstPluginHost&) = delete;
    CVstPluginHost& operator=(const CVstPluginHost&) = delete;

    // Why a Load failed: the result codes above told apart.
    enum ELoadFailure {
        kFailNone,         // loaded, or not tried
        kFailNoFile,       // -1: there is no file at the path
        kFailNotLoadable,  // -1: the system's loader refused the file (its reason is kept)
        kFailNoEntry,      // -2: neither "VSTPluginMain" nor "main"
        kFailNoEffect,     // -3: the entry answered no effect
        kFailWrongMagic,   // -3: the effect lacks the magic "VstP"
    };

    // 0 on success; -1 when the library cannot be loaded; -2 when it exports neither
    // "VSTPluginMain" nor "main" (library freed); -3 when the entry answers no effect or one
    // without the magic "VstP" (library freed). A second Load of a loaded host answers -1 and
    // changes nothing. A failure keeps its cause (GetLoadFailure, GetLoadError).
    int Load(const CString& path);
    ELoadFailure GetLoadFailure() const { return m_loadFailure; }
    // The cause of the failed Load in words, for a message that names the plug-in and its
    // path before it: "There is no such file.", the loader's reason, the entry that is
    // missing or what it answered. Empty after a success.
    const CString& GetLoadError() const { return m_loadError; }

    // The effect's dispatcher; 0 without an open effect.
    vst2::VstIntPtr Dispatch(int opcode, int index, vst2::VstIntPtr value, void* ptr, float opt);
    // GUI thread, engine lock held (the audio pass must not process meanwhile): when the rate
    // (Hz) differs from the one the effect has, switches the effect off (effMainsChanged 0),
    // sends it the rate (effSetSampleRate) and switches it on again (effMainsChanged 1), as a
    // host does around a rate change; the time information takes the rate. Answers whether
    // it changed. A host that is not loaded only keeps the rate.
    bool ChangeSampleRateNoLock(double rate);
    // effCanDo: true for an answer of 1 or more.
    bool CanDo(const char* text);
    bool CanReceiveMidi() { return CanDo("receiveVstMidiEvent"); }
    bool CanSendMidi() { return CanDo("sendVstMidiEvent"); }
    // audioMasterUpdateDisplay: tells the owner; answers 1.
    int UpdateDisplay();

    // Audio thread: one block of frames was processed.
    void AdvancePosition(int frames) { m_timeInfo.samplePos += frames; }

    bool IsLoaded() const { return m_bLoaded; }
    bool IsSynth() const { return m_bIsSynth; }
    int GetInputCount() const { return m_nInputs; }
    int GetOutputCount() const { return m_nOutputs; }
    const CString& GetName() const { return m_name; }
    vst2::AEffect* GetEffect() const { return m_pEffect; }
    const vst2::VstTimeInfo& GetTimeInfo() const { return m_timeInfo; }
    double GetSampleRate() const { return m_timeInfo.sampleRate; }
    bool NeedsIdle() const { return m_bNeedIdle.load(); }

    // The callback every loaded effect is given.
    static vst2::VstIntPtr AudioMaster(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                       vst2::VstIntPtr value, void* ptr, float opt);

private:
    // Frees the library and forgets the effect, keeping why (Load's failures); answers code.
    int Fail(int code, ELoadFailure failure, const CString& why);

    CSharedLibrary m_library;
    vst2::VstTimeInfo m_timeInfo;
    bool m_bLoaded = false;
    bool m_bIsSynth = false;
    int m_nInputs = 0;
    int m_nOutputs = 0;
    CString m_name;
    ELoadFailure m_loadFailure = kFailNone;
    CString m_loadError;
    vst2::AEffect* m_pEffect = nullptr;
    std::atomic<bool> m_bNeedIdle{false};
    CVstHostOwner* m_pOwner;
};
