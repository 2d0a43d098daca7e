// The PC keyboard's components: XMIDI In receiving the keyboard's notes, Key Down and Key Up
// firing the key messages of the schematic window, and their order against the notes.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/AppSettings.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "runtime/InstKeyDown.h"
#include "runtime/InstXMidiIn.h"
#include "tests/runtime/MidiTestSupport.h"

using namespace miditest;

namespace {

// One log for every recorder of a test, so that the order between components shows.
using Log = std::vector<std::string>;

// A Boolean source (its output answers the value it holds).
class CBoolSource : public CInstCustom {
public:
    CBoolSource(CSynth* engine, CInstCustom* parent, const CSymbol* symbol)
        : CInstCustom(engine, parent, symbol, 0, 0) {}
    bool R2L_GetBoolean(int, short) override { return value; }
    bool value = true;
};

// Three Int inputs that write down each trigger with its call id and the value read with it.
class CTriggerRecorder : public CInstCustom {
public:
    CTriggerRecorder(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, Log* log, const char* name)
        : CInstCustom(engine, parent, symbol, 0, 0), m_log(log), m_name(name) {}
    void L2R_TriggerId(int callId, short i) override
    {
        m_log->push_back(m_name + " in" + std::to_string(i) + "=" + std::to_string(GetInput(i)->GetInt(callId)));
        callIds.push_back(callId);
    }
    std::vector<int> callIds;

private:
    Log* m_log;
    std::string m_name;
};

// A Midi input that writes down each message with its call id.
class CNoteRecorder : public CInstCustom {
public:
    CNoteRecorder(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, Log* log, const char* name)
        : CInstCustom(engine, parent, symbol, 0, 0), m_log(log), m_name(name) {}
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short) override
    {
        char text[64];
        std::snprintf(text, sizeof text, " %02X ch%d %d %d", status, channel, data1, data2);
        m_log->push_back(m_name + text);
        callIds.push_back(callId);
    }
    std::vector<int> callIds;

private:
    Log* m_log;
    std::string m_name;
};

class KeyboardComponentsTest : public MidiFixture {
protected:
    KeyboardComponentsTest() : savedSettings(GetAppSettings())
    {
        boolSymbol = MakeSymbol(903, {}, {CT_BOOLEAN});
        intsSymbol = MakeSymbol(904, {CT_INT, CT_INT, CT_INT}, {});
    }
    ~KeyboardComponentsTest() override { GetAppSettings() = savedSettings; }

    static std::unique_ptr<CSymbol> MakeSymbol(int id, std::vector<int> inputs, std::vector<int> outputs)
    {
        auto symbol = std::make_unique<CSymbol>(&SymbolLibrary());
        symbol->SetId(id);
        symbol->SetBounds(-1, 0, 6, 8);
        float y = 1;
        for (int type : inputs)
            symbol->AddInput(type, 0, y++, "");
        y = 1;
        for (int type : outputs)
            symbol->AddOutput(type, 5, y++, "");
        return symbol;
    }

    template <class C, class... Args>
    C* Place(Args&&... args)
    {
        C* c = new C(engine, Root(), std::forward<Args>(args)...);
        Root()->GetSchematic()->AddComponent(c);
        return c;
    }

    void Link(CInstCustom* from, int out, CInstCustom* to, int in)
    {
        CLink* link = new CLink(Root());
        link->SetStartConnector(from->GetOutput(out));
        link->SetEndConnector(to->GetInput(in));
        Root()->GetSchematic()->AddLink(link);
    }

    // A Key Down or Key Up fed by a Boolean source and feeding a trigger recorder.
    CInstKeyDown* MakeKeyComponent(int typeId, bool enable, const char* name)
    {
        auto* key = Make<CInstKeyDown>(typeId);
        auto* source = Place<CBoolSource>(boolSymbol.get());
        source->value = enable;
        Link(source, 0, key, 0);
        auto* rec = Place<CTriggerRecorder>(intsSymbol.get(), &log, name);
        for (int k = 0; k < 3; ++k)
            Link(key, k, rec, k);
        key->Evaluate();
        recorders.push_back(rec);
        return key;
    }

    CAppSettings savedSettings;
    std::unique_ptr<CSymbol> boolSymbol;
    std::unique_ptr<CSymbol> intsSymbol;
    std::vector<CTriggerRecorder*> recorders;
    Log log;
};

