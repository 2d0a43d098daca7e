// CInstASIOSoundOut: the "ASIO Out" component (type id 160), through which a schematic plays
// on the audio driver the engine's driver host runs (JACK, the offline WAV-file driver).
//
// A list of the installed drivers (one row can be selected) with one Mono input per output
// channel of the selected driver (up to 32) and the round panel button that opens the
// driver's control panel. Output 0 ("Code", String) carries the dump of the compiled code.
// It owns the two compiled routines of the audio path and its own sound process (their data
// block); once per audio block the engine's ASIO entry hands it the driver's output buffers
// (ProcessBlock): it runs the sample routine once per frame under the engine lock, with ECX
// the frame's index in the block (from 0 with every block), and copies lane 0 of each
// channel's source cell into that channel's buffer. The channel blocks (kMaxChannels x
// kMaxFrames floats) belong to the output compile, so the audio path allocates nothing.
//
// Record: the device list's record, then int32 the number of channel inputs (restored before
// any driver is known, so that stored links find their channels).
//
// Threads: GUI thread, except ProcessBlock (the host's audio thread or the driver's thread).
// The engine's ASIO Out slot and g_asioOut change under the engine lock.
#pragma once

#include "engine/AsioDeviceFace.h"
#include "engine/OutputCompile.h"
#include "runtime/AsioDeviceList.h"

class CInstASIOSoundOut : public CAsioDeviceList, public COutputDeviceCode, public CAsioOutFace {
public:
    // Channels the channel blocks hold, frames per channel block.
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxFrames = 32768;

    CInstASIOSoundOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstASIOSoundOut() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // With a selected row: the channels follow the driver; then, in an engine, its own
    // retyping wave with a new call id.
    void Evaluate() override;
    void InputLinksChanged(short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void Disconnect() override;
    void Reconnect() override;
    // The relink compile.
    void L2R_ReLink(int callId, short i) override;
    // Once per call id: every channel asks its sources for the Mono type.
    void L2R_InOutTypeChanged(int callId, short i) override;
    bool L2R_AmIRunning(int callId, short i) override;

    bool SelectDevice(int row) override;
    void DeselectDevice(int row) override;

    // COutputDeviceCode
    bool IsDeviceSelected() override { return HasSelection() != 0; }

    // CAsioOutFace
    int GetDriverRow() override { return GetSelected(); }
    void SetDriver(int row) override;
    void ClearDriverRow() override { CInstDeviceList::DeselectDevice(GetSelected()); }
    void PrepareBlocks(int frames) override { COutputDeviceCode::PrepareBlocks(frames); }
    // Audio thread: silence while the engine closes or is silenced, or before the first full
    // compile; else the code for every frame, the channel blocks into the first outputCount
    // buffers, then the engine's sound processes advance. frames and outputCount are clamped to the blocks.
    void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                      int samplePosition) override;
    // The component's per-block pass keeps its name beside the driver's block.
    using CInstCustom::ProcessBlock;

    // Engine lock taken for the block: the sample routine with ECX = 0 .. frames - 1, each
    // frame's channel values into the channel blocks (the output compile's frame loop).
    void RunCode(int frames) { RunFrames(frames); }
    // Grow, shrink, retype and name the channel inputs after the driver.
    void UpdateChannels();
    int GetSpareChannelCount() const { return m_spareChannels.GetSize(); }

protected:
    int GetChannelCount() override { return GetInputCount(); }

private:
    CConnIn* MakeChannel(int i);
    // Leaves the engine's slot (under the engine lock inside the engine).
    void LeaveSlot();

    CSynth* m_pSynth;                     // the engine it was made in, or null
    CArrayT<CConnIn*> m_spareChannels;    // parked channel inputs, owned
};
