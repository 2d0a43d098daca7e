// The disassembler: every pattern the two assemblers write, read back with the lengths and
// operands objdump gives for the same bytes; the texts themselves; listings and their bounds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code/Disassembler.h"
#include "code/GlueAssembler.h"
#include "platform/Arena.h"
#include "tests/support/TestSupport.h"

namespace {

// Hexadecimal bytes; "d32" stands for the displacement 0x1234 and "i32" for the immediate -100.
std::vector<BYTE> FromHex(const std::string& hex)
{
    std::vector<BYTE> bytes;
    std::istringstream in(hex);
    std::string token;
    while (in >> token) {
        // The placeholders must be tested before the hexadecimal conversion: "d32" is itself valid
        // hexadecimal and would quietly become the single byte 0x32.
        if (token == "d32")
            bytes.insert(bytes.end(), {0x34, 0x12, 0x00, 0x00});
        else if (token == "i32")
            bytes.insert(bytes.end(), {0x9C, 0xFF, 0xFF, 0xFF});
        else
            bytes.push_back(BYTE(std::stoul(token, nullptr, 16)));
    }
    return bytes;
}

// ----- a canonical form of one instruction's text, ours or objdump's -----

std::string Lower(std::string s)
{
    // tolower is defined for unsigned char values and EOF, so a char that may be negative is
    // converted first.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsNumber(const std::string& s)
{
    // Looks no further than the first character after an optional sign, which is enough to tell
    // "0x10" or "-20" from a register such as eax or st(1). An empty string gives false.
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// Decimal or 0x hexadecimal with an optional sign, modulo 2^32.
DWORD Number(const std::string& s)
{
    bool negative = s[0] == '-';
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // Parsed in 64 bits and then cut to 32, so a sign-extended 0xffffffffffffff9c and a plain -100
    // both end as 0xffffff9c.
    DWORD value = DWORD(std::strtoull(s.c_str() + i, nullptr, s.compare(i, 2, "0x") == 0 ? 16 : 10));
    return negative ? DWORD(0u - value) : value;
}

std::string HexNumber(DWORD value)
{
    // The longest result, "0x" with eight digits and the terminator, takes 11 characters.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", value);
    return buf;
}

// "[ebp+16+eax]" and "[ebp+eax*1+0x10]" both become "[ebp+eax*1+0x10]".
std::string Memory(const std::string& operand)
{
    // Drops the brackets, then sorts the signed terms into base, index and displacement. For
    // "ebp+16+eax" the first register becomes the base, 16 the displacement and the second
    // register the index with scale 1.
    std::string inner = operand.substr(1, operand.size() - 2);
    std::string base, index;
    DWORD disp = 0;
    size_t at = 0;
    while (at < inner.size()) {
        // The search starts one past the current position so that the sign leading a term is not
        // taken for its end.
        size_t end = inner.find_first_of("+-", at + 1);
        if (end == std::string::npos)
            end = inner.size();
        std::string term = inner.substr(at, end - at);
        at = end;
        if (term[0] == '+')
            term = term.substr(1);
        if (IsNumber(term)) {
            // Displacements are added modulo 2^32, so a negative one matches its unsigned
            // spelling.
            disp += Number(term);
        } else if (term.find('*') != std::string::npos) {
            // A scaled register is the index wherever it stands. An address such as eax*4 plus a
            // displacement leaves the base empty, which comes out the same for both disassemblers.
            index = term;
        } else if (base.empty()) {
            base = term;
        } else {
            index = term + "*1";
        }
    }
    std::string out = "[" + base;
    if (!index.empty())
        out += "+" + index;
    // The displacement is written even when it is zero, so "[eax]" becomes "[eax+0x0]" whether or
    // not the source text spelled the zero out.
    return out + "+" + HexNumber(disp) + "]";
}

// Mnemonic and operands with sizes and spacing dropped, numbers in hexadecimal modulo 2^32,
// 8-bit immediates modulo 2^8, objdump's names for the jumps and for cmpps with a predicate,
// and jumps as displacements from the end of the instruction (objdump prints the target).
std::string Canonical(std::string text, DWORD offset, DWORD length)
{
    text = Lower(text);
    // Some of our texts end in ";" and a line break and others in the line break alone; both
    // endings are removed.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ';'))
        text.pop_back();
    size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    std::string operands;
    // Removing every space first lets the size words below match both "dword ptr[" and "dword ptr
    // [".
    for (char c : rest)
        if (c != ' ')
            operands += c;
    for (const char* size : {"xmmwordptr", "dwordptr", "byteptr"})
        for (size_t at = operands.find(size); at != std::string::npos; at = operands.find(size))
            operands.erase(at, std::strlen(size));

    static const std::map<std::string, std::string> jumps = {
        {"je", "jz"}, {"jne", "jnz"}, {"jge", "jnl"}, {"jle", "jng"}};
    static const std::map<std::string, std::string> popping = {
        {"faddp", "fadd"}, {"fmulp", "fmul"}, {"fsubp", "fsub"}};
    static const char* const predicates[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
    // Both texts pass through the same maps, so it does not matter which of two synonyms a side
    // uses as long as both end on the same one.
    if (jumps.count(mnemonic))
        mnemonic = jumps.at(mnemonic);
    const bool jump = mnemonic[0] == 'j';
    // The popping forms with st(1),st are written without operands on our side, so the operands
    // are dropped together with the trailing p. Other operands keep the objdump name.
    if (popping.count(mnemonic) && operands == "st(1),st") {
        mnemonic = popping.at(mnemonic);
        operands.clear();
    }
    if (mnemonic == "fxch" && operands == "st(1)")
        operands.clear();
    // The index in the predicate list is the immediate value: "cmpltps xmm0,xmm1" becomes "cmpps"
    // with the operands "xmm0,xmm1,1".
    for (int p = 0; p < 8; ++p)
        if (mnemonic == std::string("cmp") + predicates[p] + "ps") {
            mnemonic = "cmpps";
            operands += "," + std::to_string(p);
        }

    std::vector<std::string> parts;
    std::istringstream in(operands);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    // For these instructions one side may print the last byte signed and the other unsigned: -28
    // and 0xe4 agree once masked with 0xFF.
    const bool imm8 = mnemonic == "shufps" || mnemonic == "cmpps" || mnemonic == "pslld" || mnemonic == "shl" ||
                      mnemonic == "shr";
    std::string out = mnemonic;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string p = parts[i];
        if (p[0] == '[') {
            p = Memory(p);
        } else if (IsNumber(p)) {
            DWORD value = Number(p);
            // Our jumps are decimal displacements and objdump's are hexadecimal targets, so the
            // prefix tells which one needs converting. With six bytes at offset 0x100 and target
            // 0xa2, 0xa2 - 0x106 gives 0xffffff9c, that is -100.
            if (jump && p.compare(0, 2, "0x") == 0)
                value -= offset + length;  // objdump's target
            // The mask applies to the last operand alone, where the immediate stands.
            if (imm8 && i + 1 == parts.size())
                value &= 0xFF;
            p = HexNumber(value);
        }
        out += (i == 0 ? " " : ",") + p;
    }
    return out;
}

// Every byte pattern of the component assembler, and the rows of the table that no assembler
// writes now.
std::vector<BYTE> ComponentPatterns()
{
    static const char* const patterns[] = {
        // SSE forms.
        "0F 58 CA", "0F 58 8D d32", "0F 55 CA", "0F 54 CA", "0F 54 8D d32", "0F C2 C1 01", "0F C2 8D d32 05",
        "66 0F 5B CA", "0F 5B CA", "66 0F 5B 8D d32", "0F 5B 8D d32", "0F 5E CA", "0F 5E 8D d32",
        "0F 5F 8D d32", "0F 5D 8D d32", "66 0F 7E C8", "0F 5D 08", "0F 5D 0B", "0F 29 08", "0F 29 0B",
        "0F 28 08", "0F 28 13", "0F 29 8C 05 d32", "0F 28 8C 05 d32", "0F 28 F7", "0F 29 8D d32",
        "0F 28 8D d32", "66 0F FE 8D d32", "66 0F DB 8D d32", "66 0F 72 F3 17", "0F 59 CA", "0F 59 8D d32",
        "0F 56 CA", "0F 56 8D d32", "0F 53 CA", "0F 5C CA", "0F 5C 8D d32", "0F 51 CA", "0F C6 C1 E4",
        "0F C6 C0 00", "0F 5F CA", "0F 5D CA",
        // x87 forms.
        "D9 E8", "DD DB", "D9 C5", "D9 F0", "D9 FD", "D9 F1", "D9 EC", "D9 FC", "D9 F5", "D9 FF", "DB 85 d32",
        "DB 9D d32", "DB 95 d32", "D9 85 d32", "D9 00", "D9 18", "D9 F2", "D9 FE", "D9 FB", "DE E9",
        "D9 9C 05 d32", "D9 9D d32", "D9 95 d32", "D9 C9", "DE C9", "DE C1", "D9 84 05 d32",
        // General-register and jump forms.
        "03 C3", "05 i32", "03 85 d32", "25 i32", "FF D0", "3D i32", "3B C3", "3B D8", "FF 00", "89 28", "89 03",
        "89 13", "8B 85 d32", "8B C1", "8B D8", "8B C8", "89 85 d32", "B8 i32", "BB i32", "8B 00", "8B 18",
        "8B 08", "C7 00 i32", "50", "53", "51", "55", "58", "5B", "59", "5D", "0F 31", "C1 E0 2C", "C1 E8 05",
        "2D i32", "0F 85 i32", "0F 84 i32", "0F 8F i32", "0F 8E i32", "0F 8C i32", "0F 8D i32",
        // Rows no assembler writes now: the one-byte dec of x86-32 code, and a few others.
        "48", "4B", "FE 00", "FF 10", "0F 55 8D d32", "66 0F DB CA", "66 0F FE CA", "DD D8", "0F 28 02",
        "0F 29 01", "0F 5D 02", "D9 F8",
    };
    std::string hex;
    // The added space keeps the last byte of one pattern apart from the first byte of the next;
    // without it FromHex would read them as one token.
    for (const char* p : patterns)
        hex += std::string(p) + " ";
    return FromHex(hex);
}

// The glue assembler's bytes for every one of its forms.
std::vector<BYTE> GluePatterns()
{
    // The two arrays run in parallel: the name at an index has its data offset at the same index
    // of the other array.
    CStringArray names;
    CDWordArray offsets;
    names.Add("m");
    offsets.Add(0x1230);
    std::vector<BYTE> buffer(2000, 0);
    int position = 0;
    RunAssembler(
        "add eax,ebx;add esi,eax;addps xmm1,xmm0;addps xmm3,m;add eax,table_sine;add eax,m[2];"
        "andps xmm7,xmm6;andps xmm0,m;and dword ptr[eax+4096],-16;and eax,65535;call edi;call esi;"
        "cmp eax,100000;cmp ebx,-1;cmpps xmm2,m,5;dec eax;dec ebx;divps xmm4,xmm5;fadd m[1];"
        "fild m[3];fld [eax];fld m[0];fst m[2];fstp m[3];fistp m[0];inc [eax];jnz -20;jz 1000;"
        "jg 0;maxps xmm1,m;minps xmm6,m;mov eax,m[1];mov m[3],eax;mov ebx,eax;"
        "mov edi,dword ptr[ebp+eax*4+4096];mov edi,dword ptr[ebp+eax*2+8];"
        "movaps dword ptr[ebp+eax*8+4096],xmm3;movaps xmm6,xmm7;movaps dword ptr[esi+16],xmm1;"
        "movaps xmm1,m;movaps m,xmm1;mov eax,[eax];mov eax,-5;mov ebp,123456;mov edi,eax;"
        "mov edi,7;mov esi,8;mov ebp,eax;mov ebp,edi;mov ebp,esi;mulps xmm2,xmm3;mulps xmm0,m;"
        "push ebp;push esi;push eax;push ebx;pop ebp;pop esi;pop eax;pop ebx;rcpps xmm5,xmm4;"
        "ret;shl eax,5;shl m[1],3;subps xmm1,xmm2;subps xmm3,m;xorps xmm0,xmm0;",
        &names, &offsets, buffer.data(), &position, int(buffer.size()));
    // The assembler leaves in position the number of bytes it wrote. The zero bytes beyond must
    // go, since they would otherwise be disassembled as further instructions.
    buffer.resize(size_t(position));
    return buffer;
}

void ExpectAgreesWithObjdump(const std::vector<BYTE>& bytes)
{
    // Each line starts with the instruction's hexadecimal offset and a colon. The offsets give the
    // instruction boundaries against which our decoder is measured.
    std::vector<std::string> theirs = zvtest::ObjdumpIntel(bytes);
    std::vector<DWORD> offsets;
    for (const std::string& line : theirs)
        offsets.push_back(DWORD(std::stoul(line.substr(0, line.find(':')), nullptr, 16)));
    // The end of the bytes serves as one more offset, so the length of the last instruction is
    // also the difference of two neighbours.
    offsets.push_back(DWORD(bytes.size()));

    int position = 0;
    const int length = int(bytes.size());
    for (size_t k = 0; k + 1 < offsets.size(); ++k) {
        const std::string& line = theirs[k];
        SCOPED_TRACE(line);
        // Position and length are asserted, not just expected: once the two decoders are out of
        // step, each later comparison would be meaningless.
        ASSERT_EQ(DWORD(position), offsets[k]);
        int before = position;
        CString ours = DisassembleInstruction(bytes.data(), length, position);
        ASSERT_EQ(DWORD(position - before), offsets[k + 1] - offsets[k]) << "length";
        // An empty text with the right length is accepted here, so this check proves the length of
        // such rows and nothing about their operands.
        if (ours.IsEmpty())
            continue;  // the rows that only step over an instruction
        const DWORD len = offsets[k + 1] - offsets[k];
        // Both texts get the same offset and length, which a jump needs to turn its target into a
        // displacement. The + 2 skips the colon and the space after it.
        EXPECT_EQ(Canonical(ours.str(), offsets[k], len),
                  Canonical(line.substr(line.find(':') + 2), offsets[k], len))
            << "ours: " << ours.str();
    }
    EXPECT_EQ(position, length);
}

TEST(Disassembler, EveryGlueFormAgreesWithObjdump)
{
    // Without objdump there is nothing to compare against, so the test is skipped and does not
    // fail.
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    ExpectAgreesWithObjdump(GluePatterns());
}

TEST(Disassembler, EveryComponentAssemblerPatternAgreesWithObjdump)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    ExpectAgreesWithObjdump(ComponentPatterns());
}

TEST(Disassembler, TextsAndLengths)
{
    // An empty text has two meanings, told apart by the length: 0F 28 01 is stepped over as 3
    // bytes, while 0F 28 07 is not decoded and leaves the position at 0.
    struct Case {
        const char* bytes;
        const char* text;
        int length;  // 0: not decoded, position unchanged
    } cases[] = {
        {"0F 28 8D 10 00 00 00", "movaps xmm1,dword ptr[ebp+16]\r\n", 7},
        {"0F 28 13", "movaps xmm2,dword ptr[ebx]\r\n", 3},
        {"0F 28 08", "movaps xmm1,dword ptr[eax]\r\n", 3},
        {"0F 28 01", "", 3},
        {"0F 85 EC FF FF FF", "jnz -20\r\n", 6},
        {"3B D8", "cmp ebx,eax;\r\n", 2},
        {"3B C3", "cmp eax,ebx;\r\n", 2},
        {"FF D7", "call edi;\r\n", 2},
        {"FF C8", "dec eax;\r\n", 2},
        {"FF CB", "dec ebx;\r\n", 2},
        {"66 0F 72 F3 17", "pslld xmm3,23;\r\n", 5},
        {"0F C6 C1 E4", "shufps xmm0,xmm1,-28\r\n", 4},
        {"0F C2 C1 01", "cmpps xmm0,xmm1,1\r\n", 4},
        {"0F C2 8D 30 10 00 00 FF", "cmpps xmm1,dword ptr [ebp+4144],-1\r\n", 8},
        {"81 A0 00 10 00 00 F0 FF FF FF", "and dword ptr[eax+4096],-16\r\n", 10},
        {"8B BC 85 20 00 00 00", "mov edi,dword ptr[ebp+eax*4+32];\r\n", 7},
        {"0F 29 9C C5 00 10 00 00", "movaps dword ptr[ebp+eax*8+4096],xmm3\r\n", 8},
        {"D9 9C 05 FC FF FF FF", "fstp dword ptr[ebp+-4+eax]\r\n", 7},
        {"C1 E0 FF", "shl eax,255;\r\n", 3},
        {"C1 A5 34 12 00 00 03", "shl dword ptr[ebp+4660],3;\r\n", 7},
        {"DD DF", "fstp st(7)\r\n", 2},
        {"0F 5F C1", "maxps xmm0,xmm1\r\n", 3},
        {"0F 5D D7", "minps xmm2,xmm7\r\n", 3},
        {"5D", "pop ebp\r\n", 1},
        // Not decoded: other registers, other addressing forms, other opcodes.
        {"FF D3", "", 0},
        {"0F 29 C1", "", 0},
        {"0F 58 45 10", "", 0},
        {"0F 28 04 24", "", 0},
        {"0F 28 07", "", 0},
        {"0F 28 84 1D 00 00 00 00", "", 0},
        {"8B BC 24 20 00 00 00", "", 0},
        {"66 0F 7E C1", "", 0},
        {"0F 5F 45 10", "", 0},
        {"90", "", 0},
        {"0F", "", 0},
        // An instruction that would run past the bytes given is not decoded.
        {"0F 28 8D 10 00 00", "", 0},
        {"B8 01 02", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<BYTE> bytes = FromHex(c.bytes);
        // The position is passed by reference and moves forward by the decoded length, so starting
        // at 0 makes it equal to that length afterwards.
        int position = 0;
        CString text = DisassembleInstruction(bytes.data(), int(bytes.size()), position);
        EXPECT_EQ(text.str(), c.text);
        EXPECT_EQ(position, c.length);
    }
}

TEST(Disassembler, DecodesFromTheGivenPosition)
{
    std::vector<BYTE> bytes = FromHex("55 8B EF 5D C3");
    // Starting at 1 skips the one-byte push. The move takes two bytes, so the position ends at 3,
    // not at 2.
    int position = 1;
    EXPECT_EQ(DisassembleInstruction(bytes.data(), 5, position).str(), "mov ebp,edi;\r\n");
    EXPECT_EQ(position, 3);
    // A position at the end, a negative one and null code each give an empty text instead of a
    // read.
    position = 5;
    EXPECT_EQ(DisassembleInstruction(bytes.data(), 5, position).str(), "");
    EXPECT_EQ(position, 5);
    position = -1;
    EXPECT_EQ(DisassembleInstruction(bytes.data(), 5, position).str(), "");
    EXPECT_EQ(DisassembleInstruction(nullptr, 5, position).str(), "");
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(Disassembler, ListingOfARoutineBuffer)
{
    // 19 bytes of code in a routine buffer filled with return instructions: the code, then
    // "ret;" lines up to 400 lines in all.
    BYTE* code = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    ASSERT_NE(code, nullptr);
    int position = 0;
    // With no name tables m cannot be resolved and its displacement is assembled as -1, which is
    // why the expected text holds "ebp+-1".
    RunAssembler("push ebp;mov ebp,edi;movaps xmm0,m;movaps xmm0,m;pop ebp;", nullptr, nullptr, code, &position);
    // 1 + 2 + 7 + 7 + 1 bytes; the return counted as the 19th byte comes from the buffer's fill
    // and not from the assembler.
    ASSERT_EQ(position, 18);
    const std::string head =
        "push ebp;\r\nmov ebp,edi;\r\nmovaps xmm0,dword ptr[ebp+-1]\r\n"
        "movaps xmm0,dword ptr[ebp+-1]\r\npop ebp\r\n";
    // Five lines of code and 395 returns make the 400 lines at which a listing stops, well before
    // the end of the buffer.
    EXPECT_EQ(DisassembleListing(code, int(kRoutineBufferBytes)).str(), head + Repeat("ret;\r\n", 395));
    // Bounded by the length: the code alone.
    EXPECT_EQ(DisassembleListing(code, 19).str(), head + "ret;\r\n");
    // One byte less cuts off the first filled return, so just the assembled lines remain.
    EXPECT_EQ(DisassembleListing(code, 18).str(), head);
    EXPECT_EQ(DisassembleListing(code, 0).str(), "");
    EXPECT_EQ(DisassembleListing(nullptr, 100).str(), "");
    ArenaFree(code);
}

TEST(Disassembler, ListingEndsAtTheFirstByteNotDecoded)
{
    // After the push, 0F 28 01 is stepped over without adding a line. FF D3 is not decoded and
    // ends the listing, so the two returns behind it never appear.
    std::vector<BYTE> bytes = FromHex("55 0F 28 01 FF D3 C3 C3");
    EXPECT_EQ(DisassembleListing(bytes.data(), int(bytes.size())).str(), "push ebp;\r\n");
    // A listing never reads past its length, also when the last instruction is cut off.
    std::vector<BYTE> cut = FromHex("55 B8 01 02 03");
    // B8 needs four immediate bytes and has three, so the listing ends before it.
    EXPECT_EQ(DisassembleListing(cut.data(), int(cut.size())).str(), "push ebp;\r\n");
}

}  // namespace

TEST(Disassembler, TheProgramsOwnFormsAndTheVoiceLoopsAgreeWithObjdump)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    // The component assembler's own forms: movss of a lane, movss of a table entry, unpcklps,
    // movss of a register.
    ExpectAgreesWithObjdump(
        FromHex("F3 0F 10 8D d32 F3 0F 10 04 85 d32 F3 0F 10 3C 85 d32 0F 14 CA 0F 14 C1 F3 0F 10 C1 F3 0F 10 FA "));
    CStringArray names;
    CDWordArray offsets;
    names.Add("m");
    offsets.Add(0x1230);
    std::vector<BYTE> buffer(200, 0);
    int position = 0;
    RunAssembler("call eax;mov ebp,dword ptr[ebx*4+4096];movaps xmm2,dword ptr[esi+16];movss xmm1,m[2];"
                 "shufps xmm0,xmm0,0;",
                 &names, &offsets, buffer.data(), &position, int(buffer.size()));
    // Cut to the bytes written, so that the zero fill is not compared as code.
    buffer.resize(size_t(position));
    ExpectAgreesWithObjdump(buffer);
}
