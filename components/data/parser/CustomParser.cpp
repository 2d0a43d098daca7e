/*
 * Fetches a rule tree through output 0 ahead of time, then runs the held rule over the input text
 * whenever a trigger arrives.
 */
#include "components/data/parser/CustomParser.h"

#include "components/shared/PinAccess.h"
#include "model/links/ConnOut.h"

void CInstCustomParser::GetRule()
{
    if (!GetTopLevel())
        return;
    CConnOut* out = GetOutput(0);
    m_rule = out ? ShareRule(out->L2R_GetRule(NewCallId())) : nullptr;
}

void CInstCustomParser::L2R_TriggerId(int callId, short)
{
    const CString text = InputText(this, 0, callId);
    if (!m_rule) {
        m_fullMatch = false;
        SendFromOutput(this, 1, callId);
        return;
    }
    SendFromOutput(this, 2, callId);
    // The rule is held for the parse: an action's trigger may rebuild the tree meanwhile.
    const std::shared_ptr<CParserRule> rule = m_rule;
    // Until the parse returns, m_fullMatch keeps the earlier result, so whatever an action
    // triggers meanwhile reads that older answer.
    m_fullMatch = ParseWithRule(rule, std::string(text.c_str()));
    SendFromOutput(this, 1, callId);
    SendFromOutput(this, 3, callId);
}
