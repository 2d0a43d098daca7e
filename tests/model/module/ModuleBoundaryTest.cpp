// Crossing a module's boundary: requests and notifications through the module from outside
// and through the pins from inside, the neutral answers of bad indices, the messages of a pin
// without index, the Ref route of string requests, and building inside (AddLink,
// AddComponentAt).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/EngineLock.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "gui_base/MouseMsg.h"
#include "tests/model/module/ModuleTestSupport.h"

using namespace modeltest;

namespace {

// Logs the notifications and answers the ones that expect an answer.
class CSink : public CRecorder {
public:
    using CRecorder::CRecorder;

    std::vector<std::vector<int>> m_midi;
    bool m_hit = false;
    int m_cursor = -1;
    bool m_running = false;
    int m_dataChanges = 0;
    CInstCustom* m_instCustom = nullptr;

    void L2R_MidiEvent(int id, int status, int channel, int d1, int d2, short i) override
    {
        m_midi.push_back({id, status, channel, d1, d2, i});
    }
    bool L2R_HitTest(int, int, float, float, short) override { return m_hit; }
    int L2R_GetMouseCursor(int, short, float, float) override { return m_cursor; }
    bool L2R_AmIRunning(int, short) override { return m_running; }
    void L2R_DataChange(int, short) override { ++m_dataChanges; }
    CInstCustom* R2L_GetInstCustom(int, short) override { return m_instCustom; }
};

class ModuleBoundaryTest : public ModulePinFixture {
protected:
    float Cell(CSoundProcess& p, int offset, int lane)
    {
        float v;
        std::memcpy(&v, p.m_pData + offset + 4 * lane, 4);
        return v;
    }
};

}  // namespace

TEST_F(ModuleBoundaryTest, BadIndicesGiveNeutralAnswers)
{
    AddIn(TypeId::FloatInPin);
    AddOut(TypeId::FloatOutPin, 0, 0);
    AddOut(TypeId::FloatOutPin, 0, 4);
    ASSERT_EQ(sub->GetOutputCount(), 2);
    ASSERT_EQ(sub->GetInputCount(), 1);
    CSink* inside = Place<CSink>(sub, floatSymbol.get());
    inside->m_cursor = 7;
    inside->m_hit = true;
    inside->m_running = true;
    Wire(sub, sub->GetInputPin(0), 0, inside, 0);

    const int id = engine.NewCallId();
    for (short i : {short(2), short(3), short(-1), short(-32768)}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sub->R2L_GetFloat(id, i), 0.0f);
        EXPECT_EQ(sub->R2L_GetInt(id, i), 0);
        EXPECT_FALSE(sub->R2L_GetBoolean(id, i));
        EXPECT_EQ(sub->R2L_GetString(id, i, nullptr), "");
        EXPECT_EQ(sub->R2L_BusGetString("a", id, i), "");
        EXPECT_EQ(sub->R2L_GetInstCustom(id, i), nullptr);
        EXPECT_EQ(sub->R2L_GetOffset(i), 0);
        float x = 1, y = 2, w = 3, h = 4;
        EXPECT_FALSE(sub->R2L_GetWndArea(id, &x, &y, &w, &h, i));
    }
    for (short i : {short(1), short(5), short(-1)}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sub->L2R_GetMouseCursor(id, i, 0, 0), -1);
        EXPECT_FALSE(sub->L2R_HitTest(0, id, 0, 0, i));
        EXPECT_FALSE(sub->L2R_AmIRunning(id, i));
        EXPECT_EQ(sub->L2R_GetRule(id, i), nullptr);
    }
    // Input 0 exists: the same questions reach the inside.
    EXPECT_EQ(sub->L2R_GetMouseCursor(id, 0, 0, 0), 7);
    EXPECT_TRUE(sub->L2R_HitTest(0, id, 0, 0, 0));
    EXPECT_TRUE(sub->L2R_AmIRunning(id, 0));
    // An output pin whose input has no links answers what an input without links reads.
    EXPECT_EQ(sub->R2L_GetFloat(id, 0), 0.0f);
    EXPECT_EQ(sub->R2L_GetString(id, 1, nullptr), "");
}

