// The small components of the signal path compiled by an output device and run in the
// arena: lane-wise maths and comparisons against numpy float32 (masks as uint32) under both
// the Stream and the Mono type ids, the reciprocal, the table functions, the one-sample delay,
// packing, both conversion forms, and the Float readers and writers around the path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/shared/CodeState.h"
#include "components/stream/maths/StreamMaths.h"
#include "components/stream/maths/StreamValues.h"
#include "engine/SoundProcess.h"
#include "model/SharedRecords.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;

namespace {

// Compiles small signal components into a routine, runs it frame by frame and compares the lanes
// left in the sound process with expected values. A test makes symbols, links sources and the
// component under test to an output and calls FullCompile; after that, writing a source's state
// block and calling RunSampleRoutine is enough for new input. Results are read at the component's
// offset in the process data, so reading has to follow the compile. Where numpy gives the
// reference, floats reach the script as hex bit patterns, which keeps signed zeros and NaN intact.
// Some tests also drive components directly through triggers and lane requests.
struct SLanes {
    float lane[4];
};

// A source whose four output lanes are what the test writes into its state block.
class CLaneSource : public CInstDynBase2 {
public:
    CLaneSource(CSynth* engine, CInstCustom* parent, const CSymbol* symbol)
        : CInstDynBase2(engine, parent, symbol, 0, 0)
    {
        // The address of the state block is written into the code text as a number, so new lane
        // values need no recompile, but the block has to stay where it is while the routine can
        // run. The movaps load also needs it aligned to 16 bytes.
        m_codeText = FormatString("mov eax,%d;movaps xmm0,[eax];movaps out0,xmm0;", int(m_state.Address()));
        CompileCode();
    }
    CCodeState<SLanes> m_state;
};

// Every operation of the table, as "name lane-index hex" lines, on the pairs given as hex
// bit patterns a0 b0 a1 b1 ...; min and max as the SSE instructions define them (the second
// operand when the first comparison fails, NaN and zeros of either sign included).
const char* const kMathsReference = R"(
import sys
import numpy as np
words = [int(w, 16) for w in sys.argv[1:]]
v = np.array(words, dtype=np.uint32).view(np.float32)
a, b = v[0::2], v[1::2]
ones, zero = np.uint32(0xffffffff), np.uint32(0)
with np.errstate(all='ignore'):
    ops = {
        'add': a + b, 'sub': a - b, 'mul': a * b, 'div': a / b,
        'min': np.where(a < b, a, b), 'max': np.where(a > b, a, b),
        'lt': np.where(a < b, ones, zero), 'le': np.where(a <= b, ones, zero),
        'gt': np.where(~(a <= b), ones, zero), 'ge': np.where(~(a < b), ones, zero),
    }
for name, r in ops.items():
    r = np.asarray(r)
    bits = r.view(np.uint32) if r.dtype == np.float32 else r.astype(np.uint32)
    for k, x in enumerate(bits):
        print(name, k, '%08x' % x)
)";

using Maker = std::function<CInstDynBase2*(CSynth*, CInstCustom*, const CSymbol*)>;

// Turns a component class into a value that a table row can hold. C needs the usual five-argument
// constructor, whose last two arguments are passed as 0 here, and has to derive from
// CInstDynBase2.
template <class C>
Maker MakerOf()
{
    return [](CSynth* engine, CInstCustom* parent, const CSymbol* symbol) -> CInstDynBase2* {
        return new C(engine, parent, symbol, 0, 0);
    };
}

// One component class under one type id. The id and the connector types go into the symbol, and op
// is the key into the reference results; it stays empty where a test checks against a formula
// instead.
struct SOpCase {
    const char* op;    // the reference's name
    int typeId;
    int inType;        // connector types of the id
    int outType;
    Maker make;
    const char* name;  // the component's name under that id
};

