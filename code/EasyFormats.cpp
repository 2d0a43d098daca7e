// Colouring of DSP code text for the code editor (CAssEasyFormats): a recogniser of the DSP code
// language's statements that makes a colour record for each coloured token and generates
// nothing.
//
// The skipper is skip_grammar. A record is made as soon as its token matches, also inside a form
// that fails later. The grammar keeps one table of known names, empty at the start of every
// run: every new name of a declaration enters it as soon as it matches (also in a declaration
// that fails later), and statements recognise only names of the table, the longest entry the
// text starts with, matched without skipping inside it.
#include "code/FormatSpan.h"
#include "code/LanguageRunner.h"
#include "code/RunnerFrame.h"
#include "code/TokenParsers.h"

#include <boost/spirit/include/classic_symbols.hpp>

namespace {

using namespace boost::spirit::classic;
using zvcode::Coloured;
using zvcode::ENameForm;
using zvcode::name_parser;
using zvcode::SNameText;

const DWORD kOperatorColour = SpanRgb(255, 0, 255);  // operators, punctuation, stream type words
const DWORD kNameColour = SpanRgb(0, 0, 255);        // declared names and their uses
const DWORD kKeywordColour = SpanRgb(0, 128, 0);     // "float", "stage", functions, ...
const DWORD kNumberColour = SpanRgb(64, 64, 0);      // numbers, integers and the stage digit

// The state of one colouring run.
struct SEasyFormatsRun {
    zvcode::CSpanSink sink;
    symbols<> known;  // names declared so far in this text
};

struct EnterName {
    SEasyFormatsRun* run;
    void operator()(const SNameText& name) const { add(run->known, name.Text().c_str()); }
};

struct CAssEasyFormats : public grammar<CAssEasyFormats> {
    explicit CAssEasyFormats(SEasyFormatsRun* run) : m_pRun(run) {}
    SEasyFormatsRun* m_pRun;

    template <typename ScannerT>
    struct definition {
        explicit definition(const CAssEasyFormats& self)
        {
            SEasyFormatsRun* run = self.m_pRun;
            zvcode::CSpanSink* sink = &run->sink;
            const name_parser identifier(ENameForm::identifier);
            // Operators of one character are single-character tests; "<", ">" and the
            // two-character ones are literals.
            auto op = [sink](char ch) { return Coloured(zvcode::CharToken(ch), sink, kOperatorColour); };
            auto opWord = [sink](const char* word) { return Coloured(str_p(word), sink, kOperatorColour); };
            auto keyword = [sink](const char* word) { return Coloured(str_p(word), sink, kKeywordColour); };

            program = *(floatDeclaration | inputDeclaration | outputDeclaration) >>
                      *(stage | assignment | hop | loop);

            floatDeclaration = keyword("float") >> declarator >> *(op(',') >> declarator) >> op(';');
            declarator = (newName >> op('=') >> number) |
                         (newName >> op('[') >> integer >> op(']') >>
                          !((op('=') >> keyword("rand") >> op('(') >> number >> op(',') >> number >> op(')')) |
                            (op('=') >> number))) |
                         newName;
            inputDeclaration =
                Coloured(str_p("streamin") | "polyin" | "monoin" | "polyboolin", sink, kOperatorColour) >>
                newName >> op(';');
            outputDeclaration =
                Coloured(str_p("streamout") | "polyout" | "monoout" | "polyboolout", sink, kOperatorColour) >>
                newName >> op(';');

            stageDigit = Coloured(zvcode::CharToken(range_p('0', '3')), sink, kNumberColour);
            stage = keyword("stage") >> op('(') >> stageDigit >> op(')') >> op('{') >> *(assignment | hop | loop) >>
                    op('}');
            hop = keyword("hop") >> op('(') >> integer >> op(')') >> op('{') >> *assignment >> op('}');
            loop = keyword("loop") >> op('(') >> integer >> op(')') >> op('{') >> *assignment >> op('}');
            assignment = (knownName >> op('=') >> expression >> op(';')) |
                         (knownName >> op('[') >> expression >> op(']') >> op('=') >> expression >> op(';'));

            expression = term >> *((op('+') >> term) | (op('-') >> term));
            // Each operator with its right operand: on "<=" the "<" form fails at "=" (no
            // factor starts there) and "<=" is tried next.
            term = factor >> *((op('%') >> factor) | (op('*') >> factor) | (op('/') >> factor) |
                               (op('&') >> factor) | (op('|') >> factor) | (opWord("<") >> factor) |
                               (opWord("<=") >> factor) | (opWord(">") >> factor) | (opWord(">=") >> factor) |
                               (opWord("==") >> factor) | (opWord("!=") >> factor));
            factor = function | number | (knownName >> op('[') >> expression >> op(']')) | knownName |
                     (op('(') >> expression >> op(')'));
            // The parentheses after "int" get no record of their own.
            function = (keyword("log10") >> op('(') >> expression >> op(')')) |
                       (keyword("rndint") >> op('(') >> expression >> op(')')) |
                       (keyword("int") >> '(' >> expression >> ')') |
                       (keyword("sin1") >> op('(') >> expression >> op(')')) |
                       (keyword("cos1") >> op('(') >> expression >> op(')')) |
                       (keyword("tan1") >> op('(') >> expression >> op(')')) |
                       (keyword("max") >> op('(') >> expression >> op(',') >> expression >> op(')')) |
                       (keyword("min") >> op('(') >> expression >> op(',') >> expression >> op(')'));

            newName = Coloured(identifier[EnterName{run}], sink, kNameColour);
            knownName = Coloured(run->known, sink, kNameColour);
            number = Coloured(zvcode::NumberParser(), sink, kNumberColour);
            integer = Coloured(zvcode::IntegerParser(), sink, kNumberColour);
        }

        rule<ScannerT> program, floatDeclaration, declarator, inputDeclaration, outputDeclaration;
        rule<ScannerT> stage, hop, loop, assignment, expression, term, factor, function;
        rule<ScannerT> newName, knownName, number, integer, stageDigit;
        const rule<ScannerT>& start() const { return program; }
    };
};

}  // namespace

void RunEasyFormats(CString text, CPtrArray* spans)
{
    SEasyFormatsRun run{zvcode::CSpanSink(spans, text.c_str()), symbols<>()};
    CAssEasyFormats grammar(&run);
    zvcode::ParsePhraseSkippingComments(text, grammar);
}
