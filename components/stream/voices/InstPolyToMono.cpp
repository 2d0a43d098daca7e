/*
 * Generates and runs the machine code that turns a section's voices into one mono signal. vCompile
 * sets the section's code into a loop over the table of process data blocks, and R2L_Compile puts
 * a call to that loop into the main routine, followed by the sum of the four lanes.
 * AllocateSection must come before vCompile, since it fixes the offsets and the data size the code
 * relies on. A new voice needs StartLane for its start values and then InitLane, or RunInitCode
 * for a fresh process. Code buffers, init record and process table are shared with the audio
 * thread and change under the engine lock.
 */
#include "components/stream/voices/InstPolyToMono.h"

#include <cstring>
#include <vector>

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
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/ValueTap.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "symbols/ConnType.h"

namespace {

// A lane's 32-bit word of the cell at offset.
float* LaneCell(CSoundProcess* process, int offset, int lane)
{
    // A cell is four 32-bit values side by side: lane 2 of the cell at offset 320 is at byte 328.
    return reinterpret_cast<float*>(process->GetData() + offset + 4 * lane);
}

// Tests for the whole 16-byte cell, not just the lane's four bytes.
bool LaneInBlock(CSoundProcess* process, int offset, int lane)
{
    return process && process->GetData() && lane >= 0 && lane < CSoundProcess::kLaneCount && offset >= 0 &&
           offset + 16 <= process->GetDataSize();
}

// The register of the voice loop's running sum: the highest of xmm1 to xmm7 that the
// section's code never changes (xmm0 holds each process's masked output); 0 when the code
// changes them all, and the sum stays in the table's block.
int FreeSumRegister(BYTE xmmWritten)
{
    // Bit r of the mask stands for xmm r. A mask of 0x81 (xmm0 and xmm7 changed) gives 6, and 0xFF
    // gives 0.
    for (int r = 7; r >= 1; --r) {
        if (!(xmmWritten & (1 << r)))
            return r;
    }
    return 0;
}

// The entry of one pass of the loop: EBP = the data block of table entry EBX - 1.
const char* const kLoopEntryFormat = "mov ebp,dword ptr[ebx*4+%u];";

// The named values of the voice routine's text.
void LoopNames(int poly, CStringArray* names, CDWordArray* offsets)
{
    // Both values are offsets from EBP, which the loop sets to a different process block on each
    // pass.
    names->Add("poly");
    offsets->Add(DWORD(poly));
    names->Add("mask");
    offsets->Add(DWORD(CSoundProcess::kActiveMaskOffset));
}

}  // namespace

