/*
 * Resolves family names to faces, converts em sizes to pixels and keeps text layout settings. A
 * name is tried against the installed faces first and then against kServed, and the FontFamily
 * that results carries the face, weight and symbol marks its metrics come from. A Font holds its
 * own copy of a family and takes over its failure, so an unknown name shows in the status of the
 * font.
 */
#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/graphics/FontInternal.h"

namespace gdip {

namespace {

// Families the stored designs and the system's own drawing name, served by installed
// equivalents (fonts-liberation is metric-compatible with the first four).
struct ServedFamily {
    const char* name;
    const char* face;
    bool heavy;
    bool symbol;
};

const ServedFamily kServed[] = {
    {"Arial", "Liberation Sans", false, false},
    {"Arial Black", "Liberation Sans", true, false},
    {"Courier New", "Liberation Mono", false, false},
    {"Times New Roman", "Liberation Serif", false, false},
    {"Tahoma", "Liberation Sans", false, false},
    {"Microsoft Sans Serif", "Liberation Sans", false, false},
    {"MS Sans Serif", "Liberation Sans", false, false},
    {"Verdana", "DejaVu Sans", false, false},
    {"Marlett", "", false, true},
};

bool SameNoCase(const CString& a, const char* b)
{
    return a.CompareNoCase(b) == 0;
}

}  // namespace

std::vector<CString> InstalledFamilyNames()
{
    static std::once_flag once;
    static std::vector<CString> names;
    // Built once, by whichever thread comes first, and not changed afterwards; callers get a copy.
    std::call_once(once, [] {
        names = InstalledFaces();
        for (const ServedFamily& s : kServed) {
            // Case is ignored, so a served family installed under another spelling is not listed
            // twice.
            bool present = false;
            for (const CString& n : names)
                present |= SameNoCase(n, s.name);
            if (!present)
                names.push_back(s.name);
        }
    });
    return names;
}

int FontCollection::GetFamilyCount() const
{
    return int(InstalledFamilyNames().size());
}

Status FontCollection::GetFamilies(int numSought, FontFamily* families, int* numFound) const
{
    if (!families || !numFound || numSought < 0)
        return InvalidParameter;
    std::vector<CString> names = InstalledFamilyNames();
    // With 10 sought and 3 known, 3 are written and numFound becomes 3.
    int n = std::min(numSought, int(names.size()));
    for (int i = 0; i < n; i++)
        families[i] = FontFamily(names[size_t(i)]);
    *numFound = n;
    return Ok;
}

// ---- FontFamily ----------------------------------------------------------------------

FontFamily::FontFamily() = default;

// The collection argument is ignored: the same lookup runs whatever is passed.
FontFamily::FontFamily(const char* name, const FontCollection*)
{
    if (!name || !*name) {
        m_status = InvalidParameter;
        return;
    }
    CString wanted(name);
    // An installed family answers first, so a machine with the real fonts uses them.
    for (const CString& face : InstalledFaces()) {
        if (SameNoCase(face, wanted)) {
            m_name = face;
            m_face = face;
            m_status = Ok;
            return;
        }
    }
    // With no such face installed, "arial black" becomes "Arial Black", drawn by Liberation Sans
    // with the heavy mark set.
    for (const ServedFamily& s : kServed) {
        if (SameNoCase(wanted, s.name)) {
            m_name = s.name;
            m_face = s.face;
            m_heavy = s.heavy;
            m_symbol = s.symbol;
            m_status = Ok;
            return;
        }
    }
    m_status = FontFamilyNotFound;
}

Status FontFamily::GetFamilyName(CString* name) const
{
    if (!name)
        return InvalidParameter;
    *name = m_name;
    return m_status;
}

namespace {

const WORD kEmUnits = 2048;

// Symbol families use fixed fractions instead of measuring a face; for the others a heavy family
// counts as bold even in regular style.
FaceMetrics MetricsOf(const FontFamily& f, int style)
{
    if (f.IsSymbolFont()) {
        FaceMetrics m;
        m.ascent = 0.8;
        m.descent = 0.2;
        m.lineSpacing = 1.0;
        return m;
    }
    return MetricsOfFace(f.Face(), f.Heavy() || (style & FontStyleBold));
}

}  // namespace

WORD FontFamily::GetEmHeight(int) const
{
    return IsAvailable() ? kEmUnits : 0;
}

// Scales the fraction to design units and rounds: a symbol family gives 0.8 * 2048 = 1638.4, so
// 1638. A failed family gives 0.
WORD FontFamily::GetCellAscent(int style) const
{
    return IsAvailable() ? WORD(std::lround(MetricsOf(*this, style).ascent * kEmUnits)) : 0;
}

WORD FontFamily::GetCellDescent(int style) const
{
    return IsAvailable() ? WORD(std::lround(MetricsOf(*this, style).descent * kEmUnits)) : 0;
}

WORD FontFamily::GetLineSpacing(int style) const
{
    return IsAvailable() ? WORD(std::lround(MetricsOf(*this, style).lineSpacing * kEmUnits)) : 0;
}

// Looked up on the first call and shared from then on, so callers must not delete it.
const FontFamily* FontFamily::GenericSansSerif()
{
    static const FontFamily f("Arial");
    return &f;
}

const FontFamily* FontFamily::GenericSerif()
{
    static const FontFamily f("Times New Roman");
    return &f;
}

const FontFamily* FontFamily::GenericMonospace()
{
    static const FontFamily f("Courier New");
    return &f;
}

// ---- Font ----------------------------------------------------------------------------

namespace {

// Pixels per unit at dpi dots per inch.
double PixelsPerUnit(Unit unit, double dpi)
{
    // At 96 dpi, 12 points are 12 * 96 / 72 = 16 pixels; the units of the default case ignore dpi.
    switch (unit) {
    case UnitPoint: return dpi / 72.0;
    case UnitInch: return dpi;
    case UnitDocument: return dpi / 300.0;
    case UnitMillimeter: return dpi / 25.4;
    default: return 1.0;  // World, Display and Pixel are pixels here
    }
}

}  // namespace

Font::Font(const FontFamily* family, REAL emSize, int style, Unit unit)
{
    if (!family) {
        m_status = InvalidParameter;
        return;
    }
    m_family = *family;
    Init(emSize, style, unit);
}

Font::Font(const char* familyName, REAL emSize, int style, Unit unit, const FontCollection* collection)
    : m_family(familyName, collection)
{
    Init(emSize, style, unit);
}

void Font::Init(REAL emSize, int style, Unit unit)
{
    // Stored ahead of the checks, so the getters report what was asked for even when the font
    // fails.
    m_size = emSize;
    m_style = style;
    m_unit = unit;
    if (!m_family.IsAvailable()) {
        m_status = m_family.GetLastStatus();
        return;
    }
    // The negated comparison refuses NaN along with zero and negative sizes; the unit check relies
    // on the enumeration's order.
    if (!(emSize > 0) || !std::isfinite(emSize) || unit < UnitWorld || unit > UnitMillimeter) {
        m_status = InvalidParameter;
        return;
    }
    m_emPixels = REAL(emSize * PixelsPerUnit(unit, 96.0));
    m_status = Ok;
}

Status Font::GetFamily(FontFamily* family) const
{
    // The family is copied out even from a failed font; the status returned is the font's, not the
    // family's.
    if (!family)
        return InvalidParameter;
    *family = m_family;
    return m_status;
}

REAL Font::GetHeight(const Graphics*) const
{
    return GetHeight(96.0f);
}

REAL Font::GetHeight(REAL dpi) const
{
    if (m_status != Ok)
        return 0;
    // Starts from m_size because m_emPixels is fixed at 96 dpi. 12 points at 192 dpi are 32
    // pixels, which a line spacing of 1.15 makes 36.8.
    double em = m_size * PixelsPerUnit(m_unit, dpi);
    return REAL(em * MetricsOf(m_family, m_style).lineSpacing);
}

// ---- StringFormat --------------------------------------------------------------------

StringFormat::StringFormat(int formatFlags, LANGID) : m_flags(formatFlags) {}

// A null format gives the defaults with no flags; a pending failure of the source is not carried
// over.
StringFormat::StringFormat(const StringFormat* format)
    : m_flags(format ? format->m_flags : 0)
{
    if (format) {
        m_align = format->m_align;
        m_lineAlign = format->m_lineAlign;
        m_trimming = format->m_trimming;
        m_typographic = format->m_typographic;
    }
}

const StringFormat* StringFormat::GenericDefault()
{
    static const StringFormat f;
    return &f;
}

const StringFormat* StringFormat::GenericTypographic()
{
    static const StringFormat f = [] {
        StringFormat t(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
        t.m_trimming = StringTrimmingNone;
        t.m_typographic = true;
        return t;
    }();
    return &f;
}

Status StringFormat::SetAlignment(StringAlignment align)
{
    // A value out of range leaves the old alignment in place. The failure stays recorded through
    // later successful calls until GetLastStatus reads and clears it.
    if (align < StringAlignmentNear || align > StringAlignmentFar) {
        m_lastStatus = InvalidParameter;
        return InvalidParameter;
    }
    m_align = align;
    return Ok;
}

Status StringFormat::SetLineAlignment(StringAlignment align)
{
    if (align < StringAlignmentNear || align > StringAlignmentFar) {
        m_lastStatus = InvalidParameter;
        return InvalidParameter;
    }
    m_lineAlign = align;
    return Ok;
}

}  // namespace gdip
