// CInstOfKind and the pattern for a family of components that differ only in what they do
// with the same connectors (an operation, a figure, a value type, a channel): one class, an
// enum naming the kinds, a row table of what the kinds differ in, and one alias per kind for
// the factory. components/data/maths/IntMaths.h and .cpp are the model to copy:
//
//   - The family header opens with the table of its components (name, type id, connectors
//     with units, the rule), then declares the enum and the class, whose constructor takes
//     the usual five arguments and the kind.
//   - The source holds the rows in the enum's order, a column per thing the kinds differ in
//     (an instruction, a flag, a draw function), and the class reads its row; a switch on the
//     kind serves where the difference is one expression.
//   - CInstOfKind fixes the kind, so each member has the five-argument constructor the
//     factory's makers want:
//
//         using CInstIntAdd = CInstOfKind<CInstIntMaths, EIntOp::Add>;
//
//   - Each alias gets its row in the family's makers file with its type id
//     (model/factory/TypeIds.h), name and description (ZV_MAKER, model/factory/FactoryTable.h); the
//     component base answers GetName and GetDescription from there, so the class writes neither.
//   - Its test runs the kinds as one table of cases against an outside oracle
//     (tests/components/data/maths/IntMathsTest.cpp).
//
// A kind that needs what the others lack (state, a record, messages of its own) is a class of
// its own, derived from the family's class or beside it.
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
