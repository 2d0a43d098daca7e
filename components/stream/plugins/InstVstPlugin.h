// CInstVstPlugin: the "VST plugin" component (type id 140). It puts a VST 2 plug-in
// (CVstPluginHost) into a schematic.
//
// A click on an empty component offers the plug-in libraries of the "Plugins Folder"
// (CPluginSelectDialog); the chosen one is loaded, and the component grows its connectors: a
// Midi input when the plug-in takes MIDI or is a synth, then one Mono input per plug-in input;
// a Midi output when it sends MIDI, then one Mono output per plug-in output. Its generated
// code moves, every sample, the lane-0 value of each audio input into a 4096-float buffer at
// the ring index and each output's value out of another, and advances the index. Once per
// audio block the engine's plug-in pass calls ProcessBlock, which hands the plug-in the MIDI
// events waiting (at most 64), lets it process the buffers the code filled during the
// previous block and sets the ring index back to 0: the plug-in's output comes one block late.
//
// Record (after the common one): the plug-in's state (int32 size, bytes: effGetChunk), the
// library's file name, the input and output connector counts (uint8 each). A record whose
// library cannot be loaded keeps its counts as Template connectors, so that its links still
// attach, and keeps its state for the next save; a click then explains the failure
// (FailureText), and so does the load of the design, once for all its components
// (CVstLoadReport). A record without a file name is a component whose plug-in was never
// chosen: it comes back empty, and nothing failed.
//
// The plug-in runs at the engine's sample rate: the component is one of the engine's
// sample-rate listeners, and a device that starts at another rate has the plug-in switched
// off, told the new rate and switched on again (CVstPluginHost::ChangeSampleRateNoLock).
//
// Threads: loading, the record, the editor, the rate and the mouse run on the GUI thread;
// ProcessBlock and EditIdle on the audio thread under the engine lock; L2R_MidiEvent on any
// thread (a lock-free ring). What the plug-in sends (MIDI, display changes) and the editor's idle calls
// reach the design on the GUI thread only: the audio thread marks them, and posts one wake-up
// per batch except on a real-time thread, whose marks a GUI-thread timer collects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "components/shared/CodeState.h"
#include "components/shared/GuiThreadNotice.h"
#include "components/shared/InstDynBase2.h"
#include "components/shared/LifeToken.h"
#include "components/stream/plugins/VstMidiRing.h"
#include "components/stream/plugins/VstParamInfo.h"
#include "components/stream/plugins/VstPluginHost.h"
#include "platform/Types.h"

class CDlgVstGui;

class CInstVstPlugin : public CInstDynBase2, public CVstHostOwner {
public:
    static constexpr int kRingSize = CVstPluginHost::kMaxBlockFrames;
    static constexpr int kMaxPendingEvents = 64;

    CInstVstPlugin(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstVstPlugin() override;

    // ----- the plug-in -----

    // Loads the library of that name from the "Plugins Folder" (a file name; a path is taken
    // as it stands) and builds connectors, buffers and code. Answers Load's result; on failure
    // nothing changes. A component that has a plug-in loads no other (-1). The editor's first
    // picture runs a pass over the pending events, which may delete the component: a caller
    // that goes on afterwards asks a watch of it first.
    int LoadPlugin(const CString& fileName);
    CVstPluginHost* GetHost() const { return m_pHost.get(); }
    const CString& GetFileName() const { return m_fileName; }
    const CString& GetLabel() const { return m_label; }
    bool LoadFailed() const { return m_bLoadFailed; }
    int GetMidiOutIndex() const { return m_midiOutIndex; }
    int GetDisplayChanges() const { return m_displayChanges.load(); }
    float GetPanelWidth() const { return m_panelWidth; }
    float GetPanelHeight() const { return m_panelHeight; }
    // The full path the name stands for.
    static CString PluginPath(const CString& fileName);
    // GUI thread: delivers what the plug-in sent and the idle call marked since the last
    // time; answers whether there was anything. The wake-ups and the timer call it.
    bool DeliverPluginNotices();
    // GUI thread, once the application runs: starts the timer that collects what a real-time
    // audio thread marked; for a plug-in with an editor, shows the editor's window (made on
    // first use), takes its picture when it has none and sizes the body after it. False when
    // the component was deleted by what the picture's pass dispatched (nothing of it is
    // touched then).
    bool OpenEditor();
    CDlgVstGui* GetEditorDialog() const { return m_editorDlg.get(); }

    // ----- the component -----

    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    void OnMouse(CMouseMsg* msg) override;
    bool HitEditArea(float x, float y) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void ProcessBlock(int frameCount) override;
    int R2L_GetInt(int callId, short i) override;
    bool R2L_GetVstCanDo(int callId, CString text, short i) override;
    CVstParamInfo* R2L_GetParamInfo(int callId, int paramIndex, short i) override;
    void R2L_GetProcessInsts(int callId, CPtrArray* list, short i) override;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    void EditIdle() override;
    // GUI thread: passes the engine's rate on to the plug-in, under the engine lock.
    void SampleRateChanged() override;

    // ----- CVstHostOwner (any thread) -----

    void OnPluginMidi(int command, int channel, int data1, int data2) override;
    void OnPluginDisplayChanged() override;

private:
    struct SRing {
        int index;
    };
    struct SEventList {
        vst2::VstInt32 numEvents;
        vst2::VstIntPtr reserved;
        vst2::VstEvent* events[kMaxPendingEvents];
    };

    void AddInputConnector(int type);
    void AddOutputConnector(int type);
    void BuildCode();
    void FreeBuffers();
    // What the failed load of the record's plug-in says: "Failed to load the VST plugin:", the
    // full path, why (CVstPluginHost::GetLoadError); for a library that is not there also
    // where plug-ins are looked for and "Copy ... to the VST folder and restart ZV.". Empty
    // while no load failed.
    CString FailureText() const;

    std::unique_ptr<CVstPluginHost> m_pHost;  // published and taken away under the engine lock
    float m_panelWidth = 10.0f;
    float m_panelHeight = 6.0f;
    std::unique_ptr<CDlgVstGui> m_editorDlg;
    bool m_bEditorCreated = false;
    CVstMidiRing<kMaxPendingEvents> m_pendingEvents;
    SEventList m_eventList;
    vst2::VstMidiEvent m_midiEvents[kMaxPendingEvents];
    std::vector<float*> m_pOutBuffers;  // arena blocks of kRingSize floats
    std::vector<float*> m_pInBuffers;
    int m_ringSize = 0;
    CCodeState<SRing> m_ringIndex;
    CString m_fileName;
    std::unique_ptr<CVstParamInfo> m_pParamInfo;
    int m_lastProcessPass = -1;
    CString m_label;
    bool m_bLoadFailed = false;
    // Why the last LoadPlugin failed, as the host said it.
    CVstPluginHost::ELoadFailure m_loadFailure = CVstPluginHost::kFailNone;
    CString m_loadError;
    int m_midiOutIndex = -1;
    std::vector<BYTE> m_pendingChunk;
    std::atomic<int> m_displayChanges{0};

    // What the plug-in sent, waiting for the GUI thread.
    CVstMidiRing<256> m_sentMidi;
    std::atomic<int> m_displayNotices{0};
    std::atomic<bool> m_idleWanted{false};
    CGuiThreadNotice m_notice;  // delivers what waits above; polls once the editor opened
    CSynth* m_pEngine;
    CLifeToken m_life;  // asked after the chooser's run and the editor's first picture
};
