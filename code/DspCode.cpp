// The DSP code language's grammar (CAssEasyCode) and its entries. There is no syntax tree:
// the semantic actions drive the code generator (code/DspCodeGen.h) while the text is parsed,
// in the order in which the pieces complete, so parsing and code generation are one pass.
// Actions of an alternative that fails later keep their effects (a declarator's name stays in
// the array table although the array form failed); nothing is undone on backtracking.
#include "code/DspCode.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "code/CpuFeatures.h"
#include "code/DspCodeGen.h"
#include "code/LanguageRunner.h"
#include "platform/Numbers.h"
// GCC with the sanitizers reports the optional values inside Spirit's match objects as used
// uninitialised; they are read only after a successful match.
#pragma GCC diagnostic push
#ifndef __clang__  // GCC's alone
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include "code/RunnerFrame.h"

#include <boost/spirit/include/classic_difference.hpp>
#include <boost/spirit/include/classic_functor_parser.hpp>
#include <boost/spirit/include/classic_symbols.hpp>
#pragma GCC diagnostic pop

namespace {

using namespace boost::spirit::classic;

typedef symbols<int, char> name_table;

// ----- parse context: one compile at a time -----

struct SParseContext {
    CDspCodeGen* gen = nullptr;
    // The connector declaration being read: where its name stands and where its ";" is.
    const char* nameFirst = nullptr;
    const char* nameLast = nullptr;
    const char* semicolon = nullptr;
    // The declared name just read (trimmed).
    CString declName;
    int stageDigit = 1;
    int blockCount = 0;
    // Where the assignment being read starts.
    const char* statementStart = nullptr;
};

SParseContext s_context;

CDspCodeGen& Gen() { return *s_context.gen; }

CString Trimmed(const char* first, const char* last)
{
    CString text(first, int(last - first));
    text.Trim();
    return text;
}

// The longest entry of the table with which the text at first begins.
CString LongestEntry(const name_table& table, const char* first, const char* last)
{
    parse_info<const char*> found = parse(first, last, table);
    return CString(first, found.hit ? int(found.stop - first) : 0);
}

// ----- parsers of their own -----

// A real literal (optional sign, digits with an optional fraction, an optional exponent)
// whose value, converted from its text, is a finite single float. A literal beyond the float
// range does not fit: its constant would have no name the assembler can read.
struct SNumber {
    typedef float result_t;
    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT& scan, result_t& result) const
    {
        scan.at_end();
        const char* start = scan.first;
        if (!real_p.parse(scan)) {
            scan.first = start;
            return -1;
        }
        double value = Atof(CString(start, int(scan.first - start)));
        float single = float(value);
        if (!std::isfinite(single)) {
            scan.first = start;
            return -1;
        }
        result = single;
        return scan.first - start;
    }
};

// Matches the empty text when the declared name just read is one the assembler reads as a
// variable of that name: a name with "_" would stop the assembler at its declaration, and a
// name that reads as a register would be taken for the register.
struct SUsableName {
    typedef nil_t result_t;
    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT&, result_t&) const
    {
        return CDspCodeGen::AssemblerReadsName(s_context.declName) ? 0 : -1;
    }
};

// Matches the empty text when the array size just read is one the assembler takes.
struct SArraySizeFits {
    typedef nil_t result_t;
    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT&, result_t&) const
    {
        return Gen().ArraySizeFits() ? 0 : -1;
    }
};

// ----- semantic actions -----

