// "Trigger Button" and "Colour": the button's presses and edit area, the Colour's dialog
// (a double that answers as the test sets) with its undo record, its panel changes by call id,
// and both records against a Python struct encoder.
#include <gtest/gtest.h>

#include <optional>

#include "components/graphics/controls/PanelValueComponents.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/module/ModulePins.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Image.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

using modeltest::FromHexLines;
using modeltest::Load;
using modeltest::PythonArchive;
using modeltest::Store;

class CValueChanges : public CSchematicWndFace {
public:
    struct Change {
        CInstCustom* component;
        int oldValue;
        int newValue;
    };
    std::vector<Change> changes;
    void ApplyValueChange(CInstCustom* component, int oldValue, int newValue) override
    {
        changes.push_back({component, oldValue, newValue});
    }
    // As undo and redo hand a value back.
    static void Replay(CInstCustom* component, int value)
    {
        CStringArray texts;
        texts.Add(ValueText(value));
        component->SetTextFromArray(&texts);
    }
};

void Press(CInstCustom* c, int kind, float x, float y)
{
    CMouseMsg msg;
    msg.m_kind = kind;
    msg.m_x = x;
    msg.m_y = y;
    c->OnMouse(&msg);
}

class PanelValueTest : public ViewChainFixture {
protected:
    PanelValueTest()
    {
        engine.m_pSchematicWnd = &window;
        CInstColour::s_chooser = [this](DWORD initial, DWORD* chosen) {
            initials.push_back(initial);
            if (!answer)
                return false;
            *chosen = *answer;
            return true;
        };
    }
    ~PanelValueTest() override
    {
        CInstColour::s_chooser = nullptr;
        engine.m_pSchematicWnd = nullptr;
    }

    // A panel module of the Colour's shape: Colour In pin 0 and Colour Out pin 0, the out pin
    // fed by a source whose colour the test sets.
    CInstModule* ColourPanel(CColourSource** source)
    {
        auto* p = new CInstModule(&engine, nullptr, nullptr, 0, 0);
        for (int typeId : {TypeId::ColourInPin, TypeId::ColourOutPin}) {
            CInstCustom* pin = p->CreateInst(&engine, p, typeId, 0, 0);
            p->GetSchematic()->AddComponent(pin);
        }
        *source = new CColourSource(&engine, p, colourSymbol.get(), 0, 0);
        p->GetSchematic()->AddComponent(*source);
        CLink* link = new CLink(p);
        link->SetStartConnector((*source)->GetOutput(0));
        link->SetEndConnector(p->GetOutputPin(0)->GetInput(0));
        p->GetSchematic()->AddLink(link);
        return p;
    }

    CValueChanges window;
    std::vector<DWORD> initials;
    std::optional<DWORD> answer;
};

}  // namespace

TEST_F(PanelValueTest, TriggerButtonSendsOneTriggerPerPressWhereverItLies)
{
    auto* button = MakeId<CInstTriggerButton>(TypeId::TriggerButton);
    EXPECT_EQ(button->GetName(), CString("Trigger Button"));
    SinkAfter(button, 0, "out");
    // The press need not lie on the red button: where it lies is HitEditArea's business.
    for (auto [x, y] : {std::pair{2.0f, 3.0f}, {-5.0f, 40.0f}})
        Press(button, kMouseLeftDown, x, y);
    for (int kind : {kMouseLeftUp, kMouseMove, kMouseRightDown, kMouseLeftDoubleClick})
        Press(button, kind, 2.0f, 3.0f);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0], log[1]) << "each press takes a new call id";

    struct Hit {
        float x, y;
        bool in;
    };
    const Hit hits[] = {{1.0f, 2.0f, true},   {3.0f, 4.0f, true},   {2.0f, 3.0f, true},  {0.99f, 3.0f, false},
                        {3.01f, 3.0f, false}, {2.0f, 1.99f, false}, {2.0f, 4.01f, false}, {1.0f, 4.0f, true}};
    for (const Hit& h : hits)
        EXPECT_EQ(button->HitEditArea(h.x, h.y), h.in) << h.x << "," << h.y;

    // A panel press is passed on with the panel's id, only once a helper exists.
    log.clear();
    button->OnPropertiesChanged(77, 0);
    EXPECT_TRUE(log.empty());
    button->CreateProperties();
    button->OnPropertiesChanged(77, 0);
    EXPECT_EQ(log, Log{"out 0 77"});
}

// The button a user clicks is red: drawn at (20, 0) and scale 20, its face (squares 1 to 4
// across, 2 to 4 down) spans pixels (40, 40) to (100, 80); probed inside, away from its rounded
// corners and edges.
TEST_F(PanelValueTest, TriggerButtonDrawsItsButtonRed)
{
    auto* button = MakeId<CInstTriggerButton>(TypeId::TriggerButton);
    gdip::Bitmap image(160, 120);
    {
        gdip::Graphics g(&image);
        g.Clear(gdip::Color(0xFFFFFFFF));
        button->DrawSnapped(&g, 20, 0, 20.0f);
    }
    for (auto [x, y] : {std::pair{60, 60}, {45, 50}, {85, 70}, {65, 75}}) {
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
        gdip::Color c;
        image.GetPixel(x, y, &c);
        EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
    }
    EXPECT_TRUE(button->HitEditArea(2.0f, 3.0f)) << "the red face is the button";
}

