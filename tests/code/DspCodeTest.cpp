// The DSP code language compiled to assembler text: the exact text of the language's cases,
// each checked to assemble to its end (code/DspCode.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/DspCode.h"
#include "code/DspCodeGen.h"
#include "code/LanguageRunner.h"
#include "tests/code/DspTestSupport.h"

using zvdsptest::Compile;
using zvdsptest::Lines;

namespace {

struct STextCase {
    const char* source;
    std::string expected;
};

void ExpectTexts(const std::vector<STextCase>& cases)
{
    for (const STextCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Compile(c.source), c.expected);
    }
}

// The table lookup of the four lanes of temp.
std::string SineLookups()
{
    std::string text;
    for (int k = 0; k < 4; ++k) {
        std::string lane = std::to_string(k);
        text += "fld temp[" + lane + "];\r\nfistp temp[" + lane + "];\r\nmov eax,temp[" + lane + "];\r\n" +
                "and eax,65535;\r\nshl eax,2;\r\nadd eax,sine;\r\nfld [eax];\r\nfstp temp[" + lane + "];\r\n";
    }
    return text;
}

// Per lane k (0 to 3), the lines with "#" standing for k.
std::string PerLane(std::initializer_list<const char*> lines)
{
    std::string text;
    for (int k = 0; k < 4; ++k) {
        for (const char* line : lines) {
            std::string s = line;
            for (size_t at = s.find('#'); at != std::string::npos; at = s.find('#'))
                s.replace(at, 1, std::to_string(k));
            text += s + "\r\n";
        }
    }
    return text;
}

// The element accesses of the four lanes: index line, shift, lane offset, then the lines.
std::string ElementLanes(const char* index, std::initializer_list<const char*> lines)
{
    std::string text;
    for (int k = 0; k < 4; ++k) {
        text += "mov eax," + std::string(index) + "[" + std::to_string(k) + "];\r\nshl eax,4;\r\n";
        if (k > 0)
            text += "add eax," + std::to_string(4 * k) + ";\r\n";
        for (const char* line : lines) {
            std::string s = line;
            for (size_t at = s.find('#'); at != std::string::npos; at = s.find('#'))
                s.replace(at, 1, std::to_string(k));
            text += s + "\r\n";
        }
    }
    return text;
}

}  // namespace

// ----- the language's syntax -----

TEST(DspCodeSyntax, WorkedExample)
{
    EXPECT_EQ(Compile("monoin x; monoout y; y = x * 2;"),
              "monoin x; monoout y; float F2P0000000000=2.0000000000;\r\n" +
                  Lines({"movaps xmm0,x;", "mulps xmm0,F2P0000000000;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"}));
    EXPECT_EQ(RunEasyCode("monoin x; monoout y; y = x * 2;"),
              CompileCodeToAssembler("monoin x; monoout y; y = x * 2;"));
}

