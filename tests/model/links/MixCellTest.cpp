// Mix cells: a stream input with several links sums its sources' cells with SSE code of its
// own, checked against GNU objdump and run in the arena against a float32 reference; the bus
// forms keep one mix cell per element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "model/links/MixRecord.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "tests/model/links/MixTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

class MixCellTest : public ModuleFixture {
protected:
    MixCellTest()
        : sourceSymbol(MakeSymbol(950, {}, {{CT_MONO, 4, 0}, {CT_BUS, 4, 1}})),
          sinkSymbol(MakeSymbol(951, {{CT_MONO, 0, 0}, {CT_BUS, 0, 1}, {CT_FLOAT, 0, 2}}, {}))
    {
        sink = new CRecorder(&engine, module, sinkSymbol.get(), 20, 0);
        Schematic().AddComponent(sink);
        buffer = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    }
    ~MixCellTest() override { ArenaFree(buffer); }

    // n sources linked from their output k to the sink's input m, in order.
    void Link(int n, int k, int m)
    {
        for (int s = 0; s < n; ++s) {
            sources.push_back(new CStreamSource(&engine, module, sourceSymbol.get(), 0, BYTE(5 * s)));
            Schematic().AddComponent(sources.back());
            Connect(sources.back(), k, sink, m);
        }
    }

    std::vector<BYTE> Emitted(int from, int to) { return std::vector<BYTE>(buffer + from, buffer + to); }

    std::unique_ptr<CSymbol> sourceSymbol;
    std::unique_ptr<CSymbol> sinkSymbol;
    CRecorder* sink;
    std::vector<CStreamSource*> sources;
    BYTE* buffer;
    // Every test here asks what the code build asks: under the engine lock, as the build does.
    CEngineLockGuard build;
};

}  // namespace

TEST_F(MixCellTest, ThreeSourcesAreSummedInStageOneOnly)
{
    Link(3, 0, 0);
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    in->R2L_AllocateOffsets(1, &cursor);  // once per call id
    // The mix cell comes before the sources' cells.
    EXPECT_EQ(cursor, 0x1080);
    EXPECT_EQ(in->R2L_GetOffset(), 0x1040);
    EXPECT_EQ(sources[0]->m_offset, 0x1050);
    EXPECT_EQ(sources[2]->m_offset, 0x1070);

    int pos = 3;
    for (int stage : {0, 2, 3}) {
        in->R2L_Compile(2, nullptr, stage, buffer, &pos);
        EXPECT_EQ(pos, 3) << stage;
    }
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    ASSERT_EQ(pos, 3 + 28);
    const std::vector<BYTE> expected =
        CatBytes({MixInstr(0x28, 0x1050), MixInstr(0x58, 0x1060), MixInstr(0x58, 0x1070), MixInstr(0x29, 0x1040)});
    EXPECT_EQ(zvtest::Hex(Emitted(3, pos)), zvtest::Hex(expected));
    // The same call id and stage again: the first source is asked, nothing is emitted.
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 31);
    // Every stage asks the first link first, then (once) every link.
    EXPECT_EQ(sources[0]->m_log,
              std::vector<std::string>({"alloc", "compile 2 0", "compile 2 0", "compile 2 2", "compile 2 2",
                                        "compile 2 3", "compile 2 3", "compile 2 1", "compile 2 1", "compile 2 1"}));
    EXPECT_EQ(sources[1]->m_log, std::vector<std::string>({"alloc", "compile 2 0", "compile 2 2", "compile 2 3",
                                                           "compile 2 1"}));
    // A new pass emits again.
    in->R2L_Compile(3, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 59);
}

TEST_F(MixCellTest, TheMixCodeReadsAsGnuObjdumpSaysAndSumsLikeFloat32)
{
    Link(3, 0, 0);
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    // The routine: push ebp; mov ebp,edi; the mix code; pop ebp; ret.
    const BYTE prologue[] = {0x55, 0x8B, 0xEF};
    std::memcpy(buffer, prologue, sizeof prologue);
    int pos = int(sizeof prologue);
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    buffer[pos++] = 0x5D;
    buffer[pos++] = 0xC3;

    if (zvtest::HaveBinutils()) {
        std::vector<std::string> lines = zvtest::ObjdumpIntel(Emitted(3, 3 + 28));
        EXPECT_EQ(lines, std::vector<std::string>({"0: movaps xmm0,XMMWORD PTR [ebp+0x1050]",
                                                   "7: addps xmm0,XMMWORD PTR [ebp+0x1060]",
                                                   "e: addps xmm0,XMMWORD PTR [ebp+0x1070]",
                                                   "15: movaps XMMWORD PTR [ebp+0x1040],xmm0"}));
    } else {
        ZV_LEAVE_OUT() << "GNU binutils not installed: the mix code's disassembly is not checked";
    }

    ExpectMixSumsLikeFloat32(&engine, buffer, sources, 0x1040, 7);
}

