// "Signal Analyser": the path upstream compiled into routines of its own and run on demand
// with time-stamp readings; graphs of the samples and the cycles, the listing, the limit,
// what Disconnect stops, and the size reports of its routines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/stream/analysis/InstRunOnce.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// An Int source answering what the test sets.
class CIntSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int R2L_GetInt(int, short) override { return m_value; }
    int m_value = 0;
};

// A null graph gives an empty vector. The copy can still be compared after a later analysis has
// changed the graph.
std::vector<float> Cells(const CValueArray* graph)
{
    return graph ? std::vector<float>(graph->m_pCells, graph->m_pCells + graph->m_nCount) : std::vector<float>();
}

// Feeds an upstream component into the analyser and watches what it sends on. Input 2, which
// starts a recalculation, stays unlinked; tests fire it through L2R_TriggerId. The pointers ns and
// reader refer to the latest Rig call only.
class SignalAnalyserTest : public CodeBuildFixture {
protected:
    SignalAnalyserTest()
        : analyserSymbol(modeltest::MakeSymbol(145, {{CT_POLY, 0, 1}, {CT_INT, 0, 3}, {CT_TRIGGER, 0, 5}},
                                               {{CT_GRAPH, 4, 1}, {CT_STRING, 4, 3}, {CT_GRAPH, 4, 5}})),
          intSymbol(modeltest::MakeSymbol(980, {}, {{CT_INT, 4, 1}})),
          graphReaderSymbol(modeltest::MakeSymbol(981, {{CT_GRAPH, 0, 1}}, {}))
    {
    }

    // upstream -> analyser, an NS source on input 1, a recorder on output 0.
    CInstRunOnce* Rig(CInstCustom* upstream, int samples)
    {
        // Nothing is compiled here: a test calls Evaluate on the returned analyser before it
        // expects samples.
        CInstRunOnce* analyser = Add(new CInstRunOnce(&engine, Root(), analyserSymbol.get(), 0, 0));
        ns = Add(new CIntSource(&engine, Root(), intSymbol.get(), 0, 0));
        ns->m_value = samples;
        reader = Add(new modeltest::CRecorder(&engine, Root(), graphReaderSymbol.get(), 0, 0));
        Connect(upstream, 0, analyser, 0);
        Connect(ns, 0, analyser, 1);
        Connect(analyser, 0, reader, 0);
        return analyser;
    }
    // acc lives on from sample to sample and is raised by one before it is written out, so sample
    // k of a run reads k + 1. A skipped sample, or a start from old state, shows up as a wrong
    // number.
    CCodeComponent* Counter()
    {
        return AddCode("float acc=0.0; float one=1.0; movaps xmm0,acc; addps xmm0,one; movaps acc,xmm0;"
                       "movaps out0,xmm0;",
                       sourceSymbol.get());
    }

    std::unique_ptr<CSymbol> analyserSymbol;
    std::unique_ptr<CSymbol> intSymbol;
    std::unique_ptr<CSymbol> graphReaderSymbol;
    CIntSource* ns = nullptr;
    modeltest::CRecorder* reader = nullptr;
};

}  // namespace

