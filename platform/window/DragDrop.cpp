#include "platform/window/DragDrop.h"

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

bool g_dragging = false;  // a drag of ours runs its modal loop

}  // namespace

// ---- the source ----------------------------------------------------------------------------

DWORD DoDragDropText(Window* source, const CString& text, DWORD allowedEffects)
{
    // While the program ends no drag starts: nobody would finish it.
    if (!source || !source->Impl()->canvas || text.IsEmpty() || g_dragging ||
        !(allowedEffects & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) || !KeyIsDown(VK_LBUTTON) || ModalRunsRefused())
        return DROPEFFECT_NONE;
    wxTextDataObject data(wxString::FromUTF8(ClipboardTextToDesktop(text)));
    wxDropSource drag(data, source->Impl()->canvas);
    int flags = wxDrag_CopyOnly;
    if (allowedEffects & DROPEFFECT_MOVE)
        flags = (allowedEffects & DROPEFFECT_COPY) ? wxDrag_AllowMove : wxDrag_DefaultMove;
    g_dragging = true;
    // The toolkit's drag names each offered format for its trace log in a string it never
    // frees; with trace messages off it does not make them.
    const wxLogLevel logLevel = wxLog::GetLogLevel();
    if (logLevel > wxLOG_Debug)
        wxLog::SetLogLevel(wxLOG_Debug);
    wxDragResult result;
    {
        // The drag's loop waits for the user: the graph guard is let go meanwhile, and a quit
        // ends it as Escape does.
        ModalRunRelease release;
        ModalDragRun run(drag);
        result = drag.DoDragDrop(flags);
    }
    wxLog::SetLogLevel(logLevel);
    g_dragging = false;
    // The button went up inside the drag, where our windows did not hear it.
    const wxMouseState mouse = wxGetMouseState();
    NoteButtons(mouse.LeftIsDown(), mouse.MiddleIsDown(), mouse.RightIsDown());
    NoteModifiers(mouse.ShiftDown(), mouse.RawControlDown(), mouse.AltDown());
    DWORD effect = EffectOf(result);
    if (effect == DROPEFFECT_MOVE && !(allowedEffects & DROPEFFECT_MOVE))
        effect = DROPEFFECT_COPY;
    return effect;
}

// ---- the target ----------------------------------------------------------------------------

namespace {

class WxTarget;

// What a target's handlers see of the drag while the toolkit reports it.
class WxDragData : public DragData {
public:
    explicit WxDragData(WxTarget* target) : m_target(target) {}
    bool HasText() const override;
    bool GetText(CString* text) const override;

private:
    WxTarget* m_target;
};

}  // namespace

struct DropTarget::Impl {
    DropTarget* owner = nullptr;
    Window* window = nullptr;
    WxTarget* native = nullptr;  // owned by the canvas
    wxTimer* scrollTimer = nullptr;
    CPoint lastPoint;
    DWORD lastEffect = DROPEFFECT_NONE;

    void StopScroll();
};

namespace {

// The target's handlers and its scroll timer are called by the toolkit's drag code, not
// through the event dispatch: each runs as an event handler does (RunDispatched; the drag's
// loop lets the graph guard go, as every loop that waits for the user does).

class ScrollTimer : public wxTimer {
public:
    explicit ScrollTimer(DropTarget::Impl* impl) : m_impl(impl) {}
    void Notify() override
    {
        if (m_impl->window)
            RunDispatched(
                [this] { m_impl->owner->OnDragScroll(m_impl->window, CurrentKeyState(), m_impl->lastPoint); });
    }

private:
    DropTarget::Impl* m_impl;
};

class WxTarget : public wxDropTarget {
public:
    explicit WxTarget(DropTarget::Impl* impl) : wxDropTarget(new wxTextDataObject), m_impl(impl) {}
    ~WxTarget() override
    {
        // The canvas went first: the target hears nothing more.
        if (m_impl) {
            m_impl->StopScroll();
            m_impl->native = nullptr;
            m_impl->window = nullptr;
        }
    }
    void Detach() { m_impl = nullptr; }

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult) override
    {
        if (!m_impl || !m_impl->window)
            return wxDragNone;
        m_impl->lastPoint = CPoint(x, y);
        WxDragData data(this);
        const DWORD effect = RunDispatched(
            [&] { return m_impl->owner->OnDragEnter(m_impl->window, data, CurrentKeyState(), CPoint(x, y)); },
            DWORD(DROPEFFECT_NONE));
        // The handler may have revoked the target (its window went): it is told nothing more.
        if (!m_impl)
            return wxDragNone;
        m_impl->lastEffect = effect;
        if (!m_impl->scrollTimer) {
            m_impl->scrollTimer = new ScrollTimer(m_impl);
            m_impl->scrollTimer->Start(int(kDragScrollIntervalMs));
        }
        return ResultOf(effect);
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override
    {
        if (!m_impl || !m_impl->window)
            return wxDragNone;
        m_impl->lastPoint = CPoint(x, y);
        WxDragData data(this);
        const DWORD effect = RunDispatched(
            [&] { return m_impl->owner->OnDragOver(m_impl->window, data, CurrentKeyState(), CPoint(x, y)); },
            DWORD(DROPEFFECT_NONE));
        if (!m_impl)
            return wxDragNone;
        m_impl->lastEffect = effect;
        return ResultOf(effect);
    }
    void OnLeave() override
    {
        if (!m_impl || !m_impl->window)
            return;
        m_impl->StopScroll();
        RunDispatched([this] { m_impl->owner->OnDragLeave(m_impl->window); });
    }
    // The toolkit tells of the leave before the drop: the data is asked for when text is
    // offered, and the drop itself goes to the owner with it in OnData.
    bool OnDrop(wxCoord, wxCoord) override { return m_impl && m_impl->window && HasText(); }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult) override
    {
        if (!m_impl || !m_impl->window)
            return wxDragNone;
        m_impl->StopScroll();
        CString text;
        if (!GetData())
            return wxDragNone;
        text = ClipboardTextFromDesktop(
            std::string(static_cast<wxTextDataObject*>(GetDataObject())->GetText().utf8_str()));
        TextDragData data(text);
        const DWORD effect = m_impl->lastEffect;
        const bool taken = RunDispatched(
            [&] { return m_impl->owner->OnDrop(m_impl->window, data, effect, CPoint(x, y)); }, false);
        return taken ? ResultOf(effect) : wxDragNone;
    }

    bool HasText() { return GTKGetMatchingPair(true) != nullptr; }

private:
    DropTarget::Impl* m_impl;
};

bool WxDragData::HasText() const
{
    return m_target->HasText();
}

bool WxDragData::GetText(CString* text) const
{
    // Before the drop the toolkit gives only the formats offered, not the data.
    text->Empty();
    return false;
}

}  // namespace

void DropTarget::Impl::StopScroll()
{
    if (scrollTimer) {
        scrollTimer->Stop();
        delete scrollTimer;
        scrollTimer = nullptr;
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
    m_impl->window = window;
    m_impl->native = new WxTarget(m_impl.get());
    window->Impl()->canvas->SetDropTarget(m_impl->native);  // the canvas owns it
    return true;
}

void DropTarget::Revoke()
{
    m_impl->StopScroll();
    if (m_impl->native) {
        m_impl->native->Detach();
        if (m_impl->window && m_impl->window->Impl()->canvas)
            m_impl->window->Impl()->canvas->SetDropTarget(nullptr);  // deletes it
        m_impl->native = nullptr;
    }
    m_impl->window = nullptr;
}

Window* DropTarget::GetWindow() const
{
    return m_impl->window;
}

}  // namespace gui
