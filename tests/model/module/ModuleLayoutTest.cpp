// The module's pins and connectors: making pins through the factory, arranging the connectors by
// the pins' positions, resizing, taking pins out and putting them back, pins that die while
// listed, and the tests and lookups over the whole module.
#include <gtest/gtest.h>

#include <cmath>

#include "model/module/Developer.h"
#include "model/factory/TypeIds.h"
#include "platform/Exceptions.h"
#include "engine/AppSettings.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/model/SchematicTestSupport.h"

using namespace modeltest;

namespace {

// Shared checks for one connector row of the module under test. The pin list and the connector
// list are parallel, so both helpers look up the same index k in each and then compare the
// connector's own index byte, its offsets and the index stored in the pin. Rows start at y offset
// 2 and lie two apart: k = 0 gives 2, k = 3 gives 8. Inputs sit at x offset -1, just left of the
// module.
class ModuleLayoutTest : public ModulePinFixture {
protected:
    // Input connector k's (index byte, x offset, y offset) and its pin's index.
    void ExpectInput(int k, CInstAllIn* pin)
    {
        SCOPED_TRACE(k);
        // A failed ASSERT leaves only this helper, so it stops the reads through the connector
        // below while the calling test goes on.
        ASSERT_EQ(sub->GetInputPin(k), pin);
        CConnIn* c = sub->GetInput(k);
        EXPECT_EQ(c->GetIndex(), k);
        EXPECT_EQ(c->GetOffsetX(), -1);
        EXPECT_EQ(c->GetOffsetY(), 2 * k + 2);
        EXPECT_EQ(pin->GetInIndex(), k);
    }
    // The x offset is a parameter because output connectors sit on the right edge and move with
    // the width: a module 6 wide has them at 5.
    void ExpectOutput(int k, CInstAllOut* pin, int x)
    {
        SCOPED_TRACE(k);
        ASSERT_EQ(sub->GetOutputPin(k), pin);
        CConnOut* c = sub->GetOutput(k);
        EXPECT_EQ(c->GetIndex(), k);
        EXPECT_EQ(c->GetOffsetX(), x);
        EXPECT_EQ(c->GetOffsetY(), 2 * k + 2);
        EXPECT_EQ(pin->GetOutIndex(), k);
    }
};

}  // namespace

// The type ids are given as plain numbers beside the connector type each must bring. The typed
// pins bring a fixed type, while 138, the generic module input, starts as Template. Each pin is
// appended, so the loop counter is also its expected index.
TEST_F(ModuleLayoutTest, PinsBringTheirConnectorsOfTheRowsType)
{
    struct Case {
        int typeId;
        int connType;
    };
    const Case inputs[] = {{3, CT_FLOAT}, {138, CT_TEMPLATE}, {23, CT_POLY}, {135, CT_BUS}};
    for (int k = 0; k < 4; ++k) {
        CInstAllIn* pin = AddIn(inputs[k].typeId, 30, 40);
        ExpectInput(k, pin);
        EXPECT_EQ(sub->GetInput(k)->GetTypeId(), inputs[k].connType);
        EXPECT_EQ(pin->GetParent(), sub);
        EXPECT_EQ(pin->GetTopLevel(), &engine);
        EXPECT_EQ(pin->GetGridX(), 30);
    }
    CInstAllOut* out = AddOut(TypeId::ModuleOutPin);
    ExpectOutput(0, out, 5);
    EXPECT_EQ(sub->GetOutput(0)->GetTypeId(), CT_TEMPLATE);

    // A connector type without a pin prototype: a pin without connector, in no list.
    CInstAllIn* orphan = sub->AddInputPin(0, GetSymbol(TypeId::FloatInPin), 0, 0);
    CInstAllOut* orphanOut = sub->AddOutputPin(99, GetSymbol(TypeId::FloatOutPin), 0, 0);
    // An index of -1 marks a pin that was not entered in the module's lists, so the counts below
    // still show just the four inputs and one output made before.
    EXPECT_EQ(orphan->GetInIndex(), -1);
    EXPECT_EQ(orphanOut->GetOutIndex(), -1);
    EXPECT_EQ(sub->GetInputCount(), 4);
    EXPECT_EQ(sub->GetInputPinCount(), 4);
    EXPECT_EQ(sub->GetOutputPinCount(), 1);
    // Neither orphan was placed in a schematic or listed, so the test owns both and deletes them
    // itself. Their destructors must leave the module's lists alone, although the module is their
    // parent.
    delete orphan;
    delete orphanOut;
    EXPECT_EQ(sub->GetInputCount(), 4);
}

