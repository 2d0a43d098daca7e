// The colour matrix components and the bitmap drawing components made by the factory: the
// matrix text read against a Python regular expression and Python's float(), the order of
// "success" and the new numbers, Colour Matrix Set; bitmaps painted into a View at an alpha,
// through a matrix (checked against numpy applying it to the Pillow-decoded picture), in
// parts, and a View chain painted into a copy of a bitmap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "components/graphics/bitmap/BitmapDraw.h"
#include "components/graphics/bitmap/BitmapValues.h"
#include "components/graphics/bitmap/ColourMatrix.h"
#include "engine/AppSettings.h"
#include "platform/graphics/Graphics.h"
#include "tests/components/graphics/bitmap/BitmapTestSupport.h"
#include "tests/model/SettingsScope.h"

namespace graphicstest {
namespace {

const char* kIdentityLines = "1, 0, 0, 0, 0,\n0, 1, 0, 0, 0,\n0, 0, 1, 0, 0,\n0, 0, 0, 1, 0,\n0, 0, 0, 0, 1";

std::vector<float> Identity()
{
    std::vector<float> m(25, 0.0f);
    for (int k = 0; k < 25; k += 6)
        m[size_t(k)] = 1.0f;
    return m;
}

std::vector<float> AsVector(const float* m)
{
    return m ? std::vector<float>(m, m + 25) : std::vector<float>();
}

// Notes the first element of the component's parsed matrix at the moment a trigger arrives.
class CMatrixListener : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CInstColourMatrix* m_matrix = nullptr;
    std::vector<float> m_seen;
    void L2R_TriggerId(int, short) override { m_seen.push_back(m_matrix->Parsed()[0]); }
};

class BitmapDrawTest : public BitmapFixture {
protected:
    BitmapDrawTest() : listenerSymbol(MakeSymbol(991, {{CT_TRIGGER, 0, 0}}, {})) {}

    CInstColourMatrix* MatrixFrom(const std::string& text)
    {
        auto* matrix = MakeId<CInstColourMatrix>(TypeId::ColourMatrix);
        textSource = TextInto(matrix, 0, text);
        matrix->GetInput(1)->L2R_TriggerId(1);
        return matrix;
    }
    // A canvas of opaque background colour and the draw of the component into it.
    static std::unique_ptr<gdip::Bitmap> Canvas(int w, int h, DWORD background)
    {
        return std::unique_ptr<gdip::Bitmap>(zvtest::MakeBitmap(w, h, std::vector<DWORD>(size_t(w * h), background)));
    }
    static void Draw(CInstCustom* c, gdip::Bitmap* canvas, float scale)
    {
        gdip::Graphics graphics(canvas);
        c->L2R_Draw(1, &graphics, 0.0f, 0.0f, scale, 0, nullptr, nullptr);
    }

