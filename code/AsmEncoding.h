// Instruction forms of the component assembler as data, and the one encoder that turns a
// form and its operands into machine code. Both assembler passes use this encoder: the size
// pass counts the bytes it produces and the code pass writes them, so the two can never
// disagree about the length of a statement or about which statements are accepted.
//
// A form is one row of the table in AsmEncodingTable.cpp: its syntax (how the grammar reads
// it), its encoding (how the bytes are built) and the general registers it accepts. Rows are
// compiled once into CAsmForm. No Spirit here: the grammar in Assembler.cpp reads the syntax
// tokens of each compiled form.
//
// The bytes are the x86-32 encodings of the language. Generated code runs in a 64-bit process
// with every address in the low-address arena, where each of these forms means the same as in
// 32-bit mode; the encoder refuses the operand shapes that would not (a memory operand through
// ebp or esp without displacement, which means RIP-relative or SIB in 64-bit mode).
//
// Thread: the compiled table is built on first use (thread-safe static) and read-only after.
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

namespace zvasm {

// Register numbers of the general registers the language names (x86 register encoding).
const int kRegEax = 0;
const int kRegEcx = 1;
const int kRegEdx = 2;
const int kRegEbx = 3;
const int kRegEsp = 4;  // not a word of the language; never an address register
const int kRegEbp = 5;

// One row of the form table; see AsmEncodingTable.cpp for the notation.
struct SAsmFormRow {
    int number;             // the form's number in the language's list
    const char* syntax;     // tokens separated by blanks
    const char* encoding;   // bytes and fields separated by blanks
    const char* registers;  // accepted general-register tuples, blank-separated; "" for none
    // A form of the program's own texts, beyond the language: taken only where the program
    // assembles a text it wrote itself (EAsmForms::program), never in a user's text.
    bool programOnly = false;
};

// Which forms a text may use: the language's (every text a user can write or load), or also
// the program's own forms (the texts the stock components write for themselves).
enum class EAsmForms { language, program };

// The language's rows in the order in which the grammar tries them; then the program's own
// forms (programOnly), which the grammar tries after them.
const std::vector<SAsmFormRow>& AsmFormRows();
const std::vector<SAsmFormRow>& ProgramFormRows();

// Operand placeholders of a syntax ("%x" and so on); every other syntax token is literal.
enum class EAsmOperand {
    none,        // a literal word or punctuation character
    xmm,         // %x  "xmm" and a digit 0-7
    reg,         // %r  a general register as operand
    base,        // %b  a general register as address inside [ ]
    name,        // %n  a variable: its cell, or one lane when the row has %e
    indexed,     // %a  a variable indexed by eax (the row spells "[ eax ]" after it)
    elem,        // %e  lane digit 0-3
    digit,       // %d  digit 0-7
    integer,     // %i  32-bit signed integer
    tableOrInt,  // %t  a table word ("sine", "sawtooth", "triangle") or an integer
    scaledTable, // %s  the same, as the displacement of the memory operand [ eax * 4 + %s ]
    label,       // %l  a label name (jump target)
    real,        // %f  a real number (declarations)
    labelDef,    // %L  a label definition: letters and digits followed by ":"
};

struct SAsmToken {
    EAsmOperand operand = EAsmOperand::none;
    std::string text;  // the literal (operand none)
    int slot = 0;      // which value of its kind: first or second xmm, register or real
};

// The values the grammar read for one statement, in the slots its tokens name.
struct SAsmOperands {
    int xmm[2] = {0, 0};
    int reg[2] = {0, 0};  // general registers in text order, operands and bases alike
    CString name;
    int elem = 0;
    int digit = 0;
    int integer = 0;
    int table = 0;        // table kind (kWaveTable...) when a table word was read, else 0
    float real[2] = {0.0f, 0.0f};
    CString label;
};

// The machine code of one statement and the places that its pass completes.
struct SAsmCode {
    static constexpr int kMaxBytes = 16;
    BYTE bytes[kMaxBytes] = {};
    int length = 0;
    // The variable's 32-bit displacement (written as zeros), or -1.
    int varAt = -1;
    int element = 0;
    bool varOnlyIfExists = false;  // indexed forms reference only a variable that exists
    // The 32-bit table address (written as zeros), or -1; kind as in SAsmOperands::table.
    int tableAt = -1;
    int tableKind = 0;
    // The 32-bit jump displacement to a label (written as zeros, counted from the end of the
    // instruction), or -1.
    int labelAt = -1;
};

// A compiled row.
class CAsmForm {
public:
    // Compiles a row; IsValid says whether its syntax and encoding agree.
    explicit CAsmForm(const SAsmFormRow& row);

