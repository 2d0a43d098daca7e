// The array components, made by the factory and fed through real links: Set and Clear with
// their triggers and call ids, the Get Ats, the lazy float-array arithmetic against numpy
// float32 with its caching rules, the stereo min/max reduction against a numpy bucketing, the
// String forms against Python's % formatting, and the records against an independent Python
// struct encoder.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "components/data/arrays/Arrays.h"
#include "components/shared/ArrayBound.h"
#include "model/factory/TypeIds.h"
#include "platform/Exceptions.h"
#include "tests/components/data/arrays/ArrayTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// Bits of a float, for bit-for-bit comparisons with numpy.
uint32_t WordOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

std::string BitsText(const std::vector<float>& values)
{
    std::string text;
    for (float v : values)
        text += FormatString("%08x ", WordOf(v)).str();
    return text;
}



// Lines of a Python script's output.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ArraysTest : public ArrayFixture {
protected:
    void Trigger(CInstCustom* c, int input, int id) { c->L2R_TriggerId(id, short(input)); }
};

// One kind of user array: its type id, the source output feeding input 0, a value to store,
// the value read back and the elements, as text.
struct ArrayKind {
    const char* name;
    int typeId;
    int valueOutput;
    std::function<void(CArrayValueSource*, int)> setValue;  // the k-th value of the test
    std::function<std::string(CInstCustom*)> elements;
    const char* sends;  // the outputs a Set sends, in order
};

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

}  // namespace

// A Set grows the array with default elements to the index and stores the value there, then
// sends its outputs each with a new call id; an index below 0 or one that would grow the array
// beyond 2^24 elements is ignored, and so are triggers on the other inputs.
TEST_F(ArraysTest, SetGrowsTheArrayStoresAndSendsAndIgnoresIndexesOutOfRange)
{
    const std::vector<ArrayKind> kinds = {
        {"Float Array", TypeId::FloatArray, kSrcFloat, [](CArrayValueSource* s, int k) { s->floatValue = 1.5f + k; },
         [](CInstCustom* c) {
             std::vector<std::string> parts;
             for (float v : *c->R2L_GetFloatArray(1, 0))
                 parts.push_back(FormatString("%g", double(v)).str());
             return Join(parts);
         },
         "0 1"},
        {"Int Array", TypeId::IntArray, kSrcInt, [](CArrayValueSource* s, int k) { s->intValue = -7 + 10 * k; },
         [](CInstCustom* c) {
             std::vector<std::string> parts;
             for (int v : *c->R2L_GetIntArray(1, 0))
                 parts.push_back(std::to_string(v));
             return Join(parts);
         },
         "0 1"},
        {"String Array", TypeId::StringArray, kSrcString,
         [](CArrayValueSource* s, int k) { s->text = k == 0 ? CString("x") : CString("yz"); },
         [](CInstCustom* c) {
             std::vector<std::string> parts;
             for (const CString& v : *c->R2L_GetStringArray(1, 0))
                 parts.push_back("'" + v.str() + "'");
             return Join(parts);
         },
         "0 1 2"},
    };
    const int maxElements = kMaxArrayElements;
    ASSERT_EQ(maxElements, 1 << 20);
    for (const ArrayKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CInstCustom* c = Make<CInstCustom>(kind.typeId);
        CArrayValueSource* value = Feed(c, 0, kind.valueOutput);
        CArrayValueSource* index = Feed(c, 1, kSrcInt);
        CRecorder* sink = SinkAll(c);
        EXPECT_EQ(kind.elements(c), "");

        const std::string sends = kind.sends;
        kind.setValue(value, 0);
        index->intValue = 3;
        const int id = NewRequestId();
        Trigger(c, 2, id);
        EXPECT_EQ(Outputs(sink), sends);
        EXPECT_TRUE(FreshIds(TriggerIds(sink), id));
        EXPECT_EQ(value->requests, 1);
        EXPECT_EQ(index->requests, 1);

        kind.setValue(value, 1);
        index->intValue = 1;
        ClearLog(sink);
        Trigger(c, 2, NewRequestId());
        EXPECT_EQ(Outputs(sink), sends);
        const std::string stored = kind.elements(c);

        // Out of range, and the other inputs: nothing stored, nothing sent.
        for (int bad : {-1, INT_MIN, maxElements, maxElements + 1, INT_MAX}) {
            SCOPED_TRACE(bad);
            index->intValue = bad;
            ClearLog(sink);
            Trigger(c, 2, NewRequestId());
            EXPECT_EQ(Outputs(sink), "");
            EXPECT_EQ(kind.elements(c), stored);
        }
        index->intValue = 0;
        for (int input : {0, 1}) {
            Trigger(c, input, NewRequestId());
            EXPECT_EQ(Outputs(sink), "");
            EXPECT_EQ(kind.elements(c), stored);
        }
    }
    // The stored values, per kind: index 3 first, then index 1.
    auto elementsOf = [&](int typeId, const ArrayKind& kind) {
        CInstCustom* c = Make<CInstCustom>(typeId);
        CArrayValueSource* value = Feed(c, 0, kind.valueOutput);
        CArrayValueSource* index = Feed(c, 1, kSrcInt);
        kind.setValue(value, 0);
        index->intValue = 3;
        Trigger(c, 2, NewRequestId());
        kind.setValue(value, 1);
        index->intValue = 1;
        Trigger(c, 2, NewRequestId());
        return kind.elements(c);
    };
    EXPECT_EQ(elementsOf(TypeId::FloatArray, kinds[0]), "0,2.5,0,1.5");
    EXPECT_EQ(elementsOf(TypeId::IntArray, kinds[1]), "0,3,0,-7");
    EXPECT_EQ(elementsOf(TypeId::StringArray, kinds[2]), "'','yz','','x'");
}

