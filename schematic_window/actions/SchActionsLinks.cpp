// Link edit actions: delete, bend points, add, move end, reorder, remove; and the connector
// type change, which alters links' meaning the same way.
#include <cmath>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/InstCustom.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "model/links/Link.h"
#include "model/factory/TypeIds.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "symbols/ConnType.h"

// Makes, removes, moves and reorders links, sets their bend points and changes connector types,
// each in a reversible way. An action that takes a link out keeps it in m_pLink until Reattach
// succeeds, and its destructor deletes a link still held. Connectors are addressed by one number
// per component, inputs first and outputs after them. The connector types accepted here decide
// whether an edit asks for a compile, and wireless ends are refreshed or reevaluated after an edit
// where the action provides for it.
bool IsSignalPathType(int type)
{
    switch (type) {
    case CT_POLY:
    case CT_MONO:
    case CT_POLYBOOLEAN:
    case CT_POLYINT:
    case CT_MONO4:
    case CT_MONOBOOLEAN:
    case CT_MONOINT:
    case CT_STREAM:
        return true;
    default:
        return false;
    }
}

namespace {

// The type of input `input` of the item (inputs come first in the connector numbers).
bool InputIsSignalPath(const CSchItemRef& item, int input)
{
    // The index test comes first, so the number of an output gives false even when that output has
    // a signal type.
    return item.IsInputIndex(input) && IsSignalPathType(item.GetConnectorType(input));
}

void RefreshWireless(const CSchItemRef& item)
{
    item.RefreshWirelessInput();
    item.RefreshWirelessOutput();
}

// The start of a link is its output side. A missing link or end gives a null handle rather than a
// crash, so callers can pass the result straight on.
CSchItemRef StartItem(const CLink* link)
{
    return CSchItemRef(link && link->GetStart() ? link->GetStart()->GetOwner() : nullptr);
}

CSchItemRef EndItem(const CLink* link)
{
    return CSchItemRef(link && link->GetEnd() ? link->GetEnd()->GetOwner() : nullptr);
}

// Finds the link list that the link belongs to by way of its parent's module. Null when there is
// no link or no module, so the result needs a test before use.
CSchematic* SchematicOf(const CLink* link)
{
    CInstModule* module = link ? ModuleOf(link->GetParent()) : nullptr;
    return module ? module->GetSchematic() : nullptr;
}

// Deletes a detached link that the action owns.
void DeleteHeld(CLink*& link)
{
    // Deleting null does nothing, so destructors can call this whether or not a link is held. The
    // pointer is cleared through the reference, which keeps a freed link from being used again.
    delete link;
    link = nullptr;
}

}  // namespace

// ----- CSchDeleteLinkAction -----

CSchDeleteLinkAction::CSchDeleteLinkAction(CSchematicModifier* modifier, const CSchItemRef& from,
                                           const CSchItemRef& to, int output, int input)
    : CSchEditAction(modifier, false), m_from(from), m_to(to), m_output(output), m_input(input)
{
}

CSchDeleteLinkAction::~CSchDeleteLinkAction() { DeleteHeld(m_pLink); }

void CSchDeleteLinkAction::Do()
{
    if (m_pLink)
        return;  // still holds the link it took out
    // Both ends are given, so when several links share the input only the one from m_output of
    // m_from is asked for. If none comes back, m_pLink is null and Undo does nothing.
    m_pLink = m_to.IsNull() ? nullptr : m_to.DetachInputLinkFrom(m_input, m_from, m_output);
}

void CSchDeleteLinkAction::Undo()
{
    // Ownership goes back to the design only when Reattach succeeds. On failure the link stays
    // held, and a later Undo can try again or the destructor deletes it.
    if (m_pLink && m_pLink->Reattach())
        m_pLink = nullptr;
}

CSchEditAction* CSchDeleteLinkAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchDeleteLinkAction(m_pModifier, m_from.Remap(source, target), m_to.Remap(source, target), m_output,
                                    m_input);
}

bool CSchDeleteLinkAction::NeedsCompile() { return InputIsSignalPath(m_to, m_input); }

bool CSchDeleteLinkAction::NeedsWirelessRelink() { return m_from.IsWireless() || m_to.IsWireless(); }

// Runs the same way after do, undo and redo, since each of them changes what both ends are joined
// to.
void CSchDeleteLinkAction::AfterApply(bool, bool, bool)
{
    RefreshWireless(m_from);
    RefreshWireless(m_to);
}

// ----- CSchSetLinkPointsAction -----

