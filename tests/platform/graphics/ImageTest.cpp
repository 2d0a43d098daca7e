#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "tests/platform/graphics/Canvas.h"
#include "tests/support/TestSupport.h"

using namespace gdip;
using zvtest::Canvas;

namespace {

const char* const kMimes[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};

// A 16 x 8 picture of 128 colours; opaque unless a pixel is set otherwise.
ARGB Sample(int x, int y)
{
    return Color::MakeARGB(255, BYTE(x * 16 + 7), BYTE(y * 32 + 3), BYTE((x + y) * 8));
}

void FillSample(Bitmap& b)
{
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 16; x++)
            b.SetPixel(x, y, Color(Sample(x, y)));
    }
}

// Pillow's reading of one file: its size and one straight RGBA word per pixel, row by row.
struct SPillowImage {
    int w = 0, h = 0;
    std::vector<ARGB> pixels;
};

// Pillow's decode of every file in one run: Pillow takes longer to load than a file to read.
std::vector<SPillowImage> PillowPixels(const std::vector<std::string>& paths)
{
    const char* script = R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im = im.convert('RGBA')
    print(im.size[0], im.size[1])
    print(' '.join('%02x%02x%02x%02x' % (a, r, g, b) for (r, g, b, a) in im.getdata()))
)";
    std::istringstream in(zvtest::RunPython(script, paths));
    std::vector<SPillowImage> images(paths.size());
    for (SPillowImage& image : images) {
        std::string line;
        std::getline(in, line);
        std::istringstream size(line);
        size >> image.w >> image.h;
        std::getline(in, line);
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            image.pixels.push_back(ARGB(std::strtoul(word.c_str(), nullptr, 16)));
    }
    return images;
}

// Decodes the file and compares it with Pillow's reading: colours within tolerance, and where
// Pillow reads a pixel wholly transparent, its alpha alone (premultiplied storage keeps no
// colour there). Answers the count of such pixels.
int ExpectDecodedAsPillowReads(const std::string& path, const SPillowImage& pillow, PixelFormat format, int tolerance)
{
    Bitmap ours(path.c_str());
    EXPECT_EQ(ours.GetLastStatus(), Ok);
    EXPECT_EQ(ours.GetPixelFormat(), format);
    const int w = pillow.w, h = pillow.h;
    const std::vector<ARGB>& theirs = pillow.pixels;
    EXPECT_EQ(int(ours.GetWidth()), w);
    EXPECT_EQ(int(ours.GetHeight()), h);
    if (int(ours.GetWidth()) != w || int(ours.GetHeight()) != h)
        return 0;
    int transparent = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            Color p;
            ours.GetPixel(x, y, &p);
            const ARGB want = theirs[size_t(y * w + x)];
            if ((want >> 24) == 0) {
                ++transparent;
                EXPECT_EQ(p.GetA(), 0) << x << "," << y;
            } else {
                EXPECT_TRUE(zvtest::ColourNear(p.GetValue(), want, tolerance)) << x << "," << y;
            }
        }
    }
    return transparent;
}

}  // namespace

TEST(Images, EncodersByMimeType)
{
    UINT count = 0, size = 0;
    ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
    ASSERT_EQ(count, 5u);
    std::vector<ImageCodecInfo> codecs(count);
    ASSERT_EQ(GetImageEncoders(count, size, codecs.data()), Ok);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(kMimes[i]);
        EXPECT_EQ(codecs[size_t(i)].MimeType, kMimes[i]);
        CLSID id;
        EXPECT_EQ(FindImageEncoder(kMimes[i], &id), i);
        EXPECT_EQ(id, codecs[size_t(i)].Clsid);
    }
    CLSID untouched;
    untouched.Data1 = 42;
    EXPECT_EQ(FindImageEncoder("image/jpg", &untouched), -1);
    EXPECT_EQ(FindImageEncoder("IMAGE/PNG", &untouched), -1);
    EXPECT_EQ(untouched.Data1, 42u);
}