struct DeclName {
    void operator()(const char* first, const char* last) const { s_context.declName = Trimmed(first, last); }
};
struct ConnectorName {
    name_table* scalars;
    void operator()(const char* first, const char* last) const
    {
        s_context.nameFirst = first;
        s_context.nameLast = last;
        add(*scalars, Trimmed(first, last).c_str());
    }
};
struct Semicolon {
    void operator()(const char* first, const char*) const { s_context.semicolon = first; }
};
struct ConnectorDeclaration {
    void operator()(const char* first, const char* last) const
    {
        Gen().ConnectorDeclaration(CString(first, int(last - first)), int(s_context.nameLast - first),
                                   int(s_context.semicolon - first),
                                   Trimmed(s_context.nameFirst, s_context.nameLast));
    }
};
struct ArrayDeclaratorName {
    name_table* arrays;
    void operator()(const char* first, const char* last) const
    {
        CString name = Trimmed(first, last);
        add(*arrays, name.c_str());
        Gen().ArrayDeclaratorName(name);
    }
};
struct ScalarDeclaratorName {
    name_table* scalars;
    name_table* arrays;
    void operator()(const char* first, const char* last) const
    {
        CString name = Trimmed(first, last);
        add(*scalars, name.c_str());
        add(*arrays, name.c_str());
        Gen().ScalarDeclaratorName(name);
    }
};
struct SetNumber {
    void operator()(float value) const { Gen().SetNumber(value); }
};
struct NoNumber {
    void operator()(const char*, const char*) const { Gen().ScalarDeclaratorWithoutNumber(); }
};
struct ScalarDeclaratorComplete {
    void operator()(const char*, const char*) const { Gen().ScalarDeclaratorComplete(); }
};
struct ArraySize {
    void operator()(int size) const { Gen().SetArraySize(size); }
};
struct ValueInitialiser {
    void operator()(float value) const
    {
        Gen().SetNumber(value);
        Gen().ValueInitialiser();
    }
};
struct RandMinimum {
    void operator()(float value) const
    {
        Gen().SetNumber(value);
        Gen().RandMinimum();
    }
};
struct RandMaximum {
    void operator()(float value) const
    {
        Gen().SetNumber(value);
        Gen().RandMaximum();
    }
};
struct RandInitialiser {
    void operator()(const char*, const char*) const { Gen().RandInitialiser(); }
};
struct ArrayDeclaratorComplete {
    void operator()(const char*, const char*) const { Gen().ArrayDeclaratorComplete(); }
};

struct BeginStatement {
    void operator()(const char* first, const char*) const
    {
        s_context.statementStart = first;
        Gen().BeginStatement();
    }
};
struct SetAssignVar {
    void operator()(const char* first, const char* last) const
    {
        Gen().SetAssignVar(CString(first, int(last - first)));
    }
};
struct ScalarAssignment {
    void operator()(const char*, const char*) const { Gen().ScalarAssignment(); }
};
struct IndexForAssignment {
    void operator()(const char*, const char*) const { Gen().IndexForAssignment(); }
};
struct ElementAssignment {
    void operator()(const char*, const char*) const { Gen().ElementAssignment(); }
};

struct PushNumber {
    void operator()(float value) const { Gen().PushNumber(value); }
};
struct PushName {
    void operator()(const char* first, const char* last) const { Gen().PushName(CString(first, int(last - first))); }
};
struct Operation {
    CDspCodeGen::EOperator op;
    void operator()(const char*, const char*) const { Gen().Operation(op); }
};
struct Remainder {
    void operator()(const char*, const char*) const { Gen().Remainder(); }
};
struct Function {
    CDspCodeGen::EFunction function;
    void operator()(const char*, const char*) const { Gen().Function(function); }
};
// The array of an element read is the one whose name the element's text begins with (kept
// apart for every element, so that an element inside another's index does not change it).
struct IndexForRead {
    const name_table* arrays;
    void operator()(const char* first, const char* last) const
    {
        Gen().IndexForRead(LongestEntry(*arrays, first, last));
    }
};
struct ElementRead {
    const name_table* arrays;
    void operator()(const char* first, const char* last) const
    {
        Gen().ElementRead(LongestEntry(*arrays, first, last));
    }
};

struct StageDigit {
    void operator()(char digit) const { s_context.stageDigit = digit - '0'; }
};
struct BlockCount {
    void operator()(int count) const { s_context.blockCount = count; }
};
struct StageHead {
    void operator()(const char*, const char*) const { Gen().StageHead(s_context.stageDigit); }
};
struct StageEnd {
    void operator()(const char*, const char*) const { Gen().StageEnd(); }
};
struct HopHead {
    void operator()(const char*, const char*) const { Gen().HopHead(s_context.blockCount); }
};
struct HopEnd {
    void operator()(const char*, const char*) const { Gen().HopEnd(); }
};
struct LoopHead {
    void operator()(const char*, const char*) const { Gen().LoopHead(s_context.blockCount); }
};
struct LoopEnd {
    void operator()(const char*, const char*) const { Gen().LoopEnd(); }
};

// ----- the grammar -----

struct CAssEasyCode : public grammar<CAssEasyCode> {
    template <typename ScannerT>
    struct definition {
        typedef rule<ScannerT> rule_t;