CInstPolyToMono::CInstPolyToMono(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_pInitRecord(new CCompileInstList)
{
    m_pVoiceCode = static_cast<BYTE*>(ArenaAllocCode(size_t(kCodeBytes)));
    m_pInitCode = static_cast<BYTE*>(ArenaAllocCode(size_t(kCodeBytes)));
    if (!m_pVoiceCode || !m_pInitCode || !m_table.Get()) {
        ShowMessageBox("CInstPolyToMono::CInstPolyToMono> routine buffer==NULL");
        // Zero capacity switches the section off: vCompile leaves the buffers alone, InitLane and
        // RunInitCode return early, and R2L_Compile emits no call.
        m_codeCapacity = 0;
    } else {
        // The main routine calls the voice routine whether or not a source ever compiles the
        // section: until one does, it runs the loop without a section (over no processes).
        WriteVoiceLoop(nullptr, 0, FreeSumRegister(0));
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
        // Processes can outlive the section, so it leaves their listener lists; otherwise one that
        // ends later would call a deleted object.
        CArrayT<CInstCustom*>& listeners = m_processes[k]->m_listeners;
        for (int n = listeners.GetSize() - 1; n >= 0; --n) {
            if (listeners[n] == this)
                listeners.RemoveAt(n);
        }
    }
    m_processes.RemoveAll();
    // The count goes to 0 before the buffers are released, so the table no longer offers a process
    // to the loop.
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
                                  CStringArray* names, CDWordArray* offsets, BYTE* xmmWritten)
{
    // The voice routine's code is set into the loop: it has the loop's bytes less room.
    const int capacity = firstStage == stageInit ? kRoutineLimit : kRoutineLimit - LoopBytes();
    CRoutineBuild routine(m_codeCapacity > 0 ? buffer : nullptr, capacity, names, offsets);
    routine.SetDataBytes(m_dataSize);
    // The stages are pulled through input 0 in rising order into one routine, so code of a later
    // stage can use what an earlier one computed.
    for (int stage = firstStage; stage <= lastStage; ++stage)
        routine.CompileInput(GetInput(0), passId, dataBlock, stage);
    const int length = routine.Finish();
    if (xmmWritten)
        *xmmWritten = routine.GetXmmWritten();
    return length;
}

void CInstPolyToMono::vCompile(int passId, BYTE* dataBlock)
{
    CHECK_ENGINE_LOCK_HELD();
    CStringArray names;
    CDWordArray offsets;
    // The section's code is built as a routine of its own, then set into the loop (stage code
    // runs wherever it is copied); a routine that does not fit is cut back to nothing, and
    // the loop then runs without it: never half a routine.
    std::vector<BYTE> scratch(size_t(kCodeBytes), 0xC3);
    BYTE written = CRoutineBuild::kAllXmm;
    const int length = BuildRoutine(scratch.data(), stage1, stage3, passId, dataBlock, &names, &offsets, &written);
    if (length == -1)
        ShowMessageBox("CInstPolyToMono::vCompile> error: code>59000");
    // The section's routine comes with its own prologue and epilogue. They are cut off here
    // because the loop has an entry and exit of its own, and just the middle part is repeated for
    // each process.
    const int frame = CRoutineBuild::PrologueBytes() + CRoutineBuild::EpilogueBytes();
    if (m_codeCapacity > 0) {
        // A length of -1 also fails this test, so a build that did not fit leads to the empty
        // loop. FreeSumRegister(0) then picks xmm7.
        if (length >= frame)
            WriteVoiceLoop(scratch.data() + CRoutineBuild::PrologueBytes(), length - frame, FreeSumRegister(written));
        else
            WriteVoiceLoop(nullptr, 0, FreeSumRegister(0));
    }
    // The init code is no part of the loop: it is a complete routine that InitLane and RunInitCode
    // call directly.
    if (BuildRoutine(m_pInitCode, stageInit, stageInit, passId, dataBlock, &names, &offsets) == -1)
        ShowMessageBox("CInstPolyToMono::vCompile> error: init code>59000");
    CSynth* engine = GetTopLevel();
    if (engine) {
        CEngineLockGuard lock;
        // The record is emptied and filled again by the upstream components, because offsets,
        // variables and taps of the previous layout would send StartLane to the wrong cells.
        m_pInitRecord->Reset();
        if (CConnIn* input = GetInput(0))
            input->R2L_InitData(passId, m_pInitRecord);
    }
    if (CConnOut* listing = GetOutput(1))
        listing->SendTrigger(engine ? engine->m_callId.load() : NewCallId());
}

int CInstPolyToMono::LoopBytes() const
{
    // The loop with the sum in memory is the longer; the prologue and epilogue of the section's
    // own routine are not kept.
    return RunAssemblerNew(LoopHeadText(0, 0) + LoopTailText(0, 0)) - CRoutineBuild::PrologueBytes() -
           CRoutineBuild::EpilogueBytes();
}

CString CInstPolyToMono::LoopHeadText(int sumRegister, int bodyBytes) const
{
    const SProcessTable* table = m_table.Get();
    CString head = "push ebp;push ebx;";
    // With a free register the sum starts at zero in it. Otherwise it lives in the table's sum
    // block, with ESI as its address; the push of ESI is undone in LoopTailText, which must be
    // given the same sumRegister.
    if (sumRegister > 0)
        head += FormatString("xorps xmm%d,xmm%d;", sumRegister, sumRegister);
    else
        head += FormatString("push esi;mov esi,%d;xorps xmm0,xmm0;movaps dword ptr[esi+0],xmm0;",
                             int(m_table.AddressOf(table ? table->sum : nullptr)));
    // EBX takes the process count and runs down to 1, which is why the table address is lowered by
    // 4. With the table at 1000 and EBX at 3, the entry is read from 996 + 12 = 1008, the third
    // one.
    head += FormatString("mov eax,%d;mov eax,[eax];mov ebx,eax;cmp ebx,0;",
                         int(m_table.AddressOf(table ? &table->count : nullptr)));
    // Past the loop when the table is empty.
    const CString entry = FormatString(kLoopEntryFormat, unsigned(m_table.AddressOf(table ? table->data : nullptr)) - 4u);
    // The jump distance covers the entry, the section's code, the step and the closing jump. With
    // 7, 100 and 20 bytes the jz skips 127. The "jnz 0" is there for its length alone, which works
    // as long as the assembler gives a jump the same size for any distance.
    const int loopBytes = RunAssemblerNew(entry) + bodyBytes + RunAssemblerNew(LoopStepText(sumRegister) + "jnz 0;");
    return head + FormatString("jz %d;", loopBytes) + entry;
}

CString CInstPolyToMono::LoopStepText(int sumRegister)
{
    // The mask clears the lanes that are not active before they are added, so stale values in them
    // stay out of the sum. dec comes last because the jnz that follows tests its zero flag.
    CString step = "movaps xmm0,poly;andps xmm0,mask;";
    if (sumRegister > 0)
        step += FormatString("addps xmm%d,xmm0;", sumRegister);
    else
        step += "movaps xmm1,dword ptr[esi+0];addps xmm1,xmm0;movaps dword ptr[esi+0],xmm1;";
    return step + "dec ebx;";
}

CString CInstPolyToMono::LoopTailText(int sumRegister, int bodyBytes) const
{
    const SProcessTable* table = m_table.Get();
    const CString entry = FormatString(kLoopEntryFormat, unsigned(m_table.AddressOf(table ? table->data : nullptr)) - 4u);
    const CString step = LoopStepText(sumRegister);
    const int loopBytes = RunAssemblerNew(entry) + bodyBytes + RunAssemblerNew(step + "jnz 0;");
    // The distance counts from the end of the jump, and loopBytes includes the jump itself, so the
    // negative value lands on the entry that loads EBP for the next process.
    CString tail = step + FormatString("jnz %d;", -loopBytes);
    // Either way the sum leaves in xmm0, where the code of CallText picks it up. The pops mirror
    // the pushes of the head in reverse order.
    if (sumRegister > 0)
        tail += FormatString("movaps xmm0,xmm%d;", sumRegister);
    else
        tail += "movaps xmm0,dword ptr[esi+0];pop esi;";
    return tail + "pop ebx;pop ebp;ret;";
}

bool CInstPolyToMono::WriteVoiceLoop(const BYTE* body, int bodyBytes, int sumRegister)
{
    if (m_codeCapacity == 0 || !m_table.Get())
        return false;
    if (!body)
        bodyBytes = 0;
    CConnIn* input = GetInput(0);
    const int poly = input ? input->R2L_GetOffset() : 0;
    CStringArray names;
    CDWordArray offsets;
    LoopNames(poly < 0 ? 0 : poly, &names, &offsets);
    const CString head = LoopHeadText(sumRegister, bodyBytes);
    const CString tail = LoopTailText(sumRegister, bodyBytes);
    const int headBytes = RunAssemblerNew(head);
    // The size is checked before a byte is written, so a loop that does not fit leaves the
    // previous routine whole.
    if (headBytes + bodyBytes + RunAssemblerNew(tail) > kRoutineLimit)
        return false;
    int position = 0;
    RunAssembler(head, &names, &offsets, m_pVoiceCode, &position, kCodeBytes);
    // The body is copied as bytes between the two assembled parts. Its length must be the
    // bodyBytes given to both text builders, or their jumps would miss their targets.
    if (bodyBytes > 0)
        std::memcpy(m_pVoiceCode + position, body, size_t(bodyBytes));
    position += bodyBytes;
    RunAssembler(tail, &names, &offsets, m_pVoiceCode, &position, kCodeBytes);
    // Fills the rest with ret instructions, so no remains of a longer earlier routine stay behind
    // the new one.
    std::memset(m_pVoiceCode + position, 0xC3, size_t(kCodeBytes - position));
    m_sumRegister = sumRegister;
    return true;
}

void CInstPolyToMono::AllocateSection(int passId, int* cursor)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!cursor)
        return;
    if (CConnIn* input = GetInput(0))
        input->R2L_AllocateOffsets(passId, cursor);
    // After the upstream components have taken their cells, the cursor marks the end of the
    // layout. That is the block size NewProcess asks for through GetDataSize.
    m_dataSize = *cursor;
}

