// The "Custom Parser": the order and call ids of its triggers, the full-match flag, a parser
// without rule, and a tree reached through a module pin and through a wireless link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/module/ModulePins.h"
#include "model/wireless/InstWireless.h"
#include "tests/components/data/parser/ParserTestSupport.h"

using namespace parsertest;

namespace {

// Drives the root parser component from trigger to answer and checks both what it fires and what
// it reports. The fixture supplies a parser whose input 0 reads its text from a probe. Usually a
// test links a rule tree to output 0, has the parser fetch it with GetRule or Evaluate, triggers
// input 0 and reads the success flag from output 1. A link made after the fetch has no effect
// until the next one. The wireless test builds the same chain by hand on an engine of its own.
class CustomParserTest : public ParserFixture {
protected:
    // Star of the rule.
    CInstRule* Of(CInstRule* a)
    {
        CInstRule* r = Rule(TypeId::RuleStar);
        Lead(r, 0, a);
        return r;
    }
};

}  // namespace

TEST_F(CustomParserTest, SendsBeforeActionsSuccessAfterWithTheIncomingId)
{
    CInstRule* first = Rule(TypeId::RuleInt);
    CInstRule* second = Rule(TypeId::RuleInt);
    // Output 0 of an integer rule leads to what must follow it, so two integers in a row need no
    // Sequence.
    Lead(first, 0, second);
    Root(first);
    // One log for all: input 0 "before", 1 the integers, 3 "success", 2 "after".
    CRecorder* log = Probe();
    // The probe logs the input a trigger arrives on, not the output that sent it, so parser output
    // 3 shows up as "trigger 2".
    Connect(parser, 2, log, 0);
    Connect(first, 1, log, 1);
    Connect(second, 1, log, 1);
    Connect(parser, 1, log, 3);
    Connect(parser, 3, log, 2);

    text->m_stringAnswer = "1 2";
    const int id = NewRequestId();
    parser->L2R_TriggerId(id, 0);
    EXPECT_EQ(log->m_log, std::vector<std::string>({"trigger 0", "trigger 1", "trigger 1", "trigger 3", "trigger 2"}));
    ASSERT_EQ(log->m_ids.size(), 5u);
    EXPECT_EQ(log->m_ids[0], id);
    // Each integer fires under a new id of its own; just the parser's three triggers carry the
    // caller's.
    EXPECT_NE(log->m_ids[1], id);
    EXPECT_NE(log->m_ids[2], log->m_ids[1]);
    EXPECT_EQ(log->m_ids[3], id);
    EXPECT_EQ(log->m_ids[4], id);
    EXPECT_TRUE(parser->R2L_GetBoolean(id, 1));
    EXPECT_FALSE(parser->R2L_GetBoolean(id, 0)) << "only output 1 answers the flag";

    // A repeated id parses again.
    text->m_stringAnswer = "1";
    parser->L2R_TriggerId(id, 0);
    EXPECT_FALSE(parser->R2L_GetBoolean(id, 1));
    // Five entries from the first parse plus four: before, the first integer, success and after.
    // The first integer fires although the second one finds no text, and the success output fires
    // for a failed parse too.
    EXPECT_EQ(log->m_log.size(), 9u);
}

TEST_F(CustomParserTest, FullMatchAllowsOnlyTrailingWhitespace)
{
    Root(Text("ab"));
    // The pairs hold std::string because the last text needs an explicit length of 5 to keep its
    // NUL. Parse hands over c_str(), so the parser sees just "ab" and matches.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ab", true},   {"ab  ", true}, {"ab\r\n", true}, {"\t\v\fab\n", true}, {"ab c", false},
        {"abc", false}, {"", false},    {"ab;", false},
        // The text ends at its first NUL.
        {std::string("ab\0zz", 5), true},
    };
    for (const auto& [s, expected] : cases) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Parse(s), expected);
    }
}

