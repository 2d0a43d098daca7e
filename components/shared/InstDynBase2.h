// CInstDynBase2: the base of every component whose part in the signal path is a piece of
// generated machine code.
//
// A derived constructor fills m_codeText with assembler text and calls CompileCode (or
// CompileCodeShared with its class's unit pointer); the component then owns a code unit with
// the machine code of its four stages. When an output device or another root builds its
// routines, the compile requests of the link protocol reach the component through its output
// connectors, and it answers each of them once per pass id (a request that comes back with
// the same id, round a feedback loop or from a second consumer, ends here):
//   R2L_AllocateOffsets  its output cells from the cursor (16 bytes each, in output order),
//                        then everything upstream, then its own variables; "in%d" is bound
//                        to the cell that input reads (0, the zero cell, when unlinked);
//   R2L_Compile          everything upstream first, then its stage code at the position,
//                        then its raw bytes (WriteRawCode); only what the routine being
//                        built has room for (CRoutineBuild);
//   R2L_GetCodeSize      the bytes R2L_Compile would append for the stage, upstream included
//                        (it shares the per-stage pass ids with R2L_Compile: a size pass and
//                        a code pass need different ids);
//   R2L_InitData         upstream first, then its laid-out variables into the voice-init
//                        record (CCompileInstList);
//   R2L_InitLane         upstream first, then the initial values of its variables in one
//                        lane of the process's data block, then OnLaneInit;
//   R2L_GetOffset        the data offset of an output's cell;
//   L2R_GetCompileInsts, L2R_ReLink, L2R_AmIRunning (downstream) and R2L_GetProcessInsts
//                        (upstream) are passed on once per id.
// Names in the code text: "in0", "in1", ... are the cells read through input 0, 1, ...;
// "out0", "out1", ... this component's output cells; any other name a variable of its own,
// laid out after everything upstream. Cells and variables are addressed from EBP (the data
// block); code of one class therefore serves every data block of the same layout.
//
// What a stream component class supplies:
//   - its code text: statements appended to m_codeText in the constructor, then CompileCode
//     (a unit of its own, copied from the one shared assembly of its text) or
//     CompileCodeShared(&s_classUnit) (one unit per class, cloned per instance; the class then
//     overrides FreeSharedData to call FreeClassUnit); m_programForms set first when the text
//     uses the program's own forms beyond the language (code/AsmEncodingTable.cpp);
//   - nothing for the layout: outputs, variables and "in%d" are laid out and patched here;
//   - raw machine code the assembler language cannot say (GetRawCodeSize / WriteRawCode),
//     which the base appends after the stage code, bounded and counted in R2L_GetCodeSize;
//   - per-lane set-up beyond the variables' initial values in OnLaneInit; voice-start work
//     by overriding R2L_InitData (call the base, then CCompileInstList::Add(this));
//   - data the running code shares with the object itself in a CCodeState block, and calls
//     from running code into the object through a CCodeCall (CodeState.h): never the address
//     of an ordinary member, which lies above the 32-bit range.
//
// Threads: GUI thread, inside a build that holds the engine lock, or in a constructor during
// load. The class takes no lock. Class-wide units are made and freed on the GUI thread only.
#pragma once

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCodeUnit;
class CSharedAssembly;
class CSoundProcess;

