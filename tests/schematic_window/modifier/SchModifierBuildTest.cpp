// The modifier's building operations: placing by type id and from a toolbox template (with the
// wireless relink), taking items out of their module and putting them back byte for byte, and
// "Make Module" (pin geometry, pin and connector order, the copies' links, the module still
// carrying the values the originals carried, and the refusals).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "model/wireless/InstWireless.h"
#include "schematic_window/modifier/ToolboxEntry.h"
#include "symbols/SymbolLibrary.h"
#include "tests/schematic_window/ModifierTestSupport.h"

using namespace modtest;

namespace {

// Output 0 answers twice input 0 plus one, so a value read downstream shows the way it took.
class CPassProbe : public CProbe {
public:
    using CProbe::CProbe;
    float R2L_GetFloat(int callId, short) override { return 2 * GetInput(0)->GetFloat(callId) + 1; }
    CInstCustom* Clone(CInstModule* target) override
    {
        auto* copy = new CPassProbe(GetTopLevel(), target, GetTypeSymbol(), GetGridX(), GetGridY());
        target->GetSchematic()->AddComponent(copy);
        return copy;
    }
};

// Logs its name, and whether the engine lock was held, each time it is put back.
class CLockProbe : public CProbe {
public:
    CLockProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
               std::vector<std::string>* log, const char* name)
        : CProbe(engine, parent, symbol, x, y), m_pLog(log), m_name(name)
    {
    }
    void Reconnect() override
    {
        m_pLog->push_back(m_name + (EngineLockHeld() ? " locked" : " unlocked"));
        CProbe::Reconnect();
    }

    std::vector<std::string>* m_pLog;
    std::string m_name;
};

// The module path strip as a host would attach it, recording the cuts asked of it.
class CRecordingNavigator : public CSchNavigatorFace {
public:
    void SetModifier(CSchematicModifier*) override {}
    void SetPath(const std::vector<CInstModule*>& path, int current) override
    {
        m_path = path;
        m_current = current;
    }
    void PushModule(CInstModule* module) override
    {
        m_path.resize(size_t(m_current + 1));
        m_path.push_back(module);
        ++m_current;
    }
    const std::vector<CInstModule*>& GetPath() const override { return m_path; }
    int GetCurrentIndex() const override { return m_current; }
    bool SelectIndex(int index, bool) override
    {
        if (index < 0 || index >= int(m_path.size()) || index == m_current)
            return false;
        m_current = index;
        return true;
    }
    bool StepForward() override { return false; }
    bool IsCurrentVisible() const override { return true; }
    void Repaint() override {}
    void CutPath(int index) override
    {
        m_cuts.push_back(index);
        if (index > 0 && index < int(m_path.size())) {
            m_path.resize(size_t(index));
            m_current = std::min(m_current, index - 1);
        }
    }

    std::vector<CInstModule*> m_path;
    int m_current = 0;
    std::vector<int> m_cuts;
};

class SchModifierBuildTest : public ModifierFixture {
protected:
    template <class C, class... More>
    C* PlaceAs(int x, int y, CInstModule* module, More... more)
    {
        auto* c = new C(&engine, module, probeSymbol.get(), BYTE(x), BYTE(y), more...);
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    std::vector<BYTE> RootRecord()
    {
        return Store([&](CArchive& ar) { root->GetSchematic()->SaveBin(ar); });
    }
    static int GridX(const CInstCustom* c) { return c->GetGridX(); }
    static int GridY(const CInstCustom* c) { return c->GetGridY(); }
    // The component at the start of input k's only link, with the output's index.
    static const CInstCustom* SourceOf(CInstCustom* c, int k)
    {
        CConnIn* in = c->GetInput(k);
        return in && in->GetLinkCount() == 1 ? in->GetLink(0)->GetStart()->GetOwner() : nullptr;
    }
};

// ----- placing -----

TEST_F(SchModifierBuildTest, PlacingByTypeRoundsThePixelPositionAndRefusesWhatCannotBeMade)
{
    const CToolboxEntry moduleEntry(GetSymbol(TypeId::Module));
    const CSchItemRef placed = modifier.PlaceComponent(CSchItemRef(root), 84, 43, moduleEntry);
    ASSERT_TRUE(placed.IsModule());
    EXPECT_EQ(GridX(placed.GetItem()), 11);  // 84 / 8 = 10.5 rounds up
    EXPECT_EQ(GridY(placed.GetItem()), 5);
    const CSchItemRef added = modifier.AddComponentAt(CSchItemRef(root), 84, 43, TypeId::Module);
    ASSERT_TRUE(added.IsModule());
    EXPECT_EQ(GridX(added.GetItem()), 11);
    EXPECT_EQ(GridY(added.GetItem()), 5);
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 2);