        explicit definition(const CAssEasyCode&)
        {
            // Letters and digits of the run time's tests in the "C" locale, spelled out. The
            // skipper runs between the characters of a name, so white space or a comment
            // inside a declared name belongs to it.
            chset<char> letters("a-zA-Z");
            chset<char> nameChars("a-zA-Z0-9_");
            // So that a match (a connector declaration, the whole program) includes the white
            // space and comments after it.
            functor_parser<zvcode::SSkipAfter> skipAfter;
            functor_parser<SNumber> number;
            functor_parser<SArraySizeFits> sizeFits;
            functor_parser<SUsableName> usableName;

            declName = (letters >> *nameChars)[DeclName()] >> usableName;

            inputDeclaration = ((str_p("streamin") | str_p("polyin") | str_p("monoin") | str_p("polyboolin")) >>
                                declName[ConnectorName{&scalars}] >> str_p(";")[Semicolon()] >>
                                skipAfter)[ConnectorDeclaration()];
            outputDeclaration = ((str_p("streamout") | str_p("polyout") | str_p("monoout") | str_p("polyboolout")) >>
                                 declName[ConnectorName{&scalars}] >> str_p(";")[Semicolon()] >>
                                 skipAfter)[ConnectorDeclaration()];

            initialiser = (ch_p('=') >> str_p("rand") >> ch_p('(') >> number[RandMinimum()] >> ch_p(',') >>
                           number[RandMaximum()] >> ch_p(')'))[RandInitialiser()] |
                          (ch_p('=') >> number[ValueInitialiser()]);
            arrayDeclarator = (declName[ArrayDeclaratorName{&arrays}] >> ch_p('[') >> int_p[ArraySize()] >>
                               sizeFits >> ch_p(']') >> !initialiser)[ArrayDeclaratorComplete()];
            ScalarDeclaratorName enterScalar{&scalars, &arrays};
            scalarDeclarator = ((declName[enterScalar] >> ch_p('=') >> number[SetNumber()]) |
                                declName[enterScalar][NoNumber()])[ScalarDeclaratorComplete()];
            declarator = arrayDeclarator | scalarDeclarator;
            floatDeclaration = str_p("float") >> declarator >> *(ch_p(',') >> declarator) >> ch_p(';');

            scalarName = scalars;
            arrayName = arrays;
            // A name in both tables is read as a scalar.
            arrayReadName = arrays - scalars;

            functionCall =
                (str_p("log10") >> ch_p('(') >> expression >> ch_p(')'))[Function{CDspCodeGen::fnLog10}] |
                (str_p("rndint") >> ch_p('(') >> expression >> ch_p(')'))[Function{CDspCodeGen::fnRndint}] |
                (str_p("int") >> ch_p('(') >> expression >> ch_p(')'))[Function{CDspCodeGen::fnInt}] |
                (str_p("sin1") >> ch_p('(') >> expression >> ch_p(')'))[Function{CDspCodeGen::fnSin1}] |
                (str_p("cos1") >> ch_p('(') >> expression >> ch_p(')'))[Function{CDspCodeGen::fnCos1}] |
                (str_p("tan1") >> ch_p('(') >> expression >> ch_p(')'))[Function{CDspCodeGen::fnTan1}] |
                (str_p("max") >> ch_p('(') >> expression >> ch_p(',') >> expression >>
                 ch_p(')'))[Function{CDspCodeGen::fnMax}] |
                (str_p("min") >> ch_p('(') >> expression >> ch_p(',') >> expression >>
                 ch_p(')'))[Function{CDspCodeGen::fnMin}];
            arrayElement =
                ((arrayReadName >> ch_p('[') >> expression)[IndexForRead{&arrays}] >> ch_p(']'))[ElementRead{&arrays}];
            factor = functionCall | number[PushNumber()] | arrayElement | scalarName[PushName()] |
                     (ch_p('(') >> expression >> ch_p(')'));
            // "<" before "<=" and ">" before ">=": on "<=" the "<" form fails at the "=",
            // where no factor starts, and the longer form is tried next.
            term = factor >> *((ch_p('%') >> factor)[Remainder()] |
                               (ch_p('*') >> factor)[Operation{CDspCodeGen::opMul}] |
                               (ch_p('/') >> factor)[Operation{CDspCodeGen::opDiv}] |
                               (ch_p('&') >> factor)[Operation{CDspCodeGen::opAnd}] |
                               (ch_p('|') >> factor)[Operation{CDspCodeGen::opOr}] |
                               (ch_p('<') >> factor)[Operation{CDspCodeGen::opLt}] |
                               (str_p("<=") >> factor)[Operation{CDspCodeGen::opLe}] |
                               (ch_p('>') >> factor)[Operation{CDspCodeGen::opGt}] |
                               (str_p(">=") >> factor)[Operation{CDspCodeGen::opGe}] |
                               (str_p("==") >> factor)[Operation{CDspCodeGen::opEq}] |
                               (str_p("!=") >> factor)[Operation{CDspCodeGen::opNe}]);
            expression = term >> *((ch_p('+') >> term)[Operation{CDspCodeGen::opAdd}] |
                                   (ch_p('-') >> term)[Operation{CDspCodeGen::opSub}]);

            scalarAssignment =
                (scalarName[SetAssignVar()] >> ch_p('=') >> expression >> ch_p(';'))[ScalarAssignment()];
            elementAssignment = (arrayName[SetAssignVar()] >> ch_p('[') >> expression[IndexForAssignment()] >>
                                 ch_p(']') >> ch_p('=') >> expression >> ch_p(';'))[ElementAssignment()];
            assignment = eps_p[BeginStatement()] >> (scalarAssignment | elementAssignment);

            hopBlock = (str_p("hop") >> ch_p('(') >> int_p[BlockCount()] >> ch_p(')'))[HopHead()] >> ch_p('{') >>
                       *assignment >> str_p("}")[HopEnd()];
            loopBlock = (str_p("loop") >> ch_p('(') >> int_p[BlockCount()] >> ch_p(')'))[LoopHead()] >>
                        ch_p('{') >> *assignment >> str_p("}")[LoopEnd()];
            stageBlock = (str_p("stage") >> ch_p('(') >> range_p('0', '3')[StageDigit()] >> ch_p(')'))[StageHead()] >>
                         ch_p('{') >> *(assignment | hopBlock | loopBlock) >> str_p("}")[StageEnd()];
            statement = stageBlock | assignment | hopBlock | loopBlock;

            program = *(floatDeclaration | inputDeclaration | outputDeclaration) >> *statement >> skipAfter;
        }

