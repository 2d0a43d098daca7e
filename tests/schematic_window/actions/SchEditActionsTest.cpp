// The edit action classes on a real engine: Do then Undo gives back the module's record byte
// for byte and Redo repeats Do; which classes change the graph; the compile and relink answers
// and the wireless refresh; saved values of a link into a data component; bend points and
// sizes in grid squares; what an action owns and frees; copies for linked modules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/data/values/InstEditBase.h"
#include "model/panels/InstGuiObject.h"
#include "platform/MessageBox.h"
#include "tests/model/SettingsScope.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "model/factory/TypeIds.h"
#include "schematic_window/actions/SchEditActions.h"
#include "symbols/SymbolLibrary.h"
#include "tests/schematic_window/ModifierTestSupport.h"

using namespace modtest;

namespace {

// Runs the edit actions directly, calling Do, Undo and Redo by hand, and judges them mostly by the
// bytes a module's schematic saves: equal bytes mean the design came back exactly. The fixture
// places components, links them and takes the records, while Perform runs an action and marks it
// done. What an action takes out of the design stays alive inside it until it is destroyed, so
// several tests end an action's scope on purpose. This counter is shared by the tests that watch
// such frees, and each of them sets it to zero first.
int g_probesDestroyed = 0;

// Counts its destruction.
class CCountedProbe : public CProbe {
public:
    using CProbe::CProbe;
    ~CCountedProbe() override { ++g_probesDestroyed; }
};

// A Wireless Output that logs the triggers reaching its input 0.
class CLoggingTransmitter : public CInstWirelessOut {
public:
    using CInstWirelessOut::CInstWirelessOut;
    // The trigger is logged before the base class handles it, so the log keeps arrival order even
    // if handling one trigger brings in another.
    void L2R_TriggerId(int callId, short i) override
    {
        m_triggers.emplace_back(callId, i);
        CInstWirelessOut::L2R_TriggerId(callId, i);
    }
    std::vector<std::pair<int, short>> m_triggers;
};

// Adds to the modifier fixture a symbol with Mono connectors, the byte record of a module, and a
// helper that leaves an action in its done state.
class SchEditActionsTest : public ModifierFixture {
protected:
    // The symbol has two inputs and one output. Connectors are counted with inputs first, so the
    // output is connector 2, the same number the float probes use for theirs.
    SchEditActionsTest()
        : monoSymbol(MakeSymbol(951, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 8, 2}}))
    {
        monoSymbol->SetBounds(0, 0, 8, 4);
    }

    // Saves the schematic of the given module, or of the root when none is given, into a byte
    // vector. Two calls around an action can then be compared with a plain equality.
    std::vector<BYTE> Record(CInstModule* module = nullptr)
    {
        module = module ? module : root;
        return Store([&](CArchive& ar) { module->GetSchematic()->SaveBin(ar); });
    }
    CProbe* Mono(int x, int y, CInstModule* module = nullptr)
    {
        module = module ? module : root;
        auto* c = new CProbe(&engine, module, monoSymbol.get(), BYTE(x), BYTE(y));
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    // The module's own factory builds the component, and the cast is not checked, so the type id
    // must be one whose class derives from CInstEditBase.
    CInstEditBase* Data(int typeId, int x, int y)
    {
        auto* c = static_cast<CInstEditBase*>(root->CreateInst(&engine, root, typeId, x, y));
        root->GetSchematic()->AddComponent(c);
        return c;
    }
    // Copies out the first entry of the data list. The list itself belongs to the caller and goes
    // with the unique_ptr; the component must have at least one entry, and that entry must be a
    // CString.
    static CString ValueOf(CInstCustom* data)
    {
        std::unique_ptr<CPtrArray> array(data->GetData());
        return *static_cast<const CString*>((*array)[0]);
    }
    // The done flag is set here, after Do, because no window or history is involved to keep it.
    // Tests that destroy an action after this rely on it counting as done.
    CSchEditAction* Perform(CSchEditAction* action)
    {
        action->Do();
        action->m_bDone = 1;
        return action;
    }

    std::unique_ptr<CSymbol> monoSymbol;
};

// ----- every class: Do, Undo and Redo against the saved record -----