// Run handles two-input components in one call, from symbol to result lanes. Rig only wires and
// compiles, for tests that set inputs and read outputs themselves between frames.
class StreamMathsTest : public CodeBuildFixture {
protected:
    // The component's output lanes, one frame per group of four pairs, as bit patterns.
    std::vector<DWORD> Run(const SOpCase& c, const std::vector<std::pair<float, float>>& pairs)
    {
        // The component's symbol goes in first and the sources' second, so right after these two
        // pushes they are the last but one and the last element. The lookups below depend on that
        // order.
        symbols.push_back(modeltest::MakeSymbol(c.typeId, {{c.inType, 0, 1}, {c.inType, 0, 3}}, {{c.outType, 4, 1}}));
        symbols.push_back(modeltest::MakeSymbol(990, {}, {{c.inType, 4, 1}}));
        const CSymbol* sourceSym = symbols.back().get();
        CInstDynBase2* op = Add(c.make(&engine, Root(), symbols[symbols.size() - 2].get()));
        EXPECT_EQ(std::string(op->GetName()), c.name);
        CLaneSource* left = Add(new CLaneSource(&engine, Root(), sourceSym));
        CLaneSource* right = Add(new CLaneSource(&engine, Root(), sourceSym));
        CTestOutput* output = AddOutput(1);
        Connect(left, 0, op, 0);
        Connect(right, 0, op, 1);
        Connect(op, 0, output, 0);
        FullCompile(output);
        EXPECT_GT(output->GetSampleCodeLength(), 0);
        std::vector<DWORD> lanes;
        // Taken after FullCompile, because the data and the offsets used with it belong to the
        // compiled layout.
        const BYTE* data = output->GetSoundProcess()->GetData();
        for (size_t first = 0; first < pairs.size(); first += 4) {
            for (int lane = 0; lane < 4; ++lane) {
                // A last group that is not full repeats the final pair. With 18 pairs, frame 4
                // carries pairs 16, 17, 17, 17, and the loop after the run keeps just the first
                // two lanes. An empty list never gets here, so size() - 1 cannot wrap.
                const size_t k = std::min(first + lane, pairs.size() - 1);
                left->m_state->lane[lane] = pairs[k].first;
                right->m_state->lane[lane] = pairs[k].second;
            }
            output->RunSampleRoutine(int(first / 4));
            // Read as integers, since the comparisons produce masks and a NaN would not compare
            // equal to itself as a float.
            const DWORD* out = reinterpret_cast<const DWORD*>(data + op->R2L_GetOffset(0));
            for (int lane = 0; lane < 4 && first + lane < pairs.size(); ++lane)
                lanes.push_back(out[lane]);
        }
        return lanes;
    }

    // A source per input of op (lanes set through Set) and an output device reached from
    // op's output 0, compiled.
    CTestOutput* Rig(CInstDynBase2* op, int inType)
    {
        symbols.push_back(modeltest::MakeSymbol(991, {}, {{inType, 4, 1}}));
        // Set addresses the sources of the latest wiring, so a second Rig in the same test
        // redirects it to the new component.
        sources.clear();
        for (int k = 0; k < op->GetInputCount(); ++k) {
            sources.push_back(Add(new CLaneSource(&engine, Root(), symbols.back().get())));
            Connect(sources.back(), 0, op, k);
        }
        CTestOutput* output = AddOutput(1);
        Connect(op, 0, output, 0);
        FullCompile(output);
        EXPECT_GT(output->GetSampleCodeLength(), 0);
        return output;
    }
    // Writes the state block only; the values reach the output with the next RunSampleRoutine. The
    // input must have an entry in sources, made by Rig or by the test itself.
    void Set(int input, const SLanes& lanes) { *sources[input]->m_state.operator->() = lanes; }
    // Output k's four lanes after the last run.
    static SLanes Out(CTestOutput* output, CInstDynBase2* op, int k = 0)
    {
        SLanes lanes;
        // A byte copy, so lanes that hold integers or NaN keep their exact bits.
        std::memcpy(&lanes, output->GetSoundProcess()->GetData() + op->R2L_GetOffset(short(k)), 16);
        return lanes;
    }

    // Components get raw pointers to these symbols. Each symbol is a separate heap object, so
    // growth of the vector does not move it and earlier pointers stay valid.
    std::vector<std::unique_ptr<CSymbol>> symbols;
    // Not owning; the position is the input number that Set takes.
    std::vector<CLaneSource*> sources;
};

}  // namespace