CSchSetLinkPointsAction::CSchSetLinkPointsAction(CSchematicModifier* modifier, CLink* link,
                                                 const std::vector<CSchPointF>& oldPoints,
                                                 const std::vector<CSchPointF>& newPoints)
    : CSchEditAction(modifier, false), m_pLink(link), m_old(oldPoints), m_new(newPoints),
      m_zoom(modifier ? modifier->GetZoom() : 1.0f)
{
}

// Replaces the whole point list. Points arrive in pixels and are stored as squares, rounded to the
// nearest: at zoom 8 an x of 100 gives 12.5 + 0.5, stored as 13. Each coordinate is kept in one
// byte, so the squares must lie between 0 and 255.
void CSchSetLinkPointsAction::Apply(const std::vector<CSchPointF>& points)
{
    if (!m_pLink)
        return;
    // A link without bends has its points deleted instead of keeping an empty list.
    if (points.empty()) {
        m_pLink->DeletePoints();
        return;
    }
    // A zoom of 0 (no engine when built) would divide by zero: points are then taken as squares.
    const float zoom = m_zoom > 0 ? m_zoom : 1.0f;
    CLinkPoints* list = m_pLink->EnsurePoints();
    // Append adds at the end, so the old points have to go first or they would stay in front of
    // the new ones.
    list->RemoveAll();
    for (const CSchPointF& p : points)
        list->Append(BYTE(int(p.x / zoom + 0.5f)), BYTE(int(p.y / zoom + 0.5f)));
}

void CSchSetLinkPointsAction::Do() { Apply(m_new); }

void CSchSetLinkPointsAction::Undo() { Apply(m_old); }

CSchEditAction* CSchSetLinkPointsAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    // The link in the copy that joins the mapped ends at the same connectors.
    CLink* link = nullptr;
    if (m_pLink && m_pLink->GetStart() && m_pLink->GetEnd()) {
        const CSchItemRef from = StartItem(m_pLink).Remap(source, target);
        const CSchItemRef to = EndItem(m_pLink).Remap(source, target);
        // Turns the output's own index into a connector number: with 3 inputs, output 1 is
        // connector 4.
        const int output = StartItem(m_pLink).GetInputCount() + m_pLink->GetStart()->GetIndex();
        // When no matching link is found, link stays null and the Apply of the copy returns at
        // once.
        if (!to.IsNull())
            link = to.GetInputLinkFrom(m_pLink->GetEnd()->GetIndex(), from, output);
    }
    auto* copy = new CSchSetLinkPointsAction(m_pModifier, link, m_old, m_new);
    // The points are pixels at the zoom this action was built with. The copy must divide by that
    // same zoom, even if the modifier's has changed since.
    copy->m_zoom = m_zoom;
    return copy;
}

// ----- CSchAddLinkAction -----

CSchAddLinkAction::CSchAddLinkAction(CSchematicModifier* modifier, const CSchItemRef& from, const CSchItemRef& to,
                                     int output, int input, bool joinsPrevious)
    : CSchEditAction(modifier, joinsPrevious), m_from(from), m_to(to), m_output(output), m_input(input)
{
    // Only the editable data components answer GetData; asking another shows an error box.
    // "Text" is among the types whose value a link overwrites, but its component keeps no
    // data list here: it is asked only when it answers as editable data.
    switch (to.GetTypeId()) {
    case TypeId::Float:
    case TypeId::Int:
    case TypeId::String:
    case TypeId::Boolean:
    case TypeId::Text: {
        if (!to.GetItem()->IsEditableData())
            break;
        // The text is saved before Do, because the new link overwrites it and Undo has to give it
        // back. The list may be null, empty or start with a null entry; then nothing is saved.
        CPtrArray* data = to.GetItem()->GetData();
        if (data && data->GetSize() > 0 && (*data)[0])
            m_savedData.Add(*static_cast<const CString*>((*data)[0]));
        // The list belongs to the caller and is freed here. Deleting a CPtrArray does not delete
        // what its entries point to, and the text has already been copied.
        delete data;
        break;
    }
    default:
        break;
    }
}

CSchAddLinkAction::~CSchAddLinkAction() { DeleteHeld(m_pLink); }

void CSchAddLinkAction::Do()
{
    // m_pMade only identifies the new link for Undo; the link itself belongs to the design. It is
    // null when no link could be made.
    m_pMade = m_from.CreateLink(m_output, m_to, m_input, true);
}

