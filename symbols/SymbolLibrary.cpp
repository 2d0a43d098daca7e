/*
 * Builds a single shared library of glyphs, pin prototypes and symbols, then answers lookups from
 * its tables with plain pointers that the library keeps owning. Construction runs in a fixed
 * order, because the pins point to glyphs made before them. The Make functions assemble a symbol
 * from bounds, pins and a body in grid squares and return it unstored; StoreSymbol files it under
 * its id. Two numberings are in use: connector type ids for prototypes and colours, and name-table
 * indexes for glyphs and module pin symbols, so callers must pass the right one.
 */
#include "symbols/SymbolLibrary.h"

namespace {

const CSymbolColour kBodyGrey(255, 96, 96, 96);
const CSymbolColour kWhite(255, 255, 255, 255);
const CSymbolColour kBlack(255, 0, 0, 0);
const CSymbolColour kCaptionGrey(255, 128, 128, 128);
// Alpha 0, used as the background of function names so that the coloured bar behind the text stays
// visible.
const CSymbolColour kTransparent(0, 0, 0, 0);
const CSymbolColour kDataGreen(255, 0, 96, 0);
const CSymbolColour kEditRed(255, 96, 0, 0);
const char* const kFont = "Arial";

// The bar colour of the module pin symbols by connector type id; false for the types that
// show only their pin.
bool ModulePinColour(int type, CSymbolColour& colour)
{
    // On false, colour is left untouched, so callers must test the result first. Template and Bus
    // are accepted here but have no case in BodyColour, and so get its default dark grey.
    switch (type) {
    case CT_STRING: case CT_FLOAT: case CT_INT: case CT_TRIGGER: case CT_MIDI: case CT_POLY: case CT_MONO:
    case CT_VIEW: case CT_AREA: case CT_COLOUR: case CT_BITMAP: case CT_POINTER: case CT_TEMPLATE: case CT_BUS:
        colour = CSymbolLibrary::BodyColour(type);
        return true;
    default:
        return false;
    }
}

// Module pin symbols by name-table index (not type id): input symbol id, output symbol id.
struct SModulePinSymbols {
    // Matches the keys of the glyph table, so Poly appears twice, as 5 with only an input symbol
    // and 6 with only an output symbol.
    int index;
    int inId;   // 0: none
    int outId;  // 0: none
};
const SModulePinSymbols kModulePinSymbols[] = {
    {1, 2, 4},       // String
    {2, 3, 5},       // Float
    {3, 91, 92},     // Int
    {4, 73, 74},     // Midi
    {5, 23, 0},      // Poly of inputs
    {6, 0, 24},      // Poly of outputs
    {7, 75, 76},     // Mono
    {8, 60, 61},     // View
    {9, 82, 83},     // Area
    {10, 112, 113},  // Trigger
    {14, 80, 81},    // Colour
    {17, 114, 115},  // Bitmap
    {20, 122, 123},  // Pointer
    {21, 138, 139},  // Template
    {22, 135, 136},  // Bus
};

// Returns null for an index without a row, such as 11, which both callers pass on as "no symbol".
const SModulePinSymbols* FindModulePinSymbols(int index)
{
    for (const SModulePinSymbols& entry : kModulePinSymbols) {
        if (entry.index == index)
            return &entry;
    }
    return nullptr;
}

}  // namespace

CSymbolLibrary& SymbolLibrary()
{
    // Constructed on the first call and shared by later ones, so it exists whenever it is asked
    // for, even during static initialisation.
    static CSymbolLibrary library;
    return library;
}

// Asking here builds the library during static initialisation, before main().
CSymbolLibrary& g_symbolLibrary = SymbolLibrary();

CSymbolLibrary::CSymbolLibrary()
{
    // Must come first: BuildPins reads m_glyphs and would otherwise give the prototypes null
    // glyphs.
    BuildGlyphs();
    BuildPins();
    BuildSymbols();
}

// The members go in reverse order of declaration: symbols, glyphs, then the prototypes.
CSymbolLibrary::~CSymbolLibrary() = default;