TEST_F(PanelValueTest, ColourDialogMakesTheChoiceOpaqueAndRecordsOneUndoableChange)
{
    auto* colour = MakeId<CInstColour>(TypeId::Colour);
    SinkAfter(colour, 0, "out");
    EXPECT_EQ(*colour->GetOutput(0)->R2L_GetColor(1), 0xFF000000u);

    // Cancel: nothing changes, nothing is sent or recorded.
    Press(colour, kMouseLeftDown, 2, 3);
    EXPECT_EQ(initials, std::vector<DWORD>{0x00000000u});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(window.changes.empty());
    EXPECT_EQ(colour->GetColour(), 0xFF000000u);

    // A half-transparent colour (a panel or an old file) chosen again becomes opaque.
    colour->CreateProperties();
    CColourSource* source = nullptr;
    colour->GetProperties()->AttachPanel(ColourPanel(&source));
    source->m_colour = 0x80123456;
    colour->OnPropertiesChanged(500, 0);
    EXPECT_EQ(colour->GetColour(), 0x80123456u);
    log.clear();
    answer = 0x00563412;  // the same colour as a colour reference
    Press(colour, kMouseRightDown, 2, 3);
    EXPECT_EQ(initials.size(), 1u) << "only a left press opens the dialog";
    Press(colour, kMouseLeftDown, 2, 3);
    EXPECT_EQ(initials.back(), 0x00563412u);
    EXPECT_EQ(colour->GetColour(), 0xFF123456u);
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(window.changes.size(), 1u);
    EXPECT_EQ(window.changes[0].component, colour);
    EXPECT_EQ(window.changes[0].oldValue, 0x00563412);
    EXPECT_EQ(window.changes[0].newValue, 0x00563412);

    answer = 0x00CCBBAA;
    Press(colour, kMouseLeftDown, 2, 3);
    EXPECT_EQ(colour->GetColour(), 0xFFAABBCCu);
    ASSERT_EQ(window.changes.size(), 2u);
    // Undo and redo come back through SetTextFromArray, opaque; an empty list changes nothing.
    log.clear();
    CValueChanges::Replay(colour, window.changes[1].oldValue);
    EXPECT_EQ(colour->GetColour(), 0xFF123456u);
    CValueChanges::Replay(colour, window.changes[1].newValue);
    EXPECT_EQ(colour->GetColour(), 0xFFAABBCCu);
    CStringArray none;
    colour->SetTextFromArray(&none);
    EXPECT_EQ(colour->GetColour(), 0xFFAABBCCu);
    EXPECT_TRUE(log.empty()) << "undo and redo send nothing downstream";
}

TEST_F(PanelValueTest, ColourTakesEachPanelCallIdOnce)
{
    auto* colour = MakeId<CInstColour>(TypeId::Colour);
    SinkAfter(colour, 0, "out");
    colour->OnPropertiesChanged(10, 0);
    EXPECT_TRUE(log.empty()) << "no helper, nothing";
    colour->CreateProperties();
    CColourSource* source = nullptr;
    colour->GetProperties()->AttachPanel(ColourPanel(&source));
    source->m_colour = 0xFF00FF00;
    colour->OnPropertiesChanged(11, 0);
    source->m_colour = 0xFF0000FF;
    colour->OnPropertiesChanged(11, 0);
    EXPECT_EQ(colour->GetColour(), 0xFF00FF00u);
    EXPECT_EQ(log, Log{"out 0 11"});
    // A panel that answers no colour leaves the colour as it is, and the change is passed on.
    source->m_none = true;
    colour->OnPropertiesChanged(12, 0);
    EXPECT_EQ(colour->GetColour(), 0xFF00FF00u);
    EXPECT_EQ(log, (Log{"out 0 11", "out 0 12"}));
}

