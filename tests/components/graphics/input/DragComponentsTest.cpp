// The drag, cursor and key components made by the factory, driven through a hot spot on a
// View chain: the drag state machines with the capture route and the engine's owner, the
// Drag Accumulates' re-basing, limits, "set" inputs and saved values (checked against an
// independent encoder), the shared cursor flag of "Show Cursor" and the key names of
// "Is Key Pressed".
#include <gtest/gtest.h>

#include "components/graphics/input/DragComponents.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "platform/window/Window.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

class DragComponentsTest : public ViewChainFixture {
protected:
    // root -> Mouse Area (a large hot spot) -> the component's Mouse input.
    CInstCustom* BehindHotSpot(int typeId)
    {
        area = MakeId(TypeId::MouseArea);
        root = RootBefore(area, "root");
        AreaInto(area, 1, {0, 0, 100, 100});
        CInstCustom* component = MakeId(typeId);
        Wire(sub, area, 0, component, 0);
        return component;
    }
    CMouseMsg Send(int kind, float x, float y, int callId = 0)
    {
        CMouseMsg msg;
        msg.m_kind = kind;
        msg.m_x = x;
        msg.m_y = y;
        msg.m_panelX = x + 100;
        msg.m_panelY = y + 200;
        msg.m_pRoot = root;
        root->GetOutput(0)->L2R_MouseEvent(callId ? callId : engine.NewCallId(), &msg);
        return msg;
    }
    float Value(CInstCustom* c, int output) { return c->GetOutput(output)->R2L_GetFloat(engine.NewCallId()); }
    bool Flag(CInstCustom* c, int output) { return c->GetOutput(output)->R2L_GetBoolean(engine.NewCallId()); }

    CInstCustom* area = nullptr;
    CChainRoot* root = nullptr;
};

TEST_F(DragComponentsTest, MouseDragFollowsTheCapturedMovesFromPressToRelease)
{
    CInstCustom* drag = BehindHotSpot(TypeId::MouseDrag);
    ASSERT_EQ(drag->GetName(), CString("Mouse Drag"));
    SinkAfter(drag, 0, "x");
    SinkAfter(drag, 2, "dragging");
    EXPECT_EQ(Value(drag, 0), 0.0f);

    // A captured move before any press does not reach it: the route is not set.
    Send(kMouseCapturedMove, 3, 4);
    EXPECT_TRUE(log.empty());

    Send(kMouseLeftDown, 1, 2, 500);
    EXPECT_EQ(log, (Log{"root capture", "dragging 0 500"}));
    EXPECT_TRUE(Flag(drag, 2));
    EXPECT_FALSE(Flag(drag, 0));
    log.clear();
    // Captured moves follow the route wherever the pointer is.
    CMouseMsg moved = Send(kMouseCapturedMove, 300, -7.5f);
    EXPECT_EQ(Value(drag, 0), 300.0f);
    EXPECT_EQ(Value(drag, 1), -7.5f);
    EXPECT_EQ(drag->GetOutput(1)->R2L_GetInt(1), -7);
    EXPECT_EQ(moved.m_bHandled, 0);
    ASSERT_EQ(log.size(), 1u);
    log.clear();
    Send(kMouseCaptureReleased, 300, 0, 501);
    EXPECT_EQ(log, (Log{"root release", "dragging 0 501"}));
    EXPECT_FALSE(Flag(drag, 2));

    // While another component owns the mouse, a press starts nothing.
    log.clear();
    engine.m_pMouseCapture = area;
    Send(kMouseLeftDown, 1, 2);
    EXPECT_TRUE(log.empty());
    engine.m_pMouseCapture = nullptr;
}

TEST_F(DragComponentsTest, MouseDragAReportsAbsolutePositionsOnlyAlongARouteSetForIt)
{
    CInstCustom* absolute = BehindHotSpot(TypeId::MouseDragA);
    ASSERT_EQ(absolute->GetName(), CString("Mouse DragA"));
    CLink* link = absolute->GetInput(0)->GetLink(0);
    Send(kMouseLeftDown, 1, 2);
    EXPECT_TRUE(log.empty()) << "it sets no route of its own";
    Send(kMouseCapturedMove, 5, 6);
    EXPECT_EQ(Value(absolute, 0), 0.0f);
    // Another component's capture request flags the link (as a Mouse Drag sharing it would).
    link->R2L_SetCapture(engine.NewCallId());
    log.clear();
    Send(kMouseCapturedMove, 5, 6);
    EXPECT_EQ(Value(absolute, 0), 105.0f);
    EXPECT_EQ(Value(absolute, 1), 206.0f);
    EXPECT_EQ(absolute->GetOutput(1)->R2L_GetInt(1), 206);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 16), "root invalidate ");
    // The release ends the drag without releasing anything.
    log.clear();
    Send(kMouseCaptureReleased, 5, 6);
    EXPECT_TRUE(log.empty());
    Send(kMouseCapturedMove, 7, 8);
    EXPECT_EQ(Value(absolute, 0), 105.0f);
}

