// The connector types of wireless components: taking the type of their links, the user's
// choice, the stream-type waves across a pairing, the "Properties" label, the records (against
// a Python encoder) with their version gates, and clones.
#include <gtest/gtest.h>

#include "model/factory/TypeIds.h"
#include "model/panels/InstGuiObject.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/model/wireless/WirelessTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// A Stream source feeding transmitter T in module A, and T's receiver R in A's sub-module B
// feeding a Stream sink; both probes log the waves and requests that reach them.
class WirelessTypeTest : public WirelessFixture {
protected:
    WirelessTypeTest() : streamSymbol(MakeSymbol(kStreamSymbolId, {{CT_STREAM, 0, 1}}, {{CT_STREAM, 4, 1}}))
    {
        a = AddModule();
        b = AddModule(a);
        t = AddOut(a, "s", CT_TEMPLATE);
        r = AddIn(b, "s", CT_TEMPLATE);
        source = Place<CTypeProbe>(a, streamSymbol.get());
        sink = Place<CTypeProbe>(b, streamSymbol.get());
    }

    // Links as an edit makes them: both ends are told.
    CLink* Join(CInstModule* module, CInstCustom* from, CInstCustom* to)
    {
        CLink* link = Wire(module, from, 0, to, 0);
        link->GetStart()->NotifyLinksChanged();
        link->GetEnd()->NotifyLinksChanged();
        return link;
    }
    // Takes the link out as an edit does (both ends told) and deletes it.
    static void Unjoin(CLink* link)
    {
        link->Detach(true);
        delete link;
    }

    std::unique_ptr<CSymbol> streamSymbol;
    CInstModule* a = nullptr;
    CInstModule* b = nullptr;
    CInstWirelessOut* t = nullptr;
    CInstWirelessIn* r = nullptr;
    CTypeProbe* source = nullptr;
    CTypeProbe* sink = nullptr;
};

}  // namespace

TEST_F(WirelessTypeTest, FreeConnectorsTakeTheTypeOfTheirLinksAndReturnToTemplate)
{
    auto* floatSource = Place<CValueSource>(a, floatSourceSymbol.get());
    CLink* in = Join(a, floatSource, t);
    EXPECT_EQ(t->GetInputType(), CT_FLOAT);
    EXPECT_EQ(t->GetTypeFlags(), 0);
    EXPECT_TRUE(t->IsInputTemplate(0));
    Unjoin(in);
    EXPECT_EQ(t->GetInputType(), CT_TEMPLATE);

    auto* floatSink = Place<CRecorder>(b, valueSinkSymbol.get());
    CLink* out = Join(b, r, floatSink);
    EXPECT_EQ(r->GetOutputType(), CT_FLOAT);
    EXPECT_TRUE(r->IsOutputTemplate(0));
    Unjoin(out);
    EXPECT_EQ(r->GetOutputType(), CT_TEMPLATE);

    // A chosen type stays whatever the links.
    t->SetInputType(0, CT_INT);
    EXPECT_EQ(t->GetTypeFlags(), 1);
    EXPECT_FALSE(t->IsInputTemplate(0));
    Unjoin(Join(a, floatSource, t));
    EXPECT_EQ(t->GetInputType(), CT_INT);
    // Ids no connector has are refused.
    t->SetInputType(0, 99);
    r->SetOutputType(0, 0);
    EXPECT_EQ(t->GetInputType(), CT_INT);
    EXPECT_EQ(r->GetOutputType(), CT_TEMPLATE);
}

TEST_F(WirelessTypeTest, UnlabelledComponentsJoinedToAPropertiesPanelAreLabelledProperties)
{
    t->SetCaption("");
    r->SetCaption("");
    auto* panelGui = Place<CRecorder>(a, GetSymbol(TypeId::ModulePropertiesGui));
    Join(a, panelGui, t);
    auto* labelled = AddOut(a, "Mine", CT_TEMPLATE);
    Join(a, panelGui, labelled);
    auto* innerGui = Place<CRecorder>(b, GetSymbol(TypeId::ModulePropertiesGui));
    Join(b, r, innerGui);
    EXPECT_EQ(t->GetCaption(), "Properties");
    EXPECT_EQ(labelled->GetCaption(), "Mine");
    EXPECT_EQ(r->GetCaption(), "Properties");
    // Other components give no label.
    CInstWirelessIn* plain = AddIn(b, "", CT_TEMPLATE);
    Join(b, plain, Place<CRecorder>(b, valueSinkSymbol.get()));
    EXPECT_EQ(plain->GetCaption(), "");
}