TEST_F(ModuleBoundaryTest, ValuesCrossBothWaysWithTheReadingRulesOfSeveralLinks)
{
    CInstAllIn* in = AddIn(TypeId::FloatInPin);
    CInstAllOut* out = AddOut(TypeId::FloatOutPin);
    CValueSource* a = Place<CValueSource>(top, floatSymbol.get());
    CValueSource* b = Place<CValueSource>(top, floatSymbol.get());
    a->m_float = 1.5f;
    b->m_float = 2.25f;
    Wire(top, a, 0, sub, 0);
    Wire(top, b, 0, sub, 0);
    CInstAllIn* text = AddIn(TypeId::StringInPin, 0, 4);  // String In, input 1
    CValueSource* c = Place<CValueSource>(top, stringSymbol.get());
    CValueSource* d = Place<CValueSource>(top, stringSymbol.get());
    c->m_string = "ab";
    d->m_string = "cd";
    Wire(top, c, 0, sub, 1);
    Wire(top, d, 0, sub, 1);

    // Outside in: an inside component reads the pin, which reads the module's input.
    CRecorder* reader = Place<CRecorder>(sub, floatSymbol.get());
    Wire(sub, in, 0, reader, 0);
    const int id = engine.NewCallId();
    EXPECT_EQ(reader->GetInput(0)->GetFloat(id), 3.75f);
    EXPECT_EQ(in->R2L_GetFloat(engine.NewCallId(), 0), 3.75f);
    EXPECT_EQ(in->R2L_GetInt(engine.NewCallId(), 0), 3);
    EXPECT_EQ(text->R2L_GetString(engine.NewCallId(), 0, nullptr), "abcd");

    // Inside out: an outside component reads the module's output, answered by the pin's input.
    CValueSource* inner = Place<CValueSource>(sub, floatSymbol.get());
    inner->m_float = -0.5f;
    Wire(sub, inner, 0, out, 0);
    CRecorder* outside = Place<CRecorder>(top, floatSymbol.get());
    Wire(top, sub, 0, outside, 1);
    EXPECT_EQ(outside->GetInput(1)->GetFloat(engine.NewCallId()), -0.5f);
    EXPECT_TRUE(sub->R2L_GetBoolean(engine.NewCallId(), 0));
    CInstAllOut* textOut = AddOut(TypeId::StringOutPin, 0, 4);  // String Out, output 1
    CValueSource* word = Place<CValueSource>(sub, stringSymbol.get());
    word->m_string = "x";
    Wire(sub, word, 0, textOut, 0);
    Wire(sub, word, 0, textOut, 0);
    EXPECT_EQ(sub->R2L_GetString(engine.NewCallId(), 1, nullptr), "xx");

    // Both ways at once: a value goes in, through the inside and out again.
    Wire(sub, in, 0, out, 0);
    EXPECT_EQ(outside->GetInput(1)->GetFloat(engine.NewCallId()), 3.75f - 0.5f);
}

TEST_F(ModuleBoundaryTest, TriggersCrossAndRefreshTheValueCellsOnBothSides)
{
    CInstAllIn* in = AddIn(TypeId::FloatInPin);
    CInstAllOut* out = AddOut(TypeId::FloatOutPin);
    CValueSource* source = Place<CValueSource>(top, floatSymbol.get());
    source->m_float = 0.25f;
    Wire(top, source, 0, sub, 0);
    CRecorder* inside = Place<CRecorder>(sub, floatSymbol.get());
    Wire(sub, in, 0, inside, 1);
    Wire(sub, in, 0, out, 0);
    CRecorder* outside = Place<CRecorder>(top, floatSymbol.get());
    Wire(top, sub, 0, outside, 0);

    // Stream code reads the pin's output and the module's output through value cells.
    CTapProcess process(&engine);
    int cursor = 0x1040;
    const int build = engine.NewCallId();
    {
        CEngineLockGuard lock;  // as the code build holds it
        in->GetOutput(0)->R2L_AllocateOffsets(build, &cursor);
        sub->GetOutput(0)->R2L_AllocateOffsets(build, &cursor);
        for (int lane = 0; lane < 4; ++lane) {
            in->GetOutput(0)->R2L_InitLane(build, &process, lane);
            sub->GetOutput(0)->R2L_InitLane(build, &process, lane);
        }
    }
    EXPECT_EQ(Cell(process, 0x1040, 2), 0.25f);
    EXPECT_EQ(Cell(process, 0x1050, 2), 0.25f);

    source->m_float = 0.75f;
    const int id = engine.NewCallId();
    source->GetOutput(0)->SendTrigger(id);
    EXPECT_EQ(inside->m_log, std::vector<std::string>({"trigger 1"}));
    EXPECT_EQ(outside->m_log, std::vector<std::string>({"trigger 0"}));
    EXPECT_EQ(inside->m_ids, std::vector<int>({id}));
    EXPECT_EQ(outside->m_ids, std::vector<int>({id}));
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(Cell(process, 0x1040, lane), 0.75f);
        EXPECT_EQ(Cell(process, 0x1050, lane), 0.75f);
    }
}