TEST_F(SchEditActionsTest, DoUndoRedoAgainstTheModuleRecord)
{
    // One case of the table. The action is built by a function rather than stored ready made,
    // since it needs components that exist only once the row's own module has been set up.
    struct Row {
        const char* name;
        bool structural;
        // Sets up the design and builds the action.
        std::function<CSchEditAction*()> make;
    };
    // The makers below capture these pointers by reference, so each row sees the components of the
    // newest setup, not the null values they start with.
    CProbe* a = nullptr;
    CProbe* b = nullptr;
    CProbe* c = nullptr;
    CInstModule* m = nullptr;
    CInstModule* host = nullptr;
    // A fresh module for each row, shown in the window.
    auto setUp = [&] {
        host = SubModule(4, 4);
        // Has to come before the action is built, so that the modifier works on the host and not
        // on the root module.
        engine.m_pCurrentModule = host;
        a = Place(0, 0, host);
        b = Place(20, 0, host);
        c = Place(20, 20, host);
        // The order of these joins fixes the link numbers the rows use: on input 0 of b, link 0
        // comes from a and link 1 from c, and input 1 holds a single link from a.
        Join(a, b, 0);
        Join(c, b, 0);
        Join(a, b, 1);
        m = static_cast<CInstModule*>(host->CreateInst(&engine, host, TypeId::Module, 60, 4));
        host->GetSchematic()->AddComponent(m);
    };
    // The flag in each row is the expected answer of ChangesStructure. The two rows marked none
    // pass an empty list or a null object, and must still go through Do, Undo and Redo without
    // touching the record.
    const std::vector<Row> rows = {
        {"delete link", true, [&] { return new CSchDeleteLinkAction(&modifier, CSchItemRef(a), CSchItemRef(b), 2, 0); }},
        {"link points", false,
         [&] {
             // Link 0 on this input is the one from a. It starts with no bend points, which is why
             // the old list is empty and Undo has to leave it without any.
             CLink* link = b->GetInput(0)->GetLink(0);
             return new CSchSetLinkPointsAction(&modifier, link, {}, {{80, 16}, {80, 40}});
         }},
        {"connector type", true, [&] { return new CSchSetConnTypeAction(&modifier, CSchItemRef(b), 1, CT_MONO); }},
        {"offset panel objects (none)", false,
         [&] { return new CSchOffsetGuiObjectsAction(&modifier, 8, 8, {}); }},
        {"move panel object (none)", false, [&] { return new CSchMoveGuiObjectAction(&modifier, 2, 2, nullptr); }},
        {"view area", false,
         [&] {
             const float oldRect[4] = {0, 0, 0, 0};
             const float newRect[4] = {16, 8, 80, 40};
             return new CSchSetViewAreaAction(&modifier, CSchItemRef(m), oldRect, newRect);
         }},
        {"add link", true,
         [&] { return new CSchAddLinkAction(&modifier, CSchItemRef(c), CSchItemRef(b), 2, 1, false); }},
        {"move link end", true,
         [&] { return new CSchMoveLinkEndAction(&modifier, CSchItemRef(b), CSchItemRef(c), 0, 1); }},
        {"reorder link", true, [&] { return new CSchReorderLinkAction(&modifier, CSchItemRef(b), 0, 0, 1); }},
        {"remove input link", true, [&] { return new CSchRemoveInputLinkAction(&modifier, CSchItemRef(b), 0); }},
        {"delete items", true,
         [&] {
             // The selection names b before a, against the order in which they were added, and c
             // stays behind with a link into b. Undo has to bring back both components and that
             // link for the record to match.
             modifier.GetSelection() = {CSchItemRef(b), CSchItemRef(a)};
             return new CSchDeleteItemsAction(&modifier);
         }},
        {"make module", true,
         [&] {
             // Both chosen components feed b, which stays outside, so the links cross the border
             // of the new module and must be restored on Undo.
             modifier.GetSelection() = {CSchItemRef(a), CSchItemRef(c)};
             return new CSchMakeModuleAction(&modifier);
         }},
        {"move items", false,
         [&] {
             // Mixes a plain component with a nested module, since a move has to treat both alike.
             modifier.GetSelection() = {CSchItemRef(a), CSchItemRef(m)};
             return new CSchMoveItemsAction(&modifier, 16, 24);
         }},
        {"rename", false, [&] { return new CSchRenameAction(&modifier, CSchItemRef(c), "new name"); }},
        {"link id", false,
         [&] { return new CSchSetLinkIdAction(&modifier, {CSchItemRef(a), CSchItemRef(m)}, 12, false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the handles left by the previous row, so that a row which does not fill the
        // selection starts from an empty one.
        modifier.GetSelection().clear();
        setUp();
        // Hides the fixture's method of the same name inside the loop, so every record below is of
        // the host and not of the root.
        auto Record = [&] { return this->Record(host); };
        // Taken before the action is built, which lets the next check catch a constructor that
        // already edits the design.
        const std::vector<BYTE> before = Record();
        CSchEditAction* action = row.make();
        EXPECT_EQ(action->ChangesStructure(), row.structural);
        EXPECT_EQ(Record(), before) << "construction changed the design";
        Perform(action);
        const std::vector<BYTE> done = Record();
        // The sequence is Do, Undo, Redo, Undo. The second Undo shows that Redo left the action
        // able to reverse itself again, and the flag is kept in step by hand after each call.
        action->Undo();
        action->m_bDone = 0;
        EXPECT_EQ(Record(), before);
        action->Redo();
        action->m_bDone = 1;
        EXPECT_EQ(Record(), done);
        action->Undo();
        action->m_bDone = 0;
        EXPECT_EQ(Record(), before);
        // The action is destroyed in its undone state, where everything it touched is back in the
        // design, so it must not free any of that.
        delete action;
        EXPECT_EQ(Record(), before) << "destroying an undone action changed the design";
    }
}

TEST_F(SchEditActionsTest, InsertedItemsGoAndComeBackAndAreFreedWhenOut)
{
    // Recorded before the component exists. Undoing the insert must lead back to this state, not
    // to the one where the component was added but not yet moved.
    const std::vector<BYTE> empty = Record();
    g_probesDestroyed = 0;
    auto* x = new CCountedProbe(&engine, root, probeSymbol.get(), 4, 4);
    // The component goes into the schematic before the action is built: the insert action takes
    // over items already placed, and Do shifts them by the given offset.
    root->GetSchematic()->AddComponent(x);
    auto* action = new CSchInsertItemsAction(&modifier, 16, 8, {CSchItemRef(x)});
    EXPECT_TRUE(action->ChangesStructure());
    Perform(action);
    // The offset is in pixels, eight to a grid square here: 4 + 16 / 8 = 6 across and 4 + 8 / 8 =
    // 5 down.
    EXPECT_EQ(x->GetGridX(), 6);
    EXPECT_EQ(x->GetGridY(), 5);
    const std::vector<BYTE> done = Record();
    action->Undo();
    EXPECT_EQ(Record(), empty);
    // Comparing with the first result also shows that the offset is not added a second time, which
    // would put the component at 8, 6.
    action->Redo();
    EXPECT_EQ(Record(), done);
    action->Undo();
    // Out of the design but still alive, because a later Redo would need the same object. Only
    // destroying the undone action frees it.
    EXPECT_EQ(g_probesDestroyed, 0);
    delete action;
    EXPECT_EQ(g_probesDestroyed, 1);
    EXPECT_EQ(Record(), empty);
}

TEST_F(SchEditActionsTest, ValueAndTextActionsSetAndRestoreTheDataText)
{
    CInstEditBase* number = Data(TypeId::Int, 0, 0);
    CInstEditBase* text = Data(TypeId::String, 0, 10);
    number->SetTextFromArray(nullptr);
    const CString oldNumber = ValueOf(number);
    const CString oldText = ValueOf(text);

    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would not be an int expression. It checks that the lowest value
    // reaches the text whole.
    CSchSetValueAction value(&modifier, CSchItemRef(number), 0, -2147483647 - 1);
    value.Do();
    EXPECT_EQ(ValueOf(number), CString("-2147483648"));
    value.Undo();
    EXPECT_EQ(ValueOf(number), CString("0"));

    // The three text actions share a base and behave alike on Do and Undo. They differ in the
    // compile answer, where only the code text, kind 2, says yes.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<CSchTextActionBase> action;
        if (kind == 0)
            action.reset(new CSchSetTextAction(&modifier, CSchItemRef(text), oldText, "one"));
        else if (kind == 1)
            action.reset(new CSchSetEditTextAction(&modifier, CSchItemRef(text), oldText, "two"));
        else
            action.reset(new CSchSetCodeTextAction(&modifier, CSchItemRef(text), oldText, "three"));
        EXPECT_EQ(action->NeedsCompile(), kind == 2);
        EXPECT_FALSE(action->ChangesStructure());
        action->Do();
        EXPECT_EQ(ValueOf(text), action->m_new);
        action->Undo();
        EXPECT_EQ(ValueOf(text), oldText);
    }
    (void)oldNumber;
    // A null handle does nothing.
    CSchSetTextAction none(&modifier, CSchItemRef(), "a", "b");
    none.Do();
    none.Undo();
}

// ----- compile, relink and the wireless refresh -----

TEST_F(SchEditActionsTest, CompileAnswersFollowTheTypesTouched)
{
    CProbe* m1 = Mono(0, 0);
    CProbe* m2 = Mono(20, 0);
    CProbe* f1 = Place(0, 20);
    CProbe* f2 = Place(20, 20);
    Join(m1, m2);
    Join(f1, f2);

    // These actions are only asked questions and never performed, so the answers must come from
    // what the constructor found. Both links stay in the design when the actions go out of scope.
    CSchDeleteLinkAction mono(&modifier, CSchItemRef(m1), CSchItemRef(m2), 2, 0);
    CSchDeleteLinkAction flt(&modifier, CSchItemRef(f1), CSchItemRef(f2), 2, 0);
    EXPECT_TRUE(mono.NeedsCompile());
    EXPECT_FALSE(flt.NeedsCompile());
    EXPECT_FALSE(flt.NeedsWirelessRelink());
    EXPECT_TRUE(CSchReorderLinkAction(&modifier, CSchItemRef(m2), 0, 0, 1).NeedsCompile());
    EXPECT_TRUE(CSchReorderLinkAction(&modifier, CSchItemRef(m2), 0, 0, 1).JoinsPrevious());
    EXPECT_FALSE(CSchRemoveInputLinkAction(&modifier, CSchItemRef(f2), 0).NeedsCompile());
    // The Mono source alone is enough for a compile, although the input it goes to is a float. The
    // last argument is what makes the add join the action before it.
    EXPECT_TRUE(CSchAddLinkAction(&modifier, CSchItemRef(m1), CSchItemRef(f2), 2, 1, true).NeedsCompile());
    EXPECT_TRUE(CSchAddLinkAction(&modifier, CSchItemRef(m1), CSchItemRef(f2), 2, 1, true).JoinsPrevious());
    EXPECT_FALSE(CSchAddLinkAction(&modifier, CSchItemRef(f1), CSchItemRef(f2), 2, 1, false).NeedsCompile());

    struct TypeCase {
        int oldType, newType;
        bool compile;
    };
    // A compile is needed when either the old or the new type lies on the signal path: neither
    // does for float to int, only the new one for float to poly, only the old one for stream to
    // float, and both for the last pair.
    for (const TypeCase& t : {TypeCase{CT_FLOAT, CT_INT, false}, TypeCase{CT_FLOAT, CT_POLY, true},
                              TypeCase{CT_STREAM, CT_FLOAT, true}, TypeCase{CT_MONOINT, CT_MONO4, true}}) {
        // Packs both types into one number for the failure message, old type in front: types 1 and
        // 5 would show as 105.
        SCOPED_TRACE(t.oldType * 100 + t.newType);
        // Must precede the construction below, because the action takes the connector's present
        // type as the old one.
        f2->SetInputType(1, t.oldType);
        CSchSetConnTypeAction action(&modifier, CSchItemRef(f2), 1, t.newType);
        EXPECT_EQ(action.NeedsCompile(), t.compile);
    }
    // The two lists pin the edges of the set as well as its members: 27 is out although 26 and 28
    // are in, and 7 and 40 lie just past 6 and 39.
    for (int type : {5, 6, 25, 26, 28, 31, 34, 39})
        EXPECT_TRUE(IsSignalPathType(type)) << type;
    for (int type : {0, 1, 2, 3, 4, 7, 27, 29, 30, 40})
        EXPECT_FALSE(IsSignalPathType(type)) << type;
}

TEST_F(SchEditActionsTest, DeletingALinkIntoAWirelessOutputRefreshesItOnlyWhileLinksRemain)
{
    auto* transmitter = new CLoggingTransmitter(&engine, root, GetSymbol(TypeId::WirelessOut), 40, 0);
    transmitter->SetCaption("bus");
    // The input gets its type before anything is joined to it, so that both float links below meet
    // a float connector.
    transmitter->SetInputType(0, CT_FLOAT);
    root->GetSchematic()->AddComponent(transmitter);
    CProbe* a = Place(0, 0);
    CProbe* b = Place(0, 10);
    Join(a, transmitter);
    Join(b, transmitter);

    // The same delete runs twice on purpose. Removing the link from a leaves the one from b, and
    // removing that one leaves the input empty, which is the case where no refresh may follow.
    for (CProbe* source : {a, b}) {
        SCOPED_TRACE(source == a ? "one of two" : "the only one");
        transmitter->m_triggers.clear();
        // Call ids grow, so an id taken now is a lower bound: a refresh that reused an old id
        // would fail the comparison further down.
        const int before = engine.NewCallId();
        CSchDeleteLinkAction action(&modifier, CSchItemRef(source), CSchItemRef(transmitter), 2, 0);
        EXPECT_TRUE(action.NeedsWirelessRelink());
        Perform(&action);
        // After Do the removed link is held by the action, which is also what makes it responsible
        // for freeing it.
        ASSERT_NE(action.m_pLink, nullptr);
        transmitter->m_triggers.clear();  // what the input's own link change caused
        action.AfterApply(true, false, false);
        if (source == a) {
            // Exactly one trigger, on input 0 and under a fresh call id, is the refresh made by
            // AfterApply for the link that remains.
            ASSERT_EQ(transmitter->m_triggers.size(), 1u);
            EXPECT_EQ(transmitter->m_triggers[0].second, 0);
            EXPECT_GT(transmitter->m_triggers[0].first, before);
        } else {
            EXPECT_TRUE(transmitter->m_triggers.empty());
        }
        // Keep the link out: the action frees it.
        action.m_bDone = 1;
    }
}

// ----- saved values, bend points, sizes, panel positions, connector types -----

TEST_F(SchEditActionsTest, UndoingALinkIntoAFloatRestoresItsValueText)
{
    CInstEditBase* value = Data(TypeId::Float, 40, 0);
    CStringArray texts;
    texts.Add("2.5");
    value->SetTextFromArray(&texts);
    const CString before = ValueOf(value);
    auto* source = new CValueSource(&engine, root, probeSymbol.get(), 0, 0);
    // A value different from the stored 2.5, so the text could not come back by chance if the link
    // changed it and Undo failed to restore it.
    source->m_float = 7.0f;
    root->GetSchematic()->AddComponent(source);

    CSchAddLinkAction action(&modifier, CSchItemRef(source), CSchItemRef(value), 2, 0, false);
    // The old text is saved when the action is built, before the link exists. Once linked, the
    // component may already show the source's value.
    ASSERT_EQ(action.m_savedData.GetSize(), 1);
    Perform(&action);
    ASSERT_EQ(value->GetInput(0)->GetLinkCount(), 1);
    action.Undo();
    action.m_bDone = 0;
    EXPECT_EQ(value->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(ValueOf(value), before);
    // Redo puts the same link back.
    CLink* held = action.m_pLink;
    // Ownership passes back and forth: Undo leaves the link in m_pLink, and Redo returns that very
    // object to the input and clears the pointer, so the action no longer frees it.
    action.Redo();
    EXPECT_EQ(value->GetInput(0)->GetLink(0), held);
    EXPECT_EQ(action.m_pLink, nullptr);

    // A component of a listed type that keeps no data list is not asked: no error box.
    auto textSymbol = MakeSymbol(TypeId::Text, {{CT_STRING, 0, 1}}, {{CT_STRING, 8, 1}});
    // The probe takes its type id from the symbol, so it passes for a Text component while having
    // no data list of its own.
    auto* text = new CProbe(&engine, root, textSymbol.get(), 40, 20);
    root->GetSchematic()->AddComponent(text);
    ASSERT_EQ(CSchItemRef(text).GetTypeId(), TypeId::Text);
    // Has to exist before the action is built, since an error box would come up during
    // construction, where the data is saved.
    CMessageRecorder messages;
    CSchAddLinkAction intoText(&modifier, CSchItemRef(source), CSchItemRef(text), 2, 0, false);
    EXPECT_EQ(intoText.m_savedData.GetSize(), 0);
    EXPECT_EQ(messages.Count(), 0);

    // Into a Mono input nothing is saved.
    CProbe* mono = Mono(60, 20);
    CSchAddLinkAction plain(&modifier, CSchItemRef(Mono(0, 20)), CSchItemRef(mono), 2, 0, false);
    EXPECT_EQ(plain.m_savedData.GetSize(), 0);
}

TEST_F(SchEditActionsTest, BendPointsAndSizesAreStoredInGridSquares)
{
    // Pixels are divided by the zoom and rounded to the nearest square. At zoom 10, 26 and 14 give
    // 2.6 and 1.4, stored as 3 and 1, while 34 and 16 give 3.4 and 1.6, stored as 3 and 2.
    modifier.SetZoomValue(10.0f);
    CProbe* a = Place(0, 0);
    CProbe* b = Place(20, 0);
    CLink* link = Join(a, b);
    CSchSetLinkPointsAction points(&modifier, link, {}, {{26, 14}, {34, 16}});
    modifier.SetZoomValue(4.0f);  // the zoom of construction counts
    points.Do();
    ASSERT_NE(link->GetPoints(), nullptr);
    ASSERT_EQ(link->GetPoints()->GetCount(), 2);
    EXPECT_EQ(link->GetPoints()->GetX(0), 3);
    EXPECT_EQ(link->GetPoints()->GetY(0), 1);
    EXPECT_EQ(link->GetPoints()->GetX(1), 3);
    EXPECT_EQ(link->GetPoints()->GetY(1), 2);
    points.Undo();
    // With an empty old list, Undo removes the point list altogether and does not leave an empty
    // one behind.
    EXPECT_EQ(link->GetPoints(), nullptr);
    CSchSetLinkPointsAction(&modifier, nullptr, {}, {{1, 1}}).Do();  // no link: nothing

    modifier.GetSelection() = {CSchItemRef(a)};
    // The items to resize come from the selection at construction. The probe logs each size it is
    // given, so one entry from Do and one from Undo are expected, the second being the old 8 by 4.
    CSchResizeAction resize(&modifier, 0, 0, 8, 4, 0, 0, 1, 0);
    resize.Do();
    resize.Undo();
    ASSERT_EQ(a->m_sizes.size(), 2u);
    EXPECT_EQ(a->m_sizes[0], std::make_pair(2.0f, 2.0f));
    EXPECT_EQ(a->m_sizes[1], std::make_pair(8.0f, 4.0f));
    modifier.GetSelection().clear();
    CSchResizeAction(&modifier, 0, 0, 8, 4, 0, 0, 1, 0).Do();  // empty list: nothing
}

TEST_F(SchEditActionsTest, UndoingAConnectorTypeRestoresTheTypeAtConstruction)
{
    CProbe* a = Place(0, 0);
    CSchSetConnTypeAction input(&modifier, CSchItemRef(a), 1, CT_POLY);
    input.Do();
    EXPECT_EQ(a->GetInput(1)->GetTypeId(), CT_POLY);
    // Makes the present type differ from both the old and the new one. Undo must return to the
    // float type remembered by the constructor, whatever the connector has become since.
    a->SetInputType(1, CT_STRING);  // another edit in between
    input.Undo();
    EXPECT_EQ(a->GetInput(1)->GetTypeId(), CT_FLOAT);
    // Connector 2 is output 0.
    CSchSetConnTypeAction output(&modifier, CSchItemRef(a), 2, CT_STRING);
    output.Do();
    EXPECT_EQ(a->GetOutput(0)->GetTypeId(), CT_STRING);
    // Output 0 and input 0 share a number within their own kind, so this catches a connector
    // number used without taking off the two inputs.
    EXPECT_EQ(a->GetInput(0)->GetTypeId(), CT_FLOAT);
    // Connector 4 names nothing on two inputs and one output.
    CSchSetConnTypeAction(&modifier, CSchItemRef(a), 4, CT_INT).Do();
    CSchSetConnTypeAction(&modifier, CSchItemRef(), 0, CT_INT).Do();
}

TEST_F(SchEditActionsTest, PanelObjectsMoveOnlyToPositionsOfAtLeastOne)
{
    modifier.SetZoomValue(8.0f);
    auto* object = static_cast<CInstGuiObject*>(root->CreateInst(&engine, root, TypeId::GuiObject, 0, 0));
    ASSERT_NE(object, nullptr);
    root->GetSchematic()->AddComponent(object);
    object->SetPanelPosition(3, 4);

    // One coordinate below 1 refuses the whole move: y would be valid at 10, yet it stays at 4 as
    // well.
    CSchMoveGuiObjectAction stays(&modifier, 0.5f, 10, object);
    stays.Do();
    EXPECT_EQ(object->GetPanelX(), 3);
    EXPECT_EQ(object->GetPanelY(), 4);
    // Exactly 1 is the lowest position accepted on both axes.
    CSchMoveGuiObjectAction moves(&modifier, 1, 1, object);
    moves.Do();
    EXPECT_EQ(object->GetPanelX(), 1);
    EXPECT_EQ(object->GetPanelY(), 1);
    moves.Undo();
    EXPECT_EQ(object->GetPanelX(), 3);
    EXPECT_EQ(object->GetPanelY(), 4);

    // Pixels at the zoom when performed: 16 pixels at zoom 8 are two squares.
    CSchOffsetGuiObjectsAction offset(&modifier, 16, -8, {object, nullptr});
    // From 3, 4 the object goes to 3 + 16 / 8 = 5 and 4 - 8 / 8 = 3. The null entry in the list is
    // passed over.
    offset.Do();
    EXPECT_EQ(object->GetPanelX(), 5);
    EXPECT_EQ(object->GetPanelY(), 3);
    offset.Undo();
    EXPECT_EQ(object->GetPanelX(), 3);
    EXPECT_EQ(object->GetPanelY(), 4);
}

// A component that does not agree with a module's automatic links.
class CStrayProbe : public CProbe {
public:
    using CProbe::CProbe;
    // One such component is enough to make AllComponentsAgree answer no for its module while the
    // advanced mode is off.
    bool IsInCategory() override { return false; }
};

TEST_F(SchEditActionsTest, AutoLinkTogglesActOnlyWhereEveryComponentAgrees)
{
    CSettingsScope settings;
    GetAppSettings().m_advancedMode = false;  // the advanced mode lets every component agree
    CInstModule* agreeing = SubModule(40, 4);
    CInstModule* mixed = SubModule(40, 40);
    auto* stray = new CStrayProbe(&engine, mixed, probeSymbol.get(), 0, 0);
    mixed->GetSchematic()->AddComponent(stray);
    ASSERT_FALSE(mixed->AllComponentsAgree());

    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "panel" : "properties");
        // Builds either of the two toggle classes for a module, so both go through the same
        // checks.
        auto make = [&](CInstModule* module) -> std::unique_ptr<CSchEditAction> {
            if (kind == 0)
                return std::make_unique<CSchToggleGuiAutoLinkAction>(&modifier, CSchItemRef(module));
            return std::make_unique<CSchTogglePropsAutoLinkAction>(&modifier, CSchItemRef(module));
        };
        const std::vector<BYTE> before = Record(mixed);
        auto action = make(mixed);
        EXPECT_TRUE(action->TargetsSelection());
        EXPECT_TRUE(action->NeedsWirelessRelink());
        // In the mixed module the toggle must do nothing, and the Undo after it must not flip a
        // setting that Do left alone.
        action->Do();
        EXPECT_EQ(Record(mixed), before);
        action->Undo();
        EXPECT_EQ(Record(mixed), before);

        // The starting state is read rather than assumed, because the two settings need not begin
        // with the same value.
        const bool on = kind == 0 ? agreeing->IsGuiAutoLinkOn() : agreeing->IsPropertiesAutoLinkOn();
        auto toggle = make(agreeing);
        toggle->Do();
        EXPECT_NE(kind == 0 ? agreeing->IsGuiAutoLinkOn() : agreeing->IsPropertiesAutoLinkOn(), on);
        toggle->Undo();
        EXPECT_EQ(kind == 0 ? agreeing->IsGuiAutoLinkOn() : agreeing->IsPropertiesAutoLinkOn(), on);
    }
}

TEST_F(SchEditActionsTest, TheHistoryTrimFreesWhatItsOldestActionsOwn)
{
    g_probesDestroyed = 0;
    auto* x = new CCountedProbe(&engine, root, probeSymbol.get(), 4, 4);
    auto* y = new CCountedProbe(&engine, root, probeSymbol.get(), 24, 4);
    root->GetSchematic()->AddComponent(x);
    root->GetSchematic()->AddComponent(y);
    CSchActionHistory history;
    modifier.GetSelection() = {CSchItemRef(x)};
    // Push also performs the action, so x leaves the design here and is held by the delete.
    history.Push(new CSchDeleteItemsAction(&modifier));
    // Counting from 1 includes the delete above, so the history ends exactly full and nothing has
    // been dropped yet. The next push is the first to push out the oldest action.
    for (size_t k = 1; k < CSchActionHistory::kMaxApplied; ++k)
        history.Push(new CSchRenameAction(&modifier, CSchItemRef(y), "y"));
    EXPECT_EQ(g_probesDestroyed, 0);
    history.Push(new CSchRenameAction(&modifier, CSchItemRef(y), "y"));
    EXPECT_EQ(g_probesDestroyed, 1);  // x, with the delete that held it
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 1);
    // The remaining actions are renames, which own no component, so clearing them must leave y
    // alive and in the design.
    history.Clear();
    EXPECT_EQ(g_probesDestroyed, 1);
    EXPECT_EQ(root->GetSchematic()->GetComponent(0), y);
}

