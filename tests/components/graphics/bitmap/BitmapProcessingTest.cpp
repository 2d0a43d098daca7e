// The bitmap processing components made by the factory: Sample & Hold with its record, Load,
// Save in the five formats (read back by Pillow, by content), Resize, Get and Set Pixel, and
// the split into and the build from ARGB arrays (Pillow's getpixel as the reference).
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/graphics/bitmap/BitmapForms.h"
#include "components/graphics/bitmap/BitmapProcessing.h"
#include "engine/BitmapStore.h"
#include "platform/FileSystem.h"
#include "tests/components/graphics/bitmap/BitmapTestSupport.h"

namespace graphicstest {
namespace {

class BitmapProcessingTest : public BitmapFixture {};

// Four colours (few enough for GIF's palette), one transparent-free 4 x 3 picture.
const std::vector<DWORD> kFour = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF00FF00, 0xFF0000FF,
                                  0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00};

TEST_F(BitmapProcessingTest, SampleAndHoldKeepsOneCopyAndItsRecord)
{
    CInstCustom* hold = MakeId(TypeId::BitmapSampleAndHold);
    ASSERT_EQ(hold->GetName(), CString("Bitmap Sample & Hold"));
    CBitmapSource* source = BitmapInto(hold, 0, MakeBitmap(4, 3, kFour));
    modeltest::CValueSource* enc = TextInto(hold, 2, "png");
    SinkAfter(hold, 0, "b");
    SinkAfter(hold, 1, "d");

    hold->GetInput(1)->L2R_TriggerId(1);
    gdip::Bitmap* first = hold->GetOutput(0)->R2L_GetBitmap(2);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, source->m_bitmap.get());
    EXPECT_EQ(first->GetPixelFormat(), gdip::PixelFormat32bppPARGB);
    source->m_bitmap.reset(MakeBitmap(2, 1, {0xFF000000, 0xFFFFFFFF}));
    hold->GetInput(1)->L2R_TriggerId(3);
    gdip::Bitmap* second = hold->GetOutput(0)->R2L_GetBitmap(4);
    EXPECT_EQ(PixelsOf(second), (std::vector<DWORD>{0xFF000000, 0xFFFFFFFF}));
    EXPECT_EQ(log.size(), 4u);
    hold->GetInput(0)->L2R_TriggerId(5);  // not the trigger input
    EXPECT_EQ(log.size(), 4u);

    // The record: PNG by "Enc", flag 0 for "none".
    const std::vector<BYTE> record = Record(hold);
    ASSERT_GT(record.size(), 13u);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(zvtest::Hex(std::vector<BYTE>(record.begin() + 5, record.begin() + 9)), "89 50 4E 47");
    CInstCustom* back = MakeId(TypeId::BitmapSampleAndHold);
    EXPECT_EQ(Read(back, record), 0);
    EXPECT_EQ(PixelsOf(back->GetOutput(0)->R2L_GetBitmap(6)), PixelsOf(second));
    enc->m_string = "none";
    EXPECT_EQ(Record(hold), std::vector<BYTE>{0});

    // No input bitmap: holds none and still fires both outputs.
    source->m_bitmap.reset();
    log.clear();
    hold->GetInput(1)->L2R_TriggerId(7);
    EXPECT_EQ(hold->GetOutput(0)->R2L_GetBitmap(8), nullptr);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(Record(hold), std::vector<BYTE>{0});
    EXPECT_EQ(Read(back, {0}), 0);
    EXPECT_EQ(back->GetOutput(0)->R2L_GetBitmap(9), nullptr);
}

TEST_F(BitmapProcessingTest, LoadKeepsOneBitmapPerFile)
{
    const std::string path = dir.File("four.png");
    PillowWritePng(path, 4, 3, kFour);
    auto* load = MakeId<CInstBitmapLoad>(TypeId::BitmapLoad);
    EXPECT_FALSE(load->TriggerOnLink(0));
    modeltest::CValueSource* file = TextInto(load, 0, path);
    SinkAfter(load, 0, "b");
    SinkAfter(load, 1, "d");
    load->GetInput(1)->L2R_TriggerId(1);
    load->GetInput(1)->L2R_TriggerId(2);
    gdip::Bitmap* held = load->GetOutput(0)->R2L_GetBitmap(3);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(PixelsOf(held), kFour);
    EXPECT_EQ(log.size(), 4u);

    // A missing file keeps the bitmap and fires; Clear deletes it and fires nothing.
    file->m_string = CString(dir.File("missing.png"));
    load->GetInput(1)->L2R_TriggerId(4);
    EXPECT_EQ(load->GetOutput(0)->R2L_GetBitmap(5), held);
    EXPECT_EQ(log.size(), 6u);
    load->GetInput(2)->L2R_TriggerId(6);
    EXPECT_EQ(load->GetOutput(0)->R2L_GetBitmap(7), nullptr);
    EXPECT_EQ(log.size(), 6u);
}

