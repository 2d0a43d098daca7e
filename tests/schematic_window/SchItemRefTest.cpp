// The schematic item handle: the mouse senders and a record's way down a View chain, the
// geometry (connector cells, grip, properties button, caption box) at zoom 8, the module tree
// (remapping between two copies, through a properties panel), naming, structural comparison,
// resizing, connector kinds, wireless refreshes, drawing, the neutral answers of the null handle
// and the toolbox entry's type id.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "model/factory/TypeIds.h"
#include "model/panels/PropertiesHelper.h"
#include "model/panels/PropertyPins.h"
#include "platform/graphics/Graphics.h"
#include "schematic_window/SchItemRef.h"
#include "schematic_window/modifier/ToolboxEntry.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace modeltest;

namespace {

// A component that keeps the mouse records it gets and the questions it is asked.
class CMouseProbe : public CRecorder {
public:
    using CRecorder::CRecorder;

    // Zero leaves a record's m_bHandled as it came. A non-zero value is written into the record
    // after the copy has been stored.
    BYTE m_take = 0;                 // what it sets m_bHandled to
    std::vector<CMouseMsg> m_mouse;  // copies, with the pixel point read at delivery
    std::vector<std::pair<int, int>> m_pixels;
    std::vector<std::pair<float, float>> m_editAsks;
    // Width and height pairs as they reach SetEditWidth, one entry per call, so a test can also
    // see how often a resize got through.
    std::vector<std::pair<float, float>> m_sizes;
    bool m_resizable = false;
    // HitDragHandle answers this number whatever point it is given, so a test picks the handle
    // directly instead of aiming at it.
    int m_dragHandle = -1;
    bool m_proxy = false;

    // The copy is stored before m_take is applied, so m_mouse shows the record as it arrived and
    // not as this probe leaves it.
    void OnMouse(CMouseMsg* msg) override
    {
        m_mouse.push_back(*msg);
        // The point is read through m_pPixel during the call, so that no test has to follow that
        // member of a stored copy after the sender has returned.
        m_pixels.emplace_back(msg->m_pPixel[0], msg->m_pPixel[1]);
        if (m_take)
            msg->m_bHandled = m_take;
    }
    // Records that come over a View link are kept without their pixel point, so m_pixels grows
    // only with direct OnMouse calls and may be shorter than m_mouse.
    void L2R_MouseEvent(int, CMouseMsg* msg, short) override
    {
        m_mouse.push_back(*msg);
        if (m_take)
            msg->m_bHandled = m_take;
    }
    // The answer is a fixed yes. What matters to the tests is the point asked about, which shows
    // how the handle converted its pixels.
    bool HitEditArea(float x, float y) override
    {
        m_editAsks.emplace_back(x, y);
        return true;
    }
    bool IsResizable() override { return m_resizable; }
    bool IsComponentProxy() override { return m_proxy; }
    void SetEditWidth(float w, float h) override { m_sizes.emplace_back(w, h); }
    int HitDragHandle(int, int) override { return m_dragHandle; }
    // The hint text test expects this name for a component, on its own or followed by a mark for
    // beta symbols.
    CString GetName() override { return "Probe"; }
};

// Takes a mouse record and offers a copy of it down each of its outputs in turn, as a panel
// with two View chains would: what one output's receivers do leaves the other's alone.
class CFanOut : public CRecorder {
public:
    using CRecorder::CRecorder;
    void OnMouse(CMouseMsg* msg) override
    {
        // Taken before the loop because msg->m_bHandled gathers results as the outputs are served.
        // Copying from msg instead would hand output 1 a record already marked as taken by output
        // 0.
        const CMouseMsg original = *msg;
        for (int k = 0; k < GetOutputCount(); ++k) {
            CMouseMsg copy = original;
            // The root is set on the copy only, so receivers can tell which panel passed the
            // record on while the sender's own record keeps its root.
            copy.m_pRoot = this;
            // Each output gets a call id of its own, so the second chain is not taken for a repeat
            // of the first.
            GetOutput(k)->L2R_MouseEvent(NewCallId(), &copy);
            // The sender learns that the record was taken if the receivers of at least one output
            // took it. A later output that declines does not clear the mark.
            msg->m_bHandled |= copy.m_bHandled;
        }
    }
};

// A component with a properties panel: a panel module (no parent) holding a Float In pin, which
// the helper turns into a property pin, and a probe; made when first asked for.
class CPanelOwner : public CRecorder {
public:
    // The symbol for the probe inside the panel is passed apart from the owner's own symbol,
    // because the panel is only built later, in CreatePropertiesPanel.
    CPanelOwner(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                const CSymbol* probeSymbol)
        : CRecorder(engine, parent, symbol, x, y), m_helper(this, nullptr, 0), m_pEngine(engine),
          m_pProbeSymbol(probeSymbol)
    {
    }
    bool GetFlag() override { return true; }
    CPropertiesHelper* GetProperties() override { return &m_helper; }
    // May be called repeatedly: once the helper has a panel, further calls leave it and its
    // contents alone, so pointers into the panel stay good.
    void CreatePropertiesPanel() override
    {
        if (m_helper.GetPanel())
            return;
        // The null parent is what makes this module a panel: it belongs to no schematic and is
        // reached through the helper alone.
        auto* panel = new CInstModule(m_pEngine, nullptr, nullptr, 0, 0);
        // The pin goes in before the probe in each owner. The remapping test looks up component 1
        // in two such panels and expects counterparts, so the order must be the same for both.
        panel->GetSchematic()->AddComponent(panel->CreateInst(m_pEngine, panel, TypeId::FloatInPin, 0, 0));
        panel->GetSchematic()->AddComponent(new CMouseProbe(m_pEngine, panel, m_pProbeSymbol, 10, 10));
        // Attached last, when the pin is already inside for the helper to turn into a property
        // pin.
        m_helper.AttachPanel(panel);
    }

    // Public so that tests can ask it directly whether a panel exists and whether it has been
    // marked as used.
    CPropertiesHelper m_helper;

private:
    CSynth* m_pEngine;
    const CSymbol* m_pProbeSymbol;
};

// The engine and link helpers of the module tests; the designs here grow in the engine's root.
class SchItemRefTest : public ModulePinFixture {
protected:
    // Connectors are given as type and offset in grid squares from the item's position. The
    // probe's output at (8, 2), for a probe placed at (10, 4), therefore sits at (18, 6). The
    // first argument is the type id, which the handle reads back through GetTypeId.
    SchItemRefTest()
        : probeSymbol(MakeSymbol(950, {{CT_FLOAT, 0, 1}, {CT_FLOAT, 0, 3}}, {{CT_FLOAT, 8, 2}})),
          betaSymbol(MakeSymbol(951, {}, {}, {"beta"})),
          viewSymbol(MakeSymbol(952, {{CT_VIEW, 0, 1}}, {{CT_VIEW, 8, 1}, {CT_VIEW, 8, 3}})),
          helpSymbol(MakeSymbol(170, {{CT_STRING, 0, 1}}, {})),
          propertiesGuiSymbol(MakeSymbol(400, {}, {})),
          root(engine.m_pRootModule)
    {
        // Bodies 8 squares wide and 4 high from the grid position.
        probeSymbol->SetBounds(0, 0, 8, 4);
    }

