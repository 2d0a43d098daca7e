// Every instruction form of the component assembler with every operand variant, against GNU
// as: each accepted variant must assemble to the bytes `as --32` gives for the same
// instruction, and to the bytes `as --64` gives for it with 64-bit address registers (so the
// code means the same when it runs in our 64-bit process); each general-register combination
// that a form does not encode must stop both passes. Pass-1 sizes must equal the pass-2 bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "code/AsmEncoding.h"
#include "code/Assembler.h"
#include "code/CodeUnit.h"
#include "tests/code/AssemblerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Our statement and the GNU as line, with placeholders:
//   ours  %x xmm  %r general register  %b address register  %n, %a the variable "v"  %e lane
//         %d digit  %i integer  %t table word or integer  %l label
//   as    the same, and %q a general register that is 64 bits wide in 64-bit mode (push, pop,
//         call), %b an address register (64 bits wide there), %m the variable's lane
//         [ebp+disp32], %a [ebp+eax+disp32], %P ebp (rbp)
// registers: the general-register combinations the form encodes; ints: the integers tried.
struct SFormCase {
    // Used here only to name the form in a mismatch report.
    int number;
    const char* ours;
    const char* gas;
    // Combinations are separated by spaces, and the registers within one by commas, in the order
    // of %r and %b in our statement. "eax,ebp ebx,eax" lists two pairs. A form that has general
    // registers but an empty list would have all its variants expected as refused.
    const char* registers;
    // Separated by spaces. A form with %i needs at least one value here: with an empty list it
    // yields no variants at all and would go untested without a failure.
    const char* ints;
};

// Both ends of the unsigned byte range, and values on each side of the signed limit.
const char* const kImm8 = "0 23 127 255";
// 305419896 is 0x12345678, whose four different bytes show a wrong byte order. The others are a
// negative number and both ends of the 32-bit range.
const char* const kImm32 = "305419896 -1000 2147483647 -2147483648";

