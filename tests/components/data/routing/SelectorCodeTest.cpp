// The Selector in the code build: one cell of its own, cells for the chains behind every input,
// code for the selected chain only with its copy (read by GNU objdump), the voice-init record's
// and the sound process's built flags cleared for the chains that are not selected and restored
// after, a change of selection that relinks compiled code with the engine lock held around the
// offset change and the relink, and a render through the offline WAV-file driver whose
// selection changes while it runs.
#include <gtest/gtest.h>


#include "components/data/routing/Selector.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/routing/RoutingCodeSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// A stream source that logs what the voice passes find: the record's flag and the process's
// built byte at the moment they reach it.
class CFlagSource : public modeltest::CStreamSource {
public:
    using CStreamSource::CStreamSource;
    std::vector<std::string> m_flags;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override
    {
        m_flags.push_back("data " + std::to_string(record->m_addBoth));
        CStreamSource::R2L_InitData(callId, record, i);
    }
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override
    {
        m_flags.push_back("lane " + std::to_string(lane) + " built " + std::to_string(process->m_built));
        CStreamSource::R2L_InitLane(callId, process, lane, i);
    }
};

// Records whether the engine lock was held when the relink wave reached it, and the triggers.
class CSelectorRelinkSpy : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<std::string> m_log;
    void L2R_OffsetChange(CInstCustom*, short) override
    {
        m_log.push_back(EngineLockHeld() ? "offset locked" : "offset unlocked");
    }
    void L2R_ReLink(int, short) override { m_log.push_back(EngineLockHeld() ? "relink locked" : "relink unlocked"); }
    void L2R_TriggerId(int, short) override { m_log.push_back("trigger"); }
};

class SelectorCodeTest : public routingtest::RoutingCodeFixture {
protected:
    CInstSelector* Sel() { return Place<CInstSelector>(TypeId::Selector); }
};

// Two ramps: one up by 0.125, one down by 0.25, a frame at a time while their code runs.
const char kRampUp[] = "float acc=0.0; float step=0.125; movaps xmm0,acc; addps xmm0,step; movaps acc,xmm0;"
                       "movaps out0,xmm0;";
const char kRampDown[] = "float acc=0.0; float step=-0.25; movaps xmm0,acc; addps xmm0,step; movaps acc,xmm0;"
                         "movaps out0,xmm0;";
const char kCopyThrough[] = "movaps xmm0,in0; movaps out0,xmm0;";

}  // namespace