// The pins are added out of order on purpose. As (row, column) the inputs are right (6, 4), left
// (6, 2), upper (1, 9) and the twins (9, 5), so sorting gives upper, left, right, twinA, twinB.
// The outputs are sorted apart from the inputs: high in row 2 goes before low in row 8.
TEST_F(ModuleLayoutTest, ArrangingSortsByRowThenColumnAndConnectorsTravelWithTheirPins)
{
    CInstAllIn* right = AddIn(TypeId::ModuleInPin, 4, 6);
    CInstAllIn* left = AddIn(TypeId::ModuleInPin, 2, 6);
    CInstAllIn* upper = AddIn(TypeId::ModuleInPin, 9, 1);
    CInstAllIn* twinA = AddIn(TypeId::ModuleInPin, 5, 9);
    CInstAllIn* twinB = AddIn(TypeId::ModuleInPin, 5, 9);
    CValueSource* outside = Place<CValueSource>(top, floatSymbol.get());
    CConnIn* leftConnector = sub->GetInput(1);
    Wire(top, outside, 0, sub, 1);  // the link belongs to left's connector
    CInstAllOut* low = AddOut(TypeId::ModuleOutPin, 0, 8);
    CInstAllOut* high = AddOut(TypeId::ModuleOutPin, 0, 2);

    sub->ArrangeConnectors();
    ExpectInput(0, upper);
    ExpectInput(1, left);
    ExpectInput(2, right);
    ExpectInput(3, twinA);  // the same place keeps the order
    ExpectInput(4, twinB);
    // Pointer identity matters here: the connector object goes with its pin, so a link that points
    // at it needs no rewiring. Making new connectors in sorted order would leave the outside link
    // attached to the wrong pin or to none.
    EXPECT_EQ(sub->GetInput(1), leftConnector);
    EXPECT_EQ(leftConnector->GetLink(0)->GetStart(), outside->GetOutput(0));
    ExpectOutput(0, high, 5);
    ExpectOutput(1, low, 5);
    // Five inputs need 12 rows.
    EXPECT_EQ(sub->GetHeight(), 12);
    // Width 6 agrees with the x offset of 5 checked for the outputs above, one less than the
    // width.
    EXPECT_EQ(sub->GetWidth(), 6);
}

TEST_F(ModuleLayoutTest, ResizeKeepsWhatTheConnectorsNeed)
{
    // Five inputs stand against two outputs, so the longer input side decides the height of 12
    // expected in each row below.
    for (int k = 0; k < 5; ++k)
        AddIn(TypeId::ModuleInPin, 0, BYTE(2 * k));
    AddOut(TypeId::ModuleOutPin, 0, 0);
    AddOut(TypeId::ModuleOutPin, 0, 2);
    struct Case {
        float w;
        float h;
        int width;
        int height;
    };
    // The expected width is the requested one less 2, cut to a whole number and at least 2: 10.0
    // gives 8, 25.5 gives 23, and 3.9 would give 1 and so becomes 2. NaN also ends at 2, and 1e30
    // saturates at the largest int. The requested height has no effect: 1, 40 and 0 all give 12.
    for (Case c : {Case{10.0f, 1.0f, 8, 12}, Case{3.9f, 40.0f, 2, 12}, Case{25.5f, 0.0f, 23, 12},
                   Case{std::nanf(""), 1.0f, 2, 12}, Case{1e30f, 1.0f, 2147483647, 12}}) {
        SCOPED_TRACE(c.w);
        sub->SetEditWidth(c.w, c.h);
        EXPECT_EQ(sub->GetWidth(), c.width);
        EXPECT_EQ(sub->GetHeight(), c.height);
        // The offset checks run for ordinary widths only, which leaves out the saturated row. At
        // width 8 the outputs must have moved to x offset 7, while their rows stay where they
        // were.
        if (c.width < 100) {
            EXPECT_EQ(sub->GetOutput(0)->GetOffsetX(), c.width - 1);
            EXPECT_EQ(sub->GetOutput(1)->GetOffsetY(), 4);
        }
    }
    // Without pins the height is 3.
    CInstModule* empty = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 0, 0));
    top->GetSchematic()->AddComponent(empty);
    // The same width rule holds without pins, 6 giving 4, and the requested height of 30 is
    // ignored here too.
    empty->SetEditWidth(6.0f, 30.0f);
    EXPECT_EQ(empty->GetWidth(), 4);
    EXPECT_EQ(empty->GetHeight(), 3);
}

