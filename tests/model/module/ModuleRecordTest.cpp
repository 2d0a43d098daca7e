// The Module record against an independent Python encoder: round trips of the newest layout,
// hand-built records of the older versions read through their gates, the panel modes, the
// zoom and origin read safely, the auto-link record consumed whatever the module's GUIs, and
// the prefab panel modules read from "MODULE" resources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "model/module/ModulePins.h"
#include "model/resources/ProgramResources.h"
#include "model/factory/TypeIds.h"
#include "platform/Exceptions.h"
#include "engine/AppSettings.h"
#include "tests/model/module/ModuleRecordSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

class ModuleRecordTest : public ModuleFixture {
protected:
    ModuleRecordTest()
        : m_moduleGui(TypeId::ModuleGui, MakePlain<CPanelDouble>),
          m_propertiesGui(TypeId::ModulePropertiesGui, MakePlain<CPanelDouble>),
          m_probe(TypeId::FloatAdd, MakePlain<CProbe>)
    {
    }
    ~ModuleRecordTest() override
    {
        m_made.clear();
        EXPECT_EQ(CAutoLinkDouble::s_alive, 0);
    }

    // A sub-module of the fixture's module, made by the factory as a schematic read makes it.
    CInstModule* NewModule()
    {
        m_made.emplace_back(static_cast<CInstModule*>(module->CreateInst(&engine, module, TypeId::Module, 0, 0)));
        return m_made.back().get();
    }
    // Reads a whole record (type id first) into a new module; answers the bytes left.
    long long Read(CInstModule* m, const std::vector<BYTE>& bytes, int version)
    {
        return Load(bytes, [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            EXPECT_EQ(typeId, 1);
            m->LoadBin(ar, version);
        });
    }
    static std::vector<BYTE> Save(CInstModule* m)
    {
        return Store([&](CArchive& ar) { m->SaveBin(ar); });
    }
    template <class C>
    C* Make(CInstModule* m, int typeId, int x = 0, int y = 0)
    {
        C* c = static_cast<C*>(m->CreateInst(&engine, m, typeId, x, y));
        m->GetSchematic()->AddComponent(c);
        return c;
    }

    CAutoLinkMakers m_autoLinks;
    CMakerOverride m_moduleGui;
    CMakerOverride m_propertiesGui;
    CMakerOverride m_probe;
    std::vector<std::unique_ptr<CInstModule>> m_made;
};

