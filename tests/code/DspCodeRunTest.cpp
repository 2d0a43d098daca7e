// DSP code compiled, assembled and run in the low-address arena as the engine runs it, against
// a float32 reference that Python with numpy computes from the same expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "code/DspCode.h"
#include "platform/Format.h"
#include "code/WaveTables.h"
#include "tests/code/AssemblerTestSupport.h"
#include "tests/code/DspTestSupport.h"
#include "tests/support/TestSupport.h"

using zvasmtest::CArenaRoutine;
using zvdsptest::Compile;

namespace {

// Four lanes per input with mixed signs and sizes. In lane 2 a and b cancel to 0, and c against d
// covers remainders of a negative value and, with 1000 and 0.37, of a large quotient.
const float kA[4] = {1.5f, -2.25f, 7.0f, 0.3f};
const float kB[4] = {0.5f, 3.0f, -7.0f, 0.7f};
const float kC[4] = {7.0f, -7.0f, 8.0f, 1000.0f};
const float kD[4] = {3.0f, 3.0f, 3.0f, 0.37f};

// Helpers of the reference: comparisons give all-ones or zero lanes, "&" and "|" work on the
// bits, the trigonometric functions take periods.
const char* const kPythonPrelude = R"(
import sys, json
import numpy as np
f32 = np.float32
def mask(c): return np.where(c, np.uint32(0xFFFFFFFF), np.uint32(0)).astype(np.uint32).view(np.float32)
def lt(x, y): return mask(x < y)
def le(x, y): return mask(x <= y)
def gt(x, y): return mask(x > y)
def ge(x, y): return mask(x >= y)
def eq(x, y): return mask(x == y)
def ne(x, y): return mask(x != y)
def band(x, y): return (x.view(np.uint32) & y.view(np.uint32)).view(np.float32)
def bor(x, y): return (x.view(np.uint32) | y.view(np.uint32)).view(np.float32)
def turns(x): return 2 * np.pi * x.astype(np.float64)
def sin1(x): return np.sin(turns(x))
def cos1(x): return np.cos(turns(x))
def tan1(x): return np.tan(turns(x))
def clampindex(x, n): return np.rint(np.clip(x, 0, n - 1)).astype(int)
def out(r):
    r = np.asarray(r)
    print(' '.join('%08x' % b for b in r.astype(np.float32).view(np.uint32)),
          ' '.join(repr(float(v)) for v in r.astype(np.float64)))
)";

// Nine significant digits are enough for a float32 to survive the trip through text unchanged, so
// Python computes with the same bits as the routine.
std::string JsonLanes(const float (&lanes)[4])
{
    std::string text = "[";
    for (int k = 0; k < 4; ++k)
        text += (k > 0 ? "," : "") + FormatString("%.9g", double(lanes[k])).str();
    return text + "]";
}

// One line of the reference per result: four bit patterns, then the four values.
struct SReference {
    // The bits serve exact comparison. The values serve comparison within a tolerance and make
    // failure messages readable.
    unsigned bits[4];
    double values[4];
};

std::vector<SReference> ParseReferences(const std::string& output)
{
    std::vector<SReference> references;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        SReference reference;
        // The bit patterns are printed without a 0x prefix, so the stream has to be set to
        // hexadecimal; the next loop sets it back to decimal.
        for (unsigned& b : reference.bits)
            fields >> std::hex >> b;
        for (double& v : reference.values)
            fields >> std::dec >> v;
        references.push_back(reference);
    }
    return references;
}

unsigned Bits(float f)
{
    unsigned b;
    // Copying the bytes reads the representation without breaking the aliasing rules that a
    // pointer cast would.
    std::memcpy(&b, &f, 4);
    return b;
}

// tolerance < 0: the same bits; else the same value within tolerance.
void ExpectLanes(const float* got, const SReference& reference, double tolerance)
{
    for (int k = 0; k < 4; ++k) {
        // Exact cases compare bits, not floats: a true comparison gives an all-ones lane, which is
        // a NaN and would never compare equal to itself. It also tells 0 from -0.
        if (tolerance < 0)
            EXPECT_EQ(Bits(got[k]), reference.bits[k])
                << "lane " << k << ": " << got[k] << " vs " << reference.values[k];
        else
            EXPECT_NEAR(got[k], reference.values[k], tolerance) << "lane " << k;
    }
}

// The same calculation written twice. Comparisons and bit operators need the prelude's helper
// functions in Python, because numpy's own would not give lane masks.
struct SExpressionCase {
    const char* dsp;
    const char* python;
    double tolerance;
};

