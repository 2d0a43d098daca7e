// The Multiplexer in the code build: one 16-byte cell per output, the copy the selected output
// alone emits (read by GNU objdump and run in the arena), a change of selection that relinks
// compiled code under the engine lock (and not while compiling is suppressed), and a render
// through the offline WAV-file driver whose selection changes while it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "components/data/routing/Multiplexer.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "platform/Arena.h"
#include "tests/components/data/routing/RoutingCodeSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// Records whether the engine lock was held when the relink wave reached it.
class CRelinkSpy : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<std::string> m_log;
    void L2R_OffsetChange(CInstCustom*, short) override
    {
        m_log.push_back(EngineLockHeld() ? "offset locked" : "offset unlocked");
    }
    void L2R_ReLink(int, short) override { m_log.push_back(EngineLockHeld() ? "relink locked" : "relink unlocked"); }
};

class MultiplexerCodeTest : public routingtest::RoutingCodeFixture {
protected:
    CInstMultiplexer* Mux() { return Place<CInstMultiplexer>(TypeId::Multiplexer); }
};

const char kRamp[] = "float acc=0.0; float step=0.125; movaps xmm0,acc; addps xmm0,step; movaps acc,xmm0;"
                     "movaps out0,xmm0;";
const char kPass[] = "movaps xmm0,in0; movaps out0,xmm0;";

}  // namespace

TEST_F(MultiplexerCodeTest, OnlyTheSelectedOutputEmitsItsCopyAtStageOne)
{
    auto* source = Add(new modeltest::CStreamSource(&engine, Root(), sourceSymbol.get(), 0, 0));
    CInstMultiplexer* mux = Mux();
    Wire(source, 0, mux, 1);
    EXPECT_EQ(mux->GetAdoptedType(), CT_MONO);
    for (int k = 0; k < 2; ++k)
        Wire(mux, k, AddCode(kPass), 0);
    ASSERT_EQ(mux->GetOutputCount(), 3);
    Index(mux, 1);

    CEngineLockGuard lock;  // the code build runs under the engine lock
    int cursor = 0x1040;
    mux->R2L_AllocateOffsets(7, &cursor, 1);
    mux->R2L_AllocateOffsets(7, &cursor, 0);  // once per pass
    EXPECT_EQ(cursor, 0x1080);                // three cells, then the source's
    EXPECT_EQ(source->m_offset, 0x1070);
    for (short k = 0; k < 3; ++k)
        EXPECT_EQ(mux->R2L_GetOffset(k), 0x1040 + 16 * k);
    EXPECT_EQ(mux->R2L_GetOffset(3), 0);
    EXPECT_TRUE(mux->OffsetsAllocated());

    BYTE buffer[64] = {};
    int pos = 0;
    for (int stage = 0; stage < 4; ++stage) {
        for (short k : {0, 2})
            mux->R2L_Compile(8, nullptr, stage, buffer, &pos, k);
        EXPECT_EQ(pos, 0) << "stage " << stage;
    }
    for (int stage : {0, 2, 3, 1}) {
        mux->R2L_Compile(8, nullptr, stage, buffer, &pos, 1);
        EXPECT_EQ(pos, stage == 1 ? 14 : 0) << "stage " << stage;
    }
    mux->R2L_Compile(8, nullptr, 1, buffer, &pos, 1);  // once per pass and stage
    EXPECT_EQ(pos, 14);
    EXPECT_EQ(source->m_log, std::vector<std::string>({"alloc", "compile 8 0", "compile 8 2", "compile 8 3",
                                                       "compile 8 1"}));
    EXPECT_EQ(zvtest::Hex(Bytes(buffer, 14)), "0F 28 85 70 10 00 00 0F 29 85 50 10 00 00");
    if (zvtest::HaveBinutils()) {
        EXPECT_EQ(zvtest::ObjdumpIntel(Bytes(buffer, 14)),
                  std::vector<std::string>({"0: movaps xmm0,XMMWORD PTR [ebp+0x1070]",
                                            "7: movaps XMMWORD PTR [ebp+0x1050],xmm0"}));
    } else {
        ZV_LEAVE_OUT() << "GNU binutils not installed: the copy's disassembly is not checked";
    }

    // Voice data and lanes reach the data only through the selected output, once per pass
    // (and lane); the two share the pass stamp.
    source->m_log.clear();
    CCompileInstList record;
    modeltest::CTapProcess process(&engine);
    mux->R2L_InitData(9, &record, 0);
    mux->R2L_InitData(9, &record, 1);
    mux->R2L_InitData(9, &record, 1);
    mux->R2L_InitLane(9, &process, 0, 1);
    mux->R2L_InitLane(9, &process, 1, 1);
    mux->R2L_InitLane(9, &process, 1, 1);
    mux->R2L_InitLane(9, &process, 1, 2);
    mux->R2L_InitData(9, &record, 1);
    EXPECT_EQ(source->m_log, std::vector<std::string>({"initdata 9", "lane 9 0", "lane 9 1"}));

    // Not a stream type: the code build passes the Multiplexer by.
    CInstMultiplexer* plain = Mux();
    Wire(Add(new modeltest::CRecorder(&engine, Root(), indexSymbol.get(), 0, 0)), 0, plain, 1);
    EXPECT_EQ(plain->GetAdoptedType(), CT_FLOAT);
    cursor = 0x1040;
    plain->R2L_AllocateOffsets(10, &cursor, 0);
    EXPECT_EQ(cursor, 0x1040);
    EXPECT_FALSE(plain->OffsetsAllocated());
}

