// The shared bitmap store: sharing by pixels, use counts, positions across a save and load,
// the PNG bytes against Pillow, and damaged store records.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/graphics/Image.h"
#include "engine/BitmapStore.h"
#include "tests/support/TestSupport.h"

using gdip::ARGB;
using gdip::Bitmap;
using gdip::Color;

namespace {

// A w x h picture with a colour per pixel from seed, including half-transparent pixels
// whose colours keep every bit through premultiplication (alpha 0x80 with 0x00 or 0xFF).
Bitmap* MakeBitmap(int w, int h, int seed)
{
    Bitmap* b = new Bitmap(w, h, gdip::PixelFormat32bppPARGB);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            ARGB c = Color::MakeARGB(255, BYTE(x * 40 + seed), BYTE(y * 50), BYTE(x + y + seed));
            if ((x + y) % 3 == 0)
                c = (x % 2) ? 0x80FF00FFu : 0x8000FF00u;
            b->SetPixel(x, y, Color(c));
        }
    return b;
}

std::vector<ARGB> Pixels(Bitmap* b)
{
    std::vector<ARGB> out;
    Color c;
    for (int y = 0; y < int(b->GetHeight()); y++)
        for (int x = 0; x < int(b->GetWidth()); x++) {
            b->GetPixel(x, y, &c);
            out.push_back(c.GetValue());
        }
    return out;
}

std::vector<BYTE> SaveStore(const CBitmapStore& store)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    store.Save(ar);
    ar.Flush();
    return file.Detach();
}

void LoadStore(CBitmapStore& store, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    store.Load(ar);
}

void Put32(std::vector<BYTE>& out, int v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(BYTE(unsigned(v) >> (8 * i)));
}

// Pillow writes the same 6 x 4 opaque picture as PNG and as BMP, and a copy with one pixel
// changed; the store must see the first two as one bitmap.
class BitmapFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* script = R"(
import sys
from PIL import Image
folder = sys.argv[1]
im = Image.new('RGB', (6, 4))
for y in range(4):
    for x in range(6):
        im.putpixel((x, y), (x * 40, y * 60, 200 - x * y))
im.save(folder + '/a.png')
im.save(folder + '/a.bmp')
im.putpixel((5, 3), (1, 2, 3))
im.save(folder + '/b.png')
open(folder + '/not-an-image.png', 'wb').write(b'plain text')
)";
        zvtest::RunPython(script, {m_dir.Path()});
    }
    CString File(const char* name) const { return CString(m_dir.File(name).c_str()); }
    zvtest::TempDir m_dir;
};

}  // namespace