TEST_F(ModuleBoundaryTest, NotificationsGoOnInsideAndOutside)
{
    CInstAllIn* in = AddIn(TypeId::MidiInPin);   // MIDI In
    CInstAllOut* out = AddOut(TypeId::MidiOutPin);  // MIDI Out
    CSink* inside = Place<CSink>(sub, floatSymbol.get());
    CSink* outside = Place<CSink>(top, floatSymbol.get());
    Wire(sub, in, 0, inside, 1);
    Wire(sub, in, 0, out, 0);
    Wire(top, sub, 0, outside, 0);

    sub->L2R_MidiEvent(41, 0x90, 2, 60, 100, 0);
    EXPECT_EQ(inside->m_midi, std::vector<std::vector<int>>({{41, 0x90, 2, 60, 100, 1}}));
    EXPECT_EQ(outside->m_midi, std::vector<std::vector<int>>({{41, 0x90, 2, 60, 100, 0}}));

    CMouseMsg msg;
    msg.m_kind = kMouseMove;
    sub->L2R_MouseEvent(42, &msg, 0);
    EXPECT_EQ(inside->m_log.back(), "mouse 1");
    EXPECT_EQ(outside->m_log.back(), "mouse 0");

    outside->m_cursor = 3;
    EXPECT_EQ(out->L2R_GetMouseCursor(43, 0, 1.0f, 1.0f), 3);
    outside->m_running = true;
    EXPECT_TRUE(sub->L2R_AmIRunning(44, 0));  // in, then out again to the outside sink

    // Data changes pass neither into nor out of a module.
    sub->L2R_DataChange(1, 0);
    out->L2R_DataChange(1, 0);
    EXPECT_EQ(inside->m_dataChanges, 0);
    EXPECT_EQ(outside->m_dataChanges, 0);
}

TEST_F(ModuleBoundaryTest, CodeBuildRequestsReachTheSourcesOnTheOtherSide)
{
    CEngineLockGuard build;  // the test asks what the code build asks, under its lock
    CInstAllOut* out = AddOut(TypeId::MonoOutPin);  // Mono Out
    CInstAllIn* in = AddIn(TypeId::MonoInPin);     // Mono In
    CStreamSource* inner = Place<CStreamSource>(sub, streamSymbol.get());
    Wire(sub, inner, 0, out, 0);
    CStreamSource* outer = Place<CStreamSource>(top, streamSymbol.get());
    Wire(top, outer, 0, sub, 0);

    int cursor = 0x1040;
    sub->R2L_AllocateOffsets(5, &cursor, 0);
    EXPECT_EQ(cursor, 0x1050);
    EXPECT_EQ(sub->R2L_GetOffset(0), 0x1040);
    sub->R2L_Compile(5, nullptr, 1, nullptr, &cursor, 0);
    sub->R2L_InitLane(5, nullptr, 3, 0);
    EXPECT_EQ(inner->m_log, std::vector<std::string>({"alloc", "compile 5 1", "lane 5 3"}));

    // From inside, through the input pin to the outside source.
    in->R2L_AllocateOffsets(6, &cursor, 0);
    EXPECT_EQ(in->R2L_GetOffset(0), 0x1050);
    in->R2L_BusAllocateOffsets("gain", 6, &cursor, 0);
    EXPECT_EQ(in->R2L_BusGetOffset("gain", 0), 0x1060);
    EXPECT_EQ(outer->m_log, std::vector<std::string>({"alloc"}));
    EXPECT_EQ(outer->m_busNames, std::vector<std::string>({"gain"}));
}

TEST_F(ModuleBoundaryTest, APinWithoutIndexShowsWhereItFailed)
{
    auto* in = new CInstAllIn(&engine, sub, GetSymbol(TypeId::ModuleInPin), 0, 0);
    auto* out = new CInstAllOut(&engine, sub, GetSymbol(TypeId::ModuleOutPin), 0, 0);
    sub->GetSchematic()->AddComponent(in);
    sub->GetSchematic()->AddComponent(out);
    CSink* outside = Place<CSink>(top, floatSymbol.get());
    AddOut(TypeId::FloatOutPin);  // the module has an output connector 0, which the pin without index never reaches
    Wire(top, sub, 0, outside, 0);

    CMessageRecorder messages;
    EXPECT_EQ(in->R2L_GetFloat(1, 0), 0.0f);
    int pos = 0;
    EXPECT_EQ(in->R2L_Compile(2, nullptr, 1, nullptr, &pos, 0), 0);
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_FALSE(in->R2L_GetWndArea(3, &x, &y, &w, &h, 0));
    in->R2L_SetInOutType(4, CT_MONO, 0);
    out->L2R_TriggerId(5, 0);
    EXPECT_EQ(out->L2R_GetMouseCursor(6, 0, 0, 0), -1);
    EXPECT_FALSE(out->L2R_HitTest(0, 7, 0, 0, 0));
    out->R2L_SetInOutType(8, CT_MONO, 0);  // no message of its own
    EXPECT_EQ(messages.Texts(),
              std::vector<CString>({"CInstAllIn::R2L_GetFloat> m_inIndex==-1", "CInstAllIn::R2L_Compile> m_inIndex==-1",
                                    "CInstAllIn::R2L_GetWndArea> m_inIndex==-1",
                                    "CInstAllIn::R2L_SetInOutType> m_inIndex==-1",
                                    "CInstAllOut::L2R_TriggerId> m_outIndex==-1",
                                    "CInstAllOut::L2R_GetMouseCursor> m_outIndex==-1",
                                    "CInstAllOut::L2R_HitTest> m_outIndex==-1"}));
    EXPECT_TRUE(outside->m_log.empty());
}

