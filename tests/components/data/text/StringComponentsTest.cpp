// The string components, made by the factory and fed through real links: the computations
// on request against Python's own bytes operations, the pass-on rules for triggers and call
// ids, and the three components that compute on a trigger ("Format String", "Sort String
// Array", "String Get At").
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "components/data/text/StringComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// Pins of the recorder (DataFixture::Probe): Float, Int, String, Boolean in that order.
enum : int { kFloatPin = 0, kIntPin = 1, kStringPin = 2, kBooleanPin = 3 };

// Answers the string array and the code unit the test sets (null when unset).
class CArraySource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<CString>* R2L_GetStringArray(int, short) override { return array; }
    CCodeUnit* R2L_GetCode(int, short) override { return unit; }
    std::vector<CString>* array = nullptr;
    CCodeUnit* unit = nullptr;
};

// Bytes as the shared test helper prints them ("41 E9"), which Python's bytes.fromhex reads.
std::string Hex(const std::string& bytes)
{
    return zvtest::Hex(std::vector<BYTE>(bytes.begin(), bytes.end()));
}

class StringComponentsTest : public DataFixture {
protected:
    StringComponentsTest() : arraySymbol(MakeSymbol(963, {}, {{CT_STRINGARRAY, 4, 1}, {CT_CODE, 4, 3}})) {}

    // A component of the type id with one recorder feeding each input: String inputs from the
    // recorder's String pin, Int inputs from its Float pin (an Int input truncates the sum),
    // Boolean inputs from its Boolean pin. sources[k] feeds input k.
    CInstCustom* MakeFed(int typeId, std::vector<CRecorder*>& sources)
    {
        CInstCustom* c = Make<CInstCustom>(typeId);
        for (int k = 0; k < c->GetInputCount(); ++k) {
            CRecorder* s = Probe();
            const int type = c->GetInput(k)->GetTypeId();
            Connect(s, type == CT_STRING ? kStringPin : type == CT_BOOLEAN ? kBooleanPin : kFloatPin, c, k);
            sources.push_back(s);
        }
        return c;
    }

    CArraySource* ArraySource()
    {
        auto* s = new CArraySource(&engine, module, arraySymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        return s;
    }

    // A recorder logging the triggers of every output of c: output k reaches its input k.
    CRecorder* SinkAll(CInstCustom* c)
    {
        CRecorder* sink = Probe();
        for (int k = 0; k < c->GetOutputCount(); ++k)
            Connect(c, k, sink, k);
        return sink;
    }

    std::unique_ptr<CSymbol> arraySymbol;
};

// One computation on request: the operation's name for the Python oracle, the text T, the
// second text S, the position P (or code) and the count or case flag N.
struct OpCase {
    const char* op;
    std::string t;
    std::string s;
    int p;
    int n;
};

// Python's answer per case: the bytes as hex, or "i" and an integer.
const char* const kPythonOracle = R"(
import json, sys
def hexed(b):
    return ' '.join('%02X' % x for x in b)
for c in json.loads(sys.argv[1]):
    op, t, s, p, n = c['op'], bytes.fromhex(c['t']), bytes.fromhex(c['s']), c['p'], c['n']
    if op == 'replace':
        r = (t[:p] + s + t[p + len(s):])[:len(t)] if 0 <= p < len(t) else t
    elif op == 'left':
        r = t[:p] if p >= 1 else b''
    elif op == 'right':
        r = t[max(p, 0):]
    elif op == 'find':
        hay, needle = (t, s) if n else (t.upper(), s.upper())
        r = hay.find(needle) if s else -1
    elif op == 'extract':
        r = t[p:p + n] if 0 <= p < len(t) and n >= 0 else b''
    elif op == 'length':
        r = len(t)
    elif op == 'ascii':
        r = t[0] if t else 0
    elif op == 'char':
        r = bytes([p & 255]) if p else b''
    elif op == 'add':
        r = t + s
    elif op == 'roundtrip':
        r = b''.join(bytes([b]) for b in list(t))
    print(hexed(r) if isinstance(r, bytes) else 'i%d' % r)
)";

}  // namespace

