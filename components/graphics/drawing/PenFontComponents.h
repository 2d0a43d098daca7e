// The components that make Pens, Fonts and StringFormats for drawing components, and
// "System Fonts", which lists the installed font families.
//
//   "Pen" (214)           Colour "Col", Float "Thk" (grid squares), String "Style"  -> Pen
//   "Font" (215)          String "Face", Float "Size" (grid squares), String "Style" -> Font
//   "StringFormat" (216)  String "Style" (flags), String "Horz", String "Vert"       -> StringFormat
//   "System Fonts" (443)  Trigger "Update" -> StringArray names, String names each ended by
//                         "\r\n", Int count
//
// Pen, Font and StringFormat make a new object for every request, already scaled to pixels
// by the scale (pixels per grid square) the request carries, and delete the one they handed
// out before: what they answer is valid until the same component answers its next request
// of that kind, and consumers never keep or free it. Inputs are read with the request's call
// id; keywords follow TextForms.h. A trigger reaching them goes on through output 0 with the
// caller's call id, so the drawings behind them redraw.
//
// Threads: GUI thread (requests come from drawing; triggers from whatever thread delivers
// them, and these pass them on without state).
#pragma once

#include <memory>
#include <vector>

#include "model/InstCustom.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Pen.h"

// "Pen": colour of input 0 (opaque black without one), width input 1 × scale (0.2 grid
// squares when not above 0), dash style from the whole text of input 2.
class CInstPen : public CInstCustom {
public:
    CInstPen(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    gdip::Pen* R2L_GetPen(int callId, float scale, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    std::unique_ptr<gdip::Pen> m_pen;  // the last answer
};

// "Font": the face of input 0 when it names an installed family exactly (else "Arial"),
// em size input 1 × scale in pixels (one grid square when not above 0), style from input 2.
class CInstFont : public CInstCustom {
public:
    CInstFont(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    gdip::Font* R2L_GetFont(int callId, float scale, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    // The face itself when it equals an installed family's name, letter case included
    // (the families the drawing layer serves, such as "Arial Black", count as installed);
    // else "Arial".
    static CString CheckFamilyName(const CString& face);

private:
    std::unique_ptr<gdip::Font> m_font;  // the last answer
};

// "StringFormat": flags from input 0, horizontal alignment from input 1, vertical from
// input 2.
class CInstStringFormat : public CInstCustom {
public:
    CInstStringFormat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    gdip::StringFormat* R2L_GetStringFormat(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    std::unique_ptr<gdip::StringFormat> m_format;  // the last answer
};

// "System Fonts": the installed family names, the platform's installed families first in
// their collection's order and then the names the drawing layer serves with equivalents.
// The list is built at creation and by every trigger (which then goes on through outputs 0,
// 1 and 2 with its call id). Output 1 rebuilds an empty list before answering; outputs 0 and
// 2 answer the list as it is.
class CInstSystemFonts : public CInstCustom {
public:
    CInstSystemFonts(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    void Rebuild();

    std::vector<CString> m_names;
};
