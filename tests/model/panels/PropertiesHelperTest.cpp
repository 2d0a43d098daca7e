// The properties helper: property pins in place of a panel's module pins (answers from the
// owner, triggers to the owner, links kept), the panel's answer and the owner's triggers into
// it, the layout kept while no panel is attached (through a layout access of the test's own),
// and the helper record of every version against an independent Python encoder, damaged
// counts included.
#include <gtest/gtest.h>

#include <map>

#include "model/factory/TypeIds.h"
#include "model/panels/PropertiesHelper.h"
#include "model/panels/PropertyPins.h"
#include "platform/Exceptions.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// The component that owns the panel: a Float output that answers 2.5, a String answer that
// names the output index asked, and a log of OnPropertiesChanged.
class COwner : public CRecorder {
public:
    using CRecorder::CRecorder;
    std::vector<std::pair<int, int>> m_changes;  // (call id, value)
    DWORD m_colour = 0xFF123456;

    CString R2L_GetString(int, short i, CInstCustom*) override { return FormatString("string %d", i); }
    DWORD* R2L_GetColor(int, short) override { return &m_colour; }
    void OnPropertiesChanged(int callId, int value) override { m_changes.emplace_back(callId, value); }
};

// A layout access over components the test names: GUIs and receivers per panel, their layout
// and orders in maps.
class CFakeLayout : public CPanelLayoutAccess {
public:
    std::map<CInstModule*, std::vector<CInstCustom*>> guis, receivers;
    std::map<CInstCustom*, SPanelGuiLayout> layouts;
    std::map<CInstCustom*, short> orders;
    std::vector<int> callIds;

    void FindReceivers(CInstModule* panel, CArrayT<CInstCustom*>& out) override
    {
        for (CInstCustom* c : receivers[panel])
            out.Add(c);
    }
    void FindGuis(CInstModule* panel, int callId, CArrayT<CInstCustom*>& out) override
    {
        callIds.push_back(callId);
        for (CInstCustom* c : guis[panel])
            out.Add(c);
    }
    SPanelGuiLayout GetLayout(CInstCustom* gui) override { return layouts[gui]; }
    void SetLayout(CInstCustom* gui, const SPanelGuiLayout& layout) override { layouts[gui] = layout; }
    short GetOrder(CInstCustom* receiver) override { return orders[receiver]; }
    void SetOrder(CInstCustom* receiver, short order) override { orders[receiver] = order; }
};

SPanelGuiLayout Layout(float x, float y, int w, int h, float vw, float vh)
{
    SPanelGuiLayout l;
    l.x = x;
    l.y = y;
    l.bodyWidth = w;
    l.bodyHeight = h;
    l.viewWidth = vw;
    l.viewHeight = vh;
    return l;
}

bool SameLayout(const SPanelGuiLayout& a, const SPanelGuiLayout& b)
{
    return a.x == b.x && a.y == b.y && a.bodyWidth == b.bodyWidth && a.bodyHeight == b.bodyHeight &&
           a.viewWidth == b.viewWidth && a.viewHeight == b.viewHeight;
}

// A panel module (no parent) with, inside: Float In (index 0), String In (1), String In (2),
// String In (3), Float Out (0); a String reader linked from each input pin, a Float reader on
// pin 0 and a source feeding the Float Out pin.
class PropertiesHelperTest : public ModuleFixture {
protected:
    PropertiesHelperTest()
        : stringSymbol(MakeSymbol(953, {{CT_STRING, 0, 1}}, {{CT_STRING, 4, 1}}))
    {
        owner = new COwner(&engine, module, floatSymbol.get(), 30, 30);
        owner->SetCaption("Level");
        owner->m_floatAnswer = 2.5f;
        Schematic().AddComponent(owner);
        panel = MakePanel();
    }
    ~PropertiesHelperTest() override
    {
        // A panel no helper took (or one a test detached and kept) is the test's to delete.
        if (!helper || helper->GetPanel() != panel)
            delete panel;
    }

    CInstModule* MakePanel()
    {
        auto* p = new CInstModule(&engine, nullptr, nullptr, 0, 0);
        for (int k = 0; k < 4; ++k)
            AddPin(p, k == 0 ? TypeId::FloatInPin : TypeId::StringInPin, 0, 4 * k);
        AddPin(p, TypeId::FloatOutPin, 20, 0);
        return p;
    }
    CInstCustom* AddPin(CInstModule* p, int typeId, int x, int y)
    {
        CInstCustom* pin = p->CreateInst(&engine, p, typeId, x, y);
        p->GetSchematic()->AddComponent(pin);
        return pin;
    }
    template <class C = CRecorder>
    C* Inside(const CSymbol* symbol)
    {
        C* c = new C(&engine, panel, symbol, 10, 10);
        panel->GetSchematic()->AddComponent(c);
        return c;
    }
    CLink* Link(CInstCustom* from, int k, CInstCustom* to, int m)
    {
        CLink* link = new CLink(panel);
        link->SetStartConnector(from->GetOutput(k));
        link->SetEndConnector(to->GetInput(m));
        panel->GetSchematic()->AddLink(link);
        return link;
    }