TEST_F(BitmapFilesTest, IdenticalPixelsShareOneEntry)
{
    CMessageRecorder messages;
    CBitmapStore store;
    CZVBitmap* a = store.AddFromFile(File("a.png"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->m_pBitmap, nullptr);
    EXPECT_EQ(a->m_fileName, File("a.png"));
    EXPECT_EQ(a->m_width, 6);
    EXPECT_EQ(a->m_height, 4);
    EXPECT_EQ(a->m_pBitmap->GetPixelFormat(), gdip::PixelFormat32bppPARGB);
    EXPECT_EQ(store.AddFromFile(File("a.bmp")), a);
    EXPECT_EQ(a->m_useCount, 2);
    EXPECT_EQ(store.GetSize(), 1);

    CZVBitmap* b = store.AddFromFile(File("b.png"));
    ASSERT_NE(b, a);
    EXPECT_EQ(b->m_useCount, 1);
    EXPECT_EQ(store.IndexOf(b), 1);

    // A missing file: no entry and no message.
    EXPECT_EQ(store.AddFromFile(File("missing.png")), nullptr);
    EXPECT_EQ(store.GetSize(), 2);
    EXPECT_EQ(messages.Count(), 0);

    // A file that does not decode: the message, and an entry without bitmap that shares nothing.
    CZVBitmap* bad = store.AddFromFile(File("not-an-image.png"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->m_pBitmap, nullptr);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "CZVBitmap::LoadBitmap> m_pBitmap=NULL");
    EXPECT_NE(store.AddFromFile(File("not-an-image.png")), bad);
    EXPECT_EQ(store.GetSize(), 4);
}

TEST(BitmapStoreTest, UseCountsPositionsAndPurge)
{
    CBitmapStore store;
    EXPECT_EQ(store.AddShared(nullptr), nullptr);
    CZVBitmap* a = store.AddShared(new CZVBitmap(MakeBitmap(3, 2, 1)));
    CZVBitmap* b = store.AddShared(new CZVBitmap(MakeBitmap(3, 2, 2)));
    EXPECT_EQ(a->m_useCount, 1);
    EXPECT_EQ(a->m_fileName, "");
    EXPECT_EQ(store.IndexOf(b), 1);

    // Positions: one past the end and below 0 answer null and change nothing.
    EXPECT_EQ(store.GetAt(2), nullptr);
    EXPECT_EQ(store.GetAt(-1), nullptr);
    EXPECT_EQ(store.GetAt(1), b);
    EXPECT_EQ(b->m_useCount, 2);
    EXPECT_EQ(a->m_useCount, 1);

    // An entry not in the store has no position (not position 0, which is another bitmap).
    CZVBitmap stranger(MakeBitmap(3, 2, 1));
    EXPECT_EQ(store.IndexOf(&stranger), -1);
    EXPECT_EQ(store.IndexOf(nullptr), -1);
    EXPECT_EQ(store.FindEqual(&stranger), a);
    EXPECT_FALSE(store.Release(&stranger));

    // Adding an entry the store already holds only adds a use.
    EXPECT_EQ(store.AddShared(a), a);
    EXPECT_EQ(a->m_useCount, 2);
    EXPECT_EQ(store.GetSize(), 2);

    // The last release keeps the entry until a purge; extra releases do not go below 0.
    EXPECT_FALSE(store.Release(a));
    EXPECT_TRUE(store.Release(a));
    EXPECT_TRUE(store.Release(a));
    EXPECT_EQ(a->m_useCount, 0);
    EXPECT_EQ(store.IndexOf(a), 0);
    store.PurgeUnused();
    EXPECT_EQ(store.GetSize(), 1);
    EXPECT_EQ(store.IndexOf(b), 0);
    store.FreeAll();
    EXPECT_EQ(store.GetSize(), 0);
}

TEST(BitmapStoreTest, PixelsCompareFlattenedOntoWhite)
{
    struct Case {
        const char* what;
        ARGB first, second;
        bool equal;
    } cases[] = {
        {"the same opaque colour", 0xFF102030u, 0xFF102030u, true},
        {"two opaque colours", 0xFF102030u, 0xFF102031u, false},
        {"two colours of zero alpha", 0x00FF0000u, 0x0000FF00u, true},
        {"two colours of half alpha", 0x80FF0000u, 0x8000FF00u, false},
        {"half-transparent black and opaque grey", 0x80000000u, 0xFF7F7F7Fu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap x(2, 2), y(2, 2);
        for (Bitmap* b : {&x, &y})
            for (int i = 0; i < 4; i++)
                b->SetPixel(i % 2, i / 2, Color(0xFF336699u));
        x.SetPixel(1, 1, Color(c.first));
        y.SetPixel(1, 1, Color(c.second));
        EXPECT_EQ(BitmapsEqual(&x, &y), c.equal);
    }
    Bitmap wide(3, 2), tall(2, 3);
    EXPECT_FALSE(BitmapsEqual(&wide, &tall));
    EXPECT_TRUE(BitmapsEqual(nullptr, nullptr));
    EXPECT_FALSE(BitmapsEqual(&wide, nullptr));
    // Entries without bitmap are never equal, not even to themselves.
    CZVBitmap empty(static_cast<Bitmap*>(nullptr));
    EXPECT_FALSE(empty.IsEqual(&empty));
}

TEST(BitmapStoreTest, UnusedMiddleEntryIsAnEmptySlotAndPngBytesDecodeWithPillow)
{
    CBitmapStore store;
    CZVBitmap* first = store.AddShared(new CZVBitmap(MakeBitmap(5, 3, 1)));
    CZVBitmap* middle = store.AddShared(new CZVBitmap(MakeBitmap(5, 3, 2)));
    CZVBitmap* last = store.AddShared(new CZVBitmap(MakeBitmap(4, 7, 3)));
    store.AddShared(new CZVBitmap(static_cast<Bitmap*>(nullptr)));  // used, but without bitmap
    store.Release(middle);
    const std::vector<ARGB> firstPixels = Pixels(first->m_pBitmap);
    const std::vector<ARGB> lastPixels = Pixels(last->m_pBitmap);
    const std::vector<BYTE> record = SaveStore(store);

    // Pillow reads the record with struct and decodes each slot on its own.
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("store.bin"), record);
    const char* script = R"(
import io, struct, sys
from PIL import Image
data = open(sys.argv[1], 'rb').read()
(count,) = struct.unpack_from('<i', data, 0)
pos = 4
print(count)
for i in range(count):
    (n,) = struct.unpack_from('<i', data, pos)
    pos += 4
    if n == 0:
        print('empty')
        continue
    im = Image.open(io.BytesIO(data[pos:pos + n]))
    assert im.format == 'PNG'
    im = im.convert('RGBA')
    pos += n
    print(im.size[0], im.size[1], ' '.join('%02x%02x%02x%02x' % (a, r, g, b) for (r, g, b, a) in im.getdata()))
assert pos == len(data)
)";
    std::istringstream in(zvtest::RunPython(script, {dir.File("store.bin")}));
    int count = 0;
    in >> count;
    ASSERT_EQ(count, 4);
    const std::vector<ARGB>* expected[] = {&firstPixels, nullptr, &lastPixels, nullptr};
    const int widths[] = {5, 0, 4, 0}, heights[] = {3, 0, 7, 0};
    for (int slot = 0; slot < 4; slot++) {
        SCOPED_TRACE(slot);
        std::string word;
        in >> word;
        if (!expected[slot]) {
            EXPECT_EQ(word, "empty");
            continue;
        }
        int h = 0;
        in >> h;
        EXPECT_EQ(std::stoi(word), widths[slot]);
        EXPECT_EQ(h, heights[slot]);
        for (ARGB want : *expected[slot]) {
            in >> word;
            EXPECT_EQ(std::strtoul(word.c_str(), nullptr, 16), want);
        }
    }

    // Read back: every slot keeps its position; the used entries are at 0 and 2.
    CBitmapStore loaded;
    LoadStore(loaded, record);
    ASSERT_EQ(loaded.GetSize(), 4);
    CZVBitmap* at0 = loaded.GetAt(0);
    CZVBitmap* at2 = loaded.GetAt(2);
    ASSERT_NE(at0->m_pBitmap, nullptr);
    ASSERT_NE(at2->m_pBitmap, nullptr);
    EXPECT_EQ(at0->m_pBitmap->GetPixelFormat(), gdip::PixelFormat32bppPARGB);
    EXPECT_EQ(Pixels(at0->m_pBitmap), firstPixels);
    EXPECT_EQ(Pixels(at2->m_pBitmap), lastPixels);
    EXPECT_EQ(at2->m_width, 4);
    EXPECT_EQ(at2->m_height, 7);
    EXPECT_EQ(at0->m_useCount, 1);
    CZVBitmap* at1 = loaded.GetAt(1);
    EXPECT_EQ(at1->m_pBitmap, nullptr);
    EXPECT_TRUE(loaded.Release(at1));
    loaded.PurgeUnused();
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded.IndexOf(at2), 1);

    // Loading appends to what the store holds.
    LoadStore(loaded, record);
    EXPECT_EQ(loaded.GetSize(), 6);
}