    int noSymbol = TypeId::Module + 1;
    while (GetSymbol(noSymbol))
        ++noSymbol;
    EXPECT_TRUE(modifier.AddComponentAt(CSchItemRef(root), 8, 8, noSymbol).IsNull());
    EXPECT_TRUE(modifier.PlaceComponent(CSchItemRef(root), 8, 8, CToolboxEntry()).IsNull());
    CToolboxTemplate emptyHolder;
    CToolboxEntry emptyTemplate;
    emptyTemplate.m_pTemplate = &emptyHolder;
    EXPECT_TRUE(modifier.PlaceComponent(CSchItemRef(root), 8, 8, emptyTemplate).IsNull());
    EXPECT_TRUE(modifier.AddComponentAt(CSchItemRef(), 8, 8, TypeId::Module).IsNull());
    EXPECT_TRUE(modifier.PlaceComponent(CSchItemRef(), 8, 8, moduleEntry).IsNull());
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 2);
}

TEST_F(SchModifierBuildTest, APlacedWirelessOutputCloneIsHeardByAMatchingWirelessInput)
{
    // The toolbox keeps its template outside the design.
    auto* transmitter = static_cast<CInstWirelessOut*>(top->CreateInst(&engine, top, TypeId::WirelessOut, 0, 0));
    transmitter->SetCaption("bus");
    transmitter->SetInputType(0, CT_FLOAT);
    top->GetSchematic()->AddComponent(transmitter);
    CToolboxTemplate holder(transmitter);
    CToolboxEntry entry;
    entry.m_pTemplate = &holder;

    CInstModule* inner = SubModule();
    auto* receiver = static_cast<CInstWirelessIn*>(inner->CreateInst(&engine, inner, TypeId::WirelessIn, 0, 0));
    receiver->SetCaption("bus");
    receiver->SetOutputType(0, CT_FLOAT);
    inner->GetSchematic()->AddComponent(receiver);
    CProbe* reader = Place(20, 0, inner);
    Join(receiver, reader);
    EXPECT_EQ(reader->GetInput(0)->GetFloat(engine.NewCallId()), 0.0f);

    const CSchItemRef placed = modifier.PlaceComponent(CSchItemRef(root), 84, 47, entry);
    ASSERT_FALSE(placed.IsNull());
    EXPECT_NE(placed.GetItem(), transmitter);
    EXPECT_EQ(placed.GetParent().GetItem(), root);
    EXPECT_EQ(placed.GetTypeId(), TypeId::WirelessOut);
    EXPECT_EQ(GridX(placed.GetItem()), 11);  // trunc(84 / 8 + 0.5)
    EXPECT_EQ(GridY(placed.GetItem()), 6);   // trunc(47 / 8 + 0.5) = trunc(6.375)
    EXPECT_EQ(transmitter->GetParent(), top);

    auto* source = PlaceAs<CValueSource>(0, 30, root);
    source->m_float = 2.5f;
    Join(source, placed.GetItem());
    EXPECT_EQ(reader->GetInput(0)->GetFloat(engine.NewCallId()), 2.5f);
}

// ----- taking out and putting back -----

