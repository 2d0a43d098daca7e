// The glue assembler's grammar, its parse context and its encoder.
//
// Each instruction form is one line of the grammar below: the tokens of the form, and as its
// action the form's encoding in a small notation that the encoder reads (CGlueEncoding):
//   hex byte          the byte itself, e.g. "0F"
//   hex byte+8X       the byte plus 8 times the first xmm register (X)
//   hex byte+8X+Y     ... plus the second xmm register (Y): the register-register ModRM byte
//   sib               the SIB byte of [ebp+eax*scale+d32]: 05 + 40h * log2(scale), 05 for a
//                     scale other than 1, 2, 4 or 8
//   dN                the 32-bit displacement of the name (with its lane), little-endian
//   dU                the 32-bit unsigned displacement written in the text
//   iK                the 32-bit immediate K, little-endian, two's complement
//   i8                the low byte of K
//   iT                the 32-bit address of the named table
//   P                 the comparison predicate byte
// The alternatives are tried in the order of the lines; the first form that matches the whole
// statement, including its ";", writes its bytes. Operand actions store the values of the
// operands in the parse context as they match, also inside forms that are abandoned later;
// each encoding reads only values its own form has just set.
#include "code/GlueAssembler.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "code/AsmEncoding.h"
#include "code/CodeUnit.h"
// GCC with the sanitizers reports the optional values inside Spirit's match objects as used
// uninitialised; they are read only after a successful match.
#pragma GCC diagnostic push
#ifndef __clang__  // GCC's alone
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include "code/RunnerFrame.h"
#pragma GCC diagnostic pop

namespace {

using namespace boost::spirit::classic;

// ----- parse context: valid during one run -----

struct CGlueContext {
    BYTE* buffer = nullptr;
    int position = 0;
    int capacity = -1;   // -1: the caller guarantees the room (no bound)
    const CStringArray* names = nullptr;
    const CDWordArray* offsets = nullptr;

