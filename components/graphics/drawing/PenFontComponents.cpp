/*
 * Builds pens, fonts and string formats on request from input values, and lists the installed font
 * families. The three drawing objects are rebuilt at each request and owned by their component,
 * which hands out a raw pointer. Triggers on those three build nothing; they are only sent on, and
 * the new settings are read when a receiver next asks.
 */
#include "components/graphics/drawing/PenFontComponents.h"

#include <algorithm>

#include "components/shared/PinAccess.h"
#include "components/shared/TextForms.h"

// ----- Pen -----

CInstPen::CInstPen(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

gdip::Pen* CInstPen::R2L_GetPen(int callId, float scale, short i)
{
    const DWORD* colour = InputColour(this, 0, callId);
    // An input without a colour gives opaque black.
    const DWORD argb = colour ? *colour : 0xFF000000;
    float width = InputFloat(this, 1, callId) * scale;
    // The negated test catches zero, negative and NaN widths alike. At scale 16 such a pen becomes
    // 0.2 * 16 = 3.2 pixels wide.
    if (!(width > 0.0f))
        width = 0.2f * scale;
    const gdip::DashStyle style = DashStyleFromText(InputText(this, 2, callId));
    // Destroys the previous pen, so a pointer from an earlier request must not be used after this
    // one, even if the scale is the same.
    m_pen.reset();
    m_pen = std::make_unique<gdip::Pen>(gdip::Color(argb), width);
    m_pen->SetDashStyle(style);
    return m_pen.get();
}

void CInstPen::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}

// ----- Font -----

CInstFont::CInstFont(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CString CInstFont::CheckFamilyName(const CString& face)
{
    const std::vector<CString> names = gdip::InstalledFamilyNames();
    // The match is on the exact name, and anything not installed falls back to Arial.
    return std::find(names.begin(), names.end(), face) != names.end() ? face : CString("Arial");
}

gdip::Font* CInstFont::R2L_GetFont(int callId, float scale, short i)
{
    const CString text = InputText(this, 0, callId);
    const CString face = text.IsEmpty() ? CString("Arial") : CheckFamilyName(text);
    float size = InputFloat(this, 1, callId) * scale;
    // A size of 1.5 at scale 16 gives 24 pixels; a size that is zero, negative or NaN gives one
    // grid square, here 16 pixels.
    if (!(size > 0.0f))
        size = scale;
    const CString styleText = InputText(this, 2, callId);
    const int style = styleText.IsEmpty() ? 0 : FontStyleFromText(styleText);
    m_font.reset();
    gdip::FontFamily family(face);
    m_font = std::make_unique<gdip::Font>(&family, size, style, gdip::UnitPixel);
    return m_font.get();
}

void CInstFont::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}

// ----- StringFormat -----

CInstStringFormat::CInstStringFormat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

gdip::StringFormat* CInstStringFormat::R2L_GetStringFormat(int callId, short i)
{
    const int flags = FormatFlagsFromText(InputText(this, 0, callId));
    const int horizontal = HorizontalAlignmentFromText(InputText(this, 1, callId));
    const int vertical = VerticalAlignmentFromText(InputText(this, 2, callId));
    // As with the pen and the font, the format handed out before ends here.
    m_format.reset();
    m_format = MakeStringFormat(flags, horizontal, vertical);
    return m_format.get();
}

void CInstStringFormat::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}

// ----- System Fonts -----

CInstSystemFonts::CInstSystemFonts(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    Rebuild();
}

void CInstSystemFonts::Rebuild()
{
    m_names = gdip::InstalledFamilyNames();
}

std::vector<CString>* CInstSystemFonts::R2L_GetStringArray(int callId, short i)
{
    // Points at the live member, so a later Rebuild changes what the receiver sees.
    return &m_names;
}

CString CInstSystemFonts::R2L_GetString(int callId, short i, CInstCustom* context)
{
    if (i != 1)
        return CString();
    // An empty list is fetched again when the text is asked for; the array and count outputs do
    // not do this.
    if (m_names.empty())
        Rebuild();
    CString text;
    // Each name is followed by a line break, the last one too.
    for (const CString& name : m_names)
        text += name + "\r\n";
    return text;
}

int CInstSystemFonts::R2L_GetInt(int callId, short i)
{
    return int(m_names.size());
}

void CInstSystemFonts::L2R_TriggerId(int callId, short i)
{
    // The list is refreshed before the triggers go out, so receivers that read back at once get
    // the new names.
    Rebuild();
    for (int k = 0; k < 3; ++k)
        SendFromOutput(this, k, callId);
}
