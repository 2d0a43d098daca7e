// The parser rule components in trees parsed by a "Custom Parser": what each kind matches, when
// a tree is rebuilt, what the actions publish, recursive trees, trees that would recurse
// without end, and a rule component deleted while another's rule uses it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/components/data/parser/ParserTestSupport.h"

using namespace parsertest;

namespace {

class RuleComponentsTest : public ParserFixture {
public:
    // A fresh parser and text probe, so one test can run several trees.
    void NewParser()
    {
        parser = Make<CInstCustomParser>(TypeId::CustomParser);
        text = Feed(parser, 0, kStringPin);
    }

    CInstRule* Seq(CInstRule* a, CInstRule* b)
    {
        CInstRule* s = Rule(TypeId::RuleSequence);
        if (a)
            Lead(s, 0, a);
        if (b)
            Lead(s, 1, b);
        return s;
    }
    CInstRule* Or(CInstRule* a, CInstRule* b)
    {
        CInstRule* s = Rule(TypeId::RuleOr);
        Lead(s, 0, a);
        Lead(s, 1, b);
        return s;
    }
    // A one-operand kind (Star, Plus, Optional, Alpha, ...) leading to a, when given.
    CInstRule* Of(int typeId, CInstRule* a = nullptr)
    {
        CInstRule* r = Rule(typeId);
        if (a)
            Lead(r, 0, a);
        return r;
    }
};

struct SRuleCase {
    const char* tree;
    std::function<CInstRule*(RuleComponentsTest&)> build;
    std::vector<std::pair<const char*, bool>> texts;
};

}  // namespace

TEST_F(RuleComponentsTest, EachKindMatchesWhatItsRuleSays)
{
    using T = RuleComponentsTest;
    const std::vector<SRuleCase> cases = {
        {"Sequence with only output 1", [](T& t) { return t.Seq(nullptr, t.Text("ab")); },
         {{"ab", true}, {" ab\t", true}, {"a", false}, {"abab", false}}},
        {"fresh Sequence with neither output", [](T& t) { return t.Seq(nullptr, nullptr); },
         {{"", false}, {"a", false}}},
        {"Sequence", [](T& t) { return t.Seq(t.Text("a"), t.Text("b")); },
         {{"ab", true}, {"a b", true}, {"ba", false}, {"a", false}}},
        {"Range az", [](T& t) { return t.Text("az", TypeId::RuleRange); },
         {{"a", true}, {"q", true}, {"z", true}, {"A", false}, {"{", false}, {"ab", false}}},
        {"Range za", [](T& t) { return t.Text("za", TypeId::RuleRange); }, {{"a", false}, {"z", false}, {"m", false}}},
        {"Range of signed codes", [](T& t) { return t.Text("\xe0!", TypeId::RuleRange); },
         {{"\xf0", true}, {" ", false}, {"!", true}, {"0", false}}},
        {"String ab", [](T& t) { return t.Text("ab"); }, {{"ab", true}, {"a b", false}, {" ab\r\n", true}}},
        {"String beginning with a space", [](T& t) { return t.Text(" a"); }, {{" a", false}, {"a", false}}},
        {"empty String", [](T& t) { return t.Text(""); }, {{"", true}, {"  ", true}, {"a", false}}},
        {"Or of a and ab", [](T& t) { return t.Or(t.Text("a"), t.Text("ab")); },
         {{"a", true}, {"ab", false}}},
        {"Star of letters", [](T& t) { return t.Of(TypeId::RuleStar, t.Of(TypeId::RuleAlpha)); },
         {{"", true}, {"abc", true}, {"a b\tc", true}, {"a1", false}}},
        {"Plus of letters or digits", [](T& t) { return t.Of(TypeId::RulePlus, t.Of(TypeId::RuleAlnum)); },
         {{"", false}, {"a1 B2", true}, {"a-", false}}},
        {"Optional Integer", [](T& t) { return t.Of(TypeId::RuleOptional, t.Rule(TypeId::RuleInt)); },
         {{"", true}, {"-5", true}, {"5 5", false}}},
        {"Integer", [](T& t) { return t.Rule(TypeId::RuleInt); },
         {{"2147483647", true},
          {"2147483648", false},
          {"-2147483648", true},
          {"-2147483649", false},
          {"+7", true},
          {"- 7", false},
          {"7.5", false}}},
        {"Real", [](T& t) { return t.Rule(TypeId::RuleReal); },
         {{"1.5e3", true}, {".5", true}, {"-2", true}, {"e5", false}, {"1.5 e3", false}}},
        {"Alpha then Integer", [](T& t) { return t.Of(TypeId::RuleAlpha, t.Rule(TypeId::RuleInt)); },
         {{"x12", true}, {"x 12", true}, {"12", false}}},
        // Leads back to the Optional: a recursive grammar, built without looping.
        {"Optional, Sequence of a and back",
         [](T& t) {
             CInstRule* opt = t.Rule(TypeId::RuleOptional);
             t.Lead(opt, 0, t.Seq(t.Text("a"), opt));
             return opt;
         },
         {{"", true}, {"a", true}, {"aaaa", true}, {"a a\na", true}, {"ab", false}}},
        // Repetitions of a rule that matches nothing end instead of looping for ever.
        {"Star of Optional a",
         [](T& t) { return t.Of(TypeId::RuleStar, t.Of(TypeId::RuleOptional, t.Text("a"))); },
         {{"", true}, {"aaa", true}, {"b", false}}},
        {"Plus of empty String", [](T& t) { return t.Of(TypeId::RulePlus, t.Text("")); },
         {{"", true}, {"a", false}}},
    };
    for (const SRuleCase& c : cases) {
        SCOPED_TRACE(c.tree);
        NewParser();
        Root(c.build(*this));
        for (const auto& [s, expected] : c.texts) {
            SCOPED_TRACE(s);
            EXPECT_EQ(Parse(s), expected);
        }
    }
}

