// Colouring of assembler text for the code editor (CAssFormats): a recogniser of the component
// assembler's statements that makes a colour record for each coloured token and produces no
// code.
//
// A statement is an instruction, a declaration, a label definition or a stage statement, tried
// in that order; the text's statements repeat until one matches no form. The instructions are
// data: the rows below, in the order tried, in the notation of the assembler's form table
// (AsmEncodingTable.cpp). They are the colouring's own list, not the assembler's: it tries its
// forms in another order (a "fistp" with a blank after it is read by the "fist" form, its name
// taking the "p"), reads any of the five register words wherever a register stands, and knows
// neither the register forms of maxps and minps nor the table word after "and". The colours of
// a statement the assembler would refuse tell the user nothing wrong: colouring only follows
// the shape of the text.
//
// The skipper is skip_grammar. A record is made as soon as its token matches, also inside a form
// that fails later; a record that covers a group of tokens (a label definition, a stage
// statement) comes after the records of the tokens inside it.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "code/AsmEncoding.h"
#include "code/FormatSpan.h"
#include "code/LanguageRunner.h"
#include "code/RunnerFrame.h"
#include "code/TokenParsers.h"

#include <boost/spirit/include/classic_functor_parser.hpp>

namespace {

using namespace boost::spirit::classic;
using zvasm::EAsmOperand;
using zvasm::SAsmToken;
using zvcode::Coloured;
using zvcode::ENameForm;
using zvcode::name_parser;

const DWORD kKeywordColour = SpanRgb(255, 0, 255);      // mnemonics, declaration words
const DWORD kRegisterColour = SpanRgb(0, 0, 255);       // registers, label definitions
const DWORD kNameColour = SpanRgb(0, 128, 0);           // names of variables and connectors
const DWORD kPunctuationColour = SpanRgb(0, 0, 0);      // , ; [ ] ( ) = : and a stage statement
const DWORD kNumberColour = SpanRgb(128, 128, 0);       // reals, digits, table words
const DWORD kIntegerColour = SpanRgb(128, 0, 0);        // integers
const DWORD kDeclaredJumpColour = SpanRgb(0, 0, 255);   // a jump to a declared name
const DWORD kUndeclaredJumpColour = SpanRgb(255, 0, 0); // a jump to any other name

// The instruction forms, by group (add, and, call, compare, convert, divide, x87, increment,
// jump, move, maximum, minimum, move aligned, packed integer, multiply, or, pop, push,
// reciprocal, time stamp, shifts, subtract, square root, shuffle). Placeholders: %x an xmm
// register, %r and %b a register word, %n and %a a name, %e a lane digit 0-3, %d a digit 0-7,
// %i an integer, %t an integer or a table word, %l a jump target.
const char* const kInstructionForms[] = {
    "addps %x , %x ;", "addps %x , %n ;", "add %r , %r ;", "add %r , %t ;", "add %r , %n [ %e ] ;",
    "andps %x , %x ;", "andnps %x , %x ;", "andps %x , %n ;", "and %r , %i ;",
    "call %r ;",
    "cmp %r , %i ;", "cmp %r , %r ;", "cmpps %x , %x , %d ;", "cmpps %x , %n , %d ;",
    "cvtps2dq %x , %x ;", "cvtdq2ps %x , %x ;", "cvtps2dq %x , %n ;", "cvtdq2ps %x , %n ;",
    "divps %x , %x ;",
    "divps %x , %n ;",
    "fld1 ;", "fstp st ( %d ) ;", "fld st ( %d ) ;", "f2xm1 ;", "fscale ;", "fyl2x ;", "fldlg2 ;",
    "frndint ;", "fprem ;", "fcos ;", "fild %n [ %e ] ;", "fist %n [ %e ] ;", "fistp %n [ %e ] ;",
    "fld %a [ eax ] ;", "fld %n [ %e ] ;", "fld [ %b ] ;", "fstp [ %b ] ;", "fptan ;", "fsin ;",
    "fsincos ;", "fsub ;", "fstp %a [ eax ] ;", "fstp %n [ %e ] ;", "fst %n [ %e ] ;", "fxch ;",
    "fmul ;", "fadd ;",
    "inc [ %b ] ;",
    "jnz %l ;", "jz %l ;", "jg %l ;", "jng %l ;", "jl %l ;", "jnl %l ;", "jnz %i ;",
    "movd %r , %x ;", "mov [ %b ] , %r ;", "mov eax , [ ebp + %i ] ;", "mov %r , %r ;",
    "mov %r , %n [ %e ] ;", "mov %n [ %e ] , %r ;", "mov %r , %t ;", "mov %r , [ %b ] ;",
    "mov [ %b ] , %t ;",
    "maxps %x , %n ;",
    "minps %x , %n ;",
    "minps %x , [ %b ] ;", "movaps [ %b ] , %x ;", "movaps %x , [ %b ] ;", "movaps %a [ eax ] , %x ;",
    "movaps %x , %a [ eax ] ;", "movaps %x , %x ;", "movaps %x , %n ;", "movaps %n , %x ;",
    "paddd %x , %n ;", "pand %x , %n ;", "pslld %x , %i ;",
    "mulps %x , %x ;",
    "mulps %x , %n ;",
    "orps %x , %x ;", "orps %x , %n ;",
    "pop %r ;",
    "push %r ;",
    "rcpps %x , %x ;",
    "rdtsc ;",
    "shl %r , %i ;",
    "shr %r , %i ;",
    "subps %x , %x ;", "sub %r , %t ;",
    "subps %x , %n ;",
    "sqrtps %x , %x ;",
    "shufps %x , %x , %i ;",
};

// The colour of a literal token of an instruction form: punctuation black, the register words
// as registers, "st" and "+" none (0 answers false), every other word a keyword.
bool LiteralColour(const std::string& text, DWORD* colour)
{
    if (text == "st" || text == "+")
        return false;
    if (text.size() == 1)
        *colour = kPunctuationColour;
    else if (zvasm::AsmRegisterNumber(text) >= 0)
        *colour = kRegisterColour;
    else
        *colour = kKeywordColour;
    return true;
}

// The instruction forms as token lists, built once.
const std::vector<std::vector<SAsmToken>>& InstructionForms()
{
    static const std::vector<std::vector<SAsmToken>> forms = [] {
        std::vector<std::vector<SAsmToken>> all;
        for (const char* syntax : kInstructionForms) {
            std::vector<SAsmToken> tokens;
            if (zvasm::ParseAsmSyntax(syntax, &tokens))
                all.push_back(tokens);
        }
        return all;
    }();
    return forms;
}

// The state of one colouring run.
struct SAsmFormatsRun {
    zvcode::CSpanSink sink;
    std::vector<CString> declared;  // the declared names, trimmed
};

// A jump target: blue when its text, trimmed of white space, is a declared name (trimmed the
// same way), else red.
struct RecordJumpTarget {
    SAsmFormatsRun* run;
    void operator()(const char* first, const char* last) const
    {
        CString target(first, int(last - first));
        target.Trim();
        DWORD colour = kUndeclaredJumpColour;
        for (const CString& name : run->declared) {
            if (name == target) {
                colour = kDeclaredJumpColour;
                break;
            }
        }
        run->sink.Add(first, last, colour);
    }
};

// Tries the instruction forms in order at the current position; answers the length of the
// first form whose tokens all match, or -1. Tokens record their colours as they match, also in
// forms that fail later.
template <typename RuleT>
struct SInstructionParser {
    typedef nil_t result_t;
    // For each first character, the forms in order whose mnemonic starts with it: every other
    // form fails at its mnemonic, before any record.
    const std::vector<std::vector<std::vector<const RuleT*>>>* formsByFirst;

    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT& scan, result_t&) const
    {
        if (scan.at_end())
            return -1;
        const char* start = scan.first;
        for (const std::vector<const RuleT*>& tokens : (*formsByFirst)[BYTE(*start)]) {
            bool matched = true;
            for (const RuleT* token : tokens) {
                if (!token->parse(scan)) {
                    matched = false;
                    break;
                }
            }
            if (matched)
                return scan.first - start;
            scan.first = start;
        }
        return -1;
    }
};

