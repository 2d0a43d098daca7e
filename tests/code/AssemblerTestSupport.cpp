#include "tests/code/AssemblerTestSupport.h"

#include <cmath>

#include "code/LanguageRunner.h"
#include "platform/Arena.h"
#include "runtime/Tables.h"
#include "tests/support/TestSupport.h"

namespace zvasmtest {

SAssembled Assemble(const CString& text)
{
    SAssembled run;
    RunAssCodeSize(text, &run.sizes[stageInit], &run.sizes[stage1], &run.sizes[stage2], &run.sizes[stage3],
                   &run.labelNames, &run.labelOffsets);
    run.unit = std::make_unique<CCodeUnit>(nullptr, run.sizes[stageInit], run.sizes[stage1], run.sizes[stage2],
                                           run.sizes[stage3]);
    RunAssCode(text, run.unit.get(), &run.labelNames, &run.labelOffsets);
    return run;
}

std::vector<BYTE> StageBytes(const CCodeUnit& unit, int stage)
{
    const BYTE* code = unit.GetStageCode(stage);
    return std::vector<BYTE>(code, code + unit.GetStageSize(stage));
}

std::string StageHex(const CCodeUnit& unit, int stage)
{
    return zvtest::Hex(StageBytes(unit, stage));
}

std::string LabelList(const SAssembled& run)
{
    std::string out;
    for (int i = 0; i < run.labelNames.GetSize(); ++i)
        out += "[" + run.labelNames[i].str() + "@" + std::to_string(run.labelOffsets[i]) + "]";
    return out;
}

void EnsureTables()
{
    const size_t kSineBytes = 65536 * sizeof(float);
    const size_t kWaveBytes = 256 * 2048 * sizeof(float);
    if (g_sineTable == nullptr) {
        g_sineTable = static_cast<float*>(ArenaAllocData(kSineBytes));
        for (int i = 0; i < 65536; ++i)
            g_sineTable[i] = float(std::sin(i * 9.587379924285257e-05));
    }
    if (g_sawTable == nullptr)
        g_sawTable = static_cast<float*>(ArenaAllocData(kWaveBytes));
    if (g_triTable == nullptr)
        g_triTable = static_cast<float*>(ArenaAllocData(kWaveBytes));
}

}  // namespace zvasmtest
