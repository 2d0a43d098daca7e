/*
 * Runs schematic edits, keeps them for their window, and prepares the same edit for linked copies
 * of a module. The history takes ownership of an action when it is pushed, and every deletion goes
 * through one helper, so the origin pointer behind the modified flag cannot outlive its action.
 * The copies come from a recursive walk of the module tree; they are returned without having been
 * performed, and the caller must take them over.
 */
#include "schematic_window/actions/EditAction.h"

#include <algorithm>

#include "model/Schematic.h"
#include "model/module/InstModule.h"
#include "schematic_window/modifier/SchematicModifier.h"

// ----- CSchEditAction -----

CSchEditAction::CSchEditAction(CSchematicModifier* modifier, bool joinsPrevious)
    : m_pModifier(modifier), m_bJoinsPrevious(joinsPrevious ? 1 : 0),
      m_origin(modifier ? modifier->GetCurrentModuleRef() : CSchItemRef())
{
}

CSchEditAction* CSchEditAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    (void)source;
    (void)target;
    return nullptr;
}

// ----- CSchActionHistory -----

CUndoableAction* CSchActionHistory::Push(CUndoableAction* action)
{
    CUndoableAction* previousOrigin = m_origin;
    m_applied.push_back(action);
    action->Do();
    action->m_bDone = 1;
    // Deleting the undone actions may clear the origin; the new action then takes its place below.
    for (CUndoableAction* undone : m_undone)
        Forget(undone);
    m_undone.clear();
    if (!m_origin)
        m_origin = action;
    // Nothing undoes an applied action: the oldest beyond the cap go (never the one just
    // done, whose caller still refers to it).
    while (m_applied.size() > kMaxApplied) {
        CUndoableAction* oldest = m_applied.front();
        m_applied.pop_front();
        Forget(oldest);
        // With 1000 actions held, the next push deletes the first, usually the origin; this flag
        // keeps the modified answer true regardless.
        m_bTrimmed = true;
    }
    return previousOrigin;
}

bool CSchActionHistory::IsModified() const
{
    if (m_bTrimmed)
        return true;
    if (!m_origin)
        return !m_undone.empty();
    // Unmodified only when the origin itself was the last action undone, meaning nothing since it
    // remains applied.
    return m_undone.empty() || m_undone.back() != m_origin;
}

void CSchActionHistory::Clear()
{
    for (CUndoableAction* action : m_applied)
        Forget(action);
    for (CUndoableAction* action : m_undone)
        Forget(action);
    m_applied.clear();
    m_undone.clear();
}

void CSchActionHistory::Forget(CUndoableAction* action)
{
    if (m_origin == action)
        m_origin = nullptr;
    delete action;
}

// ----- linked copies -----

namespace {

void CollectCopies(CInstModule* module, CSchEditAction* action, const CSchItemRef& source,
                   std::vector<CSchEditAction*>& copies)
{
    CSchematic* schematic = module->GetSchematic();
    if (!schematic)
        return;
    for (int slot = 0; slot < schematic->GetComponentCount(); ++slot) {
        CInstCustom* component = schematic->GetComponent(slot);
        // Slots may be empty. Skipping the source here also keeps the walk out of its contents.
        if (!component || !component->IsModule() || component == source.GetItem())
            continue;
        const CSchItemRef target(component);
        if (target.SameLinkId(source)) {
            if (CSchEditAction* copy = action->CloneInto(source, target)) {
                copy->m_bJoinsPrevious = 1;
                copies.push_back(copy);
            }
        }
        // Runs for matching modules too, so a copy nested inside another is found, after its
        // container.
        CollectCopies(static_cast<CInstModule*>(component), action, source, copies);
    }
}

}  // namespace

std::vector<CSchEditAction*> CloneActionForLinkedCopies(CInstModule* root, CSchEditAction* action,
                                                        const CSchItemRef& source)
{
    std::vector<CSchEditAction*> copies;
    if (root && action && !source.IsNull() && root != source.GetItem())
        CollectCopies(root, action, source, copies);
    return copies;
}