TEST_F(SchModifierBuildTest, ItemsTakenOutAndPutBackLeaveTheModuleByteForByte)
{
    std::vector<std::string> log;
    CInstModule* sub = SubModule();
    CInstAllIn* ins[3] = {AddIn(TypeId::FloatInPin, 0, 0, sub), AddIn(TypeId::FloatInPin, 0, 4, sub),
                          AddIn(TypeId::FloatInPin, 0, 8, sub)};
    CInstAllOut* out = AddOut(TypeId::FloatOutPin, 60, 0, sub);
    auto* x = PlaceAs<CLockProbe>(10, 2, sub, &log, "x");
    auto* y = PlaceAs<CLockProbe>(30, 6, sub, &log, "y");
    Link(sub, ins[0], 0, x, 0);
    Link(sub, ins[1], 0, x, 1);
    // Two links of x leave one output: they must come back in their order.
    Link(sub, ins[0], 0, x, 1);
    Link(sub, ins[2], 0, y, 0);
    Link(sub, x, 0, y, 1);
    Link(sub, y, 0, out, 0);
    CValueSource* sources[3];
    for (int k = 0; k < 3; ++k) {
        sources[k] = PlaceAs<CValueSource>(0, 10 * k, root);
        sources[k]->m_float = float(k + 1);
        Link(root, sources[k], 0, sub, k);
    }
    CProbe* reader = Place(100, 4);
    Link(root, sub, 0, reader, 0);
    sub->ArrangeConnectors();  // as the edits that made the pins leave it
    const std::vector<BYTE> before = RootRecord();

    modifier.SetSelected(CSchItemRef(reader), true);
    const std::vector<CSchItemRef> items = {CSchItemRef(x), CSchItemRef(ins[1]), CSchItemRef(y), CSchItemRef(out)};
    modifier.DetachItems(items);
    EXPECT_FALSE(modifier.HasSelection());
    EXPECT_EQ(sub->GetSchematic()->GetComponentCount(), 2);
    EXPECT_EQ(sub->GetInputCount(), 2);
    EXPECT_EQ(sub->GetOutputCount(), 0);
    EXPECT_EQ(sources[1]->GetOutput(0)->GetLinkCount(), 0);
    EXPECT_EQ(reader->GetInput(0)->GetLinkCount(), 0);
    EXPECT_NE(RootRecord(), before);

    modifier.ReattachItems(items);
    // Last to first, each under the engine lock.
    EXPECT_EQ(log, (std::vector<std::string>{"y locked", "x locked"}));
    EXPECT_FALSE(EngineLockHeld());
    EXPECT_EQ(RootRecord(), before);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sub->GetInputPin(k), ins[k]);
    EXPECT_EQ(sub->GetSchematic()->GetComponent(4), x);
    EXPECT_EQ(reader->GetInput(0)->GetLinkCount(), 1);

    // Nothing to do for an empty vector, and no lock taken.
    log.clear();
    modifier.DetachItems({});
    modifier.ReattachItems({});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(RootRecord(), before);
}

TEST_F(SchModifierBuildTest, ADetachedModuleLeavesThePathItsShortcutsAndThePreviousModule)
{
    const int kRootKey = 0x72, kSubKey = 0x71, kInnerKey = 0x73;  // F3, F2, F4
    CRecordingNavigator navigator;
    modifier.AttachNavigator(&navigator);
    CInstModule* sub = SubModule();
    auto* inner = static_cast<CInstModule*>(sub->CreateInst(&engine, sub, TypeId::Module, 4, 4));
    sub->GetSchematic()->AddComponent(inner);

    modifier.SetModuleShortcut(kRootKey);
    ASSERT_TRUE(modifier.EnterItem(CSchItemRef(sub)));
    modifier.SetModuleShortcut(kSubKey);
    ASSERT_TRUE(modifier.EnterItem(CSchItemRef(inner)));
    modifier.SetModuleShortcut(kInnerKey);
    // Back at the root by its key: the module inside is remembered as the previous one.
    modifier.JumpToModuleShortcut(kRootKey);
    ASSERT_EQ(engine.m_pCurrentModule, root);
    ASSERT_EQ(modifier.GetModulePath(), (std::vector<CInstModule*>{root, sub, inner}));
    modifier.SetSelected(CSchItemRef(sub), true);

    modifier.DetachItems({CSchItemRef(sub)});
    EXPECT_EQ(navigator.m_cuts, std::vector<int>{1});
    EXPECT_EQ(navigator.m_path, std::vector<CInstModule*>{root});
    EXPECT_EQ(modifier.GetModulePath(), std::vector<CInstModule*>{root});
    EXPECT_FALSE(modifier.NavigateToPathIndex(1));
    EXPECT_EQ(modifier.GetShortcuts().size(), 1u);
    EXPECT_EQ(modifier.GetShortcuts().count(kRootKey), 1u);
    EXPECT_FALSE(modifier.HasSelection());
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 0);
    // The root's own key at the root would go back to the previous module: it is forgotten,
    // so the window stays where it is rather than enter a module out of the design.
    modifier.JumpToModuleShortcut(kRootKey);
    EXPECT_EQ(engine.m_pCurrentModule, root);
    modifier.JumpToModuleShortcut(kSubKey);
    modifier.JumpToModuleShortcut(kInnerKey);
    EXPECT_EQ(engine.m_pCurrentModule, root);

    modifier.ReattachItems({CSchItemRef(sub)});
    EXPECT_EQ(root->GetSchematic()->GetComponent(0), sub);
    modifier.AttachNavigator(nullptr);
}