TEST_F(WirelessTypeTest, StreamTestsFollowTheFlagsAndTheType)
{
    struct Case {
        int type;
        bool chosen;
        bool stream, fixed;
    };
    const Case cases[] = {
        {CT_POLY, false, true, false},   {CT_MONO4, false, true, false}, {CT_FLOAT, false, false, false},
        {CT_POLY, true, false, true},    {CT_MONO, true, false, true},   {CT_STREAM, true, true, false},
        {CT_FLOAT, true, false, false},  {CT_TEMPLATE, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.chosen ? " chosen" : " free"));
        CInstWirelessOut* tx = AddOut(a, "t", CT_TEMPLATE);
        CInstWirelessIn* rx = AddIn(a, "t", CT_TEMPLATE);
        if (c.chosen) {
            tx->SetInputType(0, c.type);
            rx->SetOutputType(0, c.type);
        } else {
            tx->GetInput(0)->SetType(c.type);
            rx->GetOutput(0)->SetType(c.type);
        }
        EXPECT_EQ(tx->IsStreamType(), c.stream);
        EXPECT_EQ(rx->IsStreamType(), c.stream);
        EXPECT_EQ(tx->HasFixedStreamType(), c.fixed);
        EXPECT_EQ(rx->HasFixedStreamType(), c.fixed);
        EXPECT_EQ(tx->IsInputStream(0), c.stream);
        EXPECT_EQ(rx->IsOutputStream(0), c.stream);
    }
    // Stream receivers for code: every stream type but Stream itself, and the free ones.
    for (int type = 0; type <= kLastConnType; ++type) {
        r->GetOutput(0)->SetType(type);
        const bool stream = type == CT_NONE || type == CT_POLY || type == CT_MONO || type == CT_TEMPLATE ||
                            type == CT_POLYBOOLEAN || type == CT_POLYINT || type == CT_MONO4;
        EXPECT_EQ(r->IsStreamReceiver(), stream) << type;
    }
}

TEST_F(WirelessTypeTest, StreamTypeWavesCrossThePairing)
{
    Wire(a, source, 0, t, 0);
    Wire(b, r, 0, sink, 0);
    t->SetInputType(0, CT_STREAM);
    r->SetOutputType(0, CT_STREAM);
    engine.RelinkWireless();
    ASSERT_EQ(r->GetTransmitterCount(), 1);
    EXPECT_EQ(t->GetTypeFlags(), 3);

    // Choosing Stream tells the receivers' downstream with one call id.
    sink->m_typeWaves = 0;
    t->SetInputType(0, CT_STREAM);
    EXPECT_EQ(sink->m_typeWaves, 1);

    // A sink asks for Mono: the receiver takes it and asks the transmitter, which takes it and
    // asks its sources; the same call id again changes nothing.
    source->m_setTypes.clear();
    const int id = engine.NewCallId();
    r->R2L_SetInOutType(id, CT_MONO, 0);
    EXPECT_EQ(r->GetOutputType(), CT_MONO);
    EXPECT_EQ(t->GetInputType(), CT_MONO);
    EXPECT_EQ(source->m_setTypes, (std::vector<std::pair<int, int>>{{id, CT_MONO}}));
    r->R2L_SetInOutType(id, CT_POLY, 0);
    EXPECT_EQ(r->GetOutputType(), CT_MONO);
    EXPECT_EQ(source->m_setTypes.size(), 1u);
    // Still following streams (flags 3): a new request retypes again.
    r->R2L_SetInOutType(engine.NewCallId(), CT_POLY, 0);
    EXPECT_EQ(t->GetInputType(), CT_POLY);

    // A free transmitter passes the wave on once per call id; a fixed one asks its sources.
    t->GetInput(0)->SetType(CT_TEMPLATE);
    t->SetInputType(0, CT_TEMPLATE);
    sink->m_typeWaves = 0;
    const int wave = engine.NewCallId();
    t->L2R_InOutTypeChanged(wave, 0);
    t->L2R_InOutTypeChanged(wave, 0);
    EXPECT_EQ(sink->m_typeWaves, 1);
    source->m_setTypes.clear();
    t->SetInputType(0, CT_POLY);  // fixed: asks at once
    ASSERT_EQ(source->m_setTypes.size(), 1u);
    EXPECT_EQ(source->m_setTypes[0].second, CT_POLY);
    t->L2R_InOutTypeChanged(engine.NewCallId(), 0);
    t->Evaluate();
    EXPECT_EQ(source->m_setTypes.size(), 3u);
    EXPECT_EQ(sink->m_typeWaves, 1);
    // A fixed connector ignores requests to retype.
    t->R2L_SetInOutType(engine.NewCallId(), CT_MONO, 0);
    EXPECT_EQ(t->GetInputType(), CT_POLY);
}

