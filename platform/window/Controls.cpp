#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/window/Controls.h"
#include "platform/window/WindowInternal.h"

namespace gui {

// The handlers of one control. The native's event bindings hold it weakly: once the
// control drops it (DestroyWindow, the destructor) no event reaches the dialog again.
struct ControlHandlers {
    std::function<void()> clicked;
    std::function<void()> selChange;
    std::function<void()> killFocus;
    std::function<void()> doubleClick;
};

struct ControlImpl {
    wxWeakRef<wxWindow> native;
    Window* parent = nullptr;
    UINT id = 0;
    int maxLength = 0;  // edit boxes: letters it takes (LetterCount), 0 for any number
    ShownText text;     // the control's text, as SetWindowText gave it
    // A list box's rows as AddString gave them: a row reads back byte for byte, a name on disk
    // that is no UTF-8 too (ShownText).
    std::vector<CString> rows;
    std::shared_ptr<ControlHandlers> handlers = std::make_shared<ControlHandlers>();
};

namespace {

// Every control that has a native, for FindControl. GUI thread only.
std::vector<Control*> g_controls;

// The client area the controls of parent go into; null when parent has no window.
wxWindow* ClientOf(Window* parent)
{
    return parent ? parent->Impl()->canvas : nullptr;
}

// The toolkit's id: its own OK and Cancel ids for ours, so that Enter and Escape find them.
wxWindowID WxIdOf(UINT id)
{
    switch (id) {
    case IDOK: return wxID_OK;
    case IDCANCEL: return wxID_CANCEL;
    case 0xFFFF: return wxID_ANY;
    default: return wxWindowID(id);
    }
}

wxPoint PosOf(const CRect& r)
{
    return wxPoint(r.left, r.top);
}

wxSize SizeOf(const CRect& r)
{
    return wxSize(std::max(1, r.Width()), std::max(1, r.Height()));
}

// Calls the handler picked from the control's set, when the control still wants events.
template <class Event>
std::function<void(Event&)> Forward(const std::shared_ptr<ControlHandlers>& handlers,
                                    std::function<void()> ControlHandlers::*which, bool skip)
{
    std::weak_ptr<ControlHandlers> weak = handlers;
    return [weak, which, skip](Event& e) {
        if (skip)
            e.Skip();
        if (auto h = weak.lock()) {
            // A copy: the handler may replace itself or delete the control.
            std::function<void()> f = (*h).*which;
            if (f)
                f();
        }
    };
}

wxDirDialog* g_folderBrowser = nullptr;
// The answer EndFolderBrowser gave, for the chooser it ended.
bool g_browserScripted = false;
bool g_browserChosen = false;
CString g_browserChoice;

}  // namespace

// ---- Control -------------------------------------------------------------------------

Control::Control() : m_impl(new ControlImpl) {}

Control::~Control()
{
    DestroyWindow();
}

bool Control::Attach(Window* parent, UINT id)
{
    if (!m_impl->native)
        return false;
    m_impl->parent = parent;
    m_impl->id = id;
    // A dialog's client area gives the keyboard to its controls: Tab then moves from
    // control to control instead of stopping at the area itself.
    if (parent->Impl()->isDialog && parent->Impl()->canvas)
        parent->Impl()->canvas->SetCanFocus(false);
    if (std::find(g_controls.begin(), g_controls.end(), this) == g_controls.end())
        g_controls.push_back(this);
    return true;
}

void Control::DestroyWindow()
{
    g_controls.erase(std::remove(g_controls.begin(), g_controls.end(), this), g_controls.end());
    // No event of the native may reach the owner from here on, not even the focus loss
    // that hiding it causes.
    m_impl->handlers = std::make_shared<ControlHandlers>();
    wxWindow* native = m_impl->native;
    m_impl->native = nullptr;
    if (!native)
        return;
    // The native may be inside one of its own event handlers: it goes at the next turn of
    // the loop.
    native->Hide();
    if (wxTheApp)
        wxTheApp->ScheduleForDestruction(native);
    else
        delete native;
}

bool Control::IsWindow() const
{
    return m_impl->native != nullptr;
}

UINT Control::GetDlgCtrlID() const
{
    return m_impl->id;
}

Window* Control::GetParent() const
{
    return m_impl->parent;
}

void Control::ShowWindow(bool show)
{
    if (wxWindow* n = m_impl->native)
        n->Show(show);
}

bool Control::IsWindowVisible() const
{
    wxWindow* n = m_impl->native;
    for (wxWindow* w = n; w; w = w->IsTopLevel() ? nullptr : w->GetParent()) {
        if (!w->IsShown())
            return false;
    }
    return n != nullptr;
}

void Control::EnableWindow(bool enable)
{
    if (wxWindow* n = m_impl->native)
        n->Enable(enable);
}

bool Control::IsWindowEnabled() const
{
    wxWindow* n = m_impl->native;
    return n && n->IsEnabled();
}

void Control::SetWindowText(const CString& text)
{
    wxWindow* n = m_impl->native;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(n)) {
        // The toolkit refuses a longer text whole; a user's box keeps its first letters (each
        // one character of the toolkit's).
        const CString kept = m_impl->maxLength > 0 ? LeftLetters(text, m_impl->maxLength) : text;
        edit->ChangeValue(m_impl->text.Show(kept, ToWx(kept)));
    } else if (n) {
        n->SetLabel(m_impl->text.Show(text, ToWx(text)));
    }
}

