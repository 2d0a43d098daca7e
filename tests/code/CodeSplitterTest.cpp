// The section splitter: common text and sections cut from event-code texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"

namespace {

struct Section {
    std::string first, second, text;
    bool operator==(const Section& other) const
    {
        return first == other.first && second == other.second && text == other.text;
    }
};

std::ostream& operator<<(std::ostream& out, const Section& s)
{
    return out << "(" << s.first << ", " << s.second << ", \"" << s.text << "\")";
}

// Splits the text in a fresh unit; answers the sections read back through the dump.
struct SplitResult {
    std::string common;
    std::vector<Section> sections;
};

SplitResult Split(CCodeUnit& unit, const char* text)
{
    unit.SetSourceText(text);
    RunCodeSplitter(&unit);
    SplitResult result;
    result.common = unit.GetCommonText().str();
    // Sections in order: their dumps follow the common text, each opening with its header.
    std::string dump = unit.DumpSections().str().substr(result.common.size());
    const std::string open = "\r\n***** ";
    size_t at = dump.find(open);
    while (at != std::string::npos) {
        size_t headerEnd = dump.find(" *****\r\n", at);
        std::string header = dump.substr(at + open.size(), headerEnd - at - open.size());
        size_t textStart = headerEnd + 8;
        size_t next = dump.find(open, textStart);
        std::string text = dump.substr(textStart, next == std::string::npos ? std::string::npos : next - textStart);
        size_t dot = header.find('.');
        result.sections.push_back({header.substr(0, dot), header.substr(dot + 1), text});
        at = next;
    }
    EXPECT_EQ(int(result.sections.size()), unit.GetSectionCount());
    return result;
}

TEST(CodeSplitter, CommonTextAndSections)
{
    struct Case {
        const char* text;
        const char* common;
        std::vector<Section> sections;
    } cases[] = {
        {"floatin a; monoout b;\r\na.trigger() { b = 1; b.trigger(); }", "floatin a;monoout b;",
         {{"a", "trigger", "b = 1; b.trigger();"}}},
        {"in.midievent(status,channel,data1,data2) { out.midievent(noteon); }", "",
         {{"in", "midievent", "out.midievent(noteon);"}}},
        {"x.trigger() {}", "", {{"x", "trigger", ""}}},
        // White space inside a declaration stays; between declarations it goes.
        {"polyin  p ;\n\n  floatout q;", "polyin  p ;floatout q;", {}},
        // Every statement form, a sleep with a blank before "(", two sections in text order.
        {"floatin g;\ng.trigger() {\n  sleep ();\n  x = (1 + 2) * -3.5e1 / 4;\n  v = 2;\n}\n"
         "m.midievent( status , channel , data1 , data2 ){ o.midievent(noteoff); o.trigger(); }",
         "floatin g;",
         {{"g", "trigger", "sleep ();\n  x = (1 + 2) * -3.5e1 / 4;\n  v = 2;"},
          {"m", "midievent", "o.midievent(noteoff); o.trigger();"}}},
        // A comment ends the split there; the statements before it form the section.
        {"a.trigger() { b = 1; // note\n c = 2; } d.trigger() { }", "", {{"a", "trigger", "b = 1;"}}},
        // A declaration after a section ends the split.
        {"a.trigger() { b = 1; } floatin c; d.trigger() { e = 2; }", "", {{"a", "trigger", "b = 1;"}}},
        // A statement without ";" leaves the block's text empty and ends the split.
        {"a.trigger() { b = 1 } c.trigger() {}", "", {{"a", "trigger", ""}}},
        // A header word out of order matches neither header.
        {"a.midievent(channel,status,data1,data2) { }", "", {}},
        // Blanks inside a name stay in it; after it they do not.
        {"ga te.trigger() {} gate .trigger() {}", "", {{"ga te", "trigger", ""}, {"gate", "trigger", ""}}},
        {"floatin in_1; in_1.trigger() { out_2.trigger(); }", "floatin in_1;",
         {{"in_1", "trigger", "out_2.trigger();"}}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCodeUnit unit(nullptr, 0, 0, 0, 0);
        SplitResult result = Split(unit, c.text);
        EXPECT_EQ(result.common, c.common);
        EXPECT_EQ(result.sections, c.sections);
    }
}

TEST(CodeSplitter, ASecondSplitReplacesSectionsAndCommonText)
{
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    Split(unit, "floatin a; a.trigger() { x = 1; }");
    SplitResult again = Split(unit, "floatin a; monoout b; b.trigger() { y = 2; }");
    EXPECT_EQ(again.common, "floatin a;monoout b;");
    ASSERT_EQ(again.sections.size(), 1u);
    EXPECT_EQ(again.sections[0], (Section{"b", "trigger", "y = 2;"}));
    EXPECT_EQ(unit.FindSectionText("a", "trigger").str(), "");
    // The source text is the splitter's input only.
    EXPECT_EQ(unit.GetSourceText().str(), "floatin a; monoout b; b.trigger() { y = 2; }");
}

TEST(CodeSplitter, SectionDumpAndLookup)
{
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    Split(unit, "floatin a;a.trigger() { T; } a.trigger() { x = 1; } "
                "a.midievent(status,channel,data1,data2) { y = 2; }");
    // "T;" is no statement: the first block's text is empty and the split ends there.
    EXPECT_EQ(unit.GetSectionCount(), 1);
    EXPECT_EQ(unit.DumpSections().str(), "floatin a;\r\n***** a.trigger *****\r\n");

    Split(unit, "a.trigger() { x = 1; } a.trigger() { x = 2; } a.midievent(status,channel,data1,data2) { y = 2; }");
    EXPECT_EQ(unit.FindSectionText("a", "trigger").str(), "x = 1;");
    EXPECT_EQ(unit.FindSectionText("a", "midievent").str(), "y = 2;");
    EXPECT_EQ(unit.DumpSections().str(),
              "\r\n***** a.trigger *****\r\nx = 1;\r\n***** a.trigger *****\r\nx = 2;"
              "\r\n***** a.midievent *****\r\ny = 2;");
}

TEST(CodeSplitter, LongTextSplitsWhole)
{
    std::string text = "floatin a;\na.trigger() {\n";
    for (int i = 0; i < 2000; ++i)
        text += "  v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    text += "}\n";
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    unit.SetSourceText(text.c_str());
    RunCodeSplitter(&unit);
    CString section = unit.FindSectionText("a", "trigger");
    EXPECT_EQ(section.Left(7).str(), "v0 = 0;");
    EXPECT_EQ(section.Right(13).str(), "v1999 = 1999;");
}

}  // namespace