// Every component computed on request, over texts with upper and lower case, bytes above 127
// and the out-of-range positions and counts that must give the stated answers, not a fault.
TEST_F(StringComponentsTest, RequestsAnswerAsPythonsBytesOperations)
{
    const std::string e9 = "\xE9t\xC9";
    const std::vector<OpCase> cases = {
        {"replace", "abcdef", "XYZ", 4, 0},   {"replace", "abcdef", "XYZ", 6, 0},
        {"replace", "abcdef", "XYZ", -1, 0},  {"replace", "abcdef", "XY", 1, 0},
        {"replace", "abcdef", "", 2, 0},      {"replace", "", "XYZ", 0, 0},
        {"replace", "abc", "XYZ", 2000000000, 0},
        {"left", "abc", "", 0, 0},            {"right", "abc", "", 0, 0},
        {"left", "abc", "", 5, 0},            {"right", "abc", "", 5, 0},
        {"left", "abc", "", -3, 0},           {"right", "abc", "", -3, 0},
        {"left", "abc", "", 1, 0},            {"right", "abc", "", 1, 0},
        {"left", "", "", 1, 0},               {"right", "", "", 1, 0},
        {"find", "abc", "B", 0, 0},           {"find", "abc", "B", 0, 1},
        {"find", "abc", "", 0, 0},            {"find", "abc", "", 0, 1},
        {"find", "abcABC", "C", 0, 1},        {"find", "abcABC", "C", 0, 0},
        {"find", "aaab", "aab", 0, 1},        {"find", "", "x", 0, 0},
        {"find", e9, "T", 0, 0},              {"find", e9, "\xC9", 0, 1},
        {"extract", "abc", "", 1, 5},         {"extract", "abc", "", 1, -1},
        {"extract", "abc", "", 3, 1},         {"extract", "abc", "", -1, 2},
        {"extract", "abcdef", "", 2, 3},      {"extract", "abcdef", "", 5, 2000000000},
        {"extract", "abc", "", 0, 0},
        {"length", "", "", 0, 0},             {"length", "abc", "", 0, 0},
        {"length", e9, "", 0, 0},
        {"ascii", "", "", 0, 0},              {"ascii", "A", "", 0, 0},
        {"ascii", e9, "", 0, 0},
        {"char", "", "", 0, 0},               {"char", "", "", 65, 0},
        {"char", "", "", 233, 0},             {"char", "", "", 256, 0},
        {"char", "", "", 321, 0},             {"char", "", "", -1, 0},
        {"add", "ab", "cd", 0, 0},            {"add", "", "cd", 0, 0},
        {"add", e9, "", 0, 0},
        {"roundtrip", "", "", 0, 0},          {"roundtrip", "a" + e9, "", 0, 0},
    };
    std::string json = "[";
    for (const OpCase& c : cases) {
        json += std::string(json.size() > 1 ? "," : "") + "{\"op\":\"" + c.op + "\",\"t\":\"" + Hex(c.t) +
                "\",\"s\":\"" + Hex(c.s) + "\",\"p\":" + std::to_string(c.p) + ",\"n\":" + std::to_string(c.n) + "}";
    }
    json += "]";
    const std::string oracle = zvtest::RunPython(kPythonOracle, {json});
    std::vector<std::string> expected;
    for (size_t at = 0; at < oracle.size();) {
        const size_t end = oracle.find('\n', at);
        expected.push_back(oracle.substr(at, end - at));
        at = end == std::string::npos ? oracle.size() : end + 1;
    }
    ASSERT_EQ(expected.size(), cases.size());

    // One component per operation; the case sets what its sources answer.
    struct Fed {
        CInstCustom* c;
        std::vector<CRecorder*> in;
    };
    auto fed = [&](int typeId) {
        Fed f;
        f.c = MakeFed(typeId, f.in);
        return f;
    };
    Fed replace = fed(TypeId::StringReplace), split = fed(TypeId::StringSplit), find = fed(TypeId::StringFind),
        extract = fed(TypeId::StringExtract), length = fed(TypeId::StringLength), ascii = fed(TypeId::StringToAscii),
        chr = fed(TypeId::AsciiToString), add = fed(TypeId::StringAdd), toArray = fed(TypeId::StringToStringArray);
    auto* fromArray = Make<CInstStringArrayToString>(TypeId::StringArrayToString);
    Connect(toArray.c, 0, fromArray, 0);
    CRecorder* caseOff = Probe();  // a second "Case" link that answers false: the OR decides
    Connect(caseOff, kBooleanPin, find.c, 2);

    for (size_t k = 0; k < cases.size(); ++k) {
        const OpCase& c = cases[k];
        SCOPED_TRACE(std::string(c.op) + " t=" + Hex(c.t) + " s=" + Hex(c.s) + " p=" + std::to_string(c.p) +
                     " n=" + std::to_string(c.n));
        const std::string op = c.op;
        const int id = NewRequestId();
        for (Fed* f : {&replace, &split, &find, &extract, &length, &ascii, &add, &toArray}) {
            f->in[0]->m_stringAnswer = CString(c.t.data(), int(c.t.size()));
        }
        std::string got;
        if (op == "replace") {
            replace.in[1]->m_floatAnswer = float(c.p);
            replace.in[2]->m_stringAnswer = CString(c.s.data(), int(c.s.size()));
            got = Hex(replace.c->R2L_GetString(id, 0, nullptr).str());
        } else if (op == "left" || op == "right") {
            split.in[1]->m_floatAnswer = float(c.p);
            got = Hex(split.c->GetOutput(op == "left" ? 0 : 1)->R2L_GetString(id, nullptr).str());
        } else if (op == "find") {
            find.in[1]->m_stringAnswer = CString(c.s.data(), int(c.s.size()));
            find.in[2]->m_boolAnswer = c.n != 0;
            got = "i" + std::to_string(find.c->GetOutput(0)->R2L_GetInt(id));
        } else if (op == "extract") {
            extract.in[1]->m_floatAnswer = float(c.p);
            extract.in[2]->m_floatAnswer = float(c.n);
            got = Hex(extract.c->R2L_GetString(id, 0, nullptr).str());
        } else if (op == "length") {
            got = "i" + std::to_string(length.c->GetOutput(0)->R2L_GetInt(id));
        } else if (op == "ascii") {
            got = "i" + std::to_string(ascii.c->GetOutput(0)->R2L_GetInt(id));
        } else if (op == "char") {
            chr.in[0]->m_floatAnswer = float(c.p);
            got = Hex(chr.c->R2L_GetString(id, 0, nullptr).str());
        } else if (op == "add") {
            add.in[1]->m_stringAnswer = CString(c.s.data(), int(c.s.size()));
            got = Hex(add.c->R2L_GetString(id, 0, nullptr).str());
        } else if (op == "roundtrip") {
            const std::vector<CString>* bytes = toArray.c->R2L_GetStringArray(id, 0);
            ASSERT_NE(bytes, nullptr);
            ASSERT_EQ(bytes->size(), c.t.size());
            for (const CString& b : *bytes)
                EXPECT_EQ(b.GetLength(), 1);
            got = Hex(fromArray->R2L_GetString(id, 0, nullptr).str());
        }
        EXPECT_EQ(got, expected[k]);
    }
}