TEST_F(StreamMathsTest, EveryOperationUnderBothIdsMatchesNumpyFloat32BitForBit)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Chosen for the cases where SSE and ordinary maths can differ. For -0 and +0 neither is the
    // smaller, so min and max both return the second operand, here +0, and -0 for the swapped
    // pair. With a NaN, lt and le give 0, but gt and ge give all ones, because they are the
    // negations of le and lt.
    const std::vector<std::pair<float, float>> pairs = {
        {2, 1},    {1, 1},      {-0.0f, 0.0f}, {0.0f, -0.0f}, {3, 0},    {-3, 0},     {0, 0},
        {nan, 1},  {1, nan},    {nan, nan},    {inf, 1},      {-inf, 1}, {inf, -inf}, {inf, inf},
        {1, -inf}, {0.1f, 0.7f}, {-2.5f, 1e-3f}, {1e30f, 1e30f}};
    // (Subnormals are left out: the audio threads run with FTZ/DAZ, numpy does not.)
    std::vector<std::string> args;
    // The script takes the even words as first operands and the odd ones as second, so the two
    // pushes have to stay in this order.
    for (const auto& p : pairs) {
        args.push_back(FormatString("%08x", Bits(p.first)).str());
        args.push_back(FormatString("%08x", Bits(p.second)).str());
    }
    std::map<std::string, std::vector<DWORD>> expected;
    std::istringstream reference(zvtest::RunPython(kMathsReference, args));
    std::string name, hex;
    int index;
    // The index is read just to step over it: the script prints the results of an operation in
    // pair order, so appending puts result k at position k.
    while (reference >> name >> index >> hex)
        expected[name].push_back(DWORD(std::stoul(hex, nullptr, 16)));

    // Ten operations under two ids each. The arithmetic classes report the same name under both
    // ids, while the comparisons change between "Poly" and "Mono", so the expected name is part of
    // the row.
    const SOpCase cases[] = {
        {"add", 15, CT_STREAM, CT_STREAM, MakerOf<CInstStreamAdd>(), "Stream Add"},
        {"add", 298, CT_MONO, CT_MONO, MakerOf<CInstStreamAdd>(), "Stream Add"},
        {"sub", 295, CT_STREAM, CT_STREAM, MakerOf<CInstStreamSubtract>(), "Stream Subtract"},
        {"sub", 297, CT_MONO, CT_MONO, MakerOf<CInstStreamSubtract>(), "Stream Subtract"},
        {"mul", 20, CT_STREAM, CT_STREAM, MakerOf<CInstStreamMultiply>(), "Stream Multiply"},
        {"mul", 78, CT_MONO, CT_MONO, MakerOf<CInstStreamMultiply>(), "Stream Multiply"},
        {"div", 294, CT_STREAM, CT_STREAM, MakerOf<CInstStreamDivide>(), "Stream Divide"},
        {"div", 296, CT_MONO, CT_MONO, MakerOf<CInstStreamDivide>(), "Stream Divide"},
        {"min", 86, CT_STREAM, CT_STREAM, MakerOf<CInstStreamMin>(), "Stream Min"},
        {"min", 307, CT_MONO, CT_MONO, MakerOf<CInstStreamMin>(), "Stream Min"},
        {"max", 85, CT_STREAM, CT_STREAM, MakerOf<CInstStreamMax>(), "Stream Max"},
        {"max", 308, CT_MONO, CT_MONO, MakerOf<CInstStreamMax>(), "Stream Max"},
        {"lt", 318, CT_POLY, CT_POLYBOOLEAN, MakerOf<CInstStreamLess>(), "Poly Less"},
        {"lt", 322, CT_MONO, CT_MONOBOOLEAN, MakerOf<CInstStreamLess>(), "Mono Less"},
        {"le", 319, CT_POLY, CT_POLYBOOLEAN, MakerOf<CInstStreamLessOrEqual>(), "Poly Less or Equal To"},
        {"le", 323, CT_MONO, CT_MONOBOOLEAN, MakerOf<CInstStreamLessOrEqual>(), "Mono Less or Equal To"},
        {"gt", 320, CT_POLY, CT_POLYBOOLEAN, MakerOf<CInstStreamGreater>(), "Poly Greater"},
        {"gt", 324, CT_MONO, CT_MONOBOOLEAN, MakerOf<CInstStreamGreater>(), "Mono Greater"},
        {"ge", 321, CT_POLY, CT_POLYBOOLEAN, MakerOf<CInstStreamGreaterOrEqual>(), "Poly Greater or Equal To"},
        {"ge", 325, CT_MONO, CT_MONOBOOLEAN, MakerOf<CInstStreamGreaterOrEqual>(), "Mono Greater or Equal To"},
    };
    for (const SOpCase& c : cases) {
        SCOPED_TRACE(FormatString("%s id %d", c.op, c.typeId).str());
        // Looking up a missing name creates an empty list. This check stops the test there, before
        // the loop below would index into it, and also catches a script that printed nothing.
        ASSERT_EQ(expected[c.op].size(), pairs.size());
        const std::vector<DWORD> got = Run(c, pairs);
        ASSERT_EQ(got.size(), pairs.size());
        for (size_t k = 0; k < pairs.size(); ++k)
            EXPECT_EQ(got[k], expected[c.op][k])
                << std::hex << "pair " << std::dec << k << ": " << pairs[k].first << ", " << pairs[k].second;
    }
}

