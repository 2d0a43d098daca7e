// The component base: connectors from the symbol, positions, defaults of the operation table,
// call ids, the category test, the retyping wave and re-evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

// A connector's index is its pin's position in the symbol's array, inputs and outputs counted
// separately. Its grid position is the component's plus the pin offset: input 1 of a component at
// (20, 30) has offset (-1, 3) and lands at (19, 33).
TEST(ComponentTest, ConnectorsComeFromTheSymbolNumberedInArrayOrder)
{
    // The fractional pin coordinates tell truncation from rounding: 3.7 must become offset 3 and
    // 2.9 offset 2, where rounding would give 4 and 3. Pins without a label give an empty string.
    auto symbol = MakeSymbol(901, {{CT_FLOAT, 0, 1, "A"}, {CT_STRING, -1, 3.7f, "B"}, {CT_TRIGGER, 0, 5}},
                             {{CT_INT, 4, 2, "Out"}, {CT_BOOLEAN, 2.9f, 0}});
    CInstCustom c(nullptr, nullptr, symbol.get(), 20, 30);
    ASSERT_EQ(c.GetInputCount(), 3);
    ASSERT_EQ(c.GetOutputCount(), 2);
    struct Case {
        int k, type, offsetX, offsetY;
        const char* label;
    };
    const Case inputs[] = {{0, CT_FLOAT, 0, 1, "A"}, {1, CT_STRING, -1, 3, "B"}, {2, CT_TRIGGER, 0, 5, ""}};
    for (const Case& e : inputs) {
        SCOPED_TRACE(e.k);
        CConnIn* in = c.GetInput(e.k);
        EXPECT_EQ(in->GetIndex(), e.k);
        EXPECT_EQ(in->GetOwner(), &c);
        EXPECT_EQ(in->GetTypeId(), e.type);
        EXPECT_EQ(in->GetOffsetX(), e.offsetX);
        EXPECT_EQ(in->GetOffsetY(), e.offsetY);
        EXPECT_EQ(in->GetX(), 20 + e.offsetX);
        EXPECT_EQ(in->GetY(), 30 + e.offsetY);
        EXPECT_EQ(in->GetLabel(), e.label);
        EXPECT_EQ(c.GetInputAt(e.k), in);
    }
    const Case outputs[] = {{0, CT_INT, 4, 2, "Out"}, {1, CT_BOOLEAN, 2, 0, ""}};
    for (const Case& e : outputs) {
        SCOPED_TRACE(e.k);
        CConnOut* out = c.GetOutput(e.k);
        EXPECT_EQ(out->GetIndex(), e.k);
        EXPECT_EQ(out->GetTypeId(), e.type);
        EXPECT_EQ(out->GetX(), 20 + e.offsetX);
        EXPECT_EQ(out->GetY(), 30 + e.offsetY);
        EXPECT_EQ(out->GetLabel(), e.label);
    }
    // Until now the label came from the symbol's pin ("Out"); one set on the connector takes its
    // place.
    c.GetOutput(0)->SetLabel("Own");
    EXPECT_EQ(c.GetOutput(0)->GetLabel(), "Own");
    // The index-checked lookups answer null on both sides of the range: 3 is one past the last of
    // three inputs, and output 2 one past the last of two.
    EXPECT_EQ(c.GetInputAt(3), nullptr);
    EXPECT_EQ(c.GetInputAt(-1), nullptr);
    EXPECT_EQ(c.GetOutputForNewLink(2), nullptr);
    EXPECT_EQ(c.GetInputForNewLink(2), c.GetInput(2));
}