// Taking a pin out must be fully reversible. The pin keeps its index and its connector object
// while it is away, and the links on both sides of the module boundary leave and return with it.
// The source value 4.0 is read at the far end to show that the restored path really carries data.
TEST_F(ModuleLayoutTest, APinTakenOutTakesItsConnectorAndLinksAndPutsThemBack)
{
    CInstAllIn* pins[3] = {AddIn(TypeId::FloatInPin, 0, 0), AddIn(TypeId::FloatInPin, 0, 2),
                           AddIn(TypeId::FloatInPin, 0, 4)};
    CValueSource* outside = Place<CValueSource>(top, floatSymbol.get());
    outside->m_float = 4.0f;
    CConnIn* middle = sub->GetInput(1);
    Link(top, outside, 0, sub, 1);
    CRecorder* inside = Place<CRecorder>(sub, floatSymbol.get());
    Link(sub, pins[1], 0, inside, 0);

    // This one call has to detach two links in two schematics: the one inside the module from the
    // pin to the recorder, and the one in the parent from the source to the pin's connector.
    // Leaving either behind would keep a link to a connector that is no longer listed.
    sub->GetSchematic()->RemoveComponent(pins[1]);
    EXPECT_EQ(sub->GetInputCount(), 2);
    ExpectInput(0, pins[0]);
    // The later pin moves down from index 2 to 1, and its connector's row and index byte are
    // renumbered with it.
    ExpectInput(1, pins[2]);
    EXPECT_EQ(pins[1]->GetInIndex(), 1);  // kept for the restore
    EXPECT_EQ(pins[1]->GetKeptConnector(), middle);
    EXPECT_EQ(outside->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(inside->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), 0);

    // The kept index 1 decides the place, so the pin goes back between the other two and pins[2]
    // is pushed up to 2 again.
    EXPECT_TRUE(sub->GetSchematic()->InsertComponent(pins[1]));
    ExpectInput(0, pins[0]);
    ExpectInput(1, pins[1]);
    ExpectInput(2, pins[2]);
    EXPECT_EQ(sub->GetInput(1), middle);
    EXPECT_EQ(pins[1]->GetKeptConnector(), nullptr);
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), 1);
    EXPECT_EQ(inside->GetInput(0)->GetFloat(engine.NewCallId()), 4.0f);

    // Pins after it went meanwhile: the restore appends.
    sub->GetSchematic()->RemoveComponent(pins[1]);
    sub->GetSchematic()->RemoveComponent(pins[2]);
    // A removed pin no longer belongs to the schematic, so the test has to delete it.
    delete pins[2];
    // The kept index is 1 and only pins[0] is left, so position 1 is now the end of the list.
    EXPECT_TRUE(sub->GetSchematic()->InsertComponent(pins[1]));
    ExpectInput(0, pins[0]);
    ExpectInput(1, pins[1]);
    EXPECT_EQ(sub->GetInputCount(), 2);

    // A pin destroyed while out of its module destroys the connector it kept and its links.
    sub->GetSchematic()->RemoveComponent(pins[1]);
    // The links were detached but still held for a possible restore. With the pin gone nobody can
    // put them back, so the counts at both far ends must stay 0.
    delete pins[1];
    EXPECT_EQ(sub->GetInputCount(), 1);
    EXPECT_EQ(outside->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(inside->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), 0);
}

