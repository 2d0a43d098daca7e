// XMIDI In (type id 6): the notes the engine plays from the PC keyboard, on one Midi output.
//
// The engine holds at most one (m_pXMidiIn; the factory makes no second). While it holds this
// component, the PC keyboard's mapped keys reach it as note on (0x90) and note off (0x80) with
// velocity 127 on the "PC Kekbd MIDI Channel", each with a call id from the engine's counter
// (CSynth::OnKeyDown / OnKeyUp), and MIDI In's "PC Keyboard" row cannot be taken. A MIDI In
// that took that row first keeps it: both then receive the notes, XMIDI In first.
//
// Connectors: output 0 Midi.
//
// Threads: GUI thread (key messages come from the schematic window).
#pragma once

#include "model/InstCustom.h"

class CInstXMidiIn : public CInstCustom {
public:
    // With an engine, the component becomes the engine's XMIDI In.
    CInstXMidiIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Gives up the engine's XMIDI In when it names this component.
    ~CInstXMidiIn() override;
    // Removed from the design (kept for undo): gives up the engine's XMIDI In as above.
    void Disconnect() override;
    // Back in the design: the engine's XMIDI In again.
    void Reconnect() override;

    // Sends the message unchanged on output 0 (channel 1 to 16).
    void ReceiveMidi(int callId, int command, int channel, int data1, int data2);

private:
    void GiveUpEngineSlot();

    CSynth* m_pSynth;  // the engine the component was made in, or null; not owned
};
