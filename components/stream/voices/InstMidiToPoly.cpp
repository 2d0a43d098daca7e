/*
 * Plays MIDI notes by handing out lanes of sound processes and having the downstream sections
 * prepare them. A note-on goes through NoteOn to StartVoice, which takes a free lane or falls back
 * on NewProcess; a note-off releases the lane, or is queued while the pedal is down. A compile
 * pass fills m_sections, and without sections no voice starts. R2L_AllocateOffsets must run before
 * the offsets are read, the gate code is written or the init record is filled. The process and
 * section lists are shared with the rebuild and the audio side, so the voice paths work under the
 * engine lock.
 */
#include "components/stream/voices/InstMidiToPoly.h"

#include <cstring>

#include "code/CodeUnit.h"
#include "components/stream/voices/MidiStatus.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "model/SharedRecords.h"
#include "model/links/ConnOut.h"
#include "platform/MessageBox.h"

namespace {

const int kSustainPedal = 64;
const int kOutputCount = 4;
const int kGateOutput = 3;
// Two movaps instructions of 7 bytes each: three bytes of opcode and operand form, then a 32-bit
// displacement.
const int kGateCodeBytes = 14;

}  // namespace

CInstMidiToPoly::CInstMidiToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    if (engine)
        Register();
}

CInstMidiToPoly::~CInstMidiToPoly()
{
    Unregister();
    FreeProcesses();
    for (int k = 0; k < m_heldNoteOffs.GetSize(); ++k)
        delete m_heldNoteOffs[k];
    m_heldNoteOffs.RemoveAll();
}

void CInstMidiToPoly::Register()
{
    if (CSynth* engine = GetTopLevel()) {
        engine->AddPolySource(this);
        engine->AddTrackedComponent(this);
    }
}

void CInstMidiToPoly::Unregister()
{
    if (CSynth* engine = GetTopLevel()) {
        engine->RemovePolySource(this);
        engine->RemoveTrackedComponent(this);
    }
    // With the list empty NoteOn ignores notes. Register does not refill it, so after a reconnect
    // the component stays silent until the next vCompile.
    m_sections.RemoveAll();
}

void CInstMidiToPoly::Disconnect()
{
    CInstCustom::Disconnect();
    Unregister();
}

void CInstMidiToPoly::Reconnect()
{
    CInstCustom::Reconnect();
    Register();
}

// ----- MIDI -----

void CInstMidiToPoly::L2R_MidiEvent(int, int status, int channel, int data1, int data2, short)
{
    // Drops the channel nibble, so 0x93 is handled as 0x90; the channel arrives as its own
    // argument.
    status &= 0xF0;
    if (status == kStatusNoteOff) {
        CEngineLockGuard lock;
        NoteOff(channel, data1, data2);
    } else if (status == kStatusNoteOn) {
        CEngineLockGuard lock;
        // With the pedal up, a note-on of velocity 0 counts as a note-off, as the MIDI standard
        // has it.
        if (data2 == 0 && !m_sustain) {
            NoteOff(channel, data1, 0);
            return;
        }
        // A key struck again under the pedal still has its lane, because its note-off is only
        // queued. Playing that note-off first releases the lane; otherwise NoteOn could find the
        // note sounding and ignore the new stroke.
        if (m_sustain)
            PlayHeld(data1);
        NoteOn(channel, data1, data2);
    } else if (status == kStatusControl && data1 == kSustainPedal) {
        if (data2 == 127 && !m_sustain) {
            m_sustain = 1;
        } else if (m_sustain) {
            CEngineLockGuard lock;
            PlayHeld(-1);
            m_sustain = 0;
        }
    }
}

