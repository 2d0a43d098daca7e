/*
 * Supports the DSP language tests by generating source programs, compiling them and checking that
 * the assembler consumes the resulting text to its end. Compile passes its output to
 * AssemblesWhole, which measures the plain text and then assembles a copy with a marker statement
 * appended. The global g_hasSse2 is shared state: a test environment sets it before the first
 * test, and CSse2Flag changes it for one scope.
 */
#include <gtest/gtest.h>

#include "tests/code/DspTestSupport.h"

#include "platform/Format.h"
#include "code/CpuFeatures.h"
#include "code/LanguageRunner.h"
#include "tests/code/AssemblerTestSupport.h"

namespace zvdsptest {

namespace {

// GoogleTest owns the registered environment and deletes it, so nothing here may free it.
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
    // Of the text as it is only pass 1's size of stage 3 counts: pass 2 runs on the marked text.
    int plain[kCodeStageCount] = {0, 0, 0, 0};
    CStringArray labelNames;
    CWordArray labelOffsets;
    RunAssCodeSize(text.c_str(), &plain[stageInit], &plain[stage1], &plain[stage2], &plain[stage3], &labelNames,
                   &labelOffsets);
    // The added "stage 3;" puts the marker in stage 3 whatever stage the text ends in.
    zvasmtest::SAssembled marked = zvasmtest::Assemble((text + "\r\nstage 3;\r\nrdtsc;\r\n").c_str());
    for (int stage = stageInit; stage <= stage3; ++stage) {
        if (marked.unit->GetStageSize(stage) != marked.sizes[stage])
            return ::testing::AssertionFailure() << "pass 2 cut stage " << stage << " back";
    }
    // rdtsc encodes to two bytes, so 10 plain stage 3 bytes must become 12; an early stop leaves
    // the marker uncounted.
    if (marked.sizes[stage3] != plain[stage3] + 2)
        return ::testing::AssertionFailure() << "the assembler stopped before the end of the text";
    return ::testing::AssertionSuccess();
}

std::string Compile(const std::string& source, SDspCompileInfo* info)
{
    std::string text = CompileCodeToAssembler(source.c_str(), info).str();
    // A failed expectation is recorded, but the caller still gets the text.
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

// m_saved is initialised before the body overwrites the global, so nested flags unwind in order.
CSse2Flag::CSse2Flag(BYTE hasSse2) : m_saved(g_hasSse2) { g_hasSse2 = hasSse2; }
CSse2Flag::~CSse2Flag() { g_hasSse2 = m_saved; }

}  // namespace zvdsptest
