// The "Custom Parser" on a tree of 20 rule components: parsing a text of about 100 KB of
// "name = 123;" and "name = word;" statements and comments, and rebuilding the whole tree for a
// new call id (what every compile of the signal path does).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "components/data/parser/CustomParser.h"
#include "components/data/parser/RuleComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Builds a grammar out of linked components on a private engine and measures two costs on it:
// parsing a long text and fetching the rules again. The small helpers each create a component,
// link its rule outputs to the operands and return it, so the constructor can nest them like an
// expression. The parser is linked and fetches the tree last, when every link and literal is in
// place. Each benchmark makes its own Tree before its timed loop, so construction is not measured.
struct Tree {
    std::unique_ptr<CSymbol> textSymbol = MakeSymbol(964, {}, {{CT_STRING, 4, 0}});
    CSynth engine;
    CInstModule* module = engine.m_pRootModule;
    CInstCustomParser* parser = nullptr;
    CRecorder* input = nullptr;
    int components = 0;

    CInstCustom* Add(int typeId)
    {
        CInstCustom* c = module->CreateInst(&engine, module, typeId, 0, 0);
        module->GetSchematic()->AddComponent(c);
        // The parser itself and the text probes, which do not pass through here, stay out of the
        // count, leaving the 20 rule components.
        if (typeId != TypeId::CustomParser)
            ++components;
        return c;
    }
    CRecorder* Source(const char* text)
    {
        auto* r = new CRecorder(&engine, module, textSymbol.get(), 0, 0);
        r->m_stringAnswer = text;
        module->GetSchematic()->AddComponent(r);
        return r;
    }
    void Wire(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(module);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        module->GetSchematic()->AddLink(link);
    }
    CInstCustom* Lit(const char* text, int typeId = TypeId::RuleString)
    {
        CInstCustom* r = Add(typeId);
        // Input 1 of a literal or range reads its text; input 0 is kept for the link from the
        // parent rule.
        Wire(Source(text), 0, r, 1);
        return r;
    }
    CInstCustom* Two(int typeId, CInstCustom* a, CInstCustom* b)
    {
        CInstCustom* r = Add(typeId);
        Wire(r, 0, a, 0);
        Wire(r, 1, b, 0);
        return r;
    }
    CInstCustom* One(int typeId, CInstCustom* a)
    {
        CInstCustom* r = Add(typeId);
        Wire(r, 0, a, 0);
        return r;
    }
    CInstCustom* Capture(CInstCustom* captured)
    {
        CInstCustom* r = Add(TypeId::RuleAction);
        // Output 1 leads to the captured rule. Output 0, the continuation, stays unlinked because
        // the enclosing Sequence supplies what follows.
        Wire(r, 1, captured, 0);
        return r;
    }

    Tree()
    {
        // statement := name "=" (integer ";" | word ";") ; comment := "#" letters ;
        // text := (statement | comment)*
        CInstCustom* name = Capture(One(TypeId::RulePlus, Add(TypeId::RuleAlnum)));
        CInstCustom* number = One(TypeId::RuleInt, Lit(";"));
        CInstCustom* word = Two(TypeId::RuleSequence, Capture(One(TypeId::RulePlus, Add(TypeId::RuleAlpha))), Lit(";"));
        // A Sequence takes two operands, so three parts need nesting: the name, then "=" together
        // with the value.
        CInstCustom* statement =
            Two(TypeId::RuleSequence, name, Two(TypeId::RuleSequence, Lit("="), Two(TypeId::RuleOr, number, word)));
        CInstCustom* comment = One(TypeId::RuleSequence, Lit("#"));
        // Whitespace, line breaks included, is skipped before each letter, so a comment runs on
        // into the "key" of the next line. The digits remain and still form a name, because names
        // accept digits.
        Wire(comment, 1, One(TypeId::RuleStar, Lit("az", TypeId::RuleRange)), 0);
        CInstCustom* top = One(TypeId::RuleStar, Two(TypeId::RuleOr, statement, comment));
        parser = static_cast<CInstCustomParser*>(Add(TypeId::CustomParser));
        input = Source("");
        Wire(input, 0, parser, 0);
        Wire(parser, 0, top, 0);
        parser->GetRule();
    }
};

std::string Text()
{
    std::string text;
    // Stops at the first round that reaches 102400 bytes, so the text can be slightly longer. The
    // round for k = 1 begins with "key1 = 7;".
    for (int k = 0; text.size() < 100 * 1024; ++k)
        text += "key" + std::to_string(k) + " = " + std::to_string(k * 7) + ";\n  name = word;\n# comment\n";
    return text;
}

void BM_Parse100KB(benchmark::State& state)
{
    Tree tree;
    const std::string text = Text();
    tree.input->m_stringAnswer = text.c_str();
    int id = 1 << 24;
    for (auto _ : state) {
        // The increment comes first, so each round triggers with an id not used before, starting
        // at 16777217.
        tree.parser->L2R_TriggerId(++id, 0);
        // A parse that fails may stop early, and its time would say nothing about the whole text.
        if (!tree.parser->R2L_GetBoolean(id, 1))
            state.SkipWithError("the text did not match");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["components"] = tree.components;
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_Parse100KB)->Unit(benchmark::kMillisecond);

void BM_RebuildTree(benchmark::State& state)
{
    Tree tree;
    // Each call requests the tree under a new id, so no component can answer with the rule it
    // built in the round before.
    for (auto _ : state)
        tree.parser->GetRule();
    state.counters["components"] = tree.components;
}
BENCHMARK(BM_RebuildTree)->Unit(benchmark::kMicrosecond);

}  // namespace
