// Helpers of the component assembler's tests: both passes over a text, the bytes of a stage,
// and wave tables in the arena for the table words.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace zvasmtest {

// Pass 1, then pass 2 into a unit whose capacities are the pass-1 sizes exactly.
struct SAssembled {
    int sizes[kCodeStageCount] = {0, 0, 0, 0};
    CStringArray labelNames;
    CWordArray labelOffsets;
    std::unique_ptr<CCodeUnit> unit;
};
SAssembled Assemble(const CString& text);

std::vector<BYTE> StageBytes(const CCodeUnit& unit, int stage);
std::string StageHex(const CCodeUnit& unit, int stage);
// The label names of pass 1 as "[name@offset]..." in order.
std::string LabelList(const SAssembled& run);

// Gives the sine, saw and triangle tables arena blocks (once per test program) when the
// engine has not: sine holds one period at 65536 points; the saw and triangle blocks are
// zeros (only their addresses matter to these tests).
void EnsureTables();

}  // namespace zvasmtest
