// CInstMonoTest: the older base of code components, whose assembler text is kept per stage
// and assembled by the glue assembler while the routine is being built, its names resolved
// from a table of named values made at that moment. "Poly Display" derives from it; "Mono
// Test" (CInstMonoTestOsc, components/stream/oscillators/) uses its named cells without code.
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

#include "components/shared/InstDynBase2.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

// Built on CInstDynBase2 without a code unit: the base lays out the outputs and everything
// upstream, sends the compile requests upstream once per pass and stage, and claims the room
// of the stage text, assembled here as the component's raw code of that stage.
class CInstMonoTest : public CInstDynBase2 {
public:
    using CInstDynBase2::CInstDynBase2;

    // Appends a variable with its initial value (the same in every lane).
    virtual void AddNamedValue(const CString& name, float initial);

    // The base's layout, then one cell per named value.
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // A stage outside 0 to 3 shows "CInstMonoTest::R2L_Compile> stage error" and emits
    // nothing; otherwise as the base.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    // Once per pass, whatever the lane.
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // The named values' initial values and 0.0 in the outputs, in the lane.
    void OnLaneInit(int passId, CSoundProcess* process, int lane, short i) override;
    // The stage's text, assembled with the names of this layout.
    int GetRawCodeSize(int stage) override;
    void WriteRawCode(int stage, BYTE* dest) override;

    // The data offset of the named value k (0 before a layout); -1 for no such value.
    int GetNamedOffset(int k) const;
    int GetNamedValueCount() const { return int(m_namedValues.size()); }

protected:
    // Writes value into the lane of the cell at offset, when the cell lies inside the
    // process's block and is not the zero cell.
    static void SetLane(CSoundProcess* process, int offset, int lane, float value);

    struct SNamedValue {
        CString name;
        float initial;
        int offset;  // data offset of its cell, 0 until laid out
    };

    CString m_stage1Text;
    CString m_stage2Text;
    CString m_stage3Text;
    std::vector<SNamedValue> m_namedValues;

private:
    // The stage's own text (empty for stage 0).
    const CString& StageText(int stage) const;

    int m_laneInitPass = -1;  // the pass of the lane request served
};
