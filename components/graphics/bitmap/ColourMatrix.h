// The colour matrix components. A colour matrix is 25 single floats, row-major 5 x 5, element
// (row, col) at index row * 5 + col: a colour (r, g, b, a, 1) is multiplied by it as a row
// vector (the layout of gdip::ColorMatrix). It travels as a pointer to the 25 floats, owned by
// the answering component (R2L_GetColourMatrix).
//
//   "Colour Matrix" (373)      a matrix read from a text of 25 comma-separated numbers
//   "Colour Matrix Set" (374)  one element of the matrix passing through, set to a value
//
// Threads: the components run on the GUI thread or on a "Trigger Thread" worker. The parser is
// built once for the process and is not thread-safe: every parse runs under one lock of its
// own. The numbers go into the parsing component's own buffer, so parses of two components
// never mix.
#pragma once

#include "model/InstCustom.h"
#include "platform/String.h"

// The outcome of reading a matrix text.
struct ColourMatrixParse {
    int count = 0;         // numbers matched and written, at most 25
    bool success = false;  // the whole text was 25 numbers and nothing else
};

// "Colour Matrix": inputs 0 String "Matrix", 1 Trigger "Parse"; outputs 0 ColourMatrix,
// 1 Boolean "success".
//
// A trigger on "Parse" reads the text of "Matrix" (with the trigger's call id; Evaluate after
// creation or load does the same with a new one), parses it and fires "success" (new call id)
// before it takes the numbers: a component listening on "success" still reads the previous
// matrix. Output 0 never fires. The text is 25 real numbers (optional sign, digits with an
// optional decimal point, .5 and 1. included, optional exponent), each followed by a comma,
// white space allowed around numbers and commas; the last comma may be left out. After a
// partial parse (fewer than 25 numbers, or a failure in the middle) the matched numbers are
// taken, the entries after them keep their values, and "success" is false.
//
// R2L_GetColourMatrix answers a fresh copy of the parsed matrix at every request, so what a
// downstream "Colour Matrix Set" writes into it lasts until the next request. Saves nothing.
class CInstColourMatrix : public CInstCustom {
public:
    CInstColourMatrix(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    float* R2L_GetColourMatrix(int callId, short i) override;
    bool R2L_GetBoolean(int callId, short i) override { return i == 1 && m_success; }

    // Parses the text into numbers[0 .. count - 1] (numbers past the last match untouched).
    // White space at the end is dropped and a comma added when the text does not end with one.
    // Serialised by the parser's lock; fires nothing.
    static ColourMatrixParse ParseMatrix(const CString& text, float numbers[25]);

    const float* Parsed() const { return m_parsed; }
    bool Success() const { return m_success; }

private:
    void Parse(int textCallId);

    float m_parsed[25];    // the identity at creation
    float m_answered[25];  // the copy handed out at each request
    bool m_success = false;
};

// "Colour Matrix Set": inputs 0 ColourMatrix "Matrix", 1 Int "Row", 2 Int "Col", 3 Float
// "Value"; output 0 ColourMatrix. Every request (with its call id) asks input 0 for a matrix,
// writes the value into element (row, col) of it in place and answers that same matrix; null
// without one. A row or column outside 0 to 4 writes nothing and answers the matrix unchanged.
// Never fires; saves nothing.
class CInstColourMatrixSet : public CInstCustom {
public:
    CInstColourMatrixSet(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    float* R2L_GetColourMatrix(int callId, short i) override;
};
