// Links made by hand on the display, as a person makes them: xdotool drags a component until
// its output stands opposite a neighbour's input and holds it there until the auto link is
// made, then drags a link from one component's output to another's input. The module is saved
// and its record read back by an independent reader in Python, which finds both links. A click
// with Ctrl held on a component's empty caption opens the caption editor; without Ctrl it does
// not. A double click on a module's properties button opens the properties and pins them. A
// right click on a module pin's connector opens the type chooser, and a click on a type there
// retypes the pin as one edit.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/ConnTypeChooser.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/model/module/ModuleRecordSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

const float kXdoZoom = 8.0f;

// Reads the Module record in the file argv[1] as far as its schematic's links and prints each
// link as "start-slot output end-slot input". Every component inside writes one int of its own.
const char* kLinkReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def rd(fmt):
    global pos
    values = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return values
def cstr():
    global pos
    n, = rd('B')
    if n == 0xFF:
        n, = rd('H')
        if n == 0xFFFF:
            n, = rd('I')
    s = data[pos:pos + n]
    pos += n
    return s
typeid, = rd('h')
assert typeid == 1, typeid
rd('fff')
cstr()
rd('BB')
count, = rd('B')
for k in range(count):
    rd('hBB')
    cstr()
    rd('i')
links, = rd('h')
for k in range(links):
    bends, = rd('B')
    rd('BB' * bends)
    ss, oi, es, ii = rd('hBhB')
    rd('BB')
    print(ss, oi, es, ii)
)";

// A module pin's stand-in: its only input is the pin whose type may be chosen.
class CRetypableInput : public CRecorder {
public:
    using CRecorder::CRecorder;
    bool IsModuleOutput(int input) override { return input == 0; }
};

class SchWndXdoLinkTest : public ::testing::Test {
protected:
    SchWndXdoLinkTest() : symbol(MakeSymbol(973, {{CT_FLOAT, 0, 2}}, {{CT_FLOAT, 4, 2}})) {}
    void SetUp() override
    {
        if (!zvtest::GuiStarted())
            GTEST_SKIP() << "no display for the window layer";
        if (!zvtest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        frame.reset(new gui::FrameWindow);
        ASSERT_TRUE(frame->Create("schematic xdotool link test", CRect(20, 20, 500, 340)));
        // The client area whole, whatever frame a window manager puts around it.
        frame->SetClientSize(480, 320);
        frame->ShowWindow(true);
        root = engine.m_pRootModule;
        root->SetZoom(kXdoZoom);
        root->SetScrollOrigin(0, 0);
        window.reset(new CSchematicWnd);
        ASSERT_TRUE(window->Create(frame.get(), CRect(0, 0, 480, 320), WS_CHILD | WS_VISIBLE, 1));
        window->GetModifier().SetEngine(&engine);
        engine.m_pSchematicWnd = window.get();
        window->UpdateModuleView();
        // On the screen where the display server (and a window manager) put it.
        ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->IsLaidOut(); }));
        ASSERT_TRUE(zvtest::ActivateWindow("schematic xdotool link test"));
    }
    void TearDown() override
    {
        if (zvtest::GuiStarted() && zvtest::HaveXdotool())
            zvtest::Xdo("mouseup 1");
        gui::Window::ReleaseCapture();
        gui::App::ProcessPendingEvents();
        engine.m_pSchematicWnd = nullptr;
        window.reset();
        if (frame)
            frame->DestroyWindow();
    }
    CRecorder* Add(int x, int y)
    {
        auto* c = new CRecorder(&engine, root, symbol.get(), BYTE(x), BYTE(y));
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    CPoint Connector(CRecorder* c, int index) const
    {
        const gdip::PointF p = CSchItemRef(c).GetConnectorCentre(index, kXdoZoom);
        return CPoint(int(p.X), int(p.Y));
    }
    static CPoint Body(CRecorder* c)
    {
        return CPoint(int((c->GetGridX() + 2) * kXdoZoom), int((c->GetGridY() + 0.5f) * kXdoZoom));
    }
    // Moves the pointer to the client point until the window has seen it there (a move the
    // display server overtook, or one a window just mapped missed, is given again a pixel
    // aside, so that it is a move).
    bool PointTo(CPoint client)
    {
        CPoint screen = client;
        window->ClientToScreen(&screen);
        int tries = 0;
        return zvtest::RetryUntil(
            [&] {
                const int nudge = tries++ % 2;
                zvtest::Xdo("mousemove " + std::to_string(screen.x + nudge) + " " + std::to_string(screen.y));
            },
            [&] {
                const CPoint seen = window->m_currentPoint;
                return std::abs(seen.x - client.x) <= 1 && seen.y == client.y;
            });
    }
    int Links() const { return root->GetSchematic()->GetLinkCount(); }

    CSettingsScope settings;
    CSynth engine;
    std::unique_ptr<CSymbol> symbol;
    CInstModule* root = nullptr;
    std::unique_ptr<gui::FrameWindow> frame;
    std::unique_ptr<CSchematicWnd> window;
};