// Two ways to have no connectors: the Module symbol, which still supplies type id 1, and no symbol
// at all, where the type id is 0 and every query must cope without one.
TEST(ComponentTest, ModuleSymbolAndMissingSymbolGiveNoConnectors)
{
    const CSymbol* moduleSymbol = GetSymbol(TypeId::Module);
    ASSERT_NE(moduleSymbol, nullptr);
    CInstCustom fromModuleSymbol(nullptr, nullptr, moduleSymbol, 0, 0);
    EXPECT_EQ(fromModuleSymbol.GetInputCount(), 0);
    EXPECT_EQ(fromModuleSymbol.GetOutputCount(), 0);
    EXPECT_EQ(fromModuleSymbol.GetTypeId(), 1);

    CInstCustom bare(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(bare.GetInputCount(), 0);
    EXPECT_EQ(bare.GetTypeId(), 0);
    EXPECT_FALSE(bare.HasTag("high"));
    EXPECT_FALSE(bare.HasConnectorType(2));
    // With no tags and no connectors to rule it out, a component without a symbol counts as in the
    // category.
    EXPECT_TRUE(bare.IsInCategory());
    // Four non-zero values go in, so a GetRect that cleared or set one would most likely change
    // the sum 7 + 8 + 9 + 10 = 34.
    int x = 7, y = 8, w = 9, h = 10;
    bare.GetRect(x, y, w, h, 8.0f);
    EXPECT_EQ(x + y + w + h, 34);  // left as they were
}

// Compares pin addresses, not contents: a connector must hand back the symbol's own pin object of
// the same index, not a copy.
TEST(ComponentTest, CatalogSymbolGivesOneConnectorPerPin)
{
    const CSymbol* symbol = GetSymbol(TypeId::FloatAdd);  // "Float Add"
    ASSERT_NE(symbol, nullptr);
    CInstCustom c(nullptr, nullptr, symbol, 5, 5);
    // The counts are asserted first because the loops below index the symbol's pins by the
    // component's counts.
    ASSERT_EQ(c.GetInputCount(), symbol->GetInputCount());
    ASSERT_EQ(c.GetOutputCount(), symbol->GetOutputCount());
    for (int k = 0; k < c.GetInputCount(); ++k)
        EXPECT_EQ(c.GetInput(k)->GetPin(), symbol->GetInput(k));
    for (int k = 0; k < c.GetOutputCount(); ++k)
        EXPECT_EQ(c.GetOutput(k)->GetPin(), symbol->GetOutput(k));
}

// Grid coordinates are kept modulo 256, in both directions and through all three ways of moving.
// At zoom 1 the distances passed in equal grid squares.
TEST(ComponentTest, PositionBytesWrap)
{
    CInstCustom c(nullptr, nullptr, nullptr, 100, 200);
    // 100 + 200 and 200 + 100 are both 300, and 300 - 256 = 44.
    c.OffsetPosition(200, 100, 1.0f);
    EXPECT_EQ(c.GetGridX(), 44);
    EXPECT_EQ(c.GetGridY(), 44);
    // Going below zero wraps from the top: 44 - 50 = -6 becomes 250, and 44 - 45 = -1 becomes 255.
    c.OffsetPosition(-50, -45, 1.0f);
    EXPECT_EQ(c.GetX(), 250);
    EXPECT_EQ(c.GetY(), 255);
    // 250 + 10 = 260 becomes 4, and 255 + 1 = 256 becomes 0.
    c.MoveBy(10, 1, 1.0f);
    EXPECT_EQ(c.GetX(), 4);
    EXPECT_EQ(c.GetY(), 0);
    // An absolute position wraps as well: 300 becomes 44, while 7 is already in range.
    c.SetPosition(300, 7, 1.0f);
    EXPECT_EQ(c.GetX(), 44);
    EXPECT_EQ(c.GetY(), 7);
}

// The left bound of -1 shifts the rectangle: x = (3 - 1) x 10 = 20 and y = (2 + 0) x 10 = 20, 60
// wide and 40 high. The right edge 80 and the bottom edge 60 still hit; 81 and 61 do not.
TEST(ComponentTest, RectangleAndHitTestIncludeBothEdges)
{
    auto symbol = MakeSymbol(902, {}, {});  // bounds (-1, 0, 6, 4)
    CInstCustom c(nullptr, nullptr, symbol.get(), 3, 2);
    int x = 0, y = 0, w = 0, h = 0;
    c.GetRect(x, y, w, h, 10.0f);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 40);
    struct Case {
        int px, py;
        bool hit;
    };
    const Case cases[] = {{20, 20, true}, {80, 60, true}, {81, 60, false}, {19, 30, false}, {50, 61, false}};
    for (const Case& e : cases) {
        SCOPED_TRACE(testing::Message() << e.px << "," << e.py);
        EXPECT_EQ(c.HitTest(e.px, e.py, 10.0f), e.hit);
    }
}

