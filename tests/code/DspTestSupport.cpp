#include <gtest/gtest.h>

#include "tests/code/DspTestSupport.h"

#include <cstring>

#include "code/Assembler.h"
#include "platform/Arena.h"
#include "platform/Format.h"
#include "platform/Threads.h"
#include "runtime/Synth.h"
#include "tests/code/AssemblerTestSupport.h"

namespace zvdsptest {

namespace {

const int kFirstCell = 0x1040;
const size_t kDataBytes = 0x40000;

class CSse2Environment : public ::testing::Environment {
public:
    void SetUp() override { g_hasSse2 = 1; }
};
::testing::Environment* const s_sse2Environment = ::testing::AddGlobalTestEnvironment(new CSse2Environment);

}  // namespace

std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

::testing::AssertionResult AssemblesWhole(const std::string& text)
{
    zvasmtest::EnsureTables();
    zvasmtest::SAssembled plain = zvasmtest::Assemble(text.c_str());
    zvasmtest::SAssembled marked = zvasmtest::Assemble((text + "\r\nstage 3;\r\nrdtsc;\r\n").c_str());
    for (int stage = stageInit; stage <= stage3; ++stage) {
        if (marked.unit->GetStageSize(stage) != marked.sizes[stage])
            return ::testing::AssertionFailure() << "pass 2 cut stage " << stage << " back";
    }
    if (marked.sizes[stage3] != plain.sizes[stage3] + 2)
        return ::testing::AssertionFailure() << "the assembler stopped before the end of the text";
    return ::testing::AssertionSuccess();
}

std::string Compile(const std::string& source, SDspCompileInfo* info)
{
    std::string text = CompileCodeToAssembler(source.c_str(), info).str();
    EXPECT_TRUE(AssemblesWhole(text)) << text;
    return text;
}

std::string MixedProgram(int lines)
{
    static const char* const kForms[] = {
        "s%d = a * b + c * d - s%d;",
        "s%d = max(a, s%d) * min(b, 0.5) + 1.25;",
        "s%d = (a < b) & c | (s%d >= 0.5) & d;",
        "t[s%d * 3] = s%d + a;",
        "s%d = t[a * 8] + u[s%d];",
        "s%d = sin1(a * 0.01 + s%d);",
        "s%d = c %% (b + 2) + rndint(s%d);",
        "hop(4) { s%d = s%d + 1; }",
        "loop(3) { s%d = s%d * 0.5 + a; }",
        "s%d = log10(a * a + 1) + int(s%d);",
    };
    std::string text = "monoin a; monoin b; monoin c; monoin d; monoout y;\r\n"
                       "float s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15;\r\n"
                       "float t[16] = rand(-1, 1), u[8];\r\n";
    for (int line = 3; line < lines; ++line)
        text += FormatString(kForms[line % 10], line % 16, (line + 5) % 16).str() + "\r\n";
    return text;
}

CSse2Flag::CSse2Flag(BYTE hasSse2) : m_saved(g_hasSse2) { g_hasSse2 = hasSse2; }
CSse2Flag::~CSse2Flag() { g_hasSse2 = m_saved; }

CDspRoutine::CDspRoutine(const std::string& assemblerText)
{
    SetAudioThreadFpMode();
    zvasmtest::EnsureTables();
    m_unit = AssembleUnit(assemblerText.c_str(), nullptr, 0);
    m_data = static_cast<BYTE*>(ArenaAllocData(kDataBytes));
    int cursor = kFirstCell;
    for (int i = 0; i < m_unit->GetVarCount(); ++i) {
        CVar* var = m_unit->GetVar(i);
        m_unit->PatchVar(var->GetName(), cursor);
        for (int lane = 0; lane < 4; ++lane)
            var->InitData(m_data + cursor + 4 * lane);
        cursor += var->GetSize();
    }
    EXPECT_LT(cursor, int(kDataBytes));
    m_init = MakeRoutine(stageInit, stageInit);
    m_sample = MakeRoutine(stage1, stage3);
}

CDspRoutine::~CDspRoutine()
{
    ArenaFree(m_init);
    ArenaFree(m_sample);
    ArenaFree(m_data);
}

BYTE* CDspRoutine::MakeRoutine(int firstStage, int lastStage)
{
    static const BYTE kPrologue[] = {0x55, 0x89, 0xFD};  // push ebp; mov ebp,edi
    static const BYTE kEpilogue[] = {0x5D, 0xC3};        // pop ebp; ret
    BYTE* code = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    int size = 0;
    std::memcpy(code, kPrologue, sizeof kPrologue);
    size += sizeof kPrologue;
    for (int stage = firstStage; stage <= lastStage; ++stage) {
        int stageSize = m_unit->GetStageSize(stage);
        EXPECT_LT(size + stageSize + int(sizeof kEpilogue), int(kRoutineBufferBytes));
        std::memcpy(code + size, m_unit->GetStageCode(stage), size_t(stageSize));
        size += stageSize;
    }
    std::memcpy(code + size, kEpilogue, sizeof kEpilogue);
    return code;
}

BYTE* CDspRoutine::Cell(const char* name)
{
    CVar* var = m_unit->FindVar(name);
    EXPECT_NE(var, nullptr) << name;
    return m_data + (var != nullptr ? var->GetDataOffset() : 0);
}

float* CDspRoutine::Floats(const char* name) { return reinterpret_cast<float*>(Cell(name)); }

void CDspRoutine::Set(const char* name, const float (&lanes)[4]) { std::memcpy(Cell(name), lanes, 16); }

void CDspRoutine::RunInit() { CallRoutine(m_init, m_data, 0); }

void CDspRoutine::Run(DWORD frameIndex) { CallRoutine(m_sample, m_data, frameIndex); }

}  // namespace zvdsptest
