// The schematic modifier's view, navigation and selection: what it does without an engine,
// zoom and scroll limits, shortcuts, the selection left by the navigation operations, type
// admission, point and band hit tests, link completion and the label boxes and outline.
#include <gtest/gtest.h>

#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/Messages.h"
#include "tests/schematic_window/ModifierTestSupport.h"

namespace gui {
// The key state the window layer tracks from key messages.
void NoteKey(int vk, bool down);
}  // namespace gui

using namespace modtest;

namespace {

// With no engine attached, the modifier answers with neutral results: zoom reads 0, coordinate
// conversion returns its input unchanged, hit tests and searches find nothing, and navigation
// reports failure. Callers can therefore use a window that has no engine yet.
TEST(SchematicModifierAlone, WithoutAnEngineNothingIsShownOrFound)
{
    CSchematicWndFace window;
    CSchematicModifier modifier(&window);
    EXPECT_EQ(modifier.GetZoom(), 0.0f);
    const gdip::PointF p = modifier.ClientToSchematic(5, 7);
    EXPECT_EQ(p.X, 5.0f);
    EXPECT_EQ(p.Y, 7.0f);
    const gdip::PointF q = modifier.SchematicToClientF(3.5f, 2.0f);
    EXPECT_EQ(q.X, 3.5f);
    EXPECT_EQ(q.Y, 2.0f);
    CSchItemRef item;
    EXPECT_FALSE(modifier.HitTest(0, 0, item));
    EXPECT_TRUE(item.IsNull());
    EXPECT_FALSE(modifier.GoToParentModule());
    EXPECT_FALSE(modifier.NavigateToPathIndex(0));
    // Scrolling and zooming have nothing to act on here, but the calls must still return; the zoom
    // stays 0 instead of becoming 4.
    modifier.ScrollBy(10, 10);
    modifier.SetZoom(4, true);
    EXPECT_EQ(modifier.GetZoom(), 0.0f);
    // A result of 0 means refused. The same id gives 1 in the TypeAdmission test, where an engine
    // with a free device slot is attached.
    EXPECT_EQ(modifier.CanAddComponentType(160), 0);
    EXPECT_TRUE(modifier.GetCurrentModuleRef().IsNull());
    EXPECT_TRUE(modifier.ItemsInRect(gdip::RectF(0, 0, 1000, 1000), false).empty());
}

class SchematicModifierTest : public ModifierFixture {};

// At zoom 1 one client pixel equals one grid square, so the offsets below can be added directly
// without scaling.
TEST_F(SchematicModifierTest, ZoomHasAFloorAndTheOriginStaysInTheWorld)
{
    modifier.SetZoom(0.5f, false);
    EXPECT_EQ(modifier.GetZoom(), 1.0f);
    modifier.SetScrollOrigin(30, 40);
    // The step would lead to (-70, -60); both coordinates are clamped to 0 separately.
    modifier.ScrollBy(-100, -100);
    // Starting from -1 shows that the zeros checked below were really written by GetScrollOrigin.
    float x = -1, y = -1;
    modifier.GetScrollOrigin(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    modifier.ScrollBy(12.5f, 3);
    modifier.GetScrollOrigin(x, y);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, 3.0f);
    // The corner is shifted by the scroll origin: 1 + 12.5 = 13.5 and 2 + 3 = 5. The size is right
    // minus left and bottom minus top, 10 by 20, and does not depend on the origin.
    const gdip::RectF r = modifier.ClientRectToSchematic(CRect(1, 2, 11, 22));
    EXPECT_EQ(r.X, 13.5f);
    EXPECT_EQ(r.Y, 5.0f);
    EXPECT_EQ(r.Width, 10.0f);
    EXPECT_EQ(r.Height, 20.0f);
}

// Setting the key a module already holds removes it, so pressing 1 twice leaves the map empty.
// Setting a different key replaces the old one: after 1 and then 2 only key 2 remains, pointing at
// the root.
TEST_F(SchematicModifierTest, AShortcutKeyTogglesAndAModuleHasOneKey)
{
    modifier.SetModuleShortcut(1);
    modifier.SetModuleShortcut(1);
    EXPECT_TRUE(modifier.GetShortcuts().empty());
    modifier.SetModuleShortcut(1);
    modifier.SetModuleShortcut(2);
    ASSERT_EQ(modifier.GetShortcuts().size(), 1u);
    EXPECT_EQ(modifier.GetShortcuts().begin()->first, 2);
    EXPECT_EQ(modifier.GetShortcuts().begin()->second, CSchItemRef(root));
}

TEST_F(SchematicModifierTest, JumpingToTheCurrentModulesKeyAlternatesWithThePreviousModule)
{
    CInstModule* inner = SubModule();
    // The key is stored for the module that is current at this moment, so this must come before
    // EnterModule; afterwards key 7 would name the inner module.
    modifier.SetModuleShortcut(7);
    modifier.EnterModule(CSchItemRef(inner));
    ASSERT_EQ(engine.m_pCurrentModule, inner);
    // The first jump goes from inner to root, the module stored under 7. The next one finds root
    // already current and goes back to inner, and so the two alternate.
    const CInstModule* expected[] = {root, inner, root, inner};
    for (const CInstModule* module : expected) {
        modifier.JumpToModuleShortcut(7);
        EXPECT_EQ(engine.m_pCurrentModule, module);
    }
    // A key without a stored module must leave the current module as it is.
    modifier.JumpToModuleShortcut(8);  // not stored
    EXPECT_EQ(engine.m_pCurrentModule, inner);
}

TEST_F(SchematicModifierTest, NavigationLeavesTheSelectionAsSaid)
{
    CInstModule* inner = SubModule();
    CProbe* probe = Place(2, 2);
    modifier.SetSelected(CSchItemRef(probe), true);
    // Path operations need a navigator; this program attaches none.
    modifier.GoToPathLevel(0);
    EXPECT_FALSE(modifier.NavigateToPathIndex(0));
    // The failed path operations must not touch the selection, so the probe is still selected.
    EXPECT_EQ(modifier.GetSelection().size(), 1u);

    // Entering a module clears the selection, because the selected items belong to the schematic
    // being left.
    modifier.EnterModule(CSchItemRef(inner));
    EXPECT_EQ(engine.m_pCurrentModule, inner);
    EXPECT_TRUE(modifier.GetSelection().empty());

    // Going up selects the module that was just left, so the user sees where they came from. A
    // second call at the root has no parent to go to and returns false.
    EXPECT_TRUE(modifier.GoToParentModule());
    EXPECT_EQ(engine.m_pCurrentModule, root);
    ASSERT_EQ(modifier.GetSelection().size(), 1u);
    EXPECT_EQ(modifier.GetSelection()[0], CSchItemRef(inner));
    EXPECT_FALSE(modifier.GoToParentModule());

    // A probe is not a module and cannot be entered; the refusal leaves the inner module selected
    // from the step before.
    EXPECT_FALSE(modifier.EnterItem(CSchItemRef(probe)));
    EXPECT_EQ(modifier.GetSelection().size(), 1u);
    EXPECT_TRUE(modifier.EnterItem(CSchItemRef(inner)));
    EXPECT_EQ(engine.m_pCurrentModule, inner);
    EXPECT_TRUE(modifier.GetSelection().empty());
    ASSERT_EQ(modifier.GetModulePath().size(), 1u);  // without a navigator the path stays
}

// CanAddComponentType has three answers: 1 for a limited type that may still be added, 0 for one
// that is refused, and -1 for a type without a limit in this place. Module Input shows that the
// answer depends on the place: 0 at the top, -1 inside a sub-module.
TEST_F(SchematicModifierTest, TypeAdmission)
{
    CInstModule* inner = SubModule();
    // Only the address is used, to make a device or preset manager slot non-null. The object
    // behind it is a plain int, so nothing may be called through these pointers.
    int dummy = 0;
    struct Case {
        const char* name;
        short id;
        bool inSub;
        std::function<void()> arrange;
        int expected;
    } cases[] = {
        {"ASIO Out free", 160, false, [] {}, 1},
        {"second ASIO Out", 160, false, [&] { engine.m_pAsioOut = reinterpret_cast<CAsioOutFace*>(&dummy); }, 0},
        {"Direct Sound Out free", 169, false, [] {}, 1},
        {"second Direct Sound Out", 169, false,
         [&] { engine.m_pDirectSoundOut = reinterpret_cast<CInstDirectSoundOut*>(&dummy); }, 0},
        {"XMIDI In free", 6, false, [] {}, 1},
        {"second XMIDI In", 6, false, [&] { engine.m_pXMidiIn = reinterpret_cast<CInstCustom*>(&dummy); }, 0},
        {"Module Input at the top", 138, false, [] {}, 0},
        {"Module Output at the top", 139, false, [] {}, 0},
        {"Module Input inside", 138, true, [] {}, -1},
        {"Preset Manager inside", 190, true, [] {}, 1},
        {"second Preset Manager", 190, true,
         [&] { inner->SetPresetManager(reinterpret_cast<CPresetManagerBase*>(&dummy)); }, 0},
        {"Preset Manager at the top", 190, false, [] {}, 0},
        {"Tooltip Help inside", 170, true, [] {}, 1},
        {"other id", 100, false, [] {}, -1},
        {"other id inside", 300, true, [] {}, -1},
    };
    auto helpSymbol = MakeSymbol(170, {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot is filled first and the current module chosen after it. For a top-level case
        // that follows another one, GoToParentModule simply fails and the root stays current.
        c.arrange();
        if (c.inSub)
            modifier.EnterModule(CSchItemRef(inner));
        else
            modifier.GoToParentModule();
        EXPECT_EQ(modifier.CanAddComponentType(c.id), c.expected);
        // Everything except 0 counts as allowed, so -1 and 1 both give true.
        EXPECT_EQ(modifier.IsComponentTypeAllowed(c.id), c.expected != 0);
        // Cases only ever fill slots, so all of them are emptied here; otherwise "Direct Sound Out
        // free" or a later case could inherit an occupied slot.
        engine.m_pAsioOut = nullptr;
        engine.m_pDirectSoundOut = nullptr;
        engine.m_pXMidiIn = nullptr;
        inner->SetPresetManager(nullptr);
    }
    // Tooltip Help has no slot to fill, so the occupied case needs a real component of type 170 in
    // the inner schematic. Its presence turns the 1 from the table above into 0.
    auto* help = new CProbe(&engine, inner, helpSymbol.get(), 1, 1);
    inner->GetSchematic()->AddComponent(help);
    modifier.EnterModule(CSchItemRef(inner));
    EXPECT_EQ(modifier.CanAddComponentType(170), 0);
    // The component is taken out of the schematic before it is deleted, so that the schematic does
    // not keep a dangling pointer.
    inner->GetSchematic()->RemoveComponent(help);
    delete help;
}

// Every id the editor limits, by the factory table's admission column, at the top and inside
// an empty sub-module of an engine that holds no device; any other id is not limited.
TEST_F(SchematicModifierTest, TypeAdmissionFollowsTheFactoryTable)
{
    using namespace TypeId;
    CInstModule* inner = SubModule();
    // The columns top and inside hold the expected answer at the root and in the sub-module, with
    // the same meaning of 1, 0 and -1 as above; rule only labels a failure.
    struct Case {
        const char* rule;
        std::vector<int> ids;
        int top;
        int inside;
    };
    // The sub-module stays empty and no device is set, so a service or device type is never
    // refused here for being present already. Only the place decides the result.
    const Case cases[] = {
        {"module pins and the module wireless output",
         {StringInPin, FloatInPin, StringOutPin, FloatOutPin, PolyInPin, PolyOutPin, ViewInPin, ViewOutPin,
          MidiInPin, MidiOutPin, MonoInPin, MonoOutPin, ColourInPin, ColourOutPin, AreaInPin, AreaOutPin, IntInPin,
          IntOutPin, TriggerInPin, TriggerOutPin, BitmapInPin, BitmapOutPin, PointerInPin, PointerOutPin, BusInPin,
          BusOutPin, ModuleInPin, ModuleOutPin, ModuleWirelessOut},
         0, -1},
        {"one device per engine", {XMidiIn, LeftOut, RightOut, ASIOSoundIn, ASIOSoundOut, DirectSoundOut}, 1, 1},
        {"one service per sub-module",
         {ModuleGui, ModulePropertiesGui, TooltipHelp, ToChildMguis, ToParentMGUI, PresetManager, ToChildPresets,
          VstPluginInfo},
         0, 1},
        {"no limit", {Module, FloatAdd, WirelessOut, WirelessIn, MidiIn, Selector, SelectorAlias, TestSymbol, 0, -1},
         -1, -1},
    };
    for (const Case& c : cases) {
        for (int id : c.ids) {
            SCOPED_TRACE(testing::Message() << c.rule << ", id " << id);
            // The previous id left the inner module current, so each round has to return to the
            // root first. For the very first id the call changes nothing.
            modifier.GoToParentModule();
            EXPECT_EQ(modifier.CanAddComponentType(short(id)), c.top);
            modifier.EnterModule(CSchItemRef(inner));
            EXPECT_EQ(modifier.CanAddComponentType(short(id)), c.inside);
        }
    }
}

// A body includes its left and top edges but not its right and bottom ones: a covers x from 80 to
// 143 and y from 32 to 63. Adjacent bodies therefore never share a pixel.
TEST_F(SchematicModifierTest, BodiesAreHalfOpenAndTheLaterOrSelectedItemWins)
{
    // Body of a: (80, 32, 64, 32) at zoom 8; b overlaps it from x = 96.
    CProbe* a = Place(10, 4);
    CProbe* b = Place(12, 4);
    // The point (95, 40) is the last column belonging to a alone, and from 96 on the later b wins.
    // The last pixel of b is (159, 63); x = 160 and y = 64 already miss.
    struct Case {
        int x, y;
        CInstCustom* expected;
    } cases[] = {
        {80, 32, a}, {80, 63, a}, {95, 40, a}, {96, 40, b}, {159, 63, b}, {160, 40, nullptr}, {100, 64, nullptr},
        {79, 40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        CSchItemRef item;
        EXPECT_EQ(modifier.HitTest(c.x, c.y, item), c.expected != nullptr);
        EXPECT_EQ(item.GetItem(), c.expected);
    }
    // Selecting a puts it ahead of b in the overlap, so the point (100, 40), which lies in both
    // bodies, now gives a.
    modifier.SetSelected(CSchItemRef(a), true);
    CSchItemRef item;
    ASSERT_TRUE(modifier.HitTest(100, 40, item));
    EXPECT_EQ(item.GetItem(), a);
}

TEST_F(SchematicModifierTest, AnEmptyCaptionIsHitOnlyWithControl)
{
    CProbe* a = Place(10, 10);
    const gdip::RectF box = CSchItemRef(a).GetCaptionBox(&window, 8);
    ASSERT_FALSE(box.IsEmptyArea());
    // The point lies just inside the top of the caption box. It must be above y = 80 (grid row 10
    // at zoom 8), since otherwise the body would be hit and the test would prove nothing about the
    // caption.
    const int x = int(box.X + box.Width / 2), y = int(box.Y + 1);
    ASSERT_LT(y, 80);  // above the body
    CSchItemRef item;
    EXPECT_FALSE(modifier.HitTest(x, y, item));
    // The key state is shared by the whole program, so it is released straight after the hit test;
    // a key left down would change later tests.
    gui::NoteKey(VK_CONTROL, true);
    EXPECT_TRUE(modifier.HitTest(x, y, item));
    gui::NoteKey(VK_CONTROL, false);
    EXPECT_EQ(item.GetItem(), a);
    a->SetCaption("named");
    // The box is fetched again because its extent may change with the text. A caption that has
    // text is hit without Control.
    const gdip::RectF named = CSchItemRef(a).GetCaptionBox(&window, 8);
    EXPECT_TRUE(modifier.HitTest(int(named.X + 2), int(named.Y + 1), item));
}

TEST_F(SchematicModifierTest, ALinkCompletesOnlyOntoAConnectorNotYetLinkedFromTheStart)
{
    CProbe* a = Place(10, 4);   // output 0 (connector 2) at grid (18, 6)
    CProbe* b = Place(30, 4);   // input 0 at grid (30, 5)
    // Connectors are hit with some tolerance: the output is at (144, 48) and the start 3 pixels
    // left of it, the input at (240, 40) and the end 2 pixels away in both directions.
    const gdip::PointF start(141, 48), onInput(242, 42), empty(400, 400);
    EXPECT_FALSE(modifier.CanCompleteLink(start, empty));
    // Ending on a connector is not enough; the start must lie on one too.
    EXPECT_FALSE(modifier.CanCompleteLink(empty, onInput));
    EXPECT_TRUE(modifier.CanCompleteLink(start, onInput));
    Join(a, b, 0);
    // The same two points are refused once this output and input are linked. The output itself
    // remains usable, as the check on the other input shows.
    EXPECT_FALSE(modifier.CanCompleteLink(start, onInput));
    EXPECT_TRUE(modifier.CanCompleteLink(start, gdip::PointF(242, 58)));  // input 1
}

// Enclosing needs the whole body inside the band, where equal edges count as inside. Touching
// needs a real overlap: a band starting at x = 144 = 80 + 64 only shares the edge and takes
// nothing, while one starting at (143, 63) overlaps by one pixel and does.
TEST_F(SchematicModifierTest, RubberBandEnclosedOrTouched)
{
    CProbe* a = Place(10, 4);  // body (80, 32, 64, 32)
    struct Case {
        const char* name;
        gdip::RectF band;
        bool enclose;
        bool taken;
    } cases[] = {
        {"exact, enclose", {80, 32, 64, 32}, true, true},
        {"one pixel out, enclose", {81, 32, 64, 32}, true, false},
        {"one pixel short, enclose", {80, 32, 64, 31}, true, false},
        {"right edge only, touch", {144, 32, 20, 20}, false, false},
        {"bottom edge only, touch", {80, 64, 20, 20}, false, false},
        {"one pixel in, touch", {143, 63, 20, 20}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CSchItemRef> items = modifier.ItemsInRect(c.band, c.enclose);
        EXPECT_EQ(items.size(), c.taken ? 1u : 0u);
        if (c.taken && !items.empty()) {
            EXPECT_EQ(items[0].GetItem(), a);
        }
    }
    modifier.SelectInRectEnclosed(CRect(0, 0, 200, 200), false);
    EXPECT_EQ(modifier.GetSelection().size(), 1u);
    // The band reaches one pixel into the body at (80, 32), and with toggle set this removes the
    // item that is already selected.
    modifier.SelectInRectTouched(CRect(0, 0, 81, 33), true);
    EXPECT_TRUE(modifier.GetSelection().empty());
}

TEST_F(SchematicModifierTest, SelectingWithToggleFlipsEachItem)
{
    CSchItemRef a(Place(2, 2)), b(Place(20, 2)), c(Place(40, 2));
    modifier.SelectItems({a, c}, false);
    // Toggling takes a out and appends b, so the order becomes c, b. The selection keeps its
    // order, which the index checks rely on.
    modifier.SelectItems({a, b}, true);
    ASSERT_EQ(modifier.GetSelection().size(), 2u);
    EXPECT_EQ(modifier.GetSelection()[0], c);
    EXPECT_EQ(modifier.GetSelection()[1], b);
    modifier.SelectItems({a}, false);
    ASSERT_EQ(modifier.GetSelection().size(), 1u);
    EXPECT_EQ(modifier.GetSelection()[0], a);
    // The body of b spans x from 160 to 223 and y from 16 to 47, so this point hits it and toggle
    // adds it to a.
    EXPECT_TRUE(modifier.SelectAt(170, 20, true));  // b
    EXPECT_EQ(modifier.GetSelection().size(), 2u);
    // A miss returns false and keeps both items, even without toggle.
    EXPECT_FALSE(modifier.SelectAt(1000, 1000, false));
    EXPECT_EQ(modifier.GetSelection().size(), 2u);
    EXPECT_FALSE(modifier.AllSelectedAreModules());
    EXPECT_FALSE(modifier.AnySelectedIsModule());
}

// The label boxes and the outline computed from the rules with our text measure.
TEST_F(SchematicModifierTest, LabelBoxesAndOutlineFollowTheRules)
{
    // Connector indices run through the inputs first: "in" is connector 0 and "output" is
    // connector 1. They sit on rows 1 and 2 of a body that is 8 by 4 squares.
    auto labelled = MakeSymbol(953, {{CT_FLOAT, 0, 1, "in"}}, {{CT_FLOAT, 8, 2, "output"}});
    labelled->SetBounds(0, 0, 8, 4);
    auto* c = new CProbe(&engine, root, labelled.get(), 10, 10);
    root->GetSchematic()->AddComponent(c);
    const CSchItemRef item(c);
    modifier.SetSelected(item, true);
    // Two zoom values check that every offset scales with the zoom and is not a pixel constant
    // that happens to fit at 8.
    for (float z : {8.0f, 13.0f}) {
        SCOPED_TRACE(z);
        modifier.SetZoomValue(z);
        gdip::Bitmap surface(1, 1);
        gdip::Graphics g(&surface);
        // The expected widths come from the same measuring helper, so the checks follow whatever
        // text size the platform's font gives.
        const gdip::RectF in = GdipMeasureText(&g, "in", "Arial", 1.2f * z, gdip::FontStyleRegular, 1000);
        const gdip::RectF out = GdipMeasureText(&g, "output", "Arial", 1.2f * z, gdip::FontStyleRegular, 1000);
        const gdip::RectF inBox = modifier.GetConnectorLabelBox(item, 0);
        const float cy0 = 11 * z, cy1 = 12 * z;
        // The input label grows to the left. At zoom 8 its box starts at 80 - 8 - width - 8 = 64 -
        // width, and its top is 88 - 6 - 2 = 80.
        EXPECT_FLOAT_EQ(inBox.X, 10 * z - z - in.Width - z);
        EXPECT_FLOAT_EQ(inBox.Y, cy0 - 0.75f * z - z / 4);
        EXPECT_FLOAT_EQ(inBox.Width, in.Width + 0.86f * z);
        EXPECT_FLOAT_EQ(inBox.Height, in.Height + z / 2);
        const gdip::RectF outBox = modifier.GetConnectorLabelBox(item, 1);
        // The output label starts to the right of the body edge: at zoom 8 this is 144 + 9.12 =
        // 153.12.
        EXPECT_FLOAT_EQ(outBox.X, 18 * z + 1.14f * z);
        EXPECT_FLOAT_EQ(outBox.Y, cy1 - 0.75f * z - z / 4);
        EXPECT_FLOAT_EQ(outBox.Width, out.Width + z);

        // Outline: body and the label boxes, the button row (n = 3: Delete, Set Name, Make
        // Module) below the body; then moved by z / 4 and grown by z and 0.75 z.
        const float left = inBox.X, top = std::min(inBox.Y, 10 * z);
        const float right = std::max(18 * z, outBox.GetRight());
        // The button row lies under the body bottom at row 14. At zoom 8 this gives 112 + 2 * 9 +
        // 1 = 131.
        const float bottom = 14 * z + 2 * (z + 1) + 1;
        const gdip::RectF outline = modifier.GetSelectionOutline(true);
        EXPECT_NEAR(outline.X, left - z / 4, 1e-3);
        EXPECT_NEAR(outline.Y, top - z / 4, 1e-3);
        // The wider of labels and button row decides. At zoom 8 the row ends at 80 + 68 = 148,
        // left of where the output label even begins, so here the label sets the right side.
        EXPECT_NEAR(outline.Width, std::max(right, 10 * z + z * 8.5f) - left + z, 1e-3);
        // At zoom 8 the top is 80, so the height is 131 - 80 + 6 = 57.
        EXPECT_NEAR(outline.Height, bottom - top + 0.75f * z, 1e-3);
    }
    // Without a selection there is nothing to enclose, and the result is an empty rectangle, not
    // one around the origin.
    modifier.ClearSelection(true);
    EXPECT_TRUE(modifier.GetSelectionOutline(true).IsEmptyArea());
}

}  // namespace