    std::unique_ptr<CSymbol> stringSymbol;
    COwner* owner = nullptr;
    CInstModule* panel = nullptr;  // owned by the helper while attached
    std::unique_ptr<CPropertiesHelper> helper;
};

TEST_F(PropertiesHelperTest, PropertyInputPinsAnswerFromTheOwner)
{
    std::vector<CRecorder*> readers;
    for (int k = 0; k < 4; ++k) {
        readers.push_back(Inside(stringSymbol.get()));
        Link(panel->GetInputPin(k), 0, readers[k], 0);
    }
    helper = std::make_unique<CPropertiesHelper>(owner, panel, 0);
    for (int k = 0; k < 4; ++k) {
        auto* pin = dynamic_cast<CInstPropertyIn*>(panel->GetInputPin(k));
        ASSERT_NE(pin, nullptr);
        EXPECT_TRUE(pin->IsPropertyPin());
        EXPECT_EQ(pin->GetPropertiesHelper(), helper.get());
    }
    const char* expected[] = {"2.5", "Level", "", "string 3"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::string(readers[k]->GetInput(0)->GetString(engine.NewCallId())), expected[k]);
    }
    // A value read answers the owner's output 0 converted, whatever the pin's index.
    auto* pin3 = panel->GetInputPin(3);
    EXPECT_EQ(pin3->R2L_GetFloat(engine.NewCallId(), 0), 2.5f);
    EXPECT_EQ(pin3->R2L_GetInt(engine.NewCallId(), 0), 2);
    EXPECT_TRUE(pin3->R2L_GetBoolean(engine.NewCallId(), 0));
    EXPECT_EQ(*pin3->R2L_GetColor(engine.NewCallId(), 0), 0xFF123456u);
}

TEST_F(PropertiesHelperTest, AnOwnerWithoutThatOutputGivesNeutralAnswers)
{
    auto bare = MakeSymbol(954, {}, {});
    COwner lonely(&engine, module, bare.get(), 0, 0);
    helper = std::make_unique<CPropertiesHelper>(&lonely, panel, 0);
    CInstAllIn* pin0 = panel->GetInputPin(0);
    EXPECT_EQ(pin0->R2L_GetFloat(1, 0), 0.0f);
    EXPECT_EQ(pin0->R2L_GetInt(2, 0), 0);
    EXPECT_FALSE(pin0->R2L_GetBoolean(3, 0));
    EXPECT_EQ(pin0->R2L_GetColor(4, 0), nullptr);
    EXPECT_TRUE(pin0->R2L_GetString(5, 0, nullptr).IsEmpty());
}

// Before the pins are replaced a trigger at the Float Out pin leaves the panel through its
// outer output; afterwards it reaches the owner once, with the call id and 0, and stops.
TEST_F(PropertiesHelperTest, ATriggerAtTheOutputPinReachesTheOwnerOnly)
{
    CRecorder* button = Inside(floatSymbol.get());
    Link(button, 0, panel->GetOutputPin(0), 0);
    CRecorder* listener = Add("outside");
    CLink* outer = new CLink(module);
    outer->SetStartConnector(panel->GetOutput(0));
    outer->SetEndConnector(listener->GetInput(0));
    Schematic().AddLink(outer);

    button->GetOutput(0)->SendTrigger(engine.NewCallId());
    ASSERT_EQ(listener->m_log.size(), 1u);

    helper = std::make_unique<CPropertiesHelper>(owner, panel, 0);
    const int id = engine.NewCallId();
    button->GetOutput(0)->SendTrigger(id);
    EXPECT_EQ(owner->m_changes, (std::vector<std::pair<int, int>>{{id, 0}}));
    EXPECT_EQ(listener->m_log.size(), 1u);
    EXPECT_TRUE(dynamic_cast<CInstPropertyOut*>(panel->GetOutputPin(0)) != nullptr);
}