TEST_F(StreamMathsTest, PolyInvertIsWithinItsApproximationOfTheReciprocal)
{
    const SOpCase invert = {"", 38, CT_STREAM, CT_STREAM, MakerOf<CInstPolyInvert>(), "Poly Invert"};
    // Only the first member of a pair enters the check; the zeros fill the second input that Run
    // always connects. The values span 1e-20 to 1e20, whose reciprocals are still normal floats.
    const std::vector<std::pair<float, float>> pairs = {{1, 0},       {3, 0},     {-7.25f, 0}, {1e-20f, 0},
                                                        {1e20f, 0},   {0.3f, 0},  {-0.001f, 0}, {65535, 0}};
    const std::vector<DWORD> got = Run(invert, pairs);
    ASSERT_EQ(got.size(), pairs.size());
    for (size_t k = 0; k < pairs.size(); ++k) {
        // The product with the input is checked rather than the result itself, which makes the
        // bound relative: it is about 0.000366, so for 3 results from roughly 0.33321 to 0.33345
        // pass.
        SCOPED_TRACE(pairs[k].first);
        // |r x - 1| <= 1.5 x 2^-12, the bound every processor meets; a product of two floats
        // is exact in a double, so a result on the bound itself passes.
        EXPECT_LE(std::fabs(double(FromBits(got[k])) * double(pairs[k].first) - 1.0), 1.5 * std::ldexp(1.0, -12));
    }
    // The reciprocal of a zero lane is an infinity of its sign.
    const std::vector<DWORD> zeros = Run(invert, {{0.0f, 0}, {-0.0f, 0}});
    // Compared as bit patterns, plus infinity first and minus infinity second.
    EXPECT_EQ(zeros, (std::vector<DWORD>{0x7F800000u, 0xFF800000u}));
}

namespace {

// The sine-table index of each input (hex bit patterns) as "sine", "cosine" and "tangent"
// compute it in float32, rounded half to even and wrapped to 16 bits.
const char* const kIndexReference = R"(
import sys
import numpy as np
f = np.float32
x = np.array([int(w, 16) for w in sys.argv[1:]], dtype=np.uint32).view(np.float32)
with np.errstate(all='ignore'):
    s = np.minimum(x, f(0.997)) * f(65536) * f(0.25)
    c = s + f(16384)
    t = x * f(65536) + f(16384)
for name, v in (('sine', s), ('cosine', c), ('tangent', t)):
    idx = np.rint(v.astype(np.float64)).astype(np.int64) & 65535
    print(name, ' '.join(str(int(i)) for i in idx))
)";

}  // namespace