    int xmmFirst = 0;
    int xmmSecond = 0;
    DWORD nameDisp = 0;       // displacement of the name, plus 4 * lane for N[i]
    DWORD plainDisp = 0;      // U written as a displacement
    DWORD scale = 0;          // U written as a scale
    LONG imm = 0;             // K
    BYTE predicate = 0;
    DWORD table = 0;
    const char* destReg = "";   // the three register words of the scaled-index load
    const char* baseReg = "";
    const char* indexReg = "";
};

CGlueContext* s_pGlue = nullptr;

// ----- name lookup -----

// The offset of the first name equal to the text (exact, case-sensitive), or FFFFFFFF. A
// name found at an index that offsets does not have raises the array's index error.
DWORD LookUpName(const char* first, const char* last)
{
    const CStringArray* names = s_pGlue->names;
    if (names == nullptr)
        return 0xFFFFFFFF;
    const size_t length = size_t(last - first);
    for (int i = 0; i < names->GetSize(); ++i) {
        const CString& name = (*names)[i];
        if (size_t(name.GetLength()) == length && std::memcmp(name.c_str(), first, length) == 0) {
            if (s_pGlue->offsets == nullptr)
                throw CIndexException(i, 0);
            return (*s_pGlue->offsets)[i];
        }
    }
    return 0xFFFFFFFF;
}

// ----- operand actions -----

void OnXmmFirst(char digit) { s_pGlue->xmmFirst = digit - '0'; }
void OnXmmSecond(char digit) { s_pGlue->xmmSecond = digit - '0'; }
void OnName(const char* first, const char* last) { s_pGlue->nameDisp = LookUpName(first, last); }
void OnLane(char digit) { s_pGlue->nameDisp += DWORD(4 * (digit - '0')); }
void OnImm(int value) { s_pGlue->imm = value; }
void OnPlainDisp(unsigned value) { s_pGlue->plainDisp = value; }
void OnScale(unsigned value) { s_pGlue->scale = value; }
void OnPredicate(char digit) { s_pGlue->predicate = BYTE(digit - '0'); }
void OnSineTable(const char*, const char*)
{
    s_pGlue->table = CCodeUnit::WaveTableAddress(kWaveTableSine);
}
void OnSawTable(const char*, const char*)
{
    s_pGlue->table = CCodeUnit::WaveTableAddress(kWaveTableSaw);
}
// The register words are string literals of the grammar; the match is one of them.
const char* RegisterWord(const char* first, const char* last)
{
    static const char* const words[] = {"eax", "ebx", "edi", "esi", "ebp"};
    for (const char* word : words)
        if (size_t(last - first) == 3 && std::memcmp(word, first, 3) == 0)
            return word;
    return "";
}
void OnDestReg(const char* first, const char* last) { s_pGlue->destReg = RegisterWord(first, last); }
void OnBaseReg(const char* first, const char* last) { s_pGlue->baseReg = RegisterWord(first, last); }
void OnIndexReg(const char* first, const char* last) { s_pGlue->indexReg = RegisterWord(first, last); }

// The scaled-index load has bytes only for "mov edi,dword ptr[ebp+eax*scale+disp]".
bool IsEdiEbpEax()
{
    return std::strcmp(s_pGlue->destReg, "edi") == 0 && std::strcmp(s_pGlue->baseReg, "ebp") == 0 &&
           std::strcmp(s_pGlue->indexReg, "eax") == 0;
}

// ----- encoder -----

void PutByte(BYTE value)
{
    CGlueContext& c = *s_pGlue;
    // Bounded runs drop what lies outside the buffer; the position still counts it.
    if (c.capacity < 0 || (c.position >= 0 && c.position < c.capacity))
        c.buffer[c.position] = value;
    ++c.position;
}

void Put32(DWORD value)
{
    for (int i = 0; i < 4; ++i)
        PutByte(BYTE(value >> (8 * i)));
}

BYTE SibByte(DWORD scale)
{
    switch (scale) {
    case 2: return 0x45;
    case 4: return 0x85;
    case 8: return 0xC5;
    default: return 0x05;
    }
}

// One instruction form's encoding (see the notation at the top of the file), read once when
// the grammar is built; as a Spirit action it writes the form's bytes.
class CGlueEncoding {
public:
    explicit CGlueEncoding(const char* notation, bool (*condition)() = nullptr)
        : m_condition(condition)
    {
        for (const std::string& token : zvasm::SplitBlanks(notation))
            m_steps.push_back(ParseStep(token));
    }

    void operator()(const char*, const char*) const
    {
        if (m_condition != nullptr && !m_condition())
            return;
        const CGlueContext& c = *s_pGlue;
        for (const Step& step : m_steps) {
            switch (step.field) {
            case Field::Byte:
                PutByte(BYTE(step.byte + step.timesFirst * c.xmmFirst + step.timesSecond * c.xmmSecond));
                break;
            case Field::Sib: PutByte(SibByte(c.scale)); break;
            case Field::NameDisp: Put32(c.nameDisp); break;
            case Field::PlainDisp: Put32(c.plainDisp); break;
            case Field::Imm32: Put32(DWORD(c.imm)); break;
            case Field::Imm8: PutByte(BYTE(c.imm)); break;
            case Field::Table: Put32(c.table); break;
            case Field::Predicate: PutByte(c.predicate); break;
            }
        }
    }

private:
    enum class Field { Byte, Sib, NameDisp, PlainDisp, Imm32, Imm8, Table, Predicate };
    struct Step {
        Field field;
        BYTE byte;
        BYTE timesFirst;
        BYTE timesSecond;
    };