// The table step is 1/65536 of a period: a lookup is off by at most half a step in phase.
const double kLookup = 2e-4;

// A tolerance of -1 asks for identical bits, which also pins the order of evaluation, since each
// float32 step rounds. Logarithms and table lookups get a tolerance instead. Note that int rounds
// to nearest here and is therefore compared with np.rint.
const SExpressionCase kExpressions[] = {
    {"a + b * c - d / a", "a + b * c - d / a", -1},
    {"a - b - c", "a - b - c", -1},
    {"(a + b) * (c - d) / (a - b)", "(a + b) * (c - d) / (a - b)", -1},
    {"(a < b) & c", "band(lt(a, b), c)", -1},
    {"(a >= b) | (c == d)", "bor(ge(a, b), eq(c, d))", -1},
    {"(a <= b) & (c != d) & d", "band(band(le(a, b), ne(c, d)), d)", -1},
    {"a > b", "gt(a, b)", -1},
    {"c % d", "np.fmod(c, d)", -1},
    {"a * b + c % d", "a * b + np.fmod(c, d)", -1},
    {"c % (a * b)", "np.fmod(c, a * b)", -1},
    {"max(a * b, c * d) + min(a + b, c - d)", "np.maximum(a * b, c * d) + np.minimum(a + b, c - d)", -1},
    {"max(a, b) - min(c, d)", "np.maximum(a, b) - np.minimum(c, d)", -1},
    {"rndint(c / d)", "np.rint(c / d)", -1},
    {"int(a * 2) + int(d)", "np.rint(a * 2) + np.rint(d)", -1},
    {"a + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10", "a + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10", -1},
    {"log10(c * c + 1)", "np.log10((c * c + 1).astype(np.float64))", 1e-5},
    {"sin1(a) + cos1(b * 0.1)", "sin1(a) + cos1(b * f32(0.1))", 2 * kLookup},
    {"tan1(a * 0.05) + tan1(b * 0.05)", "tan1(a * f32(0.05)) + tan1(b * f32(0.05))", 2e-3},
};

}  // namespace

TEST(DspCodeRun, ExpressionsGiveTheFloat32Reference)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    // One Python process evaluates the whole table. The inputs become the local names of eval,
    // while the prelude's helpers are reached through globals.
    std::string script = std::string(kPythonPrelude) +
                         "env = {k: np.array(v, dtype=np.float32) for k, v in json.loads(sys.argv[1]).items()}\n"
                         "for e in json.loads(sys.argv[2]): out(eval(e, globals(), env))\n";
    std::string inputs = "{\"a\":" + JsonLanes(kA) + ",\"b\":" + JsonLanes(kB) + ",\"c\":" + JsonLanes(kC) +
                         ",\"d\":" + JsonLanes(kD) + "}";
    std::string expressions = "[";
    // The opening bracket alone has length 1, so the comma is left out before the first entry. The
    // expressions contain no quotes or backslashes and need no escaping.
    for (const SExpressionCase& c : kExpressions)
        expressions += std::string(expressions.size() > 1 ? "," : "") + "\"" + c.python + "\"";
    expressions += "]";
    std::vector<SReference> references = ParseReferences(zvtest::RunPython(script, {inputs, expressions}));
    // Must hold before the loop, which indexes the references by expression number.
    ASSERT_EQ(references.size(), std::size(kExpressions));

    for (size_t i = 0; i < std::size(kExpressions); ++i) {
        SCOPED_TRACE(kExpressions[i].dsp);
        CArenaRoutine routine(Compile(std::string("monoin a; monoin b; monoin c; monoin d; monoout y; y = ") +
                                    kExpressions[i].dsp + ";"));
        const std::pair<const char*, const float*> inputs[] = {{"a", kA}, {"b", kB}, {"c", kC}, {"d", kD}};
        for (const auto& input : inputs) {
            // An expression such as "a > b" never uses c and d, so a name is looked up before its
            // storage is written.
            if (routine.Has(input.first))
                std::memcpy(routine.Floats(input.first), input.second, 16);
        }
        routine.Run();
        ExpectLanes(routine.Floats("y"), references[i], kExpressions[i].tolerance);
    }
}

