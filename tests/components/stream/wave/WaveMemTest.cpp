// The wave memory stream components compiled by an output device and run in the arena: Wave
// Write and Wave Read of both layouts against hand-computed indexes, Wave Array Read over a
// MemArray and its built-in tables, the user protocol while a render thread runs the routine,
// and the Wave File player against files and records made by Python (wave, struct, numpy).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/stream/wave/WaveFileComponents.h"
#include "components/stream/wave/WaveMemComponents.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "tests/components/stream/wave/WaveMemTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace wavememtest;
using codebuildtest::CTestOutput;

namespace {

// Each test gets a fresh fixture, so `buffers` starts empty and holds only that test's own
// buffers. The destructor body runs before the base fixture is torn down, and releasing a buffer
// there tells the components still on its user list to forget it.
class WaveMemTest : public WaveMemFixture {
protected:
    ~WaveMemTest() override
    {
        for (CMem*& mem : buffers)
            ReleaseArenaMem(mem);
    }
    // An arena buffer of floats v(i) = base + i, kept until the test ends.
    CMem* Buffer(int bytes, float base = 0.0f)
    {
        // The size is in bytes, not floats: Buffer(400) holds 100 floats, v(0) to v(99), which is
        // why the tests expect 99 as the last mono index.
        CMem* mem = NewArenaMem(bytes);
        for (int i = 0; i < mem->FloatCount(); ++i)
            mem->m_pData[i] = base + float(i);
        // A test that releases one of these buffers itself must take it out of the vector first,
        // or the destructor would release it a second time.
        buffers.push_back(mem);
        return mem;
    }
    std::vector<CMem*> buffers;
};

// Turns the hex words printed by the Python scripts into floats by bit pattern, not by value:
// "3f800000" becomes 1.0f. Nothing is rounded on the way, so the tests can compare samples with
// exact equality.
std::vector<float> FloatsOf(const std::string& hexWords)
{
    std::vector<float> out;
    std::istringstream in(hexWords);
    std::string w;
    while (in >> w) {
        const DWORD bits = DWORD(std::stoul(w, nullptr, 16));
        float f;
        std::memcpy(&f, &bits, 4);
        out.push_back(f);
    }
    return out;
}

}  // namespace