    std::unique_ptr<CSymbol> listenerSymbol;
    modeltest::CValueSource* textSource = nullptr;
};

TEST_F(BitmapDrawTest, ColourMatrixParsesTexts)
{
    auto* matrix = MatrixFrom(kIdentityLines);
    EXPECT_EQ(matrix->GetName(), CString("Colour Matrix"));
    EXPECT_TRUE(matrix->Success());
    EXPECT_TRUE(matrix->GetOutput(1)->R2L_GetBoolean(2));
    EXPECT_EQ(AsVector(matrix->GetOutput(0)->R2L_GetColourMatrix(3)), Identity());

    struct Case {
        std::string text;
        bool success;
        int count;                 // numbers taken
        std::vector<float> front;  // the first of them
    };
    const Case cases[] = {
        {std::string(kIdentityLines) + ",", true, 25, {1, 0}},
        {std::string(kIdentityLines) + " ,  \n ", true, 25, {1, 0}},
        {"2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27", false, 25, {2, 3, 4}},
        {"9, 8,, 7", false, 2, {9, 8}},
        {"9 8 7", false, 1, {9}},
        {"", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float numbers[25];
        for (float& n : numbers)
            n = -1.0f;
        const ColourMatrixParse result = CInstColourMatrix::ParseMatrix(CString(c.text), numbers);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.count, c.count);
        for (size_t k = 0; k < c.front.size(); ++k)
            EXPECT_EQ(numbers[k], c.front[k]);
        if (result.count < 25) {
            EXPECT_EQ(numbers[result.count], -1.0f);  // entries after the match untouched
        }
    }

    // A partial parse takes the numbers matched; the rest keep the component's own values.
    textSource->m_string = CString("7, 6, 5");
    matrix->GetInput(1)->L2R_TriggerId(4);
    EXPECT_FALSE(matrix->Success());
    std::vector<float> expected = Identity();
    expected[0] = 7, expected[1] = 6, expected[2] = 5;
    EXPECT_EQ(AsVector(matrix->Parsed()), expected);

    // Each component keeps its own: a second one starts from the identity.
    auto* other = MatrixFrom("3, 3");
    std::vector<float> otherExpected = Identity();
    otherExpected[0] = 3, otherExpected[1] = 3;
    EXPECT_EQ(AsVector(other->Parsed()), otherExpected);
    EXPECT_EQ(AsVector(matrix->Parsed()), expected);
}

// Number syntax: which items are numbers, and their values, as a Python regular expression
// written from the grammar's description and Python's float() (as single floats) say.
TEST_F(BitmapDrawTest, ColourMatrixNumberSyntaxMatchesPython)
{
    std::vector<std::string> tokens;
    for (const char* sign : {"", "+", "-", "+-", " - "})
        for (const char* mantissa : {"1", "25", "1.", "1.5", ".5", ".", "", "1..2", "0x1", "3 .5", "007.250"})
            for (const char* exponent : {"", "e5", "E-2", "e+3", "e", "e+", "E", "e 2", "e1.5", "e-38"})
                tokens.push_back(std::string(sign) + mantissa + exponent);
    for (const char* extra : {"inf", "nan", "1e39", "1e-46", "  4  ", "\t-0.5\t"})
        tokens.push_back(extra);

    std::string joined;
    for (const std::string& t : tokens)
        joined += t + "|";
    joined.pop_back();
    const std::string out = zvtest::RunPython(
        "import re, struct, sys\n"
        "number = re.compile(r'\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*')\n"
        "for t in sys.argv[1].split('|'):\n"
        "    if number.fullmatch(t):\n"
        "        v = float(t)\n"
        "        if abs(v) < 3.5e38:\n"
        "            b = struct.unpack('<I', struct.pack('<f', v))[0]\n"
        "        else:\n"
        "            b = 0x7f800000 | (0x80000000 if v < 0 else 0)\n"
        "        print(1, b)\n"
        "    else:\n"
        "        print(0, 0)\n",
        {joined});
    std::istringstream in(out);
    int accepted = 0;
    for (const std::string& token : tokens) {
        SCOPED_TRACE("'" + token + "'");
        int ok = -1;
        unsigned long bits = 0;
        ASSERT_TRUE(bool(in >> ok >> bits));
        // The token as the first item; the rest of the identity after it.
        float numbers[25];
        const ColourMatrixParse result =
            CInstColourMatrix::ParseMatrix(CString(token + ",0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1,0, 0,0,0,0,1"),
                                           numbers);
        EXPECT_EQ(result.success, ok == 1);
        if (ok == 1) {
            ++accepted;
            uint32_t got = 0;
            std::memcpy(&got, &numbers[0], 4);
            EXPECT_EQ(got, uint32_t(bits));
        }
    }
    EXPECT_GT(accepted, 40);
}

TEST_F(BitmapDrawTest, SuccessFiresBeforeTheNumbersAreTaken)
{
    auto* matrix = MatrixFrom(kIdentityLines);
    auto* listener = Place<CMatrixListener>(sub, listenerSymbol.get());
    listener->m_matrix = matrix;
    Wire(sub, matrix, 1, listener, 0);
    SinkAfter(matrix, 0, "matrix");

    textSource->m_string = CString("5,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1,0, 0,0,0,0,1");
    matrix->GetInput(1)->L2R_TriggerId(9);
    EXPECT_EQ(listener->m_seen, (std::vector<float>{1.0f}));
    EXPECT_EQ(matrix->Parsed()[0], 5.0f);
    EXPECT_TRUE(log.empty());  // output 0 never fires

    // A trigger on the text input does not parse; Evaluate (after a load) parses the text again.
    textSource->m_string = CString("6");
    matrix->GetInput(0)->L2R_TriggerId(10);
    EXPECT_EQ(matrix->Parsed()[0], 5.0f);
    matrix->Evaluate();
    EXPECT_EQ(matrix->Parsed()[0], 6.0f);
    EXPECT_FALSE(matrix->Success());
    EXPECT_EQ(listener->m_seen.size(), 2u);
}

TEST_F(BitmapDrawTest, ColourMatrixSetWritesOneElement)
{
    auto* matrix = MatrixFrom(kIdentityLines);
    CInstCustom* set = MakeId(TypeId::ColourMatrixSet);
    EXPECT_EQ(set->GetName(), CString("Colour Matrix Set"));
    Wire(sub, matrix, 0, set, 0);
    modeltest::CValueSource* row = IntInto(set, 1, 3);
    modeltest::CValueSource* col = IntInto(set, 2, 3);
    FloatInto(set, 3, 0.25f);

    std::vector<float> expected = Identity();
    expected[18] = 0.25f;
    EXPECT_EQ(AsVector(set->GetOutput(0)->R2L_GetColourMatrix(2)), expected);
    // The Colour Matrix itself is untouched: its next answer is the identity again.
    EXPECT_EQ(AsVector(matrix->GetOutput(0)->R2L_GetColourMatrix(3)), Identity());

    for (std::pair<int, int> outside : {std::pair<int, int>{5, 3}, {-1, 3}, {3, 5}, {3, -1}}) {
        row->m_int = outside.first;
        col->m_int = outside.second;
        EXPECT_EQ(AsVector(set->GetOutput(0)->R2L_GetColourMatrix(4)), Identity());
    }

    CInstCustom* lone = MakeId(TypeId::ColourMatrixSet);
    EXPECT_EQ(lone->GetOutput(0)->R2L_GetColourMatrix(5), nullptr);
}

TEST_F(BitmapDrawTest, BitmapDrawAtAnAlpha)
{
    const float zoom = GetAppSettings().m_defaultZoom;
    std::vector<DWORD> pixels;
    for (int k = 0; k < 100; ++k)
        pixels.push_back(0xFF000000u | DWORD(k * 2) << 16 | DWORD(255 - k) << 8 | DWORD(k % 7 * 30));

    auto* draw = MakeId(TypeId::BitmapDraw);
    EXPECT_EQ(draw->GetName(), CString("Bitmap Draw"));
    BitmapInto(draw, 2, zvtest::MakeBitmap(10, 10, pixels));
    ProbeAfter(draw, "after");

    // No Area, twice the default zoom: 20 x 20 pixels at (0, 0).
    auto canvas = Canvas(32, 32, 0xFFFFFFFF);
    Draw(draw, canvas.get(), 2 * zoom);
    std::vector<DWORD> got = zvtest::PixelsOf(canvas.get());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const DWORD p = got[size_t(y * 32 + x)];
            if (x >= 20 || y >= 20) {
                EXPECT_EQ(p, 0xFFFFFFFFu);
            } else if (x % 2 == 1 && y % 2 == 1 && x < 19 && y < 19) {
                EXPECT_NE(p, 0xFFFFFFFFu);
            }
        }
    EXPECT_EQ(log.size(), 1u);