// Straight ARGB in and out over premultiplied storage: opaque colours exactly, others to
// the precision their alpha leaves; sizes of 0 make an image without pixels.
TEST(Images, BitmapsPixelsAndClones)
{
    Bitmap b(4, 3);
    EXPECT_EQ(b.GetLastStatus(), Ok);
    EXPECT_EQ(b.GetPixelFormat(), PixelFormat32bppARGB);
    Color c;
    ASSERT_EQ(b.GetPixel(0, 0, &c), Ok);
    EXPECT_EQ(c.GetValue(), 0u);
    const ARGB values[] = {0xFF123456, 0x80FF0000, 0x80123456, 0x01FFFFFF, 0x00ABCDEF};
    const int tolerance[] = {0, 0, 1, 255, 255};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        b.SetPixel(1, 1, Color(values[i]));
        b.GetPixel(1, 1, &c);
        EXPECT_EQ(c.GetA(), values[i] >> 24);
        EXPECT_TRUE(zvtest::ColourNear(c.GetValue(), values[i], tolerance[i]));
    }
    EXPECT_EQ(b.GetPixel(4, 0, &c), InvalidParameter);
    EXPECT_EQ(b.SetPixel(-1, 0, Color(0xFF000000)), InvalidParameter);

    Bitmap rgb(2, 2, PixelFormat24bppRGB);
    rgb.GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFF000000u);
    rgb.SetPixel(0, 0, Color(0x10FF0000));
    rgb.GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetA(), 255);

    for (int w : {0, -3}) {
        Bitmap none(w, 5);
        EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
        EXPECT_EQ(none.GetWidth(), 0u);
        EXPECT_EQ(none.GetHeight(), 0u);
        EXPECT_EQ(none.GetPixel(0, 0, &c), InvalidParameter);
    }

    Bitmap src(16, 8);
    FillSample(src);
    std::unique_ptr<Bitmap> part(src.Clone(Rect(3, 2, 5, 4), PixelFormat32bppPARGB));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetWidth(), 5u);
    EXPECT_EQ(part->GetPixelFormat(), PixelFormat32bppPARGB);
    part->GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), Sample(3, 2));
    EXPECT_EQ(src.Clone(Rect(12, 0, 5, 4), PixelFormat32bppARGB), nullptr);
    EXPECT_EQ(src.GetLastStatus(), InvalidParameter);
}

// Each encoder's output read back by an independent decoder (Pillow): equal pixels for
// the lossless formats (a GIF of up to 256 colours is lossless), near ones for JPEG;
// transparency kept where the format has it.
TEST(Images, SavedFilesReadBackByPillow)
{
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "Pillow is not installed";
    zvtest::TempDir dir;
    Bitmap opaque(16, 8);
    FillSample(opaque);
    Bitmap clear(16, 8);
    FillSample(clear);
    clear.SetPixel(0, 0, Color(0x00000000));
    clear.SetPixel(1, 0, Color(0x80FF0000));
    std::vector<std::string> paths;
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(kMimes[i]);
        CLSID id;
        FindImageEncoder(kMimes[i], &id);
        const bool alpha = i == 3 || i == 4;
        const bool mask = i == 2;
        Bitmap& picture = (alpha || mask) ? clear : opaque;
        paths.push_back(dir.File(std::string("picture.") + (kMimes[i] + 6)));
        ASSERT_EQ(picture.Save(paths.back().c_str(), &id), Ok);
    }
    const std::vector<SPillowImage> pillow = PillowPixels(paths);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(kMimes[i]);
        CLSID id;
        FindImageEncoder(kMimes[i], &id);
        const bool lossy = i == 1;
        const bool alpha = i == 3 || i == 4;  // TIFF and PNG keep partial alpha
        const bool mask = i == 2;             // GIF keeps full transparency
        Bitmap& picture = (alpha || mask) ? clear : opaque;
        const std::string& path = paths[size_t(i)];
        const std::vector<ARGB>& got = pillow[size_t(i)].pixels;
        ASSERT_EQ(pillow[size_t(i)].w, 16);
        ASSERT_EQ(pillow[size_t(i)].h, 8);
        ASSERT_EQ(got.size(), 128u);
        long error = 0;
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 16; x++) {
                ARGB want = Sample(x, y);
                if ((alpha || mask) && y == 0 && x == 0)
                    want = 0;
                if (alpha && y == 0 && x == 1)
                    want = 0x80FF0000;
                if (mask && y == 0 && x == 1)
                    continue;  // half alpha has no GIF form
                ARGB p = got[size_t(y * 16 + x)];
                if (want == 0) {
                    EXPECT_EQ(p >> 24, 0u) << x << "," << y;
                    continue;
                }
                if (lossy) {
                    for (int s = 0; s < 24; s += 8)
                        error += std::abs(int((p >> s) & 0xFF) - int((want >> s) & 0xFF));
                } else {
                    EXPECT_EQ(p, want) << x << "," << y;
                }
            }
        }
        if (lossy) {
            EXPECT_LT(double(error) / (128 * 3), 8.0);
        }

        // The memory-stream form gives the same bytes.
        std::vector<BYTE> bytes;
        ASSERT_EQ(picture.Save(&bytes, &id), Ok);
        EXPECT_EQ(bytes, zvtest::ReadAll(path));
    }
}

