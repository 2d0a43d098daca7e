// The bitmap value components made by the factory: the Bitmap component and the shared store,
// the two Bitmap Arrays and their record (checked with Python's struct), Bitmap Get At, Bitmap
// Create with a View chain painting into it, and Bitmap Size; files written and read by Pillow.
#include <gtest/gtest.h>

#include <cstring>

#include "components/graphics/bitmap/BitmapForms.h"
#include "components/graphics/bitmap/BitmapProcessing.h"
#include "components/graphics/bitmap/BitmapValues.h"
#include "engine/Synth.h"
#include "platform/Archive.h"
#include "tests/components/graphics/bitmap/BitmapTestSupport.h"

namespace graphicstest {
namespace {

class BitmapValuesTest : public BitmapFixture {};

const std::vector<DWORD> kSix = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};

TEST_F(BitmapValuesTest, EncoderNamesAndLookup)
{
    const std::pair<const char*, const char*> cases[] = {
        {"bmp", "bmp"}, {"jpeg", "jpeg"}, {"gif", "gif"}, {"tiff", "tiff"}, {"png", "png"},
        {"PNG", "png"}, {"jpg", "png"}, {"", "png"}, {"none", "png"}, {" bmp", "png"}};
    for (const auto& [text, name] : cases)
        EXPECT_EQ(BitmapEncoderName(text), CString(name)) << text;
    gdip::CLSID first{}, again{};
    EXPECT_EQ(FindEncoderByMimeType("image/bmp", &first), 0);
    EXPECT_EQ(FindEncoderByMimeType("image/png", &again), 4);
    again = first;
    EXPECT_EQ(FindEncoderByMimeType("image/jpg", &again), -1);
    EXPECT_EQ(std::memcmp(&again, &first, sizeof first), 0) << "a failed lookup leaves the class id";
}

// The same file loaded twice is one store entry with a use per load; a missing file fires
// nothing and leaves the component without bitmap.
TEST_F(BitmapValuesTest, BitmapLoadsThroughTheSharedStore)
{
    const std::string path = dir.File("six.png");
    PillowWritePng(path, 3, 2, kSix);
    CInstCustom* component = MakeId(TypeId::Bitmap);
    ASSERT_EQ(component->GetName(), CString("Bitmap"));
    auto* bitmap = static_cast<CInstBitmap*>(component);
    modeltest::CValueSource* path0 = TextInto(component, 0, path);
    for (int k = 0; k < 3; ++k)
        SinkAfter(component, k, ("o" + std::to_string(k)).c_str());

    component->GetInput(1)->L2R_TriggerId(5);
    component->GetInput(0)->L2R_TriggerId(6);  // not the Load input
    ASSERT_NE(bitmap->Entry(), nullptr);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(0, 5), "o0 0 ");
    EXPECT_EQ(log[2].substr(0, 5), "o2 0 ");
    component->GetInput(1)->L2R_TriggerId(7);
    EXPECT_EQ(log.size(), 6u);
    CBitmapStore& store = BitmapStoreOf(&engine);
    EXPECT_EQ(store.GetSize(), 1);
    EXPECT_EQ(bitmap->Entry()->m_useCount, 2);
    EXPECT_EQ(component->GetOutput(1)->R2L_GetInt(8), 3);
    EXPECT_EQ(component->GetOutput(2)->R2L_GetInt(8), 2);
    EXPECT_EQ(component->GetOutput(0)->R2L_GetZVBitmap(8), bitmap->Entry());
    EXPECT_EQ(PixelsOf(component->GetOutput(0)->R2L_GetBitmap(8)), kSix);

    log.clear();
    path0->m_string = CString(dir.File("missing.png"));
    component->GetInput(1)->L2R_TriggerId(9);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(bitmap->Entry(), nullptr);
    EXPECT_EQ(component->GetOutput(0)->R2L_GetBitmap(10), nullptr);
    EXPECT_EQ(component->GetOutput(1)->R2L_GetInt(10), 0);
}