// "Find" with "Case" unlinked compares without case; "String Array to String" without an array
// answers the empty text.
TEST_F(StringComponentsTest, UnlinkedInputsReadAsEmptyFalseOrNull)
{
    auto* find = Make<CInstStringFind>(TypeId::StringFind);
    CRecorder* text = Probe();
    CRecorder* needle = Probe();
    text->m_stringAnswer = "abc";
    needle->m_stringAnswer = "B";
    Connect(text, kStringPin, find, 0);
    Connect(needle, kStringPin, find, 1);
    EXPECT_EQ(find->R2L_GetInt(NewRequestId(), 0), 1);

    auto* join = Make<CInstStringArrayToString>(TypeId::StringArrayToString);
    EXPECT_EQ(join->R2L_GetString(NewRequestId(), 0, nullptr), "");
    CArraySource* source = ArraySource();
    Connect(source, 0, join, 0);
    EXPECT_EQ(join->R2L_GetString(NewRequestId(), 0, nullptr), "");
    std::vector<CString> parts = {"ab", "", "c"};
    source->array = &parts;
    EXPECT_EQ(join->R2L_GetString(NewRequestId(), 0, nullptr), "abc");

    auto* add = Make<CInstStringAdd>(TypeId::StringAdd);
    EXPECT_EQ(add->R2L_GetString(NewRequestId(), 0, nullptr), "");
    auto* chr = Make<CInstAsciiToString>(TypeId::AsciiToString);
    EXPECT_EQ(chr->R2L_GetString(NewRequestId(), 0, nullptr), "");
}

