// A design loads and saves back byte for byte: a narrow display (9 x 4 squares, below the size
// its box is drawn at), a Multi-line Edit holding two lines and a Bitmap Array holding a
// picture, built through the factory, written as the export writes a program's document,
// loaded as the player loads it and written again. The stored document
// tests/data/documents/narrow-display-lines-bitmaps is such a design from before: loaded and
// written again it gives its own bytes but the export's date (regenerate it with
// ZV_WRITE_ROUND_TRIP_DOCUMENT=<path> when the document format changes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/EXEDoc.h"
#include "components/graphics/bitmap/BitmapForms.h"
#include "components/graphics/bitmap/BitmapValues.h"
#include "components/graphics/controls/TextComponents.h"
#include "components/graphics/displays/DisplayComponents.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

namespace {

const std::vector<DWORD> kPicture = {0xFF102030, 0xFF405060, 0x80FF0000, 0xFFFFFFFF};
const char* const kLines = "first line\r\nsecond line";

std::vector<BYTE> BytesOf(CMemFile& file)
{
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// The document with the date of its export (three s16 after the s32 width and height, the f32
// zoom, the name and vendor strings, an s32 and a byte) blanked: the export writes the day's
// date, so a design stored on another day differs there alone. The strings are short here (one
// length byte each).
std::vector<BYTE> WithoutExportDate(std::vector<BYTE> bytes)
{
    size_t at = 12;
    for (int k = 0; k < 2 && at < bytes.size(); ++k)
        at += 1 + bytes[at];
    at += 5;
    for (size_t k = at; k < at + 6 && k < bytes.size(); ++k)
        bytes[k] = 0;
    return bytes;
}

// The design written through the factory, each component given its record as a load gives it.
std::vector<BYTE> WriteDesign()
{
    std::unique_ptr<gdip::Bitmap> picture(zvtest::MakeBitmap(2, 2, kPicture));
    std::vector<BYTE> png;
    EncodeBitmap(picture.get(), "png", &png);
    CMemFile file;
    apptest::WriteDocument(file, "Round Trip", [&](CSynth& engine, CInstModule* top) {
        auto give = [](CInstCustom* c, const std::function<void(CArchive&)>& write) {
            ASSERT_NE(c, nullptr);
            modeltest::Load(modeltest::Store(write), [&](CArchive& ar) { c->LoadBinData(ar, GetFileVersion()); });
        };
        give(apptest::Place(engine, top, TypeId::WaveDisplay, 4, 2), [](CArchive& ar) { ar << 9.0f << 4.0f; });
        give(apptest::Place(engine, top, TypeId::EditML, 4, 10), [](CArchive& ar) { ar << CString(kLines); });
        give(apptest::Place(engine, top, TypeId::BitmapCollection, 4, 60), [&](CArchive& ar) {
            ar << 2 << BYTE(1) << int(png.size());
            ar.Write(png.data(), UINT(png.size()));
            ar << BYTE(0);
        });
    });
    return BytesOf(file);
}

class DesignRoundTripTest : public apptest::DocumentLoadFixture {
protected:
    DesignRoundTripTest() : DocumentLoadFixture("zv-design-round-trip-test-no-server") {}

    // The document loaded as the player loads it, its parts checked, and written again.
    std::vector<BYTE> LoadAndWriteAgain(const std::vector<BYTE>& bytes)
    {
        CMessageRecorder messages;
        CInstModule* top = Load(bytes).GetTopModule();
        EXPECT_EQ(messages.Count(), 0);
        if (!top) {
            ADD_FAILURE() << "the document did not load";
            return {};
        }
        auto* display = apptest::FindComponent<CInstWaveDisplay>(top);
        auto* edit = apptest::FindComponent<CInstEditML>(top);
        auto* array = apptest::FindComponent<CInstBitmapCollection>(top);
        if (!display || !edit || !array) {
            ADD_FAILURE() << "a component is missing";
            return {};
        }
        EXPECT_EQ(display->GetWidth(), 9.0f);
        EXPECT_EQ(display->GetHeight(), 4.0f);
        EXPECT_EQ(std::string(edit->GetText()), kLines);
        if (array->Bitmaps().size() == 1u)
            EXPECT_EQ(zvtest::PixelsOf(array->Bitmaps()[0]), kPicture);
        else
            ADD_FAILURE() << array->Bitmaps().size() << " pictures";
        CMemFile again;
        apptest::WriteModuleDocument(again, "Round Trip", top);
        return BytesOf(again);
    }
};

TEST_F(DesignRoundTripTest, ADesignBuiltNowSavesBackAsItCame)
{
    const std::vector<BYTE> written = WriteDesign();
    if (const char* path = std::getenv("ZV_WRITE_ROUND_TRIP_DOCUMENT"))
        zvtest::WriteAll(path, written);
    EXPECT_EQ(zvtest::Hex(WithoutExportDate(LoadAndWriteAgain(written))), zvtest::Hex(WithoutExportDate(written)));
}

TEST_F(DesignRoundTripTest, AStoredDesignSavesBackAsItCame)
{
    const std::vector<BYTE> stored =
        zvtest::ReadAll(std::string(ZV_TEST_DATA) + "/documents/narrow-display-lines-bitmaps");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(zvtest::Hex(WithoutExportDate(LoadAndWriteAgain(stored))), zvtest::Hex(WithoutExportDate(stored)));
}

}  // namespace
