// CInstMonoTest: the older base of code components, whose assembler text is kept per stage
// and assembled by the glue assembler while the routine is being built, its names resolved
// from a table of named values made at that moment. "Poly Display" derives from it; "Mono
// Test" (CInstMonoTestOsc) uses its named cells without code.
//
// A derived class fills m_stage1Text, m_stage2Text and m_stage3Text (glue-assembler
// statements, each ending ";") and adds its variables with AddNamedValue. Names the texts
// may use: each named value (one 16-byte cell of its own), "out%d" the cell of output k,
// "in%d" the cell input k reads (0, the zero cell, when unlinked). All are 32-bit offsets
// from EBP (the data block), so layouts past 64 KiB address correctly.
//
// Layout (once per pass): the output cells from the cursor, then everything upstream, then
// the named values' cells. Code (once per pass and stage): everything upstream first, then
// the stage's text (stage 0 adds nothing of its own). Lane initialisation (once per pass,
// whatever the lane): upstream first, then the named values' initial values and 0.0 in the
// outputs, in the lane of that request.
//
// Threads: GUI thread; compile requests inside a build that holds the engine lock.
#pragma once

#include <vector>

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CInstMonoTest : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    // Appends a variable with its initial value (the same in every lane).
    virtual void AddNamedValue(const CString& name, float initial);

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // A stage outside 0 to 3 shows "CInstMonoTest::R2L_Compile> stage error" and emits
    // nothing. Every byte is claimed from the routine being built before it is written
    // (CRoutineBuild); a layout past the data block the build runs on refuses the build.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    // The bytes R2L_Compile would append for the stage, upstream included (shares the
    // per-stage pass ids with it).
    int R2L_GetCodeSize(int callId, int stage, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // An index with no stored offset shows a message and answers 0 (the zero cell).
    int R2L_GetOffset(short i) override;
    // Passed on to every output, once per id.
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;

    // The data offset of the named value k (0 before a layout); -1 for no such value.
    int GetNamedOffset(int k) const;
    int GetNamedValueCount() const { return int(m_namedValues.size()); }

protected:
    struct SNamedValue {
        CString name;
        float initial;
        int offset;  // data offset of its cell, 0 until laid out
    };

    int m_allocPass = -1;
    int m_initLanePass = -1;
    int m_gatherPass = -1;
    CString m_stage1Text;
    CString m_stage2Text;
    CString m_stage3Text;
    std::vector<SNamedValue> m_namedValues;
    CArrayT<int> m_outOffsets;              // cell offset of each output, in output order
    int m_stagePass[4] = {-1, -1, -1, -1};  // compile and size requests, per stage 0 to 3

private:
    // The stage's own text (empty for stage 0).
    const CString& StageText(int stage) const;
    // The names of the texts with their data offsets.
    void BuildNameTable(CStringArray* names, CDWordArray* offsets);

    int m_layoutEnd = 0;  // the cursor after the layout: the data block size the code needs
    int m_refusedPass = -1;
};

// "Mono Test" (type id 12): output 0 Mono, which reads 0.0 in every lane. It lays out its
// output cell and three named cells ("one" 1.0, "var" 0.0, "freq" 0.0) and initialises them,
// but emits no code: its ramp text (phase += freq, wrapped at one) is kept and never
// assembled, as designs made with it expect a silent output.
class CInstMonoTestOsc : public CInstMonoTest {
public:
    CInstMonoTestOsc(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    CString GetName() override;

    // Once per pass the named values as the base does; on every call the output cell's lane
    // to 0.0.
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // The output cell; 0 (the zero cell) before a layout.
    int R2L_GetOffset(short i) override;

    const CString& GetText() const { return m_text; }

private:
    CString m_text;
};
