// The Selector through real links: which input the index selects, what each family of routed
// operations reaches, which messages pass and which end at the Selector, which triggers pass
// and the one a change of selection sends, how the input list grows and brings back the very
// connectors undo re-attaches to, how it adopts a type (the index input's link included), and
// its record against Python's struct encoder, with the second type id 444.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "engine/EngineLock.h"
#include "platform/Exceptions.h"
#include "platform/Threads.h"
#include "tests/components/data/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace routingtest;

// Adds probes answering a value through their Float pin, linked into a data input.
class SelectorFixture : public RoutingFixture {
protected:
    CRecorder* Data(CInstSelector* sel, int k, float value)
    {
        CRecorder* p = Probe();
        p->m_floatAnswer = value;
        Wire(p, kFloatPin, sel, k);
        return p;
    }
};

using SelectorRouteTest = SelectorFixture;

TEST_F(SelectorRouteTest, ANewSelectorSelectsTheSpareAndTheIndexIsClamped)
{
    CInstSelector* fresh = Sel();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetInputCount(), 2);
    EXPECT_EQ(fresh->GetOutputCount(), 1);
    EXPECT_EQ(fresh->GetSelectedIndex(), -2);
    EXPECT_EQ(fresh->R2L_GetFloat(NewRequestId(), 0), 0.0f);
    EXPECT_EQ(fresh->GetSelectedIndex(), 0);  // input 1, the spare
    EXPECT_EQ(fresh->GetName(), "Selector");
    EXPECT_EQ(fresh->GetDescription().Left(39), "Selects the value at a particular input");

    CInstSelector* sel = Sel(40, 10);
    Data(sel, 1, 10.0f);
    Data(sel, 2, 20.0f);
    Data(sel, 3, 30.0f);
    ASSERT_EQ(sel->GetInputCount(), 5);  // index, three routed, the spare at 4
    EXPECT_EQ(sel->GetInput(4)->GetLinkCount(), 0);
    CRecorder* index = SelectorIndex(sel, 0);
    const struct {
        float value;
        int selectedInput;
    } cases[] = {{7, 3}, {-1, 1}, {2.9f, 3}, {1, 2}, {0, 1}, {1.99f, 2}, {-0.5f, 1}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        index->m_floatAnswer = c.value;
        EXPECT_EQ(sel->R2L_GetFloat(NewRequestId(), 0), 10.0f * float(c.selectedInput));
        EXPECT_EQ(sel->GetSelectedIndex() + 1, c.selectedInput);
    }
}

