// The table behind the component factory (CInstModule::CreateInst): one row per component type
// id 0 to 448, in id order, naming the class each id makes, the family that supplies it, the
// row's parameter and where the schematic editor admits it. The ids have names in
// model/factory/TypeIds.h.
//
// The model knows no component class. Each family (the model's own, the runtime's device
// components, components/stream, components/graphics, components/data) supplies the makers of
// its rows from its own folder: a family's install function (InstallModelMakers,
// InstallStreamMakers, ...) hands its makers to InstallFactoryMakers, once at start-up from
// the application (and from the tests' fixtures). A row without a class name is an id that
// never makes a component. A row whose family installed no maker is an id whose class is not
// built, or not linked into this program: the factory answers none for it, which every caller
// handles. A component class joins the factory through its family's makers file only:
//
//   MakePlain<C>       the constructor (engine, parent, symbol, x, y); the usual case
//   MakeVarForm<C>     the same, then C::SetVarFlag(true) when the row's parameter is 1
//                      (the Var forms of the String, Float and Int components)
//   MakeWithMode<C>    the same, then C::SetMode(parameter) when the parameter is not 0
//                      (the source mode of the Code component)
//   MakeRegistered<C>  the constructor with a sixth argument, the register flag, true when
//                      the parameter is 1 (the Module GUI joins its parent's GUI list)
//
// The module pins take the row's parameter as their connector type; their maker asks the module
// CreateInst was invoked on to add the pin (CInstModule::AddInputPin / AddOutputPin with the
// parameter, the symbol and the position), which also makes the module's outer connector.
//
// The factory itself applies, before any maker runs, the Selector's second id (444 is made and
// saved as 137), the range and symbol checks and the single-per-engine device test.
//
// Threads: the table is constant; makers are installed and read on the GUI thread (the
// factory's only thread), installed before the first document is read.
#pragma once

#include <new>

#include "platform/Types.h"

class CInstCustom;
class CInstModule;
class CSymbol;
class CSynth;

// Rows of the table: ids 0 to 448 (row 0 makes nothing).
constexpr int kFactoryRows = 449;

// What a maker gets: the factory's arguments, the symbol of the id and the row's parameter.
struct SFactoryArgs {
    CSynth* engine;        // the engine of the parent's tree, or null
    CInstCustom* parent;   // the module that will hold the component (a CInstModule)
    CInstModule* module;   // the module CreateInst was invoked on (pins are added to it)
    const CSymbol* symbol; // the symbol of the (remapped) id; never null
    BYTE x;                // grid squares
    BYTE y;
    int param;             // the row's parameter
};

// Makes the component of one row, or answers null (allocation failed, or a pin refused).
typedef CInstCustom* (*FactoryMaker)(const SFactoryArgs& args);

// The folder that holds the classes of a row.
enum EFactoryFamily : BYTE {
    kFamilyNone = 0,   // the id makes nothing
    kFamilyModel,      // model/
    kFamilyRuntime,    // runtime/ (the device components)
    kFamilyStream,     // components/stream/
    kFamilyGraphics,   // components/graphics/
    kFamilyData,       // components/data/
};

// Where the schematic editor lets the user add a component of the row
// (CSchematicModifier::CanAddComponentType reads this column).
enum EAdmission : BYTE {
    kAdmitAny = 0,          // any number, in any module
    kAdmitInSubModule,      // module pins, the Module Wireless Output: inside a sub-module only
    kAdmitOnePerEngine,     // devices: while the engine holds none of the kind (the XMIDI In: nor
                            // the PC keyboard's MIDI In)
    kAdmitOnePerSubModule,  // module services (Module GUI, Properties GUI, Tooltip Help, preset
                            // managers, ...): inside a sub-module that holds none of the kind; a
                            // Module GUI or Properties GUI the module made itself (auto link)
                            // does not count
};

struct SFactoryRow {
    short typeId;
    const char* className;  // null: the id never makes a component
    EFactoryFamily family;
    int param;              // connector type of a module pin, source mode of the Code component,
                            // 1 for the Var forms and the registering Module GUI; else 0
    EAdmission admission = kAdmitAny;  // rows leave it out where the component goes anywhere
};

// The row of a type id, or null outside 0 to kFactoryRows - 1.
const SFactoryRow* GetFactoryRow(int typeId);

// One row of a family's makers table: the id, the class its row names (checked), the maker,
// and the class's identity: the name and description its components answer (CInstCustom's
// GetName and GetDescription read them from the installed row; null answers empty). Rows are
// written with ZV_MAKER where the maker is a template of the class, so the class is named once:
//
//     ZV_MAKER(TypeId::FloatAdd, CInstFloatAdd, MakePlain, "Float Add", "Adds two floats together")
//
// and as plain rows where the maker is a function of its own (the module pins).
struct SFactoryMaker {
    short typeId;
    const char* className;
    FactoryMaker make;
    const char* name = nullptr;
    const char* description = nullptr;
};

#define ZV_MAKER(typeId, Class, Maker, name, description) \
    SFactoryMaker { typeId, #Class, Maker<Class>, name, description }

// Installs a family's makers. An entry whose id has no row, or whose class is not the one
// its row names, is refused with a message (a wrong row in a makers file, found by the
// family's tests); the rest are installed. Installing the same maker again changes nothing.
// Answers whether every entry was installed.
bool InstallFactoryMakers(const SFactoryMaker* makers, int count);
template <int N>
bool InstallFactoryMakers(const SFactoryMaker (&makers)[N])
{
    return InstallFactoryMakers(makers, N);
}

// The name and the description the installed row of an id gives its components; empty (never
// null) for an id without an installed row or outside the table.
const char* GetFactoryName(int typeId);
const char* GetFactoryDescription(int typeId);

// The maker the factory uses for an id now: a test's replacement, else the installed one, else
// null.
FactoryMaker GetFactoryMaker(int typeId);

// Replaces the maker the factory uses for one id (tests plug stand-in classes in here; the
// program itself never calls it). A null maker restores the installed one. Answers the
// replacement that was in force (null when none). GUI thread only, like the factory.
FactoryMaker SetFactoryMaker(int typeId, FactoryMaker maker);

// ----- makers -----

template <class C>
CInstCustom* MakePlain(const SFactoryArgs& a)
{
    return new (std::nothrow) C(a.engine, a.parent, a.symbol, a.x, a.y);
}

template <class C>
CInstCustom* MakeVarForm(const SFactoryArgs& a)
{
    C* component = new (std::nothrow) C(a.engine, a.parent, a.symbol, a.x, a.y);
    if (component && a.param == 1)
        component->SetVarFlag(true);
    return component;
}

template <class C>
CInstCustom* MakeWithMode(const SFactoryArgs& a)
{
    C* component = new (std::nothrow) C(a.engine, a.parent, a.symbol, a.x, a.y);
    if (component && a.param != 0)
        component->SetMode(a.param);
    return component;
}

template <class C>
CInstCustom* MakeRegistered(const SFactoryArgs& a)
{
    return new (std::nothrow) C(a.engine, a.parent, a.symbol, a.x, a.y, a.param == 1);
}
