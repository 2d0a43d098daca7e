// The engine's top-level services: redraw requests and their road to the window (also from
// other threads), component refreshes, mouse capture, entering modules and the Ref base index,
// module ids, the modified notice and the sample-rate notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui_base/SchematicWndFace.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Document.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/Region.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"
#include "symbols/Symbol.h"
#include "symbols/SymbolLibrary.h"

namespace {

// A schematic window that writes down what the engine asks of it, and on which thread.
class CRecordingWindow : public CSchematicWndFace {
public:
    // Both lists grow together in Note, so entry i of one belongs to entry i of the other until a
    // test clears calls. That leaves threads as it is, so threads then holds the earlier calls'
    // entries as well.
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

    void RedrawNow() override { Note("now"); }
    void PaintComponent(CInstCustom* c) override { Note("paint " + Name(c)); }
    // The four numbers are edges, not a size: left, top, right, bottom, so "rect knob 1,2,30,40"
    // ends at x 30 and y 40.
    void PaintComponentRect(CInstCustom* c, int l, int t, int r, int b) override
    {
        Note("rect " + Name(c) + " " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
             std::to_string(b));
    }
    void RedrawComponent(CInstCustom* c, int mode) override { Note("redraw " + Name(c) + " " + std::to_string(mode)); }
    void RefreshNavigator(bool always) override { Note(always ? "nav always" : "nav in view"); }
    void CaptureMouse() override { Note("capture"); }

private:
    void Note(const std::string& call)
    {
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
    }
    // A null component is written as "-", which lets a rectangle asked for without a component
    // show up as "rect - 1,2,30,40" instead of crashing the recorder.
    static std::string Name(CInstCustom* c) { return c ? std::string(c->GetCaption().c_str()) : "-"; }
};

// A component that logs the window's leave and enter notices and the view it is given.
class CViewLogger : public CInstCustom {
public:
    // The log is borrowed and has to outlive the component. Nothing is logged during construction,
    // so the caption can be set in the body.
    CViewLogger(CSynth* engine, CInstCustom* parent, const char* name, std::vector<std::string>* log)
        : CInstCustom(engine, parent, nullptr, 0, 0), m_log(log)
    {
        SetCaption(name);
    }
    void BeforeChange() override { Log("before leave"); }
    void DestroyControls() override { Log("after leave"); }
    void AfterChange() override { Log("after enter"); }
    // Zoom and origin are cut to whole numbers to keep the expected strings short: a zoom of 10.0f
    // at 5, 6 with a window reads "view 1 10 5 6". The leading 1 or 0 tells whether a window was
    // passed.
    void CreateControls(CSchematicWndFace* window, float zoom, float x, float y) override
    {
        Log("view " + std::to_string(window != nullptr) + " " + std::to_string(int(zoom)) + " " +
            std::to_string(int(x)) + " " + std::to_string(int(y)));
    }

private:
    void Log(const std::string& what) { m_log->push_back(std::string(GetCaption().c_str()) + " " + what); }
    std::vector<std::string>* m_log;
};

// A sample-rate listener that counts its notices and remembers the thread of the last.
class CRateListener : public CInstCustom {
public:
    // The listener has no engine or parent. It reaches an engine through AddSampleRateListener
    // alone, so one listener type serves several engines in the same test.
    CRateListener() : CInstCustom(nullptr, nullptr, nullptr, 0, 0) {}
    void SampleRateChanged() override
    {
        ++notices;
        thread = std::this_thread::get_id();
    }
    int notices = 0;
    std::thread::id thread;
};

// A stand-in for a "Ref" component: input 0 carries the component it refers to, which the
// source's output answers.
class CReferenceSource : public CInstCustom {
public:
    CReferenceSource(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, CInstCustom* target)
        : CInstCustom(engine, parent, symbol, 0, 0), m_target(target) {}
    // Connector and index are ignored, as each source has a single answer. The target may be null,
    // which the test uses for the Ref itself, whose own answer plays no part.
    CInstCustom* R2L_GetInstCustom(int, short) override { return m_target; }

private:
    CInstCustom* m_target;
};

// A document that counts the calls to its modified flag. The base class runs first, so IsModified
// reports the real state while calls shows how many notices arrived.
class CRecordingDocument : public CDocument {
public:
    void SetModifiedFlag(bool modified) override
    {
        CDocument::SetModifiedFlag(modified);
        ++calls;
    }
    int calls = 0;
};

// Gives each test an engine attached to a recording window, on a thread marked as the GUI thread.
// Redraws asked for here are therefore painted at once, while those from other threads wait for
// RunPostedWork. The application settings are shared by the whole process, so they are copied
// before the test and put back after it.
class SynthServicesTest : public ::testing::Test {
protected:
    SynthServicesTest() : savedSettings(GetAppSettings()), engine(std::make_unique<CSynth>())
    {
        // This test's thread plays the GUI thread; posted work runs when it calls RunPostedWork.
        MarkGuiThread();
        engine->m_pSchematicWnd = &window;
        GetAppSettings().m_navigatorUpdates = 0;
    }
    // The engine goes first, while the window and the log it points to still exist; as members
    // declared after it they would otherwise be destroyed before it. Work still posted is then run
    // with the engine gone, so that it cannot spill into the next test, and the settings are
    // restored last.
    ~SynthServicesTest() override
    {
        engine.reset();
        RunPostedWork();
        GetAppSettings() = savedSettings;
    }