class CInstDynBase2 : public CInstCustom {
public:
    // An empty code component: no unit, every pass member -1.
    CInstDynBase2(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Deletes the component's own unit (never a class-wide one).
    ~CInstDynBase2() override;

    // ----- operations added by the class, in this order -----

    // Compiles through the class-wide unit at classUnit: the first instance with an engine
    // assembles its text into it (stage capacities exactly the sizes); every instance then
    // owns a copy of it. Nothing without an engine.
    virtual void CompileCodeShared(CCodeUnit** classUnit);
    // Gives the component a new unit of m_codeText (stage capacities the sizes plus 20 bytes),
    // replacing the old one: a copy of the text's one shared assembly (code/AssemblyCache.h),
    // so that many components of one text cost one assembly. Nothing, and the old unit kept,
    // without an engine.
    virtual void CompileCode();
    // Called at the end of R2L_InitLane with its arguments; nothing here. Envelopes and
    // controls write per-lane values and register lane items in it.
    virtual void OnLaneInit(int passId, CSoundProcess* process, int lane, short i);
    // A voice starts in the lane of a process whose section listed this component in the
    // record's m_registerStage (CCompileInstList::Add while m_addBoth is set); nothing here.
    // Components whose stage ends a lane (envelopes) register their lane items in it.
    virtual void RegisterStage(int callId, CSoundProcess* process, int lane);
    // Raw machine code appended after the unit's code of a stage (0 to 3): its byte count
    // (0 here), and the bytes themselves, exactly that many, written at dest. The base
    // claims the room before it asks for them and counts them in R2L_GetCodeSize.
    virtual int GetRawCodeSize(int stage);
    virtual void WriteRawCode(int stage, BYTE* dest);

    // ----- compile requests (engine lock held) -----

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // Writes only what the routine being built has room for (CRoutineBuild): code that does
    // not fit stops the build, and a stopped build gets nothing more from here. A layout that
    // passes the data block the build runs on refuses the build with a message.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // Variables with a cell in the current layout (not "in" names) join the record's list.
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    // An index with no stored offset shows a message and answers 0 (the zero cell).
    int R2L_GetOffset(short i) override;
    // The bytes R2L_Compile would append for the stage; 0 for a repeated pass or stage, and
    // for a component not laid out (which emits nothing).
    int R2L_GetCodeSize(int callId, int stage, short i) override;
    // ----- the unit, gatherings and notices -----

    // The unit, null without one (a Code connector carries it).
    CCodeUnit* R2L_GetCode(int callId, short i) override;
    void R2L_GetProcessInsts(int callId, CPtrArray* list, short i) override;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    void L2R_ReLink(int callId, short i) override;
    // True at the first output that leads to a running output device; false for a repeated
    // id (it shares m_processPass with R2L_GetProcessInsts).
    bool L2R_AmIRunning(int callId, short i) override;
    // The source of input i moved its cell: the variable named as the input's label, else
    // "in%d", is patched with the input's offset. Not guarded by an id.
    void L2R_OffsetChange(CInstCustom* changed, short i) override;

    // The class-wide unit goes: deleted and its pointer cleared (FreeSharedData overrides of
    // classes with shared code call it).
    static void FreeClassUnit(CCodeUnit** classUnit);

    // The word of lane (0 to 3) of the variable name in the process's data block; null
    // without a unit, process or data block, for a name the unit lacks, and for a cell the
    // block does not hold (a layout made for a larger block).
    float* LaneCell(CSoundProcess* process, int lane, const char* name) const;

    CCodeUnit* GetCodeUnit() const { return m_pCodeUnit; }
    const CString& GetCodeText() const { return m_codeText; }
    int GetOutOffsetCount() const { return m_outOffsets.GetSize(); }

protected:
    // Deletes the unit and lets go of the shared assembly it was copied from.
    void DeleteUnit();

    CCodeUnit* m_pCodeUnit = nullptr;  // owned; null until compiled
    CSharedAssembly* m_pAssembly = nullptr;  // the shared assembly m_pCodeUnit is a copy of
    // Set by a class whose text is its own (never a user's) and uses the program's own forms
    // beyond the language (code/AsmEncodingTable.cpp) before it compiles.
    bool m_programForms = false;
    int m_allocPass = -1;              // pass ids of the last requests served
    int m_initLanePass = -1;
    int m_initDataPass = -1;
    int m_gatherPass = -1;
    int m_stagePass[4] = {-1, -1, -1, -1};  // R2L_Compile and R2L_GetCodeSize, per stage 0 to 3
    CArrayT<int> m_outOffsets;         // data offset of each output's cell, in output order
    CString m_codeText;                // assembler text, filled by the derived constructor
    int m_processPass = -1;            // R2L_GetProcessInsts and L2R_AmIRunning
    int m_initLane = -1;               // lane of the last R2L_InitLane served
    int m_relinkPass = -1;
    // The layout cursor after this component and everything it laid out upstream: the data
    // block size its code needs. Code laid out for a larger block than the routine being
    // built runs on (a relink after a smaller layout) is refused, once reported per pass.
    int m_layoutEnd = 0;
    int m_refusedPass = -1;
};
