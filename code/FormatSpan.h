// One colour record of the code editors' syntax colouring: the character range of a token and
// the colour to paint it with.
//
// The colouring entries (RunAsmFormats, RunEasyFormats, RunEventFormats in
// code/LanguageRunner.h) append records to a list the caller owns, a CPtrArray of CFormatSpan
// pointers, in the order in which their tokens matched. A token tried inside a statement form
// that fails later keeps its record, so a character may be covered by several records; the
// editors paint the records in list order, later ones over earlier ones, and characters that no
// record covers keep the default colour. The caller deletes the records (DeleteFormatSpans).
#pragma once

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/Types.h"

// A colour as the records carry it: red in the low byte, then green, then blue (the byte order
// of the editors' character formats).
inline DWORD SpanRgb(int red, int green, int blue)
{
    return DWORD(BYTE(red)) | (DWORD(BYTE(green)) << 8) | (DWORD(BYTE(blue)) << 16);
}

class CFormatSpan : public CObject {
public:
    // start: offset of the token's first character in the coloured text; end: offset of the
    // first character after what the token took (for tokens of one character class, the white
    // space and comments after the token are taken with it). Offsets count characters from 0.
    CFormatSpan(int start, int end, int red, int green, int blue)
        : m_start(start), m_end(end), m_colour(SpanRgb(red, green, blue))
    {
    }
    CFormatSpan(int start, int end, DWORD colour) : m_start(start), m_end(end), m_colour(colour) {}

    int GetStart() const { return m_start; }
    int GetEnd() const { return m_end; }
    DWORD GetColour() const { return m_colour; }
    int GetRed() const { return int(m_colour & 0xFF); }
    int GetGreen() const { return int((m_colour >> 8) & 0xFF); }
    int GetBlue() const { return int((m_colour >> 16) & 0xFF); }

private:
    int m_start;
    int m_end;
    DWORD m_colour;
};

// Deletes every record of a colouring list and empties it.
void DeleteFormatSpans(CPtrArray* spans);