TEST(DspCodeSyntax, ReadingAndItsStop)
{
    ExpectTexts({
        {"", ""},
        {"  // nothing\r\n/* at all */ ", ""},
        // A name in both tables is read as a scalar.
        {"monoout x; float a = 1; x = a;",
         "monoout x; float a=1.0000000000;\r\n" + Lines({"//Assignment> sLeft=a", "movaps xmm0,a;", "movaps x,xmm0;"})},
        // An array name without an index is no operand: reading stops there.
        {"monoout y; float b[8]; y = b[2]; y = b; y = 1;",
         "monoout y; float temp=0.0;\r\nint arrayindex=0;\r\nfloat smzero=0;\r\nfloat bmax=7.0000000000;\r\n"
         "float F2P0000000000=2.0000000000;\r\nfloat b[8]=0.0000000000;\r\n" +
             Lines({"//ArrayIndexFrom> sLeft=F2P0000000000", "movaps xmm0,F2P0000000000;", "maxps xmm0,smzero;",
                    "minps xmm0,bmax;", "cvtps2dq xmm0,xmm0;", "movaps arrayindex,xmm0;", "push eax;"}) +
             ElementLanes("arrayindex", {"fld b[eax];", "fstp temp[#];"}) +
             Lines({"movaps xmm0,temp;", "pop eax;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // "<" fails at the "=", then "<=" is read.
        {"monoin x; monoout y; y = x <= 2;",
         "monoin x; monoout y; float F2P0000000000=2.0000000000;\r\n" +
             Lines({"movaps xmm0,x;", "cmpps xmm0,F2P0000000000,2;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // No unary minus; a number carries its own sign.
        {"monoin x; monoout y; y = -x; y = x;", "monoin x; monoout y; "},
        {"monoin x; monoout y; y = x * -3;",
         "monoin x; monoout y; float FM3P0000000000=-3.0000000000;\r\n" +
             Lines({"movaps xmm0,x;", "mulps xmm0,FM3P0000000000;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // A keyword needs no separator.
        {"monoout y; floatval = 1; y = val;",
         "monoout y; float val=1.0000000000;\r\n" +
             Lines({"//Assignment> sLeft=val", "movaps xmm0,val;", "movaps y,xmm0;"})},
        // A statement ends the declarations: the next declaration stops reading.
        {"monoout y; float a = 1; y = a; float b = 2; y = b;",
         "monoout y; float a=1.0000000000;\r\n" + Lines({"//Assignment> sLeft=a", "movaps xmm0,a;", "movaps y,xmm0;"})},
        // White space inside a declared name belongs to it.
        {"monoout y; float a b; y = a b;",
         "monoout y; float a b=0.0000000000;\r\n" +
             Lines({"//Assignment> sLeft=a b", "movaps xmm0,a b;", "movaps y,xmm0;"})},
    });
}

TEST(DspCodeSyntax, TwoLeftAssociativeLevels)
{
    const char* decls = "monoout y; float a, b, c, d;";
    std::string constants = "monoout y; float a=0.0000000000;\r\nfloat b=0.0000000000;\r\nfloat c=0.0000000000;\r\n"
                            "float d=0.0000000000;\r\n";
    ExpectTexts({
        {(std::string(decls) + " y = a - b - c;").c_str(),
         constants + Lines({"movaps xmm0,a;", "subps xmm0,b;", "movaps xmm1,xmm0;", "subps xmm1,c;",
                            "//Assignment> sLeft=xmm1", "movaps y,xmm1;"})},
    });
    ExpectTexts({
        {(std::string(decls) + " y = a + b * c;").c_str(),
         constants + Lines({"movaps xmm0,b;", "mulps xmm0,c;", "movaps xmm1,a;", "addps xmm1,xmm0;",
                            "//Assignment> sLeft=xmm1", "movaps y,xmm1;"})},
    });
    ExpectTexts({
        {(std::string(decls) + " y = a * b + c < d;").c_str(),
         constants + Lines({"movaps xmm0,a;", "mulps xmm0,b;", "movaps xmm1,c;", "cmpps xmm1,d,1;", "addps xmm0,xmm1;",
                            "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
    });
}

TEST(DspCodeSyntax, ReadInfoTellsWhereReadingStopped)
{
    SDspCompileInfo info;
    std::string source = "monoout y; y = 1; y = -y; y = 2;";
    Compile(source, &info);
    EXPECT_FALSE(info.readWhole);
    EXPECT_FALSE(info.tooComplex);
    EXPECT_EQ(info.stopOffset, int(source.find("y = -y")));
    Compile("monoout y; y = 1; // done\r\n", &info);
    EXPECT_TRUE(info.readWhole);
}

// ----- code generation -----

TEST(DspCodeGeneration, AssignmentsAndOperators)
{
    ExpectTexts({
        {"monoin x; monoout y; y = x;",
         "monoin x; monoout y; " + Lines({"//Assignment> sLeft=x", "movaps xmm0,x;", "movaps y,xmm0;"})},
        {"monoout y; y = 2;",
         "monoout y; float F2P0000000000=2.0000000000;\r\n" +
             Lines({"//Assignment> sLeft=F2P0000000000", "movaps xmm0,F2P0000000000;", "movaps y,xmm0;"})},
        // A literal used twice is declared once.
        {"monoin x; monoout y; y = x * 2 + 2;",
         "monoin x; monoout y; float F2P0000000000=2.0000000000;\r\n" +
             Lines({"movaps xmm0,x;", "mulps xmm0,F2P0000000000;", "movaps xmm1,xmm0;", "addps xmm1,F2P0000000000;",
                    "//Assignment> sLeft=xmm1", "movaps y,xmm1;"})},
        // Two register operands: the in-place form, the right one freed.
        {"polyin a; polyin b; polyin c; polyin d; polyout y; y = a * b + c * d;",
         "polyin a; polyin b; polyin c; polyin d; polyout y; " +
             Lines({"movaps xmm0,a;", "mulps xmm0,b;", "movaps xmm1,c;", "mulps xmm1,d;", "addps xmm0,xmm1;",
                    "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // One register operand stays taken to the statement's end.
        {"streamin a; streamin b; streamin c; streamout y; y = a * b * c;",
         "streamin a; streamin b; streamin c; streamout y; " +
             Lines({"movaps xmm0,a;", "mulps xmm0,b;", "movaps xmm1,xmm0;", "mulps xmm1,c;",
                    "//Assignment> sLeft=xmm1", "movaps y,xmm1;"})},
        {"polyboolin a; polyboolin b; polyboolout y; y = (a & b) | (a != b) == (a >= b) > (a / b);",
         "polyboolin a; polyboolin b; polyboolout y; " +
             Lines({"movaps xmm0,a;", "andps xmm0,b;", "movaps xmm1,a;", "cmpps xmm1,b,4;", "orps xmm0,xmm1;",
                    "movaps xmm1,a;", "cmpps xmm1,b,5;", "cmpps xmm0,xmm1,0;", "movaps xmm1,a;", "divps xmm1,b;",
                    "cmpps xmm0,xmm1,6;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
    });
}

TEST(DspCodeGeneration, DeclarationsAndConstants)
{
    // The first declaration of a name wins; 0.1 is written as the single float it is.
    EXPECT_EQ(Compile("float f = 0.5, g; float f = 1; float h = 0.1, k = -0.25;"),
              "float f=0.5000000000;\r\nfloat g=0.0000000000;\r\nfloat h=0.1000000015;\r\nfloat k=-0.2500000000;\r\n");
    EXPECT_EQ(CDspCodeGen::ConstantName(2.0f), "F2P0000000000");
    EXPECT_EQ(CDspCodeGen::ConstantName(-0.25f), "FM0P2500000000");
    EXPECT_EQ(CDspCodeGen::ConstantName(0.1f), "F0P1000000015");
    // Arrays with their bounds; every array has its initialiser written out.
    EXPECT_EQ(Compile("float t[4] = rand(0,1), u[8], v[2] = -1.5;"),
              "float tmax=3.0000000000;\r\nfloat umax=7.0000000000;\r\nfloat vmax=1.0000000000;\r\n"
              "float t[4]=rand(0.0000000000,1.0000000000);\r\nfloat u[8]=0.0000000000;\r\n"
              "float v[2]=-1.5000000000;\r\n");
    // A text whose first statement fails keeps its declarations and constants.
    EXPECT_EQ(Compile("monoout y; float a = 3; y = ;"), "monoout y; float a=3.0000000000;\r\n");
}

TEST(DspCodeGeneration, ElementsWithAndWithoutSse2)
{
    const char* source = "monoin x; monoout y; float t[4]; y = t[x];";
    std::string read = Lines({"push eax;"}) + ElementLanes("arrayindex", {"fld t[eax];", "fstp temp[#];"}) +
                       Lines({"movaps xmm0,temp;", "pop eax;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"});
    EXPECT_EQ(Compile(source),
              "monoin x; monoout y; float temp=0.0;\r\nint arrayindex=0;\r\nfloat smzero=0;\r\n"
              "float tmax=3.0000000000;\r\nfloat t[4]=0.0000000000;\r\n" +
                  Lines({"//ArrayIndexFrom> sLeft=x", "movaps xmm0,x;", "maxps xmm0,smzero;", "minps xmm0,tmax;",
                         "cvtps2dq xmm0,xmm0;", "movaps arrayindex,xmm0;"}) +
                  read);
    zvdsptest::CSse2Flag noSse2(0);
    EXPECT_EQ(Compile(source),
              "monoin x; monoout y; float temp=0.0;\r\nint arrayindex=0;\r\nfloat smzero=0;\r\n"
              "float tmax=3.0000000000;\r\nfloat t[4]=0.0000000000;\r\n" +
                  Lines({"//ArrayIndexFrom> sLeft=x", "movaps xmm0,x;", "maxps xmm0,smzero;", "minps xmm0,tmax;",
                         "movaps temp,xmm0;"}) +
                  PerLane({"fld temp[#];", "fistp arrayindex[#];"}) + read);
}

TEST(DspCodeGeneration, ElementAssignment)
{
    std::string head = "monoin x; monoout y; float temp=0.0;\r\nint arrayindex=0;\r\nfloat smzero=0;\r\n"
                       "float tmax=3.0000000000;\r\nfloat F2P0000000000=2.0000000000;\r\nfloat t[4]=0.0000000000;\r\n";
    std::string index = Lines({"//ArrayIndex> sLeft=x", "//ArrayIndex> m_sAssignVar=t", "movaps xmm0,x;",
                               "maxps xmm0,smzero;", "minps xmm0,tmax;", "cvtps2dq xmm0,xmm0;",
                               "movaps arrayindex,xmm0;"});
    ExpectTexts({
        {"monoin x; monoout y; float t[4]; t[x] = 2;",
         head + index + Lines({"//AssignmentArray> sLeft=F2P0000000000", "push eax;"}) +
             ElementLanes("arrayindex", {"fld F2P0000000000[#];", "fstp t[eax];"}) + Lines({"pop eax;"})},
        {"monoin x; monoout y; float t[4]; t[x] = x * 2;",
         head + index + Lines({"movaps xmm0,x;", "mulps xmm0,F2P0000000000;", "//AssignmentArray> sLeft=xmm0",
                               "movaps temp,xmm0;", "push eax;"}) +
             ElementLanes("arrayindex", {"fld temp[#];", "fstp t[eax];"}) + Lines({"pop eax;"})},
    });
}

// ----- functions, remainder and blocks -----

TEST(DspCodeFunctions, SineAndCosineByTableLookup)
{
    std::string constants =
        "float F65536P0000000000=65536.0000000000;\r\nfloat F16384P0000000000=16384.0000000000;\r\n";
    ExpectTexts({
        {"monoin x; monoout y; y = sin1(x);",
         "monoin x; monoout y; float temp=0.0;\r\n" + constants +
             Lines({"movaps xmm0,x;", "mulps xmm0,F65536P0000000000;", "movaps temp,xmm0;"}) + SineLookups() +
             Lines({"movaps xmm0,temp;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // The argument is in xmm0: xmm1 is the scratch register and the result goes back to xmm0.
        {"monoin x; monoout y; y = cos1(x * 2);",
         "monoin x; monoout y; float temp=0.0;\r\nfloat F2P0000000000=2.0000000000;\r\n" + constants +
             Lines({"movaps xmm0,x;", "mulps xmm0,F2P0000000000;", "movaps xmm1,xmm0;", "mulps xmm1,F65536P0000000000;",
                    "addps xmm1,F16384P0000000000;", "movaps temp,xmm1;"}) +
             SineLookups() + Lines({"movaps xmm0,temp;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        {"monoin x; monoout y; y = tan1(x);",
         "monoin x; monoout y; float temp=0.0;\r\n" + constants +
             Lines({"movaps xmm0,x;", "mulps xmm0,F65536P0000000000;", "addps xmm0,F16384P0000000000;",
                    "movaps temp,xmm0;"}) +
             SineLookups() +
             Lines({"movaps xmm0,temp;", "movaps xmm1,x;", "mulps xmm1,F65536P0000000000;", "movaps temp,xmm1;"}) +
             SineLookups() +
             Lines({"movaps xmm1,temp;", "divps xmm1,xmm0;", "//Assignment> sLeft=xmm1", "movaps y,xmm1;"})},
    });
}

TEST(DspCodeFunctions, X87Functions)
{
    ExpectTexts({
        {"monoin x; monoout y; y = log10(x);",
         "monoin x; monoout y; float temp=0.0;\r\n" + Lines({"movaps xmm0,x;", "movaps temp,xmm0;"}) +
             PerLane({"fldlg2;", "fld temp[#];", "fyl2x;", "fstp temp[#];"}) +
             Lines({"movaps xmm0,temp;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        {"monoin x; monoout y; y = rndint(x + x);",
         "monoin x; monoout y; float temp=0.0;\r\n" + Lines({"movaps xmm0,x;", "addps xmm0,x;", "movaps temp,xmm0;"}) +
             PerLane({"fld temp[#];", "frndint;", "fstp temp[#];"}) +
             Lines({"movaps xmm0,temp;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // Every lane is converted (each lane is a voice).
        {"monoin x; monoout y; y = int(x);",
         "monoin x; monoout y; float temp=0.0;\r\n" + Lines({"movaps xmm0,x;", "movaps temp,xmm0;"}) +
             PerLane({"fld temp[#];", "fistp temp[#];", "fild temp[#];", "fstp temp[#];"}) +
             Lines({"movaps xmm0,temp;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
    });
}

TEST(DspCodeFunctions, MaxAndMin)
{
    ExpectTexts({
        {"monoin a; monoin b; monoout y; y = max(a, b);",
         "monoin a; monoin b; monoout y; " +
             Lines({"movaps xmm0,b;", "maxps xmm0,b;", "maxps xmm0,a;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // Register operands use the register forms of maxps and minps.
        {"monoin a; monoin b; monoout y; y = min(a * b, a + b);",
         "monoin a; monoin b; monoout y; " +
             Lines({"movaps xmm0,a;", "mulps xmm0,b;", "movaps xmm1,a;", "addps xmm1,b;", "movaps xmm2,xmm1;",
                    "minps xmm2,xmm1;", "minps xmm2,xmm0;", "//Assignment> sLeft=xmm2", "movaps y,xmm2;"})},
    });
}

TEST(DspCodeFunctions, RemainderCarriesItsOperandsInAFreeRegister)
{
    std::string lanes = PerLane({"fld temp2[#];", "fld temp[#];", "fprem;", "fstp temp[#];", "fstp st(0);"});
    ExpectTexts({
        {"monoin a; monoin b; monoout y; y = a % b;",
         "monoin a; monoin b; monoout y; float temp=0.0;\r\nfloat temp2=0.0;\r\n" +
             Lines({"movaps xmm0,a;", "movaps temp,xmm0;", "movaps xmm0,b;", "movaps temp2,xmm0;"}) + lanes +
             Lines({"movaps xmm0,temp;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // a * b in xmm0 is still needed: the remainder goes through xmm1.
        {"monoin a; monoin b; monoout y; y = a * b + b % a;",
         "monoin a; monoin b; monoout y; float temp=0.0;\r\nfloat temp2=0.0;\r\n" +
             Lines({"movaps xmm0,a;", "mulps xmm0,b;", "movaps xmm1,b;", "movaps temp,xmm1;", "movaps xmm1,a;",
                    "movaps temp2,xmm1;"}) +
             lanes + Lines({"movaps xmm1,temp;", "addps xmm0,xmm1;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
    });
}

TEST(DspCodeBlocks, HopBlocks)
{
    std::string head = "monoout y; float F1P0000000000=1.0000000000;\r\n";
    std::string body =
        Lines({"movaps xmm0,y;", "addps xmm0,F1P0000000000;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"});
    ExpectTexts({
        {"monoout y; hop(4) { y = y + 1; }",
         head + Lines({"mov eax,ecx;", "and eax,4;", "cmp eax,0;", "jnz end;"}) + body + Lines({"end:"})},
        {"monoout y; hop(3) { y = y + 1; }",
         head + Lines({"mov eax,ecx;", "cmp eax,0;", "jnz end;"}) + body + Lines({"end:"})},
        {"monoout y; hop(1) { y = y + 1; }", head + body},
        {"monoout y; hop(0) { y = y + 1; }", head + body},
        // Each hop block has its own label.
        {"monoout y; hop(2) { y = y + 1; } hop(8192) { y = y + 1; } hop(4096) { y = y + 1; }",
         head + Lines({"mov eax,ecx;", "and eax,2;", "cmp eax,0;", "jnz end;"}) + body + Lines({"end:"}) +
             Lines({"mov eax,ecx;", "cmp eax,0;", "jnz end1;"}) + body + Lines({"end1:"}) +
             Lines({"mov eax,ecx;", "and eax,4096;", "cmp eax,0;", "jnz end2;"}) + body + Lines({"end2:"})},
    });
}

TEST(DspCodeBlocks, LoopAndStageBlocks)
{
    std::string head = "monoout y; float F2P0000000000=2.0000000000;\r\n";
    std::string body =
        Lines({"movaps xmm0,y;", "mulps xmm0,F2P0000000000;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"});
    auto loop = [&](const char* count, const char* label) {
        return "push eax;\r\nmov eax," + std::string(count) + ";\r\n" + label + ":\r\npush eax;\r\n" + body +
               "pop eax;\r\nadd eax,-1;\r\ncmp eax,0;\r\njnz " + label + ";\r\npop eax;\r\n";
    };
    ExpectTexts({
        {"monoout y; loop(3) { y = y * 2; } loop(1) { y = y * 2; } loop(5) { y = y * 2; }",
         head + loop("3", "start0") + body + loop("5", "start1")},
        {"monoout y; stage(0) { y = y * 2; loop(2) { y = y * 2; } } y = y * 2;",
         head + Lines({"stage0;"}) + body + loop("2", "start0") + Lines({"stage1;"}) + body},
        // Stage 4 does not exist: reading stops.
        {"monoout y; stage(4) { y = y * 2; }", "monoout y; "},
    });
}

// ----- what the compiler does where a plain reading would go wrong -----

TEST(DspCodeMended, DeclarationsTheAssemblerReadsAsWritten)
{
    ExpectTexts({
        // The ";" right after the connector's name, so that the declared name is the one
        // the code uses; the white space and comments after the ";" stay.
        {"monoin x ; monoout /* out */ y /* c */ ; y = x;",
         "monoin x; monoout /* out */ y; " + Lines({"//Assignment> sLeft=x", "movaps xmm0,x;", "movaps y,xmm0;"})},
        // A "//" comment at the very end does not swallow the declarations below it.
        {"monoin x; // the input", "monoin x; // the input\r\n"},
        {"monoin x; // the input\nmonoout y; float a = 2;",
         "monoin x; // the input\nmonoout y; float a=2.0000000000;\r\n"},
        // Names the assembler would not read as the same variable do not fit: "_" is no
        // character of its names, and "xmm0" to "xmm7" are its registers.
        {"monoout y; float a, my_b = 1; y = a;", "monoout y; float a=0.0000000000;\r\n"},
        {"monoout y; monoin in_1; y = 1;", "monoout y; "},
        {"monoout y; float xmm 3; y = 1;", "monoout y; "},
        {"monoout y; float xmm8, xmm1a; y = xmm8 + xmm1a;",
         "monoout y; float xmm8=0.0000000000;\r\nfloat xmm1a=0.0000000000;\r\n" +
             Lines({"movaps xmm0,xmm8;", "addps xmm0,xmm1a;", "//Assignment> sLeft=xmm0", "movaps y,xmm0;"})},
        // A comment inside a name: the comment lines of the code stay one line each.
        {"monoout y; float a// x\nb; y = a// x\nb;",
         "monoout y; float a// x\nb=0.0000000000;\r\n" +
             Lines({"//Assignment> sLeft=a// x b", "movaps xmm0,a// x\nb;", "movaps y,xmm0;"})},
        // An array has at least one element.
        {"float t[0], u[-3] = 1;",
         "float tmax=0.0000000000;\r\nfloat umax=0.0000000000;\r\nfloat t[1]=0.0000000000;\r\n"
         "float u[1]=1.0000000000;\r\n"},
        // A scalar and an array of one name: the first declaration stands.
        {"monoin c; float s, s[4], t[2], t = 5, c[8];",
         "monoin c; float s=0.0000000000;\r\nfloat tmax=1.0000000000;\r\nfloat t[2]=0.0000000000;\r\n"},
        // Literals beyond the float range do not fit (the declarator is then read as one
        // without a number, and the declaration stops at the "=").
        {"monoout y; float a = 1e39; y = a;", "monoout y; float a=0.0000000000;\r\n"},
        {"monoout y; y = 1e3; y = 1e39; y = 2;",
         "monoout y; float F1000P0000000000=1000.0000000000;\r\n" +
             Lines({"//Assignment> sLeft=F1000P0000000000", "movaps xmm0,F1000P0000000000;", "movaps y,xmm0;"})},
    });
}

TEST(DspCodeMended, UnfinishedBlocksAreDropped)
{
    std::string head = "monoout y; float F1P0000000000=1.0000000000;\r\n";
    std::string first = Lines({"//Assignment> sLeft=F1P0000000000", "movaps xmm0,F1P0000000000;", "movaps y,xmm0;"});
    ExpectTexts({
        // The code before the loop stays; the loop's statements do not run once without it.
        {"monoout y; y = 1; loop(3) { y = 1; ", head + first},
        {"monoout y; y = 1; loop(3) { y = 1; y = ; }", head + first},
        // A hop whose "}" is missing would jump to a label that is never written.
        {"monoout y; y = 1; hop(2) { y = 1; ", head + first},
        {"monoout y; y = 1; stage(2) { y = 1; ", head + first + Lines({"stage2;"}) + first},
    });
}

TEST(DspCodeMended, ScratchAndBoundNamesTheSourceDeclared)
{
    // The source's own "temp" and "tmax" keep their cells: the scratch variable and the
    // array's bound take names of their own.
    std::string text = Compile("monoin x; monoout y; float temp = 5, t[4], tmax = 9; y = t[x] + temp; tmax = 100;");
    EXPECT_NE(text.find("float tempx=0.0;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("float temp=5.0000000000;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("minps xmm0,F3P0000000000;\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("minps xmm0,tmax;"), std::string::npos) << text;
    EXPECT_NE(text.find("fstp tempx[3];\r\nmovaps xmm0,tempx;\r\n"), std::string::npos) << text;
}

TEST(DspCodeMended, RegisterExhaustionStopsBeforeTheStatement)
{
    // Nine products alive at once need nine registers.
    std::string source = "monoin a; monoout y; y = a;";
    std::string nested = " y = a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + a*a))))))));";
    SDspCompileInfo info;
    std::string text = Compile(source + nested + " y = a;", &info);
    EXPECT_TRUE(info.tooComplex);
    EXPECT_FALSE(info.readWhole);
    EXPECT_EQ(info.stopOffset, int(source.size() + 1));
    EXPECT_EQ(text, "monoin a; monoout y; " +
                        Lines({"//Assignment> sLeft=a", "movaps xmm0,a;", "movaps y,xmm0;",
                               "//Too complex: a statement needs more than eight registers at once; it and what "
                               "follows are not compiled"}));
    // Eight at once fit; and a long chain reuses the registers whose values are consumed.
    std::string eight = " y = a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a)))))));";
    Compile(source + eight, &info);
    EXPECT_TRUE(info.readWhole);
    text = Compile(source + " y = a + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12;", &info);
    EXPECT_TRUE(info.readWhole);
    EXPECT_EQ(text.find("xmm8"), std::string::npos);
}

TEST(DspCodeMended, SineTableLookupsStopAtWhatAUnitHolds)
{
    // 63 lookups fit (252 table addresses); the 64th statement is not compiled.
    std::string source = "monoin a; monoout y; float s;";
    for (int i = 0; i < 31; ++i)
        source += " s = s + tan1(a);";
    source += " y = sin1(s);";
    SDspCompileInfo info;
    std::string text = Compile(source, &info);
    EXPECT_TRUE(info.readWhole);
    size_t stop = source.size() + 1;
    source += " y = cos1(s); y = 1;";
    text = Compile(source, &info);
    EXPECT_TRUE(info.tooComplex);
    EXPECT_EQ(info.stopOffset, int(stop));
    std::string end = "movaps y,xmm0;\r\n//Too complex: more than 63 sine-table lookups; the statement that exceeds "
                      "them and what follows are not compiled\r\n";
    ASSERT_GT(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(DspCodeMended, LoopLeftOpenByTooComplexStatementIsDropped)
{
    SDspCompileInfo info;
    std::string nested = "y = a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + (a*a + a*a))))))));";
    std::string text = Compile("monoin a; monoout y; loop(4) { y = a; " + nested + " }", &info);
    EXPECT_TRUE(info.tooComplex);
    EXPECT_EQ(text.find("push eax;"), std::string::npos) << text;
    EXPECT_EQ(text.find("movaps y,"), std::string::npos) << text;
}

TEST(DspCodeMixed, ALongProgramIsReadAndAssembledWhole)
{
    SDspCompileInfo info;
    std::string text = Compile(zvdsptest::MixedProgram(200), &info);
    EXPECT_TRUE(info.readWhole);
    EXPECT_NE(text.find("jnz end19;"), std::string::npos);
    EXPECT_NE(text.find("jnz start19;"), std::string::npos);
}
