#include "components/shared/InstDynBase2.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "code/Assembler.h"
#include "code/AssemblyCache.h"
#include "code/CodeUnit.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/MessageBox.h"

namespace {

// Bytes of one output cell: four single floats, one per lane.
const int kCellBytes = 16;
// Spare bytes per stage of a unit compiled for one instance.
const int kUnitSpareBytes = 20;

bool BeginsWith(const CString& name, const char* prefix)
{
    return std::strncmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Adds bytes to the layout cursor. A layout of huge arrays saturates instead of wrapping
// round to small offsets that would overlay cells already handed out; the root then fails to
// get a data block of that size and builds nothing.
void Advance(int* cursor, int bytes)
{
    const int64_t next = int64_t(*cursor) + bytes;
    *cursor = next > INT_MAX ? INT_MAX : int(next);
}

}  // namespace

CInstDynBase2::CInstDynBase2(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstDynBase2::~CInstDynBase2()
{
    DeleteUnit();
}

// ----- compiling the code text -----

void CInstDynBase2::DeleteUnit()
{
    delete m_pCodeUnit;
    m_pCodeUnit = nullptr;
    ReleaseSharedAssembly(m_pAssembly);
    m_pAssembly = nullptr;
}

void CInstDynBase2::CompileCode()
{
    if (!GetTopLevel())
        return;
    DeleteUnit();
    m_pCodeUnit = UnitFromSharedAssembly(m_codeText, this, kUnitSpareBytes,
                                         m_programForms ? zvasm::EAsmForms::program : zvasm::EAsmForms::language,
                                         &m_pAssembly)
                      .release();
}

void CInstDynBase2::CompileCodeShared(CCodeUnit** classUnit)
{
    if (!classUnit || !GetTopLevel())
        return;
    if (!*classUnit) {
        *classUnit =
            AssembleUnit(m_codeText, this, 0, m_programForms ? zvasm::EAsmForms::program : zvasm::EAsmForms::language)
                .release();
        // The class unit outlives the instance that made it; it is only ever cloned, and a
        // unit's owner is asked only by event code, so it keeps no owner to dangle.
        if (*classUnit)
            (*classUnit)->SetOwner(nullptr);
    }
    DeleteUnit();
    m_pCodeUnit = *classUnit ? (*classUnit)->Clone(this) : nullptr;
}

void CInstDynBase2::FreeClassUnit(CCodeUnit** classUnit)
{
    if (!classUnit)
        return;
    delete *classUnit;
    *classUnit = nullptr;
}

void CInstDynBase2::OnLaneInit(int, CSoundProcess*, int, short) {}

void CInstDynBase2::RegisterStage(int, CSoundProcess*, int) {}

int CInstDynBase2::GetRawCodeSize(int) { return 0; }

void CInstDynBase2::WriteRawCode(int, BYTE*) {}

// Whether a variable has a cell of the current layout in a block of blockBytes: an "out"
// name of no output stays at offset 0, and a layout made for a larger block would reach past
// a smaller one.
static bool HasCellIn(const CVar* var, int64_t blockBytes)
{
    const int64_t offset = var->GetDataOffset();
    return offset >= CSoundProcess::kFirstDataOffset && offset + var->GetSize() <= blockBytes;
}

float* CInstDynBase2::LaneCell(CSoundProcess* process, int lane, const char* name) const
{
    if (!m_pCodeUnit || !process || !process->GetData() || lane < 0 || lane >= CSoundProcess::kLaneCount)
        return nullptr;
    const CVar* var = m_pCodeUnit->FindVar(name);
    if (!var || !HasCellIn(var, process->GetDataSize()))
        return nullptr;
    return reinterpret_cast<float*>(process->GetData() + var->GetDataOffset() + 4 * lane);
}

// ----- compile requests -----

void CInstDynBase2::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!cursor || callId == m_allocPass)
        return;
    m_allocPass = callId;
    m_outOffsets.RemoveAll();
    // Output cells first, so the sources are laid out after them.
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        if (m_pCodeUnit)
            m_pCodeUnit->PatchVar(FormatString("out%d", k), *cursor);
        m_outOffsets.Add(*cursor);
        Advance(cursor, kCellBytes);
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_AllocateOffsets(callId, cursor);
    if (m_pCodeUnit) {
        for (int v = 0; v < m_pCodeUnit->GetVarCount(); ++v) {
            CVar* var = m_pCodeUnit->GetVar(v);
            const CString& name = var->GetName();
            if (BeginsWith(name, "in") || BeginsWith(name, "out"))
                continue;
            // A second variable of a name has no references (code reaches the first); it
            // still takes a cell of its own, so that its initial data lands in the layout.
            if (m_pCodeUnit->FindVar(name) == var)
                m_pCodeUnit->PatchVar(name, *cursor);
            else
                var->SetDataOffset(*cursor);
            Advance(cursor, var->GetSize());
        }
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        const int offset = m_inputs[k]->R2L_GetOffset();
        if (m_pCodeUnit)
            m_pCodeUnit->PatchVar(FormatString("in%d", k), offset);
    }
    m_layoutEnd = *cursor;
}

