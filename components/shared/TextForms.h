// Pens, fonts, string formats and colours from text: the keyword rules that the "Pen", "Font"
// and "StringFormat" components apply to their inputs, and the one-line text forms that
// components holding a text (the "Text" panel component, the String data component) turn
// into the same objects.
//
// Keywords are matched on the upper-cased text, so they are case-insensitive. Dash styles
// match the whole text; font styles, string format flags and alignments first read the text
// as a number (atoi: leading digits, rest ignored) and use a number other than 0 directly as
// the value, looking for keywords only when it is 0.
//
// Text forms, one line split at commas (SplitCommaList: blanks in front of each part are
// dropped, blanks just before a comma kept, "\r\n" counts as a comma):
//   colour   "(A:R:G:B)" with four numbers clamped to 0..255, or a name: BLACK, WHITE, RED,
//            GREEN, BLUE, YELLOW, GREY, each also with a leading T for alpha 128; anything
//            else is opaque white
//   pen      "colour, width, style": the colour replaces the owner's current one only when
//            given; width in grid squares (0.2 when absent, never replaced otherwise)
//   font     "face, size, style": face and size are read only as a pair (else "Arial" at one
//            grid square); the face is used as written
//   format   "flags, horizontal, vertical"
// Where the component forms differ: a component pen without colour is opaque black and a
// width not above 0 becomes 0.2 grid squares; a component font's face must name an installed
// family exactly, and a size not above 0 becomes one grid square.
//
// Threads: any; no state.
#pragma once

#include <memory>

#include "platform/String.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/graphics/Pen.h"

// ----- keywords -----

// "1"/"DASH" 1, "2"/"DOT" 2, "3"/"DASHDOT" 3, "4"/"DASHDOTDOT" 4, anything else solid 0.
gdip::DashStyle DashStyleFromText(CString text);
// Sum of BOLD 1, ITALIC 2, UNDERLINE 4, STRIKE 8 found anywhere in the text.
int FontStyleFromText(CString text);
// Sum of RIGHTTO 1, VERT 2, NOWRAP 4096 found anywhere in the text.
int FormatFlagsFromText(CString text);
// CENT 1, else RIGHT or FAR 2, else 0.
int HorizontalAlignmentFromText(CString text);
// CENT 1, else BOTT, DOWN or FAR 2, else 0.
int VerticalAlignmentFromText(CString text);

// A string format without flags in the neutral language, then the flags and alignments set.
// An alignment outside Near..Far is refused by the format (it keeps Near and its last status).
std::unique_ptr<gdip::StringFormat> MakeStringFormat(int flags, int horizontal, int vertical);

// ----- text forms (scale: pixels per grid square) -----

DWORD ParseColourString(CString text);
// colour: the owner's current colour, replaced when the text gives one.
std::unique_ptr<gdip::Pen> ParsePenString(const CString& text, float scale, DWORD& colour);
std::unique_ptr<gdip::Font> ParseFontString(const CString& text, float scale);
std::unique_ptr<gdip::StringFormat> ParseTextFormatString(const CString& text);

// ----- the text forms of components that hold a text ("Text", String) -----

// An Area: trimmed, then cut three times at the first "," (no "," leaves that part empty and
// the whole rest for the next), the rest being the fourth number; numbers read as atof does.
// So "1,2,3,4" is {1, 2, 3, 4} and "10, 20" is {10, 0, 0, 20}.
gdip::RectF ParseAreaString(CString text);
// A MIDI message as text: "NOTEOFF note=%d vel=%d ch=%d" (0x80), "NOTEON ..." (0x90),
// "CC data1=%d data2=%d ch=%d" (0xB0), "ATOUCH data1=..." (0xD0), "PBEND bend=%d ch=%d" with
// data2 (0xE0); the channel as it arrives. False (text untouched) for any other status.
bool MidiEventText(int status, int channel, int data1, int data2, CString* text);