void CInstPolyToMono::WriteLaneFrequency(CSoundProcess* process, int lane)
{
    CHECK_ENGINE_LOCK_HELD();
    // An offset of -1 means the section has no frequency cell to fill.
    const int offset = m_pInitRecord->m_freqOffset;
    if (offset == -1 || !LaneInBlock(process, offset, lane))
        return;
    CSynth* engine = GetTopLevel();
    // The value depends on the sample rate: a table entry of 440 gives about 0.01995 at 44100 and
    // 0.01833 at 48000. UpdateLaneFrequency exists to write it again for a lane already in use.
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
    // A note-on arrives here with the lock already held, so the same thread takes it a second
    // time.
    CEngineLockGuard lock;
    CCompileInstList& record = *m_pInitRecord;
    WriteLaneFrequency(process, lane);
    if (record.m_pitchOffset != -1 && LaneInBlock(process, record.m_pitchOffset, lane))
        *LaneCell(process, record.m_pitchOffset, lane) = float(process->m_laneNotes[lane]);
    if (record.m_velOffset != -1 && LaneInBlock(process, record.m_velOffset, lane))
        *LaneCell(process, record.m_velOffset, lane) = float(process->m_laneVelocities[lane]) * (1.0f / 127.0f);
    // Each variable writes its start value at this lane's place in its cell. The check uses the
    // variable's full size, so one that lies past the end of an older, smaller block is skipped.
    for (int k = 0; k < record.m_vars.GetSize(); ++k) {
        CVar* var = record.m_vars[k];
        const int offset = var->GetDataOffset();
        if (offset >= 0 && offset + var->GetSize() <= process->GetDataSize())
            var->InitData(process->GetData() + offset + 4 * lane);
    }
    // A tap brings an ordinary float output into the voice code. The lane's cell is registered
    // with the output and then filled with the output's present value, so the voice does not start
    // on whatever an earlier note left there. The process also records the output.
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
    // These calls follow the cell writes above, so a component that looks at the lane's data finds
    // the new note's values.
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
    // The scratch block grows when needed and is kept for later notes. If the allocation fails,
    // the stored size becomes 0, so the next call tries again, and this lane goes without its init
    // code.
    if (m_scratchBytes < size + 16) {
        ArenaFree(m_pScratch);
        m_pScratch = static_cast<BYTE*>(ArenaAllocData(size_t(size) + 16));  // 16-byte aligned
        m_scratchBytes = m_pScratch ? size + 16 : 0;
        if (!m_pScratch)
            return;
    }
    BYTE* scratch = m_pScratch;
    // The init code computes all four lanes at once, and the other three may be sounding. It
    // therefore runs on a copy, and just this lane's four bytes of each cell are taken back: for
    // lane 2, cell 3 that is byte 48 + 8 = 56.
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
    // Runs directly on the process's block and so resets all four lanes. That suits a process that
    // has just been made; for one with sounding voices InitLane is the call to use.
    RunInAudioFpMode(m_pInitCode, process->GetData(), 0);
}