TEST_F(WirelessTypeTest, AReceiverChoosingAFixedStreamTypeTakesItAndHandsItUpstream)
{
    Wire(a, source, 0, t, 0);
    t->SetInputType(0, CT_STREAM);
    r->SetOutputType(0, CT_STREAM);
    engine.RelinkWireless();
    source->m_setTypes.clear();
    r->SetOutputType(0, CT_MONO);
    EXPECT_EQ(r->GetOutputType(), CT_MONO);
    EXPECT_EQ(r->GetTypeFlags(), 1);
    EXPECT_EQ(t->GetInputType(), CT_MONO);
    ASSERT_EQ(source->m_setTypes.size(), 1u);
    EXPECT_EQ(source->m_setTypes[0].second, CT_MONO);
    // A Stream receiver linked downstream turns Stream and asks the transmitter to follow.
    r->SetOutputType(0, CT_TEMPLATE);
    t->SetInputType(0, CT_STREAM);
    t->GetInput(0)->SetType(CT_POLY);
    r->GetOutput(0)->SetType(CT_POLY);  // free, of a stream type
    Join(b, r, sink);
    EXPECT_EQ(r->GetOutputType(), CT_STREAM);
    EXPECT_EQ(t->GetInputType(), CT_STREAM);
}

namespace {

// The wireless records in Python: the common record, then each class's own data with the
// gates of the version.
const char* PythonWirelessRecords()
{
    return R"(
P = struct.pack
def common(tid, x, y, cap):
    return P('<hBB', tid, x, y) + cstr(cap.encode('latin-1'))
def transmitter(v, tid, x, y, cap, typ, flags):
    return common(tid, x, y, cap) + P('<iB', typ, flags)
def receiver(v, x, y, cap, typ, flags, order):
    return common(402, x, y, cap) + P('<BB', typ, flags) + (P('<h', order) if v >= 58 else b'')
)";
}

using WirelessRecordTest = WirelessFixture;

std::vector<std::vector<BYTE>> EncodeWireless(const std::vector<std::string>& expressions)
{
    std::string script = std::string(PythonArchive()) + PythonWirelessRecords();
    for (const std::string& e : expressions)
        script += "print((" + e + ").hex())\n";
    return FromHexLines(zvtest::RunPython(script));
}

}  // namespace

