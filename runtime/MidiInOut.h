// The MIDI In and MIDI Out components: the schematic's way to MIDI hardware.
//
// Each shows the devices of its direction as a list in which any number of rows can be
// selected. A selected device row means the device is open in the device layer
// (MidiDevices.h) and the engine's table entry of that device names this component;
// deselecting clears only the entry (the device stays open until the devices are next
// reopened, but nothing reaches or leaves it through this component any more).
//
// MIDI In (type id 144): row 0 is "PC Keyboard" (the engine plays the notes of the PC
// keyboard to the component that holds it), row r is input device r - 1. Every note,
// controller, channel-pressure and pitch-bend message of its devices leaves on its Midi
// output with the channel 1 to 16.
// MIDI Out (type id 330): row r is output device r. Every MIDI message arriving on its Midi
// input goes to every selected device, lowest row first, on device channel (channel - 1).
//
// Rows whose device the system cannot describe show the system's text and cannot be selected;
// a row whose device another component holds cannot be selected either. Without an engine
// nothing can be selected. The selection is stored by the list base; loading selects the
// stored rows, which opens their devices.
//
// Threads: GUI thread for everything, including the delivery of device messages (which the
// device layer hands over from the MIDI thread) and PC-keyboard notes.
#pragma once

#include <vector>

#include "model/lists/DeviceList.h"

class CInstMidiIn : public CInstDeviceList {
public:
    // Multi-select; fills the list.
    CInstMidiIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Gives up the PC keyboard and the input entries it holds.
    ~CInstMidiIn() override;

    void Disconnect() override;
    // Takes its rows again through SelectDevice (reopening devices when needed).
    void Reconnect() override;

    // "PC Keyboard", then one row per input device: its product name, or the system's text
    // when the device cannot be described (the row is then unavailable).
    void FillItems() override;
    bool SelectDevice(int row) override;
    void DeselectDevice(int row) override;
    bool IsRowBlocked(int row) override;
    CString GetEmptyText() override;

    // Row 0 is taken while the engine has a PC-keyboard MIDI In or an XMIDI In; a device row
    // while the engine's entry of its device is set. False without an engine.
    bool IsDeviceTaken(int row);
    // Sends one MIDI event on the output with a new call id (channel 1 to 16).
    void ReceiveMidi(int command, int channel, int data1, int data2);

    // Input devices in the list as last filled.
    int GetDeviceCount() const { return int(m_unavailable.size()); }

private:
    // Clears the engine entries this component holds (Disconnect and the destructor).
    void GiveUpEntries();

    // One flag per input device: its description failed. A flag once set stays set.
    std::vector<bool> m_unavailable;
};

class CInstMidiOut : public CInstDeviceList {
public:
    CInstMidiOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstMidiOut() override;

    // Sends the message to every selected device, lowest row first: status command |
    // (channel - 1) with the channel clamped to 1 to 16, data bytes masked to 7 bits. The
    // call id and input index are not used; a failed send is not reported.
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    void Disconnect() override;
    void Reconnect() override;

    // One row per output device.
    void FillItems() override;
    bool SelectDevice(int row) override;
    void DeselectDevice(int row) override;
    bool IsRowBlocked(int row) override;
    CString GetEmptyText() override;

    int GetDeviceCount() const { return int(m_unavailable.size()); }

private:
    void GiveUpEntries();

    std::vector<bool> m_unavailable;
};
