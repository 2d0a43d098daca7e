#include "components/stream/voices/InstPolyToMono.h"

#include <cstring>

#include "code/CodeUnit.h"
#include "code/GlueAssembler.h"
#include "code/Var.h"
#include "components/shared/InstDynBase2.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/OutputCompile.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "model/ConnIn.h"
#include "model/ConnOut.h"
#include "model/ValueTap.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "symbols/ConnType.h"

namespace {

// A lane's 32-bit word of the cell at offset.
float* LaneCell(CSoundProcess* process, int offset, int lane)
{
    return reinterpret_cast<float*>(process->GetData() + offset + 4 * lane);
}

bool LaneInBlock(CSoundProcess* process, int offset, int lane)
{
    return process && process->GetData() && lane >= 0 && lane < CSoundProcess::kLaneCount && offset >= 0 &&
           offset + 16 <= process->GetDataSize();
}

}  // namespace

CInstPolyToMono::CInstPolyToMono(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_pInitRecord(new CCompileInstList)
{
    m_pVoiceCode = static_cast<BYTE*>(ArenaAllocCode(size_t(kCodeBytes)));
    m_pInitCode = static_cast<BYTE*>(ArenaAllocCode(size_t(kCodeBytes)));
    if (!m_pVoiceCode || !m_pInitCode || !m_table.Get()) {
        ShowMessageBox("CInstPolyToMono::CInstPolyToMono> routine buffer==NULL");
        m_codeCapacity = 0;
    }
    if (engine)
        engine->m_polySinks.Add(this);
}

CInstPolyToMono::~CInstPolyToMono()
{
    CSynth* engine = GetTopLevel();
    CEngineLockGuard lock;  // the audio thread may be running the loop
    if (engine)
        engine->RemovePolySink(this);
    for (int k = 0; k < m_processes.GetSize(); ++k) {
        CArrayT<CInstCustom*>& listeners = m_processes[k]->m_listeners;
        for (int n = listeners.GetSize() - 1; n >= 0; --n) {
            if (listeners[n] == this)
                listeners.RemoveAt(n);
        }
    }
    m_processes.RemoveAll();
    if (m_table.Get())
        m_table->count = 0;
    ArenaFree(m_pVoiceCode);
    ArenaFree(m_pInitCode);
    ArenaFree(m_pScratch);
    delete m_pInitRecord;
}

void CInstPolyToMono::Evaluate() { L2R_InOutTypeChanged(NewCallId(), 0); }

// ----- the section -----

int CInstPolyToMono::BuildRoutine(BYTE* buffer, int firstStage, int lastStage, int passId, BYTE* dataBlock,
                                  CStringArray* names, CDWordArray* offsets)
{
    CRoutineBuild routine(m_codeCapacity > 0 ? buffer : nullptr, kRoutineLimit, names, offsets);
    routine.SetDataBytes(m_dataSize);
    for (int stage = firstStage; stage <= lastStage; ++stage)
        routine.CompileInput(GetInput(0), passId, dataBlock, stage);
    return routine.Finish();
}

void CInstPolyToMono::vCompile(int passId, BYTE* dataBlock)
{
    CStringArray names;
    CDWordArray offsets;
    // A routine that does not fit is cut back to its return instruction: never half a routine.
    if (BuildRoutine(m_pVoiceCode, stage1, stage3, passId, dataBlock, &names, &offsets) == -1)
        ShowMessageBox("CInstPolyToMono::vCompile> error: code>59000");
    if (BuildRoutine(m_pInitCode, stageInit, stageInit, passId, dataBlock, &names, &offsets) == -1)
        ShowMessageBox("CInstPolyToMono::vCompile> error: init code>59000");
    CSynth* engine = GetTopLevel();
    if (engine) {
        CEngineLockGuard lock;
        m_pInitRecord->Reset();
        if (CConnIn* input = GetInput(0))
            input->R2L_InitData(passId, m_pInitRecord);
    }
    if (CConnOut* listing = GetOutput(1))
        listing->SendTrigger(engine ? engine->m_callId.load() : NewCallId());
}

void CInstPolyToMono::AllocateSection(int passId, int* cursor)
{
    if (!cursor)
        return;
    if (CConnIn* input = GetInput(0))
        input->R2L_AllocateOffsets(passId, cursor);
    m_dataSize = *cursor;
}

void CInstPolyToMono::WriteLaneFrequency(CSoundProcess* process, int lane)
{
    const int offset = m_pInitRecord->m_freqOffset;
    if (offset == -1 || !LaneInBlock(process, offset, lane))
        return;
    CSynth* engine = GetTopLevel();
    const double halfRate = engine ? GetSampleRate() / 2.0 : 22050.0;
    const int note = process->m_laneNotes[lane];
    if (note < 0 || note > 127)
        return;
    *LaneCell(process, offset, lane) = float(g_noteTable[note] / halfRate);
}

void CInstPolyToMono::StartLane(int callId, CSoundProcess* process, int lane)
{
    if (!GetTopLevel() || !process || !process->GetData() || lane < 0 || lane >= CSoundProcess::kLaneCount)
        return;
    CEngineLockGuard lock;
    CCompileInstList& record = *m_pInitRecord;
    WriteLaneFrequency(process, lane);
    if (record.m_pitchOffset != -1 && LaneInBlock(process, record.m_pitchOffset, lane))
        *LaneCell(process, record.m_pitchOffset, lane) = float(process->m_laneNotes[lane]);
    if (record.m_velOffset != -1 && LaneInBlock(process, record.m_velOffset, lane))
        *LaneCell(process, record.m_velOffset, lane) = float(process->m_laneVelocities[lane]) * (1.0f / 127.0f);
    for (int k = 0; k < record.m_vars.GetSize(); ++k) {
        CVar* var = record.m_vars[k];
        const int offset = var->GetDataOffset();
        if (offset >= 0 && offset + var->GetSize() <= process->GetDataSize())
            var->InitData(process->GetData() + offset + 4 * lane);
    }
    for (int k = 0; k < record.m_taps.GetSize(); ++k) {
        CConnOut* output = record.m_taps[k];
        const int offset = output->GetValueTapCell();
        if (!LaneInBlock(process, offset, lane))
            continue;
        float* cell = LaneCell(process, offset, lane);
        output->AddValueTapCell(new CValueTapCell(cell, process, lane));
        *cell = output->R2L_GetFloat(callId);
        process->AddOutput(output);
    }
    for (int k = 0; k < record.m_laneStart.GetSize(); ++k)
        record.m_laneStart[k]->OnLaneStart(callId, process, lane);
    for (int k = 0; k < record.m_registerStage.GetSize(); ++k) {
        if (auto* component = dynamic_cast<CInstDynBase2*>(record.m_registerStage[k]))
            component->RegisterStage(callId, process, lane);
    }
}

void CInstPolyToMono::InitLane(int, CSoundProcess* process, int lane)
{
    if (!process || !process->GetData() || lane < 0 || lane >= CSoundProcess::kLaneCount || m_codeCapacity == 0)
        return;
    const int size = process->GetDataSize();
    // Code laid out for a larger block than the process has would run past it.
    if (size < m_dataSize)
        return;
    CEngineLockGuard lock;
    if (m_scratchBytes < size + 16) {
        ArenaFree(m_pScratch);
        m_pScratch = static_cast<BYTE*>(ArenaAllocData(size_t(size) + 16));  // 16-byte aligned
        m_scratchBytes = m_pScratch ? size + 16 : 0;
        if (!m_pScratch)
            return;
    }
    BYTE* scratch = m_pScratch;
    std::memcpy(scratch, process->GetData(), size_t(size));
    RunInAudioFpMode(m_pInitCode, scratch, 0);
    BYTE* data = process->GetData();
    for (int cell = 0; cell < size / 16; ++cell) {
        const int at = 16 * cell + 4 * lane;
        std::memcpy(data + at, scratch + at, 4);
    }
}

void CInstPolyToMono::RunInitCode(int, CSoundProcess* process)
{
    if (!process || !process->GetData() || process->GetDataSize() < m_dataSize || m_codeCapacity == 0)
        return;
    CEngineLockGuard lock;
    RunInAudioFpMode(m_pInitCode, process->GetData(), 0);
}

void CInstPolyToMono::RewriteTable()
{
    SProcessTable* table = m_table.Get();
    if (!table)
        return;
    const int count = m_processes.GetSize() < kMaxProcesses ? m_processes.GetSize() : kMaxProcesses;
    for (int k = 0; k < count; ++k)
        table->data[k] = Addr32(m_processes[k]->GetData());
    table->count = DWORD(count);
}

void CInstPolyToMono::AddProcess(CSoundProcess* process)
{
    if (!process || !process->GetData())
        return;
    CEngineLockGuard lock;
    if (m_processes.Find(process) >= 0 || m_processes.GetSize() >= kMaxProcesses)
        return;
    m_processes.Add(process);
    RewriteTable();
    process->AddListener(this);
}

int CInstPolyToMono::GetDataSize(int) { return m_dataSize; }

void CInstPolyToMono::OnProcessRemoved(CSoundProcess* process)
{
    CEngineLockGuard lock;
    for (int k = m_processes.GetSize() - 1; k >= 0; --k) {
        if (m_processes[k] == process)
            m_processes.RemoveAt(k);
    }
    RewriteTable();
}

void CInstPolyToMono::UpdateLaneFrequency(int, CSoundProcess* process, int lane)
{
    if (!process || !process->GetData() || lane < 0 || lane >= CSoundProcess::kLaneCount)
        return;
    CEngineLockGuard lock;
    WriteLaneFrequency(process, lane);
}

// ----- requests of the main routine -----

void CInstPolyToMono::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    if (!cursor || callId == m_pass)
        return;
    m_pass = callId;
    m_monoOffset = *cursor;
    *cursor += 16;
}

