// Frames: blocks of 256 samples computed in ordinary code and handed to the signal path.
//
// A frame cell is 4112 bytes of a sound process's data block, one per Frame output: four
// 32-bit lane pointers (lane pointer k holds the absolute address of block k), then four
// blocks of 256 floats, block k at cell + 16 + 1024 k. The position inside a block is the
// running sample counter modulo 256, so a block is a circular window of the last 256 samples
// of its lane.
//
// Frame components that sit in a poly section join its voice-start record: each voice that
// starts writes the lane pointers of their cells in its process (sections make processes
// of their own, whose blocks start zeroed) and starts the lane's state.
//
// CInstFrameBase: a code component whose routine code calls its ComputeFrame once every 256
// samples (on counters 0, 256, 512, ...), after storing the running data block's address in
// the arena cell g_frameDataBlock. ComputeFrame reads its inputs and writes its outputs
// relative to that block. Every output gets a frame cell; a derived class reserves further
// cells of its own in AllocateFrameData and starts a lane's state in InitFrameLane.
//
// Links into Frame inputs take part in the build like stream links (model/links/ConnIn.cpp), so a
// frame source is laid out, compiled ahead of its consumers and lane-initialised in the same
// routine.
//
// Threads: construction on the GUI thread; ComputeFrame on the audio thread inside the
// routine, under the engine lock (so g_frameDataBlock is only used by one routine at a time);
// the build's requests on the GUI thread under the engine lock.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"
#include "platform/Collections.h"
#include "platform/Types.h"

class CCodeUnit;

constexpr int kFrameLength = 256;         // samples of one block
constexpr int kFrameLanes = 4;
constexpr int kFrameBlockOffset = 16;     // the first block, after the four lane pointers
constexpr int kFrameBlockBytes = kFrameLength * 4;
constexpr int kFrameCellBytes = kFrameBlockOffset + kFrameLanes * kFrameBlockBytes;  // 4112

// The arena cell holding the 32-bit address of the data block whose routine runs a frame
// computation; made with the first frame component (null before), never freed.
extern DWORD* g_frameDataBlock;
// The data block g_frameDataBlock names; null when none was stored.
BYTE* FrameDataBlock();

// Block of lane (0 to 3) of the frame cell at offset in data: by position, not through the
// lane pointer, so a cell whose lanes were never initialised is still addressed right.
inline float* FrameBlock(BYTE* data, int offset, int lane)
{
    return reinterpret_cast<float*>(data + offset + kFrameBlockOffset + kFrameBlockBytes * lane);
}

// Layout shared by every component with frame outputs: a frame cell per output from the
// cursor, in output order ("out%d" bound to each cell when unit is given), offsets appended
// to outOffsets (emptied first). The cursor saturates rather than wrap.
void AllocateFrameCells(CCodeUnit* unit, CArrayT<int>& outOffsets, int outputs, int* cursor);
// Writes lane's pointer of every frame cell in outOffsets into the data block (cells that
// the block does not hold are left alone).
void WriteFrameLanePointers(const CArrayT<int>& outOffsets, BYTE* data, int dataSize, int lane);
// All four lane pointers of every frame cell: a voice starting in any lane of a new process
// (a poly section's) makes the cells addressable, since code reaches every block from lane
// pointer 0.
void WriteAllFrameLanePointers(const CArrayT<int>& outOffsets, BYTE* data, int dataSize);

class CInstFrameBase : public CInstDynBase2 {
public:
    // Writes the callback text and compiles it (nothing is emitted when the arena is
    // exhausted: the component then computes nothing).
    CInstFrameBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // ----- operations added by the class, in this order -----

    // Computes the next 256 samples of every output (data block: FrameDataBlock()); nothing
    // here.
    virtual void ComputeFrame();
    // Reserves the component's own cells after its frame outputs by advancing the cursor
    // (bytes); nothing here.
    virtual void AllocateFrameData(int* cursor);
    // Starts the lane's own state in the data block; nothing here.
    virtual void InitFrameLane(BYTE* data, int lane);

    // The entry the routine calls (through an arena thunk, with the component's handle):
    // ComputeFrame, answering 0.
    DWORD CallComputeFrame();

    // Frame cells from the cursor, then AllocateFrameData, then everything upstream.
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // The source moved its cell: the input's offset is taken again.
    void L2R_OffsetChange(CInstCustom* changed, short i) override;
    // Upstream first, then this lane's pointers of every frame output, then InitFrameLane.
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // In a poly section: joins the voice-start record, so that every new voice's process
    // gets the frame cells' lane pointers and the lane's own state (OnLaneStart).
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void OnLaneStart(int callId, CSoundProcess* process, int lane) override;

    const CCodeCall& GetFrameCall() const { return m_frameCall; }
    // The data offset of the cell that feeds input k as the last layout found it (the
    // input's R2L_GetOffset); 0, the zero cell, for an unlinked input and an index out of
    // range. Running code asks this, never the links, which belong to the GUI thread.
    int InputOffset(int k) const { return k >= 0 && k < m_inputOffsets.GetSize() ? m_inputOffsets[k] : 0; }

private:
    CArrayT<int> m_inputOffsets;
    CCodeCall m_frameCall;
};