// ----- Make Module -----

TEST_F(SchModifierBuildTest, MakeModulePutsOnePinPerCrossingLinkInColumnsAndRows)
{
    struct Case {
        int left;   // grid x of the group's left edge
        int pinIn;  // grid x of the Module Input pins
        int pinOut; // grid x of the Module Output pins
    };
    // Inputs 32 squares left of the group but never left of one square; outputs 16 squares
    // right of it but never right of 100.
    const Case cases[] = {{20, 1, 44}, {50, 18, 74}, {90, 58, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Each case in a module of its own at the same zoom as the shown one.
        CInstModule* p = SubModule();
        CSchItemRef(p).SetZoom(8.0f);
        CProbe* a = Place(c.left, 10, p);
        CProbe* b = Place(c.left, 20, p);
        CProbe* s[3] = {Place(0, 40, p), Place(0, 50, p), Place(0, 60, p)};
        CProbe* r[2] = {Place(150, 10, p), Place(150, 20, p)};
        Join(s[0], a, 0);
        Join(s[1], a, 1);
        Join(s[2], b, 0);
        Join(a, b, 1);
        Join(a, r[0], 0);
        Join(a, r[1], 0);

        const CSchItemRef made = modifier.MakeModule({CSchItemRef(a), CSchItemRef(b)});
        ASSERT_TRUE(made.IsModule());
        CInstModule* m = ModuleOf(made.GetItem());
        EXPECT_EQ(m->GetParent(), p);
        // Centred on the group: (trunc(cx - 4z), trunc(cy - 1.5z)) pixels, rounded to squares.
        EXPECT_EQ(GridX(m), c.left);
        EXPECT_EQ(GridY(m), 16);
        int gx = 0, gy = 0, gw = 0, gh = 0;
        made.GetGridRect(gx, gy, gw, gh);
        EXPECT_EQ(gh, 2 * 3 + 2);

        // The copies first, in group order, at the originals' places; the inner link copied.
        CSchematic* inside = m->GetSchematic();
        ASSERT_EQ(inside->GetComponentCount(), 2 + 3 + 2);
        CInstCustom* copyA = inside->GetComponent(0);
        CInstCustom* copyB = inside->GetComponent(1);
        EXPECT_EQ(GridX(copyA), c.left);
        EXPECT_EQ(GridY(copyA), 10);
        EXPECT_EQ(GridY(copyB), 20);
        EXPECT_EQ(copyB->GetInput(1)->GetLinkCount(), 1);
        EXPECT_EQ(SourceOf(copyB, 1), copyA);

        // Inputs k: the pin at row 4 (k + 1), the module's input k fed by source k, the pin
        // feeding the copy's input the source fed; also after the module sorts its pins.
        const std::pair<CInstCustom*, int> fed[3] = {{copyA, 0}, {copyA, 1}, {copyB, 0}};
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(m->GetInputPinCount(), 3);
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(k);
                CInstAllIn* pin = m->GetInputPin(k);
                EXPECT_EQ(GridX(pin), c.pinIn);
                EXPECT_EQ(GridY(pin), 4 * (k + 1));
                EXPECT_EQ(SourceOf(m, k), s[k]);
                EXPECT_EQ(SourceOf(fed[k].first, fed[k].second), pin);
            }
            // Two links left one output: two pins, module outputs 0 and 1 to the receivers.
            ASSERT_EQ(m->GetOutputPinCount(), 2);
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(k);
                CInstAllOut* pin = m->GetOutputPin(k);
                EXPECT_EQ(GridX(pin), c.pinOut);
                EXPECT_EQ(GridY(pin), 4 * (k + 1));
                EXPECT_EQ(SourceOf(pin, 0), copyA);
                ASSERT_EQ(r[k]->GetInput(0)->GetLinkCount(), 2);
                EXPECT_EQ(r[k]->GetInput(0)->GetLink(1)->GetStart(), m->GetOutput(k));
            }
            m->ArrangeConnectors();
        }
        // The originals keep their places and links; the edit action takes them out.
        EXPECT_EQ(a->GetParent(), p);
        EXPECT_EQ(SourceOf(a, 0), s[0]);
        EXPECT_EQ(a->GetOutput(0)->GetLinkCount(), 3);
    }

    // No link crosses: no pins, and the height of a module without a panel.
    const CSchItemRef lone = modifier.MakeModule({CSchItemRef(Place(30, 30))});
    ASSERT_TRUE(lone.IsModule());
    int gx = 0, gy = 0, gw = 0, gh = 0;
    lone.GetGridRect(gx, gy, gw, gh);
    EXPECT_EQ(gh, 3);
    EXPECT_EQ(ModuleOf(lone.GetItem())->GetInputCount() + ModuleOf(lone.GetItem())->GetOutputCount(), 0);
    EXPECT_EQ(ModuleOf(lone.GetItem())->GetSchematic()->GetComponentCount(), 1);
}