// Clear empties a String Array and sends outputs 0 and "N" but not "Done"; "N" (output 2)
// answers the count, the other outputs 0; read as a String the entries are joined.
TEST_F(ArraysTest, StringArrayClearAndCount)
{
    auto* c = Make<CInstStringArray>(TypeId::StringArray);
    CArrayValueSource* value = Feed(c, 0, kSrcString);
    CArrayValueSource* index = Feed(c, 1, kSrcInt);
    CRecorder* sink = SinkAll(c);
    value->text = "ab";
    index->intValue = 2;
    Trigger(c, 2, NewRequestId());
    value->text = "c";
    index->intValue = 0;
    Trigger(c, 2, NewRequestId());
    EXPECT_EQ(c->R2L_GetInt(1, 2), 3);
    EXPECT_EQ(c->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(c->R2L_GetInt(1, 1), 0);
    EXPECT_EQ(c->R2L_GetString(1, 0, nullptr), CString("cab"));

    for (int round = 0; round < 2; ++round) {  // the second Clear finds the array empty
        SCOPED_TRACE(round);
        ClearLog(sink);
        const int id = NewRequestId();
        Trigger(c, 3, id);
        EXPECT_EQ(Outputs(sink), "0 2");
        EXPECT_TRUE(FreshIds(TriggerIds(sink), id));
        EXPECT_EQ(c->R2L_GetInt(1, 2), 0);
        EXPECT_TRUE(c->GetArray().empty());
        EXPECT_EQ(c->R2L_GetString(1, 0, nullptr), CString(""));
    }
}

// Read as a String, a Float Array answers "%f\r\n" per element and an Int Array "%d\r\n", as
// Python's % formatting prints the same values. The values avoid what the run time's texts,
// which the player keeps (platform/Format.h), print otherwise than Python: integer parts of
// more than 17 digits, exact ties at the sixth decimal (rounded half up) and -0.0.
TEST_F(ArraysTest, StringFormsMatchPythonsPercentFormatting)
{
    const std::vector<float> floats = {0.5f, -2.0f, 0.0f, 0.1f, 1.0f / 3.0f, 1234.5678f, 2.71828f, 1e10f, -9.5e15f,
                                       1e-7f, 0.0000005f, 2.5e-6f, 0.0000015f};
    const std::vector<int> ints = {0, -1, 42, INT_MAX, INT_MIN};
    auto* fa = Make<CInstFloatArray>(TypeId::FloatArray);
    auto* ia = Make<CInstIntArray>(TypeId::IntArray);
    CArrayValueSource* fv = Feed(fa, 0, kSrcFloat);
    CArrayValueSource* fi = Feed(fa, 1, kSrcInt);
    CArrayValueSource* iv = Feed(ia, 0, kSrcInt);
    CArrayValueSource* ii = Feed(ia, 1, kSrcInt);
    std::string floatArgs, intArgs;
    for (size_t k = 0; k < floats.size(); ++k) {
        fv->floatValue = floats[k];
        fi->intValue = int(k);
        Trigger(fa, 2, NewRequestId());
        floatArgs += FormatString("%s%.9g", k ? " " : "", double(floats[k])).str();
    }
    for (size_t k = 0; k < ints.size(); ++k) {
        iv->intValue = ints[k];
        ii->intValue = int(k);
        Trigger(ia, 2, NewRequestId());
        intArgs += (k ? " " : "") + std::to_string(ints[k]);
    }
    const std::string oracle = zvtest::RunPython(R"(
import struct, sys
f32 = lambda s: struct.unpack('<f', struct.pack('<f', float(s)))[0]
floats = ''.join('%f\r\n' % f32(s) for s in sys.argv[1].split())
ints = ''.join('%d\r\n' % int(s) for s in sys.argv[2].split())
sys.stdout.write((floats + '|' + ints).encode().hex())
)",
                                                 {floatArgs, intArgs});
    std::string hex;
    for (size_t k = 0; k + 1 < oracle.size(); k += 2)
        hex += char(std::stoi(oracle.substr(k, 2), nullptr, 16));
    const size_t bar = hex.find('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(fa->R2L_GetString(NewRequestId(), 0, nullptr).str(), hex.substr(0, bar));
    EXPECT_EQ(ia->R2L_GetString(NewRequestId(), 0, nullptr).str(), hex.substr(bar + 1));
    EXPECT_EQ(ia->R2L_GetString(NewRequestId(), 1, nullptr).str(), hex.substr(bar + 1));
}

// Get: the element at the index, 0 outside the array or without one; both triggers go on with
// the incoming call id, also when nothing was found; the other inputs are ignored.
TEST_F(ArraysTest, GetAtAnswersTheElementOrZeroAndPassesTheIncomingId)
{
    std::vector<float> floats = {1.5f, -2.0f, 7.25f};
    std::vector<int> ints = {4, -5, 6};
    auto* fg = Make<CInstFloatGetAt>(TypeId::FloatGetAt);
    auto* ig = Make<CInstIntGetAt>(TypeId::IntGetAt);
    CArrayValueSource* fArray = Feed(fg, 0, kSrcFloatArray);
    CArrayValueSource* iArray = Feed(ig, 0, kSrcIntArray);
    fArray->floats = &floats;
    iArray->ints = &ints;
    CArrayValueSource* fIndex = Feed(fg, 1, kSrcInt);
    CArrayValueSource* iIndex = Feed(ig, 1, kSrcInt);
    CRecorder* fSink = SinkAll(fg);
    CRecorder* iSink = SinkAll(ig);
    EXPECT_EQ(fg->R2L_GetFloat(1, 0), 0.0f);  // before the first Get
    EXPECT_EQ(ig->R2L_GetInt(1, 0), 0);

    const struct {
        int index;
        float f;
        int i;
    } cases[] = {{0, 1.5f, 4}, {2, 7.25f, 6}, {-1, 0.0f, 0}, {3, 0.0f, 0}, {1, -2.0f, -5}, {INT_MIN, 0.0f, 0},
                 {INT_MAX, 0.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        fIndex->intValue = iIndex->intValue = c.index;
        ClearLog(fSink);
        ClearLog(iSink);
        const int id = NewRequestId();
        Trigger(fg, 2, id);
        Trigger(ig, 2, id);
        EXPECT_EQ(fg->R2L_GetFloat(1, 0), c.f);
        EXPECT_EQ(ig->R2L_GetInt(1, 0), c.i);
        for (CRecorder* sink : {fSink, iSink}) {
            EXPECT_EQ(Outputs(sink), "0 1");
            EXPECT_EQ(TriggerIds(sink), std::vector<int>({id, id}));
        }
    }
    // The other inputs change nothing and send nothing.
    fIndex->intValue = 1;
    Trigger(fg, 2, NewRequestId());
    fIndex->intValue = iIndex->intValue = 0;
    ClearLog(fSink);
    for (int input : {0, 1}) {
        Trigger(fg, input, NewRequestId());
        Trigger(ig, input, NewRequestId());
    }
    EXPECT_EQ(Outputs(fSink), "");
    EXPECT_EQ(fg->R2L_GetFloat(1, 0), -2.0f);
    // A source answering no array, and no link at all, give 0.
    fArray->floats = nullptr;
    Trigger(fg, 2, NewRequestId());
    EXPECT_EQ(fg->R2L_GetFloat(1, 0), 0.0f);
    auto* unlinked = Make<CInstIntGetAt>(TypeId::IntGetAt);
    CRecorder* uSink = SinkAll(unlinked);
    const int id = NewRequestId();
    Trigger(unlinked, 2, id);
    EXPECT_EQ(unlinked->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(TriggerIds(uSink), std::vector<int>({id, id}));
}

// The three arithmetic components against numpy float32, bit for bit: A and B are the arrays
// on inputs 0 and 1 (input 0 may have a second link, merged element-wise first), V the Float on
// input 1; an absent array leaves its input unlinked.
TEST_F(ArraysTest, LazyArithmeticMatchesNumpyFloat32)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    struct Case {
        const char* op;  // "addarray", "add", "mult"
        std::vector<float> a;
        bool hasA;
        std::vector<float> a2;  // a second link on input 0 when not empty
        std::vector<float> b;
        bool hasB;
        float v;
    };
    const std::vector<Case> cases = {
        {"addarray", {1, 2, 3}, true, {}, {10}, true, 0},
        {"addarray", {1, 2, 3}, true, {}, {}, false, 0},
        {"addarray", {}, false, {}, {}, false, 0},
        {"addarray", {}, false, {}, {4, 5}, true, 0},
        {"addarray", {}, true, {}, {}, true, 0},
        {"addarray", {1, 2, 3}, true, {0.5f, 0.25f, 0, 8}, {10}, true, 0},
        {"addarray", {1e8f, 0.1f, -0.0f}, true, {}, {1, 0.2f, 0.0f}, true, 0},
        {"add", {1.5f, -2}, true, {}, {}, false, 3},
        {"mult", {1.5f, -2}, true, {}, {}, false, 3},
        {"add", {0.1f, 16777216.0f, 3.4e38f}, true, {}, {}, false, 1e38f},
        {"mult", {0.1f, 1e-30f, 3e38f, -0.0f}, true, {}, {}, false, 3e-10f},
        {"mult", {0.1f, 1e-30f, 3e38f}, true, {}, {}, false, 1e10f},
        {"add", {1, 2}, true, {7, 7, 7}, {}, false, 0.5f},
        {"add", {}, false, {}, {}, false, 3},
        {"mult", {}, true, {}, {}, false, 3},
    };
    std::ostringstream script;
    script << "import numpy as np, struct, sys, warnings\nwarnings.simplefilter('ignore')\n"
              "def arr(s):\n    return np.array([struct.unpack('<f', bytes.fromhex(w))[0] for w in s.split()], "
              "dtype=np.float32)\n"
              "def padded_sum(x, y):\n    n = max(len(x), len(y))\n"
              "    return np.pad(x, (0, n - len(x))) + np.pad(y, (0, n - len(y)))\n"
              "for line in sys.argv[1].splitlines():\n"
              "    op, a, a2, b, v = line.split('|')\n"
              "    a = padded_sum(arr(a), arr(a2)) if a2 else arr(a)\n"
              "    v = arr(v)[0]\n"
              "    r = padded_sum(a, arr(b)) if op == 'addarray' else (v + a if op == 'add' else v * a)\n"
              "    words = r.astype(np.float32).view(np.uint32)\n"
              "    print(' '.join('%08x' % w for w in words))\n";
    auto hexWords = [](const std::vector<float>& values) {
        std::string text;
        for (float v : values) {
            BYTE b[4];
            std::memcpy(b, &v, 4);
            text += FormatString("%02x%02x%02x%02x ", b[0], b[1], b[2], b[3]).str();
        }
        return text;
    };
    std::string input;
    for (const Case& c : cases)
        input += std::string(c.op) + "|" + hexWords(c.a) + "|" + hexWords(c.a2) + "|" + hexWords(c.b) + "|" +
                 hexWords({c.v}) + "\n";
    const std::vector<std::string> expected = Lines(zvtest::RunPython(script.str(), {input}));
    ASSERT_EQ(expected.size(), cases.size());

    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(std::string(c.op) + " case " + std::to_string(k));
        const std::string op = c.op;
        const int typeId = op == "addarray" ? TypeId::FloatArrayAddArray
                           : op == "add"    ? TypeId::FloatArrayAdd
                                            : TypeId::FloatArrayMult;
        auto* m = Make<CInstFloatArrayMaths>(typeId);
        std::vector<float> a = c.a, a2 = c.a2, b = c.b;
        if (c.hasA)
            Feed(m, 0, kSrcFloatArray)->floats = &a;
        if (!a2.empty())
            Feed(m, 0, kSrcFloatArray)->floats = &a2;
        if (op == "addarray" && c.hasB)
            Feed(m, 1, kSrcFloatArray)->floats = &b;
        if (op != "addarray")
            Feed(m, 1, kSrcFloat)->floatValue = c.v;
        const std::vector<float>* result = m->R2L_GetFloatArray(NewRequestId(), 0);
        ASSERT_NE(result, nullptr);
        std::string got;
        for (float v : *result)
            got += (got.empty() ? "" : " ") + FormatString("%08x", WordOf(v)).str();
        EXPECT_EQ(got, expected[k]);
    }
}

// When the arithmetic computes: a trigger computes and passes once per call id; a request
// computes the first time, and later only for a new id while a trigger fans out to several
// links (IsRunning), otherwise answering the kept result.
TEST_F(ArraysTest, LazyArithmeticComputesOncePerTriggerIdAndOnRequestOnlyDuringAFanOut)
{
    auto* add = Make<CInstFloatArrayMaths>(TypeId::FloatArrayAdd);
    std::vector<float> a = {1, 2};
    CArrayValueSource* arrayIn = Feed(add, 0, kSrcFloatArray);
    arrayIn->floats = &a;
    CArrayValueSource* v = Feed(add, 1, kSrcFloat);
    v->floatValue = 1;
    CRecorder* sink = SinkAll(add);

    // The first request computes, with no trigger sent.
    EXPECT_EQ(*add->R2L_GetFloatArray(NewRequestId(), 0), std::vector<float>({2, 3}));
    EXPECT_EQ(v->requests, 1);
    EXPECT_EQ(Outputs(sink), "");

    // A trigger computes and passes its id on once; the same id again does nothing.
    v->floatValue = 2;
    const int id = NewRequestId();
    for (int round = 0; round < 2; ++round) {
        add->L2R_TriggerId(id, short(round));  // any input
        EXPECT_EQ(v->requests, 2);
        EXPECT_EQ(TriggerIds(sink), std::vector<int>({id}));
    }
    EXPECT_EQ(*add->R2L_GetFloatArray(id, 0), std::vector<float>({3, 4}));

    // Requests with new ids outside a fan-out answer the kept result.
    v->floatValue = 5;
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(*add->R2L_GetFloatArray(NewRequestId(), 0), std::vector<float>({3, 4}));
    EXPECT_EQ(v->requests, 2);

    // A Float Get At reading the result when a trigger reaches it: through one link it gets the
    // kept result; when that trigger is fanned out to two links, it gets a new one.
    auto* get = Make<CInstFloatGetAt>(TypeId::FloatGetAt);
    Connect(add, 0, get, 0);
    Feed(get, 1, kSrcInt)->intValue = 1;
    CArrayValueSource* trigger = Feed(get, 2, kSrcTrigger);
    trigger->GetOutput(kSrcTrigger)->SendTrigger(NewRequestId());
    EXPECT_EQ(get->R2L_GetFloat(1, 0), 4.0f);
    EXPECT_EQ(v->requests, 2);
    Connect(trigger, kSrcTrigger, Probe(), 0);
    trigger->GetOutput(kSrcTrigger)->SendTrigger(NewRequestId());
    EXPECT_EQ(get->R2L_GetFloat(1, 0), 7.0f);
    EXPECT_EQ(v->requests, 3);
    // The kept result is now the new one, also outside the fan-out.
    EXPECT_EQ(*add->R2L_GetFloatArray(NewRequestId(), 0), std::vector<float>({6, 7}));
}

namespace {

// Frames (left, right) of the stereo test buffer: varied signs and magnitudes, no ties.
std::vector<float> StereoFrames(int frames)
{
    std::vector<float> samples;
    for (int k = 0; k < frames; ++k) {
        samples.push_back(float(std::sin(1.7 * k + 0.3) * (1 + k % 3)));
        samples.push_back(float(std::cos(2.9 * k) * 0.5 - 0.01 * k));
    }
    return samples;
}

}  // namespace

// The reduction against a numpy bucketing written from its description (frame 0 alone, then
// each |S| frames, the frames after the last multiple of S left out), with the bytes beyond
// whole frames ignored; "N samples" and the five triggers follow, in order 0 to 4.
TEST_F(ArraysTest, StereoReductionMatchesANumpyBucketing)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    const int frames = 10;
    const std::vector<float> samples = StereoFrames(frames);
    CMem* mem = NewArenaMem(frames * 8 + 4);  // and half a frame more
    ASSERT_NE(mem, nullptr);
    std::memcpy(mem->m_pData, samples.data(), frames * 8);
    mem->m_pData[frames * 2] = -1e30f;  // past the last whole frame: never reported

    auto* r = Make<CInstStereoBufferToFloatArrays>(TypeId::StereoBufferToFloatArrays);
    CArrayValueSource* buffer = Feed(r, 0, kSrcMem);
    buffer->mem = mem;
    CArrayValueSource* step = Feed(r, 1, kSrcInt);
    CRecorder* sink = SinkAll(r);

    const std::vector<int> steps = {4, 1, -4, 3, 9, 10, 11, -1, INT_MIN, INT_MAX};
    std::string stepArgs;
    for (int s : steps)
        stepArgs += (stepArgs.empty() ? "" : " ") + std::to_string(s);
    std::string frameArgs;
    for (float v : samples)
        frameArgs += FormatString("%s%08x", frameArgs.empty() ? "" : " ", WordOf(v)).str();
    const std::vector<std::string> expected = Lines(zvtest::RunPython(R"(
import numpy as np, sys
words = np.array([int(w, 16) for w in sys.argv[1].split()], dtype=np.uint32).view(np.float32)
left, right = words[0::2], words[1::2]
for s in (int(w) for w in sys.argv[2].split()):
    ends = [i for i in range(len(left)) if i % abs(s) == 0]
    starts = [0] + [e + 1 for e in ends[:-1]]
    out = [[f(ch[b:e + 1]) for b, e in zip(starts, ends)]
           for ch, f in ((left, np.min), (left, np.max), (right, np.min), (right, np.max))]
    print('|'.join(' '.join('%08x' % np.float32(x).view(np.uint32) for x in o) for o in out) + '|%d' % len(ends))
)",
                                                                      {frameArgs, stepArgs}));
    ASSERT_EQ(expected.size(), steps.size());
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k]);
        step->intValue = steps[k];
        ClearLog(sink);
        const int id = NewRequestId();
        r->L2R_TriggerId(id, 0);
        std::string got;
        for (short out = 0; out < 4; ++out) {
            std::string words = BitsText(*r->R2L_GetFloatArray(1, out));
            if (!words.empty())
                words.pop_back();
            got += words + "|";
        }
        got += std::to_string(r->R2L_GetInt(1, 4));
        EXPECT_EQ(got, expected[k]);
        EXPECT_EQ(Outputs(sink), "0 1 2 3 4");
        EXPECT_TRUE(FreshIds(TriggerIds(sink), id));
    }
    EXPECT_EQ(r->R2L_GetFloatArray(1, 4), nullptr);
    EXPECT_EQ(r->R2L_GetInt(1, 0), 0);

    // A step of 0, no buffer, or a trigger at the Step input leave the arrays and N as they
    // were and send nothing.
    step->intValue = 4;
    r->L2R_TriggerId(NewRequestId(), 0);
    const std::vector<float> leftMin = *r->R2L_GetFloatArray(1, 0);
    ASSERT_EQ(r->R2L_GetInt(1, 4), 3);
    ClearLog(sink);
    step->intValue = 0;
    r->L2R_TriggerId(NewRequestId(), 0);
    step->intValue = 1;
    buffer->mem = nullptr;
    r->L2R_TriggerId(NewRequestId(), 0);
    buffer->mem = mem;
    r->L2R_TriggerId(NewRequestId(), 1);
    EXPECT_EQ(Outputs(sink), "");
    EXPECT_EQ(*r->R2L_GetFloatArray(1, 0), leftMin);
    EXPECT_EQ(r->R2L_GetInt(1, 4), 3);

    // A buffer of 12 bytes is one frame; one of 4 bytes none, which still reports (N 0).
    mem->m_nSize = 12;
    r->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(r->R2L_GetInt(1, 4), 1);
    for (short out = 0; out < 4; ++out)
        EXPECT_EQ(*r->R2L_GetFloatArray(1, out), std::vector<float>({samples[out < 2 ? 0 : 1]}));
    mem->m_nSize = 4;
    ClearLog(sink);
    r->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(r->R2L_GetInt(1, 4), 0);
    EXPECT_TRUE(r->R2L_GetFloatArray(1, 3)->empty());
    EXPECT_EQ(Outputs(sink), "0 1 2 3 4");
    ReleaseArenaMem(mem);
}

