// The receiver's mix cells: a stream receiver with several transmitters sums their cells
// with SSE code of its own, checked against GNU objdump, run in the arena against a float32
// reference and bounded by the routine build; the bus forms keep one cell per element.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "tests/model/links/MixTestSupport.h"
#include "tests/model/wireless/WirelessTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// Stream sources in module A, each feeding its own Mono transmitter (output 0) and, for the
// bus forms, the same transmitter's bus through output 1; the receiver in A's sub-module B
// feeds a sink's Mono input (0) and Bus input (1).
class WirelessMixTest : public WirelessFixture {
protected:
    WirelessMixTest() : sinkSymbol(MakeSymbol(965, {{CT_MONO, 0, 0}, {CT_BUS, 0, 1}}, {}))
    {
        a = AddModule();
        b = AddModule(a);
        receiver = AddIn(b, "m", CT_MONO);
        sink = Place<CRecorder>(b, sinkSymbol.get());
        Wire(b, receiver, 0, sink, 0);
        buffer = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    }
    ~WirelessMixTest() override { ArenaFree(buffer); }

    // n transmitters, each fed from output k of a source of its own.
    void Transmit(int n, int k = 0, int type = CT_MONO)
    {
        for (int s = 0; s < n; ++s) {
            CInstWirelessOut* t = AddOut(a, "m", type);
            auto* source = Place<CStreamSource>(a, streamSourceSymbol.get());
            Wire(a, source, k, t, 0);
            sources.push_back(source);
        }
        engine.RelinkWireless();
        ASSERT_EQ(receiver->GetTransmitterCount(), n);
    }
    std::vector<BYTE> Emitted(int from, int to) { return std::vector<BYTE>(buffer + from, buffer + to); }

    std::unique_ptr<CSymbol> sinkSymbol;
    CInstModule* a = nullptr;
    CInstModule* b = nullptr;
    CInstWirelessIn* receiver = nullptr;
    CRecorder* sink = nullptr;
    std::vector<CStreamSource*> sources;
    BYTE* buffer = nullptr;
    // Every test here asks what the code build asks: under the engine lock, as the build does.
    CEngineLockGuard build;
};

}  // namespace

TEST_F(WirelessMixTest, TwoTransmittersAreSummedInStageOneIntoOneCellPerAllocation)
{
    Transmit(2);
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    in->R2L_AllocateOffsets(1, &cursor);  // once per call id
    EXPECT_EQ(cursor, 0x1070);
    EXPECT_EQ(in->R2L_GetOffset(), 0x1040);
    EXPECT_EQ(sources[0]->m_offset, 0x1050);
    EXPECT_EQ(sources[1]->m_offset, 0x1060);

    int pos = 3;
    for (int stage : {0, 2, 3}) {
        in->R2L_Compile(2, nullptr, stage, buffer, &pos);
        EXPECT_EQ(pos, 3) << stage;
    }
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    ASSERT_EQ(pos, 3 + 21);
    EXPECT_EQ(zvtest::Hex(Emitted(3, pos)),
              zvtest::Hex(CatBytes({MixInstr(0x28, 0x1050), MixInstr(0x58, 0x1060), MixInstr(0x29, 0x1040)})));
    if (zvtest::HaveBinutils()) {
        EXPECT_EQ(zvtest::ObjdumpIntel(Emitted(3, pos)),
                  std::vector<std::string>({"0: movaps xmm0,XMMWORD PTR [ebp+0x1050]",
                                            "7: addps xmm0,XMMWORD PTR [ebp+0x1060]",
                                            "e: movaps XMMWORD PTR [ebp+0x1040],xmm0"}));
    } else {
        ZV_LEAVE_OUT() << "GNU binutils not installed: the mix code's disassembly is not checked";
    }
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);  // the same pass and stage: nothing more
    EXPECT_EQ(pos, 24);
    // The first transmitter is asked first in every request, then every transmitter once.
    EXPECT_EQ(sources[0]->m_log, std::vector<std::string>({"alloc", "compile 2 0", "compile 2 0", "compile 2 2",
                                                           "compile 2 2", "compile 2 3", "compile 2 3",
                                                           "compile 2 1", "compile 2 1", "compile 2 1"}));
    EXPECT_EQ(sources[1]->m_log,
              std::vector<std::string>({"alloc", "compile 2 0", "compile 2 2", "compile 2 3", "compile 2 1"}));

    // A new allocation pass takes a new cell.
    in->R2L_AllocateOffsets(3, &cursor);
    EXPECT_EQ(receiver->GetStreamMixRecord().m_mixOffset, 0x1070);
    EXPECT_EQ(cursor, 0x10A0);  // and the sources new cells of their own
}

