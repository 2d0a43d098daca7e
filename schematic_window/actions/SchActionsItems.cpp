// Item edit actions: insert, delete, make module, move, resize, rename and link ids. The
// components that an action takes out of the design stay alive (with their links) and belong
// to the action until it puts them back.
#include "model/InstCustom.h"
#include "model/module/InstModule.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/modifier/SchematicModifier.h"

namespace {

// Performs and reverses edits on whole components by way of CSchematicModifier. Insert, delete and
// make-module swap components between the design and the action: Detach takes them out, a flag
// records that the action now holds them, Reattach puts them back, and the destructor deletes what
// is still held. Move, resize, rename and link ids leave the components in place and write an old
// or a new value, or an offset. The CloneInto methods rebuild an action for another module by
// remapping its handles, and insert also copies the components themselves.
std::vector<CSchItemRef> RemapAll(const std::vector<CSchItemRef>& items, const CSchItemRef& source,
                                  const CSchItemRef& target)
{
    std::vector<CSchItemRef> mapped;
    mapped.reserve(items.size());
    for (const CSchItemRef& item : items)
        mapped.push_back(item.Remap(source, target));
    return mapped;
}

// The selection is copied when an action is constructed, so later changes of the selection don't
// alter its targets. A null modifier gives an empty list, which leaves the action nothing to work
// on.
std::vector<CSchItemRef> SelectionOf(CSchematicModifier* modifier)
{
    return modifier ? static_cast<const CSchematicModifier*>(modifier)->GetSelection() : std::vector<CSchItemRef>();
}

// Clearing the list afterwards leaves no handle to a deleted component. Callers must first check
// their flag, because the same list also names components that are back in the design.
void DeleteAll(std::vector<CSchItemRef>& items)
{
    for (const CSchItemRef& item : items)
        item.Delete();
    items.clear();
}

void ReevaluateAll(const std::vector<CSchItemRef>& items)
{
    for (const CSchItemRef& item : items)
        item.Reevaluate();
}

// Null handles never reach the modifier's building operations.
std::vector<CSchItemRef> Present(const std::vector<CSchItemRef>& items)
{
    std::vector<CSchItemRef> present;
    for (const CSchItemRef& item : items)
        if (!item.IsNull())
            present.push_back(item);
    return present;
}

// Filters only what is passed on: a list of A, null, B detaches A and B while the caller's list
// keeps all three entries. With no modifier or only null handles nothing happens, and no result
// says so, so callers work out their flag themselves.
void Detach(CSchematicModifier* modifier, const std::vector<CSchItemRef>& items)
{
    const std::vector<CSchItemRef> present = Present(items);
    if (modifier && !present.empty())
        modifier->DetachItems(present);
}

void Reattach(CSchematicModifier* modifier, const std::vector<CSchItemRef>& items)
{
    const std::vector<CSchItemRef> present = Present(items);
    if (modifier && !present.empty())
        modifier->ReattachItems(present);
}

}  // namespace

// ----- CSchInsertItemsAction -----

CSchInsertItemsAction::CSchInsertItemsAction(CSchematicModifier* modifier, int x, int y,
                                             const std::vector<CSchItemRef>& items)
    : CSchEditAction(modifier, false), m_x(x), m_y(y), m_items(items)
{
}

CSchInsertItemsAction::~CSchInsertItemsAction()
{
    // The flag is set only between an Undo and the next Redo. At other times the components are
    // part of the design, and deleting them here would pull them out from under it.
    if (m_bRemoved)
        DeleteAll(m_items);
}

void CSchInsertItemsAction::Do()
{
    // A second Do puts the held components back without moving them again. MoveItems takes an
    // offset, so with m_x = 10 a repeated move would leave them 20 away from where they began.
    if (m_bRemoved) {
        Redo();
        return;
    }
    if (m_pModifier)
        m_pModifier->MoveItems(Present(m_items), float(m_x), float(m_y));
}

void CSchInsertItemsAction::Undo()
{
    // Once the components are out, another Undo must not detach them again.
    if (m_bRemoved || Present(m_items).empty())
        return;
    Detach(m_pModifier, m_items);
    // Without a modifier Detach did nothing, so the action must not claim ownership either.
    m_bRemoved = m_pModifier != nullptr;
}

void CSchInsertItemsAction::Redo()
{
    if (!m_bRemoved)
        return;
    Reattach(m_pModifier, m_items);
    // From here the design owns the components again and the destructor leaves them alone.
    m_bRemoved = false;
}