// The as lines carry pseudo-prefixes where as could choose between encodings. {disp32} forces the
// four-byte displacement, also for jumps to near labels, where as would take the short form.
// {load} picks the opcode whose destination is the register field, since a register-to-register
// instruction has two valid encodings. In form 55 the jump is six bytes long, so the target
// .+6+(1000) gives a relative displacement of exactly 1000.
const SFormCase kForms[] = {
    {1, "addps %x,%x;", "addps %x,%x", "", ""},
    {2, "addps %x,%n;", "{disp32} addps %x,%m", "", ""},
    {3, "add %r,%r;", "{load} add %r,%r", "eax,ebx", ""},
    {4, "add %r,%t;", "add %r,%t", "eax", kImm32},
    {5, "add %r,%n[%e];", "{disp32} add %r,%m", "eax", ""},
    {6, "andnps %x,%x;", "andnps %x,%x", "", ""},
    {7, "andps %x,%x;", "andps %x,%x", "", ""},
    {8, "andps %x,%n;", "{disp32} andps %x,%m", "", ""},
    {9, "and %r,%t;", "and %r,%t", "eax", kImm32},
    {10, "call %r;", "call %q", "eax", ""},
    {11, "cmp %r,%i;", "cmp %r,%i", "eax", kImm32},
    {12, "cmp %r,%r;", "{load} cmp %r,%r", "eax,ebx ebx,eax", ""},
    {13, "cmpps %x,%x,%d;", "cmpps %x,%x,%d", "", ""},
    {14, "cmpps %x,%n,%d;", "{disp32} cmpps %x,%m,%d", "", ""},
    {15, "cvtps2dq %x,%x;", "cvtps2dq %x,%x", "", ""},
    {16, "cvtdq2ps %x,%x;", "cvtdq2ps %x,%x", "", ""},
    {17, "cvtps2dq %x,%n;", "{disp32} cvtps2dq %x,%m", "", ""},
    {18, "cvtdq2ps %x,%n;", "{disp32} cvtdq2ps %x,%m", "", ""},
    {19, "divps %x,%x;", "divps %x,%x", "", ""},
    {20, "divps %x,%n;", "{disp32} divps %x,%m", "", ""},
    {21, "fld1;", "fld1", "", ""},
    {22, "fstp st(%d);", "fstp st(%d)", "", ""},
    {23, "fld st(%d);", "fld st(%d)", "", ""},
    {24, "f2xm1;", "f2xm1", "", ""},
    {25, "fscale;", "fscale", "", ""},
    {26, "fyl2x;", "fyl2x", "", ""},
    {27, "fldlg2;", "fldlg2", "", ""},
    {28, "frndint;", "frndint", "", ""},
    {29, "fprem;", "fprem", "", ""},
    {30, "fcos;", "fcos", "", ""},
    {31, "fild %n[%e];", "{disp32} fild dword ptr %m", "", ""},
    {32, "fistp %n[%e];", "{disp32} fistp dword ptr %m", "", ""},
    {33, "fist %n[%e];", "{disp32} fist dword ptr %m", "", ""},
    {34, "fld %n[%e];", "{disp32} fld dword ptr %m", "", ""},
    {35, "fld [%b];", "fld dword ptr [%b]", "eax", ""},
    {36, "fstp [%b];", "fstp dword ptr [%b]", "eax", ""},
    {37, "fptan;", "fptan", "", ""},
    {38, "fsin;", "fsin", "", ""},
    {39, "fsincos;", "fsincos", "", ""},
    {40, "fsub;", "fsubp st(1),st", "", ""},
    {41, "fstp %a[eax];", "{disp32} fstp dword ptr %a", "", ""},
    {42, "fstp %n[%e];", "{disp32} fstp dword ptr %m", "", ""},
    {43, "fst %n[%e];", "{disp32} fst dword ptr %m", "", ""},
    {44, "fxch;", "fxch st(1)", "", ""},
    {45, "fmul;", "fmulp st(1),st", "", ""},
    {46, "fadd;", "faddp st(1),st", "", ""},
    {47, "fld %a[eax];", "{disp32} fld dword ptr %a", "", ""},
    {48, "inc [%b];", "inc dword ptr [%b]", "eax", ""},
    {49, "jnz %l;", "{disp32} jnz %l", "", ""},
    {50, "jz %l;", "{disp32} jz %l", "", ""},
    {51, "jg %l;", "{disp32} jg %l", "", ""},
    {52, "jng %l;", "{disp32} jng %l", "", ""},
    {53, "jl %l;", "{disp32} jl %l", "", ""},
    {54, "jnl %l;", "{disp32} jnl %l", "", ""},
    {55, "jnz %i;", "{disp32} jnz .+6+(%i)", "", "0 1000 -1000"},
    {56, "maxps %x,%n;", "{disp32} maxps %x,%m", "", ""},
    {57, "minps %x,%n;", "{disp32} minps %x,%m", "", ""},
    {58, "movd %r,%x;", "movd %r,%x", "eax", ""},
    {59, "mov [%b],%r;", "mov [%b],%r", "eax,ebp ebx,eax ebx,edx", ""},
    {60, "mov eax,[ebp+%i];", "{disp32} mov eax,[%P+(%i)]", "", "16 4160 -8"},
    {61, "mov %r,%r;", "{load} mov %r,%r", "eax,ecx ebx,eax ecx,eax", ""},
    {62, "mov %r,%n[%e];", "{disp32} mov %r,%m", "eax", ""},
    {63, "mov %n[%e],%r;", "{disp32} mov %m,%r", "eax", ""},
    {64, "mov %r,%t;", "mov %r,%t", "eax ebx", kImm32},
    {65, "mov %r,[%b];", "mov %r,[%b]", "eax,eax ebx,eax ecx,eax", ""},
    {66, "mov [%b],%t;", "mov dword ptr [%b],%t", "eax", kImm32},
    {67, "minps %x,[%b];", "minps %x,[%b]", "eax ebx", ""},
    {68, "movaps [%b],%x;", "movaps [%b],%x", "eax ebx", ""},
    {69, "movaps %x,[%b];", "movaps %x,[%b]", "eax ebx", ""},
    {70, "movaps %a[eax],%x;", "{disp32} movaps %a,%x", "", ""},
    {71, "movaps %x,%a[eax];", "{disp32} movaps %x,%a", "", ""},
    {72, "movaps %x,%x;", "movaps %x,%x", "", ""},
    {73, "movaps %n,%x;", "{disp32} movaps %m,%x", "", ""},
    {74, "movaps %x,%n;", "{disp32} movaps %x,%m", "", ""},
    {75, "paddd %x,%n;", "{disp32} paddd %x,%m", "", ""},
    {76, "pand %x,%n;", "{disp32} pand %x,%m", "", ""},
    {77, "pslld %x,%i;", "pslld %x,%i", "", kImm8},
    {78, "mulps %x,%x;", "mulps %x,%x", "", ""},
    {79, "mulps %x,%n;", "{disp32} mulps %x,%m", "", ""},
    {80, "orps %x,%x;", "orps %x,%x", "", ""},
    {81, "orps %x,%n;", "{disp32} orps %x,%m", "", ""},
    {82, "push %r;", "push %q", "eax ebx ecx ebp", ""},
    {83, "pop %r;", "pop %q", "eax ebx ecx ebp", ""},
    {84, "rcpps %x,%x;", "rcpps %x,%x", "", ""},
    {85, "rdtsc;", "rdtsc", "", ""},
    {86, "shl %r,%i;", "shl %r,%i", "eax", kImm8},
    {87, "shr %r,%i;", "shr %r,%i", "eax", kImm8},
    {88, "subps %x,%x;", "subps %x,%x", "", ""},
    {89, "sub %r,%t;", "sub %r,%t", "eax", kImm32},
    {90, "subps %x,%n;", "{disp32} subps %x,%m", "", ""},
    {91, "sqrtps %x,%x;", "sqrtps %x,%x", "", ""},
    {92, "shufps %x,%x,%i;", "shufps %x,%x,%i", "", kImm8},
    {93, "maxps %x,%x;", "maxps %x,%x", "", ""},
    {94, "minps %x,%x;", "minps %x,%x", "", ""},
};