TEST_F(MixCellTest, OneLinkPassesEverythingOnUnchanged)
{
    Link(1, 0, 0);
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    EXPECT_EQ(cursor, 0x1050);  // only the source's cell
    EXPECT_EQ(in->R2L_GetOffset(), 0x1040);
    int pos = 0;
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(in->GetStreamMixRecord(), nullptr);
    CTapProcess process(&engine);
    in->R2L_InitLane(3, &process, 0);
    in->R2L_InitLane(3, &process, 0);  // the source's own guard decides
    EXPECT_EQ(sources[0]->m_log.back(), "lane 3 0");
    EXPECT_EQ(std::count(sources[0]->m_log.begin(), sources[0]->m_log.end(), "lane 3 0"), 2);
    EXPECT_EQ(in->R2L_GetCodeSize(4, 1), 10);
}

TEST_F(MixCellTest, LanesAndVoiceDataReachEverySourceOncePerPass)
{
    Link(2, 0, 0);
    CConnIn* in = sink->GetInput(0);
    CTapProcess process(&engine);
    CCompileInstList record;
    in->R2L_InitData(5, &record);
    in->R2L_InitData(5, &record);
    for (int lane = 0; lane < 4; ++lane) {
        in->R2L_InitLane(6, &process, lane);
        in->R2L_InitLane(6, &process, lane);
    }
    EXPECT_EQ(sources[1]->m_log,
              std::vector<std::string>({"initdata 5", "lane 6 0", "lane 6 1", "lane 6 2", "lane 6 3"}));
    // InitData and InitLane share the pass guard.
    in->R2L_InitData(6, &record);
    EXPECT_EQ(sources[1]->m_log.back(), "lane 6 3");
    in->R2L_InitData(7, &record);
    EXPECT_EQ(sources[1]->m_log.back(), "initdata 7");
}

TEST_F(MixCellTest, CodeSizeCountsTheMixCodeOncePerPass)
{
    Link(3, 0, 0);
    CConnIn* in = sink->GetInput(0);
    EXPECT_EQ(in->R2L_GetCodeSize(1, 1), 3 * 10 + 28);
    EXPECT_EQ(in->R2L_GetCodeSize(1, 1), 3 * 10);
    EXPECT_EQ(in->R2L_GetCodeSize(2, 2), 0);
}

TEST_F(MixCellTest, NonStreamInputsTakeNoPartAndStreamTypesAreListed)
{
    Link(2, 0, 2);  // stream sources into a Float input
    CConnIn* in = sink->GetInput(2);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    EXPECT_EQ(cursor, 0x1040);
    int pos = 0;
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(in->R2L_GetOffset(), 0);
    EXPECT_EQ(sources[0]->m_log.size(), 0u);

    for (int type = 0; type <= kLastConnType; ++type) {
        SCOPED_TRACE(type);
        if (!in->SetType(type))
            continue;
        const bool stream = type == CT_NONE || type == CT_POLY || type == CT_MONO || type == CT_TEMPLATE ||
                            type == CT_POLYBOOLEAN || type == CT_POLYINT || type == CT_MONO4 || type == CT_STREAM;
        EXPECT_EQ(in->IsStreamInput(), stream);
    }
}

TEST_F(MixCellTest, CompilingWithoutAMixCellEmitsNothing)
{
    CMessageRecorder messages;
    Link(2, 0, 0);
    CConnIn* in = sink->GetInput(0);
    int pos = 0;
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(messages.Texts(), std::vector<CString>({"CConnIn::R2L_Compile> no mix cell allocated"}));
}