TEST_F(ModuleRecordTest, Version80RoundTripsRestoreEveryField)
{
    // A: inside, size, link id, the properties panel shown over a kept front panel, flags and
    // both panel state bytes.
    CInstModule* a = NewModule();
    a->SetZoom(2.5f);
    a->SetScrollOrigin(3.25f, -1.5f);
    a->SetCaption("Synth");
    a->SetPosition(12, 34, 1.0f);
    CProbe* probe = Make<CProbe>(a, TypeId::FloatAdd, 4, 5);
    probe->SetCaption("A");
    probe->m_own = 77;
    Make<CInstAllIn>(a, 3, 2, 4);
    CPanelDouble* front = Make<CPanelDouble>(a, TypeId::ModuleGui);
    CPanelDouble* properties = Make<CPanelDouble>(a, TypeId::ModulePropertiesGui);
    a->SetShownGui(properties);
    a->SetKeptModuleGui(front);
    a->SetSize(9, 14);
    a->SetLinkId(7);
    a->SetModuleFlags(3);
    a->SetPanelState(2, 5);

    // B: no inside, link id 0, nothing shown, both auto-links on.
    CInstModule* b = NewModule();
    b->SetZoom(1.0f);
    b->SetCaption("");
    b->EnableGuiAutoLink();
    b->EnablePropertiesAutoLink();
    ASSERT_TRUE(b->IsGuiAutoLinkOn());
    ASSERT_TRUE(b->IsPropertiesAutoLinkOn());
    AutoLinkOf(b->GetGuiAutoLink())->m_data = 11;
    AutoLinkOf(b->GetGuiAutoLink())->m_order = 3;
    AutoLinkOf(b->GetPropertiesAutoLink())->m_data = 22;

    const auto expected = EncodeRecords({
        "module({'version': 80, 'zoom': 2.5, 'ox': 3.25, 'oy': -1.5, 'caption': 'Synth', 'x': 12, 'y': 34,"
        " 'slots': [" + SlotOf(TypeId::FloatAdd, 4, 5, "A", "P('<i', 77)") + ", " + SlotOf(3, 2, 4, "") + ", " +
            PanelSlot(TypeId::ModuleGui, 6, 3) + ", " + PanelSlot(TypeId::ModulePropertiesGui, 20, 8) + "],"
        " 'width': 9, 'height': 14, 'linkid': 7, 'mode': 3, 'flags': 3, 'panel': (2, 5)})",
        "module({'version': 80, 'zoom': 1.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0,"
        " 'width': 6, 'height': 3, 'mode': 0, 'gui': {'data': 11, 'order': 3}, 'props': {'data': 22}})",
    });
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(zvtest::Hex(Save(a)), zvtest::Hex(expected[0]));
    // Link id 0: the single byte 0 and no s16.
    EXPECT_EQ(zvtest::Hex(Save(b)), zvtest::Hex(expected[1]));

    CInstModule* a2 = NewModule();
    EXPECT_EQ(Read(a2, expected[0], 80), 0);
    float x = 0.0f, y = 0.0f;
    a2->GetScrollOrigin(x, y);
    EXPECT_EQ(a2->GetZoom(), 2.5f);
    EXPECT_EQ(x, 3.25f);
    EXPECT_EQ(y, -1.5f);
    EXPECT_EQ(a2->GetCaption(), "Synth");
    EXPECT_EQ(a2->GetGridX(), 12);
    EXPECT_EQ(a2->GetGridY(), 34);
    ASSERT_EQ(a2->GetSchematic()->GetComponentCount(), 4);
    EXPECT_EQ(static_cast<CProbe*>(a2->GetSchematic()->GetComponent(0))->m_own, 77);
    EXPECT_EQ(a2->GetInputCount(), 1);
    EXPECT_EQ(a2->GetWidth(), 9);
    EXPECT_EQ(a2->GetHeight(), 14);
    EXPECT_EQ(a2->GetLinkId(), 7);
    EXPECT_EQ(a2->GetModuleFlags(), 3);
    EXPECT_EQ(a2->GetPanelState(0), 2);
    EXPECT_EQ(a2->GetPanelState(1), 5);
    EXPECT_EQ(a2->GetShownGui(), a2->FindPropertiesGui());
    EXPECT_EQ(a2->GetKeptModuleGui(), a2->FindModuleGui());
    EXPECT_NE(a2->GetKeptModuleGui(), nullptr);
    EXPECT_EQ(zvtest::Hex(Save(a2)), zvtest::Hex(expected[0]));

    CInstModule* b2 = NewModule();
    EXPECT_EQ(Read(b2, expected[1], 80), 0);
    ASSERT_TRUE(b2->IsGuiAutoLinkOn());
    ASSERT_TRUE(b2->IsPropertiesAutoLinkOn());
    EXPECT_EQ(AutoLinkOf(b2->GetGuiAutoLink())->m_data, 11);
    EXPECT_EQ(AutoLinkOf(b2->GetGuiAutoLink())->m_order, 3);
    EXPECT_EQ(AutoLinkOf(b2->GetGuiAutoLink())->m_loadedVersion, 80);
    EXPECT_EQ(AutoLinkOf(b2->GetPropertiesAutoLink())->m_data, 22);
    EXPECT_EQ(b2->GetShownGui(), nullptr);
    EXPECT_EQ(zvtest::Hex(Save(b2)), zvtest::Hex(expected[1]));
}

