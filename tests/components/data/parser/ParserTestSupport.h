// Rule trees of the parser components made by the factory in the test's module: literals fed
// by probes, links from a component's Rule output to another's Rule input, and a "Custom
// Parser" at the root whose text comes from a probe.
#pragma once

#include <string>

#include "components/data/parser/CustomParser.h"
#include "components/data/parser/RuleComponents.h"
#include "components/data/parser/StateMachine.h"
#include "tests/components/data/FlowTestSupport.h"

namespace parsertest {

using namespace flowtest;

// The helpers are public: table-driven tests build their trees in lambdas.
class ParserFixture : public FlowFixture {
public:
    ParserFixture()
    {
        parser = Make<CInstCustomParser>(TypeId::CustomParser);
        text = Feed(parser, 0, kStringPin);
    }

    CInstRule* Rule(int typeId) { return Make<CInstRule>(typeId); }

    // A "Rule String" (or, with the type id, "Rule Range") whose input 1 reads the text.
    CInstRule* Text(const char* literal, int typeId = TypeId::RuleString)
    {
        CInstRule* r = Rule(typeId);
        Feed(r, 1, kStringPin)->m_stringAnswer = literal;
        return r;
    }

    // Rule output k of from leads to the Rule input of to.
    void Lead(CInstCustom* from, int k, CInstCustom* to) { Connect(from, k, to, 0); }

    // The parser's root is the rule; the tree is rebuilt.
    void Root(CInstCustom* top)
    {
        Lead(parser, 0, top);
        parser->GetRule();
    }

    // The text parsed by a trigger on the parser's input; answers "success".
    bool Parse(const std::string& s)
    {
        text->m_stringAnswer = s.c_str();
        parser->L2R_TriggerId(NewRequestId(), 0);
        return parser->R2L_GetBoolean(0, 1);
    }

    CInstCustomParser* parser = nullptr;
    CRecorder* text = nullptr;
};

}  // namespace parsertest
