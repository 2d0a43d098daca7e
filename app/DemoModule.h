// The demo design: the module the README's first command plays, built from the factory and
// links as a user builds one, then exported into a copy of the player by the same export path
// a user's export takes.
//
// The top module is a small synthesizer. Its signal path: a Midi input pin (fed by the
// player's MIDI In) -> "MIDI to Poly" -> "Sawtooth" (frequency from output 0) -> "Stream
// Multiply" by an "ADSR" (A, D, S, R and Hold from Int, Float and Boolean data components;
// Hold true, so a note-off starts the release and its end frees the voice) -> "Low Pass
// Filter" (cutoff following the slider's value, Res from a Float) -> "Poly to Mono" -> "Stream
// Multiply" by the mix's level (a Float) -> two Mono output pins, left and right, carrying the
// same signal (the player's start-up links them to the audio device's first two channels).
// The cutoff follows the slider down at once and up by at most 0.5 % a sample ("Stream Min",
// "Stream Subtract", "Stream Multiply" and "Delay by One Sample" per voice): a cutoff that
// jumped up from the slider's low end would let out the filter's states, which hold the note
// scaled up there, as a click.
//
// Its front panel (a Module GUI) draws a horizontal slider: a track and a knob (Filled
// Rectangles; areas and colours from String and Float data components) over a "Mouse Area"
// that feeds an "X Drag Accumulate" (min 0.02, max 0.5, the whole range over the track). The
// slider's value, relative to half the sample rate, is stored with the module and is what the
// filter's cutoff follows; the knob's left edge is the track's plus that value. A "Redraw" at
// the end of the chain, triggered by the slider's value, has the panel repainted at every new
// value.
//
// Threads: GUI thread (the factory and the export).
#pragma once

#include "platform/String.h"

class CInstCustom;
class CInstModule;
class CSynth;

// A component the factory makes, placed in module at grid square (x, y) as the editor places
// one; null when the factory makes none of that type.
CInstCustom* PlaceComponent(CSynth& engine, CInstModule* module, int typeId, int x, int y);
// A data component placed so, with its value typed in as a user enters it.
CInstCustom* PlaceValue(CSynth& engine, CInstModule* module, int typeId, int x, int y, const char* text);

// The slider's value in a freshly built demo, and its range (relative to half the sample rate).
constexpr float kDemoCutoff = 0.1f;
constexpr float kDemoCutoffMin = 0.02f;
constexpr float kDemoCutoffMax = 0.5f;

// Builds the demo's top module inside the engine's root module with the slider at `cutoff`
// (clamped to the slider's range) and answers it (null when the factory could not make it).
CInstModule* BuildDemoModule(CSynth& engine, float cutoff = kDemoCutoff);

// Exports the module as an application: player is the program the export copies (the
// template, copied into the install folder as the export expects it), target the file
// written. The caller points the settings and the install folder at a scratch folder first
// (XDG_CONFIG_HOME, XDG_DATA_HOME), so the user's are left alone. Answers whether the target
// was written.
bool ExportDemoProgram(CInstModule* module, const CString& player, const CString& target);
