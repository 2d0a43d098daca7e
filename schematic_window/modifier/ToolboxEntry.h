// CToolboxEntry: what a new component is made from when it is placed in a module: a component
// type (its symbol) or a template, a module kept by the toolbox whose clone is placed. The
// editor's toolbox window fills entries with templates; the player makes entries for a symbol
// ("Make Module") and empty ones (the hand-over of dragged modules).
//
// Threads: GUI thread only.
#pragma once

#include "model/InstCustom.h"
#include "platform/Types.h"
#include "symbols/Symbol.h"

class CInstModule;

// The holder of a toolbox template: the module whose clone is placed (not owned here).
class CToolboxTemplate {
public:
    explicit CToolboxTemplate(CInstCustom* module = nullptr) : m_pModule(module) {}
    CInstCustom* GetModule() const { return m_pModule; }
    // A clone of the template in the target at grid (x / zoom + 0.5, y / zoom + 0.5) truncated
    // (x, y in schematic pixels; each limited to the grid's 0 to 255), the wireless links of
    // its tree and of the engine relinked, re-evaluated. Null without a template or target,
    // for a zoom that is no positive number, or when the clone fails (a full schematic).
    // GUI thread; the relink takes the engine lock.
    CInstCustom* PlaceClone(CInstModule* target, int x, int y, float zoom) const;

private:
    CInstCustom* m_pModule;
};

class CToolboxEntry {
public:
    explicit CToolboxEntry(const CSymbol* symbol = nullptr) : m_pSymbol(symbol) {}

    // The 16-bit type id of the symbol; without one, that of the template's symbol; -1 when
    // there is neither.
    int GetTypeId() const
    {
        if (m_pSymbol)
            return short(m_pSymbol->GetId());
        const CInstCustom* module = m_pTemplate ? m_pTemplate->GetModule() : nullptr;
        const CSymbol* symbol = module ? module->GetTypeSymbol() : nullptr;
        return symbol ? short(symbol->GetId()) : -1;
    }

    const CSymbol* m_pSymbol;                    // not owned (the library outlives entries)
    DWORD m_data = 0;
    CToolboxTemplate* m_pTemplate = nullptr;     // not owned
};
