// Voices carried as events: "MidiToVoices" (type id 365) turns MIDI note-ons into voice
// events, at most a set number of them in its life; "Voices to Poly" (type id 366) starts a
// voice of a poly section for each event.
//
// CInstMidiToVoices: input 0 Midi, input 1 Int "NV" (the voice limit); output 0 Voices. On
// any channel a note-on (velocity 0 included) enters a held-note record and, while fewer
// than NV voice events have been sent, sends a new voice event (note, velocity / 127) on
// output 0; a note-off drops every held record of its note. Either then sends a trigger on
// output 0. Voice events are kept for the component's life, so after NV of them no more are
// sent, whatever notes end. The dump (String request) lists the notes of the voice events and
// the held notes.
//
// CInstVoicesToPoly: input 0 Voices "Voices"; output 0 Poly, the voice frequency relative to
// half the sample rate. It is a voice source like "MIDI to Poly": each event starts a voice
// in the first free lane of its processes, else in a new process, for the running "Poly to
// Mono" sections it gathered and compiled at the last build; events before any build, or
// without a running section, start nothing. Nothing in the events ends a voice: the lanes are
// released only by all-notes-off.
//
// Threads: MIDI and voice events come on the MIDI input path or the sender's thread; the
// voice start takes the engine lock (recursive: the sections take it again). MidiToVoices'
// lists belong to that path; its dump is read on the GUI thread.
#pragma once

#include "components/stream/voices/InstMidiToPoly.h"
#include "model/InstCustom.h"
#include "platform/Collections.h"

class CControllerId;
class CControllerValue;

class CInstMidiToVoices : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Deletes the voice events and the held-note records.
    ~CInstMidiToVoices() override;

    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

    int GetVoiceCount() const { return m_voices.GetSize(); }
    int GetNoteCount() const { return m_notes.GetSize(); }

private:
    CArrayT<CControllerValue*> m_voices;  // owned: every voice event sent
    CArrayT<CControllerId*> m_notes;      // owned: the notes held now
};

class CInstVoicesToPoly : public CInstMidiToPoly {
public:
    using CInstMidiToPoly::CInstMidiToPoly;

    // Starts a voice for a CControllerValue (other events are ignored).
    void L2R_VoiceOn(int callId, CVoiceEvent* voice, short i) override;
    // The input carries voices, never MIDI notes.
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    // One cell per output.
    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    // The frequency cell only: a voice start writes no pitch or velocity.
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
};