TEST_F(SignalAnalyserTest, RecalcRunsTheUpstreamPathAndGraphsSamplesAndCycles)
{
    CInstRunOnce* analyser = Rig(Counter(), 1000);
    EXPECT_EQ(std::string(analyser->GetName()), "Signal Analyser");
    analyser->Evaluate();
    ASSERT_TRUE(analyser->IsCompiled());

    // Ids recorded during set-up are dropped, so the list shows just the one trigger sent on,
    // carrying the same id as the recalculation.
    reader->m_ids.clear();
    const int recalc = engine.NewCallId();
    analyser->L2R_TriggerId(recalc, 2);
    EXPECT_EQ(reader->m_ids, std::vector<int>{recalc});
    const std::vector<float> samples = Cells(analyser->R2L_GetGraph(engine.NewCallId(), 0));
    const std::vector<float> cycles = Cells(analyser->R2L_GetGraph(engine.NewCallId(), 2));
    ASSERT_EQ(samples.size(), 1000u);
    ASSERT_EQ(cycles.size(), 1000u);
    for (size_t k = 0; k < samples.size(); ++k) {
        ASSERT_EQ(samples[k], float(k + 1)) << k;  // the counter's acc, initialised to 0
        ASSERT_GT(cycles[k], 0.0f) << k;
    }
    EXPECT_EQ(analyser->R2L_GetGraph(engine.NewCallId(), 1), nullptr);
    EXPECT_EQ(*analyser->R2L_GetFloatArray(engine.NewCallId(), 0), samples);

    // The process is reset and its lanes initialised again: the same samples.
    analyser->L2R_TriggerId(engine.NewCallId(), 2);
    // Had acc kept its value, this second run would begin at 1001 instead of 1.
    EXPECT_EQ(Cells(analyser->R2L_GetGraph(engine.NewCallId(), 0)), samples);

    const std::string listing = analyser->R2L_GetString(engine.NewCallId(), 1, nullptr).str();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // listing begins with the Init heading.
    EXPECT_EQ(listing.rfind("***** Init ***** \r\n", 0), 0u);
    EXPECT_NE(listing.find("***** Sample Rate ***** \r\n"), std::string::npos);
    EXPECT_NE(listing.find("addps"), std::string::npos);

    // NS below one runs one sample; "NS" itself triggers an analysis.
    for (int asked : {0, -5, 1}) {
        SCOPED_TRACE(asked);
        ns->m_value = asked;
        analyser->L2R_TriggerId(engine.NewCallId(), 1);
        EXPECT_EQ(Cells(analyser->R2L_GetGraph(engine.NewCallId(), 0)), std::vector<float>{1.0f});
    }
}

TEST_F(SignalAnalyserTest, ALimitLeavesTheTailAtZeroAndDisconnectStopsTheAnalysis)
{
    CInstRunOnce* analyser = Rig(Counter(), 100);
    analyser->Evaluate();
    // The limit of 10 cuts the run short, but both graphs keep the length asked for by NS, 100.
    // Samples 0 to 9 read 1 to 10 with positive cycles; the other 90 are zero in both.
    analyser->RunAnalysis(10);
    EXPECT_EQ(analyser->GetRanCount(), 10);
    const std::vector<float> samples = Cells(analyser->R2L_GetGraph(engine.NewCallId(), 0));
    const std::vector<float> cycles = Cells(analyser->R2L_GetGraph(engine.NewCallId(), 2));
    ASSERT_EQ(samples.size(), 100u);
    ASSERT_EQ(cycles.size(), 100u);
    for (size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(samples[k], k < 10 ? float(k + 1) : 0.0f);
        EXPECT_EQ(cycles[k] > 0.0f, k < 10);
    }

    analyser->Disconnect();
    EXPECT_FALSE(analyser->IsCompiled());
    const CValueArray* before = analyser->R2L_GetGraph(engine.NewCallId(), 0);
    analyser->L2R_TriggerId(engine.NewCallId(), 2);
    // The same pointer and the same contents together show that the trigger ran no analysis, while
    // the last graph stays readable after Disconnect.
    EXPECT_EQ(analyser->R2L_GetGraph(engine.NewCallId(), 0), before);
    EXPECT_EQ(Cells(before), samples);
}

