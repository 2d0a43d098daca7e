// The module as a node of the tree: evaluation and its type waves, the compile and shared-data
// broadcasts, taking a module out and putting it back, the properties panel walks, link ids,
// the child panels of "To Child MGUIs" and the source of a "To Parent MGUI", cloning,
// dropping a component, and the Preset Manager lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/faces/PresetManagerBase.h"
#include "model/module/ModulePins.h"
#include "model/panels/PropertiesHelper.h"
#include "model/factory/TypeIds.h"
#include "tests/model/module/ModuleRecordSupport.h"
#include "tests/model/module/ModuleTestSupport.h"

using namespace modeltest;

namespace {

// A component that logs the tree operations reaching it, under its caption, into a log the
// test shares between components.
class CTreeProbe : public CRecorder {
public:
    using CRecorder::CRecorder;

    std::vector<std::string>* m_walkLog = nullptr;
    bool m_timer = false;
    bool m_tracked = false;
    int m_afterCompiles = 0;
    int m_freed = 0;

    void Evaluate() override
    {
        Note("evaluate");
        CRecorder::Evaluate();
    }
    void Reevaluate() override
    {
        Note("reevaluate");
        CRecorder::Evaluate();  // records the redraw freeze
    }
    void AfterCompile() override { ++m_afterCompiles; }
    void FreeSharedData() override { ++m_freed; }
    bool IsTimer() override { return m_timer; }
    void Disconnect() override
    {
        Note("disconnect");
        CRecorder::Disconnect();
    }
    void Reconnect() override
    {
        Note("reconnect");
        CRecorder::Reconnect();
    }
    // Tracked by the engine while registered.
    void Track()
    {
        m_tracked = true;
        Register();
    }
    void Register() override
    {
        if (m_tracked)
            GetTopLevel()->AddTrackedComponent(this);
    }
    void Unregister() override
    {
        if (m_tracked)
            GetTopLevel()->RemoveTrackedComponent(this);
    }
    void CreateControls(CSchematicWndFace* window, float zoom, float scrollX, float scrollY) override
    {
        m_window = window;
        m_controls = {zoom, scrollX, scrollY};
    }

    CSchematicWndFace* m_window = reinterpret_cast<CSchematicWndFace*>(1);
    std::vector<float> m_controls;

private:
    void Note(const char* what)
    {
        if (m_walkLog)
            m_walkLog->push_back(std::string(what) + " " + GetCaption().c_str());
    }
};

// A "To Parent MGUI": its output 0 feeds a Module GUI's View input.
class CToParentDouble : public CRecorder {
public:
    using CRecorder::CRecorder;
    bool IsToParentMgui() override { return true; }
};

// A property pin: a module input pin of a panel module that knows the helper of the panel.
class CPropertyPinDouble : public CInstAllIn {
public:
    CPropertyPinDouble(CSynth* engine, CInstModule* panel, CPropertiesHelper* helper)
        : CInstAllIn(engine, panel, GetSymbol(TypeId::FloatInPin), 0, 0), m_helper(helper)
    {
    }
    bool IsPropertyPin() override { return true; }
    CPropertiesHelper* GetPropertiesHelper() override { return m_helper; }

    CPropertiesHelper* m_helper;
};

// A Preset Manager that counts its parameter table builds.
class CPresetDouble : public CPresetManagerBase {
public:
    using CPresetManagerBase::CPresetManagerBase;
    void BuildParameterTable() override { ++m_builds; }
    int m_builds = 0;
};

class ModuleTreeTest : public ModulePinFixture {
protected:
    ModuleTreeTest()
        : viewSymbol(MakeSymbol(951, {{CT_VIEW, 0, 1}}, {{CT_VIEW, 4, 1}})),
          toParentSymbol(MakeSymbol(952, {}, {{CT_VIEW, 4, 1}})),
          m_probe(TypeId::FloatAdd, MakePlain<CProbe>),
          m_controls(TypeId::FloatSubtract, MakePlain<CTreeProbe>),
          m_moduleGui(TypeId::ModuleGui, MakePlain<CPanelDouble>),
          m_propertiesGui(TypeId::ModulePropertiesGui, MakePlain<CPanelDouble>)
    {
    }

