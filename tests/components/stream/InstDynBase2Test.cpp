// The code-generating component base: layout, code emission and lane initialisation once
// per pass, shared class units, and the bounded routine build its code goes through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/RoutineBuild.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// Lays small components out in a process's data block, collects their machine code in a buffer and
// checks exact offsets, bytes and lane values. A test links components, calls R2L_AllocateOffsets
// with a pass id and a cursor, then R2L_Compile or R2L_InitLane on the last component; the request
// travels up the input links to the sources. Layout has to come first, since a component without
// it emits no code. Repeating a pass id repeats no work, so a test that wants work redone takes a
// new id. The RoutineBuildTest cases at the end use blocks of their own instead of the fixture's
// buffer.
class InstDynBase2Test : public CodeBuildFixture {
protected:
    InstDynBase2Test()
        : twoOutSymbol(modeltest::MakeSymbol(970, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}, {CT_MONO, 4, 3}}))
    {
        buffer = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    }
    ~InstDynBase2Test() override { ArenaFree(buffer); }

    std::unique_ptr<CSymbol> twoOutSymbol;
    BYTE* buffer;
};

}  // namespace

// Cells are 16 bytes, so the 128 bytes the cursor moves are eight cells: two outputs, the source's
// output and its s, then a, and three for b.
TEST_F(InstDynBase2Test, OutputsComeFirstThenTheSourcesThenOwnVariables)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float s=1.0; movaps xmm0,s; movaps out0,xmm0;"));
    CCodeComponent* two = Add(new CCodeComponent(&engine, Root(), twoOutSymbol.get(),
                                                 "float a=2.0; float b[3]; movaps xmm0,in0; addps xmm0,a;"
                                                 "movaps out0,xmm0; movaps out1,xmm0; float outside=3.0;"));
    Connect(source, 0, two, 0);

    const int c = 0x2000;
    int cursor = c;
    two->R2L_AllocateOffsets(7, &cursor, 0);
    EXPECT_EQ(two->R2L_GetOffset(0), c);
    EXPECT_EQ(two->R2L_GetOffset(1), c + 16);
    EXPECT_EQ(source->R2L_GetOffset(0), c + 32);
    EXPECT_EQ(source->Offset("s"), c + 48);
    EXPECT_EQ(two->Offset("a"), c + 64);
    EXPECT_EQ(two->Offset("b"), c + 80);         // three cells
    // An input owns no cell: in0 answers the offset of the source's output, c + 32.
    EXPECT_EQ(two->Offset("in0"), c + 32);
    EXPECT_EQ(two->Offset("out1"), c + 16);
    EXPECT_EQ(two->Offset("outside"), 0);        // an "out" name of no output stays unbound
    EXPECT_EQ(cursor, c + 128);

    // Once per pass: the same pass leaves the layout; a new one lays out again.
    two->R2L_AllocateOffsets(7, &cursor, 0);
    EXPECT_EQ(cursor, c + 128);
    // The cursor moves along with the id, so offsets left over from pass 7 cannot be mistaken for
    // a new layout.
    cursor = 0x1040;
    two->R2L_AllocateOffsets(8, &cursor, 0);
    EXPECT_EQ(two->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(cursor, 0x1040 + 128);
}

TEST_F(InstDynBase2Test, AnUnlinkedInputReadsTheZeroCell)
{
    CCodeComponent* lone = AddCode("movaps xmm0,in0; movaps out0,xmm0;");
    int cursor = 0x1040;
    lone->R2L_AllocateOffsets(1, &cursor, 0);
    EXPECT_EQ(lone->Offset("in0"), 0);
    EXPECT_EQ(cursor, 0x1050);
}

TEST_F(InstDynBase2Test, EachStageIsEmittedOncePerPassAndSourcesFirst)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "fld1; stage 2; rdtsc; stage 0; push eax; pop eax;"));
    CCodeComponent* sink = AddCode("fsin; stage 2; fcos;");
    Connect(source, 0, sink, 0);
    int cursor = 0x1040;
    sink->R2L_AllocateOffsets(3, &cursor, 0);

    int pos = 0;
    sink->R2L_Compile(3, nullptr, stage1, buffer, &pos, 0);
    sink->R2L_Compile(3, nullptr, stage1, buffer, &pos, 0);
    EXPECT_EQ(Bytes(buffer, pos), (std::vector<BYTE>{0xD9, 0xE8, 0xD9, 0xFE}));
    // The once-per-pass rule holds for each stage separately: id 3 has served stage 1, yet stage 2
    // still adds rdtsc and fcos, and the init stage adds the source's push and pop.
    sink->R2L_Compile(3, nullptr, stage2, buffer, &pos, 0);
    sink->R2L_Compile(3, nullptr, stageInit, buffer, &pos, 0);
    EXPECT_EQ(Bytes(buffer, pos),
              (std::vector<BYTE>{0xD9, 0xE8, 0xD9, 0xFE, 0x0F, 0x31, 0xD9, 0xFF, 0x50, 0x58}));
    // Stages outside 0 to 3 append nothing.
    const int before = pos;
    // The new id rules out the once-per-pass check as the reason why pos stands still.
    sink->R2L_Compile(4, nullptr, 4, buffer, &pos, 0);
    sink->R2L_Compile(4, nullptr, -1, buffer, &pos, 0);
    EXPECT_EQ(pos, before);
}

