// The engine's MIDI input services, defined with the MIDI devices and components they deliver
// to: the delivery of device input to the MIDI In components and the PC keyboard as a note
// source.
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/ConnOut.h"
#include "model/InstModule.h"
#include "model/Schematic.h"
#include "runtime/MidiInOut.h"

namespace {

// Virtual-key codes of two piano rows and their notes: the lower row from Z (48, C3) to M,
// the upper from Q (60) to I (72); black keys on the row above each.
struct SKeyNote {
    int key;
    int note;
};
const SKeyNote kKeyNotes[] = {
    {'Z', 48}, {'S', 49}, {'X', 50}, {'D', 51}, {'C', 52}, {'V', 53}, {'G', 54}, {'B', 55}, {'H', 56},
    {'N', 57}, {'J', 58}, {'M', 59}, {'Q', 60}, {'2', 61}, {'W', 62}, {'3', 63}, {'E', 64}, {'R', 65},
    {'5', 66}, {'T', 67}, {'6', 68}, {'Y', 69}, {'7', 70}, {'U', 71}, {'I', 72},
};

// The note of a key, or -1.
int NoteOfKey(int key)
{
    for (const SKeyNote& k : kKeyNotes) {
        if (k.key == key)
            return k.note;
    }
    return -1;
}

// The MIDI channel (1 to 16) of PC-keyboard notes: the "PC Kekbd MIDI Channel" setting, whose
// default is 1; a stored value outside the channels is brought into them.
int PcKeyboardChannel()
{
    int channel = GetAppSettings().m_pcKeyboardMidiChannel;
    return channel < 1 ? 1 : (channel > 16 ? 16 : channel);
}

}  // namespace

void CSynth::DispatchMidiIn(short device, int status, int channel, int data1, int data2)
{
    if (device < 0 || device >= kMidiDeviceSlots)
        return;
    if (CInstMidiIn* component = m_pMidiInByDevice[device])
        component->ReceiveMidi(status, channel + 1, data1, data2);
}

void CSynth::OnKeyDown(int key, int, int)
{
    // (Key Down components hear every key first, repeats included, once their class exists.)
    if (key < 0 || key > 255 || m_pcKeyState[key])
        return;  // a repeat of a key that is down already
    m_pcKeyState[key] = 1;
    if (!m_pXMidiIn && !m_pPcKeyboardMidiIn)
        return;
    int note = NoteOfKey(key);
    if (note < 0)
        return;
    int channel = PcKeyboardChannel();
    // XMIDI In passes the message on its output unchanged, with the engine's call id.
    if (m_pXMidiIn && m_pXMidiIn->GetOutput(0))
        m_pXMidiIn->GetOutput(0)->L2R_MidiEvent(NewCallId(), 0x90, channel, note, 127);
    if (m_pPcKeyboardMidiIn)
        m_pPcKeyboardMidiIn->ReceiveMidi(0x90, channel, note, 127);
}

void CSynth::OnKeyUp(int key, int, int)
{
    // (Key Up components hear every key first, once their class exists.)
    if (key < 0 || key > 255 || !m_pcKeyState[key])
        return;
    m_pcKeyState[key] = 0;
    int note = NoteOfKey(key);
    if (note < 0 || (!m_pXMidiIn && !m_pPcKeyboardMidiIn))
        return;
    int channel = PcKeyboardChannel();
    if (m_pXMidiIn && m_pXMidiIn->GetOutput(0))
        m_pXMidiIn->GetOutput(0)->L2R_MidiEvent(NewCallId(), 0x80, channel, note, 127);
    if (m_pPcKeyboardMidiIn)
        m_pPcKeyboardMidiIn->ReceiveMidi(0x80, channel, note, 127);
}

void CSynth::TogglePcKeyboard()
{
    if (m_pPcKeyboardMidiIn)
        m_pPcKeyboardMidiIn->ToggleRow(0);
    else if (m_pRootModule && m_pRootModule->GetSchematic())
        m_pRootModule->GetSchematic()->EnableFirstMidiIn();
}