TEST_F(PropertiesHelperTest, ReplacingAPinKeepsItsLinksInOrder)
{
    CInstAllIn* old = panel->GetInputPin(0);
    std::vector<CLink*> links;
    for (int k = 0; k < 3; ++k)
        links.push_back(Link(old, 0, Inside(floatSymbol.get()), k % 2));
    const int components = panel->GetSchematic()->GetComponentCount();
    CConnIn* outer = panel->GetInput(0);
    helper = std::make_unique<CPropertiesHelper>(owner, panel, 0);

    CInstAllIn* pin = panel->GetInputPin(0);
    ASSERT_NE(pin, old);
    ASSERT_TRUE(pin->IsPropertyPin());
    EXPECT_EQ(pin->GetInIndex(), 0);
    EXPECT_EQ(panel->GetInput(0), outer);
    EXPECT_EQ(panel->GetInputCount(), 4);
    EXPECT_EQ(panel->GetOutputCount(), 1);
    EXPECT_EQ(panel->GetSchematic()->GetComponentCount(), components);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_FLOAT);
    ASSERT_EQ(pin->GetOutput(0)->GetLinkCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pin->GetOutput(0)->GetLink(k), links[k]);
        EXPECT_EQ(links[k]->GetStart(), pin->GetOutput(0));
        EXPECT_EQ(links[k]->GetStartPos(), k);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(panel->GetInputPin(k)->GetInIndex(), k);
}

// The owner pushes its value in on input 0; the owner reads the panel's output 0 back.
TEST_F(PropertiesHelperTest, TheOwnerTriggersThePanelAndReadsItsOutput)
{
    CRecorder* control = Inside(floatSymbol.get());
    Link(panel->GetInputPin(0), 0, control, 0);
    CRecorder* source = Inside(floatSymbol.get());
    source->m_floatAnswer = 7.0f;
    Link(source, 0, panel->GetOutputPin(0), 0);
    helper = std::make_unique<CPropertiesHelper>(owner, nullptr, 0);
    EXPECT_EQ(helper->GetFloat(engine.NewCallId()), 0.0f);  // no panel yet
    helper->SendTrigger(engine.NewCallId(), 0);
    EXPECT_TRUE(control->m_log.empty());

    helper->AttachPanel(panel);
    helper->SendTrigger(engine.NewCallId(), 0);
    EXPECT_EQ(control->m_log, (std::vector<std::string>{"trigger 0"}));
    EXPECT_EQ(helper->GetFloat(engine.NewCallId()), 7.0f);
    EXPECT_EQ(helper->GetInt(engine.NewCallId()), 7);
    EXPECT_EQ(std::string(helper->GetString(engine.NewCallId())), "7");

    // Detached, the caller owns the panel again.
    helper->AttachPanel(nullptr);
    EXPECT_EQ(helper->GetPanel(), nullptr);
}

// ----- layout -----

class PropertiesLayoutTest : public PropertiesHelperTest {
protected:
    PropertiesLayoutTest()
    {
        SetPanelLayoutAccess(&fake);
        gui1 = Inside(floatSymbol.get());
        gui2 = Inside(floatSymbol.get());
        receiver = Inside(floatSymbol.get());
        fake.guis[panel] = {gui1, gui2};
        fake.receivers[panel] = {receiver};
        fake.layouts[gui1] = Layout(1, 2, 10, 8, 9.5f, 7.5f);
        fake.layouts[gui2] = Layout(3, 4, 12, 6, 11, 5);
        fake.orders[receiver] = 4;
    }
    ~PropertiesLayoutTest() override { SetPanelLayoutAccess(nullptr); }
    CFakeLayout fake;
    CRecorder* gui1 = nullptr;
    CRecorder* gui2 = nullptr;
    CRecorder* receiver = nullptr;
};

// A fresh helper takes the panel's own layout; detaching captures the changed one; a new panel
// of the same kind gets it back.
TEST_F(PropertiesLayoutTest, TheLayoutOutlivesThePanel)
{
    helper = std::make_unique<CPropertiesHelper>(owner, panel, 0);
    ASSERT_EQ(helper->GetEntryCount(), 2);
    EXPECT_TRUE(SameLayout(helper->GetLayout()[1], Layout(3, 4, 12, 6, 11, 5)));
    EXPECT_EQ(helper->GetOrders(), std::vector<short>{4});
    EXPECT_FALSE(fake.callIds.empty());

    fake.layouts[gui1] = Layout(5, 6, 20, 10, 18, 8);
    fake.orders[receiver] = 9;
    helper->AttachPanel(nullptr);
    EXPECT_TRUE(SameLayout(helper->GetLayout()[0], Layout(5, 6, 20, 10, 18, 8)));
    EXPECT_EQ(helper->GetOrders(), std::vector<short>{9});
    delete panel;

    panel = MakePanel();
    CRecorder* fresh1 = Inside(floatSymbol.get());
    CRecorder* fresh2 = Inside(floatSymbol.get());
    CRecorder* freshReceiver = Inside(floatSymbol.get());
    fake.guis[panel] = {fresh1, fresh2};
    fake.receivers[panel] = {freshReceiver};
    helper->AttachPanel(panel);
    EXPECT_TRUE(SameLayout(fake.layouts[fresh1], Layout(5, 6, 20, 10, 18, 8)));
    EXPECT_TRUE(SameLayout(fake.layouts[fresh2], Layout(3, 4, 12, 6, 11, 5)));
    EXPECT_EQ(fake.orders[freshReceiver], 9);
}

