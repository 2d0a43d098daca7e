// The edit action classes through the real window's ApplyAction and UndoAction: a component
// touched by a structural action hears of its link change under the engine lock, one touched
// by a value edit outside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"
#include "tests/model/module/ModuleTestSupport.h"

using namespace modeltest;

namespace {

// Logs each input link change with whether the engine lock was held.
class CLockSpy : public CRecorder {
public:
    using CRecorder::CRecorder;
    void InputLinksChanged(short i) override
    {
        m_lockLog.push_back(EngineLockHeld());
        CRecorder::InputLinksChanged(i);
    }
    void SetTextFromArray(const CStringArray*) override { m_lockLog.push_back(EngineLockHeld()); }
    std::vector<bool> m_lockLog;
};

class SchEditActionsLockTest : public ModulePinFixture {
protected:
    SchEditActionsLockTest() : root(engine.m_pRootModule) { window.GetModifier().SetEngine(&engine); }
    ~SchEditActionsLockTest() override { engine.m_pSchematicWnd = nullptr; }

    CLockSpy* Spy(int x)
    {
        auto* c = new CLockSpy(&engine, root, floatSymbol.get(), BYTE(x), 0);
        root->GetSchematic()->AddComponent(c);
        return c;
    }

    CInstModule* root;
    CSchematicWnd window;
};

TEST_F(SchEditActionsLockTest, StructuralActionsRunUnderTheEngineLock)
{
    CLockSpy* a = Spy(0);
    CLockSpy* b = Spy(20);
    Link(root, a, 0, b, 0);
    Link(root, a, 0, b, 1);
    CSchematicModifier* modifier = &window.GetModifier();
    // Output 0 is connector 2 on two inputs.
    std::vector<std::pair<std::string, CSchEditAction*>> actions = {
        {"delete link", new CSchDeleteLinkAction(modifier, CSchItemRef(a), CSchItemRef(b), 2, 0)},
        {"add link", new CSchAddLinkAction(modifier, CSchItemRef(a), CSchItemRef(b), 2, 0, false)},
        {"remove input link", new CSchRemoveInputLinkAction(modifier, CSchItemRef(b), 1)},
        {"move link end", new CSchMoveLinkEndAction(modifier, CSchItemRef(b), CSchItemRef(a), 0, 1)},
    };
    for (auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(action->ChangesStructure());
        a->m_lockLog.clear();
        b->m_lockLog.clear();
        window.ApplyAction(action);
        std::vector<bool> seen = a->m_lockLog;
        seen.insert(seen.end(), b->m_lockLog.begin(), b->m_lockLog.end());
        ASSERT_FALSE(seen.empty());
        for (bool locked : seen)
            EXPECT_TRUE(locked);
    }
    // Undone through the window, newest first, again under the lock.
    for (size_t k = window.GetHistory().GetAppliedCount(); k-- > 0;) {
        a->m_lockLog.clear();
        b->m_lockLog.clear();
        window.UndoAction(static_cast<CSchEditAction*>(window.GetHistory().GetApplied(k)));
        for (bool locked : a->m_lockLog)
            EXPECT_TRUE(locked);
        for (bool locked : b->m_lockLog)
            EXPECT_TRUE(locked);
    }
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(b->GetInput(1)->GetLinkCount(), 1);

    // A value edit does not take the lock.
    b->m_lockLog.clear();
    auto* text = new CSchSetTextAction(modifier, CSchItemRef(b), "", "x");
    EXPECT_FALSE(text->ChangesStructure());
    window.ApplyAction(text);
    ASSERT_EQ(b->m_lockLog.size(), 1u);
    EXPECT_FALSE(b->m_lockLog[0]);
}

}  // namespace