void CInstMidiToPoly::PlayHeld(int note)
{
    // The pedal flag must be 0 here, or NoteOff would queue each record again at the end of the
    // list being walked and the loop for note -1 would not end. The index stays put after a
    // removal, since the next record moves into its place: from 60, 64, 60 a call for note 60
    // leaves just 64.
    const BYTE sustain = m_sustain;
    m_sustain = 0;
    for (int k = 0; k < m_heldNoteOffs.GetSize();) {
        CSmallRecord* held = m_heldNoteOffs[k];
        if (note != -1 && held->m_note != note) {
            ++k;
            continue;
        }
        m_heldNoteOffs.RemoveAt(k);
        NoteOff(held->m_channel, held->m_note, held->m_velocity);
        delete held;
    }
    m_sustain = sustain;
}

void CInstMidiToPoly::L2R_MidiAllNotesOff(int, short)
{
    CEngineLockGuard lock;
    for (int k = 0; k < m_processes.GetSize(); ++k)
        m_processes[k]->ReleaseAllLanes();
}

void CInstMidiToPoly::NoteOff(int channel, int note, int velocity)
{
    if (m_sustain) {
        // The list owns the record until PlayHeld or the destructor deletes it.
        m_heldNoteOffs.Add(new CSmallRecord(note, velocity, channel));
        return;
    }
    for (int k = 0; k < m_processes.GetSize(); ++k) {
        CSoundProcess* process = m_processes[k];
        const short lane = process->FindLane(short(note));
        if (lane >= 0)
            process->ReleaseLane(lane);
    }
}

void CInstMidiToPoly::NoteOn(int, int note, int velocity)
{
    // The range check keeps the note a valid index for g_noteTable, which is read when the lane's
    // frequency is set.
    if (m_sections.IsEmpty() || note < 0 || note > 127)
        return;
    // A note that already has a lane in some process is not started a second time.
    for (int k = 0; k < m_processes.GetSize(); ++k) {
        if (m_processes[k]->FindLane(short(note)) >= 0)
            return;
    }
    StartVoice(note, velocity);
}

void CInstMidiToPoly::StartVoice(int note, int velocity)
{
    CHECK_ENGINE_LOCK_HELD();
    for (int k = 0; k < m_processes.GetSize(); ++k) {
        CSoundProcess* process = m_processes[k];
        const short lane = process->FirstFreeLane();
        if (lane < 0)
            continue;
        // Note and velocity go in first, because the sections' StartLane reads them from the
        // process.
        process->m_laneNotes[lane] = short(note);
        process->m_laneVelocities[lane] = short(velocity);
        process->StartLane(lane);
        // Two separate loops: InitLane runs init code on a copy of the whole block, so the start
        // values of all sections should be in place before the first one runs.
        for (int s = 0; s < m_sections.GetSize(); ++s)
            m_sections[s]->StartLane(NewCallId(), process, lane);
        for (int s = 0; s < m_sections.GetSize(); ++s)
            m_sections[s]->InitLane(NewCallId(), process, lane);
        return;
    }
    NewProcess(note, velocity);
}

bool CInstMidiToPoly::NewProcess(int note, int velocity)
{
    // The sections' tables have room for as many processes as this source makes.
    if (m_processes.GetSize() >= kMaxProcesses)
        return false;
    // The sections share one data block per process, so the largest demand decides: sections of
    // 800 and 1200 bytes need 1200, and the block is never smaller than kFirstDataOffset.
    int dataSize = CSoundProcess::kFirstDataOffset;
    for (int s = 0; s < m_sections.GetSize(); ++s) {
        const int size = m_sections[s]->GetDataSize(NewCallId());
        if (size > dataSize)
            dataSize = size;
    }
    auto* process = new CSoundProcess(GetTopLevel(), dataSize);
    // A null data pointer is how a failed block allocation shows; the process is dropped before
    // any list or section knows it.
    if (!process->GetData()) {
        delete process;
        return false;
    }
    process->m_laneNotes[0] = short(note);
    process->m_laneVelocities[0] = short(velocity);
    process->StartLane(0);
    m_processes.Add(process);
    // Listening lets OnProcessRemoved take the pointer out of m_processes when the process ends by
    // itself.
    process->AddListener(this);
    const int startId = NewCallId();
    // All four lanes get start values although only lane 0 has a note. RunInitCode below works on
    // the whole block in place, unlike InitLane, which touches one lane, and later notes in lanes
    // 1 to 3 go through StartVoice.
    for (int s = 0; s < m_sections.GetSize(); ++s) {
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            m_sections[s]->StartLane(startId, process, lane);
    }
    // This puts the block into each section's table, where the voice loop finds it. The init code
    // has not run yet; the engine lock held by the caller keeps the audio thread away until it
    // has.
    for (int s = 0; s < m_sections.GetSize(); ++s)
        m_sections[s]->AddProcess(process);
    const int initId = NewCallId();
    for (int s = 0; s < m_sections.GetSize(); ++s)
        m_sections[s]->RunInitCode(initId, process);
    return true;
}

