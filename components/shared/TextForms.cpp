/*
 * Turns keywords and one-line text forms into GDI+ objects, colours and areas. The pen, font and
 * format parsers split their line at commas, hand each part to the matching keyword function and
 * use a default for a part that is absent. Text taken by value is upper-cased or trimmed as a
 * local copy, so the caller's string stays unchanged. Unknown keywords fall back on a default
 * without any error; only MidiEventText reports that it found no match.
 */
#include "components/shared/TextForms.h"

#include <cstdlib>

#include "model/SharedRecords.h"
#include "platform/Numbers.h"

namespace {

bool Has(const CString& upper, const char* keyword)
{
    return upper.Find(keyword) >= 0;
}

// Text that is not a number reads as 0 through atoi, so the parts 300, -5 and x become 255, 0 and
// 0.
int Clamp255(const CString& text)
{
    const int v = std::atoi(text);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

struct NamedColour {
    const char* name;
    DWORD argb;
};

const NamedColour kNamedColours[] = {
    {"BLACK", 0xFF000000}, {"WHITE", 0xFFFFFFFF}, {"RED", 0xFFFF0000},  {"GREEN", 0xFF00FF00},
    {"BLUE", 0xFF0000FF},  {"YELLOW", 0xFFFFFF00}, {"GREY", 0xFF808080},
};

}  // namespace

gdip::DashStyle DashStyleFromText(CString text)
{
    text.MakeUpper();
    // Whole-text comparison keeps DASHDOT from being taken for DASH, so the order of these tests
    // does not matter. A blank left at the end, as in "DASH ", matches nothing and gives a solid
    // line.
    if (text == "1" || text == "DASH")
        return gdip::DashStyleDash;
    if (text == "2" || text == "DOT")
        return gdip::DashStyleDot;
    if (text == "3" || text == "DASHDOT")
        return gdip::DashStyleDashDot;
    if (text == "4" || text == "DASHDOTDOT")
        return gdip::DashStyleDashDotDot;
    return gdip::DashStyleSolid;
}

int FontStyleFromText(CString text)
{
    // A leading number wins over any keyword after it: "2 BOLD" gives 2, italic alone.
    if (const int n = std::atoi(text))
        return n;
    text.MakeUpper();
    // Each flag is a separate bit added at most once, so the sum equals a bitwise or: "Bold
    // Italic" gives 1 + 2 = 3.
    return (Has(text, "BOLD") ? gdip::FontStyleBold : 0) + (Has(text, "ITALIC") ? gdip::FontStyleItalic : 0) +
           (Has(text, "UNDERLINE") ? gdip::FontStyleUnderline : 0) +
           (Has(text, "STRIKE") ? gdip::FontStyleStrikeout : 0);
}

int FormatFlagsFromText(CString text)
{
    if (const int n = std::atoi(text))
        return n;
    text.MakeUpper();
    return (Has(text, "RIGHTTO") ? gdip::StringFormatFlagsDirectionRightToLeft : 0) +
           (Has(text, "VERT") ? gdip::StringFormatFlagsDirectionVertical : 0) +
           (Has(text, "NOWRAP") ? gdip::StringFormatFlagsNoWrap : 0);
}

int HorizontalAlignmentFromText(CString text)
{
    if (const int n = std::atoi(text))
        return n;
    text.MakeUpper();
    // The short stem matches both CENTER and CENTRE, and being tested first it wins over RIGHT or
    // FAR in the same text.
    if (Has(text, "CENT"))
        return gdip::StringAlignmentCenter;
    return Has(text, "RIGHT") || Has(text, "FAR") ? gdip::StringAlignmentFar : gdip::StringAlignmentNear;
}

int VerticalAlignmentFromText(CString text)
{
    if (const int n = std::atoi(text))
        return n;
    text.MakeUpper();
    if (Has(text, "CENT"))
        return gdip::StringAlignmentCenter;
    return Has(text, "BOTT") || Has(text, "DOWN") || Has(text, "FAR") ? gdip::StringAlignmentFar
                                                                         : gdip::StringAlignmentNear;
}

std::unique_ptr<gdip::StringFormat> MakeStringFormat(int flags, int horizontal, int vertical)
{
    auto format = std::make_unique<gdip::StringFormat>(0, 0);
    format->SetFormatFlags(flags);
    format->SetAlignment(gdip::StringAlignment(horizontal));
    format->SetLineAlignment(gdip::StringAlignment(vertical));
    return format;
}

DWORD ParseColourString(CString text)
{
    text.MakeUpper();
    DWORD argb = 0xFFFFFFFF;
    if (text.GetLength() > 0 && text[0] == '(') {
        text.TrimLeft('(');
        text.TrimRight(')');
        CStringArray parts;
        SplitCommaList(text, parts, ':');
        // Any other number of parts leaves opaque white. The casts to DWORD come before the shifts
        // because 255 << 24 does not fit a signed int. "(128:255:0:0)" gives 0x80FF0000.
        if (parts.GetSize() == 4)
            argb = DWORD(Clamp255(parts[0])) << 24 | DWORD(Clamp255(parts[1])) << 16 |
                   DWORD(Clamp255(parts[2])) << 8 | DWORD(Clamp255(parts[3]));
        return argb;
    }
    for (const NamedColour& c : kNamedColours) {
        if (text == c.name)
            return c.argb;
        // The T form keeps the RGB bits and swaps only the alpha: TRED turns 0xFFFF0000 into
        // 0x80FF0000.
        if (text == CString("T") + c.name)
            return (c.argb & 0x00FFFFFF) | 0x80000000;
    }
    return argb;
}

std::unique_ptr<gdip::Pen> ParsePenString(const CString& text, float scale, DWORD& colour)
{
    CStringArray parts;
    SplitCommaList(text, parts);
    // A first part that names no known colour still overwrites the caller's colour, with opaque
    // white.
    if (parts.GetSize() > 0)
        colour = ParseColourString(parts[0]);
    // At a scale of 10 pixels per grid square, a width of 0.5 gives 5 pixels and an absent width
    // gives 2.
    const float width = parts.GetSize() > 1 ? float(std::atof(parts[1])) * scale : 0.2f * scale;
    const gdip::DashStyle style = parts.GetSize() > 2 ? DashStyleFromText(parts[2]) : gdip::DashStyleSolid;
    auto pen = std::make_unique<gdip::Pen>(gdip::Color(colour), width);
    pen->SetDashStyle(style);
    return pen;
}

std::unique_ptr<gdip::Font> ParseFontString(const CString& text, float scale)
{
    CStringArray parts;
    SplitCommaList(text, parts);
    CString face = "Arial";
    float size = 1.0f;
    if (parts.GetSize() >= 2) {
        face = parts[0];
        size = float(std::atof(parts[1]));
    }
    const int style = parts.GetSize() > 2 ? FontStyleFromText(parts[2]) : 0;
    // The size is already in pixels after scaling, hence UnitPixel: "Arial,1.5,BOLD" at scale 10
    // makes a bold font of 15 pixels.
    return std::make_unique<gdip::Font>(face, size * scale, style, gdip::UnitPixel);
}

std::unique_ptr<gdip::StringFormat> ParseTextFormatString(const CString& text)
{
    CStringArray parts;
    SplitCommaList(text, parts);
    const int n = parts.GetSize();
    return MakeStringFormat(n > 0 ? FormatFlagsFromText(parts[0]) : 0,
                            n > 1 ? HorizontalAlignmentFromText(parts[1]) : 0,
                            n > 2 ? VerticalAlignmentFromText(parts[2]) : 0);
}

// ----- the text forms of components that hold a text -----

gdip::RectF ParseAreaString(CString rest)
{
    rest.Trim();
    CString parts[4];
    for (int k = 0; k < 3; ++k) {
        const int comma = rest.Find(',');
        // Without a comma the rest stays whole and later rounds find none either, so it ends up in
        // parts[3]. Surplus commas stay there too: "1,2,3,4,5" leaves "4,5", which reads as 4.
        if (comma < 0)
            continue;
        parts[k] = rest.Left(comma);
        rest = rest.Mid(comma + 1);
    }
    parts[3] = rest;
    return gdip::RectF(float(Atof(parts[0])), float(Atof(parts[1])), float(Atof(parts[2])), float(Atof(parts[3])));
}

bool MidiEventText(int status, int channel, int data1, int data2, CString* text)
{
    // The status must arrive without channel bits: 0x93 matches no case and returns false. Pitch
    // bend prints only data2, so data1 is lost in the text.
    switch (status) {
    case 0x80: *text = FormatString("NOTEOFF note=%d vel=%d ch=%d", data1, data2, channel); return true;
    case 0x90: *text = FormatString("NOTEON note=%d vel=%d ch=%d", data1, data2, channel); return true;
    case 0xB0: *text = FormatString("CC data1=%d data2=%d ch=%d", data1, data2, channel); return true;
    case 0xD0: *text = FormatString("ATOUCH data1=%d data2=%d ch=%d", data1, data2, channel); return true;
    case 0xE0: *text = FormatString("PBEND bend=%d ch=%d", data2, channel); return true;
    default: return false;
    }
}
