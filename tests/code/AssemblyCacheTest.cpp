// The shared assemblies: units made from one text cost one assembly, and each is what its own
// assembly would have made; the master goes with its last unit; what an assembly depends on
// beyond the text keeps texts apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/Assembler.h"
#include "code/AssemblyCache.h"
#include "code/CodeUnit.h"
#include "code/WaveTables.h"
#include "tests/code/AssemblerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Everything an owner and a routine see of a unit, as text.
std::string Describe(const CCodeUnit& unit)
{
    std::string out;
    for (int stage = 0; stage < kCodeStageCount; ++stage)
        out += "stage " + std::to_string(stage) + " cap " + std::to_string(unit.GetStageCapacity(stage)) + " xmm " +
               std::to_string(unit.GetXmmWritten(stage)) + ": " + zvasmtest::StageHex(unit, stage) + "\n";
    for (int v = 0; v < unit.GetVarCount(); ++v) {
        const CVar* var = unit.GetVar(v);
        out += var->GetString().str() + " at " + std::to_string(var->GetDataOffset()) + "\n";
        if (var->GetKind() == kVarArray) {
            const auto* array = static_cast<const CVarArray*>(var);
            out += "  fill " + std::to_string(array->GetInitMode()) + " " + std::to_string(array->GetConstant()) + " " +
                   std::to_string(array->GetMin()) + " " + std::to_string(array->GetMax()) + "\n";
        }
    }
    for (int t = 0; t < unit.GetWaveTableCount(); ++t)
        out += "table " + std::to_string(unit.GetWaveTableKind(t)) + " at " +
               std::to_string(unit.GetWaveTablePosition(t)) + " stage " + std::to_string(unit.GetWaveTableStage(t)) +
               "\n";
    for (int k = 0; k < unit.GetInputCount(); ++k)
        out += "in " + unit.GetInputName(k).str() + " " + std::to_string(unit.GetInputType(k)) + "\n";
    for (int k = 0; k < unit.GetOutputCount(); ++k)
        out += "out " + unit.GetOutputName(k).str() + " " + std::to_string(unit.GetOutputType(k)) + "\n";
    return out;
}

// Every kind of variable, fill and declaration, a table word, a label and three stages.
const char* const kText =
    "streamin a;monoout b;float x=0.5;int n=7;int p=sine;float w[3]=2.5;float r[2]=rand(-1.0,1.0);float z[2];"
    "movaps xmm1,x;addps xmm1,w;movaps xmm6,xmm1;mov eax,n[0];and eax,65535;add eax,sawtooth;fld [eax];"
    "fstp x[1];jz done;movaps out0,xmm6;done:stage 2;mulps xmm3,in0;stage 0;movaps xmm2,z;";

std::unique_ptr<CCodeUnit> FromCache(const char* text, CSharedAssembly** entry, int spare = 20,
                                     zvasm::EAsmForms forms = zvasm::EAsmForms::language)
{
    return UnitFromSharedAssembly(text, nullptr, spare, forms, entry);
}

}  // namespace

