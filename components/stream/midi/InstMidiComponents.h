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
// Threads: messages arrive on whichever thread delivers them (the MIDI input callback, the GUI
// thread, a "Note Event" worker); the components take no lock. "Note Event" keeps count of its
// workers and its destruction waits for them, as "Trigger Thread" does.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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

// A trigger on input 4 starts a worker that sends note-on, sleeps for the duration and sends
// note-off; each trigger its own worker, so notes may overlap.
class CInstNoteEvent : public CInstCustom {
public:
    CInstNoteEvent(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Wakes the workers from their sleep and waits for them (the engine lock let go meanwhile):
    // each worker whose note sounds sends its note-off at once, while the output still exists,
    // so that no linked voice is left holding it; one that had not sent its note-on sends
    // nothing.
    ~CInstNoteEvent() override;

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;

    // Blocks until no worker of this component runs (any thread but a worker's own).
    void WaitForWorkers();
    int RunningWorkers();

private:
    struct SWorkers {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;       // guarded by mutex
        bool closing = false;  // guarded by mutex: the component is going
    };
    struct SNote {
        int channel, note, velocity, duration;
        int onId, offId;
    };
    void RunNote(const SNote& note);

    int m_channel = 0;
    int m_note = 0;
    int m_velocity = 0;
    int m_duration = 0;
    std::shared_ptr<SWorkers> m_workers;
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