// One stored entry and two GUIs: only the first GUI is written; an entry of a version-54
// record keeps the GUI's own view size.
TEST_F(PropertiesLayoutTest, RestoringWritesOnlyTheStoredEntries)
{
    auto record = Store([](CArchive& ar) { ar << 7.0f << 8.0f << 30 << 20; });  // one 4-value entry
    auto trigger = MakeSymbol(17, {}, {{CT_TRIGGER, 4, 1}});
    COwner button(&engine, module, trigger.get(), 0, 0);
    helper = std::make_unique<CPropertiesHelper>(&button, nullptr, 0);
    EXPECT_EQ(Load(record, [&](CArchive& ar) { helper->LoadBin(ar, 54); }), 0);
    ASSERT_EQ(helper->GetEntryCount(), 1);
    helper->AttachPanel(panel);
    EXPECT_TRUE(SameLayout(fake.layouts[gui1], Layout(7, 8, 30, 20, 9.5f, 7.5f)));
    EXPECT_TRUE(SameLayout(fake.layouts[gui2], Layout(3, 4, 12, 6, 11, 5)));
    EXPECT_EQ(fake.orders[receiver], 4);
    helper.reset();  // deletes the panel, before the owner goes
    panel = nullptr;
}

// Without the layout access nothing is known of the panel's GUIs: a stored layout survives a
// detach and a save instead of being emptied.
TEST_F(PropertiesLayoutTest, WithoutAccessTheStoredLayoutIsKept)
{
    helper = std::make_unique<CPropertiesHelper>(owner, panel, 0);
    SetPanelLayoutAccess(nullptr);
    helper->AttachPanel(nullptr);
    EXPECT_EQ(helper->GetEntryCount(), 2);
    EXPECT_EQ(helper->GetOrderCount(), 1);
}

// ----- the record -----

// argv[1]: JSON list of [version, {"entries": [[x, y, w, h, vw, vh], ...], "orders": [...]}].
// Prints, one line per record, its hex as that version lays it out (counts only from 61).
const char* kHelperEncoder = R"(
import json
for version, r in json.loads(sys.argv[1]):
    out = b''
    if version >= 54:
        if version >= 61:
            out += struct.pack('<i', len(r['entries']))
        for e in r['entries']:
            out += struct.pack('<ffii', e[0], e[1], e[2], e[3])
            if version >= 55:
                out += struct.pack('<ff', e[4], e[5])
        if version >= 58:
            if version >= 61:
                out += struct.pack('<i', len(r['orders']))
            for o in r['orders']:
                out += struct.pack('<h', o)
    print(out.hex())
)";

// One Python run for the whole table.
std::vector<std::vector<BYTE>> EncodeHelpers(const std::vector<std::pair<int, std::string>>& records)
{
    std::string json = "[";
    for (size_t k = 0; k < records.size(); ++k)
        json += (k ? ", [" : "[") + std::to_string(records[k].first) + ", " + records[k].second + "]";
    json += "]";
    std::vector<std::vector<BYTE>> out =
        FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + kHelperEncoder, {json}));
    out.resize(records.size());
    return out;
}

