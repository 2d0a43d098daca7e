// The Colour value components. A Colour is one 32-bit ARGB word (alpha in the top byte, then
// red, green, blue), answered to R2L_GetColor as a pointer to a word the answering component
// owns.
//
//   "Colour Switch" (404)  Colour, Colour  -> the colour of the input that changed last
//   "Colour To Int" (223)  Colour          -> Int alpha, red, green, blue (0 to 255)
//   "Int to Colour" (64)   Int A, R, G, B  -> Colour of their low eight bits
//
// Inputs are asked with the call id of the request or trigger being handled.
//
// Threads: GUI thread, and whatever thread delivers a trigger (MIDI input, a trigger
// thread); no locks, state written by single stores.
#pragma once

#include "components/shared/SwitchAndHoldBases.h"
#include "model/InstCustom.h"

// "Colour Switch": holds the colour of the input that sent the last trigger, as the switches of
// components/shared/SwitchAndHoldBases.h do: a trigger with the call id last taken from the
// input already selected is dropped (the same call id from the other input is not). Before any
// trigger has been taken, a request reads the selected input once and keeps its call id; from
// then on requests answer the held colour without asking any input. An input that answers no
// colour leaves the held one (opaque black at first).
//
// Record, after the common one: u8 the selected input (0 or 1). No version gate.
class CInstColourSwitch : public CInstCachedSwitch<DWORD> {
public:
    CInstColourSwitch(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // A stored byte other than 1 selects input 0, as the colour is read.
    void LoadBinData(CArchive& ar, int version) override;

    DWORD* R2L_GetColor(int callId, short i) override { return &Answer(callId); }

protected:
    // Only 0 or 1.
    BYTE SelectionOf(short i) const override { return i == 1 ? 1 : 0; }
};

// "Colour To Int": output 0 the alpha byte, 1 red, 2 green, 3 blue of input 0's colour; 0
// for each without a colour. Every trigger goes on through outputs 0 to 3 in order, repeats
// included.
class CInstColourToInt : public CInstCustom {
public:
    CInstColourToInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;
};

// "Int to Colour": the colour whose bytes are the low eight bits of the Int inputs A, R, G
// and B (each the sum of its links, truncated): no clamping, so 256 gives 0 and -1 gives 255;
// nothing linked gives 0x00000000. Every trigger goes on through output 0, repeats included.
class CInstIntToColour : public CInstCustom {
public:
    CInstIntToColour(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    DWORD* R2L_GetColor(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    DWORD m_colour = 0xFF000000;  // ARGB, the last answer
};
