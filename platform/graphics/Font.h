// Fonts and string formats of the drawing model.
//
// Families are looked up among the installed fonts without regard to letter case. The
// families the stored designs name are served by installed equivalents: "Arial" and
// "Tahoma" by Liberation Sans, "Arial Black" by its bold weight, "Courier New" by
// Liberation Mono, "Times New Roman" by Liberation Serif; "Marlett" (the arrows and
// window-button glyphs of the system's symbol font) is drawn by the model itself.
// A family that is neither installed nor served is a creation failure
// (FontFamilyNotFound); text drawn with such a font fails without drawing.
//
// Sizes are em heights; points are converted at 96 dots per inch.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/graphics/GdipTypes.h"

namespace gdip {

class Graphics;
class FontFamily;

class FontCollection {
public:
    virtual ~FontCollection() = default;
    int GetFamilyCount() const;
    // Fills up to numSought families in the collection's order.
    Status GetFamilies(int numSought, FontFamily* families, int* numFound) const;
};

// The installed families in fontconfig's order (sorted by name, so stable from run to run),
// followed by the served names that are not installed themselves, each once, in a fixed
// order.
class InstalledFontCollection : public FontCollection {};

// The family names of the installed collection (what InstalledFontCollection lists).
std::vector<CString> InstalledFamilyNames();

class FontFamily {
public:
    FontFamily();
    explicit FontFamily(const char* name, const FontCollection* collection = nullptr);

    // The name as the collection spells it ("Arial" for any spelling of a served name).
    Status GetFamilyName(CString* name) const;
    CString GetFamilyName() const { return m_name; }
    bool IsAvailable() const { return m_status == Ok; }
    bool IsStyleAvailable(int style) const { return IsAvailable(); }
    Status GetLastStatus() const { return m_status; }

    // Metrics in design units of an em of GetEmHeight units.
    WORD GetEmHeight(int style) const;
    WORD GetCellAscent(int style) const;
    WORD GetCellDescent(int style) const;
    WORD GetLineSpacing(int style) const;

    static const FontFamily* GenericSansSerif();
    static const FontFamily* GenericSerif();
    static const FontFamily* GenericMonospace();

    // For the renderer: the installed family that draws it, whether the family asks for a
    // heavier weight than its style says, and whether the model draws it (Marlett).
    const CString& Face() const { return m_face; }
    bool Heavy() const { return m_heavy; }
    bool IsSymbolFont() const { return m_symbol; }

private:
    CString m_name;
    CString m_face;
    bool m_heavy = false;
    bool m_symbol = false;
    Status m_status = FontFamilyNotFound;
};

class Font {
public:
    Font(const FontFamily* family, REAL emSize, int style = FontStyleRegular, Unit unit = UnitPoint);
    Font(const char* familyName, REAL emSize, int style = FontStyleRegular, Unit unit = UnitPoint,
         const FontCollection* collection = nullptr);
    Font* Clone() const { return new Font(*this); }

    Status GetFamily(FontFamily* family) const;
    int GetStyle() const { return m_style; }
    REAL GetSize() const { return m_size; }
    Unit GetUnit() const { return m_unit; }
    // Line spacing in pixels (the Graphics is accepted for the callers' sake; 96 dpi).
    REAL GetHeight(const Graphics* graphics) const;
    REAL GetHeight(REAL dpi) const;
    bool IsAvailable() const { return m_status == Ok; }
    Status GetLastStatus() const { return m_status; }

    // Em height in pixels (world units for UnitWorld).
    REAL EmPixels() const { return m_emPixels; }
    const FontFamily& Family() const { return m_family; }

private:
    void Init(REAL emSize, int style, Unit unit);

    FontFamily m_family;
    REAL m_size = 0;
    REAL m_emPixels = 0;
    int m_style = 0;
    Unit m_unit = UnitPoint;
    Status m_status = Ok;
};

class StringFormat {
public:
    explicit StringFormat(int formatFlags = 0, LANGID language = 0);
    explicit StringFormat(const StringFormat* format);
    StringFormat* Clone() const { return new StringFormat(this); }

    // The default format and the typographic one (no padding beside the text, no
    // clipping, whole lines only, no trimming).
    static const StringFormat* GenericDefault();
    static const StringFormat* GenericTypographic();

    Status SetFormatFlags(int flags) { m_flags = flags; return Ok; }
    int GetFormatFlags() const { return m_flags; }
    Status SetAlignment(StringAlignment align);
    StringAlignment GetAlignment() const { return m_align; }
    Status SetLineAlignment(StringAlignment align);
    StringAlignment GetLineAlignment() const { return m_lineAlign; }
    Status SetTrimming(StringTrimming trimming) { m_trimming = trimming; return Ok; }
    StringTrimming GetTrimming() const { return m_trimming; }
    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

    bool IsTypographic() const { return m_typographic; }

private:
    int m_flags;
    StringAlignment m_align = StringAlignmentNear;
    StringAlignment m_lineAlign = StringAlignmentNear;
    StringTrimming m_trimming = StringTrimmingCharacter;
    bool m_typographic = false;
    Status m_lastStatus = Ok;
};

}  // namespace gdip