TEST_F(WaveMemTest, WaveWriteMonoRoundsClampsAndPassesItsInputOn)
{
    auto* writer = Make<CInstWaveWrite>(TypeId::WaveWrite);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(std::string(writer->GetName()), "Wave Write");
    CMemSource* mem = MemSource(writer, 0);
    CLanes* index = Lanes(writer, 1);
    CLanes* in = Lanes(writer, 2);
    CTestOutput* out = Play(writer);
    mem->m_mem = Buffer(400);
    // The writer asks its source for the buffer when input 0 is triggered, so each later change of
    // m_mem needs another trigger before the writer sees it.
    Trigger(writer, 0);
    EXPECT_EQ(writer->R2L_GetFloat(engine.NewCallId(), 0), 99.0f);

    const float inf = std::numeric_limits<float>::infinity();
    // The index is rounded first and then checked. 99.4 becomes 99 and is written, but 99.6
    // becomes 100, past the last sample, and is dropped rather than clamped. Values below zero
    // clamp to 0. Ties go to the even index, so 0.5 gives 0 and 1.5 gives 2.
    struct {
        float index;
        int written;  // -1: nothing
    } cases[] = {{99.4f, 99}, {99.6f, -1}, {-3.0f, 0}, {inf, 0}, {0.5f, 0}, {1.5f, 2}, {50.0f, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Every sample is reset to a value the input never has, so the check after the run finds a
        // stray write anywhere in the buffer, not just a missing one.
        for (int i = 0; i < 100; ++i)
            mem->m_mem->m_pData[i] = -1.0f;
        // Lanes 1 to 3 point at sample 7 and the input carries 1, 2, 3 there. Sample 7 must still
        // be -1 afterwards, which shows that only lane 0 writes, while all four lanes pass through
        // to the output.
        index->Set(c.index, 7, 7, 7);
        in->Set(42.5f, 1, 2, 3);
        out->RunSampleRoutine(0);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(mem->m_mem->m_pData[i], i == c.written ? 42.5f : -1.0f) << "sample " << i;
        const SLanes o = Out(out, writer);
        EXPECT_EQ(std::vector<float>(o.lane, o.lane + 4), (std::vector<float>{42.5f, 1, 2, 3}));
    }

    // Without a buffer nothing is written, and the input still passes on.
    CMem* old = mem->m_mem;
    mem->m_mem = nullptr;
    Trigger(writer, 0);
    EXPECT_EQ(writer->GetMem(), nullptr);
    EXPECT_EQ(writer->R2L_GetFloat(engine.NewCallId(), 0), 0.0f);
    old->m_pData[3] = -1.0f;
    // Sample 3 was just set to -1 in the old buffer, which is still allocated. A writer that had
    // kept the old pointer would put 9 there.
    index->SetAll(3);
    in->Set(9, 8, 7, 6);
    out->RunSampleRoutine(1);
    EXPECT_EQ(old->m_pData[3], -1.0f);
    EXPECT_EQ(Out(out, writer).lane[3], 6.0f);
}

TEST_F(WaveMemTest, WaveWriteStereoWritesTheFrameAtTheIndex)
{
    auto* writer = Make<CInstWaveWriteStereo>(TypeId::WaveWriteStereo);
    ASSERT_NE(writer, nullptr);
    CMemSource* mem = MemSource(writer, 0);
    CLanes* index = Lanes(writer, 1);
    CLanes* left = Lanes(writer, 2);
    CLanes* right = Lanes(writer, 3);
    CTestOutput* out = Play(writer);
    mem->m_mem = Buffer(800);
    Trigger(writer, 0);
    // A stereo frame is two floats, 8 bytes, so 800 bytes make 100 frames and the last frame index
    // is 99.
    EXPECT_EQ(writer->GetState()->maxIndex, 99);
    // Frame 10 lies at floats 2 * 10 and 2 * 10 + 1. Floats 19 and 22 on either side must keep
    // their fill values.
    index->SetAll(10);
    left->Set(0.25f, 0, 0, 0);
    right->Set(-0.75f, 0, 0, 0);
    out->RunSampleRoutine(0);
    EXPECT_EQ(mem->m_mem->m_pData[20], 0.25f);
    EXPECT_EQ(mem->m_mem->m_pData[21], -0.75f);
    EXPECT_EQ(mem->m_mem->m_pData[19], 19.0f);
    EXPECT_EQ(mem->m_mem->m_pData[22], 22.0f);
    index->SetAll(100);  // one frame past the end: nothing
    out->RunSampleRoutine(1);
    // Floats 198 and 199 are frame 99. Their fill values show that an index past the end is not
    // clamped onto the last frame, as the reading components do.
    EXPECT_EQ(mem->m_mem->m_pData[198], 198.0f);
    EXPECT_EQ(mem->m_mem->m_pData[199], 199.0f);
}

TEST_F(WaveMemTest, WaveReadClampsEachLaneAndKeepsItsOutputsWithoutABuffer)
{
    auto* reader = Make<CInstWaveRead>(TypeId::WaveRead);
    ASSERT_NE(reader, nullptr);
    CMemSource* mem = MemSource(reader, 0);
    CLanes* index = Lanes(reader, 1);
    CTestOutput* out = Play(reader);
    mem->m_mem = Buffer(400, 1000.0f);
    // The engine's re-evaluation after a rebuild refreshes the buffer, without a trigger.
    engine.Recompile(false, false, true);
    EXPECT_EQ(reader->GetMem(), mem->m_mem);
    EXPECT_EQ(reader->R2L_GetFloat(engine.NewCallId(), 0), 99.0f);
    // One lane per case: -1 clamps to 0, 0.5 rounds to the even 0, 50 is in range, and 1000 clamps
    // to 99. With the fill of 1000 + i this gives 1000, 1000, 1050 and 1099.
    index->Set(-1, 0.5f, 50, 1000);
    out->RunSampleRoutine(0);
    SLanes o = Out(out, reader);
    EXPECT_EQ(std::vector<float>(o.lane, o.lane + 4), (std::vector<float>{1000, 1000, 1050, 1099}));

    mem->m_mem = nullptr;
    Trigger(reader, 0);
    // These indexes differ from the previous ones, so unchanged outputs mean the lanes were left
    // alone and not read again from the old buffer, which would have given 1001 to 1004.
    index->Set(1, 2, 3, 4);
    out->RunSampleRoutine(1);
    o = Out(out, reader);
    EXPECT_EQ(std::vector<float>(o.lane, o.lane + 4), (std::vector<float>{1000, 1000, 1050, 1099}));

    // Stereo: frames of two floats.
    auto* stereo = Make<CInstWaveReadStereo>(TypeId::WaveReadStereo);
    CMemSource* smem = MemSource(stereo, 0);
    CLanes* sindex = Lanes(stereo, 1);
    CTestOutput* sout = Play(stereo);
    smem->m_mem = Buffer(800);
    Trigger(stereo, 0);
    EXPECT_EQ(stereo->R2L_GetFloat(engine.NewCallId(), 1), 99.0f);
    // Frame f holds the values 2f and 2f + 1, so index 10 gives 20 on the left and 21 on the
    // right. Index 500 clamps to frame 99, floats 198 and 199.
    sindex->Set(10, 0, 99, 500);
    sout->RunSampleRoutine(0);
    const SLanes l = Out(sout, stereo, 0), r = Out(sout, stereo, 1);
    EXPECT_EQ(std::vector<float>(l.lane, l.lane + 4), (std::vector<float>{20, 0, 198, 198}));
    EXPECT_EQ(std::vector<float>(r.lane, r.lane + 4), (std::vector<float>{21, 1, 199, 199}));
}

TEST_F(WaveMemTest, WaveReadFollowsTheUserProtocol)
{
    auto* reader = Make<CInstWaveRead>(TypeId::WaveRead);
    ASSERT_NE(reader, nullptr);
    CMemSource* source = MemSource(reader, 0);
    CMem* a = Buffer(40);
    CMem* b = Buffer(80);
    source->m_mem = a;
    Trigger(reader, 0);
    EXPECT_EQ(a->m_users, std::vector<CInstCustom*>{reader});
    source->m_mem = b;
    Trigger(reader, 0);
    // Taking a new buffer has to remove the reader from the old one's user list. Otherwise the
    // release of `a` would notify a component that no longer uses it.
    EXPECT_TRUE(a->m_users.empty());
    EXPECT_EQ(b->m_users, std::vector<CInstCustom*>{reader});
    EXPECT_EQ(reader->GetState()->data, Addr32(b->m_pData));
    EXPECT_EQ(reader->GetState()->limit[2], 19.0f);

    // The owner releases b: the reader forgets it before the buffer goes.
    buffers.pop_back();
    // `b` was the last buffer made, so the pop above took it out of the fixture's list before this
    // release. No trigger follows: the reader must learn of the release through the user list
    // alone.
    ReleaseArenaMem(b);
    EXPECT_EQ(reader->GetMem(), nullptr);
    EXPECT_EQ(reader->GetState()->data, 0u);
    EXPECT_EQ(reader->GetState()->limit[0], 0.0f);

    // A buffer without one whole sample counts as none: index 0 would lie past its end.
    CMem* scrap = Buffer(3);
    source->m_mem = scrap;
    Trigger(reader, 0);
    EXPECT_EQ(reader->GetState()->data, 0u);
    auto* stereo = Make<CInstWaveReadStereo>(TypeId::WaveReadStereo);
    CMemSource* stereoSource = MemSource(stereo, 0);
    // Four bytes are one float, only half a stereo frame, so this counts as no buffer.
    stereoSource->m_mem = Buffer(4);
    Trigger(stereo, 0);
    EXPECT_EQ(stereo->GetState()->data, 0u);
    stereoSource->m_mem = Buffer(8);
    Trigger(stereo, 0);
    EXPECT_NE(stereo->GetState()->data, 0u);
    // With 8 bytes there is exactly one frame, whose index is 0. A last index of 0 is therefore
    // valid, and the data pointer is what tells a one-frame buffer from none.
    EXPECT_EQ(stereo->GetState()->maxIndex, 0);

    // A refresh installs pointer and limits under the engine lock: while another thread holds
    // it, the refresh waits and the running code's view stays whole.
    source->m_mem = a;
    {
        std::atomic<bool> held{false}, release{false};
        std::thread holder([&] {
            CEngineLockGuard lock;
            held = true;
            while (!release.load())
                std::this_thread::yield();
        });
        ASSERT_TRUE(zvtest::WaitFor([&] { return held.load(); }));
        std::atomic<bool> refreshed{false};
        std::thread refresher([&] {
            Trigger(reader, 0);
            refreshed = true;
        });
        // Gives the refresher time to reach the lock. The reader had no buffer before this, so a
        // data pointer that is still 0 shows nothing was installed early. A slowly scheduled
        // refresher cannot make these checks fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(refreshed.load());
        EXPECT_EQ(reader->GetState()->data, 0u);
        // The flag must be set before the joins: the holder keeps the lock until it sees the flag,
        // and the refresher cannot finish until the lock is free.
        release = true;
        holder.join();
        refresher.join();
        EXPECT_EQ(reader->GetState()->data, Addr32(a->m_pData));
        EXPECT_EQ(reader->GetState()->limit[3], 9.0f);
    }

    // Disconnect leaves the list; Reconnect refreshes.
    source->m_mem = a;
    Trigger(reader, 0);
    reader->Disconnect();
    EXPECT_TRUE(a->m_users.empty());
    EXPECT_EQ(reader->GetState()->data, 0u);
    // Reconnect asks the source again by itself; no trigger is sent here, and the source still
    // offers `a`.
    reader->Reconnect();
    EXPECT_EQ(a->m_users, std::vector<CInstCustom*>{reader});
}

TEST_F(WaveMemTest, BuffersReplacedWhileARenderThreadRunsAreNeverReadAfterTheyGo)
{
    // Every buffer holds its generation number; the reader, on a render thread, must only
    // ever see a generation whose buffer was alive. Under AddressSanitizer a read of a freed
    // arena block is reported.
    auto* reader = Make<CInstWaveRead>(TypeId::WaveRead);
    ASSERT_NE(reader, nullptr);
    CMemSource* source = MemSource(reader, 0);
    CLanes* index = Lanes(reader, 1);
    CTestOutput* out = Play(reader);
    // Buffers below range from 16 to 112 floats. Index 5 is inside all of them, 1e9 always clamps,
    // and 100 fits only the 112-float ones, so a limit left from a large buffer and used with a
    // small one would read past its end.
    index->Set(0, 5, 100, 1e9f);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> runs{0};
    std::thread render([&] {
        SetAudioThreadFpMode();
        while (!stop.load()) {
            // The lock covers both the run and the reading of its output, so a swap of pointer and
            // limits can only fall between two runs.
            CEngineLockGuard lock;
            out->RunSampleRoutine(0);
            const SLanes o = Out(out, reader);
            // Generation numbers are whole and not negative. The condition is written as a negated
            // test so that a NaN, which fails every comparison, also counts as bad.
            for (float v : o.lane)
                if (!(v >= 0.0f && v == std::floor(v)))
                    bad.fetch_add(1);
            runs.fetch_add(1);
        }
    });
    CMem* held = nullptr;
    for (int g = 1; g <= 300; ++g) {
        CMem* next = NewArenaMem(64 * (1 + g % 7));
        for (int i = 0; i < next->FloatCount(); ++i)
            next->m_pData[i] = float(g);
        source->m_mem = next;
        Trigger(reader, 0);  // the reader swaps first ...
        ReleaseArenaMem(held);  // ... then the owner frees the old one
        held = next;
        // Every 50 generations the loop waits until the render thread has done more than g runs,
        // so that the swaps really interleave with reads instead of finishing before the thread
        // gets going.
        if (g % 50 == 0)
            zvtest::WaitFor([&] { return runs.load() > g; });
    }
    stop = true;
    render.join();
    source->m_mem = nullptr;
    // The last buffer goes without a trigger, so the reader drops it only because the release
    // tells its users. The source was cleared first so that it does not go on offering a freed
    // buffer.
    ReleaseArenaMem(held);
    EXPECT_EQ(reader->GetMem(), nullptr);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(runs.load(), 0);
}

TEST_F(WaveMemTest, WaveArrayReadPicksAWaveAndASamplePerLane)
{
    auto* reader = Make<CInstWaveArrayRead>(TypeId::WaveArrayRead);
    ASSERT_NE(reader, nullptr);
    CMemSource* source = MemSource(reader, 0);
    CLanes* wave = Lanes(reader, 1);
    CLanes* index = Lanes(reader, 2);
    CTestOutput* out = Play(reader);

    // A fresh component plays its built-in tables: i / 256, then sin(3.1415 i / 256).
    wave->Set(0, 1, 0, 1);
    index->Set(255, 64, 100, 200);
    out->RunSampleRoutine(0);
    SLanes o = Out(out, reader);
    EXPECT_EQ(o.lane[0], 255.0f / 256.0f);
    EXPECT_EQ(o.lane[1], float(std::sin(3.1415 * 64 / 256.0)));
    EXPECT_EQ(o.lane[2], 100.0f / 256.0f);
    EXPECT_EQ(o.lane[3], float(std::sin(3.1415 * 128 / 256.0)));  // limit 128
    index->Set(256, 64, 100, 200);
    out->RunSampleRoutine(1);
    EXPECT_EQ(Out(out, reader).lane[0], 0.0f);  // the first value of the second table

    CMem* w0 = Buffer(400, 1000.0f);
    CMem* w1 = Buffer(800, 2000.0f);
    // The null third entry still counts as a wave: the highest wave number becomes 2, not 1.
    source->m_array = {w0, w1, nullptr};
    source->m_hasArray = true;
    Trigger(reader, 0);
    EXPECT_EQ(w0->m_users, std::vector<CInstCustom*>{reader});
    EXPECT_EQ(reader->GetState()->waveLimit[0], 2.0f);
    // Waves round to 1, 0, 2 and 0. Lane 0 reads w1 at 150, giving 2150. Lane 1 asks for the same
    // index in the shorter w0 and clamps to 99, giving 1099, so the limit belongs to the chosen
    // wave. Lane 3 clamps -4 to 0, giving 1000.
    wave->Set(1.2f, 0, 2, 0.4f);
    index->Set(150, 150, 3, -4);
    out->RunSampleRoutine(2);
    o = Out(out, reader);
    EXPECT_EQ(o.lane[0], 2150.0f);
    EXPECT_EQ(o.lane[1], 1099.0f);
    EXPECT_EQ(o.lane[3], 1000.0f);
    wave->Set(7, 0, 0, 0);
    index->Set(5, 5, 5, 5);
    out->RunSampleRoutine(3);
    o = Out(out, reader);
    // The 2150 is left over from the previous run: a lane whose wave has no buffer keeps its last
    // output.
    EXPECT_EQ(o.lane[0], 2150.0f);  // wave 7 clamps to wave 2, which has no buffer
    EXPECT_EQ(o.lane[1], 1005.0f);

    // The base pointers move through the x87 as floats and come out unchanged.
    for (int lane = 0; lane < 4; ++lane) {
        const float* base = reader->LaneCell(out->GetSoundProcess(), lane, "base");
        ASSERT_NE(base, nullptr);
        DWORD bits;
        // The cell holds an address in a float's four bytes, so it is copied out and compared as
        // an integer. A float comparison would fail on an address whose bits happen to form a NaN.
        std::memcpy(&bits, base, 4);
        EXPECT_EQ(bits, lane == 0 ? 0u : Addr32(w0->m_pData)) << "lane " << lane;
    }

    // An owner releasing a buffer listed twice: both slots forget it.
    source->m_array = {w0, w1, w0};
    Trigger(reader, 0);
    // w0 was the first buffer made in this test, so it is the front element. It leaves the list
    // before its release so the destructor does not free it again.
    buffers.erase(buffers.begin());
    ReleaseArenaMem(w0);
    const DWORD* bases = static_cast<const DWORD*>(FromAddr32(reader->GetState()->bases));
    EXPECT_EQ(bases[0], 0u);
    EXPECT_EQ(bases[2], 0u);
    EXPECT_EQ(bases[1], Addr32(w1->m_pData));
    // w0 is freed by now, and Reconnect will ask the source again, so the array must no longer
    // contain it.
    source->m_array = {nullptr, w1, nullptr};  // what the owner offers now
    reader->Disconnect();
    EXPECT_TRUE(w1->m_users.empty());
    EXPECT_EQ(reader->GetState()->bases, 0u);
    reader->Reconnect();
    EXPECT_EQ(w1->m_users, std::vector<CInstCustom*>{reader});
    // m_hasArray stays true, so the source now answers an empty array rather than none. The reader
    // must drop its table and leave w1's user list all the same.
    source->m_array.clear();
    Trigger(reader, 0);
    EXPECT_EQ(reader->GetState()->bases, 0u);
    EXPECT_TRUE(w1->m_users.empty());
}

namespace {

// 16-bit stereo WAVE files by Python's wave module, and the floats numpy makes of them.
const char* const kPlayerFiles = R"(
import os, struct, sys, wave
import numpy as np
d = sys.argv[1]
k = np.frombuffer(struct.pack('<I', 0x38000100), dtype=np.float32)[0]
rng = np.random.default_rng(68)
for name, frames in (('long.wav', 70000), ('short.wav', 1000)):
    s = rng.integers(-32768, 32768, size=frames * 2, dtype=np.int16)
    with wave.open(os.path.join(d, name), 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100); w.writeframes(s.astype('<i2').tobytes())
    f = (s[:65536 * 2].astype(np.float32) * k).astype(np.float32)
    print(name, ' '.join('%08x' % x for x in f.view(np.uint32)))
)";

// The player's record as an independent parser reads it: count, then left/right pairs.
const char* const kRecordParser = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
n, = struct.unpack_from('<i', data, 0)
assert len(data) == 4 + 8 * n, (len(data), n)
pairs = struct.unpack_from('<%df' % (2 * n), data, 4)
print(n, struct.pack('<%df' % (2 * n), *pairs).hex()[:64])
)";

}  // namespace

