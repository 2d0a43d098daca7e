// The demo design: the module the README's first command plays, built from the factory and
// links as a user builds one, then exported into a copy of the player by the same export path
// a user's export takes.
//
// The top module has a Midi input pin (fed by the player's MIDI In), a Mono input pin passed to
// a Mono output pin (the audio device's first input channel played on its first output) and a
// Module GUI, so the player shows its front panel.
//
// Threads: GUI thread (the factory and the export).
#pragma once

#include "platform/String.h"

class CInstModule;
class CSynth;

// Builds the demo's top module inside the engine's root module and answers it (null when the
// factory could not make it).
CInstModule* BuildDemoModule(CSynth& engine);

// Exports the module as an application: player is the program the export copies (the
// template, copied into the install folder as the export expects it), target the file
// written. The caller points the settings and the install folder at a scratch folder first
// (XDG_CONFIG_HOME, XDG_DATA_HOME), so the user's are left alone. Answers whether the target
// was written.
bool ExportDemoProgram(CInstModule* module, const CString& player, const CString& target);
