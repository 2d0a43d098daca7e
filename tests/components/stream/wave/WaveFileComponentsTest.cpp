// "Wave File", "Wave File Array" and "Wavetable File" made by the factory in a module, fed a
// path through a link and read by stand-ins of the wave memory readers: what each load
// publishes and in what order, what a failed load keeps, the release order of the owner
// protocol, and the records (checked by an independent Python struct parser, and refused
// whole when damaged).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "components/stream/wave/WaveFileComponents.h"
#include "model/links/ConnOut.h"
#include "platform/Exceptions.h"
#include "tests/components/stream/wave/WaveTestSupport.h"

using namespace wavetest;

namespace {

class WaveFileTest : public WaveFixture {};

TEST_F(WaveFileTest, LoadPublishesTheSamplesAndKeepsThemWhenALaterLoadFails)
{
    auto* wave = Make<CInstWaveFile>(TypeId::WaveFile);
    CRecorder* path = FeedPath(wave);
    CRecorder* sink = Sink(wave);
    CMemProbe* reader = Probe(wave, false, "reader");
    EXPECT_EQ(wave->R2L_GetMem(1, 0), nullptr);
    EXPECT_EQ(wave->R2L_GetInt(1, 3), 0) << "no channels yet: no frames, no division";

    struct Load {
        const char* file;
        int type, floats, frames, rate, channels;
    };
    const Load loads[] = {
        {"mono16.wav", CT_MEMMONO, 1000, 1000, 22050, 1},
        {"stereo16.wav", CT_MEMSTEREO, 2000, 1000, 48000, 2},
    };
    CMem* previous = nullptr;
    for (const Load& l : loads) {
        SCOPED_TRACE(l.file);
        path->m_stringAnswer = files.Path(l.file).c_str();
        sink->m_log.clear();
        sink->m_ids.clear();
        log.clear();
        Trigger(wave, 1);
        CMem* mem = wave->R2L_GetMem(1, 0);
        ASSERT_NE(mem, nullptr);
        EXPECT_NE(mem, previous);
        EXPECT_EQ(wave->GetOutput(0)->GetTypeId(), l.type);
        EXPECT_EQ(mem->FloatCount(), l.floats);
        EXPECT_EQ(mem->m_nSize, l.floats * 4);
        EXPECT_EQ(wave->R2L_GetInt(1, 1), l.rate);
        EXPECT_EQ(wave->R2L_GetInt(1, 2), l.channels);
        EXPECT_EQ(wave->R2L_GetInt(1, 3), l.frames);
        EXPECT_EQ(BitsOf(mem->m_pData, l.floats), files.Words(l.file));
        EXPECT_EQ(Triggers(sink), (std::vector<std::string>{"trigger 0", "trigger 1", "trigger 2", "trigger 3"}));
        EXPECT_EQ(TriggerIds(sink), std::vector<int>(4, LastId()));
        // The reader took the new buffer on the trigger and left the old one before it went,
        // so it is not told.
        EXPECT_EQ(log, std::vector<std::string>{"reader trigger 0"});
        EXPECT_EQ(reader->m_held, std::vector<CMem*>{mem});
        EXPECT_EQ(mem->m_users, std::vector<CInstCustom*>{reader});
        previous = mem;
    }

    // 8- and 24-bit files, a missing file and a damaged one: nothing changes but the kept path.
    const std::string kept[] = {"mono8.wav", "mono24.wav", "sox24.wav", "soxfloat.wav"};
    for (const std::string& name : kept) {
        SCOPED_TRACE(name);
        sink->m_log.clear();
        path->m_stringAnswer = files.Path(name).c_str();
        Trigger(wave, 1);
        EXPECT_EQ(wave->R2L_GetMem(1, 0), previous);
        EXPECT_EQ(std::string(wave->GetPath()), files.Path(name));
        EXPECT_EQ(wave->R2L_GetInt(1, 3), 1000);
        EXPECT_TRUE(sink->m_log.empty());
    }
    for (const char* name : {"no such file.wav", "fmt14.wav"}) {
        path->m_stringAnswer = files.Path(name).c_str();
        Trigger(wave, 1);
        EXPECT_EQ(std::string(wave->GetPath()), files.Path("soxfloat.wav"));
    }
    EXPECT_EQ(wave->R2L_GetMem(1, 0), previous);
    EXPECT_EQ(previous->m_users, std::vector<CInstCustom*>{reader});
    EXPECT_EQ(log, std::vector<std::string>{"reader trigger 0"});
}

TEST_F(WaveFileTest, ADataChunkLongerThanTheFileLoadsTheSamplesPresent)
{
    // Both declare more than they hold (1000 bytes, 4 GiB); the buffer is sized by the six
    // samples present and holds them, converted, nothing more.
    auto* wave = Make<CInstWaveFile>(TypeId::WaveFile);
    CRecorder* path = FeedPath(wave);
    const float k = Wave16ToFloatFactor();
    const std::vector<float> expected = {32767 * k, -32768 * k, 0.0f, k, -k, 1000 * k};
    for (const char* name : {"truncated.wav", "data_4gib.wav"}) {
        SCOPED_TRACE(name);
        path->m_stringAnswer = files.Path(name).c_str();
        Trigger(wave, 1);
        CMem* mem = wave->R2L_GetMem(1, 0);
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(mem->m_nSize, 24);
        EXPECT_EQ(wave->R2L_GetInt(1, 3), 6);
        EXPECT_EQ(std::vector<float>(mem->m_pData, mem->m_pData + 6), expected);
    }
}

// A design names its files in Windows-1252 ("C:\Música\kick.wav"): such a file loads from
// the folder of that name on disk (UTF-8), also inside a folder the system named with letters
// the design's characters lack (a CJK folder the program keeps in UTF-8). A FIFO named as the
// file is refused at once, in a child bounded in time: its open would wait for a writer.
TEST_F(WaveFileTest, FilesNamedWithLettersOutsideAsciiLoadAndAFifoIsRefusedAtOnce)
{
    auto* wave = Make<CInstWaveFile>(TypeId::WaveFile);
    CRecorder* path = FeedPath(wave);
    zvtest::TempDir dir;
    const std::vector<BYTE> bytes = zvtest::ReadAll(files.Path("mono16.wav"));
    const struct {
        const char* what;
        const char* disk;    // the file on disk, in dir
        const char* design;  // as the design names it, after dir
    } cases[] = {
        {"\u00e9 in a folder", "M\xC3\xBAsica/jos\xC3\xA9/kick.wav", "\\M\xFAsica\\jos\xE9\\kick.wav"},
        {"\u20ac and \u00df in the name", "\xE2\x82\xAC-Stra\xC3\x9F" "e.wav", "/\x80-Stra\xDF" "e.wav"},
        {"a design's \u00e9 name in a kept CJK folder", "\xE9\x9F\xB3/caf\xC3\xA9.wav",
         "/\xE9\x9F\xB3/caf\xE9.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string disk = dir.File(c.disk);
        std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
        zvtest::WriteAll(disk, bytes);
        path->m_stringAnswer = CString(dir.Path().c_str()) + c.design;
        Trigger(wave, 1);
        CMem* mem = wave->R2L_GetMem(1, 0);
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(BitsOf(mem->m_pData, mem->FloatCount()), files.Words("mono16.wav"));
    }

    const std::string fifo = dir.File("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    path->m_stringAnswer = fifo.c_str();
    const int result = zvtest::RunBoundedChild(
        [&] {
            CMem* before = wave->R2L_GetMem(1, 0);
            Trigger(wave, 1);
            return int(wave->R2L_GetMem(1, 0) != before);
        },
        size_t(256) << 20);
    EXPECT_EQ(result, 0) << "1: something loaded, 142: waited past the bound";
}

TEST_F(WaveFileTest, UsersAreToldAfterThePublishAndBeforeTheFree)
{
    auto* wave = Make<CInstWaveFile>(TypeId::WaveFile);
    CRecorder* path = FeedPath(wave);
    CMemProbe* stale = Probe(wave, false, "stale");
    path->m_stringAnswer = files.Path("mono16.wav").c_str();
    Trigger(wave, 1);
    ASSERT_EQ(stale->m_held.size(), 1u);
    stale->m_follow = false;  // keeps the first buffer, as a reader that was not retriggered
    const size_t inUse = ArenaBytesInUse();

    path->m_stringAnswer = files.Path("stereo16.wav").c_str();
    log.clear();
    Trigger(wave, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"stale trigger 0", "stale told"}));
    ASSERT_EQ(stale->m_inUseWhenTold.size(), 1u);
    EXPECT_GE(stale->m_inUseWhenTold[0], inUse) << "the first buffer was freed before its user was told";
    EXPECT_TRUE(stale->m_held.empty());

    // Destruction releases the buffer held, telling its users.
    stale->m_follow = true;
    Trigger(wave, 1);
    log.clear();
    Schematic().RemoveComponent(wave);
    delete wave;
    EXPECT_EQ(log, std::vector<std::string>{"stale told"});
}

TEST_F(WaveFileTest, ArraySlotsLoadResizeAndDelete)
{
    auto* array = Make<CInstWaveFileArray>(TypeId::WaveFileArray);
    CRecorder* path = FeedPath(array);
    CRecorder* count = Feed(array, 2, 1);
    CRecorder* index = Feed(array, 3, 1);
    CMemProbe* reader = Probe(array, true, "reader");
    reader->m_follow = true;

    enum Action { kLoad, kResize, kDel };
    struct Step {
        Action action;
        float value;  // N for Resize, Index for Load and Del
        const char* file;
        std::vector<int> floats;  // per slot; -1 = empty
        std::vector<std::string> log;
    };
    const std::vector<std::string> trigger = {"reader trigger 0"};
    const Step steps[] = {
        {kLoad, 0, "ten.wav", {}, {}},
        {kResize, 4, nullptr, {-1, -1, -1, -1}, trigger},
        {kLoad, 2, "ten.wav", {-1, -1, 10, -1}, trigger},
        {kLoad, 4, "ten.wav", {-1, -1, 10, -1}, {}},
        {kLoad, -1, "ten.wav", {-1, -1, 10, -1}, {}},
        {kLoad, 1, "mono8.wav", {-1, -1, 10, -1}, {}},
        {kDel, 2, nullptr, {-1, -1, -1, -1}, trigger},
        {kDel, 7, nullptr, {-1, -1, -1, -1}, {}},
        {kLoad, 2, "five.wav", {-1, -1, 5, -1}, trigger},
        {kLoad, 3, "ten.wav", {-1, -1, 5, 10}, trigger},
        {kLoad, 0, "stereo16.wav", {2000, -1, 5, 10}, trigger},
        {kResize, 4, nullptr, {2000, -1, 5, 10}, {}},
        // Slots 1 to 3 go: the trigger first, then each user told (the reader has left none:
        // it follows the array on the trigger).
        {kResize, 1, nullptr, {2000}, trigger},
        {kResize, -3, nullptr, {}, trigger},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(int(s.action)) + " " + std::to_string(s.value));
        log.clear();
        if (s.file)
            path->m_stringAnswer = files.Path(s.file).c_str();
        (s.action == kResize ? count : index)->m_floatAnswer = s.value;
        Trigger(array, s.action == kLoad ? 1 : s.action == kResize ? 4 : 5);
        const CMemArray* slots = array->R2L_GetMemArray(1, 0);
        ASSERT_EQ(slots, &array->GetSlots());
        std::vector<int> floats;
        for (const CMem* m : *slots)
            floats.push_back(m ? m->FloatCount() : -1);
        EXPECT_EQ(floats, s.floats);
        EXPECT_EQ(log, s.log);
    }

