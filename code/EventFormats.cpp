// Colouring of event-code text for the code editor: the whole file layout of the section
// splitter (declarations, then sections), with a colour record for each coloured token.
//
// The skipper is white space only, so a comment stops the colouring there. A record is made as
// soon as its token matches, also inside a form that fails later, so a token may get more than
// one record (the name of a trigger header is first tried as the name of a midievent header).
// Names at the start of a statement or of a section header are coloured only when they were
// declared earlier in the text.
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

const DWORD kKeywordColour = SpanRgb(255, 0, 255);  // declaration keywords
const DWORD kNameColour = SpanRgb(0, 0, 255);       // declared names, note words
const DWORD kEventColour = SpanRgb(0, 128, 0);      // "sleep", "trigger", "midievent"
const DWORD kNumberColour = SpanRgb(64, 64, 0);     // the number of a value statement
const DWORD kSignColour = SpanRgb(255, 0, 255);     // a statement's ";", its "(" ")" and "="

// The state of one colouring run.
struct SEventFormatsRun {
    zvcode::CSpanSink sink;
    symbols<> declared;   // names declared so far in this text
    SNameText candidate;  // the name read where a new name may stand
};

struct RememberCandidate {
    SEventFormatsRun* run;
    void operator()(const SNameText& name) const { run->candidate = name; }
};
struct EnterName {
    SEventFormatsRun* run;
    void operator()(const char*, const char*) const { add(run->declared, run->candidate.Text().c_str()); }
};

struct CAssEventFormats : public grammar<CAssEventFormats> {
    explicit CAssEventFormats(SEventFormatsRun* run) : m_pRun(run) {}
    SEventFormatsRun* m_pRun;

    template <typename ScannerT>
    struct definition {
        explicit definition(const CAssEventFormats& self)
        {
            SEventFormatsRun* run = self.m_pRun;
            zvcode::CSpanSink* sink = &run->sink;
            const name_parser identifier(ENameForm::identifier);
            auto sign = [sink](char ch) { return Coloured(zvcode::CharToken(ch), sink, kSignColour); };

            file = declarations >> *section;
            declarations = *(inputDeclaration | outputDeclaration);
            inputDeclaration =
                Coloured(str_p("polyin") | "monoin" | "floatin", sink, kKeywordColour) >> newName >> ';';
            outputDeclaration =
                Coloured(str_p("polyout") | "monoout" | "floatout", sink, kKeywordColour) >> newName >> ';';
            newName = Coloured((identifier[RememberCandidate{run}] - run->declared)[EnterName{run}], sink,
                               kNameColour);
            declaredName = Coloured(run->declared, sink, kNameColour);

            section = midiHeaderBlock | triggerHeaderBlock;
            midiHeaderBlock = declaredName >> '.' >> Coloured("midievent", sink, kEventColour) >> '(' >> "status" >>
                              ',' >> "channel" >> ',' >> "data1" >> ',' >> "data2" >> ')' >> '{' >> statements >>
                              '}';
            triggerHeaderBlock = declaredName >> '.' >> Coloured("trigger", sink, kEventColour) >> '(' >> ')' >>
                                 '{' >> statements >> '}';

            statements = *(valueStatement | expressionStatement | triggerStatement | midiStatement | sleepStatement);
            valueStatement = declaredName >> '=' >> Coloured(number, sink, kNumberColour) >> sign(';');
            expressionStatement = identifier >> sign('=') >> expression >> sign(';');
            triggerStatement =
                declaredName >> '.' >> Coloured("trigger", sink, kEventColour) >> '(' >> ')' >> sign(';');
            midiStatement = declaredName >> '.' >> Coloured("midievent", sink, kEventColour) >> sign('(') >>
                            Coloured(str_p("noteon") | "noteoff", sink, kNameColour) >> sign(')') >> sign(';');
            sleepStatement = Coloured("sleep", sink, kEventColour) >> sign('(') >> sign(')') >> sign(';');

            expression = term >> *((ch_p('+') >> term) | (ch_p('-') >> term));
            term = factor >> *((ch_p('*') >> factor) | (ch_p('/') >> factor));
            factor = number | (ch_p('(') >> expression >> ')');
            number = zvcode::NumberParser();
        }

        rule<ScannerT> file, declarations, inputDeclaration, outputDeclaration, newName, declaredName;
        rule<ScannerT> section, midiHeaderBlock, triggerHeaderBlock;
        rule<ScannerT> statements, valueStatement, expressionStatement, triggerStatement, midiStatement,
            sleepStatement;
        rule<ScannerT> expression, term, factor, number;
        const rule<ScannerT>& start() const { return file; }
    };
};

}  // namespace

void RunEventFormats(CString text, CPtrArray* spans)
{
    SEventFormatsRun run{zvcode::CSpanSink(spans, text.c_str()), symbols<>(), SNameText()};
    CAssEventFormats grammar(&run);
    zvcode::ParsePhrase(text, grammar, zvcode::space_skipper());
}
