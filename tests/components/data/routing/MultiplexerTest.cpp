// The Multiplexer through real links: which output the index selects, what each family of
// routed operations answers at selected and unselected outputs, which triggers pass and when
// the route is redrawn, how the output list grows, shrinks and brings back the very connectors
// undo re-attaches to, how it adopts a type, and its record against Python's struct encoder.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <tuple>

#include "platform/Exceptions.h"
#include "platform/Threads.h"
#include "tests/components/data/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace routingtest;

namespace {

using MultiplexerTest = RoutingFixture;

// The Show overloads turn answers of different types into text, so that one table can compare them
// all with ==.
std::string Show(float v) { return std::to_string(v); }
std::string Show(int v) { return std::to_string(v); }
// Without this overload a bool would be promoted to int and print as 0 or 1.
std::string Show(bool v) { return v ? "true" : "false"; }
// The quotes keep an empty string visible in a failure message.
std::string Show(const CString& v) { return "'" + v.str() + "'"; }
// Null gets a fixed word because the text a stream prints for a null pointer depends on the
// library. Other pointers print their address, which is enough to tell an answer from none.
std::string Show(const void* p)
{
    if (!p)
        return "null";
    std::ostringstream s;
    s << p;
    return s.str();
}
// Takes pointers to any object type. The argument is cast to const void* first, and for that type
// the plain overload wins over the template, so this does not call itself.
template <class T>
std::string Show(T* p)
{
    return Show(static_cast<const void*>(p));
}

// One kind of value request: ask sends it with the given call id to output k and returns the
// answer as text, and neutral is the text expected from an output that is not selected.
struct RequestCase {
    const char* name;
    std::function<std::string(CInstMultiplexer*, int callId, short k)> ask;
    std::string neutral;
};

}  // namespace

// Covers the index before any read, without a link, and over a range of values. A fresh
// Multiplexer holds -2, which no read gives, so the first read always counts as a change.
TEST_F(MultiplexerTest, IndexIsClampedAndTruncated)
{
    CInstMultiplexer* fresh = Mux();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetOutputCount(), 1);
    EXPECT_EQ(fresh->GetSelectedIndex(), -2);
    EXPECT_EQ(fresh->ReadIndex(NewRequestId()), 0);  // the spare alone
    EXPECT_EQ(fresh->GetName(), "Multiplexer");
    EXPECT_EQ(fresh->GetDescription().Left(37), "Connects the input to a selected outp");

    CInstMultiplexer* mux = Mux(40, 10);
    // Three linked outputs and the spare make four, but the highest index that can be selected is
    // 2: the spare is chosen only when it is the sole output.
    RouteTo(mux, 3);
    ASSERT_EQ(mux->GetOutputCount(), 4);
    EXPECT_EQ(mux->ReadIndex(NewRequestId()), 0);  // the index input has no links
    CRecorder* index = IndexSource(mux, 0);
    const struct {
        float value;
        // With three routed outputs, 5 and 3 are clamped to 2 and -3 to 0. Fractions are cut, not
        // rounded: 2.9 gives 2 and 1.99 gives 1, while -0.5 becomes 0.
        int selected;
    } cases[] = {{5, 2}, {-3, 0}, {2.9f, 2}, {1, 1}, {1.99f, 1}, {-0.5f, 0}, {3, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        index->m_floatAnswer = c.value;
        EXPECT_EQ(mux->ReadIndex(NewRequestId()), c.selected);
        EXPECT_EQ(mux->GetSelectedIndex(), c.selected);
    }
}