CString Control::GetWindowText() const
{
    wxWindow* n = m_impl->native;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(n))
        return m_impl->text.Read(edit->GetValue(), &FromWx);
    return n ? m_impl->text.Read(n->GetLabel(), &FromWx) : CString();
}

void Control::SetFocus()
{
    if (wxWindow* n = m_impl->native)
        n->SetFocus();
}

bool Control::HasFocus() const
{
    wxWindow* n = m_impl->native;
    return n && wxWindow::FindFocus() == n;
}

CRect Control::GetWindowRect() const
{
    wxWindow* n = m_impl->native;
    if (!n)
        return CRect();
    wxRect r = n->GetScreenRect();
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

Control* FindControl(const Window* parent, UINT id)
{
    for (Control* c : g_controls) {
        if (c->GetParent() == parent && c->GetDlgCtrlID() == id && c->IsWindow())
            return c;
    }
    return nullptr;
}

// ---- the kinds -----------------------------------------------------------------------

bool StaticText::Create(Window* parent, const CString& text, const CRect& rect, UINT id)
{
    wxWindow* client = ClientOf(parent);
    if (IsWindow() || !client)
        return false;
    m_impl->native = new wxStaticText(client, WxIdOf(id), ToWx(text), PosOf(rect), SizeOf(rect));
    return Attach(parent, id);
}

CSize StaticText::TextExtent(const CString& text)
{
    if (!wxTheApp)
        return CSize(0, 0);
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const wxSize size = dc.GetMultiLineTextExtent(ToWx(text));
    return CSize(size.GetWidth(), size.GetHeight());
}

bool Button::Create(Window* parent, const CString& text, const CRect& rect, UINT id, bool isDefault)
{
    wxWindow* client = ClientOf(parent);
    if (IsWindow() || !client)
        return false;
    auto* button = new wxButton(client, WxIdOf(id), ToWx(text), PosOf(rect), SizeOf(rect));
    m_impl->native = button;
    // Not skipped: the toolkit's dialog must not close itself on its OK and Cancel ids.
    button->Bind(wxEVT_BUTTON, Forward<wxCommandEvent>(m_impl->handlers, &ControlHandlers::clicked, false));
    if (isDefault)
        button->SetDefault();
    return Attach(parent, id);
}

void Button::SetOnClicked(std::function<void()> handler)
{
    m_impl->handlers->clicked = std::move(handler);
}

void Button::Click()
{
    wxWindow* n = m_impl->native;
    if (!n)
        return;
    wxCommandEvent e(wxEVT_BUTTON, n->GetId());
    e.SetEventObject(n);
    n->ProcessWindowEvent(e);
}

bool RadioButton::Create(Window* parent, const CString& text, const CRect& rect, UINT id, bool firstOfGroup)
{
    wxWindow* client = ClientOf(parent);
    if (IsWindow() || !client)
        return false;
    m_impl->native = new wxRadioButton(client, WxIdOf(id), ToWx(text), PosOf(rect), SizeOf(rect),
                                       firstOfGroup ? wxRB_GROUP : 0);
    return Attach(parent, id);
}

void RadioButton::SetCheck(bool checked)
{
    if (auto* radio = dynamic_cast<wxRadioButton*>(m_impl->native.get()))
        radio->SetValue(checked);
}

bool RadioButton::GetCheck() const
{
    auto* radio = dynamic_cast<wxRadioButton*>(m_impl->native.get());
    return radio && radio->GetValue();
}

bool EditBox::Create(Window* parent, const CRect& rect, UINT id)
{
    wxWindow* client = ClientOf(parent);
    if (IsWindow() || !client)
        return false;
    auto* edit = new wxTextCtrl(client, WxIdOf(id), wxString(), PosOf(rect), SizeOf(rect));
    m_impl->native = edit;
    // Skipped: the toolkit finishes its own focus work (the caret) first.
    edit->Bind(wxEVT_KILL_FOCUS, Forward<wxFocusEvent>(m_impl->handlers, &ControlHandlers::killFocus, true));
    return Attach(parent, id);
}

void EditBox::SetLimitText(int count)
{
    m_impl->maxLength = std::max(0, count);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(m_impl->native.get()))
        edit->SetMaxLength(unsigned(m_impl->maxLength));
}

void EditBox::SetOnKillFocus(std::function<void()> handler)
{
    m_impl->handlers->killFocus = std::move(handler);
}