    static Step ParseStep(const std::string& token)
    {
        static const struct {
            const char* token;
            Field field;
        } named[] = {{"sib", Field::Sib}, {"dN", Field::NameDisp}, {"dU", Field::PlainDisp},
                     {"iK", Field::Imm32}, {"i8", Field::Imm8},     {"iT", Field::Table},
                     {"P", Field::Predicate}};
        for (const auto& n : named)
            if (token == n.token)
                return Step{n.field, 0, 0, 0};
        Step step{Field::Byte, BYTE(std::stoul(token.substr(0, 2), nullptr, 16)), 0, 0};
        if (token.find("+8X") != std::string::npos)
            step.timesFirst = 8;
        if (token.find("+Y") != std::string::npos)
            step.timesSecond = 1;
        return step;
    }

    std::vector<Step> m_steps;
    bool (*m_condition)();
};

// The characters of a name: ASCII letters and digits, and the white space that follows them
// up to the next token, which belongs to the name (so "mono ," looks up "mono ").
chset<char> NameChars()
{
    chset<char> chars("a-zA-Z0-9");
    chars |= zvcode::SpaceChars();
    return chars;
}

struct CAssemblerGrammar : public grammar<CAssemblerGrammar> {
    template <typename ScannerT>
    struct definition {
        explicit definition(const CAssemblerGrammar&)
        {
            typedef CGlueEncoding E;

            // Operands: X, Y an xmm register (first, second); N a name, Ni a name and a lane
            // 0 to 3; K a signed 32-bit decimal; U an unsigned 32-bit decimal displacement and
            // S a scale; P a predicate digit; T a table; B1, B2, I the register words of the
            // scaled-index load. White space may stand before each of them.
            X = str_p("xmm") >> range_p('0', '7')[&OnXmmFirst];
            Y = str_p("xmm") >> range_p('0', '7')[&OnXmmSecond];
            N = lexeme_d[*NameChars()][&OnName];
            Ni = N >> ch_p('[') >> range_p('0', '3')[&OnLane] >> ch_p(']');
            K = int_p[&OnImm];
            U = uint_p[&OnPlainDisp];
            S = uint_p[&OnScale];
            P = range_p('0', '7')[&OnPredicate];
            T = str_p("table_sine")[&OnSineTable] | str_p("table_saw")[&OnSawTable];
            B1 = (str_p("edi") | str_p("esi") | str_p("ebp"))[&OnDestReg];
            B2 = (str_p("edi") | str_p("esi") | str_p("ebp"))[&OnBaseReg];
            I = (str_p("eax") | str_p("ebx"))[&OnIndexReg];

            formsAdd =
                  (str_p("add eax,ebx") >> ';')[E("03 C3")]
                | (str_p("add esi,eax") >> ';')[E("03 F0")]
                | (str_p("addps") >> X >> ',' >> Y >> ';')[E("0F 58 C0+8X+Y")]
                | (str_p("addps") >> X >> ',' >> N >> ';')[E("0F 58 85+8X dN")]
                | (str_p("add") >> "eax" >> ',' >> T >> ';')[E("05 iT")]
                | (str_p("add") >> "eax" >> ',' >> Ni >> ';')[E("03 85 dN")]
                | (str_p("andps") >> X >> ',' >> Y >> ';')[E("0F 54 C0+8X+Y")]
                | (str_p("andps") >> X >> ',' >> N >> ';')[E("0F 54 85+8X dN")]
                | (str_p("and dword ptr[eax+") >> U >> ']' >> ',' >> K >> ';')[E("81 A0 dU iK")]
                | (str_p("and eax") >> ',' >> K >> ';')[E("25 iK")];

            formsCallToFloat =
                  (str_p("call eax;"))[E("FF D0")]
                | (str_p("call edi;"))[E("FF D7")]
                | (str_p("call esi;"))[E("FF D6")]
                | (str_p("cmp eax,") >> K >> ';')[E("3D iK")]
                | (str_p("cmp ebx,") >> K >> ';')[E("81 FB iK")]
                | (str_p("cmpps") >> X >> ',' >> N >> ',' >> P >> ';')[E("0F C2 85+8X dN P")]
                // dec r32 in its two-byte form: 48 and 4B are REX prefixes in 64-bit mode.
                | (str_p("dec eax;"))[E("FF C8")]
                | (str_p("dec ebx;"))[E("FF CB")]
                | (str_p("divps") >> X >> ',' >> Y >> ';')[E("0F 5E C0+8X+Y")]
                | (str_p("fadd") >> Ni >> ';')[E("D8 85 dN")]
                | (str_p("fild") >> Ni >> ';')[E("DB 85 dN")]
                | (str_p("fld") >> '[' >> "eax" >> ']' >> ';')[E("D9 00")]
                | (str_p("fld") >> Ni >> ';')[E("D9 85 dN")]
                | (str_p("fst ") >> Ni >> ';')[E("D9 95 dN")]
                | (str_p("fstp ") >> Ni >> ';')[E("D9 9D dN")]
                | (str_p("fistp ") >> Ni >> ';')[E("DB 9D dN")];

            formsIncToMov =
                  (str_p("inc [eax];"))[E("FF 00")]
                | (str_p("jnz") >> K >> ';')[E("0F 85 iK")]
                | (str_p("jz") >> K >> ';')[E("0F 84 iK")]
                | (str_p("jg") >> K >> ';')[E("0F 8F iK")]
                | (str_p("maxps") >> X >> ',' >> N >> ';')[E("0F 5F 85+8X dN")]
                | (str_p("minps") >> X >> ',' >> N >> ';')[E("0F 5D 85+8X dN")]
                | (str_p("mov") >> "eax" >> ',' >> Ni >> ';')[E("8B 85 dN")]
                | (str_p("mov") >> Ni >> ',' >> "eax" >> ';')[E("89 85 dN")]
                | (str_p("mov ebx,eax") >> ';')[E("8B D8")]
                // The voice loop's walk over its table of data blocks, EBX counting down.
                | (str_p("mov ebp,dword ptr[ebx*4+") >> U >> ']' >> ';')[E("8B 2C 9D dU")]
                | (str_p("mov") >> B1 >> ',' >> "dword" >> "ptr" >> '[' >> B2 >> '+' >> I >> '*' >> S
                   >> '+' >> U >> ']' >> ';')[E("8B BC sib dU", &IsEdiEbpEax)];

            formsMovaps =
                  (str_p("movaps") >> "dword" >> "ptr" >> '[' >> "ebp" >> '+' >> "eax" >> '*' >> S
                   >> '+' >> U >> ']' >> ',' >> X >> ';')[E("0F 29 84+8X sib dU")]
                | (str_p("movaps") >> X >> ',' >> Y >> ';')[E("0F 28 C0+8X+Y")]
                | (str_p("movaps dword ptr[esi+") >> K >> ']' >> ',' >> X >> ';')[E("0F 29 86+8X iK")]
                | (str_p("movaps") >> X >> ',' >> "dword ptr[esi+" >> K >> ']' >> ';')[E("0F 28 86+8X iK")]
                | (str_p("movss") >> X >> ',' >> Ni >> ';')[E("F3 0F 10 85+8X dN")]
                | (str_p("movaps") >> X >> ',' >> N >> ';')[E("0F 28 85+8X dN")]
                | (str_p("movaps") >> N >> ',' >> X >> ';')[E("0F 29 85+8X dN")];

            formsMovToXor =
                  (str_p("mov eax,[eax];"))[E("8B 00")]
                | (str_p("mov eax,") >> K >> ';')[E("B8 iK")]
                | (str_p("mov ebp,") >> K >> ';')[E("BD iK")]
                | (str_p("mov edi,eax") >> ';')[E("8B F8")]
                | (str_p("mov edi,") >> K >> ';')[E("BF iK")]
                | (str_p("mov esi,") >> K >> ';')[E("BE iK")]
                | (str_p("mov ebp,eax") >> ';')[E("8B E8")]
                | (str_p("mov ebp,edi") >> ';')[E("8B EF")]
                | (str_p("mov ebp,esi") >> ';')[E("8B EE")]
                | (str_p("mulps") >> X >> ',' >> Y >> ';')[E("0F 59 C0+8X+Y")]
                | (str_p("mulps") >> X >> ',' >> N >> ';')[E("0F 59 85+8X dN")]
                | (str_p("push ebp") >> ';')[E("55")]
                | (str_p("push esi") >> ';')[E("56")]
                | (str_p("push eax") >> ';')[E("50")]
                | (str_p("push ebx") >> ';')[E("53")]
                | (str_p("pop ebp") >> ';')[E("5D")]
                | (str_p("pop esi") >> ';')[E("5E")]
                | (str_p("pop eax") >> ';')[E("58")]
                | (str_p("pop ebx") >> ';')[E("5B")]
                | (str_p("rcpps") >> X >> ',' >> Y >> ';')[E("0F 53 C0+8X+Y")]
                | (str_p("ret") >> ';')[E("C3")]
                | (str_p("shufps") >> X >> ',' >> Y >> ',' >> K >> ';')[E("0F C6 C0+8X+Y i8")]
                | (str_p("shl") >> "eax" >> ',' >> K >> ';')[E("C1 E0 i8")]
                | (str_p("shl") >> Ni >> ',' >> K >> ';')[E("C1 A5 dN i8")]
                | (str_p("subps") >> X >> ',' >> Y >> ';')[E("0F 5C C0+8X+Y")]
                | (str_p("subps") >> X >> ',' >> N >> ';')[E("0F 5C 85+8X dN")]
                | (str_p("xorps") >> X >> ',' >> Y >> ';')[E("0F 57 C0+8X+Y")];

            // Accepted after every instruction form has failed; writes nothing.
            floatDeclaration = str_p("float") >> N >> '=' >> real_p >> ';';

            program = *(formsAdd | formsCallToFloat | formsIncToMov | formsMovaps | formsMovToXor
                        | floatDeclaration);
        }