CSchEditAction* CSchInsertItemsAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    // The copy inserts copies of the components, made inside the mapped module.
    const CSchItemRef origin = m_origin.Remap(source, target);
    std::vector<CSchItemRef> copies;
    for (const CSchItemRef& item : m_items) {
        // A component that could not be copied gives a null handle and is dropped, so the new list
        // can be shorter than this one.
        const CSchItemRef copy = item.CloneInto(origin);
        if (!copy.IsNull())
            copies.push_back(copy);
    }
    auto* action = new CSchInsertItemsAction(m_pModifier, m_x, m_y, copies);
    // The copy remembers its own module, so that cloning the copy in turn remaps from there.
    action->m_origin = origin;
    return action;
}

bool CSchInsertItemsAction::NeedsWirelessRelink()
{
    for (const CSchItemRef& item : m_items)
        if (item.IsWireless() || item.HasModuleTransmitter())
            return true;
    return false;
}

// Only a redo brings held components back. After an undo they are outside the design and are left
// as they are.
void CSchInsertItemsAction::AfterApply(bool, bool afterRedo, bool)
{
    if (afterRedo)
        ReevaluateAll(m_items);
}

// ----- CSchDeleteItemsAction -----

CSchDeleteItemsAction::CSchDeleteItemsAction(CSchematicModifier* modifier)
    : CSchEditAction(modifier, false), m_items(SelectionOf(modifier))
{
}

CSchDeleteItemsAction::~CSchDeleteItemsAction()
{
    if (m_bRemoved)
        DeleteAll(m_items);
}

void CSchDeleteItemsAction::Do()
{
    // While the flag is set the components are already out, and detaching them again would be
    // wrong. An empty selection leaves the flag clear, so Undo has nothing to do either.
    if (m_bRemoved || Present(m_items).empty())
        return;
    Detach(m_pModifier, m_items);
    m_bRemoved = m_pModifier != nullptr;
}

void CSchDeleteItemsAction::Undo()
{
    if (!m_bRemoved)
        return;
    Reattach(m_pModifier, m_items);
    m_bRemoved = false;
}

CSchEditAction* CSchDeleteItemsAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    // The constructor fills the list from the current selection, which is replaced at once by the
    // mapped targets. The removed flag is not carried over, since the copy holds no components
    // yet.
    auto* copy = new CSchDeleteItemsAction(m_pModifier);
    copy->m_items = RemapAll(m_items, source, target);
    return copy;
}

void CSchDeleteItemsAction::AfterApply(bool, bool, bool afterUndo)
{
    if (afterUndo)
        ReevaluateAll(m_items);
}

// ----- CSchMakeModuleAction -----

CSchMakeModuleAction::CSchMakeModuleAction(CSchematicModifier* modifier)
    : CSchEditAction(modifier, false), m_listA(SelectionOf(modifier))
{
}

// m_listA holds the original components and m_listB the module made from them. After Do or Redo
// the originals are held, after Undo the module is, so one side is deleted here and the other
// stays in the design.
CSchMakeModuleAction::~CSchMakeModuleAction()
{
    if (m_bAOut)
        DeleteAll(m_listA);
    if (m_bBOut)
        DeleteAll(m_listB);
}

void CSchMakeModuleAction::Do()
{
    // A filled m_listB means that the module has been built before; that same module is put back
    // instead of making a second one.
    if (!m_listB.empty()) {
        Redo();
        return;
    }
    if (!m_pModifier || Present(m_listA).empty())
        return;
    // The module is made while the originals are still in the design. They are detached only after
    // a non-null result, so a failed build leaves the design's originals in place and the flags
    // clear.
    const CSchItemRef module = m_pModifier->MakeModule(Present(m_listA));
    if (module.IsNull())
        return;
    m_listB.push_back(module);
    Detach(m_pModifier, m_listA);
    m_bAOut = true;
}

void CSchMakeModuleAction::Undo()
{
    if (!m_bAOut)
        return;
    // The originals return before the module leaves, and each flag changes right after its own
    // step, so ownership stays correct between the two.
    Reattach(m_pModifier, m_listA);
    m_bAOut = false;
    Detach(m_pModifier, m_listB);
    m_bBOut = true;
}

void CSchMakeModuleAction::Redo()
{
    // Nothing to put back unless an Undo took the module out. This also makes a repeated Do
    // harmless to the lists.
    if (!m_bBOut)
        return;
    Reattach(m_pModifier, m_listB);
    m_bBOut = false;
    Detach(m_pModifier, m_listA);
    m_bAOut = true;
}

CSchEditAction* CSchMakeModuleAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    auto* copy = new CSchMakeModuleAction(m_pModifier);
    copy->m_listA = RemapAll(m_listA, source, target);
    // An empty m_listB makes the first Do of the copy build its own module.
    copy->m_listB.clear();
    return copy;
}