// The X, Y and XY Drag Accumulates on one script of presses and moves, with the pointer
// shown: the value follows the pointer, a scale change re-bases without a jump, the limits
// clamp (reversed ones hold the minimum), and the value leaves a limit as soon as the
// pointer comes back.
TEST_F(DragComponentsTest, DragAccumulateRebasesClampsAndFollowsThePointer)
{
    struct Step {
        const char* name;
        int kind;
        float pointer;  // along the dragged axis
        float scale, low, high;
        float value;
        bool dragging;
    };
    const Step steps[] = {
        {"press", kMouseLeftDown, 4, 0.5f, 0, 10, 2, true},
        {"move", kMouseCapturedMove, 8, 0.5f, 0, 10, 4, true},
        {"scale change in place", kMouseCapturedMove, 8, 1, 0, 10, 4, true},
        {"move at the new rate", kMouseCapturedMove, 10, 1, 0, 10, 6, true},
        {"past max", kMouseCapturedMove, 30, 1, 0, 10, 10, true},
        {"back inside", kMouseCapturedMove, 9, 1, 0, 10, 5, true},
        {"reversed limits", kMouseCapturedMove, 9, 1, 7, 3, 7, true},
        {"release", kMouseCaptureReleased, 9, 1, 0, 10, 7, false},
        {"a move after the release", kMouseCapturedMove, 40, 1, 0, 10, 7, false},
    };
    struct Kind {
        int typeId;
        const char* name;
        bool vertical;
    };
    const Kind kinds[] = {{TypeId::XDragAccumulate, "X Drag Accumulate", false},
                          {TypeId::YDragAccumulate, "Y Drag Accumulate", true}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        log.clear();
        engine.m_pMouseCapture = nullptr;
        CInstCustom* drag = BehindHotSpot(k.typeId);
        ASSERT_EQ(drag->GetName(), CString(k.name));
        auto* low = FloatInto(drag, 1, 0);
        auto* high = FloatInto(drag, 2, 10);
        auto* scale = FloatInto(drag, 3, 0.5f);
        auto* set = FloatInto(drag, 4, 2);
        drag->L2R_TriggerId(50, 4);
        ASSERT_EQ(Value(drag, 0), 2.0f);
        for (int out = 0; out <= 4; ++out)
            SinkAfter(drag, out, ("o" + std::to_string(out)).c_str());
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            low->m_float = s.low;
            high->m_float = s.high;
            scale->m_float = s.scale;
            log.clear();
            const float across = 3 * s.pointer + 1;
            // The other axis moves too and must not count.
            CMouseMsg msg = Send(s.kind, k.vertical ? across : s.pointer, k.vertical ? s.pointer : across, 900);
            EXPECT_EQ(Value(drag, 0), s.value);
            EXPECT_EQ(Flag(drag, 4), s.dragging);
            if (s.kind == kMouseLeftDown) {
                EXPECT_EQ(engine.m_pMouseCapture, drag);
                EXPECT_EQ(log, (Log{"root capture", "o4 0 900"}));
            } else if (s.kind == kMouseCapturedMove && s.dragging) {
                ASSERT_EQ(log.size(), 3u);
                EXPECT_EQ(log[0].substr(0, 5), "o1 0 ");  // before the change
                EXPECT_EQ(log[1].substr(0, 5), "o0 0 ");
                EXPECT_EQ(log[2].substr(0, 5), "o2 0 ");
                EXPECT_EQ(msg.m_bHandled, 1);
            } else if (s.kind == kMouseCaptureReleased) {
                EXPECT_EQ(engine.m_pMouseCapture, nullptr);
                ASSERT_EQ(log.size(), 6u);
                EXPECT_EQ(log[0], "root release");
                const char* order[] = {"o1 0 ", "o0 0 ", "o2 0 ", "o3 0 "};
                for (int n = 0; n < 4; ++n)
                    EXPECT_EQ(log[n + 1].substr(0, 5), order[n]);
                EXPECT_EQ(log[5], "o4 0 900");
            } else {
                EXPECT_TRUE(log.empty());
            }
        }
        (void)set;
    }
}

