// The symbol catalog as data: one row per component type id that has a symbol, one row per
// pin, and the few explicit edit areas. Read by SymbolCatalog.cpp while the library is built.
//
// The rows are the system's record of every component type's name, tags, bounds and pins:
// stored designs name components by type id and connectors by index in these pin lists, and
// connectors are known by these labels, so none of it may change.
#pragma once

#include "platform/Types.h"
#include "symbols/ConnType.h"

// How the body of a symbol is drawn (its pins always come from the pin rows).
enum class ECatalogShape : BYTE {
    None,       // nothing drawn (the component draws itself)
    TitledBox,  // AddTitledBox with `rows` rows; the box width is the bounds width - 2
    ButtonBox,  // a titled box with a button face (the trigger button)
    TitleBar,   // the title bar and title of a titled box of width bounds - 2, without body
    Operator,   // the operator disc with the sign of `word` (or `word` as text), centred on
                // the first output's row
    DiscText,   // the operator disc with `word` as text, whatever the word
    DiscCaret,  // the operator disc with a caret (power)
    DiscStar,   // the operator disc with a star of four lines
    Function,   // MakeFunctionSymbol's body: the name on a bar
    Converter,  // MakeConverterSymbol's body
    Data,       // MakeDataSymbol's body: frame, value field and edit area
    ModuleIn,   // MakeModuleInSymbol's body: the name on a bar coloured by pin type
    ModuleOut,  // MakeModuleOutSymbol's body
    PinBox,     // a bar coloured by pin type with `word`, as the module pin symbols
    Frame,      // a plain rectangle (the Module)
    Panel,      // a rounded rectangle over the bounds (displays, editors)
    Caption,    // `word` on a grey tab across the body
    StepUp,     // an empty tab with a rising step of three lines
    StepDown,   // an empty tab with a falling step of three lines
};

struct SCatalogBounds {
    float x, y, width, height;  // grid squares, relative to the component position
};

struct SCatalogSymbol {
    short id;
    const char* name;
    const char* tags;  // comma-separated, in the order they are added; "" for none
    SCatalogBounds bounds;
    ECatalogShape shape;
    BYTE rows;         // TitledBox and ButtonBox
    const char* word;  // Operator, DiscText, PinBox and Caption
};

enum ECatalogSide : BYTE { kIn, kOut };

// Pins in symbol order, inputs before outputs, each list in connector order.
struct SCatalogPin {
    short id;
    ECatalogSide side;
    EConnType type;
    float x, y;           // grid squares, relative to the component position
    const char* label;    // stored label, the connector's default label
    const char* caption;  // text drawn beside an input of a titled box (AddLabelledInput); "" none
};

struct SCatalogEditArea {
    short id;
    SCatalogBounds area;
};

extern const SCatalogSymbol kCatalogSymbols[];
extern const int kCatalogSymbolCount;
extern const SCatalogPin kCatalogPins[];
extern const int kCatalogPinCount;
extern const SCatalogEditArea kCatalogEditAreas[];
extern const int kCatalogEditAreaCount;