void CSchAddLinkAction::Undo()
{
    // Only the link this action made: when Do made none, the input's last link is another's.
    if (m_pLink || !m_pMade || m_to.GetLastInputLink(m_input) != m_pMade)
        return;
    // The check above has shown that the last link on the input is the one made here, so taking
    // the last one out is exact. From now on the action owns it.
    m_pLink = m_to.DetachLastInputLink(m_input);
    // An empty array means that no text was saved, and the component is then left alone.
    if (m_savedData.GetSize() > 0 && !m_to.IsNull())
        m_to.GetItem()->SetTextFromArray(&m_savedData);
}

// Puts the same link object back instead of making a new one, so an action that stores a pointer
// to it, such as CSchSetLinkPointsAction, still finds it. With no link held this falls back to Do.
void CSchAddLinkAction::Redo()
{
    if (!m_pLink) {
        Do();
        return;
    }
    if (m_pLink->Reattach()) {
        // The next Undo compares the input's last link with this pointer, so it is set before the
        // held pointer is cleared.
        m_pMade = m_pLink;
        m_pLink = nullptr;
    }
}

CSchEditAction* CSchAddLinkAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchAddLinkAction(m_pModifier, m_from.Remap(source, target), m_to.Remap(source, target), m_output,
                                 m_input, m_bJoinsPrevious != 0);
}

// One signal connector at either end is enough. m_output is a connector number counted after the
// inputs, as GetConnectorType expects, so it needs no conversion.
bool CSchAddLinkAction::NeedsCompile()
{
    return IsSignalPathType(m_from.GetConnectorType(m_output)) || InputIsSignalPath(m_to, m_input);
}

bool CSchAddLinkAction::NeedsWirelessRelink() { return m_from.IsWireless() || m_to.IsWireless(); }

void CSchAddLinkAction::AfterApply(bool, bool, bool)
{
    RefreshWireless(m_from);
    RefreshWireless(m_to);
}

// ----- CSchMoveLinkEndAction -----

CSchMoveLinkEndAction::CSchMoveLinkEndAction(CSchematicModifier* modifier, const CSchItemRef& from,
                                             const CSchItemRef& to, int fromInput, int toInput)
    : CSchEditAction(modifier, false), m_from(from), m_to(to), m_fromInput(fromInput), m_toInput(toInput)
{
}

void CSchMoveLinkEndAction::Do()
{
    // The link and its place in the module's list are read before the move, because afterwards the
    // input no longer ends with it. A position of -1 means that there is no place to restore.
    CLink* link = m_from.IsNull() ? nullptr : m_from.GetLastInputLink(m_fromInput);
    const int position = link && link->GetParent() ? SchematicOf(link)->FindLink(link) : -1;
    if (!m_from.MoveLastInputLink(m_fromInput, m_to, m_toInput))
        return;
    // Recorded only after a successful move, so a failed one leaves the earlier record unchanged.
    m_pMoved = link;
    m_schematicPos = position;
}

void CSchMoveLinkEndAction::Undo()
{
    // Read before moving back, for the same reason as in Do: after the move this input's last link
    // is another one or none.
    CLink* link = m_to.IsNull() ? nullptr : m_to.GetLastInputLink(m_toInput);
    if (!m_to.MoveLastInputLink(m_toInput, m_from, m_fromInput))
        return;
    // Back at its old place in the module's link list too, so the module reads as before.
    if (link && link == m_pMoved && m_schematicPos >= 0 && SchematicOf(link)) {
        CSchematic* schematic = SchematicOf(link);
        if (schematic->FindLink(link) >= 0) {
            // Removed first, so that the position counts the list without the link. With A, B, C
            // and B moved to the end as A, C, B, removing B and inserting it at 1 gives A, B, C
            // again.
            schematic->RemoveLink(link);
            schematic->InsertLinkAt(link, m_schematicPos);
        }
    }
    m_pMoved = nullptr;
}

CSchEditAction* CSchMoveLinkEndAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchMoveLinkEndAction(m_pModifier, m_from.Remap(source, target), m_to.Remap(source, target),
                                     m_fromInput, m_toInput);
}

// The link leaves one input and joins another, so a signal type on either one calls for a compile.
bool CSchMoveLinkEndAction::NeedsCompile()
{
    return InputIsSignalPath(m_from, m_fromInput) || InputIsSignalPath(m_to, m_toInput);
}

bool CSchMoveLinkEndAction::NeedsWirelessRelink() { return m_from.IsWireless() || m_to.IsWireless(); }

void CSchMoveLinkEndAction::AfterApply(bool, bool, bool)
{
    m_from.RefreshWirelessOutput();
    m_to.RefreshWirelessOutput();
}

// ----- CSchReorderLinkAction -----