// What Pillow writes in the five formats decodes to Pillow's own reading of it (colours of
// translucent pixels to the precision premultiplied storage keeps: 255 / alpha).
TEST(Images, DecodesWhatPillowWrites)
{
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "Pillow is not installed";
    zvtest::TempDir dir;
    const char* script = R"(
import sys
from PIL import Image
folder = sys.argv[1]
rgba = Image.new('RGBA', (9, 5))
rgba.putdata([((x * 29) % 256, (y * 50) % 256, (x * y * 7) % 256, 255 if (x + y) % 3 else 90)
              for y in range(5) for x in range(9)])
rgba.save(folder + '/a.png')
rgba.save(folder + '/a.tiff')
rgb = rgba.convert('RGB')
rgb.save(folder + '/a.bmp')
rgb.save(folder + '/a.jpg', quality=90)
rgb.convert('P').save(folder + '/a.gif')
)";
    zvtest::RunPython(script, {dir.Path()});
    struct Case {
        const char* file;
        PixelFormat format;
        int tolerance;
    } cases[] = {
        {"a.png", PixelFormat32bppARGB, 2},
        {"a.tiff", PixelFormat32bppARGB, 2},
        {"a.bmp", PixelFormat24bppRGB, 0},
        {"a.jpg", PixelFormat24bppRGB, 3},
        {"a.gif", PixelFormat24bppRGB, 0},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(dir.File(c.file));
    const std::vector<SPillowImage> pillow = PillowPixels(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        ExpectDecodedAsPillowReads(paths[i], pillow[i], cases[i].format, cases[i].tolerance);
    }
}

