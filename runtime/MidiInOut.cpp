#include "runtime/MidiInOut.h"

#include "model/links/ConnOut.h"
#include "platform/midi/MidiPorts.h"
#include "runtime/MidiDevices.h"
#include "engine/Synth.h"

namespace {

// Appends one row per device of a direction (Device: the input or output device class): its
// product name, or the system's text when the device cannot be described, which flags the
// device unavailable. The flags follow the new count: flags beyond it go, new ones start
// clear, the others keep their value.
template <class Device>
void AddDeviceRows(CStringArray& items, std::vector<bool>& unavailable, int count)
{
    unavailable.resize(size_t(count > 0 ? count : 0), false);
    for (int device = 0; device < count; ++device) {
        CString name;
        try {
            Device::GetDevCaps(device, &name);
        } catch (const midi::CMIDIException& e) {
            unavailable[size_t(device)] = true;
            name = e.what();
        }
        items.Add(name);
    }
}

// The device index of a list row within the engine's tables, or -1.
int TableIndex(int device, int deviceCount)
{
    return device >= 0 && device < deviceCount && device < kMidiDeviceTableSize ? device : -1;
}

}  // namespace

// ----- MIDI In -----

CInstMidiIn::CInstMidiIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDeviceList(engine, parent, symbol, x, y)
{
    m_singleSelect = 0;
    FillItems();
}

CInstMidiIn::~CInstMidiIn()
{
    GiveUpEntries();
}

void CInstMidiIn::GiveUpEntries()
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    if (engine->m_pPcKeyboardMidiIn == this)
        engine->m_pPcKeyboardMidiIn = nullptr;
    // Only entries that name this component: a row can be selected while another component
    // took the device over (for example after a reopen), and its entry is not ours to clear.
    for (int row = 1; row <= GetDeviceCount(); ++row) {
        int device = TableIndex(row - 1, GetDeviceCount());
        if (device >= 0 && IsSelected(row) && engine->m_pMidiInByDevice[device] == this)
            engine->m_pMidiInByDevice[device] = nullptr;
    }
}

void CInstMidiIn::Disconnect()
{
    GiveUpEntries();
    CInstDeviceList::Disconnect();
}

void CInstMidiIn::Reconnect()
{
    CInstDeviceList::Reconnect();
    ReselectRows();
}

CString CInstMidiIn::GetEmptyText() { return "<no devices>"; }

void CInstMidiIn::FillItems()
{
    m_items.RemoveAll();
    m_items.Add("PC Keyboard");
    AddDeviceRows<midi::CMIDIInDevice>(m_items, m_unavailable, midiport::CountInputs());
}

bool CInstMidiIn::SelectDevice(int row)
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return false;
    if (row == 0) {
        engine->m_pPcKeyboardMidiIn = this;
        SetSelected(0);
        return true;
    }
    if (row >= 1 && row <= GetDeviceCount()) {
        int device = row - 1;
        if (!OpenMidiInDevice(engine, device))
            return false;  // also every device beyond the engine's table
        engine->m_pMidiInByDevice[device] = this;
        SetSelected(row);
        return true;
    }
    return CInstDeviceList::SelectDevice(row);
}

void CInstMidiIn::DeselectDevice(int row)
{
    CInstDeviceList::DeselectDevice(row);
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    if (row == 0) {
        if (engine->m_pPcKeyboardMidiIn == this)
            engine->m_pPcKeyboardMidiIn = nullptr;
        return;
    }
    int device = TableIndex(row - 1, GetDeviceCount());
    if (device >= 0 && engine->m_pMidiInByDevice[device] == this)
        engine->m_pMidiInByDevice[device] = nullptr;
}

bool CInstMidiIn::IsRowBlocked(int row)
{
    if (IsDeviceTaken(row))
        return true;
    return row >= 1 && row <= GetDeviceCount() && m_unavailable[size_t(row - 1)];
}

bool CInstMidiIn::IsDeviceTaken(int row)
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return false;
    if (row == 0)
        return engine->m_pPcKeyboardMidiIn != nullptr || engine->m_pXMidiIn != nullptr;
    int device = TableIndex(row - 1, GetDeviceCount());
    return device >= 0 && engine->m_pMidiInByDevice[device] != nullptr;
}

void CInstMidiIn::ReceiveMidi(int command, int channel, int data1, int data2)
{
    CConnOut* out = GetOutput(0);
    if (out)
        out->L2R_MidiEvent(NewCallId(), command, channel, data1, data2);
}

// ----- MIDI Out -----

CInstMidiOut::CInstMidiOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDeviceList(engine, parent, symbol, x, y)
{
    m_singleSelect = 0;
    FillItems();
}

CInstMidiOut::~CInstMidiOut()
{
    GiveUpEntries();
}

void CInstMidiOut::GiveUpEntries()
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    for (int row = 0; row < GetDeviceCount(); ++row) {
        int device = TableIndex(row, GetDeviceCount());
        if (device >= 0 && IsSelected(row) && engine->m_pMidiOutByDevice[device] == this)
            engine->m_pMidiOutByDevice[device] = nullptr;
    }
}

void CInstMidiOut::L2R_MidiEvent(int, int status, int channel, int data1, int data2, short)
{
    // Channels outside 1 to 16 are clamped: channel 0 would otherwise wrap to device channel
    // 15 and turn a note into status 0xFF (System Reset) on the wire.
    int deviceChannel = (channel < 1 ? 1 : channel > 16 ? 16 : channel) - 1;
    for (int row = 0; row < m_selectedFlags.GetSize(); ++row) {
        if (m_selectedFlags[row] == 1)
            SendMidiShortMessage(row, status, deviceChannel, data1, data2);
    }
}

void CInstMidiOut::Disconnect()
{
    GiveUpEntries();
    CInstDeviceList::Disconnect();
}

void CInstMidiOut::Reconnect()
{
    CInstDeviceList::Reconnect();
    ReselectRows();
}

CString CInstMidiOut::GetEmptyText() { return "<no devices>"; }

void CInstMidiOut::FillItems()
{
    m_items.RemoveAll();
    AddDeviceRows<midi::CMIDIOutDevice>(m_items, m_unavailable, midiport::CountOutputs());
}

bool CInstMidiOut::SelectDevice(int row)
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return false;
    if (row >= 0 && row < GetDeviceCount()) {
        try {
            if (!OpenMidiOutDevice(engine, row))
                return false;  // also every device beyond the engine's table
        } catch (const midi::CMIDIOutException&) {
            return false;
        }
        engine->m_pMidiOutByDevice[row] = this;
        SetSelected(row);
        return true;
    }
    return CInstDeviceList::SelectDevice(row);
}

void CInstMidiOut::DeselectDevice(int row)
{
    CInstDeviceList::DeselectDevice(row);
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    int device = TableIndex(row, GetDeviceCount());
    if (device >= 0 && engine->m_pMidiOutByDevice[device] == this)
        engine->m_pMidiOutByDevice[device] = nullptr;
}

bool CInstMidiOut::IsRowBlocked(int row)
{
    CSynth* engine = GetTopLevel();
    int device = TableIndex(row, GetDeviceCount());
    if (engine && device >= 0 && engine->m_pMidiOutByDevice[device])
        return true;
    return row >= 0 && row < GetDeviceCount() && m_unavailable[size_t(row)];
}
