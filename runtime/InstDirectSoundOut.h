// CInstDirectSoundOut: the "Direct Sound Out" component (type id 169), through which a
// schematic plays stereo sound on a DirectSound output device (engine/DirectSoundStream.h).
//
// It shows the DirectSound output devices as a list of which one row can be selected (row i
// is device i of CDXLMain::ListDevices; "<no devices>" without any). Inputs 0 and 1 (Mono,
// made by the constructor at grid offsets (0, 3) and (0, 5)) are the left and right
// channels, in the range -1.0 to 1.0; output 0 (String, "Code") carries the dump of the
// compiled code. Selecting a row switches the engine's audio to DirectSound on that device
// and compiles; deselecting stops it.
//
// Like the ASIO Out it owns the two compiled routines of the audio path (engine/
// OutputCompile.h) and a channel block of 8192 frames for each input, made with the component
// so that the audio path allocates nothing. Per stream buffer the sample routine runs once
// per frame into the two channel blocks, which are then converted to interleaved 16-bit
// samples: x 32767.0, truncated toward zero, saturated (louder values clip), NaN silent.
//
// Stored data: the device list's record only.
//
// Threads: ProcessBlock and RunCode on the stream's callback thread (the engine lock is held
// for the whole buffer); everything else on the GUI thread.
#pragma once

#include "engine/OutputCompile.h"
#include "model/lists/DeviceList.h"

class CInstDirectSoundOut : public CInstDeviceList, public COutputDeviceCode {
public:
    static constexpr int kChannels = 2;        // left, right
    static constexpr int kBlockFrames = 8192;  // frames a channel block holds

    // Single-select list of the devices; in an engine the routine buffers, the sound process
    // and the engine's Direct Sound Out slot (under the engine lock); the two Mono inputs;
    // the outputs at the list's right edge.
    CInstDirectSoundOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the engine's slot (under the engine lock, so that no buffer still runs into
    // this component); the output compile frees the routines and the process.
    ~CInstDirectSoundOut() override;

    // ----- operations of the component base -----

    // In an engine: its own L2R_InOutTypeChanged with a new call id.
    void Evaluate() override;
    // The dump of the compiled code.
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    // When it is the engine's Direct Sound Out: the stream stops, the slot is cleared, the CPU
    // meter shows no audio and the sample-rate listeners are told.
    void Disconnect() override;
    // Takes the slot again, restarts DirectSound when a row is selected, compiles, tells the
    // sample-rate listeners.
    void Reconnect() override;
    // The relink compile.
    void L2R_ReLink(int callId, short i) override;
    // Once per call id: the inputs are retyped Mono with a new call id.
    void L2R_InOutTypeChanged(int callId, short i) override;
    // True while a row is selected.
    bool L2R_AmIRunning(int callId, short i) override;
    using CInstCustom::ProcessBlock;

    // ----- the list's operations -----

    // The rows become the names CDXLMain::ListDevices lists.
    void FillItems() override;
    // A row in range: selected, the engine switches to DirectSound, compiles in full and
    // tells the sample-rate listeners. False for a row out of range.
    bool SelectDevice(int row) override;
    // A row in range: the engine stops DirectSound, the CPU meter shows no audio, the
    // listeners are told; then the row is deselected.
    void DeselectDevice(int row) override;
    CString GetEmptyText() override;
    // The larger of 2 x inputs + 3 and the list's own height.
    int GetHeight() override;

    // ----- the output device -----

    bool IsDeviceSelected() override;
    // Audio thread: ProcessBlock.
    void ProcessDirectSoundBlock(int sampleCount, short* samples) override;

    // Audio thread, one stream buffer of sampleCount interleaved 16-bit samples (frames x 2;
    // at most 2 x kBlockFrames are computed, any further samples are silent): silence before
    // the first full compile; else RunCode, the conversion, and the engine's sound processes
    // advance by the frames.
    void ProcessBlock(int sampleCount, short* samples);
    // Audio thread: the sample routine once per frame (ECX = 0 .. frames - 1, engine lock
    // held) into the channel blocks (GetChannelBlock); not in an engine the blocks are zeroed.
    void RunCode(int frames);

private:
    // While there are fewer than kChannels inputs, a Mono input at (0, 2i + 3) with index i.
    void CreateChannels();

    CSynth* m_pSynth;  // the engine the component was made in, or null; not owned
};