// "String Find" answers where the text holds the letters looked for: never inside a letter the
// text keeps in its own form, whose bytes after the mark read as Windows-1252 letters ("音" is
// 0x81 and "é\x9F³"), and it goes on past such a place. Its position counts bytes, so "String
// Split" and "String Replace" fed by it cut and overwrite the text between letters: the two
// parts show the text's letters, and a Japanese letter is never cut in two.
TEST_F(StringComponentsTest, FindAnswersWholeLettersThatSplitAndReplaceKeep)
{
    const auto u = [](const char* utf8) { return Utf8ToAnsi(utf8); };
    const struct {
        const char* what;
        CString text;
        CString find;
        bool matchCase;
        int expected;
        const char* replaced;  // "String Replace" with as many "#" as "Find" has bytes, in UTF-8
    } cases[] = {
        {"\u00e9 in \u97f3\u697d", u("\u97f3\u697d"), "\xE9", true, -1, "\u97f3\u697d"},
        {"\u00e8 in \u65e5\u8a18", u("\u65e5\u8a18"), "\xE8", true, -1, "\u65e5\u8a18"},
        {"\u2014 in \u65e5\u672c", u("\u65e5\u672c"), "\x97", true, -1, "\u65e5\u672c"},
        {"\u00a5 in \u65e5\u672c", u("\u65e5\u672c"), "\xA5", false, -1, "\u65e5\u672c"},
        {"\u00c5 in \u0141\u00f3d\u017a", u("\u0141\u00f3d\u017a"), "\xC5", true, -1, "\u0141\u00f3d\u017a"},
        {"\u00e3 in \u3042", u("\u3042"), "\xE3", true, -1, "\u3042"},
        {"\u00b9 in \U0001F3B9", u("\U0001F3B9"), "\xB9", true, -1, "\U0001F3B9"},
        {"the mark in \u65e5\u672c", u("\u65e5\u672c"), "\x81", true, -1, "\u65e5\u672c"},
        {"\u00e9 after \u97f3\u697d", u("\u97f3\u697d caf\u00e9"), "\xE9", true, 12, "\u97f3\u697d caf#"},
        {"CAF\u00e9 after \u97f3\u697d, without case", u("\u97f3\u697d caf\u00e9"), "CAF\xE9", false, 9,
         "\u97f3\u697d ####"},
        {"\u00c9 is no \u00e9, without case", u("\u97f3\u697d caf\u00e9"), "\xC9", false, -1, "\u97f3\u697d caf\u00e9"},
        {"ABC after \u65e5\u672c, without case", u("\u65e5\u672c abc"), "ABC", false, 9, "\u65e5\u672c ###"},
        {"ABC after \u65e5\u672c, with case", u("\u65e5\u672c abc"), "ABC", true, -1, "\u65e5\u672c abc"},
        {"Gru\u00df in \u201eGru\u00df\u201c", u("\u201eGru\u00df\u201c"), u("Gru\u00df"), true, 1, "\u201e####\u201c"},
        {"\u00e9 in caf\u00e9", "caf\xE9", "\xE9", true, 3, "caf#"},
        {"\u672c in \u65e5\u672c", u("\u65e5\u672c"), u("\u672c"), false, 4, "\u65e5####"},
        {"\U0001F3B9 after text", u("Klavier \U0001F3B9"), u("\U0001F3B9"), true, 8,
         "Klavier #####"},
        {"a Latin-1 name's kept byte", SystemToAnsi("caf\xE9.wav"), SystemToAnsi("\xE9"), true, 3,
         "caf####.wav"},
        {"\u00e9 in a Latin-1 name", SystemToAnsi("caf\xE9.wav"), "\xE9", true, -1, "caf\uFFFD.wav"},
        {"a cut mark and lead", u("\u65e5\u672c"), "\x81\xE6", true, -1, "\u65e5\u672c"},
        {"a letter's UTF-8 without its mark", u("\u65e5\u672c\u65e5"), "\xE6\x97\xA5", true, -1,
         "\u65e5\u672c\u65e5"},
        {"a cut form the text holds as bytes", u("\u65e5") + "\x81\xE6", "\x81\xE6", true, 4,
         "\u65e5##"},
        {"a stray mark of the design's own", "a\x81" "b", "\x81", true, 1, "a#b"},
        {"a stray mark and the mark of \u0141", "\x81\x81\xC5\x81", "\x81\x81", true, -1, "\u0081\u0141"},
    };
    std::vector<CRecorder*> in;
    CInstCustom* find = MakeFed(TypeId::StringFind, in);
    auto* split = Make<CInstCustom>(TypeId::StringSplit);
    auto* replace = Make<CInstCustom>(TypeId::StringReplace);
    CRecorder* with = Probe();
    for (CInstCustom* c : {split, replace}) {
        Connect(in[0], kStringPin, c, 0);
        Connect(find, 0, c, 1);
    }
    Connect(with, kStringPin, replace, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in[0]->m_stringAnswer = c.text;
        in[1]->m_stringAnswer = c.find;
        in[2]->m_boolAnswer = c.matchCase;
        with->m_stringAnswer = CString('#', c.find.GetLength());
        EXPECT_EQ(find->GetOutput(0)->R2L_GetInt(NewRequestId()), c.expected);
        const int id = NewRequestId();
        const CString left = split->GetOutput(0)->R2L_GetString(id, nullptr);
        const CString right = split->GetOutput(1)->R2L_GetString(id, nullptr);
        EXPECT_EQ(left + right, c.text);
        EXPECT_EQ(AnsiToUtf8(left) + AnsiToUtf8(right), AnsiToUtf8(c.text));
        EXPECT_EQ(AnsiToUtf8(replace->GetOutput(0)->R2L_GetString(NewRequestId(), nullptr)), c.replaced);
    }
}

