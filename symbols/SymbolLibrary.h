// The symbol library: the type glyphs and pin prototypes of every connector type and the
// symbol of every component type (ids 1 to 448), built once during static initialisation.
//
// The one library of the program is g_symbolLibrary. It is built on first use (SymbolLibrary()),
// and the library's own translation unit asks for it during static initialisation, so it is
// complete before main() starts whatever the order in which translation units are initialised;
// code that may itself run during static initialisation calls SymbolLibrary() rather than
// naming g_symbolLibrary. After the build nothing changes until the library is destroyed
// after main() returns (components still holding symbols must be gone by then). Every thread
// reads it without a lock.
//
// A library can also be made on its own (tests, the benchmark): its symbols take their pin
// prototypes from it.
#pragma once

#include <array>
#include <memory>

#include "platform/Object.h"
#include "platform/String.h"
#include "symbols/ConnType.h"
#include "symbols/Symbol.h"
#include "symbols/SymbolPin.h"

// Slots of the symbol table (component type ids 0 to 999; most are empty).
constexpr int kSymbolTableSize = 1000;
// One more than the highest id in use (448): the factory makes nothing at or above it.
constexpr int kBuiltSymbolCount = 449;

class CSymbolLibrary : public CObject {
public:
    // Builds glyphs, then pin prototypes, then the catalog; the symbol count becomes 449 last.
    CSymbolLibrary();
    ~CSymbolLibrary() override;
    CSymbolLibrary(const CSymbolLibrary&) = delete;
    CSymbolLibrary& operator=(const CSymbolLibrary&) = delete;

    // The symbol of a component type id, or null when the id is outside 0 to 999 or has none.
    const CSymbol* GetSymbol(int id) const;
    // 0 while building, then 449.
    int GetSymbolCount() const { return m_symbolCount; }

    // The symbol of the module input (output) component that carries a connector type across
    // a module boundary. Takes a name-table index, not a type id: Poly inputs are index 5 and
    // Poly outputs index 6. Null for indices without one.
    const CSymbol* GetModuleInSymbol(int index) const;
    const CSymbol* GetModuleOutSymbol(int index) const;

    // Pin prototypes by type id: null for every id outside 1 to 43 (type 0 has none, and an id
    // from a damaged file never reaches past the table).
    const CSymbolOutPin* GetOutputPrototype(int type) const;
    const CSymbolInPin* GetInputPrototype(int type) const;

    // The glyph stored for a name-table index (1 to 44), or null.
    const CSymbolGlyph* GetTypeGlyph(int index) const;
    // The glyph DrawTypeGlyph draws for a key: the first glyph whose key equals it; null for
    // keys without a glyph (0, 45, ...).
    const CSymbolGlyph* FindTypeGlyph(int key) const;
    // See the free DrawTypeGlyph below.
    void DrawTypeGlyph(gdip::Graphics* graphics, int key, float x, float y, float width, float height) const;

    // Builders of the recurring shapes. Positions in grid squares; "text" is Arial.
    // Converter: bounds (-1, 0, 6, 2), input at (0, 1), output at (4, 1), grey body.
    std::unique_ptr<CSymbol> MakeConverterSymbol(int id, int inType, int outType, const CString& name) const;
    // Data value field: width W = 10 for "Boolean", else 14; bounds (-1, -1, W, 4); input at
    // (0, 1), output at (W - 2, 1); white field and edit area (1, 0, W - 4, 2).
    std::unique_ptr<CSymbol> MakeDataSymbol(int id, const CString& name, int inType, int outType) const;
    // Module pin symbols: the name on a bar coloured by connector type (other types show only
    // the pin). In: bounds (0, 0, 8, 2), output at (7, 1). Out: bounds (-1, 0, 8, 2), input at (0, 1).
    std::unique_ptr<CSymbol> MakeModuleInSymbol(int id, const CString& name, int type) const;
    std::unique_ptr<CSymbol> MakeModuleOutSymbol(int id, const CString& name, int type) const;
    // Two-input operator with no name: bounds (-1, 0, 6, 4), inputs at (0, 1) and (0, 3),
    // output at (4, 2), the disc and the sign of the operator word (or the word as text).
    std::unique_ptr<CSymbol> MakeOperatorSymbol(int id, const CSymbolColour& discColour,
                                                const CSymbolColour& signColour, const CString& word,
                                                int inType, int outType) const;
    // One-input function: bounds (-1, 0, 7, 4), input at (0, 2), output at (5, 2), the name on a bar.
    std::unique_ptr<CSymbol> MakeFunctionSymbol(int id, const CSymbolColour& fillColour,
                                                const CSymbolColour& textColour, const CString& name,
                                                int inType, int outType) const;
    // Shapes an existing symbol as a titled box of the row count and width: name, bounds
    // (-1, 0, w + 2, 2n + 3), grey body, white title bar and the title.
    static void AddTitledBox(int rows, CSymbol& symbol, float width, const CString& title);
    // Input at (0, 2 * row + 3) with the label, and the caption as a grey tab beside it
    // (nothing drawn for an empty caption); answers the pin (null when refused).
    static CSymbolInPin* AddLabelledInput(CSymbol& symbol, int row, int type, float captionWidth,
                                          const CString& caption, const CString& label);

