// The event language of event-mode Code components: the declarations that give the component
// its inputs and outputs (RunEventGlobal), and the interpreter of the sections that run when a
// trigger or a MIDI message arrives (RunEventCode). The section splitter (CodeSplitter.cpp) cuts
// the text into the two; the colouring is in EventFormats.cpp.
//
// Both grammars skip white space and comments (skip_grammar). Each statement takes effect at the
// moment its last token is read; the text ends at the first statement that matches no form,
// and what took effect before stays. Actions of a statement's parts fire as the parts match, also
// in a form that fails later, but they only remember values; nothing happens before a statement's
// ";".
//
// Every run keeps its state in an object of its own, made for that run: event code may fire a
// trigger that reaches event code again on the same thread (of the same unit or another) before
// the outer run has ended, and the inner run must leave the outer one's state alone. The
// statement grammar is one for the process and points at the state of the run under way.
#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "code/RunnerFrame.h"
#include "code/TokenParsers.h"
#include "platform/Numbers.h"
#include "platform/Threads.h"
#include "symbols/ConnType.h"

#include <boost/spirit/include/classic_symbols.hpp>

namespace {

using namespace boost::spirit::classic;
using zvcode::ENameForm;
using zvcode::name_parser;
using zvcode::SNameText;

// A sleep statement suspends the thread that delivered the event for this long.
const unsigned kSleepMs = 1000;

// MIDI status bytes: the note words' messages and the event a note statement sends during.
const int kStatusNoteOff = 0x80;
const int kStatusNoteOn = 0x90;

// ----- declarations -----

// The state of one run over the declarations.
struct SGlobalRun {
    CCodeUnit* unit;
    symbols<> declared;  // every name declared so far in this text, inputs and outputs alike
    CString keyword;     // the declaration's keyword as written
    SNameText candidate; // the name read where a new name may stand
    CString name;        // the declared name
};

// The connector type of a declaration keyword: Float, Poly or Mono; 0 for any other word.
int DeclarationType(CString keyword, const char* floatWord, const char* polyWord, const char* monoWord)
{
    keyword.MakeUpper();
    if (keyword == floatWord)
        return CT_FLOAT;
    if (keyword == polyWord)
        return CT_POLY;
    if (keyword == monoWord)
        return CT_MONO;
    return 0;
}

struct RememberKeyword {
    SGlobalRun* run;
    void operator()(const char* first, const char* last) const { run->keyword = CString(first, int(last - first)); }
};
struct RememberCandidate {
    SGlobalRun* run;
    void operator()(const SNameText& name) const { run->candidate = name; }
};
struct EnterName {
    SGlobalRun* run;
    void operator()(const char*, const char*) const
    {
        run->name = run->candidate.Text();
        add(run->declared, run->name.c_str());
    }
};
// The unit takes the declaration, or refuses it when it holds the most its record can carry;
// a refused declaration ends the text there.
struct DeclareInput {
    SGlobalRun* run;
    bool operator()() const
    {
        return run->unit->AddInput(run->name, DeclarationType(run->keyword, "FLOATIN", "POLYIN", "MONOIN"));
    }
};
struct DeclareOutput {
    SGlobalRun* run;
    bool operator()() const
    {
        return run->unit->AddOutput(run->name, DeclarationType(run->keyword, "FLOATOUT", "POLYOUT", "MONOOUT"));
    }
};

struct CAssEventGlobal : public grammar<CAssEventGlobal> {
    explicit CAssEventGlobal(SGlobalRun* run) : m_pRun(run) {}
    SGlobalRun* m_pRun;

    template <typename ScannerT>
    struct definition {
        explicit definition(const CAssEventGlobal& self)
        {
            SGlobalRun* run = self.m_pRun;
            const name_parser identifier(ENameForm::identifier);

            program = *(inputDeclaration | outputDeclaration);
            inputDeclaration = inputKeyword >> newName >> ';' >> eps_p(DeclareInput{run});
            outputDeclaration = outputKeyword >> newName >> ';' >> eps_p(DeclareOutput{run});
            inputKeyword = (str_p("polyin") | "monoin" | "floatin")[RememberKeyword{run}];
            outputKeyword = (str_p("polyout") | "monoout" | "floatout")[RememberKeyword{run}];
            // A name declared before in the text that matches here at least as long is no new
            // name: a second declaration of it ends the text.
            newName = (identifier[RememberCandidate{run}] - run->declared)[EnterName{run}];
        }