struct CAssFormats : public grammar<CAssFormats> {
    explicit CAssFormats(SAsmFormatsRun* run) : m_pRun(run) {}
    SAsmFormatsRun* m_pRun;

    template <typename ScannerT>
    struct definition {
        typedef rule<ScannerT> rule_t;
        typedef SInstructionParser<rule_t> instruction_parser;

        explicit definition(const CAssFormats& self) : m_pSink(&self.m_pRun->sink)
        {
            SAsmFormatsRun* run = self.m_pRun;
            zvcode::CSpanSink* sink = m_pSink;
            const name_parser name(ENameForm::letterThenAlnum);
            auto punct = [sink](char ch) { return Coloured(zvcode::CharToken(ch), sink, kPunctuationColour); };
            auto keyword = [sink](const char* word) { return Coloured(str_p(word), sink, kKeywordColour); };

            xmm = Coloured(str_p("xmm") >> zvcode::CharToken(range_p('0', '7')), sink, kRegisterColour);
            general = Coloured(str_p("eax") | "ebx" | "ecx" | "edx" | "ebp", sink, kRegisterColour);
            variable = Coloured(name, sink, kNameColour);
            lane = Coloured(zvcode::CharToken(range_p('0', '3')), sink, kNumberColour);
            digit = Coloured(zvcode::CharToken(range_p('0', '7')), sink, kNumberColour);
            integer = Coloured(zvcode::IntegerParser(), sink, kIntegerColour);
            tableWord = Coloured(str_p("sine") | "sawtooth" | "triangle", sink, kNumberColour);
            integerOrTable = integer | tableWord;
            tableOrInteger = tableWord | integer;
            real = Coloured(zvcode::NumberParser(), sink, kNumberColour);
            jumpName = name;
            jumpTarget = jumpName[RecordJumpTarget{run}];

            const std::vector<std::vector<SAsmToken>>& forms = InstructionForms();
            formsByFirst.resize(256);
            for (const std::vector<SAsmToken>& form : forms) {
                std::vector<const rule_t*> tokens;
                for (const SAsmToken& token : form)
                    tokens.push_back(&TokenRule(token));
                formsByFirst[BYTE(form.front().text[0])].push_back(tokens);
            }
            instruction = functor_parser<instruction_parser>(instruction_parser{&formsByFirst});

            declaration = floatArray | floatScalar | intDeclaration | inputDeclaration | outputDeclaration;
            floatArray = keyword("float") >> variable >> punct('[') >> integer >> punct(']') >>
                         !((punct('=') >> str_p("rand") >> punct('(') >> real >> punct(',') >> real >> punct(')')) |
                           (punct('=') >> real)) >>
                         punct(';');
            floatScalar = keyword("float") >> variable >> punct('=') >> real >> punct(';');
            intDeclaration = keyword("int") >> variable >> punct('=') >> tableOrInteger >> punct(';');
            inputDeclaration = Coloured(str_p("streamin") | "polyin" | "monoin" | "polyboolin" | "memin", sink,
                                        kKeywordColour) >>
                               variable >> punct(';');
            outputDeclaration =
                Coloured(str_p("streamout") | "polyout" | "monoout" | "polyboolout", sink, kKeywordColour) >>
                variable >> punct(';');
            labelDefinition = Coloured(*chset<char>("a-zA-Z0-9") >> zvcode::CharToken(':'), sink, kRegisterColour);
            stage = Coloured(str_p("stage") >> integer >> zvcode::CharToken(';'), sink, kPunctuationColour);

            statement = instruction | declaration | labelDefinition | stage;
            program = *statement;
        }

