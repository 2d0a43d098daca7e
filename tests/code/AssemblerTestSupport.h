// Helpers of the component assembler's tests: both passes over a text, the bytes of a stage,
// wave tables in the arena for the table words, and assembled code run as the engine runs it.
#pragma once

#include <cstdint>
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

// Byte offset in the data block of CArenaRoutine's first variable.
const int kFirstCell = 0x1040;

// A unit assembled from a text, its variables placed one after the other from kFirstCell
// of a data block and given their initial data (lane by lane), the init routine (stage 0)
// and the sample routine (stages 1 to 3), each between "push ebp; mov ebp,edi;" and
// "pop ebp; ret;", run in the low-address arena (EDI = data block, ECX = frame counter).
class CArenaRoutine {
public:
    explicit CArenaRoutine(const std::string& assemblerText);
    ~CArenaRoutine();
    CArenaRoutine(const CArenaRoutine&) = delete;
    CArenaRoutine& operator=(const CArenaRoutine&) = delete;

    bool Has(const char* name) const { return m_unit->FindVar(name) != nullptr; }
    float* Floats(const char* name);
    int32_t* Ints(const char* name);
    void Set(const char* name, const float (&lanes)[4]);
    void SetInts(const char* name, const int32_t (&lanes)[4]);
    void RunInit();
    void Run(DWORD frameIndex = 0);
    CCodeUnit& Unit() { return *m_unit; }

private:
    BYTE* Cell(const char* name);
    BYTE* MakeRoutine(int firstStage, int lastStage);

    std::unique_ptr<CCodeUnit> m_unit;
    BYTE* m_data = nullptr;
    BYTE* m_init = nullptr;
    BYTE* m_sample = nullptr;
};

}  // namespace zvasmtest