    // The module is made through the parent's own CreateInst and then added to the parent's
    // schematic. Both steps are needed: the first gives it a parent, the second a place among the
    // components.
    CInstModule* SubModule(CInstModule* parent, int x = 10, int y = 4)
    {
        auto* m = static_cast<CInstModule*>(parent->CreateInst(&engine, parent, TypeId::Module, x, y));
        parent->GetSchematic()->AddComponent(m);
        return m;
    }
    // Items placed without a position share (10, 4) and overlap. That does no harm where only
    // links and structure count, and the geometry tests work out their pixel values from this
    // default.
    template <class C = CMouseProbe>
    C* Place(CInstModule* module, const CSymbol* symbol, int x = 10, int y = 4)
    {
        // Grid positions are bytes, so a coordinate outside 0 to 255 would wrap here without
        // notice.
        C* c = new C(&engine, module, symbol, BYTE(x), BYTE(y));
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    // The owner and the probe inside its panel use the same symbol, so the owner too has two Float
    // inputs and one output and can be wired like a probe.
    CPanelOwner* PlaceOwner(CInstModule* module)
    {
        auto* c = new CPanelOwner(&engine, module, probeSymbol.get(), 0, 0, probeSymbol.get());
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    // One copy of a small design: probe, sub-module A (probe, panel owner, sub-module B (probe,
    // probe)), with a link in each level. Answers the module and, through out, the deepest
    // probe and the panel owner.
    struct Copy {
        // The outermost module of the copy, used as one end of a remapping.
        CInstModule* module;
        // The second probe of the innermost module, three levels below the copy's parent module.
        CMouseProbe* deep;
        CPanelOwner* owner;
        // The innermost module, which is the parent of deep.
        CInstModule* inner;
    };
    // Two calls must give the same components in the same order at each level, because Remap and
    // IsSameStructure are tested on the correspondence between such copies. A change to the order
    // of the steps is harmless as long as it applies to both copies.
    Copy Build(CInstModule* parent)
    {
        Copy copy;
        copy.module = SubModule(parent);
        CMouseProbe* p0 = Place(copy.module, probeSymbol.get());
        CInstModule* a = SubModule(copy.module);
        // The receiving probe is made inside this call, after A, so the outer module holds p0, A
        // and then this probe: three components, not two.
        Wire(copy.module, p0, 0, Place(copy.module, probeSymbol.get()), 0);
        CMouseProbe* a0 = Place(a, probeSymbol.get());
        copy.owner = PlaceOwner(a);
        copy.inner = SubModule(a);
        // The owner is linked at its input 1, whereas the links of the other two levels end at
        // input 0.
        Wire(a, a0, 0, copy.owner, 1);
        CMouseProbe* b0 = Place(copy.inner, probeSymbol.get());
        copy.deep = Place(copy.inner, probeSymbol.get());
        Wire(copy.inner, b0, 0, copy.deep, 0);
        return copy;
    }

    // The fixture owns the symbols; components receive plain pointers to them, so a symbol must
    // not be reset while a test still uses an item made from it.
    std::unique_ptr<CSymbol> probeSymbol, betaSymbol, viewSymbol, helpSymbol, propertiesGuiSymbol;
    CInstModule* root;  // the engine's
};

// Sends the same point through nine senders, once with a probe that declines and once with one
// that takes the record, and compares what arrived. The item stands at grid (10, 4), yet pixel
// (20, 36) at zoom 8 must arrive as (2.5, 4.5): the point is scaled but not made relative to the
// item.
TEST_F(SchItemRefTest, EverySenderMakesItsKindAtThePointInGridSquares)
{
    CMouseProbe* probe = Place(root, probeSymbol.get());
    CSchItemRef item(probe);
    gdip::Bitmap surface(4, 4);
    // Nothing is drawn on it. The test only checks that the same address arrives in the record.
    gdip::Graphics graphics(&surface);
    using Sender = BYTE (CSchItemRef::*)(int, int, float, gdip::Graphics*) const;
    struct Case {
        const char* name;
        // The senders share one signature, so a member pointer lets a single loop run them and a
        // new sender needs just one more row.
        Sender send;
        int kind;
    } cases[] = {
        {"left down", &CSchItemRef::SendLButtonDown, kMouseLeftDown},
        {"left up", &CSchItemRef::SendLButtonUp, kMouseLeftUp},
        {"capture released", &CSchItemRef::SendCaptureReleased, kMouseCaptureReleased},
        {"move", &CSchItemRef::SendMouseMove, kMouseMove},
        {"captured move", &CSchItemRef::SendCapturedMove, kMouseCapturedMove},
        {"right down", &CSchItemRef::SendRButtonDown, kMouseRightDown},
        {"right up", &CSchItemRef::SendRButtonUp, kMouseRightUp},
        {"left double click", &CSchItemRef::SendLButtonDblClk, kMouseLeftDoubleClick},
        {"right double click", &CSchItemRef::SendRButtonDblClk, kMouseRightDoubleClick},
    };
    // With both values tried, a sender that answered a constant, or ignored what the receiver set,
    // would fail in one of the two rounds.
    for (BYTE take : {BYTE(0), BYTE(1)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", taken " << int(take));
            probe->m_take = take;
            // One probe serves the whole table, so what the previous sender left has to go before
            // the count of one can mean anything.
            probe->m_mouse.clear();
            probe->m_pixels.clear();
            EXPECT_EQ((item.*c.send)(20, 36, 8, &graphics), take);
            // An assertion and not an expectation, because the next line indexes the first
            // element.
            ASSERT_EQ(probe->m_mouse.size(), 1u);
            const CMouseMsg& m = probe->m_mouse[0];
            EXPECT_EQ(m.m_kind, c.kind);
            EXPECT_EQ(m.m_x, 2.5f);
            EXPECT_EQ(m.m_y, 4.5f);
            EXPECT_EQ(m.m_panelX, 2.5f);
            EXPECT_EQ(m.m_panelY, 4.5f);
            EXPECT_EQ(m.m_zoom, 8.0f);
            EXPECT_EQ(m.m_pGraphics, &graphics);
            // No panel has passed the record on, so there is no root yet. Compare CFanOut, which
            // fills it in.
            EXPECT_EQ(m.m_pRoot, nullptr);
            // The pixel point travels unscaled beside the grid point: 20 and 36, not 2.5 and 4.5.
            EXPECT_EQ(probe->m_pixels[0], std::make_pair(20, 36));
        }
    }
}

// Links of one output are served from the newest to the oldest. Third sees the record and
// declines, second takes it, and first is no longer asked. Output 1 starts from a fresh copy, so
// its receiver is still served.
TEST_F(SchItemRefTest, ATakenRecordStopsTheRemainingLinksOfThatOutputOnly)
{
    // The fan-out's output 0 has links to first, second, third (offered last to first);
    // output 1 one link to other. Second takes the record.
    auto* fan = Place<CFanOut>(root, viewSymbol.get());
    CMouseProbe* first = Place(root, viewSymbol.get());
    CMouseProbe* second = Place(root, viewSymbol.get());
    CMouseProbe* third = Place(root, viewSymbol.get());
    CMouseProbe* other = Place(root, viewSymbol.get());
    Wire(root, fan, 0, first, 0);
    Wire(root, fan, 0, second, 0);
    Wire(root, fan, 0, third, 0);
    Wire(root, fan, 1, other, 0);
    second->m_take = 1;

    // The 1 comes from CFanOut joining its outputs: the copy for output 0 comes back taken, the
    // one for output 1 does not.
    EXPECT_EQ(CSchItemRef(fan).SendLButtonDown(16, 16, 8, nullptr), 1);
    EXPECT_EQ(third->m_mouse.size(), 1u);
    EXPECT_EQ(second->m_mouse.size(), 1u);
    // Wired first and so offered last, it must see nothing once second has taken the record.
    EXPECT_EQ(first->m_mouse.size(), 0u);
    ASSERT_EQ(other->m_mouse.size(), 1u);
    EXPECT_EQ(other->m_mouse[0].m_pRoot, fan);
    EXPECT_EQ(other->m_mouse[0].m_x, 2.0f);
}

// Works out hit areas by hand and probes points on and next to their edges. Connector cells leave
// out their borders, while the grip and the button count their left and top edges but not the
// right and bottom ones.
TEST_F(SchItemRefTest, ConnectorCellsAreOpenAndButtonsIncludeTheirLeftAndTopEdges)
{
    // A probe at grid (10, 4): input 0 at (10, 5), input 1 at (10, 7), output 0 at (18, 6);
    // body (80, 32, 64, 32) at zoom 8.
    CMouseProbe* probe = Place(root, probeSymbol.get());
    CSchItemRef item(probe);
    struct Hit {
        // index is the expected connector, counting inputs before outputs, so 2 is output 0 here;
        // -1 means no connector. The cell of input 0 is centred on (80, 40) and reaches 8 pixels
        // each way: 73 and 87 hit, 72 and 88 miss. Point (80, 48) lies on the border between the
        // cells of both inputs and belongs to neither.
        int x, y, index;
    } hits[] = {
        {80, 40, 0}, {73, 33, 0}, {87, 47, 0}, {72, 40, -1}, {88, 40, -1}, {80, 32, -1}, {80, 48, -1},
        {80, 56, 1}, {144, 48, 2}, {152, 48, -1}, {136, 48, -1}, {110, 50, -1},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << "connector at " << h.x << ", " << h.y);
        EXPECT_EQ(item.HitConnector(h.x, h.y, 8), h.index);
    }
    // Output 0 is centred at 18 * 8 = 144, and the box starts 8 pixels before that and is 16 wide.
    EXPECT_EQ(item.GetConnectorBox(2, 8).X, 136);
    EXPECT_EQ(item.GetConnectorBox(2, 8).Width, 16);
    // Input 1 sits three squares below grid row 4, so its centre is at (4 + 3) * 8 = 56.
    EXPECT_EQ(item.GetConnectorCentre(1, 8).Y, 56);