TEST_F(SchWndXdoLinkTest, AnAutoLinkAndADraggedLinkAreBothInTheSavedRecord)
{
    GetAppSettings().m_enableAutoLink = true;
    GetAppSettings().m_autoComplete = true;
    CRecorder* a = Add(2, 2);
    CRecorder* b = Add(20, 2);
    CRecorder* c = Add(2, 20);
    CRecorder* d = Add(20, 20);
    window->RedrawNow();

    // a is pressed, carried nine squares right so that its output faces b's input, and held
    // there: the rest, the blinks and the creation run on the window's own timers.
    const CPoint from = Body(a);
    const CPoint to = from + CSize(int(9 * kXdoZoom), 0);
    ASSERT_TRUE(PointTo(from));
    zvtest::Xdo("mousedown 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->m_bDragDrop; }));
    ASSERT_TRUE(PointTo(to));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !window->GetAutoLinkCandidates().empty() || Links() > 0; }));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return Links() == 1; }));
    EXPECT_TRUE(window->m_bDragDrop);
    zvtest::Xdo("mouseup 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !window->m_bDragDrop; }));
    // Nine squares, or eight when the pointer was seen a pixel short of the press point.
    EXPECT_GE(int(a->GetGridX()), 10);
    EXPECT_LE(int(a->GetGridX()), 11);
    EXPECT_TRUE(CSchItemRef(b).IsInputLinked(0));
    // The move first, then the link made while it was held.
    ASSERT_EQ(window->GetHistory().GetAppliedCount(), 2u);
    EXPECT_NE(dynamic_cast<CSchMoveItemsAction*>(window->GetHistory().GetApplied(0)), nullptr);
    EXPECT_NE(dynamic_cast<CSchAddLinkAction*>(window->GetHistory().GetApplied(1)), nullptr);

    // A link dragged from c's output and let go on d's input.
    ASSERT_TRUE(PointTo(Connector(c, 1)));
    zvtest::Xdo("mousedown 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->m_bLinkDrag; }));
    const CPoint target = Connector(d, 0);
    ASSERT_TRUE(zvtest::RetryUntil(
        [&] {
            CPoint screen = target + CSize(1, 1);
            window->ClientToScreen(&screen);
            zvtest::Xdo("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y));
        },
        [&] { return window->m_bLinkTargetValid && window->m_currentPoint == target; }));
    zvtest::Xdo("mouseup 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return !window->m_bLinkDrag; }));
    ASSERT_EQ(Links(), 2);
    EXPECT_EQ(window->GetHistory().GetAppliedCount(), 3u);

    // The saved record, read by the independent reader: a (slot 0) output 0 to b (slot 1)
    // input 0, and c (slot 2) output 0 to d (slot 3) input 0.
    const std::vector<BYTE> bytes = Store([&](CArchive& ar) { root->SaveBin(ar); });
    zvtest::TempDir dir;
    const std::string path = dir.File("module.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string links = zvtest::RunPython(kLinkReader, {path});
    EXPECT_EQ(links, "0 0 1 0\n2 0 3 0\n");
}

TEST_F(SchWndXdoLinkTest, ACtrlClickOnAnEmptyCaptionOpensItsEditor)
{
    // Two components far apart, so that the second click is no double click of the first.
    CRecorder* a = Add(10, 10);
    CRecorder* b = Add(40, 30);
    window->RedrawNow();
    auto onCaption = [&](CRecorder* c) {
        const gdip::RectF box = CSchItemRef(c).GetCaptionBox(window.get(), kXdoZoom);
        return CPoint(int(box.X + box.Width / 2), int(box.Y + box.Height / 2));
    };
    // Without Ctrl the empty caption is empty space: a click is a rubber band round nothing.
    const CPoint plain = onCaption(a);
    ASSERT_TRUE(PointTo(plain));
    window->m_pressPoint = CPoint(-1, -1);
    zvtest::Xdo("click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil(
        [&] { return window->m_pressPoint.y == plain.y && !window->m_bLButtonDown && !window->m_bRubberBand; }));
    EXPECT_FALSE(window->GetLabelEdit().IsWindow());
    // Ctrl held: the pointer's events carry it, and the click opens the editor there.
    zvtest::Xdo("keydown ctrl");
    const bool ctrlSeen =
        PointTo(onCaption(b)) && zvtest::RunGuiUntil([] { return gui::GetKeyState(VK_CONTROL) < 0; });
    if (ctrlSeen)
        zvtest::Xdo("click 1");
    const bool opened = ctrlSeen && zvtest::RunGuiUntil([&] { return window->GetLabelEdit().IsWindow(); });
    zvtest::Xdo("keyup ctrl");
    ASSERT_TRUE(ctrlSeen);
    EXPECT_TRUE(opened);
    EXPECT_EQ(window->GetHistory().GetAppliedCount(), 0u);
    if (window->GetLabelEdit().IsWindow())
        window->GetLabelEdit().DestroyWindow();
}

TEST_F(SchWndXdoLinkTest, ADoubleClickOnThePropertiesButtonOpensAndPinsThem)
{
    GetAppSettings().m_animateModules = false;
    const std::unique_ptr<CSymbol> propertiesSymbol(MakeSymbol(TypeId::ModulePropertiesGui, {}, {}));
    auto* module = new CInstModule(&engine, root, nullptr, 10, 10);
    root->GetSchematic()->AddComponent(module);
    auto* properties = new CPanelDouble(&engine, module, propertiesSymbol.get(), 0, 0);
    module->GetSchematic()->AddComponent(properties);
    module->SetShownGui(nullptr);
    module->Relayout();
    window->RedrawNow();
    const gdip::RectF body = CSchItemRef(module).GetRect(kXdoZoom);
    const CPoint button(int(body.X + body.Width - 2 * kXdoZoom), int(body.Y + body.Height - kXdoZoom));
    ASSERT_TRUE(PointTo(button));
    // The first click opens them; the second, a double click, pins them (and enters nothing).
    zvtest::Xdo("click --repeat 2 --delay 60 1");
    EXPECT_TRUE(zvtest::RunGuiUntil(
        [&] { return module->IsPropertiesShown() && CSchItemRef(module).IsKeepPropertiesOpen(); }));
    EXPECT_EQ(window->GetModifier().GetCurrentModuleRef().GetItem(), root);
}

TEST_F(SchWndXdoLinkTest, ARightClickOnAPinOpensTheTypeChooserAndAClickThereRetypesIt)
{
    auto* pin = new CRetypableInput(&engine, root, symbol.get(), 10, 10);
    root->GetSchematic()->AddComponent(pin);
    window->RedrawNow();
    ASSERT_NE(CSchItemRef(pin).GetConnectorType(0), CT_MONO);
    auto chooser = [] { return dynamic_cast<CConnTypeChooser*>(gui::Window::GetCapture()); };
    ASSERT_TRUE(PointTo(Connector(pin, 0)));
    zvtest::Xdo("click 3");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return chooser() && chooser()->IsWindowVisible(); }));
    EXPECT_TRUE(window->GetModifier().GetSelection().empty());
    // The pointer onto the Mono cell until the chooser frames it, then a click.
    CConnTypeChooser* open = chooser();
    CPoint cell(-1, -1);
    for (const CConnTypeChooser::Entry& e : open->GetEntries()) {
        if (e.name == CString("Mono")) {
            const gdip::Rect r = CConnTypeChooser::CellRect(e);
            cell = CPoint(r.X + r.Width / 2, r.Y + r.Height / 2);
        }
    }
    ASSERT_NE(cell.x, -1);
    open->ClientToScreen(&cell);
    int tries = 0;
    ASSERT_TRUE(zvtest::RetryUntil(
        [&] { zvtest::Xdo("mousemove " + std::to_string(cell.x + tries++ % 2) + " " + std::to_string(cell.y)); },
        [&] { return !open->GetHotRect().IsEmptyArea(); }));
    zvtest::Xdo("click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return window->GetHistory().GetAppliedCount() == 1; }));
    EXPECT_NE(dynamic_cast<CSchSetConnTypeAction*>(window->GetHistory().GetApplied(0)), nullptr);
    EXPECT_EQ(CSchItemRef(pin).GetConnectorType(0), CT_MONO);
    EXPECT_EQ(chooser(), nullptr);
}

}  // namespace