bool ProgressBar::Create(Window* parent, const CRect& rect, UINT id)
{
    wxWindow* client = ClientOf(parent);
    if (IsWindow() || !client)
        return false;
    m_impl->native = new wxGauge(client, WxIdOf(id), 100, PosOf(rect), SizeOf(rect));
    return Attach(parent, id);
}

void ProgressBar::SetRange(int low, int high)
{
    // The toolkit's bar starts at 0: the range is kept as its length.
    if (auto* gauge = dynamic_cast<wxGauge*>(m_impl->native.get()))
        gauge->SetRange(std::max(1, high - low));
}

void ProgressBar::SetPos(int pos)
{
    if (auto* gauge = dynamic_cast<wxGauge*>(m_impl->native.get()))
        gauge->SetValue(std::clamp(pos, 0, gauge->GetRange()));
}

int ProgressBar::GetPos() const
{
    auto* gauge = dynamic_cast<wxGauge*>(m_impl->native.get());
    return gauge ? gauge->GetValue() : 0;
}

bool ListBox::Create(Window* parent, const CRect& rect, UINT id)
{
    wxWindow* client = ClientOf(parent);
    if (IsWindow() || !client)
        return false;
    auto* list = new wxListBox(client, WxIdOf(id), PosOf(rect), SizeOf(rect), 0, nullptr, wxLB_SINGLE);
    m_impl->native = list;
    m_impl->rows.clear();
    list->Bind(wxEVT_LISTBOX, Forward<wxCommandEvent>(m_impl->handlers, &ControlHandlers::selChange, true));
    list->Bind(wxEVT_LISTBOX_DCLICK, Forward<wxCommandEvent>(m_impl->handlers, &ControlHandlers::doubleClick, true));
    return Attach(parent, id);
}

int ListBox::AddString(const CString& text)
{
    auto* list = dynamic_cast<wxListBox*>(m_impl->native.get());
    if (!list)
        return -1;
    m_impl->rows.push_back(text);
    return list->Append(ToWx(text));
}

void ListBox::ResetContent()
{
    m_impl->rows.clear();
    if (auto* list = dynamic_cast<wxListBox*>(m_impl->native.get()))
        list->Clear();
}

int ListBox::GetCount() const
{
    auto* list = dynamic_cast<wxListBox*>(m_impl->native.get());
    return list ? int(list->GetCount()) : 0;
}

int ListBox::GetCurSel() const
{
    auto* list = dynamic_cast<wxListBox*>(m_impl->native.get());
    if (!list)
        return -1;
    int index = list->GetSelection();
    return index == wxNOT_FOUND ? -1 : index;
}

void ListBox::SetCurSel(int index)
{
    auto* list = dynamic_cast<wxListBox*>(m_impl->native.get());
    if (!list)
        return;
    if (index < 0 || index >= int(list->GetCount()))
        list->SetSelection(wxNOT_FOUND);
    else
        list->SetSelection(index);
}

CString ListBox::GetText(int index) const
{
    auto* list = dynamic_cast<wxListBox*>(m_impl->native.get());
    if (!list || index < 0 || index >= int(list->GetCount()) || size_t(index) >= m_impl->rows.size())
        return CString();
    return m_impl->rows[size_t(index)];
}

void ListBox::SetOnSelChange(std::function<void()> handler)
{
    m_impl->handlers->selChange = std::move(handler);
}

void ListBox::SetOnDoubleClick(std::function<void()> handler)
{
    m_impl->handlers->doubleClick = std::move(handler);
}

// ---- the folder chooser --------------------------------------------------------------

bool BrowseForFolder(Window* owner, const CString& title, CString* path)
{
    if (!wxTheApp || !path)
        return false;
    wxWindow* ownerNative = owner ? owner->Impl()->Native() : nullptr;
    const wxString start = IsDirectory(*path) ? PathToWx(*path) : wxString();
    wxDirDialog chooser(ownerNative, ToWx(title), start, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    wxDirDialog* outer = g_folderBrowser;
    g_folderBrowser = &chooser;
    g_browserScripted = false;
    const int answer = RunModalDialog(&chooser);
    g_folderBrowser = outer;
    CString chosen;
    if (g_browserScripted) {
        g_browserScripted = false;
        if (!g_browserChosen)
            return false;
        chosen = g_browserChoice;
    } else {
        if (answer != wxID_OK)
            return false;
        chosen = ChooserAnswer(chooser);
    }
    // A choice without a path on disk (a virtual place of the chooser) is no folder.
    if (chosen.IsEmpty())
        return false;
    *path = chosen;
    return true;
}

bool EndFolderBrowser(const CString* chosen)
{
    if (!g_folderBrowser)
        return false;
    g_browserScripted = true;
    g_browserChosen = chosen != nullptr;
    g_browserChoice = chosen ? *chosen : CString();
    g_folderBrowser->EndModal(chosen ? wxID_OK : wxID_CANCEL);
    return true;
}

bool IsFolderBrowserShown()
{
    return g_folderBrowser != nullptr;
}

}  // namespace gui