void CSchMakeModuleAction::AfterApply(bool afterDo, bool afterRedo, bool afterUndo)
{
    if (afterDo || afterRedo)
        ReevaluateAll(m_listB);
    if (afterUndo)
        ReevaluateAll(m_listA);
}

// ----- CSchMoveItemsAction -----

CSchMoveItemsAction::CSchMoveItemsAction(CSchematicModifier* modifier, float dx, float dy)
    : CSchEditAction(modifier, false), m_dx(dx), m_dy(dy), m_items(SelectionOf(modifier))
{
}

void CSchMoveItemsAction::Do()
{
    if (m_pModifier)
        m_pModifier->MoveItems(Present(m_items), m_dx, m_dy);
}

// Moves are relative, so the reverse is the negated offset: 12, -3 is undone by -12, 3.
void CSchMoveItemsAction::Undo()
{
    if (m_pModifier)
        m_pModifier->MoveItems(Present(m_items), -m_dx, -m_dy);
}

CSchEditAction* CSchMoveItemsAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    auto* copy = new CSchMoveItemsAction(m_pModifier, m_dx, m_dy);
    copy->m_items = RemapAll(m_items, source, target);
    return copy;
}

// ----- CSchResizeAction -----

CSchResizeAction::CSchResizeAction(CSchematicModifier* modifier, int oldX, int oldY, int oldWidth, int oldHeight,
                                   int newX, int newY, int newWidth, int newHeight)
    : CSchEditAction(modifier, false), m_old{oldX, oldY, oldWidth, oldHeight},
      m_new{newX, newY, newWidth, newHeight}, m_items(SelectionOf(modifier))
{
}

// Resizes the first selected component only. Each side is held to at least 2, so a request for 1
// by 40 becomes 2 by 40.
void CSchResizeAction::Apply(int width, int height)
{
    if (m_items.empty() || m_items.front().IsNull())
        return;
    m_items.front().GetItem()->SetEditWidth(float(width < 2 ? 2 : width), float(height < 2 ? 2 : height));
}

// The arrays are ordered x, y, width, height; entries 2 and 3 are the size.
void CSchResizeAction::Do() { Apply(m_new[2], m_new[3]); }

void CSchResizeAction::Undo() { Apply(m_old[2], m_old[3]); }

CSchEditAction* CSchResizeAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    auto* copy = new CSchResizeAction(m_pModifier, m_old[0], m_old[1], m_old[2], m_old[3], m_new[0], m_new[1],
                                      m_new[2], m_new[3]);
    copy->m_items = RemapAll(m_items, source, target);
    return copy;
}

// ----- CSchRenameAction -----

CSchRenameAction::CSchRenameAction(CSchematicModifier* modifier, const CSchItemRef& item, const CString& caption)
    : CSchEditAction(modifier, false), m_item(item), m_new(caption), m_old(item.GetLabelText())
{
}

void CSchRenameAction::Do()
{
    if (!m_item.IsNull())
        m_item.SetLabelText(m_new);
}

void CSchRenameAction::Undo()
{
    if (!m_item.IsNull())
        m_item.SetLabelText(m_old);
}

CSchEditAction* CSchRenameAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    auto* copy = new CSchRenameAction(m_pModifier, m_item.Remap(source, target), m_new);
    // The constructor read the old caption from the mapped item; the copy takes this action's old
    // caption instead, so both undo to the same text.
    copy->m_old = m_old;
    return copy;
}

void CSchRenameAction::AfterApply(bool, bool, bool)
{
    if (m_item.IsWireless())
        m_item.Reevaluate();
}

// ----- CSchSetLinkIdAction -----

CSchSetLinkIdAction::CSchSetLinkIdAction(CSchematicModifier* modifier, const std::vector<CSchItemRef>& items,
                                         short linkId, bool keepPendingEdit)
    : CSchEditAction(modifier, false), m_items(items), m_newId(linkId), m_bKeepPendingEdit(keepPendingEdit ? 1 : 0)
{
    // One old id is stored for every item, modules or not, so that the index in m_oldIds matches
    // the one in m_items. Items that are no modules, and ids below 1, are stored as 0.
    for (const CSchItemRef& item : m_items) {
        const int id = item.IsModule() ? item.GetLinkId() : 0;
        m_oldIds.push_back(short(id > 0 ? id : 0));
    }
}

void CSchSetLinkIdAction::Do()
{
    for (const CSchItemRef& item : m_items)
        if (item.IsModule())
            item.SetLinkId(m_newId);
}

void CSchSetLinkIdAction::Undo()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].IsModule())
            m_items[i].SetLinkId(m_oldIds[i]);
}
