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
// The requests whose handling is the same for both owners of a mix (the input connector,
// whose sources are its links, and the wireless receiver, whose sources are its transmitters'
// inputs) are the templates at the end: no source, nothing (offset 0); one source, the request
// goes to it unchanged; more, the mix record guards the pass and every source is asked in
// order. The compile requests differ between the owners and stay with them.
//
// Threads: the records are read and written only by the code build, engine lock held.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCompileInstList;
class CSoundProcess;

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

// ----- the shared requests -----
//
// Source is CLink or CConnIn (both answer these requests with the same signatures); sources
// are asked by index, in order. GetMix answers the owner's record (CStreamMixRecord& or
// CBusMixRecord&), made when first needed; it is called only with two or more sources.

// The mix cell is taken at the cursor, once per call id, before the sources' cells.
template <class Source, class GetMix>
void MixAllocateOffsets(const std::vector<Source*>& sources, GetMix getMix, int callId, int* cursor)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources[0]->R2L_AllocateOffsets(callId, cursor);
        return;
    }
    CStreamMixRecord& mix = getMix();
    if (!cursor || mix.m_allocCallId == callId)
        return;
    mix.m_allocCallId = callId;
    mix.m_mixOffset = *cursor;
    *cursor += 16;  // one four-lane float cell
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->R2L_AllocateOffsets(callId, cursor);
}

// mix: null while the owner has none (offset 0).
template <class Source>
int MixGetOffset(const std::vector<Source*>& sources, const CStreamMixRecord* mix)
{
    if (sources.empty())
        return 0;
    if (sources.size() == 1)
        return sources[0]->R2L_GetOffset();
    return mix ? mix->m_mixOffset : 0;
}

// Once per call id; shares its guard with MixInitLane.
template <class Source, class GetMix>
void MixInitData(const std::vector<Source*>& sources, GetMix getMix, int callId, CCompileInstList* record)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources[0]->R2L_InitData(callId, record);
        return;
    }
    CStreamMixRecord& mix = getMix();
    if (mix.m_initCallId == callId)
        return;
    mix.m_initCallId = callId;
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->R2L_InitData(callId, record);
}

// Once per call id and lane.
template <class Source, class GetMix>
void MixInitLane(const std::vector<Source*>& sources, GetMix getMix, int callId, CSoundProcess* process, int lane)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources[0]->R2L_InitLane(callId, process, lane);
        return;
    }
    CStreamMixRecord& mix = getMix();
    if (mix.m_initCallId == callId && mix.m_initLane == lane)
        return;
    mix.m_initCallId = callId;
    mix.m_initLane = lane;
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->R2L_InitLane(callId, process, lane);
}

// The element's mix cell is taken at the cursor (a new one for a name seen before), once per
// call id and element, before the sources' cells.
template <class Source, class GetMix>
void MixBusAllocateOffsets(const std::vector<Source*>& sources, GetMix getMix, const CString& name, int callId,
                           int* cursor)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources[0]->R2L_BusAllocateOffsets(name, callId, cursor);
        return;
    }
    CBusMixRecord& mix = getMix();
    if (!cursor || (mix.m_allocCallId == callId && mix.m_allocName == name))
        return;
    mix.m_allocCallId = callId;
    mix.m_allocName = name;
    const int entry = mix.Find(name);
    if (entry >= 0) {
        mix.m_offsets[entry] = *cursor;
    } else {
        mix.m_names.Add(name);
        mix.m_offsets.Add(*cursor);
    }
    *cursor += 16;
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->R2L_BusAllocateOffsets(name, callId, cursor);
}

// mix: null while the owner has none (offset 0, as for an element without a cell).
template <class Source>
int MixBusGetOffset(const std::vector<Source*>& sources, const CBusMixRecord* mix, const CString& name)
{
    if (sources.empty())
        return 0;
    if (sources.size() == 1)
        return sources[0]->R2L_BusGetOffset(name);
    const int entry = mix ? mix->Find(name) : -1;
    return entry >= 0 ? mix->m_offsets[entry] : 0;
}

// Once per call id, element and lane: the lane is part of the guard, otherwise lanes 1 to 3
// of one pass would never reach the sources. Shares the guard with MixInitSound.
template <class Source, class GetMix>
void MixBusInitLane(const std::vector<Source*>& sources, GetMix getMix, const CString& name, int callId,
                    CSoundProcess* process, int lane)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources[0]->R2L_BusInitLane(name, callId, process, lane);
        return;
    }
    CBusMixRecord& mix = getMix();
    if (mix.m_laneCallId == callId && mix.m_laneName == name && mix.m_lane == lane)
        return;
    mix.m_laneCallId = callId;
    mix.m_laneName = name;
    mix.m_lane = lane;
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->R2L_BusInitLane(name, callId, process, lane);
}

// Once per call id and element (the lane guard without a lane).
template <class Source, class GetMix>
void MixInitSound(const std::vector<Source*>& sources, GetMix getMix, const CString& name, int callId,
                  CCompileInstList* record)
{
    if (sources.empty())
        return;
    if (sources.size() == 1) {
        sources[0]->R2L_InitSound(name, callId, record);
        return;
    }
    CBusMixRecord& mix = getMix();
    if (mix.m_laneCallId == callId && mix.m_laneName == name && mix.m_lane == CBusMixRecord::kNoLane)
        return;
    mix.m_laneCallId = callId;
    mix.m_laneName = name;
    mix.m_lane = CBusMixRecord::kNoLane;
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->R2L_InitSound(name, callId, record);
}
