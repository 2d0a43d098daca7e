// The graph components, the Float Array container and the biquad responses, made through the
// factory and fed by real links from a value source; numpy, scipy and Python struct as oracles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "components/shared/ArrayBound.h"
#include "components/shared/Spectrum.h"
#include "components/stream/graphs/GraphComponents.h"
#include "components/stream/graphs/InstFFT.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/Threads.h"
#include "symbols/SymbolLibrary.h"
#include "tests/components/stream/wave/WaveMemTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace wavememtest;

namespace {

// Every output answers the graph, Int, Float and Boolean the test sets.
class CValueSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CValueArray* R2L_GetGraph(int, short) override { return m_hasGraph ? &m_graph : nullptr; }
    int R2L_GetInt(int, short) override { return m_int; }
    float R2L_GetFloat(int, short) override { return m_float; }
    bool R2L_GetBoolean(int, short) override { return m_bool; }
    void SetGraph(const std::vector<float>& values)
    {
        m_graph.AllocZeroed(int(values.size()));
        if (!values.empty())
            std::memcpy(m_graph.m_pCells, values.data(), values.size() * sizeof(float));
        m_hasGraph = true;
    }
    CValueArray m_graph;
    bool m_hasGraph = false;
    int m_int = 0;
    float m_float = 0;
    bool m_bool = false;
};

std::vector<float> Values(const CValueArray* graph)
{
    return graph ? std::vector<float>(graph->m_pCells, graph->m_pCells + graph->m_nCount) : std::vector<float>{};
}

class GraphComponentsTest : public WaveMemFixture {
protected:
    GraphComponentsTest() : sourceSymbol(modeltest::MakeSymbol(
              983, {}, {{CT_GRAPH, 4, 1}, {CT_INT, 4, 2}, {CT_FLOAT, 4, 3}, {CT_BOOLEAN, 4, 4}}))
    {
    }
    // Output 0 answers the graph, 1 the Int, 2 the Float, 3 the Boolean.
    enum { kGraph, kInt, kFloat, kBool };
    CValueSource* Source(CInstCustom* into, int input, int pin = kGraph)
    {
        CValueSource* s = Add(new CValueSource(&engine, Root(), sourceSymbol.get(), 0, 0));
        Connect(s, pin, into, input);
        return s;
    }
    std::unique_ptr<CSymbol> sourceSymbol;
};

// Reads float32 values from each file named in argv; prints per file Max index and value
// (first of equal maxima, from 0.0), then the Log, Norm (minimum from 1e6, maximum from -1e6;
// equal values give 0) and sorted graphs and the long-double sum, each on a line. One run for
// every file: numpy takes longer to load than a graph takes.
const char* kGraphModel = R"(
import sys, numpy as np
for path in sys.argv[1:]:
    x = np.fromfile(path, dtype='<f4')
    idx, mx = 0, np.float32(0)
    for i, v in enumerate(x):
        if v > mx: idx, mx = i, v
    print(idx, repr(float(mx)))
    with np.errstate(divide='ignore', invalid='ignore'):
        print(' '.join(repr(float(v)) for v in (np.float32(20) * np.log10(x)).astype(np.float32)))
    lo = np.float32(min(1e6, float(x.min()))); hi = np.float32(max(-1e6, float(x.max())))
    s = np.float32(1) / np.float32(hi - lo) if hi != lo else np.float32(0)
    print(' '.join(repr(float(v)) for v in ((x - lo) * s).astype(np.float32)))
    print(' '.join(repr(float(v)) for v in np.sort(x)))
    print(repr(float(np.float32(np.sum(x.astype(np.longdouble))))))
)";

std::vector<float> Line(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    std::istringstream words(line);
    std::vector<float> out;
    std::string w;
    while (words >> w)
        out.push_back(std::stof(w == "-inf" ? "-inf" : w));
    return out;
}

}  // namespace