TEST_F(MultiplexerCodeTest, TheCopyMovesAllFourLanes)
{
    auto* source = Add(new modeltest::CStreamSource(&engine, Root(), sourceSymbol.get(), 0, 0));
    CInstMultiplexer* mux = Mux();
    Wire(source, 0, mux, 1);
    Wire(mux, 0, AddCode(kPass), 0);
    Index(mux, 0);
    CEngineLockGuard lock;  // the code build runs under the engine lock
    int cursor = 0x1040;
    mux->R2L_AllocateOffsets(3, &cursor, 0);
    BYTE* code = static_cast<BYTE*>(ArenaAllocCode(64));
    const BYTE prologue[] = {0x55, 0x8B, 0xEF};  // push ebp; mov ebp,edi
    std::memcpy(code, prologue, sizeof prologue);
    int pos = int(sizeof prologue);
    mux->R2L_Compile(4, nullptr, 1, code, &pos, 0);
    ASSERT_EQ(pos, 3 + 14);
    code[pos++] = 0x5D;  // pop ebp
    code[pos++] = 0xC3;  // ret

    modeltest::CTapProcess process(&engine);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (int round = 0; round < 10; ++round) {
        float lanes[4];
        for (float& lane : lanes)
            lane = value(random);
        std::memcpy(process.m_pData + source->m_offset, lanes, 16);
        std::memset(process.m_pData + mux->R2L_GetOffset(0), 0, 16);
        CallRoutine(code, process.m_pData, 0);
        float copied[4];
        std::memcpy(copied, process.m_pData + mux->R2L_GetOffset(0), 16);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(copied[lane], lanes[lane]) << "round " << round << " lane " << lane;
        // The spare's cell is never written.
        float spare[4];
        std::memcpy(spare, process.m_pData + mux->R2L_GetOffset(1), 16);
        EXPECT_EQ(spare[0], 0.0f);
    }
    ArenaFree(code);
}