TEST_F(WirelessMixTest, TheMixCodeReadsAsGnuObjdumpSaysAndSumsLikeFloat32)
{
    Transmit(3);
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    in->R2L_AllocateOffsets(1, &cursor);
    const BYTE prologue[] = {0x55, 0x8B, 0xEF};  // push ebp; mov ebp,edi
    std::memcpy(buffer, prologue, sizeof prologue);
    int pos = int(sizeof prologue);
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    ASSERT_EQ(pos, 3 + 28);
    buffer[pos++] = 0x5D;  // pop ebp
    buffer[pos++] = 0xC3;  // ret

    if (zvtest::HaveBinutils()) {
        EXPECT_EQ(zvtest::ObjdumpIntel(Emitted(3, 3 + 28)),
                  std::vector<std::string>({"0: movaps xmm0,XMMWORD PTR [ebp+0x1050]",
                                            "7: addps xmm0,XMMWORD PTR [ebp+0x1060]",
                                            "e: addps xmm0,XMMWORD PTR [ebp+0x1070]",
                                            "15: movaps XMMWORD PTR [ebp+0x1040],xmm0"}));
        EXPECT_EQ(zvtest::Hex(Emitted(3, 3 + 28)),
                  zvtest::Hex(zvtest::GasAssemble("movaps xmm0,[ebp+0x1050]\naddps xmm0,[ebp+0x1060]\n"
                                                  "addps xmm0,[ebp+0x1070]\nmovaps [ebp+0x1040],xmm0\n")));
    } else {
        ZV_LEAVE_OUT() << "GNU binutils not installed: the mix code is not checked against objdump and as";
    }

    ExpectMixSumsLikeFloat32(&engine, buffer, sources, 0x1040, 11);
}