TEST_F(GraphComponentsTest, ReducersAndTransformsMatchNumpy)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy missing";
    auto* gmax = Make<CInstGraphMax>(TypeId::GraphMax);
    auto* glog = Make<CInstGraphLog>(TypeId::GraphLog);
    auto* norm = Make<CInstNorm>(TypeId::Norm);
    auto* sort = Make<CInstGraphSort>(TypeId::GraphSort);
    auto* sum = Make<CInstGraphSum>(TypeId::GraphSum);
    ASSERT_TRUE(gmax && glog && norm && sort && sum);
    std::vector<CValueSource*> sources;
    for (CInstCustom* c : std::vector<CInstCustom*>{gmax, glog, norm, sort, sum})
        sources.push_back(Source(c, 0));
    modeltest::CRecorder* maxSink = Sink(gmax, 1);
    EXPECT_FALSE(gmax->TriggerOnLink(0));
    EXPECT_TRUE(glog->TriggerOnLink(0));

    const std::vector<std::vector<float>> graphs = {
        {-3, -1, -2}, {1, 5, 5}, {1, 10, 100}, {2, 4, 6}, {2, 3000000}, {7, 7, 7}, {0.1f, 3.5f, -2.25f, 1e-7f, 16777216, 1, 1},
    };
    zvtest::TempDir dir;
    std::vector<std::string> files;
    for (const std::vector<float>& g : graphs) {
        files.push_back(dir.File("g" + std::to_string(files.size())));
        zvtest::WriteAll(files.back(), std::vector<BYTE>(reinterpret_cast<const BYTE*>(g.data()),
                                                         reinterpret_cast<const BYTE*>(g.data() + g.size())));
    }
    std::istringstream model(zvtest::RunPython(kGraphModel, files));
    for (const std::vector<float>& g : graphs) {
        SCOPED_TRACE(testing::Message() << "graph of " << g.size() << " from " << g[0]);
        for (CValueSource* s : sources)
            s->SetGraph(g);
        int index = -1;
        float maximum = -1;
        model >> index >> maximum;
        model.ignore(1);
        const std::vector<float> logs = Line(model), norms = Line(model), sorted = Line(model), sums = Line(model);

        const int id = engine.NewCallId();
        gmax->L2R_TriggerId(id, 0);
        EXPECT_EQ(gmax->R2L_GetInt(0, 0), index);
        EXPECT_EQ(gmax->R2L_GetFloat(0, 1), maximum);
        EXPECT_EQ(gmax->R2L_GetFloat(0, 0), float(index));
        EXPECT_EQ(gmax->R2L_GetInt(0, 1), int(maximum));
        EXPECT_EQ(maxSink->m_ids.back(), id);
        Trigger(glog, 0);
        Trigger(norm, 0);
        Trigger(sort, 0);
        Trigger(sum, 0);
        const std::vector<float> gotLog = Values(glog->R2L_GetGraph(0, 0));
        ASSERT_EQ(gotLog.size(), logs.size());
        for (size_t i = 0; i < logs.size(); ++i) {
            if (std::isnan(logs[i]))
                EXPECT_TRUE(std::isnan(gotLog[i])) << i;
            else
                EXPECT_NEAR(gotLog[i], logs[i], 1e-5 * std::max(1.0f, std::fabs(logs[i]))) << i;
        }
        EXPECT_EQ(Values(norm->R2L_GetGraph(0, 0)), norms);
        EXPECT_EQ(Values(sort->R2L_GetGraph(0, 0)), sorted);
        ASSERT_EQ(sums.size(), 1u);
        EXPECT_EQ(sum->R2L_GetFloat(0, 0), sums[0]);
    }
    // The figures named for these graphs, beside the model.
    sources[2]->SetGraph({2, 4, 6});
    Trigger(norm, 0);
    EXPECT_EQ(Values(norm->R2L_GetGraph(0, 0)), (std::vector<float>{0, 0.5f, 1}));
    sources[2]->SetGraph({2, 3000000});
    Trigger(norm, 0);
    EXPECT_EQ(Values(norm->R2L_GetGraph(0, 0)), (std::vector<float>{0, 1}));
    sources[2]->SetGraph({4, 4});
    Trigger(norm, 0);
    EXPECT_EQ(Values(norm->R2L_GetGraph(0, 0)), (std::vector<float>{0, 0}));

    // Without a graph: Max and Log keep what they had and send nothing; Sum passes the trigger
    // on with its old sum.
    modeltest::CRecorder* sumSink = Sink(sum, 0);
    const float oldSum = sum->R2L_GetFloat(0, 0);
    for (CValueSource* s : sources)
        s->m_hasGraph = false;
    const size_t maxTriggers = maxSink->m_ids.size();
    Trigger(gmax, 0);
    Trigger(sum, 0);
    EXPECT_EQ(maxSink->m_ids.size(), maxTriggers);
    EXPECT_EQ(sumSink->m_ids.size(), 1u);
    EXPECT_EQ(sum->R2L_GetFloat(0, 0), oldSum);
}

