// The instruction forms of the component assembler, one row per form, in the order in which
// a statement is tried against them: the first form whose whole syntax matches, up to its
// ";", and whose encoder accepts the operands, is the statement's meaning.
//
// Syntax: tokens separated by blanks. Words and punctuation are literal (lower case, matched
// exactly; a word is a prefix match, so "fst" also starts "fstp"). Placeholders:
//   %x  xmm register ("xmm" and a digit 0-7; the first is A, the second B)
//   %r  general register operand: eax, ebx, ecx, edx or ebp
//   %b  general register as the address inside [ ]
//   %n  variable NAME: its 16-byte cell; with %e the lane NAME [ ELEM ]
//   %a  variable NAME indexed by eax (the row spells the "[ eax ]" after it)
//   %e  lane 0-3     %d  digit 0-7     %i  integer     %t  table word or integer
//   %l  label NAME of a jump
// Register forms of a mnemonic stand before its NAME forms, so register words are registers
// there ("movaps xmm0,xmm1;" never reads a variable named "xmm1").
//
// Encoding: hexadecimal bytes and fields separated by blanks:
//   /r  ModRM: register field = the register operand when the row has a memory operand, else
//       the first register operand, r/m = the memory operand or the second register
//   /R  ModRM as /r with the two register operands the other way round (stores to r/m)
//   /0../7  ModRM with that extension in the register field, r/m = the one operand
//   +r  the general register's number added to the byte before
//   +d  DIGIT added to the byte before
//   ib  low byte of the integer (DIGIT when the row has no integer)
//   id  the 32-bit integer or table address
//   cd  32-bit jump displacement, counted from the end of the instruction, to the label or
//       given by the integer
// A variable operand is ebp + 32-bit displacement (ModRM 85 + 8 * reg); an indexed one is
// ebp + eax + 32-bit displacement (ModRM 84 + 8 * reg, SIB 05); [ REG ] is ModRM 00 + 8 * reg
// + REG. Displacements of variables are written as zeros and patched when the owner gives the
// variable its data offset.
//
// Registers: the accepted general-register tuples, one per blank-separated entry, the
// registers of one tuple in text order separated by commas. A combination that is not listed
// is not encoded: the statement matches no form and reading stops there (in both passes).
//
// Numbers 1 to 92 are the form numbers of the language. 93 and 94 are the register forms of
// maxps and minps, which the DSP compiler emits for "max" and "min" of two register values.
// The second table, from 95 on, holds the program's own forms: the stock components' texts
// gather four lanes into one register with them, so that a cell written lane by lane is
// never read back whole (a 16-byte load cannot take its data from four 4-byte stores still
// on their way to memory, and waits for them). %s is a table word or an integer as the
// displacement of [eax*4+disp32]: a table entry indexed by EAX. The register form of movss
// puts lane 0 of one register into another and keeps the other three lanes: a component that
// writes one lane of a cell stores the whole cell with it.
// fprem is FPREM (D9 F8), the partial remainder with the sign of the dividend that "%" of the
// DSP language computes; D9 F5 would be FPREM1 (8 % 3 gives -1).
#include "code/AsmEncoding.h"

