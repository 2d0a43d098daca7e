/*
 * Turns MIDI messages into other messages, numbers and triggers. Messages are pushed in through
 * L2R_MidiEvent and mostly leave through SendMidi. Numeric results are stored in members before
 * SendFromOutput announces them, so a receiver that reads back at once through R2L_GetInt or
 * R2L_GetFloat gets the new value. Settings such as a channel or controller number are pulled from
 * the inputs when a message needs them, except in the timed note, which caches its settings and
 * hands a copy to a worker.
 */
#include "components/stream/midi/InstMidiComponents.h"

#include <algorithm>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"

namespace {

// These carry no channel bits, so a status can be compared for equality without masking.
enum { kNoteOff = 0x80, kNoteOn = 0x90, kControlChange = 0xB0, kChannelPressure = 0xD0, kPitchBend = 0xE0 };

// The message is dropped when the owner has no output k, so callers need not check.
void SendMidi(CInstCustom* owner, int k, int callId, int status, int channel, int data1, int data2)
{
    if (CConnOut* out = owner->GetOutput(k))
        out->L2R_MidiEvent(callId, status, channel, data1, data2);
}

bool HasLinks(CInstCustom* owner, int k)
{
    CConnIn* in = owner->GetInput(k);
    return in && in->GetLinkCount() > 0;
}

}  // namespace

// ----- Filter -----

void CInstMidiChannelFilter::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    // The channel is read for each message, so a change at input 1 takes effect with the next one.
    if (i == 0 && channel == InputInt(this, 1, callId))
        SendMidi(this, 0, callId, status, channel, data1, data2);
}

// ----- XMIDI Out -----

void CInstXMidiOut::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    if (CSynth* engine = GetTopLevel())
        engine->HostSendMidi(status, channel, data1, data2);
}

// ----- Note to Int -----

int CInstNoteToInt::ParseNoteName(CString text)
{
    text.Trim();
    if (text.GetLength() < 2)
        return 0;
    if (text.GetLength() > 3)
        text = text.Left(3);
    // A first character outside A to G leaves the pitch class at 0, the same as C.
    int note = 0;
    switch (text[0]) {
    case 'A': case 'a': note = 9; break;
    case 'B': case 'b': note = 11; break;
    case 'C': case 'c': note = 0; break;
    case 'D': case 'd': note = 2; break;
    case 'E': case 'e': note = 4; break;
    case 'F': case 'f': note = 5; break;
    case 'G': case 'g': note = 7; break;
    default: break;
    }
    // A4 gives 9 + 12 * 4 + 24 = 81; in A#3 the sharp adds 1 here and the digit follows below,
    // giving 9 + 1 + 12 * 3 + 24 = 70.
    const char second = text[1];
    if (second == '#')
        note += 1;
    else if (second >= '0' && second <= '8')
        note += 12 * (second - '0') + 24;
    // The space stands for a missing third character and matches no digit, so a two-character name
    // adds nothing here.
    const char third = text.GetLength() > 2 ? text[2] : ' ';
    if (third >= '0' && third <= '8')
        note += 12 * (third - '0') + 24;
    return note;
}

void CInstNoteToInt::L2R_TriggerId(int callId, short i)
{
    // A trigger that arrives again under the same id, over a second path or round a loop, is
    // answered once.
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    m_note = ParseNoteName(InputText(this, 0, callId));
    SendFromOutput(this, 0, callId);
}

void CInstNoteToInt::InputLinksChanged(short i)
{
    CInstCustom::InputLinksChanged(i);
    // Losing the last link puts the number back to 0; an added link leaves it alone until the next
    // parse.
    if (i == 0 && !HasLinks(this, 0))
        m_note = 0;
}

int CInstNoteToInt::R2L_GetInt(int callId, short i)
{
    // Leaving the never-parsed state before fetching the text makes this happen once: a read that
    // comes back here during the fetch gets the current number instead of starting again.
    if (m_lastCallId == -2) {
        m_lastCallId = -1;
        m_note = ParseNoteName(InputText(this, 0, NewCallId()));
    }
    return m_note;
}

// ----- Note Event -----