    CInstModule* SubModule(CInstModule* parent, const char* caption = "")
    {
        auto* m = static_cast<CInstModule*>(parent->CreateInst(&engine, parent, TypeId::Module, 0, 0));
        m->SetCaption(caption);
        parent->GetSchematic()->AddComponent(m);
        return m;
    }
    CTreeProbe* Probe(CInstModule* m, const char* caption)
    {
        CTreeProbe* p = Place<CTreeProbe>(m, floatSymbol.get(), caption);
        p->m_walkLog = &log;
        return p;
    }
    CPanelDouble* Gui(CInstModule* m, int typeId = TypeId::ModuleGui)
    {
        return Place<CPanelDouble>(m, GetSymbol(typeId));
    }
    static std::vector<BYTE> Save(CInstModule* m)
    {
        return Store([&](CArchive& ar) { m->SaveBin(ar); });
    }

    std::vector<std::string> log;
    std::unique_ptr<CSymbol> viewSymbol;
    std::unique_ptr<CSymbol> toParentSymbol;
    CMakerOverride m_probe;
    CMakerOverride m_controls;
    CMakerOverride m_moduleGui;
    CMakerOverride m_propertiesGui;
};

TEST_F(ModuleTreeTest, AShownPanelCarriesTheBodySize)
{
    for (int k = 0; k < 5; ++k)
        AddIn(TypeId::FloatInPin, 0, 2 * k);
    AddOut(TypeId::FloatOutPin, 8, 0);
    AddOut(TypeId::FloatOutPin, 8, 2);
    sub->SetSize(6, 3);
    CPanelDouble* panel = Gui(sub);
    ASSERT_EQ(sub->GetShownGui(), panel);
    panel->SetViewArea(1.0f, 2.0f, 3.0f, 4.0f, false);

    sub->SetEditWidth(10.0f, 1.0f);
    EXPECT_EQ(panel->m_bodyWidth, 8);
    EXPECT_EQ(panel->m_bodyHeight, 12);
    EXPECT_GE(panel->m_recomputes, 1);
    EXPECT_EQ(sub->GetWidth(), 6);  // the module's own size waits until no panel is shown
    EXPECT_EQ(sub->GetHeight(), 3);
    // The outputs stand at the panel's right edge.
    EXPECT_EQ(sub->GetOutput(1)->GetOffsetX(), 8 + CInstModule::kBodyOffsetX);
    EXPECT_EQ(sub->GetViewLeft(), 1.0f);
    EXPECT_EQ(sub->GetViewTop(), 2.0f);
    EXPECT_EQ(sub->GetViewWidth(), 3.0f);
    EXPECT_EQ(sub->GetViewHeight(), 4.0f);
    const int recomputes = panel->m_recomputes;
    sub->Relayout();
    EXPECT_EQ(panel->m_recomputes, recomputes + 1);

    // Without a shown panel the module's own size serves and the view is empty.
    sub->SetShownGui(nullptr);
    sub->SetEditWidth(10.0f, 1.0f);
    EXPECT_EQ(sub->GetWidth(), 8);
    EXPECT_EQ(sub->GetHeight(), 12);
    EXPECT_EQ(sub->GetViewWidth(), 0.0f);
}

TEST_F(ModuleTreeTest, EvaluateWalksTheInsideThenSendsTheStreamPinWaves)
{
    Probe(sub, "p1");
    CInstModule* inner = SubModule(sub);
    Probe(inner, "p3");
    Probe(sub, "p2");
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    CTypeProbe* source = Place<CTypeProbe>(top, streamSymbol.get());
    Wire(top, source, 0, sub, 0);
    pin->SetOutputType(0, CT_MONO);
    ASSERT_TRUE(pin->IsStreamPin());
    source->m_setTypes.clear();

    sub->Evaluate();
    EXPECT_EQ(log, (std::vector<std::string>{"evaluate p1", "evaluate p3", "evaluate p2"}));
    ASSERT_EQ(source->m_setTypes.size(), 1u);
    EXPECT_EQ(source->m_setTypes[0].second, CT_MONO);

    // Reevaluate: the same inside one redraw freeze, and the wave again (a new call id).
    log.clear();
    sub->Reevaluate();
    EXPECT_EQ(log, (std::vector<std::string>{"reevaluate p1", "reevaluate p3", "reevaluate p2"}));
    auto* p1 = static_cast<CTreeProbe*>(sub->GetSchematic()->GetComponent(0));
    EXPECT_EQ(p1->m_evaluateFreeze, 1);
    EXPECT_EQ(engine.m_redrawFreeze, 0);
    EXPECT_EQ(source->m_setTypes.size(), 2u);
}

TEST_F(ModuleTreeTest, AfterCompileReachesSubModulesAndTheChildPanelCollectors)
{
    CTreeProbe* p = Probe(sub, "p");
    CInstModule* inner = SubModule(sub);
    CTreeProbe* q = Probe(inner, "q");
    CTreeProbe* collector = Probe(sub, "to child");
    CTreeProbe* innerCollector = Probe(inner, "inner to child");
    sub->SetToChildMguis(collector);
    inner->SetToChildMguis(innerCollector);

    sub->AfterCompile();
    EXPECT_EQ(collector->m_afterCompiles, 1);
    EXPECT_EQ(innerCollector->m_afterCompiles, 1);
    EXPECT_EQ(p->m_afterCompiles, 0);
    EXPECT_EQ(q->m_afterCompiles, 0);

    sub->FreeSharedData();
    EXPECT_EQ(p->m_freed, 1);
    EXPECT_EQ(q->m_freed, 1);
    EXPECT_EQ(collector->m_freed, 1);

    sub->ClearToChildMguis(p);
    EXPECT_EQ(sub->GetToChildMguis(), collector);
    sub->ClearToChildMguis(collector);
    EXPECT_EQ(sub->GetToChildMguis(), nullptr);
    sub->SetChildPresets(p);
    sub->ClearChildPresets(q);
    EXPECT_EQ(sub->GetChildPresets(), p);
    sub->ClearChildPresets(p);
    EXPECT_EQ(sub->GetChildPresets(), nullptr);
}

TEST_F(ModuleTreeTest, TakingAModuleOutUnregistersWhatIsInsideAndPuttingItBackRegistersIt)
{
    CTreeProbe* a = Probe(sub, "a");
    CTreeProbe* timer = Probe(sub, "timer");
    timer->m_timer = true;
    CInstModule* inner = SubModule(sub);
    CTreeProbe* b = Probe(inner, "b");
    CTreeProbe* innerTimer = Probe(inner, "inner timer");
    innerTimer->m_timer = true;
    CTreeProbe* outside = Probe(top, "outside");
    a->Track();
    outside->Track();
    b->Track();
    AddIn(TypeId::FloatInPin);
    Wire(top, outside, 0, sub, 0);
    const int topLinks = top->GetSchematic()->GetLinkCount();

    CArrayT<CInstCustom*> timers;
    EXPECT_TRUE(sub->CollectTimers(timers));
    ASSERT_EQ(timers.GetSize(), 2);
    EXPECT_EQ(timers[0], timer);
    EXPECT_EQ(timers[1], innerTimer);

    top->GetSchematic()->RemoveComponent(sub);
    EXPECT_EQ(log, (std::vector<std::string>{"disconnect timer", "disconnect inner timer"}));
    ASSERT_EQ(engine.m_trackedComponents.GetSize(), 1);
    EXPECT_EQ(engine.m_trackedComponents[0], outside);
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), topLinks - 1);

    log.clear();
    EXPECT_TRUE(top->GetSchematic()->InsertComponent(sub));
    EXPECT_EQ(log, (std::vector<std::string>{"reconnect timer", "reconnect inner timer"}));
    ASSERT_EQ(engine.m_trackedComponents.GetSize(), 3);
    EXPECT_EQ(engine.m_trackedComponents[1], a);
    EXPECT_EQ(engine.m_trackedComponents[2], b);
    EXPECT_EQ(top->GetSchematic()->GetLinkCount(), topLinks);

    // A second round takes the same components and no stale ones.
    top->GetSchematic()->RemoveComponent(sub);
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 1);
    top->GetSchematic()->InsertComponent(sub);
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 3);

    CArrayT<CInstCustom*> none;
    EXPECT_FALSE(SubModule(top)->CollectTimers(none));
}