namespace zvasm {

namespace {

const SAsmFormRow kFormRows[] = {
    // number, syntax, encoding, registers
    {1, "addps %x , %x ;", "0F 58 /r", ""},
    {2, "addps %x , %n ;", "0F 58 /r", ""},
    {3, "add %r , %r ;", "03 /r", "eax,ebx"},
    {4, "add %r , %t ;", "05 id", "eax"},
    {5, "add %r , %n [ %e ] ;", "03 /r", "eax"},
    {6, "andnps %x , %x ;", "0F 55 /r", ""},
    {7, "andps %x , %x ;", "0F 54 /r", ""},
    {8, "andps %x , %n ;", "0F 54 /r", ""},
    {9, "and %r , %t ;", "25 id", "eax"},
    {10, "call %r ;", "FF /2", "eax"},
    {11, "cmp %r , %i ;", "3D id", "eax"},
    {12, "cmp %r , %r ;", "3B /r", "eax,ebx ebx,eax"},
    {13, "cmpps %x , %x , %d ;", "0F C2 /r ib", ""},
    {14, "cmpps %x , %n , %d ;", "0F C2 /r ib", ""},
    {15, "cvtps2dq %x , %x ;", "66 0F 5B /r", ""},
    {16, "cvtdq2ps %x , %x ;", "0F 5B /r", ""},
    {17, "cvtps2dq %x , %n ;", "66 0F 5B /r", ""},
    {18, "cvtdq2ps %x , %n ;", "0F 5B /r", ""},
    {19, "divps %x , %x ;", "0F 5E /r", ""},
    {20, "divps %x , %n ;", "0F 5E /r", ""},
    {21, "fld1 ;", "D9 E8", ""},
    {22, "fstp st ( %d ) ;", "DD D8 +d", ""},
    {23, "fld st ( %d ) ;", "D9 C0 +d", ""},
    {24, "f2xm1 ;", "D9 F0", ""},
    {25, "fscale ;", "D9 FD", ""},
    {26, "fyl2x ;", "D9 F1", ""},
    {27, "fldlg2 ;", "D9 EC", ""},
    {28, "frndint ;", "D9 FC", ""},
    {29, "fprem ;", "D9 F8", ""},
    {30, "fcos ;", "D9 FF", ""},
    {31, "fild %n [ %e ] ;", "DB /0", ""},
    {32, "fistp %n [ %e ] ;", "DB /3", ""},
    {33, "fist %n [ %e ] ;", "DB /2", ""},
    {34, "fld %n [ %e ] ;", "D9 /0", ""},
    {35, "fld [ %b ] ;", "D9 /0", "eax"},
    {36, "fstp [ %b ] ;", "D9 /3", "eax"},
    {37, "fptan ;", "D9 F2", ""},
    {38, "fsin ;", "D9 FE", ""},
    {39, "fsincos ;", "D9 FB", ""},
    {40, "fsub ;", "DE E9", ""},                 // st(1) - st(0) into st(1), pop
    {41, "fstp %a [ eax ] ;", "D9 /3", ""},
    {42, "fstp %n [ %e ] ;", "D9 /3", ""},
    {43, "fst %n [ %e ] ;", "D9 /2", ""},
    {44, "fxch ;", "D9 C9", ""},                 // st(0) <-> st(1)
    {45, "fmul ;", "DE C9", ""},                 // st(1) * st(0) into st(1), pop
    {46, "fadd ;", "DE C1", ""},                 // st(1) + st(0) into st(1), pop
    {47, "fld %a [ eax ] ;", "D9 /0", ""},
    {48, "inc [ %b ] ;", "FF /0", "eax"},        // 32-bit increment
    {49, "jnz %l ;", "0F 85 cd", ""},
    {50, "jz %l ;", "0F 84 cd", ""},
    {51, "jg %l ;", "0F 8F cd", ""},
    {52, "jng %l ;", "0F 8E cd", ""},
    {53, "jl %l ;", "0F 8C cd", ""},
    {54, "jnl %l ;", "0F 8D cd", ""},
    {55, "jnz %i ;", "0F 85 cd", ""},
    {93, "maxps %x , %x ;", "0F 5F /r", ""},
    {56, "maxps %x , %n ;", "0F 5F /r", ""},
    {94, "minps %x , %x ;", "0F 5D /r", ""},
    {57, "minps %x , %n ;", "0F 5D /r", ""},
    {58, "movd %r , %x ;", "66 0F 7E /R", "eax"},
    {59, "mov [ %b ] , %r ;", "89 /r", "eax,ebp ebx,eax ebx,edx"},
    {60, "mov eax , [ ebp + %i ] ;", "8B 85 id", ""},
    {61, "mov %r , %r ;", "8B /r", "eax,ecx ebx,eax ecx,eax"},
    {62, "mov %r , %n [ %e ] ;", "8B /r", "eax"},
    {63, "mov %n [ %e ] , %r ;", "89 /r", "eax"},
    {64, "mov %r , %t ;", "B8 +r id", "eax ebx"},
    {65, "mov %r , [ %b ] ;", "8B /r", "eax,eax ebx,eax ecx,eax"},
    {66, "mov [ %b ] , %t ;", "C7 /0 id", "eax"},
    {67, "minps %x , [ %b ] ;", "0F 5D /r", "eax ebx"},
    {68, "movaps [ %b ] , %x ;", "0F 29 /r", "eax ebx"},
    {69, "movaps %x , [ %b ] ;", "0F 28 /r", "eax ebx"},
    {70, "movaps %a [ eax ] , %x ;", "0F 29 /r", ""},
    {71, "movaps %x , %a [ eax ] ;", "0F 28 /r", ""},
    {72, "movaps %x , %x ;", "0F 28 /r", ""},
    {73, "movaps %n , %x ;", "0F 29 /r", ""},
    {74, "movaps %x , %n ;", "0F 28 /r", ""},
    {75, "paddd %x , %n ;", "66 0F FE /r", ""},
    {76, "pand %x , %n ;", "66 0F DB /r", ""},
    {77, "pslld %x , %i ;", "66 0F 72 /6 ib", ""},
    {78, "mulps %x , %x ;", "0F 59 /r", ""},
    {79, "mulps %x , %n ;", "0F 59 /r", ""},
    {80, "orps %x , %x ;", "0F 56 /r", ""},
    {81, "orps %x , %n ;", "0F 56 /r", ""},
    {82, "push %r ;", "50 +r", "eax ebx ecx ebp"},
    {83, "pop %r ;", "58 +r", "eax ebx ecx ebp"},
    {84, "rcpps %x , %x ;", "0F 53 /r", ""},
    {85, "rdtsc ;", "0F 31", ""},
    {86, "shl %r , %i ;", "C1 /4 ib", "eax"},
    {87, "shr %r , %i ;", "C1 /5 ib", "eax"},
    {88, "subps %x , %x ;", "0F 5C /r", ""},
    {89, "sub %r , %t ;", "2D id", "eax"},
    {90, "subps %x , %n ;", "0F 5C /r", ""},
    {91, "sqrtps %x , %x ;", "0F 51 /r", ""},
    {92, "shufps %x , %x , %i ;", "0F C6 /r ib", ""},
};

const SAsmFormRow kProgramFormRows[] = {
    {95, "movss %x , %n [ %e ] ;", "F3 0F 10 /r", "", true},
    {96, "movss %x , [ eax * 4 + %s ] ;", "F3 0F 10 /r", "", true},
    {97, "unpcklps %x , %x ;", "0F 14 /r", "", true},
    {98, "movss %x , %x ;", "F3 0F 10 /r", "", true},
};

}  // namespace

const std::vector<SAsmFormRow>& AsmFormRows()
{
    static const std::vector<SAsmFormRow> rows(std::begin(kFormRows), std::end(kFormRows));
    return rows;
}

const std::vector<SAsmFormRow>& ProgramFormRows()
{
    static const std::vector<SAsmFormRow> rows(std::begin(kProgramFormRows), std::end(kProgramFormRows));
    return rows;
}

}  // namespace zvasm