TEST_F(RuleComponentsTest, OneCallIdBuildsOnceAndANewOneRereadsTheTexts)
{
    CInstRule* lit = Rule(TypeId::RuleString);
    CRecorder* litText = Feed(lit, 1, kStringPin);
    litText->m_stringAnswer = "ab";
    CInstRule* range = Rule(TypeId::RuleRange);
    CRecorder* rangeText = Feed(range, 1, kStringPin);
    rangeText->m_stringAnswer = "az";
    CInstRule* top = Seq(lit, range);

    const int id = NewRequestId();
    CParserRule* answered = top->L2R_GetRule(id, 0);
    EXPECT_EQ(top->L2R_GetRule(id, 0), answered);
    EXPECT_EQ(litText->m_stringRequests, 1);
    EXPECT_EQ(rangeText->m_stringRequests, 1);

    Root(top);  // a new id
    EXPECT_EQ(litText->m_stringRequests, 2);
    EXPECT_EQ(rangeText->m_stringRequests, 2);
    EXPECT_TRUE(Parse("ab q"));

    // The texts are read again only with a new id.
    litText->m_stringAnswer = "x";
    rangeText->m_stringAnswer = "09";
    EXPECT_TRUE(Parse("ab q"));
    parser->GetRule();
    EXPECT_FALSE(Parse("ab q"));
    EXPECT_TRUE(Parse("x 5"));

    // A range of one character keeps the previous rule.
    rangeText->m_stringAnswer = "a";
    parser->GetRule();
    EXPECT_TRUE(Parse("x 5"));
    EXPECT_EQ(top->L2R_GetRule(id, 0), answered) << "the rule object stays the component's own";
}

