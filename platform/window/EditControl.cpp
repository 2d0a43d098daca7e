/*
 * Puts a native wxTextCtrl inside a child window and lets the owning box see input before the
 * toolkit acts on it. Create builds the field in the canvas that CreateChild supplies and hands it
 * the owner's shared life pointer. An event then finds the live owner through Box, updates the
 * noted key or button state where it carries one, calls the owner's virtual handler, and is
 * skipped on to the native control unless it was consumed. A handler may destroy the box, so Box
 * is asked again before key and mouse events are skipped. The public methods below work directly
 * on the native field and tolerate its absence.
 */
#include "platform/window/EditControl.h"

#include <wx/font.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// Red sits in the lowest byte: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
wxColour ToColour(COLORREF c)
{
    return wxColour(BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF));
}

COLORREF FromColour(const wxColour& c)
{
    return COLORREF(c.Red()) | COLORREF(c.Green()) << 8 | COLORREF(c.Blue()) << 16;
}

// The native box: hands keys, focus, presses and changes to its EditControl first. It
// keeps the owner's life pointer, not the owner: a handler may delete its own box.
class EditField : public wxTextCtrl {
public:
    EditField(wxWindow* parent, std::shared_ptr<Window*> self, const wxSize& size, long lines)
        : m_self(std::move(self))
    {
        // Enter and Tab come to the box, never to default buttons or focus navigation; in a
        // box of several lines Enter makes a line break.
        Create(parent, wxID_ANY, wxString(), wxPoint(0, 0), size,
               lines | wxTE_PROCESS_TAB | wxBORDER_NONE | wxWANTS_CHARS);
        SetBackgroundColour(*wxWHITE);
        SetForegroundColour(*wxBLACK);
        Bind(wxEVT_KEY_DOWN, &EditField::OnKeyDownEvent, this);
        Bind(wxEVT_KEY_UP, &EditField::OnKeyUpEvent, this);
        Bind(wxEVT_CHAR, &EditField::OnCharEvent, this);
        Bind(wxEVT_SET_FOCUS, &EditField::OnFocus, this);
        Bind(wxEVT_KILL_FOCUS, &EditField::OnFocus, this);
        Bind(wxEVT_TEXT, &EditField::OnText, this);
        // A one-line box raises this event on Enter; the empty handler ends it here, where an
        // unhandled command event would climb to the parent windows.
        if (lines & wxTE_PROCESS_ENTER)
            Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
        Bind(wxEVT_LEFT_DOWN, &EditField::OnMouse, this);
        Bind(wxEVT_LEFT_UP, &EditField::OnMouse, this);
        Bind(wxEVT_RIGHT_DOWN, &EditField::OnMouse, this);
        Bind(wxEVT_RIGHT_UP, &EditField::OnMouse, this);
        Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    }

private:
    // The live box with a window, or null.
    EditControl* Box() const
    {
        // The cell is shared, so it can still be read once the owner has gone. The cast holds
        // because only EditControl::Create makes these fields, passing its own cell.
        Window* w = *m_self;
        return w && w->IsWindow() ? static_cast<EditControl*>(w) : nullptr;
    }

    void OnKeyDownEvent(wxKeyEvent& e)
    {
        EditControl* box = Box();
        NoteModifiers(e.ShiftDown(), e.RawControlDown(), e.AltDown());
        const int vk = VirtualKeyOf(e);
        if (!box || vk == 0) {
            e.Skip();
            return;
        }
        // Read before NoteKey marks the key down; afterwards a first press would look like a
        // repeat.
        const bool wasDown = KeyIsDown(vk);
        NoteKey(vk, true);
        // Leaving the event unskipped also stops the toolkit from making a character event, so
        // OnEditChar does not hear a key consumed here.
        if (box->OnEditKeyDown(UINT(vk), 1, KeyFlags(e, wasDown, false)) || !Box())
            return;
        e.Skip();
    }

    void OnKeyUpEvent(wxKeyEvent& e)
    {
        e.Skip();
        const int vk = VirtualKeyOf(e);
        if (vk == 0)
            return;
        NoteKey(vk, false);
        // The event may still show the modifier being released as down, so that one is masked out:
        // letting Ctrl go with Shift held notes Shift down and Ctrl up.
        NoteModifiers(e.ShiftDown() && vk != VK_SHIFT, e.RawControlDown() && vk != VK_CONTROL,
                      e.AltDown() && vk != VK_MENU);
    }

    void OnCharEvent(wxKeyEvent& e)
    {
        EditControl* box = Box();
        if (!box) {
            e.Skip();
            return;
        }
        UINT ch = 0;
        const wxChar uc = e.GetUnicodeKey();
        if (uc != WXK_NONE) {
            CString ansi = FromWx(wxString(uc));
            // The BYTE cast prevents sign extension: é is the byte 0xE9 and must arrive as 233,
            // not as a huge UINT. Longer conversions leave ch at 0, which goes straight to the
            // native box.
            if (ansi.GetLength() == 1)
                ch = BYTE(ansi[0]);
        } else if (e.GetKeyCode() > 0 && e.GetKeyCode() <= 0x1F) {
            // Control codes such as 1 for Ctrl+A may come without a Unicode key; the 0x1F limit
            // keeps out the larger codes of arrows and function keys.
            ch = UINT(e.GetKeyCode());
        }
        if (ch != 0 && box->OnEditChar(ch, 1, KeyFlags(e, false, false)))
            return;
        if (Box())
            e.Skip();
    }