TEST_F(SchEditActionsTest, ReceiverOrderMovesAndComesBack)
{
    auto* transmitter = static_cast<CInstWirelessOut*>(root->CreateInst(&engine, root, TypeId::WirelessOut, 0, 0));
    transmitter->SetCaption("bus");
    transmitter->SetInputType(0, CT_FLOAT);
    root->GetSchematic()->AddComponent(transmitter);
    std::vector<CInstWirelessIn*> receivers;
    for (int k = 0; k < 3; ++k) {
        auto* r = static_cast<CInstWirelessIn*>(root->CreateInst(&engine, root, TypeId::WirelessIn, 20, 10 * k));
        r->SetCaption("bus");
        r->SetOutputType(0, CT_FLOAT);
        root->GetSchematic()->AddComponent(r);
        ASSERT_TRUE(transmitter->AddReceiver(r));
        receivers.push_back(r);
    }
    // Gives the receivers the orders 0, 1 and 2 in the sequence they were added. The action reads
    // the old order when it is built, so this has to come first.
    transmitter->RenumberReceivers();
    CSchSetReceiverOrderAction top(&modifier, 2, receivers[0], transmitter);
    EXPECT_EQ(top.m_oldOrder, 0);
    top.Do();
    // Both sides are checked, the number the receiver keeps and its place in the transmitter's
    // list, because a move has to change them together.
    EXPECT_EQ(receivers[0]->GetOrder(), 2);
    EXPECT_EQ(transmitter->GetReceiver(2), receivers[0]);
    top.Undo();
    EXPECT_EQ(receivers[0]->GetOrder(), 0);
    EXPECT_EQ(transmitter->GetReceiver(0), receivers[0]);
    // An incomplete pair: old order -1, nothing moves.
    CSchSetReceiverOrderAction lone(&modifier, 1, receivers[1], nullptr);
    EXPECT_EQ(lone.m_oldOrder, -1);
    lone.Do();
    lone.Undo();
    EXPECT_EQ(receivers[1]->GetOrder(), 1);
}

