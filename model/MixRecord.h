// Mix cells: how an input with several stream sources presents one stream value.
//
// A stream link carries no value at run time: it means "generated code reads this 16-byte
// cell of the data block". An input of a stream type with two or more links (and a wireless
// receiver with several transmitters) owns one extra 16-byte mix cell and emits, in the
// per-sample stage after its sources' own code, the SSE code that adds their cells into it:
//     movaps xmm0,[ebp+source 0]     0F 28 85 <offset 32>
//     addps  xmm0,[ebp+source k]     0F 58 85 <offset 32>   (each further source, in order)
//     movaps [ebp+mix],xmm0          0F 29 85 <offset 32>
// EBP holds the data block of the sound process being run; every cell is 16-byte aligned.
// The bus forms keep one such cell per bus element name.
//
// Threads: the records are read and written only by the code build, engine lock held.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

// Bytes of one mix instruction (opcode, ModRM, 32-bit displacement).
constexpr int kMixInstructionBytes = 7;
// Compile stages: 0 init, 1 per sample (where stream mixing happens), 2 and 3 later parts of
// the per-sample routine.
constexpr int kCompileStages = 4;
constexpr int kMixStage = 1;

// Bytes of the mix code for the given number of sources (none below two sources).
inline int MixCodeBytes(int sources)
{
    return sources < 2 ? 0 : (sources + 1) * kMixInstructionBytes;
}

// Appends the mix code at buffer + *pos and advances *pos: a load of the first source's
// cell, an add of every further one, a store into the mix cell. Nothing for an empty list,
// nor when the routine build writing the buffer has no room left for it (CRoutineBuild::
// ClaimMixCode; the build is then stopped).
void EmitMixCode(BYTE* buffer, int* pos, const std::vector<int>& sourceOffsets, int mixOffset);

// The mix record of a stream input (and the merged array of a FloatArray input).
class CStreamMixRecord {
public:
    int m_allocCallId = -1;            // last R2L_AllocateOffsets served
    int m_initCallId = -1;             // last R2L_InitData or R2L_InitLane served (shared)
    int m_initLane = 0;                // lane of the last R2L_InitLane served
    int m_mixOffset = 0;               // byte offset of the mix cell; 0 before any allocation
    int m_compileCallIds[kCompileStages] = {-1, -1, -1, -1};  // last R2L_Compile per stage
    int m_sizeCallId = -1;             // last R2L_GetCodeSize of the mix stage counted
    std::vector<float> m_merged;       // element-wise sum answered by R2L_GetFloatArray

    bool IsAllocated() const { return m_allocCallId != -1; }
};

// The mix record of a bus input: one mix cell per element name.
class CBusMixRecord {
public:
    // Index of the first entry of the element; -1 when it has none.
    int Find(const CString& name) const;

    CArrayT<int> m_offsets;            // mix cell of each element, parallel to m_names
    CStringArray m_names;              // in order of first allocation
    CString m_allocName;               // element of the last R2L_BusAllocateOffsets served
    int m_allocCallId = -1;
    CString m_compileNames[kCompileStages];   // element of the last R2L_BusCompile per stage
    int m_compileCallIds[kCompileStages] = {-1, -1, -1, -1};
    // The last R2L_BusInitLane or R2L_InitSound served (one set of fields for both): call
    // id, element and lane (kNoLane for R2L_InitSound, which has none).
    CString m_laneName;
    int m_laneCallId = -1;
    int m_lane = kNoLane;

    static constexpr int kNoLane = -1;
};