TEST_F(WaveMemTest, PlayerKeepsTheFirst65536FramesPlaysThemAndRoundTripsItsRecord)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    zvtest::TempDir dir;
    // Each output line is a file name followed by its samples as hex words, left and right
    // interleaved. Reading the name stops at the space, and the rest of the line goes to FloatsOf.
    std::istringstream lines(zvtest::RunPython(kPlayerFiles, {dir.Path()}));
    std::map<std::string, std::vector<float>> expected;
    std::string name, rest;
    while (lines >> name && std::getline(lines, rest))
        expected[name] = FloatsOf(rest);

    auto* player = Make<CInstWaveFilePlayer>(TypeId::WaveFilePlayer);
    ASSERT_NE(player, nullptr);
    auto* path = Add(new modeltest::CRecorder(&engine, Root(), memSymbol.get(), 0, 0));
    path->m_stringAnswer = dir.File("long.wav").c_str();
    Connect(path, 0, player, 0);
    CTestOutput* out = Play(player);
    Trigger(player, 0);
    ASSERT_EQ(player->GetFrameCount(), 65536);
    const std::vector<float>& lf = expected["long.wav"];
    ASSERT_EQ(lf.size(), 65536u * 2);
    // Mismatches are counted and checked once, so a wrong conversion gives one failure instead of
    // up to 65536. Frame i sits at 2i and 2i + 1 in the expected list, while the player keeps left
    // and right in separate arrays.
    int mismatches = 0;
    for (int i = 0; i < 65536; ++i)
        mismatches += player->GetState()->left[i] != lf[size_t(i) * 2] || player->GetState()->right[i] != lf[size_t(i) * 2 + 1];
    EXPECT_EQ(mismatches, 0);

    // A 1000-frame file: its frames, then silence until the position wraps at 65536.
    path->m_stringAnswer = dir.File("short.wav").c_str();
    Trigger(player, 0);
    ASSERT_EQ(player->GetFrameCount(), 1000);
    const std::vector<float>& sf = expected["short.wav"];
    player->GetState()->position = 0;
    // The 200 runs past frame 999 must be silent. The longer file loaded before filled all 65536
    // frames, so samples left over from it would show up here.
    for (int i = 0; i < 1200; ++i) {
        out->RunSampleRoutine(i);
        const float l = Out(out, player, 0).lane[0], r = Out(out, player, 1).lane[0];
        if (i < 1000) {
            ASSERT_EQ(l, sf[size_t(i) * 2]) << i;
            ASSERT_EQ(r, sf[size_t(i) * 2 + 1]) << i;
        } else {
            ASSERT_EQ(l, 0.0f) << i;
            ASSERT_EQ(r, 0.0f) << i;
        }
    }
    // The first run plays the last position, 65535, and the second must have wrapped to 0, which
    // is the first frame of the short file.
    player->GetState()->position = 65535;
    out->RunSampleRoutine(0);
    out->RunSampleRoutine(1);
    EXPECT_EQ(Out(out, player, 0).lane[0], sf[0]);

    // The record, read by Python struct, and loaded into a fresh player.
    const std::vector<BYTE> record = modeltest::Store([&](CArchive& ar) { player->SaveBinData(ar); });
    zvtest::WriteAll(dir.File("record.bin"), record);
    // Skips the 4-byte count and takes 32 bytes, four left/right pairs. That is the same 64 hex
    // digits the parser script prints after the count.
    std::vector<BYTE> head(record.begin() + 4, record.begin() + 36);
    std::string hex;
    for (BYTE b : head)
        hex += FormatString("%02x", b).str();
    EXPECT_EQ(zvtest::RunPython(kRecordParser, {dir.File("record.bin")}), "1000 " + hex + "\n");
    auto* copy = Make<CInstWaveFilePlayer>(TypeId::WaveFilePlayer);
    EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) { copy->LoadBinData(ar, 0); }), 0);
    EXPECT_EQ(modeltest::Store([&](CArchive& ar) { copy->SaveBinData(ar); }), record);
}