void CInstPolyToMono::RewriteTable()
{
    SProcessTable* table = m_table.Get();
    if (!table)
        return;
    const int count = m_processes.GetSize() < kMaxProcesses ? m_processes.GetSize() : kMaxProcesses;
    // The table is rewritten from the start, so it has no gaps: the loop visits count entries in a
    // row and tests none of them. Addresses are stored as 32 bits because the generated code loads
    // them straight into EBP.
    for (int k = 0; k < count; ++k)
        table->data[k] = Addr32(m_processes[k]->GetData());
    table->count = DWORD(count);
}

void CInstPolyToMono::AddProcess(CSoundProcess* process)
{
    if (!process || !process->GetData())
        return;
    CEngineLockGuard lock;
    // A process entered twice would be run twice per pass and heard at double level. The size
    // limit matches the table's capacity.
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
    // The block's address must be out of the table before the voice loop runs again, since the
    // process is going away.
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
    // This cell lies in the main routine's data block and holds the mono result. The section's own
    // cells are laid out separately by AllocateSection, for the blocks of the processes.
    m_monoOffset = *cursor;
    *cursor += 16;
}

int CInstPolyToMono::R2L_GetOffset(short) { return m_monoOffset; }

// The voice buffer's address is a constant in this code. It is allocated once, in the constructor,
// and WriteVoiceLoop rewrites it in place, so a recompiled section needs no new main routine. EBP
// is moved to the main data block so that "mono" resolves there, and restored at the end. Lanes of
// 0.1, 0.2, 0.3 and 0.4 leave about 1.0 in all four.
CString CInstPolyToMono::CallText(DWORD mainData) const
{
    // The four lanes add in the x87 unit, in lane order, and the total goes into all four with
    // one store: the next reader loads the cell whole.
    return FormatString("mov eax,%d;call eax;push ebp;mov ebp,%d;movaps mono,xmm0;"
                        "fld mono[0];fadd mono[1];fadd mono[2];fadd mono[3];fstp mono[0];"
                        "movss xmm0,mono[0];shufps xmm0,xmm0,0;movaps mono,xmm0;pop ebp;",
                        int(Addr32(m_pVoiceCode)), int(mainData));
}

