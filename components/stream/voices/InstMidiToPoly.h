// CInstMidiToPoly: the "MIDI to Poly" component (type id 13), the usual head of a poly
// section. It turns MIDI notes into voices: each voice is one lane of a sound process (four
// lanes per process); a new process is made only when every lane of the existing ones is
// busy. It keeps the sustain pedal (CC 64) with the note-offs held while it is down, and has
// every running "Poly to Mono" section downstream set up a lane when a voice starts.
//
// Connectors: input 0 Midi "MIDI"; outputs 0 Poly "Frequency" (relative to half the sample
// rate: 1.0 is the Nyquist frequency), 1 Poly "Pitch" (the note number), 2 Poly "Vel"
// (velocity / 127), 3 PolyBoolean "Gate" (the process's gate mask, copied by the voice code).
//
// Threads: MIDI arrives on the GUI thread (device input) or the thread of the sender, without
// the engine lock; note-on, note-off, the pedal and all-notes-off take the lock, since the
// audio thread advances and runs the processes. Compile requests come inside a rebuild.
#pragma once

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSmallRecord;
class CSoundProcess;

// Gathers the running "Poly to Mono" sections downstream of source into sections (source
// first in the gathering list: each section records it as the head it asks to compile again
// on a relink) and compiles each against the engine's main data block (dataBlock without an
// engine). Inside a rebuild, engine lock held.
void CompilePolySections(CInstCustom* source, int passId, BYTE* dataBlock, CArrayT<CInstCustom*>* sections);
// Deletes the processes a source made, emptying its list, under the engine lock; each
// deletion tells the process's other listeners (the sections), not the source.
void DeleteSourceProcesses(CInstCustom* source, CArrayT<CSoundProcess*>* processes);
// Takes every entry of process out of a source's list (the process told it of its end).
void ForgetProcess(CArrayT<CSoundProcess*>* processes, CSoundProcess* process);

class CInstMidiToPoly : public CInstCustom {
public:
    // The most processes one source makes (the sections' tables hold as many).
    static constexpr int kMaxProcesses = 1000;

    // Registers as a poly source when it has an engine.
    CInstMidiToPoly(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Unregisters, frees its processes (their sections are told) and the held note-offs.
    ~CInstMidiToPoly() override;

    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    void L2R_MidiAllNotesOff(int callId, short i) override;

    // Gathers the running sections downstream and compiles each (once per pass).
    void vCompile(int passId, BYTE* dataBlock) override;
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_GetOffset(short i) override;
    // The gate copy for output 3 in stage 1; nothing else.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    // Before the outputs are laid out there are no offsets: the record is left as it is.
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void FreeProcesses() override;
    void OnProcessRemoved(CSoundProcess* process) override;
    void Register() override;
    void Unregister() override;
    void Disconnect() override;
    void Reconnect() override;

    // ----- for tests -----
    int GetProcessCount() const { return m_processes.GetSize(); }
    CSoundProcess* GetProcess(int k) const { return m_processes[k]; }
    int GetSectionCount() const { return m_sections.GetSize(); }
    int GetHeldCount() const { return m_heldNoteOffs.GetSize(); }
    bool IsPedalDown() const { return m_sustain != 0; }

protected:
    // Starts a voice in the first free lane of the processes, else in lane 0 of a new one;
    // the running sections set the lane up. Engine lock held.
    void StartVoice(int note, int velocity);

    int m_allocPass = -1;
    CArrayT<int> m_outOffsets;
    CArrayT<CSoundProcess*> m_processes;   // made here and still alive; they own themselves
    CArrayT<CInstCustom*> m_sections;      // running "Poly to Mono" of the last compile

private:
    void NoteOn(int channel, int note, int velocity);
    void NoteOff(int channel, int note, int velocity);
    // Plays and deletes the held note-offs of note (all of them for note -1), oldest first,
    // with the pedal up for those calls.
    void PlayHeld(int note);
    // A new process with the note in lane 0; false when none could be made.
    bool NewProcess(int note, int velocity);

    int m_compilePass = -1;
    CArrayT<CSmallRecord*> m_heldNoteOffs; // owned
    BYTE m_sustain = 0;
};
