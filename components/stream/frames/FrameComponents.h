// The frame oscillators and the converters between Poly streams and frames.
//
// "Frames Sine" (type id 152) and "Frames Triangle" (161): inputs 0 "Freq" and 1 "Phase"
// (Frame), one Frame output. Every 256 samples each computes, per lane k, from the lane-k
// blocks F (Freq, cycles per sample) and P (Phase, cycles) and the lane's phase accumulator A:
// for i = 0..255, O[i] = sin(2 pi (P[i] + A)) in extended precision stored as a float, then
// A += F[i] (float). "Frames Sine" computes the lanes whose word of the lane-active mask is
// non-zero and leaves the others (block and accumulator) as they are; "Frames Triangle"
// computes lane 0 only and never writes lanes 1 to 3. The accumulators (one 16-byte cell of
// the data block, lane k at +4k) start at 0 when a lane is initialised. An unlinked input
// reads as a block of zeros.
//
// "Poly to Frame converter" (153): input 0 Poly, one Frame output. Every sample it writes the
// current sample of each lane at position (counter mod 256) of that lane's block.
// "Frame to Poly converter" (151): input 0 Frame, one Poly output. Every sample it reads
// position (counter mod 256) of each block into its output lanes; while lane pointer 0 of
// the source cell is 0 (a cell never lane-initialised) its output keeps its value.
//
// In a chain Poly to Frame, frame component, Frame to Poly the frame output runs one block of
// 256 samples behind its input: at counter 0 mod 256 the frame component computes all 256
// positions from the input blocks (position 0 the current sample, 1 to 255 the previous 255).
#pragma once

#include "components/stream/frames/InstFrameBase.h"

// The two oscillators; Lanes() says which lanes a frame computes.
class CInstFrameOscillator : public CInstFrameBase {
public:
    CInstFrameOscillator(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstFrameBase(engine, parent, symbol, x, y)
    {
    }

    void ComputeFrame() override;
    // The accumulator cell after the frame output.
    void AllocateFrameData(int* cursor) override;
    void InitFrameLane(BYTE* data, int lane) override;

    int GetStateOffset() const { return m_stateOffset; }

protected:
    // True: only lane 0, without looking at the active mask.
    virtual bool LaneZeroOnly() const = 0;

private:
    int m_stateOffset = 0;
};

class CInstFramesSine : public CInstFrameOscillator {
public:
    using CInstFrameOscillator::CInstFrameOscillator;

protected:
    bool LaneZeroOnly() const override { return false; }
};

class CInstFramesTriangle : public CInstFrameOscillator {
public:
    using CInstFrameOscillator::CInstFrameOscillator;

protected:
    bool LaneZeroOnly() const override { return true; }
};

class CInstPolyToFrame : public CInstDynBase2 {
public:
    CInstPolyToFrame(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // A frame cell per output, then everything upstream, then "in%d" bound to the sources.
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // Upstream first, then this lane's pointers of the frame output.
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // In a poly section: the lane pointers of every new voice's process (as CInstFrameBase).
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void OnLaneStart(int callId, CSoundProcess* process, int lane) override;
};

class CInstFrameToPoly : public CInstDynBase2 {
public:
    CInstFrameToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
