// The disassembler: a table of byte patterns, one row per instruction form, read by a small
// matcher. The first row that matches the bytes wins.
//
// Pattern notation, tokens separated by blanks:
//   HH        the byte HH (hexadecimal)
//   m:VV/MM   the ModRM byte m, where (m & MM) == VV
//   m:LL-HH   the ModRM byte m, from LL to HH
//   s:VV/MM   the SIB byte s, where (s & MM) == VV
//   d32, i32  a 32-bit little-endian displacement / immediate
//   i8        an 8-bit immediate
// Arguments of the text, in order, one letter each:
//   R  the reg field of m ((m >> 3) & 7): the xmm register of a memory form, the first of a
//      register form
//   B  the r/m field of m (m & 7): the second xmm register, the st(i) number, the register
//      of a shift by immediate
//   S  the scale factor of s (1, 2, 4 or 8)
//   D  d32 and I  i32, both signed
//   U  i8 unsigned, C  i8 signed
//
// Memory operands through [ebp+d32] are matched as mod 10, r/m 101 exactly, and scaled ones as
// [ebp+eax*scale+d32] exactly: those are the only such bytes the assemblers write, and any
// other ModRM or SIB byte means an instruction of another length, which must end the listing
// rather than be misread. The jumps show their displacement as stored, not the target.
#include "code/Disassembler.h"

#include <cstring>
#include <string>
#include <vector>

#include "code/AsmEncoding.h"

