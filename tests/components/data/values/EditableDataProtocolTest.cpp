// The value protocol of the editable data components: conversions of typed text (Int, Boolean,
// Float against Python's "%g" with a three-digit exponent), triggers passed on with the
// caller's id, lazy pulls only during a fan-out, the Properties panel's changes and mirrors,
// the Boolean click with its undo record, and the Int and Float drag steps against a numpy
// float32 model.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/resources/ProgramResources.h"
#include "model/panels/PropertiesHelper.h"
#include "gui_base/MouseMsg.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

class EditableDataProtocolTest : public DataFixture {};

// Typed text converts without being rewritten; only the exact "True" is true.
TEST_F(EditableDataProtocolTest, TypedTextConverts)
{
    struct Case {
        int typeId;
        const char* typed;
        double value;
    };
    const Case cases[] = {
        {TypeId::Int, "  -42xyz", -42}, {TypeId::Int, "abc", 0},      {TypeId::Int, "+17", 17},
        {TypeId::Int, "12abc", 12},     {TypeId::Int, "", 0},         {TypeId::Float, " 2.5e1x", 25},
        {TypeId::Float, "-.5", -0.5},   {TypeId::Float, "abc", 0},    {TypeId::Float, "1e", 1},
        {TypeId::Boolean, "true", 0},   {TypeId::Boolean, "TRUE", 0}, {TypeId::Boolean, "True", 1},
        {TypeId::Boolean, "True ", 0},  {TypeId::Boolean, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " '" << c.typed << "'");
        CInstEditBase* e = Make(c.typeId);
        CRecorder* sink = Sink(e);
        Type(e, c.typed);
        EXPECT_EQ(e->GetValueText(), c.typed);  // left as typed
        ASSERT_EQ(sink->m_ids.size(), 1u);      // sent at once
        const int id = NewRequestId();
        if (auto* f = dynamic_cast<CInstFloat*>(e)) {
            EXPECT_FLOAT_EQ(f->R2L_GetFloat(id, 0), float(c.value));
        } else if (auto* i = dynamic_cast<CInstInt*>(e)) {
            EXPECT_EQ(i->R2L_GetInt(id, 0), int(c.value));
        } else if (auto* b = dynamic_cast<CInstBoolean*>(e)) {
            EXPECT_EQ(b->R2L_GetBoolean(id, 0), c.value != 0);
        }
    }
}

// "%g" with six significant digits and a three-digit exponent, in the "C" locale; the oracle is
// Python's "%g" of the same float32 value with its exponent widened.
TEST_F(EditableDataProtocolTest, FloatTextIsPercentGWithThreeDigitExponents)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    const float values[] = {0.1f, 2.5e7f, 1e-5f, 0.0f, -1.5f, 123456789.0f, 1234567.0f, 100000.0f, 0.0001f,
                            -3.4e38f, 1.17549435e-38f, 999999.5f, 33.333333f};
    std::ostringstream list;
    for (float v : values)
        list << std::hexfloat << double(v) << ",";
    const std::string out = zvtest::RunPython(
        "import numpy as np, re\n"
        "for s in '" + list.str() + "'.split(',')[:-1]:\n"
        "    v = float(np.float32(float.fromhex(s)))\n"
        "    t = '%g' % v\n"
        "    t = re.sub(r'e([+-])(\\d\\d)$', lambda m: 'e' + m.group(1) + '0' + m.group(2), t)\n"
        "    print(t)\n");
    std::istringstream lines(out);
    CInstFloat* f = Make<CInstFloat>(TypeId::Float);
    CRecorder* source = Source(f);
    for (float v : values) {
        std::string expected;
        std::getline(lines, expected);
        SCOPED_TRACE(expected);
        source->m_floatAnswer = v;
        f->L2R_TriggerId(NewRequestId(), 0);
        EXPECT_EQ(std::string(f->GetValueText()), expected);
    }
}