// Patched into our code as the offset of "v" and written as a number into the as lines, so both
// sides must use this one constant. It is too large for a one-byte displacement.
const int kVarOffset = 0x1040;
const int kSlotBytes = 16;  // each variant is padded to 16 bytes on both sides

// The two arrays run in parallel: an index found in the first picks the 64-bit name in the second.
// Registers that a form does not list are still tried, which is how the refused variants arise:
// "push edx;" is one.
const char* const kGeneral[] = {"eax", "ebx", "ecx", "edx", "ebp"};
const char* const kGeneral64[] = {"rax", "rbx", "rcx", "rdx", "rbp"};

// One concrete statement with its two reference lines. The as lines are filled in for refused
// variants too, but the test then ignores them.
struct SVariant {
    std::string ours;
    std::string gas32;
    std::string gas64;
    bool accepted;
};

// An empty text gives an empty list, which is what forms without registers or integers rely on.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The caller uses the result as an array index without a check, so it may only pass names taken
// from kGeneral.
int GeneralIndex(const std::string& name)
{
    for (int i = 0; i < 5; ++i) {
        if (name == kGeneral[i])
            return i;
    }
    return -1;
}

// Every combination of operand values of a form.
std::vector<SVariant> Variants(const SFormCase& form)
{
    std::vector<char> kinds;  // placeholders of our statement, in order
    for (const char* p = form.ours; *p; ++p) {
        // Steps over the letter as well, so each '%' in a template must be followed by its
        // placeholder letter.
        if (*p == '%')
            kinds.push_back(*++p);
    }
    std::set<std::string> accepted;
    for (const std::string& tuple : Words(form.registers))
        accepted.insert(tuple);
    std::vector<std::string> ints = Words(form.ints);

    std::vector<SVariant> variants;
    std::vector<std::string> values(kinds.size());
    // Fixes the value of placeholder k, recurses for the ones after it, and builds a variant once
    // all are set, so the result is the full product of the choices. "add %r,%r;" gives 5 * 5 = 25
    // variants, of which only "eax,ebx" is accepted. It is a std::function because the lambda has
    // to call itself by name.
    std::function<void(size_t)> combine = [&](size_t k) {
        if (k < kinds.size()) {
            std::vector<std::string> choices;
            switch (kinds[k]) {
            case 'x': for (int i = 0; i < 8; ++i) choices.push_back("xmm" + std::to_string(i)); break;
            case 'r':
            case 'b': choices.assign(std::begin(kGeneral), std::end(kGeneral)); break;
            case 'e': choices = {"0", "1", "2", "3"}; break;
            // Eight values cover both uses of a digit: the x87 stack registers st(0) to st(7) and
            // the cmpps predicates 0 to 7.
            case 'd': for (int i = 0; i < 8; ++i) choices.push_back(std::to_string(i)); break;
            case 'i': choices = ints; break;
            case 't':
                choices = ints;
                // The table words come on top of the integers, so "add %r,%t;" is tried with 4 + 3
                // = 7 values for each register.
                choices.insert(choices.end(), {"sine", "sawtooth", "triangle"});
                break;
            case 'l': choices = {"back", "fwd"}; break;
            // Both %n and %a give the bare name "v". The difference between them lies in the text
            // around them and in the as template, which has %m or %a.
            default: choices = {"v"}; break;
            }
            for (const std::string& choice : choices) {
                values[k] = choice;
                combine(k + 1);
            }
            return;
        }
        // Our statement.
        SVariant variant;
        size_t next = 0;
        std::string tuple;
        // Stays 0 for a form without a lane placeholder, so that %m then means the start of the
        // variable.
        int elem = 0;
        for (const char* p = form.ours; *p; ++p) {
            if (*p != '%') {
                variant.ours += *p;
                continue;
            }
            char kind = *++p;
            const std::string& value = values[next++];
            variant.ours += value;
            // Builds the key in the notation of the registers column: "mov [%b],%r;" with ebx and
            // edx gives "ebx,edx", which is in the list of form 59.
            if (kind == 'r' || kind == 'b')
                tuple += (tuple.empty() ? "" : ",") + value;
            if (kind == 'e')
                elem = std::stoi(value);
        }
        // A statement without general registers has nothing to refuse and is always expected to
        // assemble.
        variant.accepted = tuple.empty() || accepted.count(tuple) != 0;
        // The GNU as lines: values taken by kind in the order of our statement.
        auto valuesOf = [&](const std::string& kindsWanted) {
            std::vector<std::string> list;
            for (size_t i = 0; i < kinds.size(); ++i) {
                if (kindsWanted.find(kinds[i]) != std::string::npos)
                    list.push_back(values[i]);
            }
            return list;
        };
        // %r and %b share one list, as do %i and %t, and the loop below takes from each list in
        // turn. The operands of one kind must therefore stand in the same order in both templates.
        // Of digits and labels only the first is used, so a form can have just one of each.
        std::vector<std::string> xmms = valuesOf("x"), generals = valuesOf("rb"), digits = valuesOf("d"),
                                 numbers = valuesOf("it"), labels = valuesOf("l");
        for (int bits : {32, 64}) {
            std::string line;
            size_t x = 0, g = 0, n = 0;
            char disp[32];
            for (const char* p = form.gas; *p; ++p) {
                if (*p != '%') {
                    line += *p;
                    continue;
                }
                switch (*++p) {
                case 'x': line += xmms[x++]; break;
                case 'r': line += generals[g++]; break;
                case 'q':
                case 'b': {
                    const std::string& name = generals[g++];
                    // Only %q and %b widen in 64-bit mode. A plain %r keeps its 32-bit name in
                    // both lines, because the operand itself stays 32 bits wide.
                    line += bits == 64 ? kGeneral64[GeneralIndex(name)] : name;
                    break;
                }
                case 'd': line += digits[0]; break;
                case 'i':
                case 't': {
                    const std::string& value = numbers[n++];
                    // as does not know the table words, so it gets the table's address as a
                    // decimal number. The tables must exist before the variants are built, or the
                    // address would not be the one our code holds.
                    int kind = CCodeUnit::WaveTableKind(value.c_str());
                    line += kind != kWaveTableNone ? std::to_string(CCodeUnit::WaveTableAddress(kind)) : value;
                    break;
                }
                // Numeric local labels of GNU as: 1b is the nearest "1:" before the line and 2f
                // the next "2:" after it. Every block can so reuse the same two numbers.
                case 'l': line += labels[0] == "back" ? "1b" : "2f"; break;
                case 'm':
                    // A lane is four bytes: lane 2 of the variable is at 0x1040 + 8 = 0x1048.
                    std::snprintf(disp, sizeof disp, "[%s+0x%x]", bits == 64 ? "rbp" : "ebp", kVarOffset + 4 * elem);
                    line += disp;
                    break;
                case 'a':
                    // No lane is added here, since the index register supplies the byte offset
                    // into the array.
                    std::snprintf(disp, sizeof disp, "[%s+0x%x]", bits == 64 ? "rbp+rax" : "ebp+eax", kVarOffset);
                    line += disp;
                    break;
                case 'P': line += bits == 64 ? "rbp" : "ebp"; break;
                }
            }
            (bits == 64 ? variant.gas64 : variant.gas32) = line;
        }
        variants.push_back(variant);
    };
    combine(0);
    return variants;
}

