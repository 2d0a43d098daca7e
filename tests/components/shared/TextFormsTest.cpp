// The text forms of colours, pens, fonts and string formats: keywords, defaults and
// fallbacks of each form.
#include <gtest/gtest.h>

#include <memory>

#include "components/shared/TextForms.h"

// Runs tables of strings through the parsers and compares what comes back, as an ARGB number or as
// the properties read from the GDI+ object. Malformed text is expected to yield a usable default
// rather than a failure. Pen and font sizes are factors of a base size passed by the caller.
TEST(TextForms, Colours)
{
    struct Case {
        const char* text;
        DWORD argb;
    };
    // Four fields run alpha, red, green, blue, each clamped to 0..255, so 300 gives FF and -5
    // gives 00. A leading t halves the alpha to 80. A wrong field count, an unknown word or a
    // leading space gives opaque white.
    const Case cases[] = {
        {"(128:255:0:0)", 0x80FF0000}, {"(300:-5:0:0)", 0xFF000000}, {"(1:2:3)", 0xFFFFFFFF},
        {"tred", 0x80FF0000},          {" red", 0xFFFFFFFF},         {"red", 0xFFFF0000},
        {"Grey", 0xFF808080},          {"TBLUE", 0x800000FF},        {"((10:20:30:40))", 0x0A141E28},
        {"purple", 0xFFFFFFFF},        {"", 0xFFFFFFFF},             {"(1:2:3:4:5)", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColourString(c.text), c.argb);
    }
}

TEST(TextForms, PensFontsAndFormats)
{
    struct PenCase {
        const char* text;
        DWORD before, after;
        float width;
        gdip::DashStyle dash;
    };
    // With base 8, an omitted width gives 1.6 and a factor of 2 gives 16; zero and negative
    // factors pass through unclamped.
    const PenCase pens[] = {
        {"red", 0xFF123456, 0xFFFF0000, 1.6f, gdip::DashStyleSolid},
        {"", 0xFF123456, 0xFF123456, 1.6f, gdip::DashStyleSolid},
        {"nothing, 2, dashdot", 0xFF123456, 0xFFFFFFFF, 16.0f, gdip::DashStyleDashDot},
        {"blue, 0, dot", 0, 0xFF0000FF, 0.0f, gdip::DashStyleDot},
        {"(255:1:2:3), -1", 0, 0xFF010203, -8.0f, gdip::DashStyleSolid},
    };
    for (const PenCase& c : pens) {
        SCOPED_TRACE(c.text);
        // Goes in as the fallback and comes out as the colour used: empty text keeps it, an
        // unknown word overwrites it with white.
        DWORD colour = c.before;
        std::unique_ptr<gdip::Pen> pen = ParsePenString(c.text, 8.0f, colour);
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(colour, c.after);
        gdip::Color made;
        pen->GetColor(&made);
        EXPECT_EQ(made.GetValue(), c.after);
        EXPECT_FLOAT_EQ(pen->GetWidth(), c.width);
        EXPECT_EQ(pen->GetDashStyle(), c.dash);
    }

    struct FontCase {
        const char* text;
        const char* family;
        float em;
        int style;
    };
    // A name without a comma falls back to Arial at the base size. Styles are bit flags, bold 1
    // plus italic 2 making 3, or a plain number.
    const FontCase fonts[] = {
        {"Courier New", "Arial", 10, 0},
        {"Courier New, 2", "Courier New", 20, 0},
        {"courier new, 0.5, bold italic", "Courier New", 5, 3},
        {"Times New Roman, 1, 4", "Times New Roman", 10, 4},
    };
    for (const FontCase& c : fonts) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<gdip::Font> font = ParseFontString(c.text, 10.0f);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Family().GetFamilyName(), CString(c.family));
        EXPECT_FLOAT_EQ(font->GetSize(), c.em);
        EXPECT_EQ(font->GetStyle(), c.style);
        EXPECT_EQ(font->GetUnit(), gdip::UnitPixel);
    }

    std::unique_ptr<gdip::StringFormat> format = ParseTextFormatString("nowrap, centre, bottom");
    // 4096 is GDI+'s no-wrap flag.
    EXPECT_EQ(format->GetFormatFlags(), 4096);
    EXPECT_EQ(format->GetAlignment(), gdip::StringAlignmentCenter);
    EXPECT_EQ(format->GetLineAlignment(), gdip::StringAlignmentFar);
    format = ParseTextFormatString("");
    EXPECT_EQ(format->GetFormatFlags(), 0);
    EXPECT_EQ(format->GetAlignment(), gdip::StringAlignmentNear);
    EXPECT_EQ(format->GetLineAlignment(), gdip::StringAlignmentNear);
}
