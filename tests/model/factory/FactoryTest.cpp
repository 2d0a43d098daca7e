// The component factory: the table covers every id, the ids that make nothing, the Selector's
// second id, the single-per-engine devices, the settings after construction, the module pin
// rows, and every class already built is made from its own symbol.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/model/SchematicTestSupport.h"

using namespace modeltest;

namespace {

class CModeProbe : public CProbe {
public:
    using CProbe::CProbe;
    void SetMode(int mode) { m_mode = mode; ++m_modeCalls; }
    int m_mode = 0;
    int m_modeCalls = 0;
};

class CVarProbe : public CProbe {
public:
    using CProbe::CProbe;
    void SetVarFlag(bool on) { m_var = on; }
    bool m_var = false;
};

class CGuiProbe : public CProbe {
public:
    CGuiProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool registerWithParent)
        : CProbe(engine, parent, symbol, x, y), m_registered(registerWithParent)
    {
    }
    bool m_registered;
};

// Fills the engine's slot of its kind while it lives, as the device components do.
class CDeviceProbe : public CProbe {
public:
    CDeviceProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CProbe(engine, parent, symbol, x, y)
    {
        if (CInstCustom** slot = Slot())
            *slot = this;
    }
    ~CDeviceProbe() override
    {
        CInstCustom** slot = Slot();
        if (slot && *slot == this)
            *slot = nullptr;
    }

private:
    CInstCustom** Slot()
    {
        if (!m_engine)
            return nullptr;
        switch (GetTypeId()) {
        case 6: return &m_engine->m_pXMidiIn;
        case 9: return &m_engine->m_pXLeftOut;
        case 10: return &m_engine->m_pXRightOut;
        default: return nullptr;
        }
    }
};

// The arguments the last RecordArgs call received.
SFactoryArgs g_lastArgs;
CInstCustom* RecordArgs(const SFactoryArgs& args)
{
    g_lastArgs = args;
    return new CProbe(args.engine, args.parent, args.symbol, args.x, args.y);
}

// The ids that never make a component.
std::set<int> NoneIds()
{
    std::set<int> ids = {14, 39, 429, 430};
    for (int id = 377; id <= 399; ++id)
        ids.insert(id);
    return ids;
}

class CreateInstTest : public ::testing::Test {
protected:
    ~CreateInstTest() override { EXPECT_EQ(CProbe::s_alive, 0); }

    std::unique_ptr<CInstCustom> Make(int typeId, CSynth* withEngine)
    {
        return std::unique_ptr<CInstCustom>(module.CreateInst(withEngine, &module, typeId, 3, 4));
    }

    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
};

}  // namespace

TEST_F(CreateInstTest, TableHasOneRowPerIdAndNamesTheIdsThatMakeNothing)
{
    const std::set<int> none = NoneIds();
    EXPECT_EQ(none.size(), 27u);
    int withClass = 0;
    for (int id = 0; id < kFactoryRows; ++id) {
        const SFactoryRow* row = GetFactoryRow(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->typeId, id);
        const bool expectClass = id != 0 && !none.count(id);
        EXPECT_EQ(row->className != nullptr, expectClass) << id;
        EXPECT_TRUE(row->className || !GetFactoryMaker(id)) << id;
        withClass += row->className != nullptr;
    }
    EXPECT_EQ(withClass, 421);
    EXPECT_EQ(GetFactoryRow(-1), nullptr);
    EXPECT_EQ(GetFactoryRow(kFactoryRows), nullptr);
    EXPECT_STREQ(GetFactoryRow(444)->className, GetFactoryRow(137)->className);
}

TEST_F(CreateInstTest, RefusedIdsMakeNothingEvenWithAMaker)
{
    std::vector<std::unique_ptr<CMakerOverride>> plugged;
    for (int id : NoneIds())
        plugged.push_back(std::make_unique<CMakerOverride>(id, MakePlain<CProbe>));
    for (int id : NoneIds()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Make(id, &engine), nullptr);
    }
    // Out of range; 0x10000 and 65535 are 0 and -1 in the low 16 bits.
    for (int id : {0, -1, -137, 449, 1000, 0x10000, 65535}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Make(id, &engine), nullptr);
    }
}