// The output counterpart, with the connector's link in the parent schematic. After the restore the
// outside input must be fed by the module's output connector again, not just have a link of some
// kind.
TEST_F(ModuleLayoutTest, AnOutputPinTakenOutAndBack)
{
    CInstAllOut* only = AddOut(TypeId::FloatOutPin);
    CRecorder* outside = Place<CRecorder>(top, floatSymbol.get());
    Link(top, sub, 0, outside, 0);
    sub->GetSchematic()->RemoveComponent(only);
    EXPECT_EQ(sub->GetOutputCount(), 0);
    EXPECT_EQ(outside->GetInput(0)->GetLinkCount(), 0);
    EXPECT_TRUE(sub->GetSchematic()->InsertComponent(only));
    ExpectOutput(0, only, 5);
    EXPECT_EQ(outside->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(outside->GetInput(0)->GetLink(0)->GetStart(), sub->GetOutput(0));

    // A pin never numbered only takes its own links out and back.
    auto* loose = new CInstAllOut(&engine, sub, GetSymbol(TypeId::FloatOutPin), 0, 0);
    // The pin was built with a plain constructor call instead of the factory, and adding it to the
    // schematic does not list it either. The output count therefore stays at 1 through the removal
    // and the restore, where only the numbered pin counts.
    sub->GetSchematic()->AddComponent(loose);
    sub->GetSchematic()->RemoveComponent(loose);
    EXPECT_EQ(sub->GetOutputCount(), 1);
    EXPECT_TRUE(sub->GetSchematic()->InsertComponent(loose));
    EXPECT_EQ(sub->GetOutputCount(), 1);
}

TEST_F(ModuleLayoutTest, TheMiddleOfThreeOutputPinsTakenOutComesBackAtItsIndex)
{
    CInstAllOut* pins[3] = {AddOut(TypeId::FloatOutPin, 0, 0), AddOut(TypeId::FloatOutPin, 0, 2),
                            AddOut(TypeId::FloatOutPin, 0, 4)};
    // The right edge is read once up front, because taking pins out and putting them back must not
    // change the width.
    const int x = sub->GetOutput(0)->GetOffsetX();
    CConnOut* middle = sub->GetOutput(1);
    CValueSource* inside = Place<CValueSource>(sub, floatSymbol.get());
    inside->m_float = 6.0f;
    Link(sub, inside, 0, pins[1], 0);
    CRecorder* outside = Place<CRecorder>(top, floatSymbol.get());
    Link(top, sub, 1, outside, 0);
    // Reading 6.0 before anything is removed proves the path from the inside source through
    // pins[1] and its connector to the outside recorder, so the same read after the restore is a
    // real comparison.
    ASSERT_EQ(outside->GetInput(0)->GetFloat(engine.NewCallId()), 6.0f);

    sub->GetSchematic()->RemoveComponent(pins[1]);
    EXPECT_EQ(sub->GetOutputCount(), 2);
    ExpectOutput(0, pins[0], x);
    ExpectOutput(1, pins[2], x);
    EXPECT_EQ(pins[1]->GetOutIndex(), 1);  // kept for the restore
    EXPECT_EQ(pins[1]->GetKeptConnector(), middle);
    EXPECT_EQ(outside->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(inside->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), 0);

    EXPECT_TRUE(sub->GetSchematic()->InsertComponent(pins[1]));
    ExpectOutput(0, pins[0], x);
    ExpectOutput(1, pins[1], x);
    ExpectOutput(2, pins[2], x);
    EXPECT_EQ(sub->GetOutput(1), middle);
    ASSERT_EQ(outside->GetInput(0)->GetLinkCount(), 1);
    // The link must start at the very connector that was kept. If the restore made a new one, the
    // outside input could hang on an object that is not in the module's list.
    EXPECT_EQ(outside->GetInput(0)->GetLink(0)->GetStart(), middle);
    EXPECT_EQ(outside->GetInput(0)->GetFloat(engine.NewCallId()), 6.0f);

    // Pins after it went meanwhile: the restore appends the pin and its connector.
    sub->GetSchematic()->RemoveComponent(pins[1]);
    sub->GetSchematic()->RemoveComponent(pins[2]);
    delete pins[2];
    // With pins[2] deleted only pins[0] is listed, so the kept index 1 equals the count and the
    // pin goes to the end.
    EXPECT_TRUE(sub->GetSchematic()->InsertComponent(pins[1]));
    EXPECT_EQ(sub->GetOutputCount(), 2);
    ExpectOutput(0, pins[0], x);
    ExpectOutput(1, pins[1], x);
    EXPECT_EQ(sub->GetOutput(1), middle);
    EXPECT_EQ(outside->GetInput(0)->GetFloat(engine.NewCallId()), 6.0f);
}

TEST_F(ModuleLayoutTest, APinThatDiesWhileListedLeavesNoConnectorBehind)
{
    // Made for the module but never placed in its schematic, as in a refused clone.
    CInstAllIn* first = AddIn(TypeId::FloatInPin, 0, 0);
    // The factory call alone lists the pin and gives it a connector, without any AddComponent. It
    // therefore takes index 1 and the next pin gets index 2, which is why the two wires below go
    // to inputs 1 and 2.
    auto* unplaced = static_cast<CInstAllIn*>(sub->CreateInst(&engine, sub, TypeId::FloatInPin, 0, 2));
    CInstAllIn* third = AddIn(TypeId::FloatInPin, 0, 4);
    CValueSource* outside = Place<CValueSource>(top, floatSymbol.get());
    Wire(top, outside, 0, sub, 1);
    Wire(top, outside, 0, sub, 2);
    // The destructor has to take the pin out of the module's lists itself, since no schematic will
    // do it. The third pin then moves from index 2 to 1 and keeps its own link.
    delete unplaced;
    EXPECT_EQ(sub->GetInputCount(), 2);
    ExpectInput(0, first);
    ExpectInput(1, third);
    EXPECT_EQ(sub->GetInput(1)->GetLinkCount(), 1);
    EXPECT_EQ(outside->GetOutput(0)->GetLinkCount(), 1);  // the dead connector's link went with it
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), 1);

    // A schematic record that fails after a pin: the pin and its connector both go.
    CMakerOverride probes(TypeId::FloatAdd, MakePlain<CProbe>);
    CInstModule* holder = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 0, 0));
    top->GetSchematic()->AddComponent(holder);
    std::vector<BYTE> bytes = Store([&](CArchive& ar) {
        // The leading byte announces two components. The first is a complete Float input pin (type
        // id, x, y, caption); the second has its type id and x, then the data ends before y.
        ar << BYTE(2);
        ar << short(3) << BYTE(1) << BYTE(2) << CString("pin");
        ar << short(TypeId::FloatAdd) << BYTE(0);  // cut short inside the second record
    });
    // The exception must reach the caller, and by then the load must have undone its work: no
    // component in the schematic, no pin or connector listed for the pin that was read completely,
    // and no live probe.
    EXPECT_THROW(Load(bytes, [&](CArchive& ar) { holder->GetSchematic()->LoadBin(ar, 80); }), CArchiveException);
    EXPECT_EQ(holder->GetSchematic()->GetComponentCount(), 0);
    EXPECT_EQ(holder->GetInputCount(), 0);
    EXPECT_EQ(holder->GetInputPinCount(), 0);
    EXPECT_EQ(CProbe::s_alive, 0);
}