// The filler must be the byte that GasBlock gives to .balign. A longer input would be cut to the
// slot size, so callers check the length first.
std::vector<BYTE> Padded(std::vector<BYTE> bytes)
{
    bytes.resize(kSlotBytes, 0xCC);
    return bytes;
}

// The labels stand directly around the instruction, as "back:" and "fwd:" do in our text, so the
// jump distances agree. The alignment makes the blocks equal in size, and the instruction of block
// i starts at byte i * 16 of the output.
std::string GasBlock(const std::string& line)
{
    return "1:\n" + line + "\n2:\n.balign 16,0xcc\n";
}

}  // namespace

// Checks the assembler's own table, not kForms. The insert fails on a repeated number, and 94
// different numbers with 1 as the lowest and 94 as the highest leave no gap.
TEST(AssemblerForms, TheTableCompilesAndNumbersEveryFormOnce)
{
    std::set<int> numbers;
    for (const zvasm::CAsmForm& form : zvasm::AsmForms()) {
        SCOPED_TRACE(form.GetRow().syntax);
        EXPECT_TRUE(form.IsValid());
        EXPECT_TRUE(numbers.insert(form.GetNumber()).second);
    }
    EXPECT_EQ(numbers.size(), 94u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 94);
}

// Each row breaks one rule that ties the syntax, the encoding and the register list together. Such
// a row must be marked invalid when the form is built, and Encode must then refuse it even with
// default operands.
TEST(AssemblerForms, RowsWhoseEncodingDoesNotFitTheirSyntaxAreRefused)
{
    const zvasm::SAsmFormRow bad[] = {
        {0, "addps %x , %n ;", "0F 58 /0", ""},       // the register has no field left
        {0, "addps %x , %x ;", "0F 58", ""},          // registers not encoded
        {0, "fld %n [ %e ] ;", "D9 E8", ""},          // memory operand not encoded
        {0, "mov %r , %r ;", "8B /r", ""},            // general registers without a list
        {0, "add %r , %t ;", "05 id", "eax ebx"},     // a register the bytes imply, twice
        {0, "push %r ;", "50 +r", "eax,ebx"},         // a tuple of the wrong length
        {0, "fld st ( %d ) ;", "D9 C0 +r", ""},       // +r without a general register
        {0, "jnz %l ;", "0F 85 id", ""},              // an immediate without integer
        {0, "addps %x , %x ;", "0F 58 /r /r", ""},    // two ModRM bytes
        {0, "addps %x , %x ;", "0F 5G /r", ""},       // not a byte
        {0, "addps %q , %x ;", "0F 58 /r", ""},       // unknown placeholder
        {0, "%x , %x ;", "0F 58 /r", ""},             // no mnemonic
        {0, "addps %x , %x", "0F 58 /r", ""},         // no ";"
    };
    for (const zvasm::SAsmFormRow& row : bad) {
        SCOPED_TRACE(std::string(row.syntax) + " | " + row.encoding + " | " + row.registers);
        zvasm::CAsmForm form(row);
        EXPECT_FALSE(form.IsValid());
        zvasm::SAsmCode code;
        EXPECT_FALSE(form.Encode(zvasm::SAsmOperands(), &code));
    }
    // A row may list a base register that cannot be encoded without a displacement; the
    // encoder still refuses it (ebp there would mean RIP-relative in 64-bit mode).
    zvasm::CAsmForm form({0, "fld [ %b ] ;", "D9 /0", "eax ebp"});
    ASSERT_TRUE(form.IsValid());
    zvasm::SAsmOperands operands;
    zvasm::SAsmCode code;
    operands.reg[0] = zvasm::kRegEax;
    EXPECT_TRUE(form.Encode(operands, &code));
    // The opcode D9 and a ModRM byte; [eax] needs no displacement.
    EXPECT_EQ(code.length, 2);
    operands.reg[0] = zvasm::kRegEbp;
    EXPECT_FALSE(form.Encode(operands, &code));
}

