// The switch, select and sample-and-hold families through real links: which input a switch
// follows and when it reads it, which triggers a select passes and what it answers, when a
// sample is taken, which members drop a repeated call id, and their records against Python's
// struct encoder with their version gates.
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/data/flow/Switches.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/FlowTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace flowtest;

namespace {

using SwitchesTest = FlowFixture;

// A value of the component's type: set on a probe, read from the component's output 0.
void SetValue(CRecorder* p, int pin, float value)
{
    if (pin == kStringPin)
        p->m_stringAnswer = FormatString("%g", value);
    else
        p->m_floatAnswer = value;
}

float Output(CInstCustom* c, int callId)
{
    CConnOut* out = c->GetOutput(0);
    return out->GetTypeId() == CT_STRING ? float(std::atof(c->R2L_GetString(callId, 0, nullptr).c_str()))
                                         : out->R2L_GetFloat(callId);
}

TEST_F(SwitchesTest, SwitchFollowsTheInputThatTriggeredLast)
{
    for (int typeId : {TypeId::FloatSwitch, TypeId::IntSwitch, TypeId::StringSwitch}) {
        SCOPED_TRACE(typeId);
        auto* sw = Make<CInstSwitchBase>(typeId);
        const int pin = PinFor(sw);
        CRecorder* a = Feed(sw, 0, pin);
        CRecorder* b = Feed(sw, 1, pin);
        CRecorder* out = Watch(sw, 0);
        SetValue(a, pin, 3);
        const int first = Fire(a, pin);
        EXPECT_EQ(Output(sw, first), 3.0f);
        SetValue(b, pin, 5);
        const int second = Fire(b, pin);
        EXPECT_EQ(out->m_ids, (std::vector<int>{first, second}));
        EXPECT_EQ(sw->GetSelectedInput(), 1);
        EXPECT_EQ(Output(sw, NewRequestId()), 5.0f);

        // Input 1's source changes without a trigger: the cached switches keep 5, the String
        // Switch reads the new text at every request.
        SetValue(b, pin, 7);
        EXPECT_EQ(Output(sw, NewRequestId()), typeId == TypeId::StringSwitch ? 7.0f : 5.0f);

        // A repeat of the last id on the selected input is dropped; on the other input it passes.
        b->GetOutput(pin)->SendTrigger(second);
        EXPECT_EQ(Fires(out), 2);
        a->GetOutput(pin)->SendTrigger(second);
        EXPECT_EQ(Fires(out), 3);
        EXPECT_EQ(sw->GetSelectedInput(), 0);
    }
}

TEST_F(SwitchesTest, OneSourceOnBothInputsPassesTwiceAndSelectsTheLater)
{
    auto* sw = Make<CInstSwitchBase>(TypeId::FloatSwitch);
    CRecorder* source = Probe();
    Connect(source, 0, sw, 0);
    Connect(source, 0, sw, 1);
    CRecorder* out = Watch(sw, 0);
    const int id = Fire(source);
    EXPECT_EQ(out->m_ids, (std::vector<int>{id, id}));
    EXPECT_EQ(sw->GetSelectedInput(), 1);
}

TEST_F(SwitchesTest, CachedSwitchReadsOnFirstRequestAndOnEvaluate)
{
    auto* sw = Make<CInstFloatSwitch>(TypeId::FloatSwitch);
    CRecorder* a = Feed(sw, 0);
    a->m_floatAnswer = 2.0f;
    EXPECT_EQ(sw->R2L_GetFloat(NewRequestId(), 0), 2.0f) << "nothing asked yet: the input is read";
    a->m_floatAnswer = 4.0f;
    EXPECT_EQ(sw->R2L_GetFloat(NewRequestId(), 0), 2.0f) << "later requests answer the cache";
    sw->Evaluate();
    EXPECT_EQ(sw->R2L_GetFloat(NewRequestId(), 0), 4.0f);
}

TEST_F(SwitchesTest, SelectPassesTheTriggersOfTheChosenSide)
{
    for (int typeId : {TypeId::FloatSelect, TypeId::IntSelect, TypeId::StringSelect}) {
        SCOPED_TRACE(typeId);
        auto* sel = Make<CInstSelectBase>(typeId);
        const int pin = PinFor(sel);
        CRecorder* no = Feed(sel, 0, pin);
        CRecorder* yes = Feed(sel, 1, pin);
        CRecorder* b = Feed(sel, 2, kBoolPin);
        CRecorder* out = Watch(sel, 0);
        SetValue(no, pin, 1);
        SetValue(yes, pin, 2);

        Fire(yes, pin);
        EXPECT_EQ(Fires(out), 0) << "TRUE value while false";
        const int id = Fire(no, pin);
        EXPECT_EQ(out->m_ids.back(), id);
        EXPECT_EQ(Output(sel, NewRequestId()), 1.0f);

        b->m_boolAnswer = true;
        Fire(b, kBoolPin);
        EXPECT_EQ(Fires(out), 2);
        Fire(b, kBoolPin);
        EXPECT_EQ(Fires(out), 2) << "true to true";
        EXPECT_EQ(Output(sel, NewRequestId()), 2.0f);

        // A repeated id: Float and Int Select drop it, String Select acts on it.
        const int repeat = Fire(yes, pin);
        yes->GetOutput(pin)->SendTrigger(repeat);
        EXPECT_EQ(Fires(out), typeId == TypeId::StringSelect ? 4 : 3);
    }
}

TEST_F(SwitchesTest, SelectAnswersCacheByCallIdAndIntSelectByItsKeptBoolean)
{
    auto* fsel = Make<CInstFloatSelect>(TypeId::FloatSelect);
    CRecorder* fno = Feed(fsel, 0);
    Feed(fsel, 1)->m_floatAnswer = 9.0f;
    CRecorder* fb = Feed(fsel, 2, kBoolPin);
    fno->m_floatAnswer = 1.0f;
    const int id = NewRequestId();
    EXPECT_EQ(fsel->R2L_GetFloat(id, 0), 1.0f);
    fb->m_boolAnswer = true;
    EXPECT_EQ(fsel->R2L_GetFloat(id, 0), 1.0f) << "same id: the cache";
    EXPECT_EQ(fsel->R2L_GetFloat(NewRequestId(), 0), 9.0f) << "Float Select reads its Boolean";

    // Int Select follows the Boolean it kept, not the one its input answers now.
    auto* isel = Make<CInstIntSelect>(TypeId::IntSelect);
    Feed(isel, 0)->m_floatAnswer = 1.0f;
    Feed(isel, 1)->m_floatAnswer = 9.0f;
    CRecorder* ib = Feed(isel, 2, kBoolPin);
    ib->m_boolAnswer = true;
    EXPECT_EQ(isel->R2L_GetInt(NewRequestId(), 0), 1);
    Fire(ib, kBoolPin);
    EXPECT_EQ(isel->R2L_GetInt(NewRequestId(), 0), 9);

    // Loaded from a record older than version 75, it answers FALSE until the Boolean changes.
    auto* old = Make<CInstIntSelect>(TypeId::IntSelect);
    Feed(old, 0)->m_floatAnswer = 1.0f;
    Feed(old, 1)->m_floatAnswer = 9.0f;
    CRecorder* ob = Feed(old, 2, kBoolPin);
    const auto bytes = Store([](CArchive& ar) { ar << BYTE(1); });
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { old->LoadBinData(ar, 74); }), 1);
    ob->m_boolAnswer = true;
    EXPECT_EQ(old->R2L_GetInt(NewRequestId(), 0), 1);
    Fire(ob, kBoolPin);
    EXPECT_EQ(old->R2L_GetInt(NewRequestId(), 0), 9);
}

