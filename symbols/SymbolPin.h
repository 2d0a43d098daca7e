// Pins and type glyphs.
//
// A pin is one typed, labelled connector place of a symbol; the library also keeps one input
// and one output pin per connector type as prototypes (position 0, 0, empty label), which a
// connector points at after its type has changed. A glyph is the small picture drawn at every
// connector of a type, with the colour that links of that type are drawn in.
//
// Pins and glyphs are made while the library is built and only read afterwards; connectors
// and symbols refer to them and never delete them.
#pragma once

#include <vector>

#include "platform/Object.h"
#include "platform/String.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolElement.h"

// The glyph of one name-table index (1 to 44; Poly has two, keyed 5 for inputs and 6 for
// outputs). Its elements are placed in grid squares around the pin point.
class CSymbolGlyph : public CObject {
public:
    CSymbolGlyph(int key, const CSymbolColour& linkColour) : m_key(key), m_linkColour(linkColour) {}

    // The name-table index the glyph was built for.
    int GetKey() const { return m_key; }
    // The colour links of this type are drawn in.
    const CSymbolColour& GetLinkColour() const { return m_linkColour; }
    int GetElementCount() const { return int(m_elements.size()); }
    // Null for an index outside the list.
    const CSymbolElement* GetElement(int i) const;

    void AddElement(CSymbolElementPtr element) { m_elements.push_back(std::move(element)); }

private:
    int m_key;
    std::vector<CSymbolElementPtr> m_elements;
    CSymbolColour m_linkColour;
};

// What input and output pins share. Position in grid squares relative to the component origin.
class CSymbolPin : public CObject {
public:
    // The pin's glyph, each element's Draw in list order at the connector's absolute position
    // (x, y in grid squares; the pin's own position is not added: the connector has done
    // that); zoom is pixels per grid square. Nothing without a glyph or a graphics.
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const;
    // The same with each element's DrawShadow; x, y are the connector's position in whole
    // grid squares.
    void DrawShadow(gdip::Graphics* graphics, float zoom, int x, int y) const;

    EConnType GetType() const { return m_type; }
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    // The default label of connectors made from this pin.
    const CString& GetLabel() const { return m_label; }
    const CSymbolGlyph* GetGlyph() const { return m_pGlyph; }

    // Offset of a connector made from this pin, in whole grid squares from the component:
    // origin + position, truncated toward zero (a pin at 2.7 gives 2, at -0.5 gives 0).
    int GetOffsetX(int originX = 0) const { return int(originX + m_x); }
    int GetOffsetY(int originY = 0) const { return int(originY + m_y); }

    // The link colour of the pin's glyph; false (channels untouched) without a glyph.
    bool GetPinGlyph(int& alpha, int& red, int& green, int& blue) const;

protected:
    CSymbolPin(EConnType type, double x, double y, const CString& label, const CSymbolGlyph* glyph)
        : m_type(type), m_x(x), m_y(y), m_label(label), m_pGlyph(glyph) {}

private:
    EConnType m_type;
    double m_x;
    double m_y;
    CString m_label;
    const CSymbolGlyph* m_pGlyph;  // not owned
};

// Two classes with one content, so that a connector of each direction holds its own kind.
class CSymbolInPin final : public CSymbolPin {
public:
    CSymbolInPin(EConnType type, double x, double y, const CString& label, const CSymbolGlyph* glyph)
        : CSymbolPin(type, x, y, label, glyph) {}
};

class CSymbolOutPin final : public CSymbolPin {
public:
    CSymbolOutPin(EConnType type, double x, double y, const CString& label, const CSymbolGlyph* glyph)
        : CSymbolPin(type, x, y, label, glyph) {}
};
