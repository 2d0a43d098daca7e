#include "platform/window/DragDrop.h"

#include <glib-object.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "platform/window/Clipboard.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

DWORD EffectOf(wxDragResult r)
{
    switch (r) {
    case wxDragCopy: return DROPEFFECT_COPY;
    case wxDragMove: return DROPEFFECT_MOVE;
    default: return DROPEFFECT_NONE;
    }
}

wxDragResult ResultOf(DWORD effect)
{
    if (effect & DROPEFFECT_MOVE)
        return wxDragMove;
    if (effect & DROPEFFECT_COPY)
        return wxDragCopy;
    return wxDragNone;
}

// The keys and the left button as they stand on the display server.
DWORD CurrentKeyState()
{
    DWORD state = 0;
    if (wxGetKeyState(WXK_CONTROL))
        state |= MK_CONTROL;
    if (wxGetKeyState(WXK_SHIFT))
        state |= MK_SHIFT;
    if (wxGetMouseState().LeftIsDown())
        state |= MK_LBUTTON;
    return state;
}

// A drag of ours that runs the toolkit's drag loop, and the canvas it drags from.
struct SSourceDrag {
    Canvas* source;
    ModalDragRun* run;
    bool sourceGone = false;
};
SSourceDrag* g_drag = nullptr;

}  // namespace

// ---- the source ----------------------------------------------------------------------------

DWORD DoDragDropText(Window* source, const CString& text, DWORD allowedEffects)
{
    // While the program ends no drag starts: nobody would finish it.
    if (!source || !source->Impl()->canvas || text.IsEmpty() || g_drag ||
        !(allowedEffects & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) || !KeyIsDown(VK_LBUTTON) || ModalRunsRefused())
        return DROPEFFECT_NONE;
    wxTextDataObject data(wxString::FromUTF8(ClipboardTextToDesktop(text)));
    wxDropSource drag(data, source->Impl()->canvas);
    int flags = wxDrag_CopyOnly;
    if (allowedEffects & DROPEFFECT_MOVE)
        flags = (allowedEffects & DROPEFFECT_COPY) ? wxDrag_AllowMove : wxDrag_DefaultMove;
    // The toolkit's drag names each offered format for its trace log in a string it never
    // frees; with trace messages off it does not make them.
    const wxLogLevel logLevel = wxLog::GetLogLevel();
    if (logLevel > wxLOG_Debug)
        wxLog::SetLogLevel(wxLOG_Debug);
    // The source's widget may go during the drag (its window destroyed by a timer, say): the
    // toolkit takes its drag handlers off it after the loop, so it is kept until then.
    const gpointer widget = g_object_ref(drag.m_widget);
    wxDragResult result;
    SSourceDrag running{source->Impl()->canvas, nullptr};
    {
        // The drag's loop waits for the user: the graph guard is let go meanwhile, and a quit
        // ends it as Escape does.
        ModalRunRelease release;
        ModalDragRun run(drag);
        running.run = &run;
        g_drag = &running;
        result = drag.DoDragDrop(flags);
        g_drag = nullptr;
    }
    g_object_unref(widget);
    wxLog::SetLogLevel(logLevel);
    // The button went up inside the drag, where our windows did not hear it.
    const wxMouseState mouse = wxGetMouseState();
    NoteButtons(mouse.LeftIsDown(), mouse.MiddleIsDown(), mouse.RightIsDown());
    NoteModifiers(mouse.ShiftDown(), mouse.RawControlDown(), mouse.AltDown());
    // A drag whose source went is cancelled: nobody is left to take a moved text away.
    DWORD effect = running.sourceGone ? DROPEFFECT_NONE : EffectOf(result);
    if (effect == DROPEFFECT_MOVE && !(allowedEffects & DROPEFFECT_MOVE))
        effect = DROPEFFECT_COPY;
    return effect;
}

void DragSourceWindowGone(Canvas* canvas)
{
    if (g_drag && g_drag->source == canvas && !g_drag->sourceGone) {
        g_drag->sourceGone = true;
        g_drag->run->EndWithoutSource();
    }
}

// ---- the target ----------------------------------------------------------------------------

