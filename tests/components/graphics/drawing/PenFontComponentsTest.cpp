// "Pen", "Font", "StringFormat" and "System Fonts", made by the factory from their catalog
// symbols: keywords, defaults, fallbacks, the ownership of what each request hands out, and
// the installed family list against fontconfig's own listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "components/graphics/drawing/PenFontComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// The names the drawing layer serves with installed equivalents, in its order.
const char* const kServedNames[] = {"Arial", "Arial Black", "Courier New", "Times New Roman", "Tahoma",
                                    "Microsoft Sans Serif", "MS Sans Serif", "Verdana", "Marlett"};

// Adds text inputs to the shared View chain fixture, so that the keyword and face name inputs of
// the components can be linked the same way as floats and colours.
class PenFontTest : public ViewChainFixture {
protected:
    PenFontTest() : stringSymbol(MakeSymbol(986, {}, {{CT_STRING, 4, 0}})) {}
    // Each call places a new source, so one component can take several different texts: the
    // "StringFormat" test links three to one target. Input k is the target's input; the source
    // answers from its own output 0.
    modeltest::CValueSource* StringInto(CInstCustom* target, int k, const char* text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, stringSymbol.get());
        source->m_string = text;
        Wire(sub, source, 0, target, k);
        return source;
    }
    // Sources are placed with the raw pointer, so the fixture holds the symbol while the test uses
    // them.
    std::unique_ptr<CSymbol> stringSymbol;
};