TEST_F(SelectorRouteTest, EveryValueRequestReachesTheSelectedInputOnly)
{
    CInstSelector* sel = Sel();
    std::vector<CAnswerAll*> sources = FeedSelector(sel, 2);
    CRecorder* index = SelectorIndex(sel, 1);  // input 2
    float x = 0, y = 0, w = 0, h = 0;
    // Each request asked at the output; the answer must come from a source, never neutral.
    const std::pair<const char*, std::function<bool(int callId)>> requests[] = {
        {"Float", [&](int id) { return sel->R2L_GetFloat(id, 0) == 2.5f; }},
        {"Int", [&](int id) { return sel->R2L_GetInt(id, 0) != 0; }},
        {"Boolean", [&](int id) { return sel->R2L_GetBoolean(id, 0); }},
        {"String", [&](int id) { return sel->R2L_GetString(id, 0, nullptr) == "text"; }},
        {"FloatArray", [&](int id) { return sel->R2L_GetFloatArray(id, 0) != nullptr; }},
        {"Area", [&](int id) { return sel->R2L_GetArea(id, 0) != nullptr; }},
        {"Color", [&](int id) { return sel->R2L_GetColor(id, 0) != nullptr; }},
        {"Pen", [&](int id) { return sel->R2L_GetPen(id, 8.0f, 0) != nullptr; }},
        {"PointArray", [&](int id) { return sel->R2L_GetPointArray(id, 0) != nullptr; }},
        {"Font", [&](int id) { return sel->R2L_GetFont(id, 8.0f, 0) != nullptr; }},
        {"ZVBitmap", [&](int id) { return sel->R2L_GetZVBitmap(id, 0) != nullptr; }},
        {"StringFormat", [&](int id) { return sel->R2L_GetStringFormat(id, 0) != nullptr; }},
        {"Graph", [&](int id) { return sel->R2L_GetGraph(id, 0) != nullptr; }},
        {"BitmapArray", [&](int id) { return sel->R2L_GetBitmapArray(id, 0) != nullptr; }},
        {"Bitmap", [&](int id) { return sel->R2L_GetBitmap(id, 0) != nullptr; }},
        {"StringArray", [&](int id) { return sel->R2L_GetStringArray(id, 0) != nullptr; }},
        {"IntArray", [&](int id) { return sel->R2L_GetIntArray(id, 0) != nullptr; }},
        {"Mem", [&](int id) { return sel->R2L_GetMem(id, 0) != nullptr; }},
        {"MemArray", [&](int id) { return sel->R2L_GetMemArray(id, 0) != nullptr; }},
        {"ColourMatrix", [&](int id) { return sel->R2L_GetColourMatrix(id, 0) != nullptr; }},
        {"ViewArea", [&](int id) { return sel->R2L_GetViewArea(id, 0) != nullptr; }},
        {"WndArea", [&](int id) { return sel->R2L_GetWndArea(id, &x, &y, &w, &h, 0) && x == 42.0f; }},
        {"BusFloat", [&](int id) { return sel->R2L_BusGetFloat("e", id, 0) == 3.5f; }},
        {"BusInt", [&](int id) { return sel->R2L_BusGetInt("e", id, 0) != 0; }},
        {"BusString", [&](int id) { return sel->R2L_BusGetString("e", id, 0) == "bus e"; }},
        {"BusArea", [&](int id) { return sel->R2L_BusGetArea("e", id, 0) != nullptr; }},
        {"BusColor", [&](int id) { return sel->R2L_BusGetColor("e", id, 0) != nullptr; }},
        {"BusPen", [&](int id) { return sel->R2L_BusGetPen("e", id, 8.0f, 0) != nullptr; }},
        {"BusFloatArray", [&](int id) { return sel->R2L_BusGetFloatArray("e", id, 0) != nullptr; }},
        {"BusStringArray", [&](int id) { return sel->R2L_BusGetStringArray("e", id, 0) != nullptr; }},
        {"BusColourMatrix", [&](int id) { return sel->R2L_BusGetColourMatrix("e", id, 0) != nullptr; }},
    };
    for (int selected : {1, 0}) {
        index->m_floatAnswer = float(selected);
        for (const auto& [name, ask] : requests) {
            SCOPED_TRACE(testing::Message() << name << " selecting input " << selected + 1);
            const int before[2] = {sources[0]->m_requests, sources[1]->m_requests};
            EXPECT_TRUE(ask(NewRequestId()));
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(sources[size_t(s)]->m_requests, before[s] + (s == selected ? 1 : 0)) << "source " << s;
        }
    }
}