TEST_F(PropertiesHelperTest, RecordsOfEveryVersionReadAsTheirLayoutSays)
{
    auto trigger = MakeSymbol(17, {}, {{CT_TRIGGER, 4, 1}});
    COwner button(&engine, module, trigger.get(), 0, 0);
    const std::string two = R"({"entries": [[1.5, 2, 10, 8, 9.5, 7.5], [3, 4, 12, 6, 11, 5]], "orders": [4, -2]})";
    const std::string one = R"({"entries": [[1.5, 2, 10, 8, 9.5, 7.5]], "orders": [4]})";
    const std::string three =
        R"({"entries": [[1, 1, 1, 1, 1, 1], [2, 2, 2, 2, 2, 2], [3, 3, 3, 3, 3, 3]], "orders": [7, 8]})";
    struct Case {
        int version;
        bool triggerButton;
        const std::string* json;
        int entries, orders;
        bool viewSize;
    };
    const Case cases[] = {Case{53, false, &two, 0, 0, true}, Case{54, false, &two, 2, 0, false},
                          Case{54, true, &one, 1, 0, false}, Case{57, true, &one, 1, 0, true},
                          Case{57, false, &two, 2, 0, true}, Case{58, false, &two, 2, 2, true},
                          Case{58, true, &one, 1, 1, true}, Case{61, true, &three, 3, 2, true},
                          Case{80, false, &two, 2, 2, true}};
    std::vector<std::pair<int, std::string>> records;
    for (const Case& c : cases)
        records.emplace_back(c.version, *c.json);
    const std::vector<std::vector<BYTE>> encoded = EncodeHelpers(records);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.triggerButton ? " button" : ""));
        CPropertiesHelper h(c.triggerButton ? static_cast<CInstCustom*>(&button) : owner, nullptr, 0);
        EXPECT_EQ(Load(encoded[k], [&](CArchive& ar) { h.LoadBin(ar, c.version); }), 0);
        ASSERT_EQ(h.GetEntryCount(), c.entries);
        ASSERT_EQ(h.GetOrderCount(), c.orders);
        if (c.entries > 0) {
            const SPanelGuiLayout& e = h.GetLayout()[0];
            EXPECT_EQ(e.hasViewSize, c.viewSize);
            if (c.json != &three) {
                EXPECT_TRUE(SameLayout(e, Layout(1.5f, 2, 10, 8, c.viewSize ? 9.5f : 10, c.viewSize ? 7.5f : 8)));
            }
        }
        if (c.orders > 0) {
            EXPECT_EQ(h.GetOrders()[0], c.json == &three ? 7 : 4);
        }
    }
}

// The writer always writes the newest layout; a version-54 entry writes its body size as the
// view size.
TEST_F(PropertiesHelperTest, TheRecordIsWrittenInTheNewestLayout)
{
    const std::string two = R"({"entries": [[1.5, 2, 10, 8, 9.5, 7.5], [3, 4, 12, 6, 11, 5]], "orders": [4, -2]})";
    const std::string widened = R"({"entries": [[1.5, 2, 10, 8, 10, 8], [3, 4, 12, 6, 12, 6]], "orders": []})";
    const auto encoded = EncodeHelpers({{80, two}, {54, two}, {80, widened}});
    CPropertiesHelper h(owner, nullptr, 0);
    Load(encoded[0], [&](CArchive& ar) { h.LoadBin(ar, 80); });
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { h.SaveBin(ar); })), zvtest::Hex(encoded[0]));

    CPropertiesHelper old(owner, nullptr, 0);
    Load(encoded[1], [&](CArchive& ar) { old.LoadBin(ar, 54); });
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { old.SaveBin(ar); })), zvtest::Hex(encoded[2]));
}

// Counts larger than the bytes left (or negative) are refused before anything is allocated,
// and a refused record leaves no layout behind.
TEST_F(PropertiesHelperTest, DamagedCountsAreRefused)
{
    struct Case { const char* what; std::vector<BYTE> bytes; };
    const std::vector<BYTE> oneOrder = Store([](CArchive& ar) { ar << 0 << 0x40000000 << short(1); });
    const std::vector<BYTE> good = Store([](CArchive& ar) { ar << 1 << 1.0f << 1.0f << 1 << 1 << 1.0f << 1.0f << 1 << short(3); });
    for (const Case& c : {Case{"huge entry count", Store([](CArchive& ar) { ar << 0x7FFFFFFF << 0.0f; })},
                          Case{"negative entry count", Store([](CArchive& ar) { ar << -1 << 0; })},
                          Case{"entries past the end", Store([](CArchive& ar) { ar << 2 << 1.0f << 1.0f; })},
                          Case{"huge order count", oneOrder}}) {
        SCOPED_TRACE(c.what);
        CPropertiesHelper h(owner, nullptr, 0);
        Load(good, [&](CArchive& ar) { h.LoadBin(ar, 80); });
        ASSERT_EQ(h.GetEntryCount(), 1);
        try {
            Load(c.bytes, [&](CArchive& ar) { h.LoadBin(ar, 61); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
        EXPECT_EQ(h.GetEntryCount(), 0);
        EXPECT_EQ(h.GetOrderCount(), 0);
    }
}

}  // namespace
