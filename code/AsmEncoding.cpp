/*
 * Compiles textual descriptions of x86 instructions into forms and encodes operands with them as
 * machine code. ParseAsmSyntax splits a row's syntax into literal words and operand placeholders;
 * CAsmForm then checks the row's encoding and register list against those operands. Encode walks
 * the compiled fields and appends bytes to an SAsmCode. Addresses of variables, tables and labels
 * are not known at that point, so it leaves four zero bytes and records their offset and kind for
 * the caller. AsmForms and ProgramForms hold the compiled rows of two separate tables.
 */
#include "code/AsmEncoding.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "code/CodeUnit.h"

namespace zvasm {

namespace {

// ModRM pieces.
const int kModMemory = 0x00;      // [reg]
// The 32-bit displacement is used even for near variables, so the field to be filled in later has
// a fixed size.
const int kModDisp32 = 0x80;      // [reg + disp32]
const int kModRegister = 0xC0;
const int kRmSib = 4;             // r/m 100: a SIB byte follows
const int kRmEbp = 5;             // r/m 101 with mod 10: ebp + disp32
// A SIB byte is scale, index and base in 2, 3 and 3 bits: scale 0, index 0 (eax) and base 5 give
// 0x05.
const int kSibEbpPlusEax = 0x05;  // scale 1, index eax, base ebp
// Scale bits 2 (times 4), index 0 and base 5 give 0x80 + 0x05. Base 5 means "no base" only
// together with mod 00, which is how EmitModRM uses it.
const int kSibEaxTimes4 = 0x85;   // scale 4, index eax, no base (a 32-bit displacement)

}  // namespace

// Runs of blanks count as one separator, so no word is ever empty, and a blank text gives no
// words. ParseAsmSyntax relies on this when it looks at a word's first character.
std::vector<std::string> SplitBlanks(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Knows just the registers that rows may list, in lower case; any other word, esp included, gives
// -1.
int AsmRegisterNumber(const std::string& word)
{
    if (word == "eax")
        return kRegEax;
    if (word == "ecx")
        return kRegEcx;
    if (word == "edx")
        return kRegEdx;
    if (word == "ebx")
        return kRegEbx;
    if (word == "ebp")
        return kRegEbp;
    return -1;
}

// Words must be separated by blanks, punctuation included. "addps %x , %x ;" gives five tokens,
// the two xmm operands with slots 0 and 1. Answers false for an unknown placeholder, for more than
// two operands of a counted kind and for an empty syntax; the tokens are then not to be used.
bool ParseAsmSyntax(const char* syntax, std::vector<SAsmToken>* tokens)
{
    static const struct {
        const char* text;
        EAsmOperand operand;
    } kPlaceholders[] = {
        {"%x", EAsmOperand::xmm},     {"%r", EAsmOperand::reg},          {"%b", EAsmOperand::base},
        {"%n", EAsmOperand::name},    {"%a", EAsmOperand::indexed},      {"%e", EAsmOperand::elem},
        {"%d", EAsmOperand::digit},   {"%i", EAsmOperand::integer},      {"%t", EAsmOperand::tableOrInt},
        {"%l", EAsmOperand::label},   {"%f", EAsmOperand::real},         {"%L", EAsmOperand::labelDef},
        {"%s", EAsmOperand::scaledTable},
    };
    int xmmCount = 0;
    // Plain registers and base registers share this count: a %r followed by a %b takes slots 0 and
    // 1 of the same operand array.
    int generalCount = 0;
    int realCount = 0;
    tokens->clear();
    for (const std::string& word : SplitBlanks(syntax)) {
        SAsmToken token;
        if (word[0] != '%') {
            token.text = word;
            tokens->push_back(token);
            continue;
        }
        bool known = false;
        for (const auto& placeholder : kPlaceholders) {
            if (word == placeholder.text) {
                token.operand = placeholder.operand;
                known = true;
            }
        }
        if (!known)
            return false;
        switch (token.operand) {
        case EAsmOperand::xmm: token.slot = xmmCount++; break;
        case EAsmOperand::reg:
        case EAsmOperand::base: token.slot = generalCount++; break;
        case EAsmOperand::real: token.slot = realCount++; break;
        default: break;
        }
        // Keeps each slot at 0 or 1. The test follows the increment, so a third operand is refused
        // before its token is stored.
        if (xmmCount > 2 || generalCount > 2 || realCount > 2)
            return false;
        tokens->push_back(token);
    }
    return !tokens->empty();
}

// ----- compiling a row -----

CAsmForm::CAsmForm(const SAsmFormRow& row) : m_row(row)
{
    // A row that does not compile still yields a form, but one that Encode always refuses.
    m_valid = Compile();
}

// The order matters: the encoding is checked against the operands the syntax collected, and the
// register list against what the encoding leaves unencoded. The first failure ends the work.
bool CAsmForm::Compile()
{
    return CompileSyntax() && CompileEncoding() && CompileRegisters();
}

bool CAsmForm::CompileSyntax()
{
    if (!ParseAsmSyntax(m_row.syntax, &m_syntax))
        return false;
    // An instruction starts with its mnemonic and ends with ";".
    if (m_syntax.front().operand != EAsmOperand::none || m_syntax.back().text != ";")
        return false;
    // Net number of stack entries the instruction adds; it stays as initialised for other
    // mnemonics.
    if (GetKeyword() == "push")
        m_stackEffect = 1;
    else if (GetKeyword() == "pop")
        m_stackEffect = -1;
    int memoryCount = 0;
    for (const SAsmToken& token : m_syntax) {
        switch (token.operand) {
        case EAsmOperand::xmm:
            m_registerOperands.push_back({token.operand, token.slot});
            break;
        case EAsmOperand::reg:
            m_registerOperands.push_back({token.operand, token.slot});
            ++m_generalCount;
            break;
        // The base register counts as a general register for the accepted lists, but is kept out
        // of m_registerOperands: it belongs to the memory operand and reaches the ModRM byte
        // through m_baseSlot.
        case EAsmOperand::base:
            m_memory = token.operand;
            m_baseSlot = token.slot;
            ++memoryCount;
            ++m_generalCount;
            break;
        case EAsmOperand::name:
        case EAsmOperand::indexed:
            m_memory = token.operand;
            ++memoryCount;
            break;
        case EAsmOperand::scaledTable:
            // The table word or integer is the memory operand's displacement.
            m_memory = token.operand;
            ++memoryCount;
            m_hasInteger = true;
            m_hasTable = true;
            break;
        case EAsmOperand::elem: m_hasElem = true; break;
        case EAsmOperand::integer: m_hasInteger = true; break;
        case EAsmOperand::tableOrInt:
            m_hasInteger = true;
            m_hasTable = true;
            break;
        case EAsmOperand::label: m_hasLabel = true; break;
        case EAsmOperand::digit:
        case EAsmOperand::none: break;
        default: return false;  // reals and label definitions belong to other statements
        }
    }
    // A ModRM byte can describe only one memory operand. An element choice makes sense only for a
    // named variable, as it is passed on with that variable's address.
    return memoryCount <= 1 && (!m_hasElem || m_memory == EAsmOperand::name);
}

// Turns the encoding words into fields and proves that they fit the operands. For two xmm
// operands, "0F 58 /r" becomes the bytes 0F and 58 and a ModRM field. Recording what each field
// consumes lets the end of the method refuse a row that would silently drop an operand.
bool CAsmForm::CompileEncoding()
{
    bool hasDigit = false;
    bool hasXmm = false;
    for (const SAsmToken& token : m_syntax) {
        hasDigit = hasDigit || token.operand == EAsmOperand::digit;
        hasXmm = hasXmm || token.operand == EAsmOperand::xmm;
    }
    // Which operands the bytes take; every operand of the syntax must go somewhere, but for
    // a general register that the opcode implies.
    bool usesRegisters = false;
    bool usesDigit = false;
    bool usesInteger = false;
    bool usesLabel = false;
    bool hasModRM = false;
    for (const std::string& word : SplitBlanks(m_row.encoding)) {
        SField field{EField::byte, 0};
        if (word == "/r" || word == "/R") {
            // Both constants must be negative, because Encode takes a value of zero or more as the
            // opcode digit of "/0" to "/7".
            field = {EField::modrm, word == "/r" ? kRegisterField : kSwapped};
            // One register and the memory operand, or two registers.
            size_t wanted = m_memory != EAsmOperand::none ? 1 : 2;
            if (m_registerOperands.size() != wanted || (field.value == kSwapped && wanted != 2))
                return false;
        } else if (word.size() == 2 && word[0] == '/' && word[1] >= '0' && word[1] <= '7') {
            field = {EField::modrm, word[1] - '0'};
            // The one operand goes to r/m: the memory operand, or a lone register.
            size_t wanted = m_memory != EAsmOperand::none ? 0 : 1;
            if (m_registerOperands.size() != wanted)
                return false;
        } else if (word == "+r") {
            // The register number is added to the opcode byte before it: register 1 turns 50 into
            // 51.
            field.kind = EField::plusReg;
            if (m_registerOperands.size() != 1 || m_registerOperands[0].kind != EAsmOperand::reg)
                return false;
            usesRegisters = true;
        } else if (word == "+d") {
            field.kind = EField::plusDigit;
            if (!hasDigit)
                return false;
            usesDigit = true;
        } else if (word == "ib") {
            field.kind = EField::imm8;
            // An integer operand has precedence over a digit when the syntax has both, here and in
            // Encode; the two must agree.
            if (!m_hasInteger && !hasDigit)
                return false;
            (m_hasInteger ? usesInteger : usesDigit) = true;
        } else if (word == "id") {
            field.kind = EField::imm32;
            if (!m_hasInteger)
                return false;
            usesInteger = true;
        } else if (word == "cd") {
            // Case matters: "cd" is this relative offset, while "CD" falls through to the
            // hexadecimal branch and is the byte 0xCD.
            field.kind = EField::rel32;
            if (!m_hasLabel && !m_hasInteger)
                return false;
            (m_hasLabel ? usesLabel : usesInteger) = true;
        } else {
            char* end = nullptr;
            long value = std::strtol(word.c_str(), &end, 16);
            // The word must be exactly two characters, all of them read as hexadecimal: "0F"
            // passes, "0G" stops at the G and fails.
            if (word.size() != 2 || *end != '\0')
                return false;
            field.value = int(value);
        }
        // Encode adds these two into the last byte written, so a plain opcode byte must stand
        // directly before them.
        if ((field.kind == EField::plusReg || field.kind == EField::plusDigit) &&
            (m_fields.empty() || m_fields.back().kind != EField::byte))
            return false;
        if (field.kind == EField::modrm) {
            if (hasModRM)
                return false;
            hasModRM = true;
            usesRegisters = true;
            // The integer of a scaled table operand is the displacement that EmitModRM writes, so
            // the ModRM field consumes it.
            usesInteger = usesInteger || m_memory == EAsmOperand::scaledTable;
        }
        m_fields.push_back(field);
    }
    // Each operand that needs encoding must be consumed, and a memory operand needs a ModRM field
    // to carry it.
    if (m_fields.empty() || (m_memory != EAsmOperand::none && !hasModRM) || (hasXmm && !usesRegisters) ||
        hasDigit != usesDigit || m_hasInteger != usesInteger || m_hasLabel != usesLabel)
        return false;
    // A general register that the bytes do not encode may only be the one register listed.
    m_generalUnencoded = m_generalCount > 0 && !usesRegisters;
    return true;
}

// Reads the accepted register combinations: blanks separate the combinations, commas the registers
// within one. For two general operands, "eax,ecx edx,ecx" gives two pairs, each in slot order.
bool CAsmForm::CompileRegisters()
{
    for (const std::string& entry : SplitBlanks(m_row.registers)) {
        std::vector<int> tuple;
        std::stringstream in(entry);
        std::string word;
        while (std::getline(in, word, ',')) {
            int number = AsmRegisterNumber(word);
            if (number < 0)
                return false;
            tuple.push_back(number);
        }
        if (int(tuple.size()) != m_generalCount)
            return false;
        m_acceptedRegisters.push_back(tuple);
    }
    if (m_generalCount == 0)
        return m_acceptedRegisters.empty();
    // When the opcode implies the register, the bytes cannot tell two choices apart, so exactly
    // one combination may be listed.
    if (m_generalUnencoded)
        return m_acceptedRegisters.size() == 1;
    return !m_acceptedRegisters.empty();
}

// ----- encoding -----

bool CAsmForm::RegistersAccepted(const SAsmOperands& operands) const
{
    if (m_generalCount == 0)
        return true;
    // Combinations are matched as a whole and in order: a row that lists only "eax,ecx" refuses
    // ecx with eax.
    for (const std::vector<int>& tuple : m_acceptedRegisters) {
        bool same = true;
        for (int i = 0; i < m_generalCount; ++i)
            same = same && tuple[size_t(i)] == operands.reg[i];
        if (same)
            return true;
    }
    return false;
}

int CAsmForm::RegisterNumber(const SOperandRef& ref, const SAsmOperands& operands) const
{
    return ref.kind == EAsmOperand::xmm ? operands.xmm[ref.slot] : operands.reg[ref.slot];
}

// Appends the ModRM byte for the memory operand with any SIB byte and displacement. regField is a
// register number or an opcode digit and goes to bits 3 to 5.
void CAsmForm::EmitModRM(int regField, const SAsmOperands& operands, SAsmCode* code) const
{
    BYTE* out = code->bytes + code->length;
    int reg = (regField & 7) << 3;
    switch (m_memory) {
    case EAsmOperand::name:
        // With regField 2 this is 0x80 + 0x10 + 0x05 = 0x95, followed by four bytes for the
        // variable's displacement from ebp. varAt is their offset, one past the ModRM byte.
        out[0] = BYTE(kModDisp32 | reg | kRmEbp);
        Put32(out + 1, 0);
        code->varAt = code->length + 1;
        code->element = m_hasElem ? operands.elem : 0;
        code->length += 5;
        break;
    case EAsmOperand::indexed:
        out[0] = BYTE(kModDisp32 | reg | kRmSib);
        out[1] = BYTE(kSibEbpPlusEax);
        Put32(out + 2, 0);
        code->varAt = code->length + 2;
        code->element = 0;
        code->varOnlyIfExists = true;
        code->length += 6;
        break;
    case EAsmOperand::base:
        // One byte is enough, as there is no displacement. Encode has already turned away ebp and
        // esp, whose numbers mean other address forms here.
        out[0] = BYTE(kModMemory | reg | operands.reg[m_baseSlot]);
        code->length += 1;
        break;
    case EAsmOperand::scaledTable:
        out[0] = BYTE(kModMemory | reg | kRmSib);
        out[1] = BYTE(kSibEaxTimes4);
        // A table's address is left open for the caller; a plain integer is itself the
        // displacement and is written at once.
        if (operands.table != kWaveTableNone) {
            code->tableAt = code->length + 2;
            code->tableKind = operands.table;
            Put32(out + 2, 0);
        } else {
            Put32(out + 2, DWORD(operands.integer));
        }
        code->length += 6;
        break;
    default:
        break;
    }
}

bool CAsmForm::Encode(const SAsmOperands& operands, SAsmCode* code) const
{
    *code = SAsmCode();
    // The code was cleared just before, so a refusal leaves an empty result rather than an earlier
    // one.
    if (!m_valid || !RegistersAccepted(operands))
        return false;
    // [ebp] and [esp] without displacement mean something else (disp32 or RIP-relative, and
    // SIB): never encoded, whatever a row lists.
    if (m_memory == EAsmOperand::base &&
        (operands.reg[m_baseSlot] == kRegEbp || operands.reg[m_baseSlot] == kRegEsp))
        return false;
    for (const SField& field : m_fields) {
        BYTE* out = code->bytes + code->length;
        switch (field.kind) {
        case EField::byte:
            out[0] = BYTE(field.value);
            code->length += 1;
            break;
        case EField::plusReg:
            // out[-1] is the opcode byte of the field before; CompileEncoding made sure that there
            // is one. The length does not change.
            out[-1] = BYTE(out[-1] + operands.reg[m_registerOperands[0].slot]);
            break;
        case EField::plusDigit:
            out[-1] = BYTE(out[-1] + operands.digit);
            break;
        case EField::modrm:
            if (field.value >= 0) {
                if (m_memory != EAsmOperand::none) {
                    EmitModRM(field.value, operands, code);
                } else {
                    int rm = RegisterNumber(m_registerOperands[0], operands);
                    // The lone register goes to r/m beside the digit: digit 5 with register 1
                    // gives 0xC0 + 0x28 + 1 = 0xE9.
                    out[0] = BYTE(kModRegister | (field.value << 3) | rm);
                    code->length += 1;
                }
            } else if (m_memory != EAsmOperand::none) {
                EmitModRM(RegisterNumber(m_registerOperands[0], operands), operands, code);
            } else {
                // Normally the first operand takes the reg field and the second r/m; "/R"
                // exchanges them. Registers 1 and 2 give CA with "/r" and D1 with "/R".
                bool swapped = field.value == kSwapped;
                int reg = RegisterNumber(m_registerOperands[swapped ? 1 : 0], operands);
                int rm = RegisterNumber(m_registerOperands[swapped ? 0 : 1], operands);
                out[0] = BYTE(kModRegister | (reg << 3) | rm);
                code->length += 1;
            }
            break;
        case EField::imm8:
            // Only the low eight bits are kept, so -1 becomes FF.
            out[0] = BYTE(m_hasInteger ? operands.integer : operands.digit);
            code->length += 1;
            break;
        case EField::imm32:
            // A table operand counts only in a form whose syntax allows one; otherwise the integer
            // is written.
            if (operands.table != kWaveTableNone && m_hasTable) {
                code->tableAt = code->length;
                code->tableKind = operands.table;
                Put32(out, 0);
            } else {
                Put32(out, DWORD(operands.integer));
            }
            code->length += 4;
            break;
        case EField::rel32:
            if (m_hasLabel) {
                // The offset of the four bytes is recorded for the label; a plain integer is
                // instead written as the relative offset unchanged.
                code->labelAt = code->length;
                Put32(out, 0);
            } else {
                Put32(out, DWORD(operands.integer));
            }
            code->length += 4;
            break;
        }
    }
    return true;
}

// A mask with one bit for each xmm register the instruction may change. A call is taken to change
// all eight. Otherwise the operand right after the mnemonic is taken as the destination: xmm2
// there gives 4, and a memory or general operand gives 0.
BYTE CAsmForm::XmmWritten(const SAsmOperands& operands) const
{
    if (GetKeyword() == "call")
        return 0xFF;
    if (m_syntax.size() > 1 && m_syntax[1].operand == EAsmOperand::xmm)
        return BYTE(1 << (operands.xmm[m_syntax[1].slot] & 7));
    return 0;
}

// The table is compiled at the first call and then kept, so references to its forms stay valid.
// Rows that fail to compile stay in the list, which keeps the forms in step with the rows.
const std::vector<CAsmForm>& AsmForms()
{
    static const std::vector<CAsmForm> forms = [] {
        std::vector<CAsmForm> compiled;
        for (const SAsmFormRow& row : AsmFormRows())
            compiled.emplace_back(row);
        return compiled;
    }();
    return forms;
}

// Works like AsmForms, but on the rows of ProgramFormRows, which are kept apart from the others.
const std::vector<CAsmForm>& ProgramForms()
{
    static const std::vector<CAsmForm> forms = [] {
        std::vector<CAsmForm> compiled;
        for (const SAsmFormRow& row : ProgramFormRows())
            compiled.emplace_back(row);
        return compiled;
    }();
    return forms;
}

}  // namespace zvasm