    CInstModule* Root() { return engine->m_pRootModule; }

    // A component in the module, with a caption the recording window writes down.
    CViewLogger* Add(CInstModule* module, const char* name)
    {
        auto* c = new CViewLogger(engine.get(), module, name, &log);
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    // The list base is what EnterModule adds to m_refBaseIndex on the way down into this module
    // and takes off again on the way up.
    CInstModule* AddModule(CInstModule* parent, int listBase, BYTE x = 20, BYTE y = 20)
    {
        auto* m = new CInstModule(engine.get(), parent, GetSymbol(TypeId::Module), x, y);
        parent->GetSchematic()->AddComponent(m);
        m->SetListIndex(listBase);
        return m;
    }

    CAppSettings savedSettings;
    std::unique_ptr<CSynth> engine;
    CRecordingWindow window;
    std::vector<std::string> log;
};

// Component and rectangle together choose the window call: both give "rect", a component alone
// "paint", a rectangle alone "rect" with no component, and neither gives "now". The navigator
// follows the paint, and the setting decides how: 0 refreshes it always, 1 when in view, 2 and 3
// not at all.
TEST_F(SynthServicesTest, ARedrawPaintsWhatIsAskedAndTheNavigatorAsTheSettingSays)
{
    CViewLogger* knob = Add(Root(), "knob");
    struct Case {
        bool component;
        bool withRect;
        bool navigator;
        int navigatorUpdates;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, false, false, 0, {"paint knob"}},
        {true, true, false, 0, {"rect knob 1,2,30,40"}},
        {false, true, false, 0, {"rect - 1,2,30,40"}},
        {false, false, false, 0, {"now"}},
        {true, false, true, 0, {"paint knob", "nav always"}},
        {false, false, true, 1, {"now", "nav in view"}},
        {true, true, true, 2, {"rect knob 1,2,30,40"}},
        {false, true, true, 3, {"rect - 1,2,30,40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "component " << c.component << " withRect " << c.withRect
                                          << " navigator " << c.navigator << " setting " << c.navigatorUpdates);
        GetAppSettings().m_navigatorUpdates = c.navigatorUpdates;
        window.calls.clear();
        // The rectangle is passed in every case, even when withRect is false, so a plain "paint
        // knob" also shows that the coordinates are then ignored.
        engine->RequestRedraw(c.component ? knob : nullptr, c.withRect, 1, 2, 30, 40, c.navigator);
        EXPECT_EQ(window.calls, c.expected);
    }
}

// Two separate reasons to drop a request. The freeze is lifted before the window is detached, so
// in the second half the missing window alone must stop all four calls.
TEST_F(SynthServicesTest, AFrozenOrWindowlessEngineDropsRedraws)
{
    CViewLogger* knob = Add(Root(), "knob");
    engine->m_redrawFreeze = 1;
    engine->RequestRedraw(knob, false, 0, 0, 0, 0, true);
    engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, true);
    EXPECT_TRUE(window.calls.empty());
    engine->m_redrawFreeze = 0;
    engine->m_pSchematicWnd = nullptr;
    engine->RequestRedraw(knob, false, 0, 0, 0, 0, true);
    gdip::Region region(gdip::RectF(0, 0, 1, 1));
    engine->RedrawComponent(knob, &region);
    engine->RefreshComponent(knob, 1, true);
    engine->CaptureMouse();
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(SynthServicesTest, ARegionRedrawTurnsGridSquaresIntoWindowPixels)
{
    CInstModule* sub = AddModule(Root(), 0, 5, 7);
    sub->SetCaption("sub");
    // Zoom and scroll origin are set on the root, the module that holds sub, because a component's
    // place on the screen follows from the view of its parent.
    Root()->SetZoom(12.0f);
    Root()->SetScrollOrigin(30.0f, 40.0f);

    // left (5 + 1.5) x 12 - 30, top (7 + 2.25) x 12 - 40; width 3.3 x 12 + 2 and height
    // 4.1 x 12 + 2 truncated; the navigator too.
    gdip::Region region(gdip::RectF(1.5f, 2.25f, 3.3f, 4.1f));
    engine->RedrawComponent(sub, &region);
    // The size is cut to whole pixels before it is added: width 41.6 becomes 41 and height 51.2
    // becomes 51, so right is 48 + 41 = 89 and bottom is 71 + 51 = 122.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"rect sub 48,71,89,122", "nav always"}));

    // The redraw freeze holds it back; a missing region or component does nothing.
    window.calls.clear();
    engine->m_redrawFreeze = 1;
    engine->RedrawComponent(sub, &region);
    engine->m_redrawFreeze = 0;
    engine->RedrawComponent(sub, nullptr);
    engine->RedrawComponent(nullptr, &region);
    EXPECT_TRUE(window.calls.empty());

    // An infinite region stays inside the int range.
    gdip::Region everything;
    engine->RedrawComponent(sub, &everything);
    // The two calls are the rectangle and the navigator. Just the start of the first is compared,
    // since the test does not fix the edges an unbounded region is cut to.
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[0].rfind("rect sub ", 0), 0u);
}

// Unlike RequestRedraw, RefreshComponent and CaptureMouse pass through the freeze. The first call
// gives "redraw knob 3" and "nav always". A null component skips the redraw but still refreshes
// the navigator, giving the second "nav always". With the setting at 2 the last refresh leaves the
// navigator out.
TEST_F(SynthServicesTest, ARefreshRedrawsTheComponentWithItsModeEvenWhileFrozen)
{
    CViewLogger* knob = Add(Root(), "knob");
    engine->m_redrawFreeze = 2;
    engine->RefreshComponent(knob, 3, true);
    engine->RefreshComponent(nullptr, 1, true);
    GetAppSettings().m_navigatorUpdates = 2;
    engine->RefreshComponent(knob, 1, true);
    engine->CaptureMouse();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"redraw knob 3", "nav always", "nav always", "redraw knob 1",
                                                      "capture"}));
}