TEST_F(GraphComponentsTest, SectionCreateToFloatAndPointArray)
{
    auto* section = Make<CInstGraphSection>(TypeId::GraphSection);
    ASSERT_NE(section, nullptr);
    CValueSource* in = Source(section, 0);
    CValueSource* n = Source(section, 1, kInt);
    CValueSource* first = Source(section, 2, kInt);
    std::vector<float> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(float(i) + 0.5f);
    in->SetGraph(ten);
    n->m_int = 4;
    Trigger(section, 1);
    first->m_int = 8;
    Trigger(section, 2);
    EXPECT_EQ(Values(section->R2L_GetGraph(0, 0)), (std::vector<float>{8.5f, 9.5f, 0, 0}));
    // A negative First copies only indexes that exist.
    first->m_int = -2;
    Trigger(section, 2);
    EXPECT_EQ(Values(section->R2L_GetGraph(0, 0)), (std::vector<float>{0, 0, 0.5f, 1.5f}));
    first->m_int = -1000;
    Trigger(section, 2);
    EXPECT_EQ(Values(section->R2L_GetGraph(0, 0)), (std::vector<float>{0, 0, 0, 0}));
    n->m_int = -5;
    first->m_int = 3;
    Trigger(section, 1);
    Trigger(section, 2);
    EXPECT_EQ(Values(section->R2L_GetGraph(0, 0)), (std::vector<float>{3.5f}));

    // Graph Create: the default ramp, the refused size, a set that changes nothing.
    auto* create = Make<CInstGraphCreate>(TypeId::GraphCreate);
    ASSERT_NE(create, nullptr);
    std::vector<float> ramp;
    for (int i = 0; i < 16; ++i)
        ramp.push_back(i * 0.0625f);
    EXPECT_EQ(Values(create->R2L_GetGraph(0, 0)), ramp);
    CValueSource* cn = Source(create, 0, kInt);
    CValueSource* ci = Source(create, 1, kInt);
    CValueSource* cv = Source(create, 2, kFloat);
    modeltest::CRecorder* createSink = Sink(create, 0);
    cn->m_int = 100000;
    Trigger(create, 0);
    EXPECT_EQ(create->R2L_GetGraph(0, 0)->m_nCount, 16);
    EXPECT_TRUE(createSink->m_ids.empty());
    ci->m_int = 3;
    cv->m_float = 0.1875f;  // what index 3 holds
    Trigger(create, 3);
    EXPECT_TRUE(createSink->m_ids.empty());
    cv->m_float = -4;
    Trigger(create, 3);
    EXPECT_EQ(createSink->m_ids.size(), 1u);
    cn->m_int = 5;
    Trigger(create, 0);
    EXPECT_EQ(Values(create->R2L_GetGraph(0, 0)), (std::vector<float>{0, 0.0625f, 0.125f, -4, 0.25f}));
    EXPECT_EQ(createSink->m_ids.size(), 2u);

    // Its record against Python struct, both ways, and a damaged count refused.
    const std::vector<BYTE> record = modeltest::Store([&](CArchive& ar) { create->SaveBinData(ar); });
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("r"), record);
    EXPECT_EQ(zvtest::RunPython("import struct,sys\nb=open(sys.argv[1],'rb').read()\nn,=struct.unpack_from('<i',b)\n"
                                "assert len(b)==4+4*n\nprint(n, *struct.unpack_from('<%df'%n,b,4))\n",
                                {dir.File("r")}),
              "5 0.0 0.0625 0.125 -4.0 0.25\n");
    const std::vector<BYTE> made = modeltest::FromHex(zvtest::RunPython(
        "import struct\nprint(struct.pack('<i3f', 3, 1.5, -2.0, 7.25).hex())\n"));
    auto* loaded = Make<CInstGraphCreate>(TypeId::GraphCreate);
    EXPECT_EQ(modeltest::Load(made, [&](CArchive& ar) { loaded->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(Values(loaded->R2L_GetGraph(0, 0)), (std::vector<float>{1.5f, -2, 7.25f}));
    std::vector<BYTE> damaged = made;
    damaged[0] = 0xff;
    damaged[3] = 0x7f;
    EXPECT_THROW(modeltest::Load(damaged, [&](CArchive& ar) { loaded->LoadBinData(ar, 0); }), CArchiveException);
    EXPECT_EQ(Values(loaded->R2L_GetGraph(0, 0)), (std::vector<float>{1.5f, -2, 7.25f}));

    // Graph to Float: only a changed value is sent.
    auto* toFloat = Make<CInstGraphToFloat>(TypeId::GraphToFloat);
    CValueSource* g = Source(toFloat, 0);
    CValueSource* gi = Source(toFloat, 1, kInt);
    modeltest::CRecorder* floatSink = Sink(toFloat, 0);
    g->SetGraph({1, 2, 2, 3});
    gi->m_int = 1;
    Trigger(toFloat, 1);
    EXPECT_EQ(toFloat->R2L_GetFloat(0, 0), 2.0f);
    gi->m_int = 2;
    Trigger(toFloat, 1);
    gi->m_int = 4;
    Trigger(toFloat, 1);
    EXPECT_EQ(floatSink->m_ids.size(), 1u);

    // Graph To Point Array: the shorter count; no trigger on a link.
    auto* points = Make<CInstGraphToPointArray>(TypeId::GraphToPointArray);
    EXPECT_FALSE(points->TriggerOnLink(0));
    CValueSource* x = Source(points, 0);
    CValueSource* y = Source(points, 1);
    EXPECT_EQ(points->R2L_GetPointArray(engine.NewCallId(), 0), nullptr);
    x->SetGraph({1, 2, 3, 4, 5});
    y->SetGraph({10, 20, 30});
    CHeapCellArray* a = points->R2L_GetPointArray(engine.NewCallId(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetCount(), 3);
    EXPECT_EQ(std::vector<float>(a->GetCells(), a->GetCells() + 6), (std::vector<float>{1, 10, 2, 20, 3, 30}));
    y->m_hasGraph = false;
    EXPECT_EQ(points->R2L_GetPointArray(engine.NewCallId(), 0), a);
}

// A section longer than the array bound is refused, on a trigger on N as in Evaluate: N stays
// as it was and nothing is sent; the next update makes the section of the old N. A negative N
// is 1. Without the bound 2000000000 makes an 8 GB graph for everything downstream to read.
TEST_F(GraphComponentsTest, ASectionPastTheArrayBoundIsRefused)
{
    auto* section = Make<CInstGraphSection>(TypeId::GraphSection);
    ASSERT_NE(section, nullptr);
    CValueSource* in = Source(section, 0);
    CValueSource* n = Source(section, 1, kInt);
    Source(section, 2, kInt);
    in->SetGraph({0.5f, 1.5f, 2.5f});
    modeltest::CRecorder* sink = Sink(section, 0);
    auto count = [&] {
        const CValueArray* graph = section->R2L_GetGraph(0, 0);
        return graph ? graph->m_nCount : 0;
    };
    struct Case {
        int n;
        int count;  // the section's length after it, 0: refused, the length before stays
    };
    const Case cases[] = {{4, 4}, {kMaxArrayElements + 1, 0}, {2000000000, 0}, {kMaxArrayElements, kMaxArrayElements},
                          {2000000000, 0}, {-5, 1}, {-2000000000, 1}, {2, 2}};
    int before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        n->m_int = c.n;
        sink->m_ids.clear();
        Trigger(section, 1);
        const int expected = c.count > 0 ? c.count : before;
        EXPECT_EQ(count(), expected);
        EXPECT_EQ(sink->m_ids.size(), c.count > 0 ? 1u : 0u);
        Trigger(section, 0);
        EXPECT_EQ(count(), expected);
        before = expected;
    }
    EXPECT_EQ(Values(section->R2L_GetGraph(0, 0)), (std::vector<float>{0.5f, 1.5f}));
    n->m_int = 2000000000;
    section->Evaluate();
    Trigger(section, 0);
    EXPECT_EQ(count(), 2);
}

TEST_F(GraphComponentsTest, FloatArrayContainer)
{
    auto* fa = Make<CInstFloatContainer>(TypeId::FloatContainer);
    ASSERT_NE(fa, nullptr);
    CValueSource* size = Source(fa, 0, kInt);
    CValueSource* index = Source(fa, 1, kInt);
    CValueSource* value = Source(fa, 2, kFloat);
    modeltest::CRecorder* sink = Sink(fa, 0);
    // Value before any Size does nothing.
    value->m_float = 3;
    Trigger(fa, 2);
    EXPECT_TRUE(sink->m_ids.empty());
    size->m_int = 2;
    Trigger(fa, 0);
    index->m_int = 1;
    Trigger(fa, 1);
    const int id = engine.NewCallId();
    fa->L2R_TriggerId(id, 2);
    EXPECT_EQ(fa->R2L_GetFloat(0, 0), 3.0f);
    // The same call id again on any input is ignored.
    value->m_float = 9;
    fa->L2R_TriggerId(id, 2);
    fa->L2R_TriggerId(id, 1);
    EXPECT_EQ(fa->R2L_GetFloat(0, 0), 3.0f);
    EXPECT_EQ(sink->m_ids, (std::vector<int>{sink->m_ids[0], id}));
    // Growing keeps the values and zeroes the new cells.
    size->m_int = 4;
    Trigger(fa, 0);
    index->m_int = 3;
    Trigger(fa, 1);
    EXPECT_EQ(fa->R2L_GetFloat(0, 0), 0.0f);

    const std::vector<BYTE> record = modeltest::Store([&](CArchive& ar) { fa->SaveBinData(ar); });
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("r"), record);
    EXPECT_EQ(zvtest::RunPython("import struct,sys\nb=open(sys.argv[1],'rb').read()\nn,=struct.unpack_from('<i',b)\n"
                                "assert len(b)==4+4*n\nprint(n, *struct.unpack_from('<%df'%n,b,4))\n",
                                {dir.File("r")}),
              "4 0.0 3.0 0.0 0.0\n");
    size->m_int = 0;
    Trigger(fa, 0);
    EXPECT_EQ(modeltest::Store([&](CArchive& ar) { fa->SaveBinData(ar); }), (std::vector<BYTE>{0, 0, 0, 0}));
    auto* loaded = Make<CInstFloatContainer>(TypeId::FloatContainer);
    EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) { loaded->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(loaded->GetCount(), 4);
    std::vector<BYTE> damaged = record;
    damaged[2] = 0x10;
    EXPECT_THROW(modeltest::Load(damaged, [&](CArchive& ar) { loaded->LoadBinData(ar, 0); }), CArchiveException);
    EXPECT_EQ(loaded->GetCount(), 4);
}

// Evaluate (as a load ends) reads the index, clamped at 0, and sends the indexed cell's value
// with a call id drawn for it; outside an engine it does nothing, and an index past the cells
// sends nothing.
TEST_F(GraphComponentsTest, FloatArrayEvaluateSendsTheIndexedCellOnlyInAnEngine)
{
    const std::vector<BYTE> record = modeltest::Store([](CArchive& ar) { ar << 2 << 5.0f << 6.0f; });
    CInstFloatContainer lone(nullptr, nullptr, GetSymbol(TypeId::FloatContainer), 0, 0);
    modeltest::Load(record, [&](CArchive& ar) { lone.LoadBinData(ar, 0); });
    lone.Evaluate();
    EXPECT_EQ(lone.R2L_GetFloat(0, 0), 0.0f) << "no engine: the cell is not read";

    auto* fa = Make<CInstFloatContainer>(TypeId::FloatContainer);
    ASSERT_NE(fa, nullptr);
    modeltest::Load(record, [&](CArchive& ar) { fa->LoadBinData(ar, 0); });
    CValueSource* index = Source(fa, 1, kInt);
    modeltest::CRecorder* sink = Sink(fa, 0);
    struct Case {
        int index;
        float value;  // answered afterwards
        bool sends;
    };
    const Case cases[] = {{1, 6.0f, true}, {-3, 5.0f, true}, {2, 5.0f, false}, {1, 6.0f, true}, {1, 6.0f, true}};
    int lastId = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        index->m_int = c.index;
        sink->m_ids.clear();
        const int before = engine.m_callId.load();
        fa->Evaluate();
        EXPECT_EQ(fa->R2L_GetFloat(0, 0), c.value);
        ASSERT_EQ(sink->m_ids.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_GE(sink->m_ids[0], before) << "a call id of its own";
            EXPECT_NE(sink->m_ids[0], lastId);
            lastId = sink->m_ids[0];
        }
    }
}