TEST_F(CreateInstTest, TheSelectorsSecondIdIsMadeAndSavedAsTheFirst)
{
    CMakerOverride selector(137, MakePlain<CProbe>);
    // A maker at 444 is never asked: the id is replaced first.
    CMakerOverride alias(444, MakePlain<CVarProbe>);
    for (int id : {444, 444 + 0x10000, 137}) {
        SCOPED_TRACE(id);
        std::unique_ptr<CInstCustom> c = Make(id, &engine);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(dynamic_cast<CVarProbe*>(c.get()), nullptr);
        EXPECT_EQ(c->GetTypeSymbol(), GetSymbol(137));
        EXPECT_EQ(c->GetTypeId(), 137);
        EXPECT_EQ(c->GetInputCount(), 2);
        std::vector<BYTE> record = Store([&](CArchive& ar) { c->SaveBin(ar); });
        ASSERT_GE(record.size(), 2u);
        EXPECT_EQ(record[0], 137);
        EXPECT_EQ(record[1], 0);
    }
}

TEST_F(CreateInstTest, SingleDevicesPerEngine)
{
    CMakerOverride midiIn(6, MakePlain<CDeviceProbe>);
    CMakerOverride leftOut(9, MakePlain<CDeviceProbe>);
    CMakerOverride rightOut(10, MakePlain<CDeviceProbe>);
    CMakerOverride other(TypeId::FloatAdd, MakePlain<CProbe>);
    CInstCustom* const* slots[] = {&engine.m_pXMidiIn, &engine.m_pXLeftOut, &engine.m_pXRightOut};
    const int ids[] = {6, 9, 10};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(ids[k]);
        std::unique_ptr<CInstCustom> first = Make(ids[k], &engine);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*slots[k], first.get());
        EXPECT_EQ(Make(ids[k], &engine), nullptr);
        // Other kinds are not held back by a taken slot.
        EXPECT_NE(Make(TypeId::FloatAdd, &engine), nullptr);
        // Without an engine there is no slot to test.
        EXPECT_NE(Make(ids[k], nullptr), nullptr);
        first.reset();
        EXPECT_EQ(*slots[k], nullptr);
        EXPECT_NE(Make(ids[k], &engine), nullptr);
    }
}

TEST_F(CreateInstTest, SettingsAfterConstruction)
{
    struct ModeCase {
        int id;
        int mode;
    };
    for (ModeCase c : {ModeCase{22, 0}, ModeCase{69, 0}, ModeCase{154, 2}, ModeCase{155, 3}}) {
        SCOPED_TRACE(c.id);
        CMakerOverride code(c.id, MakeWithMode<CModeProbe>);
        std::unique_ptr<CInstCustom> made = Make(c.id, &engine);
        auto* probe = dynamic_cast<CModeProbe*>(made.get());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_mode, c.mode);
        EXPECT_EQ(probe->m_modeCalls, c.mode == 0 ? 0 : 1);
        EXPECT_STREQ(GetFactoryRow(c.id)->className, "CInstCode");
    }
    struct VarCase {
        int id;
        const char* className;
        bool var;
    };
    for (VarCase c : {VarCase{88, "CInstString", false}, VarCase{11, "CInstFloat", false}, VarCase{29, "CInstInt", false},
                      VarCase{117, "CInstString", true}, VarCase{118, "CInstFloat", true},
                      VarCase{119, "CInstInt", true}}) {
        SCOPED_TRACE(c.id);
        CMakerOverride data(c.id, MakeVarForm<CVarProbe>);
        std::unique_ptr<CInstCustom> made = Make(c.id, &engine);
        auto* probe = dynamic_cast<CVarProbe*>(made.get());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_var, c.var);
        EXPECT_STREQ(GetFactoryRow(c.id)->className, c.className);
    }
    CMakerOverride gui(16, MakeRegistered<CGuiProbe>);
    std::unique_ptr<CInstCustom> made = Make(16, &engine);
    auto* probe = dynamic_cast<CGuiProbe*>(made.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->m_registered);
}

