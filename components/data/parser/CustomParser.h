// "Custom Parser" 243: applies the rule tree wired at its Rule output to a text.
//
//   input 0   String   the text to parse (the links' texts joined)
//   output 0  Rule     to the top rule component; carries only L2R_GetRule
//   output 1  Boolean  "success": whether the last parse matched the whole text
//   output 2  Trigger  "before", output 3 Trigger "after"
//
// Evaluate (after creation and load) and AfterCompile (after every rebuild of the signal path's
// code) ask output 0 for the rule with a new call id, which rebuilds the whole tree, and keep
// it (shared, so it stays valid if its component goes). A trigger on any input, a repeated call
// id included, reads the text with the trigger's id and parses it (ParseWithRule): "before",
// then every action trigger of the parse, then "success" and "after", all but the actions'
// with the incoming id. Without a rule only "success" fires, reading false. Linking an input
// fires nothing.
//
// Threads: as CInstRule.
#pragma once

#include <memory>

#include "components/data/parser/InstRule.h"

class CInstCustomParser : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void Evaluate() override { GetRule(); }
    void AfterCompile() override { GetRule(); }
    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;
    bool R2L_GetBoolean(int callId, short i) override { return i == 1 && m_fullMatch; }

    // Rebuilds the tree from output 0 with a new call id and keeps its rule; nothing without
    // an engine.
    void GetRule();

private:
    std::shared_ptr<CParserRule> m_rule;
    bool m_fullMatch = false;
};
