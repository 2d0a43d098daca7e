// The MIDI device layer: the process-wide tables of open MIDI input and output devices, the
// devices themselves on the system's MIDI ports (platform/midi), and the way incoming
// messages reach the engine.
//
// The MIDI In and MIDI Out components open devices when a row of their list is selected and
// send through SendMidiShortMessage; the engine keeps, per device index, the component that
// holds each device (CSynth::m_pMidiInByDevice, m_pMidiOutByDevice); the schematic window
// reopens the devices of its engine when it gets the keyboard focus from another window
// (ReopenMidiDevices), and the application's shutdown closes them all (ReopenMidiDevices with
// no engine). Only short (channel) messages travel: nothing sends or receives long ones.
//
// Input: the system calls back on its MIDI thread; the device's receiver keeps note on, note
// off, control change, channel pressure and pitch bend and drops everything else. The kept
// messages do not enter the component graph on the MIDI thread: the graph, the engine tables
// and the components belong to the GUI thread and hold no locks for another thread, so a
// message sent through them from the MIDI thread would race every edit, redraw and trigger
// of the GUI thread. The receiver puts each message into a fixed ring (no allocation) and
// wakes the GUI thread, which hands the messages, in arrival order, to
// CSynth::DispatchMidiIn (DeliverMidiInput). Downstream, notes reach the audio path through
// the components' own engine-lock rules, as triggers from the GUI do.
//
// Threads: every table operation on the GUI thread; the tables have no lock. Each started
// input device and each open output device has a worker thread that waits on the device's
// signalling event: it is there to release the buffers of long messages, of which the program
// has none, so it only ends when its device stops or closes.
#pragma once

#include <atomic>
#include <exception>
#include <thread>

#include "platform/String.h"
#include "platform/Threads.h"
#include "platform/Types.h"
#include "platform/midi/MidiPorts.h"

class CSynth;

namespace midi {
class CMIDIOutDevice;
}

// Devices the tables hold per direction; higher system indices are refused everywhere.
constexpr int kMidiDeviceTableSize = 100;

// ----- messages -----

class CMidiMessage {
public:
    virtual ~CMidiMessage() = default;
    // Sends the message through the output device (CMIDIOutException on failure).
    virtual void Send(midi::CMIDIOutDevice& device) const = 0;
    virtual int GetLength() const = 0;
    // The packed message: status in bits 0 to 7, data 1 in 8 to 15, data 2 in 16 to 23.
    virtual DWORD GetBytes() const = 0;
};

// A short message, built on the stack for each message received or sent.
class CMidiShortMessage : public CMidiMessage {
public:
    // A message to send: status = the low byte of command OR the channel's low nibble (0 to
    // 15); each data byte is masked to 7 bits, so no value can turn into a status byte on
    // the wire. timestamp in milliseconds (0 for sent messages).
    CMidiShortMessage(int command, int channel, int data1, int data2, DWORD timestamp);
    // A received message.
    CMidiShortMessage(DWORD packed, DWORD timestamp);

    void Send(midi::CMIDIOutDevice& device) const override;
    int GetLength() const override { return 3; }
    DWORD GetBytes() const override { return m_packed; }

    BYTE GetCommand() const { return BYTE(m_packed & 0xF0); }
    BYTE GetChannel() const { return BYTE(m_packed & 0x0F); }  // 0 to 15
    BYTE GetData1() const { return BYTE(m_data); }
    BYTE GetData2() const { return BYTE(m_data >> 8); }
    DWORD GetTimestamp() const { return m_timestamp; }

private:
    DWORD m_timestamp;
    DWORD m_packed;
    WORD m_data;  // data 1 in bits 0 to 7, data 2 in 8 to 15
};

// ----- receivers -----

// The receiver of one input device; called on the MIDI thread.
class CMidiReceiver {
public:
    virtual ~CMidiReceiver() = default;
    virtual void ReceiveShortMessage(DWORD packed, DWORD timestamp) = 0;
    // The system received bytes that make no valid message.
    virtual void OnError(DWORD packed, DWORD timestamp) = 0;
};

// Passes the messages of one input device to an engine: note off (0x80), note on (0x90,
// also with velocity 0), control change (0xB0), channel pressure (0xD0) and pitch bend (0xE0)
// go to the GUI thread's delivery; key pressure, program change and system messages are
// dropped, and so is everything when there is no engine.
class CMidiInReceiver : public CMidiReceiver {
public:
    // engine may be null; device: the system index, -1 until set.
    explicit CMidiInReceiver(CSynth* engine, int device = -1) : m_engine(engine), m_device(device) {}

    // MIDI thread. No allocation, no lock but the delivery ring's.
    void ReceiveShortMessage(DWORD packed, DWORD timestamp) override;
    void OnError(DWORD, DWORD) override {}

    CSynth* GetEngine() const { return m_engine; }
    int GetDevice() const { return m_device; }

private:
    CSynth* const m_engine;  // not owned
    const int m_device;
};

// ----- devices -----