        // The parser of one token of an instruction form.
        const rule_t& TokenRule(const SAsmToken& token)
        {
            switch (token.operand) {
            case EAsmOperand::xmm: return xmm;
            case EAsmOperand::reg:
            case EAsmOperand::base: return general;
            case EAsmOperand::name:
            case EAsmOperand::indexed: return variable;
            case EAsmOperand::elem: return lane;
            case EAsmOperand::digit: return digit;
            case EAsmOperand::integer: return integer;
            case EAsmOperand::tableOrInt:
            case EAsmOperand::scaledTable: return integerOrTable;
            case EAsmOperand::label: return jumpTarget;
            case EAsmOperand::real: return real;
            case EAsmOperand::labelDef: return labelDefinition;
            case EAsmOperand::none: break;
            }
            // Literal words and punctuation, matched exactly as a prefix of what follows. The
            // map's keys keep the characters that str_p points to.
            auto found = literals.find(token.text);
            if (found != literals.end())
                return found->second;
            auto added = literals.emplace(std::piecewise_construct, std::forward_as_tuple(token.text),
                                          std::forward_as_tuple()).first;
            const char* text = added->first.c_str();
            DWORD colour;
            if (!LiteralColour(added->first, &colour))
                added->second = str_p(text);
            else if (added->first.size() == 1)
                added->second = Coloured(zvcode::CharToken(text[0]), m_pSink, colour);
            else
                added->second = Coloured(str_p(text), m_pSink, colour);
            return added->second;
        }

        zvcode::CSpanSink* m_pSink;
        rule_t xmm, general, variable, lane, digit, integer, tableWord, integerOrTable, tableOrInteger, real;
        rule_t jumpName, jumpTarget;
        std::map<std::string, rule_t> literals;
        std::vector<std::vector<std::vector<const rule_t*>>> formsByFirst;
        rule_t instruction, declaration, floatArray, floatScalar, intDeclaration, inputDeclaration,
            outputDeclaration, labelDefinition, stage, statement, program;
        const rule_t& start() const { return program; }
    };
};

}  // namespace

void RunAsmFormats(CString text, CPtrArray* spans, CStringArray* names, CWordArray* offsets)
{
    SAsmFormatsRun run{zvcode::CSpanSink(spans, text.c_str()), {}};
    if (names != nullptr) {
        for (const CString& name : *names)
            run.declared.push_back(CString(name).Trim());
    }
    CAssFormats grammar(&run);
    zvcode::ParsePhraseSkippingComments(text, grammar);
}