// ----- compile -----

void CInstMidiToPoly::vCompile(int passId, BYTE* dataBlock)
{
    // The same pass can reach this component more than once; the id makes the repeats do nothing.
    if (passId == m_compilePass)
        return;
    m_compilePass = passId;
    CompilePolySections(this, passId, dataBlock, &m_sections);
}

void CompilePolySections(CInstCustom* source, int passId, BYTE* dataBlock, CArrayT<CInstCustom*>* sections)
{
    CHECK_ENGINE_LOCK_HELD();
    sections->RemoveAll();
    CPtrArray list;
    // The source stands at index 0 only while the outputs are asked, because a section reads its
    // head from there. It is taken out again before the list is copied, so that it does not
    // compile itself as a section.
    list.Add(source);
    for (int k = 0; k < source->GetOutputCount(); ++k)
        source->GetOutput(k)->L2R_GetCompileInsts(passId, &list);
    list.RemoveAt(0);
    for (int k = 0; k < list.GetSize(); ++k)
        sections->Add(static_cast<CInstCustom*>(list[k]));
    CSynth* engine = source->GetTopLevel();
    CSoundProcess* main = engine ? engine->GetMainSoundProcess() : nullptr;
    BYTE* mainData = main ? main->GetData() : dataBlock;
    for (int k = 0; k < sections->GetSize(); ++k)
        (*sections)[k]->vCompile(passId, mainData);
}

void CInstMidiToPoly::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    if (!cursor || callId == m_allocPass)
        return;
    m_allocPass = callId;
    m_outOffsets.RemoveAll();
    for (int k = 0; k < kOutputCount; ++k) {
        // Each output gets a 16-byte cell, one float per lane. A cursor of 400 gives offsets 400,
        // 416, 432 and 448 and ends at 464. The pass check above keeps a second request from
        // moving the cells.
        m_outOffsets.Add(*cursor);
        *cursor += 16;
    }
}

int CInstMidiToPoly::R2L_GetOffset(short i)
{
    if (i < 0 || i >= m_outOffsets.GetSize()) {
        ShowMessageBox(FormatString("CInstMidiToPoly::R2L_GetOffset> m_outOffsets.GetSize()=%d outIndex=%d",
                                    m_outOffsets.GetSize(), int(i)));
        return -1;
    }
    return m_outOffsets[i];
}

int CInstMidiToPoly::R2L_Compile(int, BYTE*, int stage, BYTE* buffer, int* pos, short i)
{
    // Frequency, pitch and velocity need no code here: they stay fixed while a voice sounds and
    // are written into the lane when it starts.
    if (i != kGateOutput || stage != stage1 || !buffer || !pos || m_outOffsets.GetSize() <= kGateOutput)
        return 0;
    // movaps xmm0,[ebp+gate mask]; movaps [ebp+output 3],xmm0: xmm0 is all it changes.
    if (!CRoutineBuild::Claim(buffer, *pos, kGateCodeBytes, 0x01))
        return 0;
    const DWORD gate = DWORD(CSoundProcess::kGateMaskOffset);
    const DWORD cell = DWORD(m_outOffsets[kGateOutput]);
    BYTE* out = buffer + *pos;
    // 0F 28 loads and 0F 29 stores; 85 selects xmm0 with EBP plus a 32-bit displacement, hence the
    // copies to bytes 3 and 10. movaps faults on an address that is not a multiple of 16, so both
    // cells must be aligned.
    out[0] = 0x0F;
    out[1] = 0x28;
    out[2] = 0x85;
    std::memcpy(out + 3, &gate, 4);
    out[7] = 0x0F;
    out[8] = 0x29;
    out[9] = 0x85;
    std::memcpy(out + 10, &cell, 4);
    *pos += kGateCodeBytes;
    return 0;
}

