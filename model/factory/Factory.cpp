// The component factory: the one place where a stored 16-bit type id becomes a live object.
// The id-to-class rows are data (FactoryTable.cpp); this is the code that reads them, in the
// fixed order of the checks: the Selector's second id, range and symbol, the ids that make
// nothing, the single-per-engine devices, then the row's maker.
#include <cstring>

#include "model/factory/FactoryTable.h"
#include "model/module/InstModule.h"
#include "model/factory/TypeIds.h"
#include "engine/Synth.h"
#include "platform/Format.h"
#include "platform/MessageBox.h"
#include "symbols/SymbolLibrary.h"

namespace {

// The makers the families installed, and those that replace them for single ids
// (SetFactoryMaker; null where the installed maker holds). Written and read on the GUI thread
// only.
FactoryMaker g_installedMakers[kFactoryRows] = {};
FactoryMaker g_makerOverrides[kFactoryRows] = {};
// The identity of each installed row (string literals of the makers tables).
const char* g_installedNames[kFactoryRows] = {};
const char* g_installedDescriptions[kFactoryRows] = {};

// The device components of which an engine holds at most one each; their constructors fill
// the engine's slot.
bool SingleDeviceTaken(const CSynth& engine, int id)
{
    switch (id) {
    case TypeId::XMidiIn:
        return engine.m_pXMidiIn != nullptr;
    case TypeId::LeftOut:
        return engine.m_pXLeftOut != nullptr;
    case TypeId::RightOut:
        return engine.m_pXRightOut != nullptr;
    default:
        return false;
    }
}

}  // namespace

bool InstallFactoryMakers(const SFactoryMaker* makers, int count)
{
    bool all = true;
    for (int k = 0; k < count; ++k) {
        const SFactoryMaker& entry = makers[k];
        const SFactoryRow* row = GetFactoryRow(entry.typeId);
        if (!row || !row->className || !entry.className || std::strcmp(row->className, entry.className) != 0 ||
            !entry.make) {
            ShowMessageBox(FormatString("InstallFactoryMakers> type id %d does not make %s", int(entry.typeId),
                                        entry.className ? entry.className : "(null)"));
            all = false;
            continue;
        }
        g_installedMakers[entry.typeId] = entry.make;
        g_installedNames[entry.typeId] = entry.name;
        g_installedDescriptions[entry.typeId] = entry.description;
    }
    return all;
}

const char* GetFactoryName(int typeId)
{
    const char* name = typeId >= 0 && typeId < kFactoryRows ? g_installedNames[typeId] : nullptr;
    return name ? name : "";
}

const char* GetFactoryDescription(int typeId)
{
    const char* description = typeId >= 0 && typeId < kFactoryRows ? g_installedDescriptions[typeId] : nullptr;
    return description ? description : "";
}

FactoryMaker GetFactoryMaker(int typeId)
{
    if (typeId < 0 || typeId >= kFactoryRows)
        return nullptr;
    return g_makerOverrides[typeId] ? g_makerOverrides[typeId] : g_installedMakers[typeId];
}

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
    // The Selector's second id: built from, reported as and saved as the first.
    if (id == TypeId::SelectorAlias)
        id = TypeId::Selector;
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
    FactoryMaker make = GetFactoryMaker(id);
    if (!make)
        return nullptr;  // the class of this id is not built, or its family is not installed
    return make(SFactoryArgs{engine, parent, this, symbol, BYTE(x), BYTE(y), row->param});
}
