// CInstDynBase2: the base of every component whose part in the signal path is a piece of
// generated machine code.
//
// A derived constructor fills m_codeText with assembler text and calls CompileCode (or
// CompileCodeShared with its class's unit pointer); the component then owns a code unit with
// the machine code of its four stages. When an output device or another root builds its
// routines, the compile requests of the link protocol reach the component through its output
// connectors, and it answers each of them once per pass id:
//   R2L_AllocateOffsets  its output cells from the cursor (16 bytes each, in output order),
//                        then everything upstream, then its own variables; "in%d" is bound
//                        to the cell that input reads;
//   R2L_Compile          everything upstream first, then its stage code at the position;
//   R2L_InitLane         everything upstream first, then the initial values of its variables
//                        in one lane of the process's data block;
//   R2L_GetOffset        the data offset of an output's cell.
// Names in the code text: "in0", "in1", ... are the cells read through input 0, 1, ...;
// "out0", "out1", ... this component's output cells; any other name a variable of its own.
//
// Threads: GUI thread, inside a build that holds the engine lock, or in a constructor during
// load. The class takes no lock. Class-wide units are made and freed on the GUI thread only.
#pragma once

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCodeUnit;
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
    // Assembles m_codeText into a new unit of this component (stage capacities the sizes plus
    // 20 bytes), replacing the old one. Nothing, and the old unit kept, without an engine.
    virtual void CompileCode();
    // Called at the end of R2L_InitLane with its arguments; nothing here. Envelopes and
    // controls write per-lane values and register lane items in it.
    virtual void OnLaneInit(int passId, CSoundProcess* process, int lane, short i);

    // ----- compile requests (engine lock held) -----

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // Writes only what the routine being built has room for (CRoutineBuild): code that does
    // not fit stops the build, and a stopped build gets nothing more from here.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // An index with no stored offset shows a message and answers 0 (the zero cell).
    int R2L_GetOffset(short i) override;

    // The class-wide unit goes: deleted and its pointer cleared (FreeSharedData overrides of
    // classes with shared code call it).
    static void FreeClassUnit(CCodeUnit** classUnit);

    CCodeUnit* GetCodeUnit() const { return m_pCodeUnit; }
    const CString& GetCodeText() const { return m_codeText; }
    int GetOutOffsetCount() const { return m_outOffsets.GetSize(); }

protected:
    CCodeUnit* m_pCodeUnit = nullptr;  // owned; null until compiled
    int m_allocPass = -1;              // pass ids of the last requests served
    int m_initLanePass = -1;
    int m_initDataPass = -1;
    int m_gatherPass = -1;
    int m_stagePass[4] = {-1, -1, -1, -1};  // R2L_Compile per stage 0 to 3
    CArrayT<int> m_outOffsets;         // data offset of each output's cell, in output order
    CString m_codeText;                // assembler text, filled by the derived constructor
    int m_processPass = -1;
    int m_initLane = -1;               // lane of the last R2L_InitLane served
    int m_relinkPass = -1;
};