        rule<ScannerT> X, Y, N, Ni, K, U, S, P, T, B1, B2, I;
        rule<ScannerT> formsAdd, formsCallToFloat, formsIncToMov, formsMovaps, formsMovToXor;
        rule<ScannerT> floatDeclaration, program;
        const rule<ScannerT>& start() const { return program; }
    };
};

// One run: binds the context, parses the whole text and answers the position after the last
// byte written. Runs are serialised: the parse context is one for the process, and so are
// the grammar's cached definitions, so a run on another thread waits for the one under way.
int Assemble(const CString& text, const CStringArray* names, const CDWordArray* offsets,
             BYTE* buffer, int position, int capacity)
{
    static std::mutex s_runLock;
    std::lock_guard<std::mutex> lock(s_runLock);
    CGlueContext context;
    context.buffer = buffer;
    context.position = position;
    context.capacity = capacity;
    context.names = names;
    context.offsets = offsets;
    zvcode::CContextBinding<CGlueContext> bind(s_pGlue, &context);
    // The grammar's rules and the encodings of its forms are built at its first parse and serve
    // every later run (building them costs far more than a routine's frame takes to read).
    static const CAssemblerGrammar grammar;
    zvcode::ParsePhrase(text, grammar, zvcode::space_skipper());
    return context.position;
}

}  // namespace

void RunAssembler(CString text, CStringArray* names, CDWordArray* offsets, BYTE* buffer,
                  int* position)
{
    *position = Assemble(text, names, offsets, buffer, *position, -1);
}

void RunAssembler(CString text, CStringArray* names, CDWordArray* offsets, BYTE* buffer,
                  int* position, int capacity)
{
    *position = Assemble(text, names, offsets, buffer, *position, capacity < 0 ? 0 : capacity);
}

// Only measures: an empty name table, and no byte is kept, so the count is exact also for a
// text longer than the scratch room the callers plan with.
int RunAssemblerNew(CString text)
{
    CStringArray names;
    CDWordArray offsets;
    return Assemble(text, &names, &offsets, nullptr, 0, 0);
}