// The expected value is read from the engine's own table, so the test is about which entry is
// chosen. For 0.25 the indices are 4096 for sine, 4096 + 16384 = 20480 for cosine and 16384 +
// 16384 = 32768 for tangent. Tangent has no clamp and wraps instead: 1.0 gives 81920, which is
// 16384 in 16 bits.
TEST_F(StreamMathsTest, SineCosineAndTangentReadTheEngineTableAtTheReferenceIndices)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    // Frame n feeds inputs[4n .. 4n+3]; 1.0 and 1.5 lie beyond the clamp at 0.997.
    const std::vector<float> inputs = {0.0f,  0.25f, 0.5f,  1.0f,  0.1f,    0.333f, 0.75f,  0.997f,
                                       0.9f,  0.01f, 1.5f,  0.6f,  0.125f,  0.2f,   0.4f,   0.8f,
                                       0.05f, 0.3f,  0.45f, 0.65f, 0.00003f, 0.7f,  0.85f,  0.95f,
                                       0.15f, 0.35f, 0.55f, 0.99f, 0.0625f, 0.21f,  0.42f,  0.63f};
    std::vector<std::string> args;
    for (float x : inputs)
        args.push_back(FormatString("%08x", Bits(x)).str());
    std::map<std::string, std::vector<int>> indices;
    std::istringstream reference(zvtest::RunPython(kIndexReference, args));
    std::string line;
    // Each line is a name followed by all its indices, so it is split by line first; reading words
    // straight from the stream would run into the next name.
    while (std::getline(reference, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        int k;
        while (words >> k)
            indices[name].push_back(k);
    }
    // everyFourth marks the components that compute at frames 0 and 4 and hold their output in
    // between. They use inputs 0 to 3 and 16 to 19 alone, so a value meant to test their clamp has
    // to be in one of those groups, as 1.0 is. The other frames show that new input is ignored.
    struct Case {
        const char* name;
        std::function<CInstDynBase2*()> make;
        bool everyFourth;
    } cases[] = {
        {"sine", [this] { return Add(new CInstPolySine(&engine, Root(), streamSymbol.get(), 0, 0)); }, true},
        {"cosine", [this] { return Add(new CInstPolyCosine(&engine, Root(), streamSymbol.get(), 0, 0)); }, true},
        {"tangent", [this] { return Add(new CInstPolyTangent(&engine, Root(), streamSymbol.get(), 0, 0)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(indices[c.name].size(), inputs.size());
        CInstDynBase2* op = c.make();
        CTestOutput* output = Rig(op, CT_MONO);
        // The table address is an integer meant for compiled code and is widened before it becomes
        // a pointer.
        const float* table = reinterpret_cast<const float*>(uintptr_t(CCodeUnit::WaveTableAddress(kWaveTableSine)));
        ASSERT_NE(table, nullptr);
        // Keeps the expected lanes across frames. Frame 0 always fills it, so the zeros are never
        // compared.
        SLanes held = {{0, 0, 0, 0}};
        for (int n = 0; n < int(inputs.size() / 4); ++n) {
            SCOPED_TRACE(n);
            Set(0, {{inputs[4 * n], inputs[4 * n + 1], inputs[4 * n + 2], inputs[4 * n + 3]}});
            output->RunSampleRoutine(n);
            const SLanes got = Out(output, op);
            for (int lane = 0; lane < 4; ++lane) {
                if (!c.everyFourth || n % 4 == 0)
                    held.lane[lane] = table[indices[c.name][4 * n + lane]];
                EXPECT_EQ(Bits(got.lane[lane]), Bits(held.lane[lane])) << "lane " << lane;
            }
        }
    }
}

TEST_F(StreamMathsTest, ADelayedSampleThePackRoundTripAndBothConversionFormsAgree)
{
    // "Delay by One Sample": 1, 2, 3 become 0, 1, 2 for what reads it in the next frame's
    // first stage (its cell takes the new input in the third).
    CInstDynBase2* delay = Add(new CInstDelayByOneSample(&engine, Root(), streamSymbol.get(), 0, 0));
    // The delay's own cell already holds the new input when the frame ends. This component copies
    // what it saw during the frame into its own output, which is what the test reads.
    CCodeComponent* reader = AddCode("movaps xmm0,in0;movaps out0,xmm0;");
    Connect(delay, 0, reader, 0);
    symbols.push_back(modeltest::MakeSymbol(996, {}, {{CT_MONO, 4, 1}}));
    // Filled by hand, since Rig would connect the delay straight to the output; Set(0, ...) then
    // works as usual.
    sources = {Add(new CLaneSource(&engine, Root(), symbols.back().get()))};
    Connect(sources[0], 0, delay, 0);
    CTestOutput* output = AddOutput(1);
    Connect(reader, 0, output, 0);
    FullCompile(output);
    for (int n = 0; n < 3; ++n) {
        // In frame 1 the input is 2 and the reader shows 1. The constant fourth lane shows the
        // empty start: 0 in frame 0, then 0.5.
        Set(0, {{float(n + 1), float(n + 1), -float(n + 1), 0.5f}});
        output->RunSampleRoutine(n);
        const SLanes got = Out(output, reader);
        EXPECT_EQ(got.lane[0], float(n));
        EXPECT_EQ(got.lane[2], -float(n));
        EXPECT_EQ(got.lane[3], n ? 0.5f : 0.0f);
    }

    // "Pack" then "Unpack" returns the four mono signals.
    symbols.push_back(modeltest::MakeSymbol(205, {{CT_MONO, 0, 1}, {CT_MONO, 0, 2}, {CT_MONO, 0, 3}, {CT_MONO, 0, 4}},
                                            {{CT_MONO4, 4, 1}}));
    // The symbol is taken from the back of the list, so the component has to be made before the
    // next symbol is pushed.
    CInstDynBase2* pack = Add(new CInstPack(&engine, Root(), symbols.back().get(), 0, 0));
    symbols.push_back(modeltest::MakeSymbol(206, {{CT_MONO4, 0, 1}},
                                            {{CT_MONO, 4, 1}, {CT_MONO, 4, 2}, {CT_MONO, 4, 3}, {CT_MONO, 4, 4}}));
    CInstDynBase2* unpack = Add(new CInstUnpack(&engine, Root(), symbols.back().get(), 0, 0));
    Connect(pack, 0, unpack, 0);
    symbols.push_back(modeltest::MakeSymbol(992, {}, {{CT_MONO, 4, 1}}));
    std::vector<CLaneSource*> monos;
    for (int k = 0; k < 4; ++k) {
        monos.push_back(Add(new CLaneSource(&engine, Root(), symbols.back().get())));
        Connect(monos.back(), 0, pack, k);
    }
    CTestOutput* packed = AddOutput(1);
    // All four outputs go to the same device input, which brings each of them into the compiled
    // routine.
    for (int k = 0; k < 4; ++k)
        Connect(unpack, k, packed, 0);
    FullCompile(packed);
    const float values[4] = {1.5f, -2.25f, 1e-30f, -0.0f};
    // The signal is in lane 0; 99 in the other lanes would show up in the result if a wrong lane
    // were taken. The values are compared as bits, so the negative zero has to keep its sign.
    for (int k = 0; k < 4; ++k)
        *monos[k]->m_state.operator->() = {{values[k], 99.0f, 99.0f, 99.0f}};
    packed->RunSampleRoutine(0);
    const SLanes mono4 = Out(packed, pack);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Bits(mono4.lane[k]), Bits(values[k]));
        EXPECT_EQ(Bits(Out(packed, unpack, k).lane[0]), Bits(values[k]));
    }

    // The SSE2 and x87 forms of the conversions give the same lanes, ties to even.
    const float toInt[4] = {2.5f, -3.5f, 0.49999997f, 1e9f};
    // 16777217 is 2^24 + 1, which float32 cannot hold, so it becomes 16777216; 2147483647 becomes
    // 2147483648. Both forms have to round in the same way.
    const int toFloat[4] = {16777217, -7, 0, 2147483647};
    SLanes results[2][2];
    // The flag is global. It is changed just around the two constructors, which is where the code
    // text is chosen, and put back before anything is compiled or run.
    const BYTE had = g_hasSse2;
    for (int form = 0; form < 2; ++form) {
        g_hasSse2 = form == 0 ? 1 : 0;
        CInstDynBase2* p2i = Add(new CInstPolyToPolyInt(&engine, Root(), streamSymbol.get(), 0, 0));
        CInstDynBase2* i2p = Add(new CInstPolyIntToPoly(&engine, Root(), streamSymbol.get(), 0, 0));
        g_hasSse2 = had;
        // Shows that the flag took effect: the text begins with the SSE2 instruction in form 0 and
        // not in form 1. Without this, both rounds could test the same form.
        EXPECT_EQ(std::string(p2i->GetCodeText()).find("cvtps2dq") == 0, form == 0);
        CTestOutput* first = Rig(p2i, CT_POLY);
        Set(0, {{toInt[0], toInt[1], toInt[2], toInt[3]}});
        first->RunSampleRoutine(0);
        results[form][0] = Out(first, p2i);
        // This Rig replaces the sources of the first one, so the Set below feeds the integer
        // conversion. The first result has already been copied out.
        CTestOutput* second = Rig(i2p, CT_POLYINT);
        SLanes ints;
        // The lanes are declared as floats but have to carry integer bits, so they are copied and
        // not converted; the check below goes the opposite way.
        std::memcpy(&ints, toFloat, 16);
        Set(0, ints);
        second->RunSampleRoutine(0);
        results[form][1] = Out(second, i2p);
    }
    const int expectedInts[4] = {2, -4, 0, 1000000000};
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        for (int form = 0; form < 2; ++form) {
            int asInt;
            std::memcpy(&asInt, &results[form][0].lane[lane], 4);
            EXPECT_EQ(asInt, expectedInts[lane]) << "form " << form;
            EXPECT_EQ(results[form][1].lane[lane], float(toFloat[lane])) << "form " << form;
        }
    }
}

