#include "components/data/parser/InstRule.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "components/data/parser/RuleGrammar.h"
#include "model/links/ConnOut.h"

namespace ruleparse {

namespace {

// Stack a parse may take for nested rule references before it is refused: right recursion
// nests one level per repetition, and a long enough text would otherwise overflow the stack
// (threads here have 8 MiB; a level takes a few hundred bytes, more under the sanitizers).
constexpr std::uintptr_t kStackBudget = 2u << 20;

thread_local SParseContext* t_parse = nullptr;

bool IsSpace(char ch)
{
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

}  // namespace

SParseContext* CurrentParse()
{
    return t_parse;
}

Match ParseRef(CParserRule& rule, const Scanner& scan)
{
    SParseContext* parse = t_parse;
    if (parse) {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        const auto start = reinterpret_cast<std::uintptr_t>(parse->stackStart);
        // Left recursion: entering a rule again where it is already running, nothing consumed
        // in between, would recurse until the stack ends.
        if (parse->refused || rule.m_activeAt == scan.first || (start > here && start - here > kStackBudget)) {
            parse->refused = true;
            return scan.no_match();
        }
    }
    const char* outer = rule.m_activeAt;
    rule.m_activeAt = scan.first;
    // A copy shares the parser: it stays alive if an action's trigger rebuilds the rule.
    const StoredRule running = rule.m_rule;
    Match hit = running.parse(scan);
    rule.m_activeAt = outer;
    if (parse && parse->refused)
        return scan.no_match();
    return hit;
}

Match SRepeat::parse(const Scanner& scan) const
{
    Match hit = scan.empty_match();
    for (int count = 0; max < 0 || count < max; ++count) {
        const char* save = scan.first;
        Match next = ref.parse(scan);
        if (!next) {
            scan.first = save;
            if (count < min)
                return scan.no_match();
            break;
        }
        scan.concat_match(hit, next);
        if (scan.first == save)
            break;  // matched nothing: every further round would match the same nothing
    }
    return hit;
}

Match SLiteral::parse(const Scanner& scan) const
{
    scan.skip(scan);
    const char* save = scan.first;
    // Contiguous: no whitespace is skipped inside the literal.
    for (char ch : *text) {
        if (scan.first == scan.last || *scan.first != ch) {
            scan.first = save;
            return scan.no_match();
        }
        ++scan.first;
    }
    return scan.create_match(text->size(), sc::nil_t(), save, scan.first);
}

void DeliverMatch(const SRuleMatchSink& sink, const char* first, const char* last)
{
    if (!sink.owner)
        return;
    while (first < last && IsSpace(*first))
        ++first;
    while (last > first && IsSpace(last[-1]))
        --last;
    sink.owner->OnMatch(std::string(first, last));
}

}  // namespace ruleparse

using namespace ruleparse;

CInstRule::CInstRule(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y),
      m_rule(std::make_shared<CParserRule>()),
      m_sink(std::make_shared<SRuleMatchSink>())
{
    m_sink->owner = this;
}

CInstRule::~CInstRule()
{
    m_sink->owner = nullptr;
    // Letting go of the parser breaks the ownership cycles of a recursive grammar; composites
    // elsewhere that still refer to this object now find it empty.
    m_rule->m_rule = StoredRule();
}

CParserRule* CInstRule::L2R_GetRule(int callId, short)
{
    if (callId != m_ruleCallId) {
        m_ruleCallId = callId;
        Build(callId);
    }
    return m_rule.get();
}

std::shared_ptr<CParserRule> CInstRule::SubRule(int k, int callId)
{
    CConnOut* out = GetOutput(k);
    return out ? ShareRule(out->L2R_GetRule(callId)) : nullptr;
}

std::shared_ptr<CParserRule> ShareRule(CParserRule* rule)
{
    return rule ? rule->shared_from_this() : nullptr;
}

bool ParseWithRule(const std::shared_ptr<CParserRule>& rule, const std::string& text)
{
    if (!rule)
        return false;
    // The text ends at its first NUL, and the parse reads a copy of its own.
    const std::string own(text.c_str());
    SParseContext context;
    context.stackStart = static_cast<const char*>(__builtin_frame_address(0));
    SParseContext* outer = t_parse;
    t_parse = &context;
    const char* first = own.data();
    const char* last = own.data() + own.size();
    Scanner scan(first, last);
    scan.skip(scan);
    const bool hit = bool(SRuleRef(rule).parse(scan));
    scan.skip(scan);
    t_parse = outer;
    return hit && !context.refused && first == last;
}
