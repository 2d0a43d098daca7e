// Panel-object, view-area, module-switch, receiver-order, value and text edit actions.
#include "gui_base/SchematicWndFace.h"
#include "model/InstCustom.h"
#include "model/module/InstModule.h"
#include "model/panels/InstGuiObject.h"
#include "model/wireless/InstWireless.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/modifier/SchematicModifier.h"

namespace {

// Moves panel objects, sets a module's view area, switches its automatic links, changes a
// receiver's order and writes texts and values into components. Apart from the switches, the
// actions keep an old and a new state, or an offset, and send one of them through their own Apply,
// so do and undo share the same checks. Panel offsets are pixels divided by the zoom. When an
// action is cloned, raw object pointers are remapped through handles, and one with no counterpart
// becomes null, which the Apply methods skip.
float ZoomOf(CSchematicModifier* modifier)
{
    const float zoom = modifier ? modifier->GetZoom() : 0.0f;
    // Without a zoom (no engine) pixels are taken as squares.
    return zoom > 0 ? zoom : 1.0f;
}

template <class T>
T* RemapAs(T* object, const CSchItemRef& source, const CSchItemRef& target)
{
    // The pointer is wrapped in a handle so that it can be remapped like any item. The
    // dynamic_cast gives null when the mapped item is missing or of another class, so callers must
    // accept null.
    return dynamic_cast<T*>(CSchItemRef(object).Remap(source, target).GetItem());
}

CInstModule* ModuleOf(const CSchItemRef& item)
{
    // The static_cast relies on the IsModule test before it; any other item gives null.
    return item.IsModule() ? static_cast<CInstModule*>(item.GetItem()) : nullptr;
}

}  // namespace

// ----- CSchOffsetGuiObjectsAction -----

CSchOffsetGuiObjectsAction::CSchOffsetGuiObjectsAction(CSchematicModifier* modifier, float dx, float dy,
                                                       const std::vector<CInstGuiObject*>& objects)
    : CSchEditAction(modifier, false), m_dx(dx), m_dy(dy), m_objects(objects)
{
}

// The sign is 1 for do and -1 for undo. With m_dx = 16 and a zoom of 8 the objects move by 2
// squares, then by -2. The zoom is read on each call, so the two cancel out at an equal zoom.
void CSchOffsetGuiObjectsAction::Apply(float sign)
{
    const float zoom = ZoomOf(m_pModifier);
    for (CInstGuiObject* object : m_objects)
        if (object)
            object->OffsetPanel(sign * m_dx / zoom, sign * m_dy / zoom);
}

void CSchOffsetGuiObjectsAction::Do() { Apply(1.0f); }

void CSchOffsetGuiObjectsAction::Undo() { Apply(-1.0f); }

CSchEditAction* CSchOffsetGuiObjectsAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    std::vector<CInstGuiObject*> mapped;
    // An object without a counterpart stays in the list as null, and Apply passes over it.
    for (CInstGuiObject* object : m_objects)
        mapped.push_back(RemapAs(object, source, target));
    return new CSchOffsetGuiObjectsAction(m_pModifier, m_dx, m_dy, mapped);
}

// ----- CSchMoveGuiObjectAction -----

CSchMoveGuiObjectAction::CSchMoveGuiObjectAction(CSchematicModifier* modifier, float x, float y,
                                                 CInstGuiObject* object)
    : CSchEditAction(modifier, false), m_newX(x), m_newY(y), m_pObject(object)
{
    // The old position is read here, so the action must be built before the object is moved.
    if (object) {
        m_oldX = object->GetPanelX();
        m_oldY = object->GetPanelY();
    }
}

// Turns a target position into an offset: an object at 5, 3 sent to 8, 7 is shifted by 3, 4. A
// target with either coordinate below 1 is ignored as a whole, so 0.5, 4 moves nothing.
void CSchMoveGuiObjectAction::MoveTo(float x, float y)
{
    if (!m_pObject || x < 1.0f || y < 1.0f)
        return;
    // Through OffsetPanel, so that the object's chain and position outputs hear of it.
    m_pObject->OffsetPanel(x - m_pObject->GetPanelX(), y - m_pObject->GetPanelY());
}

void CSchMoveGuiObjectAction::Do() { MoveTo(m_newX, m_newY); }

void CSchMoveGuiObjectAction::Undo() { MoveTo(m_oldX, m_oldY); }

CSchEditAction* CSchMoveGuiObjectAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    auto* copy = new CSchMoveGuiObjectAction(m_pModifier, m_newX, m_newY, RemapAs(m_pObject, source, target));
    // The constructor took the mapped object's present position; these lines replace it, so that
    // the copy undoes to the same place as this action.
    copy->m_oldX = m_oldX;
    copy->m_oldY = m_oldY;
    return copy;
}

// ----- CSchSetViewAreaAction -----

CSchSetViewAreaAction::CSchSetViewAreaAction(CSchematicModifier* modifier, const CSchItemRef& module,
                                             const float oldRect[4], const float newRect[4])
    : CSchEditAction(modifier, false), m_module(module), m_old{oldRect[0], oldRect[1], oldRect[2], oldRect[3]},
      m_new{newRect[0], newRect[1], newRect[2], newRect[3]}
{
}

void CSchSetViewAreaAction::Apply(const float rect[4])
{
    // The zoom is handed over together with the undivided rectangle, whereas the offset action
    // divides before its call.
    m_module.SetPanelViewRect(rect[0], rect[1], rect[2], rect[3], ZoomOf(m_pModifier));
}