TEST_F(ModuleTreeTest, PropertiesPanelWalksReachEveryOwnerInTheTree)
{
    CPanelOwner* o1 = Place<CPanelOwner>(sub, floatSymbol.get());
    CPanelOwner* o2 = Place<CPanelOwner>(sub, floatSymbol.get());
    CInstModule* inner = SubModule(sub);
    CPanelOwner* o3 = Place<CPanelOwner>(inner, floatSymbol.get());
    o1->m_flag = true;
    o3->m_flag = true;

    sub->CreatePropertiesPanels();
    sub->WritePropertiesPanels();
    sub->DeletePropertiesPanels();
    const std::vector<std::string> all = {"create", "write", "delete"};
    EXPECT_EQ(o1->m_log, all);
    EXPECT_TRUE(o2->m_log.empty());
    EXPECT_EQ(o3->m_log, all);
}

TEST_F(ModuleTreeTest, LinkIdsAreSharedAcrossTheEnginesTree)
{
    CInstModule* root = engine.m_pRootModule;
    CInstModule* a = SubModule(root);
    CInstModule* b = SubModule(root);
    CInstModule* none = SubModule(root);
    CInstModule* d = SubModule(root);
    CInstModule* e = SubModule(d);
    a->SetLinkId(7);
    b->SetLinkId(7);
    d->SetLinkId(9);
    e->SetLinkId(9);

    struct Case {
        const char* name;
        CInstModule* module;
        bool shared;
        int uses;
    };
    const Case cases[] = {
        {"sibling a", a, true, 2},
        {"sibling b", b, true, 2},
        {"id 0", none, false, 0},
        {"d: its own inside is skipped", d, false, 1},
        {"e: the module around it counts", e, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.module->IsLinkIdShared(), c.shared);
        EXPECT_EQ(c.module->CountLinkIdUses(), c.uses);
    }

    // The root itself takes part; ids below 1 never match.
    root->SetLinkId(12);
    none->SetLinkId(12);
    EXPECT_TRUE(none->IsLinkIdShared());
    none->SetLinkId(-3);
    root->SetLinkId(-3);
    EXPECT_FALSE(none->IsLinkIdShared());
    EXPECT_EQ(none->CountLinkIdUses(), 0);
    EXPECT_FALSE(FindModuleWithLinkId(0, root, nullptr));
    EXPECT_TRUE(FindModuleWithLinkId(9, root, nullptr));
    EXPECT_FALSE(FindModuleWithLinkId(9, root, d));

    // Without an engine nothing is searched.
    CInstModule loose(nullptr, nullptr, nullptr, 0, 0);
    loose.SetLinkId(7);
    EXPECT_FALSE(loose.IsLinkIdShared());
    EXPECT_EQ(loose.CountLinkIdUses(), 1);
}

