// The section splitter: cuts an event-code text into the unit's common text (the declarations,
// which the event declaration parser reads later) and one section per block, named by the input
// and the kind of event ("trigger" or "midievent"), in text order.
//
// The splitter recognises the statements of the event language only to find where a block
// ends; it interprets nothing. The skipper is white space only: a comment ends the split. What
// matched before the point where the text stops following the grammar stays: the declarations
// read so far and the sections recorded so far, including the statements of a block read up to
// a statement that is not valid (the block's closing brace then does not match and the split
// ends there).
#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "code/RunnerFrame.h"
#include "code/TokenParsers.h"

namespace {

using namespace boost::spirit::classic;
using zvcode::ENameForm;
using zvcode::name_parser;
using zvcode::SNameText;

// The state of one split; the actions of its grammar work on it.
struct SSplitRun {
    CCodeUnit* unit;
    CString firstName;   // the input named by the section header being read
    CString secondName;  // "trigger" or "midievent"
};

// A declaration's text, from its keyword to its ";".
struct AppendDeclaration {
    SSplitRun* run;
    void operator()(const char* first, const char* last) const
    {
        run->unit->AppendCommonText(CString(first, int(last - first)));
    }
};
struct SetFirstName {
    SSplitRun* run;
    void operator()(const SNameText& name) const { run->firstName = name.Text(); }
};
struct SetSecondName {
    SSplitRun* run;
    const char* word;
    void operator()(const char*, const char*) const { run->secondName = word; }
};
// A block's statements: from the first character after "{" and its blanks to the ";" of the
// last statement that matched.
struct AddSection {
    SSplitRun* run;
    void operator()(const char* first, const char* last) const
    {
        run->unit->AddSection(run->firstName, run->secondName, CString(first, int(last - first)));
    }
};

struct CAssCodeSplitter : public grammar<CAssCodeSplitter> {
    explicit CAssCodeSplitter(SSplitRun* run) : m_pRun(run) {}
    SSplitRun* m_pRun;

    template <typename ScannerT>
    struct definition {
        explicit definition(const CAssCodeSplitter& self)
        {
            SSplitRun* run = self.m_pRun;
            const name_parser name(ENameForm::eventName);
            const name_parser identifier(ENameForm::identifier);
            // A statement's ";" is a literal, so that a block's text ends right after it and
            // not after the blanks that follow.
            const strlit<> end(";");

            program = declarations >> *section;
            declarations = *(inputDeclaration | outputDeclaration);
            inputDeclaration =
                ((str_p("polyin") | "monoin" | "floatin") >> name >> end)[AppendDeclaration{run}];
            outputDeclaration =
                ((str_p("polyout") | "monoout" | "floatout") >> name >> end)[AppendDeclaration{run}];

            section = midiSection | triggerSection;
            midiSection = name[SetFirstName{run}] >> '.' >> str_p("midievent")[SetSecondName{run, "midievent"}] >>
                          '(' >> "status" >> ',' >> "channel" >> ',' >> "data1" >> ',' >> "data2" >> ')' >>
                          '{' >> body >> '}';
            triggerSection = name[SetFirstName{run}] >> '.' >> str_p("trigger")[SetSecondName{run, "trigger"}] >>
                             '(' >> ')' >> '{' >> body >> '}';
            body = (*statement)[AddSection{run}];

            statement = valueStatement | expressionStatement | triggerStatement | midiStatement | sleepStatement;
            valueStatement = name >> '=' >> number >> end;
            expressionStatement = identifier >> '=' >> expression >> end;
            triggerStatement = name >> '.' >> "trigger" >> '(' >> ')' >> end;
            midiStatement = name >> '.' >> "midievent" >> '(' >> (str_p("noteon") | "noteoff") >> ')' >> end;
            sleepStatement = str_p("sleep") >> '(' >> ')' >> end;

            expression = term >> *((ch_p('+') >> term) | (ch_p('-') >> term));
            term = factor >> *((ch_p('*') >> factor) | (ch_p('/') >> factor));
            factor = number | (ch_p('(') >> expression >> ')');
            number = zvcode::NumberParser();
        }

        rule<ScannerT> program, declarations, inputDeclaration, outputDeclaration;
        rule<ScannerT> section, midiSection, triggerSection, body;
        rule<ScannerT> statement, valueStatement, expressionStatement, triggerStatement, midiStatement,
            sleepStatement;
        rule<ScannerT> expression, term, factor, number;
        const rule<ScannerT>& start() const { return program; }
    };
};

}  // namespace

void RunCodeSplitter(CCodeUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->ClearSections();
    // A split replaces what an earlier split of the same unit gave: appending again would
    // repeat every declaration in the common text.
    unit->ClearCommonText();
    const CString text = unit->GetSourceText();
    SSplitRun run{unit, CString(), CString()};
    CAssCodeSplitter grammar(&run);
    zvcode::ParsePhrase(text, grammar, zvcode::space_skipper());
}