// Hand-built records of older versions, each read through its gates to the last byte.
TEST_F(ModuleRecordTest, OlderVersionsAreReadThroughTheirGates)
{
    struct Case {
        int version;
        std::string record;
        std::function<void(CInstModule*)> check;
    };
    const float defaultZoom = GetAppSettings().m_defaultZoom;
    auto shownPanel = [](CInstModule* m) { return dynamic_cast<CPanelDouble*>(m->GetShownGui()); };
    const std::vector<Case> cases = {
        // Version 1: the s16 record version in place of zoom and origin; no link id.
        {1, "{'version': 1, 'recver': 1, 'caption': 'Old', 'x': 3, 'y': 4, 'width': 5, 'height': 1}",
         [&](CInstModule* m) {
             EXPECT_EQ(m->GetRecordVersion(), 1);
             EXPECT_EQ(m->GetZoom(), defaultZoom);
             float x = 1.0f, y = 1.0f;
             m->GetScrollOrigin(x, y);
             EXPECT_EQ(x, 0.0f);
             EXPECT_EQ(y, 0.0f);
             EXPECT_EQ(m->GetCaption(), "Old");
             EXPECT_EQ(m->GetWidth(), 5);
             EXPECT_EQ(m->GetHeight(), 3);
         }},
        // Below 53 the size read is the shown GUI's; flags 15 | 16: the view is the body.
        {52,
         "{'version': 52, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
             PanelSlot(TypeId::ModuleGui, 4, 2) + "], 'width': 12, 'height': 7, 'linkid': 0, 'viewflags': 31}",
         [&](CInstModule* m) {
             CPanelDouble* panel = shownPanel(m);
             ASSERT_NE(panel, nullptr);
             EXPECT_EQ(panel->m_bodyWidth, 12);
             EXPECT_EQ(panel->m_bodyHeight, 7);
             EXPECT_EQ(m->GetWidth(), 6);
             EXPECT_EQ(m->GetHeight(), 3);
             EXPECT_EQ(panel->m_setViews, 1);
             EXPECT_EQ(panel->m_view[0], -1.0f);
             EXPECT_EQ(panel->m_view[2], 12.0f);
             EXPECT_EQ(panel->m_view[3], 7.0f);
             EXPECT_TRUE(panel->m_lastRecompute);
         }},
        // 53: link id and the old view rectangle with four floats; no panel mode.
        {53,
         "{'version': 53, 'zoom': 3.0, 'ox': 1, 'oy': 2, 'caption': 'V', 'x': 1, 'y': 2, 'slots': [" +
             PanelSlot(TypeId::ModuleGui, 10, 6) +
             "], 'width': 7, 'height': 9, 'linkid': 5, 'viewflags': 0, 'view': (0.5, 1.5, 6, 4)}",
         [&](CInstModule* m) {
             CPanelDouble* panel = shownPanel(m);
             ASSERT_NE(panel, nullptr);
             EXPECT_EQ(m->GetLinkId(), 5);
             EXPECT_EQ(m->GetWidth(), 7);
             EXPECT_EQ(m->GetHeight(), 9);
             EXPECT_EQ(panel->m_setViews, 1);
             EXPECT_EQ(panel->m_view[0], 0.5f);
             EXPECT_EQ(panel->m_view[1], 1.5f);
             EXPECT_EQ(panel->m_view[2], 6.0f);
             EXPECT_EQ(panel->m_view[3], 4.0f);
             EXPECT_EQ(panel->m_bodyWidth, 10);
             EXPECT_EQ(panel->m_bodyHeight, 6);
         }},
        // 53 with all four view flags: no floats, nothing set.
        {53,
         "{'version': 53, 'zoom': 3.0, 'ox': 1, 'oy': 2, 'caption': '', 'x': 1, 'y': 2, 'slots': [" +
             PanelSlot(TypeId::ModuleGui, 10, 6) + "], 'width': 7, 'height': 9, 'viewflags': 15}",
         [&](CInstModule* m) {
             ASSERT_NE(shownPanel(m), nullptr);
             EXPECT_EQ(shownPanel(m)->m_setViews, 0);
         }},
        // 55: the panel mode, no view flags. Mode 0 hides the registered GUI; the height
        // becomes what the connectors need.
        {55,
         "{'version': 55, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
             PanelSlot(TypeId::ModuleGui, 10, 6) + "], 'width': 7, 'height': 9, 'mode': 0}",
         [&](CInstModule* m) {
             EXPECT_EQ(m->GetShownGui(), nullptr);
             EXPECT_EQ(m->GetKeptModuleGui(), nullptr);
             EXPECT_EQ(m->GetWidth(), 7);
             EXPECT_EQ(m->GetHeight(), 3);
         }},
        // 60: the GUI auto-link's record has no order yet.
        {60,
         "{'version': 60, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'width': 6, "
         "'height': 3, 'mode': 0, 'gui': {'data': 42, 'order': 9}}",
         [&](CInstModule* m) {
             ASSERT_TRUE(m->IsGuiAutoLinkOn());
             EXPECT_EQ(AutoLinkOf(m->GetGuiAutoLink())->m_data, 42);
             EXPECT_EQ(AutoLinkOf(m->GetGuiAutoLink())->m_order, -1);
             EXPECT_EQ(m->GetPropertiesAutoLink(), nullptr);
         }},
        // 61: the order follows.
        {61,
         "{'version': 61, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'width': 6, "
         "'height': 3, 'mode': 0, 'gui': {'data': 42, 'order': 9}}",
         [&](CInstModule* m) {
             ASSERT_TRUE(m->IsGuiAutoLinkOn());
             EXPECT_EQ(AutoLinkOf(m->GetGuiAutoLink())->m_order, 9);
         }},
        // 67: the properties auto-link and the module flags.
        {67,
         "{'version': 67, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'width': 6, "
         "'height': 3, 'mode': 0, 'props': {'data': 77}, 'flags': 1}",
         [&](CInstModule* m) {
             ASSERT_TRUE(m->IsPropertiesAutoLinkOn());
             EXPECT_EQ(AutoLinkOf(m->GetPropertiesAutoLink())->m_data, 77);
             EXPECT_EQ(m->GetModuleFlags(), 1);
             EXPECT_EQ(m->GetGuiAutoLink(), nullptr);
         }},
        // 68: the properties panel shown, but no panel state bytes yet.
        {68,
         "{'version': 68, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
             PanelSlot(TypeId::ModulePropertiesGui, 20, 8) + "], 'width': 6, 'height': 3, 'mode': 1}",
         [&](CInstModule* m) {
             EXPECT_TRUE(m->IsPropertiesShown());
             EXPECT_EQ(m->GetPanelState(0), 0);
         }},
        // 69: the panel state bytes while the properties panel is shown.
        {69,
         "{'version': 69, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
             PanelSlot(TypeId::ModulePropertiesGui, 20, 8) + "], 'width': 6, 'height': 3, 'mode': 1, 'panel': (3, 4)}",
         [&](CInstModule* m) {
             EXPECT_TRUE(m->IsPropertiesShown());
             EXPECT_EQ(m->GetKeptModuleGui(), nullptr);
             EXPECT_EQ(m->GetPanelState(0), 3);
             EXPECT_EQ(m->GetPanelState(1), 4);
         }},
        // Mode 7, which no version writes, acts as mode 2.
        {80,
         "{'version': 80, 'zoom': 3.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
             PanelSlot(TypeId::ModulePropertiesGui, 20, 8) + ", " + PanelSlot(TypeId::ModuleGui, 10, 6) +
             "], 'width': 6, 'height': 3, 'mode': 7}",
         [&](CInstModule* m) {
             ASSERT_NE(m->FindModuleGui(), nullptr);
             EXPECT_EQ(m->GetShownGui(), m->FindModuleGui());
             EXPECT_EQ(m->GetKeptModuleGui(), m->FindModuleGui());
         }},
    };
    std::vector<std::string> expressions;
    for (const Case& c : cases)
        expressions.push_back("module(" + c.record + ")");
    const auto records = EncodeRecords(expressions);
    ASSERT_EQ(records.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k) + ", version " + std::to_string(cases[k].version));
        CInstModule* m = NewModule();
        EXPECT_EQ(Read(m, records[k], cases[k].version), 0);
        cases[k].check(m);
    }
}