TEST_F(CustomParserTest, WithoutRuleOnlySuccessFiresAndReadsFalse)
{
    CRecorder* log = Probe();
    Connect(parser, 1, log, 3);
    Connect(parser, 2, log, 0);
    Connect(parser, 3, log, 2);
    // With nothing linked to output 0 this fetch finds no rule, so the trigger below runs neither
    // the before nor the after output.
    parser->GetRule();
    text->m_stringAnswer = "";
    const int id = NewRequestId();
    parser->L2R_TriggerId(id, 0);
    EXPECT_EQ(log->m_log, std::vector<std::string>({"trigger 3"}));
    EXPECT_EQ(log->m_ids, std::vector<int>({id}));
    EXPECT_FALSE(parser->R2L_GetBoolean(id, 1));

    // Linked but not yet asked (no Evaluate): still no rule.
    Lead(parser, 0, Text(""));
    parser->L2R_TriggerId(NewRequestId(), 0);
    // The flag belongs to the latest parse: it is read here with id 0, although the trigger
    // carried another id.
    EXPECT_FALSE(parser->R2L_GetBoolean(0, 1));
    // Evaluate fetches the tree. The same empty text now matches the empty literal, so the earlier
    // false came from the missing rule.
    parser->Evaluate();
    EXPECT_TRUE(Parse(""));
    EXPECT_FALSE(parser->TriggerOnLink(0));
}

TEST_F(CustomParserTest, ATreeThroughAModulePinParsesAsWiredDirectly)
{
    // parser -> module input pin -> (inside) Sequence of Integer and "x"
    CInstModule* sub = dynamic_cast<CInstModule*>(module->CreateInst(&engine, module, TypeId::Module, 30, 30));
    Schematic().AddComponent(sub);
    // The pin lives in the inner schematic but stands for an input of the module outside, which is
    // where the parser's link will end.
    CInstCustom* pin = sub->CreateInst(&engine, sub, TypeId::ModuleInPin, 0, 0);
    sub->GetSchematic()->AddComponent(pin);
    sub->IsFlagged();
    // Root(sub) below links to input 0 of the module, so the pin must have produced an input by
    // now.
    ASSERT_GE(sub->GetInputCount(), 1);

    auto inside = [&](int typeId) {
        CInstCustom* c = sub->CreateInst(&engine, sub, typeId, 2, 2);
        sub->GetSchematic()->AddComponent(c);
        return c;
    };
    // Both ends lie inside the module, so the link is created for sub and stored in its schematic,
    // not in the outer one.
    auto wire = [&](CInstCustom* a, int k, CInstCustom* b, int m) {
        CLink* link = new CLink(sub);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        sub->GetSchematic()->AddLink(link);
    };
    CInstCustom* seq = inside(TypeId::RuleSequence);
    CInstCustom* number = inside(TypeId::RuleInt);
    CInstCustom* x = inside(TypeId::RuleString);
    // Built by hand because the fixture's helpers place their probes in the outer module.
    auto* xText = new CRecorder(&engine, sub, anySymbol.get(), 0, 0);
    sub->GetSchematic()->AddComponent(xText);
    // Must be set before Root, since a literal's text is read while the tree is fetched, not while
    // parsing.
    xText->m_stringAnswer = "x";
    wire(xText, kStringPin, x, 1);
    wire(pin, 0, seq, 0);
    wire(seq, 0, number, 0);
    wire(seq, 1, x, 0);
    // The request enters the module at input 0, goes through the pin to the Sequence and returns
    // its rule to the parser.
    Root(sub);

    // The same tree wired directly, for the oracle.
    CInstCustomParser* direct = Make<CInstCustomParser>(TypeId::CustomParser);
    CRecorder* directText = Feed(direct, 0, kStringPin);
    CInstRule* directSeq = Rule(TypeId::RuleSequence);
    Lead(directSeq, 0, Rule(TypeId::RuleInt));
    Lead(directSeq, 1, Text("x"));
    Lead(direct, 0, directSeq);
    // Root serves the fixture's own parser only, so this second one has to fetch its tree
    // explicitly.
    direct->GetRule();

    for (const char* s : {"5x", " -3 x ", "x", "5", "5 x y", ""}) {
        SCOPED_TRACE(s);
        directText->m_stringAnswer = s;
        direct->L2R_TriggerId(NewRequestId(), 0);
        EXPECT_EQ(Parse(s), direct->R2L_GetBoolean(0, 1));
    }
    // Guards against two parsers that agree merely because both reject everything.
    EXPECT_TRUE(Parse("7 x"));
    // The value comes from the component inside the module, so the parse ran that very rule and
    // its action.
    EXPECT_EQ(number->R2L_GetInt(0, 1), 7);
}

namespace {

// A root module on the engine, as wireless links need.
class CustomParserWirelessTest : public ::testing::Test {
protected:
    // Outlives the engine, which deletes the design.
    std::unique_ptr<CSymbol> sourceSymbol = MakeSymbol(964, {}, {{CT_STRING, 4, 0}});
    // Members are destroyed in reverse order, so the engine has to stay declared after the symbol
    // its probes are built with.
    CSynth engine;
};

}  // namespace