// The components computed on request pass a call id on once from each output in order, however
// often it arrives and at whichever input; "Code to Str'g" passes every trigger; "Float to
// String" none.
TEST_F(StringComponentsTest, TriggersPassOnOncePerCallId)
{
    struct Case {
        int typeId;
        bool everyTime;
        bool never;
    };
    const Case cases[] = {
        {TypeId::StringArrayToString, false, false}, {TypeId::StringToStringArray, false, false},
        {TypeId::StringReplace, false, false},       {TypeId::StringSplit, false, false},
        {TypeId::StringFind, false, false},          {TypeId::StringLength, false, false},
        {TypeId::StringExtract, false, false},       {TypeId::StringToAscii, false, false},
        {TypeId::AsciiToString, false, false},       {TypeId::StringAdd, false, false},
        {TypeId::CodeToString, true, false},         {TypeId::FloatToString, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstCustom* component = Make<CInstCustom>(c.typeId);
        CRecorder* sink = SinkAll(component);
        const int last = component->GetInputCount() - 1;
        const int id = NewRequestId(), next = NewRequestId();
        component->L2R_TriggerId(id, 0);
        component->L2R_TriggerId(id, short(last));
        component->L2R_TriggerId(id, 0);
        component->L2R_TriggerId(next, short(last));

        std::vector<std::string> log;
        std::vector<int> ids;
        const std::vector<int> sent = c.never ? std::vector<int>{}
                                      : c.everyTime ? std::vector<int>{id, id, id, next}
                                                    : std::vector<int>{id, next};
        for (int sentId : sent) {
            for (int k = 0; k < component->GetOutputCount(); ++k) {
                log.push_back("trigger " + std::to_string(k));
                ids.push_back(sentId);
            }
        }
        EXPECT_EQ(sink->m_log, log);
        EXPECT_EQ(sink->m_ids, ids);
    }
}

// "Format String": the result is made on a trigger with the caller's id and kept; formats that
// cannot take the one value leave it empty and send nothing.
TEST_F(StringComponentsTest, FormatStringFormatsOneValueOnATrigger)
{
    enum Source { kNone, kFloat, kInt, kText };
    struct Case {
        Source source;
        const char* value;   // typed into the source
        const char* format;
        const char* python;  // the value as Python formats it, or null
        const char* expected;  // when Python is no oracle (three-digit exponents, refusals)
        bool sent;
    };
    const Case cases[] = {
        {kFloat, "3.14159", "5.2f", "3.14159", nullptr, true},
        {kInt, "7", "04d", "7", nullptr, true},
        {kInt, "255", "%x", "255", nullptr, true},
        {kInt, "-42", "%+6d", "-42", nullptr, true},
        {kInt, "5", "%d units", "5", nullptr, true},
        {kInt, "65", "%c", "65", nullptr, true},
        {kFloat, "2.75", "%g", "2.75", nullptr, true},
        {kFloat, "0.5", "%%%.3f%%", "0.5", nullptr, true},
        {kText, "7.9", "%d", "7", nullptr, true},       // not a Float source: truncated first
        {kFloat, "2.75", "%d", "2", nullptr, true},     // an integer conversion truncates a double
        {kInt, "7", "%.1f", "7.0", nullptr, true},      // a floating conversion widens an integer
        {kInt, "5", "%ld", "5", nullptr, true},
        {kInt, "5", "%lld", nullptr, "5", true},        // length modifiers are not read
        {kFloat, "1234.5", "%e", nullptr, "1.234500e+003", true},
        {kInt, "70000", "%hd", nullptr, "4464", true},
        {kInt, "3", "%%", nullptr, "%", true},
        {kInt, "3", "", nullptr, "", true},
        {kInt, "3", "%s", nullptr, "", false},
        {kInt, "3", "x%sy", nullptr, "", false},
        {kInt, "3", "%%s", nullptr, "", false},
        {kNone, "", "%d", nullptr, "", false},
        {kInt, "3", "%5s", nullptr, "", false},
        {kInt, "3", "s", nullptr, "", false},           // becomes "%s"
        {kInt, "3", "%n", nullptr, "", false},
        {kInt, "3", "%p", nullptr, "", false},
        {kInt, "3", "%d %d", nullptr, "", false},
        {kInt, "3", "%*d", nullptr, "", false},
        {kInt, "3", "%.*f", nullptr, "", false},
        {kInt, "3", "%5", nullptr, "", false},
        {kInt, "3", "%99999d", nullptr, "", false},
        {kInt, "3", "%.99999999999f", nullptr, "", false},
        {kInt, "3", "%4096d", nullptr, nullptr, true},  // the widest field still taken
    };
    std::string script;
    for (const Case& c : cases) {
        if (c.python) {
            const std::string f = c.format[0] == '%' ? c.format : std::string("%") + c.format;
            script += "print(' '.join('%02X' % b for b in ('" + f + "' % " + c.python + ").encode()))\n";
        }
    }
    const std::string oracle = zvtest::RunPython(script);

    size_t line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " of " + c.value);
        auto* format = Make<CInstFormatString>(TypeId::FormatString);
        EXPECT_EQ(format->R2L_GetString(NewRequestId(), 0, nullptr), "");
        CRecorder* formatText = Probe();
        formatText->m_stringAnswer = c.format;
        Connect(formatText, kStringPin, format, 1);
        if (c.source == kFloat || c.source == kInt) {
            auto* value = Make<CInstEditBase>(c.source == kFloat ? TypeId::Float : TypeId::Int);
            Type(value, c.value);
            Connect(value, 0, format, 0);
        } else if (c.source == kText) {
            CRecorder* value = Probe();
            value->m_stringAnswer = c.value;
            Connect(value, kStringPin, format, 0);
        }
        CRecorder* sink = SinkAll(format);
        const int id = NewRequestId();
        format->L2R_TriggerId(id, 1);

        std::string expected;
        if (c.python) {
            const size_t end = oracle.find('\n', line);
            expected = oracle.substr(line, end - line);
            line = end + 1;
        } else if (c.expected) {
            expected = Hex(c.expected);
        } else {
            expected = Hex(std::string(4095, ' ') + "3");
        }
        EXPECT_EQ(Hex(format->R2L_GetString(NewRequestId(), 0, nullptr).str()), expected);
        EXPECT_EQ(sink->m_ids, c.sent ? std::vector<int>{id} : std::vector<int>{});
    }
}

