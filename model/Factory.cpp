// The component factory: the one place where a stored 16-bit type id becomes a live object.
#include "model/InstModule.h"
#include "symbols/SymbolLibrary.h"

namespace {

// The Selector's second id: built from, reported as and saved as the first.
const int kSelectorAlias = 444;
const int kSelector = 137;

}  // namespace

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
    switch (id) {
    case 1:
        return new CInstModule(engine, parent, symbol, BYTE(x), BYTE(y));
    default:
        // Ids whose class is not built make no component; every caller handles that.
        return nullptr;
    }
}
