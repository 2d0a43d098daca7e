// Rule trees against Python's re: for each tree, a pattern written for it by hand, with the
// parser's semantics spelled out (whitespace before every primitive, ordered choice as an
// atomic group, greedy repetitions as possessive ones, no whitespace inside a literal or a
// number), decides which of a few thousand generated texts match the whole text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/components/data/parser/ParserTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace parsertest;

namespace {

// Prints, per pattern and generated text, "pattern-index expected hex-of-text".
const char* kOracle = R"PY(
import random, re, sys
W = r'[ \t\n\v\f\r]*'          # isspace in the C locale
INT = r'(?>[+-]?[0-9]+)'
patterns = [
    # Sequence(Star(Alpha), Integer)
    r'(?:%s[A-Za-z])*+%s%s' % (W, W, INT),
    # Or(String "ab", Sequence(String "a", Plus(Range "09")))
    r'(?>%sab|%sa(?:%s[0-9])++)' % (W, W, W),
    # Plus(Or(Alnum, String "-"))
    r'(?:(?>%s[A-Za-z0-9]|%s-))++' % (W, W),
    # Sequence(Optional -> Sequence(String "a", back to the Optional), String "b")
    r'(?:%sa)*+%sb' % (W, W),
    # Sequence(String "x", Optional(Integer))
    r'%sx(?:%s%s)?+' % (W, W, INT),
    # Action(captures Plus(Range "ab"), continues with Or(String "-", Alpha))
    r'(?:%s[a-b])++(?>%s-|%s[A-Za-z])' % (W, W, W),
]
rng = random.Random(int(sys.argv[1]))
alphabet = 'ab01x-+ \n\t'
texts = set()
while len(texts) < 3000:
    texts.add(''.join(rng.choice(alphabet) for _ in range(rng.randint(0, 7))))
for k, p in enumerate(patterns):
    full = re.compile('(?>%s)%s' % (p, W))
    for t in sorted(texts):
        print(k, int(full.fullmatch(t) is not None), t.encode().hex())
)PY";

class RegexOracleTest : public ParserFixture {
protected:
    CInstRule* Two(int typeId, CInstRule* a, CInstRule* b)
    {
        CInstRule* r = Rule(typeId);
        Lead(r, 0, a);
        Lead(r, 1, b);
        return r;
    }
    CInstRule* One(int typeId, CInstRule* a = nullptr)
    {
        CInstRule* r = Rule(typeId);
        if (a)
            Lead(r, 0, a);
        return r;
    }

    // The trees in the order of the oracle's patterns, each with a parser of its own.
    std::vector<CInstCustomParser*> parsers;
    std::vector<CRecorder*> texts;

    void Add(CInstRule* top)
    {
        parsers.push_back(Make<CInstCustomParser>(TypeId::CustomParser));
        texts.push_back(Feed(parsers.back(), 0, kStringPin));
        Lead(parsers.back(), 0, top);
        parsers.back()->GetRule();
    }
};

std::string FromHexText(const std::string& hex)
{
    std::string out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        out += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    return out;
}

}  // namespace

TEST_F(RegexOracleTest, AcceptanceEqualsThatOfTheHandWrittenPattern)
{
    Add(Two(TypeId::RuleSequence, One(TypeId::RuleStar, One(TypeId::RuleAlpha)), Rule(TypeId::RuleInt)));
    Add(Two(TypeId::RuleOr, Text("ab"),
            Two(TypeId::RuleSequence, Text("a"), One(TypeId::RulePlus, Text("09", TypeId::RuleRange)))));
    Add(One(TypeId::RulePlus, Two(TypeId::RuleOr, One(TypeId::RuleAlnum), Text("-"))));
    CInstRule* opt = Rule(TypeId::RuleOptional);
    Lead(opt, 0, Two(TypeId::RuleSequence, Text("a"), opt));
    Add(Two(TypeId::RuleSequence, opt, Text("b")));
    Add(Two(TypeId::RuleSequence, Text("x"), One(TypeId::RuleOptional, Rule(TypeId::RuleInt))));
    CInstRule* action = Rule(TypeId::RuleAction);
    Lead(action, 1, One(TypeId::RulePlus, Text("ab", TypeId::RuleRange)));
    Lead(action, 0, Two(TypeId::RuleOr, Text("-"), One(TypeId::RuleAlpha)));
    Add(action);

    std::istringstream lines(zvtest::RunPython(kOracle, {"64"}));
    int k = 0, expected = 0, checked = 0, accepted = 0;
    std::string hex;
    while (lines >> k >> expected) {
        hex.clear();
        if (lines.peek() == ' ')
            lines.get();
        if (lines.peek() != '\n')
            lines >> hex;
        ASSERT_LT(size_t(k), parsers.size());
        const std::string t = FromHexText(hex);
        texts[size_t(k)]->m_stringAnswer = t.c_str();
        parsers[size_t(k)]->L2R_TriggerId(NewRequestId(), 0);
        EXPECT_EQ(parsers[size_t(k)]->R2L_GetBoolean(0, 1), expected != 0) << "tree " << k << " text '" << t << "'";
        ++checked;
        accepted += expected;
    }
    EXPECT_EQ(checked, 6 * 3000);
    // The texts exercise both answers.
    EXPECT_GT(accepted, 300);
    EXPECT_LT(accepted, checked - 300);
}