// A component deleted in the middle of a hidden drag leaves no owner pointing at it and the
// cursor shown.
TEST_F(DragComponentsTest, DeletingADraggingComponentLetsTheMouseGo)
{
    auto counter = [] {
        const int count = gui::ShowCursor(true) - 1;
        gui::ShowCursor(false);
        return count;
    };
    const int base = counter();
    CInstCustom* drag = BehindHotSpot(TypeId::XDragAccumulate);
    auto* hide = FloatInto(drag, 5, 1);
    hide->m_bool = true;
    Send(kMouseLeftDown, 1, 1);
    ASSERT_EQ(engine.m_pMouseCapture, drag);
    EXPECT_EQ(counter(), base - 1);
    CLink* in = drag->GetInput(0)->GetLink(0);
    CLink* hidden = drag->GetInput(5)->GetLink(0);
    for (CLink* link : {in, hidden}) {
        sub->GetSchematic()->RemoveLink(link);
        link->SetStartConnector(nullptr);
        link->SetEndConnector(nullptr);
        delete link;
    }
    sub->GetSchematic()->RemoveComponent(drag);
    delete drag;
    EXPECT_EQ(engine.m_pMouseCapture, nullptr);
    EXPECT_EQ(counter(), base);
}

TEST_F(DragComponentsTest, XYDragAccumulateRunsBothAxesInOnePass)
{
    CInstCustom* drag = BehindHotSpot(TypeId::XYDragAccumulate);
    ASSERT_EQ(drag->GetName(), CString("XY Drag Accumulate"));
    const float inputs[] = {0, 0, 100, 1, 0, -10, 10, 0.25f, 0};  // index 1.. 9 (9: hide)
    for (int k = 1; k <= 8; ++k)
        FloatInto(drag, k, inputs[k]);
    Send(kMouseLeftDown, 10, 20);
    EXPECT_TRUE(Flag(drag, 5));
    Send(kMouseCapturedMove, 15, 24);
    EXPECT_EQ(Value(drag, 0), 5.0f);
    EXPECT_EQ(Value(drag, 1), 1.0f);
    Send(kMouseCapturedMove, 5, 100);
    EXPECT_EQ(Value(drag, 0), 0.0f);
    EXPECT_EQ(Value(drag, 1), 10.0f);
    Send(kMouseCaptureReleased, 5, 100);
    EXPECT_FALSE(Flag(drag, 5));
    EXPECT_EQ(drag->GetOutput(1)->R2L_GetInt(1), 10);
}

// "set" puts a value in, clamped, with the caller's id; a repeated id is dropped (X and Y:
// one id for every input; XY: one per set input).
TEST_F(DragComponentsTest, SetInputsClampAndKeepTheCallersId)
{
    struct Case {
        int typeId;
        int setInput;
        int maxInput;
        std::vector<std::string> fired;  // sinks on the value and Value Changed outputs
    };
    const Case cases[] = {
        {TypeId::XDragAccumulate, 4, 2, {"value 0 77"}},
        {TypeId::YDragAccumulate, 4, 2, {"value 0 77"}},
        {TypeId::XYDragAccumulate, 4, 2, {"value 0 77", "changed 0 77"}},
        {TypeId::XYDragAccumulate, 8, 6, {"value 0 77", "changed 0 77"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.typeId) + " set " + std::to_string(c.setInput));
        log.clear();
        CInstCustom* drag = MakeId(c.typeId);
        const bool xy = c.typeId == TypeId::XYDragAccumulate;
        const int valueOutput = xy && c.setInput == 8 ? 1 : 0;
        FloatInto(drag, c.maxInput - 1, 0);
        FloatInto(drag, c.maxInput, 10);
        auto* set = FloatInto(drag, c.setInput, 25);
        SinkAfter(drag, valueOutput, "value");
        if (xy)
            SinkAfter(drag, 2, "changed");
        drag->L2R_TriggerId(77, short(c.setInput));
        EXPECT_EQ(Value(drag, valueOutput), 10.0f);
        EXPECT_EQ(log, c.fired);
        set->m_float = 3;
        drag->L2R_TriggerId(77, short(c.setInput));
        EXPECT_EQ(Value(drag, valueOutput), 10.0f) << "a repeated id is dropped";
        drag->L2R_TriggerId(78, short(c.setInput));
        EXPECT_EQ(Value(drag, valueOutput), 3.0f);
        // A trigger on another input: X and Y remember its id, XY does not.
        drag->L2R_TriggerId(79, 0);
        set->m_float = 4;
        drag->L2R_TriggerId(79, short(c.setInput));
        EXPECT_EQ(Value(drag, valueOutput), xy ? 4.0f : 3.0f);
    }
}