TEST(BitmapStoreTest, DamagedRecordsAreRefusedAndLeaveTheStoreAsItWas)
{
    std::vector<BYTE> png;
    {
        CBitmapStore one;
        one.AddShared(new CZVBitmap(MakeBitmap(2, 2, 5)));
        std::vector<BYTE> record = SaveStore(one);
        png.assign(record.begin() + 8, record.end());
    }
    auto record = [&](std::initializer_list<int> header, const std::vector<BYTE>& tail) {
        std::vector<BYTE> out;
        for (int v : header)
            Put32(out, v);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } refused[] = {
        {"a count beyond the bytes left", record({0x7FFFFFFF}, {})},
        {"a negative count", record({-1}, {})},
        {"a length beyond the bytes left", record({1, int(png.size()) + 1}, png)},
        {"a second slot missing", record({2, int(png.size())}, png)},
        {"a length far beyond the bytes left", record({1, 0x7FFFFFF0}, png)},
        {"a negative length", record({1, -5}, png)},
        {"a record cut inside a length", record({1}, {0x10, 0x00})},
        {"no count at all", {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        CBitmapStore store;
        CZVBitmap* kept = store.AddShared(new CZVBitmap(MakeBitmap(2, 2, 9)));
        EXPECT_THROW(LoadStore(store, c.bytes), CArchiveException);
        ASSERT_EQ(store.GetSize(), 1);
        EXPECT_EQ(store.IndexOf(kept), 0);
    }

    // Bytes that are no image keep their slot, without bitmap.
    CBitmapStore store;
    LoadStore(store, record({2, 4, 0x11223344, int(png.size())}, png));
    ASSERT_EQ(store.GetSize(), 2);
    EXPECT_EQ(store.GetAt(0)->m_pBitmap, nullptr);
    EXPECT_NE(store.GetAt(1)->m_pBitmap, nullptr);
}