// Pins the answers a component gives when no derived class overrides the operation, so a changed
// default shows here. The template and stream pins are crossed between inputs and outputs, so a
// query that looked at the wrong side would fail.
TEST(ComponentTest, DefaultsOfTheOperationTable)
{
    auto symbol = MakeSymbol(903, {{CT_TEMPLATE, 0, 1}, {CT_STREAM, 0, 3}}, {{CT_STREAM, 4, 1}, {CT_TEMPLATE, 4, 3}});
    CInstCustom c(nullptr, nullptr, symbol.get(), 0, 0);
    EXPECT_EQ(c.Reserved1(), 2);
    EXPECT_EQ(c.Reserved2(0), 1);
    EXPECT_EQ(c.Reserved2(1), 2);
    EXPECT_EQ(c.Reserved2(2), 0);
    EXPECT_EQ(c.HitDragHandle(1, 1), -1);
    EXPECT_EQ(c.L2R_GetMouseCursor(1, 0, 0.0f, 0.0f), -1);
    EXPECT_TRUE(c.TriggerOnLink(0));
    EXPECT_FALSE(c.IsModule());
    EXPECT_EQ(c.R2L_GetFloat(1, 0), 0.0f);
    EXPECT_EQ(c.R2L_GetString(1, 0, nullptr), "");
    EXPECT_EQ(c.R2L_GetArea(1, 0), nullptr);
    EXPECT_EQ(c.GetTopLevel(), nullptr);

    EXPECT_TRUE(c.IsInputTemplate(0));
    EXPECT_FALSE(c.IsInputTemplate(1));
    EXPECT_TRUE(c.IsInputStream(1));
    EXPECT_TRUE(c.IsOutputStream(0));
    EXPECT_TRUE(c.IsOutputTemplate(1));
    // Both sides have two pins, so 2 is the first index past the end. For indexes out of range the
    // queries answer false and the setters do nothing.
    for (short k : {short(-1), short(2), short(300)}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(c.IsInputTemplate(k));
        EXPECT_FALSE(c.IsOutputTemplate(k));
        EXPECT_FALSE(c.IsInputStream(k));
        EXPECT_FALSE(c.IsOutputStream(k));
        c.SetInputType(k, CT_FLOAT);  // ignored
        c.SetOutputType(k, CT_FLOAT);
    }
    c.SetInputType(0, CT_MONO);
    EXPECT_EQ(c.GetInput(0)->GetTypeId(), CT_MONO);
    // A type id read from a damaged record selects no prototype: the connector keeps its type.
    c.SetInputType(0, 44);
    c.SetOutputType(0, -3);
    EXPECT_EQ(c.GetInput(0)->GetTypeId(), CT_MONO);
    EXPECT_EQ(c.GetOutput(0)->GetTypeId(), CT_STREAM);
    // Unlike the refused -3, CT_NONE is a valid choice and leaves the connector with type id 0.
    c.SetOutputType(0, CT_NONE);
    EXPECT_EQ(c.GetOutput(0)->GetTypeId(), 0);

    // The recorder has to exist before GetData is called, since the default implementation reports
    // an error message. It still returns an empty array, never null here, and the caller must
    // delete it.
    CMessageRecorder messages;
    std::unique_ptr<CPtrArray> data(c.GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetSize(), 0);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "Error: GetData");
}

// Tags decide first: "high" puts a component in the category whatever its pins, "low" and "Flow"
// keep it out. Other tags, such as "rel", decide nothing, and then a View, Area or Mono4 pin keeps
// it out.
TEST(ComponentTest, SimpleModeCategory)
{
    struct Case {
        const char* name;
        std::vector<const char*> tags;
        int pinType;
        bool plain;
    };
    // The output is Float in each case, so only the tags and the input's type make the difference.
    // The first case has a View pin, which alone would exclude it, to show that "high" outranks
    // the pin test too.
    const Case cases[] = {
        {"high wins over Maths", {"Maths", "high"}, CT_VIEW, true},
        {"low", {"low"}, CT_FLOAT, false},
        {"Flow", {"rel", "Flow"}, CT_FLOAT, false},
        {"untagged Float pins", {"rel"}, CT_FLOAT, true},
        {"untagged View pin", {}, CT_VIEW, false},
        {"untagged Area pin", {}, CT_AREA, false},
        {"untagged Mono4 pin", {}, CT_MONO4, false},
        {"untagged Stream pin", {}, CT_STREAM, true},
        {"untagged Poly pin", {}, CT_POLY, true},
        {"untagged ColourMatrix pin", {}, CT_COLOURMATRIX, true},
    };
    for (const Case& e : cases) {
        SCOPED_TRACE(e.name);
        auto symbol = MakeSymbol(904, {{e.pinType, 0, 1}}, {{CT_FLOAT, 4, 1}}, e.tags);
        CInstCustom c(nullptr, nullptr, symbol.get(), 0, 0);
        EXPECT_EQ(c.IsInCategory(), e.plain);
    }
}

