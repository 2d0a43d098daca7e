// The output compile: how an output device component turns the signal path that feeds its
// inputs into two routines of machine code, and the routine builder other roots share.
//
// COutputDeviceCode is the compile side of the ASIO Out and Direct Sound Out components; each
// of them derives from it beside its device-list base and answers IsDeviceSelected. It owns
// the two routine buffers (the sample routine, stages 1 to 3, run once per frame in the audio
// callback; the init routine, stage 0, run once after every full compile), the sound process
// whose data block both routines work on, one value pointer per channel from which the
// channel's sample is copied after each frame, one block per channel that receives those
// samples, and the frame loop (arena code) that runs the routine and the copies for a whole
// audio block from one call.
//
// Generated-code contract of every routine built here: entered by a near call with
// EDI = the 16-byte-aligned data block and ECX = the index of the frame within the current
// audio block (0 for the init routine); it begins "push ebp;" "mov ebp,edi;" and ends
// "pop ebp;" "ret;"; EBX comes back unchanged; EAX, EDX and the flags are free. Components
// address their cells as EBP plus offset: offsets 0x1010, 0x1020 and 0x1030 are the gate,
// sample-position and active cells of the sound process, and layouts start at 0x1040.
//
// Bounds: routines are assembled through CRoutineBuild, so no code is written past a
// buffer. A routine whose code does not fit its buffer is reported and not used: the buffer
// then holds return instructions only. A routine longer than kRoutineWarnBytes is reported
// and used.
//
// Threads: compiles run on the GUI thread under the engine lock (the full compile inside the
// engine's rebuild; the relink compile takes the lock itself on the thread of the relink).
// The audio thread runs the sample routine under the same lock, so it never sees one half
// built. The messages are shown while the lock is held.
#pragma once

#include <vector>

#include "platform/Arena.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CConnIn;
class CInstCustom;
class CSoundProcess;
class CSynth;

// Routines longer than this many bytes are reported (and still used).
const int kRoutineWarnBytes = 40000;

// Runs a routine on the calling thread in the floating-point mode of the audio threads (for
// init routines run on the GUI or MIDI thread), restoring the thread's own mode afterwards.
void RunInAudioFpMode(const BYTE* routine, BYTE* dataBlock, DWORD frame);

// The floating-point mode of the audio threads on the calling thread while it lives (for
// routines run off the audio thread); the thread's own mode comes back when it goes.
class CAudioFpModeScope {
public:
    CAudioFpModeScope();
    ~CAudioFpModeScope();
    CAudioFpModeScope(const CAudioFpModeScope&) = delete;
    CAudioFpModeScope& operator=(const CAudioFpModeScope&) = delete;

private:
    unsigned int m_csr;
    unsigned short m_controlWord = 0;
};

// The listing of two routines as the "Code" outputs show it: "***** Init ***** \r\n" and the
// disassembly of the init routine, then "***** Sample Rate ***** \r\n" and that of the sample
// routine; a null buffer lists nothing. capacity: bytes of each buffer.
CString RoutineListing(const BYTE* initCode, const BYTE* sampleCode, int capacity);

// The routine builder of the components that compile routines of their own (the Signal
// Analyser): no state; it works on the connectors, buffers and process it is given.
class CComp {
public:
    // The main routine (stages 1 to 3) into mainBuffer and the init routine (stage 0) into
    // initBuffer, each from every connector of inputs in index order; capacity is the size of
    // each buffer. No layout, no lane initialisation, no run. Engine lock held by the caller.
    static void CompileAll(int passId, const CArrayT<CConnIn*>& inputs, BYTE* initBuffer, BYTE* mainBuffer,
                           CSoundProcess* process, int capacity);
    // R2L_Compile of one stage to each connector in index order, at *pos of buffer. Engine
    // lock held by the caller.
    static void CompileStage(int passId, const CArrayT<CConnIn*>& inputs, BYTE* buffer, CSoundProcess* process,
                             int stage, int* pos);
    // The init routine alone, with the caller's label lists.
    static void CompileInit(int passId, const CArrayT<CConnIn*>& inputs, BYTE* initBuffer, CSoundProcess* process,
                            CStringArray* labelNames, CDWordArray* labelOffsets, int capacity);
};

class COutputDeviceCode {
public:
    // component: the device component itself (its inputs are the channels, its output 0 the
    // "Code" string); className: the name its messages begin with; channels: the number of
    // value pointers it keeps; silenceTemplateChannels: a channel connector of type Template
    // (a channel the selected driver lacks) gets no value pointer.
    // blockFrames: the frames each channel block holds (the most an audio block may have).
    COutputDeviceCode(CInstCustom* component, const char* className, int channels, bool silenceTemplateChannels,
                      int blockFrames = 8192);
    // Frees what CreateCode made, and leaves the engine's output registration if it holds this.
    virtual ~COutputDeviceCode();
    COutputDeviceCode(const COutputDeviceCode&) = delete;
    COutputDeviceCode& operator=(const COutputDeviceCode&) = delete;

    // Whether a device row of the component is selected (answered by the component).
    virtual bool IsDeviceSelected() = 0;

