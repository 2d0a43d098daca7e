/*
 * Gives a component its cells in the data block and assembles its stage texts against them while a
 * routine is built. R2L_AllocateOffsets has to run first, since compiling and lane initialisation
 * use the offsets it stores. Each request stores its pass id before it goes on to linked
 * components, so a component reached by two paths or through a loop is served once and the walk
 * ends. R2L_Compile and R2L_GetCodeSize share the ids per stage, so measuring and then compiling
 * needs two different ids.
 */
#include "components/stream/InstMonoTest.h"

#include <climits>
#include <cstdint>

#include "code/CodeUnit.h"
#include "code/GlueAssembler.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "model/ConnIn.h"
#include "model/ConnOut.h"
#include "platform/MessageBox.h"

namespace {

const int kCellBytes = 16;

// Adds a cell to the layout cursor, saturating rather than wrapping round to offsets that
// overlay cells already handed out.
void AdvanceCell(int* cursor)
{
    // The sum is made in 64 bits because the cursor may be near INT_MAX: 2147483640 + 16 would
    // overflow an int, and becomes INT_MAX here.
    const int64_t next = int64_t(*cursor) + kCellBytes;
    *cursor = next > INT_MAX ? INT_MAX : int(next);
}

// Writes value into the lane of the cell at offset, when the cell lies inside the process's
// block and is not the zero cell.
void SetLane(CSoundProcess* process, int offset, int lane, float value)
{
    // Named values not yet laid out have offset 0, so the test on offset also keeps their initial
    // values out of the zero cell. Offset 32 with lane 2 writes bytes 40 to 43 of the block.
    if (!process || !process->GetData() || offset <= 0 || lane < 0 || lane > 3 ||
        int64_t(offset) + kCellBytes > process->GetDataSize())
        return;
    reinterpret_cast<float*>(process->GetData() + offset)[lane] = value;
}

}  // namespace

// ----- CInstMonoTest -----

void CInstMonoTest::AddNamedValue(const CString& name, float initial)
{
    // The value has no cell of its own until the next layout pass replaces the 0.
    m_namedValues.push_back(SNamedValue{name, initial, 0});
}

int CInstMonoTest::GetNamedOffset(int k) const
{
    return k >= 0 && k < GetNamedValueCount() ? m_namedValues[size_t(k)].offset : -1;
}

void CInstMonoTest::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    if (callId == m_allocPass || !cursor)
        return;
    m_allocPass = callId;
    m_outOffsets.RemoveAll();
    // Outputs get their cells before the walk upstream, so in a feedback loop a component reached
    // again already has offsets to answer with.
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        m_outOffsets.Add(*cursor);
        AdvanceCell(cursor);
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_AllocateOffsets(callId, cursor);
    for (SNamedValue& value : m_namedValues) {
        value.offset = *cursor;
        AdvanceCell(cursor);
    }
    // With the cursor at 16, two outputs, no inputs and three named values, the outputs get 16 and
    // 32, the values 48, 64 and 80, and the end is 96.
    m_layoutEnd = *cursor;
}

const CString& CInstMonoTest::StageText(int stage) const
{
    static const CString none;
    switch (stage) {
    case stage1: return m_stage1Text;
    case stage2: return m_stage2Text;
    case stage3: return m_stage3Text;
    default: return none;
    }
}

void CInstMonoTest::BuildNameTable(CStringArray* names, CDWordArray* offsets)
{
    for (const SNamedValue& value : m_namedValues) {
        names->Add(value.name);
        offsets->Add(DWORD(value.offset));
    }
    for (int k = 0; k < m_outOffsets.GetSize(); ++k) {
        names->Add(FormatString("out%d", k));
        offsets->Add(DWORD(m_outOffsets[k]));
    }
    // Each input answers with the cell its source stored during layout, so the table is right only
    // after the whole upstream has been laid out.
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        names->Add(FormatString("in%d", k));
        offsets->Add(DWORD(m_inputs[k]->R2L_GetOffset()));
    }
}