TEST_F(WaveMemTest, PlayerRecordOfMoreThan65536FramesKeepsTheFirstAndStaysAligned)
{
    // 70000 frames of (i, -i), then a trailing int that must be the next thing read.
    std::vector<BYTE> record = modeltest::Store([&](CArchive& ar) {
        ar << int(70000);
        // Each frame carries its own number, negated on the right, so the last kept frame shows
        // both that the first frames were kept and that the channels were not swapped.
        for (int i = 0; i < 70000; ++i)
            ar << float(i) << float(-i);
        ar << int(0x5A5A);
    });
    auto* player = Make<CInstWaveFilePlayer>(TypeId::WaveFilePlayer);
    ASSERT_NE(player, nullptr);
    int trailer = 0;
    EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) {
                  player->LoadBinData(ar, 0);
                  ar >> trailer;
              }),
              0);
    // The trailer is found only if loading consumes the 70000 - 65536 = 4464 surplus frames, 35712
    // bytes, instead of stopping after the last one it keeps.
    EXPECT_EQ(trailer, 0x5A5A);
    EXPECT_EQ(player->GetFrameCount(), 65536);
    EXPECT_EQ(player->GetState()->left[65535], 65535.0f);
    EXPECT_EQ(player->GetState()->right[65535], -65535.0f);

    // A count the bytes cannot back refuses the record.
    record.resize(4 + 8 * 10);
    // The count still says 70000 but only 10 frames follow it. Loading must throw rather than
    // accept a partly filled record.
    EXPECT_THROW(modeltest::Load(record, [&](CArchive& ar) { player->LoadBinData(ar, 0); }), CArchiveException);
}

