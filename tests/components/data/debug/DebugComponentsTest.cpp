// The debugging aids made by the factory: the value-tap dump of "Debug String", the log of
// "Message Log" in a View link, the modes of "Debug" and "Crash" (whose faults are only
// written to the standard error stream), "Log Data".
#include <gtest/gtest.h>

#include "components/data/debug/DebugComponents.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/ValueTap.h"
#include "platform/Arena.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"

namespace datatest {
namespace {

// Runs each debugging component inside the fixture's engine and schematic. A test makes the
// component, links recorders to its connectors and calls its trigger inputs directly, then
// compares the strings it answers with what the recorders received. Recorders stand at both ends:
// as sources they supply the number a component asks for, as sinks they keep the call ids and log
// entries that reach them. The text checks follow a trigger, because the strings reflect the state
// that trigger left.
class DebugAidsTest : public DataFixture {
protected:
    DebugAidsTest()
        : viewSymbol(MakeSymbol(963, {{CT_VIEW, 0, 1}}, {{CT_VIEW, 4, 1}})),
          triggerSymbol(MakeSymbol(964, {{CT_TRIGGER, 0, 1}}, {{CT_TRIGGER, 4, 1}}))
    {
    }
    // Puts a recorder with the given symbol on the schematic. The symbol is handed over as a raw
    // pointer and stays owned by the fixture's unique_ptr.
    CRecorder* Recorder(const CSymbol* symbol)
    {
        auto* c = new CRecorder(&engine, module, symbol, 0, 0);
        Schematic().AddComponent(c);
        return c;
    }
    std::unique_ptr<CSymbol> viewSymbol;
    std::unique_ptr<CSymbol> triggerSymbol;
};

TEST_F(DebugAidsTest, DebugStringDumpsTheSourcesValueTaps)
{
    auto* debug = Make<CInstDebugString>(TypeId::DebugString);
    CRecorder* sink = Probe();
    Connect(debug, 0, sink, 2);

    // Unlinked: the text is empty and output 0 still fires.
    debug->L2R_TriggerId(engine.NewCallId(), 1);
    EXPECT_EQ(std::string(debug->R2L_GetString(engine.NewCallId(), 0, nullptr)), "");
    ASSERT_EQ(sink->m_log.size(), 1u);

    // Linked to an output with two tap cells (lanes 0 and 1 of a process's block).
    CRecorder* source = Probe();
    Connect(source, 2, debug, 0);
    CTapProcess process(&engine);
    // The two cells are neighbouring floats inside the process's own block, starting 0x40 bytes
    // in, so the taps created below point at memory that lives only as long as process does.
    float* cells = reinterpret_cast<float*>(process.m_pData + 0x40);
    cells[0] = 1.5f;
    cells[1] = -0.25f;
    CConnOut* out = source->GetOutput(2);
    out->AddValueTapCell(new CValueTapCell(cells, &process, 0));
    out->AddValueTapCell(new CValueTapCell(cells + 1, &process, 1));
    process.AddOutput(out);
    debug->L2R_TriggerId(engine.NewCallId(), 0);  // input 0 does nothing
    EXPECT_EQ(sink->m_log.size(), 1u);
    debug->L2R_TriggerId(engine.NewCallId(), 1);
    // The dump prints each cell's address as a signed decimal, so the expected text is built from
    // the 32-bit address at run time. The second cell is at a + 4 because a float takes four
    // bytes.
    const int a = int(Addr32(cells));
    EXPECT_EQ(std::string(debug->R2L_GetString(engine.NewCallId(), 0, nullptr)),
              std::string(FormatString("**** Output ****\r\nn=2\r\n*(%d)=1.500000\r\n*(%d)=-0.250000\r\n", a, a + 4)));
    // One firing came from the unlinked trigger and one from the linked one; the trigger on input
    // 0 added none.
    EXPECT_EQ(sink->m_log.size(), 2u);
}

TEST_F(DebugAidsTest, MessageLogRecordsWhatCrossesTheViewLink)
{
    auto* log = Make<CInstMessageLog>(TypeId::MessageLog);
    CRecorder* up = Recorder(viewSymbol.get());     // feeds the View input
    CRecorder* down = Recorder(viewSymbol.get());   // after the View output
    CRecorder* text = Probe();                      // on the String output
    Connect(up, 0, log, 0);
    Connect(log, 0, down, 0);
    Connect(log, 1, text, 2);

    // A literal id is used instead of a new one because the log prints it: id 7 on input 0 must
    // read "L2R_Trigger(7,0)".
    log->L2R_TriggerId(7, 0);
    EXPECT_EQ(std::string(log->R2L_GetString(engine.NewCallId(), 1, nullptr)), "L2R_Trigger(7,0)\r\n");
    EXPECT_EQ(std::string(log->R2L_GetString(engine.NewCallId(), 0, nullptr)), "");
    ASSERT_EQ(down->m_ids, std::vector<int>({7}));
    ASSERT_EQ(text->m_ids, std::vector<int>({7}));

    // From downstream: logged, not passed up; the String output fires with its id.
    down->GetInput(0)->R2L_Invalidate(9);
    EXPECT_EQ(std::string(log->R2L_GetString(engine.NewCallId(), 1, nullptr)),
              "L2R_Trigger(7,0)\r\nR2L_Invalidate(9,0)\r\n");
    EXPECT_EQ(text->m_ids, std::vector<int>({7, 9}));
    log->R2L_Invalidate(10, 1);  // another output: nothing
    EXPECT_EQ(text->m_ids.size(), 2u);

    log->L2R_TriggerId(12, 1);  // Clear
    EXPECT_EQ(std::string(log->R2L_GetString(engine.NewCallId(), 1, nullptr)), "");
    // Clearing empties the text but still fires the String output with id 12, so a reader there
    // learns of the change. The View output stays at its single id 7.
    EXPECT_EQ(text->m_ids, std::vector<int>({7, 9, 12}));
    EXPECT_EQ(down->m_ids, std::vector<int>({7}));
}

TEST_F(DebugAidsTest, DebugKeepsItsModeNameAndIsListedWhileItLives)
{
    auto* debug = Make<CInstDebug>(TypeId::Debug);
    EXPECT_EQ(engine.m_debugComponents.Find(debug) >= 0, true);
    CRecorder* type = Probe();
    Connect(type, 0, debug, 1);
    const struct {
        float type;
        // The order of the steps matters. Mode 2 follows 1 and still reads "Compile", and mode 7
        // follows 0 and still reads "None": GetMode reports the new number while the name stays as
        // the step before left it.
        const char* name;
    } steps[] = {{1, "Compile"}, {2, "Compile"}, {0, "None"}, {7, "None"}, {1, "Compile"}};
    for (const auto& s : steps) {
        // The recorder's answer has to be set before the trigger on input 1, after which the
        // component must report the new mode.
        type->m_floatAnswer = s.type;
        debug->L2R_TriggerId(engine.NewCallId(), 1);
        EXPECT_EQ(debug->GetMode(), int(s.type));
        EXPECT_EQ(std::string(debug->R2L_GetString(engine.NewCallId(), 1, nullptr)), s.name);
    }
    CRecorder* sinks = Probe();
    Connect(debug, 0, sinks, 2);
    Connect(debug, 1, sinks, 2);
    debug->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(sinks->m_log.size(), 2u);  // output 0, then output 1
    EXPECT_EQ(std::string(debug->R2L_GetString(engine.NewCallId(), 0, nullptr)), "");

    Schematic().RemoveComponent(debug);
    delete debug;
    // Debug was the only entry, so an empty list shows that removing and deleting it left no stale
    // pointer behind.
    EXPECT_EQ(engine.m_debugComponents.GetSize(), 0);
}

TEST_F(DebugAidsTest, CrashNamesItsModeAndNeverFaults)
{
    auto* crash = Make<CInstCrash>(TypeId::Crash);
    CRecorder* type = Probe();
    Connect(type, 0, crash, 0);
    // Here text is the name expected after the trigger on input 0, and written is what the trigger
    // on input 1 must put on standard error. Modes 2, 5 and 9 write nothing; 1, 3 and 4 write
    // "Crash: ", the name and a newline.
    const struct {
        int mode;
        const char* text;
        const char* written;
    } cases[] = {{2, "Illegal Read", ""},
                 {5, "Divide by zero", ""},
                 {9, "Divide by zero", ""},
                 {1, "Illegal Write", "Crash: Illegal Write\n"},
                 {3, "Illegal read in C run time", "Crash: Illegal read in C run time\n"},
                 {4, "Illegal code read - jump to address zero", "Crash: Illegal code read - jump to address zero\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        type->m_floatAnswer = float(c.mode);
        crash->L2R_TriggerId(engine.NewCallId(), 0);
        EXPECT_EQ(std::string(crash->R2L_GetString(engine.NewCallId(), 0, nullptr)), c.text);
        ::testing::internal::CaptureStderr();
        crash->L2R_TriggerId(engine.NewCallId(), 1);
        // Fetching the text also ends the capture, which every round needs because GoogleTest
        // allows only one standard error capture at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written);
    }
}

TEST_F(DebugAidsTest, LogDataFiresOnAnyTrigger)
{
    auto* log = Make<CInstCustom>(TypeId::LogData);
    CRecorder* sink = Probe();
    Connect(log, 0, sink, 2);
    log->L2R_TriggerId(engine.NewCallId(), 0);
    log->L2R_TriggerId(engine.NewCallId(), 1);
    // One firing for each of the two inputs.
    EXPECT_EQ(sink->m_log.size(), 2u);
    EXPECT_EQ(std::string(log->R2L_GetString(engine.NewCallId(), 0, nullptr)), "");
}

}  // namespace
}  // namespace datatest