TEST_F(SwitchesTest, StringSelectPassesTheChosenColour)
{
    auto* sel = Make<CInstStringSelect>(TypeId::StringSelect);
    auto* red = Make<CInstString>(TypeId::String);
    auto* blue = Make<CInstString>(TypeId::String);
    Type(red, "(255:255:0:0)");
    Type(blue, "(255:0:0:255)");
    Connect(red, 0, sel, 0);
    Connect(blue, 0, sel, 1);
    CRecorder* b = Feed(sel, 2, kBoolPin);
    const DWORD* colour = sel->R2L_GetColor(NewRequestId(), 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(*colour, 0xFFFF0000u);
    b->m_boolAnswer = true;
    colour = sel->R2L_GetColor(NewRequestId(), 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(*colour, 0xFF0000FFu);
    EXPECT_EQ(std::string(sel->R2L_GetString(NewRequestId(), 0, nullptr)), "(255:0:0:255)");
}

TEST_F(SwitchesTest, SampleAndHoldTakesItsInputOnlyAtATrigger)
{
    for (int typeId : {TypeId::FloatSampleAndHold, TypeId::IntSampleAndHold, TypeId::StringSampleAndHold}) {
        SCOPED_TRACE(typeId);
        CInstCustom* sh = Make<CInstCustom>(typeId);
        const int pin = PinFor(sh);
        CRecorder* value = Feed(sh, 0, pin);
        CRecorder* take = Feed(sh, 1);
        CRecorder* out = Watch(sh, 0);
        SetValue(value, pin, 3);
        Fire(value, pin);
        EXPECT_EQ(Fires(out), 0);
        EXPECT_EQ(Output(sh, NewRequestId()), 0.0f);
        const int id = Fire(take);
        EXPECT_EQ(out->m_ids, std::vector<int>{id});
        EXPECT_EQ(Output(sh, NewRequestId()), 3.0f);

        // The same id again: only the Int one drops it.
        SetValue(value, pin, 4);
        take->GetOutput(0)->SendTrigger(id);
        const bool drops = typeId == TypeId::IntSampleAndHold;
        EXPECT_EQ(Fires(out), drops ? 1 : 2);
        EXPECT_EQ(Output(sh, NewRequestId()), drops ? 3.0f : 4.0f);
    }
}

// The records: each component's state is set through its inputs, saved, compared with Python's
// encoding, and loaded into a fresh one at the gate's version and below it.
TEST_F(SwitchesTest, RecordsMatchTheEncoderAndKeepTheirVersionGates)
{
    const std::vector<std::vector<BYTE>> expected = modeltest::FromHexLines(zvtest::RunPython(std::string(modeltest::PythonArchive()) + R"(
for r in [struct.pack('<B', 1), struct.pack('<B', 1), struct.pack('<f', -2.5), struct.pack('<i', -7),
          cstr(b'held text')]:
    print(r.hex())
)"), true);
    ASSERT_EQ(expected.size(), 5u);

    struct Case {
        int typeId;
        int gate;
        const std::vector<BYTE>& bytes;
    } cases[] = {
        {TypeId::FloatSwitch, 40, expected[0]},        {TypeId::IntSwitch, 40, expected[0]},
        {TypeId::StringSwitch, 40, expected[0]},       {TypeId::FloatSelect, 75, expected[1]},
        {TypeId::IntSelect, 75, expected[1]},          {TypeId::StringSelect, 75, expected[1]},
        {TypeId::FloatSampleAndHold, 40, expected[2]}, {TypeId::IntSampleAndHold, 40, expected[3]},
        {TypeId::StringSampleAndHold, 40, expected[4]},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typeId);
        CInstCustom* c = Make<CInstCustom>(t.typeId);
        const int pin = PinFor(c);
        CRecorder* in0 = Feed(c, 0, pin);
        if (t.typeId == TypeId::IntSampleAndHold)
            in0->m_floatAnswer = -7.0f;
        else if (t.typeId == TypeId::StringSampleAndHold)
            in0->m_stringAnswer = "held text";
        else
            in0->m_floatAnswer = -2.5f;
        // Switches: input 1 selected; Selects: the Boolean turned true; S&H: a sample taken.
        if (dynamic_cast<CInstSelectBase*>(c)) {
            CRecorder* b = Feed(c, 2, kBoolPin);
            b->m_boolAnswer = true;
            Fire(b, kBoolPin);
        } else {
            Fire(Feed(c, 1, pin), pin);
        }
        const auto saved = Store([&](CArchive& ar) { c->SaveBinData(ar); });
        EXPECT_EQ(saved, t.bytes);

        CInstCustom* below = Make<CInstCustom>(t.typeId);
        EXPECT_EQ(Load(t.bytes, [&](CArchive& ar) { below->LoadBinData(ar, t.gate - 1); }), (long long)t.bytes.size());
        CInstCustom* loaded = Make<CInstCustom>(t.typeId);
        EXPECT_EQ(Load(t.bytes, [&](CArchive& ar) { loaded->LoadBinData(ar, t.gate); }), 0);
        EXPECT_EQ(Store([&](CArchive& ar) { loaded->SaveBinData(ar); }), t.bytes);
        EXPECT_NE(Store([&](CArchive& ar) { below->SaveBinData(ar); }), t.bytes);
    }
}

}  // namespace
