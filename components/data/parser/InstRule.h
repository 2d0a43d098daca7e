// CInstRule: the base of the parser rule components, and the entry that applies a rule tree to
// a text.
//
// Every rule component owns one rule object (CParserRule, defined in RuleGrammar.h, which only
// the sources of this folder include) and answers L2R_GetRule with it. The object is empty
// after construction; an empty rule never matches. A request with a new call id rebuilds it
// from the rules at the component's Rule outputs (the first link of each); a repeated id
// answers the object as it stands, which is both the per-request cache and what turns a tree
// leading back to a component still being built into a recursive grammar.
//
// Sharing: a composite refers to the rule objects of its sub-rules and always uses the parser
// that object holds at parse time; it keeps the objects alive through shared ownership, so
// deleting a component whose rule another one still uses leaves no dangling reference. A
// component lets go of its own parser when it goes, which breaks every ownership cycle a
// recursive grammar makes: a rule object whose component is gone matches nothing, and its
// actions do nothing.
//
// Threads: rules are built, used and destroyed on the thread that delivers the trigger, under
// the component-graph guard (platform/Threads.h), as every trigger is. The parser framework is
// built without its thread-safe mode, so nothing here may run on two threads at once.
#pragma once

#include <memory>
#include <string>

#include "model/InstCustom.h"

// Where an action's matches go: the component, until it is deleted (then null, and the match
// is dropped). Shared with every parser that carries the component's action.
struct SRuleMatchSink {
    class CInstRule* owner = nullptr;
};

class CInstRule : public CInstCustom {
public:
    CInstRule(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstRule() override;

    // Builds the rule at most once per call id and answers it; never null.
    CParserRule* L2R_GetRule(int callId, short i) override;
    // Rule components pass no triggers on; only their actions send any.
    void L2R_TriggerId(int callId, short i) override {}

    // The action's match: the characters of the text being parsed from the first one after the
    // whitespace skipped in front of the match to where the match stopped, trimmed of whitespace
    // at both ends. Called while the parse runs; the base does nothing.
    virtual void OnMatch(const std::string& trimmed) {}

protected:
    // Builds the kind's parser into m_rule from the sub-rules asked with the call id.
    virtual void Build(int callId) = 0;

    // The rule object of the component at the first link of output k, asked with the call id;
    // null without link or when that component builds no rule.
    std::shared_ptr<CParserRule> SubRule(int k, int callId);

    // The component's own rule object, made with it and kept for its life (composites hold it
    // too); its parser is empty until the first request.
    std::shared_ptr<CParserRule> m_rule;
    // Where the kind's action, if it has one, delivers its matches.
    std::shared_ptr<SRuleMatchSink> m_sink;

private:
    int m_ruleCallId = -1;  // the call id of the last build
};

// Applies the rule to the text at phrase level: the text ends at its first NUL; whitespace
// (isspace in the default locale) is skipped before the rule, before every primitive and at
// the end. True when the rule matched and only whitespace was left. A null or empty rule does
// not match. A tree that reaches a rule again at the same position before consuming a
// character (left recursion), or nests deeper than the parse's stack budget, fails the whole
// parse; the actions that ran before stay done.
bool ParseWithRule(const std::shared_ptr<CParserRule>& rule, const std::string& text);

// The shared rule object behind a pointer that L2R_GetRule answered (null for null).
std::shared_ptr<CParserRule> ShareRule(CParserRule* rule);