CSchReorderLinkAction::CSchReorderLinkAction(CSchematicModifier* modifier, const CSchItemRef& item, int input,
                                             int from, int to)
    : CSchEditAction(modifier, true), m_item(item), m_input(input), m_fromPos(from), m_toPos(to)
{
}

// Undo is the same call with the positions exchanged: a move from 0 to 2 is reversed by one from 2
// to 0. The constructor passes true to the base where CSchAddLinkAction passes joinsPrevious.
void CSchReorderLinkAction::Do() { m_item.ReorderInputLink(m_input, m_fromPos, m_toPos); }

void CSchReorderLinkAction::Undo() { m_item.ReorderInputLink(m_input, m_toPos, m_fromPos); }

CSchEditAction* CSchReorderLinkAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchReorderLinkAction(m_pModifier, m_item.Remap(source, target), m_input, m_fromPos, m_toPos);
}

bool CSchReorderLinkAction::NeedsCompile() { return InputIsSignalPath(m_item, m_input); }

// ----- CSchRemoveInputLinkAction -----

CSchRemoveInputLinkAction::CSchRemoveInputLinkAction(CSchematicModifier* modifier, const CSchItemRef& item,
                                                     int input)
    : CSchEditAction(modifier, false), m_item(item), m_input(input)
{
}

CSchRemoveInputLinkAction::~CSchRemoveInputLinkAction() { DeleteHeld(m_pLink); }

void CSchRemoveInputLinkAction::Do()
{
    // A link that is still held is kept; detaching another would overwrite the pointer and lose
    // the first.
    if (!m_pLink)
        m_pLink = m_item.DetachLastInputLink(m_input);
    // A second pointer that does not own the link. It outlives Undo, which clears m_pLink, so that
    // AfterApply can still reach both ends.
    m_pRemoved = m_pLink;
}

void CSchRemoveInputLinkAction::Undo()
{
    // A failed Reattach leaves the link with the action, which then still has to delete it.
    if (m_pLink && m_pLink->Reattach())
        m_pLink = nullptr;
}

CSchEditAction* CSchRemoveInputLinkAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchRemoveInputLinkAction(m_pModifier, m_item.Remap(source, target), m_input);
}

bool CSchRemoveInputLinkAction::NeedsCompile() { return InputIsSignalPath(m_item, m_input); }

bool CSchRemoveInputLinkAction::NeedsWirelessRelink()
{
    // The held link still knows both of its ends while detached.
    return m_pLink && (StartItem(m_pLink).IsWireless() || EndItem(m_pLink).IsWireless());
}

void CSchRemoveInputLinkAction::AfterApply(bool, bool, bool)
{
    // After an undo the link is back in the design: its ends are refreshed all the same.
    if (!m_pRemoved)
        return;
    RefreshWireless(StartItem(m_pRemoved));
    RefreshWireless(EndItem(m_pRemoved));
}

// ----- CSchSetConnTypeAction -----

CSchSetConnTypeAction::CSchSetConnTypeAction(CSchematicModifier* modifier, const CSchItemRef& item, int connector,
                                             int newType)
    : CSchEditAction(modifier, false), m_item(item), m_connector(connector),
      m_oldType(item.GetConnectorType(connector)), m_newType(newType)
{
}

// Translates the shared connector number for the setter: with 3 inputs, connector 2 sets input 2
// and connector 4 sets output 1. A number that is neither input nor output changes nothing.
void CSchSetConnTypeAction::Apply(int type)
{
    if (m_item.IsInputIndex(m_connector))
        m_item.GetItem()->SetInputType(short(m_connector), type);
    else if (m_item.IsOutputIndex(m_connector))
        m_item.GetItem()->SetOutputType(short(m_connector - m_item.GetInputCount()), type);
}

void CSchSetConnTypeAction::Do() { Apply(m_newType); }

void CSchSetConnTypeAction::Undo() { Apply(m_oldType); }

CSchEditAction* CSchSetConnTypeAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    // Reads the old type of the copy's own connector (before any Do has run, ApplyAction
    // clones first, so it equals this action's old type).
    return new CSchSetConnTypeAction(m_pModifier, m_item.Remap(source, target), m_connector, m_newType);
}

// Both types count, because leaving a signal type changes the signal path as much as taking one
// on.
bool CSchSetConnTypeAction::NeedsCompile() { return IsSignalPathType(m_oldType) || IsSignalPathType(m_newType); }

bool CSchSetConnTypeAction::NeedsWirelessRelink() { return m_item.IsWireless(); }

void CSchSetConnTypeAction::AfterApply(bool, bool, bool)
{
    if (m_item.IsWireless())
        m_item.Reevaluate();
}
