// Value taps: the cells through which running code reads Float, Int and Boolean outputs, and
// how new values reach them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/Arena.h"
#include "engine/EngineLock.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace modeltest;

namespace {

class ValueTapTest : public ModuleFixture {
protected:
    ValueTapTest()
        : symbol(MakeSymbol(940, {}, {{CT_FLOAT, 4, 0}, {CT_INT, 4, 1}, {CT_BOOLEAN, 4, 2}, {CT_MONO, 4, 3}}))
    {
        source = new CValueSource(&engine, module, symbol.get(), 0, 0);
        Schematic().AddComponent(source);
    }

    float Cell(CSoundProcess& p, int offset, int lane)
    {
        float v;
        std::memcpy(&v, p.m_pData + offset + 4 * lane, 4);
        return v;
    }

    // Lays out a cell at the cursor and adds lanes 0 to 3 of the process, as a code build does.
    void Build(CConnOut* out, CSoundProcess& p, int callId, int cursor = 0x1040)
    {
        out->R2L_AllocateOffsets(callId, &cursor);
        for (int lane = 0; lane < 4; ++lane)
            out->R2L_InitLane(callId, &p, lane);
    }

    std::unique_ptr<CSymbol> symbol;
    CValueSource* source;
    // The cells are added as the code build and a voice start add them: under the engine lock.
    CEngineLockGuard build;
};

}  // namespace

TEST_F(ValueTapTest, AllocationTakesOneCellPerCallId)
{
    CConnOut* out = source->GetOutput(0);
    int cursor = 0x1040;
    out->R2L_AllocateOffsets(7, &cursor);
    out->R2L_AllocateOffsets(7, &cursor);
    EXPECT_EQ(cursor, 0x1050);
    EXPECT_EQ(out->R2L_GetOffset(), 0x1040);
    out->R2L_AllocateOffsets(8, &cursor);
    EXPECT_EQ(cursor, 0x1060);
    EXPECT_EQ(out->R2L_GetOffset(), 0x1050);
    EXPECT_EQ(out->GetValueTapCell(), 0x1050);
    EXPECT_EQ(source->m_requests, 0);  // the owner is not asked

    // A stream output passes the requests to its owner.
    CConnOut* mono = source->GetOutput(3);
    mono->R2L_AllocateOffsets(9, &cursor);
    EXPECT_EQ(cursor, 0x1060);
    EXPECT_EQ(mono->GetValueTap(), nullptr);
}

TEST_F(ValueTapTest, InitLaneAddsOneCellPerLaneHoldingTheCurrentValue)
{
    CTapProcess process(&engine);
    CConnOut* out = source->GetOutput(0);
    source->m_float = 0.75f;
    Build(out, process, 20);
    std::vector<CValueTapCell*> cells = out->GetValueTap()->GetCells();
    ASSERT_EQ(cells.size(), 4u);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(cells[size_t(lane)]->m_pCell, reinterpret_cast<float*>(process.m_pData + 0x1040 + 4 * lane));
        EXPECT_EQ(cells[size_t(lane)]->m_lane, lane);
        EXPECT_EQ(cells[size_t(lane)]->m_pProcess, &process);
        EXPECT_EQ(Cell(process, 0x1040, lane), 0.75f);
    }
    EXPECT_EQ(process.m_outputs.GetSize(), 1);  // registered once
    // The same call id and lane again adds nothing; a rebuild's lanes add no duplicates.
    out->R2L_InitLane(20, &process, 3);
    Build(out, process, 21);
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 4);
    EXPECT_EQ(process.m_outputs.GetSize(), 1);

    // An Int output stores its integer as a float, a Boolean output 1.0.
    CTapProcess other(&engine);
    source->m_int = 16777217;
    source->m_bool = true;
    Build(source->GetOutput(1), other, 22, 0x2000);
    Build(source->GetOutput(2), other, 22, 0x2010);
    EXPECT_EQ(Cell(other, 0x2000, 2), 16777216.0f);
    EXPECT_EQ(Cell(other, 0x2010, 1), 1.0f);
}

TEST_F(ValueTapTest, CellsOutsideTheDataBlockOrItsLanesAreRefused)
{
    CTapProcess small(&engine, 0x1048);
    CConnOut* out = source->GetOutput(0);
    Build(out, small, 30);  // the cell at 0x1040 does not fit a block of 0x1048 bytes
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 0);
    CTapProcess process(&engine);
    out->R2L_InitLane(31, &process, 4);
    out->R2L_InitLane(32, &process, -1);
    out->R2L_InitLane(33, nullptr, 0);
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 0);
}

TEST_F(ValueTapTest, InitDataEntersTheOutputOncePerCallId)
{
    CCompileInstList record;
    CConnOut* out = source->GetOutput(2);
    out->R2L_InitData(40, &record);
    out->R2L_InitData(40, &record);
    EXPECT_EQ(record.m_taps.GetSize(), 1);
    EXPECT_EQ(record.m_taps[0], out);
    out->R2L_InitData(41, &record);
    EXPECT_EQ(record.m_taps.GetSize(), 2);
    // InitData and InitLane share the pass guard.
    CTapProcess process(&engine);
    out->R2L_InitLane(41, &process, 0);
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 0);
    out->R2L_InitLane(41, &process, 1);
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 1);
}