TEST_F(ModuleBoundaryTest, AStringAskedThroughARefReadsTheRefsInput)
{
    CInstAllIn* first = AddIn(TypeId::StringInPin, 0, 0);  // String In, index 0
    CInstAllIn* second = AddIn(TypeId::StringInPin, 0, 4); // index 1
    CValueSource* direct = Place<CValueSource>(top, stringSymbol.get());
    direct->m_string = "module";
    Wire(top, direct, 0, sub, 1);

    // A Ref: input 0 carries what it refers to, inputs 1 onwards stand for the module's inputs.
    auto refSymbol = MakeSymbol(kRefSymbolId, {{CT_POINTER, 0, 1}, {CT_STRING, 0, 3}, {CT_STRING, 0, 5}}, {});
    CRecorder* ref = Place<CRecorder>(top, refSymbol.get());
    CSink* pointer = Place<CSink>(top, floatSymbol.get());
    Wire(top, pointer, 0, ref, 0);
    CValueSource* viaRef = Place<CValueSource>(top, stringSymbol.get());
    viaRef->m_string = "ref";
    Wire(top, viaRef, 0, ref, 2);

    pointer->m_instCustom = sub;
    EXPECT_EQ(second->R2L_GetString(10, 0, ref), "ref");
    EXPECT_EQ(first->R2L_GetString(11, 0, ref), "");  // the Ref's input 1 has no links
    EXPECT_EQ(viaRef->m_lastContext, nullptr);        // the Ref's links are asked without context
    // A Ref that refers to another component: the module's input answers.
    pointer->m_instCustom = top;
    EXPECT_EQ(second->R2L_GetString(12, 0, ref), "module");
    EXPECT_EQ(second->R2L_GetString(13, 0, nullptr), "module");
}

TEST_F(ModuleBoundaryTest, AddLinkJoinsInRangeConnectorsOnly)
{
    CRecorder* a = Place<CRecorder>(sub, floatSymbol.get());
    CRecorder* b = Place<CRecorder>(sub, floatSymbol.get());
    CLink* link = sub->AddLink(a, b, 0, 1);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetStart(), a->GetOutput(0));
    EXPECT_EQ(link->GetEnd(), b->GetInput(1));
    EXPECT_EQ(sub->GetSchematic()->GetLinkCount(), 1);
    EXPECT_TRUE(b->m_log.empty());  // nobody is told
    struct Case {
        int out;
        int in;
    };
    for (Case c : {Case{1, 0}, Case{0, 2}, Case{-1, 0}, Case{0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.out << " " << c.in);
        EXPECT_EQ(sub->AddLink(a, b, c.out, c.in), nullptr);
    }
    EXPECT_EQ(sub->GetSchematic()->GetLinkCount(), 1);
    EXPECT_EQ(sub->AddLink(nullptr, b, 0, 0), nullptr);
}

TEST_F(ModuleBoundaryTest, AddComponentAtRoundsThePixelPositionToGridSquares)
{
    CInstCustom* pin = sub->AddComponentAt(3, 20, 35, 10.0f);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->GetGridX(), 2);
    EXPECT_EQ(pin->GetGridY(), 4);  // 3.5 rounds up
    EXPECT_EQ(sub->GetSchematic()->GetComponent(0), pin);
    EXPECT_EQ(sub->GetInputCount(), 1);  // a pin brings its connector
    CInstCustom* module = sub->AddComponentAt(1, 14, 0, 10.0f);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetGridX(), 1);
    struct Case {
        int type;
        int x;
        int y;
        float zoom;
    };
    for (Case c : {Case{3, -1, 0, 10.0f}, Case{3, 0, -1, 10.0f}, Case{3, 5, 5, 0.0f}, Case{3, 5, 5, -2.0f},
                   Case{3, 5, 5, std::nanf("")}, Case{14, 5, 5, 10.0f}, Case{0, 5, 5, 10.0f}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(sub->AddComponentAt(c.type, c.x, c.y, c.zoom), nullptr);
    }
    EXPECT_EQ(sub->GetSchematic()->GetComponentCount(), 2);
    EXPECT_EQ(sub->GetInputCount(), 1);
}