        rule<ScannerT> program, inputDeclaration, outputDeclaration, inputKeyword, outputKeyword, newName;
        const rule<ScannerT>& start() const { return program; }
    };
};

// ----- statements -----

// The state of one run over a section's statements.
struct SEventRun {
    CCodeUnit* unit;
    // The status of the MIDI message the unit handled last when the run began: a note
    // statement sends only while it is a note-on. Read once, so that a run nested in this one
    // that handles another message on the same unit does not change what this run sends.
    int midiStatus;
    CString name;        // target of a value statement
    CString outputName;  // output of a trigger or note statement
    float number = 0.0f;
    int noteStatus = kStatusNoteOn;
};

// Statement actions reach the run under way through the grammar's run slot.
struct SRunAction {
    SEventRun* const* slot;
    SEventRun& Run() const { return **slot; }
};

struct SetName : SRunAction {
    void operator()(const SNameText& name) const { Run().name = name.Text(); }
};
struct SetOutputName : SRunAction {
    void operator()(const SNameText& name) const { Run().outputName = name.Text(); }
};
// Atof reads the number where it stands and stops at the first character that does not
// continue it, never beyond the token (which may also take white space inside); the text ends
// with a zero, so the token needs no copy.
struct SetNumber : SRunAction {
    void operator()(const char* first, const char*) const { Run().number = float(Atof(first)); }
};
struct SetNote : SRunAction {
    int status;
    void operator()(const char*, const char*) const { Run().noteStatus = status; }
};
struct SetValue : SRunAction {
    void operator()(char) const { Run().unit->SetNamedValue(Run().name, Run().number); }
};
struct FireTrigger : SRunAction {
    void operator()(char) const { Run().unit->SendTrigger(Run().outputName); }
};
struct SendNote : SRunAction {
    void operator()(char) const
    {
        if (Run().midiStatus == kStatusNoteOn)
            Run().unit->SendMidi(Run().outputName, Run().noteStatus);
    }
};
struct Sleep {
    void operator()(char) const { SleepMs(kSleepMs); }
};

// One grammar serves every run (see RunEventCode): its actions read the run under way from
// m_pRun when they fire.
struct CAssEventCode : public grammar<CAssEventCode> {
    SEventRun* m_pRun = nullptr;

    template <typename ScannerT>
    struct definition {
        explicit definition(const CAssEventCode& self)
        {
            SEventRun* const* run = &self.m_pRun;
            const name_parser name(ENameForm::eventName);
            const name_parser identifier(ENameForm::identifier);

            program = *(sleepStatement | valueStatement | expressionStatement | triggerStatement | midiStatement);
            sleepStatement = str_p("sleep") >> '(' >> ')' >> ch_p(';')[Sleep()];
            valueStatement = name[SetName{{run}}] >> '=' >> number[SetNumber{{run}}] >> ch_p(';')[SetValue{{run}}];
            // Accepted and without effect.
            expressionStatement = identifier >> '=' >> expression >> ';';
            triggerStatement =
                name[SetOutputName{{run}}] >> '.' >> "trigger" >> '(' >> ')' >> ch_p(';')[FireTrigger{{run}}];
            midiStatement = name[SetOutputName{{run}}] >> '.' >> "midievent" >> '(' >> noteWord >> ')' >>
                            ch_p(';')[SendNote{{run}}];
            noteWord =
                str_p("noteon")[SetNote{{run}, kStatusNoteOn}] | str_p("noteoff")[SetNote{{run}, kStatusNoteOff}];

            expression = term >> *((ch_p('+') >> term) | (ch_p('-') >> term));
            term = factor >> *((ch_p('*') >> factor) | (ch_p('/') >> factor));
            factor = number | (ch_p('(') >> expression >> ')');
            number = zvcode::NumberParser();
        }

        rule<ScannerT> program, sleepStatement, valueStatement, expressionStatement, triggerStatement, midiStatement;
        rule<ScannerT> noteWord, expression, term, factor, number;
        const rule<ScannerT>& start() const { return program; }
    };
};

}  // namespace

void RunEventGlobal(CString text, CCodeUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->ClearDeclarations();
    SGlobalRun run{unit, symbols<>(), CString(), SNameText(), CString()};
    CAssEventGlobal grammar(&run);
    zvcode::ParsePhraseSkippingComments(text, grammar);
}

void RunEventCode(CString text, CCodeUnit* unit)
{
    if (unit == nullptr)
        return;
    // An event arrives for every run: one grammar serves them all, so that a run does not
    // build its rules (on the heap) again. The callers serialise the runs; a
    // run nested in another (event code reaching event code through a trigger) parses with
    // the same rules, which keep nothing of a parse, and the outer run gets its slot back.
    static CAssEventCode s_grammar;
    SEventRun run{unit, unit->GetMidiStatus(), CString(), CString()};
    zvcode::CContextBinding<SEventRun> bind(s_grammar.m_pRun, &run);
    zvcode::ParsePhraseSkippingComments(text, s_grammar);
}
