// CSchematicWndFace: the face of the schematic window (CSchematicWnd, schematic_window/) as
// the engine, the component model and the component families see it. The window sits above
// them all; they reach it only through these virtual operations, which the window (and test
// stand-ins) supply. The engine keeps the window of its document in CSynth::m_pSchematicWnd
// (null without one). The defaults here know no selection, have an empty client area and
// paint nothing.
//
// Threads: GUI thread only.
#pragma once

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/Messages.h"

struct CEditNotify;
namespace gui {
class Window;
}

class CInstCustom;

class CSchematicWndFace {
public:
    virtual ~CSchematicWndFace() = default;

    // The form in which a panel value edit hands a 32-bit value to its component (the one
    // entry of CInstCustom::SetTextFromArray): the value's decimal text, which the raisers
    // ("Colour" and the others) read back exactly.
    static CString ValueText(int value)
    {
        CString text;
        text.Format("%d", value);
        return text;
    }

    // The bounding rectangle of the current selection in client pixels (zoom and scroll
    // applied), with or without the links of the selected items; empty without a selection.
    virtual void GetSelectionClientRect(CRect& rect, bool withLinks)
    {
        (void)withLinks;
        rect.SetRectEmpty();
    }
    // The client area in client pixels (left and top 0).
    virtual void GetClientRect(CRect& rect) { rect.SetRectEmpty(); }
    // Paints the schematic in that client rectangle at once: one draw pass into the back
    // buffer, then to the screen. A module's animated panel switch repaints each step here.
    virtual void RedrawRect(const CRect& rect) { (void)rect; }

    // ----- what the engine's redraw and view services ask (CSynth, engine/SynthServices.cpp) -----

    // Redraws the whole client area at once.
    virtual void RedrawNow() {}
    // Paints one component's area straight onto the client area at the current zoom, unless
    // a drag or an edit mode is active.
    virtual void PaintComponent(CInstCustom* component) { (void)component; }
    // The same, clipped to the rectangle (client pixels); with a null component the window
    // paints the rectangle.
    virtual void PaintComponentRect(CInstCustom* component, int left, int top, int right, int bottom)
    {
        (void)component;
        (void)left;
        (void)top;
        (void)right;
        (void)bottom;
    }
    // Redraws the area of one component at the engine's request; mode is the caller's kind of
    // change, handed on unchanged.
    virtual void RedrawComponent(CInstCustom* component, int mode)
    {
        (void)component;
        (void)mode;
    }
    // Asks the navigator, when there is one, to repaint: always with true, otherwise only
    // when its current entry is in view.
    virtual void RefreshNavigator(bool always) { (void)always; }
    // Takes the mouse capture, so that moves keep arriving after the pointer leaves the
    // window (components that start a drag ask for it through CSynth::CaptureMouse).
    virtual void CaptureMouse() {}
    // Tells the module shown its window, zoom and scroll origin (the window hands them to
    // CSynth::ForwardToCurrentModule).
    virtual void UpdateModuleView() {}

    // Alternate link colours: off at start, toggled while Shift, Control and Alt are held
    // down together. CLink::Draw then paints white links light grey and pale yellow ones
    // olive, so that they stand out on a light background.
    BYTE m_alternateColours = 0;

    // ----- In-place editing: parent of the edit boxes and target of their reports -----

    // The native window the schematic is shown in: the parent of the in-place edit boxes and
    // of the edit windows. Null without one: nothing can be edited in place then.
    virtual gui::Window* GetEditParent() { return nullptr; }
    // Records a component's text change from oldText to newText as an undoable edit and gives
    // newText to the component (SetTextFromArray); undo gives oldText back the same way.
    // Answers whether newText was given. The default records and gives nothing and answers
    // false: the caller then gives the text itself (CInstCustom::ApplyTextEdit does both).
    virtual bool ApplyTextChange(CInstCustom* component, const CString& oldText, const CString& newText)
    {
        (void)component;
        (void)oldText;
        (void)newText;
        return false;
    }
    // A finished edit (gui_base/EditNotify.h), sent synchronously with its control id (100
    // or 101; other ids get the default handling, which does nothing). The window records a
    // changed text as an undoable edit and then, by the record's flags, moves to the next
    // edit field, replays the click, or just ends the edit. The default does nothing.
    virtual void OnEditNotify(UINT_PTR id, CEditNotify* notify)
    {
        (void)id;
        (void)notify;
    }

    // ----- Popup menus of components and painting at once -----

    // A component's routine for its own popup menu: index = the chosen command id - 64000.
    typedef void (*PopupMenuCallback)(CInstCustom* component, int index);
    // The next menu command from 64000 on that the window receives goes once to
    // callback(component, id - 64000); the window ends any press it follows and releases the
    // mouse. A component calls it right before it tracks its menu. The default drops it.
    virtual void SetPopupMenuOwner(PopupMenuCallback callback, CInstCustom* component)
    {
        (void)callback;
        (void)component;
    }
    // Paints what waits to be painted now, in one pass. The default paints nothing.
    virtual void DrawPendingNow() {}
    // Records a panel value edit of the component (a picked colour, a value set by its own
    // dialog) as one undoable change from oldValue to newValue; its undo and redo hand the
    // value back through SetTextFromArray (ValueText). The value is already in place. The
    // default records nothing.
    virtual void ApplyValueChange(CInstCustom* component, int oldValue, int newValue)
    {
        (void)component;
        (void)oldValue;
        (void)newValue;
    }
};