TEST_F(CreateInstTest, ModulePinRowsCarryTheirConnectorType)
{
    struct PinCase {
        int in;
        int out;
        int type;
    };
    const PinCase pins[] = {{2, 4, CT_STRING},    {3, 5, CT_FLOAT},      {23, 24, CT_POLY},    {60, 61, CT_VIEW},
                            {73, 74, CT_MIDI},    {75, 76, CT_MONO},     {80, 81, CT_COLOUR},  {82, 83, CT_AREA},
                            {91, 92, CT_INT},     {112, 113, CT_TRIGGER}, {114, 115, CT_BITMAP}, {122, 123, CT_POINTER},
                            {135, 136, CT_BUS},   {138, 139, CT_TEMPLATE}};
    for (const PinCase& p : pins) {
        SCOPED_TRACE(p.in);
        EXPECT_STREQ(GetFactoryRow(p.in)->className, "CInstAllIn");
        EXPECT_EQ(GetFactoryRow(p.in)->param, p.type);
        EXPECT_STREQ(GetFactoryRow(p.out)->className, "CInstAllOut");
        EXPECT_EQ(GetFactoryRow(p.out)->param, p.type);
    }
    // The maker hears the row's parameter, the module the factory was invoked on (pins are
    // added to it) and the parent passed, which may differ.
    CMakerOverride record(3, RecordArgs);
    CInstModule other(&engine, nullptr, nullptr, 0, 0);
    std::unique_ptr<CInstCustom> made(module.CreateInst(&engine, &other, 3 + 0x30000, 300, 7));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_lastArgs.param, CT_FLOAT);
    EXPECT_EQ(g_lastArgs.module, &module);
    EXPECT_EQ(g_lastArgs.parent, &other);
    EXPECT_EQ(g_lastArgs.engine, &engine);
    EXPECT_EQ(g_lastArgs.symbol, GetSymbol(3));
    EXPECT_EQ(g_lastArgs.x, 300 % 256);
    EXPECT_EQ(g_lastArgs.y, 7);
}

TEST_F(CreateInstTest, EveryBuiltClassIsMadeFromItsOwnSymbol)
{
    int made = 0;
    for (int id = 1; id < kFactoryRows; ++id) {
        // Each component goes where the factory's callers put it, into the schematic of the
        // module it was made for, which deletes it as it would in a design.
        CInstModule holder(&engine, nullptr, nullptr, 0, 0);
        CInstCustom* c = holder.CreateInst(&engine, &holder, id, 7, 9);
        if (!c)
            continue;
        SCOPED_TRACE(id);
        ++made;
        const int expectedId = id == 444 ? 137 : id;
        EXPECT_EQ(c->GetTypeId(), expectedId);
        EXPECT_EQ(c->GetTypeSymbol(), GetSymbol(expectedId));
        EXPECT_EQ(c->GetParent(), &holder);
        EXPECT_EQ(c->GetTopLevel(), &engine);
        EXPECT_EQ(c->GetGridX(), 7);
        EXPECT_EQ(c->GetGridY(), 9);
        EXPECT_NE(GetFactoryMaker(expectedId), nullptr);
        // The factory adds nothing to a schematic itself.
        EXPECT_EQ(holder.GetSchematic()->GetComponentCount(), 0);
        EXPECT_TRUE(holder.GetSchematic()->AddComponent(c));
    }
    // The Module at least.
    EXPECT_GE(made, 1);
}

TEST_F(CreateInstTest, AFamilysMakersAreCheckedAgainstTheirRows)
{
    const FactoryMaker module = GetFactoryMaker(1);
    ASSERT_NE(module, nullptr);
    const FactoryMaker unbuilt = GetFactoryMaker(TypeId::FloatAdd);
    const SFactoryMaker makers[] = {
        {1, "CInstModule", module},                     // the same maker again: no change
        {1, "CInstWirelessOut", RecordArgs},            // not the class of row 1
        {TypeId::FloatAdd, "CInstModule", RecordArgs},  // nor of this row
        {14, "CProbe", RecordArgs},                     // an id that makes nothing
        {449, "CProbe", RecordArgs},                    // no such row
        {TypeId::FloatAdd, "CInstFloatAdd", nullptr},   // no maker
    };
    CMessageRecorder messages;
    EXPECT_FALSE(InstallFactoryMakers(makers));
    ASSERT_EQ(messages.Count(), 5);
    EXPECT_EQ(messages.Texts()[0], "InstallFactoryMakers> type id 1 does not make CInstWirelessOut");
    EXPECT_EQ(GetFactoryMaker(1), module);
    EXPECT_EQ(GetFactoryMaker(TypeId::FloatAdd), unbuilt);
    EXPECT_EQ(GetFactoryMaker(14), nullptr);
    EXPECT_EQ(GetFactoryMaker(449), nullptr);
}
