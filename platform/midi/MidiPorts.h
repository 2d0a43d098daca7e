// MIDI ports of the system: the input and output devices the program can open, and the
// short (channel) messages that travel through them.
//
// A device is known by its index in the system's current list of inputs or outputs (0 to
// count - 1); the list is taken again by every CountInputs / CountOutputs, and the other
// calls use the list as last taken. On Linux the devices are the ports of the ALSA sequencer
// that other clients offer: opening one makes a port of our own client ("Zarvotune")
// subscribed to it. A test installs the in-process virtual backend (VirtualMidi.h) instead.
//
// A short message is packed in 32 bits: status byte in bits 0 to 7, first data byte in bits 8
// to 15, second data byte in bits 16 to 23. Long (system-exclusive) messages are neither sent
// nor delivered.
//
// Results: 0 (kMidiOk) for success, otherwise a code whose text ErrorText gives: the codes
// below, or a negative system error number.
//
// Threads: every call on the GUI thread. Input callbacks run on the backend's own MIDI thread,
// one at a time, only while the port is started; once StopInput, ResetInput or CloseInput has
// returned no callback of that port runs or will run. A callback must not call back into
// this layer.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

namespace midiport {

enum : int {
    kMidiOk = 0,
    kMidiErrBadDevice = 2,     // the index names no device of the current list
    kMidiErrAllocated = 4,     // the device is open already
    kMidiErrInvalidHandle = 5, // the port is not open
    kMidiErrNoMemory = 7,      // a port, thread or buffer could not be made
    kMidiErrNoDriver = 6,      // no MIDI system (no sequencer on this machine)
    kMidiErrBadMessage = 11,   // the packed message is no short message
};

// Messages of input callbacks.
enum : UINT {
    MIM_OPEN = 0x3C1,
    MIM_CLOSE = 0x3C2,
    MIM_DATA = 0x3C3,       // param1: packed message, param2: milliseconds since StartInput
    MIM_LONGDATA = 0x3C4,
    MIM_ERROR = 0x3C5,      // param1: the packed bytes that made no valid message
    MIM_LONGERROR = 0x3C6,
};

// An open port, as its backend made it (each backend derives its own kind).
struct InPort {
    virtual ~InPort() = default;
};
struct OutPort {
    virtual ~OutPort() = default;
};

typedef void (*InCallback)(InPort* port, UINT message, void* instance, DWORD param1, DWORD param2);

int CountInputs();
int CountOutputs();
// The product name of a device of the current list.
int GetInputName(int index, CString* name);
int GetOutputName(int index, CString* name);

// Opens input device index; messages reach callback (with instance) once the port is started.
int OpenInput(InPort** port, int index, InCallback callback, void* instance);
int StartInput(InPort* port);
// Both end delivery; Reset also forgets anything the port holds.
int StopInput(InPort* port);
int ResetInput(InPort* port);
// After success the port is gone.
int CloseInput(InPort* port);

int OpenOutput(OutPort** port, int index);
// One short message, sent at once. The status byte decides how many data bytes go.
int SendShort(OutPort* port, DWORD packed);
int CloseOutput(OutPort* port);

// The text of a result code ("" for kMidiOk).
CString ErrorText(int code);

// Length in bytes of the short message a status byte starts: 3 for 0x80 to 0xBF and 0xE0 to
// 0xEF, 2 for 0xC0 to 0xDF, the system common and real-time lengths for 0xF1 to 0xFF; 0 for
// a data byte (below 0x80) and for 0xF0 and 0xF7, which start or end long messages.
int ShortMessageLength(BYTE status);

// ----- backends -----

// What a backend provides; the functions above call the installed one.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual int CountInputs() = 0;
    virtual int CountOutputs() = 0;
    virtual int GetInputName(int index, CString* name) = 0;
    virtual int GetOutputName(int index, CString* name) = 0;
    virtual int OpenInput(InPort** port, int index, InCallback callback, void* instance) = 0;
    virtual int StartInput(InPort* port) = 0;
    virtual int StopInput(InPort* port) = 0;
    virtual int ResetInput(InPort* port) = 0;
    virtual int CloseInput(InPort* port) = 0;
    virtual int OpenOutput(OutPort** port, int index) = 0;
    virtual int SendShort(OutPort* port, DWORD packed) = 0;
    virtual int CloseOutput(OutPort* port) = 0;
};

// Installs a backend (not owned; it must outlive its use); null restores the ALSA
// sequencer. Ports of the previous backend must be closed first. GUI thread.
void SetMidiBackend(MidiBackend* backend);

// The ALSA sequencer client of the program: its client number once the sequencer has been
// opened (by the first count or open of the ALSA backend), else -1.
int AlsaClientId();
// The name our sequencer client carries.
const char* AlsaClientName();

}  // namespace midiport