// Damaged input is refused with a status and an image of size 0; a header that asks for
// an enormous picture is refused before anything is allocated for it.
TEST(Images, DamagedAndMissingFiles)
{
    zvtest::TempDir dir;
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        Status status;
    } cases[] = {
        {"not an image", {'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, UnknownImageFormat},
        {"empty", {}, UnknownImageFormat},
        {"png signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}, UnknownImageFormat},
        {"png of 100000 x 100000",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 1, 0x86, 0xA0, 0, 1,
          0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0},
         OutOfMemory},
        {"truncated gif", {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x80, 0, 0}, UnknownImageFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap fromBytes(c.bytes.data() ? c.bytes.data() : reinterpret_cast<const BYTE*>(""), c.bytes.size());
        EXPECT_EQ(fromBytes.GetLastStatus(), c.status);
        EXPECT_EQ(fromBytes.GetWidth(), 0u);
        std::string path = dir.File("damaged");
        zvtest::WriteAll(path, c.bytes);
        Bitmap fromFile(path.c_str());
        EXPECT_EQ(fromFile.GetLastStatus(), c.status);
    }
    Bitmap missing(dir.File("no such file.png").c_str());
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
    EXPECT_EQ(missing.GetWidth(), 0u);
}

// A picture saved at a path the design names in Windows-1252 is the file of that name on
// disk (UTF-8), also in a folder the system named with letters the design lacks (kept in
// UTF-8), and loads from there again. A FIFO at the path is refused at once, read or written,
// in a child bounded in time: its open would wait for the other end.
TEST(Images, FilesNamedWithLettersOutsideAsciiAndNoFifo)
{
    zvtest::TempDir dir;
    Bitmap picture(16, 8);
    FillSample(picture);
    CLSID png;
    ASSERT_GE(FindImageEncoder("image/png", &png), 0);
    std::vector<BYTE> bytes;
    ASSERT_EQ(picture.Save(&bytes, &png), Ok);
    // A design's name with é in each folder.
    for (const auto& c : zvtest::kNamesOutsideAscii) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkdir(dir.File(c.disk).c_str(), 0755), 0);
        const std::string path = dir.Path() + "/" + c.program + "\\caf\xE9.png";
        ASSERT_EQ(picture.Save(path.c_str(), &png), Ok);
        EXPECT_EQ(zvtest::ReadAll(dir.File(c.disk) + "/caf\xC3\xA9.png"), bytes);
        Bitmap loaded(path.c_str());
        ASSERT_EQ(loaded.GetLastStatus(), Ok);
        ASSERT_EQ(loaded.GetWidth(), 16u);
        Color pixel;
        loaded.GetPixel(3, 2, &pixel);
        EXPECT_EQ(pixel.GetValue(), Sample(3, 2));
    }

    const std::string fifo = dir.File("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int result = zvtest::RunBoundedChild(
        [&] {
            Bitmap read(fifo.c_str());
            return int(read.GetLastStatus() != FileNotFound) + 2 * int(picture.Save(fifo.c_str(), &png) != Win32Error);
        },
        size_t(256) << 20);
    EXPECT_EQ(result, 0) << "1: read, 2: written, 142: waited past the bound";
}

// A hand-made GIF: header, logical screen, a global table of two colours, then one frame
// descriptor at (left, top) of width x height and the given image data (LZW code size first).
std::vector<BYTE> HandMadeGif(int screenW, int screenH, int left, int top, int width, int height,
                              const std::vector<BYTE>& imageData)
{
    auto le16 = [](std::vector<BYTE>& b, int v) {
        b.push_back(BYTE(v));
        b.push_back(BYTE(v >> 8));
    };
    std::vector<BYTE> b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, screenW);
    le16(b, screenH);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
    le16(b, left);
    le16(b, top);
    le16(b, width);
    le16(b, height);
    b.push_back(0);
    b.insert(b.end(), imageData.begin(), imageData.end());
    b.push_back(0x3B);
    return b;
}

// Each frame's size is checked before the decoder allocates anything for it: a small header
// with a huge frame (or a frame placed far outside the screen) is refused as too large; a
// frame whose data ends early is refused as damaged.
TEST(Images, GifFramesAreCheckedBeforeAllocation)
{
    const std::vector<BYTE> noData = {2, 0};
    // Code size 2: clear, four pixels of colour 1, end, in one block (3-bit codes, LSB first).
    const std::vector<BYTE> truncated = {2, 5, 0x8C};
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        Status status;
    } cases[] = {
        {"frame of 60000 x 60000 on a 10 x 10 screen", HandMadeGif(10, 10, 0, 0, 60000, 60000, noData), OutOfMemory},
        {"frame of 30000 x 30000 on a 10 x 10 screen", HandMadeGif(10, 10, 0, 0, 30000, 30000, noData), OutOfMemory},
        {"frame placed at x 40000", HandMadeGif(10, 10, 40000, 0, 10, 10, noData), OutOfMemory},
        {"frame placed at y 65000", HandMadeGif(10, 10, 0, 65000, 10, 10, noData), OutOfMemory},
        {"screen of 65535 x 65535", HandMadeGif(65535, 65535, 0, 0, 1, 1, noData), OutOfMemory},
        {"frame of 0 x 5", HandMadeGif(10, 10, 0, 0, 0, 5, noData), UnknownImageFormat},
        {"frame data that ends early", HandMadeGif(4, 4, 0, 0, 4, 4, truncated), UnknownImageFormat},
        {"no frame at all", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B}, UnknownImageFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap picture(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(picture.GetLastStatus(), c.status);
        EXPECT_EQ(picture.GetWidth(), 0u);
    }
}

