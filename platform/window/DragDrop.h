// Drag and drop of text between our windows and other programs.
//
// A drag source offers a text with the effects it allows (copy, move) and runs the drag's own
// modal loop until the text is dropped somewhere or the drag ends; it answers the effect the
// drop chose, and a move leaves the removal of the text to the source. A drop target, registered
// for one window, hears a drag enter the window, move over it, leave it and drop, and, every
// kDragScrollIntervalMs while a drag stays over the window, a scroll request at the drag's last
// point, so that a view can scroll while the pointer rests near its edge.
//
// Text crosses as the clipboard's does (Clipboard.h): UTF-8 with "\n" between lines outside,
// Windows-1252 with "\r\n" inside; a character outside Windows-1252 becomes '?'.
//
// The key state a target hears (MK_CONTROL, MK_SHIFT, MK_LBUTTON) is read from the display
// server as the keys stand, since during a drag the keys go to the drag, not to our windows.
// Ctrl held means copy by convention.
//
// GUI thread only.
#pragma once

#include <memory>

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"

namespace gui {

class Window;

// Effects of a drag and drop: what a source allows (bits), what a target answers.
const DWORD DROPEFFECT_NONE = 0;
const DWORD DROPEFFECT_COPY = 1;
const DWORD DROPEFFECT_MOVE = 2;

// Period of the scroll requests while a drag stays over a target.
const UINT kDragScrollIntervalMs = 100;

// The data a drag carries, as a target sees it.
class DragData {
public:
    virtual ~DragData() = default;
    // Whether the drag offers text.
    virtual bool HasText() const = 0;
    // The text (Windows-1252, "\r\n" between lines); false (text emptied) without one.
    virtual bool GetText(CString* text) const = 0;
};

// Data holding a text already in the program's form.
class TextDragData : public DragData {
public:
    explicit TextDragData(const CString& text) : m_text(text) {}
    bool HasText() const override { return true; }
    bool GetText(CString* text) const override
    {
        *text = m_text;
        return true;
    }

private:
    CString m_text;
};

// Drags the text from source, which must be handling a mouse message with the left button
// down: returns when the text was dropped (the effect the target chose, DROPEFFECT_COPY or
// DROPEFFECT_MOVE) or the drag ended without a drop (DROPEFFECT_NONE; also for an empty text,
// no effects allowed, no button down or a drag already running). allowedEffects: DROPEFFECT_
// bits; move is offered only when it holds DROPEFFECT_MOVE.
DWORD DoDragDropText(Window* source, const CString& text, DWORD allowedEffects);

// The receiving side: derive, answer the handlers, Register for a window. Points are in the
// window's client pixels; keyState holds MK_ bits.
class DropTarget {
public:
    DropTarget();
    virtual ~DropTarget();  // revokes
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // Makes the window a drop target for text (one target per window; a target serves one
    // window). False when the window does not exist.
    bool Register(Window* window);
    // Stops (nothing when not registered). A window that goes revokes its target by itself.
    // A handler may revoke or delete its own target, or destroy its window: the target hears
    // nothing more from then on.
    void Revoke();
    Window* GetWindow() const;

    // A drag carrying data entered the window: the effect the drop would have.
    virtual DWORD OnDragEnter(Window* window, const DragData& data, DWORD keyState, CPoint point)
    {
        return DROPEFFECT_NONE;
    }
    // It moved over the window (also after a key changed): the effect the drop would have.
    virtual DWORD OnDragOver(Window* window, const DragData& data, DWORD keyState, CPoint point)
    {
        return DROPEFFECT_NONE;
    }
    // It left without a drop, or is about to drop.
    virtual void OnDragLeave(Window* window) {}
    // Dropped with effect (what OnDragOver last answered): true when the data was taken; the
    // source then hears the effect.
    virtual bool OnDrop(Window* window, const DragData& data, DWORD effect, CPoint point) { return false; }
    // Every kDragScrollIntervalMs while a drag stays over the window, at its last point.
    virtual void OnDragScroll(Window* window, DWORD keyState, CPoint point) {}

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace gui
