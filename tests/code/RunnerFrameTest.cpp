// The common frame of a language run and skip_grammar, driven by a small test language:
// statements "name = number ;" recorded in a parse context, as the real languages' actions do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/RunnerFrame.h"

namespace {

using namespace boost::spirit::classic;

struct Statement {
    std::string name;
    double number;
};

// The test language's parse context: file-static, bound for the length of one run.
std::vector<Statement>* s_pStatements = nullptr;
std::string s_name;

void OnName(const char* first, const char* last) { s_name.assign(first, last); }
void OnNumber(double value) { s_pStatements->push_back({s_name, value}); }

struct CTestLanguage : public grammar<CTestLanguage> {
    template <typename ScannerT>
    struct definition {
        explicit definition(const CTestLanguage&)
        {
            name = (+alnum_p)[&OnName];
            statement = name >> ch_p('=') >> real_p[&OnNumber] >> ch_p(';');
            program = *statement;
        }
        rule<ScannerT> name, statement, program;
        const rule<ScannerT>& start() const { return program; }
    };
};

struct RunResult {
    std::vector<Statement> statements;
    int consumed = 0;
    bool contextReset = false;
};

RunResult RunTestLanguage(const CString& text, bool comments = true)
{
    RunResult run;
    {
        zvcode::CContextBinding<std::vector<Statement>> bind(s_pStatements, &run.statements);
        CTestLanguage grammar;
        if (comments)
            run.consumed = zvcode::ParsePhrase(text, grammar, zvcode::skip_grammar());
        else
            run.consumed = zvcode::ParsePhrase(text, grammar, zvcode::space_skipper());
    }
    run.contextReset = s_pStatements == nullptr;
    return run;
}

std::string Names(const RunResult& run)
{
    std::string out;
    for (const Statement& s : run.statements)
        out += "[" + s.name + "]";
    return out;
}

}  // namespace

TEST(RunnerFrame, SkipGrammarAndStatementsUpToTheFirstThatDoesNotMatch)
{
    // consumed: where the parse stopped, just after the last statement that matched (the
    // repetition gives back the skipper's characters after it).
    struct Case {
        const char* text;
        const char* names;
        int consumed;
    } cases[] = {
        {"", "", 0},
        {"a = 1; b = 2;", "[a][b]", 13},
        {" \t\r\n\v\fa=1;", "[a]", 10},
        // A "//" comment runs to the end of the line, or of the text without a line break.
        {"a = 1; // one\r\nb = 2; // two", "[a][b]", 21},
        {"a = 1; // one\rb = 2; // two\nc = 3;//", "[a][b][c]", 34},
        // Block comments do not nest; an unclosed one is not skipped and stops the parse there.
        {"a = 1; /* x /* y */ b = 2;", "[a][b]", 26},
        {"a = 1; /* open", "[a]", 6},
        {"a = 1; /**/b = 2; /* open\n c = 3;", "[a][b]", 17},
        // The third statement is malformed: the first two take effect, nothing after.
        {"a = 1; b = 2; c 3; d = 4;", "[a][b]", 13},
        // The skipper applies between the characters of a name: blanks and comments inside it
        // belong to it.
        {"a b = 1;", "[a b]", 8},
        {"a/* c */b = 1;", "[a/* c */b]", 14},
        {"x1 // c\n2 = 5;", "[x1 // c\n2]", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RunResult run = RunTestLanguage(c.text);
        EXPECT_EQ(Names(run), c.names);
        EXPECT_EQ(run.consumed, c.consumed);
        EXPECT_TRUE(run.contextReset);
    }
}

TEST(RunnerFrame, SkipGrammarSkipsOneSpaceOrComment)
{
    struct Case {
        const char* text;
        int skipped;  // -1: no match
    } cases[] = {
        {" x", 1},
        {"\vx", 1},
        {"x", -1},
        {"// to the end", 13},
        {"// line\r\nx", 9},
        {"// line\rx", 8},
        {"// line\nx", 8},
        {"//", 2},
        {"/* a */ */", 7},
        {"/* a\r\n b */x", 11},
        {"/**/", 4},
        {"/* open", -1},
        {"/ / x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* first = c.text;
        const char* last = first + std::strlen(first);
        parse_info<const char*> info = parse(first, last, zvcode::skip_grammar());
        EXPECT_EQ(info.hit ? int(info.length) : -1, c.skipped);
    }
}

TEST(RunnerFrame, WhiteSpaceSkipperTakesNoComments)
{
    RunResult run = RunTestLanguage("a = 1; // b = 2;", false);
    EXPECT_EQ(Names(run), "[a]");
    EXPECT_EQ(run.consumed, 6);
}

TEST(RunnerFrame, LongTextsAreParsedWholeAndTheTextEndsAtItsFirstNul)
{
    std::string text;
    int count = 0;
    while (text.size() < 20000) {
        text += "v" + std::to_string(count) + " = " + std::to_string(count) + ".5; // note\r\n";
        ++count;
    }
    RunResult run = RunTestLanguage(CString(text));
    ASSERT_EQ(int(run.statements.size()), count);
    EXPECT_EQ(run.statements.back().name, "v" + std::to_string(count - 1));
    EXPECT_EQ(run.statements.back().number, count - 1 + 0.5);
    EXPECT_EQ(run.consumed, int(text.rfind(';')) + 1);

    std::string withNul("a = 1;\0b = 2;", 13);
    RunResult cut = RunTestLanguage(CString(withNul));
    EXPECT_EQ(Names(cut), "[a]");
}

TEST(RunnerFrame, ContextIsResetWhenAnActionThrows)
{
    std::vector<Statement> statements;
    try {
        zvcode::CContextBinding<std::vector<Statement>> bind(s_pStatements, &statements);
        throw std::runtime_error("action failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(s_pStatements, nullptr);
}
