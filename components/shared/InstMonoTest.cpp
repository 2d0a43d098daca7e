/*
 * Adds stage code assembled from texts for stages 1 to 3, in which cells are addressed by name.
 * Layout has to come first: it gives each named value a 16-byte cell after everything the base
 * laid out. The base's compile then asks for the raw size and the bytes, and the names are bound
 * to the offsets of that layout. Lane initialisation writes starting values into the same cells.
 */
#include "components/shared/InstMonoTest.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "code/CodeUnit.h"
#include "code/GlueAssembler.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "model/links/ConnIn.h"
#include "platform/MessageBox.h"

namespace {

const int kTestCellBytes = 16;

}  // namespace

// ----- CInstMonoTest -----

void CInstMonoTest::SetLane(CSoundProcess* process, int offset, int lane, float value)
{
    // Refusing offset 0 also covers a named value that has not been laid out yet. The whole cell
    // must fit, whatever the lane: offset 96 passes in a block of 112 bytes (96 + 16) but not in
    // one of 111.
    if (!process || !process->GetData() || offset <= 0 || lane < 0 || lane > 3 ||
        int64_t(offset) + kTestCellBytes > process->GetDataSize())
        return;
    reinterpret_cast<float*>(process->GetData() + offset)[lane] = value;
}

void CInstMonoTest::AddNamedValue(const CString& name, float initial)
{
    m_namedValues.push_back(SNamedValue{name, initial, 0});
}

int CInstMonoTest::GetNamedOffset(int k) const
{
    return k >= 0 && k < GetNamedValueCount() ? m_namedValues[size_t(k)].offset : -1;
}

void CInstMonoTest::R2L_AllocateOffsets(int callId, int* cursor, short i)
{
    CHECK_ENGINE_LOCK_HELD();
    // Tested before the base call, which itself stores callId in m_allocPass; a repeated request
    // would otherwise move the named values to new cells.
    if (!cursor || callId == m_allocPass)
        return;
    CInstDynBase2::R2L_AllocateOffsets(callId, cursor, i);
    for (SNamedValue& value : m_namedValues) {
        value.offset = *cursor;
        // Saturating, as the base's cursor does, rather than wrapping round onto cells
        // already handed out.
        *cursor = int(std::min<int64_t>(int64_t(*cursor) + kTestCellBytes, INT_MAX));
    }
    // The base stored its end before these cells were added. If that was 96, two values take 96
    // and 112 and the end becomes 128, which the base's R2L_Compile checks against the data block
    // size.
    m_layoutEnd = *cursor;
}

int CInstMonoTest::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i)
{
    CHECK_ENGINE_LOCK_HELD();
    if (stage < stageInit || stage > stage3) {
        ShowMessageBox("CInstMonoTest::R2L_Compile> stage error");
        return 0;
    }
    return CInstDynBase2::R2L_Compile(callId, dataBlock, stage, buffer, pos, i);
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

int CInstMonoTest::GetRawCodeSize(int stage)
{
    // The glue assembler's size does not depend on the names.
    const CString& text = StageText(stage);
    return text.IsEmpty() ? 0 : RunAssemblerNew(text);
}

void CInstMonoTest::WriteRawCode(int stage, BYTE* dest)
{
    const CString& text = StageText(stage);
    if (text.IsEmpty())
        return;
    // Parallel arrays: entry k of offsets belongs to entry k of names, so each name is added
    // together with its offset.
    CStringArray names;
    CDWordArray offsets;
    for (const SNamedValue& value : m_namedValues) {
        names.Add(value.name);
        offsets.Add(DWORD(value.offset));
    }
    for (int k = 0; k < m_outOffsets.GetSize(); ++k) {
        names.Add(FormatString("out%d", k));
        offsets.Add(DWORD(m_outOffsets[k]));
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        names.Add(FormatString("in%d", k));
        offsets.Add(DWORD(m_inputs[k]->R2L_GetOffset()));
    }
    int position = 0;
    // The position starts at 0 because dest already points at the room the base claimed, and the
    // limit is that same size.
    RunAssembler(text, &names, &offsets, dest, &position, GetRawCodeSize(stage));
}

void CInstMonoTest::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    CHECK_ENGINE_LOCK_HELD();
    if (callId == m_laneInitPass)
        return;
    m_laneInitPass = callId;
    CInstDynBase2::R2L_InitLane(callId, process, lane, i);
}

// The base calls this last in its R2L_InitLane, after the sources and the unit's variables; only
// the given lane of each cell is written.
void CInstMonoTest::OnLaneInit(int, CSoundProcess* process, int lane, short)
{
    for (const SNamedValue& value : m_namedValues)
        SetLane(process, value.offset, lane, value.initial);
    for (int k = 0; k < m_outOffsets.GetSize(); ++k)
        SetLane(process, m_outOffsets[k], lane, 0.0f);
}