// Every format is written as "Enc" names it whatever the extension; Pillow identifies it by
// content and reads the pixels back. JPEG is lossy and subsamples colour, which smears the
// sharp edges of the four-colour picture across its 8 x 8 blocks; it is given a flat 8 x 8
// picture instead, whose one block keeps its colour within 8 of 255 levels per channel (the
// quantised DC term and the colour-space round trip).
TEST_F(BitmapProcessingTest, SaveWritesTheNamedFormat)
{
    struct Case {
        const char* enc;
        const char* file;
        const char* pillowFormat;
        int tolerance;
    };
    const Case cases[] = {
        {"bmp", "a.bmp", "BMP", 0},     {"png", "b.png", "PNG", 0},  {"tiff", "c.tif", "TIFF", 0},
        {"gif", "d.gif", "GIF", 0},     {"jpeg", "e.jpg", "JPEG", 8}, {"jpg", "f.jpg", "PNG", 0},
        {"BMP", "g.bmp", "PNG", 0},
    };
    const std::vector<DWORD> flat(64, 0xFF3366CC);
    CInstCustom* save = MakeId(TypeId::BitmapSave);
    CBitmapSource* source = BitmapInto(save, 0, nullptr);
    modeltest::CValueSource* path = TextInto(save, 1, "");
    modeltest::CValueSource* enc = TextInto(save, 3, "");
    SinkAfter(save, 0, "f");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enc);
        const bool lossy = c.tolerance > 0;
        source->m_bitmap.reset(lossy ? MakeBitmap(8, 8, flat) : MakeBitmap(4, 3, kFour));
        log.clear();
        path->m_string = CString(dir.File(c.file));
        enc->m_string = c.enc;
        save->GetInput(2)->L2R_TriggerId(1);
        EXPECT_EQ(log.size(), 1u);
    }
    std::vector<std::string> files;
    for (const Case& c : cases)
        files.push_back(dir.File(c.file));
    const std::vector<PillowImage> images = PillowReadAll(files);
    for (size_t i = 0; i < files.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.enc);
        const bool lossy = c.tolerance > 0;
        const std::vector<DWORD>& picture = lossy ? flat : kFour;
        const PillowImage& image = images[i];
        EXPECT_EQ(image.format, c.pillowFormat);
        ASSERT_EQ(image.width, lossy ? 8 : 4);
        ASSERT_EQ(image.height, lossy ? 8 : 3);
        ASSERT_EQ(image.argb.size(), picture.size());
        for (size_t k = 0; k < picture.size(); ++k)
            for (int shift = 0; shift < 32; shift += 8) {
                const int got = int((image.argb[k] >> shift) & 0xFF);
                const int want = int((picture[k] >> shift) & 0xFF);
                EXPECT_LE(std::abs(got - want), c.tolerance) << "pixel " << k << " shift " << shift;
            }
    }
    // A failed write (no such folder) still fires; no bitmap writes nothing and fires nothing.
    log.clear();
    path->m_string = CString(dir.File("no/such/folder.png"));
    save->GetInput(2)->L2R_TriggerId(2);
    EXPECT_EQ(log.size(), 1u);
    CInstCustom* empty = MakeId(TypeId::BitmapSave);
    BitmapInto(empty, 0, nullptr);
    TextInto(empty, 1, dir.File("never.png"));
    SinkAfter(empty, 0, "e");
    empty->GetInput(2)->L2R_TriggerId(3);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(FileExists(CString(dir.File("never.png"))));
}