TEST_F(PanelValueTest, RecordsOfEachLayoutLoadAndSaveTheNewest)
{
    if (!zvtest::HavePythonModule("struct"))
        GTEST_SKIP() << "no Python";
    // Per case: the record, then the newest layout of the same state; a marker byte follows
    // each record and must stay unread.
    const char* encoder = R"(
E6 = [(1.5, 2.0, 10, 8, 4.0, 3.0), (0.0, -1.0, 3, 2, 1.0, 1.0)]
def helper80(entries, orders):
    out = struct.pack('<i', len(entries))
    for e in entries:
        out += struct.pack('<ffiiff', *e)
    out += struct.pack('<i', len(orders))
    return out + b''.join(struct.pack('<h', o) for o in orders)
def v80(shown, has, entries, orders, argb):
    out = struct.pack('<BB', shown, has)
    if has:
        out += helper80(entries, orders)
    return out + struct.pack('<BBBB', *argb)
def v58(shown, has, entries, orders, argb):
    out = struct.pack('<i', shown) + struct.pack('<BBBB', *argb) + struct.pack('<i', has)
    if has & 0xFF:
        out += b''.join(struct.pack('<ffiiff', *e) for e in entries)
        out += b''.join(struct.pack('<h', o) for o in orders)
    return out
def v50(shown, argb):
    return struct.pack('<i', shown) + struct.pack('<BBBB', *argb)
C = (0x80, 0x11, 0x22, 0x33)
rows = [
    (v50(1, C), v80(1, 1, [], [], C)),
    (v50(0x100, C), v80(0, 0, [], [], C)),
    (v58(0, 1, E6, [4, 5], C), v80(0, 1, E6, [4, 5], C)),
    (v58(1, 0x200, E6, [4, 5], C), v80(1, 0, [], [], C)),
    (v80(1, 1, E6[:1], [9], C), v80(1, 1, E6[:1], [9], C)),
]
for r, newest in rows:
    print((r + b'\xAA').hex())
    print(newest.hex())
)";
    const auto lines = FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + encoder), true);
    struct Case {
        int version;
        bool shown;
        bool helper;
        int entries;
        int orders;
    };
    const Case cases[] = {{50, true, true, 0, 0}, {50, false, false, 0, 0}, {58, false, true, 2, 2},
                          {58, true, false, 0, 0}, {80, true, true, 1, 1}};
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        auto* colour = MakeId<CInstColour>(TypeId::Colour);
        EXPECT_EQ(Load(lines[2 * k], [&](CArchive& ar) { colour->LoadBinData(ar, c.version); }), 1);
        EXPECT_EQ(colour->GetColour(), 0x80112233u);
        EXPECT_EQ(colour->GetFlag(), c.shown);
        ASSERT_EQ(colour->GetProperties() != nullptr, c.helper);
        if (c.helper) {
            EXPECT_EQ(colour->GetProperties()->GetEntryCount(), c.entries);
            EXPECT_EQ(colour->GetProperties()->GetOrderCount(), c.orders);
        }
        const std::vector<BYTE> saved = Store([&](CArchive& ar) { colour->SaveBinData(ar); });
        EXPECT_EQ(zvtest::Hex(saved), zvtest::Hex(lines[2 * k + 1]));
    }

    // Cut short anywhere: the archive refuses it and the component is as it was.
    const std::vector<BYTE>& full = lines[2 * 4];
    for (size_t cut = 0; cut + 1 < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto* colour = MakeId<CInstColour>(TypeId::Colour);
        std::vector<BYTE> part(full.begin(), full.begin() + long(cut));
        EXPECT_THROW(Load(part, [&](CArchive& ar) { colour->LoadBinData(ar, 80); }), CArchiveException);
        EXPECT_EQ(colour->GetColour(), 0xFF000000u);
        EXPECT_FALSE(colour->GetFlag());
        EXPECT_EQ(colour->GetProperties(), nullptr);
    }
}

TEST_F(PanelValueTest, TriggerButtonRecordsBeginAtVersion59)
{
    auto* button = MakeId<CInstTriggerButton>(TypeId::TriggerButton);
    const std::vector<BYTE> record = {0x01, 0x00, 0xAA};
    EXPECT_EQ(Load(record, [&](CArchive& ar) { button->LoadBinData(ar, 58); }), 3) << "nothing before 59";
    EXPECT_FALSE(button->GetFlag());
    EXPECT_EQ(Load(record, [&](CArchive& ar) { button->LoadBinData(ar, 59); }), 1);
    EXPECT_TRUE(button->GetFlag());
    EXPECT_EQ(button->GetProperties(), nullptr);
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { button->SaveBinData(ar); })), "01 00");
}

TEST_F(PanelValueTest, ColourSwatchIsDrawnInTheHeldColour)
{
    auto* colour = MakeId<CInstColour>(TypeId::Colour);
    answer = 0x000000FF;  // red
    Press(colour, kMouseLeftDown, 2, 3);
    gdip::Bitmap image(120, 120);
    {
        gdip::Graphics g(&image);
        g.Clear(gdip::Color(0xFFFFFFFF));
        colour->DrawSnapped(&g, 0, 0, 20.0f);
    }
    // The swatch: (25, 40) to (75, 80) at scale 20, corners rounded by 20 pixels.
    gdip::Color c;
    image.GetPixel(50, 60, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
    // Hit area: the swatch, right and bottom edges outside.
    EXPECT_TRUE(colour->HitEditArea(1.25f, 2.0f));
    EXPECT_FALSE(colour->HitEditArea(3.75f, 3.0f));
    EXPECT_FALSE(colour->HitEditArea(2.0f, 4.0f));
    EXPECT_FALSE(colour->HitEditArea(1.24f, 3.0f));
    EXPECT_TRUE(colour->HitEditArea(3.74f, 3.99f));
}

}  // namespace graphicstest
