// Colouring of assembler, DSP code and event-code text: the records each grammar makes (range,
// colour and order), and the colours a painter that applies them in list order gives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "code/AsmEncoding.h"
#include "code/FormatSpan.h"
#include "code/LanguageRunner.h"

namespace {

typedef std::map<DWORD, char> Letters;

// Assembler: keyword, register (and declared jump target), name, punctuation, number, integer,
// undeclared jump target.
const Letters kAsmLetters = {{SpanRgb(255, 0, 255), 'K'}, {SpanRgb(0, 0, 255), 'R'},  {SpanRgb(0, 128, 0), 'N'},
                             {SpanRgb(0, 0, 0), 'P'},     {SpanRgb(128, 128, 0), 'U'}, {SpanRgb(128, 0, 0), 'I'},
                             {SpanRgb(255, 0, 0), 'J'}};
// DSP code: operator, name, keyword, number.
const Letters kDspLetters = {{SpanRgb(255, 0, 255), 'O'}, {SpanRgb(0, 0, 255), 'N'}, {SpanRgb(0, 128, 0), 'K'},
                             {SpanRgb(64, 64, 0), 'U'}};
// Event code: magenta, blue, green, olive.
const Letters kEventLetters = {{SpanRgb(255, 0, 255), 'M'}, {SpanRgb(0, 0, 255), 'B'}, {SpanRgb(0, 128, 0), 'G'},
                               {SpanRgb(64, 64, 0), 'U'}};

enum class ELanguage { assembler, dsp, event };

struct Coloured {
    std::string records;  // "start-end letter" per record, in list order
    std::string painted;  // per character: the letter of the last record painted over it, '.' none
};

// Colours the text and paints the records in list order, each from start through end
// inclusive, later over earlier (the code editor's painter).
Coloured Colour(ELanguage language, const std::string& text, const std::vector<const char*>& names = {})
{
    CPtrArray spans;
    const Letters* letters = nullptr;
    switch (language) {
    case ELanguage::assembler: {
        CStringArray declared;
        for (const char* name : names)
            declared.Add(name);
        RunAsmFormats(text.c_str(), &spans, names.empty() ? nullptr : &declared, nullptr);
        letters = &kAsmLetters;
        break;
    }
    case ELanguage::dsp:
        RunEasyFormats(text.c_str(), &spans);
        letters = &kDspLetters;
        break;
    case ELanguage::event:
        RunEventFormats(text.c_str(), &spans);
        letters = &kEventLetters;
        break;
    }
    Coloured result;
    result.painted.assign(text.size(), '.');
    for (void* p : spans) {
        const CFormatSpan* span = static_cast<const CFormatSpan*>(p);
        auto letter = letters->find(span->GetColour());
        char code = letter == letters->end() ? '?' : letter->second;
        if (!result.records.empty())
            result.records += ' ';
        result.records += std::to_string(span->GetStart()) + "-" + std::to_string(span->GetEnd()) + code;
        for (int i = span->GetStart(); i <= span->GetEnd() && i < int(text.size()); ++i)
            result.painted[size_t(i)] = code;
    }
    DeleteFormatSpans(&spans);
    EXPECT_EQ(spans.GetSize(), 0);
    return result;
}

struct RecordCase {
    const char* text;
    std::vector<const char*> names;
    const char* records;
};

TEST(AsmFormats, RecordsInOrder)
{
    const RecordCase cases[] = {
        // The two-register form is tried first: its records stay before those of the form that
        // matches.
        {"andps xmm0,mask;", {}, "0-5K 6-10R 10-11P 0-5K 6-10R 10-11P 11-15N 15-16P"},
        // A one-character sign takes the blanks and the comment after it.
        {"andnps xmm1, xmm2; // c\n", {}, "0-6K 7-11R 11-13P 13-17R 17-24P"},
        // A label definition is one record with its ":"; jump targets by the declared names.
        {"loop: jnz loop; jnz other; jnz 5;", {"loop"},
         "0-6R 6-9K 10-14R 14-16P 16-19K 20-25J 25-27P 27-30K 27-30K 31-32I 32-33P"},
        {"jnz  loop ;", {" loop "}, "0-3K 5-10R 10-11P"},
        {"jnz loop;", {}, "0-3K 4-8J 8-9P"},
        // A stage statement: its integer, then the whole statement.
        {"stage 2; /* x */ fld1 ;", {}, "6-7I 0-17P 17-21K 22-23P"},
        // A real where an integer or table word stands ends the colouring.
        {"add eax,1.5; rdtsc;", {}, "0-3K 4-7R 7-8P 0-3K 4-7R 7-8P 8-9I 0-3K 4-7R 7-8P"},
        // Declarations; "rand" has no record; a scalar float without a number is none.
        {"float a[4]=rand(0,1.5); int t = sine; memin m; float s;", {},
         "0-5K 6-7N 7-8P 8-9I 9-10P 10-11P 15-16P 16-17U 17-18P 18-21U 21-22P 22-24P 24-27K 28-30N 30-32P 32-36U "
         "36-38P 38-43K 44-45N 45-47P 47-52K 53-54N 47-52K 53-54N"},
        // "+" has no record; esi is no register of the language.
        {"mov eax,[ebp+16]; push esi;", {}, "0-3K 0-3K 4-7R 7-8P 8-9P 9-12R 13-15I 15-16P 16-18P 18-22K"},
        {"cmpps xmm0,xmm1,2; shufps xmm2,xmm3,-1;", {},
         "0-3K 0-3K 0-5K 6-10R 10-11P 11-15R 15-16P 16-17U 17-19P 19-25K 26-30R 30-31P 31-35R 35-36P 36-38I 38-39P"},
        // The "fist" form reads "fistp x": its name takes the "p" and the blank.
        {"fistp x[0];", {}, "0-4K 4-7N 7-8P 8-9U 9-10P 10-11P"},
        {"// head\nrdtsc;", {}, "8-13K 13-14P"},
        {"", {}, ""},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colour(ELanguage::assembler, c.text, c.names).records, c.records);
    }
}

