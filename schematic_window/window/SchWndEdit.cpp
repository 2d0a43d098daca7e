// CSchematicWnd: applying edit actions. GUI thread only.
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"

namespace {

// Holds the engine lock for an action that changes the graph the audio and MIDI paths walk.
class CStructureLock {
public:
    // The flag is kept so that the destructor releases the lock exactly when this constructor took
    // it; with false both do nothing.
    explicit CStructureLock(bool take) : m_bTaken(take)
    {
        if (m_bTaken)
            EngineLock();
    }
    ~CStructureLock()
    {
        if (m_bTaken)
            EngineUnlock();
    }
    // A copy would release the lock a second time.
    CStructureLock(const CStructureLock&) = delete;
    CStructureLock& operator=(const CStructureLock&) = delete;

private:
    bool m_bTaken;
};

}  // namespace

// Callers pass a new or released action and don't touch it again. The pointer is still used after
// the push, so the history has to keep it alive.
void CSchematicWnd::ApplyAction(CSchEditAction* action)
{
    if (!action)
        return;
    if (!action->KeepsPendingEdit()) {
        m_bPendingEdit = 0;
        m_pendingEditItem = CSchItemRef();
    }

    // Without an engine no copies are made and nothing is recompiled, but the action still enters
    // the history.
    CSynth* engine = m_modifier.GetEngine();
    std::vector<CSchEditAction*> copies;
    if (action->SpreadsToCopies()) {
        const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
        CSchItemRef source;
        if ((m_bTrackerGesture || m_bTrackerRubberBand || m_bTrackerNudge) && !m_tracker.GetModule().IsNull())
            source = m_tracker.GetModule().FindLinkedAncestor();
        else if (action->TargetsSelection() && selection.size() == 1)
            source = selection.front();
        else
            source = m_modifier.GetCurrentModuleRef().FindLinkedAncestor();
        if (!source.IsNull() && engine)
            copies = CloneActionForLinkedCopies(engine->m_pRootModule, action, source);
    }

    // Read once before the push, so that both locked blocks below make the same choice. The lock
    // is let go before each Recompile.
    const bool structural = action->ChangesStructure();
    {
        CStructureLock lock(structural);
        m_history.Push(action);
        // Copies follow the original here and in the AfterApply loop, so both run in the same
        // order.
        for (CSchEditAction* copy : copies)
            m_history.Push(copy);
    }
    m_modifier.SetModified(m_history.IsModified());
    // Only the action itself says what the engine must do; its copies follow it.
    if (engine)
        engine->Recompile(false, action->NeedsWirelessRelink(), false);
    {
        CStructureLock lock(structural);
        action->AfterApply(true, false, false);
        for (CSchEditAction* copy : copies)
            copy->AfterApply(true, false, false);
    }
    if (engine)
        engine->Recompile(action->NeedsCompile(), false, true);
    if (m_bTrackerNudge)
        RedrawNow();
}

void CSchematicWnd::OnConnTypeChosen(const CSchItemRef& item, int connector, int type)
{
    if (item.IsNull())
        return;
    ApplyAction(new CSchSetConnTypeAction(&m_modifier, item, connector, type));
}

void CSchematicWnd::UndoAction(CSchEditAction* action)
{
    if (!action)
        return;
    // The history is not touched and the caller keeps the action; EndEditGesture relies on this to
    // take pending links back and then apply the same objects again.
    CStructureLock lock(action->ChangesStructure());
    action->Undo();
    action->AfterApply(false, false, true);
}
