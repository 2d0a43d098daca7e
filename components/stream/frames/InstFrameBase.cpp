/*
 * Base machinery for components that work on 256-sample blocks rather than single samples. A
 * compile pass assigns each component's output cells, extra state and input offsets; lane
 * initialisation then fills the output cells with 32-bit pointers to their lane blocks. At run
 * time the generated text stores the data block's address in one shared cell and calls the virtual
 * ComputeFrame, which finds its blocks through that address and the recorded offsets.
 */
#include "components/stream/frames/InstFrameBase.h"

#include <climits>
#include <cstdint>
#include <mutex>

#include "code/CodeUnit.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "model/links/ConnIn.h"
#include "platform/Arena.h"
#include "platform/String.h"

DWORD* g_frameDataBlock = nullptr;

namespace {

void MakeFrameDataBlockCell()
{
    static std::once_flag once;
    std::call_once(once, [] { g_frameDataBlock = static_cast<DWORD*>(ArenaAllocData(16)); });
}

void Advance(int* cursor, int bytes)
{
    // The sum is taken in 64 bits and saturates: 2147483640 + 16 gives INT_MAX instead of wrapping
    // to a negative offset.
    const int64_t next = int64_t(*cursor) + bytes;
    *cursor = next > INT_MAX ? INT_MAX : int(next);
}

}  // namespace

BYTE* FrameDataBlock()
{
    return g_frameDataBlock ? static_cast<BYTE*>(FromAddr32(*g_frameDataBlock)) : nullptr;
}

void AllocateFrameCells(CCodeUnit* unit, CArrayT<int>& outOffsets, int outputs, int* cursor)
{
    outOffsets.RemoveAll();
    for (int k = 0; k < outputs; ++k) {
        // Patched before the cursor moves, so the code and outOffsets hold the same offset.
        if (unit)
            unit->PatchVar(FormatString("out%d", k), *cursor);
        outOffsets.Add(*cursor);
        Advance(cursor, kFrameCellBytes);
    }
}

void WriteFrameLanePointers(const CArrayT<int>& outOffsets, BYTE* data, int dataSize, int lane)
{
    if (!data || lane < 0 || lane >= kFrameLanes)
        return;
    for (int k = 0; k < outOffsets.GetSize(); ++k) {
        const int offset = outOffsets[k];
        // Widened because a saturated cursor can leave an offset near INT_MAX, where an int sum
        // would overflow and pass the test.
        if (offset < 0 || int64_t(offset) + kFrameCellBytes > dataSize)
            continue;
        DWORD* pointers = reinterpret_cast<DWORD*>(data + offset);
        pointers[lane] = Addr32(FrameBlock(data, offset, lane));
    }
}

void WriteAllFrameLanePointers(const CArrayT<int>& outOffsets, BYTE* data, int dataSize)
{
    for (int lane = 0; lane < kFrameLanes; ++lane)
        WriteFrameLanePointers(outOffsets, data, dataSize, lane);
}

CInstFrameBase::CInstFrameBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    MakeFrameDataBlockCell();
    if (!g_frameDataBlock || !m_frameCall.Bind<CInstFrameBase, &CInstFrameBase::CallComputeFrame>(this))
        return;  // the arena is exhausted: no code
    // On counters whose low 8 bits are 0: the data block into g_frameDataBlock, then the
    // component's ComputeFrame (the thunk keeps EBX, ESI, EDI and EBP; ECX is kept here).
    m_codeText = FormatString(
        "push ecx;\r\nmov eax,ecx;\r\nand eax,255;\r\ncmp eax,0;\r\njnz skip;\r\n"
        "mov eax,%d;\r\nmov [eax],ebp;\r\n"
        "mov eax,%d;\r\nmov ecx,eax;\r\nmov eax,%d;\r\ncall eax;\r\n"
        "skip:\r\npop ecx;\r\n",
        int(Addr32(g_frameDataBlock)), int(m_frameCall.GetHandle()), int(m_frameCall.GetThunk()));
    CompileCode();
}

void CInstFrameBase::ComputeFrame() {}

void CInstFrameBase::AllocateFrameData(int*) {}

void CInstFrameBase::InitFrameLane(BYTE*, int) {}

DWORD CInstFrameBase::CallComputeFrame()
{
    // Virtual dispatch happens at call time, so binding the thunk in the base constructor still
    // reaches the derived override.
    ComputeFrame();
    return 0;
}

void CInstFrameBase::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!cursor || callId == m_allocPass)
        return;
    // Marked before the recursion, so a component reached over two links gets its cells once per
    // pass.
    m_allocPass = callId;
    AllocateFrameCells(m_pCodeUnit, m_outOffsets, m_outputs.GetSize(), cursor);
    AllocateFrameData(cursor);
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_AllocateOffsets(callId, cursor);
    // Read only after the upstream components have been given their offsets; 0 marks an unlinked
    // input.
    m_inputOffsets.RemoveAll();
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputOffsets.Add(m_inputs[k]->GetLinkCount() > 0 ? m_inputs[k]->R2L_GetOffset() : 0);
    // Taken last, so it also covers the cells allocated upstream during this call.
    m_layoutEnd = *cursor;
}

void CInstFrameBase::L2R_OffsetChange(CInstCustom* changed, short i)
{
    CInstDynBase2::L2R_OffsetChange(changed, i);
    if (i >= 0 && i < m_inputOffsets.GetSize() && i < m_inputs.GetSize()) {
        CEngineLockGuard lock;
        m_inputOffsets[i] = m_inputs[i]->GetLinkCount() > 0 ? m_inputs[i]->R2L_GetOffset() : 0;
    }
}

void CInstFrameBase::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    CHECK_ENGINE_LOCK_HELD();
    // The lane is part of the key because one pass may visit several lanes.
    if (callId == m_initLanePass && lane == m_initLane)
        return;
    m_initLanePass = callId;
    m_initLane = lane;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitLane(callId, process, lane);
    if (!process || !process->GetData())
        return;
    WriteFrameLanePointers(m_outOffsets, process->GetData(), process->GetDataSize(), lane);
    InitFrameLane(process->GetData(), lane);
}

void CInstFrameBase::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    if (callId == m_initDataPass)
        return;
    CInstDynBase2::R2L_InitData(callId, record, i);
    if (record)
        record->Add(this);
}

void CInstFrameBase::OnLaneStart(int, CSoundProcess* process, int lane)
{
    if (!process || !process->GetData() || lane < 0 || lane >= kFrameLanes)
        return;
    // All lanes, not just the new one: converter code reaches all four blocks from lane pointer 0,
    // so a voice starting in lane 2 needs that pointer too.
    WriteAllFrameLanePointers(m_outOffsets, process->GetData(), process->GetDataSize());
    // InitFrameLane gets no size, so a process whose block is smaller than the current layout is
    // left alone here; the pointer writes above check each cell themselves.
    if (m_layoutEnd <= process->GetDataSize())
        InitFrameLane(process->GetData(), lane);
}