TEST_F(SynthServicesTest, EnteringModulesNotifiesBothModulesAndKeepsTheRefBaseIndex)
{
    // The root holds P (list base 1); P holds the Ref, its source and module A (4); A holds
    // B (3), B holds C (2).
    Add(Root(), "r");
    CInstModule* p = AddModule(Root(), 1);
    Add(p, "p");
    CInstModule* a = AddModule(p, 4);
    Add(a, "a");
    CInstModule* b = AddModule(a, 3);
    CInstModule* c = AddModule(b, 2);

    std::unique_ptr<CSymbol> symbol = std::make_unique<CSymbol>(&SymbolLibrary());
    symbol->SetId(902);
    symbol->SetBounds(-1, 0, 6, 4);
    symbol->AddInput(CT_POINTER, 0, 1, "");
    symbol->AddOutput(CT_POINTER, 5, 1, "");
    auto* source = new CReferenceSource(engine.get(), p, symbol.get(), a);
    p->GetSchematic()->AddComponent(source);
    auto* ref = new CReferenceSource(engine.get(), p, symbol.get(), nullptr);
    p->GetSchematic()->AddComponent(ref);

    engine->EnterModule(p, &window, 10.0f, 0, 0);
    log.clear();
    engine->EnterModuleOf(ref, &window, 10.0f, 5, 6);
    EXPECT_EQ(engine->m_pCurrentModule, p) << "a Ref that refers to nothing enters nothing";
    EXPECT_TRUE(log.empty());

    // The link runs from the source's output to the Ref's input 0. Through it the engine can ask
    // the source what the Ref refers to and gets module A; without it the same call above changed
    // nothing.
    CLink* link = new CLink(p);
    link->SetStartConnector(source->GetOutput(0));
    link->SetEndConnector(ref->GetInput(0));
    p->GetSchematic()->AddLink(link);

    engine->EnterModuleOf(ref, &window, 10.0f, 5, 6);
    EXPECT_EQ(engine->m_pCurrentModule, a);
    EXPECT_EQ(engine->m_pEnteredRef, ref);
    // Entering through a Ref starts counting at 0: A's own list base of 4 is not added.
    EXPECT_EQ(engine->m_refBaseIndex, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"p before leave", "p after leave", "a view 1 10 5 6", "a after enter"}));

    struct Step {
        CInstModule* module;
        int baseIndex;
        const char* why;
    };
    // The steps build on each other and must stay in this order: 0 + 3 = 3, 3 + 2 = 5, 5 - 2 = 3,
    // 3 - 3 = 0. Going up takes off the base of the module being left. The step from A to P is the
    // exception: it sets 0 and does not take off A's 4. At the root the index becomes -1, meaning
    // no Ref is entered.
    const Step steps[] = {
        {b, 3, "down into B adds B's list base"},
        {c, 5, "down into C adds C's"},
        {b, 3, "up from C takes C's off again"},
        {a, 0, "up from B takes B's off"},
        {p, 0, "the module holding the Ref starts again at 0"},
        {Root(), -1, "the root forgets the Ref"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        engine->EnterModule(s.module, &window, 10.0f, 0, 0);
        EXPECT_EQ(engine->m_pCurrentModule, s.module);
        EXPECT_EQ(engine->m_refBaseIndex, s.baseIndex);
    }
    EXPECT_EQ(engine->m_pEnteredRef, nullptr);

    // A jump (a path entry of the navigator) straight to the module holding the Ref: 0.
    engine->EnterModule(p, &window, 10.0f, 0, 0);
    engine->EnterModuleOf(ref, &window, 10.0f, 0, 0);
    engine->EnterModule(b, &window, 10.0f, 0, 0);
    engine->EnterModule(c, &window, 10.0f, 0, 0);
    EXPECT_EQ(engine->m_refBaseIndex, 5);
    engine->EnterModule(p, &window, 10.0f, 0, 0);
    EXPECT_EQ(engine->m_refBaseIndex, 0);
    EXPECT_EQ(engine->m_pEnteredRef, ref);

    // A null module is ignored, so P stays current and the forwarding below still has a module to
    // reach.
    engine->EnterModule(nullptr, &window, 10.0f, 0, 0);
    EXPECT_EQ(engine->m_pCurrentModule, p);

    // The view of the current module is handed on.
    log.clear();
    engine->ForwardToCurrentModule(&window, 8.0f, 1, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"p view 1 8 1 2"}));
}

