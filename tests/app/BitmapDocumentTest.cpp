// Bitmaps inside a document: the Bitmap component's picture travels in the document's bitmap
// store, a Bitmap Array's and a Bitmap Sample & Hold's pictures in their records, and all come
// back when the player loads the document; a document whose bitmap record is damaged is
// refused whole, without allocating from the damaged count. The document-load fuzz target's
// seed "bitmaps" is such a document (regenerate it with ZV_WRITE_BITMAP_SEED=<path> when the
// document format changes).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/EXEDoc.h"
#include "components/graphics/bitmap/BitmapForms.h"
#include "components/graphics/bitmap/BitmapProcessing.h"
#include "components/graphics/bitmap/BitmapValues.h"
#include "engine/AsioHost.h"
#include "engine/BitmapStore.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

// The three pictures, straight ARGB row by row, one per component so that each record's bytes
// are found in the document alone.
const std::vector<DWORD> kStorePicture = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
const std::vector<DWORD> kArrayPicture = {0xFF112233, 0xFF445566};
const std::vector<DWORD> kHeldPicture = {0xFF778899};

std::vector<BYTE> BitmapPng(int width, int height, const std::vector<DWORD>& argb)
{
    std::unique_ptr<gdip::Bitmap> bitmap(zvtest::MakeBitmap(width, height, argb));
    std::vector<BYTE> png;
    EncodeBitmap(bitmap.get(), "png", &png);
    return png;
}

std::vector<BYTE> BitmapInts(std::initializer_list<int> values)
{
    std::vector<BYTE> b;
    for (int v : values)
        for (int k = 0; k < 4; k++)
            b.push_back(BYTE(unsigned(v) >> (8 * k)));
    return b;
}

// A record given to a component as the document load would.
void GiveRecord(CInstCustom* c, const std::vector<BYTE>& record)
{
    modeltest::Load(record, [&](CArchive& ar) { c->LoadBinData(ar, 80); });
}

std::vector<BYTE> BitmapConcat(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<BYTE> WriteBitmapDocument()
{
    const std::vector<BYTE> storePng = BitmapPng(3, 2, kStorePicture);
    const std::vector<BYTE> arrayPng = BitmapPng(2, 1, kArrayPicture);
    const std::vector<BYTE> heldPng = BitmapPng(1, 1, kHeldPicture);
    CMemFile file;
    WriteDocument(file, "Bitmaps", [&](CSynth& engine, CInstModule* top) {
        // An inline picture read into the store; the document then writes its store position.
        GiveRecord(Place(engine, top, TypeId::Bitmap, 4, 2),
             BitmapConcat({{0}, BitmapInts({int(storePng.size())}), storePng}));
        GiveRecord(Place(engine, top, TypeId::BitmapCollection, 4, 18),
             BitmapConcat({BitmapInts({1}), {1}, BitmapInts({int(arrayPng.size())}), arrayPng}));
        GiveRecord(Place(engine, top, TypeId::BitmapSampleAndHold, 4, 34),
             BitmapConcat({{1}, BitmapInts({int(heldPng.size())}), heldPng}));
    });
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

class BitmapDocumentTest : public apptest::DocumentLoadFixture {
protected:
    BitmapDocumentTest() : DocumentLoadFixture("zv-bitmap-document-test-no-server") {}
};

TEST_F(BitmapDocumentTest, PicturesTravelWithTheDocument)
{
    const std::vector<BYTE> written = WriteBitmapDocument();
    if (const char* seed = std::getenv("ZV_WRITE_BITMAP_SEED"))
        zvtest::WriteAll(seed, written);
    const std::vector<BYTE> seed = zvtest::ReadAll(std::string(ZV_TEST_DATA) + "/fuzz/document_load/bitmaps");
    for (const std::vector<BYTE>* bytes : {&written, &seed}) {
        SCOPED_TRACE(bytes == &seed ? "the fuzz seed" : "a document written now");
        CMessageRecorder messages;
        CEXEDoc& doc = Load(*bytes);
        CInstModule* top = doc.GetTopModule();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(messages.Count(), 0);
        auto* bitmap = apptest::FindComponent<CInstBitmap>(top);
        auto* array = apptest::FindComponent<CInstBitmapCollection>(top);
        auto* held = apptest::FindComponent<CInstBitmapSampleAndHold>(top);
        ASSERT_TRUE(bitmap && array && held);
        ASSERT_NE(bitmap->Entry(), nullptr);
        EXPECT_EQ(doc.GetEngine().m_bitmapStore.IndexOf(bitmap->Entry()), 0);
        EXPECT_EQ(zvtest::PixelsOf(bitmap->Entry()->m_pBitmap), kStorePicture);
        ASSERT_EQ(array->Bitmaps().size(), 1u);
        EXPECT_EQ(zvtest::PixelsOf(array->Bitmaps()[0]), kArrayPicture);
        EXPECT_EQ(zvtest::PixelsOf(held->R2L_GetBitmap(1, 0)), kHeldPicture);
    }
}

TEST_F(BitmapDocumentTest, ADamagedBitmapRecordRefusesTheDocument)
{
    const std::vector<BYTE> written = WriteBitmapDocument();
    // A count or byte count of each record made impossible: negative, near 2^31, or beyond the
    // bytes left. Offsets are taken back from the start of the record's PNG bytes.
    struct Case {
        const char* name;
        std::vector<BYTE> png;
        long back;  // bytes from the count to the PNG
        int value;
    };
    const Case cases[] = {
        {"array count near 2^31", BitmapPng(2, 1, kArrayPicture), 9, INT_MAX - 3},
        {"array count negative", BitmapPng(2, 1, kArrayPicture), 9, -1},
        {"array byte count beyond the end", BitmapPng(2, 1, kArrayPicture), 4, 1 << 24},
        {"held byte count near 2^31", BitmapPng(1, 1, kHeldPicture), 4, INT_MAX},
        {"held byte count negative", BitmapPng(1, 1, kHeldPicture), 4, -5},
        {"store byte count negative", BitmapPng(3, 2, kStorePicture), 4, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto at = std::search(written.begin(), written.end(), c.png.begin(), c.png.end());
        ASSERT_NE(at, written.end());
        std::vector<BYTE> damaged = written;
        const std::vector<BYTE> count = BitmapInts({c.value});
        std::copy(count.begin(), count.end(), damaged.begin() + (at - written.begin()) - c.back);
        CMessageRecorder messages;
        CEXEDoc& doc = Load(damaged);
        EXPECT_EQ(doc.GetTopModule(), nullptr);
        EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 0);
        EXPECT_GE(messages.Count(), 1);
    }
}

}  // namespace
