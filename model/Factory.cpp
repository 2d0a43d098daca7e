// The component factory: the one place where a stored 16-bit type id becomes a live object.
// The id-to-class rows are data (FactoryTable.cpp); this is the code that reads them, in the
// fixed order of the checks: the Selector's second id, range and symbol, the ids that make
// nothing, the single-per-engine devices, then the row's maker.
#include "model/FactoryTable.h"
#include "model/InstModule.h"
#include "runtime/Synth.h"
#include "symbols/SymbolLibrary.h"

namespace {

// The Selector's second id: built from, reported as and saved as the first.
const int kSelectorAlias = 444;
const int kSelector = 137;

// The device components of which an engine holds at most one each; their constructors fill
// the engine's slot.
const int kXMidiIn = 6;
const int kXLeftOut = 9;
const int kXRightOut = 10;

// Makers that replace the table's for single ids (SetFactoryMaker); null where the table's
// maker holds. Written and read on the GUI thread only.
FactoryMaker g_makerOverrides[kFactoryRows] = {};

bool SingleDeviceTaken(const CSynth& engine, int id)
{
    switch (id) {
    case kXMidiIn:
        return engine.m_pXMidiIn != nullptr;
    case kXLeftOut:
        return engine.m_pXLeftOut != nullptr;
    case kXRightOut:
        return engine.m_pXRightOut != nullptr;
    default:
        return false;
    }
}

}  // namespace

FactoryMaker SetFactoryMaker(int typeId, FactoryMaker maker)
{
    if (typeId < 0 || typeId >= kFactoryRows)
        return nullptr;
    FactoryMaker previous = g_makerOverrides[typeId];
    g_makerOverrides[typeId] = maker;
    return previous;
}

CInstCustom* CInstModule::CreateInst(CSynth* engine, CInstModule* parent, int typeId, int x, int y)
{
    int id = short(typeId);  // only the low 16 bits count
    if (id == kSelectorAlias)
        id = kSelector;
    if (id < 1 || id >= SymbolLibrary().GetSymbolCount())
        return nullptr;
    const CSymbol* symbol = GetSymbol(id);
    if (!symbol)
        return nullptr;
    const SFactoryRow* row = GetFactoryRow(id);
    if (!row || row->typeId != id || !row->className)
        return nullptr;
    if (engine && SingleDeviceTaken(*engine, id))
        return nullptr;
    FactoryMaker make = g_makerOverrides[id] ? g_makerOverrides[id] : row->make;
    if (!make)
        return nullptr;  // the class of this id is not built yet
    return make(SFactoryArgs{engine, parent, this, symbol, BYTE(x), BYTE(y), row->param});
}