TEST_F(SchModifierBuildTest, TheBuiltModuleCarriesTheValuesTheOriginalsDid)
{
    auto* source = PlaceAs<CValueSource>(0, 10, root);
    source->m_float = 3.0f;
    auto* first = PlaceAs<CPassProbe>(30, 10, root);
    auto* second = PlaceAs<CPassProbe>(30, 20, root);
    CProbe* reader = Place(80, 10);
    Join(source, first);
    Join(first, second);
    Join(second, reader);
    const float before = reader->GetInput(0)->GetFloat(engine.NewCallId());
    ASSERT_EQ(before, 2 * (2 * 3.0f + 1) + 1);

    const std::vector<CSchItemRef> group = {CSchItemRef(first), CSchItemRef(second)};
    const CSchItemRef made = modifier.MakeModule(group);
    ASSERT_TRUE(made.IsModule());
    modifier.DetachItems(group);
    ASSERT_EQ(reader->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(reader->GetInput(0)->GetFloat(engine.NewCallId()), before);
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 3);
    // Out of the design the originals belong to whoever detached them (the delete action).
    for (const CSchItemRef& item : group)
        item.Delete();
}

TEST_F(SchModifierBuildTest, MakeModuleRefusesAndChangesNothing)
{
    EXPECT_TRUE(modifier.MakeModule({}).IsNull());

    // Items of two modules have no single edge.
    CInstModule* sub = SubModule();
    CProbe* outer = Place(10, 10);
    CProbe* inner = Place(10, 10, sub);
    EXPECT_TRUE(modifier.MakeModule({CSchItemRef(outer), CSchItemRef(inner)}).IsNull());
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 2);

    // A full schematic takes no module.
    CProbe* other = Place(30, 10);
    Join(outer, other);
    while (root->GetSchematic()->GetComponentCount() < 255)
        Place(100, 100);
    const std::vector<BYTE> before = RootRecord();
    EXPECT_TRUE(modifier.MakeModule({CSchItemRef(outer), CSchItemRef(other)}).IsNull());
    EXPECT_EQ(RootRecord(), before);
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 255);
}

}  // namespace
