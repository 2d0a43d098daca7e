// "Add", "Multiply", "Divide" and "Modulus" made by the factory and linked as an edit links
// (both ends told): answers by the reader's type against numpy float32 and C's truncating int32
// division, the kept arrays of a Graph or FloatArray input, which triggers go on, the pins'
// types following the links, and the types given back by Evaluate after a document is read.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "components/data/maths/PolymorphicMaths.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "tests/components/data/ValueOpTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// The reader's inputs, one of each type a reader of these components may have.
enum : int { kGraphIn, kArrayIn, kFloatIn, kIntIn, kStringIn, kBooleanIn };

// Answers a Graph (output 0) and a FloatArray (output 1) of the values the test sets, or null
// while answers is false; counts the requests.
class CArraySource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void Set(const std::vector<float>& v)
    {
        values = v;
        graph.AllocZeroed(int(v.size()));
        if (!v.empty())
            std::memcpy(graph.m_pCells, v.data(), v.size() * sizeof(float));
    }
    CValueArray* R2L_GetGraph(int, short) override
    {
        ++requests;
        return answers ? &graph : nullptr;
    }
    std::vector<float>* R2L_GetFloatArray(int, short) override
    {
        ++requests;
        return answers ? &values : nullptr;
    }

    CValueArray graph;
    std::vector<float> values;
    bool answers = true;
    int requests = 0;
};

uint32_t PolyBits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

std::string PolyHex(float v)
{
    std::ostringstream s;
    s << std::hexfloat << double(v);
    return s.str();
}

std::vector<float> Cells(const CValueArray* a)
{
    return a ? std::vector<float>(a->m_pCells, a->m_pCells + a->m_nCount) : std::vector<float>{};
}

// Equal bit for bit, any NaN matching any NaN.
void ExpectSameFloats(const std::vector<float>& got, const std::vector<float>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        if (std::isnan(want[k]))
            EXPECT_TRUE(std::isnan(got[k])) << "cell " << k << ": " << got[k];
        else
            EXPECT_EQ(PolyBits(got[k]), PolyBits(want[k])) << "cell " << k << ": " << got[k] << " want " << want[k];
    }
}

}  // namespace

class PolymorphicMathsTest : public ValueOpFixture {
protected:
    PolymorphicMathsTest()
        : arraySymbol(MakeSymbol(963, {}, {{CT_GRAPH, 4, 1}, {CT_FLOATARRAY, 4, 2}})),
          readerSymbol(MakeSymbol(964,
                                  {{CT_GRAPH, 0, 1},
                                   {CT_FLOATARRAY, 0, 2},
                                   {CT_FLOAT, 0, 3},
                                   {CT_INT, 0, 4},
                                   {CT_STRING, 0, 5},
                                   {CT_BOOLEAN, 0, 6}},
                                  {}))
    {
    }

    // Output k of a to input m of b, then both ends told, start first, as an edit does.
    CLink* Link(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = Connect(a, k, b, m);
        link->GetStart()->NotifyLinksChanged();
        link->GetEnd()->NotifyLinksChanged();
        return link;
    }
    // Taken out as an edit takes it out (both ends told), and deleted.
    static void Unlink(CLink* link)
    {
        link->Detach(true);
        delete link;
    }

    // A value source linked from its output of the type (CT_FLOAT or CT_INT) to input k of c.
    CValueSource* LinkedSource(CInstCustom* c, int k, int type)
    {
        auto* s = new CValueSource(&engine, module, anySymbol.get(), &requestLog, "");
        Schematic().AddComponent(s);
        Link(s, type == CT_FLOAT ? 0 : 1, c, k);
        return s;
    }
    CValueSource* Value(CInstCustom* c, int k, float value)
    {
        CValueSource* s = LinkedSource(c, k, CT_FLOAT);
        s->m_float = value;
        return s;
    }
    CValueSource* Value(CInstCustom* c, int k, int value)
    {
        CValueSource* s = LinkedSource(c, k, CT_INT);
        s->m_int = value;
        return s;
    }