TEST_F(ValueTapTest, TriggerStoresTheNewValueIntoEveryCellUnlessTheEngineClosesOrIsSilenced)
{
    CTapProcess a(&engine), b(&engine);
    CConnOut* out = source->GetOutput(0);
    Build(out, a, 50);
    Build(out, b, 51);
    source->m_float = 3.5f;
    source->m_requests = 0;
    out->SendTrigger(52);
    EXPECT_EQ(source->m_requests, 1);  // read once for all eight cells
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(Cell(a, 0x1040, lane), 3.5f);
        EXPECT_EQ(Cell(b, 0x1040, lane), 3.5f);
    }
    engine.m_closing = true;
    source->m_float = 9.0f;
    out->SendTrigger(53);
    EXPECT_EQ(Cell(a, 0x1040, 0), 3.5f);
    engine.m_closing = false;
    // Nor while a program changes (the silence is a count: nested raises hold it).
    engine.RaiseSilence();
    engine.RaiseSilence();
    engine.LowerSilence();
    out->SendTrigger(55);
    EXPECT_EQ(Cell(a, 0x1040, 0), 3.5f);
    engine.LowerSilence();
    engine.LowerSilence();  // an unmatched lowering stays at 0
    EXPECT_EQ(engine.m_silence.load(), 0);
    out->SendTrigger(56);
    EXPECT_EQ(Cell(b, 0x1040, 3), 9.0f);

    // Outputs without cells read nothing.
    source->m_requests = 0;
    source->GetOutput(1)->SendTrigger(54);
    EXPECT_EQ(source->m_requests, 0);
}

TEST_F(ValueTapTest, AProcessThatGoesRemovesExactlyItsCells)
{
    CTapProcess a(&engine), b(&engine);
    Build(source->GetOutput(0), a, 60);
    Build(source->GetOutput(1), a, 60, 0x1050);
    Build(source->GetOutput(0), b, 61);
    // What the process does on its way out: every output it registered removes its cells.
    for (int k = 0; k < a.m_outputs.GetSize(); ++k)
        static_cast<CConnOut*>(a.m_outputs[k])->RemoveValueTaps(&a);
    a.m_outputs.RemoveAll();
    std::vector<CValueTapCell*> left = source->GetOutput(0)->GetValueTap()->GetCells();
    ASSERT_EQ(left.size(), 4u);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(left[size_t(lane)]->m_pProcess, &b);
        EXPECT_EQ(left[size_t(lane)]->m_lane, lane);
    }
    EXPECT_EQ(source->GetOutput(1)->GetValueTap()->GetCellCount(), 0);
    source->GetOutput(2)->RemoveValueTaps(&a);  // no tap: nothing
}

TEST_F(ValueTapTest, ADeletedOutputLeavesTheProcessesItWroteInto)
{
    CTapProcess process(&engine);
    CValueSource* gone = new CValueSource(&engine, module, symbol.get(), 0, 10);
    Schematic().AddComponent(gone);
    Build(gone->GetOutput(0), process, 70);
    Build(source->GetOutput(0), process, 70, 0x1050);
    ASSERT_EQ(process.m_outputs.GetSize(), 2);
    Schematic().RemoveComponent(gone);
    delete gone;
    ASSERT_EQ(process.m_outputs.GetSize(), 1);
    EXPECT_EQ(process.m_outputs[0], source->GetOutput(0));
}

TEST_F(ValueTapTest, PolySectionsAddCellsDirectly)
{
    CTapProcess process(&engine);
    CConnOut* out = source->GetOutput(0);
    EXPECT_EQ(out->GetValueTapCell(), 0);
    auto* cell = new CValueTapCell(reinterpret_cast<float*>(process.m_pData + 0x40 + 8), &process, 2);
    EXPECT_TRUE(out->AddValueTapCell(cell));  // makes the tap
    process.AddOutput(out);
    // The same lane of the same process started again keeps one cell.
    EXPECT_FALSE(out->AddValueTapCell(new CValueTapCell(cell->m_pCell, &process, 2)));
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 1);
}

TEST_F(ValueTapTest, DumpListsEveryCell)
{
    CConnOut* out = source->GetOutput(0);
    EXPECT_EQ(out->DumpValueTaps(), "");
    CTapProcess process(&engine);
    source->m_float = 1.5f;
    int cursor = 0x1040;
    out->R2L_AllocateOffsets(80, &cursor);
    out->R2L_InitLane(80, &process, 0);
    out->R2L_InitLane(80, &process, 1);
    const int address = int(Addr32(process.m_pData + 0x1040));
    EXPECT_EQ(out->DumpValueTaps(), FormatString("**** Output ****\r\nn=2\r\n*(%d)=1.500000\r\n*(%d)=1.500000\r\n",
                                                 address, address + 4));
    // Read through a link from the input at its other end.
    CRecorder* reader = Add("reader");
    Connect(source, 0, reader, 0);
    EXPECT_EQ(reader->GetInput(0)->DumpSourceTaps(), out->DumpValueTaps());
}

TEST_F(ValueTapTest, TriggersAndProcessChangesOnOtherThreadsKeepTheListWhole)
{
    // One thread triggers while another adds and removes the cells of short-lived processes,
    // as voices start and end on the audio side.
    CConnOut* out = source->GetOutput(0);
    CTapProcess steady(&engine);
    Build(out, steady, 90);
    source->m_float = 2.0f;
    std::atomic<bool> stop{false};
    std::atomic<int> triggers{0};
    std::thread trigger([&] {
        int id = 1000;
        while (!stop) {
            out->SendTrigger(++id);
            ++triggers;
        }
    });
    for (int round = 0; round < 300 || triggers < 300; ++round) {
        CSoundProcess voice(&engine);
        for (int lane = 0; lane < 4; ++lane)
            out->AddValueTapCell(new CValueTapCell(reinterpret_cast<float*>(voice.m_pData + 0x1040 + 4 * lane),
                                                   &voice, lane));
        CEngineLockGuard lock;
        out->RemoveValueTaps(&voice);
    }
    stop = true;
    trigger.join();
    EXPECT_EQ(out->GetValueTap()->GetCellCount(), 4);
    EXPECT_EQ(Cell(steady, 0x1040, 3), 2.0f);
}