TEST_F(BitmapProcessingTest, ResizeScalesEachSideTruncated)
{
    struct Case {
        float scale;
        int width, height;
    };
    const Case cases[] = {{0.5f, 1, 1}, {0.0f, 0, 0}, {2.0f, 6, 6}, {-1.0f, 0, 0}, {0.34f, 1, 1}, {0.3f, 0, 0}};
    CInstCustom* resize = MakeId(TypeId::BitmapResize);
    CBitmapSource* source = BitmapInto(resize, 0, MakeBitmap(3, 3, std::vector<DWORD>(9, 0xFF0000FF)));
    modeltest::CValueSource* scale = FloatInto(resize, 1, 0);
    SinkAfter(resize, 0, "b");
    SinkAfter(resize, 1, "d");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        log.clear();
        scale->m_float = c.scale;
        resize->GetInput(2)->L2R_TriggerId(1);
        EXPECT_EQ(log.size(), 2u);
        gdip::Bitmap* resized = resize->GetOutput(0)->R2L_GetBitmap(2);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(BitmapWidth(resized), c.width);
        EXPECT_EQ(BitmapHeight(resized), c.height);
        if (c.width > 0) {
            gdip::Color centre;
            resized->GetPixel(c.width / 2, c.height / 2, &centre);
            EXPECT_EQ(centre.GetValue(), 0xFF0000FFu);
        }
    }
    // Without a bitmap nothing fires and the held one stays.
    gdip::Bitmap* held = resize->GetOutput(0)->R2L_GetBitmap(3);
    source->m_bitmap.reset();
    log.clear();
    resize->GetInput(2)->L2R_TriggerId(4);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(resize->GetOutput(0)->R2L_GetBitmap(5), held);
}

// Get Pixel reads one pixel (opaque black outside) and fires with the call id; Set Pixel
// writes into the upstream bitmap, so a later Get Pixel sees the change.
TEST_F(BitmapProcessingTest, GetAndSetPixel)
{
    CInstCustom* get = MakeId(TypeId::GetPixel);
    CBitmapSource* source = BitmapInto(get, 0, MakeBitmap(4, 3, kFour));
    modeltest::CValueSource* x = IntInto(get, 1, 0);
    modeltest::CValueSource* y = IntInto(get, 2, 0);
    SinkAfter(get, 0, "c");
    EXPECT_EQ(*get->GetOutput(0)->R2L_GetColor(1), 0xFF000000u);
    struct Case {
        int x, y;
        DWORD colour;
    };
    const Case cases[] = {{1, 0, 0xFF00FF00}, {3, 2, 0xFF00FF00}, {0, 1, 0xFF00FF00}, {2, 0, 0xFF0000FF},
                          {4, 0, 0xFF000000}, {0, 3, 0xFF000000}, {-1, 0, 0xFF000000}, {3, 1, 0xFFFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        log.clear();
        x->m_int = c.x;
        y->m_int = c.y;
        get->GetInput(3)->L2R_TriggerId(20);
        EXPECT_EQ(log, Log{"c 0 20"});
        EXPECT_EQ(*get->GetOutput(0)->R2L_GetColor(21), c.colour);
    }

    CInstCustom* set = MakeId(TypeId::SetPixel);
    Wire(sub, source, 0, set, 0);
    modeltest::CValueSource* sx = IntInto(set, 1, 2);
    IntInto(set, 2, 1);
    ColourInto(set, 3, 0xFF123456);
    set->GetInput(4)->L2R_TriggerId(30);
    x->m_int = 2;
    y->m_int = 1;
    get->GetInput(3)->L2R_TriggerId(31);
    EXPECT_EQ(*get->GetOutput(0)->R2L_GetColor(32), 0xFF123456u);
    // Outside: nothing written.
    const std::vector<DWORD> before = PixelsOf(source->m_bitmap.get());
    sx->m_int = 4;
    set->GetInput(4)->L2R_TriggerId(33);
    EXPECT_EQ(PixelsOf(source->m_bitmap.get()), before);

    // No bitmap: Get Pixel fires nothing and keeps its colour.
    source->m_bitmap.reset();
    log.clear();
    get->GetInput(3)->L2R_TriggerId(34);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(*get->GetOutput(0)->R2L_GetColor(35), 0xFF123456u);
}

// The four arrays of a 2 x 2 picture against Pillow's getpixel of the same file, then built back
// into a bitmap by ARGBtoBmp.
TEST_F(BitmapProcessingTest, SplitIntoArraysAndBuildBack)
{
    const std::vector<DWORD> pixels = {0xFF102030, 0x80405060, 0xFF708090, 0x80A0B0C0};
    const std::string path = dir.File("two.png");
    PillowWritePng(path, 2, 2, pixels);
    const std::string pillow = zvtest::RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
        "cells = [im.getpixel((x, y)) for y in range(2) for x in range(2)]\n"
        "for k in (3, 0, 1, 2):\n    print(' '.join(str(c[k]) for c in cells))\n",
        {path});
    CBitmapStore& store = BitmapStoreOf(&engine);
    CZVBitmap* entry = store.AddFromFile(CString(path));
    ASSERT_NE(entry, nullptr);

    auto* split = MakeId<CInstBmpToARGB>(TypeId::BmpToARGB);
    EXPECT_FALSE(split->TriggerOnLink(0));
    CBitmapSource* source = BitmapInto(split, 0, nullptr);
    for (int k = 0; k < 5; ++k)
        SinkAfter(split, k, ("o" + std::to_string(k)).c_str());
    split->GetInput(0)->L2R_TriggerId(1);
    EXPECT_TRUE(log.empty()) << "no entry, nothing fires";
    EXPECT_EQ(split->GetOutput(0)->R2L_GetIntArray(2), nullptr);

    source->m_entry = entry;
    split->Evaluate();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].substr(0, 5), "o0 0 ");
    EXPECT_EQ(log[3].substr(5), log[0].substr(5)) << "outputs 0 to 3 share one call id";
    EXPECT_EQ(log[4].substr(0, 5), "o4 0 ");
    // Alpha exactly; a colour under alpha 128 within 2 levels, as the store keeps premultiplied
    // pixels (one stored level is 255 / 128 straight levels).
    std::istringstream reference(pillow);
    int alpha[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        std::vector<int>* cells = split->GetOutput(k)->R2L_GetIntArray(3);
        ASSERT_NE(cells, nullptr);
        ASSERT_EQ(cells->size(), 4u);
        for (size_t c = 0; c < 4; ++c) {
            int want = -1;
            reference >> want;
            if (k == 0)
                alpha[c] = want;
            EXPECT_LE(std::abs((*cells)[c] - want), alpha[c] == 255 ? 0 : 2) << "array " << k << " cell " << c;
        }
    }

    // Built back: the arrays of the split are the source's pixels again.
    auto* build = MakeId<CInstARGBtoBmp>(TypeId::ARGBtoBmp);
    EXPECT_FALSE(build->TriggerOnLink(0));
    IntInto(build, 0, 2);
    IntInto(build, 1, 2);
    for (int k = 0; k < 4; ++k)
        Wire(sub, split, k, build, 2 + k);
    SinkAfter(build, 0, "built");
    log.clear();
    EXPECT_EQ(build->GetOutput(0)->R2L_GetZVBitmap(4), nullptr);
    build->GetInput(6)->L2R_TriggerId(40);
    EXPECT_EQ(log, Log{"built 0 40"});
    CZVBitmap* built = build->GetOutput(0)->R2L_GetZVBitmap(5);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(store.IndexOf(built), -1) << "not in the store";
    EXPECT_EQ(built->m_width, 2);
    EXPECT_EQ(built->m_height, 2);
    EXPECT_EQ(PixelsOf(built->m_pBitmap), PixelsOf(entry->m_pBitmap));
    store.Release(entry);
}