TEST_F(SelectorRouteTest, CaptureAndPresetGoToTheSelectedInputAndRedrawRequestsStop)
{
    CInstSelector* sel = Sel();
    std::vector<CAnswerAll*> sources = FeedSelector(sel, 2);
    SelectorIndex(sel, 1);
    auto logs = [&] {
        std::vector<std::vector<std::string>> all;
        for (CAnswerAll* s : sources) {
            all.push_back(s->m_log);
            s->m_log.clear();
        }
        return all;
    };
    using Logs = std::vector<std::vector<std::string>>;
    sel->R2L_SetCapture(70, nullptr, 0);
    EXPECT_EQ(logs(), (Logs{{}, {"capture 70"}}));
    sel->R2L_ReleaseCapture(71, 0);
    EXPECT_EQ(logs(), (Logs{{}, {"release 71"}}));
    sel->R2L_Invalidate(72, 0);
    sel->R2L_InvalidateRegion(73, nullptr, 0);
    EXPECT_EQ(logs(), (Logs{{}, {}}));
    // A preset change carries no call id of its own: the index is read with a new one.
    sel->R2L_PresetChange(74, nullptr, 0);
    Logs preset = logs();
    ASSERT_EQ(preset[1].size(), 1u);
    EXPECT_TRUE(preset[0].empty());
    EXPECT_NE(preset[1][0], "preset 74");
    EXPECT_EQ(preset[1][0].rfind("preset ", 0), 0u);

    // The bus forms of the code build, whatever the type (Float here, from the index source):
    // allocation, lanes and voice data to every data input (the spare has no links and passes
    // nothing on), compile and offset to the selected one.
    EXPECT_EQ(sel->GetAdoptedType(), CT_FLOAT);
    CEngineLockGuard lock;  // as the code build asks, under the engine lock
    int cursor = 0x100;
    sel->R2L_BusAllocateOffsets("b", 80, &cursor, 0);
    EXPECT_EQ(logs(), (Logs{{"busalloc b 80"}, {"busalloc b 80"}}));
    EXPECT_EQ(cursor, 0x120);
    sel->R2L_BusInitLane("b", 81, nullptr, 2, 0);
    EXPECT_EQ(logs(), (Logs{{"buslane b 81"}, {"buslane b 81"}}));
    sel->R2L_InitSound("b", 82, nullptr, 0);
    EXPECT_EQ(logs(), (Logs{{"initsound b 82"}, {"initsound b 82"}}));
    BYTE block[16];
    BYTE buffer[16];
    int pos = 0;
    EXPECT_EQ(sel->R2L_BusCompile("b", 83, block, 1, buffer, &pos, 0), 5);
    EXPECT_EQ(logs(), (Logs{{}, {"buscompile b 83"}}));
    const int requests = sources[1]->m_requests;
    EXPECT_EQ(sel->R2L_BusGetOffset("b", 0), 0x2040);
    EXPECT_EQ(sources[1]->m_requests, requests + 1);
}

TEST_F(SelectorRouteTest, DrawingPassesFromTheSelectedInputButMouseMessagesEndThere)
{
    CInstSelector* sel = Sel();
    Wire(MessageSink(), 0, sel, 1);  // two data inputs, so that one is not selected
    Wire(MessageSink(), 0, sel, 2);
    CMessageSink* sink = MessageSink();
    Wire(sel, 0, sink, 0);
    CRecorder* index = SelectorIndex(sel, 1);  // input 2
    CPtrArray list;
    CMouseMsg mouse;
    struct Case {
        const char* name;
        std::function<void(int callId, short i)> send;
        const char* logged;
        int passes;  // 0 never, 1 from the selected input, 2 from any data input
    };
    const Case cases[] = {
        {"Draw", [&](int id, short i) { sel->L2R_Draw(id, nullptr, 0, 0, 8, i, nullptr, nullptr); }, "draw", 1},
        {"MidiEvent", [&](int id, short i) { sel->L2R_MidiEvent(id, 0x90, 1, 60, 100, i); }, "midi", 1},
        {"AmIRunning", [&](int id, short i) { sel->L2R_AmIRunning(id, i); }, "running", 1},
        {"BusTriggerId", [&](int id, short i) { sel->L2R_BusTriggerId("b", id, i); }, "bustrigger b", 2},
        {"BusGetCompileInsts", [&](int id, short i) { sel->L2R_BusGetCompileInsts("b", id, &list, i); },
         "buscompileinsts b", 2},
        {"MouseEvent", [&](int id, short i) { sel->L2R_MouseEvent(id, &mouse, i); }, "mouse", 0},
        {"HitTest", [&](int id, short i) { EXPECT_FALSE(sel->L2R_HitTest(0, id, 1, 1, i)); }, "hit", 0},
        {"GuiInsts", [&](int id, short i) { sel->L2R_GetGuiInsts(id, &list, i); }, "gui", 0},
        {"WirelessOuts", [&](int id, short i) { sel->L2R_GetWirelessOuts(id, &list, i); }, "wireless", 0},
        {"ViewAreaChanged", [&](int id, short i) { sel->L2R_ViewAreaChanged(id, i); }, "viewarea", 0},
    };
    for (const Case& c : cases) {
        for (int selected : {1, 0}) {
            index->m_floatAnswer = float(selected);
            for (short i : {1, 2}) {
                SCOPED_TRACE(testing::Message() << c.name << " selecting " << selected + 1 << " at input " << i);
                sink->m_log.clear();
                const int id = NewRequestId();
                c.send(id, i);
                const bool passes = c.passes == 2 || (c.passes == 1 && i == selected + 1);
                EXPECT_EQ(sink->m_log, passes ? std::vector<std::string>{std::string(c.logged) + " " + std::to_string(id)}
                                              : std::vector<std::string>{});
            }
        }
    }
    // The running question answers false from an input that is not selected.
    index->m_floatAnswer = 0;
    EXPECT_TRUE(sel->L2R_AmIRunning(NewRequestId(), 1));
    EXPECT_FALSE(sel->L2R_AmIRunning(NewRequestId(), 2));
}