    // The bodies of the builders without their pins, for the catalog (whose pin rows list
    // every pin) and for the builders above.
    static void AddConverterBody(CSymbol& symbol);
    static void AddDataBody(CSymbol& symbol, int id, float width);
    static void AddModulePinBody(CSymbol& symbol, const CString& name, int type);
    // The colour of discs, bars and tabs by connector type id: the colour of the module pin
    // symbols' bars, and of the catalog bodies by the type the symbol produces.
    static CSymbolColour BodyColour(int type);
    // The bar of the module pin symbols: the text on a bar (0, 0, 7, 2) of the colour.
    static void AddPinBar(CSymbol& symbol, const CString& text, const CSymbolColour& colour);
    // The disc of diameter 2 at (1, 1 + dy) and the sign, dy grid squares lower than the
    // operator builder draws it.
    static void AddOperatorBody(CSymbol& symbol, const CSymbolColour& discColour,
                                const CSymbolColour& signColour, const CString& word, float dy = 0);
    static void AddFunctionBody(CSymbol& symbol, const CSymbolColour& fillColour,
                                const CSymbolColour& textColour, const CString& name);

private:
    void BuildGlyphs();
    void BuildPins();
    void BuildSymbols();
    void StoreSymbol(std::unique_ptr<CSymbol> symbol);
    std::unique_ptr<CSymbol> NewSymbol(int id, const CString& name) const;

    // Member order is the order of deletion reversed: symbols go first, then the glyphs, the
    // input prototypes and the output prototypes.
    std::array<std::unique_ptr<CSymbolOutPin>, 100> m_outputPrototypes;  // by type id; 0 empty
    std::array<std::unique_ptr<CSymbolInPin>, 100> m_inputPrototypes;    // by type id; 0 empty
    std::array<std::unique_ptr<CSymbolGlyph>, 100> m_glyphs;             // by name-table index; 0 empty
    std::array<std::unique_ptr<CSymbol>, kSymbolTableSize> m_symbols;    // by component type id
    int m_symbolCount = 0;
};

// The program's library, built on first use (see above).
CSymbolLibrary& SymbolLibrary();
extern CSymbolLibrary& g_symbolLibrary;

// Shorthands on the program's library.
inline const CSymbol* GetSymbol(int id) { return SymbolLibrary().GetSymbol(id); }
inline const CSymbol* GetModuleInSymbol(int index) { return SymbolLibrary().GetModuleInSymbol(index); }
inline const CSymbol* GetModuleOutSymbol(int index) { return SymbolLibrary().GetModuleOutSymbol(index); }
inline const CSymbolInPin* GetInputPrototype(int type) { return SymbolLibrary().GetInputPrototype(type); }
inline const CSymbolOutPin* GetOutputPrototype(int type) { return SymbolLibrary().GetOutputPrototype(type); }

// The fit of a type glyph into a box in pixels: centre (x + width / 2, y + height / 2), scale
// half the smaller side; false (draw nothing) when the scale is not above 0.
bool FitTypeGlyph(float x, float y, float width, float height, double& scale, double& centreX,
                  double& centreY);

// Draws the glyph of a name-table index (FindTypeGlyph) fitted into the box (x, y, width,
// height in pixels): each element's DrawScaled at the fit's scale and centre. Nothing for a
// key without a glyph (0, 45, ...) or an empty box. For the connector-type chooser.
inline void DrawTypeGlyph(gdip::Graphics* graphics, int key, float x, float y, float width, float height)
{
    SymbolLibrary().DrawTypeGlyph(graphics, key, x, y, width, height);
}
