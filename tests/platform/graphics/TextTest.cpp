#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/platform/graphics/Canvas.h"
#include "tests/support/TestSupport.h"

using namespace gdip;
using zvtest::Canvas;

namespace {

const char* const kSansFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Ink box of the dark pixels (any channel below 128) inside a rectangle of the canvas;
// false when there are none.
bool InkBox(const Canvas& c, int x0, int y0, int x1, int y1, int* l, int* t, int* r, int* b)
{
    *l = *t = 1 << 30;
    *r = *b = -1;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            ARGB p = c.At(x, y);
            if (((p >> 16) & 0xFF) < 128) {
                *l = std::min(*l, x);
                *t = std::min(*t, y);
                *r = std::max(*r, x + 1);
                *b = std::max(*b, y + 1);
            }
        }
    }
    return *r >= 0;
}

// From the font file and Pillow (FreeType): the font's ascent and line spacing (hhea
// table) and, for the text, its advance and its ink relative to the pen origin on the
// baseline, all in pixels at the em size.
struct Oracle {
    double ascent, lineSpacing, advance;
    int inkL, inkT, inkR, inkB;
};

Oracle AskPillow(const std::string& text, int em)
{
    const char* script = R"(
import struct, sys
from PIL import Image, ImageDraw, ImageFont
path, text, em = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(path, 'rb').read()
count = struct.unpack('>H', data[4:6])[0]
tables = {}
for i in range(count):
    tag, _, off, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    tables[tag] = off
upem = struct.unpack('>H', data[tables[b'head'] + 18:tables[b'head'] + 20])[0]
asc, desc, gap = struct.unpack('>hhh', data[tables[b'hhea'] + 4:tables[b'hhea'] + 10])
font = ImageFont.truetype(path, em)
img = Image.new('L', (1000, 300), 255)
ImageDraw.Draw(img).text((100, 200), text, font=font, fill=0, anchor='ls')
l, t, r, b = Image.eval(img, lambda v: 255 if v < 128 else 0).getbbox()
print(asc * em / upem, (asc - desc + gap) * em / upem, font.getlength(text), l - 100, t - 200, r - 100, b - 200)
)";
    std::istringstream in(zvtest::RunPython(script, {kSansFile, text, std::to_string(em)}));
    Oracle o{};
    in >> o.ascent >> o.lineSpacing >> o.advance >> o.inkL >> o.inkT >> o.inkR >> o.inkB;
    return o;
}

}  // namespace

