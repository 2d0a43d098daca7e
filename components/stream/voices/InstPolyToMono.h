// CInstPolyToMono: the "Poly to Mono" component (type id 8), owner of a poly section.
//
// A poly section is the signal path between a voice source ("MIDI to Poly") and this
// component; its code runs once per sound process per sample, four voices in the four SSE
// lanes of the process's data block. This component lays the section out (AllocateSection,
// with the engine's shared cursor), compiles it into a voice routine (stages 1 to 3) and an
// init routine (stage 0) of its own, keeps the table of the processes that run it, sets up a
// lane when a voice starts, and emits into the main routine a call of the voice routine and
// the sum of the four lanes it answers into its mono output.
//
// The voice routine is the loop over the sound processes, with the section's code inline:
// for every entry of the process table, from the last to the first, EBP = that process's data
// block, the section's code of stages 1 to 3, then the section's output cell masked by the
// process's active-lane mask added lane-wise to the running sum. The sum stays in an xmm
// register that the section's code never changes (the highest such of xmm1 to xmm7, as the
// routine build reports), or in a cell of the table's block when the code changes them all.
// The routine answers the lane-wise sum in xmm0; the main routine stores it in the mono cell
// and adds its four lanes (x87, in lane order) into all four. The section's code runs with EBP
// = the process's data block and EBX, ESI as the loop's (code in a section leaves EBP, EBX,
// ECX, ESI and EDI as it finds them); EDI is not set per process, as no stage code reads it. Sums, their order and the
// rounding are those of a loop that calls a voice routine per process: lanes add in float,
// from the last process to the first, starting from +0.
//
// Connectors: input 0 Poly (the section's output); output 0 Mono (the sum of the active
// lanes of every process, the same value in all four lanes of its cell), output 1 String
// (the listing of both routines).
//
// Arena: the two routine buffers and the process table (count and 1000 data-block
// addresses) live in the low arena, because the voice loop embeds their addresses; none of
// them ever moves. The table has room for kMaxProcesses processes; a further one is refused.
//
// Threads: layout and compile on the GUI thread inside a rebuild (engine lock held); the
// lane operations (StartLane, InitLane, RunInitCode, UpdateLaneFrequency, AddProcess,
// OnProcessRemoved) take the engine lock themselves (the lock is recursive) and run on the
// MIDI or GUI thread; the loop and the voice routine run on the audio thread under the lock.
#pragma once

#include "components/shared/CodeState.h"
#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCompileInstList;
class CSoundProcess;

class CInstPolyToMono : public CInstCustom {
public:
    static constexpr int kCodeBytes = 60000;     // each routine buffer
    static constexpr int kRoutineLimit = 59000;  // the most a routine may hold
    static constexpr int kMaxProcesses = 1000;

    // What the voice loop reads of the table; written under the engine lock.
    struct SProcessTable {
        float sum[4];                  // the running sum, when no register is free for it
        DWORD count;                   // valid entries of data
        DWORD data[kMaxProcesses];     // 32-bit data-block addresses, table order
    };

    // Allocates both routine buffers and the table; registers as a poly sink.
    CInstPolyToMono(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the engine's poly sinks and every process's listeners; frees buffers and record.
    ~CInstPolyToMono() override;

    void Evaluate() override;

    // ----- the section -----

    // Compiles the section into both routines (every call, no pass guard), refills the
    // voice-init record and triggers output 1.
    void vCompile(int passId, BYTE* dataBlock) override;
    // Lays the section out from the cursor; the cursor after it is the process data size.
    void AllocateSection(int passId, int* cursor) override;
    // Sets up one lane of the process for a new voice: the note source's frequency, pitch and
    // velocity cells, the section's variables and value taps, the components told at a start.
    void StartLane(int callId, CSoundProcess* process, int lane) override;
    // Runs the init routine on a copy of the process's block and takes back only the lane's
    // words of every cell.
    void InitLane(int callId, CSoundProcess* process, int lane) override;
    void RunInitCode(int callId, CSoundProcess* process) override;
    // Takes a process into the table (once). Refused when the table is full.
    void AddProcess(CSoundProcess* process) override;
    int GetDataSize(int callId) override;
    void OnProcessRemoved(CSoundProcess* process) override;
    void UpdateLaneFrequency(int callId, CSoundProcess* process, int lane) override;

    // ----- requests of the main routine (the section's input is never asked) -----

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_GetOffset(short i) override;
    // Emits the voice loop once per pass, whatever the stage.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    void L2R_ReLink(int callId, short i) override;
    void L2R_InOutTypeChanged(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

    // ----- for tests and the listing -----

    BYTE* GetVoiceCode() const { return m_pVoiceCode; }
    BYTE* GetInitCode() const { return m_pInitCode; }
    int GetProcessCount() const { return m_processes.GetSize(); }
    CCompileInstList* GetInitRecord() const { return m_pInitRecord; }
    CInstCustom* GetHead() const { return m_pHead; }
    // The main routine's text (named value "mono") for the main data block at mainData: the
    // call of the voice routine and the sum of its lanes.
    CString CallText(DWORD mainData) const;
    // The voice routine around a section's code of bodyBytes bytes (named values "poly" and
    // "mask"): the part before the code and the part after it. sumRegister is the xmm register
    // of the running sum, 0 for the sum in the table's block.
    CString LoopHeadText(int sumRegister, int bodyBytes) const;
    CString LoopTailText(int sumRegister, int bodyBytes) const;
    // The part of the loop after the section's code up to the jump back, without the jump.
    static CString LoopStepText(int sumRegister);
    // The register of the last compile's running sum (0: in memory).
    int GetSumRegister() const { return m_sumRegister; }
    const SProcessTable* GetTable() const { return m_table.Get(); }

private:
    void RewriteTable();
    // Lane cell of the note source's frequency from the lane's note; engine lock held.
    void WriteLaneFrequency(CSoundProcess* process, int lane);
    int BuildRoutine(BYTE* buffer, int firstStage, int lastStage, int passId, BYTE* dataBlock,
                     CStringArray* names, CDWordArray* offsets, BYTE* xmmWritten = nullptr);
    // Writes the voice routine: the loop around body (the section's code, bodyBytes bytes,
    // none when it did not build) with the sum in sumRegister. False when it does not fit.
    bool WriteVoiceLoop(const BYTE* body, int bodyBytes, int sumRegister);
    // The bytes the loop adds to the section's code, at most.
    int LoopBytes() const;

    int m_dataSize = 0;
    CCompileInstList* m_pInitRecord;  // owned
    int m_pass = -1;                  // layout, typing and relink
    int m_compilePass = -1;           // the voice loop
    int m_gatherPass = -1;
    BYTE* m_pVoiceCode = nullptr;     // arena code, kCodeBytes
    BYTE* m_pInitCode = nullptr;
    int m_codeCapacity = kCodeBytes;
    CCodeState<SProcessTable> m_table;
    int m_monoOffset = 0;
    int m_sumRegister = 0;
    CArrayT<CSoundProcess*> m_processes;  // not owned
    CInstCustom* m_pHead = nullptr;       // the source of the last gathering
    // InitLane's copy of a data block, kept from one note to the next (engine lock): a block
    // made and freed for every note would hold the engine lock, which the audio thread
    // waits for, over an allocation.
    BYTE* m_pScratch = nullptr;           // arena data, m_scratchBytes
    int m_scratchBytes = 0;
};