// ----- out-of-range numbers and missing links -----

TEST_F(SchEditActionsTest, BadNumbersMissingLinksAndNullHandlesDoNothing)
{
    CProbe* a = Place(0, 0);
    CProbe* b = Place(20, 0);
    Join(a, b);
    // One record serves the whole list. Every action must leave the design as it is, so a change
    // made by one would show up in all the checks after it.
    const std::vector<BYTE> before = Record();
    std::vector<std::unique_ptr<CSchEditAction>> actions;
    // Component b has only inputs 0 and 1, so input 5 names nothing. The next two ask for a link
    // that does not exist and for one between null handles.
    actions.emplace_back(new CSchDeleteLinkAction(&modifier, CSchItemRef(a), CSchItemRef(b), 2, 5));
    actions.emplace_back(new CSchDeleteLinkAction(&modifier, CSchItemRef(b), CSchItemRef(b), 2, 0));
    actions.emplace_back(new CSchDeleteLinkAction(&modifier, CSchItemRef(), CSchItemRef(), 2, 0));
    // Input 1 of b exists but has no link. This entry must stay at index 3, because the last check
    // of the test picks it by that position.
    actions.emplace_back(new CSchRemoveInputLinkAction(&modifier, CSchItemRef(b), 1));
    actions.emplace_back(new CSchRemoveInputLinkAction(&modifier, CSchItemRef(), 0));
    // Both ends name the same input, so there is nothing to move. The entry after it aims at input
    // 9, which a does not have.
    actions.emplace_back(new CSchMoveLinkEndAction(&modifier, CSchItemRef(b), CSchItemRef(b), 0, 0));
    actions.emplace_back(new CSchMoveLinkEndAction(&modifier, CSchItemRef(b), CSchItemRef(a), 0, 9));
    // There is one link on this input, so position 3 lies beyond the end of its list.
    actions.emplace_back(new CSchReorderLinkAction(&modifier, CSchItemRef(b), 0, 0, 3));
    // Connector 0 of a is an input and cannot be the source of a link. Output 0 would be connector
    // 2.
    actions.emplace_back(new CSchAddLinkAction(&modifier, CSchItemRef(a), CSchItemRef(b), 0, 0, false));
    actions.emplace_back(new CSchAddLinkAction(&modifier, CSchItemRef(), CSchItemRef(b), 2, 0, false));
    // The selection is empty here, so this action and the make module action after it have no
    // items to work on.
    actions.emplace_back(new CSchDeleteItemsAction(&modifier));
    actions.emplace_back(new CSchMakeModuleAction(&modifier));
    actions.emplace_back(new CSchInsertItemsAction(&modifier, 8, 8, {}));
    actions.emplace_back(new CSchRenameAction(&modifier, CSchItemRef(), "x"));
    // The list mixes a null handle with a component that is not a module. Neither can take a link
    // id, and the null one must not stop the loop.
    actions.emplace_back(new CSchSetLinkIdAction(&modifier, {CSchItemRef(), CSchItemRef(a)}, 4, true));
    actions.emplace_back(new CSchToggleGuiAutoLinkAction(&modifier, CSchItemRef(a)));
    actions.emplace_back(new CSchTogglePropsAutoLinkAction(&modifier, CSchItemRef()));
    actions.emplace_back(new CSchSetReceiverOrderAction(&modifier, 1, nullptr, nullptr));
    actions.emplace_back(new CSchMoveGuiObjectAction(&modifier, 0.5f, 10, nullptr));
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        CSchEditAction* action = actions[i].get();
        action->Do();
        EXPECT_EQ(Record(), before);
        // Undo is called even though Do found nothing to do. It must notice that and not reverse
        // an edit that never happened.
        action->Undo();
        EXPECT_EQ(Record(), before);
    }
    // A remove that found nothing answers no relink.
    EXPECT_FALSE(static_cast<CSchRemoveInputLinkAction*>(actions[3].get())->NeedsWirelessRelink());
}