// Records: flag 1 takes a store position (-1 empty), flag 0 and the older records without a
// flag carry the PNG inline; the engine writes positions.
TEST_F(BitmapValuesTest, BitmapRecordsByStorePositionOrInline)
{
    CBitmapStore& store = BitmapStoreOf(&engine);
    std::vector<BYTE> png;
    std::unique_ptr<gdip::Bitmap> image(MakeBitmap(3, 2, kSix));
    EncodeBitmap(image.get(), "png", &png);

    auto* empty = MakeId<CInstBitmap>(TypeId::Bitmap);
    EXPECT_EQ(Read(empty, {1, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
    EXPECT_EQ(empty->Entry(), nullptr);
    EXPECT_EQ(Record(empty), (std::vector<BYTE>{1, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Version 78: no flag byte, a byte count and the PNG.
    std::vector<BYTE> old = modeltest::Store([&](CArchive& ar) { WriteImageBytes(ar, png); });
    auto* inline78 = MakeId<CInstBitmap>(TypeId::Bitmap);
    EXPECT_EQ(Read(inline78, old, 78), 0);
    ASSERT_NE(inline78->Entry(), nullptr);
    EXPECT_EQ(inline78->Entry()->m_pBitmap->GetPixelFormat(), gdip::PixelFormat32bppPARGB);
    EXPECT_EQ(PixelsOf(inline78->Entry()->m_pBitmap), kSix);
    // Version 80, flag 0, the same picture: shared with the entry already in the store.
    std::vector<BYTE> flagged = old;
    flagged.insert(flagged.begin(), 0);
    auto* inline80 = MakeId<CInstBitmap>(TypeId::Bitmap);
    EXPECT_EQ(Read(inline80, flagged), 0);
    EXPECT_EQ(inline80->Entry(), inline78->Entry());
    EXPECT_EQ(store.GetSize(), 1);
    EXPECT_EQ(inline78->Entry()->m_useCount, 2);

    // The engine asks for positions; flag 1 and position 0 reads the same entry back.
    ASSERT_EQ(engine.m_storeBitmaps, 1);
    const std::vector<BYTE> written = Record(inline80);
    EXPECT_EQ(written, (std::vector<BYTE>{1, 0, 0, 0, 0}));
    auto* again = MakeId<CInstBitmap>(TypeId::Bitmap);
    EXPECT_EQ(Read(again, written), 0);
    EXPECT_EQ(again->Entry(), inline78->Entry());
    EXPECT_EQ(inline78->Entry()->m_useCount, 3);
    // Without the engine's byte the picture goes inline, and reads back equal.
    engine.m_storeBitmaps = 0;
    const std::vector<BYTE> inlined = Record(again);
    engine.m_storeBitmaps = 1;
    ASSERT_GT(inlined.size(), 5u);
    EXPECT_EQ(inlined[0], 0);
    auto* fromInline = MakeId<CInstBitmap>(TypeId::Bitmap);
    EXPECT_EQ(Read(fromInline, inlined), 0);
    EXPECT_EQ(PixelsOf(fromInline->Entry()->m_pBitmap), kSix);
}

// The array from a Bitmap input: set at 5 when empty gives six entries, five null; the record
// read by Python's struct; "none" keeps only the flags; upper case and unknown names write PNG.
TEST_F(BitmapValuesTest, BitmapCollectionSetsSavesAndLoads)
{
    auto* array = MakeId<CInstBitmapCollection>(TypeId::BitmapCollection);
    ASSERT_EQ(array->GetName(), CString("Bitmap Array"));
    ASSERT_EQ(array->GetDescription(), CString("Collection of bitmaps that can be set one by one with a specified index"));
    BitmapInto(array, 0, MakeBitmap(3, 2, kSix, gdip::PixelFormat24bppRGB));
    modeltest::CValueSource* index = IntInto(array, 1, 5);
    modeltest::CValueSource* enc = TextInto(array, 3, "png");
    SinkAfter(array, 0, "a");
    SinkAfter(array, 1, "d");

    array->GetInput(2)->L2R_TriggerId(3);
    ASSERT_EQ(array->Bitmaps().size(), 6u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(array->Bitmaps()[size_t(k)], nullptr) << k;
    ASSERT_NE(array->Bitmaps()[5], nullptr);
    EXPECT_EQ(array->Bitmaps()[5]->GetPixelFormat(), gdip::PixelFormat32bppPARGB);
    EXPECT_EQ(PixelsOf(array->Bitmaps()[5]), kSix);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(array->GetOutput(0)->R2L_GetBitmapArray(4), &const_cast<std::vector<gdip::Bitmap*>&>(array->Bitmaps()));

    // A negative index changes nothing and fires nothing.
    index->m_int = -1;
    array->GetInput(2)->L2R_TriggerId(5);
    EXPECT_EQ(array->Bitmaps().size(), 6u);
    EXPECT_EQ(log.size(), 2u);

    const char* reader =
        "import sys, struct\n"
        "b = bytes.fromhex(sys.argv[1]); n, = struct.unpack_from('<i', b, 0); p = 4; out = [str(n)]\n"
        "for _ in range(n):\n"
        "    f = b[p]; p += 1\n"
        "    if f:\n"
        "        l, = struct.unpack_from('<i', b, p); p += 4\n"
        "        out.append('1:' + b[p:p + 8].hex()); p += l\n"
        "    else:\n"
        "        out.append('0')\n"
        "out.append('rest=%d' % (len(b) - p))\n"
        "print(' '.join(out))\n";
    const std::string pngEntry = "0 0 0 0 0 1:89504e470d0a1a0a rest=0\n";
    for (const char* name : {"png", "PNG", "jpg"}) {
        enc->m_string = name;
        EXPECT_EQ(zvtest::RunPython(reader, {zvtest::Hex(Record(array))}), "6 " + pngEntry) << name;
    }
    enc->m_string = "bmp";
    const std::string bmp = zvtest::RunPython(reader, {zvtest::Hex(Record(array))});
    EXPECT_EQ(bmp.substr(0, 18), "6 0 0 0 0 0 1:424d") << bmp;  // "BM"
    enc->m_string = "none";
    EXPECT_EQ(Record(array), (std::vector<BYTE>{6, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Loaded: only the stored images, without gaps.
    enc->m_string = "png";
    const std::vector<BYTE> record = Record(array);
    auto* back = MakeId<CInstBitmapCollection>(TypeId::BitmapCollection);
    EXPECT_EQ(Read(back, record), 0);
    ASSERT_EQ(back->Bitmaps().size(), 1u);
    EXPECT_EQ(PixelsOf(back->Bitmaps()[0]), kSix);
    auto* none = MakeId<CInstBitmapCollection>(TypeId::BitmapCollection);
    EXPECT_EQ(Read(none, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_TRUE(none->Bitmaps().empty());

    // Clear empties without firing; a later set with no input bitmap stores a null entry.
    log.clear();
    array->GetInput(4)->L2R_TriggerId(6);
    EXPECT_TRUE(array->Bitmaps().empty());
    EXPECT_TRUE(log.empty());
}

// The array from files: a file at an index (the array grows with nulls), a missing file leaves
// the array and still fires, a negative index does nothing, Clear fires nothing.
TEST_F(BitmapValuesTest, BitmapArrayLoadsFiles)
{
    const std::string path = dir.File("six.png");
    PillowWritePng(path, 3, 2, kSix);
    auto* array = MakeId<CInstBitmapArray>(TypeId::BitmapArray);
    ASSERT_EQ(array->GetDescription(), CString("Stores an array of bitmaps"));
    modeltest::CValueSource* file = TextInto(array, 0, path);
    modeltest::CValueSource* index = IntInto(array, 1, 2);
    SinkAfter(array, 0, "a");
    SinkAfter(array, 1, "d");
    array->GetInput(2)->L2R_TriggerId(1);
    ASSERT_EQ(array->Bitmaps().size(), 3u);
    EXPECT_EQ(array->Bitmaps()[0], nullptr);
    EXPECT_EQ(PixelsOf(array->Bitmaps()[2]), kSix);
    EXPECT_EQ(log.size(), 2u);

    file->m_string = CString(dir.File("missing.png"));
    index->m_int = 0;
    array->GetInput(2)->L2R_TriggerId(2);
    EXPECT_EQ(array->Bitmaps().size(), 3u);
    EXPECT_EQ(array->Bitmaps()[0], nullptr);
    EXPECT_EQ(log.size(), 4u);

    file->m_string = CString(path);
    index->m_int = -3;
    array->GetInput(2)->L2R_TriggerId(3);
    EXPECT_EQ(array->Bitmaps().size(), 3u);
    EXPECT_EQ(log.size(), 4u);

    array->GetInput(4)->L2R_TriggerId(4);
    EXPECT_TRUE(array->Bitmaps().empty());
    EXPECT_EQ(log.size(), 4u);
}

// Get At copies the entry in its own pixel format and fires with the incoming call id; outside
// the array or on a null entry nothing changes; Evaluate extracts again with new call ids.
TEST_F(BitmapValuesTest, BitmapGetAtCopiesOneEntry)
{
    auto* getAt = MakeId<CInstBitmapGetAt>(TypeId::BitmapGetAt);
    CBitmapArraySource* source =
        BitmapArrayInto(getAt, 0, {MakeBitmap(3, 2, kSix, gdip::PixelFormat24bppRGB), nullptr});
    modeltest::CValueSource* index = IntInto(getAt, 1, 0);
    SinkAfter(getAt, 0, "b");
    SinkAfter(getAt, 1, "d");
    getAt->GetInput(2)->L2R_TriggerId(40);
    EXPECT_EQ(log, (Log{"b 0 40", "d 0 40"}));
    gdip::Bitmap* copy = getAt->GetOutput(0)->R2L_GetBitmap(41);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source->m_bitmaps[0]);
    EXPECT_EQ(copy->GetPixelFormat(), gdip::PixelFormat24bppRGB);
    EXPECT_EQ(PixelsOf(copy), kSix);
    EXPECT_EQ(getAt->R2L_GetInt(42, 1), 3);
    EXPECT_EQ(getAt->R2L_GetInt(42, 2), 2);

    struct Case {
        const char* name;
        int index;
        bool noArray;
    };
    const Case ignored[] = {{"index equal to the length", 2, false}, {"negative", -1, false},
                            {"null entry", 1, false}, {"no array", 0, true}};
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        log.clear();
        index->m_int = c.index;
        source->m_none = c.noArray;
        getAt->GetInput(2)->L2R_TriggerId(50);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(getAt->GetOutput(0)->R2L_GetBitmap(51), copy);
    }

    source->m_none = false;
    index->m_int = 0;
    log.clear();
    getAt->Evaluate();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0], "b 0 50");
    EXPECT_NE(getAt->GetOutput(0)->R2L_GetBitmap(52), nullptr);
}

// Create makes a blank bitmap the View chain paints into at the Step scale, then fires; W or H
// of 0 still draws and fires, and reads as 0 by 0. Bitmap Size answers its size.
TEST_F(BitmapValuesTest, BitmapCreateLetsTheViewChainPaint)
{
    auto* create = MakeId<CInstBitmapCreate>(TypeId::BitmapCreate);
    modeltest::CValueSource* width = IntInto(create, 0, 4);
    IntInto(create, 1, 5);
    FloatInto(create, 2, 8.0f);
    PainterAfter(create, 1, 0xFF00FF00);
    SinkAfter(create, 0, "b");
    SinkAfter(create, 2, "d");
    CInstCustom* size = MakeId(TypeId::BitmapSize);
    Wire(sub, create, 0, size, 0);

    create->GetInput(3)->L2R_TriggerId(1);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "paint 8");
    EXPECT_EQ(log[1].substr(0, 4), "b 0 ");
    EXPECT_EQ(log[2].substr(0, 4), "d 0 ");
    gdip::Bitmap* bitmap = create->GetOutput(0)->R2L_GetBitmap(2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), gdip::PixelFormat32bppARGB);
    gdip::Color c;
    bitmap->GetPixel(2, 2, &c);
    EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
    bitmap->GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0x00000000u);
    EXPECT_EQ(size->GetOutput(0)->R2L_GetInt(3), 4);
    EXPECT_EQ(size->GetOutput(1)->R2L_GetInt(3), 5);

    log.clear();
    width->m_int = 0;
    create->GetInput(3)->L2R_TriggerId(4);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "paint 8");
    ASSERT_NE(create->GetOutput(0)->R2L_GetBitmap(5), nullptr);
    EXPECT_EQ(size->GetOutput(0)->R2L_GetInt(6), 0);
    EXPECT_EQ(size->GetOutput(1)->R2L_GetInt(6), 0);

    // Size passes triggers on with their call id.
    log.clear();
    SinkAfter(size, 0, "w");
    SinkAfter(size, 1, "h");
    size->GetInput(0)->L2R_TriggerId(77);
    EXPECT_EQ(log, (Log{"w 0 77", "h 0 77"}));
}

// Bitmap Size falls back to the store entry (ARGBtoBmp answers only that): 0 and 0 before it
// built one.
TEST_F(BitmapValuesTest, BitmapSizeReadsAStoreEntry)
{
    auto* build = MakeId<CInstARGBtoBmp>(TypeId::ARGBtoBmp);
    IntInto(build, 0, 3);
    IntInto(build, 1, 2);
    CInstCustom* size = MakeId(TypeId::BitmapSize);
    Wire(sub, build, 0, size, 0);
    EXPECT_EQ(size->GetOutput(0)->R2L_GetInt(1), 0);
    EXPECT_EQ(size->GetOutput(1)->R2L_GetInt(1), 0);
    build->GetInput(6)->L2R_TriggerId(2);
    EXPECT_EQ(size->GetOutput(0)->R2L_GetInt(3), 3);
    EXPECT_EQ(size->GetOutput(1)->R2L_GetInt(3), 2);
}

// Hostile records: counts and byte counts past the end, negative or near 2^31 fail with the
// archive error before anything is allocated from them, and leave the component as it was.
TEST_F(BitmapValuesTest, HostileRecordsFailTheLoad)
{
    struct Case {
        const char* name;
        int typeId;
        std::vector<BYTE> record;
    };
    const Case cases[] = {
        {"Bitmap byte count past the end", TypeId::Bitmap, {0, 9, 0, 0, 0, 1, 2}},
        {"Bitmap byte count negative", TypeId::Bitmap, {0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Bitmap byte count near 2^31", TypeId::Bitmap, {0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"Bitmap byte count missing", TypeId::Bitmap, {0, 1, 0}},
        {"Array count near 2^31", TypeId::BitmapArray, {0xFF, 0xFF, 0xFF, 0x7F, 0}},
        {"Array count negative", TypeId::BitmapCollection, {0xFE, 0xFF, 0xFF, 0xFF, 0}},
        {"Array count past the end", TypeId::BitmapCollection, {3, 0, 0, 0, 0, 0}},
        {"Array byte count near 2^31", TypeId::BitmapArray, {1, 0, 0, 0, 1, 0xF0, 0xFF, 0xFF, 0x7F}},
        {"Array byte count negative", TypeId::BitmapCollection, {1, 0, 0, 0, 1, 0x00, 0x00, 0x00, 0x80}},
        {"Sample & Hold byte count near 2^31", TypeId::BitmapSampleAndHold, {1, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"Sample & Hold byte count negative", TypeId::BitmapSampleAndHold, {1, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstCustom* component = MakeId(c.typeId);
        try {
            Read(component, c.record);
            ADD_FAILURE() << "the record was read";
        } catch (const CArchiveException& e) {
            // A count is refused before anything is read or allocated from it; only a record
            // that ends inside a count runs out of bytes.
            const bool truncated = c.record.size() < 5;
            EXPECT_EQ(e.m_cause, truncated ? CArchiveException::endOfFile : CArchiveException::badCount);
        }
        EXPECT_EQ(component->GetOutput(0)->R2L_GetBitmap(1), nullptr);
        EXPECT_EQ(component->GetOutput(0)->R2L_GetZVBitmap(1), nullptr);
    }
}

}  // namespace
}  // namespace graphicstest