// "Sort String Array" sorts a copy by byte order on any trigger, reading with a new id and
// sending with another; without an array it keeps what it has and sends nothing.
TEST_F(StringComponentsTest, SortStringArrayOrdersByBytesOnATrigger)
{
    auto* sort = Make<CInstSortStringArray>(TypeId::SortStringArray);
    CArraySource* source = ArraySource();
    Connect(source, 0, sort, 0);
    CRecorder* sink = SinkAll(sort);

    std::vector<CString> input = {"b", "B", "a", "\xE9", "", "ab", "a", "Z"};
    const std::string oracle = zvtest::RunPython(
        "import sys\nfor w in sorted(bytes.fromhex(h) for h in sys.argv[1:]):\n"
        "    print(' '.join('%02X' % b for b in w))\n",
        [&] {
            std::vector<std::string> args;
            for (const CString& w : input)
                args.push_back(Hex(w.str()));
            return args;
        }());
    source->array = &input;
    const int id = NewRequestId();
    sort->L2R_TriggerId(id, 0);
    sort->L2R_TriggerId(id, 0);  // a repeated id sorts again

    const std::vector<CString>* sorted = sort->GetOutput(0)->R2L_GetStringArray(NewRequestId());
    ASSERT_NE(sorted, nullptr);
    std::string got, lines;
    for (const CString& w : *sorted) {
        got += Hex(w.str()) + "\n";
        lines += w.str() + "\r\n";
    }
    EXPECT_EQ(got, oracle);
    EXPECT_EQ(input[0], "b");  // the source's array is not touched
    EXPECT_EQ(sort->R2L_GetString(NewRequestId(), 0, nullptr).str(), lines);
    ASSERT_EQ(sink->m_ids.size(), 2u);
    EXPECT_NE(sink->m_ids[0], id);
    EXPECT_NE(sink->m_ids[0], sink->m_ids[1]);

    source->array = nullptr;
    sort->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(sort->R2L_GetStringArray(NewRequestId(), 0)->size(), input.size());
    EXPECT_EQ(sink->m_ids.size(), 2u);
}

