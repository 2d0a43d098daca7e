// The table behind the component factory (CInstModule::CreateInst): one row per component type
// id 0 to 448, in id order, naming the class each id makes and how to make it.
//
// A row without a class name is an id that never makes a component. A row with a class name
// but no maker is an id whose class is not built yet: the factory answers none for it, which
// every caller handles. A component class joins the factory by including its header in
// FactoryTable.cpp and putting its maker into its rows (every id of that class):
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
// Threads: the table is constant; read on the GUI thread (the factory's only thread).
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
    CInstModule* parent;   // the module that will hold the component
    CInstModule* module;   // the module CreateInst was invoked on (pins are added to it)
    const CSymbol* symbol; // the symbol of the (remapped) id; never null
    BYTE x;                // grid squares
    BYTE y;
    int param;             // the row's parameter
};

// Makes the component of one row, or answers null (allocation failed, or a pin refused).
typedef CInstCustom* (*FactoryMaker)(const SFactoryArgs& args);

struct SFactoryRow {
    short typeId;
    const char* className;  // null: the id never makes a component
    FactoryMaker make;      // null: the class is not built yet, the id makes nothing for now
    int param;              // connector type of a module pin, source mode of the Code component,
                            // 1 for the Var forms and the registering Module GUI; else 0
};

// The row of a type id, or null outside 0 to kFactoryRows - 1.
const SFactoryRow* GetFactoryRow(int typeId);

// Replaces the maker the factory uses for one id (tests plug stand-in classes in here; the
// program itself never calls it). A null maker restores the table's. Answers the replacement
// that was in force (null when none). GUI thread only, like the factory.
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