TEST_F(ModuleRecordTest, ZoomAndOriginAreReadSafely)
{
    const float defaultZoom = GetAppSettings().m_defaultZoom;
    struct Case {
        const char* zoom;
        const char* origin;
        float expectedZoom;
        float expectedX;
    };
    const Case cases[] = {
        {"2.5", "4.0", 2.5f, 4.0f},
        {"0.5", "-2.0", 1.0f, -2.0f},   // below 1: clamped as SetZoom does
        {"-3.0", "0", 1.0f, 0.0f},
        {"0", "0", 1.0f, 0.0f},
        {"1e-30", "1e30", 1.0f, CInstModule::kMaxScrollOrigin},
        {"nan", "nan", defaultZoom, 0.0f},  // no number: the default stays, the origin is 0
        {"inf", "-inf", defaultZoom, 0.0f},
        // Beyond what a window shows: the largest view zoom; an origin far beyond the
        // schematic is held at its bound.
        {"1024.0", "-1e30", 1024.0f, -CInstModule::kMaxScrollOrigin},
        {"1e6", "1e8", CInstModule::kMaxZoom, 1e8f},
        {"1e30", "3.0", CInstModule::kMaxZoom, 3.0f},
    };
    std::vector<std::string> expressions;
    for (const Case& c : cases)
        expressions.push_back(std::string("module({'version': 80, 'zoom': ") + c.zoom + ", 'ox': " + c.origin +
                              ", 'oy': 1.5, 'caption': '', 'x': 0, 'y': 0, 'width': 6, 'height': 3})");
    const auto records = EncodeRecords(expressions);
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(std::string("zoom ") + cases[k].zoom);
        CInstModule* m = NewModule();
        EXPECT_EQ(Read(m, records[k], 80), 0);
        float x = 0.0f, y = 0.0f;
        m->GetScrollOrigin(x, y);
        EXPECT_EQ(m->GetZoom(), cases[k].expectedZoom);
        EXPECT_EQ(x, cases[k].expectedX);
        EXPECT_EQ(y, 1.5f);
    }
}