// The records of "Float Array" and "String Array" against an independent Python struct
// encoder: exact bytes both ways, older versions restore them empty, and a count larger than
// the bytes left is refused as damaged without a large allocation.
TEST_F(ArraysTest, RecordsRoundTripAndRefuseDamagedCounts)
{
    const std::string hex = zvtest::RunPython(std::string(PythonArchive()) + R"(
long = bytes((33 + k % 90) for k in range(300))
records = [
    struct.pack('<I2f', 2, 0.5, -2.0),
    struct.pack('<I', 3) + cstr(b'first') + cstr(b'') + cstr(long),
    struct.pack('<I', 0xFFFFFFFF) + struct.pack('<2f', 1, 2),
    struct.pack('<I', 3) + struct.pack('<2f', 1, 2),
    struct.pack('<I', 0x40000000) + bytes(64),
    struct.pack('<I', 0x7FFFFFFF) + cstr(b'a'),
    struct.pack('<I', 5) + cstr(b'ab'),
    struct.pack('<I', 0),
]
for r in records:
    print(r.hex())
)");
    const std::vector<std::vector<BYTE>> records = FromHexLines(hex, true);
    ASSERT_EQ(records.size(), 8u);
    const std::vector<BYTE>& floatRecord = records[0];
    const std::vector<BYTE>& stringRecord = records[1];

    auto* fa = Make<CInstFloatArray>(TypeId::FloatArray);
    EXPECT_EQ(Load(floatRecord, [&](CArchive& ar) { fa->LoadBinData(ar, CInstFloatArray::kRecordVersion); }), 0);
    EXPECT_EQ(fa->GetArray(), std::vector<float>({0.5f, -2.0f}));
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { fa->SaveBinData(ar); })), zvtest::Hex(floatRecord));
    // The elements read are appended to what the array holds.
    EXPECT_EQ(Load(floatRecord, [&](CArchive& ar) { fa->LoadBinData(ar, 80); }), 0);
    EXPECT_EQ(fa->GetArray(), std::vector<float>({0.5f, -2.0f, 0.5f, -2.0f}));
    auto* older = Make<CInstFloatArray>(TypeId::FloatArray);
    EXPECT_EQ(Load(floatRecord, [&](CArchive& ar) { older->LoadBinData(ar, 76); }), long(floatRecord.size()));
    EXPECT_TRUE(older->GetArray().empty());
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { older->SaveBinData(ar); })), zvtest::Hex(records[7]));

    auto* sa = Make<CInstStringArray>(TypeId::StringArray);
    EXPECT_EQ(Load(stringRecord, [&](CArchive& ar) { sa->LoadBinData(ar, CInstStringArray::kRecordVersion); }), 0);
    ASSERT_EQ(sa->GetArray().size(), 3u);
    EXPECT_EQ(sa->GetArray()[0], CString("first"));
    EXPECT_EQ(sa->GetArray()[1], CString(""));
    EXPECT_EQ(sa->GetArray()[2].GetLength(), 300);
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { sa->SaveBinData(ar); })), zvtest::Hex(stringRecord));
    auto* olderStrings = Make<CInstStringArray>(TypeId::StringArray);
    EXPECT_EQ(Load(stringRecord, [&](CArchive& ar) { olderStrings->LoadBinData(ar, 69); }),
              long(stringRecord.size()));
    EXPECT_TRUE(olderStrings->GetArray().empty());

    // Damaged counts: refused, the array as it was, nothing large allocated.
    const long peakBefore = PeakKiB();
    for (int k : {2, 3, 4}) {
        SCOPED_TRACE(k);
        try {
            Load(records[size_t(k)], [&](CArchive& ar) { fa->LoadBinData(ar, 80); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
        EXPECT_EQ(fa->GetArray().size(), 4u);
    }
    for (int k : {2, 4, 5, 6}) {
        SCOPED_TRACE(k);
        try {
            Load(records[size_t(k)], [&](CArchive& ar) { sa->LoadBinData(ar, 80); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
        EXPECT_EQ(sa->GetArray().size(), 3u);
    }
    EXPECT_LT(PeakKiB() - peakBefore, kLargeAllocationKiB);
}