int CInstPolyToMono::R2L_GetOffset(short) { return m_monoOffset; }

CString CInstPolyToMono::LoopText(DWORD mainData, bool loopOnly, bool withJnz) const
{
    const int tableData = int(m_table.AddressOf(m_table.Get() ? m_table->data : nullptr));
    CString loop = FormatString("dec ebx;mov eax,%d;add eax,ebx;add eax,ebx;add eax,ebx;add eax,ebx;"
                                "mov eax,[eax];mov edi,eax;call esi;mov ebp,edi;movaps xmm0,poly;"
                                "andps xmm0,mask;mov ebp,%d;movaps xmm1,mono;addps xmm1,xmm0;"
                                "movaps mono,xmm1;cmp ebx,0;",
                                tableData, int(mainData));
    if (!withJnz)
        return loop;
    const int bodyBytes = RunAssemblerNew(loop);
    loop += FormatString("jnz %d;", -(bodyBytes + 6));
    if (loopOnly)
        return loop;
    const int loopBytes = RunAssemblerNew(loop);
    const CString head = FormatString("push ebp;push ebx;xorps xmm0,xmm0;mov ebp,%d;movaps mono,xmm0;mov esi,%d;"
                                      "mov eax,%d;mov eax,[eax];mov ebx,eax;cmp ebx,0;jz %d;",
                                      int(mainData), int(Addr32(m_pVoiceCode)),
                                      int(m_table.AddressOf(m_table.Get() ? &m_table->count : nullptr)), loopBytes);
    const CString tail = FormatString("mov ebp,%d;\nfld mono[0];\nfadd mono[1];\nfadd mono[2];\nfadd mono[3];\n"
                                      "fst mono[0];\nfst mono[1];\nfst mono[2];\nfstp mono[3];\npop ebx;pop ebp;",
                                      int(mainData));
    return head + loop + tail;
}