TEST(AsmFormats, PaintedColours)
{
    struct Case {
        const char* text;
        std::vector<const char*> names;
        const char* painted;
    } cases[] = {
        {"movaps xmm0,poly;", {}, "KKKKKKKRRRRPNNNNP"},
        {"andps xmm0,mask;", {}, "KKKKKKRRRRPNNNNP"},
        {"andps xmm0,xmm1;", {}, "KKKKKKRRRRPRRRRP"},
        // The comment after ";" is painted with it; one before the first statement is not.
        {"/* a */ rdtsc; // b", {}, "........KKKKKPPPPPP"},
        {"top: jnz top; jz nowhere; jnz 12;", {"top"}, "RRRRRKKKKRRRPPKKKJJJJJJJPPKKKKIIP"},
        {"stage 3;\nfld1;", {}, "PPPPPPPPPKKKKP"},
        {"int t=triangle;", {}, "KKKKNPUUUUUUUUP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colour(ELanguage::assembler, c.text, c.names).painted, c.painted);
    }
}

// The code editor's road: the size pass finds the labels of the text, the colouring paints the
// jumps to them as declared.
TEST(AsmFormats, JumpTargetsFromTheSizePass)
{
    const CString text = "push eax;\r\nback :\r\nadd eax,-1;\r\njnz back;\r\njnz gone;\r\npop eax;";
    int sizes[4] = {0, 0, 0, 0};
    CStringArray names;
    CWordArray offsets;
    RunAssCodeSize(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], &names, &offsets);
    ASSERT_EQ(names.GetSize(), 1);
    CPtrArray spans;
    RunAsmFormats(text, &spans, &names, &offsets);
    std::vector<DWORD> jumpColours;
    for (void* p : spans) {
        const CFormatSpan* span = static_cast<const CFormatSpan*>(p);
        std::string token = text.Mid(span->GetStart(), span->GetEnd() - span->GetStart()).str();
        if (token.rfind("back", 0) == 0 && token.find(':') == std::string::npos)
            jumpColours.push_back(span->GetColour());
        if (token.rfind("gone", 0) == 0)
            jumpColours.push_back(span->GetColour());
    }
    EXPECT_EQ(jumpColours, (std::vector<DWORD>{SpanRgb(0, 0, 255), SpanRgb(255, 0, 0)}));
    DeleteFormatSpans(&spans);
}

// Every instruction form of the assembler is a statement the colouring reads (the register
// forms of maxps and minps as their name forms, the "fistp" forms by "fist"): the statement
// after it is coloured too.
TEST(AsmFormats, ReadsTheAssemblersInstructionForms)
{
    for (const zvasm::CAsmForm& form : zvasm::AsmForms()) {
        std::string statement;
        for (const zvasm::SAsmToken& token : form.GetSyntax()) {
            switch (token.operand) {
            case zvasm::EAsmOperand::none: statement += token.text; break;
            case zvasm::EAsmOperand::xmm: statement += "xmm" + std::to_string(token.slot + 3); break;
            case zvasm::EAsmOperand::reg:
            case zvasm::EAsmOperand::base: statement += token.slot == 0 ? "eax" : "ebx"; break;
            case zvasm::EAsmOperand::name:
            case zvasm::EAsmOperand::indexed: statement += "v"; break;
            case zvasm::EAsmOperand::elem: statement += "2"; break;
            case zvasm::EAsmOperand::digit: statement += "5"; break;
            case zvasm::EAsmOperand::integer:
            case zvasm::EAsmOperand::tableOrInt: statement += "7"; break;
            case zvasm::EAsmOperand::label: statement += "top"; break;
            default: break;
            }
            statement += ' ';
        }
        SCOPED_TRACE(statement);
        Coloured coloured = Colour(ELanguage::assembler, statement + "rdtsc;");
        EXPECT_EQ(coloured.painted.substr(coloured.painted.size() - 6), "KKKKKP");
    }
}

