// The voice-event components.
#include "components/stream/voices/InstVoiceEvents.h"

#include "components/stream/voices/MidiStatus.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "model/SharedRecords.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"

// ----- MidiToVoices -----

CInstMidiToVoices::~CInstMidiToVoices()
{
    for (int k = 0; k < m_voices.GetSize(); ++k)
        delete m_voices[k];
    for (int k = 0; k < m_notes.GetSize(); ++k)
        delete m_notes[k];
}

void CInstMidiToVoices::L2R_MidiEvent(int, int status, int, int data1, int data2, short)
{
    // Clears the channel bits, so 0x93 becomes 0x90 (144) and one compare serves all 16 channels.
    status &= 0xF0;
    CConnOut* output = GetOutput(0);
    if (status == kStatusNoteOff) {
        // Runs from the end because RemoveAt shifts only the entries after k, which have been
        // checked already; a note held twice loses both records.
        for (int k = m_notes.GetSize() - 1; k >= 0; --k) {
            if (m_notes[k]->m_note == data1) {
                delete m_notes[k];
                m_notes.RemoveAt(k);
            }
        }
    } else if (status == kStatusNoteOn) {
        // The note is recorded before the limit is looked at, so a note-on past the limit still
        // shows in the dump and still triggers.
        m_notes.Add(new CControllerId(data1));
        CConnIn* limit = GetInput(1);
        const int voices = limit ? limit->GetInt(NewCallId()) : 0;
        // m_voices shrinks only in the destructor, so its size counts the events ever made: with a
        // limit of 2, the third note-on makes none.
        if (m_voices.GetSize() < voices) {
            auto* voice = new CControllerValue(data1, data2);
            m_voices.Add(voice);
            if (output)
                output->L2R_VoiceOn(NewCallId(), voice);
        }
    } else {
        return;
    }
    if (output)
        output->SendTrigger(NewCallId());
}

CString CInstMidiToVoices::R2L_GetString(int, short, CInstCustom*)
{
    CString text = "***** Voices *****\r\n";
    for (int k = 0; k < m_voices.GetSize(); ++k)
        text += FormatString("%d\r\n", int(m_voices[k]->m_note));
    text += "***** Notes *****\r\n";
    for (int k = 0; k < m_notes.GetSize(); ++k)
        text += FormatString("%d\r\n", int(m_notes[k]->m_note));
    return text;
}

// ----- Voices to Poly -----

void CInstVoicesToPoly::L2R_VoiceOn(int, CVoiceEvent* voice, short)
{
    auto* event = dynamic_cast<CControllerValue*>(voice);
    if (!event)
        return;
    // Taken before m_sections is read and held through StartVoice, so no other holder of the lock
    // comes between the test and the start.
    CEngineLockGuard lock;
    // The note indexes the note table when the lane's frequency is written.
    if (m_sections.IsEmpty() || event->m_note < 0 || event->m_note > 127)
        return;
    // The lane keeps the MIDI velocity the event was made from, as a note-on's lane does.
    StartVoice(event->m_note, int(event->m_velocity * 127.0f + 0.5f));
}

void CInstVoicesToPoly::L2R_MidiEvent(int, int, int, int, int, short) {}

void CInstVoicesToPoly::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    // A second call in the same pass must not move the cursor again, or the cells would change
    // place. With one output and the cursor at 32, the cell is at 32 and the cursor ends at 48.
    if (!cursor || callId == m_allocPass)
        return;
    m_allocPass = callId;
    m_outOffsets.RemoveAll();
    for (int k = 0; k < GetOutputCount(); ++k) {
        m_outOffsets.Add(*cursor);
        *cursor += 16;
    }
}

void CInstVoicesToPoly::R2L_InitData(int, CCompileInstList* record, short)
{
    // Before any layout the list is empty and has no element 0; the record then stays as it was.
    if (record && !m_outOffsets.IsEmpty())
        record->m_freqOffset = m_outOffsets[0];
}