    // An array source linked from its Graph (pin 0) or FloatArray (pin 1) output to input k.
    CArraySource* Array(CInstCustom* c, int k, int pin, const std::vector<float>& values)
    {
        auto* s = new CArraySource(&engine, module, arraySymbol.get(), 0, 0);
        s->Set(values);
        Schematic().AddComponent(s);
        Link(s, pin, c, k);
        return s;
    }

    // A reader whose inputs, in the order given, are linked from output 0 of c; the output
    // takes the type of the first.
    CRecorder* Reader(CInstCustom* c, std::initializer_list<int> inputs)
    {
        auto* r = new CRecorder(&engine, module, readerSymbol.get(), 0, 0);
        Schematic().AddComponent(r);
        for (int k : inputs)
            Link(c, 0, r, k);
        return r;
    }

    // The triggers the reader logged from now on.
    static void ClearLog(CRecorder* r)
    {
        r->m_log.clear();
        r->m_ids.clear();
    }

    std::unique_ptr<CSymbol> arraySymbol;
    std::unique_ptr<CSymbol> readerSymbol;
};

// ----- "Multiply" -----

// A Graph times a Float, kept at a trigger and answered to Graph readers; cells against numpy
// float32, with overflow, NaN, signed zeros and subnormals among them. Floats 3 and 4 read by a
// Float input give 12; unlinking input 0 makes it Template again and no array is answered.
TEST_F(PolymorphicMathsTest, MultiplyScalesAGraphByAFloat)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    const std::vector<float> cells = {1.5f, -2.25f, 0.1f, 3.0e38f, -0.0f, 1.0e-45f, kNaN, -kInf, 16777217.0f};
    std::ostringstream script;
    script << "import numpy as np, struct, warnings\nwarnings.simplefilter('ignore')\n"
              "a = np.array([";
    for (float v : cells)
        script << "float.fromhex('" << PolyHex(v) << "'),";
    script << "], dtype=np.float32)\n"
              "for r in (np.float32(2) * a):\n"
              "    print(struct.unpack('<I', r.tobytes())[0])\n";
    std::istringstream oracle(zvtest::RunPython(script.str()));
    std::vector<float> want;
    for (uint32_t bits; oracle >> bits;) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        want.push_back(v);
    }

    auto* mul = Make<CInstTypedMaths>(TypeId::Multiply);
    ASSERT_NE(mul, nullptr);
    EXPECT_EQ(std::string(mul->GetName()), "Multiply");
    CArraySource* graph = Array(mul, 0, 0, cells);
    CLink* graphLink = graph->GetOutput(0)->GetLink(0);
    Value(mul, 1, 2.0f);
    CRecorder* reader = Reader(mul, {kGraphIn});
    EXPECT_EQ(mul->GetInput(0)->GetTypeId(), CT_GRAPH);
    EXPECT_EQ(mul->GetInput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(mul->GetOutput(0)->GetTypeId(), CT_GRAPH);

    ClearLog(reader);
    const int id = NewRequestId();
    graph->GetOutput(0)->SendTrigger(id);
    EXPECT_EQ(reader->m_ids, std::vector<int>{id});
    ExpectSameFloats(Cells(reader->GetInput(kGraphIn)->R2L_GetGraph(NewRequestId())), want);

    // Floats 3 and 4, the output read through a Float input.
    auto* small = Make<CInstTypedMaths>(TypeId::Multiply);
    Value(small, 0, 3.0f);
    Value(small, 1, 4.0f);
    CRecorder* floatReader = Reader(small, {kFloatIn});
    EXPECT_EQ(small->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(floatReader->GetInput(kFloatIn)->GetFloat(NewRequestId()), 12.0f);

    // Unlinked, input 0 is Template: a trigger passes, no array is computed or answered.
    Unlink(graphLink);
    EXPECT_EQ(mul->GetInput(0)->GetTypeId(), CT_TEMPLATE);
    graph->requests = 0;
    ClearLog(reader);
    const int next = NewRequestId();
    mul->L2R_TriggerId(next, 1);
    EXPECT_EQ(reader->m_ids, std::vector<int>{next});
    EXPECT_EQ(graph->requests, 0);
    EXPECT_EQ(reader->GetInput(kGraphIn)->R2L_GetGraph(NewRequestId()), nullptr);

    // Linked again from an output that has no type of its own ("Add"'s Template), input 0
    // counts as Template as well.
    auto* add = Make<CInstCustom>(TypeId::Add);
    Link(add, 0, mul, 0);
    EXPECT_EQ(mul->GetInput(0)->GetTypeId(), CT_TEMPLATE);
}

// ----- answers by the reader's type -----

// Every operation in every form over a table of operand pairs against numpy: the Float forms
// (output read by a Float input) in float32, the Int forms (output read by an Int input) in
// int32, products wrapped, quotients and remainders with C's truncating division, fed by Int
// sources and by Float sources, which the Int reader truncates with saturation (3e9 reads
// 2147483647, NaN reads 0). "Modulus" as a Float takes the remainder of the whole operands. A
// divisor of 0 answers -1 in the Int forms and in "Modulus" as a Float, 1 / 0 infinity and
// 0 / 0 NaN in "Divide" as a Float; -2147483648 by -1 answers -2147483648 and 0, in this
// process, without the processor's division fault.
TEST_F(PolymorphicMathsTest, AnswersMatchNumpyByTheReadersType)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    const std::vector<std::pair<float, float>> floatPairs = {
        {7.0f, 2.0f},  {-7.0f, 2.0f},   {7.5f, -2.0f},  {1.0f, 0.0f},     {-1.0f, 0.0f},   {0.0f, 0.0f},
        {0.1f, 3.0f},  {3.0e9f, 7.0f},  {-3.0e9f, 7.0f}, {7.0f, 3.0e9f},  {kNaN, 2.0f},    {5.0f, kNaN},
        {kInf, 3.0f},  {5.0f, 0.5f},    {5.0f, -0.75f}, {2.0e38f, 1.0e-3f}, {-2147483648.0f, -1.0f},
        {2.5f, 2.5f},  {46341.5f, 46341.9f},
    };
    const std::vector<std::pair<int, int>> intPairs = {
        {7, 0},  {0, 0}, {7, 2}, {-7, 2}, {7, -2}, {-7, -2}, {INT_MIN, -1}, {INT_MIN, 1},
        {INT_MAX, -1}, {INT_MIN, INT_MAX}, {1000000007, 46341}, {-5, 7}, {65536, 65536},
    };

    // Each form: the operation, the reader's input and the sources' type; the oracle's
    // expression of its answer over a and b (the operands as the sources hold them).
    struct SForm {
        int typeId;
        int reader;  // kFloatIn or kIntIn
        int sourceType;
        const char* python;
        CInstCustom* c = nullptr;
        CRecorder* r = nullptr;
        CValueSource* in0 = nullptr;
        CValueSource* in1 = nullptr;
    };
    SForm forms[] = {
        {TypeId::Multiply, kFloatIn, CT_FLOAT, "bits(np.float32(a) * np.float32(b))"},
        {TypeId::Divide, kFloatIn, CT_FLOAT, "bits(np.float32(a) / np.float32(b))"},
        {TypeId::Modulus, kFloatIn, CT_FLOAT, "bits(np.float32(crem(whole(a), whole(b))))"},
        {TypeId::Multiply, kIntIn, CT_FLOAT, "wrap(whole(a) * whole(b))"},
        {TypeId::Divide, kIntIn, CT_FLOAT, "cdiv(whole(a), whole(b))"},
        {TypeId::Modulus, kIntIn, CT_FLOAT, "crem(whole(a), whole(b))"},
        {TypeId::Multiply, kIntIn, CT_INT, "wrap(a * b)"},
        {TypeId::Divide, kIntIn, CT_INT, "cdiv(a, b)"},
        {TypeId::Modulus, kIntIn, CT_INT, "crem(a, b)"},
    };

    // In the oracle: whole() as the Int reader and "Modulus" take it (toward zero, saturating,
    // NaN 0); C's quotient and remainder with -1 for a divisor of 0, wrapped to 32 bits; the
    // Float forms' answers as the bits of a float32 added to 0, as the reader's input sums its
    // links from 0 (so -0 reads +0).
    std::ostringstream script;
    script << "import math, numpy as np, struct, warnings\nwarnings.simplefilter('ignore')\n"
              "def whole(x):\n"
              "    if math.isnan(x): return 0\n"
              "    if math.isinf(x): return 2**31 - 1 if x > 0 else -2**31\n"
              "    return max(-2**31, min(2**31 - 1, math.trunc(x)))\n"
              "def wrap(x): return (x + 2**31) % 2**32 - 2**31\n"
              "def tdiv(a, b):\n"
              "    q = abs(a) // abs(b)\n"
              "    return q if (a < 0) == (b < 0) else -q\n"
              "def cdiv(a, b): return -1 if b == 0 else wrap(tdiv(a, b))\n"
              "def crem(a, b): return -1 if b == 0 else a - b * tdiv(a, b)\n"
              "def bits(v): return struct.unpack('<I', (np.float32(0) + np.float32(v)).tobytes())[0]\n"
              "floatForms = [";
    for (const SForm& f : forms)
        if (f.sourceType == CT_FLOAT)
            script << "lambda a, b: " << f.python << ",";
    script << "]\nintForms = [";
    for (const SForm& f : forms)
        if (f.sourceType == CT_INT)
            script << "lambda a, b: " << f.python << ",";
    script << "]\nfloats = [";
    for (auto [a, b] : floatPairs)
        script << "(float.fromhex('" << PolyHex(a) << "'), float.fromhex('" << PolyHex(b) << "')),";
    script << "]\nints = [";
    for (auto [a, b] : intPairs)
        script << "(" << a << "," << b << "),";
    script << "]\n"
              "for a, b in floats:\n"
              "    print(*[f(a, b) for f in floatForms])\n"
              "for a, b in ints:\n"
              "    print(*[f(a, b) for f in intForms])\n";
    std::istringstream oracle(zvtest::RunPython(script.str()));

    for (SForm& f : forms) {
        f.c = Make<CInstCustom>(f.typeId);
        ASSERT_NE(f.c, nullptr);
        f.in0 = LinkedSource(f.c, 0, f.sourceType);
        f.in1 = LinkedSource(f.c, 1, f.sourceType);
        f.r = Reader(f.c, {f.reader});
        EXPECT_EQ(f.c->GetOutput(0)->GetTypeId(), f.reader == kFloatIn ? CT_FLOAT : CT_INT);
    }
    auto floatAnswer = [&](SForm& f) { return f.r->GetInput(kFloatIn)->GetFloat(NewRequestId()); };
    auto intAnswer = [&](SForm& f) { return f.r->GetInput(kIntIn)->GetInt(NewRequestId()); };
    auto check = [&](SForm& f) {
        SCOPED_TRACE(testing::Message() << "type " << f.typeId << (f.reader == kFloatIn ? " as Float" : " as Int"));
        long long want = 0;
        ASSERT_TRUE(oracle >> want) << "the oracle ended early";
        if (f.reader == kIntIn) {
            EXPECT_EQ(intAnswer(f), want);
            return;
        }
        const uint32_t bits = uint32_t(want);
        float wanted;
        std::memcpy(&wanted, &bits, sizeof wanted);
        const float got = floatAnswer(f);
        if (std::isnan(wanted))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_EQ(PolyBits(got), bits) << got << " want " << wanted;
    };

    for (auto [a, b] : floatPairs) {
        SCOPED_TRACE(testing::Message() << "floats " << a << ", " << b);
        for (SForm& f : forms) {
            if (f.sourceType != CT_FLOAT)
                continue;
            f.in0->m_float = a;
            f.in1->m_float = b;
            check(f);
        }
    }
    for (auto [a, b] : intPairs) {
        SCOPED_TRACE(testing::Message() << "ints " << a << ", " << b);
        for (SForm& f : forms) {
            if (f.sourceType != CT_INT)
                continue;
            f.in0->m_int = a;
            f.in1->m_int = b;
            check(f);
        }
    }
    std::string rest;
    EXPECT_FALSE(oracle >> rest) << "the oracle has more answers than the table";

    // The cases named, as literals besides the oracle.
    SForm& divideFloat = forms[1];
    SForm& modulusFloat = forms[2];
    SForm& divideInt = forms[7];
    SForm& modulusInt = forms[8];
    divideFloat.in0->m_float = 1.0f;
    divideFloat.in1->m_float = 0.0f;
    EXPECT_EQ(floatAnswer(divideFloat), kInf);
    divideFloat.in0->m_float = 0.0f;
    EXPECT_TRUE(std::isnan(floatAnswer(divideFloat)));
    modulusFloat.in0->m_float = 7.0f;
    modulusFloat.in1->m_float = 0.5f;  // whole(0.5) is 0
    EXPECT_EQ(floatAnswer(modulusFloat), -1.0f);
    divideInt.in0->m_int = 7;
    divideInt.in1->m_int = 0;
    EXPECT_EQ(intAnswer(divideInt), -1);
    divideInt.in0->m_int = modulusInt.in0->m_int = INT_MIN;
    divideInt.in1->m_int = modulusInt.in1->m_int = -1;
    EXPECT_EQ(intAnswer(divideInt), INT_MIN);
    EXPECT_EQ(intAnswer(modulusInt), 0);
}

