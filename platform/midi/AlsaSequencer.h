// The ALSA sequencer backend of the MIDI port layer (inside platform/midi only).
#pragma once

#include "platform/midi/MidiPorts.h"

namespace midiport {

// The process's one sequencer backend, made on first use; its client and reader thread
// end when the process exits.
MidiBackend& AlsaSequencerBackend();

}  // namespace midiport