// Element indices rounded to the nearest and clamped to the array, element writes whose value
// reads other elements, and an element inside another's index, with both index conversions.
TEST(DspCodeRun, ArraysGiveTheReference)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    // The initial values fill whole arrays: each t element starts at 5 and each u element at 1, so
    // an element no lane has written is easy to recognise in the results.
    const char* source =
        "monoin i; monoin j; monoin v; monoout y; monoout z; monoout w;\n"
        "float t[4] = 5, u[3] = 1;\n"
        "t[i] = v;\n"
        "u[j] = t[i + 1] + 10;\n"
        "y = t[j] + t[i + 1];\n"
        "z = t[u[i] - 10];\n"
        "w = u[j * 2];\n";
    // Against t[4] these become the indices 0, 0, 2 and 3: -3 and 99 are clamped, and the tie 2.5
    // rounds to the even 2.
    const float i[4] = {-3.0f, 0.4f, 2.5f, 99.0f};
    // Against u[3] these become 0, 2, 2 and 1: 1.5 rounds to 2 and 3 is clamped to the last
    // element.
    const float j[4] = {0.0f, 1.5f, 3.0f, 1.0f};
    const float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Arrays are elements by lanes, and indexing with lanes makes each lane touch its own column.
    // In lane 0, t[0] becomes 1, u[0] becomes 1 + 10 = 11 and y is 1 + 1 = 2.
    std::string script = std::string(kPythonPrelude) + R"(
i, j, v = (np.array(json.loads(a), dtype=np.float32) for a in sys.argv[1:4])
t = np.full((4, 4), 5, dtype=np.float32)
u = np.full((3, 4), 1, dtype=np.float32)
lanes = np.arange(4)
t[clampindex(i, 4), lanes] = v
u[clampindex(j, 3), lanes] = t[clampindex(i + 1, 4), lanes] + 10
out(t[clampindex(j, 4), lanes] + t[clampindex(i + 1, 4), lanes])
out(t[clampindex(u[clampindex(i, 3), lanes] - 10, 4), lanes])
out(u[clampindex(j * 2, 3), lanes])
)";
    std::vector<SReference> references =
        ParseReferences(zvtest::RunPython(script, {JsonLanes(i), JsonLanes(j), JsonLanes(v)}));
    ASSERT_EQ(references.size(), 3u);
    // Both index conversions must match one set of references bit for bit, so the generated code
    // may differ but the rounding may not.
    for (bool sse2 : {true, false}) {
        SCOPED_TRACE(sse2 ? "SSE2" : "x87");
        std::unique_ptr<zvdsptest::CSse2Flag> without;
        if (!sse2)
            without = std::make_unique<zvdsptest::CSse2Flag>(0);
        CArenaRoutine routine(Compile(source));
        routine.Set("i", i);
        routine.Set("j", j);
        routine.Set("v", v);
        routine.Run();
        ExpectLanes(routine.Floats("y"), references[0], -1);
        ExpectLanes(routine.Floats("z"), references[1], -1);
        ExpectLanes(routine.Floats("w"), references[2], -1);
    }
}

TEST(DspCodeRun, TableEntriesOfTheTrigonometricFunctions)
{
    CArenaRoutine routine(Compile("monoin p; monoout s; monoout c; s = sin1(p); c = cos1(p);"));
    // A period has 65536 entries: 0.25 gives entry 16384, 1.0 wraps round to 0, and -0.25 wraps to
    // 65536 - 16384 = 49152.
    const float phases[4] = {0.25f, 0.0f, 1.0f, -0.25f};
    routine.Set("p", phases);
    routine.Run();
    const float* s = routine.Floats("s");
    const float* c = routine.Floats("c");
    EXPECT_EQ(s[0], g_sineTable[16384]);
    EXPECT_EQ(s[1], g_sineTable[0]);
    EXPECT_EQ(s[2], g_sineTable[0]);
    EXPECT_EQ(s[3], g_sineTable[49152]);
    // The cosine reads the sine table a quarter period further on: phase 0 gives entry 16384 and
    // phase 0.25 gives 16384 + 16384 = 32768.
    EXPECT_EQ(c[1], g_sineTable[16384]);
    EXPECT_EQ(c[0], g_sineTable[32768]);
}

