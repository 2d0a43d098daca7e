// What the engine asks of its ASIO Out and ASIO In components. The components are device
// components (runtime/, above the engine); the engine keeps them in its slots and in g_asioOut
// and g_asioIn as these faces, and reaches them only through the operations below.
//
// Threads: the driver-row operations and PrepareBlocks run on the GUI thread; ProcessBlock and
// CopyInputs on the ASIO host's audio thread (or the driver's thread), from CSynth::ProcessAsio.
#pragma once

class CAsioDeviceFace {
public:
    // The selected driver row, -1 for none.
    virtual int GetDriverRow() = 0;
    // The engine started driver `row` for the other ASIO component: take that row and the
    // driver's channels, without starting a device or compiling.
    virtual void SetDriver(int row) = 0;
    // The engine stopped ASIO and asks the component to give up its selected row.
    virtual void ClearDriverRow() = 0;
    // GUI thread, before the audio thread hands the component blocks of up to `frames` frames
    // (the driver's buffers are made, it has not started): the part of the component's arena
    // blocks such blocks reach is brought into memory, so the audio thread takes no page
    // fault there. The blocks hold the largest block any driver may have, most of which a
    // driver never reaches.
    virtual void PrepareBlocks(int frames) = 0;

protected:
    ~CAsioDeviceFace() = default;
};

class CAsioOutFace : public CAsioDeviceFace {
public:
    // One audio block: runs the compiled code for every frame and fills the first `frames`
    // samples of each of the first outputCount output buffers. The inputs and the sample
    // position are not used.
    virtual void ProcessBlock(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                              int samplePosition) = 0;

protected:
    ~CAsioOutFace() = default;
};

class CAsioInFace : public CAsioDeviceFace {
public:
    // Before the ASIO Out's block: copies the driver's input floats into the blocks the
    // compiled code reads.
    virtual void CopyInputs(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                            int samplePosition) = 0;

protected:
    ~CAsioInFace() = default;
};
