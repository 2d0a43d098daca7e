// Bus Create through real links: the channel names a names text gives and the labelled inputs
// they grow, inputs taken off into the spare pool and brought back as the same connectors, the
// bus requests of a reader at the other end of the Bus link (first matching name, new call id),
// the code-building requests that reach every channel of a name, named triggers and relinks
// down the bus, and the one-byte record: three channel inputs, and 300 names that make 255
// inputs whose document reloads with every link.
#include <gtest/gtest.h>

#include "components/data/values/DataComponents.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "tests/components/data/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace routingtest;

namespace {

// A channel source: answers a Float and logs the call id of each request; as a Mono stream it
// logs the code-building requests that reach it.
class CChannelProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float m_value = 0.0f;
    std::vector<int> m_floatIds;
    std::vector<std::string> m_log;

    float R2L_GetFloat(int callId, short) override
    {
        m_floatIds.push_back(callId);
        return m_value;
    }
    void R2L_AllocateOffsets(int callId, int* cursor, short) override
    {
        *cursor += 16;
        m_log.push_back("alloc " + std::to_string(callId));
    }
    int R2L_Compile(int callId, BYTE*, int stage, BYTE*, int*, short) override
    {
        m_log.push_back("compile " + std::to_string(callId) + " " + std::to_string(stage));
        return 0;
    }
    void R2L_InitData(int callId, CCompileInstList*, short) override { m_log.push_back("initdata " + std::to_string(callId)); }
    void R2L_InitLane(int callId, CSoundProcess*, int lane, short) override
    {
        m_log.push_back("lane " + std::to_string(callId) + " " + std::to_string(lane));
    }
    int R2L_GetOffset(short) override { return 0x1230; }
};

class BusCreateTest : public RoutingFixture {
protected:
    BusCreateTest()
        : channelSymbol(MakeSymbol(967, {}, {{CT_FLOAT, 4, 1}})), streamSymbol(MakeSymbol(968, {}, {{CT_MONO, 4, 1}}))
    {
    }

    // A Bus Create whose names come from a probe's String pin.
    CInstBusCreate* Named(const char* names, CRecorder** namesSource = nullptr, int x = 20)
    {
        CInstBusCreate* bus = Bus(x, 10);
        CRecorder* p = Probe();
        p->m_stringAnswer = names;
        Wire(p, kStringPin, bus, 0);  // linking triggers the names' input
        if (namesSource)
            *namesSource = p;
        return bus;
    }
    void Rename(CRecorder* namesSource, const char* names)
    {
        namesSource->m_stringAnswer = names;
        Fire(namesSource, kStringPin);
    }
    CChannelProbe* Channel(CInstBusCreate* bus, int k, float value, bool stream = false)
    {
        auto* c = Add<CChannelProbe>(stream ? streamSymbol.get() : channelSymbol.get());
        c->m_value = value;
        Wire(c, 0, bus, k);
        return c;
    }
    // The reader at the other end of the Bus link (a Bus Extract does what it does here: the
    // bus form of a plain request, up its Bus input).
    CMessageSink* Reader(CInstBusCreate* bus)
    {
        CMessageSink* r = MessageSink();
        Wire(bus, 0, r, 0);
        return r;
    }
    static std::vector<std::string> Labels(CInstBusCreate* bus)
    {
        std::vector<std::string> labels;
        for (int k = 1; k < bus->GetInputCount(); ++k)
            labels.push_back(bus->GetInput(k)->GetLabel().str());
        return labels;
    }

    std::unique_ptr<CSymbol> channelSymbol;
    std::unique_ptr<CSymbol> streamSymbol;
};

}  // namespace

TEST_F(BusCreateTest, TheNamesTextGivesOneLabelledInputPerName)
{
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"Left,Right", {"Left", "Right"}},
        {"a, b", {"a", "b"}},
        {"a ,b", {"a ", "b"}},  // a blank before a comma stays
        {"a,,b", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},  // a line break in place of a comma
        {"a,\r\nb", {"a", "b"}},
        {"x,x", {"x", "x"}},
        {"", {}},
    };
    int x = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CInstBusCreate* bus = Named(c.text, nullptr, x += 10);
        ASSERT_EQ(bus->GetChannelCount(), int(c.names.size()));
        for (int n = 0; n < bus->GetChannelCount(); ++n)
            EXPECT_EQ(bus->GetChannelName(n).str(), c.names[size_t(n)]);
        EXPECT_EQ(Labels(bus), c.names);
        for (int k = 1; k < bus->GetInputCount(); ++k) {
            EXPECT_EQ(bus->GetInput(k)->GetTypeId(), CT_TEMPLATE);
            EXPECT_EQ(bus->GetInput(k)->GetOffsetY(), 2 * k + 3);
            EXPECT_EQ(bus->GetInput(k)->GetIndex(), k);
        }
    }
    CInstBusCreate* fresh = Bus(200, 10);
    EXPECT_EQ(fresh->GetName(), "Bus Create");
    EXPECT_EQ(fresh->GetDescription().Left(27), "Allows you to combine sever");
    EXPECT_EQ(fresh->GetOutput(0)->GetTypeId(), CT_BUS);
}