TEST_F(StreamMathsTest, MonoToFloatRunsUnpulledFollowsItsMonitorListAndPassesOnlyChanges)
{
    symbols.push_back(modeltest::MakeSymbol(227, {{CT_MONO, 0, 1}, {CT_TRIGGER, 0, 3}}, {{CT_FLOAT, 4, 1}}));
    // Constructing the component is enough to enter the engine's monitor list; it is never added
    // to the schematic.
    auto passing = std::make_unique<CInstMonoToFloat>(&engine, Root(), symbols.back().get(), 0, 0);
    EXPECT_EQ(engine.m_monoToFloats.GetSize(), 1);
    passing.reset();  // destroyed: out of the list again
    EXPECT_EQ(engine.m_monoToFloats.GetSize(), 0);

    CInstMonoToFloat* reader = Add(new CInstMonoToFloat(&engine, Root(), symbols.back().get(), 0, 0));
    EXPECT_EQ(engine.m_monoToFloats.GetSize(), 1);
    reader->Disconnect();
    EXPECT_EQ(engine.m_monoToFloats.GetSize(), 0);
    // The second Reconnect must not add another entry, or the list would hold the component twice.
    reader->Reconnect();
    reader->Reconnect();
    ASSERT_EQ(engine.m_monoToFloats.GetSize(), 1);
    EXPECT_EQ(engine.m_monoToFloats[0], reader);

    // Nothing pulls the reader: the device plays the source alone.
    symbols.push_back(modeltest::MakeSymbol(993, {}, {{CT_MONO, 4, 1}}));
    CLaneSource* source = Add(new CLaneSource(&engine, Root(), symbols.back().get()));
    symbols.push_back(modeltest::MakeSymbol(994, {{CT_FLOAT, 0, 1}}, {}));
    auto* listener = Add(new modeltest::CRecorder(&engine, Root(), symbols.back().get(), 0, 0));
    Connect(source, 0, reader, 0);
    Connect(reader, 0, listener, 0);
    CTestOutput* output = AddOutput(1);
    Connect(source, 0, output, 0);
    FullCompile(output);
    const float values[] = {0.25f, 0.25f, -3.0f, -3.0f, 0.0f};
    // A poll passes on when the value differs from the one last read. The first 0.25 differs from
    // the initial 0, its repeat does not, and the final 0 counts as a change from -3.
    const bool changes[] = {true, false, true, false, true};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        *source->m_state.operator->() = {{values[n], 7.0f, 7.0f, 7.0f}};
        output->RunSampleRoutine(n);
        EXPECT_EQ(reader->GetValue(), values[n]);
        listener->m_ids.clear();
        const int poll = engine.NewCallId();
        // Input 1 is the trigger. The listener has to receive the same id that was sent in, not a
        // new one.
        reader->L2R_TriggerId(poll, 1);
        EXPECT_EQ(listener->m_ids, changes[n] ? std::vector<int>{poll} : std::vector<int>{});
        // Reading the output records the value: the next poll of the same value passes nothing.
        EXPECT_EQ(reader->GetOutput(0)->R2L_GetFloat(engine.NewCallId()), values[n]);
        listener->m_ids.clear();
        reader->L2R_TriggerId(engine.NewCallId(), 1);
        EXPECT_TRUE(listener->m_ids.empty());
    }
    // Out of the list, the routine no longer writes the value.
    reader->Disconnect();
    // The routine compiled earlier still contains the write, so leaving the list shows only after
    // a new compile. The value is 0 from frame 4, and the 5 now in the source would reveal a
    // write.
    FullCompile(output);
    *source->m_state.operator->() = {{5.0f, 5.0f, 5.0f, 5.0f}};
    output->RunSampleRoutine(5);
    EXPECT_EQ(reader->GetValue(), 0.0f);
}