TEST_F(SelectorCodeTest, OnlyTheSelectedChainIsCompiledAndEveryChainHasItsCells)
{
    auto* first = Add(new CFlagSource(&engine, Root(), sourceSymbol.get(), 0, 0));
    auto* second = Add(new CFlagSource(&engine, Root(), sourceSymbol.get(), 0, 0));
    CInstSelector* sel = Sel();
    Wire(first, 0, sel, 1);
    Wire(second, 0, sel, 2);
    EXPECT_EQ(sel->GetAdoptedType(), CT_MONO);
    ASSERT_EQ(sel->GetInputCount(), 4);
    Wire(sel, 0, AddCode(kCopyThrough), 0);
    Index(sel, 1);  // input 2

    CEngineLockGuard lock;  // the code build runs under the engine lock
    int cursor = 0x1040;
    sel->R2L_AllocateOffsets(7, &cursor, 0);
    sel->R2L_AllocateOffsets(7, &cursor, 0);  // once per pass
    EXPECT_EQ(sel->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(first->m_offset, 0x1050);
    EXPECT_EQ(second->m_offset, 0x1060);
    EXPECT_EQ(cursor, 0x1070);
    EXPECT_TRUE(sel->OffsetsAllocated());

    BYTE buffer[64] = {};
    int pos = 0;
    for (int stage : {0, 2, 3, 1}) {
        sel->R2L_Compile(8, nullptr, stage, buffer, &pos, 0);
        EXPECT_EQ(pos, stage == 1 ? 14 : 0) << "stage " << stage;
    }
    sel->R2L_Compile(8, nullptr, 1, buffer, &pos, 0);  // once per pass and stage
    EXPECT_EQ(pos, 14);
    EXPECT_EQ(first->m_log, std::vector<std::string>({"alloc"}));
    EXPECT_EQ(second->m_log,
              std::vector<std::string>({"alloc", "compile 8 0", "compile 8 2", "compile 8 3", "compile 8 1"}));
    EXPECT_EQ(zvtest::Hex(Bytes(buffer, 14)), "0F 28 85 60 10 00 00 0F 29 85 40 10 00 00");
    if (zvtest::HaveBinutils()) {
        EXPECT_EQ(zvtest::ObjdumpIntel(Bytes(buffer, 14)),
                  std::vector<std::string>({"0: movaps xmm0,XMMWORD PTR [ebp+0x1060]",
                                            "7: movaps XMMWORD PTR [ebp+0x1040],xmm0"}));
    } else {
        ZV_LEAVE_OUT() << "GNU binutils not installed: the copy's disassembly is not checked";
    }

    // Voice data: the selected chain with the record as it came, the others with its flag
    // clear; the flag is left as it was found, set or clear.
    for (BYTE entry : {BYTE(1), BYTE(0)}) {
        SCOPED_TRACE(int(entry));
        first->m_flags.clear();
        second->m_flags.clear();
        CCompileInstList record;
        record.m_addBoth = entry;
        const int pass = 20 + entry;
        sel->R2L_InitData(pass, &record, 0);
        sel->R2L_InitData(pass, &record, 0);  // once per pass
        EXPECT_EQ(record.m_addBoth, entry);
        EXPECT_EQ(second->m_flags, std::vector<std::string>{"data " + std::to_string(entry)});
        EXPECT_EQ(first->m_flags, std::vector<std::string>{"data 0"});

        // Lanes: every chain, the built byte 1 for the selected one only (when it was 1).
        first->m_flags.clear();
        second->m_flags.clear();
        CSoundProcess process(nullptr);
        process.m_built = entry;
        sel->R2L_InitLane(pass, &process, 0, 0);
        sel->R2L_InitLane(pass, &process, 1, 0);
        sel->R2L_InitLane(pass, &process, 1, 0);  // once per pass and lane
        EXPECT_EQ(process.m_built, entry);
        EXPECT_EQ(second->m_flags, std::vector<std::string>({"lane 0 built " + std::to_string(entry),
                                                             "lane 1 built " + std::to_string(entry)}));
        EXPECT_EQ(first->m_flags, std::vector<std::string>({"lane 0 built 0", "lane 1 built 0"}));
    }

    // Not a stream type: the code build passes the Selector by.
    CInstSelector* plain = Sel();
    Wire(Add(new modeltest::CRecorder(&engine, Root(), indexSymbol.get(), 0, 0)), 0, plain, 1);
    EXPECT_EQ(plain->GetAdoptedType(), CT_FLOAT);
    cursor = 0x1040;
    plain->R2L_AllocateOffsets(30, &cursor, 0);
    EXPECT_EQ(cursor, 0x1040);
    EXPECT_FALSE(plain->OffsetsAllocated());
}

TEST_F(SelectorCodeTest, TheOutputCompileMarksItsSoundProcessBuilt)
{
    CTestOutput* output = AddOutput();
    Activate(output);
    Connect(AddCode(kRampUp, sourceSymbol.get()), 0, output, 0);
    FullCompile(output);
    ASSERT_NE(output->GetSoundProcess(), nullptr);
    EXPECT_EQ(output->GetSoundProcess()->m_built, 1);
}

TEST_F(SelectorCodeTest, AChangedSelectionRelinksWithTheLockHeldAroundOffsetChangeAndRelink)
{
    CCodeComponent* up = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), kRampUp));
    CCodeComponent* down = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), kRampDown));
    CInstSelector* sel = Sel();
    Wire(up, 0, sel, 1);
    Wire(down, 0, sel, 2);
    CTestOutput* output = AddOutput();
    Activate(output);
    Wire(sel, 0, output, 0);
    auto* spy = Add(new CSelectorRelinkSpy(&engine, Root(), spySymbol.get(), 0, 0));
    Wire(sel, 0, spy, 0);
    modeltest::CRecorder* index = Index(sel, 0);
    FullCompile(output);
    ASSERT_TRUE(sel->OffsetsAllocated());

    auto run = [&](int frames) {
        std::vector<float> values;
        for (int f = 0; f < frames; ++f) {
            output->RunSampleRoutine(f);
            values.push_back(*output->GetOutValue(0));
        }
        return values;
    };
    EXPECT_EQ(run(3), (std::vector<float>{0.125f, 0.25f, 0.375f}));

    spy->m_log.clear();
    Select(index, 1);
    EXPECT_EQ(spy->m_log, std::vector<std::string>({"offset locked", "relink locked", "trigger"}));
    EXPECT_FALSE(EngineLockHeld());
    EXPECT_EQ(run(2), (std::vector<float>{-0.25f, -0.5f}));
    // Back: the first chain goes on where it stopped (its cells were kept).
    Select(index, 0);
    EXPECT_EQ(run(1), (std::vector<float>{0.5f}));

    // The same selection relinks nothing and sends nothing.
    spy->m_log.clear();
    Select(index, 0);
    EXPECT_TRUE(spy->m_log.empty());

    // While compiling is suppressed (a document load) nothing relinks; the trigger still goes.
    engine.m_compileSuppressed = 1;
    const int relinkId = output->m_nRelinkId;
    Select(index, 1);
    EXPECT_EQ(spy->m_log, std::vector<std::string>({"trigger"}));
    EXPECT_EQ(output->m_nRelinkId, relinkId);
    engine.m_compileSuppressed = 0;
    EXPECT_EQ(run(1), (std::vector<float>{0.625f}));  // still the old route

    // A relink wave from the selected input goes on once per call id, under the lock; one
    // from another input stops here.
    spy->m_log.clear();
    const int id = engine.NewCallId();
    sel->L2R_ReLink(id, 1);
    EXPECT_TRUE(spy->m_log.empty());
    sel->L2R_ReLink(id, 2);
    sel->L2R_ReLink(id, 2);
    EXPECT_EQ(spy->m_log, std::vector<std::string>({"offset locked", "relink locked"}));
    EXPECT_EQ(run(1), (std::vector<float>{-0.75f}));
}