// ARGBtoBmp handles a call id once; short or missing arrays give 0 cells; a refused size gives
// an entry without bitmap.
TEST_F(BitmapProcessingTest, ARGBtoBmpHandlesEachCallIdOnce)
{
    auto* build = MakeId<CInstARGBtoBmp>(TypeId::ARGBtoBmp);
    modeltest::CValueSource* w = IntInto(build, 0, 2);
    modeltest::CValueSource* h = IntInto(build, 1, 1);
    IntArrayInto(build, 2, {255, 255});
    IntArrayInto(build, 3, {0x1FF});  // low eight bits: 255; the second cell is missing
    IntArrayInto(build, 5, {1, 2});   // no green array
    SinkAfter(build, 0, "b");
    build->GetInput(6)->L2R_TriggerId(10);
    CZVBitmap* entry = build->GetOutput(0)->R2L_GetZVBitmap(11);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(PixelsOf(entry->m_pBitmap), (std::vector<DWORD>{0xFFFF0001, 0xFF000002}));

    w->m_int = 5;
    build->GetInput(6)->L2R_TriggerId(10);
    EXPECT_EQ(build->Width(), 2) << "a repeated call id reads nothing";
    EXPECT_EQ(log, Log{"b 0 10"});
    build->GetInput(0)->L2R_TriggerId(12);
    EXPECT_EQ(build->Width(), 5) << "another input reads the size";
    EXPECT_EQ(log.size(), 1u) << "and builds nothing";
    w->m_int = 6;
    build->InputLinksChanged(0);
    EXPECT_EQ(build->Width(), 6) << "a changed link reads the size too";

    const std::pair<int, int> refused[] = {{0, 1}, {-2, 3}, {1 << 20, 1 << 20}};
    int id = 20;
    for (const auto& [width, height] : refused) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        w->m_int = width;
        h->m_int = height;
        build->GetInput(6)->L2R_TriggerId(id++);
        CZVBitmap* empty = build->GetOutput(0)->R2L_GetZVBitmap(id);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->m_pBitmap, nullptr);
        EXPECT_EQ(empty->m_width, 0);
        EXPECT_EQ(empty->m_height, 0);
    }
}

}  // namespace
}  // namespace graphicstest
