// The rule object and the parsers the rule components build it from, on the classic Spirit
// parser framework. Included only by the sources of components/data/parser/.
//
// Every rule runs on one scanner type: characters of a private copy of the text, skipping
// whitespace (isspace of the character as an unsigned byte) before each primitive. The
// framework's pieces are used where their behaviour is the one wanted (sequence, ordered
// alternative, letter and letter-or-digit classes, character range, signed 32-bit integer and
// real number with overflow refused); four small parsers of our own add what it lacks:
//   SRuleRef     a reference to another component's rule object, held shared, that follows
//                whatever parser the object holds at parse time and refuses left recursion
//   SRepeat      star, plus and optional over a reference; a repetition that matched without
//                consuming a character ends there (the framework's loops forever)
//   SLiteral     a literal that owns its text (the framework's points into a string)
//   SWithAction  a parser whose match is handed, trimmed, to its component's OnMatch
#pragma once

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_stored_rule.hpp>

#include <memory>
#include <string>

#include "components/data/parser/InstRule.h"

namespace ruleparse {

namespace sc = boost::spirit::classic;

using Scanner = sc::scanner<const char*, sc::scanner_policies<sc::skipper_iteration_policy<>>>;
using Match = sc::match<sc::nil_t>;
using StoredRule = sc::stored_rule<Scanner>;

// What one parse keeps: where its stack started (the depth guard) and whether it was refused.
// One per running parse; a parse started from an action's trigger inside another stacks its own.
struct SParseContext {
    const char* stackStart = nullptr;
    bool refused = false;
};

// The running parse of this thread, or null outside ParseWithRule.
SParseContext* CurrentParse();

// Enters the referenced rule: refuses left recursion and nesting past the stack budget (the
// whole parse then fails), keeps the parser alive while it runs even if a trigger sent by an
// action rebuilds the rule meanwhile.
Match ParseRef(CParserRule& rule, const Scanner& scan);

struct SRuleRef : sc::parser<SRuleRef> {
    explicit SRuleRef(std::shared_ptr<CParserRule> r) : rule(std::move(r)) {}
    Match parse(const Scanner& scan) const { return ParseRef(*rule, scan); }
    std::shared_ptr<CParserRule> rule;
};

// min and max repetitions of the reference (max < 0: no limit); greedy, gives nothing back.
struct SRepeat : sc::parser<SRepeat> {
    SRepeat(std::shared_ptr<CParserRule> r, int least, int most) : ref(std::move(r)), min(least), max(most) {}
    Match parse(const Scanner& scan) const;
    SRuleRef ref;
    int min;
    int max;
};

struct SLiteral : sc::parser<SLiteral> {
    explicit SLiteral(std::string t) : text(std::make_shared<const std::string>(std::move(t))) {}
    Match parse(const Scanner& scan) const;
    std::shared_ptr<const std::string> text;
};

// Hands the characters the subject matched to the sink's component.
void DeliverMatch(const SRuleMatchSink& sink, const char* first, const char* last);

template <class Subject>
struct SWithAction : sc::parser<SWithAction<Subject>> {
    SWithAction(Subject s, std::shared_ptr<SRuleMatchSink> k) : subject(std::move(s)), sink(std::move(k)) {}
    Match parse(const Scanner& scan) const
    {
        scan.at_end();  // skips the whitespace in front, so the match starts after it
        const char* save = scan.first;
        auto hit = subject.parse(scan);
        if (!hit)
            return scan.no_match();
        DeliverMatch(*sink, save, scan.first);
        return scan.create_match(hit.length(), sc::nil_t(), save, scan.first);
    }
    Subject subject;
    std::shared_ptr<SRuleMatchSink> sink;
};

template <class Subject>
SWithAction<Subject> WithAction(Subject s, const std::shared_ptr<SRuleMatchSink>& sink)
{
    return SWithAction<Subject>(std::move(s), sink);
}

}  // namespace ruleparse

// The rule object a rule component owns and a Rule link answers.
class CParserRule : public std::enable_shared_from_this<CParserRule> {
public:
    ruleparse::StoredRule m_rule;
    // Where this rule was last entered in the running parses, innermost first; null when it is
    // not running. Written during the parse (the left-recursion test).
    mutable const char* m_activeAt = nullptr;
};
