/*
 * Measures the code that feeds a stream by placing one stamp before it and one after it, and
 * reports a running mean of the differences. While the engine builds its routine, R2L_Compile
 * writes both stamps around the inputs' stage1 code, with R2L_GetCodeSize counting their bytes.
 * When the routine runs, the stamps fill m_stamps; a trigger then copies the difference into
 * m_ring and notifies the outputs, and R2L_GetInt averages the ring. For the stream itself the
 * component is transparent: offsets and data set-up go straight to input 0.
 */
#include "components/stream/analysis/ClockCycles.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "code/CodeUnit.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"

// The component claims no cell of its own, so the cursor moves only by what its input allocates.
// With no input the cursor stays where it was.
void CInstClockCycles::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_AllocateOffsets(callId, cursor);
}

// Passed on because the component has no stream data to set up itself; the chain behind input 0
// would otherwise miss this step.
void CInstClockCycles::R2L_InitData(int callId, CCompileInstList* record, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_InitData(callId, record);
}

// The lane number goes on unchanged, so each lane set up through this component is set up in its
// source.
void CInstClockCycles::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_InitLane(callId, process, lane);
}

// Readers of this component get the offset of its source and so read the source's cell directly,
// without a copy. With no input the answer is offset 0, so a caller cannot tell from the value
// alone that nothing is connected.
int CInstClockCycles::R2L_GetOffset(short)
{
    return GetInputCount() > 0 ? GetInput(0)->R2L_GetOffset() : 0;
}

// Writes 14 bytes: 4 of head, 4 of address and 6 of tail. R2L_Compile claims and steps over
// kStampBytes for each stamp, so a change to either array must keep that constant equal to the
// total.
void CInstClockCycles::WriteStamp(BYTE* dest, DWORD address)
{
    // The address follows directly after these four bytes, so their number also fixes the offset 4
    // used in the copies below.
    const BYTE head[4] = {0x53, 0x0F, 0x31, 0xBB};
    const BYTE tail[6] = {0x89, 0x03, 0x89, 0x53, 0x04, 0x5B};
    std::memcpy(dest, head, 4);
    // Copied as bytes because the place in the code buffer need not be aligned for a DWORD. The
    // address is written into the code itself, so the stamp's target must stay where it is for as
    // long as the code can run.
    std::memcpy(dest + 4, &address, 4);
    std::memcpy(dest + 8, tail, 6);
}

// Adds its inputs' code to the buffer at *pos, with a stamp on either side in stage1 only. Each
// exit returns 0, so success cannot be read from the result; the caller sees progress in *pos and
// trouble through CRoutineBuild::Stopped.
int CInstClockCycles::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    // The range tests stand first because stage is the index into m_stagePass in the last test. A
    // second request with the same id for the same stage ends here, so two readers of this
    // component do not get the code, or the stamps, twice.
    if (stage < stageInit || stage > stage3 || !buffer || !pos || callId == m_stagePass[stage])
        return 0;
    // Marked before the inputs are visited, so a path that leads back here during the same pass
    // ends at the test above and cannot recurse without end.
    m_stagePass[stage] = callId;
    if (CRoutineBuild::Stopped(buffer))
        return 0;
    // The other stages are compiled through without stamps, so their cost is not part of the
    // figure.
    const bool timed = stage == stage1;
    if (timed) {
        // Room is claimed before a byte is written. If the claim fails, nothing has been added and
        // the inputs are not compiled either.
        if (!CRoutineBuild::Claim(buffer, *pos, kStampBytes))
            return 0;
        // This stamp has to precede the inputs' code in the buffer, since the code runs in the
        // order it is laid down.
        WriteStamp(buffer + *pos, StartAddress());
        *pos += kStampBytes;
    }
    // All inputs are compiled between the stamps, so whatever they add to the buffer in this pass
    // is measured. Code that was placed earlier in the buffer lies before the first stamp and is
    // not counted.
    for (int k = 0; k < GetInputCount(); ++k)
        CRoutineBuild::CompileInputCode(GetInput(k), callId, dataBlock, stage, buffer, pos);
    // The build may have stopped inside the inputs, so the state is checked again and fresh room
    // is claimed. When either test fails the end stamp is left out and *pos stays behind the last
    // code written.
    if (timed && !CRoutineBuild::Stopped(buffer) && CRoutineBuild::Claim(buffer, *pos, kStampBytes)) {
        WriteStamp(buffer + *pos, EndAddress());
        *pos += kStampBytes;
    }
    return 0;
}