    // In an engine (construction step): the two routine buffers of m_nCodeBufferSize bytes
    // (read/write/execute, return instructions) and a sound process of the default size.
    // Answers whether all three were made; a component without them is never compiled.
    bool CreateCode(CSynth* engine);
    // The sound process is deleted (no listener excepted), the buffers freed (destruction).
    void DestroyCode();

    // The full compile; called by the engine's rebuild for the active output only, engine
    // lock held: a new layout from 0x1040, a new sound process of exactly that size with lane
    // 0 of the active mask set, both routines, the value pointers, lanes 0 to 3, one run of
    // the init routine (ECX = 0), then a trigger on output 0 with the call-id counter.
    void Rebuild();
    // The relink compile (the component's L2R_ReLink): with a selected row and a call id not
    // seen before, both routines again with the call id as pass id, and the value pointers;
    // the data block keeps its layout and contents, and a routine that does not fit is
    // reported and leaves the one before it in use. Takes the engine lock.
    void Compile(int callId);
    // The text dump of the compiled code (the component's R2L_GetString).
    CString DumpCode();

    // Once the code is ready: the sample routine for frame index frame of the current block,
    // under the engine lock (taken here; the audio path runs whole blocks, RunFrames). One
    // frame at a time, for probes and tests.
    void RunSampleRoutine(int frame);
    // Audio thread: one block of the device. Under the engine lock (taken here for the whole
    // block) the frame loop (platform/Arena.h) runs the sample routine once per frame with
    // ECX = 0 .. frames - 1 and after each frame copies the float behind every set value
    // pointer c to channel block c at the frame. Before the compile that sets the value
    // pointers, and not in an engine, the blocks' first `frames` floats become 0.0. At most
    // the block length; allocates nothing.
    void RunFrames(int frames);
    // Channel c's block of the current audio block (arena memory, GetBlockFrames floats);
    // null for a channel out of range or when the arena had no room.
    float* GetChannelBlock(int channel) const;
    // GUI thread, before the audio thread runs blocks of up to `frames` frames: the first
    // `frames` floats of every channel block are brought into memory. The blocks are made
    // with none of their pages in memory: they hold the most frames a block may have, and a
    // driver's blocks reach the first few hundred.
    void PrepareBlocks(int frames);
    int GetBlockFrames() const { return m_blockFrames; }
    // Audio thread, the DirectSound entry: sampleCount interleaved 16-bit samples (frames x 2,
    // left first) for the Direct Sound Out component; the base writes silence.
    virtual void ProcessDirectSoundBlock(int sampleCount, short* samples);
    // The address whose float is channel c's sample after a frame; null for none.
    float* GetOutValue(int channel) const;

    CSoundProcess* GetSoundProcess() const { return m_pSoundProcess; }
    CInstCustom* GetComponent() const { return m_pComponent; }
    bool IsCodeReady() const { return m_bCodeReady != 0; }
    const BYTE* GetSampleCode() const { return m_pSampleCode; }
    const BYTE* GetInitCode() const { return m_pInitCode; }
    // Length of the last routines built; -1 when they did not fit (or before any build).
    int GetSampleCodeLength() const { return m_sampleLength; }
    int GetInitCodeLength() const { return m_initLength; }

    // ----- fields of the output compile -----

    int m_nRelinkId = -1;          // call id of the last relink compile
    int m_nDataSize = 0;           // data block size in bytes of the last full compile
    BYTE m_bCodeReady = 0;         // 1 once a full compile has run; never cleared
    CSoundProcess* m_pSoundProcess = nullptr;  // owned; its data block is the routines'
    BYTE* m_pSampleCode = nullptr; // arena code buffers of m_nCodeBufferSize bytes, owned
    BYTE* m_pInitCode = nullptr;
    std::vector<float*> m_pOutValue;  // per channel; read by the audio thread under the lock
    int m_nCodeBufferSize = 50000;

private:
    // Both routines with the pass id over the current layout and data block, each checked
    // and reported; one that did not fit holds return instructions only, or, with
    // keepPrevious (same layout as the routine before), leaves that routine in use.
    void BuildRoutines(int passId, bool keepPrevious);
    // One routine into buffer: stages firstStage to lastStage, each through every input in
    // index order, then the engine's stream monitors. Answers CRoutineBuild::Finish.
    int BuildRoutine(BYTE* buffer, int firstStage, int lastStage, int passId, bool keepPrevious);
    // Also rebuilds the frame loop over the new pointers.
    void SetValuePointers();
    void ClearValuePointers();
    // The frame loop over the current routine, data block and value pointers (engine lock).
    void BuildFrameLoopNoLock();
    // Output 0 ("Code") is triggered with the engine's call-id counter.
    void TriggerCode();

    CInstCustom* m_pComponent;  // the component this is part of
    // The channel blocks, one sparse arena block of channels x m_blockFrames floats, owned.
    float* m_pBlocks = nullptr;
    int m_blockFrames;
    // The frame loop (arena code, owned) for the current routine, data block and value
    // pointers; rebuilt with the value pointers under the engine lock. Not ready: silence.
    BYTE* m_pFrameLoop = nullptr;
    bool m_frameLoopReady = false;
    CSynth* m_pSynth = nullptr; // set by CreateCode
    CString m_className;
    bool m_silenceTemplateChannels;
    int m_sampleLength = -1;
    int m_initLength = -1;
};