// ----- ownership -----

TEST_F(SchEditActionsTest, DeletedItemsAreFreedOnlyByADoneAction)
{
    g_probesDestroyed = 0;
    auto* x = new CCountedProbe(&engine, root, probeSymbol.get(), 4, 4);
    auto* y = new CCountedProbe(&engine, root, probeSymbol.get(), 24, 4);
    root->GetSchematic()->AddComponent(x);
    root->GetSchematic()->AddComponent(y);
    Join(x, y);
    modifier.GetSelection() = {CSchItemRef(x), CSchItemRef(y)};
    // Destroyed without ever being performed: the components are still in the design, so freeing
    // them here would leave dangling pointers in the schematic.
    delete new CSchDeleteItemsAction(&modifier);
    EXPECT_EQ(g_probesDestroyed, 0);
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 2);

    modifier.GetSelection() = {CSchItemRef(x), CSchItemRef(y)};
    auto* action = new CSchDeleteItemsAction(&modifier);
    Perform(action);
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 0);
    // Taken out of the design but alive, since Undo may still ask for them. They are freed only
    // with the done action.
    EXPECT_EQ(g_probesDestroyed, 0);
    delete action;
    EXPECT_EQ(g_probesDestroyed, 2);
}

TEST_F(SchEditActionsTest, MakeModuleOwnsTheOriginalsWhenDoneAndTheModuleWhenUndone)
{
    g_probesDestroyed = 0;
    auto* x = new CCountedProbe(&engine, root, probeSymbol.get(), 4, 4);
    root->GetSchematic()->AddComponent(x);
    const std::vector<BYTE> before = Record();
    modifier.GetSelection() = {CSchItemRef(x)};
    auto* action = new CSchMakeModuleAction(&modifier);
    Perform(action);
    // The second list holds the module that was made, while the first component x is now out of
    // the design and kept for Undo.
    ASSERT_EQ(action->m_listB.size(), 1u);
    EXPECT_EQ(root->GetSchematic()->GetComponentCount(), 1);
    EXPECT_EQ(root->GetSchematic()->GetComponent(0), action->m_listB[0].GetItem());
    action->Undo();
    EXPECT_EQ(Record(), before);
    delete action;  // frees the module made, not x
    EXPECT_EQ(g_probesDestroyed, 0);
    EXPECT_EQ(Record(), before);

    modifier.GetSelection() = {CSchItemRef(x)};
    action = new CSchMakeModuleAction(&modifier);
    // Performed again on the same component, which works only because the first action gave x back
    // intact and did not free it.
    Perform(action);
    delete action;  // done: frees x
    EXPECT_EQ(g_probesDestroyed, 1);
}