    // Default zoom, a destination of the bitmap's size: the pixels exactly.
    AreaInto(draw, 1, gdip::RectF(1.0f, 1.0f, 10.0f / zoom, 10.0f / zoom));
    canvas = Canvas(24, 24, 0xFFFFFFFF);
    Draw(draw, canvas.get(), zoom);
    got = zvtest::PixelsOf(canvas.get());
    const int at = int(zoom);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(got[size_t((y + at) * 24 + x + at)], pixels[size_t(y * 10 + x)]) << x << "," << y;
    EXPECT_EQ(got[0], 0xFFFFFFFFu);

    // Alpha over white: unlinked opaque, 128 about half, 0 invisible; a single-colour bitmap.
    auto* faded = MakeId(TypeId::BitmapDraw);
    BitmapInto(faded, 2, zvtest::MakeBitmap(4, 4, std::vector<DWORD>(16, 0xFF000000)));
    modeltest::CValueSource* alpha = IntInto(faded, 3, 255);
    for (std::pair<int, int> c : {std::pair<int, int>{255, 0}, {128, 127}, {0, 255}}) {
        alpha->m_int = c.first;
        canvas = Canvas(4, 4, 0xFFFFFFFF);
        Draw(faded, canvas.get(), 2 * zoom);  // scaled, so through the matrix when not opaque
        gdip::Color p;
        canvas->GetPixel(1, 1, &p);
        EXPECT_NEAR(int(p.GetR()), c.second, 1) << "alpha " << c.first;
    }
}