TEST_F(ModuleLayoutTest, ConnectorTypeTestsOverThePins)
{
    // A module without pins does not pass, and below neither does one with inputs only. The answer
    // turns true once both sides have pins and all of them are MIDI or Mono; a single Float output
    // turns it false again.
    EXPECT_FALSE(sub->AreAllPinsMidiOrMono());
    AddIn(TypeId::MidiInPin);  // MIDI
    AddIn(TypeId::MonoInPin);  // Mono
    EXPECT_FALSE(sub->AreAllPinsMidiOrMono());  // no output
    AddOut(TypeId::MonoOutPin); // Mono
    EXPECT_TRUE(sub->AreAllPinsMidiOrMono());
    AddOut(TypeId::FloatOutPin);  // Float
    EXPECT_FALSE(sub->AreAllPinsMidiOrMono());

    struct Case {
        int index;
        bool has;
    };
    // Name-table indices: 4 Midi, 7 Mono (id 6), 3 Float... and Poly (5 or 6) finds the Mono
    // output.
    for (Case c : {Case{4, true}, Case{7, true}, Case{2, true}, Case{3, false}, Case{5, true}, Case{6, true},
                   Case{21, false}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(sub->HasConnectorType(c.index), c.has);
    }
    CInstModule* other = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 0, 0));
    top->GetSchematic()->AddComponent(other);
    AddIn(TypeId::PolyInPin, 0, 0, other);  // a Poly input
    EXPECT_TRUE(other->HasConnectorType(5));
    // The match between Poly and Mono works one way. Asking for Poly accepts a Mono pin, as the
    // table above shows, but asking for Mono does not accept this Poly input.
    EXPECT_FALSE(other->HasConnectorType(7));
}