TEST_F(StreamMathsTest, FloatToPolyWritesOnlyTheFirstLaneRequestOfAPass)
{
    symbols.push_back(modeltest::MakeSymbol(995, {}, {{CT_FLOAT, 4, 1}}));
    auto* value = Add(new modeltest::CRecorder(&engine, Root(), symbols.back().get(), 0, 0));
    value->m_floatAnswer = 0.5f;
    symbols.push_back(modeltest::MakeSymbol(19, {{CT_FLOAT, 0, 1}}, {{CT_POLY, 4, 1}}));
    CInstFloatToPoly* toPoly = Add(new CInstFloatToPoly(&engine, Root(), symbols.back().get(), 0, 0));
    Connect(value, 0, toPoly, 0);
    EXPECT_EQ(toPoly->R2L_GetOffset(0), 0);  // the zero cell before a layout

    int cursor = 0x1040;
    // Both requests carry pass id 3, so only the first takes space: the cursor moves by one cell
    // of 16 bytes, from 0x1040 to 0x1050, and not by two.
    toPoly->R2L_AllocateOffsets(3, &cursor, 0);
    toPoly->R2L_AllocateOffsets(3, &cursor, 0);
    EXPECT_EQ(cursor, 0x1050);
    EXPECT_EQ(toPoly->R2L_GetOffset(0), 0x1040);

    CSoundProcess process(nullptr, 0x2000);
    // Both lanes are requested under pass id 4. Lane 2 comes first and gets 0.5; lane 3 is ignored
    // and keeps its zero.
    for (int lane = 2; lane < 4; ++lane)
        toPoly->R2L_InitLane(4, &process, lane, 0);
    value->m_floatAnswer = 0.75f;
    // A new pass id is served again and fetches the current answer, so lane 0 gets 0.75 while lane
    // 2 keeps the 0.5 of the earlier pass.
    toPoly->R2L_InitLane(5, &process, 0, 0);
    const float* cell = reinterpret_cast<const float*>(process.GetData() + 0x1040);
    EXPECT_EQ(cell[0], 0.75f);
    EXPECT_EQ(cell[1], 0.0f);
    EXPECT_EQ(cell[2], 0.5f);
    EXPECT_EQ(cell[3], 0.0f);  // the second request of pass 4
    // One request for each of the two passes: the ignored lane does not ask for the value either.
    EXPECT_EQ(value->m_floatRequests, 2);

    // A trigger only updates the kept value.
    value->m_floatAnswer = -1.0f;
    // The lane already written keeps 0.75; a new value enters a lane only with a later lane
    // request.
    toPoly->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(toPoly->GetValue(), -1.0f);
    EXPECT_EQ(cell[0], 0.75f);
}

namespace {

// A Graph source whose graph the test fills.
class CGraphSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Hands out its own member, so a test can refill the graph between triggers and the next read
    // sees the new cells. The caller must not free it.
    CValueArray* R2L_GetGraph(int, short) override { return &m_graph; }
    CValueArray m_graph;
};

}  // namespace