int CInstPolyToMono::R2L_Compile(int callId, BYTE* dataBlock, int, BYTE* buffer, int* pos, short)
{
    // The stage is not looked at: the call is emitted at the first request of a pass, and further
    // requests of that pass, from other readers or stages, add nothing.
    if (callId == m_compilePass || !buffer || !pos)
        return 0;
    m_compilePass = callId;
    CConnIn* input = GetInput(0);
    const int poly = input ? input->R2L_GetOffset() : -1;
    if (poly == -1 || m_codeCapacity == 0 || !m_table.Get())
        return 0;
    // A caller may pass no block; the main sound process's data is used then, and without that no
    // code is emitted.
    if (!dataBlock) {
        CSynth* engine = GetTopLevel();
        CSoundProcess* main = engine ? engine->GetMainSoundProcess() : nullptr;
        dataBlock = main ? main->GetData() : nullptr;
    }
    if (!dataBlock)
        return 0;
    const CString text = CallText(Addr32(dataBlock));
    const int bytes = RunAssemblerNew(text);
    // The bytes are claimed before anything is written, so on a refusal the main routine goes on
    // without this call rather than with part of it.
    if (!CRoutineBuild::Claim(buffer, *pos, bytes))
        return 0;
    CStringArray names;
    CDWordArray offsets;
    names.Add("mono");
    offsets.Add(DWORD(m_monoOffset));
    RunAssembler(text, &names, &offsets, buffer, pos);
    return 0;
}

void CInstPolyToMono::L2R_GetCompileInsts(int callId, CPtrArray* list, short)
{
    if (!list || callId == m_gatherPass)
        return;
    m_gatherPass = callId;
    CConnOut* output = GetOutput(0);
    // A section whose output does not run is left out of the list, so its source neither compiles
    // it nor sets up lanes for it.
    if (!output || !output->L2R_AmIRunning(NewCallId()))
        return;
    list->Add(this);
    // Relies on the gathering source having put itself at index 0 before asking its outputs.
    m_pHead = static_cast<CInstCustom*>(list->GetAt(0));
}

void CInstPolyToMono::L2R_ReLink(int callId, short)
{
    CSynth* engine = GetTopLevel();
    if (callId != m_pass && engine) {
        m_pass = callId;
        // The request goes to the head rather than to this section's own vCompile, so the head
        // gathers its sections afresh and compiles each one found. A section that was never
        // gathered has no head and just refreshes its listing below.
        if (m_pHead) {
            // The voice routine being rewritten is the one the audio thread runs.
            CEngineLockGuard lock;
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
