// CInstASIOSoundIn: the "ASIO In" component (type id 158), which brings the input channels of
// the driver the engine's driver host runs into the signal path.
//
// A list of the installed drivers (one row can be selected) with one Mono output per input
// channel of the selected driver and the round panel button of the ASIO Out. It generates
// code of its own: per frame, for each channel i, lane 0 of output i's cell := input block
// i [read index]; then the read index goes up by one and back to 0 once it reaches the
// length of the last block copied in. Once per audio block, before the ASIO Out runs the
// code, the engine's ASIO entry copies the driver's input floats into the input blocks
// (CopyInputs).
//
// The read index, the block length and the input blocks are addressed by the generated code
// through their absolute addresses: they live in arena blocks of the component (zeroed, so a
// channel whose block was never written reads silence), sized for kMaxChannels channels of
// kMaxFrames frames, and freed with the component under the engine lock. The input blocks
// are one sparse arena block: only the frames the driver's blocks reach are brought into
// memory (PrepareBlocks), a few pages of its 4 MiB.
//
// Record: the device list's record, then int32 the number of channel outputs.
//
// Threads: GUI thread, except CopyInputs (audio thread, without the engine lock; the code
// that reads the blocks runs under it). The engine's ASIO In slot and g_asioIn change under
// the engine lock.
#pragma once

#include "engine/AsioDeviceFace.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "runtime/AsioDeviceList.h"

class CCodeUnit;
class CConnOut;

class CInstASIOSoundIn : public CAsioDeviceList, public CAsioInFace {
public:
    // Channels and frames per channel the input blocks hold.
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxFrames = 32768;

    CInstASIOSoundIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstASIOSoundIn() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void Evaluate() override;
    void OutputLinksChanged(short i) override;
    void Disconnect() override;
    void Reconnect() override;

    // The compile requests: its cells from the cursor (its own code's variables after them),
    // its stage 1 to 3 code into the routine, its variables' initial values in lane 0.
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // The cell of output i; 0 (the zero cell) for an output laid out after the last layout.
    int R2L_GetOffset(short i) override;

    bool SelectDevice(int row) override;
    void DeselectDevice(int row) override;

    // CAsioInFace
    int GetDriverRow() override { return GetSelected(); }
    void SetDriver(int row) override;
    void ClearDriverRow() override { CInstDeviceList::DeselectDevice(GetSelected()); }
    // The first `frames` floats of every input block into memory.
    void PrepareBlocks(int frames) override;
    // Audio thread: the block length := frames, then each input buffer c (c below the
    // channels the blocks hold) into block c. Both clamped to the blocks.
    void CopyInputs(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                    int samplePosition) override;

    // Grow, shrink, retype and name the channel outputs after the driver, then BuildCode.
    void UpdateChannels();
    // The assembler text for `channels` channels, then CompileOwnCode.
    void BuildCode(int channels);
    const CString& GetCodeText() const { return m_strCode; }
    const CCodeUnit* GetCodeUnit() const { return m_pCodeUnit; }
    int GetReadIndex() const { return m_pReadIndex ? *m_pReadIndex : 0; }
    int GetBlockFrames() const { return m_pBlockFrames ? *m_pBlockFrames : 0; }
    // Input channel c's block (kMaxFrames floats); null out of range or without the blocks.
    const float* GetInputBlock(int channel) const
    {
        return m_pInputBlocks && channel >= 0 && channel < kMaxChannels ? m_pInputBlocks + size_t(channel) * kMaxFrames
                                                                         : nullptr;
    }
    int GetSpareChannelCount() const { return m_spareChannels.GetSize(); }

protected:
    int GetChannelCount() override { return GetOutputCount(); }

private:
    void CompileOwnCode();
    CConnOut* MakeChannel(int i);
    void LeaveSlot();

    CSynth* m_pSynth;                  // the engine it was made in, or null
    CCodeUnit* m_pCodeUnit = nullptr;  // owned
    int m_nAllocId = -1;               // pass ids of the last requests answered
    int m_nInitLaneId = -1;
    int m_nCompileId[4] = {-1, -1, -1, -1};
    CArrayT<int> m_outOffsets;         // cell of each output, in output order
    CString m_strCode;
    CArrayT<CConnOut*> m_spareChannels;  // parked channel outputs, owned
    // Arena blocks the generated code addresses.
    int* m_pReadIndex = nullptr;       // the frame the code reads next
    int* m_pBlockFrames = nullptr;     // frames of the last block copied in (512 at start)
    float* m_pInputBlocks = nullptr;   // kMaxChannels blocks of kMaxFrames floats
};