TEST(Fonts, FamiliesAndTheServedNames)
{
    struct Case {
        const char* asked;
        const char* name;
        Status status;
    } cases[] = {
        {"Arial", "Arial", Ok},
        {"arial", "Arial", Ok},
        {"ARIAL BLACK", "Arial Black", Ok},
        {"Courier New", "Courier New", Ok},
        {"Marlett", "Marlett", Ok},
        {"liberation sans", "Liberation Sans", Ok},
        {"No Such Typeface", "", FontFamilyNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        FontFamily f(c.asked);
        EXPECT_EQ(f.GetLastStatus(), c.status);
        EXPECT_EQ(f.GetFamilyName(), c.name);
        Font font(c.asked, 12, FontStyleRegular, UnitPixel);
        EXPECT_EQ(font.GetLastStatus(), c.status);
    }
    EXPECT_TRUE(FontFamily("Arial Black").Heavy());

    InstalledFontCollection installed;
    int count = installed.GetFamilyCount();
    std::vector<FontFamily> families(size_t(count) + 1);
    int found = 0;
    ASSERT_EQ(installed.GetFamilies(count + 1, families.data(), &found), Ok);
    EXPECT_EQ(found, count);
    std::vector<CString> names;
    for (int i = 0; i < found; i++)
        names.push_back(families[size_t(i)].GetFamilyName());
    for (const char* wanted : {"Arial", "Arial Black", "Courier New", "Marlett", "Liberation Sans"})
        EXPECT_NE(std::find(names.begin(), names.end(), CString(wanted)), names.end()) << wanted;
    EXPECT_EQ(std::find(names.begin(), names.end(), CString("Sans")), names.end());

    // Points at 96 dpi; line spacing of the Arial equivalent 2355 / 2048 of an em.
    Font points("Arial", 12, FontStyleRegular, UnitPoint);
    EXPECT_FLOAT_EQ(points.EmPixels(), 16);
    EXPECT_NEAR(points.GetHeight(96.0f), 16 * 2355.0 / 2048, 0.01);
    EXPECT_EQ(FontFamily("Arial").GetCellAscent(FontStyleRegular), 1854);
}

// An unknown family is a creation failure, and text drawn with it fails without drawing.
TEST(Fonts, UnknownFamilyDrawsNothing)
{
    Canvas canvas(60, 30);
    Font font("No Such Typeface", 20, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    EXPECT_EQ(canvas.g.DrawString("Hello", -1, &font, RectF(0, 0, 60, 30), nullptr, &black), InvalidParameter);
    int l, t, r, b;
    EXPECT_FALSE(InkBox(canvas, 0, 0, 60, 30, &l, &t, &r, &b));
}

namespace {

const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// Draws with the family fontconfig names "Métro Mono" (DejaVu Sans Mono renamed as it is
// scanned, with DejaVu Serif for any family not found): 0 when the text is drawn in it (in a
// monospaced font "iiii" is as wide as "MMMM"), 1 when in another, 2 when it is not listed.
// Run in a process of its own: fontconfig reads its configuration at its first use, and the
// families are listed once per process.
int DrawnInTheFamilyNamedMetroMono()
{
    char folder[] = "/tmp/zv-fonts-XXXXXX";
    if (!mkdtemp(folder))
        return 3;
    const std::string conf = std::string(folder) + "/fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << kDejaVuFolder << "</dir>\n"
                        << "  <cachedir>" << folder << "</cachedir>\n"
                        << "  <match target=\"scan\"><test name=\"family\"><string>DejaVu Sans Mono</string></test>"
                           "<edit name=\"family\" mode=\"assign\" binding=\"same\"><string>M\xC3\xA9tro Mono</string>"
                           "</edit></match>\n"
                        << "  <alias><family>sans-serif</family><prefer><family>DejaVu Serif</family></prefer></alias>\n"
                        << "</fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    int result = 2;
    const char* const name = "M\xE9tro Mono";  // as the program holds the name it lists
    if (FontFamily(name).IsAvailable()) {
        Canvas canvas(10, 10);
        Font font(name, 20, FontStyleRegular, UnitPixel);
        RectF narrow, wide;
        canvas.g.MeasureString("iiii", -1, &font, PointF(0, 0), &narrow);
        canvas.g.MeasureString("MMMM", -1, &font, PointF(0, 0), &wide);
        result = std::fabs(narrow.Width - wide.Width) < 0.5f ? 0 : 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

}  // namespace

// A family whose name holds a letter outside ASCII is drawn in that family: its name reaches
// pango in UTF-8, as fontconfig names it.
TEST(Fonts, AFamilyNamedWithLettersOutsideAsciiDrawsInItsOwnFont)
{
    if (!std::filesystem::exists(kDejaVuFolder))
        GTEST_SKIP() << "no " << kDejaVuFolder;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DrawnInTheFamilyNamedMetroMono()), ::testing::ExitedWithCode(0), "");
}

// Wrapped text in a layout rectangle, centred and far-aligned both ways: each line's ink
// lands where the font's own metrics (hhea ascent and line spacing) and FreeType's
// advances put it under the model's rules (lines one line spacing apart, a sixth of an em
// kept free at both sides, trailing spaces not counted). Tolerance 1.5 pixels.
TEST(Text, WrappedTextAlignedInItsRectangle)
{
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "Pillow is not installed";
    const int em = 20;
    const Oracle o = AskPillow("MMMM", em);
    const RectF layout(10, 10, 100, 80);
    const double pad = em / 6.0;
    struct Case {
        const char* name;
        StringAlignment align;
        double originX;  // pen origin of each line
        double top;      // top of the block of two lines
    } cases[] = {
        {"centred", StringAlignmentCenter, 10 + 50 - o.advance / 2, 10 + (80 - 2 * o.lineSpacing) / 2},
        {"far", StringAlignmentFar, 10 + 100 - pad - o.advance, 10 + 80 - 2 * o.lineSpacing},
        {"near", StringAlignmentNear, 10 + pad, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(140, 120);
        Font font("Arial", REAL(em), FontStyleRegular, UnitPixel);
        StringFormat format;
        format.SetAlignment(c.align);
        format.SetLineAlignment(c.align);
        SolidBrush black(Color(0xFF000000));
        ASSERT_EQ(canvas.g.DrawString("MMMM MMMM", -1, &font, layout, &format, &black), Ok);
        for (int line = 0; line < 2; line++) {
            SCOPED_TRACE(line);
            double baseline = c.top + o.ascent + line * o.lineSpacing;
            int l, t, r, b;
            int bandTop = int(c.top + line * o.lineSpacing), bandBottom = int(c.top + (line + 1) * o.lineSpacing);
            ASSERT_TRUE(InkBox(canvas, 0, bandTop, 140, bandBottom, &l, &t, &r, &b));
            EXPECT_NEAR(l, c.originX + o.inkL, 1.5);
            EXPECT_NEAR(r, c.originX + o.inkR, 1.5);
            EXPECT_NEAR(t, baseline + o.inkT, 1.5);
            EXPECT_NEAR(b, baseline + o.inkB, 1.5);
        }

        RectF box;
        int fitted = 0, lines = 0;
        ASSERT_EQ(canvas.g.MeasureString("MMMM MMMM", -1, &font, layout, &format, &box, &fitted, &lines), Ok);
        EXPECT_EQ(lines, 2);
        EXPECT_EQ(fitted, 9);
        // Letters, whatever their bytes: each letter Windows-1252 lacks counts one.
        RectF letters;
        int lettersFitted = 0;
        ASSERT_EQ(canvas.g.MeasureString(Utf8ToAnsi("\u00e9\u65e5\u672c \U0001F3B9"), -1, &font, layout, &format,
                                         &letters, &lettersFitted),
                  Ok);
        EXPECT_EQ(lettersFitted, 5);
        EXPECT_NEAR(box.Height, 2 * o.lineSpacing, 0.01);
        EXPECT_NEAR(box.Width, o.advance + 2 * pad, 0.5);
        EXPECT_NEAR(box.X, c.originX - pad, 0.5);
        EXPECT_NEAR(box.Y, c.top, 0.01);
    }
}

// Text that does not fit: clipped to the rectangle unless NoClip; with LineLimit only
// whole lines; a point origin with centre alignment centres on the point.
// A word longer than its line breaks between characters and nothing is added at the break,
// and words break at blanks. Each text stands on exactly two lines with the same ink:
// inner widths are the box less 2·40/6; "=" is 23.4 pixels, "&" 26.7, "n" 22.2, "ab" 44.5,
// so a 40-pixel box (26.7 inside) holds one "=" or "&", a 70-pixel one (56.7 inside) "nn"
// (a hyphen after "nn" would not fit, and one after "n" makes lines that differ) or "ab".
TEST(Text, LongWordsBreakBetweenCharactersWithoutHyphens)
{
    Font font("Arial", 40, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    const int lineH = int(std::lround(40 * 2355.0 / 2048));
    // Each box holds one character inside its padding (a sixth of an em each side): "&" is
    // 0.67 em wide.
    const std::pair<const char*, float> cases[] = {{"==", 40.0f}, {"&&", 44.0f}, {"nnnn", 70.0f}, {"ab ab", 70.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Canvas canvas(100, 200);
        ASSERT_EQ(canvas.g.DrawString(c.first, -1, &font, RectF(0, 0, c.second, 200), nullptr, &black), Ok);
        int l1, t1, r1, b1, l2, t2, r2, b2;
        ASSERT_TRUE(InkBox(canvas, 0, 0, 100, lineH, &l1, &t1, &r1, &b1));
        ASSERT_TRUE(InkBox(canvas, 0, lineH, 100, 2 * lineH, &l2, &t2, &r2, &b2));
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
        EXPECT_NEAR(b2 - b1, 40 * 2355.0 / 2048, 1.0);
        int l3, t3, r3, b3;
        EXPECT_FALSE(InkBox(canvas, 0, 2 * lineH, 100, 200, &l3, &t3, &r3, &b3));
    }
}

// A box narrower than one character once its padding is taken off (a two-character operator
// in a small disc): breaking between characters would stack one overflowing character per line,
// so each word stays whole on its line, centred on the box; words still go to lines of their
// own.
TEST(Text, WordsStayWholeWhereNotEvenACharacterFits)
{
    Font font("Arial", 32, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    const double lineH = 32 * 2355.0 / 2048;
    StringFormat centred(StringFormatFlagsNoClip);
    centred.SetAlignment(StringAlignmentCenter);
    struct Case {
        const char* text;
        int lines;
    } const cases[] = {{"==", 1}, {"&&", 1}, {"== &&", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 0.9 em wide: 0.57 em inside the padding, less than "=" (0.58 em) or "&" (0.67 em).
        const RectF box(40, 10, 28.8f, 200);
        Canvas canvas(110, 200);
        ASSERT_EQ(canvas.g.DrawString(c.text, -1, &font, box, &centred, &black), Ok);
        for (int line = 0; line < 3; ++line) {
            SCOPED_TRACE(line);
            int l, t, r, b;
            const bool ink = InkBox(canvas, 0, int(10 + line * lineH), 110, int(10 + (line + 1) * lineH), &l, &t, &r, &b);
            EXPECT_EQ(ink, line < c.lines);
            if (ink) {
                // The whole pair on the line, wider than the box and centred on it.
                EXPECT_GT(r - l, 30);
                EXPECT_NEAR((l + r + 1) / 2.0, 40 + 14.4, 1.5);
            }
        }
        int fitted = 0, lines = 0;
        RectF measured;
        canvas.g.MeasureString(c.text, -1, &font, box, &centred, &measured, &fitted, &lines);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Text, ClippingLineLimitAndPointOrigin)
{
    Font font("Arial", 20, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    const double spacing = 20 * 2355.0 / 2048;
    {
        Canvas canvas(200, 100);
        StringFormat format;
        canvas.g.DrawString("MMMMMMMMMMMM", -1, &font, RectF(10, 10, 60, 40), &format, &black);
        int l, t, r, b;
        ASSERT_TRUE(InkBox(canvas, 0, 0, 200, 100, &l, &t, &r, &b));
        EXPECT_LE(r, 70);
        StringFormat noClip(StringFormatFlagsNoClip | StringFormatFlagsNoWrap);
        Canvas free(200, 100);
        free.g.DrawString("MMMMMMMMMMMM", -1, &font, RectF(10, 10, 60, 40), &noClip, &black);
        ASSERT_TRUE(InkBox(free, 0, 0, 200, 100, &l, &t, &r, &b));
        EXPECT_GT(r, 150);
    }
    {
        // Two lines in a box 1.5 lines high: the second shows cut, or not at all.
        RectF box(10, 10, 80, REAL(1.5 * spacing));
        int l, t, r, b;
        Canvas cut(120, 100);
        cut.g.DrawString("MMM MMM", -1, &font, box, nullptr, &black);
        EXPECT_TRUE(InkBox(cut, 0, int(10 + spacing + 2), 120, 100, &l, &t, &r, &b));
        EXPECT_LE(b, int(10 + 1.5 * spacing) + 1);
        Canvas whole(120, 100);
        StringFormat lineLimit(StringFormatFlagsLineLimit);
        whole.g.DrawString("MMM MMM", -1, &font, box, &lineLimit, &black);
        EXPECT_FALSE(InkBox(whole, 0, int(10 + spacing + 2), 120, 100, &l, &t, &r, &b));
        int fitted = 0, lines = 0;
        RectF measured;
        whole.g.MeasureString("MMM MMM", -1, &font, box, &lineLimit, &measured, &fitted, &lines);
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(fitted, 4);
    }
    {
        Canvas canvas(200, 100);
        StringFormat centred;
        centred.SetAlignment(StringAlignmentCenter);
        centred.SetLineAlignment(StringAlignmentCenter);
        canvas.g.DrawString("MM", -1, &font, PointF(100, 50), &centred, &black);
        int l, t, r, b;
        ASSERT_TRUE(InkBox(canvas, 0, 0, 200, 100, &l, &t, &r, &b));
        EXPECT_NEAR((l + r) / 2.0, 100, 1.5);
        RectF box;
        canvas.g.MeasureString("MM", -1, &font, PointF(100, 50), &centred, &box);
        EXPECT_NEAR(box.X + box.Width / 2, 100, 0.01);
        EXPECT_NEAR(box.Y + box.Height / 2, 50, 0.01);
        EXPECT_NEAR(box.Height, spacing, 0.01);
    }
}

// A length given with the text is read no further: the part of a longer line (as an editor
// draws a run of its line) draws as that part alone, and a NUL before the length ends it.
TEST(Text, AGivenLengthIsReadNoFurther)
{
    Font font("Arial", 20, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    const std::unique_ptr<char[]> line(new char[6]);  // no end mark: the tools see a read past it
    std::memcpy(line.get(), "MMMMMM", 6);
    auto inkRight = [&](const char* text, int length) {
        Canvas canvas(300, 60);
        canvas.g.DrawString(text, length, &font, PointF(10, 10), nullptr, &black);
        int l, t, r, b;
        EXPECT_TRUE(InkBox(canvas, 0, 0, 300, 60, &l, &t, &r, &b));
        return r;
    };
    EXPECT_EQ(inkRight(line.get() + 3, 3), inkRight("MMM", -1));
    EXPECT_EQ(inkRight(line.get(), 2), inkRight("MM", -1));
    EXPECT_EQ(inkRight("MM\0MMMM", 6), inkRight("MM", -1));
    RectF whole, part;
    Canvas canvas(10, 10);
    canvas.g.MeasureString(line.get() + 2, 4, &font, PointF(0, 0), nullptr, &part);
    canvas.g.MeasureString("MMMM", -1, &font, PointF(0, 0), nullptr, &whole);
    EXPECT_EQ(part.Width, whole.Width);
}

// Vertical text runs downwards; right-to-left swaps near and far.
TEST(Text, VerticalAndRightToLeft)
{
    Font font("Arial", 20, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    Canvas canvas(100, 200);
    StringFormat vertical(StringFormatFlagsDirectionVertical);
    canvas.g.DrawString("MMMM", -1, &font, RectF(10, 10, 40, 150), &vertical, &black);
    int l, t, r, b;
    ASSERT_TRUE(InkBox(canvas, 0, 0, 100, 200, &l, &t, &r, &b));
    EXPECT_GT(b - t, 50);  // four em-wide glyphs down the page
    EXPECT_LT(r - l, 25);
    EXPECT_GE(l, 25);  // the first line is at the right of the box
    RectF box;
    canvas.g.MeasureString("MMMM", -1, &font, RectF(10, 10, 40, 150), &vertical, &box);
    EXPECT_GT(box.Height, box.Width);

    Canvas rtl(200, 40);
    StringFormat format(StringFormatFlagsDirectionRightToLeft);
    rtl.g.DrawString("MM", -1, &font, RectF(0, 0, 200, 40), &format, &black);
    ASSERT_TRUE(InkBox(rtl, 0, 0, 200, 40, &l, &t, &r, &b));
    EXPECT_GT(l, 150);
}

// The symbol font's arrows are drawn by the model: "t" points up, "u" down.
TEST(Text, SymbolFontArrows)
{
    Font marlett("Marlett", 40, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    Canvas canvas(120, 50);
    StringFormat typographic(StringFormat::GenericTypographic());
    ASSERT_EQ(canvas.g.DrawString("tu", -1, &marlett, PointF(0, 0), &typographic, &black), Ok);
    // Up arrow in the first em cell: its tip row is narrow, its base row wide.
    auto rowWidth = [&](int x0, int y) {
        int n = 0;
        for (int x = x0; x < x0 + 40; x++)
            n += zvtest::IsDark(canvas.At(x, y));
        return n;
    };
    EXPECT_LT(rowWidth(0, 17), rowWidth(0, 23));
    EXPECT_GT(rowWidth(40, 17), rowWidth(40, 23));
    RectF box;
    canvas.g.MeasureString("tu", -1, &marlett, PointF(0, 0), &typographic, &box);
    EXPECT_FLOAT_EQ(box.Width, 80);
    EXPECT_FLOAT_EQ(box.Height, 40);
}

// Glyph shapes and the weights of the served families cannot be probed point by point:
// a committed picture is compared, with room for antialiasing noise. Set
// ZV_UPDATE_REFERENCE=1 to write it again after a deliberate change.
TEST(Text, StylesMatchTheReferencePicture)
{
    Canvas canvas(320, 150);
    SolidBrush black(Color(0xFF000000));
    canvas.g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    struct Line {
        const char* family;
        int style;
        const char* text;
    } lines[] = {
        {"Arial", FontStyleRegular, "Arial regular 0123"},
        {"Arial", FontStyleBold | FontStyleItalic, "Arial bold italic"},
        {"Arial Black", FontStyleRegular, "Arial Black heavy"},
        {"Courier New", FontStyleUnderline, "Courier New underline"},
        {"Times New Roman", FontStyleStrikeout, "Times strikeout"},
        {"Marlett", FontStyleRegular, "3456tura"},
    };
    REAL y = 2;
    for (const Line& line : lines) {
        Font font(line.family, 18, line.style, UnitPixel);
        ASSERT_EQ(canvas.g.DrawString(line.text, -1, &font, PointF(2, y), &black), Ok) << line.family;
        y += 24;
    }
    const std::string path = std::string(ZV_TEST_DATA) + "/graphics/text-styles.png";
    CLSID png;
    ASSERT_GE(FindImageEncoder("image/png", &png), 0);
    const char* update = std::getenv("ZV_UPDATE_REFERENCE");
    if (update && *update == '1') {
        ASSERT_EQ(canvas.bitmap.Save(path.c_str(), &png), Ok);
        GTEST_SKIP() << "reference written";
    }
    Bitmap reference(path.c_str());
    ASSERT_EQ(reference.GetLastStatus(), Ok) << path;
    ASSERT_EQ(reference.GetWidth(), 320u);
    ASSERT_EQ(reference.GetHeight(), 150u);
    long total = 0;
    int far = 0;
    for (int yy = 0; yy < 150; yy++) {
        for (int x = 0; x < 320; x++) {
            Color c;
            reference.GetPixel(x, yy, &c);
            int d = std::abs(int(c.GetG()) - int((canvas.At(x, yy) >> 8) & 0xFF));
            total += d;
            far += d > 96;
        }
    }
    EXPECT_LT(double(total) / (320 * 150), 2.0);
    EXPECT_LT(far, 320 * 150 / 200);
}