// P holds its Module GUI, which reaches its "To Child MGUIs" through a View component, and
// sub-modules whose Module GUIs are fed by "To Parent MGUI" components:
//   S1 (fed), S2 (fed, with its own serving "To Child MGUIs" and a fed S3 inside),
//   S4 (no GUI, with a fed S5 inside), and a component whose properties panel M is fed.
TEST_F(ModuleTreeTest, ChildPanelsAndTheSourceOfAParentPanel)
{
    CInstModule* root = engine.m_pRootModule;
    CInstModule* p = SubModule(root, "P");
    CPanelDouble* guiP = Gui(p);
    CRecorder* view = Place<CRecorder>(p, viewSymbol.get());
    CRecorder* toChildP = Place<CRecorder>(p, GetSymbol(TypeId::ToChildMguis));
    Wire(p, guiP, 0, view, 0);
    Wire(p, view, 0, toChildP, 0);
    p->SetToChildMguis(toChildP);

    auto fedModule = [&](CInstModule* parent, CInstCustom** toParent) {
        CInstModule* m = SubModule(parent);
        CPanelDouble* gui = Gui(m);
        CRecorder* feeder = Place<CToParentDouble>(m, toParentSymbol.get());
        Wire(m, feeder, 0, gui, 0);
        *toParent = feeder;
        return m;
    };
    CInstCustom *tp1 = nullptr, *tp2 = nullptr, *tp3 = nullptr, *tp5 = nullptr;
    CInstModule* s1 = fedModule(p, &tp1);
    CInstModule* s2 = fedModule(p, &tp2);
    CRecorder* toChild2 = Place<CRecorder>(s2, GetSymbol(TypeId::ToChildMguis));
    Wire(s2, s2->FindModuleGui(), 0, toChild2, 0);
    s2->SetToChildMguis(toChild2);
    CInstModule* s3 = fedModule(s2, &tp3);
    CInstModule* s4 = SubModule(p);
    fedModule(s4, &tp5);

    // The properties panel: a module without parent whose first input pin leads to its owner.
    CPanelOwner* owner = Place<CPanelOwner>(p, floatSymbol.get());
    auto* panel = new CInstModule(&engine, nullptr, GetSymbol(TypeId::Module), 0, 0);
    owner->m_helper = new CPropertiesHelper(owner, panel, 0);
    owner->m_flag = true;
    auto* propertyPin = new CPropertyPinDouble(&engine, panel, owner->m_helper);
    panel->GetSchematic()->AddComponent(propertyPin);
    panel->InsertInputPinAt(0, propertyPin, new CConnIn(panel, -1, 2));
    CInstCustom* tpPanel = nullptr;
    {
        CPanelDouble* gui = Gui(panel);
        CRecorder* feeder = Place<CToParentDouble>(panel, toParentSymbol.get());
        Wire(panel, feeder, 0, gui, 0);
        tpPanel = feeder;
    }

    CArrayT<CInstCustom*> collected;
    p->CollectToParentMguis(collected);
    ASSERT_EQ(collected.GetSize(), 4);
    EXPECT_EQ(collected[0], tp1);
    EXPECT_EQ(collected[1], tp2);  // S2 serves its own children: S3 is not collected here
    EXPECT_EQ(collected[2], tp5);
    EXPECT_EQ(collected[3], tpPanel);
    CArrayT<CInstCustom*> fromS2;
    s2->CollectToParentMguis(fromS2);
    ASSERT_EQ(fromS2.GetSize(), 1);
    EXPECT_EQ(fromS2[0], tp3);

    EXPECT_EQ(s1->FindGuiSource(), toChildP);
    EXPECT_EQ(p->FindGuiSource(), toChildP);
    EXPECT_EQ(s3->FindGuiSource(), toChild2);
    EXPECT_EQ(panel->FindGuiSource(), toChildP);
    EXPECT_EQ(root->FindGuiSource(), nullptr);
    // Without the link from P's GUI towards its collector, P no longer serves: up to the root.
    p->SetToChildMguis(nullptr);
    EXPECT_EQ(s1->FindGuiSource(), nullptr);
    CInstModule loose(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(loose.FindGuiSource(), nullptr);
}

TEST_F(ModuleTreeTest, AClonePutsTheCopyInTheNextSlotOfTheTarget)
{
    CInstModule* target = SubModule(top);
    for (int k = 0; k < 4; ++k)
        Probe(target, "t");
    sub->SetCaption("Source");
    auto* probe = static_cast<CProbe*>(sub->CreateInst(&engine, sub, TypeId::FloatAdd, 2, 3));
    probe->m_own = 41;
    sub->GetSchematic()->AddComponent(probe);
    CPanelDouble* front = Gui(sub);
    CPanelDouble* properties = Gui(sub, TypeId::ModulePropertiesGui);
    sub->SetLinkId(3);
    ASSERT_EQ(sub->GetShownGui(), front);

    auto* copy = static_cast<CInstModule*>(sub->Clone(target));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSchematicIndex(), 4);
    EXPECT_EQ(target->GetSchematic()->GetComponent(4), copy);
    EXPECT_EQ(copy->GetParent(), target);
    EXPECT_EQ(copy->GetTopLevel(), &engine);
    EXPECT_EQ(copy->GetTypeId(), 1);
    EXPECT_EQ(copy->GetGridX(), sub->GetGridX());
    EXPECT_EQ(copy->GetGridY(), sub->GetGridY());
    EXPECT_EQ(copy->GetCaption(), "Source");
    EXPECT_EQ(zvtest::Hex(Save(copy)), zvtest::Hex(Save(sub)));
    ASSERT_NE(copy->FindModuleGui(), nullptr);
    EXPECT_NE(copy->FindModuleGui(), front);
    EXPECT_EQ(copy->GetShownGui(), copy->FindModuleGui());
    EXPECT_EQ(copy->GetKeptModuleGui(), copy->FindModuleGui());
    EXPECT_EQ(engine.m_redrawFreeze, 0);

    // The properties panel shown over the front panel: the copy shows its own.
    sub->SetShownGui(properties);
    auto* copy2 = static_cast<CInstModule*>(sub->Clone(target));
    ASSERT_NE(copy2, nullptr);
    EXPECT_EQ(copy2->GetSchematicIndex(), 5);
    EXPECT_EQ(copy2->GetShownGui(), copy2->FindPropertiesGui());
    EXPECT_NE(copy2->GetShownGui(), nullptr);
    EXPECT_EQ(copy2->GetKeptModuleGui(), copy2->FindModuleGui());

    // Without a target: no engine, parent or symbol, in no schematic (the record gives the
    // position).
    std::unique_ptr<CInstModule> loose(static_cast<CInstModule*>(sub->Clone(nullptr)));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetTopLevel(), nullptr);
    EXPECT_EQ(loose->GetParent(), nullptr);
    EXPECT_EQ(loose->GetTypeId(), 0);
    EXPECT_EQ(loose->GetGridX(), sub->GetGridX());
    EXPECT_EQ(loose->GetSchematicIndex(), -1);
    EXPECT_EQ(loose->GetSchematic()->GetComponentCount(), 3);
    EXPECT_EQ(loose->GetCaption(), "Source");

    // A full target makes nothing and leaves nothing behind.
    CInstModule* full = SubModule(top);
    for (int k = 0; k < kMaxSchematicComponents; ++k)
        Place<CRecorder>(full, floatSymbol.get());
    const int probes = CProbe::s_alive;
    EXPECT_EQ(sub->Clone(full), nullptr);
    EXPECT_EQ(CProbe::s_alive, probes);
}