TEST_F(ModuleLayoutTest, ADeveloperComponentInsideHidesTheModuleInSimpleMode)
{
    AddIn(TypeId::FloatInPin);
    const bool plain = sub->IsInCategory();
    EXPECT_TRUE(plain);
    // Made by the factory, as a document's record makes it.
    auto* developer = dynamic_cast<CInstDeveloper*>(sub->CreateInst(&engine, sub, TypeId::Developer, 0, 0));
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(developer->GetInputCount() + developer->GetOutputCount(), 0);
    EXPECT_EQ(developer->GetName(), "Developer");
    EXPECT_EQ(developer->GetDescription(), "Place inside a module to make it only show in developer mode");
    sub->GetSchematic()->AddComponent(developer);
    EXPECT_FALSE(sub->IsInCategory());
    // Removal comes before the delete so that the schematic does not keep a pointer to a dead
    // component. The module must then answer as it did before the developer component was placed.
    sub->GetSchematic()->RemoveComponent(developer);
    delete developer;
    EXPECT_EQ(sub->IsInCategory(), plain);
}

namespace {

// A Var component: one item, and the list index it was given.
class CVarProbe : public CRecorder {
public:
    using CRecorder::CRecorder;
    int m_listIndex = -1;
    int m_collected = 0;
    // Each probe adds one to its module's item total, whereas a plain recorder adds nothing.
    int IsFlagged() override { return 1; }
    void SetListIndex(int index) override { m_listIndex = index; }
    void CollectItems(CPtrArray* items) override
    {
        ++m_collected;
        items->Add(this);
    }
};

}  // namespace

// Indices count through the schematic in order: a takes 0, the recorder is skipped, the inner
// module takes 1 and 2 for its two items, and d gets 3. Inside the inner module the numbers start
// again at 0, so an item's place in the whole list is the module's base plus its own index: c is 1
// + 1 = 2.
TEST_F(ModuleLayoutTest, VarItemsAreNumberedThroughSubModules)
{
    CVarProbe* a = Place<CVarProbe>(sub, floatSymbol.get());
    Place<CRecorder>(sub, floatSymbol.get());  // counts 0
    CInstModule* inner = static_cast<CInstModule*>(sub->CreateInst(&engine, sub, TypeId::Module, 0, 0));
    sub->GetSchematic()->AddComponent(inner);
    CVarProbe* b = Place<CVarProbe>(inner, floatSymbol.get());
    CVarProbe* c = Place<CVarProbe>(inner, floatSymbol.get());
    CVarProbe* d = Place<CVarProbe>(sub, floatSymbol.get());

    EXPECT_EQ(sub->IsFlagged(), 4);
    EXPECT_EQ(sub->GetListCount(), 4);
    EXPECT_EQ(a->m_listIndex, 0);
    EXPECT_EQ(inner->GetListBase(), 1);
    EXPECT_EQ(inner->GetListCount(), 2);
    EXPECT_EQ(b->m_listIndex, 0);  // within the sub-module
    EXPECT_EQ(c->m_listIndex, 1);
    EXPECT_EQ(d->m_listIndex, 3);

    CPtrArray items;
    // Collecting walks the same order as the numbering and descends into the inner module, so the
    // array position equals base plus index, as for b at 1 + 0.
    sub->CollectItems(&items);
    ASSERT_EQ(items.GetSize(), 4);
    EXPECT_EQ(items[0], a);
    EXPECT_EQ(items[1], b);
    EXPECT_EQ(items[3], d);
}