// The mix code stays inside the routine's buffer: through CompileInput it may use the room
// held back for it to the last byte; a sender that goes around it and finds no room left
// gets nothing written, and the build stops instead of running past the buffer.
TEST_F(MixCellTest, TheRoutineBuildBoundsTheMixCode)
{
    Link(2, 0, 0);
    CConnIn* in = sink->GetInput(0);
    const int frame = CRoutineBuild::PrologueBytes() + CRoutineBuild::EpilogueBytes() +
                      CRoutineBuild::UnclaimedMixBytes();
    CStringArray names;
    CDWordArray offsets;
    for (int spare : {20, 21}) {
        SCOPED_TRACE(spare);
        int cursor = 0x1040;
        const int pass = engine.NewCallId();
        in->R2L_AllocateOffsets(pass, &cursor);
        CRoutineBuild build(buffer, frame + spare, &names, &offsets);
        build.CompileInput(in, pass, nullptr, 1);
        const int length = build.Finish();
        if (spare < 21)
            EXPECT_EQ(length, -1);
        else
            EXPECT_EQ(length, CRoutineBuild::PrologueBytes() + 21 + CRoutineBuild::EpilogueBytes());
    }

    // Around CompileInput, 10 bytes before the end of a 256-byte routine: the 21 bytes of the
    // sum are refused; the bytes behind the routine's buffer stay as they were.
    const int capacity = 256;
    std::memset(buffer, 0xCC, capacity + 32);
    int cursor = 0x1040;
    const int pass = engine.NewCallId();
    in->R2L_AllocateOffsets(pass, &cursor);
    CRoutineBuild build(buffer, capacity, &names, &offsets);
    *build.Position() = capacity - 10;
    in->R2L_Compile(pass, nullptr, 1, buffer, build.Position());
    EXPECT_EQ(*build.Position(), capacity - 10);
    EXPECT_TRUE(build.IsStopped());
    EXPECT_EQ(build.Finish(), -1);
    for (int k = capacity; k < capacity + 32; ++k)
        ASSERT_EQ(buffer[k], 0xCC) << k;
}

TEST_F(MixCellTest, BusInputsKeepOneMixCellPerElement)
{
    CMessageRecorder messages;
    Link(2, 1, 1);
    CConnIn* in = sink->GetInput(1);
    int cursor = 0x1040;
    in->R2L_BusAllocateOffsets("a", 1, &cursor);
    in->R2L_BusAllocateOffsets("b", 1, &cursor);
    in->R2L_BusAllocateOffsets("b", 1, &cursor);  // the same request again: nothing
    EXPECT_EQ(cursor, 0x1040 + 6 * 16);
    EXPECT_EQ(in->R2L_BusGetOffset("a"), 0x1040);
    EXPECT_EQ(in->R2L_BusGetOffset("b"), 0x1070);
    EXPECT_EQ(in->R2L_BusGetOffset("c"), 0);
    in->R2L_BusAllocateOffsets("a", 2, &cursor);  // a new pass: a new cell for "a"
    EXPECT_EQ(in->R2L_BusGetOffset("a"), 0x10A0);
    ASSERT_EQ(in->GetBusMixRecord()->m_names.GetSize(), 2);

    // Mix code in whatever stage the request names, from the sources' cells of the element.
    int pos = 0;
    in->R2L_BusCompile("b", 3, nullptr, 0, buffer, &pos);
    in->R2L_BusCompile("b", 3, nullptr, 0, buffer, &pos);  // once per pass, stage and element
    in->R2L_BusCompile("b", 3, nullptr, 2, buffer, &pos);
    const std::vector<BYTE> oneStage =
        CatBytes({MixInstr(0x28, 0x1080), MixInstr(0x58, 0x1090), MixInstr(0x29, 0x1070)});
    EXPECT_EQ(zvtest::Hex(Emitted(0, pos)), zvtest::Hex(CatBytes({oneStage, oneStage})));

    // An element that never got a mix cell: nothing is stored at offset 0.
    const int before = pos;
    in->R2L_BusCompile("never", 3, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, before);
    EXPECT_EQ(messages.Texts(), std::vector<CString>({"CConnIn::R2L_BusCompile> no mix cell for element=never"}));
}

TEST_F(MixCellTest, BusLaneInitialisationReachesTheSourcesForEveryLane)
{
    Link(2, 1, 1);
    CConnIn* in = sink->GetInput(1);
    CTapProcess process(&engine);
    for (int lane = 0; lane < 4; ++lane) {
        in->R2L_BusInitLane("a", 7, &process, lane);
        in->R2L_BusInitLane("a", 7, &process, lane);
    }
    CCompileInstList record;
    in->R2L_InitSound("a", 7, &record);
    in->R2L_InitSound("a", 7, &record);
    in->R2L_BusInitLane("b", 7, &process, 3);
    EXPECT_EQ(sources[1]->m_log,
              std::vector<std::string>({"buslane a 7 0", "buslane a 7 1", "buslane a 7 2", "buslane a 7 3",
                                        "initsound a 7", "buslane b 7 3"}));
}