TEST_F(ModuleTreeTest, ACloneIsEvaluatedInsideARedrawFreeze)
{
    CInstModule* target = SubModule(top);
    CMakerOverride recorder(TypeId::FloatMult, [](const SFactoryArgs& a) -> CInstCustom* {
        return new CTreeProbe(a.engine, a.parent, a.symbol, a.x, a.y);
    });
    sub->GetSchematic()->AddComponent(sub->CreateInst(&engine, sub, TypeId::FloatMult, 0, 0));
    auto* copy = static_cast<CInstModule*>(sub->Clone(target));
    ASSERT_NE(copy, nullptr);
    auto* seen = static_cast<CTreeProbe*>(copy->GetSchematic()->GetComponent(0));
    EXPECT_EQ(seen->m_evaluateFreeze, 1);
    EXPECT_EQ(engine.m_redrawFreeze, 0);
}

TEST_F(ModuleTreeTest, DroppingAComponentRecompilesAndCreatesItsControls)
{
    CTreeProbe* watcher = Probe(sub, "watcher");
    engine.m_pCurrentModule = sub;

    auto* dropped =
        static_cast<CTreeProbe*>(sub->DropComponent(20, 35, GetSymbol(TypeId::FloatSubtract), 10.0f, 1.5f, 2.5f));
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->GetGridX(), 2);
    EXPECT_EQ(dropped->GetGridY(), 4);  // 3.5 rounds up
    EXPECT_EQ(sub->GetSchematic()->GetComponent(1), dropped);
    EXPECT_EQ(dropped->m_window, nullptr);  // the engine has no window
    EXPECT_EQ(dropped->m_controls, (std::vector<float>{10.0f, 1.5f, 2.5f}));
    // The recompile re-evaluated the components of the current module.
    EXPECT_EQ(watcher->m_afterCompiles, 1);

    EXPECT_EQ(sub->DropComponent(-1, 5, GetSymbol(TypeId::FloatSubtract), 10.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(sub->DropComponent(5, 5, nullptr, 10.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(watcher->m_afterCompiles, 1);
    EXPECT_EQ(sub->GetSchematic()->GetComponentCount(), 2);
    engine.m_pCurrentModule = engine.m_pRootModule;
}

TEST_F(ModuleTreeTest, ThePresetManagerIsFoundAndBuiltOnce)
{
    EXPECT_EQ(sub->GetPresetManager(), nullptr);
    sub->BuildPresetList();
    EXPECT_EQ(sub->GetOwnPresetManager(), nullptr);

    SubModule(sub);
    CInstModule* holder = SubModule(sub);
    auto* manager = new CPresetDouble(&engine, holder, GetSymbol(TypeId::PresetManager), 0, 0);
    holder->GetSchematic()->AddComponent(manager);
    EXPECT_EQ(holder->GetOwnPresetManager(), manager);
    EXPECT_EQ(engine.m_presetManagers.Find(manager), 0);
    EXPECT_EQ(manager->GetProgramCount(), 1);

    EXPECT_EQ(sub->GetPresetManager(), manager);
    EXPECT_EQ(sub->GetOwnPresetManager(), nullptr);
    sub->BuildPresetList();
    EXPECT_EQ(sub->GetOwnPresetManager(), manager);
    EXPECT_EQ(manager->m_builds, 1);

    // The "To Child Presets" that the manager feeds serves the modules inside and the module
    // itself; without the link, or without the component, nothing does.
    CInstModule* inner = SubModule(holder);
    CRecorder* toChild = Place<CRecorder>(holder, GetSymbol(TypeId::ToChildPresets));
    holder->SetChildPresets(toChild);
    EXPECT_EQ(inner->FindPresetManager(), nullptr);
    CLink* link = Wire(holder, manager, 0, toChild, 0);
    EXPECT_EQ(inner->FindPresetManager(), toChild);
    EXPECT_EQ(holder->FindPresetManager(), toChild);
    EXPECT_EQ(sub->FindPresetManager(), nullptr);
    holder->SetChildPresets(nullptr);
    EXPECT_EQ(inner->FindPresetManager(), nullptr);
    Unlink(link);

    // Taken out and put back, it leaves and rejoins its module and the engine.
    holder->GetSchematic()->RemoveComponent(manager);
    EXPECT_EQ(holder->GetOwnPresetManager(), nullptr);
    EXPECT_EQ(engine.m_presetManagers.Find(manager), -1);
    holder->GetSchematic()->InsertComponent(manager);
    EXPECT_EQ(holder->GetOwnPresetManager(), manager);
    EXPECT_EQ(engine.m_presetManagers.Find(manager), 0);

    // Deleted, it leaves every module that keeps it, not only its own: the list build stored
    // it in an enclosing module.
    holder->GetSchematic()->RemoveComponent(manager);
    delete manager;
    EXPECT_EQ(holder->GetOwnPresetManager(), nullptr);
    EXPECT_EQ(sub->GetOwnPresetManager(), nullptr);
    EXPECT_EQ(engine.m_presetManagers.GetSize(), 0);
}

}  // namespace