TEST_F(RuleComponentsTest, IntegerPublishesTheMatchAndFiresOnce)
{
    CInstRule* number = Of(TypeId::RuleInt, Text(";"));
    CRecorder* fired = Watch(number, 1);
    CIntReader* read = ReadAt(number, 1, number);
    Root(number);

    EXPECT_EQ(number->R2L_GetInt(0, 1), 0);
    EXPECT_TRUE(Parse(" -12;"));
    EXPECT_EQ(read->values, std::vector<int>({-12}));
    EXPECT_EQ(Fires(fired), 1);
    EXPECT_FLOAT_EQ(number->R2L_GetFloat(0, 1), -12.0f);

    // Kept as a 32-bit float: 2^24 + 1 reads back as 2^24.
    EXPECT_TRUE(Parse("16777217;"));
    EXPECT_EQ(number->R2L_GetInt(0, 1), 16777216);
    // Out of range: no match, nothing fired, the value stays.
    EXPECT_FALSE(Parse("2147483648;"));
    EXPECT_EQ(Fires(fired), 2);
    EXPECT_EQ(number->R2L_GetInt(0, 1), 16777216);
    // Each trigger carries an id of its own.
    EXPECT_NE(fired->m_ids[0], fired->m_ids[1]);
}

TEST_F(RuleComponentsTest, ActionCapturesAndFiresAlthoughTheContinuationFails)
{
    CInstRule* action = Rule(TypeId::RuleAction);
    Lead(action, 1, Text("hello"));
    Lead(action, 0, Text("there"));
    CRecorder* fired = Watch(action, 2);
    Root(action);

    EXPECT_EQ(action->R2L_GetString(0, 2, nullptr), "");
    EXPECT_FALSE(Parse("  hello world"));
    EXPECT_EQ(action->R2L_GetString(0, 2, nullptr), "hello");
    EXPECT_EQ(Fires(fired), 1);

    // The capture spans the whitespace skipped inside the captured rule, trimmed at its ends.
    NewParser();
    CInstRule* words = Rule(TypeId::RuleAction);
    Lead(words, 1, Seq(Text("a"), Text("b")));
    Root(words);
    EXPECT_TRUE(Parse("\t a  b \n"));
    EXPECT_EQ(words->R2L_GetString(0, 2, nullptr), "a  b");
}

TEST_F(RuleComponentsTest, ActionWithoutCapturedRuleIsItsContinuation)
{
    CInstRule* action = Rule(TypeId::RuleAction);
    Lead(action, 0, Text("go"));
    CRecorder* fired = Watch(action, 2);
    Root(action);
    EXPECT_TRUE(Parse("go"));
    EXPECT_EQ(Fires(fired), 0);
}

TEST_F(RuleComponentsTest, LeftRecursionFailsTheParseCleanly)
{
    // A Sequence whose output 0 leads back to itself.
    CInstRule* self = Rule(TypeId::RuleSequence);
    Lead(self, 0, self);
    Lead(self, 1, Text("a"));
    Root(self);
    EXPECT_FALSE(Parse("a"));
    EXPECT_FALSE(Parse(""));

    // The refusal fails the whole parse, not only its branch; actions before it stay done.
    NewParser();
    CInstRule* number = Rule(TypeId::RuleInt);
    CInstRule* loop = Rule(TypeId::RuleOr);
    CInstRule* inner = Rule(TypeId::RuleSequence);
    Lead(inner, 0, loop);
    Lead(inner, 1, Text("x"));
    Lead(loop, 0, inner);
    Lead(loop, 1, Text("a"));
    Root(Seq(number, loop));
    EXPECT_FALSE(Parse("5 a"));
    EXPECT_EQ(number->R2L_GetInt(0, 1), 5);
}

TEST_F(RuleComponentsTest, DeepRightRecursionIsRefusedInsteadOfOverflowingTheStack)
{
    CInstRule* opt = Rule(TypeId::RuleOptional);
    Lead(opt, 0, Seq(Text("a"), opt));
    Root(opt);
    EXPECT_TRUE(Parse(std::string(1000, 'a')));
    EXPECT_FALSE(Parse(std::string(1000000, 'a')));
    EXPECT_TRUE(Parse("aaa")) << "a refused parse leaves the rules as they were";
}