TEST_F(StreamMathsTest, GraphToPolyReadsItsTableAtTheMaskedIndexAndTakesGraphsOnTrigger)
{
    symbols.push_back(modeltest::MakeSymbol(184, {{CT_GRAPH, 0, 1}, {CT_POLYINT, 0, 3}}, {{CT_POLY, 4, 1}}));
    CInstGraphToPoly* toPoly = Add(new CInstGraphToPoly(&engine, Root(), symbols.back().get(), 0, 0));
    EXPECT_EQ(std::string(toPoly->GetName()), "Graph to Poly");
    symbols.push_back(modeltest::MakeSymbol(997, {}, {{CT_GRAPH, 4, 1}}));
    CGraphSource* graph = Add(new CGraphSource(&engine, Root(), symbols.back().get(), 0, 0));
    symbols.push_back(modeltest::MakeSymbol(998, {}, {{CT_POLYINT, 4, 1}}));
    CLaneSource* index = Add(new CLaneSource(&engine, Root(), symbols.back().get()));
    Connect(graph, 0, toPoly, 0);
    Connect(index, 0, toPoly, 1);
    CTestOutput* output = AddOutput(1);
    Connect(toPoly, 0, output, 0);
    FullCompile(output);
    ASSERT_GT(output->GetSampleCodeLength(), 0);

    // The indices are copied as integer bits into the float lanes. Each call runs one frame, so
    // the lanes it returns belong to the indices just given and to the table as it is now.
    auto run = [&](const int (&indices)[4]) {
        std::memcpy(index->m_state.operator->(), indices, 16);
        output->RunSampleRoutine(0);
        return Out(output, toPoly);
    };
    struct Case {
        const char* what;
        int indices[4];
        float expected[4];
    };
    // Fresh: the ramp in entries 0 to 15, zeros after it; indices wrap at 2048 (masked).
    const Case fresh[] = {
        {"ramp", {0, 1, 8, 15}, {1.0f, 0.9375f, 0.5f, 0.0625f}},
        {"zeros after the ramp", {16, 100, 2047, 1500}, {0, 0, 0, 0}},
        {"masked", {2048, 2049, -1, 4096 + 8}, {1.0f, 0.9375f, 0.0f, 0.5f}},
    };
    // No trigger has been sent yet, so this is the table's initial content: entry k is 1 - k / 16
    // up to 15, for example 0.5 at 8. Masking keeps the low 11 bits, so 4104 reads entry 8 and -1
    // reads entry 2047.
    for (const Case& c : fresh) {
        SCOPED_TRACE(c.what);
        const SLanes got = run(c.indices);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(got.lane[lane], c.expected[lane]) << "lane " << lane;
    }
    // Compared as bits, so a negative zero would fail too.
    for (int k = 16; k < CInstGraphToPoly::kTableSize; ++k)
        ASSERT_EQ(Bits(toPoly->GetTable()[k]), 0u) << k;

    // A graph of 3000 values fills all 2048 entries; a short one only its own.
    ASSERT_TRUE(graph->m_graph.AllocZeroed(3000));
    // The added half keeps every entry distinct and nonzero, so a stale zero or a shifted copy is
    // noticed.
    for (int k = 0; k < 3000; ++k)
        graph->m_graph.m_pCells[k] = float(k) + 0.5f;
    toPoly->L2R_TriggerId(engine.NewCallId(), 0);
    for (int k = 0; k < CInstGraphToPoly::kTableSize; ++k)
        ASSERT_EQ(toPoly->GetTable()[k], float(k) + 0.5f) << k;
    // Index 2048 has to give 0.5 from entry 0. The graph itself has a value 2048.5 at that
    // position, so a missing mask or an overlong copy could not pass unseen.
    SLanes got = run({2047, 2048, 1000, 5});
    EXPECT_EQ(got.lane[0], 2047.5f);
    EXPECT_EQ(got.lane[1], 0.5f);
    EXPECT_EQ(got.lane[2], 1000.5f);
    EXPECT_EQ(got.lane[3], 5.5f);

    ASSERT_TRUE(graph->m_graph.AllocZeroed(3));
    graph->m_graph.m_pCells[0] = -1.0f;
    toPoly->L2R_TriggerId(engine.NewCallId(), 1);  // the index's trigger reads the graph too
    // The graph now holds -1, 0, 0. Entries 0 to 2 are replaced, while entry 3 still gives 3.5 and
    // entry 2047 still gives 2047.5 from the long graph, so a short graph does not clear the rest.
    got = run({0, 2, 3, 2047});
    EXPECT_EQ(got.lane[0], -1.0f);
    EXPECT_EQ(got.lane[1], 0.0f);
    EXPECT_EQ(got.lane[2], 3.5f);
    EXPECT_EQ(got.lane[3], 2047.5f);
}