TEST_F(KeyboardComponentsTest, TheFactoryMakesOneXMidiInPerEngineAndBothKeyComponents)
{
    for (int id : {TypeId::XMidiIn, TypeId::KeyDown, TypeId::KeyUp}) {
        SCOPED_TRACE(id);
        EXPECT_NE(GetFactoryMaker(id), nullptr);
    }
    auto* xmidi = Make<CInstXMidiIn>(TypeId::XMidiIn);
    EXPECT_EQ(engine->m_pXMidiIn, xmidi);
    EXPECT_EQ(Root()->CreateInst(engine, Root(), TypeId::XMidiIn, 20, 20), nullptr);
    EXPECT_STREQ(xmidi->GetName(), "XMIDI In");
    EXPECT_STREQ(xmidi->GetDescription(),
                 "Gets MIDI messages from an external MIDI controller. At the moment external MIDI input is only "
                 "taken from your PC keyboard");

    auto* down = Make<CInstKeyDown>(TypeId::KeyDown);
    auto* up = Make<CInstKeyUp>(TypeId::KeyUp);
    EXPECT_STREQ(down->GetName(), "Key Down");
    EXPECT_STREQ(down->GetDescription(), "Handles key down events");
    EXPECT_STREQ(up->GetName(), "Key Up");
    EXPECT_STREQ(up->GetDescription(), "Handles key up events");
    ASSERT_EQ(down->GetOutputCount(), 3);
    EXPECT_STREQ(down->GetOutput(1)->GetLabel(), "RepCnt");
}

