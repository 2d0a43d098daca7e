// Edit actions through CSchematicWnd::ApplyAction: nothing for a null action, the modified
// flag, the copies for linked modules (depth-first order, the selected module's id for
// selection actions, never for actions that do not spread), the engine's relink, compile and
// re-evaluation asked of the action alone and in order, the engine lock around structural
// edits, and the history's cap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "engine/AppSettings.h"
#include "model/factory/TypeIds.h"
#include "platform/window/Messages.h"
#include "schematic_window/window/ConnTypeChooser.h"
#include "schematic_window/actions/EditAction.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/module/ModuleTestSupport.h"

using namespace modeltest;

namespace {

// What the actions and the probe saw, in order.
struct CEventLog {
    // Actions write here even from their destructors, so the log has to outlive every action that
    // points to it.
    std::vector<std::string> events;
    int destroyed = 0;
};

// An action that logs its steps under a name and answers the queries the test sets.
class CTestAction : public CSchEditAction {
public:
    // The tests fill this by position, so the order of the fields matters: {true, true, false,
    // false, false} spreads and targets the selection.
    struct Answers {
        bool spreads = true;
        bool targetsSelection = false;
        bool needsCompile = false;
        bool needsRelink = false;
        bool structural = false;
    };

    CTestAction(CSchematicModifier* modifier, CEventLog* log, const std::string& name, const Answers& answers)
        : CSchEditAction(modifier, false), m_pLog(log), m_name(name), m_answers(answers)
    {
    }
    ~CTestAction() override { ++m_pLog->destroyed; }

    void Do() override
    {
        // The lock state is part of the text, so comparing the event list also checks whether the
        // lock was held during the step.
        m_pLog->events.push_back("do " + m_name + (EngineLockHeld() ? " locked" : ""));
    }
    void Undo() override { m_pLog->events.push_back("undo " + m_name); }
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override
    {
        // The count is kept on the action that was asked for a copy, so the original tells how
        // many copies were made.
        ++m_clones;
        // A copy asks for everything: ApplyAction must never ask it.
        Answers copyAnswers = m_answers;
        copyAnswers.needsCompile = true;
        copyAnswers.needsRelink = true;
        // The target's caption goes into the name, so an edit copied to the module "first" logs as
        // "edit@first".
        auto* copy = new CTestAction(m_pModifier, m_pLog, m_name + "@" + target.GetItem()->GetCaption().c_str(),
                                     copyAnswers);
        copy->m_bCopy = true;
        // The place of the edit is carried over from the source module to the target.
        copy->m_origin = m_origin.Remap(source, target);
        return copy;
    }
    bool TargetsSelection() override { return m_answers.targetsSelection; }
    bool SpreadsToCopies() override { return m_answers.spreads; }
    bool NeedsCompile() override
    {
        // The question itself is recorded, so a test can tell an action that answered no from one
        // that was never asked.
        m_bAskedCompile = true;
        return m_answers.needsCompile;
    }
    bool NeedsWirelessRelink() override
    {
        m_bAskedRelink = true;
        return m_answers.needsRelink;
    }
    bool ChangesStructure() override { return m_answers.structural; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override
    {
        // Each flag that is set adds its word, and the lock state comes last, as in "after link do
        // locked".
        m_pLog->events.push_back(std::string("after ") + m_name + (afterDo ? " do" : "") + (afterRedo ? " redo" : "") +
                                 (afterUndo ? " undo" : "") + (EngineLockHeld() ? " locked" : ""));
    }

    CEventLog* m_pLog;
    std::string m_name;
    Answers m_answers;
    int m_clones = 0;
    bool m_bCopy = false;
    bool m_bAskedCompile = false;
    bool m_bAskedRelink = false;
};

// A component of the shown module that logs the engine's re-evaluation.
class CEvaluationProbe : public CRecorder {
public:
    using CRecorder::CRecorder;
    // Null until the fixture's Probe sets it; until then a re-evaluation goes unlogged.
    CEventLog* m_pLog = nullptr;
    void AfterCompile() override
    {
        if (m_pLog)
            m_pLog->events.push_back("aftercompile");
    }
};

class EditActionTest : public ModulePinFixture {
protected:
    EditActionTest() : root(engine.m_pRootModule)
    {
        window.GetModifier().SetEngine(&engine);
    }
    // This body runs before the members are destroyed, so the engine has dropped its window
    // pointer by the time the window goes. The base fixture, which holds the engine, is destroyed
    // last.
    ~EditActionTest() override
    {
        // The window clears its history (deleting the actions) before the design goes.
        engine.m_pSchematicWnd = nullptr;
    }

