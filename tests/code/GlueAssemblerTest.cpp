// The glue assembler: every form against GNU as, the literal spelling of the forms, names
// and their offsets, measuring, the bounded form, and routines run in the arena.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/GlueAssembler.h"
#include "platform/Arena.h"
#include "code/WaveTables.h"
#include "tests/support/TestSupport.h"

namespace {

// Assemble splits these pairs into two parallel arrays, so the name at index i belongs to the
// offset at index i.
struct Name {
    const char* name;
    // Byte displacement from ebp. An index in the text adds four bytes per step, so mono[1]
    // becomes 0x1230 + 4 = 0x1234.
    DWORD offset;
};

// The cells the texts of these tests name; "big" lies beyond 16 bits.
const std::vector<Name> kNames = {
    {"mono", 0x1230}, {"poly", 0x1040}, {"mask", 0x1030}, {"big", 0x2F000}, {"a", 0x100}};

// Runs the unbounded form on a private buffer and returns just the bytes written from start on. A
// text that stops at an unknown form gives the bytes before it, so a refused first statement gives
// an empty vector. Through end the caller gets the final position, which is an index into the
// whole buffer and not a byte count.
std::vector<BYTE> Assemble(const std::string& text, const std::vector<Name>& names = kNames,
                           int start = 0, int* end = nullptr)
{
    CStringArray nameArray;
    CDWordArray offsets;
    for (const Name& n : names) {
        nameArray.Add(n.name);
        offsets.Add(n.offset);
    }
    // The call below passes no buffer size, so a text given to this helper must assemble to at
    // most 1000 bytes. The filler differs from zero, so bytes that were skipped rather than
    // written would show up in a comparison.
    std::vector<BYTE> buffer(start + 1000, 0xEE);
    int position = start;
    RunAssembler(CString(text), &nameArray, &offsets, buffer.data(), &position);
    if (end)
        *end = position;
    // The max keeps the range valid if the position ever ended before start; the result is then
    // empty.
    return std::vector<BYTE>(buffer.begin() + start, buffer.begin() + std::max(position, start));
}

// Sets the sine and saw tables to arena blocks for one test and restores them afterwards.
class CTablesFixture : public ::testing::Test {
protected:
    // The table forms write the address as a 32-bit immediate, so the tables must lie where Addr32
    // can express them. The blocks are never filled, because these tests compare addresses and not
    // samples.
    void SetUp() override
    {
        m_sine = g_sineTable;
        m_saw = g_sawTable;
        g_sineTable = static_cast<float*>(ArenaAllocData(64));
        g_sawTable = static_cast<float*>(ArenaAllocData(64));
    }
    void TearDown() override
    {
        // Free before restoring: the globals hold the only pointers to the two blocks. A test that
        // changes a global itself must therefore put it back before it ends, or its block is lost.
        ArenaFree(g_sineTable);
        ArenaFree(g_sawTable);
        g_sineTable = m_sine;
        g_sawTable = m_saw;
    }

private:
    float* m_sine = nullptr;
    float* m_saw = nullptr;
};

// Replaces every occurrence, resuming the search behind the inserted text so that a replacement
// containing the pattern cannot loop. The pattern must not be empty, since an empty one is found
// at every position and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

using GlueForms = CTablesFixture;

// One case per form, in the order the forms are tried. GNU as picks the shortest encoding,
// so the cases use displacements and immediates that need 32 bits, {load} for the
// register-register forms written with the load opcode, and {disp32} where a short
// displacement would do.
TEST_F(GlueForms, EveryFormEqualsGnuAs)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    struct Case {
        const char* glue;
        // Jumps need a translation: the glue's number counts from the end of the six-byte jump,
        // while "." in GNU as is its start. So "jnz -20;" is written as .+6-20.
        const char* gas;
        // The mode GNU as must use to give the same bytes. The glue writes dec with two bytes, FF
        // CB for ebx; in 32-bit mode as would pick the one-byte form, so the dec cases are
        // compared in 64-bit mode.
        bool bits64;
    } cases[] = {
        {"add eax,ebx;", "{load} add eax,ebx", false},
        {"add esi,eax;", "{load} add esi,eax", false},
        {"addps xmm1,xmm0;", "addps xmm1,xmm0", false},
        {"addps xmm3,mono;", "addps xmm3,[ebp+0x1230]", false},
        {"add eax,table_sine;", "add eax,SINE", false},
        {"add eax,table_saw;", "add eax,SAW", false},
        {"add eax,big[2];", "add eax,[ebp+0x2F008]", false},
        {"andps xmm7,xmm6;", "andps xmm7,xmm6", false},
        {"andps xmm0,mask;", "andps xmm0,[ebp+0x1030]", false},
        {"and dword ptr[eax+4096],2147483647;", "and dword ptr [eax+4096],2147483647", false},
        {"and eax,65535;", "and eax,65535", false},
        {"call edi;", "call edi", false},
        {"call esi;", "call esi", false},
        {"cmp eax,100000;", "cmp eax,100000", false},
        {"cmp ebx,-100000;", "cmp ebx,-100000", false},
        {"cmpps xmm2,mono,5;", "cmpps xmm2,[ebp+0x1230],5", false},
        {"dec eax;", "dec eax", true},
        {"dec ebx;", "dec ebx", true},
        {"divps xmm4,xmm5;", "divps xmm4,xmm5", false},
        {"fadd mono[1];", "fadd dword ptr [ebp+0x1234]", false},
        {"fild a[3];", "fild dword ptr [ebp+0x10C]", false},
        {"fld [eax];", "fld dword ptr [eax]", false},
        {"fld mono[0];", "fld dword ptr [ebp+0x1230]", false},
        {"fst mono[2];", "fst dword ptr [ebp+0x1238]", false},
        {"fstp mono[3];", "fstp dword ptr [ebp+0x123C]", false},
        {"fistp poly[0];", "fistp dword ptr [ebp+0x1040]", false},
        {"inc [eax];", "inc dword ptr [eax]", false},
        {"jnz -20;", "{disp32} jnz .+6-20", false},
        {"jz 1000;", "{disp32} jz .+6+1000", false},
        {"jg 0;", "{disp32} jg .+6", false},
        {"maxps xmm1,poly;", "maxps xmm1,[ebp+0x1040]", false},
        {"minps xmm6,mono;", "minps xmm6,[ebp+0x1230]", false},
        {"mov eax,mono[1];", "mov eax,[ebp+0x1234]", false},
        {"mov big[3],eax;", "mov [ebp+0x2F00C],eax", false},
        {"mov ebx,eax;", "{load} mov ebx,eax", false},
        {"mov edi,dword ptr[ebp+eax*4+4096];", "mov edi,[ebp+eax*4+4096]", false},
        {"mov edi,dword ptr[ebp+eax*8+4096];", "mov edi,[ebp+eax*8+4096]", false},
        {"mov edi,dword ptr[ebp+eax*1+4096];", "mov edi,[ebp+eax*1+4096]", false},
        {"movaps dword ptr[ebp+eax*2+4096],xmm3;", "movaps [ebp+eax*2+4096],xmm3", false},
        {"movaps xmm6,xmm7;", "movaps xmm6,xmm7", false},
        {"movaps dword ptr[esi+16],xmm1;", "{disp32} movaps [esi+16],xmm1", false},
        {"movaps xmm1,mono;", "movaps xmm1,[ebp+0x1230]", false},
        {"movaps mono,xmm1;", "movaps [ebp+0x1230],xmm1", false},
        {"mov eax,[eax];", "mov eax,[eax]", false},
        {"mov eax,-5;", "mov eax,-5", false},
        {"mov ebp,123456;", "mov ebp,123456", false},
        {"mov edi,eax;", "{load} mov edi,eax", false},
        {"mov edi,7;", "mov edi,7", false},
        {"mov esi,+8;", "mov esi,8", false},
        {"mov ebp,eax;", "{load} mov ebp,eax", false},
        {"mov ebp,edi;", "{load} mov ebp,edi", false},
        {"mov ebp,esi;", "{load} mov ebp,esi", false},
        {"mulps xmm2,xmm3;", "mulps xmm2,xmm3", false},
        {"mulps xmm0,big;", "mulps xmm0,[ebp+0x2F000]", false},
        {"push ebp;", "push ebp", false},
        {"push esi;", "push esi", false},
        {"push eax;", "push eax", false},
        {"push ebx;", "push ebx", false},
        {"pop ebp;", "pop ebp", false},
        {"pop esi;", "pop esi", false},
        {"pop eax;", "pop eax", false},
        {"pop ebx;", "pop ebx", false},
        {"rcpps xmm5,xmm4;", "rcpps xmm5,xmm4", false},
        {"ret;", "ret", false},
        {"shl eax,5;", "shl eax,5", false},
        {"shl mono[1],3;", "shl dword ptr [ebp+0x1234],3", false},
        {"subps xmm1,xmm2;", "subps xmm1,xmm2", false},
        {"subps xmm3,poly;", "subps xmm3,[ebp+0x1040]", false},
        {"xorps xmm0,xmm0;", "xorps xmm0,xmm0", false},
    };
    // The table addresses are known only after SetUp, so the case texts carry placeholders. The
    // inserted address is all decimal digits, so the second replacement cannot hit the result of
    // the first.
    auto gasText = [](const Case& c) {
        std::string gas = Replace(c.gas, "SINE", std::to_string(Addr32(g_sineTable)));
        return Replace(gas, "SAW", std::to_string(Addr32(g_sawTable)));
    };
    // One run of as for each mode over all cases; only when the bytes differ, one run per case
    // of that mode names the forms that differ.
    for (bool bits64 : {false, true}) {
        // Both sides are collected in case order, so the joined bytes can be compared in one go.
        // This works because no case's encoding depends on where it stands; the jumps are relative
        // to their own start.
        std::string gasAll;
        std::vector<BYTE> gotAll;
        for (const Case& c : cases) {
            if (c.bits64 != bits64)
                continue;
            gasAll += gasText(c) + "\n";
            std::vector<BYTE> got = Assemble(c.glue);
            gotAll.insert(gotAll.end(), got.begin(), got.end());
            // Measuring has no name table, yet the length must agree: a known and an unknown name
            // both take a four-byte displacement.
            EXPECT_EQ(RunAssemblerNew(c.glue), int(got.size())) << c.glue;
        }
        if (zvtest::GasAssemble(gasAll, bits64) == gotAll)
            continue;
        for (const Case& c : cases) {
            if (c.bits64 != bits64)
                continue;
            SCOPED_TRACE(c.glue);
            // Compared as hex text so that a failure prints both encodings side by side.
            EXPECT_EQ(zvtest::Hex(Assemble(c.glue)), zvtest::Hex(zvtest::GasAssemble(gasText(c), bits64)));
        }
    }
}