TEST_F(SelectorRouteTest, OnlyTheSelectedInputsTriggersPassAndAChangeSendsOneNewTrigger)
{
    MarkGuiThread();  // this test's thread paints, as the GUI thread does
    CPaintLog window;
    engine.m_pSchematicWnd = &window;
    CInstSelector* sel = Sel();
    std::vector<CRecorder*> data = {Data(sel, 1, 1), Data(sel, 2, 2), Data(sel, 3, 3)};
    CMessageSink* sink = MessageSink();
    Wire(sel, 0, sink, 0);
    CRecorder* index = SelectorIndex(sel, 1);  // input 2
    sel->ReadIndex(NewRequestId());
    sink->m_log.clear();
    window.painted.clear();  // linking the index changed the selection

    EXPECT_TRUE(Fire(data[0]) > 0);
    EXPECT_TRUE(Fire(data[2]) > 0);
    EXPECT_TRUE(sink->m_log.empty());
    int id = Fire(data[1]);
    EXPECT_EQ(sink->m_log, std::vector<std::string>{"trigger " + std::to_string(id)});
    sink->m_log.clear();
    EXPECT_TRUE(window.painted.empty());

    // The same index again sends nothing.
    Fire(index);
    EXPECT_TRUE(sink->m_log.empty());

    // A change: one trigger with a new id, not the index trigger's; the route is redrawn.
    index->m_floatAnswer = 2;
    id = Fire(index);
    ASSERT_EQ(sink->m_log.size(), 1u);
    EXPECT_EQ(sink->m_log[0].rfind("trigger ", 0), 0u);
    EXPECT_NE(sink->m_log[0], "trigger " + std::to_string(id));
    EXPECT_EQ(window.painted, std::vector<CInstCustom*>{sel});
    sink->m_log.clear();
    id = Fire(data[2]);
    EXPECT_EQ(sink->m_log, std::vector<std::string>{"trigger " + std::to_string(id)});
    engine.m_pSchematicWnd = nullptr;
}

