// The component assembler's language and its two passes: statements and where reading stops,
// names, declarations, stages, labels and jumps, and the bytes of the forms the language's
// examples give. The encodings of every form against GNU as are in AssemblerGasTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "code/Assembler.h"
#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "code/WaveTables.h"
#include "tests/code/AssemblerTestSupport.h"
#include "tests/support/TestSupport.h"

using zvasmtest::Assemble;
using zvasmtest::LabelList;
using zvasmtest::SAssembled;
using zvasmtest::StageHex;

namespace {

using zvtest::WordAt;

// The variables of a unit as "name=kind:refs" with each reference "location/element/stage".
std::string VarList(const CCodeUnit& unit)
{
    std::string out;
    for (int i = 0; i < unit.GetVarCount(); ++i) {
        const CVar* var = unit.GetVar(i);
        out += "[" + var->GetName().str() + "=" + std::to_string(var->GetKind()) + ":";
        for (int r = 0; r < var->GetRefCount(); ++r) {
            out += (r ? "," : "") + std::to_string(var->GetRefLocation(r)) + "/" +
                   std::to_string(var->GetRefElement(r)) + "/" + std::to_string(var->GetRefStage(r));
        }
        out += "]";
    }
    return out;
}

void ExpectPassesAgree(const SAssembled& run)
{
    for (int stage = 0; stage < kCodeStageCount; ++stage)
        EXPECT_EQ(run.unit->GetStageSize(stage), run.sizes[stage]) << "stage " << stage;
}

}  // namespace