TEST_F(BusCreateTest, AReaderGetsTheValueOfTheFirstChannelOfItsNameWithANewCallId)
{
    CInstBusCreate* bus = Named("Left,Right");
    CChannelProbe* left = Channel(bus, 1, 1.5f);
    CChannelProbe* right = Channel(bus, 2, 2.5f);
    EXPECT_EQ(bus->GetInput(2)->GetTypeId(), CT_FLOAT);  // the source's type
    EXPECT_EQ(bus->GetInput(2)->GetLabel(), "Right");
    CMessageSink* reader = Reader(bus);
    const int id = NewRequestId();
    EXPECT_EQ(reader->GetInput(0)->R2L_BusGetFloat("Right", id), 2.5f);
    ASSERT_EQ(right->m_floatIds.size(), 1u);
    EXPECT_NE(right->m_floatIds[0], id);
    EXPECT_TRUE(left->m_floatIds.empty());
    EXPECT_EQ(reader->GetInput(0)->R2L_BusGetFloat("Left", NewRequestId()), 1.5f);
    EXPECT_EQ(reader->GetInput(0)->R2L_BusGetInt("Right", NewRequestId()), 2);
    EXPECT_EQ(reader->GetInput(0)->R2L_BusGetString("Right", NewRequestId()), "2.5");
    // Names match exactly: another case or a blank is another name.
    for (const char* other : {"right", "Right ", "", "Middle"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(reader->GetInput(0)->R2L_BusGetFloat(other, NewRequestId()), 0.0f);
        EXPECT_EQ(reader->GetInput(0)->R2L_BusGetString(other, NewRequestId()), "");
    }

    // Every kind that passes, from a source answering all; arrays do not pass.
    CInstBusCreate* all = Named("v", nullptr, 60);
    CAnswerAll* source = AnswerAll();
    Wire(source, 0, all, 1);
    CMessageSink* r = Reader(all);
    CConnIn* in = r->GetInput(0);
    const int before = source->m_requests;
    EXPECT_NE(in->R2L_BusGetArea("v", NewRequestId()), nullptr);
    EXPECT_NE(in->R2L_BusGetColor("v", NewRequestId()), nullptr);
    EXPECT_NE(in->R2L_BusGetGraph("v", NewRequestId()), nullptr);
    EXPECT_NE(in->R2L_BusGetPen("v", NewRequestId(), 8.0f), nullptr);
    EXPECT_NE(in->R2L_BusGetColourMatrix("v", NewRequestId()), nullptr);
    EXPECT_EQ(source->m_requests, before + 5);
    EXPECT_EQ(in->R2L_BusGetFloatArray("v", NewRequestId()), nullptr);
    EXPECT_EQ(in->R2L_BusGetStringArray("v", NewRequestId()), nullptr);
    EXPECT_EQ(in->R2L_BusGetArea("w", NewRequestId()), nullptr);
    EXPECT_EQ(source->m_requests, before + 5);
}

TEST_F(BusCreateTest, InputsBeyondTheNamesGoToTheSparesAndComeBackAsTheSameConnectors)
{
    CRecorder* names = nullptr;
    CInstBusCreate* bus = Named("a,b,c", &names);
    ASSERT_EQ(bus->GetInputCount(), 4);
    CLink* link = Wire(Probe(), kFloatPin, bus, 2);
    CConnIn* second = bus->GetInput(2);
    CConnIn* third = bus->GetInput(3);

    Rename(names, "a");
    ASSERT_EQ(bus->GetInputCount(), 3);  // input 2 stays for its link
    EXPECT_EQ(Labels(bus), (std::vector<std::string>{"a", CInstBusCreate::kNotApplicable}));
    EXPECT_EQ(bus->GetInput(2), second);
    EXPECT_EQ(bus->GetInput(2)->GetTypeId(), CT_FLOAT);
    ASSERT_EQ(bus->GetSpareCount(), 1);
    EXPECT_EQ(bus->GetSpare(0), third);
    // Link records reach the spares past the inputs.
    EXPECT_EQ(bus->GetInputAt(2), second);
    EXPECT_EQ(bus->GetInputAt(3), third);
    EXPECT_EQ(bus->GetInputAt(4), nullptr);

    Rename(names, "a,b,c");
    ASSERT_EQ(bus->GetInputCount(), 4);
    EXPECT_EQ(Labels(bus), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(bus->GetInput(2), second);
    EXPECT_EQ(bus->GetInput(3), third);
    EXPECT_EQ(bus->GetInput(3)->GetIndex(), 3);
    EXPECT_EQ(bus->GetSpareCount(), 0);

    // Unlinked beyond the names, input 2 goes too; the undo's re-attached link brings it back.
    Rename(names, "a");
    Detach(link);
    EXPECT_EQ(bus->GetInputCount(), 2);
    EXPECT_EQ(bus->GetSpareCount(), 2);
    EXPECT_EQ(bus->GetSpare(0), second);
    ASSERT_TRUE(link->Reattach());
    ASSERT_EQ(bus->GetInputCount(), 3);
    EXPECT_EQ(bus->GetInput(2), second);
    EXPECT_EQ(bus->GetInput(2)->GetLabel(), CInstBusCreate::kNotApplicable);
    EXPECT_EQ(bus->GetSpare(0), third);
}

TEST_F(BusCreateTest, DuplicateNamesReadTheFirstAndBuildEvery)
{
    CInstBusCreate* bus = Named("x,x,y");
    CChannelProbe* first = Channel(bus, 1, 1.0f, true);
    CChannelProbe* second = Channel(bus, 2, 2.0f, true);
    CChannelProbe* other = Channel(bus, 3, 3.0f, true);
    ASSERT_EQ(bus->GetInput(1)->GetTypeId(), CT_MONO);
    CMessageSink* reader = Reader(bus);
    EXPECT_EQ(reader->GetInput(0)->R2L_BusGetFloat("x", NewRequestId()), 1.0f);
    EXPECT_EQ(first->m_floatIds.size(), 1u);
    EXPECT_TRUE(second->m_floatIds.empty());
    EXPECT_EQ(bus->R2L_BusGetOffset("x", 0), 0x1230);
    EXPECT_EQ(bus->R2L_BusGetOffset("z", 0), 0);

    CEngineLockGuard lock;  // the code build runs under the engine lock
    int cursor = 0x1040;
    BYTE buffer[16];
    int pos = 0;
    CCompileInstList record;
    CSoundProcess process(nullptr);
    bus->R2L_BusAllocateOffsets("x", 70, &cursor, 0);
    bus->R2L_BusCompile("x", 71, nullptr, 2, buffer, &pos, 0);
    bus->R2L_BusInitLane("x", 72, &process, 3, 0);
    bus->R2L_InitSound("x", 73, &record, 0);
    bus->R2L_BusAllocateOffsets("nothing", 74, &cursor, 0);
    const std::vector<std::string> expected = {"alloc 70", "compile 71 2", "lane 72 3", "initdata 73"};
    EXPECT_EQ(first->m_log, expected);
    EXPECT_EQ(second->m_log, expected);
    EXPECT_TRUE(other->m_log.empty());
    EXPECT_EQ(cursor, 0x1040 + 32);
}

TEST_F(BusCreateTest, ChannelTriggersAndRelinksGoDownTheBusNamed)
{
    CRecorder* names = nullptr;
    CInstBusCreate* bus = Named("a,b", &names);
    CRecorder* a = Probe();
    Wire(a, kFloatPin, bus, 1);
    CRecorder* b = Probe();
    Wire(b, kFloatPin, bus, 2);
    CMessageSink* reader = Reader(bus);
    reader->m_log.clear();

    int id = Fire(b);
    EXPECT_EQ(reader->m_log, std::vector<std::string>{"bustrigger b " + std::to_string(id)});
    reader->m_log.clear();
    id = Fire(names, kStringPin);
    EXPECT_EQ(reader->m_log, std::vector<std::string>{"trigger " + std::to_string(id)});
    reader->m_log.clear();

    CPtrArray list;
    bus->L2R_GetCompileInsts(40, &list, 1);
    bus->L2R_ReLink(41, 2);
    bus->L2R_OffsetChange(bus, 2);
    bus->L2R_ReLink(42, 0);  // not a channel
    bus->L2R_ReLink(43, 3);
    EXPECT_EQ(reader->m_log,
              (std::vector<std::string>{"buscompileinsts a 40", "busrelink b 41", "busoffset b 0"}));

    // A channel input beyond the names relinks nothing, but its trigger still goes down with
    // the input's label.
    Rename(names, "a");
    reader->m_log.clear();
    bus->L2R_ReLink(44, 2);
    EXPECT_TRUE(reader->m_log.empty());
}

// ----- record -----

TEST_F(BusCreateTest, TheRecordCountsChannelInputsInOneByteAndLoadingMakesThemFirst)
{
    CInstBusCreate* bus = Named("a,b,c");
    ASSERT_EQ(bus->GetInputCount(), 4);
    const std::vector<BYTE> saved = Store([&](CArchive& ar) { bus->SaveBinData(ar); });
    const std::vector<std::vector<BYTE>> oracle = FromHexLines(zvtest::RunPython(R"(
import struct
print(struct.pack('<B', 3).hex())
print((struct.pack('<B', 2) + bytes(9)).hex())
)",
                                                                                     {}),
                                                               true);
    ASSERT_EQ(oracle.size(), 2u);
    EXPECT_EQ(zvtest::Hex(saved), zvtest::Hex(oracle[0]));

    CInstBusCreate* loaded = Bus(60, 10);
    EXPECT_EQ(Load(oracle[1], [&](CArchive& ar) { loaded->LoadBinData(ar, 80); }), 9);
    ASSERT_EQ(loaded->GetInputCount(), 3);
    EXPECT_EQ(loaded->GetInput(2)->GetOffsetY(), 7);
    EXPECT_EQ(loaded->GetInput(2)->GetIndex(), 2);
}

TEST_F(BusCreateTest, ASavedSchematicComesBackWithItsChannelInputsLinksAndNames)
{
    // Through a whole schematic: the names from a String component, the links back on the
    // inputs loading made, the names and labels back after the module's evaluation.
    CInstString* text = Make<CInstString>(TypeId::String, 2, 3);
    CInstBusCreate* inDocument = Bus(30, 30);
    Wire(text, 0, inDocument, 0);
    CStringArray value;
    value.Add("p,q,r");
    text->SetTextFromArray(&value);
    ASSERT_EQ(inDocument->GetInputCount(), 4);
    CInstCustom* source = Make<CInstCustom>(TypeId::Float, 2, 9);
    for (int k = 1; k <= 3; ++k)
        Wire(source, 0, inDocument, k);
    const std::vector<BYTE> bytes = Store([&](CArchive& ar) { Schematic().SaveBin(ar); });
    CInstModule other(&engine, nullptr, nullptr, 10, 10);
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { other.GetSchematic()->LoadBin(ar, 80); }), 0);
    other.Evaluate();
    CInstBusCreate* back = nullptr;
    for (int k = 0; k < other.GetSchematic()->GetComponentCount() && !back; ++k)
        back = dynamic_cast<CInstBusCreate*>(other.GetSchematic()->GetComponent(k));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetInputCount(), 4);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(back->GetInput(k)->GetLinkCount(), 1) << k;
    EXPECT_EQ(Labels(back), (std::vector<std::string>{"p", "q", "r"}));
    EXPECT_EQ(back->GetInput(1)->GetTypeId(), CT_FLOAT);
}

