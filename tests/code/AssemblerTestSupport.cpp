/*
 * Runs both assembler passes over a text for byte-level checks, and turns assembled units into
 * callable routines for checks of what the code does. Assemble sizes the unit with the first pass
 * and fills it with the second, and the Stage and Label helpers render the result as text to
 * compare. CArenaRoutine places the variables in a data block, copies the stages into two arena
 * buffers and calls them on that block, so values set before a run can be read back after it.
 */
#include "tests/code/AssemblerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "code/Assembler.h"
#include "code/LanguageRunner.h"
#include "platform/Arena.h"
#include "platform/Threads.h"
#include "code/WaveTables.h"
#include "tests/support/TestSupport.h"

namespace zvasmtest {

namespace {

const size_t kDataBytes = 0x40000;

}  // namespace

SAssembled Assemble(const CString& text)
{
    SAssembled run;
    // The sizes must be zero on entry, because the pass starts counting stage 1 at the value it is
    // given.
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
    // Each table is made only while its global is null, so repeated calls keep the addresses
    // already assembled into code. The step is 2*pi/65536: index 16384 gives a quarter period,
    // sine 1.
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

CArenaRoutine::CArenaRoutine(const std::string& assemblerText)
{
    SetAudioThreadFpMode();
    // Must precede assembly, since a table word without an address ends the text.
    EnsureTables();
    m_unit = AssembleUnit(assemblerText.c_str(), nullptr, 0);
    m_data = static_cast<BYTE*>(ArenaAllocData(kDataBytes));
    int cursor = kFirstCell;
    for (int i = 0; i < m_unit->GetVarCount(); ++i) {
        CVar* var = m_unit->GetVar(i);
        // Offsets have to be patched before MakeRoutine copies the stage bytes. The first variable
        // lands at 0x1040; if its size is 16, the next starts at 0x1050.
        m_unit->PatchVar(var->GetName(), cursor);
        for (int lane = 0; lane < 4; ++lane)
            var->InitData(m_data + cursor + 4 * lane);
        cursor += var->GetSize();
    }
    EXPECT_LT(cursor, int(kDataBytes));
    m_init = MakeRoutine(stageInit, stageInit);
    m_sample = MakeRoutine(stage1, stage3);
}

CArenaRoutine::~CArenaRoutine()
{
    // The wave tables are not freed here, as the globals keep them for later tests.
    ArenaFree(m_init);
    ArenaFree(m_sample);
    ArenaFree(m_data);
}

BYTE* CArenaRoutine::MakeRoutine(int firstStage, int lastStage)
{
    static const BYTE kPrologue[] = {0x55, 0x89, 0xFD};  // push ebp; mov ebp,edi
    static const BYTE kEpilogue[] = {0x5D, 0xC3};        // pop ebp; ret
    BYTE* code = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    int size = 0;
    std::memcpy(code, kPrologue, sizeof kPrologue);
    size += sizeof kPrologue;
    // Stages are laid end to end, so control falls from one into the next. Jumps are relative and
    // stay inside their stage, so they survive the copy.
    for (int stage = firstStage; stage <= lastStage; ++stage) {
        int stageSize = m_unit->GetStageSize(stage);
        EXPECT_LT(size + stageSize + int(sizeof kEpilogue), int(kRoutineBufferBytes));
        std::memcpy(code + size, m_unit->GetStageCode(stage), size_t(stageSize));
        size += stageSize;
    }
    std::memcpy(code + size, kEpilogue, sizeof kEpilogue);
    return code;
}

BYTE* CArenaRoutine::Cell(const char* name)
{
    CVar* var = m_unit->FindVar(name);
    EXPECT_NE(var, nullptr) << name;
    // An unknown name fails the test but still yields a valid pointer, to offset 0, below the
    // first variable.
    return m_data + (var != nullptr ? var->GetDataOffset() : 0);
}

float* CArenaRoutine::Floats(const char* name) { return reinterpret_cast<float*>(Cell(name)); }

int32_t* CArenaRoutine::Ints(const char* name) { return reinterpret_cast<int32_t*>(Cell(name)); }

void CArenaRoutine::Set(const char* name, const float (&lanes)[4]) { std::memcpy(Cell(name), lanes, 16); }

void CArenaRoutine::SetInts(const char* name, const int32_t (&lanes)[4]) { std::memcpy(Cell(name), lanes, 16); }

void CArenaRoutine::RunInit() { CallRoutine(m_init, m_data, 0); }

void CArenaRoutine::Run(DWORD frameIndex) { CallRoutine(m_sample, m_data, frameIndex); }

}  // namespace zvasmtest