// A record never written by a module that keeps its own GUI, but possible in a file: the
// auto-link record after the byte is read all the same, and the auto-link stays off.
TEST_F(ModuleRecordTest, AnAutoLinkRecordIsReadWhateverGuisTheModuleHolds)
{
    const auto records = EncodeRecords({
        "module({'version': 80, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
            PanelSlot(TypeId::ModuleGui, 8, 4) + ", " + PanelSlot(TypeId::ModulePropertiesGui, 20, 8) +
            "], 'width': 6, 'height': 3, 'mode': 2, 'gui': {'data': 5, 'order': 6}, 'props': {'data': 7}, "
            "'flags': 2})",
    });
    ASSERT_EQ(records.size(), 1u);
    CInstModule* m = NewModule();
    EXPECT_EQ(Read(m, records[0], 80), 0);
    EXPECT_EQ(m->GetModuleFlags(), 2);
    ASSERT_NE(m->GetGuiAutoLink(), nullptr);
    ASSERT_NE(m->GetPropertiesAutoLink(), nullptr);
    EXPECT_FALSE(m->IsGuiAutoLinkOn());
    EXPECT_FALSE(m->IsPropertiesAutoLinkOn());
    EXPECT_EQ(AutoLinkOf(m->GetGuiAutoLink())->m_data, 5);
    EXPECT_EQ(AutoLinkOf(m->GetGuiAutoLink())->m_order, 6);
    EXPECT_EQ(AutoLinkOf(m->GetPropertiesAutoLink())->m_data, 7);
    EXPECT_EQ(m->GetShownGui(), m->FindModuleGui());
    // Written again, the auto-links are off and leave no record.
    CInstModule* again = NewModule();
    EXPECT_EQ(Read(again, Save(m), 80), 0);
    EXPECT_EQ(again->GetGuiAutoLink(), nullptr);
}

