// The wave file components inside a document: the samples travel with the design and come
// back when the player loads it, and a document whose wave record is damaged is refused whole.
// The document-load fuzz target's seed "wave-files" is such a document (regenerate it with
// ZV_WRITE_WAVE_SEED=<path> when the document format changes).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/EXEDoc.h"
#include "components/stream/wave/WaveFileComponents.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnOut.h"
#include "platform/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

// Stores each value as four bytes, lowest byte first, whatever the host's order: 8000 (0x1F40)
// becomes 40 1F 00 00. The cast to unsigned keeps the shifts well defined for negative counts, so
// -1 becomes four FF bytes.
std::vector<BYTE> WaveInts(std::initializer_list<int> values)
{
    std::vector<BYTE> b;
    for (int v : values)
        for (int k = 0; k < 4; k++)
            b.push_back(BYTE(unsigned(v) >> (8 * k)));
    return b;
}

// Copies the floats as they lie in memory, so their bytes follow the host's order; they agree with
// WaveInts on a little-endian machine.
std::vector<BYTE> WaveFloats(std::initializer_list<float> values)
{
    std::vector<BYTE> b(values.size() * 4);
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

std::vector<BYTE> WaveJoin(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The records the three components are given: a stereo wave of 3 frames, slots of 2 floats,
// none and 3 floats, and two waves of 2 floats.
const std::vector<BYTE> kWaveRecord = WaveJoin({WaveInts({8000, 2, 6}), WaveFloats({0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f})});
// Each slot's float count stands before its samples, so the counts lie at byte 4 (2), byte 16 (0,
// the empty slot) and byte 20 (3), after the slot count at byte 0.
const std::vector<BYTE> kArrayRecord =
    WaveJoin({WaveInts({3, 2}), WaveFloats({1.5f, 2.5f}), WaveInts({0, 3}), WaveFloats({3.5f, 4.5f, 5.5f})});
// The second number counts the floats of both waves together: 2 waves of 2 make 4.
const std::vector<BYTE> kTableRecord = WaveJoin({WaveInts({2, 4}), WaveFloats({0.125f, 0.375f, 0.625f, 0.875f})});

// Gives each component its state by loading a record into it, so no wave file is needed on disk,
// and returns the bytes of the whole document.
std::vector<BYTE> WriteWaveDocument()
{
    CMemFile file;
    WriteDocument(file, "Waves", [](CSynth& engine, CInstModule* top) {
        const std::pair<int, const std::vector<BYTE>*> made[] = {
            {TypeId::WaveFile, &kWaveRecord}, {TypeId::WaveFileArray, &kArrayRecord},
            {TypeId::WavetableFile, &kTableRecord}};
        int y = 2;
        for (const auto& [typeId, record] : made) {
            CInstCustom* c = Place(engine, top, typeId, 4, y);
            y += 16;
            modeltest::Load(*record, [&](CArchive& ar) { c->LoadBinData(ar, 0); });
        }
    });
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    // Read starts at the file position, which writing has moved, so it has to go back first.
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

class WaveDocumentTest : public apptest::DocumentLoadFixture {
protected:
    WaveDocumentTest() : DocumentLoadFixture("zv-wave-document-test-no-server") {}
};

TEST_F(WaveDocumentTest, SamplesTravelWithTheDocument)
{
    const std::vector<BYTE> written = WriteWaveDocument();
    // Written before the seed is read below, so a seed regenerated in place is checked in the same
    // run.
    if (const char* seed = std::getenv("ZV_WRITE_WAVE_SEED"))
        zvtest::WriteAll(seed, written);
    const std::vector<BYTE> seed = zvtest::ReadAll(std::string(ZV_TEST_DATA) + "/fuzz/document_load/wave-files");
    // Both documents are held to the same record constants, so changing one of those also calls
    // for a new seed.
    for (const std::vector<BYTE>* bytes : {&written, &seed}) {
        SCOPED_TRACE(bytes == &seed ? "the fuzz seed" : "a document written now");
        CMessageRecorder messages;
        CInstModule* top = Load(*bytes).GetTopModule();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(messages.Count(), 0);

        auto* wave = apptest::FindComponent<CInstWaveFile>(top);
        auto* array = apptest::FindComponent<CInstWaveFileArray>(top);
        auto* table = apptest::FindComponent<CInstWavetableFile>(top);
        ASSERT_TRUE(wave && array && table);
        EXPECT_EQ(wave->GetOutput(0)->GetTypeId(), CT_MEMSTEREO);
        EXPECT_EQ(wave->R2L_GetInt(1, 1), 8000);
        // Six floats in two channels make 3 frames.
        EXPECT_EQ(wave->R2L_GetInt(1, 3), 3);
        // Saving again must give the record byte for byte, which covers the samples as well as the
        // header.
        EXPECT_EQ(modeltest::Store([&](CArchive& ar) { wave->SaveBinData(ar); }), kWaveRecord);
        EXPECT_EQ(modeltest::Store([&](CArchive& ar) { array->SaveBinData(ar); }), kArrayRecord);
        EXPECT_EQ(table->GetOutput(0)->GetTypeId(), CT_MEMMONO);
        EXPECT_EQ(table->R2L_GetInt(1, 2), 2);
        EXPECT_EQ(modeltest::Store([&](CArchive& ar) { table->SaveBinData(ar); }), kTableRecord);
    }
}

// Finds each record verbatim in a good document and overwrites four bytes of it, so the length and
// all other bytes stay right and only the count can cause the refusal.
TEST_F(WaveDocumentTest, ADamagedWaveRecordRefusesTheDocument)
{
    const std::vector<BYTE> written = WriteWaveDocument();
    // Each record's first count made impossible: negative, or far beyond the bytes left.
    struct Case {
        const std::vector<BYTE>* record;
        size_t countAt;  // byte offset of the count inside the record
        int value;
    };
    // Byte 8 of the wave record is its float count (6), byte 16 of the array record the empty
    // slot's count, byte 4 of the table record its float total. 1 << 30 floats would take 2^32
    // bytes, which wraps to 0 in 32 bits.
    const Case cases[] = {{&kWaveRecord, 8, -1},      {&kWaveRecord, 8, INT_MAX}, {&kArrayRecord, 0, 0x20000000},
                          {&kArrayRecord, 16, -7},    {&kTableRecord, 4, 1 << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.countAt) + " " + std::to_string(c.value));
        auto at = std::search(written.begin(), written.end(), c.record->begin(), c.record->end());
        ASSERT_NE(at, written.end());
        std::vector<BYTE> damaged = written;
        const std::vector<BYTE> count = WaveInts({c.value});
        // The match points into the undamaged bytes, so it is turned into an offset before it is
        // used on the copy.
        std::copy(count.begin(), count.end(), damaged.begin() + (at - written.begin()) + long(c.countAt));
        CMessageRecorder messages;
        CEXEDoc& doc = Load(damaged);
        EXPECT_EQ(doc.GetTopModule(), nullptr);
        // The engine's root must be empty too: components read before the damaged count may not
        // stay behind.
        EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 0);
        EXPECT_GE(messages.Count(), 1);
    }
}

}  // namespace