// Ids are signed 16-bit numbers handed out by counting: 1 up to 32767, then on from -32768 up to
// -2. Handing out -2 sets m_moduleIdWrapped, and from then on each request searches the module
// tree instead. The test sets m_nextModuleId directly to reach both ends without counting through
// all the ids.
TEST_F(SynthServicesTest, ModuleIdsRunThroughTheSixteenBitsThenReuseFreeOnes)
{
    EXPECT_EQ(engine->NewModuleId(), 1);
    EXPECT_EQ(engine->NewModuleId(), 2);
    engine->m_nextModuleId = 32766;
    EXPECT_EQ(engine->NewModuleId(), 32766);
    EXPECT_EQ(engine->NewModuleId(), 32767);
    EXPECT_EQ(engine->NewModuleId(), -32768);
    engine->m_nextModuleId = -3;
    EXPECT_EQ(engine->NewModuleId(), -3);
    EXPECT_EQ(engine->m_moduleIdWrapped, 0);
    EXPECT_EQ(engine->NewModuleId(), -2);
    EXPECT_EQ(engine->m_moduleIdWrapped, 1) << "-1 is never handed out";

    // Run out: the first id no module of the tree holds, nested modules included.
    CInstModule* a = AddModule(Root(), 0);
    CInstModule* b = AddModule(a, 0);
    CInstModule* c = AddModule(Root(), 0);
    a->SetLinkId(1);
    b->SetLinkId(2);
    c->SetLinkId(4);
    // The tree holds 1, 2 and 4, so 3 is the first gap. The search reserves nothing, which is why
    // asking again gives 3 until a module takes it. Once c moves from 4 to 3, its old id 4 is free
    // and comes next.
    EXPECT_EQ(engine->NewModuleId(), 3);
    EXPECT_EQ(engine->NewModuleId(), 3) << "an id counts as used once a module holds it";
    c->SetLinkId(3);
    EXPECT_EQ(engine->NewModuleId(), 4);
}

TEST_F(SynthServicesTest, TheModifiedFlagReachesAnAttachedDocumentOnly)
{
    engine->NotifyModified(true);  // none attached
    CRecordingDocument document;
    engine->m_pModifiedDocument = &document;
    engine->NotifyModified(true);
    EXPECT_TRUE(document.IsModified());
    engine->NotifyModified(false);
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(document.calls, 2);
    // The document is local to the test and the engine outlives it, so the pointer has to be
    // cleared before the document goes.
    engine->m_pModifiedDocument = nullptr;
}

