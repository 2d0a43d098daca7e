// Builds the catalog symbols from the tables of CatalogSymbols.cpp and CatalogPins.cpp.
#include <cstring>

#include "symbols/SymbolCatalog.h"
#include "symbols/SymbolLibrary.h"

namespace {

// Arguments run alpha, red, green, blue; the alpha of 255 makes each of these four colours fully
// opaque.
const CSymbolColour kGrey(255, 96, 96, 96);
const CSymbolColour kWhite(255, 255, 255, 255);
const CSymbolColour kBlack(255, 0, 0, 0);
const CSymbolColour kButtonRed(255, 255, 0, 0);  // the face of the trigger button, the part a user clicks
const char* const kFont = "Arial";

// Pins of one symbol: the rows [first, end) of the pin table.
struct SPinRange {
    // Both pointers point into the pin table, so the range owns nothing; first == end stands for a
    // symbol without pins.
    const SCatalogPin* first;
    const SCatalogPin* end;

    // The symbol's main connector type: its first output's, or its first input's.
    int MainType() const
    {
        // Inputs precede outputs in the table, so the scan walks past the inputs and stops at the
        // first output, whose type wins over theirs.
        for (const SCatalogPin* p = first; p != end; ++p) {
            if (p->side == kOut)
                return p->type;
        }
        // With no output, the first row is an input. An empty range must not be dereferenced, as
        // first may then be one past the end of the table.
        return first != end ? first->type : CT_NONE;
    }
    CSymbolColour MainColour() const { return CSymbolLibrary::BodyColour(MainType()); }
    // Row of the first output, 0 without outputs.
    float FirstOutputY() const
    {
        for (const SCatalogPin* p = first; p != end; ++p) {
            if (p->side == kOut)
                return p->y;
        }
        // Callers subtract 2 from this, so the 0 of a symbol without outputs shifts its body up by
        // 2 squares.
        return 0;
    }
};

// Splits at commas without trimming: "ab,c" gives length 2 and a step of 3 to "c", then length 1
// and a step to the terminator. An empty list adds nothing, "a,,b" adds an empty tag between the
// two, and a trailing comma adds none.
void AddTags(CSymbol& symbol, const char* tags)
{
    const char* p = tags;
    while (*p) {
        const char* comma = std::strchr(p, ',');
        int length = comma ? int(comma - p) : int(std::strlen(p));
        symbol.AddTag(CString(p, length));
        // The comma is skipped only if one was found; after the last tag the extra step would jump
        // over the terminator and the loop would read on past the string.
        p += length + (comma ? 1 : 0);
    }
}

// A grey tab across the body at the middle of the bounds.
void AddCaptionTab(CSymbol& symbol, const SCatalogBounds& b, const char* text)
{
    // The tab is 1.6 squares high, 0.8 on either side of the middle: bounds with y 0 and height 4
    // give a middle of 2 and a tab from 1.2 to 2.8.
    double middle = b.y + b.height / 2.0;
    symbol.AddText(text, kFont, 0.8f, CGridRect{0, middle - 0.8, b.width - 2.0, 1.6}, kGrey, kWhite);
}

// Turns the row's shape into drawing elements. Elements are drawn in the order they are added, so
// within a case the background has to come before what lies on it.
void AddBody(CSymbol& symbol, const SCatalogSymbol& row, const SPinRange& pins)
{
    const SCatalogBounds& b = row.bounds;
    float boxWidth = b.width - 2;
    switch (row.shape) {
    case ECatalogShape::None:
        break;
    case ECatalogShape::TitledBox:
        CSymbolLibrary::AddTitledBox(row.rows, symbol, boxWidth, row.name);
        break;
    case ECatalogShape::ButtonBox:
        CSymbolLibrary::AddTitledBox(row.rows, symbol, boxWidth, row.name);
        // Added after the box so that it is drawn on top of it. It leaves one square free at each
        // side: a box 8 wide gets a face from x 1 to x 7.
        symbol.AddRoundRect(1, 2, boxWidth - 2, 2, kButtonRed);
        break;
    case ECatalogShape::TitleBar:
        symbol.AddRoundRect(0, 0, boxWidth, 1.5f, kWhite);
        symbol.AddText(row.name, kFont, 0.8f, CGridRect{0.5, 0, boxWidth - 1.0, 1.5}, kWhite, kBlack);
        break;
    case ECatalogShape::Operator:
        // The last argument is a vertical shift, not a row: an output on row 2 gives 0, one on row
        // 3 gives 1.
        CSymbolLibrary::AddOperatorBody(symbol, pins.MainColour(), kWhite, row.word,
                                        pins.FirstOutputY() - 2);
        break;
    case ECatalogShape::DiscText: {
        CSymbolColour colour = pins.MainColour();
        // Shifts disc and text together so that both stay centred on the output: for an output at
        // y 3, dy is 1, the disc starts at y 2 and the text box runs from 2.4 to 3.6.
        float dy = pins.FirstOutputY() - 2;
        symbol.AddDisc(1, 1 + dy, 2, colour, 1);
        symbol.AddText(row.word, kFont, 1, CGridRect{1.5, 1.4 + dy, 1.2, 1.2}, colour, kWhite);
        break;
    }
    case ECatalogShape::DiscCaret:
        // Disc and caret have fixed positions here and do not follow the output's row. The two
        // strokes meet at the tip: (1.6, 2.4) to (2, 1.6), then on to (2.4, 2.4).
        symbol.AddDisc(1, 1, 2, pins.MainColour(), 1);
        symbol.AddLine(1.6f, 2.4f, 0.4f, -0.8f, kWhite, 0.2f);
        symbol.AddLine(2.0f, 1.6f, 0.4f, 0.8f, kWhite, 0.2f);
        break;
    case ECatalogShape::DiscStar: {
        float cy = pins.FirstOutputY();
        symbol.AddDisc(1, cy - 1, 2, pins.MainColour(), 1);
        // All four strokes cross at (2, cy). The diagonals span only 0.7 each way because 0.7
        // times the square root of 2 is about 0.99, which matches the length 1 of the upright and
        // level strokes.
        symbol.AddLine(1.5f, cy, 1, 0, kWhite, 0.15f);
        symbol.AddLine(2, cy - 0.5f, 0, 1, kWhite, 0.15f);
        symbol.AddLine(1.65f, cy - 0.35f, 0.7f, 0.7f, kWhite, 0.15f);
        symbol.AddLine(1.65f, cy + 0.35f, 0.7f, -0.7f, kWhite, 0.15f);
        break;
    }
    case ECatalogShape::Function:
        CSymbolLibrary::AddFunctionBody(symbol, pins.MainColour(), kWhite, row.name);
        break;
    case ECatalogShape::Converter:
        CSymbolLibrary::AddConverterBody(symbol);
        break;
    case ECatalogShape::Data:
        // Takes the full bounds width, not boxWidth.
        CSymbolLibrary::AddDataBody(symbol, row.id, b.width);
        break;
    case ECatalogShape::ModuleIn:
    case ECatalogShape::ModuleOut:
        // One call serves both directions, since MainType falls back to the first input when the
        // symbol has no output.
        CSymbolLibrary::AddModulePinBody(symbol, row.name, pins.MainType());
        break;
    case ECatalogShape::PinBox:
        CSymbolLibrary::AddPinBar(symbol, row.word, pins.MainColour());
        break;
    case ECatalogShape::Frame:
        // The left edge is fixed at x 0, but the top follows the bounds, which need not start at y
        // 0.
        symbol.AddRect(0, b.y, b.width - 2, b.height, kGrey, 1);
        break;
    case ECatalogShape::Panel:
        symbol.AddRoundRect(0, b.y, b.width - 2, b.height, kGrey);
        break;
    case ECatalogShape::Caption:
        AddCaptionTab(symbol, b, row.word);
        break;
    case ECatalogShape::StepUp:
        AddCaptionTab(symbol, b, "");
        // Each line starts where the one before ends: (1, 2.5), (2.5, 2.5), (2.5, 1.5), (4, 1.5).
        // The y axis points down, so the negative dy rises. These coordinates are centred on y 2
        // while the tab follows the bounds, so the two line up when the middle of the bounds is y
        // 2.
        symbol.AddLine(1, 2.5f, 1.5f, 0, kWhite, 0.15f);
        symbol.AddLine(2.5f, 2.5f, 0, -1, kWhite, 0.15f);
        symbol.AddLine(2.5f, 1.5f, 1.5f, 0, kWhite, 0.15f);
        break;
    case ECatalogShape::StepDown:
        AddCaptionTab(symbol, b, "");
        // The same path with the two heights swapped: (1, 1.5), (2.5, 1.5), (2.5, 2.5), (4, 2.5).
        symbol.AddLine(1, 1.5f, 1.5f, 0, kWhite, 0.15f);
        symbol.AddLine(2.5f, 1.5f, 0, 1, kWhite, 0.15f);
        symbol.AddLine(2.5f, 2.5f, 1.5f, 0, kWhite, 0.15f);
        break;
    }
}

// Width of the grey tab that names an input of a titled box: grows with the text and stays
// inside the box.
float CaptionWidth(const char* caption, float boxWidth)
{
    // In a box 8 wide, 6 characters give 0.45 * 6 + 1.4 = 4.1, while 20 characters would give 10.4
    // and are held to 7.3. The text itself is not shortened.
    float width = 0.45f * float(std::strlen(caption)) + 1.4f;
    float widest = boxWidth - 0.7f;
    return width < widest ? width : widest;
}

// Adds pins strictly in table order, because stored designs refer to connectors by their index;
// reordering rows or adding outputs in a separate order within a side would reconnect them.
void AddPins(CSymbol& symbol, const SCatalogSymbol& row, const SPinRange& pins)
{
    float boxWidth = row.bounds.width - 2;
    for (const SCatalogPin* p = pins.first; p != pins.end; ++p) {
        if (p->side == kOut) {
            symbol.AddOutput(p->type, p->x, p->y, p->label);
        } else if (p->caption[0]) {
            // Captioned inputs sit at x 0 on the odd rows from 3 of a titled box.
            int boxRow = (int(p->y) - 3) / 2;
            // Rows 3, 5 and 7 become box rows 0, 1 and 2; the division drops the remainder, so row
            // 4 would land on box row 0 as well. The pin's own x is not passed on.
            CSymbolLibrary::AddLabelledInput(symbol, boxRow, p->type, CaptionWidth(p->caption, boxWidth),
                                             p->caption, p->label);
        } else {
            symbol.AddInput(p->type, p->x, p->y, p->label);
        }
    }
}

}  // namespace