// ----- kept arrays -----

// A FloatArray on input 0 over a Float on input 1, kept at a trigger on input 0 and answered to
// FloatArray readers and to Graph readers alike. Input 0 is read as a FloatArray input reads
// (several links merge element by element), never through the Graph request, which array
// sources do not answer. An empty array keeps no cells for FloatArray readers and one 0 for
// Graph readers (a Graph always holds a cell).
TEST_F(PolymorphicMathsTest, DivideAndModulusKeepArrays)
{
    struct Case {
        const char* what;
        int typeId;
        std::vector<std::vector<float>> arrays;  // FloatArray links into input 0
        float divisor;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"divide", TypeId::Divide, {{1.0f, -2.5f, 7.0f}}, 2.0f, {0.5f, -1.25f, 3.5f}},
        {"modulus of whole cells", TypeId::Modulus, {{1.0f, -2.5f, 7.0f}}, 2.0f, {1.0f, 0.0f, 1.0f}},
        {"modulus, negative", TypeId::Modulus, {{-7.9f, 7.9f, 3.0e9f, kNaN}}, -3.0f, {-1.0f, 1.0f, 1.0f, 0.0f}},
        {"divide by 0", TypeId::Divide, {{1.0f, -1.0f, 0.0f}}, 0.0f, {kInf, -kInf, kNaN}},
        {"modulus by whole 0", TypeId::Modulus, {{1.0f, 5.0f}}, 0.75f, {-1.0f, -1.0f}},
        {"two links merged", TypeId::Divide, {{1.0f, 2.0f, 3.0f}, {10.0f}}, 4.0f, {2.75f, 0.5f, 0.75f}},
        {"empty", TypeId::Divide, {{}}, 2.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* op = Make<CInstTypedMaths>(c.typeId);
        ASSERT_NE(op, nullptr);
        std::vector<CArraySource*> sources;
        for (const auto& a : c.arrays)
            sources.push_back(Array(op, 0, 1, a));
        Value(op, 1, c.divisor);
        CRecorder* reader = Reader(op, {kArrayIn, kGraphIn});
        EXPECT_EQ(op->GetInput(0)->GetTypeId(), CT_FLOATARRAY);
        EXPECT_EQ(op->GetOutput(0)->GetTypeId(), CT_FLOATARRAY);

        sources[0]->GetOutput(1)->SendTrigger(NewRequestId());
        for (CArraySource* s : sources)
            EXPECT_EQ(s->requests, 1);  // read once, through the FloatArray request
        const std::vector<float>* values = reader->GetInput(kArrayIn)->R2L_GetFloatArray(NewRequestId());
        ASSERT_NE(values, nullptr);
        ExpectSameFloats(*values, c.want);
        const std::vector<float> graphWant = c.want.empty() ? std::vector<float>{0.0f} : c.want;
        ExpectSameFloats(Cells(reader->GetInput(kGraphIn)->R2L_GetGraph(NewRequestId())), graphWant);
    }
}