// A trigger is read from the input with the caller's id, passed on with that id (a repeat
// too), and mirrored on the panel with it.
TEST_F(EditableDataProtocolTest, TriggersPassOnWithTheCallersId)
{
    for (int typeId : {TypeId::Float, TypeId::Int, TypeId::String, TypeId::Boolean}) {
        SCOPED_TRACE(typeId);
        CInstEditBase* e = Make(typeId);
        CRecorder* source = Source(e);
        CRecorder* sink = Sink(e);
        source->m_floatAnswer = 7.75f;
        source->m_stringAnswer = "seven";
        source->m_boolAnswer = true;
        e->L2R_TriggerId(500, 0);
        e->L2R_TriggerId(500, 0);
        e->L2R_TriggerId(501, 0);
        EXPECT_EQ(sink->m_ids, (std::vector<int>{500, 500, 501}));
        EXPECT_EQ(e->GetLastTriggerId(), 501);
        const char* text = typeId == TypeId::Float    ? "7.75"
                           : typeId == TypeId::Int    ? "7"
                           : typeId == TypeId::String ? "seven"
                                                      : "True";
        EXPECT_EQ(e->GetValueText(), text);
    }
}

// Requests: the stored value for the last trigger's id and outside a fan-out; during a fan-out
// a linked input is pulled once per id; an unlinked one never.
TEST_F(EditableDataProtocolTest, RequestsPullOnlyDuringAFanOut)
{
    CInstFloat* f = Make<CInstFloat>(TypeId::Float);
    CRecorder* source = Source(f);
    source->m_floatAnswer = 1.0f;
    f->L2R_TriggerId(10, 0);
    ASSERT_EQ(source->m_floatRequests, 1);
    source->m_floatAnswer = 2.0f;

    struct Step {
        const char* what;
        int id;
        int fanOut;
        int pulls;      // total requests the source has seen afterwards
        float answer;
    };
    const Step steps[] = {
        {"last trigger id, in a fan-out", 10, 1, 1, 1.0f},
        {"new id outside a fan-out", 11, 0, 1, 1.0f},
        {"new id in a fan-out", 12, 1, 2, 2.0f},
        {"the same id again", 12, 1, 2, 2.0f},
        {"another new id", 13, 1, 3, 2.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        engine.m_fanOutDepth = s.fanOut;
        EXPECT_EQ(f->R2L_GetFloat(s.id, 0), s.answer);
        EXPECT_EQ(source->m_floatRequests, s.pulls);
    }
    EXPECT_EQ(f->GetValueText(), "2");

    // Without a link the stored value answers, also in a fan-out.
    CInstInt* i = Make<CInstInt>(TypeId::Int);
    Type(i, "9");
    engine.m_fanOutDepth = 1;
    EXPECT_EQ(i->R2L_GetInt(77, 0), 9);
    engine.m_fanOutDepth = 0;
}

// A panel attached by hand (a Float In pin feeding a recorder): an edit writes the panel with
// one new id and sends with another; a panel change with the last trigger id is ignored, a
// new one taken and sent with its id but not written back.
TEST_F(EditableDataProtocolTest, PanelChangesAndMirrors)
{
    CInstFloat* f = Make<CInstFloat>(TypeId::Float);
    CRecorder* sink = Sink(f);
    auto* panel = new CInstModule(&engine, nullptr, nullptr, 0, 0);
    CInstCustom* pin = panel->CreateInst(&engine, panel, TypeId::FloatInPin, 0, 0);
    panel->GetSchematic()->AddComponent(pin);
    auto* inside = new CRecorder(&engine, panel, anySymbol.get(), 5, 5);
    panel->GetSchematic()->AddComponent(inside);
    CLink* link = new CLink(panel);
    link->SetStartConnector(pin->GetOutput(0));
    link->SetEndConnector(inside->GetInput(0));
    panel->GetSchematic()->AddLink(link);

    f->ToggleFlag();  // no resource 184 here: a helper without a panel
    ASSERT_NE(f->GetProperties(), nullptr);
    ASSERT_EQ(f->GetProperties()->GetPanel(), nullptr);
    f->GetProperties()->AttachPanel(panel);
    inside->m_ids.clear();

    Type(f, "3.5");
    ASSERT_EQ(inside->m_ids.size(), 1u);
    ASSERT_EQ(sink->m_ids.size(), 1u);
    EXPECT_NE(inside->m_ids[0], sink->m_ids[0]);
    EXPECT_EQ(f->GetLastTriggerId(), sink->m_ids[0]);

    // The panel reports a change with the last trigger id: ignored.
    f->OnPropertiesChanged(f->GetLastTriggerId(), 0);
    EXPECT_EQ(sink->m_ids.size(), 1u);
    // A new id: the panel's value (its output pin is missing here, so 0) is taken and sent.
    inside->m_ids.clear();
    f->OnPropertiesChanged(900, 0);
    EXPECT_EQ(sink->m_ids, (std::vector<int>{sink->m_ids[0], 900}));
    EXPECT_EQ(f->GetValueText(), "0");
    EXPECT_TRUE(inside->m_ids.empty());

    // A trigger mirrors with its own id; with the flag off nothing is mirrored.
    f->L2R_TriggerId(901, 0);
    EXPECT_EQ(inside->m_ids, (std::vector<int>{901}));
    f->ToggleFlag();
    EXPECT_FALSE(f->GetFlag());
    EXPECT_NE(f->GetProperties(), nullptr);
    f->L2R_TriggerId(902, 0);
    EXPECT_EQ(inside->m_ids, (std::vector<int>{901}));

    // The keep byte holds the panel; without it the panel goes.
    f->GetProperties()->SetKeep(1);
    f->DeletePropertiesPanel();
    EXPECT_EQ(f->GetProperties()->GetPanel(), panel);
    f->GetProperties()->SetKeep(0);
    f->DeletePropertiesPanel();
    EXPECT_EQ(f->GetProperties()->GetPanel(), nullptr);
}

// The prefab panels come from "MODULE" resources 184 ("Boolean": 187).
TEST_F(EditableDataProtocolTest, PanelsComeFromTheirResources)
{
    // An empty Module record of version 61 named "P".
    static const BYTE kPanel[] = {
        33, 0, 0, 0, 61, 0,                         // header
        1, 0,                                       // type id
        0, 0, 0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0,      // zoom 8, origin 0, 0
        1, 'P',                                     // caption
        0, 0,                                       // x, y
        0, 0,                                       // no components, no links
        6, 0, 0, 0, 3, 0, 0, 0,                     // width, height
        1, 7, 0,                                    // link id 7
        0, 0,                                       // panel mode, GUI auto-link
    };
    struct Case {
        int typeId;
        int resource;
    };
    for (const Case& c : {Case{TypeId::Float, 184}, Case{TypeId::Boolean, 187}, Case{TypeId::StringVar, 184}}) {
        SCOPED_TRACE(c.typeId);
        AddProgramResource({"MODULE", c.resource, kPanel, UINT(sizeof(kPanel))});
        CInstEditBase* e = Make(c.typeId);
        e->ToggleFlag();
        EXPECT_TRUE(e->GetFlag());
        ASSERT_NE(e->GetProperties(), nullptr);
        ASSERT_NE(e->GetProperties()->GetPanel(), nullptr);
        EXPECT_EQ(e->GetProperties()->GetPanel()->GetCaption(), "P");
        e->DeletePropertiesPanel();
        EXPECT_EQ(e->GetProperties()->GetPanel(), nullptr);
        e->CreatePropertiesPanel();
        EXPECT_NE(e->GetProperties()->GetPanel(), nullptr);
        RemoveProgramResource("MODULE", c.resource);
    }
}

// The Boolean flips on a left press, sends with a new id and tells the window (id 100, both
// flags 0) for undo; the undo's text comes back through SetTextFromArray.
TEST_F(EditableDataProtocolTest, BooleanFlipsOnAClick)
{
    CWindowProbe window;
    engine.m_pSchematicWnd = &window;
    CInstBoolean* b = Make<CInstBoolean>(TypeId::Boolean);
    CRecorder* sink = Sink(b);
    int pixel[2] = {40, 30};
    CMouseMsg down(nullptr, pixel, 8.0f, kMouseLeftDown);
    b->OnMouse(&down);
    EXPECT_TRUE(b->GetValue());
    EXPECT_EQ(b->GetValueText(), "True");
    ASSERT_EQ(sink->m_ids.size(), 1u);
    EXPECT_EQ(b->GetLastTriggerId(), sink->m_ids[0]);
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0].id, 100u);
    EXPECT_EQ(window.seen[0].inst, b);
    EXPECT_EQ(window.seen[0].oldText, "False");
    EXPECT_EQ(window.seen[0].newText, "True");
    EXPECT_EQ(window.seen[0].tab, 0);
    EXPECT_EQ(window.seen[0].click, 0);
    EXPECT_EQ(b->GetEditBox(), nullptr);

    // Other kinds do nothing; a second press flips back with another id.
    CMouseMsg up(nullptr, pixel, 8.0f, kMouseLeftUp);
    b->OnMouse(&up);
    EXPECT_TRUE(b->GetValue());
    b->OnMouse(&down);
    EXPECT_FALSE(b->GetValue());
    ASSERT_EQ(sink->m_ids.size(), 2u);
    EXPECT_NE(sink->m_ids[0], sink->m_ids[1]);

    // Undo gives the old text back.
    Type(b, "True");
    EXPECT_TRUE(b->GetValue());
    EXPECT_EQ(sink->m_ids.size(), 3u);
    EXPECT_EQ(window.seen.size(), 2u);
    engine.m_pSchematicWnd = nullptr;
}