CInstNoteEvent::~CInstNoteEvent()
{
    // A worker still sending would reach connectors that the base destructor deletes.
    m_workers.WakeAndWaitForWorkers();
}

// Refreshes all four cached settings together, where a trigger on inputs 0 to 3 refreshes just its
// own.
void CInstNoteEvent::Evaluate()
{
    m_channel = InputInt(this, 0, NewCallId());
    m_note = InputInt(this, 1, NewCallId());
    m_velocity = InputInt(this, 2, NewCallId());
    m_duration = InputInt(this, 3, NewCallId());
}

void CInstNoteEvent::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case 0: m_channel = InputInt(this, 0, NewCallId()); return;
    case 1: m_note = InputInt(this, 1, NewCallId()); return;
    case 2: m_velocity = InputInt(this, 2, NewCallId()); return;
    case 3: m_duration = InputInt(this, 3, NewCallId()); return;
    case 4: break;
    default: return;
    }
    // The worker gets a copy of the settings, so changing channel or note while it sounds cannot
    // separate the note-off from its note-on.
    const SNote note{m_channel, m_note, m_velocity, m_duration, NewCallId(), NewCallId()};
    m_workers.Start([this, note] { RunNote(note); });
}

void CInstNoteEvent::RunNote(const SNote& note)
{
    SendMidi(this, 0, note.onId, kNoteOn, note.channel, note.note, note.velocity);
    // The note sounds with the guard let go; a deletion or a closing engine ends it at once.
    m_workers.Wait(note.duration);
    // The component exists until this worker ends: its deletion waits for it.
    SendMidi(this, 0, note.offId, kNoteOff, note.channel, note.note, 0);
}

// ----- Midi Mono -----

void CInstMidiMono::SendAll()
{
    // One id for all three outputs lets a receiver linked to several of them recognise a single
    // event.
    const int callId = NewCallId();
    for (int k = 0; k < 3; ++k)
        SendFromOutput(this, k, callId);
}

void CInstMidiMono::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    // By MIDI convention a note-on with velocity 0 is a note-off.
    const bool on = status == kNoteOn && data2 > 0;
    const bool off = status == kNoteOff || (status == kNoteOn && data2 == 0);
    if (!on && !off)
        return;
    auto held = std::find(m_stack.begin(), m_stack.end(), short(data1));
    if (on) {
        // A held note stands in the stack once, so a repeated note-on is ignored and a single
        // note-off removes it.
        if (held != m_stack.end())
            return;
        m_stack.push_back(short(data1));
        m_note = data1;
        SendAll();
        return;
    }
    if (held == m_stack.end())
        return;
    m_stack.erase(held);
    // The newest note still held takes over: with 60, 64 and 67 held, releasing 67 gives 64, while
    // releasing 60 keeps 67. When nothing is held the last note stays readable and the held count
    // of 0 tells that it has ended.
    if (!m_stack.empty())
        m_note = m_stack.back();
    // Sent even when the note stays the same, because the held count has changed.
    SendAll();
}

int CInstMidiMono::R2L_GetInt(int callId, short i)
{
    switch (i) {
    case 0: return m_note;
    case 1: return int(m_stack.size());
    case 2: return int(R2L_GetFloat(callId, i));
    default: return 0;
    }
}

float CInstMidiMono::R2L_GetFloat(int callId, short i)
{
    switch (i) {
    case 0: return float(m_note);
    case 1: return float(m_stack.size());
    case 2: {
        // The frequency is a fraction of half the sample rate: at 44100 a table entry of 441 gives
        // 441 / 22050 = 0.02. Without an engine 44100 is assumed.
        const double half = GetTopLevel() ? GetSampleRate() / 2.0 : 22050.0;
        // Data bytes are not range-checked on arrival, so the table index is clamped here; a note
        // of 130 reads entry 127.
        const int note = m_note < 0 ? 0 : m_note > 127 ? 127 : m_note;
        return float(g_noteTable[note] / half);
    }
    default: return 0.0f;
    }
}

// ----- MIDI Splitter -----

