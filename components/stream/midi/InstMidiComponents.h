// The MIDI components: they filter, split, make, buffer and reduce the messages that travel
// through Midi links.
//
//   "Filter"               367  Midi, Int channel -> Midi: only the messages of that channel
//   "XMIDI Out"            331  Midi -> the engine's plug-in host (CSynth::HostSendMidi)
//   "Note to Int"          267  String note name -> Int MIDI note number
//   "Note Event"           263  channel, note, velocity, duration, trigger -> Midi: a whole
//                               note, its note-off sent from a worker thread
//   "Midi Mono"            239  Midi -> Int note, Int held count, Float frequency (last-note
//                               priority)
//   "MIDI Splitter"        235  Midi -> status, channel, data 1, data 2, trigger
//   "MIDI Aftertouch"      234  Midi -> Int channel pressure
//   "MIDI Pitch Bend"      228  Midi -> Int bend (8192 = centre)
//   "Note Equal"           212  Midi, Int note -> Midi: only the messages of that note
//   "Midi Event"           199  status, channel, data 1, data 2, trigger -> Midi
//   "MIDI Control Change"  166  Midi, Int controller -> Int value, trigger
//   "Midi Chord"            34  Midi -> Midi: every note sent on as 100 notes, 10 to 109
//   "Midi Buffer"          339  Midi, Flush, Clear -> Midi, Done
//
// A message (L2R_MidiEvent) carries the command in the status (0x80 note off, 0x90 note on,
// 0xA0 key pressure, 0xB0 control change, 0xD0 channel pressure, 0xE0 pitch bend), the channel
// apart (1 to 16) and two data bytes. A message passed on keeps its call id; a trigger that a
// component originates takes a new one.
//
// Threads: messages arrive on the GUI thread (MIDI input and the PC keyboard are handed to it)
// or on a "Note Event" worker, and every such thread holds the component-graph guard
// (platform/Threads.h) while it delivers one, so the components here take no lock of their own
// and a note stack sees one message at a time. A "Note Event" worker keeps the rules of
// CComponentWorkers (engine/Workers.h): it holds the guard while it sends its note-on and its
// note-off and lets it go while the note sounds; the component's destruction waits for it.
#pragma once

#include <vector>

#include "engine/Workers.h"
#include "model/InstCustom.h"

class CInstMidiChannelFilter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
};

class CInstXMidiOut : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
};

// Parses its note name when a trigger brings a new call id, and once when output 0 is read
// before any trigger.
class CInstNoteToInt : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // The note number of a name: trimmed; shorter than 2 characters gives 0; the first letter
    // (A to G, either case) the pitch class, then "#" adds 1 and a digit d (0 to 8) adds
    // 12 d + 24, for the second and the third character.
    static int ParseNoteName(CString text);

    void L2R_TriggerId(int callId, short i) override;
    void InputLinksChanged(short i) override;
    int R2L_GetInt(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override { return float(R2L_GetInt(callId, i)); }

private:
    int m_note = 0;
    int m_lastCallId = -2;  // -2: never parsed
};

// A trigger on input 4 starts a worker that sends note-on, waits for the duration and sends
// note-off; each trigger its own worker, so notes may overlap. A note whose note-on went out
// always gets its note-off, so that no linked voice is left holding it: at once when the
// component is being deleted or the engine closes, while the output still exists. A worker
// that had not sent its note-on by then sends nothing.
class CInstNoteEvent : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Ends the notes sounding and waits for the workers (the guard and the engine lock let go).
    ~CInstNoteEvent() override;

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;

    // Blocks until no worker of this component runs (any thread but a worker's own).
    void WaitForWorkers() { m_workers.WaitForWorkers(); }

private:
    struct SNote {
        int channel, note, velocity, duration;
        int onId, offId;
    };
    // A worker's body: runs on the worker thread, guard held but while the note sounds.
    void RunNote(const SNote& note);

    int m_channel = 0;
    int m_note = 0;
    int m_velocity = 0;
    int m_duration = 0;
    CComponentWorkers m_workers{this};
};

class CInstMidiMono : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    bool TriggerOnLink(short i) override { return false; }
    int R2L_GetInt(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;

    int GetHeldCount() const { return int(m_stack.size()); }

private:
    void SendAll();

    int m_note = 0;
    std::vector<short> m_stack;  // held notes, oldest first
};

class CInstMidiSplitter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    int R2L_GetInt(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override { return float(R2L_GetInt(callId, i)); }

private:
    short m_status = 0;
    short m_channel = 0;
    short m_data1 = 0;
    short m_data2 = 0;
};

// The three extractors answer their stored value on every output, as Int or Float.
class CInstMidiAftertouch : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    int R2L_GetInt(int callId, short i) override { return m_pressure; }
    float R2L_GetFloat(int callId, short i) override { return float(m_pressure); }

private:
    int m_pressure = 0;
};

class CInstMidiPitchBend : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    // Centre (8192) while input 0 has a link, 0 without one.
    void InputLinksChanged(short i) override;
    int R2L_GetInt(int callId, short i) override { return m_bend; }
    float R2L_GetFloat(int callId, short i) override { return float(m_bend); }

private:
    int m_bend = 8192;
};

class CInstNoteEqual : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
};

class CInstMidiEvent : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
};

class CInstMidiControlChange : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    int R2L_GetInt(int callId, short i) override { return m_value; }
    float R2L_GetFloat(int callId, short i) override { return float(m_value); }

private:
    int m_value = 0;
};

class CInstMidiChord : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
};

class CInstMidiBuffer : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    int GetHeldCount() const { return int(m_events.size()); }

private:
    struct SEvent {
        int status, channel, data1, data2;
    };
    std::vector<SEvent> m_events;
};