TEST_F(CustomParserWirelessTest, ATreeThroughAWirelessLinkParsesAsWiredDirectly)
{
    CInstModule* root = engine.m_pRootModule;
    ASSERT_NE(root, nullptr);
    auto place = [&](CInstModule* m, int typeId) {
        CInstCustom* c = m->CreateInst(&engine, m, typeId, 0, 0);
        m->GetSchematic()->AddComponent(c);
        return c;
    };
    auto wire = [&](CInstModule* m, CInstCustom* a, int k, CInstCustom* b, int n) {
        CLink* link = new CLink(m);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(n));
        m->GetSchematic()->AddLink(link);
    };
    auto* a = static_cast<CInstModule*>(place(root, TypeId::Module));
    auto* b = static_cast<CInstModule*>(place(a, TypeId::Module));

    // In module a: text -> parser -> transmitter "g"; in module b inside it: receiver "g" ->
    // Plus -> "ab".
    auto* parser = static_cast<CInstCustomParser*>(place(a, TypeId::CustomParser));
    auto* source = new CRecorder(&engine, a, sourceSymbol.get(), 0, 0);
    a->GetSchematic()->AddComponent(source);
    wire(a, source, 0, parser, 0);
    auto* t = static_cast<CInstWirelessOut*>(place(a, TypeId::WirelessOut));
    t->SetCaption("g");
    // Both wireless ends are set to the rule type and share the caption "g"; the receiver gets the
    // same settings below.
    t->SetInputType(0, CT_RULE);
    wire(a, parser, 0, t, 0);
    auto* r = static_cast<CInstWirelessIn*>(place(b, TypeId::WirelessIn));
    r->SetCaption("g");
    r->SetOutputType(0, CT_RULE);
    CInstCustom* plus = place(b, TypeId::RulePlus);
    CInstCustom* lit = place(b, TypeId::RuleString);
    auto* litText = new CRecorder(&engine, b, sourceSymbol.get(), 0, 0);
    b->GetSchematic()->AddComponent(litText);
    litText->m_stringAnswer = "ab";
    wire(b, litText, 0, lit, 1);
    wire(b, r, 0, plus, 0);
    wire(b, plus, 0, lit, 0);
    // Runs once both ends have their caption and type, and before GetRule, whose request has to
    // cross the wireless link.
    engine.RelinkWireless();
    parser->GetRule();

    // Plus needs at least one "ab", so the empty text fails; "aba" fails because its last "a" is
    // left over.
    for (const auto& [s, expected] : std::vector<std::pair<const char*, bool>>{
             {"ab", true}, {"ab ab\nab", true}, {"", false}, {"aba", false}}) {
        SCOPED_TRACE(s);
        source->m_stringAnswer = s;
        parser->L2R_TriggerId(engine.NewCallId(), 0);
        EXPECT_EQ(parser->R2L_GetBoolean(0, 1), expected);
    }
}

TEST_F(CustomParserTest, AParseStartedByAnActionRunsOnItsOwn)
{
    // The outer parser's integers trigger an inner parser whose tree is left-recursive: each
    // inner parse is refused, the outer one goes on unharmed.
    CInstRule* number = Rule(TypeId::RuleInt);
    Root(Of(number));
    CInstCustomParser* inner = Make<CInstCustomParser>(TypeId::CustomParser);
    // The inner parser's input 0 takes two links: this trigger, which arrives in the middle of the
    // outer parse, and the text probe below.
    Connect(number, 1, inner, 0);
    Feed(inner, 0, kStringPin)->m_stringAnswer = "a";
    CInstRule* self = Rule(TypeId::RuleSequence);
    // Output 0 leads back to the Sequence before any character is consumed, so the inner parse can
    // never advance.
    Lead(self, 0, self);
    Lead(self, 1, Text("a"));
    Lead(inner, 0, self);
    inner->GetRule();
    CRecorder* innerDone = Watch(inner, 1);

    EXPECT_TRUE(Parse("1 2 3"));
    // One for each integer: the success output fires even when the parse was refused, so the flag
    // must be read to tell the result.
    EXPECT_EQ(Fires(innerDone), 3);
    EXPECT_FALSE(inner->R2L_GetBoolean(0, 1));
}