TEST_F(SignalAnalyserTest, LinkChangesAndRelinksRecompileAnalyseAndTriggerEveryOutput)
{
    CInstRunOnce* analyser = Rig(Counter(), 5);
    analyser->Evaluate();
    EXPECT_EQ(analyser->R2L_GetGraph(engine.NewCallId(), 0), nullptr);  // no analysis yet
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"input links changed", [&] { analyser->InputLinksChanged(1); }},
        {"relink", [&] { analyser->L2R_ReLink(engine.NewCallId(), 0); }},
        {"relink on input links changed", [&] { analyser->L2R_RelinkInLinksChanged(engine.NewCallId(), 0); }},
    };
    // Each change has to compile, run the five samples and trigger output 0 once, without a
    // separate recalculation. Clearing the ids first keeps one case from counting the triggers of
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader->m_ids.clear();
        c.change();
        EXPECT_EQ(reader->m_ids.size(), 1u);
        EXPECT_EQ(Cells(analyser->R2L_GetGraph(engine.NewCallId(), 0)), (std::vector<float>{1, 2, 3, 4, 5}));
    }
    // A relink repeated with its id does nothing.
    const int id = engine.NewCallId();
    // The first relink does its work and triggers the reader; the list is cleared after it, so
    // anything found later could come only from the repeat.
    analyser->L2R_ReLink(id, 0);
    reader->m_ids.clear();
    analyser->L2R_ReLink(id, 0);
    EXPECT_TRUE(reader->m_ids.empty());
}

// The two sizes fall on either side of the buffer's end: 6000 x 7 = 42000 bytes pass the
// 40000-byte warning and still fit, 7500 x 7 = 52500 do not. Both give the one message. The
// routine that does not fit is emptied and starts with the return 0xC3, so its three samples stay
// 0 instead of reading acc's 2.0.
TEST_F(SignalAnalyserTest, RoutinesPastTheWarningOrTheBufferAreReported)
{
    struct Case {
        int statements;  // of seven bytes each
        bool fits;
    } cases[] = {{6000, true}, {7500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        std::string text = "float acc=2.0;";
        // Loading the same cell again and again adds bytes but leaves the result alone, so the
        // output is 2.0 whatever the count.
        for (int k = 0; k < c.statements; ++k)
            text += "movaps xmm0,acc;";
        text += "movaps out0,xmm0;";
        CCodeComponent* big = AddCode(text, sourceSymbol.get());
        CInstRunOnce* analyser = Rig(big, 3);
        CMessageRecorder messages;
        analyser->Evaluate();
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(std::string(messages.Texts()[0]), "CInstRunOnce::vCompile> error: using more than 40000 bytes");
        EXPECT_EQ(analyser->GetSampleCode()[0] != 0xC3, c.fits);
        analyser->L2R_TriggerId(engine.NewCallId(), 2);
        EXPECT_EQ(Cells(analyser->R2L_GetGraph(engine.NewCallId(), 0)),
                  (std::vector<float>(3, c.fits ? 2.0f : 0.0f)));
    }
}

// An analyser in the schematic turns the Stream output that feeds it into Poly when told of a type
// change; one that has been removed must leave that output as it was.
TEST_F(SignalAnalyserTest, APlacedAnalyserTypesWhatFeedsItAsPoly)
{
    std::unique_ptr<CSymbol> streamOut = modeltest::MakeSymbol(982, {}, {{CT_STREAM, 4, 1}});
    struct Case {
        const char* what;
        bool placed;
        int expected;
    } cases[] = {{"placed", true, CT_POLY}, {"taken out of the schematic", false, CT_STREAM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCodeComponent* upstream = AddCode("movaps xmm0,out0;", streamOut.get());
        CInstRunOnce* analyser = Add(new CInstRunOnce(&engine, Root(), analyserSymbol.get(), 0, 0));
        Connect(upstream, 0, analyser, 0);
        // Linking alone must not change the type, or the check after L2R_InOutTypeChanged would
        // prove nothing.
        ASSERT_EQ(upstream->GetOutput(0)->GetTypeId(), CT_STREAM);
        if (!c.placed)
            Root()->GetSchematic()->RemoveComponent(analyser);
        analyser->L2R_InOutTypeChanged(engine.NewCallId(), 0);
        EXPECT_EQ(upstream->GetOutput(0)->GetTypeId(), c.expected);
        if (!c.placed)
            Add(analyser);  // back, so the design deletes it
    }
}
