#include "components/stream/frames/FrameComponents.h"

#include <cmath>
#include <cstdint>

#include "code/CodeUnit.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "model/links/ConnIn.h"
#include "platform/String.h"

namespace {

const long double kTwoPi = 6.283185307179586L;
const float kZeroBlock[kFrameLength] = {};

// The x87 sine of an extended-precision argument (fsin: about a tenth of the library's
// sinl, whose exact argument reduction the oscillators do not need).
inline long double Fsin(long double x)
{
    __asm__("fsin" : "+t"(x));
    return x;
}

// The lane block that input in reads, or a block of zeros when it is unlinked (offset 0
// names the data block's zero cell, not a frame cell) or its cell lies outside the block.
const float* InputBlock(const CInstFrameBase* owner, int in, BYTE* data, int dataSize, int lane)
{
    const int offset = owner->InputOffset(in);
    if (offset <= 0 || (dataSize > 0 && int64_t(offset) + kFrameCellBytes > dataSize))
        return kZeroBlock;
    return FrameBlock(data, offset, lane);
}

}  // namespace

// ----- the oscillators -----

void CInstFrameOscillator::ComputeFrame()
{
    BYTE* data = FrameDataBlock();
    if (!data || m_outOffsets.GetSize() == 0 || m_stateOffset <= 0)
        return;
    // The routine runs on a block at least as large as the layout it was compiled for.
    const int dataSize = m_layoutEnd;
    const DWORD* mask = reinterpret_cast<const DWORD*>(data + CSoundProcess::kActiveMaskOffset);
    float* accumulators = reinterpret_cast<float*>(data + m_stateOffset);
    const int lanes = LaneZeroOnly() ? 1 : kFrameLanes;
    for (int lane = 0; lane < lanes; ++lane) {
        if (!LaneZeroOnly() && mask[lane] == 0)
            continue;
        const float* freq = InputBlock(this, 0, data, dataSize, lane);
        const float* phase = InputBlock(this, 1, data, dataSize, lane);
        float* out = FrameBlock(data, m_outOffsets[0], lane);
        float a = accumulators[lane];
        for (int i = 0; i < kFrameLength; ++i) {
            out[i] = float(Fsin(kTwoPi * ((long double)phase[i] + a)));
            a += freq[i];
        }
        accumulators[lane] = a;
    }
}

void CInstFrameOscillator::AllocateFrameData(int* cursor)
{
    m_stateOffset = *cursor;
    const int64_t next = int64_t(*cursor) + 16;
    *cursor = next > INT32_MAX ? INT32_MAX : int(next);
}

void CInstFrameOscillator::InitFrameLane(BYTE* data, int lane)
{
    if (data && m_stateOffset > 0 && lane >= 0 && lane < kFrameLanes)
        reinterpret_cast<float*>(data + m_stateOffset)[lane] = 0.0f;
}

// ----- Poly to Frame -----

CInstPolyToFrame::CInstPolyToFrame(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    // Position (counter mod 256) of block k, all four reached from lane pointer 0.
    m_codeText =
        "mov eax,ecx;\r\nand eax,255;\r\nshl eax,2;\r\nadd eax,out0[0];\r\n"
        "fld in0[0];\r\nfstp [eax];\r\nadd eax,1024;\r\n"
        "fld in0[1];\r\nfstp [eax];\r\nadd eax,1024;\r\n"
        "fld in0[2];\r\nfstp [eax];\r\nadd eax,1024;\r\n"
        "fld in0[3];\r\nfstp [eax];\r\n";
    CompileCode();
}

void CInstPolyToFrame::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!cursor || callId == m_allocPass)
        return;
    m_allocPass = callId;
    AllocateFrameCells(m_pCodeUnit, m_outOffsets, m_outputs.GetSize(), cursor);
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_AllocateOffsets(callId, cursor);
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        if (m_pCodeUnit)
            m_pCodeUnit->PatchVar(FormatString("in%d", k), m_inputs[k]->R2L_GetOffset());
    m_layoutEnd = *cursor;
}

void CInstPolyToFrame::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (callId == m_initLanePass && lane == m_initLane)
        return;
    m_initLanePass = callId;
    m_initLane = lane;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitLane(callId, process, lane);
    if (process)
        WriteFrameLanePointers(m_outOffsets, process->GetData(), process->GetDataSize(), lane);
}

void CInstPolyToFrame::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    if (callId == m_initDataPass)
        return;
    CInstDynBase2::R2L_InitData(callId, record, i);
    if (record)
        record->Add(this);
}

void CInstPolyToFrame::OnLaneStart(int, CSoundProcess* process, int)
{
    if (process)
        WriteAllFrameLanePointers(m_outOffsets, process->GetData(), process->GetDataSize());
}

// ----- Frame to Poly -----

CInstFrameToPoly::CInstFrameToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_codeText =
        "mov eax,in0[0];\r\ncmp eax,0;\r\njz skip2;\r\n"
        "mov eax,ecx;\r\nand eax,255;\r\nshl eax,2;\r\nadd eax,in0[0];\r\n"
        "fld [eax];\r\nfstp out0[0];\r\nadd eax,1024;\r\n"
        "fld [eax];\r\nfstp out0[1];\r\nadd eax,1024;\r\n"
        "fld [eax];\r\nfstp out0[2];\r\nadd eax,1024;\r\n"
        "fld [eax];\r\nfstp out0[3];\r\n"
        "skip2:\r\n";
    CompileCode();
}