// Must count what R2L_Compile writes. It marks the same m_stagePass entries, so sizing and
// compiling need different call ids: a compile that reused the id of the size pass would return at
// once and write nothing.
int CInstClockCycles::R2L_GetCodeSize(int callId, int stage, short)
{
    // A repeated request counts 0, just as a repeated compile adds no code, so shared sources are
    // not counted twice.
    if (stage < stageInit || stage > stage3 || callId == m_stagePass[stage])
        return 0;
    // Set before the inputs are asked, which also ends a loop in the links.
    m_stagePass[stage] = callId;
    // Two stamps in stage1 and none elsewhere, the same choice of stage as in R2L_Compile; with
    // stamps of 14 bytes this starts the sum at 28.
    int64_t size = stage == stage1 ? 2 * kStampBytes : 0;
    for (int k = 0; k < GetInputCount(); ++k)
        size += GetInput(k)->R2L_GetCodeSize(callId, stage);
    // Summed in 64 bits and capped, because two inputs that each report INT_MAX would overflow an
    // int; here they give INT_MAX.
    return size > INT_MAX ? INT_MAX : int(size);
}

// Follows output 0 only, the one that carries the stream on. Outputs 1 and 2 are sent triggers by
// L2R_TriggerId and play no part in collecting components to compile.
void CInstClockCycles::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (GetOutputCount() > 0)
        GetOutput(0)->L2R_GetCompileInsts(callId, list);
}

// Takes one reading for each trigger at connector 1 and ignores the others, as well as triggers
// that come while there is no top level.
void CInstClockCycles::L2R_TriggerId(int, short i)
{
    if (i != 1 || !GetTopLevel())
        return;
    {
        // The lock covers the copy of the two stamps and ends with the block, so the triggers
        // below are sent after this guard has let go.
        CEngineLockGuard lock;
        // Only the low 32 bits are subtracted, and unsigned, so a wrap between the stamps does no
        // harm: start 0xFFFFFFF0 and end 0x10 give 0x20, which is 32. Differences up to INT_MAX
        // stay positive in the int.
        m_ring[m_ringIndex] = int(DWORD(m_stamps->end) - DWORD(m_stamps->start));
    }
    // Steps to the oldest slot, which the next trigger overwrites; after the last slot the index
    // returns to 0. It moves before the triggers go out, so a reading triggered from there takes
    // the next slot.
    m_ringIndex = (m_ringIndex + 1) % kRingSize;
    // The new value is already in the ring, so a receiver that asks for it at once gets the
    // updated mean. Each output has its own call id, which makes the two notifications separate
    // passes, and outputs that do not exist are skipped.
    for (int k = 1; k <= 2 && k < GetOutputCount(); ++k)
        GetOutput(k)->SendTrigger(NewCallId());
}

// Both parameters are ignored, so the same mean is returned whichever output asks. Averaging
// smooths single readings: one slot that changes by kRingSize moves the result by 1.
int CInstClockCycles::R2L_GetInt(int, short)
{
    // A 64-bit sum, because several large readings together can exceed an int.
    int64_t sum = 0;
    for (int value : m_ring)
        sum += value;
    // The divisor is the full ring size, not the number of triggers so far, so the mean settles
    // after kRingSize readings. A mean of ints lies within the int range, so the cast loses
    // nothing; the division drops the fraction towards zero.
    return int(sum / kRingSize);
}