TEST_F(WirelessMixTest, OneTransmitterPassesEverythingOnAndNoneDoesNothing)
{
    CConnIn* in = sink->GetInput(0);
    int cursor = 0x1040;
    int pos = 0;
    in->R2L_AllocateOffsets(1, &cursor);
    in->R2L_Compile(2, nullptr, 1, buffer, &pos);
    EXPECT_EQ(cursor, 0x1040);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(in->R2L_GetOffset(), 0);

    Transmit(1);
    in->R2L_AllocateOffsets(3, &cursor);
    EXPECT_EQ(cursor, 0x1050);  // the source's cell only
    EXPECT_EQ(in->R2L_GetOffset(), 0x1040);
    in->R2L_Compile(4, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(sources[0]->m_log, std::vector<std::string>({"alloc", "compile 4 1"}));
    EXPECT_FALSE(receiver->GetStreamMixRecord().IsAllocated());
}

TEST_F(WirelessMixTest, LanesAndVoiceDataReachEveryTransmitterOncePerPass)
{
    Transmit(2);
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
}

TEST_F(WirelessMixTest, AStreamTypedReceiverAnswersNoneOfTheStreamRequests)
{
    Transmit(2);
    receiver->GetOutput(0)->SetType(CT_STREAM);
    int cursor = 0x1040;
    int pos = 0;
    receiver->R2L_AllocateOffsets(1, &cursor, 0);
    receiver->R2L_Compile(1, nullptr, 1, buffer, &pos, 0);
    CTapProcess process(&engine);
    receiver->R2L_InitLane(1, &process, 0, 0);
    EXPECT_EQ(cursor, 0x1040);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(receiver->R2L_GetOffset(0), 0);
    EXPECT_TRUE(sources[0]->m_log.empty());
    // The bus forms are answered whatever the type.
    receiver->R2L_BusAllocateOffsets("e", 1, &cursor, 0);
    EXPECT_EQ(cursor, 0x1040 + 3 * 16);
}

TEST_F(WirelessMixTest, CompilingWithoutAMixCellEmitsNothingAndSaysSo)
{
    CMessageRecorder messages;
    Transmit(2);
    int pos = 0;
    sink->GetInput(0)->R2L_Compile(2, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(messages.Texts(), std::vector<CString>({"CInstWirelessIn::R2L_Compile> no mix cell allocated"}));
}

TEST_F(WirelessMixTest, TheRoutineBuildBoundsTheMixCode)
{
    Transmit(2);
    CConnIn* in = sink->GetInput(0);
    const int frame = CRoutineBuild::PrologueBytes() + CRoutineBuild::EpilogueBytes() +
                      CRoutineBuild::UnclaimedMixBytes();
    for (int spare : {20, 21}) {
        SCOPED_TRACE(spare);
        int cursor = 0x1040;
        const int pass = engine.NewCallId();
        in->R2L_AllocateOffsets(pass, &cursor);
        CStringArray names;
        CDWordArray offsets;
        CRoutineBuild build(buffer, frame + spare, &names, &offsets);
        build.CompileInput(in, pass, nullptr, 1);
        const int length = build.Finish();
        if (spare < 21) {
            EXPECT_EQ(length, -1);  // stopped: the routine only returns
            EXPECT_EQ(buffer[0], 0xC3);
        } else {
            EXPECT_EQ(length, CRoutineBuild::PrologueBytes() + 21 + CRoutineBuild::EpilogueBytes());
        }
    }
}

TEST_F(WirelessMixTest, BusElementsKeepOneMixCellEach)
{
    CMessageRecorder messages;
    receiver->SetOutputType(0, CT_BUS);
    Wire(b, receiver, 0, sink, 1);
    Transmit(2, 1, CT_BUS);
    CConnIn* in = sink->GetInput(1);
    int cursor = 0x1040;
    in->R2L_BusAllocateOffsets("a", 1, &cursor);
    in->R2L_BusAllocateOffsets("b", 1, &cursor);
    in->R2L_BusAllocateOffsets("b", 1, &cursor);  // the same request again: nothing
    EXPECT_EQ(cursor, 0x1040 + 6 * 16);
    EXPECT_EQ(in->R2L_BusGetOffset("a"), 0x1040);
    EXPECT_EQ(in->R2L_BusGetOffset("b"), 0x1070);
    EXPECT_EQ(in->R2L_BusGetOffset("never"), 0);
    in->R2L_BusAllocateOffsets("a", 2, &cursor);  // a new pass: a new cell for "a"
    EXPECT_EQ(in->R2L_BusGetOffset("a"), 0x10A0);
    ASSERT_EQ(receiver->GetBusMixRecord().m_names.GetSize(), 2);

    // Mix code in whatever stage the request names, once per pass, stage and element.
    int pos = 0;
    in->R2L_BusCompile("b", 3, nullptr, 0, buffer, &pos);
    in->R2L_BusCompile("b", 3, nullptr, 0, buffer, &pos);
    in->R2L_BusCompile("b", 3, nullptr, 2, buffer, &pos);
    const std::vector<BYTE> oneStage =
        CatBytes({MixInstr(0x28, 0x1080), MixInstr(0x58, 0x1090), MixInstr(0x29, 0x1070)});
    EXPECT_EQ(zvtest::Hex(Emitted(0, pos)), zvtest::Hex(CatBytes({oneStage, oneStage})));
    // An element that never got a cell: nothing is stored at offset 0.
    const int before = pos;
    in->R2L_BusCompile("never", 3, nullptr, 1, buffer, &pos);
    EXPECT_EQ(pos, before);
    EXPECT_EQ(messages.Texts(),
              std::vector<CString>({"CInstWirelessIn::R2L_BusCompile> no mix cell for element=never"}));

    // Lanes: once per pass, element and lane; InitSound shares the guard without a lane.
    for (CStreamSource* s : sources)
        s->m_log.clear();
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