// Components without an engine draw from one shared counter. The ids are compared with the first
// one taken, as other tests in the same process may already have moved the counter on.
TEST(ComponentTest, CallIdsWithoutEngineCountProcessWide)
{
    CInstCustom a(nullptr, nullptr, nullptr, 0, 0);
    CInstCustom b(nullptr, nullptr, nullptr, 0, 0);
    int first = a.NewCallId();
    EXPECT_EQ(b.NewCallId(), first + 1);
    EXPECT_EQ(a.NewCallId(), first + 2);
}

// The counter is read, then advanced: 40 goes to the component, 41 to its module, and 42 is left
// for the next caller. Both must use the same engine counter, or their waves could carry equal
// ids.
TEST_F(ModuleFixture, CallIdsComeFromTheEngineCounter)
{
    CRecorder* c = Add();
    engine.m_callId = 40;
    EXPECT_EQ(c->GetTopLevel(), &engine);
    EXPECT_EQ(c->NewCallId(), 40);
    EXPECT_EQ(module->NewCallId(), 41);
    EXPECT_EQ(engine.m_callId, 42);
}

// A repeated id would make a component treat a new wave as one it has already served, so taking an
// id must be atomic.
TEST_F(ModuleFixture, CallIdsTakenOnSeveralThreadsNeverRepeat)
{
    CRecorder* c = Add();
    const int threads = 4, perThread = 20000;
    // Sized before the threads start, and each thread appends only to its own vector, so the
    // recording needs no lock and the counter is the only thing contended for.
    std::vector<std::vector<int>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int k = 0; k < perThread; ++k)
                ids[size_t(t)].push_back(c->NewCallId());
        });
    }
    // Joining comes before the vectors are read, and a std::thread destroyed while still joinable
    // would end the program.
    for (auto& w : workers)
        w.join();
    std::set<int> all;
    for (const auto& v : ids)
        all.insert(v.begin(), v.end());
    // A set drops duplicates, so a single repeated id would make it smaller than 4 x 20000 =
    // 80000.
    EXPECT_EQ(int(all.size()), threads * perThread);
    // No increment was lost either; this relies on the counter standing at 0 when the threads
    // start.
    EXPECT_EQ(engine.m_callId, threads * perThread);
}

