// Component references on Pointer links (connector type 19): a reader asks the first link of
// its Pointer input for the component (R2L_GetInstCustom) instead of a value.
//
// CInstPointer ("Pointer", type id 121): answers the module that contains it.
//   Output 0 Pointer: the parent module, whatever asks.
//
// CInstChild ("Child", type id 124): finds a sub-module by name inside a referenced module.
//   Input 0 Pointer: the module to look in; input 1 String: the caption to find.
//   Output 0 Pointer: the first component of that module's schematic, in schematic order,
//   that is a Module captioned exactly with the name (case counts); null when nothing
//   matches, nothing is linked, or the reference is not a Module.
//
// Neither saves data of its own. Threads: whichever thread asks for the reference; no lock.
#pragma once

#include "model/InstCustom.h"

class CInstPointer : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    CInstCustom* R2L_GetInstCustom(int callId, short i) override;
};

class CInstChild : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    CInstCustom* R2L_GetInstCustom(int callId, short i) override;
};