// All-equal values have no range to scale by: each becomes 0, never NaN, which would break every
// display the graph feeds.
TEST_F(GraphComponentsTest, NormOfEqualValuesGivesZeros)
{
    auto* norm = Make<CInstNorm>(TypeId::Norm);
    ASSERT_NE(norm, nullptr);
    CValueSource* source = Source(norm, 0);
    const std::vector<std::vector<float>> graphs = {{7, 7, 7}, {-2.5f}, {0, 0}, {-1e6f, -1e6f, -1e6f}};
    for (const std::vector<float>& g : graphs) {
        SCOPED_TRACE(testing::Message() << g.size() << " times " << g[0]);
        source->SetGraph(g);
        Trigger(norm, 0);
        EXPECT_EQ(Values(norm->R2L_GetGraph(0, 0)), std::vector<float>(g.size(), 0.0f));
    }
}

namespace {

// argv: per case a0 a1 a2 b0 b1 b2 start end n sr logF (one run for every case: scipy takes
// longer to load than to answer); prints |H|^2 and atan2(Re H, -Im H) per point, case after case.
const char* kFreqzModel = R"(
import sys, numpy as np
from scipy.signal import freqz
args = sys.argv[1:]
for c in range(0, len(args), 11):
    a0, a1, a2, b0, b1, b2, start, end = map(float, args[c:c + 8])
    n = int(args[c + 8]); sr = float(args[c + 9]); logf = args[c + 10] == '1'
    i = np.arange(n)
    f = 10 ** (np.log10(start) + i * (np.log10(end) - np.log10(start)) / n) if logf else start + i * (end - start) / n
    w, h = freqz(b=[a0, a1, a2], a=[b0, b1, b2], worN=f, fs=sr)
    for v in h:
        print(repr(float(abs(v) ** 2)), repr(float(np.arctan2(v.real, -v.imag))))
)";

}  // namespace