// ----- triggers -----

// "Divide" and "Modulus" pass triggers from input 0 only, and an id first seen on input 1 is
// dropped when it reaches input 0; "Multiply" passes them from both. A repeated id goes on once.
// An input that answers no array leaves the kept array as it was, and the trigger still goes on.
TEST_F(PolymorphicMathsTest, TriggersPassFromInputZeroOnly)
{
    for (int typeId : {TypeId::Divide, TypeId::Modulus, TypeId::Multiply}) {
        SCOPED_TRACE(typeId);
        auto* op = Make<CInstTypedMaths>(typeId);
        CArraySource* array = Array(op, 0, typeId == TypeId::Multiply ? 0 : 1, {4.0f, 6.0f});
        Value(op, 1, 4.0f);
        CRecorder* reader = Reader(op, {kGraphIn});
        ClearLog(reader);

        const int a = NewRequestId(), b = NewRequestId(), c = NewRequestId();
        op->L2R_TriggerId(a, 0);
        op->L2R_TriggerId(a, 0);
        op->L2R_TriggerId(b, 1);
        op->L2R_TriggerId(b, 0);
        op->L2R_TriggerId(c, 0);
        const std::vector<int> passed =
            typeId == TypeId::Multiply ? std::vector<int>{a, b, c} : std::vector<int>{a, c};
        EXPECT_EQ(reader->m_ids, passed);
        const std::vector<float> kept = typeId == TypeId::Multiply ? std::vector<float>{16.0f, 24.0f}
                                        : typeId == TypeId::Divide ? std::vector<float>{1.0f, 1.5f}
                                                              : std::vector<float>{0.0f, 2.0f};
        ExpectSameFloats(Cells(op->R2L_GetGraph(NewRequestId(), 0)), kept);

        // The source answers nothing now: the array stays, the trigger goes on.
        array->answers = false;
        const int d = NewRequestId();
        op->L2R_TriggerId(d, 0);
        EXPECT_EQ(reader->m_ids.back(), d);
        ExpectSameFloats(Cells(op->R2L_GetGraph(NewRequestId(), 0)), kept);
    }
}