TEST(Assembler, StatementsGiveTheBytesOfTheirForms)
{
    struct Case {
        const char* text;
        const char* stage1;
    } cases[] = {
        {"movaps xmm1,v;", "0F 28 8D 00 00 00 00"},
        {"addps xmm1,xmm2;", "0F 58 CA"},
        {"movaps xmm0,w[eax];", "0F 28 84 05 00 00 00 00"},
        {"movaps xmm6,xmm7;", "0F 28 F7"},
        {"cmpps xmm0,xmm1,1;", "0F C2 C1 01"},
        {"pslld xmm3,23;", "66 0F 72 F3 17"},
        {"shufps xmm0,xmm0,0;", "0F C6 C0 00"},
        {"movaps xmm2,[ebx];", "0F 28 13"},
        {"fld v[2];", "D9 85 00 00 00 00"},
        {"fstp st(3);", "DD DB"},
        {"fld st(5);", "D9 C5"},
        {"fsincos;", "D9 FB"},
        {"mov ebx,eax;", "8B D8"},
        {"push ebp; pop ebp;", "55 5D"},
        {"shl eax,300;", "C1 E0 2C"},
        {"mov eax,[ebp+16];", "8B 85 10 00 00 00"},
        {"jnz 0;", "0F 85 00 00 00 00"},
        {"inc [eax];", "FF 00"},
        // Small immediates keep the 32-bit forms.
        {"cmp eax,0;", "3D 00 00 00 00"},
        {"add eax,-1;", "05 FF FF FF FF"},
        {"mov [eax],0;", "C7 00 00 00 00 00"},
        // FPREM, not FPREM1 (D9 F5).
        {"fprem;", "D9 F8"},
        // Register forms of maxps and minps.
        {"maxps xmm1,xmm2;", "0F 5F CA"},
        {"minps xmm3,xmm4;", "0F 5D DC"},
        // White space and comments between tokens, also between "xmm" and its digit.
        {"movaps xmm0 , xmm1 ;", "0F 28 C1"},
        {"movaps xmm 0, xmm1;", "0F 28 C1"},
        {" /* a */ movaps // b\n xmm0,xmm1 ; // c", "0F 28 C1"},
        // Register words are registers where a register form comes first.
        {"movaps xmm0,xmm1; movaps xmm1,v;", "0F 28 C1 0F 28 8D 00 00 00 00"},
        // "fstp" and "fistp" are not "fst" and "fist" of a variable named "p ...".
        {"fstp v [ 0 ] ;", "D9 9D 00 00 00 00"},
        {"fistp v[1];", "DB 9D 00 00 00 00"},
        // Keywords are prefixes: "fld1" is not "fld" of a variable.
        {"fld1;", "D9 E8"},
        {"", ""},
        {"// only a comment\n/* and another */", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SAssembled run = Assemble(c.text);
        EXPECT_EQ(StageHex(*run.unit, stage1), c.stage1);
        ExpectPassesAgree(run);
    }
}

TEST(Assembler, ReadingStopsAtTheFirstStatementNoFormTakesInBothPasses)
{
    // Each text: "fld1;", the statement, "fld1;". Both passes stop at the statement, so pass 1
    // counts the first fld1 only and no label after it lands mid-instruction.
    const char* statements[] = {
        "MOVAPS xmm0,xmm1;",        // case matters
        "fld v[4];",                // lanes are 0 to 3
        "shl eax, 1 2;",            // no white space inside an integer
        ";",                        // a lone ";"
        "mov edx,eax;",             // register combinations the forms do not encode
        "push edx;",
        "pop edx;",
        "movaps xmm2,[ecx];",
        "movd ebx,xmm0;",
        "fld [ebx];",
        "mov ebx,v[0];",
        "mov [ebp],eax;",
        "add ecx,5;",
        "jnz nowhere;",             // no such label
        "float a[-1];",             // a negative count gives no cells
        "fld v[0]",                 // no ";"
        "stage;",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        SAssembled run = Assemble(CString("fld1; ") + statement + " fld1; end:");
        EXPECT_EQ(StageHex(*run.unit, stage1), "D9 E8");
        EXPECT_EQ(run.sizes[stage1], 2);
        EXPECT_EQ(LabelList(run), "");
        EXPECT_EQ(run.unit->GetVarCount(), 0);
    }
}

TEST(Assembler, NamesTakeTheWhiteSpaceAndCommentsAfterTheirCharacters)
{
    struct Case {
        const char* text;
        const char* vars;
    } cases[] = {
        // "a " (declared) and "a" (made by the fld) are two variables.
        {"float a = 1.5; fld a[0];", "[a =1:][a=1:2/0/1]"},
        {"movaps xmm0,in0; movaps out0,xmm0;", "[in0=1:3/0/1][out0=1:10/0/1]"},
        {"movaps xmm0, in0 ;", "[in0 =1:3/0/1]"},
        {"fld a b[1];", "[a b=1:2/1/1]"},
        {"fld a/* c */b[1];", "[a/* c */b=1:2/1/1]"},
        {"fstp v [ 0 ] ;", "[v =1:2/0/1]"},
        // The first variable of a name is the one instructions reach.
        {"float a=1.5; float a=2.5; fld a[3];", "[a=1:2/3/1][a=1:]"},
        {"fld v[2]; float v=1.0;", "[v=1:2/2/1][v=1:]"},
        // Indexed forms reach an existing variable only; without one they address the data
        // block from offset 0 and make none.
        {"float w[16]; movaps xmm0,w[eax];", "[w=2:4/0/1]"},
        {"movaps xmm0,w[eax];", ""},
        {"movaps xmm0,w[eax]; float w[16];", "[w=2:]"},
        {"fld v[1]; fstp v[eax];", "[v=1:2/1/1,9/0/1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SAssembled run = Assemble(c.text);
        EXPECT_EQ(VarList(*run.unit), c.vars);
        ExpectPassesAgree(run);
    }
}

TEST(Assembler, DeclarationsMakeVariablesAndConnectorsWithoutCode)
{
    zvasmtest::EnsureTables();
    SAssembled run = Assemble(
        "float a[4]=0.25; float b[4];"
        "float t[8]=rand(-1,1); float u[8];"
        "float z[2];"
        "float f=-2.5e1; int i=-7; int s=sine;"
        "polyin freq; monoout level; streamin x; polyboolin g; memin m;"
        "streamout y; polyout p; polyboolout q;");
    for (int stage = 0; stage < kCodeStageCount; ++stage)
        EXPECT_EQ(run.unit->GetStageSize(stage), 0);
    ASSERT_EQ(run.unit->GetVarCount(), 8);
    struct Fill {
        const char* name;
        int count, mode;
        float constant, min, max;
    } fills[] = {
        {"a", 4, CVarArray::initConstant, 0.25f, 0.0f, 1.0f},
        {"b", 4, CVarArray::initConstant, 0.25f, 0.0f, 1.0f},
        {"t", 8, CVarArray::initRandom, 0.25f, -1.0f, 1.0f},
        {"u", 8, CVarArray::initRandom, 0.25f, -1.0f, 1.0f},
        {"z", 2, CVarArray::initRandom, 0.25f, -1.0f, 1.0f},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(fills[i].name);
        auto* array = dynamic_cast<CVarArray*>(run.unit->GetVar(i));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->GetName(), fills[i].name);
        EXPECT_EQ(array->GetCount(), fills[i].count);
        EXPECT_EQ(array->GetInitMode(), fills[i].mode);
        EXPECT_EQ(array->GetConstant(), fills[i].constant);
        EXPECT_EQ(array->GetMin(), fills[i].min);
        EXPECT_EQ(array->GetMax(), fills[i].max);
    }
    EXPECT_EQ(dynamic_cast<CVarFloat*>(run.unit->GetVar(5))->GetValue(), -25.0f);
    EXPECT_EQ(dynamic_cast<CVarInt*>(run.unit->GetVar(6))->GetValue(), -7);
    EXPECT_EQ(DWORD(dynamic_cast<CVarInt*>(run.unit->GetVar(7))->GetValue()),
              CCodeUnit::WaveTableAddress(kWaveTableSine));
    EXPECT_EQ(run.unit->GetWaveTableCount(), 0);  // no code holds the address

    const char* inputs[] = {"freq", "x", "g", "m"};
    const int inputTypes[] = {5, 39, 25, 35};
    ASSERT_EQ(run.unit->GetInputCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.unit->GetInputName(i), inputs[i]);
        EXPECT_EQ(run.unit->GetInputType(i), inputTypes[i]);
    }
    const char* outputs[] = {"level", "y", "p", "q"};
    const int outputTypes[] = {6, 39, 5, 25};
    ASSERT_EQ(run.unit->GetOutputCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.unit->GetOutputName(i), outputs[i]);
        EXPECT_EQ(run.unit->GetOutputType(i), outputTypes[i]);
    }
}