// Runs every kind of value request against three outputs with index 1 selected: output 0 is linked
// but not selected, output 1 is selected and output 2 is the spare. The source counts the requests
// that reach it, which tells a blocked request from one that was passed on and answered with a
// neutral value.
TEST_F(MultiplexerTest, ValueRequestsReachTheDataOnlyThroughTheSelectedOutput)
{
    CInstMultiplexer* mux = Mux();
    CAnswerAll* source = AnswerAll();
    Wire(source, 0, mux, 1);
    RouteTo(mux, 2);
    ASSERT_EQ(mux->GetOutputCount(), 3);
    IndexSource(mux, 1);
    // Shared by the window area case, which captures them by reference and so must run while this
    // test's frame is alive.
    float x = 0, y = 0, w = 0, h = 0;
    const RequestCase cases[] = {
        {"Float", [](auto* m, int id, short k) { return Show(m->R2L_GetFloat(id, k)); }, Show(0.0f)},
        {"Int", [](auto* m, int id, short k) { return Show(m->R2L_GetInt(id, k)); }, Show(0)},
        {"Boolean", [](auto* m, int id, short k) { return Show(m->R2L_GetBoolean(id, k)); }, Show(false)},
        {"String", [](auto* m, int id, short k) { return Show(m->R2L_GetString(id, k, nullptr)); }, Show(CString())},
        {"FloatArray", [](auto* m, int id, short k) { return Show(m->R2L_GetFloatArray(id, k)); }, "null"},
        {"Area", [](auto* m, int id, short k) { return Show(m->R2L_GetArea(id, k)); }, "null"},
        {"Color", [](auto* m, int id, short k) { return Show(m->R2L_GetColor(id, k)); }, "null"},
        {"Pen", [](auto* m, int id, short k) { return Show(m->R2L_GetPen(id, 8.0f, k)); }, "null"},
        {"PointArray", [](auto* m, int id, short k) { return Show(m->R2L_GetPointArray(id, k)); }, "null"},
        {"Font", [](auto* m, int id, short k) { return Show(m->R2L_GetFont(id, 8.0f, k)); }, "null"},
        {"ZVBitmap", [](auto* m, int id, short k) { return Show(m->R2L_GetZVBitmap(id, k)); }, "null"},
        {"StringFormat", [](auto* m, int id, short k) { return Show(m->R2L_GetStringFormat(id, k)); }, "null"},
        {"Graph", [](auto* m, int id, short k) { return Show(m->R2L_GetGraph(id, k)); }, "null"},
        {"BitmapArray", [](auto* m, int id, short k) { return Show(m->R2L_GetBitmapArray(id, k)); }, "null"},
        {"Bitmap", [](auto* m, int id, short k) { return Show(m->R2L_GetBitmap(id, k)); }, "null"},
        {"StringArray", [](auto* m, int id, short k) { return Show(m->R2L_GetStringArray(id, k)); }, "null"},
        {"IntArray", [](auto* m, int id, short k) { return Show(m->R2L_GetIntArray(id, k)); }, "null"},
        {"Mem", [](auto* m, int id, short k) { return Show(m->R2L_GetMem(id, k)); }, "null"},
        {"MemArray", [](auto* m, int id, short k) { return Show(m->R2L_GetMemArray(id, k)); }, "null"},
        {"ColourMatrix", [](auto* m, int id, short k) { return Show(m->R2L_GetColourMatrix(id, k)); }, "null"},
        {"ViewArea", [](auto* m, int id, short k) { return Show(m->R2L_GetViewArea(id, k)); }, "null"},
        {"WndArea",
         [&](auto* m, int id, short k) {
             // Cleared before each call, since a refused request may leave x untouched and an
             // earlier answer would then show up as this one's.
             x = 0;
             const bool answered = m->R2L_GetWndArea(id, &x, &y, &w, &h, k);
             return Show(answered) + " " + Show(x);
         },
         "false " + Show(0.0f)},
        {"BusFloat", [](auto* m, int id, short k) { return Show(m->R2L_BusGetFloat("e", id, k)); }, Show(0.0f)},
        {"BusInt", [](auto* m, int id, short k) { return Show(m->R2L_BusGetInt("e", id, k)); }, Show(0)},
        {"BusString", [](auto* m, int id, short k) { return Show(m->R2L_BusGetString("e", id, k)); }, Show(CString())},
        {"BusArea", [](auto* m, int id, short k) { return Show(m->R2L_BusGetArea("e", id, k)); }, "null"},
        {"BusColor", [](auto* m, int id, short k) { return Show(m->R2L_BusGetColor("e", id, k)); }, "null"},
        {"BusPen", [](auto* m, int id, short k) { return Show(m->R2L_BusGetPen("e", id, 8.0f, k)); }, "null"},
        {"BusFloatArray", [](auto* m, int id, short k) { return Show(m->R2L_BusGetFloatArray("e", id, k)); }, "null"},
        {"BusStringArray", [](auto* m, int id, short k) { return Show(m->R2L_BusGetStringArray("e", id, k)); },
         "null"},
        {"BusColourMatrix", [](auto* m, int id, short k) { return Show(m->R2L_BusGetColourMatrix("e", id, k)); },
         "null"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs must give the neutral answer and also leave the source's count alone.
        for (short k : {0, 2}) {  // output 2 is the spare
            const int before = source->m_requests;
            EXPECT_EQ(c.ask(mux, NewRequestId(), k), c.neutral) << "output " << k;
            EXPECT_EQ(source->m_requests, before) << "output " << k;
        }
        // The count must rise by exactly one: a second request under the same call would be as
        // wrong as none. The answer itself need only differ from the neutral text, so the source
        // has to answer each kind with something other than zero, empty or null.
        const int before = source->m_requests;
        const std::string answer = c.ask(mux, NewRequestId(), 1);
        EXPECT_NE(answer, c.neutral);
        EXPECT_EQ(source->m_requests, before + 1);
    }
    // The table only shows that strings differ from the empty one; these two check the text
    // itself, and that the bus element's name arrives with the request.
    EXPECT_EQ(mux->R2L_GetString(NewRequestId(), 1, nullptr), "text");
    EXPECT_EQ(mux->R2L_BusGetString("e", NewRequestId(), 1), "bus e");
}

// Separates operations that follow the selection from those that pass at any output. Releasing the
// mouse capture is of the second kind, so a capture taken before a change of selection can still
// be given back through the old output. The bus code build passes everywhere too.
TEST_F(MultiplexerTest, RequestsWithoutAnswerAndTheBusCodeBuild)
{
    CInstMultiplexer* mux = Mux();
    CAnswerAll* source = AnswerAll();
    Wire(source, 0, mux, 1);
    RouteTo(mux, 2);
    IndexSource(mux, 1);
    struct Case {
        const char* name;
        std::function<void(int callId, short k)> send;
        const char* logged;  // the source's log entry without the id
        // True when the operation must reach the source from an unselected output and from the
        // spare as well.
        bool whateverSelected;
    };
    int cursor = 0x100;
    int pos = 0;
    BYTE block[16];
    BYTE buffer[16];
    const Case cases[] = {
        {"Invalidate", [&](int id, short k) { mux->R2L_Invalidate(id, k); }, "invalidate", false},
        {"InvalidateRegion", [&](int id, short k) { mux->R2L_InvalidateRegion(id, nullptr, k); }, "region", false},
        {"SetCapture", [&](int id, short k) { mux->R2L_SetCapture(id, nullptr, k); }, "capture", false},
        {"ReleaseCapture", [&](int id, short k) { mux->R2L_ReleaseCapture(id, k); }, "release", true},
        {"BusAllocateOffsets", [&](int id, short k) { mux->R2L_BusAllocateOffsets("b", id, &cursor, k); },
         "busalloc b", true},
        {"BusCompile", [&](int id, short k) { EXPECT_EQ(mux->R2L_BusCompile("b", id, block, 1, buffer, &pos, k), 5); },
         "buscompile b", true},
        {"BusInitLane", [&](int id, short k) { mux->R2L_BusInitLane("b", id, nullptr, 0, k); }, "buslane b", true},
        {"InitSound", [&](int id, short k) { mux->R2L_InitSound("b", id, nullptr, k); }, "initsound b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 1 is selected, so 0 is a linked but unselected output and 2 the spare; the
        // selected one comes last.
        for (short k : {0, 2, 1}) {
            source->m_log.clear();
            // The id is part of the expected log entry, so the test also shows that the
            // Multiplexer hands on the caller's id instead of making its own.
            const int id = NewRequestId();
            c.send(id, k);
            const bool passes = c.whateverSelected || k == 1;
            EXPECT_EQ(source->m_log, passes ? std::vector<std::string>{std::string(c.logged) + " " + std::to_string(id)}
                                            : std::vector<std::string>{})
                << "output " << k;
        }
    }
    // The offset of a bus element is input 1's answer at any output; the bus forms pass
    // whatever the adopted type (still Template here).
    EXPECT_EQ(mux->GetAdoptedType(), CT_TEMPLATE);
    EXPECT_EQ(mux->R2L_BusGetOffset("b", 0), 0x2040);
    EXPECT_EQ(mux->R2L_BusGetOffset("b", 2), 0x2040);

    // A preset change carries no call id of its own: the index is read with a new one.
    for (short k : {0, 1}) {
        // Output 0 is not selected and logs nothing. Output 1 passes one entry, whose id must not
        // be the 77 given here, because that number is not a call id.
        source->m_log.clear();
        mux->R2L_PresetChange(77, nullptr, k);
        ASSERT_EQ(source->m_log.size(), k == 1 ? 1u : 0u);
        if (k == 1) {
            EXPECT_NE(source->m_log[0], "preset 77");
        }
    }
}

// The opposite direction: messages enter at an input and must leave through the selected output
// alone. No trigger is sent after the index value changes, so each message has to read the index
// itself before it picks an output.
TEST_F(MultiplexerTest, MessagesGoOnFromTheSelectedOutputOnly)
{
    CInstMultiplexer* mux = Mux();
    Wire(AnswerAll(), 0, mux, 1);
    std::vector<CMessageSink*> sinks = RouteTo(mux, 3);
    // Starts at 2; the loop then moves it to 0, so both ends of the routed range are used and
    // output 1 never gets a message.
    CRecorder* index = IndexSource(mux, 2);
    CPtrArray list;
    CMouseMsg mouse;
    struct Case {
        const char* name;
        std::function<void(int callId, short i)> send;
        const char* logged;
    };
    const Case cases[] = {
        {"Draw", [&](int id, short i) { mux->L2R_Draw(id, nullptr, 0, 0, 8, i, nullptr, nullptr); }, "draw"},
        {"MouseEvent", [&](int id, short i) { mux->L2R_MouseEvent(id, &mouse, i); }, "mouse"},
        {"HitTest", [&](int id, short i) { EXPECT_TRUE(mux->L2R_HitTest(0, id, 1, 1, i)); }, "hit"},
        {"GuiInsts", [&](int id, short i) { mux->L2R_GetGuiInsts(id, &list, i); }, "gui"},
        {"WirelessOuts", [&](int id, short i) { mux->L2R_GetWirelessOuts(id, &list, i); }, "wireless"},
        {"MidiEvent", [&](int id, short i) { mux->L2R_MidiEvent(id, 0x90, 1, 60, 100, i); }, "midi"},
        {"ViewAreaChanged", [&](int id, short i) { mux->L2R_ViewAreaChanged(id, i); }, "viewarea"},
        {"AmIRunning", [&](int id, short i) { EXPECT_TRUE(mux->L2R_AmIRunning(id, i)); }, "running"},
        {"BusTriggerId", [&](int id, short i) { mux->L2R_BusTriggerId("b", id, i); }, "bustrigger b"},
        {"BusGetCompileInsts", [&](int id, short i) { mux->L2R_BusGetCompileInsts("b", id, &list, i); },
         "buscompileinsts b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int selected : {2, 0}) {
            index->m_floatAnswer = float(selected);
            // A message that arrives at the index input is routed just like one at the data input.
            for (short i : {0, 1}) {
                for (CMessageSink* s : sinks)
                    s->m_log.clear();
                // A new id for each send, so that handling done once per id cannot hide a message.
                // The same id must turn up in the selected sink's log.
                const int id = NewRequestId();
                c.send(id, i);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(sinks[size_t(k)]->m_log,
                              k == selected ? std::vector<std::string>{std::string(c.logged) + " " + std::to_string(id)}
                                            : std::vector<std::string>{})
                        << "selected " << selected << ", input " << i << ", sink " << k;
                }
            }
        }
    }
    // With nothing linked behind the selected output, a hit test and the running question
    // answer false.
    CInstMultiplexer* bare = Mux(40, 40);
    EXPECT_FALSE(bare->L2R_HitTest(0, NewRequestId(), 1, 1, 1));
    EXPECT_FALSE(bare->L2R_AmIRunning(NewRequestId(), 1));
}

// Follows the stored selection through a series of triggers: -2, 1, 1, 2, 2, 0 and at last 1. An
// index trigger goes on, and the route is repainted, only when the value it reads differs from the
// stored one.
TEST_F(MultiplexerTest, TriggersPassOnlyOnAChangeOfSelectionAndRedrawTheRoute)
{
    MarkGuiThread();  // this test's thread paints, as the GUI thread does
    CPaintLog window;
    // Stands in for the schematic window and records which components ask to be painted.
    engine.m_pSchematicWnd = &window;
    CInstMultiplexer* mux = Mux();
    CRecorder* data = Feed(mux, 1, kFloatPin);
    std::vector<CMessageSink*> sinks = RouteTo(mux, 3);
    CRecorder* index = IndexSource(mux, 1);
    // Returns what each sink has logged since the last call and empties the logs, so every check
    // below sees only its own trigger.
    auto logs = [&] {
        std::vector<std::vector<std::string>> all;
        for (CMessageSink* s : sinks) {
            all.push_back(s->m_log);
            s->m_log.clear();
        }
        return all;
    };
    // Drops whatever the wiring above has logged.
    logs();

    int id = Fire(index);  // -2 -> 1: changed
    EXPECT_EQ(logs(), (std::vector<std::vector<std::string>>{{}, {"trigger " + std::to_string(id)}, {}}));
    EXPECT_EQ(window.painted, std::vector<CInstCustom*>{mux});
    Fire(index);  // still 1
    EXPECT_EQ(logs(), (std::vector<std::vector<std::string>>{{}, {}, {}}));
    EXPECT_EQ(window.painted.size(), 1u);

    // A value request that reads the new index first makes the trigger look unchanged.
    index->m_floatAnswer = 2;
    // Output 0 is not selected, yet answering it means reading the index, which stores 2. The
    // trigger that follows compares 2 with 2 and stays silent.
    mux->R2L_GetFloat(NewRequestId(), 0);
    Fire(index);
    EXPECT_EQ(logs(), (std::vector<std::vector<std::string>>{{}, {}, {}}));

    // From 2 to 0, a real change again: output 0 gets the trigger and the second repaint follows.
    index->m_floatAnswer = 0;
    id = Fire(index);
    EXPECT_EQ(logs(), (std::vector<std::vector<std::string>>{{"trigger " + std::to_string(id)}, {}, {}}));
    EXPECT_EQ(window.painted.size(), 2u);

    // A data trigger passes to the selected output, changed or not, and asks for no redraw.
    for (int round = 0; round < 2; ++round) {
        id = Fire(data);
        EXPECT_EQ(logs(), (std::vector<std::vector<std::string>>{{"trigger " + std::to_string(id)}, {}, {}}));
    }
    EXPECT_EQ(window.painted.size(), 2u);

    // Not redrawn while the window shows another module.
    engine.m_pCurrentModule = nullptr;
    // The selection does change here, from 0 to 1, so the missing repaint is due to the module
    // alone.
    index->m_floatAnswer = 1;
    Fire(index);
    EXPECT_EQ(window.painted.size(), 2u);
    // The window is a local of this test while the engine belongs to the fixture and lives longer,
    // so the pointer must not stay behind.
    engine.m_pSchematicWnd = nullptr;
}

// A removed output is not deleted but kept in a pool. Links hold plain pointers to their
// connectors, so undo works only if the same objects return to the same places; the test therefore
// compares addresses, not just counts.
TEST_F(MultiplexerTest, OutputsGrowShrinkAndComeBackAsTheSameObjects)
{
    CInstMultiplexer* mux = Mux();
    std::vector<CMessageSink*> sinks;
    std::vector<CLink*> links;
    for (int k = 0; k < 4; ++k) {
        sinks.push_back(MessageSink());
        // Linking output k uses up the spare, so a new one appears: after k = 0 there are two
        // outputs, after k = 3 there are five.
        links.push_back(Wire(mux, k, sinks.back(), 0));
        ASSERT_EQ(mux->GetOutputCount(), k + 2) << "linking the spare makes a new one";
        EXPECT_EQ(mux->GetOutput(k + 1)->GetLinkCount(), 0);
    }
    std::vector<CConnOut*> original;
    for (int k = 0; k < 5; ++k) {
        original.push_back(mux->GetOutput(k));
        EXPECT_EQ(original.back()->GetIndex(), k);
        EXPECT_EQ(original.back()->GetOffsetY(), 2 * k + 3);
        EXPECT_EQ(original.back()->GetOffsetX(), 6);
    }

    // Deleting the last link of a middle output keeps the outputs.
    links[1]->Detach(true);
    EXPECT_EQ(mux->GetOutputCount(), 5);
    links[1]->Reattach();

    // Bottom-up: exactly one unlinked output is left at every step.
    for (int k = 3; k >= 0; --k) {
        // Unlinking output 3 leaves 0 to 2 linked with 3 as the spare, so four remain and the old
        // spare goes to the pool. After output 0 is unlinked one remains and four are pooled.
        links[size_t(k)]->Detach(true);
        EXPECT_EQ(mux->GetOutputCount(), k + 1);
        for (int j = 0; j < mux->GetOutputCount(); ++j)
            EXPECT_EQ(mux->GetOutput(j)->GetLinkCount() == 0, j == mux->GetOutputCount() - 1) << j;
    }
    EXPECT_EQ(mux->PooledOutputs(), 4);

    // Undo, last deleted first: the same connectors in their old order.
    for (int k = 0; k < 4; ++k) {
        // Each link goes back to an output that is the spare at that moment, and the next output
        // is fetched from the pool instead of being made anew.
        ASSERT_TRUE(links[size_t(k)]->Reattach());
        EXPECT_EQ(links[size_t(k)]->GetStart(), original[size_t(k)]);
    }
    ASSERT_EQ(mux->GetOutputCount(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(mux->GetOutput(k), original[size_t(k)]) << k;
        EXPECT_EQ(mux->GetOutput(k)->GetIndex(), k);
    }
    EXPECT_EQ(mux->PooledOutputs(), 0);

    // Links re-attached to pooled outputs out of order (a component's links brought back at
    // once) restore every pooled output up to the linked one.
    links[3]->Detach(true);
    links[2]->Detach(true);
    EXPECT_EQ(mux->GetOutputCount(), 3);
    ASSERT_TRUE(links[3]->Reattach());
    ASSERT_EQ(mux->GetOutputCount(), 5);
    EXPECT_EQ(mux->GetOutput(3), original[3]);
    EXPECT_EQ(mux->GetOutput(4), original[4]);
    ASSERT_TRUE(links[2]->Reattach());
    EXPECT_EQ(mux->GetOutputCount(), 5);
}

// Looks at the moment before a link exists. Asking for the spare appends the next one first, so
// the list is one too long until a link is made or a link change trims it.
TEST_F(MultiplexerTest, TheSpareAsksForANewOneFirstAndTheListStopsAt127)
{
    CInstMultiplexer* mux = Mux();
    CConnOut* spare = mux->GetOutput(0);
    EXPECT_EQ(mux->GetOutputForNewLink(0), spare);
    EXPECT_EQ(mux->GetOutputCount(), 2);
    EXPECT_EQ(mux->GetOutputForNewLink(0), spare);  // not the spare any more
    EXPECT_EQ(mux->GetOutputCount(), 2);
    // Nothing linked: the link change takes the surplus off again.
    mux->OutputLinksChanged(0);
    EXPECT_EQ(mux->GetOutputCount(), 1);

    CMessageSink* sink = MessageSink();
    // Links each output in turn up to index 126. The last link finds the list full and gets no new
    // spare, so all 127 outputs are linked.
    for (int k = 0; k < CInstMultiplexer::kMaxOutputs; ++k)
        ASSERT_NE(Wire(mux, k, sink, 0), nullptr) << k;
    EXPECT_EQ(mux->GetOutputCount(), 127);
    // Row 2 * 126 + 3 = 255.
    EXPECT_EQ(mux->GetOutput(126)->GetOffsetY(), 255);
    EXPECT_EQ(mux->GetOutput(126)->GetLinkCount(), 1);
    // A full list still hands out its last output for a further link, though that output is no
    // longer a spare; an index past the end gives null.
    EXPECT_EQ(mux->GetOutputForNewLink(126), mux->GetOutput(126));
    EXPECT_EQ(mux->GetOutputForNewLink(127), nullptr);
    EXPECT_EQ(mux->GetOutputCount(), 127);
    // The full list keeps the last output's type for its link; unlinking it makes it the spare.
    Schematic().GetLink(Schematic().GetLinkCount() - 1)->Detach(true);
    EXPECT_EQ(mux->GetOutputCount(), 127);
    EXPECT_EQ(mux->GetOutput(126)->GetTypeId(), CT_TEMPLATE);
}

// The type comes from the first typed link at either side and stays until the last link is gone.
// The spare remains Template throughout and takes the type only once it is linked; the index input
// stays Int.
TEST_F(MultiplexerTest, TheFirstTypedLinkSetsTheTypeAndABareOneForgetsIt)
{
    CInstMultiplexer* mux = Mux();
    CRecorder* source = Typed();
    CLink* in = Wire(source, 0, mux, 1);  // a Float output
    EXPECT_EQ(mux->GetAdoptedType(), CT_FLOAT);
    EXPECT_EQ(mux->GetInput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(mux->GetInput(0)->GetTypeId(), CT_INT);
    std::vector<CMessageSink*> sinks = RouteTo(mux, 2);
    ASSERT_EQ(mux->GetOutputCount(), 3);
    EXPECT_EQ(mux->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(mux->GetOutput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(mux->GetOutput(2)->GetTypeId(), CT_TEMPLATE);

    // A String link later changes nothing: the type is kept until everything is unlinked.
    CLink* second = Wire(source, 1, mux, 1);
    EXPECT_EQ(mux->GetAdoptedType(), CT_FLOAT);
    second->Detach(true);
    in->Detach(true);
    EXPECT_EQ(mux->GetAdoptedType(), CT_FLOAT);  // outputs still linked
    // The loop variable only counts. Detaching takes a link out of the schematic's list, so the
    // last entry is a different link each time round.
    for (int k = 1; k >= 0; --k)
        Schematic().GetLink(Schematic().GetLinkCount() - 1)->Detach(true);
    EXPECT_EQ(mux->GetOutputCount(), 1);
    EXPECT_EQ(mux->GetAdoptedType(), CT_TEMPLATE);
    EXPECT_EQ(mux->GetInput(1)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(mux->GetOutput(0)->GetTypeId(), CT_TEMPLATE);

    // An output linked to a typed input sets the type too.
    Wire(mux, 0, Typed(), 1);  // the String input
    EXPECT_EQ(mux->GetAdoptedType(), CT_STRING);
    EXPECT_EQ(mux->GetOutput(0)->GetTypeId(), CT_STRING);
    EXPECT_EQ(mux->GetOutput(1)->GetTypeId(), CT_TEMPLATE);
}

// A type sent along the links can come back to the same component by another way. The id of the
// last call is remembered for the whole component, not per output, so the second call with 500 is
// ignored even though it arrives at another output.
TEST_F(MultiplexerTest, SetInOutTypeActsOncePerCallId)
{
    CInstMultiplexer* mux = Mux();
    CRecorder* source = Typed();
    Wire(source, 0, mux, 1);
    RouteTo(mux, 2);
    // Replaces the Float adopted from the link: unlike a later link, this call overrides a type
    // already set.
    mux->R2L_SetInOutType(500, CT_MONO, 0);
    EXPECT_EQ(mux->GetAdoptedType(), CT_MONO);
    EXPECT_EQ(mux->GetInput(1)->GetTypeId(), CT_MONO);
    EXPECT_EQ(mux->GetOutput(1)->GetTypeId(), CT_MONO);
    EXPECT_EQ(mux->GetOutput(2)->GetTypeId(), CT_TEMPLATE);
    mux->R2L_SetInOutType(500, CT_POLY, 1);  // the same id again
    EXPECT_EQ(mux->GetAdoptedType(), CT_MONO);
    EXPECT_EQ(mux->GetOutput(0)->GetTypeId(), CT_MONO);
    mux->R2L_SetInOutType(501, CT_POLY, 1);
    EXPECT_EQ(mux->GetAdoptedType(), CT_POLY);
}

// ----- record -----

namespace {

// The records as an independent encoder writes them: s32 routed outputs, s32 type, then tail
// bytes of whatever follows in the document; one per (count, type, tail), encoded in one run.
std::vector<BYTE> Record(unsigned count, int type, int tail)
{
    // Each combination asked for below has to be listed here; any other ends in the failure at the
    // bottom. The whole list goes to Python in one run and the result is kept for later calls.
    static const std::vector<std::tuple<unsigned, int, int>> kRecords = {
        {2, CT_FLOAT, 0},  {2, CT_FLOAT, 20}, {126, CT_STRING, 200}, {127, CT_FLOAT, 500},
        {0x7FFFFFFF, CT_FLOAT, 500}, {0xFFFFFFFF, CT_FLOAT, 500}, {50, CT_FLOAT, 49}, {3, CT_FLOAT, 0},
        {1, 0, 20}, {1, 9999, 20}};
    static std::vector<std::vector<BYTE>> encoded;
    // An empty result is not remembered, so the next call would run Python again.
    if (encoded.empty()) {
        std::string arguments;
        // The count is unsigned, so 0xFFFFFFFF is passed as 4294967295, which the unsigned field
        // of the encoder accepts. The loader reads the same four bytes as -1.
        for (const auto& [c, t, n] : kRecords)
            arguments += std::to_string(c) + "," + std::to_string(t) + "," + std::to_string(n) + " ";
        encoded = FromHexLines(zvtest::RunPython(R"(
import struct, sys
for record in sys.argv[1].split():
    count, kind, tail = (int(x) for x in record.split(','))
    print((struct.pack('<Ii', count, kind) + bytes(tail)).hex())
)",
                                                 {arguments}),
                               true);
    }
    // The second bound matters when Python printed fewer lines than asked: the search then ends in
    // the reported failure instead of reading past the end.
    for (size_t k = 0; k < kRecords.size() && k < encoded.size(); ++k) {
        if (kRecords[k] == std::make_tuple(count, type, tail))
            return encoded[k];
    }
    ADD_FAILURE() << "no record encoded for " << count << ", " << type << ", " << tail;
    return {};
}

}  // namespace

TEST_F(MultiplexerTest, RecordSavesRoutedOutputsAndTypeAndRefusesDamagedCounts)
{
    CInstMultiplexer* mux = Mux();
    Wire(Typed(), 0, mux, 1);
    RouteTo(mux, 2);
    ASSERT_EQ(mux->GetOutputCount(), 3);
    // Three outputs exist but the record says 2, because the spare is not counted; loading makes
    // it again.
    const std::vector<BYTE> saved = Store([&](CArchive& ar) { mux->SaveBinData(ar); });
    EXPECT_EQ(zvtest::Hex(saved), zvtest::Hex(Record(2, CT_FLOAT, 0)));

    CInstMultiplexer* loaded = Mux(40, 40);
    // The links of the routed outputs follow the record in a document.
    EXPECT_EQ(Load(Record(2, CT_FLOAT, 20), [&](CArchive& ar) { loaded->LoadBinData(ar, 80); }), 20);
    ASSERT_EQ(loaded->GetOutputCount(), 3);
    EXPECT_EQ(loaded->GetAdoptedType(), CT_FLOAT);
    EXPECT_EQ(loaded->GetInput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(loaded->GetOutput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(loaded->GetOutput(1)->GetOffsetY(), 5);
    EXPECT_EQ(loaded->GetOutput(2)->GetTypeId(), CT_TEMPLATE);
    // Loading makes the outputs but does not read the index, so the first use after a load still
    // has to.
    EXPECT_EQ(loaded->GetSelectedIndex(), -2);

    // 126 routed outputs is the most a record may hold; 127, 2^31 - 1, a negative count and a
    // count beyond the bytes left are damaged, and make no connector.
    CInstMultiplexer* full = Mux(60, 10);
    EXPECT_EQ(Load(Record(126, CT_STRING, 200), [&](CArchive& ar) { full->LoadBinData(ar, 80); }), 200);
    EXPECT_EQ(full->GetOutputCount(), 127);
    EXPECT_EQ(full->GetOutput(126)->GetOffsetY(), 255);
    // The first three counts come with 500 bytes, so they are refused for their size alone. The
    // last two are small enough but exceed what follows: 50 outputs with 49 bytes left, and 3 with
    // none.
    const struct {
        unsigned count;
        int tail;
    } damaged[] = {{127, 500}, {0x7FFFFFFF, 500}, {0xFFFFFFFF, 500}, {50, 49}, {3, 0}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.count);
        CInstMultiplexer* m = Mux(80, 10);
        try {
            Load(Record(d.count, CT_FLOAT, d.tail), [&](CArchive& ar) { m->LoadBinData(ar, 80); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
        // The refusal has to come before anything is changed: the component still has its single
        // spare and no type.
        EXPECT_EQ(m->GetOutputCount(), 1);
        EXPECT_EQ(m->GetAdoptedType(), CT_TEMPLATE);
    }
    // No type, or an id no connector takes, loads untyped, so a later link can type it.
    for (int type : {0, 9999}) {
        SCOPED_TRACE(type);
        CInstMultiplexer* m = Mux(100, 10);
        EXPECT_EQ(Load(Record(1, type, 20), [&](CArchive& ar) { m->LoadBinData(ar, 80); }), 20);
        ASSERT_EQ(m->GetOutputCount(), 2);
        EXPECT_EQ(m->GetAdoptedType(), CT_TEMPLATE);
        EXPECT_EQ(m->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
        EXPECT_EQ(m->GetInput(1)->GetTypeId(), CT_TEMPLATE);
        // Linking to the String output shows that the type is really open, not merely displayed as
        // Template.
        Wire(Typed(), 1, m, 1);
        EXPECT_EQ(m->GetAdoptedType(), CT_STRING);
    }
    // A record cut short before the type makes nothing either.
    CInstMultiplexer* cut = Mux(90, 10);
    std::vector<BYTE> shortRecord = Record(2, CT_FLOAT, 0);
    // Six bytes hold the whole count and half of the type. No output may be made from the count
    // before the type has been read too.
    shortRecord.resize(6);
    EXPECT_THROW(Load(shortRecord, [&](CArchive& ar) { cut->LoadBinData(ar, 80); }), CArchiveException);
    EXPECT_EQ(cut->GetOutputCount(), 1);
}

// Sends a whole schematic through save and load, so that the Multiplexer's record and the links
// after it are tested together. The outputs must exist before the links are read, or the links
// would have nothing to attach to.
TEST_F(MultiplexerTest, ASavedSchematicComesBackWithItsOutputsAndLinks)
{
    // Made first, so it is component 0 when it is looked up in the loaded schematic.
    CInstMultiplexer* mux = Mux();
    CInstCustom* source = Make<CInstCustom>(TypeId::Float, 2, 3);
    Wire(source, 0, mux, 1);
    Wire(mux, 0, Make<CInstCustom>(TypeId::Float, 40, 3), 0);
    Wire(mux, 1, Make<CInstCustom>(TypeId::Float, 40, 9), 0);
    ASSERT_EQ(mux->GetOutputCount(), 3);
    const std::vector<BYTE> bytes = Store([&](CArchive& ar) { Schematic().SaveBin(ar); });

    CInstModule other(&engine, nullptr, nullptr, 10, 10);
    // Zero bytes left over: what was written and what was read agree in length.
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { other.GetSchematic()->LoadBin(ar, 80); }), 0);
    auto* back = dynamic_cast<CInstMultiplexer*>(other.GetSchematic()->GetComponent(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetOutputCount(), 3);
    EXPECT_EQ(back->GetAdoptedType(), CT_FLOAT);
    EXPECT_EQ(back->GetInput(1)->GetLinkCount(), 1);
    EXPECT_EQ(back->GetOutput(0)->GetLinkCount(), 1);
    EXPECT_EQ(back->GetOutput(1)->GetLinkCount(), 1);
    EXPECT_EQ(back->GetOutput(2)->GetLinkCount(), 0);
    // The two receivers differ in their row, 3 and 9. Finding 9 behind output 1 shows that the
    // links kept their order and did not swap outputs.
    EXPECT_EQ(back->GetOutput(1)->GetLink(0)->GetEnd()->GetOwner()->GetGridY(), 9);
}