// "String Get At" reads on a trigger at "Get" only; an index outside the array (or no array)
// gives the empty text, and both triggers are sent in every case.
TEST_F(StringComponentsTest, StringGetAtTakesTheEntryOnGet)
{
    auto* getAt = Make<CInstStringGetAt>(TypeId::StringGetAt);
    CArraySource* source = ArraySource();
    Connect(source, 0, getAt, 0);
    CRecorder* index = Probe();
    Connect(index, kFloatPin, getAt, 1);
    CRecorder* sink = SinkAll(getAt);
    std::vector<CString> words = {"zero", "one", "two"};
    source->array = &words;

    struct Case {
        float index;
        bool array;
        const char* expected;
    };
    const Case cases[] = {
        {0, true, "zero"}, {2, true, "two"},  {2.9f, true, "two"}, {3, true, ""},
        {-1, true, ""},    {1e9f, true, ""},  {1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        source->array = c.array ? &words : nullptr;
        index->m_floatAnswer = c.index;
        getAt->L2R_TriggerId(NewRequestId(), 0);  // ignored
        getAt->L2R_TriggerId(NewRequestId(), 1);  // ignored
        EXPECT_TRUE(sink->m_log.empty());
        const int id = NewRequestId();
        getAt->L2R_TriggerId(id, 2);
        EXPECT_EQ(getAt->GetOutput(0)->R2L_GetString(NewRequestId(), nullptr), c.expected);
        EXPECT_EQ(sink->m_log, (std::vector<std::string>{"trigger 0", "trigger 1"}));
        ASSERT_EQ(sink->m_ids.size(), 2u);
        EXPECT_NE(sink->m_ids[0], id);
        EXPECT_NE(sink->m_ids[0], sink->m_ids[1]);
        sink->m_log.clear();
        sink->m_ids.clear();
    }
}

// "Code to Str'g" shows the unit's dump, or its fixed text without a unit; "Float to String"
// answers the empty text whatever it is linked to.
TEST_F(StringComponentsTest, CodeDumpAndTheEmptyFloatToString)
{
    auto* code = Make<CInstCodeToString>(TypeId::CodeToString);
    EXPECT_EQ(code->R2L_GetString(NewRequestId(), 0, nullptr), "CInstEditML::R2L_GetString");
    CArraySource* source = ArraySource();
    Connect(source, 1, code, 0);
    EXPECT_EQ(code->R2L_GetString(NewRequestId(), 0, nullptr), "CInstEditML::R2L_GetString");
    CCodeUnit unit(nullptr, 0, 3, 0, 0);
    unit.AddInput("freq", 5);
    source->unit = &unit;
    EXPECT_EQ(code->R2L_GetString(NewRequestId(), 0, nullptr).str(), unit.Dump().str());

    auto* toString = Make<CInstFloatToString>(TypeId::FloatToString);
    CRecorder* value = Probe();
    value->m_floatAnswer = 2.5f;
    Connect(value, kFloatPin, toString, 0);
    CConnOut* out = toString->GetOutput(0);
    EXPECT_EQ(out->R2L_GetString(NewRequestId(), nullptr), "");
    EXPECT_EQ(out->R2L_GetFloat(NewRequestId()), 0.0f);
    EXPECT_EQ(out->R2L_GetInt(NewRequestId()), 0);
    EXPECT_FALSE(out->R2L_GetBoolean(NewRequestId()));
    EXPECT_EQ(value->m_floatRequests, 0);
    EXPECT_EQ(toString->GetName(), "Float to String");
    EXPECT_EQ(toString->GetDescription(), "");
}