TEST_F(KeyboardComponentsTest, XMidiInHoldsThePcKeyboardWhileItIsInTheDesign)
{
    CInstMidiIn* in = MakeMidiIn();
    auto* xmidi = Make<CInstXMidiIn>(TypeId::XMidiIn);
    EXPECT_TRUE(in->IsRowBlocked(0));

    struct Step {
        const char* what;
        void (*act)(CInstXMidiIn*);
        bool taken;
    };
    const Step steps[] = {
        {"disconnected", [](CInstXMidiIn* x) { x->Disconnect(); }, false},
        {"reconnected", [](CInstXMidiIn* x) { x->Reconnect(); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(xmidi);
        EXPECT_EQ(engine->m_pXMidiIn != nullptr, s.taken);
        EXPECT_EQ(in->IsRowBlocked(0), s.taken);
    }

    // Deleted: the row is free, and a new XMIDI In can be made.
    Root()->GetSchematic()->RemoveComponent(xmidi);
    delete xmidi;
    EXPECT_EQ(engine->m_pXMidiIn, nullptr);
    EXPECT_FALSE(in->IsRowBlocked(0));
    in->ToggleRow(0);
    EXPECT_EQ(engine->m_pPcKeyboardMidiIn, in);

    // A new XMIDI In does not take the row away from the MIDI In holding it: both get the
    // notes, XMIDI In first.
    auto* second = Make<CInstXMidiIn>(TypeId::XMidiIn);
    ASSERT_NE(second, nullptr);
    auto* fromX = Place<CNoteRecorder>(recorderSymbol.get(), &log, "xmidi");
    auto* fromIn = Place<CNoteRecorder>(recorderSymbol.get(), &log, "midi in");
    Connect(second, fromX);
    Connect(in, fromIn);
    GetAppSettings().m_pcKeyboardMidiChannel = 5;
    engine->OnKeyDown('Q', 1, 0);
    engine->OnKeyUp('Q', 1, 0xC000);
    EXPECT_EQ(log, (Log{"xmidi 90 ch5 60 127", "midi in 90 ch5 60 127", "xmidi 80 ch5 60 127",
                        "midi in 80 ch5 60 127"}));
    // XMIDI In's notes carry call ids of the engine's own counter, one per note.
    ASSERT_EQ(fromX->callIds.size(), 2u);
    EXPECT_LT(fromX->callIds[0], fromX->callIds[1]);
    EXPECT_LT(fromX->callIds[1], engine->m_callId.load());
}

TEST_F(KeyboardComponentsTest, KeyComponentsFireEveryKeyBeforeItsNote)
{
    auto* xmidi = Make<CInstXMidiIn>(TypeId::XMidiIn);
    Connect(xmidi, Place<CNoteRecorder>(recorderSymbol.get(), &log, "note"));
    CInstKeyDown* down = MakeKeyComponent(TypeId::KeyDown, true, "down");
    CInstKeyDown* up = MakeKeyComponent(TypeId::KeyUp, true, "up");
    EXPECT_TRUE(down->IsEnabled());
    EXPECT_EQ(engine->m_keyDownComponents.Vector(), (std::vector<CInstCustom*>{down}));
    EXPECT_EQ(engine->m_keyUpComponents.Vector(), (std::vector<CInstCustom*>{up}));

    // Holding Z: the first key-down plays the note, the repeats only reach Key Down.
    engine->OnKeyDown('Z', 1, 0x2C);
    engine->OnKeyDown('Z', 3, 0x402C);
    engine->OnKeyUp('Z', 1, 0xC02C);
    // A key that plays no note still fires.
    engine->OnKeyDown(0x70, 1, 0x3B);
    EXPECT_EQ(log, (Log{"down in0=90", "down in1=1", "down in2=44", "note 90 ch1 48 127",  //
                        "down in0=90", "down in1=3", "down in2=16428",                   //
                        "up in0=90", "up in1=1", "up in2=49196", "note 80 ch1 48 127",   //
                        "down in0=112", "down in1=1", "down in2=59"}));

    // One call id for the three outputs of one key, a new one for the next key.
    const std::vector<int>& ids = recorders[0]->callIds;
    ASSERT_EQ(ids.size(), 9u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
    EXPECT_NE(ids[2], ids[3]);
    EXPECT_EQ(ids[3], ids[5]);
}

TEST_F(KeyboardComponentsTest, KeyComponentsFireOnlyWhileTheirInputReadsTrue)
{
    struct Case {
        const char* what;
        bool linked;
        bool value;
        bool listed;
    };
    const Case cases[] = {
        {"unlinked input reads false", false, true, false},
        {"false", true, false, false},
        {"true", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        auto* key = Make<CInstKeyDown>(TypeId::KeyDown);
        auto* rec = Place<CTriggerRecorder>(intsSymbol.get(), &log, "rec");
        Link(key, 0, rec, 0);
        if (c.linked) {
            auto* source = Place<CBoolSource>(boolSymbol.get());
            source->value = c.value;
            Link(source, 0, key, 0);
        }
        key->Evaluate();
        EXPECT_EQ(key->IsEnabled(), c.listed);
        EXPECT_EQ(engine->m_keyDownComponents.Find(key) >= 0, c.listed);
        engine->OnKeyDown('A', 1, 0);
        engine->OnKeyUp('A', 1, 0);
        EXPECT_EQ(log.size(), c.listed ? 1u : 0u);
        Root()->GetSchematic()->RemoveComponent(key);
        delete key;
        EXPECT_EQ(engine->m_keyDownComponents.Find(key), -1) << "a deleted component leaves the list";
    }

    // A trigger on the input reads it again: listed once however often it reads true, and
    // gone when it reads false.
    CInstKeyDown* up = MakeKeyComponent(TypeId::KeyUp, true, "up");
    up->L2R_TriggerId(up->NewCallId(), 0);
    EXPECT_EQ(engine->m_keyUpComponents.GetSize(), 1);
    static_cast<CBoolSource*>(up->GetInput(0)->GetLink(0)->GetStart()->GetOwner())->value = false;
    up->L2R_TriggerId(up->NewCallId(), 0);
    EXPECT_FALSE(up->IsEnabled());
    EXPECT_EQ(engine->m_keyUpComponents.GetSize(), 0);
}

TEST_F(KeyboardComponentsTest, WithoutAnEngineNothingRegistersOrFires)
{
    CInstXMidiIn xmidi(nullptr, nullptr, GetSymbol(TypeId::XMidiIn), 0, 0);
    xmidi.Disconnect();
    xmidi.Reconnect();
    CInstKeyDown down(nullptr, nullptr, GetSymbol(TypeId::KeyDown), 0, 0);
    down.Evaluate();
    down.OnKey('Z', 2, 3);
    EXPECT_FALSE(down.IsEnabled());
    EXPECT_EQ(down.R2L_GetInt(0, 0), 'Z');
    EXPECT_EQ(down.R2L_GetInt(0, 1), 2);
    EXPECT_EQ(down.R2L_GetInt(0, 2), 3);
    EXPECT_EQ(down.R2L_GetInt(0, 3), 0);
    EXPECT_EQ(engine->m_pXMidiIn, nullptr);
}

}  // namespace