TEST_F(MultiplexerCodeTest, AChangedSelectionRelinksRunningCodeUnderTheEngineLock)
{
    CCodeComponent* ramp = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), kRamp));
    CInstMultiplexer* mux = Mux();
    Wire(ramp, 0, mux, 1);
    CTestOutput* output = AddOutput();
    Activate(output);
    Wire(mux, 0, output, 0);
    Wire(mux, 1, output, 1);
    auto* spy = Add(new CRelinkSpy(&engine, Root(), spySymbol.get(), 0, 0));
    Wire(mux, 2, spy, 0);
    ASSERT_EQ(mux->GetOutputCount(), 4);
    modeltest::CRecorder* index = Index(mux, 0);
    FullCompile(output);
    ASSERT_TRUE(mux->OffsetsAllocated());

    auto run = [&](int frames) {
        std::vector<std::pair<float, float>> values;
        for (int f = 0; f < frames; ++f) {
            output->RunSampleRoutine(f);
            values.emplace_back(*output->GetOutValue(0), *output->GetOutValue(1));
        }
        return values;
    };
    std::vector<std::pair<float, float>> v = run(4);
    EXPECT_EQ(v.back(), std::make_pair(0.5f, 0.0f));

    spy->m_log.clear();
    Select(index, 1);
    // Every output in order: the spy behind output 2 is told under the lock, both messages.
    EXPECT_EQ(spy->m_log, std::vector<std::string>({"offset locked", "relink locked"}));
    EXPECT_FALSE(EngineLockHeld());
    v = run(2);
    // Output 0 keeps its last value; output 1 carries the ramp now.
    EXPECT_EQ(v[0], std::make_pair(0.5f, 0.625f));
    EXPECT_EQ(v[1], std::make_pair(0.5f, 0.75f));

    // The same selection again relinks nothing.
    spy->m_log.clear();
    Select(index, 1);
    EXPECT_TRUE(spy->m_log.empty());

    // While compiling is suppressed (a document load) nothing relinks, though the selection
    // changes and the trigger passes.
    engine.m_compileSuppressed = 1;
    const int relinkId = output->m_nRelinkId;
    Select(index, 0);
    EXPECT_TRUE(spy->m_log.empty());
    EXPECT_EQ(output->m_nRelinkId, relinkId);
    EXPECT_EQ(mux->GetSelectedIndex(), 0);
    engine.m_compileSuppressed = 0;
    v = run(1);
    EXPECT_EQ(v[0], std::make_pair(0.5f, 0.875f));  // still the old route

    // The relink wave arriving at an input goes on once per call id, under the lock.
    const int id = engine.NewCallId();
    mux->L2R_ReLink(id, 1);
    mux->L2R_ReLink(id, 1);
    EXPECT_EQ(spy->m_log, std::vector<std::string>({"offset locked", "relink locked"}));
    v = run(1);
    EXPECT_EQ(v[0], std::make_pair(1.0f, 0.875f));
}

namespace {

// Every frame: the larger channel is the ramp, one float32 step above the frame before, and
// the other channel holds a value the ramp had (the output that was selected before keeps its
// last value). A routine run half-built, or a frame run twice or not at all, breaks this.
const char kCheckRender[] = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 12
while data[pos:pos + 4] != b'data':
    pos += 8 + struct.unpack('<I', data[pos + 4:pos + 8])[0]
size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
samples = struct.unpack('<%df' % (size // 4), data[pos + 8:pos + 8 + size])
f32 = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
ramp = 0.0
seen = {0.0}
switches = 0
last = None
for f in range(len(samples) // 2):
    a, b = samples[2 * f], samples[2 * f + 1]
    ramp = f32(ramp + 0.125)
    seen.add(ramp)
    if max(a, b) != ramp or min(a, b) not in seen:
        print('frame', f, 'channels', a, b, 'ramp', ramp)
        sys.exit(0)
    carrier = 0 if a == ramp and b != ramp else 1 if b == ramp and a != ramp else last
    if last is not None and carrier != last:
        switches += 1
    last = carrier
print('ok', len(samples) // 2, switches, file=sys.stderr)
print('ok')
)";

}  // namespace

TEST_F(MultiplexerCodeTest, SwitchingWhileTheWavFileDriverRendersNeverRunsAHalfBuiltRoutine)
{
    CCodeComponent* ramp = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), kRamp));
    CInstMultiplexer* mux = Mux();
    Wire(ramp, 0, mux, 1);
    CTestOutput* output = AddOutput();
    Activate(output);
    Wire(mux, 0, output, 0);
    Wire(mux, 1, output, 1);
    modeltest::CRecorder* index = Index(mux, 0);
    FullCompile(output);

    zvtest::TempDir dir;
    const int changes = 200;
    const int rendered = routingtest::RenderWhileChanging(output, dir.File("out.wav"), changes,
                                                          [&](int k) { Select(index, float(k % 2)); });
    EXPECT_GE(rendered, 2 * changes);
    EXPECT_GT(output->m_nRelinkId, 0);
    EXPECT_EQ(zvtest::RunPython(kCheckRender, {dir.File("out.wav")}), "ok\n");
}