        // The name tables, empty for every compile (each compile makes its own grammar).
        name_table scalars;
        name_table arrays;
        rule_t declName, inputDeclaration, outputDeclaration, initialiser, arrayDeclarator, scalarDeclarator,
            declarator, floatDeclaration;
        rule_t scalarName, arrayName, arrayReadName, functionCall, arrayElement, factor, term, expression;
        rule_t scalarAssignment, elementAssignment, assignment, hopBlock, loopBlock, stageBlock, statement, program;
        const rule_t& start() const { return program; }
    };
};

}  // namespace

CString CompileCodeToAssembler(const CString& text, SDspCompileInfo* info)
{
    // One compile state for the process, as the language's parse context has always been:
    // compiles take turns.
    static std::mutex s_compileLock;
    std::lock_guard<std::mutex> lock(s_compileLock);

    CDspCodeGen gen(g_hasSse2 != 0);
    SDspCompileInfo read;
    SDspTooComplex::EReason reason = SDspTooComplex::registers;
    {
        zvcode::CContextBinding<CDspCodeGen> bind(s_context.gen, &gen);
        s_context.statementStart = nullptr;
        CAssEasyCode grammar;
        try {
            read.stopOffset = zvcode::ParsePhraseSkippingComments(text, grammar);
        } catch (const SDspTooComplex& tooComplex) {
            // The statement is not compiled: reading stops where it begins.
            read.tooComplex = true;
            reason = tooComplex.reason;
            read.stopOffset = s_context.statementStart != nullptr ? int(s_context.statementStart - text.c_str()) : 0;
            gen.DropStatement();
        }
        gen.DropOpenBlocks();
        if (read.tooComplex)
            gen.NoteTooComplex(reason);
    }
    read.readWhole = !read.tooComplex && read.stopOffset == int(std::strlen(text.c_str()));
    if (info != nullptr)
        *info = read;
    return gen.Result();
}

CString RunEasyCode(CString text)
{
    return CompileCodeToAssembler(text);
}
