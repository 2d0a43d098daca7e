/*
 * Builds parsers from each component's settings and linked sub-rules, and turns text matched
 * during a parse into a value others can read. Build hands its call id to the sub-rules, so one
 * request works through the linked tree before this component assigns its own parser. Later,
 * OnMatch stores the value before firing its trigger, so readers find it ready.
 */
#include "components/data/parser/RuleComponents.h"

#include <cstdlib>

#include "components/data/parser/RuleGrammar.h"
#include "components/shared/PinAccess.h"

using namespace ruleparse;

void CInstRuleOfKind::Build(int callId)
{
    StoredRule& rule = m_rule->m_rule;
    if (m_kind == ERuleKind::String || m_kind == ERuleKind::Range)
        m_text = InputText(this, 1, callId);
    const std::shared_ptr<CParserRule> a = SubRule(0, callId);
    switch (m_kind) {
    case ERuleKind::Sequence:
    case ERuleKind::Or: {
        const std::shared_ptr<CParserRule> b = SubRule(1, callId);
        if (a && b) {
            if (m_kind == ERuleKind::Sequence)
                rule = SRuleRef(a) >> SRuleRef(b);
            else
                rule = SRuleRef(a) | SRuleRef(b);
        } else if (a || b) {
            rule = (a ? a : b)->m_rule;  // shares the operand's parser as it stands now
        }
        break;
    }
    case ERuleKind::Star:
    case ERuleKind::Plus:
    case ERuleKind::Optional:
        // Plus becomes SRepeat(a, 1, -1), Optional (a, 0, 1) and Star (a, 0, -1), where -1 means
        // no upper limit.
        if (a)
            rule = SRepeat(a, m_kind == ERuleKind::Plus ? 1 : 0, m_kind == ERuleKind::Optional ? 1 : -1);
        break;
    case ERuleKind::Alpha:
        if (a)
            rule = sc::alpha_p >> SRuleRef(a);
        else
            rule = sc::alpha_p;
        break;
    case ERuleKind::Alnum:
        if (a)
            rule = sc::alnum_p >> SRuleRef(a);
        else
            rule = sc::alnum_p;
        break;
    case ERuleKind::String: {
        const SLiteral literal{std::string(m_text.c_str())};
        if (a)
            rule = literal >> SRuleRef(a);
        else
            rule = literal;
        break;
    }
    case ERuleKind::Range: {
        if (m_text.GetLength() < 2)
            break;
        // Signed 8-bit codes, as char compares here; a reversed range holds no character
        // (and the framework's range refuses to be built reversed).
        const char from = m_text.c_str()[0];
        const char to = m_text.c_str()[1];
        // For "za", from is 122 and to is 97; the continuation is left out because nothing_p would
        // never let it be reached.
        if (from > to) {
            rule = sc::nothing_p;
            break;
        }
        if (a)
            rule = sc::range_p(from, to) >> SRuleRef(a);
        else
            rule = sc::range_p(from, to);
        break;
    }
    }
}

void CInstRuleNumber::Build(int callId)
{
    StoredRule& rule = m_rule->m_rule;
    const std::shared_ptr<CParserRule> a = SubRule(0, callId);
    if (m_real) {
        // The action wraps the number alone, so OnMatch gets "12" from "12 ab", without the text
        // the continuation matches.
        const auto number = WithAction(sc::real_p, m_sink);
        if (a)
            rule = number >> SRuleRef(a);
        else
            rule = number;
    } else {
        const auto number = WithAction(sc::int_p, m_sink);
        if (a)
            rule = number >> SRuleRef(a);
        else
            rule = number;
    }
}

void CInstRuleNumber::OnMatch(const std::string& trimmed)
{
    // int_p has already refused integers beyond 32 bits, so atoi gets one it can hold; 16777217 is
    // stored as 16777216.
    m_value = m_real ? float(std::atof(trimmed.c_str())) : float(std::atoi(trimmed.c_str()));
    SendFromOutput(this, 1, NewCallId());
}

void CInstRuleAction::Build(int callId)
{
    StoredRule& rule = m_rule->m_rule;
    const std::shared_ptr<CParserRule> a = SubRule(0, callId);
    const std::shared_ptr<CParserRule> b = SubRule(1, callId);
    // Output 1's rule runs first and only its text is delivered; output 0's rule follows outside
    // the action.
    if (a && b)
        rule = WithAction(SRuleRef(b), m_sink) >> SRuleRef(a);
    else if (b)
        rule = WithAction(SRuleRef(b), m_sink);
    else if (a)
        rule = a->m_rule;
}

void CInstRuleAction::OnMatch(const std::string& trimmed)
{
    m_matched = CString(trimmed);
    SendFromOutput(this, 2, NewCallId());
}