TEST_F(InstDynBase2Test, AComponentNeverLaidOutEmitsNothing)
{
    CCodeComponent* lone = AddCode("fld1;");
    int pos = 0;
    lone->R2L_Compile(1, nullptr, stage1, buffer, &pos, 0);
    EXPECT_EQ(pos, 0);
}

// From 0x1040 on, the cells are the sink's output, the source's output at 0x1050, s at 0x1060, v
// at 0x1070 and n at 0x1080, well inside the 0x2000 bytes of the process.
TEST_F(InstDynBase2Test, EachLaneIsInitialisedOncePerPassInsideTheLayout)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "float s=1.5;"));
    CCodeComponent* sink = AddCode("float v=2.5; int n=7; float out3=9.0; fld in0[0];");
    Connect(source, 0, sink, 0);
    CSoundProcess process(nullptr, 0x2000);
    int cursor = 0x1040;
    sink->R2L_AllocateOffsets(5, &cursor, 0);
    for (int lane = 0; lane < 4; ++lane) {
        sink->R2L_InitLane(5, &process, lane, 0);
        // The second call for a lane must be dropped, or m_laneInits would hold eight entries.
        sink->R2L_InitLane(5, &process, lane, 0);
    }
    EXPECT_EQ(sink->m_laneInits, (std::vector<int>{0, 1, 2, 3}));
    const BYTE* data = process.GetData();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_EQ(reinterpret_cast<const float*>(data + source->Offset("s"))[lane], 1.5f);
        EXPECT_EQ(reinterpret_cast<const float*>(data + sink->Offset("v"))[lane], 2.5f);
        EXPECT_EQ(reinterpret_cast<const int*>(data + sink->Offset("n"))[lane], 7);
    }
    // "out3" names no output of the sink: it has no cell, and the zero cell stays zero.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(data[k], 0) << k;

    // A process too small for the layout gets nothing written past its block.
    CSoundProcess small(nullptr, 0x1040);
    // Pass 6 is new, so lane 0 is not skipped as done in pass 5. The layout of pass 5 still stands
    // and puts v at 0x1070, beyond this block's 0x1040 bytes.
    sink->R2L_InitLane(6, &small, 0, 0);
    ASSERT_EQ(small.GetDataSize(), 0x1040);
    // (The arena hands out whole pages, so the word behind the block can be looked at.)
    EXPECT_EQ(reinterpret_cast<const float*>(small.GetData() + sink->Offset("v"))[0], 0.0f);
}

TEST_F(InstDynBase2Test, InstancesOfASharedClassCopyTheFirstUnit)
{
    CCodeUnit* classUnit = nullptr;
    auto* first = Add(new CCodeComponent(&engine, Root(), streamSymbol.get(), "fld1;", &classUnit));
    // Assembled, this text would give the four bytes D9 FE D9 FF. Finding two bytes that end in E8
    // shows that the code was copied from the class unit and the text was not used.
    auto* second = Add(new CCodeComponent(&engine, Root(), streamSymbol.get(), "fsin; fcos;", &classUnit));
    ASSERT_NE(classUnit, nullptr);
    EXPECT_EQ(classUnit->GetStageCapacity(stage1), 2);
    EXPECT_NE(first->GetCodeUnit(), classUnit);
    EXPECT_NE(second->GetCodeUnit(), first->GetCodeUnit());
    EXPECT_EQ(second->GetCodeUnit()->GetStageSize(stage1), 2);
    EXPECT_EQ(second->GetCodeUnit()->GetStageCode(stage1)[1], 0xE8);
    EXPECT_EQ(second->GetCodeUnit()->GetOwner(), second);
    // The pointer goes in by address so that it is cleared together with the unit; left dangling,
    // it would look like a class unit to copy from.
    CInstDynBase2::FreeClassUnit(&classUnit);
    EXPECT_EQ(classUnit, nullptr);
    // Instances keep their copies.
    EXPECT_EQ(first->GetCodeUnit()->GetStageSize(stage1), 2);

    // Own units have 20 spare bytes per stage; without an engine nothing is compiled.
    CCodeComponent* own = AddCode("fld1;");
    EXPECT_EQ(own->GetCodeUnit()->GetStageCapacity(stage1), 22);
    CCodeComponent orphan(nullptr, nullptr, streamSymbol.get(), "fld1;");
    EXPECT_EQ(orphan.GetCodeUnit(), nullptr);
}