// ----- drag -----

namespace {

// One drag: the pointer's moves in grid squares from the start, Ctrl and Shift per move.
struct Move {
    float dx, dy;
    bool ctrl, shift;
};

struct Drag {
    const char* what;
    bool isInt;
    float start;
    float zoom;
    std::vector<Move> moves;
};

// The value after each move of each drag, computed by numpy in float32 from the formulas.
const char* kDragModel = R"(
import numpy as np, sys, json
f32 = np.float32
def trunc(x):
    return int(np.trunc(x))
def cdiv4(n):
    return n // 4 if n >= 0 else -((-n) // 4)
def step_int(dx, dy, ctrl):
    if abs(dy) <= 1: return f32(0)
    if dx <= 0: return f32(1)
    s = f32(10) ** f32(cdiv4(trunc(dx))) if ctrl else f32(10) ** (dx / f32(4))
    return min(f32(s), f32(100000))
def step_float(dx, dy, ctrl):
    if abs(dy) <= 1: return f32(0)
    if ctrl:
        if dx > 0: return min(f32(10) ** f32(cdiv4(trunc(dx))), f32(100000))
        if dx == 0: return f32(1)
        return f32(1) / min(f32(10) ** f32(-cdiv4(trunc(dx))), f32(1000000))
    if dx > 0: return dx
    if dx == 0: return f32(0)
    return f32(1) / f32(10) ** (abs(dx) * f32(0.1))
for line in sys.stdin:
    d = json.loads(line)
    z = f32(d['zoom'])
    step = f32(0)
    out = []
    for (mx, my, ctrl, shift) in d['moves']:
        x0, y0 = f32(d['x0']), f32(d['y0'])
        dx = ((x0 + f32(mx)) - x0) * z * f32(0.125)
        dy = ((y0 + f32(my)) - y0) * z * f32(0.125)
        s = (step_int if d['int'] else step_float)(dx, dy, ctrl)
        if shift: s = step
        step = f32(s)
        if d['int']:
            v = int(d['start']) - trunc(step * f32(trunc(dy)) - f32(0.5))
        else:
            v = f32(d['start']) - step * f32(trunc(dy))
        out.append(repr(float(v)))
    print(' '.join(out))
)";

}  // namespace