TEST_F(BusCreateTest, ThreeHundredNamesMake255InputsAndTheDocumentKeepsEveryLink)
{
    std::string names;
    for (int n = 0; n < 300; ++n)
        names += (n ? "," : "") + std::string("n") + std::to_string(n);
    CInstString* text = Make<CInstString>(TypeId::String, 2, 3);
    CInstBusCreate* bus = Bus(30, 3);
    Wire(text, 0, bus, 0);
    CStringArray value;
    value.Add(names.c_str());
    text->SetTextFromArray(&value);
    EXPECT_EQ(bus->GetChannelCount(), 300);
    ASSERT_EQ(bus->GetInputCount(), CInstBusCreate::kMaxChannels + 1);
    EXPECT_EQ(bus->GetInput(255)->GetLabel(), "n254");
    EXPECT_EQ(bus->GetInput(255)->GetIndex(), 255);

    CInstCustom* source = Make<CInstCustom>(TypeId::Float, 2, 9);
    for (int k = 1; k <= 255; ++k)
        ASSERT_NE(Wire(source, 0, bus, k), nullptr) << k;
    // Names without an input answer nothing.
    EXPECT_EQ(bus->R2L_BusGetString("n299", NewRequestId(), 0), "");
    EXPECT_EQ(bus->R2L_BusGetString("n254", NewRequestId(), 0), "0");

    const std::vector<BYTE> record = Store([&](CArchive& ar) { bus->SaveBinData(ar); });
    EXPECT_EQ(zvtest::Hex(record), "FF");
    const std::vector<BYTE> bytes = Store([&](CArchive& ar) { Schematic().SaveBin(ar); });
    CInstModule other(&engine, nullptr, nullptr, 10, 10);
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { other.GetSchematic()->LoadBin(ar, 80); }), 0);
    other.Evaluate();
    CInstBusCreate* back = nullptr;
    for (int k = 0; k < other.GetSchematic()->GetComponentCount() && !back; ++k)
        back = dynamic_cast<CInstBusCreate*>(other.GetSchematic()->GetComponent(k));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetInputCount(), 256);
    int linked = 0;
    for (int k = 1; k <= 255; ++k)
        linked += back->GetInput(k)->GetLinkCount();
    EXPECT_EQ(linked, 255);
    EXPECT_EQ(back->GetInput(255)->GetLabel(), "n254");
}