TEST(GlueAssembler, FramesAndTheLiteralSpellingOfForms)
{
    struct Case {
        const char* text;
        // Expected bytes as zvtest::Hex spells them. An empty string means nothing was written:
        // the first statement was refused and ended the assembly, so a "ret;" behind it leaves no
        // C3. Two worked cases: 300 is 0x12C, so "shl eax,300;" ends in 2C; a[3] is 0x100 + 12, so
        // its displacement is 0C 01 00 00, while a[4] is refused.
        const char* bytes;
    } cases[] = {
        {"push ebp;mov ebp,edi;pop ebp;ret;", "55 8B EF 5D C3"},
        {"  push ebp;\r\n\tmov ebp,edi;\n\n   pop ebp;\v\fret;\r\n", "55 8B EF 5D C3"},
        // White space may stand before a token, not inside a literal of several characters.
        {"push ebp ;", "55"},
        {"push  ebp; ret;", ""},
        {"mov ebp, edi; ret;", ""},
        {"push ebp; bogus; ret;", "55"},
        {"PUSH EBP;", ""},
        {"push ebp", ""},
        {"fst  mono[0];", "D9 95 30 12 00 00"},
        {"fstmono[0];", ""},
        {"movaps xmm1 , xmm 2 ;", "0F 28 CA"},
        // Names: exact text, white space after a name belongs to it.
        {"movaps xmm1,mono;", "0F 28 8D 30 12 00 00"},
        {"movaps mono,xmm1;", "0F 29 8D 30 12 00 00"},
        {"movaps xmm1,mono ;", "0F 28 8D FF FF FF FF"},
        {"movaps xmm1,Mono;", "0F 28 8D FF FF FF FF"},
        {"addps xmm1,xmm0;", "0F 58 C8"},
        {"xorps xmm0,xmm0;", "0F 57 C0"},
        {"fld a[0];fadd a[1];fstp a[3];", "D9 85 00 01 00 00 D8 85 04 01 00 00 D9 9D 0C 01 00 00"},
        {"fld a[4]; ret;", ""},
        {"mov eax,big[1];", "8B 85 04 F0 02 00"},
        // xmm8 is no register: the form that stores to a name takes it.
        {"movaps xmm8,xmm1;", "0F 29 8D FF FF FF FF"},
        // The scaled-index load writes bytes only for edi, ebp, eax; any other combination is
        // consumed without bytes and the assembly goes on.
        {"mov edi , dword ptr [ ebp + eax * 4 + 32 ] ;", "8B BC 85 20 00 00 00"},
        {"mov esi,dword ptr[ebp+eax*4+32]; ret;", "C3"},
        {"mov edi,dword ptr[ebp+ebx*4+32]; ret;", "C3"},
        {"mov edi,dword ptr[ebp+eax*3+32];", "8B BC 05 20 00 00 00"},
        {"movaps dword ptr[ebp+eax*5+16],xmm2;", "0F 29 94 05 10 00 00 00"},
        // Numbers: decimal, within their range; an immediate's low byte for a shift count.
        {"shl eax,300;", "C1 E0 2C"},
        {"mov eax,0x10; ret;", ""},
        {"mov eax,2147483648; ret;", ""},
        {"mov eax,-2147483648;", "B8 00 00 00 80"},
        {"mov eax,+5;", "B8 05 00 00 00"},
        {"and dword ptr[eax+4294967295],1;", "81 A0 FF FF FF FF 01 00 00 00"},
        {"and dword ptr[eax+4294967296],1; ret;", ""},
        {"and dword ptr[eax+-1],1; ret;", ""},
        {"cmpps xmm0,mask,7;", "0F C2 85 30 10 00 00 07"},
        {"cmpps xmm0,mask,8; ret;", ""},
        {"xorps xmm0,xmm0;cmp ebx,0;dec ebx;", "0F 57 C0 81 FB 00 00 00 00 FF CB"},
        {"cmp ebx,0;jz 0;", "81 FB 00 00 00 00 0F 84 00 00 00 00"},
        // A float declaration is accepted and writes nothing.
        {"float x = -1.5e3; push ebp;", "55"},
        {"float x = 1;float y=2.5E-2 ; ret;", "C3"},
        {"float x = ; ret;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zvtest::Hex(Assemble(c.text)), c.bytes);
    }
}

TEST(GlueAssembler, PositionCountsTheBytesWrittenFromTheStart)
{
    // The explicit length of 14 keeps the zero and the "ret;" behind it in the string; without it
    // the string would end at the zero and the case would prove nothing. The text must end there,
    // so no C3 follows.
    EXPECT_EQ(zvtest::Hex(Assemble(std::string("push ebp;\0ret;", 14))), "55");

    int end = 0;
    std::vector<BYTE> bytes = Assemble("push ebp; bogus; ret;", kNames, 10, &end);
    // Start 10 plus the one byte of push ebp. The refused statement leaves the position just
    // behind the last byte written.
    EXPECT_EQ(end, 11);
    EXPECT_EQ(zvtest::Hex(bytes), "55");
    // An empty text must leave the position where it was.
    Assemble("", kNames, 7, &end);
    EXPECT_EQ(end, 7);
}

TEST(GlueAssembler, WithoutANameTableEveryNameIsUnknown)
{
    std::vector<BYTE> buffer(16, 0);
    int position = 0;
    RunAssembler("movaps xmm0,mono;", nullptr, nullptr, buffer.data(), &position);
    // Three bytes of opcode and operand plus four of displacement. An unknown name is no error:
    // its displacement is filled with FF and the length stays that of a known name.
    EXPECT_EQ(position, 7);
    EXPECT_EQ(zvtest::Hex(std::vector<BYTE>(buffer.begin(), buffer.begin() + 7)), "0F 28 85 FF FF FF FF");
}

// The arrays are parallel, so "y" is found at index 1, where the offsets hold just one entry.
TEST(GlueAssembler, ANameWithoutItsOffsetRaisesTheIndexErrorAndTheNextRunIsClean)
{
    CStringArray names;
    CDWordArray offsets;
    names.Add("x");
    names.Add("y");
    offsets.Add(0x40);
    std::vector<BYTE> buffer(32, 0);
    int position = 0;
    EXPECT_THROW(RunAssembler("movaps xmm0,x;movaps xmm0,y;", &names, &offsets, buffer.data(), &position),
                 CIndexException);
    // The exception left the run before it in the middle of a text. This call has no name table,
    // so "y" is merely unknown here and the measure is the usual seven bytes.
    EXPECT_EQ(RunAssemblerNew("movaps xmm0,y;"), 7);
    // The failed run may already have advanced the position past the first statement.
    position = 0;
    RunAssembler("movaps xmm0,x;", &names, &offsets, buffer.data(), &position);
    EXPECT_EQ(zvtest::Hex(std::vector<BYTE>(buffer.begin(), buffer.begin() + position)), "0F 28 85 40 00 00 00");
}

TEST(GlueAssembler, RunAssemblerNewMeasuresWithoutNames)
{
    EXPECT_EQ(RunAssemblerNew("movaps xmm0,poly;andps xmm0,mask;"), 14);
    EXPECT_EQ(RunAssemblerNew("dec ebx;dec eax;"), 4);
    // Measuring stops at the unknown statement like assembling does, so the second push is not
    // counted.
    EXPECT_EQ(RunAssemblerNew("push ebp; nonsense; push ebp;"), 1);
    EXPECT_EQ(RunAssemblerNew(""), 0);
    // Longer than the scratch room the callers plan with: still measured exactly.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "movaps xmm0,poly;";
    EXPECT_EQ(RunAssemblerNew(CString(text)), 14000);
}

TEST(GlueAssembler, TheBoundedFormNeverWritesOutsideTheBuffer)
{
    CStringArray names;
    CDWordArray offsets;
    // The assembler is given the eight bytes from index 4 on, which leaves four guard bytes on
    // either side.
    std::vector<BYTE> buffer(16, 0xEE);
    int position = 2;
    RunAssembler("movaps xmm0,poly;movaps xmm1,poly;ret;", &names, &offsets, buffer.data() + 4, &position, 8);
    // The position also counts bytes that did not fit: 2 + 7 + 7 + 1 = 17. From position 2 there
    // is room for six bytes, so the first instruction is cut before its last byte.
    EXPECT_EQ(position, 17);
    EXPECT_EQ(zvtest::Hex(buffer), "EE EE EE EE EE EE 0F 28 85 FF FF FF EE EE EE EE");

    // A negative position is legal too. The pushes for -3, -2 and -1 are dropped, the fourth lands
    // at 0, and the position ends at 1.
    position = -3;
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    RunAssembler("push ebp;push ebp;push ebp;push ebp;", &names, &offsets, buffer.data() + 4, &position, 8);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(zvtest::Hex(buffer), "EE EE EE EE 55 EE EE EE EE EE EE EE EE EE EE EE");
}

TEST_F(GlueForms, TableAddressesAreTakenAtAssemblyTime)
{
    DWORD sine = Addr32(g_sineTable);
    std::vector<BYTE> bytes = Assemble("add eax,table_sine;");
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], 0x05);
    // The immediate is stored low byte first. The top byte is widened before its shift because a
    // value of 128 or more would overflow a signed int.
    EXPECT_EQ(DWORD(bytes[1] | bytes[2] << 8 | bytes[3] << 16 | DWORD(bytes[4]) << 24), sine);

    // TearDown frees whatever the global points to, so the block's pointer must be kept and put
    // back. With no table the form still writes its five bytes, with a zero address.
    float* saved = g_sawTable;
    g_sawTable = nullptr;
    EXPECT_EQ(zvtest::Hex(Assemble("add eax,table_saw;")), "05 00 00 00 00");
    g_sawTable = saved;
}