TEST_F(SchEditActionsTest, LinkActionsFreeTheLinkTheyHold)
{
    // Run under the AddressSanitizer: a link kept out and not freed leaks, one freed while in
    // the design is used after free when the record is taken.
    CProbe* a = Place(0, 0);
    CProbe* b = Place(20, 0);
    Join(a, b);
    Join(a, b);
    {
        // The inner blocks matter: each action is destroyed at the closing brace, and the checks
        // that follow see the design after that.
        CSchRemoveInputLinkAction remove(&modifier, CSchItemRef(b), 0);
        Perform(&remove);
        // Built only after the first removal, so it finds the second of the two equal links. Each
        // action then holds a different link and frees just that one.
        CSchDeleteLinkAction del(&modifier, CSchItemRef(a), CSchItemRef(b), 2, 0);
        Perform(&del);
        EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 0);
    }
    {
        CSchAddLinkAction add(&modifier, CSchItemRef(a), CSchItemRef(b), 2, 0, false);
        Perform(&add);
        EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 1);
    }  // done: the link stays in the design
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 1);
    {
        CSchAddLinkAction add(&modifier, CSchItemRef(a), CSchItemRef(b), 2, 1, false);
        Perform(&add);
        add.Undo();
    }  // undone: the link it holds is freed
    EXPECT_EQ(b->GetInput(1)->GetLinkCount(), 0);
    Record();
}