// Pen: colour, width and style from the inputs, at scale 8 (0.2 squares = 1.6 pixels).
TEST_F(PenFontTest, PenInputsDefaultsAndDashKeywords)
{
    // Doubles as input and expectation: argb is linked only when colour is set, and is the
    // expected colour either way. The unlinked rows therefore state the default, opaque black.
    struct Case {
        const char* name;
        bool colour;
        float thickness;  // linked when not 0
        const char* style;  // linked when not null
        DWORD argb;
        float width;
        gdip::DashStyle dash;
    };
    // Widths are squares times the scale: 0.5 × 8 = 4 pixels, while a missing or negative
    // thickness gives the default 0.2 × 8 = 1.6. Style words match in any case but only as the
    // whole text, so "dash dot" is neither "dash" nor "dashdot" and ends as solid. A plain number
    // is taken as the DashStyle value, 4 being DashDotDot; "2 " with its trailing space is not
    // such a number and does not become Dot.
    const Case cases[] = {
        {"nothing linked", false, 0, nullptr, 0xFF000000, 1.6f, gdip::DashStyleSolid},
        {"colour and width", true, 0.5f, nullptr, 0x8040C0FF, 4.0f, gdip::DashStyleSolid},
        {"negative width falls back", false, -1.0f, nullptr, 0xFF000000, 1.6f, gdip::DashStyleSolid},
        {"dashdot", false, 0, "dashdot", 0xFF000000, 1.6f, gdip::DashStyleDashDot},
        {"DashDot", false, 0, "DashDot", 0xFF000000, 1.6f, gdip::DashStyleDashDot},
        {"dash dot with a space", false, 0, "dash dot", 0xFF000000, 1.6f, gdip::DashStyleSolid},
        {"dash", false, 0, "DASH", 0xFF000000, 1.6f, gdip::DashStyleDash},
        {"dot", false, 0, "dot", 0xFF000000, 1.6f, gdip::DashStyleDot},
        {"dashdotdot", false, 0, "dashdotdot", 0xFF000000, 1.6f, gdip::DashStyleDashDotDot},
        {"number 4", false, 0, "4", 0xFF000000, 1.6f, gdip::DashStyleDashDotDot},
        {"number with more is whole-text", false, 0, "2 ", 0xFF000000, 1.6f, gdip::DashStyleSolid},
        {"solid", false, 0, "solid", 0xFF000000, 1.6f, gdip::DashStyleSolid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* pen = MakeId<CInstPen>(TypeId::Pen);
        if (c.colour)
            ColourInto(pen, 0, c.argb);
        // 0 stands for "not linked" in the table, so a linked thickness of 0 cannot be written as
        // a row here.
        if (c.thickness != 0)
            FloatInto(pen, 1, c.thickness);
        if (c.style)
            StringInto(pen, 2, c.style);
        gdip::Pen* made = pen->R2L_GetPen(engine.NewCallId(), 8.0f, 0);
        ASSERT_NE(made, nullptr);
        gdip::Color colour;
        made->GetColor(&colour);
        EXPECT_EQ(colour.GetValue(), c.argb);
        EXPECT_FLOAT_EQ(made->GetWidth(), c.width);
        EXPECT_EQ(made->GetDashStyle(), c.dash);
        EXPECT_EQ(made->GetUnit(), gdip::UnitWorld);
    }
}

// Font: face check, size and style keywords, at scale 10.
TEST_F(PenFontTest, FontFaceSizeAndStyle)
{
    // As in the pen table, null or 0 leaves an input unlinked. The last three fields are what the
    // made font must report.
    struct Case {
        const char* name;
        const char* face;
        float size;
        const char* style;
        const char* family;
        float em;
        int fontStyle;
    };
    // The em size is squares times 10: 0.5 gives 5, and a missing or negative size counts as one
    // square, 10. Face names must match exactly, case included; otherwise the font falls back to
    // Arial. Styles add up as bits (bold 1, italic 2, underline 4, strikeout 8), so "Bold,Italic"
    // is 3 and "underline strike" is 12. Unlike the pen's style, a leading number is enough: "8
    // bold" is 8, not 9.
    const Case cases[] = {
        {"nothing linked", nullptr, 0, nullptr, "Arial", 10, 0},
        {"exact served name", "Courier New", 2, nullptr, "Courier New", 20, 0},
        {"served name in other case", "courier new", 2, nullptr, "Arial", 20, 0},
        {"exact installed family", "Liberation Serif", 0.5f, nullptr, "Liberation Serif", 5, 0},
        {"installed family in other case", "LIBERATION SERIF", 0.5f, nullptr, "Arial", 5, 0},
        {"unknown face", "No Such Face", 1, nullptr, "Arial", 10, 0},
        {"Bold,Italic", nullptr, -2, "Bold,Italic", "Arial", 10, 3},
        {"number 2 is italic", nullptr, 0, "2", "Arial", 10, 2},
        {"number wins over keywords", nullptr, 0, "8 bold", "Arial", 10, 8},
        {"underline and strike", nullptr, 0, "underline strike", "Arial", 10, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* font = MakeId<CInstFont>(TypeId::Font);
        if (c.face)
            StringInto(font, 0, c.face);
        if (c.size != 0)
            FloatInto(font, 1, c.size);
        if (c.style)
            StringInto(font, 2, c.style);
        gdip::Font* made = font->R2L_GetFont(engine.NewCallId(), 10.0f, 0);
        ASSERT_NE(made, nullptr);
        // A gdip font object can exist and still have failed to build, so a non-null pointer alone
        // proves too little.
        EXPECT_EQ(made->GetLastStatus(), gdip::Ok);
        EXPECT_EQ(made->Family().GetFamilyName(), CString(c.family));
        EXPECT_FLOAT_EQ(made->GetSize(), c.em);
        EXPECT_EQ(made->GetUnit(), gdip::UnitPixel);
        EXPECT_EQ(made->GetStyle(), c.fontStyle);
    }
    // The same exact-case rule asked of the static check directly, with no component or link
    // involved.
    EXPECT_EQ(CInstFont::CheckFamilyName("Arial Black"), CString("Arial Black"));
    EXPECT_EQ(CInstFont::CheckFamilyName("arial black"), CString("Arial"));
}

TEST_F(PenFontTest, StringFormatKeywords)
{
    struct Case {
        const char* flags;
        const char* horizontal;
        const char* vertical;
        int wantFlags;
        gdip::StringAlignment align, lineAlign;
    };
    // Flags add up as bits: "nowrap,vertical" is 4096 + 2 = 4098. A leading number replaces the
    // words after it, so "8192 nowrap" stays 8192. For the alignments, centre wins over a second
    // keyword in the same text, in either spelling, and the numbers 1 and 2 are Center and Far.
    const Case cases[] = {
        {"", "Centre", "", 0, gdip::StringAlignmentCenter, gdip::StringAlignmentNear},
        {"", "right", "bottom", 0, gdip::StringAlignmentFar, gdip::StringAlignmentFar},
        {"", "left", "top", 0, gdip::StringAlignmentNear, gdip::StringAlignmentNear},
        {"", "far", "down", 0, gdip::StringAlignmentFar, gdip::StringAlignmentFar},
        {"", "center right", "centre bottom", 0, gdip::StringAlignmentCenter, gdip::StringAlignmentCenter},
        {"nowrap,vertical", "2", "1", 4098, gdip::StringAlignmentFar, gdip::StringAlignmentCenter},
        {"righttoleft", "", "", 1, gdip::StringAlignmentNear, gdip::StringAlignmentNear},
        {"8192 nowrap", "", "", 8192, gdip::StringAlignmentNear, gdip::StringAlignmentNear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flags) + "|" + c.horizontal + "|" + c.vertical);
        auto* sf = MakeId<CInstStringFormat>(TypeId::StringFormat);
        StringInto(sf, 0, c.flags);
        StringInto(sf, 1, c.horizontal);
        StringInto(sf, 2, c.vertical);
        gdip::StringFormat* made = sf->R2L_GetStringFormat(engine.NewCallId(), 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetFormatFlags(), c.wantFlags);
        EXPECT_EQ(made->GetAlignment(), c.align);
        EXPECT_EQ(made->GetLineAlignment(), c.lineAlign);
    }
}

// Every request replaces the object handed out before (run under AddressSanitizer, a leak
// or a use of a freed object shows), and triggers go on with the caller's call id.
TEST_F(PenFontTest, EachRequestReplacesTheLastObjectAndTriggersPassOn)
{
    auto* pen = MakeId<CInstPen>(TypeId::Pen);
    auto* font = MakeId<CInstFont>(TypeId::Font);
    auto* sf = MakeId<CInstStringFormat>(TypeId::StringFormat);
    StringInto(pen, 2, "dash");
    StringInto(font, 0, "Arial Black");
    StringInto(sf, 1, "centre");
    // The call number serves as the scale, so every pen and font differs from the one before it
    // and a stale object would show in its size. Each pointer is read only within its own round,
    // because the next request replaces the object.
    for (int k = 1; k <= 500; ++k) {
        gdip::Pen* p = pen->R2L_GetPen(engine.NewCallId(), float(k), 0);
        gdip::Font* f = font->R2L_GetFont(engine.NewCallId(), float(k), 0);
        gdip::StringFormat* s = sf->R2L_GetStringFormat(engine.NewCallId(), 0);
        ASSERT_FLOAT_EQ(p->GetWidth(), 0.2f * float(k));
        ASSERT_FLOAT_EQ(f->GetSize(), float(k));
        ASSERT_EQ(s->GetAlignment(), gdip::StringAlignmentCenter);
    }
    SinkAfter(pen, 0, "pen");
    SinkAfter(font, 0, "font");
    SinkAfter(sf, 0, "sf");
    // The casts give the braced list one element type; three different pointer types would not
    // deduce.
    for (CInstCustom* c : {static_cast<CInstCustom*>(pen), static_cast<CInstCustom*>(font),
                           static_cast<CInstCustom*>(sf)}) {
        // Triggers on inputs 1 and 2 both leave through output 0, hence two equal log entries for
        // each component.
        c->L2R_TriggerId(77, 1);
        c->L2R_TriggerId(77, 2);
    }
    EXPECT_EQ(log, (Log{"pen 0 77", "pen 0 77", "font 0 77", "font 0 77", "sf 0 77", "sf 0 77"}));
}

// The families fontconfig lists (the first name of each), then the served names that are
// not installed themselves.
TEST_F(PenFontTest, SystemFontsListsFontconfigsFamiliesAndTheServedNames)
{
    // Starts at a failing value, so a command that never reports its exit code cannot pass the
    // check.
    int exitCode = -1;
    const std::string listing = zvtest::RunCommand("fc-list : family", &exitCode);
    ASSERT_EQ(exitCode, 0);
    // The set both drops families listed more than once and sorts them. The order counts, since
    // the component's list is later compared element by element.
    std::set<std::string> installed;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // Without a comma find returns npos, and substr then keeps the whole line.
        const std::string first = line.substr(0, line.find(','));
        if (!first.empty())
            installed.insert(first);
    }
    ASSERT_FALSE(installed.empty());
    std::vector<CString> expected;
    for (const std::string& name : installed)
        expected.push_back(name.c_str());
    // Served names follow the sorted families in their table order instead of being sorted in. One
    // that is installed is already in the list and must not appear twice.
    for (const char* served : kServedNames) {
        if (!installed.count(served))
            expected.push_back(served);
    }

    auto* fonts = MakeId<CInstSystemFonts>(TypeId::SystemFonts);
    std::vector<CString>* names = fonts->R2L_GetStringArray(engine.NewCallId(), 0);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, expected);

    // Output 1 asked before any update already lists them, each ended by "\r\n".
    CString joined;
    // The last name gets its line end too, so the text is not merely joined with separators.
    for (const CString& name : expected)
        joined += name + "\r\n";
    // The outputs differ in what they answer: 1 gives the text, 2 the count, and a string asked of
    // the array output 0 is empty.
    EXPECT_EQ(fonts->R2L_GetString(engine.NewCallId(), 1, nullptr), joined);
    EXPECT_EQ(fonts->R2L_GetString(engine.NewCallId(), 0, nullptr), CString());
    EXPECT_EQ(fonts->R2L_GetInt(engine.NewCallId(), 2), int(expected.size()));

    // An update rebuilds the same list and goes on through all three outputs.
    SinkAfter(fonts, 0, "array");
    SinkAfter(fonts, 1, "text");
    SinkAfter(fonts, 2, "count");
    // The sinks are linked by now, so this update is the first to be logged. Comparing the whole
    // list again would show a rebuild that appended to the old names instead of replacing them.
    fonts->L2R_TriggerId(41, 0);
    EXPECT_EQ(*fonts->R2L_GetStringArray(engine.NewCallId(), 0), expected);
    // The entries must come in output order, 0 to 2, each with the caller's id 41.
    EXPECT_EQ(log, (Log{"array 0 41", "text 0 41", "count 0 41"}));
}

}  // namespace
}  // namespace graphicstest