void CSchSetViewAreaAction::Do() { Apply(m_new); }

void CSchSetViewAreaAction::Undo() { Apply(m_old); }

CSchEditAction* CSchSetViewAreaAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchSetViewAreaAction(m_pModifier, m_module.Remap(source, target), m_old, m_new);
}

// ----- auto-link toggles -----

CSchToggleGuiAutoLinkAction::CSchToggleGuiAutoLinkAction(CSchematicModifier* modifier, const CSchItemRef& module)
    : CSchEditAction(modifier, false), m_module(module)
{
}

// The conditions are tested on each run, not when the action is built. The call is a toggle, so
// running it when the module does not need the link would flip the state the wrong way.
void CSchToggleGuiAutoLinkAction::Do()
{
    CInstModule* module = ModuleOf(m_module);
    if (module && module->AllComponentsAgree() && module->NeedsGuiAutoLink())
        module->ToggleGuiAutoLink();
}

CSchEditAction* CSchToggleGuiAutoLinkAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchToggleGuiAutoLinkAction(m_pModifier, m_module.Remap(source, target));
}

CSchTogglePropsAutoLinkAction::CSchTogglePropsAutoLinkAction(CSchematicModifier* modifier,
                                                             const CSchItemRef& module)
    : CSchEditAction(modifier, false), m_module(module)
{
}

// Works like the switch above, with the module's own test and toggle for the properties link.
void CSchTogglePropsAutoLinkAction::Do()
{
    CInstModule* module = ModuleOf(m_module);
    if (module && module->AllComponentsAgree() && module->NeedsPropertiesAutoLink())
        module->TogglePropertiesAutoLink();
}

CSchEditAction* CSchTogglePropsAutoLinkAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchTogglePropsAutoLinkAction(m_pModifier, m_module.Remap(source, target));
}

// ----- CSchSetReceiverOrderAction -----

CSchSetReceiverOrderAction::CSchSetReceiverOrderAction(CSchematicModifier* modifier, short order,
                                                       CInstWirelessIn* receiver, CInstWirelessOut* transmitter)
    : CSchEditAction(modifier, false), m_newOrder(order),
      m_oldOrder(receiver && transmitter ? receiver->GetOrder() : short(-1)), m_pReceiver(receiver),
      m_pTransmitter(transmitter)
{
}

void CSchSetReceiverOrderAction::Apply(short order)
{
    // Both ends are needed, since the transmitter does the reordering. With one of them missing
    // the constructor stored -1 as the old order, and this return keeps that mark from being used
    // as a position.
    if (!m_pReceiver || !m_pTransmitter)
        return;
    m_pTransmitter->MoveReceiver(m_pReceiver, order);
    // Null names no view to leave out of the redraw.
    if (m_pModifier)
        m_pModifier->RedrawViewsExcept(nullptr);
}

void CSchSetReceiverOrderAction::Do() { Apply(m_newOrder); }

void CSchSetReceiverOrderAction::Undo() { Apply(m_oldOrder); }

CSchEditAction* CSchSetReceiverOrderAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    auto* copy = new CSchSetReceiverOrderAction(m_pModifier, m_newOrder, RemapAs(m_pReceiver, source, target),
                                                RemapAs(m_pTransmitter, source, target));
    // The old order read from the mapped receiver is replaced, so both actions undo to the same
    // order.
    copy->m_oldOrder = m_oldOrder;
    return copy;
}

// ----- texts and values -----

CSchTextActionBase::CSchTextActionBase(CSchematicModifier* modifier, const CSchItemRef& item,
                                       const CString& oldText, const CString& newText)
    : CSchEditAction(modifier, false), m_item(item), m_old(oldText), m_new(newText)
{
}

// Shared by the text actions. SetTextFromArray expects a list, so the single text is wrapped in an
// array of one entry.
void CSchTextActionBase::Apply(const CString& text)
{
    if (m_item.IsNull())
        return;
    CStringArray texts;
    texts.Add(text);
    m_item.GetItem()->SetTextFromArray(&texts);
}

// Each text action overrides this to create its own class; both texts are carried over as they
// are, since only the target item differs.
CSchEditAction* CSchSetTextAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchSetTextAction(m_pModifier, m_item.Remap(source, target), m_old, m_new);
}

CSchEditAction* CSchSetCodeTextAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchSetCodeTextAction(m_pModifier, m_item.Remap(source, target), m_old, m_new);
}

CSchEditAction* CSchSetEditTextAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchSetEditTextAction(m_pModifier, m_item.Remap(source, target), m_old, m_new);
}

// The old value comes from the caller and is not read from the component, so it must be the value
// held before the edit.
CSchSetValueAction::CSchSetValueAction(CSchematicModifier* modifier, const CSchItemRef& item, int oldValue,
                                       int newValue)
    : CSchEditAction(modifier, false), m_item(item), m_old(oldValue), m_new(newValue)
{
}

void CSchSetValueAction::Apply(int value)
{
    if (m_item.IsNull())
        return;
    CStringArray texts;
    // The component takes its value as text, so do and undo both format the number through
    // ValueText before handing it over.
    texts.Add(CSchematicWndFace::ValueText(value));
    m_item.GetItem()->SetTextFromArray(&texts);
}

CSchEditAction* CSchSetValueAction::CloneInto(const CSchItemRef& source, const CSchItemRef& target)
{
    return new CSchSetValueAction(m_pModifier, m_item.Remap(source, target), m_old, m_new);
}