    // Link id 0 means the module is not linked; modules with the same other id are copies of each
    // other. The parent's schematic holds the new module.
    CInstModule* Module(CInstModule* parent, const char* caption, short linkId)
    {
        auto* m = static_cast<CInstModule*>(parent->CreateInst(&engine, parent, TypeId::Module, 4, 4));
        m->SetCaption(caption);
        m->SetLinkId(linkId);
        parent->GetSchematic()->AddComponent(m);
        return m;
    }
    // The probe writes to the same log as the actions, which shows where the re-evaluation falls
    // among their steps.
    CEvaluationProbe* Probe(CInstModule* module)
    {
        auto* probe = new CEvaluationProbe(&engine, module, floatSymbol.get(), 0, 0);
        probe->m_pLog = &log;
        module->GetSchematic()->AddComponent(probe);
        return probe;
    }
    // The caller passes the result to ApplyAction, after which the window's history deletes it.
    CTestAction* Action(const std::string& name, const CTestAction::Answers& answers = {})
    {
        return new CTestAction(&window.GetModifier(), &log, name, answers);
    }
    std::vector<std::string> Names(const std::vector<std::string>& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : log.events) {
            for (const std::string& p : prefix) {
                if (e.compare(0, p.size(), p) == 0)
                    out.push_back(e);
            }
        }
        return out;
    }

    CInstModule* root;
    // Members are destroyed in reverse order, so the log must stay declared before the window: the
    // window's history deletes its actions, and their destructors still count in the log.
    CEventLog log;
    CSchematicWnd window;
};

TEST_F(EditActionTest, ANullActionChangesAndRecordsNothing)
{
    // A null action must leave both the history and the modified flag untouched.
    window.ApplyAction(nullptr);
    EXPECT_EQ(window.GetHistory().GetAppliedCount(), 0u);
    EXPECT_FALSE(window.GetHistory().IsModified());
}

TEST_F(EditActionTest, TheFirstActionSetsTheModifiedFlagAndItStaysSet)
{
    ASSERT_FALSE(window.GetHistory().IsModified());
    window.ApplyAction(Action("a"));
    EXPECT_TRUE(window.GetHistory().IsModified());
    window.ApplyAction(Action("b"));
    EXPECT_TRUE(window.GetHistory().IsModified());
    EXPECT_EQ(window.GetHistory().GetAppliedCount(), 2u);
    EXPECT_EQ(window.GetHistory().GetApplied(0)->m_bDone, 1);
}

TEST_F(EditActionTest, AnEditInALinkedModuleIsRepeatedInEveryCopyDepthFirst)
{
    // root: source (7), group { first (7), other (8) }, second (7). The source's own inside
    // holds a module of the same id, which is not visited.
    CInstModule* source = Module(root, "source", 7);
    CInstModule* group = Module(root, "group", 0);
    Module(group, "first", 7);
    Module(group, "other", 8);
    Module(root, "second", 7);
    Module(source, "inside", 7);
    // The shown module is where the edit takes place, so its link id decides which modules get
    // copies.
    engine.m_pCurrentModule = source;
    Probe(source);

    CTestAction* action = Action("edit");
    window.ApplyAction(action);

    // "first" and "second" share id 7. "other" has a different id, and "inside" lies within the
    // source itself.
    EXPECT_EQ(action->m_clones, 2);
    ASSERT_EQ(window.GetHistory().GetAppliedCount(), 3u);
    EXPECT_EQ(window.GetHistory().GetApplied(0), action);
    // Every Do runs before the first AfterApply, and the engine re-evaluates once after them all,
    // not once per copy.
    const std::vector<std::string> expected = {"do edit",        "do edit@first",        "do edit@second",
                                               "after edit do",  "after edit@first do",  "after edit@second do",
                                               "aftercompile"};
    EXPECT_EQ(log.events, expected);
    // The original starts the run of actions and the copies are marked as belonging to the one
    // before.
    EXPECT_FALSE(window.GetHistory().GetApplied(0)->JoinsPrevious());
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* copy = static_cast<CTestAction*>(window.GetHistory().GetApplied(i));
        EXPECT_TRUE(copy->JoinsPrevious());
        // Only the action itself says what the engine must do.
        EXPECT_FALSE(copy->m_bAskedCompile);
        EXPECT_FALSE(copy->m_bAskedRelink);
    }
    EXPECT_TRUE(action->m_bAskedCompile);
    EXPECT_TRUE(action->m_bAskedRelink);
}