// First every variant is assembled by our code and its two as lines are collected; then as runs
// once for each mode on the joined text, and the slots are compared by index. Running as for each
// variant would mean thousands of processes. Without binutils the whole test is skipped, including
// the checks on refused variants, which do not need as.
TEST(AssemblerForms, EveryVariantGivesTheBytesOfGnuAsIn32And64BitModeOrStopsBothPasses)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    // Has to come before the call of Variants, which reads the table addresses.
    zvasmtest::EnsureTables();

    // Keeps what the comparison needs after as has run. The form pointer refers to the constant
    // table kForms and so stays valid.
    struct SChecked {
        const SFormCase* form;
        SVariant variant;
        std::vector<BYTE> ours;
    };
    std::vector<SChecked> checked;
    std::string gas32, gas64;
    int refused = 0;
    for (const SFormCase& form : kForms) {
        for (const SVariant& variant : Variants(form)) {
            SCOPED_TRACE(variant.ours);
            // "v" is an array, so that the indexed forms reach it; "back" and "fwd" stand
            // right before and right after the statement.
            zvasmtest::SAssembled run = zvasmtest::Assemble(("float v[4]; back: " + variant.ours + " fwd:").c_str());
            // Holds for refused variants too, where both sizes are 0.
            EXPECT_EQ(run.unit->GetStageSize(stage1), run.sizes[stage1]);
            if (!variant.accepted) {
                // The text holds no other instruction, so a size of 0 means that the pass stopped
                // at this statement and emitted nothing for it.
                EXPECT_EQ(run.sizes[stage1], 0);
                EXPECT_EQ(run.unit->GetStageSize(stage1), 0);
                ++refused;
                continue;
            }
            // Must come before the bytes are read: the as lines contain the final offset, so ours
            // must have it in place of the variable reference.
            run.unit->PatchVar("v", kVarOffset);
            std::vector<BYTE> ours = zvasmtest::StageBytes(*run.unit, stage1);
            ASSERT_GT(ours.size(), 0u);
            // Strictly less, so that Padded cuts nothing off and at least one filler byte follows
            // the instruction.
            ASSERT_LT(ours.size(), size_t(kSlotBytes));
            // The entry and its two blocks are added together and only for accepted variants,
            // which keeps index i of the list equal to slot i in both outputs.
            checked.push_back({&form, variant, ours});
            gas32 += GasBlock(variant.gas32);
            gas64 += GasBlock(variant.gas64);
        }
    }
    // Lower bounds that catch a change which makes Variants yield too little, since the loops
    // above would pass on an empty list.
    EXPECT_GT(checked.size(), 2000u);
    EXPECT_GT(refused, 100);

    std::vector<BYTE> bytes32 = zvtest::GasAssemble(gas32);
    std::vector<BYTE> bytes64 = zvtest::GasAssemble(gas64, true);
    // One line that as dropped or made too long for its slot would shift all later slots, so the
    // sizes are checked before anything is cut out.
    ASSERT_EQ(bytes32.size(), checked.size() * kSlotBytes);
    ASSERT_EQ(bytes64.size(), checked.size() * kSlotBytes);
    // Ends the loop after ten reports, as one wrong rule can break hundreds of variants.
    int mismatches = 0;
    for (size_t i = 0; i < checked.size() && mismatches < 10; ++i) {
        std::vector<BYTE> ours = Padded(checked[i].ours);
        // Slot 3, for example, is bytes 48 to 63.
        std::vector<BYTE> expected32(bytes32.begin() + long(i * kSlotBytes), bytes32.begin() + long((i + 1) * kSlotBytes));
        std::vector<BYTE> expected64(bytes64.begin() + long(i * kSlotBytes), bytes64.begin() + long((i + 1) * kSlotBytes));
        // The same bytes must match both modes. The filler is compared as well, so a difference in
        // length also shows up.
        if (ours != expected32 || ours != expected64) {
            ++mismatches;
            ADD_FAILURE() << "form " << checked[i].form->number << ": " << checked[i].variant.ours
                          << "\n  got:          " << zvtest::Hex(ours) << "\n  as --32 gives: " << zvtest::Hex(expected32)
                          << "  (" << checked[i].variant.gas32 << ")\n  as --64 gives: " << zvtest::Hex(expected64)
                          << "  (" << checked[i].variant.gas64 << ")";
        }
    }
}