TEST(GlueAsmLabel, HoldsANameAndA32BitValue)
{
    CAsmLabel label("gain", 0x3F800000);
    EXPECT_EQ(label.GetName(), "gain");
    EXPECT_EQ(label.GetValue(), 0x3F800000u);
    label.SetValue(7);
    EXPECT_EQ(label.GetValue(), 7u);
}

}  // namespace

TEST(GlueAssembler, TheVoiceLoopsFormsEqualGnuAsInBothModes)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    // The forms of the poly section's loop and of its lanes' sum; each means the same in the
    // 64-bit process (the loop's index register is zero-extended there).
    struct Case {
        const char* glue;
        const char* gas32;
        // Addresses are spelled with 64-bit registers here, since a 32-bit base in 64-bit mode
        // would cost an address-size prefix and the bytes could not match.
        const char* gas64;
    } cases[] = {
        {"call eax;", "call eax", "call rax"},
        {"mov ebp,dword ptr[ebx*4+268468228];", "mov ebp,[ebx*4+268468228]", "mov ebp,[rbx*4+268468228]"},
        {"movaps xmm5,dword ptr[esi+0];", "{disp32} movaps xmm5,[esi+0]", "{disp32} movaps xmm5,[rsi+0]"},
        {"movaps xmm0,dword ptr[esi+-16];", "{disp32} movaps xmm0,[esi-16]", "{disp32} movaps xmm0,[rsi-16]"},
        {"movss xmm3,mono[2];", "movss xmm3,dword ptr [ebp+0x1238]", "movss xmm3,dword ptr [rbp+0x1238]"},
        {"movss xmm0,big[0];", "movss xmm0,dword ptr [ebp+0x2F000]", "movss xmm0,dword ptr [rbp+0x2F000]"},
        {"shufps xmm0,xmm0,0;", "shufps xmm0,xmm0,0", "shufps xmm0,xmm0,0"},
        {"shufps xmm7,xmm2,228;", "shufps xmm7,xmm2,228", "shufps xmm7,xmm2,228"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glue);
        // Assembled once and checked against both modes, which shows that the same bytes serve in
        // either.
        const std::vector<BYTE> got = Assemble(c.glue);
        EXPECT_EQ(RunAssemblerNew(c.glue), int(got.size()));
        EXPECT_EQ(zvtest::Hex(got), zvtest::Hex(zvtest::GasAssemble(c.gas32)));
        EXPECT_EQ(zvtest::Hex(got), zvtest::Hex(zvtest::GasAssemble(c.gas64, true)));
    }
}
