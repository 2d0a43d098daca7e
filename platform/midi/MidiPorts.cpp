// The calls of the MIDI port layer, passed to the installed backend, and what all backends
// share: result texts and short-message lengths.
#include "platform/midi/MidiPorts.h"

#include <alsa/asoundlib.h>

#include "platform/midi/AlsaSequencer.h"

namespace midiport {

namespace {

// Written on the GUI thread only, like every call that reads it.
MidiBackend* g_backend = nullptr;

MidiBackend& Backend()
{
    return g_backend ? *g_backend : AlsaSequencerBackend();
}

}  // namespace

void SetMidiBackend(MidiBackend* backend)
{
    g_backend = backend;
}

int CountInputs() { return Backend().CountInputs(); }
int CountOutputs() { return Backend().CountOutputs(); }
int GetInputName(int index, CString* name) { return Backend().GetInputName(index, name); }
int GetOutputName(int index, CString* name) { return Backend().GetOutputName(index, name); }

int OpenInput(InPort** port, int index, InCallback callback, void* instance)
{
    return Backend().OpenInput(port, index, callback, instance);
}

int StartInput(InPort* port) { return Backend().StartInput(port); }
int StopInput(InPort* port) { return Backend().StopInput(port); }
int ResetInput(InPort* port) { return Backend().ResetInput(port); }
int CloseInput(InPort* port) { return Backend().CloseInput(port); }
int OpenOutput(OutPort** port, int index) { return Backend().OpenOutput(port, index); }
int SendShort(OutPort* port, DWORD packed) { return Backend().SendShort(port, packed); }
int CloseOutput(OutPort* port) { return Backend().CloseOutput(port); }

CString ErrorText(int code)
{
    switch (code) {
    case kMidiOk:
        return CString();
    case kMidiErrBadDevice:
        return "The specified MIDI device is not in the list of devices.";
    case kMidiErrAllocated:
        return "The specified MIDI device is already in use.";
    case kMidiErrInvalidHandle:
        return "The MIDI port is not open.";
    case kMidiErrNoMemory:
        return "Not enough memory to open the MIDI device.";
    case kMidiErrNoDriver:
        return "No MIDI system is available (the sequencer could not be opened).";
    case kMidiErrBadMessage:
        return "The MIDI message is not a valid short message.";
    default:
        break;
    }
    if (code < 0)
        return Utf8ToAnsi(snd_strerror(code));
    return FormatString("Unknown MIDI error %d.", code);
}

int ShortMessageLength(BYTE status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change and channel pressure: 2
    switch (status) {
    case 0xF0:  // start of a long message
    case 0xF7:  // its end
        return 0;
    case 0xF1:  // time-code quarter frame
    case 0xF3:  // song select
        return 2;
    case 0xF2:  // song position
        return 3;
    default:    // tune request, real-time messages and the undefined ones
        return 1;
    }
}

}  // namespace midiport
