// The parser rule components. Each builds a rule from the rules at its Rule outputs (out0 = the
// rule of output 0, the continuation; out1 = the rule of output 1) and answers L2R_GetRule on
// its Rule input 0 (CInstRule):
//
//   "Rule Sequence" 252  Rule -> Rule, Rule    out0 followed by out1
//   "Rule Or"       246  Rule -> Rule, Rule    out0, or else out1 (ordered choice)
//   "Rule Star"     248  Rule -> Rule          zero or more out0
//   "Rule Plus"     255  Rule -> Rule          one or more out0
//   "Optional Rule" 264  Rule -> Rule          zero or one out0
//   "Rule Alpha"    254  Rule -> Rule          one letter, then out0
//   "Rule Alnum"    251  Rule -> Rule          one letter or digit, then out0
//   "Rule String"   247  Rule, String -> Rule  the literal text of input 1, then out0
//   "Rule Range"    265  Rule, String -> Rule  one character from the first to the second
//                                              character of input 1 (signed codes), then out0
//   "Rule Integer"  245  Rule -> Rule, Int     a signed 32-bit integer with its action, then out0
//   "Rule Real"     244  Rule -> Rule, Float   a real number with its action, then out0
//   "Rule Action"   250  Rule -> Rule, Rule, String
//                                              out1 with its action, then out0
//   "New Line"      249  -> String             no rule; its output reads "\r\n"
//
// A missing sub-rule: Sequence and Or with one operand take a shared copy of that operand's
// parser as it stands (a component still being built in this request gives its previous one);
// Action with out0 only copies out0 (no action); Star, Plus and Optional without out0, and the
// two-operand kinds with none, keep their previous parser; the primitives without out0 build
// the primitive alone. "Rule Range" with fewer than two characters keeps its previous parser;
// with the first above the second it matches nothing. "Rule String" with an empty text matches
// without consuming a character.
//
// Actions run as soon as their part matches, also when the enclosing sequence then fails: the
// Integer stores atoi of the match, the Real atof, both as a 32-bit float (0 before the first
// match); the Action stores the matched text; each then fires its value output with a new call
// id. Integers beyond 2^24 in magnitude read back rounded to the float.
//
// Threads: as CInstRule.
#pragma once

#include "components/data/parser/InstRule.h"
#include "components/shared/InstOfKind.h"

enum class ERuleKind : BYTE { Sequence, Or, Star, Plus, Optional, Alpha, Alnum, String, Range };

class CInstRuleOfKind : public CInstRule {
public:
    CInstRuleOfKind(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, ERuleKind kind)
        : CInstRule(engine, parent, symbol, x, y), m_kind(kind)
    {
    }

protected:
    void Build(int callId) override;

private:
    ERuleKind m_kind;
    CString m_text;  // "Rule String" and "Rule Range": input 1 as last read
};

using CInstRuleSequence = CInstOfKind<CInstRuleOfKind, ERuleKind::Sequence>;
using CInstRuleOr = CInstOfKind<CInstRuleOfKind, ERuleKind::Or>;
using CInstRuleStar = CInstOfKind<CInstRuleOfKind, ERuleKind::Star>;
using CInstRulePlus = CInstOfKind<CInstRuleOfKind, ERuleKind::Plus>;
using CInstRuleOptional = CInstOfKind<CInstRuleOfKind, ERuleKind::Optional>;
using CInstRuleAlpha = CInstOfKind<CInstRuleOfKind, ERuleKind::Alpha>;
using CInstRuleAlnum = CInstOfKind<CInstRuleOfKind, ERuleKind::Alnum>;
using CInstRuleString = CInstOfKind<CInstRuleOfKind, ERuleKind::String>;
using CInstRuleRange = CInstOfKind<CInstRuleOfKind, ERuleKind::Range>;

// "Rule Integer" and "Rule Real": the number's value on output 1, read by R2L_GetInt
// (truncated toward zero) and R2L_GetFloat on any output.
class CInstRuleNumber : public CInstRule {
public:
    CInstRuleNumber(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool real)
        : CInstRule(engine, parent, symbol, x, y), m_real(real)
    {
    }

    float R2L_GetFloat(int callId, short i) override { return m_value; }
    int R2L_GetInt(int callId, short i) override { return int(m_value); }
    void OnMatch(const std::string& trimmed) override;

protected:
    void Build(int callId) override;

private:
    bool m_real;
    float m_value = 0.0f;
};

using CInstRuleInt = CInstOfKind<CInstRuleNumber, false>;
using CInstRuleReal = CInstOfKind<CInstRuleNumber, true>;

// "Rule Action": the text the rule of output 1 matched, on output 2 (R2L_GetString on any
// output); empty before the first match.
class CInstRuleAction : public CInstRule {
public:
    using CInstRule::CInstRule;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override { return m_matched; }
    void OnMatch(const std::string& trimmed) override;

protected:
    void Build(int callId) override;

private:
    CString m_matched;
};

// "New Line": a text source for rules and strings; builds no rule.
class CInstNewLine : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override { return "\r\n"; }
};