namespace {

struct CDisasmRow {
    const char* pattern;
    const char* text;
    const char* args;
};

const CDisasmRow kRows[] = {
    // ----- one byte and immediates -----
    {"50", "push eax;\r\n", ""},
    {"51", "push ecx;\r\n", ""},
    {"53", "push ebx;\r\n", ""},
    {"55", "push ebp;\r\n", ""},
    {"56", "push esi;\r\n", ""},
    {"58", "pop eax\r\n", ""},
    {"59", "pop ecx\r\n", ""},
    {"5B", "pop ebx\r\n", ""},
    {"5D", "pop ebp\r\n", ""},
    {"5E", "pop esi\r\n", ""},
    // The one-byte forms of x86-32 code; the assemblers now write FF C8 / FF CB (below).
    {"48", "dec eax;\r\n", ""},
    {"4B", "dec ebx;\r\n", ""},
    {"C3", "ret;\r\n", ""},
    {"05 i32", "add eax,%d\r\n", "I"},
    {"25 i32", "and eax,%d;\r\n", "I"},
    {"2D i32", "sub eax,%d;\r\n", "I"},
    {"3D i32", "cmp eax,%d;\r\n", "I"},
    {"B8 i32", "mov eax,%d;\r\n", "I"},
    {"BB i32", "mov ebx,%d;\r\n", "I"},
    {"BD i32", "mov ebp,%d;\r\n", "I"},
    {"BE i32", "mov esi,%d;\r\n", "I"},
    {"BF i32", "mov edi,%d;\r\n", "I"},

    // ----- general registers -----
    {"03 85 d32", "add eax,dword ptr[ebp+%d]\r\n", "D"},
    {"03 C3", "add eax,ebx;\r\n", ""},
    {"03 F0", "add esi,eax;\r\n", ""},
    {"3B D8", "cmp ebx,eax;\r\n", ""},
    {"3B C3", "cmp eax,ebx;\r\n", ""},
    {"81 A0 d32 i32", "and dword ptr[eax+%d],%d\r\n", "DI"},
    {"81 FB i32", "cmp ebx,%d;\r\n", "I"},
    {"89 28", "mov [eax],ebp;\r\n", ""},
    {"89 03", "mov [ebx],eax;\r\n", ""},
    {"89 13", "mov [ebx],edx;\r\n", ""},
    {"89 85 d32", "mov dword ptr[ebp+%d],eax\r\n", "D"},
    {"8B 00", "mov eax,[eax];\r\n", ""},
    {"8B 08", "mov ecx,[eax];\r\n", ""},
    {"8B 18", "mov ebx,[eax];\r\n", ""},
    {"8B 85 d32", "mov eax,dword ptr[ebp+%d]\r\n", "D"},
    {"8B BC s:05/3F d32", "mov edi,dword ptr[ebp+eax*%d+%d];\r\n", "SD"},
    {"8B 2C 9D d32", "mov ebp,dword ptr[ebx*4+%d];\r\n", "D"},
    {"8B C1", "mov eax,ecx;\r\n", ""},
    {"8B C8", "mov ecx,eax;\r\n", ""},
    {"8B D8", "mov ebx,eax;\r\n", ""},
    {"8B E8", "mov ebp,eax;\r\n", ""},
    {"8B EE", "mov ebp,esi;\r\n", ""},
    {"8B EF", "mov ebp,edi;\r\n", ""},
    {"8B F8", "mov edi,eax;\r\n", ""},
    {"C1 E0 i8", "shl eax,%d;\r\n", "U"},
    {"C1 E8 i8", "shr eax,%d;\r\n", "U"},
    {"C1 A5 d32 i8", "shl dword ptr[ebp+%d],%d;\r\n", "DU"},
    {"C7 00 i32", "mov [eax],%d;\r\n", "I"},
    {"FE 00", "inc [eax];\r\n", ""},
    {"FF 00", "inc dword ptr[eax];\r\n", ""},
    {"FF 10", "call [eax];\r\n", ""},
    {"FF C8", "dec eax;\r\n", ""},
    {"FF CB", "dec ebx;\r\n", ""},
    {"FF D0", "call eax;\r\n", ""},
    {"FF D6", "call esi;\r\n", ""},
    {"FF D7", "call edi;\r\n", ""},
    {"0F 31", "rdtsc;\r\n", ""},

    // ----- x87 -----
    {"D8 85 d32", "fadd dword ptr[ebp+%d];\r\n", "D"},
    {"D9 00", "fld dword ptr[eax]\r\n", ""},
    {"D9 18", "fstp dword ptr[eax]\r\n", ""},
    {"D9 84 05 d32", "fld dword ptr[ebp+%d+eax]\r\n", "D"},
    {"D9 85 d32", "fld dword ptr[ebp+%d]\r\n", "D"},
    {"D9 95 d32", "fst dword ptr[ebp+%d]\r\n", "D"},
    {"D9 9D d32", "fstp dword ptr[ebp+%d]\r\n", "D"},
    {"D9 9C 05 d32", "fstp dword ptr[ebp+%d+eax]\r\n", "D"},
    {"D9 m:C0-C7", "fld st(%d)\r\n", "B"},
    {"D9 C9", "fxch\r\n", ""},
    {"D9 E8", "fld1\r\n", ""},
    {"D9 EC", "fldlg2\r\n", ""},
    {"D9 F0", "f2xm1\r\n", ""},
    {"D9 F1", "fyl2x\r\n", ""},
    {"D9 F2", "fptan\r\n", ""},
    // D9 F5 is the IEEE remainder (quotient rounded to nearest), which the component
    // assembler writes for "fprem;"; D9 F8 is the truncating remainder.
    {"D9 F5", "fprem1\r\n", ""},
    {"D9 F8", "fprem\r\n", ""},
    {"D9 FB", "fsincos\r\n", ""},
    {"D9 FC", "frndint\r\n", ""},
    {"D9 FD", "fscale\r\n", ""},
    {"D9 FE", "fsin\r\n", ""},
    {"D9 FF", "fcos\r\n", ""},
    {"DB 85 d32", "fild dword ptr[ebp+%d]\r\n", "D"},
    {"DB 95 d32", "fist dword ptr[ebp+%d]\r\n", "D"},
    {"DB 9D d32", "fistp dword ptr[ebp+%d]\r\n", "D"},
    {"DD m:D8-DF", "fstp st(%d)\r\n", "B"},
    {"DE C1", "fadd\r\n", ""},
    {"DE C9", "fmul\r\n", ""},
    {"DE E9", "fsub\r\n", ""},

    // ----- two-byte opcodes 0F -----
    {"0F 28 m:00/C7", "movaps xmm%d,dword ptr[eax]\r\n", "R"},
    {"0F 28 m:03/C7", "movaps xmm%d,dword ptr[ebx]\r\n", "R"},
    {"0F 28 m:01/C7", "", ""},
    {"0F 28 m:02/C7", "", ""},
    {"0F 28 m:84/C7 s:05/3F d32", "movaps xmm%d,dword ptr[ebp+eax*%d+%d]\r\n", "RSD"},
    {"0F 28 m:85/C7 d32", "movaps xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
    {"0F 28 m:86/C7 d32", "movaps xmm%d,dword ptr[esi+%d]\r\n", "RD"},
    {"0F 28 m:C0/C0", "movaps xmm%d,xmm%d\r\n", "RB"},
    {"0F 29 m:00/C7", "movaps dword ptr[eax],xmm%d\r\n", "R"},
    {"0F 29 m:03/C7", "movaps dword ptr[ebx],xmm%d\r\n", "R"},
    {"0F 29 m:01/C7", "", ""},
    {"0F 29 m:02/C7", "", ""},
    {"0F 29 m:84/C7 s:05/3F d32", "movaps dword ptr[ebp+eax*%d+%d],xmm%d\r\n", "SDR"},
    {"0F 29 m:85/C7 d32", "movaps dword ptr[ebp+%d],xmm%d\r\n", "DR"},
    {"0F 29 m:86/C7 d32", "movaps dword ptr[esi+%d],xmm%d\r\n", "DR"},
    {"0F 51 m:C0/C0", "sqrtps xmm%d,xmm%d;\r\n", "RB"},
    {"0F 53 m:C0/C0", "rcpps xmm%d,xmm%d;\r\n", "RB"},
    {"0F 57 m:C0/C0", "xorps xmm%d,xmm%d;\r\n", "RB"},
    {"0F 54 m:C0/C0", "andps xmm%d,xmm%d\r\n", "RB"},
    {"0F 55 m:C0/C0", "andnps xmm%d,xmm%d\r\n", "RB"},
    {"0F 56 m:C0/C0", "orps xmm%d,xmm%d\r\n", "RB"},
    {"0F 58 m:C0/C0", "addps xmm%d,xmm%d\r\n", "RB"},
    {"0F 59 m:C0/C0", "mulps xmm%d,xmm%d\r\n", "RB"},
    {"0F 5B m:C0/C0", "cvtdq2ps xmm%d,xmm%d\r\n", "RB"},
    {"0F 5C m:C0/C0", "subps xmm%d,xmm%d\r\n", "RB"},
    {"0F 5E m:C0/C0", "divps xmm%d,xmm%d\r\n", "RB"},
    {"0F 5D m:C0/C0", "minps xmm%d,xmm%d\r\n", "RB"},
    {"0F 5F m:C0/C0", "maxps xmm%d,xmm%d\r\n", "RB"},
    {"0F 54 m:85/C7 d32", "andps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 55 m:85/C7 d32", "andnps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 56 m:85/C7 d32", "orps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 58 m:85/C7 d32", "addps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 59 m:85/C7 d32", "mulps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 5B m:85/C7 d32", "cvtdq2ps xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
    {"0F 5C m:85/C7 d32", "subps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 5E m:85/C7 d32", "divps xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
    {"0F 5D m:00/C7", "minps xmm%d,dword ptr[eax]\r\n", "R"},
    {"0F 5D m:03/C7", "minps xmm%d,dword ptr[ebx]\r\n", "R"},
    {"0F 5D m:01/C7", "", ""},
    {"0F 5D m:02/C7", "", ""},
    {"0F 5D m:85/C7 d32", "minps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 5F m:85/C7 d32", "maxps xmm%d,dword ptr [ebp+%d]\r\n", "RD"},
    {"0F 84 i32", "jz %d\r\n", "I"},
    {"0F 85 i32", "jnz %d\r\n", "I"},
    {"0F 8C i32", "jl %d\r\n", "I"},
    {"0F 8D i32", "jnl %d\r\n", "I"},
    {"0F 8E i32", "jng %d\r\n", "I"},
    {"0F 8F i32", "jg %d\r\n", "I"},
    {"0F C2 m:85/C7 d32 i8", "cmpps xmm%d,dword ptr [ebp+%d],%d\r\n", "RDC"},
    {"0F C2 m:C0/C0 i8", "cmpps xmm%d,xmm%d,%d\r\n", "RBC"},
    {"0F C6 m:C0/C0 i8", "shufps xmm%d,xmm%d,%d\r\n", "RBC"},
    {"0F 14 m:C0/C0", "unpcklps xmm%d,xmm%d\r\n", "RB"},

    // ----- prefix F3 0F -----
    {"F3 0F 10 m:04/C7 85 d32", "movss xmm%d,dword ptr[eax*4+%d]\r\n", "RD"},
    {"F3 0F 10 m:85/C7 d32", "movss xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
    {"F3 0F 10 m:C0/C0", "movss xmm%d,xmm%d\r\n", "RB"},

    // ----- prefix 66 0F -----
    {"66 0F 5B m:C0/C0", "cvtps2dq xmm%d,xmm%d\r\n", "RB"},
    {"66 0F 5B m:85/C7 d32", "cvtps2dq xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
    {"66 0F 72 m:F0-F7 i8", "pslld xmm%d,%d;\r\n", "BU"},
    {"66 0F 7E m:C0/C7", "movd eax,xmm%d;\r\n", "R"},
    {"66 0F DB m:C0/C0", "pand xmm%d,xmm%d\r\n", "RB"},
    {"66 0F FE m:C0/C0", "paddd xmm%d,xmm%d\r\n", "RB"},
    {"66 0F DB m:85/C7 d32", "pand xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
    {"66 0F FE m:85/C7 d32", "paddd xmm%d,dword ptr[ebp+%d]\r\n", "RD"},
};

// ----- the rows in a form the matcher reads quickly -----

enum class EToken { Byte, ModRm, Sib, Disp32, Imm32, Imm8 };

struct CToken {
    EToken kind;
    BYTE value;   // Byte: the byte; ModRm/Sib with a mask: the value after masking; range: low
    BYTE mask;    // 0 for a range
    BYTE high;    // range: the high end
};

struct CPattern {
    std::vector<CToken> tokens;
    int length = 0;
    const CDisasmRow* row = nullptr;
};

BYTE HexByte(const std::string& s) { return BYTE(std::stoul(s, nullptr, 16)); }

CPattern Compile(const CDisasmRow& row)
{
    CPattern pattern;
    pattern.row = &row;
    for (const std::string& token : zvasm::SplitBlanks(row.pattern)) {
        CToken t{EToken::Byte, 0, 0, 0};
        if (token == "d32") {
            t.kind = EToken::Disp32;
        } else if (token == "i32") {
            t.kind = EToken::Imm32;
        } else if (token == "i8") {
            t.kind = EToken::Imm8;
        } else if (token.size() > 2 && token[1] == ':') {
            t.kind = token[0] == 'm' ? EToken::ModRm : EToken::Sib;
            if (token[4] == '/') {
                t.value = HexByte(token.substr(2, 2));
                t.mask = HexByte(token.substr(5, 2));
            } else {
                t.value = HexByte(token.substr(2, 2));
                t.high = HexByte(token.substr(5, 2));
            }
        } else {
            t.value = HexByte(token);
        }
        pattern.tokens.push_back(t);
        pattern.length += (t.kind == EToken::Disp32 || t.kind == EToken::Imm32) ? 4 : 1;
    }
    return pattern;
}

// The patterns by their first byte (every pattern starts with a plain byte).
struct CPatternIndex {
    std::vector<CPattern> byFirst[256];

    CPatternIndex()
    {
        for (const CDisasmRow& row : kRows) {
            CPattern p = Compile(row);
            byFirst[p.tokens[0].value].push_back(p);
        }
    }
};

const CPatternIndex& Patterns()
{
    static const CPatternIndex index;
    return index;
}

LONG Read32(const BYTE* p)
{
    return LONG(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24);
}

bool Fits(const CToken& t, BYTE b)
{
    if (t.mask != 0)
        return (b & t.mask) == t.value;
    return b >= t.value && b <= t.high;
}

// The values one matched pattern gives its text.
struct CFields {
    BYTE modrm = 0;
    BYTE sib = 0;
    LONG disp = 0;
    LONG imm = 0;
    BYTE imm8 = 0;
};

bool Match(const CPattern& pattern, const BYTE* p, CFields* fields)
{
    for (const CToken& t : pattern.tokens) {
        switch (t.kind) {
        case EToken::Byte:
            if (*p != t.value)
                return false;
            ++p;
            break;
        case EToken::ModRm:
            if (!Fits(t, *p))
                return false;
            fields->modrm = *p++;
            break;
        case EToken::Sib:
            if (!Fits(t, *p))
                return false;
            fields->sib = *p++;
            break;
        case EToken::Disp32: fields->disp = Read32(p); p += 4; break;
        case EToken::Imm32: fields->imm = Read32(p); p += 4; break;
        case EToken::Imm8: fields->imm8 = *p++; break;
        }
    }
    return true;
}

int Argument(char kind, const CFields& f)
{
    switch (kind) {
    case 'R': return (f.modrm >> 3) & 7;
    case 'B': return f.modrm & 7;
    case 'S': return 1 << (f.sib >> 6);
    case 'D': return f.disp;
    case 'I': return f.imm;
    case 'U': return f.imm8;
    case 'C': return int(static_cast<signed char>(f.imm8));
    default: return 0;
    }
}

}  // namespace

CString DisassembleInstruction(const BYTE* buffer, int length, int& position)
{
    if (buffer == nullptr || position < 0 || position >= length)
        return CString();
    const BYTE* p = buffer + position;
    const int left = length - position;
    for (const CPattern& pattern : Patterns().byFirst[*p]) {
        CFields fields;
        if (pattern.length > left || !Match(pattern, p, &fields))
            continue;
        const CDisasmRow& row = *pattern.row;
        int args[3] = {0, 0, 0};
        for (int i = 0; i < 3 && row.args[i] != '\0'; ++i)
            args[i] = Argument(row.args[i], fields);
        position += pattern.length;
        if (row.text[0] == '\0')
            return CString();
        return FormatString(row.text, args[0], args[1], args[2]);
    }
    return CString();
}

CString DisassembleListing(const BYTE* buffer, int length)
{
    CString listing;
    int position = 0;
    for (int i = 0; i < kDisassemblyListingLines; ++i) {
        const int before = position;
        listing += DisassembleInstruction(buffer, length, position);
        if (position == before)
            break;
    }
    return listing;
}