TEST(Assembler, TableWordsWriteTheAddressAndRecordARequestWithItsStage)
{
    zvasmtest::EnsureTables();
    SAssembled run = Assemble("mov eax,sine; stage 2; fld1; add eax,sawtooth; stage 0; mov [eax],triangle;");
    ExpectPassesAgree(run);
    ASSERT_EQ(run.unit->GetWaveTableCount(), 3);
    struct Request {
        int kind, position, stage;
    } requests[] = {{kWaveTableSine, 1, stage1}, {kWaveTableSaw, 3, stage2}, {kWaveTableTri, 2, stageInit}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.unit->GetWaveTableKind(i), requests[i].kind);
        EXPECT_EQ(run.unit->GetWaveTablePosition(i), requests[i].position);
        EXPECT_EQ(run.unit->GetWaveTableStage(i), requests[i].stage);
        const BYTE* code = run.unit->GetStageCode(requests[i].stage);
        EXPECT_EQ(WordAt(code + requests[i].position), CCodeUnit::WaveTableAddress(requests[i].kind));
    }
    EXPECT_EQ(run.unit->GetStageCode(stage1)[0], 0xB8);
}

namespace {

int s_requestedKinds = 0;
void RecordRequest(int kind) { s_requestedKinds |= 1 << kind; }

}  // namespace