TEST_F(SynthServicesTest, ADriversRateChangeIsPostedAndTellsEveryEnginesListeners)
{
    CMessageRecorder messages;
    auto other = std::make_unique<CSynth>();
    auto closing = std::make_unique<CSynth>();
    CRateListener first, second, third, gone;
    engine->AddSampleRateListener(&first);
    engine->AddSampleRateListener(&second);
    other->AddSampleRateListener(&third);
    closing->AddSampleRateListener(&gone);

    // The call names no engine: it posts one piece of work that later walks the engines open at
    // that time. Joining the thread before checking makes sure the request has been posted.
    std::thread driver([] { CSynth::AllSampleRateChanged(48000.0); });
    driver.join();
    EXPECT_EQ(first.notices + second.notices + third.notices, 0) << "nothing happens on the driver's thread";
    EXPECT_EQ(messages.Count(), 0);

    closing.reset();  // an engine that closes before the GUI thread gets to it is left out
    RunPostedWork();
    for (CRateListener* l : {&first, &second, &third}) {
        EXPECT_EQ(l->notices, 1);
        EXPECT_EQ(l->thread, std::this_thread::get_id());
    }
    EXPECT_EQ(gone.notices, 0);
    // One message for the change as a whole, not one for each engine told.
    EXPECT_EQ(messages.Texts(), (std::vector<CString>{"CSynth::AllSampleRateChanged> sampleRate=48000.000000"}));

    // The device components' own notice: in list order, once each.
    engine->RemoveSampleRateListener(&first);
    // This notice runs at once on the calling thread and stays within this engine: second rises to
    // 2, while third, registered with the other engine, stays at 1, as does first, just removed.
    engine->NotifySampleRate();
    EXPECT_EQ(first.notices, 1);
    EXPECT_EQ(second.notices, 2);
    EXPECT_EQ(third.notices, 1);
}

TEST_F(SynthServicesTest, ARedrawFromAnotherThreadIsPaintedOnTheGuiThread)
{
    CViewLogger* knob = Add(Root(), "knob");
    CViewLogger* slider = Add(Root(), "slider");
    std::thread worker([&] {
        engine->RequestRedraw(knob, false, 0, 0, 0, 0, true);
        engine->RequestRedraw(knob, false, 0, 0, 0, 0, true);  // the same again: painted once
        engine->RequestRedraw(slider, true, 1, 2, 3, 4, false);
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
    });
    worker.join();
    EXPECT_TRUE(window.calls.empty()) << "the worker never touches the window";

    EXPECT_GE(RunPostedWork(), 1);
    // Requests are painted in the order they were made. The repeated knob request is merged with
    // the first, navigator refresh included, so four requests give three paints and one "nav
    // always".
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"paint knob", "nav always", "rect slider 1,2,3,4", "now"}));
    for (std::thread::id id : window.threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    // A component taken out of the shown module before the GUI thread gets to it is not
    // painted; the others are.
    window.calls.clear();
    std::thread([&] {
        engine->RequestRedraw(slider, false, 0, 0, 0, 0, false);
        engine->RequestRedraw(knob, false, 0, 0, 0, 0, false);
    }).join();
    Root()->GetSchematic()->RemoveComponent(slider);
    RunPostedWork();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"paint knob"}));
    // Removing the component from the schematic hands it back to the test, which must delete it.
    // That waits until the posted work has run, since a request naming it was still queued.
    delete slider;

    // A flood collapses into one redraw of everything.
    window.calls.clear();
    std::thread([&] {
        // Each rectangle differs (0 to 1, then 1 to 2, and so on), so merging equal requests
        // cannot shrink the batch. It is the limit on waiting requests that has to turn it into
        // "now".
        for (int k = 0; k < 1000; ++k)
            engine->RequestRedraw(knob, true, k, 0, k + 1, 1, false);
    }).join();
    EXPECT_EQ(RunPostedWork(), 1) << "one wake-up for the whole batch";
    ASSERT_FALSE(window.calls.empty());
    EXPECT_LE(window.calls.size(), size_t(CRedrawPost::kMaxWaiting));
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "now"), window.calls.end());

    // An engine closed before the GUI thread gets to its requests paints nothing.
    window.calls.clear();
    std::thread([&] { engine->RequestRedraw(knob, false, 0, 0, 0, 0, false); }).join();
    // Closing the engine also ends the knob the waiting request names, so the posted work must
    // drop the request without touching either. The fixture's own reset later finds an empty
    // pointer and does nothing.
    engine.reset();
    RunPostedWork();
    EXPECT_TRUE(window.calls.empty());
}

}  // namespace