// A "Default Zoom" of the settings file that is no zoom (0, negative, NaN, tiny, huge) is held
// where the settings are read: a Bitmap Draw without an Area draws its 10 by 10 picture at
// scale 8 as wide as 80 / the held zoom (the default 8, or the view's bound 1 or 1024), never
// at an infinite, negative or NaN width.
TEST_F(BitmapDrawTest, ADefaultZoomThatIsNoZoomDrawsAtTheOneHeld)
{
    modeltest::CSettingsFileScope settings;
    auto* draw = MakeId(TypeId::BitmapDraw);
    BitmapInto(draw, 2, zvtest::MakeBitmap(10, 10, std::vector<DWORD>(100, 0xFF000000u)));
    struct Case {
        const char* stored;   // the 8 bytes of the double, hex: form
        const char* what;
        int side;             // of the square painted on a 32 x 32 canvas
    } cases[] = {
        {"00,00,00,00,00,00,10,40", "4", 20},
        {"00,00,00,00,00,00,00,00", "0", 10},
        {"00,00,00,00,00,00,20,c0", "-8", 10},
        {"00,00,00,00,00,00,f8,7f", "NaN", 10},
        {"00,00,00,00,00,00,f0,7f", "infinity", 10},
        {"a0,c2,eb,fe,4b,48,b4,39", "1e-30", 32},
        {"00,00,00,00,00,00,e0,3f", "0.5", 32},
        {"00,00,00,00,00,00,f0,40", "65536", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.Read(std::string("\"Default Zoom\"=hex:") + c.stored + "\n");
        auto canvas = Canvas(32, 32, 0xFFFFFFFF);
        Draw(draw, canvas.get(), 8.0f);
        const std::vector<DWORD> got = zvtest::PixelsOf(canvas.get());
        int painted = 0, inside = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool dark = got[size_t(y * 32 + x)] != 0xFFFFFFFFu;
                painted += dark;
                inside += dark && x < c.side && y < c.side;
            }
        // A picture a fraction of a pixel wide may tint the first pixel.
        EXPECT_LE(std::abs(painted - c.side * c.side), c.side == 0 ? 1 : 0) << painted << " pixels painted";
        EXPECT_EQ(inside, c.side * c.side);
    }
}