// ----- linked copies -----

TEST_F(SchEditActionsTest, AnActionRepeatedInLinkedCopiesLeavesTheirRecordsEqual)
{
    CInstModule* copies[3];
    for (int k = 0; k < 3; ++k) {
        // The three copies are stacked at rows 4, 24 and 44 and filled in the same order, so a
        // component number means the same component in each of them.
        copies[k] = SubModule(40, 4 + 20 * k);
        // The shared id is what makes the three modules linked copies of one another.
        copies[k]->SetLinkId(7);
        CProbe* a = Place(0, 0, copies[k]);
        CProbe* b = Place(20, 0, copies[k]);
        Place(20, 20, copies[k]);
        Join(a, b);
    }
    auto record = [&](int k) { return Record(copies[k]); };
    ASSERT_EQ(record(0), record(1));
    // The middle copy is the source, so clones are needed for a copy before it as well as for one
    // after it.
    const CSchItemRef source(copies[1]);
    // Looks the component up anew on each call, 0 and 1 being the linked pair and 2 the free one.
    // This holds from round to round because each round is undone and the order comes back.
    auto item = [&](int n) { return CSchItemRef(copies[1]->GetSchematic()->GetComponent(n)); };

    using Maker = std::function<CSchEditAction*()>;
    const std::vector<std::pair<const char*, Maker>> makers = {
        {"delete link", [&] { return new CSchDeleteLinkAction(&modifier, item(0), item(1), 2, 0); }},
        {"add link", [&] { return new CSchAddLinkAction(&modifier, item(2), item(1), 2, 1, false); }},
        {"rename", [&] { return new CSchRenameAction(&modifier, item(2), "renamed"); }},
        {"type", [&] { return new CSchSetConnTypeAction(&modifier, item(2), 0, CT_POLY); }},
        {"move", [&] {
             modifier.GetSelection() = {item(2)};
             return new CSchMoveItemsAction(&modifier, 8, 16);
         }},
        {"delete items", [&] {
             modifier.GetSelection() = {item(1)};
             return new CSchDeleteItemsAction(&modifier);
         }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        CSchEditAction* action = make();
        // The clones are made before the action is performed, while all copies still match.
        // Afterwards the source would differ from the copies its components are mapped to.
        std::vector<CSchEditAction*> clones = CloneActionForLinkedCopies(root, action, source);
        ASSERT_EQ(clones.size(), 2u);
        Perform(action);
        for (CSchEditAction* clone : clones)
            Perform(clone);
        EXPECT_EQ(record(0), record(1));
        EXPECT_EQ(record(2), record(1));
        // Original and clones are undone together, so the next maker starts from three equal
        // modules again.
        action->Undo();
        for (CSchEditAction* clone : clones)
            clone->Undo();
        EXPECT_EQ(record(0), record(1));
        EXPECT_EQ(record(2), record(1));
        delete action;
        for (CSchEditAction* clone : clones)
            delete clone;
    }
    // The link id is what ties copies together, so changing it must concern the chosen module
    // alone: the action does not spread, and asking for a clone gives null.
    CSchSetLinkIdAction id(&modifier, {source}, 3, false);
    EXPECT_FALSE(id.SpreadsToCopies());
    EXPECT_EQ(id.CloneInto(source, CSchItemRef(copies[0])), nullptr);
}

TEST_F(SchEditActionsTest, AnInsertCopyClonesTheComponentsIntoTheMappedModule)
{
    CInstModule* one = SubModule(40, 4);
    CInstModule* two = SubModule(40, 40);
    one->SetLinkId(5);
    two->SetLinkId(5);
    // The insert concerns the first module, so that one is made current before the action is
    // built.
    engine.m_pCurrentModule = one;
    CProbe* x = Place(4, 4, one);
    auto* action = new CSchInsertItemsAction(&modifier, 8, 0, {CSchItemRef(x)});
    // The origin names the module the action belongs to. The clone must carry it over as the
    // second module, not keep the first.
    action->m_origin = CSchItemRef(one);
    // Cloned before either action is performed, so the new component starts at the same unshifted
    // place, and both then move by the same 8 pixels when performed.
    auto* copy = static_cast<CSchInsertItemsAction*>(action->CloneInto(CSchItemRef(one), CSchItemRef(two)));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_items.size(), 1u);
    EXPECT_EQ(copy->m_items[0].GetParent().GetItem(), two);
    // Sharing the component would put one object into two modules, and both actions would claim
    // it.
    EXPECT_NE(copy->m_items[0].GetItem(), x);
    EXPECT_EQ(copy->m_origin.GetItem(), two);
    Perform(action);
    Perform(copy);
    EXPECT_EQ(Record(one), Record(two));
    delete copy;
    delete action;
}

}  // namespace