TEST(Assembler, TableWordsRequestTheirTableAndAreRefusedWithoutAnAddress)
{
    zvasmtest::EnsureTables();
    s_requestedKinds = 0;
    SetAsmTableRequest(&RecordRequest);
    SAssembled run = Assemble("add eax,triangle; int s=sawtooth;");
    EXPECT_EQ(s_requestedKinds, (1 << kWaveTableTri) | (1 << kWaveTableSaw));

    // A table that has no address after the request ends the text: code never reads through
    // a null table address.
    float* saw = g_sawTable;
    g_sawTable = nullptr;
    run = Assemble("fld1; add eax,sawtooth; fld1;");
    EXPECT_EQ(StageHex(*run.unit, stage1), "D9 E8");
    EXPECT_EQ(run.unit->GetWaveTableCount(), 0);
    run = Assemble("int s=sawtooth; fld1;");
    EXPECT_EQ(run.unit->GetVarCount(), 0);
    EXPECT_EQ(StageHex(*run.unit, stage1), "");
    g_sawTable = saw;
    SetAsmTableRequest(nullptr);
}

TEST(Assembler, StagesCollectTheirCodeAndOtherNumbersCountForNone)
{
    struct Case {
        const char* text;
        const char* stages[kCodeStageCount];
    } cases[] = {
        {"stage 0; fld1; stage 1; push eax; stage 0; fld1;", {"D9 E8 D9 E8", "50", "", ""}},
        {"stage 5; fld1; stage 1; fsin;", {"", "D9 FE", "", ""}},
        {"fsin; stage 9; fld1; stage 1; fcos;", {"", "D9 FE D9 FF", "", ""}},
        {"stage 3; fsin; stage 2; fcos; stage -1; fld1; stage0; fxch;", {"D9 C9", "", "D9 FF", "D9 FE"}},
        // Stage statements under an invalid number still have to be statements of the language.
        {"stage 7; mov edx,eax; stage 1; fld1;", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SAssembled run = Assemble(c.text);
        for (int stage = 0; stage < kCodeStageCount; ++stage)
            EXPECT_EQ(StageHex(*run.unit, stage), c.stages[stage]) << "stage " << stage;
        ExpectPassesAgree(run);
    }
    // References carry their stage.
    SAssembled run = Assemble("stage 0; movaps xmm0,v; stage 1; movaps v,xmm0;");
    EXPECT_EQ(VarList(*run.unit), "[v=1:3/0/0,3/0/1]");
    // Instructions under an invalid stage make no variable.
    run = Assemble("stage 4; movaps xmm0,v; stage 1; movaps w,xmm0;");
    EXPECT_EQ(VarList(*run.unit), "[w=1:3/0/1]");
}

TEST(Assembler, SizePassStartsStageOneAtTheGivenSize)
{
    int sizes[kCodeStageCount] = {0, 100, 0, 0};
    CStringArray names;
    CWordArray offsets;
    RunAssCodeSize("a: fld1; stage 0; fld1; stage 1; b: fsin;", &sizes[0], &sizes[1], &sizes[2], &sizes[3],
                   &names, &offsets);
    EXPECT_EQ(sizes[stageInit], 2);
    EXPECT_EQ(sizes[stage1], 104);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(offsets[0], 100);
    EXPECT_EQ(offsets[1], 102);
    // The arrays are appended to.
    RunAssCodeSize("c:", &sizes[0], &sizes[1], &sizes[2], &sizes[3], &names, &offsets);
    EXPECT_EQ(names.GetSize(), 3);
    // An empty text: stage 1 keeps its start.
    sizes[stage1] = 7;
    RunAssCodeSize("", &sizes[0], &sizes[1], &sizes[2], &sizes[3], &names, &offsets);
    EXPECT_EQ(sizes[stage1], 7);
    EXPECT_EQ(sizes[stageInit], 0);
}

TEST(Assembler, LabelsAreRecordedAndJumpsReachTheirOwnStage)
{
    struct Case {
        const char* text;
        const char* labels;
        const char* stages[kCodeStageCount];
    } cases[] = {
        {"loop: fld1; jnz loop;", "[loop@0]", {"", "D9 E8 0F 85 F8 FF FF FF", "", ""}},
        {"jz end; fld1; end:", "[end@8]", {"", "0F 84 02 00 00 00 D9 E8", "", ""}},
        // "loop :" defines "loop " with its space; "jnz loop;" does not reach it.
        {"loop : fld1; jnz loop ;", "[loop @0]", {"", "D9 E8 0F 85 F8 FF FF FF", "", ""}},
        {"loop : fld1; jnz loop;", "[loop @0]", {"", "D9 E8", "", ""}},
        {"loop:// comment\n fld1; jnz loop;", "[loop@0]", {"", "D9 E8 0F 85 F8 FF FF FF", "", ""}},
        {": fld1;", "[@0]", {"", "D9 E8", "", ""}},
        // One name in two stages: each jump reaches its own stage's label.
        {"top: fld1; jnz top; stage 2; fsin; top: fcos; jnz top;",
         "[top@0][top@2]",
         {"", "D9 E8 0F 85 F8 FF FF FF", "D9 FE D9 FF 0F 85 F8 FF FF FF", ""}},
        // A label of another stage is not reached.
        {"stage 0; a: fld1; stage 1; fsin; jnz a;", "[a@0]", {"D9 E8", "D9 FE", "", ""}},
        // A second definition in the same stage ends the text there.
        {"end: fld1; end: fsin;", "[end@0]", {"", "D9 E8", "", ""}},
        // Two blocks each jumping to their own "end": the second block's jump could mean the
        // first "end" (backwards, a loop without end) or the second: the text ends at it.
        {"cmp eax,0; jnz end; fld1; end: cmp eax,0; jnz end; fsin; end: fcos;",
         "[end@13]",
         {"", "3D 00 00 00 00 0F 85 02 00 00 00 D9 E8 3D 00 00 00 00", "", ""}},
        // A jump whose label lies after a statement that ends the text is not taken either,
        // nor are those reaching labels after it.
        {"fld1; jnz x; jnz nowhere; fsin; x:", "", {"", "D9 E8", "", ""}},
        {"fld1; jnz x; fsin; y: jnz y; jz nowhere; x: fcos;", "", {"", "D9 E8", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SAssembled run = Assemble(c.text);
        EXPECT_EQ(LabelList(run), c.labels);
        for (int stage = 0; stage < kCodeStageCount; ++stage)
            EXPECT_EQ(StageHex(*run.unit, stage), c.stages[stage]) << "stage " << stage;
        ExpectPassesAgree(run);
    }

    // "loop" at offset 16 and "jnz loop;" at 64.
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "fld1;";
    text += "loop:";
    for (int i = 0; i < 24; ++i)
        text += "fld1;";
    text += "jnz loop;";
    SAssembled run = Assemble(text);
    EXPECT_EQ(zvtest::Hex(std::vector<BYTE>(run.unit->GetStageCode(stage1) + 64,
                                            run.unit->GetStageCode(stage1) + 70)),
              "0F 85 CA FF FF FF");
}

TEST(Assembler, LabelOffsetsKeepTheirLowSixteenBits)
{
    std::string text = "stage 2;";
    for (int i = 0; i < 32768; ++i)
        text += "fld1;";
    text += "far: fsin; jnz far;";
    SAssembled run = Assemble(text);
    EXPECT_EQ(LabelList(run), "[far@0]");
    EXPECT_EQ(run.sizes[stage2], 65536 + 8);
    // The jump itself reaches the full offset.
    EXPECT_EQ(WordAt(run.unit->GetStageCode(stage2) + 65536 + 4), DWORD(-8));
}

TEST(Assembler, CodePassStopsWhereTheUnitCannotTakeAStatementAndKeepsJumpsInside)
{
    // A unit smaller than pass 1 asked: the code ends before the statement that does not fit,
    // and a jump to a label beyond the end is cut away with what follows it.
    CCodeUnit unit(nullptr, 0, 12, 0, 0);
    RunAssCode("fld1; jnz end; fld1; fld1; fld1; end:", &unit, nullptr, nullptr);
    EXPECT_EQ(StageHex(unit, stage1), "D9 E8");
    CCodeUnit fits(nullptr, 0, 14, 0, 0);
    RunAssCode("fld1; jnz end; fld1; fld1; fld1; end:", &fits, nullptr, nullptr);
    EXPECT_EQ(StageHex(fits, stage1), "D9 E8 0F 85 06 00 00 00 D9 E8 D9 E8 D9 E8");
    // A backward jump stays.
    CCodeUnit small(nullptr, 0, 10, 0, 0);
    RunAssCode("top: fld1; jnz top; fld1; fld1;", &small, nullptr, nullptr);
    EXPECT_EQ(StageHex(small, stage1), "D9 E8 0F 85 F8 FF FF FF D9 E8");
}

TEST(Assembler, CodeThatStopsEarlyLeavesTheStackAsItFoundIt)
{
    struct Case {
        const char* text;
        const char* stages[kCodeStageCount];
    } cases[] = {
        // A push whose pop was not read would make the routine return to a wrong address.
        {"fsin; push eax; fld1; mov edx,eax; pop eax;", {"", "D9 FE", "", ""}},
        // A loop cut inside its body goes as a whole; other stages keep their balanced code.
        {"stage 0; push ebx; pop ebx; stage 1; fsin; push eax; mov eax,3; start: push eax; fld1;"
         "pop eax; add eax,-1; cmp eax,0; jnz start; stage 2; fcos; push eax; push edx; pop eax;",
         {"53 5B", "D9 FE", "D9 FF", ""}},
        // Code read to the end of the text stays as written.
        {"push eax; fld1;", {"", "50 D9 E8", "", ""}},
        {"push eax; fld1; // the end\n", {"", "50 D9 E8", "", ""}},
        // An unclosed comment stops reading.
        {"push eax; fld1; /* open", {"", "", "", ""}},
        // A text that stops after a push of the frame register; a forward jump over the cut.
        {"fld1; push ebp; mov ebp,edi; fsin; stage;", {"", "D9 E8", "", ""}},
        {"fld1; jnz over; fsin; push ebp; over: fcos; mov edx,eax;", {"", "D9 E8", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SAssembled run = Assemble(c.text);
        for (int stage = 0; stage < kCodeStageCount; ++stage)
            EXPECT_EQ(StageHex(*run.unit, stage), c.stages[stage]) << "stage " << stage;
        // Pass 1 cuts back the same way: the sizes a component reports are its bytes.
        ExpectPassesAgree(run);
    }
    // Cutting at a jump whose label was not written keeps the stack balanced as well.
    CCodeUnit unit(nullptr, 0, 9, 0, 0);
    RunAssCode("fld1; push eax; jnz end; pop eax; end:", &unit, nullptr, nullptr);
    EXPECT_EQ(StageHex(unit, stage1), "D9 E8");
}

TEST(Assembler, AssembleUnitAddsTheSpareBytes)
{
    std::unique_ptr<CCodeUnit> unit = AssembleUnit("stage 0; fld1; stage 2; fsin; fcos;", nullptr, 20);
    EXPECT_EQ(unit->GetStageCapacity(stageInit), 22);
    EXPECT_EQ(unit->GetStageCapacity(stage1), 20);
    EXPECT_EQ(unit->GetStageCapacity(stage2), 24);
    EXPECT_EQ(unit->GetStageCapacity(stage3), 20);
    EXPECT_EQ(StageHex(*unit, stage2), "D9 FE D9 FF");
}