    bool IsValid() const { return m_valid; }
    int GetNumber() const { return m_row.number; }
    const SAsmFormRow& GetRow() const { return m_row; }
    const std::vector<SAsmToken>& GetSyntax() const { return m_syntax; }
    // The leading literal word of the syntax (every instruction has one).
    const std::string& GetKeyword() const { return m_syntax.front().text; }
    // Stack slots the form takes (push 1) or gives back (pop -1).
    int GetStackEffect() const { return m_stackEffect; }

    // Builds the statement's bytes from the operands. False, with nothing produced, for an
    // operand combination the form does not encode (a general register outside its list).
    bool Encode(const SAsmOperands& operands, SAsmCode* code) const;
    // The xmm registers (bit n for xmmN) that the statement may change: the first operand
    // when it is a register (every SSE form writes its first operand; the stores name memory
    // first), all eight for a call (what it reaches may change any).
    BYTE XmmWritten(const SAsmOperands& operands) const;

private:
    enum class EField {
        byte,          // a fixed byte
        modrm,         // ModRM (with SIB and displacement as the memory operand needs)
        plusReg,       // adds the general register's number to the byte before
        plusDigit,     // adds DIGIT to the byte before
        imm8,          // low byte of the integer, or DIGIT when the row has no integer
        imm32,         // the integer, or a table address
        rel32,         // jump displacement: to the label, or the integer itself
    };
    struct SField {
        EField kind;
        int value;     // the byte; for modrm the /digit extension, kRegisterField or kSwapped
    };
    static constexpr int kRegisterField = -1;  // /r
    static constexpr int kSwapped = -2;        // /R
    // Which operand the ModRM's register field and r/m field take.
    struct SOperandRef {
        EAsmOperand kind;
        int slot;
    };

    bool Compile();
    bool CompileSyntax();
    bool CompileEncoding();
    bool CompileRegisters();
    bool RegistersAccepted(const SAsmOperands& operands) const;
    int RegisterNumber(const SOperandRef& ref, const SAsmOperands& operands) const;
    void EmitModRM(int regField, const SAsmOperands& operands, SAsmCode* code) const;

    SAsmFormRow m_row;
    bool m_valid = false;
    std::vector<SAsmToken> m_syntax;
    std::vector<SField> m_fields;
    std::vector<SOperandRef> m_registerOperands;  // xmm and general-register operands in text order
    EAsmOperand m_memory = EAsmOperand::none;     // name, indexed or base; none without memory
    int m_baseSlot = -1;                          // the general-register slot of a base
    bool m_hasElem = false;
    bool m_hasInteger = false;
    bool m_hasLabel = false;
    bool m_hasTable = false;
    bool m_generalUnencoded = false;              // a register the row lists but the bytes imply
    int m_generalCount = 0;                       // general registers in the syntax
    int m_stackEffect = 0;
    std::vector<std::vector<int>> m_acceptedRegisters;
};

// Every row of the language compiled, in table order; and the program's own forms.
const std::vector<CAsmForm>& AsmForms();
const std::vector<CAsmForm>& ProgramForms();

// Splits a syntax string into tokens (also used for the statements that are not instructions).
// False for an unknown placeholder.
bool ParseAsmSyntax(const char* syntax, std::vector<SAsmToken>* tokens);

// The blank-separated words of one cell of the assemblers' and the disassembler's notation
// tables (a syntax, an encoding, a byte pattern).
std::vector<std::string> SplitBlanks(const char* text);

// The register number of a general-register word ("eax" ...), or -1.
int AsmRegisterNumber(const std::string& word);

}  // namespace zvasm
