// CRefContext: what the module sees of a "Ref" component (CInstRef, components/data/), the
// component that stands in a schematic for a referenced module and keeps its own copies of
// that module's Var values (its items).
//
// A Ref is the draw context of the View-chain draws that show its referenced module: each
// Module that such a draw enters raises the Ref's item base by its own list base while the
// draw is inside and lowers it again afterwards, so that a Var component inside addresses the
// Ref's item at item base + its own list index. When the window shows a module entered
// through a Ref, the engine keeps that Ref (CSynth::m_pEnteredRef) for the module's debug
// line, which shows the Ref's item count.
//
// Threads: GUI thread only.
#pragma once

#include "model/InstCustom.h"

class CRefContext {
public:
    // Item base of the draw passing through modules: 0 when the Ref starts drawing its
    // referenced component; others read and adjust it.
    int m_baseIndex = 0;

    // Number of items the Ref holds.
    virtual int GetItemCount() const = 0;

    // The Ref behind a component, or null for any other component (or null).
    static CRefContext* Of(CInstCustom* component) { return dynamic_cast<CRefContext*>(component); }

protected:
    ~CRefContext() = default;
};