TEST_F(GraphComponentsTest, BiquadResponsesMatchScipyFreqz)
{
    if (!zvtest::HavePythonModule("scipy"))
        GTEST_SKIP() << "scipy missing";
    auto* mag = Make<CInstBiquadFrequencyResponse>(TypeId::BiquadFrequencyResponse);
    auto* phase = Make<CInstBiquadPhaseResponse>(TypeId::BiquadPhaseResponse);
    ASSERT_TRUE(mag && phase);
    EXPECT_FALSE(mag->TriggerOnLink(0));
    std::vector<CValueSource*> ms, ps;
    for (int k = 0; k < 12; ++k)
        ms.push_back(Source(mag, k, k == 8 ? kInt : k >= 10 ? kBool : kFloat));
    for (int k = 0; k < 11; ++k)
        ps.push_back(Source(phase, k, k == 8 ? kInt : k >= 10 ? kBool : kFloat));
    struct Case {
        float c[6];
        float start, end;
        int n;
        float sr;
        bool logF;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, 0, 1000, 4, 48000, false},
        {{1, 0, 0, 1, 0, 0}, 10, 1000, 2, 48000, true},
        {{0.2f, 0.4f, 0.2f, 1, -0.6f, 0.25f}, 0, 20000, 16, 44100, false},
        {{0.9f, -1.2f, 0.5f, 1, -1.1f, 0.4f}, 20, 20000, 12, 48000, true},
    };
    std::vector<std::string> args;
    for (const Case& c : cases) {
        for (float v : c.c)
            args.push_back(FormatString("%.9g", double(v)).str());
        args.push_back(FormatString("%.9g", double(c.start)).str());
        args.push_back(FormatString("%.9g", double(c.end)).str());
        args.push_back(std::to_string(c.n));
        args.push_back(FormatString("%.9g", double(c.sr)).str());
        args.push_back(c.logF ? "1" : "0");
    }
    std::istringstream model(zvtest::RunPython(kFreqzModel, args));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " logF " << c.logF << " a1 " << c.c[1]);
        for (int k = 0; k < 6; ++k)
            ms[k]->m_float = ps[k]->m_float = c.c[k];
        ms[6]->m_float = ps[6]->m_float = c.start;
        ms[7]->m_float = ps[7]->m_float = c.end;
        ms[8]->m_int = ps[8]->m_int = c.n;
        ms[9]->m_float = ps[9]->m_float = c.sr;
        ms[11]->m_bool = ps[10]->m_bool = c.logF;
        std::vector<double> power, angle;
        double p, a;
        while (power.size() < size_t(c.n) && model >> p >> a) {
            power.push_back(p);
            angle.push_back(a);
        }
        ASSERT_EQ(power.size(), size_t(c.n));
        for (bool logA : {false, true}) {
            ms[10]->m_bool = logA;
            Trigger(mag, 0);
            const std::vector<float>* m = mag->R2L_GetFloatArray(engine.NewCallId(), 0);
            ASSERT_EQ(m->size(), size_t(c.n));
            for (int i = 0; i < c.n; ++i) {
                const double want = logA ? 10 * std::log10(power[i]) : power[i];
                EXPECT_NEAR((*m)[i], want, 1e-5 * std::max(1.0, std::fabs(want))) << i;
            }
        }
        Trigger(phase, 0);
        const std::vector<float>* ph = phase->R2L_GetFloatArray(engine.NewCallId(), 0);
        ASSERT_EQ(ph->size(), size_t(c.n));
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR((*ph)[i], angle[i], 1e-5) << i;
        if (c.c[1] == 0) {
            for (float v : *ph)
                EXPECT_FLOAT_EQ(v, float(M_PI / 2));
        }
    }
    // n <= 0 empties the array; a repeated call id does not recompute.
    ms[8]->m_int = 0;
    const int id = engine.NewCallId();
    mag->L2R_TriggerId(id, 8);
    EXPECT_TRUE(mag->R2L_GetFloatArray(engine.NewCallId(), 0)->empty());
    const int computed = mag->GetComputations();
    mag->L2R_TriggerId(id, 3);
    mag->R2L_GetFloatArray(id, 0);
    EXPECT_EQ(mag->GetComputations(), computed);
}