TEST(DspCodeRun, IntRoundsEveryLaneAndRemainderTruncates)
{
    CArenaRoutine routine(Compile("monoin x; monoin a; monoin b; monoout y; monoout r; y = int(x); r = a % b;"));
    // 5.5 and -1.5 are ties and go to the even neighbours 6 and -2, where truncation would give 5
    // and -1.
    const float x[4] = {2.6f, 3.4f, 5.5f, -1.5f};
    // The remainder takes the sign of the dividend: -7 % 3 is -1, not 2, and 7.5 % -2 is 1.5.
    const float a[4] = {7.0f, -7.0f, 8.0f, 7.5f};
    const float b[4] = {3.0f, 3.0f, 3.0f, -2.0f};
    routine.Set("x", x);
    routine.Set("a", a);
    routine.Set("b", b);
    routine.Run();
    const float* y = routine.Floats("y");
    const float* r = routine.Floats("r");
    const float intExpected[4] = {3.0f, 3.0f, 6.0f, -2.0f};
    const float remainderExpected[4] = {1.0f, -1.0f, 2.0f, 1.5f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(y[k], intExpected[k]) << "lane " << k;
        EXPECT_EQ(r[k], remainderExpected[k]) << "lane " << k;
    }
}

// Hop blocks run their statements in the frames whose index has the hop's bit clear (n a power
// of two) or only in the first frame of a block (any other n above 1); several hop blocks in
// one text each jump to their own label and the routine returns.
TEST(DspCodeRun, HopBlocksByFrameIndex)
{
    CArenaRoutine routine(Compile(
        "monoout y; monoout z; monoout w; monoout all; hop(4) { y = y + 1; } hop(2) { z = z + 1; } "
        "hop(3) { w = w + 1; } hop(1) { all = all + 1; }"));
    // Sixteen frames show the bit pattern twice for hop(4): it runs in frames 0 to 3 and 8 to 11,
    // while hop(2) runs in the first two of every four.
    for (DWORD frame = 0; frame < 16; ++frame) {
        // The outputs keep their values from one run to the next, so each frame is judged by how
        // much it adds to the value read before the run.
        float y = routine.Floats("y")[0];
        float z = routine.Floats("z")[0];
        float w = routine.Floats("w")[0];
        routine.Run(frame);
        SCOPED_TRACE(frame);
        EXPECT_EQ(routine.Floats("y")[0], y + ((frame & 4) == 0 ? 1.0f : 0.0f));
        EXPECT_EQ(routine.Floats("z")[0], z + ((frame & 2) == 0 ? 1.0f : 0.0f));
        EXPECT_EQ(routine.Floats("w")[0], w + (frame == 0 ? 1.0f : 0.0f));
    }
    // hop(1) puts no condition on the frame, so 16 runs add up to 16. Reading lane 3 shows that
    // the addition reaches the last lane too.
    EXPECT_EQ(routine.Floats("all")[3], 16.0f);
}

// Loops repeat their statements, also statements that use EAX themselves (element accesses
// and table lookups); stage blocks put code into the init routine.
TEST(DspCodeRun, LoopAndStageBlocks)
{
    CArenaRoutine routine(Compile(
        "monoout y; monoout s; monoout k; monoout first; float t[6], q = 0.25;\n"
        "stage(0) { y = 1; loop(4) { t[k] = k * 10; k = k + 1; } }\n"
        "loop(5) { y = y * 2 + 1; }\n"
        "loop(3) { s = s + sin1(q) + t[3]; }\n"
        "first = t[2];\n"));
    // The init routine has to run first: it sets y to 1 and fills t[0] to t[3] with 0, 10, 20 and
    // 30, which the main routine reads.
    routine.RunInit();
    EXPECT_EQ(routine.Floats("y")[1], 1.0f);
    // k is raised after each of the four writes, so it ends one past the last index used.
    EXPECT_EQ(routine.Floats("k")[2], 4.0f);
    routine.Run();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Doubling and adding 1 five times from 1 gives 3, 7, 15, 31, 63.
        EXPECT_EQ(routine.Floats("y")[k], 63.0f);
        // Each of the three passes adds the table entry for phase 0.25 and t[3] = 30. A loop
        // counter overwritten by the lookup or the element access would change the number of
        // passes.
        EXPECT_EQ(routine.Floats("s")[k], 3 * (g_sineTable[16384] + 30.0f));
        EXPECT_EQ(routine.Floats("first")[k], 20.0f);
    }
}

namespace {

// Random programs of the whole language, from a fixed seed.
class CProgramMaker {
public:
    explicit CProgramMaker(unsigned seed) : m_state(seed) {}