int CInstDynBase2::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (stage < stageInit || stage > stage3 || !buffer || !pos)
        return 0;
    if (callId == m_stagePass[stage])
        return 0;
    m_stagePass[stage] = callId;
    // A component never laid out has every cell at offset 0, the zero cell that unlinked
    // inputs read: its code would overwrite it.
    if (m_allocPass == -1 || CRoutineBuild::Stopped(buffer))
        return 0;
    const int dataBytes = CRoutineBuild::DataBytes(buffer);
    if (dataBytes >= 0 && m_layoutEnd > dataBytes) {
        if (callId != m_refusedPass)
            ShowMessageBox(FormatString("CInstDynBase2::R2L_Compile> error: data size %d>%d\r\ncaption=%s", m_layoutEnd,
                                        dataBytes, GetCaption().c_str()));
        m_refusedPass = callId;
        CRoutineBuild::Refuse(buffer);
        return 0;
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        CRoutineBuild::CompileInputCode(m_inputs[k], callId, dataBlock, stage, buffer, pos);
    const int size = m_pCodeUnit ? m_pCodeUnit->GetStageSize(stage) : 0;
    if (size > 0 && !CRoutineBuild::AppendCode(m_pCodeUnit->GetStageCode(stage), size, buffer, pos,
                                               m_pCodeUnit->GetXmmWritten(stage)))
        return 0;
    const int raw = GetRawCodeSize(stage);
    if (raw > 0 && CRoutineBuild::Claim(buffer, *pos, raw)) {
        WriteRawCode(stage, buffer + *pos);
        *pos += raw;
    }
    return 0;
}

int CInstDynBase2::R2L_GetCodeSize(int callId, int stage, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (stage < stageInit || stage > stage3 || callId == m_stagePass[stage])
        return 0;
    m_stagePass[stage] = callId;
    // As R2L_Compile: a component never laid out, and so its sources through it, emit nothing.
    if (m_allocPass == -1)
        return 0;
    int64_t size = 0;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        size += m_inputs[k]->R2L_GetCodeSize(callId, stage);
    if (m_pCodeUnit)
        size += m_pCodeUnit->GetStageSize(stage);
    size += GetRawCodeSize(stage);
    return size > INT_MAX ? INT_MAX : int(size);
}

void CInstDynBase2::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    CHECK_ENGINE_LOCK_HELD();
    if (callId == m_initLanePass && lane == m_initLane)
        return;
    m_initLanePass = callId;
    m_initLane = lane;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitLane(callId, process, lane);
    if (process)
        process->InitUnitLane(m_pCodeUnit, lane);
    OnLaneInit(callId, process, lane, i);
}

int CInstDynBase2::R2L_GetOffset(short i)
{
    if (i < 0 || i >= m_outOffsets.GetSize()) {
        ShowMessageBox(FormatString("CInstDynBase2::R2L_GetOffset> error: outIndex>=m_outOffsets.GetSize()\r\ncaption=%s",
                                    GetCaption().c_str()));
        return 0;
    }
    return m_outOffsets[i];
}

void CInstDynBase2::R2L_InitData(int callId, CCompileInstList* record, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (callId == m_initDataPass)
        return;
    m_initDataPass = callId;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitData(callId, record);
    if (!m_pCodeUnit || !record)
        return;
    for (int v = 0; v < m_pCodeUnit->GetVarCount(); ++v) {
        CVar* var = m_pCodeUnit->GetVar(v);
        // A variable without a cell of the layout (an "out" name of no output) would be
        // initialised at offset 0, over the zero cell that unlinked inputs read.
        if (!BeginsWith(var->GetName(), "in") && HasCellIn(var, INT_MAX))
            record->m_vars.Add(var);
    }
}

CCodeUnit* CInstDynBase2::R2L_GetCode(int, short)
{
    return m_pCodeUnit;
}

// ----- gatherings and notices -----

void CInstDynBase2::R2L_GetProcessInsts(int callId, CPtrArray* list, short)
{
    if (callId == m_processPass)
        return;
    m_processPass = callId;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_GetProcessInsts(callId, list);
}

void CInstDynBase2::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (callId == m_gatherPass)
        return;
    m_gatherPass = callId;
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->L2R_GetCompileInsts(callId, list);
}

void CInstDynBase2::L2R_ReLink(int callId, short)
{
    if (callId == m_relinkPass)
        return;
    m_relinkPass = callId;
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        m_outputs[k]->L2R_ReLink(callId);
}

bool CInstDynBase2::L2R_AmIRunning(int callId, short)
{
    if (callId == m_processPass)
        return false;
    m_processPass = callId;
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        if (m_outputs[k]->L2R_AmIRunning(callId))
            return true;
    }
    return false;
}

void CInstDynBase2::L2R_OffsetChange(CInstCustom*, short i)
{
    CConnIn* input = GetInput(i);
    if (!input || !m_pCodeUnit)
        return;
    const int offset = input->R2L_GetOffset();
    const CString label = input->GetLabel();
    if (!label.IsEmpty() && m_pCodeUnit->FindVar(label))
        m_pCodeUnit->PatchVar(label, offset);
    else
        m_pCodeUnit->PatchVar(FormatString("in%d", int(i)), offset);
}