namespace midi {

// A failure of the system's MIDI input or output; what() gives the system's text (at most
// 127 characters). Each direction throws its own kind.
class CMIDIException : public std::exception {
public:
    explicit CMIDIException(int code);
    const char* what() const noexcept override { return m_text; }
    int GetCode() const { return m_code; }

private:
    int m_code;
    char m_text[128];
};

class CMIDIInException : public CMIDIException {
public:
    using CMIDIException::CMIDIException;
};

class CMIDIOutException : public CMIDIException {
public:
    using CMIDIException::CMIDIException;
};

// One MIDI input device: closed -> Open -> opened -> Start -> started (worker running, the
// receiver called) -> Stop -> opened -> Close -> closed. GUI thread.
class CMIDIInDevice {
public:
    enum EState { kClosed = 0, kOpened = 1, kStarted = 2 };

    // receiver: not owned; it must outlive the device's open time.
    explicit CMIDIInDevice(CMidiReceiver* receiver);
    // Close (errors ignored: the port is dropped all the same).
    ~CMIDIInDevice();
    CMIDIInDevice(const CMIDIInDevice&) = delete;
    CMIDIInDevice& operator=(const CMIDIInDevice&) = delete;

    // Close first, then open the device of that index; CMIDIInException on failure.
    void Open(int index);
    // Only when opened: begins the worker and the delivery; on failure the device is opened
    // again (worker ended) and CMIDIInException is raised.
    void Start();
    // Only when started: ends the worker and the delivery.
    void Stop();
    // Stop when started; when opened, closes the port (CMIDIInException leaves it opened).
    void Close();
    EState GetState() const { return EState(m_state.load()); }

    // The product name of input device index; CMIDIInException when the system cannot say.
    static void GetDevCaps(int index, CString* name);

private:
    static void MidiInCallback(midiport::InPort* port, UINT message, void* instance, DWORD param1, DWORD param2);
    void WorkerLoop();
    void EndWorker();

    midiport::InPort* m_handle = nullptr;
    CAutoResetEvent m_event;
    std::thread m_worker;
    CMidiReceiver* const m_receiver;
    std::atomic<int> m_state{kClosed};
};

// One MIDI output device: closed -> Open -> opened (worker running) -> Close -> closed.
// GUI thread.
class CMIDIOutDevice {
public:
    enum EState { kClosed = 0, kOpened = 1 };

    // Opens device index at once; CMIDIOutException when that fails.
    explicit CMIDIOutDevice(int index);
    ~CMIDIOutDevice();
    CMIDIOutDevice(const CMIDIOutDevice&) = delete;
    CMIDIOutDevice& operator=(const CMIDIOutDevice&) = delete;

    // Closes first when opened; CMIDIOutException leaves the device closed.
    void Open(int index);
    // Only when opened.
    void Close();
    // Only when opened (otherwise nothing is sent); CMIDIOutException on failure.
    void SendShortMessage(DWORD packed);
    EState GetState() const { return EState(m_state.load()); }

    static void GetDevCaps(int index, CString* name);

private:
    void WorkerLoop();

    midiport::OutPort* m_handle = nullptr;
    CAutoResetEvent m_event;
    std::thread m_worker;
    std::atomic<int> m_state{kClosed};
};

}  // namespace midi

// ----- the process-wide tables (GUI thread), indexed by system device index -----

extern CMidiInReceiver* g_midiInReceivers[kMidiDeviceTableSize];
extern midi::CMIDIInDevice* g_midiInDevices[kMidiDeviceTableSize];
extern midi::CMIDIOutDevice* g_midiOutDevices[kMidiDeviceTableSize];

// Opens and starts input device index for the engine. True when it is open (also when it was
// open already: the receiver then keeps its engine); false for an index of 100 or more or
// beyond the system's count, and when the system refuses it (no message).
bool OpenMidiInDevice(CSynth* engine, int index);
// Opens output device index (the engine is not used): a device in the table is closed and
// opened again. False for a refused index and when reopening a listed device fails; the
// first open of a new device raises midi::CMIDIOutException instead.
bool OpenMidiOutDevice(CSynth* engine, int index);
// Stop, close and delete every device (and receiver) of the tables.
void CloseMidiInDevices();
void CloseMidiOutDevices();
// Closes everything, then, with an engine, opens the devices its tables name: inputs whose
// component is set (a device that fails stays without a device), outputs whose component is
// set (a device that fails makes the component deselect its row).
void ReopenMidiDevices(CSynth* engine);
// Sends command | channel (0 to 15), data 1, data 2 through output device index. False for
// an index outside 0 to 99, an empty slot or a failed send; a closed device sends nothing.
bool SendMidiShortMessage(int index, int command, int channel, int data1, int data2);

// GUI thread: hands every message received so far to CSynth::DispatchMidiIn, in arrival
// order, skipping engines that no longer exist. Runs by itself on the GUI thread's loop
// (posted by the first message after each delivery); answers how many were handed on.
int DeliverMidiInput();
// GUI thread: makes `engine` the receiver of the offline WAV-file driver's note script (null:
// none). Each block's messages go, in script order, to CSynth::DispatchMidiIn as PC-keyboard
// input, so the MIDI In holding "PC Keyboard" plays them; before the first block the
// receiver waits for the wave-table workers started so far, so a render never depends on
// when they finish. An engine that no longer exists gets nothing.
void RouteNoteScript(CSynth* engine);
// Messages dropped because the delivery ring was full (the GUI thread was held up for
// longer than the ring's room of messages). Any thread.
long long MidiInputDropped();