namespace {

// Runs the GUI thread's posted work until the FFT has delivered everything it computed.
void Settle(CInstFFT* fft)
{
    for (int round = 0; fft->IsComputing() && round < 600000; ++round) {
        RunPostedWork();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    RunPostedWork();
}

}  // namespace

TEST_F(GraphComponentsTest, FFTComputesOnItsWorkerAndDeliversOnTheGuiThread)
{
    auto* fft = Make<CInstFFT>(TypeId::FFT);
    ASSERT_NE(fft, nullptr);
    CValueSource* in = Source(fft, 0);
    modeltest::CRecorder* magSink = Sink(fft, 0);
    modeltest::CRecorder* phaseSink = Sink(fft, 1);
    struct Case {
        int count, used;
    };
    for (const Case c : {Case{1000, 512}, Case{20000, 16384}, Case{1, 1}, Case{3, 2}}) {
        SCOPED_TRACE(c.count);
        std::vector<float> values(c.count);
        for (int i = 0; i < c.count; ++i)
            values[i] = std::sin(0.37f * i) - 0.25f;
        in->SetGraph(values);
        Trigger(fft, 0);
        Settle(fft);
        const CValueArray* mag = fft->R2L_GetGraph(0, 0);
        const CValueArray* ph = fft->R2L_GetGraph(0, 1);
        ASSERT_TRUE(mag && ph);
        ASSERT_EQ(mag->m_nCount, c.used);
        ASSERT_EQ(ph->m_nCount, c.used);
        std::vector<float> expectM(values.begin(), values.begin() + c.used), expectP(c.used);
        ASSERT_TRUE(MagnitudeAndPhase(expectM.data(), expectP.data(), c.used));
        EXPECT_EQ(Values(mag), expectM);
        EXPECT_EQ(Values(ph), expectP);
    }
    EXPECT_EQ(magSink->m_ids.size(), 4u);
    EXPECT_EQ(phaseSink->m_ids.size(), 4u);

    in->SetGraph({-2.5f});
    Trigger(fft, 0);
    Settle(fft);
    EXPECT_EQ(Values(fft->R2L_GetGraph(0, 0)), std::vector<float>{2.5f});
    EXPECT_EQ(Values(fft->R2L_GetGraph(0, 1)), std::vector<float>{0.0f});
    in->SetGraph(std::vector<float>(8, 0.75f));
    Trigger(fft, 0);
    Settle(fft);
    const std::vector<float> constant = Values(fft->R2L_GetGraph(0, 0));
    ASSERT_EQ(constant.size(), 8u);
    EXPECT_FLOAT_EQ(constant[0], 6.0f);
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(constant[k], 0.0f, 1e-6) << k;

    // An empty graph or none leaves the graphs and sends nothing.
    const size_t sent = magSink->m_ids.size();
    in->m_graph.Free();
    Trigger(fft, 0);
    in->m_hasGraph = false;
    Trigger(fft, 0);
    Settle(fft);
    EXPECT_EQ(magSink->m_ids.size(), sent);
    EXPECT_EQ(Values(fft->R2L_GetGraph(0, 0)), constant);

    // Triggers in a tight loop while this thread reads the graphs: every graph read is whole,
    // and the last request's result is what stays.
    std::vector<float> big(4096);
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 4096; ++i)
            big[i] = float((i * (round + 1)) % 17);
        in->SetGraph(big);
        Trigger(fft, 0);
        if (round % 7 == 0)
            RunPostedWork();
        const CValueArray* mag = fft->R2L_GetGraph(0, 0);
        float sum = 0;
        for (int i = 0; i < mag->m_nCount; ++i)
            sum += mag->m_pCells[i];
        EXPECT_GE(sum, 0.0f);
    }
    Settle(fft);
    std::vector<float> expectM = big, expectP(4096);
    ASSERT_TRUE(MagnitudeAndPhase(expectM.data(), expectP.data(), 4096));
    EXPECT_EQ(Values(fft->R2L_GetGraph(0, 0)), expectM);

    // A component deleted with a computation under way: its worker has ended when the deletion
    // returns (it posts nothing later, which a program ending then would not survive), and what
    // it posted before is delivered to nobody.
    auto* doomed = Make<CInstFFT>(TypeId::FFT);
    CValueSource* din = Source(doomed, 0);
    din->SetGraph(std::vector<float>(16384, 1.0f));
    Trigger(doomed, 0);
    Root()->GetSchematic()->RemoveComponent(doomed);
    delete doomed;
    RunPostedWork();
    int postedLater = 0;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        postedLater += RunPostedWork();
    }
    EXPECT_EQ(postedLater, 0);
}