// 0.5 as the 19th number, element (3, 3): half the alpha of what is drawn through it, with a
// Line behind "Bitmap Area" drawing all the same.
TEST_F(BitmapDrawTest, HalfAlphaMatrixAndTheDrawGoesOn)
{
    auto* matrix = MatrixFrom("1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,0.5,0, 0,0,0,0,1");
    ASSERT_TRUE(matrix->Success());
    auto* area = MakeId(TypeId::BitmapArea);
    BitmapInto(area, 1, zvtest::MakeBitmap(4, 4, std::vector<DWORD>(16, 0xFF000000)));
    AreaInto(area, 2, gdip::RectF(0.0f, 0.0f, 4.0f, 4.0f));
    AreaInto(area, 3, gdip::RectF(0.0f, 0.0f, 1.0f, 1.0f));
    Wire(sub, matrix, 0, area, 4);
    CInstCustom* line = MakeId(TypeId::Line);
    Wire(sub, area, 0, line, 0);
    AreaInto(line, 1, gdip::RectF(0.0f, 1.5f, 2.0f, 0.0f));
    PenInto(line, 2, 0xFF0000FF, 2.0f);

    auto canvas = Canvas(16, 16, 0xFFFFFFFF);
    Draw(area, canvas.get(), 8.0f);
    gdip::Color p;
    canvas->GetPixel(3, 3, &p);
    EXPECT_NEAR(int(p.GetR()), 127, 1);
    EXPECT_EQ(p.GetR(), p.GetB());
    canvas->GetPixel(4, 12, &p);
    EXPECT_EQ(p.GetValue(), 0xFF0000FFu);  // the Line behind it
}

// A source that answers only a store entry: the entry's bitmap is painted, at its stored size.
TEST_F(BitmapDrawTest, StoreEntryWhenNoBitmapIsAnswered)
{
    const float zoom = GetAppSettings().m_defaultZoom;
    std::vector<DWORD> pixels;
    for (int k = 0; k < 12; ++k)
        pixels.push_back(0xFF000000u | DWORD(k * 20) << 16 | 0x40);
    CZVBitmap entry(zvtest::MakeBitmap(4, 3, pixels, gdip::PixelFormat32bppPARGB));
    for (int type : {TypeId::BitmapDraw, TypeId::BitmapDrawMatrix}) {
        SCOPED_TRACE(type);
        CInstCustom* draw = MakeId(type);
        CBitmapSource* source = BitmapInto(draw, 2, nullptr);
        source->m_entry = &entry;
        auto canvas = Canvas(6, 6, 0xFFFFFFFF);
        Draw(draw, canvas.get(), zoom);
        const std::vector<DWORD> got = zvtest::PixelsOf(canvas.get());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(got[size_t(y * 6 + x)], pixels[size_t(y * 4 + x)]) << x << "," << y;
        EXPECT_EQ(got[size_t(3 * 6)], 0xFFFFFFFFu);
        EXPECT_EQ(got[4], 0xFFFFFFFFu);
    }
}

// Each matrix as numpy applies it to the Pillow-decoded picture, composed over white; one run
// for all of them, as numpy and Pillow take longer to load than a matrix to apply.
std::vector<std::vector<DWORD>> NumpyThroughMatrices(const std::string& png, const std::vector<std::vector<float>>& ms)
{
    std::vector<std::string> args = {png};
    for (const std::vector<float>& m : ms) {
        std::string cells;
        for (float v : m)
            cells += std::to_string(v) + ",";
        args.push_back(cells);
    }
    const std::string out = zvtest::RunPython(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "im = np.asarray(Image.open(sys.argv[1]).convert('RGBA'), dtype=np.float64) / 255.0\n"
        "for cells in sys.argv[2:]:\n"
        "    m = np.array([float(v) for v in cells.split(',') if v]).reshape(5, 5)\n"
        "    h, w, _ = im.shape\n"
        "    v = np.concatenate([im.reshape(-1, 4), np.ones((h * w, 1))], axis=1) @ m\n"
        "    v = np.clip(v[:, :4], 0.0, 1.0)\n"
        "    a = v[:, 3:4]\n"
        "    rgb = v[:, :3] * a + 1.0 * (1.0 - a)\n"
        "    o = np.rint(rgb * 255).astype(int)\n"
        "    print(' '.join(str(0xFF000000 | (r << 16) | (g << 8) | b) for r, g, b in o))\n",
        args);
    std::istringstream in(out);
    std::vector<std::vector<DWORD>> results(ms.size());
    for (std::vector<DWORD>& pixels : results) {
        std::string line;
        std::getline(in, line);
        std::istringstream cells(line);
        unsigned long v = 0;
        while (cells >> v)
            pixels.push_back(DWORD(v));
    }
    return results;
}

