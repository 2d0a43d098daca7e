// CInstClockCycles: "Clock Cycles" (type id 284), the processor cycles that the code upstream
// of it takes per run. It sits in a poly stream and passes it on (no cell of its own): into
// stage 1 of the routine it writes a time-stamp reading before and after the code of
// everything upstream that is emitted through it. A trigger on "Update" takes the latest
// difference into a ring of the last 40, whose average "N cycles" offers.
//
// Connectors: input 0 Poly, input 1 Trigger "Update"; output 0 Poly (input 0's cell),
// output 1 Int "N cycles" (the ring's average, cycles; 0 before any update), output 2
// Trigger "Done".
//
// The two stamps live in an arena block the routine writes (audio thread) and an update
// reads under the engine lock (GUI thread). They start at 0, so an update before the routine
// has run stores 0. Compile requests arrive under the engine lock on the GUI thread.
#pragma once

#include "components/shared/CodeState.h"
#include "model/InstCustom.h"

class CInstClockCycles : public CInstCustom {
public:
    static constexpr int kRingSize = 40;
    // Bytes of one reading: push ebx; rdtsc; mov ebx,imm32; mov [ebx],eax; mov [ebx+4],edx;
    // pop ebx.
    static constexpr int kStampBytes = 14;

    using CInstCustom::CInstCustom;

    // Passed on to input 0.
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // Input 0's source cell, for every output.
    int R2L_GetOffset(short i) override;
    // Once per pass and stage: in stage 1 the upstream code between two readings. Every byte
    // written is claimed first (CRoutineBuild); the size request counts the readings too.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    int R2L_GetCodeSize(int callId, int stage, short i) override;
    // Passed on through output 0 only.
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    // Input 1: the latest difference into the ring, then triggers on outputs 1 and 2.
    void L2R_TriggerId(int callId, short i) override;
    // The ring's average (integer division by 40; unwritten entries count 0).
    int R2L_GetInt(int callId, short i) override;

    // The 14 bytes of one reading that stores into the stamp at address.
    static void WriteStamp(BYTE* dest, DWORD address);
    const int* GetRing() const { return m_ring; }
    DWORD StartAddress() const { return m_stamps.AddressOf(&m_stamps->start); }
    DWORD EndAddress() const { return m_stamps.AddressOf(&m_stamps->end); }

private:
    struct SStamps {
        unsigned long long start;  // time-stamp counter before the upstream stage 1 code
        unsigned long long end;    // and after it
    };
    int m_stagePass[4] = {-1, -1, -1, -1};  // compile and size requests, per stage 0 to 3
    CCodeState<SStamps> m_stamps;
    int m_ringIndex = 0;
    int m_ring[kRingSize] = {};
};