// The target's handlers and its scroll timer are called by the toolkit's drag code, not
// through the event dispatch: each runs as an event handler does (RunDispatched; the drag's
// loop lets the graph guard go, as every loop that waits for the user does).
//
// The toolkit reads and writes its target after each call of it has returned, and the drag site
// it keeps for the widget after each of the widget's drag handlers; between a drag's motions and
// its leave it counts on the site being there (it complains of one that went). So a target let
// go of inside its own handlers (revoked, deleted, registered anew, its window destroyed) is
// only detached at once, and its owner hears nothing more; the toolkit's target stays hooked to
// the canvas, answering that no drop is taken there, and goes once no call of the toolkit's runs
// in it (from the loop, after the last has returned) and the toolkit has heard the drag leave.
// A target registered meanwhile for the same window takes it over.
struct DropTarget::Impl {
    class Native;

    DropTarget* owner = nullptr;
    Window* window = nullptr;  // while registered
    Native* native = nullptr;  // the canvas's target, while registered
};

class DropTarget::Impl::Native : public wxDropTarget {
public:
    explicit Native(Canvas* canvas) : wxDropTarget(new wxTextDataObject), m_canvas(canvas)
    {
        m_scroll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnScrollTick(); });
    }
    ~Native() override
    {
        if (m_keptWidget)
            g_object_unref(m_keptWidget);
    }

    Impl* Owner() const { return m_owner; }
    // Serves owner from now on: a drag already over the window enters anew for it.
    void Attach(Impl* owner)
    {
        m_owner = owner;
        ++m_serial;
        m_entered = false;
        m_lastEffect = DROPEFFECT_NONE;
    }
    // Tells its owner nothing more.
    void Detach()
    {
        m_owner = nullptr;
        ++m_serial;
        m_entered = false;
        m_scroll.Stop();
    }

    // The canvas is going and took the target out; the widget's handlers go with it. Inside a
    // call the widget is kept until the target goes: the toolkit reads its drag site after the
    // widget's handler returns, and the site goes with the widget's last reference.
    void CanvasGone(GtkWidget* widget)
    {
        m_canvas = nullptr;
        if (m_calls > 0 && !m_keptWidget)
            m_keptWidget = g_object_ref(widget);
    }
    // Deletes a detached target, unhooked from its canvas, unless it must stay yet (above).
    void SettleNow()
    {
        if (m_owner || m_calls > 0 || m_settlePosted || (m_tracked && m_canvas))
            return;
        if (m_canvas)
            m_canvas->TakeDropTarget(true);
        delete this;
    }

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult) override
    {
        Call call(*this);
        return Motion(x, y);
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override
    {
        Call call(*this);
        return Motion(x, y);
    }
    void OnLeave() override
    {
        Call call(*this);
        m_tracked = false;
        m_scroll.Stop();
        if (!m_owner || !m_entered)
            return;
        m_entered = false;
        RunDispatched([this] { m_owner->owner->OnDragLeave(m_owner->window); });
    }
    // The toolkit tells of the leave before the drop: the data is asked for when text is
    // offered, and the drop itself goes to the owner with it in OnData.
    bool OnDrop(wxCoord, wxCoord) override
    {
        Call call(*this);
        m_tracked = false;
        return m_owner && HasText();
    }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult) override
    {
        Call call(*this);
        m_tracked = false;
        if (!m_owner)
            return wxDragNone;
        m_scroll.Stop();
        if (!GetData())
            return wxDragNone;
        TextDragData data(ClipboardTextFromDesktop(
            std::string(static_cast<wxTextDataObject*>(GetDataObject())->GetText().utf8_str())));
        const DWORD effect = m_lastEffect;
        const bool taken = RunDispatched(
            [&] { return m_owner->owner->OnDrop(m_owner->window, data, effect, CPoint(x, y)); }, false);
        return taken ? ResultOf(effect) : wxDragNone;
    }