TEST_F(InstDynBase2Test, AnOffsetPastTheOutputsIsReportedAndAnswersTheZeroCell)
{
    CCodeComponent* lone = AddCode("fld1;");
    lone->SetCaption("osc");
    int cursor = 0x1040;
    lone->R2L_AllocateOffsets(2, &cursor, 0);
    CMessageRecorder messages;
    EXPECT_EQ(lone->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(lone->R2L_GetOffset(1), 0);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "CInstDynBase2::R2L_GetOffset> error: outIndex>=m_outOffsets.GetSize()\r\ncaption=osc");
}

// The room for code stops short of the epilogue and the UnclaimedMixBytes reserve. The first claim
// fills it exactly, room - 3 bytes after the 3 already there. One byte more is refused and stops
// the build; Finish then answers -1 and all 2000 bytes hold 0xC3, the x86 return, so a call into
// the routine comes straight back.
TEST(RoutineBuildTest, CodeThatDoesNotFitIsNotWrittenAndEmptiesTheRoutine)
{
    // The routine's buffer lies inside a larger block; the bytes after it must stay as they are.
    const int capacity = 2000;
    BYTE* block = static_cast<BYTE*>(ArenaAllocCode(4096));
    std::memset(block, 0xAA, 4096);
    const int room = capacity - CRoutineBuild::EpilogueBytes() - CRoutineBuild::UnclaimedMixBytes();
    std::vector<BYTE> code(size_t(room), 0x90);
    {
        // Claim and Stopped are static and find the build by its buffer address. The inner scope
        // ends the build, which the checks after it depend on.
        CRoutineBuild routine(block, capacity, nullptr, nullptr);
        int* pos = routine.Position();
        EXPECT_EQ(*pos, 3);
        EXPECT_TRUE(CRoutineBuild::Claim(block, *pos, room - 3));
        *pos = room;
        EXPECT_FALSE(CRoutineBuild::Claim(block, *pos, 1));
        EXPECT_TRUE(routine.IsStopped());
        EXPECT_TRUE(CRoutineBuild::Stopped(block));
        EXPECT_FALSE(CRoutineBuild::Claim(block, 0, 0));  // nothing more once stopped
        EXPECT_EQ(routine.Finish(), -1);
    }
    for (int k = 0; k < capacity; ++k)
        ASSERT_EQ(block[k], 0xC3) << k;
    for (int k = capacity; k < 4096; ++k)
        ASSERT_EQ(block[k], 0xAA) << k;
    // Outside any build a buffer has no known room.
    EXPECT_TRUE(CRoutineBuild::Claim(block, 1 << 30, 1));
    EXPECT_FALSE(CRoutineBuild::Stopped(block));
    ArenaFree(block);
}

// Nothing is claimed before Finish, so the length is prologue plus epilogue, 3 + 2 = 5, and
// returns fill the rest of the capacity.
TEST(RoutineBuildTest, AWholeRoutineEndsWithTheEpilogueAndReturnsAfterIt)
{
    BYTE* block = static_cast<BYTE*>(ArenaAllocCode(4096));
    std::memset(block, 0x90, 4096);
    CStringArray names;
    CDWordArray offsets;
    CRoutineBuild routine(block, 4096, &names, &offsets);
    EXPECT_EQ(CRoutineBuild::PrologueBytes(), 3);
    EXPECT_EQ(CRoutineBuild::EpilogueBytes(), 2);
    EXPECT_EQ(routine.Finish(), 5);
    EXPECT_EQ(Bytes(block, 5), (std::vector<BYTE>{0x55, 0x8B, 0xEF, 0x5D, 0xC3}));
    for (int k = 5; k < 4096; ++k)
        ASSERT_EQ(block[k], 0xC3) << k;
    EXPECT_EQ(routine.Finish(), 5);  // a second call changes nothing
    ArenaFree(block);
}