    // Grip square (136, 56, 9, 9) of a resizable body.
    probe->m_resizable = true;
    // Shared by the grip and the button tables. The coordinates are floats so that points just
    // inside an edge, such as 144.9, can be tried.
    struct Probe {
        float x, y;
        // For the grip, 136 + 9 = 145 is the first x outside. The body itself ends at 80 + 64 =
        // 144, so the grip reaches one pixel beyond it.
        bool inside;
    } grip[] = {{136, 56, true}, {144.9f, 64.9f, true}, {145, 60, false}, {140, 65, false}, {135.9f, 60, false}};
    for (const Probe& p : grip) {
        SCOPED_TRACE(testing::Message() << "grip at " << p.x << ", " << p.y);
        EXPECT_EQ(item.HitResizeGrip(p.x, p.y, 8), p.inside);
    }
    probe->m_resizable = false;
    // The point lies well within the grip square, so only the missing resizability can explain the
    // miss.
    EXPECT_FALSE(item.HitResizeGrip(140, 60, 8));

    // Properties button of a module at (10, 4): body (64, 32, 64, 24), button (104, 40, 16, 16).
    CInstModule* module = SubModule(root);
    CSchItemRef moduleItem(module);
    // (110, 45) is inside the button's square, but without a properties GUI the module has no
    // button to hit.
    EXPECT_FALSE(moduleItem.HitPropertiesButton(110, 45, 8));
    CMouseProbe* gui = Place(module, propertiesGuiSymbol.get());
    // Registering the GUI is what brings the button into being; placing the component in the
    // module's schematic is a separate step.
    module->AppendGui(gui);
    // The square runs from 104 to 120 and from 40 to 56, with 120 and 56 already outside.
    Probe button[] = {{104, 40, true}, {119.9f, 55.9f, true}, {120, 48, false}, {110, 56, false}, {103.9f, 48, false}};
    for (const Probe& p : button) {
        SCOPED_TRACE(testing::Message() << "button at " << p.x << ", " << p.y);
        EXPECT_EQ(moduleItem.HitPropertiesButton(p.x, p.y, 8), p.inside);
    }
    module->RemoveGuiEntry(gui);