    // A user that keeps the slots it took is told of each slot that goes, after the trigger
    // and while the buffer is still allocated.
    count->m_floatAnswer = 3;
    Trigger(array, 4);
    index->m_floatAnswer = 1;
    path->m_stringAnswer = files.Path("ten.wav").c_str();
    Trigger(array, 1);
    index->m_floatAnswer = 2;
    Trigger(array, 1);
    reader->m_follow = false;
    log.clear();
    reader->m_inUseWhenTold.clear();
    const size_t inUse = ArenaBytesInUse();
    count->m_floatAnswer = 1;
    Trigger(array, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"reader trigger 0", "reader told", "reader told"}));
    ASSERT_EQ(reader->m_inUseWhenTold.size(), 2u);
    EXPECT_GE(reader->m_inUseWhenTold[0], inUse);
    EXPECT_LT(ArenaBytesInUse(), reader->m_inUseWhenTold[1]) << "the removed buffers are freed after";
}

TEST_F(WaveFileTest, ArrayTextAndRecordReadByPython)
{
    auto* array = Make<CInstWaveFileArray>(TypeId::WaveFileArray);
    CRecorder* path = FeedPath(array);
    CRecorder* count = Feed(array, 2, 1);
    CRecorder* index = Feed(array, 3, 1);
    count->m_floatAnswer = 3;
    Trigger(array, 4);
    for (auto [slot, file] : {std::pair<int, const char*>{0, "ten.wav"}, {2, "five.wav"}}) {
        path->m_stringAnswer = files.Path(file).c_str();
        index->m_floatAnswer = float(slot);
        Trigger(array, 1);
    }
    EXPECT_STREQ(array->R2L_GetString(1, 0, nullptr),
                 "n waves=3\r\nindex\tsize in bytes\r\n0\t\t40\t\r\n1\t\t\r\n2\t\t20\t\r\n");

    const std::vector<BYTE> record = Store([&](CArchive& ar) { array->SaveBinData(ar); });
    const std::string parsed = zvtest::RunPython(R"(
import struct, sys
b = bytes.fromhex(sys.argv[1]); at = 0
def take(fmt):
    global at
    v = struct.unpack_from(fmt, b, at); at += struct.calcsize(fmt); return v
n, = take('<i'); out = [str(n)]
for _ in range(n):
    m, = take('<i'); out.append(str(m))
    out += ['%08x' % w for w in take('<%dI' % m)]
assert at == len(b), 'bytes left over'
print(' '.join(out))
)", {zvtest::Hex(record)});
    std::string expected = "3 10";
    for (DWORD w : files.Words("ten.wav"))
        expected += " " + std::string(CString(FormatString("%08x", w)));
    expected += " 0 5";
    for (DWORD w : files.Words("five.wav"))
        expected += " " + std::string(CString(FormatString("%08x", w)));
    EXPECT_EQ(parsed, expected + "\n");

    // Loaded back into a new component, the slots and the record are the same.
    auto* copy = Make<CInstWaveFileArray>(TypeId::WaveFileArray);
    EXPECT_EQ(Load(record, [&](CArchive& ar) { copy->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(Store([&](CArchive& ar) { copy->SaveBinData(ar); }), record);
    ASSERT_EQ(copy->GetSlots().size(), 3u);
    EXPECT_EQ(copy->GetSlots()[1], nullptr);
}

TEST_F(WaveFileTest, WaveFileRecordRoundTrips)
{
    auto* wave = Make<CInstWaveFile>(TypeId::WaveFile);
    FeedPath(wave)->m_stringAnswer = files.Path("stereo16.wav").c_str();
    Trigger(wave, 1);
    const std::vector<BYTE> record = Store([&](CArchive& ar) { wave->SaveBinData(ar); });
    ASSERT_EQ(record.size(), 12u + 2000 * 4);
    EXPECT_EQ(zvtest::WordAt(record.data()), 48000u);
    EXPECT_EQ(zvtest::WordAt(record.data() + 4), 2u);
    EXPECT_EQ(zvtest::WordAt(record.data() + 8), 2000u);

    auto* copy = Make<CInstWaveFile>(TypeId::WaveFile);
    EXPECT_EQ(Load(record, [&](CArchive& ar) { copy->LoadBinData(ar, 0); }), 0);
    ASSERT_NE(copy->R2L_GetMem(1, 0), nullptr);
    EXPECT_EQ(copy->GetOutput(0)->GetTypeId(), CT_MEMSTEREO);
    EXPECT_EQ(copy->R2L_GetInt(1, 3), 1000);
    EXPECT_EQ(BitsOf(copy->R2L_GetMem(1, 0)->m_pData, 2000), files.Words("stereo16.wav"));

    // An empty one stores three integers and loads without a buffer.
    auto* empty = Make<CInstWaveFile>(TypeId::WaveFile);
    const std::vector<BYTE> none = Store([&](CArchive& ar) { empty->SaveBinData(ar); });
    EXPECT_EQ(none, std::vector<BYTE>(12, 0));
    EXPECT_EQ(Load(none, [&](CArchive& ar) { copy->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(copy->R2L_GetMem(1, 0), nullptr);
}

TEST_F(WaveFileTest, WavetableFileLoadsOnlyWellFormedFiles)
{
    auto* table = Make<CInstWavetableFile>(TypeId::WavetableFile);
    CRecorder* path = FeedPath(table);
    CRecorder* sink = Sink(table);
    EXPECT_EQ(table->GetOutput(0)->GetTypeId(), CT_MEMSTEREO);

    path->m_stringAnswer = files.Path("table.vawt").c_str();
    Trigger(table, 1);
    CMem* mem = table->R2L_GetMem(1, 0);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(table->GetOutput(0)->GetTypeId(), CT_MEMMONO);
    EXPECT_EQ(table->R2L_GetInt(1, 1), 8);
    EXPECT_EQ(table->R2L_GetInt(1, 2), 3);
    EXPECT_EQ(BitsOf(mem->m_pData, mem->FloatCount()), files.Words("table.vawt"));
    EXPECT_EQ(Triggers(sink), (std::vector<std::string>{"trigger 0", "trigger 1", "trigger 2"}));

    for (const char* bad : {"negative_size.vawt", "negative_count.vawt", "huge.vawt", "short_body.vawt",
                            "short_header.vawt", "not_vawt.vawt", "no such.vawt", "mono16.wav"}) {
        SCOPED_TRACE(bad);
        sink->m_log.clear();
        path->m_stringAnswer = files.Path(bad).c_str();
        Trigger(table, 1);
        EXPECT_EQ(table->R2L_GetMem(1, 0), mem);
        EXPECT_EQ(table->R2L_GetInt(1, 1), 8);
        EXPECT_EQ(table->R2L_GetInt(1, 2), 3);
        EXPECT_TRUE(sink->m_log.empty());
    }

    // The record: wave size, total, floats; the wave count comes back as total / size.
    const std::vector<BYTE> record = Store([&](CArchive& ar) { table->SaveBinData(ar); });
    EXPECT_EQ(record.size(), 8u + 24 * 4);
    auto* copy = Make<CInstWavetableFile>(TypeId::WavetableFile);
    EXPECT_EQ(Load(record, [&](CArchive& ar) { copy->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(copy->R2L_GetInt(1, 2), 3);
    EXPECT_EQ(copy->GetOutput(0)->GetTypeId(), CT_MEMMONO);

    auto* empty = Make<CInstWavetableFile>(TypeId::WavetableFile);
    const std::vector<BYTE> two = Store([&](CArchive& ar) { empty->SaveBinData(ar); });
    EXPECT_EQ(two, std::vector<BYTE>(8, 0)) << "exactly two integers";
    EXPECT_EQ(Load(two, [&](CArchive& ar) { empty->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(empty->R2L_GetMem(1, 0), nullptr);
}

TEST_F(WaveFileTest, DamagedRecordsAreRefusedWhole)
{
    auto* wave = Make<CInstWaveFile>(TypeId::WaveFile);
    auto* array = Make<CInstWaveFileArray>(TypeId::WaveFileArray);
    auto* table = Make<CInstWavetableFile>(TypeId::WavetableFile);
    // Each holds data first, which a refused record must leave as it was.
    const std::vector<BYTE> good = {0x40, 0x1F, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    Load(good, [&](CArchive& ar) { wave->LoadBinData(ar, 0); });
    const std::vector<BYTE> goodArray = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F};
    Load(goodArray, [&](CArchive& ar) { array->LoadBinData(ar, 0); });
    Load(std::vector<BYTE>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F},
         [&](CArchive& ar) { table->LoadBinData(ar, 0); });
    CMem* waveMem = wave->R2L_GetMem(1, 0);
    CMem* slot = array->GetSlots().at(0);
    CMem* tableMem = table->R2L_GetMem(1, 0);
    ASSERT_NE(waveMem, nullptr);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(tableMem, nullptr);

    auto words = [](std::vector<int> ints) {
        std::vector<BYTE> b;
        for (int v : ints)
            for (int k = 0; k < 4; k++)
                b.push_back(BYTE(unsigned(v) >> (8 * k)));
        return b;
    };
    struct Case {
        const char* what;
        CInstCustom* into;
        std::vector<BYTE> record;
    };
    const Case cases[] = {
        {"wave: negative count", wave, words({44100, 1, -1})},
        {"wave: huge count", wave, words({44100, 1, INT_MAX, 0, 0})},
        {"wave: count past the end", wave, words({44100, 1, 3, 0, 0})},
        {"wave: cut in the header", wave, words({44100})},
        {"array: negative slots", array, words({-2})},
        {"array: huge slot count", array, words({0x40000000, 0, 0})},
        {"array: second slot overflows", array, words({2, 1, 0, INT_MIN})},
        {"array: second slot past the end", array, words({2, 0, 0x10000000, 0, 0})},
        {"table: negative total", table, words({8, -8})},
        {"table: total past the end", table, words({8, 1 << 29, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t inUse = ArenaBytesInUse();
        EXPECT_THROW(Load(c.record, [&](CArchive& ar) { c.into->LoadBinData(ar, 0); }), CArchiveException);
        EXPECT_EQ(ArenaBytesInUse(), inUse) << "nothing kept from the refused record";
        EXPECT_EQ(wave->R2L_GetMem(1, 0), waveMem);
        EXPECT_EQ(wave->R2L_GetInt(1, 1), 8000);
        ASSERT_EQ(array->GetSlots().size(), 1u);
        EXPECT_EQ(array->GetSlots()[0], slot);
        EXPECT_EQ(table->R2L_GetMem(1, 0), tableMem);
    }
}

}  // namespace