TEST(AssemblyCache, UnitsOfOneTextCostOneAssemblyAndAreWhatTheirOwnAssemblyMakes)
{
    zvasmtest::EnsureTables();
    const long long before = SharedAssembliesMade();
    const int entries = SharedAssemblyCount();
    const std::string fresh = Describe(*AssembleUnit(kText, nullptr, 20));
    CSharedAssembly* first = nullptr;
    CSharedAssembly* second = nullptr;
    std::unique_ptr<CCodeUnit> a = FromCache(kText, &first);
    std::unique_ptr<CCodeUnit> b = FromCache(kText, &second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(SharedAssembliesMade(), before + 1);
    EXPECT_EQ(SharedAssemblyCount(), entries + 1);
    EXPECT_EQ(Describe(*a), fresh);
    EXPECT_EQ(Describe(*b), fresh);
    // The registers its stages change: xmm1 and xmm6 in stage 1, xmm3 in stage 2, xmm2 in the
    // init stage.
    EXPECT_EQ(a->GetXmmWritten(stage1), BYTE(0x42));
    EXPECT_EQ(a->GetXmmWritten(stage2), BYTE(0x08));
    EXPECT_EQ(a->GetXmmWritten(stageInit), BYTE(0x04));
    EXPECT_EQ(a->GetXmmWritten(stage3), BYTE(0x00));

    // Each copy is its owner's: laying one out leaves the other, and the next copy, alone.
    a->PatchVar("x", 0x2000);
    EXPECT_EQ(Describe(*b), fresh);
    CSharedAssembly* third = nullptr;
    std::unique_ptr<CCodeUnit> c = FromCache(kText, &third);
    EXPECT_EQ(third, first);
    EXPECT_EQ(Describe(*c), fresh);
    EXPECT_EQ(SharedAssembliesMade(), before + 1);

    // The master goes with the last unit made from it; the text is then assembled again.
    ReleaseSharedAssembly(first);
    ReleaseSharedAssembly(second);
    EXPECT_EQ(SharedAssemblyCount(), entries + 1);
    ReleaseSharedAssembly(third);
    EXPECT_EQ(SharedAssemblyCount(), entries);
    CSharedAssembly* again = nullptr;
    std::unique_ptr<CCodeUnit> d = FromCache(kText, &again);
    EXPECT_EQ(SharedAssembliesMade(), before + 2);
    EXPECT_EQ(Describe(*d), fresh);
    ReleaseSharedAssembly(again);
    ReleaseSharedAssembly(nullptr);
    EXPECT_EQ(SharedAssemblyCount(), entries);
}

TEST(AssemblyCache, SpareBytesFormsAndTableAddressesKeepTextsApart)
{
    zvasmtest::EnsureTables();
    const char* const text = "float v=1.0;movss xmm0,v[0];movaps out0,xmm0;";
    const long long before = SharedAssembliesMade();
    CSharedAssembly* entries[3] = {};
    std::unique_ptr<CCodeUnit> language = FromCache(text, &entries[0]);
    std::unique_ptr<CCodeUnit> program = FromCache(text, &entries[1], 20, zvasm::EAsmForms::program);
    std::unique_ptr<CCodeUnit> tight = FromCache(text, &entries[2], 0, zvasm::EAsmForms::program);
    EXPECT_EQ(SharedAssembliesMade(), before + 3);
    EXPECT_NE(entries[0], entries[1]);
    EXPECT_NE(entries[1], entries[2]);
    // The language stops at the program's own form; the program's text goes on.
    EXPECT_EQ(language->GetStageSize(stage1), 0);
    EXPECT_EQ(Describe(*program), Describe(*AssembleUnit(text, nullptr, 20, zvasm::EAsmForms::program)));
    EXPECT_EQ(tight->GetStageCapacity(stage1), program->GetStageSize(stage1));
    for (CSharedAssembly* entry : entries)
        ReleaseSharedAssembly(entry);

    // A table that has no address yet: the text is assembled on its own, kept nowhere, and
    // stops where the table is named, as without the cache.
    float* const triangle = g_triTable;
    g_triTable = nullptr;
    CSharedAssembly* none = reinterpret_cast<CSharedAssembly*>(1);
    std::unique_ptr<CCodeUnit> early = FromCache("mov eax,0;add eax,triangle;fld [eax];", &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(zvasmtest::StageHex(*early, stage1), "B8 00 00 00 00");
    g_triTable = triangle;
    CSharedAssembly* later = nullptr;
    std::unique_ptr<CCodeUnit> whole = FromCache("mov eax,0;add eax,triangle;fld [eax];", &later);
    EXPECT_NE(later, nullptr);
    EXPECT_EQ(whole->GetStageSize(stage1), 12);
    EXPECT_EQ(whole->GetWaveTableCount(), 1);
    ReleaseSharedAssembly(later);
}