TEST_F(ModuleLayoutTest, LookupsFindTheFirstMatchInSchematicOrder)
{
    EXPECT_EQ(sub->FindTooltipHelp(), nullptr);
    // Two components of the same type are placed so that the lookup has to choose, and it must
    // return the earlier one.
    CRecorder* help = Place<CRecorder>(sub, GetSymbol(TypeId::TooltipHelp));
    Place<CRecorder>(sub, GetSymbol(TypeId::TooltipHelp));
    CRecorder* info = Place<CRecorder>(sub, GetSymbol(TypeId::VstPluginInfo));
    EXPECT_EQ(sub->FindTooltipHelp(), help);
    EXPECT_EQ(sub->FindComponentByType(427), info);
    EXPECT_EQ(sub->FindComponentByType(59), nullptr);

    EXPECT_EQ(sub->FindModuleGui(), nullptr);
    EXPECT_FALSE(sub->HasPropertiesGui());
    CRecorder* props = Place<CRecorder>(sub, GetSymbol(TypeId::ModulePropertiesGui));
    CRecorder* gui1 = Place<CRecorder>(sub, GetSymbol(TypeId::ModuleGui));
    CRecorder* gui2 = Place<CRecorder>(sub, GetSymbol(TypeId::ModuleGui));
    // The GUI lookups work on the module's own GUI list, which is filled here by hand in schematic
    // order.
    for (CInstCustom* g : {static_cast<CInstCustom*>(props), static_cast<CInstCustom*>(gui1),
                           static_cast<CInstCustom*>(gui2)})
        sub->AppendGui(g);
    EXPECT_EQ(sub->FindPropertiesGui(), props);
    EXPECT_EQ(sub->FindModuleGui(), gui1);
    EXPECT_EQ(sub->CountModuleGuis(), 2);
    EXPECT_TRUE(sub->HasPropertiesGui());
    // The component stays in the schematic and only its list entry goes, yet the lookup moves on
    // to gui2. The two entries left are the properties GUI and gui2, as GetGuiCount counts both
    // kinds while CountModuleGuis above leaves out the properties GUI.
    sub->RemoveGuiEntry(gui1);
    EXPECT_EQ(sub->FindModuleGui(), gui2);
    EXPECT_EQ(sub->GetGuiCount(), 2);
}

TEST_F(ModuleLayoutTest, ViewStateDefaultsAndClamps)
{
    EXPECT_EQ(sub->GetZoom(), GetAppSettings().m_defaultZoom);
    EXPECT_EQ(sub->GetListBase(), -1);
    EXPECT_EQ(sub->GetLinkId(), 0);
    // SetZoom has a floor of 1.0, which also catches negative numbers and NaN.
    for (float z : {0.5f, -3.0f, std::nanf(""), 1.0f}) {
        sub->SetZoom(z);
        EXPECT_EQ(sub->GetZoom(), 1.0f);
    }
    sub->SetZoom(2.5f);
    EXPECT_EQ(sub->GetZoom(), 2.5f);
    sub->SetZoom(1e30f);
    EXPECT_EQ(sub->GetZoom(), CInstModule::kMaxZoom);
    // A document's stored zoom may lie below 1 but stays within what a window shows; what is
    // no positive number keeps the zoom.
    struct Stored {
        float zoom;
        float kept;
    };
    // Starting from 3.0 makes the first stored value, 0.25, visible as a change. It is also below
    // the floor SetZoom applies, so it shows that stored zooms follow a rule of their own.
    sub->SetZoom(3.0f);
    for (Stored c : {Stored{0.25f, 0.25f}, Stored{0.0f, 0.25f}, Stored{-1.0f, 0.25f}, Stored{std::nanf(""), 0.25f},
                     Stored{INFINITY, 0.25f}, Stored{1e-30f, CInstModule::kMinStoredZoom},
                     Stored{1e6f, CInstModule::kMaxZoom}, Stored{1e30f, CInstModule::kMaxZoom}}) {
        SCOPED_TRACE(c.zoom);
        sub->SetStoredZoom(c.zoom);
        EXPECT_EQ(sub->GetZoom(), c.kept);
        // Each row begins from 0.25 again, so a kept value of 0.25 means the stored zoom was
        // refused and not left over from a clamped row.
        sub->SetStoredZoom(0.25f);
    }
    sub->SetZoom(2.5f);
    // The engine holds a plain pointer to a module. The module's destructor must clear it, or the
    // engine would be left with a dangling pointer.
    engine.m_pLastExportedModule = sub;
    top->GetSchematic()->RemoveComponent(sub);
    delete sub;
    EXPECT_EQ(engine.m_pLastExportedModule, nullptr);
}