// Gives null both for an id outside the table and for an empty slot. The pointer is valid only
// until the symbol is replaced or the library destroyed.
const CSymbol* CSymbolLibrary::GetSymbol(int id) const
{
    if (id < 0 || id >= kSymbolTableSize)
        return nullptr;
    return m_symbols[size_t(id)].get();
}

const CSymbol* CSymbolLibrary::GetModuleInSymbol(int index) const
{
    const SModulePinSymbols* entry = FindModulePinSymbols(index);
    // The test for 0 is needed because 0 is within the range GetSymbol accepts. Index 6 has the
    // row {6, 0, 24}, so it gives null here and symbol 24 in GetModuleOutSymbol.
    return entry && entry->inId ? GetSymbol(entry->inId) : nullptr;
}

const CSymbol* CSymbolLibrary::GetModuleOutSymbol(int index) const
{
    const SModulePinSymbols* entry = FindModulePinSymbols(index);
    return entry && entry->outId ? GetSymbol(entry->outId) : nullptr;
}

const CSymbolOutPin* CSymbolLibrary::GetOutputPrototype(int type) const
{
    // The check comes before the array access, so an undefined type id gives null and is never
    // used as a subscript.
    if (!IsDefinedConnType(type))
        return nullptr;
    return m_outputPrototypes[size_t(type)].get();
}

const CSymbolInPin* CSymbolLibrary::GetInputPrototype(int type) const
{
    if (!IsDefinedConnType(type))
        return nullptr;
    return m_inputPrototypes[size_t(type)].get();
}

const CSymbolGlyph* CSymbolLibrary::GetTypeGlyph(int index) const
{
    // Takes a slot number, starting at 1 because no glyph is built for 0.
    if (index < 1 || index >= kConnTypeNameCount)
        return nullptr;
    return m_glyphs[size_t(index)].get();
}

const CSymbolGlyph* CSymbolLibrary::FindTypeGlyph(int key) const
{
    // Compares the glyph's own key, so an arbitrary key is acceptable and an unknown one gives
    // null. Empty slots, such as 0, are skipped.
    for (int i = 0; i < kConnTypeNameCount; ++i) {
        const CSymbolGlyph* glyph = m_glyphs[size_t(i)].get();
        if (glyph && glyph->GetKey() == key)
            return glyph;
    }
    return nullptr;
}

bool FitTypeGlyph(float x, float y, float width, float height, double& scale, double& centreX,
                  double& centreY)
{
    centreX = x + width / 2.0;
    centreY = y + height / 2.0;
    // Half the shorter side, as a glyph reaches about one square from its centre. An area of 40 by
    // 20 at (10, 10) gives centre (30, 20) and scale 10, so the 1.8 disc comes out 18 across.
    scale = (width < height ? width : height) / 2.0;
    return scale > 0;
}

void CSymbolLibrary::DrawTypeGlyph(gdip::Graphics* graphics, int key, float x, float y, float width,
                                   float height) const
{
    const CSymbolGlyph* glyph = FindTypeGlyph(key);
    double scale, centreX, centreY;
    // FitTypeGlyph sets the three uninitialised values and is reached only if the first two tests
    // pass. An area without positive width and height draws nothing.
    if (!glyph || !graphics || !FitTypeGlyph(x, y, width, height, scale, centreX, centreY))
        return;
    for (int i = 0; i < glyph->GetElementCount(); ++i)
        glyph->GetElement(i)->DrawScaled(graphics, scale, centreX, centreY);
}

void CSymbolLibrary::BuildPins()
{
    for (int type = 1; type <= kLastConnType; ++type) {
        EConnType t = EConnType(type);
        // Prototypes are stored by type id but glyphs by name-table index, so the id has to be
        // converted before m_glyphs is read.
        int index = ConnTypeIdToIndex(type);
        // Poly has two glyphs: outputs take the one keyed 6, inputs the one keyed 5.
        int outputGlyph = type == CT_POLY ? 6 : index;
        int inputGlyph = type == CT_POLY ? 5 : index;
        // The pin gets a plain pointer, and the glyph stays owned by m_glyphs. Position (0, 0) and
        // the empty label are neutral values for a prototype.
        m_outputPrototypes[size_t(type)] =
            std::make_unique<CSymbolOutPin>(t, 0.0, 0.0, CString(), m_glyphs[size_t(outputGlyph)].get());
        m_inputPrototypes[size_t(type)] =
            std::make_unique<CSymbolInPin>(t, 0.0, 0.0, CString(), m_glyphs[size_t(inputGlyph)].get());
    }
}