TEST_F(ModuleRecordTest, AnAutoLinkThatCannotBeMadeRefusesTheRecord)
{
    const auto records = EncodeRecords({
        "module({'version': 80, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'width': 6, "
        "'height': 3, 'gui': {'data': 5, 'order': 6}})",
    });
    ASSERT_EQ(records.size(), 1u);
    AutoLinkMaker previous = SetGuiAutoLinkMaker(nullptr);
    CInstModule* m = NewModule();
    EXPECT_THROW(Read(m, records[0], 80), CArchiveException);
    SetGuiAutoLinkMaker(previous);
}

TEST_F(ModuleRecordTest, LoadingSizesTheModuleForItsConnectors)
{
    // Three inputs and one output, stored 0 wide and 1 high: 2 wide, 2 x 3 + 2 high.
    const auto records = EncodeRecords({
        "module({'version': 80, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
            SlotOf(3, 0, 6, "") + ", " + SlotOf(3, 0, 2, "") + ", " + SlotOf(3, 0, 4, "") + ", " +
            SlotOf(5, 8, 2, "") + "], 'width': 0, 'height': 1})",
        "module({'version': 80, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0,"
        " 'width': 2147483647, 'height': -5})",
        "module({'version': 80, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0,"
        " 'width': -2147483648, 'height': 3})",
    });
    ASSERT_EQ(records.size(), 3u);
    CInstModule* m = NewModule();
    EXPECT_EQ(Read(m, records[0], 80), 0);
    EXPECT_EQ(m->GetInputCount(), 3);
    EXPECT_EQ(m->GetOutputCount(), 1);
    EXPECT_EQ(m->GetWidth(), 2);
    EXPECT_EQ(m->GetHeight(), 8);
    // Pins arranged by position: the pin at y 2 stands for input 0.
    EXPECT_EQ(m->GetInputPin(0)->GetGridY(), 2);

    // A stored size at the ends of the int range reads without overflow: it is clamped to the
    // largest body a record may give (65536 squares).
    CInstModule* wide = NewModule();
    EXPECT_EQ(Read(wide, records[1], 80), 0);
    EXPECT_EQ(wide->GetWidth(), 65536);
    EXPECT_EQ(wide->GetHeight(), 3);
    // The smallest int: no signed overflow in the connector layout (the UBSan run watches).
    CInstModule* narrow = NewModule();
    EXPECT_EQ(Read(narrow, records[2], 80), 0);
    EXPECT_EQ(narrow->GetWidth(), 2);
}

TEST_F(ModuleRecordTest, OpeningThePropertiesPanelOnLoadCreatesThePanels)
{
    CMakerOverride owner(TypeId::FloatSubtract, [](const SFactoryArgs& a) -> CInstCustom* {
        CPanelOwner* c = new CPanelOwner(a.engine, a.parent, a.symbol, a.x, a.y);
        c->m_flag = true;
        return c;
    });
    const auto records = EncodeRecords({
        "module({'version': 80, 'zoom': 2.0, 'ox': 0, 'oy': 0, 'caption': '', 'x': 0, 'y': 0, 'slots': [" +
            SlotOf(TypeId::FloatSubtract, 0, 0, "", "P('<i', 0)") + ", " +
            PanelSlot(TypeId::ModulePropertiesGui, 20, 8) + "], 'width': 6, 'height': 3, 'mode': 1, 'panel': (0, 0)})",
    });
    ASSERT_EQ(records.size(), 1u);
    CInstModule* m = NewModule();
    EXPECT_EQ(Read(m, records[0], 80), 0);
    auto* c = static_cast<CPanelOwner*>(m->GetSchematic()->GetComponent(0));
    EXPECT_EQ(c->m_log, (std::vector<std::string>{"create"}));
    // Evaluating with the properties panel shown writes the panels.
    m->Evaluate();
    EXPECT_EQ(c->m_log, (std::vector<std::string>{"create", "write"}));
}