TEST(EasyFormats, RecordsInOrder)
{
    const RecordCase cases[] = {
        {"streamin in; float x; // c\nstage(1){ in = x <= 2; }", {},
         "0-8O 9-11N 11-13O 13-18K 19-20N 19-20N 19-20N 20-27O 27-32K 32-33O 33-34U 34-35O 35-37O 37-39N 40-42O "
         "42-43N 42-43N 44-45O 44-46O 47-48U 48-50O 50-51O"},
        // The known name freq matches; the digit after it does not fit.
        {"float freq; freq2 = 1;", {}, "0-5K 6-10N 6-10N 6-10N 10-12O 12-16N 12-16N"},
        // No negation of a name; an undeclared name ends the colouring.
        {"float x; x = -x;", {}, "0-5K 6-7N 6-7N 6-7N 7-9O 9-10N 11-13O 9-10N"},
        {"float x; y = 1;", {}, "0-5K 6-7N 6-7N 6-7N 7-9O"},
        {"stage(4){}", {}, "0-5K 5-6O"},
        {"loop(2){ loop(1){} }", {}, "0-4K 4-5O 5-6U 6-7O 7-9O"},
        // A declaration after a statement is not read.
        {"float v; stage(0){ v = v; } float w;", {},
         "0-5K 6-7N 6-7N 6-7N 7-9O 9-14K 14-15O 15-16U 16-17O 17-19O 19-20N 21-23O 23-24N 23-24N 24-26O 26-28O"},
        // The parentheses after "int" have no records; a minus sign belongs to its number.
        {"float a[2], b = -1.5e2; monoout o; o = int(a[1]) % min(b, 3);", {},
         "0-5K 6-7N 6-7N 7-8O 8-9U 9-10O 10-12O 12-14N 14-16O 16-22U 22-24O 24-31O 32-33N 33-35O 35-36N 37-39O "
         "39-42K 43-44N 44-45O 45-46U 46-47O 49-51O 51-54K 54-55O 55-56N 55-56N 56-58O 58-59U 59-60O 60-61O"},
        {"/* only a comment */", {}, ""},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colour(ELanguage::dsp, c.text).records, c.records);
    }
}

TEST(EventFormats, RecordsInOrder)
{
    const RecordCase cases[] = {
        {"floatin g; g.trigger() { g = 1; }", {}, "0-7M 8-9B 11-12B 11-12B 13-20G 25-26B 29-30U 30-32M"},
        {"floatin a; floatout b; a.midievent(status,channel,data1,data2) { b.midievent(noteon); sleep (); "
         "b.trigger(); x = 1 + 2; c = 3; }",
         {},
         "0-7M 8-9B 11-19M 20-21B 23-24B 25-34G 65-66B 65-66B 65-66B 67-76G 76-77M 77-83B 83-84M 84-86M 86-91G 92-93M "
         "93-94M 94-96M 96-97B 96-97B 98-105G 107-109M 111-113M 118-120M 122-124M 125-127M"},
        // A comment stops the colouring.
        {"floatin a; a.trigger() { a = 1; // c\n a = 2; }", {}, "0-7M 8-9B 11-12B 11-12B 13-20G 25-26B 29-30U 30-32M"},
        // A second declaration of a name is no declaration.
        {"floatin a; floatin a; a.trigger() {}", {}, "0-7M 8-9B 11-18M"},
        // A header with an undeclared name is no section.
        {"floatin a; b.trigger() {}", {}, "0-7M 8-9B"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colour(ELanguage::event, c.text).records, c.records);
    }
}

TEST(EventFormats, PaintedColours)
{
    // Declaration keyword magenta, every g blue, trigger green, 1 olive, the last ";" magenta;
    // the declaration's ";", ".", parentheses, braces and "=" keep the default colour where no
    // neighbour's record reaches them.
    EXPECT_EQ(Colour(ELanguage::event, "floatin g; g.trigger() { g = 1; }").painted,
              "MMMMMMMMBB.BBGGGGGGGG....BB..UMMM");
}

TEST(Formats, NullListAndLongText)
{
    // Without a list nothing is recorded and nothing fails.
    RunAsmFormats("rdtsc;", nullptr, nullptr, nullptr);
    RunEasyFormats("float x;", nullptr);
    RunEventFormats("floatin a;", nullptr);

    // 20000 characters are coloured whole.
    std::string text;
    while (text.size() < 20000)
        text += "rdtsc; ";
    CPtrArray spans;
    RunAsmFormats(text.c_str(), &spans, nullptr, nullptr);
    ASSERT_EQ(spans.GetSize(), int(text.size() / 7) * 2);
    EXPECT_EQ(static_cast<CFormatSpan*>(spans[spans.GetSize() - 1])->GetEnd(), int(text.size()));
    DeleteFormatSpans(&spans);
}

}  // namespace