TEST_F(SelectorRouteTest, InputsGrowShrinkAndComeBackAsTheSameObjects)
{
    CInstSelector* sel = Sel();
    std::vector<CLink*> links;
    for (int k = 1; k <= 4; ++k) {
        links.push_back(Wire(Probe(), kFloatPin, sel, k));
        ASSERT_EQ(sel->GetInputCount(), k + 2) << "linking the spare makes a new one";
    }
    std::vector<CConnIn*> original;
    for (int k = 0; k < 6; ++k) {
        original.push_back(sel->GetInput(k));
        EXPECT_EQ(original.back()->GetIndex(), k);
        EXPECT_EQ(original.back()->GetOffsetX(), 0);
        EXPECT_EQ(original.back()->GetOffsetY(), 2 * k + 3);
    }
    for (int k = 3; k >= 0; --k) {
        Detach(links[size_t(k)]);
        EXPECT_EQ(sel->GetInputCount(), k + 2);
        EXPECT_EQ(sel->GetInput(sel->GetInputCount() - 1)->GetTypeId(), CT_TEMPLATE);
    }
    EXPECT_EQ(sel->PooledInputs(), 4);
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(links[size_t(k)]->Reattach());
    ASSERT_EQ(sel->GetInputCount(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(sel->GetInput(k), original[size_t(k)]) << k;

    // At most 127 connectors, the index input included: the last at row 255.
    CInstSelector* full = Sel(60, 10);
    CRecorder* probe = Probe();
    for (int k = 1; k < CInstSelector::kMaxInputs; ++k)
        ASSERT_NE(Wire(probe, kFloatPin, full, k), nullptr) << k;
    EXPECT_EQ(full->GetInputCount(), 127);
    EXPECT_EQ(full->GetInput(126)->GetOffsetY(), 255);
    EXPECT_EQ(full->GetInputForNewLink(127), nullptr);
    EXPECT_EQ(full->GetInputCount(), 127);
}

TEST_F(SelectorRouteTest, TheChangedInputsSourceTypesAnUntypedSelector)
{
    // An Int link at the index input types it Int: data inputs and output, the spare Template.
    // (Its output is linked to an untyped input, so the Selector is not bare: a bare one, with
    // nothing at its only data input or its output, forgets its type at once.)
    CInstSelector* byIndex = Sel();
    Wire(byIndex, 0, MessageSink(), 0);
    EXPECT_EQ(byIndex->GetAdoptedType(), CT_TEMPLATE);
    Wire(Probe(), 1, byIndex, 0);  // the probe's Int pin
    EXPECT_EQ(byIndex->GetAdoptedType(), CT_INT);
    EXPECT_EQ(byIndex->GetOutput(0)->GetTypeId(), CT_INT);
    EXPECT_EQ(byIndex->GetInput(1)->GetTypeId(), CT_TEMPLATE);  // still the spare
    Wire(Probe(), kFloatPin, byIndex, 1);
    EXPECT_EQ(byIndex->GetInput(1)->GetTypeId(), CT_INT);
    EXPECT_EQ(byIndex->GetInput(2)->GetTypeId(), CT_TEMPLATE);

    // A String link at a data input first types it String; a later Int at the index does not.
    CInstSelector* byData = Sel(40, 10);
    CLink* data = Wire(Probe(), kStringPin, byData, 1);
    EXPECT_EQ(byData->GetAdoptedType(), CT_STRING);
    EXPECT_EQ(byData->GetInput(1)->GetTypeId(), CT_STRING);
    EXPECT_EQ(byData->GetOutput(0)->GetTypeId(), CT_STRING);
    CLink* index = Wire(Probe(), 1, byData, 0);
    EXPECT_EQ(byData->GetAdoptedType(), CT_STRING);
    EXPECT_EQ(byData->GetInput(0)->GetTypeId(), CT_INT);
    // Bare again (only the spare, nothing at it or the output): back to Template.
    Detach(index);
    Detach(data);
    EXPECT_EQ(byData->GetInputCount(), 2);
    EXPECT_EQ(byData->GetAdoptedType(), CT_TEMPLATE);
    EXPECT_EQ(byData->GetOutput(0)->GetTypeId(), CT_TEMPLATE);

    // The output linked to a typed input types it too.
    CInstSelector* byOutput = Sel(60, 10);
    Wire(byOutput, 0, Typed(), 1);  // a String input
    EXPECT_EQ(byOutput->GetAdoptedType(), CT_STRING);
    EXPECT_EQ(byOutput->GetInput(1)->GetTypeId(), CT_TEMPLATE);  // the spare

    // R2L_SetInOutType acts once per call id: every data input but the spare, and the output.
    byData->R2L_SetInOutType(9000000, CT_MONO, 0);
    Wire(Probe(), kFloatPin, byData, 1);
    byData->R2L_SetInOutType(9000001, CT_POLY, 0);
    EXPECT_EQ(byData->GetAdoptedType(), CT_POLY);
    EXPECT_EQ(byData->GetInput(1)->GetTypeId(), CT_POLY);
    EXPECT_EQ(byData->GetInput(2)->GetTypeId(), CT_TEMPLATE);
    byData->R2L_SetInOutType(9000001, CT_MONO, 0);
    EXPECT_EQ(byData->GetAdoptedType(), CT_POLY);
}

// ----- record -----

namespace {

// The records as an independent encoder writes them: s32 routed inputs, s32 type, then tail
// bytes of whatever follows in the document; encoded in one run.
std::vector<BYTE> SelectorRecord(unsigned count, int type, int tail)
{
    static const std::vector<std::tuple<unsigned, int, int>> kRecords = {
        {2, CT_FLOAT, 0},     {2, CT_FLOAT, 20},  {125, CT_STRING, 200}, {126, CT_FLOAT, 500},
        {127, CT_FLOAT, 500}, {0x7FFFFFFF, CT_FLOAT, 500}, {0xFFFFFFFF, CT_FLOAT, 500}, {50, CT_FLOAT, 49},
        {1, 0, 20}};
    static std::vector<std::vector<BYTE>> encoded;
    if (encoded.empty()) {
        std::string arguments;
        for (const auto& [c, t, n] : kRecords)
            arguments += std::to_string(c) + "," + std::to_string(t) + "," + std::to_string(n) + " ";
        encoded = FromHexLines(zvtest::RunPython(R"(
import struct, sys
for record in sys.argv[1].split():
    count, kind, tail = (int(x) for x in record.split(','))
    print((struct.pack('<Ii', count, kind) + bytes(tail)).hex())
)",
                                                 {arguments}),
                               true);
    }
    for (size_t k = 0; k < kRecords.size() && k < encoded.size(); ++k) {
        if (kRecords[k] == std::make_tuple(count, type, tail))
            return encoded[k];
    }
    ADD_FAILURE() << "no record encoded for " << count << ", " << type << ", " << tail;
    return {};
}

}  // namespace

TEST_F(SelectorRouteTest, RecordSavesRoutedInputsAndTypeAndRefusesDamagedCounts)
{
    CInstSelector* sel = Sel();
    Data(sel, 1, 1);
    Data(sel, 2, 2);
    ASSERT_EQ(sel->GetInputCount(), 4);
    ASSERT_EQ(sel->GetAdoptedType(), CT_FLOAT);
    const std::vector<BYTE> saved = Store([&](CArchive& ar) { sel->SaveBinData(ar); });
    EXPECT_EQ(zvtest::Hex(saved), zvtest::Hex(SelectorRecord(2, CT_FLOAT, 0)));

    CInstSelector* loaded = Sel(40, 40);
    EXPECT_EQ(Load(SelectorRecord(2, CT_FLOAT, 20), [&](CArchive& ar) { loaded->LoadBinData(ar, 80); }), 20);
    ASSERT_EQ(loaded->GetInputCount(), 4);
    EXPECT_EQ(loaded->GetAdoptedType(), CT_FLOAT);
    EXPECT_EQ(loaded->GetInput(0)->GetTypeId(), CT_INT);
    EXPECT_EQ(loaded->GetInput(2)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(loaded->GetInput(2)->GetOffsetY(), 7);
    EXPECT_EQ(loaded->GetInput(3)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(loaded->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(loaded->GetSelectedIndex(), -2);

    // 125 routed inputs fill the list (127 connectors with the index input and the spare).
    CInstSelector* full = Sel(60, 10);
    EXPECT_EQ(Load(SelectorRecord(125, CT_STRING, 200), [&](CArchive& ar) { full->LoadBinData(ar, 80); }), 200);
    EXPECT_EQ(full->GetInputCount(), 127);
    EXPECT_EQ(full->GetInput(126)->GetOffsetY(), 255);
    // More, a negative count and a count beyond the bytes left are damaged and make nothing.
    const struct {
        unsigned count;
        int tail;
    } damaged[] = {{126, 500}, {127, 500}, {0x7FFFFFFF, 500}, {0xFFFFFFFF, 500}, {50, 49}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.count);
        CInstSelector* s = Sel(80, 10);
        try {
            Load(SelectorRecord(d.count, CT_FLOAT, d.tail), [&](CArchive& ar) { s->LoadBinData(ar, 80); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
        EXPECT_EQ(s->GetInputCount(), 2);
        EXPECT_EQ(s->GetAdoptedType(), CT_TEMPLATE);
    }
    // No type loads untyped, so that a later link can type it.
    CInstSelector* untyped = Sel(100, 10);
    EXPECT_EQ(Load(SelectorRecord(1, 0, 20), [&](CArchive& ar) { untyped->LoadBinData(ar, 80); }), 20);
    EXPECT_EQ(untyped->GetInputCount(), 3);
    EXPECT_EQ(untyped->GetAdoptedType(), CT_TEMPLATE);
}

TEST_F(SelectorRouteTest, ASchematicSavedUnderTheSecondIdLoadsAsASelectorAndSavesUnder137)
{
    CInstSelector* sel = Sel();
    ASSERT_EQ(Schematic().GetComponent(0), sel);
    CInstCustom* a = Make<CInstCustom>(TypeId::Float, 2, 3);
    CInstCustom* b = Make<CInstCustom>(TypeId::Float, 2, 9);
    Wire(a, 0, sel, 1);
    Wire(b, 0, sel, 2);
    Wire(sel, 0, Make<CInstCustom>(TypeId::Float, 40, 3), 0);
    ASSERT_EQ(sel->GetInputCount(), 4);
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { Schematic().SaveBin(ar); });
    // The record begins with the component count and the first slot's 16-bit type id.
    ASSERT_GE(bytes.size(), 3u);
    ASSERT_EQ(bytes[1] | (bytes[2] << 8), TypeId::Selector);
    bytes[1] = BYTE(TypeId::SelectorAlias & 0xFF);
    bytes[2] = BYTE(TypeId::SelectorAlias >> 8);

    CInstModule other(&engine, nullptr, nullptr, 10, 10);
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { other.GetSchematic()->LoadBin(ar, 80); }), 0);
    auto* back = dynamic_cast<CInstSelector*>(other.GetSchematic()->GetComponent(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTypeId(), TypeId::Selector);
    ASSERT_EQ(back->GetInputCount(), 4);
    EXPECT_EQ(back->GetAdoptedType(), CT_FLOAT);
    EXPECT_EQ(back->GetInput(1)->GetLinkCount(), 1);
    EXPECT_EQ(back->GetInput(2)->GetLinkCount(), 1);
    EXPECT_EQ(back->GetInput(3)->GetLinkCount(), 0);
    EXPECT_EQ(back->GetInput(2)->GetLink(0)->GetStart()->GetOwner()->GetGridY(), 9);
    EXPECT_EQ(back->GetOutput(0)->GetLinkCount(), 1);
    const std::vector<BYTE> again = Store([&](CArchive& ar) { other.GetSchematic()->SaveBin(ar); });
    ASSERT_GE(again.size(), 3u);
    EXPECT_EQ(again[1] | (again[2] << 8), TypeId::Selector);
}