// ----- prefab panel modules -----

// A "MODULE" resource of our own, as the program carries its panels: header (s32 length of
// what follows it, u16 version 61), then type id 1 and a Module record of version 61 whose
// caption is "EditControl" and whose link id is 7.
const BYTE kTestPanelResource[] = {
    43, 0, 0, 0, 61, 0,                                           // header
    1, 0,                                                         // type id
    0, 0, 0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0,                        // zoom 8, origin 0, 0
    11, 'E', 'd', 'i', 't', 'C', 'o', 'n', 't', 'r', 'o', 'l',    // caption
    0, 0,                                                         // x, y
    0, 0,                                                         // schematic: no components, no links
    6, 0, 0, 0, 3, 0, 0, 0,                                       // width, height
    1, 7, 0,                                                      // link id 7
    0,                                                            // panel mode
    0,                                                            // GUI auto-link off
};

TEST_F(ModuleRecordTest, APanelModuleIsReadFromAModuleResource)
{
    const auto records = EncodeRecords({
        "module({'version': 61, 'zoom': 8.0, 'ox': 0, 'oy': 0, 'caption': 'EditControl', 'x': 0, 'y': 0,"
        " 'width': 6, 'height': 3, 'linkid': 7, 'mode': 0})",
    });
    ASSERT_EQ(records.size(), 1u);
    const std::vector<BYTE> body(std::begin(kTestPanelResource) + 6, std::end(kTestPanelResource));
    EXPECT_EQ(zvtest::Hex(body), zvtest::Hex(records[0]));

    // A resource added at run time is found before the program's own.
    const SProgramResource builtIn = FindProgramResource("MODULE", 184);
    AddProgramResource({"MODULE", 184, kTestPanelResource, UINT(sizeof(kTestPanelResource))});
    std::unique_ptr<CInstModule> panel(CreateModuleFromResource(184, &engine));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetCaption(), "EditControl");
    EXPECT_EQ(panel->GetParent(), nullptr);
    EXPECT_EQ(panel->GetTopLevel(), &engine);
    EXPECT_EQ(panel->GetTypeId(), 1);
    EXPECT_EQ(panel->GetLinkId(), 0);
    EXPECT_EQ(panel->GetZoom(), 8.0f);
    EXPECT_EQ(CreateModuleFromResource(189, &engine), nullptr);  // no such resource
    RemoveProgramResource("MODULE", 184);
    EXPECT_EQ(FindProgramResource("MODULE", 184).data, builtIn.data);
}

TEST_F(ModuleRecordTest, AResourceHeaderIsCheckedAgainstTheResource)
{
    struct Case {
        int length;
        bool made;
        bool throws;
    };
    const Case cases[] = {
        {int(sizeof(kTestPanelResource)) - 6, true, false},
        {int(sizeof(kTestPanelResource)) - 5, false, false},  // one byte past the resource
        {0x7FFFFFFF, false, false},
        {-1, false, false},
        {20, false, true},  // inside the resource but too short for the record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<BYTE> bytes(std::begin(kTestPanelResource), std::end(kTestPanelResource));
        std::memcpy(bytes.data(), &c.length, 4);
        AddProgramResource({"MODULE", 186, bytes.data(), UINT(bytes.size())});
        if (c.throws) {
            EXPECT_THROW(CreateModuleFromResource(186, &engine), CArchiveException);
        } else {
            std::unique_ptr<CInstModule> panel(CreateModuleFromResource(186, &engine));
            EXPECT_EQ(panel != nullptr, c.made);
        }
        RemoveProgramResource("MODULE", 186);
    }
    // Shorter than its header.
    AddProgramResource({"MODULE", 187, kTestPanelResource, 5});
    EXPECT_EQ(CreateModuleFromResource(187, &engine), nullptr);
    RemoveProgramResource("MODULE", 187);
}

}  // namespace