private:
    // What the owner's handlers see of the drag while it moves: the formats offered, not yet
    // the data.
    class Offered : public DragData {
    public:
        explicit Offered(Native* target) : m_target(target) {}
        bool HasText() const override { return m_target->HasText(); }
        bool GetText(CString* text) const override
        {
            text->Empty();
            return false;
        }

    private:
        Native* m_target;
    };

    // Held while the toolkit's call (or the scroll timer's tick) runs our code. When the last
    // ends, the toolkit has yet to come back to the target: a detached one is settled from the
    // loop, afterwards.
    class Call {
    public:
        explicit Call(Native& target) : m_target(target) { ++m_target.m_calls; }
        ~Call()
        {
            if (--m_target.m_calls == 0 && !m_target.m_owner && !m_target.m_settlePosted && wxTheApp) {
                m_target.m_settlePosted = true;
                Native* target = &m_target;
                wxTheApp->CallAfter([target] {
                    target->m_settlePosted = false;
                    target->SettleNow();
                });
            }
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Native& m_target;
    };

    // A drag's motion: the first the owner hears enters, the later ones move over.
    wxDragResult Motion(wxCoord x, wxCoord y)
    {
        if (!m_owner)
            return wxDragNone;
        const bool entering = !m_entered;
        m_entered = true;
        m_lastPoint = CPoint(x, y);
        const Offered data(this);
        const unsigned serial = m_serial;
        const DWORD effect = RunDispatched(
            [&] {
                return entering
                           ? m_owner->owner->OnDragEnter(m_owner->window, data, CurrentKeyState(), CPoint(x, y))
                           : m_owner->owner->OnDragOver(m_owner->window, data, CurrentKeyState(), CPoint(x, y));
            },
            DWORD(DROPEFFECT_NONE));
        // The handler let the target go (its window went, it was revoked or registered anew):
        // it is told nothing more.
        if (m_serial != serial)
            return wxDragNone;
        m_lastEffect = effect;
        if (entering)
            m_scroll.Start(int(kDragScrollIntervalMs));
        // The toolkit now counts the widget as the drag's site, until it tells of the leave.
        const wxDragResult result = ResultOf(effect);
        if (result != wxDragNone)
            m_tracked = true;
        return result;
    }

    bool HasText() { return GTKGetMatchingPair(true) != nullptr; }

    void OnScrollTick()
    {
        Call call(*this);
        if (m_owner)
            RunDispatched([this] { m_owner->owner->OnDragScroll(m_owner->window, CurrentKeyState(), m_lastPoint); });
    }

    Impl* m_owner = nullptr;
    unsigned m_serial = 0;  // counts attaches and detaches
    Canvas* m_canvas;       // null once it went
    wxTimer m_scroll;       // the scroll requests, while a drag the owner heard enter stays
    CPoint m_lastPoint;
    DWORD m_lastEffect = DROPEFFECT_NONE;
    bool m_entered = false;  // the owner heard the drag enter, and not leave yet
    bool m_tracked = false;  // the toolkit counts the widget as the drag's site (see Motion)
    int m_calls = 0;         // the toolkit's calls running in the target
    bool m_settlePosted = false;
    gpointer m_keptWidget = nullptr;  // the widget of a canvas that went inside a call
};

namespace {

using NativeTarget = DropTarget::Impl::Native;

NativeTarget* NativeOf(Canvas* canvas)
{
    return dynamic_cast<NativeTarget*>(canvas->GetDropTarget());
}

// The target's owner hears that it was let go of.
void DetachOwner(NativeTarget* native)
{
    if (DropTarget::Impl* owner = native->Owner()) {
        owner->window = nullptr;
        owner->native = nullptr;
    }
    native->Detach();
}

}  // namespace

wxDropTarget* Canvas::TakeDropTarget(bool unhook)
{
    wxDropTarget* target = m_dropTarget;
    if (target && unhook)
        target->GtkUnregisterWidget(GetConnectWidget());
    m_dropTarget = nullptr;
    return target;
}

void DropTargetWindowGone(Canvas* canvas)
{
    if (NativeTarget* native = NativeOf(canvas)) {
        DetachOwner(native);
        native->SettleNow();
    }
}

void DropTargetCanvasGone(Canvas* canvas)
{
    if (NativeTarget* native = NativeOf(canvas)) {
        DetachOwner(native);
        canvas->TakeDropTarget(false);
        native->CanvasGone(canvas->GetConnectWidget());
        native->SettleNow();
    }
}

DropTarget::DropTarget() : m_impl(new Impl)
{
    m_impl->owner = this;
}

DropTarget::~DropTarget()
{
    Revoke();
}

bool DropTarget::Register(Window* window)
{
    Revoke();
    if (!window || !window->IsWindow() || !window->Impl()->canvas)
        return false;
    Canvas* canvas = window->Impl()->canvas;
    NativeTarget* native = NativeOf(canvas);
    if (native) {
        // One target per window: the one there stops.
        DetachOwner(native);
    } else {
        native = new NativeTarget(canvas);
        canvas->SetDropTarget(native);
    }
    native->Attach(m_impl.get());
    m_impl->window = window;
    m_impl->native = native;
    return true;
}

void DropTarget::Revoke()
{
    if (NativeTarget* native = m_impl->native) {
        DetachOwner(native);
        native->SettleNow();
    }
    m_impl->window = nullptr;
}

Window* DropTarget::GetWindow() const
{
    return m_impl->window;
}

}  // namespace gui