// The result is 0 on every path; code is delivered through buffer and pos, and a failure through
// the state CRoutineBuild keeps for the buffer.
int CInstMonoTest::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    // This test has to come before m_stagePass is indexed, as the array has entries for stages 0
    // to 3 only.
    if (stage < stageInit || stage > stage3) {
        ShowMessageBox("CInstMonoTest::R2L_Compile> stage error");
        return 0;
    }
    if (!buffer || !pos || callId == m_stagePass[stage])
        return 0;
    m_stagePass[stage] = callId;
    // Never laid out, every name is the zero cell that unlinked inputs read: the code would
    // overwrite it.
    if (m_allocPass == -1 || CRoutineBuild::Stopped(buffer))
        return 0;
    const int dataBytes = CRoutineBuild::DataBytes(buffer);
    // m_layoutEnd is the first byte after the layout, so an end of 96 fits a block of 96 bytes. A
    // negative DataBytes skips the check.
    if (dataBytes >= 0 && m_layoutEnd > dataBytes) {
        // The stages of one pass may share an id, so the message is shown once per id and not once
        // per stage.
        if (callId != m_refusedPass)
            ShowMessageBox(FormatString("CInstMonoTest::R2L_Compile> error: data size %d>%d\r\ncaption=%s", m_layoutEnd,
                                        dataBytes, GetCaption().c_str()));
        m_refusedPass = callId;
        CRoutineBuild::Refuse(buffer);
        return 0;
    }
    // Upstream code goes in front so that the source cells are computed before this stage's text
    // reads them.
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        CRoutineBuild::CompileInputCode(m_inputs[k], callId, dataBlock, stage, buffer, pos);
    const CString& text = StageText(stage);
    // Stopped is asked again because compiling the inputs may have stopped the build.
    if (text.IsEmpty() || CRoutineBuild::Stopped(buffer))
        return 0;
    // The glue assembler's size does not depend on the names, so the room is known first.
    if (!CRoutineBuild::Claim(buffer, *pos, RunAssemblerNew(text)))
        return 0;
    CStringArray names;
    CDWordArray offsets;
    BuildNameTable(&names, &offsets);
    RunAssembler(text, &names, &offsets, buffer, pos);
    return 0;
}

// A repeated id answers 0, so a component feeding several others is counted once in the total.
int CInstMonoTest::R2L_GetCodeSize(int callId, int stage, short)
{
    if (stage < stageInit || stage > stage3 || callId == m_stagePass[stage])
        return 0;
    m_stagePass[stage] = callId;
    if (m_allocPass == -1)
        return 0;
    int64_t size = 0;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        size += m_inputs[k]->R2L_GetCodeSize(callId, stage);
    const CString& text = StageText(stage);
    if (!text.IsEmpty())
        size += RunAssemblerNew(text);
    return size > INT_MAX ? INT_MAX : int(size);
}

void CInstMonoTest::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    // The lane is not part of this test, so a caller that fills four lanes needs four different
    // ids.
    if (callId == m_initLanePass)
        return;
    m_initLanePass = callId;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitLane(callId, process, lane);
    for (const SNamedValue& value : m_namedValues)
        SetLane(process, value.offset, lane, value.initial);
    for (int k = 0; k < m_outOffsets.GetSize(); ++k)
        SetLane(process, m_outOffsets[k], lane, 0.0f);
}

int CInstMonoTest::R2L_GetOffset(short i)
{
    if (i < 0 || i >= m_outOffsets.GetSize()) {
        ShowMessageBox(FormatString("CInstMonoTest::R2L_GetOffset> error: outIndex>=m_outOffsets.GetSize()\r\ncaption=%s",
                                    GetCaption().c_str()));
        return 0;
    }
    return m_outOffsets[i];
}

void CInstMonoTest::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (callId == m_gatherPass)
        return;
    m_gatherPass = callId;
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->L2R_GetCompileInsts(callId, list);
}

// ----- Mono Test -----

CInstMonoTestOsc::CInstMonoTestOsc(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMonoTest(engine, parent, symbol, x, y),
      m_text("movaps xmm0,freq;\naddps xmm0,var;\nmovaps xmm1,xmm0;\ncmpps xmm1,one,5;\nandps xmm1,one;\n"
             "subps xmm0,xmm1;\nmovaps var,xmm0;\nmovaps out,xmm0;\n")
{
    // The order of these calls is the order of the cells: if "one" lands at 48, "var" is at 64 and
    // "freq" at 80.
    AddNamedValue("one", 1.0f);
    AddNamedValue("var", 0.0f);
    AddNamedValue("freq", 0.0f);
}

CString CInstMonoTestOsc::GetName()
{
    return "Mono Test";
}

void CInstMonoTestOsc::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    CInstMonoTest::R2L_InitLane(callId, process, lane, i);
    // The base returns early on a repeated id, so this loop stands outside its guard: a second
    // lane requested under the same id still gets its output cleared.
    for (int k = 0; k < m_outOffsets.GetSize(); ++k)
        SetLane(process, m_outOffsets[k], lane, 0.0f);
}

int CInstMonoTestOsc::R2L_GetOffset(short)
{
    // The index is ignored, so one that the base would answer with a message gets the cell of
    // output 0 here.
    return m_outOffsets.GetSize() > 0 ? m_outOffsets[0] : 0;
}