// Builds every catalog row in one pass over the three tables (each sorted by id); the
// symbol count is set last, so that nothing reads a half-built catalog as complete.
void CSymbolLibrary::BuildSymbols()
{
    // The pin and area cursors only move forward, which is why all three tables must be sorted by
    // id: a symbol row out of order would find its pins already passed and be built without them.
    const SCatalogPin* pin = kCatalogPins;
    const SCatalogPin* pinsEnd = kCatalogPins + kCatalogPinCount;
    const SCatalogEditArea* area = kCatalogEditAreas;
    const SCatalogEditArea* areasEnd = kCatalogEditAreas + kCatalogEditAreaCount;
    for (int i = 0; i < kCatalogSymbolCount; ++i) {
        const SCatalogSymbol& row = kCatalogSymbols[i];
        // Passes over pins whose id has no symbol row, which would otherwise block the cursor for
        // the symbols after them.
        while (pin != pinsEnd && pin->id < row.id)
            ++pin;
        // Starts empty and grows while the id matches, so a symbol without pins keeps an empty
        // range.
        SPinRange pins{pin, pin};
        while (pins.end != pinsEnd && pins.end->id == row.id)
            ++pins.end;
        pin = pins.end;
        while (area != areasEnd && area->id < row.id)
            ++area;

        // The symbol has to be complete before StoreSymbol, as the pointer is moved away there.
        auto symbol = NewSymbol(row.id, row.name);
        AddBody(*symbol, row, pins);
        symbol->SetBounds(row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height);
        AddTags(*symbol, row.tags);
        AddPins(*symbol, row, pins);
        // Uses the shared cursor itself, so the loop leaves it at the first area of a later id.
        for (; area != areasEnd && area->id == row.id; ++area)
            symbol->AddEditArea(area->area.x, area->area.y, area->area.width, area->area.height);
        StoreSymbol(std::move(symbol));
    }
    m_symbolCount = kBuiltSymbolCount;
}