// The record after the common one is the current value (X, Y) or the current X and Y (XY),
// four-byte floats each.
TEST_F(DragComponentsTest, CurrentValuesRoundTripThroughTheRecord)
{
    const char* encoder = R"(
type_id = int(sys.argv[1])
values = [float(v) for v in sys.argv[2:]]
print((struct.pack('<hBB', type_id, 0, 0) + cstr(b'd') + b''.join(struct.pack('<f', v) for v in values)).hex())
)";
    struct Case {
        int typeId;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {TypeId::XDragAccumulate, {"0.75"}},
        {TypeId::YDragAccumulate, {"-12.5"}},
        {TypeId::XYDragAccumulate, {"3.25", "1e6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        std::vector<std::string> args{std::to_string(c.typeId)};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const std::vector<BYTE> bytes =
            modeltest::FromHex(zvtest::RunPython(std::string(modeltest::PythonArchive()) + encoder, args));
        CInstCustom* back = MakeId(c.typeId);
        const long long left = modeltest::Load(bytes, [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            back->LoadBin(ar, 80);
        });
        EXPECT_EQ(left, 0);
        for (size_t k = 0; k < c.values.size(); ++k)
            EXPECT_EQ(Value(back, int(k)), std::stof(c.values[k]));
        back->SetCaption("d");
        const std::vector<BYTE> written = modeltest::Store([&](CArchive& ar) { back->SaveBin(ar); });
        EXPECT_EQ(zvtest::Hex(written), zvtest::Hex(bytes));
    }
}

// The process-wide shown flag: hiding twice hides once, showing shows once, and losing the
// input's last link shows a hidden cursor again. Cursor positions need a display (the
// window tests drive them under Xvfb).
TEST_F(DragComponentsTest, ShowCursorCountsTheDisplayCounterOnce)
{
    auto counter = [] {
        const int count = gui::ShowCursor(true) - 1;
        gui::ShowCursor(false);
        return count;
    };
    const int base = counter();
    auto* show = MakeId(TypeId::ShowCursor);
    ASSERT_EQ(show->GetName(), CString("Show Cursor"));
    EXPECT_TRUE(CInstShowCursor::CursorShown());
    auto* source = FloatInto(show, 0, 0);
    CLink* link = show->GetInput(0)->GetLink(0);
    source->m_bool = false;
    source->m_float = 0;
    show->L2R_TriggerId(1, 0);
    show->L2R_TriggerId(1, 0);  // call ids are not compared
    EXPECT_EQ(counter(), base - 1);
    EXPECT_FALSE(CInstShowCursor::CursorShown());
    // A second component shares the flag: it does not hide again.
    auto* other = MakeId(TypeId::ShowCursor);
    EXPECT_TRUE(CInstShowCursor::CursorShown()) << "a new one sets the flag to shown";
    show->L2R_TriggerId(2, 1);  // input 1 does nothing
    EXPECT_EQ(counter(), base - 1);
    (void)other;
    show->L2R_TriggerId(3, 0);
    EXPECT_EQ(counter(), base - 2) << "the flag said shown, so this one hid";
    source->m_bool = true;
    source->m_float = 1;  // the Float pin answers Booleans from its value
    show->L2R_TriggerId(4, 0);
    EXPECT_EQ(counter(), base - 1);
    show->L2R_TriggerId(5, 0);
    EXPECT_EQ(counter(), base - 1);
    source->m_bool = false;
    source->m_float = 0;
    show->L2R_TriggerId(6, 0);
    EXPECT_EQ(counter(), base - 2);
    // Unlinking shows it again.
    sub->GetSchematic()->RemoveLink(link);
    link->SetStartConnector(nullptr);
    link->SetEndConnector(nullptr);
    delete link;
    show->GetInput(0)->NotifyLinksChanged();
    EXPECT_EQ(counter(), base - 1);
    EXPECT_TRUE(CInstShowCursor::CursorShown());
    // Put the counter back where the test found it.
    while (counter() < base)
        gui::ShowCursor(true);
}

TEST_F(DragComponentsTest, IsKeyPressedNamesItsKey)
{
    struct Case {
        const char* text;
        int key;  // 0 or less: none
    };
    const Case cases[] = {
        {"65", 65},       {"a", 65},         {"A", 65},          {"z", 'Z'},        {"0", -208},
        {"1x", 1},        {"left ctrl", 17}, {"Control", 17},    {"right shift", 16}, {"alt gr", 18},
        {"", 0},          {"-5", -5},        {"!", '1'},         {"?", 0xBF},       {";", 0xBA - 256},
        {"\x80", -257},   {"SHIFTALT", 16},  {"ctrlaltshift", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CInstIsKeyPressed::KeyCodeOf(c.text), c.key);
    }
    auto* pressed = MakeId(TypeId::IsKeyPressed);
    ASSERT_EQ(pressed->GetName(), CString("Is Key Pressed"));
    auto* source = FloatInto(pressed, 0, 0);
    source->m_string = "a";
    SinkAfter(pressed, 0, "p");
    pressed->L2R_TriggerId(33, 0);
    EXPECT_EQ(log, Log{"p 0 33"});
    // No key is held in this program.
    EXPECT_FALSE(pressed->GetOutput(0)->R2L_GetBoolean(34));
}

}  // namespace
}  // namespace graphicstest
