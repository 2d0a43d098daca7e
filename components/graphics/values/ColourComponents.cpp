/*
 * Selects, splits and assembles colour words. The splitter and the assembler work from their
 * inputs at each request and merely pass triggers on, while the switch leaves holding and choosing
 * to its base class and adds its starting colour and the loading of its selection.
 */
#include "components/graphics/values/ColourComponents.h"

#include "components/shared/PinAccess.h"
#include "platform/Archive.h"

// ----- Colour Switch -----

CInstColourSwitch::CInstColourSwitch(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCachedSwitch(engine, parent, symbol, x, y)
{
    m_value = 0xFF000000;  // ARGB
}

void CInstColourSwitch::LoadBinData(CArchive& ar, int version)
{
    BYTE selected = 0;
    ar >> selected;
    m_selected = SelectionOf(selected);
}

// ----- Colour To Int -----

CInstColourToInt::CInstColourToInt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

int CInstColourToInt::R2L_GetInt(int callId, short i)
{
    const DWORD* colour = InputColour(this, 0, callId);
    // An index above 3 would make the shift count below negative, which is undefined.
    if (!colour || i < 0 || i > 3)
        return 0;
    // Output 0 is the top byte (alpha), output 3 the bottom one (blue).
    return int((*colour >> (8 * (3 - i))) & 0xFF);
}

void CInstColourToInt::L2R_TriggerId(int callId, short i)
{
    for (int k = 0; k < 4; ++k)
        SendFromOutput(this, k, callId);
}

// ----- Int to Colour -----

CInstIntToColour::CInstIntToColour(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

DWORD* CInstIntToColour::R2L_GetColor(int callId, short i)
{
    DWORD colour = 0;
    for (int k = 0; k < 4; ++k) {
        // The mask keeps a negative input from overwriting the bytes already gathered: 255, 16, 0,
        // -1 gives 0xFF1000FF.
        colour = (colour << 8) | (DWORD(InputInt(this, k, callId)) & 0xFF);
    }
    // Stored once when complete, so the member never holds a half-built colour.
    m_colour = colour;
    return &m_colour;
}

void CInstIntToColour::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}