// ----- "Add" -----

// Linked between two "Float" components it answers their sum; an Int reader gets the sum
// truncated toward zero, a String reader the empty text; no link changes its pins from Template.
TEST_F(PolymorphicMathsTest, AddSumsFloatsWithTemplatePins)
{
    struct Case {
        const char* a;
        const char* b;
        float sum;
        int truncated;
    };
    const Case cases[] = {
        {"1.5", "2.25", 3.75f, 3},
        {"-1.5", "-1.25", -2.75f, -2},
        {"1.6", "1.6", 3.2f, 3},
        {"0.1", "0.2", 0.1f + 0.2f, 0},
        {"3000000000", "0", 3.0e9f, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        auto* add = Make<CInstCustom>(TypeId::Add);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(std::string(add->GetName()), "Add");
        auto* x = Make<CInstEditBase>(TypeId::Float);
        auto* y = Make<CInstEditBase>(TypeId::Float);
        Type(x, c.a);
        Type(y, c.b);
        Link(x, 0, add, 0);
        Link(y, 0, add, 1);
        auto* sum = Make<CInstEditBase>(TypeId::Float);
        Link(add, 0, sum, 0);
        CRecorder* reader = Reader(add, {kFloatIn, kIntIn, kStringIn});
        add->Evaluate();
        add->SetOutputType(0, CT_FLOAT);

        EXPECT_EQ(sum->GetInput(0)->GetFloat(NewRequestId()), c.sum);
        EXPECT_EQ(reader->GetInput(kFloatIn)->GetFloat(NewRequestId()), c.sum);
        EXPECT_EQ(reader->GetInput(kIntIn)->GetInt(NewRequestId()), c.truncated);
        EXPECT_EQ(std::string(reader->GetInput(kStringIn)->GetString(NewRequestId())), "");
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(add->GetInput(k)->GetTypeId(), CT_TEMPLATE);
            EXPECT_TRUE(add->IsInputTemplate(short(k)));
        }
        EXPECT_EQ(add->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    }
}

// ----- retyping -----

// The Floats 2.5 and 2.5: 6.25 while the output is read by a Float input, 4 (2 x 2) once it is
// linked to an Int input instead. The document keeps no pin type: read back, the pins are
// Template until Evaluate gives them their types from the links again, and the answers are
// the same.
TEST_F(PolymorphicMathsTest, PinTypesFollowTheLinksAndComeBackWithTheDocument)
{
    auto* sub = dynamic_cast<CInstModule*>(module->CreateInst(&engine, module, TypeId::Module, 30, 30));
    ASSERT_NE(sub, nullptr);
    Schematic().AddComponent(sub);
    auto place = [&](CInstModule* m, int typeId) {
        CInstCustom* c = m->CreateInst(&engine, m, typeId, 2, 3);
        m->GetSchematic()->AddComponent(c);
        return c;
    };
    auto link = [](CInstModule* m, CInstCustom* a, CInstCustom* b, int k) {
        CLink* l = new CLink(m);
        l->SetStartConnector(a->GetOutput(0));
        l->SetEndConnector(b->GetInput(k));
        m->GetSchematic()->AddLink(l);
        l->GetStart()->NotifyLinksChanged();
        l->GetEnd()->NotifyLinksChanged();
        return l;
    };
    auto* x = static_cast<CInstEditBase*>(place(sub, TypeId::Float));
    auto* y = static_cast<CInstEditBase*>(place(sub, TypeId::Float));
    Type(x, "2.5");
    Type(y, "2.5");
    CInstCustom* mul = place(sub, TypeId::Multiply);
    link(sub, x, mul, 0);
    link(sub, y, mul, 1);
    CInstCustom* floatReader = place(sub, TypeId::Float);
    CLink* toFloat = link(sub, mul, floatReader, 0);
    EXPECT_EQ(mul->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(floatReader->GetInput(0)->GetFloat(NewRequestId()), 6.25f);

    Unlink(toFloat);
    EXPECT_EQ(mul->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    CInstCustom* intReader = place(sub, TypeId::Int);
    link(sub, mul, intReader, 0);
    EXPECT_EQ(mul->GetOutput(0)->GetTypeId(), CT_INT);
    EXPECT_EQ(intReader->GetInput(0)->GetInt(NewRequestId()), 4);
    EXPECT_EQ(mul->GetOutput(0)->R2L_GetFloat(NewRequestId()), 4.0f);

    const auto bytes = Store([&](CArchive& ar) { sub->SaveBin(ar); });
    auto* loaded = dynamic_cast<CInstModule*>(module->CreateInst(&engine, module, TypeId::Module, 40, 30));
    ASSERT_NE(loaded, nullptr);
    Schematic().AddComponent(loaded);
    EXPECT_EQ(Load(bytes,
                   [&](CArchive& ar) {
                       short typeId = 0;
                       ar >> typeId;
                       loaded->LoadBin(ar, GetFileVersion());
                   }),
              0);
    CInstCustom* back = nullptr;
    CInstCustom* intBack = nullptr;
    for (int k = 0; k < loaded->GetSchematic()->GetComponentCount(); ++k) {
        CInstCustom* c = loaded->GetSchematic()->GetComponent(k);
        if (c && c->GetTypeId() == TypeId::Multiply)
            back = c;
        if (c && c->GetTypeId() == TypeId::Int)
            intBack = c;
    }
    ASSERT_NE(back, nullptr);
    ASSERT_NE(intBack, nullptr);
    EXPECT_EQ(back->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(back->GetInput(0)->GetTypeId(), CT_TEMPLATE);
    loaded->Evaluate();
    EXPECT_EQ(back->GetInput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(back->GetInput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(back->GetOutput(0)->GetTypeId(), CT_INT);
    EXPECT_EQ(intBack->GetInput(0)->GetInt(NewRequestId()), 4);
    EXPECT_EQ(back->GetOutput(0)->R2L_GetFloat(NewRequestId()), 4.0f);
}