// The first frame of what Pillow writes, interlaced or not, with a transparent colour and a
// frame smaller than the screen, reads as Pillow reads it; later frames do not show.
TEST(Images, GifFirstFrameAsPillowReadsIt)
{
    if (!zvtest::HavePythonModule("PIL"))
        GTEST_SKIP() << "Pillow is not installed";
    zvtest::TempDir dir;
    const char* script = R"(
import sys
from PIL import Image
folder = sys.argv[1]
p = Image.new('P', (21, 17))
p.putpalette([(i * 37) % 256 for i in range(3 * 16)])
p.putdata([(x * 3 + y) % 16 for y in range(17) for x in range(21)])
p.save(folder + '/plain.gif', interlace=False)
p.save(folder + '/interlaced.gif', interlace=True)
p.save(folder + '/transparent.gif', transparency=5)
second = Image.new('P', (21, 17))
second.putpalette([(i * 37) % 256 for i in range(3 * 16)])
p.save(folder + '/animated.gif', save_all=True, append_images=[second], duration=100, loop=0)
)";
    EXPECT_EQ(zvtest::RunPython(script, {dir.Path()}), "");
    struct Case {
        const char* file;
        PixelFormat format;
    } const cases[] = {
        {"plain.gif", PixelFormat24bppRGB},
        {"interlaced.gif", PixelFormat24bppRGB},
        {"transparent.gif", PixelFormat32bppARGB},
        {"animated.gif", PixelFormat24bppRGB},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(dir.File(c.file));
    const std::vector<SPillowImage> pillow = PillowPixels(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        const int transparent = ExpectDecodedAsPillowReads(paths[i], pillow[i], cases[i].format, 0);
        EXPECT_EQ(transparent > 0, cases[i].format == PixelFormat32bppARGB);
    }
}

TEST(Images, DrawnOneToOneScaledAndInParts)
{
    Bitmap src(16, 8);
    FillSample(src);
    Canvas canvas(80, 60);
    ASSERT_EQ(canvas.g.DrawImage(&src, 3, 4), Ok);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(canvas.At(x + 3, y + 4), Sample(x, y)) << x << "," << y;
    }
    EXPECT_EQ(canvas.At(2, 4), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(19, 4), 0xFFFFFFFFu);

    canvas.g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(canvas.g.DrawImage(&src, RectF(0, 20, 32, 16)), Ok);
    EXPECT_EQ(canvas.At(0, 20), Sample(0, 0));
    EXPECT_EQ(canvas.At(3, 23), Sample(1, 1));
    EXPECT_EQ(canvas.At(31, 35), Sample(15, 7));

    // A source rectangle: pixels (4, 2) to (7, 5) drawn 1:1 at (40, 40).
    ASSERT_EQ(canvas.g.DrawImage(&src, RectF(40, 40, 4, 4), 4, 2, 4, 4, UnitPixel), Ok);
    EXPECT_EQ(canvas.At(40, 40), Sample(4, 2));
    EXPECT_EQ(canvas.At(43, 43), Sample(7, 5));
    EXPECT_EQ(canvas.At(44, 40), 0xFFFFFFFFu);

    CachedBitmap cached(&src, &canvas.g);
    canvas.g.TranslateTransform(50, 0);
    ASSERT_EQ(canvas.g.DrawCachedBitmap(&cached, 10, 2), Ok);
    EXPECT_EQ(canvas.At(60, 2), Sample(0, 0));
    canvas.g.RotateTransform(10);
    EXPECT_EQ(canvas.g.DrawCachedBitmap(&cached, 10, 2), WrongState);

    // Encoded bytes decode to the same picture (the memory-stream form).
    CLSID png;
    FindImageEncoder("image/png", &png);
    std::vector<BYTE> bytes;
    ASSERT_EQ(src.Save(&bytes, &png), Ok);
    Bitmap back(bytes.data(), bytes.size());
    ASSERT_EQ(back.GetWidth(), 16u);
    Color c;
    back.GetPixel(5, 5, &c);
    EXPECT_EQ(c.GetValue(), Sample(5, 5));
}
