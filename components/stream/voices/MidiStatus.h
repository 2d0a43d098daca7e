#pragma once

// Status bytes of the channel messages the voice components read (channel bits cleared).
const int kStatusNoteOff = 128;
const int kStatusNoteOn = 144;
const int kStatusControl = 176;