TEST_F(WaveMemTest, WaveFileReadByARampGivesTheFileTimesK)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    zvtest::TempDir dir;
    const std::string expected = zvtest::RunPython(R"(
import os, struct, sys, wave
import numpy as np
k = np.frombuffer(struct.pack('<I', 0x38000100), dtype=np.float32)[0]
s = np.random.default_rng(7).integers(-32768, 32768, size=64, dtype=np.int16)
with wave.open(os.path.join(sys.argv[1], 'm.wav'), 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(s.astype('<i2').tobytes())
print(' '.join('%08x' % x for x in (s.astype(np.float32) * k).astype(np.float32).view(np.uint32)))
)",
                                                   {dir.Path()});
    const std::vector<float> samples = FloatsOf(expected);
    ASSERT_EQ(samples.size(), 64u);

    auto* file = Make<CInstWaveFile>(TypeId::WaveFile);
    auto* reader = Make<CInstWaveRead>(TypeId::WaveRead);
    ASSERT_TRUE(file && reader);
    auto* path = Add(new modeltest::CRecorder(&engine, Root(), memSymbol.get(), 0, 0));
    path->m_stringAnswer = dir.File("m.wav").c_str();
    Connect(path, 0, file, 0);
    Connect(file, 0, reader, 0);
    CLanes* ramp = Lanes(reader, 1);
    // The routine is compiled while the reader has no buffer yet, and the test asks for no rebuild
    // after the load, so the running code has to pick the buffer up from the reader's state.
    CTestOutput* out = Play(reader);
    Trigger(file, 1);  // Load: publishes the buffer, whose trigger refreshes the reader
    ASSERT_NE(reader->GetMem(), nullptr);
    // Run f asks for samples 4f to 4f + 3, one per lane, so 16 runs cover all 64 samples, the last
    // run reading 60 to 63.
    for (int f = 0; f < 16; ++f) {
        ramp->Set(float(4 * f), float(4 * f + 1), float(4 * f + 2), float(4 * f + 3));
        out->RunSampleRoutine(f);
        const SLanes o = Out(out, reader);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(o.lane[lane], samples[size_t(4 * f + lane)]) << "sample " << 4 * f + lane;
    }
}