TEST_F(RuleComponentsTest, DeletedRuleComponentLeavesNoDanglingReference)
{
    CInstRule* number = Rule(TypeId::RuleInt);
    CInstRule* top = Seq(Text("a"), Of(TypeId::RuleStar, number));
    Root(top);
    EXPECT_TRUE(Parse("a 1 2"));

    Schematic().RemoveComponent(number);
    delete number;
    // The Star still refers to the deleted component's rule object, which now matches nothing.
    EXPECT_FALSE(Parse("a 1 2"));
    EXPECT_TRUE(Parse("a"));
    // Rebuilt, the Star without its operand keeps what it had.
    parser->GetRule();
    EXPECT_FALSE(Parse("a 1"));
    EXPECT_TRUE(Parse("a"));

    // The root deleted: the parser still holds its (now empty) rule until the next rebuild.
    Schematic().RemoveComponent(top);
    delete top;
    EXPECT_FALSE(Parse("a"));
    parser->GetRule();
    EXPECT_FALSE(Parse("a"));
}

TEST_F(RuleComponentsTest, NewLineReadsCarriageReturnLineFeed)
{
    CInstCustom* nl = Make<CInstCustom>(TypeId::NewLine);
    EXPECT_EQ(std::string(nl->R2L_GetString(NewRequestId(), 0, nullptr)), "\r\n");
    EXPECT_EQ(nl->L2R_GetRule(NewRequestId(), 0), nullptr);
    // As the text of a literal, the line break is whitespace to the skipper: it never matches.
    CInstRule* lit = Rule(TypeId::RuleString);
    Connect(nl, 0, lit, 1);
    Root(lit);
    EXPECT_FALSE(Parse("\r\n"));
}

TEST_F(RuleComponentsTest, MissingOperandsKeepOrCopyWhatTheRuleHeld)
{
    // Neither output linked any more: the Sequence keeps its previous rule.
    CInstRule* lit = Text("ab");
    CInstRule* seq = Rule(TypeId::RuleSequence);
    CLink* link = Connect(seq, 1, lit, 0);
    Root(seq);
    EXPECT_TRUE(Parse("ab"));
    link->Detach(true);
    delete link;
    parser->GetRule();
    EXPECT_TRUE(Parse("ab"));

    // Only output 1, leading back to the Optional being built: the Sequence copies the
    // Optional's rule as it was before the request, empty the first time.
    NewParser();
    CInstRule* opt = Rule(TypeId::RuleOptional);
    CInstRule* back = Rule(TypeId::RuleSequence);
    Lead(opt, 0, back);
    Lead(back, 1, opt);
    Root(opt);
    EXPECT_TRUE(Parse(""));
    EXPECT_FALSE(Parse("a"));
    // Rebuilt, the copy is the Optional's previous rule, which leads to the Sequence again
    // before consuming anything: refused, not an endless recursion.
    parser->GetRule();
    EXPECT_FALSE(Parse(""));
}

namespace {

// Rebuilds the parser's tree whenever a trigger reaches it, as a compile set off downstream of
// an action would.
class CRebuilder : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int, short) override
    {
        parser->GetRule();
        ++rebuilds;
    }
    CInstCustomParser* parser = nullptr;
    int rebuilds = 0;
};

}  // namespace

TEST_F(RuleComponentsTest, ATreeRebuiltByAnActionsTriggerFinishesTheParse)
{
    CInstRule* number = Rule(TypeId::RuleInt);
    Root(Seq(Of(TypeId::RuleStar, number), Text(";")));
    auto* rebuilder = new CRebuilder(&engine, module, anySymbol.get(), 0, 0);
    rebuilder->parser = parser;
    Schematic().AddComponent(rebuilder);
    Connect(number, 1, rebuilder, 0);
    EXPECT_TRUE(Parse("1 2 3;"));
    EXPECT_EQ(rebuilder->rebuilds, 3);
    EXPECT_EQ(number->R2L_GetInt(0, 1), 3);
    EXPECT_FALSE(Parse("1 2 x"));
}