TEST_F(EditableDataProtocolTest, DragStepsFollowTheFloat32Model)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "no numpy";
    // Distances in grid squares; at zoom 8 one square is one unit of 8 pixels.
    const std::vector<Drag> drags = {
        {"int: |dy| <= 1 keeps the value", true, 5, 8, {{0, 1, false, false}, {3, -1, false, false}, {-2, 0.5f, false, false}}},
        {"int: down 2 lowers by 1, up 2 raises by 2", true, 5, 8, {{0, 2, false, false}, {0, -2, false, false}, {-3, 2, false, false}}},
        {"int: right makes the step larger", true, 100, 8, {{4, 3, false, false}, {7, -5, false, false}, {30, 2, false, false}}},
        {"int: Ctrl gives whole powers", true, 0, 8, {{4, 2, true, false}, {7.9f, -3, true, false}, {13, 4, true, false}, {40, 2, true, false}}},
        {"int: Shift keeps the previous step", true, 0, 8, {{8, 2, false, false}, {0, 5, false, true}, {1, -7, false, true}}},
        {"int: Shift from the start never moves", true, 3, 8, {{8, 4, false, true}, {20, -9, true, true}}},
        {"int: zoom 4 halves the distances", true, 0, 4, {{8, 4, false, false}, {2, -6, false, false}}},
        {"float: no Ctrl, dx 0 keeps the value", false, 1.5f, 8, {{0, 4, false, false}, {0, -9, false, false}}},
        {"float: dx > 0 is the step", false, 1.5f, 8, {{2.5f, 3, false, false}, {9, -4, false, false}}},
        {"float: dx < 0 makes small steps", false, 0.25f, 8, {{-3, 2, false, false}, {-17, -6, false, false}, {-0.3f, 9, false, false}}},
        {"float: Ctrl", false, 10, 8, {{5, 2, true, false}, {0, 3, true, false}, {-4, 2, true, false}, {-33, -5, true, false}, {-3, 2, true, false}}},
        {"float: Shift", false, 0, 8, {{3, 2, false, false}, {-8, 6, false, true}}},
        {"float: Shift from the start", false, 2, 8, {{3, 2, false, true}}},
    };
    std::string input;
    for (const Drag& d : drags) {
        std::ostringstream line;
        line << std::setprecision(9) << "{\"x0\": 3, \"y0\": 4, \"int\": " << (d.isInt ? "true" : "false") << ", \"start\": " << d.start << ", \"zoom\": " << d.zoom
             << ", \"moves\": [";
        for (size_t k = 0; k < d.moves.size(); ++k) {
            const Move& m = d.moves[k];
            line << (k ? ", " : "") << "[" << m.dx << ", " << m.dy << ", " << (m.ctrl ? "true" : "false") << ", "
                 << (m.shift ? "true" : "false") << "]";
        }
        line << "]}\n";
        input += line.str();
    }
    zvtest::TempDir folder;
    const std::string path = folder.File("drags.jsonl");
    zvtest::WriteAll(path, std::vector<BYTE>(input.begin(), input.end()));
    int code = -1;
    std::istringstream model(zvtest::RunCommand(
        std::string(ZV_PYTHON) + " -c " + zvtest::ShellQuote(kDragModel) + " < " + zvtest::ShellQuote(path), &code));
    ASSERT_EQ(code, 0);

    for (const Drag& d : drags) {
        SCOPED_TRACE(d.what);
        std::string line;
        std::getline(model, line);
        std::istringstream expected(line);
        module->SetZoom(d.zoom);
        CInstDragEdit* e = Make<CInstDragEdit>(d.isInt ? TypeId::Int : TypeId::Float);
        CRecorder* sink = Sink(e);
        Type(e, FormatString("%.9g", double(d.start)));
        sink->m_ids.clear();
        const float x0 = 3.0f, y0 = 4.0f;
        e->BeginDrag(x0, y0);
        EXPECT_EQ(e->GetDragStep(), 0.0f);
        for (const Move& m : d.moves) {
            double want = 0;
            expected >> want;
            SCOPED_TRACE(testing::Message() << "move " << m.dx << "," << m.dy);
            e->DragStep(x0 + m.dx, y0 + m.dy, m.ctrl, m.shift);
            if (auto* i = dynamic_cast<CInstInt*>(e)) {
                EXPECT_EQ(i->GetValue(), int(want));
                EXPECT_EQ(i->GetValueText(), FormatString("%d", int(want)));
            } else {
                EXPECT_EQ(static_cast<CInstFloat*>(e)->GetValue(), float(want));
            }
        }
        // One new id per move.
        ASSERT_EQ(sink->m_ids.size(), d.moves.size());
        for (size_t k = 1; k < sink->m_ids.size(); ++k)
            EXPECT_GT(sink->m_ids[k], sink->m_ids[k - 1]);
    }
}