void ExpectWithinOne(const std::vector<DWORD>& got, const std::vector<DWORD>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
        for (int shift : {0, 8, 16, 24})
            ASSERT_NEAR(int(got[k] >> shift & 255), int(want[k] >> shift & 255), 1)
                << "pixel " << k << " shift " << shift;
}

TEST_F(BitmapDrawTest, ThroughAMatrixAsNumpy)
{
    const float zoom = GetAppSettings().m_defaultZoom;
    const int w = 8, h = 6;
    std::vector<DWORD> pixels;
    for (int k = 0; k < w * h; ++k)
        pixels.push_back(DWORD(255 - k * 5) << 24 | DWORD(k * 37 % 256) << 16 | DWORD(k * 91 % 256) << 8 |
                         DWORD(k * 13 % 256));
    const std::string png = dir.File("picture.png");
    PillowWritePng(png, w, h, pixels);

    // Channels mixed, a scaled alpha and an offset in the last row.
    const std::string text = "0, 0, 1, 0, 0,\n 0, 0.5, 0, 0, 0,\n 1, 0, 0, 0, 0,\n 0, 0.2, 0, 0.75, 0,\n"
                             "0.1, 0, -0.1, 0, 1";
    auto* matrix = MatrixFrom(text);
    ASSERT_TRUE(matrix->Success());
    const std::vector<float> m = AsVector(matrix->Parsed());
    const std::vector<std::vector<DWORD>> numpy = NumpyThroughMatrices(png, {m, Identity()});
    const std::vector<DWORD>& want = numpy[0];
    const std::vector<DWORD>& unchanged = numpy[1];

    // A "Bitmap" component (store entry, premultiplied) and a plain ARGB bitmap alike.
    auto* fileBitmap = MakeId(TypeId::Bitmap);
    TextInto(fileBitmap, 0, png);
    fileBitmap->GetInput(1)->L2R_TriggerId(2);
    const gdip::RectF whole(0.0f, 0.0f, float(w) / zoom, float(h) / zoom);

    for (int from : {0, 1}) {
        SCOPED_TRACE(from == 0 ? "Bitmap" : "ARGB");
        auto* draw = MakeId(TypeId::BitmapDrawMatrix);
        auto* area = MakeId(TypeId::BitmapArea);
        if (from == 0) {
            Wire(sub, fileBitmap, 0, draw, 2);
            Wire(sub, fileBitmap, 0, area, 1);
        } else {
            BitmapInto(draw, 2, zvtest::MakeBitmap(w, h, pixels));
            BitmapInto(area, 1, zvtest::MakeBitmap(w, h, pixels));
        }
        // Unlinked: the picture unchanged over white.
        auto canvas = Canvas(w, h, 0xFFFFFFFF);
        Draw(draw, canvas.get(), zoom);
        ExpectWithinOne(zvtest::PixelsOf(canvas.get()), unchanged);

        Wire(sub, matrix, 0, draw, 3);
        canvas = Canvas(w, h, 0xFFFFFFFF);
        Draw(draw, canvas.get(), zoom);
        ExpectWithinOne(zvtest::PixelsOf(canvas.get()), want);

        Wire(sub, matrix, 0, area, 4);
        AreaInto(area, 2, gdip::RectF(0.0f, 0.0f, float(w), float(h)));
        AreaInto(area, 3, whole);
        canvas = Canvas(w, h, 0xFFFFFFFF);
        Draw(area, canvas.get(), zoom);
        ExpectWithinOne(zvtest::PixelsOf(canvas.get()), want);
    }
}