namespace {

// Every frame of channel 0 is one float32 step on from the last value of the ramp it belongs
// to: the rising ramp's values are positive, the falling one's negative, and each advances
// only while it is selected. A routine run half-built, or a frame run twice or not at all,
// breaks this.
const char kCheckSelectorRender[] = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 12
while data[pos:pos + 4] != b'data':
    pos += 8 + struct.unpack('<I', data[pos + 4:pos + 8])[0]
size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
samples = struct.unpack('<%df' % (size // 4), data[pos + 8:pos + 8 + size])
f32 = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
up = down = 0.0
switches = 0
last = None
for f in range(len(samples) // 2):
    v = samples[2 * f]
    if v > 0 and v == f32(up + 0.125):
        up, now = v, 'up'
    elif v < 0 and v == f32(down - 0.25):
        down, now = v, 'down'
    else:
        print('frame', f, 'value', v, 'up', up, 'down', down)
        sys.exit(0)
    if last is not None and now != last:
        switches += 1
    last = now
print('ok', len(samples) // 2, switches, file=sys.stderr)
print('ok' if switches > 0 else 'never switched')
)";

}  // namespace

TEST_F(SelectorCodeTest, SwitchingWhileTheWavFileDriverRendersNeverRunsAHalfBuiltRoutine)
{
    CCodeComponent* up = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), kRampUp));
    CCodeComponent* down = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), kRampDown));
    CInstSelector* sel = Sel();
    Wire(up, 0, sel, 1);
    Wire(down, 0, sel, 2);
    CTestOutput* output = AddOutput();
    Activate(output);
    Wire(sel, 0, output, 0);
    modeltest::CRecorder* index = Index(sel, 0);
    FullCompile(output);

    zvtest::TempDir dir;
    const int changes = 200;
    const int rendered = routingtest::RenderWhileChanging(output, dir.File("out.wav"), changes,
                                                          [&](int k) { Select(index, float(k % 2)); });
    EXPECT_GE(rendered, 2 * changes);
    EXPECT_GT(output->m_nRelinkId, 0);
    EXPECT_EQ(zvtest::RunPython(kCheckSelectorRender, {dir.File("out.wav")}), "ok\n");
}