    void OnFocus(wxFocusEvent& e)
    {
        // Skipped first, whatever the owner does, because the native control needs its focus
        // events to work properly.
        e.Skip();
        EditControl* box = Box();
        if (!box)
            return;
        // The other side of the change: the window losing focus on a set event, the one gaining it
        // on a kill event.
        Window* other = OwnerOf(e.GetWindow());
        if (e.GetEventType() == wxEVT_SET_FOCUS)
            box->OnSetFocus(other);
        else
            box->OnKillFocus(other);
    }

    void OnText(wxCommandEvent&)
    {
        if (EditControl* box = Box())
            box->OnEditChange();
    }

    // Presses reach the box's handlers before the native control takes them; the right
    // button shows no toolkit menu.
    void OnMouse(wxMouseEvent& e)
    {
        EditControl* box = Box();
        const wxEventType t = e.GetEventType();
        const bool right = t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP;
        if (!box) {
            if (!right)
                e.Skip();
            return;
        }
        NoteButtons(e.LeftIsDown(), e.MiddleIsDown(), e.RightIsDown());
        const UINT flags = MouseFlags(e);
        const CPoint pt(e.GetX(), e.GetY());
        if (t == wxEVT_LEFT_DOWN)
            box->OnLButtonDown(flags, pt);
        else if (t == wxEVT_LEFT_UP)
            box->OnLButtonUp(flags, pt);
        else if (t == wxEVT_RIGHT_DOWN)
            box->OnRButtonDown(flags, pt);
        else
            box->OnRButtonUp(flags, pt);
        // The left button goes on to place the caret or select, unless the handler destroyed the
        // box.
        if (!right && Box())
            e.Skip();
    }

    std::shared_ptr<Window*> m_self;
};

wxTextCtrl* FieldOf(const WindowImpl& d)
{
    return static_cast<wxTextCtrl*>(d.control);
}

}  // namespace

EditControl::EditControl() = default;

EditControl::~EditControl()
{
    // Done while this is still an EditControl, since Box casts to that type for events arriving
    // during the teardown.
    DestroyWindow();
}

bool EditControl::Create(Window* parent, const CRect& rect, DWORD style, UINT id)
{
    // One line: Enter is reported, never a line break. Several: unwrapped lines with
    // ES_AUTOHSCROLL.
    long lines = wxTE_PROCESS_ENTER;
    // ES_AUTOHSCROLL counts only together with ES_MULTILINE. Several lines also drop
    // wxTE_PROCESS_ENTER, leaving Enter to break the line.
    if (style & ES_MULTILINE)
        lines = wxTE_MULTILINE | ((style & ES_AUTOHSCROLL) ? wxHSCROLL : 0);
    return CreateChild(parent, rect, style, id, [lines](WindowImpl& d) {
        int w = 0, h = 0;
        d.canvas->GetClientSize(&w, &h);
        // The canvas, as the field's wx parent, owns and deletes it; d.control only refers to it.
        d.control = new EditField(d.canvas, d.self, wxSize(w, h), lines);
    });
}

void EditControl::SetFont(const CString& face, int pixelHeight, int weight, bool italic)
{
    wxTextCtrl* field = FieldOf(*m_impl);
    if (!field)
        return;
    // Width 0 lets the toolkit derive it from the height. Height is at least 1 and weight is held
    // to 1..1000, so 1200 becomes 1000.
    wxFont font(wxSize(0, std::max(1, pixelHeight)), wxFONTFAMILY_DEFAULT,
                italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, ToWx(face));
    font.SetNumericWeight(std::max(1, std::min(1000, weight)));
    field->SetFont(font);
    field->Refresh();
}

bool EditControl::GetFont(CString* face, int* pixelHeight, int* weight, bool* italic) const
{
    wxTextCtrl* field = FieldOf(*m_impl);
    if (!field)
        return false;
    const wxFont font = field->GetFont();
    if (face)
        *face = FromWx(font.GetFaceName());
    if (pixelHeight)
        *pixelHeight = font.GetPixelSize().GetHeight();
    if (weight)
        *weight = font.GetNumericWeight();
    if (italic)
        *italic = font.GetStyle() == wxFONTSTYLE_ITALIC;
    return true;
}

void EditControl::SetColours(COLORREF background, COLORREF text)
{
    wxTextCtrl* field = FieldOf(*m_impl);
    if (!field)
        return;
    field->SetBackgroundColour(ToColour(background));
    field->SetForegroundColour(ToColour(text));
    field->Refresh();
}

bool EditControl::GetColours(COLORREF* background, COLORREF* text) const
{
    wxTextCtrl* field = FieldOf(*m_impl);
    if (!field)
        return false;
    if (background)
        *background = FromColour(field->GetBackgroundColour());
    if (text)
        *text = FromColour(field->GetForegroundColour());
    return true;
}

void EditControl::SetSel(int start, int end)
{
    if (wxTextCtrl* field = FieldOf(*m_impl))
        field->SetSelection(start, end);
}

void EditControl::GetSel(int* start, int* end) const
{
    // Without a field both ends answer 0, an empty selection at the start.
    long from = 0, to = 0;
    if (wxTextCtrl* field = FieldOf(*m_impl))
        field->GetSelection(&from, &to);
    if (start)
        *start = int(from);
    if (end)
        *end = int(to);
}

void EditControl::Cut()
{
    if (wxTextCtrl* field = FieldOf(*m_impl))
        field->Cut();
}

void EditControl::Copy()
{
    if (wxTextCtrl* field = FieldOf(*m_impl))
        field->Copy();
}

void EditControl::Paste()
{
    // Pasted text bypasses OnEditKeyDown and OnEditChar; the owner learns of it through
    // OnEditChange.
    if (wxTextCtrl* field = FieldOf(*m_impl))
        field->Paste();
}

}  // namespace gui