int CInstPolyToMono::R2L_Compile(int callId, BYTE* dataBlock, int, BYTE* buffer, int* pos, short)
{
    if (callId == m_compilePass || !buffer || !pos)
        return 0;
    m_compilePass = callId;
    CConnIn* input = GetInput(0);
    const int poly = input ? input->R2L_GetOffset() : -1;
    if (poly == -1 || m_codeCapacity == 0 || !m_table.Get())
        return 0;
    if (!dataBlock) {
        CSynth* engine = GetTopLevel();
        CSoundProcess* main = engine ? engine->GetMainSoundProcess() : nullptr;
        dataBlock = main ? main->GetData() : nullptr;
    }
    if (!dataBlock)
        return 0;
    const CString text = LoopText(Addr32(dataBlock), false, true);
    const int bytes = RunAssemblerNew(text);
    if (!CRoutineBuild::Claim(buffer, *pos, bytes))
        return 0;
    CStringArray names;
    CDWordArray offsets;
    names.Add("poly");
    offsets.Add(DWORD(poly));
    names.Add("mono");
    offsets.Add(DWORD(m_monoOffset));
    names.Add("mask");
    offsets.Add(DWORD(CSoundProcess::kActiveMaskOffset));
    RunAssembler(text, &names, &offsets, buffer, pos);
    return 0;
}

void CInstPolyToMono::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (!list || callId == m_gatherPass)
        return;
    m_gatherPass = callId;
    CConnOut* output = GetOutput(0);
    if (!output || !output->L2R_AmIRunning(NewCallId()))
        return;
    list->Add(this);
    m_pHead = static_cast<CInstCustom*>(list->GetAt(0));
}

void CInstPolyToMono::L2R_ReLink(int callId, short)
{
    CSynth* engine = GetTopLevel();
    if (callId != m_pass && engine) {
        m_pass = callId;
        if (m_pHead) {
            CSoundProcess* main = engine->GetMainSoundProcess();
            m_pHead->vCompile(callId, main ? main->GetData() : nullptr);
        }
    }
    if (CConnOut* listing = GetOutput(1))
        listing->SendTrigger(NewCallId());
}

void CInstPolyToMono::L2R_InOutTypeChanged(int callId, short)
{
    if (callId == m_pass)
        return;
    m_pass = callId;
    if (!StandsAtOwnIndex())
        return;
    if (CConnIn* input = GetInput(0))
        input->R2L_SetInOutType(NewCallId(), CT_POLY);
}

CString CInstPolyToMono::R2L_GetString(int, short, CInstCustom*)
{
    return FormatString("Data Size=%d\r\n", m_dataSize) + RoutineListing(m_pInitCode, m_pVoiceCode, kCodeBytes);
}
