// The engine's top-level services to the window and the components: redraw requests, the
// delivery of MIDI input, the PC keyboard as a note source and wireless relinking.
#include <algorithm>
#include <cmath>

#include "model/ConnOut.h"
#include "model/InstModule.h"
#include "model/InstWireless.h"
#include "model/Schematic.h"
#include "platform/graphics/Region.h"
#include "platform/window/Window.h"
#include "runtime/MidiInOut.h"
#include "runtime/Synth.h"
#include "runtime/AppSettings.h"
#include "runtime/EngineLock.h"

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

void CSynth::RequestRedraw(CInstCustom*, bool, int, int, int, int, bool)
{
    if (m_pDialogWindow)
        m_pDialogWindow->Invalidate();
    if (!m_pSchematicWnd || m_redrawFreeze > 0)
        return;
    // The schematic window paints the component, the rectangle or everything here, and
    // refreshes its navigator, once it exists.
}

void CSynth::RedrawComponent(CInstCustom* component, gdip::Region* region)
{
    if (!region || !m_pSchematicWnd || m_redrawFreeze > 0)
        return;
    gdip::RectF bounds;
    region->GetBounds(&bounds);
    const double zoom = m_pCurrentModule ? m_pCurrentModule->GetZoom() : 1.0;
    // Pixels held inside the int range: an infinite region has bounds of millions of squares.
    auto pixel = [](double value) { return int(std::max(-1.0e9, std::min(1.0e9, value))); };
    RequestRedraw(component, true, pixel(std::floor(bounds.X * zoom)), pixel(std::floor(bounds.Y * zoom)),
                  pixel(std::ceil((double(bounds.X) + bounds.Width) * zoom)),
                  pixel(std::ceil((double(bounds.Y) + bounds.Height) * zoom)), false);
}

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

// ----- wireless links -----

void CSynth::RelinkWireless()
{
    CEngineLockGuard lock;
    // Relinking changes no list, but a copy keeps the walk safe whatever a relink does.
    const std::vector<CInstWirelessOut*> transmitters = m_wirelessOuts.Vector();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->ClearReceivers();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->Relink();
}

void CSynth::UnlinkWireless()
{
    const std::vector<CInstWirelessOut*> transmitters = m_wirelessOuts.Vector();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->ClearReceivers();
}