// The mouse: a press on the handle (the field's last square, in unscrolled pixels) starts a
// drag unless another component owns the engine's capture; captured moves step; the release
// steps once more and ends the drag. A press elsewhere in the field starts none.
TEST_F(EditableDataProtocolTest, TheHandleStartsADrag)
{
    CWindowProbe window;
    engine.m_pSchematicWnd = &window;
    module->SetZoom(8.0f);
    CInstInt* i = Make<CInstInt>(TypeId::Int, 2, 3);
    CRecorder* sink = Sink(i);
    Type(i, "10");
    sink->m_ids.clear();
    // Field x 3..13 squares, handle 12..13: pixels right = trunc(24 + 80 + 0.5 - 1) = 103,
    // left = 103 - 8 = 95, top = trunc(24 + 1.5) = 25, bottom = trunc(24 + 16 - 0.5) = 39.
    struct Hit {
        int px, py, answer;
    };
    for (const Hit& h : {Hit{95, 25, 0}, Hit{102, 38, 0}, Hit{94, 30, 1}, Hit{103, 30, 1}, Hit{100, 39, 1},
                         Hit{100, 24, 1}, Hit{40, 30, 1}}) {
        SCOPED_TRACE(testing::Message() << h.px << "," << h.py);
        EXPECT_EQ(i->HitDragHandle(h.px, h.py), h.answer);
    }

    auto send = [&](float gx, float gy, int kind) {
        int pixel[2] = {int(gx * 8), int(gy * 8)};
        CMouseMsg msg(nullptr, pixel, 8.0f, kind);
        msg.m_x = gx;
        msg.m_y = gy;
        i->OnMouse(&msg);
    };
    // Another component holds the capture: no drag.
    CRecorder other(&engine, module, anySymbol.get(), 0, 0);
    engine.m_pMouseCapture = &other;
    send(12.5f, 4.0f, kMouseLeftDown);
    EXPECT_FALSE(i->IsDragging());
    engine.m_pMouseCapture = nullptr;

    send(12.5f, 4.0f, kMouseLeftDown);
    ASSERT_TRUE(i->IsDragging());
    EXPECT_EQ(window.captures, 1);
    EXPECT_EQ(i->GetEditBox(), nullptr);
    send(12.5f, 6.0f, kMouseCapturedMove);   // down 2 units: 10 - 1
    EXPECT_EQ(i->GetValue(), 9);
    send(12.5f, 2.0f, kMouseCapturedMove);   // up 2 units: 10 + 2
    EXPECT_EQ(i->GetValue(), 12);
    send(12.5f, 6.0f, kMouseMove);           // not captured: ignored
    EXPECT_EQ(i->GetValue(), 12);
    send(12.5f, 7.0f, kMouseCaptureReleased);  // last step: down 3 units
    EXPECT_FALSE(i->IsDragging());
    EXPECT_EQ(i->GetValue(), 8);
    EXPECT_EQ(sink->m_ids.size(), 3u);
    EXPECT_TRUE(window.seen.empty());  // a drag makes no undo record
    send(12.5f, 9.0f, kMouseCapturedMove);
    EXPECT_EQ(i->GetValue(), 8);
    engine.m_pSchematicWnd = nullptr;
}