// With an engine, a component is running only while the fan-out depth is above zero. With no
// engine to ask, it reports running.
TEST_F(ModuleFixture, RunningFollowsTheFanOutDepth)
{
    CRecorder* c = Add();
    EXPECT_FALSE(c->IsRunning());
    engine.m_fanOutDepth = 1;
    EXPECT_TRUE(c->IsRunning());
    engine.m_fanOutDepth = 0;
    CInstCustom loose(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(loose.IsRunning());
}

// The freeze count is 1 as noted during Evaluate and 0 again afterwards, so Reevaluate both raises
// and releases it.
TEST_F(ModuleFixture, ReevaluateFreezesRedrawsAroundEvaluate)
{
    CRecorder* c = Add();
    c->Reevaluate();
    EXPECT_EQ(c->m_evaluateFreeze, 1);
    EXPECT_EQ(engine.m_redrawFreeze, 0);
}

// Nests c in inner and inner in module. IsInside climbs through every parent, but a component is
// not inside itself.
TEST_F(ModuleFixture, AncestorsAndTopLevel)
{
    CInstModule* inner = new CInstModule(&engine, module, GetSymbol(TypeId::Module), 3, 3);
    Schematic().AddComponent(inner);
    CRecorder* c = new CRecorder(&engine, inner, floatSymbol.get(), 0, 0);
    inner->GetSchematic()->AddComponent(c);
    EXPECT_TRUE(c->IsInside(inner));
    EXPECT_TRUE(c->IsInside(module));
    EXPECT_FALSE(c->IsInside(c));
    EXPECT_FALSE(module->IsInside(inner));
    EXPECT_EQ(c->GetTopLevel(), &engine);
    // Both indexes are 0 because each counts within the component's own schematic: inner is first
    // in the outer one, c first in inner's.
    EXPECT_EQ(inner->GetSchematicIndex(), 0);
    EXPECT_EQ(c->GetSchematicIndex(), 0);
}

// The wave retypes the pins that the symbol declares as Stream, leaves the Float pins alone and
// goes on through the input's link to the source's output.
TEST_F(ModuleFixture, SetInOutTypeRetypesStreamPinsOncePerCallId)
{
    auto streamSymbol = MakeSymbol(905, {{CT_STREAM, 0, 1}, {CT_FLOAT, 0, 3}}, {{CT_STREAM, 4, 1}, {CT_FLOAT, 4, 3}});
    auto sourceSymbol = MakeSymbol(906, {}, {{CT_STREAM, 4, 1}});
    CRecorder* source = new CRecorder(&engine, module, sourceSymbol.get(), 0, 0);
    CRecorder* generic = new CRecorder(&engine, module, streamSymbol.get(), 10, 0);
    Schematic().AddComponent(source);
    Schematic().AddComponent(generic);
    Connect(source, 0, generic, 0);

    generic->R2L_SetInOutType(500, CT_MONO, 0);
    EXPECT_EQ(generic->GetInput(0)->GetTypeId(), CT_MONO);
    EXPECT_EQ(generic->GetInput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(generic->GetOutput(0)->GetTypeId(), CT_MONO);
    EXPECT_EQ(generic->GetOutput(1)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(source->GetOutput(0)->GetTypeId(), CT_MONO);  // passed upstream

    generic->R2L_SetInOutType(500, CT_POLY, 0);  // same id: already served
    EXPECT_EQ(generic->GetInput(0)->GetTypeId(), CT_MONO);
    // A fresh id is served. The input is Mono by now and still changes to Poly, so whether a pin
    // may be retyped cannot depend on its current type being Stream.
    generic->R2L_SetInOutType(501, CT_POLY, 0);
    EXPECT_EQ(generic->GetInput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(source->GetOutput(0)->GetTypeId(), CT_POLY);
}

// A chain upstream, generic, sink. Generic pins take a concrete type while linked and must return
// to Stream when the last link that gave it goes, all the way up the chain.
TEST_F(ModuleFixture, LosingTheLastLinkTurnsGenericStreamPinsBack)
{
    auto streamSymbol = MakeSymbol(907, {{CT_STREAM, 0, 1}}, {{CT_STREAM, 4, 1}});
    auto sinkSymbol = MakeSymbol(908, {{CT_MONO, 0, 1}}, {});
    CRecorder* upstream = new CRecorder(&engine, module, streamSymbol.get(), 0, 0);
    CRecorder* generic = new CRecorder(&engine, module, streamSymbol.get(), 10, 0);
    CRecorder* sink = new CRecorder(&engine, module, sinkSymbol.get(), 20, 0);
    for (CInstCustom* c : {(CInstCustom*)upstream, (CInstCustom*)generic, (CInstCustom*)sink})
        Schematic().AddComponent(c);
    Connect(upstream, 0, generic, 0);
    CLink* toSink = Connect(generic, 0, sink, 0);
    // A newly taken id makes sure that no component skips this wave as already served.
    generic->R2L_SetInOutType(generic->NewCallId(), CT_MONO, 0);
    ASSERT_EQ(upstream->GetOutput(0)->GetTypeId(), CT_MONO);
    // The wave does not stop at upstream's output: it crosses the component and retypes its input
    // as well.
    ASSERT_EQ(upstream->GetInput(0)->GetTypeId(), CT_MONO);

    // Removes generic's only output link, so nothing fixes its type any more.
    toSink->Detach(true);
    EXPECT_EQ(generic->GetOutput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(generic->GetInput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(upstream->GetOutput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(upstream->GetInput(0)->GetTypeId(), CT_STREAM);
    // The detached link is deleted here by hand.
    delete toSink;
}

// Waves running left to right end in a loop because a component passes each call id on only once.
TEST_F(ModuleFixture, TypeAndRelinkWavesPassOnOncePerCallId)
{
    auto monoSymbol = MakeSymbol(909, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}});
    auto floatOutSymbol = MakeSymbol(910, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 4, 1}});
    CRecorder* a = new CRecorder(&engine, module, monoSymbol.get(), 0, 0);
    CRecorder* b = new CRecorder(&engine, module, monoSymbol.get(), 10, 0);
    CRecorder* f = new CRecorder(&engine, module, floatOutSymbol.get(), 0, 10);
    CRecorder* g = new CRecorder(&engine, module, floatOutSymbol.get(), 10, 10);
    for (CInstCustom* c : {(CInstCustom*)a, (CInstCustom*)b, (CInstCustom*)f, (CInstCustom*)g})
        Schematic().AddComponent(c);
    Connect(a, 0, b, 0);
    Connect(b, 0, a, 0);  // a loop: each component acts once per id
    Connect(f, 0, g, 0);
    // Drops whatever building and linking logged, so that the exact comparisons below see only the
    // waves.
    for (CRecorder* c : {a, b, f, g})
        c->m_log.clear();

    a->L2R_InOutTypeChanged(700, 0);
    EXPECT_EQ(b->m_log, std::vector<std::string>({"typechanged 0"}));
    // The first entry is the call above, the second the wave coming back from b. On that second
    // arrival id 700 is already served, so a does not pass it on and b's log stays at one entry.
    EXPECT_EQ(a->m_log, std::vector<std::string>({"typechanged 0", "typechanged 0"}));
    a->L2R_RelinkInLinksChanged(701, 0);
    EXPECT_EQ(b->m_log.back(), "relink 0");
    // A Float output drops the relink wave.
    f->L2R_RelinkInLinksChanged(702, 0);
    EXPECT_TRUE(g->m_log.empty());
}

// A clone needs a target module and a type the factory can make. A component without a symbol has
// type id 0, which the factory refuses, and a failed clone must leave the schematic's count
// unchanged.
TEST_F(ModuleFixture, CloneIntoNoModuleMakesNothing)
{
    CRecorder* c = Add("caption");
    c->m_own = 5;
    EXPECT_EQ(c->Clone(nullptr), nullptr);
    CInstCustom bare(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(bare.Clone(module), nullptr);
    EXPECT_EQ(Schematic().GetComponentCount(), 1);
}

TEST_F(ModuleFixture, CloneOfAModuleTypeLandsAtTheEndWithoutLinks)
{
    // Only the Module is made by the factory so far; its base record is what is copied here.
    CInstModule* inner = new CInstModule(&engine, module, GetSymbol(TypeId::Module), 30, 40);
    inner->SetCaption("Inner");
    Schematic().AddComponent(inner);
    // A second component after the original separates "at the end" (index 2) from "right after the
    // original" (index 1).
    Add();
    // The qualified name calls the base class's Clone directly, bypassing virtual dispatch, so
    // only the base record is copied.
    CInstCustom* copy = inner->CInstCustom::Clone(module);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsModule());
    EXPECT_EQ(copy->GetTypeId(), 1);
    EXPECT_EQ(copy->GetCaption(), "Inner");
    EXPECT_EQ(copy->GetGridX(), 30);
    EXPECT_EQ(copy->GetGridY(), 40);
    EXPECT_EQ(copy->GetSchematicIndex(), 2);
    EXPECT_EQ(Schematic().GetComponent(2), copy);
    EXPECT_EQ(copy->GetTopLevel(), &engine);
}

// The factory answers an id it cannot make with null, so callers must check the result.
TEST(FactoryTest, RefusedIds)
{
    CSynth engine;
    CInstModule module(&engine, nullptr, nullptr, 10, 10);
    for (int id : {0, -1, 449, 1000, 14, 39}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(module.CreateInst(&engine, &module, id, 0, 0), nullptr);
    }
    // The caller owns what CreateInst returns; it gets its parent and position from the arguments.
    std::unique_ptr<CInstCustom> made(module.CreateInst(&engine, &module, TypeId::Module, 4, 5));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsModule());
    EXPECT_EQ(made->GetGridX(), 4);
    EXPECT_EQ(made->GetParent(), &module);
    // Only the low 16 bits of the id count.
    std::unique_ptr<CInstCustom> wrapped(module.CreateInst(&engine, &module, 0x10001, 0, 0));
    // 0x10001 cut to 16 bits is 1, the Module's type id, so this succeeds where 1000, which fits
    // in 16 bits, is refused.
    EXPECT_NE(wrapped, nullptr);
}
