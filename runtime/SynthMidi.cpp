// The engine's MIDI input services, defined with the MIDI devices and components they deliver
// to: the delivery of device input to the MIDI In components, and the PC keyboard as the
// source of key events (Key Down, Key Up) and of notes (XMIDI In, the MIDI In holding "PC
// Keyboard").
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "runtime/InstKeyDown.h"
#include "runtime/InstXMidiIn.h"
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

// Every Key Down or Key Up component of the list hears the key, in list order. The walk runs
// over a copy: a trigger it sends may enable or disable key components.
void TellKeyComponents(const CArrayT<CInstCustom*>& list, int key, int a, int b)
{
    const std::vector<CInstCustom*> components = list.Vector();
    for (CInstCustom* component : components)
        static_cast<CInstKeyDown*>(component)->OnKey(key, a, b);
}

// The note of a mapped key goes to the XMIDI In first (with a call id of the engine's own),
// then to the MIDI In holding "PC Keyboard"; velocity 127 on the "PC Kekbd MIDI Channel".
void PlayPcKeyboardNote(CSynth& engine, int command, int note)
{
    const int channel = PcKeyboardChannel();
    if (engine.m_pXMidiIn)
        static_cast<CInstXMidiIn*>(engine.m_pXMidiIn)->ReceiveMidi(engine.NewCallId(), command, channel, note, 127);
    if (engine.m_pPcKeyboardMidiIn)
        engine.m_pPcKeyboardMidiIn->ReceiveMidi(command, channel, note, 127);
}

}  // namespace

void CSynth::DispatchMidiIn(short device, int status, int channel, int data1, int data2)
{
    if (device == kPcKeyboardDevice) {
        if (m_pPcKeyboardMidiIn)
            m_pPcKeyboardMidiIn->ReceiveMidi(status, channel + 1, data1, data2);
        return;
    }
    if (device < 0 || device >= kMidiDeviceSlots)
        return;
    if (CInstMidiIn* component = m_pMidiInByDevice[device])
        component->ReceiveMidi(status, channel + 1, data1, data2);
}

void CSynth::OnKeyDown(int key, int a, int b)
{
    TellKeyComponents(m_keyDownComponents, key, a, b);
    if (key < 0 || key > 255 || m_pcKeyState[key])
        return;  // a repeat of a key that is down already
    m_pcKeyState[key] = 1;
    if (!m_pXMidiIn && !m_pPcKeyboardMidiIn)
        return;
    const int note = NoteOfKey(key);
    if (note >= 0)
        PlayPcKeyboardNote(*this, 0x90, note);
}

void CSynth::OnKeyUp(int key, int a, int b)
{
    TellKeyComponents(m_keyUpComponents, key, a, b);
    if (key < 0 || key > 255 || !m_pcKeyState[key])
        return;
    // Cleared whatever follows, so that the next press is handled again.
    m_pcKeyState[key] = 0;
    if (!m_pXMidiIn && !m_pPcKeyboardMidiIn)
        return;
    const int note = NoteOfKey(key);
    if (note >= 0)
        PlayPcKeyboardNote(*this, 0x80, note);
}

void CSynth::TogglePcKeyboard()
{
    if (m_pPcKeyboardMidiIn)
        m_pPcKeyboardMidiIn->ToggleRow(0);
    else if (m_pRootModule && m_pRootModule->GetSchematic())
        m_pRootModule->GetSchematic()->EnableFirstMidiIn();
}