void CInstMidiSplitter::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    m_status = short(status);
    m_channel = short(channel);
    m_data1 = short(data1);
    m_data2 = short(data2);
    // All four fields are complete before the first send, since a receiver may read any of them in
    // answer. Output 4 is just a trigger and reads as 0.
    const int id = NewCallId();
    for (int k = 0; k < 5; ++k)
        SendFromOutput(this, k, id);
}

int CInstMidiSplitter::R2L_GetInt(int callId, short i)
{
    switch (i) {
    case 0: return m_status;
    case 1: return m_channel;
    case 2: return m_data1;
    case 3: return m_data2;
    default: return 0;
    }
}

// ----- the extractors -----

void CInstMidiAftertouch::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    // Channel pressure carries its value in the first data byte; a repeat of the stored value
    // sends nothing.
    if (status != kChannelPressure || data1 == m_pressure)
        return;
    m_pressure = data1;
    SendFromOutput(this, 0, NewCallId());
}

void CInstMidiPitchBend::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    if (status != kPitchBend)
        return;
    // The two 7-bit halves arrive low part first: 0 and 64 give 8192, the centre, and 127 and 127
    // give 16383, the top.
    const int bend = data1 + 128 * data2;
    if (bend == m_bend)
        return;
    m_bend = bend;
    SendFromOutput(this, 0, NewCallId());
}

void CInstMidiPitchBend::InputLinksChanged(short i)
{
    CInstCustom::InputLinksChanged(i);
    // Any change of links at input 0 resets the bend, even when another link remains.
    if (i == 0)
        m_bend = HasLinks(this, 0) ? 8192 : 0;
}

void CInstMidiControlChange::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2,
                                           short i)
{
    if (i != 0 || status != kControlChange || data1 != InputInt(this, 1, callId))
        return;
    // Output 0 fires for a new value only, output 1 for every matching message: a second 64 in a
    // row fires output 1 alone.
    if (data2 != m_value) {
        m_value = data2;
        SendFromOutput(this, 0, NewCallId());
    }
    SendFromOutput(this, 1, NewCallId());
}

// ----- Note Equal, Midi Event, Midi Chord -----

void CInstNoteEqual::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    // Data 1 decides whatever the status, so both the note-on and the note-off of the chosen note
    // pass.
    if (i == 0 && GetTopLevel() && data1 == InputInt(this, 1, callId))
        SendMidi(this, 0, callId, status, channel, data1, data2);
}

void CInstMidiEvent::L2R_TriggerId(int callId, short i)
{
    // Triggers on the value inputs send nothing; their values are read when input 4 fires.
    if (i != 4)
        return;
    const int status = InputInt(this, 0, callId);
    const int channel = InputInt(this, 1, callId);
    const int data1 = InputInt(this, 2, callId);
    const int data2 = InputInt(this, 3, callId);
    SendMidi(this, 0, callId, status, channel, data1, data2);
}

void CInstMidiChord::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    if (status != kNoteOn && status != kNoteOff)
        return;
    // Note-on and note-off expand to the same range, so every note started here is also ended. The
    // incoming note number is not used, while channel and velocity are kept.
    for (int note = 10; note < 110; ++note)
        SendMidi(this, 0, callId, status, channel, note, data2);
}

// ----- Midi Buffer -----

void CInstMidiBuffer::L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i)
{
    // Messages are kept in arrival order without their call ids; the flush gives them new ones.
    if (i == 0)
        m_events.push_back({status, channel, data1, data2});
}

void CInstMidiBuffer::L2R_TriggerId(int callId, short i)
{
    // Clearing drops the held messages without sending them or the Done trigger.
    if (i == 2) {
        m_events.clear();
        return;
    }
    if (i != 1)
        return;
    // Taken out first: a message sent on may come back to this buffer through a loop.
    std::vector<SEvent> events;
    events.swap(m_events);
    // Each message takes its own id, so a receiver that ignores repeated ids does not mistake the
    // batch for one event.
    for (const SEvent& e : events)
        SendMidi(this, 0, NewCallId(), e.status, e.channel, e.data1, e.data2);
    // Done follows the last message, and is sent for an empty buffer too.
    SendFromOutput(this, 1, NewCallId());
}