// Covers movss and unpcklps, which the assembler accepts only when it is called with
// EAsmForms::program. Each statement is tried in both settings: with the default forms it must
// give no code, with the program's forms the bytes of as.
TEST(AssemblerForms, TheProgramsOwnFormsGiveTheBytesOfGnuAsAndAreNoPartOfTheLanguage)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "GNU binutils not installed";
    zvasmtest::EnsureTables();
    // Ours, as --32, as --64 (the table index register is 64 bits wide there).
    struct SVariantLine {
        std::string ours, gas32, gas64;
    };
    std::vector<SVariantLine> variants;
    // Each register gives 4 lanes, 6 table operands and 8 * 2 register pairs, 26 variants, or 208
    // in all.
    for (int x = 0; x < 8; ++x) {
        const std::string xmm = "xmm" + std::to_string(x);
        for (int lane = 0; lane < 4; ++lane) {
            char disp[32];
            // The closing bracket is part of the text, so the 32-bit and the 64-bit line can share
            // it.
            std::snprintf(disp, sizeof disp, "0x%x]", kVarOffset + 4 * lane);
            variants.push_back({"movss " + xmm + ",v[" + std::to_string(lane) + "];",
                                "{disp32} movss " + xmm + ",dword ptr [ebp+" + disp,
                                "{disp32} movss " + xmm + ",dword ptr [rbp+" + disp});
        }
        // Plain numbers stand beside the table words to show that the displacement may be any
        // integer, also a negative one. These lines need no {disp32}, because an address with a
        // scaled index and no base always has a four-byte displacement.
        for (const char* table : {"sine", "sawtooth", "triangle", "0", "4160", "-4"}) {
            const int kind = CCodeUnit::WaveTableKind(table);
            const std::string disp =
                kind != kWaveTableNone ? std::to_string(CCodeUnit::WaveTableAddress(kind)) : std::string(table);
            variants.push_back({"movss " + xmm + ",[eax*4+" + table + "];",
                                "movss " + xmm + ",dword ptr [eax*4+" + disp + "]",
                                "movss " + xmm + ",dword ptr [rax*4+" + disp + "]"});
        }
        for (int y = 0; y < 8; ++y) {
            for (const char* op : {"unpcklps ", "movss "}) {
                const std::string line = op + xmm + ",xmm" + std::to_string(y);
                variants.push_back({line + ";", line, line});
            }
        }
    }
    std::string gas32, gas64;
    std::vector<std::vector<BYTE>> ours;
    for (const SVariantLine& v : variants) {
        SCOPED_TRACE(v.ours);
        const CString text = ("float v[4];" + v.ours).c_str();
        // In a user's text the statement ends the text, as one that matches no form does.
        zvasmtest::SAssembled language = zvasmtest::Assemble(text);
        EXPECT_EQ(language.sizes[stage1], 0);
        EXPECT_EQ(language.unit->GetStageSize(stage1), 0);
        // In the program's own texts it assembles, and pass 1 sized it right (the unit has no
        // spare bytes).
        std::unique_ptr<CCodeUnit> unit = AssembleUnit(text, nullptr, 0, zvasm::EAsmForms::program);
        // An assertion, because the reads below need code to be there, and a variant left out of
        // "ours" would put the later slots out of step.
        ASSERT_GT(unit->GetStageSize(stage1), 0);
        EXPECT_EQ(unit->GetStageSize(stage1), unit->GetStageCapacity(stage1));
        unit->PatchVar("v", kVarOffset);
        ours.push_back(zvasmtest::StageBytes(*unit, stage1));
        // Each writes its first operand and nothing else.
        EXPECT_EQ(unit->GetXmmWritten(stage1), BYTE(1 << (v.ours[v.ours.find("xmm") + 3] - '0')));
        gas32 += GasBlock(v.gas32);
        gas64 += GasBlock(v.gas64);
    }
    const std::vector<BYTE> bytes32 = zvtest::GasAssemble(gas32);
    const std::vector<BYTE> bytes64 = zvtest::GasAssemble(gas64, true);
    ASSERT_EQ(bytes32.size(), ours.size() * kSlotBytes);
    ASSERT_EQ(bytes64.size(), ours.size() * kSlotBytes);
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::vector<BYTE> got = Padded(ours[i]);
        const std::vector<BYTE> expected32(bytes32.begin() + long(i * kSlotBytes), bytes32.begin() + long((i + 1) * kSlotBytes));
        const std::vector<BYTE> expected64(bytes64.begin() + long(i * kSlotBytes), bytes64.begin() + long((i + 1) * kSlotBytes));
        // Compared as hex text so that a failure prints readable bytes. Unlike the test above,
        // this one ends at the first mismatch.
        ASSERT_EQ(zvtest::Hex(got), zvtest::Hex(expected32)) << variants[i].ours << " (" << variants[i].gas32 << ")";
        ASSERT_EQ(zvtest::Hex(got), zvtest::Hex(expected64)) << variants[i].ours << " (" << variants[i].gas64 << ")";
    }
}