TEST_F(WirelessRecordTest, RecordsMatchThePythonEncoderAndReadWithTheirVersionGates)
{
    CInstModule* a = AddModule();
    CInstWirelessOut* t = AddOut(a, "Gain", CT_MONO, TypeId::ModuleWirelessOut);
    t->SetPosition(3, 4, 1.0f);
    CInstWirelessIn* r = AddIn(a, "Gain", CT_STREAM);
    r->SetPosition(250, 7, 1.0f);
    r->SetOrder(-2);

    struct ReadCase {
        bool transmitter;
        int version;
        std::string expression;
        int type;
        int flags;
        int order;
    };
    const std::vector<ReadCase> reads = {
        {false, 57, "receiver(57, 1, 2, 'x', 2, 1, 0)", CT_FLOAT, 1, -1},   // no order yet
        {false, 58, "receiver(58, 1, 2, 'x', 2, 1, 5)", CT_FLOAT, 1, 5},
        {false, 59, "receiver(59, 1, 2, 'x', 39, 2, 0)", CT_STREAM, 1, 0},  // 2 reads as 1
        {false, 60, "receiver(60, 1, 2, 'x', 39, 3, -7)", CT_STREAM, 3, -7},
        {false, 80, "receiver(80, 1, 2, 'x', 200, 3, 1)", CT_TEMPLATE, 0, 1},  // damaged type
        {true, 59, "transmitter(59, 401, 1, 2, 'x', 39, 3)", CT_STREAM, 1, 0},
        {true, 60, "transmitter(60, 401, 1, 2, 'x', 39, 3)", CT_STREAM, 3, 0},
        {true, 80, "transmitter(80, 419, 1, 2, 'x', -4, 1)", CT_TEMPLATE, 0, 0},
        {true, 80, "transmitter(80, 401, 1, 2, 'x', 7, 1)", CT_VIEW, 1, 0},
    };
    std::vector<std::string> expressions = {"transmitter(80, 419, 3, 4, 'Gain', 6, 1)",
                                            "receiver(80, 250, 7, 'Gain', 39, 3, -2)"};
    for (const ReadCase& c : reads)
        expressions.push_back(c.expression);
    const std::vector<std::vector<BYTE>> encoded = EncodeWireless(expressions);
    ASSERT_EQ(encoded.size(), expressions.size());

    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { t->SaveBin(ar); })), zvtest::Hex(encoded[0]));
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { r->SaveBin(ar); })), zvtest::Hex(encoded[1]));

    for (size_t k = 0; k < reads.size(); ++k) {
        const ReadCase& c = reads[k];
        SCOPED_TRACE(c.expression);
        std::unique_ptr<CInstCustom> component;
        if (c.transmitter)
            component.reset(new CInstWirelessOut(nullptr, a, GetSymbol(TypeId::WirelessOut), 0, 0));
        else
            component.reset(new CInstWirelessIn(nullptr, a, GetSymbol(TypeId::WirelessIn), 0, 0));
        const long long left = Load(encoded[k + 2], [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            component->LoadBin(ar, c.version);
        });
        EXPECT_EQ(left, 0);
        EXPECT_EQ(component->GetCaption(), "x");
        if (c.transmitter) {
            auto* tx = static_cast<CInstWirelessOut*>(component.get());
            EXPECT_EQ(tx->GetInputType(), c.type);
            EXPECT_EQ(tx->GetTypeFlags(), c.flags);
        } else {
            auto* rx = static_cast<CInstWirelessIn*>(component.get());
            EXPECT_EQ(rx->GetOutputType(), c.type);
            EXPECT_EQ(rx->GetTypeFlags(), c.flags);
            EXPECT_EQ(rx->GetOrder(), c.order);
        }
    }
}

TEST_F(WirelessRecordTest, ClonesAreRetypedToTemplateOrStream)
{
    CInstModule* a = AddModule();
    CInstModule* target = AddModule();
    struct Case {
        int type;
        bool chosen;
        int expected;
    };
    const Case cases[] = {
        {CT_FLOAT, false, CT_TEMPLATE},  // free, typed by its links
        {CT_POLY, false, CT_TEMPLATE},
        {CT_FLOAT, true, CT_FLOAT},
        {CT_STREAM, true, CT_STREAM},
        {CT_MONO, true, CT_MONO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.chosen ? " chosen" : " free"));
        CInstWirelessOut* t = AddOut(a, "c", c.chosen ? c.type : CT_TEMPLATE);
        CInstWirelessIn* r = AddIn(a, "c", c.chosen ? c.type : CT_TEMPLATE);
        if (!c.chosen) {
            t->GetInput(0)->SetType(c.type);
            r->GetOutput(0)->SetType(c.type);
        }
        if (c.type == CT_STREAM) {
            t->GetInput(0)->SetType(CT_POLY);  // a Stream connector that took a type
            r->GetOutput(0)->SetType(CT_POLY);
        }
        r->SetOrder(3);
        const int wireless = engine.m_wirelessOuts.GetSize();
        auto* tc = static_cast<CInstWirelessOut*>(t->Clone(target));
        auto* rc = static_cast<CInstWirelessIn*>(r->Clone(target));
        ASSERT_NE(tc, nullptr);
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(engine.m_wirelessOuts.GetSize(), wireless + 1);
        EXPECT_EQ(tc->GetInputType(), c.expected);
        EXPECT_EQ(rc->GetOutputType(), c.expected);
        EXPECT_EQ(tc->GetTypeFlags(), t->GetTypeFlags());
        EXPECT_EQ(rc->GetOrder(), 3);
        EXPECT_EQ(tc->GetCaption(), "c");
        EXPECT_EQ(tc->IsModuleMode(), t->IsModuleMode());
    }
}