    std::string Program()
    {
        // The declarations are the same in each program and cover the names that the assignments
        // and factors below may use.
        std::string text = "monoin a; polyin b; monoout y; float s = 0.5, r, t[5] = rand(-2, 2), u[3] = 1.5;\n";
        int statements = 1 + Next(6);
        for (int i = 0; i < statements; ++i) {
            // Five of the eight outcomes fall to default, so plain assignments are the commonest
            // statement. The ranges include edge counts such as hop(0), hop(1) and loop(0).
            switch (Next(8)) {
            case 0: text += "stage(" + std::to_string(Next(4)) + ") { " + Assignment() + Assignment() + "}\n"; break;
            case 1: text += "hop(" + std::to_string(Next(9)) + ") { " + Assignment() + "}\n"; break;
            case 2: text += "loop(" + std::to_string(Next(4)) + ") { " + Assignment() + Assignment() + "}\n"; break;
            default: text += Assignment() + "\n"; break;
            }
        }
        return text;
    }

private:
    int Next(int n)
    {
        // A linear congruential step that relies on unsigned wrap-around. The result, from 0 to n
        // - 1, is taken from the upper half because the low bits of such a generator repeat after
        // short periods. n must be positive.
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) % unsigned(n));
    }

    std::string Assignment()
    {
        static const char* const kTargets[] = {"y", "s", "r"};
        // About one assignment in four writes an array element through a computed index. The
        // inputs a and b are never targets.
        if (Next(4) == 0)
            return std::string(Next(2) ? "t[" : "u[") + Expression(2) + "] = " + Expression(3) + "; ";
        return std::string(kTargets[Next(3)]) + " = " + Expression(3) + "; ";
    }

    std::string Expression(int depth)
    {
        static const char* const kOperators[] = {" + ", " - ", " * ", " / ", " % ", " & ", " | ", " < ",
                                                  " <= ", " > ", " >= ", " == ", " != "};
        // Joins one to three factors without brackets, so the compiler's own precedence rules
        // decide the grouping. The argument of Next must equal the number of operators, here 13.
        std::string text = Factor(depth);
        int more = Next(3);
        for (int i = 0; i < more; ++i)
            text += kOperators[Next(13)] + Factor(depth);
        return text;
    }

    std::string Factor(int depth)
    {
        static const char* const kNames[] = {"a", "b", "s", "r", "y", "0.25", "-3", "1e2", "7"};
        static const char* const kFunctions[] = {"sin1", "cos1", "tan1", "log10", "rndint", "int"};
        // This ends the recursion: each nested expression is built with depth - 1, and at 0 a
        // plain name or number is returned. A value at depth 3 thus nests at most three levels.
        if (depth <= 0)
            return kNames[Next(9)];
        // Outcomes 4 and 5 reach default, so about a third of the factors are plain names or
        // numbers even where deeper nesting is allowed.
        switch (Next(6)) {
        case 0: return std::string(kFunctions[Next(6)]) + "(" + Expression(depth - 1) + ")";
        case 1:
            return std::string(Next(2) ? "max(" : "min(") + Expression(depth - 1) + ", " + Expression(depth - 1) +
                   ")";
        case 2: return std::string(Next(2) ? "t[" : "u[") + Expression(depth - 1) + "]";
        case 3: return "(" + Expression(depth - 1) + ")";
        default: return kNames[Next(9)];
        }
    }

    unsigned m_state;
};

}  // namespace

// Every text the compiler answers assembles to its end, and its code returns with the stack
// balanced, with and without SSE2, whatever the program (nested functions and elements, blocks of every kind, values
// that are NaN or infinite).
TEST(DspCodeRun, RandomProgramsAssembleWholeAndRun)
{
    CProgramMaker maker(20261212);
    int readWhole = 0;
    for (int i = 0; i < 150; ++i) {
        std::string source = maker.Program();
        SCOPED_TRACE(source);
        std::unique_ptr<zvdsptest::CSse2Flag> without;
        // Odd-numbered programs are compiled and run without SSE2, so both kinds of generated code
        // get 75 programs each.
        if (i % 2 != 0)
            without = std::make_unique<zvdsptest::CSse2Flag>(0);
        SDspCompileInfo info;
        std::string text = Compile(source, &info);
        readWhole += info.readWhole ? 1 : 0;
        // The routine is built and run even when the compiler did not read the source whole, since
        // a shortened text must assemble and return as well.
        CArenaRoutine routine(text);
        const float a[4] = {0.3f, -1.7f, 2.5f, 100.0f};
        // A random program need not use a, so its storage is looked for before it is written.
        if (routine.Has("a"))
            routine.Set("a", a);
        routine.RunInit();
        // Frames 0 to 2 take hop blocks through both the running and the skipping path. No output
        // is compared, as the point is that the code returns.
        for (DWORD frame = 0; frame < 3; ++frame)
            routine.Run(frame);
    }
    // Nearly every program fits in the registers.
    EXPECT_GT(readWhole, 140) << readWhole;
}