TEST_F(EditActionTest, WhichModulesGetCopies)
{
    struct Case {
        const char* name;
        short shownId;    // link id of the shown module
        bool selectOne;   // one module (id 9, shared with "nine") selected
        CTestAction::Answers answers;
        int clones;
    };
    // "three" can only match a shown module with id 3, and "nine" only the selected module. The
    // selection case also has shown id 3, so a copy made for the wrong module would appear under
    // the name "three".
    const Case cases[] = {
        {"unlinked shown module", 0, false, {}, 0},
        {"id used once", 5, false, {}, 0},
        {"shared id", 3, false, {}, 1},
        {"does not spread", 3, false, {false, false, false, false, false}, 0},
        {"selection action follows the selected module", 3, true, {true, true, false, false, false}, 1},
        {"ordinary action ignores the selection", 0, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstModule* shown = Module(root, "shown", c.shownId);
        CInstModule* three = Module(root, "three", 3);
        CInstModule* selected = Module(shown, "selected", 9);
        CInstModule* nine = Module(root, "nine", 9);
        engine.m_pCurrentModule = shown;
        window.GetModifier().GetSelection().clear();
        if (c.selectOne)
            window.GetModifier().GetSelection().push_back(CSchItemRef(selected));
        // With the log emptied for each case, events[0] is the action's own Do and events[1] is
        // that of its copy.
        log.events.clear();
        CTestAction* action = Action("a", c.answers);
        window.ApplyAction(action);
        EXPECT_EQ(action->m_clones, c.clones);
        if (c.clones == 1) {
            const std::string target = c.selectOne ? "nine" : "three";
            EXPECT_EQ(log.events[1], "do a@" + target);
        }
        // The selection and the current module refer to modules deleted below, so both are reset
        // first.
        window.GetModifier().GetSelection().clear();
        engine.m_pCurrentModule = root;
        // "selected" is missing from this list because it is a component of the shown module, not
        // of the root. Each module is taken out of the schematic before it is deleted.
        for (CInstModule* m : {shown, three, nine}) {
            root->GetSchematic()->RemoveComponent(m);
            delete m;
        }
    }
}

TEST_F(EditActionTest, DuringATrackerGestureTheTrackersModuleIsThePlaceOfTheEdit)
{
    // The shown module is unlinked; the module whose panel is edited in place shares id 4.
    CInstModule* shown = Module(root, "shown", 0);
    CInstModule* panel = Module(shown, "panel", 4);
    Module(root, "four", 4);
    engine.m_pCurrentModule = shown;
    window.m_tracker.Reset(CSchItemRef(panel));
    ASSERT_EQ(window.m_tracker.GetModule(), CSchItemRef(panel));
    struct Case {
        bool gesture, rubberBand;
        int clones;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
    for (const Case& c : cases) {
        window.m_bTrackerGesture = c.gesture;
        window.m_bTrackerRubberBand = c.rubberBand;
        log.events.clear();
        CTestAction* action = Action("move");
        window.ApplyAction(action);
        EXPECT_EQ(action->m_clones, c.clones) << c.gesture << c.rubberBand;
        if (c.clones == 1) {
            EXPECT_EQ(log.events[1], "do move@four");
        }
    }
    window.m_bTrackerGesture = window.m_bTrackerRubberBand = false;
}

TEST_F(EditActionTest, TheConnectorTypeChooserLaysOutItsCellsAndHandsTheChoiceToTheWindow)
{
    CEvaluationProbe* probe = Probe(root);
    // The settings are shared by the whole program, so the loop's changes are undone from this
    // copy before the rest of the test.
    const CAppSettings saved = GetAppSettings();
    struct Case {
        bool advanced;
        size_t entries;
        int width, height;
        std::vector<int> rows;
    } cases[] = {{true, 21, 66, 158, {0, 20, 45, 70, 95, 115, 135}}, {false, 10, 66, 93, {0, 20, 45, 70}}};
    for (const Case& c : cases) {
        GetAppSettings().m_advancedMode = c.advanced;
        CConnTypeChooser chooser(&window, CSchItemRef(probe), 0);
        ASSERT_EQ(chooser.GetEntries().size(), c.entries);
        std::vector<int> rows;
        // Only the previous row is compared, so this relies on the entries coming row by row.
        for (const CConnTypeChooser::Entry& e : chooser.GetEntries()) {
            if (rows.empty() || rows.back() != e.y)
                rows.push_back(e.y);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(chooser.GetSize().Width, c.width);
        EXPECT_EQ(chooser.GetSize().Height, c.height);
        // Near the screen's right and bottom edges it is pulled in.
        const gdip::Point at = chooser.PlaceOnScreen(1270, 1000, 1280, 1024);
        // 1270 + 66 passes the right edge at 1280, so x becomes 1214. In advanced mode 1000 + 158
        // passes 1024 and y becomes 866; the shorter simple layout gives 931.
        EXPECT_EQ(at.X, 1280 - c.width);
        EXPECT_EQ(at.Y, 1024 - c.height);
        const gdip::Point free = chooser.PlaceOnScreen(100, 200, 1280, 1024);
        EXPECT_EQ(free.X, 100);
        EXPECT_EQ(free.Y, 200);
    }
    GetAppSettings() = saved;

    CConnTypeChooser chooser(&window, CSchItemRef(probe), 0);
    EXPECT_EQ(chooser.GetCurrentType(), CString("Float"));
    // The pointer within one cell redraws once; another cell or off the cells, once more.
    EXPECT_TRUE(chooser.Hover(5, 5));
    // (10, 12) lies in the same cell as (5, 5), so nothing needs redrawing.
    EXPECT_FALSE(chooser.Hover(10, 12));
    EXPECT_TRUE(chooser.Hover(25, 5));
    // In the advanced size of 66 by 158 this is the last pixel inside, and no cell covers it.
    // Leaving a cell counts as a change once; staying off the cells does not.
    EXPECT_TRUE(chooser.Hover(65, 157));
    EXPECT_FALSE(chooser.Hover(65, 157));
    EXPECT_FALSE(chooser.Hover(300, 5));  // outside: no change
    // A press inside but off the cells keeps it open; Escape closes it choosing nothing.
    EXPECT_FALSE(chooser.Press(65, 157));
    EXPECT_TRUE(chooser.KeyDown(VK_ESCAPE));
    EXPECT_EQ(window.GetHistory().GetAppliedCount(), 0u);

    // A press on "Mono" (second group, third cell) retypes the connector as an edit action.
    CConnTypeChooser second(&window, CSchItemRef(probe), 0);
    // The cell is looked up by name rather than by a fixed position. If no entry matches, -1
    // remains and the assertion stops the test before it is used as an index.
    int mono = -1;
    for (size_t k = 0; k < second.GetEntries().size(); ++k) {
        if (second.GetEntries()[k].name == CString("Mono"))
            mono = int(k);
    }
    ASSERT_GE(mono, 0);
    const gdip::Rect cell = CConnTypeChooser::CellRect(second.GetEntries()[size_t(mono)]);
    EXPECT_TRUE(second.Press(cell.X + 3, cell.Y + 3));
    EXPECT_TRUE(second.IsClosed());
    // The choice goes through the window as one action and takes effect at once, as the connector
    // type below shows.
    EXPECT_EQ(window.GetHistory().GetAppliedCount(), 1u);
    EXPECT_EQ(CSchItemRef(probe).GetConnectorType(0), CT_MONO);
    // A press outside closes it choosing nothing.
    CConnTypeChooser third(&window, CSchItemRef(probe), 0);
    // A new chooser reads the type from the connector, so it starts from the one just chosen.
    EXPECT_EQ(third.GetCurrentType(), CString("Mono"));
    EXPECT_TRUE(third.Press(-5, 10));
    EXPECT_EQ(window.GetHistory().GetAppliedCount(), 1u);
}

TEST_F(EditActionTest, StructuralEditsHoldTheEngineLockAndCompileOnlyWithADevice)
{
    // The rest of the test depends on this: the compile request below must build nothing because
    // there is no device.
    ASSERT_EQ(g_audioDevice, AUDIO_NONE);
    engine.m_pCurrentModule = root;
    Probe(root);
    // Taken after the setup, so a later difference could only come from the two actions.
    const int callId = engine.m_callId;
    CTestAction::Answers structural;
    structural.structural = true;
    structural.needsCompile = true;
    window.ApplyAction(Action("link", structural));
    window.ApplyAction(Action("value"));
    // For a structural edit the lock covers both Do and AfterApply. The plain edit runs without
    // it, and each action is followed by its own re-evaluation.
    const std::vector<std::string> expected = {"do link locked", "after link do locked", "aftercompile",
                                               "do value",       "after value do",       "aftercompile"};
    EXPECT_EQ(log.events, expected);
    // No audio device: nothing was built (a build advances the call-id counter).
    EXPECT_EQ(engine.m_callId, callId);
    EXPECT_FALSE(EngineLockHeld());

    auto* link = static_cast<CTestAction*>(window.GetHistory().GetApplied(0));
    log.events.clear();
    window.UndoAction(link);
    // Undo does not log the lock state, so only the step after it can show the lock. The exact
    // comparison also rules out a re-evaluation of the probe here.
    EXPECT_EQ(log.events, (std::vector<std::string>{"undo link", "after link undo locked"}));
}

TEST_F(EditActionTest, TheHistoryKeepsTheNewestActionsAndStaysModified)
{
    CSchActionHistory history;
    const size_t total = CSchActionHistory::kMaxApplied + 5;
    // Push only stores an action and does not run it, so a null modifier is enough.
    for (size_t i = 0; i < total; ++i)
        history.Push(new CTestAction(nullptr, &log, "n" + std::to_string(i), {}));
    EXPECT_EQ(history.GetAppliedCount(), CSchActionHistory::kMaxApplied);
    // Five more than the cap were pushed, so the oldest, n0 to n4, were deleted and n5 is now at
    // index 0.
    EXPECT_EQ(log.destroyed, 5);
    EXPECT_EQ(static_cast<CTestAction*>(history.GetApplied(0))->m_name, "n5");
    // Dropping old actions does not make the design count as unchanged.
    EXPECT_TRUE(history.IsModified());
    history.Clear();
    // Clearing deletes the remaining actions too, so each one has been destroyed exactly once.
    EXPECT_EQ(log.destroyed, int(total));
    EXPECT_EQ(history.GetAppliedCount(), 0u);
}

TEST_F(EditActionTest, TheWindowDeletesItsActionsUnderTheEngineLockWhenItGoes)
{
    struct CLockWitness : CTestAction {
        using CTestAction::CTestAction;
        bool* m_pLocked = nullptr;
        // The pointer is followed without a check, so it must be set before the action can be
        // deleted.
        ~CLockWitness() override { *m_pLocked = EngineLockHeld(); }
    };
    // Declared outside the block so that it still exists when the window's destruction deletes the
    // action and writes to it.
    bool locked = false;
    {
        CSchematicWnd other;
        other.GetModifier().SetEngine(&engine);
        auto* action = new CLockWitness(&other.GetModifier(), &log, "w", {});
        action->m_pLocked = &locked;
        other.ApplyAction(action);
    }
    EXPECT_TRUE(locked);
}

}  // namespace