TEST_F(BitmapDrawTest, BitmapAreaPaintsTheSourceRectangle)
{
    std::vector<DWORD> pixels(32 * 32, 0xFF0000FF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[size_t(y * 32 + x)] = 0xFFFF0000;
    auto* area = MakeId(TypeId::BitmapArea);
    EXPECT_EQ(area->GetName(), CString("Bitmap Area"));
    BitmapInto(area, 1, zvtest::MakeBitmap(32, 32, pixels));
    AreaInto(area, 3, gdip::RectF(1.0f, 1.0f, 2.0f, 2.0f));
    ProbeAfter(area, "after");

    // Without "Src": nothing painted, the draw passed on.
    auto canvas = Canvas(64, 64, 0xFFFFFFFF);
    Draw(area, canvas.get(), 8.0f);
    EXPECT_EQ(zvtest::PixelsOf(canvas.get()), std::vector<DWORD>(64 * 64, 0xFFFFFFFF));
    EXPECT_EQ(log.size(), 1u);

    AreaInto(area, 2, gdip::RectF(0.0f, 0.0f, 16.0f, 16.0f));
    for (int scale : {4, 8, 16}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        canvas = Canvas(64, 64, 0xFFFFFFFF);
        Draw(area, canvas.get(), float(scale));
        const std::vector<DWORD> got = zvtest::PixelsOf(canvas.get());
        // Inside the destination (borders aside, where resampling may blend): red only.
        for (int y = scale + 1; y < 3 * scale - 1; ++y)
            for (int x = scale + 1; x < 3 * scale - 1; ++x)
                ASSERT_EQ(got[size_t(y * 64 + x)], 0xFFFF0000u) << x << "," << y;
        EXPECT_EQ(got[size_t((3 * scale + 1) * 64 + 3 * scale + 1)], 0xFFFFFFFFu);
        EXPECT_EQ(got[0], 0xFFFFFFFFu);
    }
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(BitmapDrawTest, DrawOnBitmapPaintsIntoACopy)
{
    const float zoom = GetAppSettings().m_defaultZoom;
    auto* onBitmap = MakeId(TypeId::DrawOnBitmap);
    EXPECT_EQ(onBitmap->GetName(), CString("Bitmap Draw"));
    PainterAfter(onBitmap, 1, 0xFF00FF00);
    SinkAfter(onBitmap, 0, "b");
    SinkAfter(onBitmap, 2, "d");

    // Without a bitmap nothing happens.
    onBitmap->GetInput(2)->L2R_TriggerId(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(onBitmap->GetOutput(0)->R2L_GetBitmap(2), nullptr);

    CBitmapSource* source = BitmapInto(onBitmap, 0, zvtest::MakeBitmap(4, 4, std::vector<DWORD>(16, 0xFFFF0000)));
    for (short input : {short(0), short(1), short(2)}) {
        SCOPED_TRACE(input);
        log.clear();
        onBitmap->GetInput(input)->L2R_TriggerId(3 + input);
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], "paint " + Num(zoom));  // "Step" unlinked: the default zoom
        EXPECT_EQ(log[1].substr(0, 4), "b 0 ");
        EXPECT_EQ(log[2].substr(0, 4), "d 0 ");
    }
    gdip::Bitmap* copy = onBitmap->GetOutput(0)->R2L_GetBitmap(9);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source->m_bitmap.get());
    EXPECT_EQ(copy->GetPixelFormat(), gdip::PixelFormat32bppPARGB);
    gdip::Color c;
    copy->GetPixel(2, 2, &c);
    EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
    copy->GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
    source->m_bitmap->GetPixel(2, 2, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFF0000u);  // the input untouched

    log.clear();
    FloatInto(onBitmap, 1, 3.0f);
    onBitmap->GetInput(2)->L2R_TriggerId(10);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "paint 3");
}

}  // namespace
}  // namespace graphicstest
