// CInstOfKind: the factory's class for one member of a family of components that differ only
// in what their constructor is told (an operation, a value type). The family is one class whose
// constructor takes, after the usual five arguments, what tells its members apart; Kind... are
// those arguments, fixed, so each member has a five-argument constructor of its own, as the
// factory's makers want:
//
//     using CInstIntAdd = CInstOfKind<CInstIntMaths, EIntOp::Add>;
//
// Threads: as the family.
#pragma once

#include "model/InstCustom.h"

template <class Family, auto... Kind>
class CInstOfKind : public Family {
public:
    CInstOfKind(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : Family(engine, parent, symbol, x, y, Kind...)
    {
    }
};