// Gives the new symbol its link to this library, its id and its name. Bounds, pins and body are
// left to the caller, and the symbol is not in the table until StoreSymbol is called.
std::unique_ptr<CSymbol> CSymbolLibrary::NewSymbol(int id, const CString& name) const
{
    auto symbol = std::make_unique<CSymbol>(this);
    symbol->SetId(id);
    symbol->SetName(name);
    return symbol;
}

void CSymbolLibrary::StoreSymbol(std::unique_ptr<CSymbol> symbol)
{
    // A symbol with an id outside the table is destroyed when this function returns. Storing a
    // second one under the same id destroys the first, along with any use of pointers to it.
    int id = symbol->GetId();
    if (id >= 0 && id < kSymbolTableSize)
        m_symbols[size_t(id)] = std::move(symbol);
}

// ---- Builders ----

void CSymbolLibrary::AddConverterBody(CSymbol& symbol)
{
    symbol.AddRoundRect(0, 0.4f, 4, 1.2f, kBodyGrey);
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeConverterSymbol(int id, int inType, int outType,
                                                             const CString& name) const
{
    auto symbol = NewSymbol(id, name);
    // Spans x from -1 to 5, leaving one square beyond each pin, at 0 and 4. The body is centred on
    // y = 1, the row of both pins.
    symbol->SetBounds(-1, 0, 6, 2);
    AddConverterBody(*symbol);
    symbol->AddInput(inType, 0, 1);
    symbol->AddOutput(outType, 4, 1);
    return symbol;
}

CSymbolColour CSymbolLibrary::BodyColour(int type)
{
    switch (type) {
    case CT_STRING: case CT_FLOAT: case CT_INT: case CT_TRIGGER: case CT_BOOLEAN: case CT_CODE:
    case CT_FLOATARRAY: case CT_INTARRAY: case CT_STRINGARRAY: case CT_PRESET: case CT_DATABASE:
    case CT_RECORDSET:
        return kDataGreen;
    case CT_MIDI: case CT_VOICES:
        return kEditRed;
    case CT_MONO: case CT_MONO4: case CT_MONOBOOLEAN: case CT_MONOINT:
        return CSymbolColour(255, 64, 64, 128);
    case CT_VIEW: case CT_AREA: case CT_GRAPH: case CT_MOUSE: case CT_COLOUR: case CT_PEN:
    case CT_BITMAP: case CT_FONT: case CT_STRINGFORMAT: case CT_POINTER: case CT_POINTARRAY:
    case CT_BITMAPARRAY: case CT_COLOURMATRIX:
        return CSymbolColour(255, 96, 96, 0);
    case CT_POLY: case CT_FRAME: case CT_POLYBOOLEAN: case CT_POLYINT: case CT_STREAM:
        return kBodyGrey;
    // Also catches ids that are not connector types, so a colour is returned for whatever is
    // passed.
    default:
        return CSymbolColour(255, 64, 64, 64);
    }
}

void CSymbolLibrary::AddDataBody(CSymbol& symbol, int id, float width)
{
    switch (id) {
    case 11: case 29: case 88: case 406:
        // For width 14 this frame spans 0 to 12 across and -0.4 to 2.4 down. The white field added
        // after it covers 1 to 11 and 0 to 2, so a coloured border is left around it. Other ids
        // get the field alone.
        symbol.AddRect(0, -0.4f, width - 2, 2.8f, kDataGreen, 1);
        break;
    case 117: case 118: case 119:
        symbol.AddRect(0, -0.4f, width - 2, 2.8f, kEditRed, 1);
        break;
    default:
        break;
    }
    symbol.AddRect(1, 0, width - 4, 2, kWhite, 1);
    // Same rectangle as the white field, so the two must be changed together.
    symbol.AddEditArea(1, 0, width - 4, 2);
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeDataSymbol(int id, const CString& name, int inType,
                                                        int outType) const
{
    // The width depends on the exact name, so renaming the symbol would change its size. The
    // output then sits at x = 12, or 8 for the narrow form, one square inside the right bound.
    float width = name == "Boolean" ? 10.0f : 14.0f;
    auto symbol = NewSymbol(id, name);
    symbol->SetBounds(-1, -1, width, 4);
    symbol->AddInput(inType, 0, 1);
    symbol->AddOutput(outType, width - 2, 1);
    AddDataBody(*symbol, id, width);
    return symbol;
}

void CSymbolLibrary::AddTitledBox(int rows, CSymbol& symbol, float width, const CString& title)
{
    // Two squares for each row plus 3 for the title and margins. Two rows give 7, with the pins of
    // AddLabelledInput at y = 3 and 5. Rows count from 0 there.
    float height = float(2 * rows + 3);
    symbol.SetName(title);
    symbol.SetBounds(-1, 0, width + 2, height);
    symbol.AddRoundRect(0, 0, width, height, kBodyGrey);
    symbol.AddRoundRect(0, 0, width, 1.5f, kWhite);
    symbol.AddText(title, kFont, 0.8f, CGridRect{0.5, 0, width - 1.0, 1.5}, kWhite, kBlack);
}

CSymbolInPin* CSymbolLibrary::AddLabelledInput(CSymbol& symbol, int row, int type, float captionWidth,
                                               const CString& caption, const CString& label)
{
    // The pin is added even when the caption is empty. The caption box starts at 2 * row + 2.2 and
    // is 1.6 high, so it is centred on the pin: for row 1, from 4.2 to 5.8 around y = 5.
    CSymbolInPin* pin = symbol.AddInput(type, 0, float(2 * row + 3), label);
    if (!caption.IsEmpty()) {
        symbol.AddText(caption, kFont, 0.8f, CGridRect{0.7, 2.0 * row + 2.2, captionWidth, 1.6},
                       kCaptionGrey, kWhite);
    }
    return pin;
}

void CSymbolLibrary::AddModulePinBody(CSymbol& symbol, const CString& name, int type)
{
    CSymbolColour colour;
    // A type without a bar colour gets no name text either, just the pin added by the caller.
    if (ModulePinColour(type, colour))
        AddPinBar(symbol, name, colour);
}

void CSymbolLibrary::AddPinBar(CSymbol& symbol, const CString& text, const CSymbolColour& colour)
{
    symbol.AddRect(0, 0, 7, 2, colour, 1);
    symbol.AddText(text, kFont, 1.2f, CGridRect{0.2, 0.2, 6, 1.6}, colour, kWhite);
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleInSymbol(int id, const CString& name, int type) const
{
    auto symbol = NewSymbol(id, name);
    symbol->SetBounds(0, 0, 8, 2);
    AddModulePinBody(*symbol, name, type);
    // The symbol for a module input carries an output pin, and MakeModuleOutSymbol an input pin.
    // The bounds extend one square past the pin: to 8 here, from -1 there.
    symbol->AddOutput(type, 7, 1);
    return symbol;
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleOutSymbol(int id, const CString& name, int type) const
{
    auto symbol = NewSymbol(id, name);
    symbol->SetBounds(-1, 0, 8, 2);
    AddModulePinBody(*symbol, name, type);
    symbol->AddInput(type, 0, 1);
    return symbol;
}

void CSymbolLibrary::AddOperatorBody(CSymbol& symbol, const CSymbolColour& discColour,
                                     const CSymbolColour& signColour, const CString& word, float dy)
{
    // The disc is 2 across with its corner at (1, 1 + dy), which puts its centre at (2, 2 + dy).
    // The signs below are laid out around that point, and dy moves the whole drawing.
    symbol.AddDisc(1, 1 + dy, 2, discColour, 1);
    // Lines as (x, y, dx, dy, pen width) around the disc centre (2, 2 + dy).
    auto line = [&](float x, float y, float ldx, float ldy, float width) {
        symbol.AddLine(x, y + dy, ldx, ldy, signColour, width);
    };
    // Words are compared exactly, including case; one that matches no branch is written as text on
    // the disc.
    if (word == "Add") {
        line(1.6f, 2, 0.8f, 0, 0.2f);
        line(2, 1.6f, 0, 0.8f, 0.2f);
    } else if (word == "Sub") {
        line(1.6f, 2, 0.8f, 0, 0.2f);
    } else if (word == "Div") {
        line(1.6f, 2.4f, 0.8f, -0.8f, 0.2f);
    } else if (word == "Mult") {
        line(1.6f, 1.6f, 0.8f, 0.8f, 0.2f);
        line(1.6f, 2.4f, 0.8f, -0.8f, 0.2f);
    } else if (word == "Mod") {
        line(1.6f, 2.4f, 0.8f, -0.8f, 0.2f);
        symbol.AddDisc(1.5f, 1.5f + dy, 0.3f, signColour, 1);
        symbol.AddDisc(2.2f, 2.2f + dy, 0.3f, signColour, 1);
    } else if (word == "<" || word == "<=") {
        line(1.8f, 2, 0.4f, -0.3f, 0.1f);
        line(1.8f, 2, 0.4f, 0.3f, 0.1f);
        // Adds a line parallel to the lower arm and 0.25 below it. The arms meet at (1.8, 2) and
        // end at (2.2, 1.7) and (2.2, 2.3).
        if (word == "<=")
            line(1.75f, 2.25f, 0.4f, 0.3f, 0.1f);
    } else if (word == ">" || word == ">=") {
        line(1.8f, 1.7f, 0.4f, 0.3f, 0.1f);
        line(1.8f, 2.3f, 0.4f, -0.3f, 0.1f);
        if (word == ">=")
            line(1.85f, 2.55f, 0.4f, -0.3f, 0.1f);
    } else if (word == "Or") {
        line(1.8f, 1.6f, 0, 0.8f, 0.2f);
        line(2.2f, 1.6f, 0, 0.8f, 0.2f);
    } else {
        symbol.AddText(word, kFont, 1, CGridRect{1.5, 1.4 + dy, 1.2, 1.2}, discColour, signColour);
    }
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeOperatorSymbol(int id, const CSymbolColour& discColour,
                                                            const CSymbolColour& signColour,
                                                            const CString& word, int inType,
                                                            int outType) const
{
    // The name stays empty; the word only chooses the sign. The output at y = 2 lies midway
    // between the inputs at 1 and 3, level with the disc centre when dy is 0.
    auto symbol = NewSymbol(id, CString());
    symbol->SetBounds(-1, 0, 6, 4);
    symbol->AddInput(inType, 0, 1);
    symbol->AddInput(inType, 0, 3);
    symbol->AddOutput(outType, 4, 2);
    AddOperatorBody(*symbol, discColour, signColour, word);
    return symbol;
}

void CSymbolLibrary::AddFunctionBody(CSymbol& symbol, const CSymbolColour& fillColour,
                                     const CSymbolColour& textColour, const CString& name)
{
    // Five squares wide, matching the pins that MakeFunctionSymbol puts at x = 0 and 5. Changing
    // the width means moving the output pin and the bounds too.
    symbol.AddRect(0, 1, 5, 1.6f, fillColour, 1);
    symbol.AddText(name, kFont, 0.8f, CGridRect{0, 1.25, 5, 1}, kTransparent, textColour);
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeFunctionSymbol(int id, const CSymbolColour& fillColour,
                                                            const CSymbolColour& textColour,
                                                            const CString& name, int inType,
                                                            int outType) const
{
    auto symbol = NewSymbol(id, name);
    symbol->SetBounds(-1, 0, 7, 4);
    symbol->AddInput(inType, 0, 2);
    symbol->AddOutput(outType, 5, 2);
    AddFunctionBody(*symbol, fillColour, textColour, name);
    return symbol;
}
