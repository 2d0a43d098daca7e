// Edit actions and their history: every change the schematic window makes to the design, from
// a value typed into a front-panel control to a deleted link, is an object that holds what it
// needs to perform the change and to reverse it. The window builds one and hands it to
// CSchematicWnd::ApplyAction, which performs it, repeats it in the linked copies of the module
// where the edit happens, records everything in the window's CSchActionHistory and asks the
// engine for the relink, rebuild and re-evaluation the action needs.
//
// An action that removed links or components from the design owns them once done and deletes
// them in its destructor; one that is not done deletes nothing of the model.
//
// Threads: GUI thread only. Actions that change links, components or connector types answer
// ChangesStructure: ApplyAction holds the engine lock around their Do and AfterApply (and
// CSchematicWnd::UndoAction around their Undo), so the audio and MIDI paths never see the
// graph half changed.
#pragma once

#include <deque>
#include <vector>

#include "platform/Types.h"
#include "schematic_window/SchItemRef.h"

class CInstModule;
class CSchematicModifier;

// Root of every action: performs, reverses and performs again.
class CUndoableAction {
public:
    virtual ~CUndoableAction() = default;
    virtual void Do() = 0;
    virtual void Undo() = 0;
    virtual void Redo() { Do(); }
    // The action belongs with the action recorded before it (one user step).
    virtual bool JoinsPrevious() { return false; }

    // Set by the history right after Do has run.
    BYTE m_bDone = 0;
};

// Base of every schematic edit.
class CSchEditAction : public CUndoableAction {
public:
    // The origin is the module the window shows now (the modifier's current module); the null
    // handle without a modifier. joinsPrevious: set for the second and later links of one
    // auto-link pass; ApplyAction sets it on the copies it makes.
    CSchEditAction(CSchematicModifier* modifier, bool joinsPrevious);

    bool JoinsPrevious() override { return m_bJoinsPrevious != 0; }
    // A new action of the same class whose item handles are mapped from the linked module
    // source to the linked module target (CSchItemRef::Remap). Every class that spreads to
    // copies answers one, never null; the base answers null.
    virtual CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target);
    // The action works on the one selected module itself: its copies follow that module's
    // link id rather than the shown module's.
    virtual bool TargetsSelection() { return false; }
    // ApplyAction leaves the window's pending edit item alone.
    virtual bool KeepsPendingEdit() { return false; }
    // The action is repeated in linked module copies.
    virtual bool SpreadsToCopies() { return true; }
    virtual bool NeedsCompile() { return false; }
    virtual bool NeedsWirelessRelink() { return false; }
    // The action is kept in the history; every class answers true.
    virtual bool IsRecorded() { return true; }
    // The action makes, moves or detaches links, removes or puts back components, or changes
    // connector types: the graph the audio and MIDI paths walk changes under it, so its Do,
    // Undo and AfterApply run under the engine lock.
    virtual bool ChangesStructure() { return false; }
    // Refreshes what the action touched; exactly one of the three is true.
    virtual void AfterApply(bool afterDo, bool afterRedo, bool afterUndo)
    {
        (void)afterDo;
        (void)afterRedo;
        (void)afterUndo;
    }

    CSchematicModifier* m_pModifier;  // the window's modifier; not owned
    BYTE m_bJoinsPrevious;
    // The module the window showed when the action was made; copies remap it like their
    // other handles.
    CSchItemRef m_origin;
};

// The applied actions of one window, oldest first, owned. The second list would hold undone
// actions for a redo; nothing in this program fills it, so the modified flag is false before
// the first action and true from then on.
//
// The applied list keeps the newest kMaxApplied actions: nothing undoes them, and a long
// session of panel value edits must not grow without bound. Trimming deletes the oldest
// (freeing what they own) and leaves the modified flag set.
class CSchActionHistory {
public:
    static constexpr size_t kMaxApplied = 1000;

    CSchActionHistory() = default;
    // Frees the lists' storage only: the window clears the history first (under the engine
    // lock, as actions may own removed components).
    virtual ~CSchActionHistory() = default;
    CSchActionHistory(const CSchActionHistory&) = delete;
    CSchActionHistory& operator=(const CSchActionHistory&) = delete;

    // Appends the action, performs it (Do), marks it done and empties the second list;
    // answers the origin as it was before the call.
    CUndoableAction* Push(CUndoableAction* action);
    bool IsModified() const;
    // Deletes every action of both lists.
    void Clear();

    size_t GetAppliedCount() const { return m_applied.size(); }
    CUndoableAction* GetApplied(size_t i) const { return m_applied[i]; }

private:
    void Forget(CUndoableAction* action);

    std::deque<CUndoableAction*> m_applied;
    std::vector<CUndoableAction*> m_undone;
    // The first action pushed since the origin was last cleared; not owning.
    CUndoableAction* m_origin = nullptr;
    // Actions were trimmed from the applied list: they can no longer be undone, so the
    // design stays modified.
    bool m_bTrimmed = false;
};

// The copies of an action for the linked copies of module source: the engine's module tree
// from root, depth first, the components of each module in slot order; every module other
// than source with source's positive link id gets action->CloneInto(source, module), marked
// as joining the previous action; the walk descends into every module but source. Clones the
// action refuses (null) are skipped.
std::vector<CSchEditAction*> CloneActionForLinkedCopies(CInstModule* root, CSchEditAction* action,
                                                        const CSchItemRef& source);