    // The edit area is asked in grid squares relative to the grid position.
    EXPECT_TRUE(item.HitEditArea(100, 50, 8));
    ASSERT_EQ(probe->m_editAsks.size(), 1u);
    // 100 / 8 - 10 = 2.5 and 50 / 8 - 4 = 2.25. Unlike the mouse records, this question has the
    // item's grid position subtracted.
    EXPECT_EQ(probe->m_editAsks[0], std::make_pair(2.5f, 2.25f));
}

// Font metrics differ between machines, so the expected boxes are computed from texts measured
// here instead of being written as fixed numbers. The font name, size and style in measure must
// match those the handle uses, or the comparisons fail.
TEST_F(SchItemRefTest, TheCaptionBoxFollowsTheMeasuredText)
{
    gdip::Bitmap surface(1, 1);
    gdip::Graphics g(&surface);
    auto measure = [&](const CString& text) {
        return GdipMeasureText(&g, text, "Arial", 8.8f, gdip::FontStyleRegular, 1000);
    };
    // The height comes from this fixed word and not from the caption, which is why an item with an
    // empty caption still has a box of normal height.
    const gdip::RectF dummy = measure("Dummy");
    ASSERT_GT(dummy.Height, 4);
    const CString longCaption = "A caption far wider than the body";
    const CString shortCaption = "Gain";
    const gdip::RectF wide = measure(longCaption);
    const gdip::RectF narrow = measure(shortCaption);
    // The next two checks make sure the captions fall on either side of the 64-pixel body width,
    // since the expected positions below depend on that.
    ASSERT_GT(wide.Width, 64);
    ASSERT_LT(narrow.Width, 64);

    CMouseProbe* probe = Place(root, probeSymbol.get());
    CInstModule* module = SubModule(root);
    struct Case {
        const char* name;
        CInstCustom* item;
        CString caption;
        // A caption wider than the body moves the box left by half the excess. With a text 164
        // wide on a 64-pixel body, the left edge would be 80 - (164 - 64) / 2 = 30. The width also
        // gets a margin of 0.6 text heights, which plays no part in the shift.
        float left, width;
    } cases[] = {
        {"component, empty caption", probe, "", 80, 48},
        {"module, empty caption", module, "", 72, 48},
        {"component, short caption", probe, shortCaption, 80, narrow.Width + 0.6f * narrow.Height},
        {"component, caption 'excess' too wide", probe, longCaption, 80 - (wide.Width - 64) / 2,
         wide.Width + 0.6f * wide.Height},
        {"module, caption too wide for its 48-pixel panel", module, longCaption, 72 - (wide.Width - 48) / 2,
         wide.Width + 0.6f * wide.Height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.item->SetCaption(c.caption);
        // No graphics is passed, so the handle has to manage the measuring without one from the
        // caller.
        const gdip::RectF box = CSchItemRef(c.item).GetCaptionBox(nullptr, 8);
        EXPECT_FLOAT_EQ(box.X, c.left);
        EXPECT_FLOAT_EQ(box.Width, c.width);
        // The box hangs from a line one and a half squares above grid row 4, which is 20 pixels at
        // zoom 8. With a text height of 10 it would start at 17 and be 14 high.
        EXPECT_FLOAT_EQ(box.Y, 2.5f * 8 - 0.3f * dummy.Height);
        EXPECT_FLOAT_EQ(box.Height, 1.4f * dummy.Height);
        EXPECT_TRUE(CSchItemRef(c.item).HitCaption(nullptr, box.X, box.Y, 8));
        // The left and top edges belong to the box, the right edge does not.
        EXPECT_FALSE(CSchItemRef(c.item).HitCaption(nullptr, box.X + box.Width, box.Y, 8));
    }
}

// Takes items from one copy and expects the item at the same place in the other. Identity of
// pointers is compared, so landing on a similar probe elsewhere in the target would fail.
TEST_F(SchItemRefTest, RemapFindsTheSamePlaceInTheOtherCopy)
{
    Copy s = Build(root);
    Copy t = Build(root);
    CMouseProbe* outside = Place(root, probeSymbol.get());
    const CSchItemRef S(s.module), T(t.module);

    EXPECT_EQ(CSchItemRef(s.deep).Remap(S, T).GetItem(), t.deep);
    EXPECT_EQ(CSchItemRef(s.inner).Remap(S, T).GetItem(), t.inner);
    // The source itself maps to the target, not only what lies below it.
    EXPECT_EQ(S.Remap(S, T), T);
    // Neither a neighbour of the source nor, on the next line, the module above it lies in the
    // source's tree, so both give the null handle.
    EXPECT_TRUE(CSchItemRef(outside).Remap(S, T).IsNull());
    EXPECT_TRUE(CSchItemRef(root).Remap(S, T).IsNull());
    // And back.
    EXPECT_EQ(CSchItemRef(t.deep).Remap(T, S).GetItem(), s.deep);

    // An item in the properties panel of a component below S: the panel on the target side
    // is made for it, and both helpers are marked as used.
    s.owner->CreatePropertiesPanel();
    // Only the source side has a panel at this point. The check for a null target panel below
    // makes sure that a panel found afterwards was made by Remap.
    CInstModule* panel = s.owner->m_helper.GetPanel();
    ASSERT_NE(panel, nullptr);
    // Component 1 by order of insertion; the mapped item is then looked for under the same index
    // in the target's panel.
    CInstCustom* inPanel = panel->GetSchematic()->GetComponent(1);
    ASSERT_EQ(t.owner->m_helper.GetPanel(), nullptr);
    const CSchItemRef mapped = CSchItemRef(inPanel).Remap(S, T);
    ASSERT_NE(t.owner->m_helper.GetPanel(), nullptr);
    EXPECT_EQ(mapped.GetItem(), t.owner->m_helper.GetPanel()->GetSchematic()->GetComponent(1));
    // The source helper is marked too, although its panel was there before. Remapping therefore
    // changes state on both sides and is not a pure lookup.
    EXPECT_EQ(s.owner->m_helper.GetKeep(), 1);
    EXPECT_EQ(t.owner->m_helper.GetKeep(), 1);
    EXPECT_TRUE(CSchItemRef(inPanel).IsInsidePropertiesPanel());
    EXPECT_FALSE(CSchItemRef(s.deep).IsInsidePropertiesPanel());

    // A target copy that lacks the place gives the null handle.
    t.inner->GetSchematic()->RemoveComponent(t.deep);
    // The source item still exists, but the target's innermost module is now one component short,
    // so there is nothing to map to.
    EXPECT_TRUE(CSchItemRef(s.deep).Remap(S, T).IsNull());
    // Taking a component out does not destroy it: the same pointer goes back in, and the copy is
    // whole again.
    t.inner->GetSchematic()->InsertComponent(t.deep);
}

// These GUIs belong to a module without being in its component list, so a search by component
// index alone could not find them. Each case checks that the GUI of the same kind, in the matching
// module, is found.
TEST_F(SchItemRefTest, RemapReachesTheHiddenGuisOfTheAutoLinks)
{
    Copy s = Build(root);
    Copy t = Build(root);
    const CSchItemRef S(s.module), T(t.module);
    // Hidden GUIs stand in no schematic: one right below the source, one a level further down.
    for (CInstModule* m : {s.module, t.module, s.inner, t.inner}) {
        // Both auto-links are switched on in both copies, because a GUI must exist on each side
        // before it can be mapped.
        m->EnableGuiAutoLink();
        m->EnablePropertiesAutoLink();
    }
    struct Case {
        const char* name;
        CInstCustom* item;
        CInstCustom* expected;
    } cases[] = {
        {"GUI below the source", s.module->GetGuiAutoLinkGui(), t.module->GetGuiAutoLinkGui()},
        {"properties GUI below the source", s.module->GetPropertiesAutoLinkGui(), t.module->GetPropertiesAutoLinkGui()},
        {"GUI further down", s.inner->GetGuiAutoLinkGui(), t.inner->GetGuiAutoLinkGui()},
        {"properties GUI further down", s.inner->GetPropertiesAutoLinkGui(), t.inner->GetPropertiesAutoLinkGui()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two null pointers, or one GUI shared by both copies, would let the comparison below pass
        // without showing anything, so these are ruled out first.
        ASSERT_NE(c.item, nullptr);
        ASSERT_NE(c.expected, nullptr);
        ASSERT_NE(c.item, c.expected);
        EXPECT_EQ(CSchItemRef(c.item).Remap(S, T).GetItem(), c.expected);
    }
    EXPECT_EQ(CSchItemRef(s.module).GetGuiAutoLinkGui().GetItem(), s.module->GetGuiAutoLinkGui());
    // With the target's auto-link off there is no counterpart.
    t.inner->ToggleGuiAutoLink();
    // Only the target's auto-link was switched off. The source GUI is still there, so the null
    // handle comes from the missing counterpart.
    EXPECT_TRUE(CSchItemRef(s.inner->GetGuiAutoLinkGui()).Remap(S, T).IsNull());
    EXPECT_TRUE(CSchItemRef(t.inner).GetGuiAutoLinkGui().IsNull());
}

// Uses the same two copies for two questions: whether modules match inside, down to the links of
// nested modules, and which module at or above an item carries a link id.
TEST_F(SchItemRefTest, ModulesCompareByTheirInsideAndFindTheirLinkedAncestor)
{
    Copy a = Build(root);
    Copy b = Build(root);
    EXPECT_TRUE(CSchItemRef(a.module).IsSameStructure(CSchItemRef(b.module)));
    // One more link two levels down makes them differ.
    CLink* extra = Wire(b.inner, b.deep, 0, b.inner->GetSchematic()->GetComponent(0), 1);
    // Asked in both directions, so the extra link is noticed whether it is in the handle's own
    // module or in the one passed to it.
    EXPECT_FALSE(CSchItemRef(a.module).IsSameStructure(CSchItemRef(b.module)));
    EXPECT_FALSE(CSchItemRef(b.module).IsSameStructure(CSchItemRef(a.module)));
    // The link is detached from its pins before it is deleted. The comparison after that shows
    // that this link alone made the difference.
    extra->Detach(false);
    delete extra;
    EXPECT_TRUE(CSchItemRef(a.module).IsSameStructure(CSchItemRef(b.module)));
    // A module and a plain component are not the same structure, whatever they contain.
    EXPECT_FALSE(CSchItemRef(a.module).IsSameStructure(CSchItemRef(a.deep)));

    // Linked ancestors: the copies share id 5.
    EXPECT_TRUE(CSchItemRef(a.deep).FindLinkedAncestor().IsNull());
    a.module->SetLinkId(5);
    b.module->SetLinkId(5);
    // The search climbs from the probe past two modules without an id until it reaches the outer
    // one that has it.
    EXPECT_EQ(CSchItemRef(a.deep).FindLinkedAncestor().GetItem(), a.module);
    // An item that has an id itself is its own answer, so the search starts at the item and not at
    // its parent.
    EXPECT_EQ(CSchItemRef(a.module).FindLinkedAncestor().GetItem(), a.module);
    EXPECT_TRUE(CSchItemRef(a.module).SameLinkId(CSchItemRef(b.module)));
    // The count includes the module asked about: one for each copy.
    EXPECT_EQ(CSchItemRef(a.module).CountLinkIdUses(), 2);
    EXPECT_EQ(CSchItemRef(a.inner).GetParent().GetParent().GetItem(), a.module);
}

// In these strings the separator is a backslash followed by the letter n, two characters and not a
// line break. The test reads a pin's caption and label as one text, then writes such texts back
// and checks the parts.
TEST_F(SchItemRefTest, AModuleInputPinsTextIsCaptionSeparatorAndLabel)
{
    CInstModule* module = SubModule(root);
    auto* pin = static_cast<CInstAllIn*>(module->CreateInst(&engine, module, TypeId::ModuleInPin, 0, 0));
    module->GetSchematic()->AddComponent(pin);
    CSchItemRef item(pin);

    struct Get {
        // The label <0> gives the separator with nothing after it, while an empty label gives no
        // separator at all. The two stay distinct, so a text can be read and written back without
        // loss.
        const char* caption;
        const char* label;
        const char* text;
    } gets[] = {
        {"Gain", "<0>", "Gain\\n"},
        {"Gain", "dB", "Gain\\ndB"},
        {"Gain", "", "Gain"},
    };
    for (const Get& g : gets) {
        SCOPED_TRACE(g.label);
        pin->SetCaption(g.caption);
        pin->SetLabel(g.label);
        EXPECT_EQ(std::string(item.GetLabelText()), g.text);
    }
    struct Set {
        // Text after the separator becomes the label. Nothing after it is stored as <0>, and a
        // text without a separator empties the label.
        const char* text;
        const char* caption;
        const char* label;
    } sets[] = {
        {"Cutoff\\nHz", "Cutoff", "Hz"},
        {"Cutoff\\n", "Cutoff", "<0>"},
        {"Plain", "Plain", ""},
        {"\\nOnly a label", "", "Only a label"},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.text);
        // Starts from a label that no case expects, so that "Plain" only passes if the old label
        // is really cleared.
        pin->SetLabel("old");
        item.SetLabelText(s.text);
        EXPECT_EQ(std::string(pin->GetCaption()), s.caption);
        EXPECT_EQ(std::string(pin->GetLabel()), s.label);
    }
    // Any other item: the whole text is the caption.
    CMouseProbe* probe = Place(root, probeSymbol.get());
    // A component that is not a module input pin keeps the separator as ordinary caption text and
    // is not split.
    CSchItemRef(probe).SetLabelText("a\\nb");
    EXPECT_EQ(std::string(CSchItemRef(probe).GetLabelText()), "a\\nb");
    // The module's connector is labelled with its pin's caption.
    pin->SetCaption("In L");
    EXPECT_EQ(std::string(CSchItemRef(module).GetConnectorLabel(0)), "In L");
    // The module has a single pin, so index 1 is past the end and gives an empty text.
    EXPECT_EQ(std::string(CSchItemRef(module).GetConnectorLabel(1)), "");
}

// Compares whole hints, line by line content included. The first line is the caption or, failing
// that, the name; what follows for a module depends on whether it has components and on a linked
// Tooltip Help.
TEST_F(SchItemRefTest, HintTexts)
{
    const std::string sentence =
        "Module component - these are built from low-level primitives and other modules. Double-click to go "
        "inside";
    CInstModule* empty = SubModule(root);
    CInstModule* full = SubModule(root);
    Place(full, probeSymbol.get());
    CInstModule* named = SubModule(root);
    named->SetCaption("Filter");
    Place(named, probeSymbol.get());
    CInstModule* helped = SubModule(root);
    CMouseProbe* help = Place(helped, helpSymbol.get());
    CMouseProbe* text = Place(helped, stringSymbol.get());
    // Stored with a backslash and the letter n. The hint is expected to hold a real line break in
    // that place.
    text->m_stringAnswer = "First\\nSecond";
    // The help component has only an input, so its text has to be fetched over this link from the
    // string component.
    Wire(helped, text, 0, help, 0);
    CMouseProbe* beta = Place(root, betaSymbol.get());
    CMouseProbe* plain = Place(root, probeSymbol.get());

    struct Case {
        const char* name;
        CInstCustom* item;
        // The beta and plain probes share the name "Probe"; the addition in the beta case comes
        // from the symbol's "beta" word.
        std::string hint;
    } cases[] = {
        {"module with components", full, "Module\n" + sentence},
        {"module without components", empty, "Module\n" + std::string(empty->GetDescription())},
        {"module with a caption", named, "Filter\n" + sentence},
        {"module with Tooltip Help", helped, "First\nSecond"},
        {"beta component", beta, "Probe (R&D)"},
        {"plain component", plain, "Probe"},
        {"null", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(CSchItemRef(c.item).GetHintText()), c.hint);
    }
    // Shows that the modules with and without components are really told apart: if both texts were
    // the same, the first two cases could not reveal a mix-up.
    EXPECT_EQ(std::string(empty->GetDescription()).find(sentence), std::string::npos);
}

// Adds a change to the 8 x 4 size and checks what reaches SetEditWidth. The expected values are
// whole squares, nearest to the sum: 8 + 1.4 = 9.4 gives 9 and 4 + 0.6 = 4.6 gives 5. Results
// below 2 are raised to 2, so 8 - 20 = -12 gives 2.
TEST_F(SchItemRefTest, ResizingKeepsTwoByTwoAndSizesAreTruncated)
{
    // The probe's grid rectangle is 8 x 4.
    CMouseProbe* probe = Place(root, probeSymbol.get());
    struct Case {
        float dx, dy;
        float width, height;
    } cases[] = {
        {-20, -20, 2, 2}, {1.4f, 0.6f, 9, 5}, {-6.6f, -2.4f, 2, 2}, {-5.6f, -1.4f, 2, 3}, {0, 0, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        probe->m_sizes.clear();
        CSchItemRef(probe).ResizeBy(c.dx, c.dy);
        // One call is expected for each resize, even for the change of (0, 0), which passes on the
        // current size.
        ASSERT_EQ(probe->m_sizes.size(), 1u);
        EXPECT_EQ(probe->m_sizes[0], std::make_pair(c.width, c.height));
    }
    probe->m_sizes.clear();
    CSchItemRef(probe).SetSize(1, 7);
    // Each side is limited on its own: the width 1 is raised to 2 while the height 7 stays.
    EXPECT_EQ(probe->m_sizes.at(0), std::make_pair(2.0f, 7.0f));

    // A module shrunk as far as it goes keeps a body of two squares.
    CInstModule* module = SubModule(root);
    CSchItemRef(module).ResizeBy(-30, -30);
    EXPECT_EQ(module->GetWidth(), 2);
    // Only a lower bound is checked for the height, whereas the width must come to exactly 2.
    EXPECT_GE(module->GetHeight(), 2);
}

// Connectors share one index range, inputs first. The probe has two inputs and one output, so 0
// and 1 are inputs, 2 is the output and 3 is already past the end.
TEST_F(SchItemRefTest, ConnectorIndexSpaceAndKinds)
{
    CMouseProbe* probe = Place(root, probeSymbol.get());
    CMouseProbe* source = Place(root, probeSymbol.get(), 2, 20);
    CSchItemRef item(probe);
    EXPECT_EQ(item.GetConnectorCount(), 3);
    EXPECT_TRUE(item.IsInputIndex(1));
    EXPECT_FALSE(item.IsInputIndex(2));
    EXPECT_TRUE(item.IsOutputIndex(2));
    EXPECT_FALSE(item.IsOutputIndex(3));
    EXPECT_EQ(item.GetConnectorType(0), CT_FLOAT);
    // An index past the end gives type 0 instead of reading beyond the connectors.
    EXPECT_EQ(item.GetConnectorType(3), 0);
    EXPECT_EQ(item.GetTypeId(), 950);
    EXPECT_EQ(CSchItemRef(root).GetTypeId(), TypeId::Module);

    EXPECT_FALSE(item.IsInputLinked(1));
    // An input without a link has no source to show, so the box is empty.
    EXPECT_TRUE(item.GetLinkSourceBox(1, 8).IsEmptyArea());
    Wire(root, source, 0, probe, 1);
    EXPECT_TRUE(item.IsInputLinked(1));
    EXPECT_TRUE(item.IsConnectorLinked(1));
    EXPECT_FALSE(item.IsConnectorLinked(2));
    // The source's output 0 has index 2 in the combined range, because its two inputs are counted
    // even though nothing is linked to them.
    EXPECT_TRUE(CSchItemRef(source).IsConnectorLinked(2));
    // The source's output 0 sits at (10, 22): box (72, 168, 16, 16).
    const gdip::RectF box = item.GetLinkSourceBox(1, 8);
    // The centre is at 10 * 8 = 80 and 22 * 8 = 176, and the box starts 8 pixels before it on both
    // axes.
    EXPECT_EQ(box.X, 72);
    EXPECT_EQ(box.Y, 168);

    // The output's glyph colour, or the "none" colour.
    int a, r, g, b;
    // The four numbers have no initial value, so they may only be read when this answers true, as
    // the conditional below does.
    const bool glyph = probe->GetOutput(0)->GetPinGlyph(a, r, g, b);
    // Packed with alpha in the top byte, followed by red, green and blue.
    EXPECT_EQ(item.GetOutputGlyphColour(2),
              glyph ? (DWORD(a) << 24 | DWORD(r) << 16 | DWORD(g) << 8 | DWORD(b)) : 0x80000000u);
    // Index 0 is an input here, and on the bare component below no connector exists at all. Both
    // give the colour for "none".
    EXPECT_EQ(item.GetOutputGlyphColour(0), 0x80000000u);
    CMouseProbe* bare = Place(root, betaSymbol.get());
    EXPECT_EQ(CSchItemRef(bare).GetOutputGlyphColour(0), 0x80000000u);

    // Moving wraps the grid bytes.
    CSchItemRef(source).MoveBy(-3, 250);
    // 2 - 3 = -1 is stored as 255, and 20 + 250 = 270 as 270 - 256 = 14.
    EXPECT_EQ(source->GetGridX(), 255);
    EXPECT_EQ(source->GetGridY(), 14);
    // The probe at (10, 4) is smaller in both coordinates than the source at (255, 14), so this
    // does not settle which coordinate is compared first.
    EXPECT_TRUE(CSchItemRef(probe).IsBefore(CSchItemRef(source)));
    EXPECT_FALSE(CSchItemRef(source).IsBefore(CSchItemRef(probe)));

    probe->m_dragHandle = 1;
    EXPECT_EQ(item.GetDragHandleCursor(0, 0), 169);
    probe->m_dragHandle = 0;
    EXPECT_EQ(item.GetDragHandleCursor(0, 0), 104);

    // A module's connector kinds follow its pins: one Module Input pin is the single retypable
    // connector the type chooser offers.
    CInstModule* module = SubModule(root);
    CInstCustom* pin = module->CreateInst(&engine, module, TypeId::ModuleInPin, 0, 0);
    module->GetSchematic()->AddComponent(pin);
    EXPECT_TRUE(CSchItemRef(pin).HasSingleRetypablePin());
    // The probe has three connectors of a fixed type, so there is no single pin to retype.
    EXPECT_FALSE(item.HasSingleRetypablePin());
}

// A handle without an item may be asked or told anything in this table. Questions give no, zero,
// empty or a fixed default, and commands must return without touching an item. A method added to
// the handle deserves a row here.
TEST_F(SchItemRefTest, TheNullHandleAnswersNeutrally)
{
    const CSchItemRef none;
    gdip::Bitmap surface(4, 4);
    gdip::Graphics graphics(&surface);
    struct Case {
        const char* name;
        // Answers true when the null handle behaved neutrally. The std::function type lets lambdas
        // with different captures share one table.
        std::function<bool()> neutral;
    };
    // Most rows expect a no, but IsPanelEditOff is expected to answer yes, since nothing can be
    // edited without an item. The lambdas capture by reference and are run before the test ends.
    const Case cases[] = {
        {"IsModule", [&] { return !none.IsModule(); }},
        {"IsComponentProxy", [&] { return !none.IsComponentProxy(); }},
        {"IsResizable", [&] { return !none.IsResizable(); }},
        {"Senders",
         [&] {
             return none.SendLButtonDown(1, 1, 8, &graphics) == 0 && none.SendRButtonDblClk(1, 1, 8, &graphics) == 0;
         }},
        {"HitEditArea", [&] { return !none.HitEditArea(1, 1, 8); }},
        {"HitViewArea", [&] { return !none.HitViewArea(1, 1, 8); }},
        {"HitResizeGrip", [&] { return !none.HitResizeGrip(0, 0, 8); }},
        {"HitPropertiesButton", [&] { return !none.HitPropertiesButton(0, 0, 8); }},
        {"HitCaption", [&] { return !none.HitCaption(nullptr, 0, 0, 8); }},
        {"GetGridRect",
         [&] {
             // Starting at 1 shows that the outputs are really written: a method that returned
             // early and left them alone would fail. The scroll origin and content counts are
             // checked the same way.
             int x = 1, y = 1, w = 1, h = 1;
             none.GetGridRect(x, y, w, h);
             return x == 0 && y == 0 && w == 0 && h == 0;
         }},
        {"GetRect", [&] { return none.GetRect(8).IsEmptyArea(); }},
        {"GetCaptionBox", [&] { return none.GetCaptionBox(nullptr, 8).IsEmptyArea(); }},
        {"GetConnectorCount", [&] { return none.GetConnectorCount() == 0; }},
        {"IsInputIndex", [&] { return !none.IsInputIndex(0) && !none.IsOutputIndex(0); }},
        {"IsConnectorLinked", [&] { return !none.IsConnectorLinked(0) && !none.IsInputLinked(0); }},
        {"HitConnector", [&] { return none.HitConnector(0, 0, 8) == -1; }},
        {"GetConnectorBox", [&] { return none.GetConnectorBox(0, 8).IsEmptyArea(); }},
        {"GetLinkSourceBox", [&] { return none.GetLinkSourceBox(0, 8).IsEmptyArea(); }},
        {"GetConnectorType", [&] { return none.GetConnectorType(0) == 0; }},
        {"GetParent", [&] { return none.GetParent().IsNull(); }},
        {"FindLinkedAncestor", [&] { return none.FindLinkedAncestor().IsNull(); }},
        {"Remap", [&] { return none.Remap(CSchItemRef(root), CSchItemRef(root)).IsNull(); }},
        {"IsModulePanelVisible", [&] { return !none.IsModulePanelVisible(); }},
        {"GetPanelViewRect", [&] { return none.GetPanelViewRect(8).IsEmptyArea(); }},
        {"IsViewAuto", [&] { return !none.IsViewAuto(0); }},
        {"GetPanelOffset", [&] { return none.GetPanelOffset(8).X == 0; }},
        {"HasPropertiesGui", [&] { return !none.HasPropertiesGui() && !none.HasPanelGui(); }},
        {"IsPanelEditOff", [&] { return none.IsPanelEditOff(); }},
        {"IsModuleGuiVisible", [&] { return !none.IsModuleGuiVisible() && !none.HasModuleGuis(); }},
        {"IsPropertiesShown", [&] { return !none.IsPropertiesShown(); }},
        {"IsKeepPropertiesOpen", [&] { return !none.IsKeepPropertiesOpen(); }},
        {"LacksShownPanel", [&] { return !none.LacksShownPanel(); }},
        {"AllComponentsAgree", [&] { return !none.AllComponentsAgree(); }},
        {"CanToggle", [&] { return !none.CanToggleGuiAutoLink() && !none.CanTogglePropertiesAutoLink(); }},
        {"AutoLinkGuis", [&] { return none.GetGuiAutoLinkGui().IsNull() && none.GetPropertiesAutoLinkGui().IsNull(); }},
        {"HasLinkId", [&] { return !none.HasLinkId() && none.GetLinkId() == 0; }},
        {"EnterInEngine", [&] { return !none.EnterInEngine(nullptr, 8, 0, 0); }},
        {"SameLinkId", [&] { return !none.SameLinkId(none); }},
        {"CountLinkIdUses", [&] { return none.CountLinkIdUses() == 0; }},
        {"GetZoom", [&] { return none.GetZoom() == 0; }},
        {"GetScrollOrigin",
         [&] {
             float x = 1, y = 1;
             none.GetScrollOrigin(x, y);
             return x == 0 && y == 0;
         }},
        {"HasModuleTransmitter", [&] { return !none.HasModuleTransmitter(); }},
        {"IsWireless", [&] { return !none.IsWireless(); }},
        {"CountContents",
         [&] {
             int items = 1, links = 1;
             none.CountContents(items, links);
             return items == 0 && links == 0;
         }},
        {"IsTemplateConnector", [&] { return !none.IsTemplateConnector(0) && !none.IsStreamConnector(0); }},
        {"HasSeveralTemplateConnectors", [&] { return !none.HasSeveralTemplateConnectors(); }},
        {"HasSingleRetypablePin", [&] { return !none.HasSingleRetypablePin(); }},
        {"AreAllPinsMidiOrMono", [&] { return !none.AreAllPinsMidiOrMono(); }},
        {"GetTypeId", [&] { return none.GetTypeId() == -1; }},
        {"GetOutputGlyphColour", [&] { return none.GetOutputGlyphColour(0) == 0x80000000u; }},
        {"IsTabStop", [&] { return !none.IsTabStop() && !none.SelectsOnPress(); }},
        {"GetDragHandleCursor", [&] { return none.GetDragHandleCursor(0, 0) == 104; }},
        {"IsInsidePropertiesPanel", [&] { return !none.IsInsidePropertiesPanel(); }},
        {"IsSameStructure", [&] { return !none.IsSameStructure(none); }},
        {"Texts",
         [&] {
             return none.GetCaption().IsEmpty() && none.GetDescription().IsEmpty() && none.GetLabelText().IsEmpty() &&
                    none.GetConnectorLabel(0).IsEmpty() && none.GetHintText().IsEmpty();
         }},
        {"Commands do nothing",
         [&] {
             // There is no item whose state could be compared, so this row passes if the calls
             // return.
             none.SetConnectorType(0, 2);
             none.MoveBy(1, 1);
             none.SetPanelViewRect(0, 0, 1, 1, 8);
             none.TogglePanelEdit();
             none.ToggleModuleGuiVisible();
             none.ToggleProperties();
             none.ToggleFrontPanel();
             none.SetKeepPropertiesOpen(true);
             none.ToggleGuiAutoLink();
             none.TogglePropertiesAutoLink();
             none.SetLinkId(3);
             none.EnsureLinkId();
             none.SetZoom(4);
             none.SetScrollOrigin(1, 1);
             none.ExportPlugin();
             none.ExportExe();
             none.RefreshWirelessInput();
             none.RefreshWirelessOutput();
             none.BeginEdit();
             none.Reevaluate();
             none.DrawAt(&graphics, 8, 0, 0);
             none.ResizeBy(1, 1);
             none.SetSize(3, 3);
             none.ArrangeParentConnectors();
             none.SetLabelText("x");
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.neutral());
    }
}

// Changes a real module through its handle and compares with the module's own getters, with a
// plain probe beside it to show that module questions have neutral answers for other components.
TEST_F(SchItemRefTest, ModuleStateThroughTheHandle)
{
    CInstModule* module = SubModule(root);
    CSchItemRef item(module);
    CMouseProbe* probe = Place(root, probeSymbol.get());

    item.SetKeepPropertiesOpen(true);
    EXPECT_TRUE(item.IsKeepPropertiesOpen());
    // The setting lives in bit 0 of the module's flags.
    EXPECT_EQ(module->GetModuleFlags() & 1, 1);
    item.SetKeepPropertiesOpen(false);
    EXPECT_FALSE(item.IsKeepPropertiesOpen());

    // Without a shown panel the edit byte does not matter.
    item.TogglePanelEdit();
    // The byte did change to 1, yet editing still counts as off because no panel is shown. The two
    // answers have to be kept apart.
    EXPECT_EQ(module->GetPanelEdit(), 1);
    EXPECT_TRUE(item.IsPanelEditOff());
    EXPECT_TRUE(item.LacksShownPanel());
    // A component that is not a module does not lack a panel, as it could not have one shown in
    // the first place.
    EXPECT_FALSE(CSchItemRef(probe).LacksShownPanel());

    item.SetZoom(12);
    EXPECT_EQ(item.GetZoom(), 12);
    item.SetZoom(0.5f);
    // The zoom does not go below 1, so 0.5 is raised.
    EXPECT_EQ(item.GetZoom(), 1);
    EXPECT_EQ(CSchItemRef(probe).GetZoom(), 0);
    item.SetScrollOrigin(3, 4);
    float x, y;
    item.GetScrollOrigin(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    // A module's panel is moved by two grid squares, 16 pixels at zoom 8.
    EXPECT_EQ(item.GetPanelOffset(8).X, 16);
    EXPECT_EQ(CSchItemRef(probe).GetPanelOffset(8).X, 0);

    // A negative id counts as none and reads back as 0.
    item.SetLinkId(-4);
    EXPECT_FALSE(item.HasLinkId());
    EXPECT_EQ(item.GetLinkId(), 0);
    // A module without an id gets a fresh one from the engine, and keeps it after.
    item.EnsureLinkId();
    const int id = item.GetLinkId();
    EXPECT_GT(id, 0);
    item.EnsureLinkId();
    // The second call must not draw a new id, or the module would lose its connection with others
    // that share the old one.
    EXPECT_EQ(item.GetLinkId(), id);
    CInstModule* second = SubModule(root);
    CSchItemRef(second).EnsureLinkId();
    EXPECT_GT(second->GetLinkId(), 0);
    EXPECT_NE(second->GetLinkId(), id);
    // Nothing is compared afterwards: the call just has to be harmless for a component that is not
    // a module.
    CSchItemRef(probe).EnsureLinkId();

    // Entering: a module becomes current, a proxy asks for the module behind it, any other
    // component is not entered.
    EXPECT_TRUE(item.EnterInEngine(nullptr, 8, 0, 0));
    EXPECT_EQ(engine.m_pCurrentModule, module);
    EXPECT_FALSE(CSchItemRef(probe).EnterInEngine(nullptr, 8, 0, 0));
    probe->m_proxy = true;
    // The answer only says that the proxy was asked. The current module stays as it was, so true
    // does not mean that a new module was entered.
    EXPECT_TRUE(CSchItemRef(probe).EnterInEngine(nullptr, 8, 0, 0));
    EXPECT_EQ(engine.m_pCurrentModule, module);  // the proxy refers to no module
    EXPECT_TRUE(CSchItemRef(root).EnterInEngine(nullptr, 8, 0, 0));
    EXPECT_EQ(engine.m_pCurrentModule, root);
    // This module has no engine in which it could become current, so entering it must be refused.
    CInstModule loose(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(CSchItemRef(&loose).EnterInEngine(nullptr, 8, 0, 0));

    Place(module, probeSymbol.get());
    CInstModule* inner = SubModule(module);
    // C++ does not fix which of the two probes is made first. They are alike, so the counts below
    // do not depend on it.
    Wire(inner, Place(inner, probeSymbol.get()), 0, Place(inner, probeSymbol.get()), 0);
    int items = 0, links = 0;
    item.CountContents(items, links);
    // The probe, the inner module and its two probes. The count goes down into nested modules but
    // leaves out the module asked about.
    EXPECT_EQ(items, 4);
    EXPECT_EQ(links, 1);
    CSchItemRef(probe).CountContents(items, links);
    // items still held 4 from the call before, so 0 shows that the output is reset for a component
    // without contents.
    EXPECT_EQ(items, 0);
}

// Refreshing an output triggers the wireless component's own input, while refreshing an input
// triggers what is linked behind it. CRecorder's log shows who was triggered and at which input.
TEST_F(SchItemRefTest, WirelessRefreshesTriggerOnlyLinkedWirelessComponents)
{
    auto wirelessOut = MakeSymbol(401, {{CT_FLOAT, 0, 1}}, {});
    auto wirelessIn = MakeSymbol(402, {}, {{CT_FLOAT, 8, 1}});
    auto moduleOut = MakeSymbol(419, {{CT_FLOAT, 0, 1}}, {});
    CMouseProbe* transmitter = Place(root, wirelessOut.get());
    CMouseProbe* receiver = Place(root, wirelessIn.get());
    CMouseProbe* feed = Place(root, probeSymbol.get());
    CMouseProbe* reader = Place(root, probeSymbol.get());
    CMouseProbe* other = Place(root, moduleOut.get());
    EXPECT_TRUE(CSchItemRef(transmitter).IsWireless());
    EXPECT_TRUE(CSchItemRef(receiver).IsWireless());
    EXPECT_TRUE(CSchItemRef(other).IsWireless());
    EXPECT_FALSE(CSchItemRef(feed).IsWireless());
    EXPECT_FALSE(CSchItemRef(root).IsWireless());

    // Unlinked: nothing moves.
    CSchItemRef(transmitter).RefreshWirelessOutput();
    CSchItemRef(receiver).RefreshWirelessInput();
    // Without a link neither refresh may reach anyone, although both components are wireless.
    EXPECT_TRUE(transmitter->m_log.empty());
    EXPECT_TRUE(reader->m_log.empty());

    Wire(root, feed, 0, transmitter, 0);
    Wire(root, receiver, 0, reader, 1);
    CSchItemRef(transmitter).RefreshWirelessOutput();
    CSchItemRef(receiver).RefreshWirelessInput();
    // Each the other way round does nothing.
    CSchItemRef(transmitter).RefreshWirelessInput();
    CSchItemRef(receiver).RefreshWirelessOutput();
    // Exactly one entry, so the later call in the wrong direction added none.
    EXPECT_EQ(transmitter->m_log, std::vector<std::string>{"trigger 0"});
    // The trigger lands at the reader's input 1, the far end of the link, and not at the receiver
    // that was refreshed.
    EXPECT_EQ(reader->m_log, std::vector<std::string>{"trigger 1"});
    // Two refreshes are two separate calls. With a shared call id the second could be taken for a
    // repeat of the first.
    EXPECT_NE(transmitter->m_ids[0], reader->m_ids[0]);
}

// Gives the graphics a transform and two modes of its own, draws, and expects to find them again,
// so that a caller can go on drawing without restoring anything.
TEST_F(SchItemRefTest, DrawingAtAPointLeavesTheGraphicsAsItWas)
{
    CMouseProbe* probe = Place(root, probeSymbol.get(), 2, 2);
    probe->SetCaption("Drawn");
    zvtest::Canvas canvas(120, 80);
    canvas.g.SetSmoothingMode(gdip::SmoothingModeNone);
    canvas.g.SetTextRenderingHint(gdip::TextRenderingHintSingleBitPerPixel);
    canvas.g.TranslateTransform(5, 5);
    CSchItemRef(probe).DrawAt(&canvas.g, 8, 10, 10);
    gdip::Matrix m;
    canvas.g.GetTransform(&m);
    float e[6];
    // Elements 4 and 5 of a GDI+ matrix are the shifts in x and y, here the (5, 5) set before the
    // drawing.
    m.GetElements(e);
    EXPECT_EQ(e[4], 5);
    EXPECT_EQ(e[5], 5);
    EXPECT_EQ(canvas.g.GetSmoothingMode(), gdip::SmoothingModeNone);
    EXPECT_EQ(canvas.g.GetTextRenderingHint(), gdip::TextRenderingHintSingleBitPerPixel);
    // Something was drawn about the body's place, moved by (-10, -10) then (5, 5).
    int drawn = 0;
    // The body starts at 2 * 8 - 10 + 5 = 11 on both axes and is 64 x 32, so it fits inside the
    // 120 x 80 canvas.
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x)
            drawn += zvtest::IsWhite(canvas.At(x, y)) ? 0 : 1;
    }
    // A low threshold on purpose: it proves that something appeared without tying the test to the
    // exact look or to font rendering.
    EXPECT_GT(drawn, 20);
}

// The entry asks its own symbol first, then the symbol of its template's module, and answers -1
// when neither exists.
TEST(ToolboxEntry, TypeIdFromTheSymbolElseTheTemplate)
{
    auto symbol = MakeSymbol(TypeId::Developer, {}, {});
    auto moduleSymbol = MakeSymbol(TypeId::Module, {}, {});
    CInstModule templateModule(nullptr, nullptr, moduleSymbol.get(), 0, 0);
    CToolboxTemplate holder(&templateModule);
    // Made without a symbol, so a template built on it has no type id to offer.
    CInstModule bare(nullptr, nullptr, nullptr, 0, 0);
    CToolboxTemplate bareHolder(&bare);

    CToolboxEntry plain(symbol.get());
    EXPECT_EQ(plain.GetTypeId(), TypeId::Developer);
    EXPECT_EQ(plain.m_data, 0u);
    EXPECT_EQ(plain.m_pTemplate, nullptr);
    CToolboxEntry fromTemplate;
    fromTemplate.m_pTemplate = &holder;
    EXPECT_EQ(fromTemplate.GetTypeId(), TypeId::Module);
    CToolboxEntry both(symbol.get());
    both.m_pTemplate = &holder;
    // With both sources present and different, the entry's own symbol wins.
    EXPECT_EQ(both.GetTypeId(), TypeId::Developer);
    CToolboxEntry empty;
    EXPECT_EQ(empty.GetTypeId(), -1);
    empty.m_pTemplate = &bareHolder;
    // Having a template is not enough: its module has no symbol, so the answer stays -1 and no
    // null symbol is followed.
    EXPECT_EQ(empty.GetTypeId(), -1);
}

}  // namespace