void CInstMidiToPoly::R2L_InitData(int, CCompileInstList* record, short)
{
    // The section keeps these offsets and writes the three cells itself in StartLane.
    if (!record || m_outOffsets.GetSize() < 3)
        return;
    record->m_freqOffset = m_outOffsets[0];
    record->m_pitchOffset = m_outOffsets[1];
    record->m_velOffset = m_outOffsets[2];
}

void CInstMidiToPoly::R2L_InitLane(int, CSoundProcess* process, int lane, short i)
{
    if (!process || !process->GetData() || lane < 0 || lane >= CSoundProcess::kLaneCount || i < 0 || i > 2 ||
        i >= m_outOffsets.GetSize())
        return;
    const int offset = m_outOffsets[i];
    // A process made before a recompile can have a smaller block than the new layout asks for, so
    // the whole 16-byte cell must fit.
    if (offset + 16 > process->GetDataSize())
        return;
    float* cell = reinterpret_cast<float*>(process->GetData() + offset + 4 * lane);
    const int note = process->m_laneNotes[lane];
    if (i == 0) {
        if (note < 0 || note > 127)
            return;
        // A table entry of 440 at a sample rate of 44100 gives 440 / 22050, about 0.01995. Without
        // an engine 44100 is assumed.
        const double halfRate = GetTopLevel() ? GetSampleRate() / 2.0 : 22050.0;
        *cell = float(g_noteTable[note] / halfRate);
    } else if (i == 1) {
        *cell = float(note);
    } else {
        *cell = float(process->m_laneVelocities[lane]) * (1.0f / 127.0f);
    }
}

CString CInstMidiToPoly::R2L_GetString(int, short, CInstCustom*)
{
    if (m_processes.IsEmpty())
        return "No Sound Processes";
    CString text = FormatString("Sound Processes = %d", m_processes.GetSize()) + "\n";
    for (int k = 0; k < m_processes.GetSize(); ++k) {
        CSoundProcess* process = m_processes[k];
        int notes = 0;
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            notes += process->m_laneFree[lane] ? 0 : 1;
        text += "\n" + FormatString("***** Process %d : Notes = %d ****", k + 1, notes) + "\n\n";
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane) {
            text += FormatString("Channel %d midi=%d note=%s channel=%s releases=%d\n", lane + 1,
                                 int(process->m_laneNotes[lane]), process->m_laneHeld[lane] ? "On" : "Off",
                                 process->m_laneFree[lane] ? "Free" : "Used", process->GetLaneItemCount(lane));
        }
    }
    return text;
}

void CInstMidiToPoly::FreeProcesses()
{
    DeleteSourceProcesses(this, &m_processes);
}

void CInstMidiToPoly::OnProcessRemoved(CSoundProcess* process)
{
    ForgetProcess(&m_processes, process);
}

void DeleteSourceProcesses(CInstCustom* source, CArrayT<CSoundProcess*>* processes)
{
    CEngineLockGuard lock;
    // Each deletion tells the other listeners (the sections), not the source.
    while (!processes->IsEmpty()) {
        // The pointer leaves the list before the deletion, so the list never holds a dead process
        // and the loop ends even though the source is not told.
        CSoundProcess* process = (*processes)[processes->GetSize() - 1];
        processes->RemoveAt(processes->GetSize() - 1);
        process->Delete(source);
    }
}

void ForgetProcess(CArrayT<CSoundProcess*>* processes, CSoundProcess* process)
{
    // Walks backwards so that a removal does not shift entries still to be checked.
    for (int k = processes->GetSize() - 1; k >= 0; --k) {
        if ((*processes)[k] == process)
            processes->RemoveAt(k);
    }
}
